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

/* ---- Model variant ------------------------------------------------------- */

// Selects the variant pipelines of document-type detection, blank-page
// detection and photo-gray enhancement; cleared by the last termination and
// at unload.
extern int32_t nModelVariant;
