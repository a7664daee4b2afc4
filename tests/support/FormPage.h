// Synthetic colour forms with known masks, for the colour-dropout tests and
// benchmark: a page (A4 at the given resolution, or any size) whose form is
// printed in one ink (red, green, blue or a pale tint of one of them) -
// boxes, rules, label text and tinted fields - under black typed text and
// dark handwriting. The text mask holds what must stay dark, the form mask
// what the dropout must remove. Drawn with the anti-aliased shapes of
// TextPage.h on paper with a gradient, noise and a slight scanner blur.
// Deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TextPage.h"

namespace qxtest {

enum class FormInk { Red, Green, Blue, PaleRed };

inline const char *FormInkName(FormInk k) {
    switch (k) {
    case FormInk::Red: return "red";
    case FormInk::Green: return "green";
    case FormInk::Blue: return "blue";
    default: return "pale red";
    }
}

// The ink of a form colour and the channel that dominates it (0 R, 1 G, 2 B).
inline void FormInkRgb(FormInk k, uint8_t rgb[3], int *channel) {
    static constexpr uint8_t kInks[4][3] = {{215, 40, 45}, {40, 160, 70}, {45, 90, 200}, {240, 150, 150}};
    const int i = static_cast<int>(k);
    rgb[0] = kInks[i][0], rgb[1] = kInks[i][1], rgb[2] = kInks[i][2];
    *channel = k == FormInk::Green ? 1 : k == FormInk::Blue ? 2 : 0;
}

struct FormPage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;    // rows of 3 x width bytes
    std::vector<uint8_t> text;   // 1 where typed text or handwriting lies
    std::vector<uint8_t> form;   // 1 where only form ink lies
};

inline FormPage MakeFormPage(int width, int height, int dpi, FormInk ink, unsigned seed = 1) {
    using namespace detail;
    FormPage pg;
    pg.width = width;
    pg.height = height;
    const size_t n = static_cast<size_t>(width) * height;
    const double mm = dpi / 25.4;
    Lcg rng{seed * 2654435761u + 11u};
    Coverage form(width, height), text(width, height);
    const double sw = std::max(1.0, 0.3 * mm);
    // Form: a frame, rows of boxes with a label each, rules and a tinted
    // field per row (the tint is a light, solid fill of the form ink).
    FillRect(form, 8 * mm, 8 * mm, width - 8 * mm, 8 * mm + sw);
    FillRect(form, 8 * mm, height - 8 * mm - sw, width - 8 * mm, height - 8 * mm);
    FillRect(form, 8 * mm, 8 * mm, 8 * mm + sw, height - 8 * mm);
    FillRect(form, width - 8 * mm - sw, 8 * mm, width - 8 * mm, height - 8 * mm);
    std::vector<uint8_t> tint(n, 0);
    const double rowH = 14 * mm, labelH = 2.0 * mm;
    for (double y = 14 * mm; y + rowH < height - 14 * mm; y += rowH) {
        // Label text in form ink, top left of the row.
        double x = 12 * mm;
        for (int k = 0; k < 8; ++k, x += labelH) Glyph(form, rng.range(0, 9), x, y, labelH * 0.66, labelH, sw * 0.8);
        // The box under the label and a rule at the bottom of the row.
        const double bx0 = 12 * mm, by0 = y + 3 * mm, bx1 = width - 12 * mm, by1 = y + rowH - 2 * mm;
        FillRect(form, bx0, by0, bx1, by0 + sw);
        FillRect(form, bx0, by1 - sw, bx1, by1);
        FillRect(form, bx0, by0, bx0 + sw, by1);
        FillRect(form, bx1 - sw, by0, bx1, by1);
        FillRect(form, bx0 + (bx1 - bx0) * 0.55, by0, bx0 + (bx1 - bx0) * 0.55 + sw, by1);
        // A tinted field on the right part of the box.
        for (int py = static_cast<int>(by0 + 2 * sw); py < static_cast<int>(by1 - 2 * sw); ++py)
            for (int px = static_cast<int>(bx0 + (bx1 - bx0) * 0.6); px < static_cast<int>(bx1 - 2 * sw); ++px)
                tint[static_cast<size_t>(py) * width + px] = 1;
        // Typed text in the left part of the box, handwriting on the right.
        const double ch = 2.4 * mm, cw = ch * 2 / 3;
        double tx = bx0 + 2 * mm;
        const double ty = by0 + 3 * mm;
        while (tx + cw < bx0 + (bx1 - bx0) * 0.5) {
            const int word = rng.range(2, 7);
            for (int k = 0; k < word && tx + cw < bx0 + (bx1 - bx0) * 0.5; ++k) {
                Glyph(text, rng.range(0, 9), tx, ty, cw, ch, sw);
                tx += cw + cw / 3;
            }
            tx += cw;
        }
        double hx = bx0 + (bx1 - bx0) * 0.62, hy = ty + 2 * mm;
        const double hr = 0.25 * mm;
        for (int k = 0; k < 40 && hx < bx1 - 6 * mm; ++k) {
            const double nx = hx + 0.9 * mm + rng.range(0, 10) * 0.08 * mm;
            const double ny = ty + 0.5 * mm + rng.range(0, 30) * 0.1 * mm;
            Line(text, hx, hy, nx, ny, hr);
            hx = nx, hy = ny;
        }
    }
    uint8_t inkRgb[3];
    int channel = 0;
    FormInkRgb(ink, inkRgb, &channel);
    const uint8_t tintRgb[3] = {static_cast<uint8_t>(255 - (255 - inkRgb[0]) / 5),
                                static_cast<uint8_t>(255 - (255 - inkRgb[1]) / 5),
                                static_cast<uint8_t>(255 - (255 - inkRgb[2]) / 5)};
    const uint8_t textRgb[3] = {25, 25, 30};
    pg.text.assign(n, 0);
    pg.form.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        pg.text[i] = text.c[i] >= 128;
        pg.form[i] = !pg.text[i] && (form.c[i] >= 128 || tint[i]);
    }
    std::vector<int> raw(3 * n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const double g = 0.5 * x / std::max(1, width - 1) + 0.5 * y / std::max(1, height - 1);
            const int paper = static_cast<int>(238 + 10 * g);
            for (int c = 0; c < 3; ++c) {
                int v = tint[i] ? paper * tintRgb[c] / 255 : paper;
                v = (v * (255 - form.c[i]) + inkRgb[c] * form.c[i] + 127) / 255;
                v = (v * (255 - text.c[i]) + textRgb[c] * text.c[i] + 127) / 255;
                raw[3 * i + static_cast<size_t>(c)] = std::clamp(v + rng.range(-3, 3), 0, 255);
            }
        }
    // Scanner blur, [1 2 1] / 4 in each direction.
    std::vector<int> tmp(raw.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t row = static_cast<size_t>(y) * width;
                const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
                tmp[(row + x) * 3 + c] = (raw[(row + xl) * 3 + c] + 2 * raw[(row + x) * 3 + c] + raw[(row + xr) * 3 + c]) / 4;
            }
    pg.rgb.assign(3 * n, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int yu = std::max(y - 1, 0), yd = std::min(y + 1, height - 1);
                const int v = (tmp[(static_cast<size_t>(yu) * width + x) * 3 + c] +
                               2 * tmp[(static_cast<size_t>(y) * width + x) * 3 + c] +
                               tmp[(static_cast<size_t>(yd) * width + x) * 3 + c]) / 4;
                pg.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(v);
            }
    return pg;
}

// Text F-measure (a pixel is dark when dark(x, y)) against the text mask, and
// the residue: the share of form-only pixels left dark.
struct FormScore {
    double f = 0, residue = 0;
};

template <typename Dark> FormScore ScoreForm(const FormPage &pg, Dark dark) {
    uint64_t tp = 0, fp = 0, fn = 0, formDark = 0, formAll = 0;
    for (int y = 0; y < pg.height; ++y)
        for (int x = 0; x < pg.width; ++x) {
            const size_t i = static_cast<size_t>(y) * pg.width + x;
            const bool d = dark(x, y);
            if (pg.form[i]) {
                ++formAll;
                if (d) ++formDark;
                continue;
            }
            const bool t = pg.text[i] != 0;
            if (d && t) ++tp;
            else if (d) ++fp;
            else if (t) ++fn;
        }
    FormScore s;
    const double p = tp + fp ? static_cast<double>(tp) / static_cast<double>(tp + fp) : 1.0;
    const double r = tp + fn ? static_cast<double>(tp) / static_cast<double>(tp + fn) : 1.0;
    s.f = p + r > 0 ? 2 * p * r / (p + r) : 0;
    s.residue = formAll ? static_cast<double>(formDark) / static_cast<double>(formAll) : 0;
    return s;
}

}  // namespace qxtest
