// Carrier sheets through the sheet-fed exports: DeskewCrop's default route
// (AutoCrop bit 0x10 clear) cuts the document out of the sheet, bit 0x10
// gives the sheet; a page without a sheet comes out as on the plain route;
// a merged duplex carrier sheet comes out with its rear side.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSetup;
using qxtest::MakeCarrierScan;

namespace {

using qxtest::PlainPageSetup;

NIDATA Ni(int width, int height, int stride, int dpi, uint8_t autoCrop) {
    return qxtest::CarrierNi(width, height, stride, 1, dpi, autoCrop);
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
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 2.0;
    const CarrierScan sc = MakeCarrierScan(sp);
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
    // Pages without a sheet: the carrier layer cuts them from its own
    // analysis (its settings copy and limits), so both routes give the same
    // size within two pixels.
    struct Page {
        int dpi;
        double angle;
        int backing;
    } pages[] = {{200, 2.0, 30}, {200, 2.5, 220}, {200, -4.0, 30}, {300, 0.0, 220}, {300, 5.0, 30}};
    for (const auto &pg : pages) {
        PlainPageSetup pp;
        pp.dpi = pg.dpi;
        pp.angleDeg = pg.angle;
        pp.backing = pg.backing;
        const qxtest::SheetScan ps = qxtest::MakeSheetScan(pp);
        const Out viaCarrier = RunDeskewCrop(ps.pixels, Ni(ps.width, ps.height, ps.stride, pg.dpi, 0x01));
        const Out viaPlain = RunDeskewCrop(ps.pixels, Ni(ps.width, ps.height, ps.stride, pg.dpi, 0x11));
        const std::string what = std::to_string(pg.dpi) + " dpi, " + std::to_string(pg.angle) + " degrees, backing " +
                                 std::to_string(pg.backing);
        EXPECT_EQ(viaCarrier.msg, 0) << what;
        EXPECT_EQ(viaPlain.msg, 0) << what;
        EXPECT_NEAR(viaCarrier.w, viaPlain.w, 2) << what;
        EXPECT_NEAR(viaCarrier.h, viaPlain.h, 2) << what;
    }
}

TEST(CarrierSheetExports, MergedDuplexCarrierSheet) {
    CarrierScanSetup sp;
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

// Automatic edge clean-up of a merged carrier sheet runs on the merged image
// (the log names the step) and keeps its size.
TEST(CarrierSheetExports, MergedImageEdgeCleanup) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 1.0;
    const CarrierScan front = MakeCarrierScan(sp);
    CarrierScan rear = front;
    for (int y = 0; y < rear.height; ++y)
        for (int x = 0; x < rear.width; ++x)
            rear.pixels[static_cast<size_t>(y * rear.stride + x)] =
                front.pixels[static_cast<size_t>(y * front.stride + (front.width - 1 - x))];
    uint32_t sizes[2][2] = {};
    for (int automatic = 0; automatic < 2; ++automatic) {
        SCOPED_TRACE(automatic);
        qxtest::DebugScope debug("cs_merge_edge", 3);
        NIDATA ni = Ni(front.width, front.height, front.stride, 200, 0x01);
        ni.InImage.ScanType = DUPLEX;
        ni.OutImage.Merge2Side = 0x01;
        ni.OutImage.EdgeCleanup = automatic ? EDGE_AUTOMODE : 0;
        ni.InImage.CurPages = 1;
        EXPECT_EQ(RunDeskewCrop(front.pixels, ni).msg, 0);
        ni.InImage.CurPages = 2;
        const Out r = RunDeskewCrop(rear.pixels, ni);
        EXPECT_EQ(r.msg, 0);
        EXPECT_TRUE(r.image);
        sizes[automatic][0] = r.w, sizes[automatic][1] = r.h;
        std::ifstream log(debug.path("DebugLog.Log"));
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_EQ(text.str().find("QXEdgeClean") != std::string::npos, automatic == 1);
        int64_t st = 0, req = 0;
        DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req);
    }
    // With automatic clean-up the rear takes the front's box mirrored; the
    // read-out starts a box at its first whole column inside the left border
    // and ends it truncated, so a box and its mirror may differ by a column.
    EXPECT_NEAR(static_cast<double>(sizes[0][0]), static_cast<double>(sizes[1][0]), 1.0);
    EXPECT_EQ(sizes[0][1], sizes[1][1]);
}

CarrierScan MirroredScan(const CarrierScan &front) {
    CarrierScan rear = front;
    for (int y = 0; y < rear.height; ++y)
        for (int x = 0; x < rear.width; ++x)
            rear.pixels[static_cast<size_t>(y * rear.stride + x)] =
                front.pixels[static_cast<size_t>(y * front.stride + (front.width - 1 - x))];
    return rear;
}

TEST(CarrierSheetExports, Merge2SideLayouts) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 1.0;
    const CarrierScan front = MakeCarrierScan(sp), rear = MirroredScan(front);
    const double W = (sp.docWidthIn - 0.04) * 200, H = sp.docHeightIn * 200;
    struct Case {
        const char *what;
        uint8_t merge;
        double w, h;   // expected merged size, pixels
    } cases[] = {
        {"side by side", 0x01, 2 * W, H},
        {"rear turned 90", 0x03, W + H, H},
        {"rear turned 180", 0x07, 2 * W, H},
        {"vertical", 0x81, W, 2 * H},
        {"vertical, front not flipped", 0xC1, W, 2 * H},
    };
    for (const auto &c : cases) {
        NIDATA ni = Ni(front.width, front.height, front.stride, 200, 0x01);
        ni.InImage.ScanType = DUPLEX;
        ni.OutImage.Merge2Side = c.merge;
        ni.OutImage.Gray.FillValue = 200;
        std::vector<uint8_t> a = front.pixels, b = rear.pixels;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(Merge2Side(a.data(), &out, &ni, b.data(), &st), 0) << c.what;
        EXPECT_EQ(st, 0) << c.what;
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_NEAR(ni.OutImage.ImageWidth, c.w, 0.1 * 200) << c.what;
        EXPECT_NEAR(ni.OutImage.ImageHeight, c.h, 0.1 * 200) << c.what;
        // Mostly the documents' paper: the sheet and its backing are cut off.
        double sum = 0;
        const size_t n = static_cast<size_t>(ni.OutImage.ImageWidth) * ni.OutImage.ImageHeight;
        for (size_t i = 0; i < n; ++i) sum += out[i];
        EXPECT_GT(sum / static_cast<double>(n), 170) << c.what;
        FreeMemory(out);
    }
    Merge2Side(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(CarrierSheetExports, Merge2SideRefusals) {
    std::vector<uint8_t> a(64 * 64, 200), b(64 * 64, 200);
    struct Case {
        const char *what;
        uint8_t merge, scanType;
        uint32_t x;
        bool noRear;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"merge bit clear", 0x02, DUPLEX, 0, false, ERR_BADVALUE, QS_PROCESSFAILED},
        {"simplex", 0x01, SIMPLEX, 0, false, ERR_NOTSUPPORT, QS_ILLEGALDATA},
        {"no rear image", 0x01, DUPLEX, 0, true, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"region not at the origin", 0x01, DUPLEX, 2, false, ERR_NOTSUPPORT, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        NIDATA ni = Ni(64, 64, 64, 200, 0x01);
        ni.InImage.ScanType = c.scanType;
        ni.InImage.x = static_cast<uint16_t>(c.x);
        if (c.x) ni.InImage.Pixel = 60;
        ni.OutImage.Merge2Side = c.merge;
        unsigned char *out = nullptr;
        int64_t st = 0;
        EXPECT_EQ(Merge2Side(a.data(), &out, &ni, c.noRear ? nullptr : b.data(), &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    int64_t st = -1;
    EXPECT_EQ(Merge2Side(nullptr, nullptr, nullptr, nullptr, &st), ERR_BADVALUE);
    NIDATA ni = Ni(64, 64, 64, 200, 0x01);
    EXPECT_EQ(Merge2Side(nullptr, nullptr, &ni, nullptr, &st), 0);   // the reset call
    EXPECT_EQ(st, 0);
}

}  // namespace

namespace {

// One side of a duplex carrier sheet through the strip protocol: the whole
// side as one strip, and its read-out.
struct DuplexSide {
    std::vector<uint8_t> pixels;
    NIDATA ni;
};

int32_t StripStep(DuplexSide &s) {
    int64_t st = -1, req = -1;
    const int32_t msg = DeskewCropCont(s.pixels.data(), nullptr, &s.ni, nullptr, &st, &req);
    return msg != 0 ? msg : static_cast<int32_t>(st);
}

Out ReadStep(DuplexSide &s) {
    Out o;
    unsigned char *out = nullptr;
    NIDATA ni = s.ni;
    o.msg = GetDeskewCropContImage(s.pixels.data(), &out, &ni, nullptr, &o.status, 0);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    o.image = out != nullptr;
    FreeMemory(out);
    return o;
}

}  // namespace

// Each side of a duplex carrier sheet keeps its own planned size: the sides
// differ (AutoCrop 0x40: the rear is cropped by itself, not by the front's
// box), and every order of strips and read-outs either reads a side with
// its own size or refuses a read whose plan the other side's strips
// replaced or a read already used (the other side's plan stays for its own
// read-out).
TEST(CarrierSheetExports, DuplexSidesKeepTheirOwnPlan) {
    CarrierScanSetup fs;
    fs.dpi = 200;
    fs.angleDeg = 1.0;
    CarrierScanSetup rs = fs;
    rs.docWidthIn = 5.0, rs.docHeightIn = 6.5, rs.docLeftIn = 1.5;
    const CarrierScan front = MakeCarrierScan(fs), rearFace = MakeCarrierScan(rs);
    CarrierScan rear = rearFace;
    for (int y = 0; y < rear.height; ++y)
        for (int x = 0; x < rear.width; ++x)
            rear.pixels[static_cast<size_t>(y * rear.stride + x)] =
                rearFace.pixels[static_cast<size_t>(y * rearFace.stride + (rearFace.width - 1 - x))];
    const double wantW[2] = {fs.docWidthIn - 0.04, rs.docWidthIn - 0.04}, wantH[2] = {fs.docHeightIn, rs.docHeightIn};
    // Steps: 'F'/'R' strips of the front/rear, 'f'/'r' their read-outs.
    struct Case {
        const char *steps;
        const char *refused;   // the reads refused, in order ("" none)
    } cases[] = {
        {"FfRr", ""}, {"FRfr", "f"}, {"FRrf", "f"}, {"RFrf", "r"}, {"RFfr", "r"}, {"Fff", "f"}, {"FrRr", "r"},
    };
    int32_t m2sOk = 0;
    for (const auto &c : cases) {
        DuplexSide sides[2] = {{front.pixels, Ni(front.width, front.height, front.stride, 200, 0x41)},
                               {rear.pixels, Ni(rear.width, rear.height, rear.stride, 200, 0x41)}};
        for (int k = 0; k < 2; ++k) {
            sides[k].ni.InImage.ScanType = DUPLEX;
            sides[k].ni.InImage.CurPages = static_cast<uint16_t>(k + 1);
        }
        std::string refused;
        for (const char *p = c.steps; *p; ++p) {
            const int k = (*p == 'F' || *p == 'f') ? 0 : 1;
            const std::string what = std::string(c.steps) + " step " + *p;
            if (*p == 'F' || *p == 'R') {
                EXPECT_EQ(StripStep(sides[k]), 0) << what;
                continue;
            }
            const Out o = ReadStep(sides[k]);
            if (o.msg != 0) {
                EXPECT_EQ(o.msg, ERR_BADVALUE) << what;
                EXPECT_EQ(o.status, QS_ILLEGALDATA) << what;
                EXPECT_FALSE(o.image) << what;
                refused += *p;
                continue;
            }
            EXPECT_EQ(o.status, 0) << what;
            EXPECT_TRUE(o.image) << what;
            EXPECT_NEAR(o.w / 200.0, wantW[k], 0.06) << what;
            EXPECT_NEAR(o.h / 200.0, wantH[k], 0.06) << what;
            ++m2sOk;
        }
        EXPECT_EQ(refused, c.refused) << c.steps;
        int64_t st = 0, req = 0;
        EXPECT_EQ(DeskewCropCont(nullptr, nullptr, &sides[0].ni, nullptr, &st, &req), 0);
    }
    EXPECT_GT(m2sOk, 0);
}
