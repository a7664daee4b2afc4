/*
 * JPGPrivate.h - what the JPEG module's own files (and its tests) share
 * beyond its face headers: the process-wide codec lock, the id claim of
 * both back ends, the header read of the run-time library, the projection
 * histogram of the crop engines and the crop engines' own helpers. No other
 * module includes it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"

// AVX2 (JPGEncoder_avx2.cpp): the encoder's forward DCT of one 8 x 8 block
// in natural order, the same values as its scalar loop. Only when
// qxCpuHas(QXCpu::AVX2).
void jpgFDCTAvx2(int32_t *d);
// The encoder's colour conversion as integer sums: for component c (Y, Cb,
// Cr) of pixel (r, g, b), (rg[c][0] r + rg[c][1] g + b[c] b + base[c]) >> 12,
// which is the sum of its three table entries, shifted, minus 128. The byte
// shuffles take red and green as 16-bit pairs and blue alone out of eight
// pixels of `bpp` bytes.
struct JPGYccKernel {
    alignas(32) uint8_t rgShuffle[32];
    alignas(32) uint8_t bShuffle[32];
    int16_t rg[3][2];
    int16_t b[3];
    int32_t base[3];
    int32_t bpp;   // 3 or 4
};
// AVX2 (JPGEncoder_avx2.cpp): converts one MCU of 8 `hs` by 8 `vs` pixels
// (chroma steps 1 or 2), rows `bpl` bytes apart, into three planes of 16
// samples a line: Y at every pixel, Cb and Cr at every `hs`-th pixel of
// every `vs`-th line, the same values as the scalar table sums.
void jpgRGBToYCbCrMCUAvx2(const uint8_t *px, size_t bpl, const JPGYccKernel &k, int32_t hs, int32_t vs,
                          int16_t planes[3][256]);
// AVX2 (JPGEncoder_avx2.cpp): the samples of one gray block (8 bytes of 8
// rows, `bpl` bytes apart), each byte minus 128.
void jpgGrayBlockAvx2(const uint8_t *px, size_t bpl, int32_t *block);
// AVX2 (JPGEncoder_avx2.cpp): bit k set when the coefficient at zig-zag
// position k of the block (natural order) is not zero.
uint64_t jpgZigZagNonZeroAvx2(const int32_t *block);
// AVX2 (JPGEncoder_avx2.cpp): one block through jpgFDCTAvx2 (in place),
// the quantisation into `out` (natural order), out = sign(x) ((|x| + half)
// r >> 32) with 32-bit reciprocals r, the same values as its scalar loop,
// and the mask of the non-zero AC positions (jpgZigZagNonZeroAvx2 without
// bit 0), which it returns. `prepared` gets each quantised value as the
// Huffman coder writes it, clamped to +-1023: its size in bits (bits 16 and
// up) and its extra bits, the value or, when negative, the value minus 1
// (low 16 bits; the coder keeps the low `size`).
uint64_t jpgTransformBlockAvx2(int32_t *block, const uint32_t *r, const uint32_t *half, int32_t *out,
                               uint32_t *prepared);
// Quantisation in 16-bit lanes, natural order: for each position a
// magnitude n (at most 2^15) gives ((n + half) m >> 16) scale >> 16, which
// is (n + half) / d for the divisor d the pair (m, scale) was chosen for
// (see the encoder's set-up, which checks that bound for every divisor).
struct JPGQuant16 {
    alignas(16) uint16_t m[64];
    alignas(16) uint16_t scale[64];
    alignas(16) uint16_t half[64];
};
// AVX2 (JPGEncoder_avx2.cpp): the forward DCT of one block in 16-bit lanes
// (the scalar loop's integers: its values of 8-bit samples stay below
// 2^14), the quantisation by `q` and the mask of the non-zero AC positions
// in zig-zag order, which it returns. `prepared` gets each quantised value
// in natural order as the Huffman coder writes it, clamped to +-1023: its
// magnitude (bits 16 and up) and its extra bits, the value or, when
// negative, the value minus 1 (low 16 bits; the coder keeps the low
// `size`); `dc` gets the quantised DC value. The rows come as 32-bit or
// 16-bit samples `stride` apart (level-shifted, -128 to 127) or as 8 gray
// bytes a row, `bpl` bytes apart.
uint64_t jpgTransformRows16Avx2(const int32_t *rows, size_t stride, const JPGQuant16 &q, uint32_t *prepared,
                                int32_t *dc);
uint64_t jpgTransformPlane16Avx2(const int16_t *rows, size_t stride, const JPGQuant16 &q, uint32_t *prepared,
                                 int32_t *dc);
uint64_t jpgTransformGray16Avx2(const uint8_t *px, size_t bpl, const JPGQuant16 &q, uint32_t *prepared, int32_t *dc);
// The same for two blocks of 16-bit rows at once (both `stride` apart, one
// table): block i's view to prepared[i], its DC value to dc[i], its mask to
// nz[i].
void jpgTransformPlanePair16Avx2(const int16_t *rows0, const int16_t *rows1, size_t stride, const JPGQuant16 &q,
                                 uint32_t (*prepared)[64], int32_t *dc, uint64_t *nz);

namespace jpgenc {
// The encoder's forward DCT of one 8 x 8 block in natural order, in place:
// jpgFDCTAvx2 when qxCpuHas(QXCpu::AVX2), else its scalar loop.
void FDCTFast(int32_t *d);
// The 16-bit divisor pairs of the encoder's quantisation table (`scaled`,
// natural order) for jpgTransformRows16Avx2; false when one of its divisors
// has no pair exact for every magnitude the transform gives.
bool SetUpQuant16(const int32_t *scaled, JPGQuant16 &q);
}  // namespace jpgenc

// The codec's process-wide lock.
void jpgLockGlobal();
void jpgUnlockGlobal();

// Claims an image id in both back ends.
int64_t jpgAssign(uint8_t *pbyImageId, int64_t *pStatus);

// The depth, size and resolutions of a JFIF stream through the run-time
// library.
int64_t jpgLibJPEGDecoderGetImageInfo(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                      int64_t *plBitsPerPixel, int64_t *plWidth, int64_t *plHeight,
                                      int64_t *plResolutionX, int64_t *plResolutionY, int64_t *pStatus);

/* ---- Projection histogram (JPGInfoSettings.cpp) ----------------------------- */

int64_t jpgPositionHistogram(const uint8_t *strip, int32_t bitsPerChannel, int32_t channels, int32_t channelSeq,
                             int32_t width, int32_t height, int32_t bytesPerLine, int32_t xResolution,
                             int32_t yResolution, int32_t nPosY, int32_t nStripLines, int32_t step,
                             int32_t *colHist, int32_t *rowHist, int32_t *profile);
int64_t jpgGetPosition(const int32_t *histogram, int32_t nLen, int32_t nHalfWin, int32_t nThreshold, int32_t nMinLen,
                       int32_t *pnPos1, int32_t *pnPos2);

namespace jpgcrop {

constexpr int32_t kStripLines = 128;
constexpr size_t kMiB = size_t{1} << 20;

void MakePad(const int64_t *padRGB, Plan &plan);

// Histogram pass over every line of the page: the content rectangle.
bool FindRange(PageReader &reader, const Layout &layout, int32_t width, int32_t height, int32_t xRes,
               int32_t yRes, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom, Fail &fail);

// Quality byte set-up: the sampling index must be below 4 for JPEG output.
bool SamplingValid(int32_t quality);

// The output lines of a crop engine (the pointers that are given), then
// its status and message; returns the message.
int64_t EngineOut(int32_t isJpegOut, const int64_t *plDesWidth, const int64_t *plDesHeight,
                  const uint64_t *pulJpegSizeDes, const int64_t *plDesBytesPerLine, int64_t msg, int64_t status,
                  int64_t *pStatus);

}  // namespace jpgcrop
