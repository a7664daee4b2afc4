// Small marks above and below the middle of a band's text lines: a line of
// character boxes with dots over some of them and a full stop beside them,
// upright, turned by a half and by a quarter.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

struct Box {
    int32_t l, t, r, b;
};

// Eight 20-pixel characters from (100, 100), 24 apart; dots (4 pixels) over
// the first three and one under the fifth, a full stop in the gap after the
// sixth (low, beside the characters).
std::vector<Box> Line(int32_t chars = 8, int32_t dotRow = 96) {
    std::vector<Box> boxes;
    for (int32_t k = 0; k < chars; ++k) boxes.push_back({100 + 24 * k, 100, 119 + 24 * k, 119});
    for (int32_t k = 0; k < 3; ++k) boxes.push_back({108 + 24 * k, dotRow, 111 + 24 * k, dotRow + 3});
    boxes.push_back({108 + 24 * 4, 121, 111 + 24 * 4, 124});
    boxes.push_back({120 + 24 * 5, 114, 123 + 24 * 5, 117});
    return boxes;
}

// The boxes turned on a 400 x 400 page: by a half (q 2) or a quarter
// clockwise (q 1).
std::vector<Box> Turn(const std::vector<Box> &in, int q) {
    std::vector<Box> out;
    for (const Box &b : in)
        out.push_back(q == 2 ? Box{399 - b.r, 399 - b.b, 399 - b.l, 399 - b.t} : Box{399 - b.b, b.l, 399 - b.t, b.r});
    return out;
}

AOLineMarkCount Count(const std::vector<Box> &boxes, int32_t theta, double u0 = -1000, double u1 = 1000) {
    std::vector<KTOutline> outlines;
    for (const Box &b : boxes) outlines.push_back(KTOutline{nullptr, 0, b.l, b.r, b.t, b.b});
    std::vector<KTContour> comps(outlines.size());
    for (size_t i = 0; i < outlines.size(); ++i) comps[i].outline = &outlines[i];
    AOLineMarkCount m{};
    EXPECT_TRUE(AOCountLineMarks(comps.data(), static_cast<int32_t>(comps.size()), 0, 0, theta, u0, u1, 8, 60, &m));
    return m;
}

TEST(LineMarks, DotsOverCharactersCountAboveTheMiddle) {
    struct Case {
        const char *what;
        std::vector<Box> boxes;
        int32_t theta;
        int32_t above, below;
    } cases[] = {
        {"upright: three dots over, one under, the full stop left out", Line(), 0, 3, 1},
        {"turned by a half", Turn(Line(), 2), 0, 1, 3},
        // Lines running down the page: smaller u (further right) is above.
        {"turned a quarter clockwise", Turn(Line(), 1), 90, 3, 1},
        {"four characters make no line", Line(4), 0, 0, 0},
        {"dots too far from the line", Line(8, 80), 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AOLineMarkCount m = Count(c.boxes, c.theta);
        EXPECT_EQ(m.above, c.above);
        EXPECT_EQ(m.below, c.below);
    }
    // Characters outside the band form no line; counts add up over bands.
    const AOLineMarkCount none = Count(Line(), 0, 200, 300);
    EXPECT_EQ(none.above + none.below, 0);
    AOLineMarkCount sum{2, 5};
    std::vector<KTContour> empty(1);
    EXPECT_TRUE(AOCountLineMarks(empty.data(), 1, 0, 0, 0, 0, 100, 8, 60, &sum));
    EXPECT_TRUE(AOCountLineMarks(nullptr, 3, 0, 0, 0, 0, 100, 8, 60, &sum));
    EXPECT_EQ(sum.above, 2);
    EXPECT_EQ(sum.below, 5);
}

}  // namespace

// The word-at-a-time thin-stroke count against its byte reference, on random
// packed pages of widths around the 8- and 64-pixel boundaries, with sparse
// to dense ink and garbage past each row's end (which both must ignore).
TEST(ThinInk, WordsMatchBytes) {
    std::mt19937 rng(41);
    for (const int32_t w : {1, 7, 8, 9, 63, 64, 65, 71, 72, 73, 127, 129, 200, 517}) {
        for (const unsigned density : {8u, 128u, 240u}) {
            const int32_t h = 1 + static_cast<int32_t>(rng() % 9);
            const size_t bpl = (static_cast<size_t>(w) + 7) / 8;
            std::vector<uint8_t> page(bpl * static_cast<size_t>(h));
            for (uint8_t &b : page) {
                uint8_t v = 0;
                for (int k = 0; k < 8; ++k) v = static_cast<uint8_t>(v << 1 | ((rng() & 255u) < density));
                b = v;
            }
            int64_t thin = -1, ink = -1, thinRef = -2, inkRef = -2;
            AOThinInk(page.data(), bpl, w, h, &thin, &ink);
            AOThinInkBytes(page.data(), bpl, w, h, &thinRef, &inkRef);
            EXPECT_EQ(thin, thinRef) << "w " << w << " density " << density;
            EXPECT_EQ(ink, inkRef) << "w " << w << " density " << density;
        }
    }
    // One isolated pixel either side of a word boundary is thin; a 2 x 2
    // block across it is not.
    std::vector<uint8_t> page(3 * 16, 0);
    page[16 + 7] = 0x01;
    page[16 + 8] = 0x80;
    page[2 * 16 + 7] = 0x01;
    page[2 * 16 + 8] = 0x80;
    int64_t thin = 0, ink = 0;
    AOThinInk(page.data(), 16, 128, 3, &thin, &ink);
    EXPECT_EQ(ink, 4);
    EXPECT_EQ(thin, 0);
}

// The byte-at-a-time cells of a row of ink equal the cell-at-a-time ones
// for every cell width, around the byte edges and at the row's end.
TEST(InkCells, BytesMatchBits) {
    std::mt19937 rng(75);
    for (const int32_t g : {1, 2, 3, 4})
        for (const int32_t cw : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 250}) {
            std::vector<uint8_t> row(static_cast<size_t>(cw * g + 7) / 8 + 1 + 16);
            for (uint8_t &b : row) b = static_cast<uint8_t>(rng() & rng());
            std::vector<uint8_t> fast(static_cast<size_t>(cw) + 1, 7), ref(static_cast<size_t>(cw) + 1, 7);
            AOInkCells(row.data(), cw, g, fast.data());
            AOInkCellsBits(row.data(), cw, g, ref.data());
            EXPECT_EQ(fast, ref) << "g " << g << " cw " << cw;
        }
    // One ink pixel in the last pixel of each byte marks the cell it falls in.
    const std::vector<uint8_t> row = {0x01, 0x01, 0x00, 0x00};
    for (const int32_t g : {1, 2, 4}) {
        std::vector<uint8_t> cells(static_cast<size_t>(16 / g));
        AOInkCells(row.data(), 16 / g, g, cells.data());
        for (int32_t cx = 0; cx < 16 / g; ++cx)
            EXPECT_EQ(cells[static_cast<size_t>(cx)], (cx + 1) * g % 8 == 0 ? 1 : 0) << "g " << g << " cell " << cx;
    }
}

// A gray row thresholded into packed ink: the SSE2 kernel (with the
// reference finishing its tail), the choice with vectors off and the
// reference itself all give the bits the definition gives, on rows of
// every length around the 8- and 16-pixel steps, at cuts from 0 to 255
// with gray values at and next to the cut, for dark and light ink. The
// bytes past the row's last one stay untouched.
TEST(ThresholdPack, KernelMatchesDefinition) {
    std::mt19937 rng(96);
    for (const int cut : {0, 1, 127, 128, 200, 254, 255})
        for (const bool dark : {true, false})
            for (const size_t n : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16}, size_t{17},
                                   size_t{31}, size_t{63}, size_t{64}, size_t{65}, size_t{129}, size_t{1001}}) {
                std::vector<uint8_t> g(n);
                for (uint8_t &v : g) {
                    const int near = cut + static_cast<int>(rng() % 3) - 1;
                    v = static_cast<uint8_t>(rng() % 2 ? rng() % 256 : std::clamp(near, 0, 255));
                }
                const size_t bytes = (n + 7) / 8;
                std::vector<uint8_t> want(bytes + 4, 0xA5);
                for (size_t i = 0; i < bytes; ++i) want[i] = 0;
                for (size_t x = 0; x < n; ++x)
                    if (dark ? g[x] <= cut : g[x] > cut) want[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                const auto c = static_cast<uint8_t>(cut);
                std::vector<uint8_t> ref(bytes + 4, 0xA5), sse(bytes + 4, 0xA5), off(bytes + 4, 0xA5);
                AOThresholdPackRowScalar(g.data(), n, c, dark, ref.data());
                const size_t done = AOThresholdPackRowSse2(g.data(), n, c, dark, sse.data());
                EXPECT_EQ(done, n / 16 * 16);
                AOThresholdPackRowScalar(g.data() + done, n - done, c, dark, sse.data() + done / 8);
                qxCpuUseVectors(false);
                AOThresholdPackRow(g.data(), n, c, dark, off.data());
                qxCpuUseVectors(true);
                const std::string at =
                    "cut " + std::to_string(cut) + (dark ? " dark" : " light") + " n " + std::to_string(n);
                EXPECT_EQ(ref, want) << at;
                EXPECT_EQ(sse, want) << at;
                EXPECT_EQ(off, want) << at;
            }
}

// The angled projections counted several angles at a time equal those
// counted one cell and angle at a time: groups of one to four angles with
// sines of both signs, on a small cell image and on one wider than the
// paired counting takes (its corners included, where the bins are
// farthest out).
TEST(CountCells, GroupsMatchEach) {
    std::mt19937 rng(62);
    struct Case {
        int32_t cw, ch;
        std::vector<int32_t> angles;
    };
    const std::vector<Case> cases = {
        {300, 200, {-15, -14, -13, -12}}, {300, 200, {-1, 0, 1, 2}},
        {300, 200, {13, 14, 15}},         {300, 200, {75, 76}},
        {300, 200, {89, 90, 91, 92}},     {300, 200, {105}},
        {32000, 700, {-15, 3, 89, 104}},  {60, 32800, {0, 1, 90}},
    };
    for (const Case &c : cases) {
        const int32_t span = c.cw + c.ch + 2;
        std::vector<int32_t> x;
        std::vector<AOCellRow> rows;
        for (int32_t y = 0; y < c.ch; ++y) {
            const size_t begin = x.size();
            if (y == 0 || y == c.ch - 1) x.push_back(0);
            for (int32_t cx = 1; cx + 1 < c.cw; ++cx)
                if (rng() % 97 == 0) x.push_back(cx);
            if (y == 0 || y == c.ch - 1) x.push_back(c.cw - 1);
            if (x.size() > begin) rows.push_back(AOCellRow{y, begin, x.size()});
        }
        const int32_t n = static_cast<int32_t>(c.angles.size());
        std::vector<int64_t> sin, cos;
        for (const int32_t a : c.angles) {
            sin.push_back(std::llround(std::sin(a * M_PI / 180) * 65536));
            cos.push_back(std::llround(std::cos(a * M_PI / 180) * 65536));
        }
        const size_t nBins = static_cast<size_t>(2 * span + 1);
        std::vector<std::vector<int64_t>> fast(4, std::vector<int64_t>(nBins)), ref = fast;
        int64_t *fastBins[4], *refBins[4];
        for (int32_t k = 0; k < 4; ++k) fastBins[k] = fast[k].data(), refBins[k] = ref[k].data();
        AOCountCells(x.data(), rows.data(), rows.size(), sin.data(), cos.data(), n, span, fastBins);
        AOCountCellsEach(x.data(), rows.data(), rows.size(), sin.data(), cos.data(), n, span, refBins);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(fast[k], ref[k]) << c.cw << " x " << c.ch << " angle " << (k < n ? c.angles[k] : -1);
    }
}
