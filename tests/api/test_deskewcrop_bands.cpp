// Sheet-fed crop and deskew on drawn scans whose document carries a dark
// header band touching its top edge: bands of colour or gray a few levels, a
// level or a fraction of a level from the backing, on streaked or drifting
// backings, must stay in the output, and backing structure above a page is
// no band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "support/ScanScene.h"

namespace {

using namespace qxscan;

// A dark band printed from the document's top edge down (navy, dark red,
// black) on a backing of about its own level: the band's flat darkness is
// the document's, not a shadow of its edge, so the output keeps it and is
// cut by no more than the trim (before, 0.05 inch went as a "shadow").
TEST_F(DeskewCropScans, ADarkHeaderBandAtTheTopEdgeIsKept) {
    struct Case {
        int dpi;
        bool colour;
        double angle, bandIn;
        uint8_t rgb[3];
        int backing;
    } cases[] = {
        {300, true, 0.85, 0.8, {20, 30, 90}, 34},
        {300, true, -0.4, 0.6, {90, 20, 25}, 38},
        {300, false, 0.0, 1.0, {15, 15, 15}, 50},
        {200, true, 1.4, 0.7, {20, 30, 90}, 34},
    };
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle);
        s.headerIn = c.bandIn;
        for (int k = 0; k < 3; ++k) s.header[k] = c.rgb[k];
        s.backing = c.backing;
        const Result r = Crop(Draw(s), c.dpi);
        const std::string what = Describe(c.dpi, c.colour, c.angle);
        ASSERT_EQ(r.msg, 0) << what;
        EXPECT_GE(r.h / static_cast<double>(c.dpi), s.docH - 0.06) << what;
        ExpectDocumentSize(r, s, what);
    }
}

// Header bands on a streaked dark backing, whose streak raises the edge
// search's thresholds above the band's step to the backing: a navy band at
// the backing's luminance (only its colour parts them), dark red, and black
// or navy on gray pages ten to fourteen levels from the backing; the
// document inside the scan, or turned with its top corner in the image's
// first rows and its bottom corner in the last (no backing line to measure
// above or below it). The band stays: the output's top rows are band down
// to its lower edge, less the trim, and the page keeps its height (before,
// the band's lower edge or the top of its letters was taken for the top).
TEST_F(DeskewCropScans, AHeaderBandOnAStreakedBackingIsKept) {
    struct Case {
        const char *what;
        int dpi;
        bool colour;
        double angle, bandIn;
        uint8_t rgb[3];
        int backing;
        bool touching;  // the turned document's corners in the first and last rows
    } cases[] = {
        {"navy at the backing's level", 300, true, 2.5, 0.8, {22, 32, 92}, 36, false},
        {"dark red", 200, true, -3.5, 0.65, {110, 22, 28}, 30, false},
        {"black, gray page", 300, false, 1.2, 0.75, {22, 22, 22}, 34, false},
        {"navy, gray page", 200, false, -4.0, 0.75, {22, 32, 92}, 48, false},
        {"navy, corner at the top", 300, true, 4.0, 0.8, {22, 32, 92}, 36, true},
        {"navy, corner at the top", 200, true, -4.0, 0.7, {22, 32, 92}, 36, true},
        {"black, corner at the top", 300, false, -6.0, 0.6, {20, 20, 20}, 32, true},
    };
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle);
        s.headerIn = c.bandIn;
        for (int k = 0; k < 3; ++k) s.header[k] = c.rgb[k];
        s.backing = c.backing;
        s.streak = {static_cast<int>(0.1 * c.dpi), static_cast<int>(0.1 * c.dpi) + 3 * c.dpi / 200, c.backing + 18};
        if (c.touching) {
            const double a = std::fabs(c.angle) * 3.14159265358979323846 / 180;
            const double rise = s.docW / 2 * std::sin(a) + s.docH / 2 * std::cos(a);  // centre to highest corner
            s.docTop = rise - s.docH / 2 + 0.01;
            s.scanH = 2 * rise + 0.02;
        }
        const Scan sc = Draw(s);
        const Result r = Crop(sc, c.dpi);
        const std::string what = std::string(c.what) + " " + std::to_string(c.dpi) + " " + std::to_string(c.angle);
        ASSERT_EQ(r.msg, 0) << what;
        ASSERT_EQ(r.bytes.size(), static_cast<size_t>(r.w) * r.h * static_cast<size_t>(sc.ch)) << what;
        // Band rows at the top, in the right half (away from the streak):
        // nearer the band's colour than the paper's.
        const double paper[3] = {243, 239, 230};
        auto nearBand = [&](const uint8_t *p) {
            double db = 0, dp = 0;
            for (int k = 0; k < sc.ch; ++k) {
                const double b = sc.ch == 1 ? 0.299 * c.rgb[0] + 0.587 * c.rgb[1] + 0.114 * c.rgb[2] : c.rgb[k];
                const double q = sc.ch == 1 ? 0.299 * paper[0] + 0.587 * paper[1] + 0.114 * paper[2] : paper[k];
                db += (p[k] - b) * (p[k] - b), dp += (p[k] - q) * (p[k] - q);
            }
            return db < dp;
        };
        const int x = static_cast<int>(r.w) * 3 / 4;
        int band = 0;
        while (band < static_cast<int>(r.h) && nearBand(&r.bytes[(static_cast<size_t>(band) * r.w + x) * sc.ch]))
            ++band;
        const double mm = 1 / 25.4;
        EXPECT_GE(band / static_cast<double>(c.dpi), c.bandIn - 0.02 - mm) << what;
        EXPECT_LE(band / static_cast<double>(c.dpi), c.bandIn + 0.02) << what;
        ExpectDocumentSize(r, s, what);
    }
}

// Plain pages turned by 1.5 to 2.4 degrees on dark backings whose level
// drifts by 10 to 12 levels from the scan's left to its right. The lines
// above the top border that run out of the scan at one end lose the columns
// there, and their medians moved with the drift: the band look took the
// rise for the step from a header band to the backing and moved the top
// border up onto the backing (0.4 to 0.7 inch too tall).
TEST_F(DeskewCropScans, ABackingDriftingAcrossTheScanIsNoHeaderBand) {
    struct Case {
        int dpi;
        bool colour;
        double angle;
        int backing;
        double drift;
    } cases[] = {
        {200, true, 2.4, 33, -10}, {300, false, -1.5, 30, 12}, {200, false, -1.5, 60, 12}, {300, true, 2.4, 60, -10}};
    for (const Case &c : cases) {
        Scene s = SceneOf(c.dpi, c.colour, c.angle, c.backing);
        s.drift = c.drift;
        const double a = std::abs(c.angle) * 3.14159265358979323846 / 180;
        const double bw = s.docW * std::cos(a) + s.docH * std::sin(a), bh = s.docW * std::sin(a) + s.docH * std::cos(a);
        s.scanW = bw + 1.0, s.scanH = bh + 1.4;
        s.docLeft = 0.5 + (bw - s.docW) / 2, s.docTop = 0.5 + (bh - s.docH) / 2;
        CropToDocumentSize(s, Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing));
    }
}

// A page with a header band of `header` (a gray band of `level` by default,
// or of the fractional mean `bandGray` where one is given) on a backing of
// `backing`: the band stays at the top of the output (its rows in the
// middle column darker than half the paper), and the page its size. Pages turned further than 6 degrees lie an inch from the scan's
// top-left corner, so that their corners stay on the scan.
struct GrayBandCase {
    int dpi;
    bool colour;
    double angle, bandIn;
    uint8_t level;
    int backing;
};

void ExpectBandKept(const GrayBandCase &c, const uint8_t (&header)[3], double bandGray = -1) {
    Scene s = SceneOf(c.dpi, c.colour, c.angle);
    if (c.dpi == 600) s.docW = 4.0, s.docH = 4.5, s.scanW = 5.2, s.scanH = 5.7;
    if (std::fabs(c.angle) > 6) s.docLeft = s.docTop = 1.0, s.scanW = s.docW + 2.2, s.scanH = s.docH + 2.2;
    s.headerIn = c.bandIn;
    for (int k = 0; k < 3; ++k) s.header[k] = header[k];
    s.bandGray = bandGray;
    s.backing = c.backing;
    const Scan sc = Draw(s);
    const Result r = Crop(sc, c.dpi);
    const std::string what = Describe(c.dpi, c.colour, c.angle) + " on " + std::to_string(c.backing);
    ASSERT_EQ(r.msg, 0) << what;
    ASSERT_EQ(r.bytes.size(), static_cast<size_t>(r.w) * r.h * static_cast<size_t>(sc.ch)) << what;
    // Band rows at the top of the middle column: darker than half the paper.
    const int x = static_cast<int>(r.w) / 2;
    int band = 0;
    while (band < static_cast<int>(r.h) && r.bytes[(static_cast<size_t>(band) * r.w + x) * sc.ch] < 128) ++band;
    EXPECT_GE(band / static_cast<double>(c.dpi), c.bandIn - 0.02 - 1 / 25.4) << what;
    ExpectDocumentSize(r, s, what);
}

void ExpectGrayBandKept(const GrayBandCase &c) {
    const uint8_t header[3] = {c.level, c.level, c.level};
    ExpectBandKept(c, header);
}

// Black bands two or three levels from the backing (gray pages, and colour
// pages without a hue to part them): no edge marks the band's top, but the
// medians of the lines above the border the search accepted hold one level
// over the band and another over the backing, with a sharp step between and
// backing beside the band. The band stays, and the page its height (before,
// the band's lower edge was taken for the document's top: 0.55 to 0.95 inch
// lost).
TEST_F(DeskewCropScans, AHeaderBandAFewLevelsFromTheBackingIsKept) {
    const GrayBandCase cases[] = {{300, false, 1.0, 0.8, 38, 41},
                                  {200, false, -2.9, 0.75, 51, 48},
                                  {300, true, 0.0, 0.6, 53, 50},
                                  {600, false, 3.2, 0.8, 42, 40},
                                  {200, true, -5.3, 0.9, 29, 32}};
    for (const GrayBandCase &c : cases) ExpectGrayBandKept(c);
}

// Black bands one level, and a little over, from the backing: each line's
// whole-level median then alternates between the two neighbouring levels,
// so that no split of the lines is flat at a whole-level step. Read to a
// fraction of a level from the lines' histograms, the band's lines and the
// backing's lie apart by that level and each flat, and the band stays
// (before, it was lost with the 0.6 to 0.9 inch of the page it covers).
TEST_F(DeskewCropScans, AHeaderBandALevelFromTheBackingIsKept) {
    const GrayBandCase cases[] = {{300, false, 1.5, 0.8, 40, 41},  {200, false, -2.2, 0.75, 49, 48},
                                  {300, true, 0.0, 0.6, 51, 50},   {600, false, 3.2, 0.8, 41, 40},
                                  {200, false, -5.3, 0.9, 31, 32}, {300, true, 2.4, 0.7, 45, 44}};
    for (const GrayBandCase &c : cases) ExpectGrayBandKept(c);
}

// Black and near-black bands on turned colour pages whose luminance lies a
// fraction of a level from the backing's, with a hue too faint to part
// them: the medians of the lines above the accepted
// border, each over hundreds of samples, stay flat within a sixteenth or
// two of a level on either side of one sharp step of a quarter level or
// so. The band stays (before, the band's lower edge was taken for the
// document's top and the 0.6 to 0.9 inch it covers was lost).
TEST_F(DeskewCropScans, AHeaderBandAFractionOfALevelFromTheBackingIsKept) {
    struct Case {
        GrayBandCase page;
        uint8_t header[3];
    } cases[] = {{{300, true, -8.8, 0.8, 0, 26}, {20, 29, 14}},
                 {{300, true, 12.0, 0.7, 0, 30}, {28, 30, 34}},
                 {{600, true, 8.9, 0.7, 0, 33}, {30, 34, 36}},
                 {{200, true, -9.7, 0.8, 0, 45}, {50, 43, 42}}};
    for (const Case &c : cases) ExpectBandKept(c.page, c.header);
}

// Gray bands a quarter of a level from the backing, their pixels dithered
// between two whole levels: the band's line medians lie a quarter level
// from the backing's, and a line or two of the band strays an eighth of a
// level from its side's level over the sample images' averaging. The band
// stays (before, such a stray line failed the flatness the last look asks
// for, and the 0.6 to 0.9 inch the band covers was lost).
TEST_F(DeskewCropScans, AGrayBandAQuarterLevelFromTheBackingIsKept) {
    struct Case {
        GrayBandCase page;
        double bandGray;
    } cases[] = {{{300, false, -2.3, 0.7, 0, 45}, 44.75}, {{200, false, 3.1, 0.8, 0, 40}, 40.25},
                 {{200, false, -8.2, 0.9, 0, 50}, 50.25}, {{300, false, 9.6, 0.75, 0, 30}, 29.75},
                 {{300, false, 0.4, 0.6, 0, 26}, 26.25},  {{200, false, 5.5, 0.8, 0, 22}, 21.75},
                 {{600, false, 2.1, 0.7, 0, 38}, 38.25},  {{300, false, -4.4, 0.8, 0, 45}, 45.25}};
    const uint8_t unused[3] = {0, 0, 0};
    for (const Case &c : cases) ExpectBandKept(c.page, unused, c.bandGray);
}

}  // namespace
