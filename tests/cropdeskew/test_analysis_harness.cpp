// A synthetic sheet-fed strip through the engine's analysis: background
// detection and measurement, scan information, preprocessing and the skew
// estimate. Checked against what the generator knows: the backing level,
// the document's true box and its rotation angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "support/SheetScan.h"

namespace {

struct Analysis {
    int64_t bgResult = 0, findResult = 0, scanResult = 0, preResult = 0;
    int32_t bgLines = 0, doGetBackground = 0, backgroundVal = 0;
    int32_t top = 0, left = 0, right = 0, bottom = 0;   // initial box, sample pixels
    int32_t gotAngle = 0;
    double angle = 0;
    int64_t leftResult = 0, rightResult = 0;
    int32_t found[4] = {0, 0, 0, 0}, shadow[4] = {0, 0, 0, 0};
    int32_t lx = 0, ly = 0, rx = 0, ry = 0;   // side border points, sample pixels
    int64_t topResult = 0, bottomResult = 0;
    int32_t tx = 0, ty = 0, bx = 0, by = 0;
};

Analysis Analyse(const qxtest::SheetScan &s, int32_t channelSeq = 1) {
    Analysis a;
    cdcResetCDC();
    CDCRecordSet *set = cdcGetRecordSet();
    const auto rows = s.rows();
    const int dpi = s.dpi;
    // Background lines at the top of the strip.
    int32_t isLinePair = 0;
    cdcIsLinePairsBGImage(rows.data(), 8, s.channels, channelSeq, s.width, std::min(static_cast<int32_t>(0.2 * dpi), s.height), s.stride, dpi,
                          dpi, &isLinePair);
    const int32_t memLines = static_cast<int32_t>(0.3 * dpi);
    std::vector<uint8_t> bgMem(static_cast<size_t>(s.stride) * memLines);
    int32_t black = 0;
    a.bgResult = cdcGetBackground(rows[0], bgMem.data(), s.width, s.height, 8, s.channels, channelSeq, s.stride, dpi, dpi,
                                  memLines, s.stride, cdcDefaultBackgroundLumDiff(0, 0, 0, 0), 12, &a.bgLines, &black);
    const int32_t pad[3] = {255, 255, 255};
    if (a.bgResult == 1)
        a.findResult = cdcFindBackgroundColor(&set->bg, &set->in, 0, 1, 1, 1, isLinePair, bgMem.data(), bgMem.data(), 8,
                                              s.channels, channelSeq, s.width, s.stride, s.width, s.stride, a.bgLines, dpi,
                                              dpi, 0, pad);
    a.doGetBackground = set->bg.nDoGetBackgroundA;
    a.backgroundVal = set->bg.BackgroundValA;
    a.scanResult = cdcSetScanInfo(0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, nullptr, &set->bg,
                                  &set->in, &set->info, s.width, s.stride, dpi, dpi, 0, 0.04, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0.02, 0.02, 0.02, 0.02, 0, 0, 0, 0, 0);
    int64_t stats[2] = {1, 0};
    a.preResult = cdcPreprocessing(stats, &set->bg, &set->in, &set->info, 0, 0, 0, rows.data(), 8, s.channels, channelSeq,
                                   s.width, 0, 0, 0, s.height, s.height, s.stride, nullptr, 0, 0.06);
    a.top = set->info.nDocPos_Top;
    a.left = set->info.nDocPos_Left;
    a.right = set->info.nDocPos_Right;
    a.bottom = set->info.nDocPos_Bottom;
    if (a.preResult == 1) {
        const int32_t R = set->info.SampleResolution;
        a.gotAngle = cdcGetSkewedAngle(0xC0, &set->info, static_cast<int32_t>(R * 0.05), &a.angle, 0.1f, 2, 3,
                                       static_cast<int32_t>(R * 0.72));
        // Side borders along lines tilted by the estimate.
        CDCInfo &in = set->info;
        const double slope = std::tan(-a.angle * 0.01745329);
        std::vector<int32_t> top(static_cast<size_t>(in.SampleWidth)), left(static_cast<size_t>(in.SampleHeight)),
            right(static_cast<size_t>(in.SampleHeight)), bottom(static_cast<size_t>(in.SampleWidth));
        cdcCompensateRotatedBorder(in.pEdgeOrigin, in.SampleWidth, in.SampleHeight, in.nEdgeWidthStep, a.angle, top.data(),
                                   left.data(), right.data(), bottom.data(), 3, 10, 60);
        auto side = [&](bool isRight) {
            return (isRight ? cdcCroppingRight : cdcCroppingLeft)(
                0xC0, 0, &in, &a.found[isRight ? 2 : 1], &a.shadow[isRight ? 2 : 1], 0, a.angle, slope,
                isRight ? right.data() : left.data(), 12, 0.1f, 0.0, 0.3, in.SampleHeight + 16, 0.6, 3, R / 2, 3, 3, 10,
                0, R, 8, 2, 3, 2, 18, 16, 40);
        };
        a.leftResult = side(false);
        a.topResult = cdcCroppingTop(0xC0, &in, a.found, a.shadow, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.0, slope, top.data(), 12,
                                     in.SampleWidth + 16, 3, 30, 10, 3, 0, R, 10, 20, 4, 10 * R, 10, 8, 2, 5, 3, 0, 0, 0, 3,
                                     6, 3, 10, 18, 16, 40, 3);
        a.bottomResult = cdcCroppingBottom(0xC0, &in, a.found, a.shadow, 0, 1, 0, 0, 0, 0, 0, 0, 0.0, slope, bottom.data(),
                                           12, 0.0, 0.3, in.SampleWidth + 16, 3, 10, 3, 0, R, 10, 20, 4, 10 * R, 10, 8, 2,
                                           5, 3, 0, 0, 0, 3, 6, 3, 10, 18, 16, 40, 3);
        a.tx = in.nBorderPos_T_X, a.ty = in.nBorderPos_T_Y, a.bx = in.nBorderPos_B_X, a.by = in.nBorderPos_B_Y;
        a.rightResult = side(true);
        a.lx = in.nBorderPos_L_X, a.ly = in.nBorderPos_L_Y, a.rx = in.nBorderPos_R_X, a.ry = in.nBorderPos_R_Y;
    }
    return a;
}

struct Case {
    int dpi;
    bool colour;
    int backing;
    double angle;
};

class AnalysisHarness : public ::testing::TestWithParam<Case> {};

TEST_P(AnalysisHarness, BackgroundBoxAndAngle) {
    const Case c = GetParam();
    qxtest::SheetScanSetup sp;
    sp.dpi = c.dpi;
    sp.colour = c.colour;
    sp.backing = c.backing;
    sp.angleDeg = c.angle;
    sp.scanWidthIn = 3.6;
    sp.scanHeightIn = 4.4;
    sp.docWidthIn = 2.4;
    sp.docHeightIn = 3.0;
    sp.docLeftIn = 0.6;
    sp.docTopIn = 0.7;
    sp.seed = static_cast<unsigned>(c.dpi + c.backing);
    // A light backing behind light paper still needs a step at the edge.
    if (c.backing >= 200) sp.paperGray = 150, sp.paperRgb[0] = 150, sp.paperRgb[1] = 150, sp.paperRgb[2] = 140;
    const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    const Analysis a = Analyse(s);
    const std::string what = "dpi " + std::to_string(c.dpi) + (c.colour ? " colour" : " gray") + " backing " +
                             std::to_string(c.backing) + " angle " + std::to_string(c.angle);
    ASSERT_EQ(a.bgResult, 1) << what;
    EXPECT_EQ(a.findResult, 1) << what;
    EXPECT_EQ(a.doGetBackground, 1) << what;
    // Noise is symmetric around the backing level; the colour backing's
    // luminance is the same level.
    EXPECT_NEAR(a.backgroundVal, c.backing, 2) << what;
    ASSERT_EQ(a.scanResult, 1) << what;
    ASSERT_EQ(a.preResult, 1) << what;
    // The initial box is rough (column steps of a fifth of an inch) but must
    // hold the document's box, to within 0.15 inch.
    const double k = 100.0 / c.dpi;
    EXPECT_LE(a.left, s.minX() * k + 15) << what;
    EXPECT_GE(a.right, s.maxX() * k - 15) << what;
    EXPECT_LE(a.top, s.minY() * k + 15) << what;
    ASSERT_EQ(a.gotAngle, 1) << what;
    // Under one degree an edge steps by one analysis row only every 60 or
    // more columns; the estimate still holds the angle to 0.15 degree.
    EXPECT_NEAR(a.angle, c.angle, (std::fabs(c.angle) < 1.0 ? 0.15 : 0.2) + 1e-9) << what;
    // The result is quantised to 0.1 degree.
    EXPECT_NEAR(a.angle * 10, std::round(a.angle * 10), 1e-4) << what;
    // Side borders: the found points lie on the document's true left and
    // right edges, within 3 analysis pixels.
    auto onEdge = [&](int a0, int a1, int32_t y) {   // x of the edge from corner a0 to a1 at sample row y
        const double x0 = s.cornerX[a0] * k, y0 = s.cornerY[a0] * k, x1 = s.cornerX[a1] * k, y1 = s.cornerY[a1] * k;
        return x0 + (y - y0) * (x1 - x0) / (y1 - y0);
    };
    ASSERT_GE(a.leftResult, 1) << what;
    ASSERT_GE(a.rightResult, 1) << what;
    EXPECT_EQ(a.found[1], 1) << what;
    EXPECT_EQ(a.found[2], 1) << what;
    EXPECT_NEAR(a.lx, onEdge(0, 3, a.ly), 3.0) << what << " left at row " << a.ly;
    EXPECT_NEAR(a.rx, onEdge(1, 2, a.ry), 3.0) << what << " right at row " << a.ry;
    // Top and bottom border points on the true top and bottom edges.
    auto onRow = [&](int a0, int a1, int32_t x) {   // y of the edge from corner a0 to a1 at sample column x
        const double x0 = s.cornerX[a0] * k, y0 = s.cornerY[a0] * k, x1 = s.cornerX[a1] * k, y1 = s.cornerY[a1] * k;
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    };
    ASSERT_GE(a.topResult, 1) << what;
    ASSERT_GE(a.bottomResult, 1) << what;
    EXPECT_EQ(a.found[0], 1) << what;
    EXPECT_EQ(a.found[3], 1) << what;
    EXPECT_NEAR(a.ty, onRow(0, 1, a.tx), 3.0) << what << " top at column " << a.tx;
    EXPECT_NEAR(a.by, onRow(3, 2, a.bx), 3.0) << what << " bottom at column " << a.bx;
}

std::vector<Case> Cases() {
    std::vector<Case> v;
    const int dpis[] = {200, 300, 600};
    const int backings[] = {15, 45, 80, 130, 220};
    const double angles[] = {-3.7, -1.2, 0.0, 0.6, 2.3, 4.1, -0.4, 1.7, -2.6, 3.2};
    int i = 0;
    for (int dpi : dpis)
        for (bool colour : {false, true})
            for (int b : backings) {
                if (dpi == 600 && b != 45 && b != 220) continue;   // keep the 600-dpi pages few
                v.push_back({dpi, colour, b, angles[i++ % 10]});
            }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Strips, AnalysisHarness, ::testing::ValuesIn(Cases()), [](const auto &param) {
    const Case &c = param.param;
    return std::to_string(c.dpi) + (c.colour ? "Colour" : "Gray") + "Backing" + std::to_string(c.backing) + "Angle" +
           (c.angle < 0 ? "m" : "p") + std::to_string(static_cast<int>(std::lround(std::fabs(c.angle) * 10)));
});

TEST(AnalysisHarnessEdges, NarrowStripsSingleLinesAndDocumentsAtTheEdge) {
    // Under half an inch wide, a single line, and a document touching the
    // strip's edge: no crash, no read outside, a clear result.
    struct Shape { double w, h, left, top; const char *what; } shapes[] = {
        {0.4, 3.0, 0.05, 0.5, "narrow"},
        {3.0, 1.0 / 300.0, 0.5, 0.0, "single line"},
        {3.0, 4.0, -0.2, -0.1, "touching"},
    };
    for (const auto &sh : shapes) {
        qxtest::SheetScanSetup sp;
        sp.dpi = 300;
        sp.scanWidthIn = sh.w;
        sp.scanHeightIn = sh.h;
        sp.docLeftIn = sh.left;
        sp.docTopIn = sh.top;
        sp.angleDeg = 1.5;
        sp.backing = 40;
        const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
        const Analysis a = Analyse(s);
        EXPECT_NE(a.preResult, 0) << sh.what;
        if (s.width < 240 || s.height < 240) EXPECT_EQ(a.preResult, 2) << sh.what;   // under 0.8 inch
    }
    cdcResetCDC();
}

}  // namespace
