// Streams a scanner driver may hand over broken or hostile: cut short,
// oversized or invalid tables, table numbers out of range, runs that leave
// the block, magnitudes beyond the standard's, huge frames and floods of
// restart markers. The decoder answers with a failure code or a partial
// image whose lines are all written, never reads or writes outside a buffer
// (the sanitizer build checks), and does bounded work.
#include <csetjmp>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "jpeg_test.h"

namespace {

// Minimal baseline stream builder for hand-made Huffman tables and data.
struct Builder {
    std::vector<uint8_t> s{0xFF, 0xD8};
    void seg(int marker, const std::vector<uint8_t> &body) {
        s.push_back(0xFF);
        s.push_back(static_cast<uint8_t>(marker));
        const size_t len = body.size() + 2;
        s.push_back(static_cast<uint8_t>(len >> 8));
        s.push_back(static_cast<uint8_t>(len));
        s.insert(s.end(), body.begin(), body.end());
    }
    void dqt(int table = 0) {
        std::vector<uint8_t> b{static_cast<uint8_t>(table)};
        b.insert(b.end(), 64, 1);
        seg(0xDB, b);
    }
    void sofGray(int w, int h, int qt = 0) {
        seg(0xC0, {8, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
                   static_cast<uint8_t>(w), 1, 1, 0x11, static_cast<uint8_t>(qt)});
    }
    void dht(int cls, int id, const std::vector<uint8_t> &bits, const std::vector<uint8_t> &vals) {
        std::vector<uint8_t> b{static_cast<uint8_t>(cls << 4 | id)};
        b.insert(b.end(), bits.begin(), bits.end());
        b.insert(b.end(), vals.begin(), vals.end());
        seg(0xC4, b);
    }
    void sosGray(int tables = 0x00) { seg(0xDA, {1, 1, static_cast<uint8_t>(tables), 0, 63, 0}); }
    void data(const std::vector<uint8_t> &d) { s.insert(s.end(), d.begin(), d.end()); }
    void eoi() {
        s.push_back(0xFF);
        s.push_back(0xD9);
    }
};

std::vector<uint8_t> Bits16(std::initializer_list<std::pair<int, int>> lengths) {
    std::vector<uint8_t> b(16, 0);
    for (auto [len, n] : lengths) b[len - 1] = static_cast<uint8_t>(n);
    return b;
}

// Decodes into a caller block filled with a canary; reports the message
// and whether every byte of the image was written.
struct Outcome {
    int64_t msg = 0, status = 0;
    bool allWritten = false;
    bool decoded = false;
};

Outcome DecodeWithCanary(const std::vector<uint8_t> &jpg, int64_t seq = 1) {
    Outcome o;
    int64_t bpp = 0, w = 0, h = 0, bpl = 0, xr = 0, yr = 0;
    if (jpgGetJFIFImageInfo(jpg.data(), jpg.size(), &bpp, &w, &h, &xr, &yr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, &o.status) != 0 ||
        static_cast<uint64_t>(w) * h > 4096u * 4096u) {
        // Facts unknown or too large for a canary: decode into a library block.
        uint8_t id = 0;
        uint8_t *raw = nullptr;
        o.msg = jpgDecoder(&id, jpg.data(), &raw, jpg.size(), 0, 0, seq, &bpp, &w, &h, &bpl, &xr, &yr, &o.status);
        o.decoded = o.msg >= 0 && raw != nullptr;
        o.allWritten = o.decoded;
        EXPECT_EQ(id, 0);
        FreeMemory(raw);
        return o;
    }
    const size_t outBpl = static_cast<size_t>(w) * (bpp == 8 ? 1 : ((seq == 2 || seq == 4 || seq == 5) ? 4 : 3));
    auto *block = static_cast<uint8_t *>(AllocateMemory(nullptr, outBpl * h + 1, 0));
    memset(block, 0xA5, outBpl * h + 1);
    uint8_t id = 0;
    uint8_t *raw = block;
    o.msg = jpgDecoder(&id, jpg.data(), &raw, jpg.size(), 0, 0, seq, &bpp, &w, &h, &bpl, &xr, &yr, &o.status);
    EXPECT_EQ(id, 0);
    if (o.msg >= 0) {
        o.decoded = true;
        // The canary may survive where a decoded sample happens to be 0xA5;
        // a whole untouched line cannot.
        o.allWritten = true;
        for (int64_t y = 0; y < h && o.allWritten; ++y) {
            bool untouched = true;
            for (size_t x = 0; x < outBpl && untouched; ++x) untouched = raw[y * outBpl + x] == 0xA5;
            if (untouched) o.allWritten = false;
        }
        EXPECT_EQ(raw[outBpl * h], 0xA5) << "written past the image";
    }
    FreeMemory(raw);
    return o;
}

TEST(JpegHostile, TruncatedStreamsGivePartialImagesOrFailures) {
    for (int comps : {1, 3}) {
        const jt::Image im = jt::DocumentPage(48, 40, comps);
        const auto full = jt::OwnEncode(im, 0x3C);
        const auto segs = jt::Segments(full);
        const size_t dataStart = segs.back().offset + 2 + segs.back().length;
        int partial = 0;
        for (size_t n = 1; n < full.size(); n += (n < dataStart ? 1 : 3)) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
            const Outcome o = DecodeWithCanary(cut);
            if (n <= dataStart) {
                EXPECT_LT(o.msg, 0) << n;   // no entropy-coded data: a damaged header
            } else if (o.msg == 0 && o.status == QS_ILLEGALDATA) {
                ++partial;
                EXPECT_TRUE(o.allWritten) << "lines left unwritten at cut " << n;
            }
            EXPECT_TRUE(o.msg == 0 || o.msg == ERR_NODATA || o.msg == ERR_BADVALUE || o.msg == ERR_NOTSUPPORT) << n;
        }
        EXPECT_GT(partial, 10);
    }
}

TEST(JpegHostile, DamagedDataFillsTheRestWithMidGray) {
    jt::Image im{64, 64, 1, std::vector<uint8_t>(64 * 64, 20)};
    auto s = jt::OwnEncode(im, 0x18);
    const auto segs = jt::Segments(s);
    const size_t dataStart = segs.back().offset + 2 + segs.back().length;
    // Keep the first few MCUs, then cut: the remaining lines are 128, not dark.
    s.resize(dataStart + 6);
    s.push_back(0xFF);
    s.push_back(0xD9);
    jt::Image out;
    int64_t msg = -1, status = 0;
    ASSERT_TRUE(jt::OwnDecode(s, out, &msg, &status, 0));
    EXPECT_EQ(msg, 0);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    EXPECT_LT(out.px[0], 40);                 // the first MCU decoded
    EXPECT_EQ(out.px[63 * 64 + 63], 128);     // the rest filled
}

TEST(JpegHostile, InvalidTablesAreDamagedHeaders) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bits, vals;
        int id;
    };
    std::vector<uint8_t> many(256, 0);
    const Case cases[] = {
        {"three codes of length 1", Bits16({{1, 3}}), {0, 1, 2}, 0},
        {"more symbols than 256", Bits16({{16, 255}, {15, 45}}), std::vector<uint8_t>(300, 1), 0},
        {"more symbols than data", Bits16({{8, 200}}), {1, 2, 3}, 0},
        {"table number 5", Bits16({{1, 1}}), {0}, 5},
    };
    for (const auto &c : cases) {
        Builder b;
        b.dqt();
        b.sofGray(8, 8);
        b.dht(0, c.id, c.bits, c.vals);
        b.dht(1, 0, Bits16({{1, 1}}), {0});
        b.sosGray();
        b.data({0x00, 0x00});
        b.eoi();
        const Outcome o = DecodeWithCanary(b.s);
        EXPECT_EQ(o.msg, ERR_NODATA) << c.name;
        EXPECT_EQ(o.status, QS_ILLEGALDATA) << c.name;
    }
}

TEST(JpegHostile, MissingTablesAndBadNumbersAreRefused) {
    struct Case {
        const char *name;
        int dqtId, sofQt, sosTables;
        bool withAc;
        int64_t msg;
    };
    const Case cases[] = {
        {"quantisation table 7", 7, 0, 0x00, true, ERR_NODATA},
        {"frame names a missing quantisation table", 0, 2, 0x00, true, ERR_NODATA},
        {"scan names a missing DC table", 0, 0, 0x20, true, ERR_NODATA},
        {"no AC table at all", 0, 0, 0x00, false, ERR_NODATA},
        {"scan names table 9", 0, 0, 0x09, true, ERR_NODATA},
    };
    for (const auto &c : cases) {
        Builder b;
        b.dqt(c.dqtId);
        b.sofGray(8, 8, c.sofQt);
        b.dht(0, 0, Bits16({{1, 1}}), {0});
        if (c.withAc) b.dht(1, 0, Bits16({{1, 1}}), {0});
        b.sosGray(c.sosTables);
        b.data({0x00, 0x00});
        b.eoi();
        EXPECT_EQ(DecodeWithCanary(b.s).msg, c.msg) << c.name;
    }
}

TEST(JpegHostile, SymbolsOutsideTheBlockOrRangeAreDamagedData) {
    struct Case {
        const char *name;
        std::vector<uint8_t> dcVals, acVals, data;
    };
    // DC: code 0 = first symbol; AC: code 00 = first, 01 = second.
    const Case cases[] = {
        // DC 0, then four times (run 15, size 1): the fourth run leaves the block.
        {"run past 63", {0}, {0xF1, 0x00}, {0x12, 0x4F, 0xFF}},
        // DC category 12, beyond 11.
        {"DC category 12", {12}, {0x00, 0x01}, {0x00, 0x00, 0x00}},
        // AC size 11, beyond 10.
        {"AC size 11", {0}, {0x0B, 0x00}, {0x00, 0x00, 0x00}},
        // ZRL four times: 64 zeros run past the block.
        {"zero runs past the block", {0}, {0xF0, 0x00}, {0x00, 0x00, 0x7F}},
    };
    for (const auto &c : cases) {
        Builder b;
        b.dqt();
        b.sofGray(16, 8);
        b.dht(0, 0, Bits16({{1, 1}}), c.dcVals);
        b.dht(1, 0, Bits16({{2, 2}}), c.acVals);
        b.sosGray();
        b.data(c.data);
        b.eoi();
        const Outcome o = DecodeWithCanary(b.s);
        EXPECT_EQ(o.msg, 0) << c.name;
        EXPECT_EQ(o.status, QS_ILLEGALDATA) << c.name;
        EXPECT_TRUE(o.allWritten) << c.name;
    }
}

TEST(JpegHostile, SegmentLengthsOutsideTheStream) {
    Builder b;
    b.dqt();
    b.s.insert(b.s.end(), {0xFF, 0xC0, 0xFF, 0xF0, 8, 0, 8});   // frame header claiming 65520 bytes
    EXPECT_EQ(DecodeWithCanary(b.s).msg, ERR_NODATA);
    Builder c;
    c.s.insert(c.s.end(), {0xFF, 0xDB, 0x00, 0x01});   // length below its own two bytes
    EXPECT_EQ(DecodeWithCanary(c.s).msg, ERR_NODATA);
    Builder d;
    d.seg(0xDB, std::vector<uint8_t>(64, 1));   // DQT of 64 bytes, no whole table
    EXPECT_EQ(DecodeWithCanary(d.s).msg, ERR_NODATA);
}

TEST(JpegHostile, HugeFramesFailOrDecodeBoundedStrips) {
    for (int comps : {1, 3}) {
        // A valid stream of a small page with its frame size raised to 65535 x 65535.
        auto s = jt::OwnEncode(jt::DocumentPage(32, 32, comps), 0x1C);
        const auto segs = jt::Segments(s);
        for (const auto &seg : segs)
            if (seg.marker == 0xC0) {
                s[seg.offset + 5] = s[seg.offset + 6] = s[seg.offset + 7] = s[seg.offset + 8] = 0xFF;
            }
        uint8_t id = 0;
        uint8_t *raw = nullptr;
        int64_t bpp, w, h, bpl, xr, yr, st = 0;
        if (comps == 3) {
            // Whole colour image (12.9 GB): no buffer of that size can be had.
            const int64_t m = jpgDecoder(&id, s.data(), &raw, s.size(), 0, 0, 1, &bpp, &w, &h, &bpl, &xr, &yr, &st);
            EXPECT_EQ(m, ERR_LOWMEMORY);
            EXPECT_EQ(st, QS_LOWMEMORY);
            EXPECT_EQ(raw, nullptr);
            EXPECT_EQ(id, 0);
        }
        // A first strip of 16 lines: the data runs out, the strip is filled.
        ASSERT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 0, 16, 1, &bpp, &w, &h, &bpl, &xr, &yr, &st), 0);
        EXPECT_EQ(st, QS_ILLEGALDATA);
        EXPECT_EQ(w, 65535);
        EXPECT_EQ(raw[16 * bpl - 1], 128);
        EXPECT_EQ(id, 0);   // damaged data ends the decoding
        FreeMemory(raw);
    }
}

TEST(JpegHostile, RestartMarkerFloodsAreBounded) {
    for (bool withDri : {false, true}) {
        Builder b;
        b.dqt();
        b.sofGray(64, 64);
        b.dht(0, 0, Bits16({{1, 1}}), {0});
        b.dht(1, 0, Bits16({{1, 1}}), {0});
        if (withDri) b.seg(0xDD, {0, 1});
        b.sosGray();
        for (int i = 0; i < 400000; ++i) {
            b.s.push_back(0xFF);
            b.s.push_back(static_cast<uint8_t>(0xD0 + (i & 7)));
        }
        b.eoi();
        int64_t strips = 0, mcus = 0, status = 0;
        ASSERT_EQ(jpgGetJFIFImageInfo(b.s.data(), b.s.size(), nullptr, nullptr, nullptr, nullptr, nullptr, &mcus,
                                      &strips, nullptr, nullptr, nullptr, &status),
                  0);
        EXPECT_EQ(mcus, 64);
        EXPECT_LE(strips, mcus + 1);   // one segment per MCU at most
        const Outcome o = DecodeWithCanary(b.s);
        EXPECT_EQ(o.msg, 0);
        EXPECT_EQ(o.status, QS_ILLEGALDATA);
        EXPECT_TRUE(o.allWritten);
    }
}

TEST(JpegHostile, ProgressiveFramesAreLeftToLibjpeg) {
    auto s = jt::OwnEncode(jt::DocumentPage(32, 32, 1), 0x1C);
    for (const auto &seg : jt::Segments(s))
        if (seg.marker == 0xC0) s[seg.offset + 1] = 0xC2;
    EXPECT_EQ(DecodeWithCanary(s).msg, ERR_NOTSUPPORT);
    for (const auto &seg : jt::Segments(s))
        if (seg.marker == 0xC2) s[seg.offset + 1] = 0xC9;   // arithmetic coding
    EXPECT_EQ(DecodeWithCanary(s).msg, ERR_NOTSUPPORT);
}

TEST(JpegHostile, RandomCorruptionNeverEscapesTheBuffers) {
    const auto base3 = jt::PeerEncode(jt::DocumentPage(70, 50, 3), 70, 2, 2, 3);
    const auto base1 = jt::OwnEncode(jt::DocumentPage(70, 50, 1), 0x18);
    unsigned seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int decoded = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> s = (round & 1) ? base1 : base3;
        const int edits = 1 + static_cast<int>(rnd() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t p = rnd() % s.size();
            switch (rnd() % 3) {
            case 0: s[p] = static_cast<uint8_t>(rnd()); break;
            case 1: s[p] = 0xFF; break;
            default: s.resize(p + 1); break;
            }
        }
        const Outcome o = DecodeWithCanary(s, round % 6);
        if (o.decoded) ++decoded;
        EXIFImageInfo info;
        int64_t st;
        jpgReadEXIFImageInfo(s.data(), s.size(), &info, &st);
    }
    EXPECT_GT(decoded, 50);
}

}  // namespace
