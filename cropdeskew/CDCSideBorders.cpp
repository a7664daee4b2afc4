/*
 * CDCSideBorders.cpp - the left and right document borders and the bottom
 * corners, on the edge map of one page side.
 *
 * cdcCroppingLeft and cdcCroppingRight move a vertical line, tilted by the
 * skew, inward from the image's side and accept the first position where
 * the edge points along it in the rows down to the rough document box's
 * bottom (with those of the previous window positions, and the border-run
 * counts where the window reaches the image edge) pass the threshold; a
 * document that fills the image's side strip is taken at
 * the image edge. Streaks of the scanner (upright columns of edge points
 * from dust on the glass) are no border: a leaning line passes over the
 * columns cdcMarkStreakColumns marks, and a line stopped by an upright run
 * is tested for one (IsUprightStreak). Without a measured backing the
 * shadow check along the found line runs both plainly and for a dip, and
 * the deeper cut holds. cdcDetectBottomCorner follows the
 * bottom border line and widens the side points to its two ends.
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

// Does the run of edge points that stopped a tilted border line at x0 run
// straight down the image instead of along the line? Rows are counted with
// an edge point on the tilted line, and on the best upright column in the
// line's span. A document edge follows the line in nearly every row and
// meets any upright column only where it crosses it; a streak does the
// opposite. Lines that lean by fewer than about 7 columns over their rows
// cannot be told apart that way (under 4 they are not tried), unless the
// run is a marked streak: off its columns a streak leaves the line no edge
// points, and a line that follows an edge in most of its rows there is the
// document's. Then, and whatever the lean, a streak is known by running on
// above the document: a document's side edge begins at its corners, at or
// below the first row where the image has edges away from the run (the
// document's top), while a streak runs through the rows above it as through
// the whole scan. Other streaks of the scan (`streak`, marked by their
// columns) do not start the document.
template <typename At>
bool IsUprightStreak(const At &at, uint8_t mask, const int32_t *skew, int32_t x0, int32_t y0, int32_t y1, int32_t W,
                     const uint8_t *streak) {
    if (y1 - y0 < 8) return false;
    int32_t cMin = INT32_MAX, cMax = INT32_MIN;
    for (int32_t y = y0; y < y1; ++y) cMin = std::min(cMin, x0 - skew[y]), cMax = std::max(cMax, x0 - skew[y]);
    auto edgeNear = [&](int32_t y, int32_t c) { return c >= 0 && c < W && (at(y, c) & mask) != 0; };
    int32_t upright = 0, best = cMin;
    for (int32_t c = std::max(0, cMin); c <= std::min(W - 1, cMax); ++c) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y) n += edgeNear(y, c);
        if (n > upright) upright = n, best = c;
    }
    if (upright <= (y1 - y0) / 2) return false;
    if (cMax - cMin >= 4) {
        int32_t along = 0;
        for (int32_t y = y0; y < y1; ++y) along += edgeNear(y, x0 - skew[y]);
        if (upright > 2 * along) return true;
        // A line leaning by 16 columns or more meets a streak (whose edges
        // take up to about four columns) in a quarter of its rows at most;
        // one that follows an edge in half of them is the document's,
        // whatever streak it crosses.
        if (cMax - cMin >= 16 && 2 * along >= y1 - y0) return false;
        // Off the marked streak columns (and the column either side, their
        // edges' blur) a streak leaves the line no edge points. A line that
        // crosses a marked streak over part of its rows and follows an edge
        // in most of the others is the document's, however little it leans.
        auto onMark = [&](int32_t c) {
            for (int32_t k = std::max(0, c - 1); k <= std::min(W - 1, c + 1); ++k)
                if (streak[k]) return true;
            return false;
        };
        int32_t rowsOff = 0, alongOff = 0;
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t c = x0 - skew[y];
            if (c < 0 || c >= W || onMark(c)) continue;
            ++rowsOff;
            alongOff += edgeNear(y, c);
        }
        if (rowsOff < y1 - y0 && 2 * rowsOff >= y1 - y0 && 2 * alongOff >= rowsOff) return false;
    }
    constexpr int32_t kMinEdges = 3;   // edge points in a row, away from the run, that start the document
    constexpr int32_t kMinRowsAbove = 4;
    int32_t top = y1;
    for (int32_t y = y0; y < y1 && top == y1; ++y) {
        int32_t n = 0;
        for (int32_t c = 0; c < W && n < kMinEdges; ++c) n += (c < best - 2 || c > best + 2) && !streak[c] && edgeNear(y, c);
        if (n >= kMinEdges) top = y;
    }
    if (top - y0 < kMinRowsAbove) return false;
    int32_t above = 0;
    for (int32_t y = y0; y < top; ++y) above += edgeNear(y, best) || edgeNear(y, best - 1) || edgeNear(y, best + 1);
    return 4 * above >= 3 * (top - y0);
}

int64_t SideSearch(const char *func, bool right, uint8_t byEdgeMask, uint8_t bySecondMask, CDCInfo *pInfo,
                   int32_t *pnFound, int32_t *pnShadow, int32_t nNoShadow, double dAngle, double dSlope,
                   const int32_t *pnRunCounts, int32_t nShift, float fAngleTol, double dMargin1, double dMargin2,
                   int32_t nRowCap, double dStripRatio, int32_t nStripWidth, int32_t nStripMin, int32_t nNearDepth,
                   int32_t nWindow, int32_t nSampleCount, int32_t nSideMargin, int32_t nThreshold, int32_t nReach,
                   int32_t nLead, int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5) {
    QXLOG_NAMED(QXLOG_L4, func, "In\n");
    if (nWindow < 1 || nSampleCount < 1 || pInfo == nullptr || pnFound == nullptr || pnShadow == nullptr ||
        pInfo->pEdgeOrigin == nullptr || pInfo->SampleWidth < 1 || pInfo->SampleHeight < 1 ||
        pInfo->nEdgeWidthStep < pInfo->SampleWidth || nShift < 1 || nShift > 24 || nRowCap < 1) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Wrong parameters.\n");
        return MsgOut(func, -2);
    }
    *pnFound = 0;
    *pnShadow = 0;
    const int32_t W = pInfo->SampleWidth, H = pInfo->SampleHeight, R = pInfo->SampleResolution > 0 ? pInfo->SampleResolution : 100;
    const size_t es = static_cast<size_t>(pInfo->nEdgeWidthStep);
    const uint8_t *E = pInfo->pEdgeOrigin;
    auto at = [&](int32_t y, int32_t x) { return E[static_cast<size_t>(y) * es + static_cast<size_t>(x)]; };
    const size_t hist = static_cast<size_t>(std::max(64, nWindow));
    // Rows, skew table, history, and the four fields of each row's window.
    const size_t ints = static_cast<size_t>(nRowCap) + 5 * static_cast<size_t>(H) + hist;
    QXBlock block(qxMulSize(ints, sizeof(int32_t)));
    QXBlock streakBlock(2 * static_cast<size_t>(W));
    if (!block.ok() || !streakBlock.ok()) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(ints, 4)));
        return MsgOut(func, -9);
    }
    int32_t *rows = block.get<int32_t>(), *skew = rows + nRowCap, *history = skew + H;
    int32_t *winLo = history + hist, *winHi = winLo + H, *winEdges = winHi + H, *winSecond = winEdges + H;
    uint8_t *streak = streakBlock.get<uint8_t>(), *faint = streak + W;
    const int32_t streakRows = cdcRowsToBoxBottom(*pInfo);
    if (!cdcMarkStreakColumns(E, es, W, streakRows, R, byEdgeMask, streak) ||
        !cdcMarkStreakColumns(E, es, W, streakRows, R, byEdgeMask, faint, true))
        return MsgOut(func, -9);
    const int32_t margin = static_cast<int32_t>(R * (dMargin1 + dMargin2));
    // The row range and the reference row of the skew table.
    const bool bottomRef = right ? dAngle < 0 : dAngle > 0;
    int32_t ref, y0, y1;
    if (bottomRef) {
        ref = pInfo->nDocPos_Bottom + margin;
        if (ref >= H) ref = H - 1;
        y0 = std::max(pInfo->nDocPos_Top, 0);
        y1 = std::min(std::max(0, H - margin), ref + 1);
    } else {
        ref = pInfo->nDocPos_Top;
        if (ref >= H) ref = H - 1;
        y0 = std::max(0, ref);
        y1 = std::max(0, H - margin);
    }
    // The rows end at the rough box's bottom: the rows below it are backing,
    // and a strip ending a little below the document holds the same rows as
    // its whole page (the strip's own end less the margin cut the strip's
    // rows shorter, and the line the search accepted differed).
    if (pInfo->nDocPos_Bottom >= y0) y1 = std::min(y1, pInfo->nDocPos_Bottom + 1);
    y1 = std::min(y1, H);
    auto runCount = [&](int32_t y) { return pnRunCounts ? pnRunCounts[y] : 0; };
    // Border strip: the document fills the image's side.
    int32_t listed = 0;
    int64_t stripCount = 0;
    const int32_t sw = std::clamp(nStripWidth, 0, W);
    for (int32_t y = y0; y < y1; ++y) {
        int32_t n = 0;
        for (int32_t k = 0; k < sw; ++k) n += (at(y, right ? W - 1 - k : k) & byEdgeMask) != 0;
        stripCount += n;
        if (n > 0 && listed < nRowCap) rows[listed++] = y;
    }
    const int64_t need = std::max<int64_t>(nStripMin, static_cast<int64_t>((y1 - y0) * dStripRatio * sw));
    int32_t &bx = right ? pInfo->nBorderPos_R_X : pInfo->nBorderPos_L_X;
    int32_t &by = right ? pInfo->nBorderPos_R_Y : pInfo->nBorderPos_L_Y;
    if (listed > 0 && stripCount > need) {
        bx = right ? W - 1 : 0;
        const double tol = static_cast<double>(fAngleTol);
        const bool fromBottom = right ? dAngle <= -tol : dAngle >= tol;
        const bool middle = right ? dAngle < tol : dAngle > -tol;
        int32_t row = -1;
        if (fromBottom) {
            for (int32_t y = y1 - 1; y >= y0 && row < 0; --y)
                if (runCount(y) >= 1) row = y;
            if (row < 0) row = rows[listed * 3 / 4];
        } else if (middle) {
            row = rows[listed / 2];
        } else {
            for (int32_t y = y0; y < y1 && row < 0; ++y)
                if (runCount(y) >= 1) row = y;
            if (row < 0) row = rows[listed / 4];
        }
        by = row;
        *pnFound = 1;
        return MsgOut(func, 1);
    }
    const int32_t q = static_cast<int32_t>(std::ldexp(dSlope, nShift) + 0.5);
    const int64_t half = int64_t{1} << (nShift - 1);
    // The offsets are rounded on absolute rows and taken relative to the
    // reference row: the tilted lines are then the same whatever the
    // reference (which follows the strip's end once it is clamped to the
    // strip), so a strip that holds the document gives the whole page's lines.
    auto F = [&](int64_t y) { return static_cast<int32_t>((y * q + half) >> nShift); };
    const int32_t at0 = F(ref);
    for (int32_t y = 0; y < H; ++y) skew[y] = F(y) - at0;
    const int32_t lo = right ? std::max(0, pInfo->nDocPos_Left) : 0;
    const int32_t hi = right ? W - 1 : std::min(pInfo->nDocPos_Right, W) - 1;
    const int32_t lim = std::min(pInfo->nDocPos_Right, W);
    std::memset(history, 0, hist * sizeof(int32_t));
    bool found = false;
    int32_t x0 = 0, sideDepth = 0;
    // A line that leans by a few columns crosses a streak's columns in a
    // few of its rows only, and its document edge never stays in them; the
    // streak's edge points there are passed over so that they do not add up,
    // line after line, to a border outside the document's edge. An upright
    // line keeps every column: the document's own edge may hold a marked one
    // (a page running through the scan at 0 degrees), and the upright test
    // below tells it from a streak.
    // The faint marks (a streak a few levels off the backing, its edge
    // points in only some rows) hold every strong one.
    const bool leaning = y1 > y0 && std::abs(skew[y0] - skew[y1 - 1]) >= 4;
    auto passOver = [&](int32_t c) { return leaning && faint[c] != 0; };
    // Each row's window moves by one column a step: its edge and second
    // counts are kept for the columns winLo .. winHi and only the columns
    // that enter or leave it are read (a row's window starts empty).
    for (int32_t y = 0; y < H; ++y) winLo[y] = 0, winHi[y] = -1, winEdges[y] = winSecond[y] = 0;
    auto column = [&](int32_t y, int32_t cc, int32_t sign) {
        if (passOver(cc)) return;
        const uint8_t v = at(y, cc);
        if (v & byEdgeMask) winEdges[y] += sign;
        if (bySecondMask && (v & bySecondMask)) winSecond[y] += sign;
    };
    auto window = [&](int32_t y, int32_t nl, int32_t nh) {
        int32_t &l = winLo[y], &h = winHi[y];
        if (nh < l || nl > h) l = nl, h = nl - 1, winEdges[y] = winSecond[y] = 0;
        while (l < nl) column(y, l++, -1);
        while (h > nh) column(y, h--, -1);
        while (l > nl) column(y, --l, 1);
        while (h < nh) column(y, ++h, 1);
    };
    for (int32_t step = 0; step <= hi - lo && !found; ++step) {
        x0 = right ? hi - step : lo + step;
        int64_t sum = 0;
        int32_t hits = 0, second = 0;
        listed = 0;
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t c = x0 - skew[y];
            if (right ? (c < lo || c > W - 2) : (c >= lim || c < 1)) continue;
            if ((at(y, c) & byEdgeMask) && !passOver(c)) ++hits;
            const int32_t win = right ? std::min(nWindow, W - c) : std::min(nWindow, c);
            if (win > 0) window(y, right ? c : c - win + 1, right ? c + win - 1 : c);
            const bool gotEdge = win > 0 && winEdges[y] > 0;
            if (gotEdge && listed < nRowCap) rows[listed++] = y;
            if (win > 0) second += winSecond[y];
            const bool nearEdge = right ? c + nWindow - 1 > W - 1 - nNearDepth : c - nWindow + 1 < nNearDepth;
            if (gotEdge && nearEdge && runCount(y) > 0) {
                sum += runCount(y);
                sideDepth = win - 1;
            }
        }
        for (int32_t k = 0; k < nWindow - 1; ++k) sum += history[k];
        std::memmove(history + 1, history, (hist - 1) * sizeof(int32_t));
        history[0] = hits;
        found = sum + hits + (3 * second) / 4 > nThreshold;
        if (found && IsUprightStreak(at, byEdgeMask, skew, x0, y0, y1, W, streak)) {
            // A streak of the scanner (dust on the glass) runs straight down
            // the image whatever the document's skew: it is not the border.
            std::memset(history, 0, hist * sizeof(int32_t));
            found = false;
        }
    }
    int64_t result = 1;
    if (found) {
        if (listed == 0 && bySecondMask) {
            for (int32_t y = y0; y < y1 && listed < nRowCap; ++y) {
                const int32_t c = x0 - skew[y];
                if (c < 0 || c >= W) continue;
                const int32_t win = right ? std::min(nWindow, W - c) : std::min(nWindow, c);
                for (int32_t k = 0; k < win; ++k)
                    if (at(y, right ? c + k : c - k) & bySecondMask) {
                        rows[listed++] = y;
                        break;
                    }
            }
        }
        // The border point sits on the first row where the line meets the
        // edge: every strip of the page holds that row, while the middle of
        // the listed rows moves with the strip's end and, with it, the
        // rounding of the line's column by up to one sample pixel.
        const int32_t row = listed > 0 ? rows[0] : H / 2;
        if ((nNoShadow == 0 || nNoShadow == kShadowLRDip) && listed > 0 && pInfo->pSmpImageLum) {
            const int32_t r =
                cdcDetectShadowLR(right ? -1 : 1, nNoShadow == kShadowLRDip ? kShadowLRDip : 0, pnShadow,
                                  pInfo->pSmpImageLum, W, H, pInfo->nSmpWidthStep > 0 ? pInfo->nSmpWidthStep : W,
                                  listed, x0, rows, skew, nWindow, nSampleCount, nReach, nLead, t1, t2, t3, t4, t5);
            if (r < 1) return MsgOut(func, r);
            result = r;
            // Without a measured backing the plain check's darkness test
            // (a band mean below 102) refuses a shadow on a mid-gray
            // backing; a band that dips below both the backing and the
            // paper is a shadow whatever its level, and the deeper cut holds.
            if (nNoShadow == 0) {
                int32_t dip = 0;
                const int32_t rd =
                    cdcDetectShadowLR(right ? -1 : 1, kShadowLRDip, &dip, pInfo->pSmpImageLum, W, H,
                                      pInfo->nSmpWidthStep > 0 ? pInfo->nSmpWidthStep : W, listed, x0, rows, skew,
                                      nWindow, nSampleCount, nReach, nLead, t1, t2, t3, t4, t5);
                if (rd < 1) return MsgOut(func, rd);
                *pnShadow = std::min(*pnShadow, dip);
            }
        }
        by = row;
        // The border column is where the accepted line crosses the border
        // row, taken from the same skew table the search followed. Rounding
        // the slope product separately (truncated toward zero) disagrees
        // with the table's arithmetic shift by one column, outward on the
        // left and inward on the right, which moved the whole box one sample
        // column to the left and let the backing into the output's first
        // column once the inward trim was spent.
        const int32_t shift = skew[row];
        if (right) {
            bx = x0 - shift + sideDepth + nSideMargin;
            if (bx >= W) bx = W - 1;
        } else {
            bx = std::max(0, x0 - shift - sideDepth - nSideMargin);
        }
        *pnFound = 1;
        if (right) {
            const int64_t dx = bx - pInfo->nBorderPos_L_X, dy = by - pInfo->nBorderPos_L_Y;
            const int64_t lim2 = static_cast<int64_t>(static_cast<float>(R) * 0.8f);
            if (dx * dx + dy * dy <= lim2 * lim2) {
                *pnFound = 0;
                *pnShadow = 0;
                bx = pInfo->nDocPos_Right;
                by = (pInfo->nDocPos_Top + pInfo->nDocPos_Bottom) / 2;
            }
        }
    } else {
        *pnShadow = 0;
        bx = right ? pInfo->nDocPos_Right : pInfo->nDocPos_Left;
        by = (pInfo->nDocPos_Top + pInfo->nDocPos_Bottom) / 2;
    }
    QXLOG_NAMED(QXLOG_L9, func, "In: Free memory-pnMemory=%p\n", static_cast<void *>(block.get()));
    return MsgOut(func, result);
}

}  // namespace

int64_t cdcCroppingLeft(uint8_t byEdgeMask, uint8_t bySecondMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                        int32_t nNoShadow, double dAngle, double dSlope, const int32_t *pnRunCounts, int32_t nShift,
                        float fAngleTol, double dMargin1, double dMargin2, int32_t nRowCap, double dStripRatio,
                        int32_t nStripWidth, int32_t nStripMin, int32_t nNearDepth, int32_t nWindow,
                        int32_t nSampleCount, int32_t nSideMargin, int32_t nThreshold, int32_t nReach, int32_t nLead,
                        int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5) {
    return SideSearch(__func__, false, byEdgeMask, bySecondMask, pInfo, pnFound, pnShadow, nNoShadow, dAngle, dSlope,
                      pnRunCounts, nShift, fAngleTol, dMargin1, dMargin2, nRowCap, dStripRatio, nStripWidth, nStripMin,
                      nNearDepth, nWindow, nSampleCount, nSideMargin, nThreshold, nReach, nLead, t1, t2, t3, t4, t5);
}

int64_t cdcCroppingRight(uint8_t byEdgeMask, uint8_t bySecondMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                         int32_t nNoShadow, double dAngle, double dSlope, const int32_t *pnRunCounts, int32_t nShift,
                         float fAngleTol, double dMargin1, double dMargin2, int32_t nRowCap, double dStripRatio,
                         int32_t nStripWidth, int32_t nStripMin, int32_t nNearDepth, int32_t nWindow,
                         int32_t nSampleCount, int32_t nSideMargin, int32_t nThreshold, int32_t nReach, int32_t nLead,
                         int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5) {
    return SideSearch(__func__, true, byEdgeMask, bySecondMask, pInfo, pnFound, pnShadow, nNoShadow, dAngle, dSlope,
                      pnRunCounts, nShift, fAngleTol, dMargin1, dMargin2, nRowCap, dStripRatio, nStripWidth, nStripMin,
                      nNearDepth, nWindow, nSampleCount, nSideMargin, nThreshold, nReach, nLead, t1, t2, t3, t4, t5);
}

int64_t cdcDetectBottomCorner(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, const uint8_t *pEdge, int32_t W,
                              int32_t H, int32_t nStride, double dSlope, int32_t nShift, int32_t nHalfWindow,
                              int32_t nMinRun) {
    QXLOG(QXLOG_L4, "In\n");
    if (pInfo == nullptr || pnFound == nullptr || pEdge == nullptr || W < 1 || H < 1 || nStride < W || nShift < 1 ||
        nShift > 24 || nHalfWindow < 0) {
        QXLOG(QXLOG_L1, "Error!! - Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MsgOut: %d\n", -2);
        return -2;
    }
    QXBlock block(qxMulSize(static_cast<size_t>(W), sizeof(int32_t)));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(W * 4));
        QXLOG(QXLOG_L4, "MsgOut: %d\n", -9);
        return -9;
    }
    int32_t *skew = block.get<int32_t>();
    const int32_t q = static_cast<int32_t>(std::ldexp(dSlope, nShift) + 0.5);
    const int64_t half = int64_t{1} << (nShift - 1);
    for (int32_t x = 0; x < W; ++x)
        skew[x] = static_cast<int32_t>((static_cast<int64_t>(x - pInfo->nBorderPos_B_X) * q + half) >> nShift);
    bool haveLeft = false, haveRight = false;
    int32_t lx = 0, ly = 0, rx = 0, ry = 0, run = 0, runStart = 0, runStartRow = 0;
    for (int32_t x = 0; x < W; ++x) {
        const int32_t expected = pInfo->nBorderPos_B_Y + skew[x];
        int32_t hit = -1;
        for (int32_t y = std::max(expected - nHalfWindow, 0); y < std::min(expected + nHalfWindow, H) && hit < 0; ++y)
            if (pEdge[static_cast<size_t>(y) * static_cast<size_t>(nStride) + static_cast<size_t>(x)] & byEdgeMask) hit = y;
        if (hit >= 0) {
            if (run == 0) runStart = x, runStartRow = hit;
            ++run;
            if (run > nMinRun) {
                if (!haveLeft) haveLeft = true, lx = runStart, ly = runStartRow;
                haveRight = true, rx = x, ry = hit;
            }
        } else {
            if (run > nMinRun) haveRight = true, rx = x, ry = std::clamp(expected, 0, H - 1);
            run = 0;
        }
    }
    if (haveLeft) {
        const int32_t projected = pInfo->nBorderPos_L_X - Rounded((ly - pInfo->nBorderPos_L_Y) * dSlope);
        if (lx < projected || pnFound[1] == 0) {
            pInfo->nBorderPos_L_X = lx - Rounded((pInfo->nBorderPos_L_Y - ly) * dSlope);
            pnFound[1] = 1;
        }
    }
    if (haveRight) {
        const int32_t projected = pInfo->nBorderPos_R_X - Rounded((ry - pInfo->nBorderPos_R_Y) * dSlope);
        if (rx > projected || pnFound[2] == 0) {
            pInfo->nBorderPos_R_X = rx - Rounded((pInfo->nBorderPos_R_Y - ry) * dSlope);
            pnFound[2] = 1;
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnPosShiftB=%p\n", static_cast<void *>(skew));
    QXLOG(QXLOG_L4, "MsgOut: %d\n", 1);
    return 1;
}
