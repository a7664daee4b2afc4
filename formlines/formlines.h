/*
 * formlines.h - what the rest of the library may call of form-line removal:
 * the driver behind the FormLinesRemoval export. Its results are the
 * toolkit's codes (KT_SUCCESS, KT_PARAERROR, KT_LOWMEMORY in
 * toolkit/toolkit.h). The records, passes and steps of the module are
 * declared in formlines/FLRLib.h, for the module's own sources and tests.
 */
#pragma once

#include <cstdint>

// Removes the form lines of the kinds asked for (1 horizontal, 2 vertical,
// 3 both) from a 1-bit page; the cleaned page goes to *out (allocated with
// AllocateMemory when null) with its stride in *outBpl. minLength is in
// pixels at 300 dpi, -1 for the default.
int32_t FLRmain(const uint8_t *src, int32_t width, int32_t height, int32_t bytesPerLine, uint16_t resolution,
                uint8_t **out, uint16_t *outBpl, uint8_t lineType, int16_t minLength);
