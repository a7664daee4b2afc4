/*
 * PHREdgeMask.cpp - the edge mask of the punch-hole search: the pixels of the
 * 200-dpi gray page whose Sobel energy gx^2 + gy^2 stands more than 5000
 * above the most frequent energy of the page, and on a dark background the
 * light pixels.
 *
 * The energies of a page run up to about 2 million, so a table of all of
 * them does not stay in the cache and counting into it costs a miss per
 * pixel. Energies below 2^16 are counted in a table that does; the pixels of
 * larger energy are only counted. When they are fewer than the count of the
 * most frequent small energy, none of them can be the mode (ties go to the
 * smaller energy), which is the case on any page with a quiet background;
 * otherwise a second pass counts them in a table up to the largest energy.
 * The energies are computed again, row by row, for the mask rather than kept
 * for the page. The row kernel has an SSE2 version beside the scalar
 * reference here (PHREdgeMask_sse2.cpp).
 */
#include <algorithm>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

namespace {

constexpr int32_t kSmallEnergies = 1 << 16;

void SobelRow(const uint8_t *a, const uint8_t *m, const uint8_t *b, size_t w, int32_t *e) {
    const size_t done = qxCpuHas(QXCpu::SSE2) ? PHRSobelRowSse2(a, m, b, w, e) : 1;
    PHRSobelRowScalar(a, m, b, done, w, e);
}

}  // namespace

void PHRSobelRowScalar(const uint8_t *a, const uint8_t *m, const uint8_t *b, size_t from, size_t w, int32_t *e) {
    for (size_t x = std::max<size_t>(from, 1); x + 1 < w; ++x) {
        const int32_t gy = (b[x - 1] + 2 * b[x] + b[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
        const int32_t gx = (a[x + 1] + 2 * m[x + 1] + b[x + 1]) - (a[x - 1] + 2 * m[x - 1] + b[x - 1]);
        e[x] = gx * gx + gy * gy;
    }
}

int32_t PHREdgeMask(const uint8_t *gray, int32_t W, int32_t H, uint8_t g, uint8_t *mask) {
    if (W < 1 || H < 1) return 0;
    const size_t w = static_cast<size_t>(W), h = static_cast<size_t>(H);
    QXBlock rowBlock(qxMulSize(w, sizeof(int32_t))), smallBlock(qxMulSize(kSmallEnergies, sizeof(uint32_t)));
    if (!rowBlock.ok() || !smallBlock.ok()) return ERR_LOWMEMORY;
    int32_t *row = rowBlock.get<int32_t>();
    uint32_t *small = smallBlock.get<uint32_t>();
    int32_t maxEnergy = 0;
    size_t large = 0;
    for (size_t y = 1; y + 1 < h; ++y) {
        SobelRow(gray + (y - 1) * w, gray + y * w, gray + (y + 1) * w, w, row);
        for (size_t x = 1; x + 1 < w; ++x) {
            const int32_t e = row[x];
            maxEnergy = std::max(maxEnergy, e);
            if (e < kSmallEnergies)
                ++small[e];
            else
                ++large;
        }
    }
    int32_t ref = 0;
    for (int32_t e = 1; e <= std::min(maxEnergy, kSmallEnergies - 1); ++e)
        if (small[e] > small[ref]) ref = e;
    if (large > small[ref]) {
        QXBlock fullBlock(qxMulSize(static_cast<size_t>(maxEnergy) + 1, sizeof(uint32_t)));
        if (!fullBlock.ok()) return ERR_LOWMEMORY;
        uint32_t *full = fullBlock.get<uint32_t>();
        for (size_t y = 1; y + 1 < h; ++y) {
            SobelRow(gray + (y - 1) * w, gray + y * w, gray + (y + 1) * w, w, row);
            for (size_t x = 1; x + 1 < w; ++x)
                if (row[x] >= kSmallEnergies) ++full[row[x]];
        }
        uint32_t best = small[ref];
        for (int32_t e = kSmallEnergies; e <= maxEnergy; ++e)
            if (full[e] > best) {
                best = full[e];
                ref = e;
            }
    }
    const bool dark = g < 71;
    for (size_t y = 0; y < h; ++y) {
        const uint8_t *gr = gray + y * w;
        uint8_t *out = mask + y * w;
        // row[0] and row[w - 1] are never written and stay 0.
        if (y > 0 && y + 1 < h)
            SobelRow(gr - w, gr, gr + w, w, row);
        else
            std::fill(row, row + w, 0);
        if (dark)
            for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((row[x] - ref > 5000) | (gr[x] >= 71));
        else
            for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(row[x] - ref > 5000);
    }
    return 0;
}
