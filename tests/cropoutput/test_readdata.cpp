// The output window, the output image builder and the background
// compensation of one page side, on page records filled by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

// One side's five records, zeroed, with a 300-dpi front page.
struct Side {
    // The records live on the heap and the references below are bound into them, so rs has to stay
    // the first member: members are initialised in the order they are declared.
    std::unique_ptr<CDCRecordSet> rs{new CDCRecordSet()};
    CDCIn &in = rs->in;
    CDCInfo &info = rs->info;
    CDCDocInfo &doc = rs->doc;
    CDCOut &out = rs->out;
    CDCBackgroundInfo &bg = rs->bg;
    Side() {
        // Zeroing gives every test the same start: angle 0, no rotation, no calibration, no
        // infrared plane and no mask. Tests set just the fields they need. The references belong
        // to Side itself, so clearing the records does not disturb them.
        std::memset(rs.get(), 0, sizeof(CDCRecordSet));
        in.XResolution = in.YResolution = 300;
        info.SampleResolution = 100;
        info.fSmpScaleX = info.fSmpScaleY = 3.0f;
    }
    // The output calls leave the mask in the record, and the record keeps it across several calls
    // of one test. It came from the library's allocator and has to go back there, not to delete or
    // free. The zeroing in the constructor makes this a no-op for tests that build no mask.
    ~Side() {
        if (out.pbyOutMaskROI) FreeMemoryInternal(out.pbyOutMaskROI);
    }
    // Border points of an axis-parallel document x0..x1 x y0..y1 rotated by a degrees about (cx, cy).
    void border(double x0, double y0, double x1, double y1, double a) {
        const double r = a * 0.01745329, c = std::cos(r), s = std::sin(r);
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        auto rot = [&](double x, double y, int32_t &ox, int32_t &oy) {
            // Source point of the document frame: inverse rotation of the rotated frame.
            ox = static_cast<int32_t>(std::lround(cx + (x - cx) * c + (y - cy) * s));
            // Rounding to whole pixels moves a tilted border point by up to half a pixel on each
            // axis, so sizes derived from these points are compared with a tolerance unless the
            // angle is 0.
            oy = static_cast<int32_t>(std::lround(cy - (x - cx) * s + (y - cy) * c));
        };
        // Each border point is the middle of its side. Together with the angle the four points
        // describe the whole rectangle; corners are not stored.
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        rot(mx, y0, info.nBorderPos_T_X, info.nBorderPos_T_Y);
        rot(x0, my, info.nBorderPos_L_X, info.nBorderPos_L_Y);
        rot(x1, my, info.nBorderPos_R_X, info.nBorderPos_R_Y);
        rot(mx, y1, info.nBorderPos_B_X, info.nBorderPos_B_Y);
        info.dAngleLastA = a;
    }
    int32_t size(long rotation, long w, long h, int32_t *ow, int32_t *oh) {
        return cdcGetOutputImageSize(0, &in, &info, &doc, &out, rotation, w, h, ow, oh);
    }
};

// Angles go to the nearest quarter turn after wrapping into one full turn, and a tie goes up: 44
// gives 0, 45 gives 90, 134 gives 90 and 135 gives 180. 315 goes up to 360, which is 0 again, and
// 450 wraps to 90.
TEST(OutputWindow, RotationSnap) {
    struct Case {
        long in;
        int32_t out;
    } cases[] = {{-90, 270}, {45, 90}, {44, 0}, {315, 0}, {450, 90}, {134, 90}, {135, 180}, {-1, 0}, {225, 270}};
    for (const auto &c : cases) EXPECT_EQ(coSnapRotation(c.in), c.out) << c.in;
}

TEST(OutputWindow, DeskewAndCropWindow) {
    Side sd;
    sd.info.DoDeskew = sd.info.DoCrop = 1;
    sd.border(300, 400, 2100, 3400, 0);
    int32_t w = 0, h = 0;
    EXPECT_EQ(sd.size(0, 2550, 3600, &w, &h), 1);
    EXPECT_EQ(w, 1800);
    EXPECT_EQ(h, 3000);
    EXPECT_EQ(sd.out.CropPosX_Beg, 300);
    EXPECT_EQ(sd.out.CropPosY_End, 3400);
    EXPECT_EQ(sd.doc.nDocOriginX, 300);
    EXPECT_EQ(sd.doc.nDocOriginY, 400);
    // The bottom position is counted from the end of the 3600-line strip, so a document that ends
    // 200 lines before it gives -200.
    EXPECT_EQ(sd.info.nLastImageBottomPosA, 3400 - 3600);
    // A 90-degree turn swaps the sizes, not the window.
    EXPECT_EQ(sd.size(90, 2550, 3600, &w, &h), 1);
    EXPECT_EQ(w, 3000);
    EXPECT_EQ(h, 1800);
    EXPECT_EQ(sd.out.CropPosX_End - sd.out.CropPosX_Beg, 1800);
    // Margin of 0.1 inch: 30 pixels on every side, 60 on each size.
    sd.info.dOutExpandA = 0.1;
    EXPECT_EQ(sd.size(0, 2550, 3600, &w, &h), 1);
    EXPECT_EQ(w, 1860);
    EXPECT_EQ(h, 3060);
    EXPECT_EQ(sd.out.CropPosX_Beg, 270);
    EXPECT_EQ(sd.out.CropPosY_Beg, 370);
}

TEST(OutputWindow, NoEdgeForATinyDocument) {
    Side sd;
    sd.info.DoDeskew = sd.info.DoCrop = 1;
    sd.in.nTopNextLinesUsed = 40;
    sd.border(300, 400, 300 + 237, 1400, 2.0);  // 0.79 inch wide
    // A left-over value is planted here so that the reset to 0 checked below can be seen.
    sd.info.nLastImageBottomPosA = 77;
    sd.info.dOutExpandA = 0.1;
    int32_t w = 0, h = 0;
    EXPECT_EQ(sd.size(0, 2550, 3600, &w, &h), 102);
    EXPECT_EQ(sd.info.dAngleLastA, 0);
    EXPECT_EQ(sd.out.dOutAngleA, 0);
    // With no usable document the window is the whole strip plus the 40 held lines above it,
    // widened by the 30-pixel margin. In x that is -30 to 2550 + 30, 2610 wide; in y it is -40 -
    // 30 to 3600 + 30, 3700 high.
    EXPECT_EQ(sd.out.CropPosX_Beg, -30);
    EXPECT_EQ(sd.out.CropPosX_End, 2580);
    EXPECT_EQ(sd.out.CropPosY_Beg, -70);
    EXPECT_EQ(sd.out.CropPosY_End, 3630);
    EXPECT_EQ(w, 2610);
    EXPECT_EQ(h, 3700);
    EXPECT_EQ(sd.info.nLastImageBottomPosA, 0);
    EXPECT_EQ(sd.info.nLastImageBottomLeftPosA, 0);
    EXPECT_NE(sd.info.nStateErrorA, 0);
}

TEST(OutputWindow, SmallAnglesCompensationAndCropOnly) {
    {
        Side sd;  // crop only keeps 0.039 degree as 0, deskew keeps it
        sd.info.DoCrop = 1;
        sd.border(300, 400, 2100, 3400, 0.039);
        int32_t w, h;
        sd.size(0, 2550, 3600, &w, &h);
        EXPECT_EQ(sd.info.dAngleLastA, 0);
        Side sk;
        sk.info.DoCrop = sk.info.DoDeskew = 1;
        sk.border(300, 400, 2100, 3400, 0.039);
        sk.size(0, 2550, 3600, &w, &h);
        EXPECT_DOUBLE_EQ(sk.info.dAngleLastA, 0.039);
    }
    // A 3.3 x 2.1 inch card with compensation -0.02 / +0.02 inch under 4 inches.
    for (double comp : {-0.02, 0.02}) {
        Side sd;
        sd.info.DoCrop = sd.info.DoDeskew = 1;
        sd.info.dExtraCropCompensationDocMax = 4;
        sd.info.dExtraCropCompensation = comp;
        sd.border(300, 300, 300 + 990, 300 + 630, 0);
        int32_t w, h;
        EXPECT_EQ(sd.size(0, 2550, 3600, &w, &h), 1);
        // The two values are not mirror images, because 0.5 is added before the fraction is cut
        // off: -0.02 x 300 + 0.5 is -5.5 and becomes -5, while 6.5 becomes 6. Each side moves out
        // by k, so the width is 980 or 1002.
        const int k = comp < 0 ? -5 : 6;
        EXPECT_EQ(sd.out.CropPosX_Beg, 300 - k);
        EXPECT_EQ(w, 990 + 2 * k);
        EXPECT_EQ(h, 630 + 2 * k);
    }
    // Crop without deskew: the bounding box of the tilted document, kept inside the image.
    Side sd;
    sd.info.DoCrop = 1;
    sd.info.nDoCropWithinImage = 1;
    sd.in.IsNewPage = 1;
    sd.in.nTopNextLinesUsed = 50;
    // Turned by 3 degrees, this 1800 x 3000 document has a bounding box of about 1955 x 3090
    // around (920, 1480). That reaches past the left, top and bottom of the 1900 x 3000 strip, so
    // the limit to the image has something to cut.
    sd.border(20, -20, 1820, 2980, 3.0);
    int32_t w, h;
    EXPECT_EQ(sd.size(0, 1900, 3000, &w, &h), 1);
    EXPECT_EQ(sd.out.dOutAngleA, 0);
    EXPECT_GE(sd.out.CropPosX_Beg, 0);
    EXPECT_LE(sd.out.CropPosX_End, 1900);
    EXPECT_GE(sd.out.CropPosY_Beg, 0);
    EXPECT_LE(sd.out.CropPosY_End, 3000);
    EXPECT_GT(w, 1800);  // wider than the document: it is tilted
    // Deskew without crop at angle 0: the strip itself, no held lines.
    Side dk;
    dk.info.DoDeskew = 1;
    dk.in.nTopNextLinesUsed = 50;
    dk.border(300, 400, 2100, 3400, 0);
    EXPECT_EQ(dk.size(0, 2550, 3600, &w, &h), 1);
    EXPECT_EQ(dk.out.CropPosY_Beg, 0);
    EXPECT_EQ(dk.out.CropPosX_End, 2550);
    EXPECT_EQ(h, 3600);
}

/* ---- The output image ---- */

// A gray page: black backing with a white rectangle rotated by `a` degrees.
struct Page {
    int w, h;
    std::vector<uint8_t> px;
    std::vector<const uint8_t *> rows;
    Page(int w_, int h_, uint8_t fill) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) { index(); }
    // The row pointers lead into this page's own px. A copied Page still points at the pixels of
    // the page it was copied from until index() is run on the copy.
    void index() {
        rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * w;
    }
    // Area-sampled white rectangle (document frame x0..x1, y0..y1) rotated by a about its centre.
    void rectangle(double x0, double y0, double x1, double y1, double a) {
        const double r = a * 0.01745329, c = std::cos(r), s = std::sin(r);
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int in = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double px_ = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
                        // This is the inverse of the mapping in Side::border: it takes a source
                        // point back into the document frame, where the test for inside is a plain
                        // comparison with x0..x1 and y0..y1. Changing a sign in one of the two
                        // breaks the match between the drawn page and its border points.
                        const double X = px_ * c - py * s + cx, Y = px_ * s + py * c + cy;
                        in += X >= x0 && X < x1 && Y >= y0 && Y < y1;
                    }
                // Of the 16 sample points in a pixel, none inside gives 10, all inside gives 250
                // and half of them gives 130. The grey steps let an edge position be judged to
                // less than a pixel.
                px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(10 + (240 * in + 8) / 16);
            }
    }
};

int32_t Build(Side &sd, const Page &pg, std::vector<uint8_t> &dst, int ch = 1, uint8_t *pad = nullptr,
              int32_t *docFlag = nullptr, const uint8_t *irSrc = nullptr, uint8_t *irDst = nullptr) {
    // The 0xEE fill makes a pixel that was not written stand out. The buffer has at least one
    // byte, so a test with an output width of 0 still passes a real pointer. The output size in
    // the record has to be set before this call, by size() or by hand.
    dst.assign(static_cast<size_t>(std::max(1, sd.out.OutWidth * ch)) * std::max(1, sd.out.OutHeight), 0xEE);
    uint8_t irPad = 0;
    // The source is always a one-channel page here, and ch applies to the output alone. Row steps
    // for the infrared planes are passed only along with the planes themselves.
    return cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1, 0, ch,
                             ch == 1 ? 0 : 1, pg.w, pg.h, pg.w, sd.out.OutWidth * ch, pad, docFlag, irSrc, irDst,
                             irSrc ? pg.w : 0, irDst ? sd.out.OutWidth : 0, &irPad);
}

TEST(OutputImage, RotatedRectangleReadOutThroughTheWindow) {
    for (double a : {2.5, -4.0, 0.0}) {
        const int W = 1100, H = 1300;
        Page pg(W, H, 10);
        const double x0 = 200, y0 = 250, x1 = 200 + 690, y1 = 250 + 810;
        pg.rectangle(x0, y0, x1, y1, a);
        Side sd;
        sd.info.DoDeskew = sd.info.DoCrop = 1;
        sd.border(x0, y0, x1, y1, a);
        int32_t ow = 0, oh = 0;
        ASSERT_EQ(sd.size(0, W, H, &ow, &oh), 1) << a;
        EXPECT_NEAR(ow, 690, 2) << a;
        EXPECT_NEAR(oh, 810, 2) << a;
        std::vector<uint8_t> dst;
        ASSERT_EQ(Build(sd, pg, dst), 1) << a;
        EXPECT_EQ(sd.info.nStateErrorA, 0);
        // No dark wedge in the output beyond its outer 0.02 inch (6 pixels):
        // the whole interior is document white.
        int dark = 0;
        for (int y = 6; y < oh - 6; ++y)
            for (int x = 6; x < ow - 6; ++x) dark += dst[static_cast<size_t>(y) * ow + x] < 200;
        EXPECT_EQ(dark, 0) << a;
        // Nor in the outer band: along every edge at most the outermost
        // pixel line is darker than mid-gray (the rotation leaves no wedge).
        int wedge = 0;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                const int edgeDist = std::min({x, y, ow - 1 - x, oh - 1 - y});
                if (edgeDist >= 1 && edgeDist < 6) wedge += dst[static_cast<size_t>(y) * ow + x] < 128;
            }
        EXPECT_EQ(wedge, 0) << a;
        // Edges within a pixel of where the rotation puts them: in the rotated
        // frame the document spans x0..x1, so the white run of the middle row
        // starts within a pixel of x0 - CropPosX_Beg.
        const int ymid = oh / 2;
        int first = -1;
        // 128 lies about halfway between the backing of 10 and the white of 250, so the first
        // pixel to reach it marks the edge to within a pixel.
        for (int x = 0; x < ow; ++x)
            if (dst[static_cast<size_t>(ymid) * ow + x] >= 128) {
                first = x;
                break;
            }
        const double r = a * 0.01745329;
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        // Rotated-frame X of the document's left edge: rotate the edge's source point.
        const double lx = cx + (x0 - cx) * std::cos(r), ly = cy - (x0 - cx) * std::sin(r);
        // The window's frame is turned about the source origin, not about the document's centre,
        // so the left edge is not at x0 once there is an angle. At 2.5 degrees the edge's middle
        // is at about (200.3, 670.0) in the source, and its X in the turned frame is about 170.9.
        const double X = lx * std::cos(r) - ly * std::sin(r);
        EXPECT_NEAR(first, X - sd.out.CropPosX_Beg, 1.0) << a;
    }
}

TEST(OutputImage, RotationCasesAgainstDirectReadOut) {
    // Angle 0: output pixel (c, r) of each rotation is the source pixel it names.
    Page pg(7, 5, 0);
    // The values run from 0 to 238 in steps of 7, so no two pixels are alike and a misplaced one
    // cannot match by chance.
    for (int i = 0; i < 35; ++i) pg.px[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    for (int rot : {0, 90, 180, 270}) {
        Side sd;
        // The window and output size are written by hand, without cdcGetOutputImageSize, so the
        // read-out is tested alone. For a quarter turn the output sides are swapped while the
        // window stays 3 x 2.
        sd.out.nRotateAngle = rot;
        const bool swap = rot == 90 || rot == 270;
        sd.out.CropPosX_Beg = 1;
        sd.out.CropPosX_End = 4;  // 3 wide
        sd.out.CropPosY_Beg = 1;
        sd.out.CropPosY_End = 3;  // 2 high
        sd.out.OutWidth = swap ? 2 : 3;
        sd.out.OutHeight = swap ? 3 : 2;
        std::vector<uint8_t> dst;
        ASSERT_EQ(Build(sd, pg, dst), 1);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) {
                int c = i, r = j;
                // The turn is clockwise: at 90 degrees the window's first pixel, source (1, 1)
                // with value 56, lands at the top right of the 2 x 3 output. At 270 degrees it
                // lands at the bottom left.
                if (rot == 90) c = sd.out.OutWidth - 1 - j, r = i;
                if (rot == 180) c = sd.out.OutWidth - 1 - i, r = sd.out.OutHeight - 1 - j;
                if (rot == 270) c = j, r = sd.out.OutHeight - 1 - i;
                EXPECT_EQ(dst[static_cast<size_t>(r) * sd.out.OutWidth + c], pg.px[static_cast<size_t>(1 + j) * 7 + 1 + i])
                    << rot << " " << i << "," << j;
            }
    }
}

TEST(OutputImage, PaddingEdgesAndInterpolation) {
    Page pg(4, 2, 100);
    pg.px = {100, 100, 100, 200, 100, 100, 100, 200};
    Side sd;
    sd.bg.PaddedColorR = sd.bg.PaddedColorG = sd.bg.PaddedColorB = 77;
    sd.out.OutWidth = 1;
    sd.out.OutHeight = 1;
    // dOutAngle 0 with a window starting at X = -1 reads column -1: padding;
    // the fractional cases go through a small angle-free shift of the
    // window instead: a window point at X = 3 of a 4-wide line interpolates
    // the last column with itself.
    sd.out.CropPosX_Beg = -1;
    sd.out.CropPosX_End = 0;
    sd.out.CropPosY_End = 1;
    std::vector<uint8_t> dst;
    uint8_t pad[3] = {0, 0, 0};
    ASSERT_EQ(Build(sd, pg, dst, 1, pad), 1);
    EXPECT_EQ(dst[0], 77);
    EXPECT_EQ(pad[0], 77);
    sd.out.CropPosX_Beg = 3;
    sd.out.CropPosX_End = 4;
    ASSERT_EQ(Build(sd, pg, dst), 1);
    EXPECT_EQ(dst[0], 200);
}

TEST(OutputImage, PadColoursMasksAndOptionalOutputs) {
    Page pg(40, 30, 45);
    Side sd;
    sd.out.OutWidth = 60;
    sd.out.OutHeight = 40;
    sd.out.CropPosX_Beg = -10;
    sd.out.CropPosX_End = 50;
    sd.out.CropPosY_Beg = -5;
    sd.out.CropPosY_End = 35;
    sd.info.doDetectDocCutCorners = 1;
    // Scanner background detected at 230: padding 230, IR pad 255.
    sd.bg.nDoGetBackgroundA = 1;
    sd.bg.BackgroundValA = 230;
    sd.bg.BackgroundLumDiffA = 20;
    std::vector<uint8_t> dst;
    uint8_t pad[3] = {0, 0, 0};
    int32_t flag = -1;
    ASSERT_EQ(Build(sd, pg, dst, 1, pad, &flag), 1);
    EXPECT_EQ(pad[0], 230);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(dst[0], 230);
    // The window starts at (-10, -5), so output pixel (20, 10) is source pixel (10, 5), well
    // inside the page, while output pixel (0, 0) lies outside it and shows the padding.
    EXPECT_EQ(dst[10 * 60 + 20], 45);
    ASSERT_NE(sd.out.pbyOutMaskROI, nullptr);
    EXPECT_EQ(sd.out.nOutMaskWidthStep, 60);
    EXPECT_EQ(sd.out.pbyOutMaskROI[0], 0);
    EXPECT_EQ(sd.out.pbyOutMaskROI[10 * 60 + 20], 255);  // light background: document
    // Dark background 30 / 20: gray 45 with IR 100 is background-like, 60 is document,
    // IR 180 is background-like whatever the gray.
    sd.bg.BackgroundValA = 30;
    sd.in.HasIRImageA = 1;
    // Mask values: 255 is document, 1 is a page pixel that looks like background, and 0 is a point
    // outside the page. Against 30 with a tolerance of 20, gray 45 is 15 away and counts as
    // background, and gray 60 is 30 away and does not. Gray 120 would be document by its
    // brightness, but the infrared value of 180 overrides that.
    struct Case {
        uint8_t gray, ir, mask;
    } cases[] = {{45, 100, 1}, {60, 100, 255}, {120, 180, 1}};
    for (const auto &c : cases) {
        Page p2(40, 30, c.gray);
        std::vector<uint8_t> ir(40 * 30, c.ir), irOut(60 * 40, 0);
        ASSERT_EQ(Build(sd, p2, dst, 1, nullptr, nullptr, ir.data(), irOut.data()), 1);
        EXPECT_EQ(sd.out.pbyOutMaskROI[10 * 60 + 20], c.mask) << int(c.gray) << "/" << int(c.ir);
        EXPECT_EQ(irOut[10 * 60 + 20], c.ir);
        EXPECT_EQ(irOut[0], 255);
    }
    // An IR plane the side does not have is refused.
    sd.in.HasIRImageA = 0;
    std::vector<uint8_t> ir(40 * 30, 0);
    EXPECT_EQ(Build(sd, pg, dst, 1, nullptr, nullptr, ir.data(), nullptr), -2);
    EXPECT_EQ(sd.info.nStateErrorA, 1);
}

TEST(OutputImage, DocumentColourPaddingWithPrivateNoise) {
    // The standard luma weights give 0.299 x 200 + 0.587 x 190 + 0.114 x 180 = 191.85, which
    // rounds to 192.
    EXPECT_EQ(coGrayOf(200, 190, 180), 192);
    struct Case {
        int ch;
        uint8_t r, g, b;
        int expect[3];
    } cases[] = {{1, 192, 192, 192, {192, 192, 192}}, {3, 200, 190, 180, {200, 190, 180}}};
    for (const auto &c : cases) {
        const int W = 600, H = 600;
        Page pg(W, H, 0);
        std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = c.r, rgb[i + 1] = c.g, rgb[i + 2] = c.b;
        std::vector<const uint8_t *> rows(H);
        for (int y = 0; y < H; ++y) rows[static_cast<size_t>(y)] = (c.ch == 1 ? pg.px.data() + y * W : rgb.data() + y * W * 3);
        if (c.ch == 1) std::fill(pg.px.begin(), pg.px.end(), c.r);
        Side sd;
        sd.bg.DoPadColor = 2;
        sd.out.OutWidth = W + 40;
        sd.out.OutHeight = H;
        // The window reaches 20 columns past the page on the left and on the right, so the first
        // 20 output columns checked below are pure padding.
        sd.out.CropPosX_Beg = -20;
        sd.out.CropPosX_End = W + 20;
        sd.out.CropPosY_End = H;
        std::vector<uint8_t> dst(static_cast<size_t>(sd.out.OutWidth) * H * c.ch);
        uint8_t pad[3];
        int32_t flag = 0;
        srand(12345);
        // This is the first number after the seed. Seeding again puts the generator back at the
        // same point, so a single rand() or srand() inside the call would change the number drawn
        // after it.
        const int before = rand();
        srand(12345);
        // The call is made directly because Build hands in a one-channel source, and this test
        // also needs a colour page.
        ASSERT_EQ(cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, rows.data(), dst.data(), 8, c.ch,
                                    c.ch == 1 ? 0 : 1, c.ch, c.ch == 1 ? 0 : 1, W, H, W * c.ch,
                                    sd.out.OutWidth * c.ch, pad, &flag, nullptr, nullptr, 0, 0, nullptr),
                  1);
        EXPECT_EQ(rand(), before) << "the host rand sequence stays untouched";
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(sd.bg.nDoPadDocBGColor, 1);
        bool varied = false;
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < 20; ++x)
                for (int k = 0; k < c.ch; ++k) {
                    const int v = dst[(static_cast<size_t>(y) * sd.out.OutWidth + x) * c.ch + k];
                    EXPECT_LE(std::abs(v - pad[k]), 6);
                    // One channel value that differs from the plain document colour is enough to
                    // show that the padding is not flat. The line above limits the noise to 6
                    // levels around the reported pad colour.
                    varied |= v != c.expect[k];
                }
        EXPECT_TRUE(varied);
        // The detected colour is the document's within the detection's own
        // approximation of a few levels.
        for (int k = 0; k < c.ch; ++k) EXPECT_LE(std::abs(pad[k] - c.expect[k]), 3);
        EXPECT_EQ(sd.bg.byDocBGColor[0], pad[0]);
    }
}

TEST(OutputImage, InPlaceCalibrationAndRefusals) {
    const int W = 50, H = 40;
    Page pg(W, H, 0);
    for (size_t i = 0; i < pg.px.size(); ++i) pg.px[i] = static_cast<uint8_t>(i * 13);
    Side sd;
    sd.out.OutWidth = 30;
    sd.out.OutHeight = 20;
    sd.out.CropPosX_Beg = 5;
    sd.out.CropPosX_End = 35;
    sd.out.CropPosY_Beg = 5;
    sd.out.CropPosY_End = 25;
    sd.out.nRotateAngle = 180;
    std::vector<uint8_t> sep;
    ASSERT_EQ(Build(sd, pg, sep), 1);
    Page inplace = pg;
    // Without this the rows would still lead into pg, the source and destination would be separate
    // buffers, and the in-place case would go untested.
    inplace.index();
    ASSERT_EQ(cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, inplace.rows.data(), inplace.px.data(), 8,
                                1, 0, 1, 0, W, H, W, 30, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(inplace.px[static_cast<size_t>(y) * 30 + x], sep[static_cast<size_t>(y) * 30 + x]);
    // Column shift 2 with line mark 0x81: effective shift 3, gray 200 -> 175.
    Page flat(W, H, 200);
    std::vector<uint8_t> lines(H, 0), cols(W, 0);
    lines[10] = 0x81;
    cols[12] = 2;
    sd.in.pCalLLOI = lines.data();
    sd.in.pCalLineFlags = lines.data();
    sd.in.pCalColumnVals = cols.data();
    sd.in.nCalLines = H;
    sd.out.nRotateAngle = 0;
    sd.out.CropPosX_Beg = sd.out.CropPosY_Beg = 0;
    sd.out.CropPosX_End = 30;
    sd.out.CropPosY_End = 20;
    std::vector<uint8_t> dst;
    ASSERT_EQ(Build(sd, flat, dst), 1);
    // A shift of 3 takes an eighth off: 200 >> 3 is 25, and 200 - 25 is 175. The next pixel in the
    // marked line and the same column one line down keep 200.
    EXPECT_EQ(dst[10 * 30 + 12], 175);
    EXPECT_EQ(dst[10 * 30 + 13], 200);
    EXPECT_EQ(dst[11 * 30 + 12], 200);
    // No output wanted / bad output / empty size.
    sd.info.IsNoOutput = 1;
    int32_t flag = 5;
    uint8_t pad[3] = {1, 1, 1};
    // The refusal still writes the flag: the 5 set above becomes 0, so a caller does not take an
    // old value for a result.
    EXPECT_EQ(Build(sd, flat, dst, 1, pad, &flag), -102);
    EXPECT_EQ(sd.info.nStateErrorA, 1);
    EXPECT_EQ(flag, 0);
    // The switch has to go off again, or the next calls would run into the same refusal instead of
    // the ones they are meant to show.
    sd.info.IsNoOutput = 0;
    EXPECT_EQ(cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, flat.rows.data(), dst.data(), 8, 1, 0, 1,
                                0, W, H, W, 29, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              -2);  // rows shorter than the output width
    sd.out.OutWidth = 0;
    EXPECT_EQ(Build(sd, flat, dst), -7);
    // No lines at all: every output pixel is padding.
    sd.out.OutWidth = 30;
    sd.bg.PaddedColorR = sd.bg.PaddedColorG = sd.bg.PaddedColorB = 9;
    std::vector<uint8_t> none(30 * 20, 0);
    EXPECT_EQ(cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, nullptr, none.data(), 8, 1, 0, 1, 0, W, 0,
                                W, 30, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
    for (uint8_t v : none) EXPECT_EQ(v, 9);
}

/* ---- Background compensation ---- */

TEST(BgCompensation, BandAboveTheDocument) {
    const int W = 2400, H = 600;
    Page pg(W, H, 210);
    Side sd;
    sd.in.dEOPGap = 0.36;
    sd.info.nBorderPos_T_X = 600;
    sd.info.nBorderPos_T_Y = 120;  // 0.4 inch below the strip's start
    sd.bg.BackgroundValA = 200;
    sd.bg.BackgroundValLA = 190;
    sd.bg.BackgroundValRA = 205;
    sd.bg.BackgroundLumDiffA = 10;
    auto run = [&](const Page &p) {
        return cdcBgCompensation(&sd.bg, &sd.in, &sd.info, p.rows.data(), 8, 1, 0, p.w, p.h, p.w, nullptr, 0);
    };
    // 0.15 inch band (45 lines) ending 0.25 inch (75 lines) above line 120: y0 = 0.
    EXPECT_EQ(run(pg), 1);
    // The new value is 0.4 of the old one plus 0.6 of the measured 210. The overall value goes
    // from 200 to 80 + 126 = 206, and the left one from 190 to 202 and the right one from 205 to
    // 208.
    EXPECT_EQ(sd.bg.BackgroundValA, 206);
    EXPECT_EQ(sd.bg.BackgroundValLA, static_cast<int>(190 * 0.4 + 210 * 0.6 + 0.5));
    EXPECT_EQ(sd.bg.BackgroundValRA, static_cast<int>(205 * 0.4 + 210 * 0.6 + 0.5));
    // Gap of 0.35 inch: skipped.
    sd.bg.BackgroundValA = 200;
    sd.in.dEOPGap = 0.35;
    EXPECT_EQ(run(pg), 1);
    EXPECT_EQ(sd.bg.BackgroundValA, 200);
    // A band that differs by the tolerance + 6 or more: unchanged.
    sd.in.dEOPGap = 0.5;
    Page far(W, H, 216);
    EXPECT_EQ(run(far), 1);
    EXPECT_EQ(sd.bg.BackgroundValA, 200);
    // Bad columns and the central half inch never count.
    Page mixed(W, H, 210);
    std::vector<uint8_t> poi(W, 255);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < 500) mixed.px[static_cast<size_t>(y) * W + x] = 190;
    // The columns holding 190 are just the ones marked bad with 0. If they counted, the measured
    // mean would fall below 210 and the result below 206.
    for (int x = 0; x < 500; ++x) poi[static_cast<size_t>(x)] = 0;
    sd.in.pbyPOI = poi.data();
    sd.in.nPOIWidth = W;
    EXPECT_EQ(run(mixed), 1);
    EXPECT_EQ(sd.bg.BackgroundValA, 206);
    // Colour white: luminance 254.
    sd.in.pbyPOI = nullptr;
    sd.bg.BackgroundValA = 250;
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3, 255);
    std::vector<const uint8_t *> rows(H);
    for (int y = 0; y < H; ++y) rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * W * 3;
    EXPECT_EQ(cdcBgCompensation(&sd.bg, &sd.in, &sd.info, rows.data(), 8, 3, 1, W, H, W * 3, nullptr, 0), 1);
    // The result is 250 x 0.4 + 254 x 0.6 + 0.5 = 252.9, cut to 252.
    EXPECT_EQ(sd.bg.BackgroundValA, static_cast<int>(250 * 0.4 + 254 * 0.6 + 0.5));
    // No usable image: 103.
    EXPECT_EQ(cdcBgCompensation(&sd.bg, &sd.in, &sd.info, rows.data(), 8, 2, 1, W, H, W * 3, nullptr, 0), 103);
}

TEST(BgCompensation, BandColumnsClipAtTheLeftEdge) {
    // Top point at x = 100 (w = 240): the band starts at column 0 and is 200 wide.
    const int W = 2400, H = 600;
    Page pg(W, H, 200);
    for (int y = 0; y < H; ++y)
        for (int x = 200; x < W; ++x) pg.px[static_cast<size_t>(y) * W + x] = 100;  // outside the band: ignored
    Side sd;
    sd.in.dEOPGap = 0.5;
    sd.info.nBorderPos_T_X = 100;
    sd.info.nBorderPos_T_Y = 300;
    sd.bg.BackgroundValA = 205;
    sd.bg.BackgroundLumDiffA = 10;
    EXPECT_EQ(cdcBgCompensation(&sd.bg, &sd.in, &sd.info, pg.rows.data(), 8, 1, 0, W, H, W, nullptr, 0), 1);
    // The band's 200 gives 82 + 120 = 202. The columns right of it hold 100, so letting them in
    // would pull the mean down or push it past the tolerance, and 202 would not come out.
    EXPECT_EQ(sd.bg.BackgroundValA, static_cast<int>(205 * 0.4 + 200 * 0.6 + 0.5));
}

}  // namespace

namespace {

// Walk positions: 16 fraction bits, steps rounded to the nearest 1/65536.
constexpr int kBits = 16;
// Rounding keeps the step within half a unit, 1/131072 of a pixel. Over a line of 7016 pixels that
// adds up to about 0.05 pixel at most. For 2 degrees the cosine step is 65496 and the sine step
// 2287.
int64_t Step(double c) { return std::llround(c * 65536.0); }

// The formula of the walk written out per pixel, as the oracle of the
// optimised loops: padding by floor position, 7-bit bilinear weights.
std::vector<uint8_t> NaiveReadOut(const std::vector<uint8_t> &src, int W, int H, int ch, double a, int X0, int Y0,
                                  int nX, int nY, const uint8_t pad[3]) {
    const int64_t cq = Step(std::cos(a * 0.01745329));
    const int64_t sq = Step(std::sin(-a * 0.01745329));
    std::vector<uint8_t> out(static_cast<size_t>(nX) * nY * 3);
    for (int j = 0; j < nY; ++j)
        for (int i = 0; i < nX; ++i) {
            const int64_t X = X0 + i, Y = Y0 + j;
            // With the minus sign already in sq, this gives x = X cos a + Y sin a and y = -X sin a
            // + Y cos a, the same turn that Side::border applies about the document's centre, here
            // taken about the origin.
            const int64_t sx = cq * X - sq * Y, sy = sq * X + cq * Y;
            // The shift rounds down for negative positions too: -32768, half a pixel left of the
            // page, gives -1 and so becomes padding. A division would give 0 and read column 0.
            const int64_t xi = sx >> kBits, yi = sy >> kBits;
            uint8_t *o = &out[(static_cast<size_t>(j) * nX + i) * 3];
            if (xi < 0 || xi >= W || yi < 0 || yi >= H) {
                o[0] = pad[0], o[1] = pad[1], o[2] = pad[2];
                continue;
            }
            // The weight is the top 7 bits of the fraction, 0 to 127. At x = 3.25 the position is
            // 212992; shifted by 9 it is 416, and 416 - 3 x 128 leaves 32, a quarter of 128.
            const int fx = static_cast<int>((sx >> (kBits - 7)) - 128 * xi);
            const int fy = static_cast<int>((sy >> (kBits - 7)) - 128 * yi);
            // In the last column or line the neighbour is the pixel itself, so its value comes out
            // unblended and nothing past the page is read.
            const int64_t x1 = std::min<int64_t>(xi + 1, W - 1), y1 = std::min<int64_t>(yi + 1, H - 1);
            for (int k = 0; k < 3; ++k) {
                auto P = [&](int64_t y, int64_t x) { return src[(static_cast<size_t>(y) * W + x) * ch + (ch == 1 ? 0 : k)]; };
                // The four weights add up to 128 x 128 = 16384, which is 2 to the 14th, so the
                // shift brings the sum back to 0..255. It cuts off and does not round; the loops
                // under test have to do the same to match bit for bit.
                o[k] = static_cast<uint8_t>(((P(yi, xi) * (128 - fx) + P(yi, x1) * fx) * (128 - fy) +
                                             (P(y1, xi) * (128 - fx) + P(y1, x1) * fx) * fy) >> 14);
            }
        }
    return out;
}

TEST(OutputImage, FastLoopsMatchTheFormula) {
    const int W = 300, H = 260;
    for (double a : {2.0, -7.5, 0.0, 33.0}) {
        for (int seq : {1, 3}) {
            std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
            uint32_t s = 99;
            // The fixed seed makes every run use the same page. Neighbouring pixels are unrelated,
            // so a wrong neighbour or weight shows up as a difference, which a smooth page could
            // hide.
            for (auto &v : rgb) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
            std::vector<const uint8_t *> rows(H);
            for (int y = 0; y < H; ++y) rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * W * 3;
            for (bool mask : {false, true}) {
                Side sd;
                sd.bg.PaddedColorR = 11, sd.bg.PaddedColorG = 22, sd.bg.PaddedColorB = 33;
                sd.info.doDetectDocCutCorners = mask;
                sd.out.dOutAngleA = a;
                sd.out.OutWidth = 280;
                sd.out.OutHeight = 250;
                sd.out.CropPosX_Beg = -15;
                sd.out.CropPosX_End = 265;
                sd.out.CropPosY_Beg = 20;
                sd.out.CropPosY_End = 270;
                std::vector<uint8_t> dst(280 * 250 * 3);
                ASSERT_EQ(cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, rows.data(), dst.data(), 8, 3,
                                            1, 3, seq, W, H, W * 3, 280 * 3, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                            nullptr),
                          1);
                const uint8_t pad[3] = {11, 22, 33};
                const auto ref = NaiveReadOut(rgb, W, H, 3, a, -15, 20, 280, 250, pad);
                int diff = 0;
                // With seq 3 the output has its channels in reverse order, so channel k of the
                // formula is compared with byte 2 - k.
                for (size_t p = 0; p < ref.size() / 3; ++p)
                    for (int k = 0; k < 3; ++k) diff += dst[p * 3 + (seq == 3 ? 2 - k : k)] != ref[p * 3 + k];
                EXPECT_EQ(diff, 0) << a << " seq " << seq << " mask " << mask;
                if (mask) {
                    int maskDiff = 0;
                    for (size_t p = 0; p < ref.size() / 3; ++p) {
                        // The formula returns no mask, so padding is recognised by its colour. A
                        // page pixel that happens to blend to exactly 11, 22, 33 is then taken for
                        // padding, and the check allows for two of those.
                        const bool padded = ref[p * 3] == 11 && ref[p * 3 + 1] == 22 && ref[p * 3 + 2] == 33;
                        maskDiff += sd.out.pbyOutMaskROI[p] != (padded ? 0 : 255);
                    }
                    EXPECT_LE(maskDiff, 2) << "only a pixel whose samples equal the pad colour by chance";
                }
            }
        }
    }
}

// Each vector kernel of the walk on its own against the formula, along
// lines of several slopes (both directions) over a random 24-bit and 8-bit
// page, on every processor feature it needs that this machine has.
TEST(OutputImage, WalkKernelsMatchTheFormula) {
    const int W = 97, H = 140;
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3), gray(static_cast<size_t>(W) * H);
    uint32_t s = 5;
    for (auto &v : rgb) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    for (auto &v : gray) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
    for (auto &v : rgba) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    // There is one row pointer more than there are lines, and it repeats the last line. A kernel
    // can then read the line below without a bounds check, and the formula matches this by
    // limiting y1 to H - 1.
    std::vector<const uint8_t *> rowsRgb(H + 1), rowsGray(H + 1), rowsRgba(H + 1);
    for (int y = 0; y <= H; ++y) {
        rowsRgba[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(std::min(y, H - 1)) * W * 4;
        rowsRgb[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(std::min(y, H - 1)) * W * 3;
        rowsGray[static_cast<size_t>(y)] = gray.data() + static_cast<size_t>(std::min(y, H - 1)) * W;
    }
    // Unlike NaiveReadOut, this has no padding and no limit on x + 1: the kernels are called for
    // points inside the page, and the lines below are chosen to stay there.
    auto formula = [&](const std::vector<uint8_t> &px, int ch, int64_t sx, int64_t sy, int k) {
        const int64_t xi = sx >> kBits, yi = sy >> kBits;
        const int fx = static_cast<int>((sx >> (kBits - 7)) & 127), fy = static_cast<int>((sy >> (kBits - 7)) & 127);
        const int64_t y1 = std::min<int64_t>(yi + 1, H - 1);
        auto P = [&](int64_t y, int64_t x) { return px[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * ch + k]; };
        return static_cast<uint8_t>(((P(yi, xi) * (128 - fx) + P(yi, xi + 1) * fx) * (128 - fy) +
                                     (P(y1, xi) * (128 - fx) + P(y1, xi + 1) * fx) * fy) >> 14);
    };
    struct Line {
        double angle;
        int64_t sx, sy;
    };
    const int64_t one = 65536;
    const Line lines[] = {{2.0, 3 * one + 16547, 5 * one + 3171}, {-7.0, 1 * one + 99, 20 * one + one - 1},
                          {0.0, 0, 0}, {0.3, one + one / 2, 20 * one + 22400}, {-2.0, 3 * one + 16547, 5 * one + 3171},
                          {45.0, 2 * one + 777, 130 * one + 40000}, {-45.0, 5 * one + 31, 2 * one + 12345},
                          // the contiguous groups of the 24-bit kernels: floor y steady, changing once or
                          // twice in a group, floor x repeating, at both signs
                          {0.6, 2 * one + 40000, 60 * one + 65000}, {-0.6, one + 5, 60 * one + 100},
                          {5.0, 3 * one + 1234, 60 * one + 777}, {-5.0, 2 * one + 60000, 30 * one + 65535},
                          {10.0, 2 * one + 3, 80 * one + 64000}, {-10.0, one + 30000, 20 * one + 12}};
    // output R, G, B from source B, G, R, and in the same order
    const int32_t orders[2][3] = {{2, 1, 0}, {0, 1, 2}};
    for (const int32_t *order : orders)
    for (const Line &l : lines) {
        const int64_t cq = Step(std::cos(l.angle * 0.01745329));
        const int64_t sq = Step(std::sin(-l.angle * 0.01745329));
        const int32_t n = 85;   // floor x stays within 0 .. W - 3
        std::vector<uint8_t> out(static_cast<size_t>(n) * 3 + 16, 0xEE);
        // src is looked at just for 4-byte pixels; with three channels the rgb page is compared.
        // ord replaces the channel order of the loop when it is given.
        auto check24 = [&](int32_t done, const char *name, const std::vector<uint8_t> &src = {}, int ch = 3,
                           const int32_t *ord = nullptr) {
            // A kernel works in groups and returns how many points it finished, leaving the rest
            // to its caller. Fewer than 8 may be left over, so at least 78 of the 85 have to be
            // done.
            EXPECT_GT(done, n - 8) << name;
            int diff = 0;
            for (int32_t i = 0; i < done; ++i)
                for (int k = 0; k < 3; ++k)
                    diff += out[static_cast<size_t>(i) * 3 + k] !=
                            formula(ch == 3 ? rgb : src, ch, l.sx + i * cq, l.sy + i * sq, (ord ? ord : order)[k]);
            EXPECT_EQ(diff, 0) << name << " angle " << l.angle << " order " << order[0];
            // The byte after the last finished point must still hold the fill. The extra 16 bytes
            // of the buffer leave room for this check even when all 85 points are done.
            EXPECT_EQ(out[static_cast<size_t>(done) * 3], 0xEE) << name << ": nothing past the points done";
        };
        if (qxCpuHas(QXCpu::SSSE3)) {
            check24(coBilinear24Ssse3(rowsRgb.data(), l.sx, l.sy, cq, sq, n, out.data(), order), "ssse3");
            // The fill is renewed before each kernel. Bytes left by the one before would make the
            // check past the end fail, or hide points that were not written.
            std::fill(out.begin(), out.end(), 0xEE);
            const int32_t done = coBilinear8Ssse3(rowsGray.data(), l.sx, l.sy, cq, sq, n, out.data());
            EXPECT_GT(done, n - 8);
            int diff = 0;
            for (int32_t i = 0; i < done; ++i) diff += out[static_cast<size_t>(i)] != formula(gray, 1, l.sx + i * cq, l.sy + i * sq, 0);
            EXPECT_EQ(diff, 0) << "gray angle " << l.angle;
            EXPECT_EQ(out[static_cast<size_t>(done)], 0xEE);
        }
        if (qxCpuHas(QXCpu::AVX2)) {
            std::fill(out.begin(), out.end(), 0xEE);
            check24(coBilinear24Avx2(rowsRgb.data(), l.sx, l.sy, cq, sq, n, out.data(), order), "avx2");
            // 4-byte pixels to 3 bytes, the order as given and skipping a leading alpha byte
            const int32_t argb[3] = {1, 2, 3};
            for (const int32_t *ord : {order, argb}) {
                std::fill(out.begin(), out.end(), 0xEE);
                const int32_t done = coBilinear32To24Avx2(rowsRgba.data(), l.sx, l.sy, cq, sq, n, out.data(), ord);
                if (cq > 0 && cq <= one)
                    check24(done, "avx2 4-byte", rgba, 4, ord);
                else
                    EXPECT_EQ(done, 0) << "4-byte kernel takes no walk with cq outside (0, 1]";
            }
        }
    }
}

// The vector and scalar walks against the formula: gray and colour, both
// channel orders, every output turn, windows running past the right and
// bottom edges (the last source columns are read by the edge loops).
TEST(OutputImage, VectorAndScalarWalksMatchTheFormula) {
    const int W = 301, H = 260;
    struct Case {
        int ch, seq, rot;
        double a;
    };
    const Case cases[] = {{3, 1, 0, 2.0},  {3, 3, 0, -7.5}, {3, 1, 90, 0.5}, {3, 3, 180, 2.0}, {3, 1, 270, -3.0},
                          {3, 1, 0, 33.0}, {1, 0, 0, 2.0},  {1, 0, 0, -0.4}, {1, 0, 90, 7.0}, {1, 0, 180, -2.0},
                          {1, 0, 270, 0.0},
                          // both signs of the same turn, and the largest skew the engine measures
                          {3, 1, 0, -2.0}, {3, 1, 0, 45.0}, {3, 3, 0, -45.0}, {1, 0, 0, 45.0}, {1, 0, 0, -45.0},
                          {3, 1, 90, -45.0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> src(static_cast<size_t>(W) * H * c.ch);
        uint32_t s = 7;
        for (auto &v : src) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
        std::vector<const uint8_t *> rows(H);
        for (int y = 0; y < H; ++y) rows[static_cast<size_t>(y)] = src.data() + static_cast<size_t>(y) * W * c.ch;
        const int X0 = -9, Y0 = 30, nX = 325, nY = 250;   // past column W-1 and line H-1
        const bool swap = c.rot == 90 || c.rot == 270;
        const int outW = swap ? nY : nX, outH = swap ? nX : nY;
        const uint8_t pad[3] = {11, 22, 33};
        // One reference, in window order and before any output turn, serves the vector and the
        // scalar pass, so both are held to the same pixels.
        const auto ref = NaiveReadOut(src, W, H, c.ch, c.a, X0, Y0, nX, nY, pad);
        for (bool vectors : {true, false}) {
            qxCpuUseVectors(vectors);
            Side sd;
            sd.bg.PaddedColorR = pad[0], sd.bg.PaddedColorG = pad[1], sd.bg.PaddedColorB = pad[2];
            sd.out.dOutAngleA = c.a;
            sd.out.nRotateAngle = c.rot;
            sd.out.OutWidth = outW;
            sd.out.OutHeight = outH;
            sd.out.CropPosX_Beg = X0;
            sd.out.CropPosX_End = X0 + nX;
            sd.out.CropPosY_Beg = Y0;
            sd.out.CropPosY_End = Y0 + nY;
            std::vector<uint8_t> dst(static_cast<size_t>(outW) * outH * c.ch, 0xEE);
            const int32_t r = cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, rows.data(), dst.data(), 8,
                                                c.ch, c.ch == 1 ? 0 : 1, c.ch, c.seq, W, H, W * c.ch, outW * c.ch, nullptr, nullptr,
                                                nullptr, nullptr, 0, 0, nullptr);
            // The vector switch is global, so it goes back on before the assertion. ASSERT_EQ
            // leaves the test function when it fails, and later tests would then run without
            // vectors.
            qxCpuUseVectors(true);
            ASSERT_EQ(r, 1);
            const uint8_t gpad = coGrayOf(pad[0], pad[1], pad[2]);
            int diff = 0;
            for (int j = 0; j < nY; ++j)
                for (int i = 0; i < nX; ++i) {
                    int x = i, y = j;
                    // These lines turn a window position into its place in the output, the same
                    // mapping that RotationCasesAgainstDirectReadOut checks on a small page.
                    if (c.rot == 90) x = outW - 1 - j, y = i;
                    if (c.rot == 180) x = outW - 1 - i, y = outH - 1 - j;
                    if (c.rot == 270) x = j, y = outH - 1 - i;
                    const uint8_t *o = &dst[(static_cast<size_t>(y) * outW + x) * c.ch];
                    const uint8_t *e = &ref[(static_cast<size_t>(j) * nX + i) * 3];
                    if (c.ch == 1) {
                        // The formula writes the padding as three different values, while a gray
                        // source pixel gives three equal ones. The comparison therefore tells
                        // padding from page without error, and padding is expected as the gray of
                        // the pad colour.
                        const bool padded = e[0] == pad[0] && e[1] == pad[1] && e[2] == pad[2];
                        diff += o[0] != (padded ? gpad : e[0]);
                    } else {
                        for (int k = 0; k < 3; ++k) diff += o[k] != e[c.seq == 3 ? 2 - k : k];
                    }
                }
            EXPECT_EQ(diff, 0) << "ch " << c.ch << " seq " << c.seq << " rot " << c.rot << " angle " << c.a
                               << " vectors " << vectors;
        }
    }
}

// A window as wide as a 600-dpi A4 page's long side, slightly turned:
// thin vertical marks across the page and one horizontal rule must land
// where the exact rotation puts them, within a quarter pixel everywhere
// (the walk's steps are neither shortened nor lengthened by their fixed
// point). Scalar and vector walks alike.
TEST(OutputImage, TurnedWindowKeepsContentInPlaceAcrossAWidePage) {
    const int W = 7100, H = 400, X0 = 0, nX = 7016, Y0 = 140, nY = 120, paper = 230;
    std::vector<uint8_t> src(static_cast<size_t>(W) * H, static_cast<uint8_t>(paper));
    const int rule = 200;
    std::vector<int> marks;
    // This gives marks at 40, 1037 and so on up to 6022. The one added at 7000 is close to the
    // right end of the 7016-wide window, where an error in the step has grown largest.
    for (int m = 40; m < W - 100; m += 997) marks.push_back(m);
    marks.push_back(7000);
    auto put = [&](int x, int y, int v) { src[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(v); };
    // The profile 130, 30, 130 is ink of 100, 200, 100 on paper of 230. It is symmetric, so the
    // centroid of the ink is exactly the mark's own column.
    for (int y = 0; y < H; ++y)
        for (int m : marks) put(m - 1, y, 130), put(m, y, 30), put(m + 1, y, 130);
    for (int x = 0; x < W; ++x) put(x, rule - 1, 130), put(x, rule, 30), put(x, rule + 1, 130);
    std::vector<const uint8_t *> rows(H);
    for (int y = 0; y < H; ++y) rows[static_cast<size_t>(y)] = src.data() + static_cast<size_t>(y) * W;
    for (double a : {0.3, -0.3, 0.15}) {
        const double r = a * 0.01745329, c = std::cos(r), sn = std::sin(r);
        for (bool vectors : {true, false}) {
            qxCpuUseVectors(vectors);
            Side sd;
            sd.out.dOutAngleA = a;
            sd.out.OutWidth = nX;
            sd.out.OutHeight = nY;
            sd.out.CropPosX_Beg = X0;
            sd.out.CropPosX_End = X0 + nX;
            sd.out.CropPosY_Beg = Y0;
            sd.out.CropPosY_End = Y0 + nY;
            std::vector<uint8_t> dst(static_cast<size_t>(nX) * nY);
            const int32_t res = cdcGetOutputImage(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, rows.data(), dst.data(),
                                                  8, 1, 0, 1, 0, W, H, W, nX, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                                  nullptr);
            qxCpuUseVectors(true);
            ASSERT_EQ(res, 1);
            auto ink = [&](int i, int j) { return paper - dst[static_cast<size_t>(j) * nX + i]; };
            double worst = 0;
            // Vertical marks: the ink centroid along output rows.
            for (int j : {0, nY / 2, nY - 1})
                for (int m : marks) {
                    // This solves source x = X cos + Y sin for X. At 0.3 degree the mark at 7000
                    // is expected in the first output row at about 6999.36: the 140 lines above
                    // the window shift it by 0.73, and the division by the cosine gives back 0.1.
                    const double want = (m - sn * (Y0 + j)) / c - X0;
                    // Near the crossing the rule's ink would fall into the 11 pixels that are
                    // summed and pull the centroid away from the mark, so rows within 8 lines of
                    // it are left out.
                    if (std::fabs((rule + sn * (X0 + want)) / c - Y0 - j) < 8) continue;   // crossing the rule
                    double s0 = 0, s1 = 0;
                    for (int i = static_cast<int>(want) - 5; i <= static_cast<int>(want) + 5; ++i)
                        s0 += ink(i, j), s1 += static_cast<double>(i) * ink(i, j);
                    // The check comes before the division by s0. It also catches a mark that is
                    // missing from the place where it should be.
                    ASSERT_GT(s0, 0) << a << " mark " << m;
                    worst = std::max(worst, std::fabs(s1 / s0 - want));
                }
            // The rule: the ink centroid down output columns.
            for (int i = 100; i < nX; i += 700) {
                const double want = (rule + sn * (X0 + i)) / c - Y0;
                double s0 = 0, s1 = 0;
                for (int j = std::max(0, static_cast<int>(want) - 5); j <= std::min(nY - 1, static_cast<int>(want) + 5); ++j)
                    s0 += ink(i, j), s1 += static_cast<double>(j) * ink(i, j);
                ASSERT_GT(s0, 0) << a << " column " << i;
                worst = std::max(worst, std::fabs(s1 / s0 - want));
            }
            EXPECT_LT(worst, 0.25) << "angle " << a << " vectors " << vectors;
        }
    }
}

}  // namespace

namespace {

/* ---- Output with the bottom background switch ---- */

TEST(OutputBgSwitch, RectangleModePadsOutsideTheDocument) {
    const int W = 200, H = 150;
    Page pg(W, H, 180);
    Side sd;
    sd.info.doDetectDocCutCorners = 1;
    sd.bg.PaddedColorR = sd.bg.PaddedColorG = sd.bg.PaddedColorB = 7;
    sd.doc.nDocOriginX = 40;
    sd.doc.nDocOriginY = 30;
    sd.doc.nDocWidth = 100;
    sd.doc.nDocHeight = 80;
    // A window with a 20-pixel margin around the document.
    sd.out.OutWidth = 140;
    sd.out.OutHeight = 120;
    sd.out.CropPosX_Beg = 20;
    sd.out.CropPosX_End = 160;
    sd.out.CropPosY_Beg = 10;
    sd.out.CropPosY_End = 130;
    std::vector<uint8_t> dst(140 * 120);
    ASSERT_EQ(cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1,
                                            0, 1, 0, W, H, W, 140, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 140; ++x) {
            const bool inside = x >= 20 && x < 120 && y >= 20 && y < 100;
            ASSERT_EQ(dst[static_cast<size_t>(y) * 140 + x], inside ? 180 : 7) << x << "," << y;
            ASSERT_EQ(sd.out.pbyOutMaskROI[static_cast<size_t>(y) * 140 + x], inside ? 255 : 0) << x << "," << y;
        }
    // Document-colour padding repaints what the document test padded, too
    // (at 100 dpi, so the page is large enough for colour detection).
    sd.bg.DoPadColor = 2;
    // At 100 dpi the 200 x 150 page measures 2 x 1.5 inches; at 300 dpi it would be just 0.67 x
    // 0.5.
    sd.in.XResolution = sd.in.YResolution = 100;
    int32_t flag = 0;
    uint8_t pad[3];
    ASSERT_EQ(cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1,
                                            0, 1, 0, W, H, W, 140, pad, &flag, nullptr, nullptr, 0, 0, nullptr),
              1);
    EXPECT_EQ(flag, 1);
    for (int x = 0; x < 140; x += 5) EXPECT_LE(std::abs(dst[static_cast<size_t>(5) * 140 + x] - pad[0]), 6);
}

TEST(OutputBgSwitch, LinePairVoteKeepsNarrowGapsAndPadsWideBackground) {
    // 300 dpi: the vote looks at 15 neighbours 2 pixels apart on each side.
    const int W = 400, H = 60;
    Page pg(W, H, 200);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < 150; ++x) pg.px[static_cast<size_t>(y) * W + x] = 40;   // wide background
        for (int x = 250; x < 253; ++x) pg.px[static_cast<size_t>(y) * W + x] = 40; // narrow gap in the document
    }
    Side sd;
    sd.info.doDetectDocCutCorners = 1;
    std::vector<int32_t> bgLine(2 * W, 40);
    sd.bg.IsLinePairA = 1;
    sd.bg.pBgLineA = bgLine.data();
    sd.bg.nBgLineSizeA = W;
    sd.bg.BackgroundLumDiffA = 10;
    std::vector<uint8_t> edge(static_cast<size_t>(W) * 4, 0);
    sd.info.pEdgeOrigin = edge.data();
    sd.info.nEdgeWidthStep = W;
    sd.info.SampleWidth = W / 3;
    sd.info.SampleHeight = 1;
    sd.out.OutWidth = W;
    sd.out.OutHeight = H;
    sd.out.CropPosX_End = W;
    sd.out.CropPosY_End = H;
    std::vector<uint8_t> dst(static_cast<size_t>(W) * H);
    ASSERT_EQ(cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1,
                                            0, 1, 0, W, H, W, W, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
    // The vote reaches 30 columns to each side. From column 60 it sees 30 to 90, all background.
    // From column 251 the nearest neighbours are 249 and 253, already outside the three-column
    // gap, so every one it sees is document.
    const uint8_t *m = sd.out.pbyOutMaskROI + static_cast<size_t>(30) * W;
    EXPECT_EQ(m[60], 0) << "inside a wide stretch of background: padded";
    EXPECT_EQ(m[251], 255) << "a narrow background-coloured gap inside the document survives";
    EXPECT_EQ(m[300], 255) << "document";
    // Rows of the sample: the edge map decides (0 -> vote, non-zero -> document).
    edge[60 / 3] = 0x40;
    ASSERT_EQ(cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1,
                                            0, 1, 0, W, H, W, W, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
    EXPECT_EQ(sd.out.pbyOutMaskROI[60], 255);
    EXPECT_EQ(sd.out.pbyOutMaskROI[90], 0);
    // At 4800 dpi the vote reaches 0.0003 x 4800^2 = 6912 columns: it stays inside the column map.
    sd.in.XResolution = sd.in.YResolution = 4800;
    ASSERT_EQ(cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8, 1,
                                            0, 1, 0, W, H, W, W, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr),
              1);
}

}  // namespace

namespace {

// A 300 x 90 page of 200 with N = 30 kept lines of background (40) below
// it, its 100-dpi samples and edge planes (the infrared one behind the
// luminance one) set up for the bottom-image pass of the background switch.
struct BottomPass {
    // The sample planes have 30 rows for the page and 40 spare ones. The bottom pass needs the
    // spare rows, as it adds the samples of the kept lines below the page's own.
    static constexpr int W = 300, H = 90, N = 30, sw = W / 3, rows = H / 3 + 40;
    Page pg{W, H, 200};
    std::vector<uint8_t> next = std::vector<uint8_t>(static_cast<size_t>(W) * N, 40);
    std::vector<int32_t> bgLine = std::vector<int32_t>(2 * W, 40);
    std::vector<uint8_t> org = std::vector<uint8_t>(static_cast<size_t>(sw) * rows), lum = org;
    std::vector<uint8_t> edge = std::vector<uint8_t>(static_cast<size_t>(sw + 32) * (rows + 32) * 2);
    std::vector<uint8_t> dst = std::vector<uint8_t>(static_cast<size_t>(W) * (H + N));
    Side sd;
    // The records are given pointers into the vectors of this same object, so it must stay where
    // it was built. Side holds a unique_ptr and has its own destructor, which already rules out
    // copying and moving.
    BottomPass() {
        sd.bg.IsLinePairA = 1;
        sd.bg.pBgLineA = bgLine.data();
        sd.bg.nBgLineSizeA = W;
        sd.bg.BackgroundLumDiffA = 10;
        sd.in.pTopImageANext = next.data();
        sd.in.nTopImageANextLines = N;
        sd.info.pSmpImageOrg = org.data();
        sd.info.pSmpImageLum = lum.data();
        sd.info.nSmpWidthStep = sw;
        // Each edge plane has a border of 16 bytes on every side, and the origin points past it.
        // The buffer is 132 x 102 x 2 = 26928 bytes, so the infrared origin is the same spot 13464
        // bytes further on.
        sd.info.pEdgeOrigin = edge.data() + static_cast<size_t>(16) * (sw + 32) + 16;
        sd.info.pIREdgeOrigin = sd.info.pEdgeOrigin + edge.size() / 2;
        sd.info.nEdgeWidthStep = sw + 32;
        sd.info.SampleWidth = sw;
        sd.info.SampleHeight = H / 3;
        sd.info.SmpHeightExtra = 40;
        sd.info.SampleResolution = 100;
        sd.out.OutWidth = W;
        sd.out.OutHeight = H + N;
        sd.out.CropPosX_End = W;
        sd.out.CropPosY_End = H + N;
    }
    int32_t Run(const uint8_t *ir = nullptr, uint8_t *irDst = nullptr) {
        return cdcGetOutputImageWithBgSwitch(&sd.bg, &sd.in, &sd.info, &sd.doc, &sd.out, pg.rows.data(), dst.data(), 8,
                                             1, 0, 1, 0, W, H, W, W, nullptr, nullptr, ir, irDst, ir ? W : 0,
                                             ir ? W : 0, nullptr);
    }
};

TEST(OutputBgSwitch, BottomImageExtendsTheSampleRows) {
    constexpr int W = BottomPass::W, H = BottomPass::H, N = BottomPass::N;
    BottomPass b;
    b.sd.info.nLastImageBottomPosA = 5;
    ASSERT_EQ(b.Run(), 1);
    // The 30 kept lines give 10 sample rows: the height goes from 30 to 40 and the spare rows from
    // 40 to 30. The sum has to stay 70, the rows the buffers really have.
    EXPECT_EQ(b.sd.info.SampleHeight, H / 3 + N / 3);
    EXPECT_EQ(b.sd.info.SmpHeightExtra, 40 - N / 3);
    EXPECT_EQ(b.sd.info.nLastImageBottomPosA, 5 - N) << "lowered by the next-top lines";
    // The kept lines below the page are background: their output rows are padded.
    EXPECT_EQ(b.dst[static_cast<size_t>(H + N - 5) * W + 150], 0);
}

// The infrared half of the edge plane is left uncleared when the page had no
// infrared sample: the bottom pass's infrared edges start from clear rows
// whatever that half held.
TEST(OutputBgSwitch, BottomInfraredEdgesIgnoreWhatTheHalfHeld) {
    constexpr int W = BottomPass::W, H = BottomPass::H, N = BottomPass::N;
    std::vector<uint8_t> nextIR(static_cast<size_t>(W) * N, 200), ir(static_cast<size_t>(W) * H, 200);
    std::vector<uint8_t> irDst(static_cast<size_t>(W) * (H + N));
    BottomPass clear, stale;
    for (BottomPass *b : {&clear, &stale}) {
        // A brighter patch in the kept lines, in gray and in infrared, gives the bottom pass real
        // edges to find. On flat lines the two runs could agree simply because there was nothing
        // to merge.
        for (int y = 0; y < N; ++y)
            for (int x = 120; x < 180; ++x)
                b->next[static_cast<size_t>(y) * W + x] = nextIR[static_cast<size_t>(y) * W + x] = 220;
        b->sd.in.HasIRImageA = 1;
        b->sd.in.pTopIRImageANext = nextIR.data();
    }
    const auto half = static_cast<ptrdiff_t>(clear.edge.size() / 2);
    // The two objects differ in nothing but this half, so any difference in the results comes from
    // reading what was left there.
    std::fill(stale.edge.begin() + half, stale.edge.end(), uint8_t{0xFF});
    for (BottomPass *b : {&clear, &stale}) {
        ASSERT_EQ(b->Run(ir.data(), irDst.data()), 1);
        EXPECT_EQ(b->sd.info.SampleHeight, H / 3 + N / 3);
    }
    // Just the first half is compared, the luminance plane into which the edges are merged. The
    // second half was different from the start.
    EXPECT_TRUE(std::equal(clear.edge.begin(), clear.edge.begin() + half, stale.edge.begin()))
        << "the merged edge rows do not depend on the stale infrared half";
    EXPECT_EQ(clear.dst, stale.dst);
}

}  // namespace

namespace {

TEST(OutputBuffer, GrownThroughTheLibraryAllocator) {
    uint8_t *buf = nullptr;
    // A null pointer is a valid start and means there is no block yet. The function takes the
    // address of the pointer because growing may move the block.
    ASSERT_TRUE(coEnsureOutputBuffer(&buf, size_t{16}));
    ASSERT_NE(buf, nullptr);
    std::memset(buf, 7, 16);
    ASSERT_TRUE(coEnsureOutputBuffer(&buf, size_t{1} << 20));
    EXPECT_EQ(buf[15], 7) << "the contents move with the block";
    buf[(size_t{1} << 20) - 1] = 1;  // the whole size is usable (ASan checks)
    uint8_t *keep = buf;
    EXPECT_FALSE(coEnsureOutputBuffer(&buf, std::nullopt)) << "an overflowed size is refused";
    // After a refusal the old block is still there and still belongs to the caller, who has to
    // release it as usual.
    EXPECT_EQ(buf, keep);
    FreeMemory(buf);
}

}  // namespace
