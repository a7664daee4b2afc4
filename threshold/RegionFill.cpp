/*
 * RegionFill.cpp - region fills and map filters of the region-classifying
 * threshold.
 *
 *   FloodFill4, FloodFill4Stats  4-connected fills (recolour, measure) with a
 *                                depth limit of 2000 and a list of seeds from
 *                                which the caller resumes deeper areas
 *   SmoothLayerMap               class-map smoothing of the flat-colour stage
 *   PatternSmoothMap             pattern smoothing of the component analysis
 *                                (PatternSmoothBlockSse2, sixteen cells at a time)
 *   MarkEdgeNeighbours           edge-neighbour codes of the edge class map
 *                                (EdgeNeighbourCodes, a row at a time)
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
#include <utility>

#include "core/COMImageProcess.h"
#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

int32_t nFillDepth = 0;
int32_t nFillStop = 0;
FillSeedList FillSeeds;

bool FillSeedList::push_back(FillSeed s) {
    const size_t have = block_.size() / sizeof(FillSeed);
    if (count_ == have) {
        // A new block, not a reallocated one: a page stores up to a few
        // megabytes of seeds, and blocks that large come from the ones the
        // library kept from the last page instead of fresh memory.
        QXBlock larger;
        if (!larger.take(qxMulSize(have ? have : 64, 2 * sizeof(FillSeed)), QXBlock::kInternal, QXBlock::kUnfilled))
            return false;
        if (count_ > 0) memcpy(larger.get(), block_.get(), count_ * sizeof(FillSeed));
        block_ = std::move(larger);
    }
    block_.get<FillSeed>()[count_++] = s;
    return true;
}

void ResetFillState() {
    nFillDepth = 0;
    nFillStop = 0;
    FillSeeds.clear();
}

void ReleaseFillState() {
    ResetFillState();
    FillSeeds.release();
}

namespace {

// A cell above the current one on the walk, and the direction it resumes with.
struct Frame {
    int64_t x, y;
    int dir;
};

// Appends a seed unless the last one holds the same cell; a seed that cannot
// be stored is dropped.
void StoreSeed(int64_t x, int64_t y) {
    if (!FillSeeds.empty() && FillSeeds.back().x == x && FillSeeds.back().y == y) return;
    (void)FillSeeds.push_back({x, y});
}

// Frames of one fill: the depth limit bounds them, so one fixed store serves
// every fill (the callers run many small fills per page).
Frame *FrameStore() {
    static Frame frames[kFillDepthLimit + 1];
    return frames;
}

// Walks the 4-connected cells from (x, y) inside [xmin, xmax) x [ymin, ymax)
// as the recursive fill does: each entered cell tries below, right, above and
// left in turn and descends into the first that open(i) admits, and a cell
// that would lie deeper than the limit goes to atLimit(x, y) instead, which
// returns true to end the whole walk. visit(i, x, y) enters a cell.
//
// The current cell stays in locals and a frame is written only on a
// descent, so a cell costs one frame store and one dispatch on return
// rather than one per direction. Every entered cell lies inside the bounds,
// so each step checks only the side it crosses. depth counts the entered
// cells that are not finished, on top of the caller's value.
template <class Open, class Visit, class AtLimit>
inline void Walk4(int64_t stride, int64_t x, int64_t y, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax,
                  int32_t &depth, Open open, Visit visit, AtLimit atLimit) {
    if (x < xmin || x >= xmax || y < ymin || y >= ymax) return;
    int64_t i = y * stride + x;
    if (!open(i)) return;
    if (depth >= kFillDepthLimit) {
        (void)atLimit(x, y);
        return;
    }
    Frame *frames = FrameStore();
    int32_t above = 0;  // frames of the unfinished cells before the current one
    ++depth;
    visit(i, x, y);
    int dir = 0;
    // 0: not entered, 1: descended into the cell, 2: the walk ends.
    auto step = [&](int64_t nx, int64_t ny, int64_t ni, int resume) __attribute__((always_inline)) {
        if (!open(ni)) return 0;
        if (depth >= kFillDepthLimit || above >= kFillDepthLimit) return atLimit(nx, ny) ? 2 : 0;
        frames[above++] = {x, y, resume};
        x = nx;
        y = ny;
        i = ni;
        dir = 0;
        ++depth;
        visit(i, x, y);
        return 1;
    };
    for (;;) {
        int r = 0;
        switch (dir) {
        case 0:
            if (y + 1 < ymax && (r = step(x, y + 1, i + stride, 1)) != 0) break;
            [[fallthrough]];
        case 1:
            if (x + 1 < xmax && (r = step(x + 1, y, i + 1, 2)) != 0) break;
            [[fallthrough]];
        case 2:
            if (y > ymin && (r = step(x, y - 1, i - stride, 3)) != 0) break;
            [[fallthrough]];
        case 3:
            if (x > xmin && (r = step(x - 1, y, i - 1, 4)) != 0) break;
            [[fallthrough]];
        default:
            --depth;
            if (above == 0) return;
            --above;
            x = frames[above].x;
            y = frames[above].y;
            dir = frames[above].dir;
            i = y * stride + x;
            continue;
        }
        if (r == 2) {
            depth -= above + 1;
            return;
        }
    }
}

}  // namespace

// Both fills keep the depth counter, the stop flag and the statistics in
// locals while they run (stores into the maps could otherwise alias them)
// and put them back at the end.

int32_t FloodFill4(uint8_t *map, int64_t stride, int64_t x, int64_t y, int64_t xmin, int64_t ymin, int64_t xmax,
                   int64_t ymax, uint8_t newValue, uint8_t oldValue) {
    if (newValue == oldValue || nFillStop) return 1;
    int32_t depth = nFillDepth;
    // The first cell at the depth limit stops the fill: nothing after it is
    // entered.
    Walk4(
        stride, x, y, xmin, ymin, xmax, ymax, depth, [&](int64_t i) { return map[i] == oldValue; },
        [&](int64_t i, int64_t, int64_t) { map[i] = newValue; },
        [&](int64_t cx, int64_t cy) {
            StoreSeed(cx, cy);
            nFillStop = 1;
            return true;
        });
    nFillDepth = depth;
    return 1;
}

int32_t FloodFill4Stats(uint8_t *S, const uint8_t *C, const uint8_t *edge, uint8_t *K, int64_t stride,
                        int64_t classStride, int64_t mapHeight, int64_t x, int64_t y, uint8_t fillValue, int64_t xmin,
                        int64_t ymin, int64_t xmax, int64_t ymax, FillStats &stats) {
    if (nFillStop) return 1;
    int32_t depth = nFillDepth;
    uint32_t count = stats.count, sum = stats.sum, count2 = stats.count2, sum2 = stats.sum2;
    uint8_t smallest = stats.smallest;
    uint32_t *hist = stats.hist;
    // Neighbours outside the map do not make a cell non-interior.
    auto interior = [&](int64_t cx, int64_t cy) {
        if (cx >= 1 && cx < stride - 1 && cy >= 1 && cy < mapHeight - 1) {
            const uint8_t *k = K + cy * stride + cx;
            return k[-stride - 1] != 255 && k[-stride] != 255 && k[-stride + 1] != 255 && k[-1] != 255 &&
                   k[1] != 255 && k[stride - 1] != 255 && k[stride] != 255 && k[stride + 1] != 255;
        }
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int64_t nx = cx + dx, ny = cy + dy;
                if (nx < 0 || nx >= stride || ny < 0 || ny >= mapHeight) continue;
                if (K[ny * stride + nx] == 255) return false;
            }
        return true;
    };
    auto visit = [&](int64_t i, int64_t cx, int64_t cy) __attribute__((always_inline)) {
        const uint8_t visited = S[i];
        const uint8_t c = C[i];
        const bool inner = interior(cx, cy);
        if (inner && edge[2 * cy * classStride + 2 * cx] == kEdgeStrong) {
            sum2 += c;
            ++count2;
            ++hist[c];
        } else {
            sum += c;
            ++count;
        }
        if (inner && visited < smallest) smallest = visited;
        S[i] = 255;
        K[i] = fillValue;
    };
    // Cells at the depth limit are stored as seeds and the fill goes on.
    Walk4(
        stride, x, y, xmin, ymin, xmax, ymax, depth, [&](int64_t i) { return S[i] != 255 && S[i] != 128; }, visit,
        [](int64_t cx, int64_t cy) {
            StoreSeed(cx, cy);
            return false;
        });
    nFillDepth = depth;
    stats.count = count;
    stats.sum = sum;
    stats.count2 = count2;
    stats.sum2 = sum2;
    stats.smallest = smallest;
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
    auto cell = [&](int64_t i) {
        auto set = [&](int64_t j) { return M[j] != 255; };
        if (M[i] == 255) {
            const int mask = (set(i - W - 1) << 7) | (set(i - W) << 6) | (set(i - W + 1) << 5) | (set(i - 1) << 4) |
                             (set(i + 1) << 3) | (set(i + W - 1) << 2) | (set(i + W) << 1) |
                             static_cast<int>(set(i + W + 1));
            if (!keep[mask]) O[i] = 254;
            return;
        }
        const uint8_t c = M[i];
        if (O[i + W] == 255 && !(M[i + W - 1] == 255 && M[i + W + 1] == 255)) O[i + W] = c;
        if (O[i + 1] == 255 && !(M[i - W + 1] == 255 && M[i + W + 1] == 255)) O[i + 1] = c;
        if (O[i - 1] == 255 && !(M[i - W - 1] == 255 && M[i + W - 1] == 255)) O[i - 1] = c;
        if (O[i - W] == 255 && !(M[i - W - 1] == 255 && M[i - W + 1] == 255)) O[i - W] = c;
        if (M[i + 1] == 255 && M[i - 1] == 255 && M[i - W + 1] == 255 && M[i - W] == 255 && M[i - W - 1] == 255)
            O[i] = 254;
    };
    // A cell of 255 writes only itself, and when it becomes 254 no neighbour
    // can change it afterwards, so whatever they wrote before is lost. A
    // cell of another value with no 255 above, below, left or right does
    // nothing. The SSE2 kernel does those cells sixteen at a time and leaves
    // the other cells, whose writes depend on the order, to the cell rule,
    // in order.
    const bool vectors = qxCpuHas(QXCpu::SSE2);
    for (int64_t y = 1; y <= H - 2; ++y) {
        int64_t x = 1;
        for (; vectors && x + 16 <= W - 1; x += 16)
            for (uint32_t rest = PatternSmoothBlockSse2(M, O, W, y * W + x); rest; rest &= rest - 1)
                cell(y * W + x + __builtin_ctz(rest));
        for (; x <= W - 2; ++x) cell(y * W + x);
    }
    memcpy(M, O, n);
}

void EdgeNeighbourCodes(const uint8_t *M, uint8_t *O, int64_t W, int64_t i, int64_t n) {
    int64_t j = qxCpuHas(QXCpu::AVX2) ? EdgeNeighbourCodesAvx2(M, O, W, i, n) : 0;
    if (qxCpuHas(QXCpu::SSE2)) j += EdgeNeighbourCodesSse2(M, O, W, i + j, n - j);
    auto isEdge = [](uint8_t v) { return v == kEdgeStrong || v == kEdgeWeak; };
    for (; j < n; ++j) {
        const int64_t c = i + j;
        if (M[c] != kEdgeNone) continue;
        const int64_t nb[8] = {c - 1, c + 1, c - W, c + W, c - W - 1, c - W + 1, c + W - 1, c + W + 1};
        for (int k = 0; k < 8; ++k)
            if (isEdge(M[nb[k]])) {
                O[c] = static_cast<uint8_t>(128 >> k);
                break;
            }
    }
}

bool MarkEdgeNeighbours(uint8_t *M, uint8_t *O, int64_t W, int64_t H) {
    const size_t n = static_cast<size_t>(W * H);
    memcpy(O, M, n);
    if (H < 3) return true;
    if (qxCpuHas(QXCpu::SSE2)) {
        // Whole rows of interior cells, sixteen at a time.
        for (int64_t y = 1; y <= H - 2 && W > 2; ++y) EdgeNeighbourCodes(M, O, W, y * W + 1, W - 2);
        memcpy(M, O, n);
        return true;
    }
    auto isEdge = [](uint8_t v) { return v == kEdgeStrong || v == kEdgeWeak; };
    // Edge flags of three rows, and of each cell with its left and right
    // neighbour: a cell without an edge among its eight neighbours is passed
    // over at once.
    QXBlock flagsBlock, spreadBlock;
    uint8_t *flags = qxTakeArray<uint8_t>(flagsBlock, static_cast<size_t>(3 * W));
    uint8_t *spread = qxTakeArray<uint8_t>(spreadBlock, static_cast<size_t>(3 * W));
    if (flags == nullptr || spread == nullptr) return false;
    auto rowFlags = [&](int64_t y, uint8_t *fl, uint8_t *sp) {
        const uint8_t *r = M + y * W;
        for (int64_t x = 0; x < W; ++x) fl[x] = isEdge(r[x]);
        for (int64_t x = 0; x < W; ++x)
            sp[x] = static_cast<uint8_t>(fl[x] | (x > 0 ? fl[x - 1] : 0) | (x + 1 < W ? fl[x + 1] : 0));
    };
    uint8_t *fl[3] = {flags, flags + W, flags + 2 * W};
    uint8_t *sp[3] = {spread, spread + W, spread + 2 * W};
    rowFlags(0, fl[0], sp[0]);
    rowFlags(1, fl[1], sp[1]);
    for (int64_t y = 1; y <= H - 2; ++y) {
        rowFlags(y + 1, fl[(y + 1) % 3], sp[(y + 1) % 3]);
        const uint8_t *up = sp[(y - 1) % 3], *down = sp[(y + 1) % 3], *mid = fl[y % 3];
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (M[i] != kEdgeNone || !(up[x] | down[x] | mid[x - 1] | mid[x + 1])) continue;
            const int64_t nb[8] = {i - 1, i + 1, i - W, i + W, i - W - 1, i - W + 1, i + W - 1, i + W + 1};
            for (int k = 0; k < 8; ++k)
                if (isEdge(M[nb[k]])) {
                    O[i] = static_cast<uint8_t>(128 >> k);
                    break;
                }
        }
    }
    memcpy(M, O, n);
    return true;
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

void GrayRowPacker::pack(int64_t y, const uint8_t *s) const {
    uint8_t *d = dst + y * outBytesPerLine;
    int64_t j = qxCpuHas(QXCpu::SSE2) && bytes > 0
                    ? static_cast<int64_t>(PackGrayBitsSse2(d, s, static_cast<size_t>(bytes), threshold))
                    : 0;
    for (; j < bytes; ++j) {
        const uint8_t *p = s + 8 * j;
        d[j] = static_cast<uint8_t>(((p[0] >= threshold) << 7) | ((p[1] >= threshold) << 6) |
                                    ((p[2] >= threshold) << 5) | ((p[3] >= threshold) << 4) |
                                    ((p[4] >= threshold) << 3) | ((p[5] >= threshold) << 2) |
                                    ((p[6] >= threshold) << 1) | (p[7] >= threshold));
    }
}

void LogGraySubArea2BW(int64_t lines, int64_t width, int64_t outBytesPerLine, uint8_t threshold,
                       uint8_t backgroundColor) {
    QXTHLOG("%d:[%s:%d] %s in: length=%d, inbytes=%d, outbytes=%d, threshold=%d, BackgroundColor=%d\n",
            "GraySubArea2BW", static_cast<int>(lines), static_cast<int>(width), static_cast<int>(outBytesPerLine),
            threshold, backgroundColor);
    QXTHLOG("%d:[%s:%d] %s Out: Success\n", "GraySubArea2BW");
}

int32_t GraySubArea2BW(uint8_t *dst, const uint8_t *src, int64_t lines, int64_t width, int64_t outBytesPerLine,
                       uint8_t threshold, uint8_t backgroundColor, int32_t margin) {
    QXTHLOG("%d:[%s:%d] %s in: length=%d, inbytes=%d, outbytes=%d, threshold=%d, BackgroundColor=%d\n",
            "GraySubArea2BW", static_cast<int>(lines), static_cast<int>(width), static_cast<int>(outBytesPerLine),
            threshold, backgroundColor);
    const int64_t stride = width + 2 * static_cast<int64_t>(margin);
    const uint8_t *s0 = src + margin * stride + margin;
    const GrayRowPacker packer(dst, width, outBytesPerLine, threshold);
    for (int64_t y = 0; y < lines; ++y) packer.pack(y, s0 + y * stride);
    QXTHLOG("%d:[%s:%d] %s Out: Success\n", "GraySubArea2BW");
    return 0;
}

}  // namespace scaneye
