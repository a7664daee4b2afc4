// Records and pools of form-line removal: element pools with their inline
// storage and added blocks, pool and line-group lists, the object record,
// and the segment pool's kind lists, ordering, coverage test and
// comparators.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formlines/FLRLib.h"
#include "support/debug_scope.h"

namespace {

// Memory taken under this key in FLR_SLOT is released in one go by KTFreeScope, so the tests do
// not free pool blocks one by one.
constexpr uint64_t kKey = 0x13000;

// Each test must bring the memory total back to where it stood at the start. KTFreeAll runs before
// the comparison, so what a test leaves in a scope is released first.
class FLRRecords : public ::testing::Test {
protected:
    void SetUp() override { empty_ = MemoryUsage_GetCurrentTotal(); }
    void TearDown() override {
        KTFreeAll();
        EXPECT_EQ(MemoryUsage_GetCurrentTotal(), empty_);
    }
    // As a member it is constructed before SetUp reads the total and destroyed after TearDown has
    // compared it, so both readings are made under the same debug setting.
    qxtest::DebugScope debug_{"flr_records", static_cast<uint32_t>(QXDBG_MEMORY)};
    int32_t empty_ = 0;
};

TEST_F(FLRRecords, LinePoolUsesItsInlineStorageThenBlocksOfAHundred) {
    auto pool = std::make_unique<flr_s_LinePool>();
    // This initialiser answers 1, while FLRPoolSetPoolInit further down answers 0, so its result
    // must not be read as a status code.
    ASSERT_EQ(FLRLinePoolInit(pool.get(), kKey, 1), 1);
    // Read after the initialisation, so the later differences show only what handing out elements
    // allocates.
    const int32_t before = MemoryUsage_GetCurrentTotal();
    flr_s_LineElement *hundredth = nullptr;
    for (int i = 0; i < 100; ++i) {
        // Starting from 1 proves that a successful call writes the 0 itself.
        int32_t status = 1;
        hundredth = FLRNewPoolElement(FLR_SLOT, pool.get(), 2, 0, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(hundredth, &pool->items[i]);
        hundredth->iSeedX = i;
    }
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), before);
    int32_t status = 1;
    EXPECT_EQ(FLRNewPoolElement(FLR_SLOT, pool.get(), 1, 0, &status), nullptr);   // kind 1, count 0
    EXPECT_EQ(status, KT_PARAERROR);
    // The refused request neither counts nor opens a new block; the next valid one becomes element
    // 101.
    EXPECT_EQ(pool->iCount, 100);
    flr_s_LineElement *e101 = FLRNewPoolElement(FLR_SLOT, pool.get(), 2, 0, &status);
    ASSERT_NE(e101, nullptr);
    EXPECT_EQ(status, 0);
    // The list runs on from the inline storage into the added block. Code that walks a pool has to
    // follow next, because the elements are not one array.
    EXPECT_EQ(hundredth->next, e101);
    EXPECT_EQ(pool->pTail, e101);
    EXPECT_EQ(pool->pCurrent->capacity, 100);
    EXPECT_EQ(pool->pCurrent->used, 1);
    // The total must grow by at least the full 100 elements, although only one of them is in use;
    // the -1 turns the strict comparison into "at least".
    EXPECT_GT(MemoryUsage_GetCurrentTotal(), before + 100 * static_cast<int32_t>(sizeof(flr_s_LineElement)) - 1);

    // Appending a copy keeps the order and the data fields.
    auto copy = std::make_unique<flr_s_LinePool>();
    FLRLinePoolInit(copy.get(), kKey, 1);
    ASSERT_EQ(FLRPoolAppendCopy(copy.get(), pool.get()), 0);
    EXPECT_EQ(copy->iCount, 101);
    int i = 0;
    // Only the first 100 elements were given a seed. The element from the added block is counted
    // but its seed is not compared.
    for (flr_s_LineElement *e = copy->pHead; e; e = e->next, ++i)
        if (i < 100) ASSERT_EQ(e->iSeedX, i);
    EXPECT_EQ(i, 101);

    // A reset hands out the first inline element again as head and tail.
    flr_s_PoolListNode node;
    node.pool = *pool;   // the node form of the pool
    // The assignment copied the pointers too, so storage and pCurrent still lead into the old
    // pool. Both must be turned to the node's own members before the reset, or later elements
    // would come from the old pool's memory.
    node.pool.first.storage = node.pool.items;
    node.pool.pCurrent = &node.pool.first;
    // Pointing the node at itself makes it visible that the reset clears the link.
    node.next = &node;
    FLRLinePoolReset(&node);
    EXPECT_EQ(node.next, nullptr);
    EXPECT_EQ(node.pool.iCount, 0);
    flr_s_LineElement *again = FLRNewPoolElement(FLR_SLOT, &node.pool, 2, 0, &status);
    EXPECT_EQ(again, &node.pool.items[0]);
    EXPECT_EQ(node.pool.pHead, again);
    EXPECT_EQ(node.pool.pTail, again);
    EXPECT_EQ(again->next, nullptr);
    KTFreeScope(FLR_SLOT, kKey);
}

TEST_F(FLRRecords, PoolStatusCodes) {
    auto pool = std::make_unique<flr_s_LinePool>();
    FLRLinePoolInit(pool.get(), kKey, 1);
    // Only the flag is cleared; the storage pointers set by the initialisation stay good. That is
    // why the unchecked variant below can still hand out an element while the two others report
    // KT_NOTREADY.
    pool->iInitialised = 0;
    int32_t status = 0;
    EXPECT_EQ(FLRNewPoolElement(FLR_SLOT, pool.get(), 2, 0, &status), nullptr);
    EXPECT_EQ(status, KT_NOTREADY);
    EXPECT_EQ(FLRNewPoolElementChecked(pool.get(), 2, 0, &status), nullptr);
    EXPECT_EQ(status, KT_NOTREADY);
    EXPECT_NE(FLRNewPoolElementUnchecked(pool.get(), 2, 0, &status), nullptr);   // still hands out
    EXPECT_EQ(status, 0);
    auto odd = std::make_unique<flr_s_RangePool>();
    FLRRangePoolInit(odd.get(), kKey, 3);
    // The initialisation takes the unknown mode 3 without complaint. The five inline elements need
    // no allocation, so the mode first matters at the sixth request.
    for (int i = 0; i < 5; ++i) ASSERT_NE(FLRNewRangeElement(odd.get(), 2, 0, &status), nullptr);
    EXPECT_EQ(FLRNewRangeElement(odd.get(), 2, 0, &status), nullptr);   // invalid allocation mode
    EXPECT_EQ(status, KT_INVALIDDATA);
    EXPECT_EQ(odd->iCount, 5);
    // Mode 2 blocks come from AllocateMemory; their owner releases them.
    auto plain = std::make_unique<flr_s_RangePool>();
    FLRRangePoolInit(plain.get(), kKey, 2);
    // Twelve elements are five inline ones and seven in added blocks.
    for (int i = 0; i < 12; ++i) ASSERT_NE(FLRNewRangeElement(plain.get(), 2, 0, &status), nullptr);
    EXPECT_EQ(plain->iCount, 12);
    // The walk starts at first.next because first describes the inline storage, which is part of
    // the pool itself and must not go to FreeMemory.
    for (auto *d = plain->first.next; d;) {
        // The link has to be read before its descriptor is freed, and the storage goes before the
        // descriptor that holds its address.
        auto *next = d->next;
        FreeMemory(d->storage);
        FreeMemory(d);
        d = next;
    }
    auto sets = std::make_unique<flr_s_PoolSetPool>();
    ASSERT_EQ(FLRPoolSetPoolInit(sets.get(), kKey, 1), 0);
    // The initialisation reaches into the nested pools of the inline sets, so a set is usable as
    // soon as it is handed out.
    EXPECT_EQ(sets->items[4].set.pools[2].first.capacity, 100);
    EXPECT_EQ(sets->items[0].set.entries.iInitialised, 1);
    for (int i = 0; i < 6; ++i) ASSERT_NE(FLRNewPoolSetElement(sets.get(), 2, 0, &status), nullptr);
    EXPECT_EQ(sets->iCount, 6);
    KTFreeScope(FLR_SLOT, kKey);
}

TEST_F(FLRRecords, PoolAndGroupLists) {
    flr_s_PoolList list;
    FLRPoolListInit(&list, kKey, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(FLRPoolListAppend(&list), 0);
    flr_s_PoolListNode *a = list.pFirst, *b = a->next, *c = b->next;
    EXPECT_EQ(list.pLast, c);
    EXPECT_EQ(a->pool.iInitialised, 1);
    // A node's pool points into the node itself, so a plain copy of a node would keep using the
    // storage of the original.
    EXPECT_EQ(a->pool.first.storage, a->pool.items);
    int32_t status = 0;
    ASSERT_NE(FLRNewPoolElement(FLR_SLOT, &b->pool, 2, 0, &status), nullptr);
    // Removal takes the node out of the chain and clears its link but does not release it: a is
    // still read below, and the scope frees it at the end.
    ASSERT_EQ(FLRPoolListRemove(&list, a), 0);
    EXPECT_EQ(list.pFirst, b);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(FLRPoolListRemove(&list, a), KT_INVALIDDATA);   // no longer in the list
    // Removing the last node has to move pLast back to its predecessor. Afterwards b is both first
    // and last.
    ASSERT_EQ(FLRPoolListRemove(&list, c), 0);
    EXPECT_EQ(list.pLast, b);

    flr_s_GroupList groups;
    FLRGroupListInit(&groups, kKey, 1);
    flr_s_LineGroup *g = FLRGroupListAppend(&groups);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(groups.pFirst, g);
    // The new group passes the list's key and allocation mode on to the pools and buffers inside
    // it.
    EXPECT_EQ(g->ranges.iInitialised, 1);
    EXPECT_EQ(g->ranges.iAllocMode, 1);
    EXPECT_EQ(g->sPositions.scopeKey, kKey);
    // Seven ranges are two more than the inline storage holds, so the group's own pool has to
    // allocate with the mode it was given.
    for (int i = 0; i < 7; ++i) ASSERT_NE(FLRNewRangeElement(&g->ranges, 2, 0, &status), nullptr);
    ASSERT_NE(FLRResizeElementArray(g, 20, kKey, 1), nullptr);
    g->pElements[19].iSeedY = 5;
    // Growing replaces the contents: the seed of 5 written to element 19 is gone afterwards. A
    // caller that needs the old elements must copy them first.
    ASSERT_NE(FLRResizeElementArray(g, 200, kKey, 1), nullptr);
    EXPECT_EQ(g->iElementCount, 200);
    EXPECT_EQ(g->pElements[19].iSeedY, 0);   // a regrown array starts zeroed
    // A refused mode returns null and leaves the recorded count at 200.
    EXPECT_EQ(FLRResizeElementArray(g, 10, kKey, 7), nullptr);
    EXPECT_EQ(g->iElementCount, 200);
    KTFreeScope(FLR_SLOT, kKey);
}

TEST_F(FLRRecords, ObjectInitAndReset) {
    auto o = std::make_unique<flr_s_Object>();
    FLRObjectInit(o.get(), kKey, 1);
    EXPECT_EQ(o->iMinSide, 65536);
    EXPECT_EQ(o->sCandidateMaskVer.scopeKey, kKey);
    EXPECT_EQ(o->sExtraBuf4.allocMode, 1);
    EXPECT_EQ(o->allocMode, 1);
    // The fill box is a view onto the object's own fields, not a copy: the 9 written through it is
    // read back from the object.
    KTFillBox *box = FLRFillBoxOf(o.get());
    box->iPixelNumber = 9;
    EXPECT_EQ(o->iPixelNumber, 9);
    o->sRowShift.iDataNumber = 4;
    int dummy;
    // The address only serves as a marker. The reset empties the data count but keeps the pointer,
    // so the buffer can be used again.
    o->sRowShift.cpBuf = &dummy;
    o->iAngles[3] = 7;
    FLRObjectReset(o.get());
    EXPECT_EQ(o->iPixelNumber, 0);
    EXPECT_EQ(o->iAngles[3], 0);
    EXPECT_EQ(o->sRowShift.iDataNumber, 0);
    EXPECT_EQ(o->sRowShift.cpBuf, &dummy);   // buffers stay
    flr_s_FillScratch scratch{};
    FLRFillScratchInit(&scratch, kKey, 1);
    EXPECT_EQ(scratch.buffers[8].scopeKey, kKey);
    EXPECT_EQ(scratch.scopeKey, kKey);
}

/* ---- Segment pool ---- */

struct Workspace {
    std::unique_ptr<FLRBandWorkspace> ws = std::make_unique<FLRBandWorkspace>();
    Workspace() {
        *ws = FLRBandWorkspace{};
        // The order matters: clearing the whole structure after this call would wipe the key and
        // mode again, and the records must be linked before segments are added.
        FLRBandWorkspaceInit(ws.get(), kKey, 1);
        FLRSegmentBlockInit(ws->inlineBlock.records, FLR_SEGMENT_BLOCK);
        FLRSegmentPoolReset(ws.get());
    }
    FLRSegment *add(uint8_t kind, int32_t first, int32_t last, uint16_t flags = 0) {
        FLRSegment *s = &ws->inlineBlock.records[ws->inlineBlock.iUsed++];
        s->iUsed = 1;
        s->byKind = kind;
        s->iFirstLine = first;
        s->iLastLine = last;
        s->iLineCount = last - first + 1;
        s->wFlags = flags;
        return s;
    }
};

TEST(FLRSegments, KindListsAndResets) {
    Workspace w;
    EXPECT_EQ(FLRSegmentKindLists(w.ws.get()), KT_NOACTION);
    // pPoolNext links the records in storage order whether used or not. The kind lists run over
    // pListNext, so the two chains are independent.
    EXPECT_EQ(w.ws->inlineBlock.records[5].pPoolNext, &w.ws->inlineBlock.records[6]);
    EXPECT_EQ(w.ws->inlineBlock.records[0].pPoolPrev, nullptr);
    // A kind is compared as a whole after its two low bits are masked off. Kind 20 contains the
    // bit of kind 4 and still joins no list, while 130 becomes 128 and follows f.
    FLRSegment *a = w.add(4, 0, 1), *b = w.add(64, 0, 1), *c = w.add(0, 0, 1), *d = w.add(20, 0, 1);
    FLRSegment *e = w.add(33, 0, 1), *f = w.add(128, 0, 1), *g = w.add(130, 0, 1);
    ASSERT_EQ(FLRSegmentKindLists(w.ws.get()), 0);
    EXPECT_EQ(w.ws->mainList.pHead, a);
    EXPECT_EQ(a->pListNext, e);   // 33 & 0xFC = 32
    EXPECT_EQ(e->pListNext, nullptr);
    EXPECT_EQ(w.ws->thickList.pHead, b);
    EXPECT_EQ(w.ws->veryThickList.pHead, f);
    EXPECT_EQ(f->pListNext, g);
    EXPECT_EQ(w.ws->mainList.pCursor, a);
    (void)c;
    (void)d;   // kinds 0 and 20 are in no list
    FLRSegmentPoolReset(w.ws.get());
    EXPECT_EQ(w.ws->inlineBlock.iUsed, 0);
    EXPECT_EQ(a->byKind, 0);
    EXPECT_EQ(a->pPoolNext, b);   // links survive the reset
    EXPECT_EQ(w.ws->mainList.pHead, nullptr);
}

TEST(FLRSegments, SortByLengthLongestFirst) {
    // Equal lengths do not keep their input order: three segments of 5 lines come out as 2, 0, 1.
    // The table fixes this exact order, so another sorting method would fail here even if its
    // lengths descend correctly.
    struct Case {
        std::vector<int32_t> counts;
        std::vector<int> order;   // indices of the input in the sorted list
    } cases[] = {
        {{5, 5, 5}, {2, 0, 1}},
        {{3, 7}, {1, 0}},
        {{1, 9, 4, 9, 2}, {3, 1, 2, 4, 0}},
        {{6}, {0}},
    };
    for (const auto &c : cases) {
        // The vector gets its full size before the links are set, since growing it later would
        // move the records and leave the links dangling.
        std::vector<FLRSegment> segs(c.counts.size());
        for (size_t i = 0; i < segs.size(); ++i) {
            segs[i] = FLRSegment{};
            segs[i].iLineCount = c.counts[i];
            segs[i].pListNext = i + 1 < segs.size() ? &segs[i + 1] : nullptr;
        }
        FLRSegment *head = &segs[0], *cursor = nullptr;
        ASSERT_EQ(FLRSortSegmentsByLength(&head, &cursor), 0);
        EXPECT_EQ(cursor, head);
        std::vector<int> got;
        // The sort relinks the records and does not move them, so a record's place in the vector
        // is still its input index.
        for (FLRSegment *s = head; s; s = s->pListNext) got.push_back(static_cast<int>(s - segs.data()));
        EXPECT_EQ(got, c.order);
    }
    FLRSegment *none = nullptr;
    EXPECT_EQ(FLRSortSegmentsByLength(&none, nullptr), KT_NOACTION);
}

TEST(FLRSegments, MarkedCoverageOfTheBand) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> marked;
        bool keeps;
    } cases[] = {
        {"49 lines in all", {{0, 24}, {76, 99}}, false},
        {"lines 20 to 69", {{20, 69}}, true},
        {"lines 34 to 83", {{34, 83}}, false},
        {"lines 10 to 59", {{10, 59}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        w.ws->iFirstLine = 0;
        w.ws->iLastLine = 99;
        std::vector<FLRSegment *> segs;
        for (auto [f, l] : c.marked) segs.push_back(w.add(4, f, l, FLR_SEG_REMOVE | FLR_SEG_KEEP_A));
        // Spans the whole band without a mark. If it counted as coverage, the cases that expect
        // the mark to be cleared would fail.
        FLRSegment *plain = w.add(8, 0, 99, 0);
        FLRSegmentKindLists(w.ws.get());
        w.ws->wMode = 0;
        FLRCheckMarkedCoverageIf(w.ws.get());   // only in mode 1
        for (FLRSegment *s : segs) EXPECT_TRUE(s->wFlags & FLR_SEG_REMOVE);
        w.ws->wMode = 1;
        ASSERT_EQ(FLRCheckMarkedCoverageIf(w.ws.get()), 0);
        for (FLRSegment *s : segs) {
            EXPECT_EQ((s->wFlags & FLR_SEG_REMOVE) != 0, c.keeps);
            EXPECT_TRUE(s->wFlags & FLR_SEG_KEEP_A);   // the stay bits stay
        }
        EXPECT_EQ(plain->wFlags, 0);
    }
}

TEST(FLRSegments, Comparators) {
    struct Bin {
        int32_t count, width;
    };
    Bin a{5, 1}, b{9, 0}, c{5, 7};
    EXPECT_GT(FLRCompareFirstDesc(&a, &b), 0);   // more first
    EXPECT_LT(FLRCompareFirstDesc(&b, &a), 0);
    EXPECT_EQ(FLRCompareFirstDesc(&a, &c), 0);   // the width never decides
    struct Fit {
        int64_t score, index;
    };
    Fit f1{10, 0}, f2{90, 1};
    EXPECT_GT(FLRCompareFirstDesc2(&f1, &f2), 0);
    struct Angle {
        int32_t angle, count, sum, largest;
    };
    Angle x{1, 5, 10, 3}, y{2, 5, 10, 3}, z{0, 6, 0, 0}, u{0, 5, 9, 0}, v{0, 5, 10, 4};
    EXPECT_EQ(FLRCompareRecord3Keys(&x, &y), 0);   // field 0 not compared
    EXPECT_GT(FLRCompareRecord3Keys(&x, &z), 0);   // count descending
    EXPECT_GT(FLRCompareRecord3Keys(&x, &u), 0);   // sum ascending
    EXPECT_GT(FLRCompareRecord3Keys(&x, &v), 0);   // largest descending
    // Subtracting the counts would go wrong here: INT32_MIN - INT32_MAX is -4294967295, which
    // wraps to 1 in 32 bits and would put the smaller count first.
    Angle big{0, INT32_MAX, 0, 0}, small{0, INT32_MIN, 0, 0};
    EXPECT_LT(FLRCompareRecord3Keys(&big, &small), 0);   // no overflow on far-apart values
}

}  // namespace
