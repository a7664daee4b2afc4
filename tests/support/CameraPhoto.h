// Synthetic camera photographs of a document: a page of text lines (see
// BookSpread.h) turned by a known angle about its centre and laid in the
// middle of a dark table, sampled bilinearly; gray or colour (the paper
// slightly warm, the table dark brown). Deterministic.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/BookSpread.h"

namespace qxtest {

struct CameraPhoto {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;
};

inline CameraPhoto MakeCameraPhoto(int width, int height, const CurledPage &page, double angleDeg, bool colour,
                                   int table = 40) {
    CameraPhoto p;
    p.width = width, p.height = height, p.channels = colour ? 3 : 1;
    p.pixels.assign(static_cast<size_t>(width) * height * p.channels, 0);
    const double th = angleDeg * 3.14159265358979323846 / 180.0, ct = std::cos(th), st = std::sin(th);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, pcx = (page.width - 1) / 2.0, pcy = (page.height - 1) / 2.0;
    auto at = [&](int x, int y) { return page.pixels[static_cast<size_t>(y) * page.width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = ct * (x - cx) + st * (y - cy) + pcx, v = -st * (x - cx) + ct * (y - cy) + pcy;
            double val = table;
            bool paper = false;
            if (u >= 0 && v >= 0 && u <= page.width - 1 && v <= page.height - 1) {
                const int x0 = std::min(static_cast<int>(u), page.width - 2), y0 = std::min(static_cast<int>(v), page.height - 2);
                const double fx = u - x0, fy = v - y0;
                val = at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) + at(x0, y0 + 1) * (1 - fx) * fy +
                      at(x0 + 1, y0 + 1) * fx * fy;
                paper = true;
            }
            uint8_t *o = p.pixels.data() + (static_cast<size_t>(y) * width + x) * p.channels;
            if (!colour) {
                o[0] = static_cast<uint8_t>(std::lround(val));
            } else if (paper) {
                o[0] = static_cast<uint8_t>(std::lround(val)), o[1] = static_cast<uint8_t>(std::lround(val * 0.97)),
                o[2] = static_cast<uint8_t>(std::lround(val * 0.9));
            } else {
                o[0] = static_cast<uint8_t>(table + 10), o[1] = static_cast<uint8_t>(table), o[2] = static_cast<uint8_t>(table - 15);
            }
        }
    return p;
}

}  // namespace qxtest
