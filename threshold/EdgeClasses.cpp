/*
 * EdgeClasses.cpp - edge maps, edge thresholds and edge classes of the
 * region-classifying threshold.
 *
 * Inside the paper rectangle of the reduced image, a 3x3 edge strength (the
 * Sobel-like gradient sum, spread onto the neighbour on the bright side) and
 * a 5x5 one (gradients of the pixels two away, added onto the darkest of the
 * centre, its axis neighbour and its diagonal on the dark side) are measured
 * in 16 bits, normalised to 8 bits by their maxima, and counted in
 * histograms. Each histogram gives a threshold past its main peak. With the
 * class thresholds derived from them every reduced pixel becomes strong edge
 * (77), weak edge (129) or background (254); lone edge pixels are removed.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

void BuildEdgeMaps(const uint8_t *p, int64_t tw, int64_t th, const int64_t rect[4], uint16_t *E3, uint16_t *E5,
                   uint8_t *e3, uint8_t *e5, EdgeStats &stats) {
    (void)th;
    const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    uint32_t M3 = 255, M5 = 255;
    auto P = [&](int64_t x, int64_t y) -> int { return p[y * tw + x]; };
    for (int64_t y = top; y <= bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            auto c = [&](int64_t xx) { return P(xx, y - 1) + 2 * P(xx, y) + P(xx, y + 1); };
            auto r = [&](int64_t yy) { return P(x - 1, yy) + 2 * P(x, yy) + P(x + 1, yy); };
            const int cm = c(x - 1), c0 = c(x), cp = c(x + 1);
            const int rm = r(y - 1), r0 = r(y), rp = r(y + 1);
            const int Gx = cp - cm, Gy = rp - rm;
            const int64_t i = y * tw + x;
            auto add = [&](int64_t j, int v) {
                E3[j] = static_cast<uint16_t>(E3[j] + v);
                M3 = std::max<uint32_t>(M3, E3[j]);
            };
            if (Gx < 0)
                add(i + 1, -Gx);
            else
                add(i - 1, Gx);
            if (Gy < 0)
                add(i + tw, -Gy);
            else
                add(i - tw, Gy);
            E3[i] = static_cast<uint16_t>(std::abs(Gx) + std::abs(Gy) + std::abs(c0 - cm) + std::abs(r0 - rm));
            M3 = std::max<uint32_t>(M3, E3[i]);

            const int G5x = (P(x + 2, y - 2) + 2 * P(x + 2, y) + P(x + 2, y + 2)) -
                            (P(x - 2, y - 2) + 2 * P(x - 2, y) + P(x - 2, y + 2));
            const int G5y = (P(x - 2, y + 2) + 2 * P(x, y + 2) + P(x + 2, y + 2)) -
                            (P(x - 2, y - 2) + 2 * P(x, y - 2) + P(x + 2, y - 2));
            const int64_t dx = G5x < 0 ? 2 : -2, dy = G5y < 0 ? 2 : -2;
            const int64_t K = i, V = i + dy * tw, Hh = i + dx, D = i + dy * tw + dx;
            const int64_t mv = p[V] < p[D] ? V : D;
            const int64_t cellY = p[K] < p[mv] ? K : mv;
            E5[cellY] = static_cast<uint16_t>(E5[cellY] + std::abs(G5y));
            const int64_t mh = p[Hh] < p[D] ? Hh : D;
            const int64_t cellX = p[K] < p[mh] ? K : mh;
            E5[cellX] = static_cast<uint16_t>(E5[cellX] + std::abs(G5x));
            M5 = std::max<uint32_t>({M5, E5[K], E5[Hh], E5[V], E5[D]});
        }
    }
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x < right; ++x) {
            const int64_t i = y * tw + x;
            const uint8_t v3 = static_cast<uint8_t>(static_cast<uint32_t>(E3[i]) * 255u / M3);
            const uint8_t v5 = static_cast<uint8_t>(static_cast<uint32_t>(E5[i]) * 255u / M5);
            e3[i] = v3;
            e5[i] = v5;
            ++stats.h3[v3];
            ++stats.h5[v5];
            stats.s3 += v3;
            stats.s5 += v5;
        }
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

void ClassifyEdges(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t tw, const int64_t rect[4], uint8_t T1,
                   uint8_t T2) {
    const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    if (left >= right || top >= bottom) return;
    // Flags (the low bit of a class) per column over the last five rows.
    std::vector<int> col(static_cast<size_t>(tw), 0);
    auto flag = [&](int64_t i) { return e3[i] & 1; };
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            const int64_t i = y * tw + x;
            const int v = e3[i];
            uint8_t cls;
            if (v < T1)
                cls = e5[i] >= T2 ? kEdgeWeak : kEdgeNone;
            else
                cls = (p[i] >= 128 && v <= T1 + 4) ? kEdgeNone : kEdgeStrong;
            e3[i] = cls;
            col[static_cast<size_t>(x)] += flag(i) - (y - 5 >= top ? flag(i - 5 * tw) : 0);
            // Isolated-edge removal two rows and two columns behind.
            const int64_t cx = x - 2, cy = y - 2;
            if (cx < left || cy < top) continue;
            const int64_t ci = cy * tw + cx;
            if (!flag(ci)) continue;
            int total = 0;
            for (int64_t xx = x - 4; xx <= x; ++xx)
                if (xx >= left) total += col[static_cast<size_t>(xx)];
            if (total - 1 <= 1) {
                e3[ci] = kEdgeNone;
                --col[static_cast<size_t>(cx)];
            }
        }
    }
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
