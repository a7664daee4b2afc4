/*
 * BPConvert.cpp - the small, coarse page copies that blank-page detection
 * works on: gray images sampled every n-th pixel (anchored at the last
 * pixel), colour reduced to gray, 1-bit expanded to gray, and 0/1 byte
 * matrices by a fixed or automatic threshold.
 *
 * Colour to gray is (19595 R + 38470 G + 7471 B) >> 16 everywhere, except
 * the colour threshold paths, which use the RGB mean. The routines log
 * nothing; results are zero-filled AllocateMemory blocks for the caller.
 */
#include <array>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"

namespace {

// Turns gray, colour and 1-bit pages into gray images or 0/1 matrices, mostly much smaller than
// the page. Many entries only check pointers, wrap the reading of one pixel in a lambda and pass
// it to SampleAnchored, SampleMatrix or AutoThreshold, which hold the loops. Converters write *out
// only on success and answer 1, or 0 on failure; the block then belongs to the caller. The gray
// weights add up to 65536, so a pixel with three equal channels keeps its value.
inline uint8_t Luma(const uint8_t *p) {
    return static_cast<uint8_t>((19595u * p[0] + 38470u * p[1] + 7471u * p[2]) >> 16);
}
// Truncates: 255, 255, 254 gives 254. The result stays within 0 to 255, which AutoThreshold needs
// for its histogram index.
inline int RgbMean(const uint8_t *p) { return (p[0] + p[1] + p[2]) / 3; }

// The leftmost pixel is the highest bit of a byte: x 10 reads byte 1, shifted right by 5.
inline int Bit(const uint8_t *row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// A zero-filled block of rows x cols bytes; null when it cannot be had.
uint8_t *NewImage(int64_t rows, int64_t cols) {
    // Negative sizes must be caught before the casts, which would turn them into huge unsigned
    // numbers.
    if (rows < 0 || cols < 0) return nullptr;
    const auto n = qxMulSize(static_cast<size_t>(rows), static_cast<size_t>(cols));
    if (!n) return nullptr;
    uint8_t *p = nullptr;
    return AllocVectorU8(static_cast<int64_t>(*n), &p) ? p : nullptr;
}

// Sampling grid anchored at the last pixel: R x C samples of a page, each
// given by value(row, column). The samples of a row are `step` bytes or
// more apart and the rows `step` page rows apart, too far for the memory
// prefetcher to follow: the page row `rowBytes` long three sampled rows
// ahead is asked for in cache lines while the current one is read.
template <typename Value>
int32_t SampleAnchored(uint8_t **out, int32_t width, int32_t height, int32_t step, int32_t *outRows,
                       int32_t *outCols, Value value, const uint8_t *page = nullptr, size_t rowBytes = 0) {
    // A step larger than the page passes this check and yields zero rows or columns.
    if (out == nullptr || step < 1 || width < 0 || height < 0) return 0;
    const int32_t R = height / step, C = width / step;
    uint8_t *img = NewImage(R, C);
    if (img == nullptr) return 0;
    // Rows and columns in ascending order, so that reads go forward
    // through the page as the memory prefetcher expects.
    const int64_t y0 = static_cast<int64_t>(height) - 1 - static_cast<int64_t>(R - 1) * step;
    const int64_t x0 = static_cast<int64_t>(width) - 1 - static_cast<int64_t>(C - 1) * step;
    for (int32_t r = 0; r < R; ++r) {
        const int64_t sy = y0 + static_cast<int64_t>(r) * step;
        // The bound keeps the row asked for inside the page. The prefetch is a hint only: callers
        // that pass no page pointer get the same samples.
        if (page != nullptr && r + 3 < R) {
            const uint8_t *next = page + static_cast<size_t>(sy + 3 * step) * rowBytes;
            for (size_t b = 0; b < rowBytes; b += 64) __builtin_prefetch(next + b);
        }
        uint8_t *d = img + static_cast<size_t>(r) * static_cast<size_t>(C);
        for (int32_t c = 0; c < C; ++c) d[c] = value(sy, x0 + static_cast<int64_t>(c) * step);
    }
    *out = img;
    // Both size outputs are optional. They count samples, not page pixels.
    if (outRows) *outRows = R;
    if (outCols) *outCols = C;
    return 1;
}

// Unlike SampleAnchored, this grid starts at the first pixel: width 10 and step 3 read columns 0,
// 3 and 6. The result is a matrix addressed through row pointers, not one packed block.
template <typename Value>
int32_t SampleMatrix(uint8_t ***out, int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep, Value value) {
    if (out == nullptr || rowStep < 1 || colStep < 1 || width < 0 || height < 0) return 0;
    const int32_t R = height / rowStep, C = width / colStep;
    uint8_t **m = nullptr;
    if (!AllocMatrixU8(R, C, &m)) return 0;
    for (int32_t r = 0; r < R; ++r)
        for (int32_t c = 0; c < C; ++c)
            m[r][c] = value(static_cast<int64_t>(r) * rowStep, static_cast<int64_t>(c) * colStep);
    *out = m;
    return 1;
}

// Automatic threshold from the sampled histogram. `secondQuarterTop` is the
// last level of the second quarter (127 for gray, 128 for the RGB mean).
template <typename Value>
int32_t AutoThreshold(int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep, int secondQuarterTop,
                      Value value) {
    // A zero step counts as 1 here, whereas SampleMatrix refuses it.
    const int64_t rs = rowStep < 1 ? 1 : rowStep, cs = colStep < 1 ? 1 : colStep;
    std::array<int64_t, 256> h{};
    int64_t N = 0;
    for (int64_t y = 0; y < height; y += rs)
        for (int64_t x = 0; x < width; x += cs) {
            // The value is used as an index unchecked, so the reader passed in must stay within 0
            // to 255.
            ++h[static_cast<size_t>(value(y, x))];
            ++N;
        }
    // The second quarter ends at secondQuarterTop and the third starts right after it, so each
    // level falls into exactly one quarter for both 127 and 128.
    const int lo[4] = {0, 64, secondQuarterTop + 1, 192};
    const int hi[4] = {63, secondQuarterTop, 191, 255};
    int64_t n[4] = {}, s[4] = {};
    for (int q = 0; q < 4; ++q)
        for (int L = lo[q]; L <= hi[q]; ++L) {
            n[q] += h[static_cast<size_t>(L)];
            s[q] += static_cast<int64_t>(L) * h[static_cast<size_t>(L)];
        }
    int dom = 0;
    // The strict comparison leaves a tie with the darker quarter.
    for (int q = 1; q < 4; ++q)
        if (n[q] > n[dom]) dom = q;
    if (N == 0 || n[dom] == 0) return 64;   // nothing sampled: no level qualifies
    // Mean level of the fullest quarter, rounded down; both searches below accept a level only
    // from here on, away from the page's main tone.
    const int64_t m = s[dom] / n[dom];
    const double total = static_cast<double>(N);
    // Dark page: the search climbs from the mean to the first level holding less than 0.16 percent
    // of the samples. Of 10000 samples, a level with 15 is taken and one with 20 is passed over.
    // The running sum starts at 0 so that F - prev is the share of level L alone.
    if (dom == 0) {
        int64_t cum = 0;
        double prev = 0.0;
        for (int L = 0; L < 256; ++L) {
            cum += h[static_cast<size_t>(L)];
            const double F = static_cast<double>(cum) / total;
            if (L >= m && F - prev < 0.0016) return L;
            prev = F;
        }
        return 64;
    }
    // Other pages are searched downwards, so the threshold lands on the dark side of the main
    // tone. With a mean of 220 and well-filled levels down to 205, a nearly empty 204 is returned.
    int64_t cum = 0;
    double prev = 0.0;
    for (int L = 255; L >= 0; --L) {
        cum += h[static_cast<size_t>(L)];
        const double G = static_cast<double>(cum) / total;
        if (L <= m && G - prev < 0.0016) return L;
        prev = G;
    }
    // Reached when no level from the mean down is sparse enough. The answer is then the top of the
    // quarter below: 63, 127 or 191, the same for both quarter splits.
    return dom == 1 ? 63 : (dom == 2 ? 127 : 191);
}

}  // namespace

// Height comes before width here, while most of the other converters take the width first.
int32_t BPScaleGray(const uint8_t *src, int32_t height, int32_t width, uint8_t **out, int32_t *outHeight,
                    int32_t *outWidth, int32_t step) {
    if (src == nullptr) return 0;
    // A negative width becomes 0 only for the stride; SampleAnchored still sees the real value and
    // refuses it. Rows are taken as packed, without padding.
    const size_t W = static_cast<size_t>(width > 0 ? width : 0);
    const int32_t r = SampleAnchored(
        out, width, height, step, outHeight, outWidth,
        [&](int64_t y, int64_t x) { return src[static_cast<size_t>(y) * W + x]; }, src, W);
    // The first byte takes the value of the second (a one-byte result has
    // no second byte and stays as sampled).
    if (r == 1 && static_cast<int64_t>(height / step) * (width / step) >= 2) (*out)[0] = (*out)[1];
    return r;
}

// Full-size conversion, one gray byte per pixel, from packed rows of three bytes.
int32_t BPColor2Gray(const uint8_t *rgb, uint8_t **out, int32_t width, int32_t height) {
    if (rgb == nullptr || out == nullptr || width < 0 || height < 0) return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t *img = NewImage(height, width);
    if (img == nullptr) return 0;
    // LumaRowAvx2 answers how many pixels it has done, and the scalar loop finishes from there, or
    // does them all without AVX2. Both must give the same gray, or the tail of the page would
    // differ. n is used only after NewImage has accepted the same product.
    size_t i = qxCpuHas(QXCpu::AVX2) ? LumaRowAvx2(img, rgb, n) : 0;
    for (; i < n; ++i) img[i] = Luma(rgb + 3 * i);
    *out = img;
    return 1;
}

// Samples and converts in one step, so only the pixels on the grid go through Luma.
int32_t BPColorScale2Gray(const uint8_t *rgb, uint8_t **out, int32_t width, int32_t height, int32_t *outWidth,
                          int32_t *outHeight, int32_t step) {
    if (rgb == nullptr) return 0;
    const size_t stride = 3 * static_cast<size_t>(width > 0 ? width : 0);
    return SampleAnchored(
        out, width, height, step, outHeight, outWidth,
        [&](int64_t y, int64_t x) { return Luma(rgb + static_cast<size_t>(y) * stride + 3 * x); }, rgb, stride);
}

// The scan mode is judged before the source pointer, so a missing pNi or another mode gives
// ERR_NOTSUPPORT even when src is null.
int32_t BPScale2Gray(const uint8_t *src, uint8_t **out, int32_t width, int32_t height, int32_t *outWidth,
                     int32_t *outHeight, int32_t step, const NIDATA *pNi) {
    if (pNi == nullptr) return ERR_NOTSUPPORT;
    const int mode = pNi->InImage.ScanMode;
    if (mode != QX_MODE_RGB && mode != QX_MODE_RGBA && mode != QX_MODE_ARGB) return ERR_NOTSUPPORT;
    if (src == nullptr) return 0;
    const size_t bpp = mode == QX_MODE_RGB ? 3 : 4;
    // ARGB carries alpha first, so the colour starts one byte later: pixel 2 is read from bytes 9
    // to 11. In RGBA the fourth byte is simply skipped.
    const size_t off = mode == QX_MODE_ARGB ? 1 : 0;
    const size_t stride = bpp * static_cast<size_t>(width > 0 ? width : 0);
    return SampleAnchored(
        out, width, height, step, outHeight, outWidth,
        [&](int64_t y, int64_t x) {
            return Luma(src + static_cast<size_t>(y) * stride + bpp * static_cast<size_t>(x) + off);
        },
        src, stride);
}

namespace {
// Expands at full size. The caller picks the bytes for a set bit, a clear bit and pixels beyond
// the stored line.
int32_t ExpandBits(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height,
                   uint8_t set, uint8_t clear, uint8_t outside) {
    if (src == nullptr || out == nullptr || width < 0 || height < 0 || bytesPerLine < 0) return 0;
    uint8_t *img = NewImage(height, width);
    if (img == nullptr) return 0;
    const int64_t inLine = static_cast<int64_t>(bytesPerLine) * 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        uint8_t *d = img + static_cast<size_t>(y) * static_cast<size_t>(width);
        // A line of 2 bytes holds 16 pixels, so with width 20 the last four get the outside value
        // instead of bits of the next row.
        for (int32_t x = 0; x < width; ++x) d[x] = x < inLine ? (Bit(s, x) ? set : clear) : outside;
    }
    *out = img;
    return 1;
}
}  // namespace

// Set bits turn black, and pixels past the line turn white like clear bits.
int32_t BPBW2Gray(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height) {
    return ExpandBits(src, bytesPerLine, out, width, height, 0, 255, 255);
}

// Opposite polarity, with pixels past the line again equal to clear bits, here 0.
int32_t BPBW2GrayInverse(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height) {
    return ExpandBits(src, bytesPerLine, out, width, height, 255, 0, 0);
}

int32_t BPBWScale2Gray(const uint8_t *src, uint8_t **out, int32_t width, int32_t height, int32_t bytesPerLine,
                       int32_t *outWidth, int32_t *outHeight, int32_t step) {
    if (src == nullptr || out == nullptr || step < 1 || width < 0 || height < 0 || bytesPerLine < 0) return 0;
    // The width is rounded down to whole bytes first: width 30 and step 4 use 24 pixels and give 6
    // columns. The grid starts at the first pixel, and each row must hold width / 8 bytes, because
    // columns are not compared with bytesPerLine.
    const int32_t R = height / step, C = (width / 8 * 8) / step;
    uint8_t *img = NewImage(R, C);
    if (img == nullptr) return 0;
    for (int32_t r = 0; r < R; ++r) {
        const uint8_t *s = src + static_cast<size_t>(r) * static_cast<size_t>(step) * static_cast<size_t>(bytesPerLine);
        uint8_t *d = img + static_cast<size_t>(r) * static_cast<size_t>(C);
        // A set bit gives 255, the reverse of BPBW2Gray and BPBW2GraySampled.
        for (int32_t c = 0; c < C; ++c) d[c] = Bit(s, static_cast<int64_t>(c) * step) ? 255 : 0;
    }
    *out = img;
    if (outWidth) *outWidth = C;
    if (outHeight) *outHeight = R;
    return 1;
}

// The second argument is ignored. The stride comes from the width, 3 bytes for 17 pixels, so rows
// must be packed to the next whole byte. Bits are copied as 0 or 1 without a threshold.
int32_t BPBW2Binary(const uint8_t *src, int32_t, uint8_t ***out, int32_t width, int32_t height, uint16_t rowStep,
                    uint16_t colStep) {
    if (src == nullptr) return 0;
    const size_t stride = (static_cast<size_t>(width > 0 ? width : 0) + 7) / 8;
    return SampleMatrix(out, width, height, rowStep, colStep, [&](int64_t y, int64_t x) {
        return static_cast<uint8_t>(Bit(src + static_cast<size_t>(y) * stride, x));
    });
}

int32_t BPGrayAutoThreshold(const uint8_t *gray, int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep) {
    // The same answer as for a page without samples, so callers always get a usable level.
    if (gray == nullptr) return 64;
    const size_t W = static_cast<size_t>(width > 0 ? width : 0);
    return AutoThreshold(width, height, rowStep, colStep, 127,
                         [&](int64_t y, int64_t x) { return gray[static_cast<size_t>(y) * W + x]; });
}

// Thresholds on the RGB mean, the scale BPColor2Binary compares on; a level found this way does
// not belong with Luma values.
int32_t BPColorAutoThreshold(const uint8_t *rgb, int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep) {
    if (rgb == nullptr) return 64;
    const size_t stride = 3 * static_cast<size_t>(width > 0 ? width : 0);
    return AutoThreshold(width, height, rowStep, colStep, 128,
                         [&](int64_t y, int64_t x) { return RgbMean(rgb + static_cast<size_t>(y) * stride + 3 * x); });
}

int32_t BPGray2Binary(const uint8_t *gray, uint8_t ***out, int32_t width, int32_t height, uint8_t threshold,
                      uint16_t rowStep, uint16_t colStep) {
    if (gray == nullptr) return 0;
    // Threshold 0 asks for the automatic level, so a fixed threshold of 0 cannot be requested. The
    // level is measured on the same grid that the matrix samples.
    const int thr = threshold != 0 ? threshold : BPGrayAutoThreshold(gray, width, height, rowStep, colStep);
    const size_t W = static_cast<size_t>(width > 0 ? width : 0);
    return SampleMatrix(out, width, height, rowStep, colStep, [&](int64_t y, int64_t x) {
        // Strictly above: with threshold 64, gray 64 becomes 0 and 65 becomes 1.
        return static_cast<uint8_t>(gray[static_cast<size_t>(y) * W + x] > thr ? 1 : 0);
    });
}

// Works like BPGray2Binary on three-byte pixels. Both the automatic level and the comparison use
// RgbMean, so they stay on one scale.
int32_t BPColor2Binary(const uint8_t *rgb, uint8_t ***out, int32_t width, int32_t height, uint8_t threshold,
                       uint16_t rowStep, uint16_t colStep) {
    if (rgb == nullptr) return 0;
    const int thr = threshold != 0 ? threshold : BPColorAutoThreshold(rgb, width, height, rowStep, colStep);
    const size_t stride = 3 * static_cast<size_t>(width > 0 ? width : 0);
    return SampleMatrix(out, width, height, rowStep, colStep, [&](int64_t y, int64_t x) {
        return static_cast<uint8_t>(RgbMean(rgb + static_cast<size_t>(y) * stride + 3 * x) > thr ? 1 : 0);
    });
}

/* ---- Variants: bit test, RGB sampling, sampled 1-bit expansion ---------- */

int32_t BPBitTest(int32_t bit, int32_t value) {
    // Bit 0 is the lowest bit, the opposite of the pixel order in Bit. For value 5, bits 0 and 2
    // answer 1, and a bit number outside 0 to 7 answers 0.
    if (bit < 0 || bit > 7) return 0;
    return (value & 0xFF) >> bit & 1;
}

// Keeps the three colour bytes, on the same grid anchored at the last pixel as SampleAnchored.
// Height again comes before width, and the output rows are packed, three bytes per sample.
int32_t BPScaleRGB(const uint8_t *rgb, int32_t height, int32_t width, uint8_t **out, int32_t *outHeight,
                   int32_t *outWidth, int32_t step) {
    if (rgb == nullptr || out == nullptr || step < 1 || width < 0 || height < 0) return 0;
    const int32_t R = height / step, C = width / step;
    // The row size is checked for overflow by itself, before NewImage multiplies it by the number
    // of rows.
    const auto rowBytes = qxMulSize(static_cast<size_t>(C), 3);
    uint8_t *img = rowBytes ? NewImage(R, static_cast<int64_t>(*rowBytes)) : nullptr;
    if (img == nullptr) return 0;
    const size_t stride = 3 * static_cast<size_t>(width);
    for (int32_t r = 0; r < R; ++r) {
        const int64_t sy = static_cast<int64_t>(height) - 1 - static_cast<int64_t>(R - 1 - r) * step;
        const uint8_t *s = rgb + static_cast<size_t>(sy) * stride;
        uint8_t *d = img + static_cast<size_t>(r) * *rowBytes;
        for (int32_t c = 0; c < C; ++c) {
            const int64_t sx = static_cast<int64_t>(width) - 1 - static_cast<int64_t>(C - 1 - c) * step;
            memcpy(d + 3 * static_cast<size_t>(c), s + 3 * static_cast<size_t>(sx), 3);
        }
    }
    *out = img;
    if (outHeight) *outHeight = R;
    if (outWidth) *outWidth = C;
    return 1;
}

int32_t BPBW2GraySampled(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height,
                         int32_t *outWidth, int32_t *outHeight, int32_t step) {
    if (src == nullptr || out == nullptr || step < 1 || width < 0 || height < 0 || bytesPerLine < 0) return 0;
    // Here the width is not rounded to whole bytes: width 30 and step 4 give 7 columns, one more
    // than BPBWScale2Gray.
    const int32_t R = height / step, C = width / step;
    uint8_t *img = NewImage(R, C);
    if (img == nullptr) return 0;
    const int64_t inLine = static_cast<int64_t>(bytesPerLine) * 8;
    for (int32_t r = 0; r < R; ++r) {
        const uint8_t *s = src + static_cast<size_t>(r) * static_cast<size_t>(step) * static_cast<size_t>(bytesPerLine);
        uint8_t *d = img + static_cast<size_t>(r) * static_cast<size_t>(C);
        for (int32_t c = 0; c < C; ++c) {
            const int64_t x = static_cast<int64_t>(c) * step;
            // Samples past the stored line are white, so the result matches BPBW2Gray read at
            // every step-th pixel from the first.
            d[c] = x < inLine ? (Bit(s, x) ? 0 : 255) : 255;
        }
    }
    *out = img;
    if (outWidth) *outWidth = C;
    if (outHeight) *outHeight = R;
    return 1;
}
