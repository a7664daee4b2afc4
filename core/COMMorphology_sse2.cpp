/*
 * COMMorphology_sse2.cpp - the SSE2 kernels of the morphology routines,
 * beside their scalar references in COMMorphology.cpp (the 3 x 3 extremes of
 * RowExtremes and CombineRows, the bounded growth of one interior row); the
 * tests compare both through qxCpuUseVectors.
 */
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/COMImageProcess.h"

#if defined(__SSE2__)
namespace {

// Handles rows 16 bytes at a time: one kernel takes the larger or smaller of three rows, the other
// turns pixels of value t into g where a neighbour is g. Both return the index of the first pixel
// not written, so the caller continues from there. Built without SSE2, they write nothing and
// return 0.
inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

}  // namespace
#endif

size_t ExtremeOf3Sse2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, bool max) {
    size_t i = 0;
#if defined(__SSE2__)
    if (max)
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                             _mm_max_epu8(_mm_max_epu8(Load(a + i), Load(b + i)), Load(c + i)));
    else
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                             _mm_min_epu8(_mm_min_epu8(Load(a + i), Load(b + i)), Load(c + i)));
#else
    (void)out, (void)a, (void)b, (void)c, (void)n, (void)max;
#endif
    return i;
}

size_t GrowRowSse2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, uint8_t g,
                   uint8_t t) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i G = _mm_set1_epi8(static_cast<char>(g));
    const __m128i T = _mm_set1_epi8(static_cast<char>(t));
    auto eq = [&](const uint8_t *p) { return _mm_cmpeq_epi8(Load(p), G); };
    // With n = 16 the loads at i + 1 end at index 16, so each row needs a readable byte before its
    // first pixel and one after its last.
    for (; i + 16 <= n; i += 16) {
        const __m128i any = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(eq(a + i - 1), eq(a + i)), _mm_or_si128(eq(a + i + 1), eq(b + i - 1))),
            _mm_or_si128(_mm_or_si128(eq(b + i + 1), eq(c + i - 1)), _mm_or_si128(eq(c + i), eq(c + i + 1))));
        const __m128i centre = Load(b + i);
        const __m128i sel = _mm_and_si128(any, _mm_cmpeq_epi8(centre, T));
        // SSE2 has no byte blend, so the mask does the work: sel is 255 where the pixel grows and
        // takes g, and 0 elsewhere, which keeps the centre pixel.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_and_si128(sel, G), _mm_andnot_si128(sel, centre)));
    }
#else
    (void)out, (void)a, (void)b, (void)c, (void)n, (void)g, (void)t;
#endif
    return i;
}
