// Deterministic filled-in forms for form-line removal, with ground truth:
// a form of underlined fields with printed labels, a framed box, a row of
// check boxes and a table grid, all drawn with rules of one thickness (1 to
// 4 pixels, a pixel more here and there on their edges), then filled in by hand: cursive
// words written on the field rules (descenders and loops cross them), ticks
// that cross the check boxes' edges, writing in the box and in table cells
// that runs over the cell rules. The form is drawn upright and then turned
// about the page centre by the skew, pixel by pixel, as a scanner sees a
// skewed sheet. Returns the 1-bit page (1 = paper, most significant bit
// first), the rule mask, the mask of text (printed and handwritten,
// where no rule lies) and the mask of the text's strokes wherever they lie,
// over the rules too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/TextPage.h"

namespace qxtest {

struct FilledFormStyle {
    int dpi = 300;
    double skewDeg = 0.0;   // clockwise on the page
    int thickness = 2;      // rule thickness in pixels
    unsigned seed = 1;
    double penMm = 0.3;  // the thinnest handwriting pen; each pen adds 0 to 4 steps
    double penStepMm = 0.05;
};

struct FilledFormPage {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;    // 1-bit rows, 1 = paper
    std::vector<uint8_t> lines;   // 1 where a rule lies
    std::vector<uint8_t> text;    // 1 where printed or handwritten text lies (and no rule)
    std::vector<uint8_t> strokes;  // 1 where printed or handwritten text lies, rule or not
    bool ink(int x, int y) const { return !(bits[static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))); }
};

namespace detail {

// Cursive writing: each letter a few connected arcs along the baseline,
// some with a loop above (ascender) or below it (descender).
inline double CursiveWord(Coverage &m, Lcg &rng, double x, double base, double xh, double pen, int letters) {
    const double r = pen / 2;
    double px = x, py = base;
    auto to = [&](double nx, double ny) {
        Line(m, px, py, nx, ny, r);
        px = nx;
        py = ny;
    };
    const double slant = 0.25 * xh * (rng.range(0, 10) - 5) / 10.0;
    for (int l = 0; l < letters; ++l) {
        const double lw = xh * (0.7 + 0.1 * rng.range(0, 4));
        const int kind = rng.range(0, 9);
        const int steps = 10;
        if (kind <= 1 || kind == 9) {
            // A letter with a loop below the baseline (g, j, y, p).
            const double desc = xh * (1.0 + 0.1 * rng.range(0, 5));
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                to(x + lw * 0.5 * (1 - std::cos(M_PI * t)) * 0.6, base - xh * std::sin(M_PI * t) * 0.9);
            }
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                to(x + lw * 0.6 - slant * t, base - xh * 0.9 + (xh * 0.9 + desc) * t);
            }
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                to(x + lw * 0.6 - slant - lw * 0.35 * std::sin(M_PI * t), base + desc * (1 - t));
            }
            to(x + lw, base - xh * 0.1);
        } else if (kind <= 3) {
            // A letter with a loop above (l, h, b).
            const double asc = xh * (1.6 + 0.1 * rng.range(0, 4));
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                to(x + lw * 0.5 * t + slant * t, base - asc * std::sin(M_PI * 0.5 * t));
            }
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                to(x + lw * 0.5 + slant - lw * 0.25 * std::sin(M_PI * t) - slant * t, base - asc * (1 - t));
            }
            to(x + lw, base - xh * 0.2);
        } else {
            // A small letter: one or two humps (n, m, u, e, a).
            const int humps = kind < 7 ? 1 : 2;
            for (int s = 1; s <= steps * humps; ++s) {
                const double t = static_cast<double>(s) / (steps * humps);
                to(x + lw * t, base - xh * std::fabs(std::sin(M_PI * humps * t)));
            }
        }
        x += lw;
    }
    return x;
}

// Printed text of cell height ch from (x, y) to at most x1.
inline double PrintedText(Coverage &m, Lcg &rng, double x, double y, double x1, double ch, double sw) {
    const double cw = std::max(4.0, ch * 2 / 3);
    while (x + cw < x1) {
        const int word = rng.range(2, 7);
        for (int k = 0; k < word && x + cw < x1; ++k) {
            Glyph(m, rng.range(0, 9), x, y, cw, ch, sw);
            x += cw + std::max(2.0, cw / 3);
        }
        x += cw;
        if (rng.range(0, 3) == 0) break;
    }
    return x;
}

}  // namespace detail

inline FilledFormPage MakeFilledFormPage(int width, int height, const FilledFormStyle &st) {
    using namespace detail;
    const double mm = st.dpi / 25.4;
    const int t = st.thickness;
    Lcg rng{st.seed * 2246822519u + 3266489917u};
    // The upright form: rules as pixel rectangles, text as coverage.
    std::vector<uint8_t> rules(static_cast<size_t>(width) * height, 0);
    Coverage txt(width, height);
    // Printed rules have rough edges: now and then a pixel more on either
    // side, in runs of one to three pixels along the rule.
    auto edge = [&](int &lo, int &hi, int &left) {
        if (left > 0) {
            --left;
            return;
        }
        lo = hi = 0;
        const int r = rng.range(0, 29);
        if (r < 2) (r < 1 ? lo : hi) = -1;
        left = rng.range(0, 2);
    };
    auto hRule = [&](double x0, double y0, double x1) {
        const int xa = static_cast<int>(x0), xb = static_cast<int>(x1), ya = static_cast<int>(y0);
        int lo = 0, hi = 0, left = 0;
        for (int x = xa; x <= xb; ++x) {
            edge(lo, hi, left);
            for (int y = ya + lo; y < ya + t - hi; ++y)
                if (x >= 0 && y >= 0 && x < width && y < height) rules[static_cast<size_t>(y) * width + x] = 1;
        }
    };
    auto vRule = [&](double x0, double y0, double y1) {
        const int ya = static_cast<int>(y0), yb = static_cast<int>(y1), xa = static_cast<int>(x0);
        int lo = 0, hi = 0, left = 0;
        for (int y = ya; y <= yb; ++y) {
            edge(lo, hi, left);
            for (int x = xa + lo; x < xa + t - hi; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) rules[static_cast<size_t>(y) * width + x] = 1;
        }
    };
    auto box = [&](double x0, double y0, double x1, double y1) {
        hRule(x0, y0, x1 + t - 1);
        hRule(x0, y1, x1 + t - 1);
        vRule(x0, y0, y1 + t - 1);
        vRule(x1, y0, y1 + t - 1);
    };
    const double ch = 2.2 * mm, sw = std::max(1.0, 0.3 * mm);
    const double left = 10 * mm, right = width - 10 * mm;
    auto pen = [&] { return (st.penMm + st.penStepMm * rng.range(0, 4)) * mm; };
    auto hand = [&](double x, double base, double x1) {
        const double xh = (1.8 + 0.1 * rng.range(0, 6)) * mm;
        const double p = pen();
        while (x + 6 * xh < x1) {
            x = CursiveWord(txt, rng, x, base + 0.1 * mm * rng.range(-3, 3), xh, p, rng.range(2, 6));
            x += xh * (1.2 + 0.2 * rng.range(0, 3));
        }
    };
    double y = 12 * mm;
    PrintedText(txt, rng, left, y, right, ch * 1.4, sw * 1.4);
    y += 12 * mm;
    // Underlined fields: label, rule, handwriting sitting on the rule.
    const int fields = 2 + rng.range(0, 2);
    for (int f = 0; f < fields; ++f) {
        const double labelEnd = PrintedText(txt, rng, left, y - ch, left + (25 + 5 * rng.range(0, 3)) * mm, ch, sw);
        const double r0 = labelEnd + 2 * mm;
        hRule(r0, y, right);
        hand(r0 + 3 * mm, y - (0.2 + 0.1 * rng.range(0, 4)) * mm, right - 5 * mm);
        y += 11 * mm;
    }
    // A framed box written in, the writing crossing its lower edge.
    {
        const double bx1 = left + (80 + 10 * rng.range(0, 3)) * mm, by1 = y + 16 * mm;
        box(left, y, bx1, by1);
        PrintedText(txt, rng, left + 1.5 * mm, y + 1.5 * mm, bx1 - 20 * mm, ch * 0.8, sw);
        hand(left + 4 * mm, by1 - 0.4 * mm, bx1 - 4 * mm);
        // Check boxes beside it, some ticked over their edges.
        const double s = (9 + rng.range(0, 2)) * mm;
        for (double cx = bx1 + 10 * mm; cx + s + 20 * mm < right; cx += s + 24 * mm) {
            const double cy = y + 2 * mm;
            box(cx, cy, cx + s, cy + s);
            PrintedText(txt, rng, cx + s + 2 * mm, cy + s / 2 - ch / 2, cx + s + 18 * mm, ch, sw);
            if (rng.range(0, 2) != 0) {
                const double p = pen() / 2;
                Line(txt, cx - 0.8 * mm, cy + s * 0.45, cx + s * 0.4, cy + s + 1.2 * mm, p);
                Line(txt, cx + s * 0.4, cy + s + 1.2 * mm, cx + s + 2 * mm, cy - 2.5 * mm, p);
            }
        }
        y = by1 + 10 * mm;
    }
    // A table: a header row of printed text, rows written in by hand.
    {
        const int cols = 3 + rng.range(0, 2), rows = 3 + rng.range(0, 2);
        const double rh = (7 + rng.range(0, 2)) * mm;
        const double cw = (right - left) / cols;
        const double tb = std::min(y + rows * rh, height - 8 * mm);
        for (int r = 0; r <= rows; ++r)
            if (y + r * rh <= tb + 0.5) hRule(left, y + r * rh, right + t - 1);
        for (int c = 0; c <= cols; ++c) vRule(left + c * cw, y, tb + t - 1);
        for (int c = 0; c < cols; ++c) {
            PrintedText(txt, rng, left + c * cw + 1.5 * mm, y + (rh - ch) / 2, left + (c + 1) * cw - 1.5 * mm, ch, sw);
            for (int r = 1; r < rows && y + (r + 1) * rh <= tb + 0.5; ++r)
                if (rng.range(0, 3) != 0)
                    hand(left + c * cw + 2 * mm, y + (r + 1) * rh - (0.3 + 0.2 * rng.range(0, 3)) * mm,
                         left + (c + 1) * cw + (rng.range(0, 2) == 0 ? 3 * mm : -2 * mm));
        }
    }
    // Turn the sheet about the page centre; each page pixel takes the
    // nearest upright pixel.
    FilledFormPage f;
    f.width = width;
    f.height = height;
    f.stride = (width + 7) / 8;
    f.lines.assign(static_cast<size_t>(width) * height, 0);
    f.text.assign(static_cast<size_t>(width) * height, 0);
    f.strokes.assign(static_cast<size_t>(width) * height, 0);
    f.bits.assign(static_cast<size_t>(f.stride) * height, 0xFF);
    const double cs = std::cos(st.skewDeg * M_PI / 180), sn = std::sin(st.skewDeg * M_PI / 180);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
            const int ux = static_cast<int>(std::floor(cx + dx * cs + dy * sn));
            const int uy = static_cast<int>(std::floor(cy - dx * sn + dy * cs));
            if (ux < 0 || uy < 0 || ux >= width || uy >= height) continue;
            const size_t u = static_cast<size_t>(uy) * width + ux, i = static_cast<size_t>(py) * width + px;
            const bool rule = rules[u] != 0, ink = txt.c[u] >= 128;
            f.lines[i] = rule;
            f.text[i] = ink && !rule;
            f.strokes[i] = ink;
            if (rule || ink) f.bits[static_cast<size_t>(py) * f.stride + px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
        }
    return f;
}

}  // namespace qxtest
