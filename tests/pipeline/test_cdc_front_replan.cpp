// The front layer's read-out with the lines a strip asked for plans the page
// again on strip and lines. What the side keeps for its next page (the
// lines, the background) stays what the strip call left, so the next page
// comes out as after the engine's read-out of the strip's own plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/pipeline.h"
#include "support/CropDeskewParam.h"
#include "support/SheetScan.h"

namespace {

struct Image {
    long w = 0, h = 0;
    std::vector<uint8_t> bytes;
};

// A continuous feed: a tilted document whose strip ends above its lowest
// corner, 0.3 inch of backing below that corner, then a second document.
struct Feed {
    int width = 0, stride = 0, channels = 1, dpi = 0, lines = 0;
    double corner = 0;   // the first document's lowest row
    std::vector<uint8_t> px;
    const uint8_t *at(long y) const { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
};

Feed MakeFeed(bool colour, double angle) {
    qxtest::SheetScanSetup a;
    a.dpi = 300, a.colour = colour, a.angleDeg = angle, a.backing = 34;
    a.scanWidthIn = 7.0, a.scanHeightIn = 9.5, a.docWidthIn = 6.0, a.docHeightIn = 8.0, a.docLeftIn = 0.5;
    const qxtest::SheetScan s1 = qxtest::MakeSheetScan(a);
    qxtest::SheetScanSetup b = a;
    b.angleDeg = -angle / 2, b.docWidthIn = 4.0, b.docHeightIn = 5.0, b.scanHeightIn = 6.0, b.seed = 11;
    const qxtest::SheetScan s2 = qxtest::MakeSheetScan(b);
    Feed f;
    f.width = s1.width, f.stride = s1.stride, f.channels = s1.channels, f.dpi = s1.dpi, f.corner = s1.maxY();
    const int first = std::min(s1.height, static_cast<int>(f.corner + 0.3 * f.dpi));
    f.px.assign(s1.pixels.begin(), s1.pixels.begin() + static_cast<std::ptrdiff_t>(first) * s1.stride);
    f.px.insert(f.px.end(), s2.pixels.begin(), s2.pixels.end());
    f.lines = first + s2.height;
    return f;
}

// One page of the feed: the strip [from, from + lines), then the read-out
// with the lines it asked for, through the front layer or (`engineReadOut`)
// through the engine's read-out into a block of the strip's planned size.
// Returns the lines the page used.
long RunPage(const Feed &f, long from, long lines, bool firstDoc, bool engineReadOut, Image *out) {
    CDCContParam p = qxtest::CropDeskewParam(false);
    p.nIsFirstDoc = firstDoc ? 1 : 0;
    CDCContSideParam sp{};
    int64_t bad = 0, request = 0, w = 0, h = 0, status = 0;
    float angle = 0;
    const long bits = 8 * f.channels, seq = f.channels == 3 ? 1 : 0;
    EXPECT_EQ(cdcCropDeskewCont(&p, &sp, 0, 0, 0, 0, f.at(from), bits, seq, f.width, lines, f.stride, f.dpi, f.dpi,
                                nullptr, 0, &bad, &angle, &request, &w, &h, &status),
              0);
    const long extra = std::clamp<long>(static_cast<long>(request), 0, f.lines - from - lines);
    const uint8_t *more = extra > 0 ? f.at(from + lines) : nullptr;
    if (!engineReadOut) {
        uint8_t *dst = nullptr;
        int64_t outW = 0, outH = 0, type = 0;
        EXPECT_EQ(cdcReadImage(f.at(from), more, &dst, bits, seq, seq, f.width, lines, extra, f.stride, f.dpi, f.dpi,
                               nullptr, nullptr, nullptr, 0, 0, &type, &outW, &outH, &status),
                  0);
        out->w = static_cast<long>(outW), out->h = static_cast<long>(outH);
        if (dst) out->bytes.assign(dst, dst + static_cast<size_t>(outW * outH * f.channels));
        FreeMemory(dst);
        return lines + extra;
    }
    std::vector<const uint8_t *> rows(static_cast<size_t>(lines + extra));
    for (long y = 0; y < lines + extra; ++y) rows[static_cast<size_t>(y)] = f.at(from + y);
    const long bpl = static_cast<long>(w) * f.channels;
    std::vector<uint8_t> block(static_cast<size_t>(bpl * h));
    long pad[3] = {}, outW = 0, outH = 0;
    EXPECT_EQ(QXReadCDCImage_2D(rows.data(), extra > 0 ? rows.data() + lines : nullptr, block.data(), pad, 8,
                                f.channels, seq, seq, f.width, lines, extra, f.stride, bpl, nullptr, nullptr, nullptr,
                                nullptr, 0, 0, nullptr, nullptr, &outW, &outH, nullptr),
              1);
    out->w = outW, out->h = outH;
    for (long y = 0; y < outH; ++y)
        out->bytes.insert(out->bytes.end(), block.begin() + y * bpl, block.begin() + y * bpl + outW * f.channels);
    return lines + extra;
}

// Each page against its document, less the 0.02-inch trim on each side:
// the first page reaches its lowest corner only when it is planned again.
// The next page is the one after the strip's own plan wherever that one was
// right; after the strip's plan of the 3-degree colour page it is not: the
// side's record of where the first document ends stopped at the strip's
// short bottom, and the next page took the rest of that document for its
// own (6.5 x 6.1 inches instead of 4 x 5).
TEST(FrontReplan, TheNextPageIsAsAfterTheStripPlan) {
    struct Case {
        const char *what;
        bool colour;
        double angle;
        double aboveIn;         // the first strip's end above its document's lowest corner
        bool nextAsStripPlan;   // the next page's bytes are the ones after the strip's plan
    } cases[] = {
        {"gray, -3 degrees, strip ending 0.5 inch above the corner", false, -3.0, 0.5, true},
        {"colour, 3 degrees, strip ending 0.8 inch above the corner", true, 3.0, 0.8, false},
        {"gray, 3 degrees, strip ending 0.2 inch above the corner", false, 3.0, 0.2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Feed f = MakeFeed(c.colour, c.angle);
        const long strip = static_cast<long>(f.corner - c.aboveIn * f.dpi);
        Image planned[2], replanned[2];
        for (bool engine : {true, false}) {
            Image *pages = engine ? planned : replanned;
            cdcResetCDC();
            const long used = RunPage(f, 0, strip, true, engine, &pages[0]);
            RunPage(f, used, f.lines - used, false, engine, &pages[1]);
        }
        const double d = f.dpi;
        EXPECT_NEAR(replanned[0].w / d, 6.0 - 0.04, 0.04);
        EXPECT_NEAR(replanned[0].h / d, 8.0 - 0.04, 0.04);
        EXPECT_NEAR(replanned[1].w / d, 4.0 - 0.04, 0.04);
        EXPECT_NEAR(replanned[1].h / d, 5.0 - 0.04, 0.04);
        if (c.nextAsStripPlan)
            EXPECT_TRUE(replanned[1].w == planned[1].w && replanned[1].h == planned[1].h &&
                        replanned[1].bytes == planned[1].bytes)
                << replanned[1].w << "x" << replanned[1].h << " vs " << planned[1].w << "x" << planned[1].h;
    }
    cdcResetCDC();
}

}  // namespace
