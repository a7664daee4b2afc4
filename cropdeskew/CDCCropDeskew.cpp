/*
 * CDCCropDeskew.cpp - the crop decision of one strip: the skew angle
 * (measured, or the front page's for a refer-front rear page), the rotation
 * compensation of the border search, the four border points on the edge
 * map (the top one raised over a dark header band of the document), the
 * page-end clean-up, the move of borders out to a paper margin a few levels
 * off a light backing and in from the backing onto a blurred edge, the
 * shadow rules, the card dark-border cut and the
 * document-region borders, the inward trim and extra crops, the size check,
 * the conversion of the points to source pixels and the further lines the
 * page needs below the strip to reach its lowest corner (also where the
 * bottom found lies on print and the paper runs on past the strip's end,
 * seen across the strip's last rows or along the side line next to the
 * lowest corner, and where paper lies below the bottom found along its line
 * at the box's skew: a dog-ear's or a cut corner's diagonal, not the edge).
 *
 * Positions are sample pixels until the conversion, source pixels after.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskew";

namespace {

constexpr double kDeg = 0.01745329;

// Sample x to source x, the product in single precision. Sample column x
// averages source columns floor(x·scale) and the one after it, so its middle
// is the boundary between those two: a left and a right border column then
// stand equally far from the document edges they were found on (the first
// source column of the cell put the left border a cell further out).
int32_t ToSrcX(const CDCInfo *p, int32_t x) {
    return static_cast<int32_t>(std::floor(static_cast<double>(static_cast<float>(x) * p->fSmpScaleX))) + 1;
}
int32_t ToSrcY(const CDCInfo *p, int32_t y) {
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(y - p->nScaleOriginPos) * p->fSmpScaleY) + 0.5);
}

// P / cos rounded outward.
int32_t Outward(int32_t P, double cosv) {
    return P >= 1 ? static_cast<int32_t>(P / cosv + 0.5) : static_cast<int32_t>(P / cosv - 0.5);
}

int32_t ShadowRule(int32_t b, int32_t P, int32_t m, double cosv) {
    int32_t s = b;
    if (std::abs(b) < std::abs(P)) {
        if (b >= m && P > 0) s = static_cast<int32_t>(P / cosv + 0.5);
        else if (b <= -m && P < 0) s = static_cast<int32_t>(P / cosv - 0.5);
    }
    return s;
}

// Moves a side border point along the tilted line the side search accepted
// to the row, within `span` rows from its own, where the search's skew table
// (offsets (y·q + 2^11) >> 12 on absolute rows, q the slope in 1/4096) lies
// closest to the exact line. The box is rebuilt from the point with the exact
// slope, so a point on another row carries up to half a sample pixel of the
// table's rounding into it; and the search's first edge row depends on where
// the edge map starts (a page whose scan area starts lower begins it a row
// later), which then gave boxes a source pixel apart for the same line.
void OnExactRow(int32_t *px, int32_t *py, double slope, int32_t span, int32_t H) {
    const int64_t q = static_cast<int32_t>(std::ldexp(slope, 12) + 0.5);
    auto F = [&](int64_t y) { return static_cast<int32_t>((y * q + 2048) >> 12); };
    auto err = [&](int32_t y) { return std::fabs(F(y) - y * slope); };
    int32_t best = *py;
    for (int32_t y = *py + 1; y < std::min(*py + span, H); ++y)
        if (err(y) < err(best)) best = y;
    *px -= F(best) - F(*py);
    *py = best;
}

// Whether the paper runs on past the strip's last analysed rows: along the
// mean of those two rows, between the side borders, a stretch of 0.5 inch or
// more lies kPaperOffBacking levels or more off the measured backing. The
// document then reaches below the strip, so its lowest corner does too,
// whatever the bottom search took for its bottom edge (on a strip that ends
// inside the paper it stops at the lowest print line, whose lower edge is
// the first step it meets going up).
constexpr int32_t kPaperOffBacking = 24;
// On a light backing paper may lie only a few levels off it, so the rows'
// median between the side lines (half an inch or more of them, clear of
// the edges' blur) is compared, in 1/16 level, with the backing beside the
// document in the same rows, read outside either side line and taken at the
// middle's column on the line through the two sides' medians (a backing
// that drifts across the scan); the measured backing stands in where no
// side leaves 0.1 inch of it. A median is free of the pixel noise, of print
// under half the row and of streaks, which a stretch of single columns
// a few levels off the backing is not.
constexpr int32_t kLightBacking = 200;
constexpr int32_t kFineLevel = 16;
constexpr int32_t kPaperOffLightBacking = 3 * kFineLevel;
constexpr int32_t kSideMargin = kFineLevel / 2;

// The fine median (cdcFineMedian) of rows y0..y1 of a sample plane over
// columns [a, b); -1 when the span is empty.
int32_t RowsMedian(const CDCInfo &in, int32_t y0, int32_t y1, int32_t a, int32_t b) {
    std::array<int32_t, 256> hist{};
    int32_t n = 0;
    const size_t step = static_cast<size_t>(in.nSmpWidthStep > 0 ? in.nSmpWidthStep : in.SampleWidth);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = std::max(a, 0); x < std::min(b, in.SampleWidth); ++x, ++n)
            ++hist[in.pSmpImageLum[static_cast<size_t>(y) * step + static_cast<size_t>(x)]];
    return n > 0 ? cdcFineMedian(hist.data(), n) : -1;
}

bool PaperRunsOnLightBacking(const CDCInfo &in, int32_t backgroundVal, double tanv) {
    const int32_t W = in.SampleWidth, H = in.SampleHeight, R = in.SampleResolution;
    if (in.fSmpScaleY <= 0) return false;
    const double sx = static_cast<double>(in.fSmpScaleX), sy = static_cast<double>(in.fSmpScaleY);
    // The side lines (x = X0 - (y - Y0)·slope) at the middle of the last two
    // rows, in sample pixels.
    const double yEnd = H - 1.5;
    auto sideAt = [&](int32_t X, int32_t Y) { return X / sx - (yEnd - (Y / sy + in.nScaleOriginPos)) * tanv; };
    const int32_t gap = std::max(2, R / 20), least = std::max(2, R / 10);
    const int32_t xL = static_cast<int32_t>(std::lround(sideAt(in.nBorderPos_L_X, in.nBorderPos_L_Y)));
    const int32_t xR = static_cast<int32_t>(std::lround(sideAt(in.nBorderPos_R_X, in.nBorderPos_R_Y)));
    const int32_t a = std::max(xL, 0) + gap, b = std::min(xR, W) - gap;
    if (2 * (b - a) < R) return false;
    const int32_t la = 1, lb = xL - gap, ra = xR + gap, rb = W - 1;
    const int32_t left = lb - la >= least ? RowsMedian(in, H - 2, H - 1, la, lb) : -1;
    const int32_t right = rb - ra >= least ? RowsMedian(in, H - 2, H - 1, ra, rb) : -1;
    // Whether columns [a0, b0) of the last rows lie off the backing beside
    // the document at their middle's column.
    auto off = [&](int32_t a0, int32_t b0) {
        double ref = kFineLevel * backgroundVal;
        if (left >= 0 && right >= 0) {
            const double cl = (la + lb) / 2.0, cr = (ra + rb) / 2.0, cm = (a0 + b0) / 2.0;
            ref = left + (right - left) * (cm - cl) / (cr - cl);
        } else if (left >= 0 || right >= 0) {
            ref = std::max(left, right);
        }
        return std::fabs(RowsMedian(in, H - 2, H - 1, a0, b0) - ref) >= kPaperOffLightBacking;
    };
    if (off(a, b)) return true;
    // A skewed bottom edge crosses the strip's end: paper lies there only on
    // the side of the lowest corner (the left one for a positive angle), and
    // over a narrow or steep document the backing past the edge fills most
    // of the span. Half an inch next to that side is read on its own.
    if (tanv == 0.0) return false;
    return tanv < 0 ? off(a, a + R / 2) : off(b - R / 2, b);
}

// The fine median of a band along a tilted line of a sample plane: in rows
// y0..y1, the columns from line(y) + d0 to line(y) + d1 (d0 < d1), inside
// columns 1..W-2; -1 when it holds fewer than `least` samples.
template <typename Line>
int32_t BandMedian(const CDCInfo &in, const uint8_t *plane, int32_t y0, int32_t y1, Line line, int32_t d0, int32_t d1,
                   int32_t least) {
    std::array<int32_t, 256> hist{};
    int32_t n = 0;
    const size_t step = static_cast<size_t>(in.nSmpWidthStep > 0 ? in.nSmpWidthStep : in.SampleWidth);
    for (int32_t y = std::max(y0, 0); y <= std::min(y1, in.SampleHeight - 1); ++y) {
        const int32_t x = static_cast<int32_t>(std::lround(line(y)));
        for (int32_t c = std::max(x + d0, 1); c < std::min(x + d1, in.SampleWidth - 1); ++c, ++n)
            ++hist[plane[static_cast<size_t>(y) * step + static_cast<size_t>(c)]];
    }
    return n >= least && n > 0 ? cdcFineMedian(hist.data(), n) : -1;
}

// Whether the side line of the lowest corner's side (the left one for a
// positive angle) still parts paper from backing in the strip's last rows.
// Paper within a level of a light backing, or of its luminance on a colour
// page, leaves no step in the rows' medians across the span, yet the side
// search (and the move out to a faint margin) placed that side's line on
// the paper's edge: 0.2-inch bands along it inside and outside, 0.05 inch
// clear of it, are read in the luminance and the chrominance sample over
// 0.1 inch of rows 0.4 inch above the strip's end and over the strip's
// last 0.1 inch. Where the margin found above (half a level or more) still
// shows at the end, the same way and half as large or more, and the inside
// band has not moved half the margin towards the backing's level, the side
// runs on to the strip's end, and so does the paper next to the lowest
// corner. A document ending within the strip leaves backing on both sides
// of its side line there.
bool SideRunsToTheStripEnd(const CDCInfo &in, double tanv) {
    const int32_t H = in.SampleHeight, R = in.SampleResolution;
    if (in.fSmpScaleX <= 0 || in.fSmpScaleY <= 0 || R < 10) return false;
    const bool left = tanv < 0;
    const double sx = static_cast<double>(in.fSmpScaleX), sy = static_cast<double>(in.fSmpScaleY);
    const int32_t X = left ? in.nBorderPos_L_X : in.nBorderPos_R_X, Y = left ? in.nBorderPos_L_Y : in.nBorderPos_R_Y;
    const double x0 = X / sx, y0 = Y / sy + in.nScaleOriginPos;
    auto line = [&](int32_t y) { return x0 - (y - y0) * tanv; };
    const int32_t gap = R / 20, w = R / 5, rows = R / 10;
    const int32_t e1 = H - 1, e0 = H - rows, r1 = H - 1 - 2 * R / 5, r0 = r1 - rows + 1;
    if (r0 < 0) return false;
    const int32_t least = rows * w / 2;
    const int32_t i0 = left ? gap : -gap - w, i1 = left ? gap + w : -gap;
    const int32_t o0 = left ? -gap - w : gap, o1 = left ? -gap : gap + w;
    for (const uint8_t *plane : {in.pSmpImageLum, in.pSmpImageChr}) {
        if (plane == nullptr) continue;
        const int32_t refIn = BandMedian(in, plane, r0, r1, line, i0, i1, least);
        const int32_t refOut = BandMedian(in, plane, r0, r1, line, o0, o1, least);
        const int32_t endIn = BandMedian(in, plane, e0, e1, line, i0, i1, least);
        const int32_t endOut = BandMedian(in, plane, e0, e1, line, o0, o1, least);
        if (refIn < 0 || refOut < 0 || endIn < 0 || endOut < 0) continue;
        const int32_t margin = refIn - refOut, still = endIn - endOut;
        // At the end the inside band may read further from the backing than
        // above (print there can pull the upper rows' median towards it),
        // but not half the margin nearer to it.
        const int32_t towards = margin > 0 ? refIn - endIn : endIn - refIn;
        const bool yes = std::abs(margin) >= kSideMargin && std::abs(still) >= kSideMargin &&
                         (margin > 0) == (still > 0) && 2 * std::abs(still) >= std::abs(margin) &&
                         2 * towards < std::abs(margin);
        if (yes) return true;
    }
    return false;
}

// Whether the bottom point found lies on no bottom edge of the document:
// along the line through it at the box's skew, between the side lines, the
// band 0.05 to 0.15 inch below the line still reads paper in most columns
// whose band lies within the strip, where the band as far above it reads
// paper kPaperOffBacking levels or more off the backing. A dog-ear's or a cut
// corner's diagonal, or print, has paper below it across the span; a bottom
// edge, even one seen only next to one corner, has backing below it.
bool PaperBelowTheBottomFound(const CDCInfo &in, int32_t backgroundVal, double tanv) {
    const int32_t W = in.SampleWidth, H = in.SampleHeight, R = in.SampleResolution;
    if (in.pSmpImageLum == nullptr || in.fSmpScaleX <= 0 || in.fSmpScaleY <= 0 || R < 10) return false;
    const double sx = static_cast<double>(in.fSmpScaleX), sy = static_cast<double>(in.fSmpScaleY);
    const double xb = in.nBorderPos_B_X / sx, yb = in.nBorderPos_B_Y / sy + in.nScaleOriginPos;
    auto sideAt = [&](int32_t X, int32_t Y) { return X / sx - (yb - (Y / sy + in.nScaleOriginPos)) * tanv; };
    const int32_t gap = R / 20, w = R / 10;
    const int32_t a =
        std::max(static_cast<int32_t>(std::lround(sideAt(in.nBorderPos_L_X, in.nBorderPos_L_Y))), 0) + gap;
    const int32_t b =
        std::min(static_cast<int32_t>(std::lround(sideAt(in.nBorderPos_R_X, in.nBorderPos_R_Y))), W) - gap;
    const size_t step = static_cast<size_t>(in.nSmpWidthStep > 0 ? in.nSmpWidthStep : W);
    auto bandMean = [&](int32_t x, int32_t y0) {
        int32_t sum = 0;
        for (int32_t y = y0; y < y0 + w; ++y)
            sum += in.pSmpImageLum[static_cast<size_t>(y) * step + static_cast<size_t>(x)];
        return sum / w;
    };
    // The columns whose bands lie within the strip, and the line's row there.
    auto lineAt = [&](int32_t x, int32_t *y) {
        *y = static_cast<int32_t>(std::lround(yb + (x - xb) * tanv));
        return *y - gap - w >= 0 && *y + gap + w <= H;
    };
    std::array<int32_t, 256> hist{};
    int32_t n = 0, y = 0;
    for (int32_t x = std::max(a, 0); x < std::min(b, W); ++x)
        if (lineAt(x, &y)) ++hist[static_cast<size_t>(bandMean(x, y - gap - w))], ++n;
    if (2 * n < R) return false;
    const int32_t off = cdcFineMedian(hist.data(), n) / kFineLevel - backgroundVal;
    if (std::abs(off) < kPaperOffBacking) return false;
    int32_t checked = 0, paper = 0;
    for (int32_t x = std::max(a, 0); x < std::min(b, W); ++x)
        if (lineAt(x, &y)) {
            ++checked;
            if (2 * (bandMean(x, y + gap) - backgroundVal) * (off > 0 ? 1 : -1) > std::abs(off)) ++paper;
        }
    return 2 * paper > checked;
}

bool PaperRunsOnBelowTheStrip(const CDCInfo &in, int32_t backgroundVal, double tanv) {
    const int32_t W = in.SampleWidth, H = in.SampleHeight, R = in.SampleResolution;
    if (in.pSmpImageLum == nullptr || H < 2 || W < 1 || R < 1 || in.fSmpScaleX <= 0) return false;
    const size_t step = static_cast<size_t>(in.nSmpWidthStep > 0 ? in.nSmpWidthStep : W);
    const uint8_t *a = in.pSmpImageLum + static_cast<size_t>(H - 2) * step, *b = a + step;
    const double scale = static_cast<double>(in.fSmpScaleX);
    const int32_t lo = std::clamp(static_cast<int32_t>(in.nBorderPos_L_X / scale), 0, W - 1);
    const int32_t hi = std::clamp(static_cast<int32_t>(in.nBorderPos_R_X / scale), lo, W - 1);
    int32_t run = 0, longest = 0;
    for (int32_t x = lo; x <= hi; ++x) {
        const int32_t v = (a[x] + b[x] + 1) / 2;
        run = std::abs(v - backgroundVal) >= kPaperOffBacking ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    if (2 * longest >= R) return true;
    if (backgroundVal < kLightBacking) return false;
    return PaperRunsOnLightBacking(in, backgroundVal, tanv) || SideRunsToTheStripEnd(in, tanv);
}

}  // namespace

int32_t cdcCropDeskew(int32_t nDoGetBackground, int32_t backgroundVal, int32_t nIsCSInstance, int32_t nCropWithCornersT,
                      int32_t nCropWithCornersB, int32_t nIsFirstPage, int32_t nIsRearSide, int32_t nIsPageMode,
                      int32_t nHasIRImage, int32_t nDoDetectHorizontal, int32_t nDoDetectSide,
                      int32_t nDoDetectSideDiff, const int32_t *pnCutSides, CDCInfo *pInfo,
                      int32_t *plRequestHeightLast, int32_t lSrcWidth, int32_t nDetectScanAreaHeightT,
                      int32_t nDetectScanAreaHeightB, double SzEOPGap) {
    (void)nDetectScanAreaHeightT;
    QXLOG(QXLOG_L4, "In.\n");
    if (plRequestHeightLast) *plRequestHeightLast = 0;
    if (pInfo == nullptr || pInfo->pEdgeOrigin == nullptr || pInfo->SampleWidth < 1 || pInfo->SampleHeight < 1 ||
        pInfo->SampleResolution < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    CDCInfo &in = *pInfo;
    const bool cs = nIsCSInstance != 0;
    const int32_t W = in.SampleWidth, H = in.SampleHeight;
    const double R = in.SampleResolution;
    auto L = [&](double x) { return static_cast<int32_t>(x * R + 0.5); };
    auto T = [&](double x) { return static_cast<int32_t>(x * R); };
    const double kS = cs ? 0.9 : 0.8, kL = cs ? 1.0 : 0.8, cTop = cs ? 0.2 : 0.16, cAng = cs ? 1.45 : 1.2;
    // The scan's height as the short-scan tests read it, counted at most
    // 0.3 inch past the rough box's bottom: a strip ending that far below the
    // document then decides as its whole page does, wherever the scan ends.
    const double Hin = cdcRowsToBoxBottom(in) / R, Din = (in.nDocPos_Bottom - in.nDocPos_Top) / R;
    const bool dark = nDoGetBackground && backgroundVal < 97;
    const int32_t notBright = nDoGetBackground ? (backgroundVal < 97 ? 1 : 0) : 1;
    const bool bright = nDoDetectHorizontal && nDoGetBackground && backgroundVal >= 97;
    double kE = dark ? 0.8 : 0.4;
    if (Hin >= 7 && Din >= 6) kE = kL;
    // The first page's top search threshold, whole or in strips: a strip
    // holding the whole page must decide as the whole page does.
    const double kP = nIsFirstPage ? 0.32 : 0.4;
    const int32_t G8 = L(0.08), G4 = L(0.04);
    const int32_t Wx = W + 2 * T(SzEOPGap + 0.3), Hx = H + 2 * T(SzEOPGap + 0.3);
    const int32_t Ltop = nIsFirstPage ? L(1.0) : L(0.3);
    const int32_t S1 = std::max(2, static_cast<int32_t>(0.5 * G8 + 0.5));
    const int32_t S2 = static_cast<int32_t>(S1 * 0.9 * kS * R);
    const double kH = nDoDetectHorizontal ? 0.4 : 0.25, kV = Hin < 7 ? 0.4 : 1.0;
    const int32_t S3 = static_cast<int32_t>(static_cast<int32_t>(kH * G8 * kS * R + 0.5) * kV + 0.5);
    const int32_t S4 = static_cast<int32_t>(kE * kP * G8 * R + 0.5);
    const int32_t S5 = static_cast<int32_t>(kE * 0.4 * G8 * R + 0.5);
    const int32_t S6 = static_cast<int32_t>(0.12 * S5 + 0.5);
    const double kB = dark ? 1.0 : 0.6;
    const int32_t S7 = static_cast<int32_t>(L(0.24) * kB / G8 * S5 + 0.5);
    const int32_t Sb = bright ? L(0.12) : G4;
    const int32_t m = (nDoGetBackground && backgroundVal < 65) ? L(0.01) : 0;
    const int32_t Pt = T(in.ShadowT), Pl = T(in.ShadowL), Pr = T(in.ShadowR), Pb = T(in.ShadowB);
    const int32_t e = T(0.02);
    const int32_t Aw = static_cast<int32_t>(cAng * (Din < 6 ? 0.6 : 0.9) * R);

    int32_t &warning = cdcSide(nIsRearSide, in.nStateErrorA, in.nStateErrorB);
    double &angleSlot = cdcSide(nIsRearSide, in.dAngleLastA, in.dAngleLastB);
    int64_t code = 1;
    int32_t RequestHeightLast = 0;
    bool failed = false;

    /* Angle source. */
    in.dLengthCorrection = 0;
    bool storeFrontAngle = false;
    if (!in.DoDeskewReferFront) {
        if (nIsFirstPage) in.nReferFrontSide = 0, in.IsUseFrontAngle = 0;
    } else if (nIsFirstPage) {
        in.nReferFrontSide = 0;
        if (!nIsRearSide) in.IsUseFrontAngle = 0, storeFrontAngle = true;
    } else {
        if (!nIsRearSide && in.nReferFrontSide == 1) storeFrontAngle = true;
        if (in.nReferFrontSide == nIsRearSide) in.IsUseFrontAngle = 0;
    }
    const bool rearFromFront = nIsRearSide && in.nReferFrontSide == 0 && in.DoCropReferFront;
    uint8_t *pEdgeBackup = nullptr;
    if (cs && in.pEdge != nullptr && in.nEdgeSize > 0) {
        pEdgeBackup = static_cast<uint8_t *>(cdcAllocateMemoryInternal(nullptr, static_cast<int32_t>(in.nEdgeSize)));
        if (pEdgeBackup == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - MemoryAllocatedSize=%u\n", in.nEdgeSize);
            warning = 1;
            code = -9;
            failed = true;
        } else {
            std::memcpy(pEdgeBackup, in.pEdge, in.nEdgeSize);
        }
    }

    /* Angle. */
    double angle = 0;
    bool found = false;
    if (in.DoDeskewReferFront && in.IsUseFrontAngle && nIsRearSide) {
        angle = -in.dAngleLastA;
        in.IsUseFrontAngle = 0;
        found = true;
    } else if (!failed) {
        QXLOG(QXLOG_L4, "cdcGetSkewedAngle\n");
        const int32_t r = cdcGetSkewedAngle(nDoDetectHorizontal ? 240 : 192, &in, T(0.05), &angle, 0.1f, 2, 3, Aw);
        found = r != 0;
        if (storeFrontAngle) in.IsUseFrontAngle = found ? 1 : 0;
    }
    QXLOG(QXLOG_L5, "Ing: Deskewing-Angle=%f\n", static_cast<double>(static_cast<float>(angle)));
    double sinv = 0, cosv = 1, tanv = 0;
    if (!found) {
        angle = 0;
    } else {
        sinv = std::sin(-angle * kDeg);
        cosv = std::cos(angle * kDeg);
        tanv = sinv / cosv;
    }
    // The lines down to the lowest corner below the strip. Where the paper
    // runs on below the strip and the bottom found leaves no lines to ask
    // for, the bottom edge is taken to run on below the strip's end.
    auto findBottomCorner = [&]() {
        RequestHeightLast = 0;
        cdcFindBottomCorner(&in, angle, &RequestHeightLast, lSrcWidth, nDetectScanAreaHeightB);
        if (!nDoGetBackground) return;
        // A bottom found with paper below it is no bottom edge: the paper runs
        // on below the strip, whatever lines its corner leaves to ask for.
        const bool noBottomEdge = PaperBelowTheBottomFound(in, backgroundVal, tanv);
        if (!noBottomEdge && (RequestHeightLast > 0 || !PaperRunsOnBelowTheStrip(in, backgroundVal, tanv))) return;
        const int32_t bottomY = in.nBorderPos_B_Y;
        in.nBorderPos_B_Y = nDetectScanAreaHeightB - 1;
        cdcFindBottomCorner(&in, angle, &RequestHeightLast, lSrcWidth, nDetectScanAreaHeightB);
        in.nBorderPos_B_Y = bottomY;
        QXLOG(QXLOG_L4, "The paper runs on below the strip: %d lines asked for.\n", RequestHeightLast);
    };

    /* Rotation compensation. */
    QXBlock comp(qxMulSize(static_cast<size_t>(W) + static_cast<size_t>(H), 8));
    int32_t found4[4] = {0, 0, 0, 0}, shadow4[4] = {0, 0, 0, 0};
    int32_t s[4] = {0, 0, 0, 0};
    int32_t *top = nullptr, *left = nullptr, *right = nullptr, *bottom = nullptr;
    if (!failed && !comp.ok()) {
        QXLOG(QXLOG_L1, "Error!! - MemoryAllocatedSize=%u\n",
              cdcLogSize(qxMulSize(static_cast<size_t>(W) + static_cast<size_t>(H), 8)));
        warning = 1;
        code = -9;
        failed = true;
    }
    if (!failed) {
        top = comp.get<int32_t>();
        left = top + W;
        right = left + H;
        bottom = right + H;
        if (found) {
            QXLOG(QXLOG_L4, "cdcCompensateRotatedBorder\n");
            code = cdcCompensateRotatedBorder(in.pEdgeOrigin, W, H, in.nEdgeWidthStep, angle, top, left, right,
                                              bottom, 3, T(0.1), T(0.6));
        }
    }
    const bool searchFailed = code < 1 && code != -2;
    bool doSearch = !failed && !searchFailed;

    /* Left and right. */
    if (doSearch) {
        if (!nDoDetectHorizontal && nCropWithCornersT && nCropWithCornersB) {
            in.nBorderPos_L_X = in.nDocPos_Left;
            in.nBorderPos_R_X = in.nDocPos_Right;
            in.nBorderPos_L_Y = in.nBorderPos_R_Y = (in.nDocPos_Top + in.nDocPos_Bottom) / 2;
        } else {
            // With a measured backing the side searches make no shadow check
            // (on a dark backing its darkness test, below 102, holds for the
            // backing itself). On a light backing a cast shadow along a side
            // then stays in the output, so there the sides are checked, and a
            // band counts as a shadow only when it dips below both the backing
            // and the paper: the rise of the document's own blurred edge,
            // which the check also reports, is none.
            int32_t ks = in.DoKeepShadow;
            if (in.DoErodeDarkBorder == 1 || in.DoErodeDarkBorder == 2 || in.DoErodeDarkBorder == 5) ks = 1;
            else if (nDoGetBackground) ks = backgroundVal >= 97 && !in.DoKeepShadow ? kShadowLRDip : 1;
            QXLOG(QXLOG_L4, "cdcCroppingLeft\n");
            int64_t r = cdcCroppingLeft(240, 0, &in, &found4[1], &shadow4[1], ks, angle, tanv, left, 12, 0.1f, SzEOPGap,
                                        0.3, Hx, 0.6, S1, S2, 3, G8, L(0.24), 0, S3, G8, 2, G4, G4, 18, 16, 40);
            if (r < 1) code = r;
            if (!rearFromFront) {
                QXLOG(QXLOG_L4, "cdcCroppingRight\n");
                r = cdcCroppingRight(240, 0, &in, &found4[2], &shadow4[2], ks, angle, tanv, right, 12, 0.1f, SzEOPGap,
                                     0.3, Hx, 0.6, S1, S2, 3, G8, L(0.24), 0, S3, G8, 2, G4, G4, 18, 16, 40);
                if (r < 1) code = r;
            }
        }
    }

    // The side points move to the exact rows of their lines, in the
    // carrier-sheet copy as on the plain page, so that both routes keep
    // giving one box.
    if (doSearch && found && tanv != 0) {
        if (found4[1] && in.nBorderPos_L_X > 0 && in.nBorderPos_L_Y >= 0)
            OnExactRow(&in.nBorderPos_L_X, &in.nBorderPos_L_Y, tanv, L(0.5), H);
        if (found4[2] && in.nBorderPos_R_X < W - 1 && in.nBorderPos_R_Y >= 0)
            OnExactRow(&in.nBorderPos_R_X, &in.nBorderPos_R_Y, tanv, L(0.5), H);
    }

    /* Top. */
    const int32_t ksTB =
        (in.DoErodeDarkBorder == 1 || in.DoErodeDarkBorder == 2 || in.DoErodeDarkBorder == 5 ||
         (nDoGetBackground && backgroundVal >= 97))
            ? 1
            : in.DoKeepShadow;
    if (doSearch) {
        const int32_t pageFlag = (nIsPageMode && !nIsFirstPage) ? 1 : 0;
        QXLOG(QXLOG_L4, "cdcCroppingTop\n");
        const int64_t r = cdcCroppingTop(240, &in, found4, shadow4, pageFlag, in.DoKeepShadow, ksTB,
                                         nCropWithCornersT != 0, nDoDetectHorizontal, nDoDetectSide, nDoDetectSideDiff,
                                         notBright, G4, cosv, tanv, top, 12, Wx, 3, Ltop, G8, G8, 0, S4, L(cTop), S6,
                                         L(0.24), S7, G8, G8, 2, 5, G4, Sb, L(0.05), L(0.15), G4, L(0.06), G4, 10, 18,
                                         16, 40, 3);
        if (r < 1) code = r;
        // On a dark backing the edge search may have met only the lower
        // edge of a dark band printed along the top (its upper edge lost in
        // the backing's noise): the band is the document's.
        if (r >= 1 && notBright && found4[0] && found4[1] && found4[2]) {
            int32_t rise = 0;
            const int32_t rb = cdcFindTopBand(&in, tanv, nDoGetBackground ? backgroundVal : -1, &rise);
            if (rb == -9) {
                code = rb;
            } else if (rise > 0) {
                in.nBorderPos_T_Y -= rise;
                shadow4[0] = 0;
            }
        }
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_T_X=%d\n", in.nBorderPos_T_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_T_Y=%d\n", in.nBorderPos_T_Y);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_L_X=%d\n", in.nBorderPos_L_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_L_Y=%d\n", in.nBorderPos_L_Y);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_R_X=%d\n", in.nBorderPos_R_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_R_Y=%d\n", in.nBorderPos_R_Y);
    }

    bool done = false;   // the rear page took the front's box
    if (doSearch && rearFromFront) {
        /* Rear page boxed from the mirrored front box. */
        const int32_t *f = in.FrontBorderPos;   // T_X, L_X, R_X, B_X, T_Y, L_Y, R_Y, B_Y
        // Source borders are positions between columns (x mirrors to
        // width - x); sample borders are columns (x mirrors to width - 1 - x).
        const int32_t Wr = cs ? W - 1 : lSrcWidth;
        const int32_t Tp[2] = {Wr - f[0], f[4]}, Lp[2] = {Wr - f[2], f[6]}, Rp[2] = {Wr - f[1], f[5]},
                      Bp[2] = {Wr - f[3], f[7]};
        int32_t dx = 0, dy = 0;
        if ((found4[0] || found4[1]) && code >= 1) {
            int32_t Tr[2] = {Tp[0], Tp[1]}, Lr[2] = {Lp[0], Lp[1]};
            if (found4[0]) {
                const int32_t sT = in.DoKeepShadow ? Outward(Pt, cosv) : ShadowRule(shadow4[0], Pt, m, cosv);
                Tr[0] = in.nBorderPos_T_X;
                Tr[1] = in.nBorderPos_T_Y + e - sT;
                if (!cs) Tr[0] = ToSrcX(&in, Tr[0]), Tr[1] = ToSrcY(&in, Tr[1]);
            }
            if (found4[1]) {
                const int32_t sL = in.DoKeepShadow ? Outward(Pl, cosv) : ShadowRule(shadow4[1], Pl, m, cosv);
                Lr[0] = in.nBorderPos_L_X + e - sL;
                Lr[1] = in.nBorderPos_L_Y;
                if (!cs) Lr[0] = ToSrcX(&in, Lr[0]), Lr[1] = ToSrcY(&in, Lr[1]);
            }
            auto corner = [&](const int32_t *Tq, const int32_t *Lq, int32_t *cx, int32_t *cy) {
                *cx = static_cast<int32_t>((Lq[1] - Tq[1]) * sinv * cosv + Lq[0] * cosv * cosv + Tq[0] * sinv * sinv);
                *cy = static_cast<int32_t>((Lq[0] - Tq[0]) * sinv * cosv + Lq[1] * sinv * sinv + Tq[1] * cosv * cosv);
            };
            int32_t rx, ry, fx, fy;
            corner(Tr, Lr, &rx, &ry);
            corner(Tp, Lp, &fx, &fy);
            dx = rx - fx;
            dy = ry - fy;
            const float lim = 0.4f * static_cast<float>(R);
            if (std::abs(dx) > static_cast<int32_t>(in.fSmpScaleX * lim + 0.5f)) dx = 0;
            if (std::abs(dy) > static_cast<int32_t>(in.fSmpScaleY * lim + 0.5f)) dy = 0;
        }
        in.nBorderPos_T_X = Tp[0] + dx, in.nBorderPos_T_Y = Tp[1] + dy;
        in.nBorderPos_L_X = Lp[0] + dx, in.nBorderPos_L_Y = Lp[1] + dy;
        in.nBorderPos_R_X = Rp[0] + dx, in.nBorderPos_R_Y = Rp[1] + dy;
        in.nBorderPos_B_X = Bp[0] + dx, in.nBorderPos_B_Y = Bp[1] + dy;
        const double v = cs ? 1.0 : in.fSmpScaleY;
        in.dLengthCorrection = -dy / (R * v) + in.dVertCropCompFront;
        if (!cs) {
            QXLOG(QXLOG_L4, "cdcFindBottomCorner\n");
            findBottomCorner();
        }
        warning = in.nStateErrorA;
        done = true;
    }

    if (doSearch && !done) {
        /* Page end. */
        const double x = SzEOPGap;
        if (x > 0 && !nIsPageMode && x > 0.2) {
            const double d = (x - 0.35) * R;
            const double limit = static_cast<int32_t>(d) <= 0 ? 1.0 : std::atan(d / W) * 57.2957805;
            if (angle > limit) {
                QXLOG(QXLOG_L4, "cdcRemoveEdgeSide\n");
                cdcRemoveEdgeSide(in.pEdgeOrigin, W, H, in.nEdgeWidthStep, angle, in.nBorderPos_L_X,
                                  in.nBorderPos_L_Y + T(0.35));
            } else if (angle < -limit) {
                QXLOG(QXLOG_L4, "cdcRemoveEdgeSide\n");
                cdcRemoveEdgeSide(in.pEdgeOrigin, W, H, in.nEdgeWidthStep, angle, in.nBorderPos_R_X,
                                  in.nBorderPos_R_Y + T(0.35));
            }
        }
        const int32_t E = x > 0 ? static_cast<int32_t>(x * R) : 0;
        int32_t offset = 0;
        if (angle > 0) {
            const int32_t v = static_cast<int32_t>(
                H * (-tanv) + static_cast<int32_t>(in.nBorderPos_L_Y * tanv + in.nBorderPos_L_X + 0.5) + 0.5);
            offset = v > W / 2 ? std::min(v - W / 2, static_cast<int32_t>(R)) : 0;
        } else {
            const int32_t v = (W - 1) - static_cast<int32_t>(H * (-tanv) +
                                                             static_cast<int32_t>(in.nBorderPos_R_Y * tanv +
                                                                                  (W - 1 - in.nBorderPos_R_X) + 0.5) +
                                                             0.5);
            offset = v < W / 2 ? std::max(v - W / 2, -static_cast<int32_t>(R)) : 0;
        }
        if (W / 2 <= static_cast<int32_t>(3.0 * R)) offset = 0;
        const int32_t depth = nIsPageMode ? E : (x > 0.4 ? T(x - 0.35) : 0);
        if (depth > 0) {
            const int32_t n = std::min(E - 1, static_cast<int32_t>(0.3 * R));
            QXLOG(QXLOG_L4, "cdcSeekAndRemoveEdgeBottom\n");
            cdcSeekAndRemoveEdgeBottom(in.pEdgeOrigin, W, H, in.nEdgeWidthStep, angle, W / 2 + offset, H - depth, E, 12,
                                       n, std::min(n, 4), 4);
        }

        /* Bottom. */
        QXLOG(QXLOG_L4, "cdcCroppingBottom\n");
        const int64_t r = cdcCroppingBottom(240, &in, found4, shadow4, in.DoKeepShadow, ksTB, nCropWithCornersB != 0,
                                            nDoDetectHorizontal, nDoDetectSide, nDoDetectSideDiff, notBright, G4, cosv,
                                            tanv, bottom, 12, SzEOPGap, 0.3, Wx, 3, G8, G8, 0, S5, L(cTop), S6, L(0.24),
                                            S7, G8, G8, 2, 5, G4, Sb, L(0.05), L(0.15), G4, L(0.06), G4, 10, 18, 16, 40,
                                            3);
        if (r < 1) code = r;
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_B_X=%d\n", in.nBorderPos_B_X);
        QXLOG(QXLOG_L5, "Ing: Cropping-Info->nBorderPos_B_Y=%d\n", in.nBorderPos_B_Y);
    }

    // Paper a few levels off a light backing leaves no edge in the edge map:
    // the borders then lie on the print, and move out to the paper's margin.
    if (!done && !failed && doSearch && nDoGetBackground && backgroundVal >= 200) {
        const int32_t r = cdcWidenToFaintBorders(&in, tanv, found4, shadow4);
        if (r == -9) code = r, failed = true;
    }
    // On a strong blurred step the edge map's outermost flags lie on the
    // backing: the borders move in onto the line the step's middle crosses.
    if (!done && !failed && doSearch) cdcPullBordersOntoEdges(&in, tanv, found4, shadow4);

    if (!done && !failed) {
        /* Shadow rules. */
        if (in.DoKeepShadow) {
            s[0] = Outward(Pt, cosv), s[1] = Outward(Pl, cosv), s[2] = Outward(Pr, cosv), s[3] = Outward(Pb, cosv);
        } else {
            s[0] = ShadowRule(shadow4[0], Pt, m, cosv);
            s[3] = ShadowRule(shadow4[3], Pb, m, cosv);
            s[1] = in.nBorderPos_L_X > L(0.02) ? ShadowRule(shadow4[1], Pl, m, cosv) : Outward(Pl, cosv);
            s[2] = W - in.nBorderPos_R_X > L(0.02) ? ShadowRule(shadow4[2], Pr, m, cosv) : Outward(Pr, cosv);
        }
        if (code < 1 && code != -2) failed = true;
    }

    if (!done && !failed) {
        /* Card check and dark-border cut. */
        bool cut = in.DoErodeDarkBorder == 3 || in.DoErodeDarkBorder == 4;
        const bool haveROI = in.nDoSwitchBgEffective && in.pEdgeOrigin && in.pROIOrigin && in.nEdgeWidthStep > 0 &&
                             in.nROIWidthStep > 0;
        const double roiFactor = nHasIRImage ? 0.0 : 0.02;
        if (nDoGetBackground && backgroundVal >= 97) {
            const double w = ((in.nBorderPos_R_Y - in.nBorderPos_L_Y) * sinv +
                              (in.nBorderPos_R_X - in.nBorderPos_L_X) * cosv) / R;
            const double h = ((in.nBorderPos_B_Y - in.nBorderPos_T_Y) * cosv -
                              (in.nBorderPos_B_X - in.nBorderPos_T_X) * sinv) / R;
            const double dw = h <= w ? w - 3.37 : w - 2.125, dh = h <= w ? h - 2.125 : h - 3.37;
            int32_t card = 0;
            if (dw > -0.32 && dw < 0.32 && dh > -0.32 && dh < 0.32) {
                int64_t bright91 = 0, count = 0;
                double limit = 0.45;
                if (haveROI) {
                    const int32_t rr = cdcSetROIBorders(240, 0, in.pEdgeOrigin, in.nEdgeWidthStep, in.pROIOrigin,
                                                        in.nROIWidthStep, W, H, in.SampleResolution, found4,
                                                        &in.nBorderPos_T_X, &in.nBorderPos_T_Y, tanv, roiFactor);
                    if (rr < 1) code = rr, failed = true;
                    limit = 0.55;
                    for (int32_t y = 0; !failed && y < H; ++y)
                        for (int32_t xx = 0; xx < W; ++xx)
                            if (in.pROIOrigin[static_cast<ptrdiff_t>(y) * in.nROIWidthStep + xx] == 0xFF) {
                                ++count;
                                if (in.pSmpImageLum[static_cast<ptrdiff_t>(y) * in.nSmpWidthStep + xx] >= 91)
                                    ++bright91;
                            }
                } else if (in.pSmpImageLum) {
                    for (int32_t y = std::max(0, in.nBorderPos_T_Y); y < std::min(H, in.nBorderPos_B_Y); ++y)
                        for (int32_t xx = std::max(0, in.nBorderPos_L_X); xx < std::min(W, in.nBorderPos_R_X); ++xx) {
                            ++count;
                            if (in.pSmpImageLum[static_cast<ptrdiff_t>(y) * in.nSmpWidthStep + xx] >= 91) ++bright91;
                        }
                }
                if (!failed) {
                    if (count == 0) {
                        QXLOG(QXLOG_L1, "Detect card ROI ratio failed!\n");
                    } else {
                        const double ratio = static_cast<double>(bright91) / static_cast<double>(count);
                        QXLOG(QXLOG_L1, "Detect card ROI ratio. dCardROIRatio = %f\n", ratio);
                        card = ratio >= limit ? 1 : 0;
                    }
                }
            }
            if (!failed) QXLOG(QXLOG_L1, "Cut dark borders for card size document. nDoDetctCardBorder=%d\n", card);
            if (card) cut = true;
        }
        if (!failed && cut && in.pSmpImageOrg) {
            QXLOG(QXLOG_L4, "cdcCutDarkBorder\n");
            int32_t nCutSize[4] = {0, 0, 0, 0};
            const int32_t rr = cdcCutDarkBorder(in.DoErodeDarkBorder == 4 ? 1 : 0, in.pSmpImageOrg, 8, 1, 0, W, H,
                                                in.nSmpWidthStep, in.SampleResolution, in.SampleResolution, angle,
                                                &in.nBorderPos_T_X, &in.nBorderPos_T_Y, pnCutSides, nCutSize, 12);
            if (rr < 1) {
                code = rr;
                failed = true;
            } else {
                in.nBorderPos_T_Y += nCutSize[0];
                in.nBorderPos_L_X += nCutSize[1];
                in.nBorderPos_R_X -= nCutSize[2];
                in.nBorderPos_B_Y -= nCutSize[3];
                // A side the cut moved has lost its dark rim and with it any
                // shadow; a side the cut left keeps the shadow band its border
                // search found (a card's cast shadow is no dark rim to cut).
                for (int32_t i = 0; i < 4; ++i)
                    if (nCutSize[i] > 0) s[i] = std::max(s[i], 0);
            }
        }
        if (!failed && haveROI) {
            int32_t rr = cdcSetROIBorders(240, 0, in.pEdgeOrigin, in.nEdgeWidthStep, in.pROIOrigin, in.nROIWidthStep,
                                          W, H, in.SampleResolution, found4, &in.nBorderPos_T_X, &in.nBorderPos_T_Y,
                                          tanv, roiFactor);
            if (rr < 1) {
                code = rr, failed = true;
            } else if (rr == 1) {
                rr = cdcFillROIBorders(240, 0, in.pSmpImageLum, in.nSmpWidthStep, in.pEdgeOrigin, in.nEdgeWidthStep,
                                       in.pROIOrigin, in.nROIWidthStep, W, H, in.SampleResolution, roiFactor,
                                       nHasIRImage ? 0 : 1, backgroundVal + 6, s[0], 0, 0, s[3]);
                code = rr;
                if (rr < 1) failed = true;
            } else {
                QXLOG(QXLOG_L1, "Warning!! - Reset warning. Continue...\n");
                code = 1;
            }
        }
        if (in.pROIOrigin && in.nROIWidthStep > 0)
            DebugSaveImage(5, in.pROIOrigin, W, H + in.SmpHeightExtra, in.nROIWidthStep, 2, in.SampleResolution,
                           in.SampleResolution, "QXCDC_BorderROI.tif");
    }

    bool tooSmallV = false, tooSmallH = false;
    if (!done && !failed) {
        /* Vertical. */
        in.dLengthCorrection = 0;
        const int32_t h = static_cast<int32_t>((in.nBorderPos_B_Y - in.nBorderPos_T_Y) * cosv -
                                               (in.nBorderPos_B_X - in.nBorderPos_T_X) * sinv + 0.5);
        if (h < static_cast<int32_t>(kS * R)) {
            tooSmallV = true;
        } else {
            in.nBorderPos_T_Y = in.nBorderPos_T_Y + e - s[0];
            in.nBorderPos_B_Y = in.nBorderPos_B_Y - e + s[3];
            in.dLengthCorrection = e / R - s[3] / R;
            if (!cs) {
                const int32_t eT = T(in.ExtraCropT), eB = T(in.ExtraCropB);
                if ((in.nBorderPos_B_Y + eB) - (in.nBorderPos_T_Y - eT) >= static_cast<int32_t>(kS * R)) {
                    in.nBorderPos_T_X += static_cast<int32_t>(sinv * eT + 0.5);
                    in.nBorderPos_T_Y -= static_cast<int32_t>(cosv * eT + 0.5);
                    in.nBorderPos_B_X -= static_cast<int32_t>(sinv * eB + 0.5);
                    in.nBorderPos_B_Y += static_cast<int32_t>(cosv * eB + 0.5);
                    in.dLengthCorrection -= static_cast<int32_t>(cosv * eB + 0.5) / R;
                }
                if (angle >= 0) {
                    in.nBorderPos_T_Y = std::max(in.nBorderPos_T_Y, static_cast<int32_t>(in.nBorderPos_T_X * tanv + 0.5));
                    in.nBorderPos_B_Y = std::min(
                        in.nBorderPos_B_Y,
                        static_cast<int32_t>((in.nBorderPos_B_X - (W - 1)) * tanv + (H - 1) + 0.5));
                } else {
                    in.nBorderPos_T_Y = std::max(
                        in.nBorderPos_T_Y, static_cast<int32_t>((in.nBorderPos_T_X - (W - 1)) * tanv + 0.5));
                    in.nBorderPos_B_Y =
                        std::min(in.nBorderPos_B_Y, static_cast<int32_t>(in.nBorderPos_B_X * tanv + (H - 1) + 0.5));
                }
                in.nBorderPos_T_X = ToSrcX(&in, in.nBorderPos_T_X);
                in.nBorderPos_T_Y = ToSrcY(&in, in.nBorderPos_T_Y);
                in.nBorderPos_B_X = ToSrcX(&in, in.nBorderPos_B_X);
                in.nBorderPos_B_Y = ToSrcY(&in, in.nBorderPos_B_Y);
            }
        }

        /* Horizontal. */
        const int32_t w = static_cast<int32_t>((in.nBorderPos_R_Y - in.nBorderPos_L_Y) * sinv +
                                               (in.nBorderPos_R_X - in.nBorderPos_L_X) * cosv + 0.5);
        if (w < static_cast<int32_t>(kL * R)) {
            tooSmallH = true;
        } else {
            if (in.nBorderPos_L_X >= e) in.nBorderPos_L_X += e;
            if (in.nBorderPos_R_X < W - e) in.nBorderPos_R_X -= e;
            in.nBorderPos_L_X -= s[1];
            in.nBorderPos_R_X += s[2];
            if (!cs) {
                const int32_t eL = T(in.ExtraCropL), eR = T(in.ExtraCropR);
                if ((in.nBorderPos_R_X + eR) - (in.nBorderPos_L_X - eL) >= static_cast<int32_t>(kL * R)) {
                    in.nBorderPos_L_X -= static_cast<int32_t>(cosv * eL + 0.5);
                    in.nBorderPos_L_Y -= static_cast<int32_t>(sinv * eL + 0.5);
                    in.nBorderPos_R_X += static_cast<int32_t>(cosv * eR + 0.5);
                    in.nBorderPos_R_Y += static_cast<int32_t>(sinv * eR + 0.5);
                }
                if (angle >= 0) {
                    in.nBorderPos_L_X = std::max(
                        in.nBorderPos_L_X, static_cast<int32_t>((in.nBorderPos_L_Y - (H - 1)) * (-tanv) + 0.5));
                    in.nBorderPos_R_X = std::min(
                        in.nBorderPos_R_X, static_cast<int32_t>(in.nBorderPos_R_Y * (-tanv) + (W - 1) + 0.5));
                } else {
                    in.nBorderPos_L_X =
                        std::max(in.nBorderPos_L_X, static_cast<int32_t>(in.nBorderPos_L_Y * (-tanv) + 0.5));
                    in.nBorderPos_R_X = std::min(
                        in.nBorderPos_R_X,
                        static_cast<int32_t>((in.nBorderPos_R_Y - (H - 1)) * (-tanv) + (W - 1) + 0.5));
                }
                in.nBorderPos_L_X = ToSrcX(&in, in.nBorderPos_L_X);
                in.nBorderPos_L_Y = ToSrcY(&in, in.nBorderPos_L_Y);
                in.nBorderPos_R_X = ToSrcX(&in, in.nBorderPos_R_X);
                in.nBorderPos_R_Y = ToSrcY(&in, in.nBorderPos_R_Y);
                if (!tooSmallV) {
                    QXLOG(QXLOG_L4, "cdcFindBottomCorner\n");
                    findBottomCorner();
                }
            }
        }
        if (tooSmallV || tooSmallH) {
            QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
            warning = 1;
            code = 2;
        } else {
            warning = 0;
        }
    } else if (failed) {
        warning = 1;
    }

    /* Fall-back box for the directions that failed or were too small. */
    if (!done && (failed || tooSmallH)) {
        if (cs) {
            in.nBorderPos_L_X = in.nDocPos_Left;
            in.nBorderPos_R_X = in.nDocPos_Right;
            in.nBorderPos_L_Y = in.nBorderPos_R_Y =
                static_cast<int32_t>(nDetectScanAreaHeightB / static_cast<double>(in.fSmpScaleY) * 0.5);
        } else {
            in.nBorderPos_L_Y = in.nBorderPos_R_Y = nDetectScanAreaHeightB / 2;
            in.nBorderPos_L_X = static_cast<int32_t>(static_cast<float>(in.nDocPos_Left) * in.fSmpScaleX);
            in.nBorderPos_R_X = static_cast<int32_t>(static_cast<float>(in.nDocPos_Right) * in.fSmpScaleX);
        }
    }
    if (!done && (failed || tooSmallV)) {
        if (cs) {
            in.nBorderPos_T_Y = in.nDocPos_Top;
            in.nBorderPos_B_Y = in.nDocPos_Bottom;
            in.nBorderPos_T_X = in.nBorderPos_B_X =
                static_cast<int32_t>(lSrcWidth / static_cast<double>(in.fSmpScaleX) * 0.5);
        } else {
            in.nBorderPos_T_X = in.nBorderPos_B_X = lSrcWidth / 2;
            in.nBorderPos_T_Y = static_cast<int32_t>(static_cast<float>(in.nDocPos_Top) * in.fSmpScaleY);
            in.nBorderPos_B_Y = static_cast<int32_t>(static_cast<float>(in.nDocPos_Bottom) * in.fSmpScaleY);
        }
        in.dLengthCorrection = 0;
    }

    /* End. */
    if (pEdgeBackup) {
        std::memcpy(in.pEdge, pEdgeBackup, in.nEdgeSize);
        QXLOG(QXLOG_L9, "In: Free memory-pEdgeBackup=%p\n", static_cast<void *>(pEdgeBackup));
        FreeMemoryInternal(pEdgeBackup);
    }
    angleSlot = angle;
    if (warning) {
        CDC_FREE(in.pROI, "pInfo->pROI");
        in.pROIOrigin = nullptr;
        in.nROIWidthStep = 0;
        angleSlot = 0;
        RequestHeightLast = 0;
    }
    in.RequestHeightLast = RequestHeightLast;
    if (plRequestHeightLast) *plRequestHeightLast = RequestHeightLast;
    if (!nIsRearSide && in.DoCropReferFront) {
        const int32_t b[8] = {in.nBorderPos_T_X, in.nBorderPos_L_X, in.nBorderPos_R_X, in.nBorderPos_B_X,
                              in.nBorderPos_T_Y, in.nBorderPos_L_Y, in.nBorderPos_R_Y, in.nBorderPos_B_Y};
        std::memcpy(in.FrontBorderPos, b, sizeof b);
        in.dVertCropCompFront = in.dLengthCorrection;
        in.nRequestHeightLastFront = RequestHeightLast;
    }
    QXLOG(QXLOG_L5, "Out: Deskewing-Angle=%f\n", angleSlot);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_T_X=%d\n", in.nBorderPos_T_X);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_T_Y=%d\n", in.nBorderPos_T_Y);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_L_X=%d\n", in.nBorderPos_L_X);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_L_Y=%d\n", in.nBorderPos_L_Y);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_R_X=%d\n", in.nBorderPos_R_X);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_R_Y=%d\n", in.nBorderPos_R_Y);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_B_X=%d\n", in.nBorderPos_B_X);
    QXLOG(QXLOG_L5, "Out: Cropping-Info->nBorderPos_B_Y=%d\n", in.nBorderPos_B_Y);
    QXLOG(QXLOG_L5, "Out: RequestHeightLast=%d\n", RequestHeightLast);
    const int32_t rc = static_cast<int32_t>(code);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", rc);
    return rc;
}
