// Band statistics, line-object tests and line width ranges of form-line
// removal, on small bands with exact results.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formlines/FLRLib.h"

namespace {

// One scope key is put on every record these tests hand out, so a single KTFreeScope(FLR_SLOT,
// kKey) at the end of a test or loop round releases what was allocated under it.
constexpr uint64_t kKey = 0x13200;

// The flr_s_Object only borrows the buffers of mask and profile, so neither vector may be resized
// after construction and the Obj has to outlive every call that uses it.
struct Obj {
    std::unique_ptr<flr_s_Object> o = std::make_unique<flr_s_Object>();
    std::vector<uint8_t> mask;
    std::vector<int32_t> profile;
    // A kind of 1 wires the buffers to the horizontal-axis records and any other value to the
    // vertical ones. The mask is a string of 0 and 1 with one character per position, so "0110100"
    // has bands at 1-2 and at 4.
    Obj(const std::string &m, std::vector<int32_t> p, int32_t kind) : profile(std::move(p)) {
        FLRObjectInit(o.get(), kKey, 1);
        for (char ch : m) mask.push_back(static_cast<uint8_t>(ch - '0'));
        KTVector &mv = kind == 1 ? o->sCandidateMaskHor : o->sCandidateMaskVer;
        KTVector &pv = kind == 1 ? o->sProjectToHorAxis : o->sProjectToVerAxis;
        // Capacity is counted in bytes. Mask entries are one byte each, so here it equals the
        // entry count, while the int32 profile below needs four times its count.
        mv.cpBuf = mask.data(), mv.iDataNumber = static_cast<int32_t>(mask.size()), mv.capacity = mv.iDataNumber;
        pv.cpBuf = profile.data(), pv.iDataNumber = static_cast<int32_t>(profile.size());
        pv.capacity = pv.iDataNumber * 4;
    }
};

// A band is a run of ones in the mask, and it is long when some profile entry inside it passes the
// threshold. In the first case band 1-2 peaks at 95 and band 4 at 50, which gives two bands and
// one long one.
TEST(FLRStats, BandsLongBandsAndGaps) {
    struct Case {
        std::string mask;
        std::vector<int32_t> profile;
        int bands, longBands;
    } cases[] = {
        {"0110100", {0, 95, 10, 0, 50, 0, 0}, 2, 1},
        {"0110100", {0, 10, 95, 0, 50, 0, 0}, 2, 1},   // the band's last position counts
        {"0110011", {0, 10, 10, 0, 50, 0, 99}, 2, 1},  // a band ending at the last position
    };
    for (const auto &c : cases) {
        Obj obj(c.mask, c.profile, 1);
        // Entries of the horizontal-axis profile count pixels down the columns, so the height, not
        // the width, sets how large an entry must be.
        obj.o->iSkewedHeight = 100;   // threshold 90
        ASSERT_EQ(FLRCountBands(obj.o.get(), 1), 0);
        EXPECT_EQ(obj.o->iNumOfCandidateLines_ProjectToHorAxis, c.bands);
        EXPECT_EQ(obj.o->iNumOfLongLines_ProjectToHorAxis, c.longBands);
    }
    // Bands lie at 1 and 4-5, leaving zero runs of 1, 2 and 3. The largest, 3, is the tail after
    // the last band, so margins count as gaps here; the runner-up is the 2 between the bands.
    Obj gaps("010011000", std::vector<int32_t>(9, 0), 2);
    ASSERT_EQ(FLRBandGaps(gaps.o.get(), 2), 0);
    EXPECT_EQ(gaps.o->iGapVer, 3);
    EXPECT_EQ(gaps.o->iGapVer2, 2);
    // Only the axis selector differs from the successful call above, so the error comes from the
    // value 3.
    EXPECT_EQ(FLRBandGaps(gaps.o.get(), 3), KT_PARAERROR);
    EXPECT_EQ(FLRLongestBand(&gaps.o->sCandidateMaskVer), 2);
}

TEST(FLRStats, ConcentrationPairsAndBundles) {
    // Both profiles add up to 100, so their peaks can be read as percentages: with 1 as the second
    // argument a peak of 96 is enough and one of 92 is not, while with 5 the second profile passes
    // too.
    std::vector<int32_t> a = {1, 1, 1, 1, 96}, b = {5, 1, 1, 1, 92};
    KTVector va, vb;
    va.cpBuf = a.data(), va.iDataNumber = 5;
    vb.cpBuf = b.data(), vb.iDataNumber = 5;
    EXPECT_EQ(FLRIsMassConcentrated(&va, 1), 1);
    EXPECT_EQ(FLRIsMassConcentrated(&vb, 1), 0);
    EXPECT_EQ(FLRIsMassConcentrated(&vb, 5), 1);

    // Only the width changes between the rounds. The two bands mark 50 positions, just over a
    // fifth of 249 and exactly a fifth of 250, and the answer flips between these two widths.
    for (int32_t cross : {249, 250}) {
        SCOPED_TRACE(cross);
        std::string m(100, '0');
        std::vector<int32_t> p(100, 0);
        // Both bands, 0-24 and 50-74, are filled in one pass, with entries at 95 percent of the
        // height of 1000 set below.
        for (int i = 0; i < 25; ++i) m[i] = m[50 + i] = '1', p[i] = p[50 + i] = 950;
        Obj obj(m, p, 1);
        obj.o->iSkewedWidth = cross;
        obj.o->iSkewedHeight = 1000;
        // FLRCountBands is not run here, so the band counts that it would store are set by hand
        // and must agree with the mask.
        obj.o->iNumOfLongLines_ProjectToHorAxis = 2;
        obj.o->iNumOfCandidateLines_ProjectToHorAxis = 2;
        flr_s_Params params{};
        params.iLen3mm = 30;
        EXPECT_EQ(FLRIsLineBundle(obj.o.get(), &params), cross == 249 ? 1 : 0);
    }

    // A thin object with a full-length line near each side.
    std::vector<int32_t> col = {0, 95, 3, 2, 2, 3, 98, 0};
    KTVector vc;
    vc.cpBuf = col.data(), vc.iDataNumber = 8;
    // The mask and profile of this object are mere filler; the column counts under test travel
    // separately in vc.
    Obj pair("00000000", std::vector<int32_t>(8, 0), 1);
    pair.o->iSkewedWidth = 8;
    pair.o->iSkewedHeight = 100;
    flr_s_Params params{};
    params.iMinLineLength = 94;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 1);   // 95 + 12 and 98 + 12 > 100
    // vc points into col, so changing the vector changes what the next call sees. Now 80 + 12 = 92
    // no longer exceeds 100, and one good line alone does not make a pair.
    col[6] = 80;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 0);
    // Half of 94 is 47, so a width of 48 is just over the limit. The good value 98 is put back so
    // that only the width can cause the refusal.
    pair.o->iSkewedWidth = 48;   // thicker than half the minimum length
    col[6] = 98;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 0);

    // A piece 11 lines long at 200 dpi (a millimetre is 8): two lines of
    // 11 are a pair; the columns of a tick's tip (at most 5 of its lines
    // each) are no lines, though 5 + 8 exceeds 11.
    for (const auto &[profile, expected] : {std::pair{std::vector<int32_t>{0, 11, 1, 1, 1, 11, 0}, 1},
                                            std::pair{std::vector<int32_t>{0, 2, 3, 4, 5, 4, 3, 2, 0}, 0}}) {
        // Elements of the braced list are const, so a writable copy supplies the buffer for the
        // record.
        std::vector<int32_t> cols = profile;
        KTVector vs;
        vs.cpBuf = cols.data(), vs.iDataNumber = static_cast<int32_t>(cols.size());
        Obj piece(std::string(cols.size(), '0'), std::vector<int32_t>(cols.size(), 0), 1);
        // params still holds the minimum length 94 from above, so widths of 7 and 9 stay well
        // under its half and the thickness test cannot decide these two cases.
        piece.o->iSkewedWidth = static_cast<int32_t>(cols.size());
        piece.o->iSkewedHeight = 11;
        EXPECT_EQ(FLRIsLinePair(200, &vs, nullptr, piece.o.get(), &params, 1), expected);
    }
}

TEST(FLRStats, LongRunsMarksAndBitmaps) {
    // The run has 13 rows, 40 to 52. It counts as long for a minimum of 12 but not for 13, so a
    // run must exceed the minimum, not just reach it.
    for (int32_t minLength : {12, 13}) {
        SCOPED_TRACE(minLength);
        std::vector<uint8_t> px(100, FLR_PAPER);
        for (int y = 40; y < 53; ++y) px[y] = FLR_OBJECT;   // one run of 13 rows
        KTImage img;
        // With a width and a line stride of 1, the index into px is the row number.
        img.data = px.data(), img.width = 1, img.height = 100, img.bytesPerLine = 1, img.bpp = 8;
        Obj obj("0", {0}, 1);
        // All shifts are zero, so the column is followed straight down.
        std::vector<int32_t> shifts(100, 0);
        KTVector sv;
        sv.cpBuf = shifts.data(), sv.iDataNumber = 100;
        flr_s_Params params{};
        params.iMinLineLength = minLength;
        // First and last position of the band are both inclusive; {0, 0} is a band one column
        // wide.
        const int32_t band[2] = {0, 0};
        EXPECT_EQ(FLRBandHasLongRuns(&img, obj.o.get(), band, 0, FLR_OBJECT, nullptr, &sv, 1, &params),
                  minLength < 13 ? 1 : 0);
    }
    // Laid out as two rows of three: the ones are the object's pixels, while 128 stands for a
    // foreign mark and 16 is already the target mark.
    std::vector<uint8_t> px = {1, 128, 1, 16, 1, 1};
    KTImage img;
    img.data = px.data(), img.width = 3, img.height = 2, img.bytesPerLine = 3, img.bpp = 8;
    Obj obj("0", {0}, 1);
    // The box is inclusive, so 2 and 1 are the last column and row of the 3 x 2 image. Setting
    // iRight to 3 further down puts it one column outside, and the call is refused.
    obj.o->iLeft = 0, obj.o->iRight = 2, obj.o->iTop = 0, obj.o->iBottom = 1;
    ASSERT_EQ(FLRMarkObjectPixels(&img, obj.o.get(), FLR_OBJECT, FLR_KEPT), 0);
    // Only pixels carrying the old mark change: the 128 inside the box survives.
    EXPECT_EQ(px, (std::vector<uint8_t>{16, 128, 16, 16, 16, 16}));
    obj.o->iRight = 3;
    EXPECT_EQ(FLRMarkObjectPixels(&img, obj.o.get(), FLR_OBJECT, FLR_KEPT), KT_PARAERROR);

    // Filling with 7 first makes a written 0 or 1 distinguishable from an untouched entry.
    std::vector<uint8_t> bits(10, 7);
    KTVector bm;
    // Count and capacity differ on purpose, so the checks below can tell which of them limits the
    // range: the count while it is positive, the capacity once it is 0.
    bm.cpBuf = bits.data(), bm.capacity = 10, bm.iDataNumber = 6;
    EXPECT_EQ(FLRFillCandidateBitmap(&bm, 2, 6, 0), KT_INVALIDDATA);   // end equal to the count
    ASSERT_EQ(FLRFillCandidateBitmap(&bm, 2, 5, 0), 0);
    EXPECT_EQ(bits[5], 0);
    bm.iDataNumber = 0;
    ASSERT_EQ(FLRFillCandidateBitmap(&bm, 7, 9, 1), 0);   // bounded by the capacity
    EXPECT_EQ(FLRFillCandidateBitmap(&bm, 7, 10, 1), KT_INVALIDDATA);
    EXPECT_EQ(FLRFillCandidateBitmap(nullptr, 0, 0, 1), KT_PARAERROR);
}

// Each histogram is indexed by line thickness in pixels, and the ranges found are inclusive. In
// the first case the weak bins 4 and 7 beside the peak at 5 and 6 still belong to the range,
// giving 4 to 7.
TEST(FLRStats, LineWidthRanges) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> bins;
        int32_t res;
        int32_t min1, max1, min2, max2;
    } cases[] = {
        {"one peak", {{5, 100}, {6, 80}, {4, 10}, {7, 5}}, 300, 4, 7, -1, -1},
        {"two peaks", {{3, 100}, {4, 80}, {12, 60}, {13, 50}}, 300, 3, 4, 12, 13},
        {"equal sums keep the earlier window", {{5, 50}, {6, 50}, {12, 50}, {13, 50}}, 300, 5, 6, 12, 13},
        {"empty histogram", {}, 300, 1, 1, -1, -1},
        {"adjacent ranges merge", {{5, 100}, {6, 80}, {7, 10}, {8, 50}, {9, 60}}, 300, 5, 9, -1, -1},
        {"38 dpi has no ranges", {{5, 100}}, 38, -1, -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        // Bins not listed stay 0 because the workspace was cleared just before.
        for (auto [k, v] : c.bins) ws->wThicknessHist[k] = static_cast<uint16_t>(v);
        flr_s_Params params{};
        // The second pair is preset to 5 and 3 as if an earlier band had found a range. That lets
        // the merge case show that a band without a second range overwrites them.
        params.iObjMaxWidth1 = -1, params.iObjMinWidth1 = 80, params.iObjMaxWidth2 = 5, params.iObjMinWidth2 = 3;
        const int32_t r = FLRLineWidthRanges(c.res, ws.get(), &params);
        // 38 dpi is reported through -10, whereas an empty histogram is a success that yields the
        // range 1 to 1.
        EXPECT_EQ(r, c.res == 38 ? -10 : 0);
        // params starts zeroed, so an expected -1 shows that the function wrote the field itself,
        // even when it returns -10.
        EXPECT_EQ(params.iMinWidth1, c.min1);
        EXPECT_EQ(params.iMaxWidth1, c.max1);
        EXPECT_EQ(params.iMinWidth2, c.min2);
        EXPECT_EQ(params.iMaxWidth2, c.max2);
        if (std::string(c.what) == "adjacent ranges merge") {
            EXPECT_EQ(params.iObjMaxWidth2, -1);   // whatever earlier bands gave
            EXPECT_EQ(params.iObjMinWidth2, -1);
        }
    }
    // Two bands fold into the object-wide figures.
    auto ws = std::make_unique<FLRBandWorkspace>();
    *ws = FLRBandWorkspace{};
    flr_s_Params params{};
    // Neutral start values for folding: a maximum of -1 is below every width and a minimum of 80
    // is above the widths used here, so the first band replaces both.
    params.iObjMaxWidth1 = -1, params.iObjMinWidth1 = 80, params.iObjMaxWidth2 = -1, params.iObjMinWidth2 = 80;
    ws->wThicknessHist[5] = 50, ws->wThicknessHist[6] = 40;
    FLRLineWidthRanges(300, ws.get(), &params);
    *ws = FLRBandWorkspace{};
    // The histogram is cleared between the bands but params is kept, because the object-wide
    // figures accumulate there. Widths 5-6 followed by 3-4 give a minimum of 3 and a maximum of 6.
    ws->wThicknessHist[3] = 50, ws->wThicknessHist[4] = 40;
    FLRLineWidthRanges(300, ws.get(), &params);
    EXPECT_EQ(params.iObjMinWidth1, 3);
    EXPECT_EQ(params.iObjMaxWidth1, 6);
    EXPECT_EQ(params.iObjMinWidth2, -1);   // a band without a second range
}

}  // namespace

namespace {

// The image borrows px and uses a stride equal to the width without padding, which is why the
// tests address a pixel as px[y * w + x]. Later writes to px are visible through the image, but
// the vector must not be resized.
KTImage Image(std::vector<uint8_t> &px, int w, int h, int dpi = 300) {
    KTImage img;
    img.data = px.data(), img.width = w, img.height = h, img.bytesPerLine = w, img.bpp = 8;
    img.xres = img.yres = static_cast<uint16_t>(dpi);
    return img;
}

// Yields a record without a buffer; the projection fills it in, so its count is only meaningful
// after a successful call. The mode matters: the projection rejects a record with mode 3.
KTVector Rec(int32_t mode = 1) {
    KTVector v;
    v.allocMode = mode;
    v.scopeKey = kKey;
    return v;
}

}  // namespace

// Six records come back, three for each axis: the ink profile, the shifts and the counts of marked
// pixels that touch ink. The rectangle is given as left, right, top, bottom, all inclusive.
TEST(FLRSkewedProjection, RightAnglesDiagonalsAndMarkedPixels) {
    // 6 x 4 rectangle: ink on row 1 and column 2; a removed-line pixel next to ink.
    const int w = 6, h = 4;
    std::vector<uint8_t> px(w * h, FLR_PAPER);
    for (int x = 0; x < w; ++x) px[1 * w + x] = FLR_OBJECT;
    // Row and column share the pixel (2, 1), so the image holds 6 + 4 - 1 = 9 ink pixels, the
    // total that the diagonal projection must preserve.
    for (int y = 0; y < h; ++y) px[y * w + 2] = FLR_OBJECT;
    px[2 * w + 4] = FLR_LINE_REMOVED;   // below ink at (4, 1)
    px[3 * w + 0] = FLR_LINE_KEPT;      // no ink next to it
    KTImage img = Image(px, w, h);
    const int32_t rect[4] = {0, w - 1, 0, h - 1};
    // At every multiple of a right angle listed, the axes keep their roles: hp holds columns and
    // vp rows, whichever way the angle turns.
    for (int32_t angle : {90000, 270000, -90000, 0}) {
        SCOPED_TRACE(angle);
        KTVector hp = Rec(), rs = Rec(), hm = Rec(), vp = Rec(), cs = Rec(), vm = Rec();
        ASSERT_EQ(FLRSkewedProjection(&img, rect, angle, FLR_OBJECT, &hp, &rs, &hm, &vp, &cs, &vm, 3), 0);
        ASSERT_EQ(hp.iDataNumber, w);
        ASSERT_EQ(vp.iDataNumber, h);
        EXPECT_EQ(hp.as<int32_t>()[2], 4);   // column counts
        EXPECT_EQ(hp.as<int32_t>()[0], 1);
        EXPECT_EQ(vp.as<int32_t>()[1], 6);   // row counts
        EXPECT_EQ(vp.as<int32_t>()[0], 1);
        // Column 4 counts its marked pixel because there is ink directly above it; the one in
        // column 0 has no ink beside it and is left out.
        EXPECT_EQ(hm.as<int32_t>()[4], 1);
        EXPECT_EQ(hm.as<int32_t>()[0], 0);
        EXPECT_EQ(vm.as<int32_t>()[2], 1);
        for (int i = 0; i < h; ++i) EXPECT_EQ(rs.as<int32_t>()[i], 0);
        // The records are built anew in each round, so their buffers are released here before the
        // next angle.
        KTFreeScope(FLR_SLOT, kKey);
    }
    KTVector hp = Rec(), rs = Rec(), hm = Rec(), vp = Rec(), cs = Rec(), vm = Rec();
    ASSERT_EQ(FLRSkewedProjection(&img, rect, 45000, FLR_OBJECT, &hp, &rs, &hm, &vp, &cs, &vm, 3), 0);
    EXPECT_EQ(hp.iDataNumber, w + h);
    // The shifts run 4, 3, 2, 1 down the rows. Column 5 in the top row plus 4 gives 9, the last of
    // the w + h = 10 entries.
    for (int i = 0; i < h; ++i) EXPECT_EQ(rs.as<int32_t>()[i], h - i);   // one ray per row
    int64_t total = 0;
    for (int i = 0; i < hp.iDataNumber; ++i) total += hp.as<int32_t>()[i];
    EXPECT_EQ(total, 9);
    EXPECT_EQ(FLRSkewedProjection(&img, rect, 45000, FLR_OBJECT, nullptr, &rs, &hm, &vp, &cs, &vm, 1), KT_PARAERROR);
    KTVector before = hp;
    // With 0 as the last argument nothing is requested: the call succeeds and the buffer from the
    // previous projection stays in place.
    EXPECT_EQ(FLRSkewedProjection(&img, rect, 45000, FLR_OBJECT, &hp, &rs, &hm, &vp, &cs, &vm, 0), 0);
    EXPECT_EQ(hp.cpBuf, before.cpBuf);
    KTVector odd = Rec(3);
    EXPECT_EQ(FLRSkewedProjection(&img, rect, 45000, FLR_OBJECT, &odd, &rs, &hm, &vp, &cs, &vm, 1), KT_INVALIDDATA);
    KTFreeScope(FLR_SLOT, kKey);
}

// The search looks at rings 4 pixels apart, not at the whole area. A mark 8 or 24 pixels away lies
// on a ring and is found, one at 2 falls inside the first ring and is missed, and one at 26 is
// beyond the last.
TEST(FLRNeighbourhood, InkNearAPointAndDominantMarks) {
    const int w = 100, h = 100;
    struct Case {
        int dx;
        int32_t want;
    } cases[] = {{24, 1}, {26, 0}, {2, 0}, {8, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dx);
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        px[50 * w + 50 + c.dx] = FLR_LINE_REMOVED;
        KTImage img = Image(px, w, h);
        const int32_t pt[2] = {50, 50};
        // 300 dpi, 2 mm, step 4: six rings, the outermost 24 pixels out.
        EXPECT_EQ(FLRInkNearPoint(&img, pt, 2, 4, FLR_LINE_REMOVED, 0), c.want);
    }
    std::vector<uint8_t> px(10 * 10, FLR_PAPER);
    KTImage img = Image(px, 10, 10);
    // Around a corner most of each ring lies outside the image, so the search has to cope with
    // positions that do not exist.
    const int32_t corner[2] = {0, 0};
    // Written after the image was set up, which works because the image shares this buffer.
    px[5 * 10 + 8] = 0;   // unvisited ink counts in mode 1 only
    EXPECT_EQ(FLRInkNearPoint(&img, corner, 1, 4, FLR_LINE_REMOVED, 1), 1);
    EXPECT_EQ(FLRInkNearPoint(&img, corner, 1, 4, FLR_LINE_REMOVED, 0), 0);

    // An object surrounded by removed-line pixels on most sides and kept ink on one.
    std::vector<uint8_t> m(5 * 5, FLR_PAPER);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) m[y * 5 + x] = FLR_OBJECT;
    // The marks touch the 3 x 3 object on its four sides: nine removed-line pixels at the top,
    // bottom and left against three kept ones at the right. The corners stay paper.
    for (int i = 1; i <= 3; ++i) m[0 * 5 + i] = m[4 * 5 + i] = m[i * 5 + 0] = FLR_LINE_REMOVED, m[i * 5 + 4] = FLR_KEPT;
    KTImage mi = Image(m, 5, 5);
    const int32_t rect[4] = {1, 3, 1, 3};
    EXPECT_EQ(FLRDominantNeighbourMark(&mi, rect, FLR_OBJECT, 112), FLR_LINE_REMOVED);
    std::vector<uint8_t> blank(9, FLR_PAPER);
    KTImage bi = Image(blank, 3, 3);
    // Without any mark around, the answer is the paper value and not an error code.
    EXPECT_EQ(FLRDominantNeighbourMark(&bi, rect, FLR_OBJECT, 112), FLR_PAPER);
}

TEST(FLRNeighbourhood, GapContentNeedsAGapBetweenBands) {
    auto o = std::make_unique<flr_s_Object>();
    FLRObjectInit(o.get(), kKey, 1);
    std::vector<uint8_t> px(20 * 20, FLR_PAPER);
    KTImage img = Image(px, 20, 20);
    KTBlockList bands, gaps;
    KTBlockListInit(&bands, kKey, 1);
    KTBlockListInit(&gaps, kKey, 1);
    // Spans are inclusive at both ends: the band 5-6 is followed by a gap that starts at 7.
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &bands, 2, 0, nullptr), {5, 6});
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &gaps, 2, 0, nullptr), {0, 4});
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &gaps, 2, 0, nullptr), {7, 19});
    const int32_t range[4] = {0, 19, 0, 19};
    // A return of 0 can mean either no content or a failure, so the caller has to read the status
    // to tell them apart.
    int32_t status = 0;
    EXPECT_EQ(FLRGapHoldsContent(o.get(), &img, range, &bands, &gaps, FLR_OBJECT, 1, &status), 0);
    EXPECT_EQ(status, KT_INVALIDDATA);   // only margins outside the bands
    // A second band turns 7-14 into a gap with a band on either side. The gap list is emptied
    // first because its old spans were margins.
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &bands, 2, 0, nullptr), {15, 16});
    KTBlockListReset(&gaps);
    FLRSetSpan(KTBlockListAdd(FLR_SLOT, &gaps, 2, 0, nullptr), {7, 14});
    // An empty gap: both slice profiles are zero everywhere, so they "differ" nowhere less than 0.
    EXPECT_EQ(FLRGapHoldsContent(o.get(), &img, range, &bands, &gaps, FLR_OBJECT, 1, &status), 1);
    EXPECT_EQ(status, 0);
    // Ink across the whole gap width fills it.
    for (int y = 7; y <= 14; ++y)
        for (int x = 0; x < 20; ++x) px[y * 20 + x] = FLR_OBJECT;
    EXPECT_EQ(FLRGapHoldsContent(o.get(), &img, range, &bands, &gaps, FLR_OBJECT, 1, &status), 1);
    KTFreeScope(FLR_SLOT, kKey);
}

// The line is two pixels thick and perfectly level. Both cases are measured and recorded alike;
// only the mark left in the image depends on the length, 354 or 60 against the minimum of 94.
TEST(FLRLineObjects, HairlinesAreRefilledAndRecorded) {
    struct Case {
        const char *what;
        int length;
        uint8_t mark;
    } cases[] = {
        {"a 30 mm hairline is removed", 354, FLR_LINE_REMOVED},
        {"a hairline under the minimum length stays ink", 60, FLR_KEPT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = 400, h = 40;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 20; y <= 21; ++y)
            for (int x = 10; x < 10 + c.length; ++x) px[y * w + x] = FLR_OBJECT;
        KTImage img = Image(px, w, h);
        auto o = std::make_unique<flr_s_Object>();
        FLRObjectInit(o.get(), kKey, 1);
        // No labelling step runs here, so the box and size are set by hand and must match the
        // pixels drawn above.
        o->iLeft = 10, o->iRight = 10 + c.length - 1, o->iTop = 20, o->iBottom = 21;
        o->iWidth = c.length, o->iHeight = 2;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        flr_s_Params params{};
        params.iLineWidthUnit = 12, params.iMinLineLength = 94, params.iMaxPoolLineLength = 377;
        params.iMaxPoolLineWidth = 42;
        flr_s_Control control{};
        control.byLineType = 1;
        control.iMinLineLength = -1;
        flr_s_FillScratch scratch{};
        FLRFillScratchInit(&scratch, kKey, 1);
        auto pool = std::make_unique<flr_s_LinePool>();
        FLRLinePoolInit(pool.get(), kKey, 1);
        ASSERT_EQ(FLRAnalyseLineObject(&img, ws.get(), &params, 10, 20, o.get(), FLR_OBJECT, pool.get(), &scratch, 1,
                                       &control),
                  0);
        EXPECT_EQ(px[20 * w + 50], c.mark);
        // Line pixels are counted for the short hairline as well, 2 x 60 = 120, although it stays
        // in the image.
        EXPECT_EQ(o->iLinePixelNumber, 2 * c.length);
        EXPECT_EQ(o->iAngles[0], 0);
        // Even the hairline that is kept gets its pool element, so presence in the pool does not
        // mean that the line was removed.
        ASSERT_EQ(pool->iCount, 1);
        EXPECT_EQ(pool->pHead->iSeedX, 10);
        EXPECT_EQ(pool->pHead->iRight, 10 + c.length - 1);
        KTFreeScope(FLR_SLOT, kKey);
    }
}

// Angles are in thousandths of a degree and ranked, best first. The retry starts with the second
// one: with {30000, 0} the level bar is straight at 0, while a single angle leaves nothing to try
// and the pixels keep their object mark.
TEST(FLRAlternativeAngles, RetriesTheOtherRankedAngles) {
    struct Case {
        const char *what;
        std::vector<int32_t> angles;
        uint8_t lineType, mark;
    } cases[] = {
        {"one ranked angle: nothing to retry", {0}, 1, FLR_OBJECT},
        {"a bar straight at the second angle is removed", {30000, 0}, 1, FLR_LINE_REMOVED},
        {"a bar of a kind the caller keeps", {30000, 0}, 2, FLR_LINE_KEPT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = 400, h = 40;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 15; y < 25; ++y)
            for (int x = 50; x < 350; ++x) px[y * w + x] = FLR_OBJECT;
        KTImage img = Image(px, w, h);
        auto o = std::make_unique<flr_s_Object>();
        FLRObjectInit(o.get(), kKey, 1);
        // The fields describe the drawn bar exactly: 300 x 10 pixels, hence a pixel number of 3000
        // and a shorter side of 10.
        o->iLeft = 50, o->iRight = 349, o->iTop = 15, o->iBottom = 24, o->iWidth = 300, o->iHeight = 10;
        o->iPixelNumber = 3000, o->iMinSide = 10, o->iObjectType = FLR_TYPE_OTHER_ANGLE;
        for (size_t i = 0; i < c.angles.size(); ++i) o->iAngles[i] = c.angles[i];
        o->iNumOfAngles = static_cast<int32_t>(c.angles.size());
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        flr_s_Params params{};
        // The bar is within these limits, 10 thick against 18 and 300 long against 94, so in the
        // last two cases only the line type decides between removed and kept.
        params.iLineWidthUnit = 12, params.iMinLineLength = 94, params.iMaxLineWidth = 18, params.iExtentMargin = 17;
        params.iMinThinObjLength = 47, params.iMaxPoolLineLength = 377, params.iMaxPoolLineWidth = 42;
        flr_s_Control control{};
        control.byLineType = c.lineType;
        control.iMinLineLength = -1;
        flr_s_FillScratch scratch{};
        FLRFillScratchInit(&scratch, kKey, 1);
        // No line pool is passed, so the retry also has to work without recording its lines.
        ASSERT_EQ(FLRRetryOtherAngles(&img, ws.get(), &params, 50, 15, o.get(), FLR_OBJECT, nullptr, &control, &scratch),
                  0);
        EXPECT_EQ(px[20 * w + 200], c.mark);
        // params was zeroed above, so the 80 was written by the call, and that happens even when
        // there is no second angle to try.
        EXPECT_EQ(params.iObjMinWidth1, 80);   // the object-wide widths start afresh
        KTFreeScope(FLR_SLOT, kKey);
    }
}

// Pieces are what remains of a parent object under one mark. A tiny one is settled by its
// surroundings, while a larger one depends on the parent's angles.
TEST(FLRPartialObjects, PiecesByTheirSizeAndTheCounter) {
    struct Case {
        const char *what;
        int size;           // a square piece of the parent's mark 1
        bool linesAround;   // removed-line pixels around it
        int32_t angles, counter;
        uint8_t mark;
        int32_t added;
    } cases[] = {
        {"a tiny piece takes the mark of the lines it touches", 2, true, 3, 0, FLR_LINE_REMOVED, 4},
        {"a tiny piece with nothing around becomes kept ink", 2, false, 3, 0, FLR_KEPT, 4},
        {"a parent with one angle leaves larger pieces none", 20, false, 1, 0, FLR_KEPT, 0},
        {"the piece counter at its limit stops the pass", 2, true, 3, 3000, FLR_OBJECT, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = 60, h = 60;
        std::vector<uint8_t> px(w * h, FLR_PAPER);
        for (int y = 20; y < 20 + c.size; ++y)
            for (int x = 20; x < 20 + c.size; ++x) px[y * w + x] = FLR_OBJECT;
        // Draws a closed frame one pixel outside the piece, corners included, so all of its
        // neighbours carry the removed-line mark.
        if (c.linesAround)
            for (int i = 19; i <= 20 + c.size; ++i)
                px[19 * w + i] = px[(20 + c.size) * w + i] = px[i * w + 19] = px[i * w + 20 + c.size] = FLR_LINE_REMOVED;
        KTImage img = Image(px, w, h);
        auto parent = std::make_unique<flr_s_Object>();
        FLRObjectInit(parent.get(), kKey, 1);
        parent->iLeft = 10, parent->iRight = 50, parent->iTop = 10, parent->iBottom = 50;
        parent->iPixelNumber = 10000;
        parent->iNumOfAngles = c.angles;
        auto ws = std::make_unique<FLRBandWorkspace>();
        *ws = FLRBandWorkspace{};
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        flr_s_Params params{};
        // The limit of 3000 pieces equals the starting counter of the last case, so there the pass
        // ends before touching the piece, which keeps its mark and adds nothing.
        params.iMaxPieces = 3000, params.iCount2 = 2, params.iMinLineLength = 94, params.iLineWidthUnit = 12;
        flr_s_Control control{};
        control.byLineType = 3;
        control.iMinLineLength = -1;
        flr_s_FillScratch scratch{};
        FLRFillScratchInit(&scratch, kKey, 1);
        int32_t counter = c.counter;
        const int32_t rect[4] = {10, 50, 10, 50};
        ASSERT_EQ(FLRAnalysePartialObjects(&img, ws.get(), &params, &control, rect, FLR_OBJECT, FLR_LEVEL1, 0,
                                           parent.get(), 1, &counter, &scratch),
                  0);
        EXPECT_EQ(px[20 * w + 20], c.mark);
        // A tiny piece adds its 2 x 2 = 4 pixels to the parent's line pixels whether it ends up
        // removed or kept; the 20 x 20 piece adds none.
        EXPECT_EQ(parent->iLinePixelNumber, c.added);
        KTFreeScope(FLR_SLOT, kKey);
    }
}

TEST(FLRLineGroups, PeriodicBarRunsAndEmptyLists) {
    auto profileOf = [](bool wideBarInTheMiddle) {
        std::vector<int32_t> p(200, 0);
        // Twenty bars start at 0, 5, ... 95 and are two entries wide, so the last one ends at 96,
        // the upper end of the expected range.
        for (int k = 0; k < 20; ++k) p[5 * k] = p[5 * k + 1] = 10;
        if (wideBarInTheMiddle)
            for (int i = 52; i < 72; ++i) p[i] = 10;
        return p;
    };
    struct Case {
        const char *what;
        bool wide;
        int32_t ranges, low, high;
    } cases[] = {
        {"20 bars of 2 with gaps of 3 give one range", false, 1, 0, 96},
        {"a bar wider than 1.5 mm closes the group", true, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> p = profileOf(c.wide);
        KTVector v;
        v.cpBuf = p.data(), v.iDataNumber = static_cast<int32_t>(p.size()), v.capacity = v.iDataNumber * 4;
        auto pool = std::make_unique<flr_s_RangePool>();
        FLRRangePoolInit(pool.get(), kKey, 1);
        // The integer division makes the second argument 150 / 127 = 1.
        ASSERT_EQ(FLRFindProfileRuns(&v, (300 / 2) / 127, 17, 17, 20, pool.get()), 0);
        ASSERT_EQ(pool->iCount, c.ranges);
        // The head is read only when a range is expected, as the pool is empty otherwise.
        if (c.ranges) {
            EXPECT_EQ(pool->pHead->iLow, c.low);
            EXPECT_EQ(pool->pHead->iHigh, c.high);
        }
    }
    std::vector<int32_t> zeros(10, 0);
    KTVector z;
    z.cpBuf = zeros.data(), z.iDataNumber = 10, z.capacity = 40;
    auto pool = std::make_unique<flr_s_RangePool>();
    FLRRangePoolInit(pool.get(), kKey, 1);
    EXPECT_EQ(FLRFindProfileRuns(&z, 1, 17, 17, 20, pool.get()), 0);   // no positive entry
    EXPECT_EQ(pool->iCount, 0);

    std::vector<uint8_t> px(100, FLR_PAPER);
    KTImage img = Image(px, 10, 10);
    flr_s_PoolList pools;
    FLRPoolListInit(&pools, kKey, 1);
    flr_s_GroupList groups;
    FLRGroupListInit(&groups, kKey, 1);
    // An empty pool list is a success that creates no group, and the measuring and refilling steps
    // then accept the empty group list and leave the image alone.
    EXPECT_EQ(FLRBuildLineGroups(&img, &pools, &groups), 0);
    EXPECT_EQ(groups.pFirst, nullptr);
    EXPECT_EQ(FLRMeasureLineGroups(&img, &groups), 0);
    EXPECT_EQ(FLRRefillLineGroups(&img, &groups), 0);
    EXPECT_EQ(px, std::vector<uint8_t>(100, FLR_PAPER));
    ASSERT_EQ(FLRPoolListAppend(&pools), 0);   // a non-empty list gives an (empty) group and 0
    EXPECT_EQ(FLRBuildLineGroups(&img, &pools, &groups), 0);
    EXPECT_NE(groups.pFirst, nullptr);
    KTFreeScope(FLR_SLOT, kKey);
}

// Two segments match when they run alike, have similar lengths and overlap enough. Lengths 10 and
// 13 fail although the shorter lies wholly within the other's extent.
TEST(FLRBarcodeLines, PairTestAndGrouping) {
    struct Case {
        const char *what;
        QXPoint p0, p1, q0, q1;
        int32_t want;
    } cases[] = {
        {"shifted by 25: overlap 75 is too little", {0, 0}, {100, 0}, {25, 5}, {125, 5}, 0},
        {"shifted by 10: overlap 90", {0, 0}, {100, 0}, {10, 5}, {110, 5}, 1},
        {"lengths 10 and 13", {0, 0}, {10, 0}, {0, 5}, {13, 5}, 0},
        {"perpendicular segments", {0, 0}, {100, 0}, {50, 10}, {50, 110}, 0},
        {"one inside the other", {0, 0}, {100, 0}, {5, 5}, {95, 5}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FLRIsMatchingLinePair(c.p0, c.p1, c.q0, c.q1, 1, 1, nullptr), c.want);
    }
    // The odd start value shows that the call writes the status. The points are those of the
    // matching pair with overlap 90, so the refusal comes from the 3 alone.
    int32_t status = 5;
    EXPECT_EQ(FLRIsMatchingLinePair({0, 0}, {100, 0}, {10, 5}, {110, 5}, 1, 3, &status), 0);
    EXPECT_EQ(status, KT_INVALIDDATA);

    auto pool = std::make_unique<flr_s_LinePool>();
    FLRLinePoolInit(pool.get(), kKey, 1);
    // Appends a level line one pixel high to the shared pool; its angle and box are filled in
    // directly instead of being measured from an image.
    auto line = [&](int32_t left, int32_t right, int32_t y) {
        int32_t st = 0;
        flr_s_LineElement *e = FLRNewPoolElement(FLR_SLOT, pool.get(), 2, 0, &st);
        e->iAngle = 0, e->iLeft = left, e->iRight = right, e->iTop = e->iBottom = y, e->iLinePixelNumber = 1;
    };
    line(0, 100, 0);     // A
    line(10, 110, 5);    // B matches A
    // A and C share only 20 to 100, an overlap of 80, while A with B and B with C each reach 90. C
    // can therefore join the group only through B.
    line(20, 120, 10);   // C matches B, not A
    line(500, 600, 0);   // D alone
    flr_s_PoolList out;
    FLRPoolListInit(&out, kKey, 1);
    ASSERT_EQ(FLRBarcodeLinesMatching(pool.get(), &out), 0);
    ASSERT_NE(out.pFirst, nullptr);
    EXPECT_EQ(out.pFirst, out.pLast);   // one group
    // Line D matches nothing and is left out rather than given a group of its own.
    EXPECT_EQ(out.pFirst->pool.iCount, 3);
    auto empty = std::make_unique<flr_s_LinePool>();
    FLRLinePoolInit(empty.get(), kKey, 1);
    flr_s_PoolList none;
    FLRPoolListInit(&none, kKey, 1);
    EXPECT_EQ(FLRBarcodeLinesMatching(empty.get(), &none), 0);
    EXPECT_EQ(none.pFirst, nullptr);
    // These lines have identical extents, so it is the count of 4 + 147 = 151 that keeps them from
    // being grouped. The list none can be reused because the call on the empty pool added nothing
    // to it.
    for (int i = 0; i < 147; ++i) line(0, 100, 20 + i);
    ASSERT_EQ(pool->iCount, 151);
    EXPECT_EQ(FLRBarcodeLinesMatching(pool.get(), &none), 0);   // too many lines: nothing grouped
    EXPECT_EQ(none.pFirst, nullptr);
    KTFreeScope(FLR_SLOT, kKey);
}
