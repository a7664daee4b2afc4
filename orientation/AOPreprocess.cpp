/*
 * AOPreprocess.cpp - the components of a thresholded page as the
 * orientation engine and its table generator both see them: outer outlines
 * traced and made clockwise on the page, holes counted inside each box.
 */
#include <utility>

#include "core/Public.h"
#include "orientation/AOLib.h"

int32_t AOTraceComponents(const uint8_t *bits, int32_t bpl, int32_t height, int32_t maxSize, KTContour **out,
                          int32_t *count) {
    if (out == nullptr || count == nullptr) return KT_PARAERROR;
    *out = nullptr;
    *count = 0;
    if (bits == nullptr || bpl < 1 || height < 1 || maxSize < 1) return KT_PARAERROR;
    const AORegions regions(bits, bpl, height);
    if (regions.nOuter < 1) return KT_SUCCESS;
    const int32_t r = KTContourBuild(KT_SLOT_ORIENTATION, out, count, regions.outer, regions.nOuter, maxSize - 1,
                                     maxSize - 1, regions.holes, regions.nHoles, maxSize - 1, maxSize - 1);
    if (r != KT_SUCCESS) {
        KTContoursFree(out, *count);
        *count = 0;
        return r;
    }
    for (int32_t c = 0; c < *count; ++c) {
        KTOutline *o = (*out)[c].outline;
        if (o == nullptr || o->points == nullptr || o->count < 3) continue;
        const int64_t n = o->count;
        int64_t area2 = 0;
        for (int64_t k = 0; k < n; ++k) {
            const QXPoint &a = o->points[k], &b = o->points[(k + 1) % n];
            area2 += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
        // With rows growing downwards a positive area runs clockwise.
        if (area2 < 0)
            for (int64_t a = 0, z = n - 1; a < z; ++a, --z) std::swap(o->points[a], o->points[z]);
    }
    return KT_SUCCESS;
}
