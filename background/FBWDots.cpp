/*
 * FBWDots.cpp - DespeckleBW, the speck filter of 1-bit pages.
 *
 * A pixel becomes set when the square window of side 2s + 1 around it,
 * clipped to the page on every side, holds at most `level` clear pixels of
 * the working image (the source bits, or their complement when the flag is
 * clear); every other pixel keeps its working value. Counts always come from
 * the unchanged working image, so the result does not depend on the order of
 * the pixels.
 *
 * The window count is a box sum. A count per column holds the clear pixels
 * of the window's rows: the row entering the window adds, the row leaving it
 * subtracts, one table lookup of eight 16-bit counts per source byte (two
 * 64-bit adds, no lane ever carries). A prefix over the column counts then
 * gives each pixel's window as one difference. So the cost per pixel is a
 * few operations whatever the window size, and the working memory is two
 * rows, not planes of the page.
 */
#include <algorithm>
#include <cstring>

#include "background/background.h"
#include "core/Public.h"
#include "core/QXBlock.h"

namespace {

// Eight 16-bit counts per byte value: 1 for each clear bit, most significant first.
struct ClearCounts {
    uint64_t lanes[256][2];
    ClearCounts() {
        for (int v = 0; v < 256; ++v) {
            uint16_t c[8];
            for (int i = 0; i < 8; ++i) c[i] = static_cast<uint16_t>(((v >> (7 - i)) & 1) ^ 1);
            std::memcpy(lanes[v], c, sizeof c);
        }
    }
};
const ClearCounts kClearCounts;

// Adds (or subtracts) the clear pixels of one row to the column counts,
// four 16-bit counts per 64-bit add.
template <bool Add> void AccumulateRow(uint16_t *columns, const uint8_t *row, size_t bytes, uint8_t flip) {
    for (size_t j = 0; j < bytes; ++j) {
        const uint64_t *c = kClearCounts.lanes[row[j] ^ flip];
        uint64_t v[2];
        std::memcpy(v, columns + 8 * j, sizeof v);
        v[0] = Add ? v[0] + c[0] : v[0] - c[0];
        v[1] = Add ? v[1] + c[1] : v[1] - c[1];
        std::memcpy(columns + 8 * j, v, sizeof v);
    }
}

}  // namespace

int32_t DespeckleBW(const uint8_t *pSrc, uint8_t **ppDst, uint32_t nWidth, uint32_t nHeight, uint8_t bySize,
                    uint8_t byLevel, char cFormat, bool nFlag, uint32_t nSrcBytesPerLine) {
    if (cFormat != 'b') return -4;
    if (!pSrc || !ppDst) return -10;
    if (nWidth == 0 || nHeight == 0) return -4;
    const size_t packed = (static_cast<size_t>(nWidth) + 7) / 8;
    const size_t srcStride = std::max<size_t>(nSrcBytesPerLine, packed);
    const auto outBytes = qxMulSize(packed, nHeight);
    if (!outBytes || *outBytes > QX_MAX_BLOCK) return -2;

    // Column counts (16 bits per pixel, eight per source byte) and the prefix
    // over them.
    const auto columnBytes = qxMulSize(packed, 8, sizeof(uint16_t));
    const auto prefixBytes = qxMulSize(static_cast<size_t>(nWidth) + 1, sizeof(uint32_t));
    if (!columnBytes || !prefixBytes) return -2;
    QXBlock columnBlock(*columnBytes), prefixBlock(*prefixBytes);
    if (!columnBlock.ok() || !prefixBlock.ok()) return -2;
    uint16_t *columns = columnBlock.get<uint16_t>();
    uint32_t *prefix = prefixBlock.get<uint32_t>();

    // In place, the result overwrites rows the window still reads: work from a copy.
    const bool inPlace = *ppDst == pSrc;
    QXBlock copy;
    const uint8_t *src = pSrc;
    size_t stride = srcStride;
    if (inPlace) {
        copy = QXBlock(*outBytes);
        if (!copy.ok()) return -2;
        for (uint32_t y = 0; y < nHeight; ++y)
            std::memcpy(copy.get() + y * packed, pSrc + y * srcStride, packed);
        src = copy.get();
        stride = packed;
    }
    uint8_t *out = *ppDst;
    if (!inPlace) {
        out = static_cast<uint8_t *>(AllocateMemory(*ppDst, *outBytes, QXMEM_ZERO));
        if (!out) return -2;
        *ppDst = out;
    }

    // Flag set: clear pixels are the clear source bits; flag clear: the set ones.
    const uint8_t flip = nFlag ? 0x00 : 0xFF;
    const uint32_t s = bySize;
    const uint64_t rows = nHeight, width = nWidth;
    for (uint64_t r = 0; r <= std::min<uint64_t>(rows - 1, s); ++r)
        AccumulateRow<true>(columns, src + r * stride, packed, flip);
    const uint16_t *count = columns;
    for (uint64_t y = 0; y < rows; ++y) {
        if (y > 0) {
            if (y + s < rows) AccumulateRow<true>(columns, src + (y + s) * stride, packed, flip);
            if (y > s) AccumulateRow<false>(columns, src + (y - s - 1) * stride, packed, flip);
        }
        prefix[0] = 0;
        for (uint64_t x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + count[x];
        const uint8_t *in = src + y * stride;
        uint8_t *o = out + y * packed;
        for (size_t j = 0; j < packed; ++j) {
            const uint8_t working = static_cast<uint8_t>(in[j] ^ flip);
            uint8_t bits = 0;
            const uint64_t x0 = j * 8;
            const uint64_t n = std::min<uint64_t>(8, width - x0);
            for (uint64_t i = 0; i < n; ++i) {
                const uint64_t x = x0 + i;
                const uint64_t lo = x > s ? x - s : 0;
                const uint64_t hi = std::min<uint64_t>(width, x + s + 1);
                const bool set = (working >> (7 - i)) & 1u;
                if (set || prefix[hi] - prefix[lo] <= byLevel) bits |= static_cast<uint8_t>(0x80u >> i);
            }
            o[j] = bits;
        }
    }
    return 0;
}
