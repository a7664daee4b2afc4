/*
 * BSCShadowRows_avx2.cpp - the AVX2 kernels of book-scan shadow removal's
 * full-size rows: the two steps of the gain map's enlargement, the
 * 17-tap smoothing across rows and the gain multiply of 24-bit pixels,
 * beside their scalar references BSCGainColumns, BSCGainRowBlend,
 * BSCSmoothColumns and BSCApplyShadowGainRow in BSCBookScanCorrection.cpp;
 * the tests compare both through qxCpuUseVectors. Called only when qxCpuHas(QXCpu::AVX2).
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "corrections/CORLib.h"

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Largest gain g at which (c g) >> 10 stays at most 255, per channel value c.
struct GainLimits {
    int32_t v[256];
    constexpr GainLimits() : v() {
        v[0] = INT32_MAX;
        for (int c = 1; c < 256; ++c) v[c] = 262143 / c;
    }
};
constexpr GainLimits kLimits;

}  // namespace

__attribute__((target("avx2"))) size_t BSCGainRowBlendAvx2(int32_t *out, const int32_t *h0, const int32_t *h1, int32_t fy,
                                                           size_t n) {
    // Gains below 2^18 keep h0 (128 - fy) + h1 fy below 2^32: unsigned lanes.
    const __m256i wf = _mm256_set1_epi32(fy), wg = _mm256_set1_epi32(128 - fy);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h0 + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h1 + i));
        const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(a, wg), _mm256_mullo_epi32(b, wf));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_srli_epi32(s, 14));
    }
    return i;
}

__attribute__((target("avx2"))) size_t BSCGainColumnsAvx2(int32_t *out, const int32_t *g, const int32_t *x0, const int32_t *x1,
                                                          const int32_t *fx, size_t n) {
    const __m256i full = _mm256_set1_epi32(128);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x0 + i));
        const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x1 + i));
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fx + i));
        const __m256i a = _mm256_i32gather_epi32(g, i0, 4), b = _mm256_i32gather_epi32(g, i1, 4);
        const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(full, f)), _mm256_mullo_epi32(b, f));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), s);
    }
    return i;
}

__attribute__((target("avx2"))) size_t BSCSmoothColumnsAvx2(int32_t *out, const int32_t *const rows[17], size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
#define QX_ROW(k) _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[k] + i))
        // 12 c + 8 p8 + 6 p6 + 4 p4 + 2 p2 + p1 as p1 + 2 (p2 + 3 p6 + 2 (p4 + 2 p8 + 3 c)),
        // pN the sum of the sample pairs of weight N, c the centre.
        const __m256i c = QX_ROW(8);
        __m256i a = _mm256_add_epi32(_mm256_slli_epi32(_mm256_add_epi32(QX_ROW(7), QX_ROW(9)), 1), _mm256_add_epi32(c, _mm256_slli_epi32(c, 1)));
        a = _mm256_add_epi32(a, _mm256_add_epi32(QX_ROW(5), QX_ROW(11)));
        const __m256i p6 = _mm256_add_epi32(QX_ROW(6), QX_ROW(10));
        __m256i b = _mm256_add_epi32(_mm256_slli_epi32(a, 1), _mm256_add_epi32(p6, _mm256_slli_epi32(p6, 1)));
        b = _mm256_add_epi32(b, _mm256_add_epi32(_mm256_add_epi32(QX_ROW(4), QX_ROW(12)), _mm256_add_epi32(QX_ROW(3), QX_ROW(13))));
        b = _mm256_add_epi32(b, _mm256_add_epi32(QX_ROW(2), QX_ROW(14)));
        const __m256i s = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(QX_ROW(1), QX_ROW(15)), _mm256_add_epi32(QX_ROW(0), QX_ROW(16))),
                                           _mm256_slli_epi32(b, 1));
#undef QX_ROW
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_srai_epi32(s, 6));
    }
    return i;
}

__attribute__((target("avx2"))) size_t BSCApplyShadowGainRgbAvx2(const uint8_t *src, uint8_t *dst, size_t n,
                                                                 const int32_t *gains) {
    // Sixteen pixels (48 bytes) a step. The brightest channel c of each
    // pixel gives the limit L = 262143 / c; a gain above it is lowered in
    // steps of 8 to the first value not above L, as the scalar loop does.
    const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    // Pixel of each of 8 consecutive bytes, for the three byte groups of 8 pixels.
    const __m256i e0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i e1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i e2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i seven = _mm256_set1_epi32(7), notSeven = _mm256_set1_epi32(~7), zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t *s = src + i * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
        const __m128i R = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, r0), _mm_shuffle_epi8(b, r1)), _mm_shuffle_epi8(c, r2));
        const __m128i G = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, g0), _mm_shuffle_epi8(b, g1)), _mm_shuffle_epi8(c, g2));
        const __m128i B = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, b2));
        const __m128i mx = _mm_max_epu8(R, _mm_max_epu8(G, B));
        __m256i ge[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i idx = _mm256_cvtepu8_epi32(half ? _mm_srli_si128(mx, 8) : mx);
            const __m256i lim = _mm256_i32gather_epi32(kLimits.v, idx, 4);
            const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(gains + i + 8 * half));
            const __m256i over = _mm256_cmpgt_epi32(g, lim);
            const __m256i step = _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(g, lim), seven), notSeven);
            ge[half] = _mm256_max_epi32(_mm256_sub_epi32(g, _mm256_and_si256(step, over)), zero);
        }
        // 48 bytes as six groups of 8, each times its pixel's gain.
        __m256i v[6];
        for (int k = 0; k < 6; ++k) {
            const __m256i gk = _mm256_permutevar8x32_epi32(ge[k / 3], k % 3 == 0 ? e0 : k % 3 == 1 ? e1 : e2);
            const __m256i px = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + 8 * k)));
            v[k] = _mm256_srli_epi32(_mm256_mullo_epi32(px, gk), 10);
        }
        const __m256i w01 = _mm256_packus_epi32(v[0], v[1]), w23 = _mm256_packus_epi32(v[2], v[3]);
        const __m256i w45 = _mm256_packus_epi32(v[4], v[5]);
        const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w01, w23), order);
        const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w45, w45), order);
        uint8_t *d = dst + i * 3;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 32), _mm256_castsi256_si128(hi));
    }
    return i;
}

#else

size_t BSCGainRowBlendAvx2(int32_t *, const int32_t *, const int32_t *, int32_t, size_t) { return 0; }
size_t BSCSmoothColumnsAvx2(int32_t *, const int32_t *const[17], size_t) { return 0; }
size_t BSCGainColumnsAvx2(int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, size_t) { return 0; }
size_t BSCApplyShadowGainRgbAvx2(const uint8_t *, uint8_t *, size_t, const int32_t *) { return 0; }

#endif
