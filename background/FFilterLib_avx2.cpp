/*
 * FFilterLib_avx2.cpp - the AVX2 form of the filters' mixing rules, beside
 * their scalar reference mixRule in FFilterLib.cpp (the tests compare both
 * through qxCpuUseVectors). Called only when qxCpuHas(QXCpu::AVX2).
 */
#include <immintrin.h>

#include <cstdint>

#include "background/FFilterPrivate.h"

// One row of the rule of kind K, 16 pixels at a time with AVX2; returns the
// count done. The products run in 32-bit lanes through multiply-adds of
// (value, value) pairs, so the results are those of the scalar rule.
namespace {

template <FMixRule K>
__attribute__((target("avx2"))) int32_t MixRow(const uint8_t *s, const uint8_t *b, uint8_t *d, int32_t width,
                                                    int32_t w, int32_t threshold) {
    const __m256i one = _mm256_set1_epi16(1);
    auto pair = [](int32_t low, int32_t high) {
        return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16));
    };
    const __m256i blurWeights = _mm256_set1_epi32(pair(w, 4096 - w));    // (b, s) pairs
    const __m256i sharpWeights = _mm256_set1_epi32(pair(w, 2048));       // (s - b, 1) pairs
    const __m256i unblurWeights = _mm256_set1_epi32(pair(4096 - w, w));  // (s, b) pairs
    const __m256i round = _mm256_set1_epi32(2048);
    const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(threshold));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i sv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
        const __m256i bv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x)));
        __m256i lo, hi;
        if constexpr (K == FMixRule::Blur) {
            lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(bv, sv), blurWeights);
            hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(bv, sv), blurWeights);
            lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 12);
            hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 12);
        } else if constexpr (K == FMixRule::Unblur) {
            lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(sv, bv), unblurWeights);
            hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(sv, bv), unblurWeights);
            lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 12);
            hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 12);
        } else {
            const __m256i diff = _mm256_sub_epi16(sv, bv);
            lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(diff, one), sharpWeights), 12);
            hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(diff, one), sharpWeights), 12);
            lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(sv, _mm256_setzero_si256()));
            hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(sv, _mm256_setzero_si256()));
        }
        __m256i v = _mm256_packs_epi32(lo, hi);  // 16 results in pixel order, 16-bit
        if constexpr (K == FMixRule::Unsharp || K == FMixRule::Unblur) {
            // Pixels close to their blurred value keep (unsharp) or take (unblur) the rule.
            const __m256i close = _mm256_cmpgt_epi16(limit, _mm256_abs_epi16(_mm256_sub_epi16(sv, bv)));
            v = K == FMixRule::Unsharp ? _mm256_blendv_epi8(v, sv, close) : _mm256_blendv_epi8(sv, v, close);
        }
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm256_castsi256_si128(bytes));
    }
    return x;
}

}  // namespace

int32_t fMixRowAvx2(FMixRule rule, const uint8_t *s, const uint8_t *b, uint8_t *d, int32_t width, int32_t w,
                    int32_t threshold) {
    switch (rule) {
    case FMixRule::Blur: return MixRow<FMixRule::Blur>(s, b, d, width, w, threshold);
    case FMixRule::Sharpen: return MixRow<FMixRule::Sharpen>(s, b, d, width, w, threshold);
    case FMixRule::Unsharp: return MixRow<FMixRule::Unsharp>(s, b, d, width, w, threshold);
    case FMixRule::Unblur: return MixRow<FMixRule::Unblur>(s, b, d, width, w, threshold);
    }
    return 0;
}
