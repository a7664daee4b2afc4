/*
 * CDCEngine.h - private to the crop-deskew engine: helpers its files share
 * (checked block sizes, the engine's rounding), the stores that only the
 * engine's own layers call, and the steps of the card dark-border cut.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"
#include "cropdeskew/CDCRecords.h"
#include "cropdeskew/cropdeskew.h"

// A working block of `size` bytes from the internal allocator, or null when
// the size is missing (overflowed), over the allocator's limit or refused.
inline void *cdcAllocChecked(std::optional<size_t> size) {
    if (!size || *size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemoryInternal(nullptr, *size ? *size : 1, 0);
}

// Truncation after adding 0.5, as the engine rounds.
inline int32_t cdcRnd(double v) { return static_cast<int32_t>(v + 0.5); }

void cdcStoreBgSteps(long side, const CDCBgSteps &steps);
int cdcGetCSInstance();

/* ---- Card dark-border cut ------------------------------------------------- */

// The dark-rim depth of one side of a card, measured in a band of depth
// lines (cdcCutDarkBorder, declared with the page records, runs it per side).
int32_t cdcCutBorderIndep(int32_t nSide, int32_t *pnCutLength, const uint8_t *pLum, double dAngle,
                          int32_t nBorderAlong, int32_t nBorderAcross, int32_t nRangeBeg, int32_t nRangeEnd,
                          int32_t nStartDepth, int32_t nDirection, ptrdiff_t nPixelStep, ptrdiff_t nLineStep,
                          int32_t nExtentAlong, int32_t nDepthLines, int32_t nExtentAcross, int32_t nFixedBits,
                          int32_t nCloseCount, int32_t nOpenCount, int32_t nRunThreshold, int32_t nAreaThreshold,
                          int32_t nMaxCut, int32_t nMinLightLines);
