// The working-memory holder: zero fill, refused sizes, growth that keeps the
// contents, release of ownership, and that the tracker sees every block.
#include <limits>

#include <gtest/gtest.h>

#include "core/QXBlock.h"

namespace {

// The tests run QXBlock through construction, growth, release and moves, and check each step
// against the memory tracker's counters. SetUp empties the tracker before it turns memory tracking
// on, and TearDown turns it off and empties it again, so each test counts from zero. Blocks of the
// default kind show in the internal counter and in the total, while kCaller blocks show in the
// total alone. Both counters must be back at zero once the owners are gone.
class BlockTracked : public ::testing::Test {
protected:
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
};

TEST_F(BlockTracked, ZeroFilledTrackedAndReleasedOnScopeExit) {
    {
        // The inner scope makes the destructor run before the counters are read again. The size is
        // 100 x 37 = 3700, and the tracked amount has to be larger than that, not equal.
        QXBlock b(qxMulSize(100, 37));
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(b.size(), 3700u);
        for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b.get()[i], 0) << i;
        EXPECT_GT(MemoryUsage_GetCurrentInternal(), 3700);
    }
    EXPECT_EQ(MemoryUsage_GetCurrentInternal(), 0);
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), 0);
}

TEST_F(BlockTracked, RefusedSizesHoldNothing) {
    const size_t big = std::numeric_limits<size_t>::max();
    struct Case { const char *what; std::optional<size_t> size; } cases[] = {
        {"overflowed product", qxMulSize(big, 2)},
        {"over the block limit", QX_MAX_BLOCK + 1},
    };
    for (const auto &c : cases) {
        QXBlock b(c.size);
        EXPECT_FALSE(b.ok()) << c.what;
        EXPECT_EQ(b.size(), 0u) << c.what;
    }
    QXBlock zero(size_t{0});
    EXPECT_TRUE(zero.ok()) << "a zero size still gives a usable block";
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), MemoryUsage_GetCurrentInternal());
}

TEST_F(BlockTracked, GrowKeepsContentsAndZeroesTheRest) {
    QXBlock b(size_t{16});
    ASSERT_TRUE(b.ok());
    // Values from 1 to 16 keep the old contents distinct from the zero fill expected behind them
    // after growth.
    for (int i = 0; i < 16; ++i) b.get()[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(b.grow(size_t{1 << 20}));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(b.get()[i], i + 1);
    for (size_t i = 16; i < b.size(); ++i) ASSERT_EQ(b.get()[i], 0) << i;
    EXPECT_FALSE(b.grow(std::nullopt));
    EXPECT_TRUE(b.ok()) << "a refused growth keeps the old block";
    EXPECT_EQ(b.size(), size_t{1 << 20});
}

TEST_F(BlockTracked, CallerBlockSurvivesRelease) {
    void *p = nullptr;
    {
        // After release() the holder is empty, so leaving the scope frees nothing and the caller
        // has to pass p to FreeMemory.
        QXBlock b(size_t{64}, QXBlock::kCaller);
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(MemoryUsage_GetCurrentInternal(), 0);
        EXPECT_GT(MemoryUsage_GetCurrentTotal(), 64);
        p = b.release();
        EXPECT_FALSE(b.ok());
    }
    EXPECT_GT(MemoryUsage_GetCurrentTotal(), 64) << "released blocks belong to the caller";
    FreeMemory(p);
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), 0);
}

TEST_F(BlockTracked, MoveTransfersOwnership) {
    QXBlock a(size_t{32});
    QXBlock b(std::move(a));
    EXPECT_FALSE(a.ok());
    EXPECT_TRUE(b.ok());
    a = std::move(b);
    EXPECT_TRUE(a.ok());
    a.reset();
    EXPECT_EQ(MemoryUsage_GetCurrentInternal(), 0);
}

TEST_F(BlockTracked, TypedArraysAreFilledAndRefusedWhenTheSizeOverflows) {
    QXBlock b;
    int32_t *minusOne = qxTakeArray<int32_t>(b, 1000, -1);
    ASSERT_NE(minusOne, nullptr);
    EXPECT_EQ(b.size(), 4000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(minusOne[i], -1) << i;
    // The same holder supplies both arrays, so the first pointer is no longer used from here on.
    uint32_t *zero = qxTakeArray<uint32_t>(b, 10);
    ASSERT_NE(zero, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(zero[i], 0u) << i;
    EXPECT_EQ(qxTakeArray<uint64_t>(b, std::numeric_limits<size_t>::max() / 4), nullptr)
        << "n x sizeof(T) wraps: refused, not a short block";
    // Unlike a refused grow(), which keeps the old block, a refused qxTakeArray leaves the holder
    // empty, and the earlier arrays are gone too.
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(MemoryUsage_GetCurrentInternal(), 0);
}

}  // namespace
