/*
 * IMProofread.cpp - calibration chart proofreading.
 *
 * Measures a scanned calibration chart (a grid of dark lines forming square
 * blocks of 24 mm): finds the first grid lines near a seat given per chart
 * type and resolution, counts the block columns and rows, records every
 * grid point, measures every block's width and height, and derives the
 * standard block size and each block's deviation - the values the
 * calibration files hold. Proofread_Main runs the named steps in order on
 * one measurement of its own; each step logs its start and end. The values
 * are not written anywhere: the two write steps only say so. Every search
 * reads inside the image.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"

static constexpr const char kLogSource[] = "IMProofread";

namespace {

void Log(const char *fmt, int line) { WriteDebugLog(QXLOG_L1, "", "", fmt, kLogSource, line); }

constexpr int32_t kDpi[5] = {150, 200, 300, 400, 600};
constexpr int32_t kSeat[5][2][2] = {{{60, 75}, {96, 110}},   {{82, 102}, {128, 153}}, {{101, 160}, {204, 227}},
                                    {{140, 214}, {256, 293}}, {{227, 321}, {420, 481}}};
constexpr int32_t kMask[5] = {3, 3, 5, 7, 9};

int DpiIndex(int32_t dpi) {
    for (int i = 0; i < 5; ++i)
        if (kDpi[i] == dpi) return i;
    return -1;
}

}  // namespace

int32_t IM_DarkestInRow(const uint8_t *img, int32_t W, int32_t H, int32_t y, int32_t x0, int32_t x1, int32_t *pX) {
    if (y < 0 || y >= H) return 0;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, W - 1);
    int32_t best = 255, at = -1;
    for (int32_t x = x0; x <= x1; ++x) {
        const uint8_t v = img[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
        if (v < best) best = v, at = x;
    }
    if (at < 0) return 0;
    *pX = at;
    return 1;
}

int32_t IM_DarkestInColumn(const uint8_t *img, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1, int32_t *pY) {
    if (x < 0 || x >= W) return 0;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, H - 1);
    int32_t best = 255, at = -1;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t v = img[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
        if (v < best) best = v, at = y;
    }
    if (at < 0) return 0;
    *pY = at;
    return 1;
}

namespace {

// The grid lines along one direction, from the seat: the darkest pixel of
// each window of 3/4 block; a window of only white pixels ends the walk.
// Lines are written from index 2 when `lines` is given (0 the edge, 1 the
// seat); returns the number of windows.
int32_t WalkLines(const uint8_t *img, int32_t W, int32_t H, bool vertical, int32_t seat, int32_t across,
                  int32_t s, int32_t *lines, int32_t capacity, int32_t *pLast) {
    const int32_t step = 3 * s / 4, hs = s / 2, limit = vertical ? W : H;
    int32_t n = 0;
    int32_t pos = seat + hs;
    while (pos + step < limit) {
        int32_t found = 0;
        const bool ok = vertical ? IM_DarkestInRow(img, W, H, across, pos, pos + step, &found)
                                 : IM_DarkestInColumn(img, W, H, across, pos, pos + step, &found);
        if (!ok) break;
        if (lines && n + 2 < capacity) lines[n + 2] = found;
        ++n;
        pos = found + hs;
    }
    if (pLast) {
        int32_t found = 0;
        *pLast = limit - 1;
        if (vertical ? IM_DarkestInRow(img, W, H, across, pos, W - 1, &found)
                     : IM_DarkestInColumn(img, W, H, across, pos, H - 1, &found))
            *pLast = found;
    }
    return n;
}

}  // namespace

namespace {

// One measurement: the state, the chart, the calibration lists of the
// resolution's record and the working arrays. Each call has its own.
struct Proofread {
    IMProofreadState st{};
    const uint8_t *img = nullptr;
    int di = -1;                                  // resolution's table index
    QXBlock bix, biy, bwx, bhy, hvd, vvd;         // the record's lists
    QXBlock gridX, gridY, vlines, hlines, points; // working arrays
};

// True for a resolution of the tables; otherwise logs "no support dpi!".
bool DpiSupported(const Proofread &p) {
    if (p.di >= 0) return true;
    Log("[%s:%d] no support dpi!\n", __LINE__);
    return false;
}

int32_t SetLocalSearchMask(Proofread &p) {
    Log("[%s:%d] SetLocalSearchMask start\n", __LINE__);
    int32_t r = ERR_NOTSUPPORT;
    if (DpiSupported(p)) {
        p.st.mask = kMask[p.di];
        r = 0;
    }
    Log("[%s:%d] SetLocalSearchMask end\n", __LINE__);
    return r;
}

int32_t SetInitSeat(Proofread &p) {
    Log("[%s:%d] SetInitSeat start\n", __LINE__);
    int32_t r = 0;
    p.st.seatX = p.st.seatY = 0;
    if (!DpiSupported(p)) {
        r = ERR_NOTSUPPORT;
    } else if (p.st.chartType != 1 && p.st.chartType != 2) {
        Log("[%s:%d] no chart tpye error!\n", __LINE__);
        r = ERR_NOTSUPPORT;
    } else {
        p.st.seatX = kSeat[p.di][p.st.chartType - 1][0];
        p.st.seatY = kSeat[p.di][p.st.chartType - 1][1];
    }
    Log("[%s:%d] SetInitSeat end\n", __LINE__);
    return r;
}

// The first grid lines near the seat: the darkest pixel of a row and of a
// column half a block in.
int32_t InitPreprocess(Proofread &p) {
    Log("[%s:%d] InitPreprocess start\n", __LINE__);
    SetLocalSearchMask(p);
    const int32_t r = SetInitSeat(p);
    const int32_t W = p.st.width, H = p.st.height, m = p.st.mask;
    const int32_t h = static_cast<int32_t>(p.st.dpi / 25.4 * p.st.blockMm) / 2;
    const int32_t sx = p.st.seatX, sy = p.st.seatY;
    int32_t found = 0;
    if (IM_DarkestInRow(p.img, W, H, sy + h, sx, sx + h + m - 2, &found)) p.st.seatX = found;
    if (IM_DarkestInColumn(p.img, W, H, sx + h, sy, sy + h + m - 2, &found)) p.st.seatY = found;
    Log("[%s:%d] InitPreprocess end\n", __LINE__);
    return r;
}

int32_t ComputeStandardData(Proofread &p) {
    Log("[%s:%d] ComputeStandardData start\n", __LINE__);
    p.st.stdSize = static_cast<int32_t>(std::ceil(p.st.dpi / 25.4 * p.st.blockMm));
    Log("[%s:%d] ComputeStandardData end\n", __LINE__);
    return 0;
}

int32_t ComputeStandardBlockCnt(Proofread &p) {
    Log("[%s:%d] ComputeStandardBlockCnt start\n", __LINE__);
    int32_t r = ERR_NOTSUPPORT;
    if (DpiSupported(p)) {
        r = 0;
        IMProofreadState &st = p.st;
        const int32_t s = st.stdSize, hs = s / 2;
        st.columns = 2 + WalkLines(p.img, st.width, st.height, true, st.seatX, st.seatY + hs, s, nullptr, 0, nullptr);
        st.rows = 2 + WalkLines(p.img, st.width, st.height, false, st.seatY, st.seatX + hs, s, nullptr, 0, nullptr);
        st.blocks = st.columns * st.rows;
        st.result.XpositionCnt = st.columns;
        st.result.YpositionCnt = st.rows;
        st.result.VariationDataCnt = st.blocks;
    }
    Log("[%s:%d] ComputeStandardBlockCnt end\n", __LINE__);
    return r;
}

// The six lists of the resolution's calibration record, one entry per block.
int32_t Creat_Memory(Proofread &p) {
    Log("[%s:%d] Creat_Memory start\n", __LINE__);
    int32_t r = ERR_NOTSUPPORT;
    if (DpiSupported(p)) {
        r = 0;
        const auto bytes = qxMulSize(static_cast<size_t>(p.st.blocks), 4);
        for (QXBlock *b : {&p.bix, &p.biy, &p.bwx, &p.bhy, &p.hvd, &p.vvd})
            if (!b->take(bytes)) {
                for (QXBlock *t : {&p.bix, &p.biy, &p.bwx, &p.bhy, &p.hvd, &p.vvd}) t->reset();
                Log("[%s:%d] allocate memory failed!\n", __LINE__);
                r = ERR_LOWMEMORY;
                break;
            }
    }
    Log("[%s:%d] Creat_Memory end\n", __LINE__);
    return r;
}

// Records the grid lines (0 the edge, 1 the seat, then one per window, and
// the right-most and bottom line) and the grid point of every block.
int32_t SettingStandardBlockCnt(Proofread &p) {
    Log("[%s:%d] SettingStandardBlockCnt start\n", __LINE__);
    IMProofreadState &st = p.st;
    const int32_t s = st.stdSize, hs = s / 2, cols = st.columns, rows = st.rows;
    int32_t *vl = p.vlines.get<int32_t>(), *hl = p.hlines.get<int32_t>();
    vl[0] = 0;
    vl[1] = st.seatX;
    hl[0] = 0;
    hl[1] = st.seatY;
    WalkLines(p.img, st.width, st.height, true, st.seatX, st.seatY + hs, s, vl, cols, &st.right);
    WalkLines(p.img, st.width, st.height, false, st.seatY, st.seatX + hs, s, hl, rows, &st.bottom);
    int32_t *gx = p.gridX.get<int32_t>(), *gy = p.gridY.get<int32_t>();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            gx[r * cols + c] = vl[c];
            gy[r * cols + c] = hl[r];
        }
    Log("[%s:%d] SettingStandardBlockCnt end\n", __LINE__);
    return 0;
}

// The point image: 0 at every grid point up to the first outside the image.
int32_t PrintPointData(Proofread &p) {
    Log("[%s:%d] PrintPointData start\n", __LINE__);
    const int32_t W = p.st.width, H = p.st.height;
    const int32_t *gx = p.gridX.get<int32_t>(), *gy = p.gridY.get<int32_t>();
    uint8_t *pts = p.points.get();
    memset(pts, 255, static_cast<size_t>(W) * static_cast<size_t>(H));
    for (int32_t i = 0; i < p.st.blocks; ++i) {
        if (gx[i] >= W || gy[i] >= H) break;
        pts[static_cast<size_t>(gy[i]) * static_cast<size_t>(W) + static_cast<size_t>(gx[i])] = 0;
    }
    Log("[%s:%d] PrintPointData end\n", __LINE__);
    return 0;
}

int32_t GetNewTotalPixelCnt(Proofread &p) {
    Log("[%s:%d] GetNewTotalPixelCnt start\n", __LINE__);
    const int64_t S = p.st.standard;
    p.st.newTotal = p.st.blocks > 0 ? static_cast<int64_t>(p.st.blocks) * S * S : 0;
    Log("[%s:%d] GetNewTotalPixelCnt end\n", __LINE__);
    return 0;
}

// Every block's position, width and height from its grid point, the
// standard size of the majority, and each block's deviation from it.
int32_t ComputeBlockVariationData(Proofread &p) {
    Log("[%s:%d] ComputeBlockVariationData start\n", __LINE__);
    IMProofreadState &st = p.st;
    const int32_t W = st.width, H = st.height, s = st.stdSize, hs = s / 2, m = st.mask;
    const size_t nb = static_cast<size_t>(st.blocks);
    const int32_t *gx = p.gridX.get<int32_t>(), *gy = p.gridY.get<int32_t>();
    const uint8_t *pts = p.points.get();
    int32_t *bx = p.bix.get<int32_t>(), *by = p.biy.get<int32_t>();
    int32_t *bw = p.bwx.get<int32_t>(), *bh = p.bhy.get<int32_t>();
    const double blk = st.dpi / 25.4 * st.blockMm;
    auto markBelow = [&](int32_t x, int32_t y) {
        const int32_t x0 = std::max(0, x - m / 2), x1 = std::min(W - 1, x + m / 2);
        for (int32_t yy = y + hs + 1; yy < H; ++yy)
            for (int32_t xx = x0; xx <= x1; ++xx)
                if (pts[static_cast<size_t>(yy) * static_cast<size_t>(W) + static_cast<size_t>(xx)] == 0) return yy;
        return -1;
    };
    int32_t prevW = 0, prevH = 0;
    int over = 0, notOver = 0;
    for (size_t i = 0; i < nb; ++i) {
        const int32_t x = gx[i], y = gy[i];
        const int32_t xn = i + 1 < nb ? gx[i + 1] : -1;
        const bool lastRow = st.bottom < y + s;
        int32_t w = prevW, hh = prevH;
        bool recorded = true;
        auto heightOf = [&](bool leftOnly) {
            const int32_t a = markBelow(x, y);
            const int32_t b = leftOnly ? -1 : markBelow(xn, y);
            if (a >= 0 && b >= 0) return std::min(a, b) - y;
            if (a >= 0) return a - y;
            if (b >= 0) return b - y;
            return 0;
        };
        if (lastRow && st.right < x + s) {
            w = st.right - x, hh = st.bottom - y;
        } else if (lastRow && x < xn && st.right >= x + s) {
            w = xn - x, hh = st.bottom - y;
        } else if (!lastRow && x < xn && st.right >= x + s) {
            w = xn - x, hh = heightOf(false);
        } else if (!lastRow && xn < x && st.right < x + s) {
            w = st.right - x, hh = heightOf(true);
        } else {
            recorded = false;
        }
        if (recorded) bx[i] = x, by[i] = y;
        bw[i] = w;
        bh[i] = hh;
        prevW = w;
        prevH = hh;
        (w > blk ? over : notOver) += 1;
        (hh > blk ? over : notOver) += 1;
    }
    const int32_t S = static_cast<int32_t>(blk) + (over < notOver ? 0 : 1);
    st.result.StdBlockChartWidth = st.result.StdBlockChartHeight = S;
    st.standard = S;
    int32_t *hv = p.hvd.get<int32_t>(), *vv = p.vvd.get<int32_t>();
    for (size_t i = 0; i < nb; ++i) {
        hv[i] = bw[i] - S;
        vv[i] = bh[i] - S;
    }
    st.firstWidth = nb ? bw[0] : 0;
    st.firstHeight = nb ? bh[0] : 0;
    GetNewTotalPixelCnt(p);
    Log("[%s:%d] ComputeBlockVariationData end\n", __LINE__);
    return 0;
}

// The calibration files are written elsewhere: the two write steps only
// say so.
int32_t WriteIMPData(Proofread &) {
    Log("[%s:%d] WriteIMPData start\n", __LINE__);
    Log("[%s:%d] no support\n", __LINE__);
    Log("[%s:%d] WriteIMPData end\n", __LINE__);
    return 0;
}

int32_t WriteIMVData(Proofread &) {
    Log("[%s:%d] WriteIMVData start\n", __LINE__);
    Log("[%s:%d] no support\n", __LINE__);
    Log("[%s:%d] WriteIMVData end\n", __LINE__);
    return 0;
}

// Releases the record's lists; its counts and standard size remain.
int32_t ReleaseProofreadMemory(Proofread &p) {
    Log("[%s:%d] ReleaseProofreadMemory start\n", __LINE__);
    for (QXBlock *b : {&p.bix, &p.biy, &p.bwx, &p.bhy, &p.hvd, &p.vvd}) b->reset();
    Log("[%s:%d] ReleaseProofreadMemory end\n", __LINE__);
    return 0;
}

}  // namespace

int32_t Proofread_Main(const uint8_t *img, int32_t W, int32_t H, int32_t dpi, int32_t chartType,
                       IMProofreadState *pOut) {
    Log("[%s:%d] Proofread_Main start\n", __LINE__);
    if (chartType != 1 && chartType != 2) {
        Log("[%s:%d] no chart tpye error!\n", __LINE__);
        return ERR_NOTSUPPORT;
    }
    Proofread p;
    IMProofreadState &st = p.st;
    st.chartType = chartType;
    st.height = H;
    st.width = W;
    st.blockMm = 24.0;
    st.dpi = dpi;
    st.right = W - 1;
    st.bottom = H - 1;
    p.img = img;
    p.di = DpiIndex(dpi);
    int32_t result = ERR_LOWMEMORY;
    // Without an image there is nothing to search: the steps are skipped
    // and the call fails as the allocations would.
    if (img != nullptr && W > 0 && H > 0) {
        InitPreprocess(p);
        ComputeStandardData(p);
        ComputeStandardBlockCnt(p);
        const auto blocks = qxMulSize(static_cast<size_t>(st.blocks), 4);
        const bool lists = Creat_Memory(p) == 0;
        const bool work = p.gridX.take(blocks) && p.gridY.take(blocks) &&
                          p.vlines.take(qxMulSize(static_cast<size_t>(st.columns), 4)) &&
                          p.hlines.take(qxMulSize(static_cast<size_t>(st.rows), 4)) &&
                          p.points.take(qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H)));
        if (lists && work) {
            SettingStandardBlockCnt(p);
            result = PrintPointData(p);
            ComputeBlockVariationData(p);
            WriteIMPData(p);
            WriteIMVData(p);
        }
    }
    if (result != 0) Log("[%s:%d] allocate memory failed!\n", __LINE__);
    ReleaseProofreadMemory(p);
    for (QXBlock *b : {&p.gridX, &p.gridY, &p.vlines, &p.hlines, &p.points}) b->reset();
    if (pOut) *pOut = st;
    Log("[%s:%d] Proofread_Main end\n", __LINE__);
    return result;
}

void IM_DrawGridLines(uint8_t *img, int32_t W, int32_t H, const int32_t *vl, int32_t cols, const int32_t *hl,
                      int32_t rows) {
    // Index 0 of each list is the image edge; the detected lines follow.
    if (img == nullptr || W < 1 || H < 1 || cols < 2 || rows < 2) return;
    auto put = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < W && y < H) img[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] = 0x80;
    };
    for (int32_t r = 1; r < rows; ++r) {
        for (int32_t c = 1; c + 1 < cols; ++c)
            for (int32_t x = vl[c]; x <= vl[c + 1]; ++x) put(x, hl[r]);
        for (int32_t x = vl[cols - 1]; x < W; ++x) put(x, hl[r]);
    }
    for (int32_t c = 1; c < cols; ++c)
        for (int32_t y = hl[1]; y < H; ++y) put(vl[c], y);
}
