/*
 * RCGLib.h - private to the document recognition module: the records and
 * operations that only the module's own files (and its tests) use. The rest
 * of the library goes through recognition.h.
 */
#pragma once

#include "recognition/recognition.h"

/* ---- Document type ------------------------------------------------------ */

int32_t dtCheckPhoto(const uint64_t *pulHist, int64_t lHistBins, uint64_t ulCount, int64_t lPhotoThreshold,
                     int32_t *pnIsPhoto, int64_t *plStatus);

/* ---- China ID card -------------------------------------------------------- */

// Gray from packed 3-byte pixels (8-bit input is copied).
int32_t DQColor2Gray(uint8_t *dst, const uint8_t *src, int32_t wR, int32_t wG, int32_t wB, int32_t lBitsPerPixel,
                     int32_t filter, int32_t pixels, int32_t lines);

/* ---- Barcode back end ----------------------------------------------------- */

// The bitmap handed to the recogniser and its row stride.
size_t bcBitmapStride(const NIDATA *pNi);
uint8_t *bcBuildBitmap(const uint8_t *pSrc, const NIDATA *pNi, size_t *pSize);
int64_t bcConvertAnswer(uint8_t *answer, size_t answerSize, BarcodeResult **ppResult, int64_t *pStatus);
