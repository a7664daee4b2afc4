/*
 * CDCEdgeFixMode.cpp - the fixed-margin fill of edge clean-up.
 *
 * EdgeCleanupFixMode copies a packed 1-, 8- or 24-bit page into the output
 * buffer and paints the four margins of OutImage.Edge (left, top, right,
 * bottom) with the output's fill value: whole rows for the top and bottom
 * bands, the two row ends in between. Margins count from the ends of the
 * row buffer, so the padding bits of a 1-bit row belong to its right margin.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "cropoutput/cropoutput.h"

namespace {

// Sets the bits of `mask` in *p to the bit of `fill`, keeps the others.
inline void maskedFill(uint8_t *p, uint8_t mask, uint8_t fill) {
    *p = static_cast<uint8_t>((*p & ~mask) | (fill & mask));
}

}  // namespace

int32_t EdgeCleanupFixMode(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, int64_t *plStatus) {
    if (pDst == nullptr || pNi == nullptr) {
        if (plStatus) *plStatus = QS_BADPOINTER;
        return ERR_LOWMEMORY;
    }
    const int64_t W = pNi->InImage.Pixel;
    const int64_t H = pNi->InImage.Line;
    const size_t R = pNi->InImage.BytesPerLine;
    const int32_t bits = pNi->InImage.BitsPerPixel;
    if (pSrc != nullptr && pSrc != pDst) {
        const auto total = qxMulSize(R, static_cast<size_t>(H));
        if (total) std::memmove(pDst, pSrc, *total);
    }
    int64_t left = pNi->OutImage.Edge.Left, top = pNi->OutImage.Edge.Top;
    int64_t right = pNi->OutImage.Edge.Right, bottom = pNi->OutImage.Edge.Bottom;
    if (left + right > W) {
        left = W / 2;
        right = W - left;
    }
    if (top + bottom > H) {
        top = H / 2;
        bottom = H - top;
    }
    // The margins never reach past the row buffer, whatever the width says.
    auto row = [&](int64_t y) { return pDst + static_cast<size_t>(y) * R; };
    const int64_t midEnd = H - bottom;
    if (bits == 1) {
        const uint8_t F = (pNi->OutImage.BW.Background & 0x80) ? 0xFF : 0x00;
        const size_t lb = std::min<size_t>(static_cast<size_t>(left / 8), R);
        const size_t rb = std::min<size_t>(static_cast<size_t>(right / 8), R);
        for (int64_t y = 0; y < H; ++y) {
            uint8_t *p = row(y);
            if (y < top || y >= midEnd) {
                std::memset(p, F, R);
                continue;
            }
            if (left > 0) {
                std::memset(p, F, lb);
                if (left % 8 && lb < R) maskedFill(p + lb, static_cast<uint8_t>(0xFF00 >> (left % 8)), F);
            }
            if (right > 0) {
                std::memset(p + (R - rb), F, rb);
                if (right % 8 && rb < R)
                    maskedFill(p + (R - rb - 1), static_cast<uint8_t>((1u << (right % 8)) - 1), F);
            }
        }
    } else if (bits == 8) {
        const uint8_t F = pNi->OutImage.Gray.FillValue;
        const size_t l = std::min<size_t>(static_cast<size_t>(left), R);
        const size_t r = std::min<size_t>(static_cast<size_t>(right), R);
        for (int64_t y = 0; y < H; ++y) {
            uint8_t *p = row(y);
            if (y < top || y >= midEnd) {
                std::memset(p, F, R);
            } else {
                std::memset(p, F, l);
                std::memset(p + (R - r), F, r);
            }
        }
    } else if (bits == 24) {
        const uint8_t *c = pNi->OutImage.FillColor;
        const size_t pixels = R / 3;
        const size_t l = std::min<size_t>(static_cast<size_t>(left), pixels);
        const size_t r = std::min<size_t>(static_cast<size_t>(right), pixels);
        auto paint = [&](uint8_t *p, size_t n) {
            for (size_t i = 0; i < n; ++i) std::memcpy(p + 3 * i, c, 3);
        };
        // Each band's first row is painted pixel by pixel, the others copied.
        auto band = [&](int64_t y0, int64_t y1, bool whole) {
            if (y0 >= y1) return;
            uint8_t *first = row(y0);
            if (whole) paint(first, pixels);
            else {
                paint(first, l);
                paint(first + R - 3 * r, r);
            }
            for (int64_t y = y0 + 1; y < y1; ++y) {
                uint8_t *p = row(y);
                if (whole) std::memcpy(p, first, 3 * pixels);
                else {
                    std::memcpy(p, first, 3 * l);
                    std::memcpy(p + R - 3 * r, first + R - 3 * r, 3 * r);
                }
            }
        };
        band(0, top, true);
        band(top, midEnd, false);
        band(midEnd, H, true);
    }
    return 0;
}
