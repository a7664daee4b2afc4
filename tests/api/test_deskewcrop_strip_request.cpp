// The strip protocol with the requested lines handed over: a driver hands
// DeskewCropCont a strip that ends above the document's lowest corner, then
// GetDeskewCropContImage the strip with the lines the engine asked for. The
// image is the whole page's, byte for byte, as long as the strip ends within
// 0.8 inch above the corner: the page is planned again on strip and lines,
// and the request reaches past the corner by what the bottom search needs.
// A duplex pair is run side after side, front then rear, as a driver does,
// each side against the same side of the whole-page pair. Documents in a
// carrier sheet take the same protocol, also merged into one image by
// Merge2Side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

namespace {

struct Out {
    int32_t msg = -1;
    int64_t status = 0, asked = 0, extra = 0;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> bytes;
};

// The route: the plain engine (AutoCrop bit 0x10) or the default one
// through the carrier-sheet layer.
bool gPlain = true;
// A duplex scan (the side from InImage.CurPages) and its Merge2Side byte.
bool gDuplex = false;
uint8_t gMerge = 0;
// OutImage.Rotate (the helper's default: deskewed, not turned).
uint8_t gRotate = 1;

NIDATA Ni(const qxtest::SheetScan &s, int lines, int page = 1) {
    NIDATA ni = qxtest::CarrierNi(s.width, lines, s.stride, s.channels, s.dpi, gPlain ? 0x11 : 0x01);
    if (gDuplex) ni.InImage.ScanType = DUPLEX, ni.InImage.CurPages = static_cast<uint32_t>(page);
    ni.OutImage.Merge2Side = gMerge;
    ni.OutImage.Rotate = gRotate;
    return ni;
}

void Take(Out &o, const NIDATA &ni, unsigned char *img, int channels) {
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    if (o.msg == 0 && img) o.bytes.assign(img, img + static_cast<size_t>(o.w) * o.h * static_cast<size_t>(channels));
    FreeMemory(img);
}

Out WholePage(const qxtest::SheetScan &s, int page = 1) {
    std::vector<uint8_t> src = s.pixels;
    NIDATA ni = Ni(s, s.height, page);
    DOCINFO info{};
    unsigned char *img = nullptr;
    Out o;
    o.msg = DeskewCrop(src.data(), &img, &ni, &info, &o.status);
    Take(o, ni, img, s.channels);
    return o;
}

// One strip of `lines` lines, then the read-out with the lines it asked for
// (as far as the page has them).
Out StripAndRequest(const qxtest::SheetScan &s, int lines, int page = 1) {
    std::vector<uint8_t> src = s.pixels;
    NIDATA ni = Ni(s, lines, page);
    DOCINFO info{};
    unsigned char *none = nullptr;
    Out o;
    o.msg = DeskewCropCont(src.data(), &none, &ni, &info, &o.status, &o.asked);
    if (o.msg != 0) return o;
    o.extra = std::clamp<int64_t>(o.asked, 0, s.height - lines);
    unsigned char *more = o.extra > 0 ? src.data() + static_cast<size_t>(lines) * static_cast<size_t>(s.stride) : nullptr;
    unsigned char *img = nullptr;
    o.msg = GetDeskewCropContImage(src.data(), &img, &ni, more, &o.status, o.extra);
    Take(o, ni, img, s.channels);
    return o;
}

struct Case {
    int dpi;
    bool colour;
    double angle;
    double aboveIn;   // the strip's end above the document's lowest corner
    bool plain = true;
    bool duplex = false;  // a duplex pair: the rear is the front's sheet seen from its other face
    uint8_t merge = 0;
    double scanHeightIn = 12.6;  // 12.8: 0.2 inch more backing below the document
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << (c.plain ? "plain" : "default") << " route, " << (c.duplex ? "duplex, " : "")
        << (c.merge ? "Merge2Side, " : "") << c.dpi << " dpi " << (c.colour ? "colour" : "gray") << ", " << c.angle
        << " degrees, strip ending " << c.aboveIn << " inch above the corner";
}

class StripRequestHeight : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop_strip_request"); }
    void TearDown() override {
        gDuplex = false, gMerge = 0;
        TerminateLib();
    }
};

// Drops what a previous pair left, so that each run starts a job.
void ResetEngine() {
    NIDATA ni{};
    int64_t status = 0, asked = 0;
    DeskewCropCont(nullptr, nullptr, &ni, nullptr, &status, &asked);
}

// Both sides whole, then as strips of `lines` lines read out with the lines
// they ask for (each run a job of its own): each strip gives its side's
// whole page, and its request reaches the row reach[i] (0: any request).
void ExpectStripsGiveTheWholePages(const std::vector<qxtest::SheetScan> &sides, int lines,
                                   const std::vector<double> &reach, std::vector<Out> *wholeOut = nullptr) {
    std::vector<Out> whole, strip;
    ResetEngine();
    for (size_t i = 0; i < sides.size(); ++i) whole.push_back(WholePage(sides[i], static_cast<int>(i) + 1));
    ResetEngine();
    for (size_t i = 0; i < sides.size(); ++i)
        strip.push_back(StripAndRequest(sides[i], lines, static_cast<int>(i) + 1));
    for (size_t i = 0; i < sides.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "front" : "rear");
        ASSERT_EQ(whole[i].msg, 0);
        ASSERT_EQ(strip[i].msg, 0);
        ASSERT_EQ(strip[i].status, 0);
        EXPECT_GE(lines + strip[i].asked, static_cast<int64_t>(std::ceil(reach[i]))) << "asked " << strip[i].asked;
        EXPECT_EQ(strip[i].w, whole[i].w);
        EXPECT_EQ(strip[i].h, whole[i].h) << "asked " << strip[i].asked << ", handed " << strip[i].extra;
        EXPECT_TRUE(strip[i].bytes == whole[i].bytes);
    }
    if (wholeOut) *wholeOut = whole;
}

TEST_P(StripRequestHeight, RequestedLinesGiveTheWholePage) {
    const Case c = GetParam();
    gPlain = c.plain;
    qxtest::SheetScanSetup sp;   // A4 on a dark backing, 0.45 inch from the image's top
    sp.dpi = c.dpi, sp.colour = c.colour, sp.angleDeg = c.angle, sp.backing = 37;
    sp.scanWidthIn = 8.9, sp.scanHeightIn = c.scanHeightIn;
    sp.docWidthIn = 8.27, sp.docHeightIn = 11.69, sp.docLeftIn = 0.31, sp.docTopIn = 0.45;
    gDuplex = c.duplex, gMerge = c.merge;
    std::vector<qxtest::SheetScan> sides{qxtest::MakeSheetScan(sp)};
    if (c.duplex) {
        sp.angleDeg = -c.angle, sp.seed = 19, sp.paperGray = 225;
        sides.push_back(qxtest::MakeSheetScan(sp));
    }
    double corner = 0;
    std::vector<double> reach;
    for (const auto &s : sides) corner = std::max(corner, s.maxY()), reach.push_back(s.maxY());
    ExpectStripsGiveTheWholePages(sides, static_cast<int>(corner - c.aboveIn * c.dpi), reach);
}

// 0.5 inch above: the strip holds none of the bottom edge; 0.8 inch: the
// request must reach past the corner; 0.2 inch: the strip holds part of it.
// Both routes: the plain engine and the carrier-sheet layer. A page within
// 1.5 degrees of level asks for its corner too, with its bottom edge in sight
// or running on below the strip; a duplex rear boxed from the front asks
// for the front's corner, also on the default route and with Merge2Side,
// and is planned again as the front is.
INSTANTIATE_TEST_SUITE_P(
    A4, StripRequestHeight,
    ::testing::Values(Case{300, false, -3.0, 0.5}, Case{300, false, 3.0, 0.8}, Case{300, true, -3.0, 0.8},
                      Case{300, true, 3.0, 0.2}, Case{200, false, 7.0, 0.6}, Case{200, true, -3.0, 0.5},
                      Case{600, false, 3.0, 0.5}, Case{300, false, -3.0, 0.5, false}, Case{300, true, 3.0, 0.8, false},
                      Case{200, true, 7.0, 0.3, false}, Case{300, false, -0.4, 0.2}, Case{300, true, 1.2, 0.3, false},
                      Case{300, false, 1.2, 0.05, false}, Case{200, false, -7.3, 0.5, true, true, 0, 12.8},
                      Case{300, true, -7.3, 0.3, false, true}, Case{300, false, 3.0, 0.5, false, true, 0x01},
                      Case{600, false, -7.3, 0.05, false, true}),
    [](const auto &param) {
        const Case &c = param.param;
        return std::string(c.plain ? "Plain" : "Default") + (c.duplex ? "Duplex" : "") + (c.merge ? "Merge" : "") +
               std::to_string(c.dpi) + (c.colour ? "Colour" : "Gray") + (c.angle < 0 ? "m" : "p") +
               std::to_string(static_cast<int>(std::abs(c.angle))) + "Above" +
               std::to_string(static_cast<int>(c.aboveIn * 10));
    });

}  // namespace

namespace {

// A document in a carrier sheet that runs on below the strip: the sheet's
// end is not the document's, so the document's bottom is searched inside the
// sheet when the strip holds it, and asked for when the document runs on
// with the sheet. The read-out with the lines asked for is the whole page's.
// On the short card sheet a document that runs on past the sheet's length
// limit is cut there, the same on the whole page and from a strip.
// A duplex rear (the sheet seen from its other face) is boxed from the
// front's box and asks for its lines too.
struct SheetCase {
    int dpi;
    bool colour;
    double angle;
    double aboveIn;  // the strip's end above the document's lowest corner (< 0: below)
    bool duplex = false;
    bool shadow = false;  // a cast shadow 0.1 inch deep above and below the document
    // The short card sheet (type 6) with a document this long, which runs
    // on past the sheet's length limit and is cut there (0: type 1).
    double cardDocHeightIn = 0;
};

void PrintTo(const SheetCase &c, std::ostream *os) {
    *os << (c.duplex ? "duplex, " : "") << (c.shadow ? "shadowed, " : "") << c.dpi << " dpi "
        << (c.colour ? "colour" : "gray") << ", " << c.angle << " degrees, strip ending " << c.aboveIn
        << " inch above the document's corner";
}

qxtest::SheetScan AsSheetScan(const qxtest::CarrierScan &c) {
    qxtest::SheetScan s;
    s.width = c.width, s.height = c.height, s.channels = c.channels, s.stride = c.stride, s.dpi = c.dpi;
    s.pixels = c.pixels;
    return s;
}

qxtest::SheetScan MirroredScan(const qxtest::SheetScan &f) {
    qxtest::SheetScan r = f;
    const int ch = f.channels;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            for (int k = 0; k < ch; ++k)
                r.pixels[static_cast<size_t>(y) * f.stride + static_cast<size_t>(x * ch + k)] =
                    f.pixels[static_cast<size_t>(y) * f.stride + static_cast<size_t>((f.width - 1 - x) * ch + k)];
    return r;
}

class CarrierStripRequest : public ::testing::TestWithParam<SheetCase> {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop_strip_request"); }
    void TearDown() override {
        gDuplex = false, gMerge = 0;
        TerminateLib();
    }
};

TEST_P(CarrierStripRequest, RequestedLinesGiveTheWholePage) {
    const SheetCase c = GetParam();
    gPlain = false, gDuplex = c.duplex, gMerge = 0;
    qxtest::CarrierScanSetup sp;  // a 6 x 8 inch document in a 9 x 13.5 inch sheet
    sp.dpi = c.dpi, sp.colour = c.colour, sp.angleDeg = c.angle, sp.marginIn = 0.9;
    if (c.shadow) sp.shadowIn = 0.1, sp.shadowDepth = 40;
    // The card sheet's document: cut 4.07 - 0.2 inch below the pattern's
    // line (0.835 inch below the sheet's top).
    double wantHeightIn = sp.docHeightIn;
    if (c.cardDocHeightIn > 0) {
        sp = qxtest::SheetTypeSetup(6, c.dpi, c.angle, false);
        sp.colour = c.colour, sp.docHeightIn = c.cardDocHeightIn;
        wantHeightIn = std::min(sp.docHeightIn, 0.835 + 4.07 - 0.2 - sp.docTopIn);
        // The type is read once per process at the first page; after
        // that the setting holds.
        WholePage(AsSheetScan(qxtest::MakeCarrierScan(sp)));
        m2sSetCarrierSheetType(1, 32);
    }
    const qxtest::CarrierScan scan = qxtest::MakeCarrierScan(sp);
    std::vector<qxtest::SheetScan> sides{AsSheetScan(scan)};
    if (c.duplex) sides.push_back(MirroredScan(sides[0]));
    const double corner = *std::max_element(scan.docY, scan.docY + 4);
    std::vector<Out> whole;
    ExpectStripsGiveTheWholePages(sides, static_cast<int>(corner - c.aboveIn * c.dpi),
                                  std::vector<double>(sides.size(), c.aboveIn > 0 ? corner : 0.0), &whole);
    // The document, not the sheet.
    for (const auto &w : whole) EXPECT_NEAR(w.h / static_cast<double>(c.dpi), wantHeightIn, 0.06);
    m2sSetCarrierSheetType(1, 0);
}

INSTANTIATE_TEST_SUITE_P(Sheets, CarrierStripRequest,
                         ::testing::Values(SheetCase{300, false, 1.0, -0.6}, SheetCase{200, true, 1.0, 0.3},
                                           SheetCase{300, true, -2.0, 0.1}, SheetCase{300, false, 1.0, 0.2, true},
                                           SheetCase{300, true, 1.0, 0.1, false, true},
                                           SheetCase{300, false, 1.0, 0.3, false, false, 4.0},
                                           SheetCase{600, true, 2.5, -0.6, false, false, 4.2}),
                         [](const auto &param) {
                             const SheetCase &c = param.param;
                             return std::string(c.duplex ? "Duplex" : "") + (c.shadow ? "Shadow" : "") +
                                    (c.cardDocHeightIn > 0 ? "Card" : "") + std::to_string(c.dpi) +
                                    (c.colour ? "Colour" : "Gray") + (c.angle < 0 ? "m" : "p") +
                                    std::to_string(static_cast<int>(std::abs(c.angle))) +
                                    (c.aboveIn < 0 ? "Below" : "Above") +
                                    std::to_string(static_cast<int>(std::lround(std::abs(c.aboveIn) * 10)));
                         });

}  // namespace

namespace {

// Merge2Side on a carrier sheet fed as strips: each side's strip step stores
// its side for the merged image, and the front's read-out hands out nothing.
// Handed the lines its step asked for, each side is stored again from strip
// and lines (the front at its own read-out, the rear before the merged
// read-out) and the merged image is planned on the final sizes: the merged
// image is the whole pair's, byte for byte, for every layout and turn.
struct MergeCase {
    int type;  // carrier sheet type (1, 5 or 6)
    int dpi;
    bool colour;
    double angle;
    double aboveIn;  // the strip's end above the document's lowest corner (< 0: below)
    uint8_t merge;
    uint8_t rotate = 1;
};

void PrintTo(const MergeCase &c, std::ostream *os) {
    *os << "type " << c.type << ", " << c.dpi << " dpi " << (c.colour ? "colour" : "gray") << ", " << c.angle
        << " degrees, strip ending " << c.aboveIn << " inch above the document's corner, Merge2Side 0x" << std::hex
        << static_cast<int>(c.merge) << std::dec << ", Rotate " << static_cast<int>(c.rotate);
}

class CarrierMergeStrip : public ::testing::TestWithParam<MergeCase> {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop_strip_request"); }
    void TearDown() override {
        gDuplex = false, gMerge = 0, gRotate = 1;
        m2sSetCarrierSheetType(1, 0);
        TerminateLib();
    }
};

TEST_P(CarrierMergeStrip, RequestedLinesGiveTheWholeMergedPage) {
    const MergeCase c = GetParam();
    gPlain = false, gDuplex = true, gMerge = c.merge, gRotate = c.rotate;
    qxtest::CarrierScanSetup sp = qxtest::SheetTypeSetup(c.type, c.dpi, c.angle, false);
    sp.colour = c.colour;
    const qxtest::CarrierScan scan = qxtest::MakeCarrierScan(sp);
    const std::vector<qxtest::SheetScan> sides{AsSheetScan(scan), MirroredScan(AsSheetScan(scan))};
    // The type is read once per process at the first page; after that the
    // setting holds.
    WholePage(sides[0]);
    m2sSetCarrierSheetType(1, c.type == 5 ? 17 : c.type == 6 ? 32 : 1);
    const double corner = *std::max_element(scan.docY, scan.docY + 4);
    const int lines = static_cast<int>(corner - c.aboveIn * c.dpi);
    Out whole[2], strip[2];
    ResetEngine();
    for (int i = 0; i < 2; ++i) whole[i] = WholePage(sides[i], i + 1);
    ResetEngine();
    for (int i = 0; i < 2; ++i) strip[i] = StripAndRequest(sides[i], lines, i + 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "front" : "rear");
        ASSERT_EQ(whole[i].msg, 0);
        ASSERT_EQ(strip[i].msg, 0);
        EXPECT_EQ(strip[i].status, i == 0 ? QS_BLANKPAGE : 0);
        if (c.aboveIn > 0) EXPECT_GE(lines + strip[i].asked, std::ceil(corner)) << "asked " << strip[i].asked;
    }
    // Both sides in the merged image: it is wider or taller than one side.
    const double docW = sp.docWidthIn * c.dpi, docH = sp.docHeightIn * c.dpi;
    EXPECT_GT(static_cast<double>(whole[1].w) * whole[1].h, 1.8 * docW * docH);
    EXPECT_EQ(strip[1].w, whole[1].w);
    EXPECT_EQ(strip[1].h, whole[1].h) << "asked " << strip[1].asked << ", handed " << strip[1].extra;
    EXPECT_TRUE(strip[1].bytes == whole[1].bytes);
}

// Side by side (0x01), the rear turned by 90, 270 and 180 (0x03, 0x05,
// 0x07), sides not recognised and swapped (0x19), stacked (0x81, and 0xC1
// with the front kept), each side turned on its own (0x21); the merged page
// turned by Rotate 3, 4 and 5. The last row ends below the document, where
// the strip's plan is final and no lines are asked for.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CarrierMergeStrip,
    ::testing::Values(MergeCase{1, 300, false, -2.0, 0.1, 0x01}, MergeCase{1, 200, true, 1.0, 0.3, 0x81},
                      MergeCase{5, 300, true, 1.0, 0.05, 0x07}, MergeCase{5, 200, false, -2.0, 0.2, 0x19},
                      MergeCase{6, 300, false, 1.0, 0.1, 0x03}, MergeCase{6, 600, true, -1.3, 0.3, 0x05, 5},
                      MergeCase{1, 300, false, 1.0, 0.3, 0xC1, 3}, MergeCase{5, 300, true, -2.0, 0.05, 0x21, 4},
                      MergeCase{5, 300, false, 1.0, -0.6, 0x01}),
    [](const auto &param) {
        const MergeCase &c = param.param;
        char name[96];
        std::snprintf(name, sizeof name, "Type%d_%d%s%c%d%s%d_Merge%02X_Rotate%d", c.type, c.dpi,
                      c.colour ? "Colour" : "Gray", c.angle < 0 ? 'm' : 'p', static_cast<int>(std::abs(c.angle)),
                      c.aboveIn < 0 ? "Below" : "Above", static_cast<int>(std::lround(std::abs(c.aboveIn) * 100)),
                      c.merge, c.rotate);
        return std::string(name);
    });

}  // namespace

namespace {

// A job of two merged carrier sheets, each side fed as a strip with the
// lines it asks for. The first pair's sides are stored again from strip and
// lines; the side's page must then end below those lines, as a side read
// out with them ends, or the next pair's front is searched against the
// first page's bottom: it came out as a plain page (status 0, nearly the
// whole scan) and the rear as a second plain page instead of the merged
// image. The second pair's strips give what the same pair handed whole as
// one strip gives after the same first pair.
TEST(CarrierMergeStripJob, TheNextPairIsMergedAsItsWholeStrips) {
    InitializeLib("test_deskewcrop_strip_request");
    const struct Row {
        int type, dpi;
        bool colour;
        double aboveIn;  // both pairs' strips end this far above the corner (below when negative)
        uint8_t merge;
    } rows[] = {
        {1, 300, false, 0.1, 0x01},
        {5, 200, true, 0.3, 0x81},
        {6, 300, false, -0.6, 0x07},
    };
    gPlain = false, gDuplex = true, gRotate = 1;
    for (const Row &r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + ", " + std::to_string(r.dpi) + " dpi, Merge2Side " +
                     std::to_string(r.merge) + ", strips end " + std::to_string(r.aboveIn) + " inch above");
        gMerge = r.merge;
        qxtest::CarrierScanSetup sp = qxtest::SheetTypeSetup(r.type, r.dpi, 1.0, false);
        sp.colour = r.colour;
        const qxtest::CarrierScan first = qxtest::MakeCarrierScan(sp);
        sp.angleDeg = -2.0;
        const qxtest::CarrierScan next = qxtest::MakeCarrierScan(sp);
        const std::vector<qxtest::SheetScan> a{AsSheetScan(first), MirroredScan(AsSheetScan(first))};
        const std::vector<qxtest::SheetScan> b{AsSheetScan(next), MirroredScan(AsSheetScan(next))};
        const auto end = [&](const qxtest::CarrierScan &s) {
            return static_cast<int>(*std::max_element(s.docY, s.docY + 4) - r.aboveIn * r.dpi);
        };
        gMerge = 0;
        WholePage(a[0]);
        gMerge = r.merge;
        m2sSetCarrierSheetType(1, r.type == 5 ? 17 : r.type == 6 ? 32 : 1);
        const auto firstPair = [&]() {
            ResetEngine();
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(StripAndRequest(a[i], end(first), i + 1).status, i == 0 ? QS_BLANKPAGE : 0);
        };
        Out strip[2], whole[2];
        firstPair();
        for (int i = 0; i < 2; ++i) strip[i] = StripAndRequest(b[i], end(next), i + 3);
        firstPair();
        for (int i = 0; i < 2; ++i) whole[i] = StripAndRequest(b[i], b[i].height, i + 3);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "front" : "rear");
            ASSERT_EQ(strip[i].msg, 0);
            ASSERT_EQ(whole[i].msg, 0);
            EXPECT_EQ(strip[i].status, i == 0 ? QS_BLANKPAGE : 0);
            EXPECT_EQ(whole[i].status, i == 0 ? QS_BLANKPAGE : 0);
        }
        const double docW = sp.docWidthIn * r.dpi, docH = sp.docHeightIn * r.dpi;
        EXPECT_GT(static_cast<double>(whole[1].w) * whole[1].h, 1.8 * docW * docH);
        EXPECT_EQ(strip[1].w, whole[1].w);
        EXPECT_EQ(strip[1].h, whole[1].h);
        EXPECT_TRUE(strip[1].bytes == whole[1].bytes);
        m2sSetCarrierSheetType(1, 0);
    }
    gDuplex = false, gMerge = 0, gPlain = true;
    TerminateLib();
}

}  // namespace
