/*
 * FInfoSettings.cpp - shared routines of the image filters:
 *
 *   fGetFixedFilter           box or Gaussian kernel of radius 1..7 in fixed point
 *   fConvolveAtCenter_8u      one channel convolved, edges repeated
 *   fConvertRGBToYCbCr_8u_C3  RGB (any channel order) to Y, Cb, Cr in bytes 0..2
 *   fConvertYCbCrToRGB_8u_C3  the inverse, in place where asked
 *
 * Gaussian kernels above radius 2 grow from the 5 x 5 base by repeated 3 x 3
 * smoothing on a 17 x 17 grid, halved whenever a weight passes 1024, and are
 * normalised to 2^precision by truncating division; so their weights sum to a
 * little less than 2^precision and flat areas come out slightly darker.
 *
 * The convolution keeps a ring of kernel-height rows of the edge-extended
 * channel, each sample stored as a 32-bit word (sample | 1 << 16): one
 * multiply-add of that word with (weight, 2) gives sample * weight + 2, the
 * rounded product that precision 9 and up reduce by two bits. The inner loop
 * has no border tests, and with AVX2 it runs eight pixels per instruction.
 * The 3 x 3 binomial kernel on a contiguous channel (the Gaussian of radius
 * 1) skips the ring: a column pass and a row pass of 16-bit sums give the
 * same bytes with far fewer operations. fBlurBinomial_8u runs that form
 * with the blur's blend folded into the row pass, so a blur of radius 1
 * writes its result in one walk over the channel.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "background/FFilterPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "FInfoSettings";

namespace {

constexpr std::array<int32_t, 9> kBase3 = {1, 2, 1, 2, 4, 2, 1, 2, 1};
constexpr std::array<int32_t, 25> kBase5 = {2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  12, 52, 127,
                                            52, 12, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2};

inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

FChannelPositions fChannelPositions(int32_t lChannelSeq) {
    switch (lChannelSeq) {
    case 0: return {0, 1, 2, -1};
    case 2: return {0, 1, 2, 3};
    case 3: return {2, 1, 0, -1};
    case 4: return {2, 1, 0, 3};
    case 5: return {1, 2, 3, 0};
    default: return {0, 1, 2, -1};
    }
}

int32_t fGetFixedFilter(int32_t *pKernel, int32_t *plWidth, int32_t *plHeight, int32_t *plCount, int32_t lType,
                        int32_t lRadius, int32_t lPrecision) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t result = 1;
    if (plWidth) *plWidth = 0;
    if (plHeight) *plHeight = 0;
    if (plCount) *plCount = 0;
    if (!pKernel || !plWidth || !plHeight || !plCount) {
        result = -10;
    } else if (lRadius < 1 || 2 * lRadius >= 15 || lPrecision < 0 || lPrecision >= 13) {
        result = -2;
    }
    if (result != 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
        return result;
    }
    const int n = 2 * lRadius + 1;
    const int count = n * n;
    std::array<int32_t, 225> raw{};
    if (lType == 1) {
        std::fill(raw.begin(), raw.begin() + count, 1);
    } else if (lType == 2 && lRadius == 1) {
        std::copy(kBase3.begin(), kBase3.end(), raw.begin());
    } else if (lType == 2 && lRadius == 2) {
        std::copy(kBase5.begin(), kBase5.end(), raw.begin());
    } else if (lType == 2) {
        // 17 x 17 grid, the 5 x 5 base centred on row and column r + 1.
        std::array<std::array<int32_t, 17>, 17> grid{}, next{};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) grid[lRadius - 1 + i][lRadius - 1 + j] = kBase5[i * 5 + j];
        for (int step = 0; step < lRadius - 2; ++step) {
            for (auto &row : next) row.fill(0);
            int32_t largest = 0;
            for (int y = 1; y <= 15; ++y)
                for (int x = 1; x <= 15; ++x) {
                    int32_t s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) s += grid[y + dy][x + dx] * kBase3[(dy + 1) * 3 + dx + 1];
                    next[y][x] = s;
                    largest = std::max(largest, s);
                }
            while (largest > 1024) {
                largest = 0;
                for (int y = 1; y <= 15; ++y)
                    for (int x = 1; x <= 15; ++x) {
                        next[y][x] = (next[y][x] + 1) / 2;
                        largest = std::max(largest, next[y][x]);
                    }
            }
            grid = next;
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) raw[i * n + j] = grid[1 + i][1 + j];
    } else {
        *plWidth = n;
        *plHeight = n;
        *plCount = count;
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += raw[i];
    for (int i = 0; i < count; ++i) pKernel[i] = (raw[i] << lPrecision) / sum;
    *plWidth = n;
    *plHeight = n;
    *plCount = count;
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

/* ---- Convolution ---------------------------------------------------------- */

void fBinomialColumnsScalar(const uint8_t *up, const uint8_t *mid, const uint8_t *down, uint16_t *v, int32_t from,
                            int32_t width) {
    for (int32_t x = from; x < width; ++x) v[x] = static_cast<uint16_t>(up[x] + 2 * mid[x] + down[x]);
}

void fBinomialRowScalar(const uint16_t *v, uint8_t *out, int32_t from, int32_t width, int32_t bias, int32_t shift) {
    for (int32_t x = from; x < width; ++x) out[x] = clampByte((v[x - 1] + 2 * v[x] + v[x + 1] + bias) >> shift);
}

void fBinomialBlurRowScalar(const uint16_t *v, const uint8_t *s, uint8_t *d, int32_t from, int32_t width, int32_t bias,
                            int32_t shift, int32_t w) {
    for (int32_t x = from; x < width; ++x) {
        const int32_t b = clampByte((v[x - 1] + 2 * v[x] + v[x + 1] + bias) >> shift);
        const int32_t m = (b * w + s[x] * (4096 - w) + 2048) >> 12;
        d[x] = static_cast<uint8_t>(m > 255 ? 255 : m);
    }
}

namespace {

// How the ring holds a sample and which loop reads it.
enum class RingForm {
    Q15,    // int16 sample << 7: one rounding multiply gives (p k + 2) >> 2 in 16 lanes
    Madd,   // int32 sample | 1 << 16: one multiply-add gives p k + add in 8 lanes
    Plain,  // int32 sample | 1 << 16, read by the scalar loop only
};

template <typename T> inline int32_t SampleOf(T word);
template <> inline int32_t SampleOf<int16_t>(int16_t word) { return word >> 7; }
template <> inline int32_t SampleOf<int32_t>(int32_t word) { return word & 0xFFFF; }

// Output pixels x0..x1-1 of one row, scalar form (64-bit sums, any kernel).
template <typename T>
void ConvolveRowScalar(const T *const *tapRows, const ConvPlan &plan, int32_t x0, int32_t x1, uint8_t *out,
                       int32_t step) {
    const size_t taps = plan.weight.size();
    const int64_t add = plan.pre ? int64_t{1} << (plan.pre - 1) : 0;
    for (int32_t x = x0; x < x1; ++x) {
        int64_t acc = 0;
        for (size_t t = 0; t < taps; ++t)
            acc += (static_cast<int64_t>(SampleOf<T>(tapRows[t][x])) * plan.weight[t] + add) >> plan.pre;
        out[static_cast<size_t>(x) * step] = clampByte((acc + plan.round) >> plan.finalShift);
    }
}

// Ring row for one padded row: samples of the channel, edges repeated.
template <typename T>
void FillRingRow(T *r, const uint8_t *s, int32_t width, int32_t hw, int64_t paddedWidth, int32_t step) {
    auto word = [](uint8_t p) -> T {
        if constexpr (sizeof(T) == 2) return static_cast<T>(p << 7);
        else return static_cast<T>(p | 0x10000);
    };
    const T first = word(s[0]);
    const T last = word(s[static_cast<size_t>(width - 1) * step]);
    for (int32_t c = 0; c < hw; ++c) r[c] = first;
    T *mid = r + hw;
    if (step == 1)
        for (int32_t x = qxCpuHas(QXCpu::AVX2) ? fFillWordsAvx2(mid, s, width) : 0; x < width; ++x) mid[x] = word(s[x]);
    else
        for (int32_t x = 0; x < width; ++x) mid[x] = word(s[static_cast<size_t>(x) * step]);
    for (int64_t c = hw + static_cast<int64_t>(width); c < paddedWidth; ++c) r[c] = last;
}


template <typename T>
int32_t ConvolveWithRing(RingForm form, const ConvPlan &plan, const uint8_t *pSrc, uint8_t *pDst, int32_t kh,
                         int32_t hw, int32_t hh, int32_t step, int32_t width, int32_t height, int32_t srcStride,
                         int32_t dstStride) {
    // Ring of kernel-height rows of the edge-extended channel; in place works
    // because a source row enters the ring before its output row is written.
    const int64_t paddedWidth = static_cast<int64_t>(width) + 2 * hw + 32;
    auto ringBytes = qxMulSize(static_cast<size_t>(paddedWidth), static_cast<size_t>(kh), sizeof(T));
    QXBlock ring(ringBytes);
    if (!ringBytes || !ring.ok()) return -9;
    T *base = ring.get<T>();
    auto ringRow = [&](int64_t paddedRow) { return base + (paddedRow % kh) * paddedWidth; };
    auto fill = [&](int64_t paddedRow) {
        const int64_t sy = std::clamp<int64_t>(paddedRow - hh, 0, height - 1);
        FillRingRow<T>(ringRow(paddedRow), pSrc + sy * srcStride, width, hw, paddedWidth, step);
    };
    const size_t taps = plan.weight.size();
    std::vector<const T *> tapRows(taps);
    // Per-tap weights as the vector loops want them.
    std::vector<WeightLanes16> q15(taps);
    std::vector<int32_t> words(taps);
    for (size_t t = 0; t < taps; ++t) {
        std::fill(std::begin(q15[t].lane), std::end(q15[t].lane), static_cast<int16_t>(plan.weight[t] << 6));
        words[t] = static_cast<int32_t>((static_cast<uint32_t>(plan.weight[t]) & 0xFFFFu) |
                                        (static_cast<uint32_t>(plan.pre ? 2 : 0) << 16));
    }
    for (int64_t r = 0; r < kh - 1; ++r) fill(r);
    for (int32_t y = 0; y < height; ++y) {
        fill(static_cast<int64_t>(y) + kh - 1);
        for (size_t t = 0; t < taps; ++t) tapRows[t] = ringRow(static_cast<int64_t>(y) + plan.row[t]) + plan.col[t];
        uint8_t *out = pDst + static_cast<size_t>(y) * dstStride;
        int32_t x = 0;
        if constexpr (sizeof(T) == 2) {
            x = fConvolveRowQ15(tapRows.data(), q15.data(), plan, width, out, step);
        } else {
            if (form == RingForm::Madd) x = fConvolveRowMadd(tapRows.data(), words.data(), plan, width, out, step);
        }
        ConvolveRowScalar<T>(tapRows.data(), plan, x, width, out, step);
    }
    return 1;
}

// The 3 x 3 binomial kernel scaled by a power of two, as fGetFixedFilter
// gives for a Gaussian of radius 1: every tap's reduced product is exact, so
// the sum is unit * S with S the binomial sum, and with unit = 2^k below the
// final shift the output is (S + (round >> k)) >> (finalShift - k). Sets the
// bias and shift of that form; false for any other plan.
bool BinomialForm(const ConvPlan &plan, int32_t kw, int32_t kh, int32_t *bias, int32_t *shift) {
    static constexpr std::array<int32_t, 9> kSteps = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    if (kw != 3 || kh != 3 || plan.weight.size() != 9) return false;
    const int32_t w0 = plan.weight[0];
    if (w0 <= 0 || (plan.pre && (w0 & ((1 << plan.pre) - 1)) != 0)) return false;
    for (size_t t = 0; t < 9; ++t)
        if (plan.row[t] != static_cast<int32_t>(t / 3) || plan.col[t] != static_cast<int32_t>(t % 3) ||
            plan.weight[t] != w0 * kSteps[t])
            return false;
    const int32_t unit = w0 >> plan.pre;
    if ((unit & (unit - 1)) != 0) return false;
    int32_t k = 0;
    while ((1 << k) < unit) ++k;
    if (k >= plan.finalShift) return false;
    *bias = plan.round >> k;
    *shift = plan.finalShift - k;
    return true;
}

// The binomial form on one contiguous channel: column sums of three source
// rows into a padded 16-bit row, then the row pass. The source row above the
// one being written is kept in a copy, so the output may overwrite the source.
// With a blend weight w in 0..4096 the row pass also blends the smoothed value
// into the source row at w / 4096, so the smoothed rows are never stored.
int32_t ConvolveBinomial(const uint8_t *pSrc, uint8_t *pDst, int32_t width, int32_t height, int32_t srcStride,
                         int32_t dstStride, int32_t bias, int32_t shift, int32_t blend = -1) {
    const size_t w = static_cast<size_t>(width);
    const auto sumsBytes = qxMulSize(w + 2, sizeof(uint16_t));
    const auto keptBytes = qxMulSize(w, 2);
    if (!sumsBytes || !keptBytes) return -9;
    QXBlock sums(sumsBytes), kept(keptBytes);
    if (!sums.ok() || !kept.ok()) return -9;
    uint16_t *v = sums.get<uint16_t>() + 1;
    uint8_t *copies[2] = {kept.get(), kept.get() + w};
    const bool vectors = qxCpuHas(QXCpu::SSE2);
    // The blurring walk takes AVX2 where it can; the plain smoothing keeps
    // the SSE2 forms, whose bytes its callers have been checked on.
    const bool wide = blend >= 0 && qxCpuHas(QXCpu::AVX2);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *mid = pSrc + static_cast<size_t>(y) * srcStride;
        const uint8_t *up = y == 0 ? mid : copies[(y - 1) & 1];
        const uint8_t *down = y + 1 < height ? mid + srcStride : mid;
        const int32_t x0 = wide      ? fBinomialColumnsAvx2(up, mid, down, v, width)
                           : vectors ? fBinomialColumnsSse2(up, mid, down, v, width)
                                     : 0;
        fBinomialColumnsScalar(up, mid, down, v, x0, width);
        v[-1] = v[0];
        v[width] = v[width - 1];
        std::memcpy(copies[y & 1], mid, w);
        uint8_t *out = pDst + static_cast<size_t>(y) * dstStride;
        if (blend < 0) {
            const int32_t x1 = vectors ? fBinomialRowSse2(v, out, width, bias, shift) : 0;
            fBinomialRowScalar(v, out, x1, width, bias, shift);
        } else {
            // The source row is read again here; when blurring in place the
            // row written is that same row, pixel for pixel, so each source
            // byte is read before its place is written.
            const int32_t x1 = wide      ? fBinomialBlurRowAvx2(v, mid, out, width, bias, shift, blend)
                               : vectors ? fBinomialBlurRowSse2(v, mid, out, width, bias, shift, blend)
                                         : 0;
            fBinomialBlurRowScalar(v, mid, out, x1, width, bias, shift, blend);
        }
    }
    return 1;
}

// The taps of a kernel and the rounding of its products, as
// fConvolveAtCenter_8u runs them.
void PlanTaps(ConvPlan &plan, const int32_t *pKernel, int32_t lKernelWidth, int32_t lKernelHeight, int32_t lCount,
              int32_t lPrecision) {
    for (int32_t i = 0; i < lKernelHeight; ++i)
        for (int32_t j = 0; j < lKernelWidth; ++j) {
            const int64_t tap = static_cast<int64_t>(i) * lKernelHeight + j;
            if (tap >= lCount) continue;
            plan.row.push_back(i);
            plan.col.push_back(j);
            plan.weight.push_back(pKernel[tap]);
        }
    plan.pre = lPrecision >= 9 ? 2 : 0;
    plan.finalShift = lPrecision >= 9 ? lPrecision - 2 : lPrecision;
    plan.round = plan.finalShift > 0 ? 1 << (plan.finalShift - 1) : 0;
}

}  // namespace

int32_t fConvolveAtCenter_8u(const uint8_t *pSrc, uint8_t *pDst, const int32_t *pKernel, int32_t lKernelWidth,
                             int32_t lKernelHeight, int32_t lCount, int32_t lBitsPerSample, int32_t lPixelStep,
                             int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                             int32_t lPrecision) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t result = 1;
    const int64_t rowBytes = static_cast<int64_t>(lPixelStep) * lWidth;
    if (!pSrc || !pDst || !pKernel) {
        result = -10;
    } else if (lKernelWidth < 1 || lKernelHeight < 1 || lCount < 1 || lBitsPerSample != 8 || lPixelStep < 1 ||
               lSrcBytesPerLine < rowBytes || lDstBytesPerLine < rowBytes || lPrecision < 0 || lPrecision >= 13 ||
               lKernelWidth > 255 || lKernelHeight > 255) {
        result = -2;
    }
    if (result != 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
        return result;
    }
    if (lWidth < 1 || lHeight < 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }

    // The tap plan is small (at most 255 x 255 taps); should it not fit in
    // memory the call fails like any other allocation.
    try {
        // Taps: kernel row i, column j, weight number i * height + j, the first
        // `count` of them.
        ConvPlan plan;
        PlanTaps(plan, pKernel, lKernelWidth, lKernelHeight, lCount, lPrecision);
        int64_t sumAbs = 0;
        bool madd = true, q15 = true;
        for (const int32_t k : plan.weight) {
            sumAbs += k < 0 ? -static_cast<int64_t>(k) : k;
            madd = madd && k >= -32768 && k <= 32767;
            q15 = q15 && k >= 0 && k <= 511;
        }
        // The vector sums are 32-bit: keep them far from overflow.
        const int64_t bound =
            (255 * sumAbs + 4 * static_cast<int64_t>(plan.weight.size())) / (plan.pre ? 4 : 1) + plan.round;
        madd = madd && bound < (int64_t{1} << 30) && qxCpuHas(QXCpu::AVX2);
        q15 = q15 && plan.pre == 2 && bound < (int64_t{1} << 30) && qxCpuHas(QXCpu::AVX2);
        if (q15) {
            // Groups of taps whose reduced products always sum below 2^16.
            int64_t groupSum = 0;
            for (size_t t = 0; t < plan.weight.size(); ++t) {
                const int64_t most = (255 * static_cast<int64_t>(plan.weight[t]) + 2) >> 2;
                if (groupSum + most > 65535) {
                    plan.groupEnd.push_back(t);
                    groupSum = 0;
                }
                groupSum += most;
            }
            plan.groupEnd.push_back(plan.weight.size());
        }

        const int32_t hw = lKernelWidth / 2, hh = lKernelHeight / 2;
        int32_t bias = 0, shift = 0;
        if (lPixelStep == 1 && BinomialForm(plan, lKernelWidth, lKernelHeight, &bias, &shift))
            result = ConvolveBinomial(pSrc, pDst, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, bias, shift);
        else
            result = q15 ? ConvolveWithRing<int16_t>(RingForm::Q15, plan, pSrc, pDst, lKernelHeight, hw, hh, lPixelStep,
                                                     lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine)
                         : ConvolveWithRing<int32_t>(madd ? RingForm::Madd : RingForm::Plain, plan, pSrc, pDst,
                                                     lKernelHeight, hw, hh, lPixelStep, lWidth, lHeight,
                                                     lSrcBytesPerLine, lDstBytesPerLine);
    } catch (const std::bad_alloc &) {
        result = -9;
    }
    if (result == -9) QXLOG(QXLOG_L1, "Error!!\n");
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}

int32_t fBlurBinomial_8u(const uint8_t *pSrc, uint8_t *pDst, const int32_t *pKernel, int32_t lKernelWidth,
                         int32_t lKernelHeight, int32_t lCount, int32_t lWidth, int32_t lHeight,
                         int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, int32_t lPrecision, int32_t lWeight) {
    if (!pSrc || !pDst || !pKernel || lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < lWidth ||
        lDstBytesPerLine < lWidth || lPrecision < 0 || lPrecision >= 13 || lWeight < 0 || lWeight > 4096)
        return 0;
    if (lKernelWidth != 3 || lKernelHeight != 3 || lCount != 9) return 0;
    try {
        ConvPlan plan;
        PlanTaps(plan, pKernel, lKernelWidth, lKernelHeight, lCount, lPrecision);
        int32_t bias = 0, shift = 0;
        if (!BinomialForm(plan, lKernelWidth, lKernelHeight, &bias, &shift)) return 0;
        return ConvolveBinomial(pSrc, pDst, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, bias, shift, lWeight);
    } catch (const std::bad_alloc &) {
        return -9;
    }
}

/* ---- YCbCr conversions ---------------------------------------------------- */

namespace {

int32_t CheckConversion(const uint8_t *pSrc, const uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                        int32_t lChannels, int32_t lWidth, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                        int32_t lShift) {
    if (!pSrc || !pDst) return -10;
    const int64_t row = static_cast<int64_t>(lChannels) * lWidth;
    if (lBitsPerSample != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || row > lSrcBytesPerLine ||
        row > lDstBytesPerLine || lShift < 0 || lShift > 16)
        return -2;
    // A sequence that places a byte beyond a three-byte pixel is refused.
    if (lChannels == 3 && (lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5)) return -4;
    return 1;
}

// The checks and trivial cases both colour-space conversions share: bad
// arguments, an empty page, and gray rows (copied as they are). Returns 0
// when the caller has colour pixels to convert, else the result to return.
int32_t ConversionPrologue(const char *fn, const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq,
                           int32_t lBitsPerSample, int32_t lChannels, int32_t lWidth, int32_t lHeight,
                           int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, int32_t lShift) {
    QXLOG_NAMED(QXLOG_L4, fn, "In\n");
    const int32_t check = CheckConversion(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth,
                                          lSrcBytesPerLine, lDstBytesPerLine, lShift);
    if (check != 1) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters!!\n");
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", check);
        return check;
    }
    if (lWidth >= 1 && lHeight >= 1 && lChannels == 1 && pSrc != pDst)
        for (int32_t y = 0; y < lHeight; ++y)
            std::memmove(pDst + static_cast<size_t>(y) * lDstBytesPerLine,
                         pSrc + static_cast<size_t>(y) * lSrcBytesPerLine, static_cast<size_t>(lWidth));
    if (lWidth < 1 || lHeight < 1 || lChannels == 1) {
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", 1);
        return 1;
    }
    return 0;
}

int32_t Coefficient(double c, int32_t shift) { return static_cast<int32_t>(c * static_cast<double>(1 << shift)); }

}  // namespace

int32_t fConvertRGBToYCbCr_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                                 int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                                 int32_t lDstBytesPerLine, int32_t lShift) {
    if (const int32_t done = ConversionPrologue(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth,
                                                lHeight, lSrcBytesPerLine, lDstBytesPerLine, lShift))
        return done;
    const int32_t yr = Coefficient(0.299, lShift), yg = Coefficient(0.587, lShift), yb = Coefficient(0.114, lShift);
    const int32_t br = Coefficient(-0.16874, lShift), bg = Coefficient(-0.33126, lShift), bb = Coefficient(0.5, lShift);
    const int32_t rr = Coefficient(0.5, lShift), rg = Coefficient(-0.41869, lShift), rb = Coefficient(-0.08131, lShift);
    const int32_t offset = 128 << lShift;
    // Products tabulated once: per output the R, G and B terms; the 128
    // offsets of Cb and Cr ride on their B terms.
    std::array<std::array<int32_t, 256>, 9> t{};
    for (int32_t v = 0; v < 256; ++v) {
        t[0][v] = v * yr;
        t[1][v] = v * yg;
        t[2][v] = v * yb;
        t[3][v] = v * br;
        t[4][v] = v * bg;
        t[5][v] = v * bb + offset;
        t[6][v] = v * rr;
        t[7][v] = v * rg;
        t[8][v] = v * rb + offset;
    }
    const int32_t round = lShift > 0 ? 1 << (lShift - 1) : 0;
    const FChannelPositions pos = fChannelPositions(lChannelSeq);
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * lSrcBytesPerLine;
        uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
        for (int32_t x = 0; x < lWidth; ++x, s += lChannels, d += lChannels) {
            const uint8_t r = s[pos.r], g = s[pos.g], b = s[pos.b];
            const int32_t Y = (t[0][r] + t[1][g] + t[2][b] + round) >> lShift;
            const int32_t Cb = (t[3][r] + t[4][g] + t[5][b] + round) >> lShift;
            const int32_t Cr = (t[6][r] + t[7][g] + t[8][b] + round) >> lShift;
            d[0] = clampByte(Y);
            d[1] = clampByte(Cb);
            d[2] = clampByte(Cr);
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t fConvertYCbCrToRGB_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                                 int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                                 int32_t lDstBytesPerLine, int32_t lShift) {
    if (const int32_t done = ConversionPrologue(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth,
                                                lHeight, lSrcBytesPerLine, lDstBytesPerLine, lShift))
        return done;
    const int32_t crR = Coefficient(1.402, lShift), cbG = Coefficient(-0.34414, lShift);
    const int32_t crG = Coefficient(-0.71414, lShift), cbB = Coefficient(1.772, lShift);
    std::array<int32_t, 256> tY{}, tCrR{}, tCbG{}, tCrG{}, tCbB{};
    for (int32_t v = 0; v < 256; ++v) {
        tY[v] = v << lShift;
        tCrR[v] = (v - 128) * crR;
        tCbG[v] = (v - 128) * cbG;
        tCrG[v] = (v - 128) * crG;
        tCbB[v] = (v - 128) * cbB;
    }
    const int32_t round = lShift > 0 ? 1 << (lShift - 1) : 0;
    const FChannelPositions pos = fChannelPositions(lChannelSeq);
    const int alpha = pos.alpha >= 0 ? pos.alpha : 0;
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * lSrcBytesPerLine;
        uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
        for (int32_t x = 0; x < lWidth; ++x, s += lChannels, d += lChannels) {
            const uint8_t Y = s[0], Cb = s[1], Cr = s[2];
            const int32_t R = (tY[Y] + tCrR[Cr] + round) >> lShift;
            const int32_t G = (tY[Y] + tCbG[Cb] + tCrG[Cr] + round) >> lShift;
            const int32_t B = (tY[Y] + tCbB[Cb] + round) >> lShift;
            d[alpha] = 0;
            d[pos.r] = clampByte(R);
            d[pos.g] = clampByte(G);
            d[pos.b] = clampByte(B);
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
