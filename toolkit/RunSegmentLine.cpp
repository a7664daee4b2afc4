/*
 * RunSegmentLine.cpp - the second binding-line finder. Along 128 sample
 * columns and 128 sample rows the gray profile is cut into monotone runs;
 * the ends of the longest runs, narrow valleys and ridges, and the ends of
 * long staircases of runs become vote points, and the line through two
 * points of one class that most points of the family lie near wins.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

namespace {

struct Segment {
    int32_t a0, a1, length, kind;   // along the profile: dark end, other end
};
struct Candidate {
    int32_t pos, unused, strength;
};
struct Vote {
    int32_t x, y, strength;
    uint8_t cls;
};

// Vote points of one profile of `n` values at(k), k in [lo, hi]; `emit`
// receives (position along the profile, strength, class).
template <typename At, typename Emit>
void Profile(At at, int32_t lo, int32_t hi, Segment *seg, Candidate *cand, Emit emit) {
    if (hi < lo) return;
    int32_t ns = 0;
    int32_t dStart = -1, bStart = -1;   // current darkening and brightening runs
    auto closeDark = [&](int32_t end) {
        if (dStart >= 0 && end - dStart + 1 >= 2) seg[ns++] = Segment{end, dStart, end - dStart + 1, 1};
        dStart = -1;
    };
    auto closeBright = [&](int32_t end) {
        if (bStart >= 0 && end - bStart + 1 >= 2) seg[ns++] = Segment{bStart, end, end - bStart + 1, 2};
        bStart = -1;
    };
    for (int32_t r = lo; r <= hi; ++r) {
        const bool darker = at(r) < at(r - 1), brighter = at(r) < at(r + 1);
        if (darker) {
            if (dStart < 0) dStart = r;
        } else {
            closeDark(r - 1);
        }
        if (brighter) {
            if (bStart < 0) bStart = r;
        } else {
            closeBright(r - 1);
        }
    }
    closeDark(hi);
    closeBright(hi);
    // Class 1: dark ends of the longest runs of each kind.
    for (int kind = 1; kind <= 2; ++kind) {
        int32_t best = -1;
        for (int32_t k = 0; k < ns; ++k)
            if (seg[k].kind == kind && (best < 0 || seg[k].length > seg[best].length)) best = k;
        if (best >= 0) emit(seg[best].a0, seg[best].length, 1);
    }
    // Class 2: narrow ridges and valleys between neighbouring runs.
    int32_t nc = 0;
    for (int32_t k = 0; k + 1 < ns; ++k) {
        const Segment &s = seg[k], &t = seg[k + 1];
        if (s.kind == 2 && t.kind == 1 && std::abs(s.a1 - t.a1) <= 5)
            cand[nc++] = Candidate{(s.a1 + t.a1) / 2, 0, s.length + t.length};
        else if (s.kind == 1 && t.kind == 2 && std::abs(s.a0 - t.a0) <= 5)
            cand[nc++] = Candidate{(s.a0 + t.a0) / 2, 0, s.length + t.length};
    }
    std::qsort(cand, static_cast<size_t>(nc), sizeof(Candidate), CompareThirdIntDesc);
    for (int32_t k = 0; k < std::min(3, nc - 1); ++k) emit(cand[k].pos, cand[k].strength, 2);
    // Class 3: staircases, counted once a run of the other kind follows.
    int32_t best1 = -1, at1 = 0, best2 = -1, at2 = 0;
    for (int32_t k = 0; k < ns;) {
        int32_t j = k;
        while (j + 1 < ns && seg[j + 1].kind == seg[k].kind) ++j;
        if (j + 1 < ns) {
            if (seg[k].kind == 1) {
                const int32_t span = std::abs(seg[j].a0 - seg[k].a1);
                if (span > best1) {
                    best1 = span;
                    at1 = seg[j + 1].a0;
                }
            } else {
                const int32_t span = std::abs(seg[j].a1 - seg[k].a0);
                if (span > best2) {
                    best2 = span;
                    at2 = seg[k].a0;
                }
            }
        }
        k = j + 1;
    }
    if (best1 >= 0) emit(at1, best1, 3);
    if (best2 >= 0) emit(at2, best2, 3);
}

// Best line through two points of one class of a family and its count.
int32_t BestLine(const Vote *v, int32_t n, bool flat, int32_t w, int32_t h, IntLine *best) {
    int32_t bestCount = 0;
    for (int32_t k = 0; k < n; ++k)
        for (int32_t m = k + 1; m < n; ++m) {
            if (v[k].cls != v[m].cls || (flat ? v[k].x == v[m].x : v[k].y == v[m].y)) continue;
            IntLine l;
            LineFromTwoPoints(v[k].x, v[k].y, v[m].x, v[m].y, &l);
            const int64_t div = flat ? l.b : l.a;
            if (div == 0) continue;
            const int64_t e0 = -static_cast<int64_t>(l.c) / div;
            const int64_t e1 = (flat ? -static_cast<int64_t>(l.a) * (w - 1) - l.c : -static_cast<int64_t>(l.b) * (h - 1) - l.c) / div;
            const int64_t lim = flat ? h : w;
            if (e0 < 0 || e0 >= lim || e1 < 0 || e1 >= lim) continue;
            const int64_t tol = 3 * static_cast<int64_t>(std::sqrt(static_cast<double>(l.a) * l.a + static_cast<double>(l.b) * l.b));
            int32_t count = 0;
            for (int32_t i = 0; i < n; ++i)
                if (std::llabs(static_cast<int64_t>(l.a) * v[i].x + static_cast<int64_t>(l.b) * v[i].y + l.c) < tol) ++count;
            if (count > bestCount) {
                bestCount = count;
                *best = l;
            }
        }
    return bestCount;
}

}  // namespace

int CompareThirdIntDesc(const void *p, const void *q) {
    const int32_t a = static_cast<const int32_t *>(p)[2], b = static_cast<const int32_t *>(q)[2];
    return a < b ? 1 : a > b ? -1 : 0;
}

int32_t FitLineFromRunSegments(const uint8_t *gray, int32_t w, int32_t h, IntLine *line) {
    if (gray == nullptr || w < 1 || h < 1) return -1;
    const size_t longest = static_cast<size_t>(std::max(w, h));
    QXBlock segs(qxMulSize(longest, sizeof(Segment)), QXBlock::kCaller), cands(qxMulSize(longest, sizeof(Candidate)), QXBlock::kCaller);
    QXBlock votes(2 * 896 * sizeof(Vote), QXBlock::kCaller);
    if (!segs.ok() || !cands.ok() || !votes.ok()) return ERR_LOWMEMORY;
    Vote *colVotes = votes.get<Vote>(), *rowVotes = colVotes + 896;
    int32_t nCol = 0, nRow = 0;
    const size_t W = static_cast<size_t>(w);
    for (int32_t i = 0; i < 128; ++i) {
        const int32_t x = static_cast<int32_t>((static_cast<int64_t>(i) * w) >> 7);
        const int32_t y = static_cast<int32_t>((static_cast<int64_t>(i) * h) >> 7);
        Profile([&](int32_t r) { return static_cast<int32_t>(gray[static_cast<size_t>(r) * W + static_cast<size_t>(x)]); }, 8,
                h - 9, segs.get<Segment>(), cands.get<Candidate>(), [&](int32_t pos, int32_t strength, uint8_t cls) {
                    if (nCol < 896) colVotes[nCol++] = Vote{x, pos, strength, cls};
                });
        Profile([&](int32_t c) { return static_cast<int32_t>(gray[static_cast<size_t>(y) * W + static_cast<size_t>(c)]); }, 8,
                w - 9, segs.get<Segment>(), cands.get<Candidate>(), [&](int32_t pos, int32_t strength, uint8_t cls) {
                    if (nRow < 896) rowVotes[nRow++] = Vote{pos, y, strength, cls};
                });
    }
    IntLine flat{}, steep{};
    const int32_t F = BestLine(colVotes, nCol, true, w, h, &flat);
    const int32_t S = BestLine(rowVotes, nRow, false, w, h, &steep);
    if (F < 28) {
        if (S < 28) return -1;
        *line = steep;
        line->steep = 1;
        return 0;
    }
    if (S == F) return -1;
    *line = S < F ? flat : steep;
    line->steep = S < F ? 0 : 1;
    return 0;
}
