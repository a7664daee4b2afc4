/*
 * CDCDetectOnly.cpp - the detect-only pipeline: the strip analysis and the
 * read-out run once over a whole page to learn its skew angle, crop origin
 * and size, document type and cut corners without building an output image
 * (a work image only when cut corners are asked for); the engine is reset
 * afterwards. When carrier sheets are looked for, the carrier-sheet driver
 * and its side read-out take the place of the strip analysis and the
 * read-out, so a document inside a sheet is found inside it. QXCropDeskewInfo
 * is the same on a contiguous page.
 */
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "carriersheet/carriersheet.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "pipeline/pipeline.h"

// Runs analysis and read-out back to back on a page given as row pointers, then hands the findings
// to optional output pointers. The analysis supplies angle, origin and a planned size; the
// read-out adds document type and corners and replaces the size. Both work on state kept inside
// the engine, so the order is fixed: background defaults, analysis, read-out, reset.
// QXCropDeskewInfo only builds the row pointers and forwards the call. A result of 1 means success
// throughout.
static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

// Failures leave the single-pass loop by break, so they share the reset and the output writes at
// the end. A caller therefore gets its outputs written on failure too: rejected parameters return
// -2 with zeros.
int QXCropDeskewInfo_2D(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                        long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                        long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                        const uint8_t *const *pSrcImage, long lDepth, long nChannels, long lChannelSeq,
                        long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX,
                        long lSrcResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine,
                        CDCBadPixelReport *pReport, long *plDetectedDocType, float *pfSkewedAngle, long *plOriginX,
                        long *plOriginY, long *plDstWidth, long *plDstHeight, long *plHaveCorners) {
    QXLOG(QXLOG_L3, "In\n");
    float angle = 0;
    long docType = 0, ox = 0, oy = 0, w = 0, h = 0, corners = 0;
    int result = 1;
    bool resetAfter = true;
    const int frontBusy = cdcIsPageInProgress(0), rearBusy = cdcIsPageInProgress(1);
    // The analysis runs as the front side unless a front page is in progress; then it takes the
    // rear side.
    const int32_t side = frontBusy ? 1 : 0;
    // A report not marked valid is cleared and marked here, before the parameter checks, so even a
    // rejected call leaves it initialised. One already marked keeps its contents and is passed on
    // as it is.
    if (pReport && pReport->nValid != 1) {
        std::memset(pReport, 0, sizeof *pReport);
        pReport->nValid = 1;
    }
    do {
        if (frontBusy && rearBusy) {
            QXLOG(QXLOG_L1, "Error!! Wrong calling procedure.\n");
            result = -6;
            // With both sides in progress the engine belongs to other calls, so neither the reset
            // nor the restoring of defaults may run.
            resetAfter = false;
            break;
        }
        if (!pSrcImage || lDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || lSrcWidth < 1 ||
            lSrcHeight < 1 || lSrcBytesPerLine < 1 || lSrcResolutionX < 1 || lSrcResolutionY < 1) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        // The infrared image and its line length come together or not at all; a null pointer with
        // length 0 passes.
        if ((pIRImage == nullptr && lIRBytesPerLine > 0) || (pIRImage != nullptr && lIRBytesPerLine < 1)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
            result = -2;
            break;
        }
        CDCContParam p{};
        p.nDoInternalSettings = 1;
        p.nIsFirstDoc = 1;
        p.lResolutionUnit = 300;
        uint32_t f = CDCFLAG_DoCrop | CDCFLAG_DoDeskew | CDCFLAG_IsPageMode | CDCFLAG_nDoUseIREdgeOnly |
                     CDCFLAG_DoUseBackgroundChr;
        // Cut corners need rendered pixels, so asking for them replaces the no-output flag.
        f |= lDoDetectCutCorners ? CDCFLAG_doDetectDocCutCorners : CDCFLAG_IsNoOutput;
        // Only a dark background value adds this flag: 64 sets it, 65 does not.
        if (lEnableBGColor && lBGColor < 65) f |= CDCFLAG_DoUseBackgroundLum;
        if (lCarrierSheet) f |= 0x200;
        if (lDoDetectBGOnBottomOnly) f |= CDCFLAG_DoDetectBGOnBottomOnly;
        if (lDoFillBadPixels) f |= CDCFLAG_DoFillBadPixels;
        // Going through int32_t sign-extends the flags, so a set bit 31 would also fill the upper
        // half of the 64-bit field.
        p.flags = static_cast<int64_t>(static_cast<int32_t>(f));
        CDCContSideParam sp{};
        sp.nIsRearSide = side;
        sp.nIsDummyImage = lIsDummyImage != 0;
        QXLOG(QXLOG_L4, "QXCDCSetDefaultBackgroundColor\n");
        // These defaults live in the engine rather than in p or sp, so they have to be set before
        // either analysis call and are put back at the end.
        QXCDCSetDefaultBackgroundColor(8, lEnableBGColor, lBGColor, lUserDefinedBGColor, lNonuniformBlackBG);
        QXLOG(QXLOG_L4, "QXCDCSetDefaultBackgroundLumDiff\n");
        QXCDCSetDefaultBackgroundLumDiff(8, lEnableBGLumDiff, lBGLumDiff);
        if (lCarrierSheet) {
            // One simplex side through the carrier-sheet driver with the
            // configured sheet types; as a first document it opens a fresh
            // sheet on the engine's carrier-sheet copy of the page records.
            CDCSDocParams doc{};
            doc.CarrierSheetType = m2sSetCarrierSheetType(0, 0);
            // The driver writes int64_t values while the outputs here are long, hence the
            // temporaries copied over after the call.
            int64_t cox = 0, coy = 0, cw = 0, ch = 0;
            QXLOG(QXLOG_L4, "QXCarrierSheet_2D\n");
            result = QXCarrierSheet_2D(&doc, &p, &sp, pSrcImage, lSrcWidth, lSrcHeight, lSrcBytesPerLine, 8,
                                       nChannels, lChannelSeq, lSrcResolutionX, lSrcResolutionY, pIRImage,
                                       lIRBytesPerLine, nullptr, pReport, &angle, nullptr, &cox, &coy, &cw, &ch);
            ox = cox, oy = coy, w = cw, h = ch;
        } else {
            QXLOG(QXLOG_L4, "QXCropDeskewCont_2D\n");
            result = QXCropDeskewCont_2D(&p, &sp, pSrcImage, 8, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                                         lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY, pIRImage,
                                         lIRBytesPerLine, pReport, &angle, nullptr, &ox, &oy, &w, &h);
        }
        // The read-out depends on what the analysis left in the engine, so it is skipped after any
        // other result.
        if (result != 1) break;
        QXBlock work;
        long bpl = 0;
        // Without corners, or with an empty planned size, work stays empty and bpl stays 0.
        // Otherwise the rows are packed without padding: 1000 by 1400 pixels in 3 channels take
        // 4,200,000 bytes with a bpl of 3000.
        if (lDoDetectCutCorners && w > 0 && h > 0) {
            if (!work.take(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h), static_cast<size_t>(nChannels)))) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                      cdcLogSize(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h), static_cast<size_t>(nChannels))));
                result = -9;
                break;
            }
            bpl = w * nChannels;
        }
        // padDoc only satisfies the read-out's signature; its value is not passed on.
        long padDoc = 0, dw = 0, dh = 0;
        if (lCarrierSheet) {
            QXLOG(QXLOG_L4, "QXReadCDCSImage_2D\n");
            // The whole page went in as one strip, so there are no requested lines: the second
            // source is null and its height 0. The same holds for the plain read-out below.
            result = QXReadCDCSImage_2D(pSrcImage, nullptr, work.get(), nullptr, 8, nChannels, lChannelSeq,
                                        lChannelSeq, lSrcWidth, lSrcHeight, 0, lSrcBytesPerLine, bpl, pIRImage,
                                        nullptr, nullptr, nullptr, lIRBytesPerLine, 0, &padDoc, &docType, &dw, &dh,
                                        &corners);
        } else {
            QXLOG(QXLOG_L4, "QXReadCDCImage_2D\n");
            result = QXReadCDCImage_2D(pSrcImage, nullptr, work.get(), nullptr, 8, nChannels, lChannelSeq,
                                       lChannelSeq, lSrcWidth, lSrcHeight, 0, lSrcBytesPerLine, bpl, pIRImage, nullptr,
                                       nullptr, nullptr, lIRBytesPerLine, 0, &padDoc, &docType, &dw, &dh, &corners);
        }
        // The read-out's size counts only on success; after a failure the caller sees the planned
        // size beside the error result.
        if (result == 1) w = dw, h = dh;
    } while (false);
    // Fixed values are written back, not those that stood before the call, so a caller with its
    // own background defaults must set them again.
    if (resetAfter) {
        QXLOG(QXLOG_L4, "QXCDCSetDefaultBackgroundColor\n");
        QXCDCSetDefaultBackgroundColor(8, 0, 255, 0, 0);
        QXLOG(QXLOG_L4, "QXCDCSetDefaultBackgroundLumDiff\n");
        QXCDCSetDefaultBackgroundLumDiff(8, 0, 18);
        QXResetCDC();
    }
    // After the both-sides-busy exit these are still zero; the line matters when an engine call
    // itself returns -6 after writing some of them.
    if (result == -6) angle = 0, ox = oy = w = h = 0;
    if (plDetectedDocType) *plDetectedDocType = docType;
    if (pfSkewedAngle) *pfSkewedAngle = angle;
    if (plOriginX) *plOriginX = ox;
    if (plOriginY) *plOriginY = oy;
    if (plDstWidth) *plDstWidth = w;
    if (plDstHeight) *plDstHeight = h;
    // Reduced to 0 or 1, whatever nonzero value the read-out gave.
    if (plHaveCorners) *plHaveCorners = corners != 0;
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}

// Only the page itself is turned into row pointers; the infrared image is contiguous in both forms
// and passes through unchanged.
int QXCropDeskewInfo(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                     long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                     long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                     const uint8_t *pSrcImage, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                     long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                     const uint8_t *pIRImage, long lIRBytesPerLine, CDCBadPixelReport *pReport,
                     long *plDetectedDocType, float *pfSkewedAngle, long *plOriginX, long *plOriginY,
                     long *plDstWidth, long *plDstHeight, long *plHaveCorners) {
    QXLOG(QXLOG_L3, "In\n");
    // Must stay in scope until the call below returns, because page.ppSrc is read during it.
    CDCFlatStrip page;
    // The null pointer and the 0 stand for the requested lines, which a whole page does not have.
    int r = cdcTableFlatStrip(&page, pSrcImage, nullptr, lSrcHeight, 0, lSrcBytesPerLine, kLogSource, __func__);
    if (r == 1)
        r = QXCropDeskewInfo_2D(lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor, lEnableBGLumDiff, lBGLumDiff,
                                lUserDefinedBGColor, lNonuniformBlackBG, lDoDetectBGOnBottomOnly, lDoDetectCutCorners,
                                lDoFillBadPixels, page.ppSrc, lDepth, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                                lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY, pIRImage, lIRBytesPerLine, pReport,
                                plDetectedDocType, pfSkewedAngle, plOriginX, plOriginY, plDstWidth, plDstHeight,
                                plHaveCorners);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}
