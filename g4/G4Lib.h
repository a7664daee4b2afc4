/*
 * G4Lib.h - private to the G4 coder: the records and operations that only
 * the module's own files (and its tests) use. The rest of the library goes
 * through g4.h.
 */
#pragma once

#include "g4/g4.h"

/* ---- Records and helpers of the module -------------------------------- */

// Size of the TIFF header that SaveG4TiffBuffer puts in front of a stream.
constexpr uint32_t G4_TIFF_HEADER_BYTES = 168;
// Name of the TIFF-wrapped copy of each result, written into the debug
// directory while debug image dumps are on.
inline constexpr const char G4_TIFF_DUMP_NAME[] = "C:\\Image_G4test.tif";


// Writes the 168-byte single-strip TIFF header (host byte order, Compression
// 4, no RowsPerStrip, FillOrder or ResolutionUnit entry) followed by the
// dataSize bytes of data into out, which must hold 168 + dataSize bytes and
// not overlap data, and, when fileName is not null, the same bytes to that
// file. bitsPerPixel is 1, 8 or 24 and samplesPerPixel 1 or 3. When
// bytesPerLine is below the least stride of the width, the header's width is
// bytesPerLine * 8 / bitsPerPixel. Returns 0 (also when the file cannot be
// written, which is logged); ERR_BADVALUE for null data or output, a width,
// height or bytesPerLine below 1; ERR_NOTSUPPORT for another depth or sample
// count. A refusal leaves out untouched and writes no file.
int32_t SaveG4TiffBuffer(const uint8_t *data, int32_t width, int32_t height, int32_t bytesPerLine,
                         int16_t bitsPerPixel, int16_t samplesPerPixel, uint32_t xRes, uint32_t yRes,
                         const char *fileName, uint8_t *out, uint32_t dataSize);
// Codes h rows of w pixels of a 1-bit page (rows `stride` bytes apart, at least
// (w + 7) / 8) as T.6 code bits: the first row with horizontal modes and a
// closing V0 only, every later row by the T.6 procedure against the row above,
// then EOFB. The bits are packed into `code` (taken here and grown as needed),
// first bit in the most significant bit, the last byte completed with 0 bits.
// Returns the number of code bits, EOFB included (24 alone when w or h is below
// 1), or 0 when memory runs out.
uint64_t G4CodePage(const uint8_t *src, int32_t w, int32_t h, size_t stride, QXBlock &code);
