// Document gray tone and the photo-gray enhancement: their stages on small
// inputs with exact outputs, and whole-page properties against their definitions.
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "colordrop/CDLib.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "support/support.h"

namespace {

// Describes a tightly packed 8-bit gray page: BytesPerLine equals the width, so a buffer of w x h
// bytes fits it exactly. The record starts zeroed, so the colour filter and the background level
// are 0 unless a test sets them afterwards.
NIDATA GrayNi(int w, int h) {
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Channels = 1;
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(w);
    return ni;
}

// A text-like page: paper at `paper`, ink strokes at `ink` on every 7th column.
std::vector<uint8_t> Document(int w, int h, uint8_t paper, uint8_t ink) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, paper);
    // Every fifth row stays paper, which breaks each stroke into runs of four pixels. At 120 x 80
    // that is 18 columns by 64 rows, 1152 ink pixels out of 9600, so paper dominates the
    // histogram.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 7 == 0 && y % 5 != 0) p[static_cast<size_t>(y) * w + x] = ink;
    return p;
}

TEST(GrayDocument, PercentOutsideItsRangeActsAsOnePercent) {
    const int w = 120, h = 80;
    const auto page = Document(w, h, 235, 40);
    std::vector<uint8_t> ref(page.size()), out(page.size());
    NIDATA ni = GrayNi(w, h);
    ASSERT_EQ(GrayDocument(page.data(), ref.data(), &ni, 100, 100, 100, 100, 0), 0);
    // 10000 itself already counts as outside the range; all three values must give the page that
    // 100 gives.
    for (uint16_t percent : {uint16_t{0}, uint16_t{10000}, uint16_t{65535}}) {
        SCOPED_TRACE(percent);
        ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, percent, 100, 100, 100, 0), 0);
        EXPECT_EQ(out, ref);
    }
    // The unary plus makes a temporary, so the check binds its reference to a copy and not to the
    // record's own field. GrayNi leaves both sizes at 0, so the values come from the GrayDocument
    // calls.
    EXPECT_EQ(+ni.OutImage.ImageWidth, 120u);
    EXPECT_EQ(+ni.OutImage.ImageHeight, 80u);
}

TEST(GrayDocument, PeakMethodPlacesThePointsBesideThePeaks) {
    // Paper peak at 240, ink peak at 30, each with shoulders so that both are
    // true peaks; the table is BuildToneCurve(240 - 15, 30 + 5) without S-curve.
    const int w = 100, h = 100;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h);
    // The pattern repeats every 100 pixels, so the 10000 pixels hold exact counts: 5000 at 240
    // with 1000 on each side, 1500 at 30 with 500 on each side, and 500 at 128 between the two
    // peaks.
    for (size_t i = 0; i < page.size(); ++i) {
        const size_t k = i % 100;
        page[i] = k < 50 ? 240 : k < 60 ? 239 : k < 70 ? 241 : k < 85 ? 30 : k < 90 ? 29 : k < 95 ? 31 : 128;
    }
    NIDATA ni = GrayNi(w, h);
    std::vector<uint8_t> out(page.size());
    ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, 100, 100, 100, 100, 51), 0);
    uint8_t table[256];
    // Building the expected table with the library's own curve function ties this test to where
    // the two points land (225 and 35), not to the shape of the curve between them.
    BuildToneCurve(table, 100, 100, 225, 35, 100, 0);
    for (size_t i = 0; i < page.size(); ++i) ASSERT_EQ(out[i], table[page[i]]) << i;
}

TEST(GrayDocument, NearlyEmptyDarkPageComesOutBlack) {
    const int w = 64, h = 64;
    // Black with a few pixels at 5, too few for a peak in bins 1..163.
    std::vector<uint8_t> page(static_cast<size_t>(w) * h, 0);
    page[10] = page[500] = page[900] = 5;
    NIDATA ni = GrayNi(w, h);
    // The output starts at 7, so a byte that GrayDocument leaves unwritten fails the count of
    // zeros.
    std::vector<uint8_t> out(page.size(), 7);
    ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, 100, 100, 100, 100, 0), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
}

TEST(GrayDocument, BrightFlatPageIsWhiteOnlyWithGamma220) {
    const int w = 64, h = 64;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h);
    // Levels 200, 201 and 202 take turns, so the page has hardly any contrast and no ink at all.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(200 + i % 3);
    NIDATA ni = GrayNi(w, h);
    std::vector<uint8_t> out(page.size());
    ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, 100, 100, 100, 220, 0), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 255), static_cast<long>(out.size()));
    // Same page and record, with only the sixth argument lowered from 220 to 100. The check asks
    // just that some pixel is not white, so it does not pin the exact tone.
    ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, 100, 100, 100, 100, 0), 0);
    EXPECT_LT(std::count(out.begin(), out.end(), 255), static_cast<long>(out.size()));
}

TEST(GrayDocument, BackgroundLevelCapsTheHighlight) {
    // With BackgroundLevel 200 everything from 200 up is paper white.
    const int w = 100, h = 60;
    auto page = Document(w, h, 240, 40);
    // Every 11th pixel, ink or paper, becomes 205: above the level of 200 but well below the paper
    // at 240. These pixels show that the cap applies, since paper alone could turn white without
    // it.
    for (size_t i = 0; i < page.size(); i += 11) page[i] = 205;
    NIDATA ni = GrayNi(w, h);
    ni.OutImage.Gray.BackgroundLevel = 200;
    std::vector<uint8_t> out(page.size());
    ASSERT_EQ(GrayDocument(page.data(), out.data(), &ni, 100, 100, 100, 100, 0), 0);
    for (size_t i = 0; i < page.size(); ++i)
        if (page[i] >= 200) ASSERT_EQ(out[i], 255);
}

TEST(GrayDocument, ColourInputUsesTheFilterAndAnyStride) {
    // Filter 7 counts as 3 (blue); rows with padding are read BytesPerLine apart.
    const int w = 40, h = 30, stride = 3 * w + 5;
    // The stride is 3 x 40 + 5 = 125 bytes and the padding holds 0xEE. A reader that assumed 120
    // bytes a row would drift by 5 bytes with each row and pick up padding as pixels.
    std::vector<uint8_t> rgb(static_cast<size_t>(stride) * h, 0xEE), blue(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &rgb[static_cast<size_t>(y) * stride + 3 * x];
            // Red and green are constant, so choosing either of them would give a flat page that
            // cannot match. Blue wraps at 256: x = 39, y = 0 gives 273, stored as 17.
            p[0] = 10, p[1] = 20, p[2] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
            blue[static_cast<size_t>(y) * w + x] = p[2];
        }
    NIDATA ni = GrayNi(w, h), gi = GrayNi(w, h);
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.BytesPerLine = stride;
    ni.OutImage.Gray.ColorFilter = 7;
    std::vector<uint8_t> a(blue.size()), b(blue.size());
    ASSERT_EQ(GrayDocument(rgb.data(), a.data(), &ni, 100, 100, 100, 100, 0), 0);
    ASSERT_EQ(GrayDocument(blue.data(), b.data(), &gi, 100, 100, 100, 100, 0), 0);
    EXPECT_EQ(a, b);
}

TEST(PhotoGraySizes, CopyFactorsAndDisplacement) {
    // A negative `times` multiplies the sides and a positive one divides them, dropping the
    // remainder: 2480 / 3 gives 826 and 3508 / 3 gives 1169. The rows for 1351 and 1352 sit on
    // either side of one displacement step, so moving that limit by one pixel fails here.
    struct Case {
        uint64_t w, h;
        int64_t times;
        uint64_t nw, nh;
        int32_t option, disp;
    } cases[] = {
        {999, 500, -3, 2997, 1500, -1, 0},     // enlarged, k rounded up
        {500, 400, -4, 2000, 1600, -1, 0},     // 500 x 4 reaches 2000 exactly
        {2480, 3508, 3, 826, 1169, 0, 3},      // A4 at 300 dpi
        {1351, 1200, 1, 1351, 1200, 0, 0},     // displacement steps by width
        {1352, 1200, 1, 1352, 1200, 0, 1},
        {1826, 1200, 1, 1826, 1200, 0, 2},
        {3334, 1200, 3, 1111, 400, 0, 4},
        {6087, 1200, 6, 1014, 200, 0, 6},
        {8000, 3, 8, 1000, 1, -1, 6},           // a side shorter than the factor keeps one row
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w);
        const PGSizes s = pgSizes(c.w, c.h);
        EXPECT_EQ(s.times, c.times);
        EXPECT_EQ(s.newW, c.nw);
        EXPECT_EQ(s.newH, c.nh);
        EXPECT_EQ(s.resolutionOption, c.option);
        EXPECT_EQ(s.displacement, c.disp);
    }
}

TEST(PhotoGrayCopy, EnlargementReplicatesAndReductionSmooths) {
    std::vector<uint8_t> in(500 * 400);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> big(2000 * 1600);
    ReduceEnlarge(in.data(), big.data(), 500, 400, 2000, 1600, -4);
    // The samples take the first pixel, one inside a block and the last one: y = 7, x = 3 reads
    // source row 1, column 0, and y = 1599, x = 1999 reads row 399, column 499.
    for (uint64_t y : {0u, 7u, 1599u})
        for (uint64_t x : {0u, 3u, 1999u}) ASSERT_EQ(big[y * 2000 + x], in[(y / 4) * 500 + x / 4]);

    // times 3: border pixels copied, inner ones (p + n / 8) / 2.
    const uint64_t w = 30, h = 21;
    std::vector<uint8_t> src(w * h);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 37) % 251);
    std::vector<uint8_t> small(10 * 7);
    ReduceEnlarge(src.data(), small.data(), w, h, 10, 7, 3);
    for (uint64_t i = 0; i < 7; ++i)
        for (uint64_t j = 0; j < 10; ++j) {
            const uint64_t r = 3 * i, c = 3 * j;
            unsigned v = src[r * w + c];
            // At this size the sampled rows end at 18 and the columns at 27, so only row 0 and
            // column 0 take the border case; the lower and right limits keep the neighbour reads
            // inside the source in case the size changes.
            if (r > 0 && c > 0 && r < h - 1 && c < w - 1) {
                unsigned n = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (dr || dc) n += src[(r + dr) * w + (c + dc)];
                // Both divisions truncate, so their order matters. For i = j = 1 the source pixel
                // is 178 and its neighbours sum to 922: 922 / 8 = 115, then (178 + 115) / 2 = 146.
                v = (v + n / 8) / 2;
            }
            ASSERT_EQ(small[i * 10 + j], v) << i << "," << j;
        }
}

TEST(PhotoGrayCopy, RecordResamplers) {
    uint8_t **rows = nullptr;
    ASSERT_TRUE(AllocMatrixU8(3, 3, &rows));
    for (int i = 0; i < 9; ++i) rows[i / 3][i % 3] = static_cast<uint8_t>(10 * i);
    const PGImage in{rows, 8, 3, 3};
    PGImage big{}, small{};
    // The two factors differ so that swapped rows and columns show up. Output [5][8] comes from
    // source [5 / 2][8 / 3] = [2][2], which is 80, and [2][3] comes from [1][1], which is 40.
    Zooming(&in, &big, 2, 3, 0);   // twice the rows, three times the columns
    ASSERT_NE(big.Data2, nullptr);
    EXPECT_EQ(big.Width, 9u);
    EXPECT_EQ(big.Height, 6u);
    EXPECT_EQ(big.Data2[5][8], 80);
    EXPECT_EQ(big.Data2[2][3], 40);
    Shrinking(&in, &small, 2, 2, 0);   // rows and columns 0 and 2: border pixels copied
    ASSERT_NE(small.Data2, nullptr);
    EXPECT_EQ(small.Width, 2u);
    EXPECT_EQ(small.Data2[1][1], 80);
    PGImage mid{};
    uint8_t **r5 = nullptr;
    ASSERT_TRUE(AllocMatrixU8(5, 5, &r5));
    for (int i = 0; i < 25; ++i) r5[i / 5][i % 5] = static_cast<uint8_t>(i);
    const PGImage in5{r5, 8, 5, 5};
    Shrinking(&in5, &mid, 1, 1, 0);
    // The nine values around [2][2] are 6 to 8, 11 to 13 and 16 to 18; they sum to 108, and 108 /
    // 9 = 12.
    EXPECT_EQ(mid.Data2[2][2], 12);   // 3 x 3 mean inside the image
    FreeMatrixU8(&rows);
    FreeMatrixU8(&r5);
    // The resamplers allocate the rows of their results and the caller has to free them. The input
    // records only borrow `rows` and `r5`, which are freed once through their own pointers.
    FreeMatrixU8(&big.Data2);
    FreeMatrixU8(&small.Data2);
    FreeMatrixU8(&mid.Data2);
}

TEST(PhotoGrayTests, CornersEdgesAndWords) {
    const uint64_t w = 200, h = 200;
    std::vector<uint8_t> img(w * h, 200);
    // The bottom 20 rows form a dark band across the full width, which is the 20 expected in `d`.
    // CheckEdge and CutCorner are called with the height first, CheckWord with the width first;
    // keep that order if the page stops being square.
    for (uint64_t y = 180; y < h; ++y) std::memset(&img[y * w], 60, w);
    uint64_t t, d, l, r;
    uint8_t mainC, markC;
    CheckEdge(img.data(), h, w, &t, &d, &l, &r, &mainC, &markC);
    EXPECT_EQ(d, 20u);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(mainC, 200);
    EXPECT_EQ(markC, 60);
    SetCrop(1);
    CheckEdge(img.data(), h, w, &t, &d, &l, &r, &mainC, &markC);
    EXPECT_EQ(d, 0u);
    // The crop setting outlives the call and changes what later CheckEdge calls return, so it goes
    // back to 0 for the tests that follow. The checks before it are EXPECTs, which let this line
    // run even when one of them fails.
    SetCrop(0);

    std::vector<uint8_t> white(w * h, 255);
    uint64_t corners[4][2];
    EXPECT_EQ(CutCorner(white.data(), corners, h, w), 15);
    // Read before the next call, which is handed the same array.
    EXPECT_EQ(corners[3][0], h);
    EXPECT_EQ(CutCornerBlack(white.data(), corners, h, w), 0);
    EXPECT_EQ(CheckWord(img.data(), w, h, 0, 200, 0), 0);   // uniform blocks: no text
}

TEST(PhotoGrayHistogram, PeaksSumsAndHighlightRaise) {
    uint64_t nr[256] = {};
    nr[180] = nr[200] = 50;
    nr[255] = 999;
    uint8_t top = 0, th = 0;
    FindMax(nr, &top, &th);
    EXPECT_EQ(top, 180);   // ties keep the lower level, 255 is never examined
    EXPECT_EQ(th, 180);
    int64_t tmp = 0, tmp2 = 0;
    ScaleSum(nr, &tmp, &tmp2);
    EXPECT_EQ(tmp, 0);
    // 50 + 50 + 999: unlike FindMax, this sum does include level 255.
    EXPECT_EQ(tmp2, 1099);

    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v);
    uint64_t h2[256];
    for (auto &c : h2) c = 1;
    // Raising level 200 to white lifts the table by 55: 0 becomes 55, 200 becomes 255, and 201
    // would be 256 but stops at 255. The histogram moves with it, which gathers the 56 counts of
    // levels 200 to 255 in the last bin.
    highlight_up(table, h2, 200, 0);
    EXPECT_EQ(table[0], 55);
    EXPECT_EQ(table[200], 255);
    EXPECT_EQ(table[201], 255);
    EXPECT_EQ(h2[255], 56u);   // levels 200..255 all end at white

    // Initial on a copy of only 0 and 255: no counts, edge levels reset.
    std::vector<uint8_t> copy(100 * 100, 255);
    std::memset(copy.data(), 0, 5000);
    // L and E start at the opposite ends from where they must finish, so the reset is visible.
    // `nr` still holds the counts from above, so its zero sum shows that Initial clears it and
    // counts neither 0 nor 255.
    uint8_t T = 0, H = 255, L = 255, E = 0, ot = 0, oth = 0;
    uint64_t ins = 0;
    Initial(table, nr, copy.data(), 100, 100, &T, &H, &L, &E, &oth, &ot, &ins, 0);
    EXPECT_EQ(L, 0);
    EXPECT_EQ(E, 255);
    EXPECT_EQ(T, 0);
    EXPECT_EQ(H, 255);
    EXPECT_EQ(std::accumulate(nr, nr + 256, uint64_t{0}), 0u);
}

TEST(PhotoGrayLevels, LowTopAndShadowStretch) {
    uint8_t table[256];
    uint64_t nr[256];
    // An identity table and 1000 pixels at each level, which add up to the 256000 passed as the
    // first argument.
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v), nr[v] = 1000;
    uint8_t before[256];
    std::memcpy(before, table, 256);
    auto_level(256000, table, nr, 5, 5, 10, 200, 0, 0);   // top <= 10: nothing
    EXPECT_EQ(std::memcmp(before, table, 256), 0);
    // A negative option stretches the shadows only.
    auto_level(256000, table, nr, 128, 200, 128, 200, -5, 0);
    EXPECT_EQ(table[0], 0);
    // The stretched table must never fall from one level to the next; level 255 is left out of
    // this check.
    for (int v = 1; v < 255; ++v) EXPECT_LE(table[v - 1], table[v]);
}

TEST(PhotoGray, SameBufferOrTwoGiveOneMappedPage) {
    const int w = 320, h = 240;
    std::vector<uint8_t> page(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) page[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(60 + (x * 150) / w + (y % 9));
    std::vector<uint8_t> a = page, b = page, out(page.size());
    // The output comes first and the input second; here both are the same buffer.
    ASSERT_EQ(PhotoGray(a.data(), a.data(), w, h), 0);
    ASSERT_EQ(PhotoGray(out.data(), b.data(), w, h), 0);
    EXPECT_EQ(a, out);
    EXPECT_EQ(b, out);   // the input buffer holds the mapped page too
    // One tone table: equal inputs give equal outputs, order is kept.
    std::array<int, 256> map;
    // -1 marks a level that the page does not contain; the order check skips it.
    map.fill(-1);
    for (size_t i = 0; i < page.size(); ++i) {
        if (map[page[i]] < 0) map[page[i]] = out[i];
        ASSERT_EQ(map[page[i]], out[i]);
    }
    int last = -1;
    for (int v = 0; v < 256; ++v)
        if (map[v] >= 0) {
            EXPECT_GE(map[v], last);
            last = map[v];
        }
    // A zero width is refused with code 2.
    EXPECT_EQ(PhotoGray(out.data(), b.data(), 0, h), 2);
}

}  // namespace
