// Edge maps and edge classes of the region-classifying threshold: the 3x3
// and 5x5 edge maps, the gradient steps and spreads with their vector
// kernels, the row classes, lone-edge removal, flat rectangles and the
// histogram thresholds, each against a plain loop written from its
// definition. The other stages are checked in test_region.cpp.
#include <array>
#include <random>
#include <set>
#include <vector>

#include "ThresholdTest.h"

using namespace scaneye;

namespace {

// The edge maps as defined, with separate maps and the maximum of the 5x5 map
// raised after every pixel.
void ReferenceEdgeMaps(const std::vector<uint8_t> &p, int64_t tw, int64_t th, const int64_t rc[4],
                       std::vector<uint8_t> &e3, std::vector<uint8_t> &e5, EdgeStats &st) {
    std::vector<uint16_t> E3(static_cast<size_t>(tw * th), 0), E5(E3.size(), 0);
    e3.assign(E3.size(), 0);
    e5.assign(E3.size(), 0);
    uint32_t M3 = 255, M5 = 255;
    auto P = [&](int64_t x, int64_t y) -> int { return p[static_cast<size_t>(y * tw + x)]; };
    for (int64_t y = rc[1]; y <= rc[3]; ++y)
        for (int64_t x = rc[0]; x < rc[2]; ++x) {
            auto c = [&](int64_t xx) { return P(xx, y - 1) + 2 * P(xx, y) + P(xx, y + 1); };
            auto r = [&](int64_t yy) { return P(x - 1, yy) + 2 * P(x, yy) + P(x + 1, yy); };
            const int Gx = c(x + 1) - c(x - 1), Gy = r(y + 1) - r(y - 1);
            auto add = [&](int64_t xx, int64_t yy, int v) {
                uint16_t &e = E3[static_cast<size_t>(yy * tw + xx)];
                e = static_cast<uint16_t>(e + v);
                M3 = std::max<uint32_t>(M3, e);
            };
            if (Gx < 0) add(x + 1, y, -Gx);
            else add(x - 1, y, Gx);
            if (Gy < 0) add(x, y + 1, -Gy);
            else add(x, y - 1, Gy);
            uint16_t &e = E3[static_cast<size_t>(y * tw + x)];
            e = static_cast<uint16_t>(std::abs(Gx) + std::abs(Gy) + std::abs(c(x) - c(x - 1)) +
                                      std::abs(r(y) - r(y - 1)));
            M3 = std::max<uint32_t>(M3, e);
            const int G5x = (P(x + 2, y - 2) + 2 * P(x + 2, y) + P(x + 2, y + 2)) -
                            (P(x - 2, y - 2) + 2 * P(x - 2, y) + P(x - 2, y + 2));
            const int G5y = (P(x - 2, y + 2) + 2 * P(x, y + 2) + P(x + 2, y + 2)) -
                            (P(x - 2, y - 2) + 2 * P(x, y - 2) + P(x + 2, y - 2));
            const int64_t dx = G5x < 0 ? 2 : -2, dy = G5y < 0 ? 2 : -2;
            const int64_t K = y * tw + x, V = (y + dy) * tw + x, Hh = y * tw + x + dx, D = (y + dy) * tw + x + dx;
            int64_t mm = p[V] < p[D] ? V : D;
            int64_t cell = p[K] < p[mm] ? K : mm;
            E5[cell] = static_cast<uint16_t>(E5[cell] + std::abs(G5y));
            mm = p[Hh] < p[D] ? Hh : D;
            cell = p[K] < p[mm] ? K : mm;
            E5[cell] = static_cast<uint16_t>(E5[cell] + std::abs(G5x));
            for (int64_t q : {K, Hh, V, D}) M5 = std::max<uint32_t>(M5, E5[q]);
        }
    for (int64_t y = rc[1]; y <= rc[3]; ++y)
        for (int64_t x = rc[0]; x < rc[2]; ++x) {
            const size_t i = static_cast<size_t>(y * tw + x);
            e3[i] = static_cast<uint8_t>(E3[i] * 255u / M3);
            e5[i] = static_cast<uint8_t>(E5[i] * 255u / M5);
            ++st.h3[e3[i]];
            ++st.h5[e5[i]];
            st.s3 += e3[i];
            st.s5 += e5[i];
        }
}

// Classification as defined, with a plain count of the 24 cells.
void ReferenceClassify(std::vector<uint8_t> &e3, const std::vector<uint8_t> &e5, const std::vector<uint8_t> &p,
                       int64_t tw, const int64_t rc[4], int T1, int T2) {
    for (int64_t y = rc[1]; y < rc[3]; ++y)
        for (int64_t x = rc[0]; x < rc[2]; ++x) {
            const size_t i = static_cast<size_t>(y * tw + x);
            const int v = e3[i];
            e3[i] = v < T1 ? (e5[i] >= T2 ? 129 : 254) : ((p[i] >= 128 && v <= T1 + 4) ? 254 : 77);
            const int64_t cx = x - 2, cy = y - 2;
            if (cx < rc[0] || cy < rc[1]) continue;
            if (!(e3[static_cast<size_t>(cy * tw + cx)] & 1)) continue;
            int others = 0;
            for (int64_t yy = y - 4; yy <= y; ++yy)
                for (int64_t xx = x - 4; xx <= x; ++xx)
                    if ((xx != cx || yy != cy) && (e3[static_cast<size_t>(yy * tw + xx)] & 1)) ++others;
            if (others <= 1) e3[static_cast<size_t>(cy * tw + cx)] = 254;
        }
}

}  // namespace

TEST(EdgeClasses, MapsAndClassesMatchTheirDefinitions) {
    std::mt19937 rng(11);
    const int64_t tw = 70, th = 60, m = 8;
    const int64_t rc[4] = {m, m, tw - m, th - m};
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<uint8_t> p(static_cast<size_t>(tw * th));
        for (auto &v : p) v = static_cast<uint8_t>(200 + rng() % 20);
        for (int k = 0; k < 40; ++k) {  // dark strokes
            const int64_t x = m + rng() % (tw - 2 * m - 6), y = m + rng() % (th - 2 * m - 6);
            for (int d = 0; d < 5; ++d) {
                const int64_t at = (y + (trial == 1 ? 0 : d)) * tw + x + (trial == 1 ? d : 0);
                p[static_cast<size_t>(at)] = static_cast<uint8_t>(20 + rng() % 60);
            }
        }
        p[static_cast<size_t>(30 * tw + 30)] = 128;
        for (bool vectors : {true, false}) {
            SCOPED_TRACE(vectors ? "vectors" : "scalar");
            std::vector<uint16_t> w16(2 * static_cast<size_t>(tw * th), 0), w16b(w16.size(), 0);
            EdgeStats st, rst;
            uint8_t *e3 = reinterpret_cast<uint8_t *>(w16.data()), *e5 = reinterpret_cast<uint8_t *>(w16b.data());
            qxCpuUseVectors(vectors);
            BuildEdgeMaps(p.data(), tw, th, rc, w16.data(), w16b.data(), e3, e5, st);
            qxCpuUseVectors(true);
            std::vector<uint8_t> r3, r5;
            ReferenceEdgeMaps(p, tw, th, rc, r3, r5, rst);
            EXPECT_EQ(std::vector<uint8_t>(e3, e3 + tw * th), r3);
            EXPECT_EQ(std::vector<uint8_t>(e5, e5 + tw * th), r5);
            EXPECT_EQ(st.s3, rst.s3);
            EXPECT_EQ(st.s5, rst.s5);
            EXPECT_EQ(std::vector<uint32_t>(st.h3, st.h3 + 256), std::vector<uint32_t>(rst.h3, rst.h3 + 256));
            const uint8_t T1 = static_cast<uint8_t>(20 + trial * 15), T2 = 30;
            ClassifyEdges(e3, e5, p.data(), tw, rc, T1, T2);
            ReferenceClassify(r3, r5, p, tw, rc, T1, T2);
            EXPECT_EQ(std::vector<uint8_t>(e3, e3 + tw * th), r3);
        }
    }
}

TEST(EdgeClasses, GradientStepsVectorAndScalar) {
    // The 3x3 and 5x5 gradients, their sides and the 5x5 cells from the
    // vector kernels against the scalar steps, on reduced images of few levels
    // (ties between the centre, the axis neighbour and the diagonal
    // everywhere), of three neighbouring levels (gradients of 0 and +-1) and
    // of any level, for runs around the 8-pixel SSE2 step and the 16-pixel
    // AVX2 one, and runs that take both and a scalar tail (25, 40); every 5x5
    // cell code and every 3x3 side must occur.
    std::mt19937 rng(14);
    const int64_t tw = 90, th = 9;
    for (int kind : {0, 1, 2})
        for (int64_t n : {1, 7, 8, 9, 15, 16, 17, 23, 25, 40, 80}) {
            std::vector<uint8_t> p(static_cast<size_t>(tw * th));
            const uint8_t levels[] = {0, 50, 51, 200, 255};
            for (auto &v : p)
                v = static_cast<uint8_t>(kind == 0 ? levels[rng() % 5] : kind == 1 ? 100 + rng() % 3 : rng());
            const int64_t i = 4 * tw + 3;
            struct Steps {
                std::vector<uint16_t> ay3, ax3, base, ay5, ax5;
                std::vector<uint8_t> sides, cy, cx;
                bool operator==(const Steps &o) const = default;
            } got[2];
            for (int pass = 0; pass < 2; ++pass) {
                Steps &st = got[pass];
                for (auto *v : {&st.ay3, &st.ax3, &st.base, &st.ay5, &st.ax5})
                    v->assign(static_cast<size_t>(n), 0xEEEE);
                for (auto *v : {&st.sides, &st.cy, &st.cx}) v->assign(static_cast<size_t>(n), 0xEE);
                qxCpuUseVectors(pass == 0);
                EdgeSteps3(p.data(), tw, i, n, st.ay3.data(), st.ax3.data(), st.base.data(), st.sides.data());
                EdgeSteps5(p.data(), tw, i, n, st.ay5.data(), st.ax5.data(), st.cy.data(), st.cx.data());
                qxCpuUseVectors(true);
            }
            EXPECT_TRUE(got[0] == got[1]) << "n " << n << ", image kind " << kind;
            if (n == 80) {
                std::set<int> codes;  // the choices 0 to 2 of both cells, the sides as 16 + sides
                for (int64_t k = 0; k < n; ++k)
                    for (uint8_t c : {got[1].cy[static_cast<size_t>(k)], got[1].cx[static_cast<size_t>(k)]})
                        codes.insert(c & 3), codes.insert(16 + (c & 12));
                EXPECT_EQ(codes.size(), 7u) << "cell choices and sides seen";
                EXPECT_EQ(std::set<uint8_t>(got[1].sides.begin(), got[1].sides.end()).size(), 4u) << "3x3 sides seen";
            }
        }
}

TEST(EdgeClasses, RowClassesVectorAndScalarAgainstTheRule) {
    // Classes of rows around the 16-pixel step with the 3x3 values at and
    // around T1 and T1 + 4, the 5x5 values around T2 and light and dark
    // pixels, for thresholds at both ends of the byte range and where
    // T1 + 4 passes 255.
    std::mt19937 rng(17);
    for (int T1 : {0, 1, 20, 127, 128, 250, 251, 252, 255})
        for (int T2 : {0, 30, 255})
            for (int64_t n : {5, 16, 37}) {
                std::vector<uint8_t> e3(static_cast<size_t>(n)), e5(e3.size()), p(e3.size());
                for (int64_t i = 0; i < n; ++i) {
                    const int near3[] = {T1 - 1, T1, T1 + 3, T1 + 4, T1 + 5, static_cast<int>(rng() % 256)};
                    e3[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(near3[rng() % 6], 0, 255));
                    e5[static_cast<size_t>(i)] =
                        static_cast<uint8_t>(std::clamp(T2 - 1 + static_cast<int>(rng() % 3), 0, 255));
                    p[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() % 2 ? 127 + rng() % 2 : rng());
                }
                std::vector<uint8_t> want(e3.size());
                for (size_t i = 0; i < want.size(); ++i)
                    want[i] = e3[i] < T1 ? (e5[i] >= T2 ? kEdgeWeak : kEdgeNone)
                                         : (p[i] >= 128 && e3[i] <= T1 + 4 ? kEdgeNone : kEdgeStrong);
                for (bool vectors : {true, false}) {
                    std::vector<uint8_t> got = e3;
                    qxCpuUseVectors(vectors);
                    EdgeClassRow(got.data(), e5.data(), p.data(), n, static_cast<uint8_t>(T1),
                                 static_cast<uint8_t>(T2));
                    qxCpuUseVectors(true);
                    ASSERT_EQ(got, want) << "T1 " << T1 << " T2 " << T2 << " n " << n << (vectors ? "" : ", scalar");
                }
            }
}

TEST(EdgeClasses, LoneEdgeRemovalAgainstTheBoxCount) {
    // Class maps of sparse to dense strong and weak edges in rectangles at
    // the map's corner and inside it: after the rows are classed, every
    // edge pixel in raster order (to three short of the rectangle's right
    // and bottom ends) with at most one other edge pixel in its 5 x 5 box
    // (clipped at the rectangle's left and top), as earlier removals left
    // the box, becomes background.
    std::mt19937 rng(23);
    const uint8_t T1 = 100, T2 = 30;
    for (const std::array<int64_t, 4> rc : {std::array<int64_t, 4>{0, 0, 21, 17}, {1, 2, 40, 30}, {5, 4, 37, 33}})
        for (int density : {4, 12, 30, 60}) {
            const int64_t tw = 44, th = 36;
            std::vector<uint8_t> e3(static_cast<size_t>(tw * th)), e5(e3.size()), p(e3.size());
            for (size_t i = 0; i < e3.size(); ++i) {
                const bool edge = static_cast<int>(rng() % 100) < density;
                e3[i] = static_cast<uint8_t>(edge && rng() % 2 ? T1 + 10 + rng() % 100 : rng() % T1);
                e5[i] = static_cast<uint8_t>(edge ? T2 + rng() % 50 : rng() % T2);
                p[i] = static_cast<uint8_t>(rng() % 128);
            }
            const int64_t left = rc[0], top = rc[1], right = rc[2], bottom = rc[3];
            std::vector<uint8_t> want = e3;
            for (int64_t y = top; y < bottom; ++y)
                EdgeClassRow(want.data() + y * tw + left, e5.data() + y * tw + left, p.data() + y * tw + left,
                             right - left, T1, T2);
            int removed = 0;
            for (int64_t cy = top; cy + 3 <= bottom; ++cy)
                for (int64_t cx = left; cx + 3 <= right; ++cx) {
                    if (!(want[static_cast<size_t>(cy * tw + cx)] & 1)) continue;
                    int box = 0;
                    for (int64_t y = std::max(top, cy - 2); y <= cy + 2; ++y)
                        for (int64_t x = std::max(left, cx - 2); x <= cx + 2; ++x)
                            box += want[static_cast<size_t>(y * tw + x)] & 1;
                    if (box <= 2) {
                        want[static_cast<size_t>(cy * tw + cx)] = kEdgeNone;
                        ++removed;
                    }
                }
            ASSERT_TRUE(ClassifyEdges(e3.data(), e5.data(), p.data(), tw, rc.data(), T1, T2));
            ASSERT_EQ(e3, want) << "rectangle " << left << "," << top << " density " << density << " removed "
                                << removed;
        }
}

TEST(EdgeClasses, FlatRectangleAndWorkedClasses) {
    const int64_t tw = 30, th = 30;
    const int64_t rc[4] = {6, 6, 24, 24};
    std::vector<uint8_t> p(static_cast<size_t>(tw * th), 180);
    std::vector<uint16_t> E3(static_cast<size_t>(tw * th), 0), E5(E3.size(), 0);
    std::vector<uint8_t> e3(E3.size()), e5(E3.size());
    EdgeStats st;
    BuildEdgeMaps(p.data(), tw, th, rc, E3.data(), E5.data(), e3.data(), e5.data(), st);
    for (uint8_t v : e3) EXPECT_EQ(v, 0);
    EXPECT_EQ(st.h3[0], 18u * 19u);
    ClassifyEdges(e3.data(), e5.data(), p.data(), tw, rc, 10, 10);
    for (int64_t y = 6; y < 24; ++y)
        for (int64_t x = 6; x < 24; ++x) EXPECT_EQ(e3[static_cast<size_t>(y * tw + x)], kEdgeNone);
    // At e3 = T1 and e3 <= T1 + 4: background for a reduced pixel of 128,
    // strong edge for 127 (a pixel with enough flagged neighbours survives).
    for (int pv : {128, 127}) {
        std::fill(e3.begin(), e3.end(), 0);
        std::fill(e5.begin(), e5.end(), 0);
        std::fill(p.begin(), p.end(), 200);
        for (int64_t y = 10; y < 14; ++y)
            for (int64_t x = 10; x < 14; ++x) {
                e3[static_cast<size_t>(y * tw + x)] = 50;
                p[static_cast<size_t>(y * tw + x)] = static_cast<uint8_t>(pv);
            }
        ClassifyEdges(e3.data(), e5.data(), p.data(), tw, rc, 50, 10);
        EXPECT_EQ(e3[static_cast<size_t>(11 * tw + 11)], pv == 128 ? kEdgeNone : kEdgeStrong);
    }
    // A lone flagged pixel becomes background.
    std::fill(e3.begin(), e3.end(), 0);
    std::fill(p.begin(), p.end(), 200);
    e3[static_cast<size_t>(15 * tw + 15)] = 90;
    ClassifyEdges(e3.data(), e5.data(), p.data(), tw, rc, 50, 10);
    EXPECT_EQ(e3[static_cast<size_t>(15 * tw + 15)], kEdgeNone);
}

TEST(EdgeClasses, HistogramThresholds) {
    const int64_t rc[4] = {10, 10, 110, 99};  // N = 110 * 100 = 11000
    // Empty histogram: one smoothing pass, the peak at bin 3, and bin 4 is
    // already below a = 66 and below its successor + b.
    uint32_t h[256] = {};
    EXPECT_EQ(EdgeHistogramThreshold(h, 1, rc, false), 4);
    // A descent that never falls below a: 254.
    uint32_t high[256];
    for (int i = 0; i < 256; ++i) high[i] = 1000;
    high[50] = 5000;
    EXPECT_EQ(EdgeHistogramThreshold(high, 1, rc, false), 254);
    // A peak at 40 falling to 0 by 60: the first valley level.
    uint32_t g[256] = {};
    for (int i = 20; i <= 60; ++i) g[i] = static_cast<uint32_t>(std::max(0, 2000 - 100 * std::abs(i - 40)));
    const uint8_t T = EdgeHistogramThreshold(g, 11000, rc, false);  // mean 2
    EXPECT_GT(T, 40);
    EXPECT_LT(T, 70);
}
