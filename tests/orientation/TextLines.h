// Text pages of the orientation tests: lines of real glyphs (Liberation
// Sans or Serif at 10 pt, from the generated bitmap fixture) on white paper,
// at 200 or 300 dpi, turned clockwise by a number of quarters.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace textlines {

struct Glyph {
    int font, dpi;
    char c;
    int left, top, advance, width, height;
    const char *hex;
};

inline const Glyph kGlyphs[] = {
#include "AOGlyphFixture.inc"
};

inline const Glyph *Find(int font, int dpi, char c) {
    for (const Glyph &g : kGlyphs)
        if (g.font == font && g.dpi == dpi && g.c == c) return &g;
    return nullptr;
}

inline int Hex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// An upright 8-bit page (paper 235, ink 30) of `lines` lines of text.
inline std::vector<uint8_t> Upright(int font, int dpi, int lines, int *w, int *h) {
    static const char *const kText[] = {
        "Permission is hereby granted, free of charge, to any person obtaining a copy",
        "of this software and associated documentation files, to deal in the Software",
        "without restriction, including without limitation the rights to use, copy,",
        "modify, merge, publish, distribute, sublicense, and sell copies of the Software,",
        "and to permit persons to whom the Software is furnished to do so, subject to",
        "the following conditions: The above copyright notice and this permission 2024",
        "notice shall be included in all copies or substantial portions of the Software.",
        "THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR 1997",
    };
    const int lineGap = dpi * 17 / 100, margin = dpi / 4;
    *w = dpi * 7;
    *h = 2 * margin + lines * lineGap;
    std::vector<uint8_t> p(static_cast<size_t>(*w) * *h, 235);
    for (int l = 0; l < lines; ++l) {
        int x = margin;
        const int base = margin + l * lineGap + lineGap * 3 / 4;
        for (const char *s = kText[l % 8]; *s; ++s) {
            const Glyph *g = Find(font, dpi, *s);
            if (g == nullptr) {
                x += dpi / 12;   // a space
                continue;
            }
            const int bpl = (g->width + 7) / 8;
            for (int y = 0; y < g->height; ++y)
                for (int gx = 0; gx < g->width; ++gx) {
                    const size_t k = static_cast<size_t>(y * bpl + gx / 8) * 2;
                    const int v = Hex(g->hex[k]) * 16 + Hex(g->hex[k + 1]);
                    if (!(v & (0x80 >> (gx % 8)))) continue;
                    const int px = x + g->left + gx, py = base - g->top + y;
                    if (px >= 0 && py >= 0 && px < *w && py < *h) p[static_cast<size_t>(py) * *w + px] = 30;
                }
            x += g->advance;
            if (x > *w - margin) break;
        }
    }
    return p;
}

// The page turned clockwise by q quarters; w and h become its size.
inline std::vector<uint8_t> Turn(const std::vector<uint8_t> &p, int *w, int *h, int q) {
    std::vector<uint8_t> out(p);
    int W = *w, H = *h;
    for (int k = 0; k < q % 4; ++k) {
        std::vector<uint8_t> t(out.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) t[static_cast<size_t>(x) * H + (H - 1 - y)] = out[static_cast<size_t>(y) * W + x];
        out.swap(t);
        std::swap(W, H);
    }
    *w = W;
    *h = H;
    return out;
}

// The page turned by a small angle (degrees, clockwise) about its centre,
// nearest pixel, paper outside.
inline std::vector<uint8_t> Skew(const std::vector<uint8_t> &p, int w, int h, double degrees) {
    std::vector<uint8_t> out(p.size(), 235);
    const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy;
            const int sx = static_cast<int>(std::lround(cx + dx * c + dy * s)), sy = static_cast<int>(std::lround(cy - dx * s + dy * c));
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) out[static_cast<size_t>(y) * w + x] = p[static_cast<size_t>(sy) * w + sx];
        }
    return out;
}

}  // namespace textlines
