/*
 * CDCReadDataImage_ssse3.cpp - SSSE3 kernels of the output image builder's
 * bilinear walk, beside the scalar loop Interior in CDCReadDataImage.cpp
 * (the tests compare both through qxCpuUseVectors). Called only when
 * qxCpuHas(QXCpu::SSSE3), for window points whose two source columns are
 * xi and xi + 1 of lines yi and yi + 1 with no column redirection.
 *
 * The sums are those of the scalar loop, exactly: with weights ax + fx =
 * ay + fy = 128, h = a0 ax + a1 fx is at most 32640 and fits a signed
 * 16-bit lane, so one multiply-add forms h for both lines and a second one
 * forms (h0 ay + h1 fy), shifted right by 14. The 8-bit kernel takes runs
 * of sixteen points whose floor x step by one and whose floor y changes at
 * most once from contiguous loads (Run16Gray), the rest point by point.
 */
#include "cropoutput/coPrivate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// Weight pairs (128 - f, f) of four points, f = (s >> kCoWeightShift) & 127, one point a
// 32-bit lane: s0 + k step for k = 0..3, taken modulo 2^32 (the low bits
// are all that f needs).
__attribute__((target("ssse3"))) inline __m128i Weights4(int64_t s0, int64_t step) {
    const uint32_t s = static_cast<uint32_t>(s0), d = static_cast<uint32_t>(step);
    const __m128i sv = _mm_setr_epi32(static_cast<int32_t>(s), static_cast<int32_t>(s + d),
                                      static_cast<int32_t>(s + 2 * d), static_cast<int32_t>(s + 3 * d));
    const __m128i f = _mm_and_si128(_mm_srli_epi32(sv, kCoWeightShift), _mm_set1_epi32(127));
    return _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(128), f), _mm_slli_epi32(f, 16));
}

// One 3-byte point: source bytes 0..2 of the two columns as 16-bit pairs,
// the bilinear sum of each in a 32-bit lane (lane 3 is 0).
__attribute__((target("ssse3"))) inline __m128i Point24(const uint8_t *const *line, int64_t sx, int64_t sy, __m128i wx,
                                                        __m128i wy, __m128i pairs) {
    const int64_t xi = sx >> kCoPosBits, yi = sy >> kCoPosBits;
    const uint8_t *a = line[yi] + xi * 3, *b = line[yi + 1] + xi * 3;
    const __m128i A = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)), pairs);
    const __m128i B = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)), pairs);
    const __m128i t = _mm_or_si128(_mm_madd_epi16(A, wx), _mm_slli_epi32(_mm_madd_epi16(B, wx), 16));
    return _mm_srli_epi32(_mm_madd_epi16(t, wy), 14);
}

// Sixteen 8-bit points (sx + k cq, sy + k sq), k = 0..15, whose floor x are
// x0 .. x0+15 and whose floor y are y0 or y0 + s (s = -1, 0, 1): the pixels
// from contiguous 16-byte loads, the sums in 16-bit lanes as in the
// contiguous groups of the 24-bit AVX2 kernel (pixels less 128 against the
// byte weights (128 - fx, fx) give h - 16384; the second sum's shift by 14
// is the output less 128). 16 bytes to d.
__attribute__((target("ssse3"))) inline void Run16Gray(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t s,
                                                        const __m128i kx[4], const __m128i ky[4], uint8_t *d) {
    const int64_t x0 = sx >> kCoPosBits, y0 = sy >> kCoPosBits;
    const __m128i sxv = _mm_set1_epi32(static_cast<int32_t>(sx)), syv = _mm_set1_epi32(static_cast<int32_t>(sy));
    auto low = [](__m128i base, __m128i k, int bits) {
        return _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(base, k), kCoWeightShift), _mm_set1_epi32(bits));
    };
    // (128 - fx, fx) as the two bytes of a 16-bit lane, points 0..7 and 8..15.
    __m128i wx[2], ty[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i f = _mm_packs_epi32(low(sxv, kx[2 * h], 127), low(sxv, kx[2 * h + 1], 127));
        wx[h] = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(f, 8), f), _mm_set1_epi16(128));
        // bits 0..6 fy, bit 7 the parity of floor y
        ty[h] = _mm_packs_epi32(low(syv, ky[2 * h], 255), low(syv, ky[2 * h + 1], 255));
    }
    const uint8_t *p0 = line[y0] + x0, *p1 = line[y0 + 1] + x0;
    auto ld = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    __m128i a0 = ld(p0), b0 = ld(p0 + 1), a1 = ld(p1), b1 = ld(p1 + 1);
    if (s != 0) {
        // Points whose floor y is not y0 read the next line pair (s = 1) or the previous one.
        const __m128i par = _mm_set1_epi16(static_cast<int16_t>((y0 & 1) << 7)), bit = _mm_set1_epi16(128);
        const __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(ty[0], bit), par),
                                             _mm_cmpeq_epi16(_mm_and_si128(ty[1], bit), par));
        auto pick = [&](__m128i v, const uint8_t *o) { return _mm_or_si128(_mm_and_si128(same, v), _mm_andnot_si128(same, ld(o))); };
        const uint8_t *o0 = line[y0 + s] + x0, *o1 = line[y0 + 1 + s] + x0;
        a0 = pick(a0, o0), b0 = pick(b0, o0 + 1), a1 = pick(a1, o1), b1 = pick(b1, o1 + 1);
    }
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i t0 = _mm_xor_si128(h == 0 ? _mm_unpacklo_epi8(a0, b0) : _mm_unpackhi_epi8(a0, b0), bias);
        const __m128i t1 = _mm_xor_si128(h == 0 ? _mm_unpacklo_epi8(a1, b1) : _mm_unpackhi_epi8(a1, b1), bias);
        const __m128i h0 = _mm_maddubs_epi16(wx[h], t0), h1 = _mm_maddubs_epi16(wx[h], t1);
        const __m128i fy = _mm_and_si128(ty[h], _mm_set1_epi16(127)), ay = _mm_sub_epi16(_mm_set1_epi16(128), fy);
        const __m128i v0 = _mm_madd_epi16(_mm_unpacklo_epi16(h0, h1), _mm_unpacklo_epi16(ay, fy));
        const __m128i v1 = _mm_madd_epi16(_mm_unpackhi_epi16(h0, h1), _mm_unpackhi_epi16(ay, fy));
        out[h] = _mm_packs_epi32(_mm_srai_epi32(v0, 14), _mm_srai_epi32(v1, 14));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_xor_si128(_mm_packs_epi16(out[0], out[1]), bias));
}

}  // namespace

__attribute__((target("ssse3"))) int32_t coBilinear24Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy,
                                                           int64_t cq, int64_t sq, int32_t n, uint8_t *d,
                                                           const int32_t order[3]) {
    const __m128i pairs = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    alignas(16) int8_t pack[16];
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k) pack[3 * p + k] = static_cast<int8_t>(4 * p + order[k]);
    for (int k = 12; k < 16; ++k) pack[k] = -1;
    const __m128i compact = _mm_load_si128(reinterpret_cast<const __m128i *>(pack));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, d += 12) {
        if ((i & 7) == 0) coPrefetchAhead(line, sy >> kCoPosBits, (sx >> kCoPosBits) * 3);
        const __m128i wx = Weights4(sx, cq), wy = Weights4(sy, sq);
        const __m128i v0 = Point24(line, sx, sy, _mm_shuffle_epi32(wx, 0x00), _mm_shuffle_epi32(wy, 0x00), pairs);
        const __m128i v1 =
            Point24(line, sx + cq, sy + sq, _mm_shuffle_epi32(wx, 0x55), _mm_shuffle_epi32(wy, 0x55), pairs);
        const __m128i v2 =
            Point24(line, sx + 2 * cq, sy + 2 * sq, _mm_shuffle_epi32(wx, 0xAA), _mm_shuffle_epi32(wy, 0xAA), pairs);
        const __m128i v3 =
            Point24(line, sx + 3 * cq, sy + 3 * sq, _mm_shuffle_epi32(wx, 0xFF), _mm_shuffle_epi32(wy, 0xFF), pairs);
        sx += 4 * cq;
        sy += 4 * sq;
        const __m128i p = _mm_shuffle_epi8(_mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3)), compact);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), p);
        const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(p, 8));
        std::memcpy(d + 8, &tail, 4);
    }
    return i;
}

__attribute__((target("ssse3"))) int32_t coBilinear8Ssse3(const uint8_t *const *line, int64_t sx, int64_t sy,
                                                          int64_t cq, int64_t sq, int32_t n, uint8_t *d) {
    const __m128i z = _mm_setzero_si128();
    const bool runs = cq > 0 && cq <= kCoPosOne;
    __m128i kx[4], ky[4];
    for (int q = 0; q < 4; ++q) {
        auto lanes = [q](int64_t step) {
            return _mm_setr_epi32(static_cast<int32_t>((4 * q) * step), static_cast<int32_t>((4 * q + 1) * step),
                                  static_cast<int32_t>((4 * q + 2) * step), static_cast<int32_t>((4 * q + 3) * step));
        };
        kx[q] = lanes(cq), ky[q] = lanes(sq);
    }
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, d += 8) {
        if ((i & 31) == 0) coPrefetchAhead(line, sy >> kCoPosBits, sx >> kCoPosBits);
        if (runs && i + 16 <= n) {
            const int64_t s = ((sy + 15 * sq) >> kCoPosBits) - (sy >> kCoPosBits);
            if (((sx + 15 * cq) >> kCoPosBits) - (sx >> kCoPosBits) == 15 && s >= -1 && s <= 1) {
                Run16Gray(line, sx, sy, s, kx, ky, d);
                sx += 16 * cq;
                sy += 16 * sq;
                i += 8, d += 8;
                continue;
            }
        }
        // The column pair of each point as one 16-bit lane, first line and
        // second line.
        __m128i A = z, B = z;
        auto pair = [](const uint8_t *p) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<int>(v);
        };
        auto point = [&]<int K>() {
            const int64_t xi = (sx + K * cq) >> kCoPosBits, yi = (sy + K * sq) >> kCoPosBits;
            A = _mm_insert_epi16(A, pair(line[yi] + xi), K);
            B = _mm_insert_epi16(B, pair(line[yi + 1] + xi), K);
        };
        [&]<int... K>(std::integer_sequence<int, K...>) {
            (point.template operator()<K>(), ...);
        }(std::make_integer_sequence<int, 8>{});
        const __m128i wx0 = Weights4(sx, cq), wx1 = Weights4(sx + 4 * cq, cq);
        const __m128i wy0 = Weights4(sy, sq), wy1 = Weights4(sy + 4 * sq, sq);
        sx += 8 * cq;
        sy += 8 * sq;
        auto half = [&](__m128i a, __m128i b, __m128i x, __m128i y) {
            const __m128i t = _mm_or_si128(_mm_madd_epi16(a, x), _mm_slli_epi32(_mm_madd_epi16(b, x), 16));
            return _mm_srli_epi32(_mm_madd_epi16(t, y), 14);
        };
        const __m128i v0 = half(_mm_unpacklo_epi8(A, z), _mm_unpacklo_epi8(B, z), wx0, wy0);
        const __m128i v1 = half(_mm_unpackhi_epi8(A, z), _mm_unpackhi_epi8(B, z), wx1, wy1);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(_mm_packs_epi32(v0, v1), z));
    }
    return i;
}

#else

int32_t coBilinear24Ssse3(const uint8_t *const *, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t *,
                          const int32_t[3]) {
    return 0;
}
int32_t coBilinear8Ssse3(const uint8_t *const *, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t *) {
    return 0;
}

#endif
