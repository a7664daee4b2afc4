/*
 * cropdeskew.h - what the rest of the library may call of the crop-deskew
 * engine: its control state (run lock, one-shot modes, per-side settings,
 * setting pairs, record copies, reset) and the page records and stages
 * declared in CDCRecords.h.
 */
#pragma once

#include <cstdint>

#include "core/QXBlock.h"
#include "cropdeskew/CDCRecords.h"

/* ---- Crop decision and the two page pipelines ---------------------------- */

// The crop decision of one strip (skew angle, border points, request lines);
// pnCutSides goes on unchanged to the card dark-border cut.
int32_t cdcCropDeskew(int32_t nDoGetBackground, int32_t backgroundVal, int32_t nIsCSInstance, int32_t nCropWithCornersT,
                      int32_t nCropWithCornersB, int32_t nIsFirstPage, int32_t nIsRearSide, int32_t nIsPageMode,
                      int32_t nHasIRImage, int32_t nDoDetectHorizontal, int32_t nDoDetectSide,
                      int32_t nDoDetectSideDiff, const int32_t *pnCutSides, CDCInfo *pInfo,
                      int32_t *plRequestHeightLast, int32_t lSrcWidth, int32_t nDetectScanAreaHeightT,
                      int32_t nDetectScanAreaHeightB, double SzEOPGap);

// Analyses one strip of a page side (from the page's first line) and plans
// its output: 1 planned, 2 / 102 no usable document, -102 empty plan, below
// 1 failure. Every non-null output is written on every path.
int QXCropDeskewCont_2D(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *const *pSrc,
                        long lDepth, long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight,
                        long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                        long lIRBytesPerLine, CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle,
                        long *plSrcRequestLines, long *plOriginX, long *plOriginY, long *plDstWidth,
                        long *plDstHeight);
int QXCropDeskewCont(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *pSrc, long lDepth,
                     long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                     long lXResolution, long lYResolution, const uint8_t *pIRImage, long lIRBytesPerLine,
                     CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle, long *plSrcRequestLines,
                     long *plOriginX, long *plOriginY, long *plDstWidth, long *plDstHeight);
double QXGetSkewedAngle();

// Builds the cropped, deskewed output of the side planned by the last strip
// call into pDst, keeps the requested lines as the side's next strip top and
// empties the page records.
int QXReadCDCImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t *pDst, long *plDstImagePadVal,
                      long lDepth, long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                      long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine,
                      const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal,
                      long lIRSrcBytesPerLine, long lIRDstBytesPerLine, long *plDoPadDocBGColor,
                      long *plDetectedDocType, long *plDstWidth, long *plDstHeight, long *plHaveCutCorners);

// The same read-out on a contiguous strip and a contiguous block of
// requested lines with the strip's bytes per line.
int QXReadCDCImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal, long lDepth,
                   long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight,
                   long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                   const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine,
                   long lIRDstBytesPerLine, long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth,
                   long *plDstHeight, long *plHaveCutCorners);

// Line pointer tables of a contiguous strip and of the requested lines
// below it, for the contiguous twins of the row-pointer read-outs.
struct CDCFlatStrip {
    QXBlock rows, reqRows;
    const uint8_t *const *ppSrc = nullptr;
    const uint8_t *const *ppSrcReq = nullptr;
    long lSrcHeightReq = 0;
};
// Builds the tables of `lines` strip lines and `reqLines` requested lines,
// `bpl` bytes apart. A requested-lines buffer without lines, or lines
// without a buffer, is dropped with a warning. 1, -2 for a missing strip,
// -9 when a table cannot be allocated; the log lines carry `source` and
// `func`, the caller's.
int cdcTableFlatStrip(CDCFlatStrip *pStrip, const uint8_t *pSrc, const uint8_t *pSrcReq, long lines, long reqLines,
                      long bpl, const char *source, const char *func);

/* ---- Whole-image steps (CDCWholeImage) ----------------------------------- */

// Erodes the dark borders of a finished document image in place; the edge
// widths (inches, top, left, right, bottom) are limited to 0.02 .. 0.5.
int QXEdgeClean(long nAdaptiveMode, long nStrong, uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq,
                long lWidth, long lHeight, long lBytesPerLine, long lXResolution, long lYResolution,
                const uint8_t *pIRImage, long lIRBytesPerLine, double dTop, double dLeft, double dRight,
                double dBottom);
// Finds a document of known size: mode 0 the laminated document of the four
// sizes, 1 the Taiwan ID card, 3 the card with its border, 2 no search. The
// rectangle is the whole image unless a document was found; every output
// pointer that is given is written on every path.
int QXLaminatorFixedSize(const uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq, long lWidth,
                         long lHeight, long lBytesPerLine, long lXResolution, long lYResolution, long lReserved,
                         long *plDoGetDoc, long *plDocType, long *plX, long *plY, long *plSizeX, long *plSizeY,
                         long lClamp, long lMode, double dDocLong, double dDocShort, double dDocBorderL,
                         double dDocBorderS);

// Fills the cut or rounded corners of a card-sized image in place (lType 0
// cut, 1 round, 2 either); 2 when the image is not card-like.
int QXFillCorner(int lType, long lFillFixedShape, uint8_t *pImage, long nBitsPerChannel, long nChannels,
                 long lChannelSeq, long lWidth, long lHeight, long lBytesPerLine, long lResolutionX, long lResolutionY,
                 double dRangeTopLeft, double dRangeTopRight, double dRangeBottomLeft, double dRangeBottomRight,
                 const long *pFillColour);
// Repairs the columns of defective sensor pixels into pDst (in place when
// pDst is pSrc[0]) and reports how many it found.
int QXFillBadPixel_2D(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *const *pSrc, uint8_t *pDst,
                      long nBitsPerChannel, long nChannels, long lChannelSeq, long lWidth, long lHeight,
                      long lSrcBytesPerLine, long lDstBytesPerLine, long lResolutionX, long lResolutionY,
                      long *plBadPixelsCount);
// The same on a contiguous source of lSrcBytesPerLine bytes per line.
int QXFillBadPixel(long lAdaptiveMode, long lRegionThr, const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel,
                   long nChannels, long lChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                   long lDstBytesPerLine, long lResolutionX, long lResolutionY, long *plBadPixelsCount);

/* ---- Front layer on whole images (CDCFrontWholeImage) -------------------- */

// Each copies the source into *pDst (allocated when null, released again on
// failure) in the output channel order and works there; (message, status).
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

/* ---- Front layer (CDCFrontLayer) ----------------------------------------- */

// Internal result to (message, status).
int32_t cdcMapResult(int r, int64_t *plStatus);
void cdcGetPlannedSize(long *plWidth, long *plHeight);
// Strip entry: a flat strip, the options in the two call records; the
// one-shot page and background-switch modes are added and then cleared.
int32_t cdcCropDeskewCont(const CDCContParam *pParam, const CDCContSideParam *pSide, long nEnableBGColor,
                          long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG, const uint8_t *pSrc,
                          long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth, long lSrcHeight,
                          long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                          long lIRBytesPerLine, int64_t *plBadPixelsCount, float *pfSkewedAngle,
                          int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);
// The strip entry on the strip's row pointers.
int32_t cdcCropDeskewCont_2D(const CDCContParam *pParam, const CDCContSideParam *pSide, long nEnableBGColor,
                             long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG,
                             const uint8_t *const *pSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth,
                             long lSrcHeight, long lSrcBytesPerLine, long lXResolution, long lYResolution,
                             const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plBadPixelsCount,
                             float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth,
                             int64_t *plDstHeight, int64_t *plStatus);
// Read-out entry: *pDst (library block or null) is grown to the output,
// which is placed centred and top-aligned in a fixed size when asked. With
// an infrared strip and pIRDst, *pIRDst (library block or null) receives
// the infrared plane in the same geometry, one byte per pixel.
int32_t cdcReadImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t **pDst, long lSrcBitsPerPixel,
                     long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                     long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRSrc,
                     const uint8_t *pIRSrcReq, uint8_t **pIRDst, long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop,
                     int64_t *plDetectedDocType, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus);

// The read-out entry on row pointers of the strip and of the requested lines.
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
