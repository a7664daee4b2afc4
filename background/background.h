/*
 * background.h - what the rest of the library may call of background
 * processing and the filters: the lifecycle hooks, the colour records and
 * the parameter block, background removal and colour detection, the
 * automatic document threshold, the blur / sharpen / unsharp-mask entries
 * and the 1-bit despeckle.
 *
 * Entries named bgp... and f... answer with a message code (0 or ERR_) and
 * write a status; the QX... entries and DespeckleBW answer with the
 * module's internal result (see each declaration).
 */
#pragma once

#include <cstddef>
#include <cstdint>

void bgpInitialize();
void bgpTerminate();
void bgpBeginProcess();
void bgpResetState();

/* ---- Records ------------------------------------------------------------- */

// One detected colour as handed to callers of bgpColorDetection (120 bytes).
struct BGPColorEntry {
    int64_t lIndex;            // label of the colour in the region masks
    int64_t lColorIndex;       // colour group 1..16
    int64_t lFeatureType;      // 1 chromatic, 2 neutral, 0 undecided
    int64_t lRegionSizeRatio;  // percent of the analysed area
    int64_t lC1C2Ratio;        // 100 * C1 / C2 (100 neutral, 9999 when C2 is 0)
    uint8_t RGB[3];
    int64_t LCC[3];
    int64_t lLCCRangeL[3];
    int64_t lLCCRangeH[3];     // one above the cluster's highest value
};
static_assert(sizeof(BGPColorEntry) == 120, "BGPColorEntry is a 120-byte record");

// The internal record of one detected colour (colour detection, pipelines).
struct BGPColorInfo {
    int32_t lValid;            // 1 for every written colour
    int32_t lIndex;
    int32_t lColorIndex;
    int32_t lFeatureType;
    int32_t lRegionSizeRatio;
    int32_t lC1C2Ratio;
    int32_t RGB[4];            // target colour; may lie outside 0..255 until clamped
    int32_t LCC[4];
    int32_t lLCCRangeL[4];
    int32_t lLCCRangeH[4];
};

#pragma pack(push, 1)
// Parameter block of the two pipelines; every field not set is zero.
struct BGPParam {
    int32_t lMode;                   // removal 0..2; detection 3..8
    int32_t lDoRemoveAll;
    int32_t lDisableHatchRemoval;
    int32_t lPerformanceMode;        // 0 dynamic threshold, 1 fixed, 2 automatic
    uint8_t byThreshold;
    int32_t lHasColorCorrection;
    int32_t lPadWithBG;
    int32_t lFillColor[3];
    int32_t lRegionSize100In2;       // smallest colour region, 1/100 square inch
    uint8_t byForegroundSensitivity; // 0..20
    uint8_t byBackgroundSensitivity; // 0..20
    int32_t lColorDetectRange;
    int32_t lErosionIterations;
    uint8_t Reserved[77];
};
#pragma pack(pop)
static_assert(sizeof(BGPParam) == 128, "BGPParam is a 128-byte block");

/* ---- Background processing (message code, status through pStatus) ------- */

int32_t bgpBackgroundProcess(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq,
                             int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                             int32_t lYResolution, int32_t lHasColorCorrection, int32_t lMode, int32_t lDoRemoveAll,
                             int32_t lPadWithBG, int32_t lDisableHatchRemoval, int32_t lPerformanceMode,
                             uint8_t byThreshold, int32_t lRegionSize100In2, uint8_t byForegroundSensitivity,
                             uint8_t byBackgroundSensitivity, uint8_t byFillR, uint8_t byFillG, uint8_t byFillB,
                             int64_t *pStatus);

int32_t bgpColorDetection(int64_t *plColorCount, int32_t MaxColorCount, BGPColorEntry *pColor, const uint8_t *pSrc,
                          int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth, int32_t lHeight,
                          int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution,
                          int32_t lHasColorCorrection, int32_t DetectResolution, int32_t lMode,
                          int32_t lDetectForegroundOnly, int32_t lPerformanceMode, uint8_t byThreshold,
                          uint8_t byForegroundSensitivity, int32_t lColorDetectRange, int32_t lErosionIterations,
                          uint8_t *pMaskROI, int32_t lROIBytesPerLine, int64_t *pStatus);

/* ---- Pipelines for the crop-deskew output stage and the patch-code reader --
 * Internal results: 1 (or another positive value) success, 2 document below
 * one inch or of 65536 pixels or more, -2 wrong parameters, -4 unsupported
 * format, -9 out of memory. */

// Dominant colours of a page (or of the region a mask gives), largest first,
// at most min(lMaxCount, 16) records into pColor (cleared first). With
// lForegroundOnly the lWidth bytes of every row of pOutMask are written on
// every result from 0 up (all 0 when no foreground was found), so the mask
// may be taken unfilled.
int32_t QXBGPColorDetection(const BGPParam *pParam, int32_t *plCount, int32_t lMaxCount, BGPColorInfo *pColor,
                            const uint8_t *pSrc, int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq,
                            int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                            int32_t lYResolution, int32_t lDetectResolution, int32_t lUseMask, const uint8_t *pMask,
                            int32_t lMaskBytesPerLine, int32_t lForegroundOnly, uint8_t *pOutMask,
                            int32_t lOutMaskBytesPerLine);

// Threshold between paper and foreground from the brightness histogram.
// On result 1 *plFound is 1 (threshold found) or 0, *plThreshold 0..255
// (127 when none was found); other results leave both untouched.
int32_t QXBGPAutoThreshold(const uint8_t *pSrc, int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq,
                           int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                           int32_t lYResolution, int32_t lFixedRange, int32_t lRange, int32_t *plFound,
                           int32_t *plThreshold);

/* ---- Filters (message code, status through pStatus) ---------------------- */

int32_t fBlur(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
              int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution, uint8_t byFilter,
              int64_t *pStatus);
int32_t fSharpen(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                 int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution,
                 uint8_t byFilter, int64_t *pStatus);
int32_t fUnsharpMask(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq,
                     int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                     int32_t lYResolution, uint8_t bySensitivity, int64_t *pStatus);


/* ---- Despeckle of 1-bit pages -------------------------------------------- */

// Sets every pixel whose (2 bySize + 1)-square window, clipped to the page,
// holds at most byLevel clear pixels. Works on the source bits (nFlag 1) or
// their complement (nFlag 0); rows of the source are nSrcBytesPerLine apart
// (at least (nWidth + 7) / 8). The result, rows of (nWidth + 7) / 8 bytes,
// goes to *ppDst: the source itself when *ppDst is pSrc, otherwise a block of
// AllocateMemory (reused or grown). Returns 0, -2 (memory), -4 (cFormat not
// 'b', or an empty page) or -10 (missing pointer).
int32_t DespeckleBW(const uint8_t *pSrc, uint8_t **ppDst, uint32_t nWidth, uint32_t nHeight, uint8_t bySize,
                    uint8_t byLevel, char cFormat, bool nFlag, uint32_t nSrcBytesPerLine);
