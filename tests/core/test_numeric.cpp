// Numeric helpers: one-block matrices, row-pointer views, trigonometry in
// degrees, comparators and centroids.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

namespace {

// Counts the bytes the helpers take from the caller-visible allocator.
class Counted : public ::testing::Test {
protected:
    // The tests share the tracker, so its counts are reset before memory tracking is switched on.
    // TearDown switches tracking off first and then resets, leaving nothing for the next test to
    // inherit.
    void SetUp() override {
        MemoryUsage_Clear();
        MemoryUsage_Init();
        SetDebugLevelAndPath(QXDBG_MEMORY, "");
    }
    void TearDown() override {
        SetDebugLevelAndPath(0, "");
        MemoryUsage_Clear();
        MemoryUsage_Init();
    }
    // Bytes held, without the tracker's 24 per block.
    static int32_t Held(int blocks) { return MemoryUsage_GetCurrentTotal() - 24 * blocks; }
};

}  // namespace

TEST_F(Counted, MatrixIsOneZeroedBlock) {
    uint8_t **m = nullptr;
    ASSERT_EQ(AllocMatrixU8(3, 5, &m), 1);
    // Three 8-byte pointers take 24 bytes and 3 x 5 elements take 15. Held(1) subtracts the
    // overhead of a single block, so a second allocation would break the sum.
    EXPECT_EQ(Held(1), 39);   // 3 row pointers and 15 bytes
    const auto *base = reinterpret_cast<uint8_t *>(m);
    // The rows follow the pointer table without gaps, at byte offsets 24, 29 and 34. This is what
    // lets the next loop walk all 15 elements through m[0].
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m[r] - base, 24 + 5 * r);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(m[0][i], 0);
    EXPECT_EQ(FreeMatrixU8(&m), 1);
    EXPECT_EQ(Held(0), 0);

    int64_t **w = nullptr;
    ASSERT_EQ(AllocMatrix64(2, 3, &w), 1);
    EXPECT_EQ(Held(1), 2 * 8 + 6 * 8);
    // The table of two pointers takes 16 bytes and row 0 takes three 8-byte elements, so row 1
    // starts at byte 40.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(w[1]) - reinterpret_cast<uint8_t *>(w), 16 + 24);
    // This is the last element, bytes 56 to 63 of the 64-byte block.
    w[1][2] = -1;
    FreeMatrix64(&w);

    int32_t **q = nullptr;
    ASSERT_EQ(AllocMatrix32(4, 1, &q), 1);
    EXPECT_EQ(Held(1), 4 * 8 + 4 * 4);
    // Table and elements are one block, so freeing the table pointer releases both.
    FreeMemory(q);
}

TEST_F(Counted, VectorsAndRefusedSizes) {
    int32_t *v = nullptr;
    ASSERT_EQ(AllocVector32(10, &v), 1);
    EXPECT_EQ(Held(1), 40);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], 0);
    FreeVector32(&v);
    int64_t *l = nullptr;
    ASSERT_EQ(AllocLongVector(3, &l), 1);
    EXPECT_EQ(Held(1), 24);
    FreeLongVector(&l);

    // Sizes that do not fit are refused and leave the output alone.
    int64_t *untouched = reinterpret_cast<int64_t *>(0x1);
    // 2^61 elements of 8 bytes are 2^64 bytes, which wraps to 0 in 64 bits; the element count has
    // to be checked before multiplying.
    EXPECT_EQ(AllocVector64(INT64_C(1) << 61, &untouched), 0);
    EXPECT_EQ(AllocVector64(-1, &untouched), 0);
    int64_t **mat = reinterpret_cast<int64_t **>(0x1);
    // Each dimension is harmless alone, but 2^31 x 2^31 elements of 8 bytes come to 2^65.
    EXPECT_EQ(AllocMatrix64(INT64_C(1) << 31, INT64_C(1) << 31, &mat), 0);
    // The address 0x1 is only a marker for comparison and is never dereferenced.
    EXPECT_EQ(untouched, reinterpret_cast<int64_t *>(0x1));
    EXPECT_EQ(mat, reinterpret_cast<int64_t **>(0x1));
    EXPECT_EQ(Held(0), 0);
}

TEST_F(Counted, SubMatrixViewsPointIntoTheImage) {
    std::vector<uint8_t> image(100);
    uint8_t **view = nullptr;
    ASSERT_EQ(MakeSubMatrixU8(image.data(), 10, 10, &view, 4, 4, 0, 2, 3), 1);
    // The view starts at row 2, column 3 of an image 10 wide: 2 * 10 + 3 = 23. Its fourth row lies
    // three image rows further, at 53.
    EXPECT_EQ(view[0] - image.data(), 23);
    EXPECT_EQ(view[3] - image.data(), 53);
    EXPECT_EQ(Held(1), 4 * 8);   // the table only
    // This releases the pointer table; the pixels belong to the vector, which must outlive the
    // view.
    FreeMatrixU8(&view);

    uint8_t **none = nullptr;
    // A 20 x 20 view does not fit into a 10 x 10 image, so the call answers 0 and leaves the
    // pointer null.
    EXPECT_EQ(MakeSubMatrixU8(image.data(), 10, 10, &none, 20, 20, 0, 0, 0), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Held(0), 0);   // nothing allocated

    std::vector<int64_t> wide(12);
    int64_t **v64 = nullptr;
    ASSERT_EQ(MakeSubMatrix64(wide.data(), 3, 4, &v64, 2, 2, 0, 1, 2), 1);
    // Row 1 of the view is row 2 of the source, and the offset counts elements, not bytes: 2 * 4 +
    // 2 = 10.
    EXPECT_EQ(v64[1] - wide.data(), 2 * 4 + 2);
    FreeMemory(v64);
}

TEST(Numeric, TrigonometryInDegrees) {
    // Converting degrees to radians rounds, so these are compared with a tolerance; 0 degrees
    // converts exactly.
    EXPECT_NEAR(CosDeg(60), 0.5, 1e-12);
    EXPECT_NEAR(SinDeg(30), 0.5, 1e-12);
    EXPECT_NEAR(TanDeg(45), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(CosDeg(0), 1.0);
}

TEST(Numeric, Comparators) {
    const int32_t a = 3, b = 7, c = 3;
    // a and c are separate variables with equal values, so 0 here means that values are compared,
    // not addresses.
    EXPECT_EQ(CompareIntAsc(&a, &c), 0);
    EXPECT_EQ(CompareIntAsc(&c, &a), 0);
    EXPECT_EQ(CompareIntAsc(&a, &b), -1);
    EXPECT_EQ(CompareIntAsc(&b, &a), 1);
    EXPECT_EQ(CompareIntDesc(&a, &b), 1);
    EXPECT_EQ(CompareIntDesc(&b, &a), -1);
    const uint8_t x = 200, y = 10;
    // Read as signed bytes, 200 would be -56 and sort below 10; the expected 1 requires an
    // unsigned comparison.
    EXPECT_EQ(CompareU8Asc(&x, &y), 1);
    EXPECT_EQ(CompareU8Desc(&x, &y), -1);
    const double p = 0.5, q = 1.5;
    EXPECT_EQ(CompareDoubleAsc(&p, &q), -1);
    EXPECT_EQ(CompareDoubleDesc(&p, &q), 1);
    EXPECT_EQ(CompareDoubleAsc(&p, &p), 0);

    std::vector<int32_t> lengths = {5, -2, 9, 0, 5};
    // The comparators have the signature qsort expects. The repeated 5 makes the sort handle an
    // equal pair.
    qsort(lengths.data(), lengths.size(), sizeof(int32_t), CompareIntAsc);
    EXPECT_EQ(lengths, (std::vector<int32_t>{-2, 0, 5, 5, 9}));
    std::vector<double> d = {0.1, 3.0, -1.0};
    qsort(d.data(), d.size(), sizeof(double), CompareDoubleDesc);
    EXPECT_EQ(d, (std::vector<double>{3.0, 0.1, -1.0}));

    EXPECT_EQ(Max3(-5, 12, 3), 12);
    EXPECT_EQ(Min3(-5, 12, 3), -5);
}

TEST(Numeric, Centroids) {
    const QXPoint points[] = {{0, 0}, {3, 1}};
    double mean[2] = {-1, -1};
    // On success the return value is the number of points averaged, here 2, with means 3 / 2 and 1
    // / 2.
    EXPECT_EQ(ArrayCentroid(points, 2, mean), 2);
    EXPECT_DOUBLE_EQ(mean[0], 1.5);
    EXPECT_DOUBLE_EQ(mean[1], 0.5);

    // The list is built back to front because the first node needs the address of the second.
    QXPointNode second{3, 1, nullptr};
    QXPointNode first{0, 0, &second};
    int32_t imean[2] = {-1, -1};
    EXPECT_EQ(ListMeanInt(&first, imean), 2);
    EXPECT_EQ(imean[0], 1);   // truncating division
    EXPECT_EQ(imean[1], 0);
    double lmean[2];
    EXPECT_EQ(ListCentroid(&first, lmean), 2);
    EXPECT_DOUBLE_EQ(lmean[0], 1.5);

    double untouched[2] = {9, 9};
    // A count of zero would mean dividing by zero, so it is refused, and the output keeps its 9.
    EXPECT_EQ(ArrayCentroid(points, 0, untouched), QS_ILLEGALDATA);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(ArrayCentroid(nullptr, 2, untouched), QS_BADPOINTER);
    EXPECT_EQ(ListMeanInt(nullptr, imean), QS_BADPOINTER);
    EXPECT_EQ(ListCentroid(&first, nullptr), QS_BADPOINTER);
}
