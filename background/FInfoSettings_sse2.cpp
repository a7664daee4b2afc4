/*
 * FInfoSettings_sse2.cpp - SSE2 kernels of the 3 x 3 binomial smoothing
 * (weights 1 2 1 / 2 4 2 / 1 2 1), beside their scalar references
 * fBinomialColumnsScalar and fBinomialRowScalar in FInfoSettings.cpp (the
 * tests compare both through qxCpuUseVectors). Sixteen samples a step in
 * 16-bit lanes: a column sum is at most 1020 and a whole sum at most 4080, so
 * nothing overflows and the bytes are those of the scalar form. The blurring
 * row pass (beside fBinomialBlurRowScalar) blends in 32-bit multiply-adds.
 */
#include <emmintrin.h>

#include <cstdint>

#include "background/FFilterPrivate.h"

int32_t fBinomialColumnsSse2(const uint8_t *up, const uint8_t *mid, const uint8_t *down, uint16_t *v, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(up + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mid + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(down + x));
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero)),
                                         _mm_slli_epi16(_mm_unpacklo_epi8(b, zero), 1));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero)),
                                         _mm_slli_epi16(_mm_unpackhi_epi8(b, zero), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + x + 8), hi);
    }
    return x;
}

int32_t fBinomialRowSse2(const uint16_t *v, uint8_t *out, int32_t width, int32_t bias, int32_t shift) {
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>(bias));
    const __m128i count = _mm_cvtsi32_si128(shift);
    auto eight = [&](int32_t x) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x - 1));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x + 1));
        const __m128i s = _mm_add_epi16(_mm_add_epi16(l, r), _mm_add_epi16(_mm_slli_epi16(m, 1), add));
        return _mm_srl_epi16(s, count);
    };
    int32_t x = 0;
    for (; x + 16 <= width; x += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(eight(x), eight(x + 8)));
    return x;
}

int32_t fBinomialBlurRowSse2(const uint16_t *v, const uint8_t *s, uint8_t *d, int32_t width, int32_t bias,
                             int32_t shift, int32_t w) {
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>(bias));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i top = _mm_set1_epi16(255);
    const __m128i zero = _mm_setzero_si128();
    // (w, 4096 - w) in each 32-bit lane: one multiply-add of a (b, s) pair
    // gives b w + s (4096 - w).
    const __m128i weights =
        _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(4096 - w) << 16) | static_cast<uint32_t>(w)));
    const __m128i half = _mm_set1_epi32(2048);
    auto smoothed = [&](int32_t x) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x - 1));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x + 1));
        const __m128i t = _mm_add_epi16(_mm_add_epi16(l, r), _mm_add_epi16(_mm_slli_epi16(m, 1), add));
        return _mm_min_epi16(_mm_srl_epi16(t, count), top);
    };
    auto blend = [&](__m128i b, __m128i src) {
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(b, src), weights);
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(b, src), weights);
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 12),
                               _mm_srai_epi32(_mm_add_epi32(hi, half), 12));
    };
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
        const __m128i lo = blend(smoothed(x), _mm_unpacklo_epi8(src, zero));
        const __m128i hi = blend(smoothed(x + 8), _mm_unpackhi_epi8(src, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}
