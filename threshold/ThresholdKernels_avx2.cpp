/*
 * ThresholdKernels_avx2.cpp - the AVX2 kernel of the running column sums
 * (the final pass of the region-classifying threshold slides them down one
 * row per output row), beside its SSE2 kernel and scalar reference
 * SlideColumnSums in LocalMeanPass.cpp; the tests compare them through
 * qxCpuUseVectors. Sixteen columns at a time: the row differences in 16-bit
 * lanes, sign-extended to 32 bits in two halves.
 *
 * Also the AVX2 kernel of the decisions of a run of edge pixels, beside the
 * SSSE3 one and the scalar reference DecideEdgeRun in LocalMeanPass.cpp: the
 * same sixteen pixels at a time, with the means and thresholds in eight float
 * lanes.
 *
 * Also the AVX2 kernel of the edge-neighbour codes, beside the SSE2 one and
 * the scalar reference EdgeNeighbourCodes in RegionFill.cpp: 32 cells a step,
 * the first edge neighbour chosen by byte blends.
 *
 * Also the AVX2 kernels of the 3x3 and 5x5 edge gradients and of the 3x3
 * spreads, beside the SSE2 ones and the scalar references EdgeSteps3,
 * EdgeSteps5 and EdgeSpreads3 in EdgeClasses.cpp: the SSE2 kernels'
 * arithmetic on 16 pixels a step, the bytes out brought together across the
 * 128-bit halves after each pack.
 *
 * Also the AVX2 kernel of the block engine's colour to gray rows, beside the
 * SSSE3 one and the scalar reference GrayOf in ScanEyeGamma.cpp: 32 pixels a
 * step, as two of the SSSE3 kernel's 16-pixel steps, one in each 128-bit lane.
 *
 * Also the AVX2 kernel of the thumbnail cells of a band (f 2 to 4), beside
 * the scalar reference CloseThumbRowOf in ScanEyeGamma.cpp: eight cells a step,
 * each the mean of f neighbouring column sums over f x f pixels.
 */
#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Sixteen bytes of a row from column at in 16-bit lanes; a missing row is 0.
QX_AVX2 __m256i RowBytes(const uint8_t *row, int64_t at) {
    return row ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at)))
               : _mm256_setzero_si256();
}

QX_AVX2 void AddLanes(uint32_t *sums, __m128i d) {
    __m256i *p = reinterpret_cast<__m256i *>(sums);
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p), _mm256_cvtepi16_epi32(d)));
}

// The means floor(w / area) of eight window sums, as floats.
QX_AVX2 __m256 Means(const uint32_t *w, __m256 area) {
    const __m256 sum = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(w)));
    return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_div_ps(sum, area)));
}

// The thresholds of one edge class for sixteen means (two halves of eight
// as floats), as bytes in pixel order.
QX_AVX2 __m128i Thresholds(__m256 slope, __m256 mean0, __m256 mean1) {
    const __m256i t = _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(slope, mean0)),
                                         _mm256_cvttps_epi32(_mm256_mul_ps(slope, mean1)));
    const __m256i ordered = _mm256_permute4x64_epi64(t, 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1));
}

// The decisions of the sixteen pixels from i (reduced pixel base, phase ph)
// of a run of edge pixels; w at the window sum of pixel i.
QX_AVX2 void DecideSixteen(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                           const uint8_t *edge, int64_t i, int64_t base, int64_t ph, uint8_t *o) {
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i *>(rule.lanes[ph]));
    const __m128i rr = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(region + base)), lanes);
    const __m128i ee = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(edge + base)), lanes);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g + i));
    const __m256 area = _mm256_set1_ps(static_cast<float>(rule.area));
    const __m256 mean0 = Means(w, area), mean1 = Means(w + 8, area);
    const __m128i tStrong = Thresholds(_mm256_set1_ps(rule.slope[0]), mean0, mean1);
    const __m128i tWeak = Thresholds(_mm256_set1_ps(rule.slope[1]), mean0, mean1);
    const __m128i strong = _mm_cmpeq_epi8(ee, _mm_set1_epi8(static_cast<char>(kEdgeStrong)));
    const __m128i t = _mm_blendv_epi8(tWeak, tStrong, strong);
    const __m128i notBlack = _mm_cmpeq_epi8(_mm_max_epu8(p, t), p);
    // White: 255 on white paper, else 129 from the cut up and 32 below it.
    const __m128i white255 = _mm_cmpeq_epi8(rr, _mm_set1_epi8(-1));
    const __m128i r127 = _mm_cmpeq_epi8(rr, _mm_set1_epi8(127));
    const __m128i cut = _mm_andnot_si128(white255, _mm_blendv_epi8(rr, _mm_set1_epi8(96), r127));
    const __m128i fromCut = _mm_cmpeq_epi8(_mm_max_epu8(p, cut), p);
    const __m128i white =
        _mm_or_si128(white255, _mm_blendv_epi8(_mm_set1_epi8(32), _mm_set1_epi8(static_cast<char>(129)), fromCut));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_and_si128(white, notBlack));
}

// Sixteen bytes at p in the low lane and sixteen at p + apart in the high one:
// a step of 32 pixels is two 16-pixel steps side by side, one per lane, so
// the lane-wise shuffles and adds need no lane crossing and the result is in
// pixel order.
QX_AVX2 __m256i TwoLanes(const uint8_t *p, int64_t apart) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + apart)), 1);
}

// The byte shuffle mask m[16], the same in both lanes.
QX_AVX2 __m256i LaneMask(const int8_t (&m)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m)));
}

// Lane byte k of the gathered channel is byte k * step + channel of the lane's
// 48 or 64 source bytes: one mask per 16-byte part.
QX_AVX2 __m256i ChannelMask(int step, int channel, int part) {
    int8_t m[16];
    GrayChannelBytes(m, step, channel, part);
    return LaneMask(m);
}

// Byte pairs of four pixels from byte `first`, `step` bytes apart: 16-bit lane
// 2j holds (p0, p1) of pixel j and lane 2j + 1 (p2, 0), for one multiply-add
// with the weights (3, 6, 1, 0).
QX_AVX2 __m256i WeightPairMask(int step, int first) {
    int8_t m[16];
    GrayPairBytes(m, step, first);
    return LaneMask(m);
}

// (3 p0 + 6 p1 + p2) / 10 of pixels 0-7 (low lane) and 16-23 (high lane) from
// p, in 16-bit lanes; the division is the multiply with the reciprocal that is
// exact for every sum up to 2550.
template <int Step>
QX_AVX2 __m256i WeightedEight(const uint8_t *p, __m256i lo, __m256i hi) {
    const __m256i w = _mm256_set1_epi32(0x00010603);
    const __m256i a = _mm256_shuffle_epi8(TwoLanes(p, 16 * Step), lo);
    const __m256i b = _mm256_shuffle_epi8(TwoLanes(p + (Step == 3 ? 8 : 16), 16 * Step), hi);
    const __m256i sum = _mm256_hadd_epi16(_mm256_maddubs_epi16(a, w), _mm256_maddubs_epi16(b, w));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<int16_t>(52429))), 3);
}

template <int Step>
__attribute__((target("avx2"))) int64_t GrayRowAvx2Of(const uint8_t *s, uint8_t *g, int64_t n, int64_t readable,
                                                      int filter) {
    int64_t x = 0;
    if (filter == 0) {
        const __m256i lo = WeightPairMask(Step, 0), hi = WeightPairMask(Step, Step == 3 ? 4 : 0);
        for (; x + 32 <= n && (x + 32) * Step <= readable; x += 32) {
            const uint8_t *p = s + x * Step;
            const __m256i v =
                _mm256_packus_epi16(WeightedEight<Step>(p, lo, hi), WeightedEight<Step>(p + 8 * Step, lo, hi));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(g + x), v);
        }
        return x;
    }
    __m256i mask[Step];
    for (int part = 0; part < Step; ++part) mask[part] = ChannelMask(Step, filter - 1, part);
    for (; x + 32 <= n && (x + 32) * Step <= readable; x += 32) {
        const uint8_t *p = s + x * Step;
        __m256i v = _mm256_shuffle_epi8(TwoLanes(p, 16 * Step), mask[0]);
        for (int part = 1; part < Step; ++part)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(TwoLanes(p + 16 * part, 16 * Step), mask[part]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(g + x), v);
    }
    return x;
}

// One column phase of eight cells of three sums: lane c from `lanes` of v0,
// of v1 where From1 has bit c, of v2 where From2 has it.
template <int From1, int From2>
QX_AVX2 __m256i Phase(__m256i v0, __m256i v1, __m256i v2, __m256i lanes) {
    const __m256i a = _mm256_permutevar8x32_epi32(v0, lanes), b = _mm256_permutevar8x32_epi32(v1, lanes);
    return _mm256_blend_epi32(_mm256_blend_epi32(a, b, From1), _mm256_permutevar8x32_epi32(v2, lanes), From2);
}

// The sums of eight thumbnail cells of F neighbouring column sums each from p.
// F 2 and 4: horizontal adds, which leave the cells in lane order, put back
// in place by one permute; F 3: each of the three column phases gathered
// from the three source vectors by permutes and blends.
template <int F>
QX_AVX2 __m256i CellSums(const uint32_t *p) {
    const __m256i *v = reinterpret_cast<const __m256i *>(p);
    if constexpr (F == 2) {
        const __m256i h = _mm256_hadd_epi32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1));
        return _mm256_permute4x64_epi64(h, 0xD8);
    } else if constexpr (F == 4) {
        const __m256i a = _mm256_hadd_epi32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1));
        const __m256i b = _mm256_hadd_epi32(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3));
        return _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    } else {
        static_assert(F == 3);
        const __m256i v0 = _mm256_loadu_si256(v), v1 = _mm256_loadu_si256(v + 1), v2 = _mm256_loadu_si256(v + 2);
        // Sum 3c + j of cell c is lane (3c + j) % 8 of vector (3c + j) / 8.
        const __m256i p0 = Phase<0x38, 0xC0>(v0, v1, v2, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
        const __m256i p1 = Phase<0x18, 0xE0>(v0, v1, v2, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
        const __m256i p2 = Phase<0x1C, 0xE0>(v0, v1, v2, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
        return _mm256_add_epi32(_mm256_add_epi32(p0, p1), p2);
    }
}

template <int F>
__attribute__((target("avx2"))) int64_t ThumbCellsAvx2Of(uint8_t *thumbRow, const uint32_t *colSums, int64_t W) {
    // floor(s / F^2) as the float quotient truncated: s is below 2^24 and
    // no quotient of s by F^2 lies within float rounding of an integer
    // without being one, so the truncation is exact.
    const __m256 area = _mm256_set1_ps(static_cast<float>(F * F));
    int64_t c = 0;
    for (; c + 8 <= W; c += 8) {
        const __m256 s = _mm256_cvtepi32_ps(CellSums<F>(colSums + c * F));
        const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(s, area));
        const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(thumbRow + c), _mm_packus_epi16(w, w));
    }
    return c;
}

// Sixteen bytes from q in 16-bit lanes.
QX_AVX2 __m256i Bytes16(const uint8_t *q) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
}

// Sixteen 16-bit cells from q.
QX_AVX2 __m256i Words16(const uint16_t *q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)); }

// The lanes of sixteen step sides from q that go to the side s.
QX_AVX2 __m256i Goes16(const uint8_t *q, __m256i s) { return _mm256_cmpeq_epi16(_mm256_and_si256(Bytes16(q), s), s); }

// a + 2b + c in 16-bit lanes.
QX_AVX2 __m256i Sum121(__m256i a, __m256i b, __m256i c) {
    return _mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_add_epi16(b, b));
}

}  // namespace

__attribute__((target("avx2"))) void DecideEdgeBlocksAvx2(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w,
                                                          const uint8_t *region, const uint8_t *edge, int64_t i,
                                                          int64_t blocks, uint8_t *o) {
    for (int64_t b = 0, base = i / rule.f, ph = i % rule.f; b < blocks;
         ++b, base += rule.advance[ph], ph = rule.next[ph])
        DecideSixteen(rule, g, w + 16 * b, region, edge, i + 16 * b, base, ph, o);
}

__attribute__((target("avx2"))) int64_t SlideColumnSumsAvx2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub,
                                                            int64_t n) {
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) {
        const __m256i d = _mm256_sub_epi16(RowBytes(add, c), RowBytes(sub, c));
        AddLanes(colSum + c, _mm256_castsi256_si128(d));
        AddLanes(colSum + c + 8, _mm256_extracti128_si256(d, 1));
    }
    return c;
}

__attribute__((target("avx2"))) int64_t EdgeNeighbourCodesAvx2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i,
                                                               int64_t n) {
    int64_t j = 0;
    const __m256i strong = _mm256_set1_epi8(static_cast<char>(kEdgeStrong)),
                  weak = _mm256_set1_epi8(static_cast<char>(kEdgeWeak)),
                  none = _mm256_set1_epi8(static_cast<char>(kEdgeNone));
    const int64_t nb[8] = {-1, 1, -W, W, -W - 1, -W + 1, W - 1, W + 1};
    for (; j + 32 <= n; j += 32) {
        const uint8_t *c = M + i + j;
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
        // From the last neighbour to the first, so that the first edge wins.
        __m256i code = own;
        for (int k = 7; k >= 0; --k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + nb[k]));
            const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi8(v, strong), _mm256_cmpeq_epi8(v, weak));
            code = _mm256_blendv_epi8(code, _mm256_set1_epi8(static_cast<char>(128 >> k)), edge);
        }
        const __m256i open = _mm256_cmpeq_epi8(own, none);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(O + i + j), _mm256_blendv_epi8(own, code, open));
    }
    return j;
}

__attribute__((target("avx2"))) int64_t EdgeSteps3Avx2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay,
                                                       uint16_t *ax, uint16_t *base, uint8_t *sides) {
    int64_t j = 0;
    const __m256i z = _mm256_setzero_si256();
    const __m256i right = _mm256_set1_epi16(kStep3Right), down = _mm256_set1_epi16(kStep3Down);
    for (; j + 16 <= n; j += 16) {
        const uint8_t *u1 = p + i + j - tw, *r0 = p + i + j, *d1 = p + i + j + tw;
        const __m256i um = Bytes16(u1 - 1), uc = Bytes16(u1), up = Bytes16(u1 + 1);
        const __m256i rm = Bytes16(r0 - 1), rc = Bytes16(r0), rp = Bytes16(r0 + 1);
        const __m256i dm = Bytes16(d1 - 1), dc = Bytes16(d1), dp = Bytes16(d1 + 1);
        const __m256i cm = Sum121(um, rm, dm), c0 = Sum121(uc, rc, dc), cp = Sum121(up, rp, dp);
        const __m256i rowUp = Sum121(um, uc, up), rowMid = Sum121(rm, rc, rp), rowDown = Sum121(dm, dc, dp);
        const __m256i gx = _mm256_sub_epi16(cp, cm), gy = _mm256_sub_epi16(rowDown, rowUp);
        const __m256i agx = _mm256_abs_epi16(gx), agy = _mm256_abs_epi16(gy);
        const __m256i own = _mm256_add_epi16(_mm256_add_epi16(agx, agy),
                                             _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(c0, cm)),
                                                              _mm256_abs_epi16(_mm256_sub_epi16(rowMid, rowUp))));
        const __m256i side = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi16(z, gx), right),
                                             _mm256_and_si256(_mm256_cmpgt_epi16(z, gy), down));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ax + j), agx);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ay + j), agy);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(base + j), own);
        // The pack works within 128-bit halves: the sides of pixels 0-7 and
        // 8-15 are brought together in the low half.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(side, z), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sides + j), _mm256_castsi256_si128(packed));
    }
    return j;
}

__attribute__((target("avx2"))) int64_t EdgeSpreads3Avx2(const EdgeStepRow &up, const EdgeStepRow &mid,
                                                         const EdgeStepRow &down, int64_t n, uint16_t *E,
                                                         uint32_t &held) {
    int64_t j = 0;
    const __m256i right = _mm256_set1_epi16(kStep3Right), downward = _mm256_set1_epi16(kStep3Down);
    // Every value is below 2^15, so signed maxima are exact.
    __m256i most = _mm256_setzero_si256();
    for (; j + 16 <= n; j += 16) {
        const __m256i fromAbove = _mm256_and_si256(Goes16(up.sides + j, downward), Words16(up.ay + j));
        const __m256i fromLeft = _mm256_and_si256(Goes16(mid.sides + j - 1, right), Words16(mid.ax + j - 1));
        const __m256i fromRight = _mm256_andnot_si256(Goes16(mid.sides + j + 1, right), Words16(mid.ax + j + 1));
        const __m256i fromBelow = _mm256_andnot_si256(Goes16(down.sides + j, downward), Words16(down.ay + j));
        const __m256i ends = _mm256_add_epi16(Words16(mid.base + j), _mm256_add_epi16(fromRight, fromBelow));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(E + j), ends);
        most = _mm256_max_epi16(most, _mm256_max_epi16(ends, _mm256_add_epi16(fromAbove, fromLeft)));
    }
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(most), _mm256_extracti128_si256(most, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    held = std::max(held, static_cast<uint32_t>(_mm_extract_epi16(m, 0)));
    return j;
}

__attribute__((target("avx2"))) int64_t EdgeSteps5Avx2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay,
                                                       uint16_t *ax, uint8_t *cy, uint8_t *cx) {
    int64_t j = 0;
    const __m256i z = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    const __m256i right = _mm256_set1_epi16(kStep5Right), down = _mm256_set1_epi16(kStep5Down);
    for (; j + 16 <= n; j += 16) {
        const uint8_t *u2 = p + i + j - 2 * tw, *r0 = p + i + j, *d2 = p + i + j + 2 * tw;
        const __m256i um = Bytes16(u2 - 2), uc = Bytes16(u2), up = Bytes16(u2 + 2);
        const __m256i rm = Bytes16(r0 - 2), rc = Bytes16(r0), rp = Bytes16(r0 + 2);
        const __m256i dm = Bytes16(d2 - 2), dc = Bytes16(d2), dp = Bytes16(d2 + 2);
        const __m256i gx = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(up, dp), _mm256_add_epi16(rp, rp)),
                                            _mm256_add_epi16(_mm256_add_epi16(um, dm), _mm256_add_epi16(rm, rm)));
        const __m256i gy = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(dm, dp), _mm256_add_epi16(dc, dc)),
                                            _mm256_add_epi16(_mm256_add_epi16(um, up), _mm256_add_epi16(uc, uc)));
        const __m256i nx = _mm256_cmpgt_epi16(z, gx), ny = _mm256_cmpgt_epi16(z, gy);
        const __m256i pV = _mm256_blendv_epi8(uc, dc, ny), pH = _mm256_blendv_epi8(rm, rp, nx);
        const __m256i pD = _mm256_blendv_epi8(_mm256_blendv_epi8(um, up, nx), _mm256_blendv_epi8(dm, dp, nx), ny);
        const __m256i sides = _mm256_or_si256(_mm256_and_si256(nx, right), _mm256_and_si256(ny, down));
        // 1 where the axis neighbour is darker than the diagonal, else 2; 0
        // where the centre is darker than both.
        const __m256i mv = _mm256_blendv_epi8(two, one, _mm256_cmpgt_epi16(pD, pV));
        const __m256i mh = _mm256_blendv_epi8(two, one, _mm256_cmpgt_epi16(pD, pH));
        const __m256i codeY =
            _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_min_epi16(pV, pD), rc), mv), sides);
        const __m256i codeX =
            _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_min_epi16(pH, pD), rc), mh), sides);
        // Within 128-bit halves the pack gives Y 0-7, X 0-7 | Y 8-15, X 8-15.
        const __m256i codes = _mm256_permute4x64_epi64(_mm256_packus_epi16(codeY, codeX), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cy + j), _mm256_castsi256_si128(codes));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cx + j), _mm256_extracti128_si256(codes, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ay + j), _mm256_abs_epi16(gy));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ax + j), _mm256_abs_epi16(gx));
    }
    return j;
}

__attribute__((target("avx2"))) int64_t GrayRowAvx2(const uint8_t *s, uint8_t *g, int64_t n, int bytes,
                                                    int64_t readable, int filter) {
    if (filter < 0 || filter > 3) return 0;
    if (bytes == 3) return GrayRowAvx2Of<3>(s, g, n, readable, filter);
    if (bytes == 4) return GrayRowAvx2Of<4>(s, g, n, readable, filter);
    return 0;
}

__attribute__((target("avx2"))) int64_t ThumbCellsAvx2(uint8_t *thumbRow, const uint32_t *colSums, int64_t W, int f) {
    switch (f) {
    case 2: return ThumbCellsAvx2Of<2>(thumbRow, colSums, W);
    case 3: return ThumbCellsAvx2Of<3>(thumbRow, colSums, W);
    case 4: return ThumbCellsAvx2Of<4>(thumbRow, colSums, W);
    default: return 0;
    }
}

}  // namespace scaneye
