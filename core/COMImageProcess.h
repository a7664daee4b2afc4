/*
 * COMImageProcess.h - the shared image routines of the core services that
 * the algorithm modules call: colour and bit-depth conversions, quarter and
 * half turns, the gray tone curve.
 *
 * All routines work on packed caller buffers without region offsets; the
 * callers cut out their region first. Gray is one byte per pixel (0 black,
 * 255 white), colour three bytes per pixel in the buffer's order, 1-bit rows
 * hold eight pixels per byte with the leftmost pixel in the top bit and a 1
 * bit for light pixels.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenderlux.h"

/* ---- Colour and bit-depth conversions, rotation, tone curve ------------- */

// Colour filter codes of Color2Gray (OutImage.Gray.ColorFilter) and Color2BW:
// 0 weighted gray (3 b0 + 6 b1 + b2) / 10, 2 byte 1, 3 byte 2, else byte 0.
constexpr int32_t QXFILTER_WEIGHTED = 0;

// Angles of RotateImage, 1/128 degree.
constexpr int32_t QXANGLE_0 = 0;
constexpr int32_t QXANGLE_CCW90 = 11520;
constexpr int32_t QXANGLE_180 = 23040;
constexpr int32_t QXANGLE_CW90 = 34560;

// Colour page of InImage.Pixel x InImage.Line packed pixels to gray by
// OutImage.Gray.ColorFilter; 8-bit input is copied. Writes OutImage.ImageWidth
// and ImageHeight. 0, or ERR_BADVALUE / ERR_NOTSUPPORT for a missing buffer
// or a depth other than 8, 24 and 32.
int32_t Color2Gray(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi);

// Gray rows (inBytesPerLine pixels each) to 1-bit rows of outBytesPerLine
// bytes: a bit is 1 where the pixel is at least the threshold; the last,
// partial byte is filled with bits of the background, the rest of the row
// with the background byte. 0, or ERR_BADVALUE for bad buffers or sizes.
int32_t Gray2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                int32_t threshold, int32_t background);

// As Gray2BW for rows of packed 3-byte pixels, each reduced by the filter.
int32_t Color2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                 int32_t threshold, int32_t background, int32_t filter);

// Turns a 1-, 8- or 24-bit image by a quarter turn (11520 counter-clockwise,
// 34560 clockwise), a half turn (23040) or not at all (0, a copy). With
// *ppDst == pSrc the result replaces the source; otherwise *ppDst gets a
// zero-filled AllocateMemory block (the block passed in is reused). Writes
// the output stride, width and height. 0 (also for other angles and depths,
// which change nothing), QS_LOWMEMORY, QS_ILLEGALDATA when an in-place 1-bit
// quarter turn does not fit the source block, ERR_BADVALUE for bad arguments.
int32_t RotateImage(uint8_t *pSrc, uint8_t **ppDst, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight,
                    int32_t angle);

// 256-entry gray tone table from brightness and contrast (percent, 100
// neutral), highlight and shadow input levels, gamma (100 = 1.0) and invert.
void BuildToneCurve(uint8_t *table, int32_t brightness, int32_t contrast, int32_t highlight, int32_t shadow,
                    uint16_t gamma, int32_t invert);
