// Document tests of the output stage: cut corners on the output mask, the
// out-of-image profiles, the dark-strip test and the fixed-margin fill.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

// A mask of 255 with a right-angled triangle of zeros at one corner.
struct Mask {
    int w, h;
    std::vector<uint8_t> m;
    Mask(int w_, int h_) : w(w_), h(h_), m(static_cast<size_t>(w_) * h_, 255) {}
    // Bit 0 of corner selects the right side and values from 2 the bottom, so 3 is bottom right.
    // Row r counts from the corner inwards and has leg - r cut pixels; the loop limits allow a leg
    // longer than the mask.
    void cutCorner(int corner, int leg) {
        for (int r = 0; r < leg && r < h; ++r)
            for (int x = 0; x < leg - r && x < w; ++x) {
                const int row = corner >= 2 ? h - 1 - r : r;
                const int col = (corner & 1) ? w - 1 - x : x;
                // Corner 3 is written as 1 instead of 0, so that case shows that the value 1
                // counts as outside the document as well.
                m[static_cast<size_t>(row) * w + col] = corner == 3 ? 1 : 0;
            }
    }
};

TEST(OutOfDocumentCorners, TrianglesOnTheMask) {
    // 300 dpi: corner size 171, legs 188, threshold (int)(0.8*0.97*171*171+0.5)>>1.
    const int cs = 171;
    struct Case {
        const char *what;
        int corner;  // -1 none
        int leg;
        int expect;
    } cases[] = {{"whole document", -1, 0, 0},
                 {"top-left cut", 0, 188, 1},
                 {"bottom-right background-like", 3, 188, 1},
                 {"small nick", 1, 60, 0}};
    for (const auto &c : cases) {
        Mask mk(900, 700);
        if (c.corner >= 0) mk.cutCorner(c.corner, c.leg);
        int32_t flag = -1;
        EXPECT_EQ(cdcDetectOutOfDocumentCorners(&flag, mk.m.data(), mk.w, mk.h, mk.w, cs, cs, 0.8), 1);
        EXPECT_EQ(flag, c.expect) << c.what;
    }
    // Zero corner sizes: no error, no cut.
    Mask mk(50, 50);
    // Half of this mask is cleared, so the 0 result comes from the zero sizes and not from an
    // intact corner.
    mk.cutCorner(0, 50);
    int32_t flag = -1;
    EXPECT_EQ(cdcDetectOutOfDocumentCorners(&flag, mk.m.data(), 50, 50, 50, 0, 0, 0.8), 1);
    EXPECT_EQ(flag, 0);
    // A window smaller than the legs is read only inside itself (ASan sees any overrun).
    std::vector<uint8_t> tiny(12, 0);
    EXPECT_EQ(cdcDetectOutOfDocumentCorners(&flag, tiny.data(), 4, 3, 4, 2, 2, 0.8), 1);
    EXPECT_EQ(flag, 1);
    // A stale 7 shows that the flag is reset to 0 even when the call is refused for its null mask.
    flag = 7;
    EXPECT_EQ(cdcDetectOutOfDocumentCorners(&flag, nullptr, 4, 3, 4, 2, 2, 0.8), -2);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(cdcDetectOutOfDocumentCorners(nullptr, tiny.data(), 4, 3, 4, 2, 2, 0.8), -2);
}

TEST(OutOfImage, MarkersIrAndNeverLowered) {
    const uint8_t row[] = {0, 0, 0, 255, 0};
    int32_t prof[1] = {0};
    EXPECT_EQ(cdcDetectOutOfImage(prof, row, 0, 1, 5, 0, 1, 0), 1);
    // The count stops at the first 255; the 0 behind it is not added.
    EXPECT_EQ(prof[0], 3);
    const uint8_t strong[] = {1, 3, 255, 1};
    int32_t p2[1] = {0};
    EXPECT_EQ(cdcDetectOutOfImage(p2, strong, 0, 1, 4, 0, 1, 1), 1);
    EXPECT_EQ(p2[0], 2);  // 255 stops the count although bit 0 is set
    // The row would give 3, but the profile already holds 7 and keeps the larger value. Several
    // detections can therefore be run into one profile.
    int32_t p3[1] = {7};
    EXPECT_EQ(cdcDetectOutOfImage(p3, row, 0, 1, 5, 0, 1, 0), 1);
    EXPECT_EQ(p3[0], 7);
    // 200 and 180 are counted and 175 ends the run, so the bright 250 after it does not matter.
    const uint8_t ir[] = {200, 180, 175, 250};
    int32_t p4[1] = {0};
    EXPECT_EQ(cdcDetectOutOfIRImage(p4, ir, 1, 4, 0, 1), 1);
    EXPECT_EQ(p4[0], 2);
    // A bottom side measured upwards with a negative step inwards.
    const uint8_t col[] = {255, 0, 0};
    int32_t p5[1] = {0};
    // The start is the last entry and the step is -1, so the pixels are read as 0, 0, 255.
    EXPECT_EQ(cdcDetectOutOfImage(p5, col + 2, 0, 1, 3, 0, -1, 0), 1);
    EXPECT_EQ(p5[0], 2);
    EXPECT_EQ(cdcDetectOutOfImage(nullptr, row, 0, 1, 5, 0, 1, 0), -2);
    // With a count of 0 the null profile is no error, so the empty case is settled before the
    // pointer check.
    EXPECT_EQ(cdcDetectOutOfImage(nullptr, row, 0, 0, 5, 0, 1, 0), 1);
    EXPECT_EQ(cdcDetectOutOfIRImage(p4, nullptr, 1, 4, 0, 1), -2);
}

TEST(DarkBorder, CopySizeAndDecision) {
    int32_t w = 0, h = 0;
    coDarkBorderCopySize(5100, 96, 300, 300, &w, &h);
    EXPECT_EQ(w, 287);
    EXPECT_EQ(h, 234);
    coDarkBorderCopySize(200, 200, 300, 300, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
    // The first four cases form pairs on either side of a limit: 30 against 29 for four dark at
    // 60, and 70 against 69 for two dark at 80. The last fails although its 90 is the highest
    // darkAmt here.
    struct Case {
        int nDark, darkAmt, veryDark, flag;
    } cases[] = {{4, 60, 30, 1}, {4, 60, 29, 0}, {2, 80, 70, 1}, {2, 80, 69, 0}, {3, 90, 40, 0}};
    for (const auto &c : cases) EXPECT_EQ(coIsDarkBorder(c.nDark, c.darkAmt, c.veryDark), c.flag);
}

TEST(DarkBorder, StripsOfAPage) {
    struct Case {
        const char *what;
        int w, h, ch;
        uint8_t value;
        int result, flag;
    } cases[] = {{"black gray strip", 2000, 60, 1, 10, 1, 1},
                 {"white colour strip", 2000, 60, 3, 250, 1, 0},
                 {"thinner than 0.16 inch", 2000, 40, 1, 10, 2, 0}};
    // At 300 dpi 0.16 inch is 48 lines, so 60 lines are examined and 40 are not. The thin strip
    // returns 2 and still writes flag 0, although it is as black as the first one.
    for (const auto &c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(c.w) * c.h * c.ch, c.value);
        int32_t flag = -1;
        EXPECT_EQ(cdcDetectDarkBorder(&flag, img.data(), 8, c.ch, c.ch == 1 ? 0 : 1, c.w, c.h, c.w * c.ch, 300, 300),
                  c.result)
            << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
    uint8_t px = 0;
    int32_t flag = -1;
    // Depth 1 is accepted and returns 1, whereas depth 16 and a resolution of 49 give -4. Two
    // channels give -2, the same code as a null flag pointer.
    EXPECT_EQ(cdcDetectDarkBorder(&flag, &px, 1, 1, 0, 1, 1, 1, 300, 300), 1);
    EXPECT_EQ(cdcDetectDarkBorder(&flag, &px, 16, 1, 0, 1, 1, 1, 300, 300), -4);
    EXPECT_EQ(cdcDetectDarkBorder(&flag, &px, 8, 1, 0, 1, 1, 1, 49, 300), -4);
    EXPECT_EQ(cdcDetectDarkBorder(&flag, &px, 8, 2, 0, 1, 1, 1, 300, 300), -2);
    EXPECT_EQ(cdcDetectDarkBorder(nullptr, &px, 8, 1, 0, 1, 1, 1, 300, 300), -2);
}

/* ---- Fixed margins ---- */

NIDATA FixNi(uint32_t w, uint32_t h, uint32_t bpl, uint8_t bits, uint16_t l, uint16_t t, uint16_t r, uint16_t b) {
    // Everything is zeroed first, so a fill value or background that a test does not set is 0.
    // Margins are in pixels, in the order left, top, right, bottom.
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = bpl;
    ni.InImage.BitsPerPixel = bits;
    ni.OutImage.Edge.Left = l;
    ni.OutImage.Edge.Top = t;
    ni.OutImage.Edge.Right = r;
    ni.OutImage.Edge.Bottom = b;
    return ni;
}

TEST(FixedMargins, OneBitPartialBytes) {
    struct Case {
        const char *what;
        uint16_t left, right;
        uint8_t bg;
        // Each pair is a byte index and its expected value. The line has 13 bytes, 104 bits for
        // 100 pixels, and the right margin counts from the end of those bytes. Right 7 thus sets
        // three pixels and four padding bits: 0x55 | 0x7F = 0x7F. Left 3 keeps the low five bits
        // of byte 0: 0x55 & 0x1F = 0x15.
        std::vector<std::pair<int, uint8_t>> bytes;  // middle-row bytes expected
    } cases[] = {
        {"right 7 covers padding bits", 0, 7, 0x80, {{12, 0x7F}, {11, 0x55}, {0, 0x55}}},
        {"left 3 clears the high bits", 3, 0, 0x00, {{0, 0x15}, {1, 0x55}, {12, 0x55}}},
        {"right 8 sets the last byte only", 0, 8, 0x80, {{12, 0xFF}, {11, 0x55}}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> img(13 * 4, 0x55), out(img.size(), 0);
        NIDATA ni = FixNi(100, 4, 13, 1, c.left, 1, c.right, 1);
        ni.OutImage.BW.Background = c.bg;
        int64_t st = 0;
        // Success is 0 here, not the 1 that the cdc functions return.
        ASSERT_EQ(EdgeCleanupFixMode(img.data(), out.data(), &ni, &st), 0);
        // The top bit of Background alone decides whether margin bits become ones or zeros.
        const uint8_t F = (c.bg & 0x80) ? 0xFF : 0x00;
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(out[x], F) << c.what;           // top band
            EXPECT_EQ(out[3 * 13 + x], F) << c.what;  // bottom band
        }
        // Top and bottom margins of 1 on four rows leave rows 1 and 2 as the middle.
        for (auto [i, v] : c.bytes)
            for (int y = 1; y < 3; ++y) EXPECT_EQ(out[y * 13 + i], v) << c.what << " byte " << i;
    }
}

TEST(FixedMargins, GrayColourClampAndInPlace) {
    // 8 bits: left 5, right 0, top 0, bottom 0 -> only the first five bytes of each row.
    {
        std::vector<uint8_t> img(20 * 3, 7);
        NIDATA ni = FixNi(20, 3, 20, 8, 5, 0, 0, 0);
        ni.OutImage.Gray.FillValue = 200;
        int64_t st = 0;
        // Source and destination are the same buffer, so pixels outside the margin must come
        // through with their 7 intact.
        ASSERT_EQ(EdgeCleanupFixMode(img.data(), img.data(), &ni, &st), 0);  // in place
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 20; ++x) EXPECT_EQ(img[y * 20 + x], x < 5 ? 200 : 7);
    }
    // Left 300 + right 400 on 600 pixels is split 300/300: every middle row fills.
    for (uint16_t right : {uint16_t(400), uint16_t(300)}) {
        // The source holds 1, so a single pixel copied instead of filled would show. The second
        // pass, 300 + 300, meets the width of 600 exactly and needs no split.
        std::vector<uint8_t> img(600 * 4, 1), out(img.size());
        NIDATA ni = FixNi(600, 4, 600, 8, right == 400 ? 300 : 300, 1, right, 1);
        ni.OutImage.Gray.FillValue = 9;
        int64_t st = 0;
        ASSERT_EQ(EdgeCleanupFixMode(img.data(), out.data(), &ni, &st), 0);
        for (uint8_t v : out) EXPECT_EQ(v, 9);
    }
    // 24 bits: the fill colour lands in byte order 0, 1, 2.
    {
        // R is the line length in bytes here, 6 * 3 = 18 without padding.
        const int w = 6, h = 5, R = 18;
        std::vector<uint8_t> img(R * h, 50), out(img.size());
        NIDATA ni = FixNi(w, h, R, 24, 1, 1, 2, 1);
        ni.OutImage.FillColor[0] = 10;
        ni.OutImage.FillColor[1] = 20;
        ni.OutImage.FillColor[2] = 30;
        int64_t st = 0;
        ASSERT_EQ(EdgeCleanupFixMode(img.data(), out.data(), &ni, &st), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // With margins of 1, 1, 2 and 1, only columns 1 to 3 of rows 1 to 3 keep the value
                // 50. In the margin, byte k must hold 10 * (k + 1), which catches a swapped colour
                // order.
                const bool margin = y < 1 || y >= h - 1 || x < 1 || x >= w - 2;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(out[y * R + 3 * x + k], margin ? 10 * (k + 1) : 50) << x << "," << y;
            }
    }
    // All margins 0: an exact copy.
    {
        std::vector<uint8_t> img(30), out(30, 0);
        // The largest value is 29 * 7 = 203, below 256, so all 30 bytes differ and a shifted row
        // would be noticed.
        for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7);
        NIDATA ni = FixNi(10, 3, 10, 8, 0, 0, 0, 0);
        int64_t st = 0;
        ASSERT_EQ(EdgeCleanupFixMode(img.data(), out.data(), &ni, &st), 0);
        EXPECT_EQ(img, out);
        // A null output gives two results: the return value is the general error and st holds the
        // precise reason.
        EXPECT_EQ(EdgeCleanupFixMode(img.data(), nullptr, &ni, &st), ERR_LOWMEMORY);
        EXPECT_EQ(st, QS_BADPOINTER);
    }
}

}  // namespace
