/*
 * AOInkRows_sse2.cpp - the SSE2 kernel that thresholds a gray row straight
 * into packed ink, beside its scalar reference AOThresholdPackRowScalar in
 * AOMain.cpp (the tests compare both through qxCpuUseVectors). Sixteen
 * pixels a step: min(v, cut) == v marks the pixels at or below the cut,
 * the byte mask of the comparison gives one bit a pixel with the first
 * pixel lowest; each output byte is then turned round so that its first
 * pixel lands in the top bit, as the packed rows hold it (64 pixels a
 * step by shifts within one word, the last steps of 16 by a table).
 */
#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "orientation/AOLib.h"

namespace {

// Each byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> r{};
    for (int32_t v = 0; v < 256; ++v) {
        int32_t b = 0;
        for (int32_t i = 0; i < 8; ++i) b |= ((v >> i) & 1) << (7 - i);
        r[static_cast<size_t>(v)] = static_cast<uint8_t>(b);
    }
    return r;
}();

// One bit a pixel for the 16 pixels from p, the first lowest: set where
// the pixel is at or below the cut.
inline uint64_t AtOrBelow(const uint8_t *p, __m128i c) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, c), v)));
}

// Every byte of w with its bits in the opposite order.
inline uint64_t ReverseBytesBits(uint64_t w) {
    w = (w >> 1 & 0x5555555555555555u) | (w & 0x5555555555555555u) << 1;
    w = (w >> 2 & 0x3333333333333333u) | (w & 0x3333333333333333u) << 2;
    return (w >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (w & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

}  // namespace

size_t AOThresholdPackRowSse2(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out) {
    const __m128i c = _mm_set1_epi8(static_cast<char>(cut));
    // The masks of the pixels at or below the cut, flipped for light ink.
    const uint64_t flip = dark ? 0 : ~uint64_t{0};
    size_t x = 0;
    // 64 pixels a step as one little-endian word of eight output bytes.
    static_assert(std::endian::native == std::endian::little);
    for (; x + 64 <= n; x += 64) {
        const uint64_t ink = (AtOrBelow(g + x, c) | AtOrBelow(g + x + 16, c) << 16 | AtOrBelow(g + x + 32, c) << 32 |
                              AtOrBelow(g + x + 48, c) << 48) ^
                             flip;
        const uint64_t bits = ReverseBytesBits(ink);
        memcpy(out + (x >> 3), &bits, sizeof bits);
    }
    for (; x + 16 <= n; x += 16) {
        const auto ink = static_cast<unsigned>((AtOrBelow(g + x, c) ^ flip) & 0xFFFF);
        out[x >> 3] = kReversed[ink & 0xFF];
        out[(x >> 3) + 1] = kReversed[ink >> 8];
    }
    return x;
}
