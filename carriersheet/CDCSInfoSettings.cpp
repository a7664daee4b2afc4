/*
 * CDCSInfoSettings.cpp - the carrier-sheet layer's process-wide records and
 * the operations on them: the carrier-sheet flag, the module reset, the
 * reset of one stored side, and the plan of the merged two-sided image.
 *
 * The plan composes the two sides (each turned by its own angle) side by
 * side or one above the other, then turns the whole canvas clockwise by the
 * page angle, carrying every band and rectangle along; each side's source
 * walk (start pixel and byte steps) follows its effective rotation, so the
 * merge itself is one loop of pointer steps per side.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "carriersheet/CDCSLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCSInfoSettings";

namespace {
CDCSParameters gParams;
// The output stage reads the carrier-sheet flag of the page in progress
// through the engine, which holds where it is kept.
[[maybe_unused]] const bool kFlagPublished = (cdcSetCarrierSheetFlagSource(&gParams.IsCarrierSheet), true);
CDCSImage gFront;
CDCSImage gRear;
CDCSMergeLayout gLayout;

// Angles are taken modulo 360; anything but a quarter turn counts as 0.
int32_t SnapAngle(int32_t a) {
    a %= 360;
    if (a < 0) a += 360;
    return (a == 90 || a == 180 || a == 270) ? a : 0;
}

struct Rect {
    int32_t x0, y0, x1, y1;   // right and bottom exclusive
};

// A rectangle of a canvas cw x ch after turning the canvas clockwise by 90
// degrees (the canvas becomes ch x cw).
Rect TurnClockwise(const Rect &r, int32_t ch) { return Rect{ch - r.y1, r.x0, ch - r.y0, r.x1}; }
}  // namespace

CDCSParameters *cdcsGetParameters() { return &gParams; }
CDCSImage *cdcsGetFrontImage() { return &gFront; }
CDCSImage *cdcsGetRearImage() { return &gRear; }
CDCSMergeLayout *cdcsGetMergeLayout() { return &gLayout; }

int32_t cdcsGetIsCarrierSheet() { return gParams.IsCarrierSheet; }

void cdcsResetCSImage(CDCSImage *pImage) {
    if (pImage == nullptr) return;
    uint8_t *mem = pImage->pMemory;
    *pImage = CDCSImage{};
    if (mem != nullptr) {
        QXLOG(QXLOG_L9, "In: Free memory-pInImage->pMemory=%p\n", static_cast<void *>(mem));
        FreeMemoryInternal(mem);
    }
}

int32_t cdcsResetCDCS() {
    QXLOG(QXLOG_L4, "In\n");
    cdcSetCSInstance(1);
    const int32_t r = QXResetCDC();
    gParams = CDCSParameters{};
    cdcsResetCSImage(&gFront);
    cdcsResetCSImage(&gRear);
    gLayout = CDCSMergeLayout{};
    cdcSetCSInstance(0);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcsGetCSSize(const CDCSParameters *pParams, const CDCSImage *pFirst, const CDCSImage *pSecond,
                      CDCSMergeLayout *pLayout, int32_t nIsVerticalMerge) {
    QXLOG(QXLOG_L4, "In\n");
    if (pLayout != nullptr) {
        pLayout->nWidth = 0;
        pLayout->nHeight = 0;
    }
    auto done = [&](int32_t code) {
        QXLOG(QXLOG_L5, "Out: ImageOut->nWidth=%d\n", code == 1 && pLayout ? pLayout->nWidth : 0);
        QXLOG(QXLOG_L5, "Out: ImageOut->nHeight=%d\n", code == 1 && pLayout ? pLayout->nHeight : 0);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", code);
        return code;
    };
    if (pParams == nullptr || pLayout == nullptr || pFirst == nullptr || pSecond == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(CDC_ERR_OUTPARAM);
    }
    int32_t a1 = pParams->nFrontRotateAngle, a2 = pParams->nRearRotateAngle;
    if (pParams->IsCSInvert) std::swap(a1, a2);
    if (nIsVerticalMerge && !pParams->nFrontVerticalNoFlip) a1 = static_cast<int32_t>((int64_t{a1} + 180) % 360);
    if (!pFirst->nIsReady || !pSecond->nIsReady) {
        QXLOG(QXLOG_L1, "Warning!! Wait rear side.\n");
        return done(CDC_WAITSIDE);
    }
    if (pFirst->nWidth < 1 || pFirst->nHeight < 1 || pSecond->nWidth < 1 || pSecond->nHeight < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(CDC_ERR_OUTPARAM);
    }
    a1 = SnapAngle(a1);
    a2 = SnapAngle(a2);
    const bool q1 = a1 == 90 || a1 == 270, q2 = a2 == 90 || a2 == 270;
    const int64_t w1 = q1 ? pFirst->nHeight : pFirst->nWidth, h1 = q1 ? pFirst->nWidth : pFirst->nHeight;
    const int64_t w2 = q2 ? pSecond->nHeight : pSecond->nWidth, h2 = q2 ? pSecond->nWidth : pSecond->nHeight;

    // Compose before the page rotation.
    int64_t cw, ch;
    Rect band1, band2, rect1, rect2;
    if (!nIsVerticalMerge) {
        cw = w1 + w2;
        ch = std::max(h1, h2);
    } else {
        cw = std::max(w1, w2);
        ch = h1 + h2;
    }
    if (cw > INT32_MAX || ch > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return done(CDC_ERR_NOOUTPUT);
    }
    const auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    if (!nIsVerticalMerge) {
        band1 = Rect{0, 0, i32(w1), i32(ch)};
        band2 = Rect{i32(w1), 0, i32(cw), i32(ch)};
        rect1 = Rect{0, 0, i32(w1), i32(h1)};
        rect2 = Rect{i32(w1), 0, i32(w1 + w2), i32(h2)};
    } else {
        band1 = Rect{0, 0, i32(cw), i32(h1)};
        band2 = Rect{0, i32(h1), i32(cw), i32(ch)};
        rect1 = Rect{0, 0, i32(w1), i32(h1)};
        rect2 = Rect{0, i32(h1), i32(w2), i32(h1 + h2)};
    }
    const int32_t rot = pParams->nRotateAngle;
    if (rot != 0 && rot != 90 && rot != 180 && rot != 270) {
        QXLOG(QXLOG_L1, "Error!! Wrong oriented angle.\n");
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return done(CDC_ERR_NOOUTPUT);
    }
    int32_t W = i32(cw), H = i32(ch);
    for (int32_t k = 0; k < rot / 90; ++k) {
        band1 = TurnClockwise(band1, H);
        band2 = TurnClockwise(band2, H);
        rect1 = TurnClockwise(rect1, H);
        rect2 = TurnClockwise(rect2, H);
        std::swap(W, H);
    }
    if (W < 1 || H < 1) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return done(CDC_ERR_NOOUTPUT);
    }
    const auto place = [&](CDCSSidePlacement &p, const Rect &band, const Rect &rect, const CDCSImage *img,
                           int32_t angle) {
        p = CDCSSidePlacement{};
        p.nBandX = band.x0;
        p.nBandY = band.y0;
        p.nBandWidth = band.x1 - band.x0;
        p.nBandHeight = band.y1 - band.y0;
        p.nRectLeft = rect.x0 - band.x0;
        p.nRectTop = rect.y0 - band.y0;
        p.nRectRight = rect.x1 - band.x0;
        p.nRectBottom = rect.y1 - band.y0;
        const int32_t bpp = img->nChannels > 0 ? img->nChannels : pParams->nChannels;
        const int32_t bpl = img->nBytesPerLine, irbpl = img->nIRBytesPerLine;
        const int32_t w = img->nWidth, h = img->nHeight;
        switch ((angle + rot) % 360) {
        case 90:
            p.nStartX = 0, p.nStartY = h - 1, p.nPixelStep = -bpl, p.nRowStep = bpp;
            p.nIRPixelStep = -irbpl, p.nIRRowStep = 1;
            break;
        case 180:
            p.nStartX = w - 1, p.nStartY = h - 1, p.nPixelStep = -bpp, p.nRowStep = -bpl;
            p.nIRPixelStep = -1, p.nIRRowStep = -irbpl;
            break;
        case 270:
            p.nStartX = w - 1, p.nStartY = 0, p.nPixelStep = bpl, p.nRowStep = -bpp;
            p.nIRPixelStep = irbpl, p.nIRRowStep = -1;
            break;
        default:
            p.nStartX = 0, p.nStartY = 0, p.nPixelStep = bpp, p.nRowStep = bpl;
            p.nIRPixelStep = 1, p.nIRRowStep = irbpl;
            break;
        }
    };
    place(pLayout->first, band1, rect1, pFirst, a1);
    place(pLayout->second, band2, rect2, pSecond, a2);
    pLayout->nWidth = W;
    pLayout->nHeight = H;
    return done(1);
}
