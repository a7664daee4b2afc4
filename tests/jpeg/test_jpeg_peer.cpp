// The own codec against libjpeg-turbo: our streams decoded by libjpeg, its
// baseline streams (all samplings, restart intervals) decoded by ours,
// quality floors without mean bias, strip decoding equal to whole decoding,
// and the channel orders of both directions.
#include <csetjmp>

#include <gtest/gtest.h>

#include "jpeg_test.h"

namespace {

// PSNR floors of a scanned page (gray and colour) for our encoder, per
// level; they hold with a margin of about 1 dB for the synthetic page.
struct Floor {
    int level;
    double gray, colour;
};
constexpr Floor kFloors[] = {{0, 24.5, 24}, {4, 31, 30}, {8, 35, 33}, {12, 39, 36}, {15, 40, 37}};

TEST(JpegPeer, OwnStreamsDecodeWithLibjpegAboveQualityFloors) {
    for (int comps : {1, 3}) {
        const jt::Image im = jt::DocumentPage(301, 203, comps);
        double lastPsnr = 0;
        for (const auto &f : kFloors) {
            const auto s = jt::OwnEncode(im, 0x10 | f.level);
            ASSERT_FALSE(s.empty());
            jt::Image back;
            ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), back));
            ASSERT_EQ(back.width, im.width);
            ASSERT_EQ(back.height, im.height);
            ASSERT_EQ(back.comps, comps);
            const auto st = jt::Compare(im.px.data(), back.px.data(), im.px.size());
            EXPECT_GT(st.psnr, comps == 1 ? f.gray : f.colour) << "comps " << comps << " level " << f.level;
            EXPECT_LT(std::fabs(st.bias), 0.75) << "comps " << comps << " level " << f.level;
            EXPECT_GT(st.psnr, lastPsnr - 1.0);   // a higher level never codes markedly worse
            lastPsnr = st.psnr;
        }
    }
}

TEST(JpegPeer, AllSamplingsOfOwnEncoderDecodeAlike) {
    const jt::Image im = jt::DocumentPage(250, 170, 3);
    for (int idx = 0; idx < 4; ++idx) {
        const auto s = jt::OwnEncode(im, (idx << 4) | 12);
        jt::Image peer, own;
        ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), peer));
        ASSERT_TRUE(jt::OwnDecode(s, own));
        const auto ps = jt::Compare(im.px.data(), peer.px.data(), im.px.size());
        const auto os = jt::Compare(im.px.data(), own.px.data(), im.px.size());
        EXPECT_GT(ps.psnr, 30) << idx;
        EXPECT_GT(os.psnr, 30) << idx;
        EXPECT_LT(std::fabs(os.bias), 0.75) << idx;
        // Our decoder replicates chroma where libjpeg interpolates: close, not equal.
        EXPECT_GT(jt::Compare(peer.px.data(), own.px.data(), im.px.size()).psnr, 33) << idx;
    }
}

TEST(JpegPeer, LibjpegBaselineStreamsDecodeWithOwnDecoder) {
    struct Case {
        const char *name;
        int comps, h, v, restart, quality;
    };
    const Case cases[] = {
        {"gray", 1, 1, 1, 0, 75},           {"4:4:4", 3, 1, 1, 0, 85},
        {"4:2:2", 3, 2, 1, 0, 80},          {"4:2:0", 3, 2, 2, 0, 75},
        {"4:4:0", 3, 1, 2, 0, 75},          {"gray restart 7", 1, 1, 1, 7, 60},
        {"4:2:0 restart 1", 3, 2, 2, 1, 90}, {"4:2:2 restart 40", 3, 2, 1, 40, 50},
        {"4:4:4 low quality", 3, 1, 1, 0, 10},
    };
    for (const auto &c : cases) {
        const jt::Image im = jt::DocumentPage(197, 141, c.comps);   // no multiple of any MCU size
        const auto s = jt::PeerEncode(im, c.quality, c.h, c.v, c.restart);
        jt::Image peer, own;
        ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), peer));
        int64_t msg = -1, status = -1;
        ASSERT_TRUE(jt::OwnDecode(s, own, &msg, &status)) << c.name;
        EXPECT_EQ(msg, 0);
        EXPECT_EQ(status, 0) << c.name;
        ASSERT_EQ(own.px.size(), im.px.size()) << c.name;
        const auto vsPeer = jt::Compare(peer.px.data(), own.px.data(), im.px.size());
        const auto vsOrig = jt::Compare(im.px.data(), own.px.data(), im.px.size());
        const auto peerOrig = jt::Compare(im.px.data(), peer.px.data(), im.px.size());
        // The fast IDCT and chroma replication stay close to libjpeg's own result.
        EXPECT_GT(vsPeer.psnr, c.comps == 1 ? 38 : 31) << c.name;
        EXPECT_GT(vsOrig.psnr, peerOrig.psnr - 3.0) << c.name;
        EXPECT_LT(std::fabs(vsOrig.bias - peerOrig.bias), 0.5) << c.name;
    }
}

// Strip by strip through the front end equals one whole decode, for a
// single-segment stream and for restart intervals that cross strips.
TEST(JpegPeer, StripDecodingEqualsWholeDecoding) {
    struct Case {
        int comps, h, v, restart, strip;
    };
    const Case cases[] = {{1, 1, 1, 0, 16}, {3, 2, 2, 0, 32}, {3, 2, 2, 5, 16}, {3, 2, 1, 3, 48}, {1, 1, 1, 1, 64}};
    for (const auto &c : cases) {
        const jt::Image im = jt::DocumentPage(150, 100, c.comps);
        const auto s = jt::PeerEncode(im, 80, c.h, c.v, c.restart);
        jt::Image whole;
        ASSERT_TRUE(jt::OwnDecode(s, whole));
        uint8_t id = 0;
        std::vector<uint8_t> strips;
        int calls = 0;
        for (int y = 0; y < im.height; y += c.strip) {
            uint8_t *raw = nullptr;
            int64_t bpp, w, h, bpl, xr, yr, st;
            ASSERT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), y, c.strip, 1, &bpp, &w, &h, &bpl, &xr, &yr, &st), 0);
            EXPECT_EQ(st, 0);
            const int lines = std::min(c.strip, im.height - y);
            strips.insert(strips.end(), raw, raw + static_cast<size_t>(lines) * bpl);
            FreeMemory(raw);
            ++calls;
            EXPECT_EQ(id == 0, y + c.strip >= im.height) << "the id is kept until the last strip";
        }
        EXPECT_EQ(calls, (im.height + c.strip - 1) / c.strip);
        ASSERT_EQ(strips.size(), whole.px.size());
        EXPECT_EQ(0, memcmp(strips.data(), whole.px.data(), strips.size()))
            << c.comps << " " << c.h << "x" << c.v << " restart " << c.restart;
    }
}

TEST(JpegPeer, StripRulesOfTheFrontEnd) {
    const jt::Image im = jt::DocumentPage(64, 100, 1);
    const auto s = jt::OwnEncode(im, 0x18);
    uint8_t id = 0;
    uint8_t *raw = nullptr;
    int64_t bpp, w, h, bpl, xr, yr, st;
    // 20 lines of a strip that is not the last: refused.
    EXPECT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 0, 20, 0, &bpp, &w, &h, &bpl, &xr, &yr, &st), ERR_BADVALUE);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(raw, nullptr);
    // A later line with "all lines" on an open decoding: refused, and the id released.
    ASSERT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 0, 16, 0, &bpp, &w, &h, &bpl, &xr, &yr, &st), 0);
    EXPECT_NE(id, 0);
    EXPECT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 16, 0, 0, &bpp, &w, &h, &bpl, &xr, &yr, &st), ERR_BADVALUE);
    EXPECT_EQ(id, 0);
    FreeMemory(raw);
    raw = nullptr;
    // From the height on only the facts come back.
    ASSERT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 0, 96, 0, &bpp, &w, &h, &bpl, &xr, &yr, &st), 0);
    EXPECT_NE(id, 0);
    FreeMemory(raw);
    raw = nullptr;
    ASSERT_EQ(jpgDecoder(&id, s.data(), &raw, s.size(), 96, 16, 0, &bpp, &w, &h, &bpl, &xr, &yr, &st), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(xr, 300);
    FreeMemory(raw);
}

TEST(JpegPeer, ChannelOrdersBothWays) {
    const jt::Image rgb = jt::DocumentPage(40, 24, 3);
    const auto s = jt::OwnEncode(rgb, 0x1C);
    jt::Image ref;
    ASSERT_TRUE(jt::OwnDecode(s, ref, nullptr, nullptr, 1));
    struct Out {
        int64_t seq;
        int bpp;
        int r, g, b;
    };
    const Out outs[] = {{2, 4, 0, 1, 2}, {3, 3, 2, 1, 0}, {4, 4, 2, 1, 0}, {5, 4, 1, 2, 3}, {0, 3, 0, 1, 2}};
    for (const auto &o : outs) {
        jt::Image got;
        ASSERT_TRUE(jt::OwnDecode(s, got, nullptr, nullptr, o.seq)) << o.seq;
        ASSERT_EQ(got.comps, o.bpp);
        for (size_t i = 0; i < static_cast<size_t>(rgb.width) * rgb.height; ++i) {
            ASSERT_EQ(got.px[i * o.bpp + o.r], ref.px[i * 3 + 0]) << o.seq;
            ASSERT_EQ(got.px[i * o.bpp + o.g], ref.px[i * 3 + 1]) << o.seq;
            ASSERT_EQ(got.px[i * o.bpp + o.b], ref.px[i * 3 + 2]) << o.seq;
        }
    }
    // A gray stream asked for RGBA gives 8-bit gray.
    const auto g = jt::OwnEncode(jt::DocumentPage(40, 24, 1), 0x1C);
    jt::Image gray;
    ASSERT_TRUE(jt::OwnDecode(g, gray, nullptr, nullptr, 2));
    EXPECT_EQ(gray.comps, 1);
    // BGRA input (sequence 4) codes the same picture as RGB input.
    jt::Image bgra{rgb.width, rgb.height, 4, std::vector<uint8_t>(static_cast<size_t>(rgb.width) * rgb.height * 4)};
    for (size_t i = 0; i < static_cast<size_t>(rgb.width) * rgb.height; ++i) {
        bgra.px[i * 4 + 0] = rgb.px[i * 3 + 2];
        bgra.px[i * 4 + 1] = rgb.px[i * 3 + 1];
        bgra.px[i * 4 + 2] = rgb.px[i * 3 + 0];
        bgra.px[i * 4 + 3] = 77;
    }
    EXPECT_EQ(jt::OwnEncode(bgra, 0x1C, nullptr, 4), s);
}

// Every byte of a decoded page is written: decoding the same stream into
// buffers pre-filled with different bytes gives the same page, and the
// fourth byte of a 4-byte pixel is 0 (as the libjpeg bridge writes it), for
// our streams and libjpeg's, every sampling and width, every channel order.
TEST(JpegPeer, DecodedPagesHaveNoUnwrittenBytes) {
    const jt::Image rgb = jt::DocumentPage(45, 37, 3);
    std::vector<std::vector<uint8_t>> streams = {jt::OwnEncode(rgb, 0x0C), jt::OwnEncode(rgb, 0x3C)};
    for (const auto &hv : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}})
        streams.push_back(jt::PeerEncode(rgb, 85, hv.first, hv.second));
    for (size_t k = 0; k < streams.size(); ++k)
        for (int64_t seq = 0; seq < 6; ++seq) {
            std::vector<uint8_t> pages[2];
            for (int fill = 0; fill < 2; ++fill) {
                std::vector<uint8_t> buf(static_cast<size_t>(rgb.width) * rgb.height * 4, fill ? 0xA5 : 0x5A);
                uint8_t id = 0, *raw = buf.data();
                int64_t bpp = 0, w = 0, h = 0, bpl = 0, xr = 0, yr = 0, st = 0;
                ASSERT_EQ(jpgDecoder(&id, streams[k].data(), &raw, streams[k].size(), 0, 0, seq, &bpp, &w, &h, &bpl,
                                     &xr, &yr, &st),
                          0);
                ASSERT_EQ(raw, buf.data());
                buf.resize(static_cast<size_t>(bpl) * h);
                if (bpp == 32) {
                    const size_t fourth = seq == 5 ? 0 : 3;
                    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
                        ASSERT_EQ(buf[i * 4 + fourth], 0) << "stream " << k << " order " << seq << " pixel " << i;
                }
                pages[fill] = buf;
            }
            EXPECT_EQ(pages[0], pages[1]) << "stream " << k << " order " << seq;
        }
}

TEST(JpegPeer, PaddingRepeatsTheLastColumnAndLine) {
    // 10 x 20 colour page sampled 2 x 2: one MCU column padded from 10 to 16
    // pixels, lines 16..19 a partial MCU row. A page with the padding drawn
    // in codes to the same stream.
    jt::Image small = jt::DocumentPage(10, 20, 3, 3);
    jt::Image padded{16, 32, 3, std::vector<uint8_t>(16 * 32 * 3)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            memcpy(&padded.px[(static_cast<size_t>(y) * 16 + x) * 3],
                   &small.px[(static_cast<size_t>(std::min(y, 19)) * 10 + std::min(x, 9)) * 3], 3);
    auto a = jt::OwnEncode(small, 0x3C);
    auto b = jt::OwnEncode(padded, 0x3C);
    ASSERT_FALSE(a.empty());
    // The frame sizes differ; the entropy-coded data of the first MCU row... all rows agree.
    const auto sa = jt::Segments(a), sb = jt::Segments(b);
    const size_t da = sa.back().offset + 2 + sa.back().length, db = sb.back().offset + 2 + sb.back().length;
    // Padded page: 2 MCU rows; small page: 2 MCU rows (the second partial) of one MCU each.
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + da, a.end()), std::vector<uint8_t>(b.begin() + db, b.end()));
}

}  // namespace

namespace {

// Flat pages below and above mid-gray code to mirrored DC values: a
// negative quantised value is coded as it is, not lowered by one (which
// would darken the dark page by a whole quantiser step, 9 levels at level 0).
TEST(JpegPeer, NegativeCoefficientsAreCodedAsTheyAre) {
    for (int level : {0, 6, 15})
        for (int v : {100, 156, 60, 196}) {
            jt::Image im{64, 64, 1, std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(v))};
            const auto s = jt::OwnEncode(im, 0x10 | level);
            jt::Image back;
            ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), back));
            const double mean = jt::Compare(im.px.data(), back.px.data(), im.px.size()).bias + v;
            EXPECT_NEAR(mean, v, level == 0 ? 5.0 : 1.0) << "level " << level << " value " << v;
        }
    // The mirrored pages keep mirrored errors: 128 - d and 128 + d decode to
    // 128 - e and 128 + e.
    for (int d : {28, 68}) {
        jt::Image lo{64, 64, 1, std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(128 - d))};
        jt::Image hi{64, 64, 1, std::vector<uint8_t>(64 * 64, static_cast<uint8_t>(128 + d))};
        jt::Image a, b;
        const auto sa = jt::OwnEncode(lo, 0x10), sb = jt::OwnEncode(hi, 0x10);
        ASSERT_TRUE(jt::PeerDecode(sa.data(), sa.size(), a));
        ASSERT_TRUE(jt::PeerDecode(sb.data(), sb.size(), b));
        EXPECT_NEAR(128 - a.px[0], b.px[0] - 128, 1) << d;
    }
}

}  // namespace
