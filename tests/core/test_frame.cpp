// The frame's primitives: the checked region sizes and start from either
// origin, the NIDATA input lines, the input dump and the exit line.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/QXFrame.h"
#include "support/debug_scope.h"

using qxtest::DebugScope;

// The size runs from the buffer's first byte to the end of the region's last row: y + Line - 1
// full strides, then the bytes of x + Pixel pixels. Here that is (2 + 5 - 1) * 100 + 13 * 3 = 639,
// as the last row need not fill its stride. The offset is y strides plus x pixels, 2 * 100 + 3 * 3
// = 209.
TEST(Frame, RegionSizes) {
    NIDATA ni{};
    ni.InImage.x = 3;
    ni.InImage.y = 2;
    ni.InImage.Pixel = 10;
    ni.InImage.Line = 5;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.BytesPerLine = 100;
    EXPECT_EQ(qxRegionBytes(&ni), std::optional<size_t>(6 * 100 + 39));
    EXPECT_EQ(qxRegionOffset(&ni), std::optional<size_t>(2 * 100 + 9));
    // At one bit per pixel both byte counts round up: 13 bits take 2 bytes, and the 3 bits before
    // the region count as 1.
    ni.InImage.BitsPerPixel = 1;
    EXPECT_EQ(qxRegionBytes(&ni), std::optional<size_t>(6 * 100 + 2));
    EXPECT_EQ(qxRegionOffset(&ni), std::optional<size_t>(2 * 100 + 1));

    // With y = 2 the size formula would still give (2 + 0 - 1) * 100 + 2 = 102 for a region
    // without lines, so emptiness needs a check of its own. Line goes back to 5 before Pixel is
    // cleared, so that one field at a time is zero.
    ni.InImage.Line = 0;
    EXPECT_EQ(qxRegionBytes(&ni), std::nullopt);
    ni.InImage.Line = 5;
    ni.InImage.Pixel = 0;
    EXPECT_EQ(qxRegionBytes(&ni), std::nullopt);
    EXPECT_EQ(qxRegionBytes(nullptr), std::nullopt);
    EXPECT_EQ(qxRegionOffset(nullptr), std::nullopt);

    // The largest fields: a product past size_t is refused, never wrapped.
    ni.InImage.y = 0xFFFF;
    // (0xFFFF + 0xFFFFFFFF - 1) * 0xFFFFFFFF is a little more than 2^64, so a 64-bit product would
    // wrap to a small, plausible size.
    ni.InImage.Line = 0xFFFFFFFFu;
    ni.InImage.BytesPerLine = 0xFFFFFFFFu;
    ni.InImage.Pixel = 0xFFFFFFFFu;
    ni.InImage.BitsPerPixel = 32;
    EXPECT_EQ(qxRegionBytes(&ni), std::nullopt);
    // Large but representable sizes are exact.
    ni.InImage.y = 0;
    ni.InImage.x = 0;
    // The last row takes 0x4000 * 4 = 0x10000 bytes, which makes the total exactly 2^32.
    // Arithmetic in 32 bits would return 0 here.
    ni.InImage.Line = 0x10000;
    ni.InImage.BytesPerLine = 0x10000;
    ni.InImage.Pixel = 0x4000;
    ni.InImage.BitsPerPixel = 32;
    EXPECT_EQ(qxRegionBytes(&ni), std::optional<size_t>(size_t{0xFFFF} * 0x10000 + 0x10000));
}

TEST(Frame, NidataInputLines) {
    DebugScope scope("frame-lines", 0x3);
    NIDATA ni{};
    ni.InImage.ScanType = 2;
    // The same value is logged in two ways: ScanMode 0x82 appears in decimal as 130, while
    // EdgeCleanup 0x82 below keeps its hex form.
    ni.InImage.ScanMode = 0x82;
    ni.InImage.CurPages = 7;
    ni.InImage.BackgroundColor = 250;
    ni.InImage.x = 1;
    ni.InImage.y = 2;
    ni.InImage.Pixel = 300;
    ni.InImage.Line = 400;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.BytesPerLine = 304;
    ni.InImage.XRes = 300;
    ni.InImage.YRes = 200;
    ni.OutImage.OutMode = 4;
    ni.OutImage.AutoCrop = 0x41;
    ni.OutImage.Rotate = 2;
    ni.OutImage.Merge2Side = 0x10;
    ni.OutImage.EdgeCleanup = 0x82;
    qxLogNidataIn("Probe", &ni, true);
    const std::string log = scope.log();
    // Each text ends in a newline, so a field added at the end of a line breaks the match. The
    // search accepts any prefix before the text and does not check the order of the lines.
    for (const char *line : {
             "Probe In: pNi->InImage.ScanType=2, pNi->InImage.ScanMode=130\n",
             "Probe In: pNi->InImage.CurPages=7, pNi->InImage.BackgroundColor=250\n",
             "Probe In: pNi->InImage.x=1, pNi->InImage.y=2, pNi->InImage.Pixel=300, pNi->InImage.Line=400\n",
             "Probe In: pNi->InImage.BitsPerPixel=8, pNi->InImage.BytesPerLine=304, pNi->InImage.XRes=300, "
             "pNi->InImage.YRes=200\n",
             "Probe In: pNi->OutImage.OutMode=4\n",
             "Probe In: pNi->OutImage.AutoCrop=0x41, pNi->OutImage.Rotate=2\n",
             "Probe In: pNi->OutImage.Merge2Side=0x10, pNi->OutImage.EdgeCleanup=0x82\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("[Interface:"), std::string::npos);
}

TEST(Frame, InputDumpFollowsTheRecord) {
    DebugScope scope("frame-dump", static_cast<uint32_t>(QXDBG_IMAGE) | 9);
    auto page = qxtest::MakePage(16, 8, 8, 0x80);
    NIDATA ni = qxtest::MakeNidata(page);
    qxDumpInput("ProbeExport_in.tif", page.data.data(), &ni);
    ASSERT_TRUE(scope.exists("ProbeExport_in.tif"));
    EXPECT_EQ(qxtest::ReadTiff(scope.path("ProbeExport_in.tif")).width, 16u);
    // A record whose mode does not match its depth is not dumped: the dump
    // would read 24-bit rows from an 8-bit buffer.
    ni.InImage.ScanMode = QX_MODE_RGB;
    // The page is still the 8-bit one and only ScanMode has changed. The dump gets a new name
    // because the file of the first dump still exists in the scope.
    qxDumpInput("MismatchExport_in.tif", page.data.data(), &ni);
    EXPECT_FALSE(scope.exists("MismatchExport_in.tif"));
}

// The checked region start: the geometry a worker reads, or a refusal.
// The record of a region: its offset, size, stride and depth.
NIDATA RegionRecord(uint16_t x, uint16_t y, uint32_t pixel, uint32_t line, uint32_t bytesPerLine, uint8_t bits) {
    // Fields that a case does not set stay zero, ScanMode among them, so the region checks have to
    // work from the geometry and depth alone.
    NIDATA ni{};
    ni.InImage.x = x;
    ni.InImage.y = y;
    ni.InImage.Pixel = pixel;
    ni.InImage.Line = line;
    ni.InImage.BytesPerLine = bytesPerLine;
    ni.InImage.BitsPerPixel = bits;
    return ni;
}

// The row size covers the region's own pixels, while the total counts from the buffer's first
// byte. For the aligned 1-bit case the offset is 1 * 4 + 8 / 8 = 5, a row of 12 bits takes 2
// bytes, and the total is 3 * 4 + 3 = 15. The last row then ends at 5 + 2 * 4 + 2 = 15, just
// inside.
TEST(Frame, RegionStart) {
    const struct {
        const char *what;
        uint16_t x, y;
        uint32_t pixel, line, bytesPerLine;
        uint8_t bits;
        bool ok;
        size_t offset, rowBytes, bytes;
    } cases[] = {
        {"colour with offset", 3, 2, 10, 5, 100, 24, true, 209, 30, 639},
        {"packed gray rows", 0, 0, 16, 2, 16, 8, true, 0, 16, 32},
        {"aligned 1-bit offset", 8, 1, 12, 3, 4, 1, true, 5, 2, 15},
        {"rows shorter than the packed row", 0, 0, 16, 2, 8, 8, false, 0, 0, 0},
        {"no stride", 0, 0, 16, 2, 0, 24, false, 0, 0, 0},
        {"no lines", 0, 0, 16, 0, 16, 8, false, 0, 0, 0},
        {"no pixels", 0, 0, 0, 4, 16, 8, false, 0, 0, 0},
        // The rounded-up start of a 1-bit region at x = 3 leaves its last row
        // one byte past the described end.
        {"unaligned 1-bit offset", 3, 0, 5, 2, 2, 1, false, 0, 0, 0},
        {"wrapping size", 0, 100, 16, 0xFFFFFFFFu, 0xFFFFFFFFu, 8, false, 0, 0, 0},
        {"stride past 32 bits", 0, 0, 16, 2, 0x80000000u, 8, false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        NIDATA ni = RegionRecord(c.x, c.y, c.pixel, c.line, c.bytesPerLine, c.bits);
        QXRegion r;
        // A refusal has to clear the result: the refused cases expect offset 0, which a region
        // left untouched would fail with 99.
        r.offset = 99;
        ASSERT_EQ(qxRegionStart("Probe", &ni, &r), c.ok) << c.what;
        EXPECT_EQ(r.offset, c.offset) << c.what;
        EXPECT_EQ(r.rowBytes, c.rowBytes) << c.what;
        EXPECT_EQ(r.bytes, c.bytes) << c.what;
        // Width and stride are signed 32-bit in the region but unsigned in the record, which is
        // why a stride of 0x80000000 is refused above. They are compared for accepted regions
        // only.
        if (c.ok) {
            EXPECT_EQ(r.width, static_cast<int32_t>(c.pixel)) << c.what;
            EXPECT_EQ(r.bytesPerLine, static_cast<int32_t>(c.bytesPerLine)) << c.what;
        }
    }
    // The record is checked before the region is written, so a null record is refused even when
    // the region pointer is null too.
    EXPECT_FALSE(qxRegionStart("Probe", nullptr, nullptr));
}

// The one dump helper writes only what it can read inside the buffer.
TEST(Frame, DumpChecksModeDepthAndSize) {
    DebugScope scope("frame-dumpimage", static_cast<uint32_t>(QXDBG_IMAGE) | 1);
    // 64 bytes are exactly 4 rows of 16. One byte less, as in the short case, has to stop the
    // dump.
    std::vector<uint8_t> gray(16 * 4, 0x80);
    const struct {
        const char *name;
        int64_t width, height, stride;
        int32_t mode, bits;
        // The size needed is judged after a row is cut to the stride. Uncut, 20 gray pixels would
        // need 3 * 16 + 20 = 68 bytes and be refused; cut to 16 they need 64. A height of
        // INT64_MAX times the stride overflows even 64 bits and must be refused too.
        size_t available;
        bool written;
    } cases[] = {
        {"gray_0007.tif", 16, 4, 16, QX_MODE_GRAY, 8, 64, true},
        {"bw.tif", 128, 4, 16, QX_MODE_BW, 1, 64, true},
        {"rgbmode.tif", 16, 4, 16, QX_MODE_RGB, 8, 64, false},
        {"graymode.tif", 16, 4, 16, QX_MODE_GRAY, 24, 64, false},
        {"rgba.tif", 4, 4, 16, QX_MODE_RGBA, 32, 64, false},
        {"short.tif", 16, 4, 16, QX_MODE_GRAY, 8, 63, false},
        {"nolines.tif", 16, 0, 16, QX_MODE_GRAY, 8, 64, false},
        {"huge.tif", 16, INT64_MAX, 16, QX_MODE_GRAY, 8, 64, false},
        // Rows wider than the stride are cut to it by the writer.
        {"cut.tif", 20, 4, 16, QX_MODE_GRAY, 8, 64, true},
    };
    for (const auto &c : cases) {
        std::string pattern = c.name;
        // The XXXX in a pattern is replaced by the number argument with leading zeros, so 7 gives
        // gray_0007.tif. The other names hold no XXXX and are used as they are.
        if (pattern == "gray_0007.tif") pattern = "gray_XXXX.tif";
        // Bit 0x80 is set in the mode of every call, so the comparison of mode and depth has to
        // accept modes that carry it.
        qxDumpImage(pattern.c_str(), 7, gray.data(), c.available, c.width, c.height, c.stride, c.mode | 0x80, c.bits,
                    300, 300);
        EXPECT_EQ(scope.exists(c.name), c.written) << c.name;
    }
    EXPECT_EQ(qxtest::ReadTiff(scope.path("cut.tif")).width, 16u);
}

TEST(Frame, ExitWritesStatusAndLine) {
    DebugScope scope("frame-exit", 0x3);
    // The line is the caller's: the exit names the export's source and line.
    const struct {
        QXOut form;
        const char *func;
        const char *line;
    } cases[] = {
        {QXOut::Plain, "Plain", "[Src:42] Plain Out\n"},
        {QXOut::Message, "Message", "[Src:42] Message Out=-4003\n"},
        {QXOut::MsgStatus, "MsgStatus", "[Src:42] MsgStatus Out: Msg=-4003, Status=-1007\n"},
        {QXOut::Despeckle, "Despeckle", "[Src:42] Despeckle DoDespeckle out\n"},
        {QXOut::Worker, "Worker", "[Src:42] Worker Out: msg=-4003, status=-1007\n"},
    };
    for (const auto &c : cases) {
        const char *func = c.func;
        int64_t status = 0;
        // The message is the return value and the status goes out through the pointer. Only some
        // forms print them: Message shows the message alone, MsgStatus and Worker show both, in
        // different wording.
        EXPECT_EQ(qxExportOut("Src", 42, func, c.form, ERR_BADVALUE, QS_ILLEGALDATA, &status), ERR_BADVALUE);
        EXPECT_EQ(status, QS_ILLEGALDATA);
        // A null status pointer is allowed and the message is still returned. This second call
        // logs as well, but with other numbers, so for the forms that print values the line
        // searched for is that of the first call.
        EXPECT_EQ(qxExportOut("Src", 42, func, c.form, 0, 5, nullptr), 0);
        EXPECT_NE(scope.log().find(c.line), std::string::npos) << c.line;
    }
}

// The Buffer origin measures the region from the buffer's first byte: the
// exports that take Pixel by Line from pSrc itself never read x and y.
TEST(Frame, BufferOriginIgnoresTheOffset) {
    // The same records are measured from both origins. For the colour case the region at its
    // offset ends at 6 * 100 + 39 = 639, while from the buffer's start it ends at 4 * 100 + 30 =
    // 430.
    const struct {
        const char *what;
        uint16_t x, y;
        uint32_t pixel, line, bytesPerLine;
        uint8_t bits;
        size_t offsetBytes, bufferBytes;
    } cases[] = {
        {"colour with offset", 3, 2, 10, 5, 100, 24, 6 * 100 + 39, 4 * 100 + 30},
        {"1-bit with offset", 9, 1, 12, 3, 4, 1, 3 * 4 + 3, 2 * 4 + 2},
        {"no offset", 0, 0, 16, 2, 16, 8, 32, 32},
    };
    for (const auto &c : cases) {
        const NIDATA ni = RegionRecord(c.x, c.y, c.pixel, c.line, c.bytesPerLine, c.bits);
        EXPECT_EQ(qxRegionBytes(&ni, QXOrigin::Offset), std::optional<size_t>(c.offsetBytes)) << c.what;
        EXPECT_EQ(qxRegionBytes(&ni, QXOrigin::Buffer), std::optional<size_t>(c.bufferBytes)) << c.what;
        EXPECT_EQ(qxRegionOffset(&ni, QXOrigin::Buffer), std::optional<size_t>(0)) << c.what;
        QXRegion r;
        // The 1-bit case starts at x = 9, off a byte boundary. From the Offset origin its start
        // would round up to 4 + 2 = 6 and its last row would end at 16, past the 15 described
        // bytes. From the Buffer origin x plays no part, so the region is accepted.
        ASSERT_TRUE(qxRegionStart("Probe", &ni, &r, QXOrigin::Buffer)) << c.what;
        EXPECT_EQ(r.offset, 0u) << c.what;
        EXPECT_EQ(r.bytes, c.bufferBytes) << c.what;
    }
}

