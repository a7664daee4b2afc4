// 8-bit operators of the toolkit: range dilation with its rim rules, edge
// maps against a naive loop, thinning, thresholds, projections, histograms,
// the iterative threshold and HSI.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

// Runs the operators on images small enough to check by hand, or against loops written out in the
// test. An output pointer that starts as null receives a block from the operator: those made under
// kKey go with KTFreeScope, while KT_KEY_PLAIN blocks and the result of KTThin are freed with
// FreeMemory. The histogram checks build on one another, because several calls add to the same
// counters, so their order matters.
constexpr int32_t kSlot = 2;
constexpr uint64_t kKey = 0xD000;

// Pixels in 100..255 are spread through the mask and written as 9. The rim and the area near it
// follow rules of their own, which the two blocks pin down with a lone corner pixel and a fully
// set image.
TEST(KTOperators, DilateRangeCornerAndRimRules) {
    const int w = 7, h = 7;
    const int32_t ones3[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    {
        std::vector<uint8_t> src(w * h, 0);
        src[0] = 200;   // the only in-range pixel
        uint8_t *out = nullptr;
        ASSERT_EQ(KTDilateRange(kSlot, src.data(), &out, w, h, 100, 255, 9, ones3, 3, kKey), 0);
        EXPECT_EQ(out[0], 0);       // the corner rule leaves the corner pixel itself
        EXPECT_EQ(out[1], 9);
        EXPECT_EQ(out[w], 9);
        EXPECT_EQ(out[w + 1], 9);
        int marked = 0;
        for (int i = 0; i < w * h; ++i) marked += out[i] == 9;
        // Counting the marks over the whole image also catches one that wrapped to the end of a
        // row or landed elsewhere.
        EXPECT_EQ(marked, 3);
    }
    {
        // A 5x5 mask leaves the ring at distance 1 from the border untouched.
        std::vector<uint8_t> src(w * h, 200);
        std::vector<int32_t> ones5(25, 1);
        uint8_t *out = nullptr;
        ASSERT_EQ(KTDilateRange(kSlot, src.data(), &out, w, h, 100, 255, 9, ones5.data(), 5, kKey), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each source pixel is in range, so the 24 rim pixels and the 9 inner ones become
                // 9, and the 16 in between stay 0. The rim has to be excluded first, since (1, 0)
                // would also meet the ring condition.
                const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                const bool ring = !rim && (x == 1 || y == 1 || x == w - 2 || y == h - 2);
                EXPECT_EQ(out[y * w + x], ring ? 0 : 9) << x << "," << y;
            }
        // Erosion: pixels with an out-of-range neighbour become 255.
        src[3 * w + 3] = 0;
        uint8_t *er = nullptr;
        ASSERT_EQ(KTErodeRange(kSlot, src.data(), &er, w, h, 100, 255, ones3, 3, kKey), 0);
        // (2, 2) touches the hole at (3, 3) diagonally and is marked; (1, 1) is two steps away,
        // outside the reach of a 3x3 mask.
        EXPECT_EQ(er[2 * w + 2], 255);
        EXPECT_EQ(er[1 * w + 1], 0);
    }
    uint8_t *out = nullptr;
    EXPECT_EQ(KTDilateRange(kSlot, nullptr, nullptr, w, h, 0, 1, 1, ones3, 3, kKey), KT_PARAERROR);
    KTFreeScope(kSlot, kKey);
    (void)out;
}

TEST(KTOperators, EdgeMapsAgainstANaiveLoop) {
    std::mt19937 rng(3);
    const int w = 9, h = 6;
    std::vector<uint8_t> src(w * h);
    // Values are 0, 60, 120 or 180, so the 2x2 differences are multiples of 60: the limit 200 is
    // first met by 240, and the band 100..150 by 120 alone.
    for (auto &v : src) v = static_cast<uint8_t>(rng() % 4 * 60);
    auto p = [&](int x, int y) { return int{src[y * w + x]}; };
    uint8_t *sobel = nullptr, *diff = nullptr, *band = nullptr;
    ASSERT_EQ(KTEdgeSobel(kSlot, src.data(), w, h, &sobel, 300, kKey), 0);
    ASSERT_EQ(KTEdgeDiff2x2(kSlot, src.data(), w, h, &diff, 200, kKey), 0);
    ASSERT_EQ(KTEdgeDiff2x2Band(kSlot, src.data(), w, h, &band, 100, 150, kKey), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            // The 3x3 window needs a neighbour on every side, so the outermost rows and columns
            // are expected to be 0.
            if (x >= 1 && y >= 1 && x <= w - 2 && y <= h - 2) {
                const int gy = p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1) - p(x - 1, y + 1) -
                               2 * p(x, y + 1) - p(x + 1, y + 1);
                const int gx = p(x - 1, y - 1) + 2 * p(x - 1, y) + p(x - 1, y + 1) - p(x + 1, y - 1) -
                               2 * p(x + 1, y) - p(x + 1, y + 1);
                // The two gradients together move in steps of 120 with these pixel values, so 240
                // stays off and 360 is the first sum to count as an edge.
                s = std::abs(gx) + std::abs(gy) > 300 ? 255 : 0;
            }
            EXPECT_EQ(sobel[y * w + x], s);
            int d = 0, b = 0;
            // The 2x2 window is anchored at its upper left pixel; only the last column and last
            // row have no full window and stay 0.
            if (x <= w - 2 && y <= h - 2) {
                const int a = p(x, y), bb = p(x + 1, y), c = p(x, y + 1), dd = p(x + 1, y + 1);
                // The three ways to split four pixels into pairs: top against bottom, left against
                // right, and one diagonal against the other.
                const int v[3] = {std::abs(a + bb - c - dd), std::abs(a + c - bb - dd), std::abs(a + dd - bb - c)};
                for (int k = 0; k < 3; ++k) {
                    if (v[k] >= 200) d = 255;
                    // One of the three differences inside the band is enough, even if another lies
                    // above it; both ends of the band count.
                    if (v[k] >= 100 && v[k] <= 150) b = 255;
                }
            }
            EXPECT_EQ(diff[y * w + x], d);
            EXPECT_EQ(band[y * w + x], b);
        }
    KTFreeScope(kSlot, kKey);
}

// Ink is 0 and background 255, both in the input and in the result. The square shrinks to its
// centre, while a line already one pixel thick keeps its full length, ends included.
TEST(KTOperators, ThinningReducesShapesToSkeletons) {
    struct Case {
        const char *what;
        std::vector<std::string> in, want;
    } cases[] = {
        {"filled 3x3 square", {".....", ".###.", ".###.", ".###.", "....."},
         {".....", ".....", "..#..", ".....", "....."}},
        {"thin line", {".......", ".#####.", "......."}, {".......", ".#####.", "......."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = static_cast<int>(c.in[0].size()), h = static_cast<int>(c.in.size());
        std::vector<uint8_t> src;
        for (const auto &r : c.in)
            for (char ch : r) src.push_back(ch == '#' ? 0 : 255);
        uint8_t *out = nullptr;
        ASSERT_EQ(KTThin(src.data(), w, h, &out), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(out[y * w + x], c.want[y][x] == '#' ? 0 : 255) << x << "," << y;
        FreeMemory(out);
    }
}

TEST(KTOperators, ThresholdsProjectionsAndHistograms) {
    const uint8_t src[6] = {0, 10, 100, 200, 255, 255};
    // Values up to and including t become 1 and values above it 2. With t = 255 even 255 becomes
    // 1; t is signed so that -1 can send 0 to 2.
    struct T {
        int16_t t;
        uint8_t first, last;
    } ts[] = {{255, 1, 1}, {-1, 2, 2}, {100, 1, 2}};
    for (const auto &c : ts) {
        uint8_t *out = nullptr;
        ASSERT_EQ(KTThresholdTwoValue(kSlot, src, &out, 3, 2, c.t, 1, 2, KT_KEY_PLAIN), 0);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[5], c.last);
        FreeMemory(out);
    }
    uint32_t *cols = nullptr, *rows = nullptr;
    // The range may go beyond what a byte can hold; -1..300 takes in all six pixels, and mode 3
    // fills both projections.
    ASSERT_EQ(KTProjectRange(kSlot, src, 3, 2, &cols, &rows, -1, 300, 3, kKey), 0);
    EXPECT_EQ(cols[0] + cols[1] + cols[2], 6u);
    EXPECT_EQ(rows[0], 3u);
    // Both ends of the range count: 100 at column 2 and 200 at column 0 are found.
    ASSERT_EQ(KTProjectRange(kSlot, src, 3, 2, &cols, &rows, 100, 200, 1, kKey), 0);
    EXPECT_EQ(cols[0], 1u);   // 200
    EXPECT_EQ(cols[2], 1u);   // 100
    // Refused because the lower limit exceeds the upper one; the next call is refused for its mode
    // 0.
    EXPECT_EQ(KTProjectRange(kSlot, src, 3, 2, &cols, &rows, 5, 4, 3, kKey), KT_PARAERROR);
    EXPECT_EQ(KTProjectRange(kSlot, src, 3, 2, &cols, &rows, 0, 4, 0, kKey), KT_PARAERROR);

    uint32_t hist[256];
    // The size is in bytes: 256 counters of 4 bytes need 1024. Mode 2 writes into the caller's
    // array, whereas mode 1 further down hands back a block of its own and accepts size 0.
    EXPECT_EQ(KTHistogram(kSlot, src, 3, 2, hist, 512, 2, kKey), KT_BUFFERTOOSMALL);
    ASSERT_EQ(KTHistogram(kSlot, src, 3, 2, hist, 1024, 2, kKey), 0);
    EXPECT_EQ(hist[255], 2u);
    EXPECT_EQ(KTHistogram(kSlot, src, 3, 2, hist, 1024, 3, kKey), KT_PARAERROR);
    uint32_t *mine = nullptr;
    ASSERT_EQ(KTHistogram(kSlot, src, 3, 2, &mine, 0, 1, kKey), 0);
    EXPECT_EQ(mine[0], 1u);
    uint32_t counter = 0;
    // Adds to the counters without clearing them: hist[255] goes from 2 to 4, and counter from 0
    // to 6.
    KTHistogramCount(src, 3, 2, hist, &counter);
    EXPECT_EQ(hist[255], 4u);
    EXPECT_EQ(counter, 6u);
    const uint8_t mask[6] = {1, 0, 1, 0, 1, 0};
    // Only pixels whose mask byte is 1 are added, here 0, 100 and 255. That takes hist[0] from 2
    // to 3, hist[255] to 5 and counter to 9.
    KTHistogramMasked(src, mask, 1, 3, 2, hist, &counter);
    EXPECT_EQ(hist[0], 3u);
    EXPECT_EQ(counter, 9u);
    // Adds just the two pixels of 255, giving 5 + 2 = 7, and leaves the counters outside the range
    // alone.
    KTHistogramRange(src, 3, 2, hist, 250, 255);
    EXPECT_EQ(hist[255], 7u);
    EXPECT_EQ(hist[0], 3u);
    KTFreeScope(kSlot, kKey);
}

TEST(KTOperators, IterativeThresholdAndHSI) {
    std::vector<int32_t> h(256, 0);
    h[10] = 500;
    h[200] = 500;
    // The class means are 10 and 200, and the threshold settles midway: (10 + 200) / 2 = 105.
    EXPECT_EQ(KTIterativeThreshold(h.data(), 256), 105);
    std::vector<int32_t> one(256, 0);
    one[40] = 7;   // one class stays empty: the split stands
    const int32_t t = KTIterativeThreshold(one.data(), 256);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 256);
    std::vector<int32_t> none(256, 0);
    // Without any pixels there are no means to work from; the result is then 128.
    EXPECT_EQ(KTIterativeThreshold(none.data(), 256), 128);

    struct Case {
        uint8_t r, g, b;
        // Hue is in degrees, saturation runs from 0 to 1 and intensity is the mean of the
        // channels, so pure red gives 255 / 3 = 85.
        double hue, sat, inten;
    } cases[] = {
        {255, 0, 0, 0, 1, 85}, {0, 255, 0, 120, 1, 85}, {0, 0, 255, 240, 1, 85},
        {90, 90, 90, 0, 0, 90},   // grey: no hue
        {0, 0, 0, 0, 0, 0},       // black
    };
    for (const auto &c : cases) {
        double hue, sat, inten;
        ASSERT_EQ(KTRgbToHsi(c.r, c.g, c.b, &hue, &sat, &inten), 0);
        EXPECT_NEAR(hue, c.hue, 1e-9);
        EXPECT_NEAR(sat, c.sat, 1e-12);
        EXPECT_NEAR(inten, c.inten, 1e-12);
    }
}

}  // namespace
