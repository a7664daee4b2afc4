/*
 * QXScaling_avx2.cpp - the AVX2 kernels of the bilinear scaling's column
 * values (two groups a step, or by gathers where a width shrinks too much
 * for the groups) and row blend, beside their scalar references
 * ColumnValues and RowBlend in QXScaling.cpp;
 * the tests compare both through qxCpuUseVectors. Called only when
 * qxCpuHas(QXCpu::AVX2).
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) size_t RowBlendAvx2(uint8_t *d, const uint32_t *h0, const uint32_t *h1, uint32_t fy,
                                                    uint32_t gy, size_t n) {
    // h0 gy + h1 fy = h0 2048 + (h1 - h0) fy: one multiply a lane, and the
    // sum stays below 2^20 x 2048 = 2^31 (signed 32-bit lanes).
    (void)gy;
    const __m256i wf = _mm256_set1_epi32(static_cast<int>(fy));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h0 + i + 8 * k));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h1 + i + 8 * k));
            const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(a, 11), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), wf));
            v[k] = _mm256_srli_epi32(sum, 22);
        }
        // 32 values of at most 255: pack to 16 then 8 bits; the packs work
        // per 128-bit lane, so the 32-bit groups are put back in order.
        const __m256i w01 = _mm256_packus_epi32(v[0], v[1]), w23 = _mm256_packus_epi32(v[2], v[3]);
        const __m256i b = _mm256_packus_epi16(w01, w23);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), _mm256_permutevar8x32_epi32(b, order));
    }
    return i;
}


__attribute__((target("avx2"))) size_t ColumnGroupsAvx2(uint32_t *h, const uint8_t *s, const int32_t *base,
                                                        const uint8_t *mask, const uint16_t *weight, size_t groups) {
    // Two groups a step, one in each 128-bit lane: the shuffle works within
    // a lane, so each group's mask indexes its own 16 loaded bytes.
    size_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + base[g]));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + base[g + 1]));
        const __m256i src = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + 16 * g));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight + 8 * g));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(h + 4 * g), _mm256_madd_epi16(_mm256_shuffle_epi8(src, m), w));
    }
    return 4 * g;
}

__attribute__((target("avx2"))) size_t ColumnGatherAvx2(uint32_t *h, const uint8_t *s, const int32_t *off0,
                                                        const int32_t *off1, const int32_t *w, size_t n) {
    // a (2048 - r) + b r = a 2048 + (b - a) r, the bytes a and b the low
    // bytes of two gathered 32-bit words.
    const __m256i low = _mm256_set1_epi32(0xFF);
    const auto *base = reinterpret_cast<const int *>(s);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i o0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(off0 + i));
        const __m256i o1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(off1 + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i));
        const __m256i a = _mm256_and_si256(_mm256_i32gather_epi32(base, o0, 1), low);
        const __m256i b = _mm256_and_si256(_mm256_i32gather_epi32(base, o1, 1), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(h + i),
                            _mm256_add_epi32(_mm256_slli_epi32(a, 11), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), r)));
    }
    return i;
}

__attribute__((target("avx2"))) size_t BlendGroupsAvx2(uint8_t *d, const uint8_t *s0, const uint8_t *s1,
                                                       const int32_t *base, const uint8_t *mask,
                                                       const uint16_t *weight, size_t groups, uint32_t fy) {
    // The column values of both source rows as in ColumnGroupsAvx2, then the
    // row blend of RowBlendAvx2, eight values a step.
    const __m256i wf = _mm256_set1_epi32(static_cast<int>(fy));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + 16 * g));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight + 8 * g));
        const int32_t b0 = base[g], b1 = base[g + 1];
        const __m256i r0 = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + b0))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + b1)), 1);
        const __m256i r1 = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + b0))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + b1)), 1);
        const __m256i h0 = _mm256_madd_epi16(_mm256_shuffle_epi8(r0, m), w);
        const __m256i h1 = _mm256_madd_epi16(_mm256_shuffle_epi8(r1, m), w);
        const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(h0, 11), _mm256_mullo_epi32(_mm256_sub_epi32(h1, h0), wf));
        const __m256i v = _mm256_srli_epi32(sum, 22);
        // Eight values of at most 255 into the low bytes of the first two
        // 32-bit groups of each lane, then put side by side.
        const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(v, v), _mm256_setzero_si256());
        const __m256i packed = _mm256_permutevar8x32_epi32(b, order);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 4 * g), _mm256_castsi256_si128(packed));
    }
    return 4 * g;
}
#else
size_t BlendGroupsAvx2(uint8_t *, const uint8_t *, const uint8_t *, const int32_t *, const uint8_t *, const uint16_t *,
                       size_t, uint32_t) {
    return 0;
}
size_t ColumnGroupsAvx2(uint32_t *, const uint8_t *, const int32_t *, const uint8_t *, const uint16_t *, size_t) {
    return 0;
}
size_t ColumnGatherAvx2(uint32_t *, const uint8_t *, const int32_t *, const int32_t *, const int32_t *, size_t) {
    return 0;
}
size_t RowBlendAvx2(uint8_t *, const uint32_t *, const uint32_t *, uint32_t, uint32_t, size_t) { return 0; }
#endif
