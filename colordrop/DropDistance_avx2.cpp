/*
 * DropDistance_avx2.cpp - the AVX2 kernel of the drop distance pass, beside
 * its scalar reference DropDistanceRowScalar in DoDropColor.cpp (the tests
 * compare both through qxCpuUseVectors). Eight pixels at a time: the red,
 * green and blue bytes are spread into 32-bit lanes by byte shuffles, red
 * and green go through one multiply-add of 16-bit pairs and blue through a
 * second, so the sums are the exact integers of the scalar form.
 * MapDistancesAvx2 looks up eight distances at a time in the gray table
 * (its scalar reference is MapDistancesScalar in DoDropColor.cpp).
 */
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "colordrop/DropDistance.h"

namespace colordrop {

namespace {

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A drop plane's constants in vector form, made once per row (the stores of
// the distances could alias the plane records and would otherwise have them
// read again for every step).
struct VectorPlane {
    __m256i cRG, cB, d;
};

QX_AVX2 VectorPlane VectorOf(const DropPlane &p) {
    return {_mm256_set1_epi32(
                static_cast<int32_t>((static_cast<uint32_t>(p.nG) << 16) | (static_cast<uint32_t>(p.nR) & 0xFFFFu))),
            _mm256_set1_epi32(p.nB & 0xFFFF), _mm256_set1_epi32(p.d)};
}

// |(rg . cRG + b . cB - d) >> 10| with the pixel's (red, green) as the two
// 16-bit halves of a lane and its blue in the low half.
QX_AVX2 __m256i PlaneDistance(__m256i rg, __m256i b, const VectorPlane &p) {
    const __m256i dot = _mm256_add_epi32(_mm256_madd_epi16(rg, p.cRG), _mm256_madd_epi16(b, p.cB));
    return _mm256_abs_epi32(_mm256_srai_epi32(_mm256_sub_epi32(dot, p.d), 10));
}

}  // namespace

__attribute__((target("avx2"))) size_t DropDistanceRowAvx2(const uint8_t *row, size_t bpp, size_t off, size_t width,
                                                           const DropPlane *planes, int np, int32_t cap, int32_t *dst) {
    const __m256i vcap = _mm256_set1_epi32(cap);
    VectorPlane vp[6];
    np = np < 1 ? 1 : np > 6 ? 6 : np;
    for (int k = 0; k < np; ++k) vp[k] = VectorOf(planes[k]);
    size_t x = 0;
    if (bpp == 3) {
        // Four pixels in the low 12 bytes of each 128-bit half; the shuffle
        // puts red and green of pixel i into the 16-bit halves of lane i,
        // and blue alone into a second register.
        const __m256i shRG = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1, 1, -1, 3,
                                              -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
        const __m256i shB = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1, -1, -1,
                                             5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
        // The upper half loads 16 bytes from pixel x + 4: 28 bytes past
        // pixel x, so ten pixels must be left in the row.
        for (; x + 10 <= width; x += 8) {
            const uint8_t *p = row + 3 * x;
            const __m256i v =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
            const __m256i rg = _mm256_shuffle_epi8(v, shRG), b = _mm256_shuffle_epi8(v, shB);
            __m256i m = PlaneDistance(rg, b, vp[0]);
            for (int k = 1; k < np; ++k) m = _mm256_min_epi32(m, PlaneDistance(rg, b, vp[k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), _mm256_min_epi32(m, vcap));
        }
    } else if (bpp == 4 && off <= 1) {
        const __m256i shRG = off == 0 ? _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0,
                                                         -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1)
                                      : _mm256_setr_epi8(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1, 1,
                                                         -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1);
        const __m256i shB = off == 0 ? _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2,
                                                        -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1)
                                     : _mm256_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1, 3,
                                                        -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1);
        for (; x + 8 <= width; x += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 4 * x));
            const __m256i rg = _mm256_shuffle_epi8(v, shRG), b = _mm256_shuffle_epi8(v, shB);
            __m256i m = PlaneDistance(rg, b, vp[0]);
            for (int k = 1; k < np; ++k) m = _mm256_min_epi32(m, PlaneDistance(rg, b, vp[k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), _mm256_min_epi32(m, vcap));
        }
    }
    return x;
}

__attribute__((target("avx2"))) size_t MapDistancesAvx2(const int32_t *dist, const int32_t *table, uint8_t *out,
                                                        size_t n) {
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dist + x));
        const __m256i v = _mm256_i32gather_epi32(table, d, 4);  // eight values 0 to 255
        const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(w, w));
    }
    return x;
}

}  // namespace colordrop
