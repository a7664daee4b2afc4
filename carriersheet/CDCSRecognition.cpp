/*
 * CDCSRecognition.cpp - recognition of a carrier sheet by the pattern
 * printed near its top edge, on the engine's 100-dpi analysis images of the
 * page (selected copy's CDCInfo: luminance, edge map, top border, angle).
 *
 * Two families:
 *   - cell patterns (types 1/2, 5 and 6): two rows of 1/8-inch cells,
 *     bright or dark, sampled along the skewed rows below the sheet's top
 *     line (found as a long horizontal edge at a known depth; only cells
 *     between the sheet's side edges count as its bright cells), matched
 *     against a template at every cell offset in normal and reversed order,
 *     then the pattern's ends are refined on a bright/dark step;
 *   - the band pattern (types 3/4): a dark band of known length below the
 *     top edge, found on a column projection of its dark pixels.
 * Skewed rows use an integer row-shift table and a 1/4096-pixel column
 * counter, so the inner loops are integer only.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/cropdeskew.h"

// Decides whether the page is a carrier sheet and, if so, of which type, which way round, and
// where the ends of its top line lie. The entry points read the shared page record and write
// through optional pointers; the cell-pattern ones differ in a constant table and share one pass,
// which may run a second time with another assumption about the top line. A page that does not
// match is no error: the return value is still 1, with type code 0. A hit can also move the top
// border row in the shared record, so later readers see the corrected line.
static constexpr const char kLogSource[] = "CDCSRecognition";

namespace {

// Adds a half and truncates toward zero: 2.5 gives 3, but -1.6 gives -1. lround or floor would
// give other results for negative offsets, such as the start of the second pass's search window.
int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// A template cell that is scored again with its own weight. A negative cell number marks an unused
// entry, which the matcher skips.
struct Bar {
    int32_t cell, weight, row;   // row 0 = A, 1 = B
};

// What tells one cell-pattern recogniser from another.
struct CellPattern {
    const char *name;
    // Length of both template strings. The cell numbers in bars index the same strings, so these
    // have to change together.
    int32_t nCells;
    const char *rowA;            // '+' bright, '-' dark, '0' ignored
    const char *rowB;
    const Bar *bars;
    int32_t nBars;
    int32_t blockSpare;          // words beside each cell row (96 or 52)
    double lineFactor;           // edge count of the pattern line > rnd(lineFactor x R)
    double refOffset;            // inches below the top line of the reference window
    int32_t tauAdd;
    double dA, dB;               // inches below the top line of rows A and B
    bool widePair;               // pixel pair x - 1, x + 1 instead of x, x + 1
    int32_t maxBright, maxTransitions;
    int32_t accBar1, accSlack, accBar2;
    int32_t limit;               // recognised when bestRaw > limit
    int32_t kind;                // 1 = types 1/2, 5 = type 5, 6 = type 6
};

constexpr Bar kBarsT1T2[] = {{6, 2, 0}, {29, 2, 0}, {52, 2, 0}, {63, 2, 0},
                             {64, 2, 0}, {65, 1, 0}, {66, 1, 0}, {67, 1, 0}};
constexpr Bar kBarsT5[] = {{6, 2, 0}, {28, 2, 0}, {50, 2, 0}, {-1, 2, 0},
                           {14, 2, 1}, {17, 1, 1}, {18, 1, 1}, {19, 1, 1}};
constexpr Bar kBarsT6[] = {{5, 2, 0}, {17, 2, 0}, {20, 1, 0}, {21, 1, 0}, {22, 2, 0}};

// The reference window is 0.08 inch high, so starting at 0.61 it ends at 0.69, the depth of row B.
// The other two tables keep the same relation by writing dB - 0.08.
constexpr CellPattern kT1T2 = {
    "T1T2", 68,
    "------+----------------------+----------------------+--------00+++++",
    "------------------------------------------------------------0+00----",
    kBarsT1T2, 8, 96, 2.0, 0.61, 28, 0.345, 0.69, false, 27, 16, 8, 6, 10, 101, 1};
constexpr CellPattern kT5 = {
    "T5", 68,
    "0-0---+---0----0------------+---------------------+--------------0-0",
    "0-----0-----0++-0+++-----------------------------------------0-----0",
    kBarsT5, 8, 96, 2.0, 0.472 - 0.08, 24, 0.236, 0.472, true, 27, 16, 10, 6, 12, 100, 5};
// 21 cells of row A and 22 of row B are not ignored, so a perfect match scores 43. An opposite
// cell costs 2 and an undecided one 1, so the limit of 34 admits up to four opposite cells.
constexpr CellPattern kT6 = {
    "T6", 24, "-----+---------0+++0+++0", "---------------0+++++++0",
    kBarsT6, 5, 52, 1.4565, 0.551 - 0.08, 28, 0.335, 0.551, false, 28, 13, 8, 1, 10, 34, 6};

// Multiplied by a sampled cell (1, -1 or 0) this gives +1 for agreement, -1 for disagreement and 0
// when either is undecided.
int8_t Tpl(const char *row, int32_t k) { return row[k] == '+' ? 1 : row[k] == '-' ? -1 : 0; }

// Geometry of a recognition pass on the selected page record.
struct Geometry {
    double c, s, t;
    int32_t W, H, R, Xc, Y0;
    const uint8_t *lum, *edge;
    int32_t lumStride, edgeStride;
    bool ok;
    // The page's side border points (the sheet's side edges), when the
    // engine found a left one left of a right one.
    int32_t LX, LY, RX, RY;
    bool sides;
};

Geometry MakeGeometry(const CDCInfo *info, double theta) {
    Geometry g{};
    g.c = std::cos(theta * CDC_DEG2RAD);
    g.s = std::sin(-theta * CDC_DEG2RAD);
    g.t = g.s / g.c;
    g.W = info->SampleWidth;
    g.H = info->SampleHeight;
    g.R = info->SampleResolution;
    g.lum = info->pSmpImageLum;
    g.edge = info->pEdgeOrigin;
    g.lumStride = info->nSmpWidthStep;
    g.edgeStride = info->nEdgeWidthStep;
    g.ok = g.W > 1 && g.H > 4 && g.R > 0 && g.lum != nullptr && g.edge != nullptr && g.lumStride >= g.W &&
           g.edgeStride >= g.W && g.c > 0.0;
    g.Xc = (info->nBorderPos_L_X + info->nBorderPos_R_X) >> 2;
    if (g.Xc < 0 || g.Xc >= g.W) g.Xc = g.W >> 1;
    g.Y0 = Rnd((g.Xc - info->nBorderPos_T_X) * g.t) + info->nBorderPos_T_Y;
    g.LX = info->nBorderPos_L_X, g.LY = info->nBorderPos_L_Y;
    g.RX = info->nBorderPos_R_X, g.RY = info->nBorderPos_R_Y;
    g.sides = g.LX >= 0 && g.RX < g.W && g.LX < g.RX;
    return g;
}

// Whether the sample pair at columns xa..xb of row y lies on the sheet, that
// is between its side edges (each the skewed line through its border point).
// Without side borders every column counts as the sheet.
bool OnSheet(const Geometry &g, int64_t xa, int64_t xb, int32_t y) {
    if (!g.sides) return true;
    // The side edges stand at right angles to the rows, hence the minus sign: with t = 0.02, the
    // edge 200 rows below its border point lies 4 columns further left.
    const double left = g.LX - g.t * (y - g.LY), right = g.RX - g.t * (y - g.RY);
    return static_cast<double>(xa) >= left && static_cast<double>(xb) <= right;
}

// Row offset of the skewed line per column, 0 at Xc, in 1/4096 steps with 2048 added for rounding.
// With t = 0.02, T is 82, and 100 columns right of Xc the sum 8200 + 2048 shifts down to 2.
void FillShift(const Geometry &g, int32_t *shift) {
    const int32_t T = Rnd(g.t * 4096.0);
    int64_t acc = -int64_t{g.Xc} * T + 2048;
    for (int32_t x = 0; x < g.W; ++x, acc += T) shift[x] = static_cast<int32_t>(acc >> 12);
}

uint8_t Lum(const Geometry &g, int32_t x, int32_t y) {
    return g.lum[static_cast<size_t>(y) * static_cast<size_t>(g.lumStride) + static_cast<size_t>(x)];
}

// Edge pixels (AND 0xC0) of the skewed row y.
int32_t CountEdgeRow(const Geometry &g, const int32_t *shift, int32_t y) {
    int32_t n = 0;
    for (int32_t x = 0; x < g.W; ++x) {
        // Columns where the skewed line leaves the image add nothing, so a line close to the
        // image's top or bottom must reach the same limit with fewer pixels.
        const int32_t yy = shift[x] + y;
        if (yy >= 0 && yy < g.H &&
            (g.edge[static_cast<size_t>(yy) * static_cast<size_t>(g.edgeStride) + static_cast<size_t>(x)] & 0xC0))
            ++n;
    }
    return n;
}

// Outputs of one recognition; written only through non-null pointers.
struct Outputs {
    int32_t *isCS, *invert, *black, *lx, *ly, *rx, *ry;
    double *ptn;
    void Write(int32_t code, int32_t inv, int32_t blk, int32_t xl, int32_t yl, int32_t xr, int32_t yr) const {
        if (isCS) *isCS = code;
        QXLOG(QXLOG_L5, "CS Recognition - IsCarrierSheet: %d\n", code);
        if (invert) *invert = inv;
        QXLOG(QXLOG_L5, "CS Recognition - IsCSInvert: %d\n", inv);
        if (black) *black = blk;
        if (lx) *lx = xl;
        if (ly) *ly = yl;
        QXLOG(QXLOG_L5, "CS Recognition - CSLeftX: %d\n", xl);
        QXLOG(QXLOG_L5, "CS Recognition - CSLeftY: %d\n", yl);
        if (rx) *rx = xr;
        if (ry) *ry = yr;
        QXLOG(QXLOG_L5, "CS Recognition - CSRightX: %d\n", xr);
        QXLOG(QXLOG_L5, "CS Recognition - CSRightY: %d\n", yr);
    }
};

// lineFound and stageReached tell the wrapper how much evidence stands behind a result, which
// decides whether a second pass runs.
struct PassResult {
    int32_t code;        // return code of the pass
    int32_t typeCode;    // 0 when nothing recognised
    bool lineFound, stageReached;
};

// One pass of the cell-pattern algorithm.
PassResult CellPass(const CellPattern &P, int32_t isSecondPass, int32_t isRear, int32_t isDuplex, int32_t csType,
                    double docW, double docH, const Outputs &out) {
    // The pass goes from gates through line search, threshold and cell sampling to matching and
    // end refinement. Once the gates are open, a step that fails still writes zeros for type,
    // flags and corners, so no values from an earlier page remain there.
    PassResult pr{1, 0, false, false};
    QXLOG(QXLOG_L4, "In\n");
    CDCInfo *info = cdcGetCDCInfo();
    CDCBackgroundInfo *bg = cdcGetBackgroundInfo();
    const double theta = isRear ? info->dAngleLastB : info->dAngleLastA;
    const int32_t failure = isRear ? info->nStateErrorB : info->nStateErrorA;
    auto leave = [&](int32_t code) {
        pr.code = code;
        QXLOG(QXLOG_L4, "MSGOut: %d\n", code);
        return pr;
    };
    // Gates: a closed gate writes nothing.
    if (failure) return leave(1);
    // For this family 0 means no restriction; otherwise bit 1 or 2 must be set, so 3 passes and 4
    // is skipped.
    if (P.kind == 1 && csType != 0 && (csType & 3) == 0) {
        QXLOG(QXLOG_L5, "Skip the recognition of Type 1 & 2 of Carrier sheet.\n");
        return leave(1);
    }
    // Both bits of 0x11 are needed; 0x10 alone is skipped.
    if (P.kind == 5 && (csType & 0x11) != 0x11) {
        QXLOG(QXLOG_L5, "Skip the recognition of Type 5 of Carrier sheet.\n");
        return leave(1);
    }
    if (P.kind == 6) {
        if ((csType & 0x20) == 0) {
            QXLOG(QXLOG_L5, "Skip the recognition of Type 6 of Carrier sheet.\n");
            return leave(1);
        }
        if (!(docW > 0.0 && docW < 3.713 && docH > 0.0 && docH < 6.0729999999999995)) return leave(1);
    } else if (isDuplex && isRear && out.isCS != nullptr && *out.isCS == 0) {
        // For the rear side in duplex the type variable is an input too: 0 on entry ends the pass
        // here.
        return leave(1);
    }
    const int32_t doGet = isRear ? bg->nDoGetBackgroundB : bg->nDoGetBackgroundA;
    const int32_t bgVal = isRear ? bg->BackgroundValB : bg->BackgroundValA;
    const bool blackBg = doGet != 0 && bgVal < 25;

    // True for csType 2, but not for 3 or 0. Template cell 0 is then left out, the limit drops to
    // 99, and e shortens the sheet at that end.
    const bool type2 = P.kind == 1 && csType != 0 && (csType & 1) == 0;
    const int32_t k0 = type2 ? 1 : 0;
    const int32_t limit = P.kind == 1 ? (type2 ? 99 : 101) : P.limit;
    const double e = type2 ? -0.197 : 0.0;
    const int32_t NC = P.nCells;

    Geometry g = MakeGeometry(info, theta);
    double sigma = 1.0;
    int32_t typeCode = 0, inv = 0, blk = 0, XL = 0, YL = 0, XR = 0, YR = 0, yTop = g.Y0;

    // Write has to come first, because the test below reads the type back through out.isCS. yTop
    // holds at Xc, so it is carried along the slope to the border's own column, the reverse of the
    // step in MakeGeometry. With a null isCS the record stays unchanged.
    const auto finish = [&](int32_t code) {
        out.Write(typeCode, typeCode ? inv : 0, typeCode ? blk : 0, typeCode ? XL : 0, typeCode ? YL : 0,
                  typeCode ? XR : 0, typeCode ? YR : 0);
        if (code == 1 && out.ptn) {
            *out.ptn = sigma * 0.835;
            QXLOG(QXLOG_L5, "CS Recognition - CSPtnHeight: %lf\n", *out.ptn);
        }
        if (out.isCS != nullptr && *out.isCS != 0) {
            info->nBorderPos_T_Y = Rnd((info->nBorderPos_T_X - g.Xc) * g.t) + yTop;
            QXLOG(QXLOG_L5, "CS Recognition - New PosY of Top: %d\n", yTop);
        }
        pr.typeCode = typeCode;
        return leave(code);
    };
    if (!g.ok) return finish(1);

    // Number of 1/8-inch cells along the skewed width: 864 columns at 100 dpi without skew give
    // 69.12, so 69. The bound keeps the conversion to int32_t in range.
    const double nCellsD = static_cast<double>(g.W) / g.R / g.c * 8.0;
    const int32_t n = nCellsD < 1e7 ? Rnd(nCellsD) : -1;
    const int64_t rowWords = int64_t{n} + P.blockSpare;
    QXBlock block;
    // One block holds both cell rows and the shift table: with W = 864 and n = 69 a row takes 165
    // words, in all 864 + 330 = 1194 words or 4776 bytes.
    const auto words = n >= -7 ? qxMulSize(static_cast<size_t>(g.W) + 2 * static_cast<size_t>(rowWords), 4)
                               : std::optional<size_t>{};
    if (!words || !block.take(words)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              words && *words <= 0xFFFFFFFFu ? static_cast<uint32_t>(*words) : 0xFFFFFFFFu);
        out.Write(0, 0, 0, 0, 0, 0, 0);
        return leave(CDC_ERR_MEMORY);
    }
    int32_t *mem = block.get<int32_t>();
    // Twelve words before cell 0 leave room for template offsets from -8 on and their left
    // neighbours. Cells the sampler skips are not written and have to read as 0, undecided.
    int32_t *cellA = mem + 12;
    int32_t *cellB = cellA + rowWords;
    int32_t *shift = mem + 2 * rowWords;
    FillShift(g, shift);
    // Cells -12 .. rowWords - 13 of each row lie inside the block.
    const int32_t lo = -12, hi = static_cast<int32_t>(rowWords) - 12;
    const auto cell = [&](const int32_t *row, int64_t i) -> int32_t { return i >= lo && i < hi ? row[i] : 0; };
    const auto release = [&]() {
        QXLOG(QXLOG_L9, "In: Free memory-pTemplateMemory=%p\n", static_cast<void *>(mem));
        block.reset();
    };

    // C3: search window of the pattern line.
    const double c = g.c, s = g.s, R = g.R;
    // The first pass takes Y0 as the top line and searches around the nominal depth, from 0.4175
    // to 1.2525 inch without skew. The second expects a line near Y0 itself and searches from
    // 0.4175 inch above it to 0.668 below.
    const double h = (0.835 / c) / 2.0;
    int32_t y1, y2;
    if (!isSecondPass) {
        y1 = g.Y0 + Rnd((0.835 - h) / c * R);
        y2 = g.Y0 + Rnd((0.835 + h) / c * R);
    } else {
        y1 = g.Y0 + Rnd(-h / c * R);
        y2 = g.Y0 + Rnd(0.668 / c * R);
    }
    if (y2 - y1 < 1) {
        release();
        return finish(1);
    }
    // C4: the pattern line.
    int32_t yL = 0;
    // The topmost row above this count wins; at 100 dpi a factor of 2.0 asks for more than 200
    // edge pixels.
    const int32_t lineMin = Rnd(P.lineFactor * R);
    for (int32_t y = y1; y < y2; ++y)
        if (CountEdgeRow(g, shift, y) > lineMin) {
            yL = y;
            pr.lineFound = true;
            break;
        }
    // C5: scale and top line.
    if (pr.lineFound && !isSecondPass) {
        sigma = (yL - g.Y0) / ((0.835 / c) * R);
        yTop = yL - Rnd(sigma * 0.835 / c * R);
    } else {
        // The second pass takes the line it found as the top line itself, at nominal scale.
        sigma = 1.0;
        yTop = pr.lineFound ? yL : g.Y0;
    }
    // C6: reference luminance.
    const auto measure = [&](int32_t *pm) {
        // A window 0.4 inch wide, moved sideways by the skew at that depth. Clipping can leave it
        // empty; the pass then gives up instead of dividing by zero.
        int32_t r0 = yTop + Rnd(c * sigma * P.refOffset * R), r1 = r0 + Rnd(sigma * 0.08 * R);
        const int32_t xw = g.Xc - Rnd(s * sigma * P.refOffset * R);
        int32_t c0 = xw - Rnd(0.2 * R), c1 = xw + Rnd(0.2 * R);
        r0 = std::clamp(r0, 0, g.H), r1 = std::clamp(r1, 0, g.H);
        c0 = std::clamp(c0, 0, g.W), c1 = std::clamp(c1, 0, g.W);
        if (r1 <= r0 || c1 <= c0) return false;
        int64_t sum = 0;
        for (int32_t y = r0; y < r1; ++y)
            for (int32_t x = c0; x < c1; ++x) sum += Lum(g, x, y);
        *pm = static_cast<int32_t>(sum / (int64_t{r1 - r0} * (c1 - c0)));
        return true;
    };
    int32_t m = 0;
    if (!measure(&m)) {
        release();
        return finish(1);
    }
    // With a dark background and a dark reference, Y0 is not kept as the sheet's top: the top line
    // is put at the nominal depth above the found line. In the example of 92 rows, yTop moves down
    // by 92 - 84 = 8.
    if (blackBg && !isSecondPass && pr.lineFound && m < 25) {
        yTop = yTop + Rnd(sigma * 0.835 / c * R) - Rnd(0.835 / c * R);
        sigma = 1.0;
        if (!measure(&m)) {
            release();
            return finish(1);
        }
    }
    // C7: threshold.
    bool black = false;
    int32_t tau;
    if (P.kind == 6) {
        if (m < 96) {
            tau = m + 28;
        } else {
            // A bright reference switches to inverted luminance: 283 - m is (255 - m) + 28, so m =
            // 200 gives 83. The samples below must be inverted the same way to be comparable.
            tau = 283 - m;
            black = true;
        }
    } else {
        tau = m + P.tauAdd;
        // With tauAdd 28 a reference of 153 or more ends the pass, as little range is left above
        // the threshold for bright cells.
        if (tau >= 181) {
            release();
            return finish(1);
        }
    }
    // C8: cell sampling along the two rows.
    const int32_t q = Rnd(c * 0.125 * R * 4096.0);
    if (q <= 0) {
        release();
        return finish(1);
    }
    const int64_t nSampled = (int64_t{g.W} * 4096 - (q + 1)) / q;
    // Both counts run over the two rows together; implausible totals end the pass before the
    // costly matching.
    int32_t bright = 0, transitions = 0;
    const double ds[2] = {P.dA, P.dB};
    int32_t *rows[2] = {cellA, cellB};
    for (int r = 0; r < 2; ++r) {
        int32_t *cl = rows[r];
        const int32_t yr = yTop + Rnd(c * sigma * ds[r] * R);
        int64_t X = q / 2 - Rnd(s * sigma * ds[r] * R * 4096.0) + 2048;
        int32_t run = 0, runs = 0, prev = 0;
        for (int64_t i = 0; i < nSampled && i < hi; ++i, X += q) {
            const int64_t x = X >> 12;
            const int64_t xa = P.widePair ? x - 1 : x, xb = x + 1;
            // The pair reads x + 1 and the second line y + 4, so positions too close to the border
            // are skipped and their cells stay undecided.
            if (xa < 0 || x >= g.W - 1) continue;
            const int32_t y = shift[x] + yr;
            if (y < 0 || y >= g.H - 4) continue;
            int32_t a = (Lum(g, static_cast<int32_t>(xa), y) + Lum(g, static_cast<int32_t>(xb), y)) >> 1;
            int32_t b = (Lum(g, static_cast<int32_t>(xa), y + 4) + Lum(g, static_cast<int32_t>(xb), y + 4)) >> 1;
            if (black) a = 255 - a, b = 255 - b;
            const int32_t v = std::max(a, b);
            const int32_t before = cell(cl, i - 1);
            if (v > tau) {
                cl[i] = 1;
                // The backing beside the sheet is no bright cell of the
                // pattern: on a dark backing it lies above the threshold,
                // and its few cells a side would push the count past the
                // plausible number at some angles.
                if (OnSheet(g, xa, xb, y)) ++bright, ++run;
                if (before != 1) ++transitions;
            } else {
                // A jump of 21 or more between neighbours that are both under the threshold is too
                // unsure to call dark: 40 followed by 65 sets both cells to 0 and counts as a
                // transition.
                if (before == -1 && std::abs(v - prev) >= 21) {
                    if (i - 1 >= lo) cl[i - 1] = 0;
                    ++transitions;
                    cl[i] = 0;
                } else {
                    cl[i] = -1;
                }
                // Runs of 5 or more are summed per row, and the part of that sum above 8 comes off
                // the bright count, so a single run of 12 counts as 8.
                if (run >= 5) runs += run;
                run = 0;
            }
            prev = v;
        }
        if (run >= 5) runs += run;
        if (runs > 8) bright -= runs - 8;
    }
    // C9: plausibility.
    if (bright < 6 || bright > P.maxBright || transitions >= P.maxTransitions) {
        release();
        return finish(1);
    }
    pr.stageReached = true;

    // C10: template matching.
    int32_t best = 0, bestRaw = 0, bestO = 0, reversed = 0;
    const int32_t kRaw0 = P.kind == 1 ? k0 : 0;
    for (int32_t o = -8; o <= n - 1; ++o) {
        for (int dir = 0; dir < (black ? 1 : 2); ++dir) {
            // Forward, template cell k meets sample o + k. Reversed with NC = 68, cell 0 meets o +
            // 68 and cell 67 meets o + 1.
            const auto idx = [&](int32_t k) -> int64_t { return dir == 0 ? int64_t{o} + k : int64_t{o} + NC - k; };
            int32_t raw = 0;
            for (int32_t k = kRaw0; k < NC; ++k)
                raw += cell(cellA, idx(k)) * Tpl(P.rowA, k) + cell(cellB, idx(k)) * Tpl(P.rowB, k);
            int32_t bar = 0;
            for (int32_t b = 0; b < P.nBars; ++b) {
                const Bar &br = P.bars[b];
                if (br.cell < 0 || (P.kind == 1 && br.cell < k0)) continue;
                const int32_t *row = br.row ? cellB : cellA;
                const int32_t T = Tpl(br.row ? P.rowB : P.rowA, br.cell);
                const int64_t at = idx(br.cell);
                const int32_t v = cell(row, at);
                // For a weight of 2, a bright cell adds 2, a dark one beside a bright cell 1, an
                // undecided one without a bright neighbour 1, and a lone dark one takes off 2. The
                // neighbour rule tolerates a bar that is off by one cell.
                if (v == 1) {
                    bar += T * br.weight;
                } else if (cell(row, at - 1) == 1 || cell(row, at + 1) == 1) {
                    bar += T * br.weight - ((br.weight == 2 && v == -1) ? 1 : 0);
                } else {
                    bar += T * v * br.weight + ((br.weight == 2 && v == 0) ? 1 : 0);
                }
            }
            // A candidate needs either a better raw score with a fair bar score, or a raw score
            // within the slack with a stronger bar score. It must also beat the combined score, so
            // on a tie the smaller offset stays, and forward stays before reversed.
            const bool take = (raw > bestRaw && bar >= P.accBar1) || (raw >= bestRaw - P.accSlack && bar >= P.accBar2);
            if (take && raw + 3 * bar > best) {
                best = raw + 3 * bar;
                bestRaw = raw;
                bestO = o;
                reversed = dir;
            }
        }
    }
    if (bestRaw <= limit) {
        release();
        return finish(1);
    }
    // C11: ends and refinement.
    if (P.kind == 6) {
        XL = Rnd((bestO + 0.5) * c * 0.125 * R);
        XR = Rnd((((bestO + 24) * 0.125 - (3.0 - 2.913)) * c) * R);
    } else {
        // e is nonzero in the type 2 case alone. It moves the end at template cell 0 inward by
        // 0.197 inch: the left end when forward, the right end when reversed.
        const double eL = reversed ? 0.0 : -c * e, eR = reversed ? c * e : 0.0;
        XL = Rnd(((bestO + 0.5) * c * 0.125 + eL) * R);
        // 68 cells span 8.5 inches and the sheet 8.593, hence the added difference. With bestO =
        // 2, e = 0, no skew and 100 dpi, XL is 31 and XR is 884.
        XR = Rnd((((bestO + 68) * 0.125 + (8.593 - 8.5)) * c + eR) * R);
    }
    YL = Rnd((XL - g.Xc) * g.t) + yTop;
    YR = Rnd((XR - g.Xc) * g.t) + yTop;
    // The requested bits are reported back, so csType 3 gives 3, and 0 gives 1.
    typeCode = P.kind == 1 ? ((csType & 3) ? (csType & 3) : 1) : P.kind == 5 ? 17 : 32;
    // Type 5 reports a forward match as inverted, the opposite of the other kinds.
    inv = P.kind == 5 ? !reversed : reversed;
    blk = black ? 1 : 0;
    if (P.kind != 5) {
        // The refinement works at the end next to the template's group of bright cells, which is
        // the right end when forward, half an inch below the top line.
        const int32_t Xe = reversed ? XL : XR, Ye = reversed ? YL : YR;
        const int32_t yr = Ye + Rnd(c * sigma * 0.5 * R);
        if (yr >= 0 && yr < g.H) {
            // At 100 dpi this tries up to 18 columns each way and compares 3-column means on both
            // sides.
            const int32_t nSteps = Rnd(0.1875 * R), bw = Rnd(0.03 * R);
            bool have = false;
            int32_t delta = 0, bestC = 16;
            const int32_t x0 = Xe - Rnd(s * sigma * 0.5 * R);
            for (int32_t d = 0; d < nSteps; ++d) {
                const int32_t cols[2] = {x0 - d, x0 + d}, shifts[2] = {-d, d};
                for (int j = 0; j < 2; ++j) {
                    const int32_t col = cols[j];
                    if (bw <= 0 || col - bw < 0 || col + bw >= g.W) continue;
                    int32_t sl = 0, sr = 0;
                    for (int32_t k = 1; k <= bw; ++k) sl += Lum(g, col - k, yr), sr += Lum(g, col + k, yr);
                    int32_t ml = (sl + (bw >> 1)) / bw, mr = (sr + (bw >> 1)) / bw;
                    if (black) ml = 255 - ml, mr = 255 - mr;
                    const int32_t diff = std::abs(ml - mr);
                    // The step must cross the threshold and reach 16 grey levels; >= lets an
                    // equally strong step further out replace a nearer one.
                    if (((ml > tau) != (mr > tau)) && diff >= bestC) {
                        bestC = diff;
                        delta = shifts[j];
                        have = true;
                    }
                }
            }
            if (have) {
                // Both ends move by the same delta, so the sheet width is kept, and the rows
                // follow along the slope.
                delta += reversed ? -Rnd(0.04 * R) : Rnd(0.04 * R);
                XL += delta;
                XR += delta;
                YL += Rnd(delta * g.t);
                YR += Rnd(delta * g.t);
            }
        }
    }
    release();
    return finish(1);
}

// Repeats the search with the second window unless the first result is good enough. Type 6, and
// the rear side in duplex, need a found line behind a hit; elsewhere a hit suffices. The second
// pass tests the gates again, rereads the page record with any top border the first one moved,
// and, if let through, overwrites its outputs.
int32_t RunCellPattern(const CellPattern &P, int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex,
                       int32_t CSType, double docW, double docH, const Outputs &out) {
    const PassResult pr = CellPass(P, IsSecondPass, IsRearSide, IsDuplex, CSType, docW, docH, out);
    if (IsSecondPass) return pr.code;
    if (P.kind == 6) {
        if (pr.typeCode != 0 && pr.lineFound && pr.stageReached) return pr.code;
    } else if (pr.typeCode != 0 && (!IsDuplex || !IsRearSide || (pr.lineFound && pr.stageReached))) {
        return pr.code;
    }
    return CellPass(P, 1, IsRearSide, IsDuplex, CSType, docW, docH, out).code;
}

}  // namespace

int32_t cdcsCSRecognition_T1T2(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                               int32_t *pIsCarrierSheet, int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY,
                               int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight) {
    const Outputs out{pIsCarrierSheet, pIsCSInvert, nullptr, pCSLeftX, pCSLeftY, pCSRightX, pCSRightY, pCSPtnHeight};
    // The document size is read for type 6 alone, so 0.0 will do here.
    return RunCellPattern(kT1T2, IsSecondPass, IsRearSide, IsDuplex, CSType, 0.0, 0.0, out);
}

int32_t cdcsCSRecognition_T5(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                             int32_t *pIsCarrierSheet, int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY,
                             int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight) {
    const Outputs out{pIsCarrierSheet, pIsCSInvert, nullptr, pCSLeftX, pCSLeftY, pCSRightX, pCSRightY, pCSPtnHeight};
    return RunCellPattern(kT5, IsSecondPass, IsRearSide, IsDuplex, CSType, 0.0, 0.0, out);
}

int32_t cdcsCSRecognition_T6(int32_t IsSecondPass, int32_t IsRearSide, int32_t IsDuplex, int32_t CSType,
                             double dDocWidthInch, double dDocHeightInch, int32_t *pIsCarrierSheet,
                             int32_t *pIsCSInvert, int32_t *pCheckIsBlackSheet, int32_t *pCSLeftX, int32_t *pCSLeftY,
                             int32_t *pCSRightX, int32_t *pCSRightY, double *pCSPtnHeight) {
    const Outputs out{pIsCarrierSheet, pIsCSInvert, pCheckIsBlackSheet, pCSLeftX, pCSLeftY,
                      pCSRightX,       pCSRightY,   pCSPtnHeight};
    return RunCellPattern(kT6, IsSecondPass, IsRearSide, IsDuplex, CSType, dDocWidthInch, dDocHeightInch, out);
}

// Corrects the top line by the band's lower edge, projects dark pixels onto columns, then slides a
// window of the band's length over the result. Inversion is reported as 0, and the height 0.475 is
// written even when no band is found.
int32_t cdcsCSRecognition_T3T4(int32_t IsRearSide, int32_t IsDuplex, int32_t CSType, int32_t *pIsCarrierSheet,
                               int32_t *pIsCSInvert, int32_t *pCSLeftX, int32_t *pCSLeftY, int32_t *pCSRightX,
                               int32_t *pCSRightY, double *pCSPtnHeight) {
    QXLOG(QXLOG_L4, "In\n");
    const Outputs out{pIsCarrierSheet, pIsCSInvert, nullptr, pCSLeftX, pCSLeftY, pCSRightX, pCSRightY, pCSPtnHeight};
    CDCInfo *info = cdcGetCDCInfo();
    const double theta = IsRearSide ? info->dAngleLastB : info->dAngleLastA;
    const int32_t failure = IsRearSide ? info->nStateErrorB : info->nStateErrorA;
    auto leave = [&](int32_t code) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", code);
        return code;
    };
    if (failure) return leave(1);
    double P;
    // The longer length has priority: 13 contains bit 8 as well, yet takes 8.593.
    if ((CSType & 5) == 5) {
        P = 8.593;
    } else if ((CSType & 8) == 0) {
        QXLOG(QXLOG_L5, "Skip the recognition of Type 3 & 4 of Carrier sheet.\n");
        return leave(1);
    } else {
        P = 8.396;
    }
    if (IsDuplex && IsRearSide && pIsCarrierSheet != nullptr && *pIsCarrierSheet == 0) return leave(1);

    Geometry g = MakeGeometry(info, theta);
    int32_t code = 0, XL = 0, YL = 0, XR = 0, YR = 0;
    const auto finish = [&]() {
        out.Write(code, 0, 0, XL, YL, XR, YR);
        if (pCSPtnHeight) {
            *pCSPtnHeight = 0.475;
            QXLOG(QXLOG_L5, "CS Recognition - CSPtnHeight: %lf\n", *pCSPtnHeight);
        }
        if (pIsCarrierSheet != nullptr && *pIsCarrierSheet != 0) {
            info->nBorderPos_T_Y = Rnd((info->nBorderPos_T_X - g.Xc) * g.t) + g.Y0;
            QXLOG(QXLOG_L5, "CS Recognition - New PosY of Top: %d\n", g.Y0);
        }
        return leave(1);
    };
    if (!g.ok) return finish();
    QXBlock shiftBlock;
    if (!shiftBlock.take(qxMulSize(static_cast<size_t>(g.W), 4))) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(g.W) * 4u);
        out.Write(0, 0, 0, 0, 0, 0, 0);
        return leave(CDC_ERR_MEMORY);
    }
    int32_t *shift = shiftBlock.get<int32_t>();
    FillShift(g, shift);
    const double c = g.c, R = g.R;
    const auto releaseShift = [&]() {
        QXLOG(QXLOG_L9, "In: Free memory-pnPosShiftT=%p\n", static_cast<void *>(shift));
        shiftBlock.reset();
    };

    // D3: the band's lower edge.
    QXLOG(QXLOG_L6, "Get the sample bar positions of Carrier sheet patterns.\n");
    {
        const int32_t ya = g.Y0 + Rnd(0.435 / c * R), yb = g.Y0 + Rnd(0.515 / c * R);
        const int32_t lineMin = Rnd(2.0 * R);
        for (int32_t y = ya; y < yb; ++y)
            if (CountEdgeRow(g, shift, y) > lineMin) {
                g.Y0 = y - Rnd(0.475 / c * R);
                break;
            }
    }
    // D4: width gate.
    if (Rnd(c * 6.0 * R) >= g.W) {
        releaseShift();
        return finish();
    }
    // D5: projection of dark pixels over the band rows.
    QXBlock projBlock;
    if (!projBlock.take(qxMulSize(static_cast<size_t>(g.W) + 16, 4))) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", (static_cast<uint32_t>(g.W) + 16u) * 4u);
        releaseShift();
        out.Write(0, 0, 0, 0, 0, 0, 0);
        return leave(CDC_ERR_MEMORY);
    }
    int32_t *proj = projBlock.get<int32_t>() + 8;
    const int32_t Lb = Rnd(c * P * R);
    QXLOG(QXLOG_L6, "Get sample projection.\n");
    const int32_t ra = g.Y0 + Rnd(c * 0.06 * R), rb = g.Y0 + Rnd(c * 0.415 * R);
    int32_t rows = rb - ra;
    // rowsNeeded is fixed before weak rows are taken off and serves twice: as the number of rows
    // that must remain and as the dark pixels a column needs. 36 rows give 31; a band length of
    // 859 makes darkNeeded 773.
    const int32_t rowsNeeded = Rnd(rows * 0.85), darkNeeded = Rnd(Lb * 0.9);
    for (int32_t y = ra; y < rb; ++y) {
        const int32_t dy = Rnd((y - g.Y0) * g.t);
        int32_t dark = 0;
        const int32_t x0 = std::max(-dy, 0), x1 = std::min(g.W - dy - 1, g.W - 1);
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t yy = shift[x] + y;
            if (yy >= 0 && yy < g.H && Lum(g, x, yy) < 31) {
                ++proj[x];
                ++dark;
            }
        }
        // A weak row lowers the count, but its pixels stay in the projection.
        if (dark <= darkNeeded) --rows;
    }
    const auto releaseAll = [&]() {
        releaseShift();
        QXLOG(QXLOG_L9, "In: Free memory-pTemplateMemory=%p\n", static_cast<void *>(projBlock.get()));
        projBlock.reset();
    };
    if (rows < rowsNeeded || rows <= 0) {
        releaseAll();
        return finish();
    }
    // D6: binarise; D7: the best band offset.
    for (int32_t x = 0; x < g.W; ++x) proj[x] = proj[x] < rowsNeeded ? -1 : 1;
    QXLOG(QXLOG_L6, "Compare.\n");
    // A clean band scores up to Lb + 16, counting the eight light columns at either end; with Lb =
    // 859 the score must exceed 816.
    const int32_t need = Rnd(Lb * 0.95);
    // Prefix sums over columns -8 .. W + Lb + 8 (outside the image: 0).
    const auto at = [&](int64_t x) -> int32_t { return x >= 0 && x < g.W ? proj[x] : 0; };
    const auto sumRange = [&](int64_t a, int64_t b) {   // columns a .. b - 1
        int64_t sum = 0;
        for (int64_t x = std::max<int64_t>(a, 0); x < std::min<int64_t>(b, g.W); ++x) sum += at(x);
        return sum;
    };
    int64_t best = 0, bestO = 0;
    if (Lb > 0) {
        // The three sums are built once and then slid, gaining the column that enters on the right
        // and losing the one that leaves on the left. Subtracting the eight columns on either side
        // makes a dark area that runs on beyond the band score less than one ending with it.
        int64_t inner = sumRange(-8, -8 + Lb), left = sumRange(-16, -8), right = sumRange(-8 + Lb, Lb);
        for (int64_t o = -8; o < int64_t{g.W} + 8 - need; ++o) {
            const int64_t score = inner - left - right;
            if (score > best) {
                best = score;
                bestO = o;
            }
            inner += at(o + Lb) - at(o);
            left += at(o) - at(o - 8);
            right += at(o + Lb + 8) - at(o + Lb);
        }
    }
    if (best > need) {
        // XL can be as low as -8, since the band may begin left of the image, where columns count
        // as 0.
        XL = static_cast<int32_t>(bestO);
        XR = XL + Lb;
        YL = Rnd((XL - g.Xc) * g.t) + g.Y0;
        YR = Rnd((XR - g.Xc) * g.t) + g.Y0;
        // Bits 1, 4 and 8 of the request are kept, so 7 is reported as 5.
        code = CSType & 0x0D;
    }
    releaseAll();
    return finish();
}
