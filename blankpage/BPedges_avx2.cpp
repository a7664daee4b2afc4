/*
 * BPedges_avx2.cpp - the AVX2 kernel of the edge-point scan: the first and
 * second edge-point masks of a row of the working image, 32 pixels at a
 * time, beside its scalar reference bpEdgeRowMasksScalar in BPedges.cpp;
 * the tests compare both through qxCpuUseVectors.
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "blankpage/BPLib.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The 32 bytes of a row from column x.
__attribute__((target("avx2"))) inline __m256i Load(const uint8_t *row, int32_t x) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x));
}

// |a - b| > t as 0xFF bytes, t + 1 in `above` (1 to 255).
__attribute__((target("avx2"))) inline __m256i Differ(__m256i a, __m256i b, __m256i above) {
    const __m256i d = _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    return _mm256_cmpeq_epi8(_mm256_max_epu8(d, above), d);
}

}  // namespace

__attribute__((target("avx2"))) int32_t bpEdgeRowMasksAvx2(const uint8_t *work, int32_t W, int32_t y, int32_t x0,
                                                           int32_t x1, int32_t T, bool extremes, uint32_t *first,
                                                           uint32_t *second) {
    if (T < 0 || T > 254) return x0;
    const uint8_t *up = work + static_cast<size_t>(y - 1) * static_cast<size_t>(W);
    const uint8_t *row = up + W, *down = row + W;
    const __m256i above = _mm256_set1_epi8(static_cast<char>(T + 1));
    const __m256i white = _mm256_set1_epi8(static_cast<char>(-1)), black = _mm256_setzero_si256();
    // Masks of the 32 pixels from x.
    auto block = [&](int32_t x, uint32_t & f, uint32_t & sc) __attribute__((target("avx2"))) {
        const __m256i p = Load(row, x), q = Load(row, x + 1), s = Load(down, x);
        const __m256i across = Differ(p, q, above), downward = Differ(p, s, above);
        if (extremes) {
            f = static_cast<uint32_t>(_mm256_movemask_epi8(across));
            sc = static_cast<uint32_t>(_mm256_movemask_epi8(downward));
            return;
        }
        // The pixel out of the levels, or white among six neighbours.
        __m256i off = _mm256_or_si256(_mm256_cmpeq_epi8(p, white), _mm256_cmpeq_epi8(p, black));
        for (int k = -1; k <= 1; ++k) off = _mm256_or_si256(off, _mm256_cmpeq_epi8(Load(up, x + k), white));
        for (int k : {-1, 1}) off = _mm256_or_si256(off, _mm256_cmpeq_epi8(Load(down, x + k), white));
        off = _mm256_or_si256(off, _mm256_cmpeq_epi8(Load(row, x - 1), white));
        // Across: q and s inside the levels and s not white; else downward:
        // s and q inside and q not white. Both read the same as one test:
        // q and s not white, and the compared one not black.
        const __m256i qWhite = _mm256_cmpeq_epi8(q, white), sWhite = _mm256_cmpeq_epi8(s, white);
        const __m256i both = _mm256_or_si256(off, _mm256_or_si256(qWhite, sWhite));
        const __m256i a = _mm256_andnot_si256(_mm256_or_si256(both, _mm256_cmpeq_epi8(q, black)), across);
        const __m256i d = _mm256_andnot_si256(_mm256_or_si256(both, _mm256_cmpeq_epi8(s, black)), downward);
        f = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(a, d)));
        sc = 0;
    };
    int32_t x = x0;
    size_t b = 0;
    for (; x + 32 <= x1; x += 32, ++b) block(x, first[b], second[b]);
    if (x < x1 && x1 - x0 >= 32) {
        // The last pixels as a block ending at x1 that overlaps the one
        // before: its first x - (x1 - 32) pixels are done already.
        uint32_t f, sc;
        block(x1 - 32, f, sc);
        const int shift = x - (x1 - 32);
        first[b] = f >> shift;
        second[b] = sc >> shift;
        x = x1;
    }
    return x;
}
#else
int32_t bpEdgeRowMasksAvx2(const uint8_t *, int32_t, int32_t, int32_t x0, int32_t, int32_t, bool, uint32_t *,
                           uint32_t *) {
    return x0;
}
#endif
