/*
 * JPGDecoderColour_avx2.cpp - the AVX2 colour conversion of one decoded MCU
 * from its three planes into 3-byte pixels: the SSSE3 kernel's sums
 * (JPGDecoderColour_ssse3.cpp) for two lines at once, one line in each
 * 128-bit lane, with one kernel for each chroma sampling and channel order.
 * Every operation stays inside its lane, so each line gets the bytes of the
 * SSSE3 kernel and of the scalar reference PlanesToRGB in
 * JPGDecoderEntropy.cpp; the tests compare them.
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

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Shuffles that take channel `ch` of pixels 0-15 of a line (one byte each
// in a lane) to its places in the line's 48 interleaved bytes, 16 per chunk,
// in both lanes; 0x80 where another channel's byte goes.
struct InterleaveShuffles {
    alignas(32) uint8_t m[3][3][32];  // [chunk][channel][byte]
    InterleaveShuffles() {
        for (int o = 0; o < 48; ++o)
            for (int ch = 0; ch < 3; ++ch)
                m[o / 16][ch][o % 16] = m[o / 16][ch][16 + o % 16] = static_cast<uint8_t>(o % 3 == ch ? o / 3 : 0x80);
    }
};
const InterleaveShuffles kInterleave;

// Eight chroma samples of each lane's line, minus 128, in 16 bits.
QX_AVX2 __m256i ChromaRows(const uint8_t *first, const uint8_t *second) {
    const __m256i v = _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(second)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first)));
    return _mm256_sub_epi16(_mm256_unpacklo_epi8(v, _mm256_setzero_si256()), _mm256_set1_epi16(128));
}

template <int Hc, int Vc, bool Bgr>
QX_AVX2 void Convert(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t hl) {
    const int32_t sh = ColourShift;
    auto pair = [](int32_t lo, int32_t hi) {
        return static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) | (static_cast<uint32_t>(hi) << 16));
    };
    const __m256i f[3] = {_mm256_set1_epi32(pair(0, CrToR[129] - CrToR[128])),
                          _mm256_set1_epi32(pair(CbToG[129] - CbToG[128], CrToG[129] - CrToG[128])),
                          _mm256_set1_epi32(pair(CbToB[129] - CbToB[128], 0))};
    const __m256i h[3] = {_mm256_set1_epi32(CrToR[128]), _mm256_set1_epi32(CbToG[128] + CrToG[128]),
                          _mm256_set1_epi32(CbToB[128])};
    const __m128i shift = _mm_cvtsi32_si128(sh);
    __m256i m[3][3];
    for (int j = 0; j < 3; ++j)
        for (int ch = 0; ch < 3; ++ch)
            m[j][ch] = _mm256_load_si256(reinterpret_cast<const __m256i *>(kInterleave.m[j][ch]));
    const __m256i zero = _mm256_setzero_si256();
    for (int64_t y = 0; y < hl; y += 2) {
        // The second lane repeats the last line when hl is odd (not stored).
        const int64_t y1 = y + 1 < hl ? y + 1 : y;
        const __m256i cb = ChromaRows(planes + 256 + (y >> Vc) * 16, planes + 256 + (y1 >> Vc) * 16);
        const __m256i cr = ChromaRows(planes + 512 + (y >> Vc) * 16, planes + 512 + (y1 >> Vc) * 16);
        const __m256i pl = _mm256_unpacklo_epi16(cb, cr), ph = _mm256_unpackhi_epi16(cb, cr);  // samples 0-3, 4-7
        const __m256i Y = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(planes + y1 * 16)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes + y * 16)));
        const __m256i ylo = _mm256_unpacklo_epi8(Y, zero), yhi = _mm256_unpackhi_epi8(Y, zero);
        __m256i c[3];
        for (int ch = 0; ch < 3; ++ch) {
            const __m256i d =
                _mm256_packs_epi32(_mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(pl, f[ch]), h[ch]), shift),
                                   _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(ph, f[ch]), h[ch]), shift));
            const __m256i lo = Hc ? _mm256_unpacklo_epi16(d, d) : d;  // pixels 0-7
            const __m256i hi = _mm256_unpackhi_epi16(d, d);           // pixels 8-15 (chroma halved)
            c[ch] = _mm256_packus_epi16(_mm256_add_epi16(ylo, lo), _mm256_add_epi16(yhi, hi));
        }
        if (Bgr) std::swap(c[0], c[2]);
        __m256i chunk[3];
        for (int j = 0; j < 3; ++j)
            chunk[j] =
                _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c[0], m[j][0]), _mm256_shuffle_epi8(c[1], m[j][1])),
                                _mm256_shuffle_epi8(c[2], m[j][2]));
        uint8_t *o = dst + y * bpl;
        uint8_t *o1 = dst + (y + 1) * bpl;
        const bool second = y + 1 < hl;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(chunk[0]));
        if (second) _mm_storeu_si128(reinterpret_cast<__m128i *>(o1), _mm256_extracti128_si256(chunk[0], 1));
        if constexpr (Hc == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm256_castsi256_si128(chunk[1]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32), _mm256_castsi256_si128(chunk[2]));
            if (second) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o1 + 16), _mm256_extracti128_si256(chunk[1], 1));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o1 + 32), _mm256_extracti128_si256(chunk[2], 1));
            }
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 16), _mm256_castsi256_si128(chunk[1]));
            if (second) _mm_storel_epi64(reinterpret_cast<__m128i *>(o1 + 16), _mm256_extracti128_si256(chunk[1], 1));
        }
    }
}

}  // namespace

__attribute__((target("avx2"))) void PlanesToRGBAvx2(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t hl,
                                                     int hc, int vc, bool bgr) {
    switch ((hc ? 4 : 0) | (vc ? 2 : 0) | (bgr ? 1 : 0)) {
    case 0: Convert<0, 0, false>(planes, dst, bpl, hl); break;
    case 1: Convert<0, 0, true>(planes, dst, bpl, hl); break;
    case 2: Convert<0, 1, false>(planes, dst, bpl, hl); break;
    case 3: Convert<0, 1, true>(planes, dst, bpl, hl); break;
    case 4: Convert<1, 0, false>(planes, dst, bpl, hl); break;
    case 5: Convert<1, 0, true>(planes, dst, bpl, hl); break;
    case 6: Convert<1, 1, false>(planes, dst, bpl, hl); break;
    default: Convert<1, 1, true>(planes, dst, bpl, hl); break;
    }
}
#else
void PlanesToRGBAvx2(const uint8_t *, uint8_t *, size_t, int64_t, int, int, bool) {}
#endif

}  // namespace jpgdec
