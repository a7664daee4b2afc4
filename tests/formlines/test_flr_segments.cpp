// Segment steps of form-line removal: strokes crossing between rules, the
// straightness and thickness tests of traced segments, and the skew
// estimate's ranked edge angles and corrected extents.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "formlines/FLRLib.h"

namespace {

constexpr uint64_t kKey = 0x13100;

// Builds a line end by hand, marked valid and with no windows yet. Angles are in thousandths of a
// degree, so 90000 is upright. On axis 2 the positions are rows and the windows hold columns; on
// axis 1 it is the other way round.
flr_s_LineEnd End(int32_t x, int32_t y, int32_t axis, int32_t angle, int32_t mode = 1) {
    flr_s_LineEnd e{};
    e.iX = x;
    e.iY = y;
    e.iAxis = axis;
    e.iAngle = angle;
    e.iValid = 1;
    e.scopeKey = kKey;
    e.iAllocMode = mode;
    return e;
}

// An 8-bit page over px, rows packed.
KTImage Image(std::vector<uint8_t> &px, int w, int h) { return KTImage{px.data(), w, h, 0, 0, 8, w}; }

}  // namespace

TEST(FLRCrossStrokes, WindowsFollowTheAngle) {
    std::vector<uint8_t> px(40 * 40, FLR_PAPER);
    KTImage page = Image(px, 40, 40);
    {
        flr_s_LineEnd e = End(10, 20, 2, 90000);
        // A reach of 5 either way from row 20 gives rows 15 to 25, with row 20 at index 5. The
        // half width of 2 around column 10 gives the windows 8 to 12, stored as pairs of first and
        // last.
        ASSERT_EQ(FLRBuildEndWindows(&page, 5, 5, &e, 2), 0);
        EXPECT_EQ(e.iFirstPos, 15);
        EXPECT_EQ(e.iLastPos, 25);
        EXPECT_EQ(e.iCentreIndex, 5);
        for (int i = 0; i <= e.iLastIndex; ++i) {
            EXPECT_EQ(e.pWindows[2 * i], 8);  // no drift at 90 degrees
            EXPECT_EQ(e.pWindows[2 * i + 1], 12);
        }
    }
    {
        // 45 degrees on axis 1: a drift step of 70710, about 7 rows in 10 columns.
        flr_s_LineEnd e = End(10, 10, 1, 45000);
        // Backwards the reach of 15 is cut off at column 0, so only ten windows lie before the end
        // and the centre index is 10. With a half width of 0 each window is a single row.
        ASSERT_EQ(FLRBuildEndWindows(&page, 15, 15, &e, 0), 0);
        ASSERT_EQ(e.iCentreIndex, 10);
        const int want[] = {11, 11, 12, 13, 14, 14, 15, 16, 16, 17};  // rows of columns 11..20
        // Each column adds 0.7071 rows, and the sum is rounded: column 11 gives 10.71 and so 11,
        // column 12 gives 11.41 and so 11 again, column 20 gives 17.07 and so 17.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(e.pWindows[2 * (e.iCentreIndex + 1 + i)], want[i]) << i;
        // Backwards the drift changes sign: 10 - 0.71 = 9.29, which rounds to 9.
        EXPECT_EQ(e.pWindows[2 * (e.iCentreIndex - 1)], 9);
    }
    {
        flr_s_LineEnd e = End(10, 0, 2, 90000);  // on the first row: no backward windows
        ASSERT_EQ(FLRBuildEndWindows(&page, 5, 5, &e, 1), 0);
        EXPECT_EQ(e.iCentreIndex, 0);
        EXPECT_EQ(e.iFirstPos, 0);
        EXPECT_EQ(e.iLastPos, 5);
    }
    flr_s_LineEnd invalid = End(10, 10, 2, 90000);
    invalid.iValid = 0;
    EXPECT_EQ(FLRBuildEndWindows(&page, 5, 5, &invalid, 1), KT_INVALIDDATA);
    flr_s_LineEnd odd = End(10, 10, 2, 90000, 5);
    EXPECT_EQ(FLRBuildEndWindows(&page, 5, 5, &odd, 1), KT_INVALIDDATA);  // unknown allocation mode
    // A refused mode must leave no window pointer behind.
    EXPECT_EQ(odd.pWindows, nullptr);
    KTFreeScope(FLR_SLOT, kKey);
}

TEST(FLRCrossStrokes, SegmentsBetweenRules) {
    flr_s_Params params{};
    params.iMinLineLength = 15;
    params.iMinThinObjLength = 20;
    struct Case {
        const char *what;
        bool left, right, gapNextToEnd;
        int32_t minStroke, want;
    } cases[] = {
        {"rules at both ends", true, true, false, 20, 1},
        {"a rule at one end only", true, false, false, 20, 0},
        {"a stroke interrupted next to the end has length 1", true, true, true, 2, 0},
        {"length 1 is enough for a 1-pixel requirement", true, true, true, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> px(60 * 60, FLR_PAPER);
        for (int y = 10; y <= 50; ++y) {
            // With rows 29 and 31 blank, the pixel at row 30, where the end lies, stands alone.
            // The stroke there is 1 pixel long although the rule goes on above and below, so a
            // requirement of 2 fails and one of 1 passes.
            if (c.gapNextToEnd && (y == 29 || y == 31)) continue;
            // One rule carries the kept mark and the other the removed mark, so the probe has to
            // accept lines that were already decided either way.
            if (c.left) px[y * 60 + 10] = FLR_LINE_KEPT;
            if (c.right) px[y * 60 + 50] = FLR_LINE_REMOVED;
        }
        KTImage page = Image(px, 60, 60);
        // Replaces the 20 set above: the required stroke length is the value that varies between
        // the cases.
        params.iMinThinObjLength = c.minStroke;
        flr_s_LineEnd a = End(10, 30, 2, 90000), b = End(50, 30, 2, 90000);
        EXPECT_EQ(FLRLineContinuesAtBothEnds(&page, &params, 1, &a, &b, FLR_PROBE_MASK), c.want);
        KTFreeScope(FLR_SLOT, kKey);
    }
}

TEST(FLRCrossStrokes, ThinObjectBetweenTwoRules) {
    for (bool rightRule : {true, false}) {
        SCOPED_TRACE(rightRule);
        const int w = 80, h = 40;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 19; y <= 21; ++y)
            for (int x = 10; x <= 70; ++x) px[y * w + x] = FLR_OBJECT;
        // The upright strokes at columns 10 and 70 cross the ends of the thin band. Without the
        // right one the band still ends at column 70 but meets no stroke there.
        for (int y = 5; y <= 35; ++y) {
            px[y * w + 10] = FLR_OBJECT;
            if (rightRule) px[y * w + 70] = FLR_OBJECT;
        }
        KTImage page = Image(px, w, h);
        auto obj = std::make_unique<flr_s_Object>();
        FLRObjectInit(obj.get(), kKey, 1);
        obj->iLeft = 10, obj->iRight = 70, obj->iTop = 5, obj->iBottom = 35;
        // One entry for each row of the object from 5 to 35. Outside the band a row holds the 2
        // stroke pixels; entries 14 to 16 are rows 19 to 21 with 70 - 10 + 1 = 61 pixels. The
        // profile is the same in both runs, so only the page can make the difference.
        std::vector<int32_t> rows(31, 2);
        for (int i = 14; i <= 16; ++i) rows[i] = 61;
        obj->sFilteredVerAxis.cpBuf = rows.data();
        // The capacity is in bytes and the data number in entries.
        obj->sFilteredVerAxis.capacity = 31 * 4;
        obj->sFilteredVerAxis.iDataNumber = 31;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        ws->iAngle = 0;
        flr_s_Params params{};
        params.iMinLineLength = 15;
        params.iMinThinObjLength = 20;
        // Both ends go in as zeros; the position, axis and angle checked below are filled in by
        // the call. The band runs at angle 0, so its ends are probed at 90000, across it.
        flr_s_LineEnd a = End(0, 0, 0, 0), b = End(0, 0, 0, 0);
        EXPECT_EQ(FLRThinObjectEndsMeetStrokes(&page, obj.get(), ws.get(), &params, FLR_OBJECT, &a, &b, 1),
                  rightRule ? 1 : 0);
        EXPECT_EQ(a.iX, 11);  // t = 4 with the widened band
        // The middle row of the band, which covers rows 19 to 21.
        EXPECT_EQ(a.iY, 20);
        EXPECT_EQ(a.iAngle, 90000);
        EXPECT_EQ(a.iAxis, 2);
        KTFreeScope(FLR_SLOT, kKey);
    }
}

TEST(FLRSegmentTests, StraightEdgesAndTheirSampling) {
    struct Case {
        const char *what;
        int n;
        int wildFrom;  // lines from here on are wild (n: none)
        bool wildOdd;  // odd lines are wild
        int32_t want;
    } cases[] = {
        {"22 lines are under 2 mm at 300 dpi", 22, 22, false, 0},
        {"27 lines fitted over lines 2 to 24", 27, 25, false, 1},
        {"30 lines fitted over lines 2 to 25", 30, 26, false, 1},
        {"30 lines with a wild line 25", 30, 25, false, 0},
        {"204 lines sampled 8 apart from lines 2, 4, 6, 8", 204, 204, true, 1},
        {"204 straight lines", 204, 204, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> starts(c.n), ends(c.n);
        for (int i = 0; i < c.n; ++i) {
            const bool wild = i >= c.wildFrom || (c.wildOdd && i % 2 == 1);
            // A straight edge that drifts one pixel every ten lines. Wild lines are shifted by 40,
            // 80 or 120 pixels in turn, so they do not form a second straight edge of their own.
            starts[i] = 10 + i / 10 + (wild ? 40 * (i % 3 + 1) : 0);
            ends[i] = starts[i] + 3;
        }
        EXPECT_EQ(FLRHasStraightEdges(300, starts.data(), ends.data(), c.n), c.want);
    }
}

TEST(FLRSegmentTests, RegularThickness) {
    // The same share of 8 lines in 10 near the mode fails when the thickness alternates and passes
    // when it is steady, so the required share depends on how often the thickness changes. For a
    // steady line, 7 in 10 is too few.
    struct Case {
        const char *what;
        std::vector<int32_t> widths;
        int32_t angle, want;
    } cases[] = {
        {"alternating 5 and 6: 90 percent near the mode", {5, 6, 5, 6, 5, 6, 5, 6, 5, 6}, 0, 1},
        {"alternating with 2 of 10 far off", {5, 6, 5, 6, 5, 6, 5, 6, 20, 20}, 0, 0},
        {"steady with 2 of 10 far off: 80 percent suffice", {5, 5, 5, 5, 5, 5, 5, 5, 20, 20}, 0, 1},
        {"steady with 3 of 10 far off", {5, 5, 5, 5, 5, 5, 5, 20, 20, 20}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.widths.size());
        std::vector<int32_t> starts(n, 10), ends(n);
        // The end is the last pixel of the line, so a width of 5 starting at 10 ends at 14.
        for (int i = 0; i < n; ++i) ends[i] = 10 + c.widths[i] - 1;
        EXPECT_EQ(FLRHasRegularThickness(300, c.angle, starts.data(), ends.data(), n, 1), c.want);
    }
}

TEST(FLRSegmentTests, TracedBandsAreDecidedAndPainted) {
    struct Case {
        const char *what;
        int length;
        uint8_t lineType;
        int32_t userMin;
        uint8_t mark;
    } cases[] = {
        {"a long line of a requested kind is removed", 120, 1, -1, FLR_LINE_REMOVED},
        {"a long line of another kind is kept", 120, 2, -1, FLR_LINE_KEPT},
        {"the caller's length decides", 120, 1, 30, FLR_LINE_REMOVED},
        {"a short line alone is not decided", 60, 1, -1, FLR_OBJECT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The page is exactly as long as the band, so the band runs from edge to edge and its
        // segment must have w lines, one per column.
        const int w = c.length, h = 20;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 8; y <= 10; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = FLR_OBJECT;
        KTImage img = Image(px, w, h);
        img.xres = img.yres = 300;
        auto obj = std::make_unique<flr_s_Object>();
        FLRObjectInit(obj.get(), kKey, 1);
        obj->iLeft = 0, obj->iRight = w - 1, obj->iTop = 0, obj->iBottom = h - 1, obj->iWidth = w, obj->iHeight = h;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        flr_s_Params params{};
        params.iLineWidthUnit = 12;
        params.iMinWidth1 = 2, params.iMaxWidth1 = 5, params.iMinWidth2 = -1, params.iMaxWidth2 = -1;
        // 120 pixels exceed the minimum line length of 94. The band of 60 does not, though it is
        // longer than the 47 for thin objects, and so it stays undecided.
        params.iMinLineLength = 94, params.iMinThinObjLength = 47, params.iLen1mmRoundB = 12;
        params.iLen3p2mmRound = 38, params.iCount80 = 80, params.iCount20 = 20;
        params.iValue3200 = 3200, params.iValue3600 = 3600, params.iPercent86 = 86, params.iPercent90 = 90;
        flr_s_Control control{};
        control.byLineType = c.lineType;
        control.iMinLineLength = c.userMin;
        // The three steps build on each other through the workspace and must run in this order:
        // projection, classification, tracing. The range 7 to 11 takes in one paper row on each
        // side of the ink in rows 8 to 10.
        ASSERT_EQ(FLRBandProjection(&img, obj.get(), ws.get(), &params, 7, 11, FLR_OBJECT, 1), 0);
        ASSERT_EQ(FLRClassifyLines(obj.get(), ws.get(), &params, 1), 0);
        FLRTraceSegments(&img, obj.get(), ws.get(), &params, &control, FLR_OBJECT, 1);
        EXPECT_EQ(ws->inlineBlock.iUsed, 1);  // one segment covers the band
        EXPECT_EQ(ws->inlineBlock.records[0].iLineCount, w);
        // Tracing paints its decision into the page itself. A band without a decision keeps its
        // FLR_OBJECT value.
        for (int y = 8; y <= 10; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(px[y * w + x], c.mark) << x << "," << y;
        // Kept and removed lines both count as line pixels, 3 x 120 = 360 here; an undecided band
        // adds none.
        EXPECT_EQ(obj->iLinePixelNumber, c.mark == FLR_OBJECT ? 0 : 3 * w);
        KTFreeScope(FLR_SLOT, kKey);
    }
}

TEST(FLRSkew, RankingOfEdgeAngles) {
    // The angles come back in thousandths with equal ones merged, and an empty input gives the
    // single angle 0. Rounding is not symmetric: 1234.6 becomes 1235, but -1234.6 becomes -1234,
    // as when 0.5 is added and the fraction is cut off.
    struct Case {
        std::vector<double> in;
        std::vector<int32_t> want;
    } cases[] = {
        {{1.2346}, {1235}},
        {{-1.2346}, {-1234}},
        {{}, {0}},
        {{1.0, 1.0, 2.0}, {1000, 2000}},
        // 0 and 89.9 degrees are 100 thousandths apart; ties fall to the largest distance.
        {{0.0, 89.9, 45.0}, {0, 89900, 45000}},
    };
    for (const auto &c : cases) {
        int32_t out[12], n = 0;
        ASSERT_EQ(FLRRankEdgeAngles(c.in.data(), static_cast<int32_t>(c.in.size()), out, &n), 0);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.want);
    }
}

TEST(FLRSkew, SkewCorrectedExtents) {
    // A single zero is bridged and two in a row end the run: in the first profile entries 0 to 4
    // give 5, and the last entry stays out. At 60000 the result of 6 agrees with 5 / cos 30
    // degrees = 5.77, rounded.
    struct Case {
        std::vector<int32_t> profile;
        int32_t angle, want;
    } cases[] = {
        {{1, 1, 0, 1, 1, 0, 0, 1}, 0, 5},
        {{0, 0, 1}, 0, 1},
        {{0, 0, 0}, 0, 0},
        {{1, 1, 0, 1, 1, 0, 0, 1}, 60000, 6},  // computed with 30 degrees
        {{1, 0}, 0, 1},                        // a zero at the last position ends the run
    };
    for (const auto &c : cases) {
        auto o = std::make_unique<flr_s_Object>();
        FLRObjectInit(o.get(), kKey, 1);
        std::vector<int32_t> p = c.profile;
        o->sProjectToVerAxis.cpBuf = p.data();
        o->sProjectToVerAxis.iDataNumber = static_cast<int32_t>(p.size());
        EXPECT_EQ(FLRSkewCorrectedExtent(o.get(), 2, c.angle), c.want);
        // The extent is both returned and stored in the object; axis 2 reads the vertical
        // projection and sets the height.
        EXPECT_EQ(o->iSkewedHeight, c.want);
        EXPECT_EQ(FLRSkewCorrectedExtent(o.get(), 3, c.angle), KT_PARAERROR);
    }
}

TEST(FLRSkew, ProbesFitsAndBorderAngles) {
    // A filled 350 x 50 rectangle at 100 dpi: three sections on each
    // horizontal border, one on each vertical border.
    const int w = 400, h = 80;
    std::vector<uint8_t> px(w * h, FLR_PAPER);
    for (int y = 10; y < 60; ++y)
        for (int x = 20; x < 370; ++x) px[y * w + x] = FLR_OBJECT;
    QXPoint pts[16];
    int32_t n = 0;
    // Sixteen probes spread over columns 20 to 80 are 15 steps of 4 pixels. Direction 1 finds the
    // lower border, whose last ink row is 59.
    ASSERT_EQ(FLRProbeEdgePoints(px.data(), w, h, 100, 20, 80, 0, 79, FLR_OBJECT, 16, pts, 16, &n, 1), 0);
    ASSERT_EQ(n, 16);
    EXPECT_EQ(pts[1].x, 24);  // step 60 / 15
    EXPECT_EQ(pts[5].y, 59);
    // Direction 8 finds the left border at column 20.
    ASSERT_EQ(FLRProbeEdgePoints(px.data(), w, h, 100, 0, 60, 20, 40, FLR_OBJECT, 16, pts, 4, &n, 8), 0);
    EXPECT_EQ(n, 4);  // never more than the output holds
    EXPECT_EQ(pts[0].x, 20);
    EXPECT_EQ(FLRProbeEdgePoints(px.data(), w, h, 100, 0, 60, 20, 40, FLR_OBJECT, 16, pts, 16, &n, 3), KT_PARAERROR);
    double angle = 7;
    int64_t q = 0;
    // Uses the four points of the capped call above, so the refused call in between must not have
    // touched them. They share x = 20, and an upright line must give exactly 90 and no division by
    // zero.
    ASSERT_EQ(FLRFitProbeLine(pts, 4, &angle, 1, &q), 0);
    EXPECT_EQ(angle, 90.0);
    EXPECT_EQ(FLRFitProbeLine(pts, 1, &angle, 1, &q), -10);

    auto o = std::make_unique<flr_s_Object>();
    FLRObjectInit(o.get(), kKey, 1);
    o->iLeft = 20, o->iRight = 369, o->iTop = 10, o->iBottom = 59, o->iWidth = 350, o->iHeight = 50;
    double angles[12];
    int32_t count = -1;
    // The size is in bytes: twelve doubles need 96. The full room is demanded even though this
    // object yields only eight angles.
    EXPECT_EQ(FLRMeasureEdgeAngles(px.data(), w, h, 100, o.get(), FLR_OBJECT, angles, 95, &count), KT_BUFFERTOOSMALL);
    ASSERT_EQ(FLRMeasureEdgeAngles(px.data(), w, h, 100, o.get(), FLR_OBJECT, angles, 96, &count), 0);
    // Three sections on each horizontal border and one on each vertical border make 8 angles. The
    // horizontal ones come first, so entries 0 to 5 are near 0 and entry 6 is 90.
    ASSERT_EQ(count, 8);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(angles[i], 0.0, 1e-9);
    EXPECT_EQ(angles[6], 90.0);
    int32_t ranked[12], nr = 0;
    FLRRankEdgeAngles(angles, count, ranked, &nr);
    EXPECT_EQ(std::vector<int32_t>(ranked, ranked + nr), (std::vector<int32_t>{0, 90000}));
    // An object at most 4 mm in both directions gives no angle at all.
    o->iWidth = o->iHeight = 15;
    // 15 pixels at 100 dpi are 3.81 mm. The borders still describe the large rectangle, so the
    // decision rests on iWidth and iHeight, and the count of 8 from before must be overwritten
    // with 0.
    ASSERT_EQ(FLRMeasureEdgeAngles(px.data(), w, h, 100, o.get(), FLR_OBJECT, angles, 96, &count), 0);
    EXPECT_EQ(count, 0);
}
