/*
 * COMMorphology_avx2.cpp - the AVX2 kernels of the morphology routines,
 * 32 pixels a step, beside the SSE2 ones in COMMorphology_sse2.cpp and the
 * scalar references in COMMorphology.cpp (the 3 x 3 extremes of RowExtremes
 * and CombineRows, the bounded growth of one interior row); the tests compare
 * them through qxCpuUseVectors. Called only when qxCpuHas(QXCpu::AVX2).
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Computes, 32 bytes at a time, the larger or smaller of three rows pixel by pixel, and the growth
// of one value into another along a row, both on top of one unaligned load. Each kernel handles
// whole vectors and returns how many pixels it wrote, so the caller has to finish the row from
// that index. On other processors the stubs return 0, which leaves the whole row to the caller.
__attribute__((target("avx2"))) inline __m256i Load(const uint8_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) inline __m256i Is(const uint8_t *p, __m256i v) { return _mm256_cmpeq_epi8(Load(p), v); }

}  // namespace

__attribute__((target("avx2"))) size_t ExtremeOf3Avx2(uint8_t *out, const uint8_t *a, const uint8_t *b,
                                                      const uint8_t *c, size_t n, bool max) {
    size_t i = 0;
    if (max)
        for (; i + 32 <= n; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                                _mm256_max_epu8(_mm256_max_epu8(Load(a + i), Load(b + i)), Load(c + i)));
    else
        for (; i + 32 <= n; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                                _mm256_min_epu8(_mm256_min_epu8(Load(a + i), Load(b + i)), Load(c + i)));
    // A row of 100 pixels gives 96 here; pixels 96 to 99 of out are untouched.
    return i;
}

// Pixel b[i] becomes g when it equals t and one of its eight neighbours equals g. The neighbour
// loads can reach from index -1 to index n, so those bytes must be readable in all three rows. out
// has to be a separate row: were it b, the next step's load at b + i - 1 would see a pixel already
// grown.
__attribute__((target("avx2"))) size_t GrowRowAvx2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c,
                                                   size_t n, uint8_t g, uint8_t t) {
    size_t i = 0;
    const __m256i G = _mm256_set1_epi8(static_cast<char>(g));
    const __m256i T = _mm256_set1_epi8(static_cast<char>(t));
    for (; i + 32 <= n; i += 32) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(Is(a + i - 1, G), Is(a + i, G)),
                                                            _mm256_or_si256(Is(a + i + 1, G), Is(b + i - 1, G))),
                                            _mm256_or_si256(_mm256_or_si256(Is(b + i + 1, G), Is(c + i - 1, G)),
                                                            _mm256_or_si256(Is(c + i, G), Is(c + i + 1, G))));
        const __m256i centre = Load(b + i);
        const __m256i sel = _mm256_and_si256(any, _mm256_cmpeq_epi8(centre, T));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_blendv_epi8(centre, G, sel));
    }
    return i;
}
#else
size_t ExtremeOf3Avx2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, size_t, bool) { return 0; }
size_t GrowRowAvx2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, size_t, uint8_t, uint8_t) { return 0; }
#endif
