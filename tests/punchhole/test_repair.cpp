// Hole repair: fills from agreeing neighbours, edges continued through a
// hole, clipped and hostile boxes, the interpolation members.
#include <climits>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

struct Image {
    int w, h, bpp;
    std::vector<uint8_t> px;
    Image(int width, int height, int bytes, uint8_t v) : w(width), h(height), bpp(bytes), px(static_cast<size_t>(width) * height * bytes, v) {}
    uint8_t *at(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * bpp; }
};

// Draws a dark disc (the hole) of diameter d with its box at (x0, y0) into
// the colour bytes (`first` of the pixel's bytes onwards, three or one).
void Hole(Image &im, int x0, int y0, int d, uint8_t v, int first = 0) {
    for (int y = y0; y < y0 + d; ++y)
        for (int x = x0; x < x0 + d; ++x) {
            const int u = 2 * x - (2 * x0 + d - 1), w = 2 * y - (2 * y0 + d - 1);
            if (u * u + w * w <= d * d && x >= 0 && y >= 0 && x < im.w && y < im.h)
                for (int c = first; c < first + (im.bpp == 1 ? 1 : 3); ++c) im.at(x, y)[c] = v;
        }
}

int32_t Repair(Image &im, int mode, const std::vector<PHRHole> &circles, const std::vector<PHRHole> &squares = {},
               const std::vector<PHRDoubleHole> &doubles = {}, const std::vector<PHRHole> &ellipses = {},
               uint8_t gray = 200) {
    return PHRRepairHoles(im.px.data(), im.w, im.h, 300, mode, gray, circles.data(), static_cast<int32_t>(circles.size()),
                          squares.data(), static_cast<int32_t>(squares.size()), doubles.data(),
                          static_cast<int32_t>(doubles.size()), ellipses.data(), static_cast<int32_t>(ellipses.size()));
}

TEST(HoleRepair, UniformPaperAndShapes) {
    struct Case {
        const char *name;
        int mode, bpp;
    } cases[] = {{"gray", 2, 1}, {"rgb", 4, 3}, {"rgbx", 8, 4}, {"xrgb", 16, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image im(100, 100, c.bpp, 210);
        if (c.bpp == 4)
            for (int i = 0; i < 100 * 100; ++i) im.px[static_cast<size_t>(i) * 4 + (c.mode == 8 ? 3 : 0)] = 77;
        const auto before = im.px;
        Hole(im, 30, 30, 30, 20, c.mode == 16 ? 1 : 0);
        ASSERT_EQ(Repair(im, c.mode, {PHRHole{30, 30, 59, 59, 0}}), 0);
        EXPECT_EQ(im.px, before);   // one paper value: exactly that value, fourth bytes kept
    }
    // A circle box 20 wide and 30 high fills the disc of diameter 20 centred
    // in the box; a dark pixel of the box outside that disc stays.
    Image im(60, 60, 1, 200);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 30; ++x) {
            const int u = 2 * x - 39, v = 2 * y - 49;
            if (u * u + v * v <= 400) *im.at(x, y) = 0;
        }
    *im.at(20, 38) = 0;
    ASSERT_EQ(Repair(im, 2, {PHRHole{10, 10, 29, 39, 0}}), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) EXPECT_EQ(*im.at(x, y), (x == 20 && y == 38) ? 0 : 200) << x << "," << y;
    // An ellipse 40 wide and 20 high: the rectangle from x0 + 10 to x1 - 10
    // and the end discs of diameter 20; its box corner stays.
    Image el(80, 40, 1, 200);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 60; ++x) {
            const double cy = 19.5, dl = (x - 29.5) * (x - 29.5) + (y - cy) * (y - cy),
                         dr = (x - 49.5) * (x - 49.5) + (y - cy) * (y - cy);
            if ((x >= 30 && x <= 49) || dl <= 100 || dr <= 100) *el.at(x, y) = 0;
        }
    *el.at(20, 10) = 0;
    ASSERT_EQ(Repair(el, 2, {}, {}, {}, {PHRHole{20, 10, 59, 29, 0}}), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) EXPECT_EQ(*el.at(x, y), (x == 20 && y == 10) ? 0 : 200) << x << "," << y;
    // Squares and double holes.
    Image sq(80, 80, 1, 180);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x) *sq.at(x, y) = 0;
    Hole(sq, 45, 45, 20, 0);
    Hole(sq, 52, 45, 20, 0);
    ASSERT_EQ(Repair(sq, 2, {}, {PHRHole{20, 20, 39, 39, 0}}, {PHRDoubleHole{45, 45, 64, 64, 52, 45, 71, 64, 0}}), 0);
    EXPECT_EQ(sq.px, std::vector<uint8_t>(80 * 80, 180));
}

TEST(HoleRepair, EdgeContinuesThroughHole) {
    // Left half 60, right half 220; the hole straddles the edge at x = 50.
    Image im(100, 100, 1, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) *im.at(x, y) = x < 50 ? 60 : 220;
    const auto truth = im.px;
    Hole(im, 35, 35, 30, 0);
    ASSERT_EQ(Repair(im, 2, {PHRHole{35, 35, 64, 64, 0}}), 0);
    EXPECT_EQ(im.px, truth);
}

TEST(HoleRepair, ClippedAndHostileBoxes) {
    // A half hole at the left edge fills from the three remaining directions.
    Image im(80, 80, 1, 190);
    const auto truth = im.px;
    Hole(im, -15, 20, 30, 10);
    ASSERT_EQ(Repair(im, 2, {PHRHole{-15, 20, 14, 49, 0}}), 0);
    EXPECT_EQ(im.px, truth);
    // A hole filling the whole (clipped) window sees no known pixel: it takes
    // the gray background instead of black.
    Image all(20, 20, 1, 0);
    ASSERT_EQ(Repair(all, 2, {}, {PHRHole{-5, -5, 30, 30, 0}}, {}, {}, 201), 0);
    EXPECT_EQ(all.px, std::vector<uint8_t>(400, 201));
    // A pixel seeing one known direction takes that sample.
    Image strip(3, 12, 1, 90);
    for (int y = 0; y < 12; ++y) *strip.at(1, y) = y < 10 ? 0 : 150;
    ASSERT_EQ(Repair(strip, 2, {}, {PHRHole{-4, -4, 6, 9, 0}}), 0);
    EXPECT_EQ(*strip.at(1, 5), 150);
    // Boxes that are inverted, outside, at the int32 limits or larger than
    // the 30 mm window (354 pixels at 300 dpi) change nothing and do not crash.
    Image page(400, 400, 3, 128);
    const auto before = page.px;
    const std::vector<PHRHole> hostile = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0}, {50, 50, 10, 10, 0}, {1000, 1000, 1040, 1040, 0},
        {INT_MAX - 1, 0, INT_MAX, 10, 0},        {INT_MIN, 0, INT_MIN + 5, 5, 0}, {-2000, -2000, -1000, -1000, 0}};
    const std::vector<PHRDoubleHole> hostilePairs = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 10, 10, 0},
                                                     {10, 10, 5, 5, 20, 20, 30, 30, 0}};
    ASSERT_EQ(Repair(page, 4, hostile, hostile, hostilePairs, hostile), 0);
    EXPECT_EQ(page.px, before);
    // On a page smaller than the window a box at the limits is clipped to the
    // page and painted over.
    Image small(30, 30, 1, 0);
    ASSERT_EQ(Repair(small, 2, {PHRHole{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0}}, {}, {}, {}, 90), 0);
    EXPECT_EQ(small.px, std::vector<uint8_t>(900, 90));
    // An unknown colour mode changes nothing.
    Image g(10, 10, 1, 0);
    EXPECT_EQ(Repair(g, 3, {PHRHole{2, 2, 7, 7, 0}}), 0);
    EXPECT_EQ(g.px, std::vector<uint8_t>(100, 0));
}

TEST(HoleRepair, InterpolationMembers) {
    EXPECT_EQ(PHRInterpolate2Gray(100, 1, 200, 3), 125u);
    EXPECT_EQ(PHRInterpolate2Gray(10, 0, 20, 0), 0u);
    EXPECT_EQ(PHRInterpolate3Gray(90, 1, 90, 2, 90, 5), 90u);
    // Large distances do not overflow the blends (64-bit products).
    EXPECT_EQ(PHRInterpolate3Gray(255, 100000, 255, 100000, 255, 100000), 255u);
    const uint32_t v[4] = {10, 20, 30, 40}, d[4] = {1, 1, 1, 1};
    EXPECT_EQ(PHRInterpolate4Gray(v, d), 25u);
    const uint32_t far[4] = {60000, 60000, 60000, 60000};
    const uint32_t same[4] = {77, 77, 77, 77};
    EXPECT_EQ(PHRInterpolate4Gray(same, far), 77u);
    const uint8_t a[3] = {0, 100, 200}, b[3] = {100, 100, 0};
    uint8_t out[3];
    PHRInterpolate2Color(a, 1, b, 1, out);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[2], 100);
    PHRInterpolate3Color(a, 1, b, 1, a, 1, out);
    EXPECT_EQ(out[0], 33);
    const uint8_t *four[4] = {a, a, b, b};
    PHRInterpolate4Color(four, d, out);
    EXPECT_EQ(out[1], 100);
}

TEST(HoleRepair, ResolutionsOutOfReach) {
    Image im(10, 10, 1, 50);
    const std::vector<PHRHole> c = {{2, 2, 7, 7, 0}};
    // Resolution 0 has no window; 65535 dpi needs more than one block holds.
    EXPECT_EQ(PHRRepairHoles(im.px.data(), 10, 10, 0, 2, 0, c.data(), 1, nullptr, 0, nullptr, 0, nullptr, 0),
              ERR_LOWMEMORY);
    EXPECT_EQ(PHRRepairHoles(im.px.data(), 10, 10, 65535, 2, 0, c.data(), 1, nullptr, 0, nullptr, 0, nullptr, 0),
              ERR_LOWMEMORY);
    EXPECT_EQ(im.px, std::vector<uint8_t>(100, 50));
}

}  // namespace
