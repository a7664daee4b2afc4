/*
 * ContourList.cpp - the pooled contour finder: contours as nodes of two
 * doubly linked lists (outer and inner borders) taken from a chunk pool,
 * traced on a copy of the mask with a one-pixel background frame so that
 * components on the mask's edge are traced too. The follower marks the
 * pixels it looks at, which also finds the holes of rings one pixel thick.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "punchhole/PHRLib.h"

namespace {

// Traces the borders of a mask's components into runs of points, one node per border.
// FindContourList builds the framed map, where value 1 stands for a selected pixel and value 2 for
// one the follower has looked at, then scans it row by row and lets Follow walk the borders it
// meets. The runs lie one after another in list->pPoints and the nodes point into them, so both
// last only until the next FindContourList or FreeContourList.
constexpr uint8_t kSearchStart[8] = {6, 0, 0, 2, 2, 4, 4, 6};
constexpr int32_t kNodeBytes = 64;
static_assert(sizeof(ContourNode) <= kNodeBytes, "a contour node fits its 64-byte pool piece");

// The follower with a capacity: stops writing when the buffer is full.
int32_t Follow(int32_t nX, int32_t nY, int32_t s, uint8_t *map, int32_t mapW, const int32_t *off, SCPoint *out,
               int64_t room) {
    const int64_t start = static_cast<int64_t>(nY) * mapW + nX;
    int64_t n = 0;
    auto put = [&](int64_t p) {
        if (n < room) out[n] = SCPoint{static_cast<int32_t>(p % mapW), static_cast<int32_t>(p / mapW)};
        ++n;
    };
    put(start);
    int first = -1;
    // Directions 0 to 7 run clockwise from up-left: 1 is up, 3 right, 5 down, 7 left.
    for (int i = 0; i < 8; ++i) {
        const int d = (s + i) & 7;
        map[start + off[d]] |= 2;
        if (map[start + off[d]] & 1) {
            first = d;
            break;
        }
    }
    if (first < 0) return 1;
    int64_t pos = start;
    int d = first;
    for (;;) {
        pos += off[d];
        put(pos);
        int next = -1;
        const bool atStart = pos == start;
        for (int i = 0; i < 8; ++i) {
            // The search restarts one or two directions counter-clockwise of the last move: after
            // a step right (3) it begins at up-right (2). It finds a pixel at the latest where it
            // came from, so next can't stay -1.
            const int c = (kSearchStart[d] + i) & 7;
            if (!atStart) map[pos + off[c]] |= 2;   // the searches at the start pixel mark nothing
            if (map[pos + off[c]] & 1) {
                next = c;
                break;
            }
        }
        // Reaching the start isn't enough, since a border can pass it several times; the walk ends
        // when it would also leave in the first direction. Two pixels side by side store A, B, A,
        // and the repeated A is dropped: 3 - 1 = 2.
        if (atStart && next == first) return static_cast<int32_t>(n - 1);
        d = next;
        if (n > room) return static_cast<int32_t>(room);   // buffer full: end the walk
    }
}

}  // namespace

int32_t InitContourList(ContourList *list, int32_t nPointCapacity, int32_t nWidth, int32_t nHeight) {
    // Sizes of 0 are fine: the list then starts without buffers and FindContourList allocates
    // them.
    std::memset(list, 0, sizeof *list);
    if (nPointCapacity > 0) {
        list->pPoints = static_cast<SCPoint *>(AllocateMemory(nullptr, static_cast<size_t>(nPointCapacity) * sizeof(SCPoint), 0));
        if (list->pPoints == nullptr) return ERR_LOWMEMORY;
        list->nPointCapacity = nPointCapacity;
    }
    if (nWidth > 0 && nHeight > 0) {
        auto size = qxMulSize(static_cast<size_t>(nWidth) + 2, static_cast<size_t>(nHeight) + 2);
        list->pbyMap = (size && *size <= QX_MAX_BLOCK) ? static_cast<uint8_t *>(AllocateMemory(nullptr, *size, 0)) : nullptr;
        if (list->pbyMap == nullptr) {
            FreeMemory(list->pPoints);
            list->pPoints = nullptr;
            list->nPointCapacity = 0;
            return ERR_LOWMEMORY;
        }
        list->nMapWidth = nWidth + 2;
        list->nMapHeight = nHeight + 2;
    }
    // One chunk holds 2047 nodes of 64 bytes: they use 131008 bytes, and one more would reach
    // 131072, which PoolAlloc's strict test refuses.
    PoolInit(&list->nodePool, 131072);
    return 0;
}

void FreeContourList(ContourList *list) {
    FreeMemory(list->pPoints);
    FreeMemory(list->pbyMap);
    PoolFree(&list->nodePool);
    // This wipes chunkSize too, so call InitContourList before using the list again; with 0 the
    // pool would open a chunk per node.
    std::memset(list, 0, sizeof *list);
}

int32_t AddContourNode(SCPoint *pPoints, int32_t nPointNum, int32_t nType, ContourList *list) {
    auto *node = static_cast<ContourNode *>(PoolAlloc(&list->nodePool, kNodeBytes));
    if (node == nullptr) return ERR_LOWMEMORY;
    std::memset(node, 0, sizeof *node);
    node->pPoints = pPoints;
    node->nPointNum = nPointNum;
    node->nType = nType;
    const bool outer = (nType & 0xFF) == 1;
    ContourNode *&head = outer ? list->pOuterHead : list->pInnerHead;
    ContourNode *&tail = outer ? list->pOuterTail : list->pInnerTail;
    node->pPrev = tail;
    if (tail)
        tail->pNext = node;
    else
        head = node;
    tail = node;
    ++(outer ? list->nOuterNum : list->nInnerNum);
    return 0;
}

void RemoveContourNode(ContourNode *node, ContourList *list) {
    if (node == nullptr) return;
    const bool outer = node->nType == 1;
    ContourNode *&head = outer ? list->pOuterHead : list->pInnerHead;
    ContourNode *&tail = outer ? list->pOuterTail : list->pInnerTail;
    if (node->pPrev) node->pPrev->pNext = node->pNext;
    else head = node->pNext;
    if (node->pNext) node->pNext->pPrev = node->pPrev;
    else tail = node->pPrev;
    --(outer ? list->nOuterNum : list->nInnerNum);
    // The node's memory can be handed out again from here on, so read pNext before the call. Its
    // points stay in the shared array.
    PoolRelease(&list->nodePool, node);
}

int32_t FollowContourBorder(int32_t nX, int32_t nY, int32_t nStartDirection, uint8_t *pbyMap, int32_t nMapWidth,
                            const int32_t *pnOffsets, SCPoint *pPoints) {
    // No limit applies here: the buffer must hold the whole border plus the repeated start point,
    // and no set pixel may lie on the map's edge.
    return Follow(nX, nY, nStartDirection & 7, pbyMap, nMapWidth, pnOffsets, pPoints, INT64_MAX);
}

int32_t FindContourList(const uint8_t *pbyMask, int32_t nWidth, int32_t nHeight, uint8_t byBit, ContourList *list) {
    if (nWidth < 1 || nHeight < 1) return 0;
    const int32_t mw = nWidth + 2, mh = nHeight + 2;
    const size_t mapBytes = static_cast<size_t>(mw) * static_cast<size_t>(mh);
    // Areas are compared, not sides, so a large enough map of another shape is reused.
    if (static_cast<size_t>(list->nMapWidth) * static_cast<size_t>(list->nMapHeight) < mapBytes) {
        FreeMemory(list->pbyMap);
        list->pbyMap = mapBytes <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, mapBytes, QXMEM_ZERO)) : nullptr;
        // Zero sizes make a later call allocate again if this allocation failed.
        list->nMapWidth = list->nMapHeight = 0;
        if (list->pbyMap == nullptr) return ERR_LOWMEMORY;
    }
    list->nMapWidth = mw;
    list->nMapHeight = mh;
    uint8_t *map = list->pbyMap;
    std::memset(map, 0, mapBytes);
    int64_t N = 0;
    for (int32_t y = 0; y < nHeight; ++y)
        for (int32_t x = 0; x < nWidth; ++x) {
            const uint8_t v = pbyMask[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)];
            // With byBit 0 the mask's zero pixels are selected, otherwise those having any of its
            // bits.
            if (byBit ? (v & byBit) != 0 : v == 0) {
                map[static_cast<size_t>(y + 1) * static_cast<size_t>(mw) + static_cast<size_t>(x + 1)] = 1;
                ++N;
            }
        }
    // The array gets its size before tracing because nodes point into it, so it can't move
    // afterwards.
    if (static_cast<int64_t>(list->nPointCapacity) < 4 * N) {
        FreeMemory(list->pPoints);
        list->nPointCapacity = 0;
        auto size = qxMulSize(static_cast<size_t>(4 * N), sizeof(SCPoint));
        list->pPoints = (size && *size <= QX_MAX_BLOCK && 4 * N <= INT32_MAX)
                            ? static_cast<SCPoint *>(AllocateMemory(nullptr, *size, 0)) : nullptr;
        if (list->pPoints == nullptr) return ERR_LOWMEMORY;
        list->nPointCapacity = static_cast<int32_t>(4 * N);
    }
    list->nPointNum = 0;
    list->pOuterHead = list->pOuterTail = list->pInnerHead = list->pInnerTail = nullptr;
    list->nOuterNum = list->nInnerNum = 0;
    PoolReset(&list->nodePool);
    const int32_t off[8] = {-mw - 1, -mw, -mw + 1, 1, mw + 1, mw, mw - 1, -1};
    for (int32_t y = 1; y <= nHeight; ++y)
        for (int32_t x = 1; x <= nWidth; ++x) {
            const int64_t p = static_cast<int64_t>(y) * mw + x;
            if (!(map[p] & 1)) continue;
            for (int pass = 0; pass < 2; ++pass) {
                const bool up = pass == 0;
                // An outer walk starts at an unmarked pixel with no set pixel above, an inner one
                // where the pixel below is neither set nor looked at. In a 3x3 ring the outer walk
                // stores 8 points and never looks at the centre, so the top middle pixel starts an
                // inner walk of 4 points. That walk marks the centre, which keeps the hole from
                // being traced twice.
                if (up ? ((map[p] & 2) || (map[p - mw] & 1)) : (map[p + mw] & 3)) continue;
                SCPoint *pts = list->pPoints + list->nPointNum;
                const int32_t n = Follow(x, y, up ? 1 : 5, map, mw, off, pts, list->nPointCapacity - list->nPointNum);
                if (AddContourNode(pts, n, up ? 1 : 5, list) != 0) return ERR_LOWMEMORY;
                list->nPointNum += n;
            }
        }
    for (int32_t i = 0; i < list->nPointNum; ++i) {
        --list->pPoints[i].x;
        --list->pPoints[i].y;
    }
    return 0;
}

void UpdateContourBoxes(ContourList *list) {
    // Only outer nodes get a box; inner ones keep the zeros from AddContourNode.
    for (ContourNode *n = list->pOuterHead; n; n = n->pNext) {
        if (n->nPointNum < 1) continue;
        int32_t l = n->pPoints[0].x, r = l, t = n->pPoints[0].y, b = t;
        for (int32_t i = 1; i < n->nPointNum; ++i) {
            l = std::min(l, n->pPoints[i].x);
            r = std::max(r, n->pPoints[i].x);
            t = std::min(t, n->pPoints[i].y);
            b = std::max(b, n->pPoints[i].y);
        }
        n->nLeft = l;
        n->nRight = r;
        n->nTop = t;
        n->nBottom = b;
        // The limits are inclusive and the centre rounds down: 3 to 6 gives centre 4 and width 4.
        n->nCenterX = (l + r) >> 1;
        n->nCenterY = (t + b) >> 1;
        n->nWidth = r - l + 1;
        n->nHeight = b - t + 1;
    }
}

void DrawContourList(uint8_t *pbyImage, int32_t nWidth, int32_t nHeight, uint8_t outerR, uint8_t outerG, uint8_t outerB,
                     uint8_t innerR, uint8_t innerG, uint8_t innerB, const ContourList *list) {
    auto draw = [&](const ContourNode *head, uint8_t r, uint8_t g, uint8_t b) {
        for (const ContourNode *n = head; n; n = n->pNext)
            for (int32_t i = 0; i < n->nPointNum; ++i) {
                const SCPoint &p = n->pPoints[i];
                if (p.x < 0 || p.y < 0 || p.x >= nWidth || p.y >= nHeight) continue;
                uint8_t *q = pbyImage + (static_cast<size_t>(p.y) * static_cast<size_t>(nWidth) + static_cast<size_t>(p.x)) * 3;
                // Colours are OR-ed in, so a pixel on both an outer and an inner border shows
                // both.
                q[0] |= r;
                q[1] |= g;
                q[2] |= b;
            }
    };
    draw(list->pOuterHead, outerR, outerG, outerB);
    draw(list->pInnerHead, innerR, innerG, innerB);
}
