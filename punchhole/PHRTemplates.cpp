/*
 * PHRTemplates.cpp - the circle templates of the punch-hole search: for every
 * diameter d from 20 to 90 pixels (at 200 dpi) the ring (a band about three
 * pixels wide inside the circle) and the disc, each whole and as top,
 * bottom, left and right halves, stored as offsets into the working image so
 * that a placement costs one pass over the offsets from one base address.
 */
#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

int32_t PHRBuildCircleTemplates(PHRCircleTemplates *templates, int32_t W, int32_t *offsets, SCPoint *coords) {
    for (auto &row : templates->sets)
        for (auto &set : row) set = PHRCirclePixelSet{nullptr, nullptr, 0};
    // Offsets y * W + x must fit 32 bits for rows up to 90.
    if (W < 1 || W > INT32_MAX / 128) return ERR_BADVALUE;
    // u(i)^2 of one diameter, the same for the rows and the columns.
    QXBlock squares(361);
    if (!squares.ok()) return ERR_LOWMEMORY;
    int32_t *uRow = squares.get<int32_t>();
    size_t next = 0;
    for (int32_t d = PHR_TEMPLATE_MIN; d <= PHR_TEMPLATE_MAX; ++d) {
        for (int32_t i = 0; i < d; ++i) {
            const int32_t u = 2 * i - (d - 1);
            uRow[i] = u * u;
        }
        const int32_t outer = d * d, inner = (d - 6) * (d - 6);
        // Storage order: ring whole, disc whole, ring top, disc top, ...
        static constexpr int kOrder[10] = {PHR_RING,        PHR_DISC,        PHR_RING_TOP,  PHR_DISC_TOP,
                                           PHR_RING_BOTTOM, PHR_DISC_BOTTOM, PHR_RING_LEFT, PHR_DISC_LEFT,
                                           PHR_RING_RIGHT,  PHR_DISC_RIGHT};
        for (int kind : kOrder) {
            const bool ring = kind < PHR_DISC;
            const int half = ring ? kind : kind - PHR_DISC;   // 0 whole, 1 top, 2 bottom, 3 left, 4 right
            PHRCirclePixelSet &set = templates->sets[d][kind];
            set.plOffsets = offsets + next;
            set.pCoords = coords + next;
            set.lCount = 0;
            const bool byColumn = half == 3 || half == 4;
            const bool fromEnd = half == 2 || half == 4;
            // The half conditions depend on the outer coordinate only, and
            // the points of one outer step are the inner steps between the
            // outer circle and (for a ring) outside the inner one.
            for (int32_t a = 0; a < d; ++a) {
                if ((half == 1 || half == 3) && 2 * a > d - 1) continue;
                if ((half == 2 || half == 4) && 2 * a < d - 1) continue;
                const int32_t ua = uRow[a];
                int32_t b0 = 0;
                while (b0 < d && ua + uRow[b0] > outer) ++b0;
                for (int32_t b = b0; b < d - b0; ++b) {
                    const int32_t r2 = ua + uRow[b];
                    if (ring && r2 <= inner) continue;
                    const int32_t i = byColumn ? a : b, j = byColumn ? b : a;
                    const int32_t x = fromEnd ? i - (d - 1) : i, y = fromEnd ? j - (d - 1) : j;
                    coords[next] = SCPoint{x, y};
                    offsets[next] = y * W + x;
                    ++next;
                    ++set.lCount;
                }
            }
        }
    }
    return 0;
}
