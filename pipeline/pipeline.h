/*
 * workers.h - the INT_ workers of the API layer that modules call. They run
 * the export's whole work without its outer entry and exit lines, so that a
 * module pipeline (colour dropout, JPEG crop, the crop-deskew output stage)
 * can chain them on its own pages. Modules include this header and
 * api/quenderlux.h, nothing else of api/.
 */
#pragma once

#include <cstdint>

#include "api/quenderlux.h"

// Binarises the page of pNi into the caller's 1-bit buffer *pDes (and G4
// codes it when BW.Compression asks), as the export lThreshold does.
int32_t INT_lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);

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
// Both sides of an ID card cropped as a duplex pair (the export TaiwanIDCard).
int32_t INT_TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2,
                         NIDATA *pNi, int64_t *pStatus);
// Edge clean-up of a finished image (the export EdgeCleanup).
int32_t INT_EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
// Both sides of a duplex sheet in one image (the export Merge2Side).
int32_t INT_Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2,
                       int64_t *pStatus);
