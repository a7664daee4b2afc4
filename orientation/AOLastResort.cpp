/*
 * AOLastResort.cpp - the orientation engine's votes for a page its
 * characters leave undecided, from the projection of its ink across the
 * lines: ascender against descender ink per line, then the layout (the
 * lines of a paragraph are aligned where they start).
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"

namespace {

// Calls f(i, j, peak) for every text line of a projection: a run [i, j) of
// bins holding at least a twentieth of the fullest bin, at least 0.04 inch
// across.
template <typename F> void ForEachLine(const int64_t *bins, int32_t span, int32_t dpi, F &&f) {
    int64_t top = 0;
    for (int32_t i = 0; i <= 2 * span; ++i) top = std::max(top, bins[i]);
    const int64_t floor = top / 20 > 0 ? top / 20 : 1;
    const int32_t minLine = dpi * 4 / 100 > 2 ? dpi * 4 / 100 : 2;
    for (int32_t i = 0; i <= 2 * span;) {
        if (bins[i] < floor) {
            ++i;
            continue;
        }
        int32_t j = i;
        int64_t peak = 0;
        while (j <= 2 * span && bins[j] >= floor) peak = std::max(peak, bins[j++]);
        if (j - i >= minLine) f(i, j, peak);
        i = j;
    }
}

// What the layout of one area says about its turn: the lines that point to
// the reading upright by theta (up) or turned half round from it (down).
struct LayoutCount {
    int32_t linesUp, linesDown;
};

// One text line: where its ink starts and ends along the line, its height
// and the position of its middle across the lines.
struct LineEdges {
    double start, end, height, middle;
};

// Which edge two lines or a paragraph have in common, from the spread of
// their starts (ds) and of their ends (de): 1 the starts (the lines of a
// paragraph start at one edge and end where their text ends: the ends
// spread three times as much, and by a quarter of a line height or more),
// 2 the ends (the other way round), 0 neither.
int32_t AlignedEdge(double ds, double de, double height) {
    if (de >= 3 * ds && de >= height / 4) return 1;
    if (ds >= 3 * de && ds >= height / 4) return 2;
    return 0;
}

// The aligned-edge cue of the lines (in order across the page): each line
// counts for the edge that its paragraph as a whole, or it and a line next
// to it, have in common; for neither when those disagree.
void CountAlignedLines(const LineEdges *e, int32_t n, LayoutCount *out) {
    for (int32_t p = 0; p < n;) {
        // A paragraph: lines whose middles lie at most the sum of their heights apart.
        int32_t q = p + 1;
        while (q < n && e[q].middle - e[q - 1].middle <= e[q].height + e[q - 1].height) ++q;
        int32_t whole = 0;
        if (q - p >= 2) {
            double s0 = 1e18, s1 = -1e18, e0 = 1e18, e1 = -1e18, hs = 0;
            for (int32_t k = p; k < q; ++k) {
                s0 = std::min(s0, e[k].start), s1 = std::max(s1, e[k].start);
                e0 = std::min(e0, e[k].end), e1 = std::max(e1, e[k].end);
                hs += e[k].height;
            }
            whole = AlignedEdge(s1 - s0, e1 - e0, hs / (q - p));
        }
        for (int32_t k = p; k < q; ++k) {
            int32_t side = whole;
            for (int32_t j : {k - 1, k + 1})
                if (j >= p && j < q)
                    side |= AlignedEdge(std::fabs(e[k].start - e[j].start), std::fabs(e[k].end - e[j].end),
                                        (e[k].height + e[j].height) / 2);
            if (side == 1) ++out->linesUp;
            else if (side == 2) ++out->linesDown;
        }
        p = q;
    }
}

// The layout cue of an area: the lines of its projection across them (bins,
// span of LineProjection), where the ink components of each line start and
// end (outer boundaries traced from the packed ink, rows of (w + 7) / 8
// bytes: their extremes along and across the lines are the component's),
// and the edges the lines have in common (CountAlignedLines).
LayoutCount LayoutCues(const uint8_t *bits, int32_t w, int32_t h, int32_t dpi, int32_t theta, const int64_t *bins,
                       int32_t span) {
    LayoutCount n{0, 0};
    QXBlock lineOfBlock(qxMulSize(static_cast<size_t>(2 * span + 1), sizeof(int32_t)));
    if (!lineOfBlock.ok()) return n;
    auto *lineOf = reinterpret_cast<int32_t *>(lineOfBlock.get());
    for (int32_t i = 0; i <= 2 * span; ++i) lineOf[i] = -1;
    int32_t nLines = 0;
    ForEachLine(bins, span, dpi, [&](int32_t i, int32_t j, int64_t) {
        for (int32_t k = i; k < j; ++k) lineOf[k] = nLines;
        ++nLines;
    });
    if (nLines == 0) return n;
    const AORegions regions(bits, (w + 7) / 8, h);
    if (regions.nOuter < 1) return n;
    // Each line's ink: the components (of two pixels or more) whose centre lies in it.
    QXBlock edgeBlock(qxMulSize(static_cast<size_t>(nLines), sizeof(LineEdges)));
    QXBlock acrossBlock(qxMulSize(static_cast<size_t>(nLines), 2 * sizeof(double)));
    if (!edgeBlock.ok() || !acrossBlock.ok()) return n;
    auto *edges = reinterpret_cast<LineEdges *>(edgeBlock.get());
    auto *across = reinterpret_cast<double *>(acrossBlock.get());   // top, bottom of each line
    for (int32_t l = 0; l < nLines; ++l) {
        edges[l] = LineEdges{1e18, -1e18, 0, 0};
        across[2 * l] = 1e18, across[2 * l + 1] = -1e18;
    }
    const double s = SinDeg(theta), c = CosDeg(theta);
    for (int32_t i = 0; i < regions.nOuter; ++i) {
        const KTRegion &r = regions.outer[i];
        if ((r.iRight == r.iLeft && r.iBottom == r.iTop) || r.piX == nullptr || r.piY == nullptr) continue;
        double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
        for (int32_t k = 0; k < r.iPointNumber; ++k) {
            const double u = -r.piX[k] * s + r.piY[k] * c, v = r.piX[k] * c + r.piY[k] * s;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
        const int32_t bin = static_cast<int32_t>(std::lround((u0 + u1) / 2)) + span;
        const int32_t l = bin >= 0 && bin <= 2 * span ? lineOf[bin] : -1;
        if (l < 0) continue;
        edges[l].start = std::min(edges[l].start, v0), edges[l].end = std::max(edges[l].end, v1);
        across[2 * l] = std::min(across[2 * l], u0), across[2 * l + 1] = std::max(across[2 * l + 1], u1);
    }
    int32_t nEdges = 0;
    for (int32_t l = 0; l < nLines; ++l) {
        if (edges[l].start > edges[l].end) continue;
        const double top = across[2 * l], bottom = across[2 * l + 1];
        edges[nEdges++] = LineEdges{edges[l].start, edges[l].end, bottom - top + 1, (top + bottom) / 2};
    }
    CountAlignedLines(edges, nEdges, &n);
    return n;
}

}  // namespace

// Last resort, one vote of `weight` per text line: across the lines (turned
// upright by theta, the projection of LineProjection) Latin text has more
// ink above its x-height band (ascenders) than below its baseline
// (descenders).
void AOAscenderVotes(const int64_t *bins, int32_t span, int32_t dpi, int32_t theta, int32_t weight, int32_t *votes) {
    const int32_t up = theta, down = (theta + 180) % 360;
    ForEachLine(bins, span, dpi, [&](int32_t i, int32_t j, int64_t peak) {
        int32_t a = i, z = j - 1;
        while (a < z && bins[a] * 5 < peak * 2) ++a;
        while (z > a && bins[z] * 5 < peak * 2) --z;
        int64_t asc = 0, desc = 0;
        for (int32_t k = i; k < a; ++k) asc += bins[k];
        for (int32_t k = z + 1; k < j; ++k) desc += bins[k];
        if (asc * 2 > desc * 3) votes[up] += weight;
        else if (desc * 2 > asc * 3) votes[down] += weight;
    });
}

// 15 a line of the layout cue, only when one side has at least three
// times the other's count.
void AOLayoutVotesOf(const uint8_t *bits, int32_t w, int32_t h, int32_t dpi, int32_t theta, const int64_t *bins,
                     int32_t span, int32_t *votes) {
    const LayoutCount n = LayoutCues(bits, w, h, dpi, theta, bins, span);
    const int32_t a = n.linesUp, b = n.linesDown;
    if (a + b > 0 && (a >= 3 * b || b >= 3 * a)) {
        votes[theta] += 15 * a;
        votes[(theta + 180) % 360] += 15 * b;
    }
}

