// Circle templates, hole-shape scores and fits, interior checks and hole
// rows on drawn edge masks.
#include <cmath>
#include <memory>
#include <algorithm>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

// Checks precomputed circle pixel sets and the hole scores, fits and row rules, using outlines
// drawn into small byte masks. Templates fills the sets for one width, which must equal the row
// stride of the masks it is used with, because the stored offsets are y * W + x. Edges draws the
// outlines, and the tests hand both to the library. The plain searches repeat the library's fits
// by scoring position after position with the exported scores. The comparison test demands the
// same boxes and scores from both, so loop order and tie rules are part of the expectation.
struct Templates {
    std::vector<int32_t> offsets = std::vector<int32_t>(PHR_TEMPLATE_POINTS + 1, -1);
    std::vector<SCPoint> coords = std::vector<SCPoint>(PHR_TEMPLATE_POINTS + 1);
    std::unique_ptr<PHRCircleTemplates> t = std::make_unique<PHRCircleTemplates>();
    explicit Templates(int32_t W) { EXPECT_EQ(PHRBuildCircleTemplates(t.get(), W, offsets.data(), coords.data()), 0); }
};

// An edge mask W x H with plane 1 on drawn outlines.
struct Edges {
    int W, H;
    std::vector<uint8_t> m;
    Edges(int w, int h) : W(w), H(h), m(static_cast<size_t>(w) * h, 0) {}
    // ORs in bit 1 and leaves other bits alone; points outside the mask are dropped, so shapes may
    // hang over its border.
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < W && y < H) m[static_cast<size_t>(y) * W + x] |= 1;
    }
    // A 3-pixel outline just inside the circle of diameter d at (x, y).
    void ring(int x, int y, int d) {
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) {
                // Doubled coordinates keep the centre exact for even d as well. For d = 40 the row
                // j = 20 has v = 1, and u = -39, -37, -35 give r2 = 1522, 1370, 1226, inside the
                // limits 1156 < r2 <= 1600; u = -33 gives 1090 and falls out, so the outline is 3
                // pixels thick.
                const int u = 2 * i - (d - 1), v = 2 * j - (d - 1), r2 = u * u + v * v;
                if (r2 <= d * d && r2 > (d - 6) * (d - 6)) set(x + i, y + j);
            }
    }
    void frame(PHRBox b) {
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                if (x <= b.x0 + 2 || x >= b.x1 - 2 || y <= b.y0 + 2 || y >= b.y1 - 2) set(x, y);
    }
};

TEST(CircleTemplates, TotalsAndHalves) {
    Templates tp(500);
    int64_t total = 0;
    for (int d = 0; d < 91; ++d)
        for (int k = 0; k < 10; ++k) {
            if (d < 20) EXPECT_EQ(tp.t->sets[d][k].lCount, 0);
            total += tp.t->sets[d][k].lCount;
        }
    EXPECT_EQ(total, PHR_TEMPLATE_POINTS);
    EXPECT_EQ(tp.offsets[PHR_TEMPLATE_POINTS], -1);   // nothing written past the totals
    // Odd diameter: the middle row and column belong to both halves; the
    // bottom and right halves count from the bottom-right corner.
    const int d = 21;
    const auto &top = tp.t->sets[d][PHR_DISC_TOP], &bottom = tp.t->sets[d][PHR_DISC_BOTTOM];
    const auto &whole = tp.t->sets[d][PHR_DISC];
    int middleTop = 0, middleBottom = 0;
    for (int i = 0; i < top.lCount; ++i) middleTop += top.pCoords[i].y == 10;
    for (int i = 0; i < bottom.lCount; ++i) middleBottom += bottom.pCoords[i].y == 10 - 20;
    EXPECT_GT(middleTop, 0);
    EXPECT_EQ(middleTop, middleBottom);
    EXPECT_EQ(top.lCount + bottom.lCount - middleTop, whole.lCount);
    for (int i = 0; i < bottom.lCount; ++i) {
        EXPECT_LE(bottom.pCoords[i].x, 0);
        EXPECT_EQ(bottom.plOffsets[i], bottom.pCoords[i].y * 500 + bottom.pCoords[i].x);
    }
    // Left and right halves run column by column.
    const auto &left = tp.t->sets[d][PHR_RING_LEFT];
    for (int i = 1; i < left.lCount; ++i) EXPECT_LE(left.pCoords[i - 1].x, left.pCoords[i].x);
}

// Every pixel set, point by point in order, against a direct test of each
// pixel of the d x d square.
TEST(CircleTemplates, MatchTheDirectDefinition) {
    for (int32_t W : {1, 97, 1653}) {
        Templates tp(W);
        // This is the order in which the sets lie one after another in the shared arrays, not the
        // order of the kind values; the start check below depends on it.
        const int kinds[10] = {PHR_RING,        PHR_DISC,        PHR_RING_TOP,  PHR_DISC_TOP,  PHR_RING_BOTTOM,
                               PHR_DISC_BOTTOM, PHR_RING_LEFT,   PHR_DISC_LEFT, PHR_RING_RIGHT, PHR_DISC_RIGHT};
        size_t next = 0;
        for (int d = PHR_TEMPLATE_MIN; d <= PHR_TEMPLATE_MAX; ++d)
            for (int kind : kinds) {
                const bool ring = kind < PHR_DISC;
                const int half = ring ? kind : kind - PHR_DISC;
                const bool byColumn = half == 3 || half == 4, fromEnd = half == 2 || half == 4;
                const auto &set = tp.t->sets[d][kind];
                ASSERT_EQ(set.plOffsets, tp.offsets.data() + next) << "d " << d << " kind " << kind;
                int32_t n = 0;
                for (int a = 0; a < d; ++a)
                    for (int b = 0; b < d; ++b) {
                        const int i = byColumn ? a : b, j = byColumn ? b : a;
                        const int ui = 2 * i - (d - 1), uj = 2 * j - (d - 1), r2 = ui * ui + uj * uj;
                        if (r2 > d * d || (ring && r2 <= (d - 6) * (d - 6))) continue;
                        // Strict comparisons keep the middle line in both halves when d is odd:
                        // for d = 21, j = 10 gives 20 against 20. For d = 20, j = 9 gives 18
                        // against 19 and j = 10 gives 20, so no row is shared.
                        if ((half == 1 && 2 * j > d - 1) || (half == 2 && 2 * j < d - 1) ||
                            (half == 3 && 2 * i > d - 1) || (half == 4 && 2 * i < d - 1))
                            continue;
                        const int x = fromEnd ? i - (d - 1) : i, y = fromEnd ? j - (d - 1) : j;
                        ASSERT_LT(n, set.lCount) << "d " << d << " kind " << kind;
                        EXPECT_EQ(set.pCoords[n].x, x);
                        EXPECT_EQ(set.pCoords[n].y, y);
                        EXPECT_EQ(set.plOffsets[n], y * W + x);
                        ++n;
                    }
                EXPECT_EQ(n, set.lCount) << "d " << d << " kind " << kind;
                next += static_cast<size_t>(n);
            }
    }
}

TEST(HoleShapes, SquareScoreAndFit) {
    Edges e(120, 120);
    const PHRBox b{20, 20, 59, 49};
    e.frame(b);
    EXPECT_EQ(PHRSquareScore(b, e.m.data(), e.W, 1024, 1024), 1024);
    // A whole outline scores its weight, here 1024 * 1536 / 1024 = 1536. The interior weight of
    // 5120 has no effect since there are no edges inside.
    EXPECT_EQ(PHRSquareScore(b, e.m.data(), e.W, 1536, 5120), 1536);
    // Less than half of the outline: 0 however clean the inside.
    Edges half(120, 120);
    for (int x = 20; x <= 59; ++x)
        for (int y = 20; y <= 22; ++y) half.set(x, y);
    EXPECT_EQ(PHRSquareScore(b, half.m.data(), half.W, 1024, 1024), 0);
    PHRBox out;
    int32_t score = -1;
    EXPECT_GT(PHRFitSquareHole(PHRBox{22, 22, 57, 47}, e.m.data(), e.W, e.H, 1024, 1024, &out, &score), 0);
    EXPECT_EQ(score, 1024);
    EXPECT_EQ(out.x0, b.x0);
    EXPECT_EQ(out.y1, b.y1);
    Edges none(120, 120);
    EXPECT_EQ(PHRFitSquareHole(b, none.m.data(), none.W, none.H, 1024, 1024, &out, &score), 0);
    EXPECT_EQ(score, 0);
}

TEST(HoleShapes, CircleScoreGatesAndFit) {
    Templates tp(200);
    Edges e(200, 200);
    e.ring(50, 60, 40);
    EXPECT_EQ(PHRCircleScore(50, 60, 40, tp.t.get(), e.m.data(), 200, 512, 1024, 1024, 1024), 1024);
    // An inner disc with more edge pixels than the ring fails gate 1024, and
    // with more than twice as many gate 512.
    Edges filled = e;
    // The 34 x 34 square covers the inner disc of diameter 40 - 6 = 34, which starts 3 pixels in
    // from the ring's box. That disc has about 900 pixels against about 350 in the ring.
    for (int y = 63; y < 97; ++y)
        for (int x = 53; x < 87; ++x) filled.set(x, y);
    EXPECT_EQ(PHRCircleScore(50, 60, 40, tp.t.get(), filled.m.data(), 200, 512, 1024, 1024, 1024), 0);
    PHRBox out;
    int32_t score = 0;
    PHRFitCircleHole(PHRBox{52, 62, 87, 97}, tp.t.get(), 30, 80, e.m.data(), 200, 200, 1024, 1024, &out, &score);
    EXPECT_EQ(score, 1024);
    EXPECT_EQ(out.x0, 50);
    EXPECT_EQ(out.y0, 60);
    EXPECT_EQ(out.x1, 89);
}

TEST(HoleShapes, DoubleAndEllipseFits) {
    Templates tp(300);
    // Two overlapping rings of diameter 46, 20 pixels apart.
    Edges e(300, 300);
    e.ring(100, 100, 46);
    e.ring(120, 100, 46);
    PHRBox a, b;
    int32_t score = 0;
    PHRFitDoublePunchHole(PHRBox{100, 100, 165, 145}, tp.t.get(), e.m.data(), 300, 300, 1024, 1024, &a, &b, &score);
    EXPECT_GT(score, 0);
    const int dx = a.x0 - b.x0, dy = a.y0 - b.y0;
    EXPECT_GE(dx * dx + dy * dy, 100);
    EXPECT_LT(dx * dx + dy * dy, 45 * 45);
    for (uint8_t v : e.m) EXPECT_EQ(v & (8 | 16), 0);   // borrowed planes cleared

    // A stadium 45 wide and 120 high: half rings at both ends and straight sides.
    Edges s(300, 300);
    const int x0 = 100, y0 = 60, d = 45, len = 120;
    for (int y = y0; y < y0 + len; ++y)
        for (int x = x0; x < x0 + d; ++x) {
            const int u = 2 * (x - x0) - (d - 1);
            int v = 0;
            // Between the two ends v stays 0, so just the distance across counts and the sides
            // come out 3 pixels wide. With d = 45 the ends take rows 60 to 81 and 158 to 179.
            if (y < y0 + d / 2) v = 2 * (y - y0) - (d - 1);
            else if (y > y0 + len - 1 - d / 2) v = 2 * (y - (y0 + len - d)) - (d - 1);
            const int r2 = u * u + v * v;
            if (r2 <= d * d && r2 > (d - 6) * (d - 6)) s.set(x, y);
        }
    PHRBox out;
    PHRFitEllipseHole(PHRBox{x0, y0, x0 + d - 1, y0 + len - 1}, tp.t.get(), s.m.data(), 300, 300, 1024, 1024, &out,
                      &score);
    EXPECT_GT(score, 512);
    EXPECT_NEAR(out.x0, x0, 2);
    EXPECT_NEAR(out.y1, y0 + len - 1, 3);
}

// A wide slot whose lower side lies on the mask's last row: the probes
// across its sides reach two rows past the mask, which read the side's own
// row instead (they read past the mask before). The score is that of the
// same slot in a mask whose two extra rows repeat its last one.
TEST(HoleShapes, EllipseProbesStayInsideTheMask) {
    Templates tp(300);
    const int x0 = 60, d = 45, len = 120, H = 80, y0 = H - d;
    auto slot = [&](int rows) {
        Edges s(300, rows);
        for (int x = x0; x < x0 + len; ++x)
            for (int y = y0; y < y0 + d; ++y) {
                const int v = 2 * (y - y0) - (d - 1);
                int u = 0;
                if (x < x0 + d / 2) u = 2 * (x - x0) - (d - 1);
                else if (x > x0 + len - 1 - d / 2) u = 2 * (x - (x0 + len - d)) - (d - 1);
                const int r2 = u * u + v * v;
                if (r2 <= d * d && r2 > (d - 6) * (d - 6)) s.set(x, y);
            }
        // Rows 80 and 81 of the taller mask become copies of row 79, so a probe that lands there
        // reads what a probe held at row 79 reads in the short mask.
        for (int y = H; y < rows; ++y)
            std::copy_n(s.m.begin() + static_cast<std::ptrdiff_t>(H - 1) * 300, 300,
                        s.m.begin() + static_cast<std::ptrdiff_t>(y) * 300);
        return s;
    };
    const PHRBox box{x0, y0, x0 + len - 1, H - 1};
    Edges exact = slot(H), padded = slot(H + 2);
    const int32_t score = PHREllipseScore(box, tp.t.get(), exact.m.data(), 300, H, 1024, 1024);
    EXPECT_GT(score, 0);
    EXPECT_EQ(score, PHREllipseScore(box, tp.t.get(), padded.m.data(), 300, H + 2, 1024, 1024));
}

// The hole fits as plain searches, every position scored in full with the
// exported scores: the reference the library's fits, which count pixel sets
// by row runs and stop a count once it cannot win, must match.
struct Region {
    int32_t X0, Y0, X1, Y1, RW, RH;
};

// Grows the box by k on each side and clips it to the mask; the corners are inclusive. For {3, 3,
// 45, 50}, k = 10 and a 260 x 240 mask, x runs from 0 to 55 and y from 0 to 60, so RW = 56 and RH
// = 61.
Region RegionOf(PHRBox b, int32_t k, int32_t W, int32_t H) {
    Region r;
    r.X0 = std::max(b.x0 - k, 0);
    r.Y0 = std::max(b.y0 - k, 0);
    r.X1 = std::min(b.x1 + k, W - 1);
    r.Y1 = std::min(b.y1 + k, H - 1);
    r.RW = r.X1 - r.X0 + 1;
    r.RH = r.Y1 - r.Y0 + 1;
    return r;
}

int32_t SetSize(const PHRCircleTemplates *t, int32_t d, int kind) {
    return d < PHR_TEMPLATE_MIN || d > PHR_TEMPLATE_MAX ? 0 : t->sets[d][kind].lCount;
}

void PlainFitCircle(PHRBox box, const PHRCircleTemplates *t, int32_t dMin, int32_t dMax, const uint8_t *mask, int32_t W,
                    int32_t H, int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score) {
    const Region r = RegionOf(box, 10, W, H);
    *out = box;
    *score = 0;
    const int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    // w and h are corner differences, one less than the pixel counts. A box {40, 40, 89, 89} has w
    // = h = 49 and, with limits 30 and 80, tries diameters 45 to 55.
    const int32_t lo = std::max(dMin, std::min(w, h) - 4), hi = std::min(dMax, std::max(w, h) + 6);
    int32_t best = 0, bx = 0, by = 0, bd = 0;
    for (int32_t d = hi; d >= lo; --d) {
        if (d > r.RW || d > r.RH || SetSize(t, d, PHR_RING) == 0) continue;
        for (int32_t y = r.Y0; y + d - 1 <= r.Y1; ++y)
            for (int32_t x = r.X0; x + d - 1 <= r.X1; ++x) {
                const int32_t s = PHRCircleScore(x, y, d, t, mask, W, 512, 1024, 1024, 1024);
                // Strictly greater, so the first of equal scores wins: the largest diameter, then
                // the topmost row, then the leftmost column. The library's fit has to settle ties
                // the same way.
                if (s > best) {
                    best = s;
                    bx = x;
                    by = y;
                    bd = d;
                }
            }
    }
    // The search ranks with neutral weights of 1024. The caller's weights enter in the last
    // scoring alone, so they change the reported score but not which circle wins.
    if (best <= 0) return;
    *out = PHRBox{bx, by, bx + bd - 1, by + bd - 1};
    *score = PHRCircleScore(bx, by, bd, t, mask, W, 512, 1024, wOutline, wInterior);
}

// Finds the best first circle near one end for each diameter, then the best partner of equal size
// at a fitting distance, and keeps the pair with the highest pair score. The first circle is fixed
// before the partner is sought, so this is no search over all pairs.
void PlainFitDouble(PHRBox box, const PHRCircleTemplates *t, uint8_t *mask, int32_t W, int32_t H, int32_t wOutline,
                    int32_t wInterior, PHRBox *outA, PHRBox *outB, int32_t *score) {
    const Region r = RegionOf(box, 5, W, H);
    *outA = *outB = box;
    *score = 0;
    const bool tall = r.RW < r.RH;
    // A diameter is at least about half the long side and at most a little over the short one,
    // held within 40 to 60. For the box {60, 100, 130, 140} the region is 81 x 51, so lo = max(40
    // - 5, 40) = 40 and hi = min(51 + 5, 60) = 56; sizes above 51 are then skipped in the loop.
    const int32_t lo = std::max((tall ? r.RH : r.RW) / 2 - 5, 40);
    const int32_t hi = std::min((tall ? r.RW : r.RH) + 5, 60);
    if (r.RW < lo || r.RH < lo || lo > hi) return;
    int32_t bestPair = 0;
    for (int32_t d = hi; d >= lo; --d) {
        if (d > r.RW || d > r.RH) continue;
        int32_t best = 0, ax = 0, ay = 0;
        bool have = false;
        // Holds the first circle to the start of the long side: y + d - 1 <= box.y0 + 5 + d means
        // that y goes no further than box.y0 + 6.
        const int32_t yEnd = tall ? std::min(box.y0 + 5 + d, H - 1) : r.Y1;
        const int32_t xEnd = tall ? r.X1 : std::min(box.x0 + 5 + d, W - 1);
        for (int32_t y = r.Y0; y + d - 1 <= yEnd && y + d - 1 <= H - 1; ++y)
            for (int32_t x = r.X0; x + d - 1 <= xEnd && x + d - 1 <= W - 1; ++x) {
                const int32_t s = PHRCircleScore(x, y, d, t, mask, W, 256, 512, 1024, 1024);
                if (!have || s > best) {
                    if (have && s <= best) continue;
                    best = s;
                    ax = x;
                    ay = y;
                    have = true;
                }
            }
        if (!have || best < 256) continue;
        int32_t best2 = 0, bx = 0, by = 0;
        bool have2 = false;
        const int64_t far = static_cast<int64_t>(d - 1) * (d - 1);
        for (int32_t y = r.Y0; y + d - 1 <= r.Y1; ++y)
            for (int32_t x = r.X0; x + d - 1 <= r.X1; ++x) {
                const int64_t dx = x - ax, dy = y - ay, q = dx * dx + dy * dy;
                // The partner's centre lies at least 10 pixels away and less than d - 1, so the
                // circles overlap. For d = 46 this is 100 <= q < 2025.
                if (q < 100 || q >= far) continue;
                const int32_t s = PHRCircleScore(x, y, d, t, mask, W, 256, 512, 1024, 1024);
                if (!have2 || s > best2) {
                    if (have2 && s <= best2) continue;
                    best2 = s;
                    bx = x;
                    by = y;
                    have2 = true;
                }
            }
        if (!have2 || best2 < 256) continue;
        const int32_t pair = PHRDoubleScore(ax, ay, bx, by, d, t, mask, W, wOutline, wInterior);
        // Pairs of different diameters compete by their weighted score, and on a tie the larger
        // diameter, tried first, stays. If no pair scores above 0, both outputs keep the input
        // box.
        if (pair > bestPair) {
            bestPair = pair;
            *outA = PHRBox{ax, ay, ax + d - 1, ay + d - 1};
            *outB = PHRBox{bx, by, bx + d - 1, by + d - 1};
        }
    }
    *score = bestPair;
}

// Finds the best half ring at each end of the long axis, anchors the box at the stronger one and
// moves the opposite side until the whole shape scores best.
void PlainFitEllipse(PHRBox box, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W, int32_t H,
                     int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score) {
    const Region r = RegionOf(box, 5, W, H);
    *out = box;
    *score = 0;
    const bool tall = r.RW < r.RH;
    const int32_t ext = tall ? box.x1 - box.x0 : box.y1 - box.y0;
    // For the box {110, 60, 145, 175} the short side gives ext = 35 and the region is 46 wide, so
    // lo = max(31, 40) = 40 and hi = min(41, 60, 46) = 41.
    const int32_t lo = std::max(ext - 4, 40), hi = std::min({ext + 6, 60, tall ? r.RW : r.RH});
    if (lo > hi) return;
    struct End {
        int32_t score = 0, x = 0, y = 0, d = 0;
    } a, b;  // a: top or left end (top-left corner), b: bottom or right end (bottom-right corner)
    const int32_t across = tall ? r.RW : r.RH;
    for (int32_t d = hi; d >= lo; --d) {
        if (tall) {
            // Keeps the top end within a square of side across at the region's top. With across =
            // 46 and d = 40, y covers Y0 to Y0 + 6.
            for (int32_t y = r.Y0; y <= r.Y0 + across - d; ++y)
                for (int32_t x = r.X0; x <= r.X1 - d + 1; ++x) {
                    const int32_t s = PHRHalfRingScore(x, y, d, t, 1, mask, W);
                    if (s > a.score) a = End{s, x, y, d};
                }
            // x and y are now the bottom-right corner of the ring's square, as the bottom and
            // right sets count backwards from it.
            for (int32_t y = r.Y1 - across + d; y <= r.Y1; ++y)
                for (int32_t x = r.X0 + d - 1; x <= r.X1; ++x) {
                    const int32_t s = PHRHalfRingScore(x, y, d, t, 2, mask, W);
                    if (s > b.score) b = End{s, x, y, d};
                }
        } else {
            // Columns are the outer loop here, so that among equal scores of one diameter the
            // leftmost position wins, and the topmost within it.
            for (int32_t x = r.X0; x <= r.X0 + across - d; ++x)
                for (int32_t y = r.Y0; y <= r.Y1 - d + 1; ++y) {
                    const int32_t s = PHRHalfRingScore(x, y, d, t, 3, mask, W);
                    if (s > a.score) a = End{s, x, y, d};
                }
            for (int32_t x = r.X1 - across + d; x <= r.X1; ++x)
                for (int32_t y = r.Y0 + d - 1; y <= r.Y1; ++y) {
                    const int32_t s = PHRHalfRingScore(x, y, d, t, 4, mask, W);
                    if (s > b.score) b = End{s, x, y, d};
                }
        }
    }
    if (a.score <= 0 && b.score <= 0) return;
    int32_t best = 0;
    PHRBox bestBox = box;
    auto tryBox = [&](PHRBox c) {
        const int32_t s = PHREllipseScore(c, t, mask, W, H, wOutline, wInterior);
        if (s > best) {
            best = s;
            bestBox = c;
        }
    };
    // Equal ends go to the top or left one. Its corner, and its diameter as the width across, stay
    // fixed while the far side moves.
    if (a.score >= b.score) {
        if (tall) {
            // The far side starts at the region's border and moves inwards, so the longest of
            // equal boxes is kept. It stops 5 pixels inside the input box or where the shape would
            // become less than 10 pixels longer than the end's diameter, whichever comes first.
            const int32_t stop = std::max(box.y1 - 5, a.y + a.d - 1 + 10);
            for (int32_t e = r.Y1; e >= stop; --e) tryBox(PHRBox{a.x, a.y, a.x + a.d - 1, e});
        } else {
            const int32_t stop = std::max(box.x1 - 5, a.x + a.d - 1 + 10);
            for (int32_t e = r.X1; e >= stop; --e) tryBox(PHRBox{a.x, a.y, e, a.y + a.d - 1});
        }
    } else {
        if (tall) {
            const int32_t stop = std::min(box.y0 + 5, b.y - b.d + 1 - 10);
            for (int32_t e = r.Y0; e <= stop; ++e) tryBox(PHRBox{b.x - b.d + 1, e, b.x, b.y});
        } else {
            const int32_t stop = std::min(box.x0 + 5, b.x - b.d + 1 - 10);
            for (int32_t e = r.X0; e <= stop; ++e) tryBox(PHRBox{e, b.y - b.d + 1, b.x, b.y});
        }
    }
    if (best <= 0) return;
    *out = bestBox;
    *score = best;
}

// Random edge masks of several densities, with hole outlines drawn in, and
// boxes around them and across the texture.
TEST(HoleShapes, FitsMatchThePlainSearch) {
    constexpr int W = 260, H = 240;
    Templates tp(W);
    struct Case {
        int densityPct;
        PHRBox box;
        int halfRing;   // a ring of this diameter at the box's corner with exactly every other pixel an edge
        bool interior;  // and as many edges inside it (the interior gate's tie)
    };
    const Case cases[] = {
        {0, {40, 40, 89, 89}, 0},
        {10, {40, 40, 89, 89}, 0},
        {30, {30, 50, 75, 120}, 0},
        {45, {100, 20, 160, 65}, 0},
        {60, {20, 150, 75, 230}, 0},
        {30, {200, 5, 255, 60}, 0},
        {20, {3, 3, 45, 50}, 0},
        {50, {150, 150, 250, 235}, 0},
        {35, {60, 100, 130, 140}, 0},
        {25, {110, 60, 145, 175}, 0},
        {0, {170, 120, 215, 165}, 46},
        {0, {170, 120, 229, 179}, 60},
        {0, {170, 120, 229, 179}, 60, true},
    };
    // A fixed seed makes the masks the same in each run. The state carries on from case to case,
    // and a density of 0 also draws W * H numbers, so adding or moving a case changes the texture
    // of those after it.
    uint32_t rng = 12345;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.densityPct << "% box " << c.box.x0 << "," << c.box.y0);
        Edges e(W, H);
        for (auto &v : e.m) {
            rng = rng * 1103515245u + 12345u;
            v = static_cast<uint8_t>(((rng >> 16) % 100) < static_cast<uint32_t>(c.densityPct) ? 1 : 0);
        }
        e.ring(45, 45, 40);
        e.ring(32, 60, 44);
        e.ring(32, 90, 44);
        e.frame(PHRBox{102, 22, 150, 60});
        for (int x = 160; x < 240; ++x) e.set(x, 200), e.set(x, 201), e.set(x, 202);
        if (c.halfRing) {  // the ring gate's tie: half the ring's pixels
            const PHRCirclePixelSet &ring = tp.t->sets[c.halfRing][PHR_RING];
            for (int k = 0; k < ring.lCount; k += 2) e.set(c.box.x0 + ring.pCoords[k].x, c.box.y0 + ring.pCoords[k].y);
            const PHRCirclePixelSet &disc = tp.t->sets[c.halfRing - 6][PHR_DISC];
            // Sets as many inner edges as the ring got, (lCount + 1) / 2, taking each third disc
            // pixel. The disc is 6 smaller in diameter and so shifted by 3 in both directions.
            for (int k = 0; c.interior && k < (ring.lCount + 1) / 2; ++k)
                e.set(c.box.x0 + 3 + disc.pCoords[k * 3].x, c.box.y0 + 3 + disc.pCoords[k * 3].y);
        }
        // Copied before the first fit runs, because the double fit takes a writable mask; the copy
        // serves the plain searches and the final comparison.
        std::vector<uint8_t> plain = e.m;
        PHRBox got{}, want{}, gotB{}, wantB{};
        int32_t gs = -1, ws = -2;
        PHRFitCircleHole(c.box, tp.t.get(), 30, 80, e.m.data(), W, H, 1382, 1638, &got, &gs);
        PlainFitCircle(c.box, tp.t.get(), 30, 80, plain.data(), W, H, 1382, 1638, &want, &ws);
        EXPECT_EQ(gs, ws);
        EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(want.x0, want.y0, want.x1, want.y1));
        PHRFitDoublePunchHole(c.box, tp.t.get(), e.m.data(), W, H, 1382, 1638, &got, &gotB, &gs);
        PlainFitDouble(c.box, tp.t.get(), plain.data(), W, H, 1382, 1638, &want, &wantB, &ws);
        EXPECT_EQ(gs, ws);
        EXPECT_EQ(std::tie(got.x0, got.y0, gotB.x0, gotB.y0, gotB.x1),
                  std::tie(want.x0, want.y0, wantB.x0, wantB.y0, wantB.x1));
        PHRFitEllipseHole(c.box, tp.t.get(), e.m.data(), W, H, 1382, 1382, &got, &gs);
        PlainFitEllipse(c.box, tp.t.get(), plain.data(), W, H, 1382, 1382, &want, &ws);
        EXPECT_EQ(gs, ws);
        EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(want.x0, want.y0, want.x1, want.y1));
        EXPECT_EQ(e.m, plain);  // the fits leave the mask as it was
    }
}

TEST(HoleShapes, InteriorChecks) {
    Templates tp(100);
    std::vector<uint8_t> gray(100 * 100, 200), chroma(100 * 100, 0), bg(100 * 100, 0);
    PHRColorInfo ci{4, 200, 200, 200, 200, chroma.data(), bg.data(), nullptr};
    const PHRBox box{10, 10, 49, 49};
    EXPECT_EQ(PHRCheckSquareInterior(box, gray.data(), 100, ci, PHRFrame{0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(PHRCheckCircleInterior(box, tp.t.get(), gray.data(), 100, ci, PHRFrame{0, 0, 0, 0, 0}), 1);
    // Neutral flag: a quarter of background is needed.
    EXPECT_EQ(PHRCheckCircleInterior(box, tp.t.get(), gray.data(), 100, ci, PHRFrame{1, 0, 0, 0, 0}), 0);
    // ci holds pointers into the vectors, so refilling them in place is seen by the next call;
    // resizing them could leave ci dangling.
    std::fill(bg.begin(), bg.end(), 255);
    EXPECT_EQ(PHRCheckCircleInterior(box, tp.t.get(), gray.data(), 100, ci, PHRFrame{1, 0, 0, 0, 0}), 1);
    std::fill(chroma.begin(), chroma.end(), 255);
    EXPECT_EQ(PHRCheckCircleInterior(box, tp.t.get(), gray.data(), 100, ci, PHRFrame{1, 0, 0, 0, 0}), 0);
    // Strong steps inside: a striped patch is no hole.
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = (i % 4) < 2 ? 30 : 220;
    EXPECT_EQ(PHRCheckSquareInterior(box, gray.data(), 100, ci, PHRFrame{0, 0, 0, 0, 0}), 0);
}

std::vector<PHRHole> Row(std::initializer_list<int> starts, int size, int x0 = 10) {
    std::vector<PHRHole> r(PHR_LIST_CAPACITY);
    int n = 0;
    for (int s : starts) r[static_cast<size_t>(n++)] = PHRHole{x0, s, x0 + size - 1, s + size - 1, 0};
    r.resize(static_cast<size_t>(n));
    return r;
}

TEST(HoleRows, CompleteRow) {
    struct Case {
        const char *name;
        std::vector<int> starts;
        int H;
        int want;
        std::vector<int> wantStarts;   // empty: not checked
    } cases[] = {
        {"regular row filled to both ends", {100, 180, 260, 340, 420, 500, 580, 660, 740}, 900, 1,
         {20, 100, 180, 260, 340, 420, 500, 580, 660, 740, 820}},
        {"missing hole filled in", {20, 100, 180, 340, 420, 500, 580, 660, 740, 820}, 900, 1,
         {20, 100, 180, 260, 340, 420, 500, 580, 660, 740, 820}},
        {"span of 69 % is refused", {20, 100, 180, 260, 340, 420, 500, 580, 660}, 1000, 0, {}},
        {"gaps below 20 never form a row", {100, 150, 200, 250, 300, 350, 400, 450, 500}, 520, 0, {}},
        {"four of six gaps match: under 75 %", {0, 80, 160, 240, 320, 440, 600}, 680, 0, {}},
    };
    // The regular rows step by 80. From 100 that reaches 20 at the top, and from 740 it reaches
    // 820, while -60 and 900 fall outside. In the last case the steps are 80 four times, then 120
    // and 160, so 4 of 6 match, about 67 %.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is completed in place, so it needs room beyond the n holes passed in: the first
        // case grows from 9 to 11.
        std::vector<PHRHole> list(PHR_LIST_CAPACITY);
        int32_t n = 0;
        for (int s : c.starts) list[static_cast<size_t>(n++)] = PHRHole{10, s, 49, s + 39, 0};
        EXPECT_EQ(PHRCompleteHoleRow(200, c.H, 1, list.data(), &n), c.want);
        if (!c.wantStarts.empty()) {
            std::vector<int> got;
            for (int i = 0; i < n; ++i) got.push_back(list[static_cast<size_t>(i)].lY0);
            EXPECT_EQ(got, c.wantStarts);
        }
    }
    // Boxes whose centres fall into each other: the larger one stays, and of
    // equal ones the later.
    struct Pair {
        PHRHole a, b;
        int32_t keptX0;
    } pairs[] = {
        {{10, 10, 49, 49, 0}, {12, 12, 47, 47, 0}, 10},        // the smaller goes
        {{100, 10, 139, 49, 0}, {101, 11, 140, 50, 0}, 101},   // equal areas: the later stays
    };
    std::vector<PHRHole> list(PHR_LIST_CAPACITY);
    for (const auto &p : pairs) {
        list[0] = p.a;
        list[1] = p.b;
        int32_t n = 2;
        // The return value is 0 as no row was completed, yet the list is still thinned and n
        // updated.
        EXPECT_EQ(PHRCompleteHoleRow(400, 400, 0, list.data(), &n), 0);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(list[0].lX0, p.keptX0);
    }
    int32_t four = 4;
    EXPECT_EQ(PHRCheckHoleRow(400, 400, 1, list.data(), &four), 0);
}

}  // namespace
