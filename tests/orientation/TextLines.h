// Text pages of the orientation tests: lines of real glyphs (10 pt, from
// the generated bitmap fixture; fonts listed there) on white paper, at 200
// or 300 dpi, turned clockwise by a number of quarters.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace textlines {

// Builds synthetic text pages as vectors of one byte per pixel. Upright takes the code points of a
// line, looks each one up in the constant glyph table and stamps its hex-coded 1-bit rows onto
// light paper from a pen position that moves right. Turn and Skew take such a page and return a
// new one, leaving their input as it was. The page size travels beside the pixels: Upright sets it
// through its pointers, Turn updates it, and Skew keeps it.
struct Glyph {
    int font, dpi;
    unsigned code;
    int left, top, advance, width, height;
    const char *hex;
};

inline const Glyph kGlyphs[] = {
#include "AOGlyphFixture.inc"
};

// Linear scan in which the first match wins. Null means the table has no such glyph, which Upright
// turns into a gap, so a missing character never fails a test by itself.
inline const Glyph *Find(int font, int dpi, unsigned code) {
    for (const Glyph &g : kGlyphs)
        if (g.font == font && g.dpi == dpi && g.code == code) return &g;
    return nullptr;
}

// Code points of a UTF-8 text.
inline std::vector<unsigned> Decode(const char *s) {
    std::vector<unsigned> out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p;) {
        unsigned c = *p++;
        // The lead byte tells how many continuation bytes follow. For E6 9C AC it is 2: the lead
        // keeps 6, then 0x19C, then 0x672C.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07u : extra == 2 ? 0x0Fu : extra == 1 ? 0x1Fu : 0x7Fu;
        // Testing *p here stops a sequence cut short at the terminating zero instead of reading
        // past it.
        for (int i = 0; i < extra && *p; ++i) c = (c << 6) | (*p++ & 0x3Fu);
        out.push_back(c);
    }
    return out;
}

// Fonts 4 to 6 write Chinese, Japanese and Korean (300 dpi only).
inline const char *CjkText(int font) {
    static const char *const kText[3] = {
        "本软件按原样提供不附带任何明示或暗示的担保包括但不限于适销性和特定用途适用性的担保在任何情况下作者或版权持有人都不对任何索赔损害或其他责任负责",
        "このソフトウェアはあるがままに提供され明示または黙示のいかなる保証もありません作者または著作権者はいかなる請求損害その他の責任も負いません",
        "이 소프트웨어는 있는 그대로 제공되며 명시적이거나 묵시적인 어떠한 보증도 하지 않습니다 저작자나 저작권자는 어떠한 청구나 손해에 대해서도 책임을 지지 않습니다",
    };
    return font >= 4 && font <= 6 ? kText[font - 4] : nullptr;
}

// Takes digits and lowercase letters only: 'c' gives 12, but 'A' would give -22.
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
    // Integer pixels: 300 dpi gives a line gap of 51 and a margin of 75, so eight lines make a
    // page 2100 wide and 558 high.
    const int lineGap = dpi * 17 / 100, margin = dpi / 4;
    *w = dpi * 7;
    *h = 2 * margin + lines * lineGap;
    std::vector<uint8_t> p(static_cast<size_t>(*w) * *h, 235);
    const std::vector<unsigned> cjk = CjkText(font) ? Decode(CjkText(font)) : std::vector<unsigned>();
    size_t next = 0;   // CJK text runs on from line to line
    for (int l = 0; l < lines; ++l) {
        int x = margin;
        // The baseline lies three quarters down the line's slot, at row 113 for the first line at
        // 300 dpi.
        const int base = margin + l * lineGap + lineGap * 3 / 4;
        std::vector<unsigned> text;
        if (cjk.empty()) {
            text = Decode(kText[l % 8]);
        } else {
            for (size_t i = 0; i < 60; ++i) text.push_back(cjk[(next + i) % cjk.size()]);
        }
        size_t used = 0;
        for (unsigned code : text) {
            // Counted before the lookup, so gaps count too and the next CJK line starts right
            // after the last character handled here.
            ++used;
            const Glyph *g = Find(font, dpi, code);
            if (g == nullptr) {
                x += dpi / 12;   // a space
                continue;
            }
            const int bpl = (g->width + 7) / 8;
            for (int y = 0; y < g->height; ++y)
                for (int gx = 0; gx < g->width; ++gx) {
                    // Each bitmap row fills whole bytes, at two hex digits a byte. With a width of
                    // 10, row 3 and column 9 lie in byte 7, so at digit 14, under mask 0x40.
                    const size_t k = static_cast<size_t>(y * bpl + gx / 8) * 2;
                    const int v = Hex(g->hex[k]) * 16 + Hex(g->hex[k + 1]);
                    if (!(v & (0x80 >> (gx % 8)))) continue;
                    const int px = x + g->left + gx, py = base - g->top + y;
                    if (px >= 0 && py >= 0 && px < *w && py < *h) p[static_cast<size_t>(py) * *w + px] = 30;
                }
            x += g->advance;
            // Tested after drawing, so the last glyph may reach into the right margin.
            if (x > *w - margin) break;
        }
        next += used;
    }
    return p;
}

// The page turned clockwise by q quarters; w and h become its size.
inline std::vector<uint8_t> Turn(const std::vector<uint8_t> &p, int *w, int *h, int q) {
    std::vector<uint8_t> out(p);
    int W = *w, H = *h;
    for (int k = 0; k < q % 4; ++k) {
        std::vector<uint8_t> t(out.size());
        // Row y becomes column H - 1 - y. On a page 3 wide and 2 high, the top left pixel lands at
        // index 1, the top right corner of the turned page.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) t[static_cast<size_t>(x) * H + (H - 1 - y)] = out[static_cast<size_t>(y) * W + x];
        out.swap(t);
        // The next quarter must read the page with its new row length.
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
            // Works backwards from each output pixel to its source, so the result has no holes. At
            // 90 degrees, a pixel right of the centre would read from above it, which is a
            // clockwise turn.
            const int sx = static_cast<int>(std::lround(cx + dx * c + dy * s)), sy = static_cast<int>(std::lround(cy - dx * s + dy * c));
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) out[static_cast<size_t>(y) * w + x] = p[static_cast<size_t>(sy) * w + sx];
        }
    return out;
}

}  // namespace textlines
