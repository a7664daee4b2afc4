/*
 * recognition.h - what the rest of the library may call of document
 * recognition: document type, patch codes (reader, sheet creator, hooks),
 * China ID card detection, the barcode back end and the machine-readable-zone
 * reader.
 */
#pragma once

#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Document type ------------------------------------------------------ */

// Document types written through plDocType.
constexpr int64_t QXDTType_None = 0;
constexpr int64_t QXDTType_Text = 1;
constexpr int64_t QXDTType_Photo = 2;
constexpr int64_t QXDTType_Mixed = 3;
constexpr int64_t QXDTType_Card = 4;

int32_t dtDTDocumentType(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                         int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                         int64_t *plDocType, int64_t *plStatus);
int32_t dtDTDocumentType_Tranquell(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                                   int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                                   int64_t lPhotoThreshold, int64_t *plDocType, int64_t *plStatus);

/* ---- Patch codes ---------------------------------------------------------- */

void pcrInitHook();
void pcrTerminateHook();
void pcrEnterHook();
void pcrResetHook();

// Reads the patch code of a page: message code, *pStatus the type's status
// (QS_PATCH1 .. QS_KODAKPATCH6), 0 or QS_NORESULT.
int32_t pcrPatchCodeReader(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                           int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                           int64_t *pStatus);
// Draws the sheet of the patch-code status lType into *pDst (allocated when
// null), stride into *plBytesPerLine.
int32_t pcrPatchCodeCreator(int64_t lType, uint8_t **pDst, int64_t *plBytesPerLine, int64_t lBitsPerPixel,
                            int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lXResolution,
                            int64_t lYResolution, int64_t *pStatus);

/* ---- China ID card -------------------------------------------------------- */

// 1 when the image shows a China ID card (front or rear), 0 when not, or a
// negative message code (a QXScaling status when resampling fails).
int32_t DetectChinaIDCardMain(const uint8_t *pSrc, int32_t lWidth, int32_t lHeight, uint16_t lResolution,
                              int64_t *plStatus, const NIDATA *pNi);

/* ---- Barcode back end ----------------------------------------------------- */

// Hands the page as a device-independent bitmap to the attached recogniser
// and returns its barcodes in *ppResult; 0 with nothing written when none is
// attached.
int64_t BarcodeRecognize(const uint8_t *pSrc, BarcodeResult **ppResult, const NIDATA *pNi, const BarcodeParam *pRequest,
                         int64_t *pStatus);
// Opens the recogniser plug-in at an absolute path (1 loaded, 0 not) and
// closes it again.
int32_t BarcodeLoadEngine(const char *path);
void BarcodeUnloadEngine();

/* ---- Machine-readable zone ------------------------------------------------ */

// Reads the zone of a page into a cleared result record: 0 or a negative
// reader code (-4001 memory, -4002 not found or unsupported, -4005 no models).
int32_t MRDDataInitialize(MRDRESULT *pResult);
int32_t MRDOptionalStep(MRDRESULT *pResult);
int32_t MRDMachineReadableDetection(const uint8_t *src, int32_t width, int32_t height, int32_t stride,
                                    int32_t resolution, uint8_t mode, MRDRESULT *pResult);
// Releases the arrays of a filled result record and clears it; returns 0.
int32_t MRDFreeMemory(MRDRESULT *pResult);
// Loads the character models ("./MRDAllDatabase", then beside the library)
// once: 0 or -8. The terminal step releases them again.
int32_t MRTDReaderInitialize();
int32_t MRTDReaderTerminal();
