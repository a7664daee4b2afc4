/*
 * COMImageProcess_sse2.cpp - the SSE2 kernels of the gray-to-1-bit packing
 * and of the byte search in masks (FindByteSse2, ByteBits64Sse2), beside
 * their scalar references in COMImageProcess.cpp; the threshold engines pack their rows
 * with the first. The tests compare both through qxCpuUseVectors.
 */
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/COMImageProcess.h"

size_t PackGrayBitsSse2(uint8_t *d, const uint8_t *s, size_t bytes, uint8_t threshold) {
    size_t j = 0;
#if defined(__SSE2__)
    // Bit order of a byte reversed: the compare mask has the first pixel in
    // its lowest bit, the packed byte in its highest.
    static constexpr std::array<uint8_t, 256> reverse = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b)) r |= 0x80 >> b;
            t[static_cast<size_t>(v)] = static_cast<uint8_t>(r);
        }
        return t;
    }();
    const __m128i thr = _mm_set1_epi8(static_cast<char>(threshold));
    for (; j + 2 <= bytes; j += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8 * j));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, thr), v)));
        d[j] = reverse[mask & 0xFF];
        d[j + 1] = reverse[mask >> 8];
    }
#else
    (void)d, (void)s, (void)bytes, (void)threshold;
#endif
    return j;
}

uint64_t ByteBits64Sse2(const uint8_t *p, uint8_t v) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(v));
    auto bits16 = [&](int k) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k)), pattern))));
    };
    return bits16(0) | bits16(1) << 16 | bits16(2) << 32 | bits16(3) << 48;
#else
    return ByteBits64Scalar(p, v);
#endif
}

size_t FindByteSse2(const uint8_t *p, size_t i0, size_t n, uint8_t v) {
    size_t i = i0;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(v));
    for (; i + 16 <= n; i += 16) {
        const int hits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), pattern));
        if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#else
    (void)p, (void)n, (void)v;
#endif
    return i;
}
