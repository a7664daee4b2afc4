/*
 * CDCTopBottomBorders.cpp - the top and bottom document borders on the
 * edge map of one page side.
 *
 * cdcCroppingTop moves a line, tilted by the skew, down from above the
 * image (cdcCroppingBottom up from below it) and keeps a short history of
 * the edge points each line meets. A line is accepted as the border when
 * the newest window of the history (plus the border-run counts where the
 * window reaches the image edge) is a strong edge, after the shadow check
 * along it, or when the whole history is a weak edge; the border point is
 * the listed column nearest the middle (the middle entry for the bottom).
 * Without an accepted line the initial document box gives the point.
 *
 * With the corner flag each line also counts runs of columns that meet the
 * edge, giving the two ends of the border line. Once a line is accepted the
 * ends are traced outward along the edge, and an end lying further out than
 * the side point (projected to the end's row) moves that side point, with a
 * side shadow check at the end. Where shadows are not kept, an end that lies
 * further out only by a band of cast shadow or backing (the line ran on
 * along a shadow past the corner) leaves the side point where it is.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropping";

namespace {

inline int32_t Rounded(double v) { return static_cast<int32_t>(v + 0.5); }

int64_t MsgOut(const char *func, int64_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", static_cast<int>(r));
    return r;
}

struct TBArgs {
    bool bottom;
    uint8_t mask;
    CDCInfo *info;
    int32_t *found, *shadow;
    int32_t checkAbove, noShadow, centreExcl, halfWidth;
    double slope;
    const int32_t *runCounts;
    int32_t shift, cap, nearDepth, startHeight;
    double startInches;   // bottom: added to H for the start row
    int32_t samples, window, margin, strongThr, quiet, h, weakThr, reach, lead;
    int32_t th[8];        // arguments 37 to 44
    // Corner step.
    int32_t corner, projection, trace1, trace2, noSideShadow;
    double cornerFactor;
    int32_t minRun, cornerTol, sideLead, gapTol, cornerBase, sideLo, sideHi;
};

// One end of the border line: its column and row, and whether it is set.
struct End {
    bool set = false;
    int32_t x = 0, y = 0;
};

// Follows the edge line from an end outward (dir -1 left, +1 right) and
// returns the end just beyond the last confirmed column. `docSide` is +1
// when the document lies below the line (top border), -1 above (bottom).
template <class EdgeFn>
End TraceEnd(const End &from, int32_t dir, int32_t docSide, int32_t W, int32_t H, const int32_t *skew, int32_t gapTol,
             int32_t reach, EdgeFn edge) {
    auto hit = [&](int32_t y, int32_t x) { return x >= 0 && x < W && y >= 0 && y < H && edge(y, x); };
    int32_t c = from.x, yy = from.y, left = gapTol;
    for (int32_t nc = c + dir; nc >= 0 && nc < W && left > 0; nc += dir) {
        const int32_t e = yy + skew[nc] - skew[c];
        bool ok = false;
        int32_t row = e;
        if (hit(e, nc)) {
            ok = true;
        } else {
            if (gapTol >= 2 && nc + dir >= 0 && nc + dir < W)
                for (int32_t j = 1; j < gapTol && !ok; ++j) {
                    const int32_t fx = nc + dir * j;
                    if (fx < 0 || fx >= W) break;
                    for (int32_t dy : {0, 1, -1})
                        if (!ok && hit(e + dy, fx)) ok = true;
                }
            for (int32_t d = 2; d < reach && !ok; ++d)
                for (int32_t sgn : {docSide, -docSide})
                    if (!ok && hit(e + sgn * d, nc)) ok = true, row = e + sgn * d;
        }
        if (ok) {
            c = nc, yy = row, left = gapTol;
        } else {
            --left;
        }
    }
    End out;
    out.set = true;
    out.x = std::clamp(c + dir, 0, W - 1);
    out.y = std::clamp(yy, 0, H - 1);
    return out;
}

// The rows the corner step reads a side profile on, from a traced end into
// the document (0 when a row falls outside the image).
bool CornerRows(const TBArgs &a, const End &end, int32_t H, int32_t *rowList, int32_t *rowTable) {
    const int32_t docSide = a.bottom ? -1 : 1;
    const int32_t rowStep = 2 * static_cast<int32_t>(std::fabs(static_cast<double>(a.info->fSmpScaleY) + 0.5));
    for (int32_t j = 0; j < a.window; ++j) {
        const int32_t row = end.y + docSide * (a.reach + a.lead + j * rowStep);
        if (row < 0 || row >= H) return false;
        rowList[j] = row;
        rowTable[row] = Rounded((row - end.y) * a.slope);
    }
    return true;
}

// 1 where the band between a traced end and the side line P (its column on
// the end's row) is a cast shadow or backing, 0 where not, -9 without memory.
int32_t BandOutsideSide(const TBArgs &a, const End &end, int32_t P, bool right, int32_t W, int32_t H, int32_t *rowList,
                        int32_t *rowTable) {
    const int32_t depth = right ? end.x - P : P - end.x;
    if (depth < 2) return 0;
    if (!CornerRows(a, end, H, rowList, rowTable)) return 0;
    const CDCInfo *info = a.info;
    return cdcBandBesideSideIsOutside(right ? -1 : 1, info->pSmpImageLum, W, H,
                                      info->nSmpWidthStep > 0 ? info->nSmpWidthStep : W, a.window, end.x, rowList,
                                      rowTable, depth);
}

// The corner step: each traced end of the accepted border line that lies
// further out than the side point moves the side point, and a side shadow
// check at the end may give the side's shadow offset. `rowList` holds a
// window of rows, `rowTable` one offset per image row.
int64_t CornerStep(const TBArgs &a, End endL, End endR, const int32_t *skew, int32_t W, int32_t H, int32_t *rowList,
                   int32_t *rowTable) {
    CDCInfo *info = a.info;
    const int32_t offset = a.projection ? Rounded(a.cornerBase * a.cornerFactor) : 0;
    const bool trace = !a.projection || (a.trace1 && !a.trace2);
    const int32_t docSide = a.bottom ? -1 : 1;
    const size_t es = static_cast<size_t>(info->nEdgeWidthStep);
    const uint8_t *E = info->pEdgeOrigin;
    auto edge = [&](int32_t y, int32_t x) {
        return (E[static_cast<size_t>(y) * es + static_cast<size_t>(x)] & a.mask) != 0;
    };
    int64_t result = 1;
    for (int k = 0; k < 2; ++k) {
        const bool right = k == 1;
        End end = right ? endR : endL;
        if (!end.set) continue;
        if (trace) end = TraceEnd(end, right ? 1 : -1, docSide, W, H, skew, a.gapTol, a.h, edge);
        const int idx = right ? 2 : 1;
        int32_t &sx = right ? info->nBorderPos_R_X : info->nBorderPos_L_X;
        int32_t &sy = right ? info->nBorderPos_R_Y : info->nBorderPos_L_Y;
        const int32_t P = sx - Rounded((end.y - sy) * a.slope);
        const bool further = right ? end.x > P + offset : end.x < P - offset;
        const bool wasFound = a.found[idx] != 0;
        if (!further && wasFound) continue;
        // The border line may run on past the corner along the top (bottom)
        // of a cast shadow beside the side, or along a shadow above (below)
        // the document that runs past the corner, out to where the shadow
        // fades: the end then lies outside the side the search found, and
        // the band between them is shadow or backing, not the document.
        if (wasFound && !a.noShadow && info->pSmpImageLum && a.window >= 1) {
            const int32_t rs = BandOutsideSide(a, end, P, right, W, H, rowList, rowTable);
            if (rs < 0) return rs;
            if (rs == 1) continue;
        }
        if (a.projection || wasFound) {
            sx = end.x - Rounded((sy - end.y) * a.slope);
        } else {
            sx = end.x, sy = end.y;
        }
        const int32_t dist = std::abs(end.x - (right ? P + a.shadow[idx] : P - a.shadow[idx]));
        if (dist >= a.cornerTol || !wasFound || (dist >= a.sideLo && dist < a.sideHi)) {
            a.shadow[idx] = 0;
            if (!a.noSideShadow && a.projection && info->pSmpImageLum && a.window >= 1) {
                if (CornerRows(a, end, H, rowList, rowTable)) {
                    int32_t off = 0;
                    const int32_t rs = cdcDetectShadowLR(right ? -1 : 1, 1, &off, info->pSmpImageLum, W, H,
                                                         info->nSmpWidthStep > 0 ? info->nSmpWidthStep : W, a.window,
                                                         end.x, rowList, rowTable, a.samples, a.window, a.cornerTol,
                                                         a.sideLead, a.th[0], a.th[2], a.th[4], a.th[5], a.th[6]);
                    if (rs < 1) return rs;
                    if (rs == 1 && off <= -a.sideLo) a.shadow[idx] = off;
                    result = rs;
                }
            }
        }
        a.found[idx] = 1;
    }
    return result;
}

int64_t Search(const char *func, const TBArgs &a) {
    QXLOG_NAMED(QXLOG_L4, func, "In\n");
    CDCInfo *info = a.info;
    if (a.samples < 1 || a.window < 1 || a.h < 1 || info == nullptr || a.found == nullptr || a.shadow == nullptr ||
        info->pEdgeOrigin == nullptr || info->SampleWidth < 1 || info->SampleHeight < 1 ||
        info->nEdgeWidthStep < info->SampleWidth || a.shift < 1 || a.shift > 24 || a.cap < 1) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Wrong parameters.\n");
        return MsgOut(func, -2);
    }
    const int side = a.bottom ? 3 : 0;
    a.found[side] = 0;
    a.shadow[side] = 0;
    const int32_t W = info->SampleWidth, H = info->SampleHeight, R = info->SampleResolution > 0 ? info->SampleResolution : 100;
    const size_t histLen = static_cast<size_t>(std::max(a.window, 2 * a.h));
    const size_t words = static_cast<size_t>(a.cap) + static_cast<size_t>(W) + static_cast<size_t>(a.window) +
                         static_cast<size_t>(H) + histLen + static_cast<size_t>(W) / sizeof(int32_t) + 1 +
                         2 * static_cast<size_t>(W);
    QXBlock block(qxMulSize(words, sizeof(int32_t)));
    if (!block.ok()) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(words, 4)));
        return MsgOut(func, -9);
    }
    int32_t *list = block.get<int32_t>(), *skew = list + a.cap, *hist = skew + W + a.window + H;
    const size_t es = static_cast<size_t>(info->nEdgeWidthStep);
    const uint8_t *E = info->pEdgeOrigin;
    // Streak columns run through every line; counted, they add up to a weak
    // border above a document on a streaked backing, so they are passed over.
    uint8_t *streak = reinterpret_cast<uint8_t *>(hist + histLen);
    if (!cdcMarkStreakColumns(E, es, W, cdcRowsToBoxBottom(*info), R, a.mask, streak)) return MsgOut(func, -9);
    auto edge = [&](int32_t y, int32_t x) {
        return !streak[x] && (E[static_cast<size_t>(y) * es + static_cast<size_t>(x)] & a.mask) != 0;
    };
    // The nearest edge row of each column at or behind the line's row y
    // (above it for the top, below it for the bottom) within win rows. The
    // line moves one row a line, so a column's nearest row is kept with the
    // row it holds for (knownY) and only the new row is read; a column the
    // line skipped is read again over its window. kNone: none in the window.
    constexpr int32_t kNone = INT32_MIN;
    int32_t *knownY = reinterpret_cast<int32_t *>(streak) + static_cast<size_t>(W) / sizeof(int32_t) + 1;
    int32_t *nearest = knownY + W;
    for (int32_t x = 0; x < W; ++x) knownY[x] = kNone, nearest[x] = kNone;
    const int32_t back = a.bottom ? 1 : -1;  // the row direction the window reaches
    auto nearestEdge = [&](int32_t x, int32_t y, int32_t win) {
        int32_t &ky = knownY[x], &ne = nearest[x];
        if (ky != kNone && ky == y + back) {
            if (edge(y, x)) ne = y;
        } else if (ky != y) {
            ne = kNone;
            for (int32_t k = 0; k < win; ++k)
                if (edge(y + back * k, x)) {
                    ne = y + back * k;
                    break;
                }
        }
        ky = y;
        return ne != kNone && (ne - y) * back < win ? ne : kNone;
    };
    const int32_t q = static_cast<int32_t>(std::ldexp(a.slope, a.shift) + 0.5);
    const int64_t half = int64_t{1} << (a.shift - 1);
    for (int32_t x = 0; x < W; ++x) skew[x] = static_cast<int32_t>((static_cast<int64_t>(x - W / 2) * q + half) >> a.shift);
    int32_t bandLo = (W - R) >> 1, bandHi = bandLo + R;
    if (bandLo < 0 || bandHi > W) bandLo = 0, bandHi = W;
    const int32_t exLo = a.centreExcl ? std::max(0, W / 2 - a.halfWidth) : 0;
    const int32_t exHi = a.centreExcl ? std::min(W, W / 2 + a.halfWidth) : 0;
    const int32_t r08 = static_cast<int32_t>(static_cast<float>(R) * 0.8f);
    const bool tall = info->nDocPos_Bottom - info->nDocPos_Top > static_cast<int32_t>(static_cast<float>(R) * 4.0f);
    const int32_t twoH = 2 * a.h;
    std::memset(hist, 0, histLen * sizeof(int32_t));

    bool waiting = false;
    if (!a.bottom && a.checkAbove) {
        int64_t recent = 0;
        for (int32_t r = -r08; r <= -1; ++r) {
            int32_t n = 0;
            for (int32_t x = 0; x < W; ++x) {
                const int32_t y = skew[x] + r;
                if (y >= a.window && y < H && edge(y, x)) ++n;
            }
            std::memmove(hist + 1, hist, (histLen - 1) * sizeof(int32_t));
            hist[0] = n;
            recent = 0;
            for (int32_t k = 0; k < a.window; ++k) recent += hist[k];
            if (recent > a.quiet) waiting = true;
        }
        std::memset(hist, 0, histLen * sizeof(int32_t));
    }
    int32_t rStart, rEnd, rStep;
    if (!a.bottom) {
        rStart = -a.startHeight;
        rStep = 1;
        rEnd = tall ? std::min(H, info->nDocPos_Bottom) - r08 : H - r08;
        if (rEnd < r08) rEnd = H - 1;
    } else {
        rStart = H + static_cast<int32_t>(a.startInches * R);
        rStep = -1;
        int32_t lower = r08;
        if (tall && info->nDocPos_Top + r08 > lower) lower = info->nDocPos_Top + r08;
        if (lower > H - r08) lower = 1;
        rEnd = lower;
    }
    const int32_t bonus = static_cast<int32_t>(0.4 * static_cast<double>(int64_t{1} << a.shift) + 0.5);
    int64_t running = 0;
    int32_t listed = 0, depth = 0, startOffset = 0, acceptedR = 0;
    bool accepted = false, weak = false;
    int64_t result = 1;
    End endL, endR;
    for (int32_t r = rStart; a.bottom ? r > rEnd : r < rEnd; r += rStep) {
        // Corner runs of this line: the left end is fixed by the first run
        // longer than the minimum, the right end follows the last such run.
        End lineL, lineR, cand;
        int32_t runL = 0, runR = 0;
        bool fixedL = false, inRun = false;
        // Ages in the history before this line: entry j is j + 1 lines back.
        int32_t ageQuiet = -1, ageMax = -1, largest = -1;
        for (int32_t j = twoH - 2; j >= 0; --j)
            if (ageQuiet < 0 && hist[j] > a.quiet) ageQuiet = j + 1;
        for (int32_t j = std::min(a.h - 2, twoH - 2); j >= 0; --j)
            if (hist[j] > largest) largest = hist[j], ageMax = j + 1;
        const int32_t dropped = hist[twoH - 1];
        std::memmove(hist + 1, hist, static_cast<size_t>(twoH - 1) * sizeof(int32_t));
        int32_t hits = 0, central = 0;
        int64_t strong = 0;
        listed = 0;
        for (int32_t x = 0; x < W; ++x) {
            if (x >= exLo && x < exHi) continue;
            const int32_t y = skew[x] + r;
            if (y >= H || y < 0) continue;
            if (a.bottom && y < rEnd) continue;
            const int32_t win = a.bottom ? std::min(a.window, H - y) : std::min(a.window, y + 1);
            if (edge(y, x)) {
                ++hits;
                if (x >= bandLo && x < bandHi) ++central;
            }
            const int32_t ne = nearestEdge(x, y, win);
            const bool got = ne != kNone;
            const int32_t gotRow = got ? ne : y;
            if (a.corner) {
                int32_t cnt = got ? 1 : 0, row = gotRow, below = 0;
                if (!a.bottom) {
                    if (edge(y, x)) {
                        ++cnt;
                    } else {
                        for (int32_t k = 1; k < a.window && y + k < H && below == 0; ++k)
                            if (edge(y + k, x)) below = k;
                        if (below > 0) {
                            if (!got) row = y + below;
                            ++cnt;
                        }
                    }
                } else if (!got) {
                    for (int32_t k = 1; k < a.window && y - k >= 0 && y - k >= rEnd && cnt == 0; ++k)
                        if (edge(y - k, x)) cnt = 1, row = y - k;
                }
                if (cnt == 0) {
                    if (inRun && runR > a.minRun) lineR = {true, x, y};
                    inRun = false;
                    runL = runR = 0;
                } else {
                    if (!inRun) cand = {true, x, row};
                    inRun = true;
                    runR += cnt;
                    if (!fixedL) {
                        runL += cnt;
                        if (runL > a.minRun) lineL = cand, fixedL = true;
                    }
                    if (got && runR > a.minRun) {
                        int32_t ry = a.bottom ? gotRow : y;
                        if (!a.bottom && below > 0 && !edge(y, x)) ry = y - below;
                        lineR = {true, x, ry};
                    }
                }
            }
            if (got) {
                if (listed < a.cap) list[listed++] = x;
                const bool nearEdge = a.bottom ? y + win - 1 > H - 1 - a.nearDepth : y - win + 1 < a.nearDepth;
                if (nearEdge && a.runCounts && a.runCounts[x] > 0) {
                    strong += a.runCounts[x];
                    depth = win - 1;
                }
            }
        }
        hist[0] = hits + static_cast<int32_t>((static_cast<int64_t>(central) * bonus + half) >> a.shift);
        running += hits - dropped;
        for (int32_t k = 0; k < a.window; ++k) strong += hist[k];
        if (ageQuiet >= 0) {
            startOffset = ageQuiet + 1;
        } else {
            startOffset = ageMax + 1;
            if (hits > largest || hits > a.quiet) startOffset = 1;
        }
        if (waiting) {
            if (strong <= a.quiet) {
                std::memset(hist, 0, histLen * sizeof(int32_t));
                running = 0;
                waiting = false;
            }
            continue;
        }
        if (strong > a.strongThr) {
            if (!a.noShadow && info->pSmpImageLum) {
                const int32_t rs = cdcDetectShadowTB(a.bottom ? -1 : 1, &a.shadow[side], info->pSmpImageLum, W, H,
                                                     info->nSmpWidthStep > 0 ? info->nSmpWidthStep : W, listed, r, list,
                                                     skew, a.samples, a.window, a.reach, a.lead,
                                                     a.bottom ? a.th[0] : a.th[2], a.bottom ? a.th[1] : a.th[0],
                                                     a.bottom ? a.th[2] : a.th[1], a.th[3], a.th[4], a.th[5], a.th[6],
                                                     a.th[7]);
                if (rs < 1) return MsgOut(func, rs);
                result = rs;
            }
            accepted = true;
            weak = false;
        } else if (running > a.weakThr) {
            accepted = true;
            weak = true;
        }
        if (accepted) {
            acceptedR = r;
            endL = lineL, endR = lineR;
            break;
        }
    }
    int32_t &bx = a.bottom ? info->nBorderPos_B_X : info->nBorderPos_T_X;
    int32_t &by = a.bottom ? info->nBorderPos_B_Y : info->nBorderPos_T_Y;
    if (accepted) {
        if (listed == 0) list[listed++] = W / 2;
        int32_t x;
        if (a.bottom) {
            x = list[listed / 2];
        } else {
            x = list[listed / 2];
            int32_t best = std::abs(x - W / 2);
            for (int32_t d = 1; d <= listed; ++d)
                for (int32_t i : {listed / 2 - d, listed / 2 + d})
                    if (i >= 0 && i < listed && std::abs(list[i] - W / 2) < best) best = std::abs(list[i] - W / 2), x = list[i];
        }
        bx = x;
        const int32_t lineRow = Rounded((W / 2 - x) * -a.slope) + acceptedR;
        if (!a.bottom) {
            by = lineRow - depth - a.margin - (weak ? startOffset : 0);
            if (by < 0) by = 0;
        } else {
            by = lineRow + depth + a.margin + (weak ? startOffset : 0);
            if (by >= H) by = H - 1;
        }
        a.found[side] = 1;
        if (a.bottom) {
            const int64_t dx = bx - info->nBorderPos_T_X, dy = by - info->nBorderPos_T_Y;
            if (dx * dx + dy * dy <= static_cast<int64_t>(r08) * r08) {
                a.found[side] = 0;
                a.shadow[side] = 0;
                bx = (info->nDocPos_Left + info->nDocPos_Right) / 2;
                by = info->nDocPos_Bottom;
            }
        }
        if (a.corner && a.found[side] && result >= 1) {
            const int64_t rc = CornerStep(a, endL, endR, skew, W, H, list + a.cap + W, list + a.cap + W + a.window);
            if (rc < 1) return MsgOut(func, rc);
        }
    } else {
        bx = (info->nDocPos_Left + info->nDocPos_Right) / 2;
        if (!a.bottom)
            by = info->IsContinuedStrip && info->nSmpTopExLines > info->nDocPos_Top ? info->nSmpTopExLines
                                                                                    : info->nDocPos_Top;
        else
            by = info->nDocPos_Bottom;
        result = 1;
    }
    QXLOG_NAMED(QXLOG_L9, func, "In: Free memory-pnMemory=%p\n", static_cast<void *>(block.get()));
    return MsgOut(func, result);
}

}  // namespace

int64_t cdcCroppingTop(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow, int32_t nCheckAbove,
                       int32_t nNoTopShadow, int32_t nNoSideShadow, int32_t nCorner, int32_t nProjection,
                       int32_t nTrace1, int32_t nTrace2, int32_t nCentreExclusion, int32_t nCentreHalfWidth,
                       double dCornerFactor, double dSlope, const int32_t *pnTopCounts, int32_t nShift,
                       int32_t nColumnCap, int32_t nNearDepth, int32_t nStartHeight, int32_t nSampleCount,
                       int32_t nWindow, int32_t nMargin, int32_t nStrongThreshold, int32_t nMinRun, int32_t nQuietLimit,
                       int32_t nHistory, int32_t nWeakThreshold, int32_t nCornerTolerance, int32_t nTopReach,
                       int32_t nSideLead, int32_t nTopLead, int32_t nGapTolerance, int32_t nCornerOffsetBase,
                       int32_t nSideShadowLo, int32_t nSideShadowHi, int32_t t37, int32_t t38, int32_t t39,
                       int32_t t40, int32_t t41, int32_t t42, int32_t t43, int32_t t44) {
    TBArgs a{false, byEdgeMask, pInfo, pnFound, pnShadow, nCheckAbove, nNoTopShadow, nCentreExclusion, nCentreHalfWidth,
             dSlope, pnTopCounts, nShift, nColumnCap, nNearDepth, nStartHeight, 0.0, nSampleCount, nWindow, nMargin,
             nStrongThreshold, nQuietLimit, nHistory, nWeakThreshold, nTopReach, nTopLead,
             {t37, t38, t39, t40, t41, t42, t43, t44}, nCorner, nProjection, nTrace1, nTrace2, nNoSideShadow,
             dCornerFactor, nMinRun, nCornerTolerance, nSideLead, nGapTolerance, nCornerOffsetBase, nSideShadowLo,
             nSideShadowHi};
    return Search(__func__, a);
}

int64_t cdcCroppingBottom(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                          int32_t nNoBottomShadow, int32_t nNoSideShadow, int32_t nCorner, int32_t nProjection,
                          int32_t nTrace1, int32_t nTrace2, int32_t nCentreExclusion, int32_t nCentreHalfWidth,
                          double dCornerFactor, double dSlope, const int32_t *pnBottomCounts, int32_t nShift,
                          double dStart1, double dStart2, int32_t nColumnCap, int32_t nNearDepth, int32_t nSampleCount,
                          int32_t nWindow, int32_t nMargin, int32_t nStrongThreshold, int32_t nMinRun,
                          int32_t nQuietLimit, int32_t nHistory, int32_t nWeakThreshold, int32_t nCornerTolerance,
                          int32_t nBottomReach, int32_t nSideLead, int32_t nBottomLead, int32_t nGapTolerance,
                          int32_t nCornerOffsetBase, int32_t nSideShadowLo, int32_t nSideShadowHi, int32_t t37,
                          int32_t t38, int32_t t39, int32_t t40, int32_t t41, int32_t t42, int32_t t43, int32_t t44) {
    TBArgs a{true, byEdgeMask, pInfo, pnFound, pnShadow, 0, nNoBottomShadow, nCentreExclusion, nCentreHalfWidth, dSlope,
             pnBottomCounts, nShift, nColumnCap, nNearDepth, 0, dStart1 + dStart2, nSampleCount, nWindow, nMargin,
             nStrongThreshold, nQuietLimit, nHistory, nWeakThreshold, nBottomReach, nBottomLead,
             {t37, t38, t39, t40, t41, t42, t43, t44}, nCorner, nProjection, nTrace1, nTrace2, nNoSideShadow,
             dCornerFactor, nMinRun, nCornerTolerance, nSideLead, nGapTolerance, nCornerOffsetBase, nSideShadowLo,
             nSideShadowHi};
    return Search(__func__, a);
}
