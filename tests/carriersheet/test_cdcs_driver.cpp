// The carrier-sheet driver and its read-outs on rendered carrier-sheet
// scans: each type found at 200 and 300 dpi and at small angles with the
// document cut out within 0.05 inch, and at the angles where the sampled
// rows cross most of the backing beside the sheet, a card's cast shadow kept out of its
// crop, pages without a sheet, the argument rules, and the duplex merge of
// two sides.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"
#include "carriersheet/carriersheet.h"
#include "cropdeskew/cropdeskew.h"
#include "support/CarrierScan.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSetup;
using qxtest::MakeCarrierScan;

namespace {

struct Plan {
    int32_t ret = -100;
    int64_t has = -1, req = -1, ox = -1, oy = -1, w = -1, h = -1;
    float angle = -99;
};

CDCContParam Settings(int64_t flags) {
    CDCContParam s{};
    s.nDoInternalSettings = 1;
    s.nIsFirstDoc = 1;
    s.flags = flags;
    s.lResolutionUnit = 300;
    return s;
}

Plan RunSide(const CarrierScan &sc, const CDCContParam &s, int32_t csType, int64_t duplex = 0, int64_t rear = 0) {
    CDCSDocParams doc{};
    doc.nIsDuplex = duplex;
    doc.CarrierSheetType = csType;
    CDCContSideParam side{};
    side.nIsRearSide = rear;
    CDCBadPixelReport stats{};
    const auto rows = sc.rows();
    Plan p;
    p.ret = QXCarrierSheet_2D(&doc, &s, &side, rows.data(), sc.width, sc.height, sc.stride, 8, sc.channels,
                              sc.channels == 1 ? 0 : 1, sc.dpi, sc.dpi, nullptr, 0, &p.has, &stats, &p.angle, &p.req,
                              &p.ox, &p.oy, &p.w, &p.h);
    return p;
}

constexpr int64_t kCropDeskewPage = CDCFLAG_DoCrop | CDCFLAG_DoDeskew | CDCFLAG_IsPageMode | CDCS_OPT_CheckCarrierSheet;

TEST(CdcsCarrierSheet, DocumentCutOutOfTheSheet) {
    struct Case {
        const char *what;
        int type;
        int32_t csType, code;
        bool black = false;
    } cases[] = {
        {"type 1", 1, 1, 1},       {"type 2", 2, 2, 2},        {"band 8.593 (13)", 3, 13, 13},
        {"band 8.396 (8)", 4, 8, 8}, {"type 5 (17)", 5, 17, 17}, {"type 6 (32)", 6, 32, 32},
        {"type 6, black sheet", 6, 32, 32, true},
        {"type 5 sheet, type 5 not enabled", 5, 1, 0},
    };
    const int dpis[] = {200, 300};
    const double angles[] = {-3.0, 0.0, 3.0};
    for (const auto &c : cases)
        for (int dpi : dpis)
            for (double angle : angles) {
                const CarrierScanSetup sp = qxtest::SheetTypeSetup(c.type, dpi, angle, c.black);
                const CarrierScan sc = MakeCarrierScan(sp);
                const Plan p = RunSide(sc, Settings(kCropDeskewPage), c.csType);
                char what[128];
                snprintf(what, sizeof what, "%s at %d dpi, %.0f degrees", c.what, dpi, angle);
                EXPECT_EQ(p.ret, 1) << what;
                EXPECT_EQ(cdcsGetIsCarrierSheet(), c.code) << what;
                if (c.code == 0) continue;
                // The crop lies 0.02 inch inside each side edge of the document.
                EXPECT_NEAR(static_cast<double>(p.w) / dpi, sp.docWidthIn - 0.04, 0.05) << what;
                EXPECT_NEAR(static_cast<double>(p.h) / dpi, sp.docHeightIn, 0.05) << what;
                EXPECT_NEAR(p.angle, angle, 0.2) << what;
                // The side read-out builds an image of the planned size.
                std::vector<uint8_t> dst(static_cast<size_t>(p.w * p.h));
                long pad[3], padFlag, docType, w = 0, h = 0, cut;
                uint8_t irPad;
                const auto rows = sc.rows();
                EXPECT_GT(QXReadCDCSImage_2D(rows.data(), nullptr, dst.data(), pad, 8, 1, 0, 0, sc.width, sc.height, 0,
                                             sc.stride, static_cast<long>(p.w), nullptr, nullptr, nullptr, &irPad, 0,
                                             0, &padFlag, &docType, &w, &h, &cut),
                          0)
                    << what;
                EXPECT_EQ(w, p.w) << what;
                EXPECT_EQ(h, p.h) << what;
            }
}

// On a dark backing the backing beside the sheet lies above the threshold of
// the pattern's bright cells; the sheet is still recognised at every angle,
// however many backing cells the sampled rows cross (0.5 to 0.8 inch of
// backing a side, backing 30 and 45).
TEST(CdcsCarrierSheet, RecognisedWhateverTheBackingBesideTheSheet) {
    struct Case {
        int type;
        int32_t csType;
        int dpi;
        double angle, marginIn;
        int backing;
    } cases[] = {
        {1, 1, 200, 1.3, 0.5, -1},   {1, 1, 300, -7.8, 0.5, -1}, {5, 17, 200, -6.9, 0.5, -1},
        {5, 17, 300, -6.8, 0.5, -1}, {6, 32, 200, 0.5, 0.5, -1}, {6, 32, 300, 3.3, 0.5, -1},
        {6, 32, 300, -7.0, 0.8, 45}, {1, 1, 200, -2.0, 0.5, -1},
    };
    for (const auto &c : cases) {
        CarrierScanSetup sp = qxtest::SheetTypeSetup(c.type, c.dpi, c.angle, false);
        sp.marginIn = c.marginIn, sp.backing = c.backing;
        const CarrierScan sc = MakeCarrierScan(sp);
        const Plan p = RunSide(sc, Settings(kCropDeskewPage), c.csType);
        char what[128];
        snprintf(what, sizeof what, "type %d at %d dpi, %.1f degrees, %.1f inch of backing", c.type, c.dpi, c.angle,
                 c.marginIn);
        EXPECT_EQ(p.ret, 1) << what;
        EXPECT_EQ(cdcsGetIsCarrierSheet(), c.csType) << what;
        EXPECT_NEAR(static_cast<double>(p.w) / c.dpi, sp.docWidthIn - 0.04, 0.05) << what;
        EXPECT_NEAR(static_cast<double>(p.h) / c.dpi, sp.docHeightIn, 0.05) << what;
    }
}

// The short card sheet (type 6) takes its document down to a length limit
// of 4.07 inch below its pattern, 0.2 inch short of it where the sheet runs
// on: 3.835 inch of a document whose top lies 0.87 inch below the sheet's
// top. A document that ends above the limit comes out whole; one that runs
// on to or past it (its paper reaching the limit, the last text line above)
// is cut at the limit, not at that text line.
TEST(CdcsCarrierSheet, CardSheetCutAtItsLengthLimit) {
    constexpr double kLimitIn = 0.835 + 4.07 - 0.2 - 0.87;
    struct Case {
        int dpi;
        double angle, docHeightIn, wantIn;
    } cases[] = {
        {300, 1.0, 3.6, 3.6},       {300, 1.0, 3.9, kLimitIn}, {200, -2.0, 3.8, kLimitIn},
        {300, -1.5, 4.2, kLimitIn}, {600, 2.5, 4.0, kLimitIn}, {200, 0.5, 4.4, kLimitIn},
    };
    for (const auto &c : cases) {
        CarrierScanSetup sp = qxtest::SheetTypeSetup(6, c.dpi, c.angle, false);
        sp.docHeightIn = c.docHeightIn;
        const CarrierScan sc = MakeCarrierScan(sp);
        const Plan p = RunSide(sc, Settings(kCropDeskewPage), 32);
        char what[128];
        snprintf(what, sizeof what, "%.1f inch document at %d dpi, %.1f degrees", c.docHeightIn, c.dpi, c.angle);
        EXPECT_EQ(p.ret, 1) << what;
        EXPECT_EQ(cdcsGetIsCarrierSheet(), 32) << what;
        EXPECT_NEAR(static_cast<double>(p.h) / c.dpi, c.wantIn, 0.05) << what;
    }
}

TEST(CdcsCarrierSheet, ArgumentRules) {
    CarrierScanSetup sp;
    sp.sheetWidthIn = 2.0, sp.sheetHeightIn = 2.0, sp.docLeftIn = 0.2, sp.docTopIn = 0.9, sp.docWidthIn = 1.5;
    sp.docHeightIn = 1.0;
    const CarrierScan sc = MakeCarrierScan(sp);
    const auto rows = sc.rows();
    struct Case {
        const char *what;
        int64_t flags, duplex, unit;
        long bits, channels, seq, res, irStride;
        bool ir, nullOut;
        int32_t result;
    } cases[] = {
        {"no output pointers", kCropDeskewPage, 0, 300, 8, 1, 0, 100, 0, false, true, -2},
        {"16 bits per channel", kCropDeskewPage, 0, 300, 16, 1, 0, 100, 0, false, false, -4},
        {"two channels", kCropDeskewPage, 0, 300, 8, 2, 0, 100, 0, false, false, -4},
        {"sequence 6", kCropDeskewPage, 0, 300, 8, 1, 6, 100, 0, false, false, -4},
        {"resolution 49", kCropDeskewPage, 0, 300, 8, 1, 0, 49, 0, false, false, -4},
        {"IR stride without a plane", kCropDeskewPage, 0, 300, 8, 1, 0, 100, 100, false, false, -2},
        {"IR plane without a stride", kCropDeskewPage, 0, 300, 8, 1, 0, 100, 0, true, false, -2},
        {"merge with option 0x80", kCropDeskewPage | CDCS_OPT_MergeMode | 0x80, 1, 300, 8, 1, 0, 100, 0, false, false, -4},
        {"merge on a simplex sheet", kCropDeskewPage | CDCS_OPT_MergeMode, 0, 300, 8, 1, 0, 100, 0, false, false, -2},
        {"no resolution unit", kCropDeskewPage, 0, 0, 8, 1, 0, 100, 0, false, false, -2},
        {"nothing asked: the whole page", CDCS_OPT_CheckCarrierSheet, 0, 300, 8, 1, 0, 100, 0, false, false, 1},
    };
    for (const auto &c : cases) {
        CDCContParam s = Settings(c.flags);
        s.lResolutionUnit = c.unit;
        CDCSDocParams doc{};
        doc.nIsDuplex = c.duplex;
        CDCContSideParam side{};
        int64_t w = -1, h = -1, has = -1;
        const int32_t r = QXCarrierSheet_2D(&doc, &s, &side, rows.data(), sc.width, sc.height, sc.stride, c.bits,
                                            c.channels, c.seq, c.res, c.res, c.ir ? sc.pixels.data() : nullptr,
                                            c.irStride, &has, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            c.nullOut ? nullptr : &w, c.nullOut ? nullptr : &h);
        EXPECT_EQ(r, c.result) << c.what;
        if (c.nullOut) continue;
        EXPECT_EQ(w, r == 1 ? sc.width : 0) << c.what;
        EXPECT_EQ(h, r == 1 ? sc.height : 0) << c.what;
        EXPECT_EQ(has, r == 1 ? 1 : 0) << c.what;
        if (r == 1) {
            cdcSetCSInstance(1);
            EXPECT_EQ(cdcsGetParameters()->nNoCSOutput, 1) << c.what;
            cdcSetCSInstance(0);
        }
    }
}

// The rear of a duplex sheet: the same scan mirrored left to right.
CarrierScan Mirrored(const CarrierScan &front) {
    CarrierScan r = front;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.pixels[static_cast<size_t>(y * r.stride + x)] =
                front.pixels[static_cast<size_t>(y * front.stride + (front.width - 1 - x))];
    return r;
}

TEST(CdcsCarrierSheet, DuplexMergeOfTwoSides) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 1.0;
    const CarrierScan front = MakeCarrierScan(sp), rear = Mirrored(front);
    const CDCContParam s = Settings(kCropDeskewPage | CDCS_OPT_MergeMode);
    const Plan pf = RunSide(front, s, 1, 1, 0);
    EXPECT_EQ(pf.ret, 104);
    EXPECT_EQ(pf.w, 0);
    EXPECT_EQ(pf.h, 0);
    EXPECT_EQ(cdcsGetIsCarrierSheet(), 1);
    // The front is stored with the 2-inch margin of the merge cut off again.
    const CDCSImage *fi = cdcsGetFrontImage();
    EXPECT_EQ(fi->nIsReady, 1);
    EXPECT_EQ(fi->nCutX, 400);
    EXPECT_EQ(fi->nCutY, 400);
    EXPECT_NEAR(fi->nWidth / 200.0, sp.docWidthIn - 0.04, 0.05);
    EXPECT_NEAR(fi->nHeight / 200.0, sp.docHeightIn, 0.05);
    CDCContParam s2 = s;
    s2.nIsFirstDoc = 0;
    const Plan pr = RunSide(rear, s2, 1, 1, 1);
    ASSERT_EQ(pr.ret, 1);
    // Side by side: two document widths, one document height.
    EXPECT_NEAR(static_cast<double>(pr.w) / 200, 2 * (sp.docWidthIn - 0.04), 0.1);
    EXPECT_NEAR(static_cast<double>(pr.h) / 200, sp.docHeightIn, 0.05);
    const long bpl = static_cast<long>(pr.w);
    std::vector<uint8_t> dst(static_cast<size_t>(pr.w * pr.h), 0x55);
    long pad[3] = {-1, -1, -1}, padFlag = -1;
    int64_t w = 0, h = 0;
    EXPECT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 1, bpl, nullptr, nullptr, 0, &padFlag, &w, &h), -4);
    ASSERT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 0, bpl, nullptr, nullptr, 0, &padFlag, &w, &h), 1);
    EXPECT_EQ(w, pr.w);
    EXPECT_EQ(h, pr.h);
    // Both halves hold the document's paper (bright), not the sheet or backing.
    const auto mean = [&](int x0, int x1) {
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) sum += dst[static_cast<size_t>(y * bpl + x)];
        return sum / (static_cast<double>(h) * (x1 - x0));
    };
    EXPECT_GT(mean(0, static_cast<int>(w / 2)), 180);
    EXPECT_GT(mean(static_cast<int>(w / 2), static_cast<int>(w)), 180);
    // The stored sides are released: a second read has nothing to merge.
    EXPECT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 0, bpl, nullptr, nullptr, 0, &padFlag, &w, &h), -102);
    cdcsResetCDCS();
}

}  // namespace

// A card in a sheet on a bright backing goes through the dark-border cut for
// cards; a cast shadow above and below it (which that cut does not remove) is
// measured by the top and bottom searches and must stay out of the crop: the
// card comes out as tall as without its shadow.
TEST(CdcsCarrierSheet, ACardsCastShadowIsNotPartOfTheCard) {
    struct Case {
        int dpi, backing, depth;
    } cases[] = {{200, 200, 40}, {300, 180, 30}, {300, 220, 50}};
    for (const auto &c : cases) {
        CarrierScanSetup sp = qxtest::SheetTypeSetup(6, c.dpi, 0.0, false);
        sp.backing = c.backing;
        sp.drift = 6;   // a measured background needs some lamp drift
        const CarrierScan plain = MakeCarrierScan(sp);
        const Plan ref = RunSide(plain, Settings(kCropDeskewPage), 32);
        sp.shadowIn = 0.03, sp.shadowDepth = c.depth;
        const CarrierScan shadowed = MakeCarrierScan(sp);
        const Plan p = RunSide(shadowed, Settings(kCropDeskewPage), 32);
        char what[96];
        snprintf(what, sizeof what, "%d dpi, backing %d, shadow %d", c.dpi, c.backing, c.depth);
        ASSERT_EQ(ref.ret, 1) << what;
        ASSERT_EQ(p.ret, 1) << what;
        EXPECT_EQ(cdcsGetIsCarrierSheet(), 32) << what;
        EXPECT_EQ(p.w, ref.w) << what;
        // One analysis row (0.01 inch) of the band's rounding, no more.
        EXPECT_LE(std::abs(p.h - ref.h), c.dpi / 100) << what << ": " << p.h << " against " << ref.h;
    }
}
