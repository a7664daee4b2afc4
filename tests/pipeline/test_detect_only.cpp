// The contiguous-buffer twin of the detect-only pipeline gives the
// row-pointer version's result on the same page.
#include <gtest/gtest.h>

#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "pipeline/CDCFront.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

// A small scan at 200 dpi with its document's corners cut.
qxtest::SheetScan Page(bool colour, double angle) {
    qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(200, colour, angle);
    sp.cutCornerIn = 0.15;
    return qxtest::MakeSheetScan(sp);
}

// The fields start at values a successful detection is not expected to leave, -1 and -99, so a
// call that writes nothing can be told from one that does.
struct Info {
    int r = 0;
    long type = -1, ox = -1, oy = -1, w = -1, h = -1, corners = -1;
    float angle = -99;
    CDCBadPixelReport report{};
    // The angle is compared exactly, without a tolerance, because both forms are expected to do
    // the same arithmetic. Of the bad pixel report only the count takes part.
    bool operator==(const Info &o) const {
        return r == o.r && type == o.type && ox == o.ox && oy == o.oy && w == o.w && h == o.h &&
               corners == o.corners && angle == o.angle && report.nBadPixelsCount == o.report.nBadPixelsCount;
    }
};

// Both branches pass the same arguments except for the image: the flat form gets the pixels and
// relies on the stride, the other gets a table of row pointers. A difference in the result can
// therefore only come from how rows are reached.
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

TEST(DetectOnly, FlatTwinGivesTheRowPointerResult) {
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
        // One reset serves both calls, so equal results also need the first call to leave nothing
        // behind that changes the second.
        cdcResetCDC();
        const Info rows = DetectOnly(s, c.cutCorners, false);
        const Info flat = DetectOnly(s, c.cutCorners, true);
        // The return value and the width are checked before the comparison, since two calls that
        // both failed would leave equal records.
        EXPECT_EQ(rows.r, 1) << c.what;
        EXPECT_GT(rows.w, 0) << c.what;
        EXPECT_TRUE(rows == flat) << c.what;
    }
    // Its own refusals write nothing.
    Info none;
    // A null image is refused with -2, and the width and angle checked below still hold their
    // starting values.
    EXPECT_EQ(QXCropDeskewInfo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 8, 1, 0, 10, 10, 10, 200, 200, nullptr, 0,
                               nullptr, &none.type, &none.angle, &none.ox, &none.oy, &none.w, &none.h, &none.corners),
              -2);
    EXPECT_EQ(none.w, -1);
    EXPECT_EQ(none.angle, -99);
}

}  // namespace
