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

#include "api/quenderlux.h"

/* ---- Crop workers, JPEG crop runs and the workers they chain ----------------- */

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
