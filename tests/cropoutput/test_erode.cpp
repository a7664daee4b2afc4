// Dark-border erosion: one side on a small band with its depth known, the
// decisions of the
// orchestration, and whole pages with a dark band along their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "background/background.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

// Tables of the orchestration for gray pages (luma = value, chroma 128).
struct GrayTables {
    int32_t lum[262], cb[518], cr[518];
    GrayTables() {
        for (int v = -3; v < 259; ++v) lum[v + 3] = 681 * std::clamp(v, 0, 255);
        for (int d = 0; d < 518; ++d) cb[d] = cr[d] = 262144;
    }
};

// cdcErodeDarkBorderIndep on the top side of a 300-dpi gray page, edge fill 0.1 inch.
int32_t ErodeTop(std::vector<uint8_t> &img, int w, int h, const int32_t *profile, int32_t disable, bool ir = false) {
    static const GrayTables t;
    const int32_t pos[4] = {0, 0, 0, 0};
    auto L = [](double x) { return static_cast<int32_t>(x * 300 + 0.5); };
    return cdcErodeDarkBorderIndep(0, 0, nullptr, 1, ir ? 1 : 0, profile, 0, disable, img.data(), 1, pos, w, 1, 1, w,
                                   h, L(0.1), L(0.1), L(0.01), L(0.12), L(0.12), t.lum + 3, t.lum + 3, t.lum + 3,
                                   t.cb + 259, t.cr + 259, 104, L(0.14), std::max(1, L(0.008)), L(0.04), L(0.03),
                                   L(0.02), L(0.6), L(1.0), L(0.01), L(0.04), L(0.04), L(0.02));
}

TEST(ErodeSide, UniformDarkBandOnWhite) {
    const int w = 1500, h = 400;
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 255);
    for (int y = 0; y < 20; ++y) std::memset(&img[static_cast<size_t>(y) * w], 20, w);
    ASSERT_EQ(ErodeTop(img, w, h, nullptr, 0), 1);
    int low = 255, high = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < w; ++x) {
            low = std::min<int>(low, img[static_cast<size_t>(y) * w + x]);
            high = std::max<int>(high, img[static_cast<size_t>(y) * w + x]);
        }
    EXPECT_GE(low, 249);  // white plus noise of -6 .. 6, clamped
    EXPECT_EQ(high, 255);
}

TEST(ErodeSide, DisabledDetectionFollowsTheProfile) {
    const int w = 1500, h = 400;
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 200);
    for (int y = 0; y < 20; ++y) std::memset(&img[static_cast<size_t>(y) * w], 20, w);
    const std::vector<uint8_t> orig = img;
    ASSERT_EQ(ErodeTop(img, w, h, nullptr, 1), 1);
    EXPECT_EQ(img, orig) << "no detection and no profile: nothing written";
    // A profile of 5 outside-image pixels: 5 + 1 deep padding, n = 7 pixels written.
    std::vector<int32_t> prof(static_cast<size_t>(w), 5);
    std::vector<uint8_t> lit(static_cast<size_t>(w) * h, 200);
    for (int y = 0; y < 5; ++y) std::memset(&lit[static_cast<size_t>(y) * w], 0, w);
    ASSERT_EQ(ErodeTop(lit, w, h, prof.data(), 1), 1);
    for (int x = 0; x < w; x += 97) {
        for (int y = 0; y < 7; ++y) EXPECT_NEAR(lit[static_cast<size_t>(y) * w + x], 200, 6) << x << "," << y;
    }
    // An image not deeper than F + S1 + E + J: unchanged.
    std::vector<uint8_t> shallow(static_cast<size_t>(w) * 80, 20);
    const auto s0 = shallow;
    ASSERT_EQ(ErodeTop(shallow, w, 80, nullptr, 0), 1);
    EXPECT_EQ(shallow, s0);
}

TEST(ErodeDecisions, ThresholdsAndResolutions) {
    EXPECT_EQ(coThresholdFromColour(150, 120), 98);
    EXPECT_EQ(coThresholdFromColour(250, 255), 160);
    EXPECT_EQ(coThresholdFromColour(80, 60), -1);
    EXPECT_EQ(coThresholdFromColour(80, 100), 95);
    EXPECT_EQ(coThresholdFromAuto(1, 130), 98);
    EXPECT_EQ(coThresholdFromAuto(1, 150), 104);
    EXPECT_EQ(coThresholdFromAuto(1, 80), -1);
    EXPECT_EQ(coThresholdFromAuto(0, 130), -1);
    struct Case {
        bool small;
        int w, h, rx, ry;
    } cases[] = {{true, 240, 240, 53, 53},      // 300, 225, 169, 127, 95, 71, 53 and no lower
                 {true, 1170, 1170, 169, 169},  // 3.9 inch: 6.9 inch at 169 dpi
                 {false, 2481, 3507, 300, 300}, // A4 keeps its resolution
                 {false, 2700, 2700, 375, 375}};
    for (const auto &c : cases) {
        int32_t rx = 300, ry = 300;
        coDetectionResolutions(c.small, c.w, c.h, &rx, &ry);
        EXPECT_EQ(rx, c.rx) << c.w;
        EXPECT_EQ(ry, c.ry) << c.w;
    }
    // Mixed texture from the colour list.
    BGPColorInfo cl[6]{};
    auto set = [&](int i, int v, int ratio, int c1c2) {
        cl[i].RGB[0] = cl[i].RGB[1] = cl[i].RGB[2] = v;
        cl[i].lRegionSizeRatio = ratio;
        cl[i].lC1C2Ratio = c1c2;
    };
    set(0, 30, 45, 100);
    set(1, 240, 55, 100);
    EXPECT_EQ(coIsMixedDocument(true, cl, 2), 1) << "45 % neutral very dark";
    set(0, 30, 20, 100);
    set(1, 240, 80, 100);
    EXPECT_EQ(coIsMixedDocument(true, cl, 2), 0);
}

TEST(ErodePage, ChecksAndSizeClasses) {
    const int32_t all[4] = {1, 1, 1, 1};
    std::vector<uint8_t> img(900 * 900, 200);
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, all, 0, 0, nullptr, img.data(), 1, 1, 0, 900, 900, 900, 300, 300, 0, nullptr, 0,
                                 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              1);
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, all, 0, 0, nullptr, img.data(), 16, 1, 0, 900, 900, 900, 300, 300, 0, nullptr,
                                 0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              -4);
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, nullptr, 0, 0, nullptr, img.data(), 8, 1, 0, 900, 900, 900, 300, 300, 0, nullptr,
                                 0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              -2);
    // A 3 x 3 inch card: 2, untouched.
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, all, 0, 0, nullptr, img.data(), 8, 1, 0, 900, 900, 900, 300, 300, 0, nullptr, 0,
                                 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              2);
    // 0.7 inch in one direction: too small.
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, all, 0, 0, nullptr, img.data(), 8, 1, 0, 900, 210, 900, 300, 300, 0, nullptr, 0,
                                 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              2);
    // Resolutions of 0 become 200: 900 pixels are 4.5 inch, no longer a card.
    const int32_t none[4] = {0, 0, 0, 0};
    const auto before = img;
    EXPECT_EQ(cdcErodeDarkBorder(0, 0, none, 0, 0, nullptr, img.data(), 8, 1, 0, 900, 900, 900, 0, 0, 0, nullptr, 0, 0,
                                 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              1);
    EXPECT_EQ(img, before) << "no side enabled: unchanged";
}

TEST(ErodePage, DarkBandsOnAWhitePage) {
    // A 9 x 12 inch page at 200 dpi (large) with a 12-pixel black band along
    // the top and the left, in gray and in colour.
    const int w = 1800, h = 2400;
    for (int ch : {1, 3}) {
        std::vector<uint8_t> img(static_cast<size_t>(w) * h * ch, 235);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (y < 12 || x < 12)
                    for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * w + x) * ch + k] = 15;
        // Some text in the middle so the page has content.
        for (int y = 1000; y < 1010; ++y)
            for (int x = 600; x < 1200; ++x)
                for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * w + x) * ch + k] = 30;
        const int32_t all[4] = {1, 1, 1, 1};
        ASSERT_EQ(cdcErodeDarkBorder(1, 0, all, 0, 0, nullptr, img.data(), 8, ch, ch == 1 ? 0 : 1, w, h, w * ch, 200,
                                     200, 0, nullptr, 0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
                  1)
            << ch;
        int dark = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 100; x < w - 100; ++x) dark += img[(static_cast<size_t>(y) * w + x) * ch] < 128;
        for (int x = 0; x < 40; ++x)
            for (int y = 100; y < h - 100; ++y) dark += img[(static_cast<size_t>(y) * w + x) * ch] < 128;
        EXPECT_EQ(dark, 0) << "bands removed, channels " << ch;
        int text = 0;
        for (int x = 600; x < 1200; ++x) text += img[(static_cast<size_t>(1005) * w + x) * ch] < 128;
        EXPECT_EQ(text, 600) << "content inside the page stays";
    }
}

}  // namespace

namespace {

TEST(ErodePage, ColouredBandIsContentNotBorder) {
    // A saturated red band along the top of a large colour page is document
    // content: the chroma test stops the border line at once.
    const int w = 1800, h = 2400;
    std::vector<uint8_t> img(static_cast<size_t>(w) * h * 3, 235);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &img[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = 200, p[1] = 20, p[2] = 20;
        }
    const int32_t top[4] = {1, 0, 0, 0};
    ASSERT_EQ(cdcErodeDarkBorder(0, 0, top, 0, 0, nullptr, img.data(), 8, 3, 1, w, h, w * 3, 200, 200, 0, nullptr, 0, 0,
                                 0, 0, 0, 0.1, 0.1, 0.1, 0.1),
              1);
    int red = 0;
    for (int x = 0; x < w; ++x) red += img[(static_cast<size_t>(10) * w + x) * 3 + 1] < 60;
    EXPECT_EQ(red, w);
}

}  // namespace
