/*
 * AOHarmonics_sse2.cpp - the SSE2 kernel of the transform sums behind the
 * signatures' harmonic magnitudes, beside its scalar reference
 * AOHarmonicSumsScalar in AOanalysis.cpp (the tests compare both through
 * qxCpuUseVectors). Each complex number is one register of its real and
 * imaginary part. A butterfly's difference d is turned as
 * d * (c, c) + swap(d) * (-s, s): per part the products and the sum the
 * scalar code forms (dr c - di s is dr c + di (-s), dr s + di c is
 * di c + dr s), so every double is the same.
 */
#include <emmintrin.h>

#include <cstdint>

#include "orientation/AOLib.h"

void AOHarmonicSumsSse2(const double *samples, const double *cosTab, const double *sinTab, double *w) {
    const __m128d zero = _mm_setzero_pd();
    for (int32_t i = 0; i < 128; ++i) _mm_store_pd(w + 2 * i, _mm_unpacklo_pd(_mm_load_sd(samples + i), zero));
    // The twiddles of the first stage as (c, c) and (-s, s); the later
    // stages read every second, fourth and eighth of them.
    __m128d cc[64], ss[64];
    for (int32_t i = 0; i < 64; ++i) {
        cc[i] = _mm_set1_pd(cosTab[i]);
        ss[i] = _mm_set_pd(sinTab[i], -sinTab[i]);
    }
    for (int32_t st = 0; st < 4; ++st) {
        const int32_t half = 128 >> (st + 1), stride = 1 << st;
        for (int32_t g = 0; g < 128; g += 2 * half)
            for (int32_t i = 0; i < half; ++i) {
                double *a = w + 2 * (g + i), *b = w + 2 * (g + i + half);
                const __m128d va = _mm_load_pd(a), vb = _mm_load_pd(b);
                const __m128d d = _mm_sub_pd(va, vb);
                _mm_store_pd(a, _mm_add_pd(va, vb));
                const __m128d swapped = _mm_shuffle_pd(d, d, 1);
                _mm_store_pd(b, _mm_add_pd(_mm_mul_pd(d, cc[i * stride]), _mm_mul_pd(swapped, ss[i * stride])));
            }
    }
    for (int32_t half : {4, 2, 1})
        for (int32_t g = 0; g < 128; g += 8)
            for (int32_t i = 0; i < half; ++i) {
                double *a = w + 2 * (g + i);
                _mm_store_pd(a, _mm_add_pd(_mm_load_pd(a), _mm_load_pd(a + 2 * half)));
            }
}
