// Sheet-edge removal on an all-edge map (what is cleared, against a
// reference of the tilted lines) and the inside-background check of the
// side borders.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"

namespace {

constexpr int W = 200, H = 150, R = 100;

// Offset along a tilted line, with the slope q in 1/4096 units and half a unit added for rounding.
// For d = 100 and q = 215 it is (21500 + 2048) >> 12 = 5. The 64-bit product leaves room before
// the shift.
int32_t Off(int64_t d, int32_t q) { return static_cast<int32_t>((d * q + 2048) >> 12); }

TEST(CdcsCSRemoveEdge, ClearsAroundTheDocument) {
    struct Case {
        const char *what;
        double angle;
        int32_t cropL, cropR, bottom;
        int32_t sheetLX, sheetRX;
    } cases[] = {
        {"straight, sides searched again", 0.0, 1, 1, 1, 20, 180},
        {"straight, sides kept, no bottom", 0.0, 0, 0, 0, 20, 180},
        {"sheet edges outside the borders move to them", 0.0, 1, 1, 0, 5, 195},
        {"tilted +2 degrees", 2.0, 1, 0, 1, 20, 180},
        {"tilted -3 degrees", -3.0, 0, 1, 1, 20, 180},
    };
    // By their use below the entries are the top, left, right and bottom border points, in that
    // order.
    const int32_t X[4] = {100, 12, 188, 100}, Y[4] = {30, 75, 75, 120};
    for (const auto &c : cases) {
        // Each pixel starts as an edge, so a 0 afterwards can only come from the removal.
        std::vector<uint8_t> edge(static_cast<size_t>(W * H), 0xF0), lum(static_cast<size_t>(W * H), 100);
        cdcsCSRemoveEdge(lum.data(), edge.data(), W, H, W, W, R, c.cropL, c.cropR, c.bottom, c.angle, X, Y,
                         c.sheetLX, 40, c.sheetRX, 40, 0, 0, 0);
        // The cast drops the fraction towards zero after 0.5 is added, so +2 degrees gives -142
        // and -3 degrees gives 215.
        const int32_t q = static_cast<int32_t>(-std::tan(c.angle * 0.01745329) * 4096.0 + 0.5);
        // The sheet edge is known at row 40 and is carried along the tilt to the border's row 75,
        // then kept from lying outside the border. In the third case 5 becomes 12 on the left and
        // 195 becomes 188 on the right.
        int32_t xl = std::max(c.sheetLX - Off(Y[1] - 40, q), X[1]);
        int32_t xr = std::min(c.sheetRX - Off(Y[2] - 40, q), X[2]);
        // A side searched again is cleared 8 pixels inwards, a kept side only up to 20 pixels
        // outside. With sheet edges 20 and 180 untilted, that is up to column 28 and from 172, or
        // only column 0 and nothing on the right.
        const int32_t reachL = c.cropL ? xl + 8 : xl - 20, reachR = c.cropR ? xr - 8 : xr + 20;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Untilted, this clears rows 0 to 34; the bottom, where requested, goes from row
                // 115 down.
                const bool aboveTop = y <= Y[0] + 4 + Off(x - X[0], q);
                const bool belowBottom = c.bottom && y >= Y[3] - 5 + Off(x - X[3], q);
                const bool left = x <= reachL - Off(y - Y[1], q);
                const bool right = x >= reachR - Off(y - Y[2], q);
                const bool cleared = edge[static_cast<size_t>(y * W + x)] == 0;
                // One pixel of slack along the tilted top and bottom lines.
                const bool nearLine = c.angle != 0.0 && (std::abs(y - (Y[0] + 4 + Off(x - X[0], q))) <= 1 ||
                                                         std::abs(y - (Y[3] - 4 + Off(x - X[3], q))) <= 1);
                if (cleared != (aboveTop || belowBottom || left || right) && !nearLine) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(CdcsCSRemoveEdge, BackgroundTestDropsBackgroundFlagsBesideTheStrips) {
    std::vector<uint8_t> edge(static_cast<size_t>(W * H), 0xB0), lum(static_cast<size_t>(W * H), 100);
    for (int y = 0; y < H; ++y) lum[static_cast<size_t>(y * W + 60)] = 200;   // not background
    const int32_t X[4] = {100, 12, 188, 100}, Y[4] = {10, 75, 75, 140};
    // The last three arguments switch the background test on with level 104 and tolerance 10:
    // luminance 100 is 4 away and matches, 200 does not.
    cdcsCSRemoveEdge(lum.data(), edge.data(), W, H, W, W, R, 1, 1, 0, 0.0, X, Y, 20, 40, 180, 40, 1, 104, 10);
    const int y = 80;
    EXPECT_EQ(edge[static_cast<size_t>(y * W + 10)], 0);      // inside the left strip
    // 0xB0 without the bits of 0x30 is 0x80, so the pixel loses flags but is not cleared.
    EXPECT_EQ(edge[static_cast<size_t>(y * W + 50)], 0x80);   // background-like: 0x30 bits dropped
    EXPECT_EQ(edge[static_cast<size_t>(y * W + 60)], 0xB0);   // too bright: kept
    EXPECT_EQ(edge[static_cast<size_t>(y * W + 150)], 0x80);  // right half, background-like
    EXPECT_EQ(edge[static_cast<size_t>(y * W + 199)], 0);     // inside the right strip
    // Reaches that leave the map clear nothing and the test stays inside it.
    std::vector<uint8_t> e2(static_cast<size_t>(W * H), 0xB0);
    // All four reaches fall outside the 200 by 150 map: columns -520 and 920, rows -46 and 395.
    const int32_t X2[4] = {100, -500, 900, 100}, Y2[4] = {-50, 75, 75, 400};
    cdcsCSRemoveEdge(lum.data(), e2.data(), W, H, W, W, R, 0, 0, 1, 0.0, X2, Y2, -500, 40, 900, 40, 1, 104, 10);
    EXPECT_EQ(e2[static_cast<size_t>(80 * W + 100)], 0x80);
}

TEST(CdcsCheckCSBackground, FlagsFollowTheSamples) {
    std::vector<uint8_t> lum(static_cast<size_t>(W * H), 100);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 40; ++x) lum[static_cast<size_t>(y * W + x)] = 30;   // dark outside the left border
    CDCInfo info{};
    info.pSmpImageLum = lum.data();
    info.nSmpWidthStep = W;
    info.SampleWidth = W;
    info.SampleHeight = H;
    info.nBorderPos_L_X = 40, info.nBorderPos_L_Y = 70;
    info.nBorderPos_R_X = 160, info.nBorderPos_R_Y = 70;
    struct Case {
        const char *what;
        // With threshold 20, the level 100 matches the inside exactly, the dark 30 misses it by
        // 70, and a level of 160 misses the inside by 60.
        int32_t doCheck, bg, thr, offset;
        int32_t left, right, outLeft, outRight;
        // At 197 an offset of 6 would land on column 203, beyond the last column 199, so the outer
        // right flag keeps its 1.
        int32_t rightX;
    } cases[] = {
        {"inside matches, left outside dark", 1, 100, 20, 6, 1, 1, 0, 1, 160},
        {"inside does not match", 1, 160, 20, 6, 0, 0, 0, 0, 160},
        {"no check", 0, 160, 20, 6, 1, 1, 1, 1, 160},
        {"right border at the edge: no outer samples", 1, 100, 20, 6, 1, 1, 0, 1, 197},
    };
    for (const auto &c : cases) {
        info.nBorderPos_R_X = c.rightX;
        // The flags start at 1, so a 0 was written by the call. The case without a check keeps all
        // four although its level does not match.
        int32_t l = 1, r = 1, ol = 1, orr = 1;
        cdcsCheckCSBackground(&info, c.doCheck, c.bg, c.thr, &l, &r, &ol, &orr, c.offset, 5);
        EXPECT_EQ(l, c.left) << c.what;
        EXPECT_EQ(r, c.right) << c.what;
        EXPECT_EQ(ol, c.outLeft) << c.what;
        EXPECT_EQ(orr, c.outRight) << c.what;
    }
}

}  // namespace
