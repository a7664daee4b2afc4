// Band steps of form-line removal: candidate masks, the band walk, band and
// gap lists, marks on both boundary lines, and the clean stretches between
// bands (probe runs, intersections, solid bands, gap counts, page mapping).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formlines/FLRLib.h"

namespace {

// Lists, growing vectors, objects and workspaces here are set up under this one key. KTFreeScope
// is given only the slot and this key, so it cannot tell one owner from another: a List or Column
// that goes out of scope must not share its lifetime with data that is still needed afterwards.
constexpr uint64_t kKey = 0x13100;

// Follows the next links from the first item, so the result keeps the list's own order and the
// comparisons check order as well as content. An empty list gives an empty vector.
std::vector<FLRSpan> Spans(const KTBlockList &l) {
    std::vector<FLRSpan> v;
    for (const KTBlockItem *it = l.pFirstItem; it; it = it->next) v.push_back(FLRSpanOf(it));
    return v;
}

// Reduces each span to a (first, last) pair with both ends inclusive. Pairs compare with == and
// are printed by gtest when an expectation fails.
std::vector<std::pair<int, int>> Pairs(const KTBlockList &l) {
    std::vector<std::pair<int, int>> v;
    for (const FLRSpan &s : Spans(l)) v.push_back({s.first, s.last});
    return v;
}

// Gives a test an initialised list and frees the scope on every exit, including an early return
// from a failed ASSERT. The items belong to the scope, so they must be read while the List is
// alive.
struct List {
    KTBlockList l;
    List() { KTBlockListInit(&l, kKey, 1); }
    ~List() { KTFreeScope(FLR_SLOT, kKey); }
};

// An entry strictly above t marks itself, b positions before it and a positions after it. With b =
// 2 and a = 1 the peak at index 2 marks 0 to 3, which gives 1111000. Widening stops at the ends:
// peaks at 0 and 5 of six entries mark 0-1 and 4-5.
TEST(FLRBands, ProfileToMask) {
    struct Case {
        const char *what;
        std::vector<int32_t> profile;
        int32_t t, b, a;
        std::string want;
    } cases[] = {
        {"three entries, one above", {0, 9, 0}, 5, 1, 1, "111"},
        {"three entries, none above", {5, 5, 5}, 5, 1, 1, "000"},
        {"equal is not a candidate", {0, 5, 6, 5, 0, 0}, 5, 0, 0, "001000"},
        {"widened, clipped at both ends", {9, 0, 0, 0, 0, 9}, 5, 1, 1, "110011"},
        {"widened asymmetrically", {0, 0, 9, 0, 0, 0, 0}, 5, 2, 1, "1111000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> p = c.profile;
        KTVector prof;
        prof.cpBuf = p.data();
        // The capacity is counted in bytes and iDataNumber in entries, so five int32 entries are
        // 20 and 5. The mask holds one byte per entry.
        prof.capacity = static_cast<int32_t>(p.size() * 4);
        prof.iDataNumber = static_cast<int32_t>(p.size());
        KTVector mask;
        // Mode 1 together with a scope key lets the function size the mask itself. The last check
        // of this test sets mode 3 and expects the call to fail because the mask has no room.
        mask.allocMode = 1;
        mask.scopeKey = kKey;
        ASSERT_EQ(FLRProfileToMask(&prof, &mask, c.t, c.b, c.a), 0);
        std::string got;
        for (int i = 0; i < mask.iDataNumber; ++i) got += static_cast<char>('0' + mask.as<uint8_t>()[i]);
        EXPECT_EQ(got, c.want);
    }
    KTVector prof, mask;
    // The profile is still without data here, which alone would give KT_INVALIDDATA. Getting
    // KT_PARAERROR shows that the negative width is tested first.
    EXPECT_EQ(FLRProfileToMask(&prof, &mask, 0, -1, 0), KT_PARAERROR);
    EXPECT_EQ(FLRProfileToMask(&prof, &mask, 0, 1, 1), KT_INVALIDDATA);   // no profile data
    int32_t one = 1;
    prof.cpBuf = &one;
    prof.capacity = 4;
    EXPECT_EQ(FLRProfileToMask(&prof, &mask, 0, 1, 1), KT_NOACTION);     // empty profile
    prof.iDataNumber = 1;
    mask.allocMode = 3;
    EXPECT_EQ(FLRProfileToMask(&prof, &mask, 0, 1, 1), KT_INVALIDDATA);  // mask cannot grow
    KTFreeScope(FLR_SLOT, kKey);
}

// Holds an object together with the bytes of its two masks. The masks inside the object only point
// into hor and ver, so these vectors must live as long as the object and must not be resized after
// construction.
struct Object {
    std::unique_ptr<flr_s_Object> o = std::make_unique<flr_s_Object>();
    std::vector<uint8_t> hor, ver;
    Object(const std::string &horMask, const std::string &verMask) {
        FLRObjectInit(o.get(), kKey, 1);
        for (char ch : horMask) hor.push_back(ch == '1');
        for (char ch : verMask) ver.push_back(ch == '1');
        set(o->sCandidateMaskHor, hor);
        set(o->sCandidateMaskVer, ver);
    }
    // Lends the vector's buffer to the mask without copying it. Capacity and entry count are equal
    // because an entry is one byte.
    static void set(KTVector &v, std::vector<uint8_t> &m) {
        v.cpBuf = m.data();
        v.capacity = static_cast<int32_t>(m.size());
        v.iDataNumber = static_cast<int32_t>(m.size());
    }
};

TEST(FLRBands, BandWalkAndLists) {
    Object obj("0110011100", "1100011011");
    int32_t f, l;
    // For this function selector 1 walks the first mask, 0110011100, and selector 2 the second.
    // The list builder below counts the other way round: its direction 1 reads the second mask.
    // Swapping the two numberings would silently use the wrong axis.
    ASSERT_EQ(FLRNextBand(obj.o.get(), 0, &f, &l, 1), 0);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(1, 2));
    FLRNextBand(obj.o.get(), 6, &f, &l, 1);   // inside a band: the band starts there
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(6, 7));
    // The last band of the first mask ends at 7, so a walk from 8 finds nothing and sets both ends
    // to -1. That pair is what tells a caller to stop.
    FLRNextBand(obj.o.get(), 8, &f, &l, 1);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(-1, -1));
    FLRNextBand(obj.o.get(), 8, &f, &l, 2);   // runs to the end of the mask
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(8, 9));
    EXPECT_EQ(FLRNextBand(obj.o.get(), 0, &f, &l, 3), KT_PARAERROR);

    List bands, gaps;
    // The constructor fills the masks but not the band counts, so the test sets them by hand. They
    // have to agree with the masks: 1100011011 holds three bands and 0110011100 two.
    obj.o->iNumOfCandidateLines_ProjectToVerAxis = 3;
    const int32_t touching[4] = {0, 0, 0, 9};   // bands touch both ends of 0..9
    // Direction 1 takes its limit from the last two entries of the array, here 0 to 9. As bands
    // reach both ends, three bands leave only the two gaps between them, 2-4 and 7-7.
    ASSERT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 1), 0);
    EXPECT_EQ(Pairs(bands.l), (std::vector<std::pair<int, int>>{{0, 1}, {5, 6}, {8, 9}}));
    EXPECT_EQ(Pairs(gaps.l), (std::vector<std::pair<int, int>>{{2, 4}, {7, 7}}));
    obj.o->iNumOfCandidateLines_ProjectToHorAxis = 2;
    // Direction 2 takes its limit from the first two entries, and the limit may reach past the
    // mask. Bands 1-2 and 5-7 inside -3 to 12 leave a gap before, between and after them.
    const int32_t wide[4] = {-3, 12, 0, 0};   // two bands inside: three gaps
    // Both lists still hold the entries of the call before. Expecting exactly three gaps shows
    // that the function replaces the contents and does not append to them.
    ASSERT_EQ(FLRBandAndGapLists(obj.o.get(), wide, &bands.l, &gaps.l, 2), 0);
    EXPECT_EQ(Pairs(gaps.l), (std::vector<std::pair<int, int>>{{-3, 0}, {3, 4}, {8, 12}}));
    const int32_t before[4] = {0, 0, -9, -1};   // the limit ends before the first band
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), before, &bands.l, &gaps.l, 1), KT_INVALIDDATA);
    obj.o->iNumOfCandidateLines_ProjectToVerAxis = 0;
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 1), KT_NOACTION);
    // A count of zero is answered differently by direction: direction 1 has just returned
    // KT_NOACTION, while direction 2 returns 0. A return of 0 therefore does not prove that bands
    // exist.
    obj.o->iNumOfCandidateLines_ProjectToHorAxis = 0;
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 2), 0);
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 3), KT_PARAERROR);
}

// Makes an 8-bit view of the vector with no padding, so the line length equals the width. The view
// does not own the pixels and goes stale if the vector reallocates.
KTImage Image(std::vector<uint8_t> &px, int w, int h) {
    KTImage img;
    img.data = px.data();
    img.width = w;
    img.height = h;
    img.bytesPerLine = w;
    img.bpp = 8;
    return img;
}

// The rectangle is first column, last column, first row, last row, all inclusive. Direction 1
// needs a mark somewhere in the left column and somewhere in the right one, not on the same row;
// direction 2 asks the same of the top and bottom rows. An unknown direction or an empty rectangle
// answers 0, not an error.
TEST(FLRBands, MarkedOnBothLines) {
    std::vector<uint8_t> px(5 * 4, FLR_PAPER);
    KTImage img = Image(px, 5, 4);
    const int32_t rect[4] = {0, 4, 0, 3};
    px[2 * 5 + 0] = FLR_LINE_REMOVED;   // left column only
    EXPECT_EQ(FLRMarkedOnBothLines(&img, rect, 1), 0);
    px[0 * 5 + 4] = FLR_LINE_REMOVED;   // right column, another row
    EXPECT_EQ(FLRMarkedOnBothLines(&img, rect, 1), 1);
    EXPECT_EQ(FLRMarkedOnBothLines(&img, rect, 2), 0);   // top row has (4, 0), bottom none
    px[3 * 5 + 1] = FLR_LINE_REMOVED;
    EXPECT_EQ(FLRMarkedOnBothLines(&img, rect, 2), 1);
    EXPECT_EQ(FLRMarkedOnBothLines(&img, rect, 5), 0);
    const int32_t empty[4] = {0, 4, 3, 2};
    EXPECT_EQ(FLRMarkedOnBothLines(&img, empty, 1), 0);
}

// The runs sought are the pixels that differ from the given value, so the '.' stretches. A run
// closed by ink needs at least m pixels, but one that reaches the end of the line needs more than
// m: four free pixels with m = 4 count in "#....#" and not at the end of "#.#....".
TEST(FLRBands, RunsAndZeroRuns) {
    struct Case {
        const char *what;
        std::string line;   // '#' ink, '.' paper
        int32_t m;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {"free line longer than m", "..........", 9, {{100, 109}}},
        {"free line of exactly m", "..........", 10, {}},
        {"run of exactly m inside", "#....#", 4, {{101, 104}}},
        {"run of exactly m at the end", "#.#....", 4, {}},
        {"two runs", "...#...#", 3, {{100, 102}, {104, 106}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> px;
        for (char ch : c.line) px.push_back(ch == '#' ? FLR_LINE_REMOVED : FLR_PAPER);
        List out;
        // The first argument is added to each index, so pixels 1 to 4 of the line are reported as
        // 101 to 104. This lets a caller pass a part of a line and still get positions in the
        // whole one.
        ASSERT_EQ(FLRRunsToSegments(100, px.data(), static_cast<int32_t>(px.size()), 1, FLR_LINE_REMOVED, 2, c.m,
                                    &out.l),
                  0);
        EXPECT_EQ(Pairs(out.l), c.want);
    }
    List bad;
    EXPECT_EQ(FLRRunsToSegments(0, nullptr, 0, 1, 0, 3, 0, &bad.l), KT_PARAERROR);

    // Here a single zero is already a run and no minimum length applies. Index 0 is reported as
    // 50, and a run that reaches the end of the vector is closed there. The counts are unsigned,
    // so 0xFFFF is a large count.
    struct Zero {
        std::vector<uint16_t> counts;
        std::vector<std::pair<int, int>> want;
    } zeros[] = {
        {{0, 0, 5, 0, 0}, {{50, 51}, {53, 54}}},
        {{0, 0, 5}, {{50, 51}}},
        {{0, 5, 0}, {{50, 50}, {52, 52}}},
        {{0xFFFF, 0, 0xFFFF}, {{51, 51}}},
    };
    for (const auto &z : zeros) {
        std::vector<uint16_t> c = z.counts;
        KTVector v;
        v.cpBuf = c.data();
        v.capacity = static_cast<int32_t>(c.size() * 2);
        v.iDataNumber = static_cast<int32_t>(c.size());
        List out;
        ASSERT_EQ(FLRZeroRunsToSegments(&out.l, 50, &v), 0);
        EXPECT_EQ(Pairs(out.l), z.want);
    }
}

// Stretch 5-25 overlaps two stretches of the other list, and 20-30 does as well. The walk may only
// move on from the stretch that ends first: dropping 5-25 after its match with 0-10 would lose
// 20-25.
TEST(FLRBands, IntersectAndSolidBands) {
    List a, b, out;
    for (auto [f, l] : std::vector<std::pair<int, int>>{{0, 10}, {20, 30}}) FLRSetSpan(KTBlockListAdd(FLR_SLOT, &a.l, 2, 0, nullptr), {f, l});
    for (auto [f, l] : std::vector<std::pair<int, int>>{{5, 25}, {28, 40}}) FLRSetSpan(KTBlockListAdd(FLR_SLOT, &b.l, 2, 0, nullptr), {f, l});
    ASSERT_EQ(FLRIntersectSegments(&a.l, &b.l, &out.l), 0);
    EXPECT_EQ(Pairs(out.l), (std::vector<std::pair<int, int>>{{5, 10}, {20, 25}, {28, 30}}));

    // A 20-pixel image of three rows: row 0 solid ink, row 1 ink on 10
    // pixels, row 2 none; the band is rows 1-2.
    std::vector<uint8_t> px(60, 0);
    for (int x = 0; x < 20; ++x) px[x] = 1;
    for (int x = 0; x < 10; ++x) px[20 + x] = 1;
    KTImage img = Image(px, 20, 3);
    List segs, band, solid;
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &segs.l, 2, 0, nullptr), {0, 19});
    // Neither band row has ink at columns 12 to 19, so these eight columns pass on their length
    // alone. The long stretch 0-19 is really measured and drops out.
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &segs.l, 2, 0, nullptr), {12, 19});   // short: every line solid
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &band.l, 2, 0, nullptr), {1, 2});
    ASSERT_EQ(FLRSolidBandSegments(&img, 1, &segs.l, &band.l, &solid.l, 1), 0);
    // Over 0..19 row 1 holds 10 of 20 (lo 8 <= 10 < hi 12: half solid) and
    // row 2 none: no solid line, the band fails.
    EXPECT_EQ(Pairs(solid.l), (std::vector<std::pair<int, int>>{{12, 19}}));
    EXPECT_EQ(FLRSolidBandSegments(&img, 1, &segs.l, &band.l, &solid.l, 0), KT_PARAERROR);
}

TEST(FLRBands, ProbesAndCleanGaps) {
    // 30 x 12 straightened table: bands at rows 1-2, 5-6, 9-10; ink crosses
    // the gap between the first two bands at columns 10-11.
    const int w = 30, h = 12;
    std::vector<uint8_t> px(w * h, FLR_PAPER);
    for (int row : {1, 2, 5, 6, 9, 10})
        for (int x = 0; x < w; ++x) px[row * w + x] = FLR_INK;
    for (int y = 3; y <= 4; ++y) px[y * w + 10] = px[y * w + 11] = FLR_INK;
    KTImage img = Image(px, w, h);
    const int32_t range[4] = {0, w - 1, 0, h - 1};
    List bands, gaps, p1, p2;
    for (auto [f, l] : std::vector<std::pair<int, int>>{{1, 2}, {5, 6}, {9, 10}})
        FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &bands.l, 2, 0, nullptr), {f, l});
    for (auto [f, l] : std::vector<std::pair<int, int>>{{0, 0}, {3, 4}, {7, 8}, {11, 11}})
        FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &gaps.l, 2, 0, nullptr), {f, l});
    // A minimum length of -1 in the control leaves the one in the parameters in force, so five
    // columns are required here. The pieces of 10 and 18 columns beside the crossing both exceed
    // that.
    flr_s_Params params{};
    params.iMinLineLength = 5;
    flr_s_Control control{};
    control.iMinLineLength = -1;
    ASSERT_EQ(FLRGapProbeRuns(&img, range, &bands.l, FLR_INK, &params, &control, 1, &p1.l, &p2.l), 0);
    // Three bands: P1 = (2*2 + 5)/3 = 3 (crossed at 10-11), P2 = (2*9 + 6)/3 = 8 (free).
    EXPECT_EQ(Pairs(p1.l), (std::vector<std::pair<int, int>>{{0, 9}, {12, 29}}));
    EXPECT_EQ(Pairs(p2.l), (std::vector<std::pair<int, int>>{{0, 29}}));
    List both;
    // A column is usable only if both probes are free there, since ink may cross one gap and not
    // the other. The second probe is free over its full width, so the crossing found by the first
    // decides.
    ASSERT_EQ(FLRIntersectSegments(&p1.l, &p2.l, &both.l), 0);
    EXPECT_EQ(Pairs(both.l), (std::vector<std::pair<int, int>>{{0, 9}, {12, 29}}));
    // Gaps with an interior narrow the stretches; gaps of one or two lines do not.
    List segs;
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &segs.l, 2, 0, nullptr), {0, 29});
    KTVector counts;
    counts.allocMode = 1;
    counts.scopeKey = kKey;
    ASSERT_EQ(FLRCleanGapStretches(&img, range, &gaps.l, &segs.l, &counts, FLR_INK, 1), 0);
    EXPECT_EQ(Pairs(segs.l), (std::vector<std::pair<int, int>>{{0, 29}}));   // gaps 3-4 and 7-8 have no interior
    List wideGap;
    // Only the lines strictly inside a gap are counted. Gap 2-5 has the interior 3-4, where the
    // ink sits at columns 10 and 11. Rows 2 and 5 are solid band ink; if they were counted, no
    // column would be clean.
    FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &wideGap.l, 2, 0, nullptr), {2, 5});
    // The stretches are both input and output: the list that held 0-29 comes back holding the two
    // clean parts. A caller that still needs the original stretches has to keep a copy.
    ASSERT_EQ(FLRCleanGapStretches(&img, range, &wideGap.l, &segs.l, &counts, FLR_INK, 1), 0);
    EXPECT_EQ(Pairs(segs.l), (std::vector<std::pair<int, int>>{{0, 9}, {12, 29}}));
    counts.allocMode = 4;
    EXPECT_EQ(FLRCleanGapStretches(&img, range, &wideGap.l, &segs.l, &counts, FLR_INK, 1), KT_INVALIDDATA);

    // Four bands with two equal smallest gaps: no probe.
    List four, q1, q2;
    for (auto [f, l] : std::vector<std::pair<int, int>>{{0, 0}, {3, 3}, {6, 6}, {10, 10}})
        FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &four.l, 2, 0, nullptr), {f, l});
    // Bands at 0, 3, 6 and 10 leave gaps of 2, 2 and 3 lines, so there is no single smallest gap.
    // The call still returns 0 with both lists empty, which means that callers must look at the
    // item counts. An empty band list is different and gives KT_NOACTION.
    ASSERT_EQ(FLRGapProbeRuns(&img, range, &four.l, FLR_INK, &params, &control, 1, &q1.l, &q2.l), 0);
    EXPECT_EQ(q1.l.iItemNumber, 0u);
    EXPECT_EQ(q2.l.iItemNumber, 0u);
    List none;
    EXPECT_EQ(FLRGapProbeRuns(&img, range, &none.l, FLR_INK, &params, &control, 1, &q1.l, &q2.l), KT_NOACTION);
}

TEST(FLRBands, BandRectBackToThePage) {
    auto obj = std::make_unique<flr_s_Object>();
    FLRObjectInit(obj.get(), kKey, 1);
    obj->iLeft = 100;
    obj->iTop = 50;
    std::vector<uint8_t> px(1);
    KTImage page = Image(px, 400, 300);
    // The page has a size but no pixels, because the mapping works from the rectangle, the two
    // shift tables and the object's offset alone.
    page.data = nullptr;
    std::vector<int32_t> s = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, a = {0, 1, 2, 3};
    KTVector S, A;
    S.cpBuf = s.data();
    S.iDataNumber = 10;
    A.cpBuf = a.data();
    A.iDataNumber = 4;
    // This rectangle is ordered left, top, right, bottom, unlike the ranges elsewhere in these
    // tests, which give both columns and then both rows.
    const int32_t in[4] = {4, 1, 8, 3};
    int32_t out[4];
    // The shears are undone in reverse order. The row shifts 1 to 3 widen columns 4-8 to 1-7, and
    // only then are the column shifts looked up, over 1-7. Looking them up over 4-8 would give
    // shifts 2 to 4 and a different top and bottom. Taking the smallest and largest shift makes
    // the result enclose the whole slanted band.
    ASSERT_EQ(FLRBandRectToPage(obj.get(), &page, in, out, &S, &A, 1), 0);
    // a_hi = 3, a_lo = 1: x 1..7; columns 1, 3, 5, 7 have shifts 0, 1, 2, 3.
    EXPECT_EQ(out[0], 101);
    EXPECT_EQ(out[2], 107);
    EXPECT_EQ(out[1], 1 - 3 + 50);
    EXPECT_EQ(out[3], 3 - 0 + 50);
    EXPECT_EQ(FLRBandRectToPage(obj.get(), &page, in, out, &S, &A, 0), KT_PARAERROR);
}

}  // namespace

namespace {

// A one-column page of `h` rows (paper) with ink rows [a, b] and a workspace
// and object covering the column, for direction 1 (horizontal lines).
struct Column {
    std::vector<uint8_t> px;
    KTImage img;
    std::unique_ptr<flr_s_Object> o = std::make_unique<flr_s_Object>();
    std::unique_ptr<FLRBandWorkspace> ws = std::make_unique<FLRBandWorkspace>();
    flr_s_Params params{};
    // The ink rows are inclusive at both ends and fill the full width. The image is a view of px,
    // so a test that replaces px has to build the view again.
    Column(int w, int h, std::vector<std::pair<int, int>> inkRows) : px(static_cast<size_t>(w) * h, FLR_PAPER) {
        for (auto [a, b] : inkRows)
            for (int y = a; y <= b; ++y)
                for (int x = 0; x < w; ++x) px[y * w + x] = FLR_OBJECT;
        img = Image(px, w, h);
        FLRObjectInit(o.get(), kKey, 1);
        o->iLeft = 0;
        o->iRight = w - 1;
        o->iTop = 0;
        o->iBottom = h - 1;
        o->iWidth = w;
        o->iHeight = h;
        *ws = FLRBandWorkspace{};
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        params.iLineWidthUnit = 12;
    }
    ~Column() { KTFreeScope(FLR_SLOT, kKey); }
    // The runs are stored as blocks of iLineCount entries: the starts of all lines first, then the
    // ends. Line k therefore has its end at iLineCount + k, not next to its start.
    int32_t start(int k = 0) const { return ws->pLineRuns[k]; }
    int32_t end(int k = 0) const { return ws->pLineRuns[ws->iLineCount + k]; }
};

}  // namespace

// A line's runs are reduced to one start and one total length. Runs 8-10 and 14-17 hold 3 + 4 = 7
// pixels and are stored as 8 to 14, so the end is start + length - 1 and not the last inked row.
// The length is capped at 79: ink followed back from 150 to 70 is stored as 70 to 148.
TEST(FLRProjection, LineRunsAndTheirHistogram) {
    struct Case {
        const char *what;
        int h;
        std::vector<std::pair<int, int>> ink;
        int32_t bandStart, bandEnd;
        int32_t start, end;
        uint8_t flags;
        // The bin is the stored length, end - start + 1, and both histograms count the line there.
        // A line without ink is stored as -1 and -2, so the same formula gives bin 0 without a
        // special case.
        int bin;
    } cases[] = {
        {"two runs of 3 and 4", 30, {{8, 10}, {14, 17}}, 5, 20, 8, 14, FLR_LINE_MULTIRUN, 7},
        {"ink 100 pixels before the band: at most 80 back", 300, {{50, 155}}, 150, 160, 70, 148, 0, 79},
        {"extension stops at coordinate 0", 300, {{0, 15}}, 10, 20, 0, 15, 0, 16},
        {"ink across a 200-pixel band", 400, {{100, 299}}, 100, 299, 100, 178, 0, 79},
        {"run at the band end next to the last row", 50, {{40, 49}}, 40, 48, 40, 48, 0, 9},
        {"run beyond the band end followed", 60, {{40, 52}}, 40, 48, 40, 52, 0, 13},
        {"no ink in the band", 30, {{0, 2}}, 10, 20, -1, -2, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new column for each case starts the histograms empty. They are expected to hold
        // exactly 1 in the bin, so a shared object could carry counts over from the case before.
        Column col(1, c.h, c.ink);
        ASSERT_EQ(FLRBandProjection(&col.img, col.o.get(), col.ws.get(), &col.params, c.bandStart, c.bandEnd,
                                    FLR_OBJECT, 1),
                  0);
        EXPECT_EQ(col.ws->iLineCount, 1);
        EXPECT_EQ(col.start(), c.start);
        EXPECT_EQ(col.end(), c.end);
        EXPECT_EQ(col.ws->pLineFlags[0], c.flags);
        EXPECT_EQ(col.ws->wThicknessHist[c.bin], 1);
        EXPECT_EQ(col.o->wRunLengthHist[c.bin], 1);
    }
    // An empty band gives no ink on every line; the histograms count them all.
    Column wide(3, 30, {{0, 29}});
    ASSERT_EQ(FLRBandProjection(&wide.img, wide.o.get(), wide.ws.get(), &wide.params, 10, 5, FLR_OBJECT, 1), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(wide.start(k), -1);
        EXPECT_EQ(wide.end(k), -2);
    }
    EXPECT_EQ(wide.ws->wThicknessHist[0], 3);
    EXPECT_EQ(wide.o->wRunLengthHist[0], 3);
    EXPECT_EQ(FLRBandProjection(&wide.img, wide.o.get(), wide.ws.get(), &wide.params, 0, 5, FLR_OBJECT, 3),
              KT_PARAERROR);
    // Direction 2 measures rows: a 20 x 1 row of ink at columns 3..9.
    std::vector<uint8_t> row(20, FLR_PAPER);
    for (int x = 3; x <= 9; ++x) row[x] = FLR_OBJECT;
    Column r(20, 1, {});
    r.px = row;
    // Assigning px may move its buffer, so the view made by the constructor is replaced. In
    // direction 2 a row is one line and the band limits are columns, hence 0 to 19 and a run from
    // 3 to 9.
    r.img = Image(r.px, 20, 1);
    ASSERT_EQ(FLRBandProjection(&r.img, r.o.get(), r.ws.get(), &r.params, 0, 19, FLR_OBJECT, 2), 0);
    EXPECT_EQ(r.start(), 3);
    EXPECT_EQ(r.end(), 9);
}

// Thickness is compared with two ranges that may come in either order. With 6-8 and 2-3, thickness
// 4 and 5 lie between, 1 is below both and 9 above both. If the second range is -1 there is no
// between: with 3-5 alone, 6 is already thick. From 80 on a line is very thick whatever the ranges
// are.
TEST(FLRProjection, LineClasses) {
    struct Case {
        int32_t min1, max1, min2, max2;
        std::vector<std::pair<int, uint8_t>> classes;   // thickness, class
    } cases[] = {
        {3, 5, 8, 10,
         {{0, FLR_LINE_NOINK}, {1, FLR_LINE_THIN}, {2, FLR_LINE_THIN}, {4, FLR_LINE_MAIN}, {6, FLR_LINE_BETWEEN},
          {7, FLR_LINE_BETWEEN}, {9, FLR_LINE_SECOND}, {11, FLR_LINE_THICK}, {79, FLR_LINE_THICK},
          {80, FLR_LINE_VERYTHICK}}},
        {6, 8, 2, 3, {{4, FLR_LINE_BETWEEN}, {5, FLR_LINE_BETWEEN}, {9, FLR_LINE_THICK}, {1, FLR_LINE_THIN}}},
        {3, 5, -1, -1,
         {{0, FLR_LINE_NOINK}, {2, FLR_LINE_THIN}, {6, FLR_LINE_THICK}, {9, FLR_LINE_THICK}, {80, FLR_LINE_VERYTHICK}}},
    };
    for (const auto &c : cases) {
        // The trace number tells the cases apart by their lower limits: 3008, 6002 and, with the
        // second range absent, 2999.
        SCOPED_TRACE(c.min1 * 1000 + c.min2);
        const int n = static_cast<int>(c.classes.size());
        Column col(n, 1, {});
        col.ws->iLineCount = n;
        std::vector<uint8_t> flags(n, 0);
        std::vector<int32_t> runs(3 * n, 0);
        col.ws->pLineFlags = flags.data();
        col.ws->pLineRuns = runs.data();
        for (int k = 0; k < n; ++k) {
            const int t = c.classes[k].first;
            // Writes each thickness in the form that the projection leaves behind: thickness 4
            // becomes the run 10 to 13, and 0 becomes -1 and -2.
            runs[k] = t == 0 ? -1 : 10;
            runs[n + k] = t == 0 ? -2 : 10 + t - 1;
        }
        col.params.iMinWidth1 = c.min1;
        col.params.iMaxWidth1 = c.max1;
        col.params.iMinWidth2 = c.min2;
        col.params.iMaxWidth2 = c.max2;
        ASSERT_EQ(FLRClassifyLines(col.o.get(), col.ws.get(), &col.params, 1), 0);
        for (int k = 0; k < n; ++k) EXPECT_EQ(flags[k], c.classes[k].second) << "thickness " << c.classes[k].first;
        col.o->iRight = -1;   // the last line before the first: nothing changes
        flags.assign(n, 0);
        ASSERT_EQ(FLRClassifyLines(col.o.get(), col.ws.get(), &col.params, 1), 0);
        EXPECT_EQ(flags[0], 0);
        EXPECT_EQ(FLRClassifyLines(col.o.get(), col.ws.get(), &col.params, 0), KT_PARAERROR);
        // The workspace only borrowed these buffers. The vectors are destroyed before the column,
        // so the pointers are taken back first.
        col.ws->pLineFlags = nullptr;
        col.ws->pLineRuns = nullptr;
    }
}

TEST(FLRProjection, PositionFlags) {
    Column col(10, 10, {});
    col.o->iLeft = 2;
    col.o->iRight = 7;
    col.o->iTop = 1;
    col.o->iBottom = 8;
    // Column shifts move pixels up or down and so widen the box by 2 at the top and bottom. Row
    // shifts would widen it left and right, but they are zero, so 2 and 7 stay inside the ten
    // columns.
    std::vector<int32_t> colShift = {0, 2}, rowShift = {0, 0};
    col.o->sColumnShift.cpBuf = colShift.data();
    col.o->sColumnShift.iDataNumber = 2;
    col.o->sRowShift.cpBuf = rowShift.data();
    col.o->sRowShift.iDataNumber = 2;
    ASSERT_EQ(FLRPositionFlags(&col.img, col.o.get()), 0);
    // top: 1 - 2 < 0 (not inside); bottom: 2 + 8 = 10 not below 10; left and right inside.
    EXPECT_EQ(col.o->iPositionFlags, 0x02 | 0x08 | 0x10 | 0x40);
}

namespace {

// A workspace whose lines 0..n-1 carry the given run starts and lengths
// (length 0: no ink), all of class 4.
struct Runs {
    std::unique_ptr<FLRBandWorkspace> ws = std::make_unique<FLRBandWorkspace>();
    // These two vectors own what the workspace points to. They may be overwritten in place, but
    // must not grow while the workspace is in use.
    std::vector<uint8_t> flags;
    std::vector<int32_t> runs;
    FLRSegment seg{};
    Runs(const std::vector<int32_t> &starts, const std::vector<int32_t> &lengths) {
        const int n = static_cast<int>(starts.size());
        *ws = FLRBandWorkspace{};
        flags.assign(n, FLR_LINE_MAIN);
        runs.assign(3 * n, 0);
        for (int k = 0; k < n; ++k) {
            runs[k] = lengths[k] ? starts[k] : -1;
            runs[n + k] = lengths[k] ? starts[k] + lengths[k] - 1 : -2;
        }
        ws->pLineFlags = flags.data();
        ws->pLineRuns = runs.data();
        ws->iLineCount = n;
        ws->iFirstLine = 100;
        seg.iFirstLine = 100;
        seg.iLastLine = 100 + n - 1;
        seg.iLineCount = n;
    }
};

}  // namespace

TEST(FLRSegmentMeasures, EdgeFits) {
    {
        // The edge is perfectly flat, yet no angle is given: seven lines are too few. The same
        // flat edge over twenty lines, in the next block, gives angle 0 and score 100.
        Runs r(std::vector<int32_t>(7, 5), std::vector<int32_t>(7, 3));
        ASSERT_EQ(FLRSegmentEdgeFit(r.ws.get(), &r.seg), 0);
        EXPECT_EQ(r.seg.iStartEdgeAngle, FLR_ANGLE_NONE);
        EXPECT_EQ(r.seg.iEndEdgeScore, 0);
    }
    {
        // 20 lines starting on one row; the ends climb by one per line.
        std::vector<int32_t> starts(20, 5), lengths(20);
        // The ends are 5 + (3 + j) - 1, from 7 at the first line to 26 at the last. One row per
        // line is a slope of 1, and as angles are in thousandths of a degree this reads 45000.
        for (int j = 0; j < 20; ++j) lengths[j] = 3 + j;
        Runs r(starts, lengths);
        ASSERT_EQ(FLRSegmentEdgeFit(r.ws.get(), &r.seg), 0);
        EXPECT_EQ(r.seg.iStartEdgeAngle, 0);
        EXPECT_EQ(r.seg.iStartEdgeScore, 100);
        EXPECT_EQ(r.seg.iEndEdgeAngle, 45000);
        EXPECT_EQ(r.seg.iEndEdgeScore, 100);
    }
    {
        // 60 lines: s = 2, two sub-fits over (mostly) even and odd lines. The
        // even lines lie on one row, the odd ones climb with a little noise:
        // the second sub-fit is used although the first scores higher.
        std::vector<int32_t> starts(60), lengths(60, 3);
        for (int j = 0; j < 60; ++j) starts[j] = j % 2 ? j + (j % 4 == 1 ? 3 : 0) : 5;
        Runs r(starts, lengths);
        ASSERT_EQ(FLRSegmentEdgeFit(r.ws.get(), &r.seg), 0);
        EXPECT_GT(r.seg.iStartEdgeAngle, 40000);
        EXPECT_LT(r.seg.iStartEdgeAngle, 50000);
        EXPECT_LT(r.seg.iStartEdgeScore, 100);
    }
    {
        // A 4-pixel rule over 33 lines whose first three and last seven
        // lines also hold a stroke hanging below it (runs of 8 to 10): the
        // edges are the rule's, flat, with the segment's thickness measured
        // first (the stroke's lines were fitted and tilted the lower edge by
        // 5.6 degrees).
        std::vector<int32_t> starts(33, 354), lengths(33, 4);
        lengths[0] = 10, lengths[1] = 8, lengths[2] = 6;
        for (int j = 26; j < 33; ++j) lengths[j] = 8;
        Runs r(starts, lengths);
        // The order matters, as the fit uses the low thickness measured here. The 23 plain lines
        // end at row 357 and those of length 8 at 361; with a low thickness of 4 the longer runs
        // can be told from the rule.
        ASSERT_EQ(FLRSegmentThicknessStats(r.ws.get(), &r.seg), 0);
        ASSERT_EQ(r.seg.iLowThickness, 4);
        ASSERT_EQ(FLRSegmentEdgeFit(r.ws.get(), &r.seg), 0);
        EXPECT_EQ(r.seg.iStartEdgeAngle, 0);
        EXPECT_EQ(r.seg.iEndEdgeAngle, 0);
        EXPECT_EQ(r.seg.iEndEdgeScore, 100);
    }
    {
        // Lines that take part in no fit leave a 90-degree angle and score 0.
        Runs r(std::vector<int32_t>(20, 5), std::vector<int32_t>(20, 3));
        // Assigning the same number of flags reuses the buffer, so the workspace's pointer stays
        // valid. The result differs from too few lines: the angle is 90000 and not FLR_ANGLE_NONE,
        // so only the score of 0 shows that nothing was fitted.
        r.flags.assign(20, FLR_LINE_THICK);
        ASSERT_EQ(FLRSegmentEdgeFit(r.ws.get(), &r.seg), 0);
        EXPECT_EQ(r.seg.iStartEdgeAngle, 90000);
        EXPECT_EQ(r.seg.iStartEdgeScore, 0);
    }
}

// The means resist outliers. Five lines of 4 and four of 50 have a plain average of about 24, but
// all three results are 4. For 0, 0, 6, 6 they are 0 and not the plain average of 3.
TEST(FLRSegmentMeasures, ThicknessMeans) {
    struct Case {
        const char *what;
        std::vector<int32_t> lengths;
        int32_t low, mid, mean;
    } cases[] = {
        {"four lines of 3", {3, 3, 3, 3}, 3, 3, 3},
        {"trimmed ends", {50, 50, 4, 4, 4, 4, 4, 50, 50}, 4, 4, 4},
        {"no ink counts as 0", {0, 0, 6, 6}, 0, 0, 0},   // bin 0 alone passes the quarter marks
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Runs r(std::vector<int32_t>(c.lengths.size(), 7), c.lengths);
        ASSERT_EQ(FLRSegmentThicknessStats(r.ws.get(), &r.seg), 0);
        EXPECT_EQ(r.seg.iLowThickness, c.low);
        EXPECT_EQ(r.seg.iMidThickness, c.mid);
        EXPECT_EQ(r.seg.iMeanThickness, c.mean);
    }
}

TEST(FLRStretches, ProjectedLengthsAndStretchClasses) {
    struct P {
        // The length depends on how far the angle lies from the nearest axis. 30 and 60 degrees
        // are both 30 away and give 87; 170 and -10 are both 10 away and give 97. On either axis
        // the length is kept.
        int32_t length, angle, want;
    } ps[] = {{100, 0, 100}, {100, 30000, 87}, {100, 60000, 87}, {100, 170000, 97}, {100, -10000, 97}, {100, 90000, 100}};
    for (const auto &p : ps) EXPECT_EQ(FLRProjectLength(p.length, p.angle), p.want) << p.angle;

    flr_s_Params params{};
    params.iMinLineLength = 94;
    // Neighbours join if the next start minus the previous end is at most this value: 87 - 49 = 38
    // joins, 88 - 49 = 39 does not. What then counts is the whole span, not the sum: three pieces
    // of 30 make only 90, but they span 0 to 149, which is 150 and above the minimum of 94.
    params.iLen3p2mmRound = 38;
    flr_s_Control control{};
    control.iMinLineLength = -1;
    // The line type works as a set of directions to remove: 1 for direction 1, 2 for direction 2
    // and 3 for both. A long enough line whose direction is not in the set is marked
    // FLR_LINE_KEPT.
    control.byLineType = 1;
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> items;
        int index, direction;
        int32_t result;
        uint8_t mark;
    } cases[] = {
        {"50 positions alone are too short", {{0, 49}}, 0, 1, FLR_TOO_SHORT, FLR_KEPT},
        {"joined with a stretch 3.2 mm after it", {{0, 49}, {87, 140}}, 0, 1, 0, FLR_LINE_REMOVED},
        {"a stretch further away does not join", {{0, 49}, {88, 140}}, 0, 1, FLR_TOO_SHORT, FLR_KEPT},
        {"joined backwards", {{0, 49}, {60, 110}}, 1, 1, 0, FLR_LINE_REMOVED},
        {"a chain of pieces shorter than a line", {{0, 29}, {60, 89}, {120, 149}}, 0, 1, 0, FLR_LINE_REMOVED},
        {"the chain from its middle piece", {{0, 29}, {60, 89}, {120, 149}, {200, 260}}, 1, 1, 0, FLR_LINE_REMOVED},
        {"a chain still short of a line", {{0, 19}, {50, 59}}, 0, 1, FLR_TOO_SHORT, FLR_KEPT},
        {"a kind the caller keeps", {{0, 200}}, 0, 2, 0, FLR_LINE_KEPT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        List l;
        for (auto [f, t] : c.items) FLRSetSpan(KTBlockListAdd(FLR_SLOT, &l.l, 2, 0, nullptr), {f, t});
        const KTBlockItem *it = l.l.pFirstItem;
        for (int i = 0; i < c.index; ++i) it = it->next;
        uint8_t mark = 0;
        // The list's first item is passed along with the stretch because joining also looks
        // backwards. A mark is written even if the result is FLR_TOO_SHORT; it is then FLR_KEPT,
        // which is not the FLR_LINE_KEPT of a real line.
        EXPECT_EQ(FLRClassifyStretch(it, l.l.pFirstItem, 0, &params, &control, c.direction, &mark), c.result);
        EXPECT_EQ(mark, c.mark);
    }
}

TEST(FLRStretches, PaintsTheCleanStretchOfABand) {
    struct Case {
        const char *what;
        uint8_t lineType;
        int32_t minLength;
        uint8_t mark;
        // The band covers three rows of 80 columns, so 240 pixels are painted, whether the line is
        // removed or kept. With a minimum of 100 the 80 columns are too short and the pixels stay
        // FLR_OBJECT.
        int32_t painted;
    } cases[] = {
        {"a line to remove", 1, 20, FLR_LINE_REMOVED, 240},
        {"a line to keep", 2, 20, FLR_LINE_KEPT, 240},
        {"too short: not painted", 1, 100, FLR_OBJECT, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = 80, h = 20;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 8; y <= 10; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = FLR_OBJECT;
        // The straightened image gets its own pixels, so the marks checked in px were written to
        // the page. The rule is not skewed, hence a plain copy and shift tables full of zeros.
        std::vector<uint8_t> copy = px;
        KTImage page = Image(px, w, h), sheared = Image(copy, w, h);
        auto obj = std::make_unique<flr_s_Object>();
        FLRObjectInit(obj.get(), kKey, 1);
        obj->iLeft = 0, obj->iRight = w - 1, obj->iTop = 0, obj->iBottom = h - 1;
        obj->iWidth = w, obj->iHeight = h;
        std::vector<uint8_t> mask(h, 0);
        for (int y = 8; y <= 10; ++y) mask[y] = 1;
        Object::set(obj->sCandidateMaskVer, mask);
        obj->iNumOfCandidateLines_ProjectToVerAxis = 1;
        std::vector<int32_t> s(w, 0), a(h, 0);
        KTVector S, A;
        S.cpBuf = s.data(), S.iDataNumber = w, S.capacity = w * 4;
        A.cpBuf = a.data(), A.iDataNumber = h, A.capacity = h * 4;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        flr_s_Params params{};
        params.iMinLineLength = c.minLength;
        params.iLen3p2mmRound = 5;
        flr_s_Control control{};
        control.byLineType = c.lineType;
        control.iMinLineLength = -1;
        List bands, gaps;
        const int32_t range[4] = {0, w - 1, 0, h - 1};
        ASSERT_EQ(FLRPaintBandStretches(&page, obj.get(), &sheared, range, &S, &A, ws.get(), &params, &control, nullptr,
                                        FLR_OBJECT, &bands.l, &gaps.l, nullptr, 1),
                  0);
        EXPECT_EQ(obj->iLinePixelNumber, c.painted);
        EXPECT_EQ(px[9 * w + 40], c.mark);
        EXPECT_EQ(px[5 * w + 40], FLR_PAPER);
    }
}

// A skewed rule straightened by the two shears the object passes make: the
// first at the object's angle, which may be the steep one (rows move
// first) for horizontal lines or the flat one for vertical lines. The
// shift tables come from a larger object before, as the passes reuse
// them. The rule goes back to the page where its stretch is clean, and a
// blot four pixels beside the rule stays.
TEST(FLRStretches, PaintsTheRuleWhicheverShearComesFirst) {
    struct Case {
        const char *what;
        // The angle belongs to the first shear and is in thousandths of a degree. 1500 and 91500
        // straighten the same horizontal rule, but in the second case the first table holds row
        // shifts and the second column shifts.
        int32_t angle, direction;
    } cases[] = {
        {"rows: columns move first", 1500, 1},
        {"rows: rows move first", 91500, 1},
        {"columns: rows move first", 88500, 2},
        {"columns: columns move first", 178500, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool hor = c.direction == 1;
        const int len = 400, thick = 40, w = hor ? len : thick, h = hor ? thick : len;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h, FLR_PAPER);
        // Addresses a pixel by its position along and across the rule, so one set of drawing and
        // checking code serves both directions.
        auto at = [&](int along, int across) -> uint8_t & {
            return hor ? px[across * w + along] : px[along * w + across];
        };
        const double t = std::tan(1.5 * 3.14159265358979 / 180);
        int rule = 0;
        for (int i = 0; i < len; ++i)
            for (int k = 0; k < 2; ++k) at(i, 10 + static_cast<int>(i * t + 0.5) + k) = FLR_OBJECT, ++rule;
        for (int i = 200; i < 206; ++i)  // 4 px beside the rule, on the side away from the page edge
            for (int k = 0; k < 3; ++k) at(i, 10 + static_cast<int>(i * t + 0.5) + 5 + k) = FLR_OBJECT;
        KTImage page = Image(px, w, h);
        KTBufferedImage sheared1, sheared2;
        KTSetAllocScope2(&sheared1, kKey, 1);
        KTSetAllocScope2(&sheared2, kKey, 1);
        KTVector S, A;
        KTSetAllocScope(&S, kKey, 1);
        KTSetAllocScope(&A, kKey, 1);
        {  // an earlier, larger object leaves its entries in the tables
            // The tables are filled for a 1000-pixel square first, so they may hold old entries
            // behind those of the 400-pixel page. Code that ran over the whole buffer instead of
            // the current image's lines would pick up those shifts.
            std::vector<uint8_t> big(1000 * 1000, FLR_PAPER);
            KTImage b = Image(big, 1000, 1000);
            const int32_t all[4] = {0, 999, 0, 999};
            ASSERT_EQ(KTShearImage(FLR_SLOT, &b, all, 20000, &sheared1, &S, FLR_PAPER), 0);
            ASSERT_EQ(KTShearImage(FLR_SLOT, &b, all, 70000, &sheared1, &A, FLR_PAPER), 0);
        }
        const int32_t box[4] = {0, w - 1, 0, h - 1};
        ASSERT_EQ(KTShearImage(FLR_SLOT, &page, box, c.angle, &sheared1, &S, FLR_PAPER), 0);
        // The second shear has to cover everything the first one produced, so its range comes from
        // the size of that result and not from the page.
        const int32_t whole1[4] = {0, sheared1.width - 1, 0, sheared1.height - 1};
        ASSERT_EQ(KTShearImage(FLR_SLOT, &sheared1, whole1, c.angle + 90000, &sheared2, &A, FLR_PAPER), 0);
        // The band: the lines of the straightened image that the rule fills.
        const int across = hor ? sheared2.height : sheared2.width, along = hor ? sheared2.width : sheared2.height;
        std::vector<uint8_t> mask(static_cast<size_t>(across), 0);
        for (int b = 0; b < across; ++b) {
            int n = 0;
            for (int i = 0; i < along; ++i)
                n += (hor ? sheared2.data[b * sheared2.bytesPerLine + i]
                          : sheared2.data[i * sheared2.bytesPerLine + b]) == FLR_OBJECT;
            // More than 200 inked pixels are needed for a line to belong to the band. The
            // straightened rule runs close to the full 400, while the blot adds only six and
            // cannot form a band of its own.
            mask[b] = n > len / 2;
        }
        auto obj = std::make_unique<flr_s_Object>();
        FLRObjectInit(obj.get(), kKey, 1);
        obj->iLeft = 0, obj->iRight = w - 1, obj->iTop = 0, obj->iBottom = h - 1;
        obj->iWidth = w, obj->iHeight = h;
        Object::set(hor ? obj->sCandidateMaskVer : obj->sCandidateMaskHor, mask);
        (hor ? obj->iNumOfCandidateLines_ProjectToVerAxis : obj->iNumOfCandidateLines_ProjectToHorAxis) = 1;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        // Passes on the angle of the first shear, which decides whether S holds column or row
        // shifts and so how a stretch is carried back to the page.
        ws->iAngle = c.angle;
        flr_s_Params params{};
        params.iMinLineLength = 100;
        params.iLen3p2mmRound = 5;
        flr_s_Control control{};
        control.byLineType = 3;
        control.iMinLineLength = -1;
        List bands, gaps;
        const int32_t range[4] = {0, sheared2.width - 1, 0, sheared2.height - 1};
        ASSERT_EQ(FLRPaintBandStretches(&page, obj.get(), &sheared2, range, &S, &A, ws.get(), &params, &control,
                                        nullptr, FLR_OBJECT, &bands.l, &gaps.l, nullptr, c.direction),
                  0);
        // The blot's positions hold no clean stretch; the rest of the rule does.
        int removed = 0, clean = 0;
        for (int i = 0; i < len; ++i)
            for (int k = 0; k < 2 && (i < 198 || i > 207); ++k)
                ++clean, removed += at(i, 10 + static_cast<int>(i * t + 0.5) + k) == FLR_LINE_REMOVED;
        EXPECT_EQ(removed, clean);
        // The painted count may lie between 780 and 800: pixels next to the blot may go either
        // way, but nothing beyond the rule's own pixels may be counted.
        EXPECT_GE(obj->iLinePixelNumber, clean);
        EXPECT_LE(obj->iLinePixelNumber, rule);
        // Offset 6 is the middle of the blot, which covers offsets 5 to 7. It must keep its object
        // value although the rule beside it is painted.
        EXPECT_EQ(at(202, 10 + static_cast<int>(202 * t + 0.5) + 6), FLR_OBJECT);
    }
    KTFreeScope(FLR_SLOT, kKey);
}
