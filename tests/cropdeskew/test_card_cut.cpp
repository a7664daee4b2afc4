// The card dark-border cut on analysis images of a card with a dark rim,
// and the channel positions that the engine's colour steps read pixels at.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

namespace {

TEST(ChannelPositions, SequencesAndRefusals) {
    struct Case {
        int bpp, seq;
        int pos[4];
    } cases[] = {{1, 0, {0, 0, 0, 0}}, {3, 1, {0, 1, 2, 0}}, {3, 3, {2, 1, 0, 0}},
                 {4, 2, {0, 1, 2, 3}}, {4, 4, {2, 1, 0, 3}}, {4, 5, {1, 2, 3, 0}}};
    for (const auto &c : cases) {
        int32_t p[4] = {9, 9, 9, 9};
        ASSERT_EQ(coGetChannelPositions(c.bpp, c.seq, p), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.pos[i]) << c.bpp << "/" << c.seq;
    }
    int32_t p[4];
    EXPECT_EQ(coGetChannelPositions(2, 0, p), -2);
    EXPECT_EQ(coGetChannelPositions(3, 6, p), -2);
}

// A light card of w x h pixels (300 dpi) with a dark rim of `rim` pixels on the chosen sides.
struct Card {
    int w, h;
    std::vector<uint8_t> px;
    int32_t X[4], Y[4];
    Card(int w_, int h_, int rimT, int rimL, int rimR, int rimB) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, 220) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (y < rimT || x < rimL || x >= w - rimR || y >= h - rimB) px[static_cast<size_t>(y) * w + x] = 30;
        X[0] = w / 2, Y[0] = 0;       // top
        X[1] = 0, Y[1] = h / 2;       // left
        X[2] = w - 1, Y[2] = h / 2;   // right
        X[3] = w / 2, Y[3] = h - 1;   // bottom
    }
};

TEST(CardCut, RimDepthPerSide) {
    struct Case {
        const char *what;
        int rimT, rimL, rimR, rimB;
        int cut[4];
    } cases[] = {{"20-pixel rim on top and bottom gives 17", 20, 0, 0, 20, {17, 0, 0, 17}},
                 {"rims on every side", 20, 20, 20, 20, {17, 17, 17, 17}},
                 {"a rim deeper than 0.16 inch is limited to 48", 80, 0, 0, 0, {48, 0, 0, 0}},
                 {"no rim", 0, 0, 0, 0, {0, 0, 0, 0}}};
    for (const auto &c : cases) {
        Card cd(1200, 800, c.rimT, c.rimL, c.rimR, c.rimB);
        int32_t cut[4] = {-1, -1, -1, -1};
        ASSERT_EQ(cdcCutDarkBorder(0, cd.px.data(), 8, 1, 0, cd.w, cd.h, cd.w, 300, 300, 0.0, cd.X, cd.Y, nullptr,
                                   cut, 12),
                  1)
            << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(cut[i], c.cut[i]) << c.what << " side " << i;
    }
}

TEST(CardCut, SwitchesRangesAndRefusals) {
    Card cd(1200, 800, 20, 20, 20, 20);
    const int32_t onlyTop[4] = {1, 0, 0, 0};
    int32_t cut[4] = {-1, -1, -1, -1};
    ASSERT_EQ(cdcCutDarkBorder(1, cd.px.data(), 8, 1, 0, cd.w, cd.h, cd.w, 300, 300, 0.0, cd.X, cd.Y, onlyTop, cut, 12), 1);
    EXPECT_EQ(cut[0], 17);
    EXPECT_EQ(cut[1], 0);
    EXPECT_EQ(cut[2], 0);
    EXPECT_EQ(cut[3], 0);
    // Colour card: the same through the luminance plane.
    std::vector<uint8_t> rgb(cd.px.size() * 3);
    for (size_t i = 0; i < cd.px.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = cd.px[i];
    ASSERT_EQ(cdcCutDarkBorder(0, rgb.data(), 8, 3, 1, cd.w, cd.h, cd.w * 3, 300, 300, 0.0, cd.X, cd.Y, nullptr, cut, 12), 1);
    EXPECT_EQ(cut[0], 17);
    EXPECT_EQ(cut[2], 17);
    // A band dark over its whole depth without light lines: no cut.
    Card black(1200, 800, 800, 0, 0, 0);
    ASSERT_EQ(cdcCutDarkBorder(0, black.px.data(), 8, 1, 0, 1200, 800, 1200, 300, 300, 0.0, black.X, black.Y, nullptr, cut, 12), 1);
    EXPECT_EQ(cut[0], 0);
    // Border points so close that the end margins overlap: "Small image", cut 0.
    int32_t X[4] = {100, 40, 200, 100}, Y[4] = {0, 400, 400, 799};
    int32_t small[4] = {-1, -1, -1, -1};
    ASSERT_EQ(cdcCutDarkBorder(0, cd.px.data(), 8, 1, 0, cd.w, cd.h, cd.w, 300, 300, 0.0, X, Y, nullptr, small, 12), 1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[3], 0);
    // A skewed card: still measured along the tilted border line.
    EXPECT_EQ(cdcCutDarkBorder(0, cd.px.data(), 8, 1, 0, cd.w, cd.h, cd.w, 300, 300, 1.5, cd.X, cd.Y, nullptr, cut, 12), 1);
    int32_t keep[4] = {5, 5, 5, 5};
    EXPECT_EQ(cdcCutDarkBorder(0, cd.px.data(), 16, 1, 0, cd.w, cd.h, cd.w, 300, 300, 0.0, cd.X, cd.Y, nullptr, keep, 12), -4);
    EXPECT_EQ(cdcCutDarkBorder(0, cd.px.data(), 8, 1, 0, 200, 800, cd.w, 300, 300, 0.0, cd.X, cd.Y, nullptr, keep, 12), 2);
    EXPECT_EQ(cdcCutDarkBorder(1, cd.px.data(), 8, 1, 0, cd.w, cd.h, cd.w, 300, 300, 0.0, cd.X, cd.Y, nullptr, keep, 12), -2);
    EXPECT_EQ(keep[0], 5) << "left unchanged on failure";
    int32_t one = -1;
    EXPECT_EQ(cdcCutBorderIndep(0, &one, cd.px.data(), 0, 600, 0, 10, 10, 11, 1, 1, cd.w, cd.w, 120, cd.h, 12, 0, 2, 210,
                                540, 48, 24),
              1);
    EXPECT_EQ(one, 0);
    EXPECT_EQ(cdcCutBorderIndep(4, &one, cd.px.data(), 0, 600, 0, 10, 20, 11, 1, 1, cd.w, cd.w, 120, cd.h, 12, 0, 2, 210,
                                540, 48, 24),
              -2);
}

}  // namespace
