/*
 * JPGDecoderColour_ssse3.cpp - the SSSE3 colour conversion of one decoded
 * MCU from its three planes into 3-byte pixels, beside its scalar reference
 * PlanesToRGB in JPGDecoderEntropy.cpp; the tests compare both through
 * qxCpuUseVectors.
 *
 * The red, green and blue offsets of each chroma sample come from the same
 * tables as in the scalar loop; the vector part adds them to sixteen luma
 * samples at a time in 16 bits (each offset repeated over the pixels its
 * sample covers), clamps to 0..255 by the unsigned pack, which is what the
 * range-limit table does, and interleaves the three channels by byte
 * shuffles.
 */
#include <cstdint>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "jpeg/JPGDecoderPrivate.h"

namespace jpgdec {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Shuffles that take channel `ch` of pixels 0-15 (one byte each in a
// register) to its places in the 48 interleaved bytes, 16 per chunk; 0x80
// where another channel's byte goes.
struct InterleaveShuffles {
    alignas(16) uint8_t m[3][3][16];   // [chunk][channel][byte]
    InterleaveShuffles() {
        for (int o = 0; o < 48; ++o)
            for (int ch = 0; ch < 3; ++ch)
                m[o / 16][ch][o % 16] = static_cast<uint8_t>(o % 3 == ch ? o / 3 : 0x80);
    }
};
const InterleaveShuffles kInterleave;

__attribute__((target("ssse3"))) inline __m128i Chunk(int j, __m128i c0, __m128i c1, __m128i c2) {
    const auto *m = kInterleave.m[j];
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(c0, _mm_load_si128(reinterpret_cast<const __m128i *>(m[0]))),
                     _mm_shuffle_epi8(c1, _mm_load_si128(reinterpret_cast<const __m128i *>(m[1])))),
        _mm_shuffle_epi8(c2, _mm_load_si128(reinterpret_cast<const __m128i *>(m[2]))));
}

}  // namespace

__attribute__((target("ssse3"))) void PlanesToRGBSsse3(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t hl,
                                                       int hc, int vc, bool bgr) {
    const int32_t sh = ColourShift;
    const int width = 8 << hc;
    const __m128i zero = _mm_setzero_si128();
    for (int64_t cy = 0; (cy << vc) < hl; ++cy) {
        const uint8_t *Cb = planes + 256 + cy * 16, *Cr = planes + 512 + cy * 16;
        alignas(16) int16_t d[3][8];
        for (int k = 0; k < 8; ++k) {
            d[0][k] = static_cast<int16_t>(CrToRShifted[Cr[k]]);
            d[1][k] = static_cast<int16_t>((CbToG[Cb[k]] + CrToG[Cr[k]]) >> sh);
            d[2][k] = static_cast<int16_t>(CbToBShifted[Cb[k]]);
        }
        __m128i lo[3], hi[3];
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(d[ch]));
            lo[ch] = hc ? _mm_unpacklo_epi16(v, v) : v;   // pixels 0-7
            hi[ch] = _mm_unpackhi_epi16(v, v);            // pixels 8-15 (chroma halved)
        }
        for (int64_t y = cy << vc; y < ((cy + 1) << vc) && y < hl; ++y) {
            const __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes + y * 16));
            const __m128i ylo = _mm_unpacklo_epi8(Y, zero), yhi = _mm_unpackhi_epi8(Y, zero);
            __m128i c[3];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = _mm_packus_epi16(_mm_add_epi16(ylo, lo[ch]), _mm_add_epi16(yhi, hi[ch]));
            if (bgr) std::swap(c[0], c[2]);
            uint8_t *o = dst + y * bpl;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), Chunk(0, c[0], c[1], c[2]));
            if (width == 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), Chunk(1, c[0], c[1], c[2]));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32), Chunk(2, c[0], c[1], c[2]));
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 16), Chunk(1, c[0], c[1], c[2]));
            }
        }
    }
}
#else
void PlanesToRGBSsse3(const uint8_t *, uint8_t *, size_t, int64_t, int, int, bool) {}
#endif

}  // namespace jpgdec
