/*
 * PHRDraw.cpp - plane bits set or cleared over rectangles, and the outlines
 * of detected holes drawn in a solid colour into a three-byte image for
 * marking holes on a page. Every write is clipped to the W x H image.
 */
#include <algorithm>

#include "punchhole/PHRLib.h"

namespace {

// Bundles the target image with its size and an already clamped colour, so the drawing functions
// pass bare coordinates and leave clipping to put.
struct Painter {
    uint8_t *image;
    int32_t W, H;
    uint8_t rgb[3];
    // Coordinates are 64-bit so that a box corner plus a template offset cannot wrap before the
    // bounds test. Pixels outside the image are skipped silently.
    void put(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        // Rows follow each other without padding, three bytes per pixel: in an image 100 wide,
        // pixel (5, 2) starts at byte 615.
        uint8_t *p = image + (static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 3;
        p[0] = rgb[0];
        p[1] = rgb[1];
        p[2] = rgb[2];
    }
    // The template holds offsets, and (x, y) is the image point they are added to.
    void set(const PHRCirclePixelSet &s, int64_t x, int64_t y) const {
        for (int32_t k = 0; k < s.lCount; ++k) put(x + s.pCoords[k].x, y + s.pCoords[k].y);
    }
};

// Colour parts are clamped before narrowing, so 300 becomes 255 and -5 becomes 0 instead of
// wrapping.
Painter MakePainter(uint8_t *image, int32_t W, int32_t H, int32_t R, int32_t G, int32_t B) {
    return Painter{image, W, H,
                   {static_cast<uint8_t>(std::clamp(R, 0, 255)), static_cast<uint8_t>(std::clamp(G, 0, 255)),
                    static_cast<uint8_t>(std::clamp(B, 0, 255))}};
}

// Returns null without templates or for a diameter outside the template range. The range test must
// precede the indexing, and callers draw nothing for that part on null.
const PHRCirclePixelSet *Ring(const PHRCircleTemplates *t, int64_t d, int kind) {
    if (t == nullptr || d < PHR_TEMPLATE_MIN || d > PHR_TEMPLATE_MAX) return nullptr;
    return &t->sets[d][kind];
}

void MaskRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t plane, uint8_t *mask, int32_t W, int32_t H,
              bool on) {
    // Both corners are inclusive. After clipping, a rectangle that is reversed or wholly outside
    // has its start past its end, and the loops do not run.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, W - 1);
    y1 = std::min(y1, H - 1);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            uint8_t &v = mask[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
            // Other bits of the byte are kept, so the planes sharing one mask stay independent.
            v = static_cast<uint8_t>(on ? (v | plane) : (v & ~plane));
        }
}

}  // namespace

void PHRSetMaskRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t byPlane, uint8_t *mask, int32_t W,
                    int32_t H) {
    MaskRect(x0, y0, x1, y1, byPlane, mask, W, H, true);
}

void PHRClearMaskRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t byPlane, uint8_t *mask, int32_t W,
                      int32_t H) {
    MaskRect(x0, y0, x1, y1, byPlane, mask, W, H, false);
}

void PHRDrawSquareHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t *image, int32_t W, int32_t H, int32_t R,
                       int32_t G, int32_t B) {
    const Painter p = MakePainter(image, W, H, R, G, B);
    // The frame is three pixels thick. Its test uses the unclipped corners, so a box reaching past
    // the image gets no false edge along the image border.
    for (int64_t y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
        for (int64_t x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x)
            if (x <= x0 + 2 || x >= x1 - 2 || y <= y0 + 2 || y >= y1 - 2) p.put(x, y);
}

void PHRDrawCircleHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PHRCircleTemplates *t, uint8_t *image,
                       int32_t W, int32_t H, int32_t R, int32_t G, int32_t B) {
    (void)y1;
    const Painter p = MakePainter(image, W, H, R, G, B);
    // The width alone selects the ring: x0 = 10 and x1 = 49 give diameter 40.
    if (const PHRCirclePixelSet *s = Ring(t, static_cast<int64_t>(x1) - x0 + 1, PHR_RING)) p.set(*s, x0, y0);
}

void PHRDrawEllipseHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PHRCircleTemplates *t, uint8_t *image,
                        int32_t W, int32_t H, int32_t R, int32_t G, int32_t B) {
    const Painter p = MakePainter(image, W, H, R, G, B);
    const int64_t w = static_cast<int64_t>(x1) - x0 + 1, h = static_cast<int64_t>(y1) - y0 + 1;
    // The shorter side is the diameter of the two end arcs. The second arc is placed from (x1,
    // y1), so its template offsets count from the bottom right corner.
    if (h <= w) {
        if (const PHRCirclePixelSet *s = Ring(t, h, PHR_RING_LEFT)) p.set(*s, x0, y0);
        if (const PHRCirclePixelSet *s = Ring(t, h, PHR_RING_RIGHT)) p.set(*s, x1, y1);
        // Half the diameter, rounded up, is left to the arcs at each end: h = 41 gives 21, so the
        // straight edges run from x0 + 21 to x1 - 21.
        const int64_t half = (h + 1) >> 1;
        for (int64_t y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
            if (y <= y0 + 2 || y >= y1 - 2)
                for (int64_t x = std::max<int64_t>(x0 + half, 0); x <= std::min<int64_t>(x1 - half, W - 1); ++x) p.put(x, y);
    } else {
        if (const PHRCirclePixelSet *s = Ring(t, w, PHR_RING_TOP)) p.set(*s, x0, y0);
        if (const PHRCirclePixelSet *s = Ring(t, w, PHR_RING_BOTTOM)) p.set(*s, x1, y1);
        const int64_t half = (w + 1) >> 1;
        for (int64_t y = std::max<int64_t>(y0 + half, 0); y <= std::min<int64_t>(y1 - half, H - 1); ++y)
            for (int64_t x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x)
                if (x <= x0 + 2 || x >= x1 - 2) p.put(x, y);
    }
}

void PHRDrawDoublePunchHole(PHRBox a, PHRBox b, const PHRCircleTemplates *t, uint8_t *image, int32_t W, int32_t H,
                            int32_t R, int32_t G, int32_t B) {
    const Painter p = MakePainter(image, W, H, R, G, B);
    // Distances are compared in doubled coordinates, where the inner radius d / 2 - 3 becomes d -
    // 6. For d = 40, r is 34 * 34 = 1156, a radius of 17 pixels. Box a sets the diameter for both
    // rings.
    const int64_t d = static_cast<int64_t>(a.x1) - a.x0 + 1, r = (d - 6) * (d - 6);
    const PHRCirclePixelSet *s = Ring(t, d, PHR_RING);
    if (s == nullptr) return;
    // Each ring outside the inner circle of the other box: the outline of the union.
    auto outside = [&](int64_t x, int64_t y, PHRBox o) {
        // Doubling the point and summing the corners keeps a centre that falls between two pixels
        // exact.
        const int64_t dy = 2 * y - (static_cast<int64_t>(o.y0) + o.y1), dx = 2 * x - (static_cast<int64_t>(o.x0) + o.x1);
        return dy * dy + dx * dx > r;
    };
    for (int32_t k = 0; k < s->lCount; ++k) {
        const int64_t ax = static_cast<int64_t>(a.x0) + s->pCoords[k].x, ay = static_cast<int64_t>(a.y0) + s->pCoords[k].y;
        const int64_t bx = static_cast<int64_t>(b.x0) + s->pCoords[k].x, by = static_cast<int64_t>(b.y0) + s->pCoords[k].y;
        if (outside(ax, ay, b)) p.put(ax, ay);
        if (outside(bx, by, a)) p.put(bx, by);
    }
}
