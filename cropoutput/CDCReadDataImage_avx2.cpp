/*
 * CDCReadDataImage_avx2.cpp - the AVX2 kernel of the output image builder's
 * 24-bit bilinear walk: the sums of the SSSE3 kernel (and of the scalar
 * loop Interior), two points to a register, points k and k + 4 of a group
 * of eight sharing one, so that packing leaves points 0..3 in the low half
 * and 4..7 in the high half. Called only when qxCpuHas(QXCpu::AVX2), under
 * the conditions of coBilinear24Ssse3.
 *
 * Most groups of eight points read eight neighbouring pixels: floor x steps
 * by exactly one from point to point (the walk's x step is at most one
 * pixel) and floor y changes at most once. Such a group takes its pixels
 * from contiguous 16- and 8-byte loads of the two lines (and, where floor y
 * changes, of the next two, chosen byte by byte), and forms each channel's
 * sums in 16-bit lanes with one byte multiply-add per eight values: the
 * pixels offset by -128 as signed bytes against the weights (128 - f, f) as
 * unsigned bytes give h - 16384 exactly (no product pair leaves the 16-bit
 * range), and the second sum (h0 - 16384) ay + (h1 - 16384) fy is the
 * first one less 2^21, so its shift by 14 is the output less 128. The same
 * integers as the scalar loop, with about half the vector work of the
 * point-by-point loads (on processors that split 256-bit operations the
 * shuffle and multiply ports are what the walk waits for). Two such groups
 * in a row go together through 256-bit registers, one group to each
 * 128-bit half (Run16): the operations stay within a half, so the bytes are
 * those of two Run8 calls for half the vector instructions. Groups outside
 * these conditions, and channel orders other than R, G, B to R, G, B, take
 * the point-by-point loads. coBilinear32To24Avx2 does the same for 4-byte
 * source pixels to 3-byte output (any channel order, the alpha byte left
 * out by the final shuffle); its other groups go point by point in scalar.
 */
#include "cropoutput/coPrivate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

// Weight pairs (128 - f, f), f = (s >> kCoWeightShift) & 127, of s0 + k step, k = 0..7.
QX_AVX2 __m256i Weights8(int64_t s0, int64_t step) {
    const uint32_t s = static_cast<uint32_t>(s0), d = static_cast<uint32_t>(step);
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(s)),
                                        _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(d))));
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(sv, kCoWeightShift), _mm256_set1_epi32(127));
    return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), f), _mm256_slli_epi32(f, 16));
}

QX_AVX2 __m256i TwoPixels(const uint8_t *p, const uint8_t *q) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)), 1);
}

// Points k and k + 4 of the group starting at (sx, sy).
QX_AVX2 __m256i Pair(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t cq, int64_t sq, int k, __m256i wx,
                     __m256i wy, __m256i pairs) {
    const int64_t x0 = (sx + k * cq) >> kCoPosBits, y0 = (sy + k * sq) >> kCoPosBits;
    const int64_t x1 = (sx + (k + 4) * cq) >> kCoPosBits, y1 = (sy + (k + 4) * sq) >> kCoPosBits;
    const __m256i A = _mm256_shuffle_epi8(TwoPixels(line[y0] + x0 * 3, line[y1] + x1 * 3), pairs);
    const __m256i B = _mm256_shuffle_epi8(TwoPixels(line[y0 + 1] + x0 * 3, line[y1 + 1] + x1 * 3), pairs);
    const __m256i sel = _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
    const __m256i px = _mm256_permutevar8x32_epi32(wx, sel), py = _mm256_permutevar8x32_epi32(wy, sel);
    const __m256i t = _mm256_or_si256(_mm256_madd_epi16(A, px), _mm256_slli_epi32(_mm256_madd_epi16(B, px), 16));
    return _mm256_srli_epi32(_mm256_madd_epi16(t, py), 14);
}

// Constants of the contiguous groups: byte shuffles that spread per-point
// lanes over the 24 channel values 3 p + c of eight points.
struct Run8Tables {
    __m128i w1[3];     // 16-bit lane of point p to value pairs 8k .. 8k+7
    __m128i w2[3];     // 32-bit lane of point p (of four) to values 4m .. 4m+3
    __m128i mask16;    // 16-bit lane of point p to raw bytes 0 .. 15
    __m128i mask8;     // ... to raw bytes 16 .. 23 (low half)
};

QX_AVX2 __m128i Spread(const int8_t (&b)[16]) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)); }

QX_AVX2 Run8Tables MakeRun8Tables() {
    Run8Tables t;
    for (int k = 0; k < 3; ++k) {
        int8_t b[16];
        for (int j = 0; j < 8; ++j) {
            const int p = (8 * k + j) / 3;
            b[2 * j] = static_cast<int8_t>(2 * p), b[2 * j + 1] = static_cast<int8_t>(2 * p + 1);
        }
        t.w1[k] = Spread(b);
        for (int j = 0; j < 4; ++j) {
            const int p = (4 * k + j) / 3;
            for (int q = 0; q < 4; ++q) b[4 * j + q] = static_cast<int8_t>(4 * p + q);
        }
        t.w2[k] = Spread(b);
    }
    int8_t m16[16], m8[16];
    for (int j = 0; j < 16; ++j) m16[j] = static_cast<int8_t>(2 * (j / 3));
    for (int j = 0; j < 16; ++j) m8[j] = static_cast<int8_t>(j < 8 ? 2 * ((16 + j) / 3) : -1);
    t.mask16 = Spread(m16);
    t.mask8 = Spread(m8);
    return t;
}

// The 24 channel values of one line of a contiguous group as byte pairs
// (pixel x, pixel x + 1), values 0..7, 8..15, 16..23, offset by -128; the
// bytes of points whose mask byte is clear come from the other line o.
template <bool TWO>
QX_AVX2 void LinePairs(const uint8_t *p, const uint8_t *o, __m128i m16, __m128i m8, __m128i out[3]) {
    auto ld = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    auto ld8 = [](const uint8_t *q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)); };
    __m128i a = ld(p), b = ld(p + 3), c = ld8(p + 16), e = ld8(p + 19);
    if constexpr (TWO) {
        a = _mm_blendv_epi8(ld(o), a, m16), b = _mm_blendv_epi8(ld(o + 3), b, m16);
        c = _mm_blendv_epi8(ld8(o + 16), c, m8), e = _mm_blendv_epi8(ld8(o + 19), e, m8);
    }
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    out[0] = _mm_xor_si128(_mm_unpacklo_epi8(a, b), bias);
    out[1] = _mm_xor_si128(_mm_unpackhi_epi8(a, b), bias);
    out[2] = _mm_xor_si128(_mm_unpacklo_epi8(c, e), bias);
}

// Offsets 0, q, .., 7q of a group's eight points, as two vectors of four.
struct PointSteps {
    __m128i v[2];
    QX_AVX2 explicit PointSteps(int64_t q) {
        const auto at = [q](int k) { return static_cast<int32_t>(k * q); };
        v[0] = _mm_setr_epi32(0, at(1), at(2), at(3));
        v[1] = _mm_setr_epi32(at(4), at(5), at(6), at(7));
    }
    operator const __m128i *() const { return v; }
};

// True when the group of eight points from (sx, sy) reads eight neighbouring
// source columns and lies on at most two neighbouring lines; s is the step
// (-1, 0 or 1) from the first point's line to the last one's.
inline bool ContiguousGroup(int64_t sx, int64_t sy, int64_t cq, int64_t sq, int64_t &s) {
    s = ((sy + 7 * sq) >> kCoPosBits) - (sy >> kCoPosBits);
    return ((sx + 7 * cq) >> kCoPosBits) - (sx >> kCoPosBits) == 7 && s >= -1 && s <= 1;
}

// True when the sixteen points from (sx, sy) read sixteen neighbouring
// source columns and each half of eight lies on at most two neighbouring
// lines, s0 and s1 its steps as in ContiguousGroup. With 0 < cq <= one
// pixel floor x moves by 0 or 1 per point, so a move of 15 over the run is
// a move of one at every point.
inline bool ContiguousPair(int64_t sx, int64_t sy, int64_t cq, int64_t sq, int64_t &s0, int64_t &s1) {
    s0 = ((sy + 7 * sq) >> kCoPosBits) - (sy >> kCoPosBits);
    s1 = ((sy + 15 * sq) >> kCoPosBits) - ((sy + 8 * sq) >> kCoPosBits);
    return ((sx + 15 * cq) >> kCoPosBits) - (sx >> kCoPosBits) == 15 && static_cast<uint64_t>(s0 + 1) <= 2 &&
           static_cast<uint64_t>(s1 + 1) <= 2;
}

// Weights of a group of eight points (sx + k cq, sy + k sq): wx holds
// each point's (128 - fx, fx) as a byte pair in its 16-bit lane; ty has fy
// in bits 0..6 and the parity of floor y in bit 7 (a point is on line y0
// when its parity is that of y0: floor y moves by at most one in a group);
// wy holds the (128 - fy, fy) pairs of points 0..3 and 4..7.
struct GroupWeights {
    __m128i wx, ty, wy[2];
    QX_AVX2 GroupWeights(int64_t sx, int64_t sy, const __m128i kx[2], const __m128i ky[2]) {
        const __m128i sxv = _mm_set1_epi32(static_cast<int32_t>(sx)), syv = _mm_set1_epi32(static_cast<int32_t>(sy));
        const __m128i f7 = _mm_packs_epi32(
            _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(sxv, kx[0]), kCoWeightShift), _mm_set1_epi32(127)),
            _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(sxv, kx[1]), kCoWeightShift), _mm_set1_epi32(127)));
        wx = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(f7, 8), f7), _mm_set1_epi16(128));
        ty = _mm_packs_epi32(
            _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(syv, ky[0]), kCoWeightShift), _mm_set1_epi32(255)),
            _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(syv, ky[1]), kCoWeightShift), _mm_set1_epi32(255)));
        const __m128i fy = _mm_and_si128(ty, _mm_set1_epi16(127));
        const __m128i ay = _mm_sub_epi16(_mm_set1_epi16(128), fy);
        wy[0] = _mm_unpacklo_epi16(ay, fy);
        wy[1] = _mm_unpackhi_epi16(ay, fy);
    }
};

// Eight points (sx + k cq, sy + k sq), k = 0..7, whose floor x are x0 .. x0+7
// and whose floor y are y0 or y0 + s (s = -1, 0, 1): 24 bytes to d.
QX_AVX2 void Run8(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t s, const __m128i kx[2],
                  const __m128i ky[2], const Run8Tables &t, uint8_t *d) {
    const int64_t x0 = sx >> kCoPosBits, y0 = sy >> kCoPosBits;
    const GroupWeights g(sx, sy, kx, ky);
    const __m128i wx = g.wx, ty = g.ty, wy[2] = {g.wy[0], g.wy[1]};
    __m128i top[3], bot[3];
    const int64_t xb = x0 * 3;
    if (s == 0) {
        LinePairs<false>(line[y0] + xb, nullptr, wx, wx, top);
        LinePairs<false>(line[y0 + 1] + xb, nullptr, wx, wx, bot);
    } else {
        const __m128i same = _mm_cmpeq_epi16(_mm_and_si128(ty, _mm_set1_epi16(128)),
                                             _mm_set1_epi16(static_cast<int16_t>((y0 & 1) << 7)));
        const __m128i m16 = _mm_shuffle_epi8(same, t.mask16), m8 = _mm_shuffle_epi8(same, t.mask8);
        LinePairs<true>(line[y0] + xb, line[y0 + s] + xb, m16, m8, top);
        LinePairs<true>(line[y0 + 1] + xb, line[y0 + 1 + s] + xb, m16, m8, bot);
    }
    __m128i v[6];
    for (int k = 0; k < 3; ++k) {
        const __m128i w = _mm_shuffle_epi8(wx, t.w1[k]);
        const __m128i h0 = _mm_maddubs_epi16(w, top[k]), h1 = _mm_maddubs_epi16(w, bot[k]);
        // values 8k .. 8k+3 and 8k+4 .. 8k+7: value groups 2k and 2k + 1 of four
        for (int h = 0; h < 2; ++h) {
            const int m = 2 * k + h;
            const __m128i pair = h == 0 ? _mm_unpacklo_epi16(h0, h1) : _mm_unpackhi_epi16(h0, h1);
            const __m128i w2 = _mm_shuffle_epi8(wy[m / 3], t.w2[m % 3]);
            v[m] = _mm_srai_epi32(_mm_madd_epi16(pair, w2), 14);
        }
    }
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i lo = _mm_packs_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    const __m128i hi = _mm_packs_epi16(_mm_packs_epi32(v[4], v[5]), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_xor_si128(lo, bias));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm_xor_si128(hi, bias));
}

// Run8 on two groups at once, one to each 128-bit half: the group from
// (sx, sy) in the low half, the next one from (sx + 8 cq, sy + 8 sq) in the
// high half, their line steps s0 and s1. Every operation of Run8 works
// within a half, so each half forms exactly Run8's bytes: 48 bytes to d.
QX_AVX2 __m256i Halves(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

QX_AVX2 __m256i Load16(const uint8_t *q0, const uint8_t *q1) {
    return Halves(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q0)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(q1)));
}
QX_AVX2 __m256i Load8(const uint8_t *q0, const uint8_t *q1) {
    return Halves(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(q0)),
                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q1)));
}

template <bool TWO>
QX_AVX2 void LinePairs16(const uint8_t *p0, const uint8_t *p1, const uint8_t *o0, const uint8_t *o1, __m256i m16,
                         __m256i m8, __m256i out[3]) {
    __m256i a = Load16(p0, p1), b = Load16(p0 + 3, p1 + 3), c = Load8(p0 + 16, p1 + 16), e = Load8(p0 + 19, p1 + 19);
    if constexpr (TWO) {
        a = _mm256_blendv_epi8(Load16(o0, o1), a, m16), b = _mm256_blendv_epi8(Load16(o0 + 3, o1 + 3), b, m16);
        c = _mm256_blendv_epi8(Load8(o0 + 16, o1 + 16), c, m8), e = _mm256_blendv_epi8(Load8(o0 + 19, o1 + 19), e, m8);
    }
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    out[0] = _mm256_xor_si256(_mm256_unpacklo_epi8(a, b), bias);
    out[1] = _mm256_xor_si256(_mm256_unpackhi_epi8(a, b), bias);
    out[2] = _mm256_xor_si256(_mm256_unpacklo_epi8(c, e), bias);
}

// The tables of Run8Tables in both halves.
struct Run16Tables {
    __m256i w1[3], w2[3], mask16, mask8;
    QX_AVX2 explicit Run16Tables(const Run8Tables &t) {
        for (int k = 0; k < 3; ++k) w1[k] = Halves(t.w1[k], t.w1[k]), w2[k] = Halves(t.w2[k], t.w2[k]);
        mask16 = Halves(t.mask16, t.mask16), mask8 = Halves(t.mask8, t.mask8);
    }
};

// One value group pair of Run16: values 8k .. 8k + 7 of both halves.
template <int K>
QX_AVX2 void Values16(__m256i wx, const __m256i wy[2], const __m256i top[3], const __m256i bot[3], const Run16Tables &t,
                      __m256i v[6]) {
    const __m256i w = _mm256_shuffle_epi8(wx, t.w1[K]);
    const __m256i h0 = _mm256_maddubs_epi16(w, top[K]), h1 = _mm256_maddubs_epi16(w, bot[K]);
    constexpr int m0 = 2 * K, m1 = 2 * K + 1;
    v[m0] = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(h0, h1), _mm256_shuffle_epi8(wy[m0 / 3], t.w2[m0 % 3])), 14);
    v[m1] = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(h0, h1), _mm256_shuffle_epi8(wy[m1 / 3], t.w2[m1 % 3])), 14);
}

QX_AVX2 void Run16(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t s0, int64_t s1, int64_t cq, int64_t sq,
                   const __m256i kx[2], const __m256i ky[2], const Run16Tables &t, uint8_t *d) {
    const int64_t sxb = sx + 8 * cq, syb = sy + 8 * sq;
    const int64_t x0 = sx >> kCoPosBits, y0 = sy >> kCoPosBits, x1 = sxb >> kCoPosBits, y1 = syb >> kCoPosBits;
    // GroupWeights of both groups
    const __m256i sxv = Halves(_mm_set1_epi32(static_cast<int32_t>(sx)), _mm_set1_epi32(static_cast<int32_t>(sxb)));
    const __m256i syv = Halves(_mm_set1_epi32(static_cast<int32_t>(sy)), _mm_set1_epi32(static_cast<int32_t>(syb)));
    const __m256i f7 = _mm256_packs_epi32(
        _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(sxv, kx[0]), kCoWeightShift), _mm256_set1_epi32(127)),
        _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(sxv, kx[1]), kCoWeightShift), _mm256_set1_epi32(127)));
    const __m256i wx = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(f7, 8), f7), _mm256_set1_epi16(128));
    const __m256i ty = _mm256_packs_epi32(
        _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(syv, ky[0]), kCoWeightShift), _mm256_set1_epi32(255)),
        _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(syv, ky[1]), kCoWeightShift), _mm256_set1_epi32(255)));
    const __m256i fy = _mm256_and_si256(ty, _mm256_set1_epi16(127));
    const __m256i ay = _mm256_sub_epi16(_mm256_set1_epi16(128), fy);
    const __m256i wy[2] = {_mm256_unpacklo_epi16(ay, fy), _mm256_unpackhi_epi16(ay, fy)};
    __m256i top[3], bot[3];
    const uint8_t *a0 = line[y0] + x0 * 3, *a1 = line[y1] + x1 * 3;
    const uint8_t *b0 = line[y0 + 1] + x0 * 3, *b1 = line[y1 + 1] + x1 * 3;
    if (s0 == 0 && s1 == 0) {
        LinePairs16<false>(a0, a1, nullptr, nullptr, wx, wx, top);
        LinePairs16<false>(b0, b1, nullptr, nullptr, wx, wx, bot);
    } else {
        // A half whose group stays on one line has every point on its first
        // line: its mask is all set.
        const __m256i parity = Halves(_mm_set1_epi16(static_cast<int16_t>((y0 & 1) << 7)),
                                      _mm_set1_epi16(static_cast<int16_t>((y1 & 1) << 7)));
        const __m256i same = _mm256_cmpeq_epi16(_mm256_and_si256(ty, _mm256_set1_epi16(128)), parity);
        const __m256i m16 = _mm256_shuffle_epi8(same, t.mask16), m8 = _mm256_shuffle_epi8(same, t.mask8);
        LinePairs16<true>(a0, a1, line[y0 + s0] + x0 * 3, line[y1 + s1] + x1 * 3, m16, m8, top);
        LinePairs16<true>(b0, b1, line[y0 + 1 + s0] + x0 * 3, line[y1 + 1 + s1] + x1 * 3, m16, m8, bot);
    }
    __m256i v[6];
    Values16<0>(wx, wy, top, bot, t, v);
    Values16<1>(wx, wy, top, bot, t, v);
    Values16<2>(wx, wy, top, bot, t, v);
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lo =
        _mm256_xor_si256(_mm256_packs_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3])), bias);
    const __m256i hi =
        _mm256_xor_si256(_mm256_packs_epi16(_mm256_packs_epi32(v[4], v[5]), _mm256_setzero_si256()), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 24), _mm256_extracti128_si256(lo, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 40), _mm256_extracti128_si256(hi, 1));
}

// Lane M of the (ay, fy) pairs of eight points, in all four 32-bit lanes.
template <int M> QX_AVX2 __m128i PointWeights(const __m128i wy[2]) {
    return _mm_shuffle_epi32(wy[M / 4], (M % 4) * 0x55);
}

// Points 2k and 2k + 1 of a 4-byte group: 16-bit lanes, four channels each, less 128.
template <int K>
QX_AVX2 __m128i Points4(__m128i wx, const __m128i wy[2], __m128i top, __m128i bot) {
    int8_t b[16];
    for (int j = 0; j < 16; ++j) b[j] = static_cast<int8_t>(2 * (2 * K + j / 8) + (j & 1));
    const __m128i w = _mm_shuffle_epi8(wx, _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
    const __m128i h0 = _mm_maddubs_epi16(w, top), h1 = _mm_maddubs_epi16(w, bot);
    const __m128i v0 = _mm_madd_epi16(_mm_unpacklo_epi16(h0, h1), PointWeights<2 * K>(wy));
    const __m128i v1 = _mm_madd_epi16(_mm_unpackhi_epi16(h0, h1), PointWeights<2 * K + 1>(wy));
    return _mm_packs_epi32(_mm_srai_epi32(v0, 14), _mm_srai_epi32(v1, 14));
}

// The 4-byte source version of Run8: eight points of a contiguous group to
// 24 output bytes, output byte k of a point from its source byte order[k].
QX_AVX2 void Run8From4(const uint8_t *const *line, int64_t sx, int64_t sy, int64_t s, const __m128i kx[2],
                       const __m128i ky[2], __m128i compact, uint8_t *d) {
    const int64_t x0 = sx >> kCoPosBits, y0 = sy >> kCoPosBits;
    const GroupWeights g(sx, sy, kx, ky);
    const __m128i wx = g.wx, ty = g.ty, wy[2] = {g.wy[0], g.wy[1]};
    auto ld = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    const int64_t xb = x0 * 4;
    const uint8_t *p[2] = {line[y0] + xb, line[y0 + 1] + xb};
    // pixels 0..3, 1..4, 4..7, 5..8 of each line
    __m128i raw[2][4];
    for (int r = 0; r < 2; ++r)
        raw[r][0] = ld(p[r]), raw[r][1] = ld(p[r] + 4), raw[r][2] = ld(p[r] + 16), raw[r][3] = ld(p[r] + 20);
    if (s != 0) {
        const __m128i same = _mm_cmpeq_epi16(_mm_and_si128(ty, _mm_set1_epi16(128)),
                                             _mm_set1_epi16(static_cast<int16_t>((y0 & 1) << 7)));
        const __m128i mlo = _mm_shuffle_epi8(same, _mm_setr_epi8(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6));
        const __m128i mhi =
            _mm_shuffle_epi8(same, _mm_setr_epi8(8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14));
        const uint8_t *o[2] = {line[y0 + s] + xb, line[y0 + 1 + s] + xb};
        for (int r = 0; r < 2; ++r) {
            raw[r][0] = _mm_blendv_epi8(ld(o[r]), raw[r][0], mlo);
            raw[r][1] = _mm_blendv_epi8(ld(o[r] + 4), raw[r][1], mlo);
            raw[r][2] = _mm_blendv_epi8(ld(o[r] + 16), raw[r][2], mhi);
            raw[r][3] = _mm_blendv_epi8(ld(o[r] + 20), raw[r][3], mhi);
        }
    }
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i top[4], bot[4];
    for (int r = 0; r < 2; ++r) {
        __m128i *t = r == 0 ? top : bot;
        t[0] = _mm_xor_si128(_mm_unpacklo_epi8(raw[r][0], raw[r][1]), bias);
        t[1] = _mm_xor_si128(_mm_unpackhi_epi8(raw[r][0], raw[r][1]), bias);
        t[2] = _mm_xor_si128(_mm_unpacklo_epi8(raw[r][2], raw[r][3]), bias);
        t[3] = _mm_xor_si128(_mm_unpackhi_epi8(raw[r][2], raw[r][3]), bias);
    }
    const __m128i lo = _mm_xor_si128(
        _mm_packs_epi16(Points4<0>(wx, wy, top[0], bot[0]), Points4<1>(wx, wy, top[1], bot[1])), bias);
    const __m128i hi = _mm_xor_si128(
        _mm_packs_epi16(Points4<2>(wx, wy, top[2], bot[2]), Points4<3>(wx, wy, top[3], bot[3])), bias);
    const __m128i a = _mm_shuffle_epi8(lo, compact), b = _mm_shuffle_epi8(hi, compact);   // 12 bytes each
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm_srli_si128(b, 4));
}

// One 4-byte source point to three output bytes, as the scalar loop forms it.
inline void Point4(const uint8_t *const *line, int64_t sx, int64_t sy, const int32_t order[3], uint8_t *d) {
    const int64_t xi = sx >> kCoPosBits, yi = sy >> kCoPosBits;
    const int32_t fx = static_cast<int32_t>((sx >> kCoWeightShift) & 127);
    const int32_t fy = static_cast<int32_t>((sy >> kCoWeightShift) & 127);
    const uint8_t *a = line[yi] + xi * 4, *b = line[yi + 1] + xi * 4;
    for (int k = 0; k < 3; ++k) {
        const int o = order[k];
        d[k] = static_cast<uint8_t>(((a[o] * (128 - fx) + a[o + 4] * fx) * (128 - fy) +
                                     (b[o] * (128 - fx) + b[o + 4] * fx) * fy) >> 14);
    }
}

}  // namespace

__attribute__((target("avx2"))) int32_t coBilinear32To24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy,
                                                             int64_t cq, int64_t sq, int32_t n, uint8_t *d,
                                                             const int32_t order[3]) {
    if (!(cq > 0 && cq <= kCoPosOne)) return 0;
    int8_t pack[16];
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k) pack[3 * p + k] = static_cast<int8_t>(4 * p + order[k]);
    for (int k = 12; k < 16; ++k) pack[k] = -1;
    const __m128i compact = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pack));
    const PointSteps kx(cq), ky(sq);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, d += 24) {
        coPrefetchAhead(line, sy >> kCoPosBits, (sx >> kCoPosBits) * 4);
        int64_t s;
        if (ContiguousGroup(sx, sy, cq, sq, s)) {
            Run8From4(line, sx, sy, s, kx, ky, compact, d);
        } else {
            for (int k = 0; k < 8; ++k) Point4(line, sx + k * cq, sy + k * sq, order, d + 3 * k);
        }
        sx += 8 * cq;
        sy += 8 * sq;
    }
    return i;
}

__attribute__((target("avx2"))) int32_t coBilinear24Avx2(const uint8_t *const *line, int64_t sx, int64_t sy,
                                                         int64_t cq, int64_t sq, int32_t n, uint8_t *d,
                                                         const int32_t order[3]) {
    const __m256i pairs = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,   //
                                           0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    alignas(32) int8_t pack[32];
    for (int h = 0; h < 2; ++h) {
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 3; ++k) pack[16 * h + 3 * p + k] = static_cast<int8_t>(4 * p + order[k]);
        for (int k = 12; k < 16; ++k) pack[16 * h + k] = -1;
    }
    const __m256i compact = _mm256_load_si256(reinterpret_cast<const __m256i *>(pack));
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);   // 24 bytes of output first
    const bool runs = order[0] == 0 && order[1] == 1 && order[2] == 2 && cq > 0 && cq <= kCoPosOne;
    const Run8Tables tables = MakeRun8Tables();
    const PointSteps kx(cq), ky(sq);
    const Run16Tables tables16(tables);
    const __m256i kx16[2] = {Halves(kx.v[0], kx.v[0]), Halves(kx.v[1], kx.v[1])};
    const __m256i ky16[2] = {Halves(ky.v[0], ky.v[0]), Halves(ky.v[1], ky.v[1])};
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, d += 24) {
        coPrefetchAhead(line, sy >> kCoPosBits, (sx >> kCoPosBits) * 3);
        if (runs && i + 16 <= n) {
            int64_t s0, s1;
            if (ContiguousPair(sx, sy, cq, sq, s0, s1)) {
                Run16(line, sx, sy, s0, s1, cq, sq, kx16, ky16, tables16, d);
                coPrefetchAhead(line, (sy + 8 * sq) >> kCoPosBits, ((sx + 8 * cq) >> kCoPosBits) * 3);
                sx += 16 * cq;
                sy += 16 * sq;
                i += 8, d += 24;
                continue;
            }
        }
        if (runs) {
            int64_t s;
            if (ContiguousGroup(sx, sy, cq, sq, s)) {
                Run8(line, sx, sy, s, kx, ky, tables, d);
                sx += 8 * cq;
                sy += 8 * sq;
                continue;
            }
        }
        const __m256i wx = Weights8(sx, cq), wy = Weights8(sy, sq);
        const __m256i v04 = Pair(line, sx, sy, cq, sq, 0, wx, wy, pairs);
        const __m256i v15 = Pair(line, sx, sy, cq, sq, 1, wx, wy, pairs);
        const __m256i v26 = Pair(line, sx, sy, cq, sq, 2, wx, wy, pairs);
        const __m256i v37 = Pair(line, sx, sy, cq, sq, 3, wx, wy, pairs);
        sx += 8 * cq;
        sy += 8 * sq;
        const __m256i p = _mm256_shuffle_epi8(
            _mm256_packus_epi16(_mm256_packs_epi32(v04, v15), _mm256_packs_epi32(v26, v37)), compact);
        const __m256i o = _mm256_permutevar8x32_epi32(p, join);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(o));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(o, 1));
    }
    return i;
}

#else

int32_t coBilinear24Avx2(const uint8_t *const *, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t *,
                         const int32_t[3]) {
    return 0;
}
int32_t coBilinear32To24Avx2(const uint8_t *const *, int64_t, int64_t, int64_t, int64_t, int32_t, uint8_t *,
                             const int32_t[3]) {
    return 0;
}

#endif
