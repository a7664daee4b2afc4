// QXScaling: the column and row mappings of the three methods, the bilinear
// kernels against a naive two-axis reference, copies at equal size, 32-bit
// channel selection and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <vector>

#include "core/COMImageProcess.h"
#include "core/Public.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Scale(const Bytes &src, int sw, int sh, int sstride, int inMode, int dw, int dh, int dstride, int outMode,
            int bits, int method, int32_t *result = nullptr) {
    uint8_t *out = nullptr;
    const int32_t r = QXScaling(src.data(), sw, sh, sstride, inMode, &out, dw, dh, dstride, outMode, bits, method);
    if (result) *result = r;
    Bytes b;
    if (out) {
        b.assign(out, out + static_cast<size_t>(dstride) * dh);
        FreeMemory(out);
    }
    return b;
}

// Source indices of a row of S samples 0, 1, 2, ... scaled to D samples,
// read back from the scaled values (each source sample holds its index).
Bytes Columns(int method, int S, int D) {
    Bytes row(S);
    for (int i = 0; i < S; ++i) row[i] = static_cast<uint8_t>(i);
    return Scale(row, S, 1, S, 2, D, 1, D, 2, 8, method);
}
Bytes Rows(int method, int S, int D) {
    Bytes col(S);
    for (int i = 0; i < S; ++i) col[i] = static_cast<uint8_t>(i);
    return Scale(col, 1, S, 1, 2, 1, D, 1, 2, 8, method);
}

// Bilinear taps written from the mapping table, as the oracle.
void RefTap(int S, int D, int k, int &i0, int &i1, int &f) {
    if (D == S) { i0 = i1 = k; f = 0; return; }
    if (D > S && k >= D * (S - 1) / S) { i0 = i1 = S - 1; f = 0; return; }
    const long q = static_cast<long>(k) * S;
    i0 = static_cast<int>(q / D);
    i1 = i0 + 1 < S ? i0 + 1 : S - 1;
    f = static_cast<int>((q % D) * 2048 / D);
}

Bytes RefBilinear(const Bytes &src, int sw, int sh, int sstride, int sbpp, int off, int dw, int dh, int dbpp) {
    Bytes out(static_cast<size_t>(dw) * dbpp * dh);
    for (int y = 0; y < dh; ++y) {
        int y0, y1, fy;
        RefTap(sh, dh, y, y0, y1, fy);
        for (int x = 0; x < dw; ++x) {
            int x0, x1, fx;
            RefTap(sw, dw, x, x0, x1, fx);
            for (int k = 0; k < dbpp; ++k) {
                auto at = [&](int yy, int xx) { return static_cast<long>(src[yy * sstride + xx * sbpp + off + k]); };
                const long v = ((at(y0, x0) * (2048 - fy) + at(y1, x0) * fy) * (2048 - fx) +
                                (at(y0, x1) * (2048 - fy) + at(y1, x1) * fy) * fx) >> 22;
                out[(static_cast<size_t>(y) * dw + x) * dbpp + k] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &v : b) v = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(QXScaling, NearestMappings) {
    struct Case {
        const char *what;
        int method, S, D;
        Bytes expected;
    };
    const Case cases[] = {
        {"truncating, shrink 10 to 4: ceil of 2.5 k", 1, 10, 4, {0, 3, 5, 8}},
        {"truncating, enlarge 4 to 10: floor of 0.4 k", 1, 4, 10, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},
        {"rounding, shrink 10 to 4", 2, 10, 4, {0, 3, 5, 8}},
        {"rounding, enlarge 4 to 10: clamps from 9 on", 2, 4, 10, {0, 0, 1, 1, 2, 2, 2, 3, 3, 3}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Columns(c.method, c.S, c.D), c.expected) << "columns, " << c.what;
        EXPECT_EQ(Rows(c.method, c.S, c.D), c.expected) << "rows, " << c.what;
    }
}

TEST(QXScaling, NearestGrayAgreesWithTheColourRows) {
    // The gray rows are gathered eight pixels to a word; the 24-bit rows go
    // pixel by pixel. A gray page copied into three equal channels must give
    // the same samples both ways, with the padding of each target row left
    // alone. Widths around the eight-pixel step, shrink and enlarge.
    const int widths[][2] = {{5, 3}, {9, 8}, {30, 9}, {7, 15}, {16, 16 + 1}, {100, 33}, {41, 120}};
    for (const int method : {1, 2}) {
        for (const auto &w : widths) {
            const int sw = w[0], dw = w[1], sh = 6, dh = 4, sstride = sw + 3, dstride = dw + 5;
            const Bytes gray = RandomBytes(static_cast<size_t>(sstride) * sh, static_cast<uint32_t>(sw * dw + method));
            Bytes colour(static_cast<size_t>(sw) * 3 * sh);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    for (int k = 0; k < 3; ++k)
                        colour[(static_cast<size_t>(y) * sw + x) * 3 + k] = gray[y * sstride + x];
            const Bytes got = Scale(gray, sw, sh, sstride, 2, dw, dh, dstride, 2, 8, method);
            const Bytes want = Scale(colour, sw, sh, sw * 3, 4, dw, dh, dw * 3, 4, 24, method);
            ASSERT_EQ(got.size(), static_cast<size_t>(dstride) * dh);
            for (int y = 0; y < dh; ++y) {
                for (int x = 0; x < dw; ++x)
                    EXPECT_EQ(got[y * dstride + x], want[(static_cast<size_t>(y) * dw + x) * 3])
                        << "method " << method << ", " << sw << " to " << dw << ", row " << y << ", x " << x;
                for (int x = dw; x < dstride; ++x)
                    EXPECT_EQ(got[y * dstride + x], 0) << "padding, " << sw << " to " << dw;
            }
        }
    }
}

TEST(QXScaling, BilinearRowOfTwoToFour) {
    // (0, 200) to 4 samples: 0, then q = 2, f = 1024 gives 100; k = 2 and 3
    // lie past (4 x 1) / 2 = 2 and take the last sample.
    const Bytes row = {0, 200};
    EXPECT_EQ(Scale(row, 2, 1, 2, 2, 4, 1, 4, 2, 8, 3), (Bytes{0, 100, 200, 200}));
    EXPECT_EQ(Scale(row, 1, 2, 1, 2, 1, 4, 1, 2, 8, 3), (Bytes{0, 100, 200, 200}));
    EXPECT_EQ(Scale(Bytes{7}, 1, 1, 1, 2, 3, 2, 3, 2, 8, 3), Bytes(6, 7)) << "a single sample enlarged";
}

TEST(QXScaling, BilinearMatchesTwoAxisReference) {
    struct Case {
        int sw, sh, dw, dh;
    };
    // Both axes, one axis only, shrink against enlarge; the wide rows run
    // the vector kernels over many groups and end in their scalar tails;
    // widths shrunk five- and sixfold take the gathers instead of groups.
    const Case cases[] = {{17, 13, 6, 5},   {17, 13, 40, 29},   {17, 13, 17, 30},   {17, 13, 5, 13},
                          {9, 20, 31, 7},   {301, 9, 1003, 23}, {1001, 24, 333, 8}, {250, 12, 500, 12},
                          {97, 30, 20, 70}, {2000, 13, 333, 4}, {1003, 7, 201, 9}};
    struct Layout {
        int bits, inMode, outMode, sbpp, dbpp, off;
    };
    const Layout layouts[] = {
        {8, 2, 2, 1, 1, 0}, {24, 4, 4, 3, 3, 0}, {32, 16, 4, 4, 3, 1}, {32, 8, 4, 4, 3, 0}, {32, 8, 8, 4, 4, 0}};
    for (const bool vectors : {true, false}) {
        qxCpuUseVectors(vectors);
        for (const auto &l : layouts) {
            for (const auto &c : cases) {
                // The source ends at its last row's pixels: the vector
                // kernels' reads must stay inside.
                const int sstride = c.sw * l.sbpp + 3;
                Bytes src = RandomBytes(static_cast<size_t>(sstride) * c.sh, c.sw * c.dw + l.bits);
                src.resize(static_cast<size_t>(sstride) * (c.sh - 1) + static_cast<size_t>(c.sw) * l.sbpp);
                const Bytes got =
                    Scale(src, c.sw, c.sh, sstride, l.inMode, c.dw, c.dh, c.dw * l.dbpp, l.outMode, l.bits, 3);
                EXPECT_EQ(got, RefBilinear(src, c.sw, c.sh, sstride, l.sbpp, l.off, c.dw, c.dh, l.dbpp))
                    << l.bits << " bits, " << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                    << (vectors ? "" : ", scalar");
            }
        }
    }
    qxCpuUseVectors(true);
}

TEST(QXScaling, SameSizeIsTheIdentity) {
    for (int bits : {8, 24, 32}) {
        const int w = 11, h = 7, bpp = bits / 8, stride = w * bpp + 5;
        const Bytes src = RandomBytes(static_cast<size_t>(stride) * h, bits);
        for (int method : {1, 2, 3, 7}) {
            EXPECT_EQ(Scale(src, w, h, stride, 2, w, h, stride, 2, bits, method), src)
                << "equal strides copy the buffer byte for byte, " << bits << " bits, method " << method;
            const Bytes narrow = Scale(src, w, h, stride, 2, w, h, w * bpp, 2, bits, method);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * bpp; ++i)
                    ASSERT_EQ(narrow[y * w * bpp + i], src[y * stride + i]) << "row copy, " << bits << " bits";
        }
    }
}

// Allocators whose new blocks hold 0xA5 in every byte, installed for the
// scope, so that a byte an export leaves unwritten shows.
void *DirtyAllocate(size_t n) {
    void *p = std::malloc(n);
    if (p) std::memset(p, 0xA5, n);
    return p;
}
void *DirtyReallocate(void *p, size_t n) { return std::realloc(p, n); }
size_t UsableSize(void *p) { return malloc_usable_size(p); }
struct DirtyBlocks {
    DirtyBlocks() { SetAllocFunctions(DirtyAllocate, std::free, DirtyReallocate, UsableSize); }
    ~DirtyBlocks() { SetAllocFunctions(nullptr, nullptr, nullptr, nullptr); }
};

TEST(QXScaling, AnOutputItAllocatesIsWhollyDefined) {
    // The output QXScaling allocates must be byte for byte what it writes
    // into a zeroed block of the caller: every pixel written, the padding
    // of each row zero, and all zero where an unknown method writes
    // nothing. Shrink, enlarge, equal size with a wider row (the row copy),
    // every pixel size and method, unpadded and padded rows.
    const int sizes[][4] = {{37, 11, 12, 5}, {9, 6, 31, 14}, {23, 9, 23, 9}, {200, 30, 29, 7}};
    for (int bits : {8, 24, 32})
        for (const auto &sz : sizes)
            for (int method : {1, 2, 3, 9})
                for (int pad : {0, 7}) {
                    const int sbpp = bits / 8, dbpp = bits == 32 ? 3 : sbpp, mode = bits == 8 ? 2 : 4;
                    const int sstride = sz[0] * sbpp + 3, dstride = sz[2] * dbpp + pad;
                    const Bytes src = RandomBytes(static_cast<size_t>(sstride) * sz[1], bits + method + pad);
                    Bytes want(static_cast<size_t>(dstride) * sz[3], 0);
                    uint8_t *mine = want.data();
                    QXScaling(src.data(), sz[0], sz[1], sstride, bits == 32 ? 16 : mode, &mine, sz[2], sz[3], dstride,
                              mode, bits, method);
                    Bytes got;
                    {
                        DirtyBlocks dirty;
                        got = Scale(src, sz[0], sz[1], sstride, bits == 32 ? 16 : mode, sz[2], sz[3], dstride, mode,
                                    bits, method);
                    }
                    EXPECT_EQ(got, want) << bits << " bits, " << sz[0] << "x" << sz[1] << " to " << sz[2] << "x"
                                         << sz[3] << ", method " << method << ", padding " << pad;
                }
}

TEST(QXScaling, ThirtyTwoBitChannelSelection) {
    // Two ARGB pixels per row, two rows.
    const Bytes argb = {0xA0, 1, 2, 3, 0xA1, 4, 5, 6, 0xA2, 7, 8, 9, 0xA3, 10, 11, 12};
    // Doubling the width with method 1 repeats each pixel.
    EXPECT_EQ(Scale(argb, 2, 2, 8, 16, 4, 2, 12, 4, 32, 1),
              (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 7, 8, 9, 10, 11, 12, 10, 11, 12}));
    EXPECT_EQ(Scale(argb, 2, 2, 8, 8, 1, 1, 3, 4, 32, 1), (Bytes{0xA0, 1, 2})) << "RGBA keeps bytes 0 to 2";
    EXPECT_EQ(Scale(argb, 2, 2, 8, 16, 2, 2, 6, 4, 32, 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))
        << "equal size with 24-bit output converts the pixels";
    EXPECT_EQ(Scale(argb, 2, 2, 8, 16, 1, 1, 4, 16, 32, 1), (Bytes{0xA0, 1, 2, 3})) << "same mode keeps 4 bytes";
}

TEST(QXScaling, ResultsAndRefusals) {
    const Bytes src(64, 50);
    uint8_t *out = nullptr;
    EXPECT_EQ(QXScaling(src.data(), 4, 4, 4, 2, &out, 2, 2, 2, 2, 16, 1), QS_MODEUNSUPPORTED);
    EXPECT_EQ(QXScaling(src.data(), 2, 2, 8, 16, &out, 1, 1, 4, 8, 32, 1), QS_ILLEGALDATA) << "ARGB to RGBA";
    EXPECT_EQ(QXScaling(src.data(), 4, 4, 3, 2, &out, 2, 2, 2, 2, 8, 1), QS_ILLEGALDATA) << "short source stride";
    EXPECT_EQ(QXScaling(src.data(), 4, 4, 4, 2, &out, 2, 2, 1, 2, 8, 1), QS_ILLEGALDATA) << "short target stride";
    EXPECT_EQ(QXScaling(src.data(), 0, 4, 4, 2, &out, 2, 2, 2, 2, 8, 1), QS_ILLEGALDATA);
    EXPECT_EQ(out, nullptr);

    int32_t r = 1;
    EXPECT_EQ(Scale(src, 8, 8, 8, 2, 3, 3, 3, 2, 8, 7, &r), Bytes(9, 0)) << "method 7 leaves the new result zero";
    EXPECT_EQ(r, 0);

    Bytes mine(4, 0xEE);
    uint8_t *p = mine.data();
    EXPECT_EQ(QXScaling(src.data(), 8, 8, 8, 2, &p, 2, 2, 2, 2, 8, 3), 0);
    EXPECT_EQ(p, mine.data()) << "the caller's buffer is written";
    EXPECT_EQ(mine, Bytes(4, 50));
}
