/*
 * pipeline.h - the pipeline layer between the exports and the engines: the
 * INT_ workers and the compositions of engines that the exports run. A
 * worker does the export's whole work without the export's own entry and
 * exit lines, so that the crop routes, the flatbed hand-out and the JPEG
 * crop runs can chain them on their own pages. Only api/ includes this
 * header.
 */
#pragma once

#include <cstdint>

#include "core/quenderlux_types.h"
#include "cropdeskew/CDCRecords.h"
#include "jpeg/JPGCrop.h"

/* ---- Crop workers, JPEG crop runs and the workers they chain ----------------- */

// The crop engine plans no output side longer than this (pixels): a fixed
// output size beyond it is refused (ERR_BADVALUE, QS_ILLEGALDATA).
constexpr uint32_t kCropLargestOutputSide = 65535;

// Sheet-fed crop and deskew: the strip call of one page side, its read-out,
// and the two chained for a whole page (the exports of the same names).
int32_t INT_DeskewCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                           int64_t *pStatus, int64_t *plSrcRequestLines);
int32_t INT_GetDeskewCropContImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrcRequest,
                                   int64_t *pStatus, int64_t lSrcRequestLines);
int32_t INT_DeskewCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus);
// The sheet-fed path of DeskewCropOnlyDetectAngle (the export has checked
// its pointers, the mode and the scan type): one record in (*pDes)[0].
int32_t INT_DeskewCropOnlyDetectAngleSheetFed(unsigned char *pSrc, DocumentRecord **pDes, NIDATA *pNi,
                                              int64_t *pStatus);
// The same for a page given as a band list (DeskewCropOnlyDetectAngle_MB).
int32_t INT_DeskewCropOnlyDetectAngleSheetFedMB(int32_t lBandNum, const MULTIBANDIMAGE *pBands, DocumentRecord **pDes,
                                                NIDATA *pNi, int64_t *pStatus);
// The sheet-fed path of SwitchBackground: DeskewCrop with the engine's
// background-switch mode for both halves.
int32_t INT_SwitchBackgroundSheetFed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                                     int64_t *pStatus);
// Edge clean-up of a finished image (the export EdgeCleanup).
int32_t INT_EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);

// The page's quarter turn, and unless only detection is asked the page
// turned upright (the export AutoOrientation; the whole-page crop runs it
// on a small finished document).
int64_t INT_AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, int64_t *pStatus);

// The page's document type (the export DocumentType, with its lines): the
// message, the status in *pStatus when given.
int64_t INT_DocumentType(const unsigned char *pSrc, NIDATA *pNi, int64_t *pStatus);
// A 300-dpi page resampled to the resolution its length asks for, the dpi
// in the status (the export AutoResolution, with its lines).
int64_t INT_AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, int64_t *pStatus);

// Background processing of a page into *pDes (the export BackgroundProcess,
// with the worker's own entry and exit lines); the status in *pStatus when
// given.
int32_t INT_BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus);

// JPEG coding of a page and decoding of a stream, with the exports' entry
// and exit lines (the exports JpegEncoder and JpegDecoder; the JPEG crop
// run codes its pages through them).
int64_t INT_JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize,
                        int64_t *pStatus);
int64_t INT_JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize,
                        int64_t *pStatus);

// Crops and deskews a page given whole, or the page stored under the id in
// NIDATA.OutImage.JpegImageId strip by strip (status -1036 while strips remain).
int64_t jpgQXJpegCrop(int32_t lDoSetLongPage, int32_t lIsContScan, int32_t lDoDirectJpegOutput, uint8_t *pSrc,
                      uint64_t ulSrcJFIFSize, uint8_t *pSrcRequest, uint64_t ulSrcRequestJFIFSize,
                      int64_t lSrcRequestLines, uint8_t **pDes, uint64_t *pulDesJFIFSize, NIDATA *pNi,
                      DOCINFO *pDocInfo, int64_t *pStatus);
int64_t jpgQXJpegCropStrip(int32_t lDoSetLongPage, int32_t lIsContScan, uint8_t *pSrcRequest,
                           uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, uint8_t **pDes,
                           uint64_t *pulDesJFIFSize, int64_t *plDesStripHeight, NIDATA *pNi, DOCINFO *pDocInfo,
                           int64_t *pStatus);

/* ---- Workers of the threshold, ID-card and two-sided merge exports ------- */

// Binarises the page of pNi into the caller's 1-bit buffer *pDes (and G4
// codes it when BW.Compression asks), as the export lThreshold does.
int32_t INT_lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
// Both sides of an ID card cropped as a duplex pair (the export TaiwanIDCard,
// which writes the entry lines and the exit line): the message, and the
// status in *pStatus (never null).
int32_t INT_TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2,
                         NIDATA *pNi, int64_t *pStatus);
// Both sides of a duplex sheet in one image (the export Merge2Side, which
// writes the entry and exit lines): the message, and the status in
// *pStatus (never null).
int32_t INT_Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2,
                       int64_t *pStatus);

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

/* ---- JPEG crop store (JPGQXJpegCrop.cpp) ----------------------------------- */

// Crop ids 1..32 and the strip store of the JPEG crop exports: a page is
// given strip by strip under an id; JPEG strips are joined without decoding,
// raw strips kept as lines or re-encoded through the encoder worker.
void jpgQXReset(uint8_t *pbyId, int32_t all);
int32_t jpgQXIdAssigned(uint8_t id);   // 1 for an id 1..32 that names a page
int64_t jpgQXAssignedImageId(uint8_t *pbyId, int64_t *pStatus);
int64_t jpgQXSetInput(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpeg, int32_t lDoDirectJpegOut,
                      int32_t lIsCompactMode, int32_t lIsJpegOut, uint8_t byJpegQuality, const uint8_t *pSrc,
                      uint64_t ulSrcJFIFSize, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                      int32_t lHeight, int32_t lWidthStep, int32_t lResolutionX, int32_t lResolutionY,
                      int64_t *pStatus);
int64_t jpgQXFinishInput(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpegOut, uint8_t byJpegQuality,
                         int64_t *pStatus);
JPGCrop *jpgQXCropRecord(int32_t id);      // record of an assigned id 1..32, else null
JPGCropImage *jpgQXCreateImage(uint8_t byId, int64_t size, JPGCropImage *before);
int32_t jpgQXDoJpegResize(JPGCropImage *node, int64_t add);
// Lines per JPEG strip made from raw lines of `width` pixels (0 past 65535).
int32_t jpgQXConvertStripHeight(int64_t width);
// Where a JPEG strip's parts lie: SOF0 height field, DRI interval field (or
// -1), end of the SOS segment, end of the entropy-coded data. JPGMsg_Ok, or
// JPGMsg_NotSupport for a stream whose segments do not lead to SOF0 and SOS.
struct JPGStripLayout {
    int64_t sofHeightPos, driPos, headerEnd, dataEnd, sosPos;
    uint32_t layoutHash;
};
int64_t jpgQXAnalyseStrip(const uint8_t *s, uint64_t size, JPGStripLayout *out);

/* ---- Crop runs (JPGQXJpegCropRun.cpp) --------------------------------------- */

// Lines of the next page of a side already given as request lines (front 0,
// rear 1) in continuous scanning (JpegCropContEx); for tests.
int64_t jpgQXHandedOverLines(int32_t side);
