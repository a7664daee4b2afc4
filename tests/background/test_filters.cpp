// Filters: kernels, the edge-repeating convolution, YCbCr conversion, the
// channel routines and DoFilter, checked against independent reference
// loops (a naive convolution, the integer YCbCr coefficients, the mixing
// rules) on flat pages, impulses and random pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "background/FFilterPrivate.h"
#include "core/Public.h"
#include "quenderlux.h"
#include "support/support.h"

namespace {

struct Kernel {
    int32_t w = 0, h = 0, count = 0;
    // Room for 15 x 15 weights, the kernel of radius 7, which is the largest radius
    // fGetFixedFilter accepts in these tests.
    int32_t k[225] = {};
};

// Weights are made at precision 12, where 4096 stands for 1. A failure here is only recorded,
// since EXPECT does not stop the caller; the returned kernel may then be empty.
Kernel MakeKernel(int type, int radius) {
    Kernel k;
    EXPECT_EQ(fGetFixedFilter(k.k, &k.w, &k.h, &k.count, type, radius, 12), 1);
    return k;
}

// Naive convolution of one channel at precision 12: every tap reads the
// nearest pixel inside the image, products reduced by two bits with rounding.
std::vector<uint8_t> NaiveConvolve(const std::vector<uint8_t> &img, int width, int height, int step, int channel,
                                   const Kernel &k) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    const int hw = k.w / 2, hh = k.h / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int64_t acc = 0;
            for (int i = 0; i < k.h; ++i)
                for (int j = 0; j < k.w; ++j) {
                    // Clamping the coordinates repeats the border pixels outwards. It also covers
                    // images smaller than the kernel: on a 1x1 image each tap reads the same
                    // pixel.
                    const int sy = std::clamp(y + i - hh, 0, height - 1);
                    const int sx = std::clamp(x + j - hw, 0, width - 1);
                    const int p = img[(static_cast<size_t>(sy) * width + sx) * step + channel];
                    // The rounding is per product, so it must be done inside the loop to match to
                    // the last bit. With weight 455 and pixel 255 the product 116025 becomes
                    // 29006; nine of these sum to 261054.
                    acc += (p * k.k[i * k.w + j] + 2) >> 2;
                }
            // Two of the twelve fraction bits are already gone, so ten remain. The sum 261054 from
            // nine such taps gives (261054 + 512) >> 10 = 255.
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp<int64_t>((acc + 512) >> 10, 0, 255));
        }
    return out;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// The YCbCr conversions with the integer coefficients at shift 16.
void RefToYCbCr(int r, int g, int b, int out[3]) {
    // The luma weights add up to 65535, one short of 1 << 16, and the rounding term makes up for
    // it: white gives 16744193 >> 16 = 255. Each chroma row adds up to 1, so a gray pixel lands on
    // 128.
    out[0] = std::clamp((19595 * r + 38469 * g + 7471 * b + 32768) >> 16, 0, 255);
    out[1] = std::clamp((-11058 * r - 21709 * g + 32768 * b + (128 << 16) + 32768) >> 16, 0, 255);
    out[2] = std::clamp((32768 * r - 27439 * g - 5328 * b + (128 << 16) + 32768) >> 16, 0, 255);
}
// The way back is not exact for saturated colours. Red converts to (76, 85, 255), the last value
// clamped from 256, and returns as (254, 0, 0). Tests therefore compare with this function and not
// with the source pixel.
void RefToRGB(int y, int cb, int cr, int out[3]) {
    out[0] = std::clamp(((y << 16) + 91881 * (cr - 128) + 32768) >> 16, 0, 255);
    out[1] = std::clamp(((y << 16) - 22553 * (cb - 128) - 46801 * (cr - 128) + 32768) >> 16, 0, 255);
    out[2] = std::clamp(((y << 16) + 116129 * (cb - 128) + 32768) >> 16, 0, 255);
}

// The order matters: tests turn the filter types 1 to 3 into a Kind by casting type - 1.
enum class Kind { Blur, Sharpen, Unsharp };

// Combines a source value s with its smoothed value b under a weight w in units of 1/4096.
// Sharpening adds the weighted difference: s = 200, b = 199 and w = 15360 give 200 + (17408 >> 12)
// = 204. Unsharp does the same, but leaves s alone where the difference is below the threshold.
int Mix(Kind kind, int s, int b, int w, int threshold) {
    const int sharp = std::clamp(s + (((s - b) * w + 2048) >> 12), 0, 255);
    switch (kind) {
    case Kind::Blur: return std::min(255, (b * w + s * (4096 - w) + 2048) >> 12);
    case Kind::Sharpen: return sharp;
    default: return std::abs(s - b) < threshold ? s : sharp;
    }
}

// Rounds the mean resolution up to a multiple of 200 and adds 2 to the quotient: 150 gives 3, 300
// gives 4, 600 gives 5 and 700 gives 6. At 1200 the sum is 8 and is held at 7, the largest kernel.
// A mean of 0 counts as 200.
int RadiusFor(int xres, int yres) {
    int m = (xres + yres) / 2;
    m = m == 0 ? 200 : (m + 199) / 200 * 200;
    return std::min(m / 200 + 2, 7);
}

// What DoFilter must produce for a page of `channels` bytes per pixel, rows
// packed, under channel sequence `seq` (positions R, G, B, alpha).
std::vector<uint8_t> RefFilter(const std::vector<uint8_t> &src, int width, int height, int channels, int seq,
                               Kind kind, int level, int dpi) {
    const Kernel k = MakeKernel(2, RadiusFor(dpi, dpi));
    int w = 0, threshold = 0;
    // Blur weights go from 16 percent at level 1 (655 of 4096) to 100 percent at level 15, where
    // the result is the smoothed value itself.
    if (kind == Kind::Blur) w = (6 * level + 10) * 4096 / 100;
    // Goes up to 375 percent at level 15, a weight of 15360, so Mix has to clamp.
    if (kind == Kind::Sharpen) w = 25 * level * 4096 / 100;
    // Here the weight is fixed at 80 percent (3276) and the level moves the threshold instead: 27
    // at level 1 and 3 at level 15, so higher levels touch more pixels.
    if (kind == Kind::Unsharp) { w = level ? 80 * 4096 / 100 : 0; threshold = 28 - 5 * level / 3; }
    // Level 0 has to leave before the mixing: the blur formula would still give 10 percent, and
    // the colour path would lose precision in the conversion.
    if (level == 0) return src;
    std::vector<uint8_t> out = src;
    const size_t n = static_cast<size_t>(width) * height;
    if (channels == 1) {
        const auto b = NaiveConvolve(src, width, height, 1, 0, k);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(Mix(kind, src[i], b[i], w, threshold));
        return out;
    }
    // Byte positions of the channels, with plain RGB as the default. Sequences 3 and 4 swap red
    // and blue, and 5 puts alpha first and moves the colours up by one.
    int pr = 0, pg = 1, pb = 2, pa = -1;
    if (seq == 2) pa = 3;
    if (seq == 3 || seq == 4) { pr = 2; pb = 0; }
    if (seq == 4) pa = 3;
    if (seq == 5) { pr = 1; pg = 2; pb = 3; pa = 0; }
    // Sequence 0 has no colour meaning here: the first three bytes are filtered separately without
    // conversion. A fourth byte keeps the source value, because out began as a copy.
    if (seq == 0) {
        std::vector<uint8_t> b[3];
        for (int c = 0; c < 3; ++c) b[c] = NaiveConvolve(src, width, height, channels, c, k);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *s = &src[i * channels];
            uint8_t *d = &out[i * channels];
            if (kind == Kind::Unsharp) {
                // The decision is taken once per pixel from the three differences together, so the
                // channels are sharpened or left as a group. The limit grows with the bytes per
                // pixel: threshold 3 means 9 for three bytes and 12 for four.
                const int diff = std::abs(s[0] - b[0][i]) + std::abs(s[1] - b[1][i]) + std::abs(s[2] - b[2][i]);
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(diff >= threshold * channels ? Mix(Kind::Sharpen, s[c], b[c][i], w, 0) : s[c]);
            } else {
                for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Mix(kind, s[c], b[c][i], w, 0));
            }
        }
        return out;
    }
    // Y, Cb and Cr go to offsets 0 to 2 whatever the channel sequence; the positions matter only
    // when reading the source and writing the result.
    std::vector<uint8_t> ycc(src.size());
    for (size_t i = 0; i < n; ++i) {
        int v[3];
        RefToYCbCr(src[i * channels + pr], src[i * channels + pg], src[i * channels + pb], v);
        for (int c = 0; c < 3; ++c) ycc[i * channels + c] = static_cast<uint8_t>(v[c]);
    }
    const auto by = NaiveConvolve(ycc, width, height, channels, 0, k);
    for (size_t i = 0; i < n; ++i) {
        // Only Y is smoothed and mixed. Cb and Cr go back unchanged, so the filter works on
        // brightness and leaves the chroma values of the page as they were.
        const int y = Mix(kind, ycc[i * channels], by[i], w, threshold);
        int rgb[3];
        RefToRGB(y, ycc[i * channels + 1], ycc[i * channels + 2], rgb);
        uint8_t *d = &out[i * channels];
        // Alpha is cleared only when the sequence names it. For four-byte pixels under sequence 1
        // the extra byte keeps its source value.
        if (pa >= 0) d[pa] = 0;
        d[pr] = static_cast<uint8_t>(rgb[0]);
        d[pg] = static_cast<uint8_t>(rgb[1]);
        d[pb] = static_cast<uint8_t>(rgb[2]);
    }
    return out;
}

struct FilterRun {
    int32_t msg = 0;
    int64_t status = 0;
    std::vector<uint8_t> out;  // height rows of the input stride
};

// Takes the record by value, so one record can serve many runs, but the sizes DoFilter writes into
// it are lost. Tests that need them call DoFilter directly. An empty out means that no block was
// returned.
FilterRun RunDoFilter(qxtest::Page &page, NIDATA ni, int type, int level) {
    ni.OutImage.FilterType = static_cast<uint8_t>(type);
    ni.OutImage.FilterLevel = static_cast<uint8_t>(level);
    unsigned char *out = nullptr;
    FilterRun r;
    r.msg = DoFilter(page.data.data(), &out, &ni, nullptr, &r.status);
    if (out) {
        r.out.assign(out, out + static_cast<size_t>(page.stride) * page.height);
        FreeMemory(out);
    }
    return r;
}

TEST(FilterKernel, GaussianSumsAndShape) {
    // Normalising by truncation loses a little on many weights, so the sums fall short of 4096.
    // This is why a flat page gets slightly darker at larger radii.
    const int sums[] = {4096, 4091, 4068, 4060, 4035, 4025, 3992};
    for (int r = 1; r <= 7; ++r) {
        const Kernel k = MakeKernel(2, r);
        EXPECT_EQ(k.w, 2 * r + 1);
        EXPECT_EQ(k.count, k.w * k.w);
        int sum = 0;
        for (int i = 0; i < k.count; ++i) sum += k.k[i];
        EXPECT_EQ(sum, sums[r - 1]) << "radius " << r;
        for (int i = 0; i < k.w; ++i)  // symmetric in both directions
            for (int j = 0; j < k.w; ++j) {
                // Symmetry about the diagonal and from top to bottom together imply symmetry from
                // left to right, so that needs no third check.
                EXPECT_EQ(k.k[i * k.w + j], k.k[j * k.w + i]);
                EXPECT_EQ(k.k[i * k.w + j], k.k[(k.w - 1 - i) * k.w + j]);
            }
    }
    // The raw radius-3 kernel (sum 4580), normalised by truncation.
    const int raw[7][7] = {{1, 6, 14, 19, 14, 6, 1},      {6, 34, 89, 121, 89, 34, 6},
                           {14, 89, 257, 364, 257, 89, 14}, {19, 121, 364, 524, 364, 121, 19},
                           {14, 89, 257, 364, 257, 89, 14}, {6, 34, 89, 121, 89, 34, 6},
                           {1, 6, 14, 19, 14, 6, 1}};
    const Kernel k3 = MakeKernel(2, 3);
    // The centre becomes 524 * 4096 / 4580 = 468, while the corners, 1 * 4096 / 4580, are cut to
    // 0.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) EXPECT_EQ(k3.k[i * 7 + j], raw[i][j] * 4096 / 4580);
    const Kernel box = MakeKernel(1, 1);
    // 4096 / 9 cut to a whole number; the nine weights add up to 4095.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(box.k[i], 455);
}

TEST(FilterKernel, BadArguments) {
    struct Case {
        const char *what;
        int type, radius, precision, result, n;
    };
    const Case cases[] = {
        {"radius 8", 2, 8, 12, -2, 0},  {"radius 0", 2, 0, 12, -2, 0},
        {"precision 13", 2, 3, 13, -2, 0}, {"type 3 reports its size", 3, 2, 12, -2, 5},
    };
    for (const auto &c : cases) {
        Kernel k;
        // Preset to 99 so that the zeros of a refused call are known to have been written. Type 3
        // fails as well, but must still report 5, 5 and 25.
        k.w = k.h = k.count = 99;
        EXPECT_EQ(fGetFixedFilter(k.k, &k.w, &k.h, &k.count, c.type, c.radius, c.precision), c.result) << c.what;
        EXPECT_EQ(k.w, c.n) << c.what;
        EXPECT_EQ(k.h, c.n) << c.what;
        EXPECT_EQ(k.count, c.n * c.n) << c.what;
    }
    int32_t w, h;
    // One variable serves as both width and count, as only the code for the null kernel pointer is
    // checked.
    EXPECT_EQ(fGetFixedFilter(nullptr, &w, &h, &w, 2, 1, 12), -10);
}

TEST(FilterConvolution, MatchesNaiveOracle) {
    struct Size {
        int width, height;
    };
    // Widths around the 8- and 32-pixel blocks, single rows and columns.
    const Size sizes[] = {{1, 1}, {1, 9}, {13, 1}, {7, 5}, {37, 23}, {70, 17}};
    unsigned seed = 1;
    for (const auto &sz : sizes)
        for (int step : {1, 3, 4})
            for (int type : {1, 2})
                for (int r = 1; r <= 7; ++r) {
                    const Kernel k = MakeKernel(type, r);
                    const auto img = RandomBytes(static_cast<size_t>(sz.width) * sz.height * step, seed++);
                    // Picks the last byte of each pixel, so with steps 3 and 4 the pointers start
                    // inside the first pixel and the stride still counts whole rows.
                    const int channel = step - 1;
                    // Destination rows with a spare byte each, which must stay untouched.
                    const int dstStride = sz.width * step + 1;
                    // The fill value makes a write past the last pixel of a row visible in the
                    // spare byte.
                    std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * sz.height, 0xA5);
                    ASSERT_EQ(fConvolveAtCenter_8u(img.data() + channel, dst.data() + channel, k.k, k.w, k.h, k.count,
                                                   8, step, sz.width, sz.height, sz.width * step, dstStride, 12),
                              1);
                    const auto want = NaiveConvolve(img, sz.width, sz.height, step, channel, k);
                    for (int y = 0; y < sz.height; ++y) {
                        for (int x = 0; x < sz.width; ++x)
                            ASSERT_EQ(dst[static_cast<size_t>(y) * dstStride + x * step + channel],
                                      want[static_cast<size_t>(y) * sz.width + x])
                                << sz.width << "x" << sz.height << " step " << step << " type " << type << " r " << r
                                << " at " << x << "," << y;
                        // Looks at the spare byte once per row, after the pixels. A block write
                        // that ran too far would be caught here even if the pixels were right.
                        ASSERT_EQ(dst[static_cast<size_t>(y) * dstStride + dstStride - 1], 0xA5);
                    }
                }
}

TEST(FilterConvolution, FlatAreasAndImpulse) {
    // A flat area comes out as v * (weight sum) / 4096, rounded per product.
    struct Case {
        int value, radius, expected;
    };
    // With radius 3 the weights add up to 4068, so 255 gives 253.26 and comes out as 253. At
    // radius 7 the sum is 3992, and 200 gives 194.9, which rounds to 195.
    const Case cases[] = {{255, 1, 255}, {255, 2, 255}, {255, 3, 253}, {255, 4, 253}, {255, 5, 251},
                          {255, 6, 251}, {255, 7, 249}, {200, 3, 199}, {200, 4, 198}, {200, 5, 197},
                          {200, 6, 197}, {200, 7, 195}, {10, 7, 10}};
    for (const auto &c : cases) {
        const Kernel k = MakeKernel(2, c.radius);
        std::vector<uint8_t> img(64 * 40, static_cast<uint8_t>(c.value)), out(img.size());
        ASSERT_EQ(fConvolveAtCenter_8u(img.data(), out.data(), k.k, k.w, k.h, k.count, 8, 1, 64, 40, 64, 64, 12), 1);
        for (uint8_t v : out) ASSERT_EQ(v, c.expected) << c.value << " r " << c.radius;
    }
    // A single bright pixel on black spreads as the kernel itself.
    const Kernel k = MakeKernel(2, 3);
    std::vector<uint8_t> img(41 * 41, 0), out(img.size());
    // Row 20, column 20 is the middle of the 41x41 page, far enough from the borders that no edge
    // pixel is repeated into the result.
    img[20 * 41 + 20] = 255;
    ASSERT_EQ(fConvolveAtCenter_8u(img.data(), out.data(), k.k, k.w, k.h, k.count, 8, 1, 41, 41, 41, 41, 12), 1);
    // The kernel index runs against the offset, as a pixel to the right of the impulse sees it
    // through a tap on its left. At the centre the weight 468 gives 29835 after the first shift
    // and 29 in the end.
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            EXPECT_EQ(out[(20 + i) * 41 + 20 + j], (((255 * k.k[(3 - i) * 7 + 3 - j] + 2) >> 2) + 512) >> 10);
    // Four rows above the impulse lies just outside radius 3, so nothing may arrive there.
    EXPECT_EQ(out[16 * 41 + 20], 0);
}

TEST(FilterConvolution, InPlaceAndLowPrecision) {
    const Kernel k = MakeKernel(2, 4);
    auto img = RandomBytes(50 * 30, 77);
    // The expected result has to be computed first, because the next call overwrites img. A filter
    // that read rows it had already replaced would differ from it.
    const auto want = NaiveConvolve(img, 50, 30, 1, 0, k);
    ASSERT_EQ(fConvolveAtCenter_8u(img.data(), img.data(), k.k, k.w, k.h, k.count, 8, 1, 50, 30, 50, 50, 12), 1);
    EXPECT_EQ(img, want);

    // Below precision 9 the products are summed whole and shifted once.
    int32_t kernel[225], w, h, n;
    // At precision 8 the weights are scaled to 256 instead of 4096, and the whole shift of 8 is
    // applied to the sum in one go.
    ASSERT_EQ(fGetFixedFilter(kernel, &w, &h, &n, 2, 2, 8), 1);
    const auto src = RandomBytes(20 * 20, 5);
    std::vector<uint8_t> out(src.size());
    ASSERT_EQ(fConvolveAtCenter_8u(src.data(), out.data(), kernel, w, h, n, 8, 1, 20, 20, 20, 20, 8), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int acc = 0;
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j)
                    acc += src[std::clamp(y + i - 2, 0, 19) * 20 + std::clamp(x + j - 2, 0, 19)] * kernel[i * 5 + j];
            ASSERT_EQ(out[y * 20 + x], std::clamp((acc + 128) >> 8, 0, 255));
        }
}

// The 3 x 3 binomial kernel (the Gaussian of radius 1, and scaled copies at
// other precisions) against a convolution written out tap by tap: products
// reduced by two bits from precision 9 up, edges repeated, sums clamped.
// Runs a one-channel filter as run(source, destination, destination stride)
// with vectors on and off, in place and into a wider destination, and checks
// every row against want and the byte past each row untouched.
template <class Run>
void ExpectOnEveryPath(const std::vector<uint8_t> &img, const std::vector<uint8_t> &want, int width, int height,
                       const char *what, Run run) {
    for (bool vectors : {true, false})
        for (bool inPlace : {false, true}) {
            // The switch outlives the call, so it is turned back on right after the run and before
            // the first ASSERT. A failing ASSERT returns from this function and would otherwise
            // leave later tests without vectors.
            qxCpuUseVectors(vectors);
            // In place the rows must keep the source stride, so there is no spare byte to guard;
            // only the separate destination is one byte wider.
            const int dstStride = inPlace ? width : width + 1;
            std::vector<uint8_t> dst =
                inPlace ? img : std::vector<uint8_t>(static_cast<size_t>(dstStride) * height, 0xA5);
            // In place the filter works on the copy in dst, which leaves img intact for the
            // remaining combinations.
            const int32_t r = run(inPlace ? dst.data() : img.data(), dst.data(), dstStride);
            qxCpuUseVectors(true);
            ASSERT_EQ(r, 1) << what;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(dst[static_cast<size_t>(y) * dstStride + x], want[static_cast<size_t>(y) * width + x])
                        << what << " " << width << "x" << height << " vectors " << vectors << " in place " << inPlace
                        << " at " << x << "," << y;
                if (!inPlace) ASSERT_EQ(dst[static_cast<size_t>(y) * dstStride + width], 0xA5) << what;
            }
        }
}

// Widths around the 16-pixel blocks, one to nine rows, in place and not,
// vectors on and off. The last kernel sums to four times the unit, so bright
// areas must clamp to 255.
TEST(FilterConvolution, BinomialKernelAtEveryScale) {
    struct Case {
        const char *what;
        int32_t unit, precision;
    };
    // The nine weights add up to 16 units, so unit 256 at precision 12 is exactly 1. Unit 8 at
    // precision 3 adds up to 128 where 8 would be 1, so a flat area comes out sixteen times
    // brighter and clamps from 16 upwards.
    const Case cases[] = {{"Gaussian radius 1", 256, 12},
                          {"precision 10", 64, 10},
                          {"precision 9", 32, 9},
                          {"precision 8, whole products", 16, 8},
                          {"precision 5", 2, 5},
                          {"unit above the shift", 8, 3},
                          {"unit not a power of two", 96, 12},
                          {"four times too heavy", 1024, 12}};
    const int32_t steps[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    unsigned seed = 40;
    for (const auto &c : cases) {
        int32_t kernel[9];
        for (int t = 0; t < 9; ++t) kernel[t] = c.unit * steps[t];
        // Splits the precision into the shift per product and the one left for the sum: 9 becomes
        // 2 and 7, while 8 stays 0 and 8. The switch between the two roundings lies between these
        // cases.
        const int pre = c.precision >= 9 ? 2 : 0, fs = c.precision - pre;
        for (int width : {1, 2, 15, 16, 17, 33, 70})
            for (int height : {1, 2, 3, 9}) {
                auto img = RandomBytes(static_cast<size_t>(width) * height, seed++);
                // Together with the repeated edge this gives the top rows large sums, so the heavy
                // kernels are sure to meet the clamp.
                for (int x = 0; x < width; ++x) img[x] = 255;  // a bright first row
                std::vector<uint8_t> want(img.size());
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        int64_t acc = 0;
                        for (int i = 0; i < 3; ++i)
                            for (int j = 0; j < 3; ++j) {
                                const int p = img[static_cast<size_t>(std::clamp(y + i - 1, 0, height - 1)) * width +
                                                  std::clamp(x + j - 1, 0, width - 1)];
                                // The rounding term must vanish together with the shift; adding 2
                                // to an unshifted product would alter the sum.
                                acc += (p * kernel[i * 3 + j] + (pre ? 2 : 0)) >> pre;
                            }
                        want[static_cast<size_t>(y) * width + x] =
                            static_cast<uint8_t>(std::clamp<int64_t>((acc + (fs ? 1 << (fs - 1) : 0)) >> fs, 0, 255));
                    }
                // The source stride is the packed width in each run; only the destination stride
                // changes with the path.
                ExpectOnEveryPath(img, want, width, height, c.what, [&](const uint8_t *src, uint8_t *dst, int stride) {
                    return fConvolveAtCenter_8u(src, dst, kernel, 3, 3, 9, 8, 1, width, height, width, stride,
                                                c.precision);
                });
            }
    }
}

// The one-walk blur of the binomial kernel against the smoothing followed by
// the blur's blend, written out here: widths around the vector blocks, in
// place and not, vectors on and off, blend weights from none to all, and a
// kernel heavy enough that the smoothed value clamps before the blend.
TEST(FilterConvolution, BinomialBlurIsTheSmoothingThenTheBlend) {
    // Room for the largest kernel is kept although only nine weights are filled in at radius 1.
    int32_t gauss[225], kw = 0, kh = 0, count = 0;
    ASSERT_EQ(fGetFixedFilter(gauss, &kw, &kh, &count, 2, 1, 12), 1);
    ASSERT_EQ(count, 9);
    int32_t heavy[9];
    // These weights add up to 16384, four times the unit, so a smoothed value above 63 ends at
    // 255.
    for (int t = 0; t < 9; ++t) heavy[t] = gauss[t] * 4;
    const int32_t *kernels[2] = {gauss, heavy};
    unsigned seed = 90;
    for (const int32_t *kernel : kernels)
        for (int width : {1, 15, 16, 17, 33, 70})
            for (int height : {1, 3, 9})
                for (int32_t weight : {0, 1, 2048, 3276, 4095, 4096}) {
                    auto img = RandomBytes(static_cast<size_t>(width) * height, seed++);
                    for (int x = 0; x < width; ++x) img[x] = 255;
                    std::vector<uint8_t> smooth(img.size());
                    // The smoothed page comes from the general entry point, which
                    // BinomialKernelAtEveryScale compares with a written-out loop. The blend below
                    // therefore starts from bytes that are already rounded and clamped.
                    ASSERT_EQ(fConvolveAtCenter_8u(img.data(), smooth.data(), kernel, 3, 3, 9, 8, 1, width, height,
                                                   width, width, 12),
                              1);
                    std::vector<uint8_t> want(img.size());
                    // The weight is the share of the smoothed value: with 3276, a smoothed 100
                    // over a source of 200 gives 493648 >> 12 = 120. Weight 0 returns the source
                    // and 4096 the smoothed page.
                    for (size_t i = 0; i < img.size(); ++i)
                        want[i] = static_cast<uint8_t>(
                            std::min(255, (smooth[i] * weight + img[i] * (4096 - weight) + 2048) >> 12));
                    const std::string what = "weight " + std::to_string(weight);
                    ExpectOnEveryPath(img, want, width, height, what.c_str(),
                                      [&](const uint8_t *src, uint8_t *dst, int stride) {
                                          return fBlurBinomial_8u(src, dst, kernel, 3, 3, 9, width, height, width,
                                                                  stride, 12, weight);
                                      });
                }
    // Any other kernel is left to the general convolution, untouched.
    int32_t box[225];
    ASSERT_EQ(fGetFixedFilter(box, &kw, &kh, &count, 1, 1, 12), 1);
    std::vector<uint8_t> img = RandomBytes(40 * 5, 7), dst(img.size(), 0xA5);
    // A return of 0 means declined, not failed: the destination must be untouched so that a caller
    // can still run another routine on it.
    EXPECT_EQ(fBlurBinomial_8u(img.data(), dst.data(), box, kw, kh, count, 40, 5, 40, 40, 12, 3276), 0);
    // The kernel is fine here, but the weight is one above 4096 and would make the source's share
    // negative.
    EXPECT_EQ(fBlurBinomial_8u(img.data(), dst.data(), gauss, 3, 3, 9, 40, 5, 40, 40, 12, 4097), 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(img.size(), 0xA5));
}

// Each vector form of the blurring row pass against the scalar form, on rows
// of column sums up to the largest (4 x 255) and every tail length.
TEST(FilterConvolution, BinomialBlurRowKernelsMatchTheScalarForm) {
    std::mt19937 rng(5);
    for (int width = 1; width <= 40; ++width)
        for (int32_t weight : {0, 2, 2048, 3276, 4096})
            for (int32_t bias : {8, 32}) {
                // The bias is half of the divisor, so it fixes the shift: 8 goes with 4 and 32
                // with 6.
                const int32_t shift = bias == 8 ? 4 : 6;
                // One extra column sum on each side, because the row pass also needs the
                // neighbours of the first and last pixel. The calls pass data() + 1, which makes
                // index -1 and index width readable.
                std::vector<uint16_t> v(static_cast<size_t>(width) + 2);
                std::vector<uint8_t> s(static_cast<size_t>(width));
                // About a third of the sums sit at the maximum of 1020, so that runs of large
                // neighbours occur and an overflow in narrow vector lanes would show.
                for (auto &e : v) e = static_cast<uint16_t>(rng() % 3 == 0 ? 1020 : rng() % 1021);
                for (auto &e : s) e = static_cast<uint8_t>(rng());
                std::vector<uint8_t> want(s.size());
                fBinomialBlurRowScalar(v.data() + 1, s.data(), want.data(), 0, width, bias, shift, weight);
                struct Form {
                    const char *what;
                    bool present;
                    int32_t (*run)(const uint16_t *, const uint8_t *, uint8_t *, int32_t, int32_t, int32_t, int32_t);
                } forms[] = {{"SSE2", qxCpuHas(QXCpu::SSE2), fBinomialBlurRowSse2},
                             {"AVX2", qxCpuHas(QXCpu::AVX2), fBinomialBlurRowAvx2}};
                for (const auto &f : forms) {
                    // A form whose instructions the processor lacks must not be called at all; it
                    // is skipped without a failure.
                    if (!f.present) continue;
                    std::vector<uint8_t> got(s.size(), 0xA5);
                    // The vector form returns how many pixels it finished, which has to be whole
                    // blocks of 16: 32 for width 40 and 0 for width 15. The scalar form then takes
                    // over from that x, so the joint at the block edge is checked as well.
                    const int32_t x = f.run(v.data() + 1, s.data(), got.data(), width, bias, shift, weight);
                    ASSERT_EQ(x, width / 16 * 16) << f.what;
                    fBinomialBlurRowScalar(v.data() + 1, s.data(), got.data(), x, width, bias, shift, weight);
                    ASSERT_EQ(got, want) << f.what << " width " << width << " weight " << weight << " bias " << bias;
                }
            }
}

TEST(FilterConversion, MatchesIntegerCoefficients) {
    for (int seq = 0; seq <= 5; ++seq) {
        const int channels = (seq == 2 || seq == 4 || seq == 5) ? 4 : 3;
        auto src = RandomBytes(static_cast<size_t>(9) * 4 * channels, 11 + seq);
        // Sets four bytes so that the first pixel is white wherever the sequence puts its colours,
        // including alpha-first order.
        src[0] = src[1] = src[2] = src[3] = 255;
        std::vector<uint8_t> ycc(src.size(), 0x77);
        ASSERT_EQ(fConvertRGBToYCbCr_8u_C3(src.data(), ycc.data(), seq, 8, channels, 9, 4, 9 * channels,
                                           9 * channels, 16), 1);
        const FChannelPositions pos = fChannelPositions(seq);
        for (size_t i = 0; i < 36; ++i) {
            int want[3];
            RefToYCbCr(src[i * channels + pos.r], src[i * channels + pos.g], src[i * channels + pos.b], want);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(ycc[i * channels + c], want[c]) << "seq " << seq;
            if (channels == 4) ASSERT_EQ(ycc[i * channels + 3], 0x77);  // the fourth byte is not written
        }
        // The conversion back runs in place on a copy, since ycc is still needed to work out the
        // expected values.
        std::vector<uint8_t> back = ycc;
        ASSERT_EQ(fConvertYCbCrToRGB_8u_C3(back.data(), back.data(), seq, 8, channels, 9, 4, 9 * channels,
                                           9 * channels, 16), 1);
        // Compared with the reference applied to the stored YCbCr bytes, so rounding losses from
        // the first conversion do not count as errors.
        for (size_t i = 0; i < 36; ++i) {
            int want[3];
            RefToRGB(ycc[i * channels], ycc[i * channels + 1], ycc[i * channels + 2], want);
            ASSERT_EQ(back[i * channels + pos.r], want[0]);
            ASSERT_EQ(back[i * channels + pos.g], want[1]);
            ASSERT_EQ(back[i * channels + pos.b], want[2]);
            if (pos.alpha >= 0) ASSERT_EQ(back[i * channels + pos.alpha], 0);
        }
        // White survives the round trip exactly.
        EXPECT_EQ(back[pos.r], 255);
        EXPECT_EQ(back[pos.g], 255);
        EXPECT_EQ(back[pos.b], 255);
    }
    // Red gives Cr 256, clamped to 255.
    const uint8_t red[3] = {255, 0, 0};
    uint8_t ycc[3];
    // Worked by hand: Y is 5029493 >> 16 = 76, Cb is 5601586 >> 16 = 85, and Cr is exactly 256
    // before the clamp.
    ASSERT_EQ(fConvertRGBToYCbCr_8u_C3(red, ycc, 1, 8, 3, 1, 1, 3, 3, 16), 1);
    EXPECT_EQ(ycc[0], 76);
    EXPECT_EQ(ycc[1], 85);
    EXPECT_EQ(ycc[2], 255);
    // A sequence naming a fourth byte is refused on three-byte pixels.
    EXPECT_EQ(fConvertRGBToYCbCr_8u_C3(red, ycc, 5, 8, 3, 1, 1, 3, 3, 16), -4);
    EXPECT_EQ(fConvertYCbCrToRGB_8u_C3(ycc, ycc, 2, 8, 3, 1, 1, 3, 3, 16), -4);
}

TEST(DoFilterExport, MatchesReferenceForEveryLevelAndRadius) {
    // Gray pages (random, flat, and flat with a dark and a bright impulse) at
    // every resolution class (radius 3 to 7), every level of every kind.
    const int dpis[] = {150, 300, 600, 700, 1200};
    // These five resolutions give the radii 3, 4, 5, 6 and 7 in turn, the last one by the upper
    // limit.
    for (int dpi : dpis)
        for (int kind = 0; kind < 3; ++kind) {
            auto page = qxtest::MakePage(45, 33, 8, 180);
            if (kind == 0) page.data = RandomBytes(page.data.size(), static_cast<unsigned>(dpi));
            // The dark pixel is far from the borders, while the bright one at column 3, row 2 lies
            // close enough to the corner for repeated edge pixels to take part in its
            // surroundings.
            if (kind == 2) {
                page.row(16)[22] = 0;
                page.row(2)[3] = 255;
            }
            const NIDATA ni = qxtest::MakeNidata(page, dpi);
            for (int type = 1; type <= 3; ++type)
                for (int level = 0; level <= 15; level += (dpi == 300 ? 1 : 5)) {
                    const auto r = RunDoFilter(page, ni, type, level);
                    ASSERT_EQ(r.msg, 0);
                    ASSERT_EQ(r.status, 0);
                    // The sequence argument is 0 but has no effect, because the reference handles
                    // one-channel pages before it looks at it.
                    const auto want = RefFilter(page.data, 45, 33, 1, 0, static_cast<Kind>(type - 1), level, dpi);
                    ASSERT_EQ(r.out, want) << "dpi " << dpi << " page " << kind << " type " << type << " level " << level;
                }
        }
}

TEST(DoFilterExport, ColourPagesBySequence) {
    struct Case {
        const char *what;
        int bits, scanMode, seq;
    };
    const Case cases[] = {
        {"24-bit RGB filtered on Y", 24, QX_MODE_RGB, 1},
        {"24-bit under sequence 0, each byte", 24, QX_MODE_GRAY, 0},
        {"32-bit RGBA, alpha comes back 0", 32, QX_MODE_RGBA, 2},
        {"32-bit ARGB, alpha comes back 0", 32, QX_MODE_ARGB, 5},
        {"32-bit under sequence 0 keeps byte 3", 32, QX_MODE_GRAY, 0},
    };
    for (const auto &c : cases) {
        auto page = qxtest::MakePage(40, 26, c.bits);
        page.data = RandomBytes(page.data.size(), static_cast<unsigned>(c.bits + c.scanMode));
        NIDATA ni = qxtest::MakeNidata(page, 300);
        // Set after MakeNidata, as the scan mode is what selects the channel sequence. The seq
        // column goes only to the reference, so the table also pins how modes map to sequences.
        ni.InImage.ScanMode = static_cast<uint8_t>(c.scanMode);
        for (int type = 1; type <= 3; ++type)
            for (int level : {1, 7, 15}) {
                const auto r = RunDoFilter(page, ni, type, level);
                ASSERT_EQ(r.msg, 0) << c.what;
                const auto want =
                    RefFilter(page.data, 40, 26, c.bits / 8, c.seq, static_cast<Kind>(type - 1), level, 300);
                ASSERT_EQ(r.out, want) << c.what << " type " << type << " level " << level;
            }
    }
}

TEST(DoFilterExport, FlatPagesGiveTheDocumentedValues) {
    struct Case {
        const char *what;
        int bits, dpi, type, level, value, expected;
    };
    // At 300 dpi the radius is 4 with a weight sum of 4060, which takes white to 253; at 600 dpi
    // it is 5 and gives 251. Sharpening white adds 2 * 3.75, rounded to 8, and clamps the 263 to
    // 255. Resolution 0 must behave like 200.
    const Case cases[] = {
        {"white blurred at 300 dpi", 8, 300, 1, 15, 255, 253},
        {"white blurred at 600 dpi", 8, 600, 1, 15, 255, 251},
        {"white RGB blurred at 300 dpi", 24, 300, 1, 15, 255, 253},
        {"white sharpened clamps", 8, 300, 2, 15, 255, 255},
        {"200 sharpened at radius 3", 8, 200, 2, 15, 200, 204},
        {"resolution 0 is radius 3", 8, 0, 2, 15, 200, 204},
    };
    for (const auto &c : cases) {
        auto page = qxtest::MakePage(30, 30, c.bits, static_cast<uint8_t>(c.value));
        NIDATA ni = qxtest::MakeNidata(page, c.dpi);
        const auto r = RunDoFilter(page, ni, c.type, c.level);
        ASSERT_EQ(r.msg, 0) << c.what;
        for (uint8_t v : r.out) ASSERT_EQ(v, c.expected) << c.what;
    }
}

TEST(DoFilterExport, RegionOffsetAndPaddedRows) {
    // A 20 x 12 region at (5, 3) of a gray page with padded rows: the
    // filter sees only the region; the output has the input's stride.
    auto page = qxtest::MakePage(30, 20, 8);
    // The stride is widened by hand, so the data has to be allocated again at 36 bytes per row
    // before anything reads it.
    page.stride = 36;
    page.data = RandomBytes(static_cast<size_t>(page.stride) * page.height, 9);
    NIDATA ni = qxtest::MakeNidata(page, 300);
    ni.InImage.x = 5;
    ni.InImage.y = 3;
    ni.InImage.Pixel = 20;
    ni.InImage.Line = 12;
    ni.OutImage.FilterType = 1;
    ni.OutImage.FilterLevel = 9;
    unsigned char *out = nullptr;
    int64_t status = 1;
    ASSERT_EQ(DoFilter(page.data.data(), &out, &ni, nullptr, &status), 0);
    ASSERT_NE(out, nullptr);
    // Cutting the region out first lets the packed reference run on it. Its edges then repeat the
    // region's own border pixels, not the page pixels beyond them.
    std::vector<uint8_t> region(20 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) region[y * 20 + x] = page.data[(3 + y) * 36 + 5 + x];
    const auto want = RefFilter(region, 20, 12, 1, 0, Kind::Blur, 9, 300);
    // The new block starts as a copy of the input from the region's first pixel, with the input
    // stride. Beyond column 25 of the page it holds padding, and from x = 31 the first bytes of
    // the following page row. The copy ends with the last region pixel, so row 11 has zeros from x
    // = 20.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(out[y * 36 + x], want[y * 20 + x]);
        // Padding of a new block is written: the source's bytes, 0 after the last pixel.
        for (int x = 20; x < 36; ++x)
            ASSERT_EQ(out[y * 36 + x], y < 11 ? page.data[(3 + y) * 36 + 5 + x] : 0) << x << "," << y;
    }
    EXPECT_EQ(+ni.OutImage.ImageWidth, 20u);
    EXPECT_EQ(+ni.OutImage.ImageHeight, 12u);
    FreeMemory(out);
}

TEST(DoFilterExport, NewBlockCarriesTheFourthByte) {
    // 32-bit pixels under RGB order: the routine leaves byte 3 alone, and a new
    // block holds the source's byte there, not stale memory.
    auto page = qxtest::MakePage(17, 9, 32);
    page.data = RandomBytes(page.data.size(), 3);
    NIDATA ni = qxtest::MakeNidata(page, 300);
    // Three named channels on four-byte pixels: the mode is accepted, and the fourth byte has no
    // role in the filter.
    ni.InImage.ScanMode = QX_MODE_RGB;
    const auto r = RunDoFilter(page, ni, 2, 8);
    ASSERT_EQ(r.msg, 0);
    for (size_t i = 3; i < r.out.size(); i += 4) ASSERT_EQ(r.out[i], page.data[i]);
}

TEST(DoFilterExport, ResultCodes) {
    struct Case {
        const char *what;
        int bits, scanMode, type, level;
        int32_t msg;
        int64_t status;
        bool output;
    };
    const Case cases[] = {
        {"no filter type: no result", 8, QX_MODE_GRAY, 0, 5, 0, QS_NORESULT, false},
        {"filter type 4: no result", 8, QX_MODE_GRAY, 4, 5, 0, QS_NORESULT, false},
        {"1-bit page", 1, QX_MODE_BW, 1, 5, ERR_BADVALUE, QS_MODEUNSUPPORTED, false},
        {"1-bit bits with a gray mode", 1, QX_MODE_GRAY, 1, 5, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, false},
        {"24-bit RGBA names a fourth byte", 24, QX_MODE_RGBA, 2, 5, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, false},
        {"24-bit ARGB names a fourth byte", 24, QX_MODE_ARGB, 3, 5, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, false},
        {"level 200 filters at 15", 8, QX_MODE_GRAY, 1, 200, 0, 0, true},
    };
    for (const auto &c : cases) {
        auto page = qxtest::MakePage(16, 16, c.bits, 120);
        NIDATA ni = qxtest::MakeNidata(page, 300);
        ni.InImage.ScanMode = static_cast<uint8_t>(c.scanMode);
        const auto r = RunDoFilter(page, ni, c.type, c.level);
        EXPECT_EQ(r.msg, c.msg) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(!r.out.empty(), c.output) << c.what;
        // Level 200 must give the same bytes as level 15, which shows that DoFilter limits the
        // level. The fBlur entry refuses a level of 16 instead.
        if (c.output) EXPECT_EQ(r.out, RunDoFilter(page, ni, c.type, 15).out) << c.what;
    }
    // Null record and buffers.
    auto page = qxtest::MakePage(16, 16, 8);
    NIDATA ni = qxtest::MakeNidata(page, 300);
    ni.OutImage.FilterType = 1;
    unsigned char *out = nullptr;
    int64_t status = 0;
    EXPECT_EQ(DoFilter(page.data.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(DoFilter(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(DoFilter(page.data.data(), nullptr, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    // Type 0 leaves the output pointer as it was and still writes the size.
    ni.OutImage.FilterType = 0;
    // Cleared so that the 16 found afterwards must come from this call.
    ni.OutImage.ImageWidth = 0;
    unsigned char sentinel = 0;
    // A recognisable non-null pointer: with type 0 the call may neither replace it nor treat it as
    // a block of its own.
    out = &sentinel;
    EXPECT_EQ(DoFilter(page.data.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(+ni.OutImage.ImageWidth, 16u);
}

TEST(FilterEntries, OutputBlocksAndLevelZero) {
    auto src = RandomBytes(24 * 10, 21);
    int64_t status = 7;
    // Level 0 blur: an exact copy; in place: nothing changes.
    uint8_t *out = nullptr;
    // Status starts at 7, so the 0 below is a real write. The null output pointer asks for a new
    // block, which the sharpen call then reuses.
    ASSERT_EQ(fBlur(src.data(), &out, 8, 0, 24, 10, 24, 300, 300, 0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + src.size()), src);
    // A caller's block is written without reallocation.
    uint8_t *same = out;
    // Reads from src and not from the earlier result, so the level 0 copy in the block has no
    // influence.
    ASSERT_EQ(fSharpen(src.data(), &out, 8, 0, 24, 10, 24, 300, 300, 6, &status), 0);
    EXPECT_EQ(out, same);
    EXPECT_EQ(std::vector<uint8_t>(out, out + src.size()), RefFilter(src, 24, 10, 1, 0, Kind::Sharpen, 6, 300));
    FreeMemory(out);
    // In place.
    auto inplace = src;
    uint8_t *p = inplace.data();
    // The reference uses src, which stays unchanged, because inplace is both input and output.
    ASSERT_EQ(fUnsharpMask(inplace.data(), &p, 8, 0, 24, 10, 24, 300, 300, 12, &status), 0);
    EXPECT_EQ(inplace, RefFilter(src, 24, 10, 1, 0, Kind::Unsharp, 12, 300));
    // Checks.
    out = nullptr;
    // Without a status pointer the call is refused even though the other arguments are valid. The
    // following calls each spoil one argument: level 16, a stride of 23 for 24 pixels, sequence 6,
    // 16-bit samples and a null source.
    EXPECT_EQ(fBlur(src.data(), &out, 8, 0, 24, 10, 24, 300, 300, 3, nullptr), ERR_BADVALUE);
    EXPECT_EQ(fBlur(src.data(), &out, 8, 0, 24, 10, 24, 300, 300, 16, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    EXPECT_EQ(fBlur(src.data(), &out, 8, 0, 24, 10, 23, 300, 300, 3, &status), ERR_BADVALUE);
    EXPECT_EQ(fBlur(src.data(), &out, 8, 6, 24, 10, 24, 300, 300, 3, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_MODEUNSUPPORTED);
    EXPECT_EQ(fBlur(src.data(), &out, 16, 0, 12, 10, 24, 300, 300, 3, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(fBlur(nullptr, &out, 8, 0, 24, 10, 24, 300, 300, 3, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    // None of the refused calls may have allocated a block.
    EXPECT_EQ(out, nullptr);
}

TEST(FilterRoutines, UnblurAndDispatchers) {
    // The unblur mask mixes towards the blurred value only where the two are close.
    const Kernel k = MakeKernel(1, 2);
    const auto src = RandomBytes(31 * 17, 8);
    const auto b = NaiveConvolve(src, 31, 17, 1, 0, k);
    std::vector<uint8_t> out(src.size());
    ASSERT_EQ(QXFUnblurMask(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, nullptr, 0, 0, 1, 2, 40, 150), 1);
    // At 150 percent the weight is 6144 and the source's share is -2048, so the result goes past
    // the smoothed value: 100 with a smoothed 90 becomes 350208 >> 12 = 85. This is why the clamp
    // is needed even in an averaging filter.
    const int w = 150 * 4096 / 100;
    for (size_t i = 0; i < src.size(); ++i) {
        const int s = src[i], bl = b[i];
        const int want = std::abs(s - bl) < 40 ? std::clamp(((4096 - w) * s + w * bl + 2048) >> 12, 0, 255) : s;
        ASSERT_EQ(out[i], want);
    }
    // The dispatchers answer -4 to layouts they do not handle: 16-bit samples, two bytes per
    // pixel, and a pointer with sizes 0 and 31 where the accepted call above passes null and
    // zeros.
    EXPECT_EQ(QXFBlur(src.data(), out.data(), 0, 16, 1, 31, 17, 31, 31, nullptr, 0, 0, 2, 2, 50), -4);
    EXPECT_EQ(QXFSharpen(src.data(), out.data(), 0, 8, 2, 15, 17, 31, 31, nullptr, 0, 0, 2, 2, 50), -4);
    EXPECT_EQ(QXFUnsharpMask(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, &w, 0, 31, 2, 2, 3, 50), -4);
    // Channel-routine checks.
    EXPECT_EQ(QXFBlur_8u_C1(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, 3, 2, 50), -2);
    // Each call is just past a limit: radius 8 where 7 is allowed, then 101 percent for blur, 401
    // for sharpen and a threshold of 257. The weights DoFilter uses, at most 100 and 375 percent,
    // stay within them.
    EXPECT_EQ(QXFBlur_8u_C1(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, 2, 8, 50), -2);
    EXPECT_EQ(QXFBlur_8u_C1(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, 2, 2, 101), -2);
    EXPECT_EQ(QXFSharpen_8u_C1(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, 2, 2, 401), -2);
    EXPECT_EQ(QXFUnsharpMask_8u_C1(src.data(), out.data(), 0, 8, 1, 31, 17, 31, 31, 2, 2, 257, 50), -2);
    EXPECT_EQ(QXFBlur_8u_C1(nullptr, out.data(), 0, 8, 1, 31, 17, 31, 31, 2, 2, 50), -10);
    // Sequence 4 names a fourth byte, which three-byte pixels do not have.
    EXPECT_EQ(QXFBlur_8u_C3(src.data(), out.data(), 4, 8, 3, 10, 17, 31, 31, 2, 2, 50), -4);
}

}  // namespace
