/*
 * JPGDecoderPrivate.h - what the parts of the own baseline JPEG decoder share
 * (parser JPGDecoder.cpp, entropy decoding and inverse DCT
 * JPGDecoderEntropy.cpp, colour conversion JPGDecoderColour.cpp, strip
 * decoding JPGDecoderStrip.cpp): the bit reader of the entropy-coded data,
 * the MCU decoders and the colour tables. Only those files include it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "jpeg/JPGCodec.h"

namespace jpgdec {

// Reader of one entropy-coded segment (stuffing and markers already removed).
struct BitReader {
    const uint8_t *d;
    uint32_t size;
    uint32_t bytePos;   // next byte to load
    uint64_t acc;       // bits left-aligned
    int nbits;

    void start(const JPGECS *seg) {
        d = seg->pData;
        size = seg->ulSize;
        bytePos = seg->ulBytePos;
        acc = 0;
        nbits = 0;
        refill();
        consume(static_cast<int>(seg->ulBitPos));
    }
    void store(JPGECS *seg) const {
        const uint64_t used = consumed();
        seg->ulBytePos = static_cast<uint32_t>(used >> 3);
        seg->ulBitPos = static_cast<uint32_t>(used & 7);
    }
    uint64_t consumed() const { return static_cast<uint64_t>(bytePos) * 8 - static_cast<uint64_t>(nbits); }
    bool exhausted() const { return consumed() > static_cast<uint64_t>(size) * 8; }
    // Keeps at least 32 bits ready: one code (16) with its extra bits (11).
    inline void refill() {
        if (nbits >= 32) return;
        const int take = (63 - nbits) >> 3;
        if (bytePos <= size) {
            // The buffer has 8 zero bytes behind its data, so this load stays inside it.
            uint64_t w;
            memcpy(&w, d + bytePos, 8);
            w = __builtin_bswap64(w);
            acc |= w >> nbits;
        }
        bytePos += static_cast<uint32_t>(take);
        nbits += take * 8;
    }
    inline void consume(int n) {
        acc <<= n;
        nbits -= n;
    }
    inline uint32_t get(int n) {   // n 1..16
        const uint32_t v = static_cast<uint32_t>(acc >> (64 - n));
        consume(n);
        return v;
    }
};

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Decode one MCU into `dst` (comps bytes per pixel, bpl bytes per line).
// They work on a local copy of the reader so that its state stays in
// registers (stores through the byte output could alias it otherwise).
// `coef` is a block of 64 zeros that the caller keeps; it is zero again on
// return.
// `avx2` is qxCpuHas(QXCpu::AVX2), asked once by the caller for the whole
// image instead of once a block.
int64_t jpgDecodingHuff(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC, int32_t *coef,
                        bool avx2);
// One MCU read and dropped: the reader and the DC predictors move on as for
// jpgDecodingHuff, with no transform and no output.
int64_t jpgSkipHuff(BitReader &reader, const JPGCoder *c, int32_t *lastDC, int32_t *coef);
// One MCU of a three-component stream straight into 3-byte pixels (positions
// `pos`), converted and with chroma replicated, clipped to wpx pixels and hl
// lines.
int64_t jpgDecodingHuffToRGB(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                             int32_t *coef, int64_t wpx, int64_t hl, const int32_t *pos, bool avx2);

// YCbCr to RGB tables, built once (BuildColourTables through ColourTablesOnce)
// with ColourShift fraction bits.
extern int32_t CrToR[256], CrToG[256], CbToG[256], CbToB[256];
extern int32_t CrToRShifted[256], CbToBShifted[256];   // red and blue offsets, already shifted
extern uint8_t RangeLimit[1024];                       // clamp to 0..255 of v + 512
extern std::once_flag ColourTablesOnce;
extern int32_t ColourShift;
void BuildColourTables(int32_t shift);

// The inverse DCT's last step for 64 samples at once with SSE2
// (JPGDecoderEntropy_sse2.cpp), beside its scalar loop in IDCTFast: row r of
// out (stride bytes apart) gets clamp((res[8 r + j] >> 5) + 128). res is
// 16-byte aligned. Only when qxCpuHas(QXCpu::SSE2).
void DescaleBlockSse2(const int32_t *res, uint8_t *out, size_t stride);

// The fast integer inverse DCT of one block of dequantised coefficients
// (natural order) into 8 rows of 8 samples, `stride` bytes apart
// (JPGDecoderEntropy.cpp); bit c of acColumns is set when column c has a
// non-zero value below row 0. Runs IDCTFastAvx2 where it can.
void IDCTFast(const int32_t *in, uint8_t *out, uint32_t acColumns, size_t stride = 8);
// IDCTFast without the AVX2 kernel (the scalar loop, with the SSE2 descale
// where qxCpuHas allows it), for callers that chose the kernel already.
void IDCTFastScalar(const int32_t *in, uint8_t *out, uint32_t acColumns, size_t stride);
// The same with AVX2 (JPGDecoderEntropy_avx2.cpp), the same bytes as
// IDCTFast's scalar loop; false, with nothing written, for a block with a
// coefficient too large for its 32-bit products (IDCTFast then runs its
// scalar loop). Only when qxCpuHas(QXCpu::AVX2).
bool IDCTFastAvx2(const int32_t *in, uint8_t *out, size_t stride = 8);

// One MCU's colour conversion from its planes (component c at planes + 256 c,
// 16 bytes a line) into 3-byte pixels, RGB or (bgr) BGR, with SSSE3
// (JPGDecoderColour_ssse3.cpp), beside PlanesToRGB in JPGDecoderEntropy.cpp:
// luma at every pixel, chroma halved horizontally when hc is 1 and
// vertically when vc is 1; the MCU is 8 << hc pixels wide (all of them
// written) and hl lines high. Only when qxCpuHas(QXCpu::SSSE3).
void PlanesToRGBSsse3(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t hl, int hc, int vc, bool bgr);
// The same with AVX2, two lines at a time (JPGDecoderColour_avx2.cpp); only
// when qxCpuHas(QXCpu::AVX2).
void PlanesToRGBAvx2(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t hl, int hc, int vc, bool bgr);

}  // namespace jpgdec
