// Strip by strip as a driver feeds it, against the whole page: the driver
// hands DeskewCropCont the lines received so far once (from the page's first
// line), learns how many further lines the page still needs, and hands the
// strip with that many more lines (as far as the page has them) to
// GetDeskewCropContImage. From 1.5 degrees on the engine asks for the lines
// down to the document's lowest corner;
// under 1.5 degrees it asks for none. The result is the whole page's once
// the strip ends far enough below the document (the rows the border searches
// leave out), and within the size and angle tolerances before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

namespace {

// The generator's setup record.
using ScanSetup = qxtest::SheetScanSetup;

// The route: the plain engine (AutoCrop bit 0x10) or the default one
// through the carrier-sheet layer.
bool gPlain = true;

NIDATA Ni(const qxtest::SheetScan &s, int lines) {
    return qxtest::CarrierNi(s.width, lines, s.stride, s.channels, s.dpi, gPlain ? 0x11 : 0x01);
}

struct Result {
    int32_t msg = 0;
    int64_t status = 0;
    uint32_t w = 0, h = 0;
    float angle = 0;
    int calls = 0, lines = 0;   // strip calls made and lines of the last strip
    int64_t extra = 0;          // requested lines handed to the read-out
    int64_t asked = 0;          // lines the analysis asked for
    std::vector<uint8_t> bytes;
};

void Take(Result &r, const NIDATA &ni, const DOCINFO &info, unsigned char *out, int channels) {
    r.w = ni.OutImage.ImageWidth, r.h = ni.OutImage.ImageHeight, r.angle = info.SkewedAngle;
    if (r.msg == 0 && out) r.bytes.assign(out, out + static_cast<size_t>(r.w) * r.h * static_cast<size_t>(channels));
    FreeMemory(out);
}

Result Whole(const qxtest::SheetScan &s) {
    NIDATA ni = Ni(s, s.height);
    Result r;
    DOCINFO info{};
    unsigned char *out = nullptr;
    std::vector<uint8_t> src = s.pixels;
    r.msg = DeskewCrop(src.data(), &out, &ni, &info, &r.status);
    Take(r, ni, info, out, s.channels);
    return r;
}

// One analysis call on the first `lines` lines, then the read-out with the
// requested lines the page has.
Result Driver(const qxtest::SheetScan &s, int lines) {
    std::vector<uint8_t> src = s.pixels;
    Result r;
    DOCINFO info{};
    NIDATA ni = Ni(s, lines);
    int64_t req = -1;
    unsigned char *none = nullptr;
    r.msg = DeskewCropCont(src.data(), &none, &ni, &info, &r.status, &req);
    r.calls = 1;
    r.lines = lines;
    if (r.msg != 0) return r;
    EXPECT_GE(req, 0);
    r.extra = std::clamp<int64_t>(req, 0, s.height - lines);
    unsigned char *more = r.extra > 0 ? src.data() + static_cast<size_t>(lines) * static_cast<size_t>(s.stride) : nullptr;
    unsigned char *out = nullptr;
    r.msg = GetDeskewCropContImage(src.data(), &out, &ni, more, &r.status, r.extra);
    Take(r, ni, info, out, s.channels);
    r.asked = req;
    return r;
}

// First differing pixel (row, column) of two equal-sized outputs.
std::string FirstDiff(const Result &a, const Result &b, int channels) {
    if (a.bytes.size() != b.bytes.size() || a.w == 0) return "";
    size_t n = 0, first = a.bytes.size();
    for (size_t i = 0; i < a.bytes.size(); ++i)
        if (a.bytes[i] != b.bytes[i]) {
            if (first == a.bytes.size()) first = i;
            ++n;
        }
    if (n == 0) return "";
    const size_t px = first / static_cast<size_t>(channels);
    return " first diff at row " + std::to_string(px / a.w) + " col " + std::to_string(px % a.w) + ", " +
           std::to_string(n) + " bytes differ";
}

struct Page {
    int dpi;
    bool colour;
    double angle;
    bool plain;
    bool big = false;   // a 6.6 x 7.4 inch document instead of 2.2 x 2.6
};

// The lowest point of the document turned about its centre, inches from
// the image's top.
double LowestIn(const ScanSetup &sp) {
    const double ar = std::fabs(sp.angleDeg) * 3.14159265358979323846 / 180.0;
    return sp.docTopIn + sp.docHeightIn / 2 + (sp.docHeightIn * std::cos(ar) + sp.docWidthIn * std::sin(ar)) / 2;
}

class DeskewCropStrips : public ::testing::TestWithParam<Page> {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop_strips"); }
    void TearDown() override { TerminateLib(); }
};

// Strips ending 0.05, 0.2, 0.4 and 0.6 inch below the document's lowest
// point, and the whole page, on a page ending 0.8 inch below it, against the
// whole page; a few pages carry a document taller than the four inches the
// first document box spans.
TEST_P(DeskewCropStrips, DriverStripsGiveTheWholePageBytes) {
    const Page pg = GetParam();
    gPlain = pg.plain;
    ScanSetup sp;
    sp.dpi = pg.dpi;
    sp.colour = pg.colour;
    sp.angleDeg = pg.angle;
    sp.backing = 30;
    sp.scanWidthIn = pg.big ? 7.6 : 3.2;
    sp.docWidthIn = pg.big ? 6.6 : 2.2, sp.docHeightIn = pg.big ? 7.4 : 2.6;
    sp.docLeftIn = 0.5, sp.docTopIn = 0.5;
    sp.seed = 5;
    const double lowest = LowestIn(sp);
    sp.scanHeightIn = lowest + 0.8;
    const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    const Result whole = Whole(s);
    ASSERT_EQ(whole.msg, 0);
    ASSERT_EQ(whole.status, 0);
    const double d = pg.dpi;
    // The crop sits 0.02 inch inside each edge.
    EXPECT_NEAR(whole.w / d, sp.docWidthIn - 0.04, 0.05);
    EXPECT_NEAR(whole.h / d, sp.docHeightIn - 0.04, 0.05);
    for (double below : {0.05, 0.2, 0.4, 0.6, -1.0}) {
        const int lines = below < 0 ? s.height : static_cast<int>(std::lround((lowest + below) * d));
        const Result r = Driver(s, lines);
        const std::string what = (below < 0 ? std::string("whole page") : "strip ending " + std::to_string(below) + " in below") +
                                 " (" + std::to_string(lines) + " + " + std::to_string(r.extra) + " of " +
                                 std::to_string(s.height) + ", asked " + std::to_string(r.asked) + ")";
        ASSERT_EQ(r.msg, 0) << what;
        ASSERT_EQ(r.status, 0) << what;
        if (std::fabs(pg.angle) < 1.5) EXPECT_EQ(r.asked, 0) << what;
        // The strip's own rows decide the angle, sides and bottom; the
        // border searches leave out its last 0.4 inch plus the end-of-page
        // gap (0.04 inch). From 0.6 inch below the document on the strip
        // decides as the whole page at every angle; nearer, the bytes may
        // differ within the tolerances.
        const bool same = r.w == whole.w && r.h == whole.h && r.angle == whole.angle && r.bytes == whole.bytes;
        if (below < 0 || below >= 0.6)
            EXPECT_TRUE(same) << what << ": size " << r.w << "x" << r.h << " vs " << whole.w << "x" << whole.h
                              << ", angle " << r.angle << " vs " << whole.angle << FirstDiff(r, whole, s.channels);
        EXPECT_NEAR(r.w / d, sp.docWidthIn - 0.04, 0.05) << what;
        EXPECT_NEAR(r.h / d, sp.docHeightIn - 0.04, 0.05) << what;
        EXPECT_NEAR(r.angle, whole.angle, 0.2) << what;
    }
}

std::vector<Page> Pages() {
    std::vector<Page> v;
    for (int dpi : {200, 300})
        for (bool colour : {false, true})
            for (double a : {-7.0, -2.0, -0.5, 0.0, 0.5, 2.0, 7.0}) {
                v.push_back({dpi, colour, a, true});
                v.push_back({dpi, colour, a, false});
            }
    for (double a : {-7.0, 0.5, 7.0}) v.push_back({200, false, a, true, true});
    v.push_back({200, true, 7.0, false, true});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewCropStrips, ::testing::ValuesIn(Pages()), [](const auto &param) {
    const Page &p = param.param;
    return std::string(p.plain ? "Plain" : "Default") + (p.big ? "Big" : "") + std::to_string(p.dpi) + (p.colour ? "Colour" : "Gray") +
           (p.angle < 0 ? "m" : "p") + std::to_string(static_cast<int>(std::lround(std::fabs(p.angle) * 10)));
});

}  // namespace

namespace {

// An A4 page without text (paper and backing only), as a driver streams it:
// strips that end above the document's lowest corner.
struct CornerPage {
    int dpi;
    bool colour;
    double angle;
};

qxtest::SheetScan A4Page(const CornerPage &pg, double *lowestRow) {
    ScanSetup sp;
    sp.dpi = pg.dpi;
    sp.colour = pg.colour;
    sp.angleDeg = pg.angle;
    sp.backing = 30;
    sp.text = false;
    sp.docWidthIn = 8.27, sp.docHeightIn = 11.69;
    sp.docLeftIn = 0.5, sp.docTopIn = 0.5;
    sp.scanWidthIn = 9.4;
    sp.scanHeightIn = LowestIn(sp) + 0.8;
    qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    *lowestRow = s.maxY();
    return s;
}

// The share of dark bytes in the bottom `band` rows of an output.
double DarkShare(const Result &r, int band, int channels) {
    const size_t rowBytes = static_cast<size_t>(r.w) * static_cast<size_t>(channels);
    const uint32_t from = r.h > static_cast<uint32_t>(band) ? r.h - static_cast<uint32_t>(band) : 0;
    long dark = 0, all = 0;
    for (uint32_t y = from; y < r.h; ++y)
        for (size_t i = 0; i < rowBytes; ++i, ++all) dark += r.bytes[y * rowBytes + i] < 100;
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 1.0;
}

class DeskewCropCorner : public ::testing::TestWithParam<CornerPage> {
protected:
    void SetUp() override {
        InitializeLib("test_deskewcrop_strips");
        gPlain = true;
    }
    void TearDown() override { TerminateLib(); }
};

// From 0.3 inch above the lowest corner on, the engine asks for lines that
// reach it, at every resolution (above 400 dpi it analyses as on a whole
// page, but the strip is not the whole page), and the read-out's bottom
// band is paper where the whole page has paper; from 0.6 inch below the
// document on, the strip gives the whole page's bytes.
TEST_P(DeskewCropCorner, TheRequestReachesTheLowestCorner) {
    const CornerPage pg = GetParam();
    double corner = 0;
    const qxtest::SheetScan s = A4Page(pg, &corner);
    const Result whole = Whole(s);
    ASSERT_EQ(whole.msg, 0);
    const int band = static_cast<int>(0.4 * pg.dpi);
    for (double above : {0.3, 0.2, 0.1, 0.05}) {
        const int lines = static_cast<int>(std::lround(corner - above * pg.dpi));
        const Result r = Driver(s, lines);
        const std::string what = "strip ending " + std::to_string(above) + " in above the corner (" +
                                 std::to_string(lines) + " lines, asked " + std::to_string(r.asked) + ")";
        ASSERT_EQ(r.msg, 0) << what;
        EXPECT_GE(lines + r.asked, static_cast<int64_t>(std::ceil(corner))) << what;
        // The page has no text: a dark pixel in the output is backing or
        // padding, where the lines below the strip were missing.
        EXPECT_LE(DarkShare(r, band, s.channels), DarkShare(whole, band, s.channels) + 0.001) << what;
    }
    // From 0.6 inch below the document on, the strip gives the whole page.
    const Result below = Driver(s, static_cast<int>(std::lround(corner + 0.6 * pg.dpi)));
    ASSERT_EQ(below.msg, 0);
    EXPECT_EQ(below.asked, 0);
    EXPECT_TRUE(below.w == whole.w && below.h == whole.h && below.bytes == whole.bytes)
        << below.w << "x" << below.h << " vs " << whole.w << "x" << whole.h << FirstDiff(below, whole, s.channels);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewCropCorner,
                         ::testing::Values(CornerPage{600, true, 2.0}, CornerPage{600, false, -7.3},
                                           CornerPage{600, false, 7.3}, CornerPage{300, false, 7.3},
                                           CornerPage{500, false, 2.0}, CornerPage{400, false, 1.6},
                                           CornerPage{300, true, -3.0}, CornerPage{300, false, -7.3}),
                         [](const auto &param) {
                             const CornerPage &p = param.param;
                             return std::to_string(p.dpi) + (p.colour ? "Colour" : "Gray") + (p.angle < 0 ? "m" : "p") +
                                    std::to_string(static_cast<int>(std::lround(std::fabs(p.angle) * 10)));
                         });

// A strip that ends above the document's whole bottom edge (300 dpi, -3
// degrees, the corner 150 and 240 lines below the strip) cannot show where
// the edge lies: the engine asks for lines down to the corner and beyond,
// and a driver that hands the strip again with those lines gets the whole
// page's plan.
TEST(DeskewCropCornerBelow, TheRequestReachesACornerBelowTheWholeStrip) {
    InitializeLib("test_deskewcrop_strips");
    gPlain = true;
    double corner = 0;
    const qxtest::SheetScan s = A4Page({300, true, -3.0}, &corner);
    const Result whole = Whole(s);
    ASSERT_EQ(whole.msg, 0);
    for (int below : {150, 240}) {
        const int lines = static_cast<int>(std::lround(corner)) - below;
        std::vector<uint8_t> src = s.pixels;
        NIDATA ni = Ni(s, lines);
        DOCINFO info{};
        int64_t st = 0, req = -1;
        unsigned char *none = nullptr;
        ASSERT_EQ(DeskewCropCont(src.data(), &none, &ni, &info, &st, &req), 0);
        EXPECT_GE(lines + req, static_cast<int64_t>(std::ceil(corner))) << below << " lines below, asked " << req;
        const Result again = Driver(s, static_cast<int>(std::min<int64_t>(lines + req, s.height)));
        ASSERT_EQ(again.msg, 0);
        EXPECT_NEAR(again.h, whole.h, 0.02 * 300) << below << " lines below";
        EXPECT_EQ(again.w, whole.w) << below << " lines below";
    }
    TerminateLib();
}

}  // namespace

namespace {

// A job whose resolution changes: a 200-dpi page streamed strip by strip
// (its request lines are kept as the top of the side's next page), then a
// 300-dpi page of the same pixel width as page 3. Nothing the side kept from
// the 200-dpi page may reach it: it comes out as it does alone.
TEST(DeskewCropResolutionChange, APageAtAnotherResolutionStartsTheSideAnew) {
    InitializeLib("test_deskewcrop_strips");
    ScanSetup a;
    a.dpi = 200, a.angleDeg = -3.0, a.backing = 30;
    a.scanWidthIn = 9.0, a.scanHeightIn = 9.5, a.docWidthIn = 7.0, a.docHeightIn = 8.0, a.docLeftIn = 1.0;
    const qxtest::SheetScan first = qxtest::MakeSheetScan(a);
    ScanSetup b;
    b.dpi = 300, b.angleDeg = 1.1, b.backing = 30;
    b.scanWidthIn = 6.0, b.scanHeightIn = 7.0, b.docWidthIn = 4.5, b.docHeightIn = 5.5, b.docLeftIn = 0.7;
    const qxtest::SheetScan later = qxtest::MakeSheetScan(b);
    ASSERT_EQ(first.width, later.width);
    for (bool plain : {true, false}) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(plain ? "plain route" : "default route") + (whole ? ", DeskewCrop" : ", strip"));
            gPlain = plain;
            const auto run = [&](uint16_t page) {
                NIDATA ni = Ni(later, later.height);
                ni.InImage.CurPages = page;
                std::vector<uint8_t> src = later.pixels;
                Result r;
                DOCINFO info{};
                unsigned char *out = nullptr;
                if (whole) {
                    r.msg = DeskewCrop(src.data(), &out, &ni, &info, &r.status);
                } else {
                    int64_t req = 0;
                    unsigned char *none = nullptr;
                    r.msg = DeskewCropCont(src.data(), &none, &ni, &info, &r.status, &req);
                    if (r.msg == 0) r.msg = GetDeskewCropContImage(src.data(), &out, &ni, nullptr, &r.status, 0);
                }
                Take(r, ni, info, out, later.channels);
                return r;
            };
            const Result alone = run(1);
            ASSERT_EQ(alone.msg, 0);
            // The first page: its strip ends 0.2 inch above its lowest corner.
            const Result r1 = Driver(first, static_cast<int>(first.maxY() - 0.2 * a.dpi));
            ASSERT_EQ(r1.msg, 0);
            ASSERT_GT(r1.extra, 0);
            const Result r3 = run(3);
            ASSERT_EQ(r3.msg, 0);
            EXPECT_EQ(r3.angle, alone.angle);
            EXPECT_TRUE(r3.w == alone.w && r3.h == alone.h && r3.bytes == alone.bytes)
                << r3.w << "x" << r3.h << " vs " << alone.w << "x" << alone.h;
        }
    }
    TerminateLib();
}

}  // namespace
