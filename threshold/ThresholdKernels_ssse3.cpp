/*
 * ThresholdKernels_ssse3.cpp - the SSSE3 kernel of the block engine's colour
 * to gray sweep, beside its scalar reference GrayOf in ScanEyeGamma.cpp (the
 * tests compare both through qxCpuUseVectors). Sixteen pixels at a time:
 * byte shuffles gather the three channel bytes of 3- or 4-byte pixels into
 * one vector each; the weighted form (3 p0 + 6 p1 + p2) / 10 is formed in
 * 16-bit lanes and divided by a multiply with the reciprocal, which is exact
 * for every sum up to 2550.
 */
#include <cstdint>

#include <tmmintrin.h>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

#define QX_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

// Byte k of the 16 gathered bytes is byte k * step + channel of the 48 or 64
// source bytes: one shuffle mask per 16-byte source vector.
QX_SSSE3 __m128i GatherMask(int step, int channel, int part) {
    alignas(16) int8_t m[16];
    for (int k = 0; k < 16; ++k) {
        const int at = k * step + channel - 16 * part;
        m[k] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i *>(m));
}

template <int Step>
struct Gather {
    __m128i mask[3][4];
    QX_SSSE3 explicit Gather(int dummy) {
        (void)dummy;
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < Step; ++p) mask[c][p] = GatherMask(Step, c, p);
    }
    QX_SSSE3 __m128i channel(const __m128i *v, int c) const {
        __m128i r = _mm_shuffle_epi8(v[0], mask[c][0]);
        for (int p = 1; p < Step; ++p) r = _mm_or_si128(r, _mm_shuffle_epi8(v[p], mask[c][p]));
        return r;
    }
};

// (3 a + 6 b + c) / 10 of eight 16-bit lanes.
QX_SSSE3 __m128i Weighted(__m128i a, __m128i b, __m128i c) {
    const __m128i s =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(3)), _mm_mullo_epi16(b, _mm_set1_epi16(6))), c);
    return _mm_srli_epi16(_mm_mulhi_epu16(s, _mm_set1_epi16(static_cast<int16_t>(52429))), 3);
}

template <int Step>
__attribute__((target("ssse3"))) int64_t GrayRowOf(const uint8_t *s, uint8_t *g, int64_t n, int64_t readable,
                                                   int filter) {
    const Gather<Step> gather(0);
    const __m128i z = _mm_setzero_si128();
    int64_t x = 0;
    for (; x + 16 <= n && (x + 16) * Step <= readable; x += 16) {
        __m128i v[Step];
        for (int p = 0; p < Step; ++p) v[p] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x * Step + 16 * p));
        __m128i out;
        if (filter == 0) {
            const __m128i a = gather.channel(v, 0), b = gather.channel(v, 1), c = gather.channel(v, 2);
            const __m128i lo = Weighted(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
            const __m128i hi = Weighted(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
            out = _mm_packus_epi16(lo, hi);
        } else {
            out = gather.channel(v, filter - 1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), out);
    }
    return x;
}

}  // namespace

int64_t GrayRowSsse3(const uint8_t *s, uint8_t *g, int64_t n, int bytes, int64_t readable, int filter) {
    if (filter < 0 || filter > 3) return 0;
    if (bytes == 3) return GrayRowOf<3>(s, g, n, readable, filter);
    if (bytes == 4) return GrayRowOf<4>(s, g, n, readable, filter);
    return 0;
}

}  // namespace scaneye
