/*
 * AOLineShapes.cpp - how the characters of a band sit in their lines.
 *
 * Latin lower case is drawn between four lines (ascender, x-height, base
 * and descender line), so most letters share both ends across the line
 * with the letter beside them (the x-height letters with each other, the
 * ascender letters likewise), whichever way the page is turned. Chinese
 * characters and Hangul syllables are built of parts of many sizes placed
 * inside a square: a part's neighbour along the line seldom starts and
 * ends where it does. AOCountEdgePairs counts the components of a band
 * whose next neighbour in their line shares both ends.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Public.h"
#include "orientation/AOLib.h"

void AOCountEdgePairs(const KTContour *components, int32_t count, int32_t theta, double tol, AOEdgePairs *out) {
    if (out == nullptr || components == nullptr || count < 2) return;
    const double s = SinDeg(theta), c = CosDeg(theta);
    struct Span {
        double lo, hi, v0, v1;  // across the line (u) and along it (v)
    };
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const KTOutline *o = components[i].outline;
        if (o == nullptr || o->points == nullptr || o->count < 3) continue;
        Span sp{1e18, -1e18, 1e18, -1e18};
        for (uint32_t j = 0; j < o->count; ++j) {
            const double x = o->points[j].x, y = o->points[j].y;
            const double u = -x * s + y * c, v = x * c + y * s;
            sp.lo = std::min(sp.lo, u), sp.hi = std::max(sp.hi, u);
            sp.v0 = std::min(sp.v0, v), sp.v1 = std::max(sp.v1, v);
        }
        spans.push_back(sp);
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.v0 < b.v0; });
    // A component's neighbour: the nearest one starting after it along the
    // line whose span across the line overlaps its own by half the smaller.
    constexpr size_t kReach = 48;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span &a = spans[i];
        const double ha = a.hi - a.lo;
        for (size_t j = i + 1; j < spans.size() && j <= i + kReach; ++j) {
            const Span &b = spans[j];
            const double overlap = std::min(a.hi, b.hi) - std::max(a.lo, b.lo);
            if (overlap < 0.5 * std::min(ha, b.hi - b.lo)) continue;
            if (b.v0 - a.v1 > 2.0 * ha) break;
            ++out->pairs;
            if (std::fabs(a.lo - b.lo) <= tol && std::fabs(a.hi - b.hi) <= tol) {
                ++out->shared;
                // A taller letter nearby in the line that shares one of
                // the pair's ends and passes the other: the pair is of
                // x-height letters beside an ascender or descender.
                const size_t k0 = i > kReach ? i - kReach : 0, k1 = std::min(spans.size(), j + kReach + 1);
                for (size_t k = k0; k < k1; ++k) {
                    const Span &t = spans[k];
                    if (k == i || k == j || std::fabs(t.v0 - a.v0) > 6.0 * ha) continue;
                    const bool above = t.lo < a.lo - 0.25 * ha && std::fabs(t.hi - a.hi) <= tol;
                    const bool below = t.hi > a.hi + 0.25 * ha && std::fabs(t.lo - a.lo) <= tol;
                    if (above || below) {
                        ++out->xheight;
                        break;
                    }
                }
            }
            break;
        }
    }
}
