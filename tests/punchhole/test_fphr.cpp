// The second punch-hole removal: dark round holes near the edges of a page
// on a dark backing, at 100 dpi.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

TEST(SecondRemoval, TemplatesAndRoundHoles) {
    FPHRTemplate large, small;
    FPHRBuildTemplate(&large, 200, 200, 12);
    FPHRBuildTemplate(&small, 200, 200, 8);
    EXPECT_EQ(large.nDisc, 441);
    EXPECT_EQ(large.nCorner, 184);
    EXPECT_EQ(small.nDisc, 197);
    EXPECT_EQ(small.nCorner, 92);
    EXPECT_EQ(large.maxX, 187);

    // A 300 x 400 gray page at 100 dpi, paper 200, a dark disc of diameter 17
    // half an inch from the left edge, and a dark stripe along the border.
    const int W = 300, H = 400;
    std::vector<uint8_t> page(W * H, 200);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int dx = x - 50, dy = y - 200;
            if (dx * dx + dy * dy <= 8 * 8) page[static_cast<size_t>(y) * W + x] = 20;
            if (x < 3) page[static_cast<size_t>(y) * W + x] = 20;
        }
    uint8_t *out = nullptr;
    ASSERT_EQ(FPHRMain(page.data(), W, H, 100, 100, 2, 0, &out), 0);
    for (int y = 190; y <= 210; ++y)
        for (int x = 40; x <= 60; ++x) EXPECT_LE(std::abs(out[y * W + x] - 200), 5) << x << "," << y;
    EXPECT_EQ(out[200 * W + 1], 20);   // the border stripe is no hole
    FreeMemory(out);
    // 1-bit pages come back unchanged; resolution 0 is refused.
    std::vector<uint8_t> bw(W / 8 * H, 0x55);
    out = nullptr;
    ASSERT_EQ(FPHRMain(bw.data(), W, H, 100, 100, 1, 0, &out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + bw.size()), bw);
    FreeMemory(out);
    EXPECT_EQ(FPHRMain(page.data(), W, H, 0, 100, 2, 0, &out), ERR_BADVALUE);
}

TEST(SecondRemoval, RepairAndBox) {
    std::vector<uint8_t> img(40 * 40 * 3, 150);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) img[static_cast<size_t>(y * 40 + x) * 3] = 0;
    FPHRHoleRepair(10, 10, 19, 19, 10, 10, img.data(), 40, 40, 24);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) EXPECT_LE(std::abs(img[static_cast<size_t>(y * 40 + x) * 3] - 150), 5);
    FPHRHoleRepair(-100, -100, 100, 100, 0, 0, img.data(), 40, 40, 24);   // no sample: nothing written
    std::vector<uint8_t> rgb(10 * 10 * 3, 0);
    FPHRDrawBox(2, 2, 7, 7, 20, 20, 9, 8, 7, rgb.data(), 10, 10);
    EXPECT_EQ(rgb[(2 * 10 + 5) * 3], 9);
    EXPECT_EQ(rgb[(7 * 10 + 9) * 3], 9);
    EXPECT_EQ(rgb[(5 * 10 + 7) * 3 + 2], 7);
}

}  // namespace
