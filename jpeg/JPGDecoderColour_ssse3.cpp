/*
 * JPGDecoderColour_ssse3.cpp - the SSSE3 colour conversion of one decoded
 * MCU from its three planes into 3-byte pixels, beside its scalar reference
 * PlanesToRGB in JPGDecoderEntropy.cpp; the tests compare both through
 * qxCpuUseVectors.
 *
 * The red, green and blue offsets of each chroma sample are the scalar
 * tables' sums, formed from the tables' factors and rounding terms by 16-bit
 * multiply-adds of (Cb - 128, Cr - 128) pairs; the vector part adds them to sixteen luma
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
    // The tables are products of (value - 128) with one factor each, plus
    // the rounding half in the red, blue and one of the green ones: the same
    // sums from 16-bit multiply-adds of (Cb - 128, Cr - 128) pairs.
    const int32_t sh = ColourShift;
    auto pair = [](int32_t lo, int32_t hi) {
        return static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) | (static_cast<uint32_t>(hi) << 16));
    };
    const __m128i fR = _mm_set1_epi32(pair(0, CrToR[129] - CrToR[128]));
    const __m128i fG = _mm_set1_epi32(pair(CbToG[129] - CbToG[128], CrToG[129] - CrToG[128]));
    const __m128i fB = _mm_set1_epi32(pair(CbToB[129] - CbToB[128], 0));
    const __m128i hR = _mm_set1_epi32(CrToR[128]), hG = _mm_set1_epi32(CbToG[128] + CrToG[128]);
    const __m128i hB = _mm_set1_epi32(CbToB[128]);
    const __m128i shift = _mm_cvtsi32_si128(sh);
    const __m128i centre16 = _mm_set1_epi16(128);
    const int width = 8 << hc;
    const __m128i zero = _mm_setzero_si128();
    for (int64_t cy = 0; (cy << vc) < hl; ++cy) {
        const uint8_t *Cb = planes + 256 + cy * 16, *Cr = planes + 512 + cy * 16;
        const __m128i cb =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Cb)), zero), centre16);
        const __m128i cr =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Cr)), zero), centre16);
        const __m128i pl = _mm_unpacklo_epi16(cb, cr), ph = _mm_unpackhi_epi16(cb, cr);   // samples 0-3, 4-7
        auto offsets = [&](__m128i f, __m128i h) {
            return _mm_packs_epi32(_mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(pl, f), h), shift),
                                   _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(ph, f), h), shift));
        };
        const __m128i d[3] = {offsets(fR, hR), offsets(fG, hG), offsets(fB, hB)};
        __m128i lo[3], hi[3];
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i v = d[ch];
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
