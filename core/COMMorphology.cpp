/*
 * COMMorphology.cpp - 3x3 morphology shared by the analysis modules.
 *
 *   BinaryDilate3x3, BinaryErode3x3   one step on a 0/255 byte map; edge
 *                                     pixels see only their neighbours
 *                                     inside the map
 *   comErode3x3_C1M, comDilate3x3_C1M gray minimum / maximum under a mask,
 *   comOpen3x3_C1M, comClose3x3_C1M   repeated, in place when asked
 *   comGaussianFilter3x3_C1M          (1 2 1)(1 2 1) / 16 under a mask
 *   comSub_M                          masked saturating difference
 *
 * The binary steps are one pass: the four border lines go through a bounded
 * test, the interior through a loop with the eight neighbour tests written
 * out (32 pixels at a time with AVX2, 16 with SSE2, in COMMorphology_avx2.cpp
 * and COMMorphology_sse2.cpp). The gray morphology is separable: the 3-pixel
 * row extremes of the previous, current and next row live in three line
 * buffers, and the next row is reduced before the current output row is
 * written, which makes in-place use safe; the Gaussian filter buffers the
 * rows themselves in the same way.
 */
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "COMImageProcess";

namespace {

/* ---- Vector kernels --------------------------------------------------------
 * The widest kernel the processor runs does what it can, the SSE2 one the
 * next 16-pixel steps; each returns the pixels done, the scalar loops do the
 * rest (all of it under qxCpuUseVectors(false)). */

size_t ExtremeOf3Vectors(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, bool max) {
    size_t i = qxCpuHas(QXCpu::AVX2) ? ExtremeOf3Avx2(out, a, b, c, n, max) : 0;
    if (qxCpuHas(QXCpu::SSE2)) i += ExtremeOf3Sse2(out + i, a + i, b + i, c + i, n - i, max);
    return i;
}

size_t GrowRowVectors(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, uint8_t g,
                      uint8_t t) {
    size_t i = qxCpuHas(QXCpu::AVX2) ? GrowRowAvx2(out, a, b, c, n, g, t) : 0;
    if (qxCpuHas(QXCpu::SSE2)) i += GrowRowSse2(out + i, a + i, b + i, c + i, n - i, g, t);
    return i;
}

/* ---- Binary 3x3 ------------------------------------------------------------
 * Both operations grow one phase g into the other phase t = 255 - g: a t
 * pixel with a g neighbour becomes g, every other pixel is copied. Dilation
 * with v grows v; erosion with v grows 255 - v. */

uint8_t GrowBounded(const uint8_t *src, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t g) {
    const uint8_t c = src[static_cast<size_t>(y) * w + x];
    if (c != static_cast<uint8_t>(255 - g)) return c;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const int32_t yy = y + dy;
        if (yy < 0 || yy >= h) continue;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t xx = x + dx;
            if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
            if (src[static_cast<size_t>(yy) * w + xx] == g) return g;
        }
    }
    return c;
}

void GrowPhase(const uint8_t *src, int32_t w, int32_t h, uint8_t *dst, uint8_t g) {
    const size_t W = static_cast<size_t>(w);
    if (w < 3 || h < 3) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) dst[y * W + x] = GrowBounded(src, w, h, x, y, g);
        return;
    }
    for (int32_t x = 0; x < w; ++x) {
        dst[x] = GrowBounded(src, w, h, x, 0, g);
        dst[(h - 1) * W + x] = GrowBounded(src, w, h, x, h - 1, g);
    }
    for (int32_t y = 1; y < h - 1; ++y) {
        dst[y * W] = GrowBounded(src, w, h, 0, y, g);
        dst[y * W + W - 1] = GrowBounded(src, w, h, w - 1, y, g);
    }
    const uint8_t t = static_cast<uint8_t>(255 - g);
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t *a = src + (y - 1) * W;
        const uint8_t *b = a + W;
        const uint8_t *c = b + W;
        uint8_t *d = dst + y * W;
        int32_t x = 1;
        x += static_cast<int32_t>(GrowRowVectors(d + 1, a + 1, b + 1, c + 1, static_cast<size_t>(w - 2), g, t));
        for (; x < w - 1; ++x) {
            const uint8_t v = b[x];
            const bool any = a[x - 1] == g || a[x] == g || a[x + 1] == g || b[x - 1] == g || b[x + 1] == g ||
                             c[x - 1] == g || c[x] == g || c[x + 1] == g;
            d[x] = (v == t && any) ? g : v;
        }
    }
}

int32_t BinaryStep(const uint8_t *src, int32_t width, int32_t height, uint8_t *dst, int32_t dstWidth,
                   int32_t dstHeight, int32_t objectValue, bool dilate) {
    if (dst == nullptr) return ERR_BADVALUE;
    const bool grows = (objectValue == 0 || objectValue == 255) && src != nullptr && width >= 0 && height >= 0;
    if (dstWidth > 0 && dstHeight > 0) {
        // The block is filled with the object value; the growth below writes
        // its first width x height bytes, so only the rest is filled first
        // (all of it when nothing grows, or when src is dst).
        const auto fill = qxMulSize(static_cast<size_t>(dstWidth), static_cast<size_t>(dstHeight));
        if (fill) {
            const size_t grown = static_cast<size_t>(width) * static_cast<size_t>(height);
            const size_t from = grows && src != dst ? (grown < *fill ? grown : *fill) : 0;
            memset(dst + from, static_cast<uint8_t>(objectValue), *fill - from);
        }
    }
    if (objectValue != 0 && objectValue != 255) return ERR_NOTSUPPORT;
    if (!grows) return ERR_BADVALUE;
    const uint8_t grow = static_cast<uint8_t>(dilate ? objectValue : 255 - objectValue);
    GrowPhase(src, width, height, dst, grow);
    return 0;
}

/* ---- Masked gray 3x3 ---------------------------------------------------------- */

template <bool Max> inline uint8_t Ext(uint8_t a, uint8_t b) { return Max ? (a > b ? a : b) : (a < b ? a : b); }


// Row extremes of one source row: the pixel and its masked left and right
// neighbours; an unmasked pixel gives the neutral value (255 for minima).
template <bool Max> void RowExtremes(uint8_t *m, const uint8_t *s, const uint8_t *k, int32_t w) {
    constexpr uint8_t kNeutral = Max ? 0 : 255;
    if (k != nullptr) {
        for (int32_t x = 0; x < w; ++x) {
            if (!k[x]) {
                m[x] = kNeutral;
                continue;
            }
            uint8_t v = s[x];
            if (x > 0 && k[x - 1]) v = Ext<Max>(v, s[x - 1]);
            if (x + 1 < w && k[x + 1]) v = Ext<Max>(v, s[x + 1]);
            m[x] = v;
        }
        return;
    }
    if (w == 1) {
        m[0] = s[0];
        return;
    }
    m[0] = Ext<Max>(s[0], s[1]);
    int32_t x = 1;
    x += static_cast<int32_t>(ExtremeOf3Vectors(m + 1, s, s + 1, s + 2, static_cast<size_t>(w - 2), Max));
    for (; x < w - 1; ++x) m[x] = Ext<Max>(Ext<Max>(s[x - 1], s[x]), s[x + 1]);
    m[w - 1] = Ext<Max>(s[w - 2], s[w - 1]);
}

template <bool Max>
void CombineRows(uint8_t *d, const uint8_t *p, const uint8_t *c, const uint8_t *n, const uint8_t *k, int32_t w) {
    if (k != nullptr) {
        for (int32_t x = 0; x < w; ++x)
            if (k[x]) d[x] = Ext<Max>(Ext<Max>(p[x], c[x]), n[x]);
        return;
    }
    int32_t x = static_cast<int32_t>(ExtremeOf3Vectors(d, p, c, n, static_cast<size_t>(w), Max));
    for (; x < w; ++x) d[x] = Ext<Max>(Ext<Max>(p[x], c[x]), n[x]);
}

// One pass; row r's extremes are kept in lines[r % 3].
template <bool Max>
void MorphPass(const uint8_t *in, size_t inStride, uint8_t *out, size_t outStride, const uint8_t *mask,
               size_t maskStride, int32_t w, int32_t h, uint8_t *lines) {
    uint8_t *b[3] = {lines, lines + w, lines + 2 * static_cast<size_t>(w)};
    auto maskRow = [&](int32_t y) { return mask ? mask + static_cast<size_t>(y) * maskStride : nullptr; };
    RowExtremes<Max>(b[0], in, maskRow(0), w);
    for (int32_t y = 0; y < h; ++y) {
        if (y + 1 < h) RowExtremes<Max>(b[(y + 1) % 3], in + static_cast<size_t>(y + 1) * inStride, maskRow(y + 1), w);
        const uint8_t *c = b[y % 3];
        const uint8_t *p = y > 0 ? b[(y - 1) % 3] : c;
        const uint8_t *n = y + 1 < h ? b[(y + 1) % 3] : c;
        CombineRows<Max>(out + static_cast<size_t>(y) * outStride, p, c, n, maskRow(y), w);
    }
}

bool ImagesFit(const uint8_t *src, const uint8_t *dst, int32_t width, int32_t height, int32_t srcBytesPerLine,
               int32_t dstBytesPerLine) {
    return src != nullptr && dst != nullptr && width >= 1 && height >= 1 && srcBytesPerLine >= width &&
           dstBytesPerLine >= width;
}

template <bool Max>
int32_t GrayMorph(const char *func, const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width,
                  int32_t height, int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                  int32_t iterations) {
    if (!ImagesFit(src, dst, width, height, srcBytesPerLine, dstBytesPerLine)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
        return -2;
    }
    const uint8_t *k = (mask != nullptr && maskBytesPerLine >= 1) ? mask : nullptr;
    const size_t ss = static_cast<size_t>(srcBytesPerLine), ds = static_cast<size_t>(dstBytesPerLine);
    const size_t ms = k ? static_cast<size_t>(maskBytesPerLine) : 0;
    if (iterations < 1) {
        if (src != dst)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (!k || k[y * ms + x]) dst[y * ds + x] = src[y * ss + x];
        return 1;
    }
    const size_t bytes = 3 * static_cast<size_t>(width);
    QXBlock lines(bytes);
    if (!lines.ok()) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(bytes));
        return -9;
    }
    MorphPass<Max>(src, ss, dst, ds, k, ms, width, height, lines.get());
    for (int32_t i = 1; i < iterations; ++i) MorphPass<Max>(dst, ds, dst, ds, k, ms, width, height, lines.get());
    return 1;
}

template <int C>
void SubRows(const uint8_t *a, const uint8_t *b, const uint8_t *k, uint8_t *d, int32_t channels, int32_t width,
             int32_t height, size_t as, size_t bs, size_t ks, size_t dstStride) {
    const int32_t ch = C > 0 ? C : channels;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *pa = a + y * as, *pb = b + y * bs, *pk = k ? k + y * ks : nullptr;
        uint8_t *pd = d + y * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            if (pk && !pk[x]) continue;
            for (int32_t c = 0; c < ch; ++c) {
                const size_t i = static_cast<size_t>(x) * ch + c;
                pd[i] = pa[i] > pb[i] ? static_cast<uint8_t>(pa[i] - pb[i]) : 0;
            }
        }
    }
}

}  // namespace

int32_t BinaryDilate3x3(const uint8_t *src, int32_t width, int32_t height, uint8_t *dst, int32_t dstWidth,
                        int32_t dstHeight, int32_t objectValue) {
    return BinaryStep(src, width, height, dst, dstWidth, dstHeight, objectValue, true);
}

int32_t BinaryErode3x3(const uint8_t *src, int32_t width, int32_t height, uint8_t *dst, int32_t dstWidth,
                       int32_t dstHeight, int32_t objectValue) {
    return BinaryStep(src, width, height, dst, dstWidth, dstHeight, objectValue, false);
}

int32_t comErode3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                        int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                        int32_t iterations) {
    return GrayMorph<false>(__func__, src, dst, mask, width, height, srcBytesPerLine, dstBytesPerLine,
                            maskBytesPerLine, iterations);
}

int32_t comDilate3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                         int32_t iterations) {
    return GrayMorph<true>(__func__, src, dst, mask, width, height, srcBytesPerLine, dstBytesPerLine,
                           maskBytesPerLine, iterations);
}

int32_t comOpen3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                       int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                       int32_t iterations) {
    const int32_t r = comErode3x3_C1M(src, dst, mask, width, height, srcBytesPerLine, dstBytesPerLine,
                                      maskBytesPerLine, iterations);
    if (r <= 0) return r;
    return comDilate3x3_C1M(dst, dst, mask, width, height, dstBytesPerLine, dstBytesPerLine, maskBytesPerLine,
                            iterations);
}

int32_t comClose3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                        int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                        int32_t iterations) {
    const int32_t r = comDilate3x3_C1M(src, dst, mask, width, height, srcBytesPerLine, dstBytesPerLine,
                                       maskBytesPerLine, iterations);
    if (r <= 0) return r;
    return comErode3x3_C1M(dst, dst, mask, width, height, dstBytesPerLine, dstBytesPerLine, maskBytesPerLine,
                           iterations);
}

int32_t comGaussianFilter3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width,
                                 int32_t height, int32_t srcBytesPerLine, int32_t dstBytesPerLine,
                                 int32_t maskBytesPerLine) {
    if (!ImagesFit(src, dst, width, height, srcBytesPerLine, dstBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    const uint8_t *k = (mask != nullptr && maskBytesPerLine >= 1) ? mask : nullptr;
    const size_t ss = static_cast<size_t>(srcBytesPerLine), ds = static_cast<size_t>(dstBytesPerLine);
    const size_t ms = k ? static_cast<size_t>(maskBytesPerLine) : 0;
    const size_t line = static_cast<size_t>(width) + 2;
    QXBlock lines(3 * line);
    if (!lines.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(3 * line));
        return -9;
    }
    uint8_t *b[3] = {lines.get(), lines.get() + line, lines.get() + 2 * line};
    // Row r, with its first and last pixel repeated outside, in b[r % 3].
    auto load = [&](int32_t y) {
        uint8_t *l = b[y % 3];
        memcpy(l + 1, src + y * ss, static_cast<size_t>(width));
        l[0] = l[1];
        l[width + 1] = l[width];
    };
    load(0);
    for (int32_t y = 0; y < height; ++y) {
        if (y + 1 < height) load(y + 1);
        const uint8_t *c = b[y % 3];
        const uint8_t *u = y > 0 ? b[(y - 1) % 3] : c;
        const uint8_t *n = y + 1 < height ? b[(y + 1) % 3] : c;
        const uint8_t *kr = k ? k + y * ms : nullptr;
        uint8_t *d = dst + y * ds;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = x + 1;
            if (kr && !kr[x]) {
                d[x] = c[i];
                continue;
            }
            const unsigned v = 4u * c[i] + 2u * (u[i] + n[i] + c[i - 1] + c[i + 1]) + u[i - 1] + u[i + 1] +
                               n[i - 1] + n[i + 1] + 8u;
            d[x] = static_cast<uint8_t>(v >> 4);
        }
    }
    return 1;
}

int32_t comSub_M(const uint8_t *a, const uint8_t *b, const uint8_t *mask, uint8_t *dst, int32_t channels,
                 int32_t width, int32_t height, int32_t aBytesPerLine, int32_t bBytesPerLine, int32_t maskBytesPerLine,
                 int32_t dstBytesPerLine) {
    if (a == nullptr || b == nullptr || dst == nullptr) return -2;
    if (channels < 1 || width < 1 || height < 1) return -2;
    const int64_t row = static_cast<int64_t>(width) * channels;
    if (aBytesPerLine < row || bBytesPerLine < row || dstBytesPerLine < row) return -2;
    const uint8_t *k = (mask != nullptr && maskBytesPerLine >= 1) ? mask : nullptr;
    const size_t ks = k ? static_cast<size_t>(maskBytesPerLine) : 0;
    const size_t as = static_cast<size_t>(aBytesPerLine), bs = static_cast<size_t>(bBytesPerLine),
                 dstStride = static_cast<size_t>(dstBytesPerLine);
    if (channels == 1) SubRows<1>(a, b, k, dst, channels, width, height, as, bs, ks, dstStride);
    else if (channels == 3) SubRows<3>(a, b, k, dst, channels, width, height, as, bs, ks, dstStride);
    else SubRows<0>(a, b, k, dst, channels, width, height, as, bs, ks, dstStride);
    return 1;
}
