// Carrier-sheet recognition on rendered carrier sheets at the analysis
// resolution: each pattern type found with its code, order and ends (and
// the top border moved to the sheet's edge), the type gates, the duplex
// rule, the failure flag and pages without a sheet.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"
#include "cropdeskew/cropdeskew.h"
#include "support/CarrierScan.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSetup;
using qxtest::MakeCarrierScan;

namespace {

// Puts a rendered 100-dpi page into the carrier-sheet copy's records as the
// engine's analysis images (luminance and a gradient edge map), with the
// top border on the sheet's top edge; restores the records afterwards.
struct AnalysisPage {
    // Copies of the records taken before anything is changed. The records outlive this object, so
    // without the restore one test would hand its borders, angles and image pointers to the next.
    CDCInfo savedInfo;
    CDCBackgroundInfo savedBg;
    CarrierScan scan;
    std::vector<uint8_t> edge;
    CDCInfo *info;
    // The scan is rendered in the initialiser, before the body reads its size. The record then
    // gets pointers into scan and edge, which stay valid long enough because the destructor body
    // puts the saved record back before those two members are destroyed.
    explicit AnalysisPage(const CarrierScanSetup &sp) : scan(MakeCarrierScan(sp)) {
        // The instance is selected before the records are fetched and stays selected until the
        // destructor has written them back.
        cdcSetCSInstance(1);
        info = cdcGetCDCInfo();
        savedInfo = *info;
        savedBg = *cdcGetBackgroundInfo();
        const int W = scan.width, H = scan.height;
        edge.assign(static_cast<size_t>(W * H), 0);
        const auto L = [&](int x, int y) { return static_cast<int>(scan.pixels[static_cast<size_t>(y * scan.stride + x)]); };
        // The outermost rows and columns stay 0, since the difference reads a neighbour on both
        // sides. A step of 40 levels across two pixels is enough: 200 against 160 marks the pixel,
        // 200 against 161 does not.
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x)
                if (std::abs(L(x, y + 1) - L(x, y - 1)) >= 40 || std::abs(L(x + 1, y) - L(x - 1, y)) >= 40)
                    edge[static_cast<size_t>(y * W + x)] = 0xC0;
        info->SampleWidth = W;
        info->SampleHeight = H;
        info->SampleResolution = 100;
        info->pSmpImageLum = scan.pixels.data();
        info->nSmpWidthStep = scan.stride;
        info->pEdgeOrigin = edge.data();
        info->nEdgeWidthStep = W;
        info->nBorderPos_L_X = static_cast<int32_t>(scan.sheetX[0]);
        info->nBorderPos_R_X = static_cast<int32_t>(scan.sheetX[1]);
        info->nBorderPos_T_X = W / 2;
        // The border is taken at the middle column, so on a tilted sheet its row is the height of
        // the edge there and not that of a corner.
        info->nBorderPos_T_Y = static_cast<int32_t>(TopAt(W / 2));
        info->dAngleLastA = info->dAngleLastB = sp.angleDeg;
        info->nStateErrorA = info->nStateErrorB = 0;
    }
    // Row of the sheet's top edge at column x.
    double TopAt(double x) const {
        // Linear interpolation between the two top corners, which must differ in x. With corners
        // (30, 40) and (330, 50), column 180 gives 40 + 150 * 10 / 300 = 45.
        return scan.sheetY[0] + (x - scan.sheetX[0]) * (scan.sheetY[1] - scan.sheetY[0]) / (scan.sheetX[1] - scan.sheetX[0]);
    }
    // The background record is fetched again here, so instance 1 must still be selected; the
    // switch back to 0 therefore comes last.
    ~AnalysisPage() {
        *info = savedInfo;
        *cdcGetBackgroundInfo() = savedBg;
        cdcSetCSInstance(0);
    }
};

// A field still at its negative start value was not written by the recogniser, whereas a 0 was.
// The gate test and the tests for unrecognised pages rely on that difference.
struct Result {
    int32_t ret = -100, isCS = -1, inv = -1, black = -1, lx = -1, ly = -1, rx = -1, ry = -1;
    double ptn = -1;
};

// Any family other than 1, 3 and 5 goes to the type 6 recogniser, the only one here that takes the
// page size and reports black.
Result Recognise(int family, int32_t csType, int32_t rear = 0, int32_t duplex = 0, int32_t inValue = 0,
                 double docW = 3.0, double docH = 5.0) {
    Result r;
    // isCS is input as well as output: for the rear of a duplex sheet it carries the front's
    // result into the call.
    r.isCS = inValue;
    switch (family) {
    case 1: r.ret = cdcsCSRecognition_T1T2(0, rear, duplex, csType, &r.isCS, &r.inv, &r.lx, &r.ly, &r.rx, &r.ry, &r.ptn); break;
    case 3: r.ret = cdcsCSRecognition_T3T4(rear, duplex, csType, &r.isCS, &r.inv, &r.lx, &r.ly, &r.rx, &r.ry, &r.ptn); break;
    case 5: r.ret = cdcsCSRecognition_T5(0, rear, duplex, csType, &r.isCS, &r.inv, &r.lx, &r.ly, &r.rx, &r.ry, &r.ptn); break;
    default:
        r.ret = cdcsCSRecognition_T6(0, rear, duplex, csType, docW, docH, &r.isCS, &r.inv, &r.black, &r.lx, &r.ly,
                                     &r.rx, &r.ry, &r.ptn);
        break;
    }
    return r;
}

TEST(CdcsRecognition, RenderedSheetsByType) {
    // A black_ of -1 skips the black check, and a leftIn below -50 skips the check of the ends, as
    // the reversed case does.
    struct Case {
        const char *what;
        int type;           // rendered pattern
        int family;         // recogniser
        int32_t csType;
        double angle;
        bool mirrored, black;
        int32_t code, inv, black_;
        // At 100 dpi these become pixels from gridX: for type 1 the left end lies at 6.25 and the
        // right end at (0.0625 + 8.5305) * 100 = 859.3.
        double leftIn, lenIn;   // pattern's reported left end from the grid, and its length (inches)
        double ptn;
    } cases[] = {
        {"type 1", 1, 1, 1, 0.0, false, false, 1, 0, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 1, setting 0", 1, 1, 0, 0.0, false, false, 1, 0, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 1 at +2 degrees", 1, 1, 1, 2.0, false, false, 1, 0, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 1 at -3 degrees", 1, 1, 1, -3.0, false, false, 1, 0, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 2: left end 0.197 inch in", 1, 1, 2, 0.0, false, false, 2, 0, -1, 0.0625 + 0.197, 8.593 - 0.0625 - 0.197, 0.835},
        {"type 1 reversed", 1, 1, 1, 0.0, true, false, 1, 1, -1, -99, 0, 0.835},
        {"band 8.593 (setting 13)", 3, 3, 13, 0.0, false, false, 13, 0, -1, 0.0, 8.593, 0.475},
        {"band 8.396 (setting 8)", 4, 3, 8, 1.5, false, false, 8, 0, -1, 0.0, 8.396, 0.475},
        {"type 5: normal order reports 1", 5, 5, 17, 0.0, false, false, 17, 1, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 5 at -2 degrees", 5, 5, 17, -2.0, false, false, 17, 1, -1, 0.0625, 8.593 - 0.0625, 0.835},
        {"type 6", 6, 6, 32, 0.0, false, false, 32, 0, 0, 0.0625, 3.0 - 0.087 - 0.0625, 0.835},
        {"type 6 black sheet", 6, 6, 32, 0.0, false, true, 32, 0, 1, 0.0625, 3.0 - 0.087 - 0.0625, 0.835},
        {"type 5 sheet, type 1 recogniser", 5, 1, 1, 0.0, false, false, 0, 0, -1, 0, 0, 0.835},
        {"type 1 sheet, band recogniser", 1, 3, 13, 0.0, false, false, 0, 0, -1, 0, 0, 0.475},
    };
    for (const auto &c : cases) {
        CarrierScanSetup sp;
        sp.type = c.type;
        sp.angleDeg = c.angle;
        sp.mirrored = c.mirrored;
        sp.blackSheet = c.black;
        sp.marginIn = 0.3, sp.patternLeftIn = 0.2;   // the grid on whole cells of the image
        // The type 6 sheet is smaller, so the document is placed to fit inside it: 0.4 + 2.4 = 2.8
        // of 3.4 inches across and 1.2 + 3.4 = 4.6 of 5.5 inches down.
        if (c.type == 6) {
            sp.sheetWidthIn = 3.4, sp.sheetHeightIn = 5.5, sp.docLeftIn = 0.4, sp.docWidthIn = 2.4, sp.docHeightIn = 3.4;
            sp.docTopIn = 1.2;
        }
        AnalysisPage page(sp);
        const int32_t topBefore = page.info->nBorderPos_T_Y;
        const Result r = Recognise(c.family, c.csType);
        EXPECT_EQ(r.ret, 1) << c.what;
        EXPECT_EQ(r.isCS, c.code) << c.what;
        EXPECT_NEAR(r.ptn, c.ptn, 0.02) << c.what;
        // An unrecognised sheet still returns 1. Its ends are written as 0, not left at -1, and
        // the top border has to stay where it was.
        if (c.code == 0) {
            EXPECT_EQ(r.lx, 0) << c.what;
            EXPECT_EQ(page.info->nBorderPos_T_Y, topBefore) << c.what;
            continue;
        }
        EXPECT_EQ(r.inv, c.inv) << c.what;
        if (c.black_ >= 0) EXPECT_EQ(r.black, c.black_) << c.what;
        // The top border ends on the sheet's top edge (within two pixels).
        EXPECT_NEAR(page.info->nBorderPos_T_Y, page.TopAt(page.info->nBorderPos_T_X), 2.0) << c.what;
        if (c.leftIn < -50) continue;
        // Ends along the skewed top edge, within 1/8 inch.
        const double ca = std::cos(c.angle * M_PI / 180), sa = std::sin(c.angle * M_PI / 180);
        // Distances along the tilted edge shrink by the cosine in x. For type 2 the left end is
        // 0.0625 + 0.197 = 0.2595 inch, about 26 pixels from gridX.
        const double exL = page.scan.gridX + c.leftIn * 100 * ca, exR = page.scan.gridX + (c.leftIn + c.lenIn) * 100 * ca;
        EXPECT_NEAR(r.lx, exL, 12.5) << c.what;
        EXPECT_NEAR(r.rx, exR, 12.5) << c.what;
        // A positive angle lifts the right end: at +2 degrees the type 1 right end is 859.3 *
        // sin(2) = 30 rows above gridY.
        EXPECT_NEAR(r.ly, page.scan.gridY - c.leftIn * 100 * sa, 3.0) << c.what;
        EXPECT_NEAR(r.ry, page.scan.gridY - (c.leftIn + c.lenIn) * 100 * sa, 3.0) << c.what;
    }
}

// The page does hold a sheet, so an untouched result comes from the gate and not from a missing
// pattern. The in-value 5 must come out again unchanged.
TEST(CdcsRecognition, GatesWriteNothing) {
    CarrierScanSetup sp;
    sp.patternLeftIn = 0.2;
    AnalysisPage page(sp);
    struct Case {
        const char *what;
        int family;
        int32_t csType, rear, duplex, inValue;
        bool failure;
        double docW;
        int32_t isCS;   // -1: untouched (the in-value stays)
    } cases[] = {
        {"failure flag", 1, 1, 0, 0, 5, true, 3, 5},
        {"type 4 to the type 1/2 recogniser", 1, 4, 0, 0, 5, false, 3, 5},
        {"type 16 to the type 5 recogniser", 5, 16, 0, 0, 5, false, 3, 5},
        {"type 2 to the band recogniser", 3, 2, 0, 0, 5, false, 3, 5},
        {"type 1 to the type 6 recogniser", 6, 1, 0, 0, 5, false, 3, 5},
        {"type 6 with a page 3.713 inch wide", 6, 32, 0, 0, 5, false, 3.713, 5},
        {"rear of a duplex sheet whose front was none", 1, 1, 1, 1, 0, false, 3, 0},
        {"rear of a duplex sheet whose front was one", 1, 1, 1, 1, 1, false, 3, 1},
    };
    for (const auto &c : cases) {
        // The page is shared by all cases, so the flag is set or cleared each time; otherwise the
        // first case would block the later ones.
        page.info->nStateErrorA = c.failure ? 1 : 0;
        const Result r = Recognise(c.family, c.csType, c.rear, c.duplex, c.inValue, c.docW);
        EXPECT_EQ(r.ret, 1) << c.what;
        EXPECT_EQ(r.isCS, c.isCS) << c.what;
        // The case with in-value 1 has only its return value and isCS compared.
        if (c.inValue != 1) {
            EXPECT_EQ(r.lx, -1) << c.what;
            EXPECT_EQ(r.ptn, -1) << c.what;
        }
    }
}

TEST(CdcsRecognition, PageWithoutSheetIsNotRecognised) {
    // A plain white page: no pattern line, nothing recognised by any family.
    CarrierScanSetup sp;
    sp.type = 1;
    sp.sheet = 240;
    AnalysisPage page(sp);
    // The vectors are overwritten in place, without resizing, so the pointers in the record stay
    // valid. Borders and angle still describe a sheet; only the pixels and edges are gone.
    std::fill(page.scan.pixels.begin(), page.scan.pixels.end(), 240);
    std::fill(page.edge.begin(), page.edge.end(), 0);
    for (int family : {1, 3, 5, 6}) {
        const Result r = Recognise(family, 0x3F);
        EXPECT_EQ(r.ret, 1) << family;
        EXPECT_EQ(r.isCS, 0) << family;
        // isCS went in as 0 and proves little by itself; lx changing from -1 to 0 shows that the
        // recogniser ran past its gates.
        EXPECT_EQ(r.lx, 0) << family;
    }
}

}  // namespace
