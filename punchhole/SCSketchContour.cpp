/*
 * SCSketchContour.cpp - sketch contours: a set of traced borders of a byte
 * mask that share one point buffer, with an outer array (component borders)
 * and an inner array (hole borders); recording and removing contours, the
 * bounding box of a point list, the point-in-contour test, a text summary,
 * and the tracers: scFindContours records every border, scFindContoursEx
 * only those that pass its point-count, size, range and exclusion tests.
 *
 * The scans clear the mask border (saving it in the marks buffer, where the
 * border positions are never used as marks), follow each new border with the
 * clockwise 8-neighbour follower scFollowContour, and restore the border on
 * every path.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

static constexpr const char kLogSource[] = "SCSketchContour";

namespace {

// Number of records added each time a full contour array may grow.
constexpr int64_t kContourGrowth = 1024;
constexpr int64_t kPointGrowth = 65536;
// Indexed by the move just made. After a move up-left (0) the search starts at 6, because the
// pixel to the left of the previous one, now straight below, was already found empty.
constexpr uint8_t kSearchStart[8] = {6, 0, 0, 2, 2, 4, 4, 6};
// Clockwise from up-left, the same order as the offsets in Scan. scFollowContour moves its
// coordinates by these tables and its buffer position by those offsets, so the two orders must
// stay equal.
constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Returns null for a count of zero or less, for a size that overflows and for one above
// QX_MAX_BLOCK. Callers take null as a failure, so a capacity of zero has to be sorted out
// beforehand.
template <typename T> T *AllocateArray(int64_t count) {
    if (count <= 0) return nullptr;
    auto size = qxMulSize(static_cast<size_t>(count), sizeof(T));
    if (!size || *size > QX_MAX_BLOCK) return nullptr;
    return static_cast<T *>(AllocateMemory(nullptr, *size, 0));
}

// Stop messages of the scans, by failing step.
struct StopTags {
    // The Up messages belong to walks started below an empty pixel, the Down messages to those
    // started above one.
    const char *followUp, *recordUp, *followDown, *recordDown;
};

}  // namespace

// Clears the structure without freeing anything, so a set in use must go through scFreeContours
// first. A capacity of zero or less leaves that buffer null, to be allocated later by a call that
// is allowed to grow it.
int64_t scInitContours(SketchContour *set, int64_t lPointCapacity, int64_t lOuterCapacity, int64_t lInnerCapacity) {
    std::memset(set, 0, sizeof *set);
    bool failed = false;
    if (lPointCapacity > 0) {
        set->pPoints = AllocateArray<SCPoint>(lPointCapacity);
        failed = set->pPoints == nullptr;
        if (!failed) set->lPointCapacity = lPointCapacity;
    }
    if (!failed && lOuterCapacity > 0) {
        set->pOuter = AllocateArray<SCContour>(lOuterCapacity);
        failed = set->pOuter == nullptr;
        if (!failed) set->lOuterCapacity = lOuterCapacity;
    }
    if (!failed && lInnerCapacity > 0) {
        set->pInner = AllocateArray<SCContour>(lInnerCapacity);
        failed = set->pInner == nullptr;
        if (!failed) set->lInnerCapacity = lInnerCapacity;
    }
    if (failed) {
        PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
        // Works on a half-built set because the pointers not reached yet are still null from the
        // memset.
        scFreeContours(set);
        return ERR_LOWMEMORY;
    }
    return 0;
}

// Releases the four buffers but leaves counts and capacities as they are; the set needs
// scInitContours before it is used again.
int64_t scFreeContours(SketchContour *set) {
    FreeMemory(set->pPoints);
    FreeMemory(set->pOuter);
    FreeMemory(set->pInner);
    FreeMemory(set->ppLinks);
    set->pPoints = nullptr;
    set->pOuter = nullptr;
    set->pInner = nullptr;
    set->ppLinks = nullptr;
    return 0;
}

// Empties the set but keeps buffers and capacities for the next scan. Contour records, points and
// links obtained earlier will be overwritten.
int64_t scResetContours(SketchContour *set) {
    set->lPointNum = 0;
    set->lOuterNum = 0;
    set->lInnerNum = 0;
    set->lLinkNum = 0;
    return 0;
}

// Records a contour whose points already lie in the shared buffer; they are not copied. Raising
// lPointNum at the end is what claims them, so pPoints should be the position right behind the
// points claimed so far. On failure nothing is claimed and the next walk writes over them.
int64_t scAddContour(SCPoint *pPoints, int64_t lPointNum, int64_t lLeft, int64_t lRight, int64_t lTop, int64_t lBottom,
                     uint8_t byType, uint8_t byGrow, SketchContour *set) {
    const bool outer = byType == SC_OUTER;
    SCContour *&array = outer ? set->pOuter : set->pInner;
    int64_t &num = outer ? set->lOuterNum : set->lInnerNum;
    int64_t &capacity = outer ? set->lOuterCapacity : set->lInnerCapacity;
    if (num >= capacity) {
        if (!byGrow) {
            if (outer)
                PHLOG(QXLOG_L2, "Warning! #3145 Buffer is full.\n");
            else
                PHLOG(QXLOG_L2, "Warning! #3146 Buffer is full.\n");
            return -1;
        }
        // Growing moves the records, which makes pointers to contours and the entries in ppLinks
        // stale.
        SCContour *grown = AllocateArray<SCContour>(capacity + kContourGrowth);
        if (grown == nullptr) {
            PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
            return ERR_LOWMEMORY;
        }
        if (num > 0) std::memcpy(grown, array, static_cast<size_t>(num) * sizeof(SCContour));
        FreeMemory(array);
        array = grown;
        capacity += kContourGrowth;
    }
    SCContour &c = array[num];
    // The child lists start out empty and stay so until scLinkContours fills them.
    std::memset(&c, 0, sizeof c);
    c.byType = outer ? SC_OUTER : SC_INNER;
    c.pPoints = pPoints;
    c.lPointNum = lPointNum;
    c.lLeft = lLeft;
    c.lRight = lRight;
    c.lTop = lTop;
    c.lBottom = lBottom;
    // The limits are inclusive and the centre is rounded down: left 3 and right 6 give centre 4
    // and width 4.
    c.lCenterX = (lLeft + lRight) >> 1;
    c.lCenterY = (lTop + lBottom) >> 1;
    c.lWidth = lRight - lLeft + 1;
    c.lHeight = lBottom - lTop + 1;
    ++num;
    set->lPointNum += lPointNum;
    return 0;
}

// Puts the last contour into the gap, so order is not kept: a loop that removes at index i must
// look at i again. The points stay in the buffer and lPointNum does not drop. Links made before
// the removal no longer fit.
int64_t scRemoveContour(uint8_t byType, int64_t lIndex, SCContour *pContour, SketchContour *set) {
    const bool outer = byType == SC_OUTER;
    SCContour *array = outer ? set->pOuter : set->pInner;
    int64_t &num = outer ? set->lOuterNum : set->lInnerNum;
    if (num <= 0) return 0;
    // A given pointer takes precedence over the index. The range test that follows covers both,
    // and a contour outside the chosen array leaves the set unchanged with the same result of 0.
    SCContour *target = pContour ? pContour : array + lIndex;
    if (target < array || target >= array + num) return 0;
    --num;
    if (target != array + num) *target = array[num];
    return 0;
}

// An empty list returns 0 without writing the four outputs, so callers should preset them.
int64_t scPointsBoundingBox(const SCPoint *pPoints, int64_t lPointNum, int64_t *lLeft, int64_t *lRight, int64_t *lTop,
                            int64_t *lBottom) {
    if (lPointNum < 1) return 0;
    int64_t l = pPoints[0].x, r = l, t = pPoints[0].y, b = t;
    for (int64_t i = 1; i < lPointNum; ++i) {
        const int64_t x = pPoints[i].x, y = pPoints[i].y;
        // The else is enough because both limits start from the first point: a value above the
        // maximum cannot also be below the minimum.
        if (x > r)
            r = x;
        else if (x < l)
            l = x;
        if (y > b)
            b = y;
        else if (y < t)
            t = y;
    }
    *lLeft = l;
    *lRight = r;
    *lTop = t;
    *lBottom = b;
    return 0;
}

// Returns -1 inside, 0 on the contour and 1 outside or for an empty list. It follows the closed
// point list and keeps the parity of crossings for four rays from the query point: left, right, up
// and down. The points must be a gapless border, as one that jumps over the query's row or column
// would go uncounted.
int64_t scPointInPolygon(int64_t x, int64_t y, const SCPoint *pPoints, int64_t lPointNum) {
    if (lPointNum < 1 || pPoints == nullptr) return 1;
    // Starting at a point off both the row and the column keeps a run from being split between the
    // end and the beginning of the list.
    int64_t start = -1;
    for (int64_t i = 0; i < lPointNum; ++i)
        if (pPoints[i].x != x && pPoints[i].y != y) {
            start = i;
            break;
        }
    // Every point shares a row or a column with the query point: the point
    // lies on the contour when it is one of its points, else outside.
    if (start < 0) {
        for (int64_t i = 0; i < lPointNum; ++i)
            if (pPoints[i].x == x && pPoints[i].y == y) return 0;
        return 1;
    }
    // Wraps in both directions, so the point before index 0 is the last one.
    auto at = [&](int64_t k) -> const SCPoint & { return pPoints[((k % lPointNum) + lPointNum) % lPointNum]; };
    bool left = false, right = false, up = false, down = false;
    int64_t passed = 0;
    int64_t k = start;
    while (passed < lPointNum) {
        const SCPoint &p = at(k);
        if (p.x == x) {
            int64_t n = 0;
            while (n < lPointNum - passed && at(k + n).x == x) {
                if (at(k + n).y == y) return 0;
                ++n;
            }
            // A run on the query's column is a crossing only if the border comes and goes on
            // different sides. For column 5, entering from 4 and leaving to 6 flips the parity;
            // returning to 4 is just a touch.
            if (at(k - 1).x != at(k + n).x) {
                if (p.y < y)
                    up = !up;
                else
                    down = !down;
            }
            k += n;
            passed += n;
        } else if (p.y == y) {
            // Starts at 1 because p is known to be off the query's column here and needs no test
            // for a hit.
            int64_t n = 1;
            while (n < lPointNum - passed && at(k + n).y == y) {
                if (at(k + n).x == x) return 0;
                ++n;
            }
            if (at(k - 1).y != at(k + n).y) {
                if (p.x < x)
                    left = !left;
                else
                    right = !right;
            }
            k += n;
            passed += n;
        } else {
            ++k;
            ++passed;
        }
    }
    // One odd ray is enough for inside. For the centre of a 3 by 3 ring, the top middle point lies
    // between columns 0 and 2 and makes the upward ray odd.
    return (left || right || up || down) ? -1 : 1;
}

// Builds the text in a local buffer and copies what fits, so a short szText receives a cut but
// terminated string. With lSize 1 it is just the terminator.
int64_t scPrintContourInfo(const SketchContour *set, char *szText, int64_t lSize) {
    if (szText == nullptr || lSize < 1) return 0;
    // Each line is appended at the end of the text so far (the text is never
    // printed into itself).
    char text[1000];
    size_t len = 0;
    auto append = [&](const char *fmt, int a, int b, int c) {
        if (len >= sizeof text) return;
        const int n = std::snprintf(text + len, sizeof text - len, fmt, a, b, c);
        // snprintf returns the length the full text would have had, so the sum is capped to keep
        // len inside the buffer.
        if (n > 0) len = std::min(sizeof text - 1, len + static_cast<size_t>(n));
    };
    append("Outer contour size/capacity: %d / %d (%d KB)\n", static_cast<int>(set->lOuterNum),
           static_cast<int>(set->lOuterCapacity), static_cast<int>((set->lOuterCapacity * 120) >> 10));
    append("Inner contour size/capacity: %d / %d (%d KB)\n", static_cast<int>(set->lInnerNum),
           static_cast<int>(set->lInnerCapacity), static_cast<int>((set->lInnerCapacity * 120) >> 10));
    // The shift by 7 equals 8 bytes per point divided by 1024: 65536 points are shown as 512 KB.
    append("Point buffer size/capacity: %d / %d (%d KB)\n", static_cast<int>(set->lPointNum),
           static_cast<int>(set->lPointCapacity), static_cast<int>(set->lPointCapacity >> 7));
    const int64_t total =
        ((set->lOuterCapacity + set->lInnerCapacity) * 120 + (set->lPointCapacity + set->lLinkCapacity) * 8) >> 10;
    if (len < sizeof text) {
        const int n = std::snprintf(text + len, sizeof text - len, "Total structure capacity: %d KB",
                                    static_cast<int>(total));
        if (n > 0) len = std::min(sizeof text - 1, len + static_cast<size_t>(n));
    }
    const size_t keep = std::min(len, static_cast<size_t>(lSize - 1));
    std::memcpy(szText, text, keep);
    szText[keep] = '\0';
    szText[lSize - 1] = '\0';
    return 0;
}

// Writes the walk behind the claimed points of the set and leaves it to scAddContour to claim
// them. There are no bounds tests, so the mask border must be zero and the start must lie inside
// it. Returns the number of points without the repeated start, or a negative value when the buffer
// is full and may not grow.
int64_t scFollowContour(int64_t lX, int64_t lY, const uint8_t *pbyMask, int64_t lWidth, uint8_t *pbyMarks,
                        const int64_t *plOffsets, uint8_t byStartDirection, uint8_t byGrow, SketchContour *set) {
    int64_t written = 0;
    auto put = [&](int64_t x, int64_t y) -> int64_t {
        // Position behind both the claimed points and those of the present walk.
        const int64_t at = set->lPointNum + written;
        if (at >= set->lPointCapacity) {
            if (!byGrow) {
                PHLOG(QXLOG_L2, "Warning! #3921 Buffer is full.\n");
                return -1;
            }
            SCPoint *grown = AllocateArray<SCPoint>(set->lPointCapacity + kPointGrowth);
            if (grown == nullptr) {
                PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
                return ERR_LOWMEMORY;
            }
            SCPoint *old = set->pPoints;
            // The count includes the unfinished walk, whose points are not yet counted in
            // lPointNum.
            if (at > 0) std::memcpy(grown, old, static_cast<size_t>(at) * sizeof(SCPoint));
            // Recorded contours point into the old buffer and must be moved to the same distance
            // from the new start. This has to happen before the old buffer is freed.
            for (int64_t i = 0; i < set->lOuterNum; ++i)
                set->pOuter[i].pPoints = grown + (set->pOuter[i].pPoints - old);
            for (int64_t i = 0; i < set->lInnerNum; ++i)
                set->pInner[i].pPoints = grown + (set->pInner[i].pPoints - old);
            FreeMemory(old);
            set->pPoints = grown;
            set->lPointCapacity += kPointGrowth;
        }
        set->pPoints[at] = SCPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        ++written;
        return 0;
    };
    const uint8_t s = byStartDirection >= 8 ? 1 : byStartDirection;
    const int64_t start = lY * lWidth + lX;
    // Marked before any neighbour is looked at, so a lone pixel is marked as well.
    pbyMarks[start] = 1;
    if (int64_t r = put(lX, lY)) return r;
    int first = -1;
    for (int i = 0; i < 8; ++i) {
        const int d = (s + i) & 7;
        if (pbyMask[start + plOffsets[d]]) {
            first = d;
            break;
        }
    }
    // A lone pixel is a contour of one point and has no repeated start to subtract.
    if (first < 0) return 1;
    int64_t pos = start, x = lX, y = lY;
    int d = first;
    for (;;) {
        pos += plOffsets[d];
        x += kDx[d];
        y += kDy[d];
        pbyMarks[pos] = 1;
        if (int64_t r = put(x, y)) return r;
        int next = -1;
        const int from = kSearchStart[d];
        for (int i = 0; i < 8; ++i) {
            const int c = (from + i) & 7;
            if (pbyMask[pos + plOffsets[c]]) {
                next = c;
                break;
            }
        }
        // Both the position and the next direction must match, or a border that passes its start
        // midway would be cut short. The start was written a second time, hence the minus one: two
        // pixels side by side write 3 points and return 2. The buffer therefore needs room for one
        // point more than the result.
        if (pos == start && next == first) return written - 1;
        d = next;   // a pixel reached by a move always has the pixel it came from
    }
}

namespace {

// Each flag switches on the limits of its name: pts the point count, ow and oh the outer width and
// height, iw and ih the inner ones, rows and cols the permitted range, excl the excluded area.
struct ExTests {
    bool on = false;
    int64_t minPts = 0, maxPts = 0;
    bool pts = false, ow = false, oh = false, iw = false, ih = false, rows = false, cols = false, excl = false;
    int64_t minOW = 0, maxOW = 0, minOH = 0, maxOH = 0, minIW = 0, maxIW = 0, minIH = 0, maxIH = 0;
    int64_t rTop = 0, rBottom = 0, rLeft = 0, rRight = 0, eTop = 0, eBottom = 0, eLeft = 0, eRight = 0;
};

// Drop decision of scFindContoursEx for a walked contour; fills its box and type.
bool PassesTests(const ExTests &t, const SCPoint *pts, int64_t n, int64_t startRow, int64_t box[4], uint8_t *type) {
    // Comes first because it needs no box, which saves a pass over the points of borders that are
    // too short or too long.
    if (t.pts && (n < t.minPts || n > t.maxPts)) return false;
    scPointsBoundingBox(pts, n, &box[0], &box[1], &box[2], &box[3]);
    // The whole box must lie in the range: with columns 10 to 40, a contour over 9..40 is dropped.
    if (t.cols && (box[0] < t.rLeft || box[1] > t.rRight)) return false;
    if (t.rows && (box[2] < t.rTop || box[3] > t.rBottom)) return false;
    // Drops a contour only when its box lies entirely in the excluded area; one that merely
    // reaches into it stays.
    if (t.excl && box[0] >= t.eLeft && box[1] <= t.eRight && box[2] >= t.eTop && box[3] <= t.eBottom) return false;
    // Rows are scanned downwards, so an outer border is first met in its top row. A walk from
    // above that climbs higher than its start runs around a hole, as when the thin wall over the
    // hole was already marked by the outer border.
    const bool outer = *type == SC_OUTER && startRow == box[2];
    *type = outer ? SC_OUTER : SC_INNER;
    const int64_t w = box[1] - box[0] + 1, h = box[3] - box[2] + 1;
    const bool wOn = outer ? t.ow : t.iw, hOn = outer ? t.oh : t.ih;
    const int64_t minW = outer ? t.minOW : t.minIW, maxW = outer ? t.maxOW : t.maxIW;
    const int64_t minH = outer ? t.minOH : t.minIH, maxH = outer ? t.maxOH : t.maxIH;
    if (!wOn) return true;
    if (w >= minW && w <= maxW && !hOn) return true;
    return h >= minH && h <= maxH;
}

// Adds to what the set already holds; call scResetContours first for a fresh result. The mask is
// altered while the scan runs, so it must be writable and not be read by others meanwhile.
int64_t Scan(uint8_t *mask, int64_t W, int64_t H, uint8_t byGrow, SketchContour *set, const ExTests *tests) {
    if (W <= 0 || H <= 0) return 0;
    auto n = qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H));
    QXBlock marksBlock(n);
    if (!marksBlock.ok()) {
        PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
        return ERR_LOWMEMORY;
    }
    uint8_t *marks = marksBlock.get();
    // Save and clear the border.
    auto border = [&](auto fn) {
        // Each border byte once, also on masks one row high or one column wide.
        for (int64_t x = 0; x < W; ++x) {
            fn(x);
            if (H > 1) fn((H - 1) * W + x);
        }
        for (int64_t y = 1; y + 1 < H; ++y) {
            fn(y * W);
            if (W > 1) fn(y * W + W - 1);
        }
    };
    // With the border cleared the follower cannot step out of the image. It also means that an
    // object touching the edge is traced one pixel further in.
    border([&](int64_t i) {
        marks[i] = mask[i];
        mask[i] = 0;
    });
    const int64_t offsets[8] = {-W - 1, -W, -W + 1, 1, W + 1, W, W - 1, -1};
    // Only chooses the message tags; the scan itself runs the same either way.
    const bool large = set->lPointCapacity >= W * H;
    const StopTags tags = tests ? StopTags{"#3659", nullptr, "#3795", nullptr}
                                : large ? StopTags{"#3658", "#4866", "#4119", "#7281"}
                                        : StopTags{"#3658", "#2758", "#4119", "#6592"};
    int64_t result = 0;
    // Border rows and columns are left out, so all eight neighbours of p exist.
    for (int64_t y = 1; y + 1 < H && result == 0; ++y) {
        for (int64_t x = 1; x + 1 < W; ++x) {
            const int64_t p = y * W + x;
            if (!mask[p]) continue;
            // Pass 0 looks for a border with an empty pixel above, pass 1 for one with an empty
            // pixel below. A walk marks p, so a pixel starts at most one walk.
            for (int pass = 0; pass < 2; ++pass) {
                const bool fromAbove = pass == 0;
                if (fromAbove && mask[p - W]) continue;
                // Leaves both passes, since pass 1 refuses marked pixels too.
                if (fromAbove && marks[p]) break;
                if (!fromAbove && (mask[p + W] || marks[p])) continue;
                SCPoint *pts = set->pPoints ? set->pPoints + set->lPointNum : nullptr;
                const int64_t count =
                    scFollowContour(x, y, mask, W, marks, offsets, fromAbove ? 1 : 5, byGrow, set);
                if (count < 0) {
                    PHLOG(QXLOG_L1, "Error! %s Stop at (%d, %d)\n",
                                  fromAbove ? tags.followUp : tags.followDown, static_cast<int>(x),
                                  static_cast<int>(y));
                    result = count;
                    break;
                }
                // Taken again after the walk, because growing may have moved the point buffer.
                pts = set->pPoints + set->lPointNum;
                int64_t box[4] = {0, 0, 0, 0};
                uint8_t type = fromAbove ? SC_OUTER : SC_INNER;
                if (tests) {
                    // The points of a rejected contour are not claimed, so the next walk reuses
                    // their space. Its marks remain, which keeps the same border from being walked
                    // again.
                    if (!PassesTests(*tests, pts, count, y, box, &type)) continue;
                } else {
                    scPointsBoundingBox(pts, count, &box[0], &box[1], &box[2], &box[3]);
                    type = (fromAbove && y == box[2]) ? SC_OUTER : SC_INNER;
                }
                const int64_t r = scAddContour(pts, count, box[0], box[1], box[2], box[3], type, byGrow, set);
                // With tests, a contour that cannot be recorded is passed over and the scan goes
                // on; this is why the record tags are null in that case.
                if (r != 0 && !tests) {
                    PHLOG(QXLOG_L1, "Error! %s Stop at (%d, %d)\n",
                                  fromAbove ? tags.recordUp : tags.recordDown, static_cast<int>(x),
                                  static_cast<int>(y));
                    result = r;
                    break;
                }
            }
            if (result != 0) break;
        }
    }
    // Failures leave the loops through result instead of returning, so the border is put back
    // after them as well.
    border([&](int64_t i) { mask[i] = marks[i]; });
    return result;
}

}  // namespace

int64_t scFindContours(uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byGrow, SketchContour *set) {
    return Scan(pbyMask, lWidth, lHeight, byGrow, set, nullptr);
}

// Packs the limits into ExTests and runs the same scan as scFindContours. Each pair of limits is
// inclusive and switches itself off when it makes no sense, so a caller passes zeros for a size or
// count that should not be tested.
int64_t scFindContoursEx(uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byGrow, SketchContour *set,
                         int64_t lMinPointNum, int64_t lMaxPointNum, int64_t lMinOuterWidth, int64_t lMaxOuterWidth,
                         int64_t lMinOuterHeight, int64_t lMaxOuterHeight, int64_t lMinInnerWidth,
                         int64_t lMaxInnerWidth, int64_t lMinInnerHeight, int64_t lMaxInnerHeight, int64_t lRangeTop,
                         int64_t lRangeBottom, int64_t lRangeLeft, int64_t lRangeRight, int64_t lExcludeTop,
                         int64_t lExcludeBottom, int64_t lExcludeLeft, int64_t lExcludeRight) {
    ExTests t;
    t.minPts = lMinPointNum;
    t.maxPts = lMaxPointNum;
    // The pair 0, 0 turns the test off, and so does a minimum above the maximum; 5, 200 keeps
    // contours of 5 to 200 points.
    t.pts = 0 < lMaxPointNum && lMinPointNum <= lMaxPointNum;
    t.ow = 0 < lMaxOuterWidth && lMinOuterWidth <= lMaxOuterWidth;
    t.oh = 0 < lMaxOuterHeight && lMinOuterHeight <= lMaxOuterHeight;
    t.iw = 0 < lMaxInnerWidth && lMinInnerWidth <= lMaxInnerWidth;
    t.ih = 0 < lMaxInnerHeight && lMinInnerHeight <= lMaxInnerHeight;
    t.minOW = lMinOuterWidth;
    t.maxOW = lMaxOuterWidth;
    t.minOH = lMinOuterHeight;
    t.maxOH = lMaxOuterHeight;
    t.minIW = lMinInnerWidth;
    t.maxIW = lMaxInnerWidth;
    t.minIH = lMinInnerHeight;
    t.maxIH = lMaxInnerHeight;
    // The range must touch the image and span more than one row. For a height of 100, rows 10 to
    // 40 count, while 100 to 120 or 10 to 10 leave the test off.
    t.rows = lRangeBottom >= 0 && lRangeTop < lHeight && lRangeTop < lRangeBottom;
    t.cols = lRangeRight >= 0 && lRangeLeft < lWidth && lRangeLeft < lRangeRight;
    const bool exRows = lExcludeBottom >= 0 && lExcludeTop < lHeight && lExcludeTop < lExcludeBottom;
    const bool exCols = lExcludeRight >= 0 && lExcludeLeft < lWidth && lExcludeLeft < lExcludeRight;
    t.excl = exRows || exCols;
    t.rTop = lRangeTop;
    t.rBottom = lRangeBottom;
    t.rLeft = lRangeLeft;
    t.rRight = lRangeRight;
    t.eTop = lExcludeTop;
    t.eBottom = lExcludeBottom;
    t.eLeft = lExcludeLeft;
    t.eRight = lExcludeRight;
    return Scan(pbyMask, lWidth, lHeight, byGrow, set, &t);
}
