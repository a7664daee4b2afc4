/*
 * LinearSystems.cpp - small dense linear systems (Gauss-Jordan with the
 * first non-zero pivot), the plane perspective transform that carries four
 * points onto four others, a parabola through three points, a warp of a
 * quadrilateral through the transform, and the quad splat that adds source
 * samples into floating-point accumulators of an output (SplatQuad, also
 * known to OMR correction as OMRSplatCell).
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <algorithm>
#include <cmath>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

// Gauss-Jordan elimination on a row-major matrix underlies both the perspective transform and the
// parabola fit, which build their equations in local arrays and read the answer out of the
// right-hand side. The warp solves the transform from destination to source and pulls one source
// sample for each output pixel. The splat uses no transform: it interpolates linearly along the
// edges of both quadrilaterals and pushes samples into sums and weights that the caller owns.
// Elimination overwrites both of its arguments, so a caller needing the matrix afterwards must
// keep a copy.
int32_t SolveLinearSystem(double *A, double *b, int32_t n) {
    if (n < 1) return 0;
    const size_t N = static_cast<size_t>(n);
    for (size_t k = 0; k < N; ++k) {
        size_t r = k;
        while (r < N && A[r * N + k] == 0) ++r;
        // A column with no non-zero entry at or below the diagonal is skipped, not reported; its
        // unknown keeps whatever b holds, since the final division passes over zero diagonals.
        if (r == N) continue;
        if (r != k) {
            for (size_t j = 0; j < N; ++j) std::swap(A[r * N + j], A[k * N + j]);
            std::swap(b[r], b[k]);
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed.
        for (size_t i = 0; i < N; ++i) {
            if (i == k || A[i * N + k] == 0) continue;
            const double f = A[i * N + k] / A[k * N + k];
            for (size_t j = k + 1; j < N; ++j) A[i * N + j] -= f * A[k * N + j];
            b[i] -= f * b[k];
            // The inner loop starts at k + 1, so the eliminated entry is set to an exact zero
            // here, free of rounding residue.
            A[i * N + k] = 0;
        }
    }
    for (size_t i = 0; i < N; ++i)
        if (A[i * N + i] != 0) b[i] /= A[i * N + i];
    return 0;
}

// Finds c so that u = (c0 x + c1 y + c2) / (c6 x + c7 y + 1), and v likewise with c3 to c5, for
// each point of P and its partner in Q. Both arrays hold four x, y pairs in matching order.
int32_t SolvePerspectiveTransform(const int32_t *P, const int32_t *Q, double *c) {
    double A[64] = {}, b[8];
    for (int i = 0; i < 4; ++i) {
        // Products in double: 32-bit products overflow for coordinates past 46340.
        const double x = P[2 * i], y = P[2 * i + 1], u = Q[2 * i], v = Q[2 * i + 1];
        double *r = A + 8 * i, *s = A + 8 * (4 + i);
        // Multiplying out the denominator makes the equation linear in c. For x = 2, y = 3, u = 5
        // the row reads 2, 3, 1, 0, 0, 0, -10, -15 with right-hand side 5.
        r[0] = x; r[1] = y; r[2] = 1; r[6] = -x * u; r[7] = -y * u;
        s[3] = x; s[4] = y; s[5] = 1; s[6] = -x * v; s[7] = -y * v;
        b[i] = u;
        b[4 + i] = v;
    }
    SolveLinearSystem(A, b, 8);
    for (int i = 0; i < 8; ++i) c[i] = b[i];
    // The scale is fixed by taking the ninth coefficient as 1, which leaves eight unknowns for
    // eight equations.
    c[8] = 1;
    return 0;
}

// Solves y = A x² + B x + C at the three points. Points (0,1), (1,2), (2,5) give 1, 0, 1; the
// first row then starts with 0, so the solver's row swap is needed.
int32_t FitParabolaThreePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double *pA,
                               double *pB, double *pC) {
    const double xs[3] = {static_cast<double>(x0), static_cast<double>(x1), static_cast<double>(x2)};
    double A[9], b[3] = {static_cast<double>(y0), static_cast<double>(y1), static_cast<double>(y2)};
    for (int i = 0; i < 3; ++i) {
        A[3 * i] = xs[i] * xs[i];
        A[3 * i + 1] = xs[i];
        A[3 * i + 2] = 1;
    }
    SolveLinearSystem(A, b, 3);
    *pA = b[0];
    *pB = b[1];
    *pC = b[2];
    return 0;
}

int32_t WarpQuadPerspective(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                            const int32_t *D, uint8_t **ppOut, int32_t *pOutWidth, int32_t *pOutHeight) {
    if (mode != 2 && mode != 4) return ERR_NOTSUPPORT;
    const int bpp = mode == 2 ? 1 : 3;
    double c[9];
    // D comes first, so c maps output positions back to the source and no output pixel is missed
    // between samples.
    SolvePerspectiveTransform(D, S, c);
    int64_t minX = D[0], maxX = D[0], minY = D[1], maxY = D[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min<int64_t>(minX, D[2 * i]);
        maxX = std::max<int64_t>(maxX, D[2 * i]);
        minY = std::min<int64_t>(minY, D[2 * i + 1]);
        maxY = std::max<int64_t>(maxY, D[2 * i + 1]);
    }
    // Both ends are included: x from 10 to 13 gives 4 columns.
    const int64_t ow = maxX - minX + 1, oh = maxY - minY + 1;
    if (ow > INT32_MAX || oh > INT32_MAX) return ERR_LOWMEMORY;
    QXBlock out(qxMulSize(static_cast<size_t>(ow), static_cast<size_t>(oh), static_cast<size_t>(bpp)), QXBlock::kCaller);
    if (!out.ok()) return ERR_LOWMEMORY;
    uint8_t *o = out.get();
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    for (int64_t y = minY; y <= maxY; ++y)
        for (int64_t x = minX; x <= maxX; ++x) {
            const double w = c[6] * static_cast<double>(x) + c[7] * static_cast<double>(y) + c[8];
            if (w == 0) continue;
            const double sx = (c[0] * static_cast<double>(x) + c[1] * static_cast<double>(y) + c[2]) / w;
            const double sy = (c[3] * static_cast<double>(x) + c[4] * static_cast<double>(y) + c[5]) / w;
            // The limit of width - 2 and height - 2 keeps the right and lower neighbours inside
            // the image. Written as a negated test, it also rejects NaN.
            if (!(sx >= 0 && sx <= width - 2 && sy >= 0 && sy <= height - 2)) continue;
            const size_t ix = static_cast<size_t>(sx), iy = static_cast<size_t>(sy);
            const double fx = sx - static_cast<double>(ix), fy = sy - static_cast<double>(iy);
            const uint8_t *p0 = src + iy * stride + ix * static_cast<size_t>(bpp), *p1 = p0 + stride;
            uint8_t *q = o + (static_cast<size_t>(y - minY) * static_cast<size_t>(ow) + static_cast<size_t>(x - minX)) *
                                 static_cast<size_t>(bpp);
            // Bilinear blend of four neighbours; the cast drops the fraction, so 100 and 201
            // halfway apart give 150.
            for (int k = 0; k < bpp; ++k)
                q[k] = static_cast<uint8_t>((p0[k] * (1 - fx) + p0[k + bpp] * fx) * (1 - fy) +
                                            (p1[k] * (1 - fx) + p1[k + bpp] * fx) * fy);
        }
    *ppOut = static_cast<uint8_t *>(out.release());
    *pOutWidth = static_cast<int32_t>(ow);
    *pOutHeight = static_cast<int32_t>(oh);
    return 0;
}

namespace {

struct Pt {
    double x, y;
};
Pt Lerp(Pt a, Pt b, double f) { return Pt{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; }
Pt At(const int32_t *q, int i) { return Pt{static_cast<double>(q[2 * i]), static_cast<double>(q[2 * i + 1])}; }
int64_t Len2(const int32_t *q, int a, int b) {
    // Widened before subtracting, because two 32-bit coordinates can differ by more than 32 bits
    // hold.
    const int64_t dx = static_cast<int64_t>(q[2 * b]) - q[2 * a], dy = static_cast<int64_t>(q[2 * b + 1]) - q[2 * a + 1];
    return dx * dx + dy * dy;
}

}  // namespace

// Adds to sums and weights without clearing them, so successive calls accumulate; sums holds bpp
// interleaved channels per output pixel, weights one entry. Dividing the two gives the weighted
// mean.
int32_t SplatQuad(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S, const int32_t *D,
                  double *sums, double *weights, int32_t outWidth, int32_t outHeight) {
    if (mode != 2 && mode != 4) return ERR_NOTSUPPORT;
    const int bpp = mode == 2 ? 1 : 3;
    // Lattice spans: x of the longer of the top and bottom edges, y of the
    // longer of the left and right edges (corners TL 0, TR 1, BL 2, BR 3).
    const bool top = Len2(D, 0, 1) >= Len2(D, 2, 3), left = Len2(D, 0, 2) >= Len2(D, 1, 3);
    const int64_t nx = top ? std::llabs(static_cast<int64_t>(D[2]) - D[0]) : std::llabs(static_cast<int64_t>(D[6]) - D[4]);
    const int64_t ny = left ? std::llabs(static_cast<int64_t>(D[5]) - D[1]) : std::llabs(static_cast<int64_t>(D[7]) - D[3]);
    if (nx > (1 << 20) || ny > (1 << 20)) return 0;   // no cell of a page is that large
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    for (int64_t t = 0; t <= ny; ++t) {
        // A flat quad has ny = 0 and gets a single row at fraction 0 instead of a division by
        // zero.
        const double ft = ny ? static_cast<double>(t) / static_cast<double>(ny) : 0.0;
        const Pt sl = Lerp(At(S, 0), At(S, 2), ft), sr = Lerp(At(S, 1), At(S, 3), ft);
        const Pt dl = Lerp(At(D, 0), At(D, 2), ft), dr = Lerp(At(D, 1), At(D, 3), ft);
        for (int64_t s = 0; s <= nx; ++s) {
            const double fs = nx ? static_cast<double>(s) / static_cast<double>(nx) : 0.0;
            const Pt sp = Lerp(sl, sr, fs), dp = Lerp(dl, dr, fs);
            // With negatives gone, truncation below equals floor and the conversions to size_t are
            // valid.
            if (!(sp.x >= 0 && sp.y >= 0 && dp.x >= 0 && dp.y >= 0)) continue;
            const double six = std::trunc(sp.x), siy = std::trunc(sp.y), dix = std::trunc(dp.x), diy = std::trunc(dp.y);
            if (six > width - 2 || siy > height - 2 || dix > outWidth - 2 || diy > outHeight - 2) continue;
            const size_t ix = static_cast<size_t>(six), iy = static_cast<size_t>(siy);
            // Source fractions become 12-bit fixed point, so the four products of weights total
            // 4096 * 4096 = 2^24, which the shift by 24 removes.
            const int64_t fx = static_cast<int64_t>((sp.x - six) * 4096), fy = static_cast<int64_t>((sp.y - siy) * 4096);
            const uint8_t *p0 = src + iy * stride + ix * static_cast<size_t>(bpp), *p1 = p0 + stride;
            const double gx = dp.x - dix, gy = dp.y - diy;
            // Shares for the four output pixels around the landing point add up to 1: gx = 0.25,
            // gy = 0.5 gives 0.375, 0.125, 0.375, 0.125.
            const double w4[4] = {(1 - gx) * (1 - gy), gx * (1 - gy), (1 - gx) * gy, gx * gy};
            const size_t ox = static_cast<size_t>(dix), oy = static_cast<size_t>(diy), ow = static_cast<size_t>(outWidth);
            const size_t cells[4] = {oy * ow + ox, oy * ow + ox + 1, (oy + 1) * ow + ox, (oy + 1) * ow + ox + 1};
            for (int k = 0; k < bpp; ++k) {
                const int64_t v = (p0[k] * (4096 - fx) * (4096 - fy) + p0[k + bpp] * fx * (4096 - fy) +
                                   p1[k] * (4096 - fx) * fy + p1[k + bpp] * fx * fy) >> 24;
                for (int q = 0; q < 4; ++q) sums[cells[q] * static_cast<size_t>(bpp) + static_cast<size_t>(k)] += static_cast<double>(v) * w4[q];
            }
            // Outside the channel loop, so a three-channel sample counts once.
            for (int q = 0; q < 4; ++q) weights[cells[q]] += w4[q];
        }
    }
    return 0;
}

int32_t OMRSplatCell(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                     const int32_t *D, double *sums, double *weights, int32_t outWidth, int32_t outHeight) {
    return SplatQuad(src, width, height, mode, S, D, sums, weights, outWidth, outHeight);
}
