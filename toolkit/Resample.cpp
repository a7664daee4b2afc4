/*
 * Resample.cpp - nearest-neighbour resampling of a whole image to a new size
 * with colour-mode conversion in the same pass (ResampleImage).
 *
 * The source offset of every output column is computed once into a column
 * table; each output pixel is then one table read and one copy or gray sum.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include "core/QXBlock.h"
#include "toolkit/primitives.h"

namespace {

bool ModeAccepted(int32_t mode) { return mode == 2 || mode == 4 || (mode & 8) || (mode & 16); }

size_t PixelBytes(int32_t mode) { return mode == 2 ? 1 : mode == 4 ? 3 : 4; }

// Colour bytes of a source pixel in R, G, B order.
inline void Rgb(const uint8_t *p, int32_t mode, uint8_t &r, uint8_t &g, uint8_t &b) {
    if (mode == 16) {
        r = p[1]; g = p[2]; b = p[3];
    } else {
        r = p[0]; g = p[1]; b = p[2];
    }
}

}  // namespace

int32_t ResampleImage(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcMode, int32_t dstWidth,
                      int32_t dstHeight, int32_t dstMode, uint8_t **dst) {
    if (dst == nullptr || !ModeAccepted(srcMode) || !ModeAccepted(dstMode)) return ERR_BADVALUE;
    const size_t dw = dstWidth > 0 ? static_cast<size_t>(dstWidth) : 0;
    const size_t dh = dstHeight > 0 ? static_cast<size_t>(dstHeight) : 0;
    QXBlock columns(qxMulSize(dw, sizeof(int64_t)));
    if (!columns.ok()) return ERR_LOWMEMORY;
    const size_t outBytes = PixelBytes(dstMode), inBytes = PixelBytes(srcMode);
    if (*dst == nullptr) {
        auto size = qxMulSize(dw, dh, outBytes);
        void *p = (size && *size <= QX_MAX_BLOCK) ? AllocateMemory(nullptr, *size ? *size : 1, QXMEM_ZERO) : nullptr;
        if (p == nullptr) return ERR_LOWMEMORY;
        *dst = static_cast<uint8_t *>(p);
    }
    const bool known = (srcMode == 2 || srcMode == 4 || srcMode == 8 || srcMode == 16) &&
                       (dstMode == 2 || dstMode == 4 || dstMode == 8 || dstMode == 16);
    if (!known || (srcMode == 2 && dstMode != 2) || dw == 0 || dh == 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    // Source columns and rows as floor(i * src / dst), in 64 bits.
    int64_t *col = columns.get<int64_t>();
    for (size_t x = 0; x < dw; ++x)
        col[x] = static_cast<int64_t>(x * static_cast<size_t>(srcWidth) / dw) * static_cast<int64_t>(inBytes);
    const size_t srcRow = static_cast<size_t>(srcWidth) * inBytes;
    uint8_t *o = *dst;
    const size_t c0 = dstMode == 16 ? 1 : 0;
    for (size_t y = 0; y < dh; ++y) {
        const uint8_t *row = src + (y * static_cast<size_t>(srcHeight) / dh) * srcRow;
        for (size_t x = 0; x < dw; ++x, o += outBytes) {
            const uint8_t *p = row + col[x];
            if (srcMode == 2) {
                o[0] = p[0];
                continue;
            }
            uint8_t r, g, b;
            Rgb(p, srcMode, r, g, b);
            if (dstMode == 2) {
                o[0] = qxGray3(r, g, b);
            } else {
                o[c0] = r;
                o[c0 + 1] = g;
                o[c0 + 2] = b;
            }
        }
    }
    return 0;
}
