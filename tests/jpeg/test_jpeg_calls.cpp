// The own codec's calls: id table, strip-wise encoding under an id, the
// JFIF re-writer that joins strip streams, and the facts of a stream.
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <functional>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGDecoderPrivate.h"
#include "jpeg/JPGPrivate.h"
#include "jpeg_test.h"
#include "support/debug_scope.h"

namespace {

TEST(JpegCalls, IdTableResets) {
    int32_t id = 0;
    ASSERT_EQ(jpgAssignImageId(&id), 1);
    EXPECT_GE(id, 1);
    int32_t same = id;
    EXPECT_EQ(jpgAssignImageId(&same), 1);   // releases its old id first
    EXPECT_EQ(same, id);                      // lowest free id again
    int32_t v = 200;
    EXPECT_EQ(QXJPGResetJpeg(&v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(QXJPGResetJpeg(nullptr), 1);
    EXPECT_EQ(jpgAssignImageId(nullptr), JPGMsg_BadValue);
    v = -1;
    EXPECT_EQ(QXJPGResetJpeg(&v), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(jpgCoderOfId(same), nullptr);
}

TEST(JpegCalls, StripEncodingUnderAnId) {
    const jt::Image im = jt::DocumentPage(70, 40, 3);
    int32_t id = 0;
    ASSERT_EQ(QXJPGJpegEncoder(&id, 0, 48, 72, 24, 1, 70, 40, 200, 200), 1);
    uint64_t size = 0;
    // A range of 20 lines that does not reach the last line is refused, and the id released.
    EXPECT_EQ(QXJPGWriteStrip(&id, im.px.data(), 0, 20, 210, &size), JPGMsg_BadValue);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(QXJPGJpegEncoder(&id, 0, 48, 72, 24, 1, 70, 40, 200, 200), 1);
    ASSERT_EQ(QXJPGWriteStrip(&id, im.px.data(), 0, 16, 210, &size), 1);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(QXJPGWriteStrip(&id, im.px.data() + 16 * 210, 16, 16, 210, &size), 1);
    ASSERT_EQ(QXJPGWriteStrip(&id, im.px.data() + 32 * 210, 32, 8, 210, &size), 1);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> strips(size);
    EXPECT_EQ(QXJPGReadJFIF(&id, strips.data(), size - 1), JPGMsg_BadValue);   // one byte short
    EXPECT_EQ(id, 0);                                                           // and released all the same
    // The same image in one piece gives the same stream.
    ASSERT_EQ(QXJPGJpegEncoderImage(&id, im.px.data(), 0, 48, 72, 24, 1, 70, 40, 210, 200, 200, &size), 1);
    std::vector<uint8_t> whole(size);
    ASSERT_EQ(QXJPGReadJFIF(&id, whole.data(), size), 1);
    // Re-encode by strips to compare (the first attempt was read into a short buffer).
    ASSERT_EQ(QXJPGJpegEncoder(&id, 0, 48, 72, 24, 1, 70, 40, 200, 200), 1);
    for (int y = 0; y < 40; y += 16)
        ASSERT_EQ(QXJPGWriteStrip(&id, im.px.data() + y * 210, y, 16, 210, &size), 1);
    std::vector<uint8_t> again(size);
    ASSERT_EQ(QXJPGReadJFIF(&id, again.data(), size), 1);
    EXPECT_EQ(again, whole);
    // Set-up checks.
    EXPECT_EQ(QXJPGJpegEncoder(&id, 0, 8, 72, 24, 1, 70, 40, 200, 200), JPGMsg_BadValue);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(QXJPGJpegEncoder(&id, 0, 0, 72, 16, 1, 70, 40, 200, 200), JPGMsg_NotSupport);
    EXPECT_EQ(QXJPGJpegEncoder(&id, 0, 0, 101, 24, 1, 70, 40, 200, 200), JPGMsg_BadValue);
    ASSERT_EQ(QXJPGJpegEncoder(&id, 0, 48, 72, 8, 0, 70, 0, 200, 200), 1);   // gray ignores the sampling
    const JPGCoder *c = jpgCoderOfId(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lHeight, 65535);   // height unknown
    EXPECT_EQ(c->lMCUWidth, 8);
    EXPECT_EQ(c->lMCUHeight, 8);
    QXJPGResetJpeg(&id);
}

TEST(JpegCalls, FactsOfAStream) {
    const auto s = jt::PeerEncode(jt::DocumentPage(100, 60, 3), 80, 2, 1, 4);
    int64_t bpp = 0, w = 0, h = 0, xr = -1, yr = -1, mcus = 0, strips = 0, per = 0, mw = 0, mh = 0, st = 0;
    {
        // Every fact asked for is logged as it is handed out.
        qxtest::DebugScope debug("jpeg_facts", 9);
        ASSERT_EQ(jpgGetJFIFImageInfo(s.data(), s.size(), &bpp, &w, &h, &xr, &yr, &mcus, &strips, &per, &mw, &mh, &st),
                  0);
        const std::string log = debug.log();
        for (const char *line : {"Out: *plBitsPerPixel=24\n", "Out: *plMCUCount=56\n", "Out: *plStripCount=14\n",
                                 "Out: *plStripMCUCount=4\n", "Out: *plMCUWidth=16\n", "Out: *plMCUHeight=8\n",
                                 "Out: *bitsPerPixel=24\n"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(mw, 16);
    EXPECT_EQ(mh, 8);
    EXPECT_EQ(mcus, 7 * 8);
    EXPECT_EQ(per, 4);
    EXPECT_EQ(strips, 14);
    EXPECT_EQ(xr, 0);   // libjpeg's default APP0 has density units 0: no resolution
    // Density units 2 (dots per centimetre): 118 gives 300 dpi.
    auto d = s;
    d[13] = 2;
    d[14] = 0, d[15] = 118, d[16] = 0, d[17] = 118;
    ASSERT_EQ(jpgGetJFIFImageInfo(d.data(), d.size(), nullptr, &w, &h, &xr, &yr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &st),
              0);
    EXPECT_EQ(xr, 300);
    EXPECT_EQ(yr, 300);
    EXPECT_EQ(jpgGetJFIFImageInfo(nullptr, 10, &bpp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_BADPOINTER);
}

TEST(JpegCalls, RewriterJoinsStripsWithRestartMarkers) {
    struct Case {
        int comps, samplingIndex;
        int32_t lDRI;
    };
    const Case cases[] = {{1, 1, -1}, {3, 3, -1}, {3, 0, -1}, {1, 1, 0}};
    for (const auto &c : cases) {
        const int stripLines = 128, strips = c.lDRI == 0 ? 1 : 3;
        const jt::Image page = jt::DocumentPage(100, stripLines * strips, c.comps);
        JPGJFIF r;
        memset(&r, 0, sizeof r);
        r.lWidth = 100;
        r.lHeight = page.height;
        r.lDRI = c.lDRI;
        r.lXResolution = r.lYResolution = 200;
        std::vector<uint8_t> expected;
        for (int k = 0; k < strips; ++k) {
            jt::Image strip{
                100, stripLines, c.comps,
                std::vector<uint8_t>(page.px.begin() + static_cast<long>(k * stripLines * page.stride()),
                                     page.px.begin() + static_cast<long>((k + 1) * stripLines * page.stride()))};
            const auto s = jt::OwnEncode(strip, (c.samplingIndex << 4) | 10);
            ASSERT_EQ(jpgJFIFWrite(&r, s.data(), s.size(), 0), 1);
            jt::Image dec;
            ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), dec));
            expected.insert(expected.end(), dec.px.begin(), dec.px.end());
        }
        ASSERT_EQ(jpgJFIFWrite(&r, nullptr, 0, 1), 1);
        std::vector<uint8_t> joined(r.pJFIF, r.pJFIF + r.ulJFIFSize);
        jpgJFIFFree(&r);
        const auto segs = jt::Segments(joined);
        ASSERT_GE(segs.size(), 4u);
        EXPECT_EQ(segs[1].marker, 0xE0);
        EXPECT_EQ(segs[2].marker, 0xFE);
        EXPECT_EQ(segs[2].length, 58u);
        int dri = -1;
        for (const auto &sg : segs)
            if (sg.marker == 0xDD) dri = (joined[sg.offset + 4] << 8) | joined[sg.offset + 5];
        int mcuW = 8, mcuH = 8;
        if (c.comps == 3 && c.samplingIndex == 3) mcuW = mcuH = 16;
        if (c.comps == 3 && c.samplingIndex == 0) mcuW = 16;
        if (c.lDRI == 0)
            EXPECT_EQ(dri, -1);
        else
            EXPECT_EQ(dri, ((100 + mcuW - 1) / mcuW) * (stripLines / mcuH));
        int rst = 0;
        for (size_t p = segs.back().offset; p + 1 < joined.size(); ++p)
            if (joined[p] == 0xFF && joined[p + 1] >= 0xD0 && joined[p + 1] <= 0xD7) {
                EXPECT_EQ(joined[p + 1], 0xD0 + rst);
                ++rst;
            }
        EXPECT_EQ(rst, strips - 1);
        jt::Image peer, own;
        ASSERT_TRUE(jt::PeerDecode(joined.data(), joined.size(), peer));
        EXPECT_EQ(peer.height, page.height);
        // libjpeg interpolates 2 x 2 chroma across the strip borders; every
        // other layout decodes exactly as the strips did on their own.
        if (c.comps == 3 && c.samplingIndex == 3)
            EXPECT_GT(jt::Compare(expected.data(), peer.px.data(), expected.size()).psnr, 40);
        else
            EXPECT_EQ(peer.px, expected) << c.comps << " " << c.samplingIndex;
        ASSERT_TRUE(jt::OwnDecode(joined, own));
        EXPECT_GT(jt::Compare(peer.px.data(), own.px.data(), peer.px.size()).psnr, 33);
    }
}

TEST(JpegCalls, RewriterIntervalsAndAdobeHeader) {
    int32_t v = 0;
    EXPECT_EQ(jpgJFIFGetDRI(16, 24, 1000, 128, &v), 1);
    EXPECT_EQ(v, 1008);
    EXPECT_EQ(jpgJFIFGetDRI(32, 24, 1000, 128, &v), 1);
    EXPECT_EQ(v, 1000);
    EXPECT_EQ(jpgJFIFGetDRI(16, 24, 1000, 120, &v), JPGMsg_BadValue);
    EXPECT_EQ(jpgJFIFGetDRI(0, 1, 1000, 128, &v), JPGMsg_NotSupport);
    // A first strip with APP14 keeps APP14 and gets no APP0.
    const auto s = jt::OwnEncode(jt::DocumentPage(32, 32, 3), 0x1A, nullptr, 0);
    JPGJFIF r;
    memset(&r, 0, sizeof r);
    r.lWidth = 32;
    ASSERT_EQ(jpgJFIFWrite(&r, s.data(), s.size(), 1), 1);
    std::vector<uint8_t> out(r.pJFIF, r.pJFIF + r.ulJFIFSize);
    jpgJFIFFree(&r);
    const auto segs = jt::Segments(out);
    EXPECT_EQ(segs[1].marker, 0xEE);
    for (const auto &sg : segs) EXPECT_NE(sg.marker, 0xE0);
    jt::Image a, b;
    ASSERT_TRUE(jt::PeerDecode(out.data(), out.size(), a));
    ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), b));
    EXPECT_EQ(a.px, b.px);
    // The caller's buffer too small for a strip: a wrong calling sequence.
    std::vector<uint8_t> small(600);
    memset(&r, 0, sizeof r);
    r.lWidth = 32;
    r.pJFIF = small.data();
    r.ulJFIFBufferSize = 600;
    EXPECT_EQ(jpgJFIFWrite(&r, s.data(), s.size(), 0), JPGMsg_BadImageId);
}

// The own decoder's vector kernels (the SSE2 inverse-DCT step, the AVX2 or
// SSSE3 colour conversion of whole MCUs) against their scalar loops: the same
// streams decode to the same bytes with the vector paths switched off. The
// page's width leaves a partial MCU at the right edge. Raising every divisor
// of a stream after coding gives values too large for the AVX2 transform,
// which leaves those blocks to the scalar loop.
TEST(JpegCalls, VectorKernelsMatchTheScalarReferences) {
    struct Case {
        const char *what;
        int comps, h, v, quality;
        int64_t seq;
        bool raiseDivisors = false;
    } cases[] = {
        {"gray, quality 95", 1, 1, 1, 95, 1},
        {"gray, quality 95, divisors raised to 255", 1, 1, 1, 95, 1, true},
        {"colour 4:2:0, quality 90, divisors raised to 255", 3, 2, 2, 90, 1, true},
        {"colour 4:2:0, quality 40", 3, 2, 2, 40, 1},
        {"colour 4:2:0 to BGR, quality 90", 3, 2, 2, 90, 3},
        {"colour 4:2:2, quality 75", 3, 2, 1, 75, 1},
        {"colour 4:4:4 to BGR, quality 60", 3, 1, 1, 60, 3},
        {"colour 1x2 (scalar rows), quality 80", 3, 1, 2, 80, 1},
    };
    for (const auto &c : cases) {
        auto s = jt::PeerEncode(jt::DocumentPage(61, 37, c.comps), c.quality, c.h, c.v);
        if (c.raiseDivisors)
            for (size_t i = 0; i + 4 < s.size() && !(s[i] == 0xFF && s[i + 1] == 0xDA); ++i)
                if (s[i] == 0xFF && s[i + 1] == 0xDB) {  // 8-bit tables: an id byte and 64 divisors each
                    const size_t end = i + 2 + (size_t{s[i + 2]} << 8 | s[i + 3]);
                    for (size_t t = i + 4; t + 65 <= end; t += 65) memset(&s[t + 1], 255, 64);
                }
        jt::Image fast, slow;
        ASSERT_TRUE(jt::OwnDecode(s, fast, nullptr, nullptr, c.seq)) << c.what;
        qxCpuUseVectors(false);
        const bool ok = jt::OwnDecode(s, slow, nullptr, nullptr, c.seq);
        qxCpuUseVectors(true);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(fast.px, slow.px) << c.what;
    }
}

// The two vector colour conversions of a decoded MCU give the same bytes
// for every chroma sampling, channel order and height, odd ones included
// (the AVX2 kernel converts two lines at once), on random planes; bytes
// past the MCU's width and height stay untouched.
TEST(JpegCalls, ColourConversionKernelsAgree) {
    if (!qxCpuHas(QXCpu::AVX2) || !qxCpuHas(QXCpu::SSSE3)) GTEST_SKIP() << "no AVX2";
    jt::Image decoded;  // a colour decode builds the conversion tables
    ASSERT_TRUE(jt::OwnDecode(jt::PeerEncode(jt::DocumentPage(16, 16, 3), 75, 2, 2), decoded, nullptr, nullptr, 1));
    alignas(16) uint8_t planes[3 * 256];
    uint32_t seed = 5;
    for (auto &p : planes) p = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    constexpr size_t kBpl = 64;
    for (const int hc : {0, 1})
        for (const int vc : {0, 1})
            for (const bool bgr : {false, true})
                for (const int64_t hl : {int64_t{1}, int64_t{5}, int64_t{8}, int64_t{8 << vc}}) {
                    std::vector<uint8_t> fast(17 * kBpl, 0xA5), slow(17 * kBpl, 0xA5);
                    jpgdec::PlanesToRGBAvx2(planes, fast.data(), kBpl, hl, hc, vc, bgr);
                    jpgdec::PlanesToRGBSsse3(planes, slow.data(), kBpl, hl, hc, vc, bgr);
                    EXPECT_EQ(fast, slow) << "hc " << hc << ", vc " << vc << ", bgr " << bgr << ", lines " << hl;
                    EXPECT_EQ(fast[static_cast<size_t>(hl) * kBpl], 0xA5) << "line below the MCU written";
                    EXPECT_EQ(fast[(24u << hc)], 0xA5) << "byte right of the MCU written";
                }
}

// The own encoder's vector kernels (colour conversion, forward DCT,
// quantisation, zig-zag mask) against their scalar loops: the same page
// codes to the same stream with the vector paths switched off, on a
// document page and on noise (large coefficients of either sign), in every
// sampling, 3- and 4-byte pixels and channel orders with red first or last.
TEST(JpegCalls, EncoderVectorsGiveTheScalarStream) {
    jt::Image noise = jt::DocumentPage(67, 45, 3);
    uint32_t seed = 9;
    for (auto &v : noise.px) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    jt::Image argb = jt::DocumentPage(53, 41, 4);
    for (size_t i = 0; i + 3 < argb.px.size(); i += 4) {   // RGB0 -> ARGB with a varying first byte
        memmove(&argb.px[i + 1], &argb.px[i], 3);
        argb.px[i] = static_cast<uint8_t>(i * 7);
    }
    struct Case {
        const char *what;
        const jt::Image *page;
        int channelSeq;
    };
    const jt::Image gray = jt::DocumentPage(61, 37, 1), colour = jt::DocumentPage(61, 37, 3);
    const Case cases[] = {{"gray", &gray, 0},         {"RGB", &colour, 1}, {"BGR", &colour, 3},
                          {"noise RGB", &noise, 1},   {"ARGB", &argb, 5},  {"BGRA", &argb, 4}};
    for (const auto &c : cases)
        // Sampling index, quality; quality level 13 has a divisor of 2,
        // which takes the 32-bit transform.
        for (const int quality : {0x04, 0x1C, 0x2F, 0x3A, 0x0D}) {
            const auto fast = jt::OwnEncode(*c.page, quality, nullptr, c.channelSeq);
            qxCpuUseVectors(false);
            const auto slow = jt::OwnEncode(*c.page, quality, nullptr, c.channelSeq);
            qxCpuUseVectors(true);
            ASSERT_FALSE(fast.empty()) << c.what;
            EXPECT_EQ(fast, slow) << c.what << ", quality byte " << quality;
        }
}

// The decoder's AVX2 inverse DCT against the scalar loop on random blocks of
// every magnitude it takes (dense and sparse, up to the largest coefficient
// its 32-bit products allow); larger coefficients are refused. Every path
// also writes rows further apart (as into a gray page or a plane): the same
// rows, and nothing between them.
TEST(JpegCalls, InverseDctVectorMatchesTheScalarLoop) {
    if (!qxCpuHas(QXCpu::AVX2)) GTEST_SKIP() << "no AVX2";
    uint32_t seed = 11;
    alignas(32) int32_t block[64];
    for (const int32_t magnitude : {40, 2000, 16383})
        for (const int density : {1, 8, 64})
            for (int trial = 0; trial < 200; ++trial) {
                uint32_t columns = 0;
                for (int n = 0; n < 64; ++n) {
                    seed = seed * 1103515245u + 12345u;
                    const bool on = n == 0 || static_cast<int>((seed >> 4) % 64) < density;
                    block[n] = on ? static_cast<int32_t>((seed >> 8) % (2 * magnitude + 1)) - magnitude : 0;
                    if (n >= 8 && block[n] != 0) columns |= 1u << (n & 7);
                }
                uint8_t fast[64], slow[64];
                ASSERT_TRUE(jpgdec::IDCTFastAvx2(block, fast)) << "magnitude " << magnitude;
                qxCpuUseVectors(false);
                jpgdec::IDCTFast(block, slow, columns);
                qxCpuUseVectors(true);
                ASSERT_EQ(0, memcmp(fast, slow, 64)) << "magnitude " << magnitude << ", density " << density;
                if (trial % 8 != 0) continue;
                constexpr size_t kStride = 21;
                const std::function<void(uint8_t *)> paths[] = {
                    [&](uint8_t *o) { ASSERT_TRUE(jpgdec::IDCTFastAvx2(block, o, kStride)); },
                    [&](uint8_t *o) { jpgdec::IDCTFastScalar(block, o, columns, kStride); },  // SSE2 descale
                    [&](uint8_t *o) {
                        qxCpuUseVectors(false);
                        jpgdec::IDCTFast(block, o, columns, kStride);
                        qxCpuUseVectors(true);
                    }};
                for (size_t path = 0; path < std::size(paths); ++path) {
                    std::array<uint8_t, 8 * kStride + 8> rows;
                    rows.fill(0xA5);
                    paths[path](rows.data() + 3);
                    for (size_t i = 0; i < rows.size(); ++i) {
                        const size_t r = (i - 3) / kStride, j = (i - 3) % kStride;
                        const bool inside = i >= 3 && r < 8 && j < 8;
                        ASSERT_EQ(inside ? slow[r * 8 + j] : 0xA5, rows[i])
                            << "path " << path << ", byte " << i << ", magnitude " << magnitude;
                    }
                }
            }
    memset(block, 0, sizeof block);
    for (const int32_t large : {16384, -16384, INT32_MIN}) {
        block[9] = large;
        uint8_t out[64];
        EXPECT_FALSE(jpgdec::IDCTFastAvx2(block, out)) << large;
    }
}

// The zig-zag mask of non-zero coefficients against a loop over the zig-zag
// table: blocks of every density, and a single coefficient at each place.
TEST(JpegCalls, ZigZagMaskMatchesTheTable) {
    if (!qxCpuHas(QXCpu::AVX2)) GTEST_SKIP() << "no AVX2";
    auto reference = [](const int32_t *b) {
        uint64_t m = 0;
        for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(b[jpgZigZag[k]] != 0) << k;
        return m;
    };
    alignas(32) int32_t block[64];
    for (int n = 0; n < 64; ++n) {
        memset(block, 0, sizeof block);
        block[n] = n % 2 ? -1 : 1 << 20;
        EXPECT_EQ(jpgZigZagNonZeroAvx2(block), reference(block)) << "only natural position " << n;
    }
    uint32_t seed = 5;
    for (int density : {0, 3, 16, 50, 64})
        for (int trial = 0; trial < 50; ++trial) {
            for (auto &v : block) {
                seed = seed * 1103515245u + 12345u;
                v = static_cast<int>((seed >> 8) % 64) < density ? ((static_cast<int32_t>(seed >> 20) - 2048) | 1) : 0;
            }
            EXPECT_EQ(jpgZigZagNonZeroAvx2(block), reference(block)) << "density " << density;
        }
}

// The decoder's code search starts at lSearchFrom bits for prefixes the
// 8-bit look-ahead leaves empty: no shorter code may match such a prefix,
// for code sets that fit their lengths (the luminance AC counts, a set with
// codes of 9 to 16 bits) and for ones that overflow them.
TEST(JpegCalls, CodeSearchSkipsOnlyLengthsThatCannotMatch) {
    const struct Case {
        const char *what;
        uint8_t bits[16];
        int searchFrom;
    } cases[] = {
        {"luminance AC", {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125}, 9},
        {"long codes", {1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 0, 0, 0, 30}, 9},
        {"overflow at 9 bits", {1, 0, 0, 0, 0, 0, 0, 2, 255, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"overflow at 3 bits", {1, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto &c : cases) {
        JPGHuffTb t{};
        for (int l = 0; l < 16; ++l) t.lCount += c.bits[l];
        if (t.lCount > 256) t.lCount = 256;
        memcpy(t.byBits, c.bits, 16);
        for (int i = 0; i < 256; ++i) t.byHuffVal[i] = static_cast<uint8_t>(i);
        jpgBuildHuffTb(&t);
        EXPECT_EQ(t.lSearchFrom, c.searchFrom) << c.what;
        for (uint32_t prefix = 0; prefix < (1u << 16); ++prefix) {
            if (t.wLookFast[prefix >> 8] != 0) continue;
            for (int len = 1; len < t.lSearchFrom; ++len)
                ASSERT_GT(static_cast<int32_t>(prefix >> (16 - len)), t.lMaxCode[len])
                    << c.what << ", prefix " << prefix << ", length " << len;
        }
    }
}

// The 16-bit quantisation pairs against plain division: every divisor of 4
// and more gets a pair, and each pair divides every magnitude the transform
// gives (below 2^14) plus half the divisor exactly.
TEST(JpegCalls, QuantisationPairsDivideExactly) {
    int32_t scaled[64];
    JPGQuant16 q;
    for (int32_t d = 1; d < 4096; ++d) {
        for (auto &v : scaled) v = d;
        const bool ok = jpgenc::SetUpQuant16(scaled, q);
        if (d < 4) continue;  // may be refused: the 32-bit path takes those tables
        ASSERT_TRUE(ok) << "divisor " << d;
        const uint32_t half = q.half[5], m = q.m[5], scale = q.scale[5];
        ASSERT_EQ(half, static_cast<uint32_t>(d / 2));
        for (uint32_t x = 0; x < (1u << 14); ++x) {
            const uint32_t n = x + half;
            if ((((n * m) >> 16) * scale) >> 16 != n / static_cast<uint32_t>(d)) {
                ADD_FAILURE() << "divisor " << d << ", magnitude " << x;
                return;
            }
        }
    }
}

// The 16-bit transform against the scalar DCT loop and a plain rounded
// division, on the blocks that drive each coefficient to its largest size
// (samples 0 or 255 by the sign of one basis function), flat and random
// blocks, through both entries (gray bytes and 32-bit rows), with the
// tables of qualities from the lowest to the highest the pairs take.
TEST(JpegCalls, SixteenBitTransformMatchesTheScalarLoop) {
    if (!qxCpuHas(QXCpu::AVX2)) GTEST_SKIP() << "no AVX2";
    std::vector<std::array<uint8_t, 64>> blocks;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            std::array<uint8_t, 64> b;
            for (int i = 0; i < 64; ++i)
                b[i] = std::cos((2 * (i / 8) + 1) * u * M_PI / 16) * std::cos((2 * (i % 8) + 1) * v * M_PI / 16) >= 0
                           ? 255
                           : 0;
            blocks.push_back(b);
            for (auto &x : b) x = static_cast<uint8_t>(255 - x);
            blocks.push_back(b);
        }
    uint32_t seed = 3;
    for (int t = 0; t < 300; ++t) {
        std::array<uint8_t, 64> b;
        const int spread = t % 3 == 0 ? 256 : (t % 3 == 1 ? 16 : 2);
        const int base = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 24);
        for (auto &x : b) {
            seed = seed * 1103515245u + 12345u;
            x = static_cast<uint8_t>(std::clamp(base + static_cast<int>((seed >> 16) % spread) - spread / 2, 0, 255));
        }
        blocks.push_back(b);
    }
    // Quality -1 stands for the smallest divisors the pairs take (4, and
    // 4 to 67 across the table), which leave coefficients past the clamp.
    for (const int quality : {-1, 0, 10, 40, 75, 90, 97, 100}) {
        JPGQuantTb tb[4] = {}, *slots[4] = {&tb[0], &tb[1], &tb[2], &tb[3]};
        jpgInitBaselineDCTQuantTb(slots, quality < 0 ? 0 : quality);
        for (int t = 0; t < 2; ++t) {
            jpgBuildQuantTb(1, &tb[t], 11);
            if (quality < 0)
                for (int n = 0; n < 64; ++n) tb[t].lScaled[n] = t == 0 ? 4 : 4 + n;
            JPGQuant16 q;
            if (!jpgenc::SetUpQuant16(tb[t].lScaled, q)) continue;
            for (size_t bi = 0; bi < blocks.size(); ++bi) {
                const auto &b = blocks[bi];
                int32_t ref[64], rows[8 * 16];
                for (int i = 0; i < 64; ++i) ref[i] = rows[(i / 8) * 16 + i % 8] = b[i] - 128;
                qxCpuUseVectors(false);
                jpgenc::FDCTFast(ref);
                qxCpuUseVectors(true);
                uint64_t nz = 0;
                uint32_t want[64];
                for (int n = 0; n < 64; ++n) {
                    const int32_t d = tb[t].lScaled[n], x = ref[n];
                    const int32_t mag = (std::abs(x) + d / 2) / d, clamped = std::min(mag, 1023);
                    want[n] = static_cast<uint32_t>(clamped) << 16 | ((x < 0 ? ~clamped : clamped) & 0xFFFF);
                    ref[n] = x < 0 ? -mag : mag;
                }
                for (int k = 1; k < 64; ++k) nz |= static_cast<uint64_t>(ref[jpgZigZag[k]] != 0) << k;
                for (int entry = 0; entry < 2; ++entry) {
                    uint32_t prepared[64];
                    int32_t dc = 0;
                    const uint64_t got = entry == 0 ? jpgTransformGray16Avx2(b.data(), 8, q, prepared, &dc)
                                                    : jpgTransformRows16Avx2(rows, 16, q, prepared, &dc);
                    const std::string what = "quality " + std::to_string(quality) + ", table " + std::to_string(t) +
                                             ", block " + std::to_string(bi) + ", entry " + std::to_string(entry);
                    ASSERT_EQ(got, nz) << what;
                    ASSERT_EQ(dc, ref[0]) << what;
                    for (int n = 1; n < 64; ++n) ASSERT_EQ(prepared[n], want[n]) << what << ", position " << n;
                }
            }
        }
    }
}

}  // namespace
