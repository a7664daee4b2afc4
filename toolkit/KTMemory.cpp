/*
 * KTMemory.cpp - the analysis toolkit's scoped tracked allocator.
 *
 * Three process-wide slots (orientation 0, form lines 1, resolution 2) each
 * head a list of thread nodes; a thread node heads the thread's scope nodes,
 * and a scope node heads the blocks taken under one key. A tracked block is
 * an 8-byte link word (the next block of the scope) followed by the caller's
 * bytes, so that a whole scope is released by one walk. Each slot's thread
 * list is guarded by its own mutex, so that two threads may allocate in one
 * slot at once; a thread's scopes and blocks are only touched by itself.
 * KTFreeAll releases everything (TerminateLib calls it on every call).
 */
#include <malloc.h>
#include <pthread.h>

#include <mutex>

#include "toolkit/KTLib.h"

namespace {

struct ScopeNode {
    uint64_t key;
    uint8_t *firstBlock;   // start of the first block (its link word)
    ScopeNode *next;
};

struct ThreadNode {
    uint64_t threadId;
    ScopeNode *firstScope;
    ThreadNode *next;
};

constexpr int64_t kLinkBytes = 8;

ThreadNode *SlotHead[KT_SLOT_COUNT] = {nullptr, nullptr, nullptr};
std::mutex SlotMutex[KT_SLOT_COUNT];

class SlotLock {
public:
    explicit SlotLock(int32_t slot) : hold_(SlotMutex[slot]) {}

private:
    std::lock_guard<std::mutex> hold_;
};

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < KT_SLOT_COUNT; }

uint64_t CurrentThread() { return static_cast<uint64_t>(pthread_self()); }

uint8_t *&LinkOf(uint8_t *block) { return *reinterpret_cast<uint8_t **>(block); }

ThreadNode *FindThread(int32_t slot, uint64_t id) {
    SlotLock lock(slot);
    for (ThreadNode *t = SlotHead[slot]; t; t = t->next)
        if (t->threadId == id) return t;
    return nullptr;
}

ThreadNode *FindOrAddThread(int32_t slot, uint64_t id) {
    SlotLock lock(slot);
    for (ThreadNode *t = SlotHead[slot]; t; t = t->next)
        if (t->threadId == id) return t;
    auto *t = static_cast<ThreadNode *>(AllocateMemoryInternal(nullptr, sizeof(ThreadNode), QXMEM_ZERO));
    if (t == nullptr) return nullptr;
    t->threadId = id;
    t->next = SlotHead[slot];
    SlotHead[slot] = t;
    return t;
}

ScopeNode *FindOrAddScope(ThreadNode *t, uint64_t key) {
    for (ScopeNode *s = t->firstScope; s; s = s->next)
        if (s->key == key) return s;
    auto *s = static_cast<ScopeNode *>(AllocateMemoryInternal(nullptr, sizeof(ScopeNode), QXMEM_ZERO));
    if (s == nullptr) return nullptr;
    s->key = key;
    s->next = t->firstScope;
    t->firstScope = s;
    return s;
}

void ReleaseScope(ScopeNode *s) {
    uint8_t *b = s->firstBlock;
    while (b) {
        uint8_t *next = LinkOf(b);
        FreeMemory(b);
        b = next;
    }
    FreeMemoryInternal(s);
}

void ReleaseThread(ThreadNode *t) {
    ScopeNode *s = t->firstScope;
    while (s) {
        ScopeNode *next = s->next;
        ReleaseScope(s);
        s = next;
    }
    FreeMemoryInternal(t);
}

void ReleaseSlot(int32_t slot) {
    ThreadNode *t;
    {
        SlotLock lock(slot);
        t = SlotHead[slot];
        SlotHead[slot] = nullptr;
    }
    while (t) {
        ThreadNode *next = t->next;
        ReleaseThread(t);
        t = next;
    }
}

}  // namespace

void *KTAlloc(int32_t slot, void *old, int64_t size, uint32_t flags, uint64_t key) {
    if (!ValidSlot(slot) || size < 0 || size > static_cast<int64_t>(QX_MAX_BLOCK) - kLinkBytes) return nullptr;
    if (key == KT_KEY_PLAIN) return AllocateMemory(old, static_cast<size_t>(size), flags);

    uint8_t *oldStart = old ? static_cast<uint8_t *>(old) - kLinkBytes : nullptr;
    uint8_t *oldLink = oldStart ? LinkOf(oldStart) : nullptr;
    auto *block = static_cast<uint8_t *>(AllocateMemory(oldStart, static_cast<size_t>(size + kLinkBytes), flags));
    if (block == nullptr) return nullptr;
    if (oldStart != nullptr && block == oldStart) {
        LinkOf(block) = oldLink;   // reused in place: same list position, even after a zero fill
        return old;
    }

    ThreadNode *t = FindOrAddThread(slot, CurrentThread());
    ScopeNode *s = t ? FindOrAddScope(t, key) : nullptr;
    if (s == nullptr) {
        FreeMemory(block);
        return nullptr;
    }
    if (oldStart == nullptr) {
        LinkOf(block) = s->firstBlock;
        s->firstBlock = block;
        return block + kLinkBytes;
    }
    // The block moved: point the link that named the old start at the new one.
    LinkOf(block) = oldLink;
    for (uint8_t **link = &s->firstBlock; *link; link = &LinkOf(*link)) {
        if (*link == oldStart) {
            *link = block;
            break;
        }
    }
    return block + kLinkBytes;
}

void *KTAllocPlusHalf(int32_t slot, void *old, int64_t size, uint32_t flags, uint64_t key) {
    if (size < 0 || size > static_cast<int64_t>(QX_MAX_BLOCK)) return nullptr;
    return KTAlloc(slot, old, size + size / 2, flags, key);
}

int32_t KTFreeScope(int32_t slot, uint64_t key) {
    if (!ValidSlot(slot)) return 0;
    if (key == KT_KEY_SLOT) {
        ReleaseSlot(slot);
        return 0;
    }
    const uint64_t id = CurrentThread();
    if (key == KT_KEY_THREAD) {
        ThreadNode *t = nullptr;
        {
            SlotLock lock(slot);
            for (ThreadNode **link = &SlotHead[slot]; *link; link = &(*link)->next) {
                if ((*link)->threadId == id) {
                    t = *link;
                    *link = t->next;
                    break;
                }
            }
        }
        if (t) ReleaseThread(t);
        return 0;
    }
    ThreadNode *t = FindThread(slot, id);
    if (t == nullptr) return 0;
    for (ScopeNode **link = &t->firstScope; *link; link = &(*link)->next) {
        if ((*link)->key == key) {
            ScopeNode *s = *link;
            *link = s->next;
            ReleaseScope(s);
            break;
        }
    }
    return 0;
}

int64_t KTLeaveScope(int32_t slot, int64_t result, uint64_t key) {
    const int32_t r = KTFreeScope(slot, key);
    return r != 0 ? r : result;
}

int32_t KTFree(int32_t slot, void *address) {
    if (!ValidSlot(slot) || address == nullptr) return 0;
    ThreadNode *t = FindThread(slot, CurrentThread());
    if (t == nullptr) return 0;
    for (ScopeNode *s = t->firstScope; s; s = s->next) {
        for (uint8_t **link = &s->firstBlock; *link; link = &LinkOf(*link)) {
            if (*link + kLinkBytes == address) {
                uint8_t *b = *link;
                *link = LinkOf(b);
                FreeMemory(b);
                return 0;
            }
        }
    }
    return 0;
}

int32_t KTFreeAll() {
    for (int32_t slot = 0; slot < KT_SLOT_COUNT; ++slot) ReleaseSlot(slot);
    return 0;
}

size_t KTUsableSize(void *block) { return block ? malloc_usable_size(block) : 0; }
