// The skew estimate on border points of known angle, the strip
// preprocessing's limits and
// initial box, and the document mask along the borders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

namespace {

// An edge map of W x H with the 16-pixel border, as the preprocessing lays it out.
struct EdgeMap {
    int W, H;
    std::vector<uint8_t> plane;
    CDCInfo info{};
    EdgeMap(int w, int h) : W(w), H(h), plane(static_cast<size_t>(w + 32) * (h + 32 + w / 2), 0) {
        info.SampleWidth = w;
        info.SampleHeight = h;
        info.SampleResolution = 100;
        info.nEdgeWidthStep = w + 32;
        info.SmpHeightExtra = w / 2;
        info.pEdgeOrigin = plane.data() + static_cast<size_t>(w + 33) * 16;
        info.nDocPos_Top = 1;
        info.nDocPos_Left = 1;
        info.nDocPos_Right = w - 1;
        info.nDocPos_Bottom = h - 1;
    }
    uint8_t &at(int y, int x) { return info.pEdgeOrigin[static_cast<ptrdiff_t>(y) * (W + 32) + x]; }
    // The outline of a rectangle rotated by `deg` about its centre (two
    // pixels thick); `tear` moves its left edge in by that many pixels at a
    // point v from the top.
    template <typename Tear = double (*)(double)>
    void Rect(
        double cx, double cy, double w, double h, double deg, Tear tear = [](double) { return 0.0; }) {
        const double a = deg * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
        auto put = [&](double u, double v) {
            const int x = static_cast<int>(std::lround(cx + u * c + v * s));
            const int y = static_cast<int>(std::lround(cy - u * s + v * c));
            if (x >= 0 && y >= 0 && x < W && y < H) at(y, x) = 0x80;
        };
        for (double u = -w / 2; u <= w / 2; u += 0.25)
            for (double k : {0.0, 1.0}) put(u, -h / 2 + k), put(u, h / 2 - k);
        for (double v = -h / 2; v <= h / 2; v += 0.25)
            for (double k : {0.0, 1.0}) put(-w / 2 + k + tear(v + h / 2), v), put(w / 2 - k, v);
    }
};

TEST(SkewAngle, RotatedOutlinesGiveTheirAngleWithTheSign) {
    // Small angles too: under a degree most short point pairs on an edge see
    // no step at all, which must not pull the estimate towards 0.
    struct Case { double deg; } cases[] = {{5.0}, {-5.0}, {2.5}, {-8.3}, {12.0}, {0.3}, {-0.5}, {0.8}, {-1.0}};
    for (const auto &c : cases) {
        EdgeMap m(400, 500);
        m.Rect(200, 250, 300, 380, c.deg);
        m.info.nDocPos_Top = 20, m.info.nDocPos_Left = 20, m.info.nDocPos_Right = 380, m.info.nDocPos_Bottom = 480;
        double angle = 99;
        ASSERT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &angle, 0.1f, 2, 3, 72), 1) << c.deg;
        EXPECT_NEAR(angle, c.deg, (std::fabs(c.deg) < 1.0 ? 0.15 : 0.2) + 1e-6) << c.deg;
    }
}

// A clean outline at an angle on the 0.1-degree grid is reported at that
// angle, with either sign: the estimate is neither labelled by a bin's lower
// edge nor pulled towards zero by the one-pixel slope steps of short pairs.
// A torn left edge, wandering a few pixels in, is no straight line: the
// steady edges give the angle (before, the torn edge tilted the fit by up
// to 0.1 degree).
TEST(SkewAngle, AnglesOnTheGridComeBackExactlyWithEitherSign) {
    struct Case {
        double deg;
        bool torn = false;
    } cases[] = {{2.7},  {-2.7}, {7.5},        {-7.5},      {0.5},        {-0.5},      {2.0},
                 {-2.0}, {0.0},  {-2.5, true}, {3.7, true}, {12.2, true}, {-0.8, true}};
    for (const Case &c : cases) {
        const double deg = c.deg;
        EdgeMap m(400, 500);
        m.Rect(200, 250, 300, 380, deg,
               [&](double v) { return c.torn ? 2.0 + 0.012 * v + 2.0 * std::sin(v * 0.3) : 0.0; });
        m.info.nDocPos_Top = 20, m.info.nDocPos_Left = 20, m.info.nDocPos_Right = 380, m.info.nDocPos_Bottom = 480;
        double angle = 99;
        ASSERT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &angle, 0.1f, 2, 3, 72), 1) << deg;
        EXPECT_NEAR(angle, deg, 1e-5) << deg;
    }
}

// Card-sized outlines (85.6 x 54 mm at the map's 100 dpi) with round
// corners, at angles off the 0.1-degree grid: the reported angle is the grid
// value nearest to the truth. Near 7 degrees the edge pixels' one-pixel steps
// repeat every 8 columns, the sampling step of the top edge, so every
// sampled point saw the same phase of them and the estimate drifted by up to
// 0.08 degree; a streak of the scanner (an upright column of edge points
// through the whole map) took the votes of the side it hid. A card only a
// few levels brighter than its backing on the luminance image leaves no
// profile there to place its edge pixels by: they are fitted as whole pixels
// (before, the edges were dropped and the votes' angle stood, up to 0.1
// degree off). Such a card's top edge can be marked only in runs, on two rows
// two apart, with its sides not marked at all: the columns between the runs
// meet a line of print instead, which pulled the median of the points onto
// one of the edge's rows, so the edge counted as off the line and the votes'
// angle stood (0.1 degree off at -0.52 and -1.37).
TEST(SkewAngle, CardOutlinesOffTheGridComeBackAtTheNearestStep) {
    struct Case {
        double deg;
        bool streak;
        int contrast = 0;  // the card's luminance above the backing's, when the map has a luminance image
        bool broken = false;  // top edge in runs on rows 0 and 2, no sides, a line of print inside
    } cases[] = {{7.22, false},          {-7.22, false},    {7.13, false},           {-7.16, false},
                 {3.58, false},          {-12.34, false},   {0.27, false},           {13.27, true},
                 {-10.81, true},         {5.43, true},      {2.98, false, 6},        {-2.98, false, 6},
                 {7.22, false, 8},       {-4.61, false, 5}, {-0.52, false, 4, true}, {0.56, false, 4, true},
                 {-1.37, false, 4, true}};
    for (const auto &c : cases) {
        EdgeMap m(460, 400);
        const double w = 337, h = 212.6, r = 12.5;  // 85.6 x 54 mm, corners of 3.18 mm
        const double a = c.deg * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
        auto put = [&](double u, double v) {  // a point of the card's frame, centred
            const int x = static_cast<int>(std::lround(230 + u * ca + v * sa));
            const int y = static_cast<int>(std::lround(200 - u * sa + v * ca));
            if (x >= 0 && y >= 0 && x < m.W && y < m.H) m.at(y, x) = 0x80;
        };
        for (double k : {0.0, 1.0}) {
            if (c.broken) {
                for (double u = -w / 2 + r; u <= w / 2 - r; u += 0.25) {
                    if (std::fmod(u + w, 50.0) < 32.0) put(u, -h / 2 + 2 * k);
                    put(u, -h / 2 + 70 + k), put(u, h / 2 - k);
                }
                continue;
            }
            for (double u = -w / 2 + r; u <= w / 2 - r; u += 0.25) put(u, -h / 2 + k), put(u, h / 2 - k);
            for (double v = -h / 2 + r; v <= h / 2 - r; v += 0.25) put(-w / 2 + k, v), put(w / 2 - k, v);
            for (double t = 0; t < 90; t += 0.5) {
                const double dx = (r - k) * std::cos(t * 3.14159265358979 / 180),
                             dy = (r - k) * std::sin(t * 3.14159265358979 / 180);
                put(w / 2 - r + dx, -h / 2 + r - dy), put(-w / 2 + r - dx, -h / 2 + r - dy);
                put(w / 2 - r + dx, h / 2 - r + dy), put(-w / 2 + r - dx, h / 2 - r + dy);
            }
        }
        if (c.streak)
            for (int y = 0; y < m.H; ++y) m.at(y, 24) = m.at(y, 25) = 0x80;
        std::vector<uint8_t> lum;
        if (c.contrast > 0) {  // the card's inside (corners left square) on a backing of 230
            lum.assign(static_cast<size_t>(m.W) * m.H, 230);
            for (int y = 0; y < m.H; ++y)
                for (int x = 0; x < m.W; ++x) {
                    const double u = (x - 230) * ca - (y - 200) * sa, v = (x - 230) * sa + (y - 200) * ca;
                    if (std::fabs(u) < w / 2 && std::fabs(v) < h / 2)
                        lum[static_cast<size_t>(y) * m.W + x] = static_cast<uint8_t>(230 + c.contrast);
                }
            m.info.pSmpImageLum = lum.data(), m.info.nSmpWidthStep = m.W;
        }
        m.info.nDocPos_Top = 1, m.info.nDocPos_Left = 10, m.info.nDocPos_Right = 450, m.info.nDocPos_Bottom = 398;
        double angle = 99;
        ASSERT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &angle, 0.1f, 2, 3, 72), 1) << c.deg;
        EXPECT_NEAR(angle, std::round(c.deg * 10) / 10, 1e-5) << c.deg;
    }
}

TEST(SkewAngle, NoEdgesStepLimitsAndDeterminism) {
    EdgeMap empty(300, 300);
    double angle = 7.0;
    EXPECT_EQ(cdcGetSkewedAngle(0xC0, &empty.info, 5, &angle, 0.1f, 2, 3, 72), 0);
    EXPECT_EQ(angle, 7.0);   // untouched
    EdgeMap m(400, 500);
    m.Rect(200, 250, 300, 380, 3.0);
    m.info.nDocPos_Top = 20, m.info.nDocPos_Left = 20, m.info.nDocPos_Right = 380, m.info.nDocPos_Bottom = 480;
    EXPECT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &angle, 45.0f, 2, 3, 72), 0);
    double fine = 0, a1 = 0, a2 = 0;
    EXPECT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &fine, 0.02f, 2, 3, 72), 1);   // taken as 0.05 steps
    EXPECT_NEAR(fine / 0.05, std::round(fine / 0.05), 1e-3);
    EXPECT_NEAR(fine, 3.0, 0.2);
    // The jitter comes from a private generator: the process's rand() sequence is untouched.
    std::srand(1234);
    const int before = std::rand();
    std::srand(1234);
    EXPECT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &a1, 0.1f, 2, 3, 72), 1);
    EXPECT_EQ(std::rand(), before);
    EXPECT_EQ(cdcGetSkewedAngle(0xC0, &m.info, 5, &a2, 0.1f, 2, 3, 72), 1);
    EXPECT_EQ(a1, a2);
}

TEST(SkewAngle, PairVotesAndBorderWeight) {
    // Bins at 0.1 degree: T[k] = rnd(tan(k * 0.1 deg) * 16384).
    const int N = 450;
    std::vector<int32_t> T(2 * N + 3), H(2 * N + 3, 0);
    int32_t *t = T.data() + N + 1, *h = H.data() + N + 1;
    const float d = (1.0f / N) * 45.0f * 0.01745329f;
    for (int k = 1; k <= N; ++k) t[k] = static_cast<int32_t>(std::tan(static_cast<double>(static_cast<float>(k) * d)) * 16384 + 0.5), t[-k] = -t[k];
    t[N + 1] = static_cast<int32_t>(std::tan((0.1 + 45.0) * 0.01745329) * 16384 + 0.5), t[-(N + 1)] = -t[N + 1];
    // Ten level points on row 0 (border pairs) and a rising pair.
    std::vector<int32_t> x, y;
    for (int i = 0; i < 10; ++i) x.push_back(i * 20), y.push_back(0);
    cdcGetTanMtx(x.data(), y.data(), 10, h, t, N, 8, -6, 6);
    EXPECT_EQ(h[0], 45 - 45 + 7);   // 45 border pairs count at 15 per cent: trunc(6.75 + 0.5)
    std::fill(H.begin(), H.end(), 0);
    const int32_t px[2] = {0, 100}, py[2] = {0, 9};   // atan(0.09) = 5.14 degrees: bin 51
    cdcGetTanMtx(px, py, 2, h, t, N, 8, -6, 6);
    EXPECT_EQ(h[51], 1);
}

TEST(SkewAngle, PairVotesMatchTheBinDefinition) {
    // Bin k >= 1 holds T[k] <= s < T[k + 1], bin -k holds T[-k - 1] < s <= T[-k]
    // and bin 0 the slopes strictly between T[-1] and T[1]: checked against
    // that definition on random points for bin layouts from 5 to 0.05 degrees.
    struct Layout {
        int n;
        double lastDeg;
    };
    for (const Layout l : {Layout{9, 50.0}, Layout{90, 45.5}, Layout{450, 45.1}, Layout{900, 45.05}}) {
        const int N = l.n;
        std::vector<int32_t> T(2 * N + 3), H(2 * N + 3, 0), want(2 * N + 3, 0);
        int32_t *t = T.data() + N + 1, *h = H.data() + N + 1, *w = want.data() + N + 1;
        const double d = 45.0 / N * 0.01745329;
        for (int k = 1; k <= N; ++k) t[k] = static_cast<int32_t>(std::tan((k - 0.5) * d) * 16384 + 0.5), t[-k] = -t[k];
        t[N + 1] = static_cast<int32_t>(std::tan(l.lastDeg * 0.01745329) * 16384 + 0.5), t[-(N + 1)] = -t[N + 1];
        std::srand(7 + N);
        std::vector<int32_t> x(300), y(300);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::rand() % 2000, y[i] = std::rand() % 2000 - 1000;
        const int32_t n = static_cast<int32_t>(x.size());
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) {
                const int64_t dx = x[j] - x[i];
                if (std::abs(dx) < 8) continue;
                const int64_t s = (static_cast<int64_t>(y[j]) - y[i]) * 16384 / dx;
                for (int k = -N; k <= N; ++k) {
                    const bool in = k > 0   ? t[k] <= s && s < t[k + 1]
                                    : k < 0 ? t[k - 1] < s && s <= t[k]
                                            : t[-1] < s && s < t[1];
                    if (in) ++w[k];
                }
            }
        // No point lies in the border rows, so bin 0 keeps every vote.
        cdcGetTanMtx(x.data(), y.data(), n, h, t, N, 8, 5000, 5001);
        EXPECT_EQ(H, want) << "bins " << N;
    }
}

TEST(Boundary, InitialBoxFromEdges) {
    EdgeMap m(300, 600);
    m.Rect(150, 280, 200, 400, 0.0);   // rows 80..479, columns 50..249
    ASSERT_EQ(cdcFindInitPositions(&m.info), 1);
    EXPECT_LE(m.info.nDocPos_Left, 50);
    EXPECT_GE(m.info.nDocPos_Right, 249);
    EXPECT_LE(m.info.nDocPos_Top, 80);
    EXPECT_GE(m.info.nDocPos_Bottom, 400);
    // Edges in only two grid columns: no edge, the whole map.
    EdgeMap two(300, 600);
    for (int y = 100; y < 400; ++y) two.at(y, 0) = two.at(y, 15) = 0x80;
    EXPECT_EQ(cdcFindInitPositions(&two.info), 102);
    EXPECT_EQ(two.info.nDocPos_Left, 1);
    EXPECT_EQ(two.info.nDocPos_Right, 299);
    EXPECT_EQ(two.info.nDocPos_Top, 1);
    EXPECT_EQ(two.info.nDocPos_Bottom, 599);
}

// The rough box of one document in maps that end 0.57 to 0.7 inch below it
// (a strip and the whole page, or strips of different lengths), and in one
// ending 0.9 inch below it: its bottom lies on the same row in all of them.
// Before, the bands of the bottom look were counted from the map's end, and
// the bottom moved with it; a box under 4 inches tall (an ID-1 card) grew
// downward too, to the map's end; and upright streaks through the whole map
// made the map's last band a step from nothing, the bottom.
TEST(Boundary, TheBoxBottomKeepsItsRowWhereverTheMapEnds) {
    struct Case {
        int W;
        double cx, cy, w, h;                    // the outline's centre and size, sample pixels
        int streaks;                            // upright streak columns left of it
    } cases[] = {{300, 150, 280, 200, 400, 0},  // rows 80..479 when level
                 {400, 200, 146, 337, 212, 0},  // a card, rows 40..252 when level
                 {300, 150, 280, 200, 400, 12}};
    for (const Case &c : cases)
        for (const double deg : {0.0, 2.3}) {
            const double a = deg * 3.14159265358979 / 180;
            const int low = static_cast<int>(c.cy + c.w / 2 * std::sin(a) + c.h / 2 * std::cos(a));
            int32_t first = -1;
            for (int h = low + 57; h <= low + 90; h += h < low + 70 ? 1 : 90 - 70) {
                EdgeMap m(c.W, h);
                m.Rect(c.cx, c.cy, c.w, c.h, deg);
                for (int x = 4; x < 4 + c.streaks; ++x)
                    for (int y = 0; y < h; ++y) m.at(y, x) = 0x80;
                ASSERT_EQ(cdcFindInitPositions(&m.info), 1) << h;
                if (first < 0) first = m.info.nDocPos_Bottom;
                EXPECT_EQ(m.info.nDocPos_Bottom, first)
                    << c.h << " high, " << c.streaks << " streaks, " << deg << " degrees, map of " << h;
                EXPECT_GE(m.info.nDocPos_Bottom, low) << h;
            }
        }
}

TEST(Boundary, PreprocessingRefusesSmallStrips) {
    cdcResetCDC();
    CDCRecordSet *set = cdcGetRecordSet();
    const int w = 300, stride = 300;
    std::vector<uint8_t> img(static_cast<size_t>(stride) * 300, 200);
    std::vector<const uint8_t *> rows(300);
    for (int y = 0; y < 300; ++y) rows[y] = img.data() + static_cast<size_t>(y) * stride;
    ASSERT_EQ(cdcSetScanInfo(0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, nullptr, &set->bg, &set->in,
                             &set->info, w, stride, 300, 300, 0, 0.04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.02, 0.02, 0.02,
                             0.02, 0, 0, 0, 0, 0),
              1);
    struct Case { int start, end; int64_t result; } cases[] = {
        {0, 237, 2},     // 0.79 inch
        {0, 240, 1},     // 0.8 inch is analysed
        {10, 300, 1},
        {0, 301, -2},    // beyond the strip
    };
    for (const auto &c : cases) {
        const int64_t r = cdcPreprocessing(nullptr, &set->bg, &set->in, &set->info, 0, 0, 0, rows.data(), 8, 1, 0, w, 0, 0,
                                           c.start, c.end, 300, stride, nullptr, 0, 0.06);
        EXPECT_EQ(r == 102 ? 1 : r, c.result) << c.start << ".." << c.end;   // a flat strip has no edge
    }
    // A stride below the packed row is refused.
    EXPECT_EQ(cdcPreprocessing(nullptr, &set->bg, &set->in, &set->info, 0, 0, 0, rows.data(), 8, 3, 1, w, 0, 0, 0, 300,
                               300, stride, nullptr, 0, 0.06),
              -2);
    cdcResetCDC();
}

TEST(Boundary, TopExtensionLinesUsedFollowTheLastAngle) {
    struct Case { double angle; int used; } cases[] = {{0.0, 36}, {45.0, 60}};
    for (const auto &c : cases) {
        cdcResetCDC();
        CDCRecordSet *set = cdcGetRecordSet();
        const int w = 300;
        std::vector<uint8_t> img(static_cast<size_t>(w) * 300, 180);
        std::vector<const uint8_t *> rows(300);
        for (int y = 0; y < 300; ++y) rows[y] = img.data() + static_cast<size_t>(y) * w;
        auto scan = [&]() {
            return cdcSetScanInfo(0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, nullptr, &set->bg,
                                  &set->in, &set->info, w, w, 300, 300, 0, 0.04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.02,
                                  0.02, 0.02, 0.02, 0, 0, 0, 0, 0);
        };
        ASSERT_EQ(scan(), 1);
        ASSERT_EQ(cdcSetTopExImageNext(&set->in, rows.data(), 240, 300, w, nullptr, 0, w), 1);   // 60 lines kept
        ASSERT_EQ(scan(), 1);
        set->info.dAngleLastA = c.angle;
        cdcPreprocessing(nullptr, &set->bg, &set->in, &set->info, 0, 0, 0, rows.data(), 8, 1, 0, w, 0, 0, 0, 300, 300, w,
                         nullptr, 0, 0.06);
        EXPECT_EQ(set->in.nTopExLinesUsed, c.used) << c.angle;
        EXPECT_EQ(set->info.IsContinuedStrip, 1);
    }
    cdcResetCDC();
}

TEST(ROIBorders, SetAndFill) {
    const int W = 60, H = 50;
    std::vector<uint8_t> roi(static_cast<size_t>(W) * H, 0xFF), edge(static_cast<size_t>(W) * H, 0);
    const int32_t none[4] = {0, 0, 0, 0}, X[4] = {30, 10, 50, 30}, Y[4] = {10, 25, 25, 40};
    EXPECT_EQ(cdcSetROIBorders(0xF0, 0, nullptr, 0, roi.data(), W, W, H, 100, none, X, Y, 0.0, 0.0), 1);
    for (uint8_t v : roi) ASSERT_EQ(v, 0xFF);   // nothing found: unchanged
    EXPECT_EQ(cdcSetROIBorders(0xF0, 0, nullptr, 0, roi.data(), W, W, H, 49, none, X, Y, 0.0, 0.0), 2);
    const int32_t all[4] = {1, 1, 1, 1};
    ASSERT_EQ(cdcSetROIBorders(0xF0, 0, nullptr, 0, roi.data(), W, W, H, 100, all, X, Y, 0.0, 0.0), 1);
    EXPECT_EQ(roi[static_cast<size_t>(9) * W + 30], 0);     // above the top line
    EXPECT_EQ(roi[static_cast<size_t>(10) * W + 30], 0xFF);
    EXPECT_EQ(roi[static_cast<size_t>(25) * W + 9], 0);     // left of the left line
    EXPECT_EQ(roi[static_cast<size_t>(25) * W + 10], 0xFF);
    EXPECT_EQ(roi[static_cast<size_t>(41) * W + 30], 0);    // below the bottom line
    EXPECT_EQ(roi[static_cast<size_t>(25) * W + 51], 0);    // right of the right line
    // The fill spreads through non-edge pixels and stops at an edge ring.
    std::vector<uint8_t> m2(static_cast<size_t>(W) * H, 0xFF);
    for (int x = 0; x < W; ++x) m2[x] = 0;   // seed row
    for (int y = 15; y <= 35; ++y)
        for (int x = 20; x <= 40; ++x)
            if (y == 15 || y == 35 || x == 20 || x == 40) edge[static_cast<size_t>(y) * W + x] = 0x80;
    ASSERT_EQ(cdcFillROIBorders(0xF0, 0, nullptr, 0, edge.data(), W, m2.data(), W, W, H, 100, 0.0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(m2[static_cast<size_t>(45) * W + 5], 0);       // outside reached
    EXPECT_EQ(m2[static_cast<size_t>(25) * W + 30], 0xFF);   // inside the ring kept
    EXPECT_EQ(m2[static_cast<size_t>(15) * W + 30], 0xFF);   // the ring itself
    EXPECT_EQ(cdcFillROIBorders(0xF0, 0, nullptr, 0, nullptr, 0, m2.data(), W, W, H, 100, 0.0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(cdcFillROIBorders(0xF0, 0, nullptr, 0, edge.data(), W, m2.data(), W, W, H, 49, 0.0, 0, 0, 0, 0, 0, 0), 2);
}

}  // namespace

namespace {

int64_t Left(CDCInfo &info, int32_t *found, int32_t *shadow, int32_t window = 3) {
    return cdcCroppingLeft(0xC0, 0, &info, found, shadow, 1, 0.0, 0.0, nullptr, 12, 0.1f, 0.0, 0.3,
                           info.SampleHeight + 16, 0.6, 3, 50, 3, window, 10, 0, 100, 8, 2, 3, 2, 18, 16, 40);
}

TEST(SideBorders, FoundFallbackAndImageEdge) {
    EdgeMap m(300, 500);
    m.info.nDocPos_Top = 20, m.info.nDocPos_Left = 40, m.info.nDocPos_Right = 260, m.info.nDocPos_Bottom = 480;
    int32_t found = -1, shadow = -1;
    ASSERT_EQ(Left(m.info, &found, &shadow), 1);   // empty map: the initial box
    EXPECT_EQ(found, 0);
    EXPECT_EQ(m.info.nBorderPos_L_X, 40);
    EXPECT_EQ(m.info.nBorderPos_L_Y, 250);
    EXPECT_EQ(Left(m.info, &found, &shadow, 0), -2);
    m.Rect(150, 250, 200, 400, 0.0);   // left edge at columns 50, 51
    ASSERT_EQ(Left(m.info, &found, &shadow), 1);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(m.info.nBorderPos_L_X, 50, 1);
    // A document filling the image's left strip is taken at column 0.
    EdgeMap full(300, 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 3; ++x) full.at(y, x) = 0x80;
    ASSERT_EQ(Left(full.info, &found, &shadow), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(full.info.nBorderPos_L_X, 0);
    // A right point within 0.8 inch of the left one is rejected.
    EdgeMap narrow(300, 500);
    narrow.Rect(150, 250, 40, 400, 0.0);
    narrow.info.nDocPos_Right = 299;
    ASSERT_EQ(Left(narrow.info, &found, &shadow), 1);
    int32_t rfound = -1, rshadow = -1;
    ASSERT_EQ(cdcCroppingRight(0xC0, 0, &narrow.info, &rfound, &rshadow, 1, 0.0, 0.0, nullptr, 12, 0.1f, 0.0, 0.3, 516,
                               0.6, 3, 50, 3, 3, 10, 0, 100, 8, 2, 3, 2, 18, 16, 40),
              1);
    EXPECT_EQ(rfound, 0);
    EXPECT_EQ(narrow.info.nBorderPos_R_X, 299);
}

// A side-border case: sparse edge and second-mask noise, a document outline
// turned by deg, two upright streak columns near each side.
struct SideCase {
    unsigned seed;
    bool right;
    int window;
    double deg;
    uint8_t second;
};
inline void SideRun(const SideCase &c, int32_t out[4]) {
    EdgeMap m(160, 220);
    uint32_t r = c.seed;
    auto rnd = [&]() { return (r = r * 1664525u + 1013904223u) >> 16; };
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x) {
            const uint32_t v = rnd() % 100;
            if (v < 3) m.at(y, x) = 0x80;
            else if (v < 9) m.at(y, x) = 0x10;
        }
    for (int x : {6, 9, 150, 153})
        for (int y = 0; y < m.H; ++y) m.at(y, x) |= 0x80;
    m.Rect(80, 110, 110 + (c.seed % 7), 170, c.deg);
    m.info.nDocPos_Top = 15, m.info.nDocPos_Bottom = 205, m.info.nDocPos_Left = 12, m.info.nDocPos_Right = 148;
    const double slope = std::tan(c.deg * 3.14159265358979 / 180);
    int32_t found = -1, shadow = -1;
    const int64_t res =
        c.right ? cdcCroppingRight(0xC0, c.second, &m.info, &found, &shadow, 1, c.deg, slope, nullptr, 12, 0.1f, 0.0,
                                   0.3, m.H + 16, 0.6, 3, 50, 3, c.window, 10, 0, 60, 8, 2, 3, 2, 18, 16, 40)
                : cdcCroppingLeft(0xC0, c.second, &m.info, &found, &shadow, 1, c.deg, slope, nullptr, 12, 0.1f, 0.0,
                                  0.3, m.H + 16, 0.6, 3, 50, 3, c.window, 10, 0, 60, 8, 2, 3, 2, 18, 16, 40);
    out[0] = static_cast<int32_t>(res) * 10 + found;
    out[1] = c.right ? m.info.nBorderPos_R_X : m.info.nBorderPos_L_X;
    out[2] = c.right ? m.info.nBorderPos_R_Y : m.info.nBorderPos_L_Y;
    out[3] = shadow;
}

// The side searches on noisy maps (edge and second-mask points, upright
// streaks that a leaning line passes over, a turned document outline) at
// both sides, three windows, three skews and with and without the second
// mask: results, border points and shadow flags as the search gave them
// when it read every column of every window at every step.
TEST(SideBorders, NoisyMapsGiveTheRecordedBorders) {
    struct Row {
        SideCase c;
        int32_t want[4];  // 10 * result + found, border x, border y, shadow
    };
    const Row table[] = {{{1, false, 1, 0.0, 0x00}, {11, 6, 15, 0}},     {{2, false, 1, 0.0, 0x10}, {11, 6, 15, 0}},
                         {{3, false, 1, 2.0, 0x00}, {10, 12, 110, 0}},   {{4, false, 1, 2.0, 0x10}, {10, 12, 110, 0}},
                         {{5, false, 1, -3.0, 0x00}, {10, 12, 110, 0}},  {{6, false, 1, -3.0, 0x10}, {10, 12, 110, 0}},
                         {{7, false, 3, 0.0, 0x00}, {11, 6, 15, 0}},     {{8, false, 3, 0.0, 0x10}, {11, 6, 15, 0}},
                         {{9, false, 3, 2.0, 0x00}, {11, 23, 24, 0}},    {{10, false, 3, 2.0, 0x10}, {11, 21, 18, 0}},
                         {{11, false, 3, -3.0, 0x00}, {11, 14, 57, 0}},  {{12, false, 3, -3.0, 0x10}, {11, 11, 19, 0}},
                         {{13, false, 8, 0.0, 0x00}, {11, 6, 15, 0}},    {{14, false, 8, 0.0, 0x10}, {11, 5, 23, 0}},
                         {{15, false, 8, 2.0, 0x00}, {11, 23, 19, 0}},   {{16, false, 8, 2.0, 0x10}, {11, 18, 21, 0}},
                         {{17, false, 8, -3.0, 0x00}, {11, 13, 17, 0}},  {{18, false, 8, -3.0, 0x10}, {11, 10, 15, 0}},
                         {{19, true, 1, 0.0, 0x00}, {11, 153, 15, 0}},   {{20, true, 1, 0.0, 0x10}, {11, 153, 15, 0}},
                         {{21, true, 1, 2.0, 0x00}, {10, 148, 110, 0}},  {{22, true, 1, 2.0, 0x10}, {10, 148, 110, 0}},
                         {{23, true, 1, -3.0, 0x00}, {10, 148, 110, 0}}, {{24, true, 1, -3.0, 0x10}, {10, 148, 110, 0}},
                         {{25, true, 3, 0.0, 0x00}, {11, 153, 15, 0}},   {{26, true, 3, 0.0, 0x10}, {11, 153, 15, 0}},
                         {{27, true, 3, 2.0, 0x00}, {11, 144, 33, 0}},   {{28, true, 3, 2.0, 0x10}, {11, 142, 35, 0}},
                         {{29, true, 3, -3.0, 0x00}, {11, 137, 19, 0}},  {{30, true, 3, -3.0, 0x10}, {11, 138, 22, 0}},
                         {{31, true, 8, 0.0, 0x00}, {11, 153, 15, 0}},   {{32, true, 8, 0.0, 0x10}, {11, 155, 20, 0}},
                         {{33, true, 8, 2.0, 0x00}, {11, 145, 16, 0}},   {{34, true, 8, 2.0, 0x10}, {11, 146, 29, 0}},
                         {{35, true, 8, -3.0, 0x00}, {11, 137, 18, 0}},  {{36, true, 8, -3.0, 0x10}, {11, 139, 28, 0}}};
    for (const Row &r : table) {
        int32_t got[4];
        SideRun(r.c, got);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(r.want, r.want + 4))
            << "seed " << r.c.seed << (r.c.right ? " right" : " left") << " window " << r.c.window << " skew "
            << r.c.deg;
    }
}

// A nearly level document on a map with sparse edge noise (as a textured
// backing leaves), in maps that end 0.57 to 0.7 and 0.9 inch below its
// rough box (a strip and its whole page): each side search reads the rows
// down to the box's bottom, which every map holds, and gives one point.
// Before, the rows ran on to the map's end less 0.3 inch, the longer map's
// lines met more noise, and they accepted another line.
TEST(SideBorders, TheSidePointsKeepTheirRowsWhereverTheMapEnds) {
    for (const double deg : {-0.3, 0.3}) {
        const double slope = std::tan(deg * 3.14159265358979 / 180);
        int32_t first[2][2] = {{-1, -1}, {-1, -1}};
        for (int h = 460 + 57; h <= 460 + 90; h += h < 460 + 70 ? 1 : 90 - 70) {
            EdgeMap m(300, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < m.W; ++x)
                    if ((static_cast<uint32_t>(y * 7919 + x) * 2654435761u >> 24) < 11) m.at(y, x) = 0x80;
            m.Rect(150, 250, 220, 400, deg);  // rows 50..450 when level
            m.info.nDocPos_Top = 40, m.info.nDocPos_Bottom = 460, m.info.nDocPos_Left = 20, m.info.nDocPos_Right = 280;
            for (const bool right : {false, true}) {
                int32_t found = -1, shadow = -1;
                const int64_t res =
                    right ? cdcCroppingRight(0xC0, 0, &m.info, &found, &shadow, 1, deg, slope, nullptr, 12, 0.1f, 0.0,
                                             0.3, m.H + 16, 0.6, 3, 50, 3, 3, 10, 0, 60, 8, 2, 3, 2, 18, 16, 40)
                          : cdcCroppingLeft(0xC0, 0, &m.info, &found, &shadow, 1, deg, slope, nullptr, 12, 0.1f, 0.0,
                                            0.3, m.H + 16, 0.6, 3, 50, 3, 3, 10, 0, 60, 8, 2, 3, 2, 18, 16, 40);
                ASSERT_EQ(res, 1) << h;
                ASSERT_EQ(found, 1) << h;
                const int32_t x = right ? m.info.nBorderPos_R_X : m.info.nBorderPos_L_X;
                const int32_t y = right ? m.info.nBorderPos_R_Y : m.info.nBorderPos_L_Y;
                // On the outline's edge (the search's window and margin put
                // the point a few columns outside it).
                const double edgeX = 150 + (right ? 110 : -110) + (y - 250) * slope;
                EXPECT_NEAR(x, edgeX, 5) << deg << " degrees, " << (right ? "right" : "left") << ", map of " << h;
                int32_t *f = first[right ? 1 : 0];
                if (f[0] < 0) f[0] = x, f[1] = y;
                EXPECT_EQ(x, f[0]) << deg << " degrees, " << (right ? "right" : "left") << ", map of " << h;
                EXPECT_EQ(y, f[1]) << deg << " degrees, " << (right ? "right" : "left") << ", map of " << h;
            }
        }
    }
}

TEST(SideBorders, BottomCornersWidenTheSidePoints) {
    EdgeMap m(300, 400);
    for (int x = 30; x < 270; ++x) m.at(350, x) = 0x80;   // a level bottom edge
    m.info.nBorderPos_B_X = 150, m.info.nBorderPos_B_Y = 350;
    m.info.nBorderPos_L_X = 60, m.info.nBorderPos_L_Y = 200;
    m.info.nBorderPos_R_X = 240, m.info.nBorderPos_R_Y = 200;
    int32_t found[4] = {1, 1, 1, 1};
    ASSERT_EQ(cdcDetectBottomCorner(0xC0, &m.info, found, m.info.pEdgeOrigin, 300, 400, 332, 0.0, 12, 4, 10), 1);
    EXPECT_EQ(m.info.nBorderPos_L_X, 30);
    EXPECT_EQ(m.info.nBorderPos_R_X, 270);   // the first column without a hit after the run
    EXPECT_EQ(m.info.nBorderPos_L_Y, 200);
}

}  // namespace

namespace {

int64_t Top(CDCInfo &info, int32_t *found, int32_t *shadow, int32_t window = 3) {
    return cdcCroppingTop(0xC0, &info, found, shadow, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0.0, 0.0, nullptr, 12,
                          info.SampleWidth + 16, 3, 30, 10, window, 0, 100, 10, 20, 4, 1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6,
                          3, 10, 18, 16, 40, 3);
}
int64_t Bottom(CDCInfo &info, int32_t *found, int32_t *shadow) {
    return cdcCroppingBottom(0xC0, &info, found, shadow, 1, 1, 0, 0, 0, 0, 0, 0, 0.0, 0.0, nullptr, 12, 0.0, 0.3,
                             info.SampleWidth + 16, 3, 10, 3, 0, 100, 10, 20, 4, 1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6, 3, 10,
                             18, 16, 40, 3);
}

TEST(TopBottomBorders, FoundAndFallback) {
    EdgeMap m(300, 600);
    m.info.nDocPos_Top = 30, m.info.nDocPos_Left = 40, m.info.nDocPos_Right = 260, m.info.nDocPos_Bottom = 560;
    int32_t found[4] = {-1, -1, -1, -1}, shadow[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Top(m.info, found, shadow), 1);   // empty map: the initial box
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(m.info.nBorderPos_T_X, 150);
    EXPECT_EQ(m.info.nBorderPos_T_Y, 30);
    ASSERT_EQ(Bottom(m.info, found, shadow), 1);
    EXPECT_EQ(found[3], 0);
    EXPECT_EQ(m.info.nBorderPos_B_Y, 560);
    EXPECT_EQ(Top(m.info, found, shadow, 0), -2);
    m.Rect(150, 300, 220, 440, 0.0);   // rows 80..519
    ASSERT_EQ(Top(m.info, found, shadow), 1);
    EXPECT_EQ(found[0], 1);
    EXPECT_NEAR(m.info.nBorderPos_T_Y, 80, 1);
    ASSERT_EQ(Bottom(m.info, found, shadow), 1);
    EXPECT_EQ(found[3], 1);
    EXPECT_NEAR(m.info.nBorderPos_B_Y, 519, 1);
    // A bottom point within 0.8 inch of the top point is replaced.
    EdgeMap flat(300, 600);
    flat.info.nDocPos_Top = 30, flat.info.nDocPos_Left = 40, flat.info.nDocPos_Right = 260, flat.info.nDocPos_Bottom = 560;
    for (int x = 20; x < 280; ++x) flat.at(300, x) = flat.at(330, x) = 0x80;
    ASSERT_EQ(Top(flat.info, found, shadow), 1);
    ASSERT_EQ(Bottom(flat.info, found, shadow), 1);
    EXPECT_EQ(found[3], 0);
    EXPECT_EQ(flat.info.nBorderPos_B_Y, 560);
}

// A faint streak crossing the document's bottom edge, its edge points in
// the first rows and then in about half of them: in maps that end 0.57 to 0.7 and 0.9 inch below the
// document (a strip and its whole page) the bottom search passes over it or
// keeps it alike, so its point lies on one column in all of them. Before,
// the streak marks read the map's last rows, other rows of backing in each
// map, and the streak was marked in some maps only: the bottom point moved
// by a column, and with it the strip's output.
TEST(TopBottomBorders, AFaintStreakKeepsItsMarkWhereverTheMapEnds) {
    int32_t firstX = -1, firstY = -1;
    for (int h = 519 + 57; h <= 519 + 90; h += h < 519 + 70 ? 1 : 90 - 70) {
        EdgeMap m(300, h);
        m.info.nDocPos_Top = 70, m.info.nDocPos_Left = 30, m.info.nDocPos_Right = 270, m.info.nDocPos_Bottom = 530;
        m.Rect(150, 300, 220, 440, 0.0);  // rows 80..519
        for (int y = 0; y < h; ++y)
            if (y < 20 || ((static_cast<uint32_t>(y) * 2654435761u >> 15) & 1)) m.at(y, 100) = 0x80;
        int32_t found[4] = {0, 0, 0, 0}, shadow[4] = {0, 0, 0, 0};
        ASSERT_EQ(Bottom(m.info, found, shadow), 1) << h;
        ASSERT_EQ(found[3], 1) << h;
        if (firstX < 0) firstX = m.info.nBorderPos_B_X, firstY = m.info.nBorderPos_B_Y;
        EXPECT_EQ(m.info.nBorderPos_B_X, firstX) << "map of " << h;
        EXPECT_EQ(m.info.nBorderPos_B_Y, firstY) << "map of " << h;
    }
}

}  // namespace

namespace {

// Top and bottom searches with the corner step on (no projection, so both
// ends are traced; no shadow checks).
int64_t CornerTop(CDCInfo &info, int32_t *found, int32_t *shadow, double slope = 0.0) {
    return cdcCroppingTop(0xC0, &info, found, shadow, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0.0, slope, nullptr, 12,
                          info.SampleWidth + 16, 3, 30, 10, 3, 0, 100, 10, 20, 4, 1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6,
                          3, 10, 18, 16, 40, 3);
}
int64_t CornerBottom(CDCInfo &info, int32_t *found, int32_t *shadow) {
    return cdcCroppingBottom(0xC0, &info, found, shadow, 1, 1, 1, 0, 0, 0, 0, 0, 0.0, 0.0, nullptr, 12, 0.0, 0.3,
                             info.SampleWidth + 16, 3, 10, 3, 0, 100, 10, 20, 4, 1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6, 3,
                             10, 18, 16, 40, 3);
}

// A top or bottom border case: sparse edge noise, a document outline
// turned by deg, upright streak columns.
struct LineCase {
    unsigned seed;
    bool bottom;
    int window;
    double deg;
    int corner;
};
inline void LineRun(const LineCase &c, int32_t out[5]) {
    EdgeMap m(220, 160);
    uint32_t r = c.seed;
    auto rnd = [&]() { return (r = r * 1664525u + 1013904223u) >> 16; };
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x)
            if (rnd() % 100 < 3) m.at(y, x) = 0x80;
    for (int x : {7, 100, 101, 205})
        for (int y = 0; y < m.H; ++y) m.at(y, x) |= 0x80;
    m.Rect(110, 80, 170, 100 + (c.seed % 7), c.deg);
    m.info.nDocPos_Top = 12, m.info.nDocPos_Bottom = 148, m.info.nDocPos_Left = 15, m.info.nDocPos_Right = 205;
    m.info.nBorderPos_L_X = 25, m.info.nBorderPos_L_Y = 80, m.info.nBorderPos_R_X = 195, m.info.nBorderPos_R_Y = 80;
    const double slope = std::tan(c.deg * 3.14159265358979 / 180);
    int32_t found[4] = {0, 0, 0, 0}, shadow[4] = {0, 0, 0, 0};
    const int64_t res = c.bottom ? cdcCroppingBottom(0xC0, &m.info, found, shadow, 1, 1, c.corner, 0, 0, 0, 0, 0, 0.0,
                                                     slope, nullptr, 12, 0.0, 0.3, m.W + 16, 3, 10, c.window, 0, 60, 10,
                                                     20, 4, 1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6, 3, 10, 18, 16, 40, 3)
                                 : cdcCroppingTop(0xC0, &m.info, found, shadow, 0, 1, 1, c.corner, 0, 0, 0, 0, 0, 0.0,
                                                  slope, nullptr, 12, m.W + 16, 3, 30, 10, c.window, 0, 60, 10, 20, 4,
                                                  1000, 10, 8, 2, 5, 3, 0, 0, 0, 3, 6, 3, 10, 18, 16, 40, 3);
    out[0] = static_cast<int32_t>(res) * 10 + found[c.bottom ? 3 : 0];
    out[1] = c.bottom ? m.info.nBorderPos_B_X : m.info.nBorderPos_T_X;
    out[2] = c.bottom ? m.info.nBorderPos_B_Y : m.info.nBorderPos_T_Y;
    out[3] = m.info.nBorderPos_L_X;
    out[4] = m.info.nBorderPos_R_X;
}

// The top and bottom searches on noisy maps (edge points, upright streaks,
// a turned document outline), three windows, three skews, with and without
// the corner step: results, border points and the side points the corner
// step moves, as the search gave them when it read every row of every
// column's window on every line.
TEST(TopBottomBorders, NoisyMapsGiveTheRecordedBorders) {
    struct Row {
        LineCase c;
        int32_t want[5];  // 10 * result + found, border x, border y, left x, right x
    };
    const Row table[] = {
        {{101, false, 1, 0.0, 0}, {11, 110, 29, 25, 195}},  {{102, false, 1, 0.0, 1}, {11, 110, 28, 24, 199}},
        {{103, false, 1, 2.0, 0}, {10, 110, 12, 25, 195}},  {{104, false, 1, 2.0, 1}, {10, 110, 12, 25, 195}},
        {{105, false, 1, -3.0, 0}, {10, 110, 12, 25, 195}}, {{106, false, 1, -3.0, 1}, {10, 110, 12, 25, 195}},
        {{107, false, 3, 0.0, 0}, {11, 110, 29, 25, 195}},  {{108, false, 3, 0.0, 1}, {11, 110, 29, 24, 197}},
        {{109, false, 3, 2.0, 0}, {11, 104, 24, 25, 195}},  {{110, false, 3, 2.0, 1}, {11, 116, 24, 21, 197}},
        {{111, false, 3, -3.0, 0}, {11, 111, 21, 25, 195}}, {{112, false, 3, -3.0, 1}, {11, 124, 24, 20, 199}},
        {{113, false, 8, 0.0, 0}, {11, 112, 15, 25, 195}},  {{114, false, 8, 0.0, 1}, {11, 110, 8, 25, 195}},
        {{115, false, 8, 2.0, 0}, {11, 110, 19, 25, 195}},  {{116, false, 8, 2.0, 1}, {11, 107, 7, 25, 195}},
        {{117, false, 8, -3.0, 0}, {11, 110, 15, 25, 195}}, {{118, false, 8, -3.0, 1}, {11, 111, 13, 24, 54}},
        {{119, true, 1, 0.0, 0}, {11, 112, 130, 25, 195}},  {{120, true, 1, 0.0, 1}, {11, 112, 131, 24, 198}},
        {{121, true, 1, 2.0, 0}, {10, 110, 148, 25, 195}},  {{122, true, 1, 2.0, 1}, {10, 110, 148, 25, 195}},
        {{123, true, 1, -3.0, 0}, {10, 110, 148, 25, 195}}, {{124, true, 1, -3.0, 1}, {10, 110, 148, 25, 195}},
        {{125, true, 3, 0.0, 0}, {11, 112, 133, 25, 195}},  {{126, true, 3, 0.0, 1}, {11, 113, 130, 24, 199}},
        {{127, true, 3, 2.0, 0}, {11, 46, 134, 25, 195}},   {{128, true, 3, 2.0, 1}, {11, 55, 134, 26, 188}},
        {{129, true, 3, -3.0, 0}, {11, 171, 136, 25, 195}}, {{130, true, 3, -3.0, 1}, {11, 172, 136, 17, 199}},
        {{131, true, 8, 0.0, 0}, {11, 109, 152, 25, 195}},  {{132, true, 8, 0.0, 1}, {11, 117, 150, 25, 195}},
        {{133, true, 8, 2.0, 0}, {11, 107, 144, 25, 195}},  {{134, true, 8, 2.0, 1}, {11, 110, 144, 25, 195}},
        {{135, true, 8, -3.0, 0}, {11, 148, 138, 25, 195}}, {{136, true, 8, -3.0, 1}, {11, 97, 142, 21, 195}}};
    for (const Row &r : table) {
        int32_t got[5];
        LineRun(r.c, got);
        EXPECT_EQ(std::vector<int32_t>(got, got + 5), std::vector<int32_t>(r.want, r.want + 5))
            << "seed " << r.c.seed << (r.c.bottom ? " bottom" : " top") << " window " << r.c.window << " skew "
            << r.c.deg << " corner " << r.c.corner;
    }
}

// The ends of the accepted border line move side points that lie further
// in: the left end is the first column of the first long run, traced
// outward across gaps up to the gap tolerance, and the result is the column
// just beyond the last confirmed one; the right end is the column where the
// long run breaks, traced the same way.
TEST(TopBottomBorders, CornerStepMovesSidePointsToTheLineEnds) {
    struct Case {
        const char *what;
        int lineFrom, lineTo;        // top line row 80, columns lineFrom..lineTo-1
        int stubFrom, stubTo;        // a short piece further left (none when equal)
        int32_t lx, foundL;          // left point before the call
        int32_t wantLX, wantLY;
        int32_t wantRX;
    } cases[] = {
        {"level line", 30, 270, 0, 0, 60, 1, 29, 200, 271},
        {"short piece beyond a two-column gap", 16, 270, 10, 14, 60, 1, 9, 200, 271},
        {"side point already further out", 30, 270, 0, 0, 10, 1, 10, 200, 271},
        {"side point not found: the end itself", 30, 270, 0, 0, 60, 0, 29, 80, 271},
    };
    for (const Case &c : cases) {
        EdgeMap m(300, 600);
        m.info.nDocPos_Top = 30, m.info.nDocPos_Left = 5, m.info.nDocPos_Right = 295, m.info.nDocPos_Bottom = 560;
        for (int x = c.lineFrom; x < c.lineTo; ++x) m.at(80, x) = 0x80;
        for (int x = c.stubFrom; x < c.stubTo; ++x) m.at(80, x) = 0x80;
        m.info.nBorderPos_L_X = c.lx, m.info.nBorderPos_L_Y = 200;
        m.info.nBorderPos_R_X = 240, m.info.nBorderPos_R_Y = 200;
        int32_t found[4] = {0, c.foundL, 1, 0}, shadow[4] = {0, 0, 0, 0};
        ASSERT_EQ(CornerTop(m.info, found, shadow), 1) << c.what;
        EXPECT_EQ(found[0], 1) << c.what;
        EXPECT_EQ(m.info.nBorderPos_T_Y, 80) << c.what;
        EXPECT_EQ(m.info.nBorderPos_L_X, c.wantLX) << c.what;
        EXPECT_EQ(m.info.nBorderPos_L_Y, c.wantLY) << c.what;
        EXPECT_EQ(found[1], 1) << c.what;
        EXPECT_EQ(m.info.nBorderPos_R_X, c.wantRX) << c.what;
        EXPECT_EQ(m.info.nBorderPos_R_Y, 200) << c.what;
    }
    // The bottom search does the same on the ends of the bottom line.
    EdgeMap b(300, 600);
    b.info.nDocPos_Top = 30, b.info.nDocPos_Left = 5, b.info.nDocPos_Right = 295, b.info.nDocPos_Bottom = 560;
    for (int x = 30; x < 270; ++x) b.at(80, x) = b.at(500, x) = 0x80;
    b.info.nBorderPos_T_X = 150, b.info.nBorderPos_T_Y = 80;
    b.info.nBorderPos_L_X = 60, b.info.nBorderPos_L_Y = 300;
    b.info.nBorderPos_R_X = 240, b.info.nBorderPos_R_Y = 300;
    int32_t found[4] = {1, 1, 1, 0}, shadow[4] = {0, 0, 0, 0};
    ASSERT_EQ(CornerBottom(b.info, found, shadow), 1);
    EXPECT_EQ(found[3], 1);
    EXPECT_EQ(b.info.nBorderPos_B_Y, 500);
    EXPECT_EQ(b.info.nBorderPos_L_X, 29);
    EXPECT_EQ(b.info.nBorderPos_R_X, 271);
    EXPECT_EQ(b.info.nBorderPos_L_Y, 300);
}

// A tilted top line: the end is traced along the skew, and the side point
// keeps its row with the end projected onto it.
TEST(TopBottomBorders, CornerStepFollowsATiltedLine) {
    EdgeMap m(300, 600);
    m.info.nDocPos_Top = 30, m.info.nDocPos_Left = 5, m.info.nDocPos_Right = 295, m.info.nDocPos_Bottom = 560;
    const double slope = 0.05;
    const int32_t q = static_cast<int32_t>(std::ldexp(slope, 12) + 0.5);
    auto row = [&](int x) { return 100 + static_cast<int>((static_cast<int64_t>(x - 150) * q + 2048) >> 12); };
    for (int x = 30; x < 270; ++x) m.at(row(x), x) = 0x80;
    m.info.nBorderPos_L_X = 60, m.info.nBorderPos_L_Y = 200;
    m.info.nBorderPos_R_X = 240, m.info.nBorderPos_R_Y = 200;
    int32_t found[4] = {0, 1, 1, 0}, shadow[4] = {0, 0, 0, 0};
    ASSERT_EQ(CornerTop(m.info, found, shadow, slope), 1);
    // End (29, row(29)) projected to row 200: 29 - round((200 - row(29)) * slope).
    EXPECT_EQ(m.info.nBorderPos_L_X, 29 - static_cast<int32_t>((200 - row(29)) * slope + 0.5));
    EXPECT_EQ(m.info.nBorderPos_L_Y, 200);
    EXPECT_EQ(m.info.nBorderPos_R_X, 271 - static_cast<int32_t>((200 - row(271)) * slope + 0.5));
}

}  // namespace
