// The byte forms of the LCC converters, and the texture check, the one-step
// growth of a label and the overlap test of two colours on label masks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "background/BGPPrivate.h"

namespace {

TEST(BgpByteConverters, EqualTheIntegerFormModulo256) {
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                const int32_t rgb[3] = {r, g, b};
                int32_t lcc[3];
                bgpRGBToLCC(rgb, lcc);
                const uint8_t rgb8[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                uint8_t lcc8[3];
                bgpRGBToLCC_8u(rgb8, lcc8);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(lcc8[c], lcc[c]) << r << "," << g << "," << b;
                int32_t back[3];
                bgpLCCToRGB(lcc, back);
                uint8_t back8[3];
                bgpLCCToRGB_8u(lcc8, back8);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(back8[c], static_cast<uint8_t>(back[c] & 0xFF));
            }
    // Exact colours in and out; the byte inverse wraps instead of limiting.
    const struct {
        uint8_t in[3], out[3];
        bool toLCC;
    } cases[] = {
        {{0, 0, 255}, {85, 0, 64}, true},
        {{255, 255, 255}, {255, 128, 128}, true},
        {{1, 0, 0}, {0, 128, 127}, true},
        {{85, 0, 64}, {255, 0, 255}, false},     // (-1, 0, 255)
        {{116, 203, 115}, {199, 99, 49}, false},
    };
    for (const auto &c : cases) {
        uint8_t out[3];
        if (c.toLCC) bgpRGBToLCC_8u(c.in, out);
        else bgpLCCToRGB_8u(c.in, out);
        EXPECT_EQ(0, memcmp(out, c.out, 3)) << int(out[0]) << " " << int(out[1]) << " " << int(out[2]);
    }
}

// An 8 x 8 mask with one pixel of margin (10 x 10 storage, margin 0).
struct MarginMask {
    std::vector<uint8_t> store = std::vector<uint8_t>(100, 0);
    uint8_t *at() { return store.data() + 11; }
    uint8_t &px(int x, int y) { return at()[y * 10 + x]; }
};

TEST(BgpCheckTexture, BorderShareDecides) {
    MarginMask block, checker;
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) block.px(x, y) = 5;   // 16 pixels, 12 on the border: 0.75
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker.px(x, y) = (x + y) % 2 ? 5 : 1;   // every pixel on the border
    struct Case {
        const char *what;
        MarginMask *mask;
        float share;
        int32_t texture, count;
    } cases[] = {
        {"block, 0.75 > 0.7", &block, 0.7f, 1, 16},
        {"block, 0.75 not > 0.75", &block, 0.75f, 0, 16},
        {"checkerboard", &checker, 0.9f, 1, 32},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> dst(64, 0);
        int32_t texture = -1, count = -1;
        ASSERT_EQ(bgpCheckTexture(c.mask->at(), dst.data(), 5, 200, 8, 8, 10, 8, c.share, &texture, &count), 1)
            << c.what;
        EXPECT_EQ(texture, c.texture) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        int filled = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t d = dst[static_cast<size_t>(y) * 8 + x];
                if (d == 200) ++filled;
                else EXPECT_EQ(d, 0) << c.what;
                if (d == 200) EXPECT_EQ(c.mask->px(x, y), 5) << c.what;
            }
        EXPECT_EQ(filled, c.texture ? c.count : 0) << c.what;
    }
    int32_t t, n;
    std::vector<uint8_t> dst(64);
    EXPECT_EQ(bgpCheckTexture(block.at(), dst.data(), 5, 200, 8, 8, 9, 8, 0.5f, &t, &n), -2);   // no margin
    EXPECT_EQ(bgpCheckTexture(block.at(), dst.data(), 5, 200, 8, 8, 10, 8, 0.5f, nullptr, &n), -2);
    EXPECT_EQ(n, 0);
}

TEST(BgpDilateTargetColor, GrowsIntoNeighboursOfTheNewValue) {
    // 6 x 4: label 3 everywhere but one 9 at (1, 1) and a 7 at (4, 3).
    std::vector<uint8_t> src(24, 3);
    src[1 * 6 + 1] = 9;
    src[3 * 6 + 4] = 7;
    std::vector<uint8_t> expect = src;
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x)
            if (expect[static_cast<size_t>(y) * 6 + x] == 3) expect[static_cast<size_t>(y) * 6 + x] = 9;
    std::vector<uint8_t> dst = src;
    int32_t count = -1;
    ASSERT_EQ(bgpDilateTargetColor(src.data(), dst.data(), 3, 9, 6, 4, 6, 6, &count), 1);
    EXPECT_EQ(dst, expect);
    EXPECT_EQ(count, 8);
    // In place gives the same: one step, not a flood.
    std::vector<uint8_t> inPlace = src;
    ASSERT_EQ(bgpDilateTargetColor(inPlace.data(), inPlace.data(), 3, 9, 6, 4, 6, 6, &count), 1);
    EXPECT_EQ(inPlace, expect);
    EXPECT_EQ(count, 8);
    // Nothing outside the mask counts as the new value, even new value 4 =
    // padding candidate 3 + 1.
    std::vector<uint8_t> one(4, 3);
    ASSERT_EQ(bgpDilateTargetColor(one.data(), one.data(), 3, 4, 2, 2, 2, 2, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bgpDilateTargetColor(src.data(), dst.data(), 3, 9, 6, 4, 5, 6, &count), -2);
}

TEST(BgpColorMerge, OverlapInEveryChannelAndDistance) {
    BGPColorInfo colours[4] = {};
    auto set = [&](int n, int32_t l, int32_t c1, int32_t c2, int32_t half) {
        const int32_t v[3] = {l, c1, c2};
        for (int c = 0; c < 3; ++c) {
            colours[n].LCC[c] = v[c];
            colours[n].lLCCRangeL[c] = v[c] - half;
            colours[n].lLCCRangeH[c] = v[c] + half + 1;   // one past the highest value
        }
    };
    set(1, 100, 128, 128, 10);   // ranges 90..110, 118..138
    set(2, 118, 140, 128, 3);    // L low bound 115 outside, value 118 outside, high 121 outside: no
    set(3, 112, 137, 120, 2);    // L low 110 inside; C1 low 135 inside; C2 value 120 inside
    struct Case {
        const char *what;
        int32_t b, channels, overlap, distance;
    } cases[] = {
        {"apart in L", 2, 3, 0, 0},
        {"overlapping in all three", 3, 3, 1, 144 + 81 + 64},
        {"one channel: L alone", 3, 1, 1, 144},
    };
    for (const Case &c : cases) {
        int32_t overlap = -1, distance = -1;
        ASSERT_EQ(bgpColorMerge(1, c.b, colours, c.channels, &overlap, &distance), 1) << c.what;
        EXPECT_EQ(overlap, c.overlap) << c.what;
        EXPECT_EQ(distance, c.distance) << c.what;
    }
    int32_t o, d;
    EXPECT_EQ(bgpColorMerge(1, 3, colours, 2, &o, &d), -2);
    EXPECT_EQ(bgpColorMerge(0, 3, colours, 3, &o, &d), -2);
    EXPECT_EQ(bgpColorMerge(1, 3, nullptr, 3, &o, &d), -2);
}

}  // namespace
