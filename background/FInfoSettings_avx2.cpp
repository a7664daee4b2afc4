/*
 * FInfoSettings_avx2.cpp - the AVX2 kernels of the filters' convolution,
 * beside their scalar reference ConvolveRowScalar in FInfoSettings.cpp (the
 * tests compare both through qxCpuUseVectors). Called only when
 * qxCpuHas(QXCpu::AVX2); each returns the first column it left for the
 * scalar form.
 */
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "background/FFilterPrivate.h"

namespace {

// Writes the low count bytes of a vector to columns x, x + 1 and so on, step bytes apart: with
// step 3 and x = 64 they go to out + 192, out + 195 and on. The bytes between are left alone.
__attribute__((target("avx2"), always_inline)) inline void StoreBytes(__m256i bytes, uint8_t *out, int32_t x, int32_t step,
                                                       int count) {
    if (step == 1 && count == 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), bytes);
        return;
    }
    // A smaller count comes here even at step 1, because a 32-byte store would write past the
    // computed pixels.
    alignas(32) uint8_t tmp[32];
    _mm256_store_si256(reinterpret_cast<__m256i *>(tmp), bytes);
    uint8_t *o = out + static_cast<size_t>(x) * step;
    for (int i = 0; i < count; ++i) o[static_cast<size_t>(i) * step] = tmp[i];
}

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// (sum + round) >> shift of two 8-lane halves, packed back to 16 pixels.
QX_AVX2 __m256i FinishQ15(__m256i lo, __m256i hi, __m256i round, __m128i fin) {
    lo = _mm256_sra_epi32(_mm256_add_epi32(lo, round), fin);
    hi = _mm256_sra_epi32(_mm256_add_epi32(hi, round), fin);
    return _mm256_packs_epi32(lo, hi);
}

// Eight pixels of one tap. Ring words hold the sample in the low half and 1 in the high half (see
// the int32_t fFillWordsAvx2), so this gives sample * low half of k + high half of k, shifted
// right by pre.
QX_AVX2 __m256i MaddTerm(const int32_t *p, __m256i k, __m128i pre) {
    return _mm256_sra_epi32(_mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), k), pre);
}

QX_AVX2 __m256i FinishMadd(__m256i a, __m256i round, __m128i fin) {
    return _mm256_sra_epi32(_mm256_add_epi32(a, round), fin);
}

// The multiply computes (a * k + 0x4000) >> 15. Ring samples are stored times 128, so a term
// equals (sample * weight + 128) >> 8: sample 200 with weight 300 gives 60128 >> 8 = 234.
QX_AVX2 __m256i Q15Term(const int16_t *p, __m256i k) {
    return _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), k);
}

}  // namespace

// Q15 form, 64 and then 16 pixels at a time: per tap one rounding multiply
// and one 16-bit add per 16 pixels; every group of taps is widened into
// 32-bit sums. Returns the first column left for the scalar form.
__attribute__((target("avx2"))) int32_t fConvolveRowQ15(const int16_t *const *tapRows, const WeightLanes16 *weights,
                                                       const ConvPlan &plan, int32_t width, uint8_t *out,
                                                       int32_t step) {
    const __m128i fin = _mm_cvtsi32_si128(plan.finalShift);
    const __m256i round = _mm256_set1_epi32(plan.round);
    const __m256i zero = _mm256_setzero_si256();
    const size_t groups = plan.groupEnd.size();
    const size_t *groupEnd = plan.groupEnd.data();
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        __m256i a[8];
        for (auto &v : a) v = zero;
        size_t t = 0;
        for (size_t g = 0; g < groups; ++g) {
            __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
            // Group ends are exclusive and t runs on between groups: ends 3 and 7 sum taps 0 to 2,
            // then 3 to 6. Wrapping inside a group is harmless, but the widening below fills with
            // zeros, so a finished group sum must lie in 0..65535 to be carried over exactly.
            for (const size_t end = groupEnd[g]; t < end; ++t) {
                // An aligned load, so lane must start on a 32-byte boundary.
                const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i *>(weights[t].lane));
                const int16_t *p = tapRows[t] + x;
                s0 = _mm256_add_epi16(s0, Q15Term(p, k));
                s1 = _mm256_add_epi16(s1, Q15Term(p + 16, k));
                s2 = _mm256_add_epi16(s2, Q15Term(p + 32, k));
                s3 = _mm256_add_epi16(s3, Q15Term(p + 48, k));
            }
            a[0] = _mm256_add_epi32(a[0], _mm256_unpacklo_epi16(s0, zero));
            a[1] = _mm256_add_epi32(a[1], _mm256_unpackhi_epi16(s0, zero));
            a[2] = _mm256_add_epi32(a[2], _mm256_unpacklo_epi16(s1, zero));
            a[3] = _mm256_add_epi32(a[3], _mm256_unpackhi_epi16(s1, zero));
            a[4] = _mm256_add_epi32(a[4], _mm256_unpacklo_epi16(s2, zero));
            a[5] = _mm256_add_epi32(a[5], _mm256_unpackhi_epi16(s2, zero));
            a[6] = _mm256_add_epi32(a[6], _mm256_unpacklo_epi16(s3, zero));
            a[7] = _mm256_add_epi32(a[7], _mm256_unpackhi_epi16(s3, zero));
        }
        // The unsigned pack clamps to 0..255 and leaves pixels 0-7, 16-23, 8-15, 24-31; 0xD8 swaps
        // the middle two quadwords.
        StoreBytes(_mm256_permute4x64_epi64(_mm256_packus_epi16(FinishQ15(a[0], a[1], round, fin),
                                                                FinishQ15(a[2], a[3], round, fin)), 0xD8),
                   out, x, step, 32);
        StoreBytes(_mm256_permute4x64_epi64(_mm256_packus_epi16(FinishQ15(a[4], a[5], round, fin),
                                                                FinishQ15(a[6], a[7], round, fin)), 0xD8),
                   out, x + 32, step, 32);
    }
    for (; x + 16 <= width; x += 16) {
        __m256i a0 = zero, a1 = zero;
        size_t t = 0;
        for (size_t g = 0; g < groups; ++g) {
            __m256i s0 = zero;
            for (const size_t end = groupEnd[g]; t < end; ++t)
                s0 = _mm256_add_epi16(
                    s0, Q15Term(tapRows[t] + x, _mm256_load_si256(reinterpret_cast<const __m256i *>(weights[t].lane))));
            a0 = _mm256_add_epi32(a0, _mm256_unpacklo_epi16(s0, zero));
            a1 = _mm256_add_epi32(a1, _mm256_unpackhi_epi16(s0, zero));
        }
        const __m256i v = FinishQ15(a0, a1, round, fin);
        // Packing v with itself just fills the register: after the permute the low 16 bytes are
        // the pixels in order, and StoreBytes drops the copy above them.
        StoreBytes(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8), out, x, step, 16);
    }
    // Fewer than 16 columns remain: width 100 stops at 96 and leaves 4.
    return x;
}

// Multiply-add form, 32 and then 8 pixels at a time (weights above 511 or a
// precision below 9).
__attribute__((target("avx2"))) int32_t fConvolveRowMadd(const int32_t *const *tapRows, const int32_t *words,
                                                        const ConvPlan &plan, int32_t width, uint8_t *out,
                                                        int32_t step) {
    const size_t taps = plan.weight.size();
    const __m128i pre = _mm_cvtsi32_si128(plan.pre);
    const __m128i fin = _mm_cvtsi32_si128(plan.finalShift);
    const __m256i round = _mm256_set1_epi32(plan.round);
    // The two packs leave four-pixel groups 0, 2, 4, 6 in the lower half and 1, 3, 5, 7 in the
    // upper; these indices interleave them back into order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
        for (size_t t = 0; t < taps; ++t) {
            const int32_t *p = tapRows[t] + x;
            const __m256i k = _mm256_set1_epi32(words[t]);
            a0 = _mm256_add_epi32(a0, MaddTerm(p, k, pre));
            a1 = _mm256_add_epi32(a1, MaddTerm(p + 8, k, pre));
            a2 = _mm256_add_epi32(a2, MaddTerm(p + 16, k, pre));
            a3 = _mm256_add_epi32(a3, MaddTerm(p + 24, k, pre));
        }
        const __m256i lo = _mm256_packs_epi32(FinishMadd(a0, round, fin), FinishMadd(a1, round, fin));
        const __m256i hi = _mm256_packs_epi32(FinishMadd(a2, round, fin), FinishMadd(a3, round, fin));
        StoreBytes(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order), out, x, step, 32);
    }
    for (; x + 8 <= width; x += 8) {
        __m256i a0 = _mm256_setzero_si256();
        for (size_t t = 0; t < taps; ++t) a0 = _mm256_add_epi32(a0, MaddTerm(tapRows[t] + x, _mm256_set1_epi32(words[t]), pre));
        const __m256i w = _mm256_packs_epi32(FinishMadd(a0, round, fin), _mm256_setzero_si256());
        // The same order brings pixels 0-3 and 4-7 together in the first 8 bytes, the part that is
        // stored.
        StoreBytes(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(w, w), order), out, x, step, 8);
    }
    return x;
}

// Contiguous samples into ring words, 16 at a time; returns the count done.
__attribute__((target("avx2"))) int32_t fFillWordsAvx2(int16_t *mid, const uint8_t *s, int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
        // Times 128, the scale Q15Term relies on; the largest value, 255 * 128 = 32640, still fits
        // a signed 16-bit lane.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid + x), _mm256_slli_epi16(v, 7));
    }
    return x;
}
__attribute__((target("avx2"))) int32_t fFillWordsAvx2(int32_t *mid, const uint8_t *s, int32_t width) {
    // The 1 in the upper half of a word is what lets MaddTerm add the upper half of its weight
    // word: sample 200 becomes 0x000100C8.
    const __m256i flag = _mm256_set1_epi32(0x10000);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid + x), _mm256_or_si256(v, flag));
    }
    return x;
}

// Vertical 1 2 1 pass, up + 2 mid + down: 10, 20, 30 give 80. The sum is at most 1020, hence the
// 16-bit output. The byte-to-word widening keeps pixel order across both halves, so no permute is
// needed.
__attribute__((target("avx2"))) int32_t fBinomialColumnsAvx2(const uint8_t *up, const uint8_t *mid, const uint8_t *down,
                                                             uint16_t *v, int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(up + x)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(mid + x)));
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(down + x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + x),
                            _mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_slli_epi16(b, 1)));
    }
    return x;
}

// Horizontal 1 2 1 pass over column sums v, mixed with the source row s by weight w out of 4096.
// It reads v[-1] and, when width is a multiple of 16, v[width], so the sums need a valid entry on
// both sides of the row.
__attribute__((target("avx2"))) int32_t fBinomialBlurRowAvx2(const uint16_t *v, const uint8_t *s, uint8_t *d,
                                                             int32_t width, int32_t bias, int32_t shift, int32_t w) {
    const __m256i add = _mm256_set1_epi16(static_cast<int16_t>(bias));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i top = _mm256_set1_epi16(255);
    // (w, 4096 - w) in each 32-bit lane: one multiply-add of a (b, s) pair
    // gives b w + s (4096 - w).
    const __m256i weights =
        _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(4096 - w) << 16) | static_cast<uint32_t>(w)));
    const __m256i half = _mm256_set1_epi32(2048);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + x - 1));
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + x));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + x + 1));
        const __m256i t = _mm256_add_epi16(_mm256_add_epi16(l, r), _mm256_add_epi16(_mm256_slli_epi16(m, 1), add));
        // Caps the smoothed value at a byte before the mix. The signed minimum works because a
        // shift of at least 1 clears the sign bit.
        const __m256i b = _mm256_min_epi16(_mm256_srl_epi16(t, count), top);
        const __m256i src = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
        // The unpacks and the pack below work within 128-bit halves and undo
        // each other, so the 16 results come out in pixel order.
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(b, src), weights);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(b, src), weights);
        // Rounds to nearest: b 100, s 200 and w 1024 give (102400 + 614400 + 2048) >> 12 = 175.
        // With w in 0..4096 the result stays between b and s.
        const __m256i mixed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, half), 12),
                                                 _mm256_srai_epi32(_mm256_add_epi32(hi, half), 12));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(mixed), _mm256_extracti128_si256(mixed, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), bytes);
    }
    return x;
}
