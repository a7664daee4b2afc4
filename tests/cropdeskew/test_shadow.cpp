// Border-run counts along the analysis image's edges, the shadow checks
// across a border, and the move of a border found on the backing onto a
// blurred edge, and the rounding of the points on a border line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"
#include "cropdeskew/cropdeskew.h"

namespace {

TEST(BorderRuns, LongRunsOnTheImageEdgesAreCounted) {
    const int W = 120, H = 100;
    std::vector<uint8_t> e(static_cast<size_t>(W) * H, 0);
    std::vector<int32_t> top(W), left(H), right(H), bottom(W);
    auto run = [&](int len) {
        std::fill(e.begin(), e.end(), 0);
        for (int x = 10; x < 10 + len; ++x) e[x] = e[static_cast<size_t>(W) + x] = 0x80;   // two rows deep
        return cdcCompensateRotatedBorder(e.data(), W, H, W, 2.0, top.data(), left.data(), right.data(), bottom.data(),
                                          3, 10, 60);
    };
    ASSERT_EQ(run(60), 1);
    EXPECT_EQ(top[10], 0);   // exactly the shortest run: no count
    ASSERT_EQ(run(61), 1);
    EXPECT_EQ(top[10], 122);   // anchored at its first column (positive angle), 61 columns x 2 rows
    ASSERT_EQ(cdcCompensateRotatedBorder(e.data(), W, H, W, -2.0, top.data(), left.data(), right.data(), bottom.data(), 3,
                                         10, 60),
              1);
    EXPECT_EQ(top[10], 0);
    EXPECT_EQ(top[70], 122);   // anchored at its last column for a negative angle
    ASSERT_EQ(cdcCompensateRotatedBorder(e.data(), W, H, W, 0.05, top.data(), left.data(), right.data(), bottom.data(),
                                         3, 10, 60),
              1);
    for (int32_t v : top) EXPECT_EQ(v, 0);
    EXPECT_EQ(cdcCompensateRotatedBorder(e.data(), W, H, W, 2.0, nullptr, left.data(), right.data(), bottom.data(), 3, 10,
                                         60),
              -10);
    EXPECT_EQ(cdcCompensateRotatedBorder(e.data(), W, 50, W, 2.0, top.data(), left.data(), right.data(), bottom.data(), 3,
                                         10, 60),
              -2);
    EXPECT_EQ(cdcCompensateRotatedBorder(e.data(), W, H, W, 2.0, top.data(), left.data(), right.data(), bottom.data(), 60,
                                         10, 60),
              -2);
}

// A luminance image whose rows below `border` follow `profile` (index 0 the
// border row); the rows above it are at `above` (the profile's first level
// when negative).
struct TopProfile {
    int W = 40, H = 40, border = 10;
    std::vector<uint8_t> lum;
    std::vector<int32_t> cols, table;
    explicit TopProfile(const std::vector<int> &profile, int above = -1)
        : lum(static_cast<size_t>(40) * 40, 200), table(40, 0) {
        if (above < 0) above = profile.front();
        for (int y = 0; y < H; ++y) {
            const int k = y - border;
            const int v = k < 0 ? above : (k < static_cast<int>(profile.size()) ? profile[k] : profile.back());
            for (int x = 0; x < W; ++x) lum[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(v);
        }
        for (int x = 5; x < 35; ++x) cols.push_back(x);
    }
    int32_t Run(int32_t *offset, int n = -1, int r = 10) {
        return cdcDetectShadowTB(1, offset, lum.data(), W, H, W, n < 0 ? static_cast<int32_t>(cols.size()) : n, r,
                                 cols.data(), table.data(), 10, 8, 8, 4, 3, 3, 6, 10, 18, 16, 40, 3);
    }
};

TEST(Shadow, TopProfiles) {
    int32_t off = 99;
    TopProfile single({100, 100, 100, 120, 120, 120, 120, 120, 120, 120});   // a rise of 20 at position 3
    ASSERT_EQ(single.Run(&off), 1);
    EXPECT_EQ(off, -3);
    TopProfile flat({150, 150, 150, 150, 150, 150, 150, 150, 150, 150});
    ASSERT_EQ(flat.Run(&off), 1);
    EXPECT_EQ(off, 0);
    off = 99;
    EXPECT_EQ(flat.Run(&off, 5), 105);   // fewer entries than samples
    EXPECT_EQ(off, 0);
    // The border row far below the image: no sample at or before position 0.
    off = 99;
    EXPECT_EQ(flat.Run(&off, -1, 60), 105);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(cdcDetectShadowTB(1, nullptr, flat.lum.data(), 40, 40, 40, 30, 10, flat.cols.data(), flat.table.data(), 10, 8,
                                8, 4, 3, 3, 6, 10, 18, 16, 40, 3),
              -2);
}

// Profiles of the top check with the offset each must give.
struct ProfileCase {
    int above;
    std::vector<int> profile;
    int32_t offset;
};

void ExpectOffsets(const std::vector<ProfileCase> &cases) {
    for (const ProfileCase &c : cases) {
        TopProfile t(c.profile, c.above);
        int32_t off = 99;
        ASSERT_EQ(t.Run(&off), 1) << c.above << " " << c.profile[0];
        EXPECT_EQ(off, c.offset) << c.above << " " << c.profile[0];
    }
}

// A level backing whose border line comes out one level brighter (the
// means' rounding) before a shadow that deepens to the paper: the shadow is
// measured, not dropped for the one-level rise. Where the paper follows the
// border line at once, or the profile stays level, there is no shadow.
TEST(Shadow, AOneLevelRiseAtTheBorderBeforeAShadow) {
    ExpectOffsets({{209, {210, 200, 187, 223, 241, 241, 241, 241, 241, 241}, -3},
                   {228, {229, 221, 214, 236, 240, 240, 240, 240, 240, 240}, -3},
                   {30, {31, 240, 240, 240, 240, 240, 240, 240, 240, 240}, 0},
                   {150, {151, 150, 150, 150, 150, 150, 150, 150, 150, 150}, 0}});
}

// Shadows that end without the paper rising clearly above the band: one
// that deepens from the backing to the paper's own level (its end the first
// line on that level; its last line may dip below it), and one on paper a
// few levels from the backing whose darkest line lies well below both. Dark
// bands that are the document's stay: a flat band at the backing's level, a
// band brighter than the backing behind its blurred edge, and a paper darker
// than the backing behind an edge that falls in one or two steps.
TEST(Shadow, ShadowsWithoutAClearRiseToThePaper) {
    ExpectOffsets({{205, {202, 198, 193, 187, 182, 178, 178, 178, 178, 178}, -5},
                   {207, {204, 195, 184, 178, 178, 179, 178, 179, 178, 178}, -3},
                   {236, {233, 228, 223, 217, 206, 211, 211, 211, 211, 211}, -4},
                   {233, {232, 227, 219, 217, 237, 237, 237, 237, 237, 237}, -4},
                   {210, {207, 202, 192, 194, 204, 204, 204, 204, 204, 204}, -3},
                   // A shadow entered by a big fall whose darkest line is the
                   // last before the big rise to the paper, the rise going on
                   // one more line: that line counts in the dip.
                   {236, {233, 215, 214, 205, 221, 223, 223, 223, 223, 223}, -3},
                   {34, {33, 32, 33, 32, 32, 33, 32, 32, 33, 32}, 0},
                   {16, {26, 38, 37, 38, 38, 38, 38, 38, 38, 38}, 0},
                   {205, {182, 181, 181, 181, 181, 181, 181, 181, 181, 181}, 0},
                   {205, {195, 182, 181, 181, 181, 181, 181, 181, 181, 181}, 0},
                   // A fall that begins two lines inside the border is no shadow
                   // of the edge the border lies on (dark print inside the sheet).
                   {238, {237, 238, 235, 207, 181, 179, 180, 180, 180, 180}, 0}});
}

TEST(Shadow, SideProfiles) {
    // A left border at column 10 with a dark band inside it, then paper.
    const int W = 40, H = 40;
    std::vector<uint8_t> lum(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) lum[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(x < 10 ? 60 : (x < 14 ? 60 : 200));
    std::vector<int32_t> rows, table(H, 0);
    for (int y = 5; y < 35; ++y) rows.push_back(y);
    int32_t off = 99;
    ASSERT_EQ(cdcDetectShadowLR(1, 0, &off, lum.data(), W, H, W, static_cast<int32_t>(rows.size()), 10, rows.data(),
                                table.data(), 8, 10, 8, 4, 3, 2, 18, 16, 40),
              1);
    EXPECT_EQ(off, -4);   // the big rise at position 4 (the paper) ends the search there
    off = 99;
    ASSERT_EQ(cdcDetectShadowLR(1, 1, &off, lum.data(), W, H, W, static_cast<int32_t>(rows.size()), 10, rows.data(),
                                table.data(), 8, 10, 8, 4, 3, 2, 18, 16, 40),
              1);
    EXPECT_LE(off, 0);
    EXPECT_EQ(cdcDetectShadowLR(1, 0, &off, lum.data(), W, H, W, 4, 10, rows.data(), table.data(), 8, 10, 8, 4, 3, 2, 18,
                                16, 40),
              105);
}

// A W x H luminance image whose every row is the profile from column 8 on
// (the first value before it, the last after it).
std::vector<uint8_t> SideLum(const std::vector<int> &profile, int W, int H) {
    std::vector<uint8_t> lum(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            lum[static_cast<size_t>(y) * W + x] =
                static_cast<uint8_t>(profile[std::clamp(x - 8, 0, static_cast<int>(profile.size()) - 1)]);
    return lum;
}

// The side check on a light backing keeps a band only when it dips below
// both the backing and the paper: a shadow deepening to the document's edge
// is cut, whether the paper past it rises in one big step, after a small
// blend, or in two smaller steps right after its darkest line. The rise of the document's own blurred edge, a paper darker than
// the backing, and dark print reaching the edge give no shadow. A shadow
// wider than the check's first look is found by a second, longer one, and
// a band of a line or two passes with a smaller dip.
TEST(Shadow, SideProfilesOnALightBacking) {
    struct Case {
        std::vector<int> profile;  // positions -2 on across a left border at column 10 (the last value repeats)
        int32_t offset;
    } cases[] = {{{175, 172, 168, 163, 158, 151, 172, 227, 227, 227}, -4},
                 {{214, 214, 208, 202, 195, 189, 182, 196, 242, 242}, -4},
                 {{233, 233, 231, 220, 205, 214, 238, 238, 238, 237}, -2},
                 {{150, 150, 150, 150, 240, 240, 240, 240, 240, 240}, 0},
                 {{230, 230, 228, 214, 213, 213, 213, 213, 213, 213}, 0},
                 {{219, 220, 220, 115, 115, 110, 111, 112, 112, 112}, 0},
                 // a shadow still deepening at the end of the first look, the paper further in
                 {{214, 212, 208, 204, 200, 196, 192, 188, 184, 180, 176, 172, 168, 240}, -11},
                 {{220, 219, 217, 214, 210, 205, 199, 192, 184, 175, 165, 154, 142, 131, 120, 236}, -13},
                 {{214, 212, 208, 204, 200, 196, 192, 188, 184, 192, 240}, -6},  // blending in on its last line
                 // still falling at that end, then level: paper darker than the backing, no shadow
                 {{230, 229, 226, 222, 218, 214, 210, 206, 202, 200, 200, 200, 200}, 0},
                 // a narrow shadow, a line or two a few levels below the backing; a wider band needs the full dip
                 {{212, 212, 212, 203, 213, 230, 230, 230, 230, 230}, -3},
                 {{212, 212, 212, 206, 211, 230, 230, 230, 230, 230}, -3},
                 {{199, 199, 199, 190, 226, 239, 239, 239, 239, 239}, -2},
                 {{212, 212, 210, 207, 206, 205, 205, 213, 230, 230}, 0}};
    const int W = 40, H = 40;
    for (const Case &c : cases) {
        const std::vector<uint8_t> lum = SideLum(c.profile, W, H);
        std::vector<int32_t> rows, table(H, 0);
        for (int y = 5; y < 35; ++y) rows.push_back(y);
        int32_t off = 99;
        ASSERT_EQ(cdcDetectShadowLR(1, kShadowLRDip, &off, lum.data(), W, H, W, static_cast<int32_t>(rows.size()), 10,
                                    rows.data(), table.data(), 8, 10, 8, 2, 4, 4, 18, 16, 40),
                  1);
        EXPECT_EQ(off, c.offset) << c.profile[0] << " " << c.profile[4];
    }
}

// The band between the end of a top or bottom border line traced past a
// side and that side's line: a cast shadow (darker than both the backing and
// the paper, deepest towards the document) or plain backing is no part of
// the document, while a band that reaches the paper's level (the side line
// found inside the document's true edge) is, and so is any band where the
// paper lies within a few levels of the backing. The side line is found to
// a column: paper on its own column and blur on the one outside it still
// leave the band outside (before, the band was taken for the document's,
// and the side moved out onto the backing).
TEST(Shadow, BandsBesideASide) {
    struct Case {
        std::vector<int> profile;  // positions -2 on from column 10, the side line 6 columns in
        int32_t outside;
    } cases[] = {{{215, 214, 212, 208, 202, 195, 186, 176, 165, 200, 240, 240}, 1},
                 {{214, 214, 214, 215, 213, 214, 214, 215, 214, 225, 240, 240}, 1},
                 {{40, 41, 40, 40, 39, 41, 40, 40, 40, 140, 240, 240}, 1},
                 {{214, 214, 214, 214, 239, 240, 240, 240, 240, 240, 240, 240}, 0},
                 {{240, 240, 240, 240, 222, 221, 222, 222, 222, 223, 222, 222}, 0},
                 {{214, 214, 214, 214, 214, 214, 214, 214, 214, 216, 218, 218}, 0},
                 // the side line found on the paper's first column (its blur one column out): backing still
                 {{40, 41, 40, 40, 39, 41, 40, 128, 239, 240, 240, 240}, 1},
                 // the paper two columns out from the side line: the document's
                 {{40, 41, 40, 40, 39, 128, 239, 240, 240, 240, 240, 240}, 0}};
    const int W = 40, H = 40;
    for (const Case &c : cases) {
        const std::vector<uint8_t> lum = SideLum(c.profile, W, H);
        std::vector<int32_t> rows, table(H, 0);
        for (int y = 5; y < 15; ++y) rows.push_back(y);
        EXPECT_EQ(cdcBandBesideSideIsOutside(1, lum.data(), W, H, W, static_cast<int32_t>(rows.size()), 10, rows.data(),
                                             table.data(), 6),
                  c.outside)
            << c.profile[0] << " " << c.profile[4];
    }
}

// A left border at column 20 of a 60 x 100 analysis image whose columns
// ramp from a backing of 120 to paper of 236 across the edge at `edge`
// (linearly over `blur` columns, each column the mean over its width); the
// other borders lie on flat paper. A border on the backing moves in to the
// column the edge crosses; one already there and a sharp edge on a column
// boundary (the outer column kept) leave it. A dark rim on the document's
// edge, which rises to the backing at once, leaves it too, even where the
// side check reported it as a band. Past a cast shadow, which fades out into
// the backing over several columns, the border moves on to the edge's
// column, less the band the side check reported (which the shadow rules cut
// later); a strip of backing between such a dark band and the edge is read
// as backing, not as the edge's blur. A dark rim on the paper's edge column
// with a shadow fading out beyond it is the paper's: the border moves onto
// the rim (before, the rim's sharp rise made the whole profile no fade, and
// the border stayed out in the shadow).
TEST(Shadow, ABorderOnTheBackingMovesOntoABlurredEdge) {
    struct Case {
        double edge, blur;
        int32_t left;                 // the border's column after the call
        int rimTo = 0, rimLevel = 0;  // columns [20, rimTo) at rimLevel
        bool shadow = false;          // the backing darkens from 116 to 80 towards column 20
        double fadeIn = 0;            // a shadow 40 deep at the edge, fading out quadratically over these columns
        int32_t band = 0;             // the band the side check reported (a negative shadow)
        int rimFrom = 20;             // the rim's first column
    } cases[] = {{21.0, 0, 20},
                 {20.6, 1, 20},
                 {22.4, 3, 22},
                 {23.5, 4, 23},
                 {21.9, 2, 21},
                 {23.0, 1, 20, 23, 60},
                 {23.0, 1, 20, 23, 70, false, 0, -3},
                 {22.5, 2, 22, 0, 0, true},
                 {23.5, 1, 23, 0, 0, false, 12},
                 {23.5, 1, 21, 0, 0, false, 12, -2},
                 {24.3, 2, 23, 0, 0, false, 16, -1},
                 {22.6, 1, 20, 0, 0, false, 9, -2},
                 // a dark rim on the paper's edge column, a shadow fading out beyond it: onto the rim
                 {23.6, 1, 21, 24, 60, false, 12, -2, 23},
                 {24.2, 1, 22, 25, 50, false, 12, -2, 24}};
    const int W = 60, H = 100;
    for (const Case &c : cases) {
        std::vector<uint8_t> lum(static_cast<size_t>(W) * H);
        for (int x = 0; x < W; ++x) {
            double cover = 0;  // the paper's share of column [x, x + 1), sampled finely
            for (int i = 0; i < 100; ++i) {
                const double t = x + (i + 0.5) / 100;
                cover += c.blur > 0 ? std::clamp((t - c.edge) / c.blur + 0.5, 0.0, 1.0) : (t >= c.edge ? 1 : 0);
            }
            const double out = c.edge - (x + 0.5), t = c.fadeIn > 0 && out > 0 ? std::max(0.0, 1 - out / c.fadeIn) : 0;
            double v = (120 - 40 * t * t) * (1 - cover / 100) + 236 * cover / 100;
            if (x >= c.rimFrom && x < c.rimTo) v = c.rimLevel;
            if (c.shadow && x <= 20) v = 80 + (20 - x) * 6;
            for (int y = 0; y < H; ++y) lum[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(std::lround(v));
        }
        CDCInfo in;
        std::memset(&in, 0, sizeof in);
        in.SampleWidth = W, in.SampleHeight = H, in.nSmpWidthStep = W, in.SampleResolution = 100;
        in.pSmpImageLum = lum.data();
        in.nBorderPos_L_X = 20, in.nBorderPos_L_Y = 50, in.nBorderPos_R_X = 55, in.nBorderPos_R_Y = 50;
        in.nBorderPos_T_X = 38, in.nBorderPos_T_Y = 2, in.nBorderPos_B_X = 38, in.nBorderPos_B_Y = 97;
        const int32_t found[4] = {1, 1, 1, 1}, shadow[4] = {0, c.band, 0, 0};
        EXPECT_EQ(cdcPullBordersOntoEdges(&in, 0.0, found, shadow), c.left != 20 ? 1 : 0) << c.edge;
        EXPECT_EQ(in.nBorderPos_L_X, c.left) << c.edge << " " << c.blur;
        EXPECT_EQ(in.nBorderPos_R_X, 55) << c.edge;
    }
}

}  // namespace

// The border line medians place their points with cdcRoundHalfAway: it must
// give std::lround's answer on halves, just below and above them (where
// adding 0.5 and truncating goes wrong), on both signs, and off the range.
TEST(Shadow, LinePointsRoundAsTheLibraryRounds) {
    std::vector<double> values = {
        0.0,          -0.0,          0.5,           -0.5,          1.5,          -1.5,          2.5,
        -2.5,         1e9 + 0.5,     1073741823.5,  -1073741823.5, 2147483646.5, -2147483646.5, 2147483646.49999,
        2147483647.0, -2147483647.0, 2147483647.25, -2147483647.25};
    for (const double v : {0.5, -0.5, 2.5, -2.5})
        values.push_back(std::nextafter(v, 0.0)), values.push_back(std::nextafter(v, 2 * v));
    for (double base = -700.0; base <= 700.0; base += 7.0)
        for (double frac : {0.0, 0.25, 0.4999999999, 0.5, 0.5000000001, 0.75})
            values.push_back(base + frac), values.push_back(base - frac);
    for (const double v : values) EXPECT_EQ(cdcRoundHalfAway(v), static_cast<int32_t>(std::lround(v))) << v;
}
