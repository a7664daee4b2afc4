/*
 * BPstatistics_avx2.cpp - the AVX2 kernel that turns a gray row into the
 * changing elements of its 0/1 row (black below the threshold), beside its
 * scalar reference bpGrayRowChanges in BPstatistics.cpp; the tests compare
 * both through qxCpuUseVectors.
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "blankpage/BPLib.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,bmi"))) int32_t bpGrayRowChangesAvx2(const uint8_t *row, int32_t w, uint8_t th,
                                                                 int32_t *out, size_t *n, bool *prev) {
    // black = (v <= th - 1) = (min(v, th - 1) == v); a change at x is a
    // black bit that differs from the bit before it.
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(th - 1));
    uint32_t carry = *prev ? 1u : 0u;
    size_t k = *n;
    int32_t x = 0;
    for (; x + 32 <= w; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x));
        const auto black = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, limit), v)));
        uint32_t change = black ^ ((black << 1) | carry);
        carry = black >> 31;
        while (change != 0) {
            out[k++] = x + static_cast<int32_t>(_tzcnt_u32(change));
            change &= change - 1;
        }
    }
    *n = k;
    *prev = carry != 0;
    return x;
}
#else
int32_t bpGrayRowChangesAvx2(const uint8_t *, int32_t, uint8_t, int32_t *, size_t *, bool *) { return 0; }
#endif
