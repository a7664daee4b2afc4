/*
 * CDCSLib.h - the carrier-sheet layer inside the module: its process-wide
 * records (the stored image of each side, the page and recognition
 * parameters, the plan of the merged two-sided image), the side store and
 * merge, the pattern recognisers and the sheet-edge helpers of the crop
 * inside a sheet. The module's own files and the tests use it; the rest of
 * the library goes through carriersheet.h.
 *
 * Everything here runs under the engine's busy flag and is not re-entrant.
 * Functions that touch engine records select the engine's carrier-sheet
 * copy (cdcSetCSInstance(1)) and select copy 0 again before they return.
 */
#pragma once

#include <cstdint>

#include "carriersheet/carriersheet.h"
#include "cropdeskew/CDCRecords.h"

/* ---- Records ------------------------------------------------------------- */

// One side's stored image: image rows, then (optionally) the IR rows, in one
// block of the internal allocator owned by the record.
struct CDCSImage {
    int32_t nIsReady;
    uint8_t *pMemory;
    uint8_t *pImage;        // into pMemory: first image row
    uint8_t *pIRImage;      // into pMemory: first IR row, or null
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBytesPerLine;
    int32_t nIRBytesPerLine;
    int32_t nChannels;      // bytes per pixel of the stored rows (1, 3 or 4)
    int32_t nChannelSeq;    // channel-sequence code of the stored rows
    int32_t nCutX, nCutY;   // margin trimmed off each side (pixels, rows): room to grow back into
    int32_t nDoPadDocBGColor;
    int32_t nDstImagePadVal[3];
    uint8_t byIRDstImagePadVal;
};

// Page and recognition parameters of the sheet being processed.
struct CDCSParameters {
    int32_t nIsMergeMode;
    int32_t nIsNotTopAlignedDoc;
    int32_t nChannels;
    int32_t nChannelSeq;
    int32_t nBitsPerChannel;
    int32_t nXResolution, nYResolution;
    int32_t nFrontRotateAngle, nRearRotateAngle;
    int32_t nRotateAngle;
    int32_t nFrontVerticalNoFlip;
    int32_t nDoGetBackgroundFront, nDoGetBackgroundRear;
    int32_t BackgroundValFront, BackgroundValRear;
    int32_t nDoSetPaddedColor;
    int32_t byFillR, byFillG, byFillB;
    int32_t nNoCSOutput;
    int32_t IsCarrierSheet;     // 0 none, else the recognised type code
    int32_t IsCSInvert;
    int32_t CSLeftX, CSLeftY, CSRightX, CSRightY;
    int32_t nCSMirrorOffsetX;
    double CSPtnHeight;         // inches
    int32_t nMergeEdgeCleanMode;
    double dEdgeFill_Top, dEdgeFill_Left, dEdgeFill_Right, dEdgeFill_Bottom;   // inches
    // The front side of the current sheet kept its crop for a rear side that
    // refers to it (set by cdcsSetCSParameters, cleared at every front).
    int32_t nCSFrontValid;
};

// Where one side lands in the merged image and how its pixels are walked.
struct CDCSSidePlacement {
    int32_t nBandX, nBandY;
    int32_t nRectLeft, nRectTop, nRectRight, nRectBottom;   // band-relative, right/bottom exclusive
    int32_t nStartX, nStartY;
    int32_t nPixelStep, nRowStep;
    int32_t nIRPixelStep, nIRRowStep;
    int32_t nBandWidth, nBandHeight;
};

struct CDCSMergeLayout {
    int32_t nWidth, nHeight;
    CDCSSidePlacement first, second;
};

// The module's records (process-wide, zero at load).
CDCSParameters *cdcsGetParameters();
CDCSImage *cdcsGetFrontImage();
CDCSImage *cdcsGetRearImage();
CDCSMergeLayout *cdcsGetMergeLayout();

/* ---- State and side images (CDCSInfoSettings, CDCSReadData) ------------- */

int32_t cdcsResetCDCS();
void cdcsResetCSImage(CDCSImage *pImage);
// Stores one side: row pointers ppSrc of nBytesPerPixel-byte pixels with
// channel-sequence code nChannelSeq, optional contiguous IR plane.
// 1 stored, -102 no image, -2 bad parameters, -9 no memory.
int32_t cdcsSetCSImage_2D(CDCSImage *pImage, const uint8_t *const *ppSrc, int32_t nBytesPerPixel,
                          int32_t nChannelSeq, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine,
                          const uint8_t *pIR, int32_t lIRBytesPerLine);
// Plans the merged image: 1, 104 a side missing, -7 a side without size,
// -102 no output image.
int32_t cdcsGetCSSize(const CDCSParameters *pParams, const CDCSImage *pFirst, const CDCSImage *pSecond,
                      CDCSMergeLayout *pLayout, int32_t nIsVerticalMerge);
// Builds the merged image into a caller buffer of pLayout->nHeight rows:
// 1, -2 bad parameters, -4 unsupported channel layout.
int32_t cdcsGetCSMergeImage(uint8_t *pDst, int32_t nDstChannels, int32_t lDstChannelSeq, int32_t lDstBytesPerLine,
                            uint8_t *pIRDst, int32_t lIRDstBytesPerLine, const CDCSParameters *pParams,
                            const CDCSImage *pFirst, const CDCSImage *pSecond, const CDCSMergeLayout *pLayout);
int32_t cdcsGetCSImage(uint8_t *pDst, int32_t lDstBytesPerLine, uint8_t *pIRDst, int32_t lIRDstBytesPerLine,
                       const CDCSParameters *pFormat, const CDCSImage *pImage);

/* ---- Recognition (CDCSRecognition) --------------------------------------- */

int32_t cdcsCSRecognition_T1T2(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                               int32_t *pIsCarrierSheet, int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY,
                               int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight);
int32_t cdcsCSRecognition_T3T4(int32_t IsRearSide, int32_t IsDuplex, int32_t CSType, int32_t *pIsCarrierSheet,
                               int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY, int32_t *pCSRightX,
                               int32_t *pCSRightY, double *pCSPtnHeight);
int32_t cdcsCSRecognition_T5(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                             int32_t *pIsCarrierSheet, int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY,
                             int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight);
int32_t cdcsCSRecognition_T6(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                             double dDocWidthInch, double dDocHeightInch, int32_t *pIsCarrierSheet,
                             int32_t *pIsCSInvert, int32_t *pCheckIsBlackSheet, int32_t *pCSLeftX, int32_t *pCSLeftY,
                             int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight);

/* ---- Sheet-edge removal and inside-background check (CDCSCropDeskew) ----- */

void cdcsCSRemoveEdge(const uint8_t *pLumImage, uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nLumStride,
                      int32_t nEdgeStride, int32_t nResolution, int32_t nDoCropLeft, int32_t nDoCropRight,
                      int32_t nDoBottom, double dAngle, const int32_t *pnBorderX, const int32_t *pnBorderY,
                      int32_t nSheetLeftX, int32_t nSheetLeftY, int32_t nSheetRightX, int32_t nSheetRightY,
                      int32_t nDoCheckBackground, int32_t nBackgroundVal, int32_t nBackgroundDiff);
// The document inside a recognised carrier sheet, on the selected copy's
// analysis images; writes the eight borders of CDCInfo. 1 success, 2 too
// small, -6 no edge map, -9 no memory, or an engine operation's failure.
int32_t cdcsCSCropDeskew(double *pdExtraLength, int32_t IsRearSide, int32_t IsRearFollowFront, int32_t nDoUseAllEdges,
                         double dDetectSideRange, int32_t DoBlackBGPassCrop, int32_t nEnablePassCrop,
                         int32_t nPreferShortLength, int32_t nIsMergeMode, int32_t IsCarrierSheet, int32_t IsBlackSheet,
                         int32_t nIsNotTopAlignedDoc, int32_t CSLeftX, int32_t CSLeftY, int32_t CSRightX,
                         int32_t CSRightY, int32_t nCSMirrorOffsetX, double CSPtnHeight);
void cdcsGetCSParameters(int32_t IsRearSide, CDCSParameters *pCSParams);
// Size checks, extra crop and margin, card dark-border cut, conversion of
// the borders to source pixels: 1, 2 too small, or the cut's failure.
int32_t cdcsSetCSParameters(int32_t IsRearSide, int32_t IsCarrierSheet, int32_t IsCSInvert, int32_t nIsMergeMode,
                            int32_t nDoErodeDarkBorder, const int32_t *pnDoCutSize, int32_t nSrcWidth,
                            int32_t nSrcHeight, int32_t *pnRequestHeight, double dExtraMargin);
void cdcsCheckCSBackground(const CDCInfo *pInfo, int32_t nDoCheck, int32_t nBackgroundVal, int32_t nThreshold,
                           int32_t *pnDoCheckLeft, int32_t *pnDoCheckRight, int32_t *pnDoCheckOutLeft,
                           int32_t *pnDoCheckOutRight, int32_t nOffset, int32_t nLength);

/* ---- Driver and read-out (CDCSCarrierSheet) ------------------------------ */

// Option bits of the settings word that only the carrier-sheet layer reads.
constexpr int64_t CDCS_OPT_CheckCarrierSheet = 0x200;
constexpr int64_t CDCS_OPT_MergeMode = 0x400;
constexpr int64_t CDCS_OPT_VerticalMerge = 0x800;
constexpr int64_t CDCS_OPT_A5Sheet = 0x2000;
constexpr int64_t CDCS_OPT_StreamMerge = 0x20000;
constexpr int64_t CDCS_OPT_DisableSideRecognize = 0x40000;
constexpr int64_t CDCS_OPT_SideInvert = 0x80000;
constexpr int64_t CDCS_OPT_NotTopAligned = 0x2000000;

int32_t QXCheckHasCDCSMergeIRImage();
int32_t QXReadCDCSMergeImage(uint8_t *pDst, long *plDstImagePadVal, long lDstChannelSeq, long lDstBytesPerLine,
                             uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRDstBytesPerLine,
                             long *plDoPadDocBGColor, int64_t *plDstWidth, int64_t *plDstHeight);

/* ---- Entries of the layer that only the module and the tests call -------- */

// One strip of one side through the carrier-sheet driver; returns the
// message code and writes *plStatus.
int32_t m2sCarrierSheet_2D(const M2SStripArgs *pArgs, const uint8_t *const *pSrc, int64_t *plBadPixelsCount,
                           float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth,
                           int64_t *plDstHeight, int64_t *plStatus);
// Read-out of the side planned by the last strip step into *pDst (a library
// block, grown as needed, or null for a new one).
int32_t m2sCSReadImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t **pDst,
                          int64_t lSrcBitsPerPixel, int64_t lSrcChannelSeq, int64_t lDstChannelSeq, int64_t lSrcWidth,
                          int64_t lSrcHeight, int64_t lSrcHeightReq, int64_t lSrcBytesPerLine, int64_t lXResolution,
                          int64_t lYResolution, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst,
                          int64_t lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType,
                          int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);
// Both sides of a duplex page in one call, merged into *pDst.
int32_t m2sMergeTwoSides_2D(const M2SMergeArgs *pArgs, const uint8_t *const *pSrcA, const uint8_t *const *pSrcB,
                            uint8_t **pDst, uint8_t **pIRDst, int64_t *plIRDstBytesPerLine,
                            int64_t *plBadPixelsCountA, int64_t *plBadPixelsCountB, int64_t *plDstWidth,
                            int64_t *plDstHeight, int64_t *plDstBytesPerLine, int64_t *plStatus);
int32_t QXCarrierSheet(const CDCSDocParams *pDoc, const CDCContParam *pSettings, const CDCContSideParam *pSide,
                       const uint8_t *pSrc, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                       long nBitsPerChannel, long nChannels, long lSrcChannelSeq, long lXResolution, long lYResolution,
                       const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plHasOutput, CDCBadPixelReport *pStats,
                       float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plOriginX, int64_t *plOriginY,
                       int64_t *plDstWidth, int64_t *plDstHeight);
// The same on a contiguous strip and a contiguous block of requested lines
// with the strip's bytes per line.
int32_t QXReadCDCSImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal,
                        long lDepth, long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                        long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine,
                        const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t *pIRDst,
                        uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine, long lIRDstBytesPerLine,
                        long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth, long *plDstHeight,
                        long *plHaveCutCorners);
// Non-zero when the current sheet was recognised as a carrier sheet (its
// type code).
int32_t cdcsGetIsCarrierSheet();
