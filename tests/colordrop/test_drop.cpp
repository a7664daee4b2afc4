// Colour dropout and keep: the single- and multi-colour workers, the
// dispatchers, colour drop by detected colours and the stages of automatic
// colour dropout, on small pages whose every output pixel is known.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "colordrop/CDLib.h"
#include "colordrop/ChannelDrop.h"
#include "colordrop/DropDistance.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "quenderlux.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A colour page of w x h with the given pixel colours cycling along rows.
struct ColourPage {
    int w, h, stride;
    std::vector<uint8_t> px;
    NIDATA ni{};
    ColourPage(int width, int height, std::initializer_list<Rgb> colours, int pad = 0)
        : w(width), h(height), stride(3 * width + pad), px(static_cast<size_t>(stride) * height, 0xAB) {
        const std::vector<Rgb> c(colours);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb &k = c[static_cast<size_t>(x + y) % c.size()];
                uint8_t *p = &px[static_cast<size_t>(y) * stride + 3 * x];
                p[0] = k.r, p[1] = k.g, p[2] = k.b;
            }
        ni.InImage.ScanMode = QX_MODE_RGB;
        ni.InImage.BitsPerPixel = 24;
        ni.InImage.Channels = 3;
        ni.InImage.Pixel = static_cast<uint32_t>(w);
        ni.InImage.Line = static_cast<uint32_t>(h);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
        ni.InImage.XRes = ni.InImage.YRes = 300;
        ni.OutImage.ImageHeight = static_cast<uint32_t>(h);
    }
    const uint8_t *at(int x, int y) const { return &px[static_cast<size_t>(y) * stride + 3 * x]; }
};

int Luma(const uint8_t *p) { return (3 * p[0] + 6 * p[1] + p[2]) / 10; }

TEST(Hsv, DegreeAnd1536Scales) {
    struct Case {
        int r, g, b, h, s, v;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},       {255, 255, 255, 0, 0, 100}, {255, 0, 0, 0, 100, 100},
        {0, 255, 0, 120, 100, 100}, {0, 0, 255, 240, 100, 100}, {255, 0, 255, 300, 100, 100},
        {0, 255, 255, 180, 100, 100}, {255, 255, 0, 60, 100, 100}, {200, 100, 50, 20, 75, 78},
    };
    for (const auto &c : cases) {
        int h, s, v;
        RgbToHsvDegree(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
    uint32_t h, s, v;
    RgbToHsv1536(1, 1, 1, &h, &s, &v);
    EXPECT_EQ(v, 0u);   // value slightly below M
    RgbToHsv1536(255, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(s, 255u);
    EXPECT_EQ(v, 255u);
    RgbToHsv1536(0, 0, 255, &h, &s, &v);
    EXPECT_EQ(h, 1024u);
}

TEST(Hsv, BoxesOfNeutralAndZeroToleranceColours) {
    hsvRange r{};
    MakeHsvRange(128, 128, 128, 30, &r);   // neutral: +-179 degrees around hue 0
    EXPECT_EQ(r.wHueStart, (3600 - 1790) * 1536 / 3600);
    EXPECT_GT(r.wHueStart, r.wHueEnd);     // a wrapping box
    EXPECT_EQ(r.wHueEnd, 1790 * 1536 / 3600);
    EXPECT_EQ(r.byValueStart, (501 - 99) * 255 / 1000);
    EXPECT_EQ(r.byValueEnd, (501 + 99) * 255 / 1000);
    EXPECT_EQ(r.bySatStart, 0);
    // A coloured colour with tolerance 0: one end above the other, a box
    // that holds every hue but the colour's own.
    MakeHsvRange(255, 0, 0, 0, &r);
    EXPECT_EQ(r.wHueStart, 0);
    EXPECT_EQ(r.wHueEnd, 0);
    EXPECT_FALSE(InHsvRange(r, 0, 255, 255));   // equal ends hold no hue
    MakeHsvRange(0, 0, 255, 0, &r);
    EXPECT_EQ(r.wHueStart, 1024);
    EXPECT_EQ(r.wHueEnd, 1024);
    MakeHsvRange(200, 40, 40, 20, &r);
    EXPECT_TRUE(InHsvRange(r, 0, 203, 200));
    EXPECT_FALSE(InHsvRange(r, 512, 203, 200));
}

// The custom-colour drop of filter 4 against the box test of every pixel's
// 1536-step HSV triple (RgbToHsv1536, InHsvRange), on a page of every red and
// green with sixteen blues and some random colours, for boxes that wrap, are
// neutral, hold no hue or reach the ends of value and saturation.
TEST(Hsv, CustomDropMatchesTheBoxOfEveryPixel) {
    const int w = 1024, h = 1088;
    ColourPage page(w, h, {{0, 0, 0}});
    uint32_t seed = 99;
    for (int i = 0; i < w * h; ++i) {
        uint8_t *p = &page.px[3 * static_cast<size_t>(i)];
        if (i < w * 1024) {
            p[0] = static_cast<uint8_t>(i & 255), p[1] = static_cast<uint8_t>((i >> 8) & 255);
            p[2] = static_cast<uint8_t>((i >> 16) * 17);
        } else {
            seed = seed * 1664525u + 1013904223u;
            p[0] = static_cast<uint8_t>(seed >> 8), p[1] = static_cast<uint8_t>(seed >> 16),
            p[2] = static_cast<uint8_t>(seed >> 24);
        }
    }
    page.ni.OutImage.Gray.ColorFilter = 4;
    const DROPCOLOR colours[] = {{215, 40, 45, 30, 250, {}}, {40, 160, 60, 10, 255, {}}, {128, 128, 128, 30, 240, {}},
                                 {0, 0, 255, 0, 255, {}},    {255, 0, 0, 60, 255, {}},   {20, 20, 200, 100, 255, {}},
                                 {250, 250, 5, 45, 255, {}}, {3, 2, 1, 20, 255, {}}};
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    int droppedAll = 0;
    for (const DROPCOLOR &c : colours) {
        ASSERT_EQ(MultiDropOutGray(page.px.data(), out.data(), &page.ni, &c), 0);
        hsvRange rg{};
        MakeHsvRange(c.Drop_R, c.Drop_G, c.Drop_B, c.Tolerance, &rg);
        size_t dropped = 0;
        for (int i = 0; i < w * h; ++i) {
            const uint8_t *p = &page.px[3 * static_cast<size_t>(i)];
            uint32_t hh, ss, vv;
            RgbToHsv1536(p[0], p[1], p[2], &hh, &ss, &vv);
            const bool in = InHsvRange(rg, hh, ss, vv);
            dropped += in;
            const int L = c.BackgroundLevel, y = Luma(p);  // the white point of the colour's pass
            const uint8_t want = in ? c.BackgroundLevel : static_cast<uint8_t>(y < L ? y * 255 / L : 255);
            ASSERT_EQ(out[static_cast<size_t>(i)], want)
                << "colour " << int(c.Drop_R) << "," << int(c.Drop_G) << "," << int(c.Drop_B) << " pixel " << int(p[0])
                << "," << int(p[1]) << "," << int(p[2]);
        }
        droppedAll += dropped > 0;
    }
    EXPECT_EQ(droppedAll, 7);  // (0, 0, 255) with tolerance 0 holds no hue
}

TEST(SingleColourWorkers, PurePrimaryWithZeroToleranceCopiesItsChannel) {
    ColourPage page(17, 5, {{10, 200, 30}, {250, 5, 90}, {0, 0, 0}, {255, 255, 255}, {77, 88, 99}});
    const struct {
        Rgb c;
        int channel;
    } cases[] = {{{255, 0, 0}, 0}, {{0, 255, 0}, 1}, {{0, 0, 255}, 2}};
    for (const auto &c : cases) {
        page.ni.OutImage.Gray.ColorFilter = 4;
        page.ni.OutImage.Gray.RDropValue = c.c.r;
        page.ni.OutImage.Gray.GDropValue = c.c.g;
        page.ni.OutImage.Gray.BDropValue = c.c.b;
        page.ni.OutImage.Gray.DropTolerance = 0;
        std::vector<uint8_t> out(17 * 5);
        ASSERT_EQ(DropOutGray(page.px.data(), out.data(), &page.ni), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 17; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * 17 + x], page.at(x, y)[c.channel]);
    }
}

TEST(SingleColourWorkers, WhitePointThresholdsAndShortRows) {
    ColourPage page(12, 4, {{30, 60, 90}, {200, 40, 40}, {240, 240, 240}});
    std::vector<uint8_t> out(12 * 4);
    page.ni.OutImage.Gray.ColorFilter = 0;
    page.ni.OutImage.Gray.BackgroundLevel = 0;   // every byte white
    DropOutGray(page.px.data(), out.data(), &page.ni);
    EXPECT_EQ(std::count(out.begin(), out.end(), 255), 48);
    page.ni.OutImage.Gray.BackgroundLevel = 255;   // identity
    KeepOnGray(page.px.data(), out.data(), &page.ni);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(out[static_cast<size_t>(x)], Luma(page.at(x, 0)));
    // Red channel drop removes (200, 40, 40) but never with threshold 255.
    page.ni.OutImage.Gray.ColorFilter = 1;
    page.ni.OutImage.Gray.DropThreshold = 100;
    DropOutGray(page.px.data(), out.data(), &page.ni);
    EXPECT_EQ(out[1], 255);
    page.ni.OutImage.Gray.DropThreshold = 255;
    DropOutGray(page.px.data(), out.data(), &page.ni);
    EXPECT_EQ(out[1], Luma(page.at(1, 0)));
    // Rows holding fewer pixels than the output get a white margin.
    page.ni.InImage.BytesPerLine = 3 * 8;
    page.ni.OutImage.Gray.ColorFilter = 0;
    DropOutGray(page.px.data(), out.data(), &page.ni);
    for (int x = 8; x < 12; ++x) EXPECT_EQ(out[static_cast<size_t>(x)], 255);

    // 1-bit threshold 0 makes every pixel white; filter 4 with threshold 2 too.
    page.ni.InImage.BytesPerLine = static_cast<uint32_t>(page.stride);
    page.ni.OutImage.BW.BytesPerLine = 2;
    std::vector<uint8_t> bits(2 * 4, 0);
    for (int f : {0, 1, 4}) {
        page.ni.OutImage.BW.ColorFilter = static_cast<uint8_t>(f);
        page.ni.OutImage.BW.Threshold = static_cast<uint8_t>(f == 4 ? 2 : 0);
        page.ni.OutImage.BW.Background = 255;
        ASSERT_EQ(DropOutBW(page.px.data(), bits.data(), &page.ni), 0);
        for (uint8_t b : bits) EXPECT_EQ(b, 0xFF) << f;
    }
}

TEST(SingleColourWorkers, KeepOnBWMakesNeutralsBlackForAHueZeroColour) {
    // Custom red with tolerance 10: black, gray and white have hue 0 and lie
    // inside the window, so the keep worker makes them all black.
    ColourPage page(8, 1, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {0, 200, 0}});
    page.ni.OutImage.BW.ColorFilter = 4;
    page.ni.OutImage.BW.RDropValue = 255;
    page.ni.OutImage.BW.DropTolerance = 10;
    page.ni.OutImage.BW.Threshold = 128;
    page.ni.OutImage.BW.BytesPerLine = 1;
    uint8_t bits = 0;
    ASSERT_EQ(KeepOnBW(page.px.data(), &bits, &page.ni), 0);
    EXPECT_EQ(bits, 0x11);   // only the green pixels (3 and 7) white
}

TEST(Dispatch, OutputChoiceNullBufferAndRestoredFields) {
    ColourPage page(16, 6, {{220, 40, 40}, {30, 30, 30}, {245, 245, 245}});
    std::vector<uint8_t> out(16 * 6, 0x5C);
    int64_t status = 7;
    page.ni.OutImage.OutMode = 0;
    EXPECT_EQ(DoAdvColorDrop(page.px.data(), out.data(), &page.ni, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out[0], 0x5C);
    EXPECT_EQ(DoAdvColorDrop(page.px.data(), nullptr, &page.ni, &status), ERR_LOWMEMORY);
    EXPECT_EQ(status, ERR_LOWMEMORY);

    // OutMode 3: gray only.
    page.ni.OutImage.OutMode = 3;
    page.ni.OutImage.Gray.Mode = 2;
    page.ni.OutImage.Gray.AdvDrop = 1;
    page.ni.OutImage.Gray.ColorFilter = 1;
    page.ni.OutImage.Gray.DropThreshold = 50;
    page.ni.OutImage.Gray.BackgroundLevel = 255;
    ASSERT_EQ(DoAdvColorDrop(page.px.data(), out.data(), &page.ni, &status), 0);
    EXPECT_EQ(+page.ni.OutImage.ImageWidth, 16u);
    EXPECT_EQ(out[0], 255);   // the red pixel dropped
    EXPECT_EQ(out[1], 30);

    // Dynamic 1-bit with photo mode: the document tone still runs, and the
    // gray sub-record is back at its entry values.
    page.ni.OutImage.OutMode = 1;
    page.ni.OutImage.BW.Mode = 1;
    page.ni.OutImage.BW.AdvDrop = 1;
    page.ni.OutImage.BW.ColorFilter = 1;
    page.ni.OutImage.BW.DropThreshold = 50;
    page.ni.OutImage.BW.BytesPerLine = 2;
    page.ni.OutImage.Gray.Mode = 1;
    page.ni.OutImage.Gray.FillValue = 17;
    page.ni.OutImage.Gray.RDropValue = 9;
    const auto gray = page.ni.OutImage.Gray;
    const auto in = page.ni.InImage;
    ASSERT_EQ(DoAdvColorDrop(page.px.data(), out.data(), &page.ni, &status), 0);
    EXPECT_EQ(std::memcmp(&gray, &page.ni.OutImage.Gray, sizeof gray), 0);
    EXPECT_EQ(std::memcmp(&in, &page.ni.InImage, sizeof in), 0);
    EXPECT_EQ(+page.ni.OutImage.ImageWidth, 16u);

    // A photo tone that fails (here: a page without pixels) is -4005 with
    // status 0.
    {
        NIDATA empty = page.ni;
        empty.InImage.Pixel = 0;
        empty.OutImage.OutMode = 2;
        empty.OutImage.Gray.Mode = 1;
        status = 9;
        EXPECT_EQ(DoAdvColorDrop(page.px.data(), out.data(), &empty, &status), ERR_NODATA);
        EXPECT_EQ(status, 0);
    }

    // Fixed 1-bit reports BW.BytesPerLine x 8, wider than the page.
    page.ni.OutImage.BW.Mode = 10;
    page.ni.OutImage.BW.BytesPerLine = 3;
    ASSERT_EQ(DoAdvColorKeep(page.px.data(), out.data(), &page.ni, &status), 0);
    EXPECT_EQ(+page.ni.OutImage.ImageWidth, 24u);
}

TEST(CustomMode, BlackColoursLeaveTheListAndPassesMerge) {
    ColourPage page(9, 3, {{200, 30, 30}, {30, 30, 200}, {20, 20, 20}, {250, 250, 250}});
    std::array<DROPCOLOR, 3> list{};
    list[0] = DROPCOLOR{200, 30, 30, 20, 230, {}};
    list[1] = DROPCOLOR{0, 0, 0, 20, 200, {}};
    list[2] = DROPCOLOR{30, 30, 200, 20, 230, {}};
    list[2].Reserved[0] = 0x77;
    CUSTOMCOLORSTRUCTURE cc{};
    cc.DropColor = list.data();
    cc.DropNum = 3;
    page.ni.OutImage.OutMode = 2;
    page.ni.OutImage.Gray.Mode = 2;
    page.ni.OutImage.Gray.AdvDrop = 1;
    page.ni.OutImage.Gray.ColorFilter = 4;
    std::vector<uint8_t> out(9 * 3);
    uint8_t *dst = out.data();
    int64_t status = 5;
    ASSERT_EQ(DoAdvColorDrop_CustomMode(page.px.data(), &dst, &cc, &page.ni, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cc.DropNum, 2);
    EXPECT_EQ(list[1].Drop_B, 200);
    EXPECT_EQ(list[2].Drop_R, 0);
    EXPECT_EQ(list[2].BackgroundLevel, 0);
    EXPECT_EQ(list[2].Reserved[0], 0x77);   // bytes past the fifth untouched
    // Removed pixels carry the colour's white point; paper stretches to 255.
    EXPECT_EQ(out[0], 230);
    EXPECT_EQ(out[1], 230);
    EXPECT_EQ(out[3], 255);
    EXPECT_LT(out[2], 40);

    // Two colours in fixed 1-bit: white where either page is white.
    page.ni.OutImage.OutMode = 1;
    page.ni.OutImage.BW.Mode = 0;
    page.ni.OutImage.BW.ColorFilter = 4;
    page.ni.OutImage.BW.Threshold = 128;
    page.ni.OutImage.BW.BytesPerLine = 2;
    std::vector<uint8_t> bits(2 * 3);
    dst = bits.data();
    ASSERT_EQ(DoAdvColorDrop_CustomMode(page.px.data(), &dst, &cc, &page.ni, &status), 0);
    EXPECT_EQ(bits[0] & 0xF0, 0xD0);   // red, blue and paper white; the dark pixel black

    // All black: DropNum 0 and a plain conversion.
    list[0].Drop_R = list[0].Drop_G = list[0].Drop_B = 0;
    list[1].Drop_R = list[1].Drop_G = list[1].Drop_B = 0;
    page.ni.OutImage.OutMode = 2;
    dst = out.data();
    ASSERT_EQ(DoAdvColorDrop_CustomMode(page.px.data(), &dst, &cc, &page.ni, &status), 0);
    EXPECT_EQ(cc.DropNum, 0);
    EXPECT_EQ(out[0], page.at(0, 0)[0]);   // Color2Gray with filter 4 takes the first byte
}

TEST(DoDropColor, PaperColoursPlanesAndTheDropLine) {
    // Paper (240, 240, 230), red ink (200, 40, 40) and its mixtures with the
    // paper, and black writing (keep colour).
    const int w = 50, h = 20;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        uint8_t *p = &page[3 * static_cast<size_t>(i)];
        const int k = i % 10;
        if (k < 6) p[0] = 240, p[1] = 240, p[2] = 230;
        else if (k < 8) p[0] = 200, p[1] = 40, p[2] = 40;
        else if (k == 8) p[0] = 220, p[1] = 140, p[2] = 135;   // half way along the drop line
        else p[0] = p[1] = p[2] = 20;
    }
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = 3 * w;
    ni.OutImage.OutMode = 2;
    ni.OutImage.Gray.DropThreshold = 10;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0x33);
    uint8_t *dst = out.data();
    uint8_t colours[2 * 16] = {240, 240, 230};   // only the paper
    EXPECT_EQ(DoDropColor(page.data(), w, h, 300, 1, nullptr, 254, colours, 1, 240, 240, 230, 0, 0, 0, 0, &dst, 0, 0,
                          &ni, nullptr),
              1);
    EXPECT_EQ(out[0], 0x33);
    EXPECT_EQ(DoDropColor(page.data(), w, h, 300, 1, nullptr, 254, colours, 0, 240, 240, 230, 0, 0, 0, 0, &dst, 0, 0,
                          &ni, nullptr),
              ERR_NOTSUPPORT);
    uint8_t list[3 * 16] = {};
    list[0] = 240, list[1] = 240, list[2] = 230;
    list[16] = 200, list[17] = 40, list[18] = 40;
    ASSERT_EQ(DoDropColor(page.data(), w, h, 300, 1, nullptr, 254, list, 2, 240, 240, 230, 0, 0, 0, 0, &dst, 0, 0, &ni,
                          nullptr),
              0);
    EXPECT_EQ(list[0], 200);   // the paper entry compacted out
    EXPECT_EQ(ni.OutImage.Gray.Mode, 2);
    for (int i = 0; i < w * h; ++i) {
        const int k = i % 10;
        if (k < 9) ASSERT_EQ(out[static_cast<size_t>(i)], 255) << i;   // paper, ink and mixtures white
        else ASSERT_LT(out[static_cast<size_t>(i)], 64) << i;          // writing stays dark
    }
    // A keep colour on the ink's own line gives no plane: nothing to drop.
    EXPECT_EQ(DoDropColor(page.data(), w, h, 300, 1, nullptr, 254, list, 1, 240, 240, 230, 160, -160, -150, 0, &dst, 0,
                          0, &ni, nullptr),
              1);
}

TEST(DropByDetectedColours, DistanceToGrayTableVectorAndScalar) {
    // Distances 0 to 499 through a 500-entry gray table, rows of every length
    // around the eight-pixel step, with the vector kernels on and off, against
    // a plain lookup; nothing is written past the row.
    std::vector<int32_t> table(500);
    for (size_t v = 0; v < table.size(); ++v) table[v] = static_cast<int32_t>((v * 97 + 13) % 256);
    uint32_t seed = 17;
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{31}, size_t{2480}}) {
        std::vector<int32_t> dist(n);
        for (auto &d : dist) d = static_cast<int32_t>((seed = seed * 1664525u + 1013904223u) >> 8) % 500;
        if (n > 2) dist[0] = 0, dist[n - 1] = 499;
        std::vector<uint8_t> want(n);
        for (size_t x = 0; x < n; ++x) want[x] = static_cast<uint8_t>(table[static_cast<size_t>(dist[x])]);
        for (bool vectors : {true, false}) {
            qxCpuUseVectors(vectors);
            std::vector<uint8_t> got(n + 1, 7);
            colordrop::MapDistances(dist.data(), table.data(), got.data(), n);
            qxCpuUseVectors(true);
            EXPECT_EQ(got[n], 7) << "wrote past the row";
            got.resize(n);
            EXPECT_EQ(got, want) << "width " << n << (vectors ? "" : ", scalar");
        }
    }
}

TEST(DropByDetectedColours, DistanceHistogramVectorAndScalar) {
    // Rows of distances counted by the vector kernel (with the scalar form
    // for the tail it leaves) and by the scalar form alone, against a plain
    // count: lengths around the 32-pixel step and past 255 steps (where the
    // byte lanes are emptied), distances all 0, mostly small, around the small/large
    // border, all large, and long runs of one value.
    if (!qxCpuHas(QXCpu::AVX2)) GTEST_SKIP() << "no AVX2";
    struct Case {
        const char *name;
        uint32_t limit;  // distances drawn from [0, limit)
        int run;         // pixels sharing one draw
    };
    const Case cases[] = {{"paper", 1, 1},   {"small", 8, 1},   {"border", 10, 1},
                          {"mixed", 500, 1}, {"large", 500, 3}, {"runs", 16, 700}};
    uint32_t seed = 5;
    for (const Case &c : cases)
        for (size_t n :
             {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{2480}, size_t{255 * 32 + 40}}) {
            std::vector<uint16_t> d(n);
            uint16_t v = 0;
            for (size_t x = 0; x < n; ++x) {
                if (x % static_cast<size_t>(c.run) == 0)
                    v = static_cast<uint16_t>(((seed = seed * 1664525u + 1013904223u) >> 8) % c.limit);
                d[x] = v;
            }
            if (n > 2) d[0] = 499, d[n - 1] = 7;
            std::vector<uint32_t> want(500, 3), vector(500, 3), scalar(500, 3);
            for (uint16_t e : d) ++want[e];
            const size_t x0 = colordrop::CountDistancesAvx2(d.data(), n, vector.data());
            EXPECT_EQ(x0, n / 32 * 32) << c.name << " width " << n;
            colordrop::CountDistancesScalar(d.data(), x0, n, vector.data());
            colordrop::CountDistancesScalar(d.data(), 0, n, scalar.data());
            EXPECT_EQ(vector, want) << c.name << " width " << n;
            EXPECT_EQ(scalar, want) << c.name << " width " << n << ", scalar";
        }
}

TEST(DropByDetectedColours, MaskedPixelsKeepTheirGreenByte) {
    // Gray output with a detection mask: a pixel whose mask byte is the mask
    // value keeps its green byte, every other pixel is what the drop without a
    // mask gives. Mask values alone, in runs, at both ends of rows and next to
    // other labels, on random colours.
    const int w = 203, h = 9;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h * 3), mask(static_cast<size_t>(w) * h, 0);
    uint32_t seed = 3;
    for (auto &v : page) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    for (size_t i = 0; i < mask.size(); ++i) {
        const size_t x = i % w;
        if (x == 0 || x == w - 1 || i % 37 == 5 || (x >= 40 && x < 57) || i % 11 == 3) mask[i] = 200;
        else if (i % 7 == 0) mask[i] = 199;  // another label
    }
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = 3 * w;
    ni.OutImage.OutMode = 2;
    ni.OutImage.Gray.DropThreshold = 10;  // no darkening
    auto drop = [&](const uint8_t *m) {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0x33);
        uint8_t *dst = out.data();
        uint8_t list[16] = {200, 40, 40};
        EXPECT_EQ(DoDropColor(page.data(), w, h, 300, 1, m, 200, list, 1, 240, 240, 230, 0, 0, 0, 0, &dst, 0, 0, &ni,
                              nullptr),
                  0);
        return out;
    };
    const std::vector<uint8_t> plain = drop(nullptr), masked = drop(mask.data());
    for (size_t i = 0; i < mask.size(); ++i)
        ASSERT_EQ(masked[i], mask[i] == 200 ? page[3 * i + 1] : plain[i]) << "pixel " << i;
}

TEST(DropByDetectedColours, PairOfDropsIsTheMergeOfTwoDrops) {
    // DoDropColorPair against two DoDropColor calls and the merge of their
    // images: 24- and 32-bit pixels (alpha first or last, padded rows), with
    // and without a mask, colour filters 1 and 5, darkening on and off, a list
    // holding the paper colour, vectors on and off; ink everywhere, and ink in
    // short runs on long stretches of paper (which the pair writes white
    // without the second drop). The record after the call is the same too.
    // Where the pair does not apply it writes nothing.
    const int w = 157, h = 23;
    uint32_t seed = 77;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    const struct { int bits, mode; size_t bpp, pad; bool sparse; } layouts[] = {
        {24, QX_MODE_RGB, 3, 0, false}, {32, QX_MODE_RGBA, 4, 0, false}, {32, QX_MODE_RGBA | QX_MODE_ARGB, 4, 0, false},
        {24, QX_MODE_RGB, 3, 5, false}, {24, QX_MODE_RGB, 3, 0, true},   {32, QX_MODE_RGBA, 4, 0, true}};
    for (const auto &lay : layouts) {
        const size_t stride = lay.bpp * w + lay.pad;
        std::vector<uint8_t> page(stride * h), mask(static_cast<size_t>(w) * h, 0);
        for (size_t i = 0; i < page.size(); ++i) {
            const size_t px = (i % stride) / lay.bpp, row = i / stride;
            // Mostly paper, red and blue ink and dark writing, some noise.
            static const uint8_t kinds[5][3] = {{240, 240, 230}, {200, 40, 40}, {50, 60, 190}, {20, 20, 20}, {0, 0, 0}};
            unsigned k = (static_cast<unsigned>(px) * 7 + static_cast<unsigned>(row) * 3) % 9;
            if (lay.sparse && (px % 37 >= 4 || (px / 37 + row) % 3 != 0)) k = 0;
            const uint8_t *c = kinds[k < 5 ? 0 : k - 4];
            page[i] = k == 8 ? static_cast<uint8_t>(rnd()) : c[(i % stride) % lay.bpp % 3];
            // Sparse pages: paper noise growing down the page, so that
            // distances lie on both sides of the last white one.
            if (lay.sparse && k == 0) page[i] = static_cast<uint8_t>(page[i] - rnd() % (4 * row + 1));
        }
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 13 == 4 ? 200 : i % 5 == 0 ? 150 : 0;
        for (int variant = 0; variant < 6; ++variant) {
            const bool masked = variant % 2 == 1;
            const int filter = variant >= 4 ? 5 : 1;
            if (filter == 5 && !masked) continue;
            NIDATA ni{};
            ni.InImage.ScanMode = static_cast<uint8_t>(lay.mode);
            ni.InImage.BitsPerPixel = static_cast<uint8_t>(lay.bits);
            ni.InImage.Pixel = w;
            ni.InImage.Line = h;
            ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
            ni.OutImage.OutMode = 2;
            ni.OutImage.Gray.DropThreshold = variant / 2 == 1 ? 10 : 9;
            const int darken = variant / 2 == 1 ? 0 : 3;
            const uint8_t *m = masked ? mask.data() : nullptr;
            uint8_t list0[6 * 16] = {200, 40, 40}, list1[6 * 16] = {240, 240, 230};  // list 1 starts with the paper
            list1[16] = 50, list1[17] = 60, list1[18] = 190, list1[32] = 180, list1[33] = 70, list1[34] = 60;
            const size_t n = static_cast<size_t>(w) * h;
            NIDATA niPair = ni, niTwo = ni;
            std::vector<uint8_t> img0(n, 0x33), img1(n, 0x44), want(n + 1, 9), got(n + 1, 9);
            uint8_t *d0 = img0.data(), *d1 = img1.data(), *dw = want.data();
            uint8_t c0[6 * 16], c1[6 * 16];
            memcpy(c0, list0, sizeof c0);
            memcpy(c1, list1, sizeof c1);
            ASSERT_EQ(DoDropColor(page.data(), w, h, 300, filter, m, 200, c0, 1, 240, 240, 230, 0, 0, 0, darken, &d0, 0,
                                  0, &niTwo, nullptr),
                      0);
            ASSERT_EQ(DoDropColor(page.data(), w, h, 300, filter, m, 200, c1, 3, 240, 240, 230, 0, 0, 0, darken, &d1, 0,
                                  0, &niTwo, nullptr),
                      0);
            ASSERT_EQ(AutoColorDropout_MergeGray(d0, w, h, d1, &dw, nullptr), 0);
            for (bool vectors : {true, false}) {
                qxCpuUseVectors(vectors);
                NIDATA r = niPair;
                std::fill(got.begin(), got.end(), uint8_t{9});
                const bool taken = DoDropColorPair(page.data(), w, h, filter, m, 200, list0, 1, list1, 3, 240, 240,
                                                   230, 0, 0, 0, darken, got.data(), &r);
                qxCpuUseVectors(true);
                ASSERT_TRUE(taken);
                EXPECT_EQ(got, want) << "layout " << lay.bpp << "/" << lay.mode << " variant " << variant
                                     << (vectors ? "" : ", scalar");
                EXPECT_EQ(memcmp(&r, &niTwo, sizeof r), 0) << "record, variant " << variant;
            }
        }
    }
    // Not applicable: the distance-inverting output, no plane in a list.
    std::vector<uint8_t> page(static_cast<size_t>(w) * h * 3, 240), out(static_cast<size_t>(w) * h, 0x5A);
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = 3 * w;
    ni.OutImage.OutMode = 2;
    uint8_t ink[16] = {200, 40, 40}, paper[16] = {240, 240, 230};
    ni.OutImage.Gray.AdvDrop = 0x20;
    EXPECT_FALSE(DoDropColorPair(page.data(), w, h, 1, nullptr, 254, ink, 1, ink, 1, 240, 240, 230, 0, 0, 0, 0,
                                 out.data(), &ni));
    ni.OutImage.Gray.AdvDrop = 0;
    EXPECT_FALSE(DoDropColorPair(page.data(), w, h, 1, nullptr, 254, ink, 1, paper, 1, 240, 240, 230, 0, 0, 0, 0,
                                 out.data(), &ni));
    EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t{0x5A}), static_cast<std::ptrdiff_t>(out.size()));
    EXPECT_EQ(ni.OutImage.Gray.Mode, 0);
}

// The drop distance of every pixel of random rows against a naive oracle (64-bit
// sums, floor division), with the vector kernels on and off: 24- and 32-bit
// pixels (alpha first or last), one to six planes, row lengths around the
// kernel's blocks, caps that clip; the pair form with a second drop of its
// own plane count and cap gives both rows in 16 bits.
TEST(DoDropColor, DistanceRowMatchesTheOracleWithAndWithoutVectors) {
    uint32_t seed = 12345;
    auto rnd = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    struct Drop {
        colordrop::DropPlane planes[6];
        int np;
        int32_t cap;
    };
    auto makeDrop = [&](int np, int32_t cap) {
        Drop d{};
        d.np = np, d.cap = cap;
        for (int k = 0; k < np; ++k) {
            d.planes[k].nR = rnd(-1024, 1024), d.planes[k].nG = rnd(-1024, 1024), d.planes[k].nB = rnd(-1024, 1024);
            d.planes[k].d = d.planes[k].nR * rnd(0, 255) + d.planes[k].nG * rnd(0, 255) + d.planes[k].nB * rnd(0, 255);
        }
        return d;
    };
    const struct { size_t bpp, off; } layouts[] = {{3, 0}, {4, 0}, {4, 1}};
    for (int round = 0; round < 120; ++round) {
        const auto &lay = layouts[round % 3];
        const size_t width = round < 60 ? static_cast<size_t>(1 + round / 3) : static_cast<size_t>(rnd(1, 2600));
        const Drop a = makeDrop(1 + round % 6, round % 4 == 0 ? 20 : 499);
        const Drop b = makeDrop(1 + (round / 6) % 6, round % 3 == 0 ? 37 : 499);
        std::vector<uint8_t> row(width * lay.bpp);
        for (auto &v : row) v = static_cast<uint8_t>(rnd(0, 255));
        for (size_t x = 0; x < width && round % 5 == 0; x += 3) std::fill_n(&row[x * lay.bpp], lay.bpp, uint8_t{255});
        auto oracle = [&](const Drop &d) {
            std::vector<int32_t> want(width);
            for (size_t x = 0; x < width; ++x) {
                const uint8_t *s = &row[x * lay.bpp + lay.off];
                int64_t v = INT64_MAX;
                for (int k = 0; k < d.np; ++k) {
                    const int64_t dot = int64_t{d.planes[k].nR} * s[0] + int64_t{d.planes[k].nG} * s[1] +
                                        int64_t{d.planes[k].nB} * s[2] - d.planes[k].d;
                    const int64_t q = dot >= 0 ? dot / 1024 : -((-dot + 1023) / 1024);
                    v = std::min(v, q < 0 ? -q : q);
                }
                want[x] = static_cast<int32_t>(std::min<int64_t>(v, d.cap));
            }
            return want;
        };
        const std::vector<int32_t> want = oracle(a), wantB = oracle(b);
        for (bool vectors : {false, true}) {
            qxCpuUseVectors(vectors);
            std::vector<int32_t> got(width + 1, -7);
            colordrop::DropDistanceRow(row.data(), lay.bpp, lay.off, width, a.planes, a.np, a.cap, got.data());
            std::vector<uint16_t> pa(width + 1, 0xBEEF), pb(width + 1, 0xBEEF);
            colordrop::DropDistancePairRow(row.data(), lay.bpp, lay.off, width, {a.planes, a.np, a.cap},
                                           {b.planes, b.np, b.cap}, pa.data(), pb.data());
            qxCpuUseVectors(true);
            EXPECT_EQ(got[width], -7);
            EXPECT_EQ(pa[width], 0xBEEF);
            EXPECT_EQ(pb[width], 0xBEEF);
            got.resize(width);
            ASSERT_EQ(got, want) << "round " << round << " vectors " << vectors;
            ASSERT_EQ(std::vector<int32_t>(pa.begin(), pa.end() - 1), want)
                << "pair, round " << round << " vectors " << vectors;
            ASSERT_EQ(std::vector<int32_t>(pb.begin(), pb.end() - 1), wantB)
                << "pair, round " << round << " vectors " << vectors;
        }
    }
}

TEST(AutoDropoutStages, MergeOfTwoDropImagesVectorAndScalar) {
    // Every pair of byte values, laid out so that each 16-byte step mixes
    // pixels on both sides of 245, merged by AutoColorDropout_MergeGray into a
    // third image and in place, with vectors on and off, against the rule: the
    // lighter value when both are below 245, else white.
    std::vector<uint8_t> a, b;
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v)
            a.push_back(static_cast<uint8_t>(u)), b.push_back(static_cast<uint8_t>((v * 37 + u) & 255));
    a.resize(a.size() - 5), b.resize(b.size() - 5);  // a tail for the scalar form
    const int width = 4093, height = static_cast<int>(a.size() / 4093);
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<uint8_t> want(n);
    for (size_t i = 0; i < n; ++i) want[i] = a[i] < 245 && b[i] < 245 ? std::max(a[i], b[i]) : 255;
    for (bool vectors : {true, false}) {
        qxCpuUseVectors(vectors);
        std::vector<uint8_t> out(n + 1, 7), inPlace(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
        uint8_t *po = out.data(), *pi = inPlace.data();
        EXPECT_EQ(AutoColorDropout_MergeGray(a.data(), width, height, b.data(), &po, nullptr), 0);
        EXPECT_EQ(AutoColorDropout_MergeGray(pi, width, height, b.data(), &pi, nullptr), 0);
        qxCpuUseVectors(true);
        EXPECT_EQ(out[n], 7) << "wrote past the image";
        out.resize(n);
        EXPECT_EQ(out, want) << (vectors ? "vectors" : "scalar");
        EXPECT_EQ(inPlace, want) << (vectors ? "vectors" : "scalar") << ", in place";
    }
}

TEST(AutoDropoutStages, MappingScalesBackgroundsAndThresholds) {
    const struct {
        uint8_t t;
        int mode, level, internal;
        uint8_t after;
    } maps[] = {{0, 0, 30, 0, 0}, {9, 2, 21, 9, 9}, {10, 0, 20, 10, 10}, {15, 0, 11, 12, 15},
                {20, 2, 1, 15, 20}, {30, 0, 1, 15, 20}, {3, 1, 20, 10, 10}};
    for (const auto &m : maps) {
        const ACDThreshold r = acdMapDropThreshold(m.t, m.mode);
        EXPECT_EQ(r.dynamicLevel, m.level) << int(m.t);
        EXPECT_EQ(r.internal, m.internal) << int(m.t);
        EXPECT_EQ(r.dropThreshold, m.after) << int(m.t);
    }
    const struct {
        int w, h, k, sw, sh;
    } scales[] = {{2550, 3300, 8, 318, 412}, {200, 5000, 1, 200, 5000}, {7000, 9000, 10, 700, 900}};
    for (const auto &s : scales) {
        const ACDScale r = acdAnalysisScale(s.w, s.h);
        EXPECT_EQ(r.k, s.k);
        EXPECT_EQ(r.sW, s.sw);
        EXPECT_EQ(r.sH, s.sh);
    }
    const struct {
        int r, g, b, c1, c2;
        double slope;
    } bgs[] = {{200, 200, 200, 128, 128, 0}, {250, 230, 200, 153, 130, 10}, {100, 120, 130, 113, 130, 6}};
    for (const auto &b : bgs) {
        const ACDBackground r = acdBackground(b.r, b.g, b.b);
        EXPECT_EQ(r.C1, b.c1);
        EXPECT_EQ(r.C2, b.c2);
        EXPECT_DOUBLE_EQ(r.slope, b.slope);
    }
    // Paper levels (240, 235, 230): T 220, gain 1186.
    const int g = acdStretchGain(220);
    EXPECT_EQ(g, 1186);
    EXPECT_EQ(acdStretch(221, 220, g), 255);
    EXPECT_EQ(acdStretch(220, 220, g), 255);
    EXPECT_EQ(acdStretch(110, 220, g), 128);
    EXPECT_EQ(acdStretch(0, 220, g), 1);
    EXPECT_EQ(acdStretch(0, -5, acdStretchGain(-5)), 255);   // paper of 20 or less: all white
    uint32_t hist[256] = {};
    hist[128] = 9;
    EXPECT_EQ(acdIRThreshold(hist), 128);
    for (int i = 128; i < 256; ++i) hist[i] = 50;
    for (int i = 140; i < 150; ++i) hist[i] = 3;
    EXPECT_EQ(acdIRThreshold(hist), 149);
}

TEST(AutoDropoutHelpers, GrayBoundsAndMerge) {
    ColourPage page(6, 2, {{10, 20, 30}, {40, 50, 60}});
    std::vector<uint8_t> out(12);
    page.ni.OutImage.Gray.ColorFilter = 5;
    ASSERT_EQ(AutoColorDropout_Color2Gray(out.data(), page.px.data(), 3, 6, 1, &page.ni), 0);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 40);
    page.ni.OutImage.Gray.ColorFilter = 0;
    AutoColorDropout_Color2Gray(out.data(), page.px.data(), 3, 6, 1, &page.ni);
    EXPECT_EQ(out[0], (30 + 120 + 30) / 10);

    const int W = 300, H = 4;
    auto bounds = [&](int from, int to, uint8_t ink, uint8_t bgByte) {
        std::vector<uint8_t> img(static_cast<size_t>(W) * H * 3, 240);
        for (int y = 0; y < H; ++y)
            for (int x = from; x <= to; ++x) std::memset(&img[(static_cast<size_t>(y) * W + x) * 3], ink, 3);
        NIDATA ni{};
        ni.InImage.BackgroundColor = bgByte;
        int32_t l = -1, r = -1;
        AutoColorDropout_SimpleCrop(img.data(), W, H, 50, &l, &r, &ni, nullptr);
        return std::pair<int, int>(l, r);
    };
    EXPECT_EQ(bounds(10, 40, 0, 255), std::make_pair(10, 149));
    EXPECT_EQ(bounds(140, 160, 0, 255), std::make_pair(0, 299));
    EXPECT_EQ(bounds(0, 299, 255, 255), std::make_pair(0, 299));   // pure white is content on a white background
    std::vector<uint8_t> one(3, 0);
    NIDATA ni{};
    int32_t l = -1, r = -1;
    AutoColorDropout_SimpleCrop(one.data(), 1, 1, 50, &l, &r, &ni, nullptr);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);

    const uint8_t a[3] = {100, 100, 244}, b[3] = {200, 250, 244};
    uint8_t m[3];
    uint8_t *mp = m;
    AutoColorDropout_MergeGray(a, 3, 1, b, &mp, nullptr);
    EXPECT_EQ(m[0], 200);
    EXPECT_EQ(m[1], 255);
    EXPECT_EQ(m[2], 244);
}

TEST(AutoDropoutMain, EntryChecksChannelsAndSizes) {
    ColourPage page(1001, 40, {{240, 30, 20}, {20, 200, 30}, {250, 250, 250}});
    uint8_t *out = nullptr;
    uint32_t w = 7, h = 7;
    for (int f : {0, 6}) {
        EXPECT_EQ(AutoColorDropout_Main(page.px.data(), 1001, 40, nullptr, page.stride, 1001, 40, 300, f, 0, nullptr, &out,
                                        &w, &h, &page.ni, nullptr),
                  ERR_NOTSUPPORT);
        EXPECT_EQ(out, nullptr);
    }
    // Single-channel output: 0x85 with filter 1 the red channel, 2 the green.
    page.ni.OutImage.OutMode = 2;
    page.ni.OutImage.Gray.AdvDrop = 0x85;
    for (int f : {1, 2}) {
        page.ni.OutImage.Gray.ColorFilter = static_cast<uint8_t>(f);
        ASSERT_EQ(AutoColorDropout_Main(page.px.data(), 1001, 40, nullptr, page.stride, 1001, 40, 300, f, 2, nullptr,
                                        &out, &w, &h, &page.ni, nullptr),
                  0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out[5], page.at(5, 0)[f - 1]);
        EXPECT_EQ(+page.ni.OutImage.ImageWidth, 1001u);
        FreeMemory(out);
        out = nullptr;
    }
    // A zero width writes 0 through the size pointer and refuses.
    page.ni.OutImage.Gray.AdvDrop = 0x41;
    std::vector<uint8_t> mine(16);
    uint8_t *given = mine.data();
    EXPECT_EQ(AutoColorDropout_Main(page.px.data(), 0, 40, nullptr, page.stride, 0, 40, 300, 1, 2, nullptr, &given, &w,
                                    &h, &page.ni, nullptr),
              ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(w, 0u);
    // 1-bit output of a 1001-pixel page: 125 bytes per line; fast green drop.
    page.ni.OutImage.OutMode = 1;
    page.ni.OutImage.BW.AdvDrop = 0x41;
    page.ni.OutImage.BW.ColorFilter = 2;
    page.ni.OutImage.BW.DropThreshold = 15;
    ASSERT_EQ(AutoColorDropout_Main(page.px.data(), 1001, 40, nullptr, page.stride, 1001, 40, 300, 2, 2, nullptr, &out,
                                    &w, &h, &page.ni, nullptr),
              0);
    EXPECT_EQ(+page.ni.OutImage.BW.BytesPerLine, 125);
    EXPECT_EQ(page.ni.OutImage.BW.DynamicLevel, 11);
    EXPECT_EQ(page.ni.OutImage.BW.Threshold, 128);
    EXPECT_EQ(page.ni.InImage.BitsPerPixel, 8);   // the record describes the gray intermediate
    FreeMemory(out);
}

}  // namespace

TEST(AdvColorDropRows, ChannelDropRowVectorAndScalar) {
    // Pixels with channel differences on both sides of each threshold, the
    // extremes of every channel and pseudo-random ones, in a row whose length
    // leaves a tail for the scalar form and whose buffer ends at its last
    // pixel. Each dominant channel and threshold, vectors on and off, against
    // the rule: 255 when the channel exceeds both others by more than D, else
    // (3R + 6G + B) / 10.
    std::vector<uint8_t> row;
    for (int v : {0, 1, 9, 10, 60, 61, 128, 254, 255})
        for (int u : {0, 1, 9, 10, 60, 61, 128, 254, 255})
            for (int w : {0, 10, 61, 200, 255}) row.insert(row.end(), {uint8_t(v), uint8_t(u), uint8_t(w)});
    uint32_t seed = 12345;
    for (int i = 0; i < 3 * 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        row.push_back(static_cast<uint8_t>(seed >> 16));
    }
    row.resize(row.size() / 3 * 3 - 3 * 7);
    const size_t n = row.size() / 3;
    ASSERT_NE(n % 16, 0u);
    for (int c = 0; c < 3; ++c)
        for (int D : {0, 9, 30, 60, 255}) {
            std::vector<uint8_t> want(n);
            for (size_t x = 0; x < n; ++x) {
                const int p[3] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                const bool drop = p[c] - p[(c + 1) % 3] > D && p[c] - p[(c + 2) % 3] > D;
                want[x] = drop ? 255 : static_cast<uint8_t>((3 * p[0] + 6 * p[1] + p[2]) / 10);
            }
            for (bool vectors : {true, false}) {
                qxCpuUseVectors(vectors);
                std::vector<uint8_t> got(n, 7);
                colordrop::ChannelDropRow(row.data(), got.data(), n, c, D);
                qxCpuUseVectors(true);
                EXPECT_EQ(got, want) << "channel " << c << " threshold " << D << (vectors ? "" : ", scalar");
            }
        }
}
