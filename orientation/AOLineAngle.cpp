/*
 * AOLineAngle.cpp - the direction of an area's text lines and the
 * projection across them. LineAngle scores every whole degree within 15 of
 * the rows and of the columns by the energy of an angled projection of a
 * 75-dpi cell image of the packed ink (rules, edges and dark background
 * left out); an angle counts with the better of its two neighbours, so that
 * the narrow peaks along a monospaced grid's lattice lose to the lines.
 * For the decision rules it also tells, of the rows and of the columns,
 * the best angle, its score and how much of the projection there is near
 * white (text lines have white between them; a grid's character columns
 * hardly). LineProjection counts the ink across the lines once their
 * angle is known.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"

// acc[x] |= row[x].
void OrRow(uint8_t *acc, const uint8_t *row, size_t n) {
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const Bytes16 r = Load16(acc + x) | Load16(row + x);
        memcpy(acc + x, &r, sizeof r);
    }
    for (; x < n; ++x) acc[x] = static_cast<uint8_t>(acc[x] | row[x]);
}

void AOInkCellsBits(const uint8_t *row, int32_t cw, int32_t g, uint8_t *cells) {
    for (int32_t cx = 0, x0 = 0; cx < cw; ++cx, x0 += g) {
        // g <= 4: the cell's bits lie within two bytes.
        const unsigned pair = static_cast<unsigned>(row[x0 >> 3]) << 8 | row[(x0 >> 3) + 1];
        cells[cx] = ((pair << (x0 & 7)) & (0xFFFF0000u >> g) & 0xFFFFu) != 0 ? 1 : 0;
    }
}

namespace {

// Of each byte of ink, its 8 / G cells (G dividing 8) as bytes of 0 or 1,
// the first cell in the lowest byte.
template <int32_t G>
constexpr std::array<uint64_t, 256> CellsOfByte() {
    std::array<uint64_t, 256> t{};
    constexpr uint32_t mask = (1u << G) - 1;
    for (uint32_t b = 0; b < 256; ++b)
        for (int32_t k = 0; k < 8 / G; ++k)
            if (((b >> (8 - G * (k + 1))) & mask) != 0) t[b] |= uint64_t{1} << (8 * k);
    return t;
}

template <int32_t G>
void InkCellsBytes(const uint8_t *row, int32_t cw, uint8_t *cells) {
    static constexpr std::array<uint64_t, 256> kCells = CellsOfByte<G>();
    constexpr int32_t per = 8 / G;
    int32_t cx = 0;
    const uint8_t *in = row;
    for (; cx + per <= cw; cx += per, ++in) memcpy(cells + cx, &kCells[*in], per);
    // The last cells of the row, fewer than a byte holds.
    if (cx < cw) {
        const uint64_t v = kCells[*in];
        for (int32_t k = 0; cx < cw; ++k, ++cx) cells[cx] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// N angles at once, each into its own bins: a cell's x is read once, and
// the N counters it raises are never the same one, so they do not wait on
// each other. The 16.16 offset and the span are folded into each row's
// start: (v >> 16) + span == (v + span * 65536) >> 16 (shifts floor).
// Two angles share one 64-bit word, a 32-bit lane each: with every bin
// below 65536 (span < 32767) each lane's value lies in [0, 2^32), so the
// low lane never carries into the high one, and one product and one sum
// give both (the word arithmetic is exact modulo 2^64).
template <int32_t N>
void CountCellsN(const int32_t *x, const AOCellRow *rows, size_t nRows, const int64_t *sin, const int64_t *cos,
                 int32_t span, int64_t *const *bins) {
    constexpr int32_t P = N / 2;
    const int64_t base = 32768 + (int64_t{span} << 16);
    std::array<int64_t *, N> b{};
    for (int32_t k = 0; k < N; ++k) b[k] = bins[k];
    auto pack = [](int64_t lo, int64_t hi) { return static_cast<uint64_t>(lo) + (static_cast<uint64_t>(hi) << 32); };
    if (span >= 32767 || P == 0) {
        for (size_t r = 0; r < nRows; ++r) {
            std::array<int64_t, N> t{};
            for (int32_t k = 0; k < N; ++k) t[k] = int64_t{rows[r].y} * cos[k] + base;
            for (size_t i = rows[r].begin; i < rows[r].end; ++i) {
                const int64_t xi = x[i];
                for (int32_t k = 0; k < N; ++k) ++b[k][(t[k] - xi * sin[k]) >> 16];
            }
        }
        return;
    }
    std::array<uint64_t, P> m{};
    for (int32_t q = 0; q < P; ++q) m[q] = pack(-sin[2 * q], -sin[2 * q + 1]);
    for (size_t r = 0; r < nRows; ++r) {
        const int64_t y = rows[r].y;
        std::array<uint64_t, P> t{};
        for (int32_t q = 0; q < P; ++q) t[q] = pack(y * cos[2 * q] + base, y * cos[2 * q + 1] + base);
        const int64_t tOdd = N % 2 != 0 ? y * cos[N - 1] + base : 0;
        for (size_t i = rows[r].begin; i < rows[r].end; ++i) {
            const uint64_t xi = static_cast<uint32_t>(x[i]);
            for (int32_t q = 0; q < P; ++q) {
                const uint64_t v = t[q] + xi * m[q];
                ++b[2 * q][static_cast<uint32_t>(v) >> 16];
                ++b[2 * q + 1][v >> 48];
            }
            if constexpr (N % 2 != 0) ++b[N - 1][(tOdd - static_cast<int64_t>(xi) * sin[N - 1]) >> 16];
        }
    }
}

}  // namespace

void AOCountCellsEach(const int32_t *x, const AOCellRow *rows, size_t nRows, const int64_t *sin, const int64_t *cos,
                      int32_t n, int32_t span, int64_t *const *bins) {
    for (int32_t k = 0; k < n; ++k)
        for (size_t r = 0; r < nRows; ++r)
            for (size_t i = rows[r].begin; i < rows[r].end; ++i)
                ++bins[k][((-x[i] * sin[k] + rows[r].y * cos[k] + 32768) >> 16) + span];
}

void AOCountCells(const int32_t *x, const AOCellRow *rows, size_t nRows, const int64_t *sin, const int64_t *cos,
                  int32_t n, int32_t span, int64_t *const *bins) {
    if (n == 1) CountCellsN<1>(x, rows, nRows, sin, cos, span, bins);
    else if (n == 2) CountCellsN<2>(x, rows, nRows, sin, cos, span, bins);
    else if (n == 3) CountCellsN<3>(x, rows, nRows, sin, cos, span, bins);
    else if (n == 4) CountCellsN<4>(x, rows, nRows, sin, cos, span, bins);
}

void AOInkCells(const uint8_t *row, int32_t cw, int32_t g, uint8_t *cells) {
    if (g == 1) InkCellsBytes<1>(row, cw, cells);
    else if (g == 2) InkCellsBytes<2>(row, cw, cells);
    else if (g == 4) InkCellsBytes<4>(row, cw, cells);
    else AOInkCellsBits(row, cw, g, cells);
}

// The direction of the text lines, whole degrees (clockwise from the rows):
// the angle within 15 degrees of 0 or 90 whose projection of a 75-dpi ink
// image is the most peaked, together with its better neighbour. The ink is
// packed (w x h pixels, rows of bpl bytes, first pixel in the top bit).
int32_t LineAngle(const uint8_t *ink, size_t bpl, int32_t w, int32_t h, int32_t dpi, AOLineDirections *dirs) {
    const int32_t g = dpi / 75 > 1 ? dpi / 75 : 1;
    const int32_t cw = (w + g - 1) / g, ch = (h + g - 1) / g;
    // Every cell is written row by row before any is read.
    QXBlock cellBlock(qxMulSize(static_cast<size_t>(cw), static_cast<size_t>(ch)), QXBlock::kInternal,
                      QXBlock::kUnfilled);
    uint8_t *cells = cellBlock.get();
    const int32_t span = cw + ch + 2;
    // Four arrays of bins, one for each of four angles counted together, so
    // that neighbouring cells (most fall into one bin) do not wait on one
    // counter; spaced so that the same bin of two arrays never shares the
    // low twelve address bits.
    const size_t nBins = static_cast<size_t>(2 * span + 1);
    const size_t binStride = nBins + (136 + 512 - nBins % 512) % 512;
    QXBlock binBlock(qxMulSize(binStride, 4, sizeof(int64_t)));
    if (cells == nullptr || binBlock.get() == nullptr) return 0;
    auto *bins = reinterpret_cast<int64_t *>(binBlock.get());
    // The g rows of a cell row are or-ed together first (in vectors), then
    // each cell looks at its g bits of that one row (the bits past w are
    // clear).
    QXBlock orBlock(qxAddSize(bpl, 16));
    uint8_t *orRow = orBlock.get();
    if (orRow == nullptr) return 0;
    for (int32_t cy = 0; cy < ch; ++cy) {
        const int32_t y0 = cy * g, y1 = y0 + g < h ? y0 + g : h;
        memcpy(orRow, ink + static_cast<size_t>(y0) * bpl, bpl);
        for (int32_t y = y0 + 1; y < y1; ++y) OrRow(orRow, ink + static_cast<size_t>(y) * bpl, bpl);
        // g <= 4 (dpi <= 300).
        AOInkCells(orRow, cw, g, cells + static_cast<size_t>(cy) * static_cast<size_t>(cw));
    }
    // Text only: runs of ink cells longer than an inch and a half across or
    // down (rules, document edges, dark background) are left out.
    const int32_t maxRun = dpi * 3 / 2 / g > 2 ? dpi * 3 / 2 / g : 2;
    QXBlock longBlock(qxMulSize(static_cast<size_t>(cw), static_cast<size_t>(ch)));
    uint8_t *longRun = longBlock.get();
    if (longRun == nullptr) return 0;
    // A run longer than maxRun holds a cell whose index is a multiple of
    // maxRun: only those cells are looked at, and a run through one is
    // followed to its ends.
    auto cell = [&](int32_t x, int32_t y) {
        return cells[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)] != 0;
    };
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0, done = -1; x < cw; x += maxRun) {
            if (x <= done || !cell(x, y)) continue;
            int32_t a = x, b = x;
            while (a > 0 && cell(a - 1, y)) --a;
            while (b + 1 < cw && cell(b + 1, y)) ++b;
            if (b - a + 1 > maxRun)
                memset(longRun + static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(a), 1,
                       static_cast<size_t>(b - a + 1));
            done = b;
        }
    for (int32_t y = 0; y < ch; y += maxRun)
        for (int32_t x = 0; x < cw; ++x) {
            if (!cell(x, y)) continue;
            // A run that reaches the row maxRun above was followed from there.
            int32_t a = y, b = y;
            while (a > 0 && a > y - maxRun && cell(x, a - 1)) --a;
            if (a == y - maxRun) continue;
            while (b + 1 < ch && cell(x, b + 1)) ++b;
            if (b - a + 1 > maxRun)
                for (int32_t k = a; k <= b; ++k)
                    longRun[static_cast<size_t>(k) * static_cast<size_t>(cw) + static_cast<size_t>(x)] = 1;
        }
    // Cells hold 0 or 1: eight at a time, the ink left is the sum of a
    // word's bytes, which one product gathers in its top byte.
    size_t nInk = 0;
    const size_t nCells = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    size_t at = 0;
    for (; at + 8 <= nCells; at += 8) {
        uint64_t c, l;
        memcpy(&c, cells + at, 8);
        memcpy(&l, longRun + at, 8);
        c &= ~l;
        memcpy(cells + at, &c, 8);
        nInk += static_cast<size_t>((c * 0x0101010101010101u) >> 56);
    }
    for (; at < nCells; ++at) {
        if (longRun[at]) cells[at] = 0;
        nInk += cells[at];
    }
    // The ink cells as a list by rows, so that each angle walks the ink
    // only; of a page with many, a fixed scattered share (one in `keep`) is
    // enough.
    constexpr size_t kEnough = 40000;
    const uint32_t keep = nInk > kEnough ? static_cast<uint32_t>((nInk + kEnough - 1) / kEnough) : 1;
    QXBlock listBlock(qxMulSize(nInk > 0 ? nInk : 1, sizeof(int32_t)), QXBlock::kInternal, QXBlock::kUnfilled);
    QXBlock rowBlock(qxMulSize(static_cast<size_t>(ch), sizeof(AOCellRow)), QXBlock::kInternal, QXBlock::kUnfilled);
    if (listBlock.get() == nullptr || rowBlock.get() == nullptr) return 0;
    auto *list = reinterpret_cast<int32_t *>(listBlock.get());
    auto *rows = reinterpret_cast<AOCellRow *>(rowBlock.get());
    size_t k = 0, nRows = 0;
    uint32_t pick = 0;
    // (pick >> 16) % keep == 0 by one product: v * M <= M - 1 (mod 2^64)
    // exactly when keep divides a 32-bit v.
    const uint64_t divides = UINT64_MAX / keep + 1;
    for (int32_t y = 0; y < ch; ++y) {
        const uint8_t *row = cells + static_cast<size_t>(y) * static_cast<size_t>(cw);
        const size_t begin = k;
        for (int32_t x0 = 0; x0 < cw; x0 += 8) {
            // Eight cells as a word; each ink cell is one set bit (its byte
            // holds 1), visited left to right.
            uint64_t word = 0;
            if (cw - x0 >= 8) memcpy(&word, row + x0, 8);
            else memcpy(&word, row + x0, static_cast<size_t>(cw - x0));
            for (; word != 0; word &= word - 1) {
                const int32_t x = x0 + (std::countr_zero(word) >> 3);
                pick = pick * 1664525u + 1013904223u;
                const bool take = keep == 1 || uint64_t{pick >> 16} * divides <= divides - 1;
                list[k] = x;
                k += take;
            }
        }
        if (k > begin) rows[nRows++] = AOCellRow{y, begin, k};
    }
    // Score of an angle: the energy of the projection's steps (the sum of
    // squared differences of neighbouring bins), which peaks when the bins
    // follow the lines and their gaps. Four angles are counted at a time,
    // each into its own array of bins.
    int64_t *const binsOf[4] = {bins, bins + binStride, bins + 2 * binStride, bins + 3 * binStride};
    auto score = [&](const int32_t *angles, int32_t n, double *out) {
        // 16.16 fixed point; |u| <= cw + ch < span: always a bin.
        std::array<int64_t, 4> S{}, C{};
        for (int32_t a = 0; a < n; ++a)
            S[a] = std::llround(SinDeg(angles[a]) * 65536), C[a] = std::llround(CosDeg(angles[a]) * 65536);
        AOCountCells(list, rows, nRows, S.data(), C.data(), n, span, binsOf);
        for (int32_t a = 0; a < n; ++a) {
            int64_t *b = binsOf[a];
            // Only bins between those of the cell image's corners can hold
            // ink; the steps outside them are zero and add nothing to the
            // sum. The bins are read once and left clear for the next angle.
            int64_t lo = INT64_MAX, hi = INT64_MIN;
            for (const int64_t x : {int64_t{0}, int64_t{cw - 1}})
                for (const int64_t y : {int64_t{0}, int64_t{ch - 1}}) {
                    const int64_t u = ((-x * S[a] + y * C[a] + 32768) >> 16) + span;
                    lo = std::min(lo, u);
                    hi = std::max(hi, u);
                }
            const size_t j0 = lo > 1 ? static_cast<size_t>(lo) : 1;
            const size_t j1 = std::min(nBins, static_cast<size_t>(hi + 2));
            double sum = 0;
            int64_t prev = b[j0 - 1];
            b[j0 - 1] = 0;
            for (size_t j = j0; j < j1; ++j) {
                const int64_t cur = b[j];
                b[j] = 0;
                const double d = static_cast<double>(cur - prev);
                sum += d * d;
                prev = cur;
            }
            out[a] = sum;
        }
    };
    // Per mille of the projection's bins at angle a, within the ink's
    // extent, that hold an eighth of the mean or less: the white between
    // text lines (the bins are left clear).
    auto WhitePermille = [&](int32_t a) {
        const int64_t S = std::llround(SinDeg(a) * 65536), C = std::llround(CosDeg(a) * 65536);
        AOCountCells(list, rows, nRows, &S, &C, 1, span, binsOf);
        size_t first = nBins, last = 0;
        int64_t total = 0;
        for (size_t j = 0; j < nBins; ++j)
            if (bins[j] != 0) first = std::min(first, j), last = j, total += bins[j];
        int64_t few = 0, extent = 0;
        if (first <= last) {
            extent = static_cast<int64_t>(last - first + 1);
            for (size_t j = first; j <= last; ++j) few += 8 * bins[j] * extent <= total;
        }
        std::fill(bins, bins + nBins, int64_t{0});
        return extent > 0 ? static_cast<int32_t>(1000 * few / extent) : 0;
    };
    // Text lines peak over about a degree: a line an inch or more long
    // smears across its own height only a degree off. A monospaced page
    // also peaks along lattice directions of its character grid (two lines
    // down, one character across), but those peaks are a tenth of a degree
    // wide and land on a whole degree only by chance. So an angle counts
    // with the better of its two neighbours, and the best such pair gives
    // the better angle of the two.
    constexpr int32_t kReach = 15;
    std::array<double, 2 * kReach + 1> scores[2];
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t d = -kReach; d <= kReach; d += 4) {
            const int32_t n = std::min(4, kReach + 1 - d);
            const std::array<int32_t, 4> angles{90 * b + d, 90 * b + d + 1, 90 * b + d + 2, 90 * b + d + 3};
            score(angles.data(), n, &scores[b][d + kReach]);
        }
    double bestPair = -1, bestScore = -1;
    int32_t best = 0;
    std::array<double, 2> dirScore{-1, -1};
    AOLineDirections found;
    found.score[0] = found.score[1] = -1;
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t i = 0; i <= 2 * kReach; ++i) {
            const double v = scores[b][i];
            const double left = i > 0 ? scores[b][i - 1] : 0, right = i < 2 * kReach ? scores[b][i + 1] : 0;
            const double pair = v + std::max(left, right);
            if (pair > bestPair || (pair == bestPair && v > bestScore))
                bestPair = pair, bestScore = v, best = 90 * b + i - kReach;
            if (pair > found.score[b] || (pair == found.score[b] && v > dirScore[b]))
                found.score[b] = pair, dirScore[b] = v, found.angle[b] = (90 * b + i - kReach + 360) % 360;
        }
    if (dirs != nullptr) {
        found.chosen = best >= 90 - kReach ? 1 : 0;
        for (int32_t b = 0; b < 2; ++b) found.whitePermille[b] = WhitePermille(found.angle[b]);
        *dirs = found;
    }
    return (best + 360) % 360;
}

// The projection of the packed ink (rows of (w + 7) / 8 bytes, first pixel
// in the top bit) across the lines turned upright by theta: bins[u + span]
// counts the ink pixels at distance u (rounded) across the lines. Returns
// span, or -1 when memory is short.
int32_t LineProjection(const uint8_t *bits, int32_t w, int32_t h, int32_t theta, QXBlock *binBlock) {
    const double s = SinDeg(theta), c = CosDeg(theta);
    const int32_t span = w + h + 2;
    if (!binBlock->take(qxMulSize(static_cast<size_t>(2 * span + 1), sizeof(int64_t)))) return -1;
    auto *bins = reinterpret_cast<int64_t *>(binBlock->get());
    const size_t bpl = (static_cast<size_t>(w) + 7) / 8;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = bits + static_cast<size_t>(y) * bpl;
        for (size_t b = 0; b < bpl; ++b)
            for (unsigned v = row[b]; v != 0;) {
                const int32_t k = std::countl_zero(static_cast<uint8_t>(v));
                v &= ~(0x80u >> k);
                const int32_t x = static_cast<int32_t>(b * 8) + k;
                const int32_t u = static_cast<int32_t>(std::lround(-x * s + y * c)) + span;
                if (u >= 0 && u <= 2 * span) ++bins[u];
            }
    }
    return span;
}

