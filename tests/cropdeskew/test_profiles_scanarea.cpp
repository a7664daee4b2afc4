// Scanner-model profiles with injected rows, and scan-area detection.
#include <gtest/gtest.h>

#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

namespace {

// What cdcCheckModel may change.
struct Out {
    int32_t pageMode = 0, useLum = 0, useChr = 1, disableBad = 0, fillBad = 1, cornerTop = 1, cornerBottom = 0;
    double range = 0.0;
    int32_t horizontal = 0, sideDiff = 0;
};

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        cdcClearModelProfiles();
        cdcDefaultBackgroundLumDiff(1, 8, 0, 0);
    }
    void TearDown() override { cdcClearModelProfiles(); }

    // cdcCheckModel on a background of value v with everything else given.
    Out Model(int32_t series, int32_t measured, int32_t v, int32_t H, int32_t LP = 0, int32_t rx = 300, int32_t ry = 300,
              uint16_t vid = 0x1111, uint16_t pid = 0x2222, int32_t internal = 1, Out o = Out{}, int32_t detectSide = 0,
              int32_t sideDiff = 0) {
        CDCBackgroundInfo bg{};
        bg.nDoGetBackgroundA = measured;
        bg.BackgroundValA = v;
        bg.DoDetectHorizontalA = H;
        bg.IsLinePairA = LP;
        bg.BackgroundChrDiffA = 30;
        bg.DoDetectSideA = detectSide;
        bg.nDoDetectSideDiffA = sideDiff;
        int32_t crop = 1, deskew = 1, shadow = 0, sw = 0, scanArea = 0;
        double dark = 0, et = 0, eb = 0, el = 0, er = 0, st = 0, sb = 0, sl = 0, sr = 0;
        cdcCheckModel(internal, vid, pid, series, 1, 0, &bg, 8, 3, rx, ry, 0, 0, &crop, &deskew, &shadow, &sw,
                      &o.disableBad, &o.fillBad, &o.pageMode, &o.useLum, &o.useChr, &o.cornerTop, &o.cornerBottom,
                      &scanArea, &o.range, &dark, &et, &eb, &el, &er, &st, &sb, &sl, &sr);
        o.horizontal = bg.DoDetectHorizontalA;
        o.sideDiff = bg.nDoDetectSideDiffA;
        return o;
    }
};

TEST_F(Profiles, SeriesComesFromInjectedRowsAndDefaultsToZero) {
    int32_t series = -1;
    cdcCheckSeries(0x1234, 0x5678, &series);
    EXPECT_EQ(series, 0);   // empty table
    ASSERT_EQ(cdcSetModelProfile(0x1234, 0x5678, 7, CDCMODEL_ForceBackgroundChr), 1);
    ASSERT_EQ(cdcSetModelProfile(0x1234, 0, 0, CDCMODEL_VendorWide | CDCMODEL_CSTypeDefault), 1);
    cdcCheckSeries(0x1234, 0x5678, &series);
    EXPECT_EQ(series, 7);
    cdcCheckSeries(0x1234, 0x9999, &series);
    EXPECT_EQ(series, 0);   // a vendor-wide row carries flags, not a series
    int32_t lum = 0, chr = 0;
    cdcCheckModelBg(1, 0x1234, 0x5678, 7, &lum, &chr);
    EXPECT_EQ(chr, 1);
    EXPECT_EQ(lum, 0);
    chr = 0;
    cdcCheckModelBg(0, 0x1234, 0x5678, 7, &lum, &chr);
    EXPECT_EQ(chr, 0);   // only with internal settings
    struct Case { int32_t type, expect; } cs[] = {{0, 25}, {64, 25}, {5, 5}};
    for (const auto &c : cs) {
        int32_t type = c.type, pass = 1;
        cdcCheckModelCS(0, 0x1234, 0x4444, 0, &type, nullptr, nullptr, &pass);
        EXPECT_EQ(type, c.expect) << c.type;
        EXPECT_EQ(pass, 1);
    }
    ASSERT_EQ(cdcSetModelProfile(0x1234, 0x5678, 3, 0), 1);   // replaced
    cdcCheckSeries(0x1234, 0x5678, &series);
    EXPECT_EQ(series, 3);
    EXPECT_EQ(cdcGetModelProfileCount(), 2);
}

TEST_F(Profiles, BgAdjustSeriesSeven) {
    struct Case { int32_t L, expect; int32_t v; } cases[] = {{22, 16, 40}, {20, 17, 40}, {17, 14, 40}, {45, 38, 200}};
    for (const auto &c : cases) {
        CDCBackgroundInfo bg{};
        bg.nDoGetBackgroundA = 1;
        bg.BackgroundValA = c.v;
        bg.BackgroundLumDiffA = c.L;
        bg.BackgroundLumVDiffA = c.L;
        cdcCheckModelBgAdjust(0, 1, 1, 1, 7, 0, 0, &bg);
        EXPECT_EQ(bg.BackgroundLumDiffA, c.expect) << c.L;
    }
    CDCBackgroundInfo bg{};
    bg.BackgroundLumDiffA = 10;
    bg.BackgroundLumVDiffA = 10;
    bg.DoDetectHorizontalA = 1;
    cdcCheckModelBgAdjust(0, 0, 1, 1, 0, 1, 0, &bg);   // rough crop
    EXPECT_EQ(bg.BackgroundLumDiffA, 32);
    EXPECT_EQ(bg.BackgroundLumVDiffA, 35);
}

TEST_F(Profiles, CheckModelRules) {
    EXPECT_EQ(Model(0, 1, 120, 1, 0, 400, 400).pageMode, 0);
    EXPECT_EQ(Model(0, 1, 120, 1, 0, 401, 300).pageMode, 1);
    EXPECT_EQ(Model(0, 1, 24, 1).useLum, 1);           // black with horizontal detection
    EXPECT_EQ(Model(0, 1, 25, 1).useLum, 0);           // dark without side information
    Out keep;
    keep.useLum = 1;
    EXPECT_EQ(Model(4, 1, 96, 1, 0, 300, 300, 1, 1, 1, keep).useLum, 1);
    EXPECT_EQ(Model(4, 1, 97, 1, 0, 300, 300, 1, 1, 1, keep).useLum, 0);
    const Out lp = Model(0, 1, 40, 1, 1);
    EXPECT_EQ(lp.fillBad, 0);
    EXPECT_EQ(lp.disableBad, 1);
    EXPECT_EQ(lp.useLum, 1);
    EXPECT_EQ(lp.useChr, 0);
    // Side range 0.06 keeps the side difference; more clears it.
    Out r;
    r.range = 0.06;
    EXPECT_EQ(Model(0, 1, 40, 1, 0, 300, 300, 1, 1, 1, r, 1, 1).sideDiff, 1);
    r.range = 0.0601;
    EXPECT_EQ(Model(0, 1, 40, 1, 0, 300, 300, 1, 1, 1, r, 1, 1).sideDiff, 0);
    // Profile flags of an injected row.
    cdcSetModelProfile(0x0A0A, 0x0B0B, 9, CDCMODEL_NoTopCorner | CDCMODEL_ForceHorizontal);
    const Out f = Model(9, 1, 20, 0, 0, 300, 300, 0x0A0A, 0x0B0B);
    EXPECT_EQ(f.cornerTop, 0);
    EXPECT_EQ(f.horizontal, 1);   // series 9 on black, and the forced flag
    EXPECT_EQ(f.useLum, 1);
    const Out light = Model(0, 1, 200, 0);
    EXPECT_DOUBLE_EQ(light.range, 0.06);
    EXPECT_EQ(light.cornerBottom, 1);
    EXPECT_EQ(light.disableBad, 0);
}

std::vector<std::vector<uint8_t>> GrayLines(std::initializer_list<int> values, int w = 8) {
    std::vector<std::vector<uint8_t>> l;
    for (int v : values) l.emplace_back(static_cast<size_t>(w), static_cast<uint8_t>(v));
    return l;
}

TEST(ScanArea, UniformRunsAtTopAndBottom) {
    // Rows 5..19 at 200: the bottom run starts at 5, scan height 4.
    std::vector<int> vals;
    for (int i = 0; i < 20; ++i) vals.push_back(i < 5 ? 10 + 20 * i : 200);
    std::vector<std::vector<uint8_t>> lines;
    for (int v : vals) lines.emplace_back(8, static_cast<uint8_t>(v));
    std::vector<const uint8_t *> rows;
    for (auto &l : lines) rows.push_back(l.data());
    int32_t h = -1;
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 0, &h), 1);
    EXPECT_EQ(h, 4);
    // Rows 0..4 at 200, the others differ: the top starts at line 6.
    std::vector<std::vector<uint8_t>> top;
    for (int i = 0; i < 20; ++i) top.emplace_back(8, static_cast<uint8_t>(i < 5 ? 200 : 20 + 7 * i));
    std::vector<const uint8_t *> trows;
    for (auto &l : top) trows.push_back(l.data());
    EXPECT_EQ(cdcDetectScanAreaVertical(trows.data(), 8, 1, 0, 8, 20, 8, 1, 0, 0, &h), 1);
    EXPECT_EQ(h, 6);
    // A height not above the minimum gives the no-detection value.
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 4, &h), 1);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 16, 1, 0, 8, 20, 8, 0, 0, 0, &h), -4);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 2, 0, 8, 20, 8, 1, 0, 0, &h), -4);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 0, nullptr), -2);
}

// Lines that all differ (a page whose document reaches the outermost
// lines): no run of identical lines, so nothing is taken off at either end.
// A run of the outermost two lines is the shortest that counts.
TEST(ScanArea, OnlyTheReferenceLineIsNoRun) {
    std::vector<std::vector<uint8_t>> lines;
    for (int i = 0; i < 20; ++i) lines.emplace_back(8, static_cast<uint8_t>(10 + 11 * i));
    std::vector<const uint8_t *> rows;
    for (auto &l : lines) rows.push_back(l.data());
    int32_t h = -1;
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 0, &h), 1);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 1, 0, 0, &h), 1);
    EXPECT_EQ(h, 0);
    lines[18] = lines[19];
    rows[18] = lines[18].data();
    EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 0, &h), 1);
    EXPECT_EQ(h, 17);
}

TEST(ScanArea, NoiseTolerancesByLevel) {
    struct Case { int level, noise; bool uniform; } cases[] = {{200, 5, true}, {200, 6, false}, {120, 4, true},
                                                               {120, 5, false}, {80, 2, true}, {80, 3, false}};
    for (const auto &c : cases) {
        std::vector<std::vector<uint8_t>> lines;
        for (int i = 0; i < 20; ++i) {
            std::vector<uint8_t> l(8, static_cast<uint8_t>(i < 5 ? 10 + 3 * i : c.level));
            if (i >= 5 && i < 19 && i % 2) l[1] = static_cast<uint8_t>(c.level + c.noise);
            lines.push_back(l);
        }
        std::vector<const uint8_t *> rows;
        for (auto &l : lines) rows.push_back(l.data());
        int32_t h = -1;
        cdcDetectScanAreaVertical(rows.data(), 8, 1, 0, 8, 20, 8, 0, 0, 0, &h);
        // Too much noise breaks the run at the last noisy line (17).
        EXPECT_EQ(h, c.uniform ? 4 : 17) << c.level << " +" << c.noise;
    }
}

// A light backing above (or below) a turned near-paper document: a few
// levels of noise, no line that changes across the whole width. Its rows
// are uniform by the tolerances above, but beside the document the backing
// carries on, so it is no padding and stays in the scan area. Padding, a
// constant fill that the scanned lines differ from over the whole width,
// is still taken off. A darker backing is left in place where it ends on
// a level document edge (cut, that edge would be the scan area's first
// line), and where its lines differ from each other as scanned lines do.
TEST(ScanArea, ALightBackingAboveADocumentIsNotPadding) {
    constexpr int W = 240, H = 160, kMin = 40;  // kMin as for 20 dpi: an inch of lines is 20
    struct Case {
        int backing, paper, padding, padLines, channels;
        bool isTop;
        int expect;
        bool level = false;  // the document's edge runs level instead of turned
    } cases[] = {
        {225, 236, -1, 0, 1, true, 0},        // clean light backing, paper 11 above: nothing cut
        {238, 229, -1, 0, 3, true, 0},        // paper below the backing, colour
        {228, 240, -1, 0, 1, false, H},       // the same at the bottom
        {225, 236, 255, 12, 1, true, 13},     // a white fill above the backing: the fill goes
        {225, 236, 0, 9, 3, false, H - 10},   // a black fill below it, colour
        {225, 236, 226, 12, 1, true, 0},      // a fill at the backing's own level is left as backing
        {150, 236, -1, 0, 1, true, 0, true},  // mid-gray backing above a level document: nothing cut
        {175, 236, -1, 0, 3, true, 0, true},  // the same in colour
        {150, 236, 0, 9, 1, true, 10, true},  // a black fill above that backing still goes
        // Above a turned document the run ends at the corner; its lines differ from each other by the
        // sensor's noise, so it was scanned and stays. A fill there still goes.
        {150, 236, -1, 0, 1, true, 0},
        {150, 236, 0, 9, 1, true, 10},
    };
    for (const auto &c : cases) {
        std::vector<std::vector<uint8_t>> lines(H, std::vector<uint8_t>(static_cast<size_t>(W) * c.channels));
        uint32_t rng = 12345;
        for (int y = 0; y < H; ++y) {
            // Distance from the image's end the document is nearest to.
            const int d = c.isTop ? y : H - 1 - y;
            for (int x = 0; x < W; ++x) {
                rng = rng * 1103515245u + 12345u;
                const int noise = static_cast<int>((rng >> 16) % 7) - 3;  // -3..3
                // A document turned about 8 degrees: its corner 40 lines in at
                // x = 120, its edges rising one line in seven to either side.
                // It stays 30 columns clear of each side.
                const bool inDoc = x >= 30 && x < W - 30 && d >= 40 + (c.level ? 0 : std::abs(x - 120) / 7);
                int v = (inDoc ? c.paper : c.backing) + noise;
                if (d < c.padLines) v = c.padding;
                for (int ch = 0; ch < c.channels; ++ch)
                    lines[y][static_cast<size_t>(x) * c.channels + ch] = static_cast<uint8_t>(v - 2 * ch);
            }
        }
        std::vector<const uint8_t *> rows;
        for (auto &l : lines) rows.push_back(l.data());
        int32_t h = -1;
        EXPECT_EQ(cdcDetectScanAreaVertical(rows.data(), 8, c.channels, 0, W, H, W * c.channels, c.isTop ? 1 : 0, 0,
                                            kMin, &h),
                  1);
        EXPECT_EQ(h, c.expect) << "backing " << c.backing << " paper " << c.paper << " fill " << c.padding << " x"
                               << c.padLines << (c.isTop ? " top" : " bottom");
    }
}

}  // namespace
