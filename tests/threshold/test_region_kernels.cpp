// Row kernels of the region-classifying threshold, vector and scalar,
// against plain loops written from their definitions: the final local-mean
// pass's lone-black checks, edge-run decisions, edge-run ends, window sums
// and column sums, the reduced image's block means, the paper histogram's
// band scans, the edge maps' 3x3 spreads, maxima and 8-bit levels, the edge
// classes' column counts and the component map's pattern smoothing.
#include <random>

#include "ThresholdTest.h"

using namespace scaneye;

TEST(LocalMeanPass, LoneBlackCheckVectorAndScalarAgainstTheRule) {
    // Rows of sparse and dense black decisions, with a black beside each of
    // the eight neighbour places of a black, checked row after row over
    // column ranges around the 16-column step: a black whose eight
    // neighbours are white (the rows above as their checks left them, its
    // own row and the row below as they were) turns 255, nothing else and
    // nothing outside the range changes.
    std::mt19937 rng(11);
    for (int64_t W : {20, 33, 48, 71, 130})
        for (int density : {3, 12, 40}) {
            const int64_t H = 9;
            std::vector<uint8_t> img(static_cast<size_t>(W * H));
            for (auto &v : img)
                v = static_cast<uint8_t>(static_cast<int>(rng() % 100) < density ? rng() % 128 : 128 + rng() % 128);
            const int64_t around[] = {-W - 1, -W, -W + 1, -1, 1, W - 1, W, W + 1};
            for (int k = 0; k < 8; ++k) {  // a black and one black neighbour on white
                const int64_t i = (1 + k % (H - 2)) * W + 2 + (k * 5) % (W - 4);
                for (int64_t d : around) img[static_cast<size_t>(i + d)] = 200;
                img[static_cast<size_t>(i)] = img[static_cast<size_t>(i + around[k])] = 10;
            }
            for (const auto &[x0, x1] : {std::pair<int64_t, int64_t>{1, W - 1}, {3, W - 2}, {1, 17}, {2, 2}}) {
                std::vector<uint8_t> want = img;
                int cleared = 0;
                for (int64_t y = 1; y + 1 < H; ++y)
                    for (int64_t x = x0; x < x1; ++x) {
                        const int64_t i = y * W + x;
                        bool lone = img[static_cast<size_t>(i)] < 128;
                        for (int64_t d : around)
                            lone = lone && (d < -1 ? want : img)[static_cast<size_t>(i + d)] >= 128;
                        if (lone) want[static_cast<size_t>(i)] = 255, ++cleared;
                    }
                for (bool vectors : {true, false}) {
                    std::vector<uint8_t> got = img;
                    qxCpuUseVectors(vectors);
                    for (int64_t y = 1; y + 1 < H; ++y) ClearLoneBlack(got.data() + y * W, W, x0, x1);
                    qxCpuUseVectors(true);
                    ASSERT_EQ(got, want) << "width " << W << " density " << density << " cols " << x0 << ".." << x1
                                         << (vectors ? "" : ", scalar");
                }
                if (x1 - x0 > 40 && density == 12) EXPECT_GT(cleared, 0) << "width " << W;
            }
        }
}

TEST(LocalMeanPass, EdgeRunDecisionsVectorAndScalarAgainstTheRule) {
    // Runs of edge pixels of every length up to past two vector steps, from
    // every phase of the reduced pixel, for the reduction factors, at dynamic
    // levels across the range, with tables of other slopes (which the kernel
    // leaves to the scalar path) and falling tables. The window sums sit on
    // and beside multiples of the area, so that a mean one off shows, and
    // the reduced row ends right after the run, so that the kernel must stop
    // where its reads would leave it. With pixels after the run that have
    // their sums and are decided later, nothing past them may be written.
    std::mt19937 rng(21);
    const uint8_t regions[] = {255, 127, 0, 60, 96, 200, 253};
    const uint8_t edges[] = {kEdgeStrong, kEdgeWeak, 0, 78};
    struct Tables {
        int level;
        bool slopes;   // tables built from the slopes passed
        bool falling;  // a table that falls somewhere
    };
    const Tables tables[] = {{0, true, false},   {20, true, false},  {50, true, false},
                             {255, true, false}, {20, false, false}, {20, false, true}};
    for (const Tables &tb : tables)
        for (int64_t f : {1, 2, 3, 4, 6})
            for (int64_t B : {8, 20}) {
                uint8_t strong[256], weak[256];
                BuildLocalMeanTables(tb.level, strong, weak);
                float a = 0, b = 0;
                LocalMeanSlopes(tb.level, a, b);
                if (!tb.slopes) a = b = 0.5f;
                if (tb.falling) strong[200] = 3;
                const uint32_t area = static_cast<uint32_t>(B * B);
                EdgeRunRule rule;
                BuildEdgeRunRule(rule, strong, weak, a, b, f, area);
                ASSERT_EQ(rule.vectors, tb.slopes) << "level " << tb.level;
                for (int64_t n = 1; n <= 40; ++n)
                    for (int64_t x = 0; x < 2 * f; ++x) {
                        const int64_t to = x + n, tw = (to - 1) / f + 1 + (n % 3 == 0 ? 0 : 16);
                        std::vector<uint8_t> g(static_cast<size_t>(to + 32)), region(static_cast<size_t>(tw)),
                            edge(region.size());
                        std::vector<uint32_t> w(static_cast<size_t>(n + 16));
                        for (auto &v : g) v = static_cast<uint8_t>(rng());
                        for (auto &v : region) v = regions[rng() % std::size(regions)];
                        for (auto &v : edge) v = edges[rng() % std::size(edges)];
                        for (auto &v : w) {
                            const uint32_t k = rng() % 256;
                            v = rng() % 4 ? k * area + (rng() % 2 ? 0 : area - 1) : rng() % (255 * area + 1);
                            v = std::min(v, 255 * area);
                        }
                        std::vector<uint8_t> want(static_cast<size_t>(to + 32), 0xEE);
                        for (int64_t i = x; i < to; ++i) {
                            const int p = g[static_cast<size_t>(i)], r = region[static_cast<size_t>(i / f)];
                            const uint8_t *table = edge[static_cast<size_t>(i / f)] == kEdgeStrong ? strong : weak;
                            const int cut = r == 127 ? 96 : r;
                            const uint8_t white = r == 255 ? 255 : p >= cut ? 129 : 32;
                            want[static_cast<size_t>(i)] = p < table[w[static_cast<size_t>(i - x)] / area] ? 0 : white;
                        }
                        const auto where = [&](const char *path) {
                            return "level " + std::to_string(tb.level) + (tb.slopes ? "" : " other slopes") +
                                   (tb.falling ? " falling" : "") + " f " + std::to_string(f) + " B " +
                                   std::to_string(B) + " pixels " + std::to_string(x) + ".." + std::to_string(to) +
                                   ", " + path;
                        };
                        for (bool vectors : {true, false})
                            for (int64_t later : {0, 7, 16}) {
                                std::vector<uint8_t> got(want.size(), 0xEE);
                                qxCpuUseVectors(vectors);
                                DecideEdgeRun(rule, g.data(), w.data(), region.data(), edge.data(), tw, x, to,
                                              to + later, got.data());
                                qxCpuUseVectors(true);
                                std::copy(got.begin() + to, got.begin() + to + later, want.begin() + to);
                                ASSERT_EQ(got, want) << where(vectors ? "dispatched" : "scalar") << " later " << later;
                                std::fill(want.begin() + to, want.begin() + to + later, 0xEE);
                            }
                        // Each kernel on its own, on the blocks of sixteen
                        // whose reduced bytes can be read: those pixels as the
                        // rule has them and nothing else written.
                        using Kernel = void (*)(const EdgeRunRule &, const uint8_t *, const uint32_t *, const uint8_t *,
                                                const uint8_t *, int64_t, int64_t, uint8_t *);
                        const std::pair<const char *, Kernel> kernels[] = {
                            {"SSSE3", qxCpuHas(QXCpu::SSSE3) ? DecideEdgeBlocksSsse3 : nullptr},
                            {"AVX2", qxCpuHas(QXCpu::AVX2) ? DecideEdgeBlocksAvx2 : nullptr}};
                        int64_t blocks = 0;
                        while (blocks < n / 16 && (x + 16 * blocks) / f + 16 <= tw) ++blocks;
                        for (const auto &[name, kernel] : kernels) {
                            if (kernel == nullptr || !rule.vectors) continue;
                            std::vector<uint8_t> got(want.size(), 0xEE), part(want.size(), 0xEE);
                            kernel(rule, g.data(), w.data(), region.data(), edge.data(), x, blocks, got.data());
                            std::copy(want.begin() + x, want.begin() + x + 16 * blocks, part.begin() + x);
                            ASSERT_EQ(got, part) << where(name);
                        }
                    }
            }
}

TEST(LocalMeanPass, EdgeRunLengthsVectorAndScalarAgainstTheRule) {
    // Rows of reduced pixels inside the paper with edge classes, cut by one
    // pixel outside the paper, unclassified or without an edge at every
    // place (or by none), with values one beside the stopping ones around.
    std::mt19937 rng(22);
    struct Stop {
        uint8_t region, edge;
    };
    const Stop stops[] = {{128, kEdgeStrong}, {254, kEdgeWeak}, {60, kEdgeNone}};
    for (int64_t n = 0; n <= 40; ++n)
        for (int64_t at = 0; at <= n; ++at)
            for (const Stop &st : stops) {
                std::vector<uint8_t> region(static_cast<size_t>(n) + 1), edge(region.size());
                for (size_t i = 0; i < region.size(); ++i) {
                    const uint8_t near[] = {127, 129, 253, 255, 0, 2, 126};
                    region[i] = near[rng() % std::size(near)];
                    const uint8_t classes[] = {kEdgeStrong, kEdgeWeak, 0, 252, kEdgeNone - 1, 255};
                    edge[i] = classes[rng() % std::size(classes)];
                }
                region[static_cast<size_t>(at)] = st.region;
                edge[static_cast<size_t>(at)] = st.edge;
                for (bool vectors : {true, false}) {
                    qxCpuUseVectors(vectors);
                    const int64_t got = EdgeRunLength(region.data(), edge.data(), n);
                    qxCpuUseVectors(true);
                    ASSERT_EQ(got, at) << "n " << n << " stop " << int{st.region} << "/" << int{st.edge}
                                       << (vectors ? "" : ", scalar");
                }
            }
}

TEST(LocalMeanPass, WindowSumsVectorAndScalarAgainstTheSums) {
    // Window sums of runs of every length up to past two vector steps, for
    // the window widths of the resolution classes, on column sums near the
    // 32-bit limit so that the running differences wrap.
    std::mt19937 rng(12);
    for (int64_t B : {8, 12, 16, 18, 20})
        for (int64_t n = 1; n <= 13; ++n)
            for (bool vectors : {true, false}) {
                std::vector<uint32_t> col(static_cast<size_t>(n + B + 1));
                for (auto &v : col) v = rng() % 3 ? rng() % 8200 : 0x7FFFFFF0u + rng() % 64;
                std::vector<uint32_t> w(static_cast<size_t>(n) + 1, 0xDEADBEEFu);
                qxCpuUseVectors(vectors);
                WindowSums(col.data(), B, n, w.data());
                qxCpuUseVectors(true);
                for (int64_t j = 0; j < n; ++j) {
                    uint32_t s = 0;
                    for (int64_t c = j + 1; c <= j + B; ++c) s += col[static_cast<size_t>(c)];
                    ASSERT_EQ(w[static_cast<size_t>(j)], s)
                        << "B " << B << " n " << n << " at " << j << (vectors ? "" : ", scalar");
                }
                EXPECT_EQ(w[static_cast<size_t>(n)], 0xDEADBEEFu) << "wrote past the run";
            }
}

TEST(LocalMeanPass, ColumnSumsSlideWithEachKernelAgainstTheRule) {
    // Column sums plus one row and minus another (either missing), by the
    // dispatcher with vectors on and off and by each kernel on its own, on
    // rows around the 16-column step, from sums near 0 (so that a wrong
    // sign extension shows) and near the 32-bit limit.
    std::mt19937 rng(15);
    const bool avx2 = qxCpuHas(QXCpu::AVX2);
    for (int64_t n : {0, 7, 15, 16, 17, 33, 100})
        for (int rows = 0; rows < 3; ++rows) {
            std::vector<uint8_t> add(static_cast<size_t>(n)), sub(add.size());
            for (auto &v : add) v = static_cast<uint8_t>(rng());
            for (auto &v : sub) v = static_cast<uint8_t>(rng() % 2 ? 255 : rng());
            const uint8_t *pa = rows == 2 ? nullptr : add.data(), *ps = rows == 1 ? nullptr : sub.data();
            std::vector<uint32_t> start(static_cast<size_t>(n) + 1, 0xC0FFEEu);
            for (int64_t c = 0; c < n; ++c) start[static_cast<size_t>(c)] = c % 3 ? 255 + rng() % 1000 : 0xFFFFFF00u;
            std::vector<uint32_t> want = start;
            for (int64_t c = 0; c < n; ++c) want[static_cast<size_t>(c)] += (pa ? pa[c] : 0u) - (ps ? ps[c] : 0u);
            for (int way = 0; way < 4; ++way) {
                if (way == 3 && !avx2) continue;
                std::vector<uint32_t> got = start;
                int64_t done = n;
                if (way < 2) {
                    qxCpuUseVectors(way == 0);
                    SlideColumnSums(got.data(), pa, ps, n);
                    qxCpuUseVectors(true);
                } else {
                    done = way == 2 ? SlideColumnSumsSse2(got.data(), pa, ps, n)
                                    : SlideColumnSumsAvx2(got.data(), pa, ps, n);
                    EXPECT_EQ(done, n / 16 * 16) << "n " << n;
                    std::copy(want.begin() + done, want.end(), got.begin() + done);
                }
                ASSERT_EQ(got, want) << "n " << n << " rows " << rows << " way " << way;
            }
        }
}

TEST(RegionAnalysis, ReducedImageVectorAndScalarAgainstBlockMeans) {
    // The padded page and the reduced image of gray, 24-bit and 32-bit pages
    // (ARGB and RGBA) of widths that leave columns over, by luminance and by
    // one channel, for the reduction factors, with vectors on and off: every
    // page value is the pixel's luminance or channel byte, every reduced
    // value the floor of its block's mean, both padded with m copies.
    std::mt19937 rng(16);
    const int64_t m = 4, H = 23;
    for (int bits : {8, 24, 32})
        for (bool argb : {false, true}) {
            if (argb && bits != 32) continue;
            for (int channel : {0, 2})
                for (int f : {2, 3, 4, 6})
                    for (int64_t W : {37, 50}) {
                        const int bytes = bits / 8, offset = argb ? 1 : 0;
                        NIDATA ni = thrtest::Record(static_cast<int>(W), static_cast<int>(H), bits, 300, 0, argb);
                        std::vector<uint8_t> src(static_cast<size_t>(W * H * bytes));
                        for (auto &v : src) v = static_cast<uint8_t>(rng());
                        const int64_t P = W + 2 * m, Wr = W / f, Wp = Wr + 2 * m;
                        auto value = [&](int64_t x, int64_t y) {
                            const uint8_t *q = src.data() + (y * W + x) * bytes + offset;
                            if (bytes == 1) return static_cast<int>(q[-offset]);
                            return channel ? q[channel - 1] : (3 * q[0] + 6 * q[1] + q[2]) / 10;
                        };
                        std::vector<uint8_t> wantPage(static_cast<size_t>(P * H)),
                            wantRed(static_cast<size_t>(Wp * (H / f)), 0x5A);
                        for (int64_t y = 0; y < H; ++y)
                            for (int64_t x = 0; x < P; ++x)
                                wantPage[static_cast<size_t>(y * P + x)] =
                                    static_cast<uint8_t>(value(std::clamp<int64_t>(x - m, 0, W - 1), y));
                        for (int64_t r = 0; r < H / f; ++r)
                            for (int64_t c = 0; c < Wp; ++c) {
                                const int64_t cc = std::clamp<int64_t>(c - m, 0, Wr - 1);
                                int sum = 0;
                                for (int64_t y = r * f; y < (r + 1) * f; ++y)
                                    for (int64_t x = cc * f; x < (cc + 1) * f; ++x) sum += value(x, y);
                                wantRed[static_cast<size_t>(r * Wp + c)] = static_cast<uint8_t>(sum / (f * f));
                            }
                        for (bool vectors : {true, false}) {
                            std::vector<uint8_t> page(wantPage.size()), red(wantRed.size(), 0x5A);
                            qxCpuUseVectors(vectors);
                            ASSERT_TRUE(ReduceImageN(page.data(), src.data(), red.data(), Wp, H, W,
                                                     static_cast<int32_t>(m), &ni, channel, 0, f));
                            qxCpuUseVectors(true);
                            const std::string what = "bits " + std::to_string(bits) + (argb ? " argb" : "") +
                                                     " channel " + std::to_string(channel) + " f " + std::to_string(f) +
                                                     " W " + std::to_string(W) + (vectors ? "" : ", scalar");
                            ASSERT_EQ(page, wantPage) << what;
                            ASSERT_EQ(red, wantRed) << what;
                        }
                    }
        }
}

TEST(RegionAnalysis, BandRunsVectorAndScalarAgainstTheScan) {
    // Runs of bytes inside a band from either end, the first byte outside
    // the band at every place of rows around the 16-byte step, for bands at
    // both ends of the byte range, one value wide, the whole range and
    // empty (low above high).
    std::mt19937 rng(13);
    const std::pair<int, int> bands[] = {{0, 255}, {0, 10}, {245, 255}, {100, 120}, {128, 128}, {120, 100}};
    for (const auto &[lo, hi] : bands)
        for (int64_t n : {0, 1, 15, 16, 17, 40})
            for (int64_t out = 0; out <= n; ++out) {
                std::vector<uint8_t> row(static_cast<size_t>(n));
                const auto inside = [&](int v) { return v >= lo && v <= hi; };
                for (int64_t i = 0; i < n; ++i) {
                    int v = lo + static_cast<int>(rng() % static_cast<uint32_t>(std::max(hi - lo + 1, 1)));
                    // Outside bytes at `out` from the start and at another place
                    // from the end.
                    if (i == out || n - 1 - i == (out * 7 + 3) % (n + 1))
                        v = inside(lo - 1) || lo == 0 ? (hi + 1) & 0xFF : lo - 1;
                    row[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
                }
                int64_t head = 0, tail = 0;
                while (head < n && inside(row[static_cast<size_t>(head)])) ++head;
                while (tail < n && inside(row[static_cast<size_t>(n - 1 - tail)])) ++tail;
                for (bool vectors : {true, false}) {
                    qxCpuUseVectors(vectors);
                    const int64_t gotHead =
                        InBandRun(row.data(), n, static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
                    const int64_t gotTail =
                        InBandRunBack(row.data(), n, static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
                    qxCpuUseVectors(true);
                    ASSERT_EQ(gotHead, head)
                        << "band " << lo << ".." << hi << " n " << n << " out " << out << (vectors ? "" : ", scalar");
                    ASSERT_EQ(gotTail, tail)
                        << "band " << lo << ".." << hi << " n " << n << " out " << out << (vectors ? "" : ", scalar");
                }
            }
}

TEST(EdgeClasses, LevelsVectorAndScalarAgainstTheRule) {
    // Rows of 16-bit cells up to their divisor, mostly 0, with the values on
    // and just below each level step, levelled over themselves (the 3x3 map)
    // and into a separate row (the 5x5 map), in two calls counted into one
    // set of histograms, with vectors on and off: every
    // level is floor(E * 255 / d), every level is counted in its bin and
    // added to the sum, and nothing past the row changes.
    std::mt19937 rng(17);
    const uint32_t divisors[] = {255, 256, 1000, 4097, 18360, 65535};
    for (int di = 0; di < 6; ++di)
        for (int64_t n : {0, 1, 15, 16, 17, 33, 70, 300}) {
            const uint32_t d3 = divisors[di], d5 = divisors[(di + 2) % 6];
            std::vector<uint16_t> E3(static_cast<size_t>(n) + 8), E5(static_cast<size_t>(n) + 8);
            for (size_t j = 0; j < E3.size(); ++j) {
                auto pick = [&](uint32_t d) -> uint16_t {
                    const uint32_t k = 1 + rng() % 255, step = static_cast<uint32_t>((uint64_t{k} * d + 254) / 255);
                    switch (rng() % 6) {
                    case 0: return static_cast<uint16_t>(step);
                    case 1: return static_cast<uint16_t>(step - 1);
                    case 2: return static_cast<uint16_t>(rng() % (d + 1));
                    case 3: return static_cast<uint16_t>(d);
                    default: return 0;
                    }
                };
                E3[j] = pick(d3);
                E5[j] = pick(d5);
            }
            EdgeStats want;
            std::vector<uint8_t> want3(static_cast<size_t>(n)), want5(static_cast<size_t>(n));
            for (int64_t j = 0; j < n; ++j) {
                want3[static_cast<size_t>(j)] = static_cast<uint8_t>(uint64_t{E3[static_cast<size_t>(j)]} * 255 / d3);
                want5[static_cast<size_t>(j)] = static_cast<uint8_t>(uint64_t{E5[static_cast<size_t>(j)]} * 255 / d5);
                ++want.h3[want3[static_cast<size_t>(j)]];
                ++want.h5[want5[static_cast<size_t>(j)]];
                want.s3 += want3[static_cast<size_t>(j)];
                want.s5 += want5[static_cast<size_t>(j)];
            }
            for (bool vectors : {true, false}) {
                std::vector<uint16_t> in3 = E3;
                std::vector<uint8_t> out5(static_cast<size_t>(n) + 8, 0x5A);
                uint8_t *e3 = reinterpret_cast<uint8_t *>(in3.data());
                EdgeStats got;
                qxCpuUseVectors(vectors);
                // Two calls into one count, as a map is done row by row.
                const int64_t h = n / 3;
                EdgeLevels(in3.data(), E5.data(), e3, out5.data(), h, d3, d5, got);
                EdgeLevels(in3.data() + h, E5.data() + h, e3 + h, out5.data() + h, n - h, d3, d5, got);
                qxCpuUseVectors(true);
                const std::string what = "d " + std::to_string(d3) + "/" + std::to_string(d5) + " n " +
                                         std::to_string(n) + (vectors ? "" : ", scalar");
                ASSERT_EQ(std::vector<uint8_t>(e3, e3 + n), want3) << what;
                ASSERT_EQ(std::vector<uint8_t>(out5.begin(), out5.begin() + n), want5) << what;
                for (size_t j = static_cast<size_t>(n); j < out5.size(); ++j) ASSERT_EQ(out5[j], 0x5A) << what;
                for (size_t j = static_cast<size_t>(n); j < in3.size(); ++j) ASSERT_EQ(in3[j], E3[j]) << what;
                ASSERT_EQ(got.s3, want.s3) << what;
                ASSERT_EQ(got.s5, want.s5) << what;
                for (int v = 0; v < 256; ++v) {
                    ASSERT_EQ(got.h3[v], want.h3[v]) << what << " bin " << v;
                    ASSERT_EQ(got.h5[v], want.h5[v]) << what << " bin " << v;
                }
            }
        }
}

TEST(EdgeClasses, SpreadsVectorAndScalarAgainstThePixelOrder) {
    // Steps of three rows with random strengths up to their largest values
    // and random sides, and rows past the rectangle as zeros. The rule: the
    // pixels of the row above spread downwards, then the row's pixels in
    // order spread to their left or right neighbour and set their own
    // strength, then the row below spreads upwards; a cell ends with its sum
    // and the largest value any cell of the row held is returned. Rows of
    // lengths around the 8-cell SSE2 step and the 16-cell AVX2 one, and both
    // with a tail (25, 40), with and without the rows around.
    std::mt19937 rng(23);
    struct Row {
        std::vector<uint16_t> ay, ax, base;
        std::vector<uint8_t> sides;
        EdgeStepRow view() { return {ay.data() + 1, ax.data() + 1, base.data() + 1, sides.data() + 1}; }
    };
    // Own strengths: small (the spreads from the left and above then hold the
    // largest values), any, or at their largest.
    auto make = [&](int64_t n, bool zero, int strengths) {
        Row r;
        const size_t w = static_cast<size_t>(n) + 2;
        r.ay.assign(w, 0), r.ax.assign(w, 0), r.base.assign(w, 0), r.sides.assign(w, 0);
        for (size_t j = 1; j + 1 < w && !zero; ++j) {
            const bool top = rng() % 5 == 0;  // the largest strengths
            r.ay[j] = static_cast<uint16_t>(top ? 1020 : rng() % 1021);
            r.ax[j] = static_cast<uint16_t>(top ? 1020 : rng() % 1021);
            r.base[j] = static_cast<uint16_t>(strengths == 0 ? rng() % 300 : strengths == 1 ? rng() % 4081 : 4080);
            r.sides[j] = static_cast<uint8_t>(rng() % 4);
        }
        for (size_t j : {size_t{0}, w - 1}) r.sides[j] = static_cast<uint8_t>(rng() % 4);
        return r;
    };
    for (int64_t n : {1, 2, 7, 8, 9, 15, 16, 17, 25, 40})
        for (int around = 0; around < 4; ++around)
            for (int trial = 0; trial < 3; ++trial) {
                Row up = make(n, around & 1, trial), mid = make(n, false, trial), down = make(n, around & 2, trial);
                std::vector<uint32_t> cell(static_cast<size_t>(n), 0);
                uint32_t most = 0;
                auto add = [&](int64_t j, uint32_t v) {
                    if (j < 0 || j >= n) return;
                    cell[static_cast<size_t>(j)] += v;
                    most = std::max(most, cell[static_cast<size_t>(j)]);
                };
                for (int64_t j = 0; j < n; ++j)
                    if (up.sides[static_cast<size_t>(j + 1)] & kStep3Down) add(j, up.ay[static_cast<size_t>(j + 1)]);
                for (int64_t j = 0; j < n; ++j) {
                    const size_t k = static_cast<size_t>(j + 1);
                    add(mid.sides[k] & kStep3Right ? j + 1 : j - 1, mid.ax[k]);
                    cell[static_cast<size_t>(j)] = mid.base[k];
                    most = std::max<uint32_t>(most, mid.base[k]);
                }
                for (int64_t j = 0; j < n; ++j)
                    if (!(down.sides[static_cast<size_t>(j + 1)] & kStep3Down))
                        add(j, down.ay[static_cast<size_t>(j + 1)]);
                for (bool vectors : {true, false}) {
                    std::vector<uint16_t> E(static_cast<size_t>(n) + 2, 0x5A5A);
                    qxCpuUseVectors(vectors);
                    const uint32_t held = EdgeSpreads3(up.view(), mid.view(), down.view(), n, E.data() + 1);
                    qxCpuUseVectors(true);
                    const std::string what =
                        "n " + std::to_string(n) + " around " + std::to_string(around) + (vectors ? "" : ", scalar");
                    EXPECT_EQ(held, most) << what;
                    for (int64_t j = 0; j < n; ++j)
                        ASSERT_EQ(E[static_cast<size_t>(j + 1)], cell[static_cast<size_t>(j)]) << what << " cell " << j;
                    EXPECT_EQ(E.front(), 0x5A5A) << what;
                    EXPECT_EQ(E.back(), 0x5A5A) << what;
                }
            }
}

TEST(EdgeClasses, CellMaximumVectorAndScalar) {
    // Rows of lengths around the 8-cell step whose largest value lies at
    // each place in turn, below and above 2^15, and rows of zeros.
    std::mt19937 rng(29);
    for (int64_t n : {0, 1, 7, 8, 9, 16, 23, 40})
        for (uint32_t top : {0u, 1u, 18360u, 32767u, 32768u, 65535u})
            for (int64_t at = 0; at < std::max<int64_t>(n, 1); ++at) {
                std::vector<uint16_t> E(static_cast<size_t>(n) + 1, 65535);  // one past the row
                for (int64_t j = 0; j < n; ++j)
                    E[static_cast<size_t>(j)] = static_cast<uint16_t>(rng() % (top + 1) / 2);
                if (n > 0) E[static_cast<size_t>(at)] = static_cast<uint16_t>(top);
                for (bool vectors : {true, false}) {
                    qxCpuUseVectors(vectors);
                    const uint32_t got = CellMax(E.data(), n);
                    qxCpuUseVectors(true);
                    ASSERT_EQ(got, n > 0 ? top : 0u)
                        << "n " << n << " top " << top << " at " << at << (vectors ? "" : ", scalar");
                }
            }
}

TEST(EdgeClasses, ColumnCountsVectorAndScalarAgainstTheRule) {
    // Rows of the three classes and of other odd and even bytes, on counts
    // from 0 to 5: each count gains the low bit of its new cell and loses
    // that of its old one; nothing past the row changes.
    std::mt19937 rng(31);
    const uint8_t classes[] = {kEdgeStrong, kEdgeWeak, kEdgeNone, 0, 1, 255};
    for (int64_t n : {0, 1, 15, 16, 17, 31, 32, 33, 70}) {
        std::vector<uint8_t> row(static_cast<size_t>(n)), gone(static_cast<size_t>(n));
        std::vector<int> start(static_cast<size_t>(n) + 4);
        for (auto &v : row) v = classes[rng() % 6];
        for (auto &v : gone) v = classes[rng() % 6];
        for (auto &v : start) v = static_cast<int>(rng() % 6);
        std::vector<int> want = start;
        for (size_t x = 0; x < row.size(); ++x) want[x] += (row[x] & 1) - (gone[x] & 1);
        for (bool vectors : {true, false}) {
            std::vector<int> col = start;
            qxCpuUseVectors(vectors);
            EdgeColumnCounts(col.data(), row.data(), gone.data(), n);
            qxCpuUseVectors(true);
            EXPECT_EQ(col, want) << "n " << n << (vectors ? "" : ", scalar");
        }
    }
}

TEST(RegionMaps, PatternSmoothingVectorAndScalar) {
    // Maps of 255 with other values scattered from rare to dense, on widths
    // around the 16-cell blocks and large enough for every neighbour pattern:
    // the vector blocks (the cells of 255, and the others with no 255 above,
    // below, left or right; the rest go to the cell rule) give the same map
    // as the cell-by-cell smoothing.
    std::mt19937 rng(43);
    const uint8_t others[] = {10, 77, 128, 129, 254};
    for (int64_t W : {3, 17, 18, 19, 34, 35, 36, 51, 70, 100})
        for (int64_t H : {3, 4, 9, 17})
            for (unsigned density : {0u, 1u, 4u, 30u, 70u, 96u, 99u, 100u}) {
                std::vector<uint8_t> M(static_cast<size_t>(W * H));
                for (auto &v : M) v = rng() % 100 < density ? others[rng() % 5] : 255;
                std::vector<uint8_t> want = M, scratch(M.size());
                qxCpuUseVectors(false);
                PatternSmoothMap(want.data(), scratch.data(), W, H);
                qxCpuUseVectors(true);
                std::vector<uint8_t> got = M;
                PatternSmoothMap(got.data(), scratch.data(), W, H);
                ASSERT_EQ(got, want) << W << "x" << H << " density " << density;
            }
}
