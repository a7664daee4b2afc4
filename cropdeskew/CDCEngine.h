/*
 * CDCEngine.h - private to the crop-deskew engine: helpers its files share
 * (checked block sizes, the engine's rounding) and the operations that only
 * the engine's own layers (and the tests) call: control-state stores, page
 * settings, scan areas, resampling, edge maps, background measurement, bad
 * pixels, preprocessing, shadows, output planning and the steps of the card
 * dark-border cut.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"
#include "cropdeskew/CDCRecords.h"
#include "cropdeskew/cropdeskew.h"

// A working block of `size` bytes from the internal allocator, or null when
// the size is missing (overflowed), over the allocator's limit or refused;
// `flags` QXMEM_WHOLE for a block written whole right away.
inline void *cdcAllocChecked(std::optional<size_t> size, uint32_t flags = 0) {
    if (!size || *size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemoryInternal(nullptr, *size ? *size : 1, flags);
}

// Truncation after adding 0.5, as the engine rounds.
inline int32_t cdcRnd(double v) { return static_cast<int32_t>(v + 0.5); }

// std::lround(v) cast to int32_t, without the library call: halves away from
// zero. The part after the point, v - trunc(v), is exact in doubles, so the
// halfway test sees v itself; values out of the int32_t range and NaN take
// the library call.
inline int32_t cdcRoundHalfAway(double v) {
    if (!(v > -2147483647.0 && v < 2147483647.0)) return static_cast<int32_t>(std::lround(v));
    const auto i = static_cast<int32_t>(v);
    const double f = v - static_cast<double>(i);
    return i + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

void cdcStoreBgSteps(long side, const CDCBgSteps &steps);
int cdcGetCSInstance();

/* ---- Card dark-border cut ------------------------------------------------- */

// The dark-rim depth of one side of a card, measured in a band of depth
// lines (cdcCutDarkBorder, declared with the page records, runs it per side).
int32_t cdcCutBorderIndep(int32_t nSide, int32_t *pnCutLength, const uint8_t *pLum, double dAngle,
                          int32_t nBorderAlong, int32_t nBorderAcross, int32_t nRangeBeg, int32_t nRangeEnd,
                          int32_t nStartDepth, int32_t nDirection, ptrdiff_t nPixelStep, ptrdiff_t nLineStep,
                          int32_t nExtentAlong, int32_t nDepthLines, int32_t nExtentAcross, int32_t nFixedBits,
                          int32_t nCloseCount, int32_t nOpenCount, int32_t nRunThreshold, int32_t nAreaThreshold,
                          int32_t nMaxCut, int32_t nMinLightLines);

/* ---- Engine control state (CDCCropDeskewCont) ---------------------------- */

void cdcSetIDCardSetting(long enable, long value);
void cdcSetFixedSizeSetting(long a, long b);
CDCDocInfo *cdcGetDocInfo();
CDCBgSteps cdcGetBgSettings(long side);
void cdcGetBadPixelsSettings(long side, int32_t *pAdaptiveMode, uint8_t *pRegionThreshold);

/* ---- Engine internal layer (CDCCropDeskewContLib) ------------------------ */

void cdcClearPageInProgress(long side);
int cdcMarkPageInProgress(long side);
void cdcResetIDCardSetting();
void cdcStoreBadPixelsSettings(long side, long adaptiveMode, uint8_t regionThreshold);
void QXCDCAdjustBgSettings(long nIsRearSide, long nLumDiffStep, long nLumVDiffStep, long nBlackLumDiffStep,
                           long nBlackLumVDiffStep, long nChrDiffStep);
int cdcResetCDCPage(const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel, long nChannels, long nSrcChannelSeq,
                    long nDstChannelSeq, long nWidth, long nHeight, long nSrcBytesPerLine, long nDstBytesPerLine,
                    const uint8_t *pSrcIR, uint8_t *pDstIR, long nSrcIRBytesPerLine, long nDstIRBytesPerLine);

/* ---- Common services (CDCCommon) ----------------------------------------- */

void *cdcAllocateMemoryInternal(void *pOld, int32_t size);
void *cdcAllocateMemory(void *pOld, int32_t size);

/* ---- Page records (CDCInfoSettings) -------------------------------------- */

void cdcResetInfo(int32_t IsRearSide, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDoc,
                  CDCOut *pOut);

/* ---- Page settings and scan information (CDCInfoSettings) ---------------- */

int32_t cdcDefaultBackgroundLumDiff(int32_t nDoSetVal, int32_t nDepth, int32_t nEnableBGLumDiff,
                                    int32_t nBGLumDiff);
void cdcSetPaddingInfo(CDCBackgroundInfo *pBg, int32_t DoPadColor, uint8_t PaddedColorR, uint8_t PaddedColorG,
                       uint8_t PaddedColorB);
int32_t cdcSetBackgroundInfo(int32_t IsRearSide, int32_t DoDetectSide, int32_t DoDetectHorizontal,
                             int32_t DoGetBackground, const int32_t *pBgCompLine, int32_t nWidth, int32_t IsLinePair,
                             const int32_t *pBgLine, int32_t LineSize, CDCBackgroundInfo *pBg, CDCIn *pCDCIn,
                             int32_t BackgroundVal, int32_t BackgroundLumDiff, int32_t BackgroundLumVDiff,
                             int32_t backgroundWBCbStep, int32_t backgroundWBCrStep, int32_t BackgroundChrDiff,
                             int32_t BackgroundValL, int32_t BackgroundValR, int32_t DoPadColor,
                             uint8_t PaddedColorR, uint8_t PaddedColorG, uint8_t PaddedColorB);
// pnErodeSides: the four per-side erosion switches (top, left, right,
// bottom; the strip call's no-shadow flags) or null to leave them 0.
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
                       double DetectDocLong, double DetectDocShort, double DetectDocBorderL, double DetectDocBorderS);

/* ---- Lines kept between strips and pages (CDCFindBoundary) --------------- */

// Each kept line is nBytesPerLine long; only its first nLineBytes bytes (the
// pixels, at most the stride) are read from the source line, the rest is
// cleared: a source line may end at its pixels, as the last line of the
// caller's page does.
int32_t cdcSetTopExImageNext(CDCIn *pIn, const uint8_t *const *ppSrc, int32_t nWidth, int32_t nLines,
                             int32_t nBytesPerLine, const uint8_t *pIRImage, int32_t nIRBytesPerLine,
                             int32_t nLineBytes);

/* ---- Scanner-model profiles (CDCInfoSettings) ---------------------------- */

int32_t cdcGetModelProfileCount();
void cdcCheckModelBg(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries,
                     int32_t *pDoUseBackgroundLum, int32_t *pDoUseBackgroundChr);
void cdcCheckModelBgAdjust(int32_t IsRearSide, int32_t nDoInternalSettings, uint16_t VID, uint16_t PID,
                           int32_t ModelSeries, int32_t nDoRoughCrop, int32_t DoRoughCropForCS, CDCBackgroundInfo *pBg);
void cdcCheckModel(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries, int32_t IsFirstDoc,
                   int32_t IsRearSide, CDCBackgroundInfo *pBg, int32_t Depth, int32_t nChannels, int32_t ResolutionX,
                   int32_t ResolutionY, int32_t DoRoughCrop, int32_t DoRoughCropForCS, int32_t *pDoCrop,
                   int32_t *pDoDeskew, int32_t *pDoKeepShadow, int32_t *pDoSwitchBackground,
                   int32_t *pDisableDetectBadPixels, int32_t *pDoFillBadPixels, int32_t *pIsPageMode,
                   int32_t *pDoUseBackgroundLum, int32_t *pDoUseBackgroundChr, int32_t *pDoDetectCornerTop,
                   int32_t *pDoDetectCornerBottom, int32_t *pDoDetectScanArea, double *pDetectSideRange,
                   double *pdExtraCropDarkBorder, double *pExtraCropT, double *pExtraCropB, double *pExtraCropL,
                   double *pExtraCropR, double *pShadowT, double *pShadowB, double *pShadowL, double *pShadowR);

/* ---- Scan-area detection (CDCInfoSettings) ------------------------------- */

int64_t cdcDetectScanAreaVertical(const uint8_t *const *ppSrc, int32_t nBitsPerSample, int32_t nChannels,
                                  int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                                  int32_t IsTop, int32_t DoCheckRefLine, int32_t nMinLines, int32_t *pnScanHeight);

/* ---- Resampling for analysis (CDCResizeImage) ---------------------------- */

int32_t cdcResize(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t nBitsPerPixel,
                  int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nSrcHeight,
                  int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight, int32_t nDstBytesPerLine,
                  int32_t nTargetDpi, float fScaleX, float fScaleY);
int32_t cdcResizeChrominance(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t CbStep,
                             int32_t CrStep, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                             int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcBytesPerLine, int32_t nDstWidth,
                             int32_t nDstHeight, int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX,
                             float fScaleY);
int32_t cdcResizeFromTwoInputs_2D(int32_t nDoChrominance, const uint8_t *pSrcPrev, const uint8_t *const *ppSrcCur,
                                  const uint16_t *pnPOIPos, uint8_t *pScaledImageOrg, uint8_t *pScaledImageLum,
                                  uint8_t *pScaledImageChr, const int32_t *pnPixelComp, int32_t IsLinePair,
                                  const int32_t *pBgLine, int32_t *pnSmpLineBg, const int32_t *pBgPixelComp,
                                  int32_t *pnSmpLineComBg, int32_t CbStep, int32_t CrStep, int32_t nBitsPerPixel,
                                  int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nPrevLines,
                                  int32_t nCurLines, int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight,
                                  int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX, float fScaleY);

/* ---- Edge maps (CDCEdgeProcessing) ---------------------------------------- */

int32_t cdcGetEdges(int32_t bMarkSides, int32_t bBothDirections, const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth,
                    int32_t nHeight, int32_t nSrcStride, int32_t nDstStride, int32_t nLumDiff, int32_t nBgLeft,
                    int32_t nBgRight);
int32_t cdcGetEdgesChrominance(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight,
                               int32_t nSrcStride, int32_t nDstStride, int32_t nThreshold);

/* ---- Edge-point clean-up and masks (CDCEdgeProcessing) ------------------- */

void cdcRemoveLastEdgeBottom(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nLines,
                             double dAngle, int32_t nOffset, int32_t nLimit, double dScale);
void cdcSeekAndRemoveEdgeBottom(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, double dAngle,
                                int32_t nCornerX, int32_t nBottom, int32_t nSearchRows, int32_t nBlock, int32_t nWindow,
                                int32_t nMaxBlockCount, int32_t nMinCount);
void cdcRemoveEdgeSide(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, double dAngle, int32_t nX,
                       int32_t nY);

/* ---- Background detection (CDCGetBackground) ----------------------------- */

int32_t cdcIsLinePairsBGImage(const uint8_t *const *ppSrc, int32_t nBitsPerPixel, int32_t nChannels,
                              int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                              int32_t nXRes, int32_t nYRes, int32_t *pnIsLinePairs);
int32_t cdcGetLinePairsBackground(int32_t *pnBgLine, int32_t nWidth, const uint8_t *const *ppSrc,
                                  int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq, int32_t nHeight,
                                  int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes, int32_t nStartLine,
                                  int32_t nLines);
int32_t cdcCompensateLinePairsBg(const int32_t *pnBgLineRef, int32_t *pnBgLineOut, const uint8_t *const *ppSrc,
                                 int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth,
                                 int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                 int32_t nMinLines, int32_t nDiffThreshold);
int32_t cdcGetBackground(const uint8_t *pSrc, uint8_t *pBgMem, int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel,
                         int32_t nChannels, int32_t nChannelSeq, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                         int32_t nBgMemHeight, int32_t nBgMemBytesPerLine, int32_t nLumDiff, int32_t nChrDiff,
                         int32_t *pnBgHeight, int32_t *pnIsBlackDoc);
int32_t cdcGetBgCompensatedLine(int32_t *pnCompLine, const uint8_t *pBgImage, int32_t nBitsPerPixel, int32_t nChannels,
                                int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                                int32_t nXRes, int32_t nTarget);

/* ---- Background measurement (CDCGetBackground) --------------------------- */

int32_t cdcGetBackgroundValue(int32_t nDoUseBackgroundLum, int32_t nDoUseBackgroundChr, int32_t DoDetectSide,
                              int32_t CbStep, int32_t CrStep, const uint8_t *pBgImage, const uint8_t *pBgLineImage,
                              const uint16_t *pnPOIPos, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                              int32_t nWidth, int32_t nBytesPerLine, int32_t LineSize, int32_t nLineBytesPerLine,
                              int32_t nBgHeight, int32_t nXRes, int32_t nYRes, int32_t *pDoDetectHorizontal,
                              int32_t *pnDoGetBackground, int32_t *pnBackgroundVal, int32_t *pnBackgroundValL,
                              int32_t *pnBackgroundValR, int32_t *pnBackgroundLumDiff, int32_t *pnBackgroundLumVDiff,
                              int32_t *pnBackgroundChrDiff);
int32_t cdcGetBackgroundValueSide(const uint8_t *pSrc, const uint16_t *pnPOIPos, int32_t nBitsPerPixel,
                                  int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nBytesPerLine,
                                  int32_t nHeight, int32_t nXRes, int32_t nYRes, int32_t nBackgroundVal,
                                  int32_t *pnValid, int32_t *pnValL, int32_t *pnDevL, int32_t *pnValR, int32_t *pnDevR);
int32_t cdcGetWBPoint(const uint8_t *pSrc, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                      int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                      int32_t *pnCbStep, int32_t *pnCrStep);
int32_t cdcCheckBlackBackground(const uint8_t *pSrc, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                                int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                int32_t *pnDoGetBackground, int32_t *pnBackgroundVal, int32_t *pnBackgroundValL,
                                int32_t *pnBackgroundValR, int32_t nBlackLum, int32_t nBlackLumStep, float fBorderInch,
                                float fDarkRatio);
int32_t cdcFindBackgroundColor(CDCBackgroundInfo *pBg, CDCIn *pCDCIn, int32_t IsRearSide, int32_t nDoUseBackgroundLum,
                               int32_t nDoUseBackgroundChr, int32_t DoDetectSide, int32_t IsLinePair,
                               const uint8_t *pBgImage, const uint8_t *pBgLineImage, int32_t nBitsPerPixel,
                               int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nBytesPerLine,
                               int32_t LineSize, int32_t nLineBytesPerLine, int32_t nBgHeight, int32_t nXRes,
                               int32_t nYRes, int32_t DoPadColor, const int32_t *pPaddedColor);

/* ---- Calibration line and bad pixels (CDCResizeImage) -------------------- */

void cdcDetectBGCalibrationLine(int32_t nFromTop, int32_t DoFillCalibrationLine, const uint8_t *pSrcPrev,
                                const uint8_t *const *ppSrcCur, uint8_t *pbyPOI, uint16_t *pnPOIPos,
                                uint8_t *pCalLineFlags, uint8_t *pCalColumnVals, int32_t nBitsPerPixel,
                                int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                                int32_t nPrevLines, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                int32_t BackgroundVal, int32_t BackgroundLumDiff, int32_t *pnDoGetCalibrationLine);
void cdcGetBadPixels_8u(int32_t nAdaptiveMode, uint8_t byRegionThr, int32_t *pnBadPixelsCount, int32_t IsPageMode,
                        int32_t nSkipSidePad, int32_t nSidePad, const uint8_t *const *ppSrc, uint8_t *pbyPOI,
                        uint16_t *pnPOIPos, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                        int32_t nWidth, int32_t nLeftMargin, int32_t nRightMargin, int32_t nHeight,
                        int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes, int32_t nDiffThreshold, int32_t nMaxDist);

/* ---- Skew angle (CDCGetSkewedAngle) -------------------------------------- */

void cdcGetTanMtx(const int32_t *pnX, const int32_t *pnY, int32_t nPoints, int32_t *pnHistogram,
                  const int32_t *pnTanMtxValue, int32_t nHalfBins, int32_t nMinDistance, int32_t nBorderLow,
                  int32_t nBorderHigh);

/* ---- Strip preprocessing (CDCFindBoundary) ------------------------------- */

// pOutBlock: the strip statistics block or null; its second 64-bit field
// receives the number of bad pixels found.
int32_t cdcFindInitPositions(CDCInfo *pInfo);
int64_t cdcPreprocessing(void *pOutBlock, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, int32_t nNonuniformBlackBG,
                         int32_t nBadPixelsAdaptiveMode, uint8_t byBadPixelsRegionThr, const uint8_t *const *ppSrc,
                         int32_t nBitsPerSample, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nMarginL,
                         int32_t nMarginR, int32_t nStartLine, int32_t nEndLine, int32_t nTotalLines,
                         int32_t nBytesPerLine, const uint8_t *pIRSrc, int32_t nIRBytesPerLine, double DetectSideRange);

/* ---- Upright streak columns of an edge map -------------------------------- */

bool cdcMarkStreakColumns(const uint8_t *pEdge, size_t nStride, int32_t W, int32_t H, int32_t R, uint8_t byEdgeMask,
                          uint8_t *pbyStreak, bool bFaint = false);
// The map's rows counted at most 0.3 inch past the rough box's bottom (all
// of them without a box): what the tests that read the scan's lower end see.
int32_t cdcRowsToBoxBottom(const CDCInfo &in);

/* ---- Shadow checks and border-run counts (CDCCropping) ------------------- */

int32_t cdcCompensateRotatedBorder(const uint8_t *pEdgeOrigin, int32_t W, int32_t H, int32_t nStride, double dAngle,
                                   int32_t *pnTop, int32_t *pnLeft, int32_t *pnRight, int32_t *pnBottom,
                                   int32_t nBandDepth, int32_t nMaxGap, int32_t nMinRun);
// bMayWiden: a band that still falls at the end of the reach A is read once
// more over a longer reach.
int32_t cdcDetectShadowTB(int32_t nStep, int32_t *pnOffset, const uint8_t *pLum, int32_t W, int32_t H,
                          int32_t nLumStride, int32_t n, int32_t r, const int32_t *pnList, const int32_t *pnTable,
                          int32_t N, int32_t nLeadLimit, int32_t A, int32_t B, int32_t nZeroRunLimit,
                          int32_t nMinRiseRun, int32_t nLongestRun, int32_t nLongRiseSum, int32_t nRiseSum,
                          int32_t nBigStep, int32_t nDeepDrop, int32_t nSmallStep, bool bMayWiden = true);
// nStrict kShadowLRDip reads the profile as 0 does, and keeps a band only
// when it dips below both the backing before it and the paper past it (a
// cast shadow on a light backing, where the document's blurred edge is no
// shadow). The side searches take the same value as their nNoShadow.
constexpr int32_t kShadowLRDip = 2;
int32_t cdcDetectShadowLR(int32_t nDirection, int32_t nStrict, int32_t *pnOffset, const uint8_t *pLum, int32_t W,
                          int32_t H, int32_t nLumStride, int32_t n, int32_t c0, const int32_t *pnList,
                          const int32_t *pnTable, int32_t nLeadLimit, int32_t N, int32_t A, int32_t B,
                          int32_t nRunLimit, int32_t nMinDark, int32_t nRiseSum, int32_t nBigStep, int32_t nDeepDrop);
// Whether the band of nDepth columns from column c0 inward (nDirection +1
// for a left side, -1 for a right one) to a side line found nDepth columns
// further in lies outside the document: it is a cast shadow (its darkest
// line kShadowDip or more below both the backing outside c0 and the paper
// past the line, in the band's inner half: a shadow deepens towards the
// document that casts it), or backing (no line of it, the side line and the
// one outside it aside, within kShadowDip of the paper, which itself lies
// that far from the backing). Rows and their offsets as for
// cdcDetectShadowLR; 1 yes, 0 no, -9 no memory.
int32_t cdcBandBesideSideIsOutside(int32_t nDirection, const uint8_t *pLum, int32_t W, int32_t H, int32_t nLumStride,
                                   int32_t n, int32_t c0, const int32_t *pnList, const int32_t *pnTable,
                                   int32_t nDepth);

// A dark band of the document above its accepted top border (the border
// point, the side points and the sample images of pInfo, the skew slope, the
// measured backing luminance or -1): *pnRise receives the sample lines by
// which the border moves up to the band's upper edge, 0 when there is none.
// 1, or -2 for bad arguments, -9 when the working block cannot be had.
int32_t cdcFindTopBand(const CDCInfo *pInfo, double dSlope, int32_t nBackgroundVal, int32_t *pnRise);
// Median of a 256-bin histogram holding n values, in 1/16 level, placed
// within its level by the share of that level's values below the middle
// (each level spread over [v - 1/2, v + 1/2)): lines whose whole-level
// medians alternate between two neighbouring levels show their true level.
int32_t cdcFineMedian(const int32_t *hist, int32_t n);
// Moves each found border of pInfo (pnFound, pnShadow: top, left, right,
// bottom) that has a flat margin a few levels off the backing beyond it out
// to the margin's outer edge (dSlope the skew slope); beyond a band its
// shadow check cut (a negative pnShadow), a margin darker than the backing
// that falls towards the paper is the shadow's fade. The number of borders
// moved, or -2 for bad arguments, -9 when the working block cannot be had.
int32_t cdcWidenToFaintBorders(CDCInfo *pInfo, double dSlope, const int32_t *pnFound, const int32_t *pnShadow);
// Moves each found border of pInfo without a reported shadow that lies on
// the backing beside a plain blurred step, or beside a cast shadow that fades
// out into the backing, in onto the line the step to the paper crosses
// (beside a dark rim on the paper's edge with a shadow fading out beyond it,
// onto the rim's line; dSlope the skew slope); an inward band the shadow
// check cuts (a negative pnShadow) counts towards the move. A border whose
// check reported nothing and that lies out in a shadow cast on a dark
// backing is read further in and moves onto the paper's edge. The number of
// borders moved, or -2 for bad arguments, -9 when the working block cannot
// be had.
int32_t cdcPullBordersOntoEdges(CDCInfo *pInfo, double dSlope, const int32_t *pnFound, const int32_t *pnShadow);

/* ---- Services of the output stage used by the engine and its peers ------- */

// Plans the crop window and output size of the side's page into CDCOut;
// 1 planned, 102 no usable document (whole area), below 1 on failure.
int32_t cdcGetOutputImageSize(int32_t IsRearSide, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo, CDCOut *pOut,
                              long lOutputRotation, long lSrcWidth, long lSrcHeight, int32_t *plOutWidth,
                              int32_t *plOutHeight);

/* ---- Crop decision and the flat strip analysis --------------------------- */

// The crop decision of one strip (skew angle, border points, request lines);
// pnCutSides goes on unchanged to the card dark-border cut.
int32_t cdcCropDeskew(int32_t nDoGetBackground, int32_t backgroundVal, int32_t nIsCSInstance, int32_t nCropWithCornersT,
                      int32_t nCropWithCornersB, int32_t nIsFirstPage, int32_t nIsRearSide, int32_t nIsPageMode,
                      int32_t nHasIRImage, int32_t nDoDetectHorizontal, int32_t nDoDetectSide,
                      int32_t nDoDetectSideDiff, const int32_t *pnCutSides, CDCInfo *pInfo,
                      int32_t *plRequestHeightLast, int32_t lSrcWidth, int32_t nDetectScanAreaHeightT,
                      int32_t nDetectScanAreaHeightB, double SzEOPGap);
int QXCropDeskewCont(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *pSrc, long lDepth,
                     long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                     long lXResolution, long lYResolution, const uint8_t *pIRImage, long lIRBytesPerLine,
                     CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle, long *plSrcRequestLines,
                     long *plOriginX, long *plOriginY, long *plDstWidth, long *plDstHeight);
double QXGetSkewedAngle();

/* ---- Bad-pixel repair of a finished image (CDCFlatTwins) ----------------- */

// The same on a contiguous source of lSrcBytesPerLine bytes per line.
int QXFillBadPixel(long lAdaptiveMode, long lRegionThr, const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel,
                   long nChannels, long lChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                   long lDstBytesPerLine, long lResolutionX, long lResolutionY, long *plBadPixelsCount);
