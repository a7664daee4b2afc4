// Synthetic text pages with a known ink mask, for the threshold tests and
// the threshold benchmark: rows of glyph-like strokes (stems, bars,
// diagonals, bowls), drawn anti-aliased at fractional positions, on paper
// with a gradient, slow waves and noise, slightly blurred as a scanner would;
// gray or colour. The ink mask holds the pixels that the strokes cover by
// half or more. Deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qxtest {

struct PageStyle {
    int dpi = 300;
    int paperLo = 230, paperHi = 250;       // paper level range over the page
    int ink = 40;                          // gray level of the strokes
    int noise = 3;                         // +- noise on every pixel
    double strokeMm = 0.3;                 // stroke width
    double xHeightMm = 2.2;                // glyph cell height
    double marginMm = 12.0;
    bool colour = false;                   // 24-bit RGB page
    uint8_t paperTint[3] = {255, 255, 255};   // colour pages: paper colour scale (255 = neutral)
    uint8_t inkRgb[3] = {40, 40, 40};         // colour pages: stroke colour
    unsigned seed = 1;
};

struct TextPage {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;   // rows of width * channels bytes
    std::vector<uint8_t> ink;      // 1 where a stroke was drawn
};

namespace detail {

struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    int range(int lo, int hi) { return lo + static_cast<int>((next() >> 8) % static_cast<uint32_t>(hi - lo + 1)); }
};

// Stroke coverage of the page, 0 to 255 per pixel, drawn with analytic
// anti-aliasing at fractional positions; shapes combine by their maximum.
struct Coverage {
    int w, h;
    std::vector<uint8_t> c;
    Coverage(int width, int height) : w(width), h(height), c(static_cast<size_t>(width) * height, 0) {}
    void put(int x, int y, double v) {
        if (x < 0 || y < 0 || x >= w || y >= h || v <= 0) return;
        const int q = static_cast<int>(std::lround(std::min(v, 1.0) * 255));
        uint8_t &d = c[static_cast<size_t>(y) * w + x];
        if (q > d) d = static_cast<uint8_t>(q);
    }
    // The pixels around a shape whose signed distance (pixels, negative
    // inside) is sd(px, py); coverage by a one-pixel ramp.
    template <typename SD> void shape(double x0, double y0, double x1, double y1, SD sd) {
        for (int y = static_cast<int>(std::floor(y0)) - 1; y <= static_cast<int>(std::ceil(y1)) + 1; ++y)
            for (int x = static_cast<int>(std::floor(x0)) - 1; x <= static_cast<int>(std::ceil(x1)) + 1; ++x)
                put(x, y, 0.5 - sd(x + 0.5, y + 0.5));
    }
};

// Area of the pixel covered by the rectangle.
inline void FillRect(Coverage &m, double x0, double y0, double x1, double y1) {
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            const double ox = std::min(x + 1.0, x1) - std::max<double>(x, x0);
            const double oy = std::min(y + 1.0, y1) - std::max<double>(y, y0);
            if (ox > 0 && oy > 0) m.put(x, y, ox * oy);
        }
}

inline void Disc(Coverage &m, double cx, double cy, double r) {
    m.shape(cx - r, cy - r, cx + r, cy + r, [&](double px, double py) { return std::hypot(px - cx, py - cy) - r; });
}

inline void Line(Coverage &m, double x0, double y0, double x1, double y1, double r) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    m.shape(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
            [&](double px, double py) {
                const double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0.0;
                return std::hypot(px - x0 - t * dx, py - y0 - t * dy) - r;
            });
}

inline void Ring(Coverage &m, double cx, double cy, double rx, double ry, double sw) {
    m.shape(cx - rx - sw, cy - ry - sw, cx + rx + sw, cy + ry + sw, [&](double px, double py) {
        const double d = std::hypot((px - cx) / rx, (py - cy) / ry);
        return std::fabs(d - 1.0) * std::min(rx, ry) - sw / 2;
    });
}

// One glyph of cell width cw and height ch with its top-left at (x, y).
inline void Glyph(Coverage &m, int kind, double x, double y, double cw, double ch, double sw) {
    const double r = sw / 2.0;
    switch (kind % 10) {
    case 0: FillRect(m, x, y, x + sw, y + ch); break;   // l
    case 1:                                              // n
        FillRect(m, x, y + ch / 3, x + sw, y + ch);
        FillRect(m, x + cw - sw, y + ch / 3 + sw, x + cw, y + ch);
        FillRect(m, x, y + ch / 3, x + cw, y + ch / 3 + sw);
        break;
    case 2: Ring(m, x + cw / 2, y + ch * 2 / 3, cw / 2 - r, ch / 3 - r, sw); break;   // o
    case 3:                                                                        // t
        FillRect(m, x + cw / 2 - r, y, x + cw / 2 + r, y + ch);
        FillRect(m, x, y + ch / 3, x + cw, y + ch / 3 + sw);
        break;
    case 4:   // x
        Line(m, x + r, y + ch / 3, x + cw - r, y + ch - r, r);
        Line(m, x + cw - r, y + ch / 3, x + r, y + ch - r, r);
        break;
    case 5:   // e
        Ring(m, x + cw / 2, y + ch * 2 / 3, cw / 2 - r, ch / 3 - r, sw);
        FillRect(m, x, y + ch * 2 / 3 - r, x + cw, y + ch * 2 / 3 + r);
        break;
    case 6:   // h
        FillRect(m, x, y, x + sw, y + ch);
        FillRect(m, x + cw - sw, y + ch / 2, x + cw, y + ch);
        FillRect(m, x, y + ch / 2, x + cw, y + ch / 2 + sw);
        break;
    case 7:   // v
        Line(m, x + r, y + ch / 3, x + cw / 2, y + ch - r, r);
        Line(m, x + cw - r, y + ch / 3, x + cw / 2, y + ch - r, r);
        break;
    case 8:   // i
        FillRect(m, x + cw / 2 - r, y + ch / 3, x + cw / 2 + r, y + ch);
        Disc(m, x + cw / 2, y + ch / 6, sw * 0.7);
        break;
    default:   // E
        FillRect(m, x, y, x + sw, y + ch);
        FillRect(m, x, y, x + cw, y + sw);
        FillRect(m, x, y + ch / 2 - r, x + cw * 3 / 4, y + ch / 2 + r);
        FillRect(m, x, y + ch - sw, x + cw, y + ch);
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
    const double pxPerMm = st.dpi / 25.4;
    const double sw = std::max(1.0, st.strokeMm * pxPerMm);
    const double ch = std::max(6.0, st.xHeightMm * pxPerMm);
    const double cw = std::max(4.0, ch * 2 / 3);
    const double margin = st.marginMm * pxPerMm;
    Lcg rng{st.seed * 2654435761u + 7u};
    Coverage cov(width, height);
    for (double y = margin; y + ch < height - margin; y += ch * 2) {
        double x = margin;
        while (x + cw < width - margin) {
            const int word = rng.range(2, 8);
            for (int k = 0; k < word && x + cw < width - margin; ++k) {
                Glyph(cov, rng.range(0, 9), x, y, cw, ch, sw);
                x += cw + std::max(2.0, cw / 3);
            }
            x += cw;
        }
    }
    // The ink mask: pixels covered by half or more.
    pg.ink.assign(n, 0);
    for (size_t i = 0; i < n; ++i) pg.ink[i] = cov.c[i] >= 128;
    // Paper: gradient over the level range, slow waves, noise.
    std::vector<int> paper(n);
    const double wave = 30.0 * pxPerMm;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double g = 0.6 * x / std::max(1, width - 1) + 0.4 * y / std::max(1, height - 1);
            const double w = 0.5 + 0.25 * std::sin(x / wave * 6.283) + 0.25 * std::sin(y / wave * 4.1);
            const double v = st.paperLo + (st.paperHi - st.paperLo) * (0.5 * g + 0.5 * w);
            paper[static_cast<size_t>(y) * width + x] = static_cast<int>(v);
        }
    auto level = [&](size_t i, int c) {
        const int noise = st.noise ? rng.range(-st.noise, st.noise) : 0;
        const int ink = st.colour ? st.inkRgb[c] : st.ink;
        const int bg = st.colour ? paper[i] * st.paperTint[c] / 255 : paper[i];
        const int v = (bg * (255 - cov.c[i]) + ink * cov.c[i] + 127) / 255 + noise;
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
                const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
                const size_t row = static_cast<size_t>(y) * width;
                tmp[(row + x) * C + c] =
                    (raw[(row + xl) * C + c] + 2 * raw[(row + x) * C + c] + raw[(row + xr) * C + c]) / 4;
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
    s.precision = tp + fp ? static_cast<double>(tp) / static_cast<double>(tp + fp) : 1.0;
    s.recall = tp + fn ? static_cast<double>(tp) / static_cast<double>(tp + fn) : 1.0;
    s.f = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0.0;
    return s;
}

// Black pixel of a packed 1-bit row (1 bits white).
inline bool BitBlack(const uint8_t *rows, int stride, int x, int y) {
    return ((rows[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1) == 0;
}

}  // namespace qxtest
