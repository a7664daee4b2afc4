// 3x3 morphology: the binary steps on 0/255 maps (small maps with exact
// results and a bounded naive reference), the masked gray erosion and dilation (naive
// reference, in place, iterations), the Gaussian filter and the masked
// difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/COMImageProcess.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A t pixel with a g neighbour inside the map becomes g.
Bytes RefGrow(const Bytes &s, int w, int h, uint8_t g) {
    // Only s is read and only d is written, so growth stops after one pixel per call: a pixel
    // turned to g here cannot turn its own neighbours in the same pass.
    Bytes d = s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With g = 255 only 0 pixels can change, with g = 0 only 255 pixels. Other values such
            // as 128 fail this test and stay as copied.
            if (s[y * w + x] != 255 - g) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    // The bounds are tested before the index is formed, so pixels outside the map
                    // count as no neighbour instead of wrapping into the next row.
                    if ((dx || dy) && xx >= 0 && yy >= 0 && xx < w && yy < h && s[yy * w + xx] == g) d[y * w + x] = g;
                }
        }
    return d;
}

// Each pair is (x, y), column first, and is not bounds-checked; it must lie inside the w x h map.
Bytes Map(int w, int h, std::initializer_list<std::pair<int, int>> on, uint8_t onValue = 255, uint8_t off = 0) {
    Bytes m(static_cast<size_t>(w) * h, off);
    for (auto [x, y] : on) m[y * w + x] = onValue;
    return m;
}

// The target starts as 0x77, a value that no expected map holds, so a pixel the kernel leaves
// unwritten fails the comparison. Source and target share one size here.
Bytes Step(bool dilate, const Bytes &src, int w, int h, int v, int32_t *result = nullptr) {
    Bytes dst(src.size(), 0x77);
    const int32_t r = dilate ? BinaryDilate3x3(src.data(), w, h, dst.data(), w, h, v)
                             : BinaryErode3x3(src.data(), w, h, dst.data(), w, h, v);
    if (result) *result = r;
    return dst;
}

}  // namespace

// Both operations are one growth step with a different growing value: dilation with v grows v,
// erosion with v grows 255 - v. That is why erosion with 255 and dilation with 0 give the same
// empty map.
TEST(BinaryMorphology, SmallMapsExactly) {
    const int w = 6, h = 5;
    const Bytes single = Map(w, h, {{2, 2}});
    EXPECT_EQ(Step(true, single, w, h, 255),
              Map(w, h, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}))
        << "dilation with 255 grows the pixel to its 3x3 neighbourhood";
    EXPECT_EQ(Step(false, single, w, h, 255), Map(w, h, {})) << "erosion with 255 removes it";
    EXPECT_EQ(Step(true, single, w, h, 0), Map(w, h, {})) << "dilation with 0 removes it as well";

    // Next to the last column the neighbourhood reaches the last column;
    // from the first column nothing wraps to the previous row's end.
    EXPECT_EQ(Step(true, Map(w, h, {{4, 2}}), w, h, 255),
              Map(w, h, {{3, 1}, {4, 1}, {5, 1}, {3, 2}, {4, 2}, {5, 2}, {3, 3}, {4, 3}, {5, 3}}));
    EXPECT_EQ(Step(true, Map(w, h, {{0, 2}}), w, h, 255), Map(w, h, {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}));

    // 128 is neither phase: copied, and it does not grow.
    Bytes grey = Map(w, h, {{2, 2}}, 128);
    // The zeros around the 128 have no 255 neighbour, so nothing grows into the 128 or out of it.
    EXPECT_EQ(Step(true, grey, w, h, 255), grey);
    EXPECT_EQ(Step(false, grey, w, h, 0), grey);

    // A 2 x 2 map: every pixel is a corner with three neighbours.
    EXPECT_EQ(Step(true, Bytes{255, 0, 0, 0}, 2, 2, 255), Bytes(4, 255));
    // Erosion with 255 grows the single 0 at (1, 1), which touches the other three pixels, so one
    // step clears the map.
    EXPECT_EQ(Step(false, Bytes{255, 255, 255, 0}, 2, 2, 255), Bytes(4, 0));
}

TEST(BinaryMorphology, MatchesBoundedReference) {
    std::mt19937 rng(7);
    // Two entries each of 0 and 255 and one of 128 give both phases equal weight, with about a
    // fifth of the pixels belonging to neither.
    const uint8_t values[] = {0, 255, 255, 0, 128};
    // The sizes include maps with no neighbours at all (1x1) and with no inner column (2x7),
    // besides wider rows whose lengths are not multiples of eight.
    for (auto [w, h] : {std::pair{1, 1}, {2, 7}, {3, 3}, {17, 5}, {40, 9}, {33, 33}}) {
        Bytes src(static_cast<size_t>(w) * h);
        for (auto &v : src) v = values[rng() % 5];
        for (int v : {0, 255}) {
            EXPECT_EQ(Step(true, src, w, h, v), RefGrow(src, w, h, static_cast<uint8_t>(v))) << w << "x" << h;
            // Erosion with v is checked as growth of the opposite value, so RefGrow serves both
            // operations.
            EXPECT_EQ(Step(false, src, w, h, v), RefGrow(src, w, h, static_cast<uint8_t>(255 - v))) << w << "x" << h;
        }
    }
}

TEST(BinaryMorphology, OtherObjectValueFillsAndRefuses) {
    // The source is 4x3 and the first target 5x4. An object value other than 0 or 255 is refused,
    // yet the whole target, including the part beyond the source, is still filled with that value.
    const Bytes src(12, 0);
    Bytes dst(20, 9);
    EXPECT_EQ(BinaryDilate3x3(src.data(), 4, 3, dst.data(), 5, 4, 1), ERR_NOTSUPPORT);
    EXPECT_EQ(dst, Bytes(20, 1));
    Bytes dst2(12, 9);
    EXPECT_EQ(BinaryErode3x3(src.data(), 4, 3, dst2.data(), 4, 3, 7), ERR_NOTSUPPORT);
    EXPECT_EQ(dst2, Bytes(12, 7));
    // The fill beyond the source area is the object value.
    Bytes big(20, 9);
    EXPECT_EQ(BinaryErode3x3(src.data(), 4, 3, big.data(), 5, 4, 255), 0);
    // In a target 5 wide, index 15 is column 0 of row 3, the first row below the three source
    // rows. The source is all 0, so a 255 here can only come from the fill.
    EXPECT_EQ(big[15], 255);
}

/* ---- Masked gray morphology ---------------------------------------------------- */

namespace {

// Written from the rules: row extremes with masked neighbours, then the
// extreme of three rows, the first and last row standing in for themselves.
Bytes RefGrayMorph(bool isMax, const Bytes &s, const Bytes *mask, Bytes d, int w, int h, int iterations) {
    // A null mask selects every pixel; otherwise any nonzero mask byte does.
    auto on = [&](int x, int y) { return !mask || (*mask)[y * w + x] != 0; };
    auto ext = [&](int a, int b) { return isMax ? std::max(a, b) : std::min(a, b); };
    // Without iterations the selected pixels are plainly copied from the source, and the others
    // keep what the destination held.
    if (iterations < 1) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (on(x, y)) d[y * w + x] = s[y * w + x];
        return d;
    }
    // Later iterations read the previous result. Its unselected pixels still hold old destination
    // bytes, but they never enter an extreme because each read of a pixel is guarded by the mask.
    Bytes in = s;
    for (int it = 0; it < iterations; ++it) {
        std::vector<int> m(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!on(x, y)) {
                    // The neutral value of the operation: 0 cannot raise a maximum and 255 cannot
                    // lower a minimum, so the column pass may read this entry without testing the
                    // mask again.
                    m[y * w + x] = isMax ? 0 : 255;
                    continue;
                }
                int v = in[y * w + x];
                if (x > 0 && on(x - 1, y)) v = ext(v, in[y * w + x - 1]);
                if (x + 1 < w && on(x + 1, y)) v = ext(v, in[y * w + x + 1]);
                m[y * w + x] = v;
            }
        // The column pass starts only after the row pass has filled m, since each pixel needs the
        // row extremes of the line below it as well.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!on(x, y)) continue;
                // Clamping makes the row beyond an edge equal to the edge row. An extreme taken
                // twice changes nothing, so a one-row image is left with its row extremes.
                const int up = m[std::max(y - 1, 0) * w + x], dn = m[std::min(y + 1, h - 1) * w + x];
                d[y * w + x] = static_cast<uint8_t>(ext(ext(up, m[y * w + x]), dn));
            }
        in = d;
    }
    return d;
}

// A fixed seed gives the same bytes on each run, so a failing size can be reproduced.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &v : b) v = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(MaskedMorphology, MatchesReferenceWithAndWithoutMask) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {19, 6}, {37, 11}}) {
        const Bytes src = RandomBytes(static_cast<size_t>(w) * h, w * h);
        Bytes mask = RandomBytes(src.size(), w + h);
        // Reducing the mask to its lowest bit leaves roughly half the pixels unselected; raw
        // random bytes would almost all be nonzero.
        for (auto &v : mask) v = v & 1;
        // The constant destination shows whether unselected pixels are left alone: they must still
        // read 0x42 afterwards.
        const Bytes dst0(src.size(), 0x42);
        for (bool isMax : {false, true}) {
            for (const Bytes *mk : {static_cast<const Bytes *>(nullptr), static_cast<const Bytes *>(&mask)}) {
                for (int it : {0, 1, 3}) {
                    const Bytes expected = RefGrayMorph(isMax, src, mk, dst0, w, h, it);
                    Bytes dst = dst0;
                    auto *fn = isMax ? comDilate3x3_C1M : comErode3x3_C1M;
                    // Without a mask the mask stride is passed as 0, and the call must still
                    // succeed.
                    ASSERT_EQ(fn(src.data(), dst.data(), mk ? mk->data() : nullptr, w, h, w, w, mk ? w : 0, it), 1);
                    EXPECT_EQ(dst, expected) << (isMax ? "dilate " : "erode ") << w << "x" << h << " it " << it
                                             << (mk ? " masked" : "");
                    if (it == 0) continue;
                    // In place, the destination starting as the source.
                    Bytes inplace = src;
                    ASSERT_EQ(fn(inplace.data(), inplace.data(), mk ? mk->data() : nullptr, w, h, w, w, mk ? w : 0, it), 1);
                    // The reference starts from src as its destination too, because in place an
                    // unselected pixel keeps its source value, not 0x42.
                    EXPECT_EQ(inplace, RefGrayMorph(isMax, src, mk, src, w, h, it)) << "in place " << w << "x" << h;
                }
            }
        }
    }
}

TEST(MaskedMorphology, ZeroMaskAndOpeningClosing) {
    const int w = 9, h = 7;
    const Bytes src = RandomBytes(w * h, 3);
    const Bytes zero(w * h, 0);
    Bytes dst(w * h, 0x42);
    ASSERT_EQ(comErode3x3_C1M(src.data(), dst.data(), zero.data(), w, h, w, w, w, 2), 1);
    EXPECT_EQ(dst, Bytes(w * h, 0x42)) << "a mask zero everywhere leaves the destination";

    // Opening is erosion then dilation; closing the other way round.
    Bytes open(w * h), expected(w * h);
    // The iteration count applies to each half: opening with 1 is one erosion then one dilation,
    // and the closing below with 2 is two dilations then two erosions. The second half of each
    // expected result runs in place.
    ASSERT_EQ(comOpen3x3_C1M(src.data(), open.data(), nullptr, w, h, w, w, 0, 1), 1);
    comErode3x3_C1M(src.data(), expected.data(), nullptr, w, h, w, w, 0, 1);
    comDilate3x3_C1M(expected.data(), expected.data(), nullptr, w, h, w, w, 0, 1);
    EXPECT_EQ(open, expected);
    Bytes close(w * h);
    ASSERT_EQ(comClose3x3_C1M(src.data(), close.data(), nullptr, w, h, w, w, 0, 2), 1);
    comDilate3x3_C1M(src.data(), expected.data(), nullptr, w, h, w, w, 0, 2);
    comErode3x3_C1M(expected.data(), expected.data(), nullptr, w, h, w, w, 0, 2);
    EXPECT_EQ(close, expected);

    EXPECT_EQ(comErode3x3_C1M(nullptr, dst.data(), nullptr, w, h, w, w, 0, 1), -2);
    EXPECT_EQ(comDilate3x3_C1M(src.data(), dst.data(), nullptr, w, h, w - 1, w, 0, 1), -2) << "short stride";
}

TEST(MaskedMorphology, GaussianFilter) {
    const int w = 7, h = 5;
    // The temporary vectors live until the end of the full expression, so their data pointers stay
    // valid during the call. The next call repeats the filter on named buffers to inspect the
    // pixels.
    EXPECT_EQ(comGaussianFilter3x3_C1M(Bytes(w * h, 90).data(), Bytes(w * h).data(), nullptr, w, h, w, w, 0), 1);
    Bytes flat(w * h, 90), out(w * h, 0);
    comGaussianFilter3x3_C1M(flat.data(), out.data(), nullptr, w, h, w, w, 0);
    EXPECT_EQ(out, flat) << "a constant image stays constant";

    Bytes dot(w * h, 0);
    dot[2 * w + 3] = 160;
    // The weights are 4 for the centre, 2 for edge neighbours and 1 for corners, over 16 with
    // rounding: (4 * 160 + 8) >> 4 = 40, then 20 and 10. Exact values in place also show that
    // already filtered pixels are not read back as source.
    comGaussianFilter3x3_C1M(dot.data(), dot.data(), nullptr, w, h, w, w, 0);   // in place
    EXPECT_EQ(dot[2 * w + 3], 40);
    EXPECT_EQ(dot[1 * w + 3], 20);
    EXPECT_EQ(dot[2 * w + 2], 20);
    EXPECT_EQ(dot[3 * w + 3], 20);
    EXPECT_EQ(dot[2 * w + 4], 20);
    EXPECT_EQ(dot[1 * w + 2], 10);
    EXPECT_EQ(dot[3 * w + 4], 10);
    EXPECT_EQ(dot[0], 0);

    // The first row stands in for the row above it: a bright top row
    // weighs 4 + 4 + 2 + 2 + ... on its own pixels.
    Bytes top(w * h, 0);
    for (int x = 0; x < w; ++x) top[x] = 160;
    Bytes mask(w * h, 1);
    mask[3] = 0;
    Bytes res(w * h, 0);
    comGaussianFilter3x3_C1M(top.data(), res.data(), mask.data(), w, h, w, w, w);
    // The top row counts with 8 for itself and 4 as its own upper neighbour, 12 of 16 in all, so
    // the result is 1928 >> 4 = 120. One row lower it counts only with 4, giving 648 >> 4 = 40.
    EXPECT_EQ(res[0], (12 * 160 + 8) >> 4);
    // The mask is 0 at this pixel and res began as 0, so 160 means the source was copied. The
    // masked erosion and dilation differ: they leave the destination untouched there.
    EXPECT_EQ(res[3], 160) << "an unmasked pixel keeps its source value";
    EXPECT_EQ(res[w], (4 * 160 + 8) >> 4);
}

TEST(MaskedMorphology, SaturatingDifference) {
    const Bytes a = {10, 20, 200, 20, 20, 20}, b = {20, 10, 100, 10, 10, 10};
    const Bytes mask = {1, 0};
    Bytes d(6, 0x55);
    // Two pixels of three bytes with one mask byte per pixel: the first gives 10 - 20 clamped to
    // 0, 20 - 10 = 10 and 200 - 100 = 100, while the zero mask byte keeps all three bytes of the
    // second at 0x55.
    EXPECT_EQ(comSub_M(a.data(), b.data(), mask.data(), d.data(), 3, 2, 1, 6, 6, 2, 6), 1);
    EXPECT_EQ(d, (Bytes{0, 10, 100, 0x55, 0x55, 0x55}));
    Bytes g(2, 0);
    // One byte per pixel and no mask, so both pixels are written: 10 - 20 clamps to 0 and 20 - 10
    // gives 10.
    EXPECT_EQ(comSub_M(a.data(), b.data(), nullptr, g.data(), 1, 2, 1, 2, 2, 0, 2), 1);
    EXPECT_EQ(g, (Bytes{0, 10}));
    EXPECT_EQ(comSub_M(nullptr, b.data(), nullptr, g.data(), 1, 2, 1, 2, 2, 0, 2), -2);
}
