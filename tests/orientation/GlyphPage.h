// Test pages of the orientation tests: a line of digit-2 glyphs (the
// outline of the Latin template) on white paper, at every depth.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const int32_t k2x[20] = {38, 66, 93, 90, 66, 38, 37, 65, 93, 89, 61, 33, 5, 9, 36, 64, 76, 50, 23, 2};
const int32_t k2y[20] = {0, 1, 15, 42, 60, 77, 87, 87, 87, 99, 99, 99, 99, 80, 62, 46, 21, 10, 19, 25};

inline bool Inside(double px, double py) {
    bool in = false;
    for (int i = 0, j = 19; i < 20; j = i++)
        if ((k2y[i] > py) != (k2y[j] > py) &&
            px < (k2x[j] - k2x[i]) * (py - k2y[i]) / double(k2y[j] - k2y[i]) + k2x[i])
            in = !in;
    return in;
}

// A white 8-bit page with a line of digit-2 glyphs, 100 pixels high.
inline std::vector<uint8_t> Page(int32_t w, int32_t h, bool turned) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, 240);
    for (int g = 0; g < 8; ++g)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (Inside(x + 0.5, y + 0.5)) p[static_cast<size_t>(150 + y) * w + 40 + g * 140 + x] = 20;
    if (turned) std::reverse(p.begin(), p.end());
    return p;
}

// The same page at another depth; rows padded to the given stride.
inline std::vector<uint8_t> AtDepth(const std::vector<uint8_t> &g, int32_t w, int32_t h, int32_t bpp, int32_t stride) {
    std::vector<uint8_t> out(static_cast<size_t>(stride) * h, 0xAA);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = g[static_cast<size_t>(y) * w + x];
            uint8_t *row = out.data() + static_cast<size_t>(y) * stride;
            if (bpp == 8) row[x] = v;
            else if (bpp == 24) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
            else if (bpp == 32) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
            else {
                if (x % 8 == 0) row[x / 8] = 0;
                if (v > 128) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    return out;
}

}  // namespace
