/*
 * JPGEncoder_avx2.cpp - the AVX2 colour conversion, forward DCT (in 32-bit
 * and in 16-bit lanes), quantisation and zig-zag mask of non-zero
 * coefficients of the own encoder, beside their scalar references (the
 * table sums of EncodeMCU, FDCTFast and QuantiseBlock in JPGEncoder.cpp);
 * the tests compare each kernel with its reference and the coded streams
 * with the vector paths on and off. Called only when qxCpuHas(QXCpu::AVX2).
 *
 * The scalar transform runs the same butterfly over each row, then over
 * each column. Here eight lanes run it at once: the block is transposed so
 * that vector k holds element k of every row, the butterfly works on the
 * eight vectors, the block is transposed back and the butterfly runs again
 * for the columns. Every operation is the scalar one lane by lane (32-bit
 * adds and products, the product shifted right by 8), so the results are
 * the same.
 *
 * Blocks of 8-bit samples take the same transform in 16-bit lanes, eight
 * in a 128-bit vector: the scalar loop's values of such blocks stay below
 * 2^14 at every step, and the product shifted right by 8 is the high half
 * of a 16-bit product with the factor shifted left by 8 (factors of 256 and
 * more as a plus the high half of a times the factor minus 256). Their
 * quantisation divides through two unsigned high-half products by divisor
 * pairs that the encoder's set-up proves exact for every such magnitude,
 * and the coder's view of each value (its clamped magnitude, its extra
 * bits) is computed alongside. Two blocks of one table (the colour MCU's
 * luminance blocks two by two, Cb with Cr) run side by side, one in each
 * 128-bit lane of 256-bit vectors, through the same operations. The 32-bit
 * transform stays for the tables that have a divisor without such a pair.
 *
 * The zig-zag mask packs the 64 zero tests into bytes in natural order and
 * moves them into zig-zag order with byte shuffles (each 16 positions of the
 * zig-zag order gather from the four 16-byte chunks), so that the
 * coefficients need not be reordered: the Huffman coder reads the non-zero
 * ones in natural order through the table.
 *
 * The colour conversion takes each table sum as one integer sum: red and
 * green as 16-bit pairs and blue alone, each multiplied and added pairwise
 * with the tables' coefficients, plus the tables' bases, shifted by the 12
 * fraction bits: the values of the scalar lookups, eight pixels a step,
 * one kernel for each pixel size and chroma sampling. Chroma at a step of 2
 * is summed once for the even pixels of two steps. The planes hold 16-bit
 * samples, which the 16-bit transform loads as they are. Gray blocks are
 * widened eight bytes a row.
 */
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "jpeg/JPGCodec.h"
#include "jpeg/JPGPrivate.h"
#include "jpeg/JPGTranspose_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
namespace {

#define QX_AVX2 __attribute__((target("avx2"), always_inline)) inline

QX_AVX2 __m256i Mul8(__m256i a, int32_t c) { return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(c)), 8); }

QX_AVX2 void Butterfly(__m256i *p) {
    const __m256i tmp0 = _mm256_add_epi32(p[0], p[7]), tmp7 = _mm256_sub_epi32(p[0], p[7]);
    const __m256i tmp1 = _mm256_add_epi32(p[1], p[6]), tmp6 = _mm256_sub_epi32(p[1], p[6]);
    const __m256i tmp2 = _mm256_add_epi32(p[2], p[5]), tmp5 = _mm256_sub_epi32(p[2], p[5]);
    const __m256i tmp3 = _mm256_add_epi32(p[3], p[4]), tmp4 = _mm256_sub_epi32(p[3], p[4]);
    __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
    __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);
    p[0] = _mm256_add_epi32(tmp10, tmp11);
    p[4] = _mm256_sub_epi32(tmp10, tmp11);
    const __m256i z1 = Mul8(_mm256_add_epi32(tmp12, tmp13), 181);
    p[2] = _mm256_add_epi32(tmp13, z1);
    p[6] = _mm256_sub_epi32(tmp13, z1);
    tmp10 = _mm256_add_epi32(tmp4, tmp5);
    tmp11 = _mm256_add_epi32(tmp5, tmp6);
    tmp12 = _mm256_add_epi32(tmp6, tmp7);
    const __m256i z5 = Mul8(_mm256_sub_epi32(tmp10, tmp12), 98);
    const __m256i z2 = _mm256_add_epi32(Mul8(tmp10, 139), z5);
    const __m256i z4 = _mm256_add_epi32(Mul8(tmp12, 334), z5);
    const __m256i z3 = Mul8(tmp11, 181);
    const __m256i z11 = _mm256_add_epi32(tmp7, z3), z13 = _mm256_sub_epi32(tmp7, z3);
    p[5] = _mm256_add_epi32(z13, z2);
    p[3] = _mm256_sub_epi32(z13, z2);
    p[1] = _mm256_add_epi32(z11, z4);
    p[7] = _mm256_sub_epi32(z11, z4);
}

using jpgavx2::Transpose;

}  // namespace

namespace {

QX_AVX2 void FDCTBody(int32_t *d) {
    __m256i v[8];
    for (int k = 0; k < 8; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + 8 * k));
    Transpose(v);    // v[k] holds element k of every row
    Butterfly(v);
    Transpose(v);    // v[k] holds row k again
    Butterfly(v);    // now over every column
    for (int k = 0; k < 8; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 8 * k), v[k]);
}

QX_AVX2 void QuantiseBody(const int32_t *block, const uint32_t *r, const uint32_t *half, int32_t *out,
                          uint32_t *prepared) {
    const __m256i limit = _mm256_set1_epi32(1023), bias = _mm256_set1_epi32(126);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), zero = _mm256_setzero_si256();
    // The 32 x 32-bit products of the even and the odd lanes in two
    // multiplies; the high halves are the quotients.
    for (int k = 0; k < 64; k += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + k));
        const __m256i sign = _mm256_srai_epi32(x, 31);
        const __m256i a = _mm256_add_epi32(_mm256_abs_epi32(x),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i *>(half + k)));
        const __m256i rr = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r + k));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, rr), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(rr, 32));
        const __m256i v = _mm256_blend_epi32(even, odd, 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), _mm256_sub_epi32(_mm256_xor_si256(v, sign), sign));
        // The coder's view: the magnitude clamped to 1023, its bit length from
        // the exponent of its (exact) float value (0 has exponent 0, which
        // the maximum with 0 makes size 0), and its extra bits, the value
        // or, when negative, the value minus 1, which is ~magnitude.
        const __m256i m = _mm256_min_epi32(v, limit);
        const __m256i e = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(m)), 23);
        const __m256i size = _mm256_max_epi32(_mm256_sub_epi32(e, bias), zero);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(prepared + k),
            _mm256_or_si256(_mm256_slli_epi32(size, 16), _mm256_and_si256(_mm256_xor_si256(m, sign), low16)));
    }
}

// Byte shuffles that put the zero flags of natural positions 16 i to
// 16 i + 15 (source chunk i) at zig-zag positions 16 j to 16 j + 15 (chunk
// j); 0x80 where the zig-zag position takes its flag from another chunk.
struct ZigZagShuffles {
    alignas(16) uint8_t m[4][4][16];   // [target chunk j][source chunk i]
    ZigZagShuffles() {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                for (int t = 0; t < 16; ++t) {
                    const int n = jpgZigZag[16 * j + t];
                    m[j][i][t] = static_cast<uint8_t>(n / 16 == i ? n % 16 : 0x80);
                }
    }
};
const ZigZagShuffles kZigZagShuffles;

QX_AVX2 uint64_t ZigZagBody(const int32_t *block) {
    // Zero flags (0xFF) of the 64 coefficients in natural order, 16 a chunk.
    __m128i flags[4];
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i *b = reinterpret_cast<const __m128i *>(block + 16 * i);
        const __m128i a0 = _mm_cmpeq_epi32(_mm_loadu_si128(b), zero),
                      a1 = _mm_cmpeq_epi32(_mm_loadu_si128(b + 1), zero);
        const __m128i a2 = _mm_cmpeq_epi32(_mm_loadu_si128(b + 2), zero),
                      a3 = _mm_cmpeq_epi32(_mm_loadu_si128(b + 3), zero);
        flags[i] = _mm_packs_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
    }
    uint64_t zeros = 0;
    for (int j = 0; j < 4; ++j) {
        const auto *m = kZigZagShuffles.m[j];
        __m128i z = _mm_shuffle_epi8(flags[0], _mm_load_si128(reinterpret_cast<const __m128i *>(m[0])));
        for (int i = 1; i < 4; ++i)
            z = _mm_or_si128(z, _mm_shuffle_epi8(flags[i], _mm_load_si128(reinterpret_cast<const __m128i *>(m[i]))));
        zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(z)) & 0xFFFF) << (16 * j);
    }
    return ~zeros;
}

}  // namespace

__attribute__((target("avx2"))) void jpgFDCTAvx2(int32_t *d) { FDCTBody(d); }

__attribute__((target("avx2"))) uint64_t jpgZigZagNonZeroAvx2(const int32_t *block) { return ZigZagBody(block); }

__attribute__((target("avx2"))) uint64_t jpgTransformBlockAvx2(int32_t *block, const uint32_t *r, const uint32_t *half,
                                                               int32_t *out, uint32_t *prepared) {
    FDCTBody(block);
    QuantiseBody(block, r, half, out, prepared);
    return ZigZagBody(out) & ~uint64_t{1};
}

namespace {

// 16-bit lane operations on one block (a 128-bit vector a row) or on two
// blocks side by side (a 256-bit vector a row, one block a 128-bit lane:
// every operation below stays inside its lane).
QX_AVX2 __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
QX_AVX2 __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
QX_AVX2 __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
QX_AVX2 __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
QX_AVX2 __m128i MulHi16(__m128i a, int16_t c) { return _mm_mulhi_epi16(a, _mm_set1_epi16(c)); }
QX_AVX2 __m256i MulHi16(__m256i a, int16_t c) { return _mm256_mulhi_epi16(a, _mm256_set1_epi16(c)); }
#define QX_UNPACK(name, op)                                               \
    QX_AVX2 __m128i name(__m128i a, __m128i b) { return _mm_##op(a, b); } \
    QX_AVX2 __m256i name(__m256i a, __m256i b) { return _mm256_##op(a, b); }
QX_UNPACK(Lo16, unpacklo_epi16)
QX_UNPACK(Hi16, unpackhi_epi16)
QX_UNPACK(Lo32, unpacklo_epi32)
QX_UNPACK(Hi32, unpackhi_epi32)
QX_UNPACK(Lo64, unpacklo_epi64)
QX_UNPACK(Hi64, unpackhi_epi64)
#undef QX_UNPACK

// The scalar (a c) >> 8 in 16-bit lanes: the high half of a times c << 8
// is the floor of a c / 256. Factors of 256 and more take a + the high half
// of a times (c - 256) << 8, since 256 a / 256 is exact.
template <int C, typename V>
QX_AVX2 V Mul8x16(V a) {
    if constexpr (C < 128) return MulHi16(a, static_cast<int16_t>(C << 8));
    else return Add16(a, MulHi16(a, static_cast<int16_t>((C - 256) << 8)));
}

template <typename V>
QX_AVX2 void Butterfly16(V *p) {
    const V tmp0 = Add16(p[0], p[7]), tmp7 = Sub16(p[0], p[7]);
    const V tmp1 = Add16(p[1], p[6]), tmp6 = Sub16(p[1], p[6]);
    const V tmp2 = Add16(p[2], p[5]), tmp5 = Sub16(p[2], p[5]);
    const V tmp3 = Add16(p[3], p[4]), tmp4 = Sub16(p[3], p[4]);
    V tmp10 = Add16(tmp0, tmp3), tmp13 = Sub16(tmp0, tmp3);
    V tmp11 = Add16(tmp1, tmp2), tmp12 = Sub16(tmp1, tmp2);
    p[0] = Add16(tmp10, tmp11);
    p[4] = Sub16(tmp10, tmp11);
    const V z1 = Mul8x16<181>(Add16(tmp12, tmp13));
    p[2] = Add16(tmp13, z1);
    p[6] = Sub16(tmp13, z1);
    tmp10 = Add16(tmp4, tmp5);
    tmp11 = Add16(tmp5, tmp6);
    tmp12 = Add16(tmp6, tmp7);
    const V z5 = Mul8x16<98>(Sub16(tmp10, tmp12));
    const V z2 = Add16(Mul8x16<139>(tmp10), z5);
    const V z4 = Add16(Mul8x16<334>(tmp12), z5);
    const V z3 = Mul8x16<181>(tmp11);
    const V z11 = Add16(tmp7, z3), z13 = Sub16(tmp7, z3);
    p[5] = Add16(z13, z2);
    p[3] = Sub16(z13, z2);
    p[1] = Add16(z11, z4);
    p[7] = Sub16(z11, z4);
}

// Vector k holds row k of a block of 16-bit lanes on entry, column k on return.
template <typename V>
QX_AVX2 void Transpose16(V *r) {
    const V a0 = Lo16(r[0], r[1]), a1 = Hi16(r[0], r[1]);
    const V a2 = Lo16(r[2], r[3]), a3 = Hi16(r[2], r[3]);
    const V a4 = Lo16(r[4], r[5]), a5 = Hi16(r[4], r[5]);
    const V a6 = Lo16(r[6], r[7]), a7 = Hi16(r[6], r[7]);
    const V b0 = Lo32(a0, a2), b1 = Hi32(a0, a2);
    const V b2 = Lo32(a1, a3), b3 = Hi32(a1, a3);
    const V b4 = Lo32(a4, a6), b5 = Hi32(a4, a6);
    const V b6 = Lo32(a5, a7), b7 = Hi32(a5, a7);
    r[0] = Lo64(b0, b4);
    r[1] = Hi64(b0, b4);
    r[2] = Lo64(b1, b5);
    r[3] = Hi64(b1, b5);
    r[4] = Lo64(b2, b6);
    r[5] = Hi64(b2, b6);
    r[6] = Lo64(b3, b7);
    r[7] = Hi64(b3, b7);
}

// The transform of rows v (16-bit samples), the quantisation by the
// divisor pairs of q, the coder's view of each value and the zig-zag mask.
QX_AVX2 uint64_t Transform16(__m128i *v, const JPGQuant16 &q, uint32_t *prepared, int32_t *dc) {
    Transpose16(v);
    Butterfly16(v);
    Transpose16(v);
    Butterfly16(v);
    const __m128i limit = _mm_set1_epi16(1023);
    __m128i zeroFlags[8];
    for (int k = 0; k < 8; ++k) {
        const __m128i x = v[k];
        const __m128i sign = _mm_srai_epi16(x, 15);
        const __m128i n =
            _mm_add_epi16(_mm_abs_epi16(x), _mm_load_si128(reinterpret_cast<const __m128i *>(q.half + 8 * k)));
        const __m128i t = _mm_mulhi_epu16(n, _mm_load_si128(reinterpret_cast<const __m128i *>(q.m + 8 * k)));
        const __m128i mag = _mm_mulhi_epu16(t, _mm_load_si128(reinterpret_cast<const __m128i *>(q.scale + 8 * k)));
        if (k == 0) *dc = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_sub_epi16(_mm_xor_si128(mag, sign), sign)));
        zeroFlags[k] = _mm_cmpeq_epi16(mag, _mm_setzero_si128());
        // Clamped to 1023, beside the magnitude or its complement, whose
        // low `size` bits are the extra bits.
        const __m128i m = _mm_min_epi16(mag, limit);
        const __m128i bits = _mm_xor_si128(m, sign);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared + 8 * k), _mm_unpacklo_epi16(bits, m));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared + 8 * k + 4), _mm_unpackhi_epi16(bits, m));
    }
    uint64_t zeros = 0;
    __m128i flags[4];
    for (int i = 0; i < 4; ++i) flags[i] = _mm_packs_epi16(zeroFlags[2 * i], zeroFlags[2 * i + 1]);
    for (int j = 0; j < 4; ++j) {
        const auto *sh = kZigZagShuffles.m[j];
        __m128i z = _mm_shuffle_epi8(flags[0], _mm_load_si128(reinterpret_cast<const __m128i *>(sh[0])));
        for (int i = 1; i < 4; ++i)
            z = _mm_or_si128(z, _mm_shuffle_epi8(flags[i], _mm_load_si128(reinterpret_cast<const __m128i *>(sh[i]))));
        zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(z)) & 0xFFFF) << (16 * j);
    }
    return ~zeros & ~uint64_t{1};
}

// Sixteen bytes of a table in both lanes.
QX_AVX2 __m256i Both(const void *t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i *>(t)));
}

// The same for two blocks at once, block 0 in the low and block 1 in the
// high lane of each row: the two blocks' coder views go to prepared[0] and
// prepared[1], their DC values to dc[0] and dc[1], their masks to nz[0] and
// nz[1].
QX_AVX2 void Transform16Pair(__m256i *v, const JPGQuant16 &q, uint32_t (*prepared)[64], int32_t *dc, uint64_t *nz) {
    Transpose16(v);
    Butterfly16(v);
    Transpose16(v);
    Butterfly16(v);
    const __m256i limit = _mm256_set1_epi16(1023);
    __m256i zeroFlags[8];
    for (int k = 0; k < 8; ++k) {
        const __m256i x = v[k];
        const __m256i sign = _mm256_srai_epi16(x, 15);
        const __m256i n = _mm256_add_epi16(_mm256_abs_epi16(x), Both(q.half + 8 * k));
        const __m256i mag = _mm256_mulhi_epu16(_mm256_mulhi_epu16(n, Both(q.m + 8 * k)), Both(q.scale + 8 * k));
        if (k == 0) {
            const __m256i value = _mm256_sub_epi16(_mm256_xor_si256(mag, sign), sign);
            dc[0] = static_cast<int16_t>(_mm256_extract_epi16(value, 0));
            dc[1] = static_cast<int16_t>(_mm256_extract_epi16(value, 8));
        }
        zeroFlags[k] = _mm256_cmpeq_epi16(mag, _mm256_setzero_si256());
        const __m256i m = _mm256_min_epi16(mag, limit);
        const __m256i bits = _mm256_xor_si256(m, sign);
        const __m256i lo = _mm256_unpacklo_epi16(bits, m), hi = _mm256_unpackhi_epi16(bits, m);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared[0] + 8 * k), _mm256_castsi256_si128(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared[0] + 8 * k + 4), _mm256_castsi256_si128(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared[1] + 8 * k), _mm256_extracti128_si256(lo, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(prepared[1] + 8 * k + 4), _mm256_extracti128_si256(hi, 1));
    }
    uint64_t zeros0 = 0, zeros1 = 0;
    __m256i flags[4];
    for (int i = 0; i < 4; ++i) flags[i] = _mm256_packs_epi16(zeroFlags[2 * i], zeroFlags[2 * i + 1]);
    for (int j = 0; j < 4; ++j) {
        const auto *sh = kZigZagShuffles.m[j];
        __m256i z = _mm256_shuffle_epi8(flags[0], Both(sh[0]));
        for (int i = 1; i < 4; ++i) z = _mm256_or_si256(z, _mm256_shuffle_epi8(flags[i], Both(sh[i])));
        const auto bitsOf = static_cast<uint32_t>(_mm256_movemask_epi8(z));
        zeros0 |= static_cast<uint64_t>(bitsOf & 0xFFFF) << (16 * j);
        zeros1 |= static_cast<uint64_t>(bitsOf >> 16) << (16 * j);
    }
    nz[0] = ~zeros0 & ~uint64_t{1};
    nz[1] = ~zeros1 & ~uint64_t{1};
}

}  // namespace

__attribute__((target("avx2"))) void jpgTransformPlanePair16Avx2(const int16_t *rows0, const int16_t *rows1,
                                                                 size_t stride, const JPGQuant16 &q,
                                                                 uint32_t (*prepared)[64], int32_t *dc, uint64_t *nz) {
    __m256i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rows1 + i * stride)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows0 + i * stride)));
    Transform16Pair(v, q, prepared, dc, nz);
}

__attribute__((target("avx2"))) uint64_t jpgTransformRows16Avx2(const int32_t *rows, size_t stride, const JPGQuant16 &q,
                                                                uint32_t *prepared, int32_t *dc) {
    __m128i v[8];
    for (int i = 0; i < 8; ++i) {
        const int32_t *r = rows + i * stride;
        v[i] = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 4)));
    }
    return Transform16(v, q, prepared, dc);
}

__attribute__((target("avx2"))) uint64_t jpgTransformPlane16Avx2(const int16_t *rows, size_t stride,
                                                                 const JPGQuant16 &q, uint32_t *prepared, int32_t *dc) {
    __m128i v[8];
    for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows + i * stride));
    return Transform16(v, q, prepared, dc);
}

__attribute__((target("avx2"))) uint64_t jpgTransformGray16Avx2(const uint8_t *px, size_t bpl, const JPGQuant16 &q,
                                                                uint32_t *prepared, int32_t *dc) {
    __m128i v[8];
    const __m128i centre = _mm_set1_epi16(128);
    for (int i = 0; i < 8; ++i)
        v[i] =
            _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(px + i * bpl))), centre);
    return Transform16(v, q, prepared, dc);
}

namespace {

// One component of eight pixels: the pairwise products of red and green,
// of blue, the base, shifted by the 12 fraction bits.
QX_AVX2 __m256i YccSum(__m256i rg, __m256i b, __m256i rgC, __m256i bC, __m256i baseC) {
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, rgC), _mm256_madd_epi16(b, bC)), baseC), 12);
}

}  // namespace

namespace {

// The kernel's shuffles and factors in vectors.
struct YccVectors {
    __m256i rgShuffle, bShuffle, rgC[3], bC[3], baseC[3];
};

// Eight pixels of Bpp bytes at q: red and green as 16-bit pairs and blue
// alone, one pixel a 32-bit lane. Pixels 0-3 go to the low lane, 4-7 to the
// high lane; 3-byte pixels load bytes 0-15 and 8-23 so that nothing past
// the 24 bytes is read.
template <int Bpp>
QX_AVX2 void LoadPixels(const uint8_t *q, const YccVectors &k, __m256i &rg, __m256i &b) {
    const __m256i v = Bpp == 4 ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q))
                               : _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 8)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
    rg = _mm256_shuffle_epi8(v, k.rgShuffle);
    b = _mm256_shuffle_epi8(v, k.bShuffle);
}

// Eight 32-bit samples in order as eight 16-bit ones.
QX_AVX2 __m128i Narrow(__m256i v) { return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }

// One MCU of 8 Hs by 8 Vs pixels: Y at every pixel, Cb and Cr at every
// Hs-th pixel of every Vs-th line. Chroma at a step of 2 is summed once
// for the even pixels of both 8-pixel steps: step 0's in the even lanes,
// step 1's moved into the odd ones, then put in pixel order.
template <int Bpp, int Hs, int Vs>
QX_AVX2 void ConvertMCU(const uint8_t *px, size_t bpl, const YccVectors &k, int16_t planes[3][256]) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (int y = 0; y < 8 * Vs; ++y) {
        const uint8_t *row = px + y * bpl;
        int16_t *cb = planes[1] + 16 * (y / Vs), *cr = planes[2] + 16 * (y / Vs);
        __m256i rg, b;
        LoadPixels<Bpp>(row, k, rg, b);
        const __m256i y0 = YccSum(rg, b, k.rgC[0], k.bC[0], k.baseC[0]);
        if constexpr (Hs == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[0] + 16 * y), Narrow(y0));
            if (y % Vs != 0) continue;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cb), Narrow(YccSum(rg, b, k.rgC[1], k.bC[1], k.baseC[1])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cr), Narrow(YccSum(rg, b, k.rgC[2], k.bC[2], k.baseC[2])));
        } else {
            __m256i rg1, b1;
            LoadPixels<Bpp>(row + 8 * Bpp, k, rg1, b1);
            const __m256i y1 = YccSum(rg1, b1, k.rgC[0], k.bC[0], k.baseC[0]);
            // The pack interleaves the two steps by 64 bits: put them back.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(planes[0] + 16 * y),
                                _mm256_permute4x64_epi64(_mm256_packs_epi32(y0, y1), 0xD8));
            if (y % Vs != 0) continue;
            const __m256i rgEven = _mm256_blend_epi32(rg, _mm256_slli_epi64(rg1, 32), 0xAA);
            const __m256i bEven = _mm256_blend_epi32(b, _mm256_slli_epi64(b1, 32), 0xAA);
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(cb),
                Narrow(_mm256_permutevar8x32_epi32(YccSum(rgEven, bEven, k.rgC[1], k.bC[1], k.baseC[1]), even)));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(cr),
                Narrow(_mm256_permutevar8x32_epi32(YccSum(rgEven, bEven, k.rgC[2], k.bC[2], k.baseC[2]), even)));
        }
    }
}

}  // namespace

__attribute__((target("avx2"))) void jpgRGBToYCbCrMCUAvx2(const uint8_t *px, size_t bpl, const JPGYccKernel &k,
                                                          int32_t hs, int32_t vs, int16_t planes[3][256]) {
    YccVectors v;
    v.rgShuffle = _mm256_load_si256(reinterpret_cast<const __m256i *>(k.rgShuffle));
    v.bShuffle = _mm256_load_si256(reinterpret_cast<const __m256i *>(k.bShuffle));
    // Two 16-bit factors in each 32-bit lane, for the pairwise multiply-add.
    auto pair = [](int16_t lo, int16_t hi) {
        return static_cast<int32_t>(static_cast<uint16_t>(lo) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
    };
    for (int c = 0; c < 3; ++c) {
        v.rgC[c] = _mm256_set1_epi32(pair(k.rg[c][0], k.rg[c][1]));
        v.bC[c] = _mm256_set1_epi32(pair(k.b[c], 0));
        v.baseC[c] = _mm256_set1_epi32(k.base[c]);
    }
    const int form = (k.bpp == 4 ? 4 : 0) | (hs == 2 ? 2 : 0) | (vs == 2 ? 1 : 0);
    switch (form) {
    case 0: ConvertMCU<3, 1, 1>(px, bpl, v, planes); break;
    case 1: ConvertMCU<3, 1, 2>(px, bpl, v, planes); break;
    case 2: ConvertMCU<3, 2, 1>(px, bpl, v, planes); break;
    case 3: ConvertMCU<3, 2, 2>(px, bpl, v, planes); break;
    case 4: ConvertMCU<4, 1, 1>(px, bpl, v, planes); break;
    case 5: ConvertMCU<4, 1, 2>(px, bpl, v, planes); break;
    case 6: ConvertMCU<4, 2, 1>(px, bpl, v, planes); break;
    default: ConvertMCU<4, 2, 2>(px, bpl, v, planes); break;
    }
}

__attribute__((target("avx2"))) void jpgGrayBlockAvx2(const uint8_t *px, size_t bpl, int32_t *block) {
    const __m256i centre = _mm256_set1_epi32(128);
    for (int i = 0; i < 8; ++i) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(px + i * bpl)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + 8 * i), _mm256_sub_epi32(v, centre));
    }
}

#else
void jpgGrayBlockAvx2(const uint8_t *, size_t, int32_t *) {}
void jpgRGBToYCbCrMCUAvx2(const uint8_t *, size_t, const JPGYccKernel &, int32_t, int32_t, int16_t[3][256]) {}
uint64_t jpgTransformPlane16Avx2(const int16_t *, size_t, const JPGQuant16 &, uint32_t *, int32_t *) { return 0; }
void jpgTransformPlanePair16Avx2(const int16_t *, const int16_t *, size_t, const JPGQuant16 &, uint32_t (*)[64],
                                 int32_t *, uint64_t *) {}
uint64_t jpgZigZagNonZeroAvx2(const int32_t *) { return 0; }
uint64_t jpgTransformRows16Avx2(const int32_t *, size_t, const JPGQuant16 &, uint32_t *, int32_t *) { return 0; }
uint64_t jpgTransformGray16Avx2(const uint8_t *, size_t, const JPGQuant16 &, uint32_t *, int32_t *) { return 0; }
uint64_t jpgTransformBlockAvx2(int32_t *, const uint32_t *, const uint32_t *, int32_t *, uint32_t *) { return 0; }
void jpgFDCTAvx2(int32_t *) {}
#endif
