// Automatic colour detection, the MultiStream list with its hand-out, and
// the colour and tone exports' checks and record handling.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "colordrop/CDLib.h"
#include "core/Public.h"
#include "support/support.h"
#include "quenderlux.h"

namespace {

// Builds small synthetic pages with known ink, paper and noise, passes them to the colour and tone
// exports, and checks the return code, the status value, the fields written back and chosen output
// pixels. A page carries its own NIDATA record, and since the exports write into that record, a
// later call on the same page starts from what the earlier one left. Output goes through a
// malloc'ed buffer that the exports may replace with a larger one, so tests pass the pointer's
// address and release it with FreeMemory. Queued images work in two steps: MultiStream fills a
// list, then GetMultipleImage takes images out of it.
struct Page {
    int w, h;
    int bpp;
    std::vector<uint8_t> px;
    NIDATA ni{};
    Page(int width, int height, int bytes, uint8_t fill) : w(width), h(height), bpp(bytes) {
        px.assign(static_cast<size_t>(w) * h * bpp, fill);
        ni.InImage.ScanMode = static_cast<uint8_t>(bpp == 1 ? QX_MODE_GRAY : QX_MODE_RGB);
        ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * bpp);
        ni.InImage.Channels = static_cast<uint8_t>(bpp);
        ni.InImage.Pixel = static_cast<uint32_t>(w);
        ni.InImage.Line = static_cast<uint32_t>(h);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(w * bpp);
        ni.InImage.XRes = ni.InImage.YRes = 200;
    }
    // Scanner-like noise of +-2 levels on every sample.
    void noise() {
        // The offset depends on the sample index alone, so each run sees the same page. 7919
        // leaves 4 when divided by 5, so the offsets repeat as -2, 2, 1, 0, -1. Channels of a
        // neutral pixel therefore differ by at most 4, and the clamp stops 0 or 255 from wrapping
        // around.
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(std::clamp(px[i] + static_cast<int>(i * 7919 % 5) - 2, 0, 255));
    }
    // Fills columns x0 to x1 - 1 and rows y0 to y1 - 1. Nothing is clipped, so callers must keep
    // the box inside the page. On a one-byte page r is the gray value and g and b are ignored.
    void rect(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * bpp];
                p[0] = r;
                if (bpp == 3) p[1] = g, p[2] = b;
            }
    }
};

// Starts the library before each test and shuts it down afterwards, so no test inherits a running
// library from the one before. A test that must prepare something ahead of InitializeLib uses
// plain TEST instead.
class Library : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("colordrop tests"); }
    void TearDown() override { TerminateLib(); }
};

TEST(AutoColorHsv, PercentScaleCases) {
    // Hue is in degrees, saturation and value in percent with the fraction cut off. For (200, 100,
    // 150) the spread is 100: hue is 60 * (100 - 150) / 100 = -30, wrapped to 330, saturation is
    // 100 / 200 = 50 and value 200 / 255 = 78.
    struct Case {
        int r, g, b, h, s, v;
    } cases[] = {{200, 100, 150, 330, 50, 78}, {100, 50, 200, 260, 75, 78}, {200, 150, 100, 30, 50, 78},
                 {150, 200, 100, 90, 50, 78}, {100, 200, 150, 150, 50, 78}, {90, 90, 90, 0, 0, 35},
                 {100, 150, 200, 210, 50, 78}};
    for (const auto &c : cases) {
        int h, s, v;
        RgbToHsvPercent(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}

TEST_F(Library, AutoColorTellsMarkedPagesFromPlainOnes) {
    struct Case {
        const char *name;
        bool stamp;      // a red stamp of 30 x 30 pixels
        bool single;     // one lone coloured pixel
        int lines;
        int64_t status;
    } cases[] = {
        {"plain gray page", false, false, 200, QS_AUTOCOLOR_BW},
        {"red stamp", true, false, 200, QS_AUTOCOLOR_COLOR},
        {"a single coloured pixel", false, true, 200, QS_AUTOCOLOR_BW},
        {"four lines are never colour", true, false, 4, QS_AUTOCOLOR_BW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Paper and the dark block below have equal channels, so any colour found must come from
        // the stamp or the lone pixel.
        Page p(200, c.lines, 3, 235);
        p.rect(20, 0, 120, c.lines, 60, 60, 60);
        // The stamp's height is cut to the page because rect does not clip. On the four-line page
        // it is 30 x 4 pixels.
        if (c.stamp) p.rect(140, 0, 170, std::min(c.lines, 30), 220, 30, 40);
        if (c.single) p.rect(150, 100, 151, 101, 220, 30, 40);
        int64_t status = 0;
        EXPECT_EQ(AutoColor(p.px.data(), nullptr, &p.ni, 0, &status), 0);
        EXPECT_EQ(status, c.status);
    }
}

// Pins the decision from both sides: page heights just above and just below the default area, and
// thresholds that turn the result for the same height.
TEST_F(Library, AutoColorAreaThresholdOfTheTunedDefault) {
    // A two-pixel red stripe on gray paper: the first scanned row adds 2 (the
    // pair), every later row 3. The tuned default 37 gives an area of 2368:
    // 796 scanned rows (2387) are colour, 776 (2327) are not; threshold 1
    // (area 64) finds both.
    struct Case {
        // Threshold 0 selects the tuned default. At 64 per unit, as 1 and 37 give, threshold 99
        // asks for an area of 6336, which the 2387 of the 800-line page does not reach.
        int lines, threshold;
        int64_t status;
    } cases[] = {{800, 0, QS_AUTOCOLOR_COLOR}, {780, 0, QS_AUTOCOLOR_BW}, {780, 100, QS_AUTOCOLOR_BW},
                 {780, 1, QS_AUTOCOLOR_COLOR}, {800, 99, QS_AUTOCOLOR_BW}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        Page p(20, c.lines, 3, 230);
        p.rect(9, 0, 11, c.lines, 220, 30, 40);
        int64_t status = 0;
        EXPECT_EQ(AutoColor(p.px.data(), nullptr, &p.ni, c.threshold, &status), 0);
        EXPECT_EQ(status, c.status);
    }
}

// Runs one page through the gray, colour and 1-bit outcomes in turn. The order matters, because
// the buffer and the record are carried from each call to the next.
TEST_F(Library, AutoColorDetectionRendersPagesWithoutColour) {
    Page p(64, 48, 3, 230);
    p.rect(10, 10, 40, 20, 30, 30, 30);
    p.noise();
    p.ni.OutImage.OutMode = 2;
    unsigned char *out = nullptr;
    int64_t status = 0;
    // No output buffer: the decision alone.
    EXPECT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_AUTOCOLOR_BW);
    EXPECT_EQ(out, nullptr);
    // Four bytes cannot hold the 64 x 48 gray page, so the call has to enlarge the buffer and
    // store the new address in out. That is why the buffer comes from malloc and why its address
    // is passed.
    out = static_cast<unsigned char *>(std::malloc(4));   // grown to the gray page
    EXPECT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_AUTOCOLOR_BW);
    // Gray rows are packed at 64 bytes, so this index is the last pixel of the last row. The next
    // check reads column 20 of row 15, inside the dark box.
    EXPECT_GT(out[64 * 47 + 63], 240);   // paper near white
    EXPECT_LT(out[64 * 15 + 20], 100);
    // A colour page is copied as it is.
    p.rect(0, 0, 64, 48, 40, 90, 220);
    EXPECT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_AUTOCOLOR_COLOR);
    // The copy takes three bytes a pixel, 9216 in all, so the buffer had to grow again from the
    // 3072 bytes of the gray page.
    EXPECT_EQ(std::memcmp(out, p.px.data(), p.px.size()), 0);
    // 1-bit, G4 coded.
    p.rect(0, 0, 64, 48, 230, 230, 230);
    p.ni.OutImage.OutMode = 1;
    p.ni.OutImage.BW.Compression = 2;
    p.ni.OutImage.BW.Threshold = 128;
    EXPECT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_AUTOCOLOR_BW);
    // The coded length is spread over separate byte fields. A sum above 0 shows that a length was
    // written back, without fixing its value.
    EXPECT_GT(p.ni.OutImage.BW.G4SizeLowByte + p.ni.OutImage.BW.G4SizeMedianByte, 0);
    EXPECT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, nullptr), 0);   // no status pointer
    FreeMemory(out);
}

// A 1-bit stride of 0 at the fixed threshold is the packed row: a stroke in
// the page's last column comes out black.
TEST_F(Library, AutoColorDetectionKeepsTheLastColumnsOfAOneBitPage) {
    struct Case {
        const char *what;
        int width;
    } cases[] = {
        {"one pixel past a byte", 57},
        {"five pixels past a byte", 61},
        {"seven pixels past a byte", 63},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No width here is a multiple of 8, so the last byte of a 1-bit row is partly filled. At
        // width 57 a rounded-down stride would be 7 bytes and would lose column 56, where the dark
        // rule stands.
        Page p(c.width, 12, 3, 230);
        p.rect(c.width - 1, 0, c.width, 12, 20, 20, 20);   // a dark rule down the last column
        p.ni.OutImage.OutMode = QX_MODE_BW;
        p.ni.OutImage.BW.Mode = 0;
        p.ni.OutImage.BW.Threshold = 128;
        p.ni.OutImage.BW.BytesPerLine = 0;
        unsigned char *out = static_cast<unsigned char *>(std::malloc(1));
        int64_t status = 0;
        ASSERT_EQ(AutoColorDetection(p.px.data(), &out, &p.ni, nullptr, &status), 0);
        EXPECT_EQ(status, QS_AUTOCOLOR_BW);
        // Rounds up to whole bytes: widths 57, 61 and 63 all need 8.
        const int bpl = (c.width + 7) / 8;
        // The unary plus hands the macro a plain value instead of a reference to the record's
        // field.
        EXPECT_EQ(+p.ni.OutImage.BW.BytesPerLine, bpl);
        if (p.ni.OutImage.BW.BytesPerLine != bpl) {   // rows of another size cannot be read as such
            FreeMemory(out);
            continue;
        }
        // The reported width counts the padding bits too: 64 for all three pages, not the page's
        // own width.
        EXPECT_EQ(+p.ni.OutImage.ImageWidth, static_cast<uint32_t>(8 * bpl));
        const int last = c.width - 1;
        for (int y = 0; y < 12; ++y) {
            // Pixels run from the high bit down and a set bit is white. At width 57, column 56 is
            // bit 7 of byte 7, while its neighbour, column 55, is bit 0 of byte 6.
            EXPECT_EQ(out[y * bpl + last / 8] >> (7 - last % 8) & 1, 0) << "row " << y;      // the rule: black
            EXPECT_EQ(out[y * bpl + (last - 1) / 8] >> (7 - (last - 1) % 8) & 1, 1) << "row " << y;   // paper
        }
        FreeMemory(out);
    }
}

// Follows the list through its life: fill it with two images, refuse an unknown kind, take one by
// kind, take the head, find it empty, then refill and replace it.
TEST_F(Library, MultiStreamQueuesAndHandsOut) {
    // The odd width separates the two images: the gray one keeps 1001 columns, while 1001 / 8 =
    // 125 bytes leaves the 1-bit one with 1000.
    Page p(1001, 30, 3, 225);
    p.rect(100, 5, 400, 25, 30, 30, 30);
    p.noise();
    p.ni.OutImage.OutMode = 3;
    p.ni.OutImage.BW.Threshold = 128;
    int64_t status = 0;
    // The destination may be null because the images go to the list. On success status holds the
    // number of images queued.
    ASSERT_EQ(MultiStream(p.px.data(), nullptr, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(+p.ni.OutImage.BW.BytesPerLine, 125);   // Pixel / 8, written back
    // The hand-out gets a record of its own, so the sizes it reports cannot be left-overs from the
    // record MultiStream wrote to.
    NIDATA get{};
    unsigned char *out = nullptr;
    // OutMode 4: no such kind; both images stay.
    get.OutImage.OutMode = 4;
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADSETTING);
    // OutMode 1 takes the 1-bit image from behind the gray one.
    get.OutImage.OutMode = 1;
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), 0);
    // After a hand-out, status is the number of images still queued: 1 here, 0 after the next one.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(+get.OutImage.ImageWidth, 1000u);
    // Byte 20 of a row starts at pixel 160, inside the dark box of columns 100 to 399. Byte 100
    // covers pixels 800 to 807, which are paper.
    EXPECT_EQ(out[10 * 125 + 20] & 0x80, 0);   // ink pixel 160 black
    EXPECT_EQ(out[10 * 125 + 100], 0xFF);      // paper white
    // OutMode 0 takes the head and names its kind.
    get.OutImage.OutMode = 0;
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    // The call overwrites the requested OutMode with the kind it delivered, so a caller must set
    // it to 0 again before asking for the head once more.
    EXPECT_EQ(get.OutImage.OutMode, 2);
    EXPECT_EQ(+get.OutImage.ImageWidth, 1001u);
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), ERR_NODATA);
    EXPECT_EQ(status, QS_BADSETTING);
    // Here a null status pointer is an error, whereas AutoColorDetection accepts one.
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, nullptr), ERR_BADVALUE);

    // 8-bit: one 1-bit image whatever OutMode and Compression say.
    Page g(64, 16, 1, 200);
    g.ni.OutImage.OutMode = 3;
    g.ni.OutImage.BW.Compression = 2;
    ASSERT_EQ(MultiStream(g.px.data(), nullptr, &g.ni, nullptr, &status), 0);
    EXPECT_EQ(status, 1);
    // A second call replaces the list (and releases the first one).
    ASSERT_EQ(MultiStream(g.px.data(), nullptr, &g.ni, nullptr, &status), 0);
    get.OutImage.OutMode = 0;
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), 0);
    EXPECT_EQ(get.OutImage.OutMode, 1);
    EXPECT_EQ(status, 0);

    // Bare G4 for the 1-bit node, plain gray for the gray one; the hand-out
    // copies the stream's length.
    p.ni.OutImage.BW.Compression = 2;
    ASSERT_EQ(MultiStream(p.px.data(), nullptr, &p.ni, nullptr, &status), 0);
    // The stream length is a 24-bit number in three byte fields. High 0, median 1 and low 44 would
    // mean 256 + 44 = 300 bytes.
    const size_t g4 = (static_cast<size_t>(p.ni.OutImage.BW.G4SizeHighByte) << 16) |
                      (static_cast<size_t>(p.ni.OutImage.BW.G4SizeMedianByte) << 8) | p.ni.OutImage.BW.G4SizeLowByte;
    EXPECT_GT(g4, 0u);
    // 125 x 30 = 3750 bytes is the size of the uncompressed 1-bit image, so a smaller length shows
    // that coding took place.
    EXPECT_LT(g4, 125u * 30);
    get.OutImage.OutMode = 1;
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &get, nullptr, &status), 0);
    EXPECT_EQ(status, 1);
    FreeMemory(out);
    out = nullptr;
    // The status of the pass: a page of another depth queues nothing.
    Page c32(8, 8, 3, 0);
    c32.ni.InImage.BitsPerPixel = 32;
    EXPECT_EQ(MultiStream(c32.px.data(), nullptr, &c32.ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
}

// Runs every listed export against every broken record, so that all of them report the same return
// code and status for the same defect.
TEST_F(Library, ColourExportsRefuseRecordsTheyCannotRead) {
    using Fn = int32_t (*)(unsigned char *, unsigned char **, NIDATA *, void *, int64_t *);
    // The exports differ in the type of their fourth parameter. Lambdas without captures convert
    // to a plain function pointer, which lets all of them share one table.
    auto drop2 = [](unsigned char *s, unsigned char **d, NIDATA *n, void *, int64_t *st) {
        return AdvColorDrop2(s, d, n, nullptr, st);
    };
    auto drop3 = [](unsigned char *s, unsigned char **d, NIDATA *n, void *, int64_t *st) {
        // A null structure is an error in its own right, checked at the end of this test, so this
        // wrapper supplies an empty one and the record stays the thing under test.
        CUSTOMCOLORSTRUCTURE cc{};
        return AdvColorDrop3(s, d, n, &cc, st);
    };
    auto gray = [](unsigned char *s, unsigned char **d, NIDATA *n, void *, int64_t *st) {
        return GrayQuality(s, d, n, nullptr, st);
    };
    const struct {
        const char *name;
        Fn fn;
    } exports[] = {{"AdvColorDrop", AdvColorDrop}, {"AdvColorDrop2", drop2}, {"AdvColorDrop3", drop3},
                   {"AdvColorKeep", AdvColorKeep}, {"GrayQuality", gray},   {"AutoContrast", AutoContrast},
                   {"MultiStream", MultiStream}};
    const struct {
        const char *name;
        uint8_t mode, bits;
        uint32_t pixel, line, bpl;
        // msg is the expected return code and status the finer reason. Several defects share
        // ERR_BADVALUE and are told apart by status alone.
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"ScanMode 0x84 with 32 bits", 0x84, 32, 16, 8, 64, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"RGBA mode with 24 bits", QX_MODE_RGBA, 24, 16, 8, 64, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"no pixels", QX_MODE_RGB, 24, 0, 8, 64, ERR_BADVALUE, QS_ILLEGALDATA},
        {"no lines", QX_MODE_RGB, 24, 16, 0, 64, ERR_BADVALUE, QS_ILLEGALDATA},
        {"rows shorter than the page", QX_MODE_RGB, 24, 16, 8, 40, ERR_BADVALUE, QS_ILLEGALDATA},
    };
    // Holds 8 lines at the largest stride, 64 bytes. A 16-pixel row of 24 bits needs 48 bytes, so
    // the case with a stride of 40 is the one that is too short.
    std::vector<uint8_t> src(64 * 8, 128);
    for (const auto &e : exports)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            // A fresh record for each pair keeps one export's changes away from the next.
            NIDATA ni{};
            ni.InImage.ScanMode = c.mode;
            ni.InImage.BitsPerPixel = c.bits;
            ni.InImage.Pixel = c.pixel;
            ni.InImage.Line = c.line;
            ni.InImage.BytesPerLine = c.bpl;
            ni.OutImage.OutMode = 2;
            unsigned char *out = nullptr;
            int64_t status = 0;
            EXPECT_EQ(e.fn(src.data(), &out, &ni, nullptr, &status), c.msg);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(e.fn(src.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
            EXPECT_EQ(status, QS_BADPOINTER);
            FreeMemory(out);
        }
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = ni.InImage.Line = ni.InImage.BytesPerLine = 8;
    int64_t status = 0;
    unsigned char *out = nullptr;
    EXPECT_EQ(AdvColorDrop(src.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_COLORONLY);
    // The gray record is still in place, yet the code differs from the call above: a missing
    // destination address is reported ahead of the colour-only refusal.
    EXPECT_EQ(AdvColorDrop(src.data(), nullptr, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    ni.InImage.ScanMode = QX_MODE_RGBA;
    ni.InImage.BitsPerPixel = 32;
    ni.InImage.BytesPerLine = 32;
    EXPECT_EQ(AdvColorDrop(src.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    CUSTOMCOLORSTRUCTURE cc{};
    // Four real entries back the count, so the refusal comes from the number of colours and not
    // from a bad pointer. The next case turns this round: an acceptable count with a null list.
    cc.DropNum = 4;
    DROPCOLOR four[4] = {};
    cc.DropColor = four;
    EXPECT_EQ(AdvColorDrop3(src.data(), &out, &ni, &cc, &status), ERR_NOTSUPPORT);
    cc.DropColor = nullptr;
    cc.DropNum = 1;
    EXPECT_EQ(AdvColorDrop3(src.data(), &out, &ni, &cc, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(AdvColorDrop3(src.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
}

TEST_F(Library, GrayQualityModes) {
    Page p(300, 200, 3, 200);
    p.rect(50, 50, 250, 60, 40, 40, 40);
    p.noise();
    unsigned char *out = static_cast<unsigned char *>(std::malloc(16));
    // Starts away from 0, so the check for 0 proves that the call wrote it.
    int64_t status = 5;
    // Photo mode on a page whose ScanMode has bit 7 set: the bit is cleared.
    p.ni.InImage.ScanMode = 0x84;
    p.ni.OutImage.Gray.Mode = 1;
    EXPECT_EQ(GrayQuality(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.ni.InImage.ScanMode, QX_MODE_RGB);
    EXPECT_EQ(p.ni.InImage.BitsPerPixel, 24);
    EXPECT_EQ(+p.ni.InImage.BytesPerLine, 900u);
    // Photo mode with colour filter 4: the colour drop's gray page is made,
    // then the call stops as not supported.
    p.ni.OutImage.Gray.ColorFilter = 4;
    p.ni.OutImage.OutMode = 2;
    // The drop works on a copy of the record, so GrayQuality below still sees the settings as they
    // stood before it.
    NIDATA dropNi = p.ni;
    unsigned char *drop = static_cast<unsigned char *>(std::malloc(16));
    ASSERT_EQ(AdvColorDrop(p.px.data(), &drop, &dropNi, nullptr, &status), 0);
    // out still holds the page of the earlier call. Clearing its first bytes, which were light
    // paper, makes the comparison fail unless the refused call really wrote the gray page.
    std::memset(out, 0, 16);
    EXPECT_EQ(GrayQuality(p.px.data(), &out, &p.ni, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_FUNCTIONUNSPPORTED);
    EXPECT_EQ(std::memcmp(drop, out, 300 * 200), 0);
    EXPECT_EQ(AutoContrast(p.px.data(), &out, &p.ni, nullptr, &status), ERR_NOTSUPPORT);
    FreeMemory(drop);
    p.ni.OutImage.Gray.ColorFilter = 0;
    p.ni.OutImage.OutMode = 0;
    // Gray.Mode 2: the plain weighted gray.
    p.ni.OutImage.Gray.Mode = 2;
    EXPECT_EQ(GrayQuality(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    const uint8_t *px = p.px.data() + (55 * 300 + 100) * 3;
    // The weights are 3, 6 and 1 in tenths, cut off and not rounded. Noise makes this pixel (38,
    // 42, 41), which gives 407 / 10 = 40.
    EXPECT_EQ(out[55 * 300 + 100], (3 * px[0] + 6 * px[1] + px[2]) / 10);
    // The automatic contrast is the document curve's peak method.
    p.ni.OutImage.Gray.Mode = 0;
    std::vector<uint8_t> a(300 * 200);
    EXPECT_EQ(AutoContrast(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    // The result is copied away because the next call writes into the same buffer.
    std::memcpy(a.data(), out, a.size());
    int64_t on = 51;
    EXPECT_EQ(GrayQuality(p.px.data(), &out, &p.ni, &on, &status), 0);
    EXPECT_EQ(std::memcmp(a.data(), out, a.size()), 0);
    FreeMemory(out);
}

TEST(GrayQualityIni, AutoPercentComesFromTheConfiguration) {
    // A scratch Quenderlux.ini with AutoPercent 2500: the document curve of
    // GrayQuality equals GrayDocument with percent 2500, not the default 100.
    const std::string dir = qxtest::ScratchDir("autopercent");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // library reads it.
    std::ofstream(dir + "/Quenderlux.ini") << "[Quenderlux]\nAutoPercent=2500\n";
    // The path is set and the cache released before InitializeLib, so settings read by an earlier
    // test cannot stand in for those of the scratch file.
    SetQuenderluxINIPath(dir.c_str());
    ReleaseIniCache();
    InitializeLib("autopercent");
    Page p(200, 100, 1, 200);
    // 37 and 200 share no factor, so each 200-pixel row holds every level from 40 to 239 exactly
    // once. The flat histogram makes the result depend on the percentage used.
    for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = static_cast<uint8_t>(40 + (i * 37) % 200);
    unsigned char *out = nullptr;
    out = static_cast<unsigned char *>(std::malloc(1));
    int64_t status = 0;
    ASSERT_EQ(GrayQuality(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    std::vector<uint8_t> want(p.px.size()), dflt(p.px.size());
    NIDATA ni = p.ni;
    ASSERT_EQ(GrayDocument(p.px.data(), want.data(), &ni, 2500, 100, 100, 100, 0), 0);
    ASSERT_EQ(GrayDocument(p.px.data(), dflt.data(), &ni, 100, 100, 100, 100, 0), 0);
    EXPECT_EQ(std::memcmp(out, want.data(), want.size()), 0);
    // Without this check the match above could hold for the default percentage as well and would
    // prove nothing.
    EXPECT_NE(want, dflt);
    FreeMemory(out);
    TerminateLib();
    // The path and the cache outlive this test, so both are reset before the directory they refer
    // to is removed.
    SetQuenderluxINIPath("");
    ReleaseIniCache();
    std::filesystem::remove_all(dir);
}

// Checks which pairs of AdvDrop and ColorFilter are accepted, then which fields AdvColorKeep
// rewrites in the caller's record.
TEST_F(Library, DropoutModeChoiceAndKeepRecord) {
    Page p(32, 16, 3, 235);
    p.rect(4, 4, 12, 12, 220, 30, 30);
    const struct {
        const char *name;
        uint16_t out;
        uint8_t adv, filter;
        int32_t msg;
    } cases[] = {
        {"OutMode 3", 3, 1, 0, ERR_NOTSUPPORT},      {"classic A 0, C 0", 2, 0, 0, 0},
        {"A 0 with a filter", 2, 0, 2, ERR_NOTSUPPORT}, {"A 0, C 4", 2, 0, 4, ERR_NOTSUPPORT}, {"custom A 1, C 4", 2, 1, 4, 0},
        {"fast 0x41", 2, 0x41, 1, 0},                 {"quality 0x81", 2, 0x81, 1, 0},
        {"0x80 alone", 2, 0x80, 1, ERR_NOTSUPPORT},  {"fast 0xC1", 1, 0xC1, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NIDATA ni = p.ni;
        ni.OutImage.OutMode = c.out;
        // Gray and 1-bit settings are filled alike, so a row of the table means the same whichever
        // output its OutMode selects.
        ni.OutImage.Gray.AdvDrop = ni.OutImage.BW.AdvDrop = c.adv;
        ni.OutImage.Gray.ColorFilter = ni.OutImage.BW.ColorFilter = c.filter;
        ni.OutImage.Gray.BackgroundLevel = 255;
        ni.OutImage.BW.BytesPerLine = 4;
        // Room for the larger output: gray takes 32 x 16 = 512 bytes, 1-bit 4 x 16 = 64.
        unsigned char *out = static_cast<unsigned char *>(std::malloc(32 * 16));
        int64_t status = 0;
        DROPCOLORLIST list;
        std::memset(&list, 255, sizeof list);
        EXPECT_EQ(AdvColorDrop2(p.px.data(), &out, &ni, &list, &status), c.msg);
        FreeMemory(out);
    }
    // Keep with BW filter 2 leaves the custom green in the record.
    NIDATA ni = p.ni;
    ni.OutImage.OutMode = 1;
    ni.OutImage.BW.ColorFilter = 2;
    ni.OutImage.BW.BytesPerLine = 4;
    ni.OutImage.BW.Threshold = 128;
    unsigned char *out = nullptr;
    int64_t status = 0;
    out = static_cast<unsigned char *>(std::malloc(64));
    EXPECT_EQ(AdvColorKeep(p.px.data(), &out, &ni, nullptr, &status), 0);
    // Filter 2 comes back as filter 4 with the colour (0, 255, 0) and tolerance 20. A caller that
    // reuses the record therefore starts its next call with a custom colour.
    EXPECT_EQ(ni.OutImage.BW.ColorFilter, 4);
    EXPECT_EQ(ni.OutImage.BW.AdvDrop, 1);
    EXPECT_EQ(ni.OutImage.BW.RDropValue, 0);
    EXPECT_EQ(ni.OutImage.BW.GDropValue, 255);
    EXPECT_EQ(ni.OutImage.BW.BDropValue, 0);
    EXPECT_EQ(ni.OutImage.BW.DropTolerance, 20);
    FreeMemory(out);
}

TEST_F(Library, AdvColorDrop2WorksAt300DpiAndComesBackFull) {
    // 1020 x 700 at 600 dpi: a 512 x 350 copy, the result back at 1020 x 700.
    Page p(1020, 700, 3, 240);
    p.rect(100, 100, 900, 140, 20, 20, 20);
    p.rect(100, 300, 900, 340, 230, 30, 30);
    p.ni.InImage.XRes = p.ni.InImage.YRes = 600;
    p.ni.OutImage.OutMode = 1;
    p.ni.OutImage.BW.AdvDrop = 1;
    p.ni.OutImage.BW.ColorFilter = 1;
    p.ni.OutImage.BW.DropThreshold = 60;
    p.ni.OutImage.BW.Threshold = 128;
    p.ni.OutImage.BW.Background = 255;
    // 1020 pixels need 127.5 bytes, so rows take 128 and end in four padding bits.
    unsigned char *out = static_cast<unsigned char *>(std::malloc(128 * 700));
    int64_t status = 0;
    ASSERT_EQ(AdvColorDrop2(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    EXPECT_EQ(+p.ni.OutImage.ImageWidth, 1020u);
    EXPECT_EQ(+p.ni.OutImage.ImageHeight, 700u);
    EXPECT_EQ(+p.ni.OutImage.BW.BytesPerLine, 128);
    // Byte 60 covers pixels 480 to 487, well inside both bars. Rows 120 and 320 are the middle
    // rows of the black and the red bar.
    EXPECT_EQ(out[120 * 128 + 60], 0x00);   // black bar kept
    EXPECT_EQ(out[320 * 128 + 60], 0xFF);   // red bar dropped
    EXPECT_EQ(out[500 * 128 + 60], 0xFF);   // paper
    // Bare G4 of the same page: libtiff decodes it to the same rows.
    p.ni.OutImage.BW.Compression = 1;
    // The first call wrote its stride of 128 into this field, so it is set back to 0 to let the
    // second call choose again.
    p.ni.OutImage.BW.BytesPerLine = 0;
    // Kept before the second call, which replaces the rows in out with the coded stream.
    std::vector<uint8_t> raw(out, out + 128 * 700);
    ASSERT_EQ(AdvColorDrop2(p.px.data(), &out, &p.ni, nullptr, &status), 0);
    const size_t g4 = (static_cast<size_t>(p.ni.OutImage.BW.G4SizeHighByte) << 16) |
                      (static_cast<size_t>(p.ni.OutImage.BW.G4SizeMedianByte) << 8) | p.ni.OutImage.BW.G4SizeLowByte;
    const std::string path = ::testing::TempDir() + "/advcolordrop2_g4.tif";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The bytes go to disk unchanged and TIFFOpen reads them, so the buffer has to hold a complete
    // TIFF file, header included.
    std::fwrite(out, 1, g4, f);
    std::fclose(f);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> row(TIFFScanlineSize(t));
    uint32_t width = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 1020u);
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    for (uint32_t y = 0; y < 700; ++y) {
        ASSERT_EQ(TIFFReadScanline(t, row.data(), y), 1);   // G4 rows decode in order
        // Byte 127 is left out because half of it is padding, which need not match.
        for (size_t i = 0; i < 127; ++i) {
            // The library's rows use a set bit for white, as min-is-black does. Rows of the other
            // photometric kind are inverted before the comparison.
            const uint8_t v = photometric == PHOTOMETRIC_MINISBLACK ? row[i] : static_cast<uint8_t>(~row[i]);
            ASSERT_EQ(v, raw[y * 128 + i]) << y << "," << i;
        }
    }
    TIFFClose(t);
    FreeMemory(out);
}

}  // namespace
