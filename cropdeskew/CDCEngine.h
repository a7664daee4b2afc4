/*
 * CDCEngine.h - private to the crop-deskew engine: helpers its files share
 * (freeing record fields with the release log line, checked block sizes)
 * and the stores that only the engine's own layers call.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"
#include "cropdeskew/CDCRecords.h"

// Releases a record field's block, logging "Free memory-<label>" first, and
// clears the pointer. Needs the file's kLogSource.
#define CDC_FREE(field, label)                                                                    \
    do {                                                                                          \
        if ((field) != nullptr) {                                                                 \
            QXLOG(QXLOG_L9, "In: Free memory-" label "=%p\n", static_cast<void *>(field));        \
            FreeMemoryInternal(field);                                                            \
            (field) = nullptr;                                                                    \
        }                                                                                         \
    } while (0)

// A working block of `size` bytes from the internal allocator, or null when
// the size is missing (overflowed), over the allocator's limit or refused.
inline void *cdcAllocChecked(std::optional<size_t> size) {
    if (!size || *size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemoryInternal(nullptr, *size ? *size : 1, 0);
}

inline uint32_t cdcLogSize(std::optional<size_t> size) {
    return size && *size <= 0xFFFFFFFFu ? static_cast<uint32_t>(*size) : 0xFFFFFFFFu;
}

// Truncation after adding 0.5, as the engine rounds.
inline int32_t cdcRnd(double v) { return static_cast<int32_t>(v + 0.5); }

void cdcStoreBgSteps(long side, const CDCBgSteps &steps);
int cdcGetCSInstance();
