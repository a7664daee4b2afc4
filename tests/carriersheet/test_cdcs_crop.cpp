// Crop inside a carrier sheet (early ends, the too-small document, the
// edge map left unchanged) and the crop parameters around it (minimum
// sizes, extra crop, refer-front mirror, conversion to source pixels).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"
#include "cropdeskew/cropdeskew.h"

namespace {

// Calls cdcsCSCropDeskew and cdcsSetCSParameters on hand-filled records, then checks the result
// code, the error state and the border points they leave. Both work on shared records, so CopyOne
// selects the carrier-sheet copy, gives it a flat image and an edge map of 400 x 600 samples, and
// later puts the old contents back. With scale 1 and 100 samples an inch, one sample is one source
// pixel and 0.01 inch.
constexpr int W = 400, H = 600;

// The carrier-sheet copy's records with small analysis planes; restored on exit.
struct CopyOne {
    CDCInfo savedInfo;
    CDCBackgroundInfo savedBg;
    CDCIn savedIn;
    std::vector<uint8_t> lum, edge;
    CDCInfo *info;
    CopyOne() {
        // Select the instance first: the getters below take no argument, so which copy they return
        // rests on this choice.
        cdcSetCSInstance(1);
        info = cdcGetCDCInfo();
        savedInfo = *info;
        savedBg = *cdcGetBackgroundInfo();
        savedIn = *cdcGetInputInfo();
        *info = CDCInfo{};
        *cdcGetBackgroundInfo() = CDCBackgroundInfo{};
        lum.assign(static_cast<size_t>(W * H), 150);
        edge.assign(static_cast<size_t>(W * H), 0);
        for (size_t i = 0; i < edge.size(); i += 7) edge[i] = 0xC3;
        info->SampleWidth = W, info->SampleHeight = H, info->SampleResolution = 100;
        info->pSmpImageLum = lum.data(), info->nSmpWidthStep = W;
        info->pSmpImageOrg = lum.data();
        info->pEdge = edge.data(), info->pEdgeOrigin = edge.data(), info->nEdgeWidthStep = W;
        info->nEdgeSize = static_cast<uint32_t>(W * H);
        info->fSmpScaleX = info->fSmpScaleY = 1.0f;
        info->nCSTerminateState = 1;
        cdcsGetParameters()->nCSFrontValid = 0;
    }
    // Puts the top and bottom points at the middle column and the left and right points at the
    // middle row: Box(40, 50, 360, 500) gives (200, 50), (200, 500), (40, 275) and (360, 275).
    void Box(int l, int t, int r, int b) {
        info->nBorderPos_T_X = (l + r) / 2, info->nBorderPos_T_Y = t;
        info->nBorderPos_B_X = (l + r) / 2, info->nBorderPos_B_Y = b;
        info->nBorderPos_L_X = l, info->nBorderPos_L_Y = (t + b) / 2;
        info->nBorderPos_R_X = r, info->nBorderPos_R_Y = (t + b) / 2;
    }
    // The records hold raw pointers into lum and edge, so they are restored in this body, before
    // those vectors are destroyed. Instance 0 is selected last because the getters must still
    // reach the carrier-sheet copy.
    ~CopyOne() {
        *info = savedInfo;
        *cdcGetBackgroundInfo() = savedBg;
        *cdcGetInputInfo() = savedIn;
        cdcSetCSInstance(0);
    }
};

TEST(CdcsCSCropDeskew, EarlyEndsAndTooSmall) {
    struct Case {
        const char *what;
        int32_t rear, merge, isCS, black, bgVal, frontValid, termState;
        bool noEdge;
        int bottom;           // bottom row of the box (top at 50)
        int32_t result, fail;
        bool bordersKept;
        // The call must write this even when it refuses: the variable starts at -1, and the case
        // without an edge map still expects 0.0.
        double extra;
    } cases[] = {
        {"merge job without a sheet", 0, 1, 0, 0, 150, 0, 1, false, 500, 1, 0, true, 0.0},
        {"rear refers to a valid front", 1, 0, 1, 0, 150, 1, 0, false, 500, 1, 1, true, 0.7},
        {"black sheet on a black background", 0, 0, 1, 1, 10, 0, 1, false, 500, 1, 0, false, 0.0},
        {"no edge map", 0, 0, 1, 0, 150, 0, 1, true, 500, -6, 1, true, 0.0},
        {"document below the pattern too short", 0, 0, 1, 0, 150, 0, 1, false, 150, 2, 1, true, 0.0},
    };
    for (const auto &c : cases) {
        CopyOne rec;
        rec.Box(40, 50, 360, c.bottom);
        rec.info->DoCropReferFront = 1;
        rec.info->nCSTerminateState = c.termState;
        rec.info->dCSFrontExtraLength = 0.7;
        rec.info->nStateErrorA = 1;   // copied to the rear by refer-front
        // Front cases start without an error, so an expected 1 must come from the call.
        if (!c.rear) rec.info->nStateErrorA = 0;
        cdcsGetParameters()->nCSFrontValid = c.frontValid;
        CDCBackgroundInfo *bg = cdcGetBackgroundInfo();
        bg->nDoGetBackgroundA = bg->nDoGetBackgroundB = 1;
        bg->BackgroundValA = bg->BackgroundValB = c.bgVal;
        if (c.noEdge) rec.info->pEdge = nullptr;
        rec.info->nCropWork[6] = 40, rec.info->nCropWork[7] = 360;
        const std::vector<uint8_t> edgeBefore = rec.edge;
        const CDCInfo before = *rec.info;
        double extra = -1;
        const int32_t r = cdcsCSCropDeskew(&extra, c.rear, 1, 0, 0.06, 0, 0, 0, c.merge, c.isCS, c.black, 0, 40, 50,
                                           360, 50, 0, 0.835);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(c.rear ? rec.info->nStateErrorB : rec.info->nStateErrorA, c.fail) << c.what;
        EXPECT_DOUBLE_EQ(extra, c.extra) << c.what;
        if (c.bordersKept) {
            EXPECT_EQ(rec.info->nBorderPos_T_Y, before.nBorderPos_T_Y) << c.what;
            EXPECT_EQ(rec.info->nBorderPos_B_Y, before.nBorderPos_B_Y) << c.what;
            EXPECT_EQ(rec.info->nBorderPos_L_X, before.nBorderPos_L_X) << c.what;
        }
        EXPECT_EQ(rec.edge, edgeBefore) << c.what;
    }
}

// The size cases differ by one sample around each limit: 100 against 99 wide and 89 against 88
// high with a sheet, 80 against 79 high without. A box refused as too small still has its borders
// converted, so top and left are checked for result 2 as well.
TEST(CdcsSetCSParameters, SizesExtraCropAndConversion) {
    struct Case {
        const char *what;
        int32_t isCS;
        int w, h;
        double extraT, extraL;
        int32_t topEx;
        int32_t result;
        // Extra crop of 0.1 and 0.05 inch is 10 rows and 5 columns: 100 - 10 = 90 and 101 - 5 =
        // 96. The 7 extra top lines give 100 - 7 = 93.
        int top, left;   // expected source top row and left column (box at 100, 100; sample
                         // column x, which averages source columns x and x + 1, maps to x + 1)
    } cases[] = {
        {"sheet: 1.0 x 0.9 inch passes", 1, 100, 89, 0, 0, 0, 1, 100, 101},
        {"sheet: 0.99 inch wide is too small", 1, 99, 89, 0, 0, 0, 2, 100, 101},
        {"sheet: 0.88 inch high is too small", 1, 100, 88, 0, 0, 0, 2, 100, 101},
        {"no sheet: 0.8 x 0.8 inch passes", 0, 80, 80, 0, 0, 0, 1, 100, 101},
        {"no sheet: 0.79 inch high is too small", 0, 80, 79, 0, 0, 0, 2, 100, 101},
        {"extra crop widens", 1, 200, 200, 0.1, 0.05, 0, 1, 90, 96},
        {"extra crop that would shrink below the minimum is not applied", 1, 110, 95, -0.2, -0.15, 0, 1, 100, 101},
        {"rows counted from the page's first line", 1, 200, 200, 0, 0, 7, 1, 93, 101},
    };
    for (const auto &c : cases) {
        CopyOne rec;
        rec.Box(100, 100, 100 + c.w, 100 + c.h);
        rec.info->ExtraCropT = c.extraT, rec.info->ExtraCropL = c.extraL;
        rec.info->nSmpTopExLines = c.topEx;
        // Preset so that success shows the flag being cleared and a refusal shows it left alone.
        rec.info->nStateErrorA = 1;
        int32_t req = -1;
        const int32_t r = cdcsSetCSParameters(0, c.isCS, 0, 0, 0, nullptr, W, H, &req, 0.0);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(rec.info->nStateErrorA, r == 1 ? 0 : 1) << c.what;
        EXPECT_EQ(rec.info->nBorderPos_T_Y, c.top) << c.what;
        EXPECT_EQ(rec.info->nBorderPos_L_X, c.left) << c.what;
        EXPECT_EQ(req, 0) << c.what;
    }
}

TEST(CdcsSetCSParameters, RearMirrorsTheFront) {
    CopyOne rec;
    rec.info->DoCropReferFront = 1;
    rec.Box(50, 60, 250, 360);
    // Different rows for left and right, where Box gives 210 to both, so that their exchange on
    // the rear shows.
    rec.info->nBorderPos_L_Y = 100, rec.info->nBorderPos_R_Y = 120;
    ASSERT_EQ(cdcsSetCSParameters(0, 1, 0, 0, 0, nullptr, 1000, 2000, nullptr, 0.0), 1);
    EXPECT_EQ(cdcsGetParameters()->nCSFrontValid, 1);
    // The rear of the same sheet: borders mirrored in x, left and right exchanged.
    rec.Box(0, 0, 10, 10);
    // The box just set is 10 samples, 0.1 inch, and would be too small by itself; result 1
    // therefore shows that the front's borders were used.
    rec.info->nCSTerminateState = 0;
    int32_t req = -1;
    ASSERT_EQ(cdcsSetCSParameters(1, 1, 0, 0, 0, nullptr, 1000, 2000, &req, 0.0), 1);
    // The front's columns 150, 50 and 250 became 151, 51 and 251 on conversion. The rear takes
    // 1000 minus these: 849 for the top, 749 for the left and 949 for the right.
    EXPECT_EQ(rec.info->nBorderPos_T_X, 1000 - 151);
    EXPECT_EQ(rec.info->nBorderPos_T_Y, 60);
    EXPECT_EQ(rec.info->nBorderPos_L_X, 1000 - 251);
    EXPECT_EQ(rec.info->nBorderPos_L_Y, 120);
    EXPECT_EQ(rec.info->nBorderPos_R_X, 1000 - 51);
    EXPECT_EQ(rec.info->nBorderPos_R_Y, 100);
    EXPECT_EQ(req, 0);
    // A rear whose front never kept a result is sized itself.
    cdcsGetParameters()->nCSFrontValid = 0;
    rec.Box(100, 100, 300, 300);
    ASSERT_EQ(cdcsSetCSParameters(1, 1, 0, 0, 0, nullptr, 1000, 2000, &req, 0.0), 1);
    // The box's own 100 plus 1; the mirrored front would give 749 here.
    EXPECT_EQ(rec.info->nBorderPos_L_X, 101);
}

}  // namespace
