/*
 * KTresources.cpp - the toolkit's small resources and point geometry: the
 * grow rule of the vector records and their initialisers, centroids,
 * distances from a centroid, rotation and bounds of point sets, copies of
 * image records and byte buffers, the node pool, the least-squares line fit,
 * slope angles, line intersection, maxima, 2x2 symmetric eigen problems,
 * covariance and the toolkit's angle constants.
 */
#include <cmath>
#include <cstring>

#include "toolkit/KTLib.h"

// Works on records and arrays owned by the caller, reporting failures through status codes or
// null. The distance functions take their centre from a centroid that they compute on demand, and
// write into a record enlarged by KTVectorGrow or into a block allocated when the caller passes a
// null pointer. The node pool keeps a single list with the nodes in use ahead of firstFree and the
// free ones from there to the end; taking, returning and growing all rely on that order.
// Covariance output has the layout the two eigen functions read. The three constants below stay
// zero until KTInitMathConstants has run.
double KTDegToRad = 0.0;
double KTRadToDeg = 0.0;
double KTPi = 0.0;

namespace {
bool MathConstantsSet = false;
}

/* ---- Vector records -------------------------------------------------------- */

int32_t KTVectorGrow(int32_t slot, KTVector *v, int64_t bytes) {
    // Capacity is counted in bytes, and a request it already covers leaves the buffer untouched.
    // The element count is not changed here; callers set iDataNumber once the growth has
    // succeeded.
    if (bytes <= v->capacity) return KT_SUCCESS;
    if (bytes > INT32_MAX) return KT_LOWMEMORY;
    // allocMode 1 resizes through KTAlloc under the record's scopeKey and other values go through
    // AllocateMemory, so the mode must match the allocator that produced the current cpBuf.
    void *p = v->allocMode == 1 ? KTAlloc(slot, v->cpBuf, bytes, KT_ZERO, v->scopeKey)
                                : AllocateMemory(v->cpBuf, static_cast<size_t>(bytes), KT_ZERO);
    if (p == nullptr) {
        // A failed growth leaves the old block valid; the record names no buffer.
        v->cpBuf = nullptr;
        v->capacity = 0;
        return KT_LOWMEMORY;
    }
    v->cpBuf = p;
    v->capacity = static_cast<int32_t>(bytes);
    return KT_SUCCESS;
}

void AOInitVector(KTVector *v, void *data, int32_t capacity, int32_t count, uint64_t scopeKey, int32_t allocMode) {
    if (v == nullptr) return;
    v->cpBuf = data;
    v->capacity = capacity;
    v->iDataNumber = count;
    v->scopeKey = scopeKey;
    v->allocMode = allocMode;
}

void AOInitVectorF64(KTVectorF64 *v, void *data, int32_t capacity, int32_t count, const double *scale,
                     const double *low, const double *high, int32_t normFlags, uint64_t scopeKey,
                     int32_t allocMode) {
    if (v == nullptr) return;
    AOInitVector(v, data, capacity, count, scopeKey, allocMode);
    // Null means the default here, so an explicit 0.0 can still be told apart from a missing
    // value. A scale of 1.0 makes KTPointsDistances skip its multiplication.
    v->scale = scale ? *scale : 1.0;
    v->low = low ? *low : 0.0;
    v->high = high ? *high : 0.0;
    v->normFlags = normFlags;
}

/* ---- Centroids, distances, rotation ----------------------------------------- */

int32_t KTPointsCentroid(const QXPoint *points, int32_t count, KTCentroid *c) {
    if (c == nullptr) return KT_PARAERROR;
    // Clearing valid first keeps a failed call from leaving an older centroid marked as usable.
    // scale, in contrast, is an input and must be set before the call.
    c->valid = 0;
    double xy[2];
    if (ArrayCentroid(points, count, xy) < 0) return KT_PARAERROR;
    c->x = xy[0];
    c->y = xy[1];
    c->scaledX = static_cast<int32_t>(c->scale * c->x);
    c->scaledY = static_cast<int32_t>(c->scale * c->y);
    c->valid = 1;
    return KT_SUCCESS;
}

int32_t KTListPointsCentroid(const QXPointNode *list, KTCentroid *c) {
    if (c == nullptr) return -1013;
    c->valid = 0;
    double xy[2];
    const int32_t r = ListCentroid(list, xy);
    if (r < 0) return r;
    // An empty list has no centroid.
    if (r == 0) return r;
    c->x = xy[0];
    c->y = xy[1];
    c->scaledX = static_cast<int32_t>(c->scale * c->x);
    c->scaledY = static_cast<int32_t>(c->scale * c->y);
    c->valid = 1;
    return r;
}

int32_t KTPointsDistances(int32_t slot, const QXPoint *points, int32_t count, KTCentroid *c, KTVectorF64 *out) {
    if (out == nullptr || c == nullptr || count < 0) return KT_PARAERROR;
    if (count == 0) return KT_NOACTION;
    if (points == nullptr) return KT_PARAERROR;
    // A centroid already marked valid is used as it stands, even if it came from other points.
    // Clear valid to have it derived from this set.
    if (c->valid == 0) KTPointsCentroid(points, count, c);
    if (KTVectorGrow(slot, out, int64_t{count} * 8) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = count;
    double *d = out->as<double>();
    const double s = out->scale;
    for (int32_t i = 0; i < count; ++i) {
        double dx = points[i].x - c->x, dy = points[i].y - c->y;
        if (s != 1.0) {
            dx *= s;
            dy *= s;
        }
        d[i] = std::sqrt(dx * dx + dy * dy);
    }
    return KT_SUCCESS;
}

int32_t KTPointsDistancesI32(int32_t slot, const QXPoint *points, int32_t count, KTCentroid *c,
                             KTVectorI32 *out) {
    if (out == nullptr || c == nullptr || count < 0) return KT_PARAERROR;
    if (count == 0) return KT_NOACTION;
    if (points == nullptr) return KT_PARAERROR;
    if (c->valid == 0) {
        c->scale = out->scale;
        KTPointsCentroid(points, count, c);
    }
    const int64_t s = out->scale, cs = c->scale;
    int64_t sx = c->scaledX, sy = c->scaledY;
    // A centroid kept at another scale is converted in integers, multiplying before dividing to
    // keep digits: 257 at scale 100 becomes 257 * 10 / 100 = 25 at scale 10. A zero centroid scale
    // cannot be converted and is reported as invalid data.
    if (s != cs) {
        if (cs == 0) return KT_INVALIDDATA;
        sx = sx * s / cs;
        sy = sy * s / cs;
    }
    if (KTVectorGrow(slot, out, int64_t{count} * 4) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = count;
    int32_t *d = out->as<int32_t>();
    for (int32_t i = 0; i < count; ++i) {
        // Products and squares in 64 bits: scaled coordinates overflow 32 bits.
        const int64_t dx = points[i].x * s - sx, dy = points[i].y * s - sy;
        d[i] = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }
    return KT_SUCCESS;
}

int32_t KTPointsDistancesToArray(int32_t slot, const QXPoint *points, int32_t count, double centre[2],
                                 double **pOut, uint64_t key) {
    if (pOut == nullptr || centre == nullptr || count < 0) return KT_PARAERROR;
    if (count == 0) return KT_NOACTION;
    if (points == nullptr) return KT_PARAERROR;
    // A value of exactly -1.0 in either coordinate asks for the centroid to be computed. It is
    // written back into the caller's centre, so a later call with the same array can reuse it.
    if (centre[0] == -1.0 || centre[1] == -1.0) ArrayCentroid(points, count, centre);
    if (*pOut == nullptr) {
        *pOut = static_cast<double *>(KTAlloc(slot, nullptr, int64_t{count} * 8, KT_ZERO, key));
        if (*pOut == nullptr) return KT_LOWMEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
        const double dx = points[i].x - centre[0], dy = points[i].y - centre[1];
        (*pOut)[i] = std::sqrt(dx * dx + dy * dy);
    }
    return KT_SUCCESS;
}

int32_t KTRotatePoints(int32_t slot, const QXPoint *points, int32_t count, double angleDeg, double **pOut,
                       uint64_t key) {
    if (pOut == nullptr || count < 0) return KT_PARAERROR;
    if (count == 0) return KT_NOACTION;
    if (points == nullptr) return KT_PARAERROR;
    // The output holds x and y side by side, 16 bytes a point, which is the layout
    // KTPointsBoundsF64 reads. A block supplied by the caller is not size-checked and must hold 2
    // * count doubles.
    if (*pOut == nullptr) {
        *pOut = static_cast<double *>(KTAlloc(slot, nullptr, int64_t{count} * 16, KT_ZERO, key));
        if (*pOut == nullptr) return KT_LOWMEMORY;
    }
    const double c = CosDeg(angleDeg), s = SinDeg(angleDeg);
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        (*pOut)[2 * i] = c * x - s * y;
        (*pOut)[2 * i + 1] = s * x + c * y;
    }
    return KT_SUCCESS;
}

int32_t KTPointsBoundsF64(const double *points, int32_t count, double *minY, double *maxY, double *minX,
                          double *maxX) {
    if (!points || !minY || !maxY || !minX || !maxX || count <= 0) return KT_PARAERROR;
    *minX = *maxX = points[0];
    *minY = *maxY = points[1];
    for (int32_t i = 1; i < count; ++i) {
        const double x = points[2 * i], y = points[2 * i + 1];
        if (y < *minY)
            *minY = y;
        else if (y > *maxY)
            *maxY = y;
        if (x < *minX)
            *minX = x;
        else if (x > *maxX)
            *maxX = x;
    }
    return KT_SUCCESS;
}

/* ---- Copies ------------------------------------------------------------------ */

int32_t KTImageCopy(int32_t slot, const KTImage *src, KTImageEx *dst) {
    if (src == nullptr || dst == nullptr || src->height < 0 || src->bytesPerLine < 0) return KT_PARAERROR;
    // Assigning the KTImage part overwrites data with the source's pointer. Saving and restoring
    // the destination's own block keeps the two images from sharing pixels and lets that block be
    // resized below.
    uint8_t *data = dst->data;
    static_cast<KTImage &>(*dst) = *src;
    dst->data = data;
    const auto size = qxMulSize(static_cast<size_t>(src->bytesPerLine), static_cast<size_t>(src->height));
    if (!size || *size > QX_MAX_BLOCK) return KT_LOWMEMORY;
    void *p = dst->allocMode == 1 ? KTAlloc(slot, dst->data, static_cast<int64_t>(*size), 0, dst->scopeKey)
                                  : AllocateMemory(dst->data, *size, 0);
    if (p == nullptr) return KT_LOWMEMORY;
    dst->data = static_cast<uint8_t *>(p);
    if (*size && src->data) memcpy(dst->data, src->data, *size);
    return KT_SUCCESS;
}

int32_t KTImageCopy2(int32_t slot, const KTImage *src, KTImageEx *dst) { return KTImageCopy(slot, src, dst); }

int32_t KTBufferCopy(int32_t slot, const void *src, int64_t size, uint8_t **dst, int32_t mode, uint64_t key) {
    if (mode != 1 && mode != 2) return KT_PARAERROR;
    if (dst == nullptr || size < 0 || (size > 0 && src == nullptr)) return KT_PARAERROR;
    // Mode 2 offers the existing block for resizing, while mode 1 takes a new one and overwrites
    // the pointer, so in mode 1 the old value of *dst is never read.
    void *old = mode == 2 ? *dst : nullptr;
    void *p = KTAlloc(slot, old, size, KT_ZERO, key);
    if (p == nullptr) return KT_LOWMEMORY;
    *dst = static_cast<uint8_t *>(p);
    if (size) memcpy(p, src, static_cast<size_t>(size));
    return KT_SUCCESS;
}

/* ---- Node pool ------------------------------------------------------------------ */

namespace {

size_t NodeBytes(const KTNodePool *pool) { return sizeof(KTPoolNode) + pool->itemSize; }

uint8_t *ItemOf(KTPoolNode *node) { return reinterpret_cast<uint8_t *>(node) + sizeof(KTPoolNode); }

KTPoolNode *NodeOf(void *item) {
    return reinterpret_cast<KTPoolNode *>(static_cast<uint8_t *>(item) - sizeof(KTPoolNode));
}

// The link lives inside the caller's item and, despite its type, holds the address of the next
// item, not of the next node header.
KTPoolNode *&LinkField(KTNodePool *pool, KTPoolNode *node) {
    return *reinterpret_cast<KTPoolNode **>(ItemOf(node) + pool->linkOffset);
}

// Links `count` nodes laid out from `base` in order and appends them to the list.
void AppendNodes(KTNodePool *pool, uint8_t *base, uint32_t count) {
    const size_t step = NodeBytes(pool);
    for (uint32_t i = 0; i < count; ++i) {
        auto *n = reinterpret_cast<KTPoolNode *>(base + i * step);
        n->prev = pool->last;
        n->next = nullptr;
        if (pool->last)
            pool->last->next = n;
        else
            pool->first = n;
        pool->last = n;
        // The first new node becomes firstFree just when no free node was left. Otherwise the new
        // nodes queue behind the existing free ones, which keeps the free part in one run at the
        // tail.
        if (i == 0 && pool->firstFree == nullptr) pool->firstFree = n;
    }
}

void Unlink(KTNodePool *pool, KTPoolNode *n) {
    (n->prev ? n->prev->next : pool->first) = n->next;
    (n->next ? n->next->prev : pool->last) = n->prev;
    n->prev = n->next = nullptr;
}

void InsertAfter(KTNodePool *pool, KTPoolNode *at, KTPoolNode *n) {
    n->prev = at;
    n->next = at->next;
    (at->next ? at->next->prev : pool->last) = n;
    at->next = n;
}

}  // namespace

KTNodePool *KTNodePoolCreate(int32_t slot, uint32_t count, uint32_t itemSize, int32_t linkOffset) {
    // A linkOffset of -1 means that items carry no link. Otherwise a whole pointer must fit in the
    // item: with 8-byte pointers and 24-byte items, offset 16 is accepted (16 + 8 = 24) and 17 is
    // refused.
    if (linkOffset != -1 &&
        (linkOffset < 0 || static_cast<uint64_t>(linkOffset) + sizeof(void *) > itemSize))
        return nullptr;
    // An overflow in an inner step is turned into SIZE_MAX, which for a nonzero count makes an
    // outer step overflow or exceed QX_MAX_BLOCK, so the single test below catches it.
    const auto bytes = qxAddSize(sizeof(KTNodePool),
                                 qxMulSize(count, qxAddSize(sizeof(KTPoolNode), itemSize).value_or(SIZE_MAX))
                                     .value_or(SIZE_MAX));
    if (!bytes || *bytes > QX_MAX_BLOCK) return nullptr;
    auto *pool = static_cast<KTNodePool *>(KTAlloc(slot, nullptr, static_cast<int64_t>(*bytes), KT_ZERO,
                                                   KT_KEY_THREAD));
    if (pool == nullptr) return nullptr;
    pool->capacity = count;
    pool->itemSize = itemSize;
    pool->linkOffset = linkOffset;
    pool->slot = slot;
    AppendNodes(pool, reinterpret_cast<uint8_t *>(pool + 1), count);
    return pool;
}

int32_t KTNodePoolGrow(int32_t slot, KTNodePool *pool, uint32_t count) {
    if (pool == nullptr) return KT_PARAERROR;
    // Growth adds a separate block and does not resize the old one, since handed-out items and
    // list links are raw addresses. KTNodePoolDestroy frees the added blocks through pool->slot,
    // so slot has to be the one given at creation.
    const auto bytes = qxAddSize(sizeof(KTPoolExtra), qxMulSize(count, NodeBytes(pool)).value_or(SIZE_MAX));
    if (!bytes || *bytes > QX_MAX_BLOCK || pool->capacity > UINT32_MAX - count) return KT_LOWMEMORY;
    auto *extra = static_cast<KTPoolExtra *>(KTAlloc(slot, nullptr, static_cast<int64_t>(*bytes), KT_ZERO,
                                                     KT_KEY_THREAD));
    if (extra == nullptr) return KT_LOWMEMORY;
    extra->count = count;
    KTPoolExtra **tail = &pool->firstExtra;
    while (*tail) tail = &(*tail)->next;
    *tail = extra;
    pool->capacity += count;
    AppendNodes(pool, reinterpret_cast<uint8_t *>(extra + 1), count);
    return KT_SUCCESS;
}

void *KTNodePoolTake(int32_t slot, KTNodePool *pool, uint32_t wanted, uint32_t growth, uint32_t *taken) {
    if (taken) *taken = 0;
    if (pool == nullptr) return nullptr;
    const uint32_t freeCount = pool->capacity - pool->used;
    // Without a link field exactly one item is given, whatever wanted says. The node keeps its
    // place in the list; moving firstFree past it is what marks it as used.
    if (pool->linkOffset == -1) {
        if (freeCount == 0) {
            const uint32_t by = 1 < freeCount + growth ? growth : 1;
            if (KTNodePoolGrow(slot, pool, by) != KT_SUCCESS) return nullptr;
        }
        KTPoolNode *n = pool->firstFree;
        pool->firstFree = n->next;
        pool->used += 1;
        if (taken) *taken = 1;
        return ItemOf(n);
    }
    if (wanted == 0) return nullptr;
    if (freeCount < wanted) {
        // growth is used if it more than covers the shortfall, otherwise the exact shortfall is
        // added: with 3 free and 10 wanted, a growth of 20 adds 20 and a growth of 5 adds 7.
        const uint32_t by = wanted < freeCount + growth ? growth : wanted - freeCount;
        if (KTNodePoolGrow(slot, pool, by) != KT_SUCCESS) return nullptr;
    }
    KTPoolNode *n = pool->firstFree;
    KTPoolNode *firstNode = n;
    // The items are chained in list order and the last link is null, the end mark KTNodePoolReturn
    // looks for. After the loop n is the first node behind the run.
    for (uint32_t i = 0; i < wanted; ++i) {
        KTPoolNode *next = n->next;
        LinkField(pool, n) = (i + 1 < wanted) ? reinterpret_cast<KTPoolNode *>(ItemOf(next)) : nullptr;
        n = next;
    }
    pool->used += wanted;
    pool->firstFree = pool->used == pool->capacity ? nullptr : n;
    if (taken) *taken = wanted;
    return ItemOf(firstNode);
}

int32_t KTNodePoolReturn(KTNodePool *pool, void *item, int32_t count, int32_t *returned) {
    if (returned) *returned = 0;
    if (pool == nullptr) return KT_PARAERROR;
    int32_t k = count;
    if (pool->linkOffset == -1) {
        if (k != 1 || item == nullptr) return KT_PARAERROR;
    } else {
        if (k < -1) return KT_PARAERROR;
        if (k == 0) return KT_SUCCESS;
        if (k == -1) {
            if (item == nullptr) return KT_SUCCESS;
            k = 0;
            for (uint8_t *p = static_cast<uint8_t *>(item); p;
                 p = *reinterpret_cast<uint8_t **>(p + pool->linkOffset))
                ++k;
        } else {
            // The chain is walked before anything is changed, so one that is shorter than count is
            // refused with the pool as it was.
            int32_t have = 0;
            for (uint8_t *p = static_cast<uint8_t *>(item); p && have < k;
                 p = *reinterpret_cast<uint8_t **>(p + pool->linkOffset))
                ++have;
            if (item == nullptr || have < k) return KT_PARAERROR;
        }
    }
    if (static_cast<uint32_t>(k) > pool->used) return KT_PARAERROR;
    uint8_t *p = static_cast<uint8_t *>(item);
    for (int32_t i = 0; i < k; ++i) {
        // The walk follows the link in the item, because Unlink clears the header's next and the
        // list order need not match the caller's chain.
        uint8_t *nextItem = pool->linkOffset == -1 ? nullptr : *reinterpret_cast<uint8_t **>(p + pool->linkOffset);
        KTPoolNode *n = NodeOf(p);
        // If the last node is in use there is no free node, since free ones sit at the tail. It is
        // already in place and merely becomes firstFree.
        if (n == pool->last) {
            if (pool->firstFree != n) pool->firstFree = n;
        } else {
            Unlink(pool, n);
            if (pool->firstFree) {
                // Going behind firstFree puts the node into the free run without moving the
                // boundary: free nodes F, G and a returned N become F, N, G.
                InsertAfter(pool, pool->firstFree, n);
            } else {
                InsertAfter(pool, pool->last, n);
                pool->firstFree = n;
            }
        }
        p = nextItem;
    }
    pool->used -= static_cast<uint32_t>(k);
    if (returned) *returned = k;
    return KT_SUCCESS;
}

int32_t KTNodePoolDestroy(KTNodePool *pool) {
    if (pool == nullptr) return KT_SUCCESS;
    // The pool's blocks are tracked blocks of the thread scope of its slot.
    const int32_t slot = pool->slot;
    KTPoolExtra *e = pool->firstExtra;
    // The pool record is freed last because it holds the head of this chain. Items that are still
    // out become invalid.
    while (e) {
        KTPoolExtra *next = e->next;
        KTFree(slot, e);
        e = next;
    }
    KTFree(slot, pool);
    return KT_SUCCESS;
}

/* ---- Line geometry --------------------------------------------------------------- */

int32_t KTLineFit(const QXPoint *points, int32_t count, double *a, double *b, double *c, int32_t mode,
                  int64_t *quality) {
    // The result is the line a*x + b*y + c = 0. Mode 2 fits y over x with b = 1, mode 1 fits x
    // over y with a = 1, and mode 3 computes both and keeps the one with the smaller residual.
    if (points == nullptr || count < 2 || mode < 1 || mode > 3) return KT_FITFAILED;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t x = points[i].x, y = points[i].y;   // products in 64 bits
        sx += static_cast<double>(x);
        sy += static_cast<double>(y);
        sxx += static_cast<double>(x * x);
        syy += static_cast<double>(y * y);
        sxy += static_cast<double>(x * y);
    }
    const double n = count;
    struct Fit {
        double a, b, c, residual;
        bool degenerate;
    };
    auto residualOf = [&](double fa, double fb, double fc) {
        // mean squared residual, summed point by point (the expansion over
        // the sums loses its digits to cancellation on large coordinates)
        double r = 0;
        for (int32_t i = 0; i < count; ++i) {
            const double e = fa * points[i].x + fb * points[i].y + fc;
            r += e * e;
        }
        return r / n;
    };
    Fit fy{}, fx{};
    if (mode >= 2) {
        const double d = n * sxx - sx * sx;
        if (d == 0) {
            fy = {1, 0, -static_cast<double>(points[0].x), 0, true};
        } else {
            // For (0, 1) and (1, 3), d = 2*1 - 1*1 = 1, fa = -(2*3 - 1*4) = -2 and fc = -(1*4 -
            // 3*1) = -1, so the line is -2x + y - 1 = 0, that is y = 2x + 1.
            const double fa = -(n * sxy - sx * sy) / d, fc = -(sxx * sy - sxy * sx) / d;
            fy = {fa, 1, fc, residualOf(fa, 1, fc), false};
        }
    }
    if (mode == 1 || mode == 3) {
        const double d = n * syy - sy * sy;
        if (d == 0) {
            fx = {0, 1, -static_cast<double>(points[0].y), 0, true};
        } else {
            const double fb = -(n * sxy - sy * sx) / d, fc = -(syy * sx - sxy * sy) / d;
            fx = {1, fb, fc, residualOf(1, fb, fc), false};
        }
    }
    Fit f;
    if (mode == 1) {
        f = fx;
    } else if (mode == 2) {
        f = fy;
    } else if (fy.degenerate) {
        // Two degenerate fits mean that the points coincide and give no direction. Modes 1 and 2
        // do not test for this and return a horizontal or a vertical line through the point.
        if (fx.degenerate) return KT_FITFAILED;
        f = fy;
    } else {
        f = (fx.degenerate || fx.residual < fy.residual) ? fx : fy;
    }
    if (a) *a = f.a;
    if (b) *b = f.b;
    if (c) *c = f.c;
    if (quality) {
        // Quality drops by 5 for each unit of mean squared residual and is truncated: 0.1 gives
        // 99, 4 gives 80, and 20 or more gives 0.
        const double r = std::fabs(f.residual);
        *quality = r >= 20 ? 0 : (r == 0 ? 100 : static_cast<int64_t>(100 - 5 * r));
    }
    return KT_SUCCESS;
}

int32_t KTSlopeAngle(double a, double b, double *angle) {
    if (angle == nullptr) return KT_PARAERROR;
    *angle = b == 0 ? 90.0 : std::atan(-a / b) * 57.29577951308232;
    return KT_SUCCESS;
}

int32_t KTArrayMax(const int32_t *values, int32_t count, int32_t *err) {
    // The error code is also the return value and could be mistaken for a maximum, so a caller
    // that may pass empty input needs err to tell them apart.
    if (values == nullptr || count < 1) {
        if (err) *err = KT_PARAERROR;
        return KT_PARAERROR;
    }
    int32_t m = values[0];
    for (int32_t i = 1; i < count; ++i)
        if (values[i] > m) m = values[i];
    if (err) *err = KT_SUCCESS;
    return m;
}

int32_t KTVectorMax(const KTVector *v, int32_t *err) {
    if (v == nullptr) {
        if (err) *err = KT_PARAERROR;
        return KT_PARAERROR;
    }
    if (v->iDataNumber < 1 || v->cpBuf == nullptr) {
        if (err) *err = KT_INVALIDDATA;
        return KT_INVALIDDATA;
    }
    return KTArrayMax(v->as<int32_t>(), v->iDataNumber, err);
}

int32_t KTLineIntersect(const QXPoint &p, const QXPoint &d, const QXPoint &q, const QXPoint &r, double out[2]) {
    if (out == nullptr) return KT_PARAERROR;
    // The first line is the point p with direction d, the second runs through q and r. Both are
    // unbounded, so the crossing may lie outside the segment from q to r. den becomes zero for
    // parallel lines, and also when d is zero or q equals r.
    const int64_t ex = int64_t{q.x} - r.x, ey = int64_t{q.y} - r.y;
    const int64_t den = ey * d.x - int64_t{d.y} * ex;
    if (den == 0) return KT_INVALIDDATA;
    const int64_t num = (int64_t{q.x} - p.x) * ey + (int64_t{p.y} - q.y) * ex;
    // For p = (0, 0), d = (1, 1), q = (0, 4), r = (4, 0): den = 8, num = 16, t = 2, and the
    // crossing is (2, 2).
    const double t = static_cast<double>(num) / static_cast<double>(den);
    out[0] = d.x * t + p.x;
    out[1] = d.y * t + p.y;
    return KT_SUCCESS;
}

int32_t KTSymEigenValues2x2(const double m[4], double *l1, double *l2) {
    if (m == nullptr || l1 == nullptr || l2 == nullptr || m[1] != m[2]) return KT_PARAERROR;
    // The radicand is a sum of squares, so the root is real and l1 is never below l2. The matrix
    // {2, 1, 1, 2} has root 2 and gives 3 and 1.
    const double root = std::sqrt((m[0] - m[3]) * (m[0] - m[3]) + 4 * m[1] * m[1]);
    *l1 = 0.5 * (m[0] + m[3] + root);
    *l2 = 0.5 * (m[0] + m[3] - root);
    return KT_SUCCESS;
}

int32_t KTSymEigenVectors2x2(const double m[4], double l1, double l2, double v1[2], double v2[2]) {
    if (m == nullptr || v1 == nullptr || v2 == nullptr || m[1] != m[2]) return KT_PARAERROR;
    if (m[1] != 0) {
        const double l[2] = {l1, l2};
        double *v[2] = {v1, v2};
        for (int k = 0; k < 2; ++k) {
            // The first matrix row yields the direction (m[1], l - m[0]): {2, 1, 1, 2} with the
            // value 3 gives (1, 1) before scaling to unit length. m[1] is nonzero here, so len is
            // too.
            const double x = m[1], y = l[k] - m[0], len = std::sqrt(x * x + y * y);
            v[k][0] = x / len;
            v[k][1] = y / len;
        }
    } else if (m[3] <= m[0]) {
        // A diagonal matrix has the axes as eigenvectors. v1 gets the axis of the larger entry,
        // which agrees with l1 being the larger value.
        v1[0] = 1, v1[1] = 0, v2[0] = 0, v2[1] = 1;
    } else {
        v1[0] = 0, v1[1] = 1, v2[0] = 1, v2[1] = 0;
    }
    return KT_SUCCESS;
}

int32_t KTPointsCovariance(const KTContour &contour, const double *centroid, double out[4]) {
    if (out == nullptr || contour.outline == nullptr || contour.outline->points == nullptr ||
        contour.outline->count == 0)
        return KT_PARAERROR;
    const QXPoint *pts = contour.outline->points;
    const auto n = static_cast<int32_t>(contour.outline->count);
    double c[2];
    if (centroid) {
        c[0] = centroid[0];
        c[1] = centroid[1];
    } else {
        QXPointNode *list = KTPointListFromArray(pts, n);
        if (list == nullptr) return KT_LOWMEMORY;
        ListCentroid(list, c);
        KTPointListFree(&list);
    }
    double sxx = 0, sxy = 0, syy = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double dx = pts[i].x - c[0], dy = pts[i].y - c[1];
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    // These are plain sums, not divided by the count: (0, 0) and (2, 0) around (1, 0) give {2, 0,
    // 0, 0}. Dividing would scale the eigenvalues but leave the directions alone. Storing one
    // value in both middle places satisfies the symmetry test of the eigen functions.
    out[0] = sxx;
    out[1] = out[2] = sxy;
    out[3] = syy;
    return KT_SUCCESS;
}

int32_t KTListDistances(int32_t slot, const QXPointNode *list, double centroid[2], int32_t *count, double **out,
                        uint64_t key) {
    if (out == nullptr || count == nullptr || centroid == nullptr) return KT_PARAERROR;
    // count is an output when -1.0 requests the centroid, but an input when the caller supplies
    // one, and must then be set beforehand.
    if (centroid[0] == -1.0 || centroid[1] == -1.0) {
        const int32_t r = list ? ListCentroid(list, centroid) : 0;
        *count = r > 0 ? r : 0;
    }
    if (*count <= 0 || list == nullptr) {
        *out = nullptr;
        return KT_SUCCESS;
    }
    if (*out == nullptr) {
        *out = static_cast<double *>(KTAlloc(slot, nullptr, int64_t{*count} * 8, KT_ZERO, key));
        if (*out == nullptr) return KT_LOWMEMORY;
    }
    int32_t i = 0;
    for (const QXPointNode *p = list; p && i < *count; p = p->next, ++i) {
        const double dx = p->x - centroid[0], dy = p->y - centroid[1];
        (*out)[i] = std::sqrt(dx * dx + dy * dy);
    }
    return KT_SUCCESS;
}

void KTInitMathConstants() {
    if (MathConstantsSet) return;
    KTDegToRad = 0.017453292519943295;
    KTRadToDeg = 57.29577951308232;
    KTPi = 3.141592653589793;
    MathConstantsSet = true;
}
