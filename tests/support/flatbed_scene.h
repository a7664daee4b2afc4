// Seeded flatbed scenes: an A4 glass under a lid (white, gray or black, with
// shading, fall-off at the rim, a dark band at the top, dust, noise) holding
// receipts, ID-size cards, photos and business cards, each turned by a few
// degrees (some by a further 90), with a soft shadow. Every scene carries
// the true box of each document, so a finder's output can be scored.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxtest {

// A document's true box: centre and sides in pixels (pixel centres on
// integers), angle in degrees, positive turned clockwise, in (-45, 45].
struct SceneBox {
    double cx = 0, cy = 0, w = 0, h = 0, angle = 0;
};

struct FlatbedScene {
    int width = 0, height = 0, channels = 3, dpi = 300;
    std::vector<uint8_t> px;     // packed rows, width * channels bytes each
    std::vector<SceneBox> docs;  // true boxes
    uint8_t *row(int y) { return px.data() + static_cast<size_t>(y) * width * channels; }
};

// A4 at `dpi`: lid gray level `lid` (238 white, 150 gray, 22 black) and 2 to
// 6 documents, at least 15 mm apart and from the rim.
FlatbedScene MakeFlatbedScene(uint32_t seed, int lid, int dpi = 300, int channels = 3);

// A plain lid of `width` x `height` (no shading, dust or noise).
FlatbedScene MakePlainLid(int width, int height, int channels, int lid, int dpi);

// Paints a flat rectangle with anti-aliased edges (box as above) and records it.
void DrawRectangle(FlatbedScene &scene, const SceneBox &box, const uint8_t colour[3]);

// A lid-open pair: lampOff is the room light alone (gray, uneven, 10 % of it
// under the documents); lampOn is the black-lid scene plus that light.
struct LampPair {
    FlatbedScene lampOn;              // RGB
    std::vector<uint8_t> lampOff;     // gray, width bytes per row
};
LampPair MakeLampPair(uint32_t seed, int dpi = 300);

// Scoring: intersection over union of two turned boxes, and the angle
// difference of two boxes modulo 90 degrees.
double BoxIoU(const SceneBox &a, const SceneBox &b);
double AngleError(double a, double b);

// Placing a document: its box (w, h and angle set) gets a centre on a W x H
// glass at least `margin` pixels from the rim and from the extents already
// `taken`, whose list it joins; false (the box unplaced) when the draw does
// not fit. Two draws of uni(rng), x then y, as the renderers have made them.
struct PlacedExtent {
    double x0, y0, x1, y1;
};
template <class Uniform, class Rng>
bool PlaceTurnedBox(SceneBox &box, int W, int H, double margin, std::vector<PlacedExtent> &taken, Uniform &uni,
                    Rng &rng) {
    const double a = box.angle * 3.14159265358979323846 / 180;
    const double ex = (std::fabs(box.w * std::cos(a)) + std::fabs(box.h * std::sin(a))) / 2;
    const double ey = (std::fabs(box.w * std::sin(a)) + std::fabs(box.h * std::cos(a))) / 2;
    if (2 * ex + 2 * margin >= W || 2 * ey + 2 * margin >= H) return false;
    box.cx = margin + ex + uni(rng) * (W - 2 * margin - 2 * ex);
    box.cy = margin + ey + uni(rng) * (H - 2 * margin - 2 * ey);
    const PlacedExtent r{box.cx - ex, box.cy - ey, box.cx + ex, box.cy + ey};
    for (const auto &t : taken)
        if (r.x0 < t.x1 + margin && t.x0 < r.x1 + margin && r.y0 < t.y1 + margin && t.y0 < r.y1 + margin) return false;
    taken.push_back(r);
    return true;
}

// Painting helpers shared by the scene renderers.
inline uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// Signed distance (pixels) to a rounded rectangle of half sides hw, hh.
inline double RoundRectDistance(double u, double v, double hw, double hh, double r) {
    const double qx = std::fabs(u) - (hw - r), qy = std::fabs(v) - (hh - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// A photo's colour at (um, vm) mm of a wm x hm mm print: a ramp from base
// (left) to accent (right), brighter towards the bottom, with a blob of the
// ink colour right of the middle, inside a 4 mm white border if bordered.
template <class T>
void PhotoColour(const T (&base)[3], const T (&accent)[3], const T (&ink)[3], bool bordered, double um, double vm,
                 double wm, double hm, double out[3]) {
    const double border = bordered ? 4 : 0;
    if (um < border || um > wm - border || vm < border || vm > hm - border) {
        for (int c = 0; c < 3; ++c) out[c] = 247;
        return;
    }
    const double t = um / wm, s = vm / hm;
    const double blob = std::exp(-((t - 0.6) * (t - 0.6) + (s - 0.4) * (s - 0.4)) * 18);
    for (int c = 0; c < 3; ++c)
        out[c] = base[c] * (1 - t) + accent[c] * t + (s - 0.5) * 40 + blob * (ink[c] - 128) * 0.8;
}

}  // namespace qxtest
