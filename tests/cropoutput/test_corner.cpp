// Corner detection and fill on a gray card with a cut corner at 300 dpi,
// with the arguments the corner fill passes.
#include <gtest/gtest.h>

#include <vector>

#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

// kSize is the number of profile lines and kM the spare entries kept on each side of them, all at
// R dpi.
constexpr int R = 300, kSize = 80, kM = 120;

// One byte per pixel, light 230 with a dark 20 cut at the top left. A leg of 0 cuts nothing, which
// gives a plain card to draw on.
struct Card {
    int w = 600, h = 400;
    std::vector<uint8_t> px;
    // px is sized from w and h, so those two must stay declared before it: members are initialised
    // in declaration order.
    explicit Card(int leg, bool round = false) : px(static_cast<size_t>(w) * h, 230) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The round cut darkens what lies outside a circle of radius leg centred at (leg,
                // leg). With leg 60, pixel (17, 17) gives 2 * 43 * 43 = 3698, above 3600, and is
                // dark; (18, 18) gives 3528 and stays light.
                bool out = round ? ((leg - x) * (leg - x) + (leg - y) * (leg - y) > leg * leg && x < leg && y < leg)
                                 : x + y < leg;
                if (out) px[static_cast<size_t>(y) * w + x] = 20;
            }
    }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// p() points kM entries into the vector, so indices -120 to 199 are valid. Code that receives this
// pointer may use the margin on both sides of the 80 lines.
struct Profile {
    std::vector<int32_t> v = std::vector<int32_t>(kSize + 2 * kM, 0);
    int32_t *p() { return v.data() + kM; }
};

// The return value is only the status; whether a corner was found arrives through flag. Callers
// have to check both, since a card without a corner also returns 1.
int32_t Detect(Card &c, Profile &pr, int32_t *flag, int32_t type = 2) {
    const int32_t pos[4] = {0, 0, 0, 0};
    return cdcDetectCornerOfImage(flag, type, pr.p(), c.px.data(), 1, pos, c.h, c.w, c.w, 1, R, R, kSize, kM, kSize,
                                  kM);
}

TEST(Corner, ChamferDetectedConfirmedAndFilled) {
    Card c(60);
    Profile pr, filter;
    int32_t detected = 0;
    ASSERT_EQ(Detect(c, pr, &detected), 1);
    ASSERT_EQ(detected, 1);
    for (int l = 0; l < 60; l += 7) EXPECT_NEAR(pr.p()[l], 60 - l, 1) << l;
    EXPECT_EQ(pr.p()[70], 0);
    // At 300 dpi these round to t = 3, s = 18 and thr = 12, the same values the round-corner test
    // passes as literals.
    const int32_t t = static_cast<int32_t>(0.01 * R + 0.5), s = std::min(static_cast<int32_t>(0.06 * R + 0.5), kM);
    const int32_t thr = static_cast<int32_t>(0.04 * R + 0.5);
    ASSERT_EQ(cdcCreateCornerFilter(2, filter.p(), pr.p(), kSize, kM, kSize, thr, thr), 1);
    EXPECT_GT(filter.p()[0], 55);
    EXPECT_EQ(filter.p()[kSize - 1], 0);
    int32_t checked = 0;
    ASSERT_EQ(cdcCheckCorner(&checked, 2, pr.p(), kSize, kSize, filter.p(), t, t, s, s, t, t, 1.0, 70, 80), 1);
    EXPECT_EQ(checked, 1);
    const uint8_t fill = 230;
    // The fill works from the measured profile, so detection has to run first.
    ASSERT_EQ(cdcFillCornerOfImage(pr.p(), c.px.data(), 1, kSize, kSize, c.w, 1, kSize, &fill, 2), 1);
    int dark = 0;
    // Before the fill this window holds 60 * 61 / 2 = 1830 dark pixels.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) dark += c.at(x, y) < 128;
    EXPECT_LE(dark, 3) << "the cut corner is filled (smoothing may leave a pixel at the tip)";
    EXPECT_EQ(c.at(200, 200), 230);
}

TEST(Corner, RoundFilterAndTheFixedShapeFill) {
    Card c(60, true);
    Profile pr, filter;
    int32_t detected = 0;
    ASSERT_EQ(Detect(c, pr, &detected, 1), 1);
    ASSERT_EQ(detected, 1);
    ASSERT_EQ(cdcCreateCornerFilter(1, filter.p(), pr.p(), kSize, kM, kSize, 12, 12), 1);
    EXPECT_GT(filter.p()[0], 0);
    EXPECT_EQ(filter.p()[-1], filter.p()[0]);
    int32_t checked = 0;
    ASSERT_EQ(cdcCheckCorner(&checked, 1, pr.p(), kSize, kSize, filter.p(), 3, 3, 18, 18, 3, 3, 1.0, 70, 80), 1);
    EXPECT_EQ(checked, 1);
    // The fixed-shape fill leaves the caller's profile as it was.
    const std::vector<int32_t> before = pr.v;
    const uint8_t fill = 230;
    ASSERT_EQ(cdcFillFixedCornerOfImage(pr.p(), c.px.data(), 1, kSize, kSize, c.w, 1, kSize, &fill, 4), 1);
    // The whole vector is compared, margins included, so a temporary change there must be undone
    // too.
    EXPECT_EQ(pr.v, before);
    EXPECT_EQ(c.at(0, 0), 230);
    // Type 0: the filter stays 0; other types are refused.
    ASSERT_EQ(cdcCreateCornerFilter(0, filter.p(), pr.p(), kSize, kM, kSize, 12, 12), 1);
    // This entry was above 0 after the type 1 call, so a 0 here shows that type 0 clears old
    // contents.
    EXPECT_EQ(filter.p()[0], 0);
    EXPECT_EQ(cdcCreateCornerFilter(3, filter.p(), pr.p(), kSize, kM, kSize, 12, 12), -2);
}

TEST(Corner, DarkSidesSpikesAndRefusals) {
    // A dark strip along the whole left side is no corner.
    Card c(0);
    // The strip is 100 pixels wide, more than the 80 of kSize, and runs the full height, so the
    // dark area has no end that would make it a corner.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < 100; ++x) c.px[static_cast<size_t>(y) * c.w + x] = 20;
    Profile pr;
    int32_t detected = 0;
    ASSERT_EQ(Detect(c, pr, &detected), 1);
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(pr.p()[0], 0);
    // The band along that side is dark: both of its corners leave the detection.
    const int32_t pos[4] = {0, 0, 0, 0};
    // Both flags start at 1 because the check reports by clearing them.
    int32_t d1 = 1, d2 = 1;
    ASSERT_EQ(cdcCheckBorderColor(&d1, &d2, c.px.data(), 1, pos, 80, c.h, 1, c.w, 0, 0, 72, 340, 0.8), 1);
    EXPECT_EQ(d1, 0);
    EXPECT_EQ(d2, 0);
    d1 = d2 = 1;
    // Starting 300 columns in is well past the strip, on light card, so the first flag has to
    // survive.
    ASSERT_EQ(cdcCheckBorderColor(&d1, &d2, c.px.data() + 300, 1, pos, 80, c.h, 1, c.w, 0, 0, 72, 340, 0.8), 1);
    EXPECT_EQ(d1, 1);
    // A lone deep line in a shallow profile is replaced by its neighbours' mean.
    Card sp(30);
    // Row 50 lies below the 30-pixel cut, so rows 49 and 51 are light from the first pixel and the
    // mean that replaces its depth of 70 is small.
    for (int x = 0; x < 70; ++x) sp.px[static_cast<size_t>(50) * sp.w + x] = 20;
    Profile p2;
    detected = 0;
    ASSERT_EQ(Detect(sp, p2, &detected), 1);
    ASSERT_EQ(detected, 1);
    EXPECT_LT(p2.p()[50], 10);
    // Refusals and empty ranges.
    EXPECT_EQ(cdcDetectCornerOfImage(&detected, 2, p2.p(), sp.px.data(), 1, pos, 100, sp.w, sp.w, 1, R, R, kSize, kM,
                                     kSize, kM),
              -2);  // too short for lines + margin + look-ahead
    EXPECT_EQ(cdcDetectCornerOfImage(&detected, 2, p2.p(), sp.px.data(), 1, pos, sp.h, sp.w, sp.w, 1, 0, R, kSize, kM,
                                     kSize, kM),
              -2);
    // Zero lines is a valid empty request and returns 1, unlike the zero resolution above.
    EXPECT_EQ(cdcDetectCornerOfImage(&detected, 2, p2.p(), sp.px.data(), 1, pos, sp.h, sp.w, sp.w, 1, R, R, 0, kM,
                                     kSize, kM),
              1);
    // pos is an array and never null, so the fill argument is the pixel buffer and the profile is
    // the only null pointer passed.
    EXPECT_EQ(cdcFillCornerOfImage(nullptr, sp.px.data(), 1, 1, 1, 1, 1, 1, pos == nullptr ? nullptr : sp.px.data(), 0),
              -2);
    int32_t checked = 0;
    EXPECT_EQ(cdcCheckCorner(&checked, 2, p2.p(), 0, kSize, p2.p(), 3, 3, 1, 1, 3, 3, 1.0, 70, 80), 1);
    EXPECT_EQ(cdcCheckCorner(nullptr, 2, p2.p(), 10, kSize, p2.p(), 3, 3, 1, 1, 3, 3, 1.0, 70, 80), -2);
}

}  // namespace
