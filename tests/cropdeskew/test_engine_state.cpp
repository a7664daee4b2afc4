// The crop-deskew engine's control state: flag setters, clamped background
// steps, bad-pixel settings, setting pairs, record copies and the resets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "support/debug_scope.h"

namespace {

// The engine's state is global and outlives a test, so the fixture resets it on both sides: each
// test starts from cleared settings and leaves none of its own to the next one.
class EngineState : public ::testing::Test {
protected:
    void SetUp() override { cdcResetCDC(); }
    void TearDown() override { cdcResetCDC(); }
};

TEST_F(EngineState, FlagSettersTakeAnyNonZeroAsOne) {
    // The low 32 bits of 1L << 40 are all zero, so a setter that narrowed the value to int before
    // testing it would store 0. The row relies on a 64-bit long.
    struct Case { long value; int stored; } cases[] = {{5, 1}, {-1, 1}, {0, 0}, {1L << 40, 1}};
    for (const auto &c : cases) {
        cdcSetPageMode(c.value);
        cdcSetSwitchBgMode(c.value);
        EXPECT_EQ(cdcGetPageMode(), c.stored) << c.value;
        EXPECT_EQ(cdcGetSwitchBgMode(), c.stored) << c.value;
    }
    cdcBeginPage(7);
    EXPECT_EQ(cdcIsPageInProgress(1), 1);
    EXPECT_EQ(cdcIsPageInProgress(0), 0);
    // The rear side is already in progress from side 7. Side -3 begins it again and side 9 ends
    // it, so a single end clears the flag however often the page was begun.
    cdcBeginPage(-3);   // any non-zero side is the rear side
    cdcEndPage(9);
    EXPECT_EQ(cdcIsPageInProgress(1), 0);
}

TEST_F(EngineState, BackgroundStepsAreClampedWithWarnings) {
    qxtest::DebugScope dbg("cdc_steps", 0x80000009u);
    // Each step is one past its limit (24 for luminance, 48 for black luminance, 16 for chroma),
    // which gives five warnings.
    cdcAdjustBgSettings(1, 25, -25, 49, -49, 17);
    const CDCBgSteps rear = cdcGetBgSettings(1), front = cdcGetBgSettings(0);
    EXPECT_EQ(rear.nLumDiffStep, 24);
    EXPECT_EQ(rear.nLumVDiffStep, -24);
    EXPECT_EQ(rear.nBlackLumDiffStep, 48);
    EXPECT_EQ(rear.nBlackLumVDiffStep, -48);
    EXPECT_EQ(rear.nChrDiffStep, 16);
    EXPECT_EQ(front.nLumDiffStep, 0);
    // Here 30, -60 and 17 are clamped, while -3 and 48 pass because a step equal to its limit is
    // allowed. That adds three warnings to the earlier five, hence 8 below.
    QXCDCAdjustBgSettings(5, 30, -3, -60, 48, 17);
    const CDCBgSteps r2 = cdcGetBgSettings(1);
    EXPECT_EQ(r2.nLumDiffStep, 24);
    EXPECT_EQ(r2.nLumVDiffStep, -3);
    EXPECT_EQ(r2.nBlackLumDiffStep, -48);
    EXPECT_EQ(r2.nBlackLumVDiffStep, 48);
    EXPECT_EQ(r2.nChrDiffStep, 16);
    const std::string log = dbg.log();
    size_t warnings = 0;
    for (size_t p = log.find("is too big"); p != std::string::npos; p = log.find("is too big", p + 1)) ++warnings;
    EXPECT_EQ(warnings, 8u);
    EXPECT_NE(log.find("Warning!!nBlackLumDiffStep is too big. Set with the maximum vlaue=48"), std::string::npos);
}

TEST_F(EngineState, BadPixelSettingsKeepTheLowByte) {
    // 300 is 256 + 44, so the threshold reads back as 44; mode 7 is stored as 1.
    cdcSetBadPixelsSettings(0, 7, 300);
    int32_t mode = -1;
    uint8_t thr = 0;
    cdcGetBadPixelsSettings(0, &mode, &thr);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(thr, 44);
    // Both variables still hold side 0's values, so the zeros show that the getter wrote side 1's
    // own settings.
    cdcGetBadPixelsSettings(1, &mode, &thr);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(thr, 0);
}

TEST_F(EngineState, SettingPairs) {
    int32_t v = 77;
    EXPECT_EQ(cdcGetIDCardSetting(&v), 0);
    EXPECT_EQ(v, 77);   // disabled: nothing written
    cdcSetIDCardSetting(3, 120);
    EXPECT_EQ(cdcGetIDCardSetting(nullptr), 1);
    EXPECT_EQ(cdcGetIDCardSetting(&v), 1);
    EXPECT_EQ(v, 120);
    cdcSetFixedSizeSetting(-4, 9);
    int32_t a = 0, b = 0;
    // Either output may be null; the other one is still written.
    cdcGetFixedSizeSetting(&a, nullptr);
    cdcGetFixedSizeSetting(nullptr, &b);
    EXPECT_EQ(a, -4);
    EXPECT_EQ(b, 9);
    cdcResetCDC();
    // a and b hold -4 and 9 here, so the zeros must come from the getter, which writes even after
    // a reset, unlike the ID card getter.
    cdcGetFixedSizeSetting(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(cdcGetIDCardSetting(&v), 0);
}

TEST_F(EngineState, ResetClearsStepsModesPairsAndSelector) {
    // All five steps lie within their limits and are stored unchanged; they would add up to 25 if
    // the reset left them.
    cdcAdjustBgSettings(0, 3, 4, 5, 6, 7);
    cdcSetPageMode(1);
    cdcSetSwitchBgMode(1);
    cdcSetCSInstance(1);
    cdcResetCDC();
    const CDCBgSteps s = cdcGetBgSettings(0);
    EXPECT_EQ(s.nLumDiffStep + s.nLumVDiffStep + s.nBlackLumDiffStep + s.nBlackLumVDiffStep + s.nChrDiffStep, 0);
    EXPECT_EQ(cdcGetPageMode(), 0);
    EXPECT_EQ(cdcGetSwitchBgMode(), 0);
    EXPECT_EQ(cdcGetCSInstance(), 0);
}

TEST_F(EngineState, GettersFollowTheSelector) {
    CDCIn *normal = cdcGetInputInfo();
    cdcSetCSInstance(2);
    CDCIn *cs = cdcGetInputInfo();
    EXPECT_NE(normal, cs);
    // Addresses are compared, not contents: each getter must point into the record set that is
    // selected at the time of the call.
    EXPECT_EQ(cdcGetCDCInfo(), &cdcGetRecordSet()->info);
    EXPECT_EQ(cdcGetDocInfo(), &cdcGetRecordSet()->doc);
    EXPECT_EQ(cdcGetOutputInfo(), &cdcGetRecordSet()->out);
    EXPECT_EQ(cdcGetBackgroundInfo(), &cdcGetRecordSet()->bg);
    cdcSetCSInstance(0);
    EXPECT_EQ(cdcGetInputInfo(), normal);
}

TEST_F(EngineState, ResetOfTheCarrierSheetCopyLeavesTheNormalCopy) {
    CDCRecordSet *normal = cdcGetRecordSet();
    normal->bg.BackgroundValA = 42;
    normal->info.dAngleLastA = 3.5;
    cdcSetCSInstance(1);
    cdcGetRecordSet()->bg.BackgroundValA = 99;
    EXPECT_EQ(QXResetCDC(), 1);
    EXPECT_EQ(cdcGetCSInstance(), 0);   // the reset selects the normal copy again
    EXPECT_EQ(normal->bg.BackgroundValA, 42);
    EXPECT_EQ(normal->info.dAngleLastA, 3.5);
    // The reset moved the selector back to 0, so the carrier-sheet copy has to be selected again
    // before its fields can be checked.
    cdcSetCSInstance(1);
    EXPECT_EQ(cdcGetRecordSet()->bg.BackgroundValA, 0);
    // A reset copy is not all zeros: these two fields get non-zero defaults.
    EXPECT_EQ(cdcGetRecordSet()->in.dEOPGap, 0.04);
    EXPECT_EQ(cdcGetRecordSet()->bg.DoUseBackgroundLum, 1);
    cdcSetCSInstance(0);
}

TEST(ChannelSequence, PositionsAndRefusals) {
    struct Case { int ch, seq; int ret; int32_t pos[4]; } cases[] = {
        {4, 5, 1, {1, 2, 3, 0}},  {3, 3, 1, {2, 1, 0, 0}}, {4, 2, 1, {0, 1, 2, 3}}, {3, 0, 1, {0, 1, 2, 0}},
        {3, 2, 1, {0, 1, 2, 3}},  {4, 4, 1, {2, 1, 0, 3}}, {1, 4, 1, {0, 9, 9, 9}}, {2, 1, -2, {9, 9, 9, 9}},
        {3, 6, -2, {9, 9, 9, 9}}, {3, -1, -2, {9, 9, 9, 9}},
    };
    for (const auto &c : cases) {
        // 9 is no channel position, so an entry still holding 9 was not written: a refusal leaves
        // the array alone, and one channel fills only the first entry.
        int32_t p[4] = {9, 9, 9, 9};
        EXPECT_EQ(cdcGetRGBChannelSequence(c.ch, c.seq, p), c.ret) << c.ch << "/" << c.seq;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.pos[i]) << c.ch << "/" << c.seq << " [" << i << "]";
    }
    EXPECT_EQ(cdcGetRGBChannelSequence(3, 1, nullptr), -2);
}

TEST(AllocationWrappers, NegativeSizesAreRefused) {
    EXPECT_EQ(cdcAllocateMemoryInternal(nullptr, -1), nullptr);
    EXPECT_EQ(cdcAllocateMemory(nullptr, -5), nullptr);
    // The first argument is null here too, so the refusals above come from the negative size.
    void *p = cdcAllocateMemoryInternal(nullptr, 16);
    ASSERT_NE(p, nullptr);
    FreeMemoryInternal(p);
}

}  // namespace
