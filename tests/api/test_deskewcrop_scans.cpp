// Sheet-fed crop and deskew on scans drawn here, not by the shared sheet
// generator: backings with faults of the scanner (a streak of dust on the
// glass), cards on streaked light backings, long receipts, turned pages,
// shadows and rims. The document's true size and angle are known; the
// export must find the document's edges, not the scanner's, and leave no
// backing in the output's outer frame. A strip of a page handed as a driver
// streams it gives the whole page's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "support/ScanScene.h"

namespace {

using namespace qxscan;

// A 5-px streak of level 52 on a backing of 34, 140 px left of the
// document, upright while the document is turned: the left border is the
// document's, so the output is the document's width (less the trim of
// about 0.02 inch a side), not the streak's distance.
TEST_F(DeskewCropScans, AStreakOnTheBackingIsNotTheDocumentEdge) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
    } cases[] = {{300, true, 1.15}, {300, false, -2.3}, {200, true, 6.8}, {600, false, 5.9},
                 // leaning by a few analysis columns only: the streak runs on above the document
                 {600, true, 0.64}, {300, false, -0.3}, {200, false, 0.0}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle);
        if (c.dpi == 600) s.docW = 4.0, s.docH = 4.5, s.scanW = 5.2, s.scanH = 5.7;
        s.streak = {static_cast<int>(0.087 * c.dpi), static_cast<int>(0.087 * c.dpi) + 5 * c.dpi / 300, 52};
        const std::string what = Describe(c.dpi, c.colour, c.angle);
        const Result r = CropToDocumentSize(s, what);
        EXPECT_NEAR(-r.angle, c.angle, 0.08) << what;
    }
}

// Cards of 85.6 x 54 mm on light and mid-gray backings with two streaks,
// one brighter and one darker than the backing, on either side of the card:
// the streaks' columns meet every line of the top and bottom searches, and
// counted they made a weak border long before the card's edge, so the
// output reached out to the scan's top and bottom (before, 0.3 to 1.5 inch
// too tall). The card's height, less the trim, comes back.
TEST_F(DeskewCropScans, StreaksOnALightBackingDoNotMakeACardTaller) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
    } cases[] = {{300, true, 7.3, 121},  {300, false, -10.6, 177}, {200, false, 10.1, 192}, {600, true, -2.0, 201},
                 {600, false, -0.65, 164}, {200, true, -4.2, 150}, {300, true, 3.0, 210},  {300, false, 0.0, 135}};
    for (const Case &c : cases) {
        Scene s = CardSceneOf(c.dpi, c.colour, c.angle, c.backing);
        const int w = 8 * c.dpi / 300;
        s.streak = {static_cast<int>(0.3 * c.dpi), static_cast<int>(0.3 * c.dpi) + w, c.backing + 24};
        s.streak2 = {static_cast<int>(4.5 * c.dpi), static_cast<int>(4.5 * c.dpi) + w, c.backing - 22};
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        CropToDocumentSize(s, what);
    }
}

// Cards on light backings casting a shadow on the backing above and below
// them: the top and bottom searches find the shadow's outer edge and measure
// the band, and the dark-border cut that cards get (which found no dark rim
// on these cards) must not undo that inset. Before, the shadow stayed in the
// output: 0.05 to 0.08 inch too tall, its top and bottom rows backing-dark.
// On backings near the paper's level the shadow's last line is its darkest,
// and the check that paper follows the band must read past that line.
TEST_F(DeskewCropScans, ACardsCastShadowIsNotPartOfTheCard) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, shadowDepth;
    } cases[] = {{300, false, 4.1, 166, 43}, {300, true, 0.35, 174, 50}, {200, false, -2.1, 151, 46},
                 {600, true, -0.26, 200, 24}, {200, true, 13.3, 131, 28}, {300, false, -11.9, 142, 41},
                 // A shadow that deepens to the edge on a backing a little darker than
                 // the paper: its darkest line is the last before the paper.
                 {300, false, 13.5, 218, 49}, {600, false, 1.8, 222, 38}, {200, true, -5.0, 215, 45}};
    for (const Case &c : cases) {
        Scene s = CardSceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.shadowIn = 0.03, s.shadowDepth = c.shadowDepth, s.drift = 6;
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        const Result r = CropToDocumentSize(s, what);
        // The outer 0.02 inch of the top and bottom: paper, not shadow.
        const int band = static_cast<int>(0.02 * c.dpi), ch = c.colour ? 3 : 1;
        int64_t frame = 0, dark = 0;
        for (int y = 0; y < static_cast<int>(r.h); ++y) {
            if (y >= band && y < static_cast<int>(r.h) - band) continue;
            for (uint32_t x = 0; x < r.w; ++x, ++frame)
                dark += r.bytes[(static_cast<size_t>(y) * r.w + x) * ch] < (c.backing + 235) / 2;
        }
        EXPECT_LE(dark, frame / 100) << what;
    }
}

// Cards casting a shadow on a backing brighter than the paper or within a
// few levels of it. Deepening towards the card, a shadow on a backing
// brighter than the paper may reach the paper's own level: the profile falls
// from the backing to the paper with no rise to mark the shadow's end. On a
// backing a few levels from the paper the shadow's darkest line lies well
// below both, though its mean over the band comes within 16 levels of the
// paper. Either way the shadow lies beyond the card's edge (before, the
// output kept it: 0.04 to 0.1 inch too tall). A shadow 0.1 inch or more
// deep, on cards turned by 5 to 6 degrees, reaches past the top and bottom
// checks' first look from its faint outer end, where the search stops: it
// still falls there, and a longer look finds the card's edge (before, the
// shadow stayed, the card 0.11 to 0.12 inch too tall).
TEST_F(DeskewCropScans, AShadowOnABackingNearOrAboveThePaperIsCut) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, paperShift, shadowDepth;
        double shadowIn = 0.05;
    } cases[] = {{300, false, 0.0, 250, -30, 30},    {200, true, 2.3, 245, -25, 25},
                 {300, true, -4.6, 238, -26, 26},    {600, false, 1.2, 247, -22, 22},
                 {300, false, -1.5, 247, -10, 32},   {200, true, 3.7, 230, 4, 30},
                 {300, true, 0.4, 244, -6, 28},      {200, false, -6.0, 235, 0, 50, 0.115},
                 {300, true, 5.2, 228, 0, 45, 0.12}, {600, false, 5.6, 232, 0, 50, 0.12}};
    for (const Case &c : cases) {
        Scene s = CardSceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.paperShift = c.paperShift;
        s.shadowIn = c.shadowIn, s.shadowDepth = c.shadowDepth;
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        CropToDocumentSize(s, what);
    }
}

// A cast shadow along the left and right edges on a light backing: the
// shadow's darkest line lies well below both the backing and the paper, so
// it is cut with the backing, and the output's outer columns are paper
// (before, no side shadow was looked for on a backing of 97 or brighter:
// the shadow stayed, a dark strip down both sides of the output).
TEST_F(DeskewCropScans, ASideShadowOnALightBackingIsCut) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, depth;
        double shadowIn;
        double topIn = 0, runOnIn = 0;  // the shadow above and below, how far the shadows run past the corners
        double blur = 1;                // the edges' blur, pixels
    } cases[] = {{300, true, 0.6, 205, 35, 0.05},
                 {200, false, 1.1, 225, 38, 0.06},
                 {300, false, -3.4, 215, 40, 0.06},
                 {600, true, 2.0, 235, 42, 0.03},
                 {200, true, -6.0, 200, 36, 0.07},
                 // wider than the side check's first look
                 {300, false, 2.5, 215, 40, 0.15},
                 {200, true, -4.0, 225, 45, 0.18},
                 {600, true, -1.2, 210, 38, 0.12},
                 // shadows above and below that run on past the corners, where the top and bottom border
                 // lines follow them outward beyond the side
                 {200, false, 0.0, 202, 47, 0, 0.045, 0.15},
                 {300, false, -4.5, 220, 45, 0, 0.06, 0.13},
                 {600, false, 0.0, 221, 34, 0, 0.03, 0.14},
                 {600, true, -5.1, 162, 45, 0.05, 0.07, 0.09},
                 // mid-gray backings, where no background is measured: a shadow lighter than 102 whose rise to
                 // the paper begins with a small step on the blurred edge
                 {300, false, 1.8, 160, 35, 0.05, 0, 0, 3},
                 {600, false, -3.4, 150, 40, 0.06, 0, 0, 4}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        if (c.dpi == 600) s.docW = 4.0, s.docH = 4.5, s.scanW = 5.2, s.scanH = 5.7;
        s.sideShadowIn = c.shadowIn, s.shadowDepth = c.depth;
        s.shadowIn = c.topIn, s.shadowRunOnIn = c.runOnIn, s.edgeBlur = c.blur;
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        const Result r = CropToDocumentSize(s, what);
        // The mean of each side's outer 0.02 inch, over the middle rows.
        const int ch = c.colour ? 3 : 1, f = std::max(1, c.dpi / 50);
        for (int side = 0; side < 2; ++side) {
            long sum = 0, n = 0;
            for (uint32_t y = r.h / 4; y < 3 * r.h / 4; ++y)
                for (int i = 0; i < f; ++i) {
                    const uint32_t x = side ? r.w - 1 - i : i;
                    sum += r.bytes[(static_cast<size_t>(y) * r.w + x) * ch];
                    ++n;
                }
            EXPECT_GT(sum / std::max(1L, n), 225) << what << (side ? " right" : " left");
        }
    }
}

namespace {

// A narrow shadow 27 levels deep on backing 243 along the sides (else above
// and below the document), blurred into the paper's first line: no outer
// 0.02 inch on those edges holds shadow (paper less 8 levels).
struct NarrowShadow {
    int dpi;
    bool colour;
    double angle;
    int paperShift;
    double blur, shadowIn = 0.03;  // the edges' blur, pixels; the shadows' reach, inches
};

void ExpectNarrowShadowsCut(const std::vector<NarrowShadow> &cases, bool sides) {
    for (const NarrowShadow &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, 243);
        s.paperShift = c.paperShift, s.edgeBlur = c.blur;
        (sides ? s.sideShadowIn : s.shadowIn) = c.shadowIn;
        s.shadowDepth = c.shadowIn > 0 ? 27 : 0;
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " paper " + std::to_string(c.paperShift);
        const Result r = CropToDocumentSize(s, what);
        if (r.msg != 0) continue;
        const int paper = (c.colour ? 238 : 243) + c.paperShift;  // the paper's luminance
        const Shares f = FrameShares(r, c.colour ? 3 : 1, c.dpi, paper - 8);
        EXPECT_LE(f.side[sides ? 2 : 0], 1.0) << what << (sides ? " left" : " top");
        EXPECT_LE(f.side[sides ? 3 : 1], 1.0) << what << (sides ? " right" : " bottom");
    }
}

}  // namespace

// A narrow cast shadow (0.03 inch) beside the left and right edges of paper
// 10 to 14 levels darker than a light backing (243), 27 levels deep at the
// edge: at 100 dpi its darkest line is blurred with the paper's first one,
// which then lies between it and the paper, so read against that line the
// band hardly dips (before, the shadow stayed, a side's outer 0.02 inch held
// 15 to 37 % shadow and the page came out 0.035 to 0.057 inch too wide).
// Read against the paper past that line it dips and is cut: no side's outer
// 0.02 inch holds shadow (paper less 8 levels), and the page keeps its size
// less the trim. The last page has no shadow: its blurred edge is no band.
TEST_F(DeskewCropScans, ANarrowSideShadowBlurredIntoThePaperIsCut) {
    ExpectNarrowShadowsCut({{200, false, -0.9, -14, 1},
                            {200, false, 1.6, -10, 2},
                            {300, false, -0.9, -14, 1},
                            {300, true, 1.6, -10, 1},
                            {300, false, 1.6, -14, 1, 0}},
                           true);
}

// The same narrow shadow above and below the document, on a backing only a
// few levels brighter than the paper: the paper's blurred first line lifts
// the profile back to the paper by less than a big step, and the fall to the
// paper is too small to read as a ramp, so the band was kept (top or bottom
// outer 0.02 inch up to two fifths shadow). The last row, without a shadow,
// is a guard.
TEST_F(DeskewCropScans, ANarrowTopOrBottomShadowBlurredIntoThePaperIsCut) {
    ExpectNarrowShadowsCut({{200, false, -0.9, -12, 1},
                            {300, false, -0.9, -12, 1},
                            {300, true, 1.6, -6, 1},
                            {200, true, -2.5, -8, 2, 0.04},
                            {300, false, 1.6, -8, 1, 0}},
                           false);
}

// A streak that crosses a turned page's side edge, and one on the backing
// beyond the other side: the border line that follows the side edge meets the streak's column over
// part of its length, yet the edge runs along the line in most rows, so the
// line is the document's border (before, every line whose span held the
// streak was passed over, and the width came out up to 0.2 inch short).
TEST_F(DeskewCropScans, AStreakCrossingTheSideEdgeLeavesTheBorderOnTheEdge) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        double streakIn;   // the streak's column, inches from the scan's left
    } cases[] = {{300, true, 5.7, 92, 5.5},   {300, false, -5.7, 150, 5.5}, {200, true, 8.0, 120, 5.6},
                 {200, false, -8.0, 34, 0.5}, {300, true, 6.5, 180, 0.45}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        const int x0 = static_cast<int>(c.streakIn * c.dpi);
        s.streak = {x0, x0 + 5 * c.dpi / 300, c.backing + 22};
        const int x1 = static_cast<int>((c.streakIn > 3 ? 0.2 : 6.0) * c.dpi);   // on the backing, the other side
        s.streak2 = {x1, x1 + 5 * c.dpi / 300, c.backing - 20};
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        CropToDocumentSize(s, what);
    }
}

// A streak of dust that shows on the paper too, just inside a side edge at
// its one end, on a page turned by under 1.5 degrees: the border line that
// follows the edge leans by only 4 to 15 analysis columns, so the streak's
// columns lie in its span, and the streak runs on above the document. The
// line was taken for the streak and passed over, with every line after it
// up to the streak's inner side: the border came to lie inside the paper
// and cut up to 0.06 inch of it.
TEST_F(DeskewCropScans, ADustStreakOnThePaperBesideASideEdgeLeavesTheEdge) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        bool right;  // the streak beside the right edge, else the left
    } cases[] = {{300, true, -0.8, 60, false},
                 {200, false, 0.6, 40, false},
                 {300, false, 1.2, 34, false},
                 {300, true, 0.8, 60, true}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        // The side edge's column at the end where it lies furthest in.
        const double d = c.dpi, a = c.angle * 3.14159265358979323846 / 180, W = s.docW * d, H = s.docH * d;
        const double cx = s.docLeft * d + W / 2, half = std::fabs(H / 2 * std::sin(a)), side = W / 2 * std::cos(a);
        const int x0 =
            c.right ? static_cast<int>(cx + side - half) - 2 - 6 * c.dpi / 300 : static_cast<int>(cx - side + half) + 2;
        s.streak = {x0, x0 + 6 * c.dpi / 300, c.backing - 25};
        s.streakOnPaper = -8;
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing) +
                                 (c.right ? ", streak by the right edge" : ", streak by the left edge");
        CropToDocumentSize(s, what);
    }
}

// A faint streak (its edge points in a fifth to a quarter of the rows) whose
// column lies within the span of a turned page's side edge: each line of
// the side search that crosses it meets its edge points in a few rows, and
// line after line these added up to a border one or more analysis columns
// outside the document's edge (before, 0.03 to 0.05 inch too wide with a
// wedge of backing along that side).
TEST_F(DeskewCropScans, AFaintStreakDoesNotWidenATurnedPage) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, lift;   // the streak's level above (below) the backing
        double streakIn;     // its column, inches from the scan's left
    } cases[] = {{300, false, 3.2, 120, 19, 0.6}, {300, true, -3.2, 120, 19, 5.65},
                 {200, false, 5.0, 90, -16, 0.75}, {600, true, 4.0, 150, 20, 0.65}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.drift = 6;
        const int x0 = static_cast<int>(c.streakIn * c.dpi);
        s.streak = {x0, x0 + 6 * c.dpi / 300, c.backing + c.lift};
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
        const Result r = CropToDocumentSize(s, what);
        // No column of the output's outer 0.02 inch at either side is backing.
        const int band = static_cast<int>(0.02 * c.dpi), ch = c.colour ? 3 : 1;
        int64_t frame = 0, dark = 0;
        for (uint32_t y = 0; y < r.h; ++y)
            for (int x = 0; x < static_cast<int>(r.w); ++x) {
                if (x >= band && x < static_cast<int>(r.w) - band) continue;
                ++frame;
                dark += r.bytes[(static_cast<size_t>(y) * r.w + x) * ch] < (c.backing + 235) / 2;
            }
        EXPECT_LE(dark, frame / 100) << what;
    }
}

// Level pages and cards on a clean mid-gray backing (110 to 190). Its rows
// above and below the document stay within the scan-area tolerance of one
// another, as the fill some scanners deliver before the scanned lines would;
// cut as such a fill, the scan area began on the document's own top (bottom)
// edge, no border search could see that edge, and the first print line was
// taken for it: the output came out 0.1 to 1.2 inch short.
TEST_F(DeskewCropScans, ALevelPageOnAMidGrayBackingKeepsItsHeight) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        bool card;
    } cases[] = {
        {300, false, 0, 155, false}, {200, true, 0, 130, false}, {300, true, 0.1, 175, false},
        {200, false, 0, 185, true},  {300, true, 0, 115, true},
    };
    for (const Case &c : cases) {
        const Scene s =
            c.card ? CardSceneOf(c.dpi, c.colour, c.angle, c.backing) : SceneOf(c.dpi, c.colour, c.angle, c.backing);
        CropToDocumentSize(
            s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing) + (c.card ? " card" : " page"));
    }
}

// A receipt of 80 x 300 mm and turned text pages: the output's outer 0.02
// inch holds paper (about 240), not the backing (30 to 40): no wedge along
// any side from an angle read a step low or a warp that turns less than
// the angle. Dark means below the middle of paper and backing; the text
// keeps 0.7 inch from the edges.
TEST_F(DeskewCropScans, TurnedPagesAndReceiptsLeaveNoBackingInTheOuterFrame) {
    struct Case {
        const char *what;
        int dpi;
        bool colour;
        double angle, docW, docH, scanW, scanH;
        int backing;
    } cases[] = {
        {"receipt", 200, false, 7.5, 80 / 25.4, 300 / 25.4, 5.8, 12.9, 34},
        {"receipt", 200, true, -7.5, 80 / 25.4, 300 / 25.4, 5.8, 12.9, 40},
        {"page", 300, false, 7.0, 5.0, 6.0, 6.4, 7.6, 30},
        {"page", 300, true, -6.0, 5.0, 6.0, 6.4, 7.6, 30},
        {"page", 200, false, 3.4, 6.0, 8.0, 7.0, 9.0, 30},
    };
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle);
        s.docW = c.docW, s.docH = c.docH, s.scanW = c.scanW, s.scanH = c.scanH;
        s.docLeft = (c.scanW - c.docW) / 2, s.docTop = (c.scanH - c.docH) / 2;
        s.backing = c.backing;
        const Scan sc = Draw(s);
        const Result r = Crop(sc, c.dpi);
        const std::string what = std::string(c.what) + " " + std::to_string(c.dpi) + " " + std::to_string(c.angle);
        ASSERT_EQ(r.msg, 0) << what;
        ASSERT_EQ(r.bytes.size(), static_cast<size_t>(r.w) * r.h * static_cast<size_t>(sc.ch)) << what;
        EXPECT_NEAR(-r.angle, c.angle, 0.05 + 1e-6) << what;
        EXPECT_LE(FrameShares(r, sc.ch, c.dpi, (c.backing + 235) / 2).all, 1.0) << what;
    }
}

// Pages whose edges the optics blur over 5 to 8 pixels, on clean mid-gray
// backings: level or nearly so, and one turned by 6.5 degrees with a cast
// shadow along a side. On so strong a step the edge map flags pixels up to
// three lines out on the backing, and a border found there was trimmed onto
// the edge itself (before, 17 to 50 % of a side's outer 0.02 inch was
// backing on the level pages). The border moves in onto the step's middle:
// no side's outer 0.02 inch holds backing (paper less 12 levels), and the
// page keeps its size less the trim. Level pages with a deep side shadow
// whose border stopped inside the shadow move on past it onto the paper's
// edge (before, 5 to 18 % of that side's frame was shadow and the edge).
// On light backings (216, 221) the shadow's fade beyond the band the shadow
// check cut is no faint paper margin: the border stays off it (before, the
// border moved out onto the shadow, the page came out 0.1 inch too wide and
// a side's frame was all shadow).
TEST_F(DeskewCropScans, ABlurredEdgeOnAMidGrayBackingLeavesNoBackingInTheFrame) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        double blur, shadowIn = 0;  // the edges' blur, pixels; the side shadow, inches
        int depth = 35;             // the shadow's depth; a deeper one (through the optics) fades quadratically
    } cases[] = {{300, false, 0.0, 122, 6},
                 {200, true, 0.3, 136, 5},
                 {300, true, 0.2, 150, 8},
                 {200, true, 0.5, 136, 6},
                 // turned, with a cast shadow along one side
                 {300, false, 6.5, 119, 7, 0.15},
                 // through the optics (Gaussian edges), with a deep cast shadow beside a side that fades out
                 // quadratically: the side's search and shadow check stop inside the shadow
                 {300, false, 0.3, 140, 1.4, 0.12, 40},
                 {300, false, 0.0, 135, 1.2, 0.14, 45},
                 {300, false, 0.3, 120, 1.4, 0.12, 40},
                 // on light backings, where the faint-margin look runs: the shadow's fade is no paper margin
                 {300, false, 1.7, 221, 1.4, 0.2, 45},
                 {200, false, 0.5, 216, 1.4, 0.2, 45}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.edgeBlur = c.blur, s.sideShadowIn = c.shadowIn, s.shadowDepth = c.depth, s.optics = c.depth > 35;
        ExpectNoBackingInTheSideFrames(s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// Cast shadows along the sides on dark backings (50 to 75), 42 to 50 levels
// deep where they meet the paper and fading outward over 0.06 to 0.1 inch,
// two pages with a 1 to 2 px glint on the paper's edge. The border search
// stops out in the shadow, and a shadow darker than the backing is no plain
// step, so the border stayed there and the trim left shadow in the output's
// outer 0.02 inch (before, all of the left and right bands on the first
// four pages; the last, its border a line out, is a guard). The border
// moves in onto the paper's edge, the glint counted as paper: no side's
// outer 0.02 inch holds backing (paper less 12 levels), and the page keeps
// its size less the trim. A shadow below the page that runs on past its
// corners leads the bottom border's end out beyond the side, over backing
// only: the side stays on the paper's edge (before, the right side moved
// out 0.07 inch and its band was all backing).
TEST_F(DeskewCropScans, ACastShadowOnADarkBackingLeavesNoBackingInTheFrame) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, depth;
        double shadowIn, rimPx = 0;  // the side shadows' reach, inches; the glint, pixels
        double endShadowIn = 0, runOnIn = 0;  // the shadows above and below the page, and past its corners, inches
    } cases[] = {{300, false, 0.0, 50, 42, 0.06},     {600, false, 0.0, 62, 50, 0.06},
                 {200, true, 2.3, 66, 48, 0.09, 1.2}, {300, true, -7.5, 55, 46, 0.08},
                 {200, true, 0.0, 75, 43, 0.1, 1.5},  {600, true, -1.1, 80, 43, 0, 0, 0.08, 0.05}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.sideShadowIn = c.shadowIn, s.shadowDepth = c.depth, s.edgeBlur = 1.5 * c.dpi / 300;
        s.shadowIn = c.endShadowIn, s.shadowRunOnIn = c.runOnIn;
        s.rimPx = c.rimPx, s.rimLevel = 254;
        ExpectNoBackingInTheSideFrames(s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// Upright and slightly turned pages whose edges fall at each phase of the
// 100-dpi analysis grid: the left and right borders stand equally far inside
// the document, so the dots 0.4 inch in from its left and right edges lie
// equally far from the output's sides (before, the left border came out a
// cell further out than the right).
TEST_F(DeskewCropScans, LeftAndRightBordersAreTrimmedAlike) {
    struct Case {
        int dpi;
        double angle;
    } cases[] = {{300, 0.0}, {200, 0.0}, {300, 1.2}, {200, -2.0}};
    for (const Case &c : cases)
        for (int phase = 0; phase < 3; ++phase) {
            Scene s;
            s.dpi = c.dpi;
            s.colour = false;
            s.angle = c.angle;
            s.docW = 4.0, s.docH = 3.0, s.scanW = 5.0, s.scanH = 4.0;
            s.docLeft = 0.5 + phase / static_cast<double>(c.dpi), s.docTop = 0.5;
            s.sideDots = true;
            const Result r = Crop(Draw(s), c.dpi);
            const std::string what = std::to_string(c.dpi) + " dpi " + std::to_string(c.angle) + " phase " + std::to_string(phase);
            ASSERT_EQ(r.msg, 0) << what;
            const int W = static_cast<int>(r.w), H = static_cast<int>(r.h), band = static_cast<int>(0.6 * c.dpi);
            double xs[2] = {0, 0}, ns[2] = {0, 0};
            for (int y = 0; y < band + band / 3; ++y)
                for (int x = 0; x < W; ++x) {
                    const int side = x < band ? 0 : (x >= W - band ? 1 : -1);
                    const uint8_t v = r.bytes[static_cast<size_t>(y) * W + x];
                    if (side < 0 || v > 150) continue;
                    xs[side] += (150 - v) * (x + 0.5), ns[side] += 150 - v;
                }
            ASSERT_GT(ns[0], 0) << what << " " << W << "x" << H;
            ASSERT_GT(ns[1], 0) << what;
            const double left = xs[0] / ns[0], right = W - xs[1] / ns[1];
            // Within half an analysis cell: each border is found to a cell.
            EXPECT_NEAR(left, right, 0.5 * c.dpi / 100.0) << what;
        }
}

// Card scans with the noise, edge blur and round corners of a real scan,
// paper 9 to 10 levels above a light backing and no shadow line: a side
// border stopped inside the card (before, 0.04 to 0.11 inch narrow, 1 to 2 mm
// of the card cut). Two causes: a streak a few levels off the backing is an
// edge in every background line of its columns, and counted as the
// backing's noise it raised the whole page's edge thresholds above the
// paper's step (the streak is the scanner's fixed pattern, not noise); and
// without a streak the paper's side step was below the side edges' fixed
// floor, which on a bright backing now follows the backing's measured noise
// down to the luminance floor.
TEST_F(DeskewCropScans, PaperAFewLevelsOffALightBackingKeepsItsSides) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, streakLevel;  // streakLevel 0: no streak
    } cases[] = {                  // a streak 5 to 7 levels off the backing, 0.2 inch from the scan's left
                 {300, false, 0.9, 233, 239},
                 {300, false, -6.0, 233, 227},
                 {200, true, 4.0, 229, 235},
                 {300, true, -1.2, 229, 223},
                 {200, false, 0.0, 233, 240},
                 {600, false, 1.5, 233, 239},
                 // a streak 7 levels below the backing, its edge points in some rows only
                 {300, false, -2.5, 233, 226},
                 // no streak, paper 9 levels above the backing
                 {300, false, 0.9, 234, 0},
                 {300, false, -6.0, 234, 0},
                 {200, true, 4.0, 230, 0},
                 {300, true, -1.2, 230, 0},
                 {200, false, 0.0, 234, 0},
                 {600, false, 1.5, 234, 0}};
    for (const Case &c : cases) {
        Scene s = CardSceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        s.cornerIn = 3.18 / 25.4;
        if (c.streakLevel > 0)
            s.streak = {static_cast<int>(0.2 * c.dpi), static_cast<int>(0.2 * c.dpi) + 5 * c.dpi / 300, c.streakLevel};
        const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing) +
                                 (c.streakLevel > 0 ? " with a streak" : "");
        CropToDocumentSize(s, what);
    }
}

// Paper 3 to 5 levels off a light backing, lighter or darker, leaves no
// step in the edge map at all: the border searches stopped at the print and
// the output lost the paper's margins on every side (about 0.7 inch of
// width and height). The margins' line medians still show the paper.
TEST_F(DeskewCropScans, PaperWithinAFewLevelsOfALightBackingKeepsItsMargins) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, paperShift;  // gray paper 243 + shift, colour paper's luminance about 239 + shift
    } cases[] = {{300, false, 1.5, 238, -1},
                 {300, false, -4.0, 244, -4},
                 {600, false, 2.5, 239, 0},
                 {300, true, -0.7, 235, 0},
                 {200, true, 3.0, 234, 0},
                 {300, true, 6.0, 222, -13},
                 // paper darker than the backing at 200 dpi, and 2 levels off
                 {200, false, -4.0, 240, -7},
                 {200, true, 3.0, 243, 0},
                 {300, false, 2.0, 243, -2}};
    for (const Case &c : cases) {
        Scene s = CardSceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.paperShift = c.paperShift, s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        CropToDocumentSize(s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// 80 x 300 mm receipts turned by 9 to 11 degrees, their paper 3 to 4 levels
// off a light backing: the top and bottom margins' line medians are read
// across the span between the border box's corners. Before, that span was
// the columns of the side borders' points, which lay near the top of the
// tall page: turned, the bottom border's span ran out onto the backing
// beside the paper, its medians missed the margin, and the output lost the
// paper below the print (0.8 inch of height).
TEST_F(DeskewCropScans, ATurnedReceiptAFewLevelsOffALightBackingKeepsItsBottom) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;  // gray paper 243, colour paper's luminance about 239
    } cases[] = {{200, true, 9.1, 236}, {200, false, -11.0, 239}, {300, false, 9.1, 239}, {300, true, -11.0, 236}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.docW = 80 / 25.4, s.docH = 300 / 25.4;
        s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        const double a = std::abs(c.angle) * 3.14159265358979323846 / 180;
        const double bw = s.docW * std::cos(a) + s.docH * std::sin(a), bh = s.docW * std::sin(a) + s.docH * std::cos(a);
        s.scanW = bw + 1.0, s.scanH = bh + 1.5;
        s.docLeft = 0.5 + (bw - s.docW) / 2, s.docTop = 0.5 + (bh - s.docH) / 2;
        CropToDocumentSize(s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// Gray pages whose paper lies a level off a light backing (239 or 241 on
// 240): the line medians beyond a border are quiet, their change from
// line to line a fraction of a level, and a margin one level off the
// backing stands far above that. Before, a margin had to lie 1.5 levels
// off, and the page lost its margins on two to four sides (0.1 to 1.4
// inch of width, 0.8 inch of height).
TEST_F(DeskewCropScans, PaperALevelOffALightBackingKeepsItsMargins) {
    struct Case {
        int dpi;
        double angle;
        int paperShift;  // gray paper 243 + shift on backing 240
    } cases[] = {{200, -5.0, -2}, {200, 2.5, -4}, {200, 6.0, -4}, {300, -5.0, -4}, {300, 6.0, -2}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, false, c.angle, 240);
        s.paperShift = c.paperShift, s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        CropToDocumentSize(s, Describe(c.dpi, false, c.angle) + " paper " + std::to_string(243 + c.paperShift));
    }
}

// Turned gray pages on a light backing that drifts 16 levels from the
// scan's left to its right, the paper at the backing's level in the middle
// of the scan: along the top and bottom margins the backing lies below the
// paper at one end and above it at the other, so the line medians over a
// whole border's span show the paper's level on both sides of its edge.
// Read in parts along the border, the margin stands clear at each end (with
// opposite signs), and the page keeps its margins (before, the bottom
// border stayed on the last print line and the output lost 0.8 inch of
// height). Colour pages of the same kind kept them by their chrominance.
TEST_F(DeskewCropScans, PaperOnABackingDriftingAlongItsEdgesKeepsItsMargins) {
    struct Case {
        int dpi;
        double angle;
    } cases[] = {{200, -6.0}, {200, 4.2}, {300, 2.5}, {300, 3.5}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, false, c.angle, 236);
        s.paperShift = -7, s.drift = 16, s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        CropToDocumentSize(s, Describe(c.dpi, false, c.angle));
    }
}

// Turned pages near the scan's top and bottom on a light backing drifting
// 20 levels from left to right: the lines read beyond the top and bottom
// borders soon run out of the scan at one end, and with the columns that
// drop out the median of what is left rose or fell with the drift, a step
// the widening took for a margin's outer edge: the output reached 0.4 to
// 1.0 inch out onto the backing. Only lines wholly inside the scan are read.
TEST_F(DeskewCropScans, LinesRunningOutOfTheScanShowNoMarginOnADriftingBacking) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
    } cases[] = {{200, false, -4.2}, {200, true, 4.2}, {300, false, 4.2}, {300, true, -6.0}, {300, true, 4.2}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.colour ? 234 : 236);
        s.paperShift = c.colour ? -5 : -7, s.drift = 20, s.edgeBlur = 1.7 * c.dpi / 300, s.noiseAmp = 4;
        CropToDocumentSize(s, Describe(c.dpi, c.colour, c.angle));
    }
}

// The scene's turned document placed with half an inch of backing above and
// beside its box and 0.9 inch below, cropped whole and from a strip ending
// `endIn` inches below its lowest corner (negative: above it) read out with
// the lines the strip asked for: the whole page has the document's size, a
// strip ending above the corner asks for the lines down to it, and the
// strip's output is the whole page's byte for byte.
void ExpectStripGivesTheWholePage(Scene s, double endIn, const std::string &what) {
    const double a = std::abs(s.angle) * 3.14159265358979323846 / 180;
    const double bw = s.docW * std::cos(a) + s.docH * std::sin(a), bh = s.docW * std::sin(a) + s.docH * std::cos(a);
    s.scanW = bw + 1.0, s.scanH = bh + 1.4;
    s.docLeft = 0.5 + (bw - s.docW) / 2, s.docTop = 0.5 + (bh - s.docH) / 2;
    const Scan sc = Draw(s);
    const Result whole = Crop(sc, s.dpi);
    ASSERT_EQ(whole.msg, 0) << what;
    ExpectDocumentSize(whole, s, what);
    const double corner = (0.5 + bh) * s.dpi;
    const int lines = static_cast<int>(corner + endIn * s.dpi);
    const Result strip = CropStrip(sc, s.dpi, lines);
    ASSERT_EQ(strip.msg, 0) << what;
    if (endIn < 0)
        EXPECT_GE(lines + strip.asked, static_cast<int64_t>(std::ceil(corner))) << what << ", asked " << strip.asked;
    EXPECT_EQ(strip.w, whole.w) << what;
    EXPECT_EQ(strip.h, whole.h) << what;
    EXPECT_TRUE(strip.bytes == whole.bytes) << what;
}

// A turned page on a clean backing (its noise within the few levels that
// padding lines are matched by): the backing above and below the page is
// scanned, not the run of identical lines some scanners pad a page with, so
// the whole page keeps it and measures the background there, as a strip of
// the same page does. A strip ending 0.6 inch below the page gives the whole
// page's output byte for byte (before, the whole page took those rows for
// padding and cut them: no background was measured, and its borders, size
// and bytes differed from the strip's).
TEST_F(DeskewCropScans, AStripEndingBelowATurnedPageGivesTheWholePage) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing, noise;
    } cases[] = {{300, false, 9.2, 171, 2}, {300, true, -8.3, 167, 2},  {200, false, -6.5, 156, 2},
                 {200, true, 10.5, 120, 2}, {600, false, -5.0, 121, 2}, {300, false, 4.0, 60, 1}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.noiseAmp = c.noise;
        s.docW = c.dpi == 600 ? 3.0 : 5.0, s.docH = c.dpi == 600 ? 3.5 : 6.0;
        ExpectStripGivesTheWholePage(s, 0.6, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// A strip that ends inside the paper, 0.3 inch above the document's lowest
// corner, with print 0.8 inch above the bottom edge: the request reaches the
// corner and the read-out is the whole page's. Before, the bottom search
// took the lowest print line's lower edge for the bottom (the paper below it
// runs on to the strip's end) and asked for no lines, and the output lost
// the document below the print; a level page whose bottom edge runs on below
// the strip asked for none either, and on a light backing a few levels from
// the paper the strip asked for none however its paper ran on. Paper within
// a level of the backing (on colour pages, of its luminance) shows no step
// across the strip's last rows at all; its side line next to the lowest
// corner still parts paper from backing there, and before the strip asked
// for none.
TEST_F(DeskewCropScans, AStripEndingInsideThePaperAsksForTheLowestCorner) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        bool receipt;  // an 80 x 300 mm receipt, else a 5 x 6 inch page
        double dogEar = 0;
    } cases[] = {{200, false, -6.5, 156, true},
                 {300, false, 5.9, 104, true},
                 {300, true, -3.1, 139, true},
                 {200, false, 0.0, 30, false},
                 {300, true, 0.0, 120, false},
                 // light backings a few levels from the paper
                 {200, false, -3.7, 236, true},
                 {300, false, 2.0, 231, false},
                 {300, true, 0.8, 234, false},
                 // steep receipts: past the bottom edge's crossing of the
                 // strip's end the backing fills most of the span
                 {200, false, -12.0, 238, true},
                 {300, true, -10.5, 236, true},
                 // a page whose bottom the strip's search found before too
                 {300, false, 3.1, 40, false},
                 // paper within a level of the backing (colour: the same
                 // luminance), the side line's margin read on to the end
                 {300, true, 5.0, 239, false},
                 {300, false, -4.0, 242, false},
                 {200, false, 6.0, 244, false},
                 {300, true, 7.0, 240, true},
                 // a dog-ear at the lowest corner, the other bottom corner
                 // below the strip too: the fold's diagonal in the strip
                 // is no bottom edge, the side lines run on past it
                 {300, false, 2.0, 172, false, 0.45},
                 {300, false, -2.5, 100, false, 0.6}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        if (c.receipt) s.docW = 80 / 25.4, s.docH = 300 / 25.4;
        s.dogEarIn = c.dogEar;
        ExpectStripGivesTheWholePage(s, -0.3, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// A 4.3 x 5.7 inch page whose whole scan is just over 7 inches high and
// whose strip, ending 0.6 inch below it, is just under: the side searches'
// short-scan thresholds follow the document, so both give one output. Before,
// they followed the scan's own height, and the strip's borders, size and
// bytes differed from the whole page's.
TEST_F(DeskewCropScans, AStripEndingBelowAPageNearSevenInchesGivesTheWholePage) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
    } cases[] = {{200, false, 0.12, 40},
                 {200, true, 0.12, 200},
                 {200, true, 2.3, 115},
                 {200, false, -1.4, 115},
                 {600, false, 0.12, 115}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.docW = 4.3, s.docH = 5.7;
        ExpectStripGivesTheWholePage(s, 0.6, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

}  // namespace
