/*
 * CDCSCropDeskew.cpp - helpers of the crop inside a carrier sheet: wiping
 * the sheet's own edges from the edge map (the band above the document,
 * the strips beside the sheet's side edges, optionally the band below the
 * document) and testing whether the luminance next to a side border looks
 * like the background inside the sheet.
 *
 * Tilted lines use a Q12 slope q = -tan(angle) x 4096: the row of the line
 * through (x0, y0) at column x is y0 + (((x - x0) q + 2048) >> 12) and its
 * column at row y is x0 - (((y - y0) q + 2048) >> 12).
 *
 * Also here: the crop parameters around the crop inside the sheet (the
 * side's background values into the module's parameters; size checks,
 * extra crop, margin, card dark-border cut and conversion of the borders to
 * source pixels, with the front's result kept for a rear that refers to it).
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCSCropDeskew";

namespace {
// Adds 0.5 and truncates towards zero, which rounds non-negative values to the nearest integer.
// Negative values land nearer zero: -2.7 gives -2. Rnd(-v) is therefore not always -Rnd(v), so
// opposite moves below are written as += and -= of the same Rnd value.
int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// The product is formed in 64 bits before the shift, so long distances do not overflow it. A
// negative product shifts towards minus infinity, so the added 2048 rounds to nearest on both
// sides of zero: d = 100 with q = -70 gives (-7000 + 2048) >> 12 = -2.
int32_t Offset(int64_t d, int32_t q) { return static_cast<int32_t>((d * q + 2048) >> 12); }

// A view on the caller's buffer that owns nothing. row() converts y to an unsigned size, so y must
// lie in 0 .. H - 1; clear() tests that itself, while bgTest in cdcsCSRemoveEdge relies on its
// loops staying in range.
struct EdgeMap {
    uint8_t *p;
    int32_t W, H, stride;
    uint8_t *row(int32_t y) const { return p + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    // Clears columns x0 .. x1 (inclusive) of row y, clipped to the map.
    void clear(int32_t y, int32_t x0, int32_t x1) const {
        // Tilted lines leave the map near its corners, so rows outside it are ordinary input and
        // are dropped before row() forms a pointer. The column clipping below may leave x1 smaller
        // than x0; the loop then clears nothing.
        if (y < 0 || y >= H) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, W - 1);
        uint8_t *r = row(y);
        for (int32_t x = x0; x <= x1; ++x) r[x] = 0;
    }
};

// Clears the part of the map above (top) or below (bottom) the tilted line
// through (x0, y0).
void ClearBeyondLine(const EdgeMap &m, int32_t x0, int32_t y0, int32_t q, double angle, bool above) {
    // yA and yB are the line's rows at the first and the last column. Rows wholly beyond the line
    // are cleared first, and the wedge between yA and yB follows column by column. With yA = 10,
    // yB = 4 and above set, rows 0 to 4 go whole and rows 5 to 10 in part.
    const int32_t yA = y0 + Offset(-int64_t{x0}, q), yB = y0 + Offset(int64_t{m.W - 1} - x0, q);
    if (above) {
        const int32_t yEnd = std::min(std::min(yA, yB) + 1, m.H);
        for (int32_t y = 0; y < yEnd; ++y) m.clear(y, 0, m.W - 1);
    } else {
        for (int32_t y = std::max(std::max(yA, yB) - 1, 0); y < m.H; ++y) m.clear(y, 0, m.W - 1);
    }
    // A positive angle makes q negative, so the line climbs to the right: what lies above it is on
    // the left in a wedge row, and what lies below it is on the right. A negative angle swaps the
    // two. The wrong choice would wipe the document's side of the line.
    const bool leftPart = above ? angle > 0 : !(angle > 0);
    // Works inward from both ends: W = 5 visits columns 0 and 4, then 1 and 3, then 2 twice, which
    // changes nothing. One clear per column leaves no gap in the wedge as long as the line moves
    // at most one row per column.
    for (int32_t k = 1; k <= (m.W + 1) / 2; ++k) {
        const int32_t xa = k - 1, xb = m.W - k;
        const int32_t ya = y0 + Offset(int64_t{xa} - x0, q), yb = y0 + Offset(int64_t{xb} - x0, q);
        if (leftPart) {
            m.clear(ya, 0, xa);
            m.clear(yb, 0, xb);
        } else {
            m.clear(ya, xa, m.W - 1);
            m.clear(yb, xb, m.W - 1);
        }
    }
}
}  // namespace

void cdcsCSRemoveEdge(const uint8_t *pLumImage, uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nLumStride,
                      int32_t nEdgeStride, int32_t nResolution, int32_t nDoCropLeft, int32_t nDoCropRight,
                      int32_t nDoBottom, double dAngle, const int32_t *pnBorderX, const int32_t *pnBorderY,
                      int32_t nSheetLeftX, int32_t nSheetLeftY, int32_t nSheetRightX, int32_t nSheetRightY,
                      int32_t nDoCheckBackground, int32_t nBackgroundVal, int32_t nBackgroundDiff) {
    QXLOG(QXLOG_L5, "In\n");
    // The luminance image and its stride are demanded only when the background test is on, so a
    // caller without that test may pass null. A rejected call leaves the edge map as it was.
    if (pEdge == nullptr || pnBorderX == nullptr || pnBorderY == nullptr || nWidth < 1 || nHeight < 1 ||
        nEdgeStride < nWidth || (nDoCheckBackground && (pLumImage == nullptr || nLumStride < nWidth))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const EdgeMap m{pEdge, nWidth, nHeight, nEdgeStride};
    // The angle is in degrees and rows grow downwards, hence the minus sign: 1 degree gives q =
    // -70, so 100 columns to the right the line lies 2 rows higher.
    const int32_t q = static_cast<int32_t>(-std::tan(dAngle * 0.01745329) * 4096.0 + 0.5);
    const int32_t R = nResolution;
    const int32_t r04 = Rnd(R * 0.04), r08 = Rnd(R * 0.08), r20 = Rnd(R * 0.2);
    // Withdraws the edge flags 0x30 from a pixel whose luminance is close to the background, and
    // leaves the other bits alone. The limit is exclusive: with background 60 and difference 20,
    // luminances 41 to 79 lose the flags, while 40 and 80 keep them.
    const auto bgTest = [&](int32_t y, int32_t x) {
        uint8_t &e = m.row(y)[x];
        if ((e & 0x30) &&
            std::abs(int32_t{pLumImage[static_cast<size_t>(y) * static_cast<size_t>(nLumStride) + static_cast<size_t>(x)]} -
                     nBackgroundVal) < nBackgroundDiff)
            e &= 0xCF;
    };

    // 1. Everything above the tilted top line.
    ClearBeyondLine(m, pnBorderX[0], pnBorderY[0] + r04, q, dAngle, true);

    // 2. Left strip up to the sheet's left edge.
    int32_t xl = nSheetLeftX - Offset(int64_t{pnBorderY[1]} - nSheetLeftY, q);
    // Both columns are taken at the row of the left border point, so they can be compared. The one
    // further inside wins, here the larger and on the right side the smaller, so the wipe starts
    // from whichever edge reaches deeper into the page.
    xl = std::max(xl, pnBorderX[1]);
    // A side that will be searched again is wiped 0.08 R past the edge, so the sheet's own edge
    // cannot be found there. A side already settled is wiped only to 0.2 R short of it, which
    // keeps the document's edge. With R = 200 and xl = 100 the reaches are 116 and 60.
    const int32_t reachL = nDoCropLeft ? xl + r08 : xl - r20;
    for (int32_t y = 0; y < nHeight; ++y) {
        int32_t xe = reachL - Offset(int64_t{y} - pnBorderY[1], q);
        // Where the tilt carries the strip off the left of the map, xe is negative: nothing is
        // cleared, and the background test below starts at column 0.
        if (xe >= 0) {
            xe = std::min(xe, nWidth - 1);
            m.clear(y, 0, xe);
        }
        // The left pass tests columns below nWidth / 2 and the right pass the rest, so the two
        // never test the same pixel. For nWidth = 5 that is columns 0 and 1 here, 2 to 4 there. A
        // strip that reaches the middle leaves no column to test on its side.
        if (nDoCheckBackground)
            for (int32_t x = std::max(xe + 1, 0); x < std::min(nWidth / 2, nWidth); ++x) bgTest(y, x);
    }

    // 3. Right strip from the sheet's right edge.
    int32_t xr = nSheetRightX - Offset(int64_t{pnBorderY[2]} - nSheetRightY, q);
    xr = std::min(xr, pnBorderX[2]);
    const int32_t reachR = nDoCropRight ? xr - r08 : xr + r20;
    for (int32_t y = 0; y < nHeight; ++y) {
        const int32_t xs = reachR - Offset(int64_t{y} - pnBorderY[2], q);
        if (xs < nWidth) m.clear(y, std::max(xs, 0), nWidth - 1);
        if (nDoCheckBackground)
            for (int32_t x = std::min(std::max(xs, 0) - 1, nWidth - 1); x >= nWidth / 2 && x >= 0; --x) bgTest(y, x);
    }

    // 4. Everything below the tilted bottom line.
    if (nDoBottom) ClearBeyondLine(m, pnBorderX[3], pnBorderY[3] - r04, q, dAngle, false);
    QXLOG(QXLOG_L5, "Out\n");
}

// Averages two patches of five rows by nLength columns at a side border, one inside it and one
// mirrored outside, and compares each mean with the background value. Flags are only lowered from
// the caller's value to 0, never raised, so the caller must preset them to 1 for the sides it
// wants judged.
void cdcsCheckCSBackground(const CDCInfo *pInfo, int32_t nDoCheck, int32_t nBackgroundVal, int32_t nThreshold,
                           int32_t *pnDoCheckLeft, int32_t *pnDoCheckRight, int32_t *pnDoCheckOutLeft,
                           int32_t *pnDoCheckOutRight, int32_t nOffset, int32_t nLength) {
    QXLOG(QXLOG_L5, "In\n");
    // With the check off, or with an unusable image below, the flags stay as the caller set them,
    // which reads the same as "looks like the background".
    if (!nDoCheck) return;
    if (pInfo == nullptr || pInfo->pSmpImageLum == nullptr || pInfo->SampleWidth < 1 || pInfo->SampleHeight < 1 ||
        pInfo->nSmpWidthStep < pInfo->SampleWidth) {
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const int32_t W = pInfo->SampleWidth, H = pInfo->SampleHeight;
    // Without a usable mask all pixels count. With one, zero mask pixels are left out of both
    // sums, so a patch may end up with few pixels or none.
    const bool useMask = pInfo->pROIOrigin != nullptr && pInfo->nROIWidthStep > 0;
    const auto lum = [&](int32_t x, int32_t y) {
        return int32_t{pInfo->pSmpImageLum[static_cast<size_t>(y) * static_cast<size_t>(pInfo->nSmpWidthStep) +
                                           static_cast<size_t>(x)]};
    };
    const auto inMask = [&](int32_t x, int32_t y) {
        return !useMask ||
               pInfo->pROIOrigin[static_cast<ptrdiff_t>(y) * pInfo->nROIWidthStep + static_cast<ptrdiff_t>(x)] != 0;
    };
    // dir +1: inner samples to the right of the border point (left side).
    const auto check = [&](int32_t bx, int32_t by, int32_t dir, int32_t *pIn, int32_t *pOut) {
        int64_t inSum = 0, inN = 0, outSum = 0, outN = 0;
        for (int32_t y = by; y <= by + 4; ++y) {
            if (y < 0 || y >= H) continue;
            for (int32_t i = 0; i < nLength; ++i) {
                // For a border at 100 with nOffset = 12, nLength = 10 and dir = 1, the inner patch
                // spans columns 112 to 121 and the outer one 88 down to 79. With dir = -1, for the
                // right side, the two swap places.
                const int64_t xi = int64_t{bx} + dir * (int64_t{nOffset} + i);
                const int64_t xo = int64_t{bx} - dir * (int64_t{nOffset} + i);
                if (xi >= 0 && xi < W && inMask(static_cast<int32_t>(xi), y)) {
                    inSum += lum(static_cast<int32_t>(xi), y);
                    ++inN;
                }
                if (xo >= 0 && xo < W && inMask(static_cast<int32_t>(xo), y)) {
                    outSum += lum(static_cast<int32_t>(xo), y);
                    ++outN;
                }
            }
        }
        // A patch with no pixel in the image and mask decides nothing, and its flag stays. The
        // mean is cut to an integer, and a difference equal to nThreshold already counts as unlike
        // the background.
        if (inN > 0 && std::llabs(nBackgroundVal - inSum / inN) >= nThreshold) *pIn = 0;
        if (outN > 0 && pOut != nullptr && std::llabs(outSum / outN - nBackgroundVal) >= nThreshold) *pOut = 0;
    };
    // A side whose flag is 0 on entry is skipped entirely, so its outer flag keeps the caller's
    // value too.
    if (pnDoCheckLeft != nullptr && *pnDoCheckLeft)
        check(pInfo->nBorderPos_L_X, pInfo->nBorderPos_L_Y, 1, pnDoCheckLeft, pnDoCheckOutLeft);
    if (pnDoCheckRight != nullptr && *pnDoCheckRight)
        check(pInfo->nBorderPos_R_X, pInfo->nBorderPos_R_Y, -1, pnDoCheckRight, pnDoCheckOutRight);
    QXLOG(QXLOG_L5, "Out\n");
}

/* ---- Crop parameters ----------------------------------------------------- */

void cdcsGetCSParameters(int32_t IsRearSide, CDCSParameters *pCSParams) {
    if (pCSParams == nullptr) return;
    const CDCBackgroundInfo *bg = cdcGetBackgroundInfo();
    // Only the chosen side's two fields are written, so calls for front and rear can come in
    // either order without undoing each other.
    if (IsRearSide) {
        pCSParams->nDoGetBackgroundRear = bg->nDoGetBackgroundB;
        pCSParams->BackgroundValRear = bg->BackgroundValB;
    } else {
        pCSParams->nDoGetBackgroundFront = bg->nDoGetBackgroundA;
        pCSParams->BackgroundValFront = bg->BackgroundValA;
    }
}

// Adjusts the module's borders in place, first in sample pixels and at the end in source pixels,
// so a second run on the same borders would scale them twice. A rear that refers to the front
// takes the front's mirrored box or keeps its own borders, without size checks, extra crop or
// dark-border cut.
int32_t cdcsSetCSParameters(int32_t IsRearSide, int32_t IsCarrierSheet, int32_t IsCSInvert, int32_t nIsMergeMode,
                            int32_t nDoErodeDarkBorder, const int32_t *pnDoCutSize, int32_t nSrcWidth,
                            int32_t nSrcHeight, int32_t *pnRequestHeight, double dExtraMargin) {
    (void)IsCSInvert;
    CDCInfo *info = cdcGetCDCInfo();
    CDCSParameters *params = cdcsGetParameters();
    const double minW = IsCarrierSheet ? 1.0 : 0.800000011920929;
    const double minH = IsCarrierSheet ? 0.8999999761581421 : 0.800000011920929;
    QXLOG(QXLOG_L4, "In\n");
    const int32_t R = info->SampleResolution > 0 ? info->SampleResolution : CDC_SAMPLE_RESOLUTION;
    const int32_t W = info->SampleWidth, H = info->SampleHeight;
    const int32_t nMargin = nIsMergeMode ? static_cast<int32_t>(R * dExtraMargin) : 0;
    const int32_t side = IsRearSide ? 1 : 0;
    const double angle = cdcSide(side, info->dAngleLastA, info->dAngleLastB);
    int32_t &fail = cdcSide(side, info->nStateErrorA, info->nStateErrorB);
    // These are references into the module's state: writing TX moves the real border at once,
    // which is why the entry values are saved first. The order T, L, R, B for X and then for Y is
    // shared by saved, now and nCSFrontBorderPos.
    int32_t &TX = info->nBorderPos_T_X, &TY = info->nBorderPos_T_Y, &LX = info->nBorderPos_L_X,
            &LY = info->nBorderPos_L_Y, &RX = info->nBorderPos_R_X, &RY = info->nBorderPos_R_Y,
            &BX = info->nBorderPos_B_X, &BY = info->nBorderPos_B_Y;
    const int32_t saved[8] = {TX, LX, RX, BX, TY, LY, RY, BY};
    const double savedLen = info->dLengthCorrection;
    const double s = std::sin(-angle * 0.01745329), c = std::cos(angle * 0.01745329), t = s / c;
    int32_t nReq = 0, result = 1;
    // A new front makes the previous front's stored result invalid at once. It becomes valid again
    // at the end, after the borders are stored, so a rear cannot pick up a box from an earlier
    // page.
    if (!IsRearSide) params->nCSFrontValid = 0;

    // Moves the four borders outward by m, square to the page's own edges. Only the bottom's move
    // enters the length correction, in units of lenUnit: at angle 0 with m = 10 and lenUnit = 200,
    // TY falls by 10, BY grows by 10 and the correction falls by 0.05.
    const auto widen = [&](double m, double lenUnit) {
        TX += Rnd(s * m), TY -= Rnd(c * m);
        BX -= Rnd(s * m), BY += Rnd(c * m);
        LX -= Rnd(c * m), LY -= Rnd(s * m);
        RX += Rnd(c * m), RY += Rnd(s * m);
        info->dLengthCorrection -= Rnd(c * m) / lenUnit;
    };
    const auto toSource = [&]() {
        // The middle of sample column v (it averages source columns
        // floor(v·scale) and the next), as the plain route converts it.
        const auto cx = [&](int32_t &v) {
            v = static_cast<int32_t>(std::floor(static_cast<double>(static_cast<float>(v) * info->fSmpScaleX))) + 1;
        };
        const auto cy = [&](int32_t &v) {
            v = static_cast<int32_t>(static_cast<float>(v - info->nSmpTopExLines) * info->fSmpScaleY + 0.5);
        };
        cx(TX), cx(LX), cx(RX), cx(BX);
        cy(TY), cy(LY), cy(RY), cy(BY);
    };
    const auto restoreSides = [&]() { LX = saved[1], RX = saved[2], LY = saved[5], RY = saved[6]; };
    // The length correction follows the bottom border, so the two are put back together; restoring
    // one alone would make them disagree.
    const auto restoreTB = [&]() {
        TX = saved[0], BX = saved[3], TY = saved[4], BY = saved[7];
        info->dLengthCorrection = savedLen;
    };

    const bool referFront = IsRearSide && info->nCSTerminateState == 0 && info->DoCropReferFront;
    if (referFront && (IsCarrierSheet == 0 || params->nCSFrontValid)) {
        if (IsCarrierSheet == 0) {
            toSource();
            // The rear's box is the front's, mirrored: the rear asks for the
            // lines down to that box's lowest corner as the front did.
            cdcFindBottomCorner(info, angle, &nReq, nSrcWidth, nSrcHeight);
        } else {
            // The stored front borders are already source pixels, so toSource is not applied.
            // Mirroring swaps the sides: with nSrcWidth = 1700, a front left of 100 and right of
            // 1500 become a rear left of 200 and right of 1600.
            const int32_t *F = info->nCSFrontBorderPos;
            TX = nSrcWidth - F[0], TY = F[4];
            LX = nSrcWidth - F[2], LY = F[6];
            RX = nSrcWidth - F[1], RY = F[5];
            BX = nSrcWidth - F[3], BY = F[7];
            info->dLengthCorrection = info->dCSFrontLengthCorrection;
            info->nStateErrorB = info->nStateErrorA;
            // The front's box may come from its plan with the lines it
            // asked for: the rear asks for the lines down to the mirrored
            // box's lowest corner below its own strip.
            cdcFindBottomCorner(info, angle, &nReq, nSrcWidth, nSrcHeight);
        }
        if (nMargin > 0) {
            // The borders are in source pixels on this route, so the margin and the length unit
            // are scaled by fSmpScaleX first. The other route widens before the conversion and
            // uses sample pixels.
            const double m = nMargin * static_cast<double>(info->fSmpScaleX);
            widen(m, static_cast<double>(static_cast<float>(R) * info->fSmpScaleX));
        }
    } else {
        bool cutFailed = false;
        if (nDoErodeDarkBorder == 3 || nDoErodeDarkBorder == 4) {
            QXLOG(QXLOG_L4, "cdcCutDarkBorder\n");
            int32_t X[4] = {TX, LX, RX, BX}, Y[4] = {TY, LY, RY, BY};
            int32_t cut[4] = {0, 0, 0, 0};
            static const int32_t kAll[4] = {1, 1, 1, 1};
            const int32_t r = cdcCutDarkBorder(nDoErodeDarkBorder == 4, info->pSmpImageOrg, 8, 1, 0, W, H,
                                               info->nSmpWidthStep, R, R, angle, X, Y,
                                               pnDoCutSize ? pnDoCutSize : kAll, cut, 12);
            if (r > 0) {
                TY += cut[0], LX += cut[1], RX -= cut[2], BY -= cut[3];
            } else {
                // After a failed cut the borders return to their entry values and the size checks
                // are skipped. Margin and conversion still run, so the caller gets source pixels,
                // but no lines are requested while fail is set.
                fail = 1;
                restoreSides();
                restoreTB();
                result = r;
                cutFailed = true;
            }
        }
        if (!cutFailed) {
            const int32_t minHpx = static_cast<int32_t>(minH * R), minWpx = static_cast<int32_t>(R * minW);
            bool hOK = false, wOK = false;
            // Projects the line from the top point to the bottom point onto the page's vertical
            // axis. The result is the distance between the two tilted edges, whatever columns the
            // points lie in; a plain BY - TY would be wrong on a tilted page.
            const int32_t hDoc = static_cast<int32_t>((BY - TY) * c - (BX - TX) * s + 0.5);
            if (hDoc >= minHpx) {
                const int32_t eT = static_cast<int32_t>(R * info->ExtraCropT), eB = static_cast<int32_t>(R * info->ExtraCropB);
                // The extra crop is dropped when it would leave too little height, which negative
                // values can do; the document itself is still accepted.
                if ((BY + eB) - (TY - eT) >= minHpx) {
                    TX += Rnd(s * eT), TY -= Rnd(c * eT);
                    BX -= Rnd(s * eB), BY += Rnd(c * eB);
                    info->dLengthCorrection -= static_cast<double>(Rnd(c * eB)) / R;
                }
                // Keeps the top and bottom lines from leaving the image altogether. The top line's
                // lower end, at column 0 for angles from 0 up and at the last column otherwise, is
                // held at row 0 or below, and the bottom line's higher end at the last row or
                // above.
                if (angle >= 0) {
                    TY = std::max(TY, Rnd(TX * t));
                    BY = std::min(BY, Rnd((BX - (W - 1)) * t + (H - 1)));
                } else {
                    TY = std::max(TY, Rnd((TX - (W - 1)) * t));
                    BY = std::min(BY, Rnd(BX * t + (H - 1)));
                }
                hOK = true;
            }
            const int32_t wDoc = static_cast<int32_t>((RY - LY) * s + (RX - LX) * c + 0.5);
            if (wDoc >= minWpx) {
                const int32_t eL = static_cast<int32_t>(R * info->ExtraCropL), eR = static_cast<int32_t>(R * info->ExtraCropR);
                if ((RX + eR) - (LX - eL) >= minWpx) {
                    LX -= Rnd(c * eL), LY -= Rnd(s * eL);
                    RX += Rnd(c * eR), RY += Rnd(s * eR);
                }
                if (angle >= 0) {
                    LX = std::max(LX, Rnd((LY - (H - 1)) * -t));
                    RX = std::min(RX, Rnd(RY * -t + (W - 1)));
                } else {
                    LX = std::max(LX, Rnd(LY * -t));
                    RX = std::min(RX, Rnd((RY - (H - 1)) * -t + (W - 1)));
                }
                wOK = true;
            }
            // Both directions must pass. When one fails, only that pair of borders returns to its
            // entry values; the other keeps its extra crop and clamping.
            if (hOK && wOK) {
                fail = 0;
                result = 1;
            } else {
                fail = 1;
                QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
                result = CDC_TOOSMALL;
                if (!wOK) restoreSides();
                if (!hOK) restoreTB();
            }
        }
        if (nMargin > 0) widen(nMargin, R);
        toSource();
        if (fail == 0) cdcFindBottomCorner(info, angle, &nReq, nSrcWidth, nSrcHeight);
    }
    if (pnRequestHeight != nullptr) *pnRequestHeight = nReq;
    // Stored after the conversion, so the rear mirrors source pixels. A failed front is stored as
    // well, and the rear then copies its error state along with the box.
    if (!IsRearSide && info->DoCropReferFront) {
        const int32_t now[8] = {TX, LX, RX, BX, TY, LY, RY, BY};
        std::copy(now, now + 8, info->nCSFrontBorderPos);
        info->dCSFrontLengthCorrection = info->dLengthCorrection;
        params->nCSFrontValid = 1;
    }
    QXLOG(QXLOG_L5, "Out: Deskewing-Angle=%f\n", static_cast<double>(static_cast<float>(angle)));
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_T_X=%d\n", TX);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_T_Y=%d\n", TY);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_L_X=%d\n", LX);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_L_Y=%d\n", LY);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_R_X=%d\n", RX);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_R_Y=%d\n", RY);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_B_X=%d\n", BX);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_B_Y=%d\n", BY);
    QXLOG(QXLOG_L5, "Out: nRequestHeight=%d\n", nReq);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}
