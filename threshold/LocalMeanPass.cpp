/*
 * LocalMeanPass.cpp - the final pass of the region-classifying threshold.
 *
 * Every pixel of the paper rectangle is decided from the mean of the 2m x 2m
 * window of the padded gray page around it, its edge class and its region
 * value, into an 8-bit decision image: 0, 32 and 64 for black, 129, 164 and
 * 255 for white, or the gray value itself where the region is outside the
 * paper or unclassified. A black decision whose eight neighbours are all
 * white is turned white one pixel behind the pass.
 *
 * The pass runs band by band over the rows. AroundPixelValue sets up the
 * running column sums of the 2m padded rows of a band's first window, and
 * ProcessThresholdFast slides them down row by row and along each row, so
 * that the sums take one row of 32-bit counters whatever the band height.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

void BuildLocalMeanTables(int32_t level, uint8_t strong[256], uint8_t weak[256]) {
    const float a = static_cast<float>((299.0 - level) / 300.0);
    const float b = static_cast<float>((287.0 - level) / 300.0);
    for (int i = 0; i < 256; ++i) {
        strong[i] = static_cast<uint8_t>(static_cast<int>(a * static_cast<float>(i)) & 0xFF);
        weak[i] = static_cast<uint8_t>(static_cast<int>(b * static_cast<float>(i)) & 0xFF);
    }
}

void AroundPixelValue(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum) {
    QXTHLOG("%d:[%s:%d] %s in - loopLine:%d\n", "AroundPixelValue", static_cast<int>(rows));
    std::fill(colSum, colSum + a.P, 0u);
    for (int64_t k = 1; k <= 2 * a.m; ++k) {
        const uint8_t *row = a.gray + (y0 + k) * a.P;
        for (int64_t c = 0; c < a.P; ++c) colSum[c] += row[c];
    }
    QXTHLOG("%d:[%s:%d] %s out\n", "AroundPixelValue");
}

void ProcessThresholdFast(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum,
                          const uint8_t strong[256], const uint8_t weak[256]) {
    QXTHLOG("%d:[%s:%d] %s in - length:%d\n", "ProcessThresholdFast", static_cast<int>(rows));
    const int64_t P = a.P, P0 = a.P0, m = a.m, B = 2 * m;
    const uint64_t area = static_cast<uint64_t>(B * B);
    const uint64_t inv = (uint64_t{1} << 32) / area + 1;   // exact for sums below 2^32 / area
    const int64_t left = std::max<int64_t>(a.left, 0), right = std::min(a.right, P0);
    for (int64_t y = y0; y < y0 + rows; ++y) {
        if (y > y0) {
            const uint8_t *add = a.gray + (y + B) * P, *sub = a.gray + y * P;
            for (int64_t c = 0; c < P; ++c) colSum[c] += static_cast<uint32_t>(add[c]) - sub[c];
        }
        const uint8_t *g = a.gray + (y + m) * P + m;
        uint8_t *o = a.out + y * P0;
        memcpy(o, g, static_cast<size_t>(std::max<int64_t>(left, 0)));
        if (right < P0) memcpy(o + right, g + right, static_cast<size_t>(P0 - right));
        if (left >= right) continue;
        const int64_t ry = (y / a.f + m) * a.tw;
        const uint8_t *region = a.region + ry;
        const uint8_t *edge = a.edge + ry;
        uint32_t win = 0;
        for (int64_t c = left + 1; c <= left + B; ++c) win += colSum[c];
        for (int64_t x = left; x < right; ++x) {
            if (x > left) win += colSum[x + B] - colSum[x];
            const int p = g[x];
            const int64_t rx = x / a.f + m;
            const int r = region[rx], e = edge[rx];
            uint8_t out;
            if (r == 128 || r == 254) {
                out = static_cast<uint8_t>(p);
            } else if (e == kEdgeNone) {
                out = r == 255 ? 255 : r == 127 ? (p >= 96 ? 164 : 64) : (p >= r ? 164 : 64);
            } else {
                const uint32_t mu = static_cast<uint32_t>((static_cast<uint64_t>(win) * inv) >> 32);
                const int t = e == kEdgeStrong ? strong[mu] : weak[mu];
                if (p < t)
                    out = 0;
                else
                    out = r == 255 ? 255 : r == 127 ? (p >= 96 ? 129 : 32) : (p >= r ? 129 : 32);
            }
            o[x] = out;
            // A lone black pixel one row and one column behind becomes white.
            const int64_t ci = (y - 1) * P0 + (x - 1);
            if (ci - P0 - 1 >= 0 && a.out[ci] < 128) {
                const uint8_t *q = a.out + ci;
                if (q[-P0 - 1] >= 128 && q[-P0] >= 128 && q[-P0 + 1] >= 128 && q[-1] >= 128 && q[1] >= 128 &&
                    q[P0 - 1] >= 128 && q[P0] >= 128 && q[P0 + 1] >= 128)
                    a.out[ci] = 255;
            }
        }
    }
    QXTHLOG("%d:[%s:%d] %s out\n", "ProcessThresholdFast");
}

bool FinalLocalMeanPass(const LocalMeanPassArgs &a) {
    std::vector<uint32_t> colSum;
    try {
        colSum.assign(static_cast<size_t>(a.P), 0u);
    } catch (const std::bad_alloc &) {
        return false;
    }
    uint8_t strong[256], weak[256];
    BuildLocalMeanTables(nLevel, strong, weak);
    const int64_t top = std::clamp<int64_t>(a.top, 0, a.L0), bottom = std::clamp<int64_t>(a.bottom, top, a.L0);
    for (int64_t y = 0; y < top; ++y)
        memcpy(a.out + y * a.P0, a.gray + (y + a.m) * a.P + a.m, static_cast<size_t>(a.P0));
    const int64_t band = std::max<int64_t>(a.loopLine, 1);
    for (int64_t y0 = top; y0 < bottom; y0 += band) {
        const int64_t rows = std::min(band, bottom - y0);
        AroundPixelValue(a, y0, rows, colSum.data());
        ProcessThresholdFast(a, y0, rows, colSum.data(), strong, weak);
    }
    for (int64_t y = bottom; y < a.L0; ++y)
        memcpy(a.out + y * a.P0, a.gray + (y + a.m) * a.P + a.m, static_cast<size_t>(a.P0));
    return true;
}

}  // namespace scaneye
