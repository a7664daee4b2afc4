// Synthetic text pages with a known ink mask, for the threshold tests and
// the threshold benchmark: rows of glyph-like strokes (stems, bars,
// diagonals, bowls) on paper with a gradient, slow waves and noise, slightly
// blurred as a scanner would; gray or colour. Deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qxtest {

// Lengths are in millimetres and MakeTextPage turns them into pixels with dpi, so one style gives
// the same print at another resolution. With the defaults 1 mm is 11.81 px: strokes are 4 px wide
// (3.54 rounded), cells 26 px high and 17 wide, margins 141 px.
struct PageStyle {
    int dpi = 300;
    int paperLo = 230, paperHi = 250;       // paper level range over the page
    int ink = 40;                          // gray level of the strokes
    int noise = 3;                         // +- noise on every pixel
    double strokeMm = 0.3;                 // stroke width
    double xHeightMm = 2.2;                // glyph cell height
    double marginMm = 12.0;
    bool colour = false;                   // 24-bit RGB page
    // Scales the paper level per channel: a level of 240 with a tint of 200 becomes 240 * 200 /
    // 255 = 188. Gray pages ignore it and inkRgb.
    uint8_t paperTint[3] = {255, 255, 255};   // colour pages: paper colour scale (255 = neutral)
    uint8_t inkRgb[3] = {40, 40, 40};         // colour pages: stroke colour
    unsigned seed = 1;
};

struct TextPage {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;   // rows of width * channels bytes
    // One entry per pixel whatever the channel count. It is drawn before noise and blur, so it
    // marks the exact strokes while the edges in pixels are soft.
    std::vector<uint8_t> ink;      // 1 where a stroke was drawn
};

namespace detail {

// Linear congruential generator modulo 2^32; the unsigned wrap is intended. One instance serves
// the whole page, so adding, dropping or reordering a draw changes everything drawn after it.
struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    // Both ends are included and hi must not be below lo. The low 8 bits are dropped because they
    // repeat after short periods in a generator of this kind.
    int range(int lo, int hi) { return lo + static_cast<int>((next() >> 8) % static_cast<uint32_t>(hi - lo + 1)); }
};

// The rectangle is half-open (x1 and y1 are outside) and clipped to the map; an empty or inverted
// one draws nothing.
inline void FillRect(std::vector<uint8_t> &m, int w, int h, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) m[static_cast<size_t>(y) * w + x] = 1;
}

// A pixel is set when its centre, at +0.5, lies within r. The scanned box is one pixel wider on
// each side because the casts cut off fractions, and each pixel is checked against the map.
inline void Disc(std::vector<uint8_t> &m, int w, int h, double cx, double cy, double r) {
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h && (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
                m[static_cast<size_t>(y) * w + x] = 1;
}

inline void Line(std::vector<uint8_t> &m, int w, int h, double x0, double y0, double x1, double y1, double r) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Discs sit about half a radius apart, but not closer than about half a pixel, so the stroke
    // has no gaps. At least one step keeps the division below defined for a line of length 0.
    const int steps = std::max(1, static_cast<int>(len / std::max(0.5, r * 0.5)));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        Disc(m, w, h, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r);
    }
}

inline void Ring(std::vector<uint8_t> &m, int w, int h, double cx, double cy, double rx, double ry, double sw) {
    for (int y = static_cast<int>(cy - ry - sw) - 1; y <= static_cast<int>(cy + ry + sw) + 1; ++y)
        for (int x = static_cast<int>(cx - rx - sw) - 1; x <= static_cast<int>(cx + rx + sw) + 1; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // The distance is 1 on the ellipse itself. Scaled by the shorter radius, the band is
            // sw wide along that axis and wider along the longer one. rx and ry must be above 0,
            // as they divide.
            const double d = std::sqrt(dx * dx + dy * dy);
            const double rr = std::min(rx, ry);
            if (std::fabs(d - 1.0) * rr <= sw / 2) m[static_cast<size_t>(y) * w + x] = 1;
        }
}

// One glyph of cell width cw and height ch with its top-left at (x, y).
inline void Glyph(std::vector<uint8_t> &m, int w, int h, int kind, int x, int y, int cw, int ch, int sw) {
    // Centre lines are inset by half a stroke, so the outer edge of diagonals and bowls ends at
    // the cell border.
    const double r = sw / 2.0;
    switch (kind % 10) {
    case 0: FillRect(m, w, h, x, y, x + sw, y + ch); break;   // l
    case 1:                                                      // n
        FillRect(m, w, h, x, y + ch / 3, x + sw, y + ch);
        FillRect(m, w, h, x + cw - sw, y + ch / 3 + sw, x + cw, y + ch);
        FillRect(m, w, h, x, y + ch / 3, x + cw, y + ch / 3 + sw);
        break;
    // The bowl fills the lower two thirds of the cell: centre at 2/3, reaching ch / 3 up and down
    // with half the stroke included.
    case 2: Ring(m, w, h, x + cw / 2.0, y + ch * 2.0 / 3, cw / 2.0 - r, ch / 3.0 - r, sw); break;   // o
    case 3:                                                                                   // t
        // Adding sw after subtracting sw / 2 keeps odd widths whole: for sw = 3 the columns run
        // from -1 up to +2, three of them.
        FillRect(m, w, h, x + cw / 2 - sw / 2, y, x + cw / 2 - sw / 2 + sw, y + ch);
        FillRect(m, w, h, x, y + ch / 3, x + cw, y + ch / 3 + sw);
        break;
    case 4: Line(m, w, h, x + r, y + ch / 3.0, x + cw - r, y + ch - r, r); Line(m, w, h, x + cw - r, y + ch / 3.0, x + r, y + ch - r, r); break;   // x
    case 5:                                                                                                                                   // e
        Ring(m, w, h, x + cw / 2.0, y + ch * 2.0 / 3, cw / 2.0 - r, ch / 3.0 - r, sw);
        FillRect(m, w, h, x, y + ch * 2 / 3 - sw / 2, x + cw, y + ch * 2 / 3 - sw / 2 + sw);
        break;
    case 6:   // h
        FillRect(m, w, h, x, y, x + sw, y + ch);
        FillRect(m, w, h, x + cw - sw, y + ch / 2, x + cw, y + ch);
        FillRect(m, w, h, x, y + ch / 2, x + cw, y + ch / 2 + sw);
        break;
    case 7: Line(m, w, h, x + r, y + ch / 3.0, x + cw / 2.0, y + ch - r, r); Line(m, w, h, x + cw - r, y + ch / 3.0, x + cw / 2.0, y + ch - r, r); break;   // v
    case 8:   // i
        FillRect(m, w, h, x + cw / 2 - sw / 2, y + ch / 3, x + cw / 2 - sw / 2 + sw, y + ch);
        // The dot is centred in the upper third, which the stem leaves free.
        Disc(m, w, h, x + cw / 2.0, y + ch / 6.0, sw * 0.7);
        break;
    default:   // E
        FillRect(m, w, h, x, y, x + sw, y + ch);
        FillRect(m, w, h, x, y, x + cw, y + sw);
        FillRect(m, w, h, x, y + ch / 2 - sw / 2, x + cw * 3 / 4, y + ch / 2 - sw / 2 + sw);
        FillRect(m, w, h, x, y + ch - sw, x + cw, y + ch);
        break;
    }
}

}  // namespace detail

// A page of width x height pixels with text lines inside its margins.
inline TextPage MakeTextPage(int width, int height, const PageStyle &st) {
    using namespace detail;
    TextPage pg;
    pg.width = width;
    pg.height = height;
    pg.channels = st.colour ? 3 : 1;
    const size_t n = static_cast<size_t>(width) * height;
    pg.ink.assign(n, 0);
    const double pxPerMm = st.dpi / 25.4;
    // The lower limits here and below keep a stroke and a cell drawable at very low resolutions.
    const int sw = std::max(1, static_cast<int>(std::lround(st.strokeMm * pxPerMm)));
    const int ch = std::max(6, static_cast<int>(std::lround(st.xHeightMm * pxPerMm)));
    const int cw = std::max(4, ch * 2 / 3);
    const int margin = static_cast<int>(st.marginMm * pxPerMm);
    // The odd multiplier maps different seeds to different start states.
    Lcg rng{st.seed * 2654435761u + 7u};
    // A row is drawn when its full height ends above the bottom margin. At the defaults a page of
    // 308 lines or fewer gets no text and an empty mask.
    for (int y = margin; y + ch < height - margin; y += ch * 2) {
        int x = margin;
        while (x + cw < width - margin) {
            const int word = rng.range(2, 8);
            // The margin test is repeated inside the word, so a word that reaches the right margin
            // is cut short.
            for (int k = 0; k < word && x + cw < width - margin; ++k) {
                Glyph(pg.ink, width, height, rng.range(0, 9), x, y, cw, ch, sw);
                x += cw + std::max(2, cw / 3);
            }
            x += cw;
        }
    }
    // Paper: gradient over the level range, slow waves, noise.
    std::vector<int> paper(n);
    const double wave = 30.0 * pxPerMm;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the top left to 1 at the bottom right; the limit of 1 avoids dividing
            // by 0 on a page one pixel wide or high.
            const double g = 0.6 * x / std::max(1, width - 1) + 0.4 * y / std::max(1, height - 1);
            // Stays within 0 to 1 like g, so their mean keeps the paper between paperLo and
            // paperHi. The period is 30 mm across and about 46 mm down.
            const double w = 0.5 + 0.25 * std::sin(x / wave * 6.283) + 0.25 * std::sin(y / wave * 4.1);
            const double v = st.paperLo + (st.paperHi - st.paperLo) * (0.5 * g + 0.5 * w);
            paper[static_cast<size_t>(y) * width + x] = static_cast<int>(v);
        }
    auto level = [&](size_t i, int c) {
        // Each channel draws its own noise. With noise 0 no number is drawn.
        const int noise = st.noise ? rng.range(-st.noise, st.noise) : 0;
        int v;
        if (pg.ink[i])
            v = (st.colour ? st.inkRgb[c] : st.ink) + noise;
        else
            v = (st.colour ? paper[i] * st.paperTint[c] / 255 : paper[i]) + noise;
        return std::clamp(v, 0, 255);
    };
    std::vector<int> raw(n * pg.channels);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < pg.channels; ++c) raw[i * pg.channels + c] = level(i, c);
    // Scanner blur: one [1 2 1] / 4 pass in each direction.
    const int C = pg.channels;
    std::vector<int> tmp(raw.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < C; ++c) {
                // The border pixel stands in for its missing neighbour, so the weights still add
                // up to 4 and flat paper keeps its level.
                const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
                const size_t row = static_cast<size_t>(y) * width;
                // Reads raw and writes tmp, so no pixel sees a neighbour already blurred. At a
                // vertical edge between paper 240 and ink 40 the paper side becomes 190 and the
                // ink side 90.
                tmp[(row + x) * C + c] = (raw[(row + xl) * C + c] + 2 * raw[(row + x) * C + c] + raw[(row + xr) * C + c]) / 4;
            }
    pg.pixels.assign(raw.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < C; ++c) {
                const int yu = std::max(y - 1, 0), yd = std::min(y + 1, height - 1);
                const int v = (tmp[(static_cast<size_t>(yu) * width + x) * C + c] +
                               2 * tmp[(static_cast<size_t>(y) * width + x) * C + c] +
                               tmp[(static_cast<size_t>(yd) * width + x) * C + c]) / 4;
                pg.pixels[(static_cast<size_t>(y) * width + x) * C + c] = static_cast<uint8_t>(v);
            }
    return pg;
}

// Precision, recall and F-measure of a black-pixel decision against the ink.
struct InkScore {
    double precision = 0, recall = 0, f = 0;
};

// black(x, y) tells whether the method decided the pixel black.
template <typename Black> InkScore ScoreInk(const TextPage &pg, Black black) {
    uint64_t tp = 0, fp = 0, fn = 0;
    for (int y = 0; y < pg.height; ++y)
        for (int x = 0; x < pg.width; ++x) {
            const bool b = black(x, y), t = pg.ink[static_cast<size_t>(y) * pg.width + x] != 0;
            if (b && t) ++tp;
            else if (b) ++fp;
            else if (t) ++fn;
        }
    InkScore s;
    // With no pixel called black there is no false one, so precision is 1; recall is 1 likewise
    // without ink. A blank page left white thus scores f = 1, and one wrong black pixel on it
    // gives precision 0 and f = 0.
    s.precision = tp + fp ? static_cast<double>(tp) / static_cast<double>(tp + fp) : 1.0;
    s.recall = tp + fn ? static_cast<double>(tp) / static_cast<double>(tp + fn) : 1.0;
    s.f = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0.0;
    return s;
}

// Black pixel of a packed 1-bit row (1 bits white).
inline bool BitBlack(const uint8_t *rows, int stride, int x, int y) {
    // The leftmost pixel is the top bit of its byte: x = 10 is bit 5 of byte 1.
    return ((rows[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1) == 0;
}

}  // namespace qxtest
