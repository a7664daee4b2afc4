// Synthetic sheet-fed scans: a document (text on paper, gray or colour) of a
// given size, rotated by a given angle about a given point, on a scanner
// backing of given luminance and noise, at a given resolution; optionally
// with a dark border, cut corners or a torn bottom edge. The true corners
// of the document come back with the image. Document edges are drawn with
// one pixel of anti-aliasing. Deterministic for a given seed.
//
// Angles follow the crop-deskew engine: positive means the document's top
// edge rises from left to right (counterclockwise on screen, y down).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/TextPage.h"

namespace qxtest {

struct SheetScanSetup {
    int dpi = 300;
    double scanWidthIn = 4.0, scanHeightIn = 4.5;   // the image
    double docWidthIn = 3.0, docHeightIn = 3.5;     // the document before rotation
    double docLeftIn = 0.5, docTopIn = 0.5;         // its top-left corner before rotation
    double angleDeg = 0.0;
    double pivotXIn = -1, pivotYIn = -1;            // rotation point; negative: the document's centre
    int backing = 220;                              // backing luminance
    int backingNoise = 4;                           // +- uniform noise on the backing
    bool colour = false;                            // 24-bit RGB (R, G, B order) instead of 8-bit gray
    uint8_t backingTint[3] = {255, 255, 255};       // colour backing: per-channel scale of the luminance
    uint8_t paperRgb[3] = {245, 245, 240};          // colour document paper
    int paperGray = 240;                            // gray document paper
    bool text = true;                               // draw text on the document
    double darkBorderIn = 0;                        // dark band inside the document's edges
    int darkBorderLevel = 35;
    double cutCornerIn = 0;                         // corners cut at 45 degrees, this long on each side
    double tearIn = 0;                              // bottom edge torn by up to this much
    unsigned seed = 7;
};

struct SheetScan {
    int width = 0, height = 0, channels = 1, stride = 0, dpi = 0;
    std::vector<uint8_t> pixels;
    double cornerX[4] = {}, cornerY[4] = {};   // top-left, top-right, bottom-right, bottom-left
    std::vector<const uint8_t *> rows() const {
        std::vector<const uint8_t *> r(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) r[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * stride;
        return r;
    }
    // The document's axis-aligned bounding box in source pixels.
    double minX() const { return std::min({cornerX[0], cornerX[1], cornerX[2], cornerX[3]}); }
    double maxX() const { return std::max({cornerX[0], cornerX[1], cornerX[2], cornerX[3]}); }
    double minY() const { return std::min({cornerY[0], cornerY[1], cornerY[2], cornerY[3]}); }
    double maxY() const { return std::max({cornerY[0], cornerY[1], cornerY[2], cornerY[3]}); }
};

inline SheetScan MakeSheetScan(const SheetScanSetup &sp) {
    SheetScan s;
    s.dpi = sp.dpi;
    s.width = static_cast<int>(std::lround(sp.scanWidthIn * sp.dpi));
    s.height = static_cast<int>(std::lround(sp.scanHeightIn * sp.dpi));
    s.channels = sp.colour ? 3 : 1;
    s.stride = s.width * s.channels;
    s.pixels.assign(static_cast<size_t>(s.stride) * s.height, 0);
    const double d = sp.dpi;
    const double u0 = sp.docLeftIn * d, v0 = sp.docTopIn * d;
    const double dw = sp.docWidthIn * d, dh = sp.docHeightIn * d;
    const double px = sp.pivotXIn >= 0 ? sp.pivotXIn * d : u0 + dw / 2;
    const double py = sp.pivotYIn >= 0 ? sp.pivotYIn * d : v0 + dh / 2;
    const double a = sp.angleDeg * 3.14159265358979323846 / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double cu[4] = {u0, u0 + dw, u0 + dw, u0}, cv[4] = {v0, v0, v0 + dh, v0 + dh};
    for (int k = 0; k < 4; ++k) {
        s.cornerX[k] = px + (cu[k] - px) * ca + (cv[k] - py) * sa;
        s.cornerY[k] = py - (cu[k] - px) * sa + (cv[k] - py) * ca;
    }
    // The document's content in its own frame.
    TextPage content;
    const int cw = std::max(1, static_cast<int>(std::lround(dw))), ch = std::max(1, static_cast<int>(std::lround(dh)));
    if (sp.text) {
        PageStyle st;
        st.dpi = sp.dpi;
        st.colour = sp.colour;
        st.paperLo = sp.paperGray - 8;
        st.paperHi = std::min(255, sp.paperGray + 5);
        st.noise = 2;
        st.marginMm = 6.0;
        st.seed = sp.seed;
        content = MakeTextPage(cw, ch, st);
    }
    // Torn bottom edge: a jagged profile per document column.
    std::vector<double> tear(static_cast<size_t>(cw) + 2, 0.0);
    if (sp.tearIn > 0) {
        detail::Lcg g{sp.seed * 31u + 5u};
        double t = 0;
        const double amp = sp.tearIn * d;
        for (auto &v : tear) {
            t = std::clamp(t + (g.range(-100, 100) / 100.0) * amp * 0.15, 0.0, amp);
            v = t;
        }
    }
    const double cut = sp.cutCornerIn * d, border = sp.darkBorderIn * d;
    // Signed distance (pixels, negative inside) of a document-frame point.
    auto sd = [&](double u, double v) {
        const double lu = u - u0, lv = v - v0;
        const int col = std::clamp(static_cast<int>(lu), 0, cw);
        const double bottom = dh - tear[static_cast<size_t>(col)];
        double dist = std::max({-lu, lu - dw, -lv, lv - bottom});
        if (cut > 0) {
            // Cut corners: the half-planes beyond the four 45-degree cuts.
            const double r2 = 0.70710678118654752;
            dist = std::max(dist, (cut - lu - lv) * r2);
            dist = std::max(dist, (cut - (dw - lu) - lv) * r2);
            dist = std::max(dist, (cut - (dw - lu) - (bottom - lv)) * r2);
            dist = std::max(dist, (cut - lu - (bottom - lv)) * r2);
        }
        return dist;
    };
    detail::Lcg noise{sp.seed * 7919u + 1u};
    for (int y = 0; y < s.height; ++y) {
        uint8_t *row = s.pixels.data() + static_cast<size_t>(y) * s.stride;
        for (int x = 0; x < s.width; ++x) {
            const double dx = x + 0.5 - px, dy = y + 0.5 - py;
            const double u = px + dx * ca - dy * sa, v = py + dx * sa + dy * ca;
            const double dist = sd(u, v);
            const double cover = std::clamp(0.5 - dist, 0.0, 1.0);
            const int n = sp.backingNoise > 0 ? noise.range(-sp.backingNoise, sp.backingNoise) : 0;
            double back[3], doc[3];
            for (int c = 0; c < 3; ++c) back[c] = std::clamp(sp.backing + n, 0, 255) * sp.backingTint[c] / 255.0;
            if (cover > 0) {
                const int iu = std::clamp(static_cast<int>(u - u0), 0, cw - 1), iv = std::clamp(static_cast<int>(v - v0), 0, ch - 1);
                const size_t at = static_cast<size_t>(iv) * cw + static_cast<size_t>(iu);
                for (int c = 0; c < 3; ++c) {
                    double pv = sp.colour ? sp.paperRgb[c] : sp.paperGray;
                    if (sp.text) pv = content.pixels[at * static_cast<size_t>(s.channels) + (sp.colour ? c : 0)];
                    doc[c] = pv;
                }
                if (border > 0 && -dist < border)
                    for (double &c : doc) c = sp.darkBorderLevel;
            }
            for (int c = 0; c < s.channels; ++c) {
                const double v2 = cover > 0 ? cover * doc[c] + (1 - cover) * back[c] : back[c];
                row[static_cast<size_t>(x) * s.channels + c] = static_cast<uint8_t>(std::clamp(std::lround(v2), 0L, 255L));
            }
        }
    }
    return s;
}

// The small sheet-fed scan the crop-deskew tests share: a 3.0 x 3.6 inch
// document at (0.6, 0.7) inch on a 4.2 x 5.0 inch scan of dark backing (30).
inline SheetScanSetup SmallSheetSetup(int dpi, bool colour, double angleDeg) {
    SheetScanSetup sp;
    sp.dpi = dpi;
    sp.colour = colour;
    sp.angleDeg = angleDeg;
    sp.backing = 30;
    sp.scanWidthIn = 4.2;
    sp.scanHeightIn = 5.0;
    sp.docWidthIn = 3.0;
    sp.docHeightIn = 3.6;
    sp.docLeftIn = 0.6;
    sp.docTopIn = 0.7;
    return sp;
}

}  // namespace qxtest
