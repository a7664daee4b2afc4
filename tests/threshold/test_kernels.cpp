// Block kernels and block drivers of the block engine, on small beds made in
// code: a gray page, a decision image, a thumbnail and a mark map.
#include <functional>
#include <string>

#include "ThresholdTest.h"

using namespace scaneye;

namespace {

// A bed of W x H thumbnail cells of b x b pixels, all paper (200), nothing
// marked; the kernels are called for the cell (cr, cc).
struct Bed {
    int b, W, H, P, L;
    std::vector<uint8_t> gray, dec, thumb, mark;
    int cr = 6, cc = 6;
    explicit Bed(int edge, int cells = 12) : b(edge), W(cells), H(cells), P(cells * (edge > 0 ? edge : 1)), L(P) {
        gray.assign(static_cast<size_t>(P) * L, 200);
        dec.assign(gray.size(), 255);
        thumb.assign(static_cast<size_t>(W) * H, 200);
        mark.assign(thumb.size(), 0);
    }
    size_t px(int r, int c) const { return static_cast<size_t>(r) * P + c; }
    size_t cell(int r, int c) const { return static_cast<size_t>(r) * W + c; }
    // Offsets relative to the block's top-left pixel.
    size_t at(int dy, int dx) const { return px(cr * std::max(b, 1) + dy, cc * std::max(b, 1) + dx); }
    void markRel(int dr, int dc, uint8_t v) { mark[cell(cr + dr, cc + dc)] = v; }
    int blacks() const {
        int n = 0;
        for (uint8_t v : dec) n += v == 0;
        return n;
    }
};

enum class Fam { Loose, Dense, Strong };

// Calls the kernel of a family and block edge (interior form, or edge form
// with the flag when edgeFlag >= 0); b = 8 and b = 0 go to the b x b forms.
int CallKernel(Bed &bd, Fam fam, int edgeFlag, uint8_t t[5]) {
    const int b = bd.b;
    const size_t p = bd.at(0, 0), c = bd.cell(bd.cr, bd.cc);
    uint8_t *g = bd.gray.data() + p, *d = bd.dec.data() + p;
    const uint8_t *th = bd.thumb.data() + c, *mk = bd.mark.data() + c;
    const uint64_t ts = static_cast<uint64_t>(bd.W), ps = static_cast<uint64_t>(bd.P);
#define ARGS g, d, th, mk, ts, ps, 0, &t[0], &t[1], &t[2], &t[3], &t[4]
#define PICK(F, CLS)                                                                                  \
    (edgeFlag < 0 ? ScanEyeKernel##F##CLS(ARGS) : ScanEyeKernel##F##CLS##Edge(ARGS, edgeFlag))
#define PICKN(F) (edgeFlag < 0 ? ScanEyeKernel##F##Ndpi(ARGS, b) : ScanEyeKernel##F##NdpiEdge(ARGS, b, edgeFlag))
    switch (fam) {
    case Fam::Loose:
        if (b == 1) return edgeFlag < 0 ? ScanEyeKernelLoose100dpi(ARGS) : ScanEyeKernelLoose100dpiEdge(ARGS, edgeFlag);
        if (b == 2) return PICK(Loose, 200dpi);
        if (b == 3) return PICK(Loose, 300dpi);
        if (b == 4) return PICK(Loose, 600dpi);
        return PICKN(Loose);
    case Fam::Dense:
        if (b == 1) return ScanEyeKernelDense100dpi(ARGS);
        if (b == 2) return PICK(Dense, 200dpi);
        if (b == 3) return PICK(Dense, 300dpi);
        if (b == 4) return PICK(Dense, 600dpi);
        return PICKN(Dense);
    case Fam::Strong:
        if (b == 1) return ScanEyeKernelStrong100dpi(ARGS);
        if (b == 2) return PICK(Strong, 200dpi);
        if (b == 3) return PICK(Strong, 300dpi);
        if (b == 4) return PICK(Strong, 600dpi);
        return PICKN(Strong);
    }
#undef PICKN
#undef PICK
#undef ARGS
    return -1;
}

// Sets every pixel of the footprint to v (cross or square of the block).
void PaintFootprint(Bed &bd, bool square, uint8_t v) {
    const int b = bd.b;
    for (int dy = -b; dy < 2 * b; ++dy)
        for (int dx = -b; dx < 2 * b; ++dx) {
            const bool inCross = (dy >= 0 && dy < b) || (dx >= 0 && dx < b);
            if (square || inCross) bd.gray[bd.at(dy, dx)] = v;
        }
}

// A refinement window of 18 pixels at 40 and 18 at 200 with a cross mean of
// 100: the split falls between the two levels.
void SplitWindow(Bed &bd) {
    int k = 0;
    for (int r = -2; r <= 3; ++r)
        for (int c = -2; c <= 3; ++c) bd.gray[bd.at(r, c)] = k++ < 18 ? 40 : 200;
    const size_t c = bd.cell(bd.cr, bd.cc);
    bd.thumb[c] = bd.thumb[c - 1] = bd.thumb[c + 1] = bd.thumb[c - bd.W] = bd.thumb[c + bd.W] = 100;
}

}  // namespace

TEST(ScanEyeKernels, StrongCentreWritesTheCrossWithTheCrossMean) {
    for (int b : {1, 2, 3, 4, 8})
        for (Fam fam : {Fam::Loose, Fam::Dense, Fam::Strong}) {
            Bed bd(b);
            bd.markRel(0, 0, 0x40);
            const size_t c = bd.cell(bd.cr, bd.cc);
            bd.thumb[c] = 100;
            bd.thumb[c - 1] = 80;
            bd.thumb[c + 1] = 124;
            bd.thumb[c - bd.W] = 90;
            bd.thumb[c + bd.W] = 110;   // cross mean floor(504 / 5) = 100
            PaintFootprint(bd, true, 101);
            PaintFootprint(bd, false, 100);
            uint8_t t[5] = {};
            SCOPED_TRACE("b=" + std::to_string(b) + " family=" + std::to_string(static_cast<int>(fam)));
            EXPECT_EQ(CallKernel(bd, fam, -1, t), 1);
            for (uint8_t v : t) EXPECT_EQ(v, 100);
            // Exactly the cross pixels (5 b x b of them, at 100) are black;
            // the rest of the square (at 101) is not.
            EXPECT_EQ(bd.blacks(), 5 * b * b);
            for (int dy = -b; dy < 2 * b; ++dy)
                for (int dx = -b; dx < 2 * b; ++dx)
                    EXPECT_EQ(bd.dec[bd.at(dy, dx)] == 0, bd.gray[bd.at(dy, dx)] == 100);
        }
}

TEST(ScanEyeKernels, NeighbourhoodTestOfEachFamily) {
    struct Case {
        const char *what;
        Fam fam;
        std::vector<std::pair<int, int>> marked;   // soft marks (not strong)
        int expected;                               // kernel result
    };
    const std::vector<Case> cases = {
        {"loose, one marked cell", Fam::Loose, {{-2, 1}}, 0},
        {"loose, two marked cells", Fam::Loose, {{-2, 1}, {3, 3}}, 1},
        {"dense, four marked cells", Fam::Dense, {{-1, 0}, {1, 0}, {0, -3}, {0, 3}}, 0},
        {"dense, five marked cells", Fam::Dense, {{-1, 0}, {1, 0}, {0, -3}, {0, 3}, {2, 2}}, 1},
        {"dense, (-3,0) and (+3,0) not counted", Fam::Dense, {{-1, 0}, {1, 0}, {0, -3}, {-3, 0}, {3, 0}}, 0},
        {"strong, many marked but none strong", Fam::Strong,
         {{-1, 0}, {1, 0}, {0, -3}, {0, 3}, {2, 2}, {-3, -3}, {3, 3}, {1, 1}}, 0},
    };
    for (const auto &cs : cases) {
        Bed bd(2);
        SplitWindow(bd);
        bd.markRel(0, 0, 0x80);
        for (auto [r, c] : cs.marked) bd.markRel(r, c, 0x88);
        uint8_t t[5] = {};
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(CallKernel(bd, cs.fam, -1, t), cs.expected);
        // A failed test writes nothing; a passed one refines to 120.
        if (cs.expected == 0) {
            EXPECT_EQ(bd.blacks(), 0);
        } else {
            EXPECT_EQ(t[4], 120);
            EXPECT_GT(bd.blacks(), 0);
        }
    }
    // One strong cell anywhere in the window starts the refinement of every family.
    for (Fam fam : {Fam::Loose, Fam::Dense, Fam::Strong}) {
        Bed bd(3);
        SplitWindow(bd);
        bd.markRel(0, 0, 0x80);
        bd.markRel(3, -3, 0x04);
        uint8_t t[5] = {};
        EXPECT_EQ(CallKernel(bd, fam, -1, t), 1);
        EXPECT_EQ(t[0], 120);
    }
}

TEST(ScanEyeKernels, EdgeFormsLeaveOutThreeCornerCells) {
    struct Case {
        int flag, dr, dc, expected;
    };
    const Case cases[] = {
        {0, -3, -2, 0}, {0, 3, -2, 1}, {1, 3, 2, 0}, {1, -3, 2, 1}, {2, -3, -2, 1}, {2, 3, 2, 1}, {-1, -3, -2, 1},
    };
    for (const auto &cs : cases) {
        Bed bd(2);
        SplitWindow(bd);
        bd.markRel(0, 0, 0x80);
        bd.markRel(cs.dr, cs.dc, 0x40);
        uint8_t t[5] = {};
        SCOPED_TRACE("flag " + std::to_string(cs.flag) + " cell " + std::to_string(cs.dr) + "," +
                     std::to_string(cs.dc));
        EXPECT_EQ(CallKernel(bd, Fam::Strong, cs.flag, t), cs.expected);
    }
}

TEST(ScanEyeKernels, RefinementWorkedCases) {
    struct Case {
        const char *what;
        std::function<void(Bed &)> setup;
        int expected;
        uint8_t threshold;
    };
    const Case cases[] = {
        {"18 at 40 and 18 at 200, cross mean 100: 120", [](Bed &bd) { SplitWindow(bd); }, 1, 120},
        {"one uniform value gives up",
         [](Bed &bd) {
             SplitWindow(bd);
             for (int r = -2; r <= 3; ++r)
                 for (int c = -2; c <= 3; ++c) bd.gray[bd.at(r, c)] = 90;
         },
         0, 0},
        {"pure 0 ink on white: dark mean 0 gives up",
         [](Bed &bd) {
             SplitWindow(bd);
             for (int r = -2; r <= 3; ++r)
                 for (int c = -2; c <= 3; ++c)
                     if (bd.gray[bd.at(r, c)] == 40) bd.gray[bd.at(r, c)] = 0;
         },
         0, 0},
        {"class means 5 apart give up",
         [](Bed &bd) {
             SplitWindow(bd);
             for (int r = -2; r <= 3; ++r)
                 for (int c = -2; c <= 3; ++c) bd.gray[bd.at(r, c)] = bd.gray[bd.at(r, c)] == 40 ? 98 : 103;
         },
         0, 0},
    };
    for (const auto &cs : cases) {
        Bed bd(2);
        cs.setup(bd);
        uint8_t t[5] = {};
        const size_t p = bd.at(0, 0), c = bd.cell(bd.cr, bd.cc);
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(ScanEyeRefine6x6(bd.gray.data() + p, bd.dec.data() + p, bd.thumb.data() + c, bd.mark.data() + c,
                                   static_cast<uint64_t>(bd.W), static_cast<uint64_t>(bd.P), 0, &t[0], &t[1], &t[2],
                                   &t[3], &t[4]),
                  cs.expected);
        if (cs.expected)
            for (uint8_t v : t) EXPECT_EQ(v, cs.threshold);
        EXPECT_EQ(bd.blacks(), 0);   // the refinement itself writes no pixel
    }
    // Loose writes the square with the refined threshold, Dense the cross:
    // exactly the footprint pixels at or below 120 turn black (the probes at
    // 121 and 120 lie outside the refinement window).
    for (Fam fam : {Fam::Loose, Fam::Dense}) {
        Bed bd(3);
        SplitWindow(bd);
        bd.gray[bd.at(-3, 0)] = 121;
        bd.gray[bd.at(5, 1)] = 120;
        bd.markRel(0, 0, 0x80);
        bd.markRel(-3, 3, 0x40);
        uint8_t t[5] = {};
        EXPECT_EQ(CallKernel(bd, fam, -1, t), 1);
        EXPECT_EQ(t[4], 120);
        int expected = 0;
        for (int dy = -3; dy < 6; ++dy)
            for (int dx = -3; dx < 6; ++dx) {
                const bool cross = (dy >= 0 && dy < 3) || (dx >= 0 && dx < 3);
                const bool in = fam == Fam::Loose || cross;
                const bool dark = bd.gray[bd.at(dy, dx)] <= 120;
                EXPECT_EQ(bd.dec[bd.at(dy, dx)] == 0, in && dark) << dy << "," << dx;
                expected += in && dark;
            }
        EXPECT_EQ(bd.blacks(), expected);
        EXPECT_FALSE(bd.dec[bd.at(-3, 0)] == 0);
        EXPECT_TRUE(bd.dec[bd.at(5, 1)] == 0);
    }
}

TEST(ScanEyeKernels, LinearAddressingAndEmptyBlocks) {
    // A block in the first column decides its left part on the last pixels
    // of the preceding lines.
    Bed bd(2);
    bd.cc = 0;
    bd.markRel(0, 0, 0x40);
    std::fill(bd.thumb.begin(), bd.thumb.end(), 100);
    std::fill(bd.gray.begin(), bd.gray.end(), 90);
    uint8_t t[5] = {};
    EXPECT_EQ(CallKernel(bd, Fam::Strong, 0, t), 1);
    const int row = bd.cr * 2;
    EXPECT_EQ(bd.dec[bd.px(row - 1, bd.P - 1)], 0);   // left block, first line: end of the line above
    EXPECT_EQ(bd.dec[bd.px(row, bd.P - 2)], 0);
    EXPECT_EQ(bd.dec[bd.px(row, 0)], 0);
    EXPECT_EQ(bd.blacks(), 20);

    // The b x b forms with b = 0 write nothing, yet answer as usual.
    Bed zero(0);
    zero.markRel(0, 0, 0x40);
    EXPECT_EQ(CallKernel(zero, Fam::Loose, -1, t), 1);
    EXPECT_EQ(zero.blacks(), 0);
}

TEST(ScanEyeKernels, AutoLevelAndDarkLevel) {
    struct Case {
        const char *what;
        int H, strong, other, expected;
    };
    const Case cases[] = {
        {"fewer than three rows", 2, 10, 0, 30}, {"nothing marked", 10, 0, 0, 30},
        {"all marked cells strong", 10, 12, 0, 1}, {"ratio 0.5", 10, 30, 60, 40},
        {"ratio 1.0", 10, 60, 60, 1},          {"ratio below 0.5", 10, 29, 60, 30},
    };
    for (const auto &cs : cases) {
        const int W = 20;
        std::vector<uint8_t> mark(static_cast<size_t>(W) * cs.H, 0);
        int s = cs.strong, o = cs.other;
        for (int r = 2; r < cs.H; ++r)
            for (int c = 1; c < W; ++c) {
                uint8_t &v = mark[static_cast<size_t>(r) * W + c];
                if (s > 0) {
                    v = s % 2 ? 0xC0 : 0x0E;  // strong across or down
                    --s;
                } else if (o > 0) {
                    v = 0x08;
                    --o;
                }
            }
        mark[0] = 0x40;  // row 0 is not counted
        SCOPED_TRACE(cs.what);
        for (bool vectors : {true, false}) {
            int32_t level = 0;
            qxCpuUseVectors(vectors);
            EXPECT_EQ(ScanEyeAutoLevel(mark.data(), &level, W, cs.H), cs.expected) << "vectors " << vectors;
            EXPECT_EQ(level, cs.expected);
        }
        qxCpuUseVectors(true);
    }
    std::vector<uint8_t> img(100, 200);
    img[3] = img[7] = 5;   // limit 1: two values at 5 exceed it
    uint8_t dark = 0;
    ScanEyeDarkLevel(img.data(), 10, 10, &dark);
    EXPECT_EQ(dark, 6);
    img.assign(100, 255);
    ScanEyeDarkLevel(img.data(), 10, 10, &dark);
    EXPECT_EQ(dark, 0);   // 255 + 1 kept to one byte
}

/* ---- Block drivers ------------------------------------------------------ */

namespace {

// A whole decision image through a driver; thumbnail and map with spare cells.
struct DriverBed {
    int pixel, line, b, W, H;
    std::vector<uint8_t> gray, dec, thumbBuf, markBuf;
    NIDATA ni{};
    DriverBed(int p, int l, int edge) : pixel(p), line(l), b(edge), W(p / edge), H(l / edge) {
        gray.assign(static_cast<size_t>(p) * l, 200);
        dec.assign(gray.size(), 255);
        thumbBuf.assign(static_cast<size_t>(W) * (H + 1) + 2 * kMapSpare, 200);
        markBuf.assign(thumbBuf.size(), 0);
        ni = thrtest::Record(p, l, 8, 300);
        ni.OutImage.BW.DynamicLevel = 20;
    }
    uint8_t *thumb() { return thumbBuf.data() + kMapSpare; }
    uint8_t *mark() { return markBuf.data() + kMapSpare; }
    uint8_t &g(int x, int y) { return gray[static_cast<size_t>(y) * pixel + x]; }
    bool black(int x, int y) const { return dec[static_cast<size_t>(y) * pixel + x] == 0; }
    void run(uint8_t m, int flag = 0, int kernelLevel = 30) {
        switch (b) {
        case 2: ScanEyeBlock200dpi(thumb(), mark(), dec.data(), gray.data(), W, H, &ni, m, kernelLevel, 0, flag); break;
        case 3: ScanEyeBlock300dpi(thumb(), mark(), dec.data(), gray.data(), W, H, &ni, m, kernelLevel, 0, flag); break;
        case 4: ScanEyeBlock600dpi(thumb(), mark(), dec.data(), gray.data(), W, H, &ni, m, kernelLevel, 0, flag); break;
        default:
            ScanEyeBlockNdpi(thumb(), mark(), dec.data(), gray.data(), W, H, &ni, m, kernelLevel, 0, b, flag);
            break;
        }
    }
};

}  // namespace

TEST(ScanEyeBlocks, PlainThresholdLeftoverColumnsAndNegativeFlag) {
    // Everything at 50 below the page threshold 128, nothing marked.
    for (int flag : {0, -1}) {
        DriverBed bd(41, 40, 2);   // odd width: one leftover column
        std::fill(bd.gray.begin(), bd.gray.end(), 50);
        std::fill(bd.thumbBuf.begin(), bd.thumbBuf.end(), 50);
        bd.run(128, flag);
        // The middle pass covers lines 6..33; its full blocks follow the flag,
        // the leftover column is decided by the page threshold either way.
        for (int y = 6; y < 34; ++y) {
            EXPECT_EQ(bd.black(10, y), flag == 0) << "y " << y;
            EXPECT_TRUE(bd.black(40, y)) << "y " << y;
        }
    }
}

TEST(ScanEyeBlocks, BandsOfAThumbnailSixCellsHigh) {
    // No middle pass: the bottom band is lines 6.. with line 5 as reference,
    // the top band lines 0..5 (0..6 for 13 lines) with line 6 as reference.
    for (int line : {12, 13}) {
        DriverBed bd(16, line, 2);
        std::fill(bd.gray.begin(), bd.gray.end(), 70);
        for (int x = 0; x < 16; ++x) bd.g(x, 5) = 100;
        bd.run(60);
        for (int y = 0; y < line; ++y)
            for (int x = 0; x < 16; ++x) EXPECT_EQ(bd.black(x, y), y != 5) << "line " << line << " y " << y;
    }
}

TEST(ScanEyeBlocks, StripThresholdsFromTheReferenceRow) {
    // Reference row values set the bottom band's threshold: the first band
    // line gets pixels just below and at the expected threshold.
    struct Case {
        const char *what;
        int whiteMin, blackMax;   // blackMax < 0: no black reference pixel
        int expected;
    };
    const Case cases[] = {
        {"all white, darkest 120", 120, -1, 100}, {"all white, darkest 30", 30, -1, 15},
        {"all black, brightest 50", -1, 50, 65},  {"white 100, black 65", 100, 65, 80},
        {"white 99, black 65", 99, 65, 80},
    };
    for (const auto &cs : cases) {
        DriverBed bd(16, 20, 2);   // H = 10: middle pass over row 3 only; bottom band from line 8, reference 7
        bd.ni.OutImage.BW.DynamicLevel = static_cast<int8_t>(200);   // negative: no middle pass, bottom band 6..
        const int ref = 5;
        for (int x = 0; x < 16; ++x) bd.g(x, ref) = 250;
        if (cs.whiteMin >= 0) bd.g(2, ref) = static_cast<uint8_t>(cs.whiteMin);   // strip 1 window: columns 0..4
        if (cs.blackMax >= 0) {
            bd.g(1, ref) = static_cast<uint8_t>(cs.blackMax);
            bd.dec[static_cast<size_t>(ref) * 16 + 1] = 0;
            if (cs.whiteMin < 0)
                for (int x = 0; x <= 4; ++x) {
                    bd.dec[static_cast<size_t>(ref) * 16 + x] = 0;
                    bd.g(x, ref) = std::min<uint8_t>(bd.g(x, ref), static_cast<uint8_t>(cs.blackMax));
                }
        }
        bd.g(2, 6) = static_cast<uint8_t>(cs.expected - 1);
        bd.g(3, 6) = static_cast<uint8_t>(cs.expected);
        bd.run(0);
        SCOPED_TRACE(cs.what);
        EXPECT_TRUE(bd.black(2, 6));
        EXPECT_FALSE(bd.black(3, 6));
    }
}

TEST(ScanEyeBlocks, NegativeLevelSkipsTheMiddlePass) {
    DriverBed bd(16, 41, 2);   // H = 20, one leftover line
    std::fill(bd.gray.begin(), bd.gray.end(), 50);
    std::fill(bd.thumbBuf.begin(), bd.thumbBuf.end(), 50);
    bd.ni.OutImage.BW.DynamicLevel = static_cast<int8_t>(200);
    for (int y = 0; y < 41; ++y) bd.g(0, y) = 250;   // keeps the strip thresholds low where seen
    bd.run(128);
    // Bottom band lines 6..12 (3b plus the leftover line) from reference line 5,
    // which is white at 50 (threshold 0 + 15): the band stays white; the rest
    // of the middle stays white as well.
    for (int y = 13; y < 41; ++y) EXPECT_FALSE(bd.black(8, y)) << y;
}

TEST(ScanEyeKernels, ColourGrayRowMatchesItsScalarReference) {
    // The SSSE3 and AVX2 row kernels against the scalar form of each filter,
    // for 3- and 4-byte pixels (the 4-byte ones from the first or the second
    // byte, as RGBA and ARGB rows are read), with every channel value at both
    // ends of its range among random rows, and widths around the 16- and
    // 32-pixel steps. A kernel must stop before reading past the readable bytes.
    using Kernel = int64_t (*)(const uint8_t *, uint8_t *, int64_t, int, int64_t, int);
    struct Case {
        const char *name;
        QXCpu needs;
        Kernel kernel;
        int64_t step;
    };
    const Case kernels[] = {{"SSSE3", QXCpu::SSSE3, GrayRowSsse3, 16}, {"AVX2", QXCpu::AVX2, GrayRowAvx2, 32}};
    for (const Case &k : kernels) {
        if (!qxCpuHas(k.needs)) {
            std::printf("no %s: its gray row kernel is not tested\n", k.name);
            continue;
        }
        uint32_t seed = 11;
        for (int bytes : {3, 4})
            for (int offset : {0, 1})
                for (int filter = 0; filter <= 3; ++filter)
                    for (int64_t n : {0, 15, 16, 17, 31, 32, 33, 64, 95, 1001}) {
                        if (bytes == 3 && offset == 1) continue;
                        std::vector<uint8_t> row(static_cast<size_t>(n * bytes) + 1);
                        for (auto &v : row) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
                        for (int64_t j = 0; j < n && j < 8; ++j)
                            for (int c = 0; c < 3; ++c)
                                row[static_cast<size_t>(j * bytes + offset + c)] = j & 1 ? 255 : 0;
                        const uint8_t *s = row.data() + offset;
                        const int64_t readable = n > 0 ? n * bytes - offset : 0;
                        std::vector<uint8_t> fast(static_cast<size_t>(n), 7), want(static_cast<size_t>(n), 7);
                        const int64_t done = k.kernel(s, fast.data(), n, bytes, readable, filter);
                        ASSERT_EQ(done % k.step, 0) << k.name;
                        ASSERT_LE(done * bytes, readable) << k.name;
                        ASSERT_GE(done, n - 2 * k.step) << k.name;  // all but the last one or two steps
                        for (int64_t x = 0; x < done; ++x) {
                            const uint8_t *p = s + x * bytes;
                            want[static_cast<size_t>(x)] =
                                filter == 0 ? static_cast<uint8_t>((3 * p[0] + 6 * p[1] + p[2]) / 10) : p[filter - 1];
                        }
                        EXPECT_EQ(fast, want) << k.name << ", " << bytes << "-byte pixels, offset " << offset
                                              << ", filter " << filter << ", width " << n;
                    }
        // Every weighted sum the kernel can meet: all 256^3 inputs reduce to the
        // sums 0 to 2550, each reached with (a, b, c) = (0, s / 6 ..., rest).
        std::vector<uint8_t> row;
        for (int a = 0; a < 256; a += 5)
            for (int b = 0; b < 256; ++b)
                for (int c : {0, 255, b})
                    row.insert(row.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
        const int64_t n = static_cast<int64_t>(row.size() / 3);
        std::vector<uint8_t> fast(static_cast<size_t>(n));
        const int64_t done = k.kernel(row.data(), fast.data(), n, 3, n * 3, 0);
        ASSERT_GE(done, n - k.step) << k.name;
        for (int64_t x = 0; x < done; ++x) {
            const uint8_t *p = row.data() + x * 3;
            ASSERT_EQ(fast[static_cast<size_t>(x)], (3 * p[0] + 6 * p[1] + p[2]) / 10) << k.name << ", " << x;
        }
    }
}

TEST(ScanEyeKernels, ThumbnailCellsMatchTheirScalarReference) {
    // The AVX2 cells of a thumbnail row against floor(sum of f column sums /
    // f^2), for f 2 to 4 and widths around the 8-cell step, with column sums
    // of f rows from 0 to 255 f and every cell quotient with the sums just
    // below and at each step of f^2. Other f are left to the reference.
    if (!qxCpuHas(QXCpu::AVX2)) GTEST_SKIP() << "no AVX2";
    uint32_t seed = 5;
    for (int f : {2, 3, 4})
        for (int64_t W : {0, 7, 8, 9, 17, 64, 263}) {
            std::vector<uint32_t> sums(static_cast<size_t>(W * f));
            for (size_t i = 0; i < sums.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t cell = static_cast<uint32_t>(i / static_cast<size_t>(f));
                // Cells in turn: random, all 255 f, and the whole cell summing to
                // q f^2 - 1 or q f^2 for a q set by the cell (first column).
                switch (cell % 4) {
                case 0: sums[i] = (seed >> 8) % (255u * f + 1); break;
                case 1: sums[i] = 255u * f; break;
                default: {
                    const uint32_t q = 1 + (cell * 37u) % 255u;
                    const uint32_t want = q * f * f - (cell % 4 == 2 ? 1 : 0);
                    sums[i] = i % f == 0 ? want : 0;
                }
                }
            }
            std::vector<uint8_t> fast(static_cast<size_t>(W) + 8, 7), want(static_cast<size_t>(W) + 8, 7);
            const int64_t done = ThumbCellsAvx2(fast.data(), sums.data(), W, f);
            ASSERT_EQ(done % 8, 0);
            ASSERT_LE(done, W);
            ASSERT_GT(done, W - 8);
            for (int64_t c = 0; c < done; ++c) {
                uint32_t t = 0;
                for (int j = 0; j < f; ++j) t += sums[static_cast<size_t>(c * f + j)];
                want[static_cast<size_t>(c)] = static_cast<uint8_t>(t / static_cast<uint32_t>(f * f));
            }
            EXPECT_EQ(fast, want) << "f " << f << ", width " << W;
        }
    for (int f : {1, 5, 8}) {
        uint32_t sums[64] = {};
        uint8_t cells[16] = {};
        EXPECT_EQ(ThumbCellsAvx2(cells, sums, 8, f), 0) << f;
    }
}

TEST(ScanEyeKernels, DecisionBytesOfEveryValueVectorAndScalar) {
    // Every byte value at every offset of rows around the 16-byte step, in
    // place and not, against the rule (light from 127 up).
    for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{15}, int64_t{16}, int64_t{17}, int64_t{256}, int64_t{259}})
        for (bool vectors : {true, false})
            for (bool inPlace : {false, true}) {
                std::vector<uint8_t> d(static_cast<size_t>(n) + 1), out(static_cast<size_t>(n) + 1, 0x77);
                for (int64_t i = 0; i < n; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + n);
                d[static_cast<size_t>(n)] = 0x77;
                const std::vector<uint8_t> before = d;
                uint8_t *o = inPlace ? d.data() : out.data();
                qxCpuUseVectors(vectors);
                DecisionBytes(d.data() == o ? o : d.data(), o, n, 201, 9);
                qxCpuUseVectors(true);
                for (int64_t i = 0; i < n; ++i)
                    ASSERT_EQ(o[i], before[static_cast<size_t>(i)] >= 127 ? 201 : 9)
                        << "n " << n << " at " << i << (vectors ? "" : ", scalar");
                EXPECT_EQ(o[n], 0x77) << "wrote past the row";
            }
}

TEST(ScanEyeKernels, CutBytesAtEveryCutVectorAndScalar) {
    // Every byte value against cuts at both ends, around the sign bit and at
    // the region engine's cuts, on rows around the 16-byte step.
    for (int cut : {0, 1, 96, 127, 128, 129, 200, 253, 255})
        for (int64_t n : {int64_t{0}, int64_t{15}, int64_t{16}, int64_t{33}, int64_t{256}, int64_t{271}})
            for (bool vectors : {true, false}) {
                std::vector<uint8_t> d(static_cast<size_t>(n)), out(static_cast<size_t>(n) + 1, 0x77);
                for (int64_t i = 0; i < n; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + cut);
                qxCpuUseVectors(vectors);
                CutBytes(d.data(), out.data(), n, static_cast<uint8_t>(cut), 164, 64);
                qxCpuUseVectors(true);
                for (int64_t i = 0; i < n; ++i)
                    ASSERT_EQ(out[static_cast<size_t>(i)], d[static_cast<size_t>(i)] >= cut ? 164 : 64)
                        << "cut " << cut << " n " << n << " at " << i << (vectors ? "" : ", scalar");
                EXPECT_EQ(out[static_cast<size_t>(n)], 0x77) << "wrote past the row";
            }
}

TEST(ScanEyeKernels, MarkMapVectorAndScalar) {
    // The mark map with the SSE2 run kernel against the scalar marking, on
    // thumbnails of random cells drawn near the level's bounds and the light
    // limit 192, with flat rows, for levels from 0 to 255 (2 L past the byte
    // range) and widths around the 16-cell step; every map must hold marks of both
    // directions so that no rule goes untried.
    uint32_t seed = 5;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int L : {0, 1, 2, 7, 30, 40, 127, 128, 200, 255})
        for (int64_t W : {2, 3, 17, 18, 33, 64, 71}) {
            const int64_t H = 9;
            const int picks[] = {0, 5, 40, 100, 150, 180, 191, 192, 193, 230, 255};
            std::vector<uint8_t> T(static_cast<size_t>(W * (H + 1)));
            for (auto &v : T) {
                const uint32_t r = next();
                v = static_cast<uint8_t>(r % 3 == 0 ? r >> 4 : picks[(r >> 4) % 11] + static_cast<int>(r % 5) - 2);
            }
            // Flat rows (runs the kernel steps over), some with one step.
            for (int64_t r = 1; r < H; r += 3)
                for (int64_t c = 0; c < W; ++c)
                    T[static_cast<size_t>(r * W + c)] = static_cast<uint8_t>(r == 4 && c == W / 2 ? 60 : 200);
            std::vector<uint8_t> fast(T.size(), 0), want(T.size(), 0);
            BuildMarkMap(T.data(), fast.data(), W, H, L);
            qxCpuUseVectors(false);
            BuildMarkMap(T.data(), want.data(), W, H, L);
            qxCpuUseVectors(true);
            ASSERT_EQ(fast, want) << "level " << L << ", width " << W;
            if (W >= 17 && L > 0 && L < 128) {
                bool across = false, down = false;
                for (uint8_t v : want) across |= (v & 0xF0) != 0, down |= (v & 0x0F) != 0;
                EXPECT_TRUE(across && down) << "level " << L << ", width " << W;
            }
        }
}

TEST(ScanEyeKernels, CrossWritersVectorAndScalarAgainstTheRule) {
    // The cross writers of b 2, 3 and 4 on random gray and decision bytes
    // with five random thresholds (0 and 255 among them, and the three middle
    // ones equal), with vectors and without, against the footprint rule: a
    // pixel of a block of the cross at or below that block's threshold
    // becomes 0, every other byte of the bed is left as it was. The 4 x 4
    // writer takes the left threshold for its whole middle band, so the
    // SSE2 cross is also called by itself with five thresholds there.
    uint32_t seed = 11;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    using Writer = void (*)(const uint8_t *, uint8_t *, uint64_t, const uint8_t *, const uint8_t *, const uint8_t *,
                            const uint8_t *, const uint8_t *);
    const struct {
        int b;
        Writer write;
    } writers[] = {
        {2, ScanEyeCross2},
        {3, ScanEyeCross3},
        {4, [](const uint8_t *g, uint8_t *d, uint64_t ps, const uint8_t *pL, const uint8_t *pR, const uint8_t *pU,
               const uint8_t *pD, const uint8_t *) { ScanEyeCross4(g, d, ps, pL, pR, pU, pD); }}};
    for (const auto &w : writers)
        for (int round = 0; round < 200; ++round) {
            const int b = w.b, P = 7 * b + static_cast<int>(next() % 5), rows = 5 * b;
            std::vector<uint8_t> gray(static_cast<size_t>(P) * rows), dec(gray.size());
            for (auto &v : gray) v = static_cast<uint8_t>(next());
            for (auto &v : dec) v = static_cast<uint8_t>(next() | 1);
            uint8_t t[5];  // left, right, up, down, centre
            for (auto &v : t) {
                const uint32_t r = next();
                v = static_cast<uint8_t>(r % 7 == 0 ? 0 : r % 7 == 1 ? 255 : r >> 3);
            }
            if (round % 4 == 0) t[1] = t[4] = t[0];
            const int r0 = 2 * b, c0 = 2 * b;  // the block's top-left pixel
            std::vector<uint8_t> want = dec, wantFive = dec;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < P; ++c) {
                    const int br = (r - r0 + 4 * b) / b - 4, bc = (c - c0 + 4 * b) / b - 4;
                    int T = -1;
                    if (bc == 0 && br == -1) T = t[2];
                    if (bc == 0 && br == 1) T = t[3];
                    int T5 = T;
                    if (br == 0 && bc >= -1 && bc <= 1) {
                        T5 = bc < 0 ? t[0] : bc > 0 ? t[1] : t[4];
                        T = b == 4 ? t[0] : T5;
                    }
                    const size_t i = static_cast<size_t>(r) * P + c;
                    if (T >= 0 && gray[i] <= T) want[i] = 0;
                    if (T5 >= 0 && gray[i] <= T5) wantFive[i] = 0;
                }
            for (bool vectors : {true, false}) {
                std::vector<uint8_t> got = dec;
                const size_t at = static_cast<size_t>(r0) * P + c0;
                qxCpuUseVectors(vectors);
                w.write(gray.data() + at, got.data() + at, static_cast<uint64_t>(P), &t[0], &t[1], &t[2], &t[3], &t[4]);
                qxCpuUseVectors(true);
                ASSERT_EQ(got, want) << "b " << b << ", round " << round << (vectors ? "" : ", scalar");
            }
            if (b > 2 && qxCpuHas(QXCpu::SSE2)) {
                std::vector<uint8_t> got = dec;
                const size_t at = static_cast<size_t>(r0) * P + c0;
                ASSERT_TRUE(DecideCrossSse2(gray.data() + at, got.data() + at, P, b, t[2], t[3], t[0], t[4], t[1]));
                ASSERT_EQ(got, wantFive) << "b " << b << ", round " << round << ", SSE2 cross";
            }
        }
}

TEST(ScanEyeBlocks, RowsSetJustAheadDecideAsAPageSetBefore) {
    // A driver given a DecisionFill on a decision image holding old bytes
    // decides every pixel as it does on an image set to white before: each
    // step's rows are set before it reads or writes them, all rows by the
    // end. Pages of ink strokes, marks from the thumbnail, every family, a
    // negative level (bands only), a thumbnail too short for the middle pass
    // and an odd leftover of columns and lines.
    struct Case {
        int pixel, line, b, kernelLevel, level;
    };
    const Case cases[] = {{101, 97, 2, 1, 20},   {101, 97, 3, 30, 20}, {130, 121, 4, 40, 20}, {130, 121, 8, 30, 20},
                          {99, 100, 3, 40, -20}, {64, 17, 2, 30, 20},  {75, 74, 3, 1, 8}};
    for (const Case &cs : cases) {
        DriverBed want(cs.pixel, cs.line, cs.b), got(cs.pixel, cs.line, cs.b);
        uint32_t seed = static_cast<uint32_t>(cs.pixel * 31 + cs.b);
        const auto next = [&](int n) { return static_cast<int>(((seed = seed * 1103515245u + 12345u) >> 16) % n); };
        for (int k = 0; k < cs.pixel * cs.line / 40; ++k) {
            const int x = next(cs.pixel), y = next(cs.line), w = 1 + next(6), h = 1 + next(6), v = 20 + next(140);
            for (int yy = y; yy < std::min(cs.line, y + h); ++yy)
                for (int xx = x; xx < std::min(cs.pixel, x + w); ++xx) want.g(xx, yy) = static_cast<uint8_t>(v);
        }
        // A dark photo-like area: unmarked cells inside it below the page
        // threshold take the plain threshold.
        for (int y = cs.line / 4; y < cs.line / 2; ++y)
            for (int x = cs.pixel / 5; x < cs.pixel * 4 / 5; ++x)
                want.g(x, y) = static_cast<uint8_t>(next(3) ? 60 : 120);
        for (int r = 0; r < want.H; ++r)
            for (int c = 0; c < want.W; ++c) {
                int s = 0;
                for (int y = 0; y < cs.b; ++y)
                    for (int x = 0; x < cs.b; ++x) s += want.g(c * cs.b + x, r * cs.b + y);
                want.thumb()[r * want.W + c] = static_cast<uint8_t>(s / (cs.b * cs.b));
            }
        BuildMarkMap(want.thumb(), want.mark(), want.W, want.H, 20);
        got.gray = want.gray, got.thumbBuf = want.thumbBuf, got.markBuf = want.markBuf;
        want.ni.OutImage.BW.DynamicLevel = got.ni.OutImage.BW.DynamicLevel = static_cast<int8_t>(cs.level);
        want.run(100, 0, cs.kernelLevel);
        for (size_t i = 0; i < got.dec.size(); ++i) got.dec[i] = static_cast<uint8_t>(i * 37 % 253);
        DecisionFill fill{got.dec.data(), cs.pixel, cs.line};
        const int32_t W = got.W, H = got.H, kl = cs.kernelLevel;
        uint8_t *t = got.thumb(), *mk = got.mark(), *d = got.dec.data(), *g = got.gray.data();
        switch (cs.b) {
        case 2: ScanEyeBlock200dpi(t, mk, d, g, W, H, &got.ni, 100, kl, 0, 0, &fill); break;
        case 3: ScanEyeBlock300dpi(t, mk, d, g, W, H, &got.ni, 100, kl, 0, 0, &fill); break;
        case 4: ScanEyeBlock600dpi(t, mk, d, g, W, H, &got.ni, 100, kl, 0, 0, &fill); break;
        default: ScanEyeBlockNdpi(t, mk, d, g, W, H, &got.ni, 100, kl, 0, cs.b, 0, &fill); break;
        }
        size_t blacks = 0;
        for (uint8_t v : want.dec) blacks += v == 0;
        EXPECT_GT(blacks, want.dec.size() / 50) << cs.pixel << " x " << cs.line << ", b " << cs.b;
        EXPECT_EQ(got.dec, want.dec) << cs.pixel << " x " << cs.line << ", b " << cs.b << ", kernel level "
                                     << cs.kernelLevel << ", level " << cs.level;
    }
}
