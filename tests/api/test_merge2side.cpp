// Merge2Side on a duplex pair of plain documents (no carrier sheet) whose
// sides carry distinct marks: the front is light paper with a black square
// at its document's top-left corner, the rear darker paper with a white
// square at its own top-left corner. Every layout bit and every fixed turn
// of OutImage.Rotate is run, and the test finds where each side's paper
// lies in the merged image and in which corner of it the side's mark sits.
//
// Turns are clockwise. The layout rules: side by side the front is on the
// left and the rear on the right, stacked the front is on top; Merge2Side
// 0x06 turns the rear (0x02 by 90, 0x04 by 270, 0x06 by 180); 0x18 puts the
// rear first; a stacked merge (0x80) turns the rear by 180 unless 0x40 keeps
// it; Rotate 3, 4, 5 turn the merged page by 90, 270, 180, or with 0x20 the
// front alone (a stacked merge with 0x20 then turns the page by 180, except
// on the plain route, AutoCrop 0x10).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

namespace {

constexpr int kDpi = 200;
constexpr int kFrontPaper = 240, kFrontMark = 0, kRearPaper = 150, kRearMark = 255, kFill = 90;

// A plain duplex side: a 3 x 3.5 inch document, its mark a 0.5-inch square
// 0.25 inch inside the document's top-left corner.
qxtest::SheetScan Side(double angle, int paper, int mark) {
    qxtest::SheetScanSetup sp;
    sp.dpi = kDpi;
    sp.angleDeg = angle;
    sp.backing = 30;
    sp.text = false;
    sp.paperGray = paper;
    qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    const double ux = s.cornerX[1] - s.cornerX[0], uy = s.cornerY[1] - s.cornerY[0];
    const double vx = s.cornerX[3] - s.cornerX[0], vy = s.cornerY[3] - s.cornerY[0];
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double lo = 0.25 * kDpi, hi = 0.75 * kDpi;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const double px = x + 0.5 - s.cornerX[0], py = y + 0.5 - s.cornerY[0];
            const double u = (px * ux + py * uy) / lu, v = (px * vx + py * vy) / lv;
            if (u >= lo && u < hi && v >= lo && v < hi) s.pixels[static_cast<size_t>(y) * s.stride + x] = static_cast<uint8_t>(mark);
        }
    return s;
}

struct Centre {
    long n = 0;
    double sx = 0, sy = 0;
    void add(int x, int y) { ++n, sx += x, sy += y; }
    double cx() const { return sx / static_cast<double>(n); }
    double cy() const { return sy / static_cast<double>(n); }
};

// Where a side landed: "L", "R", "T" or "B" for the half of the image its
// paper's centre lies in (along the longer side of the image), and the
// corner of its paper ("TL", "TR", "BR", "BL") its mark lies in.
struct Landing {
    std::string place, corner;
    long paper = 0, mark = 0;
};

Landing Find(const uint8_t *img, int w, int h, int paper, bool markDark) {
    Centre p, m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = img[static_cast<size_t>(y) * w + x];
            if (std::abs(v - paper) <= 4) p.add(x, y);
            if (markDark ? v < 12 : v > 250) m.add(x, y);
        }
    Landing l;
    l.paper = p.n, l.mark = m.n;
    if (p.n == 0 || m.n == 0) return l;
    if (w >= h) l.place = p.cx() < w / 2.0 ? "L" : "R";
    else l.place = p.cy() < h / 2.0 ? "T" : "B";
    // Against the paper's centre, which the few blended pixels along the
    // other side's mark edges barely move.
    const bool top = m.cy() < p.cy(), left = m.cx() < p.cx();
    l.corner = std::string(top ? "T" : "B") + (left ? "L" : "R");
    return l;
}

class Merge2SideLayouts : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_merge2side"); }
    void TearDown() override {
        Merge2Side(nullptr, nullptr, nullptr, nullptr, nullptr);
        TerminateLib();
    }
};

TEST_F(Merge2SideLayouts, EachSideLandsWhereTheLayoutPutsIt) {
    struct Case {
        uint8_t merge, rotate, autoCrop;
        double angle;
        const char *front, *frontMark, *rear, *rearMark;
        bool stacked;   // the sides one above the other in the output
    } cases[] = {
        {0x01, 0, 0x01, 2.0, "L", "TL", "R", "TL", false},
        {0x01, 1, 0x01, 2.0, "L", "TL", "R", "TL", false},
        {0x01, 1, 0x01, 0.0, "L", "TL", "R", "TL", false},
        {0x01, 1, 0x11, 2.0, "L", "TL", "R", "TL", false},
        {0x01, 3, 0x01, 2.0, "T", "TR", "B", "TR", true},
        {0x01, 4, 0x01, 2.0, "B", "BL", "T", "BL", true},
        {0x01, 5, 0x01, 2.0, "R", "BR", "L", "BR", false},
        {0x03, 1, 0x01, 2.0, "L", "TL", "R", "TR", false},
        {0x05, 1, 0x01, 2.0, "L", "TL", "R", "BL", false},
        {0x07, 0, 0x01, 2.0, "L", "TL", "R", "BR", false},
        {0x07, 1, 0x01, 2.0, "L", "TL", "R", "BR", false},
        {0x07, 3, 0x01, 2.0, "T", "TR", "B", "BL", true},
        {0x07, 4, 0x11, 2.0, "B", "BL", "T", "TR", true},
        {0x09, 1, 0x01, 2.0, "L", "TL", "R", "TL", false},
        {0x09, 1, 0x09, 2.0, "L", "TL", "R", "TL", false},
        {0x19, 1, 0x01, 2.0, "R", "TL", "L", "TL", false},
        {0x1B, 1, 0x01, 2.0, "R", "TL", "L", "TR", false},
        {0x21, 1, 0x01, 2.0, "L", "TL", "R", "TL", false},
        {0x21, 3, 0x01, 2.0, "L", "TR", "R", "TL", false},
        {0x21, 4, 0x01, 2.0, "L", "BL", "R", "TL", false},
        {0x21, 5, 0x01, 2.0, "L", "BR", "R", "TL", false},
        {0x23, 5, 0x01, 2.0, "L", "BR", "R", "TR", false},
        {0x81, 0, 0x01, 2.0, "T", "TL", "B", "BR", true},
        {0x81, 1, 0x01, 2.0, "T", "TL", "B", "BR", true},
        {0x81, 1, 0x01, 0.0, "T", "TL", "B", "BR", true},
        {0x81, 3, 0x01, 2.0, "R", "TR", "L", "BL", false},
        {0x81, 5, 0x01, 2.0, "B", "BR", "T", "TL", true},
        {0x83, 1, 0x01, 2.0, "T", "TL", "B", "BL", true},
        {0xC1, 1, 0x01, 2.0, "T", "TL", "B", "TL", true},
        {0xC1, 3, 0x01, 2.0, "R", "TR", "L", "TR", false},
        {0xA1, 3, 0x01, 2.0, "B", "BL", "T", "BR", true},
        {0xA1, 3, 0x11, 2.0, "T", "TR", "B", "TL", true},
    };
    const double docW = 3.0 * kDpi, docH = 3.5 * kDpi;
    for (const auto &c : cases) {
        char name[96];
        snprintf(name, sizeof name, "Merge2Side 0x%02X, Rotate %d, AutoCrop 0x%02X, %.1f degrees", c.merge, c.rotate,
                 c.autoCrop, c.angle);
        SCOPED_TRACE(name);
        // The rear of the sheet seen from the other face: the same place, the
        // skew mirrored.
        qxtest::SheetScan front = Side(c.angle, kFrontPaper, kFrontMark), rear = Side(-c.angle, kRearPaper, kRearMark);
        NIDATA ni = qxtest::CarrierNi(front.width, front.height, front.stride, 1, kDpi, c.autoCrop);
        ni.InImage.ScanType = DUPLEX;
        ni.OutImage.Merge2Side = c.merge;
        ni.OutImage.Rotate = c.rotate;
        ni.OutImage.Gray.FillValue = kFill;
        unsigned char *out = nullptr;
        int64_t st = -1;
        ASSERT_EQ(Merge2Side(front.pixels.data(), &out, &ni, rear.pixels.data(), &st), 0);
        EXPECT_EQ(st, 0);
        ASSERT_NE(out, nullptr);
        const int w = static_cast<int>(ni.OutImage.ImageWidth), h = static_cast<int>(ni.OutImage.ImageHeight);
        // Both documents, cropped 0.02 inch inside their edges, side by side
        // or stacked along the output's longer side.
        const double sideLong = c.stacked ? h / 2.0 : w / 2.0, across = c.stacked ? w : h;
        EXPECT_GT(sideLong, 0.95 * std::min(docW, docH)) << w << "x" << h;
        EXPECT_LT(sideLong, 1.03 * std::max(docW, docH)) << w << "x" << h;
        EXPECT_GT(across, 0.95 * std::min(docW, docH)) << w << "x" << h;
        const Landing f = Find(out, w, h, kFrontPaper, true), r = Find(out, w, h, kRearPaper, false);
        // Each side's paper covers most of its document (a side lost to the
        // fill colour has none).
        EXPECT_GT(f.paper, 0.8 * docW * docH);
        EXPECT_GT(r.paper, 0.8 * docW * docH);
        EXPECT_GT(f.mark, 0.8 * 0.25 * kDpi * kDpi);
        EXPECT_GT(r.mark, 0.8 * 0.25 * kDpi * kDpi);
        EXPECT_EQ(f.place, c.front);
        EXPECT_EQ(f.corner, c.frontMark);
        EXPECT_EQ(r.place, c.rear);
        EXPECT_EQ(r.corner, c.rearMark);
        FreeMemory(out);
    }
}

// A fixed size with a side beyond the engine's largest output (65535
// pixels) is refused as DeskewCrop refuses it; the merge once built it.
TEST_F(Merge2SideLayouts, FixedSizesBeyondTheLargestOutputAreRefused) {
    const struct Case {
        const char *what;
        uint32_t width, height;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"wider than the engine builds", 65536, 100, ERR_BADVALUE, QS_ILLEGALDATA},
        {"taller than the engine builds", 700, 70000, ERR_BADVALUE, QS_ILLEGALDATA},
        {"a page's size", 700, 760, 0, 0},
    };
    qxtest::SheetScan front = Side(1.0, kFrontPaper, kFrontMark), rear = Side(-1.0, kRearPaper, kRearMark);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NIDATA ni = qxtest::CarrierNi(front.width, front.height, front.stride, 1, kDpi, 0x05);
        ni.InImage.ScanType = DUPLEX;
        ni.OutImage.Merge2Side = 0x01;
        ni.OutImage.Rotate = 1;
        ni.OutImage.ImageWidth = c.width, ni.OutImage.ImageHeight = c.height;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(Merge2Side(front.pixels.data(), &out, &ni, rear.pixels.data(), &st), c.msg);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(out != nullptr, c.msg == 0);
        if (c.msg == 0) {
            EXPECT_EQ(+ni.OutImage.ImageWidth, c.width);
            EXPECT_EQ(+ni.OutImage.ImageHeight, c.height);
        }
        FreeMemory(out);
    }
}

}  // namespace
