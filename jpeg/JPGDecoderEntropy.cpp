/*
 * JPGDecoderEntropy.cpp - entropy decoding and inverse DCT of the own
 * baseline JPEG decoder: Huffman symbols (an AC coefficient whose code and
 * extra bits fit into the next 10 bits in one look-up), dequantisation, the
 * fast integer inverse DCT, and the MCU decoders that write gray samples
 * (the transform's rows straight into the page) or interleaved ones,
 * or three planes converted straight to RGB with chroma replicated (whole
 * MCUs of luma at every pixel by the AVX2 kernel of
 * JPGDecoderColour_avx2.cpp, or the SSSE3 one of JPGDecoderColour_ssse3.cpp
 * without AVX2, the rest by PlanesToRGB).
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGDecoderPrivate.h"
#include "jpeg/jpeg.h"

// The decoder's files share one log source.
static constexpr const char kLogSource[] = "JPGDecoder";

namespace jpgdec {

namespace {

inline int DecodeSymbol(BitReader &br, const JPGHuffTb *t) {
    const uint32_t fast = t->wLookFast[br.acc >> 56];
    if (fast != 0) {
        br.consume(static_cast<int>(fast >> 8));
        return static_cast<int>(fast & 0xFF);
    }
    for (int len = t->lSearchFrom; len <= 16; ++len) {
        const int32_t code = static_cast<int32_t>(br.acc >> (64 - len));
        if (code <= t->lMaxCode[len]) {
            const int32_t i = t->lValOffset[len] + code;
            if (i < 0 || i >= t->lCount) return -1;
            br.consume(len);
            return t->byHuffVal[i];
        }
    }
    return -1;
}

// EXTEND of T.81 F.2.2.1 without a branch: values below 2^(s-1) are negative.
inline int32_t Extend(uint32_t v, int s) {
    const int32_t x = static_cast<int32_t>(v);
    return x + (((x - (1 << (s - 1))) >> 31) & (static_cast<int32_t>(~0u << s) + 1));
}

// The column bit of IDCTFast's `acColumns` for the value at natural
// position z (0..63): bit z & 7 when z lies below row 0, else nothing.
inline uint32_t AcColumnBit(int z) { return static_cast<uint32_t>((z + 56) >> 6) << (z & 7); }

inline int32_t M8(int32_t a, int32_t c) { return static_cast<int32_t>((static_cast<int64_t>(a) * c) >> 8); }

constexpr int32_t kCoefLimit = 1 << 21;   // beyond any value of a valid 8-bit stream

inline int32_t ClampCoef(int64_t v) {
    return static_cast<int32_t>(v > kCoefLimit ? kCoefLimit : (v < -kCoefLimit ? -kCoefLimit : v));
}

// Decodes one MCU into `dst` (comps bytes per pixel, bpl bytes per line).
// Avx2: the blocks go through IDCTFastAvx2 (qxCpuHas(QXCpu::AVX2) holds).
template <bool Avx2>
inline int64_t DecodeMCUBlocks(BitReader &br, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                               int32_t *coef, uint8_t *planes);

// IDCTFast's `acColumns` read from the values of a block.
inline uint32_t AcColumnsOf(const int32_t *coef) {
    uint32_t m = 0;
    for (int z = 8; z < 64; ++z) m |= static_cast<uint32_t>(coef[z] != 0) << (z & 7);
    return m;
}

}  // namespace

// Fast integer inverse DCT; coef holds dequantised values in natural order.
// Bit c of `acColumns` is set when column c has a non-zero value below row 0.
void IDCTFast(const int32_t *in, uint8_t *out, uint32_t acColumns, size_t stride) {
    if (qxCpuHas(QXCpu::AVX2) && IDCTFastAvx2(in, out, stride)) return;
    IDCTFastScalar(in, out, acColumns, stride);
}

void IDCTFastScalar(const int32_t *in, uint8_t *out, uint32_t acColumns, size_t stride) {
    int32_t ws[64];
    for (int col = 0; col < 8; ++col) {
        const int32_t *p = in + col;
        int32_t *w = ws + col;
        if ((acColumns & (1u << col)) == 0) {
            for (int k = 0; k < 8; ++k) w[8 * k] = p[0];
            continue;
        }
        int32_t tmp0 = p[0], tmp1 = p[16], tmp2 = p[32], tmp3 = p[48];
        int32_t tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
        int32_t tmp13 = tmp1 + tmp3, tmp12 = M8(tmp1 - tmp3, 362) - tmp13;
        tmp0 = tmp10 + tmp13;
        tmp3 = tmp10 - tmp13;
        tmp1 = tmp11 + tmp12;
        tmp2 = tmp11 - tmp12;
        int32_t tmp4 = p[8], tmp5 = p[24], tmp6 = p[40], tmp7 = p[56];
        const int32_t z13 = tmp6 + tmp5, z10 = tmp6 - tmp5, z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
        tmp7 = z11 + z13;
        tmp11 = M8(z11 - z13, 362);
        const int32_t z5 = M8(z10 + z12, 473);
        tmp10 = M8(z12, 277) - z5;
        tmp12 = M8(z10, -669) + z5;
        tmp6 = tmp12 - tmp7;
        tmp5 = tmp11 - tmp6;
        tmp4 = tmp10 + tmp5;
        w[0] = tmp0 + tmp7;
        w[56] = tmp0 - tmp7;
        w[8] = tmp1 + tmp6;
        w[48] = tmp1 - tmp6;
        w[16] = tmp2 + tmp5;
        w[40] = tmp2 - tmp5;
        w[32] = tmp3 + tmp4;
        w[24] = tmp3 - tmp4;
    }
    alignas(16) int32_t res[64];
    for (int row = 0; row < 8; ++row) {
        int32_t *w = ws + row * 8;
        int32_t *o = res + row * 8;
        // The DC term reaches every output of the row with weight 1: adding
        // half of the final divisor there rounds the descale instead of
        // flooring it (flooring darkens every pixel by half a level).
        w[0] += 16;
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            for (int j = 0; j < 8; ++j) o[j] = w[0];
            continue;
        }
        int32_t tmp10 = w[0] + w[4], tmp11 = w[0] - w[4];
        int32_t tmp13 = w[2] + w[6], tmp12 = M8(w[2] - w[6], 362) - tmp13;
        int32_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
        const int32_t z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
        int32_t tmp7 = z11 + z13;
        tmp11 = M8(z11 - z13, 362);
        const int32_t z5 = M8(z10 + z12, 473);
        tmp10 = M8(z12, 277) - z5;
        tmp12 = M8(z10, -669) + z5;
        const int32_t tmp6 = tmp12 - tmp7, tmp5 = tmp11 - tmp6, tmp4 = tmp10 + tmp5;
        o[0] = tmp0 + tmp7;
        o[7] = tmp0 - tmp7;
        o[1] = tmp1 + tmp6;
        o[6] = tmp1 - tmp6;
        o[2] = tmp2 + tmp5;
        o[5] = tmp2 - tmp5;
        o[4] = tmp3 + tmp4;
        o[3] = tmp3 - tmp4;
    }
    // Descale by 32, level shift and clamp.
    if (qxCpuHas(QXCpu::SSE2)) {
        DescaleBlockSse2(res, out, stride);
        return;
    }
    for (int i = 0; i < 64; ++i) out[(i >> 3) * stride + (i & 7)] = Clamp255((res[i] >> 5) + 128);
}

int64_t jpgDecodingHuff(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC, int32_t *coef,
                        bool avx2) {
    BitReader br = reader;
    const int64_t r = avx2 ? DecodeMCUBlocks<true>(br, c, dst, bpl, lastDC, coef, nullptr)
                           : DecodeMCUBlocks<false>(br, c, dst, bpl, lastDC, coef, nullptr);
    if (r != JPGMsg_Ok) memset(coef, 0, 64 * sizeof(int32_t));
    reader = br;
    return r;
}

int64_t jpgSkipHuff(BitReader &reader, const JPGCoder *c, int32_t *lastDC, int32_t *coef) {
    BitReader br = reader;
    const int64_t r = DecodeMCUBlocks<false>(br, c, nullptr, 0, lastDC, coef, nullptr);
    if (r != JPGMsg_Ok) memset(coef, 0, 64 * sizeof(int32_t));
    reader = br;
    return r;
}

namespace {

// Colour conversion of one MCU from its planes, chroma sample by chroma
// sample: the three colour offsets of a chroma sample serve all the pixels
// it covers.
template <int PR, int PG, int PB>
void PlanesToRGB(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t wpx, int64_t hl, int hy, int vy, int hc,
                 int vc) {
    const uint8_t *lim = RangeLimit + 512;
    const int32_t sh = ColourShift;
    const int64_t cw = (wpx + (1 << hc) - 1) >> hc;
    int32_t dr[16], dg[16], db[16];
    for (int64_t cy = 0; (cy << vc) < hl; ++cy) {
        const uint8_t *Cb = planes + 256 + cy * 16, *Cr = planes + 512 + cy * 16;
        for (int64_t k = 0; k < cw; ++k) {
            dr[k] = CrToRShifted[Cr[k]];
            dg[k] = (CbToG[Cb[k]] + CrToG[Cr[k]]) >> sh;
            db[k] = CbToBShifted[Cb[k]];
        }
        for (int64_t y = cy << vc; y < ((cy + 1) << vc) && y < hl; ++y) {
            const uint8_t *Y = planes + (y >> vy) * 16;
            uint8_t *o = dst + y * bpl;
            for (int64_t x = 0; x < wpx; ++x, o += 3) {
                const int32_t yy = Y[x >> hy];
                const int64_t k = x >> hc;
                o[PR] = lim[yy + dr[k]];
                o[PG] = lim[yy + dg[k]];
                o[PB] = lim[yy + db[k]];
            }
        }
    }
}


}  // namespace

int64_t jpgDecodingHuffToRGB(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                             int32_t *coef, int64_t wpx, int64_t hl, const int32_t *pos, bool avx2) {
    alignas(16) uint8_t planes[3 * 256];
    BitReader br = reader;
    const int64_t r = avx2 ? DecodeMCUBlocks<true>(br, c, nullptr, 0, lastDC, coef, planes)
                           : DecodeMCUBlocks<false>(br, c, nullptr, 0, lastDC, coef, planes);
    reader = br;
    if (r != JPGMsg_Ok) {
        memset(coef, 0, 64 * sizeof(int32_t));
        return r;
    }
    const int hy = c->byHStep[0] - 1, vy = c->byVStep[0] - 1;
    const int hb = c->byHStep[1] - 1, vb = c->byVStep[1] - 1;
    const int hr = c->byHStep[2] - 1, vr = c->byVStep[2] - 1;
    if (c->lNoColorTransform || hb != hr || vb != vr) {
        const int pr = pos[0], pg = pos[1], pb = pos[2];
        const uint8_t *lim = RangeLimit + 512;
        const int32_t sh = ColourShift;
        for (int64_t y = 0; y < hl; ++y) {
            const uint8_t *Y = planes + (y >> vy) * 16;
            const uint8_t *Cb = planes + 256 + (y >> vb) * 16;
            const uint8_t *Cr = planes + 512 + (y >> vr) * 16;
            uint8_t *o = dst + y * bpl;
            for (int64_t x = 0; x < wpx; ++x, o += 3) {
                const int32_t yy = Y[x >> hy], cb = Cb[x >> hb], cr = Cr[x >> hr];
                if (c->lNoColorTransform) {
                    o[pr] = static_cast<uint8_t>(yy);
                    o[pg] = static_cast<uint8_t>(cb);
                    o[pb] = static_cast<uint8_t>(cr);
                    continue;
                }
                o[pr] = lim[yy + CrToRShifted[cr]];
                o[pg] = lim[yy + ((CbToG[cb] + CrToG[cr]) >> sh)];
                o[pb] = lim[yy + CbToBShifted[cb]];
            }
        }
        return JPGMsg_Ok;
    }
    if (hy == 0 && vy == 0 && hb <= 1 && vb <= 1 && wpx == (8 << hb) && avx2) {
        PlanesToRGBAvx2(planes, dst, bpl, hl, hb, vb, pos[0] != 0);
        return JPGMsg_Ok;
    }
    if (hy == 0 && vy == 0 && hb <= 1 && vb <= 1 && wpx == (8 << hb) && qxCpuHas(QXCpu::SSSE3)) {
        PlanesToRGBSsse3(planes, dst, bpl, hl, hb, vb, pos[0] != 0);
        return JPGMsg_Ok;
    }
    if (pos[0] == 0)
        PlanesToRGB<0, 1, 2>(planes, dst, bpl, wpx, hl, hy, vy, hb, vb);
    else
        PlanesToRGB<2, 1, 0>(planes, dst, bpl, wpx, hl, hy, vy, hb, vb);
    return JPGMsg_Ok;
}
namespace {

// With `planes` the samples go to three planes of 16 x 16 (component c at
// planes + 256 c, 16 bytes per line) instead of the interleaved output;
// with neither output the blocks are only read (no transform).
// The scalar transform is told which columns hold AC values, and the values
// written are cleared one by one; the AVX2 one needs neither, and the block
// is cleared whole.
template <bool Avx2>
__attribute__((always_inline)) inline int64_t DecodeMCUBlocks(BitReader &br, const JPGCoder *c, uint8_t *dst,
                                                              size_t bpl, int32_t *lastDC, int32_t *coef,
                                                              uint8_t *planes) {
    const int comps = c->lComponents;
    uint8_t written[64];
    for (int comp = 0; comp < comps; ++comp) {
        const JPGHuffTb *dct = c->pDCHuffTb[c->byDCHuffTbId[comp]];
        const JPGHuffTb *act = c->pACHuffTb[c->byACHuffTbId[comp]];
        const int32_t *q = c->pQuantTb[c->byQuantTbId[comp]]->lScaled;
        const int hs = c->byHStep[comp], vs = c->byVStep[comp];
        for (int bv = 0; bv < c->byVSampling[comp]; ++bv)
            for (int bh = 0; bh < c->byHSampling[comp]; ++bh) {
                if (br.consumed() >= static_cast<uint64_t>(br.size) * 8) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingDCFirst", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                br.refill();
                int s = DecodeSymbol(br, dct);
                if (s < 0 || s > 11) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingDCFirst", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                int32_t diff = s ? Extend(br.get(s), s) : 0;
                int32_t dc = lastDC[comp] + diff;
                if (dc > 4095) dc = 4095;
                if (dc < -4095) dc = -4095;
                lastDC[comp] = dc;
                coef[0] = ClampCoef(static_cast<int64_t>(dc) * q[0]);
                int nw = 0;
                [[maybe_unused]] uint32_t acColumns = 0;
                for (int k = 1; k < 64;) {
                    br.refill();
                    // A short code with its extra bits in the next
                    // JPG_LOOK_COEF_BITS bits: the coefficient in one look-up.
                    const int32_t look = act->lLookCoef[br.acc >> (64 - JPG_LOOK_COEF_BITS)];
                    if (look != 0) {
                        br.consume(look & 15);
                        k += (look >> 4) & 15;
                        if (k > 63) {
                            QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                        static_cast<int>(JPGMsg_DamagedData));
                            return JPGMsg_DamagedData;
                        }
                        const int z = jpgZigZag[k];
                        coef[z] = (look >> 12) * q[z];
                        if constexpr (Avx2) {
                            ++nw;
                        } else {
                            written[nw++] = static_cast<uint8_t>(z);
                            acColumns |= AcColumnBit(z);
                        }
                        ++k;
                        continue;
                    }
                    const int rs = DecodeSymbol(br, act);
                    if (rs < 0) {
                        QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                    static_cast<int>(JPGMsg_DamagedData));
                        return JPGMsg_DamagedData;
                    }
                    const int r = rs >> 4, sz = rs & 15;
                    if (sz == 0) {
                        if (r != 15) break;
                        k += 16;
                        if (k > 64) return JPGMsg_DamagedData;
                        continue;
                    }
                    k += r;
                    if (sz > 10 || k > 63) {
                        QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                    static_cast<int>(JPGMsg_DamagedData));
                        return JPGMsg_DamagedData;
                    }
                    const int z = jpgZigZag[k];
                    coef[z] = Extend(br.get(sz), sz) * q[z];
                    if constexpr (Avx2) {
                        ++nw;
                    } else {
                        written[nw++] = static_cast<uint8_t>(z);
                        acColumns |= AcColumnBit(z);
                    }
                    ++k;
                }
                if (br.exhausted()) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                if (dst == nullptr && planes == nullptr) {
                    if constexpr (Avx2) memset(coef, 0, 64 * sizeof(int32_t));
                    else
                        for (int i = 0; i < nw; ++i) coef[written[i]] = 0;
                    continue;
                }
                // Planes and gray output take the transform's rows in place;
                // interleaved samples go through px.
                alignas(32) uint8_t px[64];
                uint8_t *base = nullptr;
                uint8_t *to = px;
                size_t stride = 8;
                if (planes != nullptr) {
                    to = planes + comp * 256 + bv * 8 * 16 + bh * 8;
                    stride = 16;
                } else {
                    base =
                        dst + static_cast<size_t>(bv * 8 * vs) * bpl + static_cast<size_t>(bh * 8 * hs) * comps + comp;
                    if (comps == 1) {
                        to = base;
                        stride = bpl;
                    }
                }
                if (nw > 0) {
                    if constexpr (Avx2) {
                        if (!IDCTFastAvx2(coef, to, stride)) IDCTFastScalar(coef, to, AcColumnsOf(coef), stride);
                        memset(coef, 0, 64 * sizeof(int32_t));
                    } else {
                        IDCTFastScalar(coef, to, acColumns, stride);
                        for (int i = 0; i < nw; ++i) coef[written[i]] = 0;
                    }
                } else {
                    const uint8_t flat = Clamp255(((coef[0] + 16) >> 5) + 128);
                    for (int rr = 0; rr < 8; ++rr) memset(to + rr * stride, flat, 8);
                }
                if (to != px) continue;
                // Place the samples, replicated over the component's step.
                if (hs == 1 && vs == 1) {
                    for (int rr = 0; rr < 8; ++rr) {
                        uint8_t *o = base + rr * bpl;
                        const uint8_t *sp = px + rr * 8;
                        for (int j = 0; j < 8; ++j) o[j * comps] = sp[j];
                    }
                } else if (hs == 2) {
                    for (int rr = 0; rr < 8; ++rr) {
                        const uint8_t *sp = px + rr * 8;
                        uint8_t *o = base + static_cast<size_t>(rr * vs) * bpl;
                        for (int j = 0; j < 8; ++j) o[(2 * j) * comps] = o[(2 * j + 1) * comps] = sp[j];
                        if (vs == 2) {
                            uint8_t *o2 = o + bpl;
                            for (int j = 0; j < 8; ++j) o2[(2 * j) * comps] = o2[(2 * j + 1) * comps] = sp[j];
                        }
                    }
                } else {
                    for (int rr = 0; rr < 8; ++rr) {
                        const uint8_t *sp = px + rr * 8;
                        for (int dv = 0; dv < vs; ++dv) {
                            uint8_t *o = base + static_cast<size_t>(rr * vs + dv) * bpl;
                            for (int j = 0; j < 8; ++j)
                                for (int dh = 0; dh < hs; ++dh) o[(j * hs + dh) * comps] = sp[j];
                        }
                    }
                }
            }
    }
    return JPGMsg_Ok;
}

}  // namespace

}  // namespace jpgdec
