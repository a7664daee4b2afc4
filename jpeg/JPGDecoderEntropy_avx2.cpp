/*
 * JPGDecoderEntropy_avx2.cpp - the AVX2 inverse DCT of the own decoder,
 * beside its scalar reference IDCTFast in JPGDecoderEntropy.cpp; the tests
 * compare both through qxCpuUseVectors.
 *
 * Eight lanes run the scalar butterfly at once: first over the columns
 * (vector k is row k of the block, so lane c is column c), then, after a
 * transpose, over the rows, with the same rounding term added to each row's
 * DC input and the same descale, level shift and clamp. The scalar loop
 * skips columns and rows without AC terms; the butterfly gives the DC value
 * everywhere for them anyway, so the full butterfly matches. The scalar
 * products are 64-bit; here they are 32-bit, which is the same value while
 * every coefficient's magnitude stays below kLimit (the largest
 * intermediate then stays below 2^31). Every valid 8-bit stream's
 * coefficients do; a block with a larger one is left to the scalar loop.
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "jpeg/JPGDecoderPrivate.h"
#include "jpeg/JPGTranspose_avx2.h"

namespace jpgdec {

#if defined(__x86_64__) || defined(__i386__)
namespace {

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Column pass inputs below 2^14 keep the row pass's products below 2^31.
constexpr int32_t kLimit = 1 << 14;

QX_AVX2 __m256i M8(__m256i a, int32_t c) { return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(c)), 8); }

// The scalar butterfly with p[k] the k-th input of each lane; writes the
// outputs in place.
QX_AVX2 void Butterfly(__m256i *p) {
    __m256i tmp0 = p[0], tmp1 = p[2], tmp2 = p[4], tmp3 = p[6];
    __m256i tmp10 = _mm256_add_epi32(tmp0, tmp2), tmp11 = _mm256_sub_epi32(tmp0, tmp2);
    __m256i tmp13 = _mm256_add_epi32(tmp1, tmp3);
    __m256i tmp12 = _mm256_sub_epi32(M8(_mm256_sub_epi32(tmp1, tmp3), 362), tmp13);
    tmp0 = _mm256_add_epi32(tmp10, tmp13);
    tmp3 = _mm256_sub_epi32(tmp10, tmp13);
    tmp1 = _mm256_add_epi32(tmp11, tmp12);
    tmp2 = _mm256_sub_epi32(tmp11, tmp12);
    const __m256i tmp4 = p[1], tmp5 = p[3], tmp6 = p[5], tmp7 = p[7];
    const __m256i z13 = _mm256_add_epi32(tmp6, tmp5), z10 = _mm256_sub_epi32(tmp6, tmp5);
    const __m256i z11 = _mm256_add_epi32(tmp4, tmp7), z12 = _mm256_sub_epi32(tmp4, tmp7);
    const __m256i o7 = _mm256_add_epi32(z11, z13);
    const __m256i o11 = M8(_mm256_sub_epi32(z11, z13), 362);
    const __m256i z5 = M8(_mm256_add_epi32(z10, z12), 473);
    const __m256i o10 = _mm256_sub_epi32(M8(z12, 277), z5);
    const __m256i o12 = _mm256_add_epi32(M8(z10, -669), z5);
    const __m256i o6 = _mm256_sub_epi32(o12, o7);
    const __m256i o5 = _mm256_sub_epi32(o11, o6);
    const __m256i o4 = _mm256_add_epi32(o10, o5);
    p[0] = _mm256_add_epi32(tmp0, o7);
    p[7] = _mm256_sub_epi32(tmp0, o7);
    p[1] = _mm256_add_epi32(tmp1, o6);
    p[6] = _mm256_sub_epi32(tmp1, o6);
    p[2] = _mm256_add_epi32(tmp2, o5);
    p[5] = _mm256_sub_epi32(tmp2, o5);
    p[4] = _mm256_add_epi32(tmp3, o4);
    p[3] = _mm256_sub_epi32(tmp3, o4);
}

using jpgavx2::Transpose;

}  // namespace

__attribute__((target("avx2"))) bool IDCTFastAvx2(const int32_t *in, uint8_t *out, size_t stride) {
    __m256i v[8];
    v[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    __m256i hi = v[0], lo = v[0];
    for (int k = 1; k < 8; ++k) {
        v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 8 * k));
        hi = _mm256_max_epi32(hi, v[k]);
        lo = _mm256_min_epi32(lo, v[k]);
    }
    const __m256i big = _mm256_or_si256(_mm256_cmpgt_epi32(hi, _mm256_set1_epi32(kLimit - 1)),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(1 - kLimit), lo));
    if (!_mm256_testz_si256(big, big)) return false;
    Butterfly(v);    // columns: lane c of v[k] is row k of column c
    Transpose(v);    // v[k] is column k of every row: lane r is row r
    v[0] = _mm256_add_epi32(v[0], _mm256_set1_epi32(16));   // rounding of the descale by 32
    Butterfly(v);    // rows
    Transpose(v);    // v[k] is output row k
    const __m256i centre = _mm256_set1_epi32(128);
    for (int k = 0; k < 8; k += 2) {
        const __m256i a = _mm256_add_epi32(_mm256_srai_epi32(v[k], 5), centre);
        const __m256i b = _mm256_add_epi32(_mm256_srai_epi32(v[k + 1], 5), centre);
        // packs works inside 128-bit lanes: a0-3 b0-3 a4-7 b4-7, put back in order.
        const __m256i w = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + (k + 1) * stride), _mm_unpackhi_epi64(bytes, bytes));
    }
    return true;
}
#else
bool IDCTFastAvx2(const int32_t *, uint8_t *, size_t) { return false; }
#endif

}  // namespace jpgdec
