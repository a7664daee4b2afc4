/*
 * PCRPatchCodeCreator.cpp - draws patch-code sheets.
 *
 * A sheet is a white page of the caller's size and format carrying the four
 * bars of one patch-code type three times: as horizontal bars below the top
 * margin, mirrored above the bottom margin, and turned into vertical bars in
 * a band across the middle, once from the left and mirrored from the right,
 * so that the reader finds them in any of the four turns. A label in the top
 * margin names the type in a small stroke font, 100 cells per inch.
 */
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "recognition/PCRPatchCodeLib.h"
#include "recognition/RCGLib.h"

// Turns a patch-code status into a finished bitmap in two layers. The outer call checks the
// caller's 64-bit arguments, derives the stride, allocates the page when none is given and
// translates the result. The inner call works in pixels, in a fixed order: white background,
// horizontal bars, vertical band, label. Sheet holds the pixel layout and does the byte work for
// bars and label, while Label decides which cells of the text are ink. Nothing is kept between
// calls.
static constexpr const char kLogSource[] = "PCRPatchCodeCreator";

namespace {

constexpr int32_t kLogEntry = QXLOG_L2;
constexpr int32_t kLogCore = QXLOG_L4;

// Rounds half up to whole pixels: 0.0625 inch at 200 dpi is 12.5 and gives 13.
int32_t Rnd(double inches, int32_t res) { return static_cast<int32_t>(std::floor(inches * res + 0.5)); }

// Glyphs of the label: 6 cell columns by 12 cell rows (cell rows 2 to 13),
// strokes one cell wide.
struct Glyph {
    char ch;
    const char *rows[12];
};
// Looked up by character, so the order is free. A label text with a new letter needs an entry
// here, or that letter stays blank.
constexpr Glyph kGlyphs[] = {
    {'K', {"#....#", "#...#.", "#..#..", "#.#...", "##....", "##....", "#.#...", "#..#..", "#...#.", "#....#",
           "#....#", "#....#"}},
    {'P', {"#####.", "#....#", "#....#", "#....#", "#####.", "#.....", "#.....", "#.....", "#.....", "#.....",
           "#.....", "#....."}},
    {'T', {"######", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...",
           "..#...", "..#..."}},
    {'o', {"......", "......", "......", "......", ".####.", "#....#", "#....#", "#....#", "#....#", "#....#",
           "#....#", ".####."}},
    {'d', {".....#", ".....#", ".....#", ".....#", ".#####", "#....#", "#....#", "#....#", "#....#", "#....#",
           "#....#", ".#####"}},
    {'a', {"......", "......", "......", "......", ".####.", ".....#", ".....#", ".#####", "#....#", "#....#",
           "#...##", ".###.#"}},
    {'k', {"#.....", "#.....", "#.....", "#.....", "#...#.", "#..#..", "#.#...", "##....", "#.#...", "#..#..",
           "#...#.", "#....#"}},
    {'t', {"..#...", "..#...", "..#...", "..#...", "######", "..#...", "..#...", "..#...", "..#...", "..#...",
           "..#..#", "...##."}},
    {'c', {"......", "......", "......", "......", ".####.", "#....#", "#.....", "#.....", "#.....", "#.....",
           "#....#", ".####."}},
    {'h', {"#.....", "#.....", "#.....", "#.....", "#.###.", "##...#", "#....#", "#....#", "#....#", "#....#",
           "#....#", "#....#"}},
    {'0', {".####.", "#....#", "#...##", "#...##", "#..#.#", "#..#.#", "#.#..#", "#.#..#", "##...#", "##...#",
           "#....#", ".####."}},
    {'1', {"..#...", ".##...", "#.#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...",
           "..#...", "######"}},
    {'2', {".####.", "#....#", ".....#", ".....#", "....#.", "...#..", "..#...", ".#....", "#.....", "#.....",
           "#.....", "######"}},
    {'3', {".####.", "#....#", ".....#", ".....#", ".....#", "..###.", ".....#", ".....#", ".....#", ".....#",
           "#....#", ".####."}},
    {'4', {"....#.", "...##.", "..#.#.", ".#..#.", "#...#.", "#...#.", "######", "....#.", "....#.", "....#.",
           "....#.", "....#."}},
    {'5', {"######", "#.....", "#.....", "#.....", "#####.", ".....#", ".....#", ".....#", ".....#", ".....#",
           "#....#", ".####."}},
    {'6', {".####.", "#....#", "#.....", "#.....", "#.....", "#####.", "#....#", "#....#", "#....#", "#....#",
           "#....#", ".####."}},
    {'7', {"######", ".....#", ".....#", "....#.", "....#.", "...#..", "...#..", "..#...", "..#...", "..#...",
           "..#...", "..#..."}},
    {'8', {".####.", "#....#", "#....#", "#....#", "#....#", ".####.", "#....#", "#....#", "#....#", "#....#",
           "#....#", ".####."}},
    {'9', {".####.", "#....#", "#....#", "#....#", "#....#", "#....#", ".#####", ".....#", ".....#", ".....#",
           "#....#", ".####."}},
};

// Returns null for a character without a glyph, which ink() treats as white.
const Glyph *GlyphOf(char c) {
    for (const Glyph &g : kGlyphs)
        if (g.ch == c) return &g;
    return nullptr;
}

// The label's cells: which glyph covers a cell column, and whether a cell
// pixel is ink. Word cells hold their word from column 2, one letter every
// 8 columns; character cells hold one glyph in columns 0 to 5.
struct Label {
    // Zeroed, so a text of up to 7 characters stays terminated after strncpy.
    char cells[4][8] = {};   // up to four cells of text
    // Holds count + 1 valid entries, so cell i spans starts[i] up to but not including starts[i +
    // 1].
    int32_t starts[5] = {};   // first column of each cell, and the end
    int32_t count = 0;
    // Finds the cell that covers the column, then the letter and its glyph column. In "Patch",
    // column 19 loses the 2-column indent and becomes 17, which is letter 2 ('t'), glyph column 1.
    bool ink(int32_t row, int32_t col) const {
        if (row < 2 || row > 13) return false;
        for (int32_t i = 0; i < count; ++i) {
            if (col < starts[i] || col >= starts[i + 1]) continue;
            const int32_t width = starts[i + 1] - starts[i];
            int32_t c = col - starts[i];
            char ch;
            // The width alone tells the two kinds of cell apart, so a word cell must stay wider
            // than 8 columns.
            if (width > 8) {   // a word cell
                if (c < 2) return false;
                c -= 2;
                const int32_t letter = c / 8;
                // Blank are the two columns between letters and the rest of the cell after the
                // last letter: "Patch" ends at column 42 of its 56.
                if (letter >= static_cast<int32_t>(strlen(cells[i])) || c % 8 >= 6) return false;
                ch = cells[i][letter];
                c %= 8;
            } else {
                if (c >= 6) return false;
                ch = cells[i][0];
            }
            const Glyph *g = GlyphOf(ch);
            return g && g->rows[row - 2][c] == '#';
        }
        return false;
    }
};

// Lays the cells out from left to right. Type 0x0C gives starts 0, 56, 64; a Kodak type gives 0,
// 48, 104, 112.
Label LabelOf(int32_t type, char character) {
    Label l;
    // Each cell begins where the previous one ends; starts[0] is 0 from the initialiser. There is
    // no bounds check, so no more than four cells may be added.
    auto add = [&](const char *text, int32_t width) {
        strncpy(l.cells[l.count], text, sizeof l.cells[0] - 1);
        l.starts[l.count + 1] = l.starts[l.count] + width;
        ++l.count;
    };
    if (type & 0x10) add("Kodak", 48);
    add("Patch", 56);
    const char one[2] = {character, 0};
    add(one, 8);
    // The table's label is a single character and holds '1' for this type, so the second digit
    // gets a cell of its own.
    if (type == 0x07) add("0", 8);   // "Patch 10"
    return l;
}

// Pixel writers of the sheet's format.
struct Sheet {
    // Borrowed from the caller; Sheet neither allocates nor frees it.
    uint8_t *p;
    int32_t bits, channels, width, height, stride;
    int32_t pos[4];   // R, G, B, alpha byte positions
    bool hasAlpha;
    // Multiplied as size_t because row times stride can pass the 32-bit range on large pages.
    uint8_t *row(int32_t y) const { return p + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    // Black run of pixels [x0, x0 + n) in row y: every byte of a bar.
    void bar(int32_t y, int32_t x0, int32_t n) const {
        if (n <= 0) return;
        uint8_t *r = row(y);
        if (bits == 1) {
            // In 1-bit rows a set bit is white and the leftmost pixel is the top bit. Pixel 10 is
            // byte 1, mask 0x20, and clearing it makes the pixel black.
            for (int32_t x = x0; x < x0 + n; ++x) r[x >> 3] = static_cast<uint8_t>(r[x >> 3] & ~(0x80 >> (x & 7)));
        } else {
            memset(r + static_cast<size_t>(x0) * static_cast<size_t>(channels), 0,
                   static_cast<size_t>(n) * static_cast<size_t>(channels));
        }
    }
    // One black label pixel: R, G and B only.
    void ink(int32_t y, int32_t x) const {
        uint8_t *r = row(y);
        if (bits == 1) {
            r[x >> 3] = static_cast<uint8_t>(r[x >> 3] & ~(0x80 >> (x & 7)));
        } else if (channels == 1) {
            r[x] = 0;
        } else {
            uint8_t *px = r + static_cast<size_t>(x) * static_cast<size_t>(channels);
            // Unlike bar(), this leaves the fourth byte of a 4-channel pixel as the background set
            // it.
            px[pos[0]] = px[pos[1]] = px[pos[2]] = 0;
        }
    }
};

}  // namespace

// Returns 1 when the sheet is drawn, 2 when the page is too small, and a negative code for refused
// arguments. The buffer must hold nStride * nHeight bytes; a stride wider than the packed row is
// allowed, and the extra bytes are not written.
int32_t QXPCRPatchCodeCreator(int32_t nType, uint8_t *pDst, int32_t nBitsPerChannel, int32_t nChannels,
                              int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nXRes,
                              int32_t nYRes) {
    QXLOG(kLogCore, "In\n");
    if (pDst == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -10;
    }
    if ((nBitsPerChannel != 1 && nBitsPerChannel != 8) || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nChannelSeq < 0 || nChannelSeq > 5 || nXRes < 50 || nYRes < 50 || (nBitsPerChannel == 1 && nChannels != 1)) {
        QXLOG(QXLOG_L1, "Error!! Not support!!\n");
        return -4;
    }
    if (nWidth < Rnd(3.45, nXRes) || nHeight < Rnd(3.45, nYRes)) return 2;
    // Computed in 64 bits so that a wide page cannot overflow. A 1-bit row of 1001 pixels takes
    // 126 bytes.
    const int64_t packed = (static_cast<int64_t>(nBitsPerChannel) * nWidth * nChannels + 7) / 8;
    if (nStride < packed) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -2;
    }
    Sheet s{pDst, nBitsPerChannel, nChannels, nWidth, nHeight, nStride, {0, 1, 2, 0}, false};
    switch (nChannelSeq) {
    case 2: s.pos[3] = 3; break;
    case 3: s.pos[0] = 2, s.pos[2] = 0; break;
    case 4: s.pos[0] = 2, s.pos[2] = 0, s.pos[3] = 3; break;
    case 5: s.pos[0] = 1, s.pos[1] = 2, s.pos[2] = 3; break;
    default: break;
    }
    s.hasAlpha = nChannels == 4 && nChannelSeq >= 1;

    // Background: one white row, copied to all others.
    uint8_t *row0 = s.row(0);
    if (s.bits == 1) {
        memset(row0, 0xFF, static_cast<size_t>(nWidth / 8));
        // Sets just the pixels that belong to the page: with 3 left over, 0xFF00 >> 3 has the low
        // byte 0xE0. The remaining bits keep what row 0 held, and the copy below spreads them to
        // all rows.
        if (nWidth % 8) row0[nWidth / 8] = static_cast<uint8_t>(row0[nWidth / 8] | (0xFF00 >> (nWidth % 8)));
    } else {
        memset(row0, 255, static_cast<size_t>(nWidth) * static_cast<size_t>(nChannels));
        if (s.hasAlpha)
            for (int32_t x = 0; x < nWidth; ++x) row0[static_cast<size_t>(x) * 4 + static_cast<size_t>(s.pos[3])] = 0;
    }
    for (int32_t y = 1; y < nHeight; ++y) memcpy(s.row(y), row0, static_cast<size_t>(packed));

    // Runs after the background is painted, so a refused type still leaves a white page in the
    // buffer.
    if (pcrStatusOfType(nType & 0x1F) == 0) {
        QXLOG(QXLOG_L1, "Error!! Not support type of Patch Code!!\n");
        return -4;
    }
    const int32_t type = nType & 0x1F;
    const bool kodak = (type & 0x10) != 0;
    // Rounded down to a multiple of 8: at 300 dpi 0.6 inch is 180 pixels and becomes 176.
    const int32_t x0 = Rnd(0.6, nXRes) & ~7, y0 = Rnd(0.6, nYRes) & ~7;
    const int32_t narrowH = kodak ? Rnd(0.08, nYRes) : Rnd(0.0625, nYRes);
    const int32_t wideH = kodak ? Rnd(0.2, nYRes) : Rnd(0.125, nYRes);
    const int32_t left = kodak ? x0 + Rnd(0.08, nYRes) : x0 + Rnd(0.125, nXRes);
    const int32_t right = nWidth - left;

    // Horizontal bars and their mirrors above the bottom margin.
    int32_t top = kodak ? y0 + narrowH : y0 + Rnd(0.125, nYRes);
    // Bit 3 is the first bar, nearest the page edge. Type 0x0C therefore draws wide, wide, narrow,
    // narrow; at 200 dpi these are 25, 25, 13 and 13 lines high.
    for (int bit = 3; bit >= 0; --bit) {
        const int32_t h = (type >> bit) & 1 ? wideH : narrowH;
        for (int32_t y = top; y < top + h; ++y) {
            if (y >= nHeight || nHeight - 1 - y < 0) break;
            if (s.bits == 1) {
                // 1-bit bars are drawn in whole bytes, so their ends can differ by a few pixels
                // from the other formats. With left 145 and width 1700 the bar covers bytes 18 to
                // 194, pixels 144 to 1559.
                const int32_t bytes = (nWidth - 2 * left + 7) / 8;
                if (bytes > 0) {
                    memset(s.row(y) + left / 8, 0, static_cast<size_t>(bytes));
                    memset(s.row(nHeight - 1 - y) + left / 8, 0, static_cast<size_t>(bytes));
                }
            } else {
                s.bar(y, left, right - left);
                s.bar(nHeight - 1 - y, left, right - left);
            }
        }
        // Kodak bars are separated by a constant narrow gap, so the pitch depends on the bar just
        // drawn. The other family has a constant pitch, so the gap shrinks after a wide bar: at
        // 200 dpi the tops are 145, 183, 221 and 259 whatever the type.
        top += kodak ? h + narrowH : Rnd(0.1875, nYRes);
    }

    // Vertical band: the bars turned, from the left and mirrored from the
    // right, in line r0, then copied down to its mirror line. Drawn on every
    // format so that a sheet turned by a quarter is read from its band.
    const int32_t r0 = kodak ? y0 + Rnd(0.8, nYRes) + 3 * narrowH : y0 + Rnd(1.0, nYRes) + Rnd(0.125, nYRes);
    const int32_t narrowW = kodak ? Rnd(0.08, nXRes) : Rnd(0.0625, nXRes);
    const int32_t wideW = kodak ? Rnd(0.2, nXRes) : Rnd(0.125, nXRes);
    if (r0 < nHeight) {
        int32_t bl = left;
        // The 1-bit mirror is measured from the width rounded down to a multiple of 8: for 1700
        // pixels that is 1696, so column 145 mirrors to 1550.
        const int32_t w8 = nWidth & ~7;
        for (int bit = 3; bit >= 0; --bit) {
            const int32_t b = (type >> bit) & 1 ? wideW : narrowW;
            if (s.bits == 1) {
                for (int32_t x = bl; x < bl + b; ++x) {
                    s.bar(r0, x, 1);
                    if (w8 - 1 - x >= 0) s.bar(r0, w8 - 1 - x, 1);
                }
            } else {
                s.bar(r0, bl, b);
                s.bar(r0, nWidth - 1 - bl - b, b);
            }
            bl += kodak ? b + narrowW : Rnd(0.1875, nXRes);
        }
        for (int32_t y = r0 + 1; y <= nHeight - r0 - 1; ++y) memcpy(s.row(y), s.row(r0), static_cast<size_t>(packed));
    }

    // Label.
    char character = '1';
    for (const PcrTypeEntry &e : kPcrTypes)
        if (e.type == type) character = e.label;
    const Label label = LabelOf(type, character);
    const int32_t labelTop = Rnd(0.16, nYRes);
    // Cells per pixel in units of 1/4096, to avoid floating point in the loops. At 200 dpi the
    // value is 2048, half a cell; the 2048 added below rounds to the nearest cell.
    const int64_t fy = 409600 / nYRes, fx = 409600 / nXRes;
    for (int32_t y = labelTop; y < labelTop + nYRes / 5 && y < nHeight; ++y) {
        const int32_t cellRow = static_cast<int32_t>((2048 + (y - labelTop) * fy) / 4096);
        if (cellRow >= 20) break;
        // Starts at the bars' left edge and ends with the last cell or the page, whichever comes
        // first.
        for (int32_t x = left; x < nWidth; ++x) {
            const int32_t cellCol = static_cast<int32_t>((2048 + (x - left) * fx) / 4096);
            if (cellCol >= label.starts[label.count]) break;
            if (label.ink(cellRow, cellCol)) s.ink(y, x);
        }
    }
    QXLOG(kLogCore, "MSGOut: %d\n", 1);
    return 1;
}

// With *pDst null the page is allocated here and belongs to the caller afterwards. Otherwise the
// caller's buffer is used and must hold the packed stride times lHeight bytes, as no size is
// passed to check it.
int32_t pcrPatchCodeCreator(int64_t lType, uint8_t **pDst, int64_t *plBytesPerLine, int64_t lBitsPerPixel,
                            int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lXResolution,
                            int64_t lYResolution, int64_t *pStatus) {
    QXLOG(kLogEntry, "In\n");
    QXLOG(kLogEntry, "In: lType=%d\n", static_cast<int>(lType));
    QXLOG(kLogEntry, "In: pDst=%p\n", static_cast<void *>(pDst));
    QXLOG(kLogEntry, "In: plBytesPerLine=%p\n", static_cast<void *>(plBytesPerLine));
    QXLOG(kLogEntry, "In: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
    QXLOG(kLogEntry, "In: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
    QXLOG(kLogEntry, "In: lWidth=%d\n", static_cast<int>(lWidth));
    QXLOG(kLogEntry, "In: lHeight=%d\n", static_cast<int>(lHeight));
    QXLOG(kLogEntry, "In: lXResolution=%d\n", static_cast<int>(lXResolution));
    QXLOG(kLogEntry, "In: lYResolution=%d\n", static_cast<int>(lYResolution));
    QXLOG(kLogEntry, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    const int32_t type = pcrTypeOfStatus(lType);
    // The one exit that writes no output at all, not even the stride.
    if (pStatus == nullptr) return ERR_BADVALUE;
    int64_t status = 0, stride = 0;
    int32_t msg = 0;
    // Cleared when pDst is null, because the closing log line dereferences it.
    bool logDst = true;
    if (pDst == nullptr) {
        msg = ERR_BADVALUE, status = QS_BADPOINTER, logDst = false;
    } else if (plBytesPerLine == nullptr) {
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
    } else if (lBitsPerPixel != 1 && lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
    } else if (type == 0 || lWidth < 1 || lHeight < 1 || lWidth > INT32_MAX / 32 || lHeight > INT32_MAX) {
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
    } else if (static_cast<uint64_t>(lChannelSeq) > 5) {
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
    } else {
        // Zero or negative means 200 dpi. Values from 1 to 49 pass here and are refused by the
        // inner call.
        const int64_t xres = lXResolution < 1 ? 200 : std::min<int64_t>(lXResolution, INT32_MAX);
        const int64_t yres = lYResolution < 1 ? 200 : std::min<int64_t>(lYResolution, INT32_MAX);
        // Rows are packed without alignment: 1700 pixels take 213 bytes at 1 bit and 5100 at 24
        // bits.
        stride = (lWidth * lBitsPerPixel + 7) / 8;
        const auto size = qxMulSize(static_cast<size_t>(stride), static_cast<size_t>(lHeight));
        bool allocated = false;
        if (*pDst == nullptr) {
            // Zero-filled, so that the padding bits of 1-bit rows are defined.
            *pDst = size && *size <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, *size, QXMEM_ZERO))
                                                  : nullptr;
            allocated = *pDst != nullptr;
            if (!allocated) msg = ERR_LOWMEMORY, status = QS_LOWMEMORY;
        }
        if (msg == 0) {
            // Splits the depth into bits per channel and channels: 24 becomes 8 and 3, 1 stays 1
            // and 1.
            const int32_t r = QXPCRPatchCodeCreator(
                type, *pDst, lBitsPerPixel == 1 ? 1 : 8, lBitsPerPixel == 1 ? 1 : static_cast<int32_t>(lBitsPerPixel / 8),
                static_cast<int32_t>(lChannelSeq), static_cast<int32_t>(lWidth), static_cast<int32_t>(lHeight),
                static_cast<int32_t>(stride), static_cast<int32_t>(xres), static_cast<int32_t>(yres));
            msg = pcrMapResult(r, 0, status);
            // Result 2, the page that is too small, keeps the status set by pcrMapResult.
            if (r >= 0 && r != 2) status = 0;
            // Frees just a block allocated in this call, never the caller's buffer. Result 2 is
            // not negative, so a new block then stays with the caller, still zero-filled.
            if (r < 0 && allocated) {
                FreeMemory(*pDst);
                *pDst = nullptr;
            }
        }
    }
    if (msg < 0 && logDst) QXLOG(kLogEntry, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
    // Written on failure too: 0 when the arguments were refused, the computed stride when a later
    // step failed.
    if (plBytesPerLine) {
        *plBytesPerLine = stride;
        QXLOG(kLogEntry, "Out: *plBytesPerLine=%d\n", static_cast<int>(stride));
    }
    *pStatus = status;
    QXLOG(kLogEntry, "Out: *pStatus=%d\n", static_cast<int>(status));
    QXLOG(kLogEntry, "MSGOut: %d\n", msg);
    return msg;
}
