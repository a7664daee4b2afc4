// Deterministic 1-bit forms for form-line removal, with known lines: horizontal and vertical rules
// and a table of known position, length, thickness (1 to 8 pixels) and skew
// (0 to 2 degrees), and glyph strokes (from TextPage.h) in the cells and
// beside the rules, some touching a rule. Returns the page (1 bit, 1 =
// paper, most significant bit first), a line mask and a text mask.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/TextPage.h"

namespace qxtest {

struct FormLineStyle {
    int dpi = 300;
    double skewDeg = 0.0;
    int thickness = 3;   // rule thickness in pixels
    unsigned seed = 1;
    // 0: text everywhere, rules cross it wherever they meet. Else text keeps
    // 1 mm clear of the rules except at one 3 mm crossing every crossingPitchMm.
    int crossingPitchMm = 0;
};

struct FormLinePage {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;    // 1-bit rows, 1 = paper
    std::vector<uint8_t> lines;   // 1 where a rule was drawn
    std::vector<uint8_t> text;    // 1 where a glyph stroke was drawn (and no rule)
    bool ink(int x, int y) const { return !(bits[static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))); }
};

inline FormLinePage MakeFormLinePage(int width, int height, const FormLineStyle &st) {
    FormLinePage f;
    f.width = width;
    f.height = height;
    f.stride = (width + 7) / 8;
    f.lines.assign(static_cast<size_t>(width) * height, 0);
    f.text.assign(static_cast<size_t>(width) * height, 0);
    const double t = std::tan(st.skewDeg * M_PI / 180.0);
    auto mm = [&](double v) { return static_cast<int>(v * st.dpi / 25.4); };
    // A rule from (x0, y0) of length len, horizontal or vertical, skewed by t.
    std::vector<uint8_t> clear(st.crossingPitchMm > 0 ? static_cast<size_t>(width) * height : 0, 0);
    const int pitch = mm(st.crossingPitchMm), gap = mm(3), margin = mm(1);
    // Every rule starts where the page's rotation about its centre takes
    // its start point, so the rules of a table keep meeting at any skew.
    const double cs = std::cos(st.skewDeg * M_PI / 180.0), sn = std::sin(st.skewDeg * M_PI / 180.0);
    auto rule = [&](int sx, int sy, int len, bool horizontal) {
        const double ux = sx - width / 2.0, uy = sy - height / 2.0;
        const int x0 = static_cast<int>(std::lround(width / 2.0 + ux * cs - uy * sn));
        const int y0 = static_cast<int>(std::lround(height / 2.0 + ux * sn + uy * cs));
        for (int k = 0; k < len; ++k) {
            const bool crossing = pitch > 0 && (k + pitch / 2) % pitch < gap;
            for (int d = -margin; d < st.thickness + margin; ++d) {
                const int x = horizontal ? x0 + k : x0 + d + static_cast<int>(std::lround(-k * t));
                const int y = horizontal ? y0 + d + static_cast<int>(std::lround(k * t)) : y0 + k;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const size_t i = static_cast<size_t>(y) * width + x;
                if (d >= 0 && d < st.thickness) f.lines[i] = 1;
                if (!clear.empty() && !crossing) clear[i] = 1;
            }
        }
    };
    // Free rules across the page and a table of 3 x 2 cells.
    rule(mm(10), mm(15), width - mm(20), true);
    rule(mm(10), height - mm(15), width - mm(20), true);
    const int tx = mm(20), ty = mm(30), cw = mm(40), ch = mm(15);
    for (int r = 0; r <= 2; ++r) rule(tx, ty + r * ch, 3 * cw, true);
    for (int c = 0; c <= 3; ++c) rule(tx + c * cw, ty, 2 * ch + st.thickness, false);
    // Text: glyph strokes from a text page, kept where no rule lies.
    PageStyle ps;
    ps.dpi = st.dpi;
    ps.seed = st.seed;
    ps.noise = 0;
    const TextPage tp = MakeTextPage(width, height, ps);
    for (size_t i = 0; i < f.text.size(); ++i) f.text[i] = tp.ink[i] && !f.lines[i] && (clear.empty() || !clear[i]);
    f.bits.assign(static_cast<size_t>(f.stride) * height, 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (f.lines[static_cast<size_t>(y) * width + x] || f.text[static_cast<size_t>(y) * width + x])
                f.bits[static_cast<size_t>(y) * f.stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    return f;
}

}  // namespace qxtest
