/*
 * ChunkPool.cpp - a pool that hands out small blocks from a few large
 * chunks: allocation bumps a pointer, release counts down, and a chunk
 * whose blocks were all released is reused from its start. The pool is
 * released as a whole.
 */
#include "punchhole/PHRLib.h"

// Chunks form a singly linked list in order of creation, and blocks carry no header of their own.
// PoolAlloc looks in the last chunk, then in the earlier ones, and appends a new one through
// PoolAddChunk when none has room. PoolRelease finds the owning chunk by address range. PoolInit
// must come first, since the other functions trust first, last and chunkSize; PoolReset keeps the
// memory but voids the blocks handed out.
void PoolInit(ChunkPool *pool, int32_t chunkSize) {
    pool->first = pool->last = nullptr;
    pool->chunkSize = chunkSize > 0 ? chunkSize : 26214400;
}

int32_t PoolAddChunk(ChunkPool *pool, int32_t size) {
    auto *c = static_cast<PoolChunk *>(AllocateMemory(nullptr, sizeof(PoolChunk), 0));
    uint8_t *data = size > 0 ? static_cast<uint8_t *>(AllocateMemory(nullptr, static_cast<size_t>(size), 0)) : nullptr;
    if (c == nullptr || (size > 0 && data == nullptr)) {
        FreeMemory(c);
        FreeMemory(data);
        return ERR_LOWMEMORY;
    }
    *c = PoolChunk{data, 0, size > 0 ? size : 0, 0, nullptr};
    if (pool->last)
        pool->last->next = c;
    else
        pool->first = c;
    pool->last = c;
    return 0;
}

void *PoolAlloc(ChunkPool *pool, int32_t size) {
    if (size < 0) return nullptr;
    auto fits = [size](const PoolChunk *c) {
        // The sum is 64-bit so that a large size can't overflow it. The comparison is strict: a
        // chunk of 100 bytes with 60 used takes 39 more, not 40.
        return c->data != nullptr && static_cast<int64_t>(c->used) + size < c->capacity;
    };
    auto take = [size](PoolChunk *c) {
        void *p = c->data + c->used;
        c->used += size;
        ++c->refs;
        return p;
    };
    if (pool->last && fits(pool->last)) return take(pool->last);
    for (PoolChunk *c = pool->first; c && c != pool->last; c = c->next)
        if (fits(c)) return take(c);
    if (PoolAddChunk(pool, size > pool->chunkSize ? size : pool->chunkSize) != 0) return nullptr;
    PoolChunk *c = pool->last;
    c->used = size;
    c->refs = 1;
    return c->data;
}

void PoolRelease(ChunkPool *pool, const void *block) {
    if (block == nullptr) return;
    const auto *b = static_cast<const uint8_t *>(block);
    for (PoolChunk *c = pool->first; c; c = c->next)
        if (c->refs > 0 && c->data && b >= c->data && b < c->data + c->used) {
            // Space comes back only when the count reaches 0, so a block must be released just
            // once.
            if (--c->refs == 0) c->used = 0;
            return;
        }
}

void PoolReset(ChunkPool *pool) {
    for (PoolChunk *c = pool->first; c; c = c->next) {
        c->used = 0;
        c->refs = 0;
        if (c->data == nullptr) c->capacity = 0;
    }
}

void PoolFree(ChunkPool *pool) {
    for (PoolChunk *c = pool->first; c;) {
        PoolChunk *next = c->next;
        FreeMemory(c->data);
        FreeMemory(c);
        c = next;
    }
    // chunkSize stays, so the pool can be used again without PoolInit.
    pool->first = pool->last = nullptr;
}
