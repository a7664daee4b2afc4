/*
 * KTstructManager.cpp - block lists, allocation-scope setters, bounded
 * formatting of dump names and point lists.
 *
 * A block list chains small fixed-size items carved out of blocks of items:
 * the first ten live inside the list header, further blocks are added as
 * needed and a reset empties the list while keeping every block for reuse.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/KTLib.h"

// Manages zero-filled items in chained blocks, records allocation settings, formats text with
// doubled percent signs, and builds and frees point lists. A list must pass through
// KTBlockListInit before KTBlockListAdd, which serves items from the current block onward and
// links a new block when none has room. Items are chained in the order added, across blocks. The
// list's allocMode picks the allocator for both taking and releasing blocks, so it must not change
// while added blocks exist.
void KTBlockListInit(KTBlockList *list, uint64_t key, int32_t mode) {
    if (list == nullptr) return;
    memset(static_cast<void *>(list), 0, sizeof *list);
    // The list points into itself here, so a bytewise copy of the header would still refer to the
    // items of the original.
    list->firstBlock.items = list->firstItems;
    list->firstBlock.capacity = 10;
    list->pCurrentBlock = &list->firstBlock;
    list->scopeKey = key;
    list->allocMode = mode;
    list->iState = 1;
}

void KTBlockListReset(KTBlockList *list) {
    if (list == nullptr) return;
    list->pFirstItem = list->pLastItem = nullptr;
    list->iItemNumber = 0;
    list->iState = 1;
    // Every block is cleared over its full capacity, so reused items start at zero like new ones.
    // A descriptor may lack storage, hence the test on items.
    for (KTBlockDesc *d = &list->firstBlock; d; d = d->next) {
        if (d->items) memset(static_cast<void *>(d->items), 0, sizeof(KTBlockItem) * d->capacity);
        d->used = 0;
    }
    // The rewind is needed because KTBlockListAdd only searches forward from the current block;
    // without it the emptied earlier blocks would not be reused.
    list->pCurrentBlock = &list->firstBlock;
}

namespace {

void SetErr(int32_t *err, int32_t v) {
    if (err) *err = v;
}

void *TakeBlock(int32_t slot, const KTBlockList *list, size_t bytes) {
    // Oversized requests give null, which the caller reports as KT_LOWMEMORY.
    if (bytes > QX_MAX_BLOCK) return nullptr;
    return list->allocMode == 1 ? KTAlloc(slot, nullptr, static_cast<int64_t>(bytes), KT_ZERO, list->scopeKey)
                                : AllocateMemory(nullptr, bytes, KT_ZERO);
}

void ReleaseBlock(int32_t slot, const KTBlockList *list, void *p) {
    if (p == nullptr) return;
    if (list->allocMode == 1)
        KTFree(slot, p);
    else
        FreeMemory(p);
}

}  // namespace

KTBlockItem *KTBlockListAdd(int32_t slot, KTBlockList *list, int32_t sizeMode, int32_t count, int32_t *err) {
    if (list == nullptr) {
        SetErr(err, KT_PARAERROR);
        return nullptr;
    }
    if (list->iState != 1) {
        SetErr(err, KT_NOTREADY);
        return nullptr;
    }
    KTBlockDesc *cur = list->pCurrentBlock;
    KTBlockItem *item = nullptr;
    // Blocks before the current one have no room left, so the search starts there. It passes over
    // full blocks and descriptors without storage.
    for (KTBlockDesc *d = cur; d; d = d->next) {
        cur = d;
        if (d->items && d->used < d->capacity) {
            item = &d->items[d->used++];
            break;
        }
    }
    if (item == nullptr) {
        // cur is the last descriptor now.
        const int32_t n = sizeMode == 2 ? 10 : count;
        // count is only looked at when a new block is needed, so a bad value goes unnoticed while
        // existing blocks still have room. With sizeMode 2 it is ignored, and the eleventh item of
        // a new list brings a block of 10.
        if (n < 1) {
            SetErr(err, KT_PARAERROR);
            return nullptr;
        }
        if (list->allocMode != 1 && list->allocMode != 2) {
            SetErr(err, KT_INVALIDDATA);
            return nullptr;
        }
        auto *d = static_cast<KTBlockDesc *>(TakeBlock(slot, list, sizeof(KTBlockDesc)));
        if (d == nullptr) {
            SetErr(err, KT_LOWMEMORY);
            return nullptr;
        }
        // The descriptor is linked before its items are requested, so KTBlockListFreeBlocks finds
        // it even if that request fails.
        d->next = cur->next;
        cur->next = d;
        d->items = static_cast<KTBlockItem *>(TakeBlock(slot, list, sizeof(KTBlockItem) * static_cast<size_t>(n)));
        if (d->items == nullptr) {
            // The descriptor stays linked without storage; it is never taken from.
            SetErr(err, KT_LOWMEMORY);
            return nullptr;
        }
        d->capacity = static_cast<uint32_t>(n);
        d->used = 1;
        cur = d;
        item = &d->items[0];
    }
    list->pCurrentBlock = cur;
    item->next = nullptr;
    if (list->pLastItem)
        list->pLastItem->next = item;
    else
        list->pFirstItem = item;
    list->pLastItem = item;
    list->iItemNumber += 1;
    SetErr(err, KT_SUCCESS);
    return item;
}

KTBlockItem *KTBlockListAdd2(int32_t slot, KTBlockList *list, int32_t sizeMode, int32_t count, int32_t *err) {
    return KTBlockListAdd(slot, list, sizeMode, count, err);
}

// Only the added blocks are released. The item chain, the item count and the first block's used
// count stay as they were, so the list must be reset or initialised before its items are used
// again.
void KTBlockListFreeBlocks(int32_t slot, KTBlockList *list) {
    if (list == nullptr) return;
    KTBlockDesc *d = list->firstBlock.next;
    while (d) {
        // The link is read before its descriptor is released.
        KTBlockDesc *next = d->next;
        ReleaseBlock(slot, list, d->items);
        ReleaseBlock(slot, list, d);
        d = next;
    }
    list->firstBlock.next = nullptr;
    list->pCurrentBlock = &list->firstBlock;
}

int32_t KTBlockListReinit(int32_t slot, KTBlockList *list, uint64_t key, int32_t mode) {
    // Freeing comes first because KTBlockListInit wipes the block links and the allocMode needed
    // to release them.
    KTBlockListFreeBlocks(slot, list);
    KTBlockListInit(list, key, mode);
    return 1;
}

// Only the settings change; a buffer already held is not moved. PrepareRecord passes cpBuf to the
// allocator that allocMode selects, so the mode has to match the one that made the buffer.
void KTSetAllocScope(KTVector *v, uint64_t key, int32_t mode) {
    if (v == nullptr) return;
    v->scopeKey = key;
    v->allocMode = mode;
}

void KTSetAllocScope2(KTBufferedImage *img, uint64_t key, int32_t mode) {
    if (img == nullptr) return;
    img->scopeKey = key;
    img->allocMode = mode;
    // The pixel record has its own settings and must follow those of the image.
    KTSetAllocScope(&img->pixels, key, mode);
}

namespace {

template <typename C> C *EscapePercent(C *dst, size_t size, const C *text) {
    if (size < 2 || text[0] == 0) {
        dst[0] = 0;
        return dst;
    }
    size_t o = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        const bool pct = text[i] == static_cast<C>('%');
        const size_t need = pct ? 2 : 1;
        // One place is kept for the terminator, and a pair is written whole or not at all. With
        // size 6, "a%bcd" becomes "a%%bc"; with size 4, "ab%c" becomes "ab".
        if (o + need > size - 1) break;   // a doubled sign that no longer fits is left out
        dst[o++] = text[i];
        if (pct) dst[o++] = text[i];
    }
    dst[o] = 0;
    return dst;
}

}  // namespace

char *KTFormatString(char *dst, size_t size, const char *format, ...) {
    if (size == 0 || dst == nullptr) return nullptr;
    // The formatted text is cut to 255 characters before the signs are doubled, however large dst
    // is. A null format gives an empty string.
    char text[256] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
    }
    return EscapePercent(dst, size, text);
}

wchar_t *KTFormatStringW(wchar_t *dst, size_t size, const wchar_t *format, ...) {
    if (size == 0 || dst == nullptr) return nullptr;
    wchar_t text[256] = L"";
    if (format) {
        va_list ap;
        va_start(ap, format);
        // Unlike vsnprintf, vswprintf reports text that does not fit as a negative result, so the
        // terminator is forced here before the buffer is read.
        if (vswprintf(text, 256, format, ap) < 0) text[255] = 0;
        va_end(ap);
    }
    return EscapePercent(dst, size, text);
}

QXPointNode *KTPointListFromArray(const QXPoint *points, int32_t count) {
    if (points == nullptr || count < 1) return nullptr;
    // tail addresses the link to fill next, which keeps the array's order and needs no special
    // case for the first node.
    QXPointNode *first = nullptr, **tail = &first;
    for (int32_t i = 0; i < count; ++i) {
        auto *n = static_cast<QXPointNode *>(AllocateMemory(nullptr, sizeof(QXPointNode), 0));
        if (n == nullptr) {
            // Each linked node already ends in a null link, so the partial list can be freed as it
            // stands. The caller gets null for lack of memory as well as for empty input.
            KTPointListFree(&first);
            return nullptr;
        }
        n->x = points[i].x;
        n->y = points[i].y;
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
    }
    return first;
}

// The caller's pointer is set to null at the end, so a second call finds an empty list.
void KTPointListFree(QXPointNode **first) {
    if (first == nullptr) return;
    QXPointNode *n = *first;
    while (n) {
        QXPointNode *next = n->next;
        FreeMemory(n);
        n = next;
    }
    *first = nullptr;
}
