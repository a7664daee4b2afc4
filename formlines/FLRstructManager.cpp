/*
 * FLRstructManager.cpp - the records of form-line removal and their pools:
 * object and fill-scratch initialisation, the chained element pools (line,
 * range and pool-set pools: inline storage first, further blocks taken as
 * needed and kept for reuse), the pool and line-group lists, and the
 * segment pool of the band workspace with its kind lists, its ordering by
 * length, the coverage test of removal marks and the qsort comparators.
 */
#include <cstring>

#include "formlines/FLRLib.h"

/* ---- Object and fill scratch ------------------------------------------------------ */

namespace {

// The single list of the object's twelve buffers. Init gives them their scope and reset empties
// them through it, so a buffer missing here would get neither.
template <class F> void ForEachBuffer(flr_s_Object *o, F f) {
    KTVector *bufs[] = {&o->sProjectToHorAxis, &o->sProjectToVerAxis, &o->sFilteredHorAxis, &o->sFilteredVerAxis,
                        &o->sRowShift,         &o->sColumnShift,      &o->sCandidateMaskHor, &o->sCandidateMaskVer,
                        &o->sExtraBuf1,        &o->sExtraBuf2,        &o->sExtraBuf3,        &o->sExtraBuf4};
    for (KTVector *v : bufs) f(*v);
}

}  // namespace

// Meant for raw memory: the memset drops buffer pointers without freeing them, so an object in use
// goes through FLRObjectReset instead. The clearing has to come before the scopes are set, or it
// would wipe them.
void FLRObjectInit(flr_s_Object *object, uint64_t key, int32_t mode) {
    if (object == nullptr) return;
    memset(static_cast<void *>(object), 0, sizeof *object);
    ForEachBuffer(object, [&](KTVector &v) { KTSetAllocScope(&v, key, mode); });
    object->scopeKey = key;
    object->allocMode = mode;
    FLRObjectReset(object);
}

// Makes an object ready for reuse. The buffers keep their memory and scope and only have their
// entry counts set to 0.
void FLRObjectReset(flr_s_Object *o) {
    if (o == nullptr) return;
    o->iLeft = o->iRight = o->iTop = o->iBottom = 0;
    o->iPixelNumber = o->iWidth = o->iHeight = 0;
    o->iObjectType = 0;
    o->iMinSide = 65536;
    o->iLinePixelNumber = 0;
    o->iPositionFlags = 0;
    o->wAnalysisFlags = 0;
    for (int32_t &a : o->iAngles) a = 0;
    o->iNumOfAngles = 0;
    o->iNumOfCandidateLines_ProjectToHorAxis = o->iNumOfCandidateLines_ProjectToVerAxis = 0;
    o->iNumOfLongLines_ProjectToHorAxis = o->iNumOfLongLines_ProjectToVerAxis = 0;
    o->iGapHor = o->iGapVer = o->iGapHor2 = o->iGapVer2 = 0;
    o->iSkewedWidth = o->iSkewedHeight = 0;
    for (uint16_t &h : o->wRunLengthHist) h = 0;
    ForEachBuffer(o, [](KTVector &v) { v.iDataNumber = 0; });
}

void FLRFillScratchInit(flr_s_FillScratch *scratch, uint64_t key, int32_t mode) {
    if (scratch == nullptr) return;
    for (KTVector &v : scratch->buffers) KTSetAllocScope(&v, key, mode);
    scratch->scopeKey = key;
}

/* ---- Chained pools -------------------------------------------------------------------- */

namespace {

// Ties the first descriptor to the elements stored inside the pool itself, so a pool must not be
// copied as bytes: the copy's descriptor would still point at the old items. pHead, pTail and
// iCount are not touched; the caller zeroes the memory or sets them.
template <class E, int N> void PoolReady(flr_s_ChainedPool<E, N> *pool, uint64_t key, int32_t mode) {
    pool->first.storage = pool->items;
    pool->first.capacity = N;
    pool->first.used = 0;
    pool->first.next = nullptr;
    pool->pCurrent = &pool->first;
    pool->scopeKey = key;
    pool->iAllocMode = mode;
    pool->iInitialised = 1;
}

// Forgets further blocks without freeing them, so this is for a first start and not for emptying a
// pool in use.
template <class E, int N> void PoolClearAndReady(flr_s_ChainedPool<E, N> *pool, uint64_t key, int32_t mode) {
    memset(static_cast<void *>(pool), 0, sizeof *pool);
    PoolReady(pool, key, mode);
}

struct TakeRules {
    int32_t slot;
    bool checkReady;
    bool plusHalf;       // mode-1 blocks through KTAllocPlusHalf
    int32_t kindBlock;   // block size asked by kind 2
};

// A null tail alone marks the empty list. next is cleared last because a reused element still
// holds the link of its earlier list.
template <class E> void LinkTail(E *&head, E *&tail, E *e) {
    if (tail == nullptr)
        head = tail = e;
    else {
        tail->next = e;
        tail = e;
    }
    e->next = nullptr;
}

// Hands out the next free element, already linked at the tail and counted, and adds a block when
// the last descriptor has no room. Elements do not move while the pool grows, so pointers to them
// stay good. A reused element keeps its old contents, which the caller must overwrite.
template <class E, int N>
E *TakeElement(flr_s_ChainedPool<E, N> *pool, int32_t kind, int32_t count, int32_t *status, const TakeRules &r) {
    auto setStatus = [&](int32_t v) {
        if (status) *status = v;
    };
    if (pool == nullptr) {
        setStatus(KT_PARAERROR);
        return nullptr;
    }
    if (r.checkReady && pool->iInitialised != 1) {
        setStatus(KT_NOTREADY);
        return nullptr;
    }
    if (pool->pCurrent == nullptr) pool->pCurrent = &pool->first;
    flr_s_PoolDesc<E> *d = pool->pCurrent;
    // Stops at a descriptor with room or at the last one. Full blocks and blocks without storage
    // are passed over; after a reset this is how later blocks come into use again.
    for (;;) {
        if (d->storage && d->used < d->capacity) break;
        if (d->next == nullptr) break;
        d = d->next;
    }
    pool->pCurrent = d;
    if (d->storage && d->used < d->capacity) {
        E *e = d->storage + d->used;
        LinkTail(pool->pHead, pool->pTail, e);
        d->used += 1;
        pool->iCount += 1;
        setStatus(KT_SUCCESS);
        return e;
    }
    // Kind 2 ignores count and takes the block size from the rules, 100 for line pools; other
    // kinds need a count of at least 1.
    const int32_t n = kind == 2 ? r.kindBlock : count;
    if (n < 1) {
        setStatus(KT_PARAERROR);
        return nullptr;
    }
    const int64_t bytes = int64_t{n} * static_cast<int64_t>(sizeof(E));
    flr_s_PoolDesc<E> *nd;
    // Mode 1 allocates in the pool's scope, mode 2 from the general allocator with half as much
    // again. Any other mode fails without changing the chain.
    if (pool->iAllocMode == 1) {
        auto take = [&](int64_t b) {
            return r.plusHalf ? KTAllocPlusHalf(r.slot, nullptr, b, KT_ZERO, pool->scopeKey)
                              : KTAlloc(r.slot, nullptr, b, KT_ZERO, pool->scopeKey);
        };
        nd = static_cast<flr_s_PoolDesc<E> *>(take(sizeof(flr_s_PoolDesc<E>)));
        if (nd == nullptr) {
            setStatus(KT_LOWMEMORY);
            return nullptr;
        }
        // The descriptor is linked before its storage is asked for. If that fails, a later call
        // finds it last and without room, and hangs the next block behind it.
        d->next = nd;
        pool->pCurrent = nd;
        nd->storage = static_cast<E *>(take(bytes));
    } else if (pool->iAllocMode == 2) {
        nd = static_cast<flr_s_PoolDesc<E> *>(
            AllocateMemory(nullptr, sizeof(flr_s_PoolDesc<E>) * 3 / 2, KT_ZERO));
        if (nd == nullptr) {
            setStatus(KT_LOWMEMORY);
            return nullptr;
        }
        d->next = nd;
        pool->pCurrent = nd;
        nd->storage = bytes + bytes / 2 <= static_cast<int64_t>(QX_MAX_BLOCK)
                          ? static_cast<E *>(AllocateMemory(nullptr, static_cast<size_t>(bytes + bytes / 2), KT_ZERO))
                          : nullptr;
    } else {
        setStatus(KT_INVALIDDATA);
        return nullptr;
    }
    if (nd->storage == nullptr) {
        // The descriptor stays linked without storage; it is never taken from.
        setStatus(KT_LOWMEMORY);
        return nullptr;
    }
    // capacity is the number asked for, without the extra half, and used starts at 1 because the
    // block's first element is handed out here.
    nd->capacity = n;
    nd->used = 1;
    E *e = nd->storage;
    LinkTail(pool->pHead, pool->pTail, e);
    pool->iCount += 1;
    setStatus(KT_SUCCESS);
    return e;
}

// Copies field by field and leaves dst->next alone, since dst is already linked into its own list.
void CopyLineData(flr_s_LineElement *dst, const flr_s_LineElement *src) {
    dst->iAngle = src->iAngle;
    dst->iLinePixelNumber = src->iLinePixelNumber;
    dst->iSeedX = src->iSeedX;
    dst->iSeedY = src->iSeedY;
    dst->iLeft = src->iLeft;
    dst->iRight = src->iRight;
    dst->iTop = src->iTop;
    dst->iBottom = src->iBottom;
}

}  // namespace

int32_t FLRLinePoolInit(flr_s_LinePool *pool, uint64_t key, int32_t mode) {
    if (pool == nullptr) return 0;
    PoolClearAndReady(pool, key, mode);
    return 1;
}

// Empties a node's pool but keeps its blocks and their capacity. Afterwards pHead points at the
// first inline element although the pool is empty, so readers must go by iCount too.
void FLRLinePoolReset(flr_s_PoolListNode *node) {
    if (node == nullptr) return;
    flr_s_LinePool &p = node->pool;
    p.iCount = 0;
    p.pHead = p.pTail = &p.items[0];
    p.pCurrent = &p.first;
    for (flr_s_PoolDesc<flr_s_LineElement> *d = &p.first; d; d = d->next) d->used = 0;
    node->next = nullptr;
}

flr_s_LineElement *FLRNewPoolElement(int32_t slot, flr_s_LinePool *pool, int32_t kind, int32_t count,
                                     int32_t *status) {
    return TakeElement(pool, kind, count, status, TakeRules{slot, true, false, 100});
}

// Does the ready check here and then calls the variant without one. A null pool gives KT_NOTREADY
// here, but KT_PARAERROR in the unchecked variant.
flr_s_LineElement *FLRNewPoolElementChecked(flr_s_LinePool *pool, int32_t kind, int32_t count, int32_t *status) {
    if (pool == nullptr || pool->iInitialised != 1) {
        if (status) *status = KT_NOTREADY;
        return nullptr;
    }
    return FLRNewPoolElementUnchecked(pool, kind, count, status);
}

flr_s_LineElement *FLRNewPoolElementUnchecked(flr_s_LinePool *pool, int32_t kind, int32_t count, int32_t *status) {
    return TakeElement(pool, kind, count, status, TakeRules{FLR_SLOT, false, true, 100});
}

// Appends copies; the source's elements remain in their own storage. The two pools must differ,
// because each append raises iCount, which the loop reads again. On failure the elements copied so
// far stay in the destination.
int32_t FLRPoolAppendCopy(flr_s_LinePool *destination, const flr_s_LinePool *source) {
    if (destination == nullptr || source == nullptr) return KT_PARAERROR;
    const flr_s_LineElement *s = source->pHead;
    for (int32_t i = 0; i < source->iCount && s; ++i, s = s->next) {
        // Tested inside the loop, so an empty source succeeds even with a destination that is not
        // ready.
        if (destination->iInitialised != 1) return KT_NOTREADY;
        int32_t status = 0;
        flr_s_LineElement *e = FLRNewPoolElementUnchecked(destination, 2, 1, &status);
        if (e == nullptr) return status;
        CopyLineData(e, s);
    }
    return KT_SUCCESS;
}

int32_t FLRRangePoolInit(flr_s_RangePool *pool, uint64_t key, int32_t mode) {
    if (pool == nullptr) return 0;
    PoolClearAndReady(pool, key, mode);
    return 1;
}

flr_s_RangeElement *FLRNewRangeElement(flr_s_RangePool *pool, int32_t kind, int32_t count, int32_t *status) {
    return TakeElement(pool, kind, count, status, TakeRules{FLR_SLOT, true, true, 5});
}

int32_t FLRPoolSetInit(flr_s_PoolSet *set, uint64_t key, int32_t mode) {
    if (set == nullptr) return KT_PARAERROR;
    memset(static_cast<void *>(set), 0, sizeof *set);
    for (flr_s_LinePool &p : set->pools) PoolReady(&p, key, mode);
    PoolReady(&set->entries, key, mode);
    return KT_SUCCESS;
}

int32_t FLRPoolSetPoolInit(flr_s_PoolSetPool *pool, uint64_t key, int32_t mode) {
    if (pool == nullptr) return KT_PARAERROR;
    // Prepares the sets stored inline. TakeElement does not do this for blocks it adds, so a set
    // from a later block needs FLRPoolSetInit before its pools are used.
    for (int i = flr_s_PoolSetPool::kInline - 1; i >= 0; --i) {
        FLRPoolSetInit(&pool->items[i].set, key, mode);
        pool->items[i].next = nullptr;
    }
    pool->pHead = pool->pTail = nullptr;
    pool->iCount = 0;
    PoolReady(pool, key, mode);
    return KT_SUCCESS;
}

flr_s_PoolSetElement *FLRNewPoolSetElement(flr_s_PoolSetPool *pool, int32_t kind, int32_t count, int32_t *status) {
    return TakeElement(pool, kind, count, status, TakeRules{FLR_SLOT, true, true, 5});
}

/* ---- Lists ------------------------------------------------------------------------------- */

void FLRPoolListInit(flr_s_PoolList *list, uint64_t key, int32_t mode) {
    if (list == nullptr) return;
    list->pFirst = list->pLast = nullptr;
    list->scopeKey = key;
    list->allocMode = mode;
}

void FLRGroupListInit(flr_s_GroupList *list, uint64_t key, int32_t mode) {
    if (list == nullptr) return;
    list->pFirst = list->pLast = nullptr;
    list->scopeKey = key;
    list->allocMode = mode;
}

// The node itself comes from the scope in any mode; allocMode only governs the blocks its pool
// adds later. The zeroed allocation makes PoolReady sufficient.
int32_t FLRPoolListAppend(flr_s_PoolList *list) {
    if (list == nullptr) return KT_PARAERROR;
    auto *node = static_cast<flr_s_PoolListNode *>(
        KTAllocPlusHalf(FLR_SLOT, nullptr, sizeof(flr_s_PoolListNode), KT_ZERO, list->scopeKey));
    if (node == nullptr) return KT_LOWMEMORY;
    node->next = nullptr;
    if (list->pLast)
        list->pLast->next = node;
    else
        list->pFirst = node;
    list->pLast = node;
    PoolReady(&node->pool, list->scopeKey, list->allocMode);
    return KT_SUCCESS;
}

// Unlinks the node without freeing it, so the caller may put it on another list. A node that is
// not found gives KT_INVALIDDATA and leaves the list unchanged.
int32_t FLRPoolListRemove(flr_s_PoolList *list, flr_s_PoolListNode *node) {
    if (list == nullptr || node == nullptr) return KT_INVALIDDATA;
    flr_s_PoolListNode *prev = nullptr;
    for (flr_s_PoolListNode *n = list->pFirst; n; prev = n, n = n->next) {
        // Without this test the walk could never get past such a node.
        if (n->next == n) return KT_INVALIDDATA;   // a node linked to itself
        if (n != node) continue;
        if (prev)
            prev->next = n->next;
        else
            list->pFirst = n->next;
        if (list->pLast == n) list->pLast = prev;
        n->next = nullptr;
        return KT_SUCCESS;
    }
    return KT_INVALIDDATA;
}

// Returns the new group, or null without a change to the list. The ranges pool works in mode 1
// whatever the list's mode, while sPositions follows the list.
flr_s_LineGroup *FLRGroupListAppend(flr_s_GroupList *list) {
    if (list == nullptr) return nullptr;
    void *p = list->allocMode == 1
                  ? KTAllocPlusHalf(FLR_SLOT, nullptr, sizeof(flr_s_LineGroup), KT_ZERO, list->scopeKey)
                  : AllocateMemory(nullptr, sizeof(flr_s_LineGroup) * 3 / 2, KT_ZERO);
    auto *g = static_cast<flr_s_LineGroup *>(p);
    if (g == nullptr) return nullptr;
    g->next = nullptr;
    if (list->pLast)
        list->pLast->next = g;
    else
        list->pFirst = g;
    list->pLast = g;
    PoolClearAndReady(&g->ranges, list->scopeKey, 1);
    KTSetAllocScope(&g->sPositions, list->scopeKey, list->allocMode);
    return g;
}

// Sets the size of a group's element array. On a failed allocation the old array is freed and the
// group left without elements. mode must be the one the array was first allocated with, because it
// also picks the function that frees it.
flr_s_SegmentElement *FLRResizeElementArray(flr_s_LineGroup *group, int32_t count, uint64_t key, int32_t mode) {
    if (group == nullptr || count < 0) return nullptr;
    const int64_t bytes = int64_t{count} * static_cast<int64_t>(sizeof(flr_s_SegmentElement));
    void *p;
    if (mode == 1) {
        p = KTAllocPlusHalf(FLR_SLOT, group->pElements, bytes, KT_ZERO, key);
    } else if (mode == 2) {
        p = bytes + bytes / 2 <= static_cast<int64_t>(QX_MAX_BLOCK)
                ? AllocateMemory(group->pElements, static_cast<size_t>(bytes + bytes / 2), KT_ZERO)
                : nullptr;
    } else {
        return nullptr;
    }
    if (p == nullptr) {
        if (group->pElements) {
            if (mode == 1)
                KTFree(FLR_SLOT, group->pElements);
            else
                FreeMemory(group->pElements);
        }
        group->pElements = nullptr;
        group->iElementCount = 0;
        return nullptr;
    }
    group->pElements = static_cast<flr_s_SegmentElement *>(p);
    group->iElementCount = count;
    return group->pElements;
}

/* ---- Segment pool of the band workspace ------------------------------------------------- */

void FLRBandWorkspaceInit(FLRBandWorkspace *ws, uint64_t key, int32_t mode) {
    if (ws == nullptr) return;
    ws->scopeKey = key;
    ws->allocMode = mode;
    // The inline block's records are chained once; resets keep the links.
    FLRSegmentBlockInit(ws->inlineBlock.records, FLR_SEGMENT_BLOCK);
    // A repeated call keeps the current block. The lists and used counts are not set here, so the
    // workspace is expected to start zeroed.
    if (ws->pCurrentBlock == nullptr) ws->pCurrentBlock = &ws->inlineBlock;
}

// Empties the lists and clears the records of each block, keeping the blocks for reuse. The chain
// links are put back after the memset because this function does not build them anew.
void FLRSegmentPoolReset(FLRBandWorkspace *ws) {
    if (ws == nullptr) return;
    ws->mainList = ws->veryThickList = ws->thickList = FLRSegmentList{nullptr, nullptr};
    ws->pCurrentBlock = &ws->inlineBlock;
    for (FLRSegmentBlock *b = &ws->inlineBlock; b; b = b->next) {
        for (FLRSegment &s : b->records) {
            FLRSegment *next = s.pPoolNext, *prev = s.pPoolPrev;
            memset(static_cast<void *>(&s), 0, sizeof s);
            s.pPoolNext = next;
            s.pPoolPrev = prev;
        }
        b->iUsed = 0;
    }
}

int32_t FLRSegmentBlockInit(FLRSegment *first, int32_t count) {
    if (first == nullptr || count < 1) return KT_SUCCESS;
    for (int32_t k = 0; k < count; ++k) {
        first[k].pPoolNext = k + 1 < count ? &first[k + 1] : nullptr;
        first[k].pPoolPrev = k > 0 ? &first[k - 1] : nullptr;
    }
    return KT_SUCCESS;
}

// Sorts the used segments into three lists by class, in pool order. It starts from empty lists, so
// it can run again after kinds change; with no segments it leaves the old lists standing.
int32_t FLRSegmentKindLists(FLRBandWorkspace *ws) {
    if (ws == nullptr || ws->inlineBlock.iUsed == 0) return KT_NOACTION;
    ws->mainList = ws->veryThickList = ws->thickList = FLRSegmentList{nullptr, nullptr};
    // An unused block ends the walk, which relies on blocks being filled in order.
    for (FLRSegmentBlock *b = &ws->inlineBlock; b && b->iUsed != 0; b = b->next) {
        const int32_t used = b->iUsed < FLR_SEGMENT_BLOCK ? b->iUsed : FLR_SEGMENT_BLOCK;
        for (int32_t i = 0; i < used; ++i) {
            FLRSegment *s = &b->records[i];
            s->pListNext = nullptr;
            // The mask drops the two low bits. A kind of 0x41 becomes 64 and goes to the thick
            // list; 0x0C holds two class bits, equals no single class and goes into no list.
            const int kind = s->byKind & 0xFC;
            FLRSegmentList *list = nullptr;
            if (kind == 4 || kind == 8 || kind == 16 || kind == 32)
                list = &ws->mainList;
            else if (kind == 64)
                list = &ws->thickList;
            else if (kind == 128)
                list = &ws->veryThickList;
            if (list == nullptr) continue;
            if (list->pHead == nullptr) {
                list->pHead = list->pCursor = s;
            } else {
                // While a list is built, pCursor marks its tail; the loop at the end sets it back
                // to the head.
                list->pCursor->pListNext = s;
                list->pCursor = s;
            }
        }
    }
    for (FLRSegmentList *l : {&ws->mainList, &ws->thickList, &ws->veryThickList}) l->pCursor = l->pHead;
    return KT_SUCCESS;
}

// An insertion sort by iLineCount, longest first, that relinks pListNext and moves no records. The
// caller's head and cursor both end at the longest segment.
int32_t FLRSortSegmentsByLength(FLRSegment **head, FLRSegment **cursor) {
    if (head == nullptr || *head == nullptr) return KT_NOACTION;
    FLRSegment *sorted = *head;
    FLRSegment *rest = sorted->pListNext;
    sorted->pListNext = nullptr;
    if (rest) {
        FLRSegment *second = rest;
        rest = rest->pListNext;
        if (second->iLineCount > sorted->iLineCount) {
            second->pListNext = sorted;
            sorted = second;
        } else {
            sorted->pListNext = second;
            second->pListNext = nullptr;
        }
    }
    while (rest) {
        FLRSegment *r = rest;
        rest = rest->pListNext;
        // link may point at sorted itself, so inserting at the front needs no extra case. The
        // strict test in the walk puts r before segments of equal length.
        FLRSegment **link = &sorted;
        while (*link && (*link)->iLineCount > r->iLineCount) link = &(*link)->pListNext;
        r->pListNext = *link;
        *link = r;
    }
    *head = sorted;
    if (cursor) *cursor = sorted;
    return KT_SUCCESS;
}

int32_t FLRCheckMarkedCoverage(FLRBandWorkspace *ws) {
    if (ws == nullptr || ws->mainList.pHead == nullptr) return KT_SUCCESS;
    const int64_t first = ws->iFirstLine, last = ws->iLastLine, L = last - first + 1;
    // F and E start outside the band, so without a marked segment the test on F fails and the
    // second loop finds nothing to change.
    int64_t S = 0, F = last + 1, E = first - 1;
    for (FLRSegment *s = ws->mainList.pHead; s; s = s->pListNext) {
        if ((s->wFlags & FLR_SEG_MARKED) == 0) continue;
        S += s->iLineCount;
        if (s->iFirstLine < F) F = s->iFirstLine;
        if (s->iLastLine > E) E = s->iLastLine;
    }
    if (S >= L / 2 && F <= (2 * first + last) / 3 && E >= (first + 2 * last) / 3) return KT_SUCCESS;
    for (FLRSegment *s = ws->mainList.pHead; s; s = s->pListNext)
        if (s->wFlags & FLR_SEG_MARKED) s->wFlags = static_cast<uint16_t>(s->wFlags & ~FLR_SEG_REMOVE);
    return KT_SUCCESS;
}

// Only mode 1 goes through the coverage test; other modes keep their removal flags.
int32_t FLRCheckMarkedCoverageIf(FLRBandWorkspace *ws) {
    if (ws && ws->wMode == 1) FLRCheckMarkedCoverage(ws);
    return KT_SUCCESS;
}

namespace {

// Descending order on the first 8 bytes, read through memcpy so that the record type does not
// matter. The low 32 bits of the difference are returned, so keys have to lie less than 2^31 apart
// for the sign to hold.
int CompareFirstWordDesc(const void *a, const void *b) {
    int64_t ka, kb;
    memcpy(&ka, a, 8);
    memcpy(&kb, b, 8);
    const uint64_t d = static_cast<uint64_t>(kb) - static_cast<uint64_t>(ka);
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(d)));
}

}  // namespace

int FLRCompareFirstDesc(const void *a, const void *b) { return CompareFirstWordDesc(a, b); }

int FLRCompareFirstDesc2(const void *a, const void *b) { return CompareFirstWordDesc(a, b); }

// Orders records of four 32-bit values by the second descending, then the third ascending, then
// the fourth descending; the first is not compared. (9, 5, 2, 7) thus comes before (1, 5, 2, 3).
int FLRCompareRecord3Keys(const void *a, const void *b) {
    int32_t fa[4], fb[4];
    memcpy(fa, a, sizeof fa);
    memcpy(fb, b, sizeof fb);
    // Differences in 64 bits, reduced to their sign: no overflow on far-apart values.
    auto sign = [](int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    if (fb[1] != fa[1]) return sign(int64_t{fb[1]} - fa[1]);
    if (fa[2] != fb[2]) return sign(int64_t{fa[2]} - fb[2]);
    return sign(int64_t{fb[3]} - fa[3]);
}
