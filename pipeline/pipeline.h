/*
 * pipeline.h - what the exports' workers may call of the pipeline layer.
 */
#pragma once

#include <cstdint>

#include "cropdeskew/CDCRecords.h"

/* ---- Crop-deskew entries of the crop workers ----------------------------- */
// The engine's entry level for the crop workers: each entry runs the strip
// analysis, the read-out or the detect-only pipeline of the crop-deskew
// engine and its output stage (and, for carrier sheets, the carrier layer)
// and maps the internal result to (message, status).

// Strip entry: a flat strip, the options in the two call records; the
// one-shot page and background-switch modes are added and then cleared.
int32_t cdcCropDeskewCont(const CDCContParam *pParam, const CDCContSideParam *pSide, long nEnableBGColor,
                          long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG, const uint8_t *pSrc,
                          long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth, long lSrcHeight,
                          long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                          long lIRBytesPerLine, int64_t *plBadPixelsCount, float *pfSkewedAngle,
                          int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);
// Read-out entry: *pDst (library block or null) is grown to the output,
// which is placed centred and top-aligned in a fixed size when asked. With
// an infrared strip and pIRDst, *pIRDst (library block or null) receives
// the infrared plane in the same geometry, one byte per pixel.
int32_t cdcReadImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t **pDst, long lSrcBitsPerPixel,
                     long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                     long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRSrc,
                     const uint8_t *pIRSrcReq, uint8_t **pIRDst, long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop,
                     int64_t *plDetectedDocType, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);
// Detection entry: the detect-only pipeline on a flat whole page.
int32_t cdcCropDeskewInfo(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                          long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                          long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                          const uint8_t *pSrcImage, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                          const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plBadPixelsCount,
                          int64_t *plDetectedDocType, float *pfSkewedAngle, int64_t *plOriginX, int64_t *plOriginY,
                          int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plHaveCorners, int64_t *plStatus);
// The same on a page given as row pointers (a band list's rows).
int32_t cdcCropDeskewInfo_2D(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                             long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                             long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                             const uint8_t *const *ppSrcImage, long lDepth, long nChannels, long lChannelSeq,
                             long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX,
                             long lSrcResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine,
                             int64_t *plBadPixelsCount, int64_t *plDetectedDocType, float *pfSkewedAngle,
                             int64_t *plOriginX, int64_t *plOriginY, int64_t *plDstWidth, int64_t *plDstHeight,
                             int64_t *plHaveCorners, int64_t *plStatus);

// Whole-image entries of edge clean-up. Each copies the source into *pDst
// (allocated when null, released again on failure) in the output channel
// order and works there; (message, status).
int32_t cdcEdgeClean(long lAdaptiveMode, long lDoStrongDetect, const uint8_t *pSrc, uint8_t **pDst,
                     long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                     long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX,
                     long lResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine, double dEdgeFill_Top,
                     double dEdgeFill_Bottom, double dEdgeFill_Left, double dEdgeFill_Right, int64_t *plStatus);
int32_t cdcFillCorner(long lType, long lFillFixedShape, const uint8_t *pSrc, uint8_t **pDst, long lSrcBitsPerPixel,
                      long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                      long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX, long lResolutionY,
                      double dEdgeFill_Top, double dEdgeFill_Bottom, double dEdgeFill_Left, double dEdgeFill_Right,
                      uint8_t byFillR, uint8_t byFillG, uint8_t byFillB, int64_t *plStatus);
// Cuts the found card (or a set size centred on it) out into *pDst.
int32_t cdcLaminatorFixedSize(const uint8_t *pSrc, uint8_t **pDst, long lSrcBitsPerPixel, long lSrcChannelSeq,
                              long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lDstChannelSeq,
                              long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, int64_t *plDstWidth,
                              int64_t *plDstHeight, long lResolutionX, long lResolutionY, long lType, long lDoSetSize,
                              long lSetWidth, long lSetHeight, double dDocLong, double dDocShort,
                              double dDetectBorderL, double dDetectBorderS, int64_t *plStatus);

/* ---- End of the crop-deskew entries -------------------------------------- */
