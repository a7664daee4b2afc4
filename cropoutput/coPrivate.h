/*
 * coPrivate.h - helpers shared by the sources of the crop-deskew output
 * stage: small decisions that tests check one by one on small cases.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Public.h"

// A strip is taken for dark document content when four or more dark colours
// cover 60 % with 30 % very dark, or otherwise when 70 % is very dark.
inline int32_t coIsDarkBorder(int32_t nDark, int32_t darkAmt, int32_t veryDarkAmt) {
    if (nDark >= 4 && darkAmt >= 60) return veryDarkAmt >= 30 ? 1 : 0;
    return veryDarkAmt >= 70 ? 1 : 0;
}

// The padding noise generator of one call (xorshift32): the host program's
// rand sequence stays untouched and the same page gives the same output.
struct CoNoise {
    uint32_t s = 0x2545F491u;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Gray value of a padding or document colour.
inline uint8_t coGrayOf(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(b * 0.114 + r * 0.299 + g * 0.587 + 0.5), 0, 255));
}

// Source positions of the output walk: fixed point with kCoPosBits fraction
// bits. The rounded steps of a turn are off by at most 2^-(kCoPosBits+1)
// pixel each, so a point 30,000 pixels from the frame's origin (a 600-dpi
// page of 50 inches) lands within a quarter pixel of its true place. The
// bilinear weights are the 7 bits below the integer part.
inline constexpr int kCoPosBits = 16;
inline constexpr int64_t kCoPosOne = int64_t{1} << kCoPosBits;
inline constexpr int64_t kCoPosHalf = kCoPosOne >> 1;
inline constexpr int kCoWeightShift = kCoPosBits - 7;

// The step of a walk position for the unit vector component c (cos or sin
// of the turn), rounded to the nearest 1/kCoPosOne.
inline int64_t coPosStep(double c) { return static_cast<int64_t>(std::llround(c * static_cast<double>(kCoPosOne))); }

// Asks the cache for the source bytes kCoAhead past column byte xb of
// lines y and y + 1. The walk orders its window lines so that each source
// line's run of columns continues to the right on the next window line;
// above about 3 degrees of skew a run is shorter than a cache line, too
// short for the hardware prefetchers to see a stream. A prefetch never
// faults, so the address may pass the line's end (it is formed as an
// integer).
inline constexpr int64_t kCoAhead = 128;
inline void coPrefetchAhead(const uint8_t *const *line, int64_t y, int64_t xb) {
#if defined(__x86_64__) || defined(__i386__)
    // As an instruction of its own: the compiler's dead-code pass drops a
    // prefetch builtin in these loops.
    const uintptr_t off = static_cast<uintptr_t>(xb + kCoAhead);
    const uintptr_t a = reinterpret_cast<uintptr_t>(line[y]) + off, b = reinterpret_cast<uintptr_t>(line[y + 1]) + off;
    asm volatile("prefetcht0 (%0)\n\tprefetcht0 (%1)" : : "r"(a), "r"(b));
#else
    (void)line, (void)y, (void)xb;
#endif
}

// Vector kernels of the output image builder's bilinear walk (SSSE3; call
// only when qxCpuHas(QXCpu::SSSE3)). Point i of [0, n) reads the source at
// (sx + i cq, sy + i sq) in 1/kCoPosOne pixel through line[floor line], columns
// floor x and floor x + 1 of lines floor y and floor y + 1, and writes the
// output contiguously from d. The caller keeps every floor x within
// 0 .. width - 3 (24-bit: eight bytes are read at 3 x) or 0 .. width - 2
// (8-bit). The 24-bit kernel writes output byte k from source byte
// order[k]. Each returns the number of points done (a multiple of 4 or 8).
int32_t coBilinear24Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                          uint8_t *d, const int32_t order[3]);
// The 24-bit kernel on AVX2 (call only when qxCpuHas(QXCpu::AVX2)); the
// number of points done is a multiple of 8.
int32_t coBilinear24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                         uint8_t *d, const int32_t order[3]);
int32_t coBilinear8Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int32_t n,
                         uint8_t *d);
