// Background detection and measurement: line pairs, the background lines
// above a document (specks, shallow backgrounds, the caller's memory), the
// white-balance point and the black background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "support/debug_scope.h"

namespace {

struct Gray {
    int w, h;
    std::vector<uint8_t> px;
    Gray(int width, int height, uint8_t v) : w(width), h(height), px(static_cast<size_t>(width) * height, v) {}
    uint8_t &at(int y, int x) { return px[static_cast<size_t>(y) * w + x]; }
    std::vector<const uint8_t *> rows() const {
        std::vector<const uint8_t *> r(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) r[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * w;
        return r;
    }
};

TEST(Background, LinePairTest) {
    Gray stripes(60, 20, 0), uniform(60, 20, 120), shortStrip(60, 11, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) stripes.at(y, x) = x % 2 ? 140 : 100;
    int32_t lp = -1;
    EXPECT_EQ(cdcIsLinePairsBGImage(stripes.rows().data(), 8, 1, 0, 60, 20, 60, 300, 300, &lp), 1);
    EXPECT_EQ(lp, 1);
    EXPECT_EQ(cdcIsLinePairsBGImage(uniform.rows().data(), 8, 1, 0, 60, 20, 60, 300, 300, &lp), 1);
    EXPECT_EQ(lp, 0);
    lp = -1;
    EXPECT_EQ(cdcIsLinePairsBGImage(shortStrip.rows().data(), 8, 1, 0, 60, 11, 60, 300, 300, &lp), 103);
    EXPECT_EQ(lp, 0);
    EXPECT_EQ(cdcIsLinePairsBGImage(stripes.rows().data(), 8, 2, 0, 60, 20, 60, 300, 300, &lp), -4);
    EXPECT_EQ(cdcIsLinePairsBGImage(stripes.rows().data(), 8, 1, 0, 60, 20, 59, 300, 300, &lp), -2);
    std::vector<int32_t> line(60, -1);
    EXPECT_EQ(cdcGetLinePairsBackground(line.data(), 60, stripes.rows().data(), 8, 1, 0, 20, 60, 300, 300, 0, 20), 1);
    EXPECT_EQ(line[0], 100);
    EXPECT_EQ(line[1], 140);
}

// Colour backings at the line-pair test's thresholds: column steps of 14
// levels in every channel (a mean difference of 14, the least that counts)
// pass, 13 do not, and a checkerboard of the same steps fails on its rows
// (the mean difference down a column is no longer below 11). 3- and 4-byte
// pixels.
TEST(Background, ColourLinePairsAtTheThresholds) {
    const int w = 60, h = 20;
    struct Case {
        int step;
        bool checker;
        int32_t want;
    } cases[] = {{14, false, 1}, {13, false, 0}, {20, true, 0}};
    for (int ch : {3, 4})
        for (const Case &c : cases) {
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * ch, 0);
            std::vector<const uint8_t *> rows(h);
            for (int y = 0; y < h; ++y) {
                rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * w * ch;
                for (int x = 0; x < w; ++x) {
                    const bool up = ((x + (c.checker ? y : 0)) & 1) != 0;
                    for (int k = 0; k < 3; ++k)
                        px[(static_cast<size_t>(y) * w + x) * ch + k] = static_cast<uint8_t>(100 + (up ? c.step : 0));
                }
            }
            int32_t lp = -1;
            EXPECT_EQ(cdcIsLinePairsBGImage(rows.data(), 8, ch, ch == 3 ? 1 : 2, w, h, w * ch, 300, 300, &lp), 1);
            EXPECT_EQ(lp, c.want) << ch << " bytes, step " << c.step << (c.checker ? ", checkerboard" : "");
        }
}

// The line-pair test's counts at their thresholds, column by column: every
// column's mean step to its left neighbour is 14 (counted) or 13, or its
// mean step down the column 10 (counted) or 11, the counted columns drawn
// anywhere in the row; with as many counted columns as the threshold asks
// the backing is one of line pairs, with one fewer it is not. Widths that
// leave tails after the groups of eight, gray, 3- and 4-byte pixels (the
// fourth byte noise), vector and scalar rows.
TEST(Background, LinePairCountsAtTheThresholdsInEveryColumn) {
    const int h = 15;
    uint32_t seed = 7;
    auto rnd = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int w : {37, 40, 47, 66, 99})
        for (int ch : {1, 3, 4})
            for (bool across : {true, false})
                for (int fewer : {0, 1}) {
                    // Counted columns: of 1 .. w-1 across (column 0 has no left
                    // neighbour), of all w down.
                    const int first = across ? 1 : 0;
                    const int want = static_cast<int>((across ? 0.4 : 0.9) * w + 0.5) - fewer;
                    std::vector<int> order;
                    for (int x = first; x < w; ++x) order.push_back(x);
                    for (size_t i = order.size(); i > 1; --i)
                        std::swap(order[i - 1], order[static_cast<size_t>(rnd(static_cast<int>(i)))]);
                    std::vector<bool> counted(static_cast<size_t>(w), false);
                    for (int i = 0; i < want; ++i) counted[static_cast<size_t>(order[static_cast<size_t>(i)])] = true;
                    // Levels: alternating steps across (14/13, or 20 down), and
                    // odd lines raised by 10/11 down (0 across).
                    std::vector<int> level(static_cast<size_t>(w));
                    int l = 100;
                    for (int x = 0; x < w; ++x) {
                        const int d = across ? (counted[static_cast<size_t>(x)] ? 14 : 13) : 20;
                        l += x == 0 ? 0 : (x % 2 ? d : -d);
                        level[static_cast<size_t>(x)] = l;
                    }
                    std::vector<uint8_t> px(static_cast<size_t>(w) * h * ch);
                    std::vector<const uint8_t *> rows(h);
                    for (int y = 0; y < h; ++y) {
                        rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * w * ch;
                        for (int x = 0; x < w; ++x) {
                            const int rise = across || y % 2 == 0 ? 0 : (counted[static_cast<size_t>(x)] ? 10 : 11);
                            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * ch];
                            for (int k = 0; k < ch; ++k)
                                p[k] = static_cast<uint8_t>(level[static_cast<size_t>(x)] + rise);
                            if (ch == 4) p[3] = static_cast<uint8_t>(rnd(256));
                        }
                    }
                    for (int vec = 0; vec < 2; ++vec) {
                        int32_t lp = -1;
                        qxCpuUseVectors(vec == 1);
                        const int32_t r =
                            cdcIsLinePairsBGImage(rows.data(), 8, ch, ch == 4 ? 2 : 1, w, h, w * ch, 300, 300, &lp);
                        qxCpuUseVectors(true);
                        EXPECT_EQ(r, 1);
                        EXPECT_EQ(lp, fewer ? 0 : 1)
                            << w << " wide, " << ch << (across ? " bytes, across" : " bytes, down")
                            << (fewer ? ", one fewer" : "") << (vec ? ", vectors" : ", scalar");
                    }
                }
}

// A background of `bgLines` lines of 60 above a document of 200.
Gray Page(int bgLines, int w = 200, int h = 200) {
    Gray g(w, h, 200);
    for (int y = 0; y < bgLines && y < h; ++y)
        for (int x = 0; x < w; ++x) g.at(y, x) = 60;
    return g;
}

TEST(Background, LinesAboveTheDocument) {
    qxtest::DebugScope dbg("cdc_bg", 0x80000001u);
    struct Case { int bgLines; int64_t result; int32_t lines; } cases[] = {
        {50, 1, 37},   // blocks of 4 lines see the edge at k = 43; 6 lines are skipped
        {-1, 103, 0},  // the document touches the top edge
        {8, 103, 0},   // under the 6-line floor after the skipped lines
    };
    for (const auto &c : cases) {
        Gray g = Page(c.bgLines < 0 ? 0 : c.bgLines);
        if (c.bgLines < 0)   // text-like bands from the first line down
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x) g.at(y, x) = (y / 3) % 2 ? 40 : 220;
        std::vector<uint8_t> mem(200 * 90, 0);
        int32_t lines = -1, black = -1;
        EXPECT_EQ(cdcGetBackground(g.px.data(), mem.data(), 200, 200, 8, 1, 0, 200, 300, 300, 90, 200, 18, 12, &lines,
                                   &black),
                  c.result)
            << c.bgLines;
        EXPECT_EQ(lines, c.lines) << c.bgLines;
    }
    // A speck column: its edge far nearer the top than its neighbours' is
    // taken out and filled from its left neighbour.
    Gray s = Page(50);
    for (int y = 2; y < 50; ++y) s.at(y, 77) = 250;
    std::vector<uint8_t> mem(200 * 90, 0);
    int32_t lines = 0;
    ASSERT_EQ(cdcGetBackground(s.px.data(), mem.data(), 200, 200, 8, 1, 0, 200, 300, 300, 90, 200, 18, 12, &lines,
                               nullptr),
              1);
    EXPECT_EQ(mem[static_cast<size_t>(10) * 200 + 77], 60);
}

// Colour strips, 3- and 4-byte pixels at 200 and 300 dpi (blocks of 2 and
// 4 lines): the search with four columns at a time gives the scalar
// search's result, line count and background lines. Every column has its
// own backing and document colour, the steps between them lying within a
// level or two of the luminance and chrominance thresholds, and its own
// document top, so which columns see an edge, and so the line count,
// follows every rounding of the means.
TEST(Background, ColourColumnsTogetherMatchOneByOne) {
    const int w = 203, h = 160;
    for (int ch : {3, 4})
        for (int dpi : {200, 300}) {
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * ch, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * ch];
                    const int top = 36 + (x * 13) % 41;
                    const int v = 40 + (x * 7) % 50, t = (x * 5) % 23 - 11;   // backing level and tint
                    const int step = y < top ? 0 : 28 + (x * 3) % 5;          // lum step around 30
                    const int tint = y < top ? 0 : ((x * 11) % 5) - 2 + ((x % 4 == 0) ? 18 : 0);
                    p[0] = static_cast<uint8_t>(v + step + t + tint);
                    p[1] = static_cast<uint8_t>(v + step);
                    p[2] = static_cast<uint8_t>(v + step - t - tint);
                    if (ch == 4) p[3] = 0;
                }
            int32_t lines[2] = {-1, -1}, black[2] = {-1, -1};
            int32_t result[2];
            std::vector<uint8_t> mem[2];
            for (int vec = 0; vec < 2; ++vec) {
                mem[vec].assign(static_cast<size_t>(w) * ch * 60, 0);
                qxCpuUseVectors(vec == 1);
                result[vec] = cdcGetBackground(px.data(), mem[vec].data(), w, h, 8, ch, ch == 3 ? 1 : 2, w * ch, dpi,
                                               dpi, 60, w * ch, 18, 12, &lines[vec], &black[vec]);
                qxCpuUseVectors(true);
            }
            EXPECT_EQ(result[0], result[1]) << ch << " " << dpi;
            EXPECT_EQ(lines[0], lines[1]) << ch << " " << dpi;
            EXPECT_EQ(black[0], black[1]);
            EXPECT_EQ(mem[0], mem[1]) << ch << " " << dpi;
        }
}

// Strips where the document differs from a tinted backing in one
// chrominance only (the luminance the same within a level): the four-column
// search must test each of the kept means against its own new mean, so the
// background ends at each column's own document top as in the scalar search.
TEST(Background, ChromaOnlyStepsEndTheSameColumnsTogetherAsOneByOne) {
    const int w = 203, h = 160;
    struct Case {
        const char *what;
        int dr, dg, db;  // the document's step from the backing in R, G, B
    } cases[] = {{"red step (Cr)", 30, -15, 0}, {"blue step (Cb)", 0, -4, 34}};
    for (const Case &c : cases)
        for (int ch : {3, 4}) {
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * ch, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * ch];
                    const int top = 30 + (x * 13) % 41;
                    const bool doc = y >= top;
                    const int v = 90 + (x * 7) % 20;  // backing R, G, B: v + 20, v, v - 20
                    p[0] = static_cast<uint8_t>(v + 20 + (doc ? c.dr : 0));
                    p[1] = static_cast<uint8_t>(v + (doc ? c.dg : 0));
                    p[2] = static_cast<uint8_t>(v - 20 + (doc ? c.db : 0));
                    if (ch == 4) p[3] = 0;
                }
            int32_t lines[2] = {-1, -1}, result[2];
            std::vector<uint8_t> mem[2];
            for (int vec = 0; vec < 2; ++vec) {
                mem[vec].assign(static_cast<size_t>(w) * ch * 60, 0);
                qxCpuUseVectors(vec == 1);
                result[vec] = cdcGetBackground(px.data(), mem[vec].data(), w, h, 8, ch, ch == 3 ? 1 : 2, w * ch, 200,
                                               200, 60, w * ch, 18, 12, &lines[vec], nullptr);
                qxCpuUseVectors(true);
            }
            EXPECT_EQ(result[0], 1) << c.what << ", " << ch << " bytes";
            EXPECT_GT(lines[0], 10) << c.what << ", " << ch << " bytes";
            EXPECT_EQ(result[0], result[1]) << c.what << ", " << ch << " bytes";
            EXPECT_EQ(lines[0], lines[1]) << c.what << ", " << ch << " bytes";
            EXPECT_EQ(mem[0], mem[1]) << c.what << ", " << ch << " bytes";
        }
}

// One column at a time starting its document early, with a step in one of
// luminance, Cb or Cr drawn around that channel's threshold, on a backing
// of its own colour, and a little noise on every pixel: whether and where that column ends the background
// sets the line count, so each column position of the groups of eight and
// four and of the scalar tail (62 columns), 3- and 4-byte pixels, blocks of
// 2 and 4 lines, must end where the scalar search ends it.
TEST(Background, EachColumnEndsWhereTheScalarSearchEndsIt) {
    const int w = 62, h = 80;
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    int ended = 0, trials = 0;
    for (int ch : {3, 4})
        for (int dpi : {200, 300})
            for (int probe = 0; probe < w; ++probe)
                for (int channel = 0; channel < 3; ++channel) {
                    // Steps of R, G, B moving luminance (about 30), Cb (about
                    // 18) or Cr alone, scaled around the threshold.
                    const int grow = 80 + rnd(40);
                    int backing[3];
                    for (int &b : backing) b = 30 + rnd(150);
                    const int d[3][3] = {{30, 30, 30}, {-10, -10, 34}, {30, -15, 0}};
                    std::vector<uint8_t> px(static_cast<size_t>(w) * h * ch, 0);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * ch];
                            const bool doc = x == probe && y >= 20;
                            for (int c = 0; c < 3; ++c)
                                p[c] =
                                    static_cast<uint8_t>(backing[c] + rnd(5) + (doc ? d[channel][c] * grow / 100 : 0));
                            if (ch == 4) p[3] = static_cast<uint8_t>(rnd(256));
                        }
                    int32_t lines[2] = {-1, -1}, result[2];
                    std::vector<uint8_t> mem[2];
                    for (int vec = 0; vec < 2; ++vec) {
                        mem[vec].assign(static_cast<size_t>(w) * ch * 40, 0);
                        qxCpuUseVectors(vec == 1);
                        result[vec] = cdcGetBackground(px.data(), mem[vec].data(), w, h, 8, ch, ch == 3 ? 1 : 2, w * ch,
                                                       dpi, dpi, 40, w * ch, 18, 12, &lines[vec], nullptr);
                        qxCpuUseVectors(true);
                    }
                    const std::string at = std::to_string(ch) + " bytes, " + std::to_string(dpi) + " dpi, column " +
                                           std::to_string(probe) + ", channel " + std::to_string(channel);
                    ASSERT_EQ(result[0], result[1]) << at;
                    ASSERT_EQ(lines[0], lines[1]) << at;
                    ASSERT_EQ(mem[0], mem[1]) << at;
                    ended += lines[0] < 40, ++trials;
                }
    // Both sides of the thresholds were drawn.
    EXPECT_GT(ended, trials / 5);
    EXPECT_LT(ended, trials * 4 / 5);
}

// A document a little turned, its paper only a few levels brighter (or
// darker) than a light backing, with a dark mark well inside: the
// background ends at the document's highest edge, not at the mark, so the
// lines measured as backing hold no paper. A dark backing under the same
// paper keeps the background the default step finds.
TEST(Background, APaperCloseToALightBackingEndsTheBackground) {
    struct Case {
        int backing, paper, dpi;
    } cases[] = {{222, 236, 300}, {228, 240, 200}, {238, 228, 300}, {214, 230, 600}, {120, 236, 300}};
    for (const Case &c : cases) {
        const int w = 400, h = 220, edge = 40, mark = 150;  // the edge's highest line, the mark's
        Gray g(w, h, 0);
        uint32_t rng = 99;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                rng = rng * 1664525u + 1013904223u;
                const int noise = static_cast<int>((rng >> 24) % 5) - 2;
                const double top = edge + x * 0.05;  // the top edge falls 1 line in 20
                const int v = y >= mark && x > 100 && x < 300 ? 60 : (y >= top ? c.paper : c.backing);
                g.at(y, x) = static_cast<uint8_t>(v + noise);
            }
        std::vector<uint8_t> mem(static_cast<size_t>(w) * h, 0);
        int32_t lines = -1, black = -1;
        ASSERT_EQ(cdcGetBackground(g.px.data(), mem.data(), w, h, 8, 1, 0, w, c.dpi, c.dpi, h - 10, w, 18, 12, &lines,
                                   &black),
                  1)
            << c.backing << " " << c.paper << " " << c.dpi;
        EXPECT_LE(lines, edge) << c.backing << " " << c.paper << " " << c.dpi;
        EXPECT_GE(lines, edge - 12) << c.backing << " " << c.paper << " " << c.dpi;
    }
}

TEST(Background, NeverWritesPastTheCallersMemory) {
    qxtest::DebugScope dbg("cdc_bgmem", 0x80000001u);
    // 5 lines of memory at 300 dpi: the search runs with the 12-line minimum
    // but only 5 lines are written (the sanitizer build checks the bound).
    Gray g = Page(9);
    auto *mem = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, 200 * 5, 0));
    int32_t lines = -1;
    const int64_t r = cdcGetBackground(g.px.data(), mem, 200, 200, 8, 1, 0, 200, 300, 300, 5, 200, 18, 12, &lines, nullptr);
    EXPECT_TRUE(r == 1 || r == 103);
    EXPECT_LE(lines, 5);
    EXPECT_NE(dbg.log().find("Set nBgMemHeight with MinBackgroundLines. Original nBgMemHeight=5"), std::string::npos);
    FreeMemoryInternal(mem);
    // A negative stride walks upwards from the given line.
    Gray up(200, 200, 200);
    for (int y = 150; y < 200; ++y)
        for (int x = 0; x < 200; ++x) up.at(y, x) = 60;
    std::vector<uint8_t> mem2(200 * 90, 0);
    EXPECT_EQ(cdcGetBackground(up.px.data() + static_cast<size_t>(199) * 200, mem2.data(), 200, 200, 8, 1, 0, -200, 300, 300,
                               90, 200, 18, 12, &lines, nullptr),
              1);
    EXPECT_GT(lines, 0);
}

TEST(Background, WhiteBalanceAndBlackBackground) {
    // A colour background with a blue cast: the steps move its Cb and Cr to 128.
    const int w = 300, h = 40;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3 * h);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 100, rgb[i + 1] = 110, rgb[i + 2] = 150;
    int32_t cb = 0, cr = 0;
    ASSERT_EQ(cdcGetWBPoint(rgb.data(), 8, 3, 1, w, h, w * 3, 300, 300, &cb, &cr), 1);
    // One value only: the five smoothed bins around it tie and the lowest
    // wins, two below the value itself.
    EXPECT_EQ(cb, 128 - (((-172 * 100 - 338 * 110 + 510 * 150) >> 10) + 128 - 2));
    EXPECT_EQ(cr, 128 - (((512 * 100 - 429 * 110 - 82 * 150) >> 10) + 128 - 2));
    Gray gray(w, h, 100);
    ASSERT_EQ(cdcGetWBPoint(gray.px.data(), 8, 1, 0, w, h, w, 300, 300, &cb, &cr), 1);
    EXPECT_EQ(cb, 0);
    EXPECT_EQ(cr, 0);
    // The 0.02-inch frame at 10 is black; at 28 its pixels are dark but the mean is not black.
    struct Case { uint8_t frame; int32_t black; } cases[] = {{10, 1}, {28, 0}};
    for (const auto &c : cases) {
        Gray f(100, 60, c.frame);
        int32_t get = -1, v = -1, l = -1, r = -1;
        ASSERT_EQ(cdcCheckBlackBackground(f.px.data(), 8, 1, 0, 100, 60, 100, 300, 300, &get, &v, &l, &r, 24, 6, 0.02f,
                                          0.6f),
                  1);
        EXPECT_EQ(get, c.black) << int(c.frame);
        if (c.black) EXPECT_EQ(v, c.frame);
    }
}

TEST(Background, FindBackgroundColourStoresTheSide) {
    cdcResetCDC();
    CDCRecordSet *set = cdcGetRecordSet();
    Gray bg(300, 40, 0);
    for (size_t i = 0; i < bg.px.size(); ++i) bg.px[i] = static_cast<uint8_t>(118 + (i * 7 % 5));   // 118..122
    const int32_t pad[3] = {10, 20, 30};
    ASSERT_EQ(cdcFindBackgroundColor(&set->bg, &set->in, 1, 1, 1, 1, 0, bg.px.data(), bg.px.data(), 8, 1, 0, 300, 300, 300,
                                     300, 40, 300, 300, 1, pad),
              1);
    EXPECT_EQ(set->bg.nDoGetBackgroundB, 1);
    EXPECT_NEAR(set->bg.BackgroundValB, 120, 1);
    EXPECT_EQ(set->bg.BackgroundChrDiffB, 128);   // gray: no chrominance search
    EXPECT_EQ(set->bg.PaddedColorG, 20);
    EXPECT_EQ(set->bg.nDoGetBackgroundA, 0);
    EXPECT_EQ(cdcFindBackgroundColor(&set->bg, &set->in, 0, 1, 1, 1, 0, nullptr, bg.px.data(), 8, 1, 0, 300, 300, 300,
                                     300, 40, 300, 300, 1, pad),
              103);
    cdcResetCDC();
}

}  // namespace
