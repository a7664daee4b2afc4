// Synthetic punched pages for the punch-hole tests and benchmark: an A4
// sheet of paper 225 +- 3 with text inside the margins (TextPage.h), at a
// chosen resolution, with holes at known places, scanned over a white
// backing (255, with a 2-pixel shadow rim inside each hole edge) or a dark
// one (20). Returns the punched page, the same page without holes, the true
// hole mask and the hole list. Gray or colour. Deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TextPage.h"

namespace qxtest {

enum class HoleLayout {
    None,
    TwoHole,        // two 6 mm holes, centres 12 mm in, 80 mm apart (left edge)
    FourHole,       // four 6 mm holes at 80 mm pitch (left edge)
    BindingRow,     // 5 mm circles at 8 mm pitch along the left edge, 86 % of it
    BindingSquares, // 5 mm squares at 8 mm pitch along the top edge
    Slots,          // two 6 x 12 mm slots along the top edge
    DoublePunch,    // two-hole punched twice, 3 mm apart (left edge)
};

enum class HoleShape { Circle, Square, Slot };

struct HoleSpec {
    HoleShape shape;
    double cxMm, cyMm;     // centre
    double wMm, hMm;       // extent (diameter for circles)
};

struct PunchedPage {
    int width = 0, height = 0, channels = 1, dpi = 0;
    std::vector<uint8_t> pixels;     // punched page
    std::vector<uint8_t> clean;      // the same page without holes
    std::vector<uint8_t> holeMask;   // 1 where a hole shows the backing
    std::vector<HoleSpec> holes;     // each hole; a double punch lists its two circles
    uint8_t backing = 255;
};

inline std::vector<HoleSpec> HoleSpecs(HoleLayout layout) {
    std::vector<HoleSpec> h;
    const double midY = 297.0 / 2;
    switch (layout) {
    case HoleLayout::None: break;
    case HoleLayout::TwoHole:
        for (double dy : {-40.0, 40.0}) h.push_back({HoleShape::Circle, 12, midY + dy, 6, 6});
        break;
    case HoleLayout::FourHole:
        for (double dy : {-120.0, -40.0, 40.0, 120.0}) h.push_back({HoleShape::Circle, 12, midY + dy, 6, 6});
        break;
    case HoleLayout::BindingRow:
        for (double y = 22; y <= 276; y += 8) h.push_back({HoleShape::Circle, 9, y, 5, 5});
        break;
    case HoleLayout::BindingSquares:
        for (double x = 16; x <= 196; x += 8) h.push_back({HoleShape::Square, x, 9, 5, 5});
        break;
    case HoleLayout::Slots:
        for (double x : {65.0, 145.0}) h.push_back({HoleShape::Slot, x, 12, 12, 6});
        break;
    case HoleLayout::DoublePunch:
        for (double dy : {-40.0, 40.0}) {
            h.push_back({HoleShape::Circle, 12, midY + dy, 6, 6});
            h.push_back({HoleShape::Circle, 12, midY + dy + 3, 6, 6});
        }
        break;
    }
    return h;
}

// Signed distance in pixels from the edge of a hole (negative inside).
inline double HoleDistance(const HoleSpec &s, double pxPerMm, double x, double y) {
    const double cx = s.cxMm * pxPerMm, cy = s.cyMm * pxPerMm;
    const double hw = s.wMm * pxPerMm / 2, hh = s.hMm * pxPerMm / 2;
    const double dx = x - cx, dy = y - cy;
    switch (s.shape) {
    case HoleShape::Circle: return std::sqrt(dx * dx + dy * dy) - hw;
    case HoleShape::Square: return std::max(std::fabs(dx) - hw, std::fabs(dy) - hh);
    case HoleShape::Slot: {
        // A stadium: its long axis along the longer extent.
        const double r = std::min(hw, hh);
        const double ax = std::max(std::fabs(dx) - (hw - r), 0.0), ay = std::max(std::fabs(dy) - (hh - r), 0.0);
        return std::sqrt(ax * ax + ay * ay) - r;
    }
    }
    return 1e9;
}

inline PunchedPage MakePunchedPage(int dpi, HoleLayout layout, bool colour, bool darkBacking, unsigned seed = 1) {
    PageStyle st;
    st.dpi = dpi;
    st.paperLo = 222;
    st.paperHi = 228;
    st.noise = 2;
    st.marginMm = 25;   // text stays out of the 19 mm band searched for holes
    st.colour = colour;
    st.seed = seed;
    const int w = static_cast<int>(std::lround(210.0 / 25.4 * dpi)), h = static_cast<int>(std::lround(297.0 / 25.4 * dpi));
    TextPage tp = MakeTextPage(w, h, st);
    PunchedPage pg;
    pg.width = w;
    pg.height = h;
    pg.channels = tp.channels;
    pg.dpi = dpi;
    pg.clean = tp.pixels;
    pg.pixels = tp.pixels;
    pg.holes = HoleSpecs(layout);
    pg.backing = darkBacking ? 20 : 255;
    pg.holeMask.assign(static_cast<size_t>(w) * h, 0);
    const double pxPerMm = dpi / 25.4;
    // Signed distance to the edge of the union of the holes (overlapping
    // punches leave one opening, with one shadow rim along the paper edge).
    std::vector<float> dist(static_cast<size_t>(w) * h, 1e9f);
    for (const HoleSpec &s : pg.holes) {
        const double ext = std::max(s.wMm, s.hMm) * pxPerMm / 2 + 3;
        const int x0 = std::max(0, static_cast<int>(s.cxMm * pxPerMm - ext)), x1 = std::min(w - 1, static_cast<int>(s.cxMm * pxPerMm + ext));
        const int y0 = std::max(0, static_cast<int>(s.cyMm * pxPerMm - ext)), y1 = std::min(h - 1, static_cast<int>(s.cyMm * pxPerMm + ext));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float &d = dist[static_cast<size_t>(y) * w + x];
                d = std::min(d, static_cast<float>(HoleDistance(s, pxPerMm, x + 0.5, y + 0.5)));
            }
    }
    for (size_t i = 0; i < dist.size(); ++i) {
        const double d = dist[i];
        if (d >= 0.5) continue;
        // The backing, with a shadow rim on white backing; the outermost half
        // pixel blends with the paper.
        const double v = (!darkBacking && d > -2.5) ? 170 : pg.backing;
        const double a = std::clamp(0.5 - d, 0.0, 1.0);
        if (a >= 0.5) pg.holeMask[i] = 1;
        for (int c = 0; c < pg.channels; ++c) {
            uint8_t &p = pg.pixels[i * pg.channels + c];
            p = static_cast<uint8_t>(std::lround(p * (1 - a) + v * a));
        }
    }
    return pg;
}

}  // namespace qxtest
