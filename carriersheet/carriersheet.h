/*
 * carriersheet.h - what the rest of the library may call of the carrier
 * sheet, two-sided merge and continuous-form-paper layer.
 */
#pragma once

#include <cstdint>

#include "carriersheet/M2SArgs.h"
#include "cropdeskew/CDCRecords.h"

// Continuous form paper: run lock, per-side reset and the strip step that
// collects a side's strips and hands out one page when a sheet is complete.
void cfpInitLock();
void cfpDestroyLock();
void cfpRun();
void cfpRunEnd();
int32_t cfpReset(int64_t lSide, int64_t *pStatus);
int32_t cfpContFormPaper(int64_t lSide, int64_t lDoFinished, int64_t lDoCrop, int64_t lDisableCutting,
                         const uint8_t *pSrc, uint8_t **pDst, int64_t lBitsPerPixel, int64_t lChannelSeq,
                         int64_t lDstChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine,
                         int64_t lXResolution, int64_t lYResolution, int64_t *plDoGetDstImage, int64_t *plDstWidth,
                         int64_t *plDstHeight, int64_t *plDstBytesPerLine, float fPaperLength, int64_t lHolesNum,
                         float fOverlappedT, float fOverlappedB, int64_t *pStatus);

// Carrier-sheet strip step, read-outs and the two-sided merge. The callers
// hold the crop-deskew engine (cdcRun) around every call.
void m2sResetM2S();
int32_t m2sSetCarrierSheetType(int32_t nDoSet, int32_t nType);
int32_t m2sIsCarrierSheet();
// The strip step's record from the plain engine's call records (merge
// values, A5 and not-top-aligned flags left 0 for the caller to set).
M2SStripArgs m2sStripArgsOf(const CDCContParam *p, const CDCContSideParam *sp, long nEnableBGColor, long nBGColor,
                            long nUserDefinedBGColor, long nNonuniformBlackBG, long lSrcBitsPerPixel,
                            long lSrcChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                            long lXResolution, long lYResolution);
int32_t m2sCarrierSheet(const M2SStripArgs *pArgs, const uint8_t *pSrc, int64_t *plBadPixelsCount,
                        float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight,
                        int64_t *plStatus);
int32_t m2sCSReadImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t **pDst, int64_t lSrcBitsPerPixel,
                       int64_t lSrcChannelSeq, int64_t lDstChannelSeq, int64_t lSrcWidth, int64_t lSrcHeight,
                       int64_t lSrcHeightReq, int64_t lSrcBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                       const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst, int64_t lIRSrcBytesPerLine,
                       int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType, int64_t *plDstWidth,
                       int64_t *plDstHeight, int64_t *plStatus);
// A side of a merged carrier sheet handed the lines its strip step asked
// for (before the front's read-out ends its page, and before the merged
// read-out): the side is stored again from strip and lines, and the merged
// image planned again. 1 when it was, 0 when the step's plan stays.
int32_t m2sCSReplanMergedSide(const uint8_t *pSrc, const uint8_t *pSrcReq, int64_t lSrcHeight, int64_t lSrcHeightReq,
                              int64_t lSrcBytesPerLine);
int32_t m2sCSReadMergedImage(uint8_t **pDst, int64_t lDstBitsPerPixel, int64_t lDstChannelSeq, uint8_t **pIRDst,
                             int32_t nDoFixedSizeCrop, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);
int32_t m2sMergeTwoSides(const M2SMergeArgs *pArgs, const uint8_t *pSrcA, const uint8_t *pSrcB, uint8_t **pDst,
                         uint8_t **pIRDst, int64_t *plIRDstBytesPerLine, int64_t *plBadPixelsCountA,
                         int64_t *plBadPixelsCountB, int64_t *plDstWidth, int64_t *plDstHeight,
                         int64_t *plDstBytesPerLine, int64_t *plStatus);

// The carrier-sheet driver on one whole side and the read-out of the side
// it planned; the detect-only pipeline calls them when carrier
// sheets are looked for.

// The sheet: duplex flag, side angles, type setting; nDetectRotation is the
// settings' detect-rotation flag, which the engine's settings record lacks.
struct CDCSDocParams {
    int64_t nIsDuplex;
    int64_t nRearRotateAngle;
    int64_t CarrierSheetType;
    int64_t nFrontVerticalNoFlip;
    int64_t nFrontRotateAngle;
    int64_t nDetectRotation;
    int64_t reserved;
};

int32_t QXCarrierSheet_2D(const CDCSDocParams *pDoc, const CDCContParam *pSettings, const CDCContSideParam *pSide,
                          const uint8_t *const *ppSrc, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                          long nBitsPerChannel, long nChannels, long lSrcChannelSeq, long lXResolution,
                          long lYResolution, const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plHasOutput,
                          CDCBadPixelReport *pStats, float *pfSkewedAngle, int64_t *plSrcRequestLines,
                          int64_t *plOriginX, int64_t *plOriginY, int64_t *plDstWidth, int64_t *plDstHeight);
int32_t QXReadCDCSImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t *pDst,
                           long *plDstImagePadVal, long lDepth, long nChannels, long lSrcChannelSeq,
                           long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                           long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                           const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal,
                           long lIRSrcBytesPerLine, long lIRDstBytesPerLine, long *plDoPadDocBGColor,
                           long *plDetectedDocType, long *plDstWidth, long *plDstHeight, long *plHaveCutCorners);
