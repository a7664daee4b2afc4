// Linear systems, the perspective transform, the parabola, the quad warp and
// the quad splat.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/primitives.h"

namespace {

TEST(LinearSystems, SolveAndPivots) {
    // First row starts with 0: the first lower non-zero row is the pivot.
    double A[4] = {0, 2, 3, 1}, b[2] = {4, 5};
    ASSERT_EQ(SolveLinearSystem(A, b, 2), 0);
    EXPECT_DOUBLE_EQ(b[0], 1);
    EXPECT_DOUBLE_EQ(b[1], 2);
    // A zero column keeps the reduced right-hand side.
    double S[4] = {0, 1, 0, 2}, c[2] = {3, 6};
    ASSERT_EQ(SolveLinearSystem(S, c, 2), 0);
    EXPECT_DOUBLE_EQ(c[0], 0);   // column 0 skipped; row 1 pivots column 1 and clears row 0 to 3 - 6/2
    EXPECT_DOUBLE_EQ(c[1], 3);
    double a, bb, cc;
    FitParabolaThreePoints(0, 1, 1, 2, 2, 5, &a, &bb, &cc);
    EXPECT_NEAR(a, 1, 1e-12);
    EXPECT_NEAR(bb, 0, 1e-12);
    EXPECT_NEAR(cc, 1, 1e-12);
}

TEST(LinearSystems, PerspectiveTransform) {
    const int32_t P[8] = {10, 10, 90, 12, 8, 70, 95, 80};
    double c[9];
    SolvePerspectiveTransform(P, P, c);
    const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(c[i], want[i], 1e-9) << i;
    // Corners beyond 46340 map exactly (their products exceed 32 bits).
    const int32_t Q[8] = {50000, 50000, 60000, 50000, 50000, 60000, 60000, 60000};
    const int32_t R[8] = {0, 0, 100, 0, 0, 100, 100, 100};
    SolvePerspectiveTransform(Q, R, c);
    for (int i = 0; i < 4; ++i) {
        const double x = Q[2 * i], y = Q[2 * i + 1], w = c[6] * x + c[7] * y + c[8];
        EXPECT_NEAR((c[0] * x + c[1] * y + c[2]) / w, R[2 * i], 1e-6);
        EXPECT_NEAR((c[3] * x + c[4] * y + c[5]) / w, R[2 * i + 1], 1e-6);
    }
}

TEST(LinearSystems, WarpAndSplat) {
    std::vector<uint8_t> src(20 * 20);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i % 20 * 10);
    const int32_t Sq[8] = {2, 2, 12, 2, 2, 12, 12, 12};
    uint8_t *out = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(WarpQuadPerspective(src.data(), 20, 20, 2, Sq, Sq, &out, &w, &h), 0);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(out[y * 11 + x], src[static_cast<size_t>(y + 2) * 20 + x + 2]);
    FreeMemory(out);
    EXPECT_EQ(WarpQuadPerspective(src.data(), 20, 20, 8, Sq, Sq, &out, &w, &h), ERR_NOTSUPPORT);
    // Splatting a quad onto itself: normalised sums give the source back.
    std::vector<double> sums(20 * 20, 0), weights(20 * 20, 0);
    ASSERT_EQ(SplatQuad(src.data(), 20, 20, 2, Sq, Sq, sums.data(), weights.data(), 20, 20), 0);
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 12; ++x) {
            const size_t i = static_cast<size_t>(y) * 20 + x;
            ASSERT_GT(weights[i], 0);
            EXPECT_NEAR(sums[i] / weights[i], src[i], 1e-9);
        }
    EXPECT_EQ(weights[0], 0);
    EXPECT_EQ(OMRSplatCell(src.data(), 20, 20, 8, Sq, Sq, sums.data(), weights.data(), 20, 20), ERR_NOTSUPPORT);
}

}  // namespace
