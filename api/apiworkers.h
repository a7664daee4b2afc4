/*
 * apiworkers.h - the workers that stay beside their exports in api/: the
 * threshold worker, the ID-card pair (which calls the export DeskewCrop)
 * and the two-sided merge.
 */
#pragma once

#include <cstdint>

#include "api/quenderlux.h"

// Binarises the page of pNi into the caller's 1-bit buffer *pDes (and G4
// codes it when BW.Compression asks), as the export lThreshold does.
int32_t INT_lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
// Both sides of an ID card cropped as a duplex pair (the export TaiwanIDCard).
int32_t INT_TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2,
                         NIDATA *pNi, int64_t *pStatus);
// Both sides of a duplex sheet in one image (the export Merge2Side, which
// writes the entry and exit lines): the message, and the status in
// *pStatus (never null).
int32_t INT_Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2,
                       int64_t *pStatus);
