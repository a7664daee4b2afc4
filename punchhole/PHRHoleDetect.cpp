/*
 * PHRHoleDetect.cpp - hole detection on the prepared 200-dpi page
 * (PHRDetectHoles) and the completion of binding-punch rows
 * (PHRCompleteHoleRow, PHRCheckHoleRow).
 *
 * Detection runs in four stages: contours aligned along one side in groups
 * of five or more become regular rows; each row is fitted as squares and as
 * circles and goes to the shape that fits most of its boxes; every contour
 * not yet covered is fitted as an ellipse, a double punch hole and a circle;
 * finally holes in line with like holes gain score, overlapping ones lose
 * score, and holes under the keep threshold are dropped. Plane 2 of the edge
 * mask marks recorded holes and plane 4 the boxes of accepted rows, so that
 * "already explained" is one byte test at a centre.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

static constexpr const char kLogSource[] = "PHRHoleDetect";

namespace {

// Row geometry seen along the row: "along" is y for a vertical row and x
// for a horizontal one.
struct RowAxis {
    bool vertical;
    // The accessors return references, so the same code can read a box and, in make, fill one in
    // for either direction.
    int32_t &a0(PHRHole &h) const { return vertical ? h.lY0 : h.lX0; }
    int32_t &a1(PHRHole &h) const { return vertical ? h.lY1 : h.lX1; }
    int32_t &c0(PHRHole &h) const { return vertical ? h.lX0 : h.lY0; }
    int32_t &c1(PHRHole &h) const { return vertical ? h.lX1 : h.lY1; }
    // Ends are inclusive: start 5 and size 10 give 5 to 14. The score stays 0.
    PHRHole make(int32_t alongStart, int32_t alongSize, int32_t acrossStart, int32_t acrossSize) const {
        PHRHole h{};
        a0(h) = alongStart;
        a1(h) = alongStart + alongSize - 1;
        c0(h) = acrossStart;
        c1(h) = acrossStart + acrossSize - 1;
        return h;
    }
};

// The centre is rounded down, and the last column and row of the box do not count as inside: a box
// from 10 to 20 accepts centres 10 to 19.
bool CentreIn(const PHRHole &c, const PHRHole &box) {
    const int32_t cx = (c.lX0 + c.lX1) >> 1, cy = (c.lY0 + c.lY1) >> 1;
    return cx >= box.lX0 && cx <= box.lX1 - 1 && cy >= box.lY0 && cy <= box.lY1 - 1;
}

int64_t Area(const PHRHole &h) { return static_cast<int64_t>(h.lX1 - h.lX0 + 1) * (h.lY1 - h.lY0 + 1); }

// Shifts the tail up by one to keep the order; at == *count appends. A full list is left unchanged
// and reported as false, which ends the filling loops of the caller.
bool Insert(PHRHole *list, int32_t *count, int32_t at, const PHRHole &h) {
    if (*count >= PHR_LIST_CAPACITY) return false;
    std::memmove(list + at + 1, list + at, static_cast<size_t>(*count - at) * sizeof(PHRHole));
    list[at] = h;
    ++*count;
    return true;
}

}  // namespace

// Works in place and returns 1 when the list ends as a row of five or more boxes. On 0 the list
// may already be thinned, reordered or rescored, so callers must not expect their input back.
int32_t PHRCompleteHoleRow(int32_t W, int32_t H, int32_t vertical, PHRHole *list, int32_t *count) {
    const RowAxis ax{vertical != 0};
    int32_t n = std::clamp(*count, 0, PHR_LIST_CAPACITY);
    // 1. Boxes whose centres fall into each other: the smaller one goes.
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 0; i < n && !again; ++i)
            for (int32_t j = i + 1; j < n && !again; ++j) {
                if (!CentreIn(list[i], list[j]) && !CentreIn(list[j], list[i])) continue;
                // On equal areas list[i] goes. The last box fills the hole, which breaks the order
                // and is why the scan restarts and sorting comes later. Each round removes one
                // box, so the loop ends.
                const int32_t gone = Area(list[j]) < Area(list[i]) ? j : i;
                list[gone] = list[n - 1];
                --n;
                again = true;
            }
    }
    *count = n;
    if (n < 5) return 0;
    // 3. Sort along the row.
    for (int32_t i = 0; i < n; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < n; ++j)
            if (ax.a0(list[j]) < ax.a0(list[m])) m = j;
        std::swap(list[i], list[m]);
        // From here lScore serves as the "confirmed" flag of step 6, so incoming scores must be
        // cleared.
        list[i].lScore = 0;
    }
    // 4. The row spans 70 % of its side.
    const int64_t side = vertical ? H : W, across = vertical ? W : H;
    // 716 / 1024 is just under 70 %. With a side of 2200 the span from first start to last end
    // must be at least 1539 pixels.
    if (static_cast<int64_t>(ax.a1(list[n - 1]) - ax.a0(list[0])) * 1024 < side * 716) return 0;
    // 5. The pitch gap: the reference gap with the most gaps within +-19.
    int32_t bestMatches = 0;
    int64_t bestSum = 0;
    for (int32_t r = 1; r < n; ++r) {
        // A gap is the next start minus the previous inclusive end, so touching boxes have gap 1.
        // The filling steps use the same measure.
        const int32_t ref = ax.a0(list[r]) - ax.a1(list[r - 1]);
        int32_t matches = 0;
        int64_t sum = 0;
        for (int32_t k = 1; k < n; ++k) {
            const int32_t gap = ax.a0(list[k]) - ax.a1(list[k - 1]);
            if (std::abs(gap - ref) <= 19) {
                ++matches;
                sum += gap;
            }
        }
        // A horizontal row also counts the gaps that skip one box, so a stray box between two
        // holes does not hide the pitch.
        if (!vertical && n > 2)
            for (int32_t k = 2; k < n; ++k) {
                const int32_t gap = ax.a0(list[k]) - ax.a1(list[k - 2]);
                if (std::abs(gap - ref) <= 19) {
                    ++matches;
                    sum += gap;
                }
            }
        // With equal match counts the earliest reference gap stays.
        if (matches > bestMatches) {
            bestMatches = matches;
            bestSum = sum;
        }
    }
    if (bestMatches == 0) return 0;
    const int32_t g = static_cast<int32_t>(bestSum / bestMatches);
    // The pitch needs a gap of 20 or more, four matches, and three quarters as many matches as
    // there are neighbouring pairs: nine boxes have eight pairs and need six.
    if (g < 20 || bestMatches < 4 || static_cast<int64_t>(bestMatches) * 1024 < static_cast<int64_t>(n - 1) * 768)
        return 0;
    // 6. Confirm the boxes that follow the pitch.
    auto near = [](int32_t d, int32_t p) { return p - 20 < d && d < p + 20; };
    // A gap near one, two or three times the pitch confirms both its boxes. With g = 60 the
    // accepted gaps are 41 to 79, 101 to 139 and 161 to 199.
    for (int32_t k = 1; k < n; ++k) {
        const int32_t d = ax.a0(list[k]) - ax.a1(list[k - 1]);
        if (near(d, g) || near(d, 2 * g) || near(d, 3 * g)) list[k - 1].lScore = list[k].lScore = 1;
    }
    // Two boxes one pitch apart across a third are confirmed without it, so a stray box between
    // them falls out in step 7 unless another gap confirmed it.
    for (int32_t k = 2; k < n; ++k)
        if (near(ax.a0(list[k]) - ax.a1(list[k - 2]), g)) list[k - 2].lScore = list[k].lScore = 1;
    // 7. Keep the confirmed boxes in order.
    int32_t kept = 0;
    for (int32_t k = 0; k < n; ++k)
        if (list[k].lScore) list[kept++] = list[k];
    n = kept;
    *count = n;
    if (n < 2) return 0;
    int64_t sc = 0, sw = 0, sh = 0;
    for (int32_t k = 0; k < n; ++k) {
        sc += ax.c0(list[k]);
        sw += list[k].lX1 - list[k].lX0 + 1;
        sh += list[k].lY1 - list[k].lY0 + 1;
    }
    // The means over the confirmed boxes give filled-in boxes their position across the row and
    // their size.
    const int32_t cBar = static_cast<int32_t>(sc / n);
    const int32_t wBar = static_cast<int32_t>(sw / n), hBar = static_cast<int32_t>(sh / n);
    const int32_t alongSize = vertical ? hBar : wBar, acrossSize = vertical ? wBar : hBar;
    // 8. A row whose mean box leaves the image is not filled in.
    if (cBar < 0 || cBar + acrossSize > across) return n >= 5 ? 1 : 0;
    // 9. Before the first box.
    for (;;) {
        // The new box ends exactly g before the first start. With a start of 300, g = 60 and size
        // 40, it covers 201 to 240. Filling stops at the image edge or when the list is full.
        const int32_t t = ax.a0(list[0]) - g - alongSize + 1;
        if (t < 0 || !Insert(list, count, 0, ax.make(t, alongSize, cBar, acrossSize))) break;
    }
    // 10. Into wide gaps, from the last gap to the first.
    for (int32_t k = *count - 1; k >= 1; --k) {
        // The inserted box becomes list[k], so the rest of the gap before it is tested again. With
        // g = 60 and size 40, a gap of 160 takes one box and leaves 61, below the limit of 80.
        while (ax.a0(list[k]) - ax.a1(list[k - 1]) >= g + 20) {
            const int32_t b = ax.a0(list[k]) - g;
            if (!Insert(list, count, k, ax.make(b - alongSize + 1, alongSize, cBar, acrossSize)))
                return *count >= 5 ? 1 : 0;
        }
    }
    // 11. After the last box.
    for (;;) {
        // b is the inclusive end of the new box, which starts g after the last end. The whole box
        // must fit inside the image side.
        const int32_t b = ax.a1(list[*count - 1]) + g + alongSize - 1;
        if (b >= side || !Insert(list, count, *count, ax.make(b - alongSize + 1, alongSize, cBar, acrossSize)))
            break;
    }
    return *count >= 5 ? 1 : 0;
}

// Fewer than five boxes are refused before anything is changed, whereas PHRCompleteHoleRow would
// first remove duplicates.
int32_t PHRCheckHoleRow(int32_t W, int32_t H, int32_t vertical, PHRHole *list, int32_t *count) {
    if (*count < 5) return 0;
    return PHRCompleteHoleRow(W, H, vertical, list, count);
}

namespace {

// Limits of the four page margins. The comparisons are strict, so a centre on a limit is outside
// that band, while one in a corner can be in a vertical and a horizontal band at once.
struct Bands {
    int32_t top, bottom, left, right;
    bool leftOf(int32_t cx) const { return cx < left; }
    bool rightOf(int32_t cx) const { return cx > right; }
    bool above(int32_t cy) const { return cy < top; }
    bool below(int32_t cy) const { return cy > bottom; }
};

// Score limits and fit parameters. A is the least score for a single hole, B the least for a good
// fit in a row, T the keep threshold and G the gain per neighbour. F and E go to the square,
// circle and double fits, D and C to the ellipse fit.
struct Constants {
    int32_t A, B, T, G, F, E, D, C;
};

Constants ConstantsFor(uint8_t g, int32_t s) {
    const bool dark = g < 71;
    // s scales just the three score limits, with 50 as the neutral value: T is 1024 at 50 and 2048
    // at 100. On a light page at 50, a hole that barely passes with 614 needs four neighbours at
    // 128 each: three give 998, four give 1126.
    return Constants{(dark ? 819 : 614) * s / 50, (dark ? 716 : 512) * s / 50, 1024 * s / 50, dark ? 64 : 128,
                     dark ? 1536 : 1382,          dark ? 5120 : 1638,          dark ? 1689 : 1382, dark ? 3276 : 1638};
}

struct Detector {
    const uint8_t *gray;
    uint8_t *mask;
    int32_t W, H;
    Bands bands;
    const PHRCircleTemplates *t;
    PHRColorInfo ci;
    PHRFrame frame;

    // A centre outside the image is moved to the nearest border pixel, so the lookup stays inside
    // the mask.
    size_t centreIndex(int32_t cx, int32_t cy) const {
        cx = std::clamp(cx, 0, W - 1);
        cy = std::clamp(cy, 0, H - 1);
        return static_cast<size_t>(cy) * static_cast<size_t>(W) + static_cast<size_t>(cx);
    }
    bool covered(int64_t cx, int64_t cy, uint8_t planes) const {
        return (mask[centreIndex(static_cast<int32_t>(cx), static_cast<int32_t>(cy))] & planes) != 0;
    }
    // Corners are inclusive and clipped. The bits are OR-ed in, so the edge bit from PHREdgeMask
    // survives the marking.
    void setPlane(PHRBox b, uint8_t plane) {
        const int32_t x0 = std::max(b.x0, 0), y0 = std::max(b.y0, 0);
        const int32_t x1 = std::min(b.x1, W - 1), y1 = std::min(b.y1, H - 1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) mask[static_cast<size_t>(y) * static_cast<size_t>(W) + x] |= plane;
    }
};

PHRBox BoxOf(const SCContour &c) {
    return PHRBox{static_cast<int32_t>(c.lLeft), static_cast<int32_t>(c.lTop), static_cast<int32_t>(c.lRight),
                  static_cast<int32_t>(c.lBottom)};
}
PHRBox BoxOf(const PHRHole &h) { return PHRBox{h.lX0, h.lY0, h.lX1, h.lY1}; }
PHRHole HoleOf(PHRBox b, int32_t score) { return PHRHole{b.x0, b.y0, b.x1, b.y1, score}; }
PHRBox Union(const PHRDoubleHole &d) {
    return PHRBox{std::min(d.lX0, d.lX0b), std::min(d.lY0, d.lY0b), std::max(d.lX1, d.lX1b), std::max(d.lY1, d.lY1b)};
}

// True for boxes of like size, within 19 pixels each way, whose centres lie in the same margin and
// differ by at most 24 across it. The distance along the margin does not matter.
bool Aligned(const Bands &bd, PHRBox a, PHRBox b) {
    const int32_t wa = a.x1 - a.x0 + 1, ha = a.y1 - a.y0 + 1, wb = b.x1 - b.x0 + 1, hb = b.y1 - b.y0 + 1;
    if (std::abs(wa - wb) > 19 || std::abs(ha - hb) > 19) return false;
    const int32_t cxa = (a.x0 + a.x1) >> 1, cya = (a.y0 + a.y1) >> 1, cxb = (b.x0 + b.x1) >> 1,
                  cyb = (b.y0 + b.y1) >> 1;
    const bool nearX = std::abs(cxa - cxb) <= 24, nearY = std::abs(cya - cyb) <= 24;
    return (bd.leftOf(cxa) && bd.leftOf(cxb) && nearX) || (bd.rightOf(cxa) && bd.rightOf(cxb) && nearX) ||
           (bd.above(cya) && bd.above(cyb) && nearY) || (bd.below(cya) && bd.below(cyb) && nearY);
}

// The overlap test of two holes of like size that lie on top of each other
// along one axis.
bool Overlap(PHRBox i, PHRBox j) {
    const int32_t wi = i.x1 - i.x0 + 1, hi = i.y1 - i.y0 + 1, wj = j.x1 - j.x0 + 1, hj = j.y1 - j.y0 + 1;
    if (std::abs(wi - wj) > 9 || std::abs(hi - hj) > 9) return false;
    // The boxes must share both side edges within 9 pixels. Then either j starts inside i, or i
    // starts within j and reaches past its end.
    if (std::abs(i.x0 - j.x0) <= 9 && std::abs(i.x1 - j.x1) <= 9)
        return (i.y0 < j.y0 && j.y0 <= i.y1) || (j.y0 <= i.y0 && i.y0 <= j.y1 && j.y1 < i.y1);
    if (std::abs(i.y0 - j.y0) <= 9 && std::abs(i.y1 - j.y1) <= 9)
        return (i.x0 < j.x0 && j.x0 <= i.x1) || (j.x0 <= i.x0 && i.x0 <= j.x1 && j.x1 < i.x1);
    return false;
}

template <typename Rec> void DropBelow(Rec *list, int32_t *count, int32_t T) {
    for (int32_t k = 0; k < *count;) {
        if (list[k].lScore < T) {
            // The last record moves into slot k and k does not advance, because that record has
            // not been tested yet. The list order is lost.
            list[k] = list[*count - 1];
            --*count;
        } else {
            ++k;
        }
    }
}

}  // namespace

// Each output list needs room for PHR_LIST_CAPACITY records, and edgeMask is modified.
// ERR_LOWMEMORY is also returned when a list fills up in stage 3; the lists then hold candidates
// that stage 4 has not filtered.
int32_t PHRDetectHoles(const uint8_t *gray, uint8_t *edgeMask, int32_t W, int32_t H, uint8_t g, int32_t s,
                       int32_t top, int32_t bottom, int32_t left, int32_t right, const SketchContour *contours,
                       const PHRCircleTemplates *templates, PHRHole *circles, int32_t *circleCount,
                       PHRHole *squares, int32_t *squareCount, PHRDoubleHole *doubles, int32_t *doubleCount,
                       PHRHole *ellipses, int32_t *ellipseCount, PHRColorInfo ci, PHRFrame frame) {
    *circleCount = *squareCount = *doubleCount = *ellipseCount = 0;
    // One block is cut into six lists: the scratch list, one row per page side, and the circle
    // hits of stage 2.
    QXBlock work(qxMulSize(6 * static_cast<size_t>(PHR_LIST_CAPACITY), sizeof(PHRHole)));
    if (!work.ok()) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return ERR_LOWMEMORY;
    }
    if (W < 1 || H < 1) return 0;
    PHRHole *scratch = work.get<PHRHole>();
    PHRHole *rows[4] = {scratch + PHR_LIST_CAPACITY, scratch + 2 * PHR_LIST_CAPACITY,
                        scratch + 3 * PHR_LIST_CAPACITY, scratch + 4 * PHR_LIST_CAPACITY};   // top, bottom, left, right
    int32_t rowCount[4] = {0, 0, 0, 0};
    PHRHole *circleHits = scratch + 5 * PHR_LIST_CAPACITY;
    const Constants k = ConstantsFor(g, std::clamp(s, 0, 100));
    Detector det{gray, edgeMask, W, H, Bands{top, bottom, left, right}, templates, ci, frame};
    const Bands &bd = det.bands;
    // Inner contours come first, so a hole recorded from one covers an outer contour with its
    // centre inside it. Rows are built from one array at a time.
    const SCContour *arrays[2] = {contours->pInner, contours->pOuter};
    const int64_t counts[2] = {contours->lInnerNum, contours->lOuterNum};

    // Stage 1: rows.
    for (int a = 0; a < 2; ++a)
        for (int64_t i = 0; i < counts[a]; ++i) {
            const SCContour &c = arrays[a][i];
            if (det.covered(c.lCenterX, c.lCenterY, 2 | 4)) continue;
            // A contour in a corner is tried for a vertical row and then for a horizontal one.
            for (int pass = 0; pass < 2; ++pass) {
                const bool vertical = pass == 0;
                const bool inBand = vertical ? (bd.leftOf(static_cast<int32_t>(c.lCenterX)) ||
                                                bd.rightOf(static_cast<int32_t>(c.lCenterX)))
                                             : (bd.above(static_cast<int32_t>(c.lCenterY)) ||
                                                bd.below(static_cast<int32_t>(c.lCenterY)));
                if (!inBand) continue;
                int32_t n = 0;
                scratch[n++] = HoleOf(BoxOf(c), 0);
                for (int64_t j = 0; j < counts[a] && n < PHR_LIST_CAPACITY; ++j) {
                    if (j == i) continue;
                    const SCContour &o = arrays[a][j];
                    const bool oBand = vertical ? (bd.leftOf(static_cast<int32_t>(o.lCenterX)) ||
                                                   bd.rightOf(static_cast<int32_t>(o.lCenterX)))
                                                : (bd.above(static_cast<int32_t>(o.lCenterY)) ||
                                                   bd.below(static_cast<int32_t>(o.lCenterY)));
                    // This accepts the margins on both sides; it is the limit of 24 pixels between
                    // centres below that holds the group to one line.
                    if (!oBand || det.covered(o.lCenterX, o.lCenterY, 2 | 4)) continue;
                    const int64_t dc = vertical ? o.lCenterX - c.lCenterX : o.lCenterY - c.lCenterY;
                    if (std::llabs(dc) > 24 || std::llabs(o.lWidth - c.lWidth) > 19 ||
                        std::llabs(o.lHeight - c.lHeight) > 19)
                        continue;
                    scratch[n++] = HoleOf(BoxOf(o), 0);
                }
                // The call reorders and extends scratch and changes n. A refused group needs no
                // undoing, since scratch is refilled from the seed contour on each pass.
                if (n < 5 || !PHRCompleteHoleRow(W, H, vertical ? 1 : 0, scratch, &n)) continue;
                const int side = vertical ? (bd.leftOf(static_cast<int32_t>(c.lCenterX)) ? 2 : 3)
                                          : (bd.above(static_cast<int32_t>(c.lCenterY)) ? 0 : 1);
                // There is one stored row per side, so a later row accepted on the same side takes
                // the place of the earlier one.
                std::memcpy(rows[side], scratch, static_cast<size_t>(n) * sizeof(PHRHole));
                rowCount[side] = n;
                // Plane 4 keeps these boxes from seeding or joining further rows. Stage 3 tests
                // plane 2 alone, so boxes of a row that fits neither shape can still become single
                // holes.
                for (int32_t r = 0; r < n; ++r) det.setPlane(BoxOf(scratch[r]), 4);
            }
        }

    // Stage 2: row shapes.
    for (int side = 0; side < 4; ++side) {
        const int32_t n = rowCount[side];
        if (n <= 0) continue;
        int32_t squareHits = 0, squareGood = 0, circleN = 0, circleGood = 0;
        int64_t squareSum = 0, circleSum = 0;
        for (int32_t r = 0; r < n; ++r) {
            const PHRBox b = BoxOf(rows[side][r]);
            // A box already explained, such as a corner hole recorded with another side, is not
            // fitted again but still counts in n below.
            if (det.covered((b.x0 + b.x1) >> 1, (b.y0 + b.y1) >> 1, 2)) continue;
            const int32_t bw = b.x1 - b.x0, bh = b.y1 - b.y0;
            // bw and bh are one less than the size, so this admits sizes 15 to 90.
            if (bw >= 14 && bw <= 89 && bh >= 14 && bh <= 89) {
                PHRBox fit;
                int32_t score = 0;
                PHRFitSquareHole(b, edgeMask, W, H, k.F, k.E, &fit, &score);
                if (score > 0 && PHRCheckSquareInterior(fit, gray, W, ci, frame)) {
                    scratch[squareHits++] = HoleOf(fit, score);
                    // Every accepted fit is kept as a hit, but just those reaching k.B count as
                    // good. If the shape wins, the weaker hits are recorded too and stage 4
                    // decides on them.
                    squareGood += score >= k.B ? 1 : 0;
                    squareSum += score;
                }
            }
            const int32_t cw = bw + 1, ch = bh + 1;
            if (cw >= 20 && cw <= 90 && ch >= 20 && ch <= 90 && cw <= 2 * ch && ch <= 2 * cw) {
                PHRBox fit;
                int32_t score = 0;
                PHRFitCircleHole(b, templates, 30, 80, edgeMask, W, H, k.F, k.E, &fit, &score);
                if (score > 0 && PHRCheckCircleInterior(fit, templates, gray, W, ci, frame)) {
                    circleHits[circleN++] = HoleOf(fit, score);
                    circleGood += score >= k.B ? 1 : 0;
                    circleSum += score;
                }
            }
        }
        // More good fits win, then the larger score sum. A tie in both goes to squares.
        const bool circlesWin = circleGood > squareGood || (circleGood == squareGood && circleSum > squareSum);
        const int32_t good = circlesWin ? circleGood : squareGood;
        // About 70 % of the row must fit well: 7 of 10 passes (7168 against 7160), 6 does not.
        if (static_cast<int64_t>(good) * 1024 < static_cast<int64_t>(n) * 716) continue;
        const PHRHole *hits = circlesWin ? circleHits : scratch;
        const int32_t hitCount = circlesWin ? circleN : squareHits;
        PHRHole *outList = circlesWin ? circles : squares;
        int32_t *outCount = circlesWin ? circleCount : squareCount;
        // Each list stops at its capacity.
        for (int32_t h = 0; h < hitCount && *outCount < PHR_LIST_CAPACITY; ++h) {
            outList[(*outCount)++] = hits[h];
            det.setPlane(BoxOf(hits[h]), 2);
        }
    }
    // The row stages are done with the block. scratch, rows and circleHits point into it and must
    // not be used from here on.
    work.reset();

    // Stage 3: single holes.
    for (int a = 0; a < 2; ++a)
        for (int64_t i = 0; i < counts[a]; ++i) {
            const SCContour &c = arrays[a][i];
            if (det.covered(c.lCenterX, c.lCenterY, 2)) continue;
            // Row hits of stage 2 may already have filled the circle list.
            if (*ellipseCount >= PHR_LIST_CAPACITY || *doubleCount >= PHR_LIST_CAPACITY ||
                *circleCount >= PHR_LIST_CAPACITY)
                return ERR_LOWMEMORY;
            const int64_t w = c.lWidth, h = c.lHeight;
            const PHRBox b = BoxOf(c);
            int32_t es = 0, ds = 0, cs = 0;
            // A fit skipped for its size leaves score 0 and the contour's own box.
            PHRBox eBox = b, dA = b, dB = b, cBox = b;
            if (w >= 30 && w <= 120 && h >= 30 && h <= 120)
                PHRFitEllipseHole(b, templates, edgeMask, W, H, k.D, k.C, &eBox, &es);
            if (w >= 30 && w <= 130 && h >= 30 && h <= 130)
                PHRFitDoublePunchHole(b, templates, edgeMask, W, H, k.F, k.E, &dA, &dB, &ds);
            if (w >= 30 && w <= 90 && h >= 30 && h <= 90 && w <= 2 * h && h <= 2 * w)
                PHRFitCircleHole(b, templates, 40, 80, edgeMask, W, H, k.F, k.E, &cBox, &cs);
            // The best score decides, and ties go to ellipse, then double, then circle. If the
            // best shape fails its interior check, a shape with a lower score is not tried; one
            // with an equal score still is.
            if (es >= k.A && es >= ds && es >= cs && PHRCheckEllipseInterior(eBox, templates, gray, W, ci, frame)) {
                ellipses[(*ellipseCount)++] = HoleOf(eBox, es);
                det.setPlane(eBox, 2);
            } else if (ds >= k.A && ds >= es && ds >= cs &&
                       PHRCheckDoubleInterior(dA, dB, templates, edgeMask, gray, W, ci, frame)) {
                doubles[(*doubleCount)++] = PHRDoubleHole{dA.x0, dA.y0, dA.x1, dA.y1, dB.x0, dB.y0, dB.x1, dB.y1, ds};
                det.setPlane(dA, 2);
                det.setPlane(dB, 2);
            } else if (cs >= k.A && cs >= es && cs >= ds &&
                       PHRCheckCircleInterior(cBox, templates, gray, W, ci, frame)) {
                circles[(*circleCount)++] = HoleOf(cBox, cs);
                det.setPlane(cBox, 2);
            }
            if (*ellipseCount >= PHR_LIST_CAPACITY || *doubleCount >= PHR_LIST_CAPACITY ||
                *circleCount >= PHR_LIST_CAPACITY)
                return ERR_LOWMEMORY;
        }

    // Stage 4: neighbours.
    auto gain = [&](int32_t &score, PHRBox self, auto others, int32_t n, auto boxOf, const void *skip) {
        for (int32_t j = 0; j < n && score < k.T; ++j) {
            if (static_cast<const void *>(&others[j]) == skip) continue;
            if (Aligned(bd, self, boxOf(others[j]))) score += k.G;
        }
    };
    auto holeBox = [](const PHRHole &h) { return BoxOf(h); };
    auto pairBox = [](const PHRDoubleHole &d) { return Union(d); };
    for (int32_t i = 0; i < *ellipseCount; ++i) {
        PHRHole &e = ellipses[i];
        if (e.lScore >= k.T) continue;
        // Ellipses and doubles support each other, while circles and squares count their own kind
        // alone. Nothing may be dropped before both loops have run, or neighbours would be
        // missing.
        gain(e.lScore, BoxOf(e), ellipses, *ellipseCount, holeBox, &e);
        gain(e.lScore, BoxOf(e), doubles, *doubleCount, pairBox, nullptr);
    }
    for (int32_t i = 0; i < *doubleCount; ++i) {
        PHRDoubleHole &d = doubles[i];
        if (d.lScore >= k.T) continue;
        gain(d.lScore, Union(d), doubles, *doubleCount, pairBox, &d);
        gain(d.lScore, Union(d), ellipses, *ellipseCount, holeBox, nullptr);
    }
    for (int32_t i = 0; i < *ellipseCount; ++i)
        for (int32_t j = i + 1; j < *ellipseCount; ++j)
            if (Overlap(BoxOf(ellipses[i]), BoxOf(ellipses[j]))) {
                // An overlap cancels two neighbours. On a light page with s = 50, a score of 1126
                // falls to 870, under the threshold of 1024, and both holes can go.
                ellipses[i].lScore -= 2 * k.G;
                ellipses[j].lScore -= 2 * k.G;
            }
    DropBelow(ellipses, ellipseCount, k.T);
    DropBelow(doubles, doubleCount, k.T);
    for (int32_t i = 0; i < *circleCount; ++i) {
        PHRHole &c = circles[i];
        if (c.lScore < k.T) gain(c.lScore, BoxOf(c), circles, *circleCount, holeBox, &c);
    }
    // Circles are compared in both orders and must also be aligned in a margin. Two shifted
    // circles that overlap are found twice and lose 4 * k.G each, 512 on a light page.
    for (int32_t i = 0; i < *circleCount; ++i)
        for (int32_t j = 0; j < *circleCount; ++j) {
            if (i == j) continue;
            const PHRBox bi = BoxOf(circles[i]), bj = BoxOf(circles[j]);
            if (Aligned(bd, bi, bj) && Overlap(bi, bj)) {
                circles[i].lScore -= 2 * k.G;
                circles[j].lScore -= 2 * k.G;
            }
        }
    DropBelow(circles, circleCount, k.T);
    // Squares gain from aligned squares but have no overlap penalty.
    for (int32_t i = 0; i < *squareCount; ++i) {
        PHRHole &q = squares[i];
        if (q.lScore < k.T) gain(q.lScore, BoxOf(q), squares, *squareCount, holeBox, &q);
    }
    DropBelow(squares, squareCount, k.T);
    return 0;
}
