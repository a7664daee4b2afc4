/*
 * ThresholdKernels_ssse3.cpp - the SSSE3 kernel of the block engine's colour
 * to gray sweep, beside its scalar reference GrayOf in ScanEyeGamma.cpp (the
 * tests compare both through qxCpuUseVectors). Sixteen pixels at a time. For
 * the weighted form (3 p0 + 6 p1 + p2) / 10 a byte shuffle sets each pixel's
 * channel bytes in pairs, one unsigned-by-signed multiply-add and one
 * horizontal add give the sums in 16-bit lanes, and a multiply with the
 * reciprocal divides them, exact for every sum up to 2550. A single channel
 * (filters 1 to 3) is gathered by byte shuffles.
 *
 * Also the decisions of a run of edge pixels of the region-classifying
 * threshold, beside DecideEdgeRun in LocalMeanPass.cpp: sixteen pixels at a
 * time, each pixel's region value and edge class spread from its reduced
 * pixel by a byte shuffle, the means as float quotients of the window sums
 * and the thresholds of both edge classes as float products of the slopes
 * and the means, exactly as the tables were built.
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
    GrayChannelBytes(m, step, channel, part);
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

// Byte pairs for the weighted form of four pixels starting at byte `first`
// of a 16-byte source vector, `step` bytes apart: 16-bit lane 2j holds
// (p0, p1) of pixel j, lane 2j + 1 (p2, 0), so that one multiply-add with
// the weights (3, 6, 1, 0) gives 3 p0 + 6 p1 and p2 side by side.
QX_SSSE3 __m128i PairMask(int step, int first) {
    alignas(16) int8_t m[16];
    GrayPairBytes(m, step, first);
    return _mm_load_si128(reinterpret_cast<const __m128i *>(m));
}

// (3 p0 + 6 p1 + p2) / 10 of eight pixels whose pairs are in a (pixels 0-3)
// and b (pixels 4-7): the horizontal add joins each pixel's two lanes, and
// the division is a multiply with the reciprocal, exact for sums up to 2550.
QX_SSSE3 __m128i Weighted8(__m128i a, __m128i b) {
    const __m128i w = _mm_set1_epi32(0x00010603);
    const __m128i s = _mm_hadd_epi16(_mm_maddubs_epi16(a, w), _mm_maddubs_epi16(b, w));
    return _mm_srli_epi16(_mm_mulhi_epu16(s, _mm_set1_epi16(static_cast<int16_t>(52429))), 3);
}

// The weighted form of sixteen pixels. Three-byte pixels: eight pixels span
// 24 bytes, read as the vectors at bytes 0 and 8 (pixels 0-3 from the first,
// 4-7 from bytes 4-15 of the second); four-byte pixels: one vector per four.
template <int Step>
struct WeightedRow {
    __m128i lo, hi;
    QX_SSSE3 WeightedRow() : lo(PairMask(Step, 0)), hi(PairMask(Step, Step == 3 ? 4 : 0)) {}
    QX_SSSE3 __m128i eight(const uint8_t *p) const {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + (Step == 3 ? 8 : 16)));
        return Weighted8(_mm_shuffle_epi8(a, lo), _mm_shuffle_epi8(b, hi));
    }
    QX_SSSE3 __m128i sixteen(const uint8_t *p) const { return _mm_packus_epi16(eight(p), eight(p + 8 * Step)); }
};

template <int Step>
__attribute__((target("ssse3"))) int64_t GrayRowOf(const uint8_t *s, uint8_t *g, int64_t n, int64_t readable,
                                                   int filter) {
    int64_t x = 0;
    if (filter == 0) {
        const WeightedRow<Step> weighted;
        for (; x + 16 <= n && (x + 16) * Step <= readable; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), weighted.sixteen(s + x * Step));
        return x;
    }
    const Gather<Step> gather(0);
    for (; x + 16 <= n && (x + 16) * Step <= readable; x += 16) {
        __m128i v[Step];
        for (int p = 0; p < Step; ++p) v[p] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x * Step + 16 * p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), gather.channel(v, filter - 1));
    }
    return x;
}

// The decisions of the sixteen pixels from i (reduced pixel base, phase ph)
// of a run of edge pixels; w at the window sum of pixel i.
QX_SSSE3 void DecideSixteen(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                            const uint8_t *edge, int64_t i, int64_t base, int64_t ph, uint8_t *o) {
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i *>(rule.lanes[ph]));
    const __m128i rr = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(region + base)), lanes);
    const __m128i ee = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(edge + base)), lanes);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g + i));
    const __m128 area = _mm_set1_ps(static_cast<float>(rule.area));
    const __m128 strongSlope = _mm_set1_ps(rule.slope[0]), weakSlope = _mm_set1_ps(rule.slope[1]);
    // The thresholds of both classes from the means floor(w / area).
    __m128i ts[4], tw[4];
    for (int q = 0; q < 4; ++q) {
        const __m128 sum = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * q)));
        const __m128 mean = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(sum, area)));
        ts[q] = _mm_cvttps_epi32(_mm_mul_ps(strongSlope, mean));
        tw[q] = _mm_cvttps_epi32(_mm_mul_ps(weakSlope, mean));
    }
    const __m128i tStrong = _mm_packus_epi16(_mm_packs_epi32(ts[0], ts[1]), _mm_packs_epi32(ts[2], ts[3]));
    const __m128i tWeak = _mm_packus_epi16(_mm_packs_epi32(tw[0], tw[1]), _mm_packs_epi32(tw[2], tw[3]));
    const __m128i strong = _mm_cmpeq_epi8(ee, _mm_set1_epi8(static_cast<char>(kEdgeStrong)));
    const __m128i t = _mm_or_si128(_mm_and_si128(strong, tStrong), _mm_andnot_si128(strong, tWeak));
    const __m128i notBlack = _mm_cmpeq_epi8(_mm_max_epu8(p, t), p);
    // White: 255 on white paper, else 129 from the cut up and 32 below it.
    const __m128i white255 = _mm_cmpeq_epi8(rr, _mm_set1_epi8(-1));
    const __m128i r127 = _mm_cmpeq_epi8(rr, _mm_set1_epi8(127));
    const __m128i cut =
        _mm_andnot_si128(white255, _mm_or_si128(_mm_and_si128(r127, _mm_set1_epi8(96)), _mm_andnot_si128(r127, rr)));
    const __m128i fromCut = _mm_cmpeq_epi8(_mm_max_epu8(p, cut), p);
    const __m128i white = _mm_or_si128(
        white255, _mm_xor_si128(_mm_set1_epi8(32), _mm_and_si128(fromCut, _mm_set1_epi8(static_cast<char>(32 ^ 129)))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_and_si128(white, notBlack));
}

}  // namespace

__attribute__((target("ssse3"))) void DecideEdgeBlocksSsse3(const EdgeRunRule &rule, const uint8_t *g,
                                                            const uint32_t *w, const uint8_t *region,
                                                            const uint8_t *edge, int64_t i, int64_t blocks,
                                                            uint8_t *o) {
    for (int64_t b = 0, base = i / rule.f, ph = i % rule.f; b < blocks;
         ++b, base += rule.advance[ph], ph = rule.next[ph])
        DecideSixteen(rule, g, w + 16 * b, region, edge, i + 16 * b, base, ph, o);
}

int64_t GrayRowSsse3(const uint8_t *s, uint8_t *g, int64_t n, int bytes, int64_t readable, int filter) {
    if (filter < 0 || filter > 3) return 0;
    if (bytes == 3) return GrayRowOf<3>(s, g, n, readable, filter);
    if (bytes == 4) return GrayRowOf<4>(s, g, n, readable, filter);
    return 0;
}

}  // namespace scaneye
