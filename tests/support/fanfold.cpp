/*
 * Renders a form image by asking, for the centre of each output pixel, what lies at that spot on
 * an unturned sheet, and painting the answer with a little noise. MakeFanFold first turns the
 * spec's inches into pixel geometry; its local classify then answers for one paper point, and the
 * closing loop maps each pixel back through the skew before asking. The random stream feeds only
 * the noise, so equal specs give equal pixels.
 */
#include "support/fanfold.h"

#include <algorithm>
#include <cmath>

namespace qxtest {

namespace {

struct Rng {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    // Uses the upper half of the state, because the low bits of such a generator repeat after
    // short cycles. noise(3) reduces it to 0..6 and shifts that to -3..3.
    int noise(int amplitude) { return static_cast<int>((next() >> 16) % (2 * amplitude + 1)) - amplitude; }
};

}  // namespace

FanFold MakeFanFold(const FanFoldSpec &spec) {
    FanFold f;
    f.channels = spec.channels;
    const double xr = spec.xres, yr = spec.yres;
    // Lengths are rounded to whole pixels before they are added up, so every page starts on an
    // exact row. The defaults give pages of 1100 rows, paper from row 100 to 3400, and cuts at
    // 1200 and 2300.
    const int paperW = static_cast<int>(std::lround(spec.paperWidthIn * xr));
    const int pageL = static_cast<int>(std::lround(spec.pageLengthIn * yr));
    f.paperLeft = static_cast<int>(std::lround(spec.backingLeftIn * xr));
    f.paperRight = f.paperLeft + paperW;
    f.paperTop = static_cast<int>(std::lround(spec.backingTopIn * yr));
    f.paperBottom = f.paperTop + pageL * spec.pages + static_cast<int>(std::lround(spec.lastPageExtraIn * yr));
    f.width = f.paperRight + static_cast<int>(std::lround(spec.backingRightIn * xr));
    f.height = f.paperBottom + static_cast<int>(std::lround(spec.backingBottomIn * yr));
    // These rows belong to the unturned paper; a skew does not move them.
    for (int p = 1; p < spec.pages; ++p) f.cutRows.push_back(f.paperTop + p * pageL);
    f.pixels.assign(static_cast<size_t>(f.width) * f.height * f.channels, spec.backing);

    const double pitch = static_cast<double>(pageL) / spec.holesPerPage;
    const double radiusX = spec.holeDiameterIn * xr / 2, radiusY = spec.holeDiameterIn * yr / 2;
    const double insetX = spec.holeInsetIn * xr;
    const double cx = (f.paperLeft + f.paperRight) / 2.0, cy = (f.paperTop + f.paperBottom) / 2.0;
    const double a = spec.skewDeg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double lineH = 0.12 * yr, lineGap = 0.25 * yr, textInsetX = 0.9 * xr, textInsetY = 0.7 * yr;
    Rng rng{spec.seed * 2654435761u + 1};

    // What lies at a point of the unturned paper: 0 backing, 1 paper, 2 ink.
    auto classify = [&](double px, double py) -> int {
        if (px < f.paperLeft || px >= f.paperRight || py < f.paperTop || py >= f.paperBottom) return 0;
        // The clamp gives any extra length to the last page, where inPage then exceeds pageL and
        // neither text nor new hole positions are found.
        const int page = std::min(static_cast<int>((py - f.paperTop) / pageL), spec.pages - 1);
        const double inPage = py - f.paperTop - page * pageL;
        if (spec.holes) {
            const int k = static_cast<int>(inPage / pitch);
            // Hole k sits in the middle of its pitch: at pitch 100, inPage 160 gives k = 1 with
            // its centre at 150. The neighbours matter once a hole's radius exceeds half a pitch.
            for (int kk = std::max(0, k - 1); kk <= std::min(spec.holesPerPage - 1, k + 1); ++kk) {
                if (std::find(spec.missingHoles.begin(), spec.missingHoles.end(), std::make_pair(page, kk)) !=
                    spec.missingHoles.end())
                    continue;
                const double hy = pitch / 2 + kk * pitch;
                for (double hx : {f.paperLeft + insetX, f.paperRight - insetX}) {
                    // Dividing by a radius per axis keeps holes round in inches when xres and yres
                    // differ.
                    const double dx = (px - hx) / radiusX, dy = (inPage - hy) / radiusY;
                    if (dx * dx + dy * dy <= 1.0) return 0;
                }
            }
        }
        if (spec.perforation && page > 0 && std::fabs(inPage) < 0.5 &&
            static_cast<int>(px - f.paperLeft) % static_cast<int>(0.1 * xr) < static_cast<int>(0.03 * xr))
            return 3;
        if (spec.text && px >= f.paperLeft + textInsetX && px < f.paperRight - textInsetX &&
            inPage >= textInsetY && inPage < pageL - textInsetY) {
            const double t = inPage - textInsetY;
            const int line = static_cast<int>(t / lineGap);
            const double inLine = t - line * lineGap;
            if (inLine < lineH) {
                // Glyph-like strokes: stems and bars in cells of 0.1 in.
                const double u = (px - f.paperLeft - textInsetX) / (0.1 * xr);
                const int cell = static_cast<int>(u);
                const double fx = u - cell;
                const unsigned h = static_cast<unsigned>(cell * 7919 + line * 104729 + page * 31) % 7u;
                if (h == 0) return 1;   // a space
                const bool stem = fx < 0.18 || (h % 2 == 0 && fx > 0.6 && fx < 0.78);
                const bool bar = (inLine < lineH * 0.18 && h % 3 == 0) || (inLine > lineH * 0.82 && h % 3 == 1);
                if (stem || (bar && fx < 0.78)) return 2;
            }
        }
        return 1;
    };

    for (int y = 0; y < f.height; ++y) {
        uint8_t *out = f.pixels.data() + static_cast<size_t>(y) * f.width * f.channels;
        for (int x = 0; x < f.width; ++x, out += f.channels) {
            // Inverse turn about the paper's centre.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Going from output to paper leaves no gaps. A positive skew turns the paper
            // clockwise, and the canvas does not grow, so large angles can push corners out of the
            // image.
            const double px = cx + ca * dx + sa * dy, py = cy - sa * dx + ca * dy;
            const int what = classify(px, py);
            // One draw per pixel, whatever lies there, keeps the noise pattern independent of the
            // content; all channels share it.
            const int n = rng.noise(3);
            for (int c = 0; c < f.channels; ++c) {
                int v = spec.backing;
                if (what == 1) v = f.channels == 1 ? spec.paper : spec.paperRgb[c];
                if (what == 2) v = spec.ink;
                if (what == 3) v = 150;
                out[c] = static_cast<uint8_t>(std::clamp(v + n, 0, 255));
            }
        }
    }
    return f;
}

}  // namespace qxtest
