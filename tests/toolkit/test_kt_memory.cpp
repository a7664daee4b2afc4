// Scoped tracked allocation of the toolkit: scopes per (slot, key, thread),
// growth in place and by moving, failed growth, thread and slot releases,
// tracked memory back at its baseline, and two threads in one slot.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/debug_scope.h"
#include "toolkit/KTLib.h"

namespace {

// Runs with allocation tracking on and checks that every tracked byte the
// test took is back when it ends.
class KTMemoryTest : public ::testing::Test {
protected:
    // The thread nodes of this thread live until a thread or slot release:
    // take them first so that scope releases come back to the baseline.
    void SetUp() override {
        empty_ = MemoryUsage_GetCurrentTotal();
        for (int32_t slot = 0; slot < KT_SLOT_COUNT; ++slot) KTFree(slot, KTAlloc(slot, nullptr, 1, 0, 0x77));
        baseline_ = MemoryUsage_GetCurrentTotal();
    }
    void TearDown() override {
        KTFreeAll();
        EXPECT_EQ(MemoryUsage_GetCurrentTotal(), empty_);
    }
    int32_t Held() const { return MemoryUsage_GetCurrentTotal() - baseline_; }
    qxtest::DebugScope debug_{"kt_memory", static_cast<uint32_t>(QXDBG_MEMORY)};
    int32_t empty_ = 0;
    int32_t baseline_ = 0;
};

TEST_F(KTMemoryTest, LeaveScopeReleasesEveryBlockOfTheKeyAndReturnsTheResult) {
    struct Case {
        const char *what;
        int64_t result;
    } cases[] = {{"success", 0}, {"negative result", KT_LOWMEMORY}, {"large result", int64_t{1} << 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        void *a = KTAlloc(1, nullptr, 100, KT_ZERO, 0x1000);
        void *b = KTAlloc(1, nullptr, 200, 0, 0x1000);
        ASSERT_TRUE(a && b);
        EXPECT_GT(Held(), 300);
        EXPECT_EQ(KTLeaveScope(1, c.result, 0x1000), c.result);
        EXPECT_EQ(Held(), 0);
    }
}

TEST_F(KTMemoryTest, SameKeyInTwoSlotsNamesTwoScopes) {
    void *a = KTAlloc(0, nullptr, 64, 0, 0x2000);
    void *b = KTAlloc(1, nullptr, 64, 0, 0x2000);
    ASSERT_TRUE(a && b);
    const int32_t both = Held();
    KTFreeScope(0, 0x2000);
    EXPECT_LT(Held(), both);
    EXPECT_GT(Held(), 0);
    memset(b, 1, 64);   // still valid
    KTFreeScope(1, 0x2000);
    EXPECT_EQ(Held(), 0);
}

TEST_F(KTMemoryTest, PlainKeyGivesAnUntrackedBlockThatKTFreeDoesNotFind) {
    void *p = KTAlloc(1, nullptr, 32, 0, KT_KEY_PLAIN);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KTFree(1, p), 0);
    KTFreeScope(1, KT_KEY_THREAD);
    memset(p, 7, 32);   // not released by the toolkit
    FreeMemory(p);
    EXPECT_EQ(KTFree(1, reinterpret_cast<void *>(0x1234)), 0);   // an unknown address changes nothing
}

TEST_F(KTMemoryTest, GrowingInPlaceKeepsTheAddressAndTheScope) {
    auto *p = static_cast<uint8_t *>(KTAlloc(1, nullptr, 256, 0, 0x3000));
    ASSERT_NE(p, nullptr);
    memset(p, 0xAB, 256);
    auto *q = static_cast<uint8_t *>(KTAlloc(1, p, 100, KT_ZERO, 0x3000));
    ASSERT_EQ(q, p);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0);
    KTFreeScope(1, 0x3000);
    EXPECT_EQ(Held(), 0);
}

TEST_F(KTMemoryTest, AMovedBlockStaysInItsScopeAndKeepsTheChain) {
    // Three blocks in one scope; the middle one grows far enough to move.
    KTFree(1, KTAlloc(1, nullptr, 1, 0, 0x4000));
    const int32_t scopeNode = Held();
    void *a = KTAlloc(1, nullptr, 16, 0, 0x4000);
    auto *b = static_cast<uint8_t *>(KTAlloc(1, nullptr, 16, 0, 0x4000));
    void *c = KTAlloc(1, nullptr, 16, 0, 0x4000);
    ASSERT_TRUE(a && b && c);
    for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(i);
    auto *moved = static_cast<uint8_t *>(KTAlloc(1, b, 1 << 20, 0, 0x4000));
    ASSERT_NE(moved, nullptr);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(moved[i], i);
    // KTFree finds each of the three through the chain.
    EXPECT_EQ(KTFree(1, a), 0);
    EXPECT_EQ(KTFree(1, moved), 0);
    EXPECT_EQ(KTFree(1, c), 0);
    EXPECT_EQ(Held(), scopeNode);
    KTFreeScope(1, 0x4000);
    EXPECT_EQ(Held(), 0);
}

TEST_F(KTMemoryTest, SizesThatCannotBeTakenGiveNullAndLeaveTheOldBlock) {
    auto *p = static_cast<uint8_t *>(KTAlloc(1, nullptr, 8, 0, 0x5000));
    ASSERT_NE(p, nullptr);
    p[0] = 42;
    struct Case {
        const char *what;
        int32_t slot;
        int64_t size;
    } cases[] = {
        {"negative size", 1, -1},
        {"past the 32-bit tracker", 1, int64_t{1} << 33},
        {"size plus link word overflows", 1, INT64_MAX},
        {"unknown slot", 3, 8},
        {"negative slot", -1, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KTAlloc(c.slot, c.slot == 1 ? p : nullptr, c.size, 0, 0x5000), nullptr);
        EXPECT_EQ(KTAllocPlusHalf(c.slot, c.slot == 1 ? p : nullptr, c.size, 0, 0x5000), nullptr);
    }
    EXPECT_EQ(p[0], 42);
    KTFreeScope(1, 0x5000);   // the old block is still tracked and released
    EXPECT_EQ(Held(), 0);
}

TEST_F(KTMemoryTest, AllocPlusHalfTakesOneAndAHalfTimesTheSize) {
    auto *p = static_cast<uint8_t *>(KTAllocPlusHalf(2, nullptr, 1000, KT_ZERO, 0x6000));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(KTUsableSize(p - 8), 1508u);
    memset(p, 1, 1500);
    KTFreeScope(2, 0x6000);
}

TEST_F(KTMemoryTest, ThreadReleaseLeavesOtherThreadsAndSlotReleaseTakesAll) {
    void *mine = KTAlloc(0, nullptr, 64, 0, 0x7000);
    void *mine2 = KTAlloc(0, nullptr, 64, 0, 0x7001);
    ASSERT_TRUE(mine && mine2);
    std::thread other([] { ASSERT_NE(KTAlloc(0, nullptr, 4096, 0, 0x7000), nullptr); });
    other.join();
    const int32_t all = Held();
    KTFreeScope(0, KT_KEY_THREAD);   // both of this thread's scopes
    EXPECT_GT(Held(), 4096);
    EXPECT_LT(Held(), all);
    KTFreeScope(0, KT_KEY_SLOT);     // the other thread's too, and this thread's node
    EXPECT_LT(Held(), 0);
    // The slot builds new nodes afterwards.
    ASSERT_NE(KTAlloc(0, nullptr, 8, 0, 0x7000), nullptr);
    EXPECT_GT(Held(), 0);
    KTFreeAll();
    EXPECT_EQ(MemoryUsage_GetCurrentTotal(), empty_);
}

TEST_F(KTMemoryTest, ScopeGuardLeavesOnEveryExit) {
    auto work = [](bool early) -> int32_t {
        KTScope scope(1, KT_OWN_KEY());
        if (!scope.alloc(128)) return KT_LOWMEMORY;
        if (early) return KT_PARAERROR;
        return scope.alloc(256) ? KT_SUCCESS : KT_LOWMEMORY;
    };
    EXPECT_EQ(work(true), KT_PARAERROR);
    EXPECT_EQ(Held(), 0);
    EXPECT_EQ(work(false), KT_SUCCESS);
    EXPECT_EQ(Held(), 0);
    // Each expansion of the key macro is a key of its own.
    EXPECT_NE(KT_OWN_KEY(), KT_OWN_KEY());
}

TEST_F(KTMemoryTest, TwoThreadsAllocatingInOneSlotKeepTheListsIntact) {
    // Many short-lived threads race their first allocation in slot 1; every
    // node they add must stay reachable, so that the slot release finds all.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 50; ++i) {
                    void *p = KTAlloc(1, nullptr, 32 + i, 0, 0x8000 + static_cast<uint64_t>(i % 5));
                    ASSERT_NE(p, nullptr);
                    if (i % 7 == 0) KTFree(1, p);
                }
                KTFreeScope(1, 0x8001);
            });
        for (auto &t : threads) t.join();
    }
    KTFreeScope(1, KT_KEY_SLOT);
    EXPECT_LT(Held(), 0);   // every block and node of slot 1 is gone
}

}  // namespace
