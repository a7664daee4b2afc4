// Page copies for blank-page detection: sampled gray images anchored at the
// last pixel, gray weights, 1-bit expansion, 0/1 matrices and the automatic
// thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "support/support.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Take(uint8_t *p, size_t n) {
    Bytes b(p, p + n);
    FreeMemory(p);
    return b;
}
}  // namespace

TEST(BPCopies, ScaleGrayIsAnchoredAtTheLastPixel) {
    Bytes src(16);
    for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(10 * i);   // pixel (row y, column x) = 10 (4y + x)
    uint8_t *out = nullptr;
    int32_t h = 0, w = 0;
    ASSERT_EQ(BPScaleGray(src.data(), 4, 4, &out, &h, &w, 2), 1);
    ASSERT_EQ(h, 2);
    ASSERT_EQ(w, 2);
    // Rows 1 and 3, columns 1 and 3; the first byte repeats the second.
    EXPECT_EQ(Take(out, 4), (Bytes{70, 70, 130, 150}));

    const Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    out = nullptr;
    ASSERT_EQ(BPScaleGray(nine.data(), 3, 3, &out, &h, &w, 3), 1);
    EXPECT_EQ(Take(out, 1), Bytes{9}) << "a one-byte result has no second byte to copy";

    out = nullptr;
    ASSERT_EQ(BPScaleGray(nine.data(), 3, 3, &out, &h, &w, 4), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    FreeMemory(out);
}

TEST(BPCopies, GrayWeights) {
    const Bytes rgb = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    uint8_t *out = nullptr;
    ASSERT_EQ(BPColor2Gray(rgb.data(), &out, 5, 1), 1);
    EXPECT_EQ(Take(out, 5), (Bytes{255, 0, 76, 149, 29}));

    // The vector kernel against the weights, on pages ending at their last
    // pixel (widths with and without a scalar tail).
    for (const int w : {7, 8, 19, 64, 333}) {
        Bytes page(static_cast<size_t>(w) * 3 * 3);
        for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 97 + i / 7);
        Bytes want(static_cast<size_t>(w) * 3);
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = static_cast<uint8_t>((19595u * page[3 * i] + 38470u * page[3 * i + 1] + 7471u * page[3 * i + 2]) >> 16);
        for (const bool vectors : {true, false}) {
            qxCpuUseVectors(vectors);
            out = nullptr;
            ASSERT_EQ(BPColor2Gray(page.data(), &out, w, 3), 1);
            EXPECT_EQ(Take(out, want.size()), want) << "width " << w << (vectors ? "" : ", scalar");
        }
        qxCpuUseVectors(true);
    }

    // Sampling colour pages by ScanMode, step 2 anchored at the last pixel:
    // row 1, columns 1 and 3.
    qxtest::Page page = qxtest::MakePage(4, 2, 32, 9);
    const Bytes row1 = {9, 255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255};
    std::copy(row1.begin(), row1.end(), page.row(1));
    NIDATA ni = qxtest::MakeNidata(page);
    ni.InImage.ScanMode = QX_MODE_ARGB;
    int32_t w = 0, h = 0;
    out = nullptr;
    ASSERT_EQ(BPScale2Gray(page.data.data(), &out, 4, 2, &w, &h, 2, &ni), 1);
    EXPECT_EQ(Take(out, 2), (Bytes{149, 255}));
    ni.InImage.ScanMode = QX_MODE_GRAY;
    out = nullptr;
    EXPECT_EQ(BPScale2Gray(page.data.data(), &out, 4, 2, &w, &h, 2, &ni), ERR_NOTSUPPORT);
    EXPECT_EQ(out, nullptr);
}

TEST(BPCopies, OneBitExpansion) {
    const Bytes bits = {0x80, 0x01};
    uint8_t *out = nullptr;
    // 20 pixels from a 1-byte line: pixels 8 on lie beyond it.
    ASSERT_EQ(BPBW2Gray(bits.data(), 1, &out, 20, 1), 1);
    Bytes expected(20, 255);
    expected[0] = 0;
    EXPECT_EQ(Take(out, 20), expected);
    out = nullptr;
    ASSERT_EQ(BPBW2GrayInverse(bits.data(), 2, &out, 16, 1), 1);
    Bytes inv(16, 0);
    inv[0] = inv[15] = 255;
    EXPECT_EQ(Take(out, 16), inv);

    // Every second pixel of every second row; width 13 counts as 8.
    const Bytes page = {0xA0, 0x00, 0xFF, 0xFF, 0x50, 0x00};
    int32_t w = 0, h = 0;
    out = nullptr;
    ASSERT_EQ(BPBWScale2Gray(page.data(), &out, 13, 3, 2, &w, &h, 2), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(Take(out, 4), (Bytes{255, 255, 0, 0}));

    uint8_t **m = nullptr;
    ASSERT_EQ(BPBW2Binary(page.data(), 0, &m, 13, 3, 2, 2), 1);
    // Rows of (13 + 7) / 8 = 2 bytes: entry (r, c) is the bit at row 2r,
    // column 2c.
    EXPECT_EQ(Bytes(m[0], m[0] + 6), (Bytes{1, 1, 0, 0, 0, 0}));
    FreeMatrixU8(&m);
}

TEST(BPCopies, AutomaticThresholds) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, uint8_t>> runs;   // count, level
        int expected;
    };
    const Case cases[] = {
        {"90 % at 240 and 10 % at 20: first empty level at or below 240", {{900, 240}, {100, 20}}, 239},
        {"all black", {{1000, 0}}, 1},
        {"all white", {{1000, 255}}, 254},
        {"dark quarter dominant: first empty level upwards from its mean", {{600, 30}, {400, 200}}, 31},
    };
    for (const auto &c : cases) {
        Bytes gray;
        for (auto [n, v] : c.runs) gray.insert(gray.end(), n, v);
        EXPECT_EQ(BPGrayAutoThreshold(gray.data(), static_cast<int>(gray.size()), 1, 1, 1), c.expected) << c.what;
        Bytes rgb;
        for (uint8_t v : gray) rgb.insert(rgb.end(), {v, v, v});
        EXPECT_EQ(BPColorAutoThreshold(rgb.data(), static_cast<int>(gray.size()), 1, 1, 1), c.expected) << c.what;
    }
    // The RGB mean counts level 128 in the second quarter, gray in the third:
    // 6 samples at 128 and 4 at 150 make one gray quarter of mean 136, but a
    // dominant colour quarter of mean 128.
    Bytes mid(6, 128);
    mid.insert(mid.end(), 4, 150);
    Bytes midRgb;
    for (uint8_t v : mid) midRgb.insert(midRgb.end(), {v, v, v});
    EXPECT_EQ(BPGrayAutoThreshold(mid.data(), 10, 1, 1, 1), 136);
    EXPECT_EQ(BPColorAutoThreshold(midRgb.data(), 10, 1, 1, 1), 127);
}

TEST(BPCopies, BinaryMatrices) {
    const Bytes gray = {128, 129, 200, 0, 255, 128};
    uint8_t **m = nullptr;
    ASSERT_EQ(BPGray2Binary(gray.data(), &m, 3, 2, 128, 1, 1), 1);
    EXPECT_EQ(Bytes(m[0], m[0] + 3), (Bytes{0, 1, 1}));
    EXPECT_EQ(Bytes(m[1], m[1] + 3), (Bytes{0, 1, 0}));
    FreeMatrixU8(&m);

    // Column step 2: columns 0 and 2 of row 0 of a colour page by the mean.
    const Bytes rgb = {90, 90, 90, 0, 0, 0, 200, 100, 0};
    ASSERT_EQ(BPColor2Binary(rgb.data(), &m, 3, 1, 99, 1, 2), 1);
    EXPECT_EQ(Bytes(m[0], m[0] + 1), (Bytes{0}));
    FreeMatrixU8(&m);
    ASSERT_EQ(BPColor2Binary(rgb.data(), &m, 3, 1, 90, 1, 1), 1);
    EXPECT_EQ(Bytes(m[0], m[0] + 3), (Bytes{0, 0, 1}));
    FreeMatrixU8(&m);
}
