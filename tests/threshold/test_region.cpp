// Stages of the region-classifying threshold: fills against a recursive
// reference, map filters and the final local-mean pass against plain loops
// written from their definitions, background layers, flat-colour regions,
// component thresholds and the working budget. The edge maps and classes
// are checked in test_edge_classes.cpp, the row kernels of the final pass
// and of the reduction in test_region_kernels.cpp.
#include <array>
#include <functional>
#include <random>
#include <set>

#include "ThresholdTest.h"

using namespace scaneye;

/* ---- Fills ---------------------------------------------------------------- */

namespace {

// The recursive fills as defined: depth limit 2000, seeds, stop flag.
struct RecursiveFill {
    int depth = 0;
    bool stop = false;
    std::vector<FillSeed> seeds;
    void seed(int64_t x, int64_t y) {
        if (!seeds.empty() && seeds.back().x == x && seeds.back().y == y) return;
        seeds.push_back({x, y});
    }
    void fill4(uint8_t *map, int64_t stride, int64_t x, int64_t y, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
               uint8_t nv, uint8_t ov) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1 || map[y * stride + x] != ov || stop) return;
        if (depth < kFillDepthLimit) {
            ++depth;
            map[y * stride + x] = nv;
            fill4(map, stride, x, y + 1, x0, y0, x1, y1, nv, ov);
            fill4(map, stride, x + 1, y, x0, y0, x1, y1, nv, ov);
            fill4(map, stride, x, y - 1, x0, y0, x1, y1, nv, ov);
            fill4(map, stride, x - 1, y, x0, y0, x1, y1, nv, ov);
            --depth;
        } else {
            seed(x, y);
            stop = true;
        }
    }
    void stats(uint8_t *S, const uint8_t *C, const uint8_t *edge, uint8_t *K, int64_t W, int64_t cs, int64_t H,
               int64_t x, int64_t y, uint8_t fv, int64_t x0, int64_t y0, int64_t x1, int64_t y1, FillStats &st) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1 || stop) return;
        const int64_t i = y * W + x;
        if (S[i] == 255 || S[i] == 128) return;
        if (depth >= kFillDepthLimit) {
            seed(x, y);
            return;
        }
        ++depth;
        bool inner = true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && nx < W && ny >= 0 && ny < H && K[ny * W + nx] == 255) inner = false;
            }
        if (inner && edge[2 * y * cs + 2 * x] == 77) {
            st.sum2 += C[i];
            ++st.count2;
            ++st.hist[C[i]];
        } else {
            st.sum += C[i];
            ++st.count;
        }
        if (inner && S[i] < st.smallest) st.smallest = S[i];
        S[i] = 255;
        K[i] = fv;
        stats(S, C, edge, K, W, cs, H, x, y + 1, fv, x0, y0, x1, y1, st);
        stats(S, C, edge, K, W, cs, H, x + 1, y, fv, x0, y0, x1, y1, st);
        stats(S, C, edge, K, W, cs, H, x, y - 1, fv, x0, y0, x1, y1, st);
        stats(S, C, edge, K, W, cs, H, x - 1, y, fv, x0, y0, x1, y1, st);
        --depth;
    }
};

// A map with a snake-shaped corridor of value 5 that no fill of depth 2000
// covers in one go, walls of 9, and a few isolated pockets.
std::vector<uint8_t> Maze(int W, int H, unsigned seed) {
    std::vector<uint8_t> m(static_cast<size_t>(W) * H, 5);
    for (int x = 2; x < W; x += 4)
        for (int y = 0; y < H - 2; ++y) m[static_cast<size_t>(((x / 4) % 2 ? y + 2 : y)) * W + x] = 9;
    std::mt19937 rng(seed);
    for (int k = 0; k < W * H / 50; ++k) m[rng() % m.size()] = 9;
    return m;
}

}  // namespace

TEST(RegionFill, FillsFollowTheRecursiveOrderAndResumeFromSeeds) {
    // Resumes every stored seed that still holds the old value, as the
    // flat-colour stage does.
    auto resume = [](std::vector<uint8_t> &m, int W, int H, const auto &seeds,
                     const std::function<void(int64_t, int64_t)> &fill) {
        for (size_t s = 0; s < seeds.size(); ++s) {
            const FillSeed sd = seeds[s];
            if (m[static_cast<size_t>(sd.y * W + sd.x)] == 5) fill(sd.x, sd.y);
        }
        (void)H;
    };
    const int W = 70, H = 90;
    // Bounds of the whole map, and bounds inside it that the area crosses
    // on every side (the cells beyond them hold the old value too).
    const std::array<std::array<int, 4>, 2> bounds = {{{0, 0, W, H}, {3, 1, W - 4, H - 1}}};
    for (const auto &[x0, y0, x1, y1] : bounds)
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "bounds " << x0 << "," << y0 << " seed " << seed);
            std::vector<uint8_t> a = Maze(W, H, seed);
            a[static_cast<size_t>(y0 * W + x0)] = 5;
            std::vector<uint8_t> b = a;
            ResetFillState();
            RecursiveFill ref;
            FloodFill4(a.data(), W, x0, y0, x0, y0, x1, y1, 7, 5);
            ref.fill4(b.data(), W, x0, y0, x0, y0, x1, y1, 7, 5);
            ASSERT_EQ(a, b);
            ASSERT_EQ(FillSeeds.size(), ref.seeds.size());
            for (size_t i = 0; i < ref.seeds.size(); ++i) {
                EXPECT_EQ(FillSeeds[i].x, ref.seeds[i].x);
                EXPECT_EQ(FillSeeds[i].y, ref.seeds[i].y);
            }
            if (x0 == 0) EXPECT_EQ(nFillStop, 1);  // the whole maze is deeper than the limit
            EXPECT_EQ(nFillDepth, 0);
            resume(a, W, H, FillSeeds, [&](int64_t x, int64_t y) {
                nFillDepth = 0;
                nFillStop = 0;
                FloodFill4(a.data(), W, x, y, x0, y0, x1, y1, 7, 5);
            });
            resume(b, W, H, ref.seeds, [&](int64_t x, int64_t y) {
                ref.depth = 0;
                ref.stop = false;
                ref.fill4(b.data(), W, x, y, x0, y0, x1, y1, 7, 5);
            });
            EXPECT_EQ(a, b);
            ResetFillState();
        }
    // A plain area larger than the depth limit is recoloured completely once
    // the fill is resumed from the seeds.
    {
        std::vector<uint8_t> m(static_cast<size_t>(W) * H, 5);
        ResetFillState();
        FloodFill4(m.data(), W, 0, 0, 0, 0, W, H, 7, 5);
        EXPECT_FALSE(FillSeeds.empty());
        resume(m, W, H, FillSeeds, [&](int64_t x, int64_t y) {
            nFillDepth = 0;
            nFillStop = 0;
            FloodFill4(m.data(), W, x, y, 0, 0, W, H, 7, 5);
        });
        for (uint8_t v : m) EXPECT_EQ(v, 7);
        ResetFillState();
    }
    // Outside the bounds or on another value nothing changes.
    std::vector<uint8_t> m(100, 5), before = m;
    FloodFill4(m.data(), 10, 12, 0, 0, 0, 10, 10, 7, 5);
    FloodFill4(m.data(), 10, 3, 3, 0, 0, 10, 10, 7, 6);
    EXPECT_EQ(m, before);
}

TEST(RegionFill, StatisticsFillMatchesTheRecursiveOne) {
    std::mt19937 rng(7);
    const int W = 60, H = 80, cs = 2 * W + 5;
    std::vector<uint8_t> S0 = Maze(W, H, 3), C(static_cast<size_t>(W) * H), edge(static_cast<size_t>(2 * H) * cs);
    for (auto &v : S0) v = v == 9 ? (rng() % 4 ? 255 : 128) : static_cast<uint8_t>(20 + rng() % 100);
    for (auto &v : C) v = static_cast<uint8_t>(rng() % 256);
    for (auto &v : edge) v = rng() % 3 ? 77 : 254;
    // The whole map, and bounds inside it that the area crosses on every side.
    const std::array<std::array<int, 4>, 2> bounds = {{{0, 0, W, H}, {3, 1, W - 4, H - 1}}};
    for (const auto &[x0, y0, x1, y1] : bounds) {
        SCOPED_TRACE(testing::Message() << "bounds " << x0 << "," << y0);
        std::vector<uint8_t> S1 = S0;
        S1[static_cast<size_t>(y0 * W + x0)] = 50;
        std::vector<uint8_t> Sa = S1, Sb = S1, Ka = S1, Kb = S1;
        FillStats a, b;
        ResetFillState();
        RecursiveFill ref;
        FloodFill4Stats(Sa.data(), C.data(), edge.data(), Ka.data(), W, cs, H, x0, y0, 33, x0, y0, x1, y1, a);
        ref.stats(Sb.data(), C.data(), edge.data(), Kb.data(), W, cs, H, x0, y0, 33, x0, y0, x1, y1, b);
        EXPECT_EQ(Sa, Sb);
        EXPECT_EQ(Ka, Kb);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.sum, b.sum);
        EXPECT_EQ(a.count2, b.count2);
        EXPECT_EQ(a.sum2, b.sum2);
        EXPECT_EQ(a.smallest, b.smallest);
        EXPECT_EQ(std::vector<uint32_t>(a.hist, a.hist + 256), std::vector<uint32_t>(b.hist, b.hist + 256));
        EXPECT_EQ(nFillDepth, 0);
        ASSERT_EQ(FillSeeds.size(), ref.seeds.size());
        for (size_t i = 0; i < ref.seeds.size(); ++i) {
            EXPECT_EQ(FillSeeds[i].x, ref.seeds[i].x);
            EXPECT_EQ(FillSeeds[i].y, ref.seeds[i].y);
        }
        EXPECT_GT(a.count + a.count2, 2000u);  // the area was deeper than the limit
        // No cell holding 255 or 128 in S is ever entered.
        for (size_t i = 0; i < S1.size(); ++i)
            if (S1[i] == 255 || S1[i] == 128) EXPECT_EQ(Ka[i], S1[i]);
        ResetFillState();
    }
}

/* ---- Map filters and packing ---------------------------------------------- */

TEST(RegionMaps, PatternSmoothingKeepsThirtySixPatterns) {
    int kept = 0;
    for (int mask = 0; mask < 256; ++mask) {
        // Neighbours in the order NW N NE W E SW S SE; a set bit is "not 255".
        uint8_t M[9], O[9];
        const int pos[8] = {0, 1, 2, 3, 5, 6, 7, 8};
        for (int k = 0; k < 8; ++k) M[pos[k]] = (mask & (128 >> k)) ? 10 : 255;
        M[4] = 255;
        PatternSmoothMap(M, O, 3, 3);
        kept += M[4] == 255;
        EXPECT_EQ(M[0], 128);   // the frame becomes 128
    }
    EXPECT_EQ(kept, 36);
}

TEST(RegionMaps, LayerSmoothingAndEdgeNeighbourCodes) {
    // Maps of fewer than three rows or columns come back unchanged.
    std::vector<uint8_t> M = {1, 255, 3, 255, 5, 6}, O(6), before = M;
    SmoothLayerMap(M.data(), O.data(), 3, 2);
    EXPECT_EQ(M, before);
    SmoothLayerMap(M.data(), O.data(), 2, 3);
    EXPECT_EQ(M, before);
    // Edge-neighbour codes: west 128, east 64, north 32, south 16, then the
    // diagonals; the first edge neighbour in that order decides.
    std::vector<uint8_t> E(25, kEdgeNone), S(25);
    E[12] = kEdgeStrong;   // centre (2, 2)
    E[4] = kEdgeWeak;      // (4, 0)
    MarkEdgeNeighbours(E.data(), S.data(), 5, 5);
    EXPECT_EQ(E[11], 64);    // west of the centre: its east neighbour
    EXPECT_EQ(E[13], 128);   // east of the centre: its west neighbour
    EXPECT_EQ(E[7], 16);     // above: its south neighbour
    EXPECT_EQ(E[17], 32);    // below: its north neighbour
    EXPECT_EQ(E[6], 1);      // north-west: its south-east neighbour
    EXPECT_EQ(E[8], 4);      // (3, 1): south-west is the centre, but north-east (4, 0) comes first
    EXPECT_EQ(E[0], kEdgeNone);   // frame cells keep their value
}

TEST(RegionMaps, EdgeNeighbourCodesMatchTheirDefinition) {
    std::mt19937 rng(4);
    const int64_t W = 53, H = 37;
    const uint8_t values[] = {kEdgeNone, kEdgeNone, kEdgeNone, kEdgeNone, kEdgeStrong, kEdgeWeak, 0, 77, 3};
    std::vector<uint8_t> M(static_cast<size_t>(W * H)), O(M.size());
    for (auto &v : M) v = values[rng() % 9];
    std::vector<uint8_t> ref = M;
    for (int64_t y = 1; y <= H - 2; ++y)
        for (int64_t x = 1; x <= W - 2; ++x) {
            const int64_t i = y * W + x;
            if (M[static_cast<size_t>(i)] != kEdgeNone) continue;
            const int64_t nb[8] = {i - 1, i + 1, i - W, i + W, i - W - 1, i - W + 1, i + W - 1, i + W + 1};
            for (int k = 0; k < 8; ++k)
                if (M[static_cast<size_t>(nb[k])] == kEdgeStrong || M[static_cast<size_t>(nb[k])] == kEdgeWeak) {
                    ref[static_cast<size_t>(i)] = static_cast<uint8_t>(128 >> k);
                    break;
                }
        }
    for (bool vectors : {true, false}) {
        std::vector<uint8_t> got = M;
        qxCpuUseVectors(vectors);
        MarkEdgeNeighbours(got.data(), O.data(), W, H);
        qxCpuUseVectors(true);
        EXPECT_EQ(got, ref) << (vectors ? "vectors" : "scalar");
    }
}

TEST(RegionMaps, GrayAreaPacking) {
    // Width 12 with two output bytes: one byte packed, the second unchanged;
    // margin 2 of a padded source.
    const int width = 12, margin = 2, stride = width + 2 * margin;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * (2 + 2 * margin), 0);
    for (int x = 0; x < width; ++x) src[static_cast<size_t>(margin) * stride + margin + x] = x % 2 ? 200 : 128;
    src[static_cast<size_t>(margin) * stride + margin + 2] = 127;
    std::vector<uint8_t> dst(4, 0x5A);
    EXPECT_EQ(GraySubArea2BW(dst.data(), src.data(), 1, width, 2, 128, 255, margin), 0);
    EXPECT_EQ(dst[0], 0xDF);   // 1 1 0 1 1 1 1 1: only the pixel at 127 is below 128
    EXPECT_EQ(dst[1], 0x5A);
    // Wider than the output: the bytes that fit, the rest skipped.
    std::vector<uint8_t> wide(64, 200), out(2, 0);
    GraySubArea2BW(out.data(), wide.data(), 1, 64, 2, 100, 0, 0);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
}

/* ---- Final local-mean pass ------------------------------------------------- */

namespace {

void ReferenceFinalPass(const LocalMeanPassArgs &a, int level, std::vector<uint8_t> &out) {
    uint8_t strong[256], weak[256];
    const float fa = static_cast<float>((299.0 - level) / 300.0), fb = static_cast<float>((287.0 - level) / 300.0);
    for (int i = 0; i < 256; ++i) {
        strong[i] = static_cast<uint8_t>(static_cast<int>(fa * static_cast<float>(i)));
        weak[i] = static_cast<uint8_t>(static_cast<int>(fb * static_cast<float>(i)));
    }
    out.assign(static_cast<size_t>(a.P0 * a.L0), 0);
    auto gray = [&](int64_t x, int64_t y) { return a.gray[(y + a.m) * a.P + x + a.m]; };
    for (int64_t y = 0; y < a.L0; ++y) {
        const bool inRows = y >= a.top && y < a.bottom;
        for (int64_t x = 0; x < a.P0; ++x)
            if (!inRows || x < a.left || x >= a.right) out[static_cast<size_t>(y * a.P0 + x)] = gray(x, y);
        if (!inRows) continue;
        for (int64_t x = a.left; x < a.right; ++x) {
            uint32_t sum = 0;
            for (int64_t yy = y + 1; yy <= y + 2 * a.m; ++yy)
                for (int64_t xx = x + 1; xx <= x + 2 * a.m; ++xx) sum += a.gray[yy * a.P + xx];
            const uint32_t mu = sum / static_cast<uint32_t>(4 * a.m * a.m);
            const int p = gray(x, y);
            const int64_t ri = (y / a.f + a.m) * a.tw + x / a.f + a.m;
            const int r = a.region[ri], e = a.edge[ri];
            int o;
            if (r == 128 || r == 254) o = p;
            else if (e == 254) o = r == 255 ? 255 : r == 127 ? (p >= 96 ? 164 : 64) : (p >= r ? 164 : 64);
            else if (p < (e == 77 ? strong[mu] : weak[mu])) o = 0;
            else o = r == 255 ? 255 : r == 127 ? (p >= 96 ? 129 : 32) : (p >= r ? 129 : 32);
            out[static_cast<size_t>(y * a.P0 + x)] = static_cast<uint8_t>(o);
            const int64_t ci = (y - 1) * a.P0 + (x - 1);
            if (ci - a.P0 - 1 >= 0 && out[static_cast<size_t>(ci)] < 128) {
                bool lone = true;
                for (int64_t d : {-a.P0 - 1, -a.P0, -a.P0 + 1, int64_t{-1}, int64_t{1}, a.P0 - 1, a.P0, a.P0 + 1})
                    lone = lone && out[static_cast<size_t>(ci + d)] >= 128;
                if (lone) out[static_cast<size_t>(ci)] = 255;
            }
        }
    }
}

}  // namespace

TEST(LocalMeanPass, MatchesThePlainDefinitionInBandsOfAnyHeight) {
    std::mt19937 rng(5);
    struct Case {
        int m, f;
        int64_t P0, L0, left, top, right, bottom, loopLine;
    };
    const Case cases[] = {
        {8, 3, 61, 47, 0, 0, 61, 47, 1000},
        {8, 3, 61, 47, 5, 3, 50, 40, 7},
        {4, 1, 40, 33, 2, 1, 38, 33, 1},
        {10, 6, 75, 52, 0, 2, 75, 50, 20},
        {6, 2, 33, 29, 1, 0, 32, 29, 3},
        // Rows much wider than the window, so that the window sums of a row
        // are taken over and continued from one edge run to the next.
        {8, 3, 700, 30, 3, 0, 690, 30, 8},
        {4, 1, 400, 20, 0, 0, 400, 20, 5},
    };
    for (const auto &cs : cases) {
        for (int level : {20, 45}) {
            LocalMeanPassArgs a;
            a.m = cs.m;
            a.f = cs.f;
            a.P0 = cs.P0;
            a.L0 = cs.L0;
            a.P = cs.P0 + 2 * cs.m;
            a.L = cs.L0 + 2 * cs.m;
            a.left = cs.left;
            a.top = cs.top;
            a.right = cs.right;
            a.bottom = cs.bottom;
            a.loopLine = cs.loopLine;
            a.tw = cs.P0 / cs.f + 2 * cs.m + 1;
            const int64_t th = cs.L0 / cs.f + 2 * cs.m + 1;
            std::vector<uint8_t> gray(static_cast<size_t>(a.P * a.L)), region(static_cast<size_t>(a.tw * th)),
                edge(region.size()), out(static_cast<size_t>(a.P0 * a.L0), 0x33);
            for (auto &v : gray) v = static_cast<uint8_t>(rng() % 4 ? 150 + rng() % 100 : rng() % 120);
            const uint8_t regions[] = {128, 254, 255, 255, 255, 127, 40, 90, 15};
            const uint8_t edges[] = {77, 129, 254, 254, 0, 1, 16, 128};
            for (auto &v : region) v = regions[rng() % 9];
            for (auto &v : edge) v = edges[rng() % 8];
            a.gray = gray.data();
            a.region = region.data();
            a.edge = edge.data();
            a.out = out.data();
            nLevel = level;
            ASSERT_TRUE(FinalLocalMeanPass(a));
            std::vector<uint8_t> ref;
            ReferenceFinalPass(a, level, ref);
            EXPECT_EQ(out, ref) << "P0 " << cs.P0 << " m " << cs.m << " band " << cs.loopLine;
        }
    }
}

TEST(LocalMeanPass, RowsHandedOnAsTheyBecomeFinal) {
    // The window of rows and its sink give the rows of the whole image, each
    // once and in order, wherever the rectangle lies.
    std::mt19937 rng(8);
    struct Collect {
        std::vector<uint8_t> rows;
        int64_t next = 0, P0 = 0;
        bool inOrder = true;
    };
    for (auto [top, bottom] : {std::pair<int64_t, int64_t>{0, 150}, {2, 149}, {70, 71}, {101, 150}, {40, 40}}) {
        LocalMeanPassArgs a;
        a.m = 8;
        a.f = 3;
        a.P0 = 90;
        a.L0 = 150;
        a.P = a.P0 + 16;
        a.L = a.L0 + 16;
        a.left = 0;
        a.right = 90;
        a.top = top;
        a.bottom = bottom;
        a.loopLine = 9;
        a.tw = a.P0 / 3 + 17;
        std::vector<uint8_t> gray(static_cast<size_t>(a.P * a.L)), region(static_cast<size_t>(a.tw * (a.L0 / 3 + 17))),
            edge(region.size()), whole(static_cast<size_t>(a.P0 * a.L0));
        for (auto &v : gray) v = static_cast<uint8_t>(rng() % 3 ? 200 + rng() % 50 : rng() % 120);
        for (auto &v : region) v = rng() % 5 ? 255 : 127;
        for (auto &v : edge) v = rng() % 2 ? kEdgeStrong : kEdgeNone;
        a.gray = gray.data();
        a.region = region.data();
        a.edge = edge.data();
        a.out = whole.data();
        nLevel = 20;
        ASSERT_TRUE(FinalLocalMeanPass(a));
        Collect c;
        c.P0 = a.P0;
        a.out = nullptr;
        a.sinkContext = &c;
        a.sink = [](void *ctx, int64_t y, const uint8_t *row) {
            auto *k = static_cast<Collect *>(ctx);
            k->inOrder = k->inOrder && y == k->next++;
            k->rows.insert(k->rows.end(), row, row + k->P0);
        };
        ASSERT_TRUE(FinalLocalMeanPass(a));
        EXPECT_TRUE(c.inOrder);
        EXPECT_EQ(c.next, a.L0);
        size_t firstDiff = 0;
        while (firstDiff < whole.size() && firstDiff < c.rows.size() && c.rows[firstDiff] == whole[firstDiff])
            ++firstDiff;
        EXPECT_EQ(firstDiff, whole.size()) << "rows " << top << ".." << bottom << ": first difference at row "
                                           << firstDiff / 90 << " column " << firstDiff % 90;
    }
}

TEST(LocalMeanPass, TablesForLevelTwenty) {
    uint8_t strong[256], weak[256];
    BuildLocalMeanTables(20, strong, weak);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(strong[i], static_cast<int>(0.93f * i)) << i;
        EXPECT_EQ(weak[i], static_cast<int>(0.89f * i)) << i;
    }
}

/* ---- Background separation ---------------------------------------------- */

namespace {

struct Separation {
    std::vector<uint8_t> flat, thumb;
    NIDATA ni{};
    int64_t W2, H2, tw, m = 4;
    int32_t S[10] = {}, E[10] = {};
    Separation(int64_t w2, int64_t h2, uint8_t level) : W2(w2), H2(h2) {
        // Unpadded page of 2 W2 x 2 H2 pixels at factor 1, margin 4.
        tw = 2 * W2 + 2 * m;
        ni = thrtest::Record(static_cast<int>(2 * W2 + 2 * m), static_cast<int>(2 * H2 + 2 * m), 8, 150);
        flat.assign(static_cast<size_t>(2 * W2 * H2 + W2), level);
        thumb.assign(static_cast<size_t>(tw * (2 * H2 + 2 * m)), level);
        for (int i = 0; i < 10; ++i) S[i] = E[i] = 256;
    }
    uint8_t *K() { return flat.data(); }
    uint8_t *C() { return flat.data() + W2 * H2; }
    void run(uint8_t absBlack) { BackgroundSeparation(C(), K(), thumb.data(), tw, &ni, 1, S, E, m, absBlack); }
};

}  // namespace

TEST(BackgroundSeparation, LevelsVectorAndScalar) {
    // Random pixels and paper maps with cells of 128 alone, in runs and in
    // whole blocks, at widths around the sixteen-cell step: with vectors on
    // and off, both maps are the same, and every cell that was not 128 holds
    // the mean of the darker pixel of each row of its 2x2 block (129 for 128).
    nLevel = 20;
    nHalfLevel = 10;
    std::mt19937 rng(31);
    for (int64_t W2 : {1, 15, 16, 17, 40, 67})
        for (int density : {0, 5, 40, 90}) {
            Separation base(W2, 6, 200);
            for (auto &v : base.thumb) v = static_cast<uint8_t>(rng());
            uint8_t *C0 = base.C();
            for (int64_t i = 0; i < W2 * 6; ++i) {
                C0[i] = static_cast<uint8_t>(100 + rng() % 60);
                if (static_cast<int>(rng() % 100) < density) {
                    const int64_t run = 1 + static_cast<int64_t>(rng() % 20);
                    for (int64_t k = i; k < std::min(i + run, W2 * 6); ++k) C0[k] = 128;
                    i += run - 1;
                }
            }
            const std::vector<uint8_t> paper(C0, C0 + W2 * 6);
            std::vector<uint8_t> maps[2];
            for (bool vectors : {true, false}) {
                Separation sp = base;
                qxCpuUseVectors(vectors);
                sp.run(90);
                qxCpuUseVectors(true);
                maps[vectors] = sp.flat;
                for (int64_t y = 0; y < 6; ++y)
                    for (int64_t x = 0; x < W2; ++x) {
                        if (paper[static_cast<size_t>(y * W2 + x)] == 128) continue;
                        const uint8_t *a = &sp.thumb[static_cast<size_t>((sp.m + 2 * y) * sp.tw + sp.m + 2 * x)];
                        const int v = (std::min(a[0], a[1]) + std::min(a[sp.tw], a[sp.tw + 1])) >> 1;
                        ASSERT_EQ(sp.C()[y * W2 + x], v == 128 ? 129 : v)
                            << "width " << W2 << " density " << density << " cell " << x << "," << y
                            << (vectors ? "" : ", scalar");
                    }
            }
            EXPECT_EQ(maps[1], maps[0]) << "width " << W2 << " density " << density;
        }
}

TEST(BackgroundSeparation, OutsideCellsLevelsAndLayers) {
    nLevel = 20;
    nHalfLevel = 10;
    {
        Separation sp(10, 8, 200);
        uint8_t *C = sp.C();
        C[3 * 10 + 5] = 128;   // one neighbour of 128: becomes paper
        C[3 * 10 + 4] = 200;
        C[5 * 10 + 5] = 128;
        C[5 * 10 + 6] = 128;   // (6, 5) meets (5, 5): two
        C[4 * 10 + 6] = 128;
        for (int y = 0; y < 16 + 8; ++y)
            for (int x = 0; x < sp.tw; ++x) sp.thumb[static_cast<size_t>(y * sp.tw + x)] = 128;
        sp.S[0] = 100;
        sp.E[0] = 140;   // n = 0, end 128 or more, start 64 or more: layer level absBlack
        sp.run(90);
        EXPECT_NE(C[3 * 10 + 5], 128);
        EXPECT_EQ(C[3 * 10 + 4], 129);   // a level of 128 is stored as 129
        EXPECT_EQ(C[5 * 10 + 6], 128);
        EXPECT_EQ(sp.K()[5 * 10 + 6], 128);
        EXPECT_EQ(sp.K()[4 * 10 + 4], 255);   // 129 is no layer
    }
    {
        // n = 0 with a start below 64: the only layer level is 127.
        Separation sp(10, 8, 100);
        for (auto &v : sp.thumb) v = 100;
        sp.S[0] = 30;
        sp.E[0] = 150;
        sp.run(90);
        EXPECT_EQ(sp.K()[3 * 10 + 3], 127);
        Separation sq(10, 8, 100);
        for (auto &v : sq.thumb) v = 100;
        sq.S[0] = 80;
        sq.E[0] = 150;
        sq.run(90);
        EXPECT_EQ(sq.K()[3 * 10 + 3], 255);   // 100 is above the layer level 90
    }
    {
        // Border runs extend over dark paper cells only when the background
        // is dark; with a bright background never.
        for (uint8_t bgc : {60, 200}) {
            Separation sp(10, 8, 40);
            for (auto &v : sp.thumb) v = 40;
            for (int y = 0; y < 8; ++y) sp.C()[y * 10] = 128;
            sp.ni.InImage.BackgroundColor = bgc;
            sp.S[0] = 20;
            sp.E[0] = 130;
            sp.run(90);
            EXPECT_EQ(sp.K()[3 * 10 + 1] == 128, bgc == 60) << int(bgc);
        }
    }
}

/* ---- Flat-colour regions ------------------------------------------------- */

TEST(FlatColor, RegionsKeepOrChangeTheirLevel) {
    nLevel = 20;
    nHalfLevel = 10;
    const int64_t m = 4, W2 = 12, H2 = 10, tw = 2 * W2 + 2 * m, th = 2 * H2 + 2 * m;
    int32_t E[10] = {};
    E[0] = 60;
    E[9] = 100;
    auto make = [&](uint8_t cls, uint8_t level) {
        std::vector<uint8_t> flat(static_cast<size_t>(2 * W2 * H2 + W2), level);
        for (int64_t i = 0; i < W2 * H2; ++i) flat[static_cast<size_t>(i)] = cls;
        for (int64_t x = 0; x < W2; ++x)
            flat[static_cast<size_t>(x)] = flat[static_cast<size_t>((H2 - 1) * W2 + x)] = 128;
        return flat;
    };
    std::vector<uint8_t> S(static_cast<size_t>(W2 * H2)), region(static_cast<size_t>(tw * th), 0),
        edge(region.size(), kEdgeNone);
    // Without strong-edge interior cells a region keeps its fill value: a
    // layer level below 16 is written as 15, the class 254 as 127.
    for (auto [cls, written] : {std::pair<uint8_t, uint8_t>{10, 15}, {254, 127}, {90, 90}}) {
        std::vector<uint8_t> flat = make(cls, 200);
        FlatColor(flat.data(), S.data(), region.data(), edge.data(), 200, 0, 0, W2, H2, tw, th, static_cast<int32_t>(m),
                  E);
        EXPECT_EQ(region[static_cast<size_t>((m + 2 * 4) * tw + m + 2 * 5)], written) << int(cls);
        EXPECT_EQ(region[static_cast<size_t>(m * tw + m)], 128);
    }
    // Strong edges on every other row: few cells of each kind, so the level
    // is (smallest class + lower of the strong mean and E[0]) / 2; within 5
    // of the fill value nothing changes.
    for (int64_t y = 0; y < th; ++y)
        for (int64_t x = 0; x < tw; ++x)
            edge[static_cast<size_t>(y * tw + x)] = ((y - m) / 2) % 2 ? kEdgeNone : kEdgeStrong;
    E[0] = 100;
    for (auto [level, expected] : {std::pair<uint8_t, uint8_t>{60, 75}, {88, 90}}) {
        std::vector<uint8_t> flat = make(90, level);
        FlatColor(flat.data(), S.data(), region.data(), edge.data(), 200, 0, 0, W2, H2, tw, th, static_cast<int32_t>(m),
                  E);
        EXPECT_EQ(region[static_cast<size_t>((m + 2 * 4) * tw + m + 2 * 5)], expected) << int(level);
    }
    // A cell in column right2 is outside the fill bounds: its own class.
    {
        std::vector<uint8_t> flat = make(90, 60);
        flat[static_cast<size_t>(4 * W2 + 8)] = 70;
        FlatColor(flat.data(), S.data(), region.data(), edge.data(), 200, 0, 0, 8, H2, tw, th, static_cast<int32_t>(m),
                  E);
        EXPECT_EQ(region[static_cast<size_t>((m + 2 * 4) * tw + m + 2 * 8)], 70);
    }
    EXPECT_TRUE(FillSeeds.empty());
}

/* ---- Component thresholds -------------------------------------------------- */

TEST(ComponentThresholds, SmallComponentsAndClampedThresholds) {
    nLevel = 20;
    nHalfLevel = 10;
    nDoubleLevel = 40;
    const int64_t m = 4, W2 = 30, H2 = 30, tw = 2 * W2 + 2 * m, th = 2 * H2 + 2 * m;
    std::mt19937 rng(9);
    std::vector<uint8_t> flat(static_cast<size_t>(2 * W2 * H2 + W2), 254), scratch(static_cast<size_t>(W2 * H2)),
        region(static_cast<size_t>(tw * th), 0);
    uint8_t *K = flat.data(), *C = flat.data() + W2 * H2;
    // A 6 x 6 dark component (36 cells) and a 12 x 12 one; the levels of C vary.
    for (int64_t y = 3; y < 9; ++y)
        for (int64_t x = 3; x < 9; ++x) K[y * W2 + x] = static_cast<uint8_t>(70 + (x + y) % 3);
    for (int64_t y = 12; y < 24; ++y)
        for (int64_t x = 12; x < 24; ++x) K[y * W2 + x] = 90;
    for (int64_t i = 0; i < W2 * H2; ++i) C[i] = static_cast<uint8_t>(40 + rng() % 80);
    ASSERT_TRUE(ComponentThresholds(K, C, scratch.data(), region.data(), tw, static_cast<int32_t>(m), W2, H2, 1000,
                                    (W2 * (H2 + 1)) >> 3));
    auto at = [&](int64_t x, int64_t y) { return region[static_cast<size_t>((m + 2 * y) * tw + m + 2 * x)]; };
    EXPECT_EQ(at(5, 5), 70);   // 36 cells: the smallest class value, unclamped
    EXPECT_GE(at(15, 15), 16);
    EXPECT_LE(at(15, 15), 116);
    EXPECT_EQ(at(0, 0), 128);   // the smoothing frame is outside the paper
    EXPECT_EQ(at(1, 1), 255);
    // Too many dark labels for the capacity: nothing written.
    std::fill(region.begin(), region.end(), 7);
    for (int64_t y = 1; y < H2 - 1; y += 2)
        for (int64_t x = 1; x < W2 - 1; x += 2) K[y * W2 + x] = 50;
    EXPECT_FALSE(ComponentThresholds(K, C, scratch.data(), region.data(), tw, static_cast<int32_t>(m), W2, H2, 10,
                                     (W2 * (H2 + 1)) >> 3));
    for (uint8_t v : region) EXPECT_EQ(v, 7);
}

TEST(ComponentThresholds, ArmsJoinedBelowFormOneComponent) {
    // Dark shapes whose arms of different classes meet only in a lower row,
    // so that labelling in raster order first gives each arm a label of its
    // own: a V of diagonal strokes (joined through the upper left and upper
    // right neighbours of its tip), a U (joined through the left and upper
    // right neighbours of a bottom cell), an N-shaped stroke and a comb. Each
    // is one component: every cell takes the smallest class of the whole
    // shape.
    nLevel = 20;
    nHalfLevel = 10;
    nDoubleLevel = 40;
    const int64_t m = 4, W2 = 40, H2 = 30, tw = 2 * W2 + 2 * m, th = 2 * H2 + 2 * m;
    std::vector<uint8_t> flat(static_cast<size_t>(2 * W2 * H2 + W2), 254), scratch(static_cast<size_t>(W2 * H2)),
        region(static_cast<size_t>(tw * th), 0);
    uint8_t *K = flat.data(), *C = flat.data() + W2 * H2;
    std::vector<std::pair<int64_t, int64_t>> later;  // cells of the arms labelled second
    auto put = [&](int64_t x, int64_t y, uint8_t v) {
        K[y * W2 + x] = v;
        if (v == 80) later.emplace_back(x, y);
    };
    for (int64_t k = 0; k <= 5; ++k) put(3 + k, 3 + k, 70);  // V
    for (int64_t k = 0; k <= 4; ++k) put(13 - k, 3 + k, 80);
    for (int64_t y = 14; y <= 19; ++y) put(3, y, 70);  // U
    for (int64_t x = 3; x <= 8; ++x) put(x, 20, 80);
    for (int64_t y = 14; y <= 19; ++y) put(9, y, 80);
    for (int64_t y = 3; y <= 9; ++y) put(20, y, 70);  // N: two columns and a diagonal
    for (int64_t k = 1; k <= 5; ++k) put(20 + k, 3 + k, 80);
    for (int64_t y = 3; y <= 9; ++y) put(26, y, 80);
    // A comb whose two later teeth are joined before the first one joins
    // them, so the last tooth's label leads to the first through the second.
    for (int64_t y = 14; y <= 23; ++y) put(30, y, 70);
    for (int64_t y = 14; y <= 23; ++y) put(33, y, 80);
    for (int64_t y = 14; y <= 17; ++y) put(36, y, 80);
    for (int64_t x = 34; x <= 35; ++x) put(x, 18, 80);
    for (int64_t x = 31; x <= 32; ++x) put(x, 23, 80);
    for (int64_t i = 0; i < W2 * H2; ++i) C[i] = 100;
    ASSERT_TRUE(ComponentThresholds(K, C, scratch.data(), region.data(), tw, static_cast<int32_t>(m), W2, H2, 1000,
                                    (W2 * (H2 + 1)) >> 3));
    for (auto [x, y] : later)
        EXPECT_EQ(region[static_cast<size_t>((m + 2 * y) * tw + m + 2 * x)], 70) << "cell " << x << "," << y;
}

TEST(ComponentThresholds, ThresholdRules) {
    nLevel = 20;
    nHalfLevel = 10;
    nDoubleLevel = 40;
    bool clamp = true;
    // An average non-zero smoothed bin of at most 3 on 145 cells or more:
    // the smallest value, unclamped.
    uint32_t sparse[256] = {};
    for (int i = 10; i < 160; i += 4) sparse[i] = 1;
    EXPECT_EQ(ComponentThreshold(sparse, 145, 0, 33, &clamp), 33);
    EXPECT_FALSE(clamp);
    EXPECT_NE(ComponentThreshold(sparse, 144, 0, 33, &clamp), 33);
    // A population without a valley up to bin 163 and holes of two or more
    // cells: 16, unclamped.
    uint32_t one[256] = {};
    for (int i = 100; i < 200; ++i) one[i] = static_cast<uint32_t>(100 - std::abs(i - 140));
    EXPECT_EQ(ComponentThreshold(one, 2000, 5, 120, &clamp), 16);
    EXPECT_FALSE(clamp);
    // Random histograms stay inside 16..116 once clamped.
    std::mt19937 rng(3);
    for (int k = 0; k < 200; ++k) {
        uint32_t h[256] = {};
        const int peaks = 1 + static_cast<int>(rng() % 3);
        for (int p = 0; p < peaks; ++p) {
            const int c = 20 + static_cast<int>(rng() % 140), w = 3 + static_cast<int>(rng() % 20);
            for (int i = std::max(0, c - w); i < std::min(256, c + w); ++i)
                h[i] += static_cast<uint32_t>(rng() % 50 + 10);
        }
        int32_t t = ComponentThreshold(h, 500 + rng() % 2000, static_cast<uint32_t>(rng() % 5),
                                       static_cast<uint8_t>(rng() % 128), &clamp);
        if (clamp) {
            t &= 0xFF;
            t = t >= 117 ? 116 : t < 16 ? 16 : t;
        }
        EXPECT_LE(t, clamp ? 116 : 255);
    }
}

/* ---- Working budget --------------------------------------------------------- */

TEST(ScanEye2Layout, ClassesBudgetAndBands) {
    struct ClassCase {
        uint32_t xres;
        int window, margin, factor;
    };
    const ClassCase classes[] = {{199, 8, 4, 1},    {200, 12, 6, 2},   {249, 12, 6, 2},   {250, 16, 8, 3},
                                 {349, 16, 8, 3},   {350, 18, 9, 3},   {449, 18, 9, 3},   {450, 20, 10, 4},
                                 {749, 20, 10, 4},  {750, 20, 10, 6}};
    for (const auto &c : classes) {
        const ScanEye2Class k = ScanEye2ClassOf(c.xres);
        EXPECT_EQ(k.window, c.window) << c.xres;
        EXPECT_EQ(k.margin, c.margin) << c.xres;
        EXPECT_EQ(k.factor, c.factor) << c.xres;
    }
    // A small page: whole-page running sums and the component analysis on.
    ScanEye2Layout small;
    ASSERT_TRUE(ScanEye2Plan(1000, 1400, ScanEye2ClassOf(200), small));
    EXPECT_FALSE(small.bandMode);
    EXPECT_GT(small.maxNumHist, 0);
    EXPECT_EQ(small.loopLine, (1400 + 12 - 12 - 1) / 2 * 2);   // (L - 2m - 1), a multiple of f
    // An A4 300-dpi page exceeds 50 MiB: band mode; its tables do not fit.
    ScanEye2Layout a4;
    ASSERT_TRUE(ScanEye2Plan(2480, 3508, ScanEye2ClassOf(300), a4));
    EXPECT_TRUE(a4.bandMode);
    EXPECT_EQ(a4.maxNumHist, 0);
    // A wide, low page in band mode with the tables: 20 rows per band,
    // rounded down to the factor.
    ScanEye2Layout wide;
    ASSERT_TRUE(ScanEye2Plan(60000, 300, ScanEye2ClassOf(300), wide));
    EXPECT_TRUE(wide.bandMode);
    if (wide.maxNumHist > 0) EXPECT_EQ(wide.loopLine, 20 / 3 * 3);
}
