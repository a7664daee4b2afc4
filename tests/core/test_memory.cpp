// The allocators (new, reused and grown blocks, zero fill, refused sizes),
// the usage tracker and the memory probe of the exports.
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

using qxtest::DebugScope;

namespace {

// Tracking on (bit 29 only: nothing is logged), counters from zero.
class Tracked : public ::testing::Test {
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
    static void ExpectCounters(int32_t internal, int32_t total) {
        EXPECT_EQ(MemoryUsage_GetCurrentInternal(), internal);
        EXPECT_EQ(MemoryUsage_GetCurrentTotal(), total);
    }
};

bool AllBytes(const void *p, size_t from, size_t to, uint8_t value) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = from; i < to; ++i)
        if (b[i] != value) return false;
    return true;
}

// The share of the whole pages inside a block that are mapped in memory.
double MappedShare(const void *block, size_t size) {
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPage - 1);
    const size_t n = to > from ? (to - from) / kPage : 0;
    std::string pages(n, '\0');
    if (n == 0 ||
        mincore(reinterpret_cast<void *>(from), to - from, reinterpret_cast<unsigned char *>(pages.data())) != 0)
        return -1;
    size_t mapped = 0;
    for (char p : pages) mapped += static_cast<unsigned char>(p) & 1;
    return static_cast<double>(mapped) / static_cast<double>(n);
}

}  // namespace

TEST(Allocators, ReuseKeepsOrZeroesTheFirstBytes) {
    auto *p = static_cast<uint8_t *>(AllocateMemory(nullptr, 1000, 0));
    ASSERT_NE(p, nullptr);
    memset(p, 0xAB, 1000);
    EXPECT_EQ(AllocateMemory(p, 800, 0), p);
    EXPECT_TRUE(AllBytes(p, 0, 1000, 0xAB));
    EXPECT_EQ(AllocateMemory(p, 800, QXMEM_ZERO), p);
    EXPECT_TRUE(AllBytes(p, 0, 800, 0));
    EXPECT_TRUE(AllBytes(p, 800, 1000, 0xAB));
    FreeMemory(p);
}

TEST(Allocators, GrowKeepsContentsOrZeroesAll) {
    for (auto alloc : {&AllocateMemory, &AllocateMemoryInternal}) {
        auto *p = static_cast<uint8_t *>(alloc(nullptr, 16, 0));
        ASSERT_NE(p, nullptr);
        memset(p, 0x5A, 16);
        p = static_cast<uint8_t *>(alloc(p, 4096, 0));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytes(p, 0, 16, 0x5A));
        memset(p, 0x5A, 4096);
        p = static_cast<uint8_t *>(alloc(p, 65536, QXMEM_ZERO));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytes(p, 0, 65536, 0));
        FreeMemory(p);
    }
    auto *z = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, 333, QXMEM_ZERO));
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(AllBytes(z, 0, 333, 0));
    FreeMemoryInternal(z);
}

// A freed large working block serves the next request of about its size,
// zero-filled when asked, so that a second page's buffers are the first
// page's; requests much smaller, and small blocks, get blocks of their own.
TEST(Allocators, LargeWorkingBlocksAreKeptForTheNextRequest) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "nothing is kept under AddressSanitizer";
#endif
    ReleaseKeptBlocks();
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        const char *what;
        size_t first, second;
        bool same;
    };
    const Case cases[] = {
        {"same size", 3 * kMiB, 3 * kMiB, true},
        {"a little smaller", 4 * kMiB, 3 * kMiB, true},
        {"less than half", 8 * kMiB, 3 * kMiB, false},
        {"larger", 2 * kMiB, 3 * kMiB, false},
        {"small blocks are not kept", 64 * 1024, 64 * 1024, false},
    };
    for (const Case &c : cases) {
        void *a = AllocateMemoryInternal(nullptr, c.first, 0);
        ASSERT_NE(a, nullptr) << c.what;
        std::memset(a, 0x5A, c.first);
        FreeMemoryInternal(a);
        // A small block goes back to the C library, which may hand its
        // address out again: a block of the same size held meanwhile takes it.
        void *hold = c.first < kMiB ? AllocateMemoryInternal(nullptr, c.first, 0) : nullptr;
        void *b = AllocateMemoryInternal(nullptr, c.second, QXMEM_ZERO);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b == a, c.same) << c.what;
        EXPECT_TRUE(AllBytes(b, 0, c.second, 0)) << c.what;
        FreeMemoryInternal(b);
        FreeMemoryInternal(hold);
        ReleaseKeptBlocks();
    }
}

// A fresh large block taken to be written whole comes with its pages
// mapped; other fresh blocks get theirs at their first writes.
TEST(Allocators, BlocksWrittenWholeComeMapped) {
    // The mapping is advice the kernel may not take: where it cannot, the
    // pages come at the first writes and there is nothing to check here.
#ifdef MADV_POPULATE_WRITE
    void *probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool advised = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    if (!advised) GTEST_SKIP() << "the kernel does not map pages on request";
#else
    GTEST_SKIP() << "no request to map pages on this system";
#endif
    ReleaseKeptBlocks();
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        const char *what;
        bool caller;
        size_t grownFrom;  // 0: a new block
        size_t size;
        uint32_t flags;
        bool mapped;
    };
    const Case cases[] = {
        // Over 32 MiB the C library maps every block afresh (a smaller one
        // may reuse the pages of a block freed before).
        {"not written whole", true, 0, 33 * kMiB + 4321, 0, false},
        {"caller's output block", true, 0, 9 * kMiB + 4321, QXMEM_WHOLE, true},
        {"working block, zeroed", false, 0, 12 * kMiB + 77, QXMEM_WHOLE | QXMEM_ZERO, true},
        {"grown to a new place", true, 16, 10 * kMiB + 5, QXMEM_WHOLE, true},
    };
    for (const Case &c : cases) {
        auto alloc = c.caller ? &AllocateMemory : &AllocateMemoryInternal;
        void *old = c.grownFrom ? alloc(nullptr, c.grownFrom, 0) : nullptr;
        auto *p = static_cast<uint8_t *>(alloc(old, c.size, c.flags));
        ASSERT_NE(p, nullptr) << c.what;
        const double share = MappedShare(p, c.size);
        if (c.mapped) EXPECT_EQ(share, 1.0) << c.what;
        else EXPECT_LT(share, 0.5) << c.what;
        if ((c.flags & QXMEM_ZERO) != 0) EXPECT_TRUE(AllBytes(p, 0, c.size, 0)) << c.what;
        std::memset(p, 0x5A, c.size);
        if (c.caller) FreeMemory(p);
        else FreeMemoryInternal(p);
        ReleaseKeptBlocks();
    }
    // Only the front of a block written whole: the rest stays unmapped.
    auto *p = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, 33 * kMiB + 4321, 0));
    ASSERT_NE(p, nullptr);
    MapWholeBlock(p, 8 * kMiB);
    EXPECT_EQ(MappedShare(p + 4096, 8 * kMiB - 8192), 1.0);
    EXPECT_LT(MappedShare(p + 9 * kMiB, 24 * kMiB), 0.5);
    FreeMemoryInternal(p);
    ReleaseKeptBlocks();
}

TEST(Allocators, OversizedRequestsAreRefusedAndTheBlockStays) {
    EXPECT_EQ(AllocateMemory(nullptr, std::numeric_limits<size_t>::max(), 0), nullptr);
    EXPECT_EQ(AllocateMemoryInternal(nullptr, QX_MAX_BLOCK + 1, QXMEM_ZERO), nullptr);
    // The documented cap: no block over 1 GiB, for the caller or internal.
    EXPECT_EQ(QX_MAX_BLOCK, size_t{1} << 30);
    EXPECT_EQ(AllocateMemory(nullptr, (size_t{1} << 30) + 1, 0), nullptr);
    EXPECT_EQ(AllocateMemoryInternal(nullptr, (size_t{1} << 30) + 1, 0), nullptr);
    auto *p = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, 64, 0));
    ASSERT_NE(p, nullptr);
    memset(p, 0x11, 64);
    EXPECT_EQ(AllocateMemoryInternal(p, QX_MAX_BLOCK + 1, 0), nullptr);
    EXPECT_EQ(AllocateMemory(p, std::numeric_limits<size_t>::max(), QXMEM_ZERO), nullptr);
    EXPECT_TRUE(AllBytes(p, 0, 64, 0x11));   // still the caller's, untouched
    FreeMemoryInternal(p);
    EXPECT_EQ(FreeMemory(nullptr), 0);
    EXPECT_EQ(FreeMemoryInternal(nullptr), 0);
}

TEST(Allocators, CheckedSizes) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    EXPECT_EQ(qxMulSize(3, 5), std::optional<size_t>(15));
    EXPECT_EQ(qxMulSize(kMax / 2 + 1, 2), std::nullopt);
    EXPECT_EQ(qxMulSize(1u << 20, 1u << 20, 1u << 20), std::optional<size_t>(size_t{1} << 60));
    EXPECT_EQ(qxMulSize(1u << 22, 1u << 21, 1u << 21), std::nullopt);
    EXPECT_EQ(qxAddSize(kMax, 1), std::nullopt);
    EXPECT_EQ(qxAddSize(kMax - 1, 1), std::optional<size_t>(kMax));
}

namespace {
int gUserFrees = 0;
void *UserAllocate(size_t n) { return malloc(n); }
void UserFree(void *p) { ++gUserFrees; free(p); }
void *FailingReallocate(void *, size_t) { return nullptr; }
size_t UserUsable(void *p) { return malloc_usable_size(p); }
}  // namespace

TEST(Allocators, CallerAllocatorSetAndFailedGrow) {
    gUserFrees = 0;
    EXPECT_EQ(SetAllocFunctions(UserAllocate, UserFree, FailingReallocate, UserUsable), 1);
    auto *p = static_cast<uint8_t *>(AllocateMemory(nullptr, 32, QXMEM_ZERO));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytes(p, 0, 32, 0));
    memset(p, 0x42, 32);
    // The grow fails: null comes back and the old block is the caller's still.
    EXPECT_EQ(AllocateMemory(p, 1 << 20, 0), nullptr);
    EXPECT_TRUE(AllBytes(p, 0, 32, 0x42));
    EXPECT_EQ(FreeMemory(p), 0);
    EXPECT_EQ(gUserFrees, 1);

    // An incomplete set allocates nothing.
    EXPECT_EQ(SetAllocFunctions(nullptr, UserFree, nullptr, nullptr), 0);
    EXPECT_EQ(AllocateMemory(nullptr, 32, 0), nullptr);
    EXPECT_EQ(SetAllocFunctions(nullptr, nullptr, nullptr, nullptr), 0);
    void *q = AllocateMemory(nullptr, 32, 0);   // the C library again
    ASSERT_NE(q, nullptr);
    FreeMemory(q);
    EXPECT_EQ(gUserFrees, 1);
}

TEST_F(Tracked, InternalAndTotalWithMaxima) {
    void *a = AllocateMemoryInternal(nullptr, 100, 0);
    void *b = AllocateMemory(nullptr, 50, 0);
    ExpectCounters(124, 198);
    FreeMemoryInternal(a);
    ExpectCounters(0, 74);
    EXPECT_EQ(MemoryUsage_GetMaxInternal(), 124);
    EXPECT_EQ(MemoryUsage_GetMaxTotal(), 198);
    FreeMemory(b);
    ExpectCounters(0, 0);
}

TEST_F(Tracked, GrowRaisesTheNodeOnlyUpwards) {
    DebugScope scope("memory-list", QXDBG_MEMORY | 1);
    void *p = AllocateMemoryInternal(nullptr, 100, 0);
    ExpectCounters(124, 124);
    p = AllocateMemoryInternal(p, 300, 0);
    ExpectCounters(324, 324);
    p = AllocateMemoryInternal(p, 50, 0);
    ExpectCounters(324, 324);
    MemoryUsage_CurrentList();
    EXPECT_NE(scope.log().find("MemoryUsage_CurrentList In: MemoryUsage->pPtr=0x"), std::string::npos);
    EXPECT_NE(scope.log().find(", MemoryUsage->unSize=324, MemoryUsage->nIsForInternal=1\n"), std::string::npos);
    FreeMemoryInternal(p);
    ExpectCounters(0, 0);
}

TEST_F(Tracked, BlockFromBeforeTrackingChangesNothing) {
    SetDebugLevelAndPath(0, "");
    void *early = AllocateMemory(nullptr, 64, 0);
    SetDebugLevelAndPath(QXDBG_MEMORY, "");
    void *late = AllocateMemoryInternal(nullptr, 10, 0);
    ExpectCounters(34, 34);
    FreeMemory(early);
    ExpectCounters(34, 34);
    FreeMemoryInternal(late);
    ExpectCounters(0, 0);
}

TEST_F(Tracked, ClearResetsEverything) {
    void *p = AllocateMemory(nullptr, 10, 0);
    MemoryUsage_Clear();
    ExpectCounters(0, 0);
    EXPECT_EQ(MemoryUsage_GetMaxTotal(), 0);
    MemoryUsage_Init();
    FreeMemory(p);   // its node is gone: nothing to lower
    ExpectCounters(0, 0);
}

TEST(MemoryProbe, LevelRules) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Below 6: nothing at all.
    {
        DebugScope scope("probe-5", 5);
        int64_t status = 77;
        EXPECT_EQ(MemoryAllocationTest(nullptr, 1, 100, &status), 0);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(scope.exists("DebugLog.Log"));
    }
    // 6 to 8: the read test is announced, but no byte is touched (the page
    // allows no access at all).
    {
        DebugScope scope("probe-6", 6);
        void *none = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(none, MAP_FAILED);
        int64_t status = 77;
        EXPECT_EQ(MemoryAllocationTest(none, 1, static_cast<int64_t>(page), &status), 0);
        EXPECT_EQ(status, 0);
        munmap(none, page);
        const std::string log = scope.log();
        EXPECT_NE(log.find("MemoryAllocationTest In\n"), std::string::npos);
        EXPECT_NE(log.find("MemoryAllocationTest In: Testing to read from pBuffer, pBuffer="), std::string::npos);
        EXPECT_NE(log.find(", at position=" + std::to_string(page - 1) + "\n"), std::string::npos);
        EXPECT_EQ(log.find("Testing to write"), std::string::npos);
        EXPECT_NE(log.find("MemoryAllocationTest In: Memory allocation testing...\n"), std::string::npos);
        EXPECT_NE(log.find("MemoryAllocationTest Out: Memory Test - Msg=0, Status=0\n"), std::string::npos);
    }
    // 9 and more: the last byte of the region is read and written back.
    {
        DebugScope scope("probe-9", 9);
        std::vector<uint8_t> buffer(300, 0x33);
        buffer[299] = 0x77;
        EXPECT_EQ(MemoryAllocationTest(buffer.data(), 1, 300, nullptr), 0);
        EXPECT_EQ(buffer[299], 0x77);
        EXPECT_NE(scope.log().find("In: Testing to write to pBuffer"), std::string::npos);
        EXPECT_NE(scope.log().find(", at position=299\n"), std::string::npos);
    }
}
