// Carrier sheets through the sheet-fed exports: DeskewCrop's default route
// (AutoCrop bit 0x10 clear) cuts the document out of the sheet, bit 0x10
// gives the sheet; a page without a sheet comes out as on the plain route;
// a merged duplex carrier sheet comes out with its rear side.
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSpec;
using qxtest::MakeCarrierScan;

namespace {

NIDATA Ni(int width, int height, int stride, int dpi, uint8_t autoCrop) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Channels = 1;
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Line = static_cast<uint32_t>(height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = autoCrop;
    ni.OutImage.Rotate = 1;
    return ni;
}

struct Out {
    int32_t msg = -1;
    int64_t status = -1;
    uint32_t w = 0, h = 0;
    bool image = false;
};

Out RunDeskewCrop(std::vector<uint8_t> src, NIDATA ni) {
    Out o;
    unsigned char *out = nullptr;
    o.msg = DeskewCrop(src.data(), &out, &ni, nullptr, &o.status);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    o.image = out != nullptr;
    FreeMemory(out);
    return o;
}

TEST(CarrierSheetExports, DeskewCropRoutes) {
    CarrierScanSpec sp;
    sp.dpi = 200;
    sp.angleDeg = 2.0;
    const CarrierScan sc = MakeCarrierScan(sp);
    qxtest::SheetScanSpec plain;
    plain.dpi = 200;
    plain.angleDeg = 2.0;
    plain.backing = 30;
    const qxtest::SheetScan ps = qxtest::MakeSheetScan(plain);
    struct Case {
        const char *what;
        bool carrierPage;
        uint8_t autoCrop;
        double wantW, wantH;   // inches
    } cases[] = {
        {"carrier sheet, default route: the document", true, 0x01, sp.docWidthIn - 0.04, sp.docHeightIn},
        {"carrier sheet, plain route: the sheet", true, 0x11, sp.sheetWidthIn, sp.sheetHeightIn},
    };
    for (const auto &c : cases) {
        const Out o = RunDeskewCrop(sc.pixels, Ni(sc.width, sc.height, sc.stride, 200, c.autoCrop));
        EXPECT_EQ(o.msg, 0) << c.what;
        EXPECT_EQ(o.status, 0) << c.what;
        EXPECT_TRUE(o.image) << c.what;
        EXPECT_NEAR(o.w / 200.0, c.wantW, 0.06) << c.what;
        EXPECT_NEAR(o.h / 200.0, c.wantH, 0.06) << c.what;
    }
    // A page without a sheet: both routes give the same size.
    const Out viaCarrier = RunDeskewCrop(ps.pixels, Ni(ps.width, ps.height, ps.stride, 200, 0x01));
    const Out viaPlain = RunDeskewCrop(ps.pixels, Ni(ps.width, ps.height, ps.stride, 200, 0x11));
    EXPECT_EQ(viaCarrier.msg, 0);
    EXPECT_EQ(viaCarrier.w, viaPlain.w);
    EXPECT_EQ(viaCarrier.h, viaPlain.h);
}

TEST(CarrierSheetExports, MergedDuplexCarrierSheet) {
    CarrierScanSpec sp;
    sp.dpi = 200;
    sp.angleDeg = 1.0;
    const CarrierScan front = MakeCarrierScan(sp);
    CarrierScan rear = front;
    for (int y = 0; y < rear.height; ++y)
        for (int x = 0; x < rear.width; ++x)
            rear.pixels[static_cast<size_t>(y * rear.stride + x)] =
                front.pixels[static_cast<size_t>(y * front.stride + (front.width - 1 - x))];
    NIDATA ni = Ni(front.width, front.height, front.stride, 200, 0x01);
    ni.InImage.ScanType = DUPLEX;
    ni.OutImage.Merge2Side = 0x01;
    ni.InImage.CurPages = 1;
    const Out f = RunDeskewCrop(front.pixels, ni);
    EXPECT_EQ(f.msg, 0);
    EXPECT_EQ(f.status, QS_BLANKPAGE);
    EXPECT_FALSE(f.image);
    EXPECT_EQ(f.w, 0u);
    ni.InImage.CurPages = 2;
    const Out r = RunDeskewCrop(rear.pixels, ni);
    EXPECT_EQ(r.msg, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.image);
    EXPECT_NEAR(r.w / 200.0, 2 * (sp.docWidthIn - 0.04), 0.1);
    EXPECT_NEAR(r.h / 200.0, sp.docHeightIn, 0.06);
    // A reset call leaves nothing stored.
    int64_t st = 0, req = 0;
    EXPECT_EQ(DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req), 0);
}

}  // namespace
