/*
 * RunLabel.cpp - two-sided run labelling: the 8-connected components of a
 * binary mask, of its object pixels, its background pixels or both, found
 * run by run into a ComponentLabels record (object components in the
 * leading table with labels 1, 2, ...; background components in the
 * entries table with labels 0x50000000, ...), and merged in a final pass.
 */
#include <algorithm>
#include <cstring>

#include "punchhole/PHRLib.h"

namespace {

// Doubles as the selector in nFlags and as the first background label. A label at or above it
// belongs to the background table, so object labels have to stay below it.
constexpr int32_t kBackgroundBase = 0x50000000;
constexpr int32_t kGrowth = 2048;

// Holds pointers to the record's own fields, so a growth or a new count shows up in the
// ComponentLabels directly. The entry at index i starts out with the label base + i.
struct Table {
    ComponentEntry **entries;
    int32_t *count, *capacity;
    int32_t base;
};

// Allocates the larger table before the old one is freed, so a failure leaves the entries intact.
// A success moves them, and a reference from At taken earlier is then stale.
bool Grow(Table &t) {
    const int64_t cap = static_cast<int64_t>(*t.capacity) + kGrowth;
    auto size = qxMulSize(static_cast<size_t>(cap), sizeof(ComponentEntry));
    auto *n = (size && *size <= QX_MAX_BLOCK) ? static_cast<ComponentEntry *>(AllocateMemory(nullptr, *size, QXMEM_ZERO)) : nullptr;
    if (n == nullptr) return false;
    if (*t.count > 0) std::memcpy(n, *t.entries, static_cast<size_t>(*t.count) * sizeof(ComponentEntry));
    FreeMemory(*t.entries);
    *t.entries = n;
    *t.capacity = static_cast<int32_t>(cap);
    return true;
}

// Valid while positions match labels, which holds until the final pass removes entries behind the
// one in hand.
ComponentEntry &At(Table &t, int32_t label) { return (*t.entries)[label - t.base]; }

// Follows lLabel to the entry that names itself. It ends because links lead only to lower labels
// of the same table.
int32_t Root(Table &t, int32_t label) {
    while (At(t, label).lLabel != label) label = At(t, label).lLabel;
    return label;
}

}  // namespace

// Labels each run from the row above, noting joins as links between entries, then folds joined
// entries into their roots. An empty image returns 0 and leaves the record as it was.
int32_t LabelComponentRuns(const uint8_t *pbyMask, int32_t nWidth, int32_t nHeight, int32_t nFlags, uint8_t byBit,
                           ComponentLabels *labels) {
    if (nWidth < 1 || nHeight < 1) return 0;
    const size_t W = static_cast<size_t>(nWidth), n = W * static_cast<size_t>(nHeight);
    // The test compares areas, not shapes: a 100 by 50 map also serves a 50 by 80 mask. Rows in
    // the map lie nWidth apart either way.
    if (labels->plLabels == nullptr || static_cast<size_t>(labels->lWidth) * static_cast<size_t>(labels->lHeight) < n) {
        FreeMemory(labels->plLabels);
        labels->lWidth = labels->lHeight = 0;
        auto size = qxMulSize(n, sizeof(int32_t));
        labels->plLabels = (size && *size <= QX_MAX_BLOCK) ? static_cast<int32_t *>(AllocateMemory(nullptr, *size, QXMEM_ZERO)) : nullptr;
        if (labels->plLabels == nullptr) return ERR_LOWMEMORY;
        labels->lWidth = nWidth;
        labels->lHeight = nHeight;
    } else {
        // Zero means no label, and the lookups in the row above rely on it for pixels of a kind
        // that was not asked for.
        std::memset(labels->plLabels, 0, n * sizeof(int32_t));
    }
    labels->lFirstNum = 0;
    labels->lCount = 0;
    int32_t *map = labels->plLabels;
    Table tables[2] = {{&labels->pFirst, &labels->lFirstNum, &labels->lFirstCapacity, 1},
                       {&labels->pEntries, &labels->lCount, &labels->lCapacity, kBackgroundBase}};
    const bool want[2] = {(nFlags & 1) != 0, (nFlags & kBackgroundBase) != 0};
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *row = pbyMask + static_cast<size_t>(y) * W;
        int32_t s = 0;
        // x goes one past the row so that the last run is closed too. The row 0 1 1 0 gives the
        // runs 0..0, 1..2 and 3..3.
        for (int32_t x = 1; x <= nWidth; ++x) {
            const bool obj = (row[s] & byBit) != 0;
            if (x < nWidth && ((row[x] & byBit) != 0) == obj) continue;
            const int32_t e = x - 1, kind = obj ? 0 : 1;
            Table &t = tables[kind];
            if (want[kind]) {
                int32_t m = 0;
                if (y > 0) {
                    const int32_t *prev = map + static_cast<size_t>(y - 1) * W;
                    // One column more on each side brings in the diagonals: a run over 3..5 looks
                    // at 2..6 above. The lowest root found becomes the label.
                    for (int32_t c = std::max(s - 1, 0); c <= std::min(e + 1, nWidth - 1); ++c) {
                        const int32_t l = prev[c];
                        if (l == 0 || (l >= kBackgroundBase) != (kind == 1)) continue;
                        const int32_t r = Root(t, l);
                        if (m == 0 || r < m) m = r;
                    }
                }
                if (m == 0) {
                    if (*t.count >= *t.capacity && !Grow(t)) return ERR_LOWMEMORY;
                    m = t.base + *t.count;
                    (*t.entries)[*t.count] = ComponentEntry{m, s, y, 0, 0, e - s + 1, 1, e - s + 1, 0, 0};
                    ++*t.count;
                } else {
                    const int32_t *prev = map + static_cast<size_t>(y - 1) * W;
                    for (int32_t c = std::max(s - 1, 0); c <= std::min(e + 1, nWidth - 1); ++c) {
                        int32_t l = prev[c];
                        if (l == 0 || (l >= kBackgroundBase) != (kind == 1)) continue;
                        // Points each entry of the chain at m; the next link is read before it is
                        // overwritten, and the old root ends the loop. If a run touches labels 1
                        // and 2, entry 2 now links to 1 but keeps its own box and pixel count for
                        // the final pass.
                        for (;;) {
                            const int32_t nextLabel = At(t, l).lLabel;
                            At(t, l).lLabel = m;
                            if (nextLabel == l) break;
                            l = nextLabel;
                        }
                    }
                    ComponentEntry &r = At(t, m);
                    const int32_t right = std::max(r.lMinX + r.lWidth - 1, e);
                    r.lMinX = std::min(r.lMinX, s);
                    r.lWidth = right - r.lMinX + 1;
                    r.lHeight = y - r.lMinY + 1;
                    r.lPixels += e - s + 1;
                }
                int32_t *out = map + static_cast<size_t>(y) * W;
                for (int32_t c = s; c <= e; ++c) out[c] = m;
            }
            s = x;
        }
    }
    for (Table &t : tables) {
        // Going backwards, a removal shifts only entries already handled, and a root always lies
        // before the entry that links to it.
        for (int32_t k = *t.count - 1; k >= 0; --k) {
            ComponentEntry e = (*t.entries)[k];
            const int32_t own = t.base + k;   // positions still match the labels of entries before k
            if (e.lLabel == own) continue;
            const int32_t root = Root(t, e.lLabel);
            ComponentEntry &r = At(t, root);
            const int32_t right = std::max(r.lMinX + r.lWidth - 1, e.lMinX + e.lWidth - 1);
            const int32_t bottom = std::max(r.lMinY + r.lHeight - 1, e.lMinY + e.lHeight - 1);
            r.lMinX = std::min(r.lMinX, e.lMinX);
            r.lMinY = std::min(r.lMinY, e.lMinY);
            r.lWidth = right - r.lMinX + 1;
            r.lHeight = bottom - r.lMinY + 1;
            r.lPixels += e.lPixels;
            // The box is enough to search, because a pixel got this label only when the entry's
            // box was made or widened to cover it.
            for (int32_t y = e.lMinY; y < e.lMinY + e.lHeight; ++y)
                for (int32_t x = e.lMinX; x < e.lMinX + e.lWidth; ++x) {
                    int32_t &v = map[static_cast<size_t>(y) * W + static_cast<size_t>(x)];
                    if (v == own) v = root;
                }
            // Surviving entries keep their labels, so gaps appear: if 2 joins 1, the labels 1 and
            // 3 end up at positions 0 and 1. After the call an entry must be found by its lLabel,
            // not by its index.
            std::memmove(*t.entries + k, *t.entries + k + 1, static_cast<size_t>(*t.count - k - 1) * sizeof(ComponentEntry));
            --*t.count;
        }
    }
    return 0;
}
