/*
 * ChannelDrop_ssse3.cpp - the SSSE3 kernel of the dominant-channel drop row,
 * beside its scalar reference ChannelDropRowScalar in AdvColorDrop.cpp.
 * Sixteen pixels (48 bytes) at a time: the three channels are gathered with
 * byte shuffles, widened to 16 bits, and the luma's division by 10 is a
 * high multiply by 6554, exact for every sum up to 2550.
 */
#include <tmmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "colordrop/ChannelDrop.h"

namespace colordrop {

namespace {

// Shuffle masks: mask[ch][k] picks channel ch of pixels i whose byte 3i + ch
// lies in the k-th 16-byte load, into lane i.
constexpr std::array<std::array<std::array<uint8_t, 16>, 3>, 3> MakeMasks() {
    std::array<std::array<std::array<uint8_t, 16>, 3>, 3> m{};
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 16; ++i) {
                const int b = 3 * i + ch;
                m[ch][k][i] = b / 16 == k ? static_cast<uint8_t>(b % 16) : uint8_t{0x80};
            }
    return m;
}
constexpr auto kMasks = MakeMasks();

__attribute__((target("ssse3"))) inline __m128i Channel(__m128i a0, __m128i a1, __m128i a2, int ch) {
    auto mask = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(kMasks[ch][k].data())); };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, mask(0)), _mm_shuffle_epi8(a1, mask(1))),
                        _mm_shuffle_epi8(a2, mask(2)));
}

// Eight pixels in 16-bit lanes.
__attribute__((target("ssse3"))) inline __m128i Half(__m128i r, __m128i g, __m128i b, int c, __m128i D) {
    const __m128i cv = c == 0 ? r : c == 1 ? g : b;
    const __m128i xv = c == 0 ? g : r;
    const __m128i yv = c == 2 ? g : b;
    const __m128i drop =
        _mm_and_si128(_mm_cmpgt_epi16(_mm_sub_epi16(cv, xv), D), _mm_cmpgt_epi16(_mm_sub_epi16(cv, yv), D));
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(3)), _mm_mullo_epi16(g, _mm_set1_epi16(6))), b);
    const __m128i luma = _mm_mulhi_epu16(sum, _mm_set1_epi16(6554));
    return _mm_or_si128(luma, _mm_and_si128(drop, _mm_set1_epi16(255)));
}

}  // namespace

__attribute__((target("ssse3"))) size_t ChannelDropRowSsse3(const uint8_t *s, uint8_t *d, size_t n, int c, int D) {
    const __m128i Dv = _mm_set1_epi16(static_cast<int16_t>(D));
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const uint8_t *p = s + 3 * x;
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
        const __m128i r = Channel(a0, a1, a2, 0), g = Channel(a0, a1, a2, 1), b = Channel(a0, a1, a2, 2);
        const __m128i lo =
            Half(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(b, zero), c, Dv);
        const __m128i hi =
            Half(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(b, zero), c, Dv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}

}  // namespace colordrop
