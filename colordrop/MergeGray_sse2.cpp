/*
 * MergeGray_sse2.cpp - the SSE2 kernel of the drop-image merge, beside its
 * scalar reference MergeGrayRowScalar in AutoColorDropout.cpp (the tests
 * compare both through qxCpuUseVectors). Sixteen pixels at a time: the
 * lighter of the two bytes stays when it is below 245 (then both are), else
 * the pixel is white.
 */
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "colordrop/DropDistance.h"

namespace colordrop {

size_t MergeGrayRowSse2(const uint8_t *a, const uint8_t *b, uint8_t *o, size_t n) {
    const __m128i limit = _mm_set1_epi8(static_cast<char>(244));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i m = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)));
        const __m128i keep = _mm_cmpeq_epi8(_mm_min_epu8(m, limit), m);  // m <= 244
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i),
                         _mm_or_si128(m, _mm_andnot_si128(keep, _mm_set1_epi8(-1))));
    }
    return i;
}

}  // namespace colordrop
