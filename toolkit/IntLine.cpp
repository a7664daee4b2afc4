/*
 * IntLine.cpp - integer lines a x + b y + c = 0 and the binding-line finder.
 *
 * LineFromTwoPoints makes the reduced line through two points; the finder
 * FitLineFromSampledRuns takes one edge point on each of 128 sample columns
 * and 128 sample rows (the end of the longest darkening run from either
 * side, or the darkest pixel) and keeps the line through two samples that
 * most samples lie near; DrawMaskLineAndBorder draws a line and the image
 * border into a mask plane. FitLineByPairVoting, PointInTriangle and
 * LineSideOfPoint complete the kit.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <cmath>
#include <cstdlib>

#include "toolkit/primitives.h"

namespace {

int32_t Gcd(int32_t a, int32_t b) {
    while (a != 0) {
        const int32_t t = b % a;
        b = a;
        a = t;
    }
    return b;
}

// Integer division of a line reading; a zero divisor reads as no pixel.
bool Read(int64_t num, int64_t den, int64_t *out) {
    if (den == 0) return false;
    *out = num / den;
    return true;
}

// Edge position along one profile of `n` values read by `at(k)`, k from
// `lo` to `hi`: kind 0 the last pixel of the first longest darkening run
// walking forward, kind 1 the same walking backward, kind 2 the darkest
// non-zero pixel (the first on ties). -1 when none.
template <typename At> int32_t EdgeOf(At at, int32_t lo, int32_t hi, int kind) {
    if (hi < lo) return -1;
    if (kind == 2) {
        int32_t best = -1, bestV = 256;
        for (int32_t k = lo; k <= hi; ++k) {
            const int32_t v = at(k);
            if (v != 0 && v < bestV) {
                bestV = v;
                best = k;
            }
        }
        return best;
    }
    // Forward: rows lo to hi against the pixel before; backward: rows hi + 1
    // down to lo + 1 against the pixel after.
    const int32_t step = kind == 0 ? 1 : -1;
    const int32_t from = kind == 0 ? lo : hi + 1, to = kind == 0 ? hi : lo + 1;
    int32_t run = 0, bestRun = 0, best = -1;
    for (int32_t k = from;; k += step) {
        if (at(k) < at(k - step)) {
            ++run;
            if (run > bestRun) {   // the kept run follows its last pixel while it grows
                bestRun = run;
                best = k;
            }
        } else {
            run = 0;
        }
        if (k == to) break;
    }
    return best;
}

// Best line through two of the 128 samples of one family and its count.
// `flat` selects the edge conditions of a flat line (through the left and
// right edges) or a steep one (through the top and bottom edges).
int32_t BestPair(const int32_t (&pos)[128], const int32_t (&at)[128], bool flat, int32_t w, int32_t h,
                 IntLine *best) {
    int32_t bestCount = 0;
    for (int32_t d = 1; d < 128; ++d)
        for (int32_t k = 0; k + d < 128; ++k) {
            const int32_t m = k + d;
            if (pos[k] < 0 || pos[m] < 0 || at[k] == at[m]) continue;
            IntLine l;
            if (flat)
                LineFromTwoPoints(at[k], pos[k], at[m], pos[m], &l);
            else
                LineFromTwoPoints(pos[k], at[k], pos[m], at[m], &l);
            int64_t e0, e1;
            if (flat) {
                if (!Read(-static_cast<int64_t>(l.c), l.b, &e0) ||
                    !Read(-static_cast<int64_t>(l.a) * (w - 1) - l.c, l.b, &e1) || e0 < 0 || e0 >= h || e1 < 0 ||
                    e1 >= h)
                    continue;
            } else {
                if (!Read(-static_cast<int64_t>(l.c), l.a, &e0) ||
                    !Read(-static_cast<int64_t>(l.b) * (h - 1) - l.c, l.a, &e1) || e0 < 0 || e0 >= w || e1 < 0 ||
                    e1 >= w)
                    continue;
            }
            const int64_t limit =
                3 * static_cast<int64_t>(std::sqrt(static_cast<double>(l.a) * l.a + static_cast<double>(l.b) * l.b));
            int32_t count = 0;
            for (int32_t i = 0; i < 128; ++i) {
                const int64_t x = flat ? at[i] : pos[i], y = flat ? pos[i] : at[i];
                if (std::llabs(l.a * x + l.b * y + l.c) < limit) ++count;
            }
            if (count > bestCount) {
                bestCount = count;
                *best = l;
            }
        }
    return bestCount;
}

}  // namespace

void LineFromTwoPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IntLine *line) {
    const int32_t dx = x2 - x1, dy = y1 - y2;
    int32_t g = Gcd(std::abs(dx), std::abs(dy));
    if (g == 0) g = 1;
    line->a = dy / g;
    line->b = dx / g;
    line->c = -line->a * x1 - line->b * y1;
    line->steep = std::abs(line->a) >= std::abs(line->b) ? 1 : 0;
}

int32_t FitLineFromSampledRuns(const uint8_t *gray, int32_t w, int32_t h, IntLine *line) {
    if (gray == nullptr || w < 1 || h < 1) return -1;
    int32_t colEdge[128], colX[128], rowEdge[128], rowY[128];
    const size_t W = static_cast<size_t>(w);
    for (int32_t i = 0; i < 128; ++i) {
        const int32_t x = static_cast<int32_t>((static_cast<int64_t>(i) * w) >> 7);
        const int32_t y = static_cast<int32_t>((static_cast<int64_t>(i) * h) >> 7);
        colX[i] = x;
        rowY[i] = y;
        colEdge[i] = EdgeOf([&](int32_t r) { return static_cast<int32_t>(gray[static_cast<size_t>(r) * W + x]); }, 8,
                            h - 9, i % 3);
        rowEdge[i] = EdgeOf([&](int32_t c) { return static_cast<int32_t>(gray[static_cast<size_t>(y) * W + c]); }, 8,
                            w - 9, i % 3);
    }
    IntLine flat{}, steep{};
    const int32_t F = BestPair(colEdge, colX, true, w, h, &flat);
    const int32_t S = BestPair(rowEdge, rowY, false, w, h, &steep);
    if (F >= 8 && F > S) {
        *line = flat;
        line->steep = 0;
        return 0;
    }
    if (S >= 8) {
        *line = steep;
        line->steep = 1;
        return 0;
    }
    return -1;
}

void DrawMaskLineAndBorder(uint8_t *mask, int32_t w, int32_t h, IntLine line, uint8_t plane, uint8_t set) {
    if (mask == nullptr || w < 1 || h < 1) return;
    const size_t W = static_cast<size_t>(w);
    auto put = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t &v = mask[static_cast<size_t>(y) * W + static_cast<size_t>(x)];
        v = static_cast<uint8_t>(set ? (v | plane) : (v & ~plane));
    };
    for (int32_t x = 0; x < w; ++x) {
        put(x, 0);
        put(x, h - 1);
    }
    for (int32_t y = 0; y < h; ++y) {
        put(0, y);
        put(w - 1, y);
    }
    int64_t v;
    if (!line.steep) {
        for (int32_t x = 0; x < w; ++x)
            if (Read(-static_cast<int64_t>(line.a) * x - line.c, line.b, &v)) put(x, v);
    } else {
        for (int32_t y = 0; y < h; ++y)
            if (Read(-static_cast<int64_t>(line.b) * y - line.c, line.a, &v)) put(v, y);
    }
}

int32_t FitLineByPairVoting(const int32_t *points, int32_t count, int32_t tolerance, IntLine *line) {
    if (points == nullptr || count < 1) return 0;
    int32_t best = 0;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j) {
            const int32_t xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
            if (xi == xj && yi == yj) continue;
            IntLine l;
            LineFromTwoPoints(xi, yi, xj, yj, &l);
            const double T = std::floor(std::sqrt(static_cast<double>(l.a) * l.a + static_cast<double>(l.b) * l.b) *
                                        128.0 * tolerance);
            int32_t n = 0;
            for (int32_t k = 0; k < count; ++k) {
                const int64_t v = std::llabs(static_cast<int64_t>(l.a) * points[2 * k] +
                                             static_cast<int64_t>(l.b) * points[2 * k + 1] + l.c);
                if (static_cast<double>(v * 128) < T) ++n;
            }
            if (n > best) {
                best = n;
                *line = l;
                if (2 * n > count) return n;
            }
        }
    return best;
}

int32_t PointInTriangle(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                        int32_t cy) {
    auto cross = [&](int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
        return (vx - ux) * (py - uy) - (vy - uy) * (px - ux);
    };
    const int64_t c[3] = {cross(ax, ay, bx, by), cross(bx, by, cx, cy), cross(cx, cy, ax, ay)};
    bool pos = false, neg = false, zero = false;
    for (int64_t v : c) {
        pos |= v > 0;
        neg |= v < 0;
        zero |= v == 0;
    }
    if (pos && neg) return 1;
    return zero ? 0 : -1;
}

int32_t LineSideOfPoint(int32_t x, int32_t y, IntLine line) {
    const int64_t v = static_cast<int64_t>(line.a) * x + static_cast<int64_t>(line.b) * y + line.c;
    const int64_t ref = line.steep ? static_cast<int64_t>(line.c) - 1024 * static_cast<int64_t>(line.a)
                                   : static_cast<int64_t>(line.c) - 1024 * static_cast<int64_t>(line.b);
    const int64_t p = (v > 0 ? 1 : v < 0 ? -1 : 0) * (ref > 0 ? 1 : ref < 0 ? -1 : 0);
    if (p == 0) return 0;
    if (line.steep) return p > 0 ? 3 : 4;
    return p > 0 ? 1 : 2;
}
