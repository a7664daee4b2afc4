/*
 * MRDFloodFill.cpp - 8-connected objects of a binary image, with their pixel
 * counts and bounding boxes and a label per pixel.
 *
 * Two raster passes: the first hands out provisional labels run by run and
 * notes, per pixel, one other label that touches it; the notes form an
 * equivalence graph whose groups a depth-first search turns into objects,
 * numbered in the raster order of their first pixel; the second pass writes
 * each pixel's object label and measures the objects. Every buffer is sized
 * at creation from the image size, so labelling allocates nothing.
 */
#include <cstring>

#include "recognition/MRDLib.h"

static constexpr const char kLogSource[] = "MRDFloodFill";

namespace {

template <typename T>
T *Take(size_t count) {
    const auto bytes = qxMulSize(count, sizeof(T));
    if (!bytes || *bytes > QX_MAX_BLOCK) return nullptr;
    return static_cast<T *>(AllocateMemory(nullptr, *bytes, 0));
}

}  // namespace

int32_t MRDFloodFillCreate(MRDFLOODFILL *ctx, int32_t width, int32_t height) {
    if (ctx == nullptr) return MRD_ERR_MEMORY;
    memset(ctx, 0, sizeof *ctx);
    const int64_t capacity = width > 0 && height > 0 ? int64_t{(width + 1) / 2} * height + 1 : 0;
    if (capacity > 0 && capacity <= INT32_MAX) {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        const size_t cap = static_cast<size_t>(capacity);
        ctx->capacity = static_cast<int32_t>(capacity);
        ctx->objects = Take<MRDOBJECT>(cap);
        ctx->labels = Take<int32_t>(pixels);
        ctx->equiv = Take<int32_t>(pixels);
        // Every pixel notes at most one equivalence, and each takes two
        // entries; the provisional labels alone do not bound that number.
        ctx->equivStore = Take<int32_t>(2 * pixels);
        ctx->table = Take<MRDLABELENTRY>(cap);
        ctx->stack = Take<MRDSEARCHENTRY>(2 * cap);
    }
    if (ctx->objects == nullptr || ctx->labels == nullptr || ctx->equiv == nullptr || ctx->equivStore == nullptr ||
        ctx->table == nullptr || ctx->stack == nullptr) {
        MRDLOG("Error! MRD floodfill Allocate memory fail.\n");
        MRDFloodFillFree(ctx);
        return MRD_ERR_MEMORY;
    }
    ctx->width = width;
    ctx->height = height;
    return 0;
}

void MRDFloodFillFree(MRDFLOODFILL *ctx) {
    if (ctx == nullptr) return;
    FreeMemory(ctx->objects);
    FreeMemory(ctx->labels);
    FreeMemory(ctx->equiv);
    FreeMemory(ctx->equivStore);
    FreeMemory(ctx->table);
    FreeMemory(ctx->stack);
    memset(ctx, 0, sizeof *ctx);
}

void MRDFloodFillMoveRecord(MRDOBJECT *record, MRDOBJECT **fromHead, MRDOBJECT **fromTail, MRDOBJECT **toHead,
                            MRDOBJECT **toTail) {
    if (record == nullptr) return;
    if (record->prev) record->prev->next = record->next;
    else if (*fromHead == record) *fromHead = record->next;
    if (record->next) record->next->prev = record->prev;
    else if (*fromTail == record) *fromTail = record->prev;
    record->prev = *toTail;
    record->next = nullptr;
    if (*toTail) (*toTail)->next = record;
    else *toHead = record;
    *toTail = record;
}

void MRDFloodFillFirstPixel(int32_t *pX, int32_t *pY, const MRDOBJECT *record, const MRDFLOODFILL *ctx) {
    if (pX == nullptr || pY == nullptr || record == nullptr || ctx == nullptr || ctx->labels == nullptr) return;
    int32_t x = record->left, y = record->top;
    for (; y <= record->bottom; ++y) {
        for (x = record->left; x <= record->right; ++x) {
            if (x >= 0 && y >= 0 && x < ctx->width && y < ctx->height &&
                ctx->labels[static_cast<size_t>(y) * static_cast<size_t>(ctx->width) + static_cast<size_t>(x)] ==
                    record->label) {
                *pX = x;
                *pY = y;
                return;
            }
        }
    }
    *pX = record->right + 1;
    *pY = record->bottom + 1;
}

void MRDFloodFill(MRDFLOODFILL *ctx, const uint8_t *image, int32_t width, int32_t height, uint8_t mask) {
    if (ctx == nullptr || ctx->objects == nullptr) return;
    ctx->count = 0;
    ctx->usedHead = ctx->usedTail = nullptr;
    // The pool on the free list, in index order.
    const int32_t cap = ctx->capacity;
    for (int32_t i = 0; i < cap; ++i) {
        MRDOBJECT &o = ctx->objects[i];
        o = MRDOBJECT{0, 0, ctx->width, ctx->height, 0, 0, 0, 0, i > 0 ? &ctx->objects[i - 1] : nullptr,
                      i + 1 < cap ? &ctx->objects[i + 1] : nullptr};
    }
    ctx->freeHead = &ctx->objects[0];
    ctx->freeTail = &ctx->objects[cap - 1];
    const size_t w = static_cast<size_t>(ctx->width), h = static_cast<size_t>(ctx->height);
    memset(ctx->labels, 0, w * h * sizeof(int32_t));
    memset(ctx->equiv, 0, w * h * sizeof(int32_t));
    if (image == nullptr || width != ctx->width || height != ctx->height) return;

    int32_t *lab = ctx->labels, *eq = ctx->equiv;
    auto fg = [&](size_t x, size_t y) { return (image[y * w + x] & mask) != 0; };

    // First pass: provisional labels.
    int32_t next = 1;
    for (size_t x = 0; x < w; ++x) {
        if (fg(x, 0)) lab[x] = next;
        if (fg(x, 0) && (x + 1 == w || !fg(x + 1, 0))) ++next;
    }
    for (size_t y = 1; y < h; ++y) {
        bool inUse = false;
        int32_t *row = lab + y * w, *up = row - w;
        for (size_t x = 0; x < w; ++x) {
            if (!fg(x, y)) {
                if (inUse) ++next, inUse = false;
                continue;
            }
            int32_t found[2] = {0, 0};
            int32_t n = 0;
            auto look = [&](int32_t l) {
                if (l != 0 && n < 2) found[n++] = l;
            };
            if (x > 0) look(up[x - 1]);
            look(up[x]);
            if (x + 1 < w) look(up[x + 1]);
            if (x > 0) look(row[x - 1]);
            if (n == 0) {
                row[x] = next;
                inUse = true;
            } else {
                row[x] = found[0];
                if (n == 2 && found[1] != found[0]) eq[y * w + x] = found[1];
            }
        }
        if (inUse) ++next;
    }
    const int32_t labelCount = next;   // labels 1 .. labelCount - 1

    // Equivalence graph: edge counts, slices of the store, then the edges.
    MRDLABELENTRY *table = ctx->table;
    for (int32_t l = 0; l < labelCount; ++l) table[l] = MRDLABELENTRY{0, l, nullptr, 0, 0, nullptr};
    for (size_t i = 0; i < w * h; ++i)
        if (eq[i] != 0) ++table[lab[i]].edges, ++table[eq[i]].edges;
    size_t at = 0;
    for (int32_t l = 1; l < labelCount; ++l) {
        table[l].adjacency = ctx->equivStore + at;
        at += static_cast<size_t>(table[l].edges);
        table[l].edges = 0;
    }
    for (size_t i = 0; i < w * h; ++i)
        if (eq[i] != 0) {
            MRDLABELENTRY &a = table[lab[i]], &b = table[eq[i]];
            a.adjacency[a.edges++] = eq[i];
            b.adjacency[b.edges++] = lab[i];
        }

    // Objects: each group of labels, by its smallest label.
    auto open = [&](int32_t label) {
        MRDOBJECT *rec = &ctx->objects[++ctx->count];
        MRDFloodFillMoveRecord(rec, &ctx->freeHead, &ctx->freeTail, &ctx->usedHead, &ctx->usedTail);
        rec->label = label;
        return ctx->count;
    };
    for (int32_t l = 1; l < labelCount; ++l) {
        MRDLABELENTRY &e = table[l];
        if (e.visited) continue;
        const int32_t object = open(l);
        e.visited = 1;
        e.object = object;
        e.repLabel = l;
        if (e.edges == 0) continue;
        int32_t top = 0;
        ctx->stack[top++] = MRDSEARCHENTRY{&e, 0};
        while (top > 0) {
            MRDSEARCHENTRY &s = ctx->stack[top - 1];
            if (s.position >= s.entry->edges) {
                --top;
                continue;
            }
            MRDLABELENTRY &n = table[s.entry->adjacency[s.position++]];
            if (n.visited) continue;
            n.visited = 1;
            n.object = object;
            n.repLabel = l;
            n.pRep = &e.repLabel;
            ctx->stack[top++] = MRDSEARCHENTRY{&n, 0};
        }
    }

    // Second pass: object labels, pixel counts and boxes.
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            int32_t &p = lab[y * w + x];
            if (p == 0) continue;
            MRDOBJECT &o = ctx->objects[table[p].object];
            p = o.label;
            ++o.pixels;
            const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
            if (xi < o.left) o.left = xi;
            if (xi > o.right) o.right = xi;
            if (yi < o.top) o.top = yi;
            if (yi > o.bottom) o.bottom = yi;
        }
    for (int32_t k = 1; k <= ctx->count; ++k) {
        MRDOBJECT &o = ctx->objects[k];
        o.width = o.right - o.left + 1;
        o.height = o.bottom - o.top + 1;
    }
}
