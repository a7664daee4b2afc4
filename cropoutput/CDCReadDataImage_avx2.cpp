/*
 * CDCReadDataImage_avx2.cpp - the AVX2 kernel of the output image builder's
 * 24-bit bilinear walk: the sums of the SSSE3 kernel (and of the scalar
 * loop Interior), two points to a register, points k and k + 4 of a group
 * of eight sharing one, so that packing leaves points 0..3 in the low half
 * and 4..7 in the high half. Called only when qxCpuHas(QXCpu::AVX2), under
 * the conditions of coBilinear24Ssse3.
 */
#include "cropoutput/coPrivate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

// Weight pairs (128 - f, f), f = (s >> kCoWeightShift) & 127, of s0 + k step, k = 0..7.
QX_AVX2 __m256i Weights8(int64_t s0, int64_t step) {
    const uint32_t s = static_cast<uint32_t>(s0), d = static_cast<uint32_t>(step);
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(s)),
                                        _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(d))));
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(sv, kCoWeightShift), _mm256_set1_epi32(127));
    return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), f), _mm256_slli_epi32(f, 16));
}

QX_AVX2 __m256i TwoPixels(const uint8_t *p, const uint8_t *q) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)), 1);
}

// Points k and k + 4 of the group starting at (sx, sy).
QX_AVX2 __m256i Pair(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int k, __m256i wx,
                     __m256i wy, __m256i pairs) {
    const int64_t x0 = (sx + k * cq) >> kCoPosBits, y0 = (sy + k * sq) >> kCoPosBits;
    const int64_t x1 = (sx + (k + 4) * cq) >> kCoPosBits, y1 = (sy + (k + 4) * sq) >> kCoPosBits;
    const __m256i A = _mm256_shuffle_epi8(TwoPixels(line[y0] + x0 * 3, line[y1] + x1 * 3), pairs);
    const __m256i B = _mm256_shuffle_epi8(TwoPixels(line[y0 + 1] + x0 * 3, line[y1 + 1] + x1 * 3), pairs);
    const __m256i sel = _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
    const __m256i px = _mm256_permutevar8x32_epi32(wx, sel), py = _mm256_permutevar8x32_epi32(wy, sel);
    const __m256i t = _mm256_or_si256(_mm256_madd_epi16(A, px), _mm256_slli_epi32(_mm256_madd_epi16(B, px), 16));
    return _mm256_srli_epi32(_mm256_madd_epi16(t, py), 14);
}

}  // namespace

__attribute__((target("avx2"))) int32_t coBilinear24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy,
                                                         int64_t cq, int64_t sq, int32_t n, uint8_t *d,
                                                         const int32_t order[3]) {
    const __m256i pairs = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,   //
                                           0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    alignas(32) int8_t pack[32];
    for (int h = 0; h < 2; ++h) {
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 3; ++k) pack[16 * h + 3 * p + k] = static_cast<int8_t>(4 * p + order[k]);
        for (int k = 12; k < 16; ++k) pack[16 * h + k] = -1;
    }
    const __m256i compact = _mm256_load_si256(reinterpret_cast<const __m256i *>(pack));
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);   // 24 bytes of output first
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, d += 24) {
        coPrefetchAhead(line, sy >> kCoPosBits, (sx >> kCoPosBits) * 3);
        const __m256i wx = Weights8(sx, cq), wy = Weights8(sy, sq);
        const __m256i v04 = Pair(line, sx, sy, cq, sq, 0, wx, wy, pairs);
        const __m256i v15 = Pair(line, sx, sy, cq, sq, 1, wx, wy, pairs);
        const __m256i v26 = Pair(line, sx, sy, cq, sq, 2, wx, wy, pairs);
        const __m256i v37 = Pair(line, sx, sy, cq, sq, 3, wx, wy, pairs);
        sx += 8 * cq;
        sy += 8 * sq;
        const __m256i p = _mm256_shuffle_epi8(
            _mm256_packus_epi16(_mm256_packs_epi32(v04, v15), _mm256_packs_epi32(v26, v37)), compact);
        const __m256i o = _mm256_permutevar8x32_epi32(p, join);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(o));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(o, 1));
    }
    return i;
}

#else

int32_t coBilinear24Avx2(const uint8_t *const *, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t *,
                         const int32_t[3]) {
    return 0;
}

#endif
