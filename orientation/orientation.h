/*
 * orientation.h - what the rest of the library may call of the orientation
 * engine: its entry points, template cache and the resolution choice; the
 * engine's own records and steps are in AOLib.h.
 */
#pragma once

#include <cstdint>

#include "core/quenderlux_types.h"

#include "core/QXGlobal.h"   // QXDetectAngleFn, QXAONoOpFn and the installed pointers

int32_t DetectAngle(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth, int32_t *pResultHeight,
                    int32_t angleType, int32_t aoMode, int32_t areaLeft, int32_t areaTop, int32_t areaRight,
                    int32_t areaBottom);
int32_t AONoOp();
// The engine's main routine for callers inside the library: colour code 1,
// 2, 4 or 8 (1, 8, 24 or 32 bits; only 1-bit rows use bytesPerLine, the
// others are packed); the two areas (all 0: none) pool their votes. *pAngle
// gets the degrees the content is turned clockwise (the vote peak), or -1.0
// when the votes decide nothing. 0, ERR_LOWMEMORY or ERR_BADVALUE.
int32_t AOP_Main(const uint8_t *image, int32_t width, int32_t height, uint16_t resolution, int32_t colourCode,
                 int32_t bytesPerLine, int32_t reserved, int32_t mode, int32_t left1, int32_t top1, int32_t right1,
                 int32_t bottom1, int32_t left2, int32_t top2, int32_t right2, int32_t bottom2, double *pAngle);
struct AOContourTemplate;
// The outline templates: mode 0 builds them on first use and returns the
// block, 1 releases it (they are rebuilt on the next use), any other mode
// returns the current block.
AOContourTemplate *AOTemplateCache(int32_t mode);

// Resamples a 300-dpi page to the output resolution its length asks for
// (200 dpi from 157 mm, else 300) and converts it to the output mode (1, 2
// or 4); rows packed. The resolution goes to *plResult, the size to
// *pDstWidth and *pDstHeight; *ppDst is grown or allocated with
// AllocateMemory. 0, ERR_LOWMEMORY, ERR_NOTSUPPORT (gray page asked for in
// colour: copied unchanged) or a resampler or converter code.
int32_t ARMain(const uint8_t *pSrc, int32_t lWidth, int32_t lHeight, uint16_t nXRes, int32_t nBitsPerPixel,
               uint8_t **ppDst, uint32_t *pDstWidth, uint32_t *pDstHeight, uint16_t nOutMode, NIDATA *pNi,
               int64_t *plResult);
