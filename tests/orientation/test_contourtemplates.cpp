// Outline templates and their cache, the side classes, the character rules
// and the landmark tests of the digit 5.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

// The outline through the 20 points, traced densely (every pixel step).
void Trace(const int32_t *px, const int32_t *py, std::vector<int32_t> &x, std::vector<int32_t> &y) {
    for (int i = 0; i < 20; ++i) {
        // The modulo closes the outline by joining point 19 back to point 0.
        const int32_t x0 = px[i], y0 = py[i], x1 = px[(i + 1) % 20], y1 = py[(i + 1) % 20];
        // Stepping along the longer axis keeps neighbouring points at most one pixel apart on
        // either axis. From (38, 0) to (66, 1) this gives 28 steps: x runs from 38 to 65 while
        // integer division holds y at 0.
        const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        // The end point is left out because the next segment starts with it. Two equal points have
        // 0 steps; the floor of 1 then emits the point once and avoids a division by zero.
        for (int s = 0; s < std::max(steps, 1); ++s) {
            x.push_back(x0 + (x1 - x0) * s / std::max(steps, 1));
            y.push_back(y0 + (y1 - y0) * s / std::max(steps, 1));
        }
    }
}

// Points on a 0 to 99 grid, y running down, listed clockwise from the top line. Their order
// counts, since column i of a template's point bands belongs to point i.
const int32_t k2x[20] = {38, 66, 93, 90, 66, 38, 37, 65, 93, 89, 61, 33, 5, 9, 36, 64, 76, 50, 23, 2};
const int32_t k2y[20] = {0, 1, 15, 42, 60, 77, 87, 87, 87, 99, 99, 99, 99, 80, 62, 46, 21, 10, 19, 25};
const int32_t k1x[20] = {4, 24, 44, 50, 50, 55, 75, 95, 99, 99, 81, 61, 41, 21, 2, 0, 1, 20, 24, 19};
const int32_t k1y[20] = {0, 0, 0, 16, 36, 53, 54, 56, 74, 94, 99, 99, 99, 99, 97, 78, 59, 53, 35, 18};

TEST(ContourTemplates, CacheLifecycle) {
    // The cache outlives a single test, so a block left by an earlier one is released before the
    // empty state is checked.
    AOTemplateCache(1);
    EXPECT_EQ(AOTemplateCache(1), nullptr);   // empty: nothing to release
    EXPECT_EQ(AOTemplateCache(2), nullptr);   // other modes never build
    // Mode 0 builds on an empty cache and afterwards returns the same block; mode 2 only looks at
    // what is there.
    AOContourTemplate *a = AOTemplateCache(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(AOTemplateCache(0), a);
    EXPECT_EQ(AOTemplateCache(2), a);
    EXPECT_EQ(AOTemplateCache(1), nullptr);
    EXPECT_EQ(AOTemplateCache(2), nullptr);
    ASSERT_NE(AOTemplateCache(0), nullptr);
    AOTemplateCache(1);
}

TEST(ContourTemplates, BlockContents) {
    AOContourTemplate *t = nullptr;
    // This block is separate from the cache and belongs to the caller, who frees it at the end.
    ASSERT_EQ(AOBuildTemplates(&t), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t[43].szName, "ENG_a_ARIAL");
    EXPECT_STREQ(t[10].szName, "NUM_1_MICR");
    // A match adds the template's weight to the votes, so these can match without moving the
    // result.
    for (int k : {11, 14, 17, 21, 24, 25, 37}) EXPECT_EQ(t[k].nWeight, 0u) << t[k].szName;
    EXPECT_EQ(t[2].nWeight, 20u);
    // Each lower bound is the point's x less 10: 38 gives 28 and 5 gives -5. Entry 20 repeats
    // point 0 to close the outline and entry 21 is an end mark. Its -1 is also a real bound at
    // entry 13 (9 - 10), so the value alone does not mark the end.
    const int32_t want[22] = {28, 56, 83, 80, 56, 28, 27, 55, 83, 79, 51, 23, -5, -1, 26, 54, 66, 40, 13, -8, 28, -1};
    EXPECT_EQ(0, memcmp(t[0].aBands[0].an[AO_POINT_XMIN], want, sizeof want));
    // Segment i joins points i - 1 and i, with a margin of 20 below the smaller x: min(38, 66) -
    // 20 = 18. Entry 0 has no segment and holds -1.
    const int32_t seg[4] = {-1, 18, 46, 70}, turned[4] = {51, 23, -4, -1};
    EXPECT_EQ(0, memcmp(t[0].aBands[0].an[AO_SEG_XMIN], seg, sizeof seg));
    EXPECT_EQ(0, memcmp(t[0].aBands[1].an[AO_POINT_XMIN], turned, sizeof turned));
    for (int k : {0, 10}) {
        const AOContourBands &u = t[k].aBands[0], &r = t[k].aBands[1];
        for (int row = AO_POINT_XMIN; row <= AO_POINT_YMAX; ++row) {
            EXPECT_EQ(u.an[row][20], u.an[row][0]);
            EXPECT_EQ(u.an[row][21], -1);
            EXPECT_EQ(r.an[row][21], 100);
        }
        for (int i = 0; i <= 20; ++i) {
            EXPECT_EQ(u.an[AO_POINT_XMAX][i] - u.an[AO_POINT_XMIN][i], 20);
            // A half turn maps x to 99 - x and swaps the two bounds, so the new minimum is 99 -
            // (min + 20) = 79 - min; 28 becomes 51.
            EXPECT_EQ(r.an[AO_POINT_XMIN][i], 79 - u.an[AO_POINT_XMIN][i]);
        }
        EXPECT_EQ(r.an[AO_SEG_XMIN][0], -2);
        EXPECT_EQ(r.an[AO_SEG_YMAX][21], 100);
    }
    for (int k = 0; k < AO_TEMPLATE_COUNT; ++k)
        for (auto &row : t[k].anReserved)
            for (int32_t v : row) ASSERT_EQ(v, 0);
    // The dense trace of each point list passes its own band set, upright and turned.
    std::vector<int32_t> x, y, tx, ty;
    Trace(k2x, k2y, x, y);
    // Mirroring both axes is a half turn, which keeps the points clockwise and in the same order,
    // as the turned bands expect.
    for (size_t i = 0; i < x.size(); ++i) tx.push_back(99 - x[i]), ty.push_back(99 - y[i]);
    const int32_t n = static_cast<int32_t>(x.size());
    EXPECT_EQ(AOMatchOutlineBands(x.data(), y.data(), n, t[0].aBands[0].an), 1);
    EXPECT_EQ(AOMatchOutlineBands(tx.data(), ty.data(), n, t[0].aBands[1].an), 1);
    EXPECT_EQ(AOMatchOutlineBands(tx.data(), ty.data(), n, t[0].aBands[0].an), 0);
    // A template the build has no outline for matches nothing.
    EXPECT_EQ(AOMatchOutlineBands(x.data(), y.data(), n, t[1].aBands[0].an), 0);
    FreeMemoryInternal(t);
}

TEST(ContourTemplates, EdgeClasses) {
    struct Case {
        const char *what;
        int32_t p[11];
        int32_t cls;
    } cases[] = {
        {"deep middle", {0, 0, 0, 0, 0, 51, 0, 0, 0, 0, 0}, AO_EDGE_INDENTED},
        {"middle above the ends", {10, 10, 20, 30, 30, 35, 30, 30, 20, 10, 10}, AO_EDGE_INDENTED},
        {"bulging", {40, 30, 20, 10, 5, 2, 5, 10, 20, 30, 40}, AO_EDGE_BULGING},
        {"flat", {50, 0, 9, 0, 0, 0, 0, 0, 9, 0, 50}, AO_EDGE_FLAT},
        {"near flat", {50, 0, 12, 29, 0, 0, 0, 12, 12, 29, 50}, AO_EDGE_NEARFLAT},
        {"irregular", {0, 40, 0, 40, 0, 20, 0, 40, 0, 40, 0}, AO_EDGE_IRREGULAR},
    };
    // In the flat and near-flat rows the end samples are 50, yet the side still counts as flat or
    // nearly so.
    for (const Case &c : cases) EXPECT_EQ(AOEdgeClass(c.p), c.cls) << c.what;
}

TEST(ContourTemplates, LandmarkTests) {
    const int32_t ux[8] = {0, 60, 80, 70, 5, 50, 20, 30}, uy[8] = {0, 10, 30, 20, 60, 40, 35, 99};
    EXPECT_EQ(AOLandmarkTestUpright(ux, uy, 8), 1);
    int32_t uy2[8];
    memcpy(uy2, uy, sizeof uy);
    // Only the seventh point's y changes, from 35 to 45, and that alone turns the result.
    uy2[6] = 45;
    EXPECT_EQ(AOLandmarkTestUpright(ux, uy2, 8), 0);
    // These are the upright points taken from 99, except tx[5], which is 50 and not 49.
    const int32_t tx[8] = {99, 39, 19, 29, 94, 50, 79, 69}, ty[8] = {99, 89, 69, 79, 39, 59, 64, 0};
    EXPECT_EQ(AOLandmarkTestTurned(tx, ty, 8), 1);
    EXPECT_EQ(AOLandmarkTestUpright(ux, uy, 1), 0);
    EXPECT_EQ(AOLandmarkTestTurned(tx, ty, 1), 0);
    EXPECT_EQ(AOLandmarkTestTurned(tx, ty, 0), 0);
}

AOSideProfiles Sides(int32_t v) {
    AOSideProfiles p{};
    // One value on all sides gives a neutral shape; tests then overwrite single classes or
    // samples, and a class set by hand no longer follows from its samples.
    for (int i = 0; i < 11; ++i) p.T[i] = p.R[i] = p.B[i] = p.L[i] = v;
    p.cT = AOEdgeClass(p.T);
    p.cR = AOEdgeClass(p.R);
    p.cB = AOEdgeClass(p.B);
    p.cL = AOEdgeClass(p.L);
    return p;
}

TEST(ContourTemplates, RulesPickTemplates) {
    AOContourTemplate *t = nullptr;
    ASSERT_EQ(AOBuildTemplates(&t), 0);
    std::vector<int32_t> x, y, tx, ty, mx, my;
    Trace(k2x, k2y, x, y);
    for (size_t i = 0; i < x.size(); ++i) tx.push_back(99 - x[i]), ty.push_back(99 - y[i]);
    Trace(k1x, k1y, mx, my);
    AOTemplateMatch deferred[AO_DEFERRED_CAPACITY], direct{-1, -1};
    // The count is carried from call to call, so the later check for 0 also shows that direct
    // matches add nothing to the deferred list.
    int32_t nd = 0;
    // Top bulging and bottom flat: digit 2 upright; the mirror guard tries it turned.
    AOSideProfiles p = Sides(0);
    p.cT = AO_EDGE_BULGING;
    EXPECT_EQ(AOEvaluateContourRules(0, &p, x.data(), y.data(), static_cast<int32_t>(x.size()), t, deferred, &nd,
                                     &direct), 1);
    EXPECT_EQ(direct.index, 0);
    EXPECT_EQ(direct.bandSet, 0);
    AOSideProfiles q = Sides(0);
    // The half turn moves the bulge from the top to the bottom, so the class and the trace must be
    // turned together.
    q.cB = AO_EDGE_BULGING;
    EXPECT_EQ(AOEvaluateContourRules(0, &q, tx.data(), ty.data(), static_cast<int32_t>(tx.size()), t, deferred, &nd,
                                     &direct), 1);
    EXPECT_EQ(direct.bandSet, 1);
    EXPECT_EQ(nd, 0);
    // The MICR 1 is deferred: B[5] < 10 and R[9] < R[0].
    AOSideProfiles m = Sides(50);
    m.B[5] = 0;
    // R[9] keeps the 50 from Sides, which is below this 60.
    m.R[0] = 60;
    m.cT = m.cR = m.cB = m.cL = AO_EDGE_IRREGULAR;
    const int32_t n1 = static_cast<int32_t>(mx.size());
    // A deferred match is reported through the list and its count only; the return value stays 0.
    EXPECT_EQ(AOEvaluateContourRules(0, &m, mx.data(), my.data(), n1, t, deferred, &nd, &direct), 0);
    ASSERT_EQ(nd, 1);
    EXPECT_EQ(deferred[0].index, 10);
    EXPECT_EQ(deferred[0].bandSet, 0);
    // A full list takes no more.
    nd = AO_DEFERRED_CAPACITY;
    // Another entry would be written past the end of the array, so the count must stay at the
    // capacity.
    EXPECT_EQ(AOEvaluateContourRules(0, &m, mx.data(), my.data(), n1, t, deferred, &nd, &direct), 0);
    EXPECT_EQ(nd, AO_DEFERRED_CAPACITY);
    // Three holes: no rules.
    nd = 0;
    // Profile and trace are those that matched digit 2 above; only the hole count differs.
    EXPECT_EQ(AOEvaluateContourRules(3, &p, x.data(), y.data(), static_cast<int32_t>(x.size()), t, deferred, &nd,
                                     &direct), 0);
    EXPECT_EQ(nd, 0);
    // An empty trace matches nothing.
    EXPECT_EQ(AOEvaluateContourRules(0, &p, x.data(), y.data(), 0, t, deferred, &nd, &direct), 0);
    FreeMemoryInternal(t);
}

}  // namespace
