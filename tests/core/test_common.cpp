// Common helpers: channel positions per sequence code, the guarded position
// table and the nearest-neighbour scaler with its channel-order change.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/COMImageProcess.h"

// The tests feed small hand-worked inputs to three helpers that build on one another's ideas:
// where each colour sits in a pixel, which source index each output index reads, and a scaler that
// needs both answers. Each helper returns 1 on success and -2 for arguments it refuses. Index
// steps are fixed-point numbers with 12 fraction bits, so 4096 means one source pixel.
TEST(ComChannelSequence, PositionsPerCode) {
    struct Case {
        int channels, sequence;
        std::array<int32_t, 4> expected;
    };
    const Case cases[] = {
        {3, 0, {0, 1, 2, 0}}, {3, 1, {0, 1, 2, 0}}, {4, 2, {0, 1, 2, 3}}, {3, 3, {2, 1, 0, 0}},
        {4, 4, {2, 1, 0, 3}}, {4, 5, {1, 2, 3, 0}}, {1, 3, {0, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        // The -1 preset tells written entries from untouched ones: three channels set the fourth
        // entry to 0, while one channel sets the first entry alone.
        std::array<int32_t, 4> p{-1, -1, -1, -1};
        EXPECT_EQ(comGetRGBChannelSequence(c.channels, c.sequence, p.data()), 1);
        EXPECT_EQ(p, c.expected) << c.channels << " channels, code " << c.sequence;
    }
    std::array<int32_t, 4> p{};
    EXPECT_EQ(comGetRGBChannelSequence(2, 1, p.data()), -2);
    EXPECT_EQ(comGetRGBChannelSequence(3, 6, p.data()), -2);
    EXPECT_EQ(comGetRGBChannelSequence(3, 1, nullptr), -2);
}

TEST(ComGetPosition, StepsAndGuards) {
    struct Case {
        const char *what;
        int den, num, count, srcLen;
        std::vector<int32_t> expected;
    };
    // The expected entries agree with (2048 + i x step) >> 12, a start half a pixel in. For step
    // 3072 the sums are 2048, 5120, 8192 and 11264, which give 0, 1, 2, 2.
    const Case cases[] = {
        {"no scale given: the source is fitted (step 8192)", 0, 0, 4, 8, {0, 2, 4, 6}},
        {"equal scale and length: identity", 5, 5, 6, 6, {0, 1, 2, 3, 4, 5}},
        {"numerator 3 over 4 (step 3072)", 4, 3, 4, 3, {0, 1, 2, 2}},
        {"300 to 100 dpi", 100, 300, 3, 9, {0, 3, 6}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> t(static_cast<size_t>(c.count) + 32, -7);
        // The pointer passed is 16 entries into the buffer because the function also writes before
        // and after the body. Those guards repeat the first and last position, and a caller must
        // reserve room for them on both sides.
        ASSERT_EQ(comGetPosition(t.data() + 16, c.den, c.num, c.count, c.srcLen, 16, 12), 1);
        const std::vector<int32_t> body(t.begin() + 16, t.begin() + 16 + c.count);
        EXPECT_EQ(body, c.expected) << c.what;
        for (int g = 0; g < 16; ++g) {
            EXPECT_EQ(t[g], c.expected.front()) << c.what << " leading guard";
            EXPECT_EQ(t[16 + c.count + g], c.expected.back()) << c.what << " trailing guard";
        }
    }
    int32_t one = 0;
    EXPECT_EQ(comGetPosition(&one, 1, 1, 0, 4, 0, 12), -2);
    EXPECT_EQ(comGetPosition(nullptr, 1, 1, 1, 4, 0, 12), -2);
}

TEST(ComScaleRGB, ChannelOrderAndScale) {
    // 4 x 2 BGR source halved to 2 x 1 RGB: columns 0 and 2 of row 0
    // (source positions 0.5 and 2.5, truncated).
    const std::vector<uint8_t> bgr = {3,  2,  1,  6,  5,  4,  9,  8,  7,  12, 11, 10,
                                      30, 20, 10, 60, 50, 40, 90, 80, 70, 99, 98, 97};
    std::vector<uint8_t> rgb(6, 0);
    ASSERT_EQ(comScaleRGB(bgr.data(), rgb.data(), 8, 3, 3, 4, 2, 12, 0, 0, 3, 1, 2, 1, 6, 0, 0), 1);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{1, 2, 3, 7, 8, 9}));

    // ARGB by resolutions 200 to 100 dpi.
    const std::vector<uint8_t> argb = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12};
    std::vector<uint8_t> out(6, 0);
    // With resolutions given, 200 / 100 sets the step to 2, so pixels 0 and 2 are taken and their
    // leading alpha bytes dropped.
    ASSERT_EQ(comScaleRGB(argb.data(), out.data(), 8, 4, 5, 4, 1, 16, 200, 200, 3, 0, 2, 1, 6, 100, 100), 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 7, 8, 9}));

    const std::vector<uint8_t> gray = {10, 20, 30, 40};
    std::vector<uint8_t> g(8, 0);
    ASSERT_EQ(comScaleRGB(gray.data(), g.data(), 8, 1, 0, 2, 2, 2, 0, 0, 1, 0, 4, 2, 4, 0, 0), 1);
    // Doubled width: positions 0.5, 1, 1.5, 2 (limited to 1).
    EXPECT_EQ(g, (std::vector<uint8_t>{10, 20, 20, 20, 30, 40, 40, 40}));

    struct Bad {
        const char *what;
        int dstChannels, dstSequence, srcChannels;
    };
    // Code 3 is accepted for the source in the first call above but refused for the destination,
    // so the two sides do not share one range.
    const Bad bad[] = {{"two destination channels", 2, 0, 3},
                       {"destination sequence 3", 3, 3, 3},
                       {"colour to one channel", 1, 0, 3},
                       {"gray to three channels", 3, 1, 1}};
    for (const auto &b : bad)
        EXPECT_EQ(comScaleRGB(bgr.data(), rgb.data(), 8, b.srcChannels, 3, 2, 1, 12, 0, 0, b.dstChannels,
                              b.dstSequence, 2, 1, 6, 0, 0),
                  -2)
            << b.what;
}
