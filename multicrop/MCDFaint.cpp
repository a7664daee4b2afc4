/*
 * MCDFaint.cpp - the sides of a document of nearly the lid's own gray.
 *
 * The finder's fit of such a document (MCDFind.cpp) rests on its print or
 * a shadow along a side; each side then moves out to the faint step where
 * the document really ends, when a flat margin off the lid's level lies
 * between the fitted side and the step and the lid lies beyond (past a
 * last line of print the fit's dust trim cut into).
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "multicrop/MCDLib.h"

namespace {

using Image = MCDImage;

// A document of nearly the lid's own gray shows at full resolution only by
// its text (or a shadow along a side), so its box is fitted to those. Along
// each side, the profile of the trimmed mean luma of lines parallel to it,
// from 2 mm inside to kFaintReachMm beyond, shows where the document really
// ends: the lid's level at the far end, and before it a flat margin at
// least 1 mm wide, from 1 mm beyond the fitted side to the step, off the
// lid's level on one side by at least twice the profile's noise (and by
// less than 15), ending in a step that is sharp (most of the difference
// within 1 mm each side), not the lid's slow shading nor a shadow's tail.
// The side moves out to the middle of that step. Nothing moves where the
// far end is not lid (another document beside it).
constexpr double kFaintReachMm = 15;
constexpr double kFaintMostOff = 15;  // a faint document's margin lies this near the lid, at most
constexpr double kPrintSkipMm = 3;    // widest line of print the fit may have trimmed off a side
constexpr float kFarStep = 1.6f;      // twice the least step limit: the lid's level changes there
constexpr double kInsideMm = 8;       // how deep inside a side its paper is sought between lines of print
// On a gray page a part of a document that differs from the lid only a few
// levels in luma (a card's coloured header band, whose hue sets it apart on
// a colour page) is lid to the flood as well, and on either page a paper of
// the lid's own gray may have margins wider than kFaintReachMm; so a side
// that finds no step within kFaintReachMm looks again as far as a card's
// band runs (22 mm),
// then as far as the blank head of a white card whose paper the flood took
// (28 mm: a card's print starts about 16 mm below its top, a line later
// when the first line is short). The nearer look comes first, as the lid
// seen farther out drifts with its shading, and the farther one looks only
// where the nearer one saw the side's near line off its far end's level,
// or saw them level and the line 28 mm out off both by kFarStep (the
// nearer far end still on the card, whose paper then shows at that level
// within kInsideMm inside the side), or found its far end on document
// blocks (a blank foot the flood never reached); so far out the lid varies
// more, so the step must then show in every quarter of the side.
constexpr double kFaintReachGrayMm[2] = {22, 28};

float PixelLuma(const Image &im, int32_t x, int32_t y) {
    const uint8_t *p = im.rows[y] + static_cast<ptrdiff_t>(x) * im.C;
    return im.C == 1 ? p[0] : static_cast<float>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
}

}  // namespace

void mcdExtendToFaintSides(const Image &im, MCDBox *box, double pxPerMm, const uint8_t *state, int32_t BW, int32_t BH,
                           int32_t kx, int32_t ky) {
    const double pi = 3.14159265358979323846;
    const double a = box->angle * pi / 180, c = std::cos(a), s = std::sin(a);
    const int32_t t0 = -static_cast<int32_t>(2 * pxPerMm);
    float prof[4096];
    // The full-line means of one side, kept across its looks: a line's
    // samples depend on the side and its offset only, not on the reach, and
    // each look reads most of the lines the one before it read.
    constexpr int32_t kMemoLines = 1024;
    std::array<float, kMemoLines> memoMean;
    std::array<uint8_t, kMemoLines> memoState;  // 0 not read, 1 mean, 2 too few samples
    int memoSide = -1;
    const int32_t memoT0 = -static_cast<int32_t>(kInsideMm * pxPerMm) - 1;
    // How far side `side` moves out with the search reaching reachMm beyond
    // it (0: not), the step asked to show in each quarter of the side when
    // wholeSide; *margin (when given) is set when the line 1 mm beyond the
    // side lies off the far end's level (something lies between), or lies
    // at it while the line nextMm out (when given) does not.
    auto sideGrowth = [&](int side, double reachMm, bool wholeSide, bool *margin = nullptr, double nextMm = 0) {
        const int32_t t1 = static_cast<int32_t>(reachMm * pxPerMm);
        const int32_t nT = t1 - t0 + 1;
        if (nT < 8 || nT > 4096) return 0.0;
        // Frame: u along the width (image direction (c, s)), v along the height ((-s, c)).
        const bool uSide = side < 2;
        const double sign = side % 2 == 0 ? -1 : 1;
        const double half = uSide ? box->w / 2 : box->h / 2, len = uSide ? box->h : box->w;
        const double nx = uSide ? sign * c : -sign * s, ny = uSide ? sign * s : sign * c;  // outward normal
        const double ax = uSide ? -s : c, ay = uSide ? c : s;                              // along the side
        const double ox = box->cx + half * nx, oy = box->cy + half * ny;
        // The far end must be lid all along.
        bool farIsLid = true, farIsDoc = true;
        for (int k = -2; k <= 2; ++k) {
            const double x = ox + t1 * nx + k * 0.2 * len * ax, y = oy + t1 * ny + k * 0.2 * len * ay;
            const int32_t bx = static_cast<int32_t>(x) / kx, by = static_cast<int32_t>(y) / ky;
            const uint8_t st = x < 0 || y < 0 || bx >= BW || by >= BH
                                   ? 2
                                   : state[static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx)];
            farIsLid = farIsLid && st == 1;
            farIsDoc = farIsDoc && st == 0;
        }
        // A far end on the document's own blank paper, which the flood did
        // not reach (a card's foot that runs past this reach), lets the
        // farther look try; that one asks again for lid at its own far end.
        if (!farIsLid) {
            if (margin && farIsDoc) *margin = true;
            return 0.0;
        }
        const int32_t nAlong = static_cast<int32_t>(0.8 * len / 4);  // every 4th pixel
        if (nAlong < 20) return 0.0;
        // The trimmed mean luma of the line at t pixels beyond the side
        // (part 1 to 4: only that quarter of it).
        if (memoSide != side) memoState.fill(0), memoSide = side;
        auto lineMeanOf = [&](int32_t t, float *out, int part) {
            int32_t hist[256] = {}, cnt = 0;
            const int32_t k0 = part == 0 ? 0 : (part - 1) * nAlong / 4, k1 = part == 0 ? nAlong : part * nAlong / 4;
            for (int32_t k = k0; k < k1; ++k) {
                const double along = (static_cast<double>(k) / (nAlong - 1) - 0.5) * 0.8 * len;
                const int32_t x = static_cast<int32_t>(std::lround(ox + t * nx + along * ax));
                const int32_t y = static_cast<int32_t>(std::lround(oy + t * ny + along * ay));
                if (x < 0 || y < 0 || x >= im.W || y >= im.H) continue;
                ++hist[static_cast<int32_t>(PixelLuma(im, x, y))];
                ++cnt;
            }
            if (cnt < (part == 0 ? 20 : 5)) return false;
            const int32_t med = mcdHistMedian(hist, 256, cnt);
            int64_t sum = 0, m = 0;
            for (int32_t v = std::max(0, med - 8); v <= std::min(255, med + 8); ++v)
                sum += int64_t{hist[v]} * v, m += hist[v];
            *out = static_cast<float>(sum) / static_cast<float>(m);
            return true;
        };
        auto lineMean = [&](int32_t t, float *out, int part = 0) {
            const int32_t i = t - memoT0;
            if (part != 0 || i < 0 || i >= kMemoLines) return lineMeanOf(t, out, part);
            const auto at = static_cast<size_t>(i);
            if (memoState[at] == 0) memoState[at] = lineMeanOf(t, &memoMean[at], 0) ? 1 : 2;
            if (memoState[at] == 2) return false;
            *out = memoMean[at];
            return true;
        };
        // The margin, if any, starts 1 mm beyond the fitted side (whose own
        // pixels are text or shadow). Where that line lies at the far end's
        // level, as beside most documents, there is none (no noise estimate
        // gives a limit below 0.8, half of which is asked of the margin).
        const int32_t nFar = std::max(4, static_cast<int32_t>(3 * pxPerMm));
        int32_t from = -t0 + std::max(2, static_cast<int32_t>(pxPerMm));
        if (from + 2 * static_cast<int32_t>(pxPerMm) >= nT - nFar) return 0.0;
        float near = 0, far[3];
        if (!lineMean(from + t0, &near) || !lineMean(t1, &far[0]) || !lineMean(t1 - nFar / 2, &far[1]) ||
            !lineMean(t1 - nFar + 1, &far[2]))
            return 0.0;
        const float farLevel = (far[0] + far[1] + far[2]) / 3;
        // The fit's dust trim may leave the side inside a last line of print
        // that runs along most of the side (a rule, a bar): the margin then
        // starts past it, within kPrintSkipMm.
        if (std::fabs(near - farLevel) > kFaintMostOff) {
            const int32_t last = std::min(nT - nFar - 2 * static_cast<int32_t>(pxPerMm),
                                          from + static_cast<int32_t>(kPrintSkipMm * pxPerMm));
            int32_t t = from + 1;
            for (; t <= last; ++t) {
                if (!lineMean(t + t0, &near)) return 0.0;
                if (std::fabs(near - farLevel) <= kFaintMostOff) break;
            }
            if (t > last) return 0.0;
            from = std::min(last, t + 2);  // past the print's blurred edge
            if (!lineMean(from + t0, &near)) return 0.0;
        }
        if (std::fabs(near - farLevel) < 0.4f) {
            // The far end may lie on the document still (a card's blank
            // head the flood took for lid): the line at nextMm then lies
            // well off both. That far end is the document's own paper only
            // where the paper shows at its level inside the side too (between
            // lines of print), nearer it than the step sought beyond; beside a
            // document that stands off it (a dark card) it is real lid, and
            // a step farther out is another paper's edge.
            float next = 0;
            if (margin && nextMm > 0 && lineMean(static_cast<int32_t>(nextMm * pxPerMm), &next) &&
                std::fabs(next - farLevel) >= kFarStep) {
                const int32_t deepest = static_cast<int32_t>(std::min(kInsideMm * pxPerMm, half));
                float inside = 0;
                for (int32_t t = std::max(1, static_cast<int32_t>(pxPerMm)); t <= deepest && !*margin; ++t)
                    *margin =
                        lineMean(-t, &inside) && std::fabs(inside - farLevel) <= 0.5f * std::fabs(next - farLevel);
            }
            return 0.0;
        }
        if (margin) *margin = true;
        // The lid's plateau: the last 3 mm; its noise from successive differences.
        bool ok = true;
        for (int32_t i = nT - nFar; i < nT && ok; ++i) ok = lineMean(i + t0, &prof[i]);
        if (!ok) return 0.0;
        double lidLevel = 0, dsq = 0;
        for (int32_t i = nT - nFar; i < nT; ++i) {
            lidLevel += prof[i];
            if (i > nT - nFar) dsq += (prof[i] - prof[i - 1]) * (prof[i] - prof[i - 1]);
        }
        lidLevel /= nFar;
        const double sigma = std::sqrt(dsq / (2.0 * (nFar - 1)));
        const double thr = std::max(0.8, 5 * sigma);
        prof[from] = near;
        if (std::fabs(prof[from] - lidLevel) < 0.5 * thr) return 0.0;
        for (int32_t i = 0; i < nT - nFar && ok; ++i)
            if (i != from) ok = lineMean(i + t0, &prof[i]);
        if (!ok) return 0.0;
        // Outermost point off the lid level, scanning inwards.
        int32_t e = -1;
        for (int32_t i = nT - 1; i >= 0; --i)
            if (std::fabs(prof[i] - lidLevel) > thr) {
                e = i;
                break;
            }
        if (e < 0 || e <= -t0 + 2 * static_cast<int32_t>(pxPerMm)) return 0.0;  // the step is the fitted side
        const double side0 = prof[e] - lidLevel;
        // The document's plateau: from `from` to the step, all off the lid on that side.
        for (int32_t i = from; i <= e && ok; ++i)
            ok = (prof[i] - lidLevel) * side0 > 0 && std::fabs(prof[i] - lidLevel) >= 0.5 * thr;
        if (!ok) return 0.0;
        if (e - from < static_cast<int32_t>(pxPerMm)) return 0.0;  // a margin, not a shadow's tail
        // Level and flatness of the plateau short of the step's own samples.
        double docLevel = 0;
        for (int32_t i = from; i <= e - 2; ++i) docLevel += prof[i];
        docLevel /= (e - 2 - from + 1);
        if (std::fabs(docLevel - lidLevel) > kFaintMostOff) return 0.0;  // not a faint document
        double spread = 0;
        for (int32_t i = from; i <= e - 2; ++i) spread = std::max(spread, std::fabs(prof[i] - docLevel));
        if (spread > std::max(thr, 0.5 * std::fabs(docLevel - lidLevel))) return 0.0;  // not flat: a shadow
        if (std::fabs(docLevel - lidLevel) < 2 * thr) return 0.0;
        // A step, not the lid's own slow shading: across 1 mm each side of
        // it the profile changes by most of the document's difference.
        const int32_t mm1 = std::max(2, static_cast<int32_t>(pxPerMm));
        if (e + mm1 >= nT || e - mm1 < from) return 0.0;
        double inner = 0, outer = 0;
        for (int32_t i = 0; i < mm1; ++i) inner += prof[e - i], outer += prof[e + 1 + i];
        if (std::fabs(inner - outer) / mm1 < 0.7 * std::fabs(docLevel - lidLevel)) return 0.0;
        // Beyond the usual reach the step must run along the whole side (in
        // each quarter of it): the edge of a neighbour beside part of the
        // side is not the document's.
        for (int part = 1; part <= (wholeSide ? 4 : 0); ++part) {
            double in = 0, out = 0;
            float v = 0;
            for (int32_t i = 0; i < mm1; ++i) {
                if (!lineMean(e - i + t0, &v, part)) return 0.0;
                in += v;
                if (!lineMean(e + 1 + i + t0, &v, part)) return 0.0;
                out += v;
            }
            if ((in - out) * (inner - outer) <= 0 || std::fabs(in - out) / mm1 < 0.5 * std::fabs(docLevel - lidLevel))
                return 0.0;
        }
        // The step's middle, between the last point off and the next.
        const double mid = (docLevel + lidLevel) / 2;
        double edge = e + 0.5;
        for (int32_t i = e; i + 1 < nT; ++i)
            if ((prof[i] - mid) * (prof[i + 1] - mid) <= 0) {
                const double d = prof[i] - prof[i + 1];
                edge = i + (std::fabs(d) > 1e-6 ? (prof[i] - mid) / d : 0.5);
                break;
            }
        return edge + t0;  // pixels beyond the fitted side
    };
    double grow[4] = {0, 0, 0, 0};
    for (int side = 0; side < 4; ++side) {
        grow[side] = sideGrowth(side, kFaintReachMm, false);
        if (grow[side] > 0.5) continue;
        bool margin = false;
        grow[side] = sideGrowth(side, kFaintReachGrayMm[0], true, &margin, kFaintReachGrayMm[1]);
        if (grow[side] <= 0.5 && margin) grow[side] = sideGrowth(side, kFaintReachGrayMm[1], true);
    }
    for (int side = 0; side < 4; ++side) {
        if (grow[side] <= 0.5) continue;
        const bool uSide = side < 2;
        const double sign = side % 2 == 0 ? -1 : 1;
        const double nx = uSide ? sign * c : -sign * s, ny = uSide ? sign * s : sign * c;
        box->cx += grow[side] / 2 * nx;
        box->cy += grow[side] / 2 * ny;
        (uSide ? box->w : box->h) += grow[side];
    }
}
