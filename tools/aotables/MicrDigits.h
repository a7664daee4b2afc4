// The magnetic-ink digits 1 to 9 drawn as strokes on the E-13B grid, and a
// rasteriser for them: no Debian package carries the face, so the outline
// generator (tools/aotables) and the orientation tests draw the digits here.
//
// Coordinates are grid cells of 0.013 inch, x to the right and y downwards
// from the character's top-left corner; a character is 9 cells (0.117 inch)
// high. Each digit is the union of convex polygons, mostly rectangular
// strokes: thin strokes one cell wide, the heavy lower strokes that carry
// most of the ink two to three cells.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace micrdigits {

constexpr double kCellsHigh = 9.0;
// The character height as a share of the em, as the Liberation digits: the
// same pixels-per-em range gives the same pixel heights in both sources
// (28 to 120 ppem: 20 to 86 pixels, a cheque line at about 170 to 740 dpi).
constexpr double kHeightPerEm = 0.72;

struct Pt {
    double x, y;
};

// One convex stroke of n vertices (3 to 8), clockwise on the page.
struct Stroke {
    int n;
    Pt v[8];
};

constexpr Stroke Rect(double x0, double y0, double x1, double y1) {
    return Stroke{4, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// A rectangle whose corners are cut by c cells: the slightly rounded
// corners of the printed heavy blocks.
constexpr Stroke Block(double x0, double y0, double x1, double y1, double c) {
    return Stroke{8,
                  {{x0 + c, y0}, {x1 - c, y0}, {x1, y0 + c}, {x1, y1 - c}, {x1 - c, y1}, {x0 + c, y1}, {x0, y1 - c},
                   {x0, y0 + c}}};
}

struct Digit {
    char code;
    double width;   // cells
    int count;
    Stroke strokes[7];
};

const Digit kDigits[] = {
    // Thin stem with a flag to the upper left, its underside curved in, on
    // a full-width heavy foot.
    {'1', 6, 4, {Rect(1.45, 0, 3.25, 4.8), Stroke{4, {{0, 0}, {1.45, 0}, {1.15, 1.6}, {0, 0.6}}},
                 Stroke{3, {{1.15, 1.6}, {1.45, 0}, {1.45, 3.2}}}, Block(0, 4.8, 6, 9, 0.35)}},
    // Top bar, thin upper right stem, middle bar, heavy lower left stem,
    // heavy bottom bar.
    {'2', 6, 5, {Rect(0, 0, 6, 1), Rect(5, 0, 6, 4.5), Rect(0, 3.5, 6, 4.5), Rect(0, 3.5, 2.5, 9), Rect(0, 7.5, 6, 9)}},
    // A narrow upper part set in from the left over a wide lower part with
    // a heavy right stem.
    {'3', 7, 5, {Rect(1, 0, 5.5, 1), Rect(4.5, 0, 5.5, 4.5), Rect(2, 3.5, 7, 4.5), Rect(4.5, 3.5, 7, 9),
                 Rect(0, 8, 7, 9)}},
    // Thin left stem from the top to the crossbar, heavy right stem from a
    // third of the height to the foot.
    {'4', 7, 3, {Rect(0, 0, 1, 7), Rect(0, 5.5, 7, 7), Rect(4.5, 2.5, 7, 9)}},
    // Top bar, thin upper left stem, middle bar, heavy lower right stem,
    // bottom bar.
    {'5', 6, 5, {Rect(0, 0, 6, 1), Rect(0, 0, 1, 4.5), Rect(0, 3.5, 6, 4.5), Rect(3.5, 3.5, 6, 9), Rect(0, 8, 6, 9)}},
    // Full-height left stem with a short top bar; the closed lower part has
    // a heavy right stem and a heavy foot.
    {'6', 6, 5, {Rect(0, 0, 1.25, 9), Rect(0, 0, 4.5, 1), Rect(0, 4, 6, 5), Rect(3.5, 4, 6, 9), Rect(0, 7.5, 6, 9)}},
    // Top bar with a short left tick, thin right stem to the middle that
    // steps in to a heavy lower stem.
    {'7', 6, 5, {Rect(0, 0, 6, 1), Rect(0, 0, 1, 2.5), Rect(5, 0, 6, 5.5), Rect(2.5, 4.5, 6, 5.5),
                 Rect(2.5, 4.5, 4.75, 9)}},
    // A narrower upper loop over a wide lower loop of heavy strokes.
    {'8', 7, 7, {Rect(1, 0, 6, 1), Rect(1, 0, 2, 4.5), Rect(5, 0, 6, 4.5), Rect(0, 3.5, 7, 4.5), Rect(0, 3.5, 2, 9),
                 Rect(4.5, 3.5, 7, 9), Rect(0, 7.5, 7, 9)}},
    // An upper loop whose heavy right stem goes on to the foot.
    {'9', 6, 4, {Rect(0, 0, 6, 1), Rect(0, 0, 1.25, 5), Rect(0, 4, 6, 5), Rect(3.5, 0, 6, 9)}},
};

inline const Digit *Find(char code) {
    for (const Digit &d : kDigits)
        if (d.code == code) return &d;
    return nullptr;
}

inline bool InStroke(const Stroke &s, double x, double y) {
    for (int i = 0; i < s.n; ++i) {
        const Pt a = s.v[i], b = s.v[(i + 1) % s.n];
        // Clockwise on the page (y down): the inside lies right of each edge.
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

inline bool Inside(const Digit &d, double x, double y) {
    for (int i = 0; i < d.count; ++i)
        if (InStroke(d.strokes[i], x, y)) return true;
    return false;
}

// A 1-bit image of the digit (bit 1 = ink, first pixel in the high bit,
// rows of bpl bytes) at ppem pixels per em, turned by degrees
// counter-clockwise on the page, with a 4-pixel margin. A pixel is ink when
// its centre lies inside a stroke.
struct Bitmap {
    std::vector<uint8_t> bits;
    int w = 0, h = 0, bpl = 0;
};

inline Bitmap Render(const Digit &d, double ppem, double degrees) {
    const double cell = ppem * kHeightPerEm / kCellsHigh;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double hw = d.width * cell / 2, hh = kCellsHigh * cell / 2;
    const double rx = std::fabs(c) * hw + std::fabs(s) * hh, ry = std::fabs(s) * hw + std::fabs(c) * hh;
    const int margin = 4;
    Bitmap b;
    b.w = static_cast<int>(std::ceil(2 * rx)) + 2 * margin;
    b.h = static_cast<int>(std::ceil(2 * ry)) + 2 * margin;
    b.bpl = (b.w + 7) / 8;
    b.bits.assign(static_cast<size_t>(b.bpl) * static_cast<size_t>(b.h), 0);
    const double ox = b.w / 2.0, oy = b.h / 2.0;
    for (int py = 0; py < b.h; ++py)
        for (int px = 0; px < b.w; ++px) {
            // Page offset from the centre, turned back into the glyph.
            const double u = px + 0.5 - ox, v = py + 0.5 - oy;
            const double gx = u * c - v * s, gy = u * s + v * c;
            if (Inside(d, (gx + hw) / cell, (gy + hh) / cell))
                b.bits[static_cast<size_t>(py) * static_cast<size_t>(b.bpl) + static_cast<size_t>(px / 8)] |=
                    static_cast<uint8_t>(0x80 >> (px % 8));
        }
    return b;
}

}  // namespace micrdigits
