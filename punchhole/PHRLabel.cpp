/*
 * PHRLabel.cpp - 8-connected component labelling (ComponentLabels) and the
 * labelled-hole removal: the caller marks hole pixels in an 8-bit image, the
 * components of that image away from the page border are grown a little
 * and painted over with the hole repair's fill. Also two direction helpers
 * and the straight-contour test kept beside the contour filter.
 */
#include <algorithm>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

// Finds marked holes on a copy of the marking image reduced to 200 dots per inch, then repairs
// them at full resolution. PHRRemovalLabelMain drives the work: it resamples and thresholds the
// marks, has LabelComponents number the connected groups, maps each group back to full-size
// pixels, grows it, and hands the boxes to PHRRepairLabelledHoles, which builds one mask per hole
// for PHRFillHoleMask. A ComponentLabels record carries the label map and per-component boxes
// between these steps; it must be initialised before labelling and freed afterwards. Label 0 means
// background throughout.
static constexpr const char kLogSource[] = "PHRMain";

namespace {

// Width and height start the minima above any real coordinate, so the first pixel replaces them;
// the trailing -1 pair marks a component that has no pixel yet.
ComponentEntry EmptyEntry(int32_t w, int32_t h) { return ComponentEntry{0, w, h, 0, 0, 0, 0, 0, -1, -1}; }

// A root is its own parent. Each step also points the visited label at its grandparent, which
// shortens the chain for later lookups.
int32_t Find(int32_t *parent, int32_t a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

void Unite(int32_t *parent, int32_t a, int32_t b) {
    a = Find(parent, a);
    b = Find(parent, b);
    // The smaller root always becomes the parent, so a set's root is the lowest provisional label
    // in it and no cycle can form.
    if (a < b) parent[b] = a;
    else if (b < a) parent[a] = b;
}

}  // namespace

int32_t InitComponentLabels(ComponentLabels *rec, int32_t width, int32_t height) {
    // The record is overwritten without freeing what it held, so a record in use must go through
    // FreeComponentLabels first.
    std::memset(rec, 0, sizeof *rec);
    if (width < 1 || height < 1) return 0;
    // In an 8-connected scan a new label needs an unmarked pixel to its left, so a row can start
    // at most (width + 1) / 2 of them; entry 0 is left unused. A 5 x 4 image gives 3 * 4 + 1 = 13.
    // Labels are int32, hence the upper limit.
    const auto capacity = qxAddSize(qxMulSize((static_cast<size_t>(width) + 1) / 2, static_cast<size_t>(height)).value_or(SIZE_MAX), 1);
    if (!capacity || *capacity > INT32_MAX) return ERR_LOWMEMORY;
    QXBlock entries(qxMulSize(*capacity, sizeof(ComponentEntry)), QXBlock::kCaller);
    QXBlock map(qxMulSize(static_cast<size_t>(width), static_cast<size_t>(height), sizeof(int32_t)), QXBlock::kCaller);
    if (!entries.ok() || !map.ok()) return ERR_LOWMEMORY;
    // Ownership moves to the record only once both blocks exist, so a failed call leaves it zeroed
    // instead of half filled.
    rec->pEntries = static_cast<ComponentEntry *>(entries.release());
    rec->plLabels = static_cast<int32_t *>(map.release());
    rec->lCapacity = static_cast<int32_t>(*capacity);
    rec->lWidth = width;
    rec->lHeight = height;
    return 0;
}

void FreeComponentLabels(ComponentLabels *rec) {
    FreeMemory(rec->pFirst);
    FreeMemory(rec->pEntries);
    FreeMemory(rec->plLabels);
    // Clearing the pointers lets LabelComponents recognise the record as empty and allocate it
    // again.
    std::memset(rec, 0, sizeof *rec);
}

int32_t LabelComponents(const uint8_t *image, int32_t width, int32_t height, uint8_t value, ComponentLabels *rec) {
    if (width < 1 || height < 1) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), n = w * h;
    QXBlock prov(qxMulSize(n, sizeof(int32_t))), parentBlock(qxMulSize(n + 1, sizeof(int32_t)));
    if (!prov.ok() || !parentBlock.ok()) return ERR_LOWMEMORY;
    // An existing record is reused when its current dimensions cover at least n pixels; otherwise
    // its buffers are replaced, so pointers taken from it earlier must not be kept across calls.
    if (rec->plLabels == nullptr || static_cast<size_t>(rec->lWidth) * static_cast<size_t>(rec->lHeight) < n) {
        FreeComponentLabels(rec);
        if (int32_t r = InitComponentLabels(rec, width, height)) return r;
    }
    rec->lCount = 0;
    rec->lWidth = width;
    rec->lHeight = height;
    // A reused record may have been sized for another shape, so the reset is limited to the
    // entries it really has. A record made for 4 x 2 has capacity 5; relabelling a 1 x 8 image
    // would ask for 8 entries and gets 4.
    const int32_t entries = static_cast<int32_t>(std::min<size_t>(((w + 1) / 2) * h, static_cast<size_t>(rec->lCapacity - 1)));
    for (int32_t i = 1; i <= entries; ++i) rec->pEntries[i] = EmptyEntry(width, height);
    std::memset(rec->plLabels, 0, n * sizeof(int32_t));
    int32_t *p = prov.get<int32_t>(), *parent = parentBlock.get<int32_t>();
    int32_t next = 0;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            // Pixels that do not match are passed over without a write, so the scan depends on
            // prov starting out as zeros.
            if (image[i] != value) continue;
            int32_t label = 0;
            // Takes the first labelled neighbour's label and unites any different one with it. The
            // bounds test arrives as ok because j is computed even at the image edge, where it
            // must not be used as an index.
            auto look = [&](bool ok, size_t j) {
                if (!ok || p[j] == 0) return;
                if (label == 0) label = p[j];
                else if (p[j] != label) Unite(parent, label, p[j]);
            };
            // Only the neighbours already scanned are looked at: three in the row above and the
            // one to the left. The other four see this pixel when their own turn comes. The arms
            // of a U thus get two labels, which are united where they meet at the bottom.
            look(y > 0 && x > 0, i - w - 1);
            look(y > 0, i - w);
            look(y > 0 && x + 1 < w, i - w + 1);
            look(x > 0, i - 1);
            if (label == 0) {
                label = ++next;
                parent[label] = label;
            }
            p[i] = label;
        }
    // Final labels in the row-major order of the components' first pixels.
    QXBlock finalBlock(qxMulSize(static_cast<size_t>(next) + 1, sizeof(int32_t)));
    if (!finalBlock.ok()) return ERR_LOWMEMORY;
    int32_t *fin = finalBlock.get<int32_t>();
    // The second pass can resolve labels only now, when all unions are known. It renumbers roots
    // from 1 without gaps in the order they are met, and collects boxes and pixel counts in the
    // same sweep.
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == 0) continue;
        const int32_t root = Find(parent, p[i]);
        if (fin[root] == 0) {
            if (rec->lCount + 1 >= rec->lCapacity) continue;   // cannot happen for 8-connected labels
            fin[root] = ++rec->lCount;
        }
        const int32_t L = fin[root];
        rec->plLabels[i] = L;
        ComponentEntry &e = rec->pEntries[L];
        const int32_t x = static_cast<int32_t>(i % w), y = static_cast<int32_t>(i / w);
        // Because the sweep is row by row, the first pixel recorded is the leftmost one in the
        // component's top row.
        if (e.lFirstX < 0) {
            e.lFirstX = x;
            e.lFirstY = y;
            e.lLabel = L;
        }
        e.lMinX = std::min(e.lMinX, x);
        e.lMinY = std::min(e.lMinY, y);
        e.lMaxX = std::max(e.lMaxX, x);
        e.lMaxY = std::max(e.lMaxY, y);
        ++e.lPixels;
    }
    for (int32_t L = 1; L <= rec->lCount; ++L) {
        ComponentEntry &e = rec->pEntries[L];
        e.lWidth = e.lMaxX - e.lMinX + 1;
        e.lHeight = e.lMaxY - e.lMinY + 1;
    }
    return 0;
}

// Directions run clockwise from 0 at up-left to 7 at left, with y growing downwards. No movement,
// or a step longer than one pixel, gives 8. For example, (1, 0) is 3.
int32_t NeighbourDirection(int32_t dx, int32_t dy) {
    static constexpr int32_t kTable[3][3] = {{0, 1, 2}, {7, 8, 3}, {6, 5, 4}};
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return 8;
    return kTable[dy + 1][dx + 1];
}

int32_t InitNeighbourOffsets(int32_t w, int32_t *offsets) {
    // Listed in the numbering of NeighbourDirection, for an image stored with w elements per row:
    // entry 3, one step right, is 1. The two orders have to change together.
    const int32_t o[8] = {-w - 1, -w, -w + 1, 1, w + 1, w, w - 1, -1};
    std::memcpy(offsets, o, sizeof o);
    return -1;
}

int32_t PHRIsStraightContour(const SCContour *c) {
    const int64_t n = c->lPointNum;
    if (n < 3) return 0;
    const SCPoint *p = c->pPoints;
    int64_t count = 0;
    for (int64_t i = 2; i < n; ++i) {
        // A point counts when it and the two before it lie on one axis-parallel line and span
        // exactly 2, which rules out doubling back. Diagonal runs do not count, and the contour is
        // not closed from its last point to its first.
        const bool vertical = p[i].x == p[i - 1].x && p[i].x == p[i - 2].x && std::abs(p[i].y - p[i - 2].y) == 2;
        const bool horizontal = p[i].y == p[i - 1].y && p[i].y == p[i - 2].y && std::abs(p[i].x - p[i - 2].x) == 2;
        if (vertical || horizontal) ++count;
    }
    // This holds when more than half of the points count: 10 points need at least 6. As at most n
    // - 2 can count, no contour of fewer than 5 points passes.
    return n * 1024 < count * 2048 ? 1 : 0;
}

int32_t PHRRepairLabelledHoles(uint8_t *image, const int32_t *holeMap, const int32_t *grown, int32_t width,
                               int32_t height, int32_t resolution, int32_t colorMode, const PHRHole *holes,
                               int32_t holeCount) {
    static constexpr const char kRepairSource[] = "PHRHoleRepair";
    const int64_t N = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(resolution) * 30) / 25.4);
    QXBlock maskBlock, maps;
    if (N < 1 || !maskBlock.take(qxMulSize(static_cast<size_t>(N), static_cast<size_t>(N))) ||
        !maps.take(qxMulSize(static_cast<size_t>(N), static_cast<size_t>(N), 16))) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Error! Allocate memory fail.\n", kRepairSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    const size_t n = static_cast<size_t>(N), n2 = n * n, W = static_cast<size_t>(width);
    uint8_t *mask = maskBlock.get();
    int32_t *m = maps.get<int32_t>();
    for (int32_t k = 0; k < holeCount; ++k) {
        const PHRHole &h = holes[k];
        const int32_t x0 = std::max(h.lX0, 0), y0 = std::max(h.lY0, 0);
        const int32_t x1 = std::min(h.lX1, width - 1), y1 = std::min(h.lY1, height - 1);
        // Boxes wholly outside the image or larger than the N x N buffers are skipped without a
        // message; the remaining holes are still repaired.
        if (x0 > x1 || y0 > y1 || x1 - x0 + 1 > N || y1 - y0 + 1 > N) continue;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const size_t i = static_cast<size_t>(y) * W + static_cast<size_t>(x);
                // lScore carries the component's label here. grown is shared by all holes, so
                // pixels grown from a neighbouring hole are hidden too and are not sampled as
                // paper. Every cell of the box is written, so the mask needs no clearing between
                // holes.
                mask[static_cast<size_t>(y - y0) * n + static_cast<size_t>(x - x0)] =
                    (holeMap[i] == h.lScore || grown[i] == 255) ? 0 : 1;
            }
        PHRFillHoleMask(image, width, height, colorMode, mask, static_cast<int32_t>(N), static_cast<int64_t>(n2), m,
                        m + n2, m + 2 * n2, m + 3 * n2, x0, y0, x1, y1, x1 - x0 + 1, y1 - y0 + 1);
    }
    return 0;
}

int32_t PHRRemovalLabelMain(const uint8_t *src, const uint8_t *candidates, int32_t width, int32_t height,
                            uint16_t resolution, uint8_t colorMode, uint8_t bgR, uint8_t bgG, uint8_t bgB,
                            int32_t sensitiveLevel, uint8_t **dst) {
    PHLOG(QXLOG_L1, "Punch Hole Removel start.\n");
    PHLOG(QXLOG_L1, "ImageWidth = %d\n", width);
    PHLOG(QXLOG_L1, "ImageHeight = %d\n", height);
    PHLOG(QXLOG_L1, "Resolution = %d\n", resolution);
    PHLOG(QXLOG_L1, "SrcColorMode = %d\n", colorMode);
    PHLOG(QXLOG_L1, "BGColorR = %d\n", bgR);
    PHLOG(QXLOG_L1, "BGColorG = %d\n", bgG);
    PHLOG(QXLOG_L1, "BGColorB = %d\n", bgB);
    PHLOG(QXLOG_L1, "SensitiveLevel = %d\n", sensitiveLevel);
    const int32_t bpp = colorMode == 2 ? 1 : colorMode == 4 ? 3 : (colorMode == 8 || colorMode == 16) ? 4 : 0;
    if (bpp == 0) {
        PHLOG(QXLOG_L1, "Error! Bad value of source image color mode.\n");
        return ERR_BADVALUE;
    }
    if (src == nullptr || candidates == nullptr || dst == nullptr || width < 1 || height < 1 || resolution == 0)
        return ERR_BADVALUE;
    // Size of the image at 200 dots per inch, rounded down: 2480 x 3508 at 300 becomes 1653 x
    // 2338. An image that shrinks to nothing, or to more than 67108864 pixels, is refused.
    const uint64_t W64 = static_cast<uint64_t>(width) * 200 / resolution, H64 = static_cast<uint64_t>(height) * 200 / resolution;
    if (W64 * H64 > (uint64_t{1} << 26) || W64 < 1 || H64 < 1) return ERR_BADVALUE;
    const int32_t W = static_cast<int32_t>(W64), H = static_cast<int32_t>(H64);
    PHLOG(QXLOG_L1, "Preprocess start.\n");
    ComponentLabels labels{};
    // Frees the label record on every return path from here on, including the early one for failed
    // allocations.
    struct Release {
        ComponentLabels *r;
        ~Release() { FreeComponentLabels(r); }
    } release{&labels};
    const size_t wn = static_cast<size_t>(W) * static_cast<size_t>(H), n = static_cast<size_t>(width) * static_cast<size_t>(height);
    QXBlock resampled(wn), mask(wn), holeMap(qxMulSize(n, sizeof(int32_t))), grown(qxMulSize(n, sizeof(int32_t)));
    if (!resampled.ok() || !mask.ok() || !holeMap.ok() || !grown.ok()) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        PHLOG(QXLOG_L1, "Punch Hole Removal End.\n");
        return ERR_LOWMEMORY;
    }
    uint8_t *rs = resampled.get();
    ResampleImage(candidates, width, height, 2, W, H, 2, &rs);
    // In this mask 1 means hole, the reverse of the fill mask, where 0 marks the pixels to paint.
    for (size_t i = 0; i < wn; ++i) mask.get()[i] = rs[i] >= 129 ? 1 : 0;
    PHLOG(QXLOG_L1, "Preprocess end\n");
    // From here a failure is kept in result and the later stages are skipped, so the closing log
    // line is still written.
    int32_t result = InitComponentLabels(&labels, W, H);
    if (result != 0) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
    } else if ((result = LabelComponents(mask.get(), W, H, 1, &labels)) != 0) {
        PHLOG(QXLOG_L1, "FloodFill fail.\n");
    }
    QXBlock holes;
    if (result == 0) {
        PHLOG(QXLOG_L1, "Create buffer start.\n");
        if (!holes.take(PHR_LIST_CAPACITY * sizeof(PHRHole))) {
            PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
            result = ERR_LOWMEMORY;
        } else {
            PHLOG(QXLOG_L1, "Create buffer end.\n");
            PHLOG(QXLOG_L1, "Hole repair start.\n");
        }
    }
    if (result == 0) {
        const auto size = qxMulSize(n, static_cast<size_t>(bpp));
        // A buffer passed in through *dst is used as it is and must hold width * height * bpp
        // bytes. Otherwise one is allocated and handed to the caller. With *dst equal to src the
        // repair works in place and the copy is skipped.
        if (*dst == nullptr) *dst = static_cast<uint8_t *>(size && *size <= QX_MAX_BLOCK ? AllocateMemory(nullptr, *size, 0) : nullptr);
        if (*dst == nullptr) {
            PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
            result = ERR_LOWMEMORY;
        } else if (*dst != src) {
            std::memmove(*dst, src, *size);
        }
    }
    if (result == 0) {
        // m is half a millimetre in pixels and s the scale from 200 dots per inch to full size in
        // 1/1024 steps. At 300 they are 5 and 1536, so a component from x = 100 to 120 gets a box
        // from 150 - 5 = 145 to 180 + 5 = 185.
        const int64_t m = static_cast<int64_t>(resolution * 0.5 / 25.4), s = static_cast<int64_t>(resolution) * 1024 / 200;
        int32_t *hm = holeMap.get<int32_t>(), *gm = grown.get<int32_t>();
        PHRHole *list = holes.get<PHRHole>();
        int32_t count = 0;
        auto clampX = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, width - 1)); };
        auto clampY = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, height - 1)); };
        for (int32_t L = 1; L <= labels.lCount && count < PHR_LIST_CAPACITY; ++L) {
            const ComponentEntry &e = labels.pEntries[L];
            // A component touching the edge of the reduced image is not treated as a hole.
            if (e.lMinX == 0 || e.lMaxX == W - 1 || e.lMinY == 0 || e.lMaxY == H - 1) continue;
            PHRHole h{clampX(((e.lMinX * s) >> 10) - m), clampY(((e.lMinY * s) >> 10) - m),
                      clampX(((e.lMaxX * s) >> 10) + m), clampY(((e.lMaxY * s) >> 10) + m), L};
            for (int32_t y = h.lY0; y <= h.lY1; ++y)
                for (int32_t x = h.lX0; x <= h.lX1; ++x) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    // The clamp is needed because W was rounded down. At 600 a width of 2480 gives
                    // W = 826, and x = 2478 maps to 826, one past the last column.
                    const int64_t lx = std::min<int64_t>(static_cast<int64_t>(x) * 200 / resolution, W - 1);
                    const int64_t ly = std::min<int64_t>(static_cast<int64_t>(y) * 200 / resolution, H - 1);
                    // The label picks the component, while the full-size mark decides the exact
                    // outline, so the coarse map does not add blocky edges.
                    if (candidates[i] != 0 && labels.plLabels[ly * W + lx] == L) hm[i] = L;
                }
            list[count++] = h;
        }
        // Growth radius: 300 / 40 = 7, so each hole pixel marks a 15 x 15 square, cut off at the
        // image edge.
        const int32_t r = resolution / 40;
        for (int32_t k = 0; k < count; ++k) {
            PHRHole &h = list[k];
            int32_t bx0 = h.lX0, by0 = h.lY0, bx1 = h.lX1, by1 = h.lY1;
            for (int32_t y = h.lY0; y <= h.lY1; ++y)
                for (int32_t x = h.lX0; x <= h.lX1; ++x) {
                    if (hm[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != h.lScore) continue;
                    const int32_t gx0 = std::max(x - r, 0), gx1 = std::min(x + r, width - 1);
                    const int32_t gy0 = std::max(y - r, 0), gy1 = std::min(y + r, height - 1);
                    for (int32_t gy = gy0; gy <= gy1; ++gy)
                        for (int32_t gx = gx0; gx <= gx1; ++gx) gm[static_cast<size_t>(gy) * static_cast<size_t>(width) + static_cast<size_t>(gx)] = 255;
                    bx0 = std::min(bx0, gx0);
                    by0 = std::min(by0, gy0);
                    bx1 = std::max(bx1, gx1);
                    by1 = std::max(by1, gy1);
                }
            // The box first widens to hold the growth, then gains m again so that the fill has a
            // rim to sample. With marked pixels from 150 to 180 at resolution 300, growth reaches
            // 143 to 187 and the final box is 138 to 192.
            h.lX0 = clampX(bx0 - m);
            h.lY0 = clampY(by0 - m);
            h.lX1 = clampX(bx1 + m);
            h.lY1 = clampY(by1 + m);
        }
        // Runs only after all holes have been grown, since each fill must see its neighbours'
        // grown pixels as hidden.
        PHRRepairLabelledHoles(*dst, hm, gm, width, height, resolution, colorMode, list, count);
        PHLOG(QXLOG_L1, "Hole repair end.\n");
    }
    PHLOG(QXLOG_L1, "Punch Hole Removal End.\n");
    return result;
}
