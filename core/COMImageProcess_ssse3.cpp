/*
 * COMImageProcess_ssse3.cpp - the SSSE3 kernel of the colour-to-gray
 * conversion, beside its scalar reference ColorToGrayRun in
 * COMImageProcess.cpp (the tests compare both through qxCpuUseVectors).
 * Called only when qxCpuHas(QXCpu::SSSE3).
 */
#include "core/COMImageProcess.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// 16 packed 3-byte pixels at a time: byte shuffles gather each channel, the
// weighted sum runs in 16 bits and x / 10 is (x * 6554) >> 16, exact for
// x <= 2550. Chosen at run time on processors with SSSE3. Returns the
// number of pixels done (a multiple of 16).
struct ShuffleMasks {
    alignas(16) int8_t m[3][3][16];   // [channel][source vector][output pixel]
};
constexpr ShuffleMasks MakeShuffleMasks() {
    ShuffleMasks t{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 16; ++i) {
                const int at = 3 * i + c - 16 * v;
                t.m[c][v][i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
            }
    return t;
}
constexpr ShuffleMasks kShuffle = MakeShuffleMasks();

__attribute__((target("ssse3"))) inline __m128i Gather(__m128i v0, __m128i v1, __m128i v2, __m128i m0, __m128i m1,
                                                       __m128i m2) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2));
}

}  // namespace

__attribute__((target("ssse3"))) size_t ColorToGray24Ssse3(uint8_t *d, const uint8_t *s, size_t n, int sel) {
    auto mask = [](int c, int v) { return _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffle.m[c][v])); };
    const __m128i r0 = mask(0, 0), r1 = mask(0, 1), r2 = mask(0, 2);
    const __m128i g0 = mask(1, 0), g1 = mask(1, 1), g2 = mask(1, 2);
    const __m128i b0 = mask(2, 0), b1 = mask(2, 1), b2 = mask(2, 2);
    const __m128i three = _mm_set1_epi16(3), six = _mm_set1_epi16(6), tenth = _mm_set1_epi16(6554);
    const __m128i z = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16, s += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
        __m128i out;
        if (sel == 0) {
            out = Gather(v0, v1, v2, r0, r1, r2);
        } else if (sel == 1) {
            out = Gather(v0, v1, v2, g0, g1, g2);
        } else if (sel == 2) {
            out = Gather(v0, v1, v2, b0, b1, b2);
        } else {
            const __m128i r = Gather(v0, v1, v2, r0, r1, r2), g = Gather(v0, v1, v2, g0, g1, g2), b = Gather(v0, v1, v2, b0, b1, b2);
            auto weigh = [&](__m128i rr, __m128i gg, __m128i bb) {
                const __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rr, three), _mm_mullo_epi16(gg, six)), bb);
                return _mm_mulhi_epu16(x, tenth);
            };
            const __m128i lo = weigh(_mm_unpacklo_epi8(r, z), _mm_unpacklo_epi8(g, z), _mm_unpacklo_epi8(b, z));
            const __m128i hi = weigh(_mm_unpackhi_epi8(r, z), _mm_unpackhi_epi8(g, z), _mm_unpackhi_epi8(b, z));
            out = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), out);
    }
    return i;
}
#endif
