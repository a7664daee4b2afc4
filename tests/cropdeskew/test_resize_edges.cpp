// Resampling to the analysis resolution, edge maps and edge clean-up: the
// grid's worked sizes, the colour formulas, the detectors' bits, the masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ResizePlan, WorkedSizes) {
    struct Case { int32_t w, h, prev; float sx, sy; int32_t ret, dw, dh, dprev; } cases[] = {
        {300, 300, 10, 3.0f, 3.0f, 1, 100, 100, 4},   // last sample 297 below 299
        {100, 100, 2, 1.0f, 1.0f, 1, 99, 99, 3},       // last sample 99 is not below 99
        {150, 300, 0, 1.5f, 3.0f, 1, 100, 100, 0},
        {300, 300, 2, 3.0f, 3.0f, 1, 100, 100, 0},
        {2, 300, 0, 3.0f, 3.0f, -7, 0, 100, 0},
        {300, 300, 0, 0.009f, 3.0f, -2, -1, -1, -1},
    };
    for (const auto &c : cases) {
        int32_t dw = -1, dh = -1, dalt = -1, dprev = -1;
        EXPECT_EQ(cdcGetResizeInfo(c.w, c.h, c.h, c.prev, &dw, &dh, &dalt, &dprev, c.sx, c.sy), c.ret) << c.w << "/" << c.sx;
        EXPECT_EQ(dw, c.dw) << c.w << "/" << c.sx;
        EXPECT_EQ(dh, c.dh) << c.w << "/" << c.sx;
        if (c.ret == 1) EXPECT_EQ(dprev, c.dprev) << c.w << "/" << c.sx;
    }
}

TEST(Resize, LuminanceChrominanceAndLinePairs) {
    // A 6 x 6 RGB source at scale 3: each output pixel averages a 2 x 2 block.
    const int w = 6, h = 6;
    Bytes rgb(static_cast<size_t>(w) * 3 * h);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
    Bytes lum(4, 0), chr(4, 0), out(12, 0);
    ASSERT_EQ(cdcResize(rgb.data(), nullptr, lum.data(), 8, 3, 1, w, h, w * 3, 2, 2, 2, 100, 3.0f, 3.0f), 1);
    EXPECT_EQ(lum[0], (306 * 200 + 601 * 100 + 116 * 50) >> 10);
    ASSERT_EQ(cdcResizeRGB(rgb.data(), nullptr, out.data(), 8, 3, 3, w, h, w * 3, 2, 2, 6, 100, 3.0f, 3.0f), 1);
    EXPECT_EQ(out[0], 50);   // BGR source: R is byte 2
    EXPECT_EQ(out[2], 200);
    ASSERT_EQ(cdcResizeChrominance(rgb.data(), nullptr, chr.data(), 0, 0, 8, 3, 1, w, h, w * 3, 2, 2, 2, 100, 3.0f, 3.0f), 1);
    const int cb = (-172 * 200 - 338 * 100 + 510 * 50) >> 10, cr = (512 * 200 - 429 * 100 - 82 * 50) >> 10;
    int mag = 0;
    while ((mag + 1) * (mag + 1) <= cb * cb + cr * cr) ++mag;
    EXPECT_EQ(chr[3], mag);
    // Saturation at 182 and a gray source left untouched.
    ASSERT_EQ(cdcResizeChrominance(rgb.data(), nullptr, chr.data(), 300, 0, 8, 3, 1, w, h, w * 3, 2, 2, 2, 100, 3.0f, 3.0f), 1);
    EXPECT_EQ(chr[0], 182);
    Bytes gray(36, 9), keep(4, 77);
    ASSERT_EQ(cdcResizeChrominance(gray.data(), nullptr, keep.data(), 0, 0, 8, 1, 0, 6, 6, 6, 2, 2, 2, 100, 3.0f, 3.0f), 1);
    EXPECT_EQ(keep[0], 77);

    // Line pairs keep the stripes of alternating columns apart.
    Bytes stripes(static_cast<size_t>(12) * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) stripes[static_cast<size_t>(y) * 12 + x] = x % 2 ? 140 : 100;
    Bytes org(6), lumOut(6), org2(6);
    ASSERT_EQ(cdcResizeFromTwoInputs(0, nullptr, stripes.data(), nullptr, org.data(), lumOut.data(), nullptr, nullptr, 1,
                                     nullptr, nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, 12, 0, 4, 12, 6, 1, 6, 100, 1.0f, 1.0f),
              1);
    EXPECT_EQ(org[0], 100);
    EXPECT_EQ(org[1], 140);
    ASSERT_EQ(cdcResizeFromTwoInputs(0, nullptr, stripes.data(), nullptr, org2.data(), nullptr, nullptr, nullptr, 0,
                                     nullptr, nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, 12, 0, 4, 12, 6, 1, 6, 100, 1.0f, 1.0f),
              1);
    EXPECT_EQ(org2[0], 120);   // the 2 x 2 case mixes them
}

TEST(Resize, TwoInputsJoinKeptLinesAndStrip) {
    const int w = 30;
    Bytes prev(static_cast<size_t>(w) * 3, 10), cur(static_cast<size_t>(w) * 6, 250);
    std::vector<const uint8_t *> rows(6);
    for (int y = 0; y < 6; ++y) rows[y] = cur.data() + static_cast<size_t>(y) * w;
    Bytes org(10 * 3), lum(10 * 3);
    std::vector<int32_t> comp(w, 2);
    ASSERT_EQ(cdcResizeFromTwoInputs_2D(0, prev.data(), rows.data(), nullptr, org.data(), lum.data(), nullptr, comp.data(),
                                        0, nullptr, nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, w, 3, 6, w, 10, 3, 10, 100,
                                        3.0f, 3.0f),
              1);
    EXPECT_EQ(org[0], 10);      // sample line 0 lies in the kept lines
    EXPECT_EQ(org[10], 250);    // sample line 1 is the strip's first line
    EXPECT_EQ(lum[10], 252);    // compensation added: (2 * (2 + 2) + 4 * 250) >> 2
    // The destination may ask for more than the source holds: reads stay inside.
    Bytes big(40 * 40);
    EXPECT_EQ(cdcResizeFromTwoInputs_2D(0, prev.data(), rows.data(), nullptr, big.data(), nullptr, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, w, 3, 6, w, 40, 40, 40, 100,
                                        3.0f, 3.0f),
              1);
    EXPECT_EQ(cdcResizeFromTwoInputs_2D(0, nullptr, rows.data(), nullptr, big.data(), nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, w, 0, 6, w - 1, 10, 2, 10, 100, 3.0f, 3.0f),
              -2);   // a stride below the width
}

// The colour resampler (vector rows where the processor has them, the scalar
// rows otherwise) against the formulas written out per pixel: luminance of
// each of the four samples shifted before the sum, chrominance of the two
// left samples, both grids, 3- and 4-byte pixels in two channel orders;
// with a column map the vector and scalar rows give the same bytes.
TEST(Resize, ColourRowsMatchTheFormula) {
    const int W = 91, H = 37;
    struct Case {
        int ch, seq;
        float scale;
        bool chroma, lum, map;
        int32_t cbStep = 5, crStep = -3;
        int badRight = -1;  // with map: only this column maps to its right neighbour
    };
    const Case cases[] = {{3, 1, 3.0f, true, true, false},
                          {3, 3, 2.5f, true, false, false},
                          {4, 2, 3.0f, false, true, false},
                          {4, 4, 1.7f, true, true, false},
                          {3, 1, 3.0f, true, true, true},
                          {4, 2, 2.5f, true, true, true},
                          // no chrominance: the rows of four pixels at a time
                          {3, 1, 3.0f, false, true, false},
                          {3, 3, 1.5f, false, false, false},
                          {3, 1, 3.0f, false, true, true},
                          {4, 4, 2.5f, false, true, true},
                          // calibration steps that carry magnitudes across the cap of 182
                          {3, 1, 3.0f, true, true, false, 120, -140},
                          {3, 3, 2.0f, true, false, false, -170, 60},
                          {4, 2, 3.0f, true, true, false, 90, 150},
                          // pixel pairs two by two in 16 bytes of a line (steps of 2 and 3 columns)
                          {3, 1, 2.0f, true, true, false},
                          {4, 2, 2.0f, true, true, false, -60, 170},
                          {4, 4, 2.0f, false, false, false},
                          // one right sample replaced inside the line: the groups of eight
                          // on either side read two by two, the one holding it not
                          {3, 1, 2.0f, true, true, true, 5, -3, 41},
                          {4, 2, 2.0f, false, true, true, 5, -3, 17}};
    for (const Case &c : cases) {
        Bytes src(static_cast<size_t>(W) * H * c.ch);
        uint32_t r = 11;
        for (auto &v : src) v = static_cast<uint8_t>((r = r * 1664525u + 1013904223u) >> 24);
        std::vector<int32_t> comp(W);
        for (int x = 0; x < W; ++x) comp[static_cast<size_t>(x)] = (x % 7) - 3;
        std::vector<uint16_t> map(W);
        for (int x = 0; x < W; ++x)
            map[static_cast<size_t>(x)] =
                static_cast<uint16_t>((c.badRight < 0 ? x % 10 == 4 : x == c.badRight) ? x + 1 : x);
        int32_t dw = 0, dh = 0;
        ASSERT_EQ(cdcGetResizeInfo(W, H, H, 0, &dw, &dh, nullptr, nullptr, c.scale, c.scale), 1);
        const size_t n = static_cast<size_t>(dw) * dh;
        Bytes org[2], lum[2], chr[2];
        for (int vec = 0; vec < 2; ++vec) {
            org[vec].assign(n, 0), lum[vec].assign(n, 0), chr[vec].assign(n, 0);
            qxCpuUseVectors(vec == 1);
            const int32_t res =
                cdcResizeFromTwoInputs(c.chroma, nullptr, src.data(), c.map ? map.data() : nullptr, org[vec].data(),
                                       c.lum ? lum[vec].data() : nullptr, c.chroma ? chr[vec].data() : nullptr,
                                       comp.data(), 0, nullptr, nullptr, nullptr, nullptr, c.cbStep, c.crStep, 8, c.ch,
                                       c.seq, W, 0, H, W * c.ch, dw, dh, dw, 100, c.scale, c.scale);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
        }
        EXPECT_EQ(org[0], org[1]) << c.ch << " " << c.seq << " " << c.scale;
        EXPECT_EQ(lum[0], lum[1]);
        EXPECT_EQ(chr[0], chr[1]);
        if (c.map) continue;
        int32_t pos[4] = {0, 0, 0, 0};
        ASSERT_EQ(cdcGetRGBChannelSequence(c.ch, c.seq, pos), 1);
        const int px = static_cast<int>(c.scale * 100.0f);
        const int64_t unit = px % 100 == 0 ? 1 : 4096;
        const int64_t step = static_cast<int64_t>(c.scale * static_cast<float>(unit));
        const int shift = unit == 1 ? 0 : 12;
        auto P = [&](int64_t y, int64_t x, int k) { return src[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * c.ch + pos[k]]; };
        auto Y = [&](int64_t y, int64_t x) { return (306 * P(y, x, 0) + 601 * P(y, x, 1) + 116 * P(y, x, 2)) >> 10; };
        auto Cb = [&](int64_t y, int64_t x) { return (-172 * P(y, x, 0) - 338 * P(y, x, 1) + 510 * P(y, x, 2)) >> 10; };
        auto Cr = [&](int64_t y, int64_t x) { return (512 * P(y, x, 0) - 429 * P(y, x, 1) - 82 * P(y, x, 2)) >> 10; };
        int diff = 0;
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i) {
                const int64_t y0 = std::min<int64_t>((j * step) >> shift, H - 1), y1 = std::min<int64_t>(y0 + 1, H - 1);
                const int64_t x0 = std::min<int64_t>((i * step) >> shift, W - 1), x1 = std::min<int64_t>(x0 + 1, W - 1);
                const int s = Y(y0, x0) + Y(y0, x1) + Y(y1, x0) + Y(y1, x1);
                const size_t at = static_cast<size_t>(j) * dw + i;
                diff += org[1][at] != s >> 2;
                if (c.lum) diff += lum[1][at] != std::clamp((2 * (comp[x0] + comp[x1]) + s) >> 2, 0, 255);
                if (c.chroma) {
                    const int ca = (Cb(y0, x0) + Cb(y1, x0) + 2 * c.cbStep) >> 1;
                    const int cr = (Cr(y0, x0) + Cr(y1, x0) + 2 * c.crStep) >> 1;
                    const int m = std::min(182, static_cast<int>(std::sqrt(static_cast<double>(ca * ca + cr * cr))));
                    diff += chr[1][at] != m;
                }
            }
        EXPECT_EQ(diff, 0) << c.ch << " " << c.seq << " " << c.scale;
    }
}

TEST(Resize, InfraredLikeImage) {
    Bytes lum = {10, 200, 30, 40}, chr = {0, 90, 0, 0}, ir(4);
    ASSERT_EQ(cdcConvertImageIntoIRImage(1, lum.data(), chr.data(), ir.data(), 8, 2, 1, 1, 2, 100, 80), 1);
    EXPECT_EQ(ir[0], 245);
    EXPECT_EQ(ir[1], 0);     // coloured
    EXPECT_EQ(ir[2], 225);   // extra line: inverted, not masked
    EXPECT_EQ(cdcConvertImageIntoIRImage(0, lum.data(), nullptr, ir.data(), 16, 2, 1, 0, 2, 100, 0), -4);
    EXPECT_EQ(cdcConvertImageIntoIRImage(1, lum.data(), nullptr, ir.data(), 8, 2, 1, 0, 2, 100, 0), -2);
}

// A w x h 8-bit plane with a horizontal step from `top` to `bottom` below row k.
Bytes Step(int w, int h, int k, uint8_t top, uint8_t bottom) {
    Bytes p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::memset(&p[static_cast<size_t>(y) * w], y <= k ? top : bottom, w);
    return p;
}

int CountBits(const Bytes &m, uint8_t bits) {
    int n = 0;
    for (uint8_t v : m) n += (v & bits) != 0;
    return n;
}

TEST(EdgeMaps, DocEdgesStepStrengthAndDirection) {
    const int w = 40, h = 12;
    struct Case { uint8_t a, b; uint8_t bit; } cases[] = {
        // d = 18: t1 = 34, t6 = 43 on three-column sums of the step.
        {100, 112, 0x80},   // 3 * 12 = 36: between t1 and t6
        {100, 120, 0x40},   // 60: strong
        {100, 103, 0x00},   // 9: below the low threshold
    };
    for (const auto &c : cases) {
        Bytes src = Step(w, h, 5, c.a, c.b), map(src.size(), 0);
        ASSERT_EQ(cdcGetDocEdges(0, 0, 0, 4, src.data(), w, h, w, map.data(), w, h, w, 0, 0, 18, 18, 0, 0, 0, nullptr, nullptr), 1);
        for (int y = 0; y < h; ++y) {
            const uint8_t v = map[static_cast<size_t>(y) * w + 20];
            EXPECT_EQ(v, (y == 5 || y == 6) ? c.bit : 0) << int(c.b) << " row " << y;
        }
        EXPECT_EQ(CountBits(map, 0xC0) & 0, 0);
    }
    // A vertical step is found in the middle columns only with horizontal edges on.
    Bytes v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v[static_cast<size_t>(y) * w + x] = x < 20 ? 100 : 200;
    Bytes m0(v.size(), 0), m1(v.size(), 0);
    cdcGetDocEdges(0, 0, 0, 4, v.data(), w, h, w, m0.data(), w, h, w, 0, 0, 18, 18, 0, 0, 0, nullptr, nullptr);
    cdcGetDocEdges(0, 1, 0, 4, v.data(), w, h, w, m1.data(), w, h, w, 0, 0, 18, 18, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(CountBits(m0, 0xC0), 0);
    EXPECT_GT(CountBits(m1, 0xC0), 0);
    EXPECT_EQ(cdcGetDocEdges(0, 0, 0, 4, v.data(), w, h, w - 1, m0.data(), w, h, w, 0, 0, 18, 18, 0, 0, 0, nullptr, nullptr), -2);
}

TEST(EdgeMaps, BackgroundAndColourFlags) {
    const int w = 20, h = 10;
    Bytes src(static_cast<size_t>(w) * h, 30), map(src.size(), 0);
    for (int y = 3; y < 7; ++y)
        for (int x = 6; x < 14; ++x) src[static_cast<size_t>(y) * w + x] = 200;   // a light patch on a dark background
    ASSERT_EQ(cdcGetDocEdges(1, 1, 0, 2, src.data(), w, h, w, map.data(), w, h, w, 1, 30, 18, 18, 0, 0, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(map[static_cast<size_t>(4) * w + 9] & 0x20);
    EXPECT_FALSE(map[static_cast<size_t>(1) * w + 2] & 0x20);
    // Chrominance: a pixel whose only coloured neighbours are above and below counts 2.
    Bytes chr(25, 0), cm(25, 0);
    chr[12] = chr[7] = chr[17] = 100;
    ASSERT_EQ(cdcGetEdgesChrominance(chr.data(), cm.data(), 5, 5, 5, 5, 50), 1);
    EXPECT_EQ(cm[12], 0);
    chr[11] = chr[13] = 100;
    ASSERT_EQ(cdcGetDocEdgesChrominance(chr.data(), 5, 5, 5, cm.data(), 5, 5, 5, 50), 1);
    EXPECT_EQ(cm[12], 0x10);
    // Region filter: an edge with no 0x30 pixel around loses 0xC0 only.
    Bytes e(100, 0);
    e[55] = 0x83;
    ASSERT_EQ(cdcGetDocBGRegionEdgesOnly(5, 2, 0.7, 5, 2, 0.7, 10, 10, e.data(), 10, e.data(), 10), 1);
    EXPECT_EQ(e[55], 0x03);
    e[55] = 0x83;
    ASSERT_EQ(cdcGetDocBGRegionEdgesOnly(5, 2, 0.0, 5, 2, 0.0, 10, 10, e.data(), 10, e.data(), 10), 1);
    EXPECT_EQ(e[55], 0x83);
    // Gray input to the colour test warns and leaves the map.
    EXPECT_EQ(cdcGetRGBChEdges(src.data(), map.data(), 1, w, h, w, w, 0, 1, 10, 0, 255), 1);
}

// The background mark of the document edge map with and without vector
// rows gives the same map, checked against the 3 x 3 count written out, on
// a noisy page around the threshold and for backgrounds at both ends.
TEST(EdgeMaps, BackgroundMarkMatchesTheCount) {
    const int w = 77, h = 23;
    for (int bg : {30, 128, 250}) {
        Bytes src(static_cast<size_t>(w) * h);
        uint32_t r = 3 + static_cast<uint32_t>(bg);
        for (auto &v : src) v = static_cast<uint8_t>(std::clamp(bg - 60 + static_cast<int>((r = r * 1664525u + 1013904223u) >> 25), 0, 255));
        Bytes maps[2];
        for (int vec = 0; vec < 2; ++vec) {
            maps[vec].assign(src.size(), 0);
            qxCpuUseVectors(vec == 1);
            const int32_t res = cdcGetDocEdges(1, 1, 0, 2, src.data(), w, h, w, maps[vec].data(), w, h, w, 1, bg, 18, 18,
                                               0, 0, 0, nullptr, nullptr);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
        }
        EXPECT_EQ(maps[0], maps[1]) << bg;
        const int tM = std::min(18 + 24, 56);
        auto off = [&](int y, int x) { return std::abs(bg - src[static_cast<size_t>(y) * w + x]) > tM; };
        int diff = 0;
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 2; x <= w - 3; ++x) {
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) n += off(y + dy, x + dx);
                diff += ((maps[1][static_cast<size_t>(y) * w + x] & 0x20) != 0) != (off(y, x) && n >= 5);
            }
        EXPECT_EQ(diff, 0) << bg;
    }
}

TEST(EdgeMaps, InfraredEdgesNeedDarkPixelsAndMergeGates) {
    const int w = 20, h = 10;
    Bytes ir = Step(w, h, 4, 230, 40), map(ir.size(), 0);
    ASSERT_EQ(cdcGetDocIREdges(1, 0, 1, 176, ir.data(), w, h, w, map.data(), w, h, w), 1);
    EXPECT_GT(CountBits(map, 0xC0), 0);
    Bytes none(ir.size(), 0);
    ASSERT_EQ(cdcGetDocIREdges(1, 0, 1, 0, ir.data(), w, h, w, none.data(), w, h, w), 1);
    EXPECT_EQ(CountBits(none, 0xF0), 0);   // level 0 masks every difference
    Bytes edge(ir.size(), 0x80);
    ASSERT_EQ(cdcMergeIREdges(map.data(), edge.data(), w, h, w), 1);
    EXPECT_EQ(edge[0], 0);   // no IR flag: cleared
}

TEST(EdgeCleanup, RemovalLinesAndMasks) {
    const int w = 10, h = 10;
    Bytes m(100, 0xFF);
    cdcRemoveLastEdgeBottom(m.data(), w, h, w, 0, 0.0, 50, 6, 0.0);   // y0 beyond H = 6
    for (int y = 0; y < h; ++y) EXPECT_EQ(m[static_cast<size_t>(y) * w + 3], y < 6 ? 0 : 0xFF) << y;
    Bytes s(100, 0xFF);
    cdcRemoveEdgeSide(s.data(), w, h, w, 0.0, 4, 5);
    for (int x = 0; x < w; ++x) EXPECT_EQ(s[static_cast<size_t>(7) * w + x], x < 4 ? 0xFF : 0) << x;
    // An empty bottom: the first window qualifies, clearing from y - 8.
    Bytes b(static_cast<size_t>(100) * 40, 0x80);
    for (size_t i = static_cast<size_t>(100) * 20; i < b.size(); ++i) b[i] = 0;
    cdcSeekAndRemoveEdgeBottom(b.data(), 100, 40, 100, 0.0, 50, 39, 10, 12, 5, 4, 4);
    // y = 40 - 1 - 5 = 34; bottom = 26: rows from 26 down are cleared.
    EXPECT_EQ(b[static_cast<size_t>(19) * 100 + 50], 0x80);
    Bytes d(25, 0), e2(25, 0);
    d[12] = 1;
    ASSERT_EQ(cdcDilateMask(d.data(), e2.data(), 5, 5, 5, 5, 1, 1), 1);
    EXPECT_EQ(CountBits(e2, 1), 9);
    ASSERT_EQ(cdcErodeMask(e2.data(), e2.data(), 5, 5, 5, 5, 1, 1), 1);
    EXPECT_EQ(CountBits(e2, 1), 1);
    EXPECT_EQ(e2[12], 1);
    Bytes c(25, 0);
    c[0] = c[5] = c[10] = 2;   // a column from the top row down
    c[12 + 1] = 2;             // a blob that does not touch the border
    ASSERT_EQ(cdcRemoveImageBorder(c.data(), c.data(), 5, 5, 5, 5, 2, 9), 1);
    EXPECT_EQ(c[10], 9);
    EXPECT_EQ(c[13], 2);
    EXPECT_EQ(cdcDilateMask(d.data(), e2.data(), 5, 5, 4, 5, 1, 1), -2);
}

}  // namespace

// The vertical-step map with 16-pixel rows against the scalar rows: a width
// that leaves a scalar tail, thresholds below 0, inside and past the byte
// range, with and without the background mark, ORed into a map that
// already holds bits.
TEST(EdgeMaps, DocEdgesVVectorRowsMatchScalar) {
    const int W = 61, H = 23;
    Bytes src(static_cast<size_t>(W) * H);
    uint32_t r = 3;
    for (auto &v : src) v = static_cast<uint8_t>((r = r * 1664525u + 1013904223u) >> 24);
    struct Case {
        int32_t lumDiff, bgLum, mark, skip;
    };
    const Case cases[] = {{0, 30, 1, 0}, {3, 30, 0, 0}, {30, 100, 1, 0}, {30, 100, 1, 1}, {-20, 0, 1, 0},
                          {300, 250, 1, 0}, {80, 180, 1, 0}};
    for (const Case &c : cases) {
        Bytes map[2];
        for (int vec = 0; vec < 2; ++vec) {
            map[vec].assign(static_cast<size_t>(W) * H, 0);
            for (size_t i = 0; i < map[vec].size(); ++i) map[vec][i] = static_cast<uint8_t>((i * 37) & 0x11);
            qxCpuUseVectors(vec == 1);
            const int32_t res = cdcGetDocEdgesV(src.data(), W, H, W, map[vec].data(), W, H, W, c.mark, c.bgLum,
                                                c.lumDiff, c.skip);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
        }
        EXPECT_EQ(map[0], map[1]) << "lumDiff " << c.lumDiff << " bg " << c.bgLum;
    }
}

// The document edge map with 16-column vector rows against the scalar rows,
// on flat planes with faint noise and single features (dots, short
// vertical and horizontal strokes from below the low threshold to strong)
// at every column of a group: low thresholds at and below zero, wide and
// narrow margins, both edge directions and a width with a scalar tail.
TEST(EdgeMaps, DocEdgesVectorColumnsMatchScalar) {
    const int W = 203, H = 41;
    Bytes src(static_cast<size_t>(W) * H);
    uint32_t r = 11;
    for (auto &v : src) v = static_cast<uint8_t>(120 + ((r = r * 1664525u + 1013904223u) >> 30));
    auto px = [&](int y, int x) -> uint8_t & { return src[static_cast<size_t>(y) * W + x]; };
    for (int x = 3; x < W - 3; x += 7) {
        const int y = 3 + (x * 5) % (H - 8);
        const int amp = 6 + (x % 23) * 3;  // from below the low threshold to strong
        switch (x % 3) {
        case 0: px(y, x) = static_cast<uint8_t>(120 + amp); break;
        case 1:
            for (int k = 0; k < 3; ++k) px(y + k, x) = static_cast<uint8_t>(120 - amp / 2);  // vertical stroke
            break;
        default:
            for (int k = 0; k < 3; ++k) px(y, x + k) = static_cast<uint8_t>(120 + amp / 3);  // horizontal stroke
        }
    }
    struct Case {
        int32_t narrow, margin, horizontal, lumDiff, lumDiffV;
    };
    const Case cases[] = {{1, 0, 1, 18, 18}, {0, 9, 1, 12, 30},  {0, 2, 0, 18, 18},  {1, 0, 1, 3, 3},
                          {1, 0, 1, 40, 0},  {0, 30, 1, 25, -4}, {1, 0, 1, -20, -20}};
    for (const Case &c : cases) {
        Bytes map[2];
        for (int vec = 0; vec < 2; ++vec) {
            map[vec].assign(src.size(), 0);
            qxCpuUseVectors(vec == 1);
            const int32_t res =
                cdcGetDocEdges(0, c.horizontal, c.narrow, c.margin, src.data(), W, H, W, map[vec].data(), W, H, W, 0, 0,
                               c.lumDiff, c.lumDiffV, 0, 0, 0, nullptr, nullptr);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
        }
        EXPECT_GT(CountBits(map[0], 0xC0), 20) << c.lumDiff;
        EXPECT_EQ(map[0], map[1]) << "margin " << c.margin << " lumDiff " << c.lumDiff << "/" << c.lumDiffV;
    }
}

// The strip's colour flags with 16-pixel rows against the scalar rows:
// sparse colour on a plane a few rows high (the top and bottom rows read
// themselves), widths with and without a scalar tail, thresholds below 0,
// inside and past the byte range, into a map that already holds bits.
TEST(EdgeMaps, ChrominanceVectorRowsMatchScalar) {
    struct Case {
        int w, h, threshold;
    };
    const Case cases[] = {{53, 9, 60}, {35, 1, 60}, {34, 2, 100}, {18, 5, 0}, {53, 9, -3}, {53, 9, 254}, {53, 9, 300}};
    for (const Case &c : cases) {
        Bytes chr(static_cast<size_t>(c.w) * c.h);
        uint32_t r = 5 + static_cast<uint32_t>(c.w);
        for (auto &v : chr) {
            r = r * 1664525u + 1013904223u;
            v = (r >> 29) < 3 ? static_cast<uint8_t>(r >> 20) : static_cast<uint8_t>(r >> 27);  // 3 in 8 coloured
        }
        Bytes map[2];
        for (int vec = 0; vec < 2; ++vec) {
            map[vec].assign(chr.size(), 0);
            for (size_t i = 0; i < map[vec].size(); ++i)
                map[vec][i] = static_cast<uint8_t>((i * 29) % 7 == 0 ? 0x90 : 0x01);
            qxCpuUseVectors(vec == 1);
            const int32_t res =
                cdcGetDocEdgesChrominance(chr.data(), c.w, c.h, c.w, map[vec].data(), c.w, c.h, c.w, c.threshold);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
        }
        EXPECT_EQ(map[0], map[1]) << c.w << " x " << c.h << " threshold " << c.threshold;
        if (c.threshold == 60 && c.h > 1) EXPECT_GT(CountBits(map[1], 0x10), CountBits(map[1], 0x80) + 5);
    }
}
