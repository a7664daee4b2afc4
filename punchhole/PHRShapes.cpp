/*
 * PHRShapes.cpp - the hole-shape scores, fits and interior checks of the
 * punch-hole search, on the 200-dpi edge mask (plane 1 = edge pixel):
 * squares, circles, double punch holes (two overlapping circles of one
 * diameter) and ellipses (a stadium: two half circles joined by straight
 * sides). A score is wOutline * (edge share of the outline) - wInterior *
 * (edge share of the interior), each share truncated on its own; 1024
 * stands for 1. Circular shapes are walked through the template offsets;
 * the fits, which score every position and diameter of a box, count the
 * sets by row runs over row sums of the search region and stop a count as
 * soon as the position cannot beat the best so far (same results, a small
 * fraction of the reads on pages dense with edges).
 */
#include <algorithm>
#include <vector>

#include "punchhole/PHRLib.h"

namespace {

// The mask byte is shared: PHRDoubleScore borrows bits 8 and 16 as temporary marks and
// PHRCheckDoubleInterior borrows bit 8. Edge tests therefore mask out this bit instead of
// comparing the whole byte with 1.
constexpr uint8_t kEdge = 1;

// A diameter outside the template range gives null, which SetSize, Count and Interior::set treat
// as an empty set. Callers can thus ask for d - 6 or d - 12 without checking the range first.
const PHRCirclePixelSet *Set(const PHRCircleTemplates *t, int32_t d, int kind) {
    if (d < PHR_TEMPLATE_MIN || d > PHR_TEMPLATE_MAX) return nullptr;
    return &t->sets[d][kind];
}

int32_t SetSize(const PHRCirclePixelSet *s) { return s ? s->lCount : 0; }

// Pixels of the set placed at `base` whose mask byte has `plane`.
int32_t Count(const PHRCirclePixelSet *s, const uint8_t *base, uint8_t plane = kEdge) {
    // Nothing here checks bounds: the caller must place `base` so that the whole set falls inside
    // the mask.
    if (s == nullptr) return 0;
    int32_t n = 0;
    for (int32_t k = 0; k < s->lCount; ++k) n += (base[s->plOffsets[k]] & plane) ? 1 : 0;
    return n;
}

inline ptrdiff_t At(int32_t x, int32_t y, int32_t W) {
    // The row is widened before the multiplication, so y * W cannot overflow 32 bits on a large
    // page.
    return static_cast<ptrdiff_t>(y) * W + x;
}

// wOutline * a / as - wInterior * b / bs, each fraction truncated; an empty
// part counts as no share.
int32_t Share(int64_t w, int64_t a, int64_t as) { return as > 0 ? static_cast<int32_t>(w * a / as) : 0; }

// Both corners are inclusive, and a range whose end lies before its start counts nothing.
int32_t RectCount(const uint8_t *mask, int32_t W, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) n += (mask[At(x, y, W)] & kEdge) ? 1 : 0;
    return n;
}

// Corners are inclusive, hence the + 1 in RW and RH. Both sizes can come out zero or negative when
// the box lies off the mask, which RowSums allows for.
struct Region {
    int32_t X0, Y0, X1, Y1, RW, RH;
};

// Grows the box by k on each side and clips it to the mask; with k = 10, a box starting at x = 4
// gives X0 = 0, not -6.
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

// Interior statistics over walked gray pixels.
struct Interior {
    // The order of these fields matters: the interior checks fill them by position as {0, 0, 0, 0,
    // gray, W, &ci}. `ci` points at the caller's parameter, so an Interior must not outlive that
    // call.
    int64_t n = 0, strong = 0, chroma = 0, background = 0;
    const uint8_t *gray;
    int32_t W;
    const PHRColorInfo *ci;
    // Compares the pixel with its right and lower neighbours, so the walked area must leave one
    // column and one row to spare; the checks do this by staying 6 pixels inside the box.
    void pixel(ptrdiff_t o) {
        ++n;
        const int32_t p = gray[o];
        const int32_t dr = p - gray[o + 1], dd = p - gray[o + W];
        // Squares avoid the sign: 50 * 50 = 2500 is still weak and 51 * 51 = 2601 is strong, so a
        // gray step of 51 or more counts. A strong step to the right ends the pixel here: it
        // counts once and its colour is not tallied, whereas a step that is strong only downwards
        // still reaches addColour.
        if (dr * dr >= 2501) {
            ++strong;
            return;
        }
        if (dd * dd >= 2501) ++strong;
        addColour(o);
    }
    void addColour(ptrdiff_t o) {
        // Either colour plane may be null, in which case its tally stays 0.
        if (ci->pChroma && ci->pChroma[o] == 255) ++chroma;
        if (ci->pBackground && ci->pBackground[o] == 255) ++background;
    }
    void set(const PHRCirclePixelSet *s, ptrdiff_t base) {
        if (s == nullptr) return;
        for (int32_t k = 0; k < s->lCount; ++k) pixel(base + s->plOffsets[k]);
    }
    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) pixel(At(x, y, W));
    }
    int32_t verdict(const PHRFrame &frame) const {
        // The strong share must stay below 28/1024, about 2.7 %: of 1000 pixels, 27 pass (27648 <
        // 28000) and 28 fail (28672). The strict comparison also makes an empty interior fail,
        // since 0 < 0 is false.
        if (!(strong * 1024 < n * 28)) return 0;
        // In a neutral frame at most three quarters of the pixels may be chroma and at least a
        // quarter must be background. Without a background plane that tally is 0, so such a frame
        // fails here.
        if (frame.lNeutral == 1 && !(chroma * 1024 <= n * 768 && background * 1024 >= n * 256)) return 0;
        return 1;
    }
};

}  // namespace

int32_t PHRSquareScore(PHRBox b, const uint8_t *mask, int32_t W, int32_t wOutline, int32_t wInterior) {
    const int64_t area = static_cast<int64_t>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    // The outline is a frame 3 pixels thick, so the interior is 6 smaller each way. A 20 x 30 box
    // has area 600, interior 14 * 24 = 336 and outline 264.
    const int64_t inner = static_cast<int64_t>(b.x1 - b.x0 - 5) * (b.y1 - b.y0 - 5);
    if (inner <= 0) return 0;
    const int64_t size = area - inner;
    // The top and bottom strips take the full width, while the side strips start 3 rows in and end
    // 3 rows early, so the corner pixels are counted once and the total matches `size`.
    int64_t outline = RectCount(mask, W, b.x0, b.y0, b.x1, b.y0 + 2) + RectCount(mask, W, b.x0, b.y1 - 2, b.x1, b.y1) +
                      RectCount(mask, W, b.x0, b.y0 + 3, b.x0 + 2, b.y1 - 3) +
                      RectCount(mask, W, b.x1 - 2, b.y0 + 3, b.x1, b.y1 - 3);
    const int64_t interior = RectCount(mask, W, b.x0 + 3, b.y0 + 3, b.x1 - 3, b.y1 - 3);
    // At least half of the outline must be edges, or the box scores 0 however clean its interior
    // is.
    if (outline * 1024 < size * 512) return 0;
    return Share(wOutline, outline, size) - Share(wInterior, interior, inner);
}

// Works in two stages: each side is first placed on its own by the densest 3-line window, then the
// four sides are shifted together by up to one pixel and judged by PHRSquareScore. Without a fit
// it returns 0 and leaves *out at the input box.
int32_t PHRFitSquareHole(PHRBox box, const uint8_t *mask, int32_t W, int32_t H, int32_t wOutline, int32_t wInterior,
                         PHRBox *out, int32_t *score) {
    const Region r = RegionOf(box, 10, W, H);
    *out = box;
    *score = 0;
    // A window holds 3 * RW pixels and its count is compared times 1024, so 1536 asks for more
    // than 1.5 * RW edges, which is over half of the window. With RW = 60 that means at least 91
    // of 180.
    const int64_t rowLimit = static_cast<int64_t>(r.RW) * 1536, colLimit = static_cast<int64_t>(r.RH) * 1536;
    auto rows = [&](int32_t a, int32_t b) { return static_cast<int64_t>(RectCount(mask, W, r.X0, a, r.X1, b)); };
    auto cols = [&](int32_t a, int32_t b) { return static_cast<int64_t>(RectCount(mask, W, a, r.Y0, b, r.Y1)); };
    // One side from the outside inwards: `count(first)` counts the window
    // whose outermost line is `first`; `step` moves inwards.
    auto side = [&](auto count, int32_t outer, int32_t last, int32_t step, int64_t limit, int32_t keep) {
        // If the outermost window is already dense, the search for this side is given up and the
        // box's own side is kept.
        if (count(outer) * 1024 > limit) return keep;
        int64_t best = -1;
        int32_t at = keep;
        for (int32_t f = outer + step; step > 0 ? f <= last : f >= last; f += step) {
            const int64_t c = count(f);
            // The strict comparison keeps the outermost of equally dense windows, because the walk
            // goes inwards.
            if (c * 1024 > limit && c > best) {
                best = c;
                at = f;
            }
        }
        return at;
    };
    // Stopping 3 lines before the middle keeps opposite windows apart: the last top window ends at
    // midY - 1 and the last bottom window begins at midY + 1.
    const int32_t midY = (r.Y0 + r.Y1) / 2, midX = (r.X0 + r.X1) / 2;
    const int32_t top = side([&](int32_t f) { return rows(f, f + 2); }, r.Y0, midY - 3, 1, rowLimit, box.y0);
    const int32_t bottom = side([&](int32_t f) { return rows(f - 2, f); }, r.Y1, midY + 3, -1, rowLimit, box.y1);
    const int32_t left = side([&](int32_t f) { return cols(f, f + 2); }, r.X0, midX - 3, 1, colLimit, box.x0);
    const int32_t right = side([&](int32_t f) { return cols(f - 2, f); }, r.X1, midX + 3, -1, colLimit, box.x1);
    int32_t best = 0;
    bool found = false;
    PHRBox bestBox = box;
    // Tries all 3^4 = 81 combinations of shifts, since the sides were found independently and the
    // best box may need several of them moved at once.
    for (int32_t dl = -1; dl <= 1; ++dl)
        for (int32_t dr = -1; dr <= 1; ++dr)
            for (int32_t dt = -1; dt <= 1; ++dt)
                for (int32_t db = -1; db <= 1; ++db) {
                    const PHRBox c{left + dl, top + dt, right + dr, bottom + db};
                    // A side found on the mask's border can be shifted off it, and PHRSquareScore
                    // does not check bounds.
                    if (c.x0 < 0 || c.y0 < 0 || c.x1 > W - 1 || c.y1 > H - 1) continue;
                    const int32_t w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
                    if (w < 18 || w > 80 || h < 18 || h > 80) continue;
                    // At least one side must reach 30 and at least one must stay at 50 or below:
                    // 18 x 40 and 50 x 80 are tried, 29 x 29 and 51 x 51 are not.
                    if ((w < 30 && h < 30) || (w >= 51 && h >= 51)) continue;
                    // Candidates are compared at full weights; the caller's weights enter only
                    // when the chosen box is scored again at the end. The returned score can
                    // therefore be zero or negative although *out holds a fit.
                    const int32_t s = PHRSquareScore(c, mask, W, 1024, 1024);
                    if (!found || s > best) {
                        if (found && s <= best) continue;
                        best = s;
                        bestBox = c;
                        found = true;
                    }
                }
    if (!found || best <= 0) return 0;
    *out = bestBox;
    *score = PHRSquareScore(bestBox, mask, W, wOutline, wInterior);
    return *score;
}

// (x, y) is the top-left corner of the circle's d x d box. The disc of diameter d - 6 is placed 3
// pixels further in, which centres it inside the ring.
int32_t PHRCircleScore(int32_t x, int32_t y, int32_t d, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W,
                       int32_t ringGate, int32_t interiorGate, int32_t wOutline, int32_t wInterior) {
    const PHRCirclePixelSet *ring = Set(t, d, PHR_RING), *disc = Set(t, d - 6, PHR_DISC);
    if (SetSize(ring) == 0) return 0;
    const int64_t r = Count(ring, mask + At(x, y, W));
    // ringGate is the smallest edge share of the ring in 1024ths: with 512, a ring of 300 pixels
    // needs 150 edges.
    if (r * 1024 < static_cast<int64_t>(ring->lCount) * ringGate) return 0;
    const int64_t i = Count(disc, mask + At(x + 3, y + 3, W));
    // interiorGate compares raw counts, not shares: 1024 asks for at least as many ring edges as
    // interior edges, 512 for at least half as many.
    if (r * 1024 < i * interiorGate) return 0;
    return Share(wOutline, r, ring->lCount) - Share(wInterior, i, SetSize(disc));
}

namespace {

// The searches over every position and diameter of a box count the same
// pixel sets again and again; they count a set by its row runs, each run
// by two lookups in the row sums of the search region.

// A run of a set's points along one row, in the set's coordinates.
struct Run {
    int32_t dy, dx, len;
};

// A set's runs and the box they cover.
struct RunSet {
    // The box starts out empty (x1 < x0) and stays so for a set without points. Coordinates are
    // relative to the point where the set is placed and may be negative, as for half shapes placed
    // by their bottom-right corner.
    std::vector<Run> runs;
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

struct RunTable {
    RunSet runs[PHR_TEMPLATE_MAX + 1][10];
};

// The sets' coordinates do not depend on the working width, so the runs
// made from the first templates serve every call.
const RunTable &RunsOf(const PHRCircleTemplates *t) {
    // The static is initialised on the first call, from that call's `t`, and the language
    // guarantees this happens once even with several threads. Later calls ignore their argument,
    // so all templates passed in must describe the same shapes.
    static const RunTable table = [t] {
        RunTable rt;
        std::vector<SCPoint> p;
        for (int32_t d = PHR_TEMPLATE_MIN; d <= PHR_TEMPLATE_MAX; ++d)
            for (int k = 0; k < 10; ++k) {
                const PHRCirclePixelSet &set = t->sets[d][k];
                p.assign(set.pCoords, set.pCoords + set.lCount);
                // Row order, then column order, puts neighbouring pixels next to each other, which
                // the merging below relies on.
                std::sort(p.begin(), p.end(), [](SCPoint a, SCPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
                RunSet &rs = rt.runs[d][k];
                std::vector<Run> &runs = rs.runs;
                for (const SCPoint &q : p) {
                    // A point joins the last run only if it directly follows it on the same row:
                    // columns 4, 5, 6, 9 become one run of 3 at 4 and one run of 1 at 9.
                    if (!runs.empty() && runs.back().dy == q.y && runs.back().dx + runs.back().len == q.x)
                        ++runs.back().len;
                    else runs.push_back(Run{q.y, q.x, 1});
                }
                for (size_t i = 0; i < runs.size(); ++i) {
                    const Run &r = runs[i];
                    // The first run sets the box outright; merging it with the initial 0 and -1
                    // would pull in a corner that is not part of the set.
                    rs.x0 = i ? std::min(rs.x0, r.dx) : r.dx;
                    rs.x1 = i ? std::max(rs.x1, r.dx + r.len - 1) : r.dx + r.len - 1;
                    rs.y0 = i ? std::min(rs.y0, r.dy) : r.dy;
                    rs.y1 = i ? std::max(rs.y1, r.dy) : r.dy;
                }
            }
        return rt;
    }();
    return table;
}

// Edge pixels of row pieces: prefix sums over the rows of a region, and
// direct reads for a piece outside it.
class RowSums {
public:
    // The sums are a snapshot of the edge plane at construction. Later changes to bit 1 would not
    // be seen, while marks in other bits do no harm. Negative region sizes are raised to 0, so an
    // empty region gives an empty table instead of a huge allocation.
    RowSums(const uint8_t *mask, int32_t W, const Region &r)
        : mask_(mask),
          W_(W),
          x0_(r.X0),
          y0_(r.Y0),
          x1_(r.X1),
          y1_(r.Y1),
          w_(std::max(r.RW, 0) + 1),
          sums_(static_cast<size_t>(std::max(r.RH, 0)) * static_cast<size_t>(w_)) {
        for (int32_t y = y0_; y <= y1_; ++y) {
            int32_t *row = &sums_[static_cast<size_t>(y - y0_) * w_];
            const uint8_t *m = mask + At(x0_, y, W);
            row[0] = 0;
            // Each row has one more entry than the region has columns, with entry k holding the
            // edges among the first k pixels. A row 1 0 1 1 gives 0 1 1 2 3, and the 3 pixels from
            // column 1 on hold 3 - 1 = 2 edges.
            for (int32_t x = 0; x < w_ - 1; ++x) row[x + 1] = row[x] + ((m[x] & kEdge) ? 1 : 0);
        }
    }
    int32_t count(int32_t y, int32_t x, int32_t len) const {
        // A piece that is only partly outside is read pixel by pixel as a whole. The region need
        // not contain it, but the mask must.
        if (y < y0_ || y > y1_ || x < x0_ || x + len - 1 > x1_) {
            int32_t n = 0;
            for (int32_t i = 0; i < len; ++i) n += (mask_[At(x + i, y, W_)] & kEdge) ? 1 : 0;
            return n;
        }
        return inside(y, x, len);
    }
    // Whether the box xa..xb, ya..yb lies in the region.
    bool holds(int32_t xa, int32_t ya, int32_t xb, int32_t yb) const {
        return xa >= x0_ && xb <= x1_ && ya >= y0_ && yb <= y1_;
    }
    // count() of a piece inside the region.
    int32_t inside(int32_t y, int32_t x, int32_t len) const {
        const int32_t *row = &sums_[static_cast<size_t>(y - y0_) * w_ + static_cast<size_t>(x - x0_)];
        return row[len] - row[0];
    }

private:
    const uint8_t *mask_;
    // Members are initialised in this order, so w_ has to stay ahead of sums_, whose size is
    // computed from it.
    int32_t W_, x0_, y0_, x1_, y1_, w_;
    std::vector<int32_t> sums_;
};

// Edge pixels of a set's runs placed at (x, y), stopping (and answering -1)
// as soon as the count passes `most` or can no longer reach `need`.
int64_t CountWithin(const RunSet &set, int64_t total, const RowSums &rows, int32_t x, int32_t y, int64_t need,
                    int64_t most) {
    // `left` is the number of pixels not yet visited, so n + left is the highest count still
    // possible. `total` must equal the summed run lengths, or the `need` test would stop too early
    // or too late.
    int64_t n = 0, left = total;
    // One test of the set's whole box replaces a bounds test per run; the slower loop below gives
    // the same count for placements that cross the region's border.
    if (rows.holds(x + set.x0, y + set.y0, x + set.x1, y + set.y1)) {
        for (const Run &r : set.runs) {
            n += rows.inside(y + r.dy, x + r.dx, r.len);
            left -= r.len;
            if (n > most || n + left < need) return -1;
        }
        return n;
    }
    for (const Run &r : set.runs) {
        n += rows.count(y + r.dy, x + r.dx, r.len);
        left -= r.len;
        if (n > most || n + left < need) return -1;
    }
    return n;
}

// Rounds up for either sign of `a`, given a positive b: 5 / 2 gives 3 and -5 / 2 gives -2, as
// integer division already truncates negative values towards zero.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }

// A ring score at full weights (1024 - 1024 x share) for a search that
// keeps only scores above `floor` (0 or more): the ring (kind `ring` of
// diameter d at (x, y)) must pass its gate and give an outline share above
// floor; the interior (kind `disc` of diameter d - 6 at (xi, yi)) must stay
// under its gate (interiorGate 0: none) and leave the score above floor.
// Answers the exact score of PHRCircleScore or PHRHalfRingScore when it is
// above floor, else floor.
int32_t RingScoreAbove(const PHRCircleTemplates *t, const RowSums &rows, int32_t d, int ring, int disc, int32_t x,
                       int32_t y, int32_t xi, int32_t yi, int32_t ringGate, int32_t interiorGate, int32_t floor) {
    const RunTable &table = RunsOf(t);
    const int64_t rc = SetSize(Set(t, d, ring));
    // Without a ring PHRCircleScore answers 0 as well; with floor at 0 or more this never beats
    // the caller's best.
    if (rc == 0) return std::min(0, floor);
    // The smallest ring count that passes the gate and has a truncated share above floor. With rc
    // = 300, ringGate = 512 and floor = 600 the gate asks for 150 and the share for ceil(601 * 300
    // / 1024) = 177: 177 edges give 604, while 176 give just 600.
    const int64_t need = std::max(CeilDiv(rc * ringGate, 1024), CeilDiv((static_cast<int64_t>(floor) + 1) * rc, 1024));
    const int64_t r = CountWithin(table.runs[d][ring], rc, rows, x, y, need, rc);
    if (r < 0) return floor;
    const int32_t sr = Share(1024, r, rc);
    const int64_t ds = SetSize(Set(t, d - 6, disc));
    if (ds == 0) return sr;
    // The largest interior count that keeps sr - share above floor. With sr = 700, floor = 600 and
    // ds = 400 it is 39999 / 1024 = 39: 39 edges cost 99 and leave 601, 40 cost 102 and leave 598.
    // `need` guarantees sr > floor, so the limit is never negative.
    int64_t most = ((sr - static_cast<int64_t>(floor)) * ds - 1) / 1024;
    // Same rule as r * 1024 >= i * interiorGate in PHRCircleScore, solved for i; rounding down is
    // exact because i is an integer.
    if (interiorGate > 0) most = std::min(most, r * 1024 / interiorGate);
    const int64_t i = CountWithin(table.runs[d - 6][disc], ds, rows, xi, yi, 0, most);
    if (i < 0) return floor;
    return sr - Share(1024, i, ds);
}

// PHRCircleScore at full weights, and PHRHalfRingScore, for a search that
// keeps only scores above floor.
int32_t CircleAbove(const PHRCircleTemplates *t, const RowSums &rows, const uint8_t *mask, int32_t W, int32_t x,
                    int32_t y, int32_t d, int32_t ringGate, int32_t interiorGate, int32_t floor) {
    // A negative floor means that no best exists yet or that the best is itself negative. The
    // limits in RingScoreAbove assume a floor of 0 or more, so the plain score is computed,
    // including its 0 for a failed gate.
    if (floor < 0) return PHRCircleScore(x, y, d, t, mask, W, ringGate, interiorGate, 1024, 1024);
    return RingScoreAbove(t, rows, d, PHR_RING, PHR_DISC, x, y, x + 3, y + 3, ringGate, interiorGate, floor);
}

int32_t HalfRingAbove(const PHRCircleTemplates *t, const RowSums &rows, const uint8_t *mask, int32_t W, int32_t x,
                      int32_t y, int32_t d, int32_t kind, int32_t floor) {
    if (floor < 0) return PHRHalfRingScore(x, y, d, t, kind, mask, W);
    // Kinds 1 and 3 are placed by the top-left corner and kinds 2 and 4 by the bottom-right one,
    // so inwards means +3 or -3. This, the gate of 512 and the missing interior gate must stay in
    // step with PHRHalfRingScore.
    const int32_t in = (kind == 1 || kind == 3) ? 3 : -3;
    return RingScoreAbove(t, rows, d, PHR_RING + kind, PHR_DISC + kind, x, y, x + in, y + in, 512, 0, floor);
}

}  // namespace

// Finds the best position and diameter at full weights, then scores that circle once more with the
// caller's weights. When nothing scores above 0, *out stays the input box and *score 0.
void PHRFitCircleHole(PHRBox box, const PHRCircleTemplates *t, int32_t dMin, int32_t dMax, const uint8_t *mask,
                      int32_t W, int32_t H, int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score) {
    const Region r = RegionOf(box, 10, W, H);
    *out = box;
    *score = 0;
    const int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    // w and h are one less than the box's size in pixels. A box of 40 x 44 pixels gives 39 and 43,
    // so diameters 35 to 49 are tried, as far as dMin and dMax allow.
    const int32_t lo = std::max(dMin, std::min(w, h) - 4), hi = std::min(dMax, std::max(w, h) + 6);
    int32_t best = 0, bx = 0, by = 0, bd = 0;
    const RowSums rows(mask, W, r);
    for (int32_t d = hi; d >= lo; --d) {
        if (d > r.RW || d > r.RH || SetSize(Set(t, d, PHR_RING)) == 0) continue;
        for (int32_t y = r.Y0; y + d - 1 <= r.Y1; ++y)
            for (int32_t x = r.X0; x + d - 1 <= r.X1; ++x) {
                const int32_t s = CircleAbove(t, rows, mask, W, x, y, d, 512, 1024, best);
                // Diameters run downwards and the comparison is strict, so on a tie the larger
                // circle wins, then the upper one, then the left one.
                if (s > best) {
                    best = s;
                    bx = x;
                    by = y;
                    bd = d;
                }
            }
    }
    if (best <= 0) return;
    *out = PHRBox{bx, by, bx + bd - 1, by + bd - 1};
    *score = PHRCircleScore(bx, by, bd, t, mask, W, 512, 1024, wOutline, wInterior);
}

// Scores the union of two circles by marking A's full disc in plane 8 and B's inner disc in plane
// 16, then leaving out of each circle what the other one covers. The mask is modified during the
// call and restored before returning; both planes must be clear on entry, and the mask must not be
// shared with another thread meanwhile.
int32_t PHRDoubleScore(int32_t xA, int32_t yA, int32_t xB, int32_t yB, int32_t d, const PHRCircleTemplates *t,
                       uint8_t *mask, int32_t W, int32_t wOutline, int32_t wInterior) {
    const PHRCirclePixelSet *ring = Set(t, d, PHR_RING), *disc = Set(t, d, PHR_DISC), *disc6 = Set(t, d - 6, PHR_DISC);
    if (SetSize(ring) == 0) return 0;
    uint8_t *a = mask + At(xA, yA, W), *b = mask + At(xB, yB, W);
    uint8_t *a3 = mask + At(xA + 3, yA + 3, W), *b3 = mask + At(xB + 3, yB + 3, W);
    auto mark = [](const PHRCirclePixelSet *s, uint8_t *base, uint8_t plane, bool on) {
        if (s == nullptr) return;
        for (int32_t k = 0; k < s->lCount; ++k) {
            uint8_t &v = base[s->plOffsets[k]];
            v = static_cast<uint8_t>(on ? (v | plane) : (v & ~plane));
        }
    };
    // Edge pixels of a set without the other circle's plane, and the set's
    // pixels that carry that plane.
    auto edgesWithout = [](const PHRCirclePixelSet *s, const uint8_t *base, uint8_t plane) {
        int64_t n = 0;
        for (int32_t k = 0; k < (s ? s->lCount : 0); ++k) {
            const uint8_t v = base[s->plOffsets[k]];
            n += ((v & kEdge) && !(v & plane)) ? 1 : 0;
        }
        return n;
    };
    mark(disc, a, 8, true);
    mark(disc6, b3, 16, true);
    // The two rings are trimmed differently: A's ring loses what lies in B's inner disc, B's ring
    // loses what lies on A's full disc. The same pixels are subtracted from the size below, so
    // share and size cover the same outline.
    const int64_t oe = edgesWithout(ring, a, 16) + edgesWithout(ring, b, 8);
    const int64_t os = 2 * static_cast<int64_t>(ring->lCount) - Count(ring, b, 8) - Count(ring, a, 16);
    int32_t result = 0;
    // A failed gate leaves result at 0 instead of returning, because the marks still have to be
    // removed below.
    if (!(oe * 1024 < os * 512)) {
        // The overlap of the inner discs is counted through B alone. With 1000 pixels per disc and
        // 300 shared, `is` is 1700.
        const int64_t ie = edgesWithout(disc6, a3, 16) + Count(disc6, b3);
        const int64_t is = 2 * static_cast<int64_t>(SetSize(disc6)) - Count(disc6, a3, 16);
        result = Share(wOutline, oe, os) - Share(wInterior, ie, is);
    }
    mark(disc, a, 8, false);
    mark(disc6, b3, 16, false);
    return result;
}

// For each diameter the first circle is sought near the top (tall) or left end, then a second one
// that overlaps it, and PHRDoubleScore rates the pair. The best pair over all diameters is kept;
// without one, both outputs stay the input box and the score 0.
void PHRFitDoublePunchHole(PHRBox box, const PHRCircleTemplates *t, uint8_t *mask, int32_t W, int32_t H,
                           int32_t wOutline, int32_t wInterior, PHRBox *outA, PHRBox *outB, int32_t *score) {
    const Region r = RegionOf(box, 5, W, H);
    *outA = *outB = box;
    *score = 0;
    const bool tall = r.RW < r.RH;
    // The long side must hold two overlapping circles and the short side one. A region of 60 x 100
    // gives lo = 100 / 2 - 5 = 45 and hi = min(65, 60) = 60.
    const int32_t lo = std::max((tall ? r.RH : r.RW) / 2 - 5, 40);
    const int32_t hi = std::min((tall ? r.RW : r.RH) + 5, 60);
    if (r.RW < lo || r.RH < lo || lo > hi) return;
    // One table serves all diameters, because PHRDoubleScore changes only planes 8 and 16 and the
    // sums hold the edge plane.
    const RowSums rows(mask, W, r);
    int32_t bestPair = 0;
    for (int32_t d = hi; d >= lo; --d) {
        if (d > r.RW || d > r.RH) continue;
        int32_t best = 0, ax = 0, ay = 0;
        bool have = false;
        // Lets the first circle start at most 6 pixels past the box's top (or left) side. For a
        // short box this end can lie beyond the region, where RowSums falls back to direct reads,
        // hence the separate tests against H and W.
        const int32_t yEnd = tall ? std::min(box.y0 + 5 + d, H - 1) : r.Y1;
        const int32_t xEnd = tall ? r.X1 : std::min(box.x0 + 5 + d, W - 1);
        for (int32_t y = r.Y0; y + d - 1 <= yEnd && y + d - 1 <= H - 1; ++y)
            for (int32_t x = r.X0; x + d - 1 <= xEnd && x + d - 1 <= W - 1; ++x) {
                // The gates are half those of PHRFitCircleHole, since a circle that overlaps
                // another can lack part of its ring. The -1 makes the first position count
                // whatever its score.
                const int32_t s = CircleAbove(t, rows, mask, W, x, y, d, 256, 512, have ? best : -1);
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
                // Both circles have one diameter, so corner distance equals centre distance. It
                // must be at least 10, or the first circle would be found again, and below d - 1,
                // so that the two overlap: for d = 50 a shift of 48 is allowed and 49 is not.
                if (q < 100 || q >= far) continue;
                const int32_t s = CircleAbove(t, rows, mask, W, x, y, d, 256, 512, have2 ? best2 : -1);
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
        // Pairs are compared with the caller's weights, and a tie keeps the larger diameter, which
        // came first.
        if (pair > bestPair) {
            bestPair = pair;
            *outA = PHRBox{ax, ay, ax + d - 1, ay + d - 1};
            *outB = PHRBox{bx, by, bx + d - 1, by + d - 1};
        }
    }
    *score = bestPair;
}

// For kinds 1 and 3, (x, y) is the top-left corner of the full circle's box, for 2 and 4 the
// bottom-right one. Half of the ring must be edges; the interior has no gate and only lowers the
// score.
int32_t PHRHalfRingScore(int32_t x, int32_t y, int32_t d, const PHRCircleTemplates *t, int32_t kind,
                         const uint8_t *mask, int32_t W) {
    if (kind < 1 || kind > 4) return 0;
    const PHRCirclePixelSet *ring = Set(t, d, PHR_RING + kind), *disc = Set(t, d - 6, PHR_DISC + kind);
    if (SetSize(ring) == 0) return 0;
    const int32_t in = (kind == 1 || kind == 3) ? 3 : -3;
    const int64_t re = Count(ring, mask + At(x, y, W));
    const int64_t de = Count(disc, mask + At(x + in, y + in, W));
    if (re * 1024 < static_cast<int64_t>(ring->lCount) * 512) return 0;
    return Share(1024, re, ring->lCount) - Share(1024, de, SetSize(disc));
}

int32_t PHREllipseScore(PHRBox b, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W, int32_t H,
                        int32_t wOutline, int32_t wInterior) {
    const bool tall = (b.y1 - b.y0) > (b.x1 - b.x0);
    const int32_t d = tall ? b.x1 - b.x0 + 1 : b.y1 - b.y0 + 1;
    // Lines taken up by one rounded end, rounded up for odd d. A box 40 wide and 60 high has ends
    // of 20 lines and 20 straight lines between; at 41 wide it is 21 + 18 + 21 = 60.
    const int32_t half = (d + 1) >> 1;
    const PHRCirclePixelSet *endA = Set(t, d, tall ? PHR_RING_TOP : PHR_RING_LEFT);
    const PHRCirclePixelSet *endB = Set(t, d, tall ? PHR_RING_BOTTOM : PHR_RING_RIGHT);
    const PHRCirclePixelSet *inA = Set(t, d - 6, tall ? PHR_DISC_TOP : PHR_DISC_LEFT);
    const PHRCirclePixelSet *inB = Set(t, d - 6, tall ? PHR_DISC_BOTTOM : PHR_DISC_RIGHT);
    if (SetSize(endA) == 0) return 0;
    const int64_t endEdges = Count(endA, mask + At(b.x0, b.y0, W)) + Count(endB, mask + At(b.x1, b.y1, W));
    const int64_t endSize = static_cast<int64_t>(SetSize(endA)) + SetSize(endB);
    // A loose early gate of a quarter on the ends alone; the whole outline has to reach a half
    // further down.
    if (endEdges * 1024 < endSize * 256) return 0;
    const int32_t s0 = tall ? b.y0 + half : b.x0 + half, s1 = tall ? b.y1 - half : b.x1 - half;
    // A box as long as it is wide has s1 = s0 - 1 and thus no straight lines; the clamp keeps a
    // still shorter span from giving a negative size.
    const int64_t lines = std::max(0, s1 - s0 + 1);
    // The probes across the sides reach up to three pixels past the box:
    // one outside the W x H mask reads the side's own line instead.
    int64_t hits = 0;
    for (int32_t s = s0; s <= s1; ++s) {
        // True if one of the six pixels across the side, from 2 outside to 3 inside, is an edge,
        // so a slightly bent or shifted side still counts.
        auto any = [&](int32_t from, int32_t to, int32_t own) {
            for (int32_t c = from; c <= to; ++c) {
                int32_t cc = c;
                if (cc < 0 || cc >= (tall ? W : H)) cc = own;
                const ptrdiff_t o = tall ? At(cc, s, W) : At(s, cc, W);
                if (mask[o] & kEdge) return true;
            }
            return false;
        };
        if (tall) {
            hits += any(b.x0 - 2, b.x0 + 3, b.x0) ? 1 : 0;
            hits += any(b.x1 - 3, b.x1 + 2, b.x1) ? 1 : 0;
        } else {
            hits += any(b.y0 - 2, b.y0 + 3, b.y0) ? 1 : 0;
            hits += any(b.y1 - 3, b.y1 + 2, b.y1) ? 1 : 0;
        }
    }
    // A hit stands for the full side thickness of 3 pixels, and two sides make 6 per line. With 20
    // lines and 30 of 40 possible hits, the sides add 90 to count and 120 to size.
    const int64_t count = endEdges + 3 * hits, size = endSize + 6 * lines;
    if (count * 1024 < size * 512) return 0;
    int64_t ie = Count(inA, mask + At(b.x0 + 3, b.y0 + 3, W)) + Count(inB, mask + At(b.x1 - 3, b.y1 - 3, W));
    if (lines > 0)
        ie += tall ? RectCount(mask, W, b.x0 + 3, s0, b.x1 - 3, s1) : RectCount(mask, W, s0, b.y0 + 3, s1, b.y1 - 3);
    // The straight part of the interior is d - 6 wide, matching the rectangle counted above, which
    // is inset by 3 on both sides.
    const int64_t is = static_cast<int64_t>(SetSize(inA)) + SetSize(inB) + static_cast<int64_t>(d - 6) * lines;
    return Share(wOutline, count, size) - Share(wInterior, ie, is);
}

// Looks for the two rounded ends separately, keeps the better one as an anchor that also fixes the
// diameter, and then slides the opposite end to find the length that PHREllipseScore likes best.
void PHRFitEllipseHole(PHRBox box, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W, int32_t H,
                       int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score) {
    const Region r = RegionOf(box, 5, W, H);
    *out = box;
    *score = 0;
    const bool tall = r.RW < r.RH;
    const int32_t ext = tall ? box.x1 - box.x0 : box.y1 - box.y0;
    // ext is the short side minus one, so a box 45 pixels wide gives 44 and diameters 40 to 50, if
    // the region is that wide.
    const int32_t lo = std::max(ext - 4, 40), hi = std::min({ext + 6, 60, tall ? r.RW : r.RH});
    if (lo > hi) return;
    struct End {
        int32_t score = 0, x = 0, y = 0, d = 0;
    } a, b;   // a: top or left end (top-left corner), b: bottom or right end (bottom-right corner)
    const int32_t across = tall ? r.RW : r.RH;
    const RowSums rows(mask, W, r);
    for (int32_t d = hi; d >= lo; --d) {
        if (tall) {
            // An end may move away from the region's border by no more than the play it has
            // across: with across = 55 and d = 45 there are 11 positions each way. The loops for
            // the other end mirror this with bottom-right corners.
            for (int32_t y = r.Y0; y <= r.Y0 + across - d; ++y)
                for (int32_t x = r.X0; x <= r.X1 - d + 1; ++x) {
                    const int32_t s = HalfRingAbove(t, rows, mask, W, x, y, d, 1, a.score);
                    if (s > a.score) a = End{s, x, y, d};
                }
            for (int32_t y = r.Y1 - across + d; y <= r.Y1; ++y)
                for (int32_t x = r.X0 + d - 1; x <= r.X1; ++x) {
                    const int32_t s = HalfRingAbove(t, rows, mask, W, x, y, d, 2, b.score);
                    if (s > b.score) b = End{s, x, y, d};
                }
        } else {
            for (int32_t x = r.X0; x <= r.X0 + across - d; ++x)
                for (int32_t y = r.Y0; y <= r.Y1 - d + 1; ++y) {
                    const int32_t s = HalfRingAbove(t, rows, mask, W, x, y, d, 3, a.score);
                    if (s > a.score) a = End{s, x, y, d};
                }
            for (int32_t x = r.X1 - across + d; x <= r.X1; ++x)
                for (int32_t y = r.Y0 + d - 1; y <= r.Y1; ++y) {
                    const int32_t s = HalfRingAbove(t, rows, mask, W, x, y, d, 4, b.score);
                    if (s > b.score) b = End{s, x, y, d};
                }
        }
    }
    // One end with a positive score is enough, since the other is not used as a second anchor.
    if (a.score <= 0 && b.score <= 0) return;
    int32_t best = 0;
    PHRBox bestBox = box;
    auto tryBox = [&](PHRBox c) {
        const int32_t s = PHREllipseScore(c, t, mask, W, H, wOutline, wInterior);
        // Here the caller's weights decide the choice itself, so the best score is the final one
        // and needs no second pass as in the circle fit.
        if (s > best) {
            best = s;
            bestBox = c;
        }
    };
    // On a tie the top or left end is the anchor.
    if (a.score >= b.score) {
        if (tall) {
            // Keeps the shape at least 10 lines longer than a circle: with a.y = 100 and a.d = 50
            // the bottom is 159 or lower on the page, a height of 60. PHREllipseScore then derives
            // the same orientation from the box. Starting at the far border makes the longer shape
            // win a tie.
            const int32_t stop = std::max(box.y1 - 5, a.y + a.d - 1 + 10);
            for (int32_t e = r.Y1; e >= stop; --e) tryBox(PHRBox{a.x, a.y, a.x + a.d - 1, e});
        } else {
            const int32_t stop = std::max(box.x1 - 5, a.x + a.d - 1 + 10);
            for (int32_t e = r.X1; e >= stop; --e) tryBox(PHRBox{a.x, a.y, e, a.y + a.d - 1});
        }
    } else {
        if (tall) {
            // Mirror of the case above: the top moves down from the region's border, at most 5
            // past the box's top and at least 10 above the top of the circle at the anchor.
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

int32_t PHRCheckSquareInterior(PHRBox b, const uint8_t *gray, int32_t W, PHRColorInfo ci, PHRFrame frame) {
    Interior in{0, 0, 0, 0, gray, W, &ci};
    // The inset of 6 skips the 3-pixel outline and 3 more pixels, and keeps the reads of right and
    // lower neighbours inside the box.
    in.rect(b.x0 + 6, b.y0 + 6, b.x1 - 6, b.y1 - 6);
    return in.verdict(frame);
}

int32_t PHRCheckCircleInterior(PHRBox b, const PHRCircleTemplates *t, const uint8_t *gray, int32_t W,
                               PHRColorInfo ci, PHRFrame frame) {
    Interior in{0, 0, 0, 0, gray, W, &ci};
    const int32_t d = b.x1 - b.x0 + 1;
    // The disc is 12 smaller to match the inset of 6. If there is no template for that diameter
    // nothing is walked, and the verdict on an empty interior is 0.
    in.set(Set(t, d - 12, PHR_DISC), At(b.x0 + 6, b.y0 + 6, W));
    return in.verdict(frame);
}

int32_t PHRCheckEllipseInterior(PHRBox b, const PHRCircleTemplates *t, const uint8_t *gray, int32_t W,
                                PHRColorInfo ci, PHRFrame frame) {
    Interior in{0, 0, 0, 0, gray, W, &ci};
    const bool tall = (b.y1 - b.y0) > (b.x1 - b.x0);
    const int32_t d = tall ? b.x1 - b.x0 + 1 : b.y1 - b.y0 + 1, half = (d + 1) >> 1;
    in.set(Set(t, d - 12, tall ? PHR_DISC_TOP : PHR_DISC_LEFT), At(b.x0 + 6, b.y0 + 6, W));
    in.set(Set(t, d - 12, tall ? PHR_DISC_BOTTOM : PHR_DISC_RIGHT), At(b.x1 - 6, b.y1 - 6, W));
    if (tall)
        in.rect(b.x0 + 6, b.y0 + half, b.x1 - 6, b.y1 - half);
    else
        in.rect(b.x0 + half, b.y0 + 6, b.x1 - half, b.y1 - 6);
    return in.verdict(frame);
}

// Walks A's inner disc while marking it in plane 8, then B's without the marked pixels, so the
// overlap is examined once. The mask needs plane 8 clear on entry and gets it back clear.
int32_t PHRCheckDoubleInterior(PHRBox a, PHRBox b, const PHRCircleTemplates *t, uint8_t *mask, const uint8_t *gray,
                               int32_t W, PHRColorInfo ci, PHRFrame frame) {
    Interior in{0, 0, 0, 0, gray, W, &ci};
    const PHRCirclePixelSet *disc = Set(t, (a.x1 - a.x0 + 1) - 12, PHR_DISC);
    if (disc == nullptr) return in.verdict(frame);
    const ptrdiff_t baseA = At(a.x0 + 6, a.y0 + 6, W), baseB = At(b.x0 + 6, b.y0 + 6, W);
    for (int32_t k = 0; k < disc->lCount; ++k) {
        const ptrdiff_t o = baseA + disc->plOffsets[k];
        mask[o] |= 8;
        ++in.n;
        const int32_t p = gray[o], dr = p - gray[o + 1], dd = p - gray[o + W];
        // Unlike Interior::pixel, this adds 2 for a pixel with strong steps both ways and tallies
        // the colour in either case. Swapping a and b can therefore change the totals.
        in.strong += (dr * dr >= 2501 ? 1 : 0) + (dd * dd >= 2501 ? 1 : 0);
        in.addColour(o);
    }
    for (int32_t k = 0; k < disc->lCount; ++k) {
        const ptrdiff_t o = baseB + disc->plOffsets[k];
        if (mask[o] & 8) continue;
        in.pixel(o);
    }
    // Only A's disc was marked, so clearing it is enough; marks left behind would make a later
    // PHRDoubleScore drop outline pixels.
    for (int32_t k = 0; k < disc->lCount; ++k) mask[baseA + disc->plOffsets[k]] &= static_cast<uint8_t>(~8u);
    return in.verdict(frame);
}
