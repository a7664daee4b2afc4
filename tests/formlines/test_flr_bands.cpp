// Band steps of form-line removal: candidate masks, the band walk, band and
// gap lists, marks on both boundary lines, and the clean stretches between
// bands (probe runs, intersections, solid bands, gap counts, page mapping).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formlines/formlines.h"

namespace {

constexpr uint64_t kKey = 0x13100;

std::vector<FLRSpan> Spans(const KTBlockList &l) {
    std::vector<FLRSpan> v;
    for (const KTBlockItem *it = l.pFirstItem; it; it = it->next) v.push_back(FLRSpanOf(it));
    return v;
}

std::vector<std::pair<int, int>> Pairs(const KTBlockList &l) {
    std::vector<std::pair<int, int>> v;
    for (const FLRSpan &s : Spans(l)) v.push_back({s.first, s.last});
    return v;
}

struct List {
    KTBlockList l;
    List() { KTBlockListInit(&l, kKey, 1); }
    ~List() { KTFreeScope(FLR_SLOT, kKey); }
};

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
        prof.capacity = static_cast<int32_t>(p.size() * 4);
        prof.iDataNumber = static_cast<int32_t>(p.size());
        KTVector mask;
        mask.allocMode = 1;
        mask.scopeKey = kKey;
        ASSERT_EQ(FLRProfileToMask(&prof, &mask, c.t, c.b, c.a), 0);
        std::string got;
        for (int i = 0; i < mask.iDataNumber; ++i) got += static_cast<char>('0' + mask.as<uint8_t>()[i]);
        EXPECT_EQ(got, c.want);
    }
    KTVector prof, mask;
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
    static void set(KTVector &v, std::vector<uint8_t> &m) {
        v.cpBuf = m.data();
        v.capacity = static_cast<int32_t>(m.size());
        v.iDataNumber = static_cast<int32_t>(m.size());
    }
};

TEST(FLRBands, BandWalkAndLists) {
    Object obj("0110011100", "1100011011");
    int32_t f, l;
    ASSERT_EQ(FLRNextBand(obj.o.get(), 0, &f, &l, 1), 0);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(1, 2));
    FLRNextBand(obj.o.get(), 6, &f, &l, 1);   // inside a band: the band starts there
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(6, 7));
    FLRNextBand(obj.o.get(), 8, &f, &l, 1);
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(-1, -1));
    FLRNextBand(obj.o.get(), 8, &f, &l, 2);   // runs to the end of the mask
    EXPECT_EQ(std::make_pair(f, l), std::make_pair(8, 9));
    EXPECT_EQ(FLRNextBand(obj.o.get(), 0, &f, &l, 3), KT_PARAERROR);

    List bands, gaps;
    obj.o->iNumOfCandidateLines_ProjectToVerAxis = 3;
    const int32_t touching[4] = {0, 0, 0, 9};   // bands touch both ends of 0..9
    ASSERT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 1), 0);
    EXPECT_EQ(Pairs(bands.l), (std::vector<std::pair<int, int>>{{0, 1}, {5, 6}, {8, 9}}));
    EXPECT_EQ(Pairs(gaps.l), (std::vector<std::pair<int, int>>{{2, 4}, {7, 7}}));
    obj.o->iNumOfCandidateLines_ProjectToHorAxis = 2;
    const int32_t wide[4] = {-3, 12, 0, 0};   // two bands inside: three gaps
    ASSERT_EQ(FLRBandAndGapLists(obj.o.get(), wide, &bands.l, &gaps.l, 2), 0);
    EXPECT_EQ(Pairs(gaps.l), (std::vector<std::pair<int, int>>{{-3, 0}, {3, 4}, {8, 12}}));
    const int32_t before[4] = {0, 0, -9, -1};   // the limit ends before the first band
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), before, &bands.l, &gaps.l, 1), KT_INVALIDDATA);
    obj.o->iNumOfCandidateLines_ProjectToVerAxis = 0;
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 1), KT_NOACTION);
    obj.o->iNumOfCandidateLines_ProjectToHorAxis = 0;
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 2), 0);
    EXPECT_EQ(FLRBandAndGapLists(obj.o.get(), touching, &bands.l, &gaps.l, 3), KT_PARAERROR);
}

KTImage Image(std::vector<uint8_t> &px, int w, int h) {
    KTImage img;
    img.data = px.data();
    img.width = w;
    img.height = h;
    img.bytesPerLine = w;
    img.bpp = 8;
    return img;
}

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
        ASSERT_EQ(FLRRunsToSegments(100, px.data(), static_cast<int32_t>(px.size()), 1, FLR_LINE_REMOVED, 2, c.m,
                                    &out.l),
                  0);
        EXPECT_EQ(Pairs(out.l), c.want);
    }
    List bad;
    EXPECT_EQ(FLRRunsToSegments(0, nullptr, 0, 1, 0, 3, 0, &bad.l), KT_PARAERROR);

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
    flr_s_Params params{};
    params.iMinLineLength = 5;
    flr_s_Control control{};
    control.iMinLineLength = -1;
    ASSERT_EQ(FLRGapProbeRuns(&img, range, &bands.l, FLR_INK, &params, &control, 1, &p1.l, &p2.l), 0);
    // Three bands: P1 = (2*2 + 5)/3 = 3 (crossed at 10-11), P2 = (2*9 + 6)/3 = 8 (free).
    EXPECT_EQ(Pairs(p1.l), (std::vector<std::pair<int, int>>{{0, 9}, {12, 29}}));
    EXPECT_EQ(Pairs(p2.l), (std::vector<std::pair<int, int>>{{0, 29}}));
    List both;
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
    FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &wideGap.l, 2, 0, nullptr), {2, 5});
    ASSERT_EQ(FLRCleanGapStretches(&img, range, &wideGap.l, &segs.l, &counts, FLR_INK, 1), 0);
    EXPECT_EQ(Pairs(segs.l), (std::vector<std::pair<int, int>>{{0, 9}, {12, 29}}));
    counts.allocMode = 4;
    EXPECT_EQ(FLRCleanGapStretches(&img, range, &wideGap.l, &segs.l, &counts, FLR_INK, 1), KT_INVALIDDATA);

    // Four bands with two equal smallest gaps: no probe.
    List four, q1, q2;
    for (auto [f, l] : std::vector<std::pair<int, int>>{{0, 0}, {3, 3}, {6, 6}, {10, 10}})
        FLRSetSpan(KTBlockListAdd2(FLR_SLOT, &four.l, 2, 0, nullptr), {f, l});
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
    page.data = nullptr;
    std::vector<int32_t> s = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, a = {0, 1, 2, 3};
    KTVector S, A;
    S.cpBuf = s.data();
    S.iDataNumber = 10;
    A.cpBuf = a.data();
    A.iDataNumber = 4;
    const int32_t in[4] = {4, 1, 8, 3};
    int32_t out[4];
    ASSERT_EQ(FLRBandRectToPage(obj.get(), &page, in, out, &S, &A, 1), 0);
    // a_hi = 3, a_lo = 1: x 1..7; columns 1, 3, 5, 7 have shifts 0, 1, 2, 3.
    EXPECT_EQ(out[0], 101);
    EXPECT_EQ(out[2], 107);
    EXPECT_EQ(out[1], 1 - 3 + 50);
    EXPECT_EQ(out[3], 3 - 0 + 50);
    EXPECT_EQ(FLRBandRectToPage(obj.get(), &page, in, out, &S, &A, 0), KT_PARAERROR);
}

}  // namespace
