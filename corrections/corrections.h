/*
 * corrections.h - what the rest of the library may call of the geometry and
 * calibration corrections: the image-magnification calibration and colour
 * registration.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenderlux.h"

void IM_Initialize();
void IM_Terminate();

// Neutralises the colour fringes of a 24-bit page (rows `stride` bytes
// apart) into *pDes (the caller's block grown, or a new AllocateMemory
// block); sets OutImage.ImageWidth and ImageHeight. 0 or ERR_LOWMEMORY
// (status QS_LOWMEMORY).
int64_t ColorRegistrationMain(const uint8_t *pSrc, uint8_t **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
// The raster pass itself: dst gets the corrected copy of src.
void crColorRegistrationPass(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, size_t stride);
