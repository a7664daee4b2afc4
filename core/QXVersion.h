/*
 * QXVersion.h - the library's version text and the two routines that read
 * it: the text written without blanks and with points for commas, and the
 * comparison of a given version with the library's. Kept on the ground
 * floor because the lifecycle exports and the workers of the pipeline
 * (Merge2Side's settings) both read the version.
 */
#pragma once

#include <cstdint>

// Clears size bytes of buffer and copies the version text into it without
// blanks and with each comma as a point, at most size characters; returns
// the number written (0 for a null buffer or size below 1).
int32_t GetVersionString(int32_t size, char *buffer);
// 1 when the library is at least version a.b.c.d, 0 when it is older, -1
// when the version text holds no number.
int32_t CompareVersion(int32_t a, int32_t b, int32_t c, int32_t d);
