// The sheet-fed angle detection with carrier sheets looked for (AutoCrop
// bit 0x10 clear): on a rendered sheet of each type the record gives the
// document inside the sheet (box within 0.05 inch, angle within 0.2
// degree; the origin against the plain detection of the same document on
// the bare backing), with bit 0x10 it gives the sheet, and a page without
// a sheet gives the record of the plain detection.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSetup;
using qxtest::MakeCarrierScan;

namespace {

using qxtest::CarrierNi;
using qxtest::PlainPageSetup;

NIDATA Ni(int width, int height, int stride, int channels, int dpi, uint8_t autoCrop) {
    return CarrierNi(width, height, stride, channels, dpi, autoCrop);
}

struct Detected {
    int32_t msg = -1;
    int64_t status = -1;
    DocumentRecord rec{};
};

// Both forms of the detection: one buffer, and the page as three bands.
Detected Detect(const std::vector<uint8_t> &pixels, NIDATA ni, bool asBands) {
    Detected d;
    std::vector<uint8_t> src = pixels;
    DocumentRecord recs[2] = {};
    DocumentRecord *p = recs;
    int64_t max = 2;
    if (!asBands) {
        d.msg = DeskewCropOnlyDetectAngle(src.data(), &p, &ni, &max, &d.status);
    } else {
        const uint32_t lines = ni.InImage.Line, stride = ni.InImage.BytesPerLine;
        const uint32_t a = lines / 3, b = lines / 3;
        MULTIBANDIMAGE bands[3] = {};
        bands[0].pBand = src.data(), bands[0].Lines = static_cast<int32_t>(a);
        bands[1].pBand = src.data() + static_cast<size_t>(a) * stride, bands[1].Lines = static_cast<int32_t>(b);
        bands[2].pBand = src.data() + static_cast<size_t>(a + b) * stride, bands[2].Lines = static_cast<int32_t>(lines - a - b);
        d.msg = DeskewCropOnlyDetectAngle_MB(3, bands, &p, &ni, &max, &d.status);
    }
    d.rec = recs[0];
    return d;
}

// The same document on the bare backing, rotated about the same point (the
// sheet's centre) in an image of the same size: the plain detection's
// record of it is the reference for the origin.
DocumentRecord PlainTwin(const CarrierScanSetup &sp, const CarrierScan &sc) {
    PlainPageSetup pp;
    pp.dpi = sp.dpi;
    pp.scanWidthIn = static_cast<double>(sc.width) / sp.dpi;
    pp.scanHeightIn = static_cast<double>(sc.height) / sp.dpi;
    pp.docLeftIn = sp.marginIn + sp.docLeftIn, pp.docTopIn = sp.marginIn + sp.docTopIn;
    pp.docWidthIn = sp.docWidthIn, pp.docHeightIn = sp.docHeightIn;
    pp.angleDeg = sp.angleDeg;
    pp.pivotXIn = sp.marginIn + sp.sheetWidthIn / 2, pp.pivotYIn = sp.marginIn + sp.sheetHeightIn / 2;
    pp.backing = 30;
    pp.paperGray = 245;
    const qxtest::SheetScan ps = qxtest::MakeSheetScan(pp);
    return Detect(ps.pixels, Ni(ps.width, ps.height, ps.stride, 1, sp.dpi, 0x11), false).rec;
}

TEST(CarrierSheetDetection, DocumentInsideEachSheetType) {
    struct Case {
        const char *what;
        int type;
        int32_t csType;
        bool black = false;
    } cases[] = {
        {"type 1", 1, 1},          {"type 2", 2, 2},         {"band 8.593 (13)", 3, 13}, {"band 8.396 (8)", 4, 8},
        {"type 5 (17)", 5, 17},    {"type 6 (32)", 6, 32},   {"type 6, black sheet", 6, 32, true},
    };
    const int dpis[] = {200, 300};
    const double angles[] = {-3.0, 3.0};
    for (const auto &c : cases)
        for (int dpi : dpis)
            for (double angle : angles) {
                const CarrierScanSetup sp = qxtest::SheetTypeSetup(c.type, dpi, angle, c.black);
                const CarrierScan sc = MakeCarrierScan(sp);
                char what[128];
                snprintf(what, sizeof what, "%s at %d dpi, %.0f degrees", c.what, dpi, angle);
                m2sSetCarrierSheetType(1, c.csType);
                const NIDATA ni = Ni(sc.width, sc.height, sc.stride, sc.channels, dpi, 0x01);
                const Detected d = Detect(sc.pixels, ni, false);
                m2sSetCarrierSheetType(1, 0);
                ASSERT_EQ(d.msg, 0) << what;
                EXPECT_EQ(d.status, 1) << what;
                const double a = -static_cast<double>(d.rec.Angle) / 128.0;
                EXPECT_NEAR(a, angle, 0.2) << what;
                // The crop lies 0.02 inch inside each side edge of the document.
                EXPECT_NEAR(static_cast<double>(d.rec.Width) / dpi, sp.docWidthIn - 0.04, 0.05) << what;
                EXPECT_NEAR(static_cast<double>(d.rec.Height) / dpi, sp.docHeightIn, 0.05) << what;
                const DocumentRecord twin = PlainTwin(sp, sc);
                EXPECT_NEAR(static_cast<double>(d.rec.XPoint - twin.XPoint) / dpi, 0.0, 0.05) << what;
                EXPECT_NEAR(static_cast<double>(d.rec.YPoint - twin.YPoint) / dpi, 0.0, 0.05) << what;
            }
}

TEST(CarrierSheetDetection, RoutesAndPagesWithoutASheet) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 2.0;
    sp.colour = true;
    const CarrierScan sc = MakeCarrierScan(sp);
    // Bit 0x10 set: the sheet is the document; a type that is not enabled
    // (type 5 with the default setting) is not recognised either.
    CarrierScanSetup sp5 = sp;
    sp5.type = 5;
    const CarrierScan sc5 = MakeCarrierScan(sp5);
    struct Case {
        const char *what;
        const CarrierScan *scan;
        uint8_t autoCrop;
        bool asBands;
        double wantW, wantH;   // inches
    } cases[] = {
        {"type 1, default route", &sc, 0x01, false, sp.docWidthIn - 0.04, sp.docHeightIn},
        {"type 1, default route, bands", &sc, 0x01, true, sp.docWidthIn - 0.04, sp.docHeightIn},
        {"type 1, plain route", &sc, 0x11, false, sp.sheetWidthIn, sp.sheetHeightIn},
        {"type 5 not enabled", &sc5, 0x01, false, sp.sheetWidthIn, sp.sheetHeightIn},
    };
    for (const auto &c : cases) {
        const Detected d = Detect(c.scan->pixels, Ni(c.scan->width, c.scan->height, c.scan->stride, 3, 200, c.autoCrop),
                                  c.asBands);
        ASSERT_EQ(d.msg, 0) << c.what;
        EXPECT_EQ(d.status, 1) << c.what;
        EXPECT_NEAR(-static_cast<double>(d.rec.Angle) / 128.0, 2.0, 0.2) << c.what;
        EXPECT_NEAR(static_cast<double>(d.rec.Width) / 200, c.wantW, 0.06) << c.what;
        EXPECT_NEAR(static_cast<double>(d.rec.Height) / 200, c.wantH, 0.06) << c.what;
    }
    // Pages without a sheet: the same record on both routes.
    for (double angle : {-4.0, 0.0, 2.5}) {
        PlainPageSetup pp;
        pp.dpi = 200;
        pp.angleDeg = angle;
        pp.backing = 30;
        const qxtest::SheetScan ps = qxtest::MakeSheetScan(pp);
        for (bool bands : {false, true}) {
            const Detected viaCarrier = Detect(ps.pixels, Ni(ps.width, ps.height, ps.stride, 1, 200, 0x01), bands);
            const Detected viaPlain = Detect(ps.pixels, Ni(ps.width, ps.height, ps.stride, 1, 200, 0x11), bands);
            ASSERT_EQ(viaCarrier.msg, 0) << angle;
            ASSERT_EQ(viaPlain.msg, 0) << angle;
            EXPECT_EQ(viaCarrier.rec.Width, viaPlain.rec.Width) << angle << " " << bands;
            EXPECT_EQ(viaCarrier.rec.Height, viaPlain.rec.Height) << angle << " " << bands;
            EXPECT_EQ(viaCarrier.rec.XPoint, viaPlain.rec.XPoint) << angle << " " << bands;
            EXPECT_EQ(viaCarrier.rec.YPoint, viaPlain.rec.YPoint) << angle << " " << bands;
            EXPECT_EQ(viaCarrier.rec.Angle, viaPlain.rec.Angle) << angle << " " << bands;
        }
    }
}

}  // namespace
