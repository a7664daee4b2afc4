// The contiguous-buffer twins of the engine's whole-image entries give the
// row-pointer versions' results on the same page: the bad-pixel repair and
// the read-out (with requested lines given apart, and with a requested-lines
// buffer that has no lines).
#include <gtest/gtest.h>

#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

// The shared small scan at 200 dpi, its document's corners cut.
qxtest::SheetScan Page(bool colour, double angle) {
    qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(200, colour, angle);
    sp.cutCornerIn = 0.15;
    return qxtest::MakeSheetScan(sp);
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
