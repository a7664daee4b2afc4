/*
 * coPrivate.h - private to the crop-deskew output stage: helpers its sources
 * share (small decisions that tests check one by one on small cases) and
 * the steps that only the stage itself (and the tests) call.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Public.h"
#include "cropoutput/cropoutput.h"

// A strip is taken for dark document content when four or more dark colours
// cover 60 % with 30 % very dark, or otherwise when 70 % is very dark.
inline int32_t coIsDarkBorder(int32_t nDark, int32_t darkAmt, int32_t veryDarkAmt) {
    if (nDark >= 4 && darkAmt >= 60) return veryDarkAmt >= 30 ? 1 : 0;
    return veryDarkAmt >= 70 ? 1 : 0;
}

// The padding noise generator of one call (xorshift32): the host program's
// rand sequence stays untouched and the same page gives the same output.
struct CoNoise {
    uint32_t s = 0x2545F491u;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Gray value of a padding or document colour.
inline uint8_t coGrayOf(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(b * 0.114 + r * 0.299 + g * 0.587 + 0.5), 0, 255));
}

// Source positions of the output walk: fixed point with kCoPosBits fraction
// bits. The rounded steps of a turn are off by at most 2^-(kCoPosBits+1)
// pixel each, so a point 30,000 pixels from the frame's origin (a 600-dpi
// page of 50 inches) lands within a quarter pixel of its true place. The
// bilinear weights are the 7 bits below the integer part.
inline constexpr int kCoPosBits = 16;
inline constexpr int64_t kCoPosOne = int64_t{1} << kCoPosBits;
inline constexpr int64_t kCoPosHalf = kCoPosOne >> 1;
inline constexpr int kCoWeightShift = kCoPosBits - 7;

// The step of a walk position for the unit vector component c (cos or sin
// of the turn), rounded to the nearest 1/kCoPosOne.
inline int64_t coPosStep(double c) { return static_cast<int64_t>(std::llround(c * static_cast<double>(kCoPosOne))); }

// Asks the cache for the source bytes kCoAhead past column byte xb of
// lines y and y + 1. The walk orders its window lines so that each source
// line's run of columns continues to the right on the next window line;
// above about 3 degrees of skew a run is shorter than a cache line, too
// short for the hardware prefetchers to see a stream. A prefetch never
// faults, so the address may pass the line's end (it is formed as an
// integer).
inline constexpr int64_t kCoAhead = 128;
inline void coPrefetchAhead(const uint8_t *const *line, int64_t y, int64_t xb) {
#if defined(__x86_64__) || defined(__i386__)
    // As an instruction of its own: the compiler's dead-code pass drops a
    // prefetch builtin in these loops.
    const uintptr_t off = static_cast<uintptr_t>(xb + kCoAhead);
    const uintptr_t a = reinterpret_cast<uintptr_t>(line[y]) + off, b = reinterpret_cast<uintptr_t>(line[y + 1]) + off;
    asm volatile("prefetcht0 (%0)\n\tprefetcht0 (%1)" : : "r"(a), "r"(b));
#else
    (void)line, (void)y, (void)xb;
#endif
}

// Vector kernels of the output image builder's bilinear walk (SSSE3; call
// only when qxCpuHas(QXCpu::SSSE3)). Point i of [0, n) reads the source at
// (sx + i cq, sy + i sq) in 1/kCoPosOne pixel through line[floor line], columns
// floor x and floor x + 1 of lines floor y and floor y + 1, and writes the
// output contiguously from d. The caller keeps every floor x within
// 0 .. width - 3 (24-bit: eight bytes are read at 3 x) or 0 .. width - 2
// (8-bit). The 24-bit kernel writes output byte k from source byte
// order[k]. Each returns the number of points done (a multiple of 4 or 8).
int32_t coBilinear24Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                          uint8_t *d, const int32_t order[3]);
// The 24-bit kernel on AVX2 (call only when qxCpuHas(QXCpu::AVX2)); the
// number of points done is a multiple of 8.
int32_t coBilinear24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                         uint8_t *d, const int32_t order[3]);
// 4-byte source pixels to 3-byte output on AVX2 (call only when
// qxCpuHas(QXCpu::AVX2)): output byte k from source byte order[k] (0..3),
// every floor x within 0 .. width - 2; a multiple of 8 points done, none
// when cq is outside (0, kCoPosOne].
int32_t coBilinear32To24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                             uint8_t *d, const int32_t order[3]);
int32_t coBilinear8Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                         uint8_t *d);

/* ---- Output window and image -------------------------------------------- */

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
// Refreshes the side's scanner-background values from a band above the
// document: 1 done or skipped, 103 no background, -9 memory.
int32_t cdcBgCompensation(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, const uint8_t *const *ppSrc,
                          long lBitsPerChannel, long lSrcChannels, long lSrcChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, const uint8_t *pIRSrc, long lIRSrcBytesPerLine);

/* ---- Read-out of a page side (CDCReadOut) ------------------------------- */

// The same read-out on a contiguous strip and a contiguous block of
// requested lines with the strip's bytes per line.
int QXReadCDCImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal, long lDepth,
                   long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight,
                   long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                   const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine,
                   long lIRDstBytesPerLine, long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth,
                   long *plDstHeight, long *plHaveCutCorners);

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

// The document laid along the page's longer axis, at 100 dpi.
struct CoLfsGeometry {
    double dWidth, dHeight, dBorderX, dBorderY;   // inches
    int32_t nW, nH, bXpx, bYpx, P;                // pixels at 100 dpi; P the plane margin
};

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
