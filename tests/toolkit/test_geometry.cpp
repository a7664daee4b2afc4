// Bilinear resampling and turns, the masked fill and the typed smoothing on
// small exact cases.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/primitives.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Bilinear, ResampleImage2) {
    Bytes src(40 * 30 * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
    uint8_t *out = nullptr;
    ASSERT_EQ(ResampleImage2(src.data(), 40, 30, 4, 40, 30, 4, &out), 0);
    EXPECT_EQ(Bytes(out, out + src.size()), src);   // same size: an exact copy
    FreeMemory(out);
    // Downscaling by ten reads every tenth pixel with weight 0.
    Bytes big(1000 * 1000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i % 1000) ^ (i / 1000));
    out = nullptr;
    ASSERT_EQ(ResampleImage2(big.data(), 1000, 1000, 2, 100, 100, 2, &out), 0);
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 7) EXPECT_EQ(out[y * 100 + x], big[static_cast<size_t>(y) * 10000 + x * 10]);
    FreeMemory(out);
    // One row uses itself for both neighbours; midpoints blend.
    Bytes row = {0, 100};
    out = nullptr;
    ASSERT_EQ(ResampleImage2(row.data(), 2, 1, 2, 4, 1, 2, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 50, 100, 100}));
    FreeMemory(out);
    // Gray of interpolated channels; alpha bytes: 0 in an allocated target,
    // kept in a caller's.
    Bytes white = {255, 255, 255};
    out = nullptr;
    ASSERT_EQ(ResampleImage2(white.data(), 1, 1, 4, 1, 1, 2, &out), 0);
    EXPECT_EQ(out[0], 255);
    FreeMemory(out);
    Bytes rgb = {1, 2, 3}, mine = {9, 9, 9, 9};
    out = nullptr;
    ASSERT_EQ(ResampleImage2(rgb.data(), 1, 1, 4, 1, 1, 16, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 1, 2, 3}));
    FreeMemory(out);
    uint8_t *m = mine.data();
    ASSERT_EQ(ResampleImage2(rgb.data(), 1, 1, 4, 1, 1, 8, &m), 0);
    EXPECT_EQ(mine, (Bytes{1, 2, 3, 9}));
    EXPECT_EQ(ResampleImage2(rgb.data(), 1, 1, 3, 1, 1, 2, &out), ERR_BADVALUE);
    EXPECT_EQ(ResampleImage2(rgb.data(), 1, 1, 4, 1, 1, 2, nullptr), ERR_BADVALUE);
}

TEST(Bilinear, QuarterAndHalfTurns) {
    Bytes ab = {1, 2};
    uint8_t *out = nullptr;
    ASSERT_EQ(RotateImageCW90(ab.data(), 2, 1, 2, 2, &out), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{1, 2}));   // a above b
    FreeMemory(out);
    out = nullptr;
    ASSERT_EQ(RotateImageCCW90(ab.data(), 2, 1, 2, 2, &out), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{2, 1}));
    FreeMemory(out);
    // 3 x 2: in place, a half turn reverses; four quarter turns restore.
    Bytes img = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(RotateImage180(img.data(), 3, 2, 2, 2, nullptr), 0);
    EXPECT_EQ(img, (Bytes{6, 5, 4, 3, 2, 1}));
    ASSERT_EQ(RotateImageCW90(img.data(), 3, 2, 2, 2, nullptr), 0);
    EXPECT_EQ(img, (Bytes{3, 6, 2, 5, 1, 4}));
    ASSERT_EQ(RotateImageCCW90(img.data(), 2, 3, 2, 2, nullptr), 0);
    EXPECT_EQ(img, (Bytes{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(RotateImage180(img.data(), 3, 2, 2, 4, nullptr), ERR_BADVALUE);   // in place needs equal codes
    // Alpha carried: 8 to 16 writes A,R,G,B; 24-bit sources give alpha 0.
    Bytes px = {1, 2, 3, 4};
    out = nullptr;
    ASSERT_EQ(RotateImage180(px.data(), 1, 1, 8, 16, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{4, 1, 2, 3}));
    FreeMemory(out);
    Bytes rgb = {7, 8, 9};
    out = nullptr;
    ASSERT_EQ(RotateImageCW90(rgb.data(), 1, 1, 4, 8, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{7, 8, 9, 0}));
    FreeMemory(out);
}

TEST(MaskedFill, Weights) {
    // A single marked pixel with neighbours 20, 80, 40, 60 at distance 1.
    Bytes img = {0, 20, 0, 40, 99, 60, 0, 80, 0}, mask = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_EQ(FillMaskedPixels(img.data(), mask.data(), 3, 3, 2), 0);
    EXPECT_EQ(img[4], 50);
    // Known above at 1 and below at 3, row marked to both borders: (3 a + b) / 4.
    Bytes col(5 * 3, 0), m2(5 * 3, 0);
    for (int x = 0; x < 3; ++x) {
        col[static_cast<size_t>(x)] = 100;
        col[static_cast<size_t>(12 + x)] = 20;
        for (int y = 1; y <= 3; ++y) m2[static_cast<size_t>(y * 3 + x)] = 1;
    }
    ASSERT_EQ(FillMaskedPixels(col.data(), m2.data(), 3, 5, 2), 0);
    EXPECT_EQ(col[4], (3 * 100 + 20) / 4);
    // One direction only: that sample; none: unchanged; 16 keeps byte 0.
    Bytes strip = {10, 0, 0}, m3 = {0, 1, 1};
    ASSERT_EQ(FillMaskedPixels(strip.data(), m3.data(), 3, 1, 2), 0);
    EXPECT_EQ(strip, (Bytes{10, 10, 10}));
    Bytes lone = {33}, m4 = {1};
    ASSERT_EQ(FillMaskedPixels(lone.data(), m4.data(), 1, 1, 2), 0);
    EXPECT_EQ(lone[0], 33);
    Bytes argb = {5, 10, 20, 30, 6, 0, 0, 0}, m5 = {0, 1};
    ASSERT_EQ(FillMaskedPixels(argb.data(), m5.data(), 2, 1, 16), 0);
    EXPECT_EQ(argb, (Bytes{5, 10, 20, 30, 6, 10, 20, 30}));
    EXPECT_EQ(FillMaskedPixels(argb.data(), m5.data(), 2, 1, 1), ERR_BADVALUE);
    EXPECT_EQ(FillMaskedPixels(argb.data(), m5.data(), 2, 1, 6), 0);
}

TEST(TypedSmooth, PassesAndRounding) {
    std::vector<int32_t> img(25, 0);
    img[12] = 160;
    void *out = nullptr;
    ASSERT_EQ(SmoothTypedImage(img.data(), 5, 5, 1, 3, &out), 0);
    const int32_t *o = static_cast<const int32_t *>(out);
    EXPECT_EQ(o[12], 40);
    EXPECT_EQ(o[11], 20);
    EXPECT_EQ(o[6], 10);
    EXPECT_EQ(img[12], 160);   // a new result leaves the source alone
    FreeMemory(out);
    out = nullptr;
    ASSERT_EQ(SmoothTypedImage(img.data(), 5, 5, 2, 3, &out), 0);
    EXPECT_EQ(static_cast<const int32_t *>(out)[12], 22);
    EXPECT_EQ(img[12], 160);
    FreeMemory(out);
    std::vector<int32_t> neg(25, 0);
    neg[12] = -100;
    ASSERT_EQ(SmoothTypedImage(neg.data(), 5, 5, 1, 3, nullptr), 0);
    EXPECT_EQ(neg[6], -7);
    std::vector<int32_t> corner(25, 0);
    corner[0] = -100;
    ASSERT_EQ(SmoothTypedImage(corner.data(), 5, 5, 1, 3, nullptr), 0);
    EXPECT_EQ(corner[1], -16);
    EXPECT_EQ(corner[0], -44);
    // Constant images stay constant for every type; floats are whole numbers.
    std::vector<uint16_t> flat(12, 700);
    ASSERT_EQ(SmoothTypedImage(flat.data(), 4, 3, 3, 0x10000002u, nullptr), 0);
    EXPECT_EQ(flat, std::vector<uint16_t>(12, 700));
    std::vector<float> f(4, -1.9f);
    ASSERT_EQ(SmoothTypedImage(f.data(), 2, 2, 1, 5, nullptr), 0);
    EXPECT_EQ(f, std::vector<float>(4, -1.0f));
    std::vector<double> d(4, 1.9);
    ASSERT_EQ(SmoothTypedImage(d.data(), 2, 2, 1, 6, nullptr), 0);
    EXPECT_EQ(d, std::vector<double>(4, 1.0));
    // Counts: 0 copies, -1 one pass, -2 none; one-wide images come back as a copy.
    std::vector<int8_t> s = {0, 0, 0, 0, 90, 0, 0, 0, 0}, into(9, 1);
    void *dst = into.data();
    ASSERT_EQ(SmoothTypedImage(s.data(), 3, 3, -2, 1, &dst), 0);
    EXPECT_EQ(into, s);
    ASSERT_EQ(SmoothTypedImage(s.data(), 3, 3, -1, 1, &dst), 0);
    EXPECT_EQ(into[4], 90 * 4 / 16);
    std::vector<int64_t> line = {5, 100, 5};
    ASSERT_EQ(SmoothTypedImage(line.data(), 3, 1, 4, 4, nullptr), 0);
    EXPECT_EQ(line, (std::vector<int64_t>{5, 100, 5}));
    EXPECT_EQ(SmoothTypedImage(line.data(), 3, 1, 1, 0x10000005u, nullptr), ERR_BADVALUE);
    EXPECT_EQ(SmoothTypedImage(line.data(), 3, 1, 1, 7, nullptr), ERR_BADVALUE);
}

}  // namespace
