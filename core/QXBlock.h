/*
 * QXBlock.h - the one holder of temporary working memory.
 *
 * A QXBlock owns one block of the library allocator: AllocateMemoryInternal
 * for the library's own working buffers, AllocateMemory for a block that may
 * later be handed to the caller (release() gives up ownership). Sizes come in
 * as std::optional<size_t> so a checked product (qxMulSize, qxAddSize) that
 * overflowed is refused like any other oversize request. Blocks are
 * zero-filled (unless taken kUnfilled, for a block whose first pass writes
 * every byte: a large block kept from an earlier request would otherwise be
 * cleared for nothing), tracked by the debug memory tracker and released on
 * every exit. Nothing here throws.
 *
 *     QXBlock rows(qxMulSize(stride, height));
 *     if (!rows.ok()) return QX_LOWMEMORY;
 *     uint8_t *p = rows.get();
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"

class QXBlock {
public:
    enum Owner : uint8_t {
        kInternal,   // AllocateMemoryInternal / FreeMemoryInternal
        kCaller,     // AllocateMemory / FreeMemory: may cross the API after release()
    };

    enum Fill : uint8_t {
        kZeroed,     // every byte 0
        kUnfilled,   // contents undefined: the taker writes every byte before reading any
    };

    QXBlock() = default;
    explicit QXBlock(std::optional<size_t> size, Owner owner = kInternal, Fill fill = kZeroed) {
        take(size, owner, fill);
    }
    ~QXBlock() { reset(); }
    QXBlock(const QXBlock &) = delete;
    QXBlock &operator=(const QXBlock &) = delete;
    QXBlock(QXBlock &&o) noexcept : p_(o.p_), size_(o.size_), owner_(o.owner_) {
        o.p_ = nullptr;
        o.size_ = 0;
    }
    QXBlock &operator=(QXBlock &&o) noexcept {
        if (this != &o) {
            reset();
            p_ = o.p_;
            size_ = o.size_;
            owner_ = o.owner_;
            o.p_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }

    // Releases any block held, then takes a block of `size` bytes, zero-filled
    // unless `fill` is kUnfilled (a zero size gives one byte, so ok() means
    // "usable"). False when the size is missing (overflowed), over
    // QX_MAX_BLOCK or the allocator fails.
    bool take(std::optional<size_t> size, Owner owner = kInternal, Fill fill = kZeroed) {
        reset();
        owner_ = owner;
        if (!size || *size > QX_MAX_BLOCK) return false;
        const size_t n = *size ? *size : 1;
        const uint32_t flags = fill == kZeroed ? QXMEM_ZERO : 0;
        p_ = owner == kInternal ? AllocateMemoryInternal(nullptr, n, flags) : AllocateMemory(nullptr, n, flags);
        size_ = p_ ? *size : 0;
        return p_ != nullptr;
    }

    // Grows the block to `size` bytes keeping its contents; the new bytes are
    // zero. On failure the old block stays held and valid.
    bool grow(std::optional<size_t> size) {
        if (!size || *size > QX_MAX_BLOCK) return false;
        if (p_ == nullptr) return take(size, owner_);
        if (*size <= size_) return true;
        void *n = owner_ == kInternal ? AllocateMemoryInternal(p_, *size, 0) : AllocateMemory(p_, *size, 0);
        if (n == nullptr) return false;
        for (size_t i = size_; i < *size; ++i) static_cast<uint8_t *>(n)[i] = 0;
        p_ = n;
        size_ = *size;
        return true;
    }

    bool ok() const { return p_ != nullptr; }
    size_t size() const { return size_; }
    template <typename T = uint8_t> T *get() const { return static_cast<T *>(p_); }

    // Gives up ownership: the caller now releases the block (FreeMemory for
    // kCaller blocks, FreeMemoryInternal for kInternal ones).
    void *release() {
        void *p = p_;
        p_ = nullptr;
        size_ = 0;
        return p;
    }

    void reset() {
        if (p_ != nullptr) {
            if (owner_ == kInternal)
                FreeMemoryInternal(p_);
            else
                FreeMemory(p_);
        }
        p_ = nullptr;
        size_ = 0;
    }

private:
    void *p_ = nullptr;
    size_t size_ = 0;
    Owner owner_ = kInternal;
};

// Takes a block of n elements of T into `block`, every element `fill` (the
// zero fill of the block when fill is T{}); nullptr when it cannot be had.
template <typename T>
T *qxTakeArray(QXBlock &block, size_t n, T fill = T{}) {
    if (!block.take(qxMulSize(n, sizeof(T)))) return nullptr;
    T *p = block.get<T>();
    if (!(fill == T{}))
        for (size_t i = 0; i < n; ++i) p[i] = fill;
    return p;
}
