// Page records and page settings: the deletes and the side reset, the two
// background defaults, a stored background, the scan information with its
// top extension, the kept lines and the page hand-out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "support/debug_scope.h"

namespace {

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        cdcDefaultBackgroundLumDiff(1, 8, 0, 0);
        cdcDefaultBackgroundColor(1, 8, 0, 0, 0, 0, nullptr, nullptr, nullptr);
        cdcResetCDC();
        set = cdcGetRecordSet();
    }
    void TearDown() override { cdcResetCDC(); }

    uint8_t *Block(size_t n, uint8_t fill = 0) {
        auto *p = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, n, 0));
        std::memset(p, fill, n);
        return p;
    }

    // A strip call's scan information with everything but the geometry 0.
    int32_t ScanInfo(int side, int width, int stride, int dpi = 300, int hasIR = 0, int irStride = 0,
                     double comp = 0.0, double darkBorder = 0.0, int deskew = 0, int switchBg = 0) {
        return cdcSetScanInfo(side, 0, 0, 1, 1, deskew, switchBg, 0, 0, hasIR, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                              nullptr, &set->bg, &set->in, &set->info, width, stride, dpi, dpi, irStride, 0.04,
                              darkBorder, 0, 0, 0, 0, 0, comp, 0, 0, 0, 0, 0.02, 0.02, 0.02, 0.02, 0, 0, 0, 0, 0);
    }

    CDCRecordSet *set = nullptr;
};

TEST_F(Records, DeleteCDCInfoClearsThePageAndKeepsWhatLivesAcrossPages) {
    set->info.dAngleLastA = 2.5;
    set->info.dAngleLastB = -1.25;
    set->info.RequestHeightLast = 31;
    set->info.nBorderPosLast[3] = 9;
    set->info.DoCrop = 1;
    set->info.nBorderPos_B_Y = 500;
    set->info.pEdge = Block(64);
    set->info.pEdgeOrigin = set->info.pEdge + 8;
    cdcDeleteCDCInfo(&set->info);
    EXPECT_EQ(set->info.nDocPos_Top, -1);
    EXPECT_EQ(set->info.nDocPos_Left, -1);
    EXPECT_EQ(set->info.nDocPos_Right, -1);
    EXPECT_EQ(set->info.nDocPos_Bottom, -1);
    EXPECT_EQ(set->info.fSmpScaleX, 1.0f);
    EXPECT_EQ(set->info.fSmpScaleY, 1.0f);
    EXPECT_EQ(set->info.pEdge, nullptr);
    EXPECT_EQ(set->info.pEdgeOrigin, nullptr);
    EXPECT_EQ(set->info.DoCrop, 0);
    EXPECT_EQ(set->info.nBorderPos_B_Y, 0);
    EXPECT_EQ(set->info.dAngleLastA, 2.5);
    EXPECT_EQ(set->info.dAngleLastB, -1.25);
    EXPECT_EQ(set->info.RequestHeightLast, 31);
    EXPECT_EQ(set->info.nBorderPosLast[3], 9);
}

TEST_F(Records, DeleteInputInfoFreesOnlyTheCurrentSidesExtension) {
    set->in.pTopExImageA = Block(10);
    set->in.nTopExImageALines = 1;
    set->in.pTopExImageB = Block(10);
    set->in.pTopExIRImageB = Block(10);
    set->in.nTopExImageBLines = 1;
    set->in.pTopImageBNext = Block(10);
    set->in.nTopImageBNextLines = 1;
    set->in.IsRearSide = 1;
    cdcDeleteInputInfo(&set->in);
    EXPECT_NE(set->in.pTopExImageA, nullptr);
    EXPECT_EQ(set->in.nTopExImageALines, 1);
    EXPECT_EQ(set->in.pTopExImageB, nullptr);
    EXPECT_EQ(set->in.pTopExIRImageB, nullptr);
    EXPECT_EQ(set->in.nTopExImageBLines, 0);
    EXPECT_NE(set->in.pTopImageBNext, nullptr);   // the next page's top survives
}

// The page records of both sides, byte for byte (padding included: the
// resets assign fields, so untouched bytes compare equal).
struct SideRecords {
    CDCBackgroundInfo bg;
    CDCIn in;
    CDCInfo info;
};

SideRecords Snapshot(const CDCRecordSet *set) {
    SideRecords r;
    std::memcpy(&r.bg, &set->bg, sizeof r.bg);
    std::memcpy(&r.in, &set->in, sizeof r.in);
    std::memcpy(&r.info, &set->info, sizeof r.info);
    return r;
}

::testing::AssertionResult SameRecords(const SideRecords &a, const CDCRecordSet *set) {
    const SideRecords b = Snapshot(set);
    const char *differs = std::memcmp(&a.bg, &b.bg, sizeof a.bg) != 0     ? "background record"
                          : std::memcmp(&a.in, &b.in, sizeof a.in) != 0   ? "input record"
                          : std::memcmp(&a.info, &b.info, sizeof a.info) != 0 ? "page info record"
                                                                              : nullptr;
    if (differs == nullptr) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the " << differs << " differs";
}

// A side's state as the engine leaves it after a page: its measured
// background stored, its skew remembered, its page under way. The padding
// mode and colour belong to both sides and to no reset: they are passed on
// as the record holds them, whatever an earlier test in this process set.
void UseSide(CDCRecordSet *set, int side, int32_t value) {
    std::vector<int32_t> comp(40, value / 10), line(16, value);
    const CDCBackgroundInfo &bg = set->bg;
    ASSERT_EQ(cdcSetBackgroundInfo(side, 1, 0, 1, comp.data(), 40, 1, line.data(), 16, &set->bg, &set->in, value,
                                   20 + side, 24, 1, -1, 40, value - 3, value + 3, bg.DoPadColor, bg.PaddedColorR,
                                   bg.PaddedColorG, bg.PaddedColorB),
              1);
    (side == 0 ? set->info.dAngleLastA : set->info.dAngleLastB) = 4.0 + side;
    (side == 0 ? set->in.IsNewPageA : set->in.IsNewPageB) = 0;
}

TEST_F(Records, FrontResetLeavesTheRearSide) {
    // A fresh engine with the luminance default 30, then the rear side used.
    cdcDefaultBackgroundLumDiff(1, 8, 1, 30);
    cdcResetCDC();
    const SideRecords fresh = Snapshot(set);
    UseSide(set, 1, 77);
    const SideRecords rearUsed = Snapshot(set);
    ASSERT_FALSE(SameRecords(fresh, set));
    // Using the front and resetting it again gives the state before: the
    // front as fresh, the rear exactly as its page left it.
    UseSide(set, 0, 120);
    ASSERT_FALSE(SameRecords(rearUsed, set));
    cdcResetInfo(0, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    EXPECT_TRUE(SameRecords(rearUsed, set));
    // Resetting the rear as well returns the whole engine to fresh.
    cdcResetInfo(1, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    EXPECT_TRUE(SameRecords(fresh, set));
}

TEST_F(Records, RearResetLeavesTheFrontSide) {
    cdcResetCDC();
    const SideRecords fresh = Snapshot(set);
    UseSide(set, 0, 140);
    const SideRecords frontUsed = Snapshot(set);
    UseSide(set, 1, 60);
    cdcResetInfo(1, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    EXPECT_TRUE(SameRecords(frontUsed, set));
    cdcResetInfo(0, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    EXPECT_TRUE(SameRecords(fresh, set));
}

TEST_F(Records, TerminateStateOnlyWithAReferFrontOption) {
    set->info.nCSTerminateState = 7;
    cdcSetCSTerminateState(3);
    EXPECT_EQ(set->info.nCSTerminateState, 7);
    set->info.DoDeskewReferFront = 1;
    cdcSetCSTerminateState(3);
    EXPECT_EQ(set->info.nCSTerminateState, 3);
}

TEST(BackgroundDefaults, LumDiffRule) {
    struct Case { int32_t depth, enable, diff, expected; } cases[] = {
        {8, 1, 5, 8}, {8, 1, 0, 18}, {8, 0, 40, 18}, {8, 1, 300, 255}, {8, 1, 40, 40}, {0, 1, 77, 40},
    };
    for (const auto &c : cases)   // the depth-0 row keeps the previous value (40)
        EXPECT_EQ(cdcDefaultBackgroundLumDiff(1, c.depth, c.enable, c.diff), c.expected)
            << c.depth << "/" << c.enable << "/" << c.diff;
    EXPECT_EQ(cdcDefaultBackgroundLumDiff(0, 0, 0, 0), 40);
    cdcDefaultBackgroundLumDiff(1, 8, 0, 0);
}

TEST(BackgroundDefaults, ColourRule) {
    int32_t en = -1, user = -1, black = -1;
    EXPECT_EQ(cdcDefaultBackgroundColor(1, 8, 1, -1, 1, 1, &en, &user, &black), 255);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(user, 1);
    EXPECT_EQ(black, 1);
    EXPECT_EQ(cdcDefaultBackgroundColor(1, 8, 1, 300, 0, 0, nullptr, nullptr, nullptr), 255);
    EXPECT_EQ(cdcDefaultBackgroundColor(1, 8, 1, 60, 0, 0, nullptr, nullptr, nullptr), 60);
    EXPECT_EQ(cdcDefaultBackgroundColor(0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr), 60);
    EXPECT_EQ(cdcDefaultBackgroundColor(1, 8, 0, 100, 1, 1, &en, &user, &black), 255);
    EXPECT_EQ(en, 0);
    EXPECT_EQ(user, 0);
    EXPECT_EQ(black, 0);
}

TEST_F(Records, StoredBackgroundSideDifferenceAndLinePairGuard) {
    std::vector<int32_t> comp(40, 3);
    // Side values within max(28, 0.6 * diff) of the background.
    EXPECT_EQ(cdcSetBackgroundInfo(0, 1, 1, 1, comp.data(), 40, 1, nullptr, 0, &set->bg, &set->in, 200, 20, 20, 1,
                                   -1, 30, 172, 228, 1, 10, 20, 30),
              1);
    EXPECT_EQ(set->bg.nDoDetectSideDiffA, 1);
    EXPECT_EQ(set->bg.IsLinePairA, 0);   // no line given: not a line pair
    EXPECT_EQ(set->bg.BackgroundValA, 200);
    EXPECT_EQ(set->bg.pBgPixelCompA[39], 3);
    EXPECT_EQ(set->bg.PaddedColorB, 30);
    EXPECT_EQ(set->in.IsNewPageA, 1);
    std::vector<int32_t> line(16, 90);
    EXPECT_EQ(cdcSetBackgroundInfo(1, 1, 0, 1, nullptr, 8, 1, line.data(), 16, &set->bg, &set->in, 200, 20, 20, 0,
                                   0, 30, 171, 200, 0, 0, 0, 0),
              1);
    EXPECT_EQ(set->bg.nDoDetectSideDiffB, 0);   // 29 away from the left value
    EXPECT_EQ(set->bg.IsLinePairB, 1);
    EXPECT_EQ(set->bg.pBgLineStripB, set->bg.pBgLineB + 16);
    EXPECT_EQ(set->bg.pBgLineStripB[15], 90);
    EXPECT_EQ(set->bg.pBgPixelCompB[7], 0);
}

TEST_F(Records, ScanInfoOptions) {
    qxtest::DebugScope dbg("cdc_scaninfo", 0x80000001u);
    struct Case { double comp, stored; bool warns; } cases[] = {{0.5, 0.5, true}, {-0.7, -0.5, true}, {0.0, 0.0, false},
                                                                 {0.49, 0.49, false}};
    for (const auto &c : cases) {
        ASSERT_EQ(ScanInfo(0, 100, 100, 300, 0, 0, c.comp), 1);
        EXPECT_EQ(set->info.dExtraCropCompensation, c.stored) << c.comp;
    }
    EXPECT_NE(dbg.log().find("ABS(pInfo->dExtraCropCompensation) > CDCExtraCroppingSize"), std::string::npos);
    ScanInfo(0, 100, 100, 300, 0, 0, 0, 0, 1);
    EXPECT_EQ(set->info.nDoCropWithinImage, 0);   // deskew forces it off
    EXPECT_EQ(set->in.dEOPGap, 0.08);             // raised to the minimum gap
}

TEST_F(Records, ScanInfoDarkBorderAndSwitchBackgroundFollowTheBackground) {
    struct Case { int bg; double extra; int effective; } cases[] = {{91, 0.1, 0}, {90, 0.0, 0}, {65, 0.0, 0},
                                                                     {64, 0.0, 1}};
    for (const auto &c : cases) {
        set->bg.nDoGetBackgroundA = 1;
        set->bg.BackgroundValA = set->bg.BackgroundValLA = set->bg.BackgroundValRA = c.bg;
        ASSERT_EQ(ScanInfo(0, 100, 100, 300, 0, 0, 0, 0.1, 0, 1), 1);
        EXPECT_DOUBLE_EQ(set->info.ExtraCropT, c.extra) << c.bg;
        EXPECT_DOUBLE_EQ(set->info.ExtraCropR, c.extra) << c.bg;
        EXPECT_EQ(set->info.nDoSwitchBgEffective, c.effective) << c.bg;
    }
}

TEST_F(Records, ScanInfoRefusesAChangeOfInfraredOnAContinuingPage) {
    ASSERT_EQ(ScanInfo(1, 100, 100, 300, 1, 100), 1);   // first strip of the rear page, with IR
    EXPECT_EQ(set->in.IsNewPage, 1);
    EXPECT_EQ(ScanInfo(1, 100, 100, 300, 0, 0), -2);
    EXPECT_EQ(set->info.nStateErrorB, 1);
    EXPECT_EQ(set->info.nStateErrorA, 0);
}

TEST_F(Records, TopExtensionJoinsKeptStripLinesAndNextPageTop) {
    const int w = 40, stride = 48;
    set->in.IsRearSide = 0;
    set->in.IsPageMode = 0;
    ASSERT_EQ(ScanInfo(0, w, stride), 1);   // geometry of the page
    std::vector<uint8_t> strip(static_cast<size_t>(stride) * 30);
    std::vector<const uint8_t *> rows(30);
    for (int y = 0; y < 30; ++y) {
        std::memset(&strip[static_cast<size_t>(y) * stride], 100 + y, stride);
        rows[y] = &strip[static_cast<size_t>(y) * stride];
    }
    // The next page's top: 30 lines; the previous strip's last lines: 10.
    ASSERT_EQ(cdcSetTopImageNext(&set->in, rows.data(), 30, stride, nullptr, 0, stride), 1);
    ASSERT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), w, 30, stride, nullptr, 0, stride), 1);
    EXPECT_EQ(set->in.nTopExImageANextLines, 10);   // a quarter of the width
    ASSERT_EQ(ScanInfo(0, w, stride), 1);
    EXPECT_EQ(set->in.nTopExImageALines, 40);
    EXPECT_EQ(set->in.nTopNextLinesUsed, 30);
    EXPECT_EQ(set->in.pTopExImageA[0], 120);                          // kept strip lines first
    EXPECT_EQ(set->in.pTopExImageA[static_cast<size_t>(10) * stride], 100);   // then the next page's top
    EXPECT_EQ(set->in.pTopImageANext, nullptr);
    EXPECT_EQ(set->in.nTopExImageAStride, stride);
}

TEST_F(Records, KeptLinesOfAnotherStrideAreDropped) {
    const int w = 40;
    ASSERT_EQ(ScanInfo(0, w, 40), 1);
    std::vector<uint8_t> strip(40 * 20, 7);
    std::vector<const uint8_t *> rows(20);
    for (int y = 0; y < 20; ++y) rows[y] = &strip[static_cast<size_t>(y) * 40];
    ASSERT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), w, 20, 40, nullptr, 0, 40), 1);
    ASSERT_EQ(cdcSetTopImageNext(&set->in, rows.data(), 20, 40, nullptr, 0, 40), 1);
    // The next strip comes with 64 bytes per line: the 40-byte lines must not
    // be read as 64-byte lines.
    ASSERT_EQ(ScanInfo(0, w, 64), 1);
    EXPECT_EQ(set->in.pTopExImageA, nullptr);
    EXPECT_EQ(set->in.nTopExImageALines, 0);
    EXPECT_EQ(set->in.nTopNextLinesUsed, 0);
    // And a strip of another width drops them too.
    std::vector<uint8_t> wide(64 * 20, 9);
    std::vector<const uint8_t *> wideRows(20);
    for (int y = 0; y < 20; ++y) wideRows[y] = &wide[static_cast<size_t>(y) * 64];
    ASSERT_EQ(cdcSetTopImageNext(&set->in, wideRows.data(), 20, 64, nullptr, 0, 64), 1);
    ASSERT_EQ(ScanInfo(0, 32, 64), 1);
    EXPECT_EQ(set->in.nTopExImageALines, 0);
}

TEST_F(Records, KeptLinesNeedTheInfraredPlaneOfAnInfraredPage) {
    ASSERT_EQ(ScanInfo(0, 40, 40, 300, 1, 40), 1);
    std::vector<uint8_t> strip(40 * 8, 1);
    std::vector<const uint8_t *> rows(8);
    for (int y = 0; y < 8; ++y) rows[y] = &strip[static_cast<size_t>(y) * 40];
    EXPECT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), 40, 8, 40, nullptr, 0, 40), -2);
    EXPECT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), 40, 8, 40, strip.data(), 40, 40), 1);
    EXPECT_EQ(set->in.nTopExImageANextLines, 8);
    EXPECT_NE(set->in.pTopExIRImageANext, nullptr);
    set->in.IsPageMode = 1;   // page mode keeps nothing
    EXPECT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), 40, 8, 40, strip.data(), 40, 40), 1);
    EXPECT_EQ(set->in.pTopExImageANext, nullptr);
}

TEST_F(Records, PageHandOutReordersChannels) {
    struct Case { int srcSeq, dstSeq, dstSize; uint8_t expect[4]; } cases[] = {
        {3, 1, 3, {3, 2, 1, 0}},   // BGR to RGB swaps bytes 0 and 2
        {1, 2, 4, {1, 2, 3, 1}},   // RGB to RGBA: alpha from source byte 0
        {1, 1, 3, {1, 2, 3, 0}},   // equal codes copy
    };
    for (const auto &c : cases) {
        const int w = 5, h = 3;
        std::vector<uint8_t> src(static_cast<size_t>(w) * 3 * h);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(1 + i % 3);
        std::vector<const uint8_t *> rows(h);
        for (int y = 0; y < h; ++y) rows[y] = &src[static_cast<size_t>(y) * w * 3];
        std::vector<uint8_t> dst(static_cast<size_t>(w) * 4 * h, 0);
        set->info.SampleWidth = 9;
        ASSERT_EQ(cdcResetCDCPage_2D(rows.data(), dst.data(), 8, 3, c.srcSeq, c.dstSeq, w, h, w * 3, w * c.dstSize,
                                     nullptr, nullptr, 0, 0),
                  1);
        for (int i = 0; i < c.dstSize; ++i)
            EXPECT_EQ(dst[static_cast<size_t>(w * c.dstSize) * 2 + static_cast<size_t>(4 * c.dstSize) + i], c.expect[i])
                << c.srcSeq << "->" << c.dstSeq << " byte " << i;
        EXPECT_EQ(set->info.SampleWidth, 0);   // the page records were emptied
    }
}

TEST_F(Records, PageHandOutRefusals) {
    std::vector<uint8_t> src(64, 1), dst(64, 0);
    const uint8_t *rows[2] = {src.data(), src.data() + 32};
    struct Case { long bits, ch, dstSeq, dstStride; int ret; } cases[] = {
        {16, 3, 3, 32, -4}, {8, 2, 3, 32, -2}, {8, 3, 0, 32, -4}, {8, 3, 2, 8, -2},   // 8 bytes cannot hold 4 RGBA
    };
    for (const auto &c : cases) {
        set->info.SampleWidth = 9;
        EXPECT_EQ(cdcResetCDCPage_2D(rows, dst.data(), c.bits, c.ch, 1, c.dstSeq, 4, 2, 32, c.dstStride, nullptr, nullptr,
                                     0, 0),
                  c.ret);
        EXPECT_EQ(set->info.SampleWidth, 9);   // refused calls keep the records
    }
    // Source code 4 (BGRA) names a fourth byte that three channels lack.
    EXPECT_EQ(cdcResetCDCPage_2D(rows, dst.data(), 8, 3, 4, 1, 4, 2, 32, 32, nullptr, nullptr, 0, 0), -2);
    // No source rows: nothing copied, the records still emptied.
    EXPECT_EQ(cdcResetCDCPage_2D(nullptr, dst.data(), 8, 3, 1, 3, 4, 2, 32, 32, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(set->info.SampleWidth, 0);
    EXPECT_EQ(cdcResetCDCPage(src.data(), dst.data(), 8, 1, 0, 0, 32, 2, 32, 32, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(dst[40], 1);
}

TEST(BottomCorner, ExtraLinesBelowTheStrip) {
    CDCInfo info{};
    info.nBorderPos_B_X = 500;
    info.nBorderPos_B_Y = 990;
    info.nBorderPos_L_X = 100;
    info.nBorderPos_L_Y = 800;
    info.nBorderPos_R_X = 900;
    info.nBorderPos_R_Y = 700;
    int32_t extra = -1;
    cdcFindBottomCorner(&info, 1.0, &extra, 1000, 1000);
    EXPECT_EQ(extra, 0);   // under 1.5 degrees
    cdcFindBottomCorner(&info, 5.0, &extra, 1000, 1000);
    // Hand computation of the intersection row for +5 degrees.
    const double t = std::tan(-5.0 * 0.01745329), k = -1.0 / t;
    const double yb = 999, xb = 525, xs = 90, ys = 800;
    const int y = static_cast<int>(((yb - t * xb) * (-k) + (ys - k * xs) * t) / (t - k));
    EXPECT_EQ(extra, y > 1000 ? y - 1000 + 2 : 0);
    EXPECT_GT(extra, 0);
}

// At 600 dpi (sample scale 6) the margins are twice those at 300 dpi; a
// bottom border within four analysis rows of the strip's end is the strip's
// end itself: the rise is taken from the far side and 0.48 inch is added.
// A corner in sight is asked for with 0.08 inch below it.
TEST(BottomCorner, ADocumentRunningOnBelowTheStrip) {
    CDCInfo info{};
    info.fSmpScaleX = info.fSmpScaleY = 6.0f;
    info.nBorderPos_L_X = 300, info.nBorderPos_L_Y = 2000;
    info.nBorderPos_R_X = 5200, info.nBorderPos_R_Y = 1800;
    info.nBorderPos_B_X = 2700;
    const int32_t height = 7000, width = 5600;
    const double t = std::tan(-2.0 * 0.01745329), k = -1.0 / t;
    const auto corner = [&](double yb, double xb) {
        return static_cast<int>(((yb - t * xb) * (-k) + (info.nBorderPos_L_Y - k * (info.nBorderPos_L_X - 20)) * t) /
                                (t - k));
    };
    struct Case {
        const char *what;
        int32_t bottomY;
        int expected;
    } cases[] = {
        {"edge in sight", 6900, corner(6950, 2750) - height + 2 + 48},
        {"runs on", height - 10, corner(height - 1, 5220) - height + 2 + 288},
        // 7000 lines hold 1166 whole analysis rows (6996 lines): four rows
        // above the last of them is the band's edge.
        {"runs on, a partial last row", 6996 - 24, corner(height - 1, 5220) - height + 2 + 288},
    };
    for (const auto &c : cases) {
        info.nBorderPos_B_Y = c.bottomY;
        int32_t extra = -1;
        cdcFindBottomCorner(&info, 2.0, &extra, width, height);
        EXPECT_EQ(extra, std::max(c.expected, 0)) << c.what;
    }
}

}  // namespace

namespace {

TEST(CarrierSheetSize, RearTakesTheFrontsSize) {
    struct Case { long rotation; int32_t w, h; } cases[] = {{90, 1400, 1000}, {180, 1000, 1400}};
    for (const auto &c : cases) {
        cdcResetCDC();
        CDCRecordSet *set = cdcGetRecordSet();
        set->in.XResolution = set->in.YResolution = 300;
        set->info.DoCropReferFront = 1;
        set->info.nCSTerminateState = 0;
        set->out.IsSameOrientationCS = 1;   // the front page: orientation 0, 1000 x 1400
        set->out.OutWidthCS = 1000;
        set->out.OutHeightCS = 1400;
        set->in.IsRearSide = 1;
        int32_t w = 0, h = 0;
        cdcGetCSOutputImageSize(0, 1200, 1600, 0, c.rotation, &w, &h);
        EXPECT_EQ(set->out.nRotateAngle, c.rotation);
        EXPECT_EQ(w, c.w) << c.rotation;
        EXPECT_EQ(h, c.h) << c.rotation;
        EXPECT_EQ(set->out.OutWidth, c.w);
        EXPECT_EQ(set->info.nDoCropWithinImage, 0);   // the caller's flag is put back
    }
    cdcResetCDC();
}

}  // namespace

// Lines of a region offset by x inside a caller's page whose stride is x
// plus the line's pixels: the last line ends the page at its pixels, x
// bytes before its stride does. The plain hand-out copy and the kept lines
// read each line's pixels only and clear the rest of their own lines.
TEST_F(Records, CopiesReadOnlyTheLinesPixels) {
    const int w = 20, h = 6, x = 7;
    struct Copy {
        const char *what;
        long channels;
    } copies[] = {{"gray", 1}, {"colour, same order", 3}};
    for (const auto &c : copies) {
        SCOPED_TRACE(c.what);
        const size_t lineBytes = static_cast<size_t>(w) * static_cast<size_t>(c.channels);
        const size_t srcStride = static_cast<size_t>(x) * static_cast<size_t>(c.channels) + lineBytes;
        const size_t bytes = (h - 1) * srcStride + srcStride;   // exactly up to the last pixel
        std::unique_ptr<uint8_t[]> page(new uint8_t[bytes]);
        for (size_t i = 0; i < bytes; ++i) page[i] = static_cast<uint8_t>(1 + i % 251);
        std::vector<const uint8_t *> rows(h);
        for (int y = 0; y < h; ++y) rows[y] = page.get() + y * srcStride + static_cast<size_t>(x) * c.channels;
        std::vector<uint8_t> dst(srcStride * h, 0xEE);
        ASSERT_EQ(cdcResetCDCPage_2D(rows.data(), dst.data(), 8, c.channels, 1, 1, w, h, static_cast<long>(srcStride),
                                     static_cast<long>(srcStride), nullptr, nullptr, 0, 0),
                  1);
        for (int y = 0; y < h; ++y) {
            const uint8_t *d = dst.data() + y * srcStride;
            EXPECT_EQ(std::memcmp(d, rows[y], lineBytes), 0) << "line " << y;
            for (size_t i = lineBytes; i < srcStride; ++i) EXPECT_EQ(d[i], 0) << "line " << y << " byte " << i;
        }
        set->in.IsRearSide = 0;
        set->in.IsPageMode = 0;
        ASSERT_EQ(cdcSetTopImageNext(&set->in, rows.data(), h, static_cast<int32_t>(srcStride), nullptr, 0,
                                     static_cast<int32_t>(lineBytes)),
                  1);
        ASSERT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), 4 * h, h, static_cast<int32_t>(srcStride), nullptr, 0,
                                       static_cast<int32_t>(lineBytes)),
                  1);
        ASSERT_EQ(set->in.nTopImageANextLines, h);
        ASSERT_EQ(set->in.nTopExImageANextLines, h);
        for (const uint8_t *kept : {set->in.pTopImageANext, set->in.pTopExImageANext}) {
            const uint8_t *last = kept + (h - 1) * srcStride;
            EXPECT_EQ(std::memcmp(last, rows[h - 1], lineBytes), 0);
            for (size_t i = lineBytes; i < srcStride; ++i) EXPECT_EQ(last[i], 0) << "byte " << i;
        }
        cdcResetCDC();
    }
}
