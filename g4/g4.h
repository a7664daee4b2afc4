/*
 * g4.h - what the rest of the library may call of the G4 encoder: the entry
 * that replaces a finished 1-bit page by its CCITT T.6 (G4) stream, bare or
 * behind a 168-byte TIFF header, the TIFF wrapper itself, and the page coder
 * under both.
 *
 * 1-bit pages here have the first pixel of each byte in its most significant
 * bit, and a set bit is a white pixel. The G4 stream is packed the same way.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"

// Size of the TIFF header that SaveG4TiffBuffer puts in front of a stream.
constexpr uint32_t G4_TIFF_HEADER_BYTES = 168;

// Name of the TIFF-wrapped copy of each result, written into the debug
// directory while debug image dumps are on.
inline constexpr const char G4_TIFF_DUMP_NAME[] = "C:\\Image_G4test.tif";

// Codes the 1-bit page SrcBWRawData (width *plWidth, height *plHeight,
// lBytesPerLine bytes per row) as a G4 stream and replaces the caller's block
// *ppOut by a new AllocateMemory block that holds it: behind the TIFF header
// when pNi->OutImage.BW.Compression is 1, bare when it is 2. The output size,
// header included, goes to the three G4 size bytes of pNi (low 24 bits).
// plWidth and plHeight point to 32-bit values that need not be aligned (the
// callers pass &pNi->OutImage.ImageWidth and &pNi->OutImage.ImageHeight).
// The source may be the very block that *ppOut holds.
// Returns 0; ERR_BADVALUE for a null pointer, a width, height or stride below
// 1, a stride below (width + 7) / 8, or width x height of 2^30 or more (nothing
// changed); ERR_NOTSUPPORT when Compression is neither 1 nor 2 (nothing
// changed); ERR_LOWMEMORY when memory runs out (when the output block itself
// cannot be had, the old block is already released and *ppOut is null).
int32_t SaveBWToG4Tiff(const unsigned char *SrcBWRawData, const void *plWidth, const void *plHeight,
                       int64_t lBytesPerLine, int64_t lXRes, int64_t lYRes, NIDATA *pNi, unsigned char **ppOut);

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

// Length in bits of the T.6 coding of one row of w pixels, from its changing
// elements `changes` (positions whose colour differs from the pixel before,
// an imaginary white pixel before the first, in ascending order, followed by
// at least three entries equal to w): against the row above when
// `reference` (its changing elements, laid out the same way) is given, by
// the first-row rules of G4CodePage otherwise. Nothing is written; the same
// mode rules and run tables as G4CodePage decide every length. 0 for a null
// list or w below 1.
uint64_t G4CountLineBits(const int32_t *changes, const int32_t *reference, int32_t w);
