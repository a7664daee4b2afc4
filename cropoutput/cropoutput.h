/*
 * cropoutput.h - what the rest of the library may call of the crop-deskew
 * output stage and edge clean-up.
 *
 * The crop-deskew engine plans the output of a page side (cdcGetOutputImageSize),
 * builds it (cdcGetOutputImage), refreshes its scanner-background values
 * (cdcBgCompensation) and asks for cut corners (cdcDetectOutOfDocumentCorners).
 * Edge clean-up reaches the dark-border erosion, the card dark-border cut and
 * the fixed-margin fill. Results follow the module's convention: 1 success,
 * 2 / 102 / 103 / 106 successes that did nothing or fell back to the whole
 * image, -2 wrong arguments, -4 not supported, -7 empty output, -9 memory,
 * -102 no output wanted.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/quenderlux_types.h"
#include "cropdeskew/CDCRecords.h"

/* ---- Pixels -------------------------------------------------------------- */

// Byte positions of R, G, B and the fourth channel inside a pixel of 1, 3 or
// 4 bytes for channel-sequence code 0..5; pos[] is cleared first. 1, or -2
// for anything else.
int32_t coGetChannelPositions(int32_t lBytesPerPixel, int32_t lChannelSeq, int32_t pos[4]);

/* ---- Output window and image -------------------------------------------- */

// Output rotation snapped to 0, 90, 180 or 270 degrees.
int32_t coSnapRotation(long lOutputRotation);
// cdcGetOutputImageSize is declared with the page records.

// Builds the rotated, cropped, resampled output of the side into pDst
// (OutHeight lines of lDstBytesPerLine bytes; may be the strip's first row),
// with the output mask in CDCOut and the optional IR output.
int32_t cdcGetOutputImage(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo, CDCOut *pOut,
                          const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel, long lSrcChannels,
                          long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine, uint8_t *pbyDstImagePadVal,
                          int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc, uint8_t *pIRDst,
                          long lIRSrcBytesPerLine, long lIRDstBytesPerLine, uint8_t *pbyIRDstImagePadVal);

// The same output built for pages with background switching: the lines kept
// below the page extend the edge map, pixels that fail the document test
// (region map, document rectangle, or edge map and line-pair background) are
// padded, and document-colour padding repaints every padded pixel.
int32_t cdcGetOutputImageWithBgSwitch(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo,
                                      CDCOut *pOut, const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel,
                                      long lSrcChannels, long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq,
                                      long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine,
                                      uint8_t *pbyDstImagePadVal, int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc,
                                      uint8_t *pIRDst, long lIRSrcBytesPerLine, long lIRDstBytesPerLine,
                                      uint8_t *pbyIRDstImagePadVal);
// The carrier-sheet layer's flag for the page in progress (non-zero: the
// page is a carrier sheet).
int32_t cdcsGetIsCarrierSheet();

// Refreshes the side's scanner-background values from a band above the
// document: 1 done or skipped, 103 no background, -9 memory.
int32_t cdcBgCompensation(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, const uint8_t *const *ppSrc,
                          long lBitsPerChannel, long lSrcChannels, long lSrcChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, const uint8_t *pIRSrc, long lIRSrcBytesPerLine);

// Grows (or reuses) a buffer that crosses the API so that it holds at least
// `size` bytes: AllocateMemory on *ppBuffer. False, with *ppBuffer kept, when
// the size overflowed or memory is short.
bool coEnsureOutputBuffer(uint8_t **ppBuffer, std::optional<size_t> size);

/* ---- Out-of-document corners --------------------------------------------- */

// DoCutCorner = 1 when one of the four corner triangles (legs 1.1 times the
// corner sizes) holds at least the area threshold of mask bytes below 2.
int32_t cdcDetectOutOfDocumentCorners(int32_t *pnDoCutCorner, const uint8_t *pbyMask, int32_t nWidth,
                                      int32_t nHeight, int32_t nBytesPerLine, int32_t nCornerSizeX,
                                      int32_t nCornerSizeY, double dAreaRatio);

/* ---- Dark-border detection ------------------------------------------------ */

// Per position along a side, raises profile[i] to the number of pixels from
// the edge inwards that carry the marker (0 / 255 exact, else a bit mask on
// bytes other than 255). Steps are in bytes and may be negative.
int32_t cdcDetectOutOfImage(int32_t *pnProfile, const uint8_t *pPlane, int32_t nUnused, int32_t nPositions,
                            int32_t nMaxDepth, ptrdiff_t nStepPos, ptrdiff_t nStepIn, uint8_t byMarker);
// The same from an IR image: a pixel counts when its byte is 176 or more.
int32_t cdcDetectOutOfIRImage(int32_t *pnProfile, const uint8_t *pPlane, int32_t nPositions, int32_t nMaxDepth,
                              ptrdiff_t nStepPos, ptrdiff_t nStepIn);
// *pnIsDarkBorder = 1 when a strip along a side is dominated by very dark
// colours (taken for dark document content).
int32_t cdcDetectDarkBorder(int32_t *pnIsDarkBorder, const uint8_t *pSrc, int32_t nBitsPerSample,
                            int32_t nBytesPerPixel, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                            int32_t nBytesPerLine, int32_t nResolutionX, int32_t nResolutionY);
// Size of the reduced copy that cdcDetectDarkBorder analyses.
void coDarkBorderCopySize(int32_t nWidth, int32_t nHeight, int32_t nResolutionX, int32_t nResolutionY,
                          int32_t *pnScaledWidth, int32_t *pnScaledHeight);

/* ---- Card dark-border cut ------------------------------------------------- */

// cdcCutDarkBorder (declared with the page records) gives the cut lengths
// (top, left, right, bottom) of the dark rim inside a card's border points.
// The dark-rim depth of one side, measured in a band of depth lines.
int32_t cdcCutBorderIndep(int32_t nSide, int32_t *pnCutLength, const uint8_t *pLum, double dAngle,
                          int32_t nBorderAlong, int32_t nBorderAcross, int32_t nRangeBeg, int32_t nRangeEnd,
                          int32_t nStartDepth, int32_t nDirection, ptrdiff_t nPixelStep, ptrdiff_t nLineStep,
                          int32_t nExtentAlong, int32_t nDepthLines, int32_t nExtentAcross, int32_t nFixedBits,
                          int32_t nCloseCount, int32_t nOpenCount, int32_t nRunThreshold, int32_t nAreaThreshold,
                          int32_t nMaxCut, int32_t nMinLightLines);

/* ---- Dark-border erosion ------------------------------------------------- */

struct BGPColorInfo;

// Erodes the dark border of one side in place; positions run along the
// side from pFirst by nStepAlong bytes, depth inwards by nStepIn x nDirection.
int32_t cdcErodeDarkBorderIndep(int32_t nDoStrongDetect, int32_t nDoFixedColor, const int32_t *pnFixedColor,
                                int32_t nIsTopBottom, int32_t nIsIRProfile, const int32_t *pnOutProfile,
                                int32_t nIsMixedDoc, int32_t nDisableBorderDetect, uint8_t *pFirst,
                                int32_t nBytesPerPixel, const int32_t *pnChPos, int32_t N, ptrdiff_t nStepAlong,
                                int32_t nDirection, ptrdiff_t nStepIn, int32_t M, int32_t F, int32_t nFillLength,
                                int32_t S1, int32_t C1, int32_t E, const int32_t *tR, const int32_t *tG,
                                const int32_t *tB, const int32_t *tCb, const int32_t *tCr, uint8_t byBGThreshold,
                                int32_t W1, int32_t K1, int32_t J, int32_t Q3, int32_t R1, int32_t P6, int32_t P10,
                                int32_t S2, int32_t B4, int32_t R2, int32_t R3);
// Removes dark borders from the sides of an 8-bit gray or colour image that
// pnSides (top, left, right, bottom) selects. 1 done, 2 nothing done (too
// small, card-sized, small with mixed texture), -2, -4, -9.
int32_t cdcErodeDarkBorder(int32_t nAdaptiveMode, int32_t nDoStrongDetect, const int32_t *pnSides,
                           int32_t nUseOutOfImage, int32_t nDoFixedColor, const int32_t *pnFixedColor,
                           uint8_t *pImage, int32_t nBitsPerSample, int32_t nChannels, int32_t nChannelSeq,
                           int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nResolutionX,
                           int32_t nResolutionY, int32_t nPlaneIsIR, const uint8_t *pPlane, int32_t nPlaneBytesPerLine,
                           int32_t nBgDetected, int32_t nBgValue, int32_t nUseThreshold, uint8_t byThreshold,
                           double dEdgeFill_Top, double dEdgeFill_Left, double dEdgeFill_Right,
                           double dEdgeFill_Bottom);
// Decisions of the erosion, exposed so that each can be checked on its own:
// the threshold
// from the main colour (Y1 its luma, Y2 that of its range floor; -1 none),
// from the automatic document threshold (-1 when the attempt does not
// count), the reduced colour-detection resolutions, and the mixed-texture test.
int32_t coThresholdFromColour(int32_t Y1, int32_t Y2);
int32_t coThresholdFromAuto(int32_t found, int32_t t);
void coDetectionResolutions(bool small, int32_t width, int32_t height, int32_t *pRx, int32_t *pRy);
int32_t coIsMixedDocument(bool small, const BGPColorInfo *colours, int32_t count);

/* ---- Laminated fixed-size documents -------------------------------------- */

// Table of fixed-size document types: 0 and 2 the caller's size (sides of at
// least one inch, tolerances below 0.04 inch dropped), 1 and 3 the Taiwan ID
// card (3.14 x 1.89 inches, 0.32 inch tolerance).
int32_t cdcGetLFSDocSize(int32_t nType, int32_t *pnCount, double *pdLong, double *pdShort, double *pdBorderL,
                         double *pdBorderS, double dLong, double dShort, double dBorderL, double dBorderS);
int32_t cdcSetLFSDocPattern(int32_t nType, int32_t nIndex, int32_t *pnFirst, int32_t nFirst, int32_t *pnSecond,
                            int32_t nSecond, double nMin, double dRatio);
int32_t cdcDetectHistPosition(const int32_t *pnHist, int32_t nHistLen, const int32_t *pnPattern, int32_t nPatternLen,
                              int32_t *pnDoFind, int32_t *pnSeq, int32_t *pnPos, int32_t *pnSize);
// Finds a document of the given size on the page: 1 searched (DoGetDoc says
// whether it was found; the box is clipped to the image), 106 the image does
// not match the size, below 1 failure. The box is the whole image otherwise.
int32_t cdcBoundaryRemoveFixedSize(int32_t nType, const uint8_t *pSrc, int32_t nChannels, int32_t nChannelSeq,
                                   int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nResX,
                                   int32_t nResY, int32_t *pDoGetDoc, int32_t *pX, int32_t *pY, int32_t *pSizeX,
                                   int32_t *pSizeY, double dDocLong, double dDocShort, double dDetectBorderL,
                                   double dDetectBorderS);
// The document laid along the page's longer axis, at 100 dpi.
struct CoLfsGeometry {
    double dWidth, dHeight, dBorderX, dBorderY;   // inches
    int32_t nW, nH, bXpx, bYpx, P;                // pixels at 100 dpi; P the plane margin
};
void coLfsOrientation(int32_t nWidth, int32_t nHeight, double dLong, double dShort, double dBorderL, double dBorderS,
                      CoLfsGeometry *g);
// True when a 100-dpi page of sW x sH cannot hold the document (106).
bool coLfsSizeGate(int32_t sW, int32_t sH, int32_t nW, int32_t nH, int32_t bXpx, int32_t bYpx, int32_t slack);

/* ---- Taiwan ID card ------------------------------------------------------- */

int32_t cdcGetDataLine(int32_t *pnLine, int32_t nLen, const uint8_t *pMask, int32_t nStart, int32_t nCount,
                       int32_t nLines, ptrdiff_t nStep, ptrdiff_t nLineStep, uint8_t byMask);
// Run rules over count profiles, scanned from `from` to `to` by `step`:
// rule A (gaps false) and rule B (gaps true) of the front test's cross
// extent, rule C of the rear test. The index found, or -1.
int32_t coRunRuleA(const int32_t *v, int32_t from, int32_t to, int32_t step, int32_t R, bool gaps);
int32_t coRunRuleC(const int32_t *v, int32_t from, int32_t to, int32_t step, int32_t low, int32_t high);
int32_t cdcCheckTaiwanIDCardFront(int32_t bLandscape, double dSizeX, double dSizeY, double dBorderX, double dBorderY,
                                  int32_t sW, int32_t sH, int32_t S, int32_t nRes, const uint8_t *pMask,
                                  const uint8_t *pEdge, const int32_t *pnColEdge, const int32_t *pnRowEdge,
                                  const int32_t *pnColChroma, const int32_t *pnRowChroma, uint8_t byRearBit,
                                  uint8_t byFrontBit, int32_t nExtra, int32_t nW, int32_t nH, int32_t bXpx,
                                  int32_t bYpx, int32_t *pnIsIDCard, int32_t *pX, int32_t *pY, int32_t *pSizeX,
                                  int32_t *pSizeY);
int32_t cdcCheckTaiwanIDCardRear(int32_t bLandscape, double dSizeX, double dSizeY, double dBorderX, double dBorderY,
                                 int32_t sW, int32_t sH, int32_t S, int32_t nRes, const uint8_t *pMask,
                                 const uint8_t *pEdge, const int32_t *pnColEdge, const int32_t *pnRowEdge,
                                 const int32_t *pnColChroma, const int32_t *pnRowChroma, uint8_t byRearBit,
                                 uint8_t byFrontBit, int32_t nExtra, int32_t nW, int32_t nH, int32_t bXpx,
                                 int32_t bYpx, int32_t *pnIsIDCard, int32_t *pX, int32_t *pY, int32_t *pSizeX,
                                 int32_t *pSizeY);
// Finds a Taiwan ID card on a colour page: 1 searched (DoGetDoc, DocType 1
// front or 2 rear, the box clipped to the image), 106 not searched.
int32_t cdcTaiwanIDCard(const uint8_t *pSrc, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                        int32_t nBytesPerLine, int32_t nResX, int32_t nResY, int32_t bWithBorder, int32_t *pDoGetDoc,
                        int32_t *pDocType, int32_t *pX, int32_t *pY, int32_t *pSizeX, int32_t *pSizeY);

/* ---- Corner detection and fill ------------------------------------------ */

// Profiles and filters are int32_t arrays with m spare entries before index
// 0 and after the last line; pointers point at entry 0.
int32_t cdcCheckBorderColor(int32_t *pnDoDetect1, int32_t *pnDoDetect2, const uint8_t *pBand, int32_t nBytesPerPixel,
                            const int32_t *pnChPos, int32_t nLines, int32_t nPixels, ptrdiff_t nLineStep,
                            ptrdiff_t nPixelStep, int32_t nUnused1, int32_t nUnused2, int32_t nLineCountThreshold,
                            int32_t nPixelCountThreshold, double dNearDarkWeight);
int32_t cdcDetectCornerOfImage(int32_t *pnHasDetected, int32_t lType, int32_t *pnProfile, const uint8_t *pCorner,
                               int32_t nBytesPerPixel, const int32_t *pnChPos, int32_t nExtentAlong,
                               int32_t nExtentAcross, ptrdiff_t nLineStep, ptrdiff_t nPixelStep, int32_t nResA,
                               int32_t nResB, int32_t nLines, int32_t m, int32_t nSize, int32_t nLookLimit);
int32_t cdcCreateCornerFilter(int32_t lType, int32_t *pnFilter, const int32_t *pnProfile, int32_t nLength, int32_t m,
                              int32_t nDepth, int32_t nLengthThreshold, int32_t nDepthThreshold);
int32_t cdcCheckCorner(int32_t *pnHasChecked, int32_t lType, const int32_t *pnProfile, int32_t nLength, int32_t nDepth,
                       const int32_t *pnFilter, int32_t nTrendWindow, int32_t nTrendTolerance, int32_t nShiftAlong,
                       int32_t nShiftDepth, int32_t nClampFree, int32_t nExcessFloor, double dExcessWeight,
                       int32_t nFilterPercent, int32_t nProfilePercent);
int32_t cdcFillCornerOfImage(int32_t *pnProfile, uint8_t *pCorner, int32_t nBytesPerPixel, int32_t nPositions,
                             int32_t nMaxDepth, ptrdiff_t nPosStep, ptrdiff_t nDepthStep, int32_t nLength,
                             const uint8_t *pbyColor, int32_t nSmoothRadius);
int32_t cdcFillFixedCornerOfImage(const int32_t *pnProfile, uint8_t *pCorner, int32_t nBytesPerPixel,
                                  int32_t nPositions, int32_t nMaxDepth, ptrdiff_t nPosStep, ptrdiff_t nDepthStep,
                                  int32_t nLength, const uint8_t *pbyColor, int32_t nSmoothRadius);

/* ---- Fixed-margin edge fill ----------------------------------------------- */

// Copies the packed page into pDst (unless they are the same buffer) and
// paints the four margins of pNi->OutImage.Edge with the output's fill value.
// 0, or ERR_LOWMEMORY with QS_BADPOINTER for a null destination.
int32_t EdgeCleanupFixMode(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, int64_t *plStatus);
