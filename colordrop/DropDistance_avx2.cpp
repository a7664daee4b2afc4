/*
 * DropDistance_avx2.cpp - the AVX2 kernel of the drop distance pass, beside
 * its scalar reference DropDistanceRowScalar in DoDropColor.cpp (the tests
 * compare both through qxCpuUseVectors). Eight pixels at a time: the red,
 * green and blue bytes are spread into 32-bit lanes by byte shuffles, red
 * and green go through one multiply-add of 16-bit pairs and blue through a
 * second, so the sums are the exact integers of the scalar form. Each
 * kernel is made for every plane count (1 to 6, and for the pair every two
 * counts) and picked from a table, so a step runs its planes as straight
 * code; the last pixels of a row come from one more step that overlaps the
 * one before, leaving at most two pixels to the scalar form.
 * DropDistancePairRowAvx2 forms the distances of two drops from one load
 * and shuffle of each pixel and stores both in 16 bits (its scalar
 * reference is DropDistancePairRowScalar).
 * MapDistancesAvx2 looks up eight distances at a time in the gray table
 * (its scalar reference is MapDistancesScalar in DoDropColor.cpp).
 * CountDistancesAvx2 counts a row of 16-bit distances into a histogram 32
 * at a time (its scalar reference is CountDistancesScalar).
 */
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// Calls step(x, rg, b) for the pixels x, x + 1, ..., x + 7 of a row, with
// the red and green bytes of pixel x + i as the two 16-bit halves of lane i
// of rg and its blue in the low half of lane i of b, for x = 0, 8, ... as far
// as the loads stay inside the row, then once more for the last pixels the
// loads reach (overlapping the step before, so a step must give the same
// result for a pixel every time); returns the first pixel left.
template <typename Step>
QX_AVX2 size_t ForEightPixels(const uint8_t *row, size_t bpp, size_t off, size_t width, Step step) {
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
        auto stepAt = [&](size_t at) __attribute__((target("avx2"), always_inline)) {
            const uint8_t *p = row + 3 * at;
            const __m256i v =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
            step(at, _mm256_shuffle_epi8(v, shRG), _mm256_shuffle_epi8(v, shB));
        };
        for (; x + 10 <= width; x += 8) stepAt(x);
        // The row's last eight pixels but two, again from ten before its
        // end: the pixels this step shares with the last one get the same
        // values again.
        if (x > 0 && x + 2 < width) {
            stepAt(width - 10);
            x = width - 2;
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
        auto stepAt = [&](size_t at) __attribute__((target("avx2"), always_inline)) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 4 * at));
            step(at, _mm256_shuffle_epi8(v, shRG), _mm256_shuffle_epi8(v, shB));
        };
        for (; x + 8 <= width; x += 8) stepAt(x);
        // The last eight pixels, overlapping the step before.
        if (x > 0 && x < width) {
            stepAt(width - 8);
            x = width;
        }
    }
    return x;
}

// The capped distance of eight pixels to the nearest of NP (1 to 6) planes.
template <int NP>
QX_AVX2 __m256i NearestOf(__m256i rg, __m256i b, const VectorPlane *vp, __m256i vcap) {
    __m256i m = vcap;
#pragma GCC unroll 6
    for (int k = 0; k < NP; ++k) m = _mm256_min_epi32(m, PlaneDistance(rg, b, vp[k]));
    return m;
}

// The planes of one drop in vector form.
struct VectorDrop {
    VectorPlane vp[6];
    __m256i cap;
};

QX_AVX2 VectorDrop VectorOf(const DropPlane *planes, int np, int32_t cap) {
    VectorDrop v;
    for (int k = 0; k < np; ++k) v.vp[k] = VectorOf(planes[k]);
    v.cap = _mm256_set1_epi32(cap);
    return v;
}

// The row kernels with the plane counts fixed, so that a step runs the
// planes as straight code; the exported forms pick one by the counts.
template <int NP>
__attribute__((target("avx2"))) size_t RowOf(const uint8_t *row, size_t bpp, size_t off, size_t width,
                                             const DropPlane *planes, int32_t cap, int32_t *dst) {
    const VectorDrop v = VectorOf(planes, NP, cap);
    return ForEightPixels(
        row, bpp, off, width, [&](size_t x, __m256i rg, __m256i b) __attribute__((target("avx2"), always_inline)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), NearestOf<NP>(rg, b, v.vp, v.cap));
        });
}

template <int NA, int NB>
__attribute__((target("avx2"))) size_t PairRowOf(const uint8_t *row, size_t bpp, size_t off, size_t width,
                                                 const DropPlanes &a, const DropPlanes &b, uint16_t *da, uint16_t *db) {
    const VectorDrop va = VectorOf(a.planes, NA, a.cap), vb = VectorOf(b.planes, NB, b.cap);
    return ForEightPixels(
        row, bpp, off, width, [&](size_t x, __m256i rg, __m256i bl) __attribute__((target("avx2"), always_inline)) {
            // Both sets of eight (0 to 499) packed to 16 bits: the pack leaves
            // a0-3 b0-3 a4-7 b4-7, the permute a0-7 b0-7.
            const __m256i p = _mm256_permute4x64_epi64(
                _mm256_packs_epi32(NearestOf<NA>(rg, bl, va.vp, va.cap), NearestOf<NB>(rg, bl, vb.vp, vb.cap)), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(da + x), _mm256_castsi256_si128(p));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(db + x), _mm256_extracti128_si256(p, 1));
        });
}

using RowFn = size_t (*)(const uint8_t *, size_t, size_t, size_t, const DropPlane *, int32_t, int32_t *);
using PairFn = size_t (*)(const uint8_t *, size_t, size_t, size_t, const DropPlanes &, const DropPlanes &, uint16_t *,
                          uint16_t *);

template <size_t... I>
constexpr std::array<RowFn, 6> RowTable(std::index_sequence<I...>) {
    return {&RowOf<static_cast<int>(I) + 1>...};
}
template <size_t... I>
constexpr std::array<PairFn, 36> PairTable(std::index_sequence<I...>) {
    return {&PairRowOf<static_cast<int>(I / 6) + 1, static_cast<int>(I % 6) + 1>...};
}
constexpr std::array<RowFn, 6> kRows = RowTable(std::make_index_sequence<6>{});
constexpr std::array<PairFn, 36> kPairs = PairTable(std::make_index_sequence<36>{});

// A drop's plane count as a table index (1 to 6 planes: 0 to 5).
size_t CountIndex(int np) { return static_cast<size_t>(std::clamp(np, 1, 6) - 1); }

}  // namespace

size_t DropDistanceRowAvx2(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlane *planes, int np,
                           int32_t cap, int32_t *dst) {
    return kRows[CountIndex(np)](row, bpp, off, width, planes, cap, dst);
}

size_t DropDistancePairRowAvx2(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlanes &a,
                               const DropPlanes &b, uint16_t *da, uint16_t *db) {
    return kPairs[6 * CountIndex(a.np) + CountIndex(b.np)](row, bpp, off, width, a, b, da, db);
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

// Most pixels of a page are paper or near it, with distances below
// kSmall: those are counted in byte lanes, one accumulator per distance (a
// compare and a subtract per 32 pixels), and the sums of the lanes go into
// the histogram at least every 255 steps, before a lane can wrap. The few
// pixels at kSmall or more are counted one by one from the compare mask.
__attribute__((target("avx2"))) size_t CountDistancesAvx2(const uint16_t *d, size_t n, uint32_t *counts) {
    constexpr int kSmall = 8;
    const __m256i below = _mm256_set1_epi16(kSmall - 1), zero = _mm256_setzero_si256();
    size_t x = 0;
    while (x + 32 <= n) {
        __m256i acc[kSmall];  // a std::array would drop the vector type's alignment attribute
#pragma GCC unroll 8
        for (__m256i &a : acc) a = zero;
        const size_t end = x + 32 * std::min<size_t>(255, (n - x) / 32);
        for (; x < end; x += 32) {
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + x));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + x + 16));
            // Two bits a pixel, in order, for the pixels at kSmall or more.
            uint64_t large =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(lo, below))) |
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(hi, below)))) << 32;
            for (large &= 0x5555555555555555ull; large != 0; large &= large - 1)
                ++counts[d[x + (static_cast<size_t>(std::countr_zero(large)) >> 1)]];
            // The order of the pixels in the packed bytes does not matter to
            // a count; distances of 256 or more saturate to 255.
            const __m256i bytes = _mm256_packus_epi16(lo, hi);
#pragma GCC unroll 8
            for (int v = 0; v < kSmall; ++v)
                acc[v] = _mm256_sub_epi8(acc[v], _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(v))));
        }
#pragma GCC unroll 8
        for (int v = 0; v < kSmall; ++v) {
            const __m256i sums = _mm256_sad_epu8(acc[v], zero);
            const __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
            counts[v] += static_cast<uint32_t>(_mm_cvtsi128_si64(_mm_add_epi64(s2, _mm_unpackhi_epi64(s2, s2))));
        }
    }
    return x;
}

}  // namespace colordrop
