/*
 * BGPPrivate.h - the background-processing routines shared inside
 * background/ (and by its tests): position tables and channel positions,
 * two-valued masks and reduced planes, the histogram colour-of-interest
 * search, colour marking and the LCC converters, colour detection, the
 * document threshold, colour snap and remove-all, and the pipelines'
 * helpers. Not for other modules: they use background.h.
 *
 * Results follow the module's internal codes: 1 success, -2 wrong
 * parameters, -4 unsupported format, -7 the dynamic threshold failed,
 * -9 no working memory.
 */
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "background/background.h"

/* ---- Allocation wrappers (flags 0; nothing for sizes that do not fit) ----- */

void *bgpAllocateMemoryInternal(void *pOld, size_t size);
void *bgpAllocateMemory(void *pOld, size_t size);

/* ---- Position tables and channel positions -------------------------------- */

// pTable points at the first real entry of P + count + P values.
int32_t bgpGetPosition(int32_t *pTable, int32_t lDstResolution, int32_t lSrcResolution, int32_t lDstCount,
                       int32_t lSrcCount, int32_t lPadding, int32_t lFractionBits);
// Byte offsets of R, G, B and alpha in a pixel. Three-byte pixels under ARGB
// (which would place blue in a fourth byte) are refused.
int32_t bgpGetRGBChannelSequence(int32_t lChannels, int32_t lChannelSeq, int32_t *pPositions);

/* ---- Masks and reduced images --------------------------------------------- */

// Of a little-endian word of eight bytes: the top bit of every byte that is
// not zero set, every other bit clear (exact: no carry crosses a byte).
inline uint64_t bgpNonzeroBytesOf(uint64_t word) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((word & kLow7) + kLow7) | word) & ~kLow7;
}
inline uint64_t bgpNonzeroBytes8(const uint8_t *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return bgpNonzeroBytesOf(word);
}
// How many of the eight bytes at p are 255.
inline int32_t bgpCountFull8(const uint8_t *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return 8 - std::popcount(bgpNonzeroBytesOf(~word));
}

// The colour test of bgpCheckImageCOI for one mode (4 to 8; 8 for any
// other): whether a pixel stays in the region of interest.
template <int Mode>
bool bgpKeepsColour(int32_t R, int32_t G, int32_t B, int32_t range) {
    if constexpr (Mode == 4) return std::abs(R - G) > range && std::abs(R - B) > range;
    else if constexpr (Mode == 5) return std::abs(G - B) > range && std::abs(G - R) > range;
    else if constexpr (Mode == 6) return std::abs(B - R) > range && std::abs(B - G) > range;
    else if constexpr (Mode == 7) return std::abs(R - G) > range || std::abs(G - B) > range || std::abs(B - R) > range;
    else return R > range || G > range || B > range;
}

int32_t bgpMaskDilation(uint8_t *pMask, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, uint8_t byValue);
int32_t bgpMaskFillValue(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                         int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, uint8_t byValue, uint8_t byFill);
int32_t bgpThreshold(const uint8_t *pSrc, uint8_t *pMask, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                     int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                     int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine,
                     int32_t lMaskXRes, int32_t lMaskYRes, uint8_t byHigh, uint8_t byLow, uint8_t byThreshold);
int32_t bgpExtractForegroundDT(const uint8_t *pSrc, uint8_t *pMask, int32_t lBits, int32_t lChannels,
                               int32_t lChannelSeq, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine,
                               int32_t lSrcXRes, int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight,
                               int32_t lMaskBytesPerLine, int32_t lMaskXRes, int32_t lMaskYRes, uint8_t byHigh,
                               uint8_t byLow, int32_t lLevel, uint8_t byThreshold);
int32_t bgpScaleRGB(const uint8_t *pSrc, uint8_t *pDst, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                    int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                    int32_t lSrcYRes, int32_t lOutChannels, int32_t lOutChannelSeq, int32_t lOutWidth,
                    int32_t lOutHeight, int32_t lOutBytesPerLine, int32_t lOutResolution, int32_t lPointSampling);
// L = (R + G + B) / 3, C1 = (R - B) / 2 + 128, C2 = (2G - R - B) / 4 + 128
// (the halves and quarters rounded down) of the samples [x0, n) of three
// colour rows; bgpLCCRow takes the SSE2 kernel (BGPInfoSettings_sse2.cpp,
// which returns the first sample it left) when it can.
void bgpLCCRowScalar(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2,
                     size_t x0, size_t n);
size_t bgpLCCRowSse2(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2,
                     size_t n);
void bgpLCCRow(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2, size_t n);
int32_t bgpScaleToRGBLCC(const uint8_t *pSrc, const uint8_t *pMask, uint8_t *const *ppRGB, uint8_t *const *ppLCC,
                         uint8_t *pBGROI, int32_t *plCount, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                         int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                         int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine,
                         int32_t lMaskXRes, int32_t lMaskYRes, int32_t lOutWidth, int32_t lOutHeight,
                         int32_t lPlaneBytesPerLine, int32_t lROIBytesPerLine, int32_t lOutResolution,
                         int32_t lFill, int32_t lSearchDistance, int32_t lBlurType, int32_t lBlurRadius,
                         int32_t lBlurAmount);
// bgpCheckImageCOI (mode 3 to 8, background 0) on the samples alone, then
// bgpScaleToRGBLCC of the checked region, in one pass over the samples: the
// region is page-sized (page resolution, lRegionBytesPerLine) and is read
// only at the samples; the label mask has the planes' stride. The same
// planes, labels and count as the two calls, which read the page twice.
int32_t bgpSampleRegionToRGBLCC(const uint8_t *pSrc, const uint8_t *pRegion, int32_t lRegionBytesPerLine, int32_t lMode,
                                int32_t lRange, uint8_t *const *ppRGB, uint8_t *const *ppLCC, uint8_t *pBGROI,
                                int32_t *plCount, int32_t lChannels, int32_t lChannelSeq, int32_t lSrcWidth,
                                int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes, int32_t lSrcYRes,
                                int32_t lOutWidth, int32_t lOutHeight, int32_t lPlaneBytesPerLine,
                                int32_t lOutResolution, int32_t lBlurType, int32_t lBlurRadius, int32_t lBlurAmount);

/* ---- Histograms and the colour-of-interest search -------------------------- */

// Histogram buffers: 8 spare bins, 256 bins, 8 spare bins; pointers at bin 0.
constexpr int kHistSpare = 8;
constexpr int kHistTotal = 256 + 2 * kHistSpare;
// A fresh masked histogram with its spare bins (kHistSpare on either side).
struct BGPHist {
    std::array<int32_t, kHistTotal> bins{};
    int32_t *at0() { return bins.data() + kHistSpare; }
    const int32_t *at0() const { return bins.data() + kHistSpare; }
    void clear() { bins.fill(0); }
};

int32_t bgpGetHistogram(const uint8_t *pPlane, const uint8_t *pMask, int32_t *pHist, int32_t lMaskValue,
                        int32_t lWidth, int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine);
int32_t bgpGaussianBlur(int32_t *pSrc, int32_t *pDst, int32_t lBinCount, int32_t lMargin, int32_t lLevel,
                        int32_t lAlways, int32_t lThreshold);
int32_t bgpGetImageHistogram(int32_t lClear, const uint8_t *const *ppPlanesA, const uint8_t *const *ppPlanesB,
                             const uint8_t *pMask, int32_t lMaskValue, int32_t *const *ppHistA,
                             int32_t *const *ppHistB, int32_t lChannels, int32_t lWidth, int32_t lHeight,
                             int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine, const int32_t *pLevelsA,
                             const int32_t *pLevelsB, int32_t lAlways, int32_t lThreshold);

// Outputs of one colour-of-interest search; pointers that may be null are
// optional in the search's contract.
struct BGPCOIResult {
    int32_t found = 0;
    int32_t peakCount = 0;
    int32_t joinedCount = 0;
    int32_t val = 0;
    int32_t rangeL = 0;
    int32_t rangeH = 0;
    int32_t valleySum = 0;
    int32_t joinSides = 0;
    int32_t secondFlag = 0;
    int32_t secondVal = 0;
    int32_t secondRatio = 0;
};

int32_t bgpGetCOIInfo(const int32_t *pHist, int32_t lBinCount, int32_t lPeakHeight, int32_t lFloor,
                      int32_t lMinAmount, int32_t lJoinPercent, int32_t lTargetFlag, int32_t lTarget,
                      int32_t lEdgeFlag, int32_t *plFirstPeak, int32_t *plLastPeak, int32_t *plFound,
                      int32_t *plPeakCount, int32_t *plJoinedCount, int32_t *plVal, int32_t *plRangeL,
                      int32_t *plRangeH, int32_t *plValleySum, int32_t *plJoinSides, int32_t *plSecondFlag,
                      int32_t *plSecondVal, int32_t *plSecondRatio);
// 2D table: 256 rows of 256 counts, row-major.
int32_t bgpGetCOIInfo2D(const int32_t *pTable, int32_t lRowBand, int32_t lTarget, int32_t lCentre,
                        int32_t lHalfWidth, int32_t lLevel, int32_t lRangeCap, int32_t lUnused,
                        int32_t lPeakHeight, int32_t lFloor, int32_t lMinAmount, int32_t *plFound,
                        int32_t *plRangeL, int32_t *plRangeH, int32_t *plJoinSides);

/* ---- Colour marking and converters ---------------------------------------- */

struct BGPCOIInfo {
    int32_t lSelectChannel;  // 0..2 one channel, 3 all three
    int32_t lVal[4];
    int32_t lRangeL[4];
    int32_t lRangeH[4];
    int32_t lChromaJoined;
    int32_t lSecondChNo[2];  // -1: empty slot
    int32_t lSecondVal[2];
    int32_t lSecondRangeL[2];
    int32_t lSecondRangeH[2];
};

int32_t bgpMarkTargetColor(int32_t lCopy, const uint8_t *const *ppPlanes, const uint8_t *pSrcMask,
                           uint8_t *pDstMask, int32_t lSrcValue, const BGPCOIInfo *pCOI, int32_t lRatioCheck,
                           int32_t lTargetRatio, int32_t lRatioTolerance, uint8_t byMark, int32_t lWidth,
                           int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lSrcMaskBytesPerLine,
                           int32_t lDstMaskBytesPerLine, int32_t lMinCount, int32_t *plCount);
// The mask needs one spare pixel on every side: it is extended into it.
int32_t bgpColorMergeAreaRatio(int32_t lMark, int32_t lListLength, const int32_t *pList, uint8_t *pMask,
                               int32_t lWidth, int32_t lHeight, int32_t lMaskBytesPerLine, int32_t *plTouch,
                               int32_t *plContact);
void bgpRGBToLCC(const int32_t *pRGB, int32_t *pLCC);
void bgpLCCToRGB(const int32_t *pLCC, int32_t *pRGB);

/* ---- Colour detection core ------------------------------------------------- */

struct BGPColorDetectSettings {
    int32_t lResolution;         // of the planes, dpi
    int32_t lMinShare;           // percent
    double dPeakPerSquareInch;
    double dFloorPerSquareInch;
    int32_t lMinAmount;          // pixels
    int32_t lRangeScale;         // percent
    int32_t lMaxDistinct;
    int32_t lMaxColors;
    int32_t lJoinedStart;
    int32_t lJoinedLimit;
    float fUnused;
    int32_t lRGBRangeCap;
    int32_t lLCCRangeCap[3];
    int32_t lMinHalfRange[3];
    int32_t lRangeExtension;
    int32_t lRatioTolerance;
    int32_t lChromaTolerance1;
    int32_t lChromaTolerance2;
};

// Planes and the label mask need 8 spare pixels on every side (the contact
// measure extends the mask into them); the colour list holds lMaxColors + 1.
// Adds the samples whose mask byte is 255 to the (C1, L) table and, with
// lTables 2, to the (C2, C1) table (256 x 256 counts each, row by the first).
void bgpGetHistograms2D(const uint8_t *const *ppLCC, const uint8_t *pMask, int32_t lTables, int32_t lWidth,
                        int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine, int32_t *pTableLC1,
                        int32_t *pTableC1C2);
int32_t bgpColorDetect(uint8_t *const *ppRGB, uint8_t *const *ppLCC, uint8_t *pMask, int32_t lChannels,
                       int32_t lWidth, int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine,
                       const BGPColorDetectSettings &settings, int32_t *plColorCount, BGPColorInfo *pColors,
                       int32_t *plTotalAmount);

/* ---- Document threshold ---------------------------------------------------- */

int32_t bgpDetectDocThreshold(int32_t lFixedRange, int32_t lRange, const uint8_t *pSrc, int32_t lBitsPerChannel,
                              int32_t lChannels, int32_t lChannelSeq, int32_t lWidth, int32_t lHeight,
                              int32_t lBytesPerLine, int32_t lXRes, int32_t lYRes, int32_t lWorkResolution,
                              double dArea, uint8_t byDefault, int32_t lHighestPeak, int32_t lLowestPeak,
                              int32_t lLowestEdge1, int32_t lLowestEdge2, int32_t *plFound, uint8_t *pbyThreshold);

/* ---- Colour snap and remove-all ---------------------------------------------- */

struct BGPSnapImages {
    // Page.
    const uint8_t *pSrc;
    uint8_t *pDst;
    int32_t lBitsPerChannel, lChannels, lChannelSeq;
    int32_t lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, lXRes, lYRes;
    // Reduced page (1 gray or 3 R, G, B bytes per pixel) at its resolution.
    const uint8_t *pReduced;
    int32_t lReducedChannels, lReducedSeq, lReducedWidth, lReducedHeight, lReducedBytesPerLine, lReducedRes;
    // Foreground mask at page resolution (0 foreground).
    const uint8_t *pForeROI;
    int32_t lForeWidth, lForeHeight, lForeBytesPerLine, lForeXRes, lForeYRes;
    // Label mask at the analysis resolution.
    const uint8_t *pBGROI;
    int32_t lROIWidth, lROIHeight, lROIBytesPerLine, lROIRes;
};

int32_t bgpColorSnap(int32_t lCount, const BGPColorInfo *pColors, const BGPSnapImages &images, float fBorderInch,
                     int32_t lTypeHigh, int32_t lTypeLow, int32_t lBackgroundThreshold, const int32_t *pInside,
                     const int32_t *pBorder, int32_t lMaxDistance, int32_t lRatioBase);
int32_t bgpRemoveAllRegion(const int32_t *pFill, const BGPSnapImages &images);

/* ---- Pipeline steps ------------------------------------------------------------ */

int32_t QXBGPBackgroundProcessing(const BGPParam *pParam, const uint8_t *pSrc, uint8_t *pDst,
                                  int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq, int32_t lWidth,
                                  int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                                  int32_t lXRes, int32_t lYRes);
int32_t bgpSetPaddingColor(int32_t lMode, int32_t lDoRemoveAll, int32_t lDropDark, int32_t lAdjustBrightness,
                           int32_t lPadWithBG, const int32_t *pFill, int32_t *plCount, BGPColorInfo *pColors,
                           int32_t *plBackgroundThreshold, uint8_t *pBGROI, int32_t lWidth, int32_t lHeight,
                           int32_t lBytesPerLine, int32_t lLargestGroupCount, const int32_t *pCoverage,
                           const int32_t *pSteps);
int32_t bgpPatternErosion(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                          int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, uint8_t byBackground,
                          uint8_t byForeground, int32_t lIterations);
int32_t bgpCheckImageCOI(const uint8_t *pSrc, uint8_t *pMask, int32_t lBitsPerChannel, int32_t lChannels,
                         int32_t lChannelSeq, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine,
                         int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine, int32_t lMode,
                         uint8_t byBackground, uint8_t byForeground, int32_t lRange);
int32_t bgpSetColor(int32_t lSrcCount, int32_t *plDstCount, int32_t lDstMax, const BGPColorInfo *pSrc,
                    BGPColorInfo *pDst);
// Rows of the mask map through its vertical resolution, columns through its
// horizontal one.
int32_t bgpMarkROIColor(int32_t lCount, const uint8_t *pBGROI, int32_t lROIWidth, int32_t lROIHeight,
                        int32_t lROIBytesPerLine, int32_t lROIRes, uint8_t *pMask, int32_t lMaskWidth,
                        int32_t lMaskHeight, int32_t lMaskBytesPerLine, int32_t lMaskXRes, int32_t lMaskYRes);
// One mask row of bgpMarkROIColor: m[x] = roi[X[x]] where both are nonzero,
// for x in [x0, n) (the scalar reference). bgpMarkBlocks fills, for the
// leading blocks of sixteen mask bytes whose labels lie within sixteen bytes
// of the first one inside the label row, that first position (base) and the
// sixteen offsets from it (shuffle), and returns the count; the SSSE3 kernel
// (BGPBackgroundProcessingLib_ssse3.cpp) then does those blocks of a row,
// the scalar form the rest.
void bgpMarkRowScalar(const uint8_t *roi, const int32_t *X, uint8_t *m, int32_t x0, int32_t n);
size_t bgpMarkBlocks(const int32_t *X, int32_t lMaskWidth, int32_t lROIWidth, int32_t *base, uint8_t *shuffle);
void bgpMarkRowSsse3(const uint8_t *roi, const int32_t *base, const uint8_t *shuffle, uint8_t *m, size_t blocks);

// Foreground level of the dynamic threshold from a sensitivity 0..20.
int32_t bgpForegroundLevel(uint8_t bySensitivity);

/* ---- Byte converters and further mask routines ----------------------------- */

// bgpRGBToLCC and bgpLCCToRGB on bytes, every result stored modulo 256.
void bgpRGBToLCC_8u(const uint8_t *pRGB, uint8_t *pLCC);
void bgpLCCToRGB_8u(const uint8_t *pLCC, uint8_t *pRGB);
// Counts the pixels of byValue (*plCount) and those among them with a
// 4-neighbour of another value; when that border share exceeds the threshold
// they become byNewValue in pDstMask and *plTexture is 1. The source mask
// needs one filled pixel of margin on every side (line length at least width
// + 2). 1, -2.
int32_t bgpCheckTexture(const uint8_t *pSrcMask, uint8_t *pDstMask, uint8_t byValue, uint8_t byNewValue,
                        int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                        float fShareThreshold, int32_t *plTexture, int32_t *plCount);
// Every pixel of byValue with byNewValue in its 3x3 neighbourhood of the
// source becomes byNewValue in the destination (the two may be the same
// mask); *plCount pixels changed. 1, -2, -9.
int32_t bgpDilateTargetColor(const uint8_t *pSrcMask, uint8_t *pDstMask, uint8_t byValue, uint8_t byNewValue,
                             int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                             int32_t *plCount);
// Colour B overlaps colour A (numbers into the 1-based colour list) when in
// each of the 1 or 3 channels B's low bound, highest value or value lies in
// A's range; then *plOverlap is 1 and *plDistance the sum of the squared
// differences of their values. 1, -2.
int32_t bgpColorMerge(int32_t lColorA, int32_t lColorB, const BGPColorInfo *pColors, int32_t lChannels,
                      int32_t *plOverlap, int32_t *plDistance);
