// The further histogram and block tools: region histograms and their two
// peaks, rectangle copies, block classification of 0/255 maps, sparse-bin
// ranges, histogram sums, peaks and valleys, the gray resize (against the
// exact values of a linear ramp), size ratios and the weight tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/COMImageProcess.h"

namespace {

TEST(HistogramTools, RegionHistogramAndItsTwoPeaks) {
    // 6 x 4 image: columns 0..2 hold 40, 40, 200; column 3..5 hold 90, 200, 250.
    std::vector<uint8_t> img(6 * 4);
    const uint8_t cols[6] = {40, 40, 200, 90, 200, 250};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) img[static_cast<size_t>(y) * 6 + x] = cols[x];
    std::vector<int32_t> hist(256, 0);
    hist[128] = 8;   // already in the histogram: the low half's tie goes to the later value
    int32_t count = 5, low = 0, high = 0;
    ASSERT_EQ(RegionHistogram256(img.data(), 6, 4, 6, 0, 1, 2, 2, hist.data(), &count, &low, &high), 0);
    EXPECT_EQ(count, 5 + 6);          // 3 x 2 pixels added
    EXPECT_EQ(hist[40], 4);
    EXPECT_EQ(hist[200], 2);
    EXPECT_EQ(low, 128);              // 8 > 4
    EXPECT_EQ(high, 200);
    std::vector<int32_t> h2(256, 0);
    count = 0;
    ASSERT_EQ(RegionHistogram256(img.data(), 6, 4, 6, 3, 0, 5, 3, h2.data(), &count, &low, &high), 0);
    EXPECT_EQ(low, 90);
    EXPECT_EQ(high, 250);             // 200 and 250 tie at 4: the later value
    // Only light pixels: the low half falls back to the lowest local maximum.
    std::vector<int32_t> h3(256, 0);
    count = 0;
    ASSERT_EQ(RegionHistogram256(img.data(), 6, 4, 6, 4, 0, 5, 3, h3.data(), &count, &low, &high), 0);
    EXPECT_EQ(high, 250);
    EXPECT_EQ(low, 200);
    EXPECT_EQ(RegionHistogram256(img.data(), 6, 4, 6, 0, 0, 6, 3, h3.data(), &count, &low, &high), ERR_BADVALUE);
    EXPECT_EQ(RegionHistogram256(img.data(), 6, 4, 6, 2, 0, 1, 3, h3.data(), &count, &low, &high), ERR_BADVALUE);
}

TEST(HistogramTools, CopyRectAndClassifyBlocks) {
    std::vector<uint8_t> img(5 * 4 * 2);   // 4 x 4 two-byte pixels in 10-byte lines
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out(8, 0);
    ASSERT_EQ(CopyImageRect(img.data(), 4, 4, 10, 2, 1, 2, 2, 2, out.data()), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{22, 23, 24, 25, 32, 33, 34, 35}));
    EXPECT_EQ(CopyImageRect(img.data(), 4, 4, 10, 2, 3, 2, 2, 2, out.data()), ERR_BADVALUE);   // past the right
    EXPECT_EQ(CopyImageRect(img.data(), 4, 4, 10, 2, 0, 0, 1, 0x7FFFFFFF, out.data()), ERR_BADVALUE);

    // 10 x 10 map of 255 with some 0 pixels.
    struct Case {
        const char *what;
        int zeros, mode, fill;
    } cases[] = {
        {"3 of 100 dark: light block", 3, 0, 255},
        {"4 of 100 dark: dark block", 4, 0, 0},
        {"mode 8 marks the block 128", 50, 8, 128},
        {"no light pixel at all", 100, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> map(12 * 10, 255);
        for (int i = 0; i < c.zeros; ++i) map[static_cast<size_t>(i / 10) * 12 + i % 10] = 0;
        map[10] = map[11] = 7;   // outside the rectangle: untouched
        EXPECT_EQ(ClassifyBlock0255(map.data(), 12, 10, 12, 0, 0, 9, 9, c.mode), c.fill) << c.what;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(map[static_cast<size_t>(y) * 12 + x], c.fill) << c.what;
        EXPECT_EQ(map[10], 7);
    }
}

TEST(HistogramTools, RangeSumAndPeaks) {
    // 10000 samples: two hills, 60..80 and 150..170, 0.25 % = 25.
    std::vector<int32_t> h(256, 0);
    for (int i = 60; i <= 80; ++i) h[i] = 250 - 20 * std::abs(i - 70);   // 50..250
    for (int i = 150; i <= 170; ++i) h[i] = 230 - 20 * std::abs(i - 160);
    h[100] = 20;   // sparse: below 25
    int64_t total = 0;
    for (int v : h) total += v;
    h[0] += static_cast<int32_t>(10000 - total);   // make the total 10000
    int32_t lo = 0, hi = 0;
    ASSERT_EQ(FindHistogramRange256(h.data(), 70, 1000, 1000, &lo, &hi), 0);
    EXPECT_EQ(lo, 59);
    EXPECT_EQ(hi, 81);
    ASSERT_EQ(FindHistogramRange256(h.data(), 70, 1000, 21, &lo, &hi), 0);
    EXPECT_EQ(hi, 81);   // 20 at bin 100 would do too, but 81 comes first
    ASSERT_EQ(FindHistogramRange256(h.data(), 85, 10, 10, &lo, &hi), 0);
    EXPECT_EQ(lo, 85);   // empty bins are below every positive level
    EXPECT_EQ(FindHistogramRange256(h.data(), 256, 1, 1, &lo, &hi), ERR_BADVALUE);

    std::vector<int32_t> sum(256, 1);
    int32_t n = 256;
    ASSERT_EQ(AddHistogram256(sum.data(), &n, h.data(), 10000), 0);
    EXPECT_EQ(n, 10256);
    EXPECT_EQ(sum[70], 251);

    // Level 0.37 % of 10000 = 37: runs 61..79 and 151..169 (bins above 37).
    int32_t peaks[4] = {}, valleys[4] = {}, count = 0;
    h[0] = 0;   // the filler bin would be a run of its own
    h[255] = static_cast<int32_t>(10000 - (total - 0));
    ASSERT_EQ(HistogramPeaksValleys256(h.data(), peaks, valleys, 4, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(peaks[0], 70);
    EXPECT_EQ(peaks[1], 160);
    EXPECT_EQ(peaks[2], 255);
    EXPECT_GT(valleys[0], 79);
    EXPECT_LT(valleys[0], 151);
    EXPECT_EQ(h[static_cast<size_t>(valleys[0])], 0);
    int32_t one = 0;
    ASSERT_EQ(HistogramPeaksValleys256(h.data(), peaks, valleys, 1, &one), 0);
    EXPECT_EQ(one, 1);
    h[255] = 0;
    int32_t peak = 0, vlo = 0, vhi = 0;
    ASSERT_EQ(HistogramMainPeak256(h.data(), &peak, &vlo, &vhi), 0);
    EXPECT_EQ(peak, 70);
    // Level now 0.37 % of the hills alone (4630 samples): 17.1.
    EXPECT_EQ(vlo, 59);
    EXPECT_EQ(vhi, 81);
    std::vector<int32_t> empty(256, 0);
    EXPECT_EQ(HistogramMainPeak256(empty.data(), &peak, &vlo, &vhi), QS_NORESULT);
}

TEST(HistogramTools, ResizeGray) {
    // A horizontal ramp v = 2x + 10 and a vertical one: bilinear resampling
    // reproduces a linear function exactly wherever it does not clamp at the
    // edges, so the result is the ramp at the source position, within the
    // rounding of the 1/1024 weights.
    const int SW = 40, SH = 30;
    std::vector<uint8_t> src(SW * SH);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) src[static_cast<size_t>(y) * SW + x] = static_cast<uint8_t>(2 * x + 3 * y + 10);
    const struct {
        int w, h;
    } sizes[] = {{100, 70}, {17, 11}, {40, 61}};
    for (const auto &s : sizes) {
        std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h);
        ASSERT_EQ(ResizeGray(src.data(), SW, SH, SW, dst.data(), s.w, s.h, s.w, 8), 0);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const double sx = std::clamp((x + 0.5) * SW / s.w - 0.5, 0.0, SW - 1.0);
                const double sy = std::clamp((y + 0.5) * SH / s.h - 0.5, 0.0, SH - 1.0);
                EXPECT_NEAR(dst[static_cast<size_t>(y) * s.w + x], 2 * sx + 3 * sy + 10, 1.0)
                    << s.w << "x" << s.h << " at " << x << "," << y;
            }
    }
    // Exactly the documented arithmetic, pixel by pixel, on random gray:
    // wider than one strip of columns, enlarged, reduced and both, with
    // padded rows on either side.
    std::mt19937 rng(1024);
    const struct {
        int sw, sh, w, h;
    } exact[] = {{300, 40, 601, 61}, {640, 30, 700, 23}, {420, 90, 150, 45}, {7, 300, 513, 299}};
    for (const auto &e : exact) {
        const int sbpl = e.sw + 3, dbpl = e.w + 5;
        std::vector<uint8_t> in(static_cast<size_t>(sbpl) * e.sh), out(static_cast<size_t>(dbpl) * e.h, 7);
        for (uint8_t &v : in) v = static_cast<uint8_t>(rng());
        ASSERT_EQ(ResizeGray(in.data(), e.sw, e.sh, sbpl, out.data(), e.w, e.h, dbpl, 8), 0);
        auto at = [](int d, int srcLen, int dstLen, int &i0, int &i1) {
            const int64_t p = std::clamp<int64_t>(((2 * int64_t{d} + 1) * srcLen * 1024) / (2 * int64_t{dstLen}) - 512,
                                                  0, int64_t{srcLen - 1} * 1024);
            i0 = static_cast<int>(p >> 10);
            i1 = std::min(i0 + 1, srcLen - 1);
            return static_cast<int>(p & 1023);
        };
        int bad = 0;
        for (int y = 0; y < e.h; ++y)
            for (int x = 0; x < e.w; ++x) {
                int x0, x1, y0, y1;
                const int wx = at(x, e.sw, e.w, x0, x1), wy = at(y, e.sh, e.h, y0, y1);
                auto px = [&](int yy, int xx) { return int64_t{in[static_cast<size_t>(yy) * sbpl + xx]}; };
                const int64_t top = px(y0, x0) * (1024 - wx) + px(y0, x1) * wx;
                const int64_t bot = px(y1, x0) * (1024 - wx) + px(y1, x1) * wx;
                bad += out[static_cast<size_t>(y) * dbpl + x] != ((top * (1024 - wy) + bot * wy + (1 << 19)) >> 20);
            }
        EXPECT_EQ(bad, 0) << e.sw << "x" << e.sh << " to " << e.w << "x" << e.h;
        for (int y = 0; y < e.h; ++y) EXPECT_EQ(out[static_cast<size_t>(y) * dbpl + e.w], 7) << "padding, row " << y;
    }
    // Same size: a copy, or 1-bit at 128.
    const uint8_t row[10] = {0, 127, 128, 255, 200, 1, 129, 90, 128, 0};
    uint8_t copy[10] = {}, bits[3] = {0xFF, 0xFF, 0xFF};
    ASSERT_EQ(ResizeGray(row, 10, 1, 10, copy, 10, 1, 10, 8), 0);
    EXPECT_EQ(0, memcmp(copy, row, 10));
    ASSERT_EQ(ResizeGray(row, 10, 1, 10, bits, 10, 1, 3, 1), 0);
    EXPECT_EQ(bits[0], 0x3A);   // 0011 1010
    EXPECT_EQ(bits[1], 0x80);   // pixel 8, then padding 0
    EXPECT_EQ(bits[2], 0x00);
    EXPECT_EQ(ResizeGray(row, 10, 1, 10, bits, 5, 1, 3, 1), ERR_NOTSUPPORT);
    EXPECT_EQ(ResizeGray(row, 10, 1, 10, copy, 11, 1, 10, 8), ERR_BADVALUE);   // line shorter than a row
}

TEST(HistogramTools, SizeRatiosAndWeightTables) {
    const struct {
        int32_t ratio, numerator, factor;
    } ratios[] = {{1000, 1, 1}, {500, 1, 2}, {333, 1, 3}, {250, 1, 4}, {200, 1, 5}, {166, 1, 6},
                  {666, 2, 3},  {400, 2, 5}, {750, 3, 4}, {600, 3, 5}, {800, 4, 5}, {833, 5, 6}};
    for (const auto &r : ratios) {
        int32_t m = 0, n = 0;
        EXPECT_EQ(ClassifySizeRatio(r.ratio, &m, &n), r.factor) << r.ratio;
        EXPECT_EQ(m, r.numerator);
        EXPECT_EQ(n, r.factor);
    }
    int32_t m = 9, n = 9;
    EXPECT_EQ(ClassifySizeRatio(700, &m, &n), ERR_NOTSUPPORT);
    EXPECT_EQ(m, 0);
    // 2/3: a 3 x 3 block maps onto 2 x 2 samples.
    const uint8_t *t = SizeRatioBlockTable(2, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 9), (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(SizeRatioBlockTable(3, 3), nullptr);
    EXPECT_EQ(SizeRatioBlockTable(1, 7), nullptr);

    const int32_t a[2] = {3, -2}, b[2] = {5, 7};
    std::vector<int32_t> ta(2 * 2 * 256), tb(ta.size()), tab(ta.size());
    ASSERT_EQ(BuildWeightTables(a, b, 2, ta.data(), tb.data(), tab.data()), 0);
    // Entry (i, j, v) at (i * 2 + j) * 256 + v.
    EXPECT_EQ(ta[(1 * 2 + 0) * 256 + 10], -2 * 10 * 60);
    EXPECT_EQ(tb[(1 * 2 + 1) * 256 + 255], 7 * 255 * 60);
    EXPECT_EQ(tab[(0 * 2 + 1) * 256 + 100], 3 * 7 * 100);
    const int32_t huge[1] = {200000};
    EXPECT_EQ(BuildWeightTables(huge, b, 1, ta.data(), tb.data(), tab.data()), ERR_BADVALUE);
}

}  // namespace
