/*
 * BPConvert_avx2.cpp - the AVX2 kernel of the blank-page colour-to-gray
 * copy, beside its scalar reference in BPConvert.cpp (BPColor2Gray); the
 * tests compare both through qxCpuUseVectors. Called only when
 * qxCpuHas(QXCpu::AVX2).
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) size_t LumaRowAvx2(uint8_t *d, const uint8_t *s, size_t n) {
    // Four pixels in each 128-bit lane (bytes 0-11 of a 16-byte load), each
    // channel shuffled into 32-bit lanes; the weighted sum stays below 2^24.
#define QX_LUMA_CHANNEL(c)                                                                                     \
    _mm256_setr_epi8(c, -1, -1, -1, c + 3, -1, -1, -1, c + 6, -1, -1, -1, c + 9, -1, -1, -1, c, -1, -1, -1, c + 3, \
                     -1, -1, -1, c + 6, -1, -1, -1, c + 9, -1, -1, -1)
    const __m256i mr = QX_LUMA_CHANNEL(0), mg = QX_LUMA_CHANNEL(1), mb = QX_LUMA_CHANNEL(2);
#undef QX_LUMA_CHANNEL
    const __m256i wr = _mm256_set1_epi32(19595), wg = _mm256_set1_epi32(38470), wb = _mm256_set1_epi32(7471);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    // Pixel i + 4's load ends 3 (i + 4) + 16 bytes in: inside for i + 10 <= n.
    for (; i + 10 <= n; i += 8, s += 24) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 12)), 1);
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_shuffle_epi8(v, mr), wr),
                             _mm256_mullo_epi32(_mm256_shuffle_epi8(v, mg), wg)),
            _mm256_mullo_epi32(_mm256_shuffle_epi8(v, mb), wb));
        const __m256i y = _mm256_srli_epi32(sum, 16);
        const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(y, y), _mm256_setzero_si256());
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + i), _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, order)));
    }
    return i;
}
#else
size_t LumaRowAvx2(uint8_t *, const uint8_t *, size_t) { return 0; }
#endif
