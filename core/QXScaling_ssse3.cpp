/*
 * QXScaling_ssse3.cpp - the SSSE3 kernel of the bilinear scaling's column
 * values, beside its scalar reference ColumnValues in QXScaling.cpp; the
 * tests compare both through qxCpuUseVectors. Called only when
 * qxCpuHas(QXCpu::SSSE3).
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) size_t ColumnGroupsSsse3(uint32_t *h, const uint8_t *s, const int32_t *base,
                                                          const uint8_t *mask, const uint16_t *weight, size_t groups) {
    // One load, one shuffle into four 16-bit (a, b) pairs, one multiply-add
    // with the (2048 - r, r) pairs: a (2048 - r) + b r exactly.
    for (size_t g = 0; g < groups; ++g) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + base[g]));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + 16 * g));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weight + 8 * g));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4 * g), _mm_madd_epi16(_mm_shuffle_epi8(src, m), w));
    }
    return 4 * groups;
}
#else
size_t ColumnGroupsSsse3(uint32_t *, const uint8_t *, const int32_t *, const uint8_t *, const uint16_t *, size_t) {
    return 0;
}
#endif
