/*
 * MaskedFill.cpp - FillMaskedPixels paints every marked pixel, in place,
 * with a blend of the nearest unmarked pixels straight up, down, left and
 * right; a direction's weight is the sum of the four distances less its
 * own, so nearer neighbours weigh more.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include "core/QXBlock.h"
#include "toolkit/primitives.h"

int32_t FillMaskedPixels(uint8_t *image, const uint8_t *mask, int32_t width, int32_t height, int32_t code) {
    if (!(code & (2 | 4 | 8 | 16))) return ERR_BADVALUE;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0, h = height > 0 ? static_cast<size_t>(height) : 0;
    const size_t n = w * h;
    QXBlock tables(qxMulSize(n ? n : 1, 16), QXBlock::kCaller);
    if (!tables.ok()) return ERR_LOWMEMORY;
    size_t pixel, first;
    int channels;
    switch (code) {
    case 2: pixel = 1; first = 0; channels = 1; break;
    case 4: pixel = 3; first = 0; channels = 3; break;   // three-byte pixels, filled channel by channel
    case 8: pixel = 4; first = 0; channels = 3; break;
    case 16: pixel = 4; first = 1; channels = 3; break;
    default: return 0;
    }
    if (n == 0) return 0;
    int32_t *up = tables.get<int32_t>(), *down = up + n, *left = down + n, *right = left + n;
    for (size_t y = 0; y < h; ++y) {
        int32_t c = 0;
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            if (!mask[i]) c = 1;
            else if (c) left[i] = c++;
        }
        c = 0;
        for (size_t x = w; x-- > 0;) {
            const size_t i = y * w + x;
            if (!mask[i]) c = 1;
            else if (c) right[i] = c++;
        }
    }
    for (size_t x = 0; x < w; ++x) {
        int32_t c = 0;
        for (size_t y = 0; y < h; ++y) {
            const size_t i = y * w + x;
            if (!mask[i]) c = 1;
            else if (c) up[i] = c++;
        }
        c = 0;
        for (size_t y = h; y-- > 0;) {
            const size_t i = y * w + x;
            if (!mask[i]) c = 1;
            else if (c) down[i] = c++;
        }
    }
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            if (!mask[i]) continue;
            const int64_t d[4] = {up[i], down[i], left[i], right[i]};
            const size_t at[4] = {(y - static_cast<size_t>(d[0])) * w + x, (y + static_cast<size_t>(d[1])) * w + x,
                                  y * w + x - static_cast<size_t>(d[2]), y * w + x + static_cast<size_t>(d[3])};
            const int64_t S = d[0] + d[1] + d[2] + d[3];
            int64_t wsum = 0, wt[4];
            int seen = 0, only = 0;
            for (int k = 0; k < 4; ++k) {
                wt[k] = d[k] > 0 ? S - d[k] : 0;
                wsum += wt[k];
                if (d[k] > 0) {
                    ++seen;
                    only = k;
                }
            }
            uint8_t *o = image + i * pixel + first;
            for (int c = 0; c < channels; ++c) {
                if (seen == 0) break;   // no known pixel in any direction: unchanged
                if (seen == 1 || wsum == 0) {
                    o[c] = image[at[only] * pixel + first + static_cast<size_t>(c)];   // the one sample
                    continue;
                }
                int64_t v = 0;
                for (int k = 0; k < 4; ++k)
                    if (wt[k]) v += wt[k] * image[at[k] * pixel + first + static_cast<size_t>(c)];
                o[c] = static_cast<uint8_t>(v / wsum);
            }
        }
    return 0;
}
