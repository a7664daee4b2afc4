// Synthetic carrier-sheet scans: a transparent carrier sheet of a given
// type (the printed pattern near its top edge), resolution and angle, on a
// dark scanner backing, with a white document with text inside it at a
// known box, optionally a cast shadow above and below the document and a
// backing that drifts from left to right. The image's true document corners,
// sheet corners and the pattern's cell-grid origin come back with it.
// Deterministic.
//
// Pattern families (lengths in inches below the sheet's top edge, cells of
// 1/8 inch counted from the pattern's left end):
//   cell types 1/2 (68 cells), 5 (68 cells), 6 (24 cells): a black band from
//   0.2 inch down to the pattern's edge row (0.835), bright cells 0.12 inch
//   tall starting 0.04 inch above each sampled row; an inverted type 6 (a
//   "black sheet") swaps black and white inside the band;
//   band types 3/4 (codes 5/13 and 8): a dark band from 0.06 to 0.415 inch,
//   8.593 or 8.396 inch long, and a dark rule at 0.475 inch.
// Angles follow the crop-deskew engine: positive raises the sheet's top
// edge from left to right.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "api/quenderlux.h"
#include "support/SheetScan.h"

namespace qxtest {

struct CarrierScanSetup {
    int type = 1;                    // 1, 2, 3 (8.593 band), 4 (8.396 band), 5, 6
    bool blackSheet = false;         // type 6 only: pattern band inverted
    bool mirrored = false;           // cell order reversed (the sheet seen from its other face)
    int dpi = 100;
    double angleDeg = 0.0;
    double sheetWidthIn = 9.0, sheetHeightIn = 13.5;
    double marginIn = 0.5;           // backing around the sheet in the image
    double patternLeftIn = 0.1;      // pattern's left end from the sheet's left edge
    double docLeftIn = 1.0, docTopIn = 0.87, docWidthIn = 6.0, docHeightIn = 8.0;   // inside the sheet
    int sheet = 150;
    int backing = -1;                // -1: 30 for cell types, 60 for band types
    bool colour = false;             // 24-bit RGB instead of 8-bit gray
    int noise = 3;                   // +- uniform noise on every pixel (deterministic)
    double shadowIn = 0.0;           // a cast shadow this deep above and below the document
    int shadowDepth = 0;             // darkest at the document's edge, fading outward
    int drift = 0;                   // levels the backing rises from left to right, as lamps give
};

struct CarrierScan {
    int width = 0, height = 0, channels = 1, stride = 0, dpi = 0;
    std::vector<uint8_t> pixels;
    double docX[4] = {}, docY[4] = {};       // top-left, top-right, bottom-right, bottom-left (pixels)
    double sheetX[4] = {}, sheetY[4] = {};
    double gridX = 0, gridY = 0;             // pattern's left end on the sheet's top edge (pixels)
    std::vector<const uint8_t *> rows() const {
        std::vector<const uint8_t *> r(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) r[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * stride;
        return r;
    }
};

namespace carrier_detail {
struct Cells {
    int n;
    double rowA, rowB;
    std::vector<int> brightA, brightB;
};
inline Cells CellsOf(int type) {
    switch (type) {
    case 5: return {68, 0.236, 0.472, {6, 28, 50}, {13, 14, 17, 18, 19}};
    case 6: return {24, 0.335, 0.551, {5, 16, 17, 18, 20, 21, 22}, {16, 17, 18, 19, 20, 21, 22}};
    default: return {68, 0.345, 0.69, {6, 29, 52, 63, 64, 65, 66, 67}, {61}};
    }
}
inline bool Has(const std::vector<int> &v, int i) {
    for (int x : v)
        if (x == i) return true;
    return false;
}
}  // namespace carrier_detail

// Luminance of the sheet at (u, v) inches from its top-left corner.
inline int CarrierSheetValue(const CarrierScanSetup &sp, const carrier_detail::Cells &c, double u, double v) {
    using namespace carrier_detail;
    const bool band = sp.type == 3 || sp.type == 4;
    // Document with text lines (one inch below its top, every 0.25 inch).
    if (u >= sp.docLeftIn && u < sp.docLeftIn + sp.docWidthIn && v >= sp.docTopIn && v < sp.docTopIn + sp.docHeightIn) {
        const double du = u - sp.docLeftIn, dv = v - sp.docTopIn;
        if (dv >= 1.0 && dv < sp.docHeightIn - 0.8 && du >= 0.6 && du < sp.docWidthIn - 0.6) {
            const double ph = std::fmod(dv - 1.0, 0.25);
            if (ph < 0.1 && std::fmod(du * 7.0, 1.0) < 0.7) return 40;
        }
        return 245;
    }
    if (sp.shadowIn > 0 && u >= sp.docLeftIn && u < sp.docLeftIn + sp.docWidthIn) {
        const double above = sp.docTopIn - v, below = v - (sp.docTopIn + sp.docHeightIn);
        const double d = above > 0 ? above : below;
        if (d >= 0 && d < sp.shadowIn) return sp.sheet - static_cast<int>(sp.shadowDepth * (1.0 - d / sp.shadowIn));
    }
    const double pu = u - sp.patternLeftIn;
    if (band) {
        const double len = sp.type == 3 ? 8.593 : 8.396;
        if (v >= 0.06 && v < 0.415 && pu >= 0 && pu < len) return 10;
        if (v >= 0.475 && v < 0.505) return 10;
        return sp.sheet;
    }
    if (v >= 0.2 && v < 0.835) {
        int val = 0;
        if (pu >= 0 && pu < c.n * 0.125) {
            int i = static_cast<int>(pu / 0.125);
            if (sp.mirrored) i = c.n - 1 - i;
            if ((v >= c.rowA - 0.04 && v < c.rowA + 0.08 && Has(c.brightA, i)) ||
                (v >= c.rowB - 0.04 && v < c.rowB + 0.08 && Has(c.brightB, i)))
                val = 255;
        }
        if (sp.type == 6 && sp.blackSheet) val = 255 - val;
        return val;
    }
    return sp.sheet;
}

inline CarrierScan MakeCarrierScan(const CarrierScanSetup &sp) {
    CarrierScan s;
    s.dpi = sp.dpi;
    s.channels = sp.colour ? 3 : 1;
    const double d = sp.dpi;
    s.width = static_cast<int>((sp.sheetWidthIn + 2 * sp.marginIn) * d + 0.5);
    s.height = static_cast<int>((sp.sheetHeightIn + 2 * sp.marginIn) * d + 0.5);
    s.stride = (s.width * s.channels + 3) & ~3;
    s.pixels.assign(static_cast<size_t>(s.stride) * static_cast<size_t>(s.height), 0);
    const int backing = sp.backing >= 0 ? sp.backing : (sp.type == 3 || sp.type == 4) ? 60 : 30;
    const double a = sp.angleDeg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double x0 = sp.marginIn * d, y0 = sp.marginIn * d;
    const double cx = x0 + sp.sheetWidthIn * d / 2, cy = y0 + sp.sheetHeightIn * d / 2;
    // Sheet frame (pixels, unrotated) to image.
    const auto fwd = [&](double x, double y, double *ox, double *oy) {
        *ox = cx + (x - cx) * ca + (y - cy) * sa;
        *oy = cy - (x - cx) * sa + (y - cy) * ca;
    };
    const carrier_detail::Cells cells = carrier_detail::CellsOf(sp.type);
    for (int y = 0; y < s.height; ++y) {
        uint8_t *row = s.pixels.data() + static_cast<size_t>(y) * s.stride;
        for (int x = 0; x < s.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double ux = cx + (px - cx) * ca - (py - cy) * sa;
            const double uy = cy + (px - cx) * sa + (py - cy) * ca;
            const double u = (ux - x0) / d, v = (uy - y0) / d;
            int val = backing + (sp.drift * x) / s.width;
            if (u >= 0 && u < sp.sheetWidthIn && v >= 0 && v < sp.sheetHeightIn) val = CarrierSheetValue(sp, cells, u, v);
            if (sp.noise > 0) {
                uint32_t hsh = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
                hsh ^= hsh >> 13;
                hsh *= 0x5bd1e995u;
                hsh ^= hsh >> 15;
                val += static_cast<int>(hsh % static_cast<uint32_t>(2 * sp.noise + 1)) - sp.noise;
                val = val < 0 ? 0 : val > 255 ? 255 : val;
            }
            for (int c = 0; c < s.channels; ++c) row[x * s.channels + c] = static_cast<uint8_t>(val);
        }
    }
    const double du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        fwd(x0 + (sp.docLeftIn + du[k] * sp.docWidthIn) * d, y0 + (sp.docTopIn + dv[k] * sp.docHeightIn) * d,
            &s.docX[k], &s.docY[k]);
        fwd(x0 + du[k] * sp.sheetWidthIn * d, y0 + dv[k] * sp.sheetHeightIn * d, &s.sheetX[k], &s.sheetY[k]);
    }
    fwd(x0 + sp.patternLeftIn * d, y0, &s.gridX, &s.gridY);
    return s;
}

// The rendered layout the sheet-type tables use: a sheet of `type` (2 is
// drawn as 1, its cells the same), the document top-aligned below the band
// of the band types, and the short type-6 sheet with its card-sized document.
inline CarrierScanSetup SheetTypeSetup(int type, int dpi, double angleDeg, bool blackSheet) {
    CarrierScanSetup sp;
    sp.type = type == 2 ? 1 : type;
    sp.dpi = dpi;
    sp.angleDeg = angleDeg;
    sp.blackSheet = blackSheet;
    if (type == 3 || type == 4) sp.docTopIn = 0.52;
    if (type == 6) {
        sp.sheetWidthIn = 3.4, sp.sheetHeightIn = 5.5, sp.docLeftIn = 0.45, sp.docWidthIn = 2.2;
        sp.docHeightIn = 3.4;
    }
    return sp;
}

// The sheet-fed page generator's settings record, for tests that put a
// plain page beside a carrier sheet.
using PlainPageSetup = SheetScanSetup;

// A simplex sheet-fed page of the given layout for DeskewCrop and the
// detection exports, with the given AutoCrop bits (0x10 set: the plain route).
inline NIDATA CarrierNi(int width, int height, int stride, int channels, int dpi, uint8_t autoCrop) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * channels);
    ni.InImage.Channels = static_cast<uint8_t>(channels);
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Line = static_cast<uint32_t>(height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = autoCrop;
    ni.OutImage.Rotate = 1;
    return ni;
}

}  // namespace qxtest
