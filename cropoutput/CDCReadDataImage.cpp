/*
 * CDCReadDataImage.cpp - the output image builder of one crop-deskew page
 * side (cdcGetOutputImage).
 *
 * The crop window of CDCOut is walked in line order, then column order; a
 * window point (X, Y) reads the source at sx = cq X - sq Y, sy = sq X + cq Y
 * (kCoPosBits fraction bits, steps rounded), which advance by (cq, sq) per
 * column and (-sq, cq) per line. Source lines are found through one table of virtual lines (held top
 * lines, the strip, the next page's top, a guard), source columns through a
 * column map with guard columns that also redirects bad sensor columns, so
 * that the inner loop has no clamping and no per-pixel trigonometry. Window
 * line j is one output row (rotation 0, 180) or one output column (90, 270):
 * the source rows are read in order in every case and each window point
 * moves the output pointer by one signed step. The inner loops are
 * templates over the source and output channel counts.
 *
 * Padding noise comes from a generator of the call's own, so the host
 * program's rand sequence is never touched and a page is reproducible.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "background/background.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Builds a page by walking its crop window and looking up, for each point, the source pixel it
// comes from. Both entry points lead to BuildOutput, which checks the arguments and gathers
// tables, steps and colours in one Walk. PickWalk then selects the WalkWindow instance for the
// channel counts, and that one pads the ends of a window line and leaves the middle to Interior or
// a vector kernel. The document colour is detected on the finished output, so repainting the
// padding has to come last. Stages are skipped once `result` is no longer 1, while the closing
// reports still run.
static constexpr const char kLogSource[] = "CDCReadData";

namespace {

// The weights add up to 2047, not 2048, so a result can't pass 254: white gives 2047 * 255 >> 11 =
// 254.
inline int32_t Lum11(int32_t r, int32_t g, int32_t b) { return (612 * r + 1202 * g + 233 * b) >> 11; }

// Everything the walk needs, resolved once per call.
struct Walk {
    // Line r sits at index r + T because held lines have negative numbers. The guard entry repeats
    // the last line, so reading line yi + 1 needs no test on the last one.
    const uint8_t *const *line = nullptr;   // virtual lines, index r + T, r in -T .. S+N (guard)
    const uint8_t *const *irLine = nullptr;
    // The pointer is already moved M entries into its block, which makes negative columns valid
    // indexes. Entry W repeats the last column by default, so xi + 1 can be looked up at the right
    // border.
    const uint16_t *map = nullptr;          // column map, index -M .. W+M-1
    const uint8_t *calRow = nullptr;        // per virtual line, index r + T
    const uint8_t *calCol = nullptr;        // per source column
    bool hasCal = false;
    // With V = 0 there is no source line at all and the whole window becomes padding.
    int32_t T = 0, V = 0;                   // held lines before the strip; virtual lines in all
    int32_t W = 0;
    int32_t srcPos[4] = {0, 0, 0, 0};
    int32_t dstPos[4] = {0, 0, 0, 0};
    // Kept in R, G, B order whatever the output's channel order; for one-channel output all three
    // hold the same gray.
    uint8_t pad[3] = {0, 0, 0};
    int32_t bits = 8;
    // mask decision
    uint8_t *mask = nullptr;
    // Set only when a background value was obtained and lies below 65. While it is false, interior
    // points that reach the mask step get 255.
    bool darkBg = false;
    int32_t bgVal = 0, lumDiff = 0;
    // IR output
    uint8_t *irDst = nullptr;
    // geometry
    int64_t cq = kCoPosOne, sq = 0;
    // Counted in window terms, before turning: nX points on each of nY lines. For rot 90 or 270,
    // nX runs along the output's height and nY along its width.
    int32_t X0 = 0, Y0 = 0, nX = 0, nY = 0;
    int32_t rot = 0, outW = 0, outH = 0;
    uint8_t *dst = nullptr;
    ptrdiff_t dstBpl = 0, maskBpl = 0, irBpl = 0;
    int32_t dstCh = 1;
    // Document test of the background-switch output (mode 0: none).
    int32_t docMode = 0;   // 1 region, 2 line pair, 3 rectangle
    const uint8_t *const *roiRows = nullptr;
    int32_t roiRowCount = 0, roiWidth = 0, topEx = 0;
    // Source to sample factors with 12 fraction bits, used by mode 1. Modes 2 and 3 have their own
    // factors below with 11 fraction bits, so the shifts in IsDocument must not be mixed.
    int64_t qX = 0, qY = 0;
    int64_t rC = 2048, rS = 0;
    int32_t docX = 0, docY = 0, docW = 0, docH = 0;
    int64_t stepX = 2048, stepY = 2048;
    int32_t scaleOrigin = 0, smpWidth = 0, usableRows = 0;
    const uint8_t *edge = nullptr;
    ptrdiff_t edgeStride = 0;
    const int32_t *bgLine0 = nullptr, *bgLine1 = nullptr;
    int32_t bgLineSize = 0, voteN = 0, voteD = 0, mapLo = 0, mapHi = 0, srcCh = 1;
    // One redirected column is enough to clear this, and the vector kernels are then out for the
    // whole page, since they are not given the map.
    bool plainMap = false;   // the column map is x -> x over 0 .. W-1
};

// Is the source pixel at floor column xi of virtual line yi document?
bool IsDocument(const Walk &w, int64_t xi, int64_t yi) {
    switch (w.docMode) {
        case 1: {
            int64_t row = ((yi + w.topEx) * w.qY) >> 12;
            row = std::clamp<int64_t>(row, 0, w.roiRowCount - 1);
            const int64_t col = std::clamp<int64_t>((w.qX * xi) >> 12, 0, w.roiWidth - 1);
            return w.roiRows[row][col] != 0;
        }
        case 3: {
            // Turns the point into the document's own axes around its origin, then tests a
            // half-open rectangle: u = 0 is inside, u = docW is not. At angle 0, rC is 2048 and rS
            // 0, so u is simply dx.
            const int64_t dx = xi - w.docX, dy = yi - w.docY;
            const int64_t u = (w.rC * dx + w.rS * dy) >> 11;
            const int64_t v = (w.rC * dy - w.rS * dx) >> 11;
            return u >= 0 && u < w.docW && v >= 0 && v < w.docH;
        }
        case 2: {
            // Sample position of the point. One that falls above or beside the sample counts as
            // background; one below it is still decided, from the pixel itself.
            const int64_t r = ((w.stepY * yi) >> 11) + w.scaleOrigin;
            const int64_t c = (w.stepX * xi) >> 11;
            if (r < 0 || c < 0 || c >= w.smpWidth) return false;
            const uint8_t *src = w.line[yi + w.T];
            auto bgLike = [&](int64_t x) {
                // The vote reaches past the line through the column map; it
                // stays inside the map whatever the resolution.
                const int32_t mx = w.map[std::clamp<int64_t>(x, w.mapLo, w.mapHi)];
                // A column past the end of the background line has nothing to be compared with and
                // counts as document. The test comes before both reads, which use mx as their
                // index.
                if (mx >= w.bgLineSize) return false;
                const uint8_t *p = src + static_cast<ptrdiff_t>(mx) * w.srcCh;
                const int32_t lum = w.srcCh == 1 ? p[0] : Lum11(p[w.srcPos[0]], p[w.srcPos[1]], p[w.srcPos[2]]);
                return std::abs(lum - w.bgLine0[mx]) < w.lumDiff || std::abs(lum - w.bgLine1[mx]) < w.lumDiff;
            };
            // An edge mark settles the matter at once. Past the last usable row there are no
            // marks, so a pixel unlike the background takes their place. Whatever remains goes to
            // the vote of its neighbours.
            if (r < w.usableRows) {
                if (w.edge[r * w.edgeStride + c] != 0) return true;
            } else if (!bgLike(xi)) {
                return true;
            }
            int32_t left = 0, right = 0;
            // At 300 dpi voteN is 15 and voteD 2, so columns 2, 4 and so on up to 30 away are
            // asked on both sides. Because voteD is positive, the comparison amounts to voteN
            // being at least 1.
            if (static_cast<int64_t>(w.voteN) * w.voteD >= w.voteD && w.voteD > 0)
                for (int32_t k = 1; k <= w.voteN; ++k) {
                    right += bgLike(xi + static_cast<int64_t>(k) * w.voteD);
                    left += bgLike(xi - static_cast<int64_t>(k) * w.voteD);
                }
            const int32_t n = w.voteN;
            // The centre counts as background, hence the 1. With voteN = 15 the pixel stays
            // document if fewer than 26 of the 31 look like background and fewer than 14 do on
            // each side. A nearly complete run on one side alone is therefore enough for padding.
            // With voteN = 0 the first comparison is 1 < 1 and the pixel is padding.
            return left + 1 + right < static_cast<int32_t>(0.85 * (2 * n + 1) + 0.5) &&
                   left < static_cast<int32_t>(0.95 * n + 0.5) && right < static_cast<int32_t>(0.95 * n + 0.5);
        }
        default: return true;
    }
}

// Output address of window point (i, j) for rotation rot, and the signed
// step from point i to i + 1, in units of (pixel bytes, line bytes).
struct Place {
    // Both are byte offsets by the time they are used; `step` is negative where the output is
    // written backwards.
    ptrdiff_t base, step;
};
Place PlaceOf(int32_t rot, int32_t j, int32_t outW, int32_t outH, ptrdiff_t px, ptrdiff_t bpl) {
    switch (rot) {
        case 90: return {static_cast<ptrdiff_t>(outW - 1 - j) * px, bpl};
        case 180: return {static_cast<ptrdiff_t>(outH - 1 - j) * bpl + (outW - 1) * px, -px};
        case 270: return {static_cast<ptrdiff_t>(outH - 1) * bpl + j * px, -bpl};
        default: return {static_cast<ptrdiff_t>(j) * bpl, px};
    }
}


// C++ division cuts towards zero, which would shift range ends for negative positions: -7 / 4 is
// -1 there but -2 here.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The points i of [0, n) with lo <= A + i B < hi, as [*pb, *pe) (empty when
// *pb >= *pe): one line of the window against one source axis.
void InsideRange(int64_t A, int64_t B, int64_t lo, int64_t hi, int32_t n, int64_t *pb, int64_t *pe) {
    // The result is intersected with the range already in *pb and *pe, so the caller starts with
    // the full line and calls once per source axis.
    int64_t b = 0, e = n;
    // The line runs parallel to the limits: either all of its points qualify or none does, and a
    // division by B must be avoided.
    if (B == 0) {
        if (A < lo || A >= hi) e = 0;
    } else if (B > 0) {
        // Adding B - 1 turns the floor into a ceiling. With A = -10, B = 4 and limits 0 to 8, b =
        // floor(13 / 4) = 3 and e = floor(21 / 4) = 5; points 3 and 4 lie at 2 and 6, point 5 at
        // 10 is out.
        b = std::max<int64_t>(b, FloorDiv(lo - A + B - 1, B));
        e = std::min<int64_t>(e, FloorDiv(hi - A + B - 1, B));
    } else {
        // Walking downwards, the upper limit is met first. With A = 10, B = -4 and limits 0 to 8,
        // b = 0 + 1 = 1 and e = 2 + 1 = 3, which leaves positions 6 and 2.
        b = std::max<int64_t>(b, FloorDiv(hi - A, B) + 1);
        e = std::min<int64_t>(e, FloorDiv(lo - A, B) + 1);
    }
    *pb = std::max<int64_t>(*pb, b);
    *pe = std::min<int64_t>(*pe, e);
}

// Writes one padding pixel in the output's channel order; a fourth byte is set to 0, the same
// value Interior gives it.
template <int DC> inline void PutPad(uint8_t *d, const Walk &w) {
    if constexpr (DC == 1) {
        d[0] = w.pad[0];
    } else {
        d[w.dstPos[0]] = w.pad[0];
        d[w.dstPos[1]] = w.pad[1];
        d[w.dstPos[2]] = w.pad[2];
        if constexpr (DC == 4) d[w.dstPos[3]] = 0;
    }
}

// The interior of one window line: every point reads inside the source.
// CAL: calibration attenuation; AUX: IR output or mask.
template <int SC, int DC, bool CAL, bool AUX, bool ORDER = false, bool DOC = false>
int64_t Interior(const Walk &w, int64_t sx, int64_t sy, int32_t i0, int32_t i1, uint8_t *d, ptrdiff_t dstep,
              uint8_t *m, ptrdiff_t mstep, uint8_t *ir, ptrdiff_t irstep) {
    // sx, sy and d must already stand at point i0, while m and ir point at point 0 of the window
    // line and are indexed by i. A caller that starts in mid-line has to advance the first three
    // only.
    const int64_t cq = w.cq, sq = w.sq;
    const uint16_t *map = w.map;
    const uint8_t *const *line = w.line + w.T;
    // ORDER: source and output both hold R, G, B at bytes 0, 1, 2.
    const int32_t p0 = ORDER ? 0 : w.srcPos[0], p1 = ORDER ? 1 : w.srcPos[1], p2 = ORDER ? 2 : w.srcPos[2];
    const int32_t q0 = ORDER ? 0 : w.dstPos[0], q1 = ORDER ? 1 : w.dstPos[1], q2 = ORDER ? 2 : w.dstPos[2];
    const int32_t q3 = ORDER ? 3 : w.dstPos[3];
    int64_t padded = 0;
    for (int32_t i = i0; i < i1; ++i, sx += cq, sy += sq, d += dstep) {
        const int64_t xi = sx >> kCoPosBits, yi = sy >> kCoPosBits;
        if constexpr (DOC) {
            // The infrared byte is stored before the document test, so the infrared output keeps
            // its picture where the colour output is padded. A rejected point leaves its mask byte
            // at the 0 it was allocated with, which is how RepaintByMask finds it later.
            if (ir) ir[irstep * i] = w.irLine[yi + w.T][xi];
            if (!IsDocument(w, xi, yi)) {
                PutPad<DC>(d, w);
                ++padded;
                continue;
            }
        }
        // Fractions are cut to 7 bits, and the four weights add up to 128 * 128, hence the shift
        // by 14. Halfway between 100 and 200 on one line: fx = 64, fy = 0, (100 * 64 + 200 * 64) *
        // 128 >> 14 = 150.
        const int32_t fx = static_cast<int32_t>((sx >> kCoWeightShift) & 127);
        const int32_t fy = static_cast<int32_t>((sy >> kCoWeightShift) & 127);
        const int32_t ax = 128 - fx, ay = 128 - fy;
        const uint8_t *l0 = line[yi];
        const uint8_t *l1 = line[yi + 1];
        // Both neighbours go through the map separately, so a redirected column is replaced
        // wherever it takes part, as left or as right neighbour.
        const uint8_t *a0 = l0 + map[xi] * SC, *a1 = l0 + map[xi + 1] * SC;
        const uint8_t *b0 = l1 + map[xi] * SC, *b1 = l1 + map[xi + 1] * SC;
        auto interp = [&](int32_t o) {
            return ((a0[o] * ax + a1[o] * fx) * ay + (b0[o] * ax + b1[o] * fx) * fy) >> 14;
        };
        int32_t v0, v1, v2;
        if constexpr (SC == 1) {
            v0 = v1 = v2 = interp(0);
        } else {
            v0 = interp(p0);
            v1 = interp(p1);
            v2 = interp(p2);
        }
        if constexpr (CAL) {
            // Calibration uses the nearest line and column, hence the added half, whereas the
            // pixel fetch uses the floor. Rounding can lead one line past either end of the marks,
            // so the line is clamped.
            const int64_t yr = std::clamp<int64_t>((sy + kCoPosHalf) >> kCoPosBits, -w.T, w.V - w.T - 1);
            const uint8_t mark = w.calRow[yr + w.T];
            if (mark) {
                int32_t e = w.calCol[map[(sx + kCoPosHalf) >> kCoPosBits]];
                // Line and column must both be marked. Column value 3 with mark 1 takes off an
                // eighth: 200 becomes 175. With bit 7 set, the low bits of the mark are added, so
                // mark 0x82 gives a shift of 5 and 200 becomes 194. Shifts of 8 or more would take
                // nothing off and are passed over.
                if (e) {
                    if (mark & 0x80) e += mark & 0x7F;
                    if (e < w.bits) {
                        if constexpr (SC == 1 && DC == 1) {
                            v0 -= v0 >> e;
                        } else {
                            // Colour pixels lose the same amount in all three channels, taken from
                            // the luminance; a dark channel could fall below zero and is held at
                            // 0.
                            const int32_t L = Lum11(v0, v1, v2) >> e;
                            v0 = std::max(0, v0 - L);
                            v1 = std::max(0, v1 - L);
                            v2 = std::max(0, v2 - L);
                        }
                    }
                }
            }
        }
        int32_t gray;
        if constexpr (DC == 1) {
            gray = SC == 1 ? v0 : Lum11(v0, v1, v2);
            d[0] = static_cast<uint8_t>(gray);
        } else {
            d[q0] = static_cast<uint8_t>(v0);
            d[q1] = static_cast<uint8_t>(v1);
            d[q2] = static_cast<uint8_t>(v2);
            if constexpr (DC == 4) d[q3] = 0;
            // In colour output the gray value serves the mask decision alone, so it is computed
            // only in the AUX variants.
            gray = AUX ? Lum11(v0, v1, v2) : 0;
        }
        if constexpr (AUX) {
            const uint8_t irv = w.irLine[yi + w.T][xi];
            if (ir && !DOC) ir[irstep * i] = irv;
            if (m) {
                // Three mask values come about: 0 for padding, 1 for a point that resembles a dark
                // background, 255 for the rest. The 1 keeps such points out of the repainting,
                // which goes by 0 alone.
                uint8_t mv = 255;
                if (w.darkBg && (irv >= 176 || std::abs(gray - w.bgVal) < w.lumDiff)) mv = 1;
                m[mstep * i] = mv;
            }
        }
    }
    return padded;
}

// Returns how many points were padded, both outside the source and by the document test.
// BuildOutput uses the count to decide whether repainting is worth a pass.
template <int SC, int DC> int64_t WalkWindow(const Walk &w) {
    int64_t padded = 0;
    const int64_t lo = -static_cast<int64_t>(w.T), hi = w.V - w.T;   // virtual lines lo .. hi-1
    const bool aux = w.irDst != nullptr || w.mask != nullptr;
    // Compares byte positions, not sequence numbers, because different numbers may describe the
    // same layout. For four-byte output the last position has to agree as well.
    const bool order = w.srcPos[0] == 0 && w.srcPos[1] == 1 && w.srcPos[2] == 2 && w.dstPos[0] == 0 &&
                       w.dstPos[1] == 1 && w.dstPos[2] == 2 && (DC != 4 || w.dstPos[3] == 3);
    using InteriorFn = int64_t (*)(const Walk &, int64_t, int64_t, int32_t, int32_t, uint8_t *, ptrdiff_t, uint8_t *,
                                   ptrdiff_t, uint8_t *, ptrdiff_t);
    // The calibration loop only changes points on marked source lines: a
    // window line that reaches none takes the plain loop.
    const InteriorFn withCal = w.docMode ? Interior<SC, DC, true, true, false, true>
                               : aux     ? Interior<SC, DC, true, true>
                                         : Interior<SC, DC, true, false>;
    // The document variant comes first because it also covers infrared output and mask. The
    // fixed-order variant is used only when neither is wanted.
    const InteriorFn plain = w.docMode ? Interior<SC, DC, false, true, false, true>
                             : aux     ? Interior<SC, DC, false, true>
                             : order   ? Interior<SC, DC, false, false, true>
                                       : Interior<SC, DC, false, false>;
    // Vector kernels for the plain 24-to-24, 32-to-24 and 8-to-8 walks without column
    // redirection; they write a contiguous run, scattered for turned output.
    constexpr bool kVecFormat = (SC == 3 && DC == 3) || (SC == 1 && DC == 1) || (SC == 4 && DC == 3);
    QXBlock run;
    // The order of the conditions matters: the run buffer is requested last, and only for turned
    // output. If it can't be had, `vec` is false and the scalar loop does the whole page with no
    // error raised.
    const bool vec = kVecFormat && !w.docMode && !aux && w.plainMap && qxCpuHas(QXCpu::SSSE3) &&
                     (w.rot == 0 || run.take(qxMulSize(static_cast<size_t>(w.nX), static_cast<size_t>(DC))));
    const bool avx2 = vec && qxCpuHas(QXCpu::AVX2);
    // Entry k names the source byte for output byte k. From R, G, B to B, G, R, dstPos is {2, 1,
    // 0} and orderK becomes {2, 1, 0}. The clamp keeps the index within the three entries.
    int32_t orderK[3] = {0, 1, 2};
    if constexpr (SC != 1 && DC == 3)
        for (int c = 0; c < 3; ++c) orderK[std::clamp(w.dstPos[c], 0, 2)] = w.srcPos[c];
    // Each window line reads a source line over a run of columns that the
    // next window line continues 1 / |sq| columns further left (sq > 0) or
    // right (sq < 0). Lines are taken in the order that moves the runs
    // right, so that the new bytes of every source line come at ascending
    // addresses, which the cache's prefetchers follow; the other way every
    // new cache line is a miss. Window lines are independent: the order
    // changes no output byte.
    const bool upward = w.sq > 0;
    for (int32_t jj = 0; jj < w.nY; ++jj) {
        const int32_t j = upward ? w.nY - 1 - jj : jj;
        const int64_t Y = w.Y0 + j;
        const int64_t sx = w.cq * w.X0 - w.sq * Y;
        const int64_t sy = w.sq * w.X0 + w.cq * Y;
        // Pixels, mask and infrared share the rotation but have their own pixel sizes and line
        // lengths, so each gets its own offset and step.
        const Place pd = PlaceOf(w.rot, j, w.outW, w.outH, DC, w.dstBpl);
        const Place pm = PlaceOf(w.rot, j, w.outW, w.outH, 1, w.maskBpl);
        const Place pi = PlaceOf(w.rot, j, w.outW, w.outH, 1, w.irBpl);
        uint8_t *d = w.dst + pd.base;
        uint8_t *m = w.mask ? w.mask + pm.base : nullptr;
        uint8_t *ir = w.irDst ? w.irDst + pi.base : nullptr;
        // Points whose floor column lies in 0 .. W-1 and floor line in lo .. hi-1.
        int64_t b = 0, e = w.nX;
        // The two calls narrow one range, first by column and then by line. The guard column and
        // guard line aren't part of the limits; they serve as right and lower neighbours only.
        InsideRange(sx, w.cq, 0, static_cast<int64_t>(w.W) << kCoPosBits, w.nX, &b, &e);
        InsideRange(sy, w.sq, lo * kCoPosOne, hi * kCoPosOne, w.nX, &b, &e);
        // An empty range may come back with its ends crossed or beyond the line. Setting both to
        // nX lets the first padding loop cover the line exactly once and gives the second nothing
        // to do.
        if (b >= e) b = e = w.nX;
        const int32_t i0 = static_cast<int32_t>(b), i1 = static_cast<int32_t>(e);
        for (int32_t i = 0; i < i0; ++i) PutPad<DC>(d + pd.step * i, w);
        for (int32_t i = i1; i < w.nX; ++i) PutPad<DC>(d + pd.step * i, w);
        padded += w.nX - (i1 - i0);
        if (i1 <= i0) continue;
        bool marked = false;
        if (w.hasCal) {
            auto calLine = [&](int32_t i) {
                return std::clamp<int64_t>((sy + w.sq * i + kCoPosHalf) >> kCoPosBits, -w.T, w.V - w.T - 1) + w.T;
            };
            // The source line changes in one direction along a window line, so the two end points
            // bound all the lines reached. A single mark between them is enough to choose the
            // calibration loop.
            const int64_t ra = calLine(i0), rb = calLine(i1 - 1);
            for (int64_t r = std::min(ra, rb); r <= std::max(ra, rb) && !marked; ++r) marked = w.calRow[r] != 0;
        }
        const InteriorFn interior = marked ? withCal : plain;
        // Advances the source position and the pixel pointer to `from` but passes mask and
        // infrared unmoved, as Interior expects.
        auto scalar = [&](int32_t from, int32_t to) {
            if (to > from)
                padded += interior(w, sx + w.cq * from, sy + w.sq * from, from, to, d + pd.step * from, pd.step, m,
                                   pm.step, ir, pi.step);
        };
        int64_t vb = i0, ve = i1;
        // The kernels read columns directly and can't use the map's repeated border column, so the
        // range ends earlier: xi goes up to W - 2, and for three-byte sources up to W - 3. The
        // points cut off here go through the scalar loop.
        if (vec && !marked)
            InsideRange(sx, w.cq, 0, static_cast<int64_t>(w.W - (SC == 3 ? 2 : 1)) << kCoPosBits, w.nX, &vb, &ve);
        if (!vec || marked || vb >= ve) {
            scalar(i0, i1);
            continue;
        }
        const int32_t v0 = static_cast<int32_t>(vb), n = static_cast<int32_t>(ve - vb);
        // Kernels write neighbouring pixels. An unturned line takes them in place; a turned one
        // collects them in the run buffer first.
        uint8_t *to = w.rot == 0 ? d + pd.step * v0 : run.get();
        const uint8_t *const *line = w.line + w.T;
        int32_t done;
        const int64_t vx = sx + w.cq * v0, vy = sy + w.sq * v0;
        if constexpr (SC == 3 && DC == 3) {
            // Each kernel reports how many pixels it produced. The second picks up where the first
            // stopped, with source position and target moved on by `done`.
            done = avx2 ? coBilinear24Avx2(line, vx, vy, w.cq, w.sq, n, to, orderK) : 0;
            done += coBilinear24Ssse3(line, vx + w.cq * done, vy + w.sq * done, w.cq, w.sq, n - done, to + 3 * done,
                                      orderK);
        } else if constexpr (SC == 4) {
            // Without AVX2 this stays 0, and the scalar call below covers the line.
            done = avx2 ? coBilinear32To24Avx2(line, vx, vy, w.cq, w.sq, n, to, orderK) : 0;
        } else {
            done = coBilinear8Ssse3(line, vx, vy, w.cq, w.sq, n, to);
        }
        if (w.rot != 0)
            for (int32_t k = 0; k < done; ++k) std::memcpy(d + pd.step * (v0 + k), to + k * DC, DC);
        // The scalar loop takes the points before v0 and whatever the kernels left over, so
        // together each point from i0 to i1 - 1 is written once.
        scalar(i0, v0);
        scalar(v0 + done, i1);
    }
    return padded;
}

using WalkFn = int64_t (*)(const Walk &);
// Counts other than 1 and 3 end up in the four-byte versions; BuildOutput has refused anything but
// 1, 3 and 4 by then.
WalkFn PickWalk(int32_t sc, int32_t dc) {
    if (sc == 1) return dc == 1 ? WalkWindow<1, 1> : dc == 3 ? WalkWindow<1, 3> : WalkWindow<1, 4>;
    if (sc == 3) return dc == 1 ? WalkWindow<3, 1> : dc == 3 ? WalkWindow<3, 3> : WalkWindow<3, 4>;
    return dc == 1 ? WalkWindow<4, 1> : dc == 3 ? WalkWindow<4, 3> : WalkWindow<4, 4>;
}

// Repaints the padded window points with the document colour plus noise.
void RepaintPadding(const Walk &w, const int32_t value[3], int32_t n, CoNoise &noise) {
    // The padded points are found again from the geometry alone, using the steps and limits of
    // WalkWindow. The two must stay in agreement, or page pixels would be painted over. No mask is
    // needed, so this also works when its allocation failed.
    const int32_t lo = -w.T, hi = w.V - w.T;
    const int32_t span = 2 * n + 1;
    auto sample = [&](int32_t v) {
        // The remainder lies in 0 to 2n, and subtracting n centres it: with n = 6 a value of 200
        // comes out between 194 and 206. Near the ends of the scale the result is held to 0 and
        // 255. Each channel draws its own number.
        return static_cast<uint8_t>(std::clamp(v + static_cast<int32_t>(noise.next() % static_cast<uint32_t>(span)) - n, 0, 255));
    };
    for (int32_t j = 0; j < w.nY; ++j) {
        const int64_t Y = w.Y0 + j;
        int64_t sx = w.cq * w.X0 - w.sq * Y;
        int64_t sy = w.sq * w.X0 + w.cq * Y;
        const Place pd = PlaceOf(w.rot, j, w.outW, w.outH, w.dstCh, w.dstBpl);
        uint8_t *d = w.dst + pd.base;
        for (int32_t i = 0; i < w.nX; ++i, sx += w.cq, sy += w.sq, d += pd.step) {
            const int64_t xi = sx >> kCoPosBits, yi = sy >> kCoPosBits;
            if (!(xi < 0 || xi >= w.W || yi < lo || yi >= hi)) continue;
            if (w.dstCh == 1) {
                d[0] = sample(value[0]);
            } else {
                d[w.dstPos[0]] = sample(value[0]);
                d[w.dstPos[1]] = sample(value[1]);
                d[w.dstPos[2]] = sample(value[2]);
            }
        }
    }
}

// Repaints every output pixel whose mask byte is 0 (background switch).
void RepaintByMask(const Walk &w, const uint8_t *mask, ptrdiff_t maskBpl, const int32_t value[3], int32_t n,
                   CoNoise &noise) {
    const int32_t span = 2 * n + 1;
    auto sample = [&](int32_t v) {
        return static_cast<uint8_t>(
            std::clamp(v + static_cast<int32_t>(noise.next() % static_cast<uint32_t>(span)) - n, 0, 255));
    };
    // Runs in output order, not window order, since the mask is laid out like the output. Rows and
    // columns the window didn't reach still hold 0 and are painted too.
    for (int32_t y = 0; y < w.outH; ++y) {
        uint8_t *d = w.dst + static_cast<ptrdiff_t>(y) * w.dstBpl;
        const uint8_t *m = mask + static_cast<ptrdiff_t>(y) * maskBpl;
        for (int32_t x = 0; x < w.outW; ++x, d += w.dstCh) {
            if (m[x] != 0) continue;
            if (w.dstCh == 1) {
                d[0] = sample(value[0]);
            } else {
                d[w.dstPos[0]] = sample(value[0]);
                d[w.dstPos[1]] = sample(value[1]);
                d[w.dstPos[2]] = sample(value[2]);
            }
        }
    }
}

// Declared ahead of its body because the two public functions that call it come first.
int32_t BuildOutput(bool bgSwitch, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo,
                    CDCOut *pOut, const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel,
                    long lSrcChannels, long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq, long lSrcWidth,
                    long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine, uint8_t *pbyDstImagePadVal,
                    int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc, uint8_t *pIRDst, long lIRSrcBytesPerLine,
                    long lIRDstBytesPerLine, uint8_t *pbyIRDstImagePadVal);

}  // namespace

// Builds the page with padding only where the window leaves the source lines or columns.
int32_t cdcGetOutputImage(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo, CDCOut *pOut,
                          const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel, long lSrcChannels,
                          long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine, uint8_t *pbyDstImagePadVal,
                          int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc, uint8_t *pIRDst,
                          long lIRSrcBytesPerLine, long lIRDstBytesPerLine, uint8_t *pbyIRDstImagePadVal) {
    return BuildOutput(false, pBg, pIn, pInfo, pDocInfo, pOut, ppSrc, pDst, lBitsPerChannel, lSrcChannels,
                       lSrcChannelSeq, lDstChannels, lDstChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine,
                       lDstBytesPerLine, pbyDstImagePadVal, pnDoPadDocBGColor, pIRSrc, pIRDst, lIRSrcBytesPerLine,
                       lIRDstBytesPerLine, pbyIRDstImagePadVal);
}

// Also pads points inside the source that the chosen document test rejects, and may extend the
// sampled page downwards in pInfo before the walk.
int32_t cdcGetOutputImageWithBgSwitch(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo,
                                      CDCOut *pOut, const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel,
                                      long lSrcChannels, long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq,
                                      long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine,
                                      uint8_t *pbyDstImagePadVal, int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc,
                                      uint8_t *pIRDst, long lIRSrcBytesPerLine, long lIRDstBytesPerLine,
                                      uint8_t *pbyIRDstImagePadVal) {
    return BuildOutput(true, pBg, pIn, pInfo, pDocInfo, pOut, ppSrc, pDst, lBitsPerChannel, lSrcChannels,
                       lSrcChannelSeq, lDstChannels, lDstChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine,
                       lDstBytesPerLine, pbyDstImagePadVal, pnDoPadDocBGColor, pIRSrc, pIRDst, lIRSrcBytesPerLine,
                       lIRDstBytesPerLine, pbyIRDstImagePadVal);
}

namespace {

// The bottom-image pass of the background switch: the lines kept below the
// page are resampled to the sample scale, appended below the sampled page
// images and searched for document edges, so that the document test also
// covers the bottom of the page. Returns 1 (also when there is nothing to
// add) or the failing step's result; *pUsableRows receives the sample rows
// the document test may read.
int32_t coBottomImagePass(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, int32_t side, int32_t docMode,
                          const uint8_t *next, const uint8_t *nextIR, int32_t N, int32_t hasIR, int32_t ch,
                          int32_t seq, int32_t W, int32_t srcBpl, int32_t irBpl, const int32_t *bgComp,
                          int32_t *pUsableRows) {
    *pUsableRows = pInfo->SampleHeight;
    int32_t sw = 0, sh = 0;
    int32_t r = cdcGetResizeInfo(W, N, 0, 0, &sw, &sh, nullptr, nullptr, pInfo->fSmpScaleX, pInfo->fSmpScaleY);
    // A step result above 1 is no success here either. It is turned into -2, because the caller
    // recognises failure by zero or less.
    if (r != 1) return r <= 0 ? r : -2;
    // The rows added are limited to the spare ones below the sample, since image, luminance and
    // edge planes are all written past SampleHeight.
    const int32_t lines = std::min(sh, pInfo->SmpHeightExtra);
    if (lines <= 0) return 1;
    if (pInfo->pSmpImageOrg == nullptr || pInfo->pSmpImageLum == nullptr || pInfo->pEdgeOrigin == nullptr ||
        pInfo->SampleWidth <= 0 || pInfo->nSmpWidthStep < pInfo->SampleWidth)
        return -2;
    int32_t nonuniform = 0;
    cdcDefaultBackgroundColor(0, 8, 0, 0, 0, 0, nullptr, nullptr, &nonuniform);
    const int32_t H0 = pInfo->SampleHeight;
    const ptrdiff_t ss = pInfo->nSmpWidthStep, es = pInfo->nEdgeWidthStep;
    const int32_t res = pInfo->SampleResolution;
    // The new rows follow directly on the page's last sample row, so later steps see one
    // continuous image.
    uint8_t *org = pInfo->pSmpImageOrg + static_cast<ptrdiff_t>(H0) * ss;
    uint8_t *lum = pInfo->pSmpImageLum + static_cast<ptrdiff_t>(H0) * ss;
    const int32_t cbStep = cdcSide(side, pBg->backgroundWBCbStepA, pBg->backgroundWBCbStepB);
    const int32_t crStep = cdcSide(side, pBg->backgroundWBCrStepA, pBg->backgroundWBCrStepB);
    r = cdcResizeFromTwoInputs(0, nullptr, next, pIn->pnPOIPos, org, lum, nullptr, bgComp, 0, nullptr, nullptr, nullptr,
                               nullptr, cbStep, crStep, 8, ch, seq, W, 0, N, srcBpl, pInfo->SampleWidth, lines,
                               static_cast<int32_t>(ss), res, pInfo->fSmpScaleX, pInfo->fSmpScaleY);
    if (r <= 0) return r;
    const int32_t mL = std::max(0, pInfo->nSmpMarginL);
    // The searches leave out both side margins. From here on, luminance, edge and infrared
    // pointers are all moved by mL and the width is ew, while the line steps stay those of the
    // full planes.
    const int32_t ew = pInfo->SampleWidth - mL - std::max(0, pInfo->nSmpMarginR);
    if (ew <= 0) return -2;
    uint8_t *edge = pInfo->pEdgeOrigin + static_cast<ptrdiff_t>(H0) * es + mL;
    const int32_t gotBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
    const int32_t bgVal = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    const int32_t lumDiff = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
    const int32_t linePair = docMode == 2 ? cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB) : 0;
    // When only infrared edges are wanted and infrared is there, the search in the visible image
    // is skipped, and the merge below adds to the edge rows as they stand.
    bool irEdges = pInfo->nDoUseIREdgeOnly && hasIR;
    bool realIR = false;
    QXBlock bir;
    int32_t irThreshold = 176;
    if (!irEdges) {
        const int32_t horiz = cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB);
        // The simpler search serves when neither background luminance nor horizontal edges are
        // asked for.
        if (pBg->DoUseBackgroundLum == 0 && horiz == 0) {
            QXLOG(QXLOG_L5, "cdcGetDocEdgesV\n");
            r = cdcGetDocEdgesV(lum + mL, ew, lines, static_cast<int32_t>(ss), edge, ew, lines, static_cast<int32_t>(es),
                                gotBg, bgVal, lumDiff, linePair);
        } else {
            QXLOG(QXLOG_L5, "cdcGetDocEdges\n");
            r = cdcGetDocEdges(pBg->DoUseBackgroundLum, horiz, cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB),
                               0, lum + mL, ew, lines, static_cast<int32_t>(ss), edge, ew, lines,
                               static_cast<int32_t>(es), gotBg, bgVal, lumDiff,
                               cdcSide(side, pBg->BackgroundLumVDiffA, pBg->BackgroundLumVDiffB),
                               cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB),
                               cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB), linePair,
                               pInfo->pnSmpLineBg ? pInfo->pnSmpLineBg + mL : nullptr,
                               pInfo->pnSmpLineComBg ? pInfo->pnSmpLineComBg + mL : nullptr);
        }
        if (r != 1) return r <= 0 ? r : -2;
        if (pBg->doGetBackgroundRegionEdge) {
            r = cdcGetDocBGRegionEdgesOnly(static_cast<int32_t>(0.5 * res), static_cast<int32_t>(0.08 * res), 0.7,
                                           static_cast<int32_t>(0.5 * res), static_cast<int32_t>(0.08 * res), 0.7, ew,
                                           lines, edge, static_cast<int32_t>(es), edge, static_cast<int32_t>(es));
            if (r != 1) return r <= 0 ? r : -2;
        }
        if (hasIR) {
            // Two sources can feed the second search: the real infrared lines, sampled below, or
            // for a nonuniform background an image converted from the luminance. The latter has
            // its own threshold, background value plus allowed difference, in place of 176.
            irEdges = true;
        } else if (nonuniform) {
            const auto size = qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(ss));
            if (!bir.take(size)) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(size.value_or(0)));
                return -9;
            }
            QXLOG(QXLOG_L5, "pScaledImageBIR=%p\n", static_cast<void *>(bir.get()));
            QXLOG(QXLOG_L5, "cdcConvertImageIntoIRImage for nonuniform black BG\n");
            r = cdcConvertImageIntoIRImage(0, lum, nullptr, bir.get(), 8, pInfo->SampleWidth, lines, 0,
                                           static_cast<int32_t>(ss), res, 0);
            if (r != 1) return r <= 0 ? r : -2;
            irThreshold = bgVal + lumDiff;
            irEdges = true;
        }
    }
    if (irEdges) {
        // A filled block means the converted image is already in place. Otherwise the infrared
        // lines are resampled with the same scale and line count as the visible ones, so that both
        // edge planes match row for row.
        if (!bir.ok()) {
            if (nextIR == nullptr || irBpl <= 0) return -2;
            const auto size = qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(ss));
            if (!bir.take(size)) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(size.value_or(0)));
                return -9;
            }
            QXLOG(QXLOG_L5, "pScaledImageBIR=%p\n", static_cast<void *>(bir.get()));
            QXLOG(QXLOG_L5, "cdcResizeFromTwoInputs\n");
            r = cdcResizeFromTwoInputs(0, nullptr, nextIR, pIn->pnPOIPos, bir.get(), nullptr, nullptr, nullptr, 0,
                                       nullptr, nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, W, 0, N, irBpl,
                                       pInfo->SampleWidth, lines, static_cast<int32_t>(ss), res, pInfo->fSmpScaleX,
                                       pInfo->fSmpScaleY);
            if (r <= 0) return r;
            irThreshold = 176;
            realIR = true;
        }
        if (pInfo->pIREdgeOrigin == nullptr) return -2;
        uint8_t *irEdge = pInfo->pIREdgeOrigin + static_cast<ptrdiff_t>(H0) * es + mL;
        // The edge search adds bits to its plane: the added rows start clear
        // (the infrared half is left uncleared when the page had no
        // infrared sample).
        for (int32_t y = 0; y < lines; ++y) std::memset(irEdge + y * es, 0, static_cast<size_t>(ew));
        QXLOG(QXLOG_L5, "cdcGetDocIREdges\n");
        r = cdcGetDocIREdges(cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB), 0,
                             static_cast<int32_t>(0.01 * res + 0.5), static_cast<uint8_t>(std::clamp(irThreshold, 0, 255)),
                             bir.get() + mL, ew, lines, static_cast<int32_t>(ss), irEdge, ew, lines,
                             static_cast<int32_t>(es));
        // Infrared edges are merged into the visible plane, because that plane is the one the
        // document test reads.
        if (r == 1) {
            QXLOG(QXLOG_L5, "cdcMergeIREdges\n");
            r = cdcMergeIREdges(irEdge, edge, ew, lines, static_cast<int32_t>(es));
        }
        QXLOG(QXLOG_L9, "In: Free memory-pScaledImageBIR=%p\n", static_cast<void *>(bir.get()));
        if (r <= 0) return r;
    }
    // The counts change only after all searches have succeeded. Until then each early return
    // leaves the sample at its former height, and the half-written rows lie outside it.
    pInfo->SampleHeight += lines;
    pInfo->SmpHeightExtra -= lines;
    pInfo->SmpHeightMemDiff = 0;
    DebugSaveImage(5, pInfo->pEdgeOrigin, pInfo->SampleWidth, pInfo->SampleHeight, es, 2, res, res,
                   "QXCDC_edge_w_Bottom.tif");
    if (realIR && pInfo->pIREdgeOrigin)
        DebugSaveImage(5, pInfo->pIREdgeOrigin, pInfo->SampleWidth, pInfo->SampleHeight, es, 2, res, res,
                       "QXCDC_edge_IR_w_Bottom.tif");
    *pUsableRows = H0 + lines;
    // Mode 1 tests against the filled region and not the edges, so the region is computed again
    // over the extended height before the walk reads it.
    if (docMode == 1) {
        r = cdcFillROIBorders(0xf0, 0, pInfo->pSmpImageLum, pInfo->nSmpWidthStep, pInfo->pEdgeOrigin,
                              pInfo->nEdgeWidthStep, pInfo->pROIOrigin, pInfo->nROIWidthStep, pInfo->SampleWidth,
                              pInfo->SampleHeight, res, realIR ? 0.0 : 0.02, hasIR ? 0 : 1, bgVal + 6, 0, 0, 0, 0);
        if (r != 1) return r <= 0 ? r : -2;
    }
    return 1;
}

// Returns 1 on success and otherwise the code of the first failure. Null structures end the call
// at once; after any other failure the pad colours are still reported and the bottom positions
// still moved.
int32_t BuildOutput(bool bgSwitch, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo,
                    CDCOut *pOut, const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel,
                    long lSrcChannels, long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq, long lSrcWidth,
                    long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine, uint8_t *pbyDstImagePadVal,
                    int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc, uint8_t *pIRDst, long lIRSrcBytesPerLine,
                    long lIRDstBytesPerLine, uint8_t *pbyIRDstImagePadVal) {
    QXLOG(QXLOG_L4, "In\n");
    if (pBg == nullptr || pIn == nullptr || pInfo == nullptr || pDocInfo == nullptr || pOut == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        if (pnDoPadDocBGColor) *pnDoPadDocBGColor = 0;
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int32_t side = pIn->IsRearSide ? 1 : 0;
    // A reference to this side's state in pInfo: a failure sets it to 1, a completed page to 0.
    int32_t &noEdge = cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB);
    const int32_t hasIR = cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB);
    const int32_t gotBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
    const int32_t bgVal = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    const int32_t lumDiff = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
    const int32_t T0 = std::max(0, cdcSide(side, pIn->nTopExImageALines, pIn->nTopExImageBLines));
    const int32_t N0 = std::max(0, cdcSide(side, pIn->nTopImageANextLines, pIn->nTopImageBNextLines));
    const uint8_t *topEx = cdcSide(side, pIn->pTopExImageA, pIn->pTopExImageB);
    const uint8_t *topExIR = cdcSide(side, pIn->pTopExIRImageA, pIn->pTopExIRImageB);
    const uint8_t *next = cdcSide(side, pIn->pTopImageANext, pIn->pTopImageBNext);
    const uint8_t *nextIR = cdcSide(side, pIn->pTopIRImageANext, pIn->pTopIRImageBNext);
    int32_t &bottomLeft = cdcSide(side, pInfo->nLastImageBottomLeftPosA, pInfo->nLastImageBottomLeftPosB);
    int32_t &bottomLow = cdcSide(side, pInfo->nLastImageBottomPosA, pInfo->nLastImageBottomPosB);

    Walk w;
    uint8_t pad[3] = {pBg->PaddedColorR, pBg->PaddedColorG, pBg->PaddedColorB};
    if (lDstChannels == 1) pad[0] = pad[1] = pad[2] = coGrayOf(pad[0], pad[1], pad[2]);
    int32_t docColourFlag = 0;
    int32_t result = 1;
    QXBlock tmpDst, lineTab, irTab, irTrue, calTab, mapBlk;
    // A missing strip counts as zero lines. The page can then still be built from held top lines
    // or from the next page's top.
    const int32_t S = (ppSrc != nullptr && lSrcHeight > 0) ? static_cast<int32_t>(lSrcHeight) : 0;
    const int32_t W = static_cast<int32_t>(lSrcWidth);
    const int32_t outW = pOut->OutWidth, outH = pOut->OutHeight;
    // The infrared output is written only when it has a buffer of its own; if it is the source
    // buffer, it is left alone.
    const bool irOut = hasIR && pIRDst != nullptr && pIRDst != pIRSrc;
    uint8_t *out = pDst;

    auto fail = [&](int32_t r, const char *msg) {
        QXLOG(QXLOG_L1, "%s", msg);
        noEdge = 1;
        result = r;
    };
    auto memFail = [&](std::optional<size_t> size) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(size.value_or(0)));
        noEdge = 1;
        result = -9;
    };
    const size_t dstRowNeed = static_cast<size_t>(std::max(0, outW)) * static_cast<size_t>(std::max<long>(0, lDstChannels));
    // The first condition that applies decides the return code. Output size is settled before the
    // buffer checks, as those compare line lengths with a row of outW pixels.
    if (pInfo->IsNoOutput) fail(-102, "Error!! No output image.\n");
    else if (lSrcWidth <= 0 || lSrcWidth > 0x7FFF0000L) fail(-2, "Error!! Wrong parameters.\n");
    else if (outW <= 0 || outH <= 0) fail(-7, "Error!! No output image.\n");
    else if (pDst == nullptr || lDstBytesPerLine <= 0 || static_cast<size_t>(lDstBytesPerLine) < dstRowNeed)
        fail(-2, "Error!! Bad output image.\n");
    else if ((pIRSrc == nullptr && lIRSrcBytesPerLine > 0) || (pIRSrc != nullptr && lIRSrcBytesPerLine <= 0) ||
             (pIRSrc != nullptr && lIRSrcBytesPerLine < lSrcWidth))   // a byte per pixel on each line
        fail(-2, "Error!! Bad IR image.\n");
    else if ((pIRSrc == nullptr && hasIR) || (pIRSrc != nullptr && !hasIR))
        fail(-2, "Error!! Wrong parameters.\n");
    else if ((pIRDst == nullptr && lIRDstBytesPerLine > 0) || (pIRDst != nullptr && lIRDstBytesPerLine <= 0) ||
             (irOut && lIRDstBytesPerLine < outW))
        fail(-2, "Error!! Bad IR image.\n");
    else if (lBitsPerChannel != 8 || (lSrcChannels != 1 && lSrcChannels != 3 && lSrcChannels != 4) ||
             (lDstChannels != 1 && lDstChannels != 3 && lDstChannels != 4) ||
             (S > 0 && lSrcBytesPerLine < lSrcWidth * lSrcChannels) ||
             ((T0 > 0 || N0 > 0) && lSrcBytesPerLine < lSrcWidth * lSrcChannels) ||
             // held top lines stored for a narrower strip
             (T0 > 0 && topEx && cdcSide(side, pIn->nTopExImageAStride, pIn->nTopExImageBStride) > 0 &&
              cdcSide(side, pIn->nTopExImageAStride, pIn->nTopExImageBStride) < lSrcWidth * lSrcChannels) ||
             (T0 > 0 && hasIR && topExIR &&
              cdcSide(side, pIn->nTopExIRImageAStride, pIn->nTopExIRImageBStride) < lSrcWidth))
        fail(-2, "Error!! Wrong parameters.\n");

    // Gray to gray uses no channel positions, so the sequence numbers are not looked at in that
    // case.
    if (result == 1 && !(lSrcChannels == 1 && lDstChannels == 1)) {
        int32_t r = coGetChannelPositions(static_cast<int32_t>(lSrcChannels), static_cast<int32_t>(lSrcChannelSeq),
                                          w.srcPos);
        if (r > 0)
            r = coGetChannelPositions(static_cast<int32_t>(lDstChannels), static_cast<int32_t>(lDstChannelSeq),
                                      w.dstPos);
        if (r <= 0) {
            noEdge = 1;
            result = r;
        }
    }
    // Background switch: a zero compensation line when the side has none, and
    // the document test chosen once for the call.
    QXBlock zeroComp;
    const int32_t *bgComp = cdcSide(side, pBg->pBgPixelCompA, pBg->pBgPixelCompB);
    int32_t docMode = 0;
    if (bgSwitch && result == 1) {
        if (bgComp == nullptr) {
            const auto size = qxMulSize(static_cast<size_t>(W), sizeof(int32_t));
            if (!zeroComp.take(size)) memFail(size);
            else bgComp = reinterpret_cast<const int32_t *>(zeroComp.get());
        }
        const int32_t *bgLine = cdcSide(side, pBg->pBgLineA, pBg->pBgLineB);
        const int32_t lineSize = cdcSide(side, pBg->nBgLineSizeA, pBg->nBgLineSizeB);
        // Mode 1 needs a filled region. Mode 2 needs a pair of background lines, an edge plane and
        // no carrier sheet. Mode 3 makes do with the document rectangle and is what remains when
        // the others lack their data.
        if (pInfo->nDoSwitchBgEffective && pInfo->pROIOrigin && pInfo->nROIWidthStep > 0) docMode = 1;
        else if (cdcGetCarrierSheetFlag() == 0 && cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB) && bgLine &&
                 lineSize > 0 && pInfo->pEdgeOrigin && pInfo->SampleWidth > 0 && pInfo->SampleHeight > 0 &&
                 pInfo->nEdgeWidthStep >= pInfo->SampleWidth)
            docMode = 2;
        else docMode = 3;
    }
    const auto dstSize = qxMulSize(static_cast<size_t>(std::max<long>(1, lDstBytesPerLine)),
                                   static_cast<size_t>(std::max(1, outH)));
    // When the output starts where the source does, writing would destroy lines the walk has yet
    // to read. The page is then built in a temporary block and copied over at the end.
    if (result == 1 && S > 0 && pDst == ppSrc[0]) {
        if (!tmpDst.take(dstSize)) memFail(dstSize);
        else out = tmpDst.get();
    }
    if (result == 1) {
        // pOut owns one mask at a time. The one from an earlier call is released before a new one
        // can be stored, and the pointer is cleared so that a page without a mask doesn't keep the
        // old one.
        if (pOut->pbyOutMaskROI) {
            QXLOG(QXLOG_L9, "In: Free memory-pOut->pbyOutMaskROI=%p\n", static_cast<void *>(pOut->pbyOutMaskROI));
            FreeMemoryInternal(pOut->pbyOutMaskROI);
        }
        pOut->pbyOutMaskROI = nullptr;
        pOut->nOutMaskWidthStep = 0;
    }
    int32_t usableRows = pInfo->SampleHeight;
    if (bgSwitch && result == 1) {
        // Only modes 1 and 2 read sample rows, so the bottom pass is limited to them. If it fails,
        // a warning is logged and the page is built with the row count the pass left behind.
        if (next == nullptr || N0 <= 0) usableRows = pInfo->SampleHeight + pInfo->SmpHeightMemDiff;
        else if (docMode == 1 || docMode == 2) {
            const int32_t r = coBottomImagePass(pBg, pIn, pInfo, side, docMode, next, nextIR, N0, hasIR,
                                                static_cast<int32_t>(lSrcChannels),
                                                static_cast<int32_t>(lSrcChannelSeq), W,
                                                static_cast<int32_t>(lSrcBytesPerLine),
                                                static_cast<int32_t>(lIRSrcBytesPerLine), bgComp, &usableRows);
            if (r <= 0)
                QXLOG(QXLOG_L1, "Warning!! - Can't get the line pairs background info of bottom image.\n");
        }
    }
    // Virtual lines -T .. S+N-1 and a guard line.
    const int32_t T = T0, N = N0;
    if (result == 1) {
        const int32_t V = T + S + N;
        // One entry more than there are lines, for the guard.
        const auto tabSize = qxMulSize(static_cast<size_t>(V) + 1, sizeof(const uint8_t *));
        const auto irTrueSize = qxAddSize(static_cast<size_t>(2) * std::max(0, pIn->XResolution),
                                          static_cast<size_t>(W));
        if (!lineTab.take(tabSize) || !irTab.take(tabSize)) memFail(tabSize);
        else if (!irTrue.take(irTrueSize)) memFail(irTrueSize);
        else {
            auto **lt = reinterpret_cast<const uint8_t **>(lineTab.get());
            auto **it = reinterpret_cast<const uint8_t **>(irTab.get());
            uint8_t *sub = irTrue.get();
            const int32_t guard = std::max(0, pIn->XResolution);
            std::memset(sub, 255, static_cast<size_t>(guard));
            std::memset(sub + guard + W, 255, static_cast<size_t>(guard));
            const uint8_t *subLine = sub + guard;
            const size_t sbpl = static_cast<size_t>(std::max<long>(0, lSrcBytesPerLine));
            const size_t ibpl = static_cast<size_t>(std::max<long>(0, lIRSrcBytesPerLine));
            // The held top lines keep the line lengths of the strip that
            // stored them, which a read-out with other strides must not
            // reach past.
            const int32_t exStride = cdcSide(side, pIn->nTopExImageAStride, pIn->nTopExImageBStride);
            const int32_t exIRStride = cdcSide(side, pIn->nTopExIRImageAStride, pIn->nTopExIRImageBStride);
            const size_t exBpl = exStride > 0 ? static_cast<size_t>(exStride) : sbpl;
            const size_t exIRBpl = exIRStride > 0 ? static_cast<size_t>(exIRStride) : ibpl;
            for (int32_t k = 0; k < T; ++k) {
                // Without a stored top image the first strip line is repeated upwards, and the
                // missing top shows a drawn-out first line instead of padding.
                lt[k] = topEx ? topEx + exBpl * static_cast<size_t>(k) : (S > 0 ? ppSrc[0] : nullptr);
                it[k] = !hasIR ? subLine
                               : topExIR ? topExIR + exIRBpl * static_cast<size_t>(k)
                                         : (S > 0 && pIRSrc ? pIRSrc : nullptr);
            }
            for (int32_t k = 0; k < S; ++k) {
                lt[T + k] = ppSrc[k];
                it[T + k] = hasIR && pIRSrc ? pIRSrc + ibpl * static_cast<size_t>(k) : subLine;
            }
            for (int32_t k = 0; k < N; ++k) {
                const int32_t r = T + S + k;
                // Likewise downwards: without the next page's lines, the line above is repeated N
                // times.
                lt[r] = next ? next + sbpl * static_cast<size_t>(k) : (r > 0 ? lt[r - 1] : nullptr);
                it[r] = !hasIR ? subLine
                               : nextIR ? nextIR + ibpl * static_cast<size_t>(k) : (r > 0 ? it[r - 1] : nullptr);
            }
            // A held image that is missing with nothing to stand in for it
            // borrows the nearest line that exists; with no line at all every
            // output pixel is padding.
            const uint8_t *last = nullptr, *lastIr = nullptr;
            // The first pass fills gaps from above, the second those at the start from below:
            // {none, A, none, B} becomes {none, A, A, B} and then {A, A, A, B}. The infrared entry
            // moves along with its line, so both pictures stay aligned.
            for (int32_t r = 0; r < V; ++r) {
                if (lt[r]) last = lt[r], lastIr = it[r];
                else lt[r] = last, it[r] = lastIr;
            }
            for (int32_t r = V - 1; r >= 0; --r) {
                if (lt[r]) last = lt[r], lastIr = it[r];
                else lt[r] = last, it[r] = lastIr;
            }
            // After both passes entry 0 is empty only if no line exists anywhere. Zero V and T
            // then make the line range empty, and no pointer of the table is followed.
            const bool none = V == 0 || lt[0] == nullptr;
            for (int32_t r = 0; r < V; ++r)
                if (it[r] == nullptr) it[r] = subLine;
            w.V = none ? 0 : V;
            w.T = none ? 0 : T;
            if (w.V > 0) {
                lt[w.V] = lt[w.V - 1];
                it[w.V] = it[w.V - 1];
            }
            w.line = lt;
            w.irLine = it;
        }
    }
    // Calibration marks, per virtual line, and column shifts.
    if (result == 1) {
        // Line marks and column shifts lie one behind the other in a single block, V + 1 bytes and
        // then W + 1.
        const size_t V1 = static_cast<size_t>(w.V) + 1;
        const size_t Wsz = static_cast<size_t>(W) + 1;
        const auto calSize = qxAddSize(V1, Wsz);
        if (!calTab.take(calSize)) memFail(calSize);
        else {
            uint8_t *rows = calTab.get();
            uint8_t *cols = rows + V1;
            // All three pointers are needed. If one is missing, hasCal stays false and WalkWindow
            // doesn't look for marks.
            if (pIn->pCalLLOI && pIn->pCalLineFlags && pIn->pCalColumnVals) {
                // The engine's flags start nTopExLinesUsed lines above strip line 0.
                const int32_t first = -std::max(0, pIn->nTopExLinesUsed);
                const int32_t count = std::max(0, pIn->nCalLines);
                for (int32_t r = -w.T; r < w.V - w.T; ++r) {
                    const int32_t k = r - first;
                    rows[r + w.T] = (k >= 0 && k < count) ? pIn->pCalLineFlags[r] : 0;
                }
                std::memcpy(cols, pIn->pCalColumnVals, static_cast<size_t>(W));
                w.hasCal = true;
            }
            w.calRow = rows;
            w.calCol = cols;
        }
    }
    // Column map over -M .. W+M-1.
    if (result == 1) {
        const int32_t M = std::max(pIn->XResolution, 8);
        const auto mapSize = qxMulSize(static_cast<size_t>(W) + 2 * static_cast<size_t>(M), sizeof(uint16_t));
        // Entries are 16 bits wide, so columns up to 65535 can be stored. A wider source ends the
        // call with the same result as a lack of memory.
        if (W > 65536 || !mapBlk.take(mapSize)) memFail(mapSize);
        else {
            auto *map = reinterpret_cast<uint16_t *>(mapBlk.get()) + M;
            const double docA = pDocInfo->dDocAngle;
            const int32_t nDocH = pDocInfo->nDocHeight;
            const bool useEngine =
                pIn->pnPOIPos != nullptr && pInfo->DoFillBadPixels &&
                (docA <= -0.5 || docA >= 0.5 ||
                 (nDocH > 0 && std::abs(S - nDocH) >= static_cast<int32_t>(pIn->YResolution * 0.5 + 0.5)));
            const int32_t em = std::max(0, pIn->nPOIMargin), ew = pIn->nPOIWidth;
            for (int32_t x = -M; x < W + M; ++x) {
                int32_t c = std::clamp(x, 0, W - 1);
                // The engine's map covers its width plus a margin on both sides; outside it the
                // plain clamped column applies. Its entries are clamped as well, so the walk can't
                // be led out of the source line.
                if (useEngine && x >= -em && x < ew + em) c = std::clamp<int32_t>(pIn->pnPOIPos[x], 0, W - 1);
                map[x] = static_cast<uint16_t>(c);
            }
            w.map = map;
            w.plainMap = true;
            for (int32_t x = 0; x < W && w.plainMap; ++x) w.plainMap = map[x] == x;
        }
    }
    // At 8 bits this is 256 * 6 / 256 = 6, so the painted colour varies by up to 6 steps either
    // way.
    const int32_t noiseN = static_cast<int32_t>((1 << lBitsPerChannel) * 6.0 * 0.00390625 + 0.5);
    bool docColourArmed = false;
    if (result == 1) {
        bool wantMask = pInfo->doDetectDocCutCorners != 0;
        // Value 0 pads with the measured background if there is one. Value 2 starts from the given
        // colour but asks for the mask and, in most settings, for a document colour that replaces
        // it after the walk. Other values keep the given colour.
        if (pBg->DoPadColor == 0) {
            if (gotBg) pad[0] = pad[1] = pad[2] = static_cast<uint8_t>(bgVal & 0xFF);
        } else if (pBg->DoPadColor == 2) {
            wantMask = true;
            const int32_t e = pInfo->DoErodeDarkBorder;
            // The plain output leaves out colour detection for three of the erosion settings; the
            // background switch does it for all of them.
            docColourArmed = bgSwitch || !(e == 1 || e == 2 || e == 5);
        }
        if (wantMask) {
            const auto maskSize = qxMulSize(static_cast<size_t>(outW), static_cast<size_t>(outH));
            // The memory must come zeroed, because padding is recognised by mask bytes nobody
            // wrote. Failure costs the page its mask but not its output.
            void *m = maskSize && *maskSize <= QX_MAX_BLOCK ? AllocateMemoryInternal(nullptr, *maskSize, QXMEM_ZERO)
                                                            : nullptr;
            if (m == nullptr) {
                QXLOG(QXLOG_L1, "Warning!! - CDCOut.pbyOutMaskROI Memory allocated failed. AllocatedSize=%u\n",
                      static_cast<unsigned>(maskSize.value_or(0)));
                pOut->nOutMaskWidthStep = 0;
            } else {
                pOut->pbyOutMaskROI = static_cast<uint8_t *>(m);
                pOut->nOutMaskWidthStep = outW;
            }
        }
    }
    int64_t padded = 0;
    if (result == 1) {
        const int32_t rot = pOut->nRotateAngle;
        const bool swap = rot == 90 || rot == 270;
        // For 90 and 270 a window line becomes an output column, so the limits on points and lines
        // trade places. Clamping nX and nY to them keeps the walk inside the output buffer.
        const int32_t wX = swap ? outH : outW, wY = swap ? outW : outH;
        w.W = W;
        w.bits = static_cast<int32_t>(lBitsPerChannel);
        std::memcpy(w.pad, pad, 3);
        w.mask = pOut->pbyOutMaskROI;
        w.maskBpl = pOut->nOutMaskWidthStep;
        w.darkBg = gotBg && bgVal < 65;
        w.bgVal = bgVal;
        w.lumDiff = lumDiff;
        w.irDst = irOut ? pIRDst : nullptr;
        w.irBpl = irOut ? lIRDstBytesPerLine : 0;
        const double a = cdcSide(side, pOut->dOutAngleA, pOut->dOutAngleB);
        // The angle is in degrees and 0.01745329 converts it. At 0 the column step is one whole
        // pixel and the line step 0.
        w.cq = coPosStep(std::cos(a * 0.01745329));
        w.sq = coPosStep(std::sin(-a * 0.01745329));
        w.X0 = pOut->CropPosX_Beg;
        w.Y0 = pOut->CropPosY_Beg;
        w.nX = std::max(0, std::min(pOut->CropPosX_End - pOut->CropPosX_Beg, wX));
        w.nY = std::max(0, std::min(pOut->CropPosY_End - pOut->CropPosY_Beg, wY));
        w.rot = rot == 90 || rot == 180 || rot == 270 ? rot : 0;
        w.outW = outW;
        w.outH = outH;
        w.dst = out;
        w.dstBpl = lDstBytesPerLine;
        w.dstCh = static_cast<int32_t>(lDstChannels);
        // Padding writes no infrared, so the plane is preset to 255, the value also reported as
        // its pad colour.
        if (w.irDst)
            for (int32_t y = 0; y < outH; ++y)
                std::memset(w.irDst + static_cast<ptrdiff_t>(y) * w.irBpl, 255, static_cast<size_t>(outW));
        // Declared outside the branch because Walk keeps just a pointer to the table, which has to
        // last until the walk is over.
        QXBlock roiTable;
        if (docMode == 1) {
            const int32_t rows = std::max(1, usableRows);
            const auto size = qxMulSize(static_cast<size_t>(rows) + 1, sizeof(const uint8_t *));
            if (!roiTable.take(size)) {
                memFail(size);
            } else {
                auto **t = reinterpret_cast<const uint8_t **>(roiTable.get());
                for (int32_t k = 0; k < rows; ++k)
                    t[k] = pInfo->pROIOrigin + static_cast<ptrdiff_t>(k) * pInfo->nROIWidthStep;
                t[rows] = t[rows - 1];
                w.roiRows = t;
                w.roiRowCount = rows;
                w.roiWidth = std::max(1, pInfo->SampleWidth);
                w.topEx = T0;
                // The scale is divided into 4096 to give 12 fraction bits: a sample scale of 1.5
                // becomes 2730.
                w.qX = static_cast<int32_t>(4096.0f / pInfo->fSmpScaleX);
                w.qY = static_cast<int32_t>(4096.0f / pInfo->fSmpScaleY);
            }
        } else if (docMode == 3) {
            const double da = pDocInfo->dDocAngle * 0.01745329;
            // Uses the same sign convention as the window walk, with the sine of the negated
            // angle, so document and window turn the same way.
            w.rC = static_cast<int32_t>(std::cos(da) * 2048);
            w.rS = static_cast<int32_t>(std::sin(-da) * 2048);
            w.docX = pDocInfo->nDocOriginX;
            w.docY = pDocInfo->nDocOriginY;
            w.docW = pDocInfo->nDocWidth;
            w.docH = pDocInfo->nDocHeight;
        } else if (docMode == 2) {
            // A scale of 0 is read as 1, giving 2048, which avoids the division by zero.
            auto step = [](float f) { return f == 0.0f ? 2048 : static_cast<int32_t>(1.0 / f * 2048 + 0.5); };
            w.stepX = step(pInfo->fSmpScaleX);
            w.stepY = step(pInfo->fSmpScaleY);
            w.scaleOrigin = pInfo->nScaleOriginPos;
            w.smpWidth = pInfo->SampleWidth;
            w.usableRows = usableRows;
            w.edge = pInfo->pEdgeOrigin;
            w.edgeStride = pInfo->nEdgeWidthStep;
            const int32_t *bgLine = cdcSide(side, pBg->pBgLineA, pBg->pBgLineB);
            w.bgLineSize = cdcSide(side, pBg->nBgLineSizeA, pBg->nBgLineSizeB);
            w.bgLine0 = bgLine;
            // The second background line follows the first in the same array, lineSize entries on.
            w.bgLine1 = bgLine + w.bgLineSize;
            w.voteN = static_cast<int32_t>(0.05 * pIn->XResolution + 0.5);
            w.voteD = static_cast<int32_t>(0.006 * pIn->XResolution + 0.5);
            // Must be the M of the column map above, as these limits are what holds the vote's
            // reach inside it.
            const int32_t M = std::max(pIn->XResolution, 8);
            w.mapLo = -M;
            w.mapHi = W + M - 1;
            w.srcCh = static_cast<int32_t>(lSrcChannels);
        }
        // The region table may have failed to allocate just above, so the result is tested again
        // before the walk.
        if (result == 1) {
            w.docMode = docMode;
            padded = PickWalk(static_cast<int32_t>(lSrcChannels), w.dstCh)(w);
        }

        if (docColourArmed && result == 1) {
            BGPParam param{};
            param.lMode = 3;
            param.lPerformanceMode = 2;
            BGPColorInfo colour[1]{};
            int32_t count = 0;
            // Works on the finished pixels in `out`, which may still be the temporary block, and
            // passes the mask along with them if there is one.
            const int32_t r = QXBGPColorDetection(
                &param, &count, 1, colour, out, 8, w.dstCh, static_cast<int32_t>(lDstChannelSeq), outW, outH,
                static_cast<int32_t>(lDstBytesPerLine), pIn->XResolution, pIn->YResolution, 50, 1,
                pOut->pbyOutMaskROI, pOut->pbyOutMaskROI ? pOut->nOutMaskWidthStep : 0, 0, nullptr, 0);
            // No colour is no failure: the padding keeps its first colour, and the flag handed
            // back stays 0.
            if (r < 1 || r == 2 || count < 1) {
                QXLOG(QXLOG_L1, "Warning!! - Detect document background failed!\n");
            } else {
                const int32_t R = std::clamp(colour[0].RGB[0], 0, 255), G = std::clamp(colour[0].RGB[1], 0, 255),
                              B = std::clamp(colour[0].RGB[2], 0, 255);
                pBg->nDoPadDocBGColor = 1;
                pBg->byDocBGColor[0] = static_cast<uint8_t>(R);
                pBg->byDocBGColor[1] = static_cast<uint8_t>(G);
                pBg->byDocBGColor[2] = static_cast<uint8_t>(B);
                int32_t value[3] = {R, G, B};
                if (w.dstCh == 1) value[0] = value[1] = value[2] = coGrayOf(R, G, B);
                // From here pad holds the detected colour, so the value reported to the caller
                // matches the repainted padding and not the first fill.
                for (int k = 0; k < 3; ++k) pad[k] = static_cast<uint8_t>(value[k]);
                docColourFlag = 1;
                // With the background switch, padding also lies inside the source, where only the
                // mask tells it from the page; without a mask it is left as first painted. The
                // plain output can find its padding from the geometry.
                if (padded > 0 && bgSwitch) {
                    CoNoise noise;
                    if (pOut->pbyOutMaskROI)
                        RepaintByMask(w, pOut->pbyOutMaskROI, pOut->nOutMaskWidthStep, value, noiseN, noise);
                } else if (padded > 0) {
                    CoNoise noise;
                    RepaintPadding(w, value, noiseN, noise);
                }
            }
        }
        if (result == 1 && out != pDst) {
            // Only the pixel bytes of each row are copied back, so bytes between the row's end and
            // the line length keep what the caller had there.
            const size_t n = std::min(dstRowNeed, static_cast<size_t>(lDstBytesPerLine));
            for (int32_t y = 0; y < outH; ++y)
                std::memcpy(pDst + static_cast<ptrdiff_t>(y) * lDstBytesPerLine,
                            out + static_cast<ptrdiff_t>(y) * lDstBytesPerLine, n);
        }
        if (result == 1) noEdge = 0;
    }
    if (pnDoPadDocBGColor) {
        *pnDoPadDocBGColor = result == 1 ? docColourFlag : 0;
        QXLOG(QXLOG_L5, "Out: Has outImage Pad color pnDoPadDocBGColor[0]=%d\n", *pnDoPadDocBGColor);
    } else {
        QXLOG(QXLOG_L5, "Out: Has outImage Pad color pnDoPadDocBGColor: Invalid pointer\n");
    }
    // Reported after failures as well; the caller then gets the pad colour as far as it had been
    // settled.
    if (pbyDstImagePadVal) {
        QXLOG(QXLOG_L5, "Out: OutImage Pad color pbyDstImagePadVal-[0]=%d, [1]=%d, [2]=%d\n", pad[0], pad[1], pad[2]);
        std::memcpy(pbyDstImagePadVal, pad, 3);
    } else {
        QXLOG(QXLOG_L5, "Out: OutImage Pad color pbyDstImagePadVal: Invalid pointer\n");
    }
    if (pbyIRDstImagePadVal) {
        QXLOG(QXLOG_L5, "Out: OutImage Pad IR color pbyIRDstImagePadVal-%d\n", 255);
        *pbyIRDstImagePadVal = 255;
    } else {
        QXLOG(QXLOG_L5, "Out: OutImage Pad IR color pbyIRDstImagePadVal: Invalid pointer\n");
    }
    if (calTab.ok()) QXLOG(QXLOG_L9, "In: Free memory-pCalLOI=%p\n", static_cast<void *>(calTab.get()));
    if (mapBlk.ok()) QXLOG(QXLOG_L9, "In: Free memory-pPOIPos=%p\n", static_cast<void *>(mapBlk.get()));
    // Both remembered bottom positions move up by the number of next-page lines, once per call and
    // whether or not the page succeeded. The references write straight into pInfo, so calling
    // again moves them again.
    if (next != nullptr && N0 > 0) {
        bottomLeft -= N0;
        bottomLow -= N0;
    }
    if (tmpDst.ok()) QXLOG(QXLOG_L9, "In: Free memory-pTmpDstImage=%p\n", static_cast<void *>(tmpDst.get()));
    if (lineTab.ok()) QXLOG(QXLOG_L9, "In: Free memory-pSrcLine=%p\n", static_cast<void *>(lineTab.get()));
    if (irTrue.ok()) QXLOG(QXLOG_L9, "In: Free memory-pIRLineTrue=%p\n", static_cast<void *>(irTrue.get()));
    QXLOG(QXLOG_L5, "Out: pInfo->nLastImageBottomLeftPos=%d\n", bottomLeft);
    QXLOG(QXLOG_L5, "Out: pInfo->nLastImageBottomPos=%d\n", bottomLow);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}

}  // namespace
