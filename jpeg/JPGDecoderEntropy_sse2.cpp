/*
 * JPGDecoderEntropy_sse2.cpp - the SSE2 kernel of the own decoder's inverse
 * DCT (its descale, level shift and clamp), beside the scalar loop in
 * JPGDecoderEntropy.cpp; the tests compare both through qxCpuUseVectors.
 */
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/JPGDecoderPrivate.h"

namespace jpgdec {

void DescaleBlockSse2(const int32_t *res, uint8_t *out) {
#if defined(__SSE2__)
    const __m128i centre = _mm_set1_epi32(128);
    auto descale = [&](int i) {
        return _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i)), 5), centre);
    };
    for (int i = 0; i < 64; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(descale(i), descale(i + 4)),
                                          _mm_packs_epi32(descale(i + 8), descale(i + 12))));
#else
    for (int i = 0; i < 64; ++i) out[i] = Clamp255((res[i] >> 5) + 128);
#endif
}

}  // namespace jpgdec
