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
 *
 * A Hangul syllable sets its long vowel stem (of ㅏ, ㅓ, ㅣ, ㅐ and the like)
 * at its right, beside its initial consonant; the next syllable follows
 * after the gap between syllables. So a stem's nearest neighbour before it
 * along the line is mostly nearer than the one after it when the line is
 * read upright, and the other way round when it is turned by a half.
 * AOCountStemSides counts the stems of a band on either side.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

// A stem: a component at least kStemLength times as long across the line
// as along it. Its neighbours are the components that overlap it across
// the line by kStemOverlap of its length, within twice its length along
// the line; the nearer side counts where the other side's gap is
// kStemGap times as wide or wider (or holds no neighbour).
constexpr double kStemLength = 2.0, kStemOverlap = 0.34, kStemGap = 1.5;

// A component's extent across lines at theta degrees (u) and along them (v).
struct Span {
    double lo, hi, v0, v1;
};

// The extents of the components (outlines of three points or more), in
// order along the line.
std::vector<Span> LineSpans(const KTContour *components, int32_t count, int32_t theta) {
    const double s = SinDeg(theta), c = CosDeg(theta);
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
    return spans;
}

}  // namespace

void AOCountEdgePairs(const KTContour *components, int32_t count, int32_t theta, double tol, AOEdgePairs *out) {
    if (out == nullptr || components == nullptr || count < 2) return;
    const std::vector<Span> spans = LineSpans(components, count, theta);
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

void AOCountStemSides(const KTContour *components, int32_t count, int32_t theta, int32_t *sides) {
    if (sides == nullptr || components == nullptr || count < 2) return;
    const std::vector<Span> spans = LineSpans(components, count, theta);
    constexpr size_t kReach = 48;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span &a = spans[i];
        const double ha = a.hi - a.lo;
        if (ha < kStemLength * (a.v1 - a.v0)) continue;
        // The gaps to the nearest neighbours before and after the stem.
        const double far = 2.0 * ha;
        double before = far, after = far;
        const size_t k0 = i > kReach ? i - kReach : 0, k1 = std::min(spans.size(), i + kReach + 1);
        for (size_t k = k0; k < k1; ++k) {
            const Span &b = spans[k];
            if (k == i || std::min(a.hi, b.hi) - std::max(a.lo, b.lo) < kStemOverlap * ha) continue;
            if (b.v0 >= a.v1) after = std::min(after, b.v0 - a.v1);
            else if (b.v1 <= a.v0) before = std::min(before, a.v0 - b.v1);
        }
        if (before >= far && after >= far) continue;
        if (kStemGap * before < after) ++sides[0];
        else if (kStemGap * after < before) ++sides[1];
    }
}
