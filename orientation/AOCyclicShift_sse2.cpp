/*
 * AOCyclicShift_sse2.cpp - the SSE2 kernel of the best cyclic shift of two
 * contour signatures, beside its scalar reference AOBestCyclicShiftScalar in
 * AOanalysis.cpp (the tests compare both through qxCpuUseVectors). Eight
 * 16-bit products at a time, summed in pairs into 32-bit lanes: a lane
 * holds at most 32 products of 255 x 255, so every sum is the exact one
 * and the shift found is the same.
 */
#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "orientation/AOLib.h"

int32_t AOBestCyclicShiftSse2(const AOSignatureTemplate *t, const AOSignatureTemplate *c) {
    // The candidate's signature twice over, so that every shift reads 128
    // values in a row.
    alignas(16) std::array<int16_t, 128> tv;
    std::array<int16_t, 256 + 8> cv{};
    for (int32_t i = 0; i < 128; ++i) {
        tv[i] = t->abySignature[i];
        cv[i] = cv[i + 128] = c->abySignature[i];
    }
    __m128i tw[16];
    for (int32_t j = 0; j < 16; ++j) tw[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(tv.data() + 8 * j));
    int32_t best = 0;
    int32_t bestSum = -1;
    for (int32_t k = 0; k < 128; ++k) {
        const int16_t *p = cv.data() + k;
        __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 16
        for (int32_t j = 0; j < 16; ++j)
            acc = _mm_add_epi32(acc,
                                _mm_madd_epi16(tw[j], _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8 * j))));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        const int32_t s = _mm_cvtsi128_si32(acc);
        if (s > bestSum) {
            bestSum = s;
            best = k;
        }
    }
    return best;
}
