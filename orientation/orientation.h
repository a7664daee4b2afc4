/*
 * orientation.h - what the rest of the library may call of the orientation
 * engine: its entry points and template cache.
 */
#pragma once

#include <cstdint>

#include "core/QXGlobal.h"   // QXDetectAngleFn, QXAONoOpFn and the installed pointers

int32_t DetectAngle(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth, int32_t *pResultHeight,
                    int32_t angleType, int32_t aoMode, int32_t areaLeft, int32_t areaTop, int32_t areaRight,
                    int32_t areaBottom);
int32_t AONoOp();
// Releases the orientation templates (release != 0); they are rebuilt on use.
void AOTemplateCache(int32_t release);
