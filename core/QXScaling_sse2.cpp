/*
 * QXScaling_sse2.cpp - the SSE2 kernel of the bilinear scaling's vertical
 * blend, beside its scalar reference VerticalBlend in QXScaling.cpp; the
 * tests compare both through qxCpuUseVectors.
 */
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/COMImageProcess.h"

size_t VerticalBlendSse2(uint32_t *v, const uint8_t *s0, const uint8_t *s1, uint32_t fy, uint32_t gy, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Pairs (a, b) of 16-bit values times (gy, fy) with one multiply-add.
    const __m128i w = _mm_set1_epi32(static_cast<int>((fy << 16) | gy));
    const __m128i z = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + i));
        const __m128i alo = _mm_unpacklo_epi8(a, z), ahi = _mm_unpackhi_epi8(a, z);
        const __m128i blo = _mm_unpacklo_epi8(b, z), bhi = _mm_unpackhi_epi8(b, z);
        __m128i *o = reinterpret_cast<__m128i *>(v + i);
        _mm_storeu_si128(o + 0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
        _mm_storeu_si128(o + 1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
        _mm_storeu_si128(o + 2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
        _mm_storeu_si128(o + 3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
    }
#else
    (void)v, (void)s0, (void)s1, (void)fy, (void)gy, (void)n;
#endif
    return i;
}
