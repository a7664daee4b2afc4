/*
 * FlatColor.cpp - one threshold level per connected paper area.
 *
 * Runs on the class map K and the background-level image C (directly after
 * K) when the component analysis is off or ran out of labels. It widens the
 * outside of the paper over a dark rim at the paper border (or, on a bright
 * background, marks the border runs that match the background), smooths the
 * class map, then fills every connected area of the paper rectangle that is
 * not outside the paper, measures the background levels of its cells, picks
 * a level for the whole area, recolours the area with it when it differs by
 * more than 5, and writes every cell as a 2x2 block of reduced pixels into
 * pRegion.
 */
#include <algorithm>
#include <cstdlib>

#include "threshold/ThresholdPrivate.h"

// Turns the class map into levels by first changing border cells of K, then smoothing into S, then
// visiting the cells in row order and settling a whole area at the first of its cells reached.
// FloodFill4Stats gathers one FillStats per area, RegionLevel turns it into a level, and
// FloodFill4 puts that level into K where it is needed. Both fills share FillSeeds, nFillDepth and
// nFillStop, so that state has to be reset before another area or another kind of fill begins.
static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

namespace {

// The level of one region from its statistics (before the adjustment).
int RegionLevel(const FillStats &st, const int32_t E[10]) {
    // Both divisions need non-zero counts; FlatColor skips the area before calling when either is
    // 0.
    const int mean2 = static_cast<int>(st.sum2 / st.count2);
    const int mean = static_cast<int>(st.sum / st.count);
    const int lvl0 = std::min(E[0], 128);
    const int minS = st.smallest;
    const uint32_t *h = st.hist;
    int v;
    if (st.count2 >= 501) {
        const uint32_t N = st.count2 >> 3;
        int i = 0;
        // For more than 500 counted cells, i is the first level at which the running histogram
        // total passes an eighth of them, held at least 3 below mean2. With count2 = 800, N is
        // 100; if the total passes 100 at level 60 and mean2 is 58, i becomes 55.
        if (!(mean2 <= 3 || h[0] > N)) {
            uint64_t cum = h[0];
            i = 255;
            for (int j = 1; j < 256; ++j) {
                cum += h[j];
                if (cum > N) {
                    i = j;
                    break;
                }
            }
            i = std::min(i, mean2 - 3);
        }
        if (i < minS) {
            // The eighth point lies below the smallest level, so the two are averaged: i = 40 and
            // minS = 60 give 50. A minS of 127 is not used, and mean2 takes its place.
            v = minS == 127 ? (mean2 + i) >> 1 : (i + minS) >> 1;
        } else if (h[i] >= h[i + 1]) {
            v = i;
        } else {
            // The histogram still rises at i, so the search climbs to the first peak and then
            // descends to where the counts rise again, giving up near mean2. With mean2 = 100 and
            // no peak up to 96, p is 97, and t = 98 ends the descent at once.
            int p = -1;
            for (int j = i + 1; j <= mean2 - 4; ++j)
                if (h[j + 1] < h[j]) {
                    p = j;
                    break;
                }
            if (p < 0) p = std::max(i + 1, mean2 - 3);
            int t = p + 1;
            while (!(t >= mean2 - 3 || h[t] < h[t + 1])) ++t;
            v = t;
        }
    } else if (st.count2 >= 151) {
        v = (mean2 < minS && minS < mean) ? (mean2 + minS) >> 1 : mean2;
    } else if (st.count <= 150) {
        v = (mean + nLevel < mean2 && st.count2 >= 10) ? mean2 : (minS + std::min(mean2, lvl0)) >> 1;
    } else {
        const uint32_t N = st.count >> 3;
        // An eighth of the cells is needed in count2, but from 400 cells on nine are enough. For
        // count = 160, N is 20 and count2 must reach 20; for count = 400, N is 50 and count2 = 9
        // passes.
        if (st.count2 >= 9 && (st.count2 >= N || N >= 50)) {
            uint64_t cum = 0;
            for (int j = 0; j <= mean2 - 4; ++j) cum += h[j];
            if (mean2 >= 3 && cum <= N)
                v = std::abs(mean - mean2) > nHalfLevel ? (mean + mean2) >> 1 : std::max(mean, mean2) + nHalfLevel;
            else
                v = mean2;
        } else {
            v = (mean > mean2 + nLevel || mean < mean2) ? mean : mean2 + nLevel;
        }
    }
    return v & 0xFF;
}

}  // namespace

// The rectangle is given in cells of the half-size maps, while edge and pRegion are addressed with
// the stride tw and the margin m. K must have room for two maps of W2 * H2 bytes, and pRegion
// stays untouched when that size is empty.
void FlatColor(uint8_t *K, uint8_t *S, uint8_t *pRegion, const uint8_t *edge, uint8_t bgc, int64_t left2,
               int64_t top2, int64_t right2, int64_t bottom2, int64_t tw, int64_t th, int32_t m,
               const int32_t E[10]) {
    QXTHLOG("%d:[%s:%d] %s in - backgroundcolor:%d\n", "FlatColor", bgc);
    const int64_t W2 = (tw - 2 * m) >> 1, H2 = (th - 2 * m) >> 1;
    if (W2 <= 0 || H2 <= 0) {
        QXTHLOG("%d:[%s:%d] %s out\n", "FlatColor");
        return;
    }
    uint8_t *C = K + W2 * H2;
    left2 = std::max<int64_t>(left2, 0);
    top2 = std::max<int64_t>(top2, 0);
    right2 = std::min(right2, W2);
    bottom2 = std::min(bottom2, H2);
    const uint8_t *edgeBase = edge + m * tw + m;

    // Cells outside the maps fail every test that reads them.
    auto in = [&](int64_t x, int64_t y) { return x >= 0 && x < W2 && y >= 0 && y < H2; };
    // Neither k nor c checks its range, so a position that may lie off the map has to pass in() or
    // an explicit bound first.
    auto k = [&](int64_t x, int64_t y) -> int { return K[y * W2 + x]; };
    auto c = [&](int64_t x, int64_t y) -> int { return C[y * W2 + x]; };
    const int nL = nLevel, nH = nHalfLevel;

    if (bgc < 128) {
        // Column scans: d = +1 from the top, -1 from the bottom.
        auto followColumn = [&](int64_t x, int64_t y, int d) {
            // Carries a new mark up to two cells further inward. Each of these cells is marked
            // only if a class 255 cell, at most three steps from the start, is brighter than it by
            // more than nL.
            const int64_t y1 = y + d;
            if (in(x, y1) && k(x, y1) != 255) {
                bool hit = false;
                for (int kk = 2; kk <= 3 && !hit; ++kk) {
                    const int64_t yk = y + kk * d;
                    hit = in(x, yk) && k(x, yk) == 255 && c(x, y1) + nL < c(x, yk);
                }
                if (hit) K[y1 * W2 + x] = 128;
            }
            const int64_t y2 = y + 2 * d, y3 = y + 3 * d;
            if (in(x, y2) && k(x, y2) != 255 && in(x, y3) && k(x, y3) == 255 && c(x, y2) + nL < c(x, y3))
                K[y2 * W2 + x] = 128;
        };
        auto followRow = [&](int64_t x, int64_t y, int d) {
            // Along rows the mark goes one cell further at most, and only onto a class 0 cell
            // darker than the one on the outer side of the start.
            const int64_t x1 = x + d, x0 = x - d;
            if (in(x1, y) && in(x0, y) && k(x1, y) == 0 && c(x1, y) < c(x0, y)) K[y * W2 + x1] = 128;
        };
        for (int64_t x = left2; x < right2; ++x) {   // top scan
            for (int64_t y = top2; y <= bottom2 - 1; ++y) {
                // Cells already marked are passed over and only the first other cell is tested,
                // because the break below ends the column whether or not it matched.
                if (k(x, y) == 128) continue;
                const bool A = in(x, y + 2) && c(x, y) + nL < c(x, y + 2) && k(x, y + 2) == 255;
                // The weaker test asks for a contrast of only nH, four cells inward, but needs an
                // outer neighbour already marked 128 and of nearly the same level or darker.
                const bool B = !A && in(x, y - 1) && in(x, y + 4) && c(x, y) < c(x, y - 1) + nH &&
                               k(x, y - 1) == 128 && c(x, y) + nH < c(x, y + 4);
                if (A || B) {
                    K[y * W2 + x] = 128;
                    followColumn(x, y, +1);
                }
                break;
            }
        }
        // Row bottom2 itself is the first one scanned, unless it would lie just past the map.
        const int64_t bottomStart = bottom2 == H2 ? H2 - 1 : bottom2;
        for (int64_t x = left2; x < right2; ++x) {   // bottom scan
            for (int64_t y = bottomStart; y >= top2 + 1; --y) {
                if (k(x, y) == 128) continue;
                const bool A = y >= 3 && c(x, y) + nL < c(x, y - 2) && k(x, y - 2) == 255;
                const bool B = !A && y >= 5 && in(x, y + 1) && c(x, y) < c(x, y + 1) + nH && k(x, y + 1) == 128 &&
                               c(x, y) + nH < c(x, y - 4);
                if (A || B) {
                    K[y * W2 + x] = 128;
                    followColumn(x, y, -1);
                }
                break;
            }
        }
        // The row scans come after the column scans and see their marks: such cells are skipped
        // here and can serve as the marked outer neighbour.
        for (int64_t y = top2; y < bottom2; ++y) {   // left scan
            for (int64_t x = left2; x <= right2 - 1; ++x) {
                if (k(x, y) == 128) continue;
                const bool A = in(x + 2, y) && c(x, y) + nL < c(x + 2, y) && k(x + 2, y) == 255;
                const bool B = !A && x >= 2 && in(x + 4, y) && c(x, y) < c(x - 1, y) && k(x - 1, y) == 128 &&
                               c(x, y) + nH < c(x + 4, y);
                if (A || B) {
                    K[y * W2 + x] = 128;
                    followRow(x, y, +1);
                }
                break;
            }
        }
        const int64_t rightStart = right2 == W2 ? W2 - 1 : right2;
        for (int64_t y = top2; y < bottom2; ++y) {   // right scan
            for (int64_t x = rightStart; x >= left2 + 1; --x) {
                if (k(x, y) == 128) continue;
                const bool A = x >= 3 && c(x, y) + nL < c(x - 2, y) && k(x - 2, y) == 255;
                const bool B = !A && x >= 5 && in(x + 1, y) && c(x, y) < c(x + 1, y) && k(x + 1, y) == 128 &&
                               c(x, y) + nH < c(x - 4, y);
                if (A || B) {
                    K[y * W2 + x] = 128;
                    followRow(x, y, -1);
                }
                break;
            }
        }
    } else {
        const int hi = (bgc + 15) & 0xFF;
        // A cell matches strictly between lo and hi: bgc = 200 and E[9] = 100 give 150 and 215, so
        // levels 151 to 214 pass.
        const int lo = ((bgc + E[9]) >> 1) & 0xFF;
        const uint8_t u = static_cast<uint8_t>(std::min(E[9], 128));
        // Row runs end at column right2 - 1, column runs at row bottom2 - 1.
        auto run = [&](int64_t x, int64_t y, int64_t dx, int64_t dy) {
            while (in(x, y) && (dx == 0 || x < right2) && (dy == 0 || y < bottom2)) {
                const int v = c(x, y);
                if (!(lo < v && v < hi && k(x, y) == 0)) break;
                K[y * W2 + x] = u;
                x += dx;
                y += dy;
            }
        };
        run(left2, top2, 1, 0);
        run(left2, bottom2 - 1, 1, 0);
        run(left2, top2, 0, 1);
        run(right2 == W2 ? W2 - 1 : right2, top2, 0, 1);
    }
    QXTHLOG("%d:[%s:%d] %s - confirmed area\n", "FlatColor");

    // This has to follow the border marking, so that the smoothing sees the marks.
    SmoothLayerMap(K, S, W2, H2);

    auto write = [&](int64_t x, int64_t y, uint8_t v) {
        // Cell (3, 1) with m = 4 goes to columns 10 and 11 of rows 6 and 7. W2 and H2 leave out
        // the margin on both sides, so it is never written.
        uint8_t *r = pRegion + (m + 2 * y) * tw + m + 2 * x;
        r[0] = r[1] = r[tw] = r[tw + 1] = v;
    };
    for (int64_t y = 0; y < std::min(top2, H2); ++y)
        for (int64_t x = 0; x < W2; ++x) write(x, y, K[y * W2 + x]);
    // These limits are inclusive: row bottom2 and column right2 are handled too when they lie
    // inside the map.
    const int64_t lastRow = std::min(bottom2, H2 - 1);
    const int64_t lastCol = std::min(right2, W2 - 1);
    // One cell stands for four reduced pixels, hence the quarter; the margin is counted in.
    const uint32_t pageCells = static_cast<uint32_t>(static_cast<uint32_t>(tw * th) >> 2);
    for (int64_t y = top2; y <= lastRow; ++y) {
        for (int64_t x = 0; x < W2; ++x) {
            const int64_t i = y * W2 + x;
            if (x < left2 || x > lastCol) {
                write(x, y, K[i]);
                continue;
            }
            if (S[i] == 255) {
                write(x, y, K[i]);
                continue;
            }
            if (K[i] == 128) {
                write(x, y, 128);
                continue;
            }
            uint8_t g = K[i];
            // The starting level is at least 15, and class 254 starts from the middle level 127.
            if (g < 16) g = 15;
            if (g == 254) g = 127;
            FillStats st;
            ResetFillState();
            FloodFill4Stats(S, C, edgeBase, K, W2, tw, H2, x, y, g, left2, top2, right2, bottom2, st);
            // A fill can leave seeds behind, and each is resumed into the same st, so the
            // statistics cover the whole area. The size is read again on every pass to include
            // seeds added meanwhile.
            for (size_t s = 0; s < FillSeeds.size(); ++s) {
                const FillSeed sd = FillSeeds[s];
                const uint8_t sv = S[sd.y * W2 + sd.x];
                if (sv == 255 || sv == 128) continue;
                nFillDepth = 0;
                nFillStop = 0;
                FloodFill4Stats(S, C, edgeBase, K, W2, tw, H2, sd.x, sd.y, g, left2, top2, right2, bottom2, st);
            }
            ResetFillState();
            if (st.count == 0 || st.count2 == 0) {
                write(x, y, K[i]);
                continue;
            }
            int v = RegionLevel(st, E);
            if (v < 16) {
                // A dark result keeps g if it is within 5 of 15, and otherwise becomes 15: v = 9
                // leaves g = 18 alone but turns g = 40 into 15.
                v = g < 21 ? g : 15;
            } else {
                if (v == g) ++v;
                // A level of 128 or more survives only below 199 and in an area under three fifths
                // of the page. With 10000 page cells, 150 stays for 5999 cells but becomes 127 for
                // 6000.
                if (v >= 128 && !(5u * st.count < 3u * pageCells && v < 199)) v = 127;
            }
            if (std::abs(v - g) > 5) {
                FloodFill4(K, W2, x, y, left2, top2, right2, bottom2, static_cast<uint8_t>(v), g);
                for (size_t s = 0; s < FillSeeds.size(); ++s) {
                    const FillSeed sd = FillSeeds[s];
                    // An earlier fill may have recoloured this seed already, so only cells still
                    // holding g are resumed.
                    if (K[sd.y * W2 + sd.x] != g) continue;
                    nFillDepth = 0;
                    nFillStop = 0;
                    FloodFill4(K, W2, sd.x, sd.y, left2, top2, right2, bottom2, static_cast<uint8_t>(v), g);
                }
                ResetFillState();
            }
            write(x, y, K[i]);
        }
    }
    // Starting no earlier than top2 keeps the rows above the rectangle from being written twice
    // when the main loop had no rows.
    for (int64_t y = std::max(lastRow + 1, top2); y < H2; ++y)
        for (int64_t x = 0; x < W2; ++x) write(x, y, K[y * W2 + x]);
    QXTHLOG("%d:[%s:%d] %s out\n", "FlatColor");
}

}  // namespace scaneye
