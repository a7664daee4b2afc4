// Mixed flatbed scenes, painted piece by piece: a lid with slow shading, a
// darker fall-off towards the rim and a small tint; documents of several
// kinds (receipts, white and coloured cards with a header band, photos with
// or without a white border, business cards, papers of the lid's own gray,
// "chroma twins" of the lid's luma in another hue), each with anti-aliased
// rounded corners and a thin shadow along some sides; dark dust; per-channel
// Gaussian noise. The scene tool `tools/flatscenes` draws these parts from
// a seed; a test paints one chosen document the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "support/flatbed_scene.h"

namespace qxtest::mixed {

constexpr double kPi = 3.14159265358979323846;

enum Kind { kReceipt, kWhiteCard, kColourCard, kPhoto, kBusiness, kLidGray, kChromaTwin, kKinds };
inline const char *const kKindName[] = {"receipt",  "whitecard", "colourcard", "photo",
                                        "business", "lidgray",   "chromatwin"};

struct Doc {
    SceneBox box;  // true box; angle in degrees, any range
    Kind kind = kReceipt;
    double radiusMm = 0;  // corner radius
    double base[3] = {}, accent[3] = {}, ink[3] = {};
    bool bordered = false;  // photo: 4 mm white border
    int shadowSides = 0;    // 1 top, 2 right, 4 bottom, 8 left
    uint32_t hash = 0;      // text layout
};

// The lid: level plus amp * sin * cos shading over the page, 8 levels darker
// at the rim (falling off over 3 mm), plus a tint per channel.
struct Lid {
    int level = 238;
    double tint[3] = {0, 0, 0};
    double phaseX = 0, phaseY = 0, amp = 0;
    double luma() const { return level + 0.299 * tint[0] + 0.587 * tint[1] + 0.114 * tint[2]; }
};

// The colour of document d at (u, v) pixels from its centre, in its frame.
inline void DocColour(const Doc &d, double u, double v, double ppm, double out[3]) {
    const double hw = d.box.w / 2, hh = d.box.h / 2;
    for (int c = 0; c < 3; ++c) out[c] = d.base[c];
    const double um = (u + hw) / ppm, vm = (v + hh) / ppm, wm = d.box.w / ppm, hm = d.box.h / ppm;
    auto text = [&](double mx, double my, double pitch, double height, double frac) {
        if (um < mx || um > wm - mx || vm < my || vm > hm * frac - my) return false;
        const double f = std::fmod(vm - my, pitch);
        if (f > height) return false;
        const uint32_t line = static_cast<uint32_t>((vm - my) / pitch);
        const uint32_t word = static_cast<uint32_t>(um / 3.0);
        const uint32_t h = (line * 2654435761u) ^ (word * 40503u) ^ d.hash;
        if ((h >> 3) % 7 == 0) return false;  // short lines
        return (h >> 7) % 5 != 0 && std::fmod(um, 3.0) < 2.4;
    };
    auto ink = [&]() {
        for (int c = 0; c < 3; ++c) out[c] = d.ink[c];
    };
    const double mscale = 1 + (d.hash % 3);  // text margin variety
    switch (d.kind) {
    case kReceipt:
        if (text(3 + mscale, 5, 3.5, 1.6, 1)) ink();
        break;
    case kBusiness:
        if (text(4 + 2 * mscale, 5 + mscale, 5, 1.6, 0.75)) ink();
        break;
    case kWhiteCard:
    case kColourCard:
        if (d.kind == kColourCard && vm < hm * 0.28) {
            for (int c = 0; c < 3; ++c) out[c] = d.accent[c];
        } else if (vm > hm * 0.3 && text(6, 6, 4.5, 1.8, 1)) {
            ink();
        }
        break;
    case kLidGray:
    case kChromaTwin:
        if (text(5 + 3 * mscale, 6 + 3 * mscale, 5, 2, 1)) ink();
        break;
    case kPhoto: PhotoColour(d.base, d.accent, d.ink, d.bordered, um, vm, wm, hm, out); break;
    default: break;
    }
}

// Paints the lid over the whole of sc (3 channels).
inline void PaintLid(FlatbedScene &sc, const Lid &lid) {
    const double ppm = sc.dpi / 25.4;
    const int W = sc.width, H = sc.height;
    for (int y = 0; y < H; ++y) {
        uint8_t *r = sc.row(y);
        const double sy = std::cos(2 * kPi * y / H * 0.6 + lid.phaseY),
                     ey = std::exp(-std::min(y, H - 1 - y) / (3 * ppm));
        for (int x = 0; x < W; ++x) {
            const double sx = std::sin(2 * kPi * x / W * 0.8 + lid.phaseX),
                         ex = std::exp(-std::min(x, W - 1 - x) / (3 * ppm));
            const double v = lid.level + lid.amp * sx * sy - 8 * std::max(ex, ey);
            for (int c = 0; c < 3; ++c) r[3 * x + c] = Clamp8(v + lid.tint[c]);
        }
    }
}

// Paints document d (its shadow first) over sc (3 channels) and records its
// box, angle normalised to (-45, 45].
inline void PaintDoc(FlatbedScene &sc, const Doc &d) {
    const double ppm = sc.dpi / 25.4;
    const int W = sc.width, H = sc.height;
    const double a = d.box.angle * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double ex = (std::fabs(d.box.w * c) + std::fabs(d.box.h * s)) / 2 + 3 * ppm;
    const double ey = (std::fabs(d.box.w * s) + std::fabs(d.box.h * c)) / 2 + 3 * ppm;
    const int x0 = std::max(0, static_cast<int>(d.box.cx - ex)), x1 = std::min(W - 1, static_cast<int>(d.box.cx + ex));
    const int y0 = std::max(0, static_cast<int>(d.box.cy - ey)), y1 = std::min(H - 1, static_cast<int>(d.box.cy + ey));
    const double r = d.radiusMm * ppm, sw = 0.35 * ppm;
    for (int y = y0; y <= y1; ++y) {
        uint8_t *row = sc.row(y);
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - d.box.cx, dy = y - d.box.cy;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            const double dist = RoundRectDistance(u, v, d.box.w / 2, d.box.h / 2, r);
            uint8_t *p = row + 3 * x;
            if (d.shadowSides && dist > -1 && dist < sw + 1) {
                // A thin dark line just outside the named sides.
                const double hw = d.box.w / 2, hh = d.box.h / 2;
                int side = 0;
                if (std::fabs(v) <= hh && u > hw - 1) side = 2;
                else if (std::fabs(v) <= hh && u < -hw + 1) side = 8;
                else if (std::fabs(u) <= hw && v < -hh + 1) side = 1;
                else if (std::fabs(u) <= hw && v > hh - 1) side = 4;
                if (side & d.shadowSides) {
                    const double k = std::clamp(std::min(dist + 0.5, sw - dist + 0.5), 0.0, 1.0);
                    for (int ch = 0; ch < 3; ++ch) p[ch] = Clamp8(p[ch] * (1 - 0.15 * k));
                }
            }
            const double cov = std::clamp(0.5 - dist, 0.0, 1.0);
            if (cov <= 0) continue;
            double col[3];
            DocColour(d, u, v, ppm, col);
            for (int ch = 0; ch < 3; ++ch) p[ch] = Clamp8(p[ch] * (1 - cov) + col[ch] * cov);
        }
    }
    SceneBox n = d.box;
    while (n.angle > 45) n.angle -= 90, std::swap(n.w, n.h);
    while (n.angle <= -45) n.angle += 90, std::swap(n.w, n.h);
    sc.docs.push_back(n);
}

// 20 to 50 dark flecks of 0.15 to 0.75 mm.
inline void AddDust(FlatbedScene &sc, std::mt19937 &rng) {
    const double ppm = sc.dpi / 25.4;
    const int W = sc.width, H = sc.height;
    std::uniform_real_distribution<double> uni(0, 1);
    std::uniform_int_distribution<int> nx(0, W - 1), ny(0, H - 1), cnt(20, 50);
    const int n = cnt(rng);
    for (int i = 0; i < n; ++i) {
        const int cx = nx(rng), cy = ny(rng);
        const double rad = (0.15 + 0.6 * uni(rng)) * ppm / 2;
        for (int y = std::max(0, static_cast<int>(cy - rad)); y <= std::min(H - 1, static_cast<int>(cy + rad)); ++y)
            for (int x = std::max(0, static_cast<int>(cx - rad)); x <= std::min(W - 1, static_cast<int>(cx + rad));
                 ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > rad * rad) continue;
                uint8_t *p = sc.row(y) + 3 * x;
                for (int c = 0; c < 3; ++c) p[c] = Clamp8(p[c] - 60);
            }
    }
}

// Gaussian noise of the given sigma on every channel of every pixel.
inline void AddNoise(FlatbedScene &sc, double sigma, std::mt19937 &rng) {
    std::normal_distribution<double> g(0, sigma);
    for (auto &v : sc.px) v = Clamp8(v + g(rng));
}

// The gray page of a colour scene: BT.601 luma, rounded.
inline FlatbedScene GrayOf(FlatbedScene &c) {
    FlatbedScene g = MakePlainLid(c.width, c.height, 1, 0, c.dpi);
    g.docs = c.docs;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const uint8_t *p = c.row(y) + 3 * x;
            g.row(y)[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    return g;
}

}  // namespace qxtest::mixed
