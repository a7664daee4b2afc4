// Despeckle of 1-bit pages: the worked cases of the filter, and a naive
// window-count oracle on random pages for sizes 0 to 5 and levels 0 to 30,
// through DoDespeckle (padded rows, in place, result codes).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "background/BGPPrivate.h"
#include "quenderlux.h"
#include "support/support.h"

namespace {

using Bits = std::vector<std::vector<int>>;  // [y][x], 1 = set bit

// Fills the buffer with padding first and then clears the bytes that hold pixels, so padding
// survives only past the first (w + 7) / 8 bytes of a row. For w = 21 and stride 8, bytes 0 to 2
// are cleared and 3 to 7 keep it. The spare bits of the last pixel byte end up 0. The width comes
// from b[0], so b needs at least one row.
std::vector<uint8_t> Pack(const Bits &b, int stride, uint8_t padding = 0) {
    const int h = static_cast<int>(b.size()), w = static_cast<int>(b[0].size());
    std::vector<uint8_t> out(static_cast<size_t>(stride) * h, padding);
    for (int y = 0; y < h; ++y) {
        for (int j = 0; j < (w + 7) / 8; ++j) out[static_cast<size_t>(y) * stride + j] = 0;
        for (int x = 0; x < w; ++x)
            if (b[y][x]) out[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return out;
}

// The oracle: count the clear pixels of the working image in the clipped window.
std::vector<uint8_t> Oracle(const Bits &src, int size, int level, bool flag) {
    const int h = static_cast<int>(src.size()), w = static_cast<int>(src[0].size());
    Bits work(h, std::vector<int>(w)), out(h, std::vector<int>(w));
    // With the flag off the page is judged and returned inverted: an all-clear source becomes an
    // all-set working image and comes out as all ones.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) work[y][x] = flag ? src[y][x] : !src[y][x];
    // Reads only work and writes only out, so a pixel set here cannot lower the count of a later
    // one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int clear = 0;
            for (int yy = std::max(0, y - size); yy <= std::min(h - 1, y + size); ++yy)
                for (int xx = std::max(0, x - size); xx <= std::min(w - 1, x + size); ++xx) clear += !work[yy][xx];
            // A clear pixel counts itself, so level 0 changes nothing. At size 0 the window is
            // that one pixel, and level 1 is enough to set it.
            out[y][x] = work[y][x] || clear <= level;
        }
    return Pack(out, (w + 7) / 8);
}

// The seed fixes the page, which the worked cases need: they build the source and the expected
// page in two separate calls.
Bits RandomBits(int w, int h, int clearPercent, unsigned seed) {
    std::mt19937 rng(seed);
    Bits b(h, std::vector<int>(w));
    for (auto &row : b)
        for (auto &v : row) v = static_cast<int>(rng() % 100) >= clearPercent;
    return b;
}

struct Run {
    int32_t msg = 0;
    int64_t status = 0;
    std::vector<uint8_t> out;
    NIDATA ni{};
};

// The output pointer starts null, so the result arrives in a block that must go back through
// FreeMemory; it is copied first. The copy takes (w + 7) / 8 bytes per row whatever the input
// stride, as output rows are expected packed. A stride of 0 means packed input.
Run Despeckle(const Bits &src, int size, int level, bool flag, int stride = 0, uint8_t padding = 0) {
    const int h = static_cast<int>(src.size()), w = static_cast<int>(src[0].size());
    if (stride == 0) stride = (w + 7) / 8;
    auto bytes = Pack(src, stride, padding);
    Run r;
    r.ni.InImage.ScanMode = QX_MODE_BW;
    r.ni.InImage.BitsPerPixel = 1;
    r.ni.InImage.Pixel = static_cast<uint32_t>(w);
    r.ni.InImage.Line = static_cast<uint32_t>(h);
    r.ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    r.ni.OutImage.DespeckleFlag = flag ? 1 : 0;
    r.ni.OutImage.DespeckleSize = static_cast<uint8_t>(size);
    r.ni.OutImage.DespeckleLevel = static_cast<uint8_t>(level);
    unsigned char *out = nullptr;
    r.msg = DoDespeckle(bytes.data(), &out, &r.ni, nullptr, &r.status);
    if (out) {
        r.out.assign(out, out + static_cast<size_t>((w + 7) / 8) * h);
        FreeMemory(out);
    }
    return r;
}

Bits Filled(int w, int h, int v) { return Bits(h, std::vector<int>(w, v)); }

TEST(Despeckle, WorkedCases) {
    struct Case {
        const char *what;
        Bits src;
        int size, level;
        bool flag;
        Bits want;
    };
    Bits lone = Filled(7, 7, 1);
    lone[3][3] = 0;
    // Each of the two sees itself and its neighbour, a count of 2 against level 1, so both stay.
    Bits pair = Filled(7, 7, 1);
    pair[3][3] = pair[3][4] = 0;
    // The 3x3 window of each block pixel covers the whole block: 4 clear pixels against level 3.
    Bits block = Filled(8, 8, 1);
    block[3][3] = block[3][4] = block[4][3] = block[4][4] = 0;
    Bits corner = Filled(9, 9, 1);
    corner[0][0] = 0;
    corner[3][3] = 0;  // just outside the clipped window rows and columns 0..2 of (0, 0)
    Bits allClear = Filled(6, 5, 0);
    // With size 1 an inner pixel of the clear page counts 9, a border pixel 6 and a corner 4.
    // Level 8 therefore sets the border alone, and level 9 sets the rest too.
    Bits frame = Filled(6, 5, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) frame[y][x] = (y == 0 || y == 4 || x == 0 || x == 5);
    const Case cases[] = {
        {"level 0 changes nothing", RandomBits(20, 9, 40, 1), 2, 0, true, RandomBits(20, 9, 40, 1)},
        {"size 0 sets every clear pixel", RandomBits(20, 9, 40, 2), 0, 1, true, Filled(20, 9, 1)},
        {"a lone clear pixel goes", lone, 1, 1, true, Filled(7, 7, 1)},
        {"two side by side stay", pair, 1, 1, true, pair},
        {"a 2x2 block stays at level 3", block, 1, 3, true, block},
        {"corner judged on its clipped 3x3", corner, 2, 1, true, Filled(9, 9, 1)},
        {"flag clear on an all-clear page sets all", allClear, 1, 0, false, Filled(6, 5, 1)},
        {"flag set, level 8: corners and borders only", allClear, 1, 8, true, frame},
        {"flag set, level 9: everything", allClear, 1, 9, true, Filled(6, 5, 1)},
    };
    for (const auto &c : cases) {
        const auto r = Despeckle(c.src, c.size, c.level, c.flag);
        ASSERT_EQ(r.msg, 0) << c.what;
        EXPECT_EQ(r.out, Pack(c.want, (static_cast<int>(c.want[0].size()) + 7) / 8)) << c.what;
    }
    // Width 12: two bytes per row, the second with four pixels in bits 7..4.
    const auto r = Despeckle(Filled(12, 3, 0), 1, 0, false);
    // The inverted page is all set, but the four spare bits of each second byte must still be 0,
    // hence 0xF0.
    ASSERT_EQ(r.out.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.out[i], i % 2 ? 0xF0 : 0xFF);
    // The unary plus hands the macro a copy of the value instead of a reference to the record's
    // member.
    EXPECT_EQ(+r.ni.OutImage.BW.BytesPerLine, 2);
    EXPECT_EQ(+r.ni.OutImage.ImageWidth, 12u);
    EXPECT_EQ(+r.ni.OutImage.ImageHeight, 3u);
}

TEST(Despeckle, MatchesWindowCountOracle) {
    unsigned seed = 100;
    for (int size = 0; size <= 5; ++size)
        for (int level = 0; level <= 30; ++level) {
            // Widths run from 29 to 39, so the last byte of a row is sometimes full and sometimes
            // partly used.
            const int w = 29 + level % 11, h = 17 + size;
            const Bits src = RandomBits(w, h, 10 + (level * 7) % 60, seed++);
            // The flag alternates with level and size together, so each level meets both
            // polarities across the six sizes.
            const bool flag = (level + size) % 2 == 0;
            const auto r = Despeckle(src, size, level, flag);
            ASSERT_EQ(r.msg, 0);
            ASSERT_EQ(r.out, Oracle(src, size, level, flag)) << "size " << size << " level " << level;
        }
}

TEST(Despeckle, SmallPagesPaddedRowsAndInPlace) {
    // Pages smaller than the window, for every size up to 5.
    const int dims[][2] = {{1, 1}, {1, 4}, {5, 1}, {3, 2}, {9, 3}};
    for (const auto &d : dims)
        for (int size = 0; size <= 5; ++size)
            for (int level = 0; level <= 4; ++level) {
                // The level is not part of the seed: one page is judged at levels 0 to 4, so only
                // the threshold changes between those runs.
                const Bits src = RandomBits(d[0], d[1], 50, static_cast<unsigned>(d[0] * 100 + d[1] * 10 + size));
                const auto r = Despeckle(src, size, level, true);
                ASSERT_EQ(r.out, Oracle(src, size, level, true)) << d[0] << "x" << d[1] << " size " << size;
            }
    // Rows padded to 8 bytes with set padding bytes: only the pixels count.
    const Bits src = RandomBits(21, 13, 30, 5);
    const auto padded = Despeckle(src, 2, 6, true, 8, 0xFF);
    EXPECT_EQ(padded.msg, 0);
    EXPECT_EQ(padded.out, Oracle(src, 2, 6, true));
    // With the flag off, the zero padding and the three spare bits of the third byte would turn
    // into ones if they were inverted along with the pixels. The oracle has zeros in those spare
    // bits.
    const auto paddedZero = Despeckle(src, 2, 6, false, 8, 0x00);
    EXPECT_EQ(paddedZero.out, Oracle(src, 2, 6, false));

    // In place: the result replaces the source, packed at the start of the buffer.
    auto bytes = Pack(src, 8, 0x5A);
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_BW;
    ni.InImage.Pixel = 21;
    ni.InImage.Line = 13;
    ni.InImage.BytesPerLine = 8;
    ni.OutImage.DespeckleFlag = 1;
    ni.OutImage.DespeckleSize = 2;
    ni.OutImage.DespeckleLevel = 6;
    unsigned char *out = bytes.data();
    // Starts at a non-zero value so that the check for 0 below shows the call wrote it.
    int64_t status = 5;
    ASSERT_EQ(DoDespeckle(bytes.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, bytes.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3 * 13), Oracle(src, 2, 6, true));

    // A caller's block that the library returned earlier is reused when large enough.
    unsigned char *block = nullptr;
    auto packed = Pack(src, 3);
    ASSERT_EQ(DespeckleBW(packed.data(), &block, 21, 13, 1, 2, 'b', true, 3), 0);
    // Both pointers name one block if it was reused, which is why a single FreeMemory at the end
    // is enough.
    unsigned char *again = block;
    ASSERT_EQ(DespeckleBW(packed.data(), &again, 21, 13, 1, 2, 'b', true, 3), 0);
    EXPECT_EQ(again, block);
    FreeMemory(again);
}

TEST(Despeckle, ResultCodes) {
    // Eight rows of one byte, an 8x8 page with each bit set.
    std::vector<uint8_t> page(8, 0xFF);
    unsigned char *out = nullptr;
    EXPECT_EQ(DespeckleBW(page.data(), &out, 8, 8, 1, 1, 'g', true, 1), -4);
    EXPECT_EQ(DespeckleBW(page.data(), &out, 0, 8, 1, 1, 'b', true, 1), -4);
    EXPECT_EQ(DespeckleBW(nullptr, &out, 8, 8, 1, 1, 'b', true, 1), -10);
    EXPECT_EQ(out, nullptr);

    // The record is carried from call to call with one thing changed at a time. ScanMode is back
    // at QX_MODE_BW before the null pointers are tried, and the width drops to 0 only at the end,
    // so each code can be traced to its own cause.
    NIDATA ni{};
    ni.InImage.Pixel = 8;
    ni.InImage.Line = 8;
    int64_t status = 0;
    ni.InImage.ScanMode = 0x81;
    EXPECT_EQ(DoDespeckle(page.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    ni.InImage.ScanMode = QX_MODE_GRAY;
    EXPECT_EQ(DoDespeckle(page.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    ni.InImage.ScanMode = QX_MODE_BW;
    EXPECT_EQ(DoDespeckle(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(DoDespeckle(page.data(), nullptr, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(DoDespeckle(page.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    ni.InImage.Pixel = 0;
    EXPECT_EQ(DoDespeckle(page.data(), &out, &ni, nullptr, &status), ERR_NODATA);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    // The refused calls must not leave a block behind, as nothing here would free it.
    EXPECT_EQ(out, nullptr);
}

}  // namespace
