/*
 * IMProofread.cpp - calibration chart proofreading.
 *
 * Measures a scanned calibration chart (a grid of dark lines forming square
 * blocks of 24 mm): finds the first grid lines near a seat given per chart
 * type and resolution, counts the block columns and rows, records every
 * grid point, measures every block's width and height, and derives the
 * standard block size and each block's deviation - the values the
 * calibration files hold. The values are not written anywhere: the two
 * write steps only say so. Every search reads inside the image.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/corrections.h"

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

int32_t Proofread_Main(const uint8_t *img, int32_t W, int32_t H, int32_t dpi, int32_t chartType,
                       IMProofreadState *pOut) {
    Log("[%s:%d] Proofread_Main start\n", __LINE__);
    if (chartType != 1 && chartType != 2) {
        Log("[%s:%d] no chart tpye error!\n", __LINE__);
        return ERR_NOTSUPPORT;
    }
    IMProofreadState State{};
    // What was measured is handed out at every return from here on.
    struct Publish {
        const IMProofreadState &st;
        IMProofreadState *out;
        ~Publish() {
            if (out) *out = st;
        }
    } publish{State, pOut};
    State.chartType = chartType;
    State.width = W;
    State.height = H;
    State.dpi = dpi;
    State.blockMm = 24.0;
    State.right = W - 1;
    State.bottom = H - 1;
    const int di = DpiIndex(dpi);
    if (di < 0 || img == nullptr || W < 1 || H < 1) {
        Log("[%s:%d] no support dpi!\n", __LINE__);
        Log("[%s:%d] allocate memory failed!\n", __LINE__);
        Log("[%s:%d] Proofread_Main end\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    // Seat, mask and the first grid lines near the seat.
    State.mask = kMask[di];
    State.seatX = kSeat[di][chartType - 1][0];
    State.seatY = kSeat[di][chartType - 1][1];
    const int32_t m = State.mask;
    const int32_t h = static_cast<int32_t>(dpi / 25.4 * 24.0) / 2;
    int32_t found = 0;
    const int32_t sx = State.seatX, sy = State.seatY;
    if (IM_DarkestInRow(img, W, H, sy + h, sx, sx + h + m - 2, &found)) State.seatX = found;
    if (IM_DarkestInColumn(img, W, H, sx + h, sy, sy + h + m - 2, &found)) State.seatY = found;
    const int32_t s = static_cast<int32_t>(std::ceil(dpi / 25.4 * 24.0));
    State.stdSize = s;
    const int32_t hs = s / 2;
    // One walk per direction both counts and records the lines: every
    // window moves on by at least half a block, so a page side holds at
    // most side / hs + 1 windows besides the edge and the seat.
    const int32_t capX = W / hs + 3, capY = H / hs + 3;
    QXBlock vlines(qxMulSize(static_cast<size_t>(capX), 4)), hlines(qxMulSize(static_cast<size_t>(capY), 4));
    if (!vlines.ok() || !hlines.ok()) {
        Log("[%s:%d] allocate memory failed!\n", __LINE__);
        Log("[%s:%d] Proofread_Main end\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *vl = vlines.get<int32_t>(), *hl = hlines.get<int32_t>();
    vl[0] = 0;
    vl[1] = State.seatX;
    hl[0] = 0;
    hl[1] = State.seatY;
    const int32_t cols = 2 + WalkLines(img, W, H, true, State.seatX, State.seatY + hs, s, vl, capX, &State.right);
    const int32_t rows = 2 + WalkLines(img, W, H, false, State.seatY, State.seatX + hs, s, hl, capY, &State.bottom);
    State.columns = cols;
    State.rows = rows;
    State.blocks = cols * rows;
    IMPDATA &res = State.result;
    res.XpositionCnt = cols;
    res.YpositionCnt = rows;
    res.VariationDataCnt = cols * rows;

    const size_t nb = static_cast<size_t>(State.blocks);
    QXBlock bix(qxMulSize(nb, 4)), biy(qxMulSize(nb, 4)), hvd(qxMulSize(nb, 4)), vvd(qxMulSize(nb, 4)),
        bwx(qxMulSize(nb, 4)), bhy(qxMulSize(nb, 4)), points(qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H)));
    if (!bix.ok() || !biy.ok() || !hvd.ok() || !vvd.ok() || !bwx.ok() || !bhy.ok() || !points.ok()) {
        Log("[%s:%d] allocate memory failed!\n", __LINE__);
        Log("[%s:%d] Proofread_Main end\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *px = bix.get<int32_t>(), *py = biy.get<int32_t>();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            px[r * cols + c] = vl[c];
            py[r * cols + c] = hl[r];
        }
    // The point image: 0 at every grid point up to the first outside.
    uint8_t *pts = points.get();
    memset(pts, 255, static_cast<size_t>(W) * static_cast<size_t>(H));
    for (size_t i = 0; i < nb; ++i) {
        if (px[i] >= W || py[i] >= H) break;
        pts[static_cast<size_t>(py[i]) * static_cast<size_t>(W) + static_cast<size_t>(px[i])] = 0;
    }
    // Block widths and heights.
    const double blk = dpi / 25.4 * 24.0;
    int32_t *bw = bwx.get<int32_t>(), *bh = bhy.get<int32_t>();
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
        const int32_t x = px[i], y = py[i];
        const int32_t xn = i + 1 < nb ? px[i + 1] : -1;
        const bool lastRow = State.bottom < y + s;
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
        if (lastRow && State.right < x + s) {
            w = State.right - x, hh = State.bottom - y;
        } else if (lastRow && x < xn && State.right >= x + s) {
            w = xn - x, hh = State.bottom - y;
        } else if (!lastRow && x < xn && State.right >= x + s) {
            w = xn - x, hh = heightOf(false);
        } else if (!lastRow && xn < x && State.right < x + s) {
            w = State.right - x, hh = heightOf(true);
        } else {
            recorded = false;
        }
        (void)recorded;
        bw[i] = w;
        bh[i] = hh;
        prevW = w;
        prevH = hh;
        (w > blk ? over : notOver) += 1;
        (hh > blk ? over : notOver) += 1;
    }
    const int32_t S = static_cast<int32_t>(blk) + (over < notOver ? 0 : 1);
    res.StdBlockChartWidth = res.StdBlockChartHeight = S;
    int32_t *hv = hvd.get<int32_t>(), *vv = vvd.get<int32_t>();
    for (size_t i = 0; i < nb; ++i) {
        hv[i] = bw[i] - S;
        vv[i] = bh[i] - S;
    }
    State.newTotal = static_cast<int64_t>(nb) * S * S;
    State.standard = S;
    Log("[%s:%d] WriteIMPData start\n", __LINE__);
    Log("[%s:%d] no support\n", __LINE__);
    Log("[%s:%d] WriteIMPData end\n", __LINE__);
    Log("[%s:%d] WriteIMVData start\n", __LINE__);
    Log("[%s:%d] no support\n", __LINE__);
    Log("[%s:%d] WriteIMVData end\n", __LINE__);
    // The lists are released with the call (the counts remain); tests read
    // the measurement from the state first.
    State.firstWidth = nb ? bw[0] : 0;
    State.firstHeight = nb ? bh[0] : 0;
    Log("[%s:%d] Proofread_Main end\n", __LINE__);
    return 0;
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
