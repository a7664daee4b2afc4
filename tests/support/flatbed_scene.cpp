// Seeded flatbed scenes (see flatbed_scene.h).
#include "flatbed_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qxtest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Layout casts a random 0..3 to this type, so a new kind also needs that range widened.
enum Kind { kReceipt, kCard, kPhoto, kBusinessCard };

struct Doc {
    SceneBox box;      // as drawn (angle may be beyond 45)
    Kind kind;
    double radiusMm;
    uint8_t base[3], accent[3], ink[3];
    bool bordered;
    uint32_t hash;
};

// Colour of a document at frame point (u, v) pixels from its centre.
void DocColour(const Doc &d, double u, double v, double pxPerMm, double out[3]) {
    // Turns the centre-based pixel position into millimetres from the top-left corner, so the
    // layout of a document does not depend on the resolution.
    const double hw = d.box.w / 2, hh = d.box.h / 2;
    for (int c = 0; c < 3; ++c) out[c] = d.base[c];
    const double um = (u + hw) / pxPerMm, vm = (v + hh) / pxPerMm;   // mm from the top-left corner
    const double wm = d.box.w / pxPerMm, hm = d.box.h / pxPerMm;
    auto text = [&](double margin, double pitch, double height) {
        if (um < margin || um > wm - margin || vm < margin || vm > hm - margin) return false;
        const double f = std::fmod(vm - margin, pitch);
        if (f > height) return false;
        const uint32_t line = static_cast<uint32_t>((vm - margin) / pitch);
        const uint32_t word = static_cast<uint32_t>(um / 3.0);
        const uint32_t h = (line * 2654435761u) ^ (word * 40503u) ^ d.hash;
        // Words repeat every 3 mm with a 0.6 mm gap, and the hash blanks about one in five. Mixing
        // in d.hash gives documents of the same kind different text.
        return (h >> 7) % 5 != 0 && std::fmod(um, 3.0) < 2.4;
    };
    switch (d.kind) {
    case kReceipt:
    case kBusinessCard:
        if (text(d.kind == kReceipt ? 4 : 6, d.kind == kReceipt ? 3.5 : 5, 1.6))
            for (int c = 0; c < 3; ++c) out[c] = d.ink[c];
        break;
    case kCard:
        if (vm < hm * 0.28)
            for (int c = 0; c < 3; ++c) out[c] = d.accent[c];
        else if (text(6, 4.5, 1.8))
            for (int c = 0; c < 3; ++c) out[c] = d.ink[c];
        break;
    case kPhoto: PhotoColour(d.base, d.accent, d.ink, d.bordered, um, vm, wm, hm, out); break;
    }
}

// Lid of the scene: shading, rim fall-off, dark top band (separable).
void PaintLid(FlatbedScene &sc, int lid, bool textured, uint32_t seed) {
    const int W = sc.width, H = sc.height, C = sc.channels;
    const double pxPerMm = sc.dpi / 25.4;
    // Each effect depends on x or y alone, so the sines and exponentials are computed once per
    // column and row instead of once per pixel.
    std::vector<double> sx(W), ex(W), sy(H), ey(H), ty(H);
    const double p1 = (seed % 97) * 0.07, p2 = (seed % 89) * 0.05;
    for (int x = 0; x < W; ++x) {
        sx[x] = std::sin(2 * kPi * x / W * 0.8 + p1);
        // Rim fall-off: 1 at the outermost column, about 0.37 at 3 mm inside.
        ex[x] = std::exp(-std::min(x, W - 1 - x) / (3 * pxPerMm));
    }
    for (int y = 0; y < H; ++y) {
        sy[y] = std::cos(2 * kPi * y / H * 0.6 + p2);
        ey[y] = std::exp(-std::min(y, H - 1 - y) / (3 * pxPerMm));
        ty[y] = std::exp(-y / (2.5 * pxPerMm));
    }
    const double tint[3] = {1.0, 0.0, -1.0};
    for (int y = 0; y < H; ++y) {
        uint8_t *r = sc.row(y);
        for (int x = 0; x < W; ++x) {
            double v = lid;
            if (textured) {
                v += 5 * sx[x] * sy[y];
                // Lids above 60 lose more levels than dark ones. In the top-left corner, 238 falls
                // by 8 and 22 to 208, and 22 falls by 3 and 6 to 13, each before the shading of up
                // to 5 either way.
                v -= (lid > 60 ? 8 : 3) * std::max(ex[x], ey[y]);
                v -= (lid > 60 ? 22 : 6) * ty[y];
            }
            // The tint warms textured RGB lids by one level of red and cools blue by one; a plain
            // lid keeps exactly the level asked for.
            for (int c = 0; c < C; ++c) r[x * C + c] = Clamp8(v + (C == 3 && textured ? tint[c] : 0));
        }
    }
}

void PaintDoc(FlatbedScene &sc, const Doc &d, bool shadow) {
    const int W = sc.width, H = sc.height, C = sc.channels;
    const double pxPerMm = sc.dpi / 25.4;
    const double a = d.box.angle * kPi / 180, c = std::cos(a), s = std::sin(a);
    // Half extents of the turned box plus 3 mm for the shadow, which reaches 2.4 mm beyond an
    // outline shifted by about 0.35 mm. A larger sh or soft needs a larger border here, or the
    // shadow is cut off.
    const double ex = (std::fabs(d.box.w * c) + std::fabs(d.box.h * s)) / 2 + 3 * pxPerMm;
    const double ey = (std::fabs(d.box.w * s) + std::fabs(d.box.h * c)) / 2 + 3 * pxPerMm;
    const int x0 = std::max(0, static_cast<int>(d.box.cx - ex)), x1 = std::min(W - 1, static_cast<int>(d.box.cx + ex));
    const int y0 = std::max(0, static_cast<int>(d.box.cy - ey)), y1 = std::min(H - 1, static_cast<int>(d.box.cy + ey));
    const double r = d.radiusMm * pxPerMm, sh = 0.25 * pxPerMm, soft = 0.6 * pxPerMm;
    for (int y = y0; y <= y1; ++y) {
        uint8_t *row = sc.row(y);
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - d.box.cx, dy = y - d.box.cy;
            // Turns the pixel back into the document's own frame, so shape and content can be
            // computed as if it were upright.
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            const double dist = RoundRectDistance(u, v, d.box.w / 2, d.box.h / 2, r);
            uint8_t *p = row + x * C;
            // Deeper inside, the document covers the pixel completely and would hide any shadow.
            // The shadow goes first so that soft edge pixels blend with the darkened lid.
            if (shadow && dist > -1) {
                // Light from the top left: the shadow lies to the bottom right.
                const double ds = RoundRectDistance(u - sh * (c + s), v - sh * (c - s), d.box.w / 2, d.box.h / 2, r);
                if (ds < 4 * soft) {
                    const double k = 1 - 0.05 * std::exp(-std::max(0.0, ds) / soft);
                    for (int ch = 0; ch < C; ++ch) p[ch] = Clamp8(p[ch] * k);
                }
            }
            // Edge coverage: a distance of -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0, which
            // spreads each edge over one pixel.
            const double cov = std::clamp(0.5 - dist, 0.0, 1.0);
            if (cov <= 0) continue;
            double col[3];
            DocColour(d, u, v, pxPerMm, col);
            if (C == 1) {
                // Gray scenes get the usual luma weights, which add up to 1. Any channel count
                // other than 1 is handled as RGB.
                const double g = 0.299 * col[0] + 0.587 * col[1] + 0.114 * col[2];
                p[0] = Clamp8(p[0] * (1 - cov) + g * cov);
            } else {
                for (int ch = 0; ch < 3; ++ch) p[ch] = Clamp8(p[ch] * (1 - cov) + col[ch] * cov);
            }
        }
    }
}

void Dust(FlatbedScene &sc, std::mt19937 &rng, int lid) {
    const double pxPerMm = sc.dpi / 25.4;
    std::uniform_int_distribution<int> nx(0, sc.width - 1), ny(0, sc.height - 1), count(30, 60);
    std::uniform_real_distribution<double> size(0.15, 0.9);
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int cx = nx(rng), cy = ny(rng);
        // The drawn size is a diameter in millimetres. At 300 dpi the smallest, 0.15, has a radius
        // of 0.89 pixels and so marks just its centre pixel.
        const double rad = size(rng) * pxPerMm / 2;
        // Specks are dark on light lids and light on dark ones, and they land on documents as well
        // as on the lid.
        const int dv = lid > 100 ? -70 : 90;
        for (int y = std::max(0, static_cast<int>(cy - rad)); y <= std::min(sc.height - 1, static_cast<int>(cy + rad)); ++y)
            for (int x = std::max(0, static_cast<int>(cx - rad)); x <= std::min(sc.width - 1, static_cast<int>(cx + rad)); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > rad * rad) continue;
                uint8_t *p = sc.row(y) + x * sc.channels;
                for (int c = 0; c < sc.channels; ++c) p[c] = Clamp8(p[c] + dv);
            }
    }
}

void Noise(FlatbedScene &sc, uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (auto &v : sc.px) {
        s = s * 1664525u + 1013904223u;
        const int n = static_cast<int>((s >> 24) & 7) + static_cast<int>((s >> 16) & 7) - 7;   // -7..7, triangular
        // Clamp8 rounds halves up: 100 becomes 101 for n = 1 and stays 100 for n = -1. Every
        // sample has its own draw, so RGB noise is coloured.
        v = Clamp8(v + n * 0.5);
    }
}

// Each quarter turn swaps the sides, so the box covers the same area: 85.6 x 54 at 95 degrees
// becomes 54 x 85.6 at 5.
SceneBox Normalised(const SceneBox &b) {
    SceneBox n = b;
    while (n.angle > 45) n.angle -= 90, std::swap(n.w, n.h);
    while (n.angle <= -45) n.angle += 90, std::swap(n.w, n.h);
    return n;
}

std::vector<Doc> Layout(std::mt19937 &rng, int W, int H, int dpi) {
    const double pxPerMm = dpi / 25.4;
    // The order of draws is part of the result: one added, removed or moved changes everything
    // after it for a given seed. The distributions may also differ between standard libraries.
    std::uniform_int_distribution<int> count(2, 6), kind(0, 3), coin(0, 3), byte(0, 255);
    std::uniform_real_distribution<double> ang(-10, 10), uni(0, 1);
    const int want = count(rng);
    std::vector<Doc> docs;
    std::vector<PlacedExtent> taken;
    // Draws documents until enough fit. The limit of 400 tries guarantees an end, so the list can
    // be shorter than `want`.
    for (int tries = 0; tries < 400 && static_cast<int>(docs.size()) < want; ++tries) {
        Doc d{};
        d.kind = static_cast<Kind>(kind(rng));
        double wmm = 0, hmm = 0;
        switch (d.kind) {
        case kReceipt: wmm = 57 + 23 * uni(rng), hmm = 90 + 80 * uni(rng), d.radiusMm = 0; break;
        case kCard: wmm = 85.6, hmm = 54, d.radiusMm = 3; break;
        case kPhoto:
            if (coin(rng) < 2) wmm = 89, hmm = 127;
            else wmm = 102, hmm = 152;
            if (coin(rng) < 2) std::swap(wmm, hmm);
            d.radiusMm = 0;
            break;
        case kBusinessCard: wmm = 89, hmm = 51, d.radiusMm = 0.5; break;
        }
        d.box.w = wmm * pxPerMm;
        d.box.h = hmm * pxPerMm;
        // A quarter of the documents get the further 90 degrees. PaintDoc uses this raw angle,
        // while the recorded box is folded by Normalised.
        d.box.angle = ang(rng) + (coin(rng) == 0 ? 90 : 0);
        // A failed placement drops the document but has already used up draws. Colours are drawn
        // only for documents that fit.
        if (!PlaceTurnedBox(d.box, W, H, 15 * pxPerMm, taken, uni, rng)) continue;
        switch (d.kind) {
        case kReceipt:
            d.base[0] = static_cast<uint8_t>(249 + coin(rng)), d.base[1] = 249, d.base[2] = static_cast<uint8_t>(244 + coin(rng));
            d.ink[0] = d.ink[1] = d.ink[2] = 70;
            break;
        case kBusinessCard:
            d.base[0] = d.base[1] = d.base[2] = static_cast<uint8_t>(246 + coin(rng));
            d.ink[0] = 30, d.ink[1] = 40, d.ink[2] = 90;
            break;
        default:
            for (int c = 0; c < 3; ++c) {
                // Keeps base and accent within 40..218, while the ink may take any level.
                d.base[c] = static_cast<uint8_t>(40 + byte(rng) * 0.7);
                d.accent[c] = static_cast<uint8_t>(40 + byte(rng) * 0.7);
                d.ink[c] = static_cast<uint8_t>(byte(rng));
            }
            break;
        }
        // The coin is tossed for photos only, as && stops early for the other kinds.
        d.bordered = d.kind == kPhoto && coin(rng) < 2;
        d.hash = static_cast<uint32_t>(rng());
        docs.push_back(d);
    }
    return docs;
}

FlatbedScene Blank(int W, int H, int C, int dpi) {
    FlatbedScene sc;
    sc.width = W;
    sc.height = H;
    sc.channels = C;
    sc.dpi = dpi;
    sc.px.assign(static_cast<size_t>(W) * H * C, 0);
    return sc;
}

}  // namespace

FlatbedScene MakeFlatbedScene(uint32_t seed, int lid, int dpi, int channels) {
    // A4 at 300 dpi gives 2480 x 3508 pixels.
    const int W = static_cast<int>(std::lround(210 / 25.4 * dpi)), H = static_cast<int>(std::lround(297 / 25.4 * dpi));
    FlatbedScene sc = Blank(W, H, channels, dpi);
    // Layout and Dust share this generator in that order, while the lid and the noise work from
    // the seed itself. Neither lid level nor channel count reaches Layout, so scenes differing
    // only in those hold the same documents.
    std::mt19937 rng(seed);
    PaintLid(sc, lid, true, seed);
    const auto docs = Layout(rng, W, H, dpi);
    for (const auto &d : docs) {
        PaintDoc(sc, d, true);
        sc.docs.push_back(Normalised(d.box));
    }
    // Dust and noise come last so that they also cover the documents.
    Dust(sc, rng, lid);
    Noise(sc, seed);
    return sc;
}

FlatbedScene MakePlainLid(int width, int height, int channels, int lid, int dpi) {
    FlatbedScene sc = Blank(width, height, channels, dpi);
    PaintLid(sc, lid, false, 0);
    return sc;
}

void DrawRectangle(FlatbedScene &sc, const SceneBox &box, const uint8_t colour[3]) {
    Doc d{};
    d.box = box;
    d.kind = kBusinessCard;
    d.radiusMm = 0;
    // Equal base and ink colours make the business card's text pattern vanish, leaving a flat
    // area. `colour` needs three values even for a gray scene.
    for (int c = 0; c < 3; ++c) d.base[c] = d.ink[c] = colour[c];
    d.hash = 0;
    PaintDoc(sc, d, false);
    sc.docs.push_back(Normalised(box));
}

LampPair MakeLampPair(uint32_t seed, int dpi) {
    LampPair lp;
    lp.lampOn = MakeFlatbedScene(seed, 22, dpi, 3);
    // A reference, so the room light is added to the stored scene in place.
    FlatbedScene &on = lp.lampOn;
    const int W = on.width, H = on.height;
    lp.lampOff.assign(static_cast<size_t>(W) * H, 0);
    // Room light: brighter towards the right and the bottom, a window glow.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double gx = static_cast<double>(x) / W, gy = static_cast<double>(y) / H;
            // Runs from about 30 at the top left to 180 at the bottom right; the centre of the
            // glow reaches 30 + 88 + 8 + 30 = 156.
            double a = 30 + 110 * gx + 40 * gy + 30 * std::exp(-((gx - 0.8) * (gx - 0.8) + (gy - 0.2) * (gy - 0.2)) * 8);
            bool under = false;
            for (const auto &b : on.docs) {
                const double r = b.angle * kPi / 180, dx = x - b.cx, dy = y - b.cy;
                const double u = dx * std::cos(r) + dy * std::sin(r), v = -dx * std::sin(r) + dy * std::cos(r);
                if (std::fabs(u) <= b.w / 2 && std::fabs(v) <= b.h / 2) under = true;
            }
            if (under) a *= 0.1;
            // The light is rounded once and the same byte goes into both images, so lampOn minus
            // lampOff restores the black-lid scene exactly wherever the sum did not clip at 255.
            const uint8_t off = Clamp8(a);
            lp.lampOff[static_cast<size_t>(y) * W + x] = off;
            uint8_t *p = on.row(y) + x * 3;
            for (int c = 0; c < 3; ++c) p[c] = Clamp8(p[c] + off);
        }
    return lp;
}

namespace {

struct P2 {
    double x, y;
};

void Corners(const SceneBox &b, P2 out[4]) {
    const double r = b.angle * kPi / 180, c = std::cos(r), s = std::sin(r);
    const double hw = b.w / 2, hh = b.h / 2;
    // Corners run clockwise on screen, with y pointing down. BoxIoU relies on this order to tell
    // the inside of an edge from the outside.
    const double us[4] = {-hw, hw, hw, -hw}, vs[4] = {-hh, -hh, hh, hh};
    for (int i = 0; i < 4; ++i) out[i] = P2{b.cx + us[i] * c - vs[i] * s, b.cy + us[i] * s + vs[i] * c};
}

double Area(const std::vector<P2> &p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const P2 &u = p[i], &v = p[(i + 1) % p.size()];
        // Shoelace sum over the edges; its sign depends on the corner order, which the final fabs
        // removes.
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

}  // namespace

double BoxIoU(const SceneBox &a, const SceneBox &b) {
    P2 ca[4], cb[4];
    Corners(a, ca);
    Corners(b, cb);
    std::vector<P2> poly(ca, ca + 4);
    // Clips box a by each edge of box b in turn; what remains is the overlap. This works because
    // both shapes are convex, and it stops early once nothing is left.
    for (int e = 0; e < 4 && !poly.empty(); ++e) {
        const P2 p = cb[e], q = cb[(e + 1) % 4];
        auto side = [&](const P2 &r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        std::vector<P2> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const P2 &cur = poly[i], &nxt = poly[(i + 1) % poly.size()];
            const double sc = side(cur), sn = side(nxt);
            if (sc >= 0) out.push_back(cur);
            if ((sc >= 0) != (sn >= 0)) {
                // The two ends lie on different sides, so the divisor cannot be zero. Values of 3
                // and -1 put the crossing at t = 0.75.
                const double t = sc / (sc - sn);
                out.push_back(P2{cur.x + t * (nxt.x - cur.x), cur.y + t * (nxt.y - cur.y)});
            }
        }
        poly = out;
    }
    const double inter = poly.size() >= 3 ? Area(poly) : 0;
    // Two 10 x 10 boxes shifted by 5 along one side overlap by 50, which gives 50 / 150 = 0.33.
    // Two boxes without area score 0.
    const double uni = a.w * a.h + b.w * b.h - inter;
    return uni > 0 ? inter / uni : 0;
}

double AngleError(double a, double b) {
    // fmod keeps the sign, so both ends need folding. Angles 44 and -44 differ by 88, which folds
    // to -2 and returns 2; the result is at most 45.
    double d = std::fmod(a - b, 90.0);
    if (d > 45) d -= 90;
    if (d < -45) d += 90;
    return std::fabs(d);
}

}  // namespace qxtest
