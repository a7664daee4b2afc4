/*
 * flatbed.h - the flatbed paths of the crop-deskew exports (InterfaceFlatbed.cpp):
 * a flatbed page goes to multi-document cropping, the first document is
 * handed out at once and GetMultipleImage hands out the others.
 */
#pragma once

#include <cstdint>
#include <ctime>

#include "core/quenderlux_types.h"

// The flatbed branch of INT_DeskewCrop (its pointer and mode checks done).
int32_t INT_DeskewCropFlatbed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                              int64_t *pStatus);
// GetMultipleImage's worker: the MultiStream images first, then the waiting documents.
int32_t INT_GetMultipleImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                             int64_t *pStatus);
// A lid-open flatbed page: the lamp-on page minus the lamp-off gray image.
int32_t INT_DeskewCrop_FB_NoUpperCover(unsigned char *pSrc, unsigned char *pSrcLightOff, unsigned char **pDes,
                                       NIDATA *pNi, DOCINFO *pDocInfo, void *pReserved, int64_t *pStatus);
// SwitchBackground on a flatbed page (pNi given, ScanType FLATBED): the
// export's whole answer, first document only.
int32_t qxSwitchBackgroundFlatbed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                                  int64_t *pStatus);
// The flatbed path of the angle exports (entry checks done): a flat page
// (pSrc) or bands. entryTime names the analysis upload.
int32_t qxDetectAngleFlatbed(const char *func, unsigned char *pSrc, MULTIBANDIMAGE *pBands, int32_t lBandNum,
                             DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus,
                             time_t entryTime);
