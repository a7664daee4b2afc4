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
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"

static constexpr const char kLogSource[] = "CDCSCropDeskew";

namespace {
int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

int32_t Offset(int64_t d, int32_t q) { return static_cast<int32_t>((d * q + 2048) >> 12); }

struct EdgeMap {
    uint8_t *p;
    int32_t W, H, stride;
    uint8_t *row(int32_t y) const { return p + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    // Clears columns x0 .. x1 (inclusive) of row y, clipped to the map.
    void clear(int32_t y, int32_t x0, int32_t x1) const {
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
    const int32_t yA = y0 + Offset(-int64_t{x0}, q), yB = y0 + Offset(int64_t{m.W - 1} - x0, q);
    if (above) {
        const int32_t yEnd = std::min(std::min(yA, yB) + 1, m.H);
        for (int32_t y = 0; y < yEnd; ++y) m.clear(y, 0, m.W - 1);
    } else {
        for (int32_t y = std::max(std::max(yA, yB) - 1, 0); y < m.H; ++y) m.clear(y, 0, m.W - 1);
    }
    const bool leftPart = above ? angle > 0 : !(angle > 0);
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
    if (pEdge == nullptr || pnBorderX == nullptr || pnBorderY == nullptr || nWidth < 1 || nHeight < 1 ||
        nEdgeStride < nWidth || (nDoCheckBackground && (pLumImage == nullptr || nLumStride < nWidth))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const EdgeMap m{pEdge, nWidth, nHeight, nEdgeStride};
    const int32_t q = static_cast<int32_t>(-std::tan(dAngle * 0.01745329) * 4096.0 + 0.5);
    const int32_t R = nResolution;
    const int32_t r04 = Rnd(R * 0.04), r08 = Rnd(R * 0.08), r20 = Rnd(R * 0.2);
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
    xl = std::max(xl, pnBorderX[1]);
    const int32_t reachL = nDoCropLeft ? xl + r08 : xl - r20;
    for (int32_t y = 0; y < nHeight; ++y) {
        int32_t xe = reachL - Offset(int64_t{y} - pnBorderY[1], q);
        if (xe >= 0) {
            xe = std::min(xe, nWidth - 1);
            m.clear(y, 0, xe);
        }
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

void cdcsCheckCSBackground(const CDCInfo *pInfo, int32_t nDoCheck, int32_t nBackgroundVal, int32_t nThreshold,
                           int32_t *pnDoCheckLeft, int32_t *pnDoCheckRight, int32_t *pnDoCheckOutLeft,
                           int32_t *pnDoCheckOutRight, int32_t nOffset, int32_t nLength) {
    QXLOG(QXLOG_L5, "In\n");
    if (!nDoCheck) return;
    if (pInfo == nullptr || pInfo->pSmpImageLum == nullptr || pInfo->SampleWidth < 1 || pInfo->SampleHeight < 1 ||
        pInfo->nSmpWidthStep < pInfo->SampleWidth) {
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const int32_t W = pInfo->SampleWidth, H = pInfo->SampleHeight;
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
        if (inN > 0 && std::llabs(nBackgroundVal - inSum / inN) >= nThreshold) *pIn = 0;
        if (outN > 0 && pOut != nullptr && std::llabs(outSum / outN - nBackgroundVal) >= nThreshold) *pOut = 0;
    };
    if (pnDoCheckLeft != nullptr && *pnDoCheckLeft)
        check(pInfo->nBorderPos_L_X, pInfo->nBorderPos_L_Y, 1, pnDoCheckLeft, pnDoCheckOutLeft);
    if (pnDoCheckRight != nullptr && *pnDoCheckRight)
        check(pInfo->nBorderPos_R_X, pInfo->nBorderPos_R_Y, -1, pnDoCheckRight, pnDoCheckOutRight);
    QXLOG(QXLOG_L5, "Out\n");
}
