/*
 * CDCFlatTwins.cpp - the contiguous-buffer twins of the engine's whole-image
 * entries: QXCropDeskewInfo (detect-only pipeline), QXFillBadPixel (bad
 * pixel repair) and QXReadCDCImage (read-out). Each builds line pointer
 * tables over the caller's buffers and runs the row-pointer version, so the
 * two forms give the same result on the same page. cdcTableFlatStrip builds
 * the strip and requested-lines tables for this read-out and for the
 * carrier-sheet one.
 */

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// A table of `lines` pointers `bpl` bytes apart from p, or null when it
// cannot be allocated (the size for the log line in *pSize).
const uint8_t **LineTable(QXBlock &holder, const uint8_t *p, long lines, long bpl, uint32_t *pSize) {
    const auto size = qxMulSize(static_cast<size_t>(lines), sizeof(const uint8_t *));
    *pSize = cdcLogSize(size);
    if (!holder.take(size)) return nullptr;
    auto **rows = holder.get<const uint8_t *>();
    for (long i = 0; i < lines; ++i) rows[i] = p + static_cast<size_t>(i) * static_cast<size_t>(bpl);
    return rows;
}

bool BadLines(const uint8_t *p, long lines, long bpl) {
    return p == nullptr || lines < 1 || bpl < 1 || lines > INT32_MAX;
}

}  // namespace

int cdcTableFlatStrip(CDCFlatStrip *pStrip, const uint8_t *pSrc, const uint8_t *pSrcReq, long lines, long reqLines,
                      long bpl, const char *source, const char *func) {
    if (BadLines(pSrc, lines, bpl)) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! Wrong parameters.\n", source, __LINE__, func);
        return -2;
    }
    uint32_t size = 0;
    pStrip->ppSrc = LineTable(pStrip->rows, pSrc, lines, bpl, &size);
    pStrip->ppSrcReq = nullptr;
    pStrip->lSrcHeightReq = 0;
    if (pStrip->ppSrc != nullptr && (pSrcReq != nullptr || reqLines > 0)) {
        if (pSrcReq == nullptr || reqLines < 1 || reqLines > INT32_MAX) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Warning!! Wrong bottom image, set null image.\n", source,
                          __LINE__, func);
        } else {
            pStrip->ppSrcReq = LineTable(pStrip->reqRows, pSrcReq, reqLines, bpl, &size);
            if (pStrip->ppSrcReq == nullptr) pStrip->rows.reset(), pStrip->ppSrc = nullptr;
            pStrip->lSrcHeightReq = reqLines;
        }
    }
    if (pStrip->ppSrc == nullptr) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! - Memory allocated. AllocatedSize=%u\n", source, __LINE__,
                      func, size);
        return -9;
    }
    return 1;
}

int QXCropDeskewInfo(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                     long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                     long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                     const uint8_t *pSrcImage, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                     long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                     const uint8_t *pIRImage, long lIRBytesPerLine, CDCBadPixelReport *pReport,
                     long *plDetectedDocType, float *pfSkewedAngle, long *plOriginX, long *plOriginY,
                     long *plDstWidth, long *plDstHeight, long *plHaveCorners) {
    QXLOG(QXLOG_L3, "In\n");
    int r = -2;
    if (BadLines(pSrcImage, lSrcHeight, lSrcBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
    } else {
        QXBlock holder;
        uint32_t size = 0;
        const uint8_t **rows = LineTable(holder, pSrcImage, lSrcHeight, lSrcBytesPerLine, &size);
        if (rows == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", size);
            r = -9;
        } else {
            r = QXCropDeskewInfo_2D(lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor, lEnableBGLumDiff,
                                    lBGLumDiff, lUserDefinedBGColor, lNonuniformBlackBG, lDoDetectBGOnBottomOnly,
                                    lDoDetectCutCorners, lDoFillBadPixels, rows, lDepth, nChannels, lChannelSeq,
                                    lSrcWidth, lSrcHeight, lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY,
                                    pIRImage, lIRBytesPerLine, pReport, plDetectedDocType, pfSkewedAngle, plOriginX,
                                    plOriginY, plDstWidth, plDstHeight, plHaveCorners);
        }
    }
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

int QXFillBadPixel(long lAdaptiveMode, long lRegionThr, const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel,
                   long nChannels, long lChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                   long lDstBytesPerLine, long lResolutionX, long lResolutionY, long *plBadPixelsCount) {
    QXLOG(QXLOG_L3, "In\n");
    int r = -2;
    if (BadLines(pSrc, lHeight, lSrcBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
    } else {
        QXBlock holder;
        uint32_t size = 0;
        const uint8_t **rows = LineTable(holder, pSrc, lHeight, lSrcBytesPerLine, &size);
        if (rows == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", size);
            r = -9;
        } else {
            r = QXFillBadPixel_2D(lAdaptiveMode, static_cast<uint8_t>(lRegionThr), rows, pDst, nBitsPerChannel,
                                  nChannels, lChannelSeq, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine,
                                  lResolutionX, lResolutionY, plBadPixelsCount);
        }
    }
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

int QXReadCDCImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal, long lDepth,
                   long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight,
                   long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                   const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine,
                   long lIRDstBytesPerLine, long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth,
                   long *plDstHeight, long *plHaveCutCorners) {
    QXLOG(QXLOG_L3, "In\n");
    CDCFlatStrip strip;
    int r = cdcTableFlatStrip(&strip, pSrc, pSrcReq, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, kLogSource,
                              __func__);
    if (r == 1)
        r = QXReadCDCImage_2D(strip.ppSrc, strip.ppSrcReq, pDst, plDstImagePadVal, lDepth, nChannels, lSrcChannelSeq,
                              lDstChannelSeq, lSrcWidth, lSrcHeight, strip.lSrcHeightReq, lSrcBytesPerLine,
                              lDstBytesPerLine, pIRSrc, pIRSrcReq, pIRDst, pbyIRDstImagePadVal, lIRSrcBytesPerLine,
                              lIRDstBytesPerLine, plDoPadDocBGColor, plDetectedDocType, plDstWidth, plDstHeight,
                              plHaveCutCorners);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}
