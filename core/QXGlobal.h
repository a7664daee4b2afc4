/*
 * QXGlobal.h - process-wide state that several modules read: the
 * initialisation count, the library's global lock, the orientation entry
 * points and the model-variant flag. The lifecycle of the API layer drives
 * them (load, counted initialisation and termination, unload); modules only
 * read them or take the lock.
 */
#pragma once

#include <cstdint>

/* ---- Initialisation count ------------------------------------------------ */

// Initialisations not yet terminated; changed only by the lifecycle, under
// its own mutex.
extern int32_t nQXInitializeCount;
int GetInitializeCount();

/* ---- Global lock --------------------------------------------------------- */

// Created at load and by the JPEG lock set-up, destroyed at unload and by
// the last termination; a created flag guards both.
void InitGlobalLock();
void DestroyGlobalLock();
// Take and release the global lock; both do nothing while it is not created.
void LockGlobalMutex();
void UnlockGlobalMutex();

/* ---- Orientation entry points -------------------------------------------- */

using QXDetectAngleFn = int32_t (*)(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width,
                                    int32_t height, int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth,
                                    int32_t *pResultHeight, int32_t angleType, int32_t aoMode, int32_t areaLeft,
                                    int32_t areaTop, int32_t areaRight, int32_t areaBottom);
using QXAONoOpFn = int32_t (*)();

// Installed by the first initialisation; null before it, never cleared.
extern QXDetectAngleFn pfnDetectAngle;
extern QXAONoOpFn pfnAONoOp;

// The orientation engine's main routine as the camera crop-deskew module
// calls it: (image, width, height, dpi, colour code 1/2/4/8, bytes per line
// (1-bit only), 0, recognition mode, first area l, t, r, b, second area l,
// t, r, b, angle out: 0..359 or -1.0). Null until the engine installs it;
// the camera finders then answer ERR_NOTSUPPORT.
using QXAOPMainFn = int32_t (*)(const uint8_t *image, int32_t width, int32_t height, uint16_t dpi, int32_t colour,
                                int32_t bytesPerLine, int32_t reserved, int32_t mode, int32_t l1, int32_t t1, int32_t r1,
                                int32_t b1, int32_t l2, int32_t t2, int32_t r2, int32_t b2, double *angle);
extern QXAOPMainFn pfnAOPMain;

/* ---- Model variant ------------------------------------------------------- */

// Selects the variant pipelines of document-type detection, blank-page
// detection and photo-gray enhancement; cleared by the last termination and
// at unload.
extern int32_t nModelVariant;
