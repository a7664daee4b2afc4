// Histogram tools: the five-tap smoothing, the paper colour of a page from
// its channel histograms, and the main-peak symmetry test.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/COMImageProcess.h"

// The taps are 1, 4, 6, 4, 1 over 16, and each bin is truncated: a spike of 15 gives 15 / 16 = 0,
// 60 / 16 = 3 and 90 / 16 = 5. At the ends the divisor stays 16, so bin 0 gets 6 and not 16 * 6 /
// 11 = 8.
TEST(SmoothHistogram256, SpikesSmoothWithTruncation) {
    struct Case {
        const char *what;
        int bin, count, first;
        std::vector<int32_t> expected;   // bins first, first + 1, ...
    };
    const Case cases[] = {
        {"interior bin of 16", 100, 16, 97, {0, 1, 4, 6, 4, 1, 0}},
        {"interior bin of 15 truncates", 100, 15, 98, {0, 3, 5, 3, 0}},
        {"bin 0 keeps only the taps inside (total 11)", 0, 16, 0, {6, 4, 1, 0}},
        {"bin 255", 255, 16, 252, {0, 1, 4, 6}},
    };
    for (const auto &c : cases) {
        std::array<int32_t, 256> h{};
        h[c.bin] = c.count;
        // The result replaces the input, yet each bin must be computed from the old counts.
        // Reading bins already smoothed would give (1 + 4 * 4 + 6 * 16) / 16 = 7 at bin 100
        // instead of 6.
        EXPECT_EQ(SmoothHistogram256(h.data()), 0);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(h[c.first + i], c.expected[i]) << c.what << " bin " << c.first + i;
    }
}

namespace {

// A page of `total` pixels made of runs of one colour each.
struct Run {
    int count;
    uint8_t r, g, b;
};
struct Page {
    int width, height;
    std::vector<uint8_t> rgb;
};
Page MakePage(int width, std::initializer_list<Run> runs) {
    Page p{width, 0, {}};
    for (const auto &run : runs)
        for (int i = 0; i < run.count; ++i) p.rgb.insert(p.rgb.end(), {run.r, run.g, run.b});
    // The height is rounded down and the resize drops an incomplete last row, so run counts should
    // add up to a multiple of the width.
    p.height = static_cast<int>(p.rgb.size() / 3 / width);
    p.rgb.resize(static_cast<size_t>(p.height) * width * 3);
    return p;
}

// The columns run from x0 up to but not including x1, and a negative x1 stands for the full width.
// The levels start at -1, so a channel that is never written shows up in the comparison.
std::array<int32_t, 3> Levels(const Page &p, const uint8_t *ir = nullptr, int useIR = 0, int x0 = 0, int x1 = -1) {
    std::array<int32_t, 3> r{-1, -1, -1};
    EXPECT_EQ(GetChannelHistogramWidths(p.rgb.data(), p.width, p.height, &r[0], &r[1], &r[2], x0,
                                        x1 < 0 ? p.width : x1, ir, useIR),
              0);
    return r;
}

using L = std::array<int32_t, 3>;

}  // namespace

TEST(GetChannelHistogramWidths, PaperColourFromPeaks) {
    struct Case {
        const char *what;
        Page page;
        L expected;
    };
    // The last two cases differ in their modes: 30 is itself the mode of its channel, so nothing
    // light is left to take, whereas 10 lies below the mode range of 21..254 and the 900 light
    // pixels supply the modes.
    const Case cases[] = {
        {"one paper peak, ink below the peak floor", MakePage(100, {{9000, 200, 190, 180}, {1000, 30, 30, 30}}),
         {200, 190, 180}},
        {"strong dark peak against a paper peak 140 levels away: the one above 128 wins",
         MakePage(100, {{6000, 60, 60, 60}, {4000, 200, 200, 200}}), {200, 200, 200}},
        {"two peaks 10 levels apart: the higher count wins over the brighter one",
         MakePage(100, {{6000, 140, 140, 140}, {4000, 150, 150, 150}}), {140, 140, 140}},
        {"dark level far below a saturated spike at 255 gives the spike",
         MakePage(100, {{30000, 255, 255, 255}, {10000, 50, 50, 50}}), {255, 255, 255}},
        {"dark result with dark modes falls back to 180", MakePage(100, {{10000, 30, 30, 30}}), {180, 180, 180}},
        {"dark result with light modes takes the modes", MakePage(100, {{10000, 10, 10, 10}, {900, 200, 210, 220}}),
         {200, 210, 220}},
    };
    for (const auto &c : cases) EXPECT_EQ(Levels(c.page), c.expected) << c.what;
}

TEST(GetChannelHistogramWidths, InfraredModesAndEmptyRange) {
    Page p = MakePage(10, {{60, 200, 10, 100}, {40, 90, 12, 255}});
    std::vector<uint8_t> ir(100, 0);
    EXPECT_EQ(Levels(p, ir.data(), 1), (L{200, -10000, 100}))
        << "modes in 21..254; a channel with only 0..20 and 255 has none";
    // The first 60 pixels are exactly the first run, so only (90, 12, 255) is left. Green 12 and
    // blue 255 are outside the mode range, which leaves red alone with a level.
    for (size_t i = 0; i < 60; ++i) ir[i] = 255;
    EXPECT_EQ(Levels(p, ir.data(), 1), (L{90, -10000, -10000})) << "pixels under infrared 255 are skipped";
    std::fill(ir.begin(), ir.end(), 255);
    EXPECT_EQ(Levels(p, ir.data(), 1), (L{-10000, -10000, -10000}));

    EXPECT_EQ(Levels(p, ir.data(), 1, 5, 5), (L{-10000, -10000, -10000})) << "empty column range with infrared";
    // The call still succeeds when x0 is past x1. Without infrared an empty range gives the
    // fallback of 180, with infrared it gives -10000, so a caller using infrared has to expect a
    // negative level.
    EXPECT_EQ(Levels(p, nullptr, 0, 5, 3), (L{180, 180, 180})) << "empty column range without infrared";
}

TEST(CheckHistogramPeakWidth, TriangleAndUnconfirmedPeaks) {
    std::array<int32_t, 256> h{};
    // The triangle falls by 50 per bin from 1000 at bin 100. Bins 86 and 114 hold 300, above the
    // floor of 270, and bins 85 and 115 hold 250, the first below it on each side.
    for (int i = 81; i < 120; ++i) h[i] = 1000 - 50 * std::abs(i - 100);
    int32_t flag = -1, right = -1, left = -1;
    // Floor 270: the right width is the distance to 115, the left one more
    // than the distance to 85.
    EXPECT_EQ(CheckHistogramPeakWidth(h.data(), 100000, &flag, &right, &left), 0);
    EXPECT_EQ(right, 15);
    EXPECT_EQ(left, 16);
    EXPECT_EQ(flag, 1);

    // A floor of 0 finds no bin below it.
    EXPECT_EQ(CheckHistogramPeakWidth(h.data(), 0, &flag, &right, &left), 0);
    EXPECT_EQ(right, 155);
    EXPECT_EQ(left, 101);
    EXPECT_EQ(flag, 0);

    // The highest values in the last ten bins are never confirmed: the main
    // peak stays at bin 0 and the left width keeps the caller's value.
    std::array<int32_t, 256> tail{};
    tail[0] = 5;
    for (int i = 250; i < 256; ++i) tail[i] = 1000;
    // The left width is an input here as well: 3 is set so that an untouched value can be told
    // from a computed one. Bin 1 is empty and so below the floor, which gives a right width of 1.
    left = 3;
    EXPECT_EQ(CheckHistogramPeakWidth(tail.data(), 10000, &flag, &right, &left), 0);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(flag, 1);
}
