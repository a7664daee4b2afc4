// The engine on pages of real text: two fonts, 200 and 300 dpi, every
// depth, a few lines or a full block, skewed a little, each turned four ways.
#include <gtest/gtest.h>

#include "GlyphPage.h"
#include "TextLines.h"
#include "orientation/AOLib.h"

namespace {

TEST(TextPages, EachTurnIsFound) {
    struct Case {
        int font, dpi, bpp, lines;
        double skew;
    } cases[] = {{0, 300, 8, 8, 0},  {1, 300, 24, 2, -2}, {0, 200, 32, 3, 3},
                 {1, 200, 8, 8, 1},  {0, 300, 1, 2, 0},   {1, 200, 1, 3, -3}};
    for (const Case &c : cases)
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(testing::Message() << "font " << c.font << " dpi " << c.dpi << " bpp " << c.bpp << " lines "
                                            << c.lines << " skew " << c.skew << " q " << q);
            int w = 0, h = 0;
            auto up = textlines::Upright(c.font, c.dpi, c.lines, &w, &h);
            if (c.skew != 0) up = textlines::Skew(up, w, h, c.skew);
            const auto page = textlines::Turn(up, &w, &h, q);
            const int32_t stride = (w * c.bpp + 7) / 8 + 2;
            const auto img = AtDepth(page, w, h, c.bpp, stride);
            int32_t a = 0, rw = 0, rh = 0;
            ASSERT_EQ(DetectAngle(img.data(), &a, c.bpp, w, h, stride, c.dpi, &rw, &rh, 0, 0, 0, 0, 0, 0), 0);
            EXPECT_EQ(a, q * 11520);
            EXPECT_EQ(rw, q % 2 ? h : w);
        }
}

// Chinese, Japanese and Korean pages in fonts the sets were not taken from:
// each turn is found, or for the brush-style Chinese font at least never
// a wrong one.
TEST(TextPages, CjkPagesInOtherFonts) {
    struct Case {
        int font, bpp, lines;
        double skew;
        bool mustDecide;
    } cases[] = {{6, 8, 3, 0, true}, {6, 1, 8, -2, true}, {5, 8, 8, 1.5, true}, {5, 1, 3, 0, true},
                 {4, 8, 8, 0, false}};
    for (const Case &c : cases)
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(testing::Message() << "font " << c.font << " bpp " << c.bpp << " lines " << c.lines << " q " << q);
            int w = 0, h = 0;
            auto up = textlines::Upright(c.font, 300, c.lines, &w, &h);
            if (c.skew != 0) up = textlines::Skew(up, w, h, c.skew);
            const auto page = textlines::Turn(up, &w, &h, q);
            const int32_t stride = (w * c.bpp + 7) / 8;
            const auto img = AtDepth(page, w, h, c.bpp, stride);
            int32_t a = 0;
            ASSERT_EQ(DetectAngle(img.data(), &a, c.bpp, w, h, stride, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
            if (c.mustDecide || a != -128) EXPECT_EQ(a, q * 11520);
        }
}

TEST(TextPages, MainRoutineDegreesAndPooledAreas) {
    int w = 0, h = 0;
    const auto up = textlines::Upright(0, 300, 3, &w, &h);
    // Text below a blank band: the first area sees paper only.
    std::vector<uint8_t> page(static_cast<size_t>(w) * (h + 400), 235);
    std::copy(up.begin(), up.end(), page.begin() + static_cast<std::ptrdiff_t>(w) * 400);
    const int H = h + 400;
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        int tw = w, th = H;
        const auto turned = textlines::Turn(page, &tw, &th, q);
        double deg = 0;
        ASSERT_EQ(AOP_Main(turned.data(), tw, th, 300, 2, 0, 0, 0, 0, 0, tw - 1, th - 1, 0, 0, 0, 0, &deg), 0);
        EXPECT_NEAR(deg, q * 90, 20);
        // Mode 1 (the camera finders' call) reads the whole page before it decides.
        ASSERT_EQ(AOP_Main(turned.data(), tw, th, 300, 2, tw / 8, 0, 1, 0, 0, tw - 1, th - 1, 0, 0, 0, 0, &deg), 0);
        EXPECT_NEAR(deg, q * 90, 20);
        // The turned blank band alone decides nothing; with the text as the second area it does.
        const int boxes[4][4] = {{0, 0, tw - 1, 399}, {tw - 400, 0, tw - 1, th - 1}, {0, th - 400, tw - 1, th - 1},
                                 {0, 0, 399, th - 1}};
        const int *blankBox = boxes[q];
        ASSERT_EQ(AOP_Main(turned.data(), tw, th, 300, 2, 0, 0, 0, blankBox[0], blankBox[1], blankBox[2],
                           blankBox[3], 0, 0, 0, 0, &deg), 0);
        EXPECT_EQ(deg, -1.0);
        ASSERT_EQ(AOP_Main(turned.data(), tw, th, 300, 2, 0, 0, 0, blankBox[0], blankBox[1], blankBox[2],
                           blankBox[3], 0, 0, tw - 1, th - 1, &deg), 0);
        EXPECT_NEAR(deg, q * 90, 20);
    }
    // 1-bit rows keep their stride; bad codes and null results are refused.
    const auto bits = AtDepth(up, w, h, 1, (w + 7) / 8 + 5);
    double deg = 0;
    ASSERT_EQ(AOP_Main(bits.data(), w, h, 300, 1, (w + 7) / 8 + 5, 0, 0, 0, 0, w - 1, h - 1, 0, 0, 0, 0, &deg), 0);
    EXPECT_NEAR(deg, 0, 20);
    EXPECT_EQ(AOP_Main(up.data(), w, h, 300, 3, 0, 0, 0, 0, 0, w - 1, h - 1, 0, 0, 0, 0, &deg), ERR_BADVALUE);
    EXPECT_EQ(AOP_Main(bits.data(), w, h, 300, 1, 2, 0, 0, 0, 0, w - 1, h - 1, 0, 0, 0, 0, &deg), ERR_BADVALUE);
    EXPECT_EQ(AOP_Main(up.data(), w, h, 300, 2, 0, 0, 0, 0, 0, w - 1, h - 1, 0, 0, 0, 0, nullptr), ERR_BADVALUE);
    // Sizes that describe no page are refused; areas outside the page or
    // turned inside out hold nothing and decide nothing.
    struct Odd {
        int32_t w, h, l, t, r, b, result;
    } odd[] = {{0, h, 0, 0, 10, 10, ERR_BADVALUE},       {w, -1, 0, 0, 10, 10, ERR_BADVALUE},
               {w, h, w + 10, 0, w + 500, h - 1, 0},    {w, h, 200, 100, 100, 50, 0},
               {w, h, -50, -50, -10, -10, 0},           {w, h, 0, 0, 0, 0, 0}};
    for (const Odd &o : odd) {
        SCOPED_TRACE(testing::Message() << o.w << " x " << o.h << " area " << o.l << "," << o.t << "," << o.r << "," << o.b);
        deg = 7;
        EXPECT_EQ(AOP_Main(up.data(), o.w, o.h, 300, 2, 0, 0, 0, o.l, o.t, o.r, o.b, 0, 0, 0, 0, &deg), o.result);
        EXPECT_EQ(deg, o.result == 0 ? -1.0 : 0.0);
    }
}

}  // namespace

namespace {

// Lines of plain bars spaced like letters in words: x-height bars with a
// tall stem now and then that rises above the line (an ascender) and, less
// often, one that drops below.
std::vector<uint8_t> BarLines(int w, int h) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, 235);
    auto bar = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) p[static_cast<size_t>(y) * w + x] = 30;
    };
    for (int line = 0; line < 6; ++line) {
        const int base = 120 + line * 80;
        for (int g = 0; g < 70; ++g) {
            const int x = 60 + g * 10 + (g / 5) * 14;
            const int top = g % 3 == 0 ? base - 36 : base - 22, bottom = g % 7 == 3 ? base + 12 : base;
            bar(x, top, x + 7, bottom);
        }
    }
    return p;
}

TEST(TextPages, AscendersDecideWhatNoCharacterDoes) {
    const int w = 1200, h = 640;
    const auto up = BarLines(w, h);
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        int tw = w, th = h;
        const auto page = textlines::Turn(up, &tw, &th, q);
        int32_t a = 0;
        ASSERT_EQ(DetectAngle(page.data(), &a, 8, tw, th, tw, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(a, q * 11520);
    }
}

}  // namespace
