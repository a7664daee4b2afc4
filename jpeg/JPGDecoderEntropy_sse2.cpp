/*
 * JPGDecoderEntropy_sse2.cpp - the SSE2 kernel of the own decoder's inverse
 * DCT (its descale, level shift and clamp, rows `stride` bytes apart),
 * beside the scalar loop in JPGDecoderEntropy.cpp; the tests compare both
 * through qxCpuUseVectors.
 */
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/JPGDecoderPrivate.h"

namespace jpgdec {

void DescaleBlockSse2(const int32_t *res, uint8_t *out, size_t stride) {
#if defined(__SSE2__)
    const __m128i centre = _mm_set1_epi32(128);
    auto descale = [&](int i) {
        return _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i)), 5), centre);
    };
    for (int r = 0; r < 8; r += 2) {
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(descale(8 * r), descale(8 * r + 4)),
                                               _mm_packs_epi32(descale(8 * r + 8), descale(8 * r + 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + r * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + (r + 1) * stride), _mm_unpackhi_epi64(bytes, bytes));
    }
#else
    for (int i = 0; i < 64; ++i) out[(i >> 3) * stride + (i & 7)] = Clamp255((res[i] >> 5) + 128);
#endif
}

}  // namespace jpgdec
