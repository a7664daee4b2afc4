// Records of the toolkit and the operations on them: centroids, distances,
// rotations and bounds of points; block lists and bounded formatting; the
// node pool, line fit, slope, intersection and the 2x2 eigen problem.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/debug_scope.h"
#include "toolkit/KTLib.h"

namespace {

// Exercises the toolkit's small records and numeric helpers with inputs whose results can be
// worked out by hand, and watches the tracked memory total around them. The fixture notes the
// total before a test and demands it back afterwards. Blocks taken in mode 1 under key_ go with
// that scope, whereas mode 2 and KT_KEY_PLAIN blocks are freed by the test itself. Where a call is
// meant to fail, outputs are often preset to odd values to show that they stay untouched.
constexpr int32_t kSlot = 0;

// Brackets each test with two readings of the tracked total; a block left behind by a test that
// the toolkit does not own makes TearDown fail.
class KTRecordsTest : public ::testing::Test {
protected:
    // The thread nodes of this thread live until a thread or slot release:
    // take them first so that scope releases come back to the baseline.
    void SetUp() override {
        // Read before the thread nodes exist. KTFreeAll removes those nodes as well, so this is
        // the value to return to at the end.
        empty_ = MemoryUsage_GetCurrentTotal();
        for (int32_t slot = 0; slot < KT_SLOT_COUNT; ++slot) KTFree(slot, KTAlloc(slot, nullptr, 1, 0, 0x77));
        baseline_ = MemoryUsage_GetCurrentTotal();
    }
    void TearDown() override {
        KTFreeAll();
        EXPECT_EQ(MemoryUsage_GetCurrentTotal(), empty_);
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so both readings
    // are taken while memory tracking is on.
    qxtest::DebugScope debug_{"kt_records", static_cast<uint32_t>(QXDBG_MEMORY)};
    int32_t empty_ = 0;
    int32_t baseline_ = 0;
    // Differs from the 0x77 used in SetUp, so releasing this scope leaves that one alone.
    const uint64_t key_ = 0x9000;
};

/* ---- Vector records and point geometry ---- */

TEST_F(KTRecordsTest, CentroidOfOnePointTruncatesItsScaledValueTowardZero) {
    const QXPoint p[] = {{-3, 5}};
    KTCentroid c;
    c.scale = 3;   // -3 * 3 = -9 exactly; use a fraction below
    ASSERT_EQ(KTPointsCentroid(p, 1, &c), 0);
    EXPECT_EQ(c.valid, 1);
    EXPECT_EQ(c.scaledX, -9);
    const QXPoint q[] = {{-1, 0}, {0, 1}};   // centroid (-0.5, 0.5)
    KTCentroid d;
    d.scale = 3;
    ASSERT_EQ(KTPointsCentroid(q, 2, &d), 0);
    EXPECT_EQ(d.scaledX, -1);   // -1.5 truncates toward zero
    EXPECT_EQ(d.scaledY, 1);
    KTCentroid e;
    // With no points there is no mean; the call fails and the record stays marked as not valid.
    EXPECT_EQ(KTPointsCentroid(q, 0, &e), KT_PARAERROR);
    EXPECT_EQ(e.valid, 0);
}

TEST_F(KTRecordsTest, DistancesUseAGivenCentroidScaleAndReuseTheBuffer) {
    const QXPoint p[] = {{3, 4}, {0, 0}, {-6, 8}};
    KTCentroid origin;
    // The true mean of the points is (-1, 4). Distances of 5 for (3, 4) and 10 for (-6, 8) can
    // only come from the origin, so the given centre was not recomputed.
    origin.valid = 1;   // a valid centroid of other points is used unchanged
    KTVectorF64 out;
    out.allocMode = 1;
    out.scopeKey = key_;
    ASSERT_EQ(KTPointsDistances(kSlot, p, 3, &origin, &out), 0);
    EXPECT_EQ(out.iDataNumber, 3);
    EXPECT_DOUBLE_EQ(out.as<double>()[0], 5.0);
    EXPECT_DOUBLE_EQ(out.as<double>()[2], 10.0);
    // The stored values are multiplied by the scale: 5 becomes 10.
    out.scale = 2.0;
    void *buf = out.cpBuf;
    ASSERT_EQ(KTPointsDistances(kSlot, p, 1, &origin, &out), 0);
    // There is already room for three values, so one value goes into the same block.
    EXPECT_EQ(out.cpBuf, buf);
    EXPECT_EQ(out.iDataNumber, 1);
    EXPECT_DOUBLE_EQ(out.as<double>()[0], 10.0);
    EXPECT_DOUBLE_EQ(out.as<double>()[2], 10.0);   // beyond the count: unchanged
    // Zero points is a harmless no-op with its own code; a negative count is an error.
    EXPECT_EQ(KTPointsDistances(kSlot, p, 0, &origin, &out), KT_NOACTION);
    EXPECT_EQ(KTPointsDistances(kSlot, p, -1, &origin, &out), KT_PARAERROR);
    KTFreeScope(kSlot, key_);
}

TEST_F(KTRecordsTest, IntegerDistancesDoNotOverflowOnLargeScaledCoordinates) {
    // 60000 * 128 and its square are far past 32 bits.
    const QXPoint p[] = {{60000, 0}, {-60000, 0}};
    KTCentroid c;
    KTVectorI32 out;
    // The scale is set on the output vector, and the call passes it on to the centroid record.
    out.scale = 128;
    out.allocMode = 2;
    ASSERT_EQ(KTPointsDistancesI32(kSlot, p, 2, &c, &out), 0);
    EXPECT_EQ(c.scale, 128);
    // The centre is (0, 0), so each distance is 7,680,000. That fits the 32-bit result, but its
    // square, about 5.9e13, does not, so the intermediate steps need a wider type.
    EXPECT_EQ(out.as<int32_t>()[0], 60000 * 128);
    EXPECT_EQ(out.as<int32_t>()[1], 60000 * 128);
    FreeMemory(out.cpBuf);
}

TEST_F(KTRecordsTest, DistancesToArrayRecomputeAHalfMarkedCentre) {
    const QXPoint p[] = {{0, 0}, {2, 0}};
    // A single coordinate of -1 is enough to have the whole centre recomputed: 5.0 is discarded
    // too, and the mean (1, 0) is written back.
    double centre[2] = {-1.0, 5.0};
    double *out = nullptr;
    ASSERT_EQ(KTPointsDistancesToArray(kSlot, p, 2, centre, &out, key_), 0);
    EXPECT_DOUBLE_EQ(centre[0], 1.0);
    EXPECT_DOUBLE_EQ(centre[1], 0.0);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    KTFreeScope(kSlot, key_);
}

TEST_F(KTRecordsTest, RotationTurnsClockwiseOnThePageAndBoundsCoverThePoints) {
    const QXPoint p[] = {{1, 0}, {0, 1}};
    struct Case {
        double angle;
        // With y growing downward, 90 degrees takes (1, 0) to (0, 1) and (0, 1) to (-1, 0). The
        // result holds x and y in turn, and the rotation is about the origin.
        double x0, y0, x1, y1;
    } cases[] = {{90, 0, 1, -1, 0}, {0, 1, 0, 0, 1}, {180, -1, 0, 0, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        double *out = nullptr;
        ASSERT_EQ(KTRotatePoints(kSlot, p, 2, c.angle, &out, KT_KEY_PLAIN), 0);
        // A tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
        // floating point.
        EXPECT_NEAR(out[0], c.x0, 1e-12);
        EXPECT_NEAR(out[1], c.y0, 1e-12);
        EXPECT_NEAR(out[2], c.x1, 1e-12);
        EXPECT_NEAR(out[3], c.y1, 1e-12);
        FreeMemory(out);
    }
    // Three x, y pairs: (2, 3), (-1, 7) and (5, -4). The results come back with the y limits ahead
    // of the x limits, which is easy to swap by mistake.
    const double pts[] = {2, 3, -1, 7, 5, -4};
    double minY, maxY, minX, maxX;
    ASSERT_EQ(KTPointsBoundsF64(pts, 1, &minY, &maxY, &minX, &maxX), 0);
    EXPECT_EQ(minX, 2);
    EXPECT_EQ(maxX, 2);
    EXPECT_EQ(minY, 3);
    EXPECT_EQ(maxY, 3);
    ASSERT_EQ(KTPointsBoundsF64(pts, 3, &minY, &maxY, &minX, &maxX), 0);
    EXPECT_EQ(minX, -1);
    EXPECT_EQ(maxX, 5);
    EXPECT_EQ(minY, -4);
    EXPECT_EQ(maxY, 7);
    EXPECT_EQ(KTPointsBoundsF64(pts, 0, &minY, &maxY, &minX, &maxX), KT_PARAERROR);
}

/* ---- Block lists and formatting ---- */

TEST_F(KTRecordsTest, BlockListUsesItsHeaderFirstThenBlocksOfTenAndReusesThemAfterReset) {
    KTBlockList list;
    KTBlockListInit(&list, key_, 1);
    const int32_t before = MemoryUsage_GetCurrentTotal();
    KTBlockItem *items[25];
    for (int i = 0; i < 10; ++i) {
        // Starts at 1 so that the check afterwards proves success writes a 0.
        int32_t err = 1;
        items[i] = KTBlockListAdd(kSlot, &list, 2, 0, &err);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(items[i], &list.firstItems[i]);
    }
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), before);   // nothing allocated yet
    // The error pointer may be null. These 15 items no longer fit into the header, so memory has
    // to grow.
    for (int i = 10; i < 25; ++i) items[i] = KTBlockListAdd(kSlot, &list, 2, 0, nullptr);
    EXPECT_GT(MemoryUsage_GetCurrentTotal(), before);
    EXPECT_EQ(list.iItemNumber, 25u);
    int n = 0;
    // Following next from the first item must cross from the header into the added blocks without
    // a gap and in the order of adding.
    for (KTBlockItem *it = list.pFirstItem; it; it = it->next) EXPECT_EQ(it, items[n++]);
    EXPECT_EQ(n, 25);

    // Dirties an item in an added block; when it is handed out again after the reset, its payload
    // has to start with 0.
    memset(items[12]->payload, 0xEE, 8);
    const int32_t grown = MemoryUsage_GetCurrentTotal();
    // Reset only rewinds the list: the blocks stay allocated and come out again at the same
    // addresses and in the same order.
    KTBlockListReset(&list);
    for (int i = 0; i < 25; ++i) {
        KTBlockItem *it = KTBlockListAdd(kSlot, &list, 2, 0, nullptr);
        EXPECT_EQ(it, items[i]);
        EXPECT_EQ(it->payload[0], 0);
    }
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), grown);   // the same blocks again
    KTFreeScope(kSlot, key_);
}

TEST_F(KTRecordsTest, BlockListFailuresLeaveTheChainAlone) {
    struct Case {
        const char *what;
        uint32_t state;
        int32_t mode;
        // Size mode 1 takes the block size from count, so a count of 0 is refused there, while
        // size mode 2 ignores that 0.
        int32_t sizeMode, count;
        int32_t err;
    } cases[] = {
        {"not ready", 0, 1, 2, 0, KT_NOTREADY},
        {"count 0 with block-size mode 1", 1, 1, 1, 0, KT_PARAERROR},
        {"allocation mode neither 1 nor 2", 1, 3, 2, 0, KT_INVALIDDATA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KTBlockList list;
        KTBlockListInit(&list, key_, c.mode);
        // The first ten items come out of the header and need no allocation, so they succeed even
        // with the invalid mode 3. The eleventh is the first that has to allocate.
        for (int i = 0; i < 10; ++i) KTBlockListAdd(kSlot, &list, 2, 0, nullptr);
        // Set only after the ten items are in, because an unready list would refuse them as well.
        list.iState = c.state;
        int32_t err = 0;
        EXPECT_EQ(KTBlockListAdd(kSlot, &list, c.sizeMode, c.count, &err), nullptr);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(list.iItemNumber, 10u);
        // Count and last item must both be unchanged, otherwise a later add would link behind an
        // item that was never made.
        EXPECT_EQ(list.pLastItem, &list.firstItems[9]);
    }
}

TEST_F(KTRecordsTest, BlockListFreeBlocksReturnsEveryAddedBlockToItsAllocator) {
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        KTFree(kSlot, KTAlloc(kSlot, nullptr, 1, 0, key_));   // the scope node stays
        const int32_t before = MemoryUsage_GetCurrentTotal();
        KTBlockList list;
        KTBlockListInit(&list, key_, mode);
        // Blocks of four: 35 items less the ten in the header leave 25, which takes seven blocks.
        for (int i = 0; i < 35; ++i) ASSERT_NE(KTBlockListAdd(kSlot, &list, 1, 4, nullptr), nullptr);
        // Gives the blocks back without a scope release, in either mode, and leaves the list ready
        // for use. It returns 1 here, not the 0 that many other calls use for success.
        EXPECT_EQ(KTBlockListReinit(kSlot, &list, key_, mode), 1);
        EXPECT_EQ(MemoryUsage_GetCurrentTotal(), before);
        EXPECT_EQ(list.iItemNumber, 0u);
        EXPECT_EQ(KTBlockListAdd(kSlot, &list, 2, 0, nullptr), &list.firstItems[0]);
    }
}

TEST_F(KTRecordsTest, FormatStringDoublesPercentSignsWithinTheSize) {
    struct Case {
        // The size includes the terminator, and a doubled percent sign is written whole or not at
        // all. "a%b" in 4 gives "a%%"; in 3 the pair no longer fits and only "a" remains.
        size_t size;
        const char *text;
        const char *want;
    } cases[] = {
        {4, "a%b", "a%%"},  {3, "a%b", "a"},        {16, "a%b", "a%%b"}, {1, "abc", ""},
        {16, "", ""},       {5, "abcdefg", "abcd"}, {6, "%%", "%%%%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char dst[32];
        // The buffer is larger than any size in the table, so the byte just past the size can be
        // read and must still be 'x'.
        memset(dst, 'x', sizeof dst);
        ASSERT_EQ(KTFormatString(dst, c.size, "%s", c.text), dst);
        EXPECT_STREQ(dst, c.want);
        EXPECT_EQ(dst[c.size], 'x');   // never past the size
    }
    char d[4];
    // With size 0 there is no room even for the terminator, and the result is null instead of dst.
    EXPECT_EQ(KTFormatString(d, 0, "%s", "a"), nullptr);
    char name[64];
    KTFormatString(name, sizeof name, "%s_Result.tif", "page");
    EXPECT_STREQ(name, "page_Result.tif");
    wchar_t w[8];
    // The size counts wide characters, not bytes: 'a', two percent signs and the terminator make
    // exactly 4.
    ASSERT_EQ(KTFormatStringW(w, 4, L"%ls", L"a%b"), w);
    EXPECT_EQ(std::wstring(w), L"a%%");
}

TEST_F(KTRecordsTest, PointListsFromArraysAndBack) {
    EXPECT_EQ(KTPointListFromArray(nullptr, 0), nullptr);
    const QXPoint p[] = {{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(KTPointListFromArray(p, 0), nullptr);
    QXPointNode *list = KTPointListFromArray(p, 3);
    ASSERT_NE(list, nullptr);
    int i = 0;
    for (QXPointNode *n = list; n; n = n->next, ++i) {
        EXPECT_EQ(n->x, p[i].x);
        EXPECT_EQ(n->y, p[i].y);
    }
    EXPECT_EQ(i, 3);
    // Takes the address of the head so that it can set it to null, leaving no pointer to freed
    // nodes.
    KTPointListFree(&list);
    EXPECT_EQ(list, nullptr);
}

/* ---- Resources and line geometry ---- */

TEST_F(KTRecordsTest, LineFitCases) {
    struct Case {
        const char *what;
        std::vector<QXPoint> pts;
        int32_t mode;
        int32_t result;
        // The line is a*x + b*y + c = 0. For y = 2x + 1 that gives -2, 1, -1; the x of y fit with
        // mean x 1/3 gives 1, 0, -1/3.
        double a, b, c;
        // A value of -1 means that the quality is not checked for this row.
        int64_t quality;
    } cases[] = {
        {"y of x", {{0, 1}, {1, 3}, {2, 5}}, 2, 0, -2, 1, -1, 100},
        {"one x gives the vertical line", {{4, 0}, {4, 1}, {4, 9}}, 3, 0, 1, 0, -4, 100},
        {"one y gives the horizontal line", {{0, 7}, {3, 7}, {9, 7}}, 3, 0, 0, 1, -7, 100},
        {"identical points", {{2, 2}, {2, 2}}, 3, KT_FITFAILED, 0, 0, 0, 0},
        {"one point", {{2, 2}}, 2, KT_FITFAILED, 0, 0, 0, 0},
        {"unknown mode", {{0, 0}, {1, 1}}, 4, KT_FITFAILED, 0, 0, 0, 0},
        {"x of y on a vertical run", {{0, 0}, {1, 10}, {0, 20}}, 1, 0, 1, 0, -1.0 / 3, 98},
        // Coordinates past 46340: their products need 64 bits.
        {"large coordinates", {{100000, 100001}, {200000, 200001}, {300000, 300001}}, 2, 0, -1, 1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 99 is none of the expected coefficients, so a failed fit that still wrote a would be
        // noticed.
        double a = 99, b = 99, cc = 99;
        int64_t q = -1;
        ASSERT_EQ(KTLineFit(c.pts.data(), static_cast<int32_t>(c.pts.size()), &a, &b, &cc, c.mode, &q), c.result);
        if (c.result != 0) {
            EXPECT_EQ(a, 99);   // nothing written on failure
            continue;
        }
        EXPECT_NEAR(a, c.a, 1e-6);
        EXPECT_NEAR(b, c.b, 1e-6);
        EXPECT_NEAR(cc, c.c, 1e-3);
        if (c.quality >= 0) EXPECT_EQ(q, c.quality);
    }
    double angle = 0;
    // Takes a and b of the line equation: the slope is -a / b = 2, whose angle is 63.43 degrees.
    // With b = 0 the line is vertical and the angle is 90.
    ASSERT_EQ(KTSlopeAngle(-2, 1, &angle), 0);
    EXPECT_NEAR(angle, 63.43494882, 1e-6);
    KTSlopeAngle(1, 0, &angle);
    EXPECT_EQ(angle, 90.0);
    KTSlopeAngle(-1, 1, &angle);
    EXPECT_NEAR(angle, 45.0, 1e-12);
    EXPECT_EQ(KTSlopeAngle(1, 1, nullptr), KT_PARAERROR);
}

TEST_F(KTRecordsTest, IntersectionMaximaAndEigenProblems) {
    double out[2] = {7, 7};
    EXPECT_EQ(KTLineIntersect({0, 0}, {1, 1}, {0, 1}, {1, 2}, out), KT_INVALIDDATA);   // parallel
    EXPECT_EQ(out[0], 7);
    // The first pair only spans x from 0 to 1, yet the crossing at (5, 0) is found: the points
    // define endless lines, not segments.
    ASSERT_EQ(KTLineIntersect({0, 0}, {1, 0}, {5, -3}, {5, 3}, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 5);
    EXPECT_DOUBLE_EQ(out[1], 0);

    const int32_t v[] = {3, -1, 9, 2};
    int32_t err = 1;
    EXPECT_EQ(KTArrayMax(v, 4, &err), 9);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(KTArrayMax(v, 0, &err), KT_PARAERROR);
    KTVector vec;
    vec.cpBuf = const_cast<int32_t *>(v);
    // Capacity is in bytes, iDataNumber in elements. With a count of 2 only 3 and -1 are looked
    // at, so the 9 behind them does not show.
    vec.capacity = sizeof v;
    vec.iDataNumber = 0;
    // The return value carries either a maximum or a result code, so a caller needs err to tell
    // the two apart.
    EXPECT_EQ(KTVectorMax(&vec, &err), KT_INVALIDDATA);
    EXPECT_EQ(err, KT_INVALIDDATA);
    vec.iDataNumber = 2;
    EXPECT_EQ(KTVectorMax(&vec, &err), 3);

    const double m[4] = {2, 1, 1, 2};
    double l1, l2, e1[2], e2[2];
    // Trace 4 and determinant 3 give the roots 3 and 1; the larger one comes first.
    ASSERT_EQ(KTSymEigenValues2x2(m, &l1, &l2), 0);
    EXPECT_DOUBLE_EQ(l1, 3);
    EXPECT_DOUBLE_EQ(l2, 1);
    ASSERT_EQ(KTSymEigenVectors2x2(m, l1, l2, e1, e2), 0);
    EXPECT_NEAR(e1[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(e1[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(e2[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(e2[1], -std::sqrt(0.5), 1e-12);
    const double diag[4] = {1, 0, 0, 4};
    // With zeros off the diagonal the vectors are the axes themselves. The larger eigenvalue
    // belongs to the second axis here, so e1 is (0, 1) and e2 is (1, 0).
    KTSymEigenVectors2x2(diag, 4, 1, e1, e2);
    EXPECT_EQ(e1[1], 1);
    EXPECT_EQ(e2[0], 1);
    // 2 and 3 differ, so the matrix is not symmetric and is refused.
    const double bad[4] = {1, 2, 3, 4};
    EXPECT_EQ(KTSymEigenValues2x2(bad, &l1, &l2), KT_PARAERROR);
}

TEST_F(KTRecordsTest, NodePoolTakesChainsGrowsAndTakesThemBack) {
    // Items of 16 bytes chained through the pointer at byte 8.
    KTNodePool *pool = KTNodePoolCreate(kSlot, 4, 16, 8);
    ASSERT_NE(pool, nullptr);
    uint32_t taken = 0;
    auto *first = static_cast<uint8_t *>(KTNodePoolTake(kSlot, pool, 3, 10, &taken));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(taken, 3u);
    int chain = 0;
    // The chain has to end with null at its third item, or this walk would run on into nodes still
    // in the pool.
    for (uint8_t *p = first; p; p = *reinterpret_cast<uint8_t **>(p + 8)) ++chain;
    EXPECT_EQ(chain, 3);
    // Read before the next take: it is the one node left of the four, and the second chain must
    // begin with it.
    KTPoolNode *oldFree = pool->firstFree;
    auto *second = static_cast<uint8_t *>(KTNodePoolTake(kSlot, pool, 2, 10, &taken));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->capacity, 14u);   // grown by 10 since 2 < 1 + 10
    // An item lies directly behind its node header, so item and node addresses differ by
    // sizeof(KTPoolNode).
    EXPECT_EQ(second, reinterpret_cast<uint8_t *>(oldFree) + sizeof(KTPoolNode));   // the old free node first
    EXPECT_EQ(pool->used, 5u);
    int32_t back = 0;
    // A count of -1 returns the chain up to its end, 3 items here, which lowers used from 5 to 2.
    // Other negative counts are refused.
    ASSERT_EQ(KTNodePoolReturn(pool, first, -1, &back), 0);
    EXPECT_EQ(back, 3);
    EXPECT_EQ(pool->used, 2u);
    EXPECT_EQ(KTNodePoolReturn(pool, second, -2, &back), KT_PARAERROR);
    EXPECT_EQ(KTNodePoolReturn(pool, second, 5, &back), KT_PARAERROR);   // chain shorter than 5
    // Every node is still on the list exactly once.
    uint32_t nodes = 0;
    for (KTPoolNode *n = pool->first; n; n = n->next) ++nodes;
    EXPECT_EQ(nodes, pool->capacity);
    // The second chain is still out at this point; the pool can be destroyed without its items
    // having been returned.
    EXPECT_EQ(KTNodePoolDestroy(pool), 0);
    EXPECT_EQ(KTNodePoolDestroy(nullptr), 0);
}

TEST_F(KTRecordsTest, CopiesOfImagesAndBuffersGrowByTheirMode) {
    uint8_t pixels[12];
    for (int i = 0; i < 12; ++i) pixels[i] = static_cast<uint8_t>(i);
    KTImage src;
    src.data = pixels;
    src.width = 3;
    src.height = 3;
    src.bytesPerLine = 4;
    src.bpp = 8;
    src.xres = 300;
    KTImageEx dst;
    dst.allocMode = 1;
    dst.scopeKey = key_;
    ASSERT_EQ(KTImageCopy(kSlot, &src, &dst), 0);
    // Lines are 4 bytes for 3 pixels, so 4 * 3 = 12 bytes are compared, the padding byte of each
    // line included.
    EXPECT_EQ(memcmp(dst.data, pixels, 12), 0);
    EXPECT_EQ(dst.xres, 300);
    // The destination keeps its own allocation mode; only the picture's description and pixels
    // come from the source.
    EXPECT_EQ(dst.allocMode, 1);
    uint8_t *copy = nullptr;
    ASSERT_EQ(KTBufferCopy(kSlot, pixels, 12, &copy, 1, KT_KEY_PLAIN), 0);
    EXPECT_EQ(memcmp(copy, pixels, 12), 0);
    // Mode 3 is refused and copy still points to the first block, which is why it can be freed
    // just below.
    EXPECT_EQ(KTBufferCopy(kSlot, pixels, 12, &copy, 3, KT_KEY_PLAIN), KT_PARAERROR);
    FreeMemory(copy);
    KTFreeScope(kSlot, key_);
}

}  // namespace
