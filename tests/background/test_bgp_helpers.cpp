// Building blocks of background processing: position tables, channel
// positions, masks and reduced planes, histogram smoothing and the
// colour-of-interest search on hand-built histograms, colour marking, the
// contact measure and the LCC converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "background/BGPPrivate.h"
#include "core/Public.h"

namespace {

struct Table {
    std::vector<int32_t> store;
    int32_t *t;
    explicit Table(int count) : store(static_cast<size_t>(count) + 16, -99), t(store.data() + 8) {}
};

TEST(BgpPositions, TablesAndChannelOrders) {
    Table down(10);
    ASSERT_EQ(bgpGetPosition(down.t, 50, 300, 10, 60, 8, 12), 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(down.t[i], 6 * i);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(down.t[-i], 0);
        EXPECT_EQ(down.t[9 + i], 54);
    }
    Table up(24);
    ASSERT_EQ(bgpGetPosition(up.t, 300, 50, 24, 4, 8, 12), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(up.t[i], 0);
    EXPECT_EQ(up.t[4], 1);
    EXPECT_EQ(up.t[23], 3);  // limited to the last source index
    Table same(7);
    ASSERT_EQ(bgpGetPosition(same.t, 200, 200, 7, 7, 8, 12), 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(same.t[i], i);
    EXPECT_EQ(bgpGetPosition(nullptr, 1, 1, 1, 1, 8, 12), -2);
    EXPECT_EQ(bgpGetPosition(same.t, 0, 200, 7, 7, 8, 12), -2);
    EXPECT_EQ(bgpGetPosition(same.t, 200, 200, 7, 7, -1, 12), -2);

    struct Case {
        int channels, seq, result;
        std::array<int32_t, 4> pos;
    };
    const Case cases[] = {
        {4, 5, 1, {1, 2, 3, 0}}, {3, 3, 1, {2, 1, 0, 0}}, {4, 4, 1, {2, 1, 0, 3}}, {3, 0, 1, {0, 1, 2, 0}},
        {2, 1, -2, {7, 7, 7, 7}},
        {3, 5, -2, {7, 7, 7, 7}},  // blue would lie in a fourth byte of a three-byte pixel
    };
    for (const auto &c : cases) {
        std::array<int32_t, 4> pos = {7, 7, 7, 7};
        EXPECT_EQ(bgpGetRGBChannelSequence(c.channels, c.seq, pos.data()), c.result);
        EXPECT_EQ(pos, c.pos) << c.channels << "/" << c.seq;
    }
    std::array<int32_t, 4> gray = {7, 7, 7, 7};
    EXPECT_EQ(bgpGetRGBChannelSequence(1, 4, gray.data()), 1);
    EXPECT_EQ(gray[0], 0);
    EXPECT_EQ(gray[1], 7);
}

TEST(BgpMasks, ThresholdDilationAndFill) {
    // Gray 127 and 128 against threshold 128; colour R = G = B = 127 (508 < 512).
    const uint8_t gray[2] = {127, 128};
    uint8_t m[2] = {0, 0};
    ASSERT_EQ(bgpThreshold(gray, m, 8, 1, 0, 2, 1, 2, 100, 100, 2, 1, 2, 100, 100, 200, 10, 128), 1);
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(m[1], 200);
    const uint8_t rgb[6] = {127, 127, 127, 128, 128, 128};
    ASSERT_EQ(bgpThreshold(rgb, m, 8, 3, 1, 2, 1, 6, 100, 100, 2, 1, 2, 100, 100, 200, 10, 128), 1);
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(m[1], 200);
    // 1-bit rows at equal resolution: bits in order, the last repeated beyond.
    const uint8_t bits[1] = {0xA0};
    uint8_t wide[10];
    ASSERT_EQ(bgpThreshold(bits, wide, 1, 1, 0, 8, 1, 1, 100, 100, 10, 1, 10, 100, 100, 255, 0, 0), 1);
    const uint8_t want[10] = {255, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(wide, wide + 10, want));
    // A stride shorter than the pixels is refused rather than read past.
    EXPECT_EQ(bgpThreshold(rgb, m, 8, 3, 1, 2, 1, 5, 100, 100, 2, 1, 2, 100, 100, 200, 10, 128), -2);

    std::vector<uint8_t> plus(25, 9);
    plus[12] = 0;
    ASSERT_EQ(bgpMaskDilation(plus.data(), 5, 5, 5, 0), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(plus[y * 5 + x], (std::abs(x - 2) + std::abs(y - 2) <= 1) ? 0 : 9) << x << "," << y;
    EXPECT_EQ(bgpMaskDilation(plus.data(), 5, 2, 5, 0), -2);

    std::vector<uint8_t> labels = {1, 2, 3, 2, 2, 5};
    ASSERT_EQ(bgpMaskFillValue(labels.data(), labels.data(), 3, 2, 3, 3, 2, 255), 1);
    EXPECT_EQ(labels, (std::vector<uint8_t>{1, 255, 3, 255, 255, 5}));
}

TEST(BgpReduce, ScaleRGBAveragesAndScaleToRGBLCC) {
    // 600 -> 150 dpi: every fourth column and row, 3 x 3 average at radius 2.
    std::mt19937 rng(4);
    std::vector<uint8_t> src(40 * 40);
    for (auto &v : src) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(10 * 10);
    ASSERT_EQ(bgpScaleRGB(src.data(), out.data(), 8, 1, 0, 40, 40, 40, 600, 600, 1, 0, 10, 10, 10, 150, 0), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            int sum = 0;
            for (int dy : {-2, 0, 2})
                for (int dx : {-2, 0, 2}) sum += src[std::clamp(4 * y + dy, 0, 39) * 40 + std::clamp(4 * x + dx, 0, 39)];
            ASSERT_EQ(out[y * 10 + x], (sum * 7282) >> 16);
        }
    // A uniform colour page keeps its value; BGR input comes out R, G, B.
    std::vector<uint8_t> bgr(30 * 20 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) { bgr[i] = 10; bgr[i + 1] = 20; bgr[i + 2] = 250; }
    std::vector<uint8_t> rgbOut(15 * 10 * 3);
    ASSERT_EQ(bgpScaleRGB(bgr.data(), rgbOut.data(), 8, 3, 3, 30, 20, 90, 200, 200, 3, 1, 15, 10, 45, 100, 0), 1);
    for (size_t i = 0; i < rgbOut.size(); i += 3) {
        ASSERT_EQ(rgbOut[i], 250);
        ASSERT_EQ(rgbOut[i + 1], 20);
        ASSERT_EQ(rgbOut[i + 2], 10);
    }

    // Gray source: R planes 1 and 2 copy plane 0, C1 and C2 are 128. With the
    // fill search, a mask-0 pixel borrows its right background neighbour.
    const int W = 6, H = 3;
    std::vector<uint8_t> page = {10, 20, 30, 40, 50, 60, 11, 21, 31, 41, 51, 61, 12, 22, 32, 42, 52, 62};
    std::vector<uint8_t> mask(W * H, 255);
    mask[1 * W + 0] = mask[1 * W + 1] = mask[1 * W + 2] = 0;  // three foreground samples in row 1
    std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(W * H, 7));
    uint8_t *rgbP[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    uint8_t *lccP[3] = {planes[3].data(), planes[4].data(), planes[5].data()};
    int32_t count = -1;
    ASSERT_EQ(bgpScaleToRGBLCC(page.data(), mask.data(), rgbP, lccP, planes[6].data(), &count, 8, 1, 0, W, H, W, 100,
                               100, W, H, W, 100, 100, W, H, W, W, 100, 1, 1, 2, 1, 0),
              1);
    EXPECT_EQ(count, W * H - 3);
    // (2,1): left (1,1) is 0, right (3,1) is 255 -> value 41; BGROI keeps 0.
    EXPECT_EQ(planes[0][1 * W + 2], 41);
    EXPECT_EQ(planes[6][1 * W + 2], 0);
    EXPECT_EQ(planes[6][1 * W + 3], 255);
    // (1,1): left 0, right 0; above (1,0) is 255 -> 20.
    EXPECT_EQ(planes[0][1 * W + 1], 20);
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(planes[1][i], planes[0][i]);
        ASSERT_EQ(planes[2][i], planes[0][i]);
        ASSERT_EQ(planes[4][i], 128);
        ASSERT_EQ(planes[5][i], 128);
    }
}

TEST(BgpScale, PlanesAndLabelsOfColourSamplesAgainstTheTables) {
    // bgpScaleToRGBLCC without the background search: every plane sample and
    // label is the pixel and mask byte at its table positions (bgpGetPosition
    // from the output to the source and to the mask resolution), L, C1 and C2
    // by their formulas, the count that of labels 255; RGB, BGR, RGBA, ARGB
    // and gray pixels, a mask of another size and resolution, odd ratios.
    std::mt19937 rng(12);
    struct Case {
        int channels, seq, w, h, res, maskW, maskH, maskRes, outW, outH, outRes;
    };
    const Case cases[] = {{3, 1, 301, 157, 300, 301, 157, 300, 100, 52, 100},
                          {3, 3, 200, 131, 200, 100, 66, 100, 75, 49, 75},
                          {4, 2, 133, 97, 150, 133, 97, 150, 88, 64, 100},
                          {4, 5, 90, 61, 300, 30, 21, 100, 30, 20, 100},
                          {1, 0, 77, 55, 130, 77, 55, 130, 59, 42, 100},
                          // a mask already at the planes' size and resolution
                          {3, 1, 301, 157, 300, 100, 52, 100, 100, 52, 100}};
    for (const Case &c : cases) {
        const int stride = c.channels * c.w + 3, mstride = c.maskW + 2, ps = c.outW + 4;
        std::vector<uint8_t> page(static_cast<size_t>(stride) * c.h), mask(static_cast<size_t>(mstride) * c.maskH);
        for (auto &v : page) v = static_cast<uint8_t>(rng());
        for (auto &v : mask) v = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng() % 20);
        std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(static_cast<size_t>(ps) * c.outH, 7));
        uint8_t *rgbP[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        uint8_t *lccP[3] = {planes[3].data(), planes[4].data(), planes[5].data()};
        int32_t count = -1;
        ASSERT_EQ(bgpScaleToRGBLCC(page.data(), mask.data(), rgbP, lccP, planes[6].data(), &count, 8, c.channels,
                                   c.seq, c.w, c.h, stride, c.res, c.res, c.maskW, c.maskH, mstride, c.maskRes,
                                   c.maskRes, c.outW, c.outH, ps, ps, c.outRes, 0, 0, 2, 1, 0),
                  1);
        std::vector<int32_t> SX(c.outW + 16), SY(c.outH + 16), MX(c.outW + 16), MY(c.outH + 16);
        ASSERT_EQ(bgpGetPosition(SX.data() + 8, c.outRes, c.res, c.outW, c.w, 8, 12), 1);
        ASSERT_EQ(bgpGetPosition(SY.data() + 8, c.outRes, c.res, c.outH, c.h, 8, 12), 1);
        ASSERT_EQ(bgpGetPosition(MX.data() + 8, c.outRes, c.maskRes, c.outW, c.maskW, 8, 12), 1);
        ASSERT_EQ(bgpGetPosition(MY.data() + 8, c.outRes, c.maskRes, c.outH, c.maskH, 8, 12), 1);
        int32_t pos[4] = {0, 0, 0, 0};
        ASSERT_EQ(bgpGetRGBChannelSequence(c.channels, c.seq, pos), 1);
        int32_t want = 0;
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW; ++x) {
                const size_t o = static_cast<size_t>(y) * ps + x;
                const uint8_t m = mask[static_cast<size_t>(MY[8 + y]) * mstride + MX[8 + x]];
                want += m == 255;
                ASSERT_EQ(planes[6][o], m) << c.channels << "/" << c.seq << " at " << x << "," << y;
                const uint8_t *p = &page[static_cast<size_t>(SY[8 + y]) * stride + static_cast<size_t>(SX[8 + x]) * c.channels];
                const int R = p[pos[0]], G = c.channels == 1 ? R : p[pos[1]], B = c.channels == 1 ? R : p[pos[2]];
                ASSERT_EQ(planes[0][o], R);
                ASSERT_EQ(planes[3][o], c.channels == 1 ? R : (R + G + B) / 3);
                if (c.channels == 1) continue;
                ASSERT_EQ(planes[1][o], G);
                ASSERT_EQ(planes[2][o], B);
                ASSERT_EQ(planes[4][o], ((R - B) >> 1) + 128);
                ASSERT_EQ(planes[5][o], ((2 * G - R - B) >> 2) + 128);
            }
        EXPECT_EQ(count, want);
    }
}

TEST(BgpScale, RegionSampledInOnePassAsCheckedThenScaled) {
    // bgpSampleRegionToRGBLCC against its two steps: bgpCheckImageCOI on the
    // whole page-sized region (background 0), then bgpScaleToRGBLCC of the
    // checked region with the same blur. Planes, labels and count agree for
    // every mode, channel order and pixel size, at even and odd ratios.
    std::mt19937 rng(29);
    struct Case {
        int channels, seq, w, h, xres, yres, outRes, range;
    };
    const Case cases[] = {{3, 1, 301, 157, 300, 300, 100, 60}, {3, 3, 200, 131, 200, 150, 100, 20},
                          {4, 2, 133, 97, 150, 150, 100, 120}, {4, 5, 90, 61, 300, 300, 100, 0},
                          {1, 0, 77, 55, 130, 130, 100, 100},  {3, 0, 120, 90, 100, 100, 100, 255}};
    for (const Case &c : cases)
        for (int mode = 3; mode <= 8; ++mode) {
            const int stride = c.channels * c.w + 3, rstride = c.w + 5;
            const int outW = c.w * c.outRes / c.xres, outH = c.h * c.outRes / c.yres, ps = outW + 16;
            std::vector<uint8_t> page(static_cast<size_t>(stride) * c.h), region(static_cast<size_t>(rstride) * c.h);
            for (auto &v : page) v = static_cast<uint8_t>(rng());
            for (auto &v : region) v = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % 2 ? 255 : rng());
            std::vector<uint8_t> checked = region;
            ASSERT_EQ(bgpCheckImageCOI(page.data(), checked.data(), 8, c.channels, c.seq, c.w, c.h, stride, c.w, c.h,
                                       rstride, mode, 0, 255, c.range),
                      1);
            std::vector<std::vector<uint8_t>> want(7, std::vector<uint8_t>(static_cast<size_t>(ps) * (outH + 16), 7));
            std::vector<std::vector<uint8_t>> got = want;
            auto planesOf = [&](std::vector<std::vector<uint8_t>> &v, uint8_t **rgb, uint8_t **lcc) {
                for (int i = 0; i < 3; ++i) {
                    rgb[i] = v[i].data() + 8 * ps + 8;
                    lcc[i] = v[3 + i].data() + 8 * ps + 8;
                }
                return v[6].data() + 8 * ps + 8;
            };
            uint8_t *wRgb[3], *wLcc[3], *gRgb[3], *gLcc[3];
            uint8_t *wRoi = planesOf(want, wRgb, wLcc), *gRoi = planesOf(got, gRgb, gLcc);
            int32_t wantCount = -1, gotCount = -1;
            ASSERT_EQ(bgpScaleToRGBLCC(page.data(), checked.data(), wRgb, wLcc, wRoi, &wantCount, 8, c.channels, c.seq,
                                       c.w, c.h, stride, c.xres, c.yres, c.w, c.h, rstride, c.xres, c.yres, outW, outH,
                                       ps, ps, c.outRes, 0, 0, 2, 1, 80),
                      1);
            ASSERT_EQ(bgpSampleRegionToRGBLCC(page.data(), region.data(), rstride, mode, c.range, gRgb, gLcc, gRoi,
                                              &gotCount, c.channels, c.seq, c.w, c.h, stride, c.xres, c.yres, outW,
                                              outH, ps, c.outRes, 2, 1, 80),
                      1);
            EXPECT_EQ(gotCount, wantCount) << c.channels << "/" << c.seq << " mode " << mode;
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(got[i], want[i]) << "plane " << i << ", " << c.channels << "/" << c.seq << " mode " << mode;
        }
    // Refused: a mode outside 3 to 8 and a range the colour test cannot take.
    std::vector<uint8_t> page(30 * 30 * 3, 9), region(30 * 30, 255), plane(30 * 30);
    uint8_t *rgb[3] = {plane.data(), plane.data(), plane.data()}, *lcc[3] = {plane.data(), plane.data(), plane.data()};
    int32_t count = -1;
    for (auto [mode, range] : {std::pair{2, 10}, std::pair{9, 10}, std::pair{4, 256}})
        EXPECT_EQ(bgpSampleRegionToRGBLCC(page.data(), region.data(), 30, mode, range, rgb, lcc, plane.data(), &count,
                                          3, 0, 30, 30, 90, 100, 100, 30, 30, 30, 100, 2, 1, 80),
                  -2);
}

TEST(BgpScale, LccRowsOfEveryColourVectorAndScalar) {
    // Every colour (one row of all green-blue pairs per red value, the
    // lengths cut so that the vector kernel leaves tails) against the
    // formulas, with vectors on and off; nothing past the row is written.
    const size_t n = 65536;
    std::vector<uint8_t> g(n), b(n), r(n);
    for (size_t i = 0; i < n; ++i) g[i] = static_cast<uint8_t>(i >> 8), b[i] = static_cast<uint8_t>(i);
    for (bool vectors : {true, false}) {
        for (int R = 0; R < 256; ++R) {
            const size_t len = n - static_cast<size_t>(R % 17);
            std::fill(r.begin(), r.end(), static_cast<uint8_t>(R));
            std::vector<uint8_t> l(n + 1, 7), c1(n + 1, 7), c2(n + 1, 7);
            qxCpuUseVectors(vectors);
            bgpLCCRow(r.data(), g.data(), b.data(), l.data(), c1.data(), c2.data(), len);
            qxCpuUseVectors(true);
            for (size_t i = 0; i < len; ++i) {
                const int G = g[i], B = b[i];
                ASSERT_EQ(l[i], (R + G + B) / 3) << R << " " << G << " " << B << (vectors ? " vectors" : " scalar");
                ASSERT_EQ(c1[i], ((R - B) >> 1) + 128) << R << " " << G << " " << B;
                ASSERT_EQ(c2[i], ((2 * G - R - B) >> 2) + 128) << R << " " << G << " " << B;
            }
            ASSERT_EQ(l[len], 7);
            ASSERT_EQ(c1[len], 7);
            ASSERT_EQ(c2[len], 7);
        }
    }
}

// A histogram buffer with its spare bins.
struct H {
    std::array<int32_t, kHistTotal> bins{};
    int32_t *h = bins.data() + kHistSpare;
};

struct Search {
    int32_t result = 0;
    BGPCOIResult o;
};

Search RunSearch(const int32_t *h, int peak, int floor, int amount) {
    Search s;
    s.o.found = s.o.peakCount = s.o.val = -7;
    s.result = bgpGetCOIInfo(h, 256, peak, floor, amount, 15, 0, 0, 0, nullptr, nullptr, &s.o.found, &s.o.peakCount,
                             &s.o.joinedCount, &s.o.val, &s.o.rangeL, &s.o.rangeH, &s.o.valleySum, &s.o.joinSides,
                             &s.o.secondFlag, &s.o.secondVal, &s.o.secondRatio);
    return s;
}

TEST(BgpHistogram, SmoothingRules) {
    H a, b;
    a.h[100] = 16384;
    ASSERT_EQ(bgpGaussianBlur(a.h, b.h, 256, 8, 2, 1, 0), 1);
    EXPECT_EQ(b.h[100], 6536);
    EXPECT_EQ(b.h[99], 3964);
    EXPECT_EQ(b.h[102], 73);
    EXPECT_EQ(b.h[103], 0);  // level 2 uses three taps: distances 0 to 2
    // In place gives the same; level 0 copies; level 9 and a short margin are refused.
    H c = a;
    c.h = c.bins.data() + kHistSpare;
    ASSERT_EQ(bgpGaussianBlur(c.h, c.h, 256, 8, 2, 1, 0), 1);
    EXPECT_TRUE(std::equal(b.h, b.h + 256, c.h));
    H d;
    ASSERT_EQ(bgpGaussianBlur(a.h, d.h, 256, 8, 0, 1, 0), 1);
    EXPECT_EQ(d.h[100], 16384);
    EXPECT_EQ(bgpGaussianBlur(a.h, d.h, 256, 8, 9, 1, 0), -2);
    EXPECT_EQ(bgpGaussianBlur(a.h, d.h, 256, 7, 5, 1, 0), -2);
    // Always-flag off: bins at or below the threshold are kept as they are.
    H e, f;
    e.h[50] = 5;
    e.h[51] = 1000;
    ASSERT_EQ(bgpGaussianBlur(e.h, f.h, 256, 8, 3, 0, 5), 1);
    EXPECT_EQ(f.h[50], 5);
    EXPECT_EQ(f.h[52], 0);
    EXPECT_EQ(f.h[51], (4358 * 1000 + 3489 * 5 + 1791 * 0 + 8192) >> 14);
}

TEST(BgpHistogram, SinglePeakBoundariesAndTails) {
    // A ramp 100..1000 over bins 101..110, then nothing.
    H a;
    for (int b = 101; b <= 110; ++b) a.h[b] = 100 * (b - 100);
    const Search s = RunSearch(a.h, 100, 10, 100);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.o.found, 1);
    EXPECT_EQ(s.o.peakCount, 1);
    EXPECT_EQ(s.o.joinedCount, 0);
    EXPECT_EQ(s.o.val, 110);
    EXPECT_EQ(s.o.rangeL, 10);  // valley at 101 plus a left tail of (9 * 100) / 900 = 1
    EXPECT_EQ(s.o.rangeH, 1);   // the first bin below the floor, 111
    EXPECT_EQ(s.o.valleySum, 100);
    EXPECT_EQ(s.o.secondFlag, 0);
    // Too small an amount: the peak is there, but not strong.
    const Search weak = RunSearch(a.h, 100, 10, 6000);
    EXPECT_EQ(weak.o.found, 0);
    EXPECT_EQ(weak.o.peakCount, 1);

    // Rising into the last bin: the peak is there, with RangeH 0.
    H r;
    for (int b = 201; b <= 255; ++b) r.h[b] = 10 * (b - 200);
    const Search edge = RunSearch(r.h, 100, 10, 100);
    EXPECT_EQ(edge.o.found, 1);
    EXPECT_EQ(edge.o.val, 255);
    EXPECT_EQ(edge.o.rangeH, 0);

    // No bin reaches the floor: the outputs stay as they were.
    H low;
    low.h[40] = 5;
    const Search none = RunSearch(low.h, 100, 10, 1);
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.o.found, -7);
    EXPECT_EQ(none.o.val, -7);
}

TEST(BgpHistogram, TwoPeaksPlateausAndJoins) {
    // Two equal bumps on a baseline of 20, placed so that their amounts match:
    // the later is the best, the earlier the second at ratio 100.
    H a;
    for (int b = 0; b < 256; ++b) a.h[b] = 20;
    for (int k = 1; k <= 10; ++k) a.h[49 + k] = a.h[152 + k] = 20 + 98 * k;
    Search s = RunSearch(a.h, 100, 10, 100);
    EXPECT_EQ(s.o.peakCount, 2);
    EXPECT_EQ(s.o.joinedCount, 0);
    EXPECT_EQ(s.o.val, 162);
    EXPECT_EQ(s.o.secondFlag, 1);
    EXPECT_EQ(s.o.secondVal, 59);
    EXPECT_EQ(s.o.secondRatio, 100);
    // The stretch between raised to 20 percent of the peaks: the first is
    // joined (the last peak never is).
    for (int b = 60; b <= 152; ++b) a.h[b] = 200;
    for (int k = 1; k <= 10; ++k) a.h[152 + k] = 200 + 80 * k;
    s = RunSearch(a.h, 500, 10, 100);
    EXPECT_EQ(s.o.peakCount, 2);
    EXPECT_EQ(s.o.joinedCount, 1);
    EXPECT_EQ(s.o.joinSides, 1);

    // A flat top of three bins is found at its right end, of two at its right bin.
    struct Case {
        int width, expected;
    };
    for (const Case c : {Case{3, 102}, Case{2, 101}}) {
        H p;
        p.h[95] = 50;
        for (int b = 96; b < 100; ++b) p.h[b] = 100 * (b - 95);
        for (int b = 100; b < 100 + c.width; ++b) p.h[b] = 900;
        p.h[100 + c.width] = 100;
        const Search t = RunSearch(p.h, 100, 10, 100);
        EXPECT_EQ(t.o.val, c.expected) << "plateau of " << c.width;
    }
}

TEST(BgpHistogram, TargetSearchIn2D) {
    // One band of the table holds a peak; the target inside it finds it, a
    // target bin below 0.6 x floor does not.
    std::vector<int32_t> table(256 * 256, 0);
    for (int c = 90; c <= 110; ++c) table[128 * 256 + c] = 1000 - 40 * std::abs(c - 100);
    int32_t found = 5, rl = 0, rh = 0, sides = 0;
    ASSERT_EQ(bgpGetCOIInfo2D(table.data(), 1, 98, 128, 1, 2, 32, 0, 100, 10, 100, &found, &rl, &rh, &sides), 1);
    EXPECT_EQ(found, 1);
    EXPECT_GT(rl, 0);
    EXPECT_GT(rh, 0);
    EXPECT_LE(rl, 32);
    found = 5;
    ASSERT_EQ(bgpGetCOIInfo2D(table.data(), 1, 30, 128, 1, 2, 32, 0, 100, 10, 100, &found, &rl, &rh, &sides), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(bgpGetCOIInfo2D(nullptr, 1, 30, 128, 1, 2, 32, 0, 100, 10, 100, &found, &rl, &rh, &sides), -2);
}

TEST(BgpMarking, RangesCountsAndRestore) {
    // Plane values 0..9 in one row; the source mask selects all but pixel 9.
    const int W = 10;
    std::vector<uint8_t> p0(W), p1(W, 50), p2(W, 0), src(W, 255), dst(W, 0);
    for (int i = 0; i < W; ++i) p0[i] = static_cast<uint8_t>(i);
    src[9] = 0;
    const uint8_t *planes[3] = {p0.data(), p1.data(), p2.data()};
    BGPCOIInfo coi{};
    coi.lSelectChannel = 0;
    coi.lVal[0] = 4;
    coi.lRangeL[0] = 1;
    coi.lRangeH[0] = 2;
    int32_t count = -1;
    ASSERT_EQ(bgpMarkTargetColor(1, planes, src.data(), dst.data(), 255, &coi, 0, 0, 0, 254, W, 1, W, W, W, 1, &count), 1);
    EXPECT_EQ(count, 4);  // values 3..6
    EXPECT_EQ(dst, (std::vector<uint8_t>{255, 255, 255, 254, 254, 254, 254, 255, 255, 0}));
    // Pixels already holding the mark count without a range test; too few: restored.
    std::vector<uint8_t> pre(W, 254);
    ASSERT_EQ(bgpMarkTargetColor(0, planes, src.data(), pre.data(), 255, &coi, 0, 0, 0, 254, W, 1, W, W, W, 9, &count), 1);
    EXPECT_EQ(count, 9);
    std::vector<uint8_t> keep(W, 7);
    ASSERT_EQ(bgpMarkTargetColor(0, planes, src.data(), keep.data(), 255, &coi, 0, 0, 0, 254, W, 1, W, W, W, 5, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keep, std::vector<uint8_t>(W, 7));
    // All three channels with the ratio check: channel 2 of 0 gives ratio 9999.
    coi.lSelectChannel = 3;
    coi.lVal[0] = 5; coi.lRangeL[0] = 9; coi.lRangeH[0] = 9;
    coi.lVal[1] = 50; coi.lVal[2] = 0;
    std::vector<uint8_t> three(W, 0);
    ASSERT_EQ(bgpMarkTargetColor(0, planes, src.data(), three.data(), 255, &coi, 1, 9999, 0, 1, W, 1, W, W, W, 1, &count), 1);
    EXPECT_EQ(count, 9);
    ASSERT_EQ(bgpMarkTargetColor(0, planes, src.data(), three.data(), 255, &coi, 1, 100, 0, 2, W, 1, W, W, W, 1, &count), 1);
    EXPECT_EQ(count, 0);
}

TEST(BgpMarking, ContactMeasureOnTheFirstColumnAndRow) {
    // Marked pixels on the first column and row read their left and upper
    // neighbours from the margin the call extends (copies of the edge), so
    // those never count; their other neighbours do.
    const int W = 4, Hh = 3, S = W + 2;
    struct Case {
        const char *what;
        std::vector<std::pair<int, uint8_t>> cells;   // (y * W + x, value)
        int32_t touch, contact;
    } cases[] = {
        {"corner beside a listed colour", {{0, 3}, {1, 1}}, 1, 1},
        {"first column under an unlisted colour", {{2 * W, 3}, {1 * W, 2}}, 0, 1},
        {"first row, alone", {{2, 3}}, 0, 0},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> buf(static_cast<size_t>(S) * (Hh + 2), 0);
        uint8_t *m = buf.data() + S + 1;
        for (auto [at, v] : c.cells) m[(at / W) * S + at % W] = v;
        const int32_t list[1] = {1};
        int32_t touch = -1, contact = -1;
        ASSERT_EQ(bgpColorMergeAreaRatio(3, 1, list, m, W, Hh, S, &touch, &contact), 1) << c.what;
        EXPECT_EQ(touch, c.touch) << c.what;
        EXPECT_EQ(contact, c.contact) << c.what;
    }
}

TEST(BgpMarking, ContactMeasureAndConverters) {
    // Mask with a margin: colour 3 at (1,1) touches colour 1 to its right only.
    const int W = 4, Hh = 3, S = W + 2;
    std::vector<uint8_t> buf(static_cast<size_t>(S) * (Hh + 2), 0);
    uint8_t *m = buf.data() + S + 1;
    m[1 * S + 1] = 3;
    m[1 * S + 2] = 1;
    const int32_t list[1] = {1};
    int32_t touch = -1, contact = -1;
    ASSERT_EQ(bgpColorMergeAreaRatio(3, 1, list, m, W, Hh, S, &touch, &contact), 1);
    EXPECT_EQ(touch, 1);
    EXPECT_EQ(contact, 1);
    ASSERT_EQ(bgpColorMergeAreaRatio(3, 0, list, m, W, Hh, S, &touch, &contact), 1);
    EXPECT_EQ(touch, 0);
    EXPECT_EQ(contact, 0);

    struct Case {
        std::array<int32_t, 3> in, out;
        bool toLCC;
    };
    const Case cases[] = {
        {{0, 0, 255}, {85, 0, 64}, true},        {{255, 255, 255}, {255, 128, 128}, true},
        {{1, 0, 0}, {0, 128, 127}, true},        {{85, 0, 64}, {-1, 0, 255}, false},
        {{116, 203, 115}, {199, 99, 49}, false},
    };
    for (const auto &c : cases) {
        std::array<int32_t, 3> out{};
        if (c.toLCC) bgpRGBToLCC(c.in.data(), out.data());
        else bgpLCCToRGB(c.in.data(), out.data());
        EXPECT_EQ(out, c.out);
    }
}

// Planes and a label mask with 8-pixel margins, filled from a function.
struct Planes {
    int w, h, stride;
    std::vector<std::vector<uint8_t>> data;
    uint8_t *rgb[3], *lcc[3], *mask;
    Planes(int width, int height) : w(width), h(height), stride(width + 16), data(7) {
        for (auto &d : data) d.assign(static_cast<size_t>(stride) * (height + 16), 0);
        for (int i = 0; i < 3; ++i) {
            rgb[i] = at(i);
            lcc[i] = at(3 + i);
        }
        mask = at(6);
    }
    uint8_t *at(int i) { return data[i].data() + 8 * stride + 8; }
    void set(int x, int y, int r, int g, int b, uint8_t label) {
        const size_t o = static_cast<size_t>(y) * stride + x;
        rgb[0][o] = static_cast<uint8_t>(r);
        rgb[1][o] = static_cast<uint8_t>(g);
        rgb[2][o] = static_cast<uint8_t>(b);
        const int32_t in[3] = {r, g, b};
        int32_t out[3];
        bgpRGBToLCC(in, out);
        for (int i = 0; i < 3; ++i) lcc[i][o] = static_cast<uint8_t>(out[i]);
        mask[o] = label;
    }
};

BGPColorDetectSettings DetectionSettings(int minAmount) {
    return BGPColorDetectSettings{50, 1, 0.0025, 0.0005, minAmount, 100, 16, 16, 8, 4, 1.0f, 16,
                                  {32, 16, 16}, {8, 6, 6}, 20, 4, 6, 2};
}

TEST(BgpColorDetect, UniformTwoColoursAndEmpty) {
    // One colour with a little noise: one record of about the whole area.
    std::mt19937 rng(2);
    Planes one(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int n = static_cast<int>(rng() % 5) - 2;
            one.set(x, y, 200 + n, 150 + n, 100 + n, 255);
        }
    std::vector<BGPColorInfo> colors(17);
    int32_t count = -1, total = 100 * 100;
    ASSERT_EQ(bgpColorDetect(one.rgb, one.lcc, one.mask, 3, 100, 100, one.stride, one.stride, DetectionSettings(1),
                             &count, colors.data(), &total), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(colors[1].lIndex, 1);
    EXPECT_EQ(colors[1].lColorIndex, 1);
    EXPECT_GE(colors[1].lRegionSizeRatio, 95);
    EXPECT_EQ(colors[1].lFeatureType, 1);  // a chromatic colour
    EXPECT_NEAR(colors[1].RGB[0], 200, 6);
    EXPECT_NEAR(colors[1].RGB[2], 100, 6);
    EXPECT_LE(total, 500);

    // Two well separated colours side by side: two groups, labels in the mask.
    Planes two(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (x < 60) two.set(x, y, 230, 230, 230, 255);
            else two.set(x, y, 40, 60, 200, 255);
        }
    total = 100 * 100;
    ASSERT_EQ(bgpColorDetect(two.rgb, two.lcc, two.mask, 3, 100, 100, two.stride, two.stride, DetectionSettings(1),
                             &count, colors.data(), &total), 1);
    ASSERT_EQ(count, 2);
    EXPECT_NE(colors[1].lColorIndex, colors[2].lColorIndex);
    EXPECT_EQ(colors[1].lRegionSizeRatio + colors[2].lRegionSizeRatio, 100);
    const uint8_t left = two.mask[50 * two.stride + 10], right = two.mask[50 * two.stride + 90];
    EXPECT_NE(left, right);
    EXPECT_EQ(colors[left].lRegionSizeRatio, 60);
    EXPECT_EQ(total, 0);

    // Nothing to classify: no colour, the total amount unchanged.
    Planes empty(60, 60);
    total = 1234;
    ASSERT_EQ(bgpColorDetect(empty.rgb, empty.lcc, empty.mask, 3, 60, 60, empty.stride, empty.stride,
                             DetectionSettings(1), &count, colors.data(), &total), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total, 1234);
    // A minimum amount below 1: no colour before any check.
    EXPECT_EQ(bgpColorDetect(nullptr, nullptr, nullptr, 3, 0, 0, 0, 0, DetectionSettings(0), &count, colors.data(),
                             &total), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bgpColorDetect(empty.rgb, empty.lcc, empty.mask, 2, 60, 60, empty.stride, empty.stride,
                             DetectionSettings(1), &count, colors.data(), &total), -2);
}

}  // namespace

TEST(BgpMasks, BitRowsSpreadAsTheirBits) {
    // A 1-bit page at the mask's resolution becomes one mask byte per bit
    // (most significant first), the high value where the bit is set; mask
    // columns beyond the source bytes repeat the last one. Widths around the
    // byte edge, both value pairs, against a bit-by-bit reading.
    std::mt19937 rng(5);
    struct Case {
        int width, bytesPerLine, maskWidth;
        uint8_t high, low;
    } cases[] = {{64, 8, 64, 0, 255}, {61, 8, 61, 255, 0}, {13, 2, 13, 7, 200}, {9, 2, 20, 0, 255}, {3, 1, 3, 1, 2}};
    for (const Case &c : cases) {
        const int rows = 3;
        std::vector<uint8_t> bits(static_cast<size_t>(c.bytesPerLine) * rows);
        for (auto &v : bits) v = static_cast<uint8_t>(rng());
        std::vector<uint8_t> mask(static_cast<size_t>(c.maskWidth) * rows, 99);
        ASSERT_EQ(bgpThreshold(bits.data(), mask.data(), 1, 1, 0, c.width, rows, c.bytesPerLine, 100, 100, c.maskWidth,
                               rows, c.maskWidth, 100, 100, c.high, c.low, 0),
                  1);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.maskWidth; ++x) {
                const int bx = std::min(x, 8 * c.bytesPerLine - 1);
                const bool set = (bits[static_cast<size_t>(y) * c.bytesPerLine + bx / 8] >> (7 - bx % 8)) & 1;
                ASSERT_EQ(mask[static_cast<size_t>(y) * c.maskWidth + x], set ? c.high : c.low)
                    << "width " << c.width << ", row " << y << ", column " << x;
            }
    }
}

TEST(BgpHistogram, ImageHistogramsAreThoseOfEachPlane) {
    // bgpGetImageHistogram counts every plane of both sets in one pass over
    // the mask: each histogram equals bgpGetHistogram of its plane with the
    // same smoothing, for one and three channels, with and without set A.
    std::mt19937 rng(9);
    const int w = 37, h = 11, stride = 40;
    std::vector<uint8_t> planes[6], mask(static_cast<size_t>(stride) * h);
    for (auto &p : planes) {
        p.resize(mask.size());
        for (auto &v : p) v = static_cast<uint8_t>(rng() % 40 + 100);
    }
    for (auto &v : mask) v = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : 7);
    const int32_t levelsA[3] = {2, 0, 9}, levelsB[3] = {1, 3, 4};
    for (int channels : {1, 3})
        for (bool withA : {true, false}) {
            std::vector<std::array<int32_t, kHistTotal>> got(6), want(6);
            for (auto &g : got) g.fill(-5);  // cleared by the call
            const uint8_t *pa[3], *pb[3];
            int32_t *ha[3], *hb[3];
            for (int c = 0; c < 3; ++c) {
                pa[c] = planes[c].data();
                pb[c] = planes[3 + c].data();
                ha[c] = got[static_cast<size_t>(c)].data() + kHistSpare;
                hb[c] = got[static_cast<size_t>(3 + c)].data() + kHistSpare;
            }
            ASSERT_EQ(bgpGetImageHistogram(1, withA ? pa : nullptr, pb, mask.data(), 255, withA ? ha : nullptr, hb,
                                           channels, w, h, stride, stride, withA ? levelsA : nullptr, levelsB, 1, 0),
                      1);
            for (int k = 0; k < 6; ++k) {
                const int c = k % 3;
                if (c >= channels || (k < 3 && !withA)) continue;
                want[static_cast<size_t>(k)].fill(0);
                int32_t *wh = want[static_cast<size_t>(k)].data() + kHistSpare;
                ASSERT_EQ(bgpGetHistogram(planes[k].data(), mask.data(), wh, 255, w, h, stride, stride), 1);
                ASSERT_EQ(bgpGaussianBlur(wh, wh, 256, kHistSpare, std::min((k < 3 ? levelsA : levelsB)[c], 8), 1, 0),
                          1);
                EXPECT_EQ(got[static_cast<size_t>(k)], want[static_cast<size_t>(k)])
                    << channels << " channels, plane " << k << (withA ? "" : ", set B only");
            }
        }
}

TEST(BgpHistogram, MaskedCountAgainstANaiveLoop) {
    // bgpGetHistogram passes over runs of other mask bytes: masks of long
    // runs, single pixels and the value at the row ends, widths around the
    // eight-byte step, padded rows (whose padding holds the value and must not
    // count), mask values no byte has (-1, 256).
    std::mt19937 rng(4);
    for (int w : {1, 7, 8, 9, 23, 64, 131})
        for (int value : {255, 0, 17, -1, 256}) {
            const int h = 6, stride = w + 5;
            std::vector<uint8_t> plane(static_cast<size_t>(stride) * h), mask(plane.size());
            for (auto &v : plane) v = static_cast<uint8_t>(rng());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < stride; ++x) {
                    const bool on = x >= w || x == 0 || x == w - 1 || (y % 2 == 0 && x % 19 == 5) ||
                                    (y == 3 && x > w / 2);
                    mask[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(on ? value : value + 1 + y);
                }
            std::array<int32_t, kHistTotal> got{}, want{};
            ASSERT_EQ(bgpGetHistogram(plane.data(), mask.data(), got.data() + kHistSpare, value, w, h, stride, stride),
                      1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (mask[static_cast<size_t>(y) * stride + x] == value)
                        ++want[kHistSpare + plane[static_cast<size_t>(y) * stride + x]];
            EXPECT_EQ(got, want) << "width " << w << ", value " << value;
        }
}

TEST(BgpMasks, ColourTestOfEachModeAgainstItsRule) {
    // bgpCheckImageCOI turns every non-background mask pixel that fails the
    // mode's colour test into background: red (4), green (5) and blue (6)
    // dominant by more than the range over both other channels, any two
    // channels apart by more than it (7), any channel above it (8). Random
    // RGB and BGRA pixels with background runs and single background pixels.
    std::mt19937 rng(21);
    const int w = 67, h = 5, range = 30;
    for (int channels : {3, 4})
        for (int mode = 4; mode <= 8; ++mode) {
            const int seq = channels == 3 ? 1 : 4;  // RGB, BGRA
            const int stride = channels * w + 3;
            std::vector<uint8_t> src(static_cast<size_t>(stride) * h), mask(static_cast<size_t>(w) * h);
            for (auto &v : src) v = static_cast<uint8_t>(rng());
            for (size_t i = 0; i < mask.size(); ++i)
                mask[i] = (i % w >= 10 && i % w < 30) || rng() % 5 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
            std::vector<uint8_t> want = mask;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t *p = &src[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels];
                    const int R = channels == 3 ? p[0] : p[2], G = p[1], B = channels == 3 ? p[2] : p[0];
                    auto far = [&](int a, int b) { return std::abs(a - b) > range; };
                    const bool keep = mode == 4   ? far(R, G) && far(R, B)
                                      : mode == 5 ? far(G, B) && far(G, R)
                                      : mode == 6 ? far(B, R) && far(B, G)
                                      : mode == 7 ? far(R, G) || far(G, B) || far(B, R)
                                                  : R > range || G > range || B > range;
                    if (!keep) want[static_cast<size_t>(y) * w + x] = 0;
                }
            ASSERT_EQ(
                bgpCheckImageCOI(src.data(), mask.data(), 8, channels, seq, w, h, stride, w, h, w, mode, 0, 255, range),
                1);
            EXPECT_EQ(mask, want) << channels << " channels, mode " << mode;
        }
}

TEST(BgpMasks, ByteWordsAgainstEachByte) {
    // Every byte value at every place of a word, beside neighbours of 0 and
    // of 255 (a carry out of a byte would show in the neighbour's bit).
    for (const uint8_t fill : {uint8_t{0}, uint8_t{255}, uint8_t{0x80}, uint8_t{0x7F}})
        for (int v = 0; v < 256; ++v)
            for (int at = 0; at < 8; ++at) {
                std::array<uint8_t, 8> b;
                b.fill(fill);
                b[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
                uint64_t want = 0;
                int32_t full = 0;
                for (int i = 0; i < 8; ++i) {
                    if (b[static_cast<size_t>(i)] != 0) want |= uint64_t{0x80} << (8 * i);
                    full += b[static_cast<size_t>(i)] == 255;
                }
                ASSERT_EQ(bgpNonzeroBytes8(b.data()), want) << v << " at " << at << " among " << int{fill};
                ASSERT_EQ(bgpCountFull8(b.data()), full) << v << " at " << at << " among " << int{fill};
            }
}

TEST(BgpMasks, MarkROIColorAgainstANaiveLoop) {
    // Labels go to the marked (nonzero) mask bytes whose label is not 0, at
    // the table positions; widths with and without a tail of eight, runs of
    // unmarked bytes, labels of 0. With vectors on, blocks of sixteen whose
    // labels are close take the shuffle kernel: one label a byte (equal
    // resolutions) stops the blocks sixteen bytes before the label row's end,
    // 300 over 100 dpi and larger ratios run them to the mask row's end, and
    // labels a little denser than the mask spread some blocks past sixteen.
    std::mt19937 rng(31);
    struct Case {
        int roiW, roiH, maskW, maskH, xres, yres;
    };
    const Case cases[] = {{41, 30, 248, 180, 300, 300}, {20, 15, 125, 183, 300, 600}, {7, 5, 13, 9, 100, 100},
                          {101, 12, 101, 12, 50, 50},   {70, 9, 419, 9, 150, 50},     {130, 6, 120, 6, 47, 47}};
    for (const bool vectors : {true, false})
        for (const Case &c : cases) {
            qxCpuUseVectors(vectors);
            const int rs = c.roiW + 3, ms = c.maskW + 5;
            std::vector<uint8_t> roi(static_cast<size_t>(rs) * c.roiH), mask(static_cast<size_t>(ms) * c.maskH);
            for (auto &v : roi) v = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % 17);
            for (size_t i = 0; i < mask.size();) {
                const size_t run = std::min<size_t>(1 + rng() % 30, mask.size() - i);
                const bool marked = rng() % 2;
                for (size_t k = 0; k < run; ++k, ++i) mask[i] = marked ? static_cast<uint8_t>(1 + rng() % 255) : 0;
            }
            std::vector<int32_t> X(c.maskW + 16), Y(c.maskH + 16);
            ASSERT_EQ(bgpGetPosition(X.data() + 8, c.xres, 50, c.maskW, c.roiW, 8, 12), 1);
            ASSERT_EQ(bgpGetPosition(Y.data() + 8, c.yres, 50, c.maskH, c.roiH, 8, 12), 1);
            std::vector<uint8_t> want = mask;
            for (int y = 0; y < c.maskH; ++y)
                for (int x = 0; x < c.maskW; ++x) {
                    uint8_t &m = want[static_cast<size_t>(y) * ms + x];
                    const uint8_t l = roi[static_cast<size_t>(Y[8 + y]) * rs + X[8 + x]];
                    if (m != 0 && l != 0) m = l;
                }
            ASSERT_EQ(bgpMarkROIColor(3, roi.data(), c.roiW, c.roiH, rs, 50, mask.data(), c.maskW, c.maskH, ms, c.xres,
                                      c.yres),
                      1);
            qxCpuUseVectors(true);
            EXPECT_EQ(mask, want) << c.maskW << "x" << c.maskH << (vectors ? "" : ", scalar");
        }
}

TEST(BgpHistogram, TwoDimensionalTablesAgainstANaiveLoop) {
    // The (C1, L) and (C2, C1) counts of the samples labelled 255, padded
    // strides, one table for gray planes and two for colour.
    std::mt19937 rng(44);
    const int w = 37, h = 23, ps = w + 5, ms = w + 3;
    std::vector<std::vector<uint8_t>> lcc(3, std::vector<uint8_t>(static_cast<size_t>(ps) * h));
    std::vector<uint8_t> mask(static_cast<size_t>(ms) * h);
    for (auto &pl : lcc)
        for (auto &v : pl) v = static_cast<uint8_t>(rng() % 9 + 120);
    for (auto &v : mask) v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 255 : 255);
    const uint8_t *planes[3] = {lcc[0].data(), lcc[1].data(), lcc[2].data()};
    for (int tables : {1, 2}) {
        std::vector<int32_t> a(256 * 256), b(256 * 256), wantA(256 * 256), wantB(256 * 256);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (mask[static_cast<size_t>(y) * ms + x] != 255) continue;
                const size_t o = static_cast<size_t>(y) * ps + x;
                ++wantA[lcc[1][o] * 256 + lcc[0][o]];
                if (tables == 2) ++wantB[lcc[2][o] * 256 + lcc[1][o]];
            }
        bgpGetHistograms2D(planes, mask.data(), tables, w, h, ps, ms, a.data(), b.data());
        EXPECT_EQ(a, wantA) << tables;
        EXPECT_EQ(b, wantB) << tables;
    }
}
