// Generated blank and nearly blank pages for blank-page detection (and the
// punch-hole tests): A4 at any resolution, as 8-bit gray, 24-bit RGB or
// 1-bit (1 bits white). Deterministic.
//
// Blank: white, tinted, noisy, show-through (mirrored text at 8 % contrast),
// punch holes on a dark backing, a dark border of 3 to 10 mm with the page
// skewed by 1 degree. Nearly blank: one short text line, a page number, a
// signature, a faint stamp (30 levels below the paper).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/TextPage.h"

namespace qxtest {

enum class SheetKind {
    White, Tinted, Noisy, ShowThrough, PunchHoles, DarkBorder,                // blank
    TextLine, PageNumber, Signature, FaintStamp,                               // nearly blank
};
constexpr SheetKind kAllSheets[] = {SheetKind::White,       SheetKind::Tinted,     SheetKind::Noisy,
                                    SheetKind::ShowThrough, SheetKind::PunchHoles, SheetKind::DarkBorder,
                                    SheetKind::TextLine,    SheetKind::PageNumber, SheetKind::Signature,
                                    SheetKind::FaintStamp};

inline bool SheetIsBlank(SheetKind k) { return k <= SheetKind::DarkBorder; }
inline const char *SheetName(SheetKind k) {
    static const char *names[] = {"white",      "tinted",     "noisy",       "show-through", "punch holes",
                                  "dark border", "text line", "page number", "signature",    "faint stamp"};
    return names[static_cast<int>(k)];
}
// Pages on a dark backing: the scanner background byte is 0 for them.
inline bool SheetOnDarkBacking(SheetKind k) { return k == SheetKind::PunchHoles || k == SheetKind::DarkBorder; }

struct Sheet {
    int width = 0, height = 0, bits = 8, stride = 0, dpi = 0;
    std::vector<uint8_t> data;
};

namespace detail {

// Glyph strokes of a run of text starting at (x, y), `count` glyphs.
inline void TextRun(Coverage &m, double x, double y, int count, double ch, double sw, Lcg &rng) {
    const double cw = std::max(4.0, ch * 2 / 3);
    for (int k = 0; k < count; ++k) {
        if (k % 6 == 5) {
            x += cw;
            continue;
        }
        Glyph(m, rng.range(0, 9), x, y, cw, ch, sw);
        x += cw + std::max(2.0, cw / 3);
    }
}

}  // namespace detail

// A4 sheet of kind k at dpi, with bits 8, 24 or 1.
inline Sheet MakeSheet(SheetKind k, int dpi, int bits, unsigned seed = 1) {
    using namespace detail;
    Sheet s;
    s.dpi = dpi;
    s.bits = bits;
    const double mm = dpi / 25.4;
    s.width = static_cast<int>(210 * mm);
    s.height = static_cast<int>(297 * mm);
    const int W = s.width, H = s.height;
    const size_t n = static_cast<size_t>(W) * H;
    Lcg rng{seed * 2654435761u + static_cast<unsigned>(k) * 97u + 3u};
    Coverage ink(W, H), faint(W, H);
    const double sw = std::max(1.0, 0.3 * mm), ch = std::max(6.0, 2.2 * mm);
    int paper = 238, noise = 2;
    uint8_t tint[3] = {255, 255, 255}, inkRgb[3] = {40, 40, 40};
    bool mirror = false, holes = false, border = false;
    switch (k) {
    case SheetKind::White: break;
    case SheetKind::Tinted:
        paper = 232;
        tint[0] = 255, tint[1] = 242, tint[2] = 205;
        break;
    case SheetKind::Noisy: noise = 14; break;
    case SheetKind::ShowThrough:
        mirror = true;
        for (double y = 20 * mm; y + ch < H - 20 * mm; y += 2 * ch) TextRun(faint, 20 * mm, y, 48, ch, sw, rng);
        break;
    case SheetKind::PunchHoles: holes = true; break;
    case SheetKind::DarkBorder: border = true; break;
    case SheetKind::TextLine: TextRun(ink, 25 * mm, 40 * mm, 18, ch, sw, rng); break;
    case SheetKind::PageNumber:   // three bold digits of 12 points in a footer 35 mm up
        TextRun(ink, W / 2.0 - 4 * mm, H - 35 * mm, 3, std::max(6.0, 3.0 * mm), std::max(1.0, 0.5 * mm), rng);
        break;
    case SheetKind::Signature: {
        inkRgb[0] = 30, inkRgb[1] = 40, inkRgb[2] = 140;
        const double x0 = 120 * mm, y0 = 250 * mm;
        double px = x0, py = y0;
        for (int i = 1; i <= 200; ++i) {
            const double t = i / 200.0;
            const double x = x0 + 55 * mm * t, y = y0 - 5 * mm * std::sin(t * 19.0) * (1 - 0.5 * t);
            Line(ink, px, py, x, y, std::max(0.6, 0.25 * mm));
            px = x, py = y;
        }
        break;
    }
    case SheetKind::FaintStamp: {
        const double cx = 150 * mm, cy = 60 * mm;
        Ring(faint, cx, cy, 15 * mm, 15 * mm, std::max(1.5, 0.8 * mm));
        Ring(faint, cx, cy, 12 * mm, 12 * mm, std::max(1.0, 0.4 * mm));
        TextRun(faint, cx - 8 * mm, cy - ch / 2, 5, ch, sw, rng);
        break;
    }
    }
    // Border of the skewed page: 3 mm at the top-left corner growing to about
    // 10 mm at the far corners through the 1 degree turn.
    const double angle = 1.0 * 3.14159265358979 / 180.0, ca = std::cos(angle), sa = std::sin(angle);
    const double bx = 3 * mm, by = 3 * mm, pw = W - 10 * mm, ph = H - 13 * mm;
    std::vector<uint8_t> out(n * (bits == 24 ? 3 : 1));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            bool backing = false;
            if (border) {
                const double u = (x - bx) * ca + (y - by) * sa, v = -(x - bx) * sa + (y - by) * ca;
                backing = u < 0 || v < 0 || u >= pw || v >= ph;
            }
            if (holes) {
                for (int h = 0; h < 3; ++h) {
                    const double hy = H * (0.25 + 0.25 * h), hx = 12 * mm;
                    if (std::hypot(x - hx, y - hy) < 3 * mm) backing = true;
                }
            }
            const int nz = noise ? rng.range(-noise, noise) : 0;
            const size_t mi = mirror ? static_cast<size_t>(y) * W + (W - 1 - x) : i;
            const int cov = ink.c[i], fc = faint.c[mi];
            for (int c = 0; c < (bits == 24 ? 3 : 1); ++c) {
                int v;
                if (backing) {
                    v = 28 + nz;
                } else {
                    const int bg = paper * tint[c] / 255;
                    const int inkLevel = bits == 24 ? inkRgb[c] : 40;
                    // Show-through at 8 % of the ink contrast, the stamp 30 below the paper.
                    const int faintDrop = mirror ? (bg - inkLevel) * 8 / 100 : 30;
                    v = bg - faintDrop * fc / 255;
                    v = (v * (255 - cov) + inkLevel * cov + 127) / 255 + nz;
                }
                out[(bits == 24 ? i * 3 + c : i)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    if (bits == 1) {
        s.stride = (W + 7) / 8;
        s.data.assign(static_cast<size_t>(s.stride) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (out[static_cast<size_t>(y) * W + x] >= 128)
                    s.data[static_cast<size_t>(y) * s.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
        s.stride = W * bits / 8;
        s.data = std::move(out);
    }
    return s;
}

// The peer decision: the share of dark pixels (luma below 128) outside a
// 10 mm border; blank when it is below `share`.
inline double DarkShare(const Sheet &s) {
    const int m = static_cast<int>(10 * s.dpi / 25.4);
    uint64_t dark = 0, all = 0;
    for (int y = m; y < s.height - m; ++y)
        for (int x = m; x < s.width - m; ++x) {
            int v;
            const uint8_t *row = s.data.data() + static_cast<size_t>(y) * s.stride;
            if (s.bits == 1) v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            else if (s.bits == 8) v = row[x];
            else v = (3 * row[3 * x] + 6 * row[3 * x + 1] + row[3 * x + 2]) / 10;
            dark += v < 128;
            ++all;
        }
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0.0;
}

}  // namespace qxtest
