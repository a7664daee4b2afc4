// Automatic output resolution: the length rule, output sizes and modes of
// ARMain, and the AutoResolution export (300 dpi only, padded rows, the
// caller's block grown to the output).
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

// Checks how AutoResolution picks 200 or 300 dpi from the page length and scales the page to
// match. Record describes an input page, Page builds pixels that fit that record, and the call
// returns a message, a status that holds the chosen resolution on the normal paths, and possibly
// an image block. The tests cover the decision and output modes, then refusals, padding and block
// growth, then 1-bit input. A record is both input and output, so every call whose output size is
// checked starts from a fresh one.
NIDATA Record(uint32_t w, uint32_t h, uint8_t bits, uint8_t mode, uint16_t outMode, uint32_t bpl = 0) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = bits;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    // Zero selects packed rows: 300 pixels at 24 bits give 900 bytes. Another value is taken as it
    // is, even when it adds padding.
    ni.InImage.BytesPerLine = bpl ? bpl : (w * bits + 7) / 8;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = outMode;
    return ni;
}

// Sized from the record's stride, so build the record first. With 2000 lines the dark band covers
// rows 666 to 999.
std::vector<uint8_t> Page(const NIDATA &ni, uint8_t v = 200) {
    std::vector<uint8_t> p(static_cast<size_t>(ni.InImage.BytesPerLine) * ni.InImage.Line, v);
    // A dark band, so that the 1-bit output has ink in it.
    for (uint32_t y = ni.InImage.Line / 3; y < ni.InImage.Line / 2; ++y)
        memset(p.data() + static_cast<size_t>(y) * ni.InImage.BytesPerLine, 20, (ni.InImage.Pixel * ni.InImage.BitsPerPixel + 7) / 8);
    return p;
}

TEST(AutoResolution, LengthRuleAndOutputSizes) {
    // msg is the expected return value and dpi the expected status. ow and oh are the output size,
    // two thirds of the input rounded down at 200 dpi: 3508 lines become 2338. image tells whether
    // a block must come back, because size and resolution are reported even without one.
    struct Case {
        const char *what;
        uint32_t w, h;
        uint8_t bits, mode;
        uint16_t outMode;
        int64_t msg, dpi;
        uint32_t ow, oh;
        bool image;
    } cases[] = {
        {"1855 lines: 200 dpi", 300, 1855, 8, QX_MODE_GRAY, QX_MODE_GRAY, 0, 200, 200, 1236, true},
        {"1854 lines: 300 dpi, size kept", 300, 1854, 8, QX_MODE_GRAY, QX_MODE_GRAY, 0, 300, 300, 1854, true},
        {"A4 colour to 1 bit", 2480, 3508, 24, QX_MODE_RGB, QX_MODE_BW, 0, 200, 1653, 2338, true},
        {"colour to gray", 600, 2000, 24, QX_MODE_RGB, QX_MODE_GRAY, 0, 200, 400, 1333, true},
        {"colour to colour", 600, 2000, 24, QX_MODE_RGB, QX_MODE_RGB, 0, 200, 400, 1333, true},
        {"gray asked for in colour: copied", 300, 2000, 8, QX_MODE_GRAY, QX_MODE_RGB, ERR_NOTSUPPORT, 300, 300, 2000,
         true},
        {"32-bit to gray: only the decision", 300, 2000, 32, QX_MODE_RGBA, QX_MODE_GRAY, 0, 200, 200, 1333, false},
        {"1 bit with the JPEG bit: no image", 300, 2000, 8, QX_MODE_GRAY, QX_MODE_BW | JPEGACCESS, 0, 200, 200, 1333,
         false},
    };
    for (const auto &c : cases) {
        NIDATA ni = Record(c.w, c.h, c.bits, c.mode, c.outMode);
        // A non-zero start value, so that the check for 0 below proves the call has cleared the
        // field.
        ni.OutImage.Option = 7;
        auto page = Page(ni);
        unsigned char *out = nullptr;
        int64_t status = 0;
        EXPECT_EQ(AutoResolution(page.data(), &out, &ni, nullptr, &status), c.msg) << c.what;
        EXPECT_EQ(status, c.dpi) << c.what;
        EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, c.ow) << c.what;
        EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, c.oh) << c.what;
        EXPECT_EQ(uint16_t{ni.OutImage.Option}, 0) << c.what;
        EXPECT_EQ(out != nullptr, c.image) << c.what;
        // Only the plain 1-bit case enters here; the one with the JPEG bit has another outMode
        // value and no image to look at.
        if (c.outMode == QX_MODE_BW) {
            EXPECT_EQ(uint16_t{ni.OutImage.BW.BytesPerLine}, (c.ow + 7) / 8) << c.what;
            ASSERT_NE(out, nullptr);
            // 5/12 is the middle of the band between 1/3 and 1/2: row 974 of 2338. Byte 10 holds
            // pixels 80 to 87, and a clear bit is ink.
            const uint8_t *mid = out + static_cast<size_t>(c.oh * 5 / 12) * ((c.ow + 7) / 8);
            EXPECT_EQ(mid[10], 0x00) << "ink in the dark band";
            EXPECT_EQ(out[10], 0xFF) << "paper above it";
        }
        // Although the message is an error, this case still delivers an image: the input, byte for
        // byte.
        if (c.msg == ERR_NOTSUPPORT) EXPECT_EQ(0, memcmp(out, page.data(), page.size()));
        FreeMemory(out);
    }
}

TEST(AutoResolution, RefusalsAndThePadAndBlockRules) {
    NIDATA ni = Record(300, 2000, 8, QX_MODE_GRAY, QX_MODE_GRAY);
    auto page = Page(ni);
    unsigned char *out = nullptr;
    int64_t status = 0;
    ni.InImage.XRes = 200;
    EXPECT_EQ(AutoResolution(page.data(), &out, &ni, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_FUNCTIONUNSPPORTED);
    // Restored because this record is used again for the next calls and for the successful one
    // below.
    ni.InImage.XRes = 300;
    EXPECT_EQ(AutoResolution(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    // A copy, so that the stride one byte too short does not spoil ni.
    NIDATA shortRows = ni;
    shortRows.InImage.BytesPerLine = 299;
    EXPECT_EQ(AutoResolution(page.data(), &out, &shortRows, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);

    // Padded rows give the packed result; a small caller block is grown.
    ASSERT_EQ(AutoResolution(page.data(), &out, &ni, nullptr, &status), 0);
    // 300 by 2000 at two thirds is 200 by 1333. The bytes are copied out because the block is
    // freed before the comparison.
    std::vector<uint8_t> packedResult(out, out + 200 * 1333);
    FreeMemory(out);
    NIDATA padded = Record(300, 2000, 8, QX_MODE_GRAY, QX_MODE_GRAY, 320);
    // The 20 padding bytes of each row keep 0xEE, unlike the page's own values, so a resampler
    // that took them for pixels would give a different result.
    std::vector<uint8_t> padPage(static_cast<size_t>(320) * 2000, 0xEE);
    for (int y = 0; y < 2000; ++y) memcpy(&padPage[static_cast<size_t>(y) * 320], &page[static_cast<size_t>(y) * 300], 300);
    // 16 bytes are far too few for the 266600 of the result. The call may change the pointer, so
    // use out afterwards and not a saved address.
    out = static_cast<unsigned char *>(std::malloc(16));
    ASSERT_EQ(AutoResolution(padPage.data(), &out, &padded, nullptr, &status), 0);
    EXPECT_EQ(0, memcmp(out, packedResult.data(), packedResult.size()));
    FreeMemory(out);
}

// A 1-bit page: the resampler takes no 1-bit rows, so a 1-bit output ends
// with its refusal as the message (a driver sees QS_MODEUNSUPPORTED, never
// a success without an image) while gray and colour outputs return 0 with
// only the size and resolution written; nothing is allocated either way.
TEST(AutoResolution, OneBitPagesGiveTheResamplersAnswer) {
    struct Row {
        uint16_t outMode;
        int64_t msg;
    };
    for (const Row row : {Row{QX_MODE_BW, QS_MODEUNSUPPORTED}, Row{QX_MODE_GRAY, 0}, Row{QX_MODE_RGB, 0}}) {
        // 1200 lines are below the 1855 that switch to 200 dpi, so 300 dpi and the full width of
        // 2400 are expected in all three modes.
        NIDATA ni = Record(2400, 1200, 1, QX_MODE_BW, row.outMode);
        auto page = Page(ni, 0x0F);
        unsigned char *out = nullptr;
        // Starts at -1, so the 300 below must come from the call, even in the row whose message is
        // a refusal.
        int64_t status = -1;
        EXPECT_EQ(AutoResolution(page.data(), &out, &ni, nullptr, &status), row.msg) << row.outMode;
        EXPECT_EQ(status, 300) << row.outMode;
        EXPECT_EQ(out, nullptr) << row.outMode;
        EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 2400u) << row.outMode;
        FreeMemory(out);
    }
}

}  // namespace
