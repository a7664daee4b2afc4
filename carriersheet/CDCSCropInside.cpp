/*
 * CDCSCropInside.cpp - the crop of the document inside a recognised
 * carrier sheet, on the engine's analysis images of the carrier-sheet copy.
 *
 * The engine's strip pipeline has found the sheet's borders; this moves the
 * top below the sheet's pattern, limits the document's length (a sheet that
 * runs on below a strip has its document's bottom searched, or left at the
 * strip's end when the document runs on too; a document whose paper
 * reaches the length limit is cut at the limit), decides per side whether
 * the current border is the sheet's edge (search again) or already the
 * document's, measures the luminance inside the sheet, builds
 * a black-background edge map where the sheet is dark, wipes the sheet's
 * own edges, re-estimates the angle where needed, runs the engine's border
 * searches inside the sheet, cuts dark borders of card documents, rebuilds
 * the document mask and writes the eight borders back. The caller's edge
 * map is restored before every return after the set-up.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCSCropDeskew";

namespace {
// Has the same rounding as the Rnd in CDCSCropDeskew.cpp, including truncation towards zero for
// negative values. The two are separate file-local copies, so a change to one does not reach the
// other.
int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// A snapshot of the eight border coordinates and the length correction that belongs to them, taken
// on entry so that a failed run can be undone. The angle and the error state are not part of it.
struct Borders {
    int32_t v[8];   // T_X, L_X, R_X, B_X, T_Y, L_Y, R_Y, B_Y
    double len;
    static Borders Of(const CDCInfo *i) {
        return Borders{{i->nBorderPos_T_X, i->nBorderPos_L_X, i->nBorderPos_R_X, i->nBorderPos_B_X, i->nBorderPos_T_Y,
                        i->nBorderPos_L_Y, i->nBorderPos_R_Y, i->nBorderPos_B_Y},
                       i->dLengthCorrection};
    }
    void To(CDCInfo *i) const {
        i->nBorderPos_T_X = v[0], i->nBorderPos_L_X = v[1], i->nBorderPos_R_X = v[2], i->nBorderPos_B_X = v[3];
        i->nBorderPos_T_Y = v[4], i->nBorderPos_L_Y = v[5], i->nBorderPos_R_Y = v[6], i->nBorderPos_B_Y = v[7];
        i->dLengthCorrection = len;
    }
};

// Whether the bottom border found inside a sheet that runs on below row
// `end` (the strip's end, or the row the length limit gives) is no bottom
// edge of the document (a line of its text, say): at the page's centre
// columns some band between it and `end` is as bright as the document's
// paper above it, where below a true bottom edge lie only its shadow and the
// sheet. A border too near `end` for a band below it counts as running on
// when `nearEndRunsOn` is set.
bool DocumentRunsOnBelow(const CDCInfo *info, int32_t W, int32_t H, double t, int32_t r02, int32_t r04, int32_t r20,
                         int32_t r10, int32_t lumDiff, int32_t end, bool nearEndRunsOn) {
    // Keeping end within the image matters because level() reads its rows unchecked; the loops
    // below test only against end and yc, and yc is tested against H.
    end = std::min(end, H);
    const int32_t half = W >> 1;
    // Two column strips, each r10 wide, start r20 away from the centre on either side. For W =
    // 1700, r10 = 20 and r20 = 40 they are columns 790 to 809 and 890 to 909. An image too narrow
    // for them counts as not running on.
    const int32_t c1a = half - r20 - r10, c1b = half - r20, c2a = half + r20, c2b = half + r20 + r10;
    if (c1a < 0 || c2b > W || r04 <= 0 || r02 <= 0) return false;
    const auto level = [&](int32_t ya) {
        int64_t sum = 0;
        for (int32_t y = ya; y < ya + r04; ++y) {
            const uint8_t *row = info->pSmpImageLum + static_cast<size_t>(y) * static_cast<size_t>(info->nSmpWidthStep);
            for (int32_t x = c1a; x < c1b; ++x) sum += row[x];
            for (int32_t x = c2a; x < c2b; ++x) sum += row[x];
        }
        return static_cast<double>(sum) / (2.0 * r10 * r04);
    };
    // The paper: the brightest band between the top border and the bottom
    // one (the top border may still be the sheet's, below its pattern, and
    // the document's rows hold its text and shadows too).
    const int32_t top = info->nBorderPos_T_Y + Rnd((half - info->nBorderPos_T_X) * t);
    const int32_t yc = info->nBorderPos_B_Y + Rnd((half - info->nBorderPos_B_X) * t);
    if (top < 0 || yc > H || top + r02 + r04 > yc) return false;
    double paper = 0;
    for (int32_t y = top + r02; y + r04 <= yc; y += r02) paper = std::max(paper, level(y));
    // No full band fits between the found bottom and end, so the brightness cannot decide and the
    // caller's choice does.
    if (yc + r02 + 1 + r04 > end) return nearEndRunsOn;
    // Bands are r04 tall and start r02 apart, so they overlap by about half and a short bright
    // stretch is less likely to fall between two. With paper 200 and lumDiff 20, one band at 180
    // or brighter is enough.
    for (int32_t y = yc + r02 + 1; y + r04 <= end; y += r02)
        if (level(y) + lumDiff >= paper) return true;
    return false;
}

// The straight distance between the two border points, not the height square to the page's edges,
// so it also grows when the points lie in different columns. The 64-bit differences keep the
// squares from overflowing.
int32_t TopBottomDistance(const CDCInfo *i) {
    const int64_t dx = int64_t{i->nBorderPos_T_X} - i->nBorderPos_B_X, dy = int64_t{i->nBorderPos_T_Y} - i->nBorderPos_B_Y;
    return static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
}

void LogBorders(const char *stage, const CDCInfo *i) {
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_T_X=%d\n", stage, i->nBorderPos_T_X);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_T_Y=%d\n", stage, i->nBorderPos_T_Y);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_L_X=%d\n", stage, i->nBorderPos_L_X);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_L_Y=%d\n", stage, i->nBorderPos_L_Y);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_R_X=%d\n", stage, i->nBorderPos_R_X);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_R_Y=%d\n", stage, i->nBorderPos_R_Y);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_B_X=%d\n", stage, i->nBorderPos_B_X);
    QXLOG(QXLOG_L5, "%s: Cropping-Info->nBorderPos_B_Y=%d\n", stage, i->nBorderPos_B_Y);
}

// The searches return 64-bit codes. Clamping keeps the sign, so a code below 1 stays below 1,
// where a plain cast could turn it into a success.
int32_t I32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

// Works on the module's borders in sample pixels; cdcsSetCSParameters later converts them. A
// result below 1 reports an error. After the set-up, the main steps sit in a do block that runs
// once, so a break from any of them still reaches the clean-up that restores the edge map.
int32_t cdcsCSCropDeskew(double *pdExtraLength, int32_t IsRearSide, int32_t IsRearFollowFront, int32_t nDoUseAllEdges,
                         double dDetectSideRange, int32_t DoBlackBGPassCrop, int32_t nEnablePassCrop,
                         int32_t nPreferShortLength, int32_t nIsMergeMode, int32_t IsCarrierSheet, int32_t IsBlackSheet,
                         int32_t nIsNotTopAlignedDoc, int32_t CSLeftX, int32_t CSLeftY, int32_t CSRightX,
                         int32_t CSRightY, int32_t nCSMirrorOffsetX, double CSPtnHeight) {
    // A. Set-up and early ends.
    CDCInfo *info = cdcGetCDCInfo();
    CDCBackgroundInfo *bg = cdcGetBackgroundInfo();
    CDCIn *in = cdcGetInputInfo();
    const int32_t side = IsRearSide ? 1 : 0;
    const int32_t doGet = cdcSide(side, bg->nDoGetBackgroundA, bg->nDoGetBackgroundB);
    const int32_t bgVal = cdcSide(side, bg->BackgroundValA, bg->BackgroundValB);
    const int32_t lumDiff = cdcSide(side, bg->BackgroundLumDiffA, bg->BackgroundLumDiffB);
    const int32_t isLinePair = cdcSide(side, bg->IsLinePairA, bg->IsLinePairB);
    const int32_t detectHorizontal = cdcSide(side, bg->DoDetectHorizontalA, bg->DoDetectHorizontalB);
    const int32_t detectSideDiff = cdcSide(side, bg->nDoDetectSideDiffA, bg->nDoDetectSideDiffB);
    // A reference into the module's state. Nothing here resets it to 0, so it may already be set
    // from earlier work; succeeded is kept beside it for that reason.
    int32_t &fail = cdcSide(side, info->nStateErrorA, info->nStateErrorB);
    const int32_t R = info->SampleResolution, W = info->SampleWidth, H = info->SampleHeight;
    double angle = cdcSide(side, info->dAngleLastA, info->dAngleLastB);
    QXLOG(QXLOG_L4, "In\n");
    double extraLocal = 0.0;
    // A caller that passes null still gets the same processing; the value then lands in a local
    // and is dropped.
    double &extra = pdExtraLength ? *pdExtraLength : extraLocal;
    extra = 0.0;
    int32_t cropL = 1, cropR = 1;
    // Both arrays are in the order T, L, R, B. found is 1 for a border that is taken as settled,
    // and shadow receives the offsets the searches measure.
    int32_t found[4] = {0, 0, 0, 0}, shadow[4] = {0, 0, 0, 0};
    // The masks choose which edge bits count and grow as the run goes on: 0x01 joins after the
    // black-background map is built, 0x20 for dark sheets, and 0xC0 before the top and bottom
    // searches. The angle estimate runs before that last step and so sees the narrower mask.
    uint8_t maskSide = nDoUseAllEdges ? 0xF0 : 0x50, maskTB = nDoUseAllEdges ? 0xE0 : 0x40;
    // Must come before L_X and R_X are overwritten from nCropWork below, so that it holds the
    // borders the caller had.
    const Borders restore = Borders::Of(info);
    if (!IsRearSide) cdcsGetParameters()->nCSFrontValid = 0;
    int32_t bRedo, bTop;
    // bTop asks for a search of the top border. bRedo asks for the black-background map and a new
    // angle, but takes effect only together with IsBlackSheet. With bit 0x20 set, a black sheet is
    // redone only when the document is not aligned to the top.
    if (!(IsCarrierSheet & 0x20)) {
        bRedo = 1;
        bTop = IsBlackSheet ? 1 : (nIsNotTopAlignedDoc != 0);
    } else if (IsBlackSheet && nIsNotTopAlignedDoc) {
        bRedo = bTop = 1;
    } else {
        bRedo = 0;
        bTop = nIsNotTopAlignedDoc != 0;
    }
    auto leave = [&](int32_t r) {
        LogBorders("Out", info);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (IsCarrierSheet) {
        info->nBorderPos_L_X = info->nCropWork[6];
        info->nBorderPos_R_X = info->nCropWork[7];
    }
    if (IsCarrierSheet == 0 && nIsMergeMode) return leave(1);
    // The rear leaves its borders alone here, because cdcsSetCSParameters tests the same
    // conditions and replaces them with the front's mirrored ones. This needs the front to have
    // gone through both functions first; nCSFrontValid says that it has.
    if (IsRearSide && info->nCSTerminateState == 0 && info->DoCropReferFront && cdcsGetParameters()->nCSFrontValid) {
        extra = info->dCSFrontExtraLength;
        info->nStateErrorB = info->nStateErrorA;
        return leave(1);
    }
    if (IsBlackSheet && !(IsCarrierSheet & 0x20) && doGet && bgVal < 25) return leave(1);
    if (info->pEdge == nullptr || info->pEdgeOrigin == nullptr || R <= 0 || W < 1 || H < 1 ||
        info->nEdgeWidthStep < W || info->pSmpImageLum == nullptr || info->nSmpWidthStep < W) {
        fail = 1;
        QXLOG(QXLOG_L1, "Error!! - No CDCInfo.pEdge.\n");
        return leave(CDC_ERR_SEQUENCE);
    }
    QXBlock backup;
    if (!backup.take(static_cast<size_t>(info->nEdgeSize))) {
        fail = 1;
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", info->nEdgeSize);
        return leave(CDC_ERR_MEMORY);
    }
    std::memcpy(backup.get(), info->pEdge, info->nEdgeSize);
    uint8_t *edge = info->pEdgeOrigin;
    const int32_t es = info->nEdgeWidthStep;
    // Drops the low four bits, so none left by earlier work survives into the steps below, where
    // 0x01 joins both masks.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) edge[static_cast<size_t>(y) * static_cast<size_t>(es) + static_cast<size_t>(x)] &= 0xF0;
    double s = std::sin(-angle * CDC_DEG2RAD), c = std::cos(angle * CDC_DEG2RAD), t = s / c;
    QXBlock comp;
    // One block serves four searches: the top uses W entries from 0, the left H entries from W,
    // the right H entries from W + H, and the bottom W entries from W + 2H. That adds up to 2 (W +
    // H), so a change to one part shifts the others.
    int32_t *pCompBorder = qxTakeArray<int32_t>(comp, 2 * (static_cast<size_t>(W) + static_cast<size_t>(H)));
    if (pCompBorder == nullptr) {
        fail = 1;
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>((W + H) * 8u));
        // The low bits are already gone from the edge map at this point, so this early return has
        // to put the backup back itself.
        std::memcpy(info->pEdge, backup.get(), info->nEdgeSize);
        return leave(CDC_ERR_MEMORY);
    }

    // Turns a fraction of the resolution into pixels. The names below follow the fraction: at R =
    // 200, r02 is 4, r08 is 16 and r20 is 40.
    const auto rn = [&](double f) { return Rnd(f * R); };
    const int32_t r01 = (doGet && bgVal < 65) ? rn(0.01) : 0;
    const int32_t r02 = rn(0.02), r04 = rn(0.04), r05 = rn(0.05), r06 = rn(0.06), r08 = rn(0.08), r10 = rn(0.1),
                  r12 = rn(0.12), r20 = rn(0.2), r24 = rn(0.24), r30 = rn(0.3);
    const int32_t nMargin = Rnd(std::max(dDetectSideRange, 0.06) * R);
    const int32_t nMinLen = static_cast<int32_t>(R * 1.2000000476837158);
    // A document region shorter than 6 R needs fewer votes for an angle, since it offers fewer
    // edge pixels: 192 instead of 288 at R = 200.
    const int32_t nVotes = (static_cast<double>(info->nDocPos_Bottom - info->nDocPos_Top) / R < 6.0)
                               ? static_cast<int32_t>(R * 0.9600000143051147)
                               : static_cast<int32_t>(R * 1.4400000214576723);
    const int32_t nMaxLen = ((IsCarrierSheet & 0x20) && !(IsCarrierSheet & 0x0B)) ? rn(4.07) : rn(12.59);
    const int32_t nShortLen = rn(6.2);
    const double dRatio = detectHorizontal ? 0.4 : 0.25;

    int32_t result = 1;
    bool succeeded = false, replacedL = false, replacedR = false;
    int32_t bBottom = 1, nLevel = 0, bDoCheckBg = 0;
    // The sheet runs on below the strip (its bottom border lies on the
    // strip's last rows), and the bottom limit the length gives.
    bool sheetRunsOn = false;
    // The sheet's border lay past the length limit and was moved up to it.
    bool cutAtLimit = false;
    int32_t ybLimit = 0, limitX = 0, limitY = 0;
    int32_t sheetLX = CSLeftX, sheetLY = CSLeftY, sheetRX = CSRightX, sheetRY = CSRightY;
    // The coordinates come from the front, so they are mirrored and the sides swap, rows included.
    // With W = 1700 and no offset, a front right edge at column 1600 becomes the rear's left edge
    // at column 100.
    if (IsRearSide && IsRearFollowFront) {
        sheetLX = W - CSRightX + nCSMirrorOffsetX, sheetLY = CSRightY;
        sheetRX = W - CSLeftX + nCSMirrorOffsetX, sheetRY = CSLeftY;
    }
    int32_t xL = 0, xR = 0;
    int32_t vT = 0, vL = 0, vR = 0, vB = 0;
    const auto arrays = [&](int32_t *X, int32_t *Y) {
        X[0] = info->nBorderPos_T_X, X[1] = info->nBorderPos_L_X, X[2] = info->nBorderPos_R_X, X[3] = info->nBorderPos_B_X;
        Y[0] = info->nBorderPos_T_Y, Y[1] = info->nBorderPos_L_Y, Y[2] = info->nBorderPos_R_Y, Y[3] = info->nBorderPos_B_Y;
    };
    const double factor = nDoUseAllEdges ? 0.0 : 0.02;
    // Without these buffers the mask is not rebuilt, and the card test counts over the plain
    // border box instead.
    const bool maskUsable = info->nDoSwitchBgEffective && info->pEdgeOrigin && info->pROIOrigin && es > 0 &&
                            info->nROIWidthStep > 0;

    do {
        // Without a carrier sheet this whole block is skipped and the defaults hold: both sides
        // and the bottom are searched, and no background level is known.
        if (IsCarrierSheet) {
            // B. The sheet's top and the length limit.
            const int32_t h = rn(CSPtnHeight);
            // Moves the top border down by the pattern's height, square to the page's edge, so the
            // pattern is out of reach of what follows. The length limit and the side points below
            // are measured from this moved top.
            info->nBorderPos_T_X -= Rnd(s * h);
            info->nBorderPos_T_Y += Rnd(c * h);
            if (TopBottomDistance(info) < nMinLen) {
                fail = 1;
                QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
                result = CDC_TOOSMALL;
                break;
            }
            const int32_t TX = info->nBorderPos_T_X, TY = info->nBorderPos_T_Y, BX = info->nBorderPos_B_X;
            const auto downX = [&](int32_t d) { return TX - Rnd(s * d); };
            const auto downY = [&](int32_t d) { return TY + Rnd(c * d); };
            // The row of the line nShortLen below the top, taken at the bottom border's column so
            // that it can be compared with nBorderPos_B_Y directly on a tilted page.
            const int32_t y62 = downY(nShortLen) + Rnd((BX - downX(nShortLen)) * t);
            const int32_t yMax = downY(nMaxLen) + Rnd((BX - downX(nMaxLen)) * t);
            int32_t nLen = nMaxLen;
            const double below = y62 >= H ? 0.0 : static_cast<double>(H - y62) / R;
            if (y62 < yMax && below < 4.0) {
                const int32_t tol = Rnd(r20 / std::fabs(c));
                // With R = 200, angle 0 and the top at row 100, the short line lies at row 1340
                // and tol is 40. A bottom above row 1300 takes the short limit, rows 1300 to 1379
                // follow nPreferShortLength, and from 1380 on the long limit holds.
                if (info->nBorderPos_B_Y < y62 - tol)
                    nLen = nShortLen;
                else if (info->nBorderPos_B_Y < y62 + tol)
                    nLen = nPreferShortLength ? nShortLen : nMaxLen;
            }
            // A point on the limit line, set r20 short of the full length. In the example above
            // the short limit gives Qy = 1300, exactly where the short case ends, so a bottom that
            // chose the short limit outright is not cut by it.
            const int32_t Qx = downX(nLen - r20), Qy = downY(nLen - r20);
            const auto sidePoint = [&](int32_t &px, int32_t &py, int32_t altX, int32_t altY, int32_t &work, bool &replaced) {
                const int32_t topRow = TY - Rnd((TX - px) * t);
                // A side point above the moved top or beyond the limit line no longer belongs to
                // the document's sides. The fallback point from nCropWork takes its place, and
                // replaced forces a new search of that side.
                if (py < topRow || py >= Qy + Rnd((px - Qx) * t)) {
                    px = altX, py = altY;
                    replaced = true;
                } else if (py - topRow < h / 2) {
                    // A point just under the top line is slid down along the tilted side by at
                    // least h / 2. The work column shifts by the same amount, so both stay on the
                    // same lines as before.
                    const int32_t d = Rnd(std::abs(py - topRow) * c) + h / 2;
                    px -= Rnd(s * d);
                    py += Rnd(c * d);
                    work -= Rnd(s * d);
                }
            };
            sidePoint(info->nBorderPos_L_X, info->nBorderPos_L_Y, info->nCropWork[2], info->nCropWork[4],
                      info->nCropWork[0], replacedL);
            sidePoint(info->nBorderPos_R_X, info->nBorderPos_R_Y, info->nCropWork[3], info->nCropWork[5],
                      info->nCropWork[1], replacedR);

            // C. Which sides to search again.
            if (replacedL) {
                cropL = 1, found[1] = 0;
            } else if (nEnablePassCrop && DoBlackBGPassCrop) {
                cropL = 0, found[1] = 1;
            } else {
                const int32_t Ex = sheetLX + Rnd(c * r30), Ey = sheetLY + Rnd(s * r30);
                // The comparison line is the sheet's left edge moved in by 0.3 R, taken at the
                // border's own row. With angle 0, R = 200 and the sheet at column 100 the line is
                // at 160: a border at 130 still counts as the sheet's edge and is searched again,
                // one at 200 as the document's.
                cropL = info->nBorderPos_L_X < Ex - Rnd((info->nBorderPos_L_Y - Ey) * t);
                found[1] = !cropL;
            }
            if (replacedR) {
                cropR = 1, found[2] = 0;
            } else if (nEnablePassCrop && DoBlackBGPassCrop) {
                cropR = 0, found[2] = 1;
            } else {
                const int32_t Ex = sheetRX - Rnd(c * r30), Ey = sheetRY - Rnd(s * r30);
                const int32_t inside = info->nBorderPos_R_X < Ex - Rnd((info->nBorderPos_R_Y - Ey) * t);
                cropR = !inside;
                found[2] = inside;
            }

            // D. Bottom limit.
            const int32_t yb = Qy + Rnd((info->nBorderPos_B_X - Qx) * t);
            // The rows cut off at the limit are added to the length correction, so border and
            // length stay in step: a bottom at row 1400 with yb = 1300 and R = 200 adds 0.5.
            if (info->nBorderPos_B_Y >= yb) {
                info->dLengthCorrection += static_cast<double>(info->nBorderPos_B_Y - yb) / R;
                info->nBorderPos_B_Y = yb;
                bBottom = 1;
                cutAtLimit = true, ybLimit = yb, limitX = Qx, limitY = Qy;
            } else if (info->nBorderPos_B_Y >= H - 4) {
                // The bottom border lies on the strip's last analysis rows:
                // the sheet runs on below the strip, so its end is not the
                // document's bottom; search for that inside the sheet.
                bBottom = 1;
                sheetRunsOn = true, ybLimit = yb;
            } else {
                // The bottom lies above the limit and is accepted without a search. extra tells
                // the caller how much length remains down to the limit, in units of R.
                bBottom = 0;
                extra = static_cast<double>(yb - info->nBorderPos_B_Y) / R;
            }
            if (!isLinePair) {
                if (bg->DoUseBackgroundLum && doGet && bgVal >= 65 && H - (r08 + r05) < info->nBorderPos_B_Y) {
                    found[3] = 0, bBottom = 1;
                } else {
                    found[3] = !bBottom;
                }
            } else if (bg->DoUseBackgroundLum) {
                // Here the bottom is searched regardless of what the length limit decided above,
                // and found[3] is cleared so that the old border does not count as settled.
                found[3] = 0, bBottom = 1;
            } else {
                found[3] = !bBottom;
            }

            // E. Background level inside the sheet.
            const int32_t half = W >> 1;
            const int32_t c1a = half - r20 - r10, c1b = half - r20, c2a = half + r20, c2b = half + r20 + r10;
            const int32_t yc = info->nBorderPos_B_Y + Rnd((half - info->nBorderPos_B_X) * t);
            int32_t b1a, b1b, b2a = 0, b2b = 0;
            bool band2 = false;
            // An accepted bottom is sampled below its line, where the sheet should show. A bottom
            // still to be searched is sampled just above its line, where paper may lie, so a
            // second band below it is kept as an alternative: 0.08 R further down, or the last r02
            // rows when that would leave the image.
            if (!bBottom) {
                b1a = yc + r08, b1b = yc + r08 + r05;
            } else {
                b1a = yc - r08 - r05, b1b = yc - r08;
                if (yc + r08 < H) {
                    band2 = true, b2a = yc + r08, b2b = yc + r08 + r05;
                } else if (r02 < H - yc) {
                    band2 = true, b2a = H - r02, b2b = H;
                }
            }
            const auto clampRows = [&](int32_t &a, int32_t &b) {
                a = std::clamp(a, 0, H);
                b = std::clamp(b, 0, H);
            };
            clampRows(b1a, b1b);
            clampRows(b2a, b2b);
            // Clamping to the image can empty the second band. It must be dropped then, because
            // level() divides by the number of rows.
            if (band2 && b2b <= b2a) band2 = false;
            const auto level = [&](int32_t ya, int32_t yb2) {
                int64_t sum = 0;
                for (int32_t y = ya; y < yb2; ++y) {
                    const uint8_t *row = info->pSmpImageLum + static_cast<size_t>(y) * static_cast<size_t>(info->nSmpWidthStep);
                    for (int32_t x = c1a; x < c1b; ++x) sum += row[x];
                    for (int32_t x = c2a; x < c2b; ++x) sum += row[x];
                }
                return Rnd(static_cast<double>(sum) / (2.0 * r10 * (yb2 - ya)));
            };
            // These conditions guard level(): the width keeps both column strips inside the image,
            // and the others keep its divisor above zero.
            if (W <= 2 * (r20 + r10) || b1b <= b1a || r10 <= 0) {
                nLevel = 0, bDoCheckBg = 0;
            } else {
                nLevel = level(b1a, b1b);
                // A first band this bright is probably paper, not sheet, so the second band
                // replaces it. With a known background of 40 and lumDiff 20, that happens from
                // level 60 on.
                if (band2 && ((!doGet && nLevel > 192) || (doGet && (nLevel >= bgVal + lumDiff || nLevel > 192))))
                    nLevel = level(b2a, b2b);
                if (!doGet) {
                    bDoCheckBg = 1;
                } else if (std::abs(bgVal - nLevel) >= 64) {
                    // A level 64 or more away from the known background is believed only for a
                    // black sheet; otherwise the sample is taken as unfit for a comparison.
                    bDoCheckBg = IsBlackSheet != 0;
                } else {
                    bDoCheckBg = 1;
                    if (bgVal < 24 && nLevel < 30) maskSide |= 0x20;
                }
                // Lowers cropL or cropR when the area just inside the border is unlike the sheet,
                // meaning the border already encloses paper. found is then set again from the new
                // flags, and a replaced side is forced back to a search whatever its sample said.
                if (!(replacedL && replacedR))
                    cdcsCheckCSBackground(info, bDoCheckBg, nLevel, lumDiff + 20, &cropL, &cropR, nullptr, nullptr,
                                          r06, r05);
                if (replacedL) cropL = 1, found[1] = 0;
                else found[1] = !cropL;
                if (replacedR) cropR = 1, found[2] = 0;
                else found[2] = !cropR;
                QXLOG(QXLOG_L5, "Out: nDoCropLeft=%d\n", cropL);
                QXLOG(QXLOG_L5, "Out: nDoCropRight=%d\n", cropR);
            }
        }

        // F. Route: the black-background edge map where the sheet is dark.
        int32_t narrow = -1, margin = 0, bgLum = 0, lumD = 0;
        // narrow stays at -1 when no map is wanted. A black sheet to be redone uses its measured
        // level if that was sampled and is dark, and the fixed pair 64 and 6 otherwise. Other
        // sheets get a map only when their measured level is dark.
        if (IsBlackSheet && bRedo) {
            narrow = 1, margin = r06;
            if (!isLinePair && bDoCheckBg && nLevel < 91)
                bgLum = nLevel, lumD = lumDiff + 20;
            else
                bgLum = 64, lumD = 6;
        } else if (bDoCheckBg && nLevel < 91 && (!IsBlackSheet || !isLinePair)) {
            narrow = detectSideDiff, margin = nMargin, bgLum = nLevel, lumD = lumDiff + 20;
        }
        if (narrow >= 0) {
            const int32_t r = cdcGetBlackBackgroundEdge(0xFF, 0, narrow, margin, info->pSmpImageLum, info->pROIOrigin,
                                                        edge, W, H, info->nSmpWidthStep, info->nROIWidthStep, es, bgLum,
                                                        lumD, 1);
            if (r < 1) {
                fail = 1;
                result = r;
                break;
            }
            DebugSaveImage(5, edge, W, H, es, 2, R, R, "QXCDC_CDCS_edge_BlackCS.tif");
            maskSide |= 0x01;
            maskTB |= 0x01;
        }

        // G. Remove the sheet and estimate the angle.
        {
            int32_t X[4], Y[4];
            arrays(X, Y);
            // Has to run before the angle estimate and the searches, or the sheet's own edges
            // would be taken for the document's. The tolerance is lumDiff + 32, wider than the
            // lumDiff + 20 used to judge the sides.
            cdcsCSRemoveEdge(info->pSmpImageLum, edge, W, H, info->nSmpWidthStep, es, R, cropL, cropR, bBottom, angle,
                             X, Y, sheetLX, sheetLY, sheetRX, sheetRY, bDoCheckBg, nLevel, lumDiff + 32);
            DebugSaveImage(5, edge, W, H, es, 2, R, R, "QXCDC_CDCS_edge.tif");
        }
        if ((IsBlackSheet && bRedo) || nIsNotTopAlignedDoc) {
            double a = angle;
            // The estimate is adopted only on a result of 1. s, c and t must change together with
            // the angle, as the searches below receive a mix of them.
            if (cdcGetSkewedAngle(maskTB, info, static_cast<int32_t>(0.05 * R), &a, 0.1f, 2, 3, nVotes) == 1) {
                angle = a;
                s = std::sin(-angle * CDC_DEG2RAD), c = std::cos(angle * CDC_DEG2RAD), t = s / c;
            }
        }

        // H. Side searches.
        xL = info->nBorderPos_L_X, xR = info->nBorderPos_R_X;
        if (bBottom) {
            // The side passed as settled, but the work column lies at least 0.12 R further inside,
            // which is too far apart to trust the border. Since the bottom is being searched
            // anyway, the side is searched again too.
            if (!cropL && info->nCropWork[0] - info->nBorderPos_L_X >= r12) cropL = 1;
            if (!cropR && info->nBorderPos_R_X - info->nCropWork[1] >= r12) cropR = 1;
            if (cropL) xL = info->nCropWork[0];
            if (cropR) xR = info->nCropWork[1];
        }
        const double eop = in->dEOPGap;
        const int32_t noShadow =
            (info->DoErodeDarkBorder == 1 || info->DoErodeDarkBorder == 2 || info->DoErodeDarkBorder == 5 || doGet)
                ? 1
                : info->DoKeepShadow;
        const int32_t rowCap = 2 * static_cast<int32_t>((eop + 0.3) * R) + H;
        // With R = 200, r08 is 16, so the threshold is 960 for the ratio 0.25 and 1536 for 0.4.
        const int32_t sideThr = Rnd(r08 * dRatio * 1.2000000476837158 * R);
        const int32_t stripMin = static_cast<int32_t>(R * 2.1600000858306885);
        if (cropL) {
            const int64_t r = cdcCroppingLeft(maskSide, 0x80, info, &found[1], &shadow[1], noShadow, angle, t,
                                              pCompBorder + W, 12, 0.1f, eop, 0.3, rowCap, 0.6, 2, stripMin, 3, r08, r08,
                                              0, sideThr, 2 * r08, 1, r04, r04, 18, 16, 40);
            // An error is only noted here. The remaining searches still run, and section K decides
            // whether it ends the crop; a later error replaces an earlier one.
            if (r < 1) result = I32(r);
        }
        if (cropR) {
            const int64_t r = cdcCroppingRight(maskSide, 0x80, info, &found[2], &shadow[2], noShadow, angle, t,
                                               pCompBorder + W + H, 12, 0.1f, eop, 0.3, rowCap, 0.6, 2, stripMin, 3, r08,
                                               r08, 0, sideThr, 2 * r08, 1, r04, r04, 18, 16, 40);
            if (r < 1) result = I32(r);
        }
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_L_X=%d\n", info->nBorderPos_L_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_L_Y=%d\n", info->nBorderPos_L_Y);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_R_X=%d\n", info->nBorderPos_R_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_R_Y=%d\n", info->nBorderPos_R_Y);

        // I. Top and bottom searches.
        maskTB |= 0xC0;
        const int32_t noSideShadowTB =
            (info->DoErodeDarkBorder == 1 || info->DoErodeDarkBorder == 2 || info->DoErodeDarkBorder == 5)
                ? 1
                : (doGet ? (bgVal >= 97 ? 1 : info->DoKeepShadow) : info->DoKeepShadow);
        const int32_t colCap = 2 * static_cast<int32_t>((eop + 0.3) * R) + W;
        // The thresholds build on one another: at R = 200, S is 1280, quiet is 192 and weak is
        // 2688. The test on r08 keeps a very low resolution from dividing by zero.
        const int32_t S = Rnd(0.4 * r08 * R);
        const int32_t quiet = Rnd(0.15 * S), weak = r08 > 0 ? Rnd(0.7 * S * r24 / r08) : 0;
        // The searches run with their corner step, but its end tracing may
        // not carry a side point outward past the side searches' result:
        // inside a sheet the tracing follows the sheet's printed bands and
        // rules (up to 0.8 inch outward on banded sheets), while the sides
        // found above already lie inside the sheet.
        const auto top = [&]() {
            return cdcCroppingTop(maskTB, info, found, shadow, 0, info->DoKeepShadow, noSideShadowTB, 1, 0, 0, 0, 0, 0,
                                  c, t, pCompBorder, 12, colCap, 3, 0, r08, r08, 0, S, r20, quiet, r24, weak, 2 * r08,
                                  2 * r08, 1, 5, r04, r04, r05, r20, r04, r06, r04, 10, 18, 16, 40, 3);
        };
        const auto bottom = [&]() {
            const int32_t centre = !doGet ? 1 : (bgVal < 97);
            return cdcCroppingBottom(maskTB, info, found, shadow, info->DoKeepShadow, noSideShadowTB, 1, 0, 0, 0,
                                     centre, r04, c, t, pCompBorder + W + 2 * H, 12, eop, 0.3, colCap, 3, r08, r08, 0,
                                     S, r20, quiet, r24, weak, 2 * r08, 2 * r08, 1, 5, r04, r04, r05, r20, r04, r06,
                                     r04, 10, 18, 16, 40, 3);
        };
        const auto corner = [&]() {
            return cdcDetectBottomCorner(maskTB, info, found, edge, W, H, es, t, 12, r08, r20);
        };
        // The corner step's bound (see above), after the top and the bottom
        // search.
        const int32_t keepLX = info->nBorderPos_L_X, keepLY = info->nBorderPos_L_Y;
        const int32_t keepRX = info->nBorderPos_R_X, keepRY = info->nBorderPos_R_Y;
        // Undoes only outward moves, and puts X and Y back as a pair so the point stays on its
        // line. With keepLX = 120, a left border moved to 100 returns to 120, while one moved to
        // 130 stays.
        const auto bounded = [&](int64_t r) {
            if (info->nBorderPos_L_X < keepLX) info->nBorderPos_L_X = keepLX, info->nBorderPos_L_Y = keepLY;
            if (info->nBorderPos_R_X > keepRX) info->nBorderPos_R_X = keepRX, info->nBorderPos_R_Y = keepRY;
            return r;
        };
        int64_t rt = 1;
        if (bTop) {
            rt = bounded(top());
            if (rt < 1) result = I32(rt);
        }
        // Read after the top search and before the bottom search, so it still holds the strip's
        // end for the case where the document turns out to run on.
        const int32_t endBX = info->nBorderPos_B_X, endBY = info->nBorderPos_B_Y;
        rt = bBottom ? bounded(bottom()) : corner();
        if (cutAtLimit && rt >= 1 && DocumentRunsOnBelow(info, W, H, t, r02, r04, r20, r10, lumDiff, ybLimit, false)) {
            // The search went up past paper that reaches the length limit
            // and stopped on a line of the document's text: the document
            // runs on past the limit, so it is cut there, on the limit's
            // line below the top border (not where the engine's bottom
            // point lay, which depends on how much of the sheet the strip
            // holds).
            info->nBorderPos_B_X = limitX, info->nBorderPos_B_Y = limitY;
            // Marks the bottom as settled from here on, so neither the shadow offset nor the final
            // inward step is applied to the limit line.
            bBottom = 0, found[3] = 1;
        } else if (sheetRunsOn && rt >= 1 && DocumentRunsOnBelow(info, W, H, t, r02, r04, r20, r10, lumDiff, H, true)) {
            // What the search found is no edge of paper above the sheet
            // (a line of the document's text, say): the document runs on
            // below the strip with the sheet. Its bottom stays at the
            // strip's end, as for a bottom within the length limit, and
            // the lines below are asked for.
            info->nBorderPos_B_X = endBX, info->nBorderPos_B_Y = endBY;
            bBottom = 0, found[3] = 1;
            // ybLimit was worked out before the search; what remains from the strip's end down to
            // it is what the caller may still ask for. The corner step then runs as for a bottom
            // that was never searched.
            extra = static_cast<double>(ybLimit - endBY) / R;
            rt = corner();
        }
        if (rt < 1) result = I32(rt);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_T_X=%d\n", info->nBorderPos_T_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_T_Y=%d\n", info->nBorderPos_T_Y);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_B_X=%d\n", info->nBorderPos_B_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_B_Y=%d\n", info->nBorderPos_B_Y);

        // J. Side re-check.
        if (!isLinePair) {
            // Only a small inward move is doubted. At R = 200 the bound is 34 pixels: a left
            // border that went from 100 to 120 is checked, one that went to 140 is not.
            int32_t chkL = std::abs(xL - info->nBorderPos_L_X) < r05 + r12 ? (xL < info->nBorderPos_L_X) : 0;
            int32_t chkR = std::abs(xR - info->nBorderPos_R_X) < r05 + r12 ? (info->nBorderPos_R_X < xR) : 0;
            int32_t outL = 1, outR = 1;
            if (bDoCheckBg) {
                cdcsCheckCSBackground(info, 1, nLevel, lumDiff + 20, &chkL, &chkR, &outL, &outR, r06, r05);
                QXLOG(QXLOG_L5, "Out: nDoCheckLeft=%d\n", chkL);
                QXLOG(QXLOG_L5, "Out: nDoCheckOutLeft=%d\n", outL);
                QXLOG(QXLOG_L5, "Out: nDoCheckRight=%d\n", chkR);
                QXLOG(QXLOG_L5, "Out: nDoCheckOutRight=%d\n", outR);
                // outL starts at 1 and falls to 0 only when the area outside the new border is
                // unlike the sheet. That suggests paper was left outside, so the border goes back
                // to its column before the move.
                if (outL == 0) info->nBorderPos_L_X = xL;
                if (outR == 0) info->nBorderPos_R_X = xR;
            }
        }

        // K. Shadow offsets.
        const int32_t eT = static_cast<int32_t>(R * info->ShadowT), eL = static_cast<int32_t>(R * info->ShadowL);
        const int32_t eR = static_cast<int32_t>(R * info->ShadowR), eB = static_cast<int32_t>(R * info->ShadowB);
        // Chooses between the measured offset o and the configured e. The larger magnitude of o
        // wins at once. Otherwise, with r01 = 2: o = 3 and e = 5 give 5, o = 1 and e = 5 give 1,
        // and o = -3 and e = -6 give -6.
        const auto pick = [&](int32_t o, int32_t e) {
            if (std::abs(o) >= std::abs(e)) return o;
            if (o >= r01 && e > 0) return e;
            if (o > -r01) return o;
            if (e < 0) return e;
            return o;
        };
        // Section N applies these offsets so that a negative value moves a border inward and a
        // positive one outward, on all four sides. Borders that were not searched get 0.
        if (!info->DoKeepShadow) {
            vT = bTop ? pick(shadow[0], eT) : 0;
            vB = bBottom ? pick(shadow[3], eB) : 0;
            // A side border within r02 of the image's edge takes the configured offset without
            // looking at the measured one, as there is hardly room there to see a shadow.
            vL = cropL ? (r02 < info->nBorderPos_L_X ? pick(shadow[1], eL) : eL) : 0;
            vR = cropR ? (r02 < W - info->nBorderPos_R_X ? pick(shadow[2], eR) : eR) : 0;
        } else {
            vT = bTop ? eT : 0, vB = bBottom ? eB : 0, vL = cropL ? eL : 0, vR = cropR ? eR : 0;
        }
        // CDC_ERR_PARAM is let through: the run completes with the borders it has and still
        // returns that code. Other results below 1 stop here, and the clean-up puts the entry
        // borders back.
        if (result < 1 && result != CDC_ERR_PARAM) {
            fail = 1;
            break;
        }

        // L. Card-sized documents on a bright background.
        if (doGet && bgVal >= 97) {
            // Width and height are measured along the page's own axes and divided by R, so a
            // tilted card keeps its size. Both orientations are accepted within 0.32: 2.3 by 3.5
            // passes as upright, 3.5 by 2.3 as lying.
            const double wIn = ((info->nBorderPos_R_Y - info->nBorderPos_L_Y) * s +
                                (info->nBorderPos_R_X - info->nBorderPos_L_X) * c) / R;
            const double hIn = ((info->nBorderPos_B_Y - info->nBorderPos_T_Y) * c -
                                (info->nBorderPos_B_X - info->nBorderPos_T_X) * s) / R;
            const bool card = hIn > wIn ? (std::fabs(wIn - 2.125) < 0.32 && std::fabs(hIn - 3.37) < 0.32)
                                        : (std::fabs(wIn - 3.37) < 0.32 && std::fabs(hIn - 2.125) < 0.32);
            bool cut = false;
            if (card) {
                int64_t bright = 0, total = 0;
                double thr;
                bool failedMask = false;
                if (maskUsable) {
                    int32_t X[4], Y[4];
                    arrays(X, Y);
                    const int32_t r = cdcSetROIBorders(0xF0, 0, edge, es, info->pROIOrigin, info->nROIWidthStep, W, H,
                                                       R, found, X, Y, t, factor);
                    if (r < 1) {
                        fail = 1;
                        result = r;
                        failedMask = true;
                    } else {
                        for (int32_t y = 0; y < H; ++y)
                            for (int32_t x = 0; x < W; ++x) {
                                // Only pixels marked 0xFF by the call above are counted, so the
                                // area follows the tilt. The other branch counts an upright box
                                // that may take in background at the corners, and it accepts a
                                // lower bright share.
                                if (info->pROIOrigin[static_cast<ptrdiff_t>(y) * info->nROIWidthStep + x] != 0xFF) continue;
                                ++total;
                                if (info->pSmpImageLum[static_cast<size_t>(y) * static_cast<size_t>(info->nSmpWidthStep) +
                                                       static_cast<size_t>(x)] > 90)
                                    ++bright;
                            }
                    }
                    thr = 0.55;
                } else {
                    for (int32_t y = std::max(info->nBorderPos_T_Y, 0); y < std::min(info->nBorderPos_B_Y, H); ++y)
                        for (int32_t x = std::max(info->nBorderPos_L_X, 0); x < std::min(info->nBorderPos_R_X, W); ++x) {
                            ++total;
                            if (info->pSmpImageLum[static_cast<size_t>(y) * static_cast<size_t>(info->nSmpWidthStep) +
                                                   static_cast<size_t>(x)] > 90)
                                ++bright;
                        }
                    thr = 0.45000000000000007;
                }
                if (failedMask) break;
                // An empty area gives no ratio. The cut is left out, which also avoids dividing by
                // zero.
                if (total == 0) {
                    QXLOG(QXLOG_L1, "Detect card ROI ratio failed!\n");
                } else {
                    const double ratio = static_cast<double>(bright) / static_cast<double>(total);
                    QXLOG(QXLOG_L1, "Detect card ROI ratio. dCardROIRatio = %f\n", ratio);
                    cut = ratio >= thr;
                }
            }
            QXLOG(QXLOG_L1, "Cut dark borders for card size document. nDoDetctCardBorder=%d\n", cut ? 1 : 0);
            if (cut) {
                QXLOG(QXLOG_L4, "cdcCutDarkBorder\n");
                int32_t X[4], Y[4];
                arrays(X, Y);
                const int32_t cutFlags[4] = {1, 1, 1, 1};
                int32_t cutSize[4] = {0, 0, 0, 0};
                const int32_t r = cdcCutDarkBorder(0, info->pSmpImageOrg, 8, 1, 0, W, H, info->nSmpWidthStep, R, R,
                                                   angle, X, Y, cutFlags, cutSize, 12);
                if (r < 1) {
                    fail = 1;
                    result = r;
                    break;
                }
                // The cut sizes are in the order T, L, R, B and move each border inward, hence the
                // plus signs for top and left and the minus signs for right and bottom.
                info->nBorderPos_T_Y += cutSize[0];
                info->nBorderPos_L_X += cutSize[1];
                info->nBorderPos_R_X -= cutSize[2];
                info->nBorderPos_B_Y -= cutSize[3];
                // A side the cut moved has lost its dark rim and with it any
                // shadow; a side the cut left keeps the shadow band its border
                // search found (a card's cast shadow is no dark rim to cut).
                if (cutSize[0] > 0) vT = std::max(vT, 0);
                if (cutSize[1] > 0) vL = std::max(vL, 0);
                if (cutSize[2] > 0) vR = std::max(vR, 0);
                if (cutSize[3] > 0) vB = std::max(vB, 0);
            }
        }

        // M. Mask rebuild.
        if (maskUsable) {
            int32_t X[4], Y[4];
            arrays(X, Y);
            // Sides and top/bottom go in separate calls because each pair has its own edge mask.
            // The entries of the pair not meant are 0, so found never applies to the wrong mask.
            const int32_t f1[4] = {0, found[1], found[2], 0}, f2[4] = {found[0], 0, 0, found[3]};
            const int32_t r1 = cdcSetROIBorders(maskSide, 0, edge, es, info->pROIOrigin, info->nROIWidthStep, W, H, R,
                                                f1, X, Y, t, factor);
            if (r1 < 1) {
                fail = 1;
                result = r1;
                break;
            }
            if (r1 > 1) QXLOG(QXLOG_L1, "Warning!! - Reset LR warning. Continue...\n");
            const int32_t r2 = cdcSetROIBorders(maskTB, 0, edge, es, info->pROIOrigin, info->nROIWidthStep, W, H, R,
                                                f2, X, Y, t, factor);
            if (r2 < 1) {
                fail = 1;
                result = r2;
                break;
            }
            if (r2 > 1) QXLOG(QXLOG_L1, "Warning!! - Reset TB warning. Continue...\n");
            // One pass returning 1 is enough for filling the mask. When both return more than 1,
            // nothing is filled and the second code becomes the result, which is still positive
            // and so no failure.
            if (r1 == 1 || r2 == 1) {
                const int32_t r = cdcFillROIBorders(0xF1, 0, info->pSmpImageLum, info->nSmpWidthStep, edge, es,
                                                    info->pROIOrigin, info->nROIWidthStep, W, H, R, factor,
                                                    nDoUseAllEdges == 0, bgVal + 6, bTop ? vT : 0, 0, 0,
                                                    bBottom ? vB : 0);
                if (r < 1) {
                    fail = 1;
                    result = r;
                    break;
                }
            } else {
                QXLOG(QXLOG_L1, "Warning!! - Reset warning. Continue...\n");
                result = r2;
            }
            DebugSaveImage(5, info->pROIOrigin, W, H, info->nROIWidthStep, 2, R, R, "QXCDC_BorderROI_CDCS.tif");
        }

        // N. Final borders.
        const int32_t r02n = -static_cast<int32_t>(0.02 * R);
        // A result this short is given up for top and bottom only: both return to their entry
        // values with the matching length correction, which also undoes the move past the sheet's
        // pattern. The sides are judged on their own below.
        if (TopBottomDistance(info) < nMinLen) {
            info->nBorderPos_T_X = restore.v[0], info->nBorderPos_T_Y = restore.v[4];
            info->nBorderPos_B_X = restore.v[3], info->nBorderPos_B_Y = restore.v[7];
            info->dLengthCorrection = restore.len;
        } else {
            // The top always moves in by 0.04 R, whether it was searched or not; only the shadow
            // offset depends on the search.
            info->nBorderPos_T_Y += static_cast<int32_t>(0.04 * R) - (bTop ? vT : 0);
            if (bBottom) {
                // At R = 200 and vB = -6 the bottom rises by 4 + 6 = 10 rows and the length
                // correction grows by 0.05, so the two stay in step.
                info->nBorderPos_B_Y += r02n + vB;
                info->dLengthCorrection -= static_cast<double>(r02n) / R;
                info->dLengthCorrection -= static_cast<double>(vB) / R;
            }
        }
        if (cropL || cropR) {
            // Sides closer together than R are rejected as a pair, even if only one was searched,
            // and return to the caller's values from before nCropWork was copied in. Otherwise a
            // searched side moves in by 0.02 R and by its shadow offset.
            if (info->nBorderPos_R_X - info->nBorderPos_L_X < R) {
                info->nBorderPos_L_X = restore.v[1], info->nBorderPos_L_Y = restore.v[5];
                info->nBorderPos_R_X = restore.v[2], info->nBorderPos_R_Y = restore.v[6];
            } else {
                if (cropL) info->nBorderPos_L_X = info->nBorderPos_L_X - r02n - vL;
                if (cropR) info->nBorderPos_R_X = info->nBorderPos_R_X + r02n + vR;
            }
        }
        // Reached only after the final borders are in place. It keeps a completed run from being
        // rolled back when the error state was already set before the call.
        succeeded = true;
    } while (false);

    // P. Clean-up and end.
    std::memcpy(info->pEdge, backup.get(), info->nEdgeSize);
    // Both pointers are logged before their blocks are released; afterwards the values would no
    // longer be available.
    QXLOG(QXLOG_L9, "In: Free memory-pEdgeBackup=%p\n", backup.get());
    backup.reset();
    QXLOG(QXLOG_L9, "In: Free memory-pCompBorder=%p\n", static_cast<void *>(pCompBorder));
    comp.reset();
    if (fail && !succeeded) restore.To(info);
    // The new angle reaches the module only after a black-sheet redo without failure.
    // cdcsSetCSParameters reads the angle from there, so it must match the borders that were found
    // with it.
    if (IsBlackSheet && bRedo && !fail) cdcSide(side, info->dAngleLastA, info->dAngleLastB) = angle;
    // Kept for a rear that refers to this front; it returns this value early instead of working
    // out its own.
    if (!IsRearSide && info->DoCropReferFront) info->dCSFrontExtraLength = extra;
    return leave(result);
}
