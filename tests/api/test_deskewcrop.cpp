// The sheet-fed crop and deskew exports on generated scans: a page rotated
// by a known angle comes back at the document's size with the rotation in
// DOCINFO (sign opposite to the engine's: negative when the document's top
// edge rises from left to right), strip by strip as whole, the same bytes
// twice, and the misuse table answered with clear codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"
#include "tests/orientation/GlyphPage.h"

namespace {

class DeskewCropExport : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop"); }
    void TearDown() override {
        int64_t st = 0;
        DeskewCropCont(nullptr, nullptr, &ni_, nullptr, &st, &req_);   // reset the engine
        TerminateLib();
    }
    NIDATA ni_{};
    int64_t req_ = 0;
};

qxtest::SheetScan Page(int dpi, bool colour, double angle, unsigned seed = 3) {
    qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(dpi, colour, angle);
    sp.seed = seed;
    return qxtest::MakeSheetScan(sp);
}

NIDATA Ni(const qxtest::SheetScan &s, uint32_t lines = 0) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = s.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * s.channels);
    ni.InImage.Channels = static_cast<uint8_t>(s.channels);
    ni.InImage.Pixel = static_cast<uint32_t>(s.width);
    ni.InImage.Line = lines ? lines : static_cast<uint32_t>(s.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(s.dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = 0x11;   // crop, plain engine
    ni.OutImage.Rotate = 1;        // deskew
    return ni;
}

struct Out {
    int32_t msg = 0;
    int64_t status = 0;
    uint32_t w = 0, h = 0;
    float angle = 0;
    std::vector<uint8_t> bytes;
};

Out Whole(const qxtest::SheetScan &s) {
    NIDATA ni = Ni(s);
    Out o;
    DOCINFO info{};
    unsigned char *out = nullptr;
    std::vector<uint8_t> src = s.pixels;
    o.msg = DeskewCrop(src.data(), &out, &ni, &info, &o.status);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight, o.angle = info.SkewedAngle;
    if (o.msg == 0 && out) o.bytes.assign(out, out + static_cast<size_t>(o.w) * o.h * static_cast<size_t>(s.channels));
    FreeMemory(out);
    return o;
}

Out Strips(const qxtest::SheetScan &s, int strip) {
    NIDATA ni = Ni(s, static_cast<uint32_t>(strip));
    Out o;
    DOCINFO info{};
    int64_t req = -1;
    std::vector<uint8_t> src = s.pixels;
    unsigned char *out = nullptr;
    o.msg = DeskewCropCont(src.data(), &out, &ni, &info, &o.status, &req);
    if (o.msg != 0) return o;
    const int64_t have = s.height - strip;
    const int64_t lines = std::min<int64_t>(req, have);
    unsigned char *more = lines > 0 ? src.data() + static_cast<size_t>(strip) * static_cast<size_t>(s.stride) : nullptr;
    o.msg = GetDeskewCropContImage(src.data(), &out, &ni, more, &o.status, lines);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight, o.angle = info.SkewedAngle;
    if (o.msg == 0 && out) o.bytes.assign(out, out + static_cast<size_t>(o.w) * o.h * static_cast<size_t>(s.channels));
    FreeMemory(out);
    return o;
}

TEST_F(DeskewCropExport, WholePagesComeBackAtTheDocumentSizeWithTheirAngle) {
    for (bool colour : {false, true})
        for (double a : {-7.0, -2.0, -0.5, 0.0, 0.3, 2.0, 7.0}) {
            const qxtest::SheetScan s = Page(300, colour, a);
            const Out o = Whole(s);
            const std::string what = std::string(colour ? "colour " : "gray ") + std::to_string(a);
            ASSERT_EQ(o.msg, 0) << what;
            EXPECT_EQ(o.status, 0) << what;
            EXPECT_NEAR(o.w / 300.0, 3.0, 0.05 + 1e-9) << what;
            EXPECT_NEAR(o.h / 300.0, 3.6, 0.05 + 1e-9) << what;
            EXPECT_NEAR(o.angle, -a, std::fabs(a) < 1.0 ? 0.15 : 0.2) << what;
            ASSERT_EQ(o.bytes.size(), static_cast<size_t>(o.w) * o.h * static_cast<size_t>(s.channels));
            // No backing (level 30) left in the outer frame: the border rows
            // and columns are paper (about 240) or padding (0 fill ...), not
            // the dark backing's level band.
            size_t backing = 0, total = 0;
            for (uint32_t y = 0; y < o.h; ++y)
                for (uint32_t x : {0u, o.w - 1}) {
                    const uint8_t v = o.bytes[(static_cast<size_t>(y) * o.w + x) * static_cast<size_t>(s.channels)];
                    ++total;
                    if (v >= 20 && v <= 40) ++backing;
                }
            EXPECT_LT(static_cast<double>(backing) / static_cast<double>(total), 0.05) << what;
        }
}

// The output holds only document pixels: the crop sits 0.02 inch inside
// every edge, so the first and last rows and columns carry no backing, whole
// page or strip by strip. The 200-dpi pages are sampled at 100 dpi, where a
// one-column slip of the side borders spends the whole inward trim.
// Cards (85.6 x 54 mm, corners cut by 0.2 inch) turned by angles off the
// 0.1-degree grid: the reported angle is within 0.08 degree of the truth,
// which leaves under 0.03 for the estimate once it is rounded to the step.
// These angles came back 0.09 to 0.14 off while the estimate rested on the
// sampled edge points alone.
TEST_F(DeskewCropExport, CardsReportTheirAngleWithinEightHundredthsOfADegree) {
    struct Case {
        int dpi;
        bool colour;
        int backing;
        double angle;
    } cases[] = {{300, true, 34, -10.54}, {300, true, 34, -8.69}, {300, true, 34, -7.21}, {300, true, 34, -4.99},
                 {300, true, 34, -3.51},  {300, true, 34, 2.41},  {300, true, 34, 7.59},  {300, true, 34, 8.70},
                 {200, false, 109, 7.22}, {600, true, 60, -6.12}};
    for (const Case &c : cases) {
        qxtest::SheetScanSetup sp;
        sp.dpi = c.dpi;
        sp.colour = c.colour;
        sp.angleDeg = c.angle;
        sp.backing = c.backing;
        sp.scanWidthIn = 4.3, sp.scanHeightIn = 3.4;
        sp.docWidthIn = 85.6 / 25.4, sp.docHeightIn = 54 / 25.4;
        sp.docLeftIn = 0.47, sp.docTopIn = 0.6;
        sp.cutCornerIn = 0.2;
        const Out o = Whole(qxtest::MakeSheetScan(sp));
        const std::string what = std::to_string(c.dpi) + (c.colour ? " colour " : " gray ") + std::to_string(c.angle);
        ASSERT_EQ(o.msg, 0) << what;
        EXPECT_NEAR(-o.angle, c.angle, 0.08) << what;  // DOCINFO carries the opposite sign
        EXPECT_NEAR(o.w / static_cast<double>(c.dpi), 85.6 / 25.4 - 0.04, 0.04) << what;
        EXPECT_NEAR(o.h / static_cast<double>(c.dpi), 54 / 25.4 - 0.04, 0.04) << what;
    }
}

// Cards within 0.3 degree of level: each edge moves by a pixel or two over
// its run, which the 100-dpi analysis images place only to a third of a pixel
// (two of every three source lines and columns sampled). The 600-dpi cards
// at 0.21, 0.19 and -0.12 came back a step off; the reported angle must be
// within 0.08 of the truth, whole page and strip by strip.
TEST_F(DeskewCropExport, CardsNearLevelReportTheNearestStep) {
    struct Case {
        int dpi;
        bool colour;
        int backing;
        double angle;
        unsigned seed;
    } cases[] = {{300, false, 40, 0.2, 3},  {300, true, 60, -0.2, 5},  {300, false, 109, 0.18, 7},
                 {300, true, 34, -0.29, 9}, {600, false, 40, 0.21, 3}, {600, true, 60, -0.17, 4},
                 {200, true, 34, 0.22, 6},  {300, false, 34, 0.11, 8}, {600, true, 40, 0.19, 11},
                 {600, false, 60, -0.23, 12}, {300, true, 40, 0.21, 13}, {300, false, 109, -0.19, 14},
                 {600, true, 34, 0.28, 15}, {300, true, 60, 0.24, 16}, {600, false, 109, -0.12, 17}};
    for (const Case &c : cases) {
        qxtest::SheetScanSetup sp;
        sp.dpi = c.dpi;
        sp.colour = c.colour;
        sp.angleDeg = c.angle;
        sp.backing = c.backing;
        sp.seed = c.seed;
        sp.scanWidthIn = 4.3, sp.scanHeightIn = 3.4;
        sp.docWidthIn = 85.6 / 25.4, sp.docHeightIn = 54 / 25.4;
        sp.docLeftIn = 0.47, sp.docTopIn = 0.6;
        sp.cutCornerIn = 0.1;
        const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
        const std::string what = std::to_string(c.dpi) + (c.colour ? " colour " : " gray ") + std::to_string(c.angle);
        const Out whole = Whole(s);
        const Out strips = Strips(s, static_cast<int>(s.maxY() + 0.3 * c.dpi));
        for (const Out *o : {&whole, &strips}) {
            ASSERT_EQ(o->msg, 0) << what;
            EXPECT_NEAR(-o->angle, c.angle, 0.08) << what << (o == &whole ? " whole" : " strips");
            EXPECT_NEAR(o->w / static_cast<double>(c.dpi), 85.6 / 25.4 - 0.04, 0.04) << what;
        }
    }
}

// A page that runs through the whole scan (no top or bottom edge in it),
// turned by under a degree: only its side edges give the angle, and their
// one-pixel steps are few and far apart. These came back 0.10 to 0.15 off.
TEST_F(DeskewCropExport, SmallAnglesOfAPageRunningThroughTheScan) {
    struct Case {
        int dpi;
        double angle;
    } cases[] = {{200, -0.35}, {200, -0.2}, {200, -0.1}, {200, 0.6}, {300, -0.2}, {300, -0.1}, {300, 0.6}};
    for (const Case &c : cases) {
        qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(c.dpi, false, c.angle);
        sp.docHeightIn = 5.6, sp.docTopIn = -0.3;  // 0.3 inch beyond the scan's first and last lines
        const Out o = Whole(qxtest::MakeSheetScan(sp));
        const std::string what = std::to_string(c.dpi) + " " + std::to_string(c.angle);
        ASSERT_EQ(o.msg, 0) << what;
        EXPECT_NEAR(-o.angle, c.angle, 0.08) << what;
        EXPECT_NEAR(o.w / static_cast<double>(c.dpi), 3.0 - 0.04, 0.04) << what;
    }
}

TEST_F(DeskewCropExport, OutputEdgesHoldNoBacking) {
    struct Case {
        int dpi;
        double angle;
    } cases[] = {{200, 3.0}, {200, -3.0}, {200, 1.0}, {200, -1.0}, {200, 6.0}, {200, -6.0}, {300, 3.0}, {300, -3.0}};
    for (bool colour : {false, true})
        for (const Case &k : cases) {
            qxtest::SheetScanSetup sp;
            sp.dpi = k.dpi;
            sp.colour = colour;
            sp.angleDeg = k.angle;
            sp.backing = 30;
            sp.scanWidthIn = 4.5, sp.scanHeightIn = 5.5;
            sp.docWidthIn = 3.5, sp.docHeightIn = 4.5;
            sp.docLeftIn = 0.5, sp.docTopIn = 0.5;
            sp.paperRgb[0] = 242, sp.paperRgb[1] = 240, sp.paperRgb[2] = 228;
            const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
            // The strip ends above the lowest corner when the engine asks for
            // the lines down to it (1.5 degrees and more), else below it.
            const double stripEnd = s.maxY() + (std::abs(k.angle) >= 1.5 ? -0.05 : 0.1) * k.dpi;
            const Out outs[2] = {Whole(s), Strips(s, static_cast<int>(stripEnd))};
            for (int strips = 0; strips < 2; ++strips) {
                const Out &o = outs[strips];
                const std::string what = std::string(colour ? "colour " : "gray ") + std::to_string(k.dpi) + " dpi " +
                                         std::to_string(k.angle) + (strips ? " strips" : " whole");
                ASSERT_EQ(o.msg, 0) << what;
                ASSERT_GT(o.w, 2u) << what;
                ASSERT_GT(o.h, 2u) << what;
                ASSERT_EQ(o.bytes.size(), static_cast<size_t>(o.w) * o.h * static_cast<size_t>(s.channels)) << what;
                // Backing is level 30 +- 4, paper 228 and more; text stays
                // 0.1 inch and more inside the edges. Blends of an edge pixel
                // with its neighbour stay well above the backing.
                auto dark = [&](uint32_t x, uint32_t y) {
                    const uint8_t *p = &o.bytes[(static_cast<size_t>(y) * o.w + x) * static_cast<size_t>(s.channels)];
                    return *std::min_element(p, p + s.channels) < 60;
                };
                size_t left = 0, right = 0, top = 0, bottom = 0;
                for (uint32_t y = 0; y < o.h; ++y) left += dark(0, y), right += dark(o.w - 1, y);
                for (uint32_t x = 0; x < o.w; ++x) top += dark(x, 0), bottom += dark(x, o.h - 1);
                EXPECT_EQ(left, 0u) << what;
                EXPECT_EQ(right, 0u) << what;
                EXPECT_EQ(top, 0u) << what;
                EXPECT_EQ(bottom, 0u) << what;
            }
        }
}

TEST_F(DeskewCropExport, SamePageTwiceGivesTheSameBytesAndAnglesAreAntisymmetric) {
    const qxtest::SheetScan s = Page(200, true, 2.0);
    const Out a = Whole(s), b = Whole(s);
    ASSERT_EQ(a.msg, 0);
    EXPECT_EQ(a.bytes, b.bytes);
    const Out m = Whole(Page(200, true, -2.0));
    ASSERT_EQ(m.msg, 0);
    EXPECT_NEAR(m.angle, -a.angle, 0.11);
    EXPECT_NEAR(static_cast<double>(m.w), static_cast<double>(a.w), 0.02 * 200);
    EXPECT_NEAR(static_cast<double>(m.h), static_cast<double>(a.h), 0.02 * 200);
}

// The output buffer handed in does not change the result: a larger block
// full of other bytes, or the source block itself (the page read in place).
TEST_F(DeskewCropExport, AReusedOrInPlaceOutputBufferGivesTheSameBytes) {
    for (bool colour : {true, false}) {
        const qxtest::SheetScan s = Page(200, colour, -2.0);
        const Out fresh = Whole(s);
        ASSERT_EQ(fresh.msg, 0);
        for (bool inPlace : {false, true}) {
            const size_t size = s.pixels.size() * (inPlace ? 1 : 2);
            auto *block = static_cast<unsigned char *>(AllocateMemory(nullptr, size, 0));
            ASSERT_NE(block, nullptr);
            std::memset(block, 0xA5, size);
            std::vector<uint8_t> src = s.pixels;
            unsigned char *in = src.data();
            if (inPlace) in = block, std::memcpy(block, s.pixels.data(), s.pixels.size());
            unsigned char *out = block;
            NIDATA ni = Ni(s);
            DOCINFO info{};
            int64_t st = 0;
            ASSERT_EQ(DeskewCrop(in, &out, &ni, &info, &st), 0) << inPlace;
            const uint32_t w = ni.OutImage.ImageWidth, h = ni.OutImage.ImageHeight;   // packed record
            ASSERT_EQ(w, fresh.w);
            ASSERT_EQ(h, fresh.h);
            EXPECT_EQ(std::memcmp(out, fresh.bytes.data(), fresh.bytes.size()), 0) << "colour " << colour << " in place " << inPlace;
            FreeMemory(out);
        }
    }
}

TEST_F(DeskewCropExport, StripByStripMatchesTheWholePageSize) {
    for (double a : {-7.0, 2.0}) {
        const qxtest::SheetScan s = Page(200, false, a);
        const Out whole = Whole(s);
        // The strip ends below the document's bottom edge but, at 7 degrees,
        // above its lowest corner: the engine asks for the lines down to it.
        const Out strips = Strips(s, static_cast<int>(4.4 * 200));
        ASSERT_EQ(strips.msg, 0) << a;
        EXPECT_NEAR(strips.angle, whole.angle, 0.11) << a;
        EXPECT_NEAR(static_cast<double>(strips.w), static_cast<double>(whole.w), 0.02 * 200) << a;
        EXPECT_NEAR(static_cast<double>(strips.h), static_cast<double>(whole.h), 0.02 * 200) << a;
    }
}

// Strip by strip the driver gets the whole page's bytes once its strip runs
// a third of an inch past the document's lowest point: the side searches
// leave out the last lines of a strip (the document may go on below them),
// and follow tilted lines whose rounding does not depend on where the strip
// ends. The page is longer than the document so that the strip is a strip.
TEST_F(DeskewCropExport, StripByStripGivesTheWholePageBytes) {
    for (int dpi : {200, 300})
        for (bool colour : {false, true})
            for (double a : {-7.0, -2.0, -0.5, 0.0, 0.5, 2.0, 7.0}) {
                qxtest::SheetScanSetup sp;
                sp.dpi = dpi;
                sp.colour = colour;
                sp.angleDeg = a;
                sp.backing = 30;
                sp.scanWidthIn = 4.2, sp.scanHeightIn = 6.0;
                sp.docWidthIn = 3.0, sp.docHeightIn = 3.6, sp.docLeftIn = 0.6, sp.docTopIn = 0.7;
                sp.seed = 3;
                const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
                const int end = static_cast<int>(s.maxY() + 0.35 * dpi);
                ASSERT_LT(end, s.height - dpi / 2);
                const Out whole = Whole(s), strips = Strips(s, end);
                const std::string what = std::to_string(dpi) + (colour ? " colour " : " gray ") + std::to_string(a);
                ASSERT_EQ(whole.msg, 0) << what;
                ASSERT_EQ(strips.msg, 0) << what;
                EXPECT_EQ(strips.w, whole.w) << what;
                EXPECT_EQ(strips.h, whole.h) << what;
                EXPECT_EQ(strips.angle, whole.angle) << what;
                EXPECT_TRUE(strips.bytes == whole.bytes) << what;
            }
}

// A fixed output size larger than the document is padded; with automatic
// edge clean-up on a page that is cropped without deskewing (no erosion
// then) the padding takes the document's colour with a little noise
// (-6 .. 6), the same on every run.
TEST_F(DeskewCropExport, FixedSizePaddingIsCentredAndNoisedWithTheDocumentColour) {
    const qxtest::SheetScan s = Page(200, true, 0.0);
    auto run = [&](uint8_t edge) {
        NIDATA ni = Ni(s);
        ni.OutImage.AutoCrop = 0x15;   // crop, fixed size, plain engine
        ni.OutImage.ImageWidth = 700, ni.OutImage.ImageHeight = 760;
        ni.OutImage.EdgeCleanup = edge;
        ni.OutImage.Rotate = 0;
        ni.OutImage.FillColor[0] = ni.OutImage.FillColor[1] = ni.OutImage.FillColor[2] = 0;
        std::vector<uint8_t> src = s.pixels;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(DeskewCrop(src.data(), &out, &ni, nullptr, &st), 0);
        const uint32_t w = ni.OutImage.ImageWidth, h = ni.OutImage.ImageHeight;
        EXPECT_EQ(w, 700u);
        EXPECT_EQ(h, 760u);
        std::vector<uint8_t> bytes;
        if (out) bytes.assign(out, out + static_cast<size_t>(w) * h * 3);
        FreeMemory(out);
        return bytes;
    };
    const std::vector<uint8_t> plain = run(0), noised = run(EDGE_AUTOMODE), again = run(EDGE_AUTOMODE);
    ASSERT_EQ(plain.size(), size_t{700} * 760 * 3);
    ASSERT_EQ(noised.size(), plain.size());
    EXPECT_TRUE(noised == again);
    // The document (about 596 x 713) sits centred across and at the top: the
    // left and right padding columns differ by at most one.
    auto at = [&](const std::vector<uint8_t> &v, int x, int y) { return v[(static_cast<size_t>(y) * 700 + x) * 3]; };
    int left = 0, right = 0;
    while (left < 700 && at(plain, left, 300) == 0) ++left;
    while (right < 700 && at(plain, 699 - right, 300) == 0) ++right;
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_GT(left, 40);
    // Bottom rows are padding; with the noise they spread over a few levels
    // around one colour.
    int lo = 255, hi = 0;
    for (int x = 0; x < 700; ++x) lo = std::min<int>(lo, at(noised, x, 755)), hi = std::max<int>(hi, at(noised, x, 755));
    EXPECT_GE(hi - lo, 4);
    EXPECT_LE(hi - lo, 12);
}

// A fixed size with a side beyond the engine's largest output (65535
// pixels) is refused like one of 0 pixels; one whose image would exceed
// the library's largest block (1 GiB) is answered as memory running out.
// Both once allocated the size as given. A refusal leaves the engine ready
// for the next page.
TEST_F(DeskewCropExport, FixedSizesBeyondTheLargestOutputAreRefused) {
    const qxtest::SheetScan s = Page(200, true, 0.0);
    const struct Case {
        const char *what;
        uint32_t width, height;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"wider than the engine builds", 65536, 760, ERR_BADVALUE, QS_ILLEGALDATA},
        {"taller than the engine builds", 700, 70000, ERR_BADVALUE, QS_ILLEGALDATA},
        {"3.6 GB of colour", 30000, 40000, ERR_LOWMEMORY, QS_LOWMEMORY},
        {"just over 1 GiB of colour", 20000, 17896, ERR_LOWMEMORY, QS_LOWMEMORY},
        {"a page's size", 700, 760, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NIDATA ni = Ni(s);
        ni.OutImage.AutoCrop = 0x15;   // crop, fixed size, plain engine
        ni.OutImage.ImageWidth = c.width, ni.OutImage.ImageHeight = c.height;
        std::vector<uint8_t> src = s.pixels;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(DeskewCrop(src.data(), &out, &ni, nullptr, &st), c.msg);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(out != nullptr, c.msg == 0);
        if (c.msg == 0) {
            EXPECT_EQ(+ni.OutImage.ImageWidth, c.width);
            EXPECT_EQ(+ni.OutImage.ImageHeight, c.height);
        }
        FreeMemory(out);
    }
}

// The card search (EDGE_TAIWANIDCARD) widens the output by a margin of a
// few hundredths of an inch that it cuts off again; on a page of a line or
// two at a very high resolution that margin once planned 118 to 707 MB of
// fill. The margin is held to the page's own size, the page comes back
// whole, and the library's blocks stay of the page's order.
TEST_F(DeskewCropExport, CardSearchOnAPageOfAFewLinesAtAnyResolution) {
    const struct Case {
        uint16_t dpi;
        uint32_t width, lines;
    } cases[] = {{65535, 600, 1}, {65535, 5000, 1}, {20000, 3000, 2}, {3000, 600, 1}, {300, 600, 1}};
    qxtest::DebugScope tracking("deskewcrop_card_lines", static_cast<uint32_t>(QXDBG_MEMORY));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.lines << " at " << c.dpi << " dpi");
        std::vector<uint8_t> src(static_cast<size_t>(c.width) * c.lines * 3, 20);
        for (uint32_t y = 0; y < c.lines; ++y)
            for (uint32_t x = c.width / 6; x < c.width * 5 / 6; ++x)
                for (int k = 0; k < 3; ++k) src[(static_cast<size_t>(y) * c.width + x) * 3 + k] = 235;
        NIDATA ni{};
        ni.InImage.ScanType = SIMPLEX;
        ni.InImage.ScanMode = QX_MODE_RGB;
        ni.InImage.BitsPerPixel = 24;
        ni.InImage.Channels = 3;
        ni.InImage.Pixel = c.width;
        ni.InImage.Line = c.lines;
        ni.InImage.BytesPerLine = c.width * 3;
        ni.InImage.XRes = ni.InImage.YRes = c.dpi;
        ni.InImage.CurPages = 1;
        ni.InImage.BackgroundColor = 20;
        ni.OutImage.OutMode = QX_MODE_RGB;
        ni.OutImage.AutoCrop = 0x11;
        ni.OutImage.Rotate = 1;
        ni.OutImage.EdgeCleanup = EDGE_TAIWANIDCARD;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(DeskewCrop(src.data(), &out, &ni, nullptr, &st), 0);
        EXPECT_EQ(st, 0);
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(+ni.OutImage.ImageWidth, c.width);
        EXPECT_EQ(+ni.OutImage.ImageHeight, c.lines);
        FreeMemory(out);
        EXPECT_LT(MemoryUsage_GetMaxTotal(), 8 << 20);
    }
}

TEST_F(DeskewCropExport, SheetFedDetectionReportsTheDocumentBoxAndAngle) {
    for (double a : {-7.0, 2.0}) {
        const qxtest::SheetScan s = Page(300, true, a);
        NIDATA ni = Ni(s);
        std::vector<uint8_t> src = s.pixels;
        DocumentRecord recs[2] = {};
        DocumentRecord *p = recs;
        int64_t max = 2, st = 0;
        ASSERT_EQ(DeskewCropOnlyDetectAngle(src.data(), &p, &ni, &max, &st), 0) << a;
        EXPECT_EQ(st, 1) << a;
        // 1/128 degree, with the sign of DOCINFO.SkewedAngle.
        EXPECT_NEAR(static_cast<double>(recs[0].Angle) / 128.0, -a, 0.2) << a;
        EXPECT_NEAR(static_cast<double>(recs[0].Width) / 300.0, 3.0, 0.05 + 1e-9) << a;
        EXPECT_NEAR(static_cast<double>(recs[0].Height) / 300.0, 3.6, 0.05 + 1e-9) << a;
        const Out whole = Whole(s);
        EXPECT_EQ(recs[0].Width, whole.w) << a;
        EXPECT_EQ(recs[0].Height, whole.h) << a;
    }
}

// The band form of the detection: a page handed over as three bands gives
// the record of the same page in one buffer, also for a region inside it;
// an offset past the page and bands too short for it are refused.
TEST_F(DeskewCropExport, SheetFedDetectionOfABandList) {
    const qxtest::SheetScan s = Page(200, true, 3.0);
    const int cuts[] = {0, 250, 251, 700, s.height};
    std::vector<std::vector<uint8_t>> store;
    std::vector<MULTIBANDIMAGE> bands;
    for (int b = 0; b + 1 < 5; ++b) {
        if (cuts[b + 1] == cuts[b]) continue;
        store.emplace_back(s.pixels.begin() + static_cast<ptrdiff_t>(cuts[b]) * s.stride,
                           s.pixels.begin() + static_cast<ptrdiff_t>(cuts[b + 1]) * s.stride);
        MULTIBANDIMAGE m{};
        m.pBand = store.back().data();
        m.Lines = cuts[b + 1] - cuts[b];
        bands.push_back(m);
    }
    struct Region {
        uint16_t x, y;
        uint32_t pixel, line;
    } regions[] = {{0, 0, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height)},
                   {4, 6, static_cast<uint32_t>(s.width - 10), static_cast<uint32_t>(s.height - 20)}};
    for (const Region &r : regions) {
        SCOPED_TRACE(r.x);
        NIDATA ni = Ni(s);
        ni.InImage.x = r.x, ni.InImage.y = r.y, ni.InImage.Pixel = r.pixel, ni.InImage.Line = r.line;
        std::vector<uint8_t> src = s.pixels;
        DocumentRecord flat[1] = {}, banded[1] = {};
        DocumentRecord *pf = flat, *pb = banded;
        int64_t max = 1, st = 0, stb = 0;
        ASSERT_EQ(DeskewCropOnlyDetectAngle(src.data(), &pf, &ni, &max, &st), 0);
        NIDATA nb = ni;
        ASSERT_EQ(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(bands.size()), bands.data(), &pb, &nb, &max, &stb), 0);
        EXPECT_EQ(stb, 1);
        EXPECT_EQ(banded[0].Width, flat[0].Width);
        EXPECT_EQ(banded[0].Height, flat[0].Height);
        EXPECT_EQ(banded[0].XPoint, flat[0].XPoint);
        EXPECT_EQ(banded[0].YPoint, flat[0].YPoint);
        EXPECT_EQ(banded[0].Angle, flat[0].Angle);
    }
    NIDATA ni = Ni(s);
    DocumentRecord rec[1] = {};
    DocumentRecord *p = rec;
    int64_t max = 1, st = 0;
    ni.InImage.x = static_cast<uint16_t>(s.width);
    EXPECT_EQ(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(bands.size()), bands.data(), &p, &ni, &max, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    ni = Ni(s);
    EXPECT_EQ(DeskewCropOnlyDetectAngle_MB(2, bands.data(), &p, &ni, &max, &st), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(st, QS_ILLEGALINPUTBUFFER);
}

TEST_F(DeskewCropExport, DuplexRearTakesTheNegativeOfTheFrontAngle) {
    // The rear side of a turned sheet is its mirror image; with refer-front
    // (AutoCrop 0x01 without 0x40) the rear is deskewed by the front's angle.
    const qxtest::SheetScan front = Page(200, false, 3.0, 5);
    qxtest::SheetScan rear = front;
    for (int y = 0; y < rear.height; ++y)
        std::reverse(rear.pixels.begin() + static_cast<ptrdiff_t>(y) * rear.stride,
                     rear.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * rear.stride);
    float angles[2] = {0, 0};
    uint32_t sizes[2][2] = {};
    for (int side = 0; side < 2; ++side) {
        const qxtest::SheetScan &s = side ? rear : front;
        NIDATA ni = Ni(s);
        ni.InImage.ScanType = DUPLEX;
        ni.InImage.CurPages = static_cast<uint16_t>(side + 1);
        std::vector<uint8_t> src = s.pixels;
        unsigned char *out = nullptr;
        DOCINFO info{};
        int64_t st = 0;
        ASSERT_EQ(DeskewCrop(src.data(), &out, &ni, &info, &st), 0) << side;
        angles[side] = info.SkewedAngle;
        sizes[side][0] = ni.OutImage.ImageWidth, sizes[side][1] = ni.OutImage.ImageHeight;
        FreeMemory(out);
    }
    EXPECT_NEAR(angles[0], -3.0, 0.2);
    EXPECT_FLOAT_EQ(angles[1], -angles[0]);
    EXPECT_EQ(sizes[1][0], sizes[0][0]);   // the rear is sized as its front
    EXPECT_EQ(sizes[1][1], sizes[0][1]);
}

TEST_F(DeskewCropExport, TwoThreadsOnTheTwoSidesGetTheirSingleThreadResults) {
    const qxtest::SheetScan pages[2] = {Page(200, true, 2.5, 8), Page(200, false, -4.0, 9)};
    auto run = [&](int side) {
        const qxtest::SheetScan &s = pages[side];
        NIDATA ni = Ni(s);
        ni.InImage.ScanType = side ? SIMPLEXREAR : SIMPLEX;
        std::vector<uint8_t> src = s.pixels;
        unsigned char *out = nullptr;
        int64_t st = 0;
        std::vector<uint8_t> bytes;
        if (DeskewCrop(src.data(), &out, &ni, nullptr, &st) == 0 && out)
            bytes.assign(out, out + static_cast<size_t>(ni.OutImage.ImageWidth) * ni.OutImage.ImageHeight *
                                        static_cast<size_t>(s.channels));
        FreeMemory(out);
        return bytes;
    };
    const std::vector<uint8_t> alone[2] = {run(0), run(1)};
    ASSERT_FALSE(alone[0].empty());
    ASSERT_FALSE(alone[1].empty());
    std::vector<uint8_t> got[2][3];
    std::thread a([&] { for (auto &g : got[0]) g = run(0); });
    std::thread b([&] { for (auto &g : got[1]) g = run(1); });
    a.join();
    b.join();
    for (int side = 0; side < 2; ++side)
        for (const auto &g : got[side]) EXPECT_EQ(g, alone[side]) << side;
}

TEST_F(DeskewCropExport, APageWithoutDocumentComesBackWhole) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 200;
    sp.docWidthIn = sp.docHeightIn = 0.0;   // backing only
    sp.backing = 30;
    const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    NIDATA ni = Ni(s);
    std::vector<uint8_t> src = s.pixels;
    unsigned char *out = nullptr;
    int64_t st = 0;
    EXPECT_EQ(DeskewCrop(src.data(), &out, &ni, nullptr, &st), 0);
    const uint32_t w = ni.OutImage.ImageWidth, h = ni.OutImage.ImageHeight;
    EXPECT_EQ(w, static_cast<uint32_t>(s.width));
    EXPECT_EQ(h, static_cast<uint32_t>(s.height));
    EXPECT_NE(out, nullptr);
    FreeMemory(out);
}

// A document upside down: a line of digit-2 glyphs (the outline the
// orientation engine knows) drawn turned by 180 degrees in its lower half.
qxtest::SheetScan PlainDocument(double widthIn = 3.0) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 300;
    sp.backing = 30;
    sp.scanWidthIn = widthIn + 1.2;
    sp.scanHeightIn = 5.0;
    sp.docWidthIn = widthIn;
    sp.docHeightIn = 3.6;
    sp.docLeftIn = 0.6;
    sp.docTopIn = 0.7;
    sp.text = false;
    return qxtest::MakeSheetScan(sp);
}

qxtest::SheetScan UpsideDownDocument(double widthIn = 3.0) {
    qxtest::SheetScan s = PlainDocument(widthIn);
    const int x0 = static_cast<int>(s.minX()) + 30, y0 = static_cast<int>(s.minY()) + 700;
    for (int g = 0; g < 8; ++g)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (Inside(99.5 - x, 99.5 - y)) s.pixels[static_cast<size_t>(y0 + y) * s.stride + x0 + g * 105 + x] = 20;
    return s;
}

Out WithRotate(const qxtest::SheetScan &s, uint8_t rotate) {
    NIDATA ni = Ni(s);
    ni.OutImage.Rotate = rotate;
    Out o;
    unsigned char *out = nullptr;
    std::vector<uint8_t> src = s.pixels;
    o.msg = DeskewCrop(src.data(), &out, &ni, nullptr, &o.status);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    if (o.msg == 0 && out) o.bytes.assign(out, out + static_cast<size_t>(o.w) * o.h * static_cast<size_t>(s.channels));
    FreeMemory(out);
    return o;
}

TEST_F(DeskewCropExport, RotateTwoAndSixTurnTheDocumentUpright) {
    const qxtest::SheetScan s = UpsideDownDocument();
    const Out plain = WithRotate(s, 1);
    ASSERT_EQ(plain.msg, 0);
    for (uint8_t rotate : {uint8_t{2}, uint8_t{6}}) {
        const Out turned = WithRotate(s, rotate);
        ASSERT_EQ(turned.msg, 0) << int(rotate);
        ASSERT_EQ(turned.w, plain.w) << int(rotate);
        ASSERT_EQ(turned.h, plain.h) << int(rotate);
        // The result is the plain crop turned by 180 degrees, up to the
        // crop's own pixel of play at the edges.
        size_t differ = 0;
        const size_t n = plain.bytes.size();
        for (size_t i = 0; i < n; ++i)
            if (std::abs(int(turned.bytes[i]) - int(plain.bytes[n - 1 - i])) > 60) ++differ;
        EXPECT_LT(static_cast<double>(differ) / static_cast<double>(n), 0.02) << int(rotate);
        EXPECT_NE(turned.bytes, plain.bytes) << int(rotate);
        // A card-sized result is read once more, now upright.
        EXPECT_EQ(turned.status, QS_ANGLE0) << int(rotate);
    }
    // A document wider than 4 inches is turned by the first reading alone.
    const qxtest::SheetScan wide = UpsideDownDocument(4.5);
    const Out widePlain = WithRotate(wide, 1), wideTurned = WithRotate(wide, 2);
    ASSERT_EQ(wideTurned.msg, 0);
    EXPECT_EQ(wideTurned.status, 0);
    ASSERT_EQ(wideTurned.bytes.size(), widePlain.bytes.size());
    EXPECT_NE(wideTurned.bytes, widePlain.bytes);
    // A document the engine cannot read keeps its orientation and the
    // crop's success.
    const qxtest::SheetScan blank = PlainDocument();
    const Out blankTurned = WithRotate(blank, 2);
    EXPECT_EQ(blankTurned.msg, 0);
    EXPECT_EQ(blankTurned.status, 0);
    EXPECT_EQ(blankTurned.bytes, WithRotate(blank, 1).bytes);
}

TEST_F(DeskewCropExport, MisuseIsAnsweredWithClearCodes) {
    const qxtest::SheetScan s = Page(200, false, 1.0);
    std::vector<uint8_t> src(s.pixels.size() * 2);   // room for the 16-bit row's longer lines
    std::memcpy(src.data(), s.pixels.data(), s.pixels.size());
    unsigned char *out = nullptr;
    int64_t st = 0, req = 0;
    struct Row {
        const char *what;
        int kind;   // 0 DeskewCrop, 1 DeskewCropCont, 2 GetDeskewCropContImage
        void (*edit)(NIDATA &);
        bool nullSrc, nullDes, nullReq;
        int32_t msg;
        int64_t status;
    } rows[] = {
        {"read-out before any strip", 2, [](NIDATA &) {}, false, false, false, ERR_BADVALUE, QS_ILLEGALDATA},
        {"null source", 0, [](NIDATA &) {}, true, false, false, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"null output", 2, [](NIDATA &) {}, false, true, false, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"flatbed strip", 1, [](NIDATA &n) { n.InImage.ScanType = FLATBED; }, false, false, false, ERR_NOTSUPPORT,
         QS_ILLEGALDATA},
        {"1-bit input", 0, [](NIDATA &n) { n.InImage.ScanMode = QX_MODE_BW; }, false, false, false, ERR_BADVALUE,
         QS_MODEUNSUPPORTED},
        {"16-bit depth", 0, [](NIDATA &n) { n.InImage.BitsPerPixel = 16, n.InImage.BytesPerLine *= 2; }, false, false, false, ERR_NOTSUPPORT,
         QS_MODEUNSUPPORTED},
        {"resolution below 50", 0, [](NIDATA &n) { n.InImage.XRes = n.InImage.YRes = 49; }, false, false, false,
         ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"null request-lines pointer", 1, [](NIDATA &) {}, false, false, true, ERR_BADVALUE, QS_BADPOINTER},
    };
    for (const Row &r : rows) {
        NIDATA ni = Ni(s);
        r.edit(ni);
        st = 0;
        int32_t msg = 0;
        unsigned char *srcp = r.nullSrc ? nullptr : src.data();
        unsigned char **desp = r.nullDes ? nullptr : &out;
        if (r.kind == 0) msg = DeskewCrop(srcp, desp, &ni, nullptr, &st);
        else if (r.kind == 1) msg = DeskewCropCont(srcp, desp, &ni, nullptr, &st, r.nullReq ? nullptr : &req);
        else msg = GetDeskewCropContImage(srcp, desp, &ni, nullptr, &st, 0);
        EXPECT_EQ(msg, r.msg) << r.what;
        EXPECT_EQ(st, r.status) << r.what;
    }
    FreeMemory(out);
}

}  // namespace

namespace {

TEST(EdgeCleanupExport, FixedMarginsAndTheRefusedModes) {
    InitializeLib("test_edgecleanup");
    const int w = 100, h = 80;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h, 200);
    auto ni = [&] {
        NIDATA n{};
        n.InImage.ScanType = SIMPLEX;
        n.InImage.ScanMode = QX_MODE_GRAY;
        n.InImage.BitsPerPixel = 8;
        n.InImage.Channels = 1;
        n.InImage.Pixel = w;
        n.InImage.Line = h;
        n.InImage.BytesPerLine = w;
        n.InImage.XRes = n.InImage.YRes = 200;
        n.OutImage.OutMode = QX_MODE_GRAY;
        n.OutImage.Edge.Left = 10, n.OutImage.Edge.Top = 5, n.OutImage.Edge.Right = 7, n.OutImage.Edge.Bottom = 3;
        n.OutImage.Gray.FillValue = 0;
        return n;
    };
    int64_t st = -1;
    {
        // Fixed margins: painted with the fill value, the inside kept.
        NIDATA n = ni();
        n.OutImage.EdgeCleanup = EDGE_FIXMODE;
        unsigned char *out = nullptr;
        ASSERT_EQ(EdgeCleanup(src.data(), &out, &n, nullptr, &st), 0);
        ASSERT_NE(out, nullptr);
        const uint32_t outW = n.OutImage.ImageWidth;
        EXPECT_EQ(outW, static_cast<uint32_t>(w));
        size_t wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool margin = x < 10 || x >= w - 7 || y < 5 || y >= h - 3;
                if (out[static_cast<size_t>(y) * w + x] != (margin ? 0 : 200)) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
        FreeMemory(out);
    }
    struct Row {
        const char *what;
        uint8_t flags, scanMode, bits;
        uint16_t outMode;
        int32_t msg;
        int64_t status;
    } rows[] = {
        {"no flag", 0, QX_MODE_GRAY, 8, QX_MODE_GRAY, 0, 0},
        {"1-bit corner fill", EDGE_FILLCORNER, QX_MODE_BW, 1, QX_MODE_BW, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"JPEG output", EDGE_FIXMODE, QX_MODE_GRAY, 8, 0x84, ERR_BADVALUE, QS_FUNCTIONUNSPPORTED},
    };
    for (const Row &r : rows) {
        NIDATA n = ni();
        n.OutImage.EdgeCleanup = r.flags;
        n.InImage.ScanMode = r.scanMode;
        n.InImage.BitsPerPixel = r.bits;
        if (r.bits == 1) n.InImage.BytesPerLine = (w + 7) / 8;
        n.OutImage.OutMode = r.outMode;
        unsigned char *out = nullptr;
        st = -1;
        EXPECT_EQ(EdgeCleanup(src.data(), &out, &n, nullptr, &st), r.msg) << r.what;
        EXPECT_EQ(st, r.status) << r.what;
        EXPECT_EQ(out, nullptr) << r.what;
    }
    TerminateLib();
}

}  // namespace

