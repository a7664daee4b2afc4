// Bit-depth conversions of the toolkit: 1-bit to two-value gray and back,
// weighted RGB to gray and the packing of a value range into a 1-bit mask.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

constexpr int32_t kSlot = 1;

TEST(KTConvert, TwoValueGrayRowsAndTheRoundTrip) {
    // Width 10: two bytes per 1-bit row, the last holding 2 pixels.
    std::mt19937 rng(5);
    // Ten pixels need two bytes, so the third byte of each row is pure padding. That makes it
    // visible whether a conversion touches bytes beyond the pixels.
    const int w = 10, h = 4, bpl1 = 3;
    std::vector<uint8_t> bits(static_cast<size_t>(bpl1) * h);
    for (auto &b : bits) b = static_cast<uint8_t>(rng());
    // A later call inverts bits in place, so the comparisons need their own copy.
    const std::vector<uint8_t> original = bits;
    KTImage src;
    src.data = bits.data();
    src.width = w;
    src.height = h;
    src.bytesPerLine = bpl1;
    src.bpp = 1;
    src.xres = src.yres = 200;
    KTImageEx gray;
    gray.allocMode = 1;
    gray.scopeKey = 0xA000;
    // Six bytes more than the width; the loop below expects them to be 0.
    const int bpl8 = 16;
    ASSERT_EQ(KTBWTo2ValueGray(kSlot, &src, &gray, bpl8, 1), 0);
    EXPECT_EQ(bits, original);   // keep 1: source untouched
    EXPECT_EQ(gray.bpp, 8);
    EXPECT_EQ(gray.bytesPerLine, bpl8);
    EXPECT_EQ(gray.xres, 200);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bpl8; ++x) {
            // The source bit is read from the top of the byte down: pixel 9 is bit 6 of byte 1. A
            // set bit becomes 128 and a clear one 0.
            const uint8_t want =
                x < w ? ((original[y * bpl1 + x / 8] >> (7 - x % 8)) & 1 ? 128 : 0) : 0;
            ASSERT_EQ(gray.data[y * bpl8 + x], want) << x << "," << y;
        }
    // Back with 0..32 as ink: the same pixels, the bits after the last pixel set.
    uint8_t *back = nullptr;
    // Ink is a clear bit in the result: gray 0 falls inside 0..32 and gives 0, gray 128 falls
    // outside and gives 1, which restores the source bits.
    ASSERT_EQ(KTGrayToBW_V2(kSlot, gray.data, w, h, bpl8, bpl1, 0, 32, &back, 0, 1, 0xA000), 0);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(back[y * bpl1], original[y * bpl1]);
        EXPECT_EQ(back[y * bpl1 + 1] & 0xC0, original[y * bpl1 + 1] & 0xC0);
        EXPECT_EQ(back[y * bpl1 + 1] & 0x3F, 0x3F);
        EXPECT_EQ(back[y * bpl1 + 2], 0xFF);
    }
    // Keep 0 inverts the source in place.
    ASSERT_EQ(KTBWTo2ValueGray(kSlot, &src, &gray, bpl8, 0), 0);
    // Inversion works on whole bytes, so the six unused bits of byte 1 flip along with pixels 8
    // and 9. The cast is needed because ~ yields a negative int that would never equal a byte.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(bits[y * bpl1 + i], static_cast<uint8_t>(~original[y * bpl1 + i]));
    EXPECT_EQ(bits[2], original[2]);   // bytes past the pixels stay
    KTImageEx color;
    color.allocMode = 2;
    ASSERT_EQ(KTBWTo2ValueColor(kSlot, &src, &color, 3 * w, 1), 0);
    EXPECT_EQ(color.bpp, 24);
    EXPECT_EQ(color.data[0], color.data[2]);
    FreeMemory(color.data);
    // Ends the life of the buffers made under this key, so it has to follow the last read of
    // gray.data and back.
    KTFreeScope(kSlot, 0xA000);
}

TEST(KTConvert, GrayToBWRangeAndCallerBuffers) {
    const uint8_t row[8] = {0, 1, 16, 32, 33, 64, 128, 255};
    uint8_t out[1] = {0};
    ASSERT_EQ(KTGrayToBW_V2(kSlot, row, 8, 1, 8, 1, 0, 32, out, 1, 2, 0), 0);
    // Both ends of the range count: 32 is ink and 33 is not. Ink clears its bit, so the four
    // leading pixels give 0000 1111.
    EXPECT_EQ(out[0], 0x0F);   // the first four become ink
    uint8_t small[2] = {0x55, 0x55};
    EXPECT_EQ(KTGrayToBW_V2(kSlot, row, 8, 2, 8, 1, 0, 32, small, 1, 4, 0), KT_BUFFERTOOSMALL);
    // Two rows of one byte do not fit the stated capacity of 1, and the call fails before writing
    // the first row.
    EXPECT_EQ(small[0], 0x55);
    EXPECT_EQ(KTGrayToBW_V2(kSlot, row, 8, 1, 8, 1, 0, 32, out, 1, 3, 0), KT_PARAERROR);
    EXPECT_EQ(KTGrayToBW_V2(kSlot, row, 8, 1, 8, 0, 0, 32, out, 1, 2, 0), KT_PARAERROR);   // stride too small
}

TEST(KTConvert, RGBToGrayWeights) {
    // The 254 exposes the rounding: with equal weights the sum is 764, which truncates to 254 but
    // reaches 255 once half the divisor, 1, is added.
    const uint8_t px[6] = {255, 255, 254, 10, 20, 30};
    struct Case {
        int32_t w0, w1, w2;
        int32_t result;
        uint8_t g0, g1;
    } cases[] = {
        {1, 1, 1, 0, 255, 20},
        {3, 6, 1, 0, 255, (3 * 10 + 6 * 20 + 30 + 5) / 10},
        {-1, 1, 1, KT_PARAERROR, 0, 0},
        {0, 0, 0, KT_INVALIDDATA, 0, 0},   // no weight: nothing to divide by
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w0 * 100 + c.w1 * 10 + c.w2);
        uint8_t out[2] = {0, 0};
        int32_t cap = 2;
        ASSERT_EQ(KTRGBToGray(kSlot, px, out, &cap, 2, 2, 1, c.w0, c.w1, c.w2, 0), c.result);
        // Failing cases have no gray values to compare.
        if (c.result) continue;
        EXPECT_EQ(out[0], c.g0);
        EXPECT_EQ(out[1], c.g1);
    }
    uint8_t out[2];
    int32_t cap = 1;
    EXPECT_EQ(KTRGBToGray(kSlot, px, out, &cap, 2, 2, 1, 1, 1, 1, 0), KT_BUFFERTOOSMALL);
    EXPECT_EQ(KTRGBToGray(kSlot, px, out, &cap, 5, 2, 1, 1, 1, 1, 0), KT_PARAERROR);
    uint8_t *mine = nullptr;
    // Mode 1 takes the address of a pointer and allocates, then reports the size through cap,
    // which goes from 1 to 2. Mode 2 above took the buffer itself and read cap as its capacity.
    ASSERT_EQ(KTRGBToGray(kSlot, px, &mine, &cap, 1, 2, 1, 1, 1, 1, KT_KEY_PLAIN), 0);
    EXPECT_EQ(cap, 2);
    EXPECT_EQ(mine[1], 20);
    FreeMemory(mine);
}

TEST(KTConvert, PackValueToBitsOneValueOrARange) {
    const uint8_t src[2 * 10] = {5, 6, 7, 8, 4, 5, 5, 0, 7, 5,   //
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 6};
    struct Case {
        uint8_t low, high;
        uint8_t r0b0, r0b1, r1b1;
    } cases[] = {
        {5, 5, 0x86, 0x40, 0x00},   // 1000 0110, 01..
        {5, 7, 0xE6, 0xC0, 0x40},   // 1110 0110, 11..
    };
    // Matching pixels set their bit here, the reverse of KTGrayToBW_V2, where they clear it.
    for (const auto &c : cases) {
        uint8_t *out = nullptr;
        uint32_t bpl = 0;
        ASSERT_EQ(KTPackValueToBits(2, &out, &bpl, src, 10, 2, c.low, c.high, 0xB000), 0);
        EXPECT_EQ(bpl, 2u);
        EXPECT_EQ(out[0], c.r0b0);
        EXPECT_EQ(out[1], c.r0b1);
        // Row 1 starts at byte 2, so its pixels 8 and 9 sit in byte 3. The lone 6 at pixel 9 gives
        // 0x40 for 5..7 and nothing for 5..5.
        EXPECT_EQ(out[3], c.r1b1);
        KTFreeScope(2, 0xB000);
    }
    uint32_t bpl = 0;
    EXPECT_EQ(KTPackValueToBits(2, nullptr, &bpl, src, 10, 2, 5, 5, 0xB000), KT_PARAERROR);
    // The row length is reported even though the call fails for want of an output pointer.
    EXPECT_EQ(bpl, 2u);
}

}  // namespace
