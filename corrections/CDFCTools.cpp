/*
 * CDFCTools.cpp - services of the camera crop-deskew module: the rotation
 * renderer (a window of an image's rotated frame sampled with 11-bit
 * fixed-point bilinear interpolation), the colour-to-gray conversion by
 * weights or by one channel, the minimum of four values, and the helpers of
 * corner-based cropping: least-squares line fits, the angle of a line, the
 * warp of a quadrilateral onto a fixed rectangle and two boundary tracers.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"

// Holds no mutable state of its own: results go to the caller's buffers, to output pointers and to
// the NIDATA block. The renderer and the gray conversion read the pixel layout from that block and
// write the output mode or size back into it. A line travels as a, b, c of a*x + b*y + c = 0, so
// the a and b of a fit can go straight into the angle helper. Both public tracers prepare the mark
// plane and leave the contour following to Trace, with 255 meaning unmarked.
static constexpr const char kLogSource[] = "CropDeskewForCamera";

// Works backwards: for each pixel of the dw by dh window it computes the source position and
// samples there, so the result has no holes. Source position is (c*cos - r*sin, c*sin + r*cos),
// with c and r the window coordinates plus offX and offY. dst must hold the full window and is not
// cleared here.
int32_t CDFCDeskewOnly(const uint8_t *src, int32_t srcW, int32_t srcH, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       double angle, uint8_t *dst, int32_t mode, int32_t offX, int32_t offY, NIDATA *pNi) {
    const double sn = std::sin(angle), cs = std::cos(angle);
    WriteDebugLog(1, "", "", "[%s:%d] %s in: \n", kLogSource, __LINE__, __func__);
    const int32_t scan = pNi->InImage.ScanMode & 0x7F;
    int32_t srcBytes = 3, first = 0;
    // Four-byte sources override the caller's mode. In layout 16 the colour bytes start at offset
    // 1, in layout 8 at offset 0.
    if (scan == 8 || scan == 16) srcBytes = 4, first = scan == 16 ? 1 : 0, mode = 4;
    // An output mode of 0 inherits the scan mode, and the choice is stored in pNi, so it stays
    // visible after the call even when nothing is drawn.
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = static_cast<uint16_t>(pNi->InImage.ScanMode);
    const int32_t out = pNi->OutImage.OutMode & QX_OUTMODE_MODEMASK;
    const int32_t outBytes = out == 4 ? 3 : (out == 8 || out == 16) ? 4 : 0, outFirst = out == 16 ? 1 : 0;
    const int32_t dw = x1 - x0, dh = y1 - y0;
    if (dw <= 0 || dh <= 0 || srcW < 2 || srcH < 2) return 0;
    if (angle == 0.0 && offX == 0 && offY == 0 && srcW == dw && srcH == dh && (mode == 1 || mode == 3)) {
        memcpy(dst, src, static_cast<size_t>(srcW) * static_cast<size_t>(srcH) * (mode == 3 ? 3u : 1u));
        WriteDebugLog(1, "", "", "[%s:%d] %s out(Success): \n", kLogSource, __LINE__, __func__);
        return 0;
    }
    // The factors are truncated toward zero to 1/2048 units. An angle of 0.1 rad gives cosI = 2037
    // and sinI = 204. 64-bit integers leave room for the products with large coordinates.
    const int64_t cosI = static_cast<int64_t>(cs * 2048.0), sinI = static_cast<int64_t>(sn * 2048.0);
    const bool colour = mode == 3 || mode == 4;
    if (colour && outBytes == 0) return 0;   // no output layout: nothing is drawn
    for (int32_t j = 0; j < dh; ++j) {
        const int64_t r = static_cast<int64_t>(offY) + y0 + j, c0 = static_cast<int64_t>(offX) + x0;
        int64_t sx = c0 * cosI - r * sinI, sy = c0 * sinI + r * cosI;
        // One step right in the window adds (cosI, sinI) in the source. The sums are exact
        // integers, so no rounding builds up along a row beyond the truncation of the two factors.
        for (int32_t i = 0; i < dw; ++i, sx += cosI, sy += sinI) {
            const int64_t xi = sx >> 11, yi = sy >> 11;
            // The blend reads the pixel to the right and the row below, so the last usable index
            // is size - 2. Positions outside leave the destination pixel as the caller prepared
            // it.
            if (xi < 0 || yi < 0 || xi > srcW - 2 || yi > srcH - 2) continue;
            const int64_t fx = sx - xi * 2048, fy = sy - yi * 2048;
            // The four weights sum to 2048 * 2048 = 2^22, which the shift removes. With fx = 1024,
            // fy = 0 and neighbours 100 and 200 the result is 150.
            auto blend = [&](const uint8_t *p, size_t step, size_t row) {
                return static_cast<uint8_t>((p[0] * (2048 - fx) * (2048 - fy) + p[step] * fx * (2048 - fy) +
                                             (p[row] * (2048 - fx) + p[row + step] * fx) * fy) >> 22);
            };
            const size_t at = static_cast<size_t>(yi) * static_cast<size_t>(srcW) + static_cast<size_t>(xi);
            const size_t d = static_cast<size_t>(j) * static_cast<size_t>(dw) + static_cast<size_t>(i);
            if (!colour) {
                dst[d] = blend(src + at, 1, static_cast<size_t>(srcW));
                continue;
            }
            const uint8_t *p = src + at * static_cast<size_t>(srcBytes) + first;
            uint8_t *o = dst + d * static_cast<size_t>(outBytes);
            // The byte that carries no colour is zeroed: byte 0 when the colours start at 1,
            // otherwise byte 3.
            if (outBytes == 4) o[outFirst == 1 ? 0 : 3] = 0;
            for (int k = 0; k < 3; ++k)
                o[outFirst + k] = blend(p + k, static_cast<size_t>(srcBytes), static_cast<size_t>(srcW) * static_cast<size_t>(srcBytes));
        }
    }
    WriteDebugLog(1, "", "", "[%s:%d] %s out(Success): \n", kLogSource, __LINE__, __func__);
    return 0;
}

// Input of 8 bits is copied as it is; everything else is read as three bytes per pixel. Filter 0
// applies the weights, while any other filter picks a single channel and ignores them.
int32_t CDFCColor2Gray(uint8_t *dst, const uint8_t *src, int32_t w0, int32_t w1, int32_t w2, NIDATA *pNi) {
    const uint8_t filter = pNi->OutImage.Gray.ColorFilter;
    const uint32_t pixel = pNi->InImage.Pixel, lines = pNi->InImage.Line;
    WriteDebugLog(1, "", "", "[%s:%d] %s In: filter=%d, lines=%d, pixels=%d\n", kLogSource, __LINE__, __func__, filter,
                  static_cast<int>(lines), static_cast<int>(pixel));
    const size_t n = static_cast<size_t>(pixel) * lines;
    if (pNi->InImage.BitsPerPixel == 8) {
        if (dst != nullptr) {
            memcpy(dst, src, n);
            pNi->OutImage.ImageWidth = pixel;
            pNi->OutImage.ImageHeight = lines;
        }
        WriteDebugLog(1, "", "", "[%s:%d] %s Out: Success - 8 bit input so bypass\n", kLogSource, __LINE__, __func__);
        return 0;
    }
    // Without both buffers the conversion is skipped, yet the output size below is still recorded.
    if (dst != nullptr && src != nullptr) {
        const int32_t sum = w0 + w1 + w2;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = src + 3 * i;
            int32_t v;
            if (filter == 0) {
                // Weights 3, 6, 1 turn the pixel (100, 150, 50) into 1250 / 10 = 125. The
                // single-channel cases give the same value as the general formula, without a
                // division.
                if (w0 == 3 && w1 == 6 && w2 == 1) v = (3 * p[0] + 6 * p[1] + p[2]) / 10;
                else if (w0 == 1 && w1 == 0 && w2 == 0) v = p[0];
                else if (w0 == 0 && w1 == 1 && w2 == 0) v = p[1];
                else if (w0 == 0 && w1 == 0 && w2 == 1) v = p[2];
                else v = sum != 0 ? (w0 * p[0] + w1 * p[1] + w2 * p[2]) / sum : 0;   // weights of no sum give black
            } else {
                v = filter == 2 ? p[1] : filter == 3 ? p[2] : p[0];
            }
            // Negative weights can push the quotient out of byte range: weights 2, 0, -1 on (200,
            // 0, 50) give 350, stored as 255.
            dst[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
    pNi->OutImage.ImageWidth = pixel;
    pNi->OutImage.ImageHeight = lines;
    WriteDebugLog(1, "", "", "[%s:%d] %s Out: Success\n", kLogSource, __LINE__, __func__);
    return 0;
}

// Rotates only the part up to the minimum, so the other values keep their order: {5, 3, 1, 4}
// becomes {1, 5, 3, 4}. Among equal minima the first one is moved.
int32_t CDFCMinToFront(int32_t values[4]) {
    const int32_t *m = std::min_element(values, values + 4);
    std::rotate(values, const_cast<int32_t *>(m), const_cast<int32_t *>(m) + 1);
    return 0;
}

/* ---- Line fits ---------------------------------------------------------------- */

int32_t CDFCFitLine(const int32_t *xs, const int32_t *ys, int32_t n, double *pA, double *pB, double *pC, int32_t mode,
                    int64_t *pScore) {
    // Failure leaves all outputs untouched.
    if (n < 2 || mode < 1 || mode > 3) return -1;
    int64_t Sx = 0, Sy = 0;
    double Sxy = 0, Sxx = 0, Syy = 0;
    for (int32_t k = 0; k < n; ++k) {
        Sx += xs[k], Sy += ys[k];
        Sxy += static_cast<double>(static_cast<int64_t>(xs[k]) * ys[k]);
        Sxx += static_cast<double>(static_cast<int64_t>(xs[k]) * xs[k]);
        Syy += static_cast<double>(static_cast<int64_t>(ys[k]) * ys[k]);
    }
    const double N = n, X = static_cast<double>(Sx), Y = static_cast<double>(Sy);
    double aA, bA, cA, eA = 0, aB, bB, cB, eB = 0;
    // D is zero when all x are equal. Fit A, y as a function of x, then has no slope, and the
    // vertical line x = xs[0] stands in with error 0.
    const double D = N * Sxx - X * X;
    const bool degenerateA = D == 0;
    if (degenerateA) {
        aA = 1, bA = 0, cA = -xs[0];
    } else {
        // Normalised to b = 1. Points (0,1), (1,3), (2,5) give D = 6, a = -2, c = -1, which is y =
        // 2x + 1.
        bA = 1, aA = -(N * Sxy - X * Y) / D, cA = -(Sxx * Y - Sxy * X) / D;
        // Mean squared residual of a*x + y + c, expanded into the sums so that the points need no
        // second pass.
        eA = (aA * aA * Sxx + Syy + N * cA * cA + 2 * aA * Sxy + 2 * aA * cA * X + 2 * cA * Y) / N;
    }
    // Fit B swaps the axes, x as a function of y with a = 1. Its degenerate case is a horizontal
    // line, y = ys[0].
    const double Dp = N * Syy - Y * Y;
    if (Dp == 0) {
        aB = 0, bB = 1, cB = -ys[0];
    } else {
        aB = 1, bB = -(N * Sxy - Y * X) / Dp, cB = -(Syy * X - Sxy * Y) / Dp;
        eB = (bB * bB * Syy + Sxx + N * cB * cB + 2 * bB * Sxy + 2 * bB * cB * Y + 2 * cB * X) / N;
    }
    // Mode 1 forces fit B and mode 2 fit A. Mode 3 takes an exact vertical or horizontal line
    // first, then the smaller error, with ties going to A. It fails if all points coincide, since
    // no direction is defined.
    bool useA;
    if (mode == 1) useA = false;
    else if (mode == 2) useA = true;
    else if (degenerateA) {
        if (Dp == 0) return -1;
        useA = true;
    } else {
        useA = Dp != 0 && eB >= eA;
    }
    if (pA) *pA = useA ? aA : aB;
    if (pB) *pB = useA ? bA : bB;
    if (pC) *pC = useA ? cA : cB;
    if (pScore) {
        // The score drops 5 points per unit of mean squared error: an error of 3 scores 85, and 20
        // or more scores 0.
        const double e = std::fabs(useA ? eA : eB);
        *pScore = e >= 20 ? 0 : e == 0 ? 100 : static_cast<int64_t>(100 - 5 * e);
    }
    return 0;
}

// Gives degrees between -90 and 90, with b = 0 reported as 90. For a = -1, b = 1, the line y = x,
// the result is 45.
int32_t CDFCLineAngle(double a, double b, double *pAngle) {
    if (pAngle == nullptr) return ERR_BADVALUE;
    *pAngle = b == 0 ? 90.0 : std::atan(-a / b) * 57.29577951308232;
    return 0;
}

// Coordinates are signed bytes, so 0xFF counts as -1, and stride is the distance in bytes between
// successive samples. The sums stay in integers, which makes the zero test on D exact.
int32_t CDFCFitLineSigned8(const uint8_t *xs, const uint8_t *ys, int32_t stride, int32_t n, double *pSlope,
                           double *pIntercept) {
    int64_t Sx = 0, Sy = 0, Sxy = 0, Sxx = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t x = static_cast<int8_t>(xs[static_cast<size_t>(k) * static_cast<size_t>(stride)]);
        const int64_t y = static_cast<int8_t>(ys[static_cast<size_t>(k) * static_cast<size_t>(stride)]);
        Sx += x, Sy += y, Sxy += x * y, Sxx += x * x;
    }
    const int64_t D = static_cast<int64_t>(n) * Sxx - Sx * Sx;
    if (n <= 0 || D == 0) {
        *pSlope = 1000.0, *pIntercept = 0.0;
        return 90;
    }
    *pSlope = static_cast<double>(static_cast<int64_t>(n) * Sxy - Sx * Sy) / static_cast<double>(D);
    *pIntercept = (static_cast<double>(Sy) - *pSlope * static_cast<double>(Sx)) / n;
    return 0;
}

/* ---- Quadrilateral warp ------------------------------------------------------------ */

int32_t CDFCWarpQuad(const uint8_t *src, int32_t srcW, int32_t srcH, uint16_t usR, int32_t x0, int32_t x1, int32_t x2,
                     int32_t x3, int32_t y0, int32_t y1, int32_t y2, int32_t y3, uint8_t **ppDes, uint32_t *pDesW,
                     uint32_t *pDesH, NIDATA *pNi) {
    constexpr int32_t OW = 1172, OH = 1046;
    *pDesW = OW, *pDesH = OH;
    // A buffer passed in must hold 1172 * 1046 * 3 bytes. One allocated here belongs to the
    // caller, also when the depth check below returns an error.
    if (*ppDes == nullptr) *ppDes = static_cast<uint8_t *>(AllocateMemory(nullptr, static_cast<size_t>(OW) * OH * 3, 0x40));
    if (*ppDes == nullptr) return ERR_LOWMEMORY;
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    if (bits != 8 && bits != 24) return ERR_NOTSUPPORT;
    if (bits == 24) {
        uint8_t *out = *ppDes;
        for (int32_t j = 0; j < OH; ++j)
            for (int32_t i = 0; i < OW; ++i) {
                // u and v stay below 1, so the far edges of the quadrilateral are approached but
                // not sampled.
                const double u = static_cast<double>(i) / OW, v = static_cast<double>(j) / OH;
                // Corner 1 lies along u from corner 0, corner 2 along v, and corner 3 opposite.
                // The u*v term vanishes for a parallelogram. With x0 = x2 = 100 and x1 = x3 =
                // 1272, column i samples X = 100 + i.
                const double X = x0 + (x1 - x0) * u + (x2 - x0) * v + (static_cast<double>(x3) - x1 - x2 + x0) * u * v;
                const double Y = y0 + (y1 - y0) * u + (y2 - y0) * v + (static_cast<double>(y3) - y1 - y2 + y0) * u * v;
                // Rows and columns are bounded by the source on both axes.
                if (!(X >= 0 && Y >= 0 && X <= srcW - 2 && Y <= srcH - 2)) continue;
                const int32_t ix = static_cast<int32_t>(X), iy = static_cast<int32_t>(Y);
                const double fx = X - ix, fy = Y - iy;
                const uint8_t *p = src + (static_cast<size_t>(iy) * static_cast<size_t>(srcW) + static_cast<size_t>(ix)) * 3;
                const size_t row = static_cast<size_t>(srcW) * 3;
                for (int k = 0; k < 3; ++k) {
                    const double val = p[k] * (1 - fx) * (1 - fy) + p[k + 3] * fx * (1 - fy) + p[row + k] * (1 - fx) * fy +
                                       p[row + k + 3] * fx * fy;
                    out[(static_cast<size_t>(j) * OW + static_cast<size_t>(i)) * 3 + static_cast<size_t>(k)] = static_cast<uint8_t>(val);
                }
            }
    }
    DebugSaveImage(0, *ppDes, OW, OH, 3 * OW, 4, usR, usR, "CropDeskewForCamera_out.tif");
    return 0;
}

/* ---- Boundary tracers -------------------------------------------------------------- */

namespace {

// Neighbour offsets clockwise from the upper left (y down).
constexpr int32_t kDX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int32_t kDY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// One Moore-neighbour trace from s, marking with `label`; the list gets
// `first` as its first entry when it is not negative. Returns true for a
// closed trace within the step limit.
bool Trace(const uint8_t *mask, int32_t w, int32_t h, int64_t s, uint8_t *mark, uint8_t label, int64_t first,
           uint32_t *pLen) {
    // Bounds the walk, so a path that never returns to s still ends. Each step adds at most one
    // list entry, so limit + 10 entries also cover `first`.
    const int64_t limit = (static_cast<int64_t>(w) + h) * 12;
    QXBlock listBlock(qxMulSize(static_cast<size_t>(limit + 10), sizeof(int64_t)));
    int64_t *list = listBlock.get<int64_t>();
    int64_t count = 0;
    if (list != nullptr && first >= 0) list[count++] = first;
    auto at = [&](int64_t p, int d) -> int64_t {
        const int64_t x = p % w + kDX[d], y = p / w + kDY[d];
        if (x < 0 || y < 0 || x >= w || y >= h) return -1;   // outside counts as background
        return y * w + x;
    };
    auto value = [&](int64_t p) -> int32_t { return p < 0 ? 0 : mask[p]; };
    mark[s] = label;
    // First backtrack: the first neighbour, from "up" on, brighter than the one before it.
    int64_t back = s;
    // Indices run clockwise with 0 the upper left, so d = 1 compares "up" with the upper left. If
    // no neighbour is brighter than its predecessor, as inside a solid area or at an isolated
    // pixel, back stays at s and the trace fails in its first step.
    for (int d = 1; d <= 8; ++d) {
        const int64_t cur = at(s, d % 8), prev = at(s, d - 1);
        if (value(cur) > value(prev)) {
            back = cur;
            break;
        }
    }
    int64_t p = s, steps = 0;
    bool closed = false;
    while (steps < limit) {
        ++steps;
        int start = -1;
        for (int d = 0; d < 8; ++d)
            if (back >= 0 && at(p, d) == back) start = d;
        // A backtrack outside the image is -1 and matches no direction, so such a trace also stops
        // here unclosed.
        if (start < 0) break;   // the backtrack is no neighbour: failure
        // The neighbour before the backtrack's position leads when the
        // backtrack itself is the next pixel (the first step).
        int64_t next = -1, before = at(p, (start + 7) % 8);
        // Scans clockwise from the backtrack to the first pixel of 255, remembering the cell just
        // before it.
        for (int k = 0; k < 8; ++k) {
            const int d = (start + k) % 8;
            const int64_t q = at(p, d);
            if (value(q) == 255) {
                next = q;
                break;
            }
            before = q;
        }
        if (next < 0) break;
        // Only unmarked pixels are labelled and listed, so undoing a failed trace does not erase
        // labels from earlier ones.
        if (mark[next] == 255) {
            mark[next] = label;
            if (list != nullptr && count < limit + 10) list[count++] = next;
        }
        // The two are consecutive cells of the ring around the old p and therefore touch, which
        // lets the next step find the backtrack among its neighbours.
        back = before, p = next;
        // The walk ends at the first return to s. A 2 by 2 block with background around it closes
        // after 4 steps.
        if (p == s) {
            closed = true;
            break;
        }
    }
    *pLen = static_cast<uint32_t>(steps);
    // Closing exactly on the last permitted step counts as a failure.
    if (closed && steps < limit) return true;
    if (list != nullptr)
        for (int64_t k = 0; k < count; ++k) mark[list[k]] = 255;
    return false;
}

}  // namespace

// A start outside the image returns before anything is written. *pCount is only incremented, so
// the caller sets its starting value; *pLen receives the step count even for a failed trace.
int32_t CDFCTraceBoundary(const uint8_t *mask, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *mark,
                          uint32_t *pCount, uint32_t *pLen) {
    if (w < 1 || h < 1 || x < 0 || y < 0 || x >= w || y >= h) return 0;
    memset(mark, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
    if (Trace(mask, w, h, static_cast<int64_t>(y) * w + x, mark, 1, -1, pLen)) ++*pCount;
    return 0;
}

// Scans row by row for left edges of solid areas and runs one trace per hit. *pLen keeps the
// length of the latest trace, closed or not.
int32_t CDFCTraceBoundaries(const uint8_t *mask, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *mark,
                            uint32_t *pCount, uint32_t *pLen) {
    if (w < 1 || h < 1) return 0;
    memset(mark, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
    // The trigger pattern is 5 pixels wide, so narrower masks only get their mark plane reset.
    if (w < 5 || x < 0 || y < 0 || x >= w || y >= h) return 0;
    uint8_t label = 1;
    auto px = [&](int32_t cx, int32_t cy) { return mask[static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx)]; };
    for (int32_t ty = 0; ty <= h - 3; ++ty)
        for (int32_t tx = 0; tx <= w - 5; ++tx) {
            // When *pCount enters as 0 the labels run from 1 to 254 and never collide with 255,
            // the unmarked value.
            if (*pCount >= 254) return 0;
            if (px(tx, ty) != 0) continue;
            bool trigger = true;
            for (int k = 1; k <= 4 && trigger; ++k) trigger = px(tx + k, ty) == 255;
            // The two rows below are tested only from tx + 2 on, so an edge that slants slightly
            // to the right still triggers.
            for (int r = 1; r <= 2 && trigger; ++r)
                for (int k = 2; k <= 4 && trigger; ++k) trigger = px(tx + k, ty + r) == 255;
            const size_t right = static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx + 1);
            // A right neighbour that already carries a label belongs to an earlier trace and
            // starts no new one.
            if (!trigger || mark[right] != 255) continue;
            // Every trace starts at the fixed pixel of the arguments (the
            // trigger's right neighbour leads its list).
            if (Trace(mask, w, h, static_cast<int64_t>(y) * w + x, mark, label, static_cast<int64_t>(right), pLen)) {
                ++*pCount;
                ++label;
            }
        }
    return 0;
}
