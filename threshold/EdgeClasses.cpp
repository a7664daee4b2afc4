/*
 * EdgeClasses.cpp - edge maps, edge thresholds and edge classes of the
 * region-classifying threshold.
 *
 * Inside the paper rectangle of the reduced image, a 3x3 edge strength (the
 * Sobel-like gradient sum, spread onto the neighbour on the bright side) and
 * a 5x5 one (gradients of the pixels two away, added onto the darkest of the
 * centre, its axis neighbour and its diagonal on the dark side) are measured
 * in 16 bits, normalised to 8 bits by their maxima, and counted in
 * histograms. Each histogram gives a threshold past its main peak. The
 * gradients, and the cells they go to, are found a row (or a chunk of one)
 * at a time by EdgeSteps3 and EdgeSteps5 (scalar references and dispatchers
 * of AVX2 and SSE2 kernels). EdgeSpreads3 (the same) sums a row of the 3x3 map from
 * the steps of its row and the rows around it, without walking the
 * additions through memory; the 5x5 additions stay scalar. EdgeLevels (the same)
 * normalises and counts a row of both maps, and EdgeClassRow classes a row
 * before its lone edges are removed. With the
 * class thresholds derived from them every reduced pixel becomes strong edge
 * (77), weak edge (129) or background (254); lone edge pixels are removed.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "threshold/ThresholdPrivate.h"


namespace scaneye {

namespace {

// Whether any of 16 classes holds an edge (the low bit).
inline bool AnyEdgeFlag16(const uint8_t *c) {
    uint64_t a, b;
    memcpy(&a, c, 8);
    memcpy(&b, c + 8, 8);
    return ((a | b) & 0x0101010101010101u) != 0;
}

// floor(v * 255 / d) for v <= d < 65536 by one multiplication (exact there).
struct Scale255 {
    uint64_t inv;
    explicit Scale255(uint32_t d) : inv((uint64_t{1} << 40) / d + 1) {}
    uint8_t operator()(uint32_t v) const { return static_cast<uint8_t>((uint64_t{v} * 255u * inv) >> 40); }
};

}  // namespace

void EdgeSteps3(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint16_t *base,
                uint8_t *sides) {
    int64_t j = qxCpuHas(QXCpu::AVX2) ? EdgeSteps3Avx2(p, tw, i, n, ay, ax, base, sides) : 0;
    if (qxCpuHas(QXCpu::SSE2)) j += EdgeSteps3Sse2(p, tw, i + j, n - j, ay + j, ax + j, base + j, sides + j);
    for (; j < n; ++j) {
        const uint8_t *u1 = p + i + j - tw, *r0 = p + i + j, *d1 = p + i + j + tw;
        const int cm = u1[-1] + 2 * r0[-1] + d1[-1], c0 = u1[0] + 2 * r0[0] + d1[0], cp = u1[1] + 2 * r0[1] + d1[1];
        const int rm = u1[-1] + 2 * u1[0] + u1[1];
        const int r00 = r0[-1] + 2 * r0[0] + r0[1];
        const int rp = d1[-1] + 2 * d1[0] + d1[1];
        const int Gx = cp - cm, Gy = rp - rm;
        ax[j] = static_cast<uint16_t>(std::abs(Gx));
        ay[j] = static_cast<uint16_t>(std::abs(Gy));
        base[j] = static_cast<uint16_t>(std::abs(Gx) + std::abs(Gy) + std::abs(c0 - cm) + std::abs(r00 - rm));
        sides[j] = static_cast<uint8_t>((Gx < 0 ? kStep3Right : 0) | (Gy < 0 ? kStep3Down : 0));
    }
}

void EdgeSteps5(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint8_t *cy,
                uint8_t *cx) {
    int64_t j = qxCpuHas(QXCpu::AVX2) ? EdgeSteps5Avx2(p, tw, i, n, ay, ax, cy, cx) : 0;
    if (qxCpuHas(QXCpu::SSE2)) j += EdgeSteps5Sse2(p, tw, i + j, n - j, ay + j, ax + j, cy + j, cx + j);
    for (; j < n; ++j) {
        const int64_t k = i + j;
        const uint8_t *u2 = p + k - 2 * tw, *r0 = p + k, *d2 = p + k + 2 * tw;
        const int G5x = (u2[2] + 2 * r0[2] + d2[2]) - (u2[-2] + 2 * r0[-2] + d2[-2]);
        const int G5y = (d2[-2] + 2 * d2[0] + d2[2]) - (u2[-2] + 2 * u2[0] + u2[2]);
        const int64_t dx = G5x < 0 ? 2 : -2, dy = G5y < 0 ? 2 * tw : -2 * tw;
        const int pK = p[k], pV = p[k + dy], pH = p[k + dx], pD = p[k + dy + dx];
        const int sides = (G5x < 0 ? kStep5Right : 0) | (G5y < 0 ? kStep5Down : 0);
        // The darkest of the centre, the axis neighbour and the diagonal; a
        // tie goes to the diagonal over the axis, and to either over the
        // centre.
        const int mv = pV < pD ? 1 : 2, mh = pH < pD ? 1 : 2;
        cy[j] = static_cast<uint8_t>((pK < std::min(pV, pD) ? 0 : mv) | sides);
        cx[j] = static_cast<uint8_t>((pK < std::min(pH, pD) ? 0 : mh) | sides);
        ay[j] = static_cast<uint16_t>(std::abs(G5y));
        ax[j] = static_cast<uint16_t>(std::abs(G5x));
    }
}

void EdgeLevels(const uint16_t *E3, const uint16_t *E5, uint8_t *e3, uint8_t *e5, int64_t n, uint32_t d3, uint32_t d5,
                EdgeStats &stats) {
    int64_t j = qxCpuHas(QXCpu::SSE2) ? EdgeLevelsSse2(E3, E5, e3, e5, n, d3, d5, stats) : 0;
    // Most cells are 0: their counts are kept in registers, not in the bins.
    const Scale255 s3(d3), s5(d5);
    uint32_t zero3 = 0, zero5 = 0;
    uint64_t sum3 = 0, sum5 = 0;
    for (; j < n; ++j) {
        const uint8_t v3 = s3(E3[j]);
        const uint8_t v5 = s5(E5[j]);
        e3[j] = v3;
        e5[j] = v5;
        if (v3) ++stats.h3[v3];
        else ++zero3;
        if (v5) ++stats.h5[v5];
        else ++zero5;
        sum3 += v3;
        sum5 += v5;
    }
    stats.h3[0] += zero3;
    stats.h5[0] += zero5;
    stats.s3 += sum3;
    stats.s5 += sum5;
}

uint32_t EdgeSpreads3(const EdgeStepRow &up, const EdgeStepRow &mid, const EdgeStepRow &down, int64_t n, uint16_t *E) {
    uint32_t held = 0;
    int64_t j = qxCpuHas(QXCpu::AVX2) ? EdgeSpreads3Avx2(up, mid, down, n, E, held) : 0;
    if (qxCpuHas(QXCpu::SSE2)) {
        const auto from = [j](const EdgeStepRow &r) -> EdgeStepRow {
            return {r.ay + j, r.ax + j, r.base + j, r.sides + j};
        };
        j += EdgeSpreads3Sse2(from(up), from(mid), from(down), n - j, E + j, held);
    }
    for (; j < n; ++j) {
        const uint32_t fromAbove = up.sides[j] & kStep3Down ? up.ay[j] : 0;
        const uint32_t fromLeft = mid.sides[j - 1] & kStep3Right ? mid.ax[j - 1] : 0;
        const uint32_t fromRight = mid.sides[j + 1] & kStep3Right ? 0 : mid.ax[j + 1];
        const uint32_t fromBelow = down.sides[j] & kStep3Down ? 0 : down.ay[j];
        const uint32_t ends = mid.base[j] + fromRight + fromBelow;
        E[j] = static_cast<uint16_t>(ends);
        held = std::max(held, std::max(fromAbove + fromLeft, ends));
    }
    return held;
}

uint32_t CellMax(const uint16_t *E, int64_t n) {
    uint32_t most = 0;
    int64_t j = qxCpuHas(QXCpu::SSE2) ? CellMaxSse2(E, n, most) : 0;
    for (; j < n; ++j) most = std::max<uint32_t>(most, E[j]);
    return most;
}

bool BuildEdgeMaps(const uint8_t *p, int64_t tw, int64_t th, const int64_t rect[4], uint16_t *E3, uint16_t *E5,
                   uint8_t *e3, uint8_t *e5, EdgeStats &stats) {
    const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    if (left >= right || top > bottom) return true;
    uint32_t M3 = 255, M5 = 255;
    // Cell offsets of the 5x5 step codes (see EdgeSteps5).
    int64_t offY[16], offX[16];
    for (int c = 0; c < 16; ++c) {
        const int64_t dx = c & kStep5Right ? 2 : -2, dy = c & kStep5Down ? 2 * tw : -2 * tw;
        const int choice = c & 3;
        offY[c] = choice == 0 ? 0 : choice == 1 ? dy : dy + dx;
        offX[c] = choice == 0 ? 0 : choice == 1 ? dx : dx + dy;
    }
    // The 3x3 steps of three rows (above, this, below) and a row of zeros
    // for the rows past the rectangle; each row has a zero cell before and
    // after it.
    const int64_t n = right - left, w = n + 2;
    QXBlock stepsBlock;
    if (!stepsBlock.take(qxMulSize(static_cast<size_t>(w), 4 * (3 * sizeof(uint16_t) + 1)))) return false;
    EdgeStepRow rows[4];
    for (int k = 0; k < 4; ++k) {
        uint16_t *at = stepsBlock.get<uint16_t>() + 3 * k * w;
        rows[k] = {at + 1, at + w + 1, at + 2 * w + 1, stepsBlock.get<uint8_t>() + 24 * w + k * w + 1};
    }
    auto steps = [&](int64_t y) -> EdgeStepRow & {
        EdgeStepRow &r = rows[(y - top) % 3];
        EdgeSteps3(p, tw, y * tw + left, n, r.ay, r.ax, r.base, r.sides);
        return r;
    };
    const EdgeStepRow &none = rows[3];
    constexpr int64_t kChunk = 256;
    uint16_t ay[kChunk], ax[kChunk];
    uint8_t cy[kChunk], cx[kChunk];
    steps(top);
    for (int64_t y = top; y <= bottom; ++y) {
        // A 3x3 step spreads |Gx| onto its left or right neighbour and |Gy|
        // onto the one above or below, towards the bright side, in the order
        // of the pixels; a cell then takes its own strength. So a cell of the
        // rectangle ends as its own strength plus the spreads from its right
        // and lower neighbours, after holding the spreads from its left and
        // upper ones; the cells around the rectangle hold the sum of the one
        // spread each receives. The largest value ever held counts.
        const EdgeStepRow &mid = rows[(y - top) % 3];
        const EdgeStepRow &up = y > top ? rows[(y - 1 - top) % 3] : none;
        const EdgeStepRow &down = y < bottom ? steps(y + 1) : none;
        uint16_t *e = E3 + y * tw + left;
        M3 = std::max(M3, EdgeSpreads3(up, mid, down, n, e));
        auto spread = [&](uint16_t *cell, uint32_t v) {
            *cell = static_cast<uint16_t>(*cell + v);
            M3 = std::max<uint32_t>(M3, *cell);
        };
        spread(e - 1, mid.sides[0] & kStep3Right ? 0 : mid.ax[0]);
        spread(e + n, mid.sides[n - 1] & kStep3Right ? mid.ax[n - 1] : 0);
        if (y == top)
            for (int64_t j = 0; j < n; ++j) spread(e - tw + j, mid.sides[j] & kStep3Down ? 0 : mid.ay[j]);
        if (y == bottom)
            for (int64_t j = 0; j < n; ++j) spread(e + tw + j, mid.sides[j] & kStep3Down ? mid.ay[j] : 0);
        // The 5x5 gradients: their additions commute.
        for (int64_t x0 = left; x0 < right; x0 += kChunk) {
            const int64_t c = std::min(kChunk, right - x0), i0 = y * tw + x0;
            EdgeSteps5(p, tw, i0, c, ay, ax, cy, cx);
            for (int64_t j = 0; j < c; ++j) {
                E5[i0 + j + offY[cy[j]]] = static_cast<uint16_t>(E5[i0 + j + offY[cy[j]]] + ay[j]);
                E5[i0 + j + offX[cx[j]]] = static_cast<uint16_t>(E5[i0 + j + offX[cx[j]]] + ax[j]);
            }
        }
    }
    // The 5x5 cells only grow (a cell takes at most 18 additions of at most
    // 1020, so none wraps): the largest value after any pixel is the largest
    // at the end, over the rectangle and the two cells around it.
    for (int64_t y = top - 2; y <= bottom + 2; ++y) M5 = std::max(M5, CellMax(E5 + y * tw + left - 2, n + 4));
    // Normalisation in place: byte cell i lies at or before 16-bit cell i,
    // whose value has just been read, and every 16-bit cell it overlays
    // belongs to an earlier cell already read.
    for (int64_t y = top; y <= bottom; ++y) {
        const int64_t i = y * tw + left;
        EdgeLevels(E3 + i, E5 + i, e3 + i, e5 + i, right - left, M3, M5, stats);
    }
    // Every byte cell outside the rectangle holds 0.
    auto clearOutside = [&](uint8_t *e) {
        memset(e, 0, static_cast<size_t>(top * tw + left));
        for (int64_t y = top; y <= bottom; ++y) {
            const int64_t from = y * tw + right, to = y == bottom ? tw * th : (y + 1) * tw + left;
            memset(e + from, 0, static_cast<size_t>(to - from));
        }
    };
    clearOutside(e3);
    clearOutside(e5);
    return true;
}

uint8_t EdgeHistogramThreshold(uint32_t h[256], uint64_t sum, const int64_t rect[4], bool fiveByFive) {
    const int64_t right = rect[2], bottom = rect[3];
    const uint64_t N = std::max<int64_t>(right * (bottom + 1), 1);
    const int mean = static_cast<int>((sum / N + 1) & 0xFF);
    const uint32_t t = static_cast<uint32_t>(0.007 * static_cast<double>(N));
    int k = -1;
    for (int i = 1; i <= 127; ++i)
        if (h[i] > t && h[i + 1] > t) {
            k = i;
            break;
        }
    int passes = 1;
    if (k >= 0) {
        int count = 0;
        for (int i = k; i <= 127; ++i) {
            if (i > k && h[i] < t && h[i + 1] < t) break;
            if ((h[i] < h[i - 1] && h[i] < h[i + 1]) || (h[i] > h[i - 1] && h[i] > h[i + 1])) ++count;
        }
        passes = std::clamp(count, 1, 9);
    }
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 3; i <= 124; ++i) h[i] = (h[i - 2] + h[i - 1] + h[i] + h[i + 1] + h[i + 2]) / 5;
    int peak = 3;
    for (int i = 4; i <= 127; ++i)
        if (h[i] > h[peak]) peak = i;
    uint32_t a, b;
    if (fiveByFive) {
        a = static_cast<uint32_t>(0.1 * h[peak]);
        b = static_cast<uint32_t>(0.005 * h[peak]);
    } else {
        a = static_cast<uint32_t>(0.006 * static_cast<double>(N));
        b = static_cast<uint32_t>(0.0003 * static_cast<double>(N));
    }
    int T = 254;
    for (int j = peak + 1; j <= 253; ++j)
        if (h[j] < a && h[j] < h[j + 1] + b) {
            T = j;
            break;
        }
    if (T <= mean) T = (T + mean) >> 1;
    return static_cast<uint8_t>(T);
}

void EdgeClassRow(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t n, uint8_t T1, uint8_t T2) {
    int64_t i = qxCpuHas(QXCpu::SSE2) ? EdgeClassRowSse2(e3, e5, p, n, T1, T2) : 0;
    for (; i < n; ++i) {
        const int v = e3[i];
        if (v < T1) e3[i] = e5[i] >= T2 ? kEdgeWeak : kEdgeNone;
        else e3[i] = (p[i] >= 128 && v <= T1 + 4) ? kEdgeNone : kEdgeStrong;
    }
}

void EdgeColumnCounts(int *col, const uint8_t *row, const uint8_t *gone, int64_t n) {
    int64_t x = qxCpuHas(QXCpu::SSE2) ? EdgeColumnCountsSse2(col, row, gone, n) : 0;
    for (; x < n; ++x) col[x] += (row[x] & 1) - (gone[x] & 1);
}

bool ClassifyEdges(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t tw, const int64_t rect[4], uint8_t T1,
                   uint8_t T2) {
    const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    if (left >= right || top >= bottom) return true;
    // Flags (the low bit of a class) per column over the last five rows.
    QXBlock colBlock;
    int *col = qxTakeArray<int>(colBlock, static_cast<size_t>(tw));
    if (col == nullptr) return false;
    for (int64_t y = top; y < bottom; ++y) {
        // The row's classes first: the removal below reads only cells
        // already classed, and changes only cells two rows up.
        EdgeClassRow(e3 + y * tw + left, e5 + y * tw + left, p + y * tw + left, right - left, T1, T2);
        // The column counts of the last five rows first: the removals below
        // change only rows two up, and only counts of columns that the
        // window has reached.
        uint8_t *row = e3 + y * tw;
        if (y - 5 >= top) {
            EdgeColumnCounts(col + left, row + left, e3 + (y - 5) * tw + left, right - left);
        } else {
            for (int64_t x = left; x < right; ++x) col[static_cast<size_t>(x)] += row[x] & 1;
        }
        if (y - 2 < top) continue;
        // win is the sum of the column counts from x - 4 (or left) to x. A
        // column's count changes only while it is in the window (a removal
        // two columns on), so the window keeps it. The isolated-edge removal
        // two rows and two columns behind is decided without a branch: edge
        // pixels and background alternate at random along a row.
        uint8_t *two = e3 + (y - 2) * tw;
        int win = 0;
        auto remove = [&](int64_t cx) {
            const int lone = (two[cx] & 1) & static_cast<int>(win - 1 <= 1);
            two[cx] = lone ? kEdgeNone : two[cx];
            col[static_cast<size_t>(cx)] -= lone;
            win -= lone;
        };
        int64_t x = left;
        for (; x < std::min(right, left + 5); ++x) {
            win += col[static_cast<size_t>(x)];
            if (x - 2 >= left) remove(x - 2);
        }
        // Sixteen cells two up without an edge leave every count as it is:
        // the window moves past them and is summed anew at their end.
        while (x < right) {
            if (x + 16 <= right && !AnyEdgeFlag16(two + x - 2)) {
                x += 16;
                win = col[static_cast<size_t>(x - 5)] + col[static_cast<size_t>(x - 4)] +
                      col[static_cast<size_t>(x - 3)] + col[static_cast<size_t>(x - 2)] +
                      col[static_cast<size_t>(x - 1)];
                continue;
            }
            for (const int64_t end = std::min(right, x + 16); x < end; ++x) {
                win += col[static_cast<size_t>(x)] - col[static_cast<size_t>(x - 5)];
                remove(x - 2);
            }
        }
    }
    return true;
}

bool ChooseProcessMethod(const int32_t E[10], uint8_t T33) {
    const bool simple = E[9] < 64 && T33 > 39 && E[1] > 127;
    if (simple)
        WriteDebugLog(1, "", "",
                      "####################################### processmethod = 0x0x80000001 "
                      "#######################################\n");
    return simple;
}

}  // namespace scaneye
