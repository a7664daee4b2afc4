/*
 * CDCEdgeCleanup.cpp - removal of edge points that are not the document and
 * byte-mask morphology.
 *
 * cdcRemoveLastEdgeBottom clears, at the top of a new page's edge map, what
 * the previous page's bottom left above a line tilted by that page's skew;
 * cdcSeekAndRemoveEdgeBottom finds where the dense edge points below a
 * document's bottom stop and clears below a tilted line through the bottom
 * corner; cdcRemoveEdgeSide clears beyond a side corner. Tilted lines are
 * in Q12 fixed point: step = (int)(tan * 4096 + 0.5), offset at distance k
 * = (2048 + k * step) >> 12. cdcDilateMask, cdcErodeMask and
 * cdcRemoveImageBorder work on the bits of a caller's mask byte.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Clears unwanted edge points from a byte map and reshapes regions marked by mask bits in a byte
// image. The three edge removers work in place: each derives a line from an angle and an anchor,
// then zeroes whole bytes on one side of it, doing nothing when the map's dimensions are invalid.
// The mask functions copy the source to the destination first and then change only the pixels that
// need it, so source and destination may be the same buffer. They return a status code, whereas
// the edge removers report nothing.
static constexpr const char kLogSource[] = "CDCEdgeProcessing";

namespace {

inline int32_t Q12Step(double angleDeg) { return static_cast<int32_t>(std::tan(angleDeg * CDC_DEG2RAD) * 4096.0 + 0.5); }
// Adding 2048, half of 4096, rounds to the nearest pixel, and the shift rounds down for negative
// values too. With step 71, k = 100 gives 9148 >> 12 = 2 and k = -100 gives -5052 >> 12 = -2.
inline int64_t Q12Off(int64_t k, int32_t step) { return (2048 + k * step) >> 12; }

// An empty or reversed span is ignored, but nothing is clipped to the map, so callers must limit
// x0 and x1 first.
void ClearRow(uint8_t *p, size_t stride, int64_t y, int64_t x0, int64_t x1) {   // columns x0 .. x1-1
    if (x1 > x0) std::memset(p + static_cast<size_t>(y) * stride + static_cast<size_t>(x0), 0, static_cast<size_t>(x1 - x0));
}

}  // namespace

void cdcRemoveLastEdgeBottom(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nLines,
                             double dAngle, int32_t nOffset, int32_t nLimit, double dScale) {
    QXLOG(QXLOG_L5, "In\n");
    if (pEdge == nullptr || nWidth < 1 || nHeight < 1 || nStride < nWidth) {
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const size_t st = static_cast<size_t>(nStride);
    const int64_t base = static_cast<int64_t>(nLines * dScale);
    // nLimit caps how far down clearing may go, whatever the tilt. With nLines 40, dScale 0.5,
    // nOffset 5 and nLimit 20, base is 20, H is at most 40 and y0 is 25, so the nearly level case
    // clears rows 0 to 24.
    const int64_t H = std::min<int64_t>(nHeight, base + nLimit);
    const int64_t y0 = base + nOffset;
    if (dAngle > -1.0 && dAngle < 1.0) {
        const int64_t rows = std::min(H, y0);
        for (int64_t y = 0; y < rows; ++y) ClearRow(pEdge, st, y, 0, nWidth);
    } else {
        // Every pixel on or above the line (rows below H only). Wide angles
        // use the same rule with their own slope, so nothing below the line
        // is ever cleared.
        const int32_t step = Q12Step(-dAngle);
        for (int64_t x = 0; x < nWidth; ++x) {
            // Here the row on the line is cleared as well. A line that leaves the top of the map
            // gives a negative r, and the column is left alone.
            const int64_t r = std::min(y0 + Q12Off(x, step), H - 1);
            for (int64_t y = 0; y <= r; ++y) pEdge[static_cast<size_t>(y) * st + static_cast<size_t>(x)] = 0;
        }
    }
    QXLOG(QXLOG_L5, "Out\n");
}

// Slides a window of nWindow rows up from the end of the map until no block column holds many
// dense rows, then clears from a line at that height downwards. If the search finds nothing or
// cannot run, nBottom sets the height.
void cdcSeekAndRemoveEdgeBottom(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, double dAngle,
                                int32_t nCornerX, int32_t nBottom, int32_t nSearchRows, int32_t nBlock, int32_t nWindow,
                                int32_t nMaxBlockCount, int32_t nMinCount) {
    QXLOG(QXLOG_L5, "In\n");
    if (pEdge == nullptr || nWidth < 1 || nHeight < 1 || nStride < nWidth || nWindow >= nSearchRows) {
        QXLOG(QXLOG_L5, "Out\n");
        return;
    }
    const size_t st = static_cast<size_t>(nStride);
    const int32_t step = Q12Step(-dAngle);
    int64_t bottom = nBottom;
    // Only whole blocks are counted, so reads stay within the width: 100 columns in blocks of 8
    // give 11 blocks, covering columns 0 to 87.
    const int32_t blocks = nBlock >= 1 ? (nWidth - (nBlock - 1)) / nBlock : 0;
    QXBlock counts;
    // A failed allocation is not an error here; it only skips the search.
    if (blocks > 0 && nWindow >= 0 && counts.take(qxMulSize(static_cast<size_t>(blocks), sizeof(int32_t)))) {
        auto *pCount = counts.get<int32_t>();
        for (int64_t y = static_cast<int64_t>(nHeight) - 1 - nWindow; y >= std::max(0, nHeight - nSearchRows); --y) {
            std::memset(pCount, 0, static_cast<size_t>(blocks) * sizeof(int32_t));
            for (int64_t r = y; r < y + nWindow; ++r) {
                for (int32_t k = 0; k < blocks; ++k) {
                    const int64_t row = r + ((2048 - static_cast<int64_t>(nCornerX) * step + static_cast<int64_t>(k) * step) >> 12);
                    if (row < 0 || row >= nHeight) continue;
                    const uint8_t *p = pEdge + static_cast<size_t>(row) * st + static_cast<size_t>(k) * static_cast<size_t>(nBlock);
                    int32_t n = 0;
                    for (int32_t i = 0; i < nBlock; ++i) n += (p[i] & 0xF0) != 0;
                    // pCount holds rows, not points: a row adds one to its block when more than
                    // nMinCount of its bytes have a bit of the high nibble set.
                    if (n > nMinCount) ++pCount[k];
                }
            }
            int32_t largest = 0;
            for (int32_t k = 0; k < blocks; ++k) largest = std::max(largest, pCount[k]);
            if (largest <= nMaxBlockCount) {
                // The cut goes a little above the window found, and higher the more dense rows
                // remain in it: y = 500 with largest = 3 gives 489.
                bottom = std::max<int64_t>(0, y - 8 - largest);
                break;
            }
        }
        QXLOG(QXLOG_L9, "In: Free memory-pCount=%p\n", static_cast<void *>(pCount));
    }
    for (int64_t x = 0; x < nWidth; ++x) {
        // Both branches measure the distance from the corner as a non-negative number, so rounding
        // mirrors around it and the line passes exactly through bottom at nCornerX.
        int64_t r = x >= nCornerX ? bottom + Q12Off(x - nCornerX, step) : bottom - Q12Off(nCornerX - x, step);
        // The clamp keeps the start row inside the map, which also means that each column loses at
        // least its last row.
        r = std::clamp<int64_t>(r, 0, nHeight - 1);
        for (int64_t y = r; y < nHeight; ++y) pEdge[static_cast<size_t>(y) * st + static_cast<size_t>(x)] = 0;
    }
    QXLOG(QXLOG_L5, "Out\n");
}

// Clears left of the line through (nX, nY) for a positive angle and right of it otherwise, angle 0
// included.
void cdcRemoveEdgeSide(uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride, double dAngle, int32_t nX,
                       int32_t nY) {
    QXLOG(QXLOG_L7, "In\n");
    if (pEdge == nullptr || nWidth < 1 || nHeight < 1 || nStride < nWidth) {
        QXLOG(QXLOG_L7, "Out\n");
        return;
    }
    const double t = std::tan(dAngle * CDC_DEG2RAD);
    const int32_t step = static_cast<int32_t>(t * 4096.0 + 0.5);
    // Column where the line meets row 0. For nX 300, nY 100 and 2 degrees it is 297; at row 100
    // the offset of 3 brings the line back to 300, and columns 0 to 299 are cleared.
    const int64_t x0 = static_cast<int64_t>(nX - nY * t + 0.5);
    const size_t st = static_cast<size_t>(nStride);
    for (int64_t y = 0; y < nHeight; ++y) {
        const int64_t xl = x0 + Q12Off(y, step);
        if (dAngle > 0) {
            if (xl >= 1) ClearRow(pEdge, st, y, 0, std::min<int64_t>(xl, nWidth));
        } else if (xl < nWidth) {
            ClearRow(pEdge, st, y, std::max<int64_t>(xl, 0), nWidth);
        }
    }
    QXLOG(QXLOG_L7, "Out\n");
}

namespace {

bool BadMask(const uint8_t *p, int32_t w, int32_t h, int32_t stride) { return p == nullptr || w < 1 || h < 1 || stride < w; }

// One pass of 8-neighbour dilation (kDilate) or erosion over the mask bits.
template <bool kDilate>
int32_t MaskPass(const uint8_t *src, uint8_t *dst, int32_t w, int32_t h, size_t ss, size_t ds, uint8_t mask) {
    // Each line buffer has room for one extra pixel on either side. Since the stride is at least
    // the width, off is at least 1 and b[off - 1] stays in the buffer.
    const size_t lw = ss + 2, off = (lw - static_cast<size_t>(w)) / 2;
    QXBlock lines(qxMulSize(3, lw));
    if (!lines.ok()) {
        QXLOG(QXLOG_L1, "Error!! Memory allocation failed.\n");
        return -9;
    }
    uint8_t *buf[3] = {lines.get(), lines.get() + lw, lines.get() + 2 * lw};
    auto load = [&](uint8_t *b, int32_t y) {
        const uint8_t *s = src + static_cast<size_t>(y) * ss;
        std::memcpy(b + off, s, static_cast<size_t>(w));
        // Repeating the edge pixels gives border pixels a full neighbourhood without adding or
        // removing anything: erosion does not start from the image edge.
        b[off - 1] = s[0];
        b[off + static_cast<size_t>(w)] = s[w - 1];
    };
    load(buf[0], 0);
    load(buf[1], 0);
    load(buf[2], h > 1 ? 1 : 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *a = buf[0] + off, *c = buf[1] + off, *b = buf[2] + off;
        uint8_t *d = dst + static_cast<size_t>(y) * ds;
        for (int32_t x = 0; x < w; ++x) {
            if constexpr (kDilate) {
                if (c[x] & mask) continue;
                const uint8_t any = static_cast<uint8_t>(a[x - 1] | a[x] | a[x + 1] | c[x - 1] | c[x + 1] | b[x - 1] |
                                                         b[x] | b[x + 1]);
                // Only changed pixels are written, so dst must already hold a copy of src. All
                // bits of the mask are set together, while bits outside it keep their value.
                if (any & mask) d[x] = static_cast<uint8_t>(d[x] | mask);
            } else {
                if ((c[x] & mask) == 0) continue;
                const uint8_t all = static_cast<uint8_t>(a[x - 1] & a[x] & a[x + 1] & c[x - 1] & c[x + 1] & b[x - 1] &
                                                         b[x] & b[x + 1]);
                // With a mask of several bits, a pixel survives if at least one of them is set in
                // all eight neighbours.
                if ((all & mask) == 0) d[x] = static_cast<uint8_t>(d[x] & ~mask);
            }
        }
        // Rotate: the copies keep the image as it was before this pass.
        uint8_t *t = buf[0];
        // Row y + 1 was buffered before row y was written, and row y + 2 is read while still
        // untouched, which lets src and dst be the same image.
        buf[0] = buf[1];
        buf[1] = buf[2];
        buf[2] = t;
        if (y + 2 < h)
            load(buf[2], y + 2);
        else
            std::memcpy(buf[2], buf[1], lw);
    }
    return 1;
}

// Copies first, then runs the passes, so zero iterations give a plain copy and a result of 1. The
// caller's name is passed in so that log lines carry the public function.
template <bool kDilate>
int32_t Morph(const char *func, const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
              int32_t nDstStride, uint8_t byMask, int32_t nIterations) {
    QXLOG_NAMED(QXLOG_L4, func, "In\n");
    if (BadMask(pSrc, nWidth, nHeight, nSrcStride) || BadMask(pDst, nWidth, nHeight, nDstStride)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
        QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", -2);
        return -2;
    }
    const size_t ss = static_cast<size_t>(nSrcStride), ds = static_cast<size_t>(nDstStride);
    if (pSrc != pDst)
        for (int32_t y = 0; y < nHeight; ++y) std::memmove(pDst + y * ds, pSrc + y * ss, static_cast<size_t>(nWidth));
    int32_t r = 1;
    // The first pass reads the source with its own stride; later ones work in place on the
    // destination, so each builds on the one before.
    for (int32_t i = 0; i < nIterations; ++i)
        r = i == 0 ? MaskPass<kDilate>(pSrc, pDst, nWidth, nHeight, ss, ds, byMask)
                   : MaskPass<kDilate>(pDst, pDst, nWidth, nHeight, ds, ds, byMask);
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", r);
    return r;
}

}  // namespace

int32_t cdcDilateMask(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                      int32_t nDstStride, uint8_t byMask, int32_t nIterations) {
    return Morph<true>(__func__, pSrc, pDst, nWidth, nHeight, nSrcStride, nDstStride, byMask, nIterations);
}

int32_t cdcErodeMask(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                     int32_t nDstStride, uint8_t byMask, int32_t nIterations) {
    return Morph<false>(__func__, pSrc, pDst, nWidth, nHeight, nSrcStride, nDstStride, byMask, nIterations);
}

// Walks inward from all four edges and overwrites pixels with byFill until the first one without a
// mask bit. Marked pixels that no such straight walk reaches are kept.
int32_t cdcRemoveImageBorder(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                             int32_t nDstStride, uint8_t byMask, uint8_t byFill) {
    QXLOG(QXLOG_L4, "In\n");
    if (BadMask(pSrc, nWidth, nHeight, nSrcStride) || BadMask(pDst, nWidth, nHeight, nDstStride)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const size_t ss = static_cast<size_t>(nSrcStride), ds = static_cast<size_t>(nDstStride);
    if (pSrc != pDst)
        for (int32_t y = 0; y < nHeight; ++y) std::memmove(pDst + y * ds, pSrc + y * ss, static_cast<size_t>(nWidth));
    auto S = [&](int32_t y, int32_t x) { return (pSrc[static_cast<size_t>(y) * ss + static_cast<size_t>(x)] & byMask) != 0; };
    // The whole byte is replaced, not just the mask bits.
    auto F = [&](int32_t y, int32_t x) { pDst[static_cast<size_t>(y) * ds + static_cast<size_t>(x)] = byFill; };
    for (int32_t x = 0; x < nWidth; ++x) {
        for (int32_t y = 0; y < nHeight && S(y, x); ++y) F(y, x);
        for (int32_t y = nHeight - 1; y >= 0 && S(y, x); --y) F(y, x);
    }
    for (int32_t y = 0; y < nHeight; ++y) {
        // For mask states 1, 1, 0, 1 in a row, the walk from the left fills columns 0 and 1, and
        // the one from the right fills column 3.
        for (int32_t x = 0; x < nWidth && S(y, x); ++x) F(y, x);
        for (int32_t x = nWidth - 1; x >= 0 && S(y, x); --x) F(y, x);
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
