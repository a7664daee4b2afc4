/*
 * AOThinInk.cpp - the thin-stroke count of the orientation engine: of the
 * ink of a packed page, the pixels on a stroke one pixel wide and all ink
 * pixels. The engine reads the share to tell a page whose threshold broke
 * its letters apart (AOMain.cpp closes their gaps and looks again).
 * AOThinInkBytes is the byte-at-a-time reference of AOThinInk.
 */
#include <bit>
#include <cstdint>
#include <cstring>

#include "orientation/AOLib.h"

namespace {

// The thin and ink pixels of bytes j.. of a packed row (bpl bytes, bits past
// the row's end cleared by lastMask), added to the counts; `prev` holds the
// pixel left of byte j in bit 0.
void ThinInkBytes(const uint8_t *row, const uint8_t *up, const uint8_t *down, size_t j, size_t bpl, unsigned lastMask,
                  unsigned prev, int64_t *thin, int64_t *ink) {
    for (; j < bpl; ++j) {
        const unsigned mask = j + 1 == bpl ? lastMask : 0xFFu;
        const unsigned v = row[j] & mask;
        if (v == 0) {
            prev = 0;
            continue;
        }
        const unsigned after = j + 1 < bpl ? row[j + 1] & (j + 2 == bpl ? lastMask : 0xFFu) : 0u;
        // Each pixel's left and right neighbours, carried across bytes.
        const unsigned left = (v >> 1) | ((prev & 1u) << 7), right = ((v << 1) | (after >> 7)) & 0xFFu;
        const unsigned above = up != nullptr ? up[j] & mask : 0u, below = down != nullptr ? down[j] & mask : 0u;
        const unsigned alone = v & ((~left & ~right) | (~above & ~below));
        *ink += std::popcount(v);
        *thin += std::popcount(alone & 0xFFu);
        prev = v;
    }
}

}  // namespace

// Of the ink of a packed page (rows of bpl bytes, first pixel in the top
// bit): the pixels on a stroke one pixel wide (no ink on both sides across
// a row, or on both sides across a column), and all ink pixels. A byte at a
// time; AOThinInk gives the same counts faster.
void AOThinInkBytes(const uint8_t *bits, size_t bpl, int32_t w, int32_t h, int64_t *thin, int64_t *ink) {
    *thin = *ink = 0;
    const unsigned lastMask = 0xFF00u >> ((w - 1) % 8 + 1);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = bits + static_cast<size_t>(y) * bpl;
        ThinInkBytes(row, y > 0 ? row - bpl : nullptr, y + 1 < h ? row + bpl : nullptr, 0, bpl, lastMask, 0, thin, ink);
    }
}

// AOThinInkBytes eight bytes at a time: each run of eight bytes is read as
// one big-endian word, so that a pixel's left and right neighbours are the
// word shifted by one with a bit carried in from each side. The last byte of
// each row, the only one that can hold bits past the row's end, goes through
// the byte loop with its mask, so the counts are those of AOThinInkBytes for
// any bits past the end.
void AOThinInk(const uint8_t *bits, size_t bpl, int32_t w, int32_t h, int64_t *thin, int64_t *ink) {
    const unsigned lastMask = 0xFF00u >> ((w - 1) % 8 + 1);
    const auto word = [](const uint8_t *p) {
        uint64_t v;
        memcpy(&v, p, sizeof v);
        return __builtin_bswap64(v);
    };
    int64_t thinCount = 0, inkCount = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = bits + static_cast<size_t>(y) * bpl;
        const uint8_t *up = y > 0 ? row - bpl : nullptr, *down = y + 1 < h ? row + bpl : nullptr;
        uint64_t before = 0;  // the pixel left of the word, in bit 0
        size_t j = 0;
        for (; j + 8 < bpl; j += 8) {
            const uint64_t v = word(row + j);
            if (v == 0) {
                before = 0;
                continue;
            }
            // The byte after the word is inside the row, and its top bit
            // is a pixel of the row.
            const uint64_t left = (v >> 1) | (before << 63), right = (v << 1) | (row[j + 8] >> 7);
            const uint64_t above = up != nullptr ? word(up + j) : 0, below = down != nullptr ? word(down + j) : 0;
            inkCount += std::popcount(v);
            thinCount += std::popcount(v & ((~left & ~right) | (~above & ~below)));
            before = v & 1u;
        }
        ThinInkBytes(row, up, down, j, bpl, lastMask, static_cast<unsigned>(before), &thinCount, &inkCount);
    }
    *thin = thinCount;
    *ink = inkCount;
}
