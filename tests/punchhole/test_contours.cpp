// Sketch contours and the border tracers: the worked contours point by
// point, the record operations, the point-in-contour test and the filters.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// A mask from rows of '#' (object) and '.' (background).
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // The width is taken from the first row, so there must be at least one row and all rows must
    // have the same length. Pixels are stored row after row without padding.
    explicit Mask(const std::vector<std::string> &rows) : w(static_cast<int>(rows[0].size())), h(static_cast<int>(rows.size())) {
        for (const auto &r : rows)
            for (char c : r) px.push_back(c == '#' ? 255 : 0);
    }
};

// Ties the buffers to a scope: they are allocated with the given capacities and freed on leaving
// it, also when an ASSERT ends the test early. The constructor uses EXPECT because ASSERT returns
// from the function and cannot be used in a constructor.
struct Set {
    SketchContour s{};
    Set(int64_t points = 4096, int64_t outer = 16, int64_t inner = 16) { EXPECT_EQ(scInitContours(&s, points, outer, inner), 0); }
    ~Set() { scFreeContours(&s); }
};

Points PointsOf(const SCContour &c) {
    Points p;
    for (int64_t i = 0; i < c.lPointNum; ++i) p.emplace_back(c.pPoints[i].x, c.pPoints[i].y);
    return p;
}

// The expected points fix the start and direction of a walk, not only its shape. Outer contours
// start at the top left pixel and run clockwise on screen, inner ones run counterclockwise on the
// object pixels around the hole. A line is walked out and back with its ends listed once, so 4
// pixels give 2 * 4 - 2 = 6 points. Where the wall above a hole is one pixel thick, the inner
// contour starts in the row below the hole, at (2,4).
TEST(Contours, TracedBorders) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        std::vector<Points> outer, inner;
    } cases[] = {
        {"filled square", {".....", ".###.", ".###.", ".###.", "....."},
         {{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}}, {}},
        {"single pixel", {"...", ".#.", "..."}, {{{1, 1}}}, {}},
        {"line walked there and back", {"......", ".####.", "......"},
         {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {3, 1}, {2, 1}}}, {}},
        {"diagonal", {".....", ".#...", "..#..", "...#.", "....."}, {{{1, 1}, {2, 2}, {3, 3}, {2, 2}}}, {}},
        {"block with a square hole",
         {"........", ".######.", ".######.", ".##..##.", ".##..##.", ".######.", ".######.", "........"},
         {},   // checked by count below
         {{{3, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 4}, {5, 3}, {4, 2}}}},
        {"hole found from below",
         {"........", ".######.", ".#....#.", ".#....#.", ".######.", ".######.", "........"},
         {},
         {{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 3}, {6, 2}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 2}, {1, 3}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Mask m(c.rows);
        // The mask is handed over writable, so a copy is kept to check that it comes back
        // unchanged after the trace.
        const auto before = m.px;
        Set set;
        ASSERT_EQ(scFindContours(m.px.data(), m.w, m.h, 1, &set.s), 0);
        EXPECT_EQ(m.px, before);
        // An empty outer list does not mean that no contour is expected: it stands for exactly
        // one, whose points are too many to list and are counted further down.
        if (!c.outer.empty()) {
            ASSERT_EQ(set.s.lOuterNum, static_cast<int64_t>(c.outer.size()));
            for (size_t i = 0; i < c.outer.size(); ++i) EXPECT_EQ(PointsOf(set.s.pOuter[i]), c.outer[i]);
        } else {
            ASSERT_EQ(set.s.lOuterNum, 1);
        }
        ASSERT_EQ(set.s.lInnerNum, static_cast<int64_t>(c.inner.size()));
        for (size_t i = 0; i < c.inner.size(); ++i) {
            EXPECT_EQ(PointsOf(set.s.pInner[i]), c.inner[i]);
            EXPECT_EQ(set.s.pInner[i].byType, SC_INNER);
        }
    }
    // Outer point counts of the two blocks and of a one-pixel ring, whose
    // hole is never recorded.
    struct Count {
        // The outer count of a solid outline is 2 * (w + h) - 4: 20 for the 6 x 6 block, 18 for
        // the 6 x 5 one and 16 for the 5 x 5 ring.
        std::vector<std::string> rows;
        int64_t outerPoints, inners;
    } counts[] = {
        {{"........", ".######.", ".######.", ".##..##.", ".##..##.", ".######.", ".######.", "........"}, 20, 1},
        {{"........", ".######.", ".#....#.", ".#....#.", ".######.", ".######.", "........"}, 18, 1},
        {{".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."}, 16, 0},
    };
    for (const auto &c : counts) {
        Mask m(c.rows);
        Set set;
        ASSERT_EQ(scFindContours(m.px.data(), m.w, m.h, 1, &set.s), 0);
        EXPECT_EQ(set.s.pOuter[0].lPointNum, c.outerPoints);
        EXPECT_EQ(set.s.lInnerNum, c.inners);
    }
}

TEST(Contours, BorderPixelsAndThinMasks) {
    // The object pixels all lie on the frame of the mask, and such pixels start no contour. The
    // call still succeeds.
    Mask m({"###", "#.#", "###"});
    const auto before = m.px;
    Set set;
    ASSERT_EQ(scFindContours(m.px.data(), 3, 3, 1, &set.s), 0);
    EXPECT_EQ(set.s.lOuterNum + set.s.lInnerNum, 0);
    EXPECT_EQ(m.px, before);
    // Masks one pixel high or wide have no interior at all. They must return 0 with nothing
    // recorded and leave the row as it was, not read past it for neighbours.
    std::vector<uint8_t> row(9, 255);
    ASSERT_EQ(scFindContours(row.data(), 9, 1, 1, &set.s), 0);
    ASSERT_EQ(scFindContours(row.data(), 1, 9, 1, &set.s), 0);
    EXPECT_EQ(row, std::vector<uint8_t>(9, 255));
    EXPECT_EQ(set.s.lOuterNum, 0);
}

TEST(Contours, FullBuffersAndGrowth) {
    Mask m({".....", ".###.", ".###.", ".###.", "....."});
    {
        Set set(4, 4, 4);   // growing regime, no growth: the first walk fails
        // The square needs 8 points and the buffer holds 4. The failed walk must not leave a
        // half-finished contour in the count.
        EXPECT_EQ(scFindContours(m.px.data(), m.w, m.h, 0, &set.s), -1);
        EXPECT_EQ(set.s.lOuterNum, 0);
    }
    {
        Set set(4, 0, 0);   // grows points by 65536 and contours by 1024
        ASSERT_EQ(scFindContours(m.px.data(), m.w, m.h, 1, &set.s), 0);
        // One step is enough for the 8 points, so the capacity is exactly the old one plus the
        // step.
        EXPECT_EQ(set.s.lPointCapacity, 4 + 65536);
        EXPECT_EQ(set.s.lOuterCapacity, 1024);
        EXPECT_EQ(set.s.lPointNum, 8);
    }
    {
        // A set that holds contours keeps them; new points follow the old.
        Set set;
        ASSERT_EQ(scFindContours(m.px.data(), m.w, m.h, 1, &set.s), 0);
        ASSERT_EQ(scFindContours(m.px.data(), m.w, m.h, 1, &set.s), 0);
        ASSERT_EQ(set.s.lOuterNum, 2);
        // Contours do not own their points: each record points into the one shared buffer, and the
        // second starts right after the 8 points of the first.
        EXPECT_EQ(set.s.pOuter[1].pPoints, set.s.pPoints + 8);
        EXPECT_EQ(PointsOf(set.s.pOuter[1]), PointsOf(set.s.pOuter[0]));
    }
}

TEST(Contours, RecordOperations) {
    // The capacities are picked so that the steps below can fill both arrays: 1024 outer records
    // and a single inner one.
    Set set(64, 1024, 1);
    SCPoint pts[4] = {{2, 7}, {3, 6}, {4, 7}, {3, 8}};
    for (int i = 0; i < 4; ++i) set.s.pPoints[i] = pts[i];
    int64_t l, r, t, b;
    // The bounds are inclusive: x runs from 2 to 4 and y from 6 to 8, so width and height are 4 -
    // 2 + 1 = 3 and the centre is (3,7).
    scPointsBoundingBox(set.s.pPoints, 4, &l, &r, &t, &b);
    ASSERT_EQ(scAddContour(set.s.pPoints, 4, l, r, t, b, 1, 0, &set.s), 0);
    const SCContour &c = set.s.pOuter[0];
    EXPECT_EQ((std::vector<int64_t>{c.lLeft, c.lRight, c.lTop, c.lBottom, c.lCenterX, c.lCenterY, c.lWidth, c.lHeight}),
              (std::vector<int64_t>{2, 4, 6, 8, 3, 7, 3, 3}));
    // Adding a record also moves the shared point count on by the contour's 4 points.
    EXPECT_EQ(set.s.lPointNum, 4);
    // Type 3 goes to the inner array as 5; a full inner array without growth refuses.
    ASSERT_EQ(scAddContour(set.s.pPoints, 1, 0, 0, 0, 0, 3, 0, &set.s), 0);
    EXPECT_EQ(set.s.pInner[0].byType, SC_INNER);
    EXPECT_EQ(scAddContour(set.s.pPoints, 1, 0, 0, 0, 0, 3, 0, &set.s), -1);
    EXPECT_EQ(set.s.lInnerNum, 1);
    // The 1025th outer contour: growth keeps earlier records.
    for (int i = 1; i < 1024; ++i) ASSERT_EQ(scAddContour(set.s.pPoints, 0, i, i, 0, 0, 1, 0, &set.s), 0);
    // The diamond and the 1023 records of the loop fill all 1024 places, so without growth the
    // next one is refused. They carry no points, which keeps the point buffer out of this check,
    // and each has its index as left edge, so record 500 can be recognised after the array has
    // grown.
    EXPECT_EQ(scAddContour(set.s.pPoints, 0, 0, 0, 0, 0, 1, 0, &set.s), -1);
    ASSERT_EQ(scAddContour(set.s.pPoints, 0, 7, 7, 0, 0, 1, 1, &set.s), 0);
    EXPECT_EQ(set.s.lOuterCapacity, 2048);
    EXPECT_EQ(set.s.pOuter[0].lWidth, 3);
    EXPECT_EQ(set.s.pOuter[500].lLeft, 500);
    // Removing the first moves the last into its slot; removing the last only counts down.
    scRemoveContour(1, 0, nullptr, &set.s);
    // The left edge 7 was given to the 1025th record, so finding it in slot 0 shows the move.
    // Removal does not keep the order, and a loop that removes at an index has to look at that
    // index again.
    EXPECT_EQ(set.s.lOuterNum, 1024);
    EXPECT_EQ(set.s.pOuter[0].lLeft, 7);
    scRemoveContour(1, set.s.lOuterNum - 1, nullptr, &set.s);
    EXPECT_EQ(set.s.lOuterNum, 1023);
    EXPECT_EQ(set.s.pOuter[0].lLeft, 7);
    scResetContours(&set.s);
    EXPECT_EQ(set.s.lOuterNum + set.s.lInnerNum + set.s.lPointNum, 0);
    // Empty capacities allocate nothing.
    SketchContour e{};
    ASSERT_EQ(scInitContours(&e, 0, 0, 0), 0);
    EXPECT_EQ(e.pPoints, nullptr);
    EXPECT_EQ(e.pOuter, nullptr);
    scFreeContours(&e);
}

TEST(Contours, PointInPolygonAndSummary) {
    // The result is -1 inside, 0 on the contour and 1 outside. For this 3 x 3 ring (2,2) is
    // inside, (3,2) lies on the edge and (5,2) is to the right of it. A contour without points has
    // no inside, so it gives 1.
    const SCPoint ring[8] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    struct Case {
        int x, y, want;
    } cases[] = {{2, 2, -1}, {3, 2, 0}, {5, 2, 1}, {2, 5, 1}, {1, 1, 0}};
    for (const auto &c : cases) EXPECT_EQ(scPointInPolygon(c.x, c.y, ring, 8), c.want) << c.x << "," << c.y;
    EXPECT_EQ(scPointInPolygon(0, 0, ring, 0), 1);

    Set set(100, 10, 20);
    // The text is cut to fit: 10 bytes hold nine characters and the terminating zero.
    char small[10];
    scPrintContourInfo(&set.s, small, sizeof small);
    EXPECT_STREQ(small, "Outer con");
    char text[1000];
    scPrintContourInfo(&set.s, text, sizeof text);
    // The expected total is 4 KB although the lines above it show 1, 2 and 0, so it cannot be
    // formed by adding the printed figures.
    EXPECT_STREQ(text,
                 "Outer contour size/capacity: 0 / 10 (1 KB)\n"
                 "Inner contour size/capacity: 0 / 20 (2 KB)\n"
                 "Point buffer size/capacity: 0 / 100 (0 KB)\n"
                 "Total structure capacity: 4 KB");
}

TEST(Contours, FilteredTrace) {
    // A 200 x 50 block and a 50 x 200 block: with both size tests on only the
    // height decides.
    const int W = 260, H = 260;
    // Object pixels are 1 here and 255 in the drawn masks; both count as object.
    std::vector<uint8_t> mask(static_cast<size_t>(W) * H, 0);
    auto fill = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) mask[static_cast<size_t>(y) * W + x] = 1;
    };
    // The blocks cover rows 5 to 54 and 58 to 257. The empty rows between them keep them two
    // contours, and neither touches the frame.
    fill(5, 5, 200, 50);
    fill(5, 58, 50, 200);
    Set set(1 << 16, 16, 16);
    // With limits of 20 to 120, the first block stays for its height of 50 although it is 200
    // wide, and the second goes for its height of 200 although its width of 50 would fit.
    ASSERT_EQ(scFindContoursEx(mask.data(), W, H, 0, &set.s, 0, 0, 20, 120, 20, 120, 20, 120, 20, 120, 0, H, 0, W, 0, 0, 0,
                               0),
              0);
    ASSERT_EQ(set.s.lOuterNum, 1);
    EXPECT_EQ(set.s.pOuter[0].lWidth, 200);
    // The exclusion rectangle drops contours wholly inside it; the point
    // limits drop the rest.
    Set excl(1 << 16, 16, 16);
    // The rectangle spans rows 0 to 60 and columns 0 to 210. The first block lies wholly inside
    // and is dropped; the second reaches down to row 257 and stays.
    ASSERT_EQ(scFindContoursEx(mask.data(), W, H, 0, &excl.s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, H, 0, W, 0, 60, 0, 210), 0);
    ASSERT_EQ(excl.s.lOuterNum, 1);
    EXPECT_EQ(excl.s.pOuter[0].lHeight, 200);
    Set pts(1 << 16, 16, 16);
    // Only contours of 1 to 10 points may stay. Both blocks have 2 * (200 + 50) - 4 = 496, so none
    // is left.
    ASSERT_EQ(scFindContoursEx(mask.data(), W, H, 0, &pts.s, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, H, 0, W, 0, 0, 0, 0), 0);
    EXPECT_EQ(pts.s.lOuterNum, 0);
}

}  // namespace
