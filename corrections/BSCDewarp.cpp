/*
 * BSCDewarp.cpp - the flattening half of book-scan correction: the turn of
 * each page measured from the contours of its text and edges, the two page
 * quadrilaterals between the outer edges and the binding line sampled as
 * 17 x 17 grids of source points, the pages rendered upright side by side
 * (or one above the other) through their grids, and the curved-page helpers
 * (a page grid whose edges bend towards the binding along cubic curves, a
 * quadratic profile table and a grid drawer for checking by eye).
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"
#include "punchhole/punchhole.h"
#include "toolkit/primitives.h"

// Measures how far each page is turned, lays a grid of source points over each page and draws both
// pages through those grids into one new image. Control runs from BSCGetPageAngle to
// BSCBuildDewarpGrid to BSCDewarpPages, which calls BSCRemapPage once per page; the results travel
// only through the arguments. Page 0 lies left of or above the binding line and page 1 on the
// other side. A page's grid is 289 points stored as i * 17 + j, with i running left to right and j
// top to bottom, page 1 following page 0. The grids must be in the coordinates of the image being
// rendered, so a caller that measured on a reduced image scales them first.
static constexpr const char kLogSource[] = "BSCBookScanCorrection";

namespace {

constexpr double kPi = 3.14159265358979323846;

// cos and sin of whole degrees in 10-bit fixed point, truncated toward zero.
void TurnPair(int32_t degrees, int32_t *C, int32_t *S) {
    // Truncation toward zero keeps the pair for -d the mirror of the pair for d: 45 degrees gives
    // 724 and 724, -45 gives 724 and -724. Rounding down would give -725 and make Turn::back
    // disagree with Turn::into.
    const double r = degrees * kPi / 180.0;
    *C = static_cast<int32_t>(std::cos(r) * 1024.0);
    *S = static_cast<int32_t>(std::sin(r) * 1024.0);
}

// Rotation between image coordinates (x, y) and a page frame (u, v) in which u grows from the
// outer edge towards the binding. The second pair must come from the negated angle, otherwise
// back() does not undo into().
struct Turn {
    int32_t C, S;     // into the page frame
    int32_t Ci, Si;   // back into the image
    // The shift drops the 10 fraction bits and rounds down, so a trip through into() and back()
    // can land slightly off the starting pixel. At 90 degrees C is 0 and S is 1024, which gives u
    // = -y and v = x.
    void into(int64_t x, int64_t y, int64_t *u, int64_t *v) const {
        *u = (C * x - S * y) >> 10;
        *v = (S * x + C * y) >> 10;
    }
    void back(int64_t u, int64_t v, int64_t *x, int64_t *y) const {
        *x = (u * Ci - v * Si) >> 10;
        *y = (u * Si + v * Ci) >> 10;
    }
};

// Saturates instead of wrapping, so a far-off intersection stays far off on the same side when it
// is stored in a 32-bit point or extent.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t Length(int64_t dx, int64_t dy) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

}  // namespace

/* ---- Page angle ---------------------------------------------------------------- */

int32_t BSCGetPageAngle(const uint8_t * /*mask*/, int32_t w, int32_t h, const IntLine *line,
                        const SketchContour *contours, int32_t angles[2]) {
    // Set before anything can fail, so an early return still leaves both pages unturned.
    angles[0] = angles[1] = 0;
    // No projection of an image point is longer than the diagonal, so adding R turns the signed
    // projections into indices of a table with 2 * R bins.
    const int64_t R = static_cast<int64_t>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h)) + 1;
    const size_t bins = static_cast<size_t>(2 * R);
    QXBlock hist(qxMulSize(bins, 4, sizeof(int32_t)));
    if (!hist.ok()) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Error! Allocate memory fail.\n", kLogSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    // Indexed by page and then by projection axis; the four histograms share one block so that one
    // memset clears them all.
    int32_t *H[2][2] = {{hist.get<int32_t>(), hist.get<int32_t>() + bins},
                        {hist.get<int32_t>() + 2 * bins, hist.get<int32_t>() + 3 * bins}};
    const int64_t a = line->a, b = line->b, c = line->c;
    // The line's expression equals c at the image origin, so multiplying by the sign of c makes it
    // positive on the origin's side. That side is page 0 whichever way the line's coefficients are
    // signed.
    const int64_t s = c >= 1 ? 1 : -1;
    // The line's expression is the distance times the length of (a, b), so the limit carries the
    // same factor and no division is needed. The distance itself is (w + h) / 8, for example 175
    // pixels for an 800 x 600 image.
    const int64_t D = static_cast<int64_t>((w + h) * std::sqrt(static_cast<double>(a * a + b * b)) * 0.125);
    auto far = [&](int64_t x, int64_t y) { return std::llabs(a * x + b * y + c) >= D; };
    int32_t best[2] = {0, 0};
    // Ninety whole-degree steps are enough because both axes are scored: turning a further 90
    // degrees would only swap the two histograms.
    for (int32_t theta = -45; theta <= 44; ++theta) {
        int64_t C, S;
        if (theta == -45) {
            C = static_cast<int64_t>(0.7071067811865476 * 1024.0);
            S = static_cast<int64_t>(-0.7071067811865475 * 1024.0);
        } else {
            int32_t c32, s32;
            TurnPair(theta, &c32, &s32);
            C = c32, S = s32;
        }
        // The counts belong to one trial angle; leftovers from the previous one would blur the
        // peaks being compared.
        memset(hist.get(), 0, hist.size());
        for (int64_t k = 0; k < contours->lOuterNum; ++k) {
            const SCContour &ct = contours->pOuter[k];
            // Contours reaching into the outer 1/64 of the image are left out. For w = 640 the box
            // must lie between columns 10 and 630.
            if (ct.lLeft < (w >> 6) || ct.lRight > ((63 * w) >> 6) || ct.lTop < (h >> 6) || ct.lBottom > ((63 * h) >> 6))
                continue;
            // One box corner too near the binding is enough to drop a contour, which also keeps
            // out the binding's own edges.
            if (!far(ct.lLeft, ct.lTop) || !far(ct.lRight, ct.lTop) || !far(ct.lLeft, ct.lBottom) ||
                !far(ct.lRight, ct.lBottom))
                continue;
            // The whole contour is counted for the page that holds its centre, unlike the grid
            // building, which sorts point by point.
            const int side = (a * ct.lCenterX + b * ct.lCenterY + c) * s > 0 ? 0 : 1;
            for (int64_t p = 0; p < ct.lPointNum; ++p) {
                const int64_t x = ct.pPoints[p].x, y = ct.pPoints[p].y;
                const int64_t i0 = ((C * x - S * y) >> 10) + R, i1 = ((S * x + C * y) >> 10) + R;
                if (i0 >= 0 && i0 < 2 * R) ++H[side][0][i0];
                if (i1 >= 0 && i1 < 2 * R) ++H[side][1][i1];
            }
        }
        for (int side = 0; side < 2; ++side) {
            // A straight edge or a line of text parallel to an axis piles its points into few
            // bins, so the right turn shows as the tallest peaks. Both axes count, so upright and
            // level structures support each other.
            const int32_t score = *std::max_element(H[side][0], H[side][0] + bins) +
                                  *std::max_element(H[side][1], H[side][1] + bins);
            // Strictly greater: on a tie the smaller angle, tried first, stays. A page with no
            // usable contour scores 0 throughout and keeps angle 0.
            if (score > best[side]) best[side] = score, angles[side] = theta;
        }
    }
    return 0;
}

/* ---- Dewarp grid ----------------------------------------------------------------- */

int32_t BSCBuildDewarpGrid(const uint8_t * /*working*/, int32_t w, int32_t h, int32_t /*resolution*/,
                           const uint8_t *maskA, const uint8_t * /*maskB*/, const SketchContour *contours,
                           const IntLine *line, const int32_t pageAngles[2], BSCPoint grids[578],
                           int32_t pageWidths[2], int32_t pageHeights[2]) {
    const int64_t a = line->a, b = line->b, c = line->c;
    // The two ends of the binding line within the image: at the first and last column for a flat
    // line, at the first and last row for a steep one. A zero divisor falls back to coordinate 0.
    int64_t P0x, P0y, P1x, P1y;
    if (!line->steep) {
        P0x = 0, P0y = b ? -c / b : 0;
        P1x = w - 1, P1y = b ? (-a * (w - 1) - c) / b : 0;
    } else {
        P0x = a ? -c / a : 0, P0y = 0;
        P1x = a ? (-b * (h - 1) - c) / a : 0, P1y = h - 1;
    }
    Turn turn[2];
    // The base turns bring the binding to the high-u side of both frames, so the code below treats
    // the pages alike. With page angles of 0, a steep line gives u = x, v = y for page 0 and u =
    // -x, v = -y for page 1; a flat line gives u = y, v = -x and u = -y, v = x.
    for (int p = 0; p < 2; ++p) {
        const int32_t phi = line->steep ? (p == 0 ? pageAngles[0] : pageAngles[1] + 180)
                                        : (p == 0 ? pageAngles[0] - 90 : pageAngles[1] + 90);
        TurnPair(phi, &turn[p].C, &turn[p].S);
        TurnPair(-phi, &turn[p].Ci, &turn[p].Si);
    }
    IntLine frameLine[2];
    int64_t minU[2], minV[2], maxV[2];
    // u of the page's binding line at height v (the line runs down the
    // frame; a line lying flat in the frame gives its first end's u).
    auto uLine = [&](int p, int64_t v) -> int64_t {
        const IntLine &L = frameLine[p];
        if (L.a == 0) return 0;
        return (-static_cast<int64_t>(L.b) * v - L.c) / L.a;
    };
    for (int p = 0; p < 2; ++p) {
        int64_t u0, v0, u1, v1;
        turn[p].into(P0x, P0y, &u0, &v0);
        turn[p].into(P1x, P1y, &u1, &v1);
        LineFromTwoPoints(Clamp32(u0), Clamp32(v0), Clamp32(u1), Clamp32(v1), &frameLine[p]);
        // These starting values lie beyond any rotated image point, so the first point replaces
        // them. A page that gets no point keeps them and its extents become meaningless; the
        // function still returns 0, so the caller has to check the extents.
        minU[p] = minV[p] = w + h;
        maxV[p] = -(static_cast<int64_t>(w) + h);
        // Bit 0 of the mask is the page number. Coordinates outside the image give -1, which
        // matches neither page and avoids reading past the mask.
        auto sideOf = [&](int64_t x, int64_t y) {
            if (x < 0 || y < 0 || x >= w || y >= h) return -1;
            return maskA[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 1;
        };
        for (int64_t k = 0; k < contours->lOuterNum; ++k) {
            const SCContour &ct = contours->pOuter[k];
            if (sideOf(ct.lLeft, ct.lTop) != p && sideOf(ct.lRight, ct.lTop) != p && sideOf(ct.lLeft, ct.lBottom) != p &&
                sideOf(ct.lRight, ct.lBottom) != p)
                continue;
            for (int64_t q = 0; q < ct.lPointNum; ++q) {
                const int64_t x = ct.pPoints[q].x, y = ct.pPoints[q].y;
                // A contour crossing the binding is visited for both pages, and each takes only
                // the points on its own side; otherwise the outer extent of one page would stretch
                // across the other.
                if (sideOf(x, y) != p) continue;
                int64_t u, v;
                turn[p].into(x, y, &u, &v);
                minU[p] = std::min(minU[p], u);
                minV[p] = std::min(minV[p], v);
                maxV[p] = std::max(maxV[p], v);
            }
        }
    }
    // The common binding segment from the B and C corners of both pages.
    int64_t Bx[2], By[2], Cx[2], Cy[2];
    // Where the top and bottom of each page's extent meet the binding line, turned back into image
    // coordinates so that the two pages can be compared.
    for (int p = 0; p < 2; ++p) {
        turn[p].back(uLine(p, minV[p]), minV[p], &Bx[p], &By[p]);
        turn[p].back(uLine(p, maxV[p]), maxV[p], &Cx[p], &Cy[p]);
    }
    int64_t E1x, E1y, E2x, E2y;
    // The pages' v axes run in opposite directions, so the B corner of one page is compared with
    // the C corner of the other. The outermost candidate wins at each end: with a steep line,
    // pages spanning rows 40 to 900 and 25 to 880 share the segment from 25 to 900.
    if (!line->steep) {
        const bool b0 = Bx[0] > Cx[1];
        E1x = b0 ? Bx[0] : Cx[1], E1y = b0 ? By[0] : Cy[1];
        const bool c0 = Cx[0] < Bx[1];
        E2x = c0 ? Cx[0] : Bx[1], E2y = c0 ? Cy[0] : By[1];
    } else {
        const bool b0 = By[0] < Cy[1];
        E1x = b0 ? Bx[0] : Cx[1], E1y = b0 ? By[0] : Cy[1];
        const bool c0 = Cy[0] > By[1];
        E2x = c0 ? Cx[0] : Bx[1], E2y = c0 ? Cy[0] : By[1];
    }
    for (int p = 0; p < 2; ++p) {
        int64_t u, vE1, vE2;
        turn[p].into(E1x, E1y, &u, &vE1);
        turn[p].into(E2x, E2y, &u, &vE2);
        // Page 1 is turned half a circle further than page 0, so the end that is first along v for
        // one page is last for the other. Without the swap its height would come out negative.
        const int64_t vTop = p == 0 ? vE1 : vE2, vBottom = p == 0 ? vE2 : vE1;
        const int64_t Au = minU[p], Av = vTop;
        // Corner offsets from the outer top corner A. Both ends of the outer edge sit at the same
        // smallest u, so only the binding side can slant, and the wider of its two ends sets the
        // page width.
        const int64_t Bu = uLine(p, vTop) - Au, Cu = uLine(p, vBottom) - Au, Cv = vBottom - Av, Dv = vBottom - Av;
        pageWidths[p] = Clamp32(std::max(Bu, Cu) + 1);
        pageHeights[p] = Clamp32(Dv + 1);
        int64_t gu[17][17], gv[17][17];
        gu[0][0] = gv[0][0] = 0;
        gu[16][0] = Bu, gv[16][0] = 0;
        gu[16][16] = Cu, gv[16][16] = Cv;
        gu[0][16] = 0, gv[0][16] = Dv;
        for (int i = 1; i < 16; ++i) {
            gu[i][0] = (i * Bu) >> 4, gv[i][0] = 0;
            gu[i][16] = (i * Cu) >> 4, gv[i][16] = (16 * Dv + i * (Cv - Dv)) >> 4;
        }
        for (int i = 0; i <= 16; ++i)
            for (int j = 1; j < 16; ++j) {
                // Each inner point is blended between the top and bottom edge points of its column
                // in sixteenths, so j = 4 takes 12 parts of the top and 4 of the bottom. Both
                // edges must be complete before this loop.
                gu[i][j] = ((16 - j) * gu[i][0] + j * gu[i][16]) >> 4;
                gv[i][j] = ((16 - j) * gv[i][0] + j * gv[i][16]) >> 4;
            }
        BSCPoint *g = grids + p * 289;
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j) {
                // Renumbers the frame's points into image order. Page 1 beside a steep line is
                // reversed on both axes, while pages at a flat line exchange their axes because u
                // runs along the image's y there.
                int oi = i, oj = j;
                if (line->steep) {
                    if (p == 1) oi = 16 - i, oj = 16 - j;
                } else if (p == 0) {
                    oi = j, oj = 16 - i;
                } else {
                    oi = 16 - j, oj = i;
                }
                int64_t x, y;
                turn[p].back(gu[oi][oj] + Au, gv[oi][oj] + Av, &x, &y);
                g[i * 17 + j] = {Clamp32(x), Clamp32(y)};
            }
        // Across a flat binding the frame stands a quarter turn from the
        // image: its width runs along the image's y, its height along x,
        // while the rearranged grid is read with the width along x.
        if (!line->steep) std::swap(pageWidths[p], pageHeights[p]);
    }
    return 0;
}

/* ---- Rendering ------------------------------------------------------------------- */

namespace {

// Zero marks an unsupported mode; the callers test for it before using the size.
int32_t ModeBytes(int32_t mode) {
    return mode == 2 ? 1 : mode == 4 ? 3 : (mode == 8 || mode == 16) ? 4 : 0;
}

// One bilinear sample with 7-bit weights; outside columns and rows hand
// their weight to the inside neighbour, a sample wholly outside is black.
template <int Channels>
bool Sample(const uint8_t *src, int32_t W, int32_t H, int32_t bpp, int32_t first, int32_t px, int32_t py,
            int32_t out[3]) {
    // The shift rounds down and the mask stays non-negative, also left of the image: px = -1 gives
    // column -1 with fraction 127, and px = 320 gives column 2 with fraction 64.
    const int32_t x0 = px >> 7, y0 = py >> 7, fx = px & 127, fy = py & 127;
    int32_t xs[2] = {x0, x0 + 1}, ys[2] = {y0, y0 + 1}, wx[2], wy[2];
    auto weights = [](int32_t p0, int32_t n, int32_t f, int32_t wgt[2]) {
        const bool in0 = p0 >= 0 && p0 < n, in1 = p0 + 1 >= 0 && p0 + 1 < n;
        if (in0 && in1) wgt[0] = 128 - f, wgt[1] = f;
        else if (in1) wgt[0] = 0, wgt[1] = 128;
        else if (in0) wgt[0] = 128, wgt[1] = 0;
        else return false;
        return true;
    };
    if (!weights(x0, W, fx, wx) || !weights(y0, H, fy, wy)) return false;
    int32_t acc[3] = {0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int32_t wgt = wx[i] * wy[j];
            // This skip is also the bounds check: a neighbour outside the image always has weight
            // 0, so its address is never formed.
            if (wgt == 0) continue;
            const uint8_t *p = src + (static_cast<size_t>(ys[j]) * static_cast<size_t>(W) + static_cast<size_t>(xs[i])) *
                                         static_cast<size_t>(bpp) + first;
            for (int k = 0; k < Channels; ++k) acc[k] += p[k] * wgt;
        }
    // The weights of each axis add to 128, so the products add to 16384 and a shift by 14 restores
    // the 0 to 255 range.
    for (int k = 0; k < Channels; ++k) out[k] = acc[k] >> 14;
    return true;
}

}  // namespace

void BSCRemapPage(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, int32_t pageW, int32_t pageH,
                  int32_t xOff, int32_t yOff, const BSCPoint *grid, int32_t outW, int32_t outH, int32_t outMode,
                  uint8_t *output) {
    const int32_t sb = ModeBytes(srcMode), ob = ModeBytes(outMode);
    if (sb == 0 || ob == 0 || (sb == 1 && ob != 1)) return;   // a gray page is never drawn in colour
    const int32_t sFirst = srcMode == 16 ? 1 : 0, oFirst = outMode == 16 ? 1 : 0;
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 16; ++j) {
            // A cell ends one pixel before the next begins, so the cells tile the page without gap
            // or overlap: a width of 100 gives columns 0 to 5, 6 to 11, 12 to 17 and so on. Pages
            // under 16 pixels produce empty cells, which are skipped.
            const int32_t cx0 = xOff + ((i * pageW) >> 4), cx1 = xOff + (((i + 1) * pageW) >> 4) - 1;
            const int32_t cy0 = yOff + ((j * pageH) >> 4), cy1 = yOff + (((j + 1) * pageH) >> 4) - 1;
            const int32_t nC = cx1 - cx0 + 1, nR = cy1 - cy0 + 1;
            if (nC <= 0 || nR <= 0) continue;
            const BSCPoint &p00 = grid[i * 17 + j], &p01 = grid[i * 17 + j + 1];
            const BSCPoint &p10 = grid[(i + 1) * 17 + j], &p11 = grid[(i + 1) * 17 + j + 1];
            for (int32_t r = 0; r < nR; ++r) {
                const int32_t Y = cy0 + r;
                if (Y < 0 || Y >= outH) continue;
                double lx, ly, rx, ry;
                // A single row takes the cell's upper points, since the blend below would divide
                // by nR - 1 = 0. The nC > 1 test guards the columns the same way.
                if (nR == 1) {
                    lx = p00.x, ly = p00.y, rx = p10.x, ry = p10.y;
                } else {
                    const int64_t a = nR - 1 - r;
                    lx = static_cast<double>(p00.x * a + p01.x * static_cast<int64_t>(r)) / (nR - 1);
                    ly = static_cast<double>(p00.y * a + p01.y * static_cast<int64_t>(r)) / (nR - 1);
                    rx = static_cast<double>(p10.x * a + p11.x * static_cast<int64_t>(r)) / (nR - 1);
                    ry = static_cast<double>(p10.y * a + p11.y * static_cast<int64_t>(r)) / (nR - 1);
                }
                for (int32_t cc = 0; cc < nC; ++cc) {
                    const int32_t X = cx0 + cc;
                    if (X < 0 || X >= outW) continue;
                    double sx = lx, sy = ly;
                    if (nC > 1) {
                        sx = (lx * (nC - 1 - cc) + rx * cc) / (nC - 1);
                        sy = (ly * (nC - 1 - cc) + ry * cc) / (nC - 1);
                    }
                    const double fx = sx * 128.0, fy = sy * 128.0;
                    // Written as a negated comparison so that NaN is rejected too. The limit keeps
                    // the conversion to 32 bits defined and still allows source positions beyond
                    // seven million pixels.
                    if (!(std::fabs(fx) < 1e9) || !(std::fabs(fy) < 1e9)) continue;
                    const int32_t px = static_cast<int32_t>(fx), py = static_cast<int32_t>(fy);
                    uint8_t *o = output + (static_cast<size_t>(Y) * static_cast<size_t>(outW) + static_cast<size_t>(X)) *
                                              static_cast<size_t>(ob);
                    int32_t v[3];
                    if (sb == 1) {
                        if (Sample<1>(src, W, H, 1, 0, px, py, v)) o[0] = static_cast<uint8_t>(v[0]);
                        continue;
                    }
                    // A sample outside the source leaves the output pixel untouched, so the
                    // buffer's earlier content shows there.
                    if (!Sample<3>(src, W, H, sb, sFirst, px, py, v)) continue;
                    if (ob == 1) {
                        // The weights add to 32, so white stays 255 after the shift; channel
                        // values 200, 100 and 50 give 4050 >> 5 = 126.
                        o[0] = static_cast<uint8_t>((10 * v[0] + 19 * v[1] + 3 * v[2]) >> 5);
                    } else {
                        // Three bytes are written per pixel; in four-byte modes the remaining byte
                        // keeps the buffer's value.
                        for (int k = 0; k < 3; ++k) o[oFirst + k] = static_cast<uint8_t>(v[k]);
                    }
                }
            }
        }
}

int32_t BSCDewarpPages(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, uint8_t steep, const BSCPoint grids[578],
                       const int32_t pageWidths[2], const int32_t pageHeights[2], int32_t outMode, uint8_t **ppDest,
                       uint32_t *pOutWidth, uint32_t *pOutHeight) {
    const BSCPoint *g0 = grids, *g1 = grids + 289;
    auto G = [](const BSCPoint *g, int i, int j) { return g[i * 17 + j]; };
    auto len = [](BSCPoint p, BSCPoint q) { return Length(static_cast<int64_t>(p.x) - q.x, static_cast<int64_t>(p.y) - q.y); };
    const int64_t W0 = pageWidths[0], W1 = pageWidths[1], H0 = pageHeights[0], H1 = pageHeights[1];
    int64_t outW, outH, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (steep) {
        // The pages are aligned at whichever end of page 0, top or bottom, has the longer edge.
        // The offset between the two binding corners at that end is then carried over to the
        // output.
        const bool atTop = len(G(g0, 0, 16), G(g0, 16, 16)) < len(G(g0, 0, 0), G(g0, 16, 0));
        const BSCPoint a = atTop ? G(g1, 0, 0) : G(g1, 0, 16), b = atTop ? G(g0, 16, 0) : G(g0, 16, 16);
        int64_t gap = len(a, b);
        if (static_cast<int64_t>(a.y) - b.y < 0) gap = -gap;
        // A positive gap lowers page 1, a negative one lowers page 0, so neither offset is ever
        // negative. With heights 900 and 880, a gap of 30 gives an output height of 910 and a gap
        // of -30 gives 930.
        if (gap >= 0) outH = std::max(H1 + gap, H0), y1 = gap;
        else outH = std::max(H0 - gap, H1), y0 = -gap;
        outW = W0 + W1, x1 = W0;
    } else {
        // The same alignment with the axes exchanged: the left and right edges of page 0 are
        // compared, and the gap shifts one page sideways.
        const bool atLeft = len(G(g0, 16, 0), G(g0, 16, 16)) < len(G(g0, 0, 0), G(g0, 0, 16));
        const BSCPoint a = atLeft ? G(g1, 0, 0) : G(g1, 16, 0), b = atLeft ? G(g0, 0, 16) : G(g0, 16, 16);
        int64_t gap = len(a, b);
        if (static_cast<int64_t>(a.x) - b.x < 0) gap = -gap;
        if (gap >= 0) outW = std::max(W1 + gap, W0), x1 = gap;
        else outW = std::max(W0 - gap, W1), x0 = -gap;
        outH = H0 + H1, y1 = H0;
    }
    *pOutWidth = static_cast<uint32_t>(outW);
    *pOutHeight = static_cast<uint32_t>(outH);
    *ppDest = nullptr;
    const int32_t ob = ModeBytes(outMode);
    // Negative extents become 0 before the conversion to size_t, where they would turn into huge
    // values.
    const auto bytes = qxMulSize(static_cast<size_t>(std::max<int64_t>(outW, 0)), static_cast<size_t>(std::max<int64_t>(outH, 0)),
                                 static_cast<size_t>(ob));
    // The output is always a new block, because its size is known only here. An unsupported mode
    // or an unusable size skips the allocation and ends in the same error as exhausted memory; the
    // output sizes have been written by then.
    if (ob != 0 && outW > 0 && outH > 0 && outW <= INT32_MAX && outH <= INT32_MAX && bytes && *bytes <= UINT32_MAX)
        *ppDest = static_cast<uint8_t *>(AllocateMemory(nullptr, *bytes, 0x40));
    if (*ppDest == nullptr) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Error! Allocate memory fail.\n", kLogSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    const int32_t oW = static_cast<int32_t>(outW), oH = static_cast<int32_t>(outH);
    BSCRemapPage(src, W, H, srcMode, static_cast<int32_t>(W0), static_cast<int32_t>(H0), static_cast<int32_t>(x0),
                 static_cast<int32_t>(y0), g0, oW, oH, outMode, *ppDest);
    BSCRemapPage(src, W, H, srcMode, static_cast<int32_t>(W1), static_cast<int32_t>(H1), static_cast<int32_t>(x1),
                 static_cast<int32_t>(y1), g1, oW, oH, outMode, *ppDest);
    return 0;
}

/* ---- Curved-page helpers ----------------------------------------------------------- */

namespace {

// One page edge: straight up to its bend, then a cubic up to the binding corner.
struct Edge {
    int32_t xS, yS, xE, yE, straight;
    int32_t y(int32_t x) const {
        // The cubic starts with slope 0, so the bend is smooth provided yS equals the straight
        // level. For a rise of 80 the halfway point has climbed only 80 / 8 = 10; most of the rise
        // lies near the binding.
        if (x < xS) return straight;
        const double span = static_cast<double>(xE) - xS;
        if (span == 0) return yE;
        const double t = (static_cast<double>(x) - xS) / span;
        return Clamp32(static_cast<int64_t>(yS + (static_cast<double>(yE) - yS) * t * t * t));
    }
};

}  // namespace

void BSCBuildCurvedPageGrid(int32_t xSTop, int32_t ySTop, int32_t xETop, int32_t yETop, int32_t xSBottom,
                            int32_t ySBottom, int32_t xEBottom, int32_t yEBottom, int32_t H, BSCPoint grid[289]) {
    auto at = [&](int i, int j) -> BSCPoint & { return grid[i * 17 + j]; };
    const Edge top{xSTop, ySTop, xETop, yETop, 0}, bottom{xSBottom, ySBottom, xEBottom, yEBottom, H - 1};
    at(0, 0) = {0, 0};
    at(16, 0) = {xETop, yETop};
    at(0, 16) = {0, H - 1};
    at(16, 16) = {xEBottom, yEBottom};
    for (int j = 1; j < 16; ++j) at(0, j) = {0, static_cast<int32_t>((static_cast<int64_t>(j) * (H - 1)) >> 4)};
    // The edge reaching further right leads and is cut into equal steps of x. The other edge is
    // fitted to it afterwards, because its shorter reach has to hold the same number of points.
    const bool bottomLeads = xETop < xEBottom;
    const Edge &lead = bottomLeads ? bottom : top, &other = bottomLeads ? top : bottom;
    const int jl = bottomLeads ? 16 : 0, jo = bottomLeads ? 0 : 16;
    for (int i = 0; i <= 16; ++i) {
        const int32_t x = static_cast<int32_t>((static_cast<int64_t>(i) * lead.xE) >> 4);
        at(i, jl) = {x, lead.y(x)};
    }
    // Height above the page is derived from how far the other edge has left its straight level,
    // scaled by 1985 / 1024: a departure of 100 pixels counts as 193.
    auto depth = [&](int32_t y) {
        const int64_t d = bottomLeads ? y : static_cast<int64_t>(H - 1) - y;
        return (std::llabs(d) * 1985) >> 10;
    };
    int m = 0;
    // Up to its bend the other edge copies the leader's x positions; m ends at the first point
    // that has to be spaced along the curve.
    while (m <= 16 && at(m, jl).x < other.xS) {
        at(m, jo) = {at(m, jl).x, other.straight};
        ++m;
    }
    if (m <= 15) {
        const int64_t xStraight = m > 0 ? at(m - 1, jo).x : 0;
        // Runs from the binding corner backwards, since each point is placed relative to its right
        // neighbour, which must already be final.
        for (int i = 15; i >= m; --i) {
            const int64_t k = i - m + 1;
            const BSCPoint next = at(i + 1, jo);
            // The horizontal share of one step over the distance left. With k = 6, the neighbour
            // at 700 and the straight part ending at 350, xt is 650 and the step is 50.
            const int64_t xt = (k * next.x + xStraight) / (k + 1);
            const int64_t zNext = depth(next.y), step = next.x - xt;
            int64_t lo = other.xS, hi = next.x;
            // Finds the smallest x whose distance to the neighbour, depth included, is no more
            // than the step. Steep paper uses up length quickly, so the points crowd together
            // towards the binding.
            while (lo < hi) {
                const int64_t mid = (lo + hi) / 2;
                const int32_t y = other.y(static_cast<int32_t>(mid));
                const int64_t dx = next.x - mid, dy = static_cast<int64_t>(next.y) - y, dz = zNext - depth(y);
                const int64_t l = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
                if (l <= step) hi = mid;
                else lo = lo == mid ? mid + 1 : mid;
            }
            const int32_t x = static_cast<int32_t>(lo > xt ? lo : xt);
            at(i, jo) = {x, other.y(x)};
        }
    }
    // When both edges bend inwards, the middle row stays level at half height and each half is
    // blended separately in eighths. Row 8 has to be filled first because both halves read it.
    if (ySTop <= yETop && yEBottom <= ySBottom) {
        for (int i = 1; i <= 16; ++i)
            at(i, 8) = {static_cast<int32_t>(((static_cast<int64_t>(at(i, 0).x) + at(i, 16).x) * 8) >> 4), at(0, 8).y};
        for (int i = 1; i <= 16; ++i)
            for (int j = 1; j < 16; ++j) {
                if (j == 8) continue;
                const BSCPoint a = j < 8 ? at(i, 0) : at(i, 8), b = j < 8 ? at(i, 8) : at(i, 16);
                const int64_t t = j < 8 ? j : j - 8;
                at(i, j) = {static_cast<int32_t>(((8 - t) * a.x + t * b.x) / 8), static_cast<int32_t>(((8 - t) * a.y + t * b.y) / 8)};
            }
    } else {
        for (int i = 1; i <= 16; ++i)
            for (int j = 1; j < 16; ++j)
                at(i, j) = {static_cast<int32_t>(((16 - j) * static_cast<int64_t>(at(i, 0).x) + j * static_cast<int64_t>(at(i, 16).x)) >> 4),
                            static_cast<int32_t>(((16 - j) * static_cast<int64_t>(at(i, 0).y) + j * static_cast<int64_t>(at(i, 16).y)) >> 4)};
    }
}

// Fills profile[0] to profile[x2], so the table needs x2 + 1 entries. Columns up to x0 hold y0,
// and the last of the 32 curve steps lands exactly on (x2, y2).
void BSCBezierProfile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *profile) {
    if (x2 < 0) return;
    for (int32_t x = 0; x <= std::min(x0, x2); ++x) profile[x] = y0;
    int64_t xp = x0;
    for (int64_t k = 1; k <= 32; ++k) {
        // Two blends along the control segments and a third between their results give the curve
        // point, with k counting thirty-seconds.
        const int64_t q0x = (32 * static_cast<int64_t>(x0) + k * (x1 - static_cast<int64_t>(x0))) >> 5;
        const int64_t q0y = (32 * static_cast<int64_t>(y0) + k * (y1 - static_cast<int64_t>(y0))) >> 5;
        const int64_t q1x = (32 * static_cast<int64_t>(x1) + k * (x2 - static_cast<int64_t>(x1))) >> 5;
        const int64_t q1y = (32 * static_cast<int64_t>(y1) + k * (y2 - static_cast<int64_t>(y1))) >> 5;
        const int64_t x = ((32 - k) * q0x + k * q1x) >> 5, y = ((32 - k) * q0y + k * q1y) >> 5;
        if (x < 0 || x > x2) continue;   // the table holds 0 ... x2
        profile[x] = static_cast<int32_t>(y);
        // Columns jumped over by a step are filled linearly: values 100 at column 10 and 130 at
        // column 13 put 110 and 120 between them. The check on xp avoids reading before the table
        // when x0 is negative.
        if (xp >= 0 && x - xp > 1)
            for (int64_t m = 1; m < x - xp; ++m)
                profile[xp + m] = static_cast<int32_t>((m * profile[x] + (x - xp - m) * profile[xp]) / (x - xp));
        xp = x;
    }
}

// The image must have three bytes per pixel, and R, G and B are stored in that order. Points
// outside the image are skipped one by one, so partly visible lines are still drawn.
void BSCDrawGrid(uint8_t *image, int32_t w, int32_t h, const BSCPoint grid[289], uint8_t R, uint8_t G, uint8_t B) {
    auto segment = [&](BSCPoint p, BSCPoint q) {
        const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
        // Stepping along the longer extent moves at most one pixel at a time, so lines have no
        // holes. Coinciding ends give n = 0, and the loop, with its division, is never entered.
        const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
        for (int64_t t = 0; t < n; ++t) {
            const int64_t x = p.x + (t * dx) / n, y = p.y + (t * dy) / n;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            uint8_t *o = image + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
            o[0] = R, o[1] = G, o[2] = B;
        }
    };
    for (int j = 0; j <= 16; ++j)
        for (int i = 0; i < 16; ++i) segment(grid[i * 17 + j], grid[(i + 1) * 17 + j]);
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j < 16; ++j) segment(grid[i * 17 + j], grid[i * 17 + j + 1]);
}
