/*
 * CDCFront.h - private to the pipeline layer's crop-deskew entries: the
 * result map and planned size they share, the row-pointer and flat forms of
 * the detect-only pipeline, and the entries that only tests call directly.
 */
#pragma once

#include <cstdint>

#include "cropdeskew/CDCRecords.h"

// The found card's position and size only.
int32_t cdcGetLaminatorFixedSize(const uint8_t *pSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth,
                                 long lSrcHeight, long lSrcBytesPerLine, int64_t *plDoGetDoc, int64_t *plDstX,
                                 int64_t *plDstY, int64_t *plDstSizeX, int64_t *plDstSizeY, long lResolutionX,
                                 long lResolutionY, long lType, double dDocLong, double dDocShort,
                                 double dDetectBorderL, double dDetectBorderS, int64_t *plStatus);
int32_t cdcFillBadPixel_2D(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *const *pSrc2D, uint8_t **pDst,
                           long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                           long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine,
                           long lResolutionX, long lResolutionY, int64_t *plBadPixelsCount, int64_t *plStatus);
int32_t cdcFillBadPixel(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *pSrc, uint8_t **pDst,
                        long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                        long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX,
                        long lResolutionY, int64_t *plBadPixelsCount, int64_t *plStatus);

// Internal result to (message, status).
int32_t cdcMapResult(int r, int64_t *plStatus);
void cdcGetPlannedSize(long *plWidth, long *plHeight);
// The strip entry (cdcCropDeskewCont) on the strip's row pointers.
int32_t cdcCropDeskewCont_2D(const CDCContParam *pParam, const CDCContSideParam *pSide, long nEnableBGColor,
                             long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG,
                             const uint8_t *const *pSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth,
                             long lSrcHeight, long lSrcBytesPerLine, long lXResolution, long lYResolution,
                             const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plBadPixelsCount,
                             float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth,
                             int64_t *plDstHeight, int64_t *plStatus);

// The read-out entry (cdcReadImage) on row pointers of the strip and of the requested lines.
int32_t cdcReadImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t **pDst,
                        long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                        long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lXResolution,
                        long lYResolution, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst,
                        long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType,
                        int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);

// Detect-only pipeline: skew angle, crop origin and size, document type and
// cut corners of a whole page, without an output image; resets the engine.
int QXCropDeskewInfo_2D(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                        long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                        long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                        const uint8_t *const *pSrcImage, long lDepth, long nChannels, long lChannelSeq,
                        long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX,
                        long lSrcResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine,
                        CDCBadPixelReport *pReport, long *plDetectedDocType, float *pfSkewedAngle, long *plOriginX,
                        long *plOriginY, long *plDstWidth, long *plDstHeight, long *plHaveCorners);
// The same on a contiguous page of lSrcBytesPerLine bytes per line; its own
// failures (no page, no line table) write no output.
int QXCropDeskewInfo(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                     long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                     long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                     const uint8_t *pSrcImage, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                     long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                     const uint8_t *pIRImage, long lIRBytesPerLine, CDCBadPixelReport *pReport,
                     long *plDetectedDocType, float *pfSkewedAngle, long *plOriginX, long *plOriginY,
                     long *plDstWidth, long *plDstHeight, long *plHaveCorners);
