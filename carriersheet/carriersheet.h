/*
 * carriersheet.h - what the rest of the library may call of the carrier
 * sheet, two-sided merge and continuous-form-paper layer.
 */
#pragma once

#include <cstdint>

// Continuous form paper: run lock, per-side reset and the strip step that
// collects a side's strips and hands out one page when a sheet is complete.
void cfpInitLock();
void cfpDestroyLock();
void cfpRun();
void cfpRunEnd();
int32_t cfpReset(int64_t lSide, int64_t *pStatus);
int32_t cfpCheckImage(int64_t lSide);
int32_t cfpContFormPaper(int64_t lSide, int64_t lDoFinished, int64_t lDoCrop, int64_t lDisableCutting,
                         const uint8_t *pSrc, uint8_t **pDst, int64_t lBitsPerPixel, int64_t lChannelSeq,
                         int64_t lDstChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine,
                         int64_t lXResolution, int64_t lYResolution, int64_t *plDoGetDstImage, int64_t *plDstWidth,
                         int64_t *plDstHeight, int64_t *plDstBytesPerLine, float fPaperLength, int64_t lHolesNum,
                         float fOverlappedT, float fOverlappedB, int64_t *pStatus);

// Carrier-sheet and two-sided-merge state.
void m2sResetM2S();
// Non-zero when the current sheet was recognised as a carrier sheet (its
// type code).
int32_t cdcsGetIsCarrierSheet();
