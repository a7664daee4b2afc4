/*
 * g4.h - what the rest of the library may call of the G4 encoder: the entry
 * that replaces a finished 1-bit page by its CCITT T.6 (G4) stream, bare or
 * behind a 168-byte TIFF header, and the bit count of one coded line that
 * the blank-page estimate uses. The TIFF wrapper and the page coder under the
 * entry are in G4Lib.h.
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


// Length in bits of the T.6 coding of one row of w pixels, from its changing
// elements `changes` (positions whose colour differs from the pixel before,
// an imaginary white pixel before the first, in ascending order, followed by
// at least three entries equal to w): against the row above when
// `reference` (its changing elements, laid out the same way) is given, by
// the first-row rules of G4CodePage otherwise. Nothing is written; the same
// mode rules and run tables as G4CodePage decide every length. 0 for a null
// list or w below 1.
uint64_t G4CountLineBits(const int32_t *changes, const int32_t *reference, int32_t w);
