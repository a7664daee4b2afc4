// Band lists to row pointers: whole pages and windows, and the refusals of
// bad lists and of windows outside the page.
#include <gtest/gtest.h>

#include <vector>

#include "core/COMImageProcess.h"
#include "core/Public.h"

namespace {

// Each test builds a Bands, whose buffers back a MULTIBANDIMAGE list, and passes that list to the
// whole-page converter or its _Offset form. A successful call returns a table of pointers into
// those same buffers, so entries are compared by address and no pixel is read. FreeMemoryInternal
// releases the table alone; the lines stay with Bands, which must outlive any use of the rows. A
// refused call returns nullptr and leaves nothing to free.
constexpr int kStride = 40;   // 40 bytes per line: 40 gray or 13 colour pixels

struct Bands {
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<MULTIBANDIMAGE> list;
    // A count of zero or less still gets one line of storage while Lines keeps the raw number, so
    // the converter meets a valid pointer with a bad count. A copied Bands would still point into
    // the original's buffers.
    explicit Bands(std::initializer_list<int> lines) {
        for (int n : lines) buffers.emplace_back(static_cast<size_t>(n > 0 ? n : 1) * kStride);
        for (size_t i = 0; i < buffers.size(); ++i) {
            MULTIBANDIMAGE b{};
            b.pBand = buffers[i].data();
            b.Lines = *(lines.begin() + i);
            list.push_back(b);
        }
    }
    int count() const { return static_cast<int>(list.size()); }
    uint8_t *line(size_t band, int j) { return buffers[band].data() + static_cast<size_t>(j) * kStride; }
};

}  // namespace

TEST(Bands, WholePageCoversEveryLine) {
    Bands b{10, 20};
    uint8_t **rows = ConvertMULTIBANDToImage2D(b.count(), b.list.data(), 25, kStride);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0], b.line(0, 0));
    EXPECT_EQ(rows[9], b.line(0, 9));
    EXPECT_EQ(rows[10], b.line(1, 0));
    // The height of 25 acts as a minimum: the table covers all 30 lines of the list, so entry 29
    // exists, and a request for 31 fails.
    EXPECT_EQ(rows[29], b.line(1, 19));
    FreeMemoryInternal(rows);
    EXPECT_EQ(ConvertMULTIBANDToImage2D(b.count(), b.list.data(), 31, kStride), nullptr) << "too few lines";
}

TEST(Bands, WindowStartsAtItsOffset) {
    Bands b{10, 20};
    // y = 12: entry 0 is line 2 of the second band, offset by x = 3 colour pixels.
    uint8_t **rows = ConvertMULTIBANDToImage2D_Offset(b.count(), b.list.data(), 24, 3, 12, 10, 15, kStride);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0], b.line(1, 2) + 9);
    EXPECT_EQ(rows[14], b.line(1, 16) + 9);
    FreeMemoryInternal(rows);
    // A window whose x lies beyond its own width is fine while it is on the page.
    rows = ConvertMULTIBANDToImage2D_Offset(b.count(), b.list.data(), 8, 30, 0, 10, 5, kStride);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[4], b.line(0, 4) + 30);
    FreeMemoryInternal(rows);
}

TEST(Bands, BadListsAndWindowsAreRefused) {
    struct Case {
        const char *what;
        std::initializer_list<int> lines;
        int bits, x, y, width, height;
    };
    // The colour window ends at (5 + 9) x 3 = 42 bytes, past the 40 of a line.
    const Case cases[] = {
        {"18 lines remain below y = 12", {10, 20}, 8, 0, 12, 10, 19},
        {"y past the last line", {10, 20}, 8, 0, 30, 10, 1},
        {"a band with 0 lines", {10, 0, 20}, 8, 0, 0, 10, 5},
        {"a band with a negative line count", {10, -5, 20}, 8, 0, 0, 10, 5},
        {"1-bit pixels", {10, 20}, 1, 0, 0, 10, 5},
        {"window past the line end", {10, 20}, 24, 5, 0, 9, 5},
        {"no width", {10, 20}, 8, 0, 0, 0, 5},
    };
    for (const auto &c : cases) {
        Bands b(c.lines);
        EXPECT_EQ(ConvertMULTIBANDToImage2D_Offset(b.count(), b.list.data(), c.bits, static_cast<uint16_t>(c.x),
                                                   static_cast<uint16_t>(c.y), c.width, c.height, kStride),
                  nullptr)
            << c.what;
    }
    // Summed blindly, 10 - 5 + 20 = 25 would cover the 10 lines asked for, so the bad count has to
    // be caught by itself.
    Bands neg{10, -5, 20};
    EXPECT_EQ(ConvertMULTIBANDToImage2D(neg.count(), neg.list.data(), 10, kStride), nullptr)
        << "a negative line count does not cancel other lines";
    // The first band alone could supply the 5 lines, yet the empty band after it spoils the list.
    Bands zero{10, 0};
    EXPECT_EQ(ConvertMULTIBANDToImage2D(zero.count(), zero.list.data(), 5, kStride), nullptr);
    Bands ok{10};
    ok.list[0].pBand = nullptr;
    EXPECT_EQ(ConvertMULTIBANDToImage2D(ok.count(), ok.list.data(), 5, kStride), nullptr);
    EXPECT_EQ(ConvertMULTIBANDToImage2D(0, ok.list.data(), 5, kStride), nullptr);
}
