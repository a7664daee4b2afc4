// Stages of blank-page detection on small exact cases: the G4 code-length
// count against the G4 encoder, the estimated-size decision, the sensitivity
// set, the histogram peaks, the margin, the infrared threshold, the content
// bounds and the small-page and front checks of the pipelines.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "blankpage/BPLib.h"
#include "core/QXBlock.h"
#include "g4/G4Lib.h"

namespace {

// Changing elements of a row of 0/1 values (1 black), three copies of w after.
std::vector<int32_t> Changes(const std::vector<int> &row) {
    std::vector<int32_t> c;
    int prev = 0;
    for (size_t x = 0; x < row.size(); ++x) {
        if (row[x] != prev) c.push_back(static_cast<int32_t>(x));
        prev = row[x];
    }
    for (int k = 0; k < 3; ++k) c.push_back(static_cast<int32_t>(row.size()));
    return c;
}

// Bits of the G4 coder for a page, whatever holder its code buffer takes.
template <typename Block>
uint64_t CoderBits(uint64_t (*coder)(const uint8_t *, int32_t, int32_t, size_t, Block &), const uint8_t *src,
                   int32_t w, int32_t h, size_t stride) {
    Block code;
    return coder(src, w, h, stride, code);
}

std::vector<int> Runs(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> row;
    for (auto [colour, n] : runs) row.insert(row.end(), static_cast<size_t>(n), colour);
    return row;
}

TEST(G4Count, FirstLineAndRunCodes) {
    struct Case {
        const char *name;
        std::vector<int> row;
        uint64_t bits;
    } cases[] = {
        {"six black: H + white 0 + black 6", Runs({{1, 6}}), 3 + 8 + 4},
        {"4 white, 1 black, 5 white: H + 4 + 3 + closing V0", Runs({{0, 4}, {1, 1}, {0, 5}}), 3 + 4 + 3 + 1},
        {"white line: one V0", Runs({{0, 9}}), 1},
        // Make-up codes: 2560 (12 bits) + white 0 (8); 2560 + white 64 (5) +
        // white 0; two 2560 + white 0. Each line then ends in one black pixel (3).
        {"run 2560", Runs({{0, 2560}, {1, 1}}), 3 + 12 + 8 + 3},
        {"run 2624", Runs({{0, 2624}, {1, 1}}), 3 + 12 + 5 + 8 + 3},
        {"run 5120", Runs({{0, 5120}, {1, 1}}), 3 + 12 + 12 + 8 + 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ch = Changes(c.row);
        EXPECT_EQ(G4CountLineBits(ch.data(), nullptr, static_cast<int32_t>(c.row.size())), c.bits);
    }
    // A line equal to the one above: a V0 per changing element (5, 8, 12)
    // plus the final V0.
    const auto row = Runs({{0, 5}, {1, 3}, {0, 4}, {1, 2}});
    const auto ch = Changes(row);
    EXPECT_EQ(G4CountLineBits(ch.data(), ch.data(), static_cast<int32_t>(row.size())), 3u + 1u);
}

// The counting sink against the G4 coder on random pages: g4Code + 24 is the
// coder's bit count, and statistics2 decides exactly at the size it implies.
TEST(G4Count, MatchesTheCoderOnRandomPages) {
    std::mt19937 rng(5);
    for (int i = 0; i < 60; ++i) {
        const int w = std::uniform_int_distribution<int>(1, 300)(rng);
        const int h = std::uniform_int_distribution<int>(1, 40)(rng);
        const int stride = (w + 7) / 8;
        const int density = i % 4;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
        for (auto &b : bits) {
            uint8_t v = static_cast<uint8_t>(rng());
            for (int k = 0; k < density; ++k) v |= static_cast<uint8_t>(rng());   // mostly white
            b = v;
        }
        std::vector<int32_t> m(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m[static_cast<size_t>(y) * w + x] = ((bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
        const uint64_t coder = CoderBits(G4CodePage, bits.data(), w, h, static_cast<size_t>(stride));
        const uint64_t counted = bpG4CountMatrix(m.data(), w, h, true, nullptr, nullptr);
        ASSERT_EQ(counted + 24, coder) << i;
        NIDATA ni{};
        ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
        int64_t W = w, H = h;
        const uint32_t size = static_cast<uint32_t>(coder / 8 + 187);
        ni.OutImage.RefBlankSize = 0xFFFFFFFFu;
        EXPECT_EQ(statistics2(bits.data(), &W, &H, 300, 1, &ni), 1);
        ni.OutImage.RefBlankSize = size;
        EXPECT_EQ(statistics2(bits.data(), &W, &H, 300, 1, &ni), 0) << i;
        ni.OutImage.RefBlankSize = size + 1;
        EXPECT_EQ(statistics2(bits.data(), &W, &H, 300, 1, &ni), 1) << i;
    }
}

TEST(Statistics2, ReferenceSizeLimits) {
    struct Case {
        const char *name;
        int w, h;
        uint32_t ref;
        int blank;
    } cases[] = {
        {"186: not counted, size 190", 100, 50, 186, 0},
        {"190: counted, never blank", 8, 2, 190, 0},
        {"191, white 2 lines: 2 + 24 bits, size 190", 8, 2, 191, 1},
        {"white 100 x 50: 50 + 24 bits, size 196", 100, 50, 196, 0},
        {"white 100 x 50 at 197", 100, 50, 197, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> gray(static_cast<size_t>(c.w) * c.h, 255);
        NIDATA ni{};
        ni.OutImage.RefBlankSize = c.ref;
        int64_t w = c.w, h = c.h;
        EXPECT_EQ(statistics2(gray.data(), &w, &h, 300, 8, &ni), c.blank);
        // The same page as 1 bits.
        std::vector<uint8_t> bw(static_cast<size_t>((c.w + 7) / 8) * c.h, 0xFF);
        ni.InImage.BytesPerLine = static_cast<uint32_t>((c.w + 7) / 8);
        EXPECT_EQ(statistics2(bw.data(), &w, &h, 300, 1, &ni), c.blank);
    }
}

TEST(Statistics2, ThresholdFromThePeakAndItsFoot) {
    struct Case {
        const char *name;
        int peak, foot;   // foot -1: none
        int32_t th;
    } cases[] = {
        {"peak 45, foot 20", 45, 20, 35},
        {"peak 70, foot 20", 70, 20, 20},
        {"foot 140", 200, 140, 128},
        {"foot 40", 150, 40, 40},
        {"no level from 31 to 254", 0, -1, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t h[256] = {};
        if (c.peak > 0) {
            h[c.peak] = 1000;
            for (int v = c.foot + 1; v < c.peak; ++v) h[v] = 1000;
            for (int v = 0; v <= c.foot; ++v) h[v] = 100;
        }
        EXPECT_EQ(bpStatisticsThreshold(h, c.peak), c.th);
    }
}

// The peak as the per-pixel count from the last byte back finds it: it
// moves only on a strictly higher count of a level from 31 to 254.
int32_t NaivePeak(const std::vector<uint8_t> &p) {
    int32_t hist[256] = {}, peak = 0, best = 0;
    for (size_t i = p.size(); i-- > 0;) {
        const int32_t c = ++hist[p[i]];
        if (c > best && p[i] >= 31 && p[i] != 255) best = c, peak = p[i];
    }
    return peak;
}

TEST(Statistics2, PeakIsTheLevelThatFirstReachesTheHighestCount) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::mt19937 rng(3);
    std::vector<uint8_t> noisy(4001);
    for (auto &v : noisy) v = static_cast<uint8_t>(rng() % 6 + 60);
    const Case cases[] = {
        {"one highest level", {50, 50, 80, 50, 255, 255, 255}},
        {"tie: the level nearer the end wins", {80, 50, 50, 80}},
        {"tie: the later of two interleaved", {50, 80, 50, 80, 90}},
        {"only levels below 31 or 255", {0, 30, 255, 255}},
        {"empty", {}},
        {"a tie among six levels, odd length", noisy},
    };
    for (const auto &c : cases) {
        int32_t hist[256];
        EXPECT_EQ(bpLevelHistogram(c.bytes.data(), c.bytes.size(), hist), NaivePeak(c.bytes)) << c.name;
        int32_t sum = 0;
        for (int v = 0; v < 256; ++v) sum += hist[v];
        EXPECT_EQ(sum, static_cast<int32_t>(c.bytes.size())) << c.name;
    }
}

TEST(Statistics2, GrayRowChangesWithAndWithoutVectors) {
    // Rows with runs of every length around the 32-pixel blocks, widths
    // with and without a scalar tail, thresholds at both ends.
    std::mt19937 rng(11);
    for (const int w : {1, 31, 32, 33, 64, 100, 1001}) {
        std::vector<uint8_t> row(static_cast<size_t>(w));
        uint8_t level = 200;
        for (auto &v : row) {
            if (rng() % 7 == 0) level = static_cast<uint8_t>(rng());
            v = level;
        }
        for (const int th : {1, 128, 255}) {
            std::vector<int32_t> naive;
            bool prev = false;
            for (int x = 0; x < w; ++x) {
                const bool b = row[static_cast<size_t>(x)] < th;
                if (b != prev) naive.push_back(x);
                prev = b;
            }
            naive.insert(naive.end(), 3, w);
            for (const bool vectors : {true, false}) {
                qxCpuUseVectors(vectors);
                std::vector<int32_t> out(static_cast<size_t>(w) + 3, -1);
                bpGrayRowChanges(row.data(), w, th, out.data());
                out.resize(naive.size());
                EXPECT_EQ(out, naive) << "width " << w << ", threshold " << th << (vectors ? "" : ", scalar");
            }
            qxCpuUseVectors(true);
        }
    }
}

TEST(EdgePoints, RowMasksWithAndWithoutVectorsAgainstTheRule) {
    // Working images of runs of paper, ink, black and white levels, so that
    // every neighbour test flips inside and across the 32-pixel words;
    // widths with and without a scalar tail; both page kinds, thresholds at
    // both ends; the scalar reference also started inside a word.
    std::mt19937 rng(5);
    const uint8_t levels[] = {0, 1, 128, 150, 200, 230, 254, 255};
    for (const int w : {3, 34, 35, 66, 100, 301}) {
        const int h = 5;
        std::vector<uint8_t> img(static_cast<size_t>(w) * h);
        uint8_t level = 200;
        for (auto &v : img) {
            if (rng() % 3 == 0) level = levels[rng() % 8];
            v = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : level;
        }
        auto at = [&](int x, int y) { return static_cast<int>(img[static_cast<size_t>(y) * w + x]); };
        for (const int mg : {1, 2}) {
            const int x0 = mg, x1 = w - mg;
            if (x1 <= x0) continue;
            const size_t words = (static_cast<size_t>(x1 - x0) + 31) / 32;
            for (const int t : {1, 20, 35, 254}) {
                for (const bool extremes : {false, true}) {
                    for (int y = 1; y + 1 < h; ++y) {
                        std::vector<uint32_t> first(words), second(words);
                        for (int x = x0; x < x1; ++x) {
                            const int p = at(x, y), q = at(x + 1, y), s = at(x, y + 1);
                            const uint32_t bit = 1u << ((x - x0) % 32);
                            const size_t b = static_cast<size_t>(x - x0) / 32;
                            bool a = std::abs(p - q) > t, d = std::abs(p - s) > t;
                            if (!extremes) {
                                bool white = false;
                                for (auto [dx, dy] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {-1, 1}, {1, 1}})
                                    white = white || at(x + dx, y + dy) == 255;
                                const bool inside = p >= 1 && p <= 254 && !white;
                                a = inside && a && q >= 1 && q <= 254 && s != 255;
                                d = inside && d && s >= 1 && s <= 254 && q != 255;
                                a = a || d;
                                d = false;
                            }
                            if (a) first[b] |= bit;
                            if (d) second[b] |= bit;
                        }
                        const std::string what = "width " + std::to_string(w) + ", margin " + std::to_string(mg) +
                                                 ", t " + std::to_string(t) + (extremes ? ", extreme" : "") + ", row " +
                                                 std::to_string(y);
                        for (const bool vectors : {true, false}) {
                            qxCpuUseVectors(vectors);
                            std::vector<uint32_t> f(words, 0xA5A5A5A5u), s(words, 0x5A5A5A5Au);
                            bpEdgeRowMasks(img.data(), w, y, x0, x1, t, extremes, f.data(), s.data(),
                                           qxCpuHas(QXCpu::AVX2));
                            EXPECT_EQ(f, first) << what << (vectors ? "" : ", scalar");
                            EXPECT_EQ(s, second) << what << (vectors ? "" : ", scalar");
                        }
                        qxCpuUseVectors(true);
                        // From a pixel inside a word: the bits below it kept.
                        const int from = x0 + (x1 - x0) / 2;
                        std::vector<uint32_t> f = first, s = second;
                        const size_t fb = static_cast<size_t>(from - x0) / 32;
                        for (size_t b = fb + 1; b < words; ++b) f[b] = s[b] = 0xFFFFFFFFu;
                        f[fb] ^= ~((1u << ((from - x0) % 32)) - 1);
                        s[fb] ^= ~((1u << ((from - x0) % 32)) - 1);
                        bpEdgeRowMasksScalar(img.data(), w, y, x0, from, x1, t, extremes, f.data(), s.data());
                        EXPECT_EQ(f, first) << what << ", from " << from;
                        EXPECT_EQ(s, second) << what << ", from " << from;
                    }
                }
            }
        }
    }
}

TEST(Statistics, CountsFromTheSecondLine) {
    // A white page counts one V0 per line after the first.
    std::vector<int32_t> white(50 * 20, 0);
    EXPECT_EQ(bpG4CountMatrix(white.data(), 50, 20, false, nullptr, nullptr), 19u);
    EXPECT_EQ(bpG4CountMatrix(white.data(), 50, 1, false, nullptr, nullptr), 0u);
    // Fixed limits: a white 300 x 400 page (399 bits) is blank, a page of
    // alternating columns is not.
    std::vector<uint8_t> page(300 * 400, 240);
    int64_t w = 300, h = 400;
    EXPECT_EQ(statistics(page.data(), &w, &h, 200, 8), 1);
    for (size_t i = 0; i < page.size(); ++i) page[i] = (i / 2) % 2 ? 20 : 240;
    EXPECT_EQ(statistics(page.data(), &w, &h, 200, 8), 0);
}

TEST(Sensitivity, ThresholdAndResolutionTables) {
    struct Case {
        double t;
        int32_t gradient, edge, gradation, minDensity;
        int64_t areaTH;   // for a 300 x 300 page
    } cases[] = {
        {0.5, 30, 35, 70, 1, 100},
        {1.0, 30, 35, 70, 1, 100},
        {30, 30, 35, 100, 1, static_cast<int64_t>(90000 * (0.001111111 - 29 * 3.065134e-05))},
        {31, 30, 35, 130, 0, 0},
        {90, 8, 15, 180, 0, 0},
        {100, 8, 1, 180, 0, 0},
        {255, 8, 1, 180, 0, 0},   // above the range: as 100
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        const BPSensitivity s = bpSensitivity(c.t, 300, 300, 300, 300);
        EXPECT_EQ(s.GradientDiffTH, c.gradient);
        EXPECT_EQ(s.EdgeDiffTH, c.edge);
        EXPECT_EQ(s.ThresholdOfGradation, c.gradation);
        EXPECT_EQ(s.MinDensity, c.minDensity);
        EXPECT_EQ(s.AreaTH, c.areaTH);
    }
    const std::pair<int, int> scales[] = {{300, 1000}, {301, 2500}, {600, 4000}, {900, 9800}, {901, 17000}};
    for (auto [res, scale] : scales) EXPECT_EQ(bpSensitivity(50, 300, res, 10, 10).DensityScale, scale) << res;
    EXPECT_EQ(bpSensitivity(50, 600, 600, 10, 10).MaxEdgePoints, 5000);
    EXPECT_EQ(bpSensitivity(50, 300, 600, 10, 10).MaxEdgePoints, 3000);
}

TEST(Peaks, SpikesPeaksAndMerge) {
    // One bin each: the smoothing spreads it over nine bins.
    auto hump = [](int32_t *h, int level, int height) { h[level] += height; };
    {
        int32_t h[256] = {};
        for (int i = 0; i < 256; ++i) h[i] = 100;
        h[200] = 30000;
        BPPeaks pk;
        bpFindPeaks(h, pk, false);
        EXPECT_EQ(pk.BackgroundPeak, 200);
    }
    struct Case {
        const char *name;
        int a, b;
        int32_t peaks;
    } cases[] = {{"smoothed peaks 40 and 44: one", 41, 46, 1}, {"smoothed peaks 40 and 50: two", 41, 51, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t h[256] = {};
        hump(h, c.a, 6000);
        hump(h, c.b, 5000);
        BPPeaks pk;
        bpFindPeaks(h, pk, false);
        EXPECT_EQ(pk.NumOfPeak, c.peaks);
    }
    // Background byte 0, peaks 10 (7000), 30 (1000) and 200: merged.
    BPPeaks pk{};
    pk.NumOfPeak = 3;
    pk.FirstPeakLevel = 10;
    pk.FirstPeakNum = 7000;
    pk.SecondPeakLevel = 30;
    pk.SecondPeakNum = 1000;
    pk.ThirdPeakLevel = 200;
    pk.ThirdPeakNum = 4000;
    bpMergePeaks(pk, 0);
    EXPECT_EQ(pk.NumOfPeak, 2);
    EXPECT_EQ(pk.ValleyLevel, 50);
    EXPECT_EQ(pk.FirstPeakLevel, 10);
    EXPECT_EQ(pk.SecondPeakLevel, 200);
    // No divisor: no merge.
    pk = BPPeaks{};
    pk.NumOfPeak = 3;
    pk.FirstPeakLevel = 10;
    pk.SecondPeakLevel = 30;
    pk.ThirdPeakLevel = 200;
    bpMergePeaks(pk, 0);
    EXPECT_EQ(pk.NumOfPeak, 3);
}

TEST(Margin, BackgroundAndBlocks) {
    struct Case {
        const char *name;
        int W, H, background;
        int32_t margin;
    } cases[] = {
        {"background 90", 600, 800, 90, 9},
        {"background 91, 600 x 800", 600, 800, 91, 19},
        {"background 91, 300 x 300", 300, 300, 91, 12},
        {"tiny page", 12, 10, 200, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Four block means 20 levels apart, none near the peak level 250.
        std::vector<uint8_t> work(static_cast<size_t>(c.W) * c.H, 128);
        auto fill = [&](int x0, int y0, uint8_t v) {
            for (int y = y0; y < y0 + 5; ++y)
                for (int x = x0; x < x0 + 5; ++x)
                    if (x >= 0 && y >= 0 && x < c.W && y < c.H) work[static_cast<size_t>(y) * c.W + x] = v;
        };
        fill(c.W / 2 + 5, 0, 20);
        fill(c.W / 2 + 5, c.H - 5, 60);
        fill(0, c.H / 2, 100);
        fill(c.W - 5, c.H / 2, 140);
        EXPECT_EQ(bpMargin(work.data(), c.W, c.H, 1, 250, c.background), c.margin);
    }
}

TEST(Infrared, ThresholdLevel) {
    int32_t h[256] = {};
    h[128] = 9;
    EXPECT_EQ(bpIRThreshold(h, 1000), 128);
    h[128] = 10;
    for (int v = 139; v < 256; ++v) h[v] = 50;
    EXPECT_EQ(bpIRThreshold(h, 1000), 138);
    EXPECT_EQ(bpIRThreshold(h, 1), 128);
}

TEST(Transition, UserDefinedLines) {
    EXPECT_EQ(round_half_up((1 - 0.5) / 0.5), 1);
    EXPECT_EQ(round_half_up((1 - 0.25) / 0.25), 3);
    EXPECT_EQ(round_half_up(2.49), 2);
}

TEST(Crop, BoundsOfContent) {
    const int w = 300, h = 300;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h, 10);
    // All dark: the bounds stay.
    bpBounds = {0, h - 1, 0, w - 1};
    EXPECT_EQ(crop(page.data(), w, h, 300, 8, 30), 1);
    EXPECT_EQ(bpBounds.istr, 0);
    EXPECT_EQ(bpBounds.iend, h - 1);
    // Content rows 50..249, columns 100..199.
    for (int y = 50; y < 250; ++y)
        for (int x = 100; x < 200; ++x) page[static_cast<size_t>(y) * w + x] = 250;
    EXPECT_EQ(crop(page.data(), w, h, 300, 8, 30), 1);
    EXPECT_EQ(bpBounds.istr, 50);
    EXPECT_EQ(bpBounds.iend, 240);
    EXPECT_EQ(bpBounds.jstr, 100);
    EXPECT_EQ(bpBounds.jend, 190);
    // One bright sample line: the lines are widened to the page.
    std::fill(page.begin(), page.end(), 10);
    for (int x = 0; x < w; ++x) page[100 * w + x] = 250;
    bpBounds = {0, h - 1, 0, w - 1};
    crop(page.data(), w, h, 300, 8, 30);
    EXPECT_EQ(bpBounds.istr, 0);
    EXPECT_EQ(bpBounds.iend, h - 1);
    // Colour columns count R + G + B against 37 (each channel 13 here).
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 150; x < 180; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = 13;
    bpBounds = {0, h - 1, 0, w - 1};
    crop(rgb.data(), w, h, 300, 24, 30);
    EXPECT_EQ(bpBounds.jstr, 150);
    EXPECT_EQ(bpBounds.jend, 170);
}

// The front of the newer pipeline and its small-page test.
TEST(NewerPipeline, BackgroundByteAndSmallPages) {
    const std::pair<int, int> bg[] = {{60, 0}, {61, 61}, {179, 179}, {180, 255}};
    for (auto [in, out] : bg) {
        NIDATA ni{};
        ni.InImage.BackgroundColor = static_cast<uint8_t>(in);
        uint8_t px = 255;
        EXPECT_EQ(blank_page2(&px, 1, 0, 1, 300, 8, 50, 1.0, &ni), -4007);
        EXPECT_EQ(ni.InImage.BackgroundColor, out) << in;
    }
    NIDATA ni{};
    uint8_t px = 255;
    EXPECT_EQ(blank_page2(&px, 1, 1, 1, 49, 8, 50, 1.0, &ni), -4007);
    // 100 x 100 at threshold 5: rthreshold 1000.
    struct Case {
        const char *name;
        int w, h, dark;
        int blank;
    } cases[] = {
        {"1000 dark pixels", 100, 100, 1000, 1},
        {"1001 dark pixels", 100, 100, 1001, 0},
        {"199 x 99, no dark pixel", 199, 99, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> page(static_cast<size_t>(c.w) * c.h, 255);
        for (int i = 0; i < c.dark; ++i) page[static_cast<size_t>(i)] = 0;
        NIDATA n{};
        n.OutImage.RefBlankSize = 1;
        EXPECT_EQ(blank_page2(page.data(), c.w, c.w, c.h, 300, 8, 5, 1.0, &n), c.blank);
    }
    EXPECT_EQ(bpSmallThreshold(1.0, 100, 100), 10000u);
    EXPECT_EQ(bpSmallThreshold(0.0, 100, 100), 0u);
    EXPECT_EQ(bpSmallThreshold(-1.0, 100, 100), 0u);
}

TEST(OlderPipeline, EmptyAndSmallPages) {
    NIDATA ni{};
    uint8_t px = 255;
    EXPECT_EQ(blank_page(&px, 1, 0, 5, 300, 8, 0.25, 1.0, &ni), -4007);
    EXPECT_EQ(blank_page(&px, 1, 5, 0, 300, 8, 0.25, 1.0, &ni), -4007);
    // A small page of one class is blank at user 0; one dark pixel is not.
    std::vector<uint8_t> page(150 * 80, 255);
    EXPECT_EQ(blank_page(page.data(), 150, 150, 80, 300, 8, 0.0, 1.0, &ni), 1);
    page[77] = 0;
    EXPECT_EQ(blank_page(page.data(), 150, 150, 80, 300, 8, 0.0, 1.0, &ni), 0);
    EXPECT_EQ(blank_page(page.data(), 150, 150, 80, 300, 8, 1.0, 1.0, &ni), 1);
    // 32-bit small pages by the RGB mean in the scan mode's order.
    std::vector<uint8_t> argb(20 * 10 * 4, 255);
    ni.InImage.ScanMode = QX_MODE_ARGB;
    for (int i = 0; i < 3; ++i) argb[static_cast<size_t>(i) * 4] = 0;   // alpha only: still white
    EXPECT_EQ(blank_page(argb.data(), 80, 20, 10, 300, 32, 0.0, 1.0, &ni), 1);
    argb[1] = argb[2] = argb[3] = 0;
    EXPECT_EQ(blank_page(argb.data(), 80, 20, 10, 300, 32, 0.0, 1.0, &ni), 0);
}

}  // namespace

namespace {

TEST(OlderPipeline, WindowsByResolution) {
    struct Case {
        uint16_t dpi;
        int no_check;
        int64_t h_ref, w_ref, area;
    } cases[] = {{150, 10, 20, 40, 800}, {300, 30, 128, 128, 16384}, {600, 90, 256, 256, 65536}};
    for (const auto &c : cases) {
        const BPOlderRefs r = bpOlderRefs(c.dpi);
        EXPECT_EQ(r.no_check, c.no_check) << c.dpi;
        EXPECT_EQ(r.h_ref, c.h_ref) << c.dpi;
        EXPECT_EQ(r.w_ref, c.w_ref) << c.dpi;
        EXPECT_EQ(r.area, c.area) << c.dpi;
    }
}

TEST(Transition, ParameterSetsAndGroundRanges) {
    struct Case {
        const char *name;
        double gamma;
        int ground;
        uint8_t spread;
        int32_t contrast, start;
    } cases[] = {
        {"gamma 1, ground 170", 1.0, 170, 0, 57, 190},
        {"gamma 1, ground 160", 1.0, 160, 0, 25, 137},
        {"gamma 2.2, ground 230, spread 30", 2.2, 230, 30, 15, 127},
        {"gamma 2.2, ground 230, spread 31", 2.2, 230, 31, 25, 127},
        {"gamma 1, no ground (-1)", 1.0, -1, 0, 25, 137},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BPTransitionParams p = bpGrayParams(c.gamma, c.ground, c.spread, 300, 0.01);
        EXPECT_EQ(p.contrast, c.contrast);
        EXPECT_EQ(p.startLimit, c.start);
    }
    EXPECT_DOUBLE_EQ(bpGrayParams(1.0, 200, 0, 600, 0.01).line2, 0.01 * 7 / 10);
    EXPECT_DOUBLE_EQ(bpColorParams(1.0, 400, 0.01).line, 0.01 * 7 / 10);
    EXPECT_EQ(bpColorParams(2.2, 300, 0.01).contrast, 65);
    const struct {
        int background;
        int32_t lo, up;
    } ranges[] = {{-1, 0, 49}, {230, 180, 255}, {100, 50, 150}, {255, 205, 255}};
    for (const auto &r : ranges) {
        int32_t lo = -9, up = -9;
        bpGroundRange(r.background, &lo, &up);
        EXPECT_EQ(lo, r.lo) << r.background;
        EXPECT_EQ(up, r.up) << r.background;
    }
}

TEST(Analysis, ScaleAndExtremeDecision) {
    EXPECT_EQ(bpScale(600, 600, 300), 6);
    EXPECT_EQ(bpScale(599, 599, 300), 1);
    EXPECT_EQ(bpScale(4800, 6600, 600), 12);
    struct Case {
        double threshold;
        uint64_t points;
        int blank;
    } cases[] = {{30, 50, 1}, {30, 51, 0}, {31, 20, 1}, {31, 21, 0}, {10, 100, 1}, {10, 101, 0}};
    for (const auto &c : cases) EXPECT_EQ(bpExtremeDecision(c.threshold, c.points), c.blank) << c.threshold << " " << c.points;
}

// A bare analysis state over a working image, with its tables.
struct AnalysisFixture {
    std::vector<int32_t> edges = std::vector<int32_t>(kBPRecords * 7, -1);
    std::vector<int32_t> areas = std::vector<int32_t>(kBPRecords * 7, 0);
    std::vector<uint8_t> work, edgeMap;
    NIDATA ni{};
    BPAnalysis a{};
    AnalysisFixture(int W, int H) : work(static_cast<size_t>(W) * H, 200), edgeMap(work.size(), 255) {
        a.W = W;
        a.H = H;
        a.work = work.data();
        a.edgeMap = edgeMap.data();
        a.edges = edges.data();
        a.areas = areas.data();
        a.pNi = &ni;
        a.threshold = 80;
        a.background = 255;
        a.s = bpSensitivity(80, 100, 100, W, H);
    }
};

TEST(EdgePoints, OnlyMaxEdgePointsPlusOneAreStored) {
    // Columns alternating 20 and 230 on an extreme-level page: every pixel
    // is a horizontal edge, about 4000 in all.
    AnalysisFixture f(101, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 101; ++x) f.work[static_cast<size_t>(y) * 101 + x] = x % 2 ? 230 : 20;
    f.a.extremes = 1;
    f.a.margin = 0;
    f.a.s.MaxEdgePoints = 3000;
    ASSERT_EQ(bpEdgePoints(f.a), kBPContinue);
    EXPECT_GT(f.a.NumInfo, 3001u);
    EXPECT_NE(f.edges[7 * 3000 + 1], -1);   // the 3001st point is stored
    EXPECT_EQ(f.edges[7 * 3001 + 1], -1);   // the 3002nd is counted only
}

TEST(InfoAreas, FifteenPointsAreMeasured) {
    // Working image 50 x 50 at scale 4 of a 200 x 200 page at 100 dpi whose
    // box holds horizontal stripes: strong structure.
    std::vector<uint8_t> page(200 * 200, 200);
    for (int y = 0; y < 200; ++y)
        if ((y / 2) % 2)
            for (int x = 0; x < 200; ++x) page[static_cast<size_t>(y) * 200 + x] = 20;
    for (int count : {14, 15}) {
        SCOPED_TRACE(count);
        AnalysisFixture f(50, 50);
        f.a.image = page.data();
        f.a.width = f.a.height = 200;
        f.a.bytesPerLine = 200;
        f.a.bits = 8;
        f.a.scale = 4;
        f.a.margin = 0;
        f.a.clusterDist = 10;
        f.a.s.AreaTH = 0;
        for (int i = 0; i < count; ++i) {
            const int x = 20 + i % 5, y = 20 + i / 5;
            f.edges[7 * i + 1] = x;
            f.edges[7 * i + 2] = y;
            f.edgeMap[static_cast<size_t>(y) * 50 + x] = 0;
        }
        f.a.NumInfo = static_cast<uint64_t>(count);
        EXPECT_EQ(bpInfoAreas(f.a), count == 14 ? 1 : 0);
    }
}

}  // namespace

#include "support/debug_scope.h"

namespace {

// The blank-page input dump: written on a blank decision whenever the debug
// level is not 0, image dumps on or off, and the level word put back. The
// dump is read back with libtiff.
TEST(BlankDump, WrittenWithAnyDebugLevel) {
    std::vector<uint8_t> page(300 * 200, 250);
    for (uint32_t level : {0x3u, 0x40000003u}) {
        SCOPED_TRACE(level);
        qxtest::DebugScope scope("blank_dump", level);
        NIDATA ni{};
        ni.InImage.BackgroundColor = 255;
        ni.OutImage.RefBlankSize = 4000;
        const int32_t counter = bpPageCounter2 + 1;
        ASSERT_EQ(blank_page2(page.data(), 300, 300, 200, 300, 8, 50, 1.0, &ni), 1);
        EXPECT_EQ(nDebugLevel, static_cast<int32_t>(level));
        const std::string name = "BPInput_blank_" + std::to_string(counter) + ".tif";
        ASSERT_TRUE(scope.exists(name));
        const qxtest::TiffImage t = qxtest::ReadTiff(scope.path(name));
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.width, 300u);
        EXPECT_EQ(t.height, 200u);
        EXPECT_EQ(t.rows[0], 250);
        EXPECT_NE(scope.log("BlankPage_G4Size.log").find("(It is Blank)"), std::string::npos);
    }
    // With the level at 0 nothing is written.
    qxtest::DebugScope scope("blank_dump_off", 0);
    NIDATA ni{};
    ni.OutImage.RefBlankSize = 4000;
    ASSERT_EQ(blank_page2(page.data(), 300, 300, 200, 300, 8, 50, 1.0, &ni), 1);
    EXPECT_TRUE(std::filesystem::is_empty(scope.dir()));
}

}  // namespace

namespace {

// Background fill: a page inside a dark backing whose paper map changes value
// twice along the middle row and column is painted white around the paper;
// with more changes (a dark stripe across the paper) it is left as it is.
TEST(Fill, DarkBackingAroundThePaper) {
    for (bool stripe : {false, true}) {
        SCOPED_TRACE(stripe);
        AnalysisFixture f(100, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool paper = x >= 10 && x < 90 && y >= 10 && y < 90 && !(stripe && x >= 48 && x < 52);
                f.work[static_cast<size_t>(y) * 100 + x] = paper ? 200 : 20;
            }
        f.a.pk.ValleyLevel = 110;
        f.a.pk.SecondPeakLevel = 200;
        f.a.PaperLevel = 200;
        f.a.BackLevel = 20;
        ASSERT_EQ(bpFillBackground(f.a), kBPContinue);
        const uint8_t backing = stripe ? 20 : 255;
        for (auto [x, y] : {std::pair{0, 0}, {5, 50}, {50, 3}, {95, 95}, {99, 40}}) EXPECT_EQ(f.work[y * 100 + x], backing);
        EXPECT_EQ(f.work[30 * 100 + 30], 200);
        EXPECT_EQ(f.work[70 * 100 + 70], 200);
    }
}

}  // namespace

namespace {

// Class test of a two-peak page: dark rows at both ends of the middle column
// around a light page.
TEST(Levels, ClassTestPicksThePaper) {
    struct Case {
        const char *name;
        int paperRows, background;
        int result, frame;
        bool paperLight;
    } cases[] = {
        // Kl >= 21 with two transitions and two crossings: the second peak is the paper.
        {"page inside dark rows", 80, 0, kBPFill, 0, true},
        // Kl < 21 on a white backing, first peak below 141: first is the paper, framed.
        {"thin light band, white backing", 12, 255, kBPNoFill, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisFixture f(100, 100);
        const int top = (100 - c.paperRows) / 2;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                f.work[static_cast<size_t>(y) * 100 + x] = y >= top && y < top + c.paperRows ? 200 : 20;
        for (size_t i = 0; i + 1 < f.work.size(); ++i) ++f.a.hist[f.work[i]];
        f.a.nSize = 100 * 100;
        f.a.background = c.background;
        EXPECT_EQ(bpLevels(f.a), c.result);
        EXPECT_EQ(f.a.pk.NumOfPeak, 2);
        EXPECT_EQ(f.a.frame, c.frame);
        EXPECT_EQ(f.a.PaperLevel > 128, c.paperLight);
    }
}

}  // namespace

namespace {

TEST(ModuleEntries, SmallRoutines) {
    const double saved = bpDefThreshold;
    ChangeThreshold(0.02);
    EXPECT_DOUBLE_EQ(bpDefThreshold, 0.02);
    ChangeThreshold(saved);
    BackgroundColor(0);
    EXPECT_EQ(bpBackgroundValue, 0);
    BackgroundColor(255);
    EXPECT_EQ(bpBackgroundValue, 255);
    DoG4Processing(4000);
    EXPECT_EQ(bpG4Size, 4000);
    EXPECT_EQ(bpIsLess(1, 2), 1);
    EXPECT_EQ(bpIsLess(2, 2), 0);
    EXPECT_EQ(bpOrderDescending(1, 5), 4);
    EXPECT_EQ(bpAlwaysOne(), 1);
    EXPECT_EQ(bpBitOf(0x80, 7), 1);
    EXPECT_EQ(bpBitOf2(0x80, 6), 0);
    // crop2D compares sums: two columns of level 1 on a black page (sums of 60).
    std::vector<uint8_t> page(60 * 60, 0);
    for (int y = 0; y < 60; ++y) page[static_cast<size_t>(y) * 60 + 20] = page[static_cast<size_t>(y) * 60 + 30] = 1;
    std::vector<const uint8_t *> rows(60);
    for (int y = 0; y < 60; ++y) rows[static_cast<size_t>(y)] = page.data() + y * 60;
    bpBounds = {0, 59, 0, 59};
    EXPECT_EQ(crop2D(rows.data(), 60, 60, 300, 8, 30), 1);
    EXPECT_EQ(bpBounds.jstr, 20);
    EXPECT_EQ(bpBounds.jend, 30);
    // DoG4Coding: a white 8 x 4 page costs 4 bits.
    std::vector<uint8_t> white(8 * 4, 0);
    std::vector<const uint8_t *> wr = {white.data(), white.data() + 8, white.data() + 16, white.data() + 24};
    EXPECT_EQ(DoG4Coding(wr.data(), 8, 4, 5), 1);
    EXPECT_EQ(DoG4Coding(wr.data(), 8, 4, 4), 0);
}

}  // namespace
