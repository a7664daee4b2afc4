// OMR cell warp: rectangles wider or higher than their other side fill
// every pixel; an equal quad copies the cell (but the source's last row);
// cells partly outside the source leave those pixels; other modes refused.
#include <vector>

#include <gtest/gtest.h>

#include "corrections/CORLib.h"

namespace {

TEST(OMRCellWarp, RectanglesFillEveryPixel) {
    for (auto [w, h] : {std::pair{30, 10}, {10, 30}}) {
        std::vector<uint8_t> src(static_cast<size_t>(w) * (h + 1), 200);
        std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
        uint8_t *o = out.data();
        const int32_t S[8] = {0, 0, w - 1, 0, 0, h - 1, w - 1, h - 1}, D[8] = {0, 0, w - 1, 0, 0, h - 1, w - 1, h - 1};
        for (auto fn : {OMRWarpCell, OMRWarpCellFloat}) {
            std::fill(out.begin(), out.end(), 0);
            ASSERT_EQ(fn(src.data(), w, h + 1, QX_MODE_GRAY, S, D, &o, w, h), 0);
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 200) << w << "x" << h << " pixel " << i;
        }
    }
}

TEST(OMRCellWarp, EqualQuadsCopyButTheLastSourceRow) {
    const int w = 16, h = 12;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> out(src.size(), 1);
    uint8_t *o = out.data();
    const int32_t Q[8] = {0, 0, w - 1, 0, 0, h - 1, w - 1, h - 1};
    ASSERT_EQ(OMRWarpCell(src.data(), w, h, QX_MODE_RGB, Q, Q, &o, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            const size_t i = static_cast<size_t>(y) * w * 3 + static_cast<size_t>(x);
            if (y < h - 1)
                ASSERT_EQ(out[i], src[i]) << x << "," << y;
            else
                ASSERT_EQ(out[i], 1) << "the last source row is never sampled";
        }
}

TEST(OMRCellWarp, OutsideSourceAndModes) {
    std::vector<uint8_t> src(10 * 10, 90), out(10 * 10, 7);
    uint8_t *o = out.data();
    const int32_t S[8] = {5, 0, 14, 0, 5, 9, 14, 9}, D[8] = {0, 0, 9, 0, 0, 9, 9, 9};
    ASSERT_EQ(OMRWarpCell(src.data(), 10, 10, QX_MODE_GRAY, S, D, &o, 10, 10), 0);
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(out[9], 7) << "its source column 14 lies outside";
    EXPECT_EQ(OMRWarpCell(src.data(), 10, 10, QX_MODE_RGBA, S, D, &o, 10, 10), ERR_NOTSUPPORT);
    // Output points outside the output are not written.
    const int32_t Dout[8] = {-5, -5, 20, -5, -5, 20, 20, 20};
    ASSERT_EQ(OMRWarpCell(src.data(), 10, 10, QX_MODE_GRAY, S, Dout, &o, 10, 10), 0);
}

}  // namespace
