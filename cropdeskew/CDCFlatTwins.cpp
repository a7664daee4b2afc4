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

void LogAllocFailure(const char *source, const char *func, uint32_t size) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! - Memory allocated. AllocatedSize=%u\n", source, __LINE__, func,
                  size);
}

// The line table of a flat page, or null with *pResult -2 (no page, no
// lines or no bytes per line) or -9 (no table), each with its log line.
const uint8_t **PageTable(QXBlock &holder, const uint8_t *p, long lines, long bpl, const char *source,
                          const char *func, int *pResult) {
    if (p == nullptr || lines < 1 || bpl < 1 || lines > INT32_MAX) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! Wrong parameters.\n", source, __LINE__, func);
        *pResult = -2;
        return nullptr;
    }
    uint32_t size = 0;
    const uint8_t **rows = LineTable(holder, p, lines, bpl, &size);
    if (rows == nullptr) {
        LogAllocFailure(source, func, size);
        *pResult = -9;
    }
    return rows;
}

}  // namespace

int cdcTableFlatStrip(CDCFlatStrip *pStrip, const uint8_t *pSrc, const uint8_t *pSrcReq, long lines, long reqLines,
                      long bpl, const char *source, const char *func) {
    pStrip->ppSrcReq = nullptr;
    pStrip->lSrcHeightReq = 0;
    int r = 1;
    pStrip->ppSrc = PageTable(pStrip->rows, pSrc, lines, bpl, source, func, &r);
    if (pStrip->ppSrc == nullptr) return r;
    if (pSrcReq == nullptr && reqLines < 1) return 1;
    if (pSrcReq == nullptr || reqLines < 1 || reqLines > INT32_MAX) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Warning!! Wrong bottom image, set null image.\n", source, __LINE__,
                      func);
        return 1;
    }
    uint32_t size = 0;
    pStrip->ppSrcReq = LineTable(pStrip->reqRows, pSrcReq, reqLines, bpl, &size);
    if (pStrip->ppSrcReq == nullptr) {
        pStrip->rows.reset();
        pStrip->ppSrc = nullptr;
        LogAllocFailure(source, func, size);
        return -9;
    }
    pStrip->lSrcHeightReq = reqLines;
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
    QXBlock holder;
    int r = 1;
    if (const uint8_t **rows = PageTable(holder, pSrcImage, lSrcHeight, lSrcBytesPerLine, kLogSource, __func__, &r))
        r = QXCropDeskewInfo_2D(lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor, lEnableBGLumDiff, lBGLumDiff,
                                lUserDefinedBGColor, lNonuniformBlackBG, lDoDetectBGOnBottomOnly, lDoDetectCutCorners,
                                lDoFillBadPixels, rows, lDepth, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                                lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY, pIRImage, lIRBytesPerLine, pReport,
                                plDetectedDocType, pfSkewedAngle, plOriginX, plOriginY, plDstWidth, plDstHeight,
                                plHaveCorners);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

int QXFillBadPixel(long lAdaptiveMode, long lRegionThr, const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel,
                   long nChannels, long lChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                   long lDstBytesPerLine, long lResolutionX, long lResolutionY, long *plBadPixelsCount) {
    QXLOG(QXLOG_L3, "In\n");
    QXBlock holder;
    int r = 1;
    if (const uint8_t **rows = PageTable(holder, pSrc, lHeight, lSrcBytesPerLine, kLogSource, __func__, &r))
        r = QXFillBadPixel_2D(lAdaptiveMode, static_cast<uint8_t>(lRegionThr), rows, pDst, nBitsPerChannel, nChannels,
                              lChannelSeq, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, lResolutionX,
                              lResolutionY, plBadPixelsCount);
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
