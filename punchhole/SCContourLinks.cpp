/*
 * SCContourLinks.cpp - the rest of the sketch-contour module: which
 * contours lie inside which (scLinkContours fills every contour's lists of
 * contained contours from the set's link buffer), a single border followed
 * from a start pixel into the caller's point buffer with bounds tests
 * instead of a cleared border (scTraceContour), and a drawing of the
 * contours into a colour image (scDrawContours).
 */
#include <cstring>

#include "punchhole/PHRLib.h"

static constexpr const char kLogSource[] = "SCSketchContour";

namespace {

// First direction to try after a move, indexed by that move. After a move right (3) the search
// starts at up-right (2), because the pixel straight above was already found empty from the
// previous pixel.
constexpr uint8_t kSearchStart[8] = {6, 0, 0, 2, 2, 4, 4, 6};
// Directions run clockwise from 0, up-left, with y growing downwards: 1 is up, 3 right, 5 down, 7
// left. kSearchStart depends on this order.
constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// The nested boxes are a cheap first test; after that only the first point of c is tried against
// d. A point lying on the border of d counts as contained.
bool Contains(const SCContour &d, const SCContour &c) {
    if (&d == &c) return false;
    if (!(d.lLeft <= c.lLeft && c.lRight <= d.lRight && d.lTop <= c.lTop && c.lBottom <= d.lBottom)) return false;
    if (c.lPointNum < 1 || c.pPoints == nullptr) return false;
    return scPointInPolygon(c.pPoints[0].x, c.pPoints[0].y, d.pPoints, d.lPointNum) <= 0;
}

// Visits every (container, contained) pair in the order of the row lists:
// contained C in set order, containers D among the contours spanning C's
// centre row, in set order.
template <typename F> void ForPairs(SketchContour *set, F f) {
    SCContour *arrays[2] = {set->pOuter, set->pInner};
    const int64_t counts[2] = {set->lOuterNum, set->lInnerNum};
    for (int a = 0; a < 2; ++a)
        for (int64_t i = 0; i < counts[a]; ++i) {
            SCContour &c = arrays[a][i];
            for (int b = 0; b < 2; ++b)
                for (int64_t j = 0; j < counts[b]; ++j) {
                    SCContour &d = arrays[b][j];
                    // The row test rejects most distant pairs before the call; the work still
                    // grows with the square of the number of contours.
                    if (d.lTop <= c.lCenterY && c.lCenterY <= d.lBottom && Contains(d, c)) f(d, c);
                }
        }
}

}  // namespace

// Runs ForPairs twice, first to count and then to fill, so both runs must see the same contours in
// the same order. Containment is not limited to the nearest container: with A around B around C
// there are three pairs, A-B, A-C and B-C. The links point into pOuter and pInner, so adding or
// removing contours afterwards calls for a new linking.
int64_t scLinkContours(SketchContour *set) {
    if (set->lOuterNum + set->lInnerNum == 0) return 0;
    for (int64_t i = 0; i < set->lOuterNum; ++i) set->pOuter[i].lOuterChildNum = set->pOuter[i].lInnerChildNum = 0;
    for (int64_t i = 0; i < set->lInnerNum; ++i) set->pInner[i].lOuterChildNum = set->pInner[i].lInnerChildNum = 0;
    int64_t pairs = 0;
    ForPairs(set, [&](SCContour &d, SCContour &c) {
        ++(c.byType == SC_OUTER ? d.lOuterChildNum : d.lInnerChildNum);
        ++pairs;
    });
    // Nothing is copied from the old buffer, since the links are rebuilt in full.
    if (set->lLinkCapacity < pairs) {
        FreeMemory(set->ppLinks);
        set->ppLinks = nullptr;
        set->lLinkNum = set->lLinkCapacity = 0;
        auto size = qxMulSize(static_cast<size_t>(pairs), sizeof(SCContour *));
        set->ppLinks = (size && *size <= QX_MAX_BLOCK) ? static_cast<SCContour **>(AllocateMemory(nullptr, *size, 0)) : nullptr;
        if (set->ppLinks == nullptr) {
            PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
            // The counts were already raised in the first run; they go back to zero so that no
            // list claims entries it does not have.
            for (int64_t i = 0; i < set->lOuterNum; ++i) set->pOuter[i].lOuterChildNum = set->pOuter[i].lInnerChildNum = 0;
            for (int64_t i = 0; i < set->lInnerNum; ++i) set->pInner[i].lOuterChildNum = set->pInner[i].lInnerChildNum = 0;
            return ERR_LOWMEMORY;
        }
        set->lLinkCapacity = pairs;
    }
    set->lLinkNum = pairs;
    int64_t at = 0;
    // Cuts the buffer into adjacent lists. A contour with 2 outer and 1 inner children at position
    // 5 gets 5..6 and 7, and the next one begins at 8. The counts restart at zero because the
    // second run uses them as write positions.
    auto slice = [&](SCContour &c) {
        c.ppOuterChildren = set->ppLinks + at;
        at += c.lOuterChildNum;
        c.ppInnerChildren = set->ppLinks + at;
        at += c.lInnerChildNum;
        c.lOuterChildNum = c.lInnerChildNum = 0;
    };
    for (int64_t i = 0; i < set->lOuterNum; ++i) slice(set->pOuter[i]);
    for (int64_t i = 0; i < set->lInnerNum; ++i) slice(set->pInner[i]);
    ForPairs(set, [&](SCContour &d, SCContour &c) {
        if (c.byType == SC_OUTER)
            d.ppOuterChildren[d.lOuterChildNum++] = &c;
        else
            d.ppInnerChildren[d.lInnerChildNum++] = &c;
    });
    return 0;
}

// Returns the number of points, 0 when the start is not an object pixel, or an error code. Unlike
// scFollowContour it counts the repeated start at the end: two pixels side by side give 3 points,
// a lone pixel gives 1. With byGrow set the buffer may be freed and replaced here, so it must come
// from AllocateMemory.
int64_t scTraceContour(int64_t lX, int64_t lY, const uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byKind,
                       SCPoint **ppPoints, int64_t *plPointNum, int64_t *plPointCapacity, uint8_t byGrow) {
    if (ppPoints == nullptr || plPointNum == nullptr || plPointCapacity == nullptr) {
        PHLOG(QXLOG_L1, "Error! NULL buffer pointer.\n");
        return ERR_BADVALUE;
    }
    if (byGrow && (*ppPoints == nullptr || *plPointCapacity < 1)) {
        SCPoint *p = static_cast<SCPoint *>(AllocateMemory(nullptr, 65536 * sizeof(SCPoint), 0));
        if (p == nullptr) {
            PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
            return ERR_LOWMEMORY;
        }
        FreeMemory(*ppPoints);
        *ppPoints = p;
        *plPointCapacity = 65536;
    }
    *plPointNum = 0;
    // Positions outside the image read as background, which lets the walk follow objects that
    // touch the image edge.
    auto obj = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < lWidth && y < lHeight && pbyMask[y * lWidth + x] != 0;
    };
    if (!obj(lX, lY)) return 0;
    // A start for kind 1 needs an empty pixel above it and a start for kind 5 an empty one below;
    // the image edge counts as empty.
    if (byKind == 1 && lY > 0 && obj(lX, lY - 1)) return ERR_NODATA;
    if (byKind == 5 && lY < lHeight - 1 && obj(lX, lY + 1)) return ERR_NODATA;
    auto put = [&](int64_t x, int64_t y) -> int64_t {
        if (*plPointNum >= *plPointCapacity || *ppPoints == nullptr) {
            if (!byGrow) {
                PHLOG(QXLOG_L2, "Warning! Points buffer is full.\n");
                return ERR_LOWMEMORY;
            }
            const int64_t cap = *plPointCapacity + 65536;
            auto size = qxMulSize(static_cast<size_t>(cap), sizeof(SCPoint));
            SCPoint *p = (size && *size <= QX_MAX_BLOCK) ? static_cast<SCPoint *>(AllocateMemory(nullptr, *size, 0)) : nullptr;
            if (p == nullptr) {
                PHLOG(QXLOG_L1, "Error! Allocate memory failed.\n");
                return ERR_LOWMEMORY;
            }
            // The points walked so far must be carried over, since the trace continues behind
            // them.
            if (*plPointNum > 0) std::memcpy(p, *ppPoints, static_cast<size_t>(*plPointNum) * sizeof(SCPoint));
            FreeMemory(*ppPoints);
            *ppPoints = p;
            *plPointCapacity = cap;
        }
        (*ppPoints)[*plPointNum] = SCPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        ++*plPointNum;
        return 0;
    };
    if (int64_t r = put(lX, lY)) return r;
    // The kind is also the first direction searched: 1 starts at up, 5 at down.
    const int s = byKind & 7;
    int first = -1;
    for (int i = 0; i < 8; ++i) {
        const int d = (s + i) & 7;
        if (obj(lX + kDx[d], lY + kDy[d])) {
            first = d;
            break;
        }
    }
    if (first < 0) return *plPointNum;
    int64_t x = lX, y = lY;
    int d = first;
    for (;;) {
        x += kDx[d];
        y += kDy[d];
        if (int64_t r = put(x, y)) return r;
        int next = -1;
        for (int i = 0; i < 8; ++i) {
            const int c = (kSearchStart[d] + i) & 7;
            if (obj(x + kDx[c], y + kDy[c])) {
                next = c;
                break;
            }
        }
        // Being back at the start is not enough, because a border can pass through it midway. With
        // a peak at (1,0) over (0,1) and (2,1), the walk leaves by 4, returns, leaves by 6,
        // returns again, and stops only when 4 comes up once more.
        if (x == lX && y == lY && next == first) return *plPointNum;
        // A next pixel was found, as the one just left is still an object.
        d = next;
    }
}

// Expects three bytes per pixel without row padding. The first point of a contour carries its
// child counts modulo 256 instead of the colour, so scLinkContours has to run first for them to
// mean anything.
void scDrawContours(uint8_t *pbyImage, int64_t lWidth, int64_t lHeight, const SketchContour *set, uint8_t outerR,
                    uint8_t outerG, uint8_t outerB, uint8_t innerR, uint8_t innerG, uint8_t innerB) {
    auto draw = [&](const SCContour *array, int64_t n, uint8_t r, uint8_t g, uint8_t b) {
        auto px = [&](const SCPoint &p) -> uint8_t * {
            if (p.x < 0 || p.y < 0 || p.x >= lWidth || p.y >= lHeight) return nullptr;
            return pbyImage + (static_cast<size_t>(p.y) * static_cast<size_t>(lWidth) + static_cast<size_t>(p.x)) * 3;
        };
        for (int64_t i = 0; i < n; ++i) {
            const SCContour &c = array[i];
            for (int64_t k = 0; k < c.lPointNum; ++k)
                if (uint8_t *q = px(c.pPoints[k])) {
                    q[0] = r;
                    q[1] = g;
                    q[2] = b;
                }
            if (c.lPointNum > 0)
                if (uint8_t *q = px(c.pPoints[0])) {
                    q[0] = static_cast<uint8_t>(c.lOuterChildNum & 0xFF);
                    q[1] = static_cast<uint8_t>(c.lInnerChildNum & 0xFF);
                    q[2] = 255;
                }
        }
    };
    // Black turns a group off. Outer contours come second and win where both kinds share a pixel.
    if (innerR || innerG || innerB) draw(set->pInner, set->lInnerNum, innerR, innerG, innerB);
    if (outerR || outerG || outerB) draw(set->pOuter, set->lOuterNum, outerR, outerG, outerB);
}
