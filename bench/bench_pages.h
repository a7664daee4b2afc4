// Pages for the benchmarks, made in code: an office document (paragraphs of
// text, a photo block, a ruled table, on slightly warm paper) and a
// sheet-fed scan of it, turned by a given angle on a dark backing with the
// vertical streaks a dusty sensor leaves. Deterministic; built once per
// process by the benchmark that needs it.
//
// Angles follow the crop-deskew engine: positive means the document's top
// edge rises from left to right (y down).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qxbench {

struct Image {
    int width = 0, height = 0, channels = 3, stride = 0;
    std::vector<uint8_t> px;
    uint8_t *row(int y) { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t *row(int y) const { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
};

struct Scan {
    Image img;
    double angleDeg = 0;
    double docW = 0, docH = 0;   // document size in scan pixels
};

namespace detail {

struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    int below(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }
};

inline void Fill(Image &im, int x0, int y0, int x1, int y1, const uint8_t c[3]) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, im.width), y1 = std::min(y1, im.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 3; ++k) im.row(y)[3 * x + k] = c[k];
}

// A line of glyph-like marks: each letter is a few strokes in its cell.
inline void TextLine(Image &im, int x0, int x1, int base, int size, Lcg &rng, const uint8_t ink[3]) {
    const int sw = std::max(2, size / 9), adv = size * 6 / 10;
    for (int x = x0; x + adv <= x1;) {
        if (rng.below(7) == 0) {   // word gap
            x += adv;
            continue;
        }
        const int h = rng.below(4) == 0 ? size : size * 7 / 10;
        const int top = base - h;
        Fill(im, x, top, x + sw, base, ink);
        switch (rng.below(4)) {
            case 0: Fill(im, x, top, x + adv - sw, top + sw, ink); break;
            case 1: Fill(im, x, base - sw, x + adv - sw, base, ink); break;
            case 2: Fill(im, x + adv - 2 * sw, top, x + adv - sw, base, ink); break;
            default: Fill(im, x, (top + base) / 2, x + adv - sw, (top + base) / 2 + sw, ink); break;
        }
        x += adv;
    }
}

}  // namespace detail

// An A4 document at dpi, 24-bit R, G, B.
inline Image MakeDocument(int dpi) {
    using namespace detail;
    Image im;
    im.width = static_cast<int>(std::lround(8.27 * dpi));
    im.height = static_cast<int>(std::lround(11.69 * dpi));
    im.stride = im.width * 3;
    im.px.assign(static_cast<size_t>(im.stride) * static_cast<size_t>(im.height), 0);
    Lcg rng{17};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const int n = rng.below(7) - 3;
            uint8_t *p = im.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(246 + n), p[1] = static_cast<uint8_t>(243 + n), p[2] = static_cast<uint8_t>(236 + n);
        }
    const uint8_t ink[3] = {28, 30, 38}, rule[3] = {60, 60, 70};
    const int margin = dpi, size = dpi / 7, lead = dpi / 4;
    const int photoL = im.width / 2, photoT = margin + 2 * lead, photoR = im.width - margin, photoB = photoT + 3 * dpi;
    // The photo: smooth colour fields with grain.
    for (int y = photoT; y < photoB; ++y)
        for (int x = photoL; x < photoR; ++x) {
            const double u = (x - photoL) / static_cast<double>(dpi), v = (y - photoT) / static_cast<double>(dpi);
            const double r = 120 + 90 * std::sin(1.3 * u + 0.4 * v), g = 110 + 80 * std::sin(0.7 * v - 0.9 * u + 1),
                         b = 100 + 70 * std::cos(1.9 * u * v / 3 + 0.5);
            const int n = rng.below(17) - 8;
            uint8_t *p = im.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(r) + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(g) + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(b) + n, 0, 255));
        }
    // A title, then paragraphs beside and below the photo.
    TextLine(im, margin, im.width / 2, margin + dpi / 4, dpi / 4, rng, ink);
    int base = photoT + size;
    for (; base < photoB; base += lead) TextLine(im, margin, photoL - dpi / 6, base, size, rng, ink);
    const int tableT = photoB + lead * 6;
    for (base += lead; base < tableT - lead; base += lead) TextLine(im, margin, im.width - margin, base, size, rng, ink);
    // The table: 5 columns, rows of one text line, ruled.
    const int rows = 14, rowH = lead + dpi / 12, tableB = tableT + rows * rowH, lw = std::max(2, dpi / 120);
    for (int r = 0; r <= rows; ++r) Fill(im, margin, tableT + r * rowH, im.width - margin, tableT + r * rowH + lw, rule);
    for (int c = 0; c <= 5; ++c) {
        const int x = margin + c * (im.width - 2 * margin - lw) / 5;
        Fill(im, x, tableT, x + lw, tableB + lw, rule);
        if (c < 5)
            for (int r = 0; r < rows; ++r)
                TextLine(im, x + dpi / 12, x + (im.width - 2 * margin) / 5 - dpi / 6 - rng.below(dpi / 2),
                         tableT + r * rowH + rowH - dpi / 14, size, rng, ink);
    }
    for (base = tableB + 2 * lead; base < im.height - margin; base += lead)
        TextLine(im, margin, im.width - margin - rng.below(dpi), base, size, rng, ink);
    return im;
}

// The document turned by angleDeg about its centre and placed on a scan
// 0.3 inch larger on every side; the backing is dark (about 40) with
// vertical streaks and noise. Bilinear sampling of the document; its edge
// blends over one pixel. channels 3 (R, G, B) or 1 (luminance).
inline Scan MakeScan(const Image &doc, int dpi, double angleDeg, int channels = 3) {
    using namespace detail;
    Scan s;
    s.angleDeg = angleDeg;
    s.docW = doc.width, s.docH = doc.height;
    Image &im = s.img;
    const int m = static_cast<int>(0.3 * dpi);
    im.width = doc.width + 2 * m, im.height = doc.height + 2 * m, im.channels = channels;
    im.stride = (im.width * channels + 3) & ~3;
    im.px.assign(static_cast<size_t>(im.stride) * static_cast<size_t>(im.height), 0);
    std::vector<int> streak(static_cast<size_t>(im.width));
    Lcg rng{99};
    for (int x = 0; x < im.width; ++x) streak[static_cast<size_t>(x)] = rng.below(9) - 4;
    for (int k = 0; k < 12; ++k) {   // a few bright and dark dust lines, 1 to 4 pixels wide
        const int x = rng.below(im.width), w = 1 + rng.below(4), v = rng.below(2) ? 45 : -20;
        for (int i = x; i < std::min(im.width, x + w); ++i) streak[static_cast<size_t>(i)] = v;
    }
    // Scan point (X, Y) shows document point (u, v) = R(-a) ((X, Y) - c) + c'.
    const double a = angleDeg * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
    const double cx = im.width / 2.0, cy = im.height / 2.0, dx = doc.width / 2.0, dy = doc.height / 2.0;
    for (int Y = 0; Y < im.height; ++Y) {
        uint8_t *o = im.row(Y);
        for (int X = 0; X < im.width; ++X) {
            const double px = X + 0.5 - cx, py = Y + 0.5 - cy;
            // y down, positive angle lifts the top edge to the right: turn by -a on screen.
            const double u = ca * px - sa * py + dx - 0.5, v = sa * px + ca * py + dy - 0.5;
            const int bk = std::clamp(40 + streak[static_cast<size_t>(X)] + rng.below(7) - 3, 0, 255);
            double rgb[3] = {static_cast<double>(bk), static_cast<double>(bk), static_cast<double>(bk + 2)};
            const double in = std::min({u + 1, v + 1, doc.width - u, doc.height - v});
            if (in > 0) {
                const double t = std::min(in, 1.0);
                const int ui = std::clamp(static_cast<int>(std::floor(u)), 0, doc.width - 2);
                const int vi = std::clamp(static_cast<int>(std::floor(v)), 0, doc.height - 2);
                const double fu = std::clamp(u - ui, 0.0, 1.0), fv = std::clamp(v - vi, 0.0, 1.0);
                const uint8_t *p0 = doc.row(vi) + 3 * ui, *p1 = doc.row(vi + 1) + 3 * ui;
                for (int k = 0; k < 3; ++k) {
                    const double d = (p0[k] * (1 - fu) + p0[k + 3] * fu) * (1 - fv) + (p1[k] * (1 - fu) + p1[k + 3] * fu) * fv;
                    rgb[k] = rgb[k] * (1 - t) + d * t;
                }
            }
            if (channels == 1) {
                o[X] = static_cast<uint8_t>(std::lround(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]));
            } else {
                for (int k = 0; k < 3; ++k) o[3 * X + k] = static_cast<uint8_t>(std::lround(rgb[k]));
            }
        }
    }
    return s;
}

}  // namespace qxbench
