/*
 * orientation.h - what the rest of the library may call of the orientation
 * engine: its entry points and template cache.
 */
#pragma once

#include <cstdint>

#include "quenderlux.h"

#include "core/QXGlobal.h"   // QXDetectAngleFn, QXAONoOpFn and the installed pointers

int32_t DetectAngle(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth, int32_t *pResultHeight,
                    int32_t angleType, int32_t aoMode, int32_t areaLeft, int32_t areaTop, int32_t areaRight,
                    int32_t areaBottom);
int32_t AONoOp();
// Releases the orientation templates (release != 0); they are rebuilt on use.
void AOTemplateCache(int32_t release);

// Resamples a 300-dpi page to the output resolution its length asks for
// (200 dpi from 157 mm, else 300) and converts it to the output mode (1, 2
// or 4); rows packed. The resolution goes to *plResult, the size to
// *pDstWidth and *pDstHeight; *ppDst is grown or allocated with
// AllocateMemory. 0, ERR_LOWMEMORY, ERR_NOTSUPPORT (gray page asked for in
// colour: copied unchanged) or a resampler or converter code.
int32_t ARMain(const uint8_t *pSrc, int32_t lWidth, int32_t lHeight, uint16_t nXRes, int32_t nBitsPerPixel,
               uint8_t **ppDst, uint32_t *pDstWidth, uint32_t *pDstHeight, uint16_t nOutMode, NIDATA *pNi,
               int64_t *plResult);
