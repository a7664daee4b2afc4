// The carrier-sheet entry layer: the type setting, the strip step's
// argument rules and code map, the edge-fill adjustment, the streaming
// read-out of a rendered carrier sheet (sizes, fixed-size placement and
// padding), and the whole-page two-sided merge with its refusals.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "carriersheet/CDCSLib.h"
#include "carriersheet/M2SLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"
#include "support/CarrierScan.h"

using qxtest::CarrierScan;
using qxtest::CarrierScanSetup;
using qxtest::MakeCarrierScan;

namespace {

// The table runs in order against one stored setting, so a row can depend on the row before it.
// The second row passes set 0 with type 9 and must get back 5, the type left by the first row.
// Types 0 to 63 are within range at the tested edges: 63 is stored, while 64 and -1 store 0
// instead of keeping the previous type. Set 2 stores just as 1 does.
TEST(M2SSetCarrierSheetType, StoresOnlyValidTypes) {
    struct Case {
        int32_t set, type, stored;
    } cases[] = {{1, 5, 5}, {0, 9, 5}, {1, 63, 63}, {1, 64, 0}, {1, 17, 17}, {1, -1, 0}, {2, 32, 32}};
    for (const auto &c : cases) EXPECT_EQ(m2sSetCarrierSheetType(c.set, c.type), c.stored) << c.set << "," << c.type;
    // The setting outlives the call, so it goes back to 0 before another test runs in this
    // process.
    m2sSetCarrierSheetType(1, 0);
}

// Extra crop values are negative when the crop widens. At 300 units per inch the top fill gives
// way from 18 units (0.06 inch) and the left fill from 12 (0.04 inch); one unit less, 17 or 11,
// leaves the fill alone. The reduction is 6 units (0.02 inch), so a left fill of 20 becomes 14,
// and 6 is also the floor.
TEST(M2SAdjustEdgeFill, WideningExtraCropShrinksTheFill) {
    struct Case {
        int64_t extraT, fillT, wantT, extraL, fillL, wantL;
    } cases[] = {
        {-18, 10, 6, 0, 10, 10},   // 0.06 inch at 300 units: 10 - 6 = 4, kept at 6
        {-17, 10, 10, -12, 20, 14},
        {-30, 5, 5, -11, 20, 20},  // a fill no larger than 0.02 inch stays
    };
    for (const auto &c : cases) {
        // Right and bottom get no extra crop and no fill, so each row exercises the top and left
        // rules only.
        int64_t t = c.fillT, l = c.fillL, r = 0, b = 0;
        m2sAdjustEdgeFill(300, c.extraT, c.extraL, 0, 0, &t, &l, &r, &b);
        EXPECT_EQ(t, c.wantT);
        EXPECT_EQ(l, c.wantL);
    }
}

// Describes a whole scan as a single strip: first document, page mode, and a source height equal
// to the full scan height. Fields not set here stay zero from the value initialisation, which
// means no infrared stride. Tests change single fields of the result to build their variants.
M2SStripArgs StripArgs(const CarrierScan &sc) {
    M2SStripArgs a{};
    a.nDoInternalSettings = 1;
    a.nIsFirstDoc = 1;
    a.nDoCropping = a.nDoDeskewing = 1;
    a.nIsPageMode = 1;
    a.lSrcBitsPerPixel = 8 * sc.channels;
    // The channel sequence has to agree with the bit depth: 0 goes with one channel (8 bits), 1
    // with a colour scan.
    a.lSrcChannelSeq = sc.channels == 1 ? 0 : 1;
    a.lSrcWidth = sc.width;
    a.lSrcHeight = sc.height;
    a.lSrcBytesPerLine = sc.stride;
    a.lXResolution = a.lYResolution = sc.dpi;
    a.lResolutionUnit = 300;
    a.byFillR = a.byFillG = a.byFillB = 200;
    return a;
}

TEST(M2SCarrierSheet, ArgumentRules) {
    CarrierScanSetup sp;
    // A sheet of 2 by 2 inches keeps the one accepted row of the table cheap to process.
    sp.sheetWidthIn = 2, sp.sheetHeightIn = 2, sp.docLeftIn = 0.2, sp.docTopIn = 0.9, sp.docWidthIn = 1.5;
    sp.docHeightIn = 1.0;
    const CarrierScan sc = MakeCarrierScan(sp);
    const auto rows = sc.rows();
    struct Case {
        const char *what;
        int64_t bits, seq, bpl, irStride;
        bool ir;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"16 bits", 16, 0, sc.stride, 0, false, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"sequence 6", 8, 6, sc.stride, 0, false, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"short stride", 8, 0, sc.width - 1, 0, false, ERR_BADVALUE, QS_ILLEGALDATA},
        {"IR stride 100 without a plane", 8, 0, sc.stride, 100, false, ERR_BADVALUE, QS_ILLEGALDATA},
        {"IR stride 0 and no plane", 8, 0, sc.stride, 0, false, 0, 0},
    };
    for (const auto &c : cases) {
        M2SStripArgs a = StripArgs(sc);
        a.lSrcBitsPerPixel = c.bits, a.lSrcChannelSeq = c.seq, a.lSrcBytesPerLine = c.bpl;
        a.lIRBytesPerLine = c.irStride;
        // Both modes are switched on before each call, so the zero checks below show that the call
        // itself puts them back, on refusal as well as on success.
        cdcSetPageMode(1);
        cdcSetSwitchBgMode(1);
        // The start values are ones the call would not leave by accident: status 99 must be
        // overwritten in each row, and a size of -1 shows whether the outputs were touched.
        int64_t st = 99, w = -1, h = -1, req = -1;
        EXPECT_EQ(m2sCarrierSheet_2D(&a, rows.data(), nullptr, nullptr, &req, &w, &h, &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(cdcGetPageMode(), 0) << c.what;
        EXPECT_EQ(cdcGetSwitchBgMode(), 0) << c.what;
        // A refused strip step leaves the caller's size alone, unlike the read-out, which sets the
        // width to 0 when it refuses.
        if (c.msg != 0) EXPECT_EQ(w, -1) << c.what;
    }
    M2SStripArgs a = StripArgs(sc);
    // Valid arguments and rows are not enough: a call with no output pointers at all is refused.
    EXPECT_EQ(m2sCarrierSheet_2D(&a, rows.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERR_BADVALUE);
    EXPECT_EQ(m2sCarrierSheet(&a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERR_BADVALUE);
    // The last row of the table was accepted, so the state it left is cleared before the next
    // test.
    m2sResetM2S();
}

TEST(M2SCSReadImage, StreamedCarrierSheetWithFixedSizes) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = 1.5;
    const CarrierScan sc = MakeCarrierScan(sp);
    // Type 1 stays in force for the strip step and the read-out, and is set back to 0 at the end.
    m2sSetCarrierSheetType(1, 1);
    const M2SStripArgs a = StripArgs(sc);
    int64_t st = -1, w = 0, h = 0, req = -1;
    float angle = 0;
    // The strip step must come first: it finds the document, reports its size and angle, and
    // records the plan that the read-out below consumes.
    ASSERT_EQ(m2sCarrierSheet(&a, sc.pixels.data(), nullptr, &angle, &req, &w, &h, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(m2sIsCarrierSheet(), 1);
    EXPECT_NEAR(angle, 1.5, 0.2);
    // The expected width is 0.04 inch less than the document's, which is 8 pixels at 200 dpi; the
    // tolerance of 0.05 inch is 10 pixels.
    EXPECT_NEAR(static_cast<double>(w) / 200, sp.docWidthIn - 0.04, 0.05);
    EXPECT_NEAR(static_cast<double>(h) / 200, sp.docHeightIn, 0.05);
    // The planned size is kept because the read-out has to match it to the pixel, not just within
    // a tolerance.
    const int64_t W0 = w, H0 = h;
    // The plain read.
    uint8_t *dst = nullptr;
    int64_t ow = 0, oh = 0, doc = -1;
    // The fixed-size flag is 0 here, so the zero width and height passed in are no request; they
    // are filled with the planned size.
    ASSERT_EQ(m2sCSReadImage(sc.pixels.data(), nullptr, &dst, 8, 0, 0, sc.width, sc.height, 0, sc.stride, 200, 200,
                             nullptr, nullptr, nullptr, 0, 0, &doc, &ow, &oh, &st),
              0);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(ow, W0);
    EXPECT_EQ(oh, H0);
    double sum = 0;
    // The block is walked as ow * oh bytes, which relies on 8-bit output rows having no padding
    // between them.
    for (int64_t i = 0; i < ow * oh; ++i) sum += dst[i];
    EXPECT_GT(sum / static_cast<double>(ow * oh), 180);   // the document, not the sheet
    FreeMemory(dst);
    // The read used the plan up: a second read finds none and takes no block.
    uint8_t *none = nullptr;
    // Starting from 5 makes the later check for 0 meaningful: the refusal has to clear the width.
    int64_t nw = 5, nh = 5;
    EXPECT_EQ(m2sCSReadImage(sc.pixels.data(), nullptr, &none, 8, 0, 0, sc.width, sc.height, 0, sc.stride, 200, 200,
                             nullptr, nullptr, nullptr, 0, 0, nullptr, &nw, &nh, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(nw, 0);
    m2sResetM2S();
    m2sSetCarrierSheetType(1, 0);
}

// Each side's strip step records its own plan; the engine holds the last
// side's only, so the read-out builds that side at its own size, and the
// front's plan, replaced, is not read after it.
TEST(M2SCSReadImage, ThePlanOfTheLastSideStepped) {
    CarrierScanSetup fs;
    fs.dpi = 100;
    CarrierScanSetup rs = fs;
    // The rear's document gets a different size from the front's, so a read-out that used the
    // wrong side's plan would show in its width and height.
    rs.docWidthIn = 4.5, rs.docHeightIn = 6.0;
    const CarrierScan front = MakeCarrierScan(fs), rear = MakeCarrierScan(rs);
    m2sSetCarrierSheetType(1, 1);
    M2SStripArgs a = StripArgs(front), b = StripArgs(rear);
    b.nIsRearSide = 1;
    int64_t st = -1, fw = 0, fh = 0, rw = 0, rh = 0, req = 0;
    ASSERT_EQ(m2sCarrierSheet(&a, front.pixels.data(), nullptr, nullptr, &req, &fw, &fh, &st), 0);
    ASSERT_EQ(m2sCarrierSheet(&b, rear.pixels.data(), nullptr, nullptr, &req, &rw, &rh, &st), 0);
    // The fixed trim in width is the same for both sides and cancels out in the difference, so the
    // document widths can be compared directly. The tolerance is 5 pixels at 100 dpi.
    EXPECT_NEAR(static_cast<double>(fw - rw) / 100, fs.docWidthIn - rs.docWidthIn, 0.05);
    uint8_t *dst = nullptr;
    int64_t ow = 0, oh = 0;
    ASSERT_EQ(m2sCSReadImage(rear.pixels.data(), nullptr, &dst, 8, 0, 0, rear.width, rear.height, 0, rear.stride, 100,
                             100, nullptr, nullptr, nullptr, 0, 0, nullptr, &ow, &oh, &st),
              0);
    EXPECT_EQ(ow, rw);
    EXPECT_EQ(oh, rh);
    FreeMemory(dst);
    // The pointer still holds the address of the freed block. Without this line the null check
    // after the refused read would fail even if no block was handed out.
    dst = nullptr;
    EXPECT_EQ(m2sCSReadImage(front.pixels.data(), nullptr, &dst, 8, 0, 0, front.width, front.height, 0, front.stride,
                             100, 100, nullptr, nullptr, nullptr, 0, 0, nullptr, &ow, &oh, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(dst, nullptr);
    m2sResetM2S();
    m2sSetCarrierSheetType(1, 0);
}

TEST(M2SCSReadImage, RefusalsLeaveNoBlock) {
    // One row of 16 bytes is enough because each call here must be refused before it reads pixels.
    // A case that got as far as copying an image would need a real source.
    const uint8_t px[16] = {};
    const uint8_t *rows[1] = {px};
    uint8_t *dst = nullptr;
    int64_t w = 10, h = 10, st = 0;
    // No plan at all, and a plan of no size.
    m2sClearPlan();
    EXPECT_EQ(m2sCSReadImage_2D(rows, nullptr, &dst, 8, 0, 0, 16, 1, 0, 16, 200, 200, nullptr, nullptr, nullptr, 0, 0,
                                nullptr, &w, &h, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(dst, nullptr);
    // A plan that exists but has no size is reported differently from a missing one: ERR_UNKNOWN
    // with QS_PROCESSFAILED, instead of ERR_BADVALUE with QS_ILLEGALDATA.
    m2sSetPlan(0, 0, 0);
    EXPECT_EQ(m2sCSReadImage_2D(rows, nullptr, &dst, 8, 0, 0, 16, 1, 0, 16, 200, 200, nullptr, nullptr, nullptr, 0, 0,
                                nullptr, &w, &h, &st),
              ERR_UNKNOWN);
    EXPECT_EQ(st, QS_PROCESSFAILED);
    EXPECT_EQ(dst, nullptr);
    struct Case {
        const char *what;
        int64_t bits, dstSeq;
        int32_t fixed;
        int64_t reqW;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"8-bit source into 24 bits", 8, 1, 0, 10, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"sequence 7", 24, 7, 0, 10, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"fixed size of no width", 8, 0, 1, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        // Each row starts with a usable 20 x 10 plan, so the refusal comes from the row's own
        // arguments. This matters most for the last row, whose codes equal those for a missing
        // plan.
        m2sSetPlan(0, 20, 10);
        w = c.reqW, h = 10;
        // The stride of 48 holds 16 pixels of 24 bits as well as of 8 bits, so it is not what gets
        // a row refused.
        EXPECT_EQ(m2sCSReadImage_2D(rows, nullptr, &dst, c.bits, 0, c.dstSeq, 16, 1, 0, 48, 200, 200, nullptr, nullptr,
                                    nullptr, 0, c.fixed, nullptr, &w, &h, &st),
                  c.msg)
            << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(dst, nullptr) << c.what;
        // The first two rows go in with a width of 10, so they show that a refusal clears it; the
        // last row already starts at 0.
        EXPECT_EQ(w, 0) << c.what;
    }
    m2sClearPlan();
}

// The rear of a duplex sheet: the same scan mirrored left to right.
CarrierScan Mirrored(const CarrierScan &front) {
    // Starting from a copy gives the rear the front's size, stride and resolution. Column numbers
    // serve as byte offsets, so this works for one-channel scans only. With a width of 100, column
    // 0 takes the front's column 99.
    CarrierScan r = front;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.pixels[static_cast<size_t>(y * r.stride + x)] =
                front.pixels[static_cast<size_t>(y * front.stride + (front.width - 1 - x))];
    return r;
}

// One width, height and stride describe both sides, so the two scans passed with these arguments
// must have the same layout; a mirrored copy meets that. Destination sequence and infrared sources
// stay zero, and the refusals at the end of the test set them one at a time.
M2SMergeArgs MergeArgs(const CarrierScan &sc) {
    M2SMergeArgs a{};
    a.nIsFirstScan = 1;
    a.nDoCrop = a.nDoDeskew = 1;
    a.nCheckCarrierSheet = 1;
    a.nIsPageMode = 1;
    a.lBitsPerPixel = 8;
    a.lWidth = sc.width, a.lHeight = sc.height, a.lBytesPerLine = sc.stride;
    a.lXResolution = a.lYResolution = sc.dpi;
    a.lResolutionUnit = 300;
    a.byFillR = a.byFillG = a.byFillB = 200;
    return a;
}

TEST(M2SMergeTwoSides, DuplexCarrierSheetInOneImage) {
    CarrierScanSetup sp;
    sp.dpi = 200;
    sp.angleDeg = -1.0;
    // Mirroring also reverses the skew: the front is turned by -1 degree, the rear by +1, so each
    // side needs its own deskew angle.
    const CarrierScan front = MakeCarrierScan(sp), rear = Mirrored(front);
    m2sSetCarrierSheetType(1, 1);
    struct Case {
        const char *what;
        int32_t vertical, fixed;
        int64_t reqW, reqH;
    } cases[] = {
        {"side by side", 0, 0, 0, 0},
        {"one above the other", 1, 0, 0, 0},
        {"fixed size 100 wider", 0, 1, -1, -1},
    };
    // Filled by the side-by-side row and used by the fixed-size row, so that row has to stay first
    // in the table.
    int64_t fullW = 0, sideH = 0;
    for (const auto &c : cases) {
        M2SMergeArgs a = MergeArgs(front);
        a.nDoVerticalMerge = c.vertical;
        a.nDoFixedSizeCrop = c.fixed;
        uint8_t *dst = nullptr;
        // A request of -1 stands for a size known only at run time: the first row's merged width
        // plus 100, and its height unchanged.
        int64_t w = c.reqW < 0 ? fullW + 100 : c.reqW, h = c.reqH < 0 ? sideH : c.reqH, bpl = 0, st = -1;
        const int32_t msg = m2sMergeTwoSides(&a, front.pixels.data(), rear.pixels.data(), &dst, nullptr, nullptr,
                                             nullptr, nullptr, &w, &h, &bpl, &st);
        ASSERT_EQ(msg, 0) << c.what;
        EXPECT_EQ(st, 0) << c.what;
        ASSERT_NE(dst, nullptr) << c.what;
        // One byte per pixel and no row padding, so the line length equals the width.
        EXPECT_EQ(bpl, w) << c.what;
        const double docW = (sp.docWidthIn - 0.04) * 200, docH = sp.docHeightIn * 200;
        if (!c.fixed && !c.vertical) {
            EXPECT_NEAR(static_cast<double>(w), 2 * docW, 0.1 * 200) << c.what;
            EXPECT_NEAR(static_cast<double>(h), docH, 0.05 * 200) << c.what;
            fullW = w, sideH = h;
        } else if (c.vertical) {
            EXPECT_NEAR(static_cast<double>(w), docW, 0.05 * 200) << c.what;
            EXPECT_NEAR(static_cast<double>(h), 2 * docH, 0.1 * 200) << c.what;
        } else {
            EXPECT_EQ(w, fullW + 100) << c.what;
            // 50 pad columns on the left, all of the pad colour (no noise
            // without a document background colour), then the image.
            for (int64_t y = 0; y < h; y += 97)
                for (int64_t x = 0; x < 50; x += 7) EXPECT_EQ(dst[y * bpl + x], dst[0]) << c.what;
            double sum = 0;
            // Column 50 + fullW / 4 lies in the middle of the left-hand side: the image starts
            // after 50 pad columns and each side takes about fullW / 2. A mean above 180 down that
            // column means document paper, not padding.
            for (int64_t y = 0; y < h; ++y) sum += dst[y * bpl + 50 + fullW / 4];
            EXPECT_GT(sum / static_cast<double>(h), 180) << c.what;
        }
        FreeMemory(dst);
    }
    // Refusals.
    M2SMergeArgs a = MergeArgs(front);
    // A colour sequence with 8-bit data is refused here with ERR_BADVALUE, whereas the read-out
    // answers the same mix with ERR_NOTSUPPORT.
    a.lDstChannelSeq = 1;
    uint8_t *dst = nullptr;
    int64_t w = 0, h = 0, st = 0;
    EXPECT_EQ(m2sMergeTwoSides(&a, front.pixels.data(), rear.pixels.data(), &dst, nullptr, nullptr, nullptr, nullptr,
                               &w, &h, nullptr, &st),
              ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    a = MergeArgs(front);
    // An infrared source for side A alone, with none for side B, is refused.
    a.pIRSrcA = front.pixels.data();
    a.lIRSrcBytesPerLine = front.stride;
    EXPECT_EQ(m2sMergeTwoSides(&a, front.pixels.data(), rear.pixels.data(), &dst, nullptr, nullptr, nullptr, nullptr,
                               &w, &h, nullptr, &st),
              ERR_BADVALUE);
    EXPECT_EQ(dst, nullptr);
    // The arguments asked for page mode, yet it must be off again after the calls, refused ones
    // included.
    EXPECT_EQ(cdcGetPageMode(), 0);
    m2sResetM2S();
    m2sSetCarrierSheetType(1, 0);
}

}  // namespace

namespace {

// Two stored gray sides of w x h (front 10, rear 20) planned side by side,
// the first side's pad colour 77; the rear's plan set as the strip step
// leaves it.
void StoreSides(int w, int h, int32_t padFlag) {
    // Clears what an earlier case stored before the new sides go in; the parameters are set only
    // after that, so the reset cannot undo them.
    cdcsResetCDCS();
    CDCSParameters *p = cdcsGetParameters();
    p->nIsMergeMode = 1;
    p->nChannels = 1;
    // These buffers end with this function, while the merged read-out happens later in the caller,
    // so the stored sides must not depend on them.
    std::vector<uint8_t> a(static_cast<size_t>(w * h), 10), b(static_cast<size_t>(w * h), 20);
    std::vector<const uint8_t *> ra, rb;
    for (int y = 0; y < h; ++y) ra.push_back(a.data() + y * w), rb.push_back(b.data() + y * w);
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), ra.data(), 1, 0, w, h, w, nullptr, 0), 1);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), rb.data(), 1, 0, w, h, w, nullptr, 0), 1);
    cdcsGetFrontImage()->nDstImagePadVal[0] = 77;
    cdcsGetFrontImage()->nDoPadDocBGColor = padFlag;
    // The layout is worked out from both sides, so they have to be stored first.
    ASSERT_EQ(cdcsGetCSSize(p, cdcsGetFrontImage(), cdcsGetRearImage(), cdcsGetMergeLayout(), 0), 1);
    // The first argument 1 marks a merged plan, where the single-image tests pass 0. Two sides of
    // 10 x 4 give a plan of 20 x 4.
    m2sSetPlan(1, 2 * w, h);
}

TEST(M2SCSReadMergedImage, FixedSizePlacementAndPadNoise) {
    struct Case {
        const char *what;
        int sideW, sideH;
        int64_t outW, outH;
        int32_t padFlag;
        int left, srcX;   // pad columns on the left, first source column shown
    } cases[] = {
        {"100 wider: 50 on each side", 10, 4, 120, 4, 0, 50, 0},
        {"101 wider: 50 left, 51 right", 10, 4, 121, 4, 0, 50, 0},
        {"40 narrower: 20 dropped on each side", 40, 4, 40, 4, 0, 0, 20},
        {"higher: pad rows at the bottom", 10, 4, 20, 9, 0, 0, 0},
        {"same size", 10, 4, 20, 4, 0, 0, 0},
        {"noisy padding", 10, 4, 120, 6, 1, 50, 0},
    };
    for (const auto &c : cases) {
        // A read releases the stored sides, so each case stores its own pair.
        StoreSides(c.sideW, c.sideH, c.padFlag);
        uint8_t *dst = nullptr;
        int64_t w = c.outW, h = c.outH, st = -1;
        ASSERT_EQ(m2sCSReadMergedImage(&dst, 8, 0, nullptr, 1, &w, &h, &st), 0) << c.what;
        EXPECT_EQ(w, c.outW) << c.what;
        EXPECT_EQ(h, c.outH) << c.what;
        const int W0 = 2 * c.sideW;
        int padDiffers = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int v = dst[y * w + x];
                // Maps an output column back to the merged image. With 50 pad columns, x = 50
                // gives source column 0; with 20 columns dropped, x = 0 gives column 20 and the
                // seam between two 40-wide sides appears at x = 20.
                const int64_t sx = x - c.left + c.srcX;
                // Everything outside this test is padding: columns left and right of the image,
                // and rows below the sides' height. The image sits at the top, so extra height is
                // never split between top and bottom.
                const bool image = y < c.sideH && x >= c.left && sx < W0 && sx >= c.srcX;
                if (image) {
                    ASSERT_EQ(v, sx < c.sideW ? 10 : 20) << c.what << " " << x << "," << y;
                } else if (c.padFlag) {
                    // Noise may move a pad pixel by at most 6 from the pad colour 77. Counting the
                    // pixels that differ then proves that noise was added at all, since plain 77
                    // would also pass this limit.
                    ASSERT_LE(std::abs(v - 77), 6) << c.what;
                    padDiffers += v != 77;
                } else {
                    ASSERT_EQ(v, 77) << c.what << " " << x << "," << y;
                }
            }
        if (c.padFlag) EXPECT_GT(padDiffers, 0) << c.what;
        FreeMemory(dst);
    }
    // The stored sides were released: a second read hands out nothing.
    StoreSides(10, 4, 0);
    uint8_t *dst = nullptr;
    int64_t w = 0, h = 0, st = 0;
    // Without the fixed-size flag the zero width and height are accepted, and the read takes its
    // size from the plan.
    ASSERT_EQ(m2sCSReadMergedImage(&dst, 8, 0, nullptr, 0, &w, &h, &st), 0);
    FreeMemory(dst);
    dst = nullptr;
    // A fresh plan rules out a missing one as the cause, so ERR_NODATA can only come from the
    // sides being gone.
    m2sSetPlan(1, 20, 4);
    EXPECT_EQ(m2sCSReadMergedImage(&dst, 8, 0, nullptr, 0, &w, &h, &st), ERR_NODATA);
    EXPECT_EQ(st, QS_PROCESSFAILED);
    EXPECT_EQ(dst, nullptr);
    EXPECT_EQ(w, 0);
    // Merge mode, the stored state and the plan are shared by the whole process, so they are
    // cleared for whatever test runs next.
    cdcsResetCDCS();
    m2sClearPlan();
}

}  // namespace
