// The chunked pool and the pooled contour finder.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

// Exercises a chunked bump allocator and a contour tracer through their public calls. The pool
// test carries one pool from step to step, so each expectation rests on the chunks and counts left
// by the calls before it. The contour test writes small masks as text, traces them into one list
// that is used again for each mask, and compares point order, boxes, drawing and removal.
TEST(ChunkPools, BumpReleaseReuse) {
    ChunkPool pool;
    PoolInit(&pool, 131072);
    void *big = PoolAlloc(&pool, 131072);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool.first->capacity, 131072);
    void *a = PoolAlloc(&pool, 64);   // the full chunk cannot serve it (strictly less)
    ASSERT_NE(a, nullptr);
    EXPECT_NE(pool.first, pool.last);
    // A request above the chunk size of 131072 gets a chunk of just its own size, appended at the
    // end.
    void *huge = PoolAlloc(&pool, 200000);
    EXPECT_EQ(pool.last->capacity, 200000);
    (void)huge;
    PoolRelease(&pool, big);
    EXPECT_EQ(pool.first->used, 0);
    void *again = PoolAlloc(&pool, 64);   // the last chunk is full, the first is empty again
    EXPECT_EQ(again, big);
    PoolRelease(&pool, again);
    PoolRelease(&pool, again);   // refs are 0: nothing more happens
    EXPECT_EQ(pool.first->refs, 0);
    PoolRelease(&pool, nullptr);
    PoolReset(&pool);
    EXPECT_EQ(pool.last->used, 0);
    PoolFree(&pool);
    EXPECT_EQ(pool.first, nullptr);
    ChunkPool def;
    PoolInit(&def, 0);
    EXPECT_EQ(def.chunkSize, 26214400);
}

// Joins the rows with no padding, so they must all have the same length, which is the width passed
// to the finder.
std::vector<uint8_t> MaskOf(const std::vector<std::string> &rows) {
    std::vector<uint8_t> m;
    for (const auto &r : rows)
        for (char c : r) m.push_back(c == '#' ? 1 : 0);
    return m;
}

std::vector<std::pair<int, int>> Points(const ContourNode *n) {
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < n->nPointNum; ++i) p.emplace_back(n->pPoints[i].x, n->pPoints[i].y);
    return p;
}

TEST(ContourLists, EdgesRingsAndBits) {
    ContourList list;
    ASSERT_EQ(InitContourList(&list, 0, 0, 0), 0);
    auto full = MaskOf({"##", "##"});
    ASSERT_EQ(FindContourList(full.data(), 2, 2, 1, &list), 0);
    ASSERT_EQ(list.nOuterNum, 1);
    EXPECT_EQ(Points(list.pOuterHead), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    auto ring = MaskOf({".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."});
    ASSERT_EQ(FindContourList(ring.data(), 7, 7, 1, &list), 0);
    ASSERT_EQ(list.nOuterNum, 1);
    EXPECT_EQ(list.pOuterHead->nPointNum, 16);
    ASSERT_EQ(list.nInnerNum, 1);
    // The inner contour runs over object pixels around the hole, down the left side first.
    // Diagonal steps pass by the four corners such as (1, 1), which leaves 16 - 4 = 12 points.
    EXPECT_EQ(Points(list.pInnerHead), (std::vector<std::pair<int, int>>{
                                           {2, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}, {5, 4}, {5, 3}, {5, 2}, {4, 1}, {3, 1}}));
    UpdateContourBoxes(&list);
    EXPECT_EQ(list.pOuterHead->nWidth, 5);
    EXPECT_EQ(list.pOuterHead->nCenterX, 3);
    std::vector<uint8_t> zeros(9, 0);
    ASSERT_EQ(FindContourList(zeros.data(), 3, 3, 0, &list), 0);   // byBit 0: zero pixels are objects
    ASSERT_EQ(list.nOuterNum, 1);
    EXPECT_EQ(list.pOuterHead->nPointNum, 8);
    std::vector<uint8_t> ones(9, 1);
    // byBit is a mask: the value 1 has bit 2 clear, so no pixel is an object.
    ASSERT_EQ(FindContourList(ones.data(), 3, 3, 2, &list), 0);
    EXPECT_EQ(list.nOuterNum + list.nInnerNum, 0);
    // Nodes removed and drawn.
    ASSERT_EQ(FindContourList(ring.data(), 7, 7, 1, &list), 0);
    std::vector<uint8_t> img(7 * 7 * 3, 0);
    DrawContourList(img.data(), 7, 7, 1, 0, 0, 0, 2, 0, &list);
    EXPECT_EQ(img[(1 * 7 + 1) * 3], 1);
    EXPECT_EQ(img[(1 * 7 + 2) * 3 + 1], 2);
    RemoveContourNode(list.pInnerHead, &list);
    EXPECT_EQ(list.nInnerNum, 0);
    EXPECT_EQ(list.pInnerTail, nullptr);
    FreeContourList(&list);
}

}  // namespace
