/*
 * ThresholdKernels_avx2.cpp - the AVX2 kernel of the running column sums
 * (the final pass of the region-classifying threshold slides them down one
 * row per output row), beside its SSE2 kernel and scalar reference
 * SlideColumnSums in LocalMeanPass.cpp; the tests compare them through
 * qxCpuUseVectors. Sixteen columns at a time: the row differences in 16-bit
 * lanes, sign-extended to 32 bits in two halves.
 */
#include <cstdint>

#include <immintrin.h>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Sixteen bytes of a row from column at in 16-bit lanes; a missing row is 0.
QX_AVX2 __m256i RowBytes(const uint8_t *row, int64_t at) {
    return row ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at)))
               : _mm256_setzero_si256();
}

QX_AVX2 void AddLanes(uint32_t *sums, __m128i d) {
    __m256i *p = reinterpret_cast<__m256i *>(sums);
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), _mm256_cvtepi16_epi32(d)));
}

}  // namespace

__attribute__((target("avx2"))) int64_t SlideColumnSumsAvx2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub,
                                                            int64_t n) {
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) {
        const __m256i d = _mm256_sub_epi16(RowBytes(add, c), RowBytes(sub, c));
        AddLanes(colSum + c, _mm256_castsi256_si128(d));
        AddLanes(colSum + c + 8, _mm256_extracti128_si256(d, 1));
    }
    return c;
}

}  // namespace scaneye
