/*
 * JPGEncoder.cpp - the own baseline JPEG encoder.
 *
 * QXJPGJpegEncoder sets up a coder under a fresh image id (standard tables
 * scaled by the quality), QXJPGWriteStrip codes ranges of lines MCU row by
 * MCU row (colour conversion and decimation, fast integer DCT, quantisation,
 * Huffman coding into the current entropy-coded segment) and, after the last
 * line, jpgWriteJFIFInfo (JPGEncoderStream.cpp) writes the JFIF stream
 * around the data. QXJPGReadJFIF copies the stream out and releases the id.
 */
#include <cstring>
#include <mutex>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGPrivate.h"

static constexpr const char kLogSource[] = "JPGEncoder";

namespace {

constexpr uint32_t kMiB = 1u << 20;

/* ---- Colour conversion tables ------------------------------------------- */

// RGBToYCbCr[ch][comp]: channel value i times the coefficient, 12 fraction bits.
int32_t RGBToYCbCr[3][3][256];
std::once_flag RGBTablesOnce;

void jpgBuildRGBToYCbCrTb(int32_t tables[3][3][256], int32_t fractionBits) {
    const double coef[3][3] = {{0.299, -0.16876, 0.5}, {0.587, -0.33124, -0.41868}, {0.114, 0.5, -0.08132}};
    const int32_t centre = 128 << fractionBits;
    // Rounding: half a unit in the red tables of Y (and just below half in
    // those of Cb and Cr, which must not reach 256), so that the shift rounds
    // instead of flooring the sum.
    const int32_t half = 1 << (fractionBits - 1);
    for (int ch = 0; ch < 3; ++ch)
        for (int comp = 0; comp < 3; ++comp) {
            const double v = coef[ch][comp] * (1 << fractionBits);
            const int32_t c = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
            int32_t base = (ch == 2 && (comp == 1 || comp == 2)) ? centre : 0;
            if (ch == 0) base += comp == 0 ? half : half - 1;
            tables[ch][comp][0] = base;
            for (int i = 0; i < 255; ++i) tables[ch][comp][i + 1] = tables[ch][comp][i] + c;
        }
}

/* ---- Bit writer ------------------------------------------------------------ */

struct BitWriter {
    uint8_t *buf;
    uint32_t pos;    // completed bytes
    uint64_t acc;    // pending bits, right-aligned (bits above them are stale)
    int nbits;       // pending bits, fewer than 64

    // Appends the n low bits of `value` (no bits above them set; n at most
    // 27, a code of 16 bits with its 11 extra bits); a full word of 64 bits
    // goes out with one byte swap.
    inline void put(uint64_t value, int n) {
        const int room = 64 - nbits;
        if (n < room) {
            acc = (acc << n) | value;
            nbits += n;
            return;
        }
        const int rest = n - room;
        const uint64_t w = __builtin_bswap64((acc << room) | (value >> rest));
        memcpy(buf + pos, &w, 8);
        pos += 8;
        acc = value;
        nbits = rest;
    }
    // Writes the whole bytes; the partial byte goes to buf[pos] (its low
    // unused bits zero) and the number of its bits is returned.
    inline int flush() {
        while (nbits >= 8) {
            nbits -= 8;
            buf[pos++] = static_cast<uint8_t>(acc >> nbits);
        }
        if (nbits > 0) buf[pos] = static_cast<uint8_t>((acc << (8 - nbits)) & 0xFF);
        return nbits;
    }
};

inline int BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

}  // namespace

/* ---- Forward DCT and quantisation ---------------------------------------- */

namespace jpgenc {

static inline int32_t Mul8(int32_t a, int32_t c) { return (a * c) >> 8; }

void FDCTFast(int32_t *d) {
    if (qxCpuHas(QXCpu::AVX2)) {
        jpgFDCTAvx2(d);
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? 1 : 8;      // elements inside one row / column
        const int stride = pass == 0 ? 8 : 1;    // next row / column
        for (int r = 0; r < 8; ++r) {
            int32_t *p = d + r * stride;
            const int32_t tmp0 = p[0] + p[7 * step], tmp7 = p[0] - p[7 * step];
            const int32_t tmp1 = p[step] + p[6 * step], tmp6 = p[step] - p[6 * step];
            const int32_t tmp2 = p[2 * step] + p[5 * step], tmp5 = p[2 * step] - p[5 * step];
            const int32_t tmp3 = p[3 * step] + p[4 * step], tmp4 = p[3 * step] - p[4 * step];
            int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
            int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
            p[0] = tmp10 + tmp11;
            p[4 * step] = tmp10 - tmp11;
            const int32_t z1 = Mul8(tmp12 + tmp13, 181);
            p[2 * step] = tmp13 + z1;
            p[6 * step] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            const int32_t z5 = Mul8(tmp10 - tmp12, 98);
            const int32_t z2 = Mul8(tmp10, 139) + z5;
            const int32_t z4 = Mul8(tmp12, 334) + z5;
            const int32_t z3 = Mul8(tmp11, 181);
            const int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
            p[5 * step] = z13 + z2;
            p[3 * step] = z13 - z2;
            p[step] = z11 + z4;
            p[7 * step] = z11 - z4;
        }
    }
}

}  // namespace jpgenc

namespace {

using jpgenc::FDCTFast;

// Division by the divisors, rounded to the nearest value (half away from
// zero), through exact 32.32 reciprocals: (|x| + d/2) * d stays below 2^32
// for every value the DCT can produce. Truncating towards zero would pull
// every block's mean towards mid-gray, darkening white paper by several
// levels at low qualities.
struct QuantRecip {
    uint64_t r[64];      // zig-zag order
    uint32_t half[64];   // zig-zag order
    // The same in natural order for the vector kernel, which multiplies
    // 32 by 32 bits: only when every reciprocal is below 2^32 (no divisor
    // of 1).
    alignas(32) uint32_t rNatural[64];
    alignas(32) uint32_t halfNatural[64];
    bool vector;
};

// Quantises a block in natural order into `out` (natural order too) without
// branches (the signs are unpredictable) and returns the mask of the
// non-zero AC positions, bit k for zig-zag position k. The scalar reference
// of the quantisation in jpgTransformBlockAvx2.
inline uint64_t QuantiseBlock(const int32_t *block, const QuantRecip &q, int32_t *out) {
    uint64_t nz = 0;
    for (int k = 0; k < 64; ++k) {
        const int n = jpgZigZag[k];
        const int32_t x = block[n];
        const int32_t sign = x >> 31;
        const uint32_t mag = static_cast<uint32_t>((x ^ sign) - sign);
        const int32_t v = static_cast<int32_t>(((static_cast<uint64_t>(mag) + q.half[k]) * q.r[k]) >> 32);
        const int32_t o = (v ^ sign) - sign;
        out[n] = o;
        nz |= static_cast<uint64_t>(o != 0) << k;
    }
    return nz & ~uint64_t{1};
}

/* ---- Huffman coding of one block ----------------------------------------- */

// A Huffman table as the coder reads it: for each symbol its code length
// (bits 16 and up) and code (low 16 bits), through the table's symbol index.
// `joined` holds the same for a symbol followed by its extra bits, whose
// number is the symbol's low four bits: the code shifted past them (low 32
// bits), the total length (bits 32-39) and the mask of the extra bits
// (bits 48 and up).
struct SymbolCodes {
    uint32_t of[256];
    uint64_t joined[256];
    void set(const JPGHuffTb *t) {
        for (int s = 0; s < 256; ++s) {
            const int i = t->byIndexOfSymbol[s];
            of[s] = (static_cast<uint32_t>(t->bySize[i]) << 16) | t->wCode[i];
            const int size = s & 15;
            joined[s] = (static_cast<uint64_t>((1u << size) - 1) << 48) |
                        (static_cast<uint64_t>(t->bySize[i] + size) << 32) |
                        (static_cast<uint32_t>(t->wCode[i]) << size);
        }
    }
};

inline void PutSymbol(BitWriter &bw, const SymbolCodes &t, int symbol) {
    const uint32_t e = t.of[symbol];
    bw.put(e & 0xFFFF, static_cast<int>(e >> 16));
}

// The code of `symbol` followed by the low `size` bits of `bits`, in one put.
inline void PutSymbolAndBits(BitWriter &bw, const SymbolCodes &t, int symbol, uint32_t bits, int size) {
    const uint32_t e = t.of[symbol];
    bw.put(((e & 0xFFFF) << size) | (bits & ((1u << size) - 1)), static_cast<int>(e >> 16) + size);
}

// The DC difference of a block, coded.
inline void EncodeDC(BitWriter &bw, int32_t dcv, int32_t &lastDC, const SymbolCodes &dc) {
    int32_t diff = dcv - lastDC;
    lastDC = dcv;
    if (diff > 2047) diff = 2047;
    if (diff < -2047) diff = -2047;
    const uint32_t mag = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    const int size = BitLength(mag);
    PutSymbolAndBits(bw, dc, size, static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), size);
}

// The AC runs of one block: the non-zero positions in zig-zag order from
// the mask, each coded with its run of zeros before it by the size and
// extra bits that `code` gives for a natural-order position; then the end
// of block unless the last position was non-zero.
template <typename Code>
inline void EncodeACRuns(BitWriter &bw, uint64_t nz, const SymbolCodes &ac, Code code) {
    int last = 0;
    while (nz) {
        const int k = __builtin_ctzll(nz);
        nz &= nz - 1;
        int run = k - last - 1;
        last = k;
        while (run >= 16) {
            PutSymbol(bw, ac, 0xF0);
            run -= 16;
        }
        uint32_t bits;
        const int size = code(jpgZigZag[k], bits);
        const uint64_t e = ac.joined[(run << 4) | size];
        bw.put(static_cast<uint32_t>(e) | (bits & static_cast<uint32_t>(e >> 48)), static_cast<uint8_t>(e >> 32));
    }
    if (last < 63) PutSymbol(bw, ac, 0x00);
}

// Codes one quantised block given in natural order with the mask of its
// non-zero AC positions in zig-zag order.
void EncodeBlock(BitWriter &bw, const int32_t *coef, uint64_t nz, int32_t &lastDC, const SymbolCodes &dc,
                 const SymbolCodes &ac) {
    EncodeDC(bw, coef[0], lastDC, dc);
    EncodeACRuns(bw, nz, ac, [&](int natural, uint32_t &bits) {
        int32_t v = coef[natural];
        if (v > 1023) v = 1023;
        if (v < -1023) v = -1023;
        const uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
        bits = static_cast<uint32_t>(v < 0 ? v - 1 : v);
        return BitLength(mag);
    });
}

// The same with each AC coefficient's clamped magnitude and extra bits
// prepared by the 16-bit transform (magnitude << 16 | bits, natural order).
void EncodeBlockPrepared(BitWriter &bw, int32_t dcv, const uint32_t *prepared, uint64_t nz, int32_t &lastDC,
                         const SymbolCodes &dc, const SymbolCodes &ac) {
    EncodeDC(bw, dcv, lastDC, dc);
    EncodeACRuns(bw, nz, ac, [&](int natural, uint32_t &bits) {
        bits = prepared[natural] & 0xFFFF;
        return 32 - __builtin_clz(prepared[natural] >> 16);  // not zero at a non-zero position
    });
}

// The same with each AC coefficient's size and extra bits prepared by
// jpgTransformBlockAvx2 (size << 16 | bits, natural order).
void EncodeBlockPrepared32(BitWriter &bw, const int32_t *coef, const uint32_t *prepared, uint64_t nz, int32_t &lastDC,
                           const SymbolCodes &dc, const SymbolCodes &ac) {
    EncodeDC(bw, coef[0], lastDC, dc);
    EncodeACRuns(bw, nz, ac, [&](int natural, uint32_t &bits) {
        bits = prepared[natural];
        return static_cast<int>(bits >> 16);
    });
}

/* ---- MCU rows ----------------------------------------------------------------- */

void jpgFetchMCURows(const uint8_t *src, uint8_t *dst, int32_t bytesPerPixel, int32_t width, int32_t lines,
                     int64_t srcBytesPerLine, int32_t paddedWidth, int32_t mcuHeight, size_t dstBytesPerLine) {
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    int32_t y = 0;
    for (; y < lines && y < mcuHeight; ++y) {
        uint8_t *d = dst + y * dstBytesPerLine;
        memcpy(d, src + y * srcBytesPerLine, rowBytes);
        const uint8_t *lastPx = d + rowBytes - bytesPerPixel;
        for (int32_t x = width; x < paddedWidth; ++x)
            memcpy(d + static_cast<size_t>(x) * bytesPerPixel, lastPx, bytesPerPixel);
    }
    for (; y < mcuHeight; ++y) memcpy(dst + y * dstBytesPerLine, dst + (y - 1) * dstBytesPerLine, dstBytesPerLine);
}

}  // namespace

namespace jpgenc {

// The 16-bit divisor pairs of a quantisation table (natural order): for d
// the largest s with m = ceil(2^(16+s) / d) below 2^16, scale 2^(16-s).
// (n m >> 16) >> s is floor(n / d) for every n with n e < 2^(16+s), where
// e = m d - 2^(16+s) < d: false unless that holds for every transformed
// magnitude plus half (below 2^14 + d / 2) and s is at least 1, which only
// divisors below 4 miss.
bool SetUpQuant16(const int32_t *scaled, JPGQuant16 &q) {
    for (int n = 0; n < 64; ++n) {
        const uint64_t d = static_cast<uint64_t>(scaled[n] > 0 ? scaled[n] : 1);
        int s = 15;
        uint64_t m = 0;
        for (; s >= 1; --s) {
            m = ((uint64_t{1} << (16 + s)) + d - 1) / d;
            if (m <= 0xFFFF) break;
        }
        if (s < 1 || d > 0x7FFF) return false;
        const uint64_t e = m * d - (uint64_t{1} << (16 + s));
        const uint64_t nmax = (uint64_t{1} << 14) + d / 2;
        if (nmax * e >= (uint64_t{1} << (16 + s))) return false;
        q.m[n] = static_cast<uint16_t>(m);
        q.scale[n] = static_cast<uint16_t>(1u << (16 - s));
        q.half[n] = static_cast<uint16_t>(d >> 1);
    }
    return true;
}

}  // namespace jpgenc

namespace {

using jpgenc::SetUpQuant16;

struct EncodeContext {
    JPGCoder *c;
    const int32_t *pos;        // channel positions
    QuantRecip recip[4];
    JPGQuant16 q16[4];
    bool q16Valid[4];
    SymbolCodes dcCodes[4], acCodes[4];
    int32_t blocksPerMCU;
    JPGYccKernel ycc;
    bool yccRows;   // colour MCUs through the row kernel
    bool planesPaired;  // and through EncodePlanesMCU (every table has divisor pairs)
    bool avx2;      // the vector kernels, asked once per call
};

// The row kernel's sums and shuffles from the conversion tables and the
// channel positions: table entry i of a channel is its base plus i times
// its coefficient, so the three entries add up to one integer sum per
// component. The level shift goes into the base (subtracting 128 << 12
// before the shift is subtracting 128 after it).
void SetUpYccKernel(JPGYccKernel &k, const int32_t pos[4], int32_t bpp) {
    k.bpp = bpp;
    for (int c = 0; c < 3; ++c) {
        k.rg[c][0] = static_cast<int16_t>(RGBToYCbCr[0][c][1] - RGBToYCbCr[0][c][0]);
        k.rg[c][1] = static_cast<int16_t>(RGBToYCbCr[1][c][1] - RGBToYCbCr[1][c][0]);
        k.b[c] = static_cast<int16_t>(RGBToYCbCr[2][c][1] - RGBToYCbCr[2][c][0]);
        k.base[c] = RGBToYCbCr[0][c][0] + RGBToYCbCr[1][c][0] + RGBToYCbCr[2][c][0] - (128 << 12);
    }
    for (int lane = 0; lane < 2; ++lane)
        for (int i = 0; i < 4; ++i) {
            // The high lane holds bytes 8-23 of 3-byte pixels, 16-31 of 4-byte ones.
            const int at = i * bpp + (bpp == 3 && lane == 1 ? 4 : 0);
            uint8_t *rg = k.rgShuffle + 16 * lane + 4 * i, *b = k.bShuffle + 16 * lane + 4 * i;
            rg[0] = static_cast<uint8_t>(at + pos[0]);
            rg[2] = static_cast<uint8_t>(at + pos[1]);
            b[0] = static_cast<uint8_t>(at + pos[2]);
            rg[1] = rg[3] = b[1] = b[2] = b[3] = 0x80;
        }
}

// Codes one converted colour MCU from its 16-bit planes when every table
// has its divisor pairs: the blocks in coding order, two blocks of one
// table through one transform (the two upper luminance blocks, the two lower
// ones, Cb with Cr).
void EncodePlanesMCU(EncodeContext &ctx, BitWriter &out, JPGECS *seg, const uint8_t *px, size_t bpl) {
    BitWriter bw = out;  // in registers across the byte stores, as in EncodeMCU
    const JPGCoder *c = ctx.c;
    alignas(32) int16_t planes[3][256];
    jpgRGBToYCbCrMCUAvx2(px, bpl, ctx.ycc, c->byHStep[1], c->byVStep[1], planes);
    struct Block {
        const int16_t *rows;
        int comp, table;
    };
    Block order[10];
    int n = 0;
    for (int comp = 0; comp < c->lComponents; ++comp)
        for (int bv = 0; bv < c->byVSampling[comp]; ++bv)
            for (int bh = 0; bh < c->byHSampling[comp]; ++bh)
                order[n++] = {planes[comp] + bv * 8 * 16 + bh * 8, comp, c->byQuantTbId[comp]};
    auto code = [&](const Block &b, const uint32_t *prepared, int32_t dcv, uint64_t nz) {
        EncodeBlockPrepared(bw, dcv, prepared, nz, seg->lLastDC[b.comp], ctx.dcCodes[c->byDCHuffTbId[b.comp]],
                            ctx.acCodes[c->byACHuffTbId[b.comp]]);
    };
    alignas(32) uint32_t prepared[2][64];
    for (int i = 0; i < n;) {
        const Block &a = order[i];
        if (i + 1 < n && order[i + 1].table == a.table) {
            int32_t dcv[2];
            uint64_t nz[2];
            jpgTransformPlanePair16Avx2(a.rows, order[i + 1].rows, 16, ctx.q16[a.table], prepared, dcv, nz);
            code(a, prepared[0], dcv[0], nz[0]);
            code(order[i + 1], prepared[1], dcv[1], nz[1]);
            i += 2;
        } else {
            int32_t dcv;
            const uint64_t nz = jpgTransformPlane16Avx2(a.rows, 16, ctx.q16[a.table], prepared[0], &dcv);
            code(a, prepared[0], dcv, nz);
            i += 1;
        }
    }
    out = bw;
}

// Codes one MCU whose top-left pixel is at `px` (rows `bpl` bytes apart).
void EncodeMCU(EncodeContext &ctx, BitWriter &out, JPGECS *seg, const uint8_t *px, size_t bpl) {
    // A local copy, so that its fields stay in registers across the byte
    // stores (which may alias any object whose address is known).
    BitWriter bw = out;
    JPGCoder *c = ctx.c;
    const int bpp = c->lBytesPerPixel;
    alignas(32) int32_t block[64];
    alignas(32) int16_t planes[3][256];  // 16 x 16 samples per component
    if (ctx.yccRows) jpgRGBToYCbCrMCUAvx2(px, bpl, ctx.ycc, c->byHStep[1], c->byVStep[1], planes);
    for (int comp = 0; comp < c->lComponents; ++comp) {
        const int hs = c->byHStep[comp], vs = c->byVStep[comp];
        const int nh = c->byHSampling[comp], nv = c->byVSampling[comp];
        const JPGQuantTb *qt = c->pQuantTb[c->byQuantTbId[comp]];
        (void)qt;
        const QuantRecip &rq = ctx.recip[c->byQuantTbId[comp]];
        const SymbolCodes &dc = ctx.dcCodes[c->byDCHuffTbId[comp]];
        const SymbolCodes &ac = ctx.acCodes[c->byACHuffTbId[comp]];
        const bool vector = rq.vector && ctx.avx2;
        const bool vector16 = ctx.q16Valid[c->byQuantTbId[comp]] && ctx.avx2;
        const JPGQuant16 &q16 = ctx.q16[c->byQuantTbId[comp]];
        for (int bv = 0; bv < nv; ++bv)
            for (int bh = 0; bh < nh; ++bh) {
                const uint8_t *origin =
                    px + static_cast<size_t>(bv * 8 * vs) * bpl + static_cast<size_t>(bh * 8 * hs) * bpp;
                alignas(32) uint32_t prepared[64];
                int32_t dcv;
                if (vector16 && (ctx.yccRows || c->lComponents == 1)) {
                    const uint64_t nz = ctx.yccRows ? jpgTransformPlane16Avx2(planes[comp] + bv * 8 * 16 + bh * 8, 16,
                                                                              q16, prepared, &dcv)
                                                    : jpgTransformGray16Avx2(origin, bpl, q16, prepared, &dcv);
                    EncodeBlockPrepared(bw, dcv, prepared, nz, seg->lLastDC[comp], dc, ac);
                    continue;
                }
                if (ctx.yccRows) {
                    const int16_t *from = planes[comp] + bv * 8 * 16 + bh * 8;
                    for (int i = 0; i < 8; ++i)
                        for (int j = 0; j < 8; ++j) block[8 * i + j] = from[16 * i + j];
                } else if (c->lComponents == 1 && ctx.avx2) {
                    jpgGrayBlockAvx2(origin, bpl, block);
                } else if (c->lComponents == 1) {
                    for (int i = 0; i < 8; ++i) {
                        const uint8_t *row = origin + i * bpl;
                        for (int j = 0; j < 8; ++j) block[i * 8 + j] = static_cast<int32_t>(row[j]) - 128;
                    }
                } else if (c->lNoColorTransform) {
                    const int off = ctx.pos[comp];
                    for (int i = 0; i < 8; ++i) {
                        const uint8_t *row = origin + static_cast<size_t>(i * vs) * bpl + off;
                        for (int j = 0; j < 8; ++j) block[i * 8 + j] = static_cast<int32_t>(row[j * hs * bpp]) - 128;
                    }
                } else {
                    const int pr = ctx.pos[0], pg = ctx.pos[1], pb = ctx.pos[2];
                    const int32_t *tr = RGBToYCbCr[0][comp], *tg = RGBToYCbCr[1][comp], *tb = RGBToYCbCr[2][comp];
                    const int stepBytes = hs * bpp;
                    for (int i = 0; i < 8; ++i) {
                        const uint8_t *p = origin + static_cast<size_t>(i * vs) * bpl;
                        for (int j = 0; j < 8; ++j, p += stepBytes)
                            block[i * 8 + j] = ((tr[p[pr]] + tg[p[pg]] + tb[p[pb]]) >> 12) - 128;
                    }
                }
                alignas(32) int32_t quantised[64];
                if (vector16) {
                    const uint64_t nz = jpgTransformRows16Avx2(block, 8, q16, prepared, &dcv);
                    EncodeBlockPrepared(bw, dcv, prepared, nz, seg->lLastDC[comp], dc, ac);
                } else if (vector) {
                    const uint64_t nz = jpgTransformBlockAvx2(block, rq.rNatural, rq.halfNatural, quantised, prepared);
                    EncodeBlockPrepared32(bw, quantised, prepared, nz, seg->lLastDC[comp], dc, ac);
                } else {
                    FDCTFast(block);
                    const uint64_t nz = QuantiseBlock(block, rq, quantised);
                    EncodeBlock(bw, quantised, nz, seg->lLastDC[comp], dc, ac);
                }
            }
    }
    out = bw;
}

// Codes the image lines [first, end) into the current segment; the caller's
// buffer starts at line `first`.
int64_t EncodeLines(JPGCoder *c, const uint8_t *buffer, int64_t first, int64_t end, int64_t bpl, const int32_t pos[4],
                    int32_t id) {
    if (c->lComponents > 1) std::call_once(RGBTablesOnce, [] { jpgBuildRGBToYCbCrTb(RGBToYCbCr, 12); });
    JPGECS *seg = c->pCurrentECS;
    const int32_t mcuW = c->lMCUWidth, mcuH = c->lMCUHeight;
    const int32_t mcusPerRow = (c->lWidth + mcuW - 1) / mcuW;
    const int32_t paddedWidth = mcusPerRow * mcuW;
    const size_t rowBytes = static_cast<size_t>(paddedWidth) * c->lBytesPerPixel;
    const auto bufSize = qxMulSize(rowBytes, static_cast<size_t>(mcuH));
    QXBlock mcuRows(bufSize);
    if (!bufSize || !mcuRows.ok()) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, static_cast<int>(JPGMsg_LowMemory),
              bufSize ? static_cast<int>(*bufSize) : -1);
        return JPGMsg_LowMemory;
    }
    EncodeContext ctx{c, pos, {}, {}, {}, {}, {}, 0, {}, false, false, qxCpuHas(QXCpu::AVX2)};
    // The row kernel serves converted colour MCUs whose two chroma
    // components share one sampling, one chroma block an MCU.
    if (c->lComponents == 3 && !c->lNoColorTransform && (c->lBytesPerPixel == 3 || c->lBytesPerPixel == 4) &&
        c->byHStep[0] == 1 && c->byVStep[0] == 1 && c->byHStep[1] == c->byHStep[2] && c->byVStep[1] == c->byVStep[2] &&
        c->byHStep[1] <= 2 && c->byVStep[1] <= 2 && c->lMCUWidth == 8 * c->byHStep[1] &&
        c->lMCUHeight == 8 * c->byVStep[1] && ctx.avx2) {
        SetUpYccKernel(ctx.ycc, pos, c->lBytesPerPixel);
        ctx.yccRows = true;
    }
    for (int t = 0; t < 4; ++t) {
        if (c->pQuantTb[t] == nullptr) continue;
        for (int k = 0; k < 64; ++k) {
            const int32_t sc = c->pQuantTb[t]->lScaled[jpgZigZag[k]];
            const uint32_t d = static_cast<uint32_t>(sc > 0 ? sc : 1);
            ctx.recip[t].r[k] = (d & (d - 1)) == 0 ? (uint64_t{1} << 32) / d : (uint64_t{1} << 32) / d + 1;
            ctx.recip[t].half[k] = d >> 1;
        }
        ctx.recip[t].vector = true;
        for (int k = 0; k < 64; ++k) {
            const int n = jpgZigZag[k];
            ctx.recip[t].vector = ctx.recip[t].vector && ctx.recip[t].r[k] <= UINT32_MAX;
            ctx.recip[t].rNatural[n] = static_cast<uint32_t>(ctx.recip[t].r[k]);
            ctx.recip[t].halfNatural[n] = ctx.recip[t].half[k];
        }
        ctx.q16Valid[t] = SetUpQuant16(c->pQuantTb[t]->lScaled, ctx.q16[t]);
    }
    ctx.planesPaired = ctx.yccRows;
    for (int comp = 0; comp < c->lComponents; ++comp)
        ctx.planesPaired = ctx.planesPaired && ctx.q16Valid[c->byQuantTbId[comp]];
    for (int t = 0; t < 4; ++t) {
        if (c->pDCHuffTb[t]) ctx.dcCodes[t].set(c->pDCHuffTb[t]);
        if (c->pACHuffTb[t]) ctx.acCodes[t].set(c->pACHuffTb[t]);
    }
    int32_t blocks = 0;
    for (int comp = 0; comp < c->lComponents; ++comp) blocks += c->byHSampling[comp] * c->byVSampling[comp];
    // Largest coded size of one block: DC code and bits, 63 AC codes with bits.
    const uint32_t rowNeed = static_cast<uint32_t>(mcusPerRow) * static_cast<uint32_t>(blocks) * 216u + 64u;

    BitWriter bw{seg->pData, seg->ulBytePos, 0, static_cast<int>(seg->ulBitPos)};
    if (bw.nbits > 0) bw.acc = seg->pData[seg->ulBytePos] >> (8 - bw.nbits);

    auto codeRow = [&](const uint8_t *rows, size_t rowsBpl) -> bool {
        bw.flush();
        if (seg->ulSize <= bw.pos || seg->ulSize - bw.pos <= rowNeed) {
            uint8_t *grown = jpgGrowBuffer(seg->pData, bw.pos, &seg->ulSize, 0, rowNeed > kMiB ? rowNeed : kMiB);
            if (grown == nullptr) return false;
            seg->pData = grown;
            bw.buf = grown;
        }
        const size_t mcuBytes = static_cast<size_t>(mcuW) * c->lBytesPerPixel;
        if (ctx.planesPaired)
            for (int32_t m = 0; m < mcusPerRow; ++m) EncodePlanesMCU(ctx, bw, seg, rows + m * mcuBytes, rowsBpl);
        else
            for (int32_t m = 0; m < mcusPerRow; ++m) EncodeMCU(ctx, bw, seg, rows + m * mcuBytes, rowsBpl);
        return true;
    };

    int64_t result = JPGMsg_Ok;
    const bool direct = c->lWidth % mcuW == 0;
    int64_t y = ((first + mcuH - 1) / mcuH) * mcuH;
    for (; y + mcuH <= end; y += mcuH) {
        const uint8_t *src = buffer + (y - first) * bpl;
        bool ok;
        if (direct) {
            ok = codeRow(src, static_cast<size_t>(bpl));
        } else {
            jpgFetchMCURows(src, mcuRows.get(), c->lBytesPerPixel, c->lWidth, mcuH, bpl, paddedWidth, mcuH, rowBytes);
            ok = codeRow(mcuRows.get(), rowBytes);
        }
        if (!ok) {
            result = JPGMsg_LowMemory;
            break;
        }
    }
    if (result == JPGMsg_Ok && end >= c->lHeight && c->lHeight % mcuH != 0 && y < end && y >= first) {
        jpgFetchMCURows(buffer + (y - first) * bpl, mcuRows.get(), c->lBytesPerPixel, c->lWidth,
                        static_cast<int32_t>(end - y), bpl, paddedWidth, mcuH, rowBytes);
        if (!codeRow(mcuRows.get(), rowBytes)) result = JPGMsg_LowMemory;
    }
    const int bits = bw.flush();
    seg->ulBytePos = bw.pos;
    seg->ulBitPos = static_cast<uint32_t>(bits);
    if (result == JPGMsg_Ok && end >= c->lHeight) {
        // Close the segment: unused bits of a partly filled last byte are ones.
        if (bits > 0) seg->pData[bw.pos] |= static_cast<uint8_t>((1u << (8 - bits)) - 1);
        seg->ulSize = bw.pos + (bits > 0 ? 1 : 0);
    }
    if (result != JPGMsg_Ok)
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate ECS\n", id, static_cast<int>(result));
    return result;
}

}  // namespace

int64_t jpgGetRGBChannelSequence(int32_t bytesPerPixel, int32_t channelSeq, int32_t pos[4]) {
    if (pos == nullptr || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) || channelSeq < 0 ||
        channelSeq >= 6) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return JPGMsg_BadValue;
    }
    static constexpr int32_t kPos[6][4] = {{0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 3},
                                           {2, 1, 0, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}};
    if (bytesPerPixel == 1) {
        pos[0] = pos[1] = pos[2] = pos[3] = 0;
        return JPGMsg_Ok;
    }
    int32_t seq = channelSeq;
    // Sequences that name a fourth byte suit 4-byte pixels only: 3-byte
    // pixels take them as RGB or BGR so that no byte beyond the pixel is read.
    if (bytesPerPixel == 3 && (seq == 2 || seq == 5)) seq = 1;
    if (bytesPerPixel == 3 && seq == 4) seq = 3;
    memcpy(pos, kPos[seq], sizeof kPos[seq]);
    return JPGMsg_Ok;
}

/* ---- Encoding calls --------------------------------------------------------- */

int64_t QXJPGJpegEncoder(int32_t *pnJPGImageId, int64_t lCompactMode, int64_t lJpgSampling, int64_t lQuality,
                         int64_t bitsPerPixel, int64_t channelSeq, int64_t width, int64_t height,
                         int64_t xResolution, int64_t yResolution) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: lCompactMode=%d\n", static_cast<int>(lCompactMode));
    QXLOG(QXLOG_L3, "In: lJpgSampling=%d\n", static_cast<int>(lJpgSampling));
    QXLOG(QXLOG_L3, "In: lQuality=%d\n", static_cast<int>(lQuality));
    int64_t r = JPGMsg_Ok;
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    QXLOG(QXLOG_L3, "In: pnJPGImageId[0]=%d\n", *pnJPGImageId);
    if ((lJpgSampling & ~int64_t{48}) != 0 || lQuality < 0 || lQuality > 100)
        r = JPGMsg_BadValue;
    else if ((bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) || channelSeq < 0 || channelSeq >= 6 ||
             width >= 65536 || height >= 65536)
        r = JPGMsg_NotSupport;
    else if (width < 1 || height < 0)
        r = JPGMsg_BadValue;
    if (r != JPGMsg_Ok) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(r));
        QXJPGResetJpeg(pnJPGImageId);
        return r;
    }
    r = jpgAssignImageId(pnJPGImageId);
    if (r != JPGMsg_Ok) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(r));
        QXJPGResetJpeg(pnJPGImageId);
        return r;
    }
    const int32_t id = *pnJPGImageId;
    auto *c = static_cast<JPGCoder *>(jpgAlloc(nullptr, sizeof(JPGCoder)));
    auto fail = [&](int64_t code, const char *what) {
        if (what) QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, %s\n", id, static_cast<int>(code), what);
        QXJPGResetJpeg(pnJPGImageId);
        return code;
    };
    if (c == nullptr) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, static_cast<int>(JPGMsg_LowMemory),
              static_cast<int>(sizeof(JPGCoder)));
        return fail(JPGMsg_LowMemory, nullptr);
    }
    memset(c, 0, sizeof *c);
    jpgAttachCoder(id, c);
    jpgFreeCoderContents(c);
    c->lCompactMode = lCompactMode != 0 ? 1 : 0;
    c->lBytesPerPixel = static_cast<int32_t>(bitsPerPixel / 8);
    c->lChannelSeq = static_cast<int32_t>(channelSeq);
    c->lPrecision = 8;
    c->lWidth = static_cast<int32_t>(width);
    c->lHeight = height == 0 ? 65535 : static_cast<int32_t>(height);
    c->lXResolution = static_cast<int32_t>(xResolution);
    c->lYResolution = static_cast<int32_t>(yResolution);
    c->lSOFMarker = 0xC0;
    int tables;
    if (c->lBytesPerPixel == 1) {
        c->lComponents = 1;
        c->lNoColorTransform = 0;
        c->byHSampling[0] = c->byVSampling[0] = 1;
        c->byQuantTbId[0] = c->byDCHuffTbId[0] = c->byACHuffTbId[0] = 0;
        tables = 1;
    } else {
        c->lComponents = 3;
        c->lNoColorTransform = (c->lBytesPerPixel == 3 && channelSeq == 0) ? 1 : 0;
        c->byHSampling[0] = (lJpgSampling & 32) ? 2 : 1;
        c->byVSampling[0] = (lJpgSampling & 16) ? 2 : 1;
        for (int i = 1; i < 3; ++i) {
            c->byHSampling[i] = c->byVSampling[i] = 1;
            c->byQuantTbId[i] = c->byDCHuffTbId[i] = c->byACHuffTbId[i] = 1;
        }
        c->byQuantTbId[0] = c->byDCHuffTbId[0] = c->byACHuffTbId[0] = 0;
        tables = 2;
    }
    for (int t = 0; t < tables; ++t) {
        c->pQuantTb[t] = static_cast<JPGQuantTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGQuantTb), QXMEM_ZERO));
        c->pDCHuffTb[t] = static_cast<JPGHuffTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGHuffTb), QXMEM_ZERO));
        c->pACHuffTb[t] = static_cast<JPGHuffTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGHuffTb), QXMEM_ZERO));
        if (!c->pQuantTb[t] || !c->pDCHuffTb[t] || !c->pACHuffTb[t]) {
            QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, static_cast<int>(JPGMsg_LowMemory),
                  static_cast<int>(sizeof(JPGHuffTb)));
            return fail(JPGMsg_LowMemory, nullptr);
        }
    }
    int hmax = 1, vmax = 1;
    for (int i = 0; i < c->lComponents; ++i) {
        if (c->byHSampling[i] > hmax) hmax = c->byHSampling[i];
        if (c->byVSampling[i] > vmax) vmax = c->byVSampling[i];
    }
    c->lMCUWidth = 8 * hmax;
    c->lMCUHeight = 8 * vmax;
    for (int i = 0; i < c->lComponents; ++i) {
        c->byHStep[i] = static_cast<uint8_t>((c->lMCUWidth / 8) / c->byHSampling[i]);
        c->byVStep[i] = static_cast<uint8_t>((c->lMCUHeight / 8) / c->byVSampling[i]);
    }
    jpgInitBaselineDCTQuantTb(c->pQuantTb, static_cast<int32_t>(lQuality));
    jpgInitBaselineDCTHuffmanTb(c->pDCHuffTb, c->pACHuffTb);
    for (int t = 0; t < 4; ++t) {
        if (c->pQuantTb[t]) jpgBuildQuantTb(1, c->pQuantTb[t], 11);
        if (c->pDCHuffTb[t]) jpgBuildHuffTb(c->pDCHuffTb[t]);
        if (c->pACHuffTb[t]) jpgBuildHuffTb(c->pACHuffTb[t]);
    }
    c->pFirstECS = jpgNewECS(&c->lStripCount, 2 * kMiB, kMiB);
    if (c->pFirstECS == nullptr) return fail(JPGMsg_LowMemory, "Allocate ECS");
    c->pCurrentECS = c->pFirstECS;
    c->lStripMCUCount = 0;
    QXLOG(QXLOG_L3, "Out: pnJPGImageId[0]=%d\n", id);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return JPGMsg_Ok;
}

int64_t QXJPGWriteStrip(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lPosY, int64_t lLinesNum,
                        int64_t lBytesPerLine, uint64_t *pulJFIFSize) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: lPosY=%d\n", static_cast<int>(lPosY));
    QXLOG(QXLOG_L3, "In: lLinesNum=%d\n", static_cast<int>(lLinesNum));
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const int32_t id = *pnJPGImageId;
    QXLOG(QXLOG_L3, "In: pnJPGImageId[0]=%d\n", id);
    JPGCoder *c = jpgCoderOfId(id);
    int64_t r = JPGMsg_Ok;
    if (c == nullptr) r = JPGMsg_BadImageId;
    if (r == JPGMsg_Ok && pulJFIFSize != nullptr && lPosY <= 0) *pulJFIFSize = 0;
    if (r == JPGMsg_Ok && (c->lWidth < 1 || c->lWidth > 65535 || c->lHeight < 1 || c->lHeight > 65535))
        r = JPGMsg_NotSupport;
    if (r == JPGMsg_Ok) {
        if (pBuffer == nullptr || lPosY < 0 || lPosY >= c->lHeight || lLinesNum < 0 || lLinesNum > c->lHeight ||
            (lLinesNum % 16 != 0 && lPosY + lLinesNum < c->lHeight) || pulJFIFSize == nullptr)
            r = JPGMsg_BadValue;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    if (r == JPGMsg_Ok) r = jpgGetRGBChannelSequence(c->lBytesPerPixel, c->lChannelSeq, pos);
    if (r == JPGMsg_Ok && (c->pFirstECS == nullptr || c->lStripCount < 1 || c->pCurrentECS == nullptr))
        r = JPGMsg_BadImageId;
    if (r == JPGMsg_Ok && lBytesPerLine < static_cast<int64_t>(c->lBytesPerPixel) * c->lWidth) r = JPGMsg_BadValue;
    if (r == JPGMsg_Ok) {
        const int64_t end = lPosY + lLinesNum < c->lHeight ? lPosY + lLinesNum : c->lHeight;
        r = EncodeLines(c, pBuffer, lPosY, end, lBytesPerLine, pos, id);
        if (r == JPGMsg_Ok && lPosY + lLinesNum >= c->lHeight) {
            r = jpgWriteJFIFInfo(c);
            if (r == JPGMsg_Ok) {
                *pulJFIFSize = c->ulJFIFSize;
                jpgFreeECSList(c->pFirstECS);
                c->pFirstECS = c->pCurrentECS = nullptr;
                c->lStripCount = c->lCurrentStrip = 0;
            }
        }
    }
    if (r != JPGMsg_Ok) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", id, static_cast<int>(r));
        // An id without an own coder may belong to the run-time library's
        // bridge: it is refused, not released.
        if (c != nullptr) QXJPGResetJpeg(pnJPGImageId);
        if (pulJFIFSize) *pulJFIFSize = 0;
        return r;
    }
    QXLOG(QXLOG_L3, "Out: *pulJFIFSize=%ld\n", static_cast<long>(*pulJFIFSize));
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return JPGMsg_Ok;
}

int64_t QXJPGWriteImage(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lBytesPerLine,
                        uint64_t *pulJFIFSize) {
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    JPGCoder *c = jpgCoderOfId(*pnJPGImageId);
    if (c == nullptr) return JPGMsg_BadImageId;
    return QXJPGWriteStrip(pnJPGImageId, pBuffer, 0, c->lHeight, lBytesPerLine, pulJFIFSize);
}

int64_t QXJPGJpegEncoderImage(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lCompactMode,
                              int64_t lJpgSampling, int64_t lQuality, int64_t bitsPerPixel, int64_t channelSeq,
                              int64_t width, int64_t height, int64_t lBytesPerLine, int64_t xResolution,
                              int64_t yResolution, uint64_t *pulJFIFSize) {
    if (pulJFIFSize) *pulJFIFSize = 0;
    int64_t r = JPGMsg_Ok;
    if (pnJPGImageId == nullptr || pBuffer == nullptr || (lJpgSampling & ~int64_t{48}) != 0 || lQuality < 0 ||
        lQuality > 100)
        r = JPGMsg_BadValue;
    else if ((bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) || channelSeq < 0 || channelSeq >= 6 ||
             width >= 65536 || height >= 65536)
        r = JPGMsg_NotSupport;
    else if (width < 1 || height < 1 || pulJFIFSize == nullptr)
        r = JPGMsg_BadValue;
    if (r == JPGMsg_Ok)
        r = QXJPGJpegEncoder(pnJPGImageId, lCompactMode, lJpgSampling, lQuality, bitsPerPixel, channelSeq, width,
                             height, xResolution, yResolution);
    if (r == JPGMsg_Ok) r = QXJPGWriteImage(pnJPGImageId, pBuffer, lBytesPerLine, pulJFIFSize);
    if (r != JPGMsg_Ok) {
        if (pnJPGImageId) QXJPGResetJpeg(pnJPGImageId);
        if (pulJFIFSize) *pulJFIFSize = 0;
    }
    return r;
}

int64_t QXJPGReadJFIF(int32_t *pnJPGImageId, uint8_t *pJFIF, uint64_t ulJFIFSize) {
    QXLOG(QXLOG_L3, "In\n");
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    JPGCoder *c = jpgCoderOfId(*pnJPGImageId);
    int64_t r = JPGMsg_Ok;
    if (c == nullptr || c->pJFIF == nullptr || c->ulJFIFSize == 0)
        r = JPGMsg_BadImageId;
    else if (pJFIF == nullptr || ulJFIFSize < c->ulJFIFSize)
        r = JPGMsg_BadValue;
    else
        memcpy(pJFIF, c->pJFIF, c->ulJFIFSize);
    if (r != JPGMsg_Ok) QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", *pnJPGImageId, static_cast<int>(r));
    if (c != nullptr) QXJPGResetJpeg(pnJPGImageId);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(r));
    return r;
}
