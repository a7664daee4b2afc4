/*
 * ThresholdKernels_sse2.cpp - the SSE2 kernels of the threshold engines,
 * beside their scalar references (SlideColumnSums in LocalMeanPass.cpp,
 * DecisionBytes in lThreshold.cpp;
 * GrayRowPacker::pack uses core's PackGrayBitsSse2); the tests compare both
 * through qxCpuUseVectors.
 */
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

int64_t SlideColumnSumsSse2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n) {
    int64_t c = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    for (; c + 16 <= n; c += 16) {
        const __m128i a = add ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(add + c)) : z;
        const __m128i s = sub ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(sub + c)) : z;
        const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(s, z));
        const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(s, z));
        const __m128i d[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpacklo_epi16(dhi, dhi), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dhi, dhi), 16)};
        for (int k = 0; k < 4; ++k) {
            __m128i *p = reinterpret_cast<__m128i *>(colSum + c + 4 * k);
            _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), d[k]));
        }
    }
#else
    (void)colSum;
    (void)add;
    (void)sub;
    (void)n;
#endif
    return c;
}

int64_t DecisionBytesSse2(const uint8_t *d, uint8_t *out, int64_t n, uint8_t light, uint8_t dark) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(127), l = _mm_set1_epi8(static_cast<char>(light)),
                  k = _mm_set1_epi8(static_cast<char>(dark));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i up = _mm_cmpeq_epi8(_mm_max_epu8(v, t), v);  // v >= 127
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_and_si128(up, l), _mm_andnot_si128(up, k)));
    }
#endif
    return i;
}

}  // namespace scaneye
