// The infrared plane of a sheet-fed page through the strip analysis and the
// read-out: it comes out deskewed and cropped with exactly the geometry of
// the visible image (the gray version of the page as its infrared plane
// gives the gray read-out), with the infrared padding value where the
// output has no source, and a side that changes its infrared use, or drops
// the plane it works with, is refused.
//
// In the engine's infrared plane the scanner backing is bright (176 and
// above) and the document dark, so the plane made from a page here is its
// gray version turned over: 255 - gray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "pipeline/pipeline.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

// An 8-bit plane with its own line length, wider than the page.
struct Plane {
    long stride = 0;
    std::vector<uint8_t> bytes;
    const uint8_t *at(long y) const { return bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
};

Plane InfraredOf(const qxtest::SheetScan &s, long extra = 13) {
    Plane p;
    p.stride = s.width + extra;
    p.bytes.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(s.height), 0xA5);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t *px = s.pixels.data() + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * s.channels;
            p.bytes[static_cast<size_t>(y) * static_cast<size_t>(p.stride) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(255 - (s.channels == 1 ? px[0] : (612 * px[0] + 1202 * px[1] + 233 * px[2]) >> 11));
        }
    return p;
}

Plane ConstantPlane(const qxtest::SheetScan &s, uint8_t v) {
    Plane p;
    p.stride = s.width + 7;
    p.bytes.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(s.height), v);
    return p;
}

// A 3 x 3.6 inch document (or the one given) on a dark backing.
qxtest::SheetScan Page(double angle, bool colour = false, int dpi = 200, bool text = true, double docW = 3.0,
                       double docH = 3.6, double left = 0.6, double top = 0.7) {
    return qxtest::MakeSheetScan({.dpi = dpi,
                                  .scanWidthIn = 4.2,
                                  .scanHeightIn = 5.0,
                                  .docWidthIn = docW,
                                  .docHeightIn = docH,
                                  .docLeftIn = left,
                                  .docTopIn = top,
                                  .angleDeg = angle,
                                  .backing = 30,
                                  .colour = colour,
                                  .text = text,
                                  .seed = 11});
}

CDCContParam Param(bool pageMode) { return qxtest::CropDeskewParam(pageMode); }

struct Out {
    int strip = 0, read = 0;
    long w = 0, h = 0, request = 0, outW = 0, outH = 0;
    uint8_t irPad = 0;
    std::vector<uint8_t> image, ir;
};

// Strip analysis of the first `lines` lines (the whole page when 0) with an
// optional infrared plane, then the read-out with the requested lines
// apart and, when `irOut`, an infrared output of its own line length.
Out RunSide(const qxtest::SheetScan &s, const Plane *ir, long lines = 0, bool irOut = true, uint32_t addFlags = 0,
           void (*tune)(CDCContParam &) = nullptr) {
    Out r;
    cdcResetCDC();
    const bool pageMode = lines == 0;
    if (pageMode) lines = s.height;
    CDCContParam p = Param(pageMode);
    p.flags |= addFlags;
    if (tune) tune(p);
    CDCContSideParam sp{};
    const auto rows = s.rows();
    CDCBadPixelReport bad{1, 0};
    float angle = 0;
    r.strip = QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, s.channels, s.channels == 3 ? 1 : 0, s.width, lines,
                                  s.stride, s.dpi, s.dpi, ir ? ir->bytes.data() : nullptr, ir ? ir->stride : 0, &bad,
                                  &angle, &r.request, nullptr, nullptr, &r.w, &r.h);
    if (r.strip < 1) return r;
    const long req = std::min<long>(r.request, s.height - lines);
    const long bpl = r.w * s.channels;
    const long irBpl = r.w + 5;
    r.image.assign(static_cast<size_t>(bpl * r.h), 0);
    r.ir.assign(static_cast<size_t>(irBpl * r.h), 0);
    long pad[3];
    const int seq = s.channels == 3 ? 1 : 0;
    r.read = QXReadCDCImage_2D(rows.data(), req > 0 ? rows.data() + lines : nullptr, r.image.data(), pad, 8,
                               s.channels, seq, seq, s.width, lines, std::max(0L, req), s.stride, bpl,
                               ir ? ir->bytes.data() : nullptr, ir && req > 0 ? ir->at(lines) : nullptr,
                               irOut ? r.ir.data() : nullptr, &r.irPad, ir ? ir->stride : 0, irOut ? irBpl : 0,
                               nullptr, nullptr, &r.outW, &r.outH, nullptr);
    // Close the infrared lines up to the output width.
    std::vector<uint8_t> packed(static_cast<size_t>(std::max(0L, r.outW * r.outH)));
    for (long y = 0; y < r.outH; ++y)
        std::memcpy(packed.data() + y * r.outW, r.ir.data() + y * irBpl, static_cast<size_t>(r.outW));
    r.ir.swap(packed);
    std::vector<uint8_t> img(static_cast<size_t>(std::max(0L, r.outW * r.outH * s.channels)));
    for (long y = 0; y < r.outH; ++y)
        std::memcpy(img.data() + y * r.outW * s.channels, r.image.data() + y * bpl,
                    static_cast<size_t>(r.outW * s.channels));
    r.image.swap(img);
    return r;
}

// The largest difference between the gray read-out and the turned-over
// infrared read-out.
int MaxApart(const Out &gray, const Out &ir) {
    int m = 0;
    for (size_t i = 0; i < gray.image.size(); ++i) m = std::max(m, std::abs(gray.image[i] - (255 - ir.ir[i])));
    return m;
}

// The document's paper replaced by a smooth tone (1/12 level a pixel along
// each axis), the page without text: interpolated and whole-pixel samples
// of it lie within a level of each other.
void SmoothPaper(qxtest::SheetScan &s) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint8_t *px = s.pixels.data() + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * s.channels;
            if (px[0] < 200) continue;   // backing and the document's blurred edge stay
            const uint8_t v = static_cast<uint8_t>(std::clamp(120 + (x + y - 200) / 12, 120, 250));
            for (int c = 0; c < s.channels; ++c) px[c] = v;
        }
}

// Unrotated, every output point reads the source at whole pixels, where the
// visible samples and the infrared ones are the same bytes. Turned, the
// visible samples are interpolated and the infrared ones taken at the
// point's pixel: on a smooth page they lie within a level of each other.
TEST(InfraredReadOut, GrayPageAsInfraredGivesTheGrayReadOut) {
    struct Row {
        double angle;
        bool colour;
        long stripIn100;   // strip end in 1/100 inch, 0 for the whole page
        bool smooth;
        int maxApart;
        uint32_t flags = 0;   // added to the strip options
    } rows[] = {{0.0, false, 0, false, 0},  {0.0, true, 0, false, 0},  {0.0, false, 420, false, 0},
                {2.0, false, 0, true, 1},   {-7.0, true, 0, true, 1},  {7.0, false, 400, true, 1},
                {-0.5, false, 430, true, 1},
                // The background-switch read-out (whole pages: where it pads a
                // strip's missing lines the infrared samples stay) and the
                // infrared-edge-only analysis.
                {0.0, false, 0, false, 0, CDCFLAG_DoSwitchBackground}, {2.0, false, 0, true, 1, CDCFLAG_DoSwitchBackground},
                {0.0, true, 0, false, 0, CDCFLAG_nDoUseIREdgeOnly}, {-7.0, false, 430, true, 1, CDCFLAG_nDoUseIREdgeOnly}};
    for (const Row &row : rows) {
        qxtest::SheetScan s = Page(row.angle, row.colour, 200, !row.smooth);
        if (row.smooth) SmoothPaper(s);
        const Plane ir = InfraredOf(s);
        const long lines = row.stripIn100 * s.dpi / 100;
        const Out plain = RunSide(s, nullptr, lines, true, row.flags & ~CDCFLAG_nDoUseIREdgeOnly);
        const Out withIr = RunSide(s, &ir, lines, true, row.flags);
        const std::string what = std::to_string(row.angle) + (row.colour ? " colour " : " gray ") +
                                 std::to_string(row.stripIn100) + " flags " + std::to_string(row.flags);
        ASSERT_EQ(plain.read, 1) << what;
        ASSERT_EQ(withIr.read, 1) << what;
        if (lines > 0 && std::fabs(row.angle) > 5) EXPECT_GT(withIr.request, 0) << what;
        // The plane takes part in the analysis; the plan stays the page's.
        EXPECT_NEAR(static_cast<double>(withIr.outW), static_cast<double>(plain.outW), 0.03 * s.dpi) << what;
        EXPECT_NEAR(static_cast<double>(withIr.outH), static_cast<double>(plain.outH), 0.03 * s.dpi) << what;
        EXPECT_EQ(withIr.irPad, 255) << what;
        // The gray read-out through the same plan: the visible output itself,
        // or its luminance for a colour page.
        Out gray = withIr;
        if (row.colour) {
            gray.image.resize(gray.ir.size());
            for (size_t k = 0; k < gray.image.size(); ++k) {
                const uint8_t *px = withIr.image.data() + 3 * k;
                gray.image[k] = static_cast<uint8_t>((612 * px[0] + 1202 * px[1] + 233 * px[2]) >> 11);
            }
        }
        ASSERT_EQ(gray.image.size(), withIr.ir.size()) << what;
        EXPECT_LE(MaxApart(gray, withIr), row.maxApart) << what;
    }
    cdcResetCDC();
}

// Other crop windows (a card of known size cut out of its pouch after the
// output image, an extra crop that takes in some backing) take the
// infrared plane with the image.
TEST(InfraredReadOut, CutsMoveThePlaneWithTheImage) {
    qxtest::SheetScan pouch = qxtest::MakeSheetScan({.dpi = 300, .scanWidthIn = 6.2, .scanHeightIn = 4.4, .docWidthIn = 5.3,
                                   .docHeightIn = 3.3, .docLeftIn = 0.45, .docTopIn = 0.55, .backing = 30,
                                   .paperGray = 80, .text = false});
    for (int y = 210; y < 210 + 900; ++y)
        for (int x = 180; x < 180 + 1500; ++x) pouch.pixels[static_cast<size_t>(y) * pouch.stride + static_cast<size_t>(x)] = 225;
    struct Row {
        const char *what;
        const qxtest::SheetScan *page;
        void (*tune)(CDCContParam &);
        long w, h;   // expected size, 0: not checked
    } rows[] = {
        {"card of known size", &pouch,
         [](CDCContParam &p) {
             p.DetectDocLong = 5.0, p.DetectDocShort = 3.0, p.DetectDocBorderL = 0.2, p.DetectDocBorderS = 0.2;
         },
         1500, 900},
        {"extra crop of 0.1 inch, the backing included", nullptr,
         [](CDCContParam &p) { p.lExtraCrop_Top = p.lExtraCrop_Left = p.lExtraCrop_Right = p.lExtraCrop_Bottom = 30; },
         0, 0},
    };
    const qxtest::SheetScan page = Page(0.0);
    for (const Row &r : rows) {
        const qxtest::SheetScan &s = r.page ? *r.page : page;
        const Plane ir = InfraredOf(s);
        const Out plain = RunSide(s, &ir);
        const Out cut = RunSide(s, &ir, 0, true, 0, r.tune);
        ASSERT_EQ(cut.read, 1) << r.what;
        if (r.w) {
            EXPECT_NEAR(static_cast<double>(cut.outW), static_cast<double>(r.w), 9) << r.what;
            EXPECT_NEAR(static_cast<double>(cut.outH), static_cast<double>(r.h), 9) << r.what;
        } else {
            EXPECT_NEAR(static_cast<double>(cut.outW - plain.outW), 0.2 * s.dpi, 3) << r.what;
            EXPECT_NEAR(static_cast<double>(cut.outH - plain.outH), 0.2 * s.dpi, 3) << r.what;
        }
        long apart = 0;
        for (size_t k = 0; k < cut.ir.size(); ++k) apart += cut.image[k] != 255 - cut.ir[k];
        EXPECT_EQ(apart, 0) << r.what;
    }
    cdcResetCDC();
}

// The requested lines' infrared lines continue the strip's plane: a strip
// and its requested lines give the bytes of the same lines handed at once.
TEST(InfraredReadOut, RequestedInfraredLinesContinueTheStrip) {
    const qxtest::SheetScan s = Page(-7.0, false, 300);
    const Plane ir = InfraredOf(s);
    const long lines = static_cast<long>(4.2 * s.dpi);
    const Out apart = RunSide(s, &ir, lines);
    ASSERT_EQ(apart.read, 1);
    ASSERT_GT(apart.request, 0);
    // The same lines as one strip.
    cdcResetCDC();
    CDCContParam p = Param(false);
    CDCContSideParam sp{};
    const auto rows = s.rows();
    CDCBadPixelReport bad{1, 0};
    float angle = 0;
    long request = 0, w = 0, h = 0, outW = 0, outH = 0, pad[3];
    ASSERT_EQ(QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, 1, 0, s.width, lines, s.stride, s.dpi, s.dpi,
                                  ir.bytes.data(), ir.stride, &bad, &angle, &request, nullptr, nullptr, &w, &h),
              1);
    const long total = std::min<long>(lines + request, s.height);
    std::vector<uint8_t> image(static_cast<size_t>(w * h)), irOut(static_cast<size_t>(w * h));
    uint8_t irPad = 0;
    ASSERT_EQ(QXReadCDCImage_2D(rows.data(), nullptr, image.data(), pad, 8, 1, 0, 0, s.width, total, 0, s.stride, w,
                                ir.bytes.data(), nullptr, irOut.data(), &irPad, ir.stride, w, nullptr, nullptr, &outW,
                                &outH, nullptr),
              1);
    ASSERT_EQ(outW, apart.outW);
    ASSERT_EQ(outH, apart.outH);
    for (long y = 0; y < outH; ++y)
        ASSERT_EQ(0, std::memcmp(irOut.data() + y * outW, apart.ir.data() + y * outW, static_cast<size_t>(outW)))
            << "line " << y;
    cdcResetCDC();
}

// A constant plane: the constant wherever the output has a source, the
// infrared padding value where the fixed size runs past the document; the
// entries on flat buffers and on row pointers.
TEST(InfraredReadOut, ConstantPlaneAndPaddingThroughTheFrontLayer) {
    struct Row {
        double angle;
        long growW, growH;   // fixed size beyond the planned one, pixels (0: no fixed size)
        bool rowPointers;    // the entries on row pointers instead of flat buffers
    } rows[] = {{2.0, 0, 0, false}, {-7.0, 40, 30, true}, {0.0, -60, 20, false}, {0.5, 0, 0, true}};
    for (const Row &row : rows) {
        const qxtest::SheetScan s = Page(row.angle);
        const Plane ir = ConstantPlane(s, 77);
        const std::string what = std::to_string(row.angle) + " " + std::to_string(row.growW);
        cdcResetCDC();
        CDCContParam p = Param(true);
        CDCContSideParam sp{};
        int64_t bad = 0, request = 0, w = 0, h = 0, status = 1;
        float angle = 0;
        const auto lines = s.rows();
        ASSERT_EQ(row.rowPointers
                      ? cdcCropDeskewCont_2D(&p, &sp, 0, 0, 0, 0, lines.data(), 8, 0, s.width, s.height, s.stride,
                                             s.dpi, s.dpi, ir.bytes.data(), ir.stride, &bad, &angle, &request, &w, &h,
                                             &status)
                      : cdcCropDeskewCont(&p, &sp, 0, 0, 0, 0, s.pixels.data(), 8, 0, s.width, s.height, s.stride,
                                          s.dpi, s.dpi, ir.bytes.data(), ir.stride, &bad, &angle, &request, &w, &h,
                                          &status),
                  0)
            << what;
        ASSERT_EQ(status, 0) << what;
        const bool fixed = row.growW != 0 || row.growH != 0;
        int64_t outW = fixed ? w + row.growW : 0, outH = fixed ? h + row.growH : 0, type = 0;
        uint8_t *dst = nullptr, *irDst = nullptr;
        ASSERT_EQ(row.rowPointers
                      ? cdcReadImage_2D(lines.data(), nullptr, &dst, 8, 0, 0, s.width, s.height, 0, s.stride, s.dpi,
                                        s.dpi, ir.bytes.data(), nullptr, &irDst, ir.stride, fixed ? 1 : 0, &type,
                                        &outW, &outH, &status)
                      : cdcReadImage(s.pixels.data(), nullptr, &dst, 8, 0, 0, s.width, s.height, 0, s.stride, s.dpi,
                                     s.dpi, ir.bytes.data(), nullptr, &irDst, ir.stride, fixed ? 1 : 0, &type, &outW,
                                     &outH, &status),
                  0)
            << what;
        ASSERT_NE(irDst, nullptr) << what;
        if (!fixed) {
            EXPECT_EQ(outW, w) << what;
            EXPECT_EQ(outH, h) << what;
        }
        // The document part: the planned image centred across, top-aligned.
        const long padLeft = row.growW > 0 ? row.growW / 2 : 0;
        const long docW = std::min<long>(w, outW), docH = std::min<long>(h, outH);
        long wrong = 0;
        for (long y = 0; y < outH; ++y)
            for (long x = 0; x < outW; ++x) {
                const bool doc = y < docH && x >= padLeft && x < padLeft + docW;
                const uint8_t v = irDst[y * outW + x];
                wrong += doc ? v != 77 : v != 255;
                if (fixed && !doc) wrong += dst[y * outW + x] != 255;   // the visible fill colour there
            }
        EXPECT_EQ(wrong, 0) << what;
        FreeMemory(dst);
        FreeMemory(irDst);
    }
    cdcResetCDC();
}

// The document is found with the infrared plane: a plane that shows a
// smaller sheet than the visible image gives that sheet's size, with the
// infrared-edge-only option (no luminance edges at all) and without it
// (the infrared edges gate the luminance ones); no plane, the visible one's.
TEST(InfraredAnalysis, CropFollowsTheSheetInThePlane) {
    const qxtest::SheetScan s = Page(2.0);
    const Plane ir = InfraredOf(Page(2.0, false, 200, false, 2.4, 3.0, 0.9, 1.0));
    struct Row {
        const char *what;
        bool plane;
        uint32_t flags;
        double w, h;   // inches
    } rows[] = {{"no plane", false, 0, 3.0, 3.6},
                {"plane", true, 0, 2.4, 3.0},
                {"plane, its edges only", true, CDCFLAG_nDoUseIREdgeOnly, 2.4, 3.0},
                {"edges-only option without a plane", false, CDCFLAG_nDoUseIREdgeOnly, 3.0, 3.6}};
    for (const Row &r : rows) {
        const Out o = RunSide(s, r.plane ? &ir : nullptr, 0, true, r.flags);
        ASSERT_EQ(o.read, 1) << r.what;
        // The crop sits inside the edges; 0.08 inch covers it and the
        // 100-dpi analysis.
        EXPECT_NEAR(static_cast<double>(o.outW) / s.dpi, r.w, 0.08) << r.what;
        EXPECT_NEAR(static_cast<double>(o.outH) / s.dpi, r.h, 0.08) << r.what;
    }
    cdcResetCDC();
}

// Two documents fed one after the other on one side: the lines the first
// read-out kept (the strip's last lines and the requested ones) become the
// second strip's top together with their infrared lines, and the second
// document, which starts in those lines, comes out with its infrared plane
// in the image's geometry, also when the read-out's lines are longer than
// the ones kept.
TEST(InfraredReadOut, KeptLinesCarryTheirInfraredToTheNextDocument) {
    qxtest::SheetScan a = Page(0.0, false, 200, true, 3.0, 3.0, 0.6, 0.5);
    const qxtest::SheetScan b = Page(0.0, false, 200, true, 3.0, 3.0, 0.6, 0.2);
    const int feedA = 4 * a.dpi;   // lines of the first scan in the feed
    qxtest::SheetScan feed = a;
    feed.height = feedA + b.height;
    feed.pixels.resize(static_cast<size_t>(feedA) * a.stride);
    feed.pixels.insert(feed.pixels.end(), b.pixels.begin(), b.pixels.end());
    const Plane ir = InfraredOf(feed);
    const auto rows = feed.rows();
    // Page 1 ends where the second scan starts; its 60 requested lines hold
    // the top 0.1 inch of the second document, which page 2 starts below.
    const long req = 60, first = feedA, second = first + req;
    cdcResetCDC();
    CDCContParam p = Param(false);
    CDCContSideParam sp{};
    CDCBadPixelReport bad{1, 0};
    float angle = 0;
    long request = 0, w = 0, h = 0, outW = 0, outH = 0, pad[3];
    ASSERT_EQ(QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, 1, 0, feed.width, first, feed.stride, feed.dpi, feed.dpi,
                                  ir.bytes.data(), ir.stride, &bad, &angle, &request, nullptr, nullptr, &w, &h),
              1);
    std::vector<uint8_t> image(static_cast<size_t>(w * h)), irOut(static_cast<size_t>(w * h));
    ASSERT_EQ(QXReadCDCImage_2D(rows.data(), rows.data() + first, image.data(), pad, 8, 1, 0, 0, feed.width, first, req,
                                feed.stride, w, ir.bytes.data(), ir.at(first), irOut.data(), nullptr, ir.stride, w,
                                nullptr, nullptr, &outW, &outH, nullptr),
              1);
    // The second document, from `second` on.
    p.nIsFirstDoc = 0;
    const long lines2 = feed.height - second;
    ASSERT_EQ(QXCropDeskewCont_2D(&p, &sp, rows.data() + second, 8, 1, 0, feed.width, lines2, feed.stride, feed.dpi,
                                  feed.dpi, ir.at(second), ir.stride, &bad, &angle, &request, nullptr, nullptr, &w, &h),
              1);
    const CDCIn *in = &cdcGetRecordSet()->in;
    const long T = in->nTopExImageALines;
    ASSERT_GE(T, req);
    ASSERT_NE(in->pTopExIRImageA, nullptr);
    for (long k = 0; k < T; ++k) {
        const long line = second - T + k;
        ASSERT_EQ(0, std::memcmp(in->pTopExImageA + k * in->nTopExImageAStride, rows[static_cast<size_t>(line)],
                                 static_cast<size_t>(feed.width)))
            << k;
        ASSERT_EQ(0, std::memcmp(in->pTopExIRImageA + k * in->nTopExIRImageAStride, ir.at(line),
                                 static_cast<size_t>(feed.width)))
            << k;
    }
    // Page 2 is read out from copies with longer lines than the strip had:
    // the held lines are read with their own.
    const long vStride = feed.stride + 32, iStride = ir.stride + 64;
    std::vector<uint8_t> v2(static_cast<size_t>(lines2 * vStride)), i2(static_cast<size_t>(lines2 * iStride));
    std::vector<const uint8_t *> rows2(static_cast<size_t>(lines2));
    for (long y = 0; y < lines2; ++y) {
        std::memcpy(&v2[static_cast<size_t>(y * vStride)], rows[static_cast<size_t>(second + y)], static_cast<size_t>(feed.width));
        std::memcpy(&i2[static_cast<size_t>(y * iStride)], ir.at(second + y), static_cast<size_t>(feed.width));
        rows2[static_cast<size_t>(y)] = &v2[static_cast<size_t>(y * vStride)];
    }
    image.assign(static_cast<size_t>(w * h), 0);
    irOut.assign(static_cast<size_t>(w * h), 0);
    ASSERT_EQ(QXReadCDCImage_2D(rows2.data(), nullptr, image.data(), pad, 8, 1, 0, 0, feed.width, lines2, 0, vStride, w,
                                i2.data(), nullptr, irOut.data(), nullptr, iStride, w, nullptr, nullptr, &outW, &outH,
                                nullptr),
              1);
    EXPECT_NEAR(static_cast<double>(outH) / feed.dpi, 3.0, 0.06);
    // More lines than the document has below the strip's start: the output
    // begins in the kept lines.
    EXPECT_GT(outH, feedA + static_cast<long>(3.2 * feed.dpi) - second);
    long apart = 0;
    for (long y = 0; y < outH; ++y)
        for (long x = 0; x < outW; ++x) apart += image[static_cast<size_t>(y * w + x)] != 255 - irOut[static_cast<size_t>(y * w + x)];
    EXPECT_EQ(apart, 0);
    cdcResetCDC();
}

// Refusals: a continuing strip, a read-out or a kept strip top whose
// infrared use differs from the side's; planes whose line length disagrees.
TEST(InfraredRefusals, SideThatChangesOrDropsItsPlane) {
    const qxtest::SheetScan s = Page(2.0);
    const Plane ir = InfraredOf(s);
    const auto rows = s.rows();
    const long half = s.height / 2;
    auto strip = [&](const uint8_t *plane, long bpl, long lines) {
        CDCContParam p = Param(false);
        p.nIsFirstDoc = 0;
        CDCContSideParam sp{};
        CDCBadPixelReport bad{1, 0};
        float angle = 0;
        long request = 0, w = 0, h = 0;
        return QXCropDeskewCont_2D(&p, &sp, rows.data(), 8, 1, 0, s.width, lines, s.stride, s.dpi, s.dpi, plane, bpl,
                                   &bad, &angle, &request, nullptr, nullptr, &w, &h);
    };
    auto read = [&](const uint8_t *plane, long bpl, const uint8_t *reqPlane, long reqLines) {
        std::vector<uint8_t> out(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
        long pad[3], w = 0, h = 0;
        return QXReadCDCImage_2D(rows.data(), reqLines ? rows.data() + half : nullptr, out.data(), pad, 8, 1, 0, 0,
                                 s.width, half, reqLines, s.stride, s.width, plane, reqPlane, nullptr, nullptr, bpl, 0,
                                 nullptr, nullptr, &w, &h, nullptr);
    };
    struct Row {
        const char *what;
        int (*run)(decltype(strip) &, decltype(read) &, const Plane &, long);
        int expect;
    } cases[] = {
        {"continuing strip drops the plane",
         [](auto &st, auto &, const Plane &p, long hf) { return st(p.bytes.data(), p.stride, hf) == 1 ? st(nullptr, 0, hf + 50) : 0; }, -2},
        {"continuing strip takes up a plane",
         [](auto &st, auto &, const Plane &p, long hf) { return st(nullptr, 0, hf) == 1 ? st(p.bytes.data(), p.stride, hf + 50) : 0; }, -2},
        {"read-out without the strip's plane",
         [](auto &st, auto &rd, const Plane &p, long hf) { return st(p.bytes.data(), p.stride, hf) == 1 ? rd(nullptr, 0, nullptr, 0) : 0; }, -2},
        {"read-out with a plane the strip had not",
         [](auto &st, auto &rd, const Plane &p, long hf) { return st(nullptr, 0, hf) == 1 ? rd(p.bytes.data(), p.stride, nullptr, 0) : 0; }, -2},
        {"requested lines without their plane",
         [](auto &st, auto &rd, const Plane &p, long hf) { return st(p.bytes.data(), p.stride, hf) == 1 ? rd(p.bytes.data(), p.stride, nullptr, 40) : 0; }, -2},
        {"plane without a line length",
         [](auto &st, auto &, const Plane &p, long hf) { return st(p.bytes.data(), 0, hf); }, -2},
        {"line length without a plane",
         [](auto &st, auto &, const Plane &, long hf) { return st(nullptr, 300, hf); }, -2},
        {"plane lines shorter than the strip's",
         [](auto &st, auto &, const Plane &p, long hf) { return st(p.bytes.data(), 100, hf); }, -2},
        {"read-out plane lines shorter than the strip's",
         [](auto &st, auto &rd, const Plane &p, long hf) { return st(p.bytes.data(), p.stride, hf) == 1 ? rd(p.bytes.data(), 100, nullptr, 0) : 0; }, -2},
        {"same use throughout reads out",
         [](auto &st, auto &rd, const Plane &p, long hf) { return st(p.bytes.data(), p.stride, hf) == 1 ? rd(p.bytes.data(), p.stride, p.at(hf), 40) : 0; }, 1},
    };
    for (const Row &c : cases) {
        cdcResetCDC();
        EXPECT_EQ(c.run(strip, read, ir, half), c.expect) << c.what;
    }
    // The kept strip tops of a side that works with infrared need the plane.
    cdcResetCDC();
    ASSERT_EQ(strip(ir.bytes.data(), ir.stride, half), 1);
    CDCIn *in = &cdcGetRecordSet()->in;
    ASSERT_EQ(in->HasIRImageA, 1);
    EXPECT_EQ(cdcSetTopExImageNext(in, rows.data(), s.width, 40, s.stride, nullptr, 0, s.stride), -2);
    EXPECT_EQ(cdcSetTopImageNext(in, rows.data(), 40, s.stride, nullptr, 0, s.stride), -2);
    EXPECT_EQ(cdcSetTopImageNext(in, rows.data(), 40, s.stride, ir.bytes.data(), static_cast<int32_t>(ir.stride),
                                 s.stride),
              1);
    EXPECT_EQ(in->nTopImageANextLines, 40);
    ASSERT_NE(in->pTopIRImageANext, nullptr);
    EXPECT_EQ(0, std::memcmp(in->pTopIRImageANext + 39 * ir.stride, ir.at(39), static_cast<size_t>(s.width)));
    cdcResetCDC();
}

// The front layer's infrared checks and their codes.
TEST(InfraredRefusals, FrontLayerCodes) {
    const qxtest::SheetScan s = Page(2.0);
    const Plane ir = InfraredOf(s);
    int64_t bad = 0, request = 0, w = 0, h = 0, status = 0, type = 0;
    float angle = 0;
    CDCContParam p = Param(true);
    CDCContSideParam sp{};
    struct Row {
        const char *what;
        const uint8_t *plane;
        long bpl;
        int32_t msg;
        int64_t status;
    } stripRows[] = {{"plane without line length", ir.bytes.data(), 0, ERR_BADVALUE, QS_ILLEGALDATA},
                     {"line length without plane", nullptr, 50, ERR_BADVALUE, QS_ILLEGALDATA},
                     {"no plane", nullptr, 0, 0, 0},
                     {"plane", ir.bytes.data(), ir.stride, 0, 0}};
    for (const Row &r : stripRows) {
        cdcResetCDC();
        EXPECT_EQ(cdcCropDeskewCont(&p, &sp, 0, 0, 0, 0, s.pixels.data(), 8, 0, s.width, s.height, s.stride, s.dpi,
                                    s.dpi, r.plane, r.bpl, &bad, &angle, &request, &w, &h, &status),
                  r.msg)
            << r.what;
        EXPECT_EQ(status, r.status) << r.what;
        int64_t ox = 0, oy = 0, corners = 0;
        EXPECT_EQ(cdcCropDeskewInfo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, s.pixels.data(), 8, 1, 0, s.width, s.height,
                                    s.stride, s.dpi, s.dpi, r.plane, r.bpl, &bad, &type, &angle, &ox, &oy, &w, &h,
                                    &corners, &status),
                  r.msg)
            << r.what;
        EXPECT_EQ(status, r.status) << r.what;
        if (r.msg == 0) EXPECT_NEAR(angle, 2.0, 0.2) << r.what;
    }
    // Read-out: the plane's lines must hold the strip's width.
    struct ReadRow {
        const char *what;
        const uint8_t *plane;
        long bpl;
        int32_t msg;
    } readRows[] = {{"plane lines too short", ir.bytes.data(), s.width - 1, ERR_BADVALUE},
                    {"line length of a plane without one", nullptr, s.width, ERR_BADVALUE},
                    {"plane of a strip that had none", ir.bytes.data(), ir.stride, ERR_BADVALUE},
                    {"no plane", nullptr, 0, 0}};
    for (const ReadRow &r : readRows) {
        cdcResetCDC();
        ASSERT_EQ(cdcCropDeskewCont(&p, &sp, 0, 0, 0, 0, s.pixels.data(), 8, 0, s.width, s.height, s.stride, s.dpi,
                                    s.dpi, nullptr, 0, &bad, &angle, &request, &w, &h, &status),
                  0);
        uint8_t *dst = nullptr, *irDst = nullptr;
        int64_t outW = 0, outH = 0;
        EXPECT_EQ(cdcReadImage(s.pixels.data(), nullptr, &dst, 8, 0, 0, s.width, s.height, 0, s.stride, s.dpi, s.dpi,
                               r.plane, nullptr, &irDst, r.bpl, 0, &type, &outW, &outH, &status),
                  r.msg)
            << r.what;
        if (r.msg != 0) {
            EXPECT_EQ(status, QS_ILLEGALDATA) << r.what;
            EXPECT_EQ(outW, 0) << r.what;
        }
        EXPECT_EQ(irDst, nullptr) << r.what;   // no infrared output without an infrared strip
        if (dst) FreeMemory(dst);
    }
    cdcResetCDC();
}

}  // namespace
