/*
 * BackgroundSeparation.cpp - background layers of the region-classifying
 * threshold.
 *
 * Works on the two half-resolution maps that the paper-area detection left:
 * the paper map C (128 outside the paper) becomes the background-level image
 * (each paper cell the mean of the darker pixel of each row of its 2x2 block
 * of the reduced image), and the class map K gets, for every cell, 128
 * outside the paper, the level of the first usable dark background layer the
 * cell falls into (the layers come from the peak lists of the paper
 * detection), or 255 for anything else. Dark runs at the row ends next to the
 * outside of the paper are counted as outside on a dark background. The
 * levels of the runs of cells that are not 128 come from BackgroundLevels
 * (the scalar reference and dispatcher of an SSE2 kernel).
 */
#include <algorithm>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

// The level of the cell over the 2x2 pixels at a: the mean of the darker
// pixel of each row, 129 for 128.
inline uint8_t BackgroundLevel(const uint8_t *a, int64_t tw) {
    const int v = (std::min(a[0], a[1]) + std::min(a[tw], a[tw + 1])) >> 1;
    return static_cast<uint8_t>(v == 128 ? 129 : v);
}

}  // namespace

int64_t BackgroundLevels(uint8_t *c, const uint8_t *a, int64_t tw, int64_t n) {
    int64_t x = qxCpuHas(QXCpu::SSE2) ? BackgroundLevelsSse2(c, a, tw, n) : 0;
    for (; x < n && c[x] != 128; ++x) c[x] = BackgroundLevel(a + 2 * x, tw);
    return x;
}

void BackgroundSeparation(uint8_t *C, uint8_t *K, const uint8_t *p, int64_t tw, const NIDATA *pNi, int32_t f,
                          const int32_t S[10], const int32_t E[10], int32_t m, uint8_t absBlack) {
    const int64_t P0 = static_cast<int64_t>(pNi->InImage.Pixel) - 2 * m;
    const int64_t L0 = static_cast<int64_t>(pNi->InImage.Line) - 2 * m;
    const int64_t W2 = (P0 / f) >> 1, H2 = (L0 / f) >> 1;
    if (W2 <= 0 || H2 <= 0) return;
    const int bgc = pNi->InImage.BackgroundColor;
    memcpy(K, C, static_cast<size_t>(W2 * H2));

    // Background-level image. A cell that is not 128 gets a level that is
    // not 128 either, so the cells of 128 (which look at their neighbours
    // for 128) see the same whether the other cells of their row are done
    // before them or after. BackgroundLevels does the runs of the others.
    for (int64_t y = 0; y < H2; ++y) {
        uint8_t *c = C + y * W2;
        const uint8_t *a = p + (m + 2 * y) * tw + m;
        for (int64_t x = 0; x < W2;) {
            x += BackgroundLevels(c + x, a + 2 * x, tw, W2 - x);
            if (x == W2) break;
            // A cell of 128.
            const int64_t i = y * W2 + x;
            const uint8_t *cell = a + 2 * x;
            ++x;
            if (y == 0 || y == H2 - 1) continue;
            int outside = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    if (dx || dy) {
                        // Linear neighbours (a row end continues the next row), kept
                        // inside the map at its two far corners.
                        const int64_t j = i + dy * W2 + dx;
                        if (j >= 0 && j < W2 * H2 && C[j] == 128) ++outside;
                    }
            if (outside < 2) C[i] = BackgroundLevel(cell, tw);
        }
    }

    // Background layers.
    int32_t a[10] = {}, b[10] = {};
    int32_t n = 10;
    for (int i = 0; i < 10; ++i) {
        a[i] = S[i];
        b[i] = E[i];
        if (E[i] >= 128) {
            n = i;
            b[8] = E[8];
            b[9] = E[9];
            break;
        }
    }
    if (b[0] < 16) b[0] = 15;
    int32_t last;
    if (n == 0) {
        if (b[0] >= 128) b[0] = a[0] < 64 ? 127 : absBlack;
        last = 0;
    } else if (b[0] <= 128) {
        int32_t j = n;
        for (int32_t i = 1; i <= n - 1; ++i)
            if (b[i] > 128) {
                j = i;
                break;
            }
        if (j < 10 && b[j] < 256 && b[j - 1] < 96 && a[j] >= 164) {
            b[std::min(j + 1, 9)] = b[j];
            b[j] = 116 - nLevel;
            ++n;
        }
        last = n - 1;
    } else {
        last = n - 1;
    }
    last = std::clamp(last, 0, 9);
    const bool strict = (b[9] == 128 || b[8] >= b[9]) && a[0] >= 15 && a[0] <= 128;
    bool usable[5] = {};
    for (int i = 0; i <= 4 && i <= last; ++i) usable[i] = strict ? a[i + 1] < 128 : (i == 0 || a[i + 1] < 255);

    // Class map.
    for (int64_t y = 0; y < H2; ++y) {
        const uint8_t *c = C + y * W2;
        uint8_t *k = K + y * W2;
        const bool edgeRow = y == 0 || y == H2 - 1;
        auto markOutside = [&](int64_t x) {
            k[x] = 128;
            if (y > 0 && C[(y - 1) * W2 + x] == 128) K[(y - 1) * W2 + x] = 128;
            if (y < H2 - 1 && C[(y + 1) * W2 + x] == 128) K[(y + 1) * W2 + x] = 128;
        };
        auto extends = [&](int v) {
            return a[0] < bgc && bgc < 128 && a[0] < v && (edgeRow ? v + nHalfLevel < bgc : v + 5 < bgc);
        };
        int64_t xl = 0;
        while (xl < W2 && c[xl] == 128) markOutside(xl++);
        if (xl < W2 && extends(c[xl])) {
            k[xl++] = 128;
            if (xl < W2 && a[0] < c[xl] && c[xl] < 128) k[xl++] = 128;
        }
        int64_t xr = W2 - 1;
        while (xr >= xl && c[xr] == 128) markOutside(xr--);
        if (xr >= xl && extends(c[xr])) {
            k[xr--] = 128;
            if (xr >= xl && a[0] < c[xr] && c[xr] < 128) k[xr--] = 128;
        }
        for (int64_t x = xl; x <= xr; ++x) {
            const int v = c[x];
            if (v >= b[last] || v >= 128) {
                k[x] = v == 128 ? 128 : 255;
                continue;
            }
            uint8_t cls = 255;
            for (int i = 0; i <= 4 && i <= last; ++i)
                if (usable[i] && v <= b[i]) {
                    cls = static_cast<uint8_t>(b[i]);
                    break;
                }
            k[x] = cls;
        }
    }
}

}  // namespace scaneye
