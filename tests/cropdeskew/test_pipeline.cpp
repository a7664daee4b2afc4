// The two page pipelines on generated sheet-fed pages: a page rotated by a
// known angle goes through the strip analysis (whole page, or strip by strip
// with the requested lines) and the read-out; the output is the document's
// size, the reported angle the rotation, and the strip form gives the same
// bytes as the whole page.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

struct Result {
    int strip = 0, read = 0;
    long w = 0, h = 0, request = 0, outW = 0, outH = 0;
    float angle = 0;
    std::vector<uint8_t> out;
};

CDCContParam Param(bool pageMode) { return qxtest::CropDeskewParam(pageMode); }

// Strip analysis on the first `lines` lines (the whole page when 0), then
// the read-out with the lines it asked for: apart, or (joined) handed over
// as one longer strip.
Result RunPage(const qxtest::SheetScan &s, long lines = 0, bool joined = false, void (*tune)(CDCContParam &) = nullptr) {
    Result r;
    cdcResetCDC();
    const bool pageMode = lines == 0;
    if (pageMode) lines = s.height;
    CDCContParam p = Param(pageMode);
    if (tune) tune(p);
    CDCContSideParam sp{};
    const auto rows = s.rows();
    CDCBadPixelReport bad{1, 0};
    r.strip = QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, s.channels, s.channels == 3 ? 1 : 0, s.width, lines,
                                  s.stride, s.dpi, s.dpi, nullptr, 0, &bad, &r.angle, &r.request, nullptr, nullptr,
                                  &r.w, &r.h);
    if (r.strip < 1) return r;
    const long req = std::min<long>(r.request, s.height - lines);
    const long bpl = r.w * s.channels;
    r.out.assign(static_cast<size_t>(bpl * r.h), 0);
    long pad[3];
    const bool apart = req > 0 && !joined;
    r.read = QXReadCDCImage_2D(rows.data(), apart ? rows.data() + lines : nullptr, r.out.data(), pad, 8, s.channels,
                               s.channels == 3 ? 1 : 0, s.channels == 3 ? 1 : 0, s.width, joined ? lines + std::max(0L, req) : lines,
                               apart ? req : 0, s.stride, bpl,
                               nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, &r.outW, &r.outH, nullptr);
    return r;
}

qxtest::SheetScan Page(int dpi, bool colour, double angle) {
    qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(dpi, colour, angle);
    sp.seed = static_cast<unsigned>(dpi) + (colour ? 1u : 0u);
    return qxtest::MakeSheetScan(sp);
}

struct Case {
    int dpi;
    bool colour;
    double angle;
};

class PagePipeline : public ::testing::TestWithParam<Case> {};

TEST_P(PagePipeline, SizeAndAngleOfARotatedPage) {
    const Case c = GetParam();
    const qxtest::SheetScan s = Page(c.dpi, c.colour, c.angle);
    const Result r = RunPage(s);
    ASSERT_EQ(r.strip, 1);
    EXPECT_EQ(r.request, 0);   // page mode never asks for lines
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.outW, r.w);
    EXPECT_EQ(r.outH, r.h);
    // The crop sits 0.02 inch inside each edge, so the output is up to
    // 0.04 inch (plus a pixel of edge blur) smaller than the document.
    EXPECT_NEAR(static_cast<double>(r.outW) / c.dpi, 3.0, 0.05 + 1e-9);
    EXPECT_NEAR(static_cast<double>(r.outH) / c.dpi, 3.6, 0.05 + 1e-9);
    // The engine's sign: positive when the top edge rises from left to right.
    // Under a degree the edges step by one analysis row only every 60 or more
    // columns; the estimate still holds the angle to 0.15 degree.
    EXPECT_NEAR(r.angle, c.angle, std::fabs(c.angle) < 1.0 ? 0.15 : 0.2);
}

std::vector<Case> Cases() {
    std::vector<Case> v;
    for (int dpi : {200, 300})
        for (bool colour : {false, true})
            for (double a : {-7.0, -2.0, -0.8, -0.5, -0.3, 0.0, 0.3, 0.5, 0.8, 2.0, 7.0}) v.push_back({dpi, colour, a});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pages, PagePipeline, ::testing::ValuesIn(Cases()), [](const auto &param) {
    const Case &c = param.param;
    return std::to_string(c.dpi) + (c.colour ? "Colour" : "Gray") + (c.angle < 0 ? "m" : "p") +
           std::to_string(static_cast<int>(std::lround(std::fabs(c.angle) * 10)));
});

}  // namespace

namespace {

TEST(StripPipeline, RequestLinesReachTheLowestCorner) {
    // Strips that end 0.1 inch below the document's bottom edge at its
    // middle: under 1.5 degrees nothing is asked; from 1.5 degrees on the
    // lines down to the lowest corner are, and they are enough: a strip that
    // holds them asks for nothing more.
    struct Row {
        double angle;
        bool asks;
    } rows[] = {{0.5, false}, {-1.0, false}, {1.4, false}, {7.0, true}, {-7.0, true}, {2.0, true}};
    for (const Row &row : rows) {
        const qxtest::SheetScan s = Page(200, false, row.angle);
        const double bottomMid = (s.cornerY[2] + s.cornerY[3]) / 2;
        const long lines = static_cast<long>(bottomMid + 0.1 * s.dpi);
        const Result strip = RunPage(s, lines);
        const Result whole = RunPage(s);
        ASSERT_EQ(strip.strip, 1) << row.angle;
        ASSERT_EQ(strip.read, 1) << row.angle;
        if (row.asks) {
            EXPECT_GT(strip.request, 0) << row.angle;
            const double lowest = std::max(s.cornerY[2], s.cornerY[3]);
            EXPECT_GE(lines + strip.request, static_cast<long>(lowest) - 2) << row.angle;
            const long enough = lines + strip.request;
            if (enough <= s.height) EXPECT_EQ(RunPage(s, enough).request, 0) << row.angle;
        } else {
            EXPECT_EQ(strip.request, 0) << row.angle;
        }
        EXPECT_NEAR(static_cast<double>(strip.outW), static_cast<double>(whole.outW), 0.02 * s.dpi) << row.angle;
        EXPECT_NEAR(static_cast<double>(strip.outH), static_cast<double>(whole.outH), 0.02 * s.dpi) << row.angle;
        EXPECT_NEAR(strip.angle, whole.angle, 0.11) << row.angle;
    }
    cdcResetCDC();
}

// A call that fails, or plans no output (no document found: 102, which the
// front layer turns into "no result"), asks for no lines and reports the
// strip's own size, whatever the strip shows.
TEST(StripPipeline, NoRequestLinesWithoutOutput) {
    struct Row {
        const char *what;
        long depth, xres, lines;   // lines: 0 = the whole page
        bool blank;                // backing only, no document
        int result;
    } rows[] = {
        {"depth 16", 16, 200, 0, false, -4},
        {"resolution 49", 8, 49, 0, false, -4},
        {"no document, whole page", 8, 200, 0, true, 102},
        {"no document, strip", 8, 200, 600, true, 102},
        {"strip above the document", 8, 200, 120, false, 102},
    };
    const qxtest::SheetScan page = Page(200, false, 7.0);
    for (const Row &row : rows) {
        qxtest::SheetScan s = page;
        if (row.blank)
            for (uint8_t &v : s.pixels) v = 30;
        cdcResetCDC();
        const long lines = row.lines > 0 ? row.lines : s.height;
        CDCContParam p = Param(false);
        CDCContSideParam sp{};
        const auto rowPtrs = s.rows();
        CDCBadPixelReport bad{1, 0};
        float angle = 0;
        long request = 12345, w = 0, h = 0;
        const int r = QXCropDeskewCont_2D(&p, &sp, rowPtrs.data(), row.depth, 1, 0, s.width, lines, s.stride, row.xres,
                                          200, nullptr, 0, &bad, &angle, &request, nullptr, nullptr, &w, &h);
        EXPECT_EQ(r, row.result) << row.what;
        EXPECT_EQ(request, 0) << row.what;
        EXPECT_EQ(w, s.width) << row.what;
        EXPECT_EQ(h, lines) << row.what;
    }
    cdcResetCDC();
}

// The read-out builds the same bytes from a strip and its requested lines as
// from the same lines handed over at once: the lines below the strip are
// read as the strip's own continuation, whatever the angle's sign.
TEST(StripPipeline, RequestedLinesContinueTheStrip) {
    struct Row {
        int dpi;
        bool colour;
        double angle;
        double stripIn;   // strip end, inches from the top
    } rows[] = {{300, false, 7.0, 4.0}, {300, true, -7.0, 4.2}, {200, true, 2.0, 4.0}, {200, false, -2.0, 4.2}};
    for (const Row &row : rows) {
        const qxtest::SheetScan s = Page(row.dpi, row.colour, row.angle);
        const long lines = static_cast<long>(row.stripIn * row.dpi);
        const Result apart = RunPage(s, lines), joined = RunPage(s, lines, true);
        const std::string what = std::to_string(row.dpi) + (row.colour ? " colour " : " gray ") + std::to_string(row.angle);
        ASSERT_EQ(apart.read, 1) << what;
        ASSERT_GT(apart.request, 0) << what;
        ASSERT_EQ(joined.read, 1) << what;
        EXPECT_EQ(apart.outW, joined.outW) << what;
        EXPECT_EQ(apart.outH, joined.outH) << what;
        EXPECT_TRUE(apart.out == joined.out) << what;
    }
    cdcResetCDC();
}

}  // namespace

namespace {

// A 5 x 3 inch card in a gray laminating pouch: the engine crops the pouch,
// and with the card's size given the read-out cuts the card out of it.
TEST(ReadOut, FixedSizeDocumentIsCutOutOfItsPouch) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 300;
    sp.backing = 30;
    sp.scanWidthIn = 6.2, sp.scanHeightIn = 4.4;
    sp.docWidthIn = 5.3, sp.docHeightIn = 3.3, sp.docLeftIn = 0.45, sp.docTopIn = 0.55;
    sp.paperGray = 80;
    sp.text = false;
    qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    const int cx0 = static_cast<int>(0.6 * 300), cy0 = static_cast<int>(0.7 * 300);   // card at (0.6, 0.7) inch
    for (int y = cy0; y < cy0 + 900; ++y)
        for (int x = cx0; x < cx0 + 1500; ++x) s.pixels[static_cast<size_t>(y) * s.stride + x] = 225;
    const Result pouch = RunPage(s);
    ASSERT_EQ(pouch.read, 1);
    EXPECT_NEAR(static_cast<double>(pouch.outW), 5.3 * 300, 15);
    const Result card = RunPage(s, 0, false, [](CDCContParam &p) {
        p.DetectDocLong = 5.0, p.DetectDocShort = 3.0, p.DetectDocBorderL = 0.2, p.DetectDocBorderS = 0.2;
    });
    ASSERT_EQ(card.read, 1);
    EXPECT_NEAR(static_cast<double>(card.outW), 1500, 9);
    EXPECT_NEAR(static_cast<double>(card.outH), 900, 9);
    // The card sits centred: the search works at 100 dpi, so the cut may
    // keep up to 3 pixels of pouch at an edge, never more on one side.
    long pouchPixels = 0;
    for (long y = 4; y < card.outH - 4; ++y)
        for (long x : {4L, card.outW - 5}) pouchPixels += card.out[static_cast<size_t>(y * card.w + x)] < 180;
    for (long x = 4; x < card.outW - 4; ++x)
        for (long y : {4L, card.outH - 5}) pouchPixels += card.out[static_cast<size_t>(y * card.w + x)] < 180;
    EXPECT_EQ(pouchPixels, 0);
    cdcResetCDC();
}

}  // namespace
