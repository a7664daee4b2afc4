// Synthetic open-book scans with known geometry: pages of text lines (rows
// of word bars, or any page image such as TextPage.h's glyph text) that may
// be turned by a known angle about the page centre
// and curled towards the binding by a known cubic bend (the top of the page
// dips by `curl` pixels at the binding and the bottom rises as much, the
// page's middle line stays straight), two pages side by side with a dark
// binding line and the shadow of the curved paper. Gray, deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qxtest {

struct CurledPageStyle {
    int width = 400, height = 600;   // one page
    bool bindingRight = true;        // the binding along the right edge (a left page)
    double angleDeg = 0;             // text turned about the page centre (positive: lines descend to the right)
    int curl = 0;                    // bend depth at the binding, pixels
    int curlSpan = 0;                // the bend starts this far from the binding
    int pitch = 24, stroke = 4;      // text line pitch and bar height
    int margin = 30;                 // text keeps this far from the page's edges
    int paper = 220, ink = 40;
};

struct CurledPage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;     // width x height gray
    std::vector<int> lineTops;       // flat top row of every text line
};

// The bend of the page edges at distance d from the binding.
inline double CurlBend(const CurledPageStyle &s, double d) {
    if (s.curl == 0 || s.curlSpan <= 0 || d >= s.curlSpan) return 0;
    const double t = (s.curlSpan - d) / s.curlSpan;
    return s.curl * t * t * t;
}

inline CurledPage MakeCurledPage(const CurledPageStyle &s) {
    CurledPage p;
    p.width = s.width, p.height = s.height;
    p.pixels.assign(static_cast<size_t>(s.width) * s.height, static_cast<uint8_t>(s.paper));
    for (int y = s.margin; y + s.stroke <= s.height - s.margin; y += s.pitch) p.lineTops.push_back(y);
    const double th = s.angleDeg * 3.14159265358979323846 / 180.0, ct = std::cos(th), st = std::sin(th);
    const double cx = (s.width - 1) / 2.0, cy = (s.height - 1) / 2.0, H1 = s.height - 1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Undo the curl at this column, then the turn.
            const double d = s.bindingRight ? (s.width - 1 - x) : x;
            const double b = CurlBend(s, d);
            const double t = (y - b) / (H1 - 2 * b);
            const double yc = t * H1;
            const double fx = ct * (x - cx) + st * (yc - cy) + cx, fy = -st * (x - cx) + ct * (yc - cy) + cy;
            if (fx < s.margin || fx >= s.width - s.margin || fy < s.margin) continue;
            const int line = static_cast<int>(std::floor((fy - s.margin) / s.pitch));
            const double inLine = fy - s.margin - line * s.pitch;
            if (line < 0 || line >= static_cast<int>(p.lineTops.size()) || inLine >= s.stroke) continue;
            // Words of 32 pixels with gaps of 13, shifted from line to line.
            const int pos = static_cast<int>(std::floor(fx)) - s.margin + (line * 17) % 45;
            if (pos % 45 < 32) p.pixels[static_cast<size_t>(y) * s.width + x] = static_cast<uint8_t>(s.ink);
        }
    return p;
}

// A page image turned by a known angle about its centre (bilinear;
// outside the page: paper).
inline CurledPage TurnedPage(const uint8_t *pixels, int width, int height, double angleDeg, int paper) {
    CurledPage p;
    p.width = width, p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(paper));
    const double th = angleDeg * 3.14159265358979323846 / 180.0, ct = std::cos(th), st = std::sin(th);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    auto at = [&](int xx, int yy) { return pixels[static_cast<size_t>(yy) * width + xx]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = ct * (x - cx) + st * (y - cy) + cx, v = -st * (x - cx) + ct * (y - cy) + cy;
            if (u < 0 || v < 0 || u > width - 1 || v > height - 1) continue;
            const int x0 = std::min(static_cast<int>(u), width - 2), y0 = std::min(static_cast<int>(v), height - 2);
            const double fx = u - x0, fy = v - y0;
            p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(
                at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) + at(x0, y0 + 1) * (1 - fx) * fy +
                at(x0 + 1, y0 + 1) * fx * fy));
        }
    return p;
}

// Two pages side by side, the binding down the middle: a dark line two
// pixels wide and the shadow deepening over `shadow` pixels towards it.
struct BookSpread {
    int width = 0, height = 0, binding = 0;
    std::vector<uint8_t> pixels;
};

inline BookSpread MakeBookSpread(const CurledPage &L, const CurledPage &R, int shadow = 60) {
    BookSpread b;
    b.width = L.width + R.width, b.height = std::min(L.height, R.height), b.binding = L.width;
    b.pixels.assign(static_cast<size_t>(b.width) * b.height, 0);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const int v = x < L.width ? L.pixels[static_cast<size_t>(y) * L.width + x]
                                      : R.pixels[static_cast<size_t>(y) * R.width + (x - L.width)];
            const int d = x < b.binding ? b.binding - 1 - x : x - b.binding;
            int out = v;
            if (d < 1) out = 30;
            else if (d < shadow) out = v * (160 + 60 * d / shadow) / 220;
            b.pixels[static_cast<size_t>(y) * b.width + x] = static_cast<uint8_t>(out);
        }
    return b;
}

inline BookSpread MakeBookSpread(CurledPageStyle left, CurledPageStyle right, int shadow = 60) {
    left.bindingRight = true;
    right.bindingRight = false;
    return MakeBookSpread(MakeCurledPage(left), MakeCurledPage(right), shadow);
}

// Angle (degrees, positive: descending to the right) at which the dark
// pixels of a window project onto the sharpest row profile, searched in
// steps of 0.05 over +-range.
inline double TextLineAngle(const uint8_t *img, int stride, int x0, int y0, int x1, int y1, double range = 4.0) {
    double best = 0, bestScore = -1;
    const int n = y1 - y0 + 2 * (x1 - x0) + 8;
    std::vector<double> hist(static_cast<size_t>(n) * 2);
    for (double a = -range; a <= range + 1e-9; a += 0.05) {
        const double t = std::tan(a * 3.14159265358979323846 / 180.0);
        std::fill(hist.begin(), hist.end(), 0.0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (img[static_cast<size_t>(y) * stride + x] < 128) {
                    const int k = static_cast<int>(std::lround(y - (x - x0) * t)) - y0 + n;
                    if (k >= 0 && k < 2 * n) hist[static_cast<size_t>(k)] += 1;
                }
        double score = 0;
        for (double v : hist) score += v * v;
        if (score > bestScore + 1e-9) bestScore = score, best = a;
    }
    return best;
}

}  // namespace qxtest
