// Book-scan dewarping: page angles from contours, the page grids, the
// rendering of both pages, the curved-page helpers on a page curled by a
// known bend, and the whole pipeline on a spread whose pages are turned.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "punchhole/punchhole.h"
#include "toolkit/primitives.h"
#include "support/BookSpread.h"
#include "support/TextPage.h"

#ifdef QX_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

struct Contours {
    SketchContour set{};
    explicit Contours(std::vector<uint8_t> &mask, int w, int h) {
        EXPECT_EQ(scInitContours(&set, static_cast<int64_t>(w) * h, 64, 64), 0);
        EXPECT_EQ(scFindContours(mask.data(), w, h, 1, &set), 0);
    }
    ~Contours() { scFreeContours(&set); }
};

// Bars of 40 x 4 pixels along lines through (x0, y) descending by `slope`.
void Bars(std::vector<uint8_t> &mask, int w, int x0, int x1, int y0, int y1, double slope) {
    for (int y = y0; y < y1; y += 20)
        for (int x = x0; x + 40 <= x1; x += 55)
            for (int dx = 0; dx < 40; ++dx)
                for (int dy = 0; dy < 4; ++dy) {
                    const int yy = y + dy + static_cast<int>(std::lround((x + dx - x0) * slope));
                    mask[static_cast<size_t>(yy) * w + x + dx] = 255;
                }
}

int DarkRowCentre(const uint8_t *img, int stride, int x0, int x1, int yLo, int yHi, double *centre) {
    double s = 0;
    int n = 0;
    for (int y = yLo; y < yHi; ++y)
        for (int x = x0; x < x1; ++x)
            if (img[static_cast<size_t>(y) * stride + x] < 128) s += y, ++n;
    if (n) *centre = s / n;
    return n;
}

// Largest spread of a text line's centre across the page, over all lines.
double WorstBaseline(const uint8_t *img, int stride, int width, const std::vector<int> &tops, int pitch, int margin) {
    double worst = 0;
    for (int top : tops) {
        double lo = 1e9, hi = -1e9;
        for (int x = margin; x + 40 <= width - margin; x += 40) {
            double c;
            if (DarkRowCentre(img, stride, x, x + 40, std::max(0, top - pitch / 2), top + pitch / 2, &c) < 20) continue;
            lo = std::min(lo, c), hi = std::max(hi, c);
        }
        if (hi >= lo) worst = std::max(worst, hi - lo);
    }
    return worst;
}

}  // namespace

TEST(Dewarp, PageAngleFollowsTheTextOfEachSide) {
    // A vertical binding at x = 300; the left page's bars lie flat, the
    // right page's descend by 5 degrees.
    const int w = 600, h = 400;
    struct Case {
        double leftSlopeDeg, rightSlopeDeg;
        int left, right;
    } cases[] = {{0, 5, 0, -5}, {-3, 0, 3, 0}};
    for (const auto &c : cases) {
        std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
        Bars(mask, w, 20, 170, 40, 330, std::tan(c.leftSlopeDeg * M_PI / 180));
        Bars(mask, w, 430, 580, 40, 330, std::tan(c.rightSlopeDeg * M_PI / 180));
        // A frame line touching the border never votes.
        for (int x = 0; x < w; ++x) mask[static_cast<size_t>(h - 2) * w + x] = 255;
        Contours ct(mask, w, h);
        IntLine line;
        LineFromTwoPoints(300, 0, 300, h - 1, &line);
        int32_t angles[2] = {99, 99};
        ASSERT_EQ(BSCGetPageAngle(mask.data(), w, h, &line, &ct.set, angles), 0);
        EXPECT_EQ(angles[0], c.left);
        EXPECT_EQ(angles[1], c.right);
    }
}

TEST(Dewarp, GridOfUnturnedPagesSpansTextToBinding) {
    const int w = 600, h = 400;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0), maskA(static_cast<size_t>(w) * h, 0);
    Bars(mask, w, 40, 250, 60, 320, 0);
    Bars(mask, w, 350, 560, 60, 320, 0);
    IntLine line;
    LineFromTwoPoints(300, 0, 300, h - 1, &line);
    for (int y = 0; y < h; ++y)
        for (int x = 301; x < w; ++x) maskA[static_cast<size_t>(y) * w + x] = 1;
    Contours ct(mask, w, h);
    const int32_t angles[2] = {0, 0};
    BSCPoint g[578];
    int32_t pw[2], ph[2];
    ASSERT_EQ(BSCBuildDewarpGrid(nullptr, w, h, 100, maskA.data(), nullptr, &ct.set, &line, angles, g, pw, ph), 0);
    // Page 0: the rectangle from the leftmost bar to the binding.
    EXPECT_EQ(g[0].x, 40);
    EXPECT_EQ(g[0].y, 60);
    EXPECT_EQ(g[16 * 17 + 16].x, 300);
    EXPECT_EQ(g[16 * 17 + 16].y, 303);   // the last bar's bottom row
    EXPECT_EQ(g[8 * 17 + 8].x, (40 + 300) / 2);
    EXPECT_EQ(pw[0], 261);
    // Page 1, turned by a half turn and rearranged: [0][0] at the top of the binding.
    const BSCPoint *g1 = g + 289;
    EXPECT_NEAR(g1[0].x, 300, 1);
    EXPECT_NEAR(g1[0].y, 60, 1);
    EXPECT_EQ(g1[16 * 17 + 16].x, 554);   // the rightmost bar's end
    EXPECT_EQ(pw[1], 255);
    EXPECT_EQ(ph[0], 244);
    EXPECT_EQ(ph[1], 244);

    // Without any contour the pages have no extent.
    SketchContour none{};
    ASSERT_EQ(BSCBuildDewarpGrid(nullptr, w, h, 100, maskA.data(), nullptr, &none, &line, angles, g, pw, ph), 0);
    EXPECT_LE(ph[0], 0);
    EXPECT_LE(ph[1], 0);
}

namespace {

// A grid of the rectangle (x0, y0) to (x1, y1).
void RectGrid(BSCPoint *g, int x0, int y0, int x1, int y1) {
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) g[i * 17 + j] = {x0 + (x1 - x0) * i / 16, y0 + (y1 - y0) * j / 16};
}

}  // namespace

TEST(Dewarp, PagesPlacedAtTheirGap) {
    // Steep line: 300 x 400 and 310 x 380 pages, page 1 starting 12 rows
    // lower at the binding: 610 x 400, page 1 at (300, 12).
    std::vector<uint8_t> src(700 * 500);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(1 + i % 250);
    BSCPoint g[578];
    RectGrid(g, 0, 0, 299, 399);
    RectGrid(g + 289, 300, 12, 609, 411);
    const int32_t pw[2] = {300, 310}, ph[2] = {400, 380};
    uint8_t *out = nullptr;
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(BSCDewarpPages(src.data(), 700, 500, 2, 1, g, pw, ph, 2, &out, &ow, &oh), 0);
    EXPECT_EQ(ow, 610u);
    EXPECT_EQ(oh, 400u);
    EXPECT_EQ(out[11 * 610 + 305], 0);   // above page 1: not covered
    EXPECT_NE(out[12 * 610 + 305], 0);
    EXPECT_EQ(out[5 * 610 + 5], src[5 * 700 + 5]);   // page 0 copies its rectangle
    FreeMemory(out);

    // Flat line, gap -7: page 0 moves right by 7, outW = max(500 + 7, 505).
    RectGrid(g, 7, 0, 506, 99);
    RectGrid(g + 289, 0, 100, 499, 199);   // d = (499, 100) - (506, 99): gap -7
    const int32_t fw[2] = {500, 505}, fh[2] = {100, 100};
    ASSERT_EQ(BSCDewarpPages(src.data(), 700, 500, 2, 0, g, fw, fh, 2, &out, &ow, &oh), 0);
    EXPECT_EQ(ow, 507u);
    EXPECT_EQ(oh, 200u);
    EXPECT_EQ(out[50 * 507 + 3], 0);    // left of page 0
    EXPECT_EQ(out[50 * 507 + 10], src[49 * 700 + 10]);   // row 50 starts cell 8: grid row 49
    FreeMemory(out);

    // An output mode without a layout fails with no output.
    out = reinterpret_cast<uint8_t *>(&ow);
    EXPECT_EQ(BSCDewarpPages(src.data(), 700, 500, 2, 1, g, pw, ph, 1, &out, &ow, &oh), ERR_LOWMEMORY);
    EXPECT_EQ(out, nullptr);
}

TEST(Dewarp, SamplingAtAndBeyondTheSourceEdge) {
    // A 16 x 1 page of one-pixel cells: every output pixel takes its grid point.
    const uint8_t rgb[4 * 3] = {200, 100, 50, 10, 20, 30, 1, 2, 3, 4, 5, 6};
    BSCPoint g[289];
    struct Case {
        int x, y;
        bool black;
    } cases[] = {{0, 0, false}, {-1, 0, false}, {-2, 0, true}, {3, 0, false}, {4, 0, true}};
    for (const auto &c : cases) {
        for (auto &p : g) p = {c.x, c.y};
        uint8_t out[16 * 4] = {};
        BSCRemapPage(rgb, 4, 1, 4, 16, 1, 0, 0, g, 16, 1, 16, out);
        EXPECT_EQ(out[0], 0) << c.x;   // mode 16 keeps its first byte 0
        const int col = std::clamp(c.x, 0, 3);
        if (c.black) EXPECT_EQ(out[1], 0) << c.x;
        else EXPECT_EQ(out[1], rgb[col * 3]) << c.x;
        if (!c.black) EXPECT_EQ(out[3], rgb[col * 3 + 2]) << c.x;
    }
    // A colour source drawn gray uses (10 R + 19 G + 3 B) >> 5.
    for (auto &p : g) p = {1, 0};
    uint8_t gray[16] = {};
    BSCRemapPage(rgb, 4, 1, 4, 16, 1, 0, 0, g, 16, 1, 2, gray);
    EXPECT_EQ(gray[7], (10 * 10 + 19 * 20 + 3 * 30) >> 5);
}

TEST(Dewarp, CurvedGridStraightEdgesAndProfiles) {
    // Straight edges: the bottom copies the top's columns up to its bend,
    // each column beyond lands on its flat target.
    BSCPoint g[289];
    BSCBuildCurvedPageGrid(200, 0, 320, 0, 160, 99, 320, 99, 100, g);
    for (int i = 0; i <= 16; ++i) {
        EXPECT_EQ(g[i * 17].x, i * 320 / 16) << i;
        EXPECT_EQ(g[i * 17].y, 0);
        EXPECT_EQ(g[i * 17 + 16].y, 99);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i * 17 + 16].x, i * 20) << i;
    // Column 8 reaches the bottom's bend (160): columns 8 to 15 share the
    // rest up to the corner evenly from the last straight column (140).
    for (int i = 8; i <= 16; ++i) EXPECT_EQ(g[i * 17 + 16].x, 140 + (i - 7) * 20) << i;

    // Collinear profile points give y = x.
    std::vector<int32_t> prof(101, -1);
    BSCBezierProfile(0, 0, 50, 50, 100, 100, prof.data());
    for (int x = 0; x <= 100; ++x) EXPECT_NEAR(prof[x], x, 1) << x;

    // One repeated point draws nothing; a real grid draws its lines.
    std::vector<uint8_t> img(50 * 40 * 3, 0);
    for (auto &p : g) p = {10, 10};
    BSCDrawGrid(img.data(), 50, 40, g, 255, 0, 0);
    EXPECT_EQ(std::count(img.begin(), img.end(), 255), 0);
    RectGrid(g, -5, 0, 60, 32);
    BSCDrawGrid(img.data(), 50, 40, g, 255, 0, 0);
    EXPECT_EQ(img[(0 * 50 + 20) * 3], 255);
    EXPECT_EQ(img[(2 * 50 + 20) * 3 + 1], 0);
}

TEST(Dewarp, CurledPageFlattenedFromItsBendPoints) {
    // A 300-dpi left page whose top dips and bottom rises by 24 pixels over
    // the last 500 columns before the binding.
    qxtest::CurledPageStyle s;
    s.width = 1000, s.height = 1100, s.pitch = 60, s.stroke = 8, s.margin = 40;
    s.curl = 24, s.curlSpan = 500;
    const auto page = qxtest::MakeCurledPage(s);
    const double before = WorstBaseline(page.pixels.data(), s.width, s.width, page.lineTops, s.pitch, s.margin);
    EXPECT_GE(before, 15);
    BSCPoint g[289];
    const int xS = s.width - 1 - s.curlSpan, xE = s.width - 1, H = s.height;
    BSCBuildCurvedPageGrid(xS, 0, xE, s.curl, xS, H - 1, xE, H - 1 - s.curl, H, g);
    std::vector<uint8_t> out(static_cast<size_t>(s.width) * H, 0);
    BSCRemapPage(page.pixels.data(), s.width, H, 2, s.width, H, 0, 0, g, s.width, H, 2, out.data());
    const double after = WorstBaseline(out.data(), s.width, s.width, page.lineTops, s.pitch, s.margin);
    EXPECT_LE(after, 2.0) << "before " << before;
#ifdef QX_HAVE_LEPTONICA
    // Leptonica's model-free dewarping of the same page, for comparison.
    setMsgSeverity(L_SEVERITY_NONE);
    PIX *pix = pixCreate(s.width, H, 8);
    for (int y = 0; y < H; ++y) {
        l_uint32 *line = pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
        for (int x = 0; x < s.width; ++x) SET_DATA_BYTE(line, x, page.pixels[static_cast<size_t>(y) * s.width + x]);
    }
    PIX *flat = nullptr;
    L_DEWARPA *dewa = nullptr;
    double lept = -1;
    if (dewarpSinglePage(pix, 128, 0, 1, 0, &flat, &dewa, 0) == 0 && flat != nullptr) {
        PIX *g8 = pixConvertTo8(flat, 0);
        std::vector<uint8_t> lo(static_cast<size_t>(pixGetWidth(g8)) * pixGetHeight(g8));
        for (int y = 0; y < pixGetHeight(g8); ++y) {
            const l_uint32 *line = pixGetData(g8) + static_cast<size_t>(y) * pixGetWpl(g8);
            for (int x = 0; x < pixGetWidth(g8); ++x) lo[static_cast<size_t>(y) * pixGetWidth(g8) + x] = static_cast<uint8_t>(GET_DATA_BYTE(line, x));
        }
        lept = WorstBaseline(lo.data(), pixGetWidth(g8), pixGetWidth(g8), page.lineTops, s.pitch, s.margin);
        pixDestroy(&g8);
    }
    RecordProperty("baseline_spread_px", testing::PrintToString(after));
    RecordProperty("leptonica_baseline_spread_px", testing::PrintToString(lept));
    printf("curled page baselines: %.1f px before, %.1f after, Leptonica %.1f\n", before, after, lept);
    pixDestroy(&flat);
    dewarpaDestroy(&dewa);
    pixDestroy(&pix);
#endif
}

TEST(Dewarp, TurnedPagesOfASpreadComeOutLevel) {
    // 100 dpi spread, left page turned by +2 degrees, right by -2 (and the
    // other way round): each output page's lines lie within half a degree.
    for (double a : {2.0, -2.0}) {
        SCOPED_TRACE(a);
        qxtest::CurledPageStyle L, R;
        L.width = R.width = 400, L.height = R.height = 560;
        L.angleDeg = a, R.angleDeg = -a;
        const auto spread = qxtest::MakeBookSpread(L, R);
        EXPECT_NEAR(qxtest::TextLineAngle(spread.pixels.data(), spread.width, 40, 60, 300, 500), a, 0.3);
        for (int flags : {2, 3}) {
            uint8_t *out = nullptr;
            uint32_t ow = 0, oh = 0;
            ASSERT_EQ(BSCBookScanCorrection_Main(spread.pixels.data(), spread.width, spread.height, 2, 2, 100, flags, &out,
                                                 &ow, &oh),
                      0);
            ASSERT_NE(out, nullptr);
            EXPECT_GT(ow, 500u);
            EXPECT_LT(ow, 900u);
            EXPECT_GT(oh, 400u);
            const int W = static_cast<int>(ow), Hh = static_cast<int>(oh);
            const double left = qxtest::TextLineAngle(out, W, W / 10, Hh / 8, W / 2 - W / 10, Hh - Hh / 8);
            const double right = qxtest::TextLineAngle(out, W, W / 2 + W / 10, Hh / 8, W - W / 10, Hh - Hh / 8);
            EXPECT_LE(std::fabs(left), 0.5) << flags;
            EXPECT_LE(std::fabs(right), 0.5) << flags;
            FreeMemory(out);
        }
    }
}

TEST(Dewarp, FlatBindingKeepsPageProportions) {
    // The spread turned a quarter: pages above and below a flat binding,
    // text lines running down. The pages come out one above the other,
    // their sizes exchanged so they keep their proportions.
    qxtest::CurledPageStyle L, R;
    L.width = R.width = 400, L.height = R.height = 560;
    L.angleDeg = 1.5, R.angleDeg = -1.5;
    const auto spread = qxtest::MakeBookSpread(L, R);
    const int W = spread.height, H = spread.width;   // transposed
    std::vector<uint8_t> t(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) t[static_cast<size_t>(y) * W + x] = spread.pixels[static_cast<size_t>(x) * spread.width + y];
    uint8_t *out = nullptr;
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(BSCBookScanCorrection_Main(t.data(), W, H, 2, 2, 100, 2, &out, &ow, &oh), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(ow, 400u);
    EXPECT_LE(ow, static_cast<uint32_t>(W));
    EXPECT_GT(oh, 500u);
    EXPECT_LE(oh, static_cast<uint32_t>(H) + 20);
    // Transposed back, each page's lines lie level.
    const int tw = static_cast<int>(oh), th = static_cast<int>(ow);
    std::vector<uint8_t> back(static_cast<size_t>(tw) * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) back[static_cast<size_t>(y) * tw + x] = out[static_cast<size_t>(x) * ow + y];
    EXPECT_LE(std::fabs(qxtest::TextLineAngle(back.data(), tw, tw / 10, th / 8, tw / 2 - tw / 10, th - th / 8)), 0.5);
    EXPECT_LE(std::fabs(qxtest::TextLineAngle(back.data(), tw, tw / 2 + tw / 10, th / 8, tw - tw / 10, th - th / 8)), 0.5);
    FreeMemory(out);
}

TEST(Dewarp, FlatPagesInTheDestinationMode) {
    // A colour spread flattened after shadow removal into four-byte pixels:
    // the output has the destination's layout, and a gray spread is never
    // drawn in colour.
    qxtest::CurledPageStyle L, R;
    L.width = R.width = 300, L.height = R.height = 400;
    const auto spread = qxtest::MakeBookSpread(L, R);
    std::vector<uint8_t> rgb(spread.pixels.size() * 3);
    for (size_t i = 0; i < spread.pixels.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = spread.pixels[i];
    for (int dst : {8, 16}) {
        uint8_t *out = nullptr;
        uint32_t ow = 0, oh = 0;
        ASSERT_EQ(BSCBookScanCorrection_Main(rgb.data(), spread.width, spread.height, 4, dst, 100, 3, &out, &ow, &oh), 0);
        ASSERT_NE(out, nullptr);
        const int pad = dst == 8 ? 3 : 0, first = dst == 8 ? 0 : 1;
        size_t bad = 0;
        for (size_t i = 0; i < static_cast<size_t>(ow) * oh; ++i) {
            const uint8_t *p = out + 4 * i;
            bad += p[pad] != 0 || p[first] != p[first + 1] || p[first + 1] != p[first + 2];
        }
        EXPECT_EQ(bad, 0u) << dst;
        FreeMemory(out);
    }
    uint8_t *out = nullptr;
    uint32_t ow = 0, oh = 0;
    EXPECT_EQ(BSCBookScanCorrection_Main(spread.pixels.data(), spread.width, spread.height, 2, 4, 100, 2, &out, &ow, &oh),
              ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
}

TEST(Dewarp, TurnedGlyphTextPagesComeOutLevel) {
    // The same with pages of glyph-like text (100-dpi type sizes).
    qxtest::PageStyle st;
    st.dpi = 100, st.noise = 2, st.marginMm = 8, st.paperLo = 215, st.paperHi = 225;
    st.seed = 3;
    const auto a = qxtest::MakeTextPage(400, 560, st);
    st.seed = 4;
    const auto b = qxtest::MakeTextPage(400, 560, st);
    const auto spread = qxtest::MakeBookSpread(qxtest::TurnedPage(a.pixels.data(), 400, 560, 2.0, 220),
                                               qxtest::TurnedPage(b.pixels.data(), 400, 560, -2.0, 220));
    EXPECT_NEAR(qxtest::TextLineAngle(spread.pixels.data(), spread.width, 40, 70, 330, 490), 2.0, 0.3);
    uint8_t *out = nullptr;
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(BSCBookScanCorrection_Main(spread.pixels.data(), spread.width, spread.height, 2, 2, 100, 3, &out, &ow, &oh), 0);
    ASSERT_NE(out, nullptr);
    const int W = static_cast<int>(ow), Hh = static_cast<int>(oh);
    EXPECT_LE(std::fabs(qxtest::TextLineAngle(out, W, W / 10, Hh / 8, W / 2 - W / 10, Hh - Hh / 8)), 0.5);
    EXPECT_LE(std::fabs(qxtest::TextLineAngle(out, W, W / 2 + W / 10, Hh / 8, W - W / 10, Hh - Hh / 8)), 0.5);
    FreeMemory(out);
}

TEST(Dewarp, OddPagesNeverBreakTheFlattening) {
    // Tiny pages, thin strips and noise: a defined answer and no stray access.
    struct Case {
        int w, h, dpi;
    } cases[] = {{1, 1, 100}, {2, 50, 100}, {50, 2, 100}, {17, 9, 75}, {120, 90, 100}, {240, 180, 200}, {5, 400, 300}};
    for (const auto &c : cases) {
        std::vector<uint8_t> page(static_cast<size_t>(c.w) * c.h * 3);
        uint32_t s = 12345;
        for (auto &v : page) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
        for (int flags : {2, 3})
            for (int mode : {2, 4}) {
                uint8_t *out = nullptr;
                uint32_t ow = 0, oh = 0;
                const int64_t r = BSCBookScanCorrection_Main(page.data(), c.w, c.h, mode, mode, c.dpi, flags, &out, &ow, &oh);
                EXPECT_TRUE(r == 0 || r == ERR_BADVALUE) << c.w << "x" << c.h << " flags " << flags << " -> " << r;
                if (r == 0) {
                    EXPECT_NE(out, nullptr);
                    EXPECT_GT(static_cast<uint64_t>(ow) * oh, 0u);
                }
                FreeMemory(out);
            }
    }
}
