/*
 * CDCScanInfo.cpp - cdcSetScanInfo, the per-strip scan information: copies
 * the page options into CDCInfo, starts or continues the page in CDCIn and
 * builds the strip's top extension from the last lines of the previous
 * strip and, on a page's first strip, the lines kept after the side's
 * previous page.
 *
 * Kept lines carry their stride and width. A strip with another bytes per
 * line or width drops them (a warning is logged) instead of reading them
 * with the wrong stride.
 */
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Prepares one side's next strip in a single pass that either ends with 1 or stops at the first
// error and leaves that side's error flag set. Arguments are checked first, then the background
// record is updated, the options are stored, the new-page flag is consumed, and the kept line
// buffers change owner last. State lives in the caller's three records, so front and rear calls
// work on separate A and B fields but share the unsuffixed ones. Each buffer has one owning
// pointer at a time, and a move is finished by clearing the source pointer.
static constexpr const char kLogSource[] = "CDCInfoSettings";

namespace {

// The per-side fields of CDCIn that the scan information moves around.
struct SideLines {
    // These are references into CDCIn, so assigning to a member changes the record itself. A
    // SideLines value must not outlive the CDCIn it was made from.
    uint8_t *&topEx, *&topExIR, *&topExNext, *&topExIRNext, *&topNext, *&topNextIR;
    // An image and its IR image share one line count, so both have to be dropped, moved or joined
    // together.
    int32_t &topExLines, &topExNextLines, &topNextLines;
    int32_t &topExStride, &topExIRStride, &topExNextStride, &topExIRNextStride, &topNextStride, &topNextIRStride;
    // Zero means no width has been recorded yet, and the width comparison is then skipped.
    int32_t &keptWidth;
};

// Binds the references for one side: 0 gives the A fields, anything else the B fields. The
// initialisers are matched to the members by position, and many neighbours have the same type, so
// a swapped pair would still compile. Any change to the member order has to be made in both lists.
SideLines LinesOf(CDCIn *p, int side) {
    if (side == 0)
        return {p->pTopExImageA,        p->pTopExIRImageA,        p->pTopExImageANext,       p->pTopExIRImageANext,
                p->pTopImageANext,      p->pTopIRImageANext,      p->nTopExImageALines,      p->nTopExImageANextLines,
                p->nTopImageANextLines, p->nTopExImageAStride,    p->nTopExIRImageAStride,   p->nTopExImageANextStride,
                p->nTopExIRImageANextStride, p->nTopImageANextStride, p->nTopIRImageANextStride, p->nKeptWidthA};
    return {p->pTopExImageB,        p->pTopExIRImageB,        p->pTopExImageBNext,       p->pTopExIRImageBNext,
            p->pTopImageBNext,      p->pTopIRImageBNext,      p->nTopExImageBLines,      p->nTopExImageBNextLines,
            p->nTopImageBNextLines, p->nTopExImageBStride,    p->nTopExIRImageBStride,   p->nTopExImageBNextStride,
            p->nTopExIRImageBNextStride, p->nTopImageBNextStride, p->nTopIRImageBNextStride, p->nKeptWidthB};
}

// Takes the pointer by reference and clears it after the release, so a second call on the same
// field does nothing. A null pointer is skipped. The line count is not touched; callers reset it
// themselves.
void FreeLines(uint8_t *&p) {
    if (p != nullptr) {
        QXLOG(QXLOG_L9, "In: Free memory-pIn->pTopImage=%p\n", static_cast<void *>(p));
        FreeMemoryInternal(p);
        p = nullptr;
    }
}

}  // namespace

// Returns 1 when the strip is ready, -2 for arguments that are wrong or contradict the page's
// first strip, and -9 when memory runs out. Calls for one side must come in strip order, because
// each takes over what was kept for that side before it.
int32_t cdcSetScanInfo(int32_t IsRearSide, int32_t AdaptiveMode, int32_t nDoUseIREdgeOnly, int32_t DoCrop,
                       int32_t nDoCropWithinImage, int32_t DoDeskew, int32_t DoSwitchBackground, int32_t DoKeepShadow,
                       int32_t IsPageMode, int32_t nHasIRImage, int32_t DoUseBackgroundLum, int32_t DoUseBackgroundChr,
                       int32_t doGetBackgroundRegionEdge, int32_t doDetectDocCutCorners, int32_t IsNoOutput,
                       int32_t DoCropReferFront, int32_t DoDeskewReferFront, int32_t DisableDetectBadPixels,
                       int32_t DoFillBadPixels, int32_t DoFillCalibrationLine, int32_t DoErodeDarkBorder,
                       const int32_t *pnErodeSides, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo,
                       int32_t Width, int32_t WidthStep, int32_t XResolution, int32_t YResolution,
                       int32_t nIRWidthStep, double SzEOPGap, double dExtraCropDarkBorder, double ExtraCropT,
                       double ExtraCropB, double ExtraCropL, double ExtraCropR, double dExtraCropCompensationDocMax,
                       double dExtraCropCompensation, double ShadowT, double ShadowB, double ShadowL, double ShadowR,
                       double EdgeFillT, double EdgeFillB, double EdgeFillL, double EdgeFillR, int32_t DetectDocType,
                       double DetectDocLong, double DetectDocShort, double DetectDocBorderL,
                       double DetectDocBorderS) {
    QXLOG(QXLOG_L4, "In\n");
    // No error flag can be set here, since the flag itself lives in pInfo, which may be the null
    // pointer.
    if (pBg == nullptr || pIn == nullptr || pInfo == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    QXLOG(QXLOG_L5, "In: IsRearSide=%d\n", IsRearSide);
    QXLOG(QXLOG_L5, "In: AdaptiveMode=%d\n", AdaptiveMode);
    QXLOG(QXLOG_L5, "In: nDoUseIREdgeOnly=%d\n", nDoUseIREdgeOnly);
    QXLOG(QXLOG_L5, "In: DoCrop=%d\n", DoCrop);
    QXLOG(QXLOG_L5, "In: nDoCropWithinImage=%d\n", nDoCropWithinImage);
    QXLOG(QXLOG_L5, "In: DoDeskew=%d\n", DoDeskew);
    QXLOG(QXLOG_L5, "In: DoSwitchBackground=%d\n", DoSwitchBackground);
    QXLOG(QXLOG_L5, "In: DoKeepShadow=%d\n", DoKeepShadow);
    QXLOG(QXLOG_L5, "In: IsPageMode=%d\n", IsPageMode);
    QXLOG(QXLOG_L5, "In: DoUseBackgroundLum=%d\n", DoUseBackgroundLum);
    QXLOG(QXLOG_L5, "In: DoUseBackgroundChr=%d\n", DoUseBackgroundChr);
    QXLOG(QXLOG_L5, "In: doGetBackgroundRegionEdge=%d\n", doGetBackgroundRegionEdge);
    QXLOG(QXLOG_L5, "In: doDetectDocCutCorners=%d\n", doDetectDocCutCorners);
    QXLOG(QXLOG_L5, "In: IsNoOutput=%d\n", IsNoOutput);
    QXLOG(QXLOG_L5, "In: DoCropReferFront=%d\n", DoCropReferFront);
    QXLOG(QXLOG_L5, "In: DoDeskewReferFront=%d\n", DoDeskewReferFront);
    QXLOG(QXLOG_L5, "In: DisableDetectBadPixels=%d\n", DisableDetectBadPixels);
    QXLOG(QXLOG_L5, "In: DoFillBadPixels=%d\n", DoFillBadPixels);
    QXLOG(QXLOG_L5, "In: DoFillCalibrationLine=%d\n", DoFillCalibrationLine);
    QXLOG(QXLOG_L5, "In: DoErodeDarkBorder=%d\n", DoErodeDarkBorder);
    QXLOG(QXLOG_L5, "In: Width=%d\n", Width);
    QXLOG(QXLOG_L5, "In: WidthStep=%d\n", WidthStep);
    QXLOG(QXLOG_L5, "In: XResolution=%d\n", XResolution);
    QXLOG(QXLOG_L5, "In: YResolution=%d\n", YResolution);
    QXLOG(QXLOG_L5, "In: SzEOPGap=%f\n", SzEOPGap);
    QXLOG(QXLOG_L5, "In: dExtraCropDarkBorder=%f\n", dExtraCropDarkBorder);
    QXLOG(QXLOG_L5, "In: ExtraCropT=%f\n", ExtraCropT);
    QXLOG(QXLOG_L5, "In: ExtraCropB=%f\n", ExtraCropB);
    QXLOG(QXLOG_L5, "In: ExtraCropL=%f\n", ExtraCropL);
    QXLOG(QXLOG_L5, "In: ExtraCropR=%f\n", ExtraCropR);
    QXLOG(QXLOG_L5, "In: dExtraCropCompensationDocMax=%f\n", dExtraCropCompensationDocMax);
    QXLOG(QXLOG_L5, "In: dExtraCropCompensation=%f\n", dExtraCropCompensation);
    QXLOG(QXLOG_L5, "In: ShadowT=%f\n", ShadowT);
    QXLOG(QXLOG_L5, "In: ShadowB=%f\n", ShadowB);
    QXLOG(QXLOG_L5, "In: ShadowL=%f\n", ShadowL);
    QXLOG(QXLOG_L5, "In: ShadowR=%f\n", ShadowR);
    QXLOG(QXLOG_L5, "In: EdgeFillT=%f\n", EdgeFillT);
    QXLOG(QXLOG_L5, "In: EdgeFillB=%f\n", EdgeFillB);
    QXLOG(QXLOG_L5, "In: EdgeFillL=%f\n", EdgeFillL);
    QXLOG(QXLOG_L5, "In: EdgeFillR=%f\n", EdgeFillR);
    QXLOG(QXLOG_L5, "In: DetectDocType=%d\n", DetectDocType);
    QXLOG(QXLOG_L5, "In: DetectDocLong=%f\n", DetectDocLong);
    QXLOG(QXLOG_L5, "In: DetectDocShort=%f\n", DetectDocShort);
    QXLOG(QXLOG_L5, "In: DetectDocBorderL=%f\n", DetectDocBorderL);
    QXLOG(QXLOG_L5, "In: DetectDocBorderS=%f\n", DetectDocBorderS);

    // Any nonzero value selects the rear side; from here on the side is exactly 0 or 1.
    const int side = IsRearSide != 0 ? 1 : 0;
    int32_t &stateError = cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB);
    // Every failure after the null check goes through here, so the return code and the side's
    // error flag cannot disagree.
    auto fail = [&](int32_t code) {
        stateError = 1;
        QXLOG(QXLOG_L4, "MSGOut: %d\n", code);
        return code;
    };
    if (Width < 1 || WidthStep < Width || (nHasIRImage && nIRWidthStep < Width)) {
        // A stride below the width would make every kept line overlap the next.
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return fail(-2);
    }

    // Reached only with accepted arguments, so a call refused above changes nothing but the side's
    // error flag.
    cdcDeleteInputInfo(pIn);
    cdcDeleteCDCInfo(pInfo);

    const int32_t getBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
    const int32_t bgVal = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    pBg->DoUseBackgroundLum = DoUseBackgroundLum;
    pBg->DoUseBackgroundChr = DoUseBackgroundChr;
    pBg->doGetBackgroundRegionEdge = 0;
    // Uses the caller's DoUseBackgroundLum, before the left and right check further down may clear
    // the local copy.
    if (getBg && DoUseBackgroundLum) pBg->doGetBackgroundRegionEdge = doGetBackgroundRegionEdge;

    int32_t *&comp = cdcSide(side, pBg->pBgPixelCompA, pBg->pBgPixelCompB);
    int32_t &compWidth = cdcSide(side, pBg->nBgPixelCompWidthA, pBg->nBgPixelCompWidthB);
    // Only a buffer that is too short is replaced. One made for 2500 pixels stays in use for a
    // strip of 2400 and keeps its recorded width of 2500.
    if (comp != nullptr && compWidth < Width) {
        // A compensation line from a narrower page would be read past its end.
        FreeMemoryInternal(comp);
        comp = nullptr;
        compWidth = 0;
    }
    if (comp == nullptr) {
        const auto size = qxMulSize(static_cast<size_t>(Width), sizeof(int32_t));
        comp = static_cast<int32_t *>(cdcAllocChecked(size));
        if (comp == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            return fail(-9);
        }
        // Only a fresh buffer is zeroed; values in a buffer that is carried over survive from
        // strip to strip. The size may be dereferenced here because the allocation made from it
        // succeeded.
        std::memset(comp, 0, *size);
        compWidth = Width;
    }

    if (getBg && !cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB)) {
        // The left and right background levels may differ from the main one by the stored
        // difference plus 11. With a stored difference of 5 the limit is 16: for a main level of
        // 40, a left level of 56 still passes and 57 does not.
        const int32_t tol = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB) + 11;
        const int32_t dl = std::abs(bgVal - cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB));
        const int32_t dr = std::abs(bgVal - cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB));
        // Clears the local parameter only. pBg keeps the caller's choice, and the one later use
        // this affects is the background switch for strips without IR.
        if (dl > tol || dr > tol) DoUseBackgroundLum = 0;
    }

    pIn->IsPageMode = IsPageMode;
    // Page mode uses no gap; otherwise the gap is at least 0.08, so 0.05 becomes 0.08 and 0.2
    // stays.
    pIn->dEOPGap = IsPageMode ? 0.0 : (SzEOPGap < 0.08 ? 0.08 : SzEOPGap);
    pIn->IsRearSide = side;

    pInfo->AdaptiveMode = AdaptiveMode != 0 ? 1 : 0;
    pInfo->nDoUseIREdgeOnly = nDoUseIREdgeOnly != 0 ? 1 : 0;
    // Deskewing overrides cropping within the image, whatever the caller asked for.
    pInfo->nDoCropWithinImage = DoDeskew ? 0 : nDoCropWithinImage;
    pInfo->DoCrop = DoCrop;
    pInfo->DoDeskew = DoDeskew;
    // With an IR image the request alone decides. Without one, the switch also needs background
    // luminance in use and a background of at most 64: a level of 64 allows it, 65 turns it off.
    // DoSwitchBackground is still stored unchanged further down, so the two fields can differ.
    if (nHasIRImage)
        pInfo->nDoSwitchBgEffective = DoSwitchBackground != 0 ? 1 : 0;
    else
        pInfo->nDoSwitchBgEffective = (DoUseBackgroundLum && getBg && bgVal <= 64) ? DoSwitchBackground : 0;
    // Only the exact value 1 suppresses the filling; any other value passes DoFillBadPixels
    // through.
    pInfo->DoFillBadPixels = DisableDetectBadPixels == 1 ? 0 : DoFillBadPixels;
    pInfo->DoSwitchBackground = DoSwitchBackground;
    pInfo->DoKeepShadow = DoKeepShadow;
    pInfo->DoFillCalibrationLine = DoFillCalibrationLine;
    pInfo->IsNoOutput = IsNoOutput;
    pInfo->DoCropReferFront = DoCropReferFront;
    pInfo->DisableDetectBadPixels = DisableDetectBadPixels;
    pInfo->DoDeskewReferFront = DoDeskewReferFront;
    pInfo->DoErodeDarkBorder = DoErodeDarkBorder;
    // The array must hold four entries in the order top, left, right, bottom. With a null pointer
    // the four fields are not written here.
    if (pnErodeSides) {
        pInfo->nDoErodeDarkBorderT = pnErodeSides[0];
        pInfo->nDoErodeDarkBorderL = pnErodeSides[1];
        pInfo->nDoErodeDarkBorderR = pnErodeSides[2];
        pInfo->nDoErodeDarkBorderB = pnErodeSides[3];
    }

    pInfo->ExtraCropT = ExtraCropT;
    pInfo->ExtraCropL = ExtraCropL;
    pInfo->ExtraCropR = ExtraCropR;
    pInfo->ExtraCropB = ExtraCropB;
    // The margins were assigned from the arguments just above, so the addition does not build up
    // over the strips. With ExtraCropT 0.02 and a dark border of 0.03, a background of 91 gives
    // 0.05, while 90 leaves 0.02.
    if (getBg && bgVal > 90) {
        QXLOG(QXLOG_L5, "In: Add dExtraCropDarkBorder=%f on borders according to backgroundVal=%d.\n",
              dExtraCropDarkBorder, bgVal);
        pInfo->ExtraCropT += dExtraCropDarkBorder;
        pInfo->ExtraCropL += dExtraCropDarkBorder;
        pInfo->ExtraCropR += dExtraCropDarkBorder;
        pInfo->ExtraCropB += dExtraCropDarkBorder;
    }
    pInfo->dExtraCropCompensationDocMax = dExtraCropCompensationDocMax;
    // Both limits are exclusive, so exactly 0.5 takes the warning branch and still ends as 0.5. A
    // value of -0.7 becomes -0.5.
    if (dExtraCropCompensation > -0.5 && dExtraCropCompensation < 0.5) {
        pInfo->dExtraCropCompensation = dExtraCropCompensation;
    } else {
        QXLOG(QXLOG_L1,
              "Warning!! - ABS(pInfo->dExtraCropCompensation) > CDCExtraCroppingSize, set maximum default value. "
              "abs()=%f\n",
              0.5);
        pInfo->dExtraCropCompensation = dExtraCropCompensation < 0 ? -0.5 : 0.5;
    }
    pInfo->ShadowT = ShadowT;
    pInfo->ShadowB = ShadowB;
    pInfo->ShadowL = ShadowL;
    pInfo->ShadowR = ShadowR;
    pInfo->EdgeFillT = EdgeFillT;
    pInfo->EdgeFillB = EdgeFillB;
    pInfo->EdgeFillL = EdgeFillL;
    pInfo->EdgeFillR = EdgeFillR;
    pInfo->DetectDocType = DetectDocType;
    pInfo->DetectDocLong = DetectDocLong;
    pInfo->DetectDocShort = DetectDocShort;
    pInfo->DetectDocBorderL = DetectDocBorderL;
    pInfo->DetectDocBorderS = DetectDocBorderS;
    pInfo->doDetectDocCutCorners = doDetectDocCutCorners;
    pIn->XResolution = XResolution;
    pIn->YResolution = YResolution;
    // Stays 0 unless lines kept from the previous page are used below.
    pIn->nTopNextLinesUsed = 0;

    int32_t &newPage = cdcSide(side, pIn->IsNewPageA, pIn->IsNewPageB);
    int32_t &hasIR = cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB);
    // The flag is consumed: the call sees its value in IsNewPage, and the side's next call counts
    // as a continuation unless the flag is set again in between.
    pIn->IsNewPage = newPage;
    newPage = 0;
    // The first strip fixes whether the page has IR, and later strips must agree. The comparison
    // is by zero or nonzero, so 1 and 2 count as the same.
    if (pIn->IsNewPage) {
        hasIR = nHasIRImage;
    } else if ((hasIR != 0) != (nHasIRImage != 0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return fail(-2);
    }
    // Cleared only after the last argument check; a failed allocation below sets it again.
    stateError = 0;
    cdcSide(side, pInfo->dOutExpandA, pInfo->dOutExpandB) = 0.0;

    SideLines s = LinesOf(pIn, side);
    // Lines kept with another geometry cannot be joined to this strip.
    if (s.keptWidth != 0 && s.keptWidth != Width) {
        if (s.topExNext || s.topNext)
            QXLOG(QXLOG_L1, "Warning!! Kept lines of width %d dropped for a strip of width %d.\n", s.keptWidth, Width);
        // The current extension needs no such check, because it is released below in any case.
        FreeLines(s.topExNext);
        FreeLines(s.topExIRNext);
        s.topExNextLines = 0;
        FreeLines(s.topNext);
        FreeLines(s.topNextIR);
        s.topNextLines = 0;
    }
    // Drops an image and its IR together when either stride differs, or when the strip has IR but
    // the kept lines have none. Kept IR lines are accepted for a strip without IR. This must run
    // before the buffers are moved: the joining below copies with this strip's strides and relies
    // on both buffers having them.
    auto dropIfStride = [&](uint8_t *&img, uint8_t *&ir, int32_t &lines, int32_t stride, int32_t irStride) {
        if (img == nullptr) return;
        if (stride != WidthStep || (nHasIRImage && ir != nullptr && irStride != nIRWidthStep) ||
            (nHasIRImage && ir == nullptr)) {
            QXLOG(QXLOG_L1, "Warning!! Kept lines of %d bytes per line dropped for a strip of %d.\n", stride,
                  WidthStep);
            FreeLines(img);
            FreeLines(ir);
            lines = 0;
        }
    };
    dropIfStride(s.topExNext, s.topExIRNext, s.topExNextLines, s.topExNextStride, s.topExIRNextStride);
    dropIfStride(s.topNext, s.topNextIR, s.topNextLines, s.topNextStride, s.topNextIRStride);

    // The last lines of the previous strip become the top extension.
    FreeLines(s.topEx);
    FreeLines(s.topExIR);
    s.topEx = s.topExNext;
    s.topExIR = s.topExIRNext;
    s.topExLines = s.topExNextLines;
    s.topExStride = s.topExNextStride;
    s.topExIRStride = s.topExIRNextStride;
    // The buffers now belong to the extension; leaving the old pointers set would lead to a double
    // release.
    s.topExNext = nullptr;
    s.topExIRNext = nullptr;
    s.topExNextLines = 0;
    if (s.topEx == nullptr) s.topExLines = 0;

    // The top of the next page, kept at the last read-out.
    if (s.topNextLines <= 0 || s.topNext == nullptr) {
        // Clears a half-filled state, such as a buffer with a count of zero, so nothing stale
        // reaches a later strip.
        FreeLines(s.topNext);
        FreeLines(s.topNextIR);
        s.topNextLines = 0;
    } else {
        pIn->nTopNextLinesUsed = s.topNextLines;
        // With no lines from a previous strip, the kept buffer itself becomes the extension and
        // nothing is copied.
        if (s.topExLines <= 0 || s.topEx == nullptr) {
            FreeLines(s.topEx);
            FreeLines(s.topExIR);
            s.topEx = s.topNext;
            s.topExIR = s.topNextIR;
            s.topExLines = s.topNextLines;
            s.topExStride = WidthStep;
            s.topExIRStride = nHasIRImage ? nIRWidthStep : 0;
        } else {
            // Both sets exist, so they are joined with the previous strip's lines first. For 40
            // and 25 lines of 2400 bytes, the buffer has 156000 bytes and the second copy starts
            // at byte 96000.
            const size_t total = static_cast<size_t>(s.topExLines) + static_cast<size_t>(s.topNextLines);
            const auto size = qxMulSize(total, static_cast<size_t>(WidthStep));
            auto *joined = static_cast<uint8_t *>(cdcAllocChecked(size));
            if (joined == nullptr) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
                // The old buffers and their counts are still in place in pIn, which goes on owning
                // them.
                return fail(-9);
            }
            const size_t exBytes = static_cast<size_t>(s.topExLines) * static_cast<size_t>(WidthStep);
            std::memcpy(joined, s.topEx, exBytes);
            std::memcpy(joined + exBytes, s.topNext, static_cast<size_t>(s.topNextLines) * static_cast<size_t>(WidthStep));
            uint8_t *joinedIR = nullptr;
            if (nHasIRImage) {
                const auto irSize = qxMulSize(total, static_cast<size_t>(nIRWidthStep));
                joinedIR = static_cast<uint8_t *>(cdcAllocChecked(irSize));
                if (joinedIR == nullptr) {
                    // The joined image is still held only by a local pointer, so it has to be
                    // released here.
                    FreeMemoryInternal(joined);
                    QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(irSize));
                    return fail(-9);
                }
                const size_t exIR = static_cast<size_t>(s.topExLines) * static_cast<size_t>(nIRWidthStep);
                const size_t nextIR = static_cast<size_t>(s.topNextLines) * static_cast<size_t>(nIRWidthStep);
                // With IR in use both sources are set, since dropIfStride removed any image that
                // lacked its IR.
                if (s.topExIR) std::memcpy(joinedIR, s.topExIR, exIR);
                if (s.topNextIR) std::memcpy(joinedIR + exIR, s.topNextIR, nextIR);
            }
            // The sources may go only now, after both image and IR were copied.
            FreeLines(s.topEx);
            FreeLines(s.topExIR);
            s.topEx = joined;
            s.topExIR = joinedIR;
            s.topExLines = static_cast<int32_t>(total);
            s.topExStride = WidthStep;
            s.topExIRStride = nHasIRImage ? nIRWidthStep : 0;
            FreeLines(s.topNext);
            FreeLines(s.topNextIR);
        }
        // Needed for the branch without a copy, where these pointers still name the buffers the
        // extension has taken over.
        s.topNext = nullptr;
        s.topNextIR = nullptr;
        s.topNextLines = 0;
    }
    // Recorded only on success; the side's next call compares its width with this one.
    s.keptWidth = Width;
    cdcSide(side, pIn->nKeptXResolutionA, pIn->nKeptXResolutionB) = XResolution;
    cdcSide(side, pIn->nKeptYResolutionA, pIn->nKeptYResolutionB) = YResolution;
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
