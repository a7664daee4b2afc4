/*
 * COMHistogramTools.cpp - the further histogram and block tools of the
 * morphology and histogram module:
 *
 *   RegionHistogram256      adds an inclusive rectangle of an 8-bit image to
 *                           a histogram; the most frequent value at most 128
 *                           and above 128
 *   CopyImageRect           rows of a rectangle of a strided image into a
 *                           packed buffer
 *   ClassifyBlock0255       fills a rectangle of a 0/255 map by what it holds
 *   FindHistogramRange256   the sparse bins below and above a start bin
 *   AddHistogram256         one histogram and its count into another
 *   HistogramPeaksValleys256, HistogramMainPeak256
 *                           peaks and valleys at 0.37 % of the total
 *   ResizeGray              copy, 1-bit at 128, or bilinear in 10-bit fixed
 *                           point
 *   ClassifySizeRatio       a size ratio in thousandths to a block factor
 *   BuildWeightTables       three square sets of 256-entry product tables
 *
 * Histograms are 256 signed 32-bit bins. Every routine checks its rectangle
 * against the image it is given, so none reads or writes outside it.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"

namespace {

int64_t Total(const int32_t *hist) {
    int64_t t = 0;
    for (int i = 0; i < 256; ++i) t += hist[i];
    return t;
}

// A bin with pixels that no bin within six on either side exceeds.
bool LocalMax(const int32_t *h, int i) {
    if (h[i] <= 0) return false;
    for (int j = i - 6; j <= i + 6; ++j)
        if (j >= 0 && j < 256 && h[j] > h[i]) return false;
    return true;
}

bool RectInside(int64_t width, int64_t height, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return width >= 1 && height >= 1 && left >= 0 && top >= 0 && left <= right && top <= bottom && right < width &&
           bottom < height;
}

}  // namespace

int32_t RegionHistogram256(const uint8_t *img, int32_t width, int32_t height, int32_t bytesPerLine, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t *hist, int32_t *pCount,
                           int32_t *pPeakLow, int32_t *pPeakHigh) {
    if (pPeakLow) *pPeakLow = -1;
    if (pPeakHigh) *pPeakHigh = -1;
    if (img == nullptr || hist == nullptr || pCount == nullptr || bytesPerLine < width ||
        !RectInside(width, height, left, top, right, bottom))
        return ERR_BADVALUE;
    for (int32_t y = top; y <= bottom; ++y) {
        const uint8_t *row = img + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        for (int32_t x = left; x <= right; ++x) ++hist[row[x]];
    }
    *pCount += (right - left + 1) * (bottom - top + 1);
    // The most frequent value of each half; a later value wins a tie.
    int low = -1, high = -1;
    for (int i = 0; i <= 128; ++i)
        if (hist[i] > 0 && (low < 0 || hist[i] >= hist[low])) low = i;
    for (int i = 129; i < 256; ++i)
        if (hist[i] > 0 && (high < 0 || hist[i] >= hist[high])) high = i;
    // A half without pixels takes the outermost local maximum of the whole
    // histogram on its side that is not the other half's peak.
    if (low < 0)
        for (int i = 0; i < 256 && low < 0; ++i)
            if (i != high && LocalMax(hist, i)) low = i;
    if (high < 0)
        for (int i = 255; i >= 0 && high < 0; --i)
            if (i != low && LocalMax(hist, i)) high = i;
    if (pPeakLow) *pPeakLow = low;
    if (pPeakHigh) *pPeakHigh = high;
    return 0;
}

int32_t CopyImageRect(const uint8_t *src, int32_t width, int32_t height, int32_t bytesPerLine, int32_t bytesPerPixel,
                      int32_t left, int32_t top, int32_t rectWidth, int32_t rectHeight, uint8_t *dst) {
    if (src == nullptr || dst == nullptr || bytesPerPixel < 1 || rectWidth < 1 || rectHeight < 1 ||
        static_cast<int64_t>(width) * bytesPerPixel > bytesPerLine ||
        !RectInside(width, height, left, top, static_cast<int64_t>(left) + rectWidth - 1,
                    static_cast<int64_t>(top) + rectHeight - 1))
        return ERR_BADVALUE;
    const size_t row = static_cast<size_t>(rectWidth) * static_cast<size_t>(bytesPerPixel);
    for (int32_t y = 0; y < rectHeight; ++y)
        memcpy(dst + static_cast<size_t>(y) * row,
               src + static_cast<size_t>(top + y) * static_cast<size_t>(bytesPerLine) +
                   static_cast<size_t>(left) * static_cast<size_t>(bytesPerPixel),
               row);
    return 0;
}

int32_t ClassifyBlock0255(uint8_t *map, int32_t width, int32_t height, int32_t bytesPerLine, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t mode) {
    if (map == nullptr || bytesPerLine < width || !RectInside(width, height, left, top, right, bottom))
        return ERR_BADVALUE;
    int64_t zeros = 0, whites = 0;
    for (int32_t y = top; y <= bottom; ++y) {
        const uint8_t *row = map + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        for (int32_t x = left; x <= right; ++x) {
            zeros += row[x] == 0;
            whites += row[x] == 255;
        }
    }
    uint8_t fill;
    if (mode == 8) fill = 128;
    else fill = (whites > 0 && zeros * 100 <= (zeros + whites) * 3) ? 255 : 0;
    for (int32_t y = top; y <= bottom; ++y)
        memset(map + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine) + left, fill,
               static_cast<size_t>(right - left + 1));
    return fill;
}

int32_t FindHistogramRange256(const int32_t *hist, int32_t start, int32_t lowLevel, int32_t highLevel,
                              int32_t *pLow, int32_t *pHigh) {
    if (pLow) *pLow = 0;
    if (pHigh) *pHigh = 255;
    if (hist == nullptr || pLow == nullptr || pHigh == nullptr || start < 0 || start > 255) return ERR_BADVALUE;
    const double sparse = static_cast<double>(Total(hist)) * 0.0025;
    auto below = [&](int i, int32_t level) { return hist[i] < level && hist[i] < sparse; };
    for (int i = start; i >= 0; --i)
        if (below(i, lowLevel)) {
            *pLow = i;
            break;
        }
    for (int i = start; i < 256; ++i)
        if (below(i, highLevel)) {
            *pHigh = i;
            break;
        }
    return 0;
}

int32_t AddHistogram256(int32_t *dst, int32_t *pDstCount, const int32_t *src, int32_t srcCount) {
    if (dst == nullptr || pDstCount == nullptr || src == nullptr) return ERR_BADVALUE;
    for (int i = 0; i < 256; ++i) {
        const int64_t v = static_cast<int64_t>(dst[i]) + src[i];
        dst[i] = v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
    }
    const int64_t c = static_cast<int64_t>(*pDstCount) + srcCount;
    *pDstCount = c > INT32_MAX ? INT32_MAX : (c < INT32_MIN ? INT32_MIN : static_cast<int32_t>(c));
    return 0;
}

int32_t HistogramPeaksValleys256(const int32_t *hist, int32_t *peaks, int32_t *valleys, int32_t maxPeaks,
                                 int32_t *pPeakCount) {
    if (pPeakCount) *pPeakCount = 0;
    if (hist == nullptr || peaks == nullptr || valleys == nullptr || pPeakCount == nullptr || maxPeaks < 1)
        return ERR_BADVALUE;
    const double level = static_cast<double>(Total(hist)) * 0.0037;
    int32_t n = 0;
    int lastEnd = -1;
    for (int i = 0; i < 256 && n < maxPeaks;) {
        if (hist[i] <= level) {
            ++i;
            continue;
        }
        // A run of bins above the level: its highest bin is a peak (the first
        // of equal ones), the lowest bin since the previous run its valley.
        int peak = i;
        while (i < 256 && hist[i] > level) {
            if (hist[i] > hist[peak]) peak = i;
            ++i;
        }
        if (n > 0) {
            int v = lastEnd + 1;
            for (int j = lastEnd + 1; j < peak; ++j)
                if (hist[j] < hist[v]) v = j;
            valleys[n - 1] = v;
        }
        peaks[n++] = peak;
        lastEnd = i - 1;
    }
    *pPeakCount = n;
    return 0;
}

int32_t HistogramMainPeak256(const int32_t *hist, int32_t *pPeak, int32_t *pValleyLow, int32_t *pValleyHigh) {
    if (pPeak) *pPeak = -1;
    if (pValleyLow) *pValleyLow = -1;
    if (pValleyHigh) *pValleyHigh = -1;
    if (hist == nullptr || pPeak == nullptr || pValleyLow == nullptr || pValleyHigh == nullptr) return ERR_BADVALUE;
    const double level = static_cast<double>(Total(hist)) * 0.0037;
    int peak = 0;
    for (int i = 1; i < 256; ++i)
        if (hist[i] > hist[peak]) peak = i;
    if (hist[peak] <= 0) return QS_NORESULT;
    int lo = peak, hi = peak;
    while (lo > 0 && hist[lo] > level) --lo;
    while (hi < 255 && hist[hi] > level) ++hi;
    *pPeak = peak;
    *pValleyLow = lo;
    *pValleyHigh = hi;
    return 0;
}

int32_t ResizeGray(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, uint8_t *dst,
                   int32_t dstWidth, int32_t dstHeight, int32_t dstBytesPerLine, int32_t dstBits) {
    if (src == nullptr || dst == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 ||
        srcBytesPerLine < srcWidth || (dstBits != 1 && dstBits != 8))
        return ERR_BADVALUE;
    const bool same = srcWidth == dstWidth && srcHeight == dstHeight;
    if (dstBits == 1) {
        if (!same) return ERR_NOTSUPPORT;
        if (dstBytesPerLine < (dstWidth + 7) / 8) return ERR_BADVALUE;
        for (int32_t y = 0; y < dstHeight; ++y) {
            const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(srcBytesPerLine);
            uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine);
            memset(d, 0, static_cast<size_t>(dstBytesPerLine));
            for (int32_t x = 0; x < dstWidth; ++x)
                if (s[x] >= 128) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
        }
        return 0;
    }
    if (dstBytesPerLine < dstWidth) return ERR_BADVALUE;
    if (same) {
        for (int32_t y = 0; y < dstHeight; ++y)
            memcpy(dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine),
                   src + static_cast<size_t>(y) * static_cast<size_t>(srcBytesPerLine), static_cast<size_t>(dstWidth));
        return 0;
    }
    // Pixel centres aligned: source position (d + 0.5) x src / dst - 0.5 in
    // 1/1024, limited to the image; the weights are the fraction bits.
    auto position = [](int32_t d, int32_t srcLen, int32_t dstLen, int32_t &i0, int32_t &i1, int32_t &w) {
        int64_t p = ((2 * static_cast<int64_t>(d) + 1) * srcLen * 1024) / (2 * static_cast<int64_t>(dstLen)) - 512;
        if (p < 0) p = 0;
        const int64_t last = static_cast<int64_t>(srcLen - 1) * 1024;
        if (p > last) p = last;
        i0 = static_cast<int32_t>(p >> 10);
        i1 = i0 + 1 < srcLen ? i0 + 1 : i0;
        w = static_cast<int32_t>(p & 1023);
    };
    // In strips of up to 256 columns: a strip's source columns and weights
    // are found once, and each source row it reads is blended across once
    // and held while the output rows that lie next to it use it (a row a
    // step below or above is found again only when it was let go).
    constexpr int32_t kStrip = 256;
    std::array<int32_t, kStrip> sx0, sx1, swx;
    std::array<std::array<int32_t, kStrip>, 2> across;
    for (int32_t xb = 0; xb < dstWidth; xb += kStrip) {
        const int32_t n = std::min(kStrip, dstWidth - xb);
        for (int32_t i = 0; i < n; ++i) position(xb + i, srcWidth, dstWidth, sx0[i], sx1[i], swx[i]);
        std::array<int32_t, 2> held{-1, -1};
        // Source row `row` blended across, in the slot that does not hold
        // row `keep`.
        auto rowAcross = [&](int32_t row, int32_t keep) -> const int32_t * {
            for (int32_t k = 0; k < 2; ++k)
                if (held[k] == row) return across[k].data();
            const int32_t k = held[0] == keep ? 1 : 0;
            const uint8_t *r = src + static_cast<size_t>(row) * static_cast<size_t>(srcBytesPerLine);
            for (int32_t i = 0; i < n; ++i) across[k][i] = r[sx0[i]] * (1024 - swx[i]) + r[sx1[i]] * swx[i];
            held[k] = row;
            return across[k].data();
        };
        for (int32_t y = 0; y < dstHeight; ++y) {
            int32_t y0, y1, wy;
            position(y, srcHeight, dstHeight, y0, y1, wy);
            const int32_t *top = rowAcross(y0, y1), *bot = rowAcross(y1, y0);
            uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine) + xb;
            // At most 255 x 1024 x 1024 + 2^19: 32 bits hold every sum.
            for (int32_t i = 0; i < n; ++i)
                d[i] = static_cast<uint8_t>((top[i] * (1024 - wy) + bot[i] * wy + (1 << 19)) >> 20);
        }
    }
    return 0;
}

int32_t ClassifySizeRatio(int32_t ratio, int32_t *pNumerator, int32_t *pFactor) {
    if (pNumerator) *pNumerator = 0;
    if (pFactor) *pFactor = 0;
    if (pNumerator == nullptr || pFactor == nullptr) return ERR_BADVALUE;
    // Ratio in thousandths = numerator / factor.
    static constexpr struct {
        int32_t ratio, numerator, factor;
    } kRatios[] = {{1000, 1, 1}, {500, 1, 2}, {333, 1, 3}, {250, 1, 4}, {200, 1, 5}, {166, 1, 6},
                   {666, 2, 3},  {400, 2, 5}, {750, 3, 4}, {600, 3, 5}, {800, 4, 5}, {833, 5, 6}};
    for (const auto &r : kRatios)
        if (r.ratio == ratio) {
            *pNumerator = r.numerator;
            *pFactor = r.factor;
            return r.factor;
        }
    return ERR_NOTSUPPORT;
}

const uint8_t *SizeRatioBlockTable(int32_t numerator, int32_t factor) {
    // For each factor of a fractional ratio (3, 4, 5, 6) and its numerators,
    // the factor x factor table that gives every source pixel of a block the
    // output sample it falls into: (sy x m / n) x m + (sx x m / n).
    struct Tables {
        uint8_t t[4][5][36];
    };
    static const Tables tables = [] {
        Tables b{};
        for (int n = 3; n <= 6; ++n)
            for (int m = 1; m < n; ++m)
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        b.t[n - 3][m - 1][sy * n + sx] = static_cast<uint8_t>((sy * m / n) * m + sx * m / n);
        return b;
    }();
    if (factor < 3 || factor > 6 || numerator < 1 || numerator >= factor) return nullptr;
    return tables.t[factor - 3][numerator - 1];
}

int32_t BuildWeightTables(const int32_t *weightsA, const int32_t *weightsB, int32_t count, int32_t *tableA,
                          int32_t *tableB, int32_t *tableAB) {
    if (weightsA == nullptr || weightsB == nullptr || tableA == nullptr || tableB == nullptr || tableAB == nullptr ||
        count < 1 || count > 256)
        return ERR_BADVALUE;
    // Every entry must fit 32 bits: check the largest products first.
    for (int32_t i = 0; i < count; ++i) {
        const int64_t a = weightsA[i] < 0 ? -static_cast<int64_t>(weightsA[i]) : weightsA[i];
        const int64_t b = weightsB[i] < 0 ? -static_cast<int64_t>(weightsB[i]) : weightsB[i];
        if (a * 255 * 60 > INT32_MAX || b * 255 * 60 > INT32_MAX) return ERR_BADVALUE;
        for (int32_t j = 0; j < count; ++j) {
            const int64_t bj = weightsB[j] < 0 ? -static_cast<int64_t>(weightsB[j]) : weightsB[j];
            if (a * bj * 255 > INT32_MAX) return ERR_BADVALUE;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < count; ++j) {
            const size_t at = (static_cast<size_t>(i) * static_cast<size_t>(count) + static_cast<size_t>(j)) * 256;
            for (int32_t v = 0; v < 256; ++v) {
                tableA[at + static_cast<size_t>(v)] = weightsA[i] * v * 60;
                tableB[at + static_cast<size_t>(v)] = weightsB[j] * v * 60;
                tableAB[at + static_cast<size_t>(v)] = weightsA[i] * weightsB[j] * v;
            }
        }
    return 0;
}
