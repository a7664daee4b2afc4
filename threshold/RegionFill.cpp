/*
 * RegionFill.cpp - region fills and map filters of the region-classifying
 * threshold.
 *
 *   FloodFill4, FloodFill4Stats  4-connected fills (recolour, measure) with a
 *                                depth limit of 2000 and a list of seeds from
 *                                which the caller resumes deeper areas
 *   SmoothLayerMap               class-map smoothing of the flat-colour stage
 *   PatternSmoothMap             pattern smoothing of the component analysis
 *   MarkEdgeNeighbours           edge-neighbour codes of the edge class map
 *   AbsorbIsolatedCells, MergeOtherCells   further class-map filters
 *   GraySubArea2BW               8-bit area of a padded page to 1-bit lines
 *
 * The fills visit cells in the order of the recursive fill (below, right,
 * above, left) and honour its depth limit, but keep their frames on an
 * explicit stack, so that no area can exhaust the thread's stack.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

int32_t nFillDepth = 0;
int32_t nFillStop = 0;
std::vector<FillSeed> FillSeeds;

void ResetFillState() {
    nFillDepth = 0;
    nFillStop = 0;
    std::vector<FillSeed>().swap(FillSeeds);
}

namespace {

struct Frame {
    int64_t x, y;
    int dir;
};

// Appends a seed unless the last one holds the same cell; a seed that cannot
// be stored is dropped.
void StoreSeed(int64_t x, int64_t y) {
    if (!FillSeeds.empty() && FillSeeds.back().x == x && FillSeeds.back().y == y) return;
    try {
        FillSeeds.push_back({x, y});
    } catch (const std::bad_alloc &) {
    }
}

// Neighbour of direction d in the recursive order: below, right, above, left.
inline void Step(int d, int64_t &x, int64_t &y) {
    switch (d) {
    case 0: ++y; break;
    case 1: ++x; break;
    case 2: --y; break;
    default: --x; break;
    }
}

// Frames of one fill: the depth limit bounds them.
bool ReserveFrames(std::vector<Frame> &stack) {
    try {
        stack.reserve(kFillDepthLimit + 1);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace

int32_t FloodFill4(uint8_t *map, int64_t stride, int64_t x, int64_t y, int64_t xmin, int64_t ymin, int64_t xmax,
                   int64_t ymax, uint8_t newValue, uint8_t oldValue) {
    if (newValue == oldValue) return 1;
    std::vector<Frame> stack;
    if (!ReserveFrames(stack)) return 1;
    auto enter = [&](int64_t cx, int64_t cy) {
        if (cx < xmin || cx >= xmax || cy < ymin || cy >= ymax) return;
        uint8_t &cell = map[cy * stride + cx];
        if (cell != oldValue || nFillStop) return;
        if (nFillDepth < kFillDepthLimit) {
            ++nFillDepth;
            cell = newValue;
            stack.push_back({cx, cy, 0});
        } else {
            StoreSeed(cx, cy);
            nFillStop = 1;
        }
    };
    enter(x, y);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.dir == 4) {
            stack.pop_back();
            --nFillDepth;
            continue;
        }
        int64_t nx = f.x, ny = f.y;
        Step(f.dir++, nx, ny);
        enter(nx, ny);
    }
    return 1;
}

int32_t FloodFill4Stats(uint8_t *S, const uint8_t *C, const uint8_t *edge, uint8_t *K, int64_t stride,
                        int64_t classStride, int64_t mapHeight, int64_t x, int64_t y, uint8_t fillValue, int64_t xmin,
                        int64_t ymin, int64_t xmax, int64_t ymax, FillStats &stats) {
    std::vector<Frame> stack;
    if (!ReserveFrames(stack)) return 1;
    // Neighbours outside the map do not make a cell non-interior.
    auto interior = [&](int64_t cx, int64_t cy) {
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int64_t nx = cx + dx, ny = cy + dy;
                if (nx < 0 || nx >= stride || ny < 0 || ny >= mapHeight) continue;
                if (K[ny * stride + nx] == 255) return false;
            }
        return true;
    };
    auto enter = [&](int64_t cx, int64_t cy) {
        if (cx < xmin || cx >= xmax || cy < ymin || cy >= ymax || nFillStop) return;
        const int64_t i = cy * stride + cx;
        const uint8_t visited = S[i];
        if (visited == 255 || visited == 128) return;
        if (nFillDepth >= kFillDepthLimit) {
            StoreSeed(cx, cy);
            return;
        }
        ++nFillDepth;
        const uint8_t c = C[i];
        const bool inner = interior(cx, cy);
        if (inner && edge[2 * cy * classStride + 2 * cx] == kEdgeStrong) {
            stats.sum2 += c;
            ++stats.count2;
            ++stats.hist[c];
        } else {
            stats.sum += c;
            ++stats.count;
        }
        if (inner && visited < stats.smallest) stats.smallest = visited;
        S[i] = 255;
        K[i] = fillValue;
        stack.push_back({cx, cy, 0});
    };
    enter(x, y);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.dir == 4) {
            stack.pop_back();
            --nFillDepth;
            continue;
        }
        int64_t nx = f.x, ny = f.y;
        Step(f.dir++, nx, ny);
        enter(nx, ny);
    }
    return 1;
}

void SmoothLayerMap(uint8_t *M, uint8_t *O, int64_t W, int64_t H) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (H < 3 || W < 3) return;
    for (int64_t y = 1; y <= H - 2; ++y) {
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (O[i] == 255) {
                if (O[i - 1] == 255 || O[i + 1] == 255 || O[i - W] == 255 || O[i - W - 1] == 255 ||
                    O[i - W + 1] == 255)
                    O[i] = 254;
                else
                    O[i] = O[i - 1];
                continue;
            }
            const uint8_t c = M[i];
            const bool northWas = O[i - W] == 255, southWas = O[i + W] == 255;
            if (O[i + W] == 255 && !(M[i + W - 1] == 255 && M[i + W + 1] == 255)) O[i + W] = c;
            if (O[i - W] == 255 && !(M[i - W - 1] == 255 && M[i - W + 1] == 255)) O[i - W] = c;
            if (M[i - 1] == 255 && M[i + 1] == 255 && M[i - W - 1] == 255 && M[i - W + 1] == 255 &&
                M[i + W - 1] == 255 && M[i + W + 1] == 255 && northWas && southWas)
                O[i] = 254;
        }
    }
    memcpy(M, O, n);
}

void PatternSmoothMap(uint8_t *M, uint8_t *O, int64_t W, int64_t H) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (W <= 0 || H <= 0) return;
    for (int64_t x = 0; x < W; ++x) {
        O[x] = 128;
        O[(H - 1) * W + x] = 128;
    }
    for (int64_t y = 0; y < H; ++y) {
        O[y * W] = 128;
        O[y * W + W - 1] = 128;
    }
    // Cells kept by the pattern: the 36 masks with at least three axis
    // neighbours that are not 255, and, with exactly one axis neighbour of
    // 255, both diagonals on its side not 255, or both of them 255 and both
    // opposite diagonals not 255.
    static const auto keep = [] {
        std::array<bool, 256> t{};
        for (int mask = 0; mask < 256; ++mask) {
            const bool NW = mask & 128, N = mask & 64, NE = mask & 32, Wb = mask & 16, Eb = mask & 8, SW = mask & 4,
                       S = mask & 2, SE = mask & 1;
            const int axes = N + Wb + Eb + S;
            if (axes == 4) {
                t[mask] = true;
            } else if (axes == 3) {
                bool sideA, sideB, oppA, oppB;   // diagonals beside the missing axis, and opposite
                if (!N) {
                    sideA = NW, sideB = NE, oppA = SW, oppB = SE;
                } else if (!S) {
                    sideA = SW, sideB = SE, oppA = NW, oppB = NE;
                } else if (!Wb) {
                    sideA = NW, sideB = SW, oppA = NE, oppB = SE;
                } else {
                    sideA = NE, sideB = SE, oppA = NW, oppB = SW;
                }
                t[mask] = (sideA && sideB) || (!sideA && !sideB && oppA && oppB);
            }
        }
        return t;
    }();
    for (int64_t y = 1; y <= H - 2; ++y) {
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            auto set = [&](int64_t j) { return M[j] != 255; };
            if (M[i] == 255) {
                const int mask = (set(i - W - 1) << 7) | (set(i - W) << 6) | (set(i - W + 1) << 5) |
                                 (set(i - 1) << 4) | (set(i + 1) << 3) | (set(i + W - 1) << 2) | (set(i + W) << 1) |
                                 static_cast<int>(set(i + W + 1));
                if (!keep[mask]) O[i] = 254;
                continue;
            }
            const uint8_t c = M[i];
            if (O[i + W] == 255 && !(M[i + W - 1] == 255 && M[i + W + 1] == 255)) O[i + W] = c;
            if (O[i + 1] == 255 && !(M[i - W + 1] == 255 && M[i + W + 1] == 255)) O[i + 1] = c;
            if (O[i - 1] == 255 && !(M[i - W - 1] == 255 && M[i + W - 1] == 255)) O[i - 1] = c;
            if (O[i - W] == 255 && !(M[i - W - 1] == 255 && M[i - W + 1] == 255)) O[i - W] = c;
            if (M[i + 1] == 255 && M[i - 1] == 255 && M[i - W + 1] == 255 && M[i - W] == 255 && M[i - W - 1] == 255)
                O[i] = 254;
        }
    }
    memcpy(M, O, n);
}

void MarkEdgeNeighbours(uint8_t *M, uint8_t *O, int64_t W, int64_t H) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (H < 3) return;
    auto isEdge = [](uint8_t v) { return v == kEdgeStrong || v == kEdgeWeak; };
    for (int64_t y = 1; y <= H - 2; ++y)
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (M[i] != kEdgeNone) continue;
            const int64_t nb[8] = {i - 1, i + 1, i - W, i + W, i - W - 1, i - W + 1, i + W - 1, i + W + 1};
            for (int k = 0; k < 8; ++k)
                if (isEdge(M[nb[k]])) {
                    O[i] = static_cast<uint8_t>(128 >> k);
                    break;
                }
        }
    memcpy(M, O, n);
}

void AbsorbIsolatedCells(uint8_t *M, uint8_t *O, int64_t W, int64_t H, int32_t limit) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (W < 3 || H < 3) return;
    for (int64_t y = 1; y <= H - 2; ++y)
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (M[i] == 255) continue;
            int others = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && M[i + dy * W + dx] == 255) ++others;
            if (others > limit) O[i] = 255;
        }
    for (int64_t y = 1; y <= H - 2; ++y) {
        O[y * W] = O[y * W + 1];
        O[y * W + W - 1] = O[y * W + W - 2];
    }
    memcpy(O, O + W, static_cast<size_t>(W));
    memcpy(O + (H - 1) * W, O + (H - 2) * W, static_cast<size_t>(W));
    memcpy(M, O, n);
}

void MergeOtherCells(uint8_t *M, uint8_t *O, const uint8_t *G, int64_t W, int64_t H, int32_t mode) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (W < 3 || H < 3) return;
    auto isClass = [](uint8_t v) { return v < 128; };
    for (int64_t y = 1; y <= H - 2; ++y)
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (M[i] != 255) continue;
            const int64_t nb[8] = {i - 1, i + 1, i - W, i + W, i - W - 1, i - W + 1, i + W - 1, i + W + 1};
            if (mode == 0) {
                for (int64_t j : nb)
                    if (isClass(M[j]) && G[j] + nLevel > G[i]) {
                        O[i] = M[j];
                        break;
                    }
            } else {
                int above = 0;
                for (int64_t j : nb)
                    if (isClass(M[j]) && G[j] > G[i] + nDoubleLevel) ++above;
                if (above > mode) O[i] = M[i - 1];
            }
        }
    memcpy(M, O, n);
}

int32_t GraySubArea2BW(uint8_t *dst, const uint8_t *src, int64_t lines, int64_t width, int64_t outBytesPerLine,
                       uint8_t threshold, uint8_t backgroundColor, int32_t margin) {
    QXTHLOG("%d:[%s:%d] %s in: length=%d, inbytes=%d, outbytes=%d, threshold=%d, BackgroundColor=%d\n",
            "GraySubArea2BW", static_cast<int>(lines), static_cast<int>(width), static_cast<int>(outBytesPerLine),
            threshold, backgroundColor);
    const int64_t stride = width + 2 * static_cast<int64_t>(margin);
    const int64_t bytes = width >= 8 * outBytesPerLine ? outBytesPerLine : width >> 3;
    const uint8_t *s0 = src + margin * stride + margin;
    for (int64_t y = 0; y < lines; ++y) {
        const uint8_t *s = s0 + y * stride;
        uint8_t *d = dst + y * outBytesPerLine;
        for (int64_t j = 0; j < bytes; ++j) {
            const uint8_t *p = s + 8 * j;
            d[j] = static_cast<uint8_t>(((p[0] >= threshold) << 7) | ((p[1] >= threshold) << 6) |
                                        ((p[2] >= threshold) << 5) | ((p[3] >= threshold) << 4) |
                                        ((p[4] >= threshold) << 3) | ((p[5] >= threshold) << 2) |
                                        ((p[6] >= threshold) << 1) | (p[7] >= threshold));
        }
    }
    QXTHLOG("%d:[%s:%d] %s Out: Success\n", "GraySubArea2BW");
    return 0;
}

}  // namespace scaneye
