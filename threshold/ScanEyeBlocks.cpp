/*
 * ScanEyeBlocks.cpp - the block drivers of the block engine.
 *
 * One driver per resolution class (block edge b = 2, 3, 4 or an argument, and
 * the 1:1 driver that no class selects). A driver walks the thumbnail in
 * three parts:
 *   1. the middle pass over thumbnail rows 3 to H - 4: a marked cell goes to
 *      the block kernel of the page's family (edge forms for the first and
 *      last three cells of a row), an unmarked cell below the page threshold
 *      gets the plain threshold; the leftover columns right of the last full
 *      block take the page threshold;
 *   2. the bottom band (the last three thumbnail rows and the lines below the
 *      last full block row) and
 *   3. the top band (the first three thumbnail rows), both decided in strips
 *      one block wide, each strip with a threshold taken from the decided
 *      pixels of a reference line next to the band.
 * The kernels only ever store 0 (black), so the order of kernels and plain
 * thresholds inside the middle pass does not change the result; the bands
 * read the decision image as the middle pass left it. Given a DecisionFill,
 * a driver sets the decision rows to white just ahead of the middle pass
 * (rows up to three blocks below the current thumbnail row; a step reaches
 * at most two blocks and a pixel down) and the rest before the bands, so the
 * page is not swept once more only to be set. Given a 1-bit output in the
 * fill too, the rows between the bands are packed two blocks behind the
 * middle pass, so the decision image is not read back from memory for them.
 *
 * Narrow thumbnails: the three left edge cells of a row are examined only as
 * far as the row has cells.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/COMImageProcess.h"
#include "threshold/ThresholdPrivate.h"

namespace scaneye {

void DecisionFill::upTo(int64_t y) {
    y = std::min(y, line);
    if (y <= done) return;
    memset(dec + done * pixel, 255, static_cast<size_t>((y - done) * pixel));
    done = y;
}

void DecisionFill::packUpTo(int64_t from, int64_t to) {
    if (bw == nullptr) return;
    to = std::min(to, done);
    if (packedTo <= packedFrom) packedFrom = packedTo = from;
    for (; packedTo < to; ++packedTo)
        Gray2BWRow(bw + packedTo * bwStride, dec + packedTo * pixel, static_cast<int32_t>(pixel), bwStride, 127,
                   background);
}

namespace {

enum class Family { Loose, Dense, Strong };

using FixedKernel = int (*)(SCANEYE_KERNEL_ARGS);
using FixedEdgeKernel = int (*)(SCANEYE_KERNEL_ARGS, int32_t);
using NKernel = int (*)(SCANEYE_KERNEL_ARGS, int32_t);
using NEdgeKernel = int (*)(SCANEYE_KERNEL_ARGS, int32_t, int32_t);

// The kernels of one class, by family.
struct ClassKernels {
    FixedKernel interior[3];
    FixedEdgeKernel edge[3];
    NKernel interiorN[3];
    NEdgeKernel edgeN[3];
};

constexpr ClassKernels k200 = {{ScanEyeKernelLoose200dpi, ScanEyeKernelDense200dpi, ScanEyeKernelStrong200dpi},
                               {ScanEyeKernelLoose200dpiEdge, ScanEyeKernelDense200dpiEdge,
                                ScanEyeKernelStrong200dpiEdge},
                               {},
                               {}};
constexpr ClassKernels k300 = {{ScanEyeKernelLoose300dpi, ScanEyeKernelDense300dpi, ScanEyeKernelStrong300dpi},
                               {ScanEyeKernelLoose300dpiEdge, ScanEyeKernelDense300dpiEdge,
                                ScanEyeKernelStrong300dpiEdge},
                               {},
                               {}};
constexpr ClassKernels k600 = {{ScanEyeKernelLoose600dpi, ScanEyeKernelDense600dpi, ScanEyeKernelStrong600dpi},
                               {ScanEyeKernelLoose600dpiEdge, ScanEyeKernelDense600dpiEdge,
                                ScanEyeKernelStrong600dpiEdge},
                               {},
                               {}};
constexpr ClassKernels kN = {{},
                             {},
                             {ScanEyeKernelLooseNdpi, ScanEyeKernelDenseNdpi, ScanEyeKernelStrongNdpi},
                             {ScanEyeKernelLooseNdpiEdge, ScanEyeKernelDenseNdpiEdge, ScanEyeKernelStrongNdpiEdge}};
constexpr ClassKernels k100 = {{ScanEyeKernelLoose100dpi, ScanEyeKernelDense100dpi, ScanEyeRefine5x5}, {}, {}, {}};

enum class Driver { Fixed, N, OneToOne };

Family FamilyOf(int32_t kernelLevel) {
    if (kernelLevel < 6) return Family::Loose;
    if (kernelLevel <= 36) return Family::Dense;
    return Family::Strong;
}

// One band of lines decided strip by strip from its reference row.
void DecideBand(uint8_t *dec, const uint8_t *gray, int64_t pixel, int64_t line, int64_t W, int64_t b,
                int64_t bandStart, int64_t bandLines, int64_t refRow) {
    if (refRow < 0 || refRow >= line) return;
    const int64_t total = pixel * line;
    const int64_t y0 = std::max<int64_t>(bandStart, 0);
    const int64_t y1 = std::min(bandStart + bandLines, line);
    const int64_t base = refRow * pixel;
    const int64_t strips = std::max<int64_t>(W, 1);
    int thr = 0;
    for (int64_t k = 0; k < strips; ++k) {
        int whiteMin = 255, blackMax = 0;
        const int64_t x = b * k;
        const int64_t from = k == 0 ? 0 : x - 2;
        const int64_t to = k == 0 ? 2 : x + 2;
        for (int64_t col = from; col <= to; ++col) {
            const int64_t idx = base + col;
            if (idx < 0 || idx >= total) continue;
            const int v = gray[idx];
            if (dec[idx] == 0)
                blackMax = std::max(blackMax, v);
            else
                whiteMin = std::min(whiteMin, v);
        }
        if (whiteMin < 255 && blackMax + 14 < whiteMin - 20)
            thr = whiteMin - 20;
        else
            thr = std::min(blackMax + 15, 255);   // limited to one byte
        const int64_t c0 = x, c1 = std::min(x + b, pixel);
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t *g = gray + y * pixel;
            uint8_t *d = dec + y * pixel;
            for (int64_t c = c0; c < c1; ++c)
                if (g[c] < thr) d[c] = 0;
        }
    }
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t *g = gray + y * pixel;
        uint8_t *d = dec + y * pixel;
        for (int64_t c = b * W; c < pixel; ++c)
            if (g[c] < thr) d[c] = 0;
    }
}

void BlockDriver(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W32, int32_t H32,
                 const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t b32, int32_t flag,
                 Driver kind, const ClassKernels &ks, DecisionFill *fill) {
    // Rows a step touches: its footprints reach a block up and down and, on
    // the first and last cells, a few pixels into the neighbouring lines.
    const auto ready = [&](int64_t y) {
        if (fill) fill->upTo(y);
    };
    if (b32 < 1 || W32 < 0 || H32 < 0) {
        ready(INT64_MAX);
        return;
    }
    const int64_t pixel = pNi->InImage.Pixel, line = pNi->InImage.Line;
    const int64_t W = W32, H = H32, b = b32;
    const bool negativeLevel = static_cast<int8_t>(pNi->OutImage.BW.DynamicLevel) < 0;
    const int fam = static_cast<int>(FamilyOf(kernelLevel));
    const bool middle = !negativeLevel && H >= 7;
    uint8_t tL = 0, tR = 0, tU = 0, tD = 0, tC = 0;

    // Rows no band decides: below the top band (3 b rows and the lines
    // under the last full block row) and above the bottom band.
    const int64_t bandLines = 3 * b + (line - b * H);
    const int64_t bottomStart = middle ? b * (H - 3) : 3 * b;
    const int64_t keepFrom = std::min(bandLines, line);
    const auto packed = [&](int64_t y) {
        if (fill && middle) fill->packUpTo(keepFrom, std::min(y, bottomStart));
    };

    if (middle) {
        for (int64_t r = 3; r <= H - 4; ++r) {
            ready(b * (r + 3));
            // The steps of row r reach at most a block and one line up.
            packed(b * (r - 2));
            auto cell = [&](int64_t c, int edgeFlag) {
                const int64_t at = r * W + c;
                const int64_t px = b * r * pixel + b * c;
                if (kind == Driver::N) tU = tD = 0;
                if (mark[at]) {
                    const uint64_t ts = static_cast<uint64_t>(W), ps = static_cast<uint64_t>(pixel);
                    if (kind == Driver::N) {
                        if (edgeFlag < 0)
                            ks.interiorN[fam](gray + px, dec + px, thumb + at, mark + at, ts, ps, reserved, &tL, &tR,
                                              &tU, &tD, &tC, b32);
                        else
                            ks.edgeN[fam](gray + px, dec + px, thumb + at, mark + at, ts, ps, reserved, &tL, &tR,
                                          &tU, &tD, &tC, b32, edgeFlag);
                    } else if (edgeFlag < 0) {
                        ks.interior[fam](gray + px, dec + px, thumb + at, mark + at, ts, ps, reserved, &tL, &tR, &tU,
                                         &tD, &tC);
                    } else {
                        ks.edge[fam](gray + px, dec + px, thumb + at, mark + at, ts, ps, reserved, &tL, &tR, &tU, &tD,
                                     &tC, edgeFlag);
                    }
                } else if (flag >= 0 && thumb[at] < m) {
                    for (int64_t y = 0; y < b; ++y) {
                        const uint8_t *g = gray + px + y * pixel;
                        uint8_t *d = dec + px + y * pixel;
                        for (int64_t x = 0; x < b; ++x)
                            if (g[x] < m) d[x] = 0;
                    }
                }
            };
            // Most cells of a page are neither marked nor below the page
            // threshold: they are passed over here, without a step. (A step
            // of the N driver clears tU and tD first, so the cells passed
            // over leave the carried values as a step would find them.)
            const uint8_t *markRow = mark + r * W, *thumbRow = thumb + r * W;
            const auto span = [&](int64_t from, int64_t to, int edgeFlag) {
                for (int64_t c = from; c < to; ++c)
                    if (markRow[c] || (flag >= 0 && thumbRow[c] < m)) cell(c, edgeFlag);
            };
            if (kind == Driver::OneToOne) {
                span(0, W, -1);
            } else {
                span(0, std::min<int64_t>(3, W), 0);
                if (W >= 7) {
                    span(3, W - 3, -1);
                    span(W - 3, W, 1);
                } else {
                    span(3, W, 1);
                }
            }
            for (int64_t y = b * r; y < b * r + b; ++y) {
                const uint8_t *g = gray + y * pixel;
                uint8_t *d = dec + y * pixel;
                for (int64_t x = b * W; x < pixel; ++x)
                    if (g[x] < m) d[x] = 0;
            }
        }
    }

    ready(INT64_MAX);
    packed(bottomStart);
    DecideBand(dec, gray, pixel, line, W, b, bottomStart, bandLines, bottomStart - 1);
    DecideBand(dec, gray, pixel, line, W, b, 0, bandLines, 3 * b);
}

}  // namespace

void ScanEyeBlock200dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill) {
    BlockDriver(thumb, mark, dec, gray, W, H, pNi, m, kernelLevel, reserved, 2, flag, Driver::Fixed, k200, fill);
}

void ScanEyeBlock300dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill) {
    BlockDriver(thumb, mark, dec, gray, W, H, pNi, m, kernelLevel, reserved, 3, flag, Driver::Fixed, k300, fill);
}

void ScanEyeBlock600dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill) {
    BlockDriver(thumb, mark, dec, gray, W, H, pNi, m, kernelLevel, reserved, 4, flag, Driver::Fixed, k600, fill);
}

void ScanEyeBlockNdpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                      int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t b,
                      int32_t flag, DecisionFill *fill) {
    BlockDriver(thumb, mark, dec, gray, W, H, pNi, m, kernelLevel, reserved, b, flag, Driver::N, kN, fill);
}

void ScanEyeBlock100dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill) {
    BlockDriver(thumb, mark, dec, gray, W, H, pNi, m, kernelLevel, reserved, 1, flag, Driver::OneToOne, k100, fill);
}

}  // namespace scaneye
