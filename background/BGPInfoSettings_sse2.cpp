/*
 * BGPInfoSettings_sse2.cpp - the SSE2 kernel of the L, C1, C2 rows of colour
 * detection, beside its scalar reference bgpLCCRowScalar in
 * BGPInfoSettings.cpp (the tests compare both through qxCpuUseVectors).
 * Sixteen samples a step in 16-bit lanes: the sum of three bytes (at most
 * 765) times 21846 shifted down by 16 is the high half of an unsigned 16-bit
 * multiply, so L is exact; the differences of C1 and C2 fit signed 16 bits
 * and are shifted arithmetically, as the scalar form rounds them down.
 */
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "background/BGPPrivate.h"

namespace {

struct Lcc {
    __m128i l, c1, c2;
};

// L, C1, C2 of eight samples held as 16-bit lanes.
inline Lcc LccOf(__m128i r, __m128i g, __m128i b) {
    const __m128i third = _mm_set1_epi16(21846), mid = _mm_set1_epi16(128);
    const __m128i rb = _mm_add_epi16(r, b);
    return {_mm_mulhi_epu16(_mm_add_epi16(rb, g), third), _mm_add_epi16(_mm_srai_epi16(_mm_sub_epi16(r, b), 1), mid),
            _mm_add_epi16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(g, g), rb), 2), mid)};
}

}  // namespace

size_t bgpLCCRowSse2(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2,
                     size_t n) {
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + x));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        const Lcc lo = LccOf(_mm_unpacklo_epi8(vr, zero), _mm_unpacklo_epi8(vg, zero), _mm_unpacklo_epi8(vb, zero));
        const Lcc hi = LccOf(_mm_unpackhi_epi8(vr, zero), _mm_unpackhi_epi8(vg, zero), _mm_unpackhi_epi8(vb, zero));
        // Every lane is 0 to 255, so the saturating packs keep it.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(l + x), _mm_packus_epi16(lo.l, hi.l));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c1 + x), _mm_packus_epi16(lo.c1, hi.c1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c2 + x), _mm_packus_epi16(lo.c2, hi.c2));
    }
    return x;
}
