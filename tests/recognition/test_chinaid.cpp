// China ID card: reduction sizes, the colour-to-gray rules, and synthetic
// card layouts (front and rear, upright and turned, blank, too small).
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "recognition/DetectChinaIDCardLib.h"
#include "recognition/RCGLib.h"

namespace {

// Both corners belong to the box: Card fills up to and including x1 and y1.
struct Box {
    int x0, y0, x1, y1;
};
// Where each side has print, in the coordinates of the reduced image.
const std::vector<Box> kFrontPrint = {{40, 42, 165, 66},   {40, 79, 222, 105}, {40, 118, 264, 143},
                                      {40, 159, 306, 186}, {40, 259, 156, 283}, {177, 261, 446, 285},
                                      {320, 44, 472, 238}};
// The boxes of both sides are laid out for an image 500 pixels wide, the width to which a card
// scan is reduced.
const std::vector<Box> kRearPrint = {{39, 39, 103, 106},   {162, 28, 431, 61},  {151, 87, 188, 127},
                                     {216, 87, 250, 127},  {282, 87, 313, 127}, {348, 87, 377, 127},
                                     {413, 87, 447, 127},  {123, 231, 189, 247}, {210, 231, 328, 248},
                                     {123, 272, 191, 290}, {210, 272, 408, 290}};

// A card of w x h (channels 1 or 3) with print in the boxes, scaled by f
// from the reduced coordinates, optionally turned by 180 degrees.
std::vector<uint8_t> Card(int w, int h, int channels, const std::vector<Box> &print, double f, bool turned) {
    // Light ground of 225 against print of 25. All channels get the same value, so a colour card
    // is gray in content.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels, 225);
    for (const Box &b : print)
        for (int y = static_cast<int>(b.y0 * f); y <= static_cast<int>(b.y1 * f); ++y)
            for (int x = static_cast<int>(b.x0 * f); x <= static_cast<int>(b.x1 * f); ++x) {
                // A half turn mirrors both axes: on a card 500 wide, x = 40 moves to 459.
                const int tx = turned ? w - 1 - x : x, ty = turned ? h - 1 - y : y;
                // Needed for the portrait case: the boxes reach x = 472 on an image 316 wide, and
                // without the test those pixels would land in later rows or past the buffer.
                if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                for (int c = 0; c < channels; ++c) px[(static_cast<size_t>(ty) * w + tx) * channels + c] = 25;
            }
    return px;
}

// Rows are packed, so BytesPerLine is exactly the width times the channels, as Card lays them out.
NIDATA Record(int w, int h, int channels) {
    NIDATA ni{};
    ni.InImage.ScanMode = channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * channels);
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(w * channels);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    return ni;
}

TEST(ChinaIDCard, ReducedSizes) {
    struct Case {
        int w, h, rw, rh;
    } cases[] = {{1011, 638, 500, 315}, {1012, 640, 500, 316}, {480, 300, 480, 300}, {20000, 100, 2000, 10}};
    // Wide images come down to 500 pixels with the height cut, not rounded: 638 * 500 / 1011 is
    // 315.5 and gives 315. 480 x 300 is left as it is. 20000 x 100 shrinks only to a tenth, where
    // a width of 500 would leave a height of 2.
    for (const auto &c : cases) {
        int32_t w = 0, h = 0;
        cidReducedSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.rw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.rh) << c.w << "x" << c.h;
    }
}

TEST(ChinaIDCard, ColourToGray) {
    // Two RGB pixels: (10, 20, 30) and (200, 100, 0).
    const uint8_t px[] = {10, 20, 30, 200, 100, 0};
    // With filter 0 the result is the weighted sum divided by the sum of the weights: 2, 2, 0 on
    // the first pixel gives (20 + 40) / 4 = 15. Filters 1, 2 and 3 ignore the weights and pick the
    // first, second or third channel.
    struct Case {
        int wr, wg, wb, bits, filter;
        uint8_t a, b;
    } cases[] = {
        {3, 6, 1, 24, 0, (30 + 120 + 30) / 10, (600 + 600 + 0) / 10},
        {1, 0, 0, 24, 0, 10, 200},
        {0, 0, 1, 24, 0, 30, 0},
        {2, 2, 0, 24, 0, 15, 150},
        {0, 0, 0, 24, 0, 0, 0},   // weights of sum 0 give 0
        {3, 6, 1, 24, 3, 30, 0},
        {3, 6, 1, 24, 2, 20, 100},
        {3, 6, 1, 24, 1, 10, 200},
    };
    for (const auto &c : cases) {
        // 99 is no expected result, so a pixel that is not written fails, also where 0 is
        // expected.
        uint8_t out[2] = {99, 99};
        EXPECT_EQ(DQColor2Gray(out, px, c.wr, c.wg, c.wb, c.bits, c.filter, 2, 1), 0);
        EXPECT_EQ(out[0], c.a) << c.wr << c.wg << c.wb << " filter " << c.filter;
        EXPECT_EQ(out[1], c.b) << c.wr << c.wg << c.wb << " filter " << c.filter;
    }
}

TEST(ChinaIDCard, CardLayouts) {
    // A null print means a blank card. Front and rear both give 1, so the result does not tell the
    // sides apart. In the "too small" case the factor 0.4 keeps all print inside the image (472
    // becomes 188 of 200), so no box is cut off there.
    struct Case {
        const char *what;
        int w, h, channels;
        const std::vector<Box> *print;
        double f;
        bool turned;
        int32_t result;
    } cases[] = {
        {"front, reduced size", 500, 316, 1, &kFrontPrint, 1.0, false, 1},
        {"front turned by 180 degrees", 500, 316, 1, &kFrontPrint, 1.0, true, 1},
        {"rear", 500, 316, 1, &kRearPrint, 1.0, false, 1},
        {"rear turned", 500, 316, 1, &kRearPrint, 1.0, true, 1},
        {"colour front at 300 dpi", 1011, 638, 3, &kFrontPrint, 1011.0 / 500.0, false, 1},
        {"blank card", 500, 316, 1, nullptr, 1.0, false, 0},
        {"portrait image", 316, 500, 1, &kFrontPrint, 1.0, false, 0},
        {"too small", 200, 120, 1, &kFrontPrint, 0.4, false, 0},
    };
    for (const auto &c : cases) {
        const std::vector<Box> none;
        auto px = Card(c.w, c.h, c.channels, c.print ? *c.print : none, c.f, c.turned);
        NIDATA ni = Record(c.w, c.h, c.channels);
        int64_t status = 1234;
        EXPECT_EQ(DetectChinaIDCard(px.data(), nullptr, &ni, nullptr, &status), c.result) << c.what;
        EXPECT_EQ(status, 1234) << "the status is not written";
    }
}

TEST(ChinaIDCard, Refusals) {
    // Large enough for three channels, so the buffer also covers the record that claims RGB.
    std::vector<uint8_t> px(100 * 100 * 3, 200);
    NIDATA ni = Record(100, 100, 1);
    ni.InImage.ScanMode = QX_MODE_BW;
    EXPECT_EQ(DetectChinaIDCardMain(px.data(), 100, 100, 300, nullptr, &ni), ERR_NOTSUPPORT);
    ni = Record(100, 100, 1);
    ni.InImage.ScanMode = QX_MODE_RGB;   // colour mode on 8-bit rows
    EXPECT_EQ(DetectChinaIDCardMain(px.data(), 100, 100, 300, nullptr, &ni), ERR_NOTSUPPORT);
    // ni still holds the mismatched mode from above, yet ERR_BADVALUE is expected: the pointer and
    // size checks come before the mode check.
    EXPECT_EQ(DetectChinaIDCardMain(nullptr, 100, 100, 300, nullptr, &ni), ERR_BADVALUE);
    EXPECT_EQ(DetectChinaIDCardMain(px.data(), -1, 100, 300, nullptr, &ni), ERR_BADVALUE);
    EXPECT_EQ(DetectChinaIDCardMain(px.data(), 100, 100, 300, nullptr, nullptr), ERR_BADVALUE);
    ni = Record(0, 0, 1);
    // An empty image is not an error but an image without a card.
    EXPECT_EQ(DetectChinaIDCardMain(px.data(), 0, 0, 300, nullptr, &ni), 0);
}

}  // namespace
