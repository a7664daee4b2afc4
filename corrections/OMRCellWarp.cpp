/*
 * OMRCellWarp.cpp - OMR cell warp: one quadrilateral cell of the output is
 * filled from its quadrilateral in the scanned source. The cell's longest
 * output edge is walked pixel by pixel, each step joins the corresponding
 * points of the opposite edges, and every output pixel on that segment maps
 * to the source by the same fractions; the source is sampled bilinearly
 * (12-bit fixed point, or floating point in the second variant).
 * (The splat in the other direction lives beside the perspective tools.)
 */
#include <cmath>
#include <cstdint>

#include "core/quenderlux_types.h"
#include "corrections/CORLib.h"

namespace {

struct Pt {
    double x, y;
};
Pt At(const int32_t *q, int i) { return {static_cast<double>(q[2 * i]), static_cast<double>(q[2 * i + 1])}; }
Pt Lerp(Pt a, Pt b, double f) { return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; }
double Len2(Pt a, Pt b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };

template <bool Float>
void Sample(const uint8_t *src, int32_t width, int32_t height, int32_t bpp, double sx, double sy, uint8_t *out) {
    if (!(sx >= 0 && sx <= width - 1 && sy >= 0 && sy <= height - 2)) return;
    const int32_t ix = static_cast<int32_t>(sx), iy = static_cast<int32_t>(sy);
    const bool right = ix + 1 < width;   // a neighbour past the last column has weight 0
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    const uint8_t *p00 = src + static_cast<size_t>(iy) * row + static_cast<size_t>(ix) * static_cast<size_t>(bpp);
    const uint8_t *p01 = p00 + row;
    for (int32_t c = 0; c < bpp; ++c) {
        const int32_t a = p00[c], b = right ? p00[bpp + c] : 0, d = p01[c], e = right ? p01[bpp + c] : 0;
        if constexpr (Float) {
            const double fx = sx - ix, fy = sy - iy;
            out[c] = static_cast<uint8_t>((a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy);
        } else {
            const int64_t fx = static_cast<int64_t>((sx - ix) * 4096), fy = static_cast<int64_t>((sy - iy) * 4096);
            out[c] = static_cast<uint8_t>((a * (4096 - fx) * (4096 - fy) + b * fx * (4096 - fy) + d * (4096 - fx) * fy +
                                           e * fx * fy) >> 24);
        }
    }
}

template <bool Float>
int32_t WarpCell(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S, const int32_t *D,
                 uint8_t **ppOut, int32_t outWidth, int32_t outHeight) {
    if (mode != QX_MODE_GRAY && mode != QX_MODE_RGB) return ERR_NOTSUPPORT;
    if (src == nullptr || S == nullptr || D == nullptr || ppOut == nullptr || *ppOut == nullptr || width < 1 ||
        height < 2 || outWidth < 1 || outHeight < 1)
        return 0;
    const int32_t bpp = mode == QX_MODE_GRAY ? 1 : 3;
    uint8_t *out = *ppOut;
    const Pt d[4] = {At(D, TL), At(D, TR), At(D, BL), At(D, BR)}, s[4] = {At(S, TL), At(S, TR), At(S, BL), At(S, BR)};
    const double top = Len2(d[TL], d[TR]), bottom = Len2(d[BL], d[BR]), left = Len2(d[TL], d[BL]),
                 rightE = Len2(d[TR], d[BR]);
    int edge = -1;   // 0 top, 1 bottom, 2 left, 3 right
    if (top >= bottom && top >= left && top >= rightE)
        edge = 0;
    else if (bottom >= top && bottom >= left)
        edge = 1;
    else if (left >= top && left >= bottom && left >= rightE)
        edge = 2;
    else if (rightE >= top && rightE >= bottom && rightE >= left)
        edge = 3;
    if (edge < 0) return 0;
    auto put = [&](int64_t x, int64_t y, Pt q) {
        if (x < 0 || y < 0 || x >= outWidth || y >= outHeight) return;
        Sample<Float>(src, width, height, bpp, q.x, q.y,
                      out + (static_cast<size_t>(y) * static_cast<size_t>(outWidth) + static_cast<size_t>(x)) * bpp);
    };
    const bool horizontal = edge <= 1;
    // The scanned edge's end points and span along its axis.
    const Pt e0 = edge == 0 ? d[TL] : edge == 1 ? d[BL] : edge == 2 ? d[TL] : d[TR];
    const Pt e1 = edge == 0 ? d[TR] : edge == 1 ? d[BR] : edge == 2 ? d[BL] : d[BR];
    const int64_t from = static_cast<int64_t>(horizontal ? e0.x : e0.y), to = static_cast<int64_t>(horizontal ? e1.x : e1.y);
    const double span = static_cast<double>(to - from);
    for (int64_t v = from; v <= to; ++v) {
        const double f = span > 0 ? static_cast<double>(v - from) / span : 0.0;
        // P1/Q1 on the first side, P2/Q2 on the opposite one.
        const Pt P1 = horizontal ? Lerp(d[TL], d[TR], f) : Lerp(d[TL], d[BL], f);
        const Pt P2 = horizontal ? Lerp(d[BL], d[BR], f) : Lerp(d[TR], d[BR], f);
        const Pt Q1 = horizontal ? Lerp(s[TL], s[TR], f) : Lerp(s[TL], s[BL], f);
        const Pt Q2 = horizontal ? Lerp(s[BL], s[BR], f) : Lerp(s[TR], s[BR], f);
        const double a1 = horizontal ? P1.y : P1.x, a2 = horizontal ? P2.y : P2.x;
        const int64_t steps = static_cast<int64_t>(a2) - static_cast<int64_t>(a1);
        const double along = a2 - a1;
        // The bottom and right edges are walked from their own side.
        const bool fromSecond = edge == 1 || edge == 3;
        const Pt A = fromSecond ? P2 : P1, B = fromSecond ? P1 : P2, QA = fromSecond ? Q2 : Q1, QB = fromSecond ? Q1 : Q2;
        for (int64_t j = 0; j <= steps; ++j) {
            const double t = along != 0 ? static_cast<double>(j) / std::fabs(along) : 0.0;
            const Pt q = {QA.x + t * (QB.x - QA.x), QA.y + t * (QB.y - QA.y)};
            if (horizontal) {
                const int64_t y = static_cast<int64_t>(std::lround(A.y)) + (fromSecond ? -j : j);
                put(std::lround(A.x + t * (B.x - A.x)), y, q);
            } else {
                const int64_t x = static_cast<int64_t>(std::lround(A.x)) + (fromSecond ? -j : j);
                put(x, std::lround(A.y + t * (B.y - A.y)), q);
            }
        }
    }
    return 0;
}

}  // namespace

int32_t OMRWarpCell(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                    const int32_t *D, uint8_t **ppOut, int32_t outWidth, int32_t outHeight) {
    return WarpCell<false>(src, width, height, mode, S, D, ppOut, outWidth, outHeight);
}

int32_t OMRWarpCellFloat(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                         const int32_t *D, uint8_t **ppOut, int32_t outWidth, int32_t outHeight) {
    return WarpCell<true>(src, width, height, mode, S, D, ppOut, outWidth, outHeight);
}
