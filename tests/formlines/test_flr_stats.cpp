// Band statistics, line-object tests and line width ranges of form-line
// removal, on their worked examples.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formlines/formlines.h"

namespace {

constexpr uint64_t kKey = 0x13200;

struct Obj {
    std::unique_ptr<flr_s_Object> o = std::make_unique<flr_s_Object>();
    std::vector<uint8_t> mask;
    std::vector<int32_t> profile;
    Obj(const std::string &m, std::vector<int32_t> p, int32_t kind) : profile(std::move(p)) {
        FLRObjectInit(o.get(), kKey, 1);
        for (char ch : m) mask.push_back(static_cast<uint8_t>(ch - '0'));
        KTVector &mv = kind == 1 ? o->sCandidateMaskHor : o->sCandidateMaskVer;
        KTVector &pv = kind == 1 ? o->sProjectToHorAxis : o->sProjectToVerAxis;
        mv.cpBuf = mask.data(), mv.iDataNumber = static_cast<int32_t>(mask.size()), mv.capacity = mv.iDataNumber;
        pv.cpBuf = profile.data(), pv.iDataNumber = static_cast<int32_t>(profile.size());
        pv.capacity = pv.iDataNumber * 4;
    }
};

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
        obj.o->iSkewedHeight = 100;   // threshold 90
        ASSERT_EQ(FLRCountBands(obj.o.get(), 1), 0);
        EXPECT_EQ(obj.o->iNumOfCandidateLines_ProjectToHorAxis, c.bands);
        EXPECT_EQ(obj.o->iNumOfLongLines_ProjectToHorAxis, c.longBands);
    }
    Obj gaps("010011000", std::vector<int32_t>(9, 0), 2);
    ASSERT_EQ(FLRBandGaps(gaps.o.get(), 2), 0);
    EXPECT_EQ(gaps.o->iGapVer, 3);
    EXPECT_EQ(gaps.o->iGapVer2, 2);
    EXPECT_EQ(FLRBandGaps(gaps.o.get(), 3), KT_PARAERROR);
    EXPECT_EQ(FLRLongestBand(&gaps.o->sCandidateMaskVer), 2);
}

TEST(FLRStats, ConcentrationPairsAndBundles) {
    std::vector<int32_t> a = {1, 1, 1, 1, 96}, b = {5, 1, 1, 1, 92};
    KTVector va, vb;
    va.cpBuf = a.data(), va.iDataNumber = 5;
    vb.cpBuf = b.data(), vb.iDataNumber = 5;
    EXPECT_EQ(FLRIsMassConcentrated(&va, 1), 1);
    EXPECT_EQ(FLRIsMassConcentrated(&vb, 1), 0);
    EXPECT_EQ(FLRIsMassConcentrated(&vb, 5), 1);

    for (int32_t cross : {249, 250}) {
        SCOPED_TRACE(cross);
        std::string m(100, '0');
        std::vector<int32_t> p(100, 0);
        for (int i = 0; i < 25; ++i) m[i] = m[50 + i] = '1', p[i] = p[50 + i] = 950;
        Obj obj(m, p, 1);
        obj.o->iSkewedWidth = cross;
        obj.o->iSkewedHeight = 1000;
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
    Obj pair("00000000", std::vector<int32_t>(8, 0), 1);
    pair.o->iSkewedWidth = 8;
    pair.o->iSkewedHeight = 100;
    flr_s_Params params{};
    params.iMinLineLength = 94;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 1);   // 95 + 12 and 98 + 12 > 100
    col[6] = 80;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 0);
    pair.o->iSkewedWidth = 48;   // thicker than half the minimum length
    col[6] = 98;
    EXPECT_EQ(FLRIsLinePair(300, &vc, nullptr, pair.o.get(), &params, 1), 0);
}

TEST(FLRStats, LongRunsMarksAndBitmaps) {
    for (int32_t minLength : {12, 13}) {
        SCOPED_TRACE(minLength);
        std::vector<uint8_t> px(100, FLR_PAPER);
        for (int y = 40; y < 53; ++y) px[y] = FLR_OBJECT;   // one run of 13 rows
        KTImage img;
        img.data = px.data(), img.width = 1, img.height = 100, img.bytesPerLine = 1, img.bpp = 8;
        Obj obj("0", {0}, 1);
        std::vector<int32_t> shifts(100, 0);
        KTVector sv;
        sv.cpBuf = shifts.data(), sv.iDataNumber = 100;
        flr_s_Params params{};
        params.iMinLineLength = minLength;
        const int32_t band[2] = {0, 0};
        EXPECT_EQ(FLRBandHasLongRuns(&img, obj.o.get(), band, 0, FLR_OBJECT, nullptr, &sv, 1, &params),
                  minLength < 13 ? 1 : 0);
    }
    std::vector<uint8_t> px = {1, 128, 1, 16, 1, 1};
    KTImage img;
    img.data = px.data(), img.width = 3, img.height = 2, img.bytesPerLine = 3, img.bpp = 8;
    Obj obj("0", {0}, 1);
    obj.o->iLeft = 0, obj.o->iRight = 2, obj.o->iTop = 0, obj.o->iBottom = 1;
    ASSERT_EQ(FLRMarkObjectPixels(&img, obj.o.get(), FLR_OBJECT, FLR_KEPT), 0);
    EXPECT_EQ(px, (std::vector<uint8_t>{16, 128, 16, 16, 16, 16}));
    obj.o->iRight = 3;
    EXPECT_EQ(FLRMarkObjectPixels(&img, obj.o.get(), FLR_OBJECT, FLR_KEPT), KT_PARAERROR);

    std::vector<uint8_t> bits(10, 7);
    KTVector bm;
    bm.cpBuf = bits.data(), bm.capacity = 10, bm.iDataNumber = 6;
    EXPECT_EQ(FLRFillCandidateBitmap(&bm, 2, 6, 0), KT_INVALIDDATA);   // end equal to the count
    ASSERT_EQ(FLRFillCandidateBitmap(&bm, 2, 5, 0), 0);
    EXPECT_EQ(bits[5], 0);
    bm.iDataNumber = 0;
    ASSERT_EQ(FLRFillCandidateBitmap(&bm, 7, 9, 1), 0);   // bounded by the capacity
    EXPECT_EQ(FLRFillCandidateBitmap(&bm, 7, 10, 1), KT_INVALIDDATA);
    EXPECT_EQ(FLRFillCandidateBitmap(nullptr, 0, 0, 1), KT_PARAERROR);
}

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
        for (auto [k, v] : c.bins) ws->wThicknessHist[k] = static_cast<uint16_t>(v);
        flr_s_Params params{};
        params.iObjMaxWidth1 = -1, params.iObjMinWidth1 = 80, params.iObjMaxWidth2 = 5, params.iObjMinWidth2 = 3;
        const int32_t r = FLRLineWidthRanges(c.res, ws.get(), &params);
        EXPECT_EQ(r, c.res == 38 ? -10 : 0);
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
    params.iObjMaxWidth1 = -1, params.iObjMinWidth1 = 80, params.iObjMaxWidth2 = -1, params.iObjMinWidth2 = 80;
    ws->wThicknessHist[5] = 50, ws->wThicknessHist[6] = 40;
    FLRLineWidthRanges(300, ws.get(), &params);
    *ws = FLRBandWorkspace{};
    ws->wThicknessHist[3] = 50, ws->wThicknessHist[4] = 40;
    FLRLineWidthRanges(300, ws.get(), &params);
    EXPECT_EQ(params.iObjMinWidth1, 3);
    EXPECT_EQ(params.iObjMaxWidth1, 6);
    EXPECT_EQ(params.iObjMinWidth2, -1);   // a band without a second range
}

}  // namespace
