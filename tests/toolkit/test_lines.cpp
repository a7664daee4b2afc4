// Integer lines, the binding-line finder and the histogram primitives on
// small exact cases.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/primitives.h"

namespace {

TEST(IntLines, FromTwoPointsAndSides) {
    // The expected coefficients satisfy a*x + b*y + c = 0 and are reduced. From (2, 3) to (8, 7)
    // the steps 6 and 4 shrink to 3 and 2, which gives a = -2, b = 3 and c = -(-2*2 + 3*3) = -5.
    // Swapping the end points flips the three signs.
    struct Case {
        int x1, y1, x2, y2, a, b, c, steep;
    } cases[] = {{0, 0, 10, 0, 0, 1, 0, 0}, {0, 0, 0, 5, -1, 0, 0, 1}, {2, 3, 8, 7, -2, 3, -5, 0}, {8, 7, 2, 3, 2, -3, 5, 0}};
    for (const auto &c : cases) {
        IntLine l;
        LineFromTwoPoints(c.x1, c.y1, c.x2, c.y2, &l);
        EXPECT_EQ((std::vector<int>{l.a, l.b, l.c, l.steep}), (std::vector<int>{c.a, c.b, c.c, c.steep}));
    }
    // This is the line y = 10. A flat line answers 1 for a smaller y, 2 for a larger y and 0 on
    // the line.
    const IntLine flat{0, 1, -10, 0};
    EXPECT_EQ(LineSideOfPoint(5, 0, flat), 1);
    EXPECT_EQ(LineSideOfPoint(5, 20, flat), 2);
    EXPECT_EQ(LineSideOfPoint(5, 10, flat), 0);
    // This is the line x = 400. A steep line answers 3 to the left and 4 to the right, so the
    // result also tells which kind of line was asked.
    const IntLine steep{-1, 0, 400, 1};
    EXPECT_EQ(LineSideOfPoint(10, 5, steep), 3);
    EXPECT_EQ(LineSideOfPoint(500, 5, steep), 4);
    // Triangles of either winding.
    EXPECT_EQ(PointInTriangle(0, 0, 0, 0, 9, 0, 0, 9), 0);
    // The result is -1 inside, 0 on the border (a corner included) and 1 outside.
    EXPECT_EQ(PointInTriangle(3, 3, 0, 0, 9, 0, 0, 9), -1);
    EXPECT_EQ(PointInTriangle(3, 3, 0, 0, 0, 9, 9, 0), -1);
    EXPECT_EQ(PointInTriangle(9, 9, 0, 0, 9, 0, 0, 9), 1);
    // (5, 5) lies past the last corner (4, 4) and still gives 0.
    EXPECT_EQ(PointInTriangle(5, 5, 0, 0, 2, 2, 4, 4), 0);   // a degenerate triangle: its whole line
    EXPECT_EQ(PointInTriangle(3, 3, 0, 0, 2, 2, 4, 4), 0);
}

TEST(IntLines, BindingLineFinder) {
    // The sevens are markers: after a failed fit they show that the caller's line was not
    // overwritten.
    IntLine l{7, 7, 7, 7};
    std::vector<uint8_t> black(200 * 200, 0);
    EXPECT_EQ(FitLineFromSampledRuns(black.data(), 200, 200, &l), -1);
    EXPECT_EQ(l.a, 7);
    std::vector<uint8_t> flat(200 * 200, 200);
    ASSERT_EQ(FitLineFromSampledRuns(flat.data(), 200, 200, &l), 0);
    // A page without a fold still succeeds. The line is then -x + 8 = 0, the column x = 8.
    EXPECT_EQ((std::vector<int>{l.a, l.b, l.c, l.steep}), (std::vector<int>{-1, 0, 8, 1}));
    std::vector<uint8_t> book(1000 * 1000, 255);
    for (int y = 0; y < 1000; ++y)
        for (int x = 400; x < 420; ++x) book[static_cast<size_t>(y) * 1000 + x] = 100;
    ASSERT_EQ(FitLineFromSampledRuns(book.data(), 1000, 1000, &l), 0);
    // The dark band covers columns 400 to 419, and the line found is its left edge, x = 400.
    EXPECT_EQ((std::vector<int>{l.a, l.b, l.c, l.steep}), (std::vector<int>{-1, 0, 400, 1}));
    // Drawing and clearing a line restores a clear plane; other bits stay.
    std::vector<uint8_t> mask(30 * 20, 0x10);
    const IntLine diag{-2, 3, -5, 0};
    // The last argument picks setting (1) or clearing (0) of the plane bit. Pixel (0, 0) gives -5
    // in the line equation, so it is marked without lying on the line.
    DrawMaskLineAndBorder(mask.data(), 30, 20, diag, 1, 1);
    EXPECT_EQ(mask[0], 0x11);
    EXPECT_EQ(mask[static_cast<size_t>(7) * 30 + 8], 0x11);   // (8, 7) lies on the line
    DrawMaskLineAndBorder(mask.data(), 30, 20, diag, 1, 0);
    EXPECT_EQ(mask, std::vector<uint8_t>(30 * 20, 0x10));
}

TEST(IntLines, PairVoting) {
    // Five points lie on y = x and (10, 0) is the outlier, so the best line collects 5 votes.
    const int32_t pts[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 10, 0};
    IntLine l{};
    EXPECT_EQ(FitLineByPairVoting(pts, 6, 1, &l), 5);
    EXPECT_EQ(LineSideOfPoint(7, 7, l), 0);
    // Without points there are no votes, and the result is 0.
    EXPECT_EQ(FitLineByPairVoting(pts, 0, 1, &l), 0);
}

TEST(Histograms, SmoothPeaksValleys) {
    std::vector<int32_t> h(256, 0);
    // Inner bins are weighted 1, 2, 1 over 4, so a lone 400 becomes 100, 200, 100.
    h[100] = 400;
    SmoothHistogram(h.data(), 1);
    EXPECT_EQ((std::vector<int32_t>{h[99], h[100], h[101]}), (std::vector<int32_t>{100, 200, 100}));
    std::fill(h.begin(), h.end(), 0);
    h[0] = 300;
    SmoothHistogram(h.data(), 1);
    // Bin 0 has no left neighbour, and 2 * 300 / 3 gives 200.
    EXPECT_EQ(h[0], 200);
    // 300 / 4 = 75 uses the old value of bin 0. Reading the smoothed 200 would give 50, so
    // smoothing in place has to remember the value it replaced.
    EXPECT_EQ(h[1], 75);

    std::vector<int32_t> peaks(256, -1);
    int32_t n = -1, top = -1;
    std::fill(h.begin(), h.end(), 0);
    // The plateau 1..3 is one peak, reported at its middle bin 2, while top is the first bin of
    // the greatest height, 1.
    h[1] = h[2] = h[3] = 5;
    h[4] = 2;
    FindHistogramPeaks(h.data(), peaks.data(), &n, &top);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(peaks[0], 2);
    EXPECT_EQ(top, 1);
    // On a ramp the last bin is a peak although nothing falls after it.
    for (int i = 0; i < 256; ++i) h[static_cast<size_t>(i)] = i;
    FindHistogramPeaks(h.data(), peaks.data(), &n, &top);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(peaks[0], 255);
    EXPECT_EQ(top, 255);
    std::fill(h.begin(), h.end(), 0);
    // An empty histogram sets the count to 0 but leaves top as the caller had it.
    top = 77;
    FindHistogramPeaks(h.data(), peaks.data(), &n, &top);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(top, 77);

    h[3] = 9;
    for (int i = 4; i <= 7; ++i) h[static_cast<size_t>(i)] = 4;
    for (int i = 8; i <= 10; ++i) h[static_cast<size_t>(i)] = 6;
    // Going left from 10, the search crosses the plateau of 6 and meets the flat bottom 4..7,
    // whose middle (4 + 7) / 2 rounds down to 5.
    EXPECT_EQ(FindValleyLeft(h.data(), 10), 5);
    EXPECT_EQ(FindValleyRight(h.data(), 3), 5);    // the middle of the flat bottom 4..7
    EXPECT_EQ(FindValleyRight(h.data(), 8), 11);   // falls to the zeros and reaches the end
    std::fill(h.begin(), h.end(), 0);
    // Of two equal maxima the lower bin wins.
    h[40] = h[90] = 12;
    EXPECT_EQ(HistogramArgMax(h.data()), 40);
    int32_t first = -1, last = -1;
    HistogramRange(h.data(), &first, &last);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 90);
    std::fill(h.begin(), h.end(), 0);
    // With no filled bin the range outputs stay untouched, so a caller must preset them. The
    // position of the maximum falls back to 0.
    first = last = -3;
    HistogramRange(h.data(), &first, &last);
    EXPECT_EQ(first, -3);
    EXPECT_EQ(HistogramArgMax(h.data()), 0);
    EXPECT_EQ(DebugPlotHistogram(h.data(), "hist.tif"), 0);   // no peak: a black plot, no division
}

}  // namespace

namespace {

TEST(IntLines, RunSegmentFinder) {
    IntLine l{5, 5, 5, 5};
    std::vector<uint8_t> flat(300 * 300, 180);
    EXPECT_EQ(FitLineFromRunSegments(flat.data(), 300, 300, &l), -1);
    EXPECT_EQ(l.a, 5);
    // One-pixel edges make no run: a page of two halves has no segment.
    std::vector<uint8_t> halves(300 * 300, 200);
    for (size_t i = 0; i < halves.size(); ++i)
        if (i % 300 >= 150) halves[i] = 100;
    EXPECT_EQ(FitLineFromRunSegments(halves.data(), 300, 300, &l), -1);
    // A soft dark valley down column 150: the steep line through it.
    std::vector<uint8_t> book(300 * 300, 230);
    // Gray rises by 3 per column from 110 at column 150 to 170 at columns 130 and 170, then jumps
    // to 230.
    for (int y = 0; y < 300; ++y)
        for (int x = 130; x <= 170; ++x) book[static_cast<size_t>(y) * 300 + x] = static_cast<uint8_t>(110 + 3 * std::abs(x - 150));
    ASSERT_EQ(FitLineFromRunSegments(book.data(), 300, 300, &l), 0);
    EXPECT_EQ(l.steep, 1);
    EXPECT_EQ(l.b, 0);
    // With b = 0 the line is x = -c / a, allowed to be two columns off the darkest one.
    EXPECT_NEAR(-static_cast<double>(l.c) / l.a, 150, 2);
    const int32_t a[3] = {0, 0, 5}, b[3] = {0, 0, 9};
    // The larger third value sorts first: 5 against 9 gives 1, which puts a after b.
    EXPECT_EQ(CompareThirdIntDesc(a, b), 1);
    EXPECT_EQ(CompareThirdIntDesc(b, a), -1);
    EXPECT_EQ(CompareThirdIntDesc(a, a), 0);
}

}  // namespace
