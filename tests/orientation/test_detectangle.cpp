// The page entry of the orientation engine: argument checks, blank pages,
// and a line of digit-2 glyphs read upright and turned by 180 degrees at
// several depths, also through an area.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "tests/orientation/GlyphPage.h"

namespace {

TEST(DetectAngle, BadArguments) {
    std::vector<uint8_t> p(100 * 100, 255);
    int32_t a = 7;
    struct Case {
        const char *what;
        const uint8_t *src;
        int32_t bpp, w, h, bpl;
    } cases[] = {
        {"depth 16", p.data(), 16, 10, 10, 20}, {"null image", nullptr, 8, 10, 10, 10},
        {"no width", p.data(), 8, 0, 10, 10},   {"no height", p.data(), 8, 10, 0, 10},
        {"short stride", p.data(), 24, 10, 10, 29},
    };
    for (const Case &c : cases) {
        a = 7;
        EXPECT_EQ(DetectAngle(c.src, &a, c.bpp, c.w, c.h, c.bpl, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0),
                  ERR_BADVALUE)
            << c.what;
        EXPECT_EQ(a, -128) << c.what;
    }
    EXPECT_EQ(DetectAngle(p.data(), nullptr, 8, 10, 10, 10, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), ERR_BADVALUE);
    // Blank page, and an area outside the page.
    EXPECT_EQ(DetectAngle(p.data(), &a, 8, 100, 100, 100, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), ERR_NODATA);
    EXPECT_EQ(DetectAngle(p.data(), &a, 8, 100, 100, 100, 300, nullptr, nullptr, 0, 0, 200, 200, 300, 300),
              ERR_NODATA);
}

TEST(DetectAngle, UprightAndTurnedLines) {
    const int32_t w = 1200, h = 400;
    for (bool turned : {false, true}) {
        const auto gray = Page(w, h, turned);
        for (int32_t bpp : {1, 8, 24, 32}) {
            SCOPED_TRACE(bpp * 10 + turned);
            const int32_t stride = (w * bpp + 7) / 8 + 3;
            const auto img = AtDepth(gray, w, h, bpp, stride);
            int32_t a = 0, rw = 0, rh = 0;
            ASSERT_EQ(DetectAngle(img.data(), &a, bpp, w, h, stride, 300, &rw, &rh, 0, 0, 0, 0, 0, 0), 0);
            EXPECT_EQ(a, turned ? 23040 : 0);
            EXPECT_EQ(rw, w);
            EXPECT_EQ(rh, h);
        }
    }
    // The glyphs found through an area; an area of white paper has nothing.
    const auto gray = Page(w, h, true);
    int32_t a = 0;
    ASSERT_EQ(DetectAngle(gray.data(), &a, 8, w, h, w, 300, nullptr, nullptr, 0, 0, 0, 100, w - 1, 300), 0);
    EXPECT_EQ(a, 23040);
    EXPECT_EQ(DetectAngle(gray.data(), &a, 8, w, h, w, 300, nullptr, nullptr, 0, 0, 0, 0, w - 1, 60), ERR_NODATA);
    // An area starting and ending inside a byte of a 1-bit row, at every depth.
    for (int32_t bpp : {1, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        const int32_t stride = (w * bpp + 7) / 8 + 1;
        const auto img = AtDepth(gray, w, h, bpp, stride);
        a = 0;
        ASSERT_EQ(DetectAngle(img.data(), &a, bpp, w, h, stride, 300, nullptr, nullptr, 0, 0, 13, 5, w - 6, h - 3), 0);
        EXPECT_EQ(a, 23040);
    }
}

TEST(DetectAngle, QuarterTurnedLines) {
    const int32_t w = 1200, h = 400;
    const auto upright = Page(w, h, false);
    // Turned a quarter clockwise: the glyphs' tops point right, the lines run down.
    std::vector<uint8_t> cw(upright.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) cw[static_cast<size_t>(x) * h + (h - 1 - y)] = upright[static_cast<size_t>(y) * w + x];
    std::vector<uint8_t> ccw(cw.rbegin(), cw.rend());
    struct Case {
        const std::vector<uint8_t> &img;
        int32_t angle;
    } cases[] = {{cw, 11520}, {ccw, 34560}};
    for (const Case &c : cases) {
        int32_t a = 0, rw = 0, rh = 0;
        ASSERT_EQ(DetectAngle(c.img.data(), &a, 8, h, w, h, 300, &rw, &rh, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(a, c.angle);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        // Lines running down, whose bands are columns of the page, through an
        // area off the byte grid of a 1-bit row.
        const auto bits = AtDepth(c.img, h, w, 1, (h + 7) / 8);
        a = 0;
        ASSERT_EQ(DetectAngle(bits.data(), &a, 1, h, w, (h + 7) / 8, 300, nullptr, nullptr, 0, 0, 3, 7, h - 2, w - 9),
                  0);
        EXPECT_EQ(a, c.angle);
    }
}

TEST(DetectAngle, RoundBlobsStayUndecided) {
    const int32_t w = 800, h = 300;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, 250);
    for (int g = 0; g < 6; ++g)
        for (int y = -30; y <= 30; ++y)
            for (int x = -30; x <= 30; ++x)
                if (x * x + y * y <= 900) p[static_cast<size_t>(150 + y) * w + 80 + g * 110 + x] = 10;
    int32_t a = 0;
    ASSERT_EQ(DetectAngle(p.data(), &a, 8, w, h, w, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(a, -128);
}

}  // namespace
