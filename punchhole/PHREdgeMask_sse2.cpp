/*
 * PHREdgeMask_sse2.cpp - the SSE2 Sobel energy row of the punch-hole edge
 * mask, beside its scalar reference PHRSobelRowScalar (PHREdgeMask.cpp); the
 * tests compare both through qxCpuUseVectors. The sums of the 3 x 3 window
 * are 16-bit (|gx|, |gy| <= 1020) and gx^2 + gy^2 is one multiply-add of the
 * interleaved pair.
 */
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "punchhole/PHRLib.h"

size_t PHRSobelRowSse2(const uint8_t *a, const uint8_t *m, const uint8_t *b, size_t w, int32_t *e) {
    size_t x = 1;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    auto load = [z](const uint8_t *p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), z);
    };
    // Pixels x .. x + 7 read bytes x - 1 .. x + 8 of each row.
    for (; x + 9 <= w; x += 8) {
        const __m128i a0 = load(a + x - 1), a1 = load(a + x), a2 = load(a + x + 1);
        const __m128i m0 = load(m + x - 1), m2 = load(m + x + 1);
        const __m128i b0 = load(b + x - 1), b1 = load(b + x), b2 = load(b + x + 1);
        const __m128i top = _mm_add_epi16(_mm_add_epi16(a0, a2), _mm_add_epi16(a1, a1));
        const __m128i bottom = _mm_add_epi16(_mm_add_epi16(b0, b2), _mm_add_epi16(b1, b1));
        const __m128i right = _mm_add_epi16(_mm_add_epi16(a2, b2), _mm_add_epi16(m2, m2));
        const __m128i left = _mm_add_epi16(_mm_add_epi16(a0, b0), _mm_add_epi16(m0, m0));
        const __m128i gy = _mm_sub_epi16(bottom, top), gx = _mm_sub_epi16(right, left);
        const __m128i lo = _mm_unpacklo_epi16(gx, gy), hi = _mm_unpackhi_epi16(gx, gy);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(e + x), _mm_madd_epi16(lo, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(e + x + 4), _mm_madd_epi16(hi, hi));
    }
#else
    (void)a;
    (void)m;
    (void)b;
    (void)w;
    (void)e;
#endif
    return x;
}
