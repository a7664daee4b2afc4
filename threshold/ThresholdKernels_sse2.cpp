/*
 * ThresholdKernels_sse2.cpp - the SSE2 kernels of the threshold engines,
 * beside their scalar references (SlideColumnSums in LocalMeanPass.cpp;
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

}  // namespace scaneye
