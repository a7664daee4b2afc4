/*
 * COMImageProcess_avx2.cpp - the AVX2 kernel of the gray-to-1-bit packing,
 * beside the SSE2 one in COMImageProcess_sse2.cpp and the scalar reference
 * PackGrayFull in COMImageProcess.cpp; the tests compare them through
 * qxCpuUseVectors. Called only when qxCpuHas(QXCpu::AVX2).
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) size_t PackGrayBitsAvx2(uint8_t *d, const uint8_t *s, size_t bytes, uint8_t threshold) {
    // Each group of eight pixels is turned round before the compare, so that
    // the byte mask has the group's first pixel in its top bit: the 32-bit
    // mask is then the four packed bytes in memory order.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i thr = _mm256_set1_epi8(static_cast<char>(threshold));
    size_t j = 0;
    for (; j + 4 <= bytes; j += 4) {
        const __m256i v =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 8 * j)), reverse);
        const uint32_t mask =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, thr), v)));
        memcpy(d + j, &mask, 4);
    }
    return j;
}
#else
size_t PackGrayBitsAvx2(uint8_t *, const uint8_t *, size_t, uint8_t) { return 0; }
#endif
