// Contour nesting, single-border tracing, contour drawing, and the hole
// outlines and mask rectangles.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

// Rows are joined without separators, so they must all be as long as the width passed with the
// mask. A '#' becomes 1, any other character 0.
std::vector<uint8_t> MaskOf(const std::vector<std::string> &rows) {
    std::vector<uint8_t> m;
    for (const auto &r : rows)
        for (char c : r) m.push_back(c == '#' ? 1 : 0);
    return m;
}

// The mask is an 8 x 8 block with a 4 x 4 hole and a single pixel in that hole: two outer borders
// and one inner.
TEST(ContourLinks, Nesting) {
    auto m = MaskOf({"..........", ".########.", ".########.", ".##....##.", ".##.#..##.", ".##....##.",
                     ".##....##.", ".########.", ".########.", ".........."});
    SketchContour set{};
    ASSERT_EQ(scInitContours(&set, 4096, 8, 8), 0);
    ASSERT_EQ(scFindContours(m.data(), 10, 10, 1, &set), 0);
    ASSERT_EQ(set.lOuterNum, 2);
    ASSERT_EQ(set.lInnerNum, 1);
    ASSERT_EQ(scLinkContours(&set), 0);
    // Links are kept for indirect nesting too: block to hole, block to pixel and hole to pixel
    // make 3.
    EXPECT_EQ(set.lLinkNum, 3);
    const SCContour &block = set.pOuter[0], &pixel = set.pOuter[1], &hole = set.pInner[0];
    ASSERT_EQ(block.lOuterChildNum, 1);
    // Children are compared by address: they point into the set's own arrays, so they are of no
    // use once scFreeContours has run.
    EXPECT_EQ(block.ppOuterChildren[0], &pixel);
    ASSERT_EQ(block.lInnerChildNum, 1);
    EXPECT_EQ(block.ppInnerChildren[0], &hole);
    ASSERT_EQ(hole.lOuterChildNum, 1);
    EXPECT_EQ(hole.ppOuterChildren[0], &pixel);
    EXPECT_EQ(pixel.lOuterChildNum + pixel.lInnerChildNum, 0);
    // Drawing: first points carry the child counts.
    std::vector<uint8_t> img(10 * 10 * 3, 0);
    scDrawContours(img.data(), 10, 10, &set, 0, 200, 0, 0, 0, 0);
    // At the block's first point (1, 1) the channels hold one outer child, one inner child and the
    // marker 255 instead of the outer colour.
    EXPECT_EQ(img[(1 * 10 + 1) * 3 + 0], 1);
    EXPECT_EQ(img[(1 * 10 + 1) * 3 + 1], 1);
    EXPECT_EQ(img[(1 * 10 + 1) * 3 + 2], 255);
    EXPECT_EQ(img[(3 * 10 + 3) * 3 + 1], 0);   // the inner colour was zero: the hole stays undrawn
    scFreeContours(&set);

    // A small component in the notch of a U is not inside it.
    SketchContour us{};
    ASSERT_EQ(scInitContours(&us, 4096, 8, 8), 0);
    std::vector<uint8_t> withDot = MaskOf({".........", ".##...##.", ".##.#.##.", ".##...##.", ".#######.", "........."});
    ASSERT_EQ(scFindContours(withDot.data(), 9, 6, 1, &us), 0);
    ASSERT_EQ(scLinkContours(&us), 0);
    // The dot at (4, 2) lies within the U's bounding box, columns 1 to 7 and rows 1 to 4, so a
    // test on boxes alone would wrongly link it.
    EXPECT_EQ(us.lLinkNum, 0);
    scFreeContours(&us);
}

TEST(ContourLinks, SingleBorder) {
    auto m = MaskOf({".....", ".###.", ".###.", ".###.", "....."});
    SCPoint *pts = nullptr;
    // Null buffer and zero capacity: the first trace allocates, and later calls reuse the same
    // buffer, so one release at the end is enough.
    int64_t n = 0, cap = 0;
    // The count includes the return to the start: eight border pixels plus the first one again
    // give 9.
    ASSERT_EQ(scTraceContour(1, 1, m.data(), 5, 5, 1, &pts, &n, &cap, 1), 9);
    std::vector<std::pair<int, int>> got;
    for (int64_t i = 0; i < n; ++i) got.emplace_back(pts[i].x, pts[i].y);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}));
    // The centre pixel is set but has no background neighbour. The trace fails and resets the
    // count, so points of the previous trace are not taken for new ones.
    EXPECT_EQ(scTraceContour(2, 2, m.data(), 5, 5, 1, &pts, &n, &cap, 1), ERR_NODATA);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(scTraceContour(0, 0, m.data(), 5, 5, 1, &pts, &n, &cap, 1), 0);
    EXPECT_EQ(scTraceContour(1, 1, m.data(), 5, 5, 1, nullptr, &n, &cap, 1), ERR_BADVALUE);
    // Along the mask's edge: border pixels are followed.
    auto edge = MaskOf({"##", "##"});
    EXPECT_EQ(scTraceContour(0, 0, edge.data(), 2, 2, 1, &pts, &n, &cap, 1), 5);
    auto two = MaskOf({"##"});
    // A strip of two pixels is walked there and back, which gives 3 points.
    EXPECT_EQ(scTraceContour(0, 0, two.data(), 2, 1, 1, &pts, &n, &cap, 1), 3);
    // A full buffer without growth.
    int64_t small = 2;
    // The buffer is really larger, but the stated capacity of 2 with growth switched off must stop
    // the trace, keeping the two points that fit.
    EXPECT_EQ(scTraceContour(1, 1, m.data(), 5, 5, 1, &pts, &n, &small, 0), ERR_LOWMEMORY);
    EXPECT_EQ(n, 2);
    FreeMemory(pts);
}

TEST(HoleDrawing, OutlinesAndRects) {
    std::vector<uint8_t> mask(10 * 10, 5);
    // The fifth argument is a bit mask, not a value to write: 5 is binary 101, so clearing 2
    // changes nothing and clearing 4 leaves 1.
    PHRClearMaskRect(2, 2, 4, 4, 2, mask.data(), 10, 10);   // bit 2 not set: nothing changes
    EXPECT_EQ(mask, std::vector<uint8_t>(100, 5));
    PHRClearMaskRect(2, 2, 4, 4, 4, mask.data(), 10, 10);
    EXPECT_EQ(mask[33], 1);
    EXPECT_EQ(mask[0], 5);
    // Clipping leaves row 0 alone, where setting bit 128 turns 5 into 133.
    PHRSetMaskRect(-5, -5, 20, 0, 128, mask.data(), 10, 10);   // clipped
    EXPECT_EQ(mask[9], 133);
    PHRSetMaskRect(5, 5, 4, 4, 128, mask.data(), 10, 10);      // inverted: nothing
    EXPECT_EQ(mask[55], 5);

    std::vector<uint8_t> img(20 * 20 * 3, 0);
    // Colours are clamped to a byte: 300 becomes 255 and -5 becomes 0. A box of 6 x 6 is filled
    // completely by its outline.
    PHRDrawSquareHole(1, 1, 6, 6, img.data(), 20, 20, 300, -5, 128);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x) {
            const uint8_t *p = &img[static_cast<size_t>(y * 20 + x) * 3];
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 128);
        }
    std::vector<int32_t> off(PHR_TEMPLATE_POINTS);
    std::vector<SCPoint> co(PHR_TEMPLATE_POINTS);
    auto t = std::make_unique<PHRCircleTemplates>();
    ASSERT_EQ(PHRBuildCircleTemplates(t.get(), 100, off.data(), co.data()), 0);
    // Two equal boxes: the whole ring; clipped at the image edge without overrun.
    std::vector<uint8_t> a(100 * 100 * 3, 0), b(100 * 100 * 3, 0);
    PHRDrawCircleHole(10, 10, 39, 39, t.get(), a.data(), 100, 100, 1, 2, 3);
    // Two coinciding circles have no inner arcs to drop, so the result must equal the single
    // circle in a.
    PHRDrawDoublePunchHole(PHRBox{10, 10, 39, 39}, PHRBox{10, 10, 39, 39}, t.get(), b.data(), 100, 100, 1, 2, 3);
    EXPECT_EQ(a, b);
    PHRDrawEllipseHole(80, 70, 120, 99, t.get(), a.data(), 100, 100, 9, 9, 9);
    PHRDrawEllipseHole(-10, 60, 15, 120, t.get(), a.data(), 100, 100, 9, 9, 9);
    PHRDrawDoublePunchHole(PHRBox{90, 90, 119, 119}, PHRBox{95, 90, 124, 119}, t.get(), a.data(), 100, 100, 4, 4, 4);
    // The ellipse spans columns 80 to 120, so its top is centred on column 100, just off the
    // image. Column 99 is the last one that can show it.
    EXPECT_EQ(a[(70 * 100 + 99) * 3], 9);
}

}  // namespace
