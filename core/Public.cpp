/*
 * Public.cpp - the debug log writer with its level and directory, the
 * millisecond tick, the four allocators with their usage tracker, the memory
 * probe of the exports, and checked size arithmetic.
 *
 * The log writer opens, appends to and closes its file per message; a table
 * of up to 50 log names remembers which files were already headed in this
 * process. One mutex makes each message whole: the slot lookup, the file's
 * heading and the message count of one call are never mixed with another
 * thread's. FreeMemoryInternal keeps a few large working blocks (1 MiB and
 * more, 64 MiB at most) for the next requests of about their size, so that
 * the page-sized buffers of one call are those of the last one, already in
 * memory, instead of fresh pages that the C library maps, or trims off its
 * heap, anew each time. A fresh large block taken to be written whole
 * (QXMEM_WHOLE, an output image), or the front of a block that is written
 * whole (MapWholeBlock), has its pages mapped in one request rather than
 * one fault per page. Tracking runs only while debug bit 29 is set: each
 * tracked block has a node in a singly linked list that records its size
 * plus 24 bytes.
 */
#include "core/Public.h"
#include "core/QXGlobal.h"
#include "core/QXLock.h"

#include <malloc.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

static constexpr const char kLogSource[] = "Public";

int32_t nDebugLevel = 0;
char DebugPath[512] = "";

namespace {

constexpr int kLogNames = 50;
constexpr int kLogNameBytes = 50;
constexpr long kLogRestartSize = 268435456L;   // 256 MiB

std::mutex LogWriterLock;   // guards the name table, its counts and the file writes
char LogNameTable[kLogNames][kLogNameBytes];
int LogNameCount = 0;
uint32_t LogMessageCount[kLogNames];
int LogCurrentIndex = 0;
bool LogNameKnown = false;

char HomeDirectoryCache[260] = "";

// The level of the innermost QXThreadDebugLevel of this thread, if any.
thread_local int32_t ThreadLevel = 0;
thread_local bool ThreadLevelSet = false;

uint64_t MonotonicMs() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Finds or adds the slot of a log name; -1 when the table is full.
int ResolveLogSlot(const char *name) {
    if (LogNameCount == 0) {
        snprintf(LogNameTable[0], kLogNameBytes, "%s", name);
        LogNameCount = 1;
        LogMessageCount[0] = 0;
        LogCurrentIndex = 0;
        LogNameKnown = false;
        return 0;
    }
    LogNameKnown = false;
    if (strcmp(LogNameTable[LogCurrentIndex], name) == 0) {
        LogNameKnown = true;
        return LogCurrentIndex;
    }
    for (int i = 0; i < LogNameCount; ++i) {
        if (strcmp(LogNameTable[i], name) == 0) {
            LogNameKnown = true;
            LogCurrentIndex = i;
            return i;
        }
    }
    if (LogNameCount == kLogNames) return -1;
    int slot = LogNameCount++;
    snprintf(LogNameTable[slot], kLogNameBytes, "%s", name);
    LogMessageCount[slot] = 0;
    LogCurrentIndex = slot;
    return slot;
}

}  // namespace

int32_t qxThreadDebugLevel() { return ThreadLevelSet ? ThreadLevel : nDebugLevel; }

QXThreadDebugLevel::QXThreadDebugLevel(int32_t level) : saved_(ThreadLevel), had_(ThreadLevelSet) {
    ThreadLevel = level;
    ThreadLevelSet = true;
}

QXThreadDebugLevel::~QXThreadDebugLevel() {
    ThreadLevel = saved_;
    ThreadLevelSet = had_;
}

void WriteDebugLog(int32_t level, const char *logName, const char *prefix, const char *format, ...) {
    const int32_t debugLevel = qxThreadDebugLevel();
    if (debugLevel == 0) return;
    if (logName == nullptr) logName = "";
    if (strlen(logName) >= 50) return;
    const uint32_t m = static_cast<uint32_t>(level) & 0x0FFFFFFFu;
    const uint32_t d = static_cast<uint32_t>(debugLevel) & 0x0FFFFFFFu;
    if (m > d && !(level < 0 && debugLevel < 0)) return;

    const char *name = logName[0] ? logName : "DebugLog.Log";
    std::lock_guard<std::mutex> hold(LogWriterLock);
    const int slot = ResolveLogSlot(name);
    if (slot < 0) return;

    char path[600];
    int n = DebugPath[0] ? snprintf(path, sizeof path, "%s/%s", DebugPath, LogNameTable[slot])
                         : snprintf(path, sizeof path, "%s", LogNameTable[slot]);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;   // a path that does not fit is refused

    FILE *f = fopen(path, "a");
    if (!f) return;
    if (!LogNameKnown) {
        struct stat st{};
        if (fstat(fileno(f), &st) == 0 && st.st_size > kLogRestartSize) {
            LogMessageCount[slot] = 0;
            fclose(f);
            f = fopen(path, "w");
            if (!f) return;
            fputs("Delete the previous log data.\n", f);
        }
    }
    if (!LogNameKnown || LogMessageCount[slot] == 0) {
        time_t now = time(nullptr);
        struct tm tmv{};
        char when[64] = "";
        if (localtime_r(&now, &tmv)) asctime_r(&tmv, when);
        fprintf(f, "\nStart time:\t%s\n", when);
    }
    if (format != nullptr && level < 0) fprintf(f, "%11lu => ", static_cast<unsigned long>(MonotonicMs()));
    if (prefix) fputs(prefix, f);
    if (format) {
        va_list ap;
        va_start(ap, format);
        vfprintf(f, format, ap);
        va_end(ap);
    }
    fclose(f);
    ++LogMessageCount[slot];
}

void SetDebugPath(const char *path) {
    if (path != nullptr && path != DebugPath) snprintf(DebugPath, sizeof DebugPath, "%s", path);
    if (DebugPath[0] != '\0' && nDebugLevel != 0 && access(DebugPath, F_OK) != 0) mkdir(DebugPath, 0777);
}

void SetDebugLevelAndPath(int32_t level, const char *path) {
    nDebugLevel = level;
    SetDebugPath(path);
}

void GetHomeDirectory(char *out) {
    if (out == nullptr) return;
    out[0] = '\0';
    if (HomeDirectoryCache[0] == '\0') {
        const uid_t uid = getuid();
        if (uid == 0) return;
        struct passwd pwd{};
        struct passwd *result = nullptr;
        char buf[4096];
        if (getpwuid_r(uid, &pwd, buf, sizeof buf, &result) != 0 || result == nullptr || !pwd.pw_dir) return;
        snprintf(HomeDirectoryCache, sizeof HomeDirectoryCache, "%s", pwd.pw_dir);
    }
    snprintf(out, 260, "%s", HomeDirectoryCache);
}

void GetTickCountMs(uint64_t *out) {
    if (nDebugLevel == 0 || out == nullptr) return;
    timespec ts{};
    *out = clock_gettime(CLOCK_MONOTONIC, &ts) == 0
               ? static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u
               : 0;
}

/* ---- Checked sizes ------------------------------------------------------- */

std::optional<size_t> qxMulSize(size_t a, size_t b) {
    size_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<size_t> qxMulSize(size_t a, size_t b, size_t c) {
    auto ab = qxMulSize(a, b);
    if (!ab) return std::nullopt;
    return qxMulSize(*ab, c);
}

std::optional<size_t> qxAddSize(size_t a, size_t b) {
    size_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

/* ---- Memory tracker ------------------------------------------------------ */

namespace {

struct MemoryUsageNode {
    void *pPtr;
    uint32_t unSize;
    int32_t nIsForInternal;
    MemoryUsageNode *next;
};
constexpr uint32_t kNodeSize = 24;

MemoryUsageNode *MemoryUsageHead = nullptr;
uint32_t CurrentTotal = 0, CurrentInternal = 0, MaxTotal = 0, MaxInternal = 0;
// Exists from load to unload, so that it serialises the tracker also before
// MemoryUsage_Init and after MemoryUsage_Clear.
std::mutex TrackerMutex;

QXAllocFn UserAlloc = nullptr;
QXFreeFn UserFree = nullptr;
QXReallocFn UserRealloc = nullptr;
QXUsableSizeFn UserUsableSize = nullptr;

// Serialises one tracker operation (blocking; tracker operations never nest).
class TrackerGuard {
public:
    TrackerGuard() : hold_(TrackerMutex) {}

private:
    std::lock_guard<std::mutex> hold_;
};

bool TrackingOn() { return (qxThreadDebugLevel() & QXDBG_MEMORY) != 0; }

// Kept working blocks: the usable size of each, under one mutex. A request
// takes the smallest kept block that holds it and is at most twice its size.
constexpr size_t kKeepFrom = size_t{1} << 20;
constexpr size_t kKeepAtMost = size_t{64} << 20;
constexpr int kKeepSlots = 12;
struct KeptBlock {
    void *p;
    size_t size;
};
KeptBlock Kept[kKeepSlots] = {};
size_t KeptBytes = 0;
std::mutex KeptMutex;

void *TakeKept(size_t size) {
    if (size < kKeepFrom) return nullptr;
    std::lock_guard<std::mutex> hold(KeptMutex);
    int best = -1;
    for (int i = 0; i < kKeepSlots; ++i)
        if (Kept[i].p && Kept[i].size >= size && Kept[i].size / 2 <= size && (best < 0 || Kept[i].size < Kept[best].size))
            best = i;
    if (best < 0) return nullptr;
    void *p = Kept[best].p;
    KeptBytes -= Kept[best].size;
    Kept[best] = {};
    return p;
}

// True when the block is kept (and must not be freed). Under
// AddressSanitizer nothing is kept, so that every use after free shows.
bool Keep(void *block) {
#if defined(__SANITIZE_ADDRESS__)
    return block == nullptr;
#endif
    const size_t size = malloc_usable_size(block);
    if (size < kKeepFrom || size > kKeepAtMost) return false;
    std::lock_guard<std::mutex> hold(KeptMutex);
    int slot = -1;
    for (int i = 0; i < kKeepSlots && slot < 0; ++i)
        if (Kept[i].p == nullptr) slot = i;
    // A full pool or cap gives up its smallest block for a larger one.
    while (slot < 0 || KeptBytes + size > kKeepAtMost) {
        int small = -1;
        for (int i = 0; i < kKeepSlots; ++i)
            if (Kept[i].p && (small < 0 || Kept[i].size < Kept[small].size)) small = i;
        if (small < 0 || Kept[small].size >= size) return false;
        free(Kept[small].p);
        KeptBytes -= Kept[small].size;
        Kept[small] = {};
        slot = small;
    }
    Kept[slot] = {block, size};
    KeptBytes += size;
    return true;
}

}  // namespace

// Maps the pages of a block (or of the part of it) that is about to be
// written whole, in one request: its first writes then take no fault each,
// and on a first call the faults of a page-sized output are most of what it
// pays over a warm call. Only the whole pages inside the range are mapped,
// pages already mapped cost only the walk, and a range under 1 MiB is left
// as it is. The request is advice: a kernel without it maps the pages at the
// first writes as before.
void MapWholeBlock(void *block, size_t size) {
    constexpr uintptr_t kPage = 4096;
    if (block == nullptr || size < (size_t{1} << 20)) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPage - 1);
#ifdef MADV_POPULATE_WRITE
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

namespace {

void *PlainAllocate(void *block, size_t size, uint32_t flags) {
    const bool zero = (flags & QXMEM_ZERO) != 0;
    const bool whole = (flags & QXMEM_WHOLE) != 0;
    if (block == nullptr) {
        if (void *kept = TakeKept(size)) {
            if (zero) memset(kept, 0, size);
            return kept;
        }
        void *n = zero ? calloc(1, size ? size : 1) : malloc(size ? size : 1);
        if (whole) MapWholeBlock(n, size);
        return n;
    }
    if (malloc_usable_size(block) < size) {
        void *n = realloc(block, size);
        if (n == nullptr) return nullptr;   // the old block stays valid and owned by the caller
        if (whole && n != block) MapWholeBlock(n, size);
        if (zero) memset(n, 0, size);
        return n;
    }
    if (zero) memset(block, 0, size);
    return block;
}

}  // namespace

void MemoryUsage_Add(void *oldBlock, void *newBlock, size_t size, int isInternal) {
    TrackerGuard guard;
    MemoryUsageNode *node = nullptr;
    if (oldBlock != nullptr)
        for (MemoryUsageNode *p = MemoryUsageHead; p; p = p->next)
            if (p->pPtr == oldBlock) { node = p; break; }
    if (node == nullptr) {
        node = static_cast<MemoryUsageNode *>(calloc(1, sizeof(MemoryUsageNode)));
        if (node == nullptr) {
            QXLOG(QXLOG_L1, "Warning!!Memory allocation failed on MemoryUsage.\n");
            return;
        }
        if (MemoryUsageHead == nullptr) {
            MemoryUsageHead = node;
        } else {
            MemoryUsageNode *tail = MemoryUsageHead;
            while (tail->next) tail = tail->next;
            tail->next = node;
        }
    }
    const uint32_t s = static_cast<uint32_t>(size) + kNodeSize;
    if (node->unSize < s) {
        const uint32_t d = s - node->unSize;
        CurrentTotal += d;
        if (isInternal) CurrentInternal += d;
        node->unSize = s;
    }
    node->pPtr = newBlock;
    node->nIsForInternal = isInternal != 0;
    if (CurrentTotal > MaxTotal) MaxTotal = CurrentTotal;
    if (CurrentInternal > MaxInternal) MaxInternal = CurrentInternal;
}

void MemoryUsage_Remove(void *block) {
    TrackerGuard guard;
    MemoryUsageNode *prev = nullptr;
    for (MemoryUsageNode *p = MemoryUsageHead; p; prev = p, p = p->next) {
        if (p->pPtr != block) continue;
        CurrentTotal = CurrentTotal > p->unSize ? CurrentTotal - p->unSize : 0;
        if (p->nIsForInternal) CurrentInternal = CurrentInternal > p->unSize ? CurrentInternal - p->unSize : 0;
        (prev ? prev->next : MemoryUsageHead) = p->next;
        free(p);
        return;
    }
}

void MemoryUsage_Init() {
    // The tracker's mutex is a static object: nothing to create.
}

void MemoryUsage_Clear() {
    {
        TrackerGuard guard;
        while (MemoryUsageHead) {
            MemoryUsageNode *n = MemoryUsageHead->next;
            free(MemoryUsageHead);
            MemoryUsageHead = n;
        }
        CurrentTotal = CurrentInternal = MaxTotal = MaxInternal = 0;
    }
}

void MemoryUsage_CurrentList() {
    TrackerGuard guard;
    for (MemoryUsageNode *p = MemoryUsageHead; p; p = p->next)
        if (p->pPtr)
            QXLOG(QXLOG_L1, "In: MemoryUsage->pPtr=0x%p, MemoryUsage->unSize=%u, MemoryUsage->nIsForInternal=%d\n",
                  p->pPtr, p->unSize, p->nIsForInternal);
}

int32_t MemoryUsage_GetCurrentInternal() { return static_cast<int32_t>(CurrentInternal); }
int32_t MemoryUsage_GetCurrentTotal() { return static_cast<int32_t>(CurrentTotal); }
int32_t MemoryUsage_GetMaxInternal() { return static_cast<int32_t>(MaxInternal); }
int32_t MemoryUsage_GetMaxTotal() { return static_cast<int32_t>(MaxTotal); }

/* ---- Allocators ---------------------------------------------------------- */

void *AllocateMemoryInternal(void *block, size_t size, uint32_t flags) {
    void *r = size <= QX_MAX_BLOCK ? PlainAllocate(block, size, flags) : nullptr;
    if (r && TrackingOn()) MemoryUsage_Add(block, r, size, 1);
    QXLOG(QXLOG_L9, "Output pointer=%p\n", r);
    return r;
}

void *AllocateMemory(void *block, size_t size, uint32_t flags) {
    void *r = nullptr;
    const bool anyUser = UserAlloc || UserFree || UserRealloc || UserUsableSize;
    if (size > QX_MAX_BLOCK) {
        r = nullptr;
    } else if (!anyUser) {
        r = PlainAllocate(block, size, flags);
    } else if (UserAlloc && UserFree && UserRealloc && UserUsableSize) {
        const bool zero = (flags & QXMEM_ZERO) != 0;
        if (block == nullptr) {
            QXLOG(QXLOG_L5, "Allocate buffer with external user provided functions.\n");
            r = UserAlloc(size);
            if (r && zero) memset(r, 0, size);
        } else if (UserUsableSize(block) < size) {
            QXLOG(QXLOG_L5, "Re-allocate buffer with external user provided functions.\n");
            r = UserRealloc(block, size);
            if (r && zero) memset(r, 0, size);
        } else {
            r = block;
            if (zero) memset(r, 0, size);
        }
    }
    if (r && TrackingOn()) MemoryUsage_Add(block, r, size, 0);
    QXLOG(QXLOG_L9, "Output pointer=%p\n", r);
    return r;
}

int FreeMemoryInternal(void *block) {
    if (block == nullptr) return 0;
    if (TrackingOn()) MemoryUsage_Remove(block);
    if (!Keep(block)) free(block);
    return 0;
}

void ReleaseKeptBlocks() {
    std::lock_guard<std::mutex> hold(KeptMutex);
    for (KeptBlock &k : Kept) {
        free(k.p);
        k = {};
    }
    KeptBytes = 0;
}

extern "C" QX_API int32_t FreeMemory(void *block) {
    if (block == nullptr) return 0;
    const bool anyUser = UserAlloc || UserFree || UserRealloc || UserUsableSize;
    if (!anyUser) {
        // A caller's block goes back to the C library, not to the kept ones.
        if (TrackingOn()) MemoryUsage_Remove(block);
        free(block);
        return 0;
    }
    if (UserAlloc && UserFree && UserRealloc && UserUsableSize) {
        if (TrackingOn()) MemoryUsage_Remove(block);
        QXLOG(QXLOG_L5, "Free buffer with external user provided functions.\n");
        UserFree(block);
    }
    return 0;
}

int SetAllocFunctions(QXAllocFn allocate, QXFreeFn release, QXReallocFn reallocate, QXUsableSizeFn usableSize) {
    if (GetInitializeCount() > 0)
        QXLOG(QXLOG_L1, "Warning!!Should be called before InitializeLib() and after TerminateLib().\n");
    UserAlloc = allocate;
    UserFree = release;
    UserRealloc = reallocate;
    UserUsableSize = usableSize;
    return (allocate && release && reallocate && usableSize) ? 1 : 0;
}

int32_t MemoryAllocationTest(const void *buffer, int32_t count, int64_t size, int64_t *pStatus) {
    if ((nDebugLevel & 0x0FFFFFFF) < 6) {
        if (pStatus) *pStatus = 0;
        return 0;
    }
    QXLOG(QXLOG_L1, "In\n");
    int64_t total = 0;
    if (buffer != nullptr && !__builtin_mul_overflow(static_cast<int64_t>(count), size, &total) && total >= 1) {
        const int64_t pos = total - 1;
        QXLOG(QXLOG_L1, "In: Testing to read from pBuffer, pBuffer=%p, at position=%u\n", buffer,
              static_cast<unsigned>(pos));
        if ((nDebugLevel & 0x0FFFFFFF) >= 9) {
            volatile uint8_t *p = const_cast<volatile uint8_t *>(static_cast<const volatile uint8_t *>(buffer));
            const uint8_t b = p[pos];
            QXLOG(QXLOG_L1, "In: Testing to write to pBuffer, pBuffer=%p, at position=%u\n", buffer,
                  static_cast<unsigned>(pos));
            p[pos] = b;
        }
    }
    QXLOG(QXLOG_L1, "In: Memory allocation testing...\n");
    int32_t result = 0;
    int64_t status = 0;
    void *probe = AllocateMemoryInternal(nullptr, 4096, 0);
    if (probe == nullptr) {
        QXLOG(QXLOG_L1, ": Exception!!Critical issue!!Memory Test - Failed!!\n");
        result = ERR_PROCESSFAILED;
        status = QS_INTERNALERROR;
    }
    FreeMemoryInternal(probe);
    QXLOG(QXLOG_L1, "Out: Memory Test - Msg=%d, Status=%d\n", result, static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return result;
}
