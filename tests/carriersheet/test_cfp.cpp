// Continuous form paper: the profile helpers on small synthetic profiles,
// the module entry's argument rules, and generated fan-fold papers fed strip
// by strip until no page is left (page count, cut rows, widths, overlaps).
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CFPContFormPaperLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "support/fanfold.h"

using qxtest::FanFold;
using qxtest::FanFoldSpec;
using qxtest::MakeFanFold;

namespace {

/* ---- profile helpers ----------------------------------------------------- */

TEST(CfpGetPosition, WindowSumsWithHalvedMargins) {
    // The end is exclusive and the threshold inclusive. With a half window of 1, the profile 0 0 5
    // 5 5 0 0 sums to 0 5 10 15 10 5 0, so a threshold of 5 gives 1 to 6. When no run qualifies,
    // start and end come back as the whole profile, as in the last two cases.
    struct Case {
        const char *what;
        std::vector<int32_t> h;
        int32_t halfWin, threshold, minRun;
        int32_t found, start, end;
    } cases[] = {
        {"plain run", {0, 0, 5, 5, 5, 0, 0}, 0, 5, 0, 1, 2, 5},
        {"window widens the run", {0, 0, 5, 5, 5, 0, 0}, 1, 5, 0, 1, 1, 6},
        // Entry -1 holds 8 >> 1 = 4, entry -2 holds 2: the sum at 0 is 8+4+2+1+0.
        {"halved margin before the start", {8, 1, 0, 0, 0}, 2, 15, 0, 1, 0, 1},
        {"halved margin after the end", {0, 0, 0, 1, 8}, 2, 15, 0, 1, 4, 5},
        {"span shorter than the minimum", {0, 9, 9, 0, 0}, 0, 5, 3, 0, 0, 5},
        {"nothing reaches the threshold", {1, 2, 1}, 1, 10, 0, 0, 0, 3},
    };
    for (const auto &c : cases) {
        // The outputs start at -1 to show that they are written even when nothing is found.
        int32_t found = -1, start = -1, end = -1;
        ASSERT_EQ(cfpGetPosition(c.h.data(), static_cast<int32_t>(c.h.size()), c.halfWin, c.threshold, c.minRun,
                                 &found, &start, &end),
                  1)
            << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
    int32_t f, s, e;
    // A null profile or a length of 0 is refused with -2, which is different from a search that
    // returns 1 with found at 0.
    EXPECT_EQ(cfpGetPosition(nullptr, 3, 1, 1, 0, &f, &s, &e), -2);
    EXPECT_EQ(cfpGetPosition(cases[0].h.data(), 0, 1, 1, 0, &f, &s, &e), -2);
}

// A profile of `holes` runs of `len` entries, `pitch` apart, starting at `first`.
std::vector<int32_t> HoleProfile(int n, int first, int pitch, int len, int holes, int missing = -1) {
    // Entries between the holes stay 0, and a hole running past n is cut off. The default missing
    // of -1 matches no k, so no hole is left out.
    std::vector<int32_t> h(static_cast<size_t>(n), 0);
    for (int k = 0; k < holes; ++k) {
        if (k == missing) continue;
        for (int i = 0; i < len; ++i) {
            const int y = first + k * pitch + i;
            if (y < n) h[static_cast<size_t>(y)] = 20;
        }
    }
    return h;
}

// The position reported lies halfway between the last hole of the regular series and the one after
// it. With centres 15, 65, 115, 165, 215 and 265 and five holes asked for, that is 240; the length
// is that of a hole, 10.
TEST(CfpSeekHolePos, MidpointAfterRegularHoles) {
    struct Case {
        const char *what;
        std::vector<int32_t> h;
        // Both limits are tested against the run length: 3 is below the minimum of 5, and 30
        // already counts as too long for a maximum of 30. With hole 4 missing, four holes remain
        // on either side of the gap, so there are never five in a regular row.
        int32_t holes, minRun, maxRun;
        int32_t found, pos, length;
    } cases[] = {
        // Holes [10,20), [60,70), [110,120), ...: centres (s + e + 1) / 2 = 15, 65, ...
        {"five holes then the sixth", HoleProfile(400, 10, 50, 10, 7), 5, 5, 30, 1, (215 + 265) / 2, 10},
        {"too few holes", HoleProfile(400, 10, 50, 10, 4), 5, 5, 30, 0, -7, -7},
        {"a hole missing breaks the regularity", HoleProfile(600, 10, 50, 10, 9, 4), 5, 5, 30, 0, -7, -7},
        {"runs too short are no holes", HoleProfile(400, 10, 50, 3, 7), 5, 5, 30, 0, -7, -7},
        {"runs too long are no holes", HoleProfile(400, 10, 50, 30, 7), 5, 5, 30, 0, -7, -7},
        // A pitch below the longest accepted run ends the search at the fourth hole.
        {"pitch below the run limit", HoleProfile(400, 10, 20, 10, 12), 5, 5, 25, 0, -7, -7},
    };
    for (const auto &c : cases) {
        // The -7 must survive an unsuccessful search: unlike cfpGetPosition, this helper leaves
        // its position and length alone when nothing is found.
        int32_t found = 0, pos = -7, length = -7;
        ASSERT_EQ(cfpSeekHolePos(c.h.data(), static_cast<int32_t>(c.h.size()), c.holes, 1, c.minRun, c.maxRun,
                                 &found, &pos, &length),
                  1)
            << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(pos, c.pos) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

// Rows of a gray band: `cols` pixels, values given per row as a string
// ('#' 20 dark, '.' 230 paper, ':' 120).
std::vector<uint8_t> BandRows(const std::vector<const char *> &rows, int cols) {
    // Rows are packed without padding, so the stride equals cols times one byte. Each string needs
    // at least cols characters, since r[x] is read without a check.
    std::vector<uint8_t> px;
    for (const char *r : rows)
        for (int x = 0; x < cols; ++x) px.push_back(r[x] == '#' ? 20 : r[x] == ':' ? 120 : 230);
    return px;
}

TEST(CfpHolesHistogram, LongestDarkRunBesideThePaperEdge) {
    // Left band walked rightwards: backing, the paper edge, then holes.
    const std::vector<const char *> rows = {
        "##....####......",   // run of 4 after the edge at column 2
        "##..##..###.....",   // runs 2 and 3: 3 is the longest in range
        "##..............",   // no hole
        "################",   // no paper edge: walked from column 0, one run of 10 (the scan length)
    };
    auto px = BandRows(rows, 16);
    std::vector<int32_t> hist(4, 0);
    // The walk covers 10 columns, and a run counts when it is 2 to 8 pixels long. The last row has
    // a single run of 10, above that range, so its entry stays 0.
    ASSERT_EQ(cfpHolesHistogram(px.data(), 8, 1, 0, 6, 4, 16, 1, 10, 64, 48, 12, 2, 8, hist.data()), 1);
    EXPECT_EQ(hist, (std::vector<int32_t>{4, 3, 0, 0}));
    // Walked leftwards from the last column of the same rows.
    std::vector<int32_t> back(4, 0);
    // The pointer starts on the last column of the first row and the step is -1, so columns 15
    // down to 6 are read. There is no backing on this side, and the same runs of 4 and 3 are met.
    ASSERT_EQ(cfpHolesHistogram(px.data() + 15, 8, 1, 0, 6, 4, 16, -1, 10, 64, 48, 12, 2, 8, back.data()), 1);
    EXPECT_EQ(back, (std::vector<int32_t>{4, 3, 0, 0}));
    // Entries are added to, and bad arguments refused.
    ASSERT_EQ(cfpHolesHistogram(px.data(), 8, 1, 0, 6, 4, 16, 1, 10, 64, 48, 12, 2, 8, hist.data()), 1);
    // The second pass adds 4 to the 4 already there, so a caller wanting fresh counts has to clear
    // the histogram first.
    EXPECT_EQ(hist[0], 8);
    // 16 bits per pixel is refused here, and 2 channels in the call after it.
    EXPECT_EQ(cfpHolesHistogram(px.data(), 16, 1, 0, 6, 4, 16, 1, 10, 64, 48, 12, 2, 8, hist.data()), -2);
    EXPECT_EQ(cfpHolesHistogram(px.data(), 8, 2, 0, 6, 4, 16, 1, 10, 64, 48, 12, 2, 8, hist.data()), -2);
}

// Both runs are 5 pixels long and dark enough, so only the colour rule can tell them apart: the
// first row counts 5 and the blue one 0.
TEST(CfpHolesHistogram, ColourHolesMustBeNeutral) {
    // Two rows of RGB: a dark neutral run, and a dark blue run of the same size.
    const int w = 12;
    std::vector<uint8_t> px(static_cast<size_t>(2 * w * 3), 230);
    for (int x = 3; x < 8; ++x) {
        // a points into the first row and b to the same column one row, w pixels, further on.
        uint8_t *a = &px[static_cast<size_t>(x * 3)], *b = &px[static_cast<size_t>((w + x) * 3)];
        a[0] = a[1] = a[2] = 25;
        b[0] = 10, b[1] = 10, b[2] = 90;   // mean (10 + 20 + 90) / 4 = 30 < 48, blue 60 off
    }
    std::vector<int32_t> hist(2, 0);
    ASSERT_EQ(cfpHolesHistogram(px.data(), 8, 3, 1, 3, 2, w * 3, 1, 9, 64, 48, 12, 2, 8, hist.data()), 1);
    EXPECT_EQ(hist, (std::vector<int32_t>{5, 0}));
}

TEST(CfpEdgeHistogram, EdgesCountedInsideThePaper) {
    const std::vector<const char *> rows = {
        "##..............##",   // plain paper: no edge
        "##......::......##",   // a 2-pixel mark
        "##::::::::::::::##",   // dark paper below the paper level: counted as backing
    };
    auto px = BandRows(rows, 18);
    // Row 2 is ':' 120 >= 64, so it is paper without edges.
    std::vector<int32_t> hist(3, 0);
    ASSERT_EQ(cfpEdgeHistogram(px.data(), 8, 1, 0, 18, 3, 18, 64, 1, 1, 24, 24, hist.data()), 1);
    // Row 1: paper 2..15, checked 4..13; pixels 7, 8 (next to the mark) and 9 (inside, its right neighbour is
    // paper) and 10 differ from a neighbour one pixel away.
    EXPECT_EQ(hist[0], 0);
    // The mark occupies columns 8 and 9. Both of its pixels and the paper pixel on either side
    // count, which makes 4, so a mark is counted wider than it is.
    EXPECT_EQ(hist[1], 4);
    EXPECT_EQ(hist[2], 0);
    // A stride of 17 cannot hold a row of 18 pixels and is refused.
    EXPECT_EQ(cfpEdgeHistogram(px.data(), 8, 1, 0, 18, 3, 17, 64, 1, 1, 24, 24, hist.data()), -2);
}

TEST(CfpPositionHistogram, PaperPixelsPerRowAndColumn) {
    // Gray: above 63 is paper. Colour: 2G + R + B > 255.
    const uint8_t gray[] = {63, 64, 200, 0};
    // One call fills both profiles: the column profile counts paper pixels down each column, the
    // row profile counts them along each row.
    std::vector<int32_t> col(4, 0), row(1, 0);
    ASSERT_EQ(cfpPositionHistogram(gray, 8, 1, 0, 4, 1, 4, col.data(), row.data()), 1);
    EXPECT_EQ(col, (std::vector<int32_t>{0, 1, 1, 0}));
    EXPECT_EQ(row[0], 2);
    // The four pixels sit right at the limit of 255. Green counts double, so a pure green of 128
    // is paper with 256 while a full red stays at 255 and is not.
    const uint8_t rgb[] = {64, 64, 64, 63, 64, 64, 255, 0, 0, 0, 128, 0};   // 256, 255, 255, 256
    std::vector<int32_t> c3(4, 0);
    // Either profile may be left out by passing null, but not both, as the last call shows.
    ASSERT_EQ(cfpPositionHistogram(rgb, 8, 3, 1, 4, 1, 12, c3.data(), nullptr), 1);
    EXPECT_EQ(c3, (std::vector<int32_t>{1, 0, 0, 1}));
    EXPECT_EQ(cfpPositionHistogram(rgb, 8, 3, 1, 4, 1, 12, nullptr, nullptr), -2);
}

// On these profiles the erode helper takes the largest value within the radius and the dilate
// helper the smallest, so a peak widens under the first and a dip widens under the second.
TEST(CfpNeighbourLines, ErodeTakesMaximaDilateMinima) {
    const std::vector<int32_t> in = {0, 0, 5, 0, 0, 0, 1};
    std::vector<int32_t> out(in.size());
    // With radius 1 the 5 at index 2 spreads to indices 1 to 3; with radius 2 it reaches 0 to 4.
    // The 1 at the end spreads only inwards.
    ASSERT_EQ(cfpErodeLine(in.data(), out.data(), 7, 1), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 5, 5, 5, 0, 1, 1}));
    ASSERT_EQ(cfpErodeLine(in.data(), out.data(), 7, 2), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{5, 5, 5, 5, 5, 1, 1}));
    const std::vector<int32_t> in2 = {4, 4, 1, 4, 4, 4, 4};
    // The ends stay 4, so the window is cut off at the profile's ends. Counting entries outside as
    // 0 would have pulled both ends down.
    ASSERT_EQ(cfpDilateLine(in2.data(), out.data(), 7, 1), 1);
    EXPECT_EQ(out, (std::vector<int32_t>{4, 1, 1, 1, 4, 4, 4}));
    EXPECT_EQ(cfpDilateLine(nullptr, out.data(), 7, 1), -2);
}

TEST(CfpImageShift, RowsMoveAndTheTopOverlapIsKept) {
    // A side state over a small buffer: 3 rows above row 0, 10 rows from row 0.
    std::vector<uint8_t> buf(13, 0);
    CFPSideState s{};
    s.pBuffer = buf.data();
    s.pOrigin = buf.data() + 3;
    // A row is a single byte here, so the value in the buffer identifies the row: row i starts out
    // holding 10 + i.
    s.nWidth = s.nWidthStep = 1;
    s.nChannels = 1;
    s.nAboveCapacity = 3;
    s.nCapacity = 10;
    s.nRows = 8;
    for (int i = 0; i < 8; ++i) s.pOrigin[i] = static_cast<uint8_t>(10 + i);
    CFPInfo info{};
    // Two rows above row 0 are to be kept for the top overlap, which fits in the 3 rows of space
    // there.
    info.nOverlappedT = 2;
    // Moving up by 5 puts the row holding 15 at row 0 and leaves 8 - 5 = 3 rows. The two rows just
    // before it, 13 and 14, stay above the origin for the next page's overlap.
    ASSERT_EQ(cfpImageShift(&s, &info, 5), 1);
    EXPECT_EQ(s.nRows, 3);
    EXPECT_EQ(s.nRowsAbove, 2);
    EXPECT_EQ(s.pOrigin[-2], 13);
    EXPECT_EQ(s.pOrigin[-1], 14);
    EXPECT_EQ(s.pOrigin[0], 15);
    EXPECT_EQ(s.pOrigin[2], 17);
    // A negative shift takes a row back from the overlap: 14 returns to row 0, the count grows to
    // 4 and one row is left above.
    ASSERT_EQ(cfpImageShift(&s, &info, -1), 1);   // down again by one
    EXPECT_EQ(s.nRows, 4);
    EXPECT_EQ(s.nRowsAbove, 1);
    EXPECT_EQ(s.pOrigin[-1], 13);
    EXPECT_EQ(s.pOrigin[0], 14);
    EXPECT_EQ(s.pOrigin[3], 17);
    // The shift of 100 is limited to the 4 rows held, which leaves the side empty.
    ASSERT_EQ(cfpImageShift(&s, &info, 100), 1);   // at most the rows held
    EXPECT_EQ(s.nRows, 0);
    EXPECT_EQ(cfpImageShift(nullptr, &info, 1), -2);
}

/* ---- the module entry ---------------------------------------------------- */

struct Call {
    // The defaults describe a gray 200 dpi paper on side 0 with 5.5 inch pages. Width, height and
    // stride start at 0, so a call that brings lines has to set them.
    int64_t side = 0, finished = 0, crop = 1, disableCut = 0;
    int64_t bits = 8, seq = 0, seqDes = 0;
    int64_t width = 0, height = 0, stride = 0, xres = 200, yres = 200;
    float length = 5.5f;
    int64_t holes = 11;
    float top = 0.0f, bottom = 0.0f;
};

struct Result {
    int32_t msg = 0;
    int64_t status = 0, ready = 0, w = 0, h = 0, bpl = 0;
};

// The page buffer comes back through dst and belongs to the caller, who releases it with
// FreeMemory. Size, stride and status are gathered in the returned Result.
Result CallCfp(const Call &c, const uint8_t *src, uint8_t **dst) {
    Result r;
    r.msg = cfpContFormPaper(c.side, c.finished, c.crop, c.disableCut, src, dst, c.bits, c.seq, c.seqDes, c.width,
                             c.height, c.stride, c.xres, c.yres, &r.ready, &r.w, &r.h, &r.bpl, c.length, c.holes,
                             c.top, c.bottom, &r.status);
    return r;
}

class CfpEntry : public ::testing::Test {
protected:
    // Each side keeps its paper between calls, so both are reset before a test and again after it;
    // leftover rows would otherwise join the next test's paper.
    void SetUp() override {
        cfpReset(0, nullptr);
        cfpReset(1, nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(CfpEntry, ArgumentRules) {
    // Large enough for 10 rows of 400 RGB pixels, and so for the gray and the 800 byte stride
    // cases as well.
    std::vector<uint8_t> strip(400 * 3 * 10, 200);
    struct Case {
        // The limits are approached from both sides where possible: 5 and 49 holes pass, 4 and 50
        // do not. The length rule counts the overlaps, so 15 + 0.6 + 0.5 = 16.1 inches is refused.
        // A width of 150 pixels at 200 dpi is 0.75 inch and too narrow.
        const char *what;
        Call call;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"holes 4", {.width = 400, .height = 10, .stride = 400, .holes = 4}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"holes 50", {.width = 400, .height = 10, .stride = 400, .holes = 50}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"holes 5", {.width = 400, .height = 10, .stride = 400, .holes = 5}, 0, 0},
        {"holes 49", {.width = 400, .height = 10, .stride = 400, .holes = 49}, 0, 0},
        {"15 in with 0.6 and 0.5 in overlaps",
         {.width = 400, .height = 10, .stride = 400, .length = 15.0f, .top = 0.6f, .bottom = 0.5f}, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"15 in with 1.5 in overlaps clamped to 1 in: still over 16 in",
         {.width = 400, .height = 10, .stride = 400, .length = 15.0f, .top = 1.5f, .bottom = -0.5f}, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"overlaps clamped: 14 in + 1 + 0 passes the entry",
         {.width = 400, .height = 10, .stride = 400, .length = 14.0f, .top = 1.5f, .bottom = -0.5f}, 0, 0},
        {"length 0", {.width = 400, .height = 10, .stride = 400, .length = 0.0f}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"gray to RGB", {.seqDes = 1, .width = 400, .height = 10, .stride = 400}, ERR_NOTSUPPORT,
         QS_FUNCTIONUNSPPORTED},
        {"RGB to BGR", {.bits = 24, .seq = 1, .seqDes = 3, .width = 400, .height = 10, .stride = 1200}, 0, 0},
        {"RGBA layout on 24-bit pixels",
         {.bits = 24, .seq = 2, .seqDes = 2, .width = 400, .height = 10, .stride = 1200}, ERR_NOTSUPPORT,
         QS_FUNCTIONUNSPPORTED},
        {"colour layout on 8-bit pixels", {.seq = 1, .seqDes = 1, .width = 400, .height = 10, .stride = 400},
         ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"16 bits", {.bits = 16, .width = 400, .height = 10, .stride = 800}, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"stride below the row", {.width = 400, .height = 10, .stride = 399}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"negative height", {.width = 400, .height = -1, .stride = 400}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"side 2", {.side = 2, .width = 400, .height = 10, .stride = 400}, ERR_BADVALUE, QS_BADPOINTER},
        {"narrower than an inch", {.width = 150, .height = 10, .stride = 400}, ERR_BADVALUE, QS_ILLEGALDATA},
        {"resolution below 50", {.width = 400, .height = 10, .stride = 400, .xres = 40}, ERR_BADVALUE,
         QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        // An accepted case leaves a paper in progress, and the next case would be compared with
        // its format instead of being judged by its own arguments.
        cfpReset(0, nullptr);
        uint8_t *dst = nullptr;
        const Result r = CallCfp(c.call, strip.data(), &dst);
        EXPECT_EQ(r.msg, c.msg) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.ready, 0) << c.what;
        EXPECT_EQ(dst, nullptr) << c.what << ": a buffer only comes with a page";
        FreeMemory(dst);
    }
    uint8_t *dst = nullptr;
    Call ok{.width = 400, .height = 10, .stride = 400};
    // The 5 shows that the ready flag is set to 0 even when the call is refused.
    int64_t ready = 5;
    EXPECT_EQ(cfpContFormPaper(0, 0, 1, 0, strip.data(), &dst, 8, 0, 0, 400, 10, 400, 200, 200, &ready, nullptr,
                               nullptr, nullptr, 5.5f, 11, 0, 0, nullptr),
              ERR_BADVALUE)
        << "no status pointer";
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(CallCfp(ok, strip.data(), nullptr).status, QS_BADPOINTER) << "no page pointer";
    EXPECT_EQ(cfpReset(-1, nullptr), ERR_BADVALUE);
    int64_t st = 0;
    // The status pointer is optional for the reset, as SetUp passes null, but it is filled when
    // given.
    EXPECT_EQ(cfpReset(1, &st), 0);
    EXPECT_EQ(st, 0);
}

TEST_F(CfpEntry, StripsUnlikeThePaperInProgressAreRefusedAndThePaperKept) {
    std::vector<uint8_t> strip(600 * 3 * 50, 200);
    uint8_t *dst = nullptr;
    Call c{.width = 600, .height = 50, .stride = 600};
    ASSERT_EQ(CallCfp(c, strip.data(), &dst).msg, 0);
    ASSERT_EQ(cfpCheckImage(0), 1);
    Call wider = c;
    // The stride grows with the width, so the refusal comes from the single pixel of difference to
    // the paper in progress and not from the stride rule.
    wider.width = 601;
    wider.stride = 601;
    const Result r = CallCfp(wider, strip.data(), &dst);
    EXPECT_EQ(r.msg, ERR_BADVALUE);
    EXPECT_EQ(r.status, QS_ILLEGALDATA);
    EXPECT_EQ(cfpCheckImage(0), 1) << "the paper in progress is kept";
    // Still the 50 rows of the first strip: the refused one added nothing.
    EXPECT_EQ(cfpSideState(0)->nRows, 50);
    // This call keeps the mismatched width of 601 and passes a null image, and is accepted because
    // it has no lines.
    Call noLines = wider;
    noLines.height = 0;
    EXPECT_EQ(CallCfp(noLines, nullptr, &dst).msg, 0) << "a call without lines is not compared";
    EXPECT_EQ(dst, nullptr);
}

/* ---- generated papers ---------------------------------------------------- */

struct Fed {
    std::vector<std::vector<uint8_t>> pages;
    std::vector<int64_t> widths, heights, strides;
    int32_t lastMsg = 0;
};

// Feeds the paper in strips of `stripIn` inches, then calls without lines on
// the last strip until no page comes.
Fed Feed(const FanFold &f, const Call &base, double stripIn = 1.0) {
    Fed out;
    // At least one line per strip, in case a very small stripIn rounds down to 0 rows.
    const int strip = std::max(1, static_cast<int>(stripIn * static_cast<double>(base.yres)));
    const int64_t bpl = static_cast<int64_t>(f.width) * f.channels;
    // Copies a finished page, then frees the buffer and clears the pointer so that the next call
    // starts with an empty dst. It returns whether a page came. lastMsg is overwritten each time,
    // so it ends up holding the message of the last call.
    auto take = [&](const Result &r, uint8_t *&dst) {
        out.lastMsg = r.msg;
        if (!r.ready) return false;
        out.pages.emplace_back(dst, dst + r.bpl * r.h);
        out.widths.push_back(r.w);
        out.heights.push_back(r.h);
        out.strides.push_back(r.bpl);
        FreeMemory(dst);
        dst = nullptr;
        return true;
    };
    uint8_t *dst = nullptr;
    // Each call hands over at most one page, so some pages may still be waiting once the last
    // strip is in; the second loop collects them.
    for (int y = 0; y < f.height; y += strip) {
        Call c = base;
        c.width = f.width;
        c.height = std::min(strip, f.height - y);
        c.stride = bpl;
        // The flag is set on the strip that reaches the bottom of the paper, which may be shorter
        // than the others.
        c.finished = y + c.height >= f.height ? 1 : 0;
        take(CallCfp(c, f.row(y), &dst), dst);
    }
    // The limit of 40 ends the loop even if pages never stop coming; the usual end is the first
    // call without a page.
    for (int i = 0; i < 40; ++i) {
        Call c = base;
        c.width = f.width;
        c.stride = bpl;
        c.finished = 1;
        if (!take(CallCfp(c, nullptr, &dst), dst)) break;
    }
    FreeMemory(dst);
    return out;
}

struct PaperCase {
    const char *what;
    int dpi;
    int channels;
    bool holes;
    double skew;
    std::vector<std::pair<int, int>> missing;
    double extraIn = 0.0;
};

TEST_F(CfpEntry, GeneratedPapersAreCutAtTheirPerforations) {
    const PaperCase cases[] = {
        {"150 dpi gray", 150, 1, true, 0.0, {}},
        {"200 dpi gray", 200, 1, true, 0.0, {}},
        {"300 dpi gray", 300, 1, true, 0.0, {}},
        {"200 dpi colour", 200, 3, true, 0.0, {}},
        {"300 dpi colour", 300, 3, true, 0.0, {}},
        {"no holes", 200, 1, false, 0.0, {}},
        {"skewed by 0.3 degrees", 200, 1, true, 0.3, {}},
        {"a hole missing", 200, 1, true, 0.0, {{1, 4}}},
        // Less than 0.2 in past the last cut: the last page takes it.
        {"0.1 in past the last full page", 200, 1, true, 0.0, {}, 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FanFoldSpec spec;
        spec.xres = spec.yres = c.dpi;
        spec.channels = c.channels;
        spec.holes = c.holes;
        spec.skewDeg = c.skew;
        spec.missingHoles = c.missing;
        spec.lastPageExtraIn = c.extraIn;
        const FanFold f = MakeFanFold(spec);
        Call base;
        base.xres = base.yres = c.dpi;
        base.bits = 8 * c.channels;
        // Input and output layout are the same, so the pages keep the channel order of the source.
        base.seq = base.seqDes = c.channels == 1 ? 0 : 1;
        const Fed fed = Feed(f, base);
        EXPECT_EQ(fed.lastMsg, 0);
        // Asserted, not just expected, because the code below takes the last entry of bounds,
        // which must exist.
        ASSERT_EQ(fed.pages.size(), static_cast<size_t>(spec.pages));
        // Page boundaries in the source: the first page begins a few rows
        // above the paper (the top search's window), later ones at the cuts.
        const int64_t tol = std::max(4, c.dpi / 30);
        int64_t start = 0;
        std::vector<int64_t> bounds;
        // Without overlaps each page begins where the one before ended, so the running sum of
        // heights gives the cuts: 1100, 1100 and 1100 rows end at 1100, 2200 and 3300.
        for (int64_t h : fed.heights) bounds.push_back(start += h);
        // The search window's half width is 0.02 inch, rounded: 3 rows at 150 dpi, 4 at 200 and 6
        // at 300.
        const int64_t firstTop = f.paperTop - std::max(1, static_cast<int>(0.02 * c.dpi + 0.5));
        for (size_t k = 0; k + 1 < fed.heights.size(); ++k)
            EXPECT_LE(std::abs(firstTop + bounds[k] - f.cutRows[k]), tol) << "cut " << k;
        EXPECT_LE(std::abs(firstTop + bounds.back() - f.paperBottom), tol) << "last page ends at the paper's end";
        // The margin search's window widens the paper by its half window on
        // each side; a skewed paper also by its slant over the rows profiled.
        const int64_t halfWin = std::max(1, static_cast<int>(0.02 * c.dpi + 0.5));
        for (size_t k = 0; k < fed.widths.size(); ++k) {
            // At 200 dpi this allows 2 * 4 + 2 = 10 pixels, and 10 more for the skewed paper.
            const int64_t widthTol = 2 * halfWin + 2 + (c.skew > 0 ? c.dpi / 20 : 0);
            EXPECT_LE(std::abs(fed.widths[k] - (f.paperRight - f.paperLeft)), widthTol);
            EXPECT_EQ(fed.strides[k], fed.widths[k] * c.channels);
        }
    }
}

TEST_F(CfpEntry, OverlapsRepeatTheNeighbouringPages) {
    FanFoldSpec spec;
    const FanFold f = MakeFanFold(spec);
    Call base;
    base.top = 0.5f;
    base.bottom = 0.25f;
    const Fed fed = Feed(f, base);
    ASSERT_EQ(fed.pages.size(), 3u);
    // 0.5 and 0.25 inch at 200 dpi. The width of the first page serves as the row stride for all
    // of them, so the comparison relies on equal widths and one byte per pixel.
    const int64_t T = 100, B = 50, w = fed.widths[0];
    for (size_t k = 1; k < fed.pages.size(); ++k) {
        // Page k starts T rows above its cut; page k-1 ends B rows below it.
        const auto &prev = fed.pages[k - 1], &cur = fed.pages[k];
        // The cut lies B rows before the end of the previous page and the current page starts T
        // rows above it, so the shared part begins at hp - T - B. With hp = 1200 that is row 1050,
        // and 150 rows must match byte for byte.
        const int64_t hp = fed.heights[k - 1];
        for (int64_t i = 0; i < T + B; ++i)
            ASSERT_EQ(0, memcmp(cur.data() + i * w, prev.data() + (hp - T - B + i) * w, static_cast<size_t>(w)))
                << "page " << k << " row " << i;
    }
}

TEST_F(CfpEntry, HolesDecideTheCutWhenThePageLengthIsOff) {
    // The caller says 5.45 in; the paper's holes repeat every 0.5 in over
    // 5.5 in pages. Holes put the cut at the perforation; without them the
    // cut stays near the stated length.
    for (bool holes : {true, false}) {
        SCOPED_TRACE(holes ? "holes" : "no holes");
        FanFoldSpec spec;
        spec.holes = holes;
        const FanFold f = MakeFanFold(spec);
        Call base;
        // 5.45 inches is 1090 rows, while the real pages have 1100. The tolerance of 4 used below
        // is less than half that gap, so a cut in one place cannot pass for the other.
        base.length = 5.45f;
        const Fed fed = Feed(f, base);
        ASSERT_EQ(fed.pages.size(), 3u);
        // The first page starts 4 rows above the paper, the half window at 200 dpi.
        const int64_t firstTop = f.paperTop - 4;
        if (holes)
            EXPECT_LE(std::abs(firstTop + fed.heights[0] - f.cutRows[0]), 4);
        else
            EXPECT_LE(std::abs(fed.heights[0] - 1090), 4);
    }
}

TEST_F(CfpEntry, FourHolesAtTheCoreDisableHoleDetectionOnly) {
    // The entry refuses 4 holes; the core takes them and cuts without holes.
    const FanFold f = MakeFanFold(FanFoldSpec{});
    // Filled by position, so these values depend on the order of the fields in CFPInfo. The page
    // length is given in rows, 5.5 * 200 = 1100, followed by the 4 holes.
    CFPInfo info{0, 0, 1100, 4, 0, 0, 1, 0};
    int32_t ready = 0, w = 0, h = 0, step = 0, pages = 0;
    uint8_t *dst = nullptr;
    for (int y = 0; y < f.height; y += 200) {
        info.nIsFinished = y + 200 >= f.height;
        ASSERT_EQ(QXCFPContFormPaper(&info, f.row(y), 8, 1, 0, f.width, std::min(200, f.height - y), f.width, 200,
                                     200, 0, &ready, &dst, &w, &h, &step),
                  1);
        // ready is 1 for a call that delivered a page and 0 otherwise, so adding it up counts the
        // pages.
        pages += ready;
    }
    // Calls without lines draw out the remaining pages and stop at the first one that fails or
    // brings none.
    while (QXCFPContFormPaper(&info, nullptr, 8, 1, 0, f.width, 0, f.width, 200, 200, 0, &ready, &dst, &w, &h,
                              &step) == 1 &&
           ready)
        ++pages;
    FreeMemory(dst);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(QXCFPCheckImage(0), 0) << "the side is reset once the paper is used up";
}

TEST_F(CfpEntry, DisabledCuttingTakesTheBandMiddle) {
    FanFoldSpec spec;
    spec.holes = false;
    // The perforation is drawn although cutting is disabled, so there is a line to find that must
    // not attract the cut.
    spec.perforation = true;
    const FanFold f = MakeFanFold(spec);
    Call base;
    base.disableCut = 1;
    const Fed fed = Feed(f, base);
    ASSERT_EQ(fed.pages.size(), 3u);
    // Without holes the band is centred on the page length: cut exactly there.
    EXPECT_EQ(fed.heights[0], 1100);
    EXPECT_EQ(fed.heights[1], 1100);
}

// The cases sit at the limits the entry allows: a paper of exactly one inch, and 14 inch pages
// that reach 16 inches with both overlaps, just below the 16.1 refused in ArgumentRules.
TEST_F(CfpEntry, SmallAndExtremePapersStayInBounds) {
    struct Case {
        const char *what;
        double width, length;
        int holes;
        float top, bottom;
        double stripIn;
    } cases[] = {
        {"one-inch-wide paper", 1.0, 5.5, 11, 0.0f, 0.0f, 1.0},
        {"14-inch pages with 1-inch overlaps", 4.0, 14.0, 28, 1.0f, 1.0f, 1.0},
        {"one-line strips", 2.0, 3.0, 6, 0.2f, 0.2f, 1.0 / 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FanFoldSpec spec;
        spec.paperWidthIn = c.width;
        spec.pageLengthIn = c.length;
        // In each case the count keeps the holes half an inch apart: 5.5 / 11, 14 / 28 and 3 / 6.
        spec.holesPerPage = c.holes;
        spec.pages = 2;
        // Only the 4 inch paper gets text; the two narrow ones stay blank.
        spec.text = c.width > 2;
        const FanFold f = MakeFanFold(spec);
        Call base;
        base.length = static_cast<float>(c.length);
        base.holes = c.holes;
        base.top = c.top;
        base.bottom = c.bottom;
        const Fed fed = Feed(f, base, c.stripIn);
        EXPECT_EQ(fed.lastMsg, 0);
        EXPECT_EQ(fed.pages.size(), 2u);
    }
}

TEST_F(CfpEntry, TwoSidesInTwoThreadsGiveTheirSingleThreadPages) {
    // The papers differ in page length, hole count and channels, so state shared by mistake
    // between the sides would change the pages of at least one.
    FanFoldSpec a, b;
    b.pageLengthIn = 4.0;
    b.holesPerPage = 8;
    b.channels = 3;
    const FanFold fa = MakeFanFold(a), fb = MakeFanFold(b);
    Call ca, cb;
    cb.side = 1;
    cb.length = 4.0f;
    cb.holes = 8;
    cb.bits = 24;
    cb.seq = cb.seqDes = 1;
    // The reference pages are made first and one after the other. Each paper is used up
    // completely, which resets its side, so the threads begin with empty sides.
    const Fed ra = Feed(fa, ca), rb = Feed(fb, cb);
    // The module is serialised by its run lock; each call takes it.
    Fed ta, tb;
    // Repeats the steps of Feed with the lock around each single call, so the two papers can
    // alternate. The strips are yres rows, one inch like the default of Feed, so both runs see the
    // same input.
    auto locked = [](const FanFold &f, const Call &c, Fed &out) {
        // Strip calls interleave between the threads, each under the lock.
        const int strip = static_cast<int>(c.yres);
        const int64_t bpl = static_cast<int64_t>(f.width) * f.channels;
        uint8_t *dst = nullptr;
        auto call = [&](const uint8_t *src, int64_t h, int64_t fin) {
            Call k = c;
            k.width = f.width;
            k.height = h;
            k.stride = bpl;
            k.finished = fin;
            cfpRun();
            const Result r = CallCfp(k, src, &dst);
            // Released before the early return below, so a call without a page does not keep the
            // other thread waiting. The page is copied outside the lock because dst belongs to
            // this thread.
            cfpRunEnd();
            if (!r.ready) return false;
            out.pages.emplace_back(dst, dst + r.bpl * r.h);
            FreeMemory(dst);
            dst = nullptr;
            return true;
        };
        for (int y = 0; y < f.height; y += strip) {
            const int h = std::min(strip, f.height - y);
            call(f.row(y), h, y + h >= f.height);
        }
        // The work is done in the condition: it calls until no page comes, at most 40 times.
        for (int i = 0; i < 40 && call(nullptr, 0, 1); ++i) {
        }
    };
    // std::thread copies its arguments, so the results need std::ref to reach ta and tb. The
    // objects referred to live until after the joins.
    std::thread t1(locked, std::cref(fa), std::cref(ca), std::ref(ta));
    std::thread t2(locked, std::cref(fb), std::cref(cb), std::ref(tb));
    t1.join();
    t2.join();
    EXPECT_EQ(ta.pages, ra.pages);
    EXPECT_EQ(tb.pages, rb.pages);
    // Without the counts, two runs that both produced nothing would compare as equal and pass.
    EXPECT_EQ(ra.pages.size(), 3u);
    EXPECT_EQ(rb.pages.size(), 3u);
}

}  // namespace
