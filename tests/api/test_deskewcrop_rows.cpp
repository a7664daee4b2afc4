// DeskewCrop on pages whose rows are padded and whose buffer ends at the
// last pixel of the last row: nothing is read past it (the sanitizer build
// sees every byte), and the result is that of the same page with a whole
// last stride.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "api/quenderlux.h"
#include "support/SheetScan.h"

namespace {

// Four pages, gray and colour with 1 and 6 pad bytes, each go through DeskewCrop twice: once in a
// buffer cut off after the last pixel, once in one that holds the last row's padding too. The
// second run is the reference for the first.
TEST(DeskewCropRows, BufferEndingAtTheLastPixel) {
    InitializeLib("test_deskewcrop_rows");
    for (bool colour : {false, true})
        for (int pad : {1, 6}) {
            SCOPED_TRACE(::testing::Message() << (colour ? "colour" : "gray") << ", " << pad << " pad bytes");
            qxtest::SheetScanSetup sp;
            sp.dpi = 200;
            sp.colour = colour;
            sp.angleDeg = 2.0;
            sp.backing = 30;
            sp.scanWidthIn = 3.2;
            sp.scanHeightIn = 3.6;
            sp.docWidthIn = 2.2;
            sp.docHeightIn = 2.4;
            sp.docLeftIn = 0.5;
            sp.docTopIn = 0.5;
            const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
            const size_t row = static_cast<size_t>(s.width) * s.channels, stride = row + static_cast<size_t>(pad);
            // The last row counts without its padding. A gray page 640 wide and 720 high with 6
            // pad bytes has a stride of 646, so this gives 719 * 646 + 640 = 465114 bytes, 6 fewer
            // than the full 720 * 646.
            const size_t exact = (static_cast<size_t>(s.height) - 1) * stride + row;
            // The lambda returns void because ASSERT_* needs that. A failed ASSERT leaves only
            // this run, and the sizes keep the zeros they started with.
            auto run = [&](size_t bytes, std::vector<uint8_t> &result, uint32_t &w, uint32_t &h) {
                // A heap block of exactly this many bytes, so the sanitizer reports the first byte
                // read beyond it.
                std::unique_ptr<uint8_t[]> buf(new uint8_t[bytes]);
                // Padding gets a fixed value, so both runs see the same bytes wherever both
                // buffers have them.
                std::memset(buf.get(), 0, bytes);
                // Source and copy have different strides. Only the pixel bytes of a row are
                // copied, so the last copy ends exactly at the end of the shorter buffer.
                for (int y = 0; y < s.height; ++y)
                    std::memcpy(buf.get() + y * stride, s.pixels.data() + static_cast<size_t>(y) * s.stride, row);
                NIDATA ni{};
                ni.InImage.ScanType = SIMPLEX;
                ni.InImage.ScanMode = colour ? QX_MODE_RGB : QX_MODE_GRAY;
                ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * s.channels);
                ni.InImage.Channels = static_cast<uint8_t>(s.channels);
                ni.InImage.Pixel = static_cast<uint32_t>(s.width);
                ni.InImage.Line = static_cast<uint32_t>(s.height);
                ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
                ni.InImage.XRes = ni.InImage.YRes = 200;
                ni.InImage.CurPages = 1;
                ni.InImage.BackgroundColor = 128;
                ni.OutImage.OutMode = ni.InImage.ScanMode;
                ni.OutImage.AutoCrop = 0x11;
                ni.OutImage.Rotate = 1;
                unsigned char *out = nullptr;
                DOCINFO info{};
                int64_t status = 0;
                // No buffer length is passed: where the data ends has to follow from Line,
                // BytesPerLine and the width of a row.
                ASSERT_EQ(DeskewCrop(buf.get(), &out, &ni, &info, &status), 0);
                ASSERT_NE(out, nullptr);
                w = ni.OutImage.ImageWidth;
                h = ni.OutImage.ImageHeight;
                // The output is read as tightly packed rows, with none of the input's padding, and
                // copied before FreeMemory releases it.
                result.assign(out, out + static_cast<size_t>(w) * h * s.channels);
                FreeMemory(out);
            };
            std::vector<uint8_t> a, b;
            uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
            run(exact, a, wa, ha);
            run(stride * static_cast<size_t>(s.height), b, wb, hb);
            EXPECT_EQ(wa, wb);
            EXPECT_EQ(ha, hb);
            // Compared as a bool so that a failure does not print the pixel data. The sizes are
            // checked separately because 100x200 and 200x100 hold equally many bytes.
            EXPECT_TRUE(a == b);
        }
    TerminateLib();
}

// Small pages, whose background search reaches the last row: whatever
// the answer, nothing past the buffer is read.
TEST(DeskewCropRows, SmallPagesEndingAtTheLastPixel) {
    InitializeLib("test_deskewcrop_rows");
    // Each stride exceeds the row's pixel bytes, by 6, 8, 4 and 8 in turn: 7 pixels of 3 channels
    // take 21 bytes of a 25-byte stride.
    const struct {
        int w, h, channels, stride;
    } pages[] = {{13, 57, 1, 19}, {40, 30, 1, 48}, {7, 200, 3, 25}, {64, 64, 3, 200}};
    for (const auto &pg : pages) {
        SCOPED_TRACE(::testing::Message() << pg.w << "x" << pg.h << "x" << pg.channels << " stride " << pg.stride);
        const size_t bytes = static_cast<size_t>(pg.h - 1) * pg.stride + static_cast<size_t>(pg.w) * pg.channels;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[bytes]);
        // The seed restarts for each page, so its bytes are the same on every run and do not
        // depend on the pages before it.
        uint32_t rng = 5;
        for (size_t i = 0; i < bytes; ++i) {
            rng = rng * 1664525u + 1013904223u;
            // Runs of 9 dark bytes (30 to 45) and 12 light ones (220 to 235) alternate. They
            // follow the buffer index, so padding is filled too, and as no stride is a multiple of
            // 21 the pattern shifts from row to row.
            buf[i] = static_cast<uint8_t>((i / 3) % 7 < 3 ? 30 + (rng >> 28) : 220 + (rng >> 28));
        }
        NIDATA ni{};
        ni.InImage.ScanType = SIMPLEX;
        ni.InImage.ScanMode = pg.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
        ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * pg.channels);
        ni.InImage.Channels = static_cast<uint8_t>(pg.channels);
        ni.InImage.Pixel = static_cast<uint32_t>(pg.w);
        ni.InImage.Line = static_cast<uint32_t>(pg.h);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(pg.stride);
        ni.InImage.XRes = ni.InImage.YRes = 200;
        ni.InImage.CurPages = 1;
        ni.InImage.BackgroundColor = 128;
        ni.OutImage.OutMode = ni.InImage.ScanMode;
        ni.OutImage.AutoCrop = 0x11;
        ni.OutImage.Rotate = 1;
        unsigned char *out = nullptr;
        DOCINFO info{};
        int64_t status = 0;
        const int32_t msg = DeskewCrop(buf.get(), &out, &ni, &info, &status);
        EXPECT_LE(msg, 0);
        // A nonzero result is accepted above, so there may be no output to release.
        if (out) FreeMemory(out);
    }
    TerminateLib();
}

// A gray card asked to be turned upright comes out gray whatever colour
// OutMode names; the orientation step that reads the finished card took
// its rows at OutMode's depth (three or four bytes a pixel over a page of
// one, read past the image under the sanitizer build).
TEST(DeskewCropRows, GrayCardTurnedUprightWhateverColourOutModeAsks) {
    InitializeLib("test_deskewcrop_rows");
    qxtest::SheetScanSetup sp;
    sp.dpi = 150;
    sp.angleDeg = 1.5;
    sp.backing = 30;
    sp.scanWidthIn = 3.0;
    sp.scanHeightIn = 3.4;
    sp.docWidthIn = 2.0;
    sp.docHeightIn = 2.6;
    sp.docLeftIn = 0.5;
    sp.docTopIn = 0.4;
    const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    auto run = [&](uint16_t outMode, std::vector<uint8_t> &result, uint32_t &w, uint32_t &h) {
        // One byte a pixel and no padding: this test varies OutMode alone.
        const size_t row = static_cast<size_t>(s.width);
        std::unique_ptr<uint8_t[]> buf(new uint8_t[row * s.height]);
        for (int y = 0; y < s.height; ++y)
            std::memcpy(buf.get() + y * row, s.pixels.data() + static_cast<size_t>(y) * s.stride, row);
        NIDATA ni{};
        ni.InImage.ScanType = SIMPLEX;
        ni.InImage.ScanMode = QX_MODE_GRAY;
        ni.InImage.BitsPerPixel = 8;
        ni.InImage.Channels = 1;
        ni.InImage.Pixel = static_cast<uint32_t>(s.width);
        ni.InImage.Line = static_cast<uint32_t>(s.height);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(row);
        ni.InImage.XRes = ni.InImage.YRes = 150;
        ni.InImage.CurPages = 1;
        ni.InImage.BackgroundColor = 128;
        ni.OutImage.OutMode = outMode;
        ni.OutImage.AutoCrop = 0x11;
        ni.OutImage.Rotate = QX_ROTATE_AUTO;
        unsigned char *out = nullptr;
        DOCINFO info{};
        int64_t status = 0;
        EXPECT_EQ(DeskewCrop(buf.get(), &out, &ni, &info, &status), 0);
        ASSERT_NE(out, nullptr);
        w = ni.OutImage.ImageWidth;
        h = ni.OutImage.ImageHeight;
        // One byte a pixel is read whatever outMode says.
        result.assign(out, out + static_cast<size_t>(w) * h);
        FreeMemory(out);
    };
    std::vector<uint8_t> gray;
    uint32_t wg = 0, hg = 0;
    run(QX_MODE_GRAY, gray, wg, hg);
    // Without this, an empty reference would match equally empty results in the loop below.
    ASSERT_GT(wg * hg, 0u);
    for (const uint16_t mode : {QX_MODE_RGB, QX_MODE_RGBA, QX_MODE_ARGB}) {
        SCOPED_TRACE(::testing::Message() << "OutMode " << mode);
        std::vector<uint8_t> asked;
        uint32_t w = 0, h = 0;
        run(mode, asked, w, h);
        EXPECT_EQ(w, wg);
        EXPECT_EQ(h, hg);
        EXPECT_TRUE(asked == gray);
    }
    TerminateLib();
}

}  // namespace
