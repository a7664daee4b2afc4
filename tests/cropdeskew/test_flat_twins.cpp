// The contiguous-buffer twins of the engine's whole-image entries give the
// row-pointer versions' results on the same page: the detect-only pipeline,
// the bad-pixel repair and the read-out (with requested lines given apart,
// and with a requested-lines buffer that has no lines).
#include <gtest/gtest.h>

#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

// The shared small scan at 200 dpi, its document's corners cut.
qxtest::SheetScan Page(bool colour, double angle) {
    qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(200, colour, angle);
    sp.cutCornerIn = 0.15;
    return qxtest::MakeSheetScan(sp);
}

struct Info {
    int r = 0;
    long type = -1, ox = -1, oy = -1, w = -1, h = -1, corners = -1;
    float angle = -99;
    CDCBadPixelReport report{};
    bool operator==(const Info &o) const {
        return r == o.r && type == o.type && ox == o.ox && oy == o.oy && w == o.w && h == o.h &&
               corners == o.corners && angle == o.angle && report.nBadPixelsCount == o.report.nBadPixelsCount;
    }
};

Info DetectOnly(const qxtest::SheetScan &s, long cutCorners, bool flat) {
    Info i;
    const long seq = s.channels == 3 ? 1 : 0;
    const auto rows = s.rows();
    i.r = flat ? QXCropDeskewInfo(0, 0, 1, 30, 0, 0, 0, 0, 0, cutCorners, 0, s.pixels.data(), 8, s.channels, seq,
                                  s.width, s.height, s.stride, s.dpi, s.dpi, nullptr, 0, &i.report, &i.type, &i.angle,
                                  &i.ox, &i.oy, &i.w, &i.h, &i.corners)
               : QXCropDeskewInfo_2D(0, 0, 1, 30, 0, 0, 0, 0, 0, cutCorners, 0, rows.data(), 8, s.channels, seq,
                                     s.width, s.height, s.stride, s.dpi, s.dpi, nullptr, 0, &i.report, &i.type,
                                     &i.angle, &i.ox, &i.oy, &i.w, &i.h, &i.corners);
    return i;
}

TEST(FlatTwins, DetectOnlyGivesTheRowPointerResult) {
    struct Case {
        const char *what;
        bool colour;
        double angle;
        long cutCorners;
    } cases[] = {
        {"gray, level", false, 0.0, 0},
        {"colour, turned, cut corners asked", true, 2.5, 1},
    };
    for (const Case &c : cases) {
        const qxtest::SheetScan s = Page(c.colour, c.angle);
        cdcResetCDC();
        const Info rows = DetectOnly(s, c.cutCorners, false);
        const Info flat = DetectOnly(s, c.cutCorners, true);
        EXPECT_EQ(rows.r, 1) << c.what;
        EXPECT_GT(rows.w, 0) << c.what;
        EXPECT_TRUE(rows == flat) << c.what;
    }
    // Its own refusals write nothing.
    Info none;
    EXPECT_EQ(QXCropDeskewInfo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 8, 1, 0, 10, 10, 10, 200, 200, nullptr, 0,
                               nullptr, &none.type, &none.angle, &none.ox, &none.oy, &none.w, &none.h, &none.corners),
              -2);
    EXPECT_EQ(none.w, -1);
    EXPECT_EQ(none.angle, -99);
}

TEST(FlatTwins, BadPixelRepairGivesTheRowPointerResult) {
    // A gray page with two stuck sensor columns, dark and bright, through
    // text and paper alike.
    qxtest::SheetScan s = Page(false, 0.0);
    for (int y = 0; y < s.height; ++y) {
        s.pixels[static_cast<size_t>(y) * s.stride + 301] = 0;
        s.pixels[static_cast<size_t>(y) * s.stride + 402] = 255;
    }
    const auto rows = s.rows();
    std::vector<uint8_t> a(s.pixels.size()), b(s.pixels.size());
    long na = -1, nb = -1;
    EXPECT_EQ(QXFillBadPixel_2D(1, 40, rows.data(), a.data(), 8, 1, 0, s.width, s.height, s.stride, s.stride, s.dpi,
                                s.dpi, &na),
              1);
    EXPECT_EQ(QXFillBadPixel(1, 40, s.pixels.data(), b.data(), 8, 1, 0, s.width, s.height, s.stride, s.stride, s.dpi,
                             s.dpi, &nb),
              1);
    EXPECT_EQ(na, nb);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(QXFillBadPixel(1, 40, nullptr, b.data(), 8, 1, 0, s.width, s.height, s.stride, s.stride, s.dpi, s.dpi,
                             &nb),
              -2);
    EXPECT_EQ(QXFillBadPixel(1, 40, s.pixels.data(), b.data(), 8, 1, 0, s.width, 0, s.stride, s.stride, s.dpi, s.dpi,
                             &nb),
              -2);
}

struct ReadOut {
    int strip = 0, read = 0;
    long w = 0, h = 0, outW = -1, outH = -1;
    std::vector<uint8_t> out;
};

// The strip analysis on the first `lines` lines, then the read-out with the
// requested lines: row pointers, or flat buffers (the requested lines
// apart, or `reqBuffer` without lines when `dropReq`).
ReadOut StripAndRead(const qxtest::SheetScan &s, long lines, bool flat, bool dropReq = false) {
    ReadOut r;
    cdcResetCDC();
    CDCContParam p = qxtest::CropDeskewParam(false);
    CDCContSideParam sp{};
    const auto rows = s.rows();
    CDCBadPixelReport bad{1, 0};
    float angle = 0;
    long request = 0;
    r.strip = QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, s.channels, 0, s.width, lines, s.stride, s.dpi, s.dpi,
                                  nullptr, 0, &bad, &angle, &request, nullptr, nullptr, &r.w, &r.h);
    if (r.strip < 1) return r;
    long req = std::min<long>(request, s.height - lines);
    if (dropReq) req = 0;
    const long bpl = r.w * s.channels;
    r.out.assign(static_cast<size_t>(bpl * r.h), 0);
    long pad[3];
    const uint8_t *reqFlat = s.pixels.data() + static_cast<size_t>(lines) * s.stride;
    r.read = flat ? QXReadCDCImage(s.pixels.data(), req > 0 || dropReq ? reqFlat : nullptr, r.out.data(), pad, 8,
                                   s.channels, 0, 0, s.width, lines, req, s.stride, bpl, nullptr, nullptr, nullptr,
                                   nullptr, 0, 0, nullptr, nullptr, &r.outW, &r.outH, nullptr)
                  : QXReadCDCImage_2D(rows.data(), req > 0 ? rows.data() + lines : nullptr, r.out.data(), pad, 8,
                                      s.channels, 0, 0, s.width, lines, req, s.stride, bpl, nullptr, nullptr, nullptr,
                                      nullptr, 0, 0, nullptr, nullptr, &r.outW, &r.outH, nullptr);
    return r;
}

TEST(FlatTwins, ReadOutGivesTheRowPointerResult) {
    const qxtest::SheetScan s = Page(false, 1.5);
    const long lines = s.height * 2 / 3;
    struct Case {
        const char *what;
        bool dropReq;
    } cases[] = {
        {"requested lines apart", false},
        {"requested-lines buffer without lines", true},
    };
    for (const Case &c : cases) {
        const ReadOut rows = StripAndRead(s, lines, false, c.dropReq);
        const ReadOut flat = StripAndRead(s, lines, true, c.dropReq);
        ASSERT_GE(rows.strip, 1) << c.what;
        EXPECT_EQ(rows.read, 1) << c.what;
        EXPECT_EQ(flat.read, rows.read) << c.what;
        EXPECT_EQ(flat.outW, rows.outW) << c.what;
        EXPECT_EQ(flat.outH, rows.outH) << c.what;
        EXPECT_TRUE(flat.out == rows.out) << c.what;
    }
    long w = 0, h = 0;
    EXPECT_EQ(QXReadCDCImage(nullptr, nullptr, nullptr, nullptr, 8, 1, 0, 0, 10, 10, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr, 0, 0, nullptr, nullptr, &w, &h, nullptr),
              -2);
    cdcResetCDC();
}

}  // namespace
