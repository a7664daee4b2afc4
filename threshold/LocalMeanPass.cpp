/*
 * LocalMeanPass.cpp - the final pass of the region-classifying threshold.
 *
 * Every pixel of the paper rectangle is decided from the mean of the 2m x 2m
 * window of the padded gray page around it, its edge class and its region
 * value, into an 8-bit decision image: 0, 32 and 64 for black, 129, 164 and
 * 255 for white, or the gray value itself where the region is outside the
 * paper or unclassified. A black decision whose eight neighbours are all
 * white is turned white one pixel behind the pass.
 *
 * The pass runs band by band over the rows. AroundPixelValue sets up the
 * running column sums of the 2m padded rows of a band's first window, and
 * ProcessThresholdFast slides them down row by row and along each row, so
 * that the sums take one row of 32-bit counters whatever the band height.
 *
 * The decision image is either written whole, or held as a window of rows
 * that are handed to a sink as soon as they are final, so that the caller can
 * pack them to 1 bit without an image of the page size. A row is final two
 * rows later: the check of the pixel before the first column of a row is, in
 * the linear layout, the last pixel of the row above.
 *
 * The column-sum helpers SlideColumnSums and StartColumnSums (scalar
 * references and dispatchers of their SSE2 kernels, and of an AVX2 one for
 * the sliding) also serve the block
 * engine's thumbnail; CutBytes (the same, for the spans of edge-free
 * reduced pixels) shares its kernel with the block engine's byte decisions.
 * WindowSums (the window sums of a run of edge pixels, from the column sums)
 * and ClearLoneBlack (the check of one row) are scalar references and
 * dispatchers of SSE2 kernels too. DecideEdgeRun decides the pixels of a run
 * of edge pixels from their window sums by the EdgeRunRule that
 * BuildEdgeRunRule sets up once per page; it is the scalar reference and the
 * dispatcher of AVX2 and SSSE3 kernels that work in the mean domain from
 * the tables' slopes.
 */
#include <algorithm>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

void LocalMeanSlopes(int32_t level, float &strongSlope, float &weakSlope) {
    strongSlope = static_cast<float>((299.0 - level) / 300.0);
    weakSlope = static_cast<float>((287.0 - level) / 300.0);
}

void BuildLocalMeanTables(int32_t level, uint8_t strong[256], uint8_t weak[256]) {
    float a = 0, b = 0;
    LocalMeanSlopes(level, a, b);
    for (int i = 0; i < 256; ++i) {
        strong[i] = static_cast<uint8_t>(static_cast<int>(a * static_cast<float>(i)) & 0xFF);
        weak[i] = static_cast<uint8_t>(static_cast<int>(b * static_cast<float>(i)) & 0xFF);
    }
}

void BuildEdgeRunRule(EdgeRunRule &rule, const uint8_t strong[256], const uint8_t weak[256], float strongSlope,
                      float weakSlope, int64_t f, uint32_t area) {
    rule.strong = strong;
    rule.weak = weak;
    rule.f = f;
    rule.area = area;
    rule.inv = (uint64_t{1} << 32) / area + 1;  // exact for sums below 2^32 / area
    // A pixel p is black when p < table[mean]. Where the tables rise with the
    // mean, that holds exactly when the window sum reaches the sum of the
    // smallest mean whose threshold exceeds p: one comparison of the sum per
    // pixel, without a division or a lookup that waits on the sum.
    rule.rising = true;
    for (int i = 1; i < 256; ++i) rule.rising = rule.rising && strong[i] >= strong[i - 1] && weak[i] >= weak[i - 1];
    for (int p = 0, ms = 0, mw = 0; p < 256; ++p) {
        while (ms < 256 && strong[ms] <= p) ++ms;
        while (mw < 256 && weak[mw] <= p) ++mw;
        rule.sumStrong[p] = static_cast<uint32_t>(ms) * area;  // 256: never black
        rule.sumWeak[p] = static_cast<uint32_t>(mw) * area;
    }
    // The kernels compute floor(w / area) as a float quotient, exact while w
    // stays below 2^24 and area at most 2^16 (a quotient that is no integer
    // is 1 / area or more away from one), and the threshold as the float
    // product of the slope and that mean, as the tables were built.
    rule.slope[0] = strongSlope;
    rule.slope[1] = weakSlope;
    bool same = strongSlope >= 0 && strongSlope <= 1 && weakSlope >= 0 && weakSlope <= 1;
    for (int i = 0; i < 256 && same; ++i)
        same = strong[i] == static_cast<int>(strongSlope * static_cast<float>(i)) &&
               weak[i] == static_cast<int>(weakSlope * static_cast<float>(i));
    rule.vectors = same && area <= (1u << 16) && f >= 1 && f <= 16;
    const int64_t step = std::max<int64_t>(f, 1);
    for (int ph = 0; ph < 16; ++ph) {
        for (int j = 0; j < 16; ++j) rule.lanes[ph][j] = static_cast<uint8_t>((ph + j) / step);
        rule.advance[ph] = static_cast<uint8_t>((ph + 16) / step);
        rule.next[ph] = static_cast<uint8_t>((ph + 16) % step);
    }
}

void DecideEdgeRun(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                   const uint8_t *edge, int64_t tw, int64_t x, int64_t to, int64_t limit, uint8_t *o) {
    const int64_t f = rule.f;
    int64_t i = x;
    const bool avx2 = qxCpuHas(QXCpu::AVX2);
    if (rule.vectors && (avx2 || qxCpuHas(QXCpu::SSSE3)) && std::max(to, limit) - x >= 16) {
        auto blocks = avx2 ? DecideEdgeBlocksAvx2 : DecideEdgeBlocksSsse3;
        // The blocks of sixteen whose reduced bytes can be read, then the
        // last sixteen pixels of the run: deciding a pixel again gives the
        // same byte, since no decision reads another. Failing that (a run
        // shorter than sixteen), the sixteen from the rest of the run, into
        // the pixels decided later.
        const int64_t lastStart = (tw - 16) * f + f - 1;  // of a readable block
        const int64_t whole = (to - x) / 16;
        const int64_t n = lastStart < x ? 0 : std::min(whole, (lastStart - x) / 16 + 1);
        blocks(rule, g, w, region, edge, x, n, o);
        i = x + 16 * n;
        if (n == whole && i < to) {
            if (whole > 0 && to - 16 <= lastStart) {
                blocks(rule, g, w + (to - 16 - x), region, edge, to - 16, 1, o);
                i = to;
            } else if (i + 16 <= limit && i <= lastStart) {
                blocks(rule, g, w + (i - x), region, edge, i, 1, o);
                i = to;
            }
        }
    }
    // Each reduced pixel's pixels from their sums.
    for (int64_t kk = i / f; i < to; ++kk) {
        const int rr = region[kk], ee = edge[kk];
        const int64_t until = std::min(to, (kk + 1) * f);
        // White is 255 on white paper, else 129 or 32 by the cut.
        const int cut = rr == 255 ? 0 : rr == 127 ? 96 : rr;
        const uint8_t light = rr == 255 ? 255 : 129, dark = rr == 255 ? 255 : 32;
        if (rule.rising) {
            const uint32_t *black = ee == kEdgeStrong ? rule.sumStrong : rule.sumWeak;
            for (; i < until; ++i) {
                const int p = g[i];
                const uint8_t white = p >= cut ? light : dark;
                o[i] = w[i - x] >= black[p] ? 0 : white;
            }
        } else {
            const uint8_t *table = ee == kEdgeStrong ? rule.strong : rule.weak;
            for (; i < until; ++i) {
                const uint32_t mu = static_cast<uint32_t>((static_cast<uint64_t>(w[i - x]) * rule.inv) >> 32);
                const int p = g[i];
                const uint8_t white = p >= cut ? light : dark;
                o[i] = p < table[mu] ? 0 : white;
            }
        }
    }
}

void AroundPixelValue(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum) {
    QXTHLOG("%d:[%s:%d] %s in - loopLine:%d\n", "AroundPixelValue", static_cast<int>(rows));
    std::fill(colSum, colSum + a.P, 0u);
    for (int64_t k = 1; k <= 2 * a.m; ++k) SlideColumnSums(colSum, a.gray + (y0 + k) * a.P, nullptr, a.P);
    QXTHLOG("%d:[%s:%d] %s out\n", "AroundPixelValue");
}

void SlideColumnSums(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n) {
    int64_t c = 0;
    if (qxCpuHas(QXCpu::AVX2)) c = SlideColumnSumsAvx2(colSum, add, sub, n);
    else if (qxCpuHas(QXCpu::SSE2)) c = SlideColumnSumsSse2(colSum, add, sub, n);
    for (; c < n; ++c) colSum[c] += static_cast<uint32_t>(add ? add[c] : 0) - static_cast<uint32_t>(sub ? sub[c] : 0);
}

void CutBytes(const uint8_t *d, uint8_t *out, int64_t n, uint8_t cut, uint8_t light, uint8_t dark) {
    int64_t i = qxCpuHas(QXCpu::SSE2) ? CutBytesSse2(d, out, n, cut, light, dark) : 0;
    for (; i < n; ++i) out[i] = d[i] >= cut ? light : dark;
}

void StartColumnSums(uint32_t *colSum, const uint8_t *row, int64_t n) {
    int64_t c = qxCpuHas(QXCpu::SSE2) ? StartColumnSumsSse2(colSum, row, n) : 0;
    for (; c < n; ++c) colSum[c] = row[c];
}

void ClearLoneBlack(uint8_t *row, int64_t stride, int64_t x0, int64_t x1) {
    int64_t x = x0 + (qxCpuHas(QXCpu::SSE2) ? ClearLoneBlackSse2(row, stride, x0, x1) : 0);
    for (; x < x1; ++x) {
        uint8_t *q = row + x;
        if (*q >= 128) continue;
        // The neighbours along the row first: those of a stroke are black.
        if (q[-1] >= 128 && q[1] >= 128 && q[-stride] >= 128 && q[stride] >= 128 && q[-stride - 1] >= 128 &&
            q[-stride + 1] >= 128 && q[stride - 1] >= 128 && q[stride + 1] >= 128)
            *q = 255;
    }
}

void WindowSums(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w) {
    if (n <= 0) return;
    uint32_t s = 0;
    for (int64_t c = 1; c <= B; ++c) s += colSum[c];
    w[0] = s;
    ContinueWindowSums(colSum, B, n, w);
}

void ContinueWindowSums(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w) {
    int64_t j = qxCpuHas(QXCpu::SSE2) ? WindowSumsSse2(colSum, B, n, w) : 1;
    for (; j < n; ++j) w[j] = w[j - 1] + colSum[j + B] - colSum[j];
}

int64_t EdgeRunLength(const uint8_t *region, const uint8_t *edge, int64_t n) {
    int64_t i = qxCpuHas(QXCpu::SSE2) ? EdgeRunLengthSse2(region, edge, n) : 0;
    while (i < n && region[i] != 128 && region[i] != 254 && edge[i] != kEdgeNone) ++i;
    return i;
}

void DecisionRows::hold(int64_t y) {
    if (y - first < cap) return;
    // Keep the three rows before y: the check of row y - 1 reads them, the
    // first column's neighbours continuing at the end of the row above.
    const int64_t keep = std::min<int64_t>(3, y - first);
    memmove(buf, row(y - keep), static_cast<size_t>(keep * P0));
    first = y - keep;
}

void ProcessThresholdFast(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum, uint32_t *winSum,
                          const EdgeRunRule &rule, DecisionRows &d) {
    QXTHLOG("%d:[%s:%d] %s in - length:%d\n", "ProcessThresholdFast", static_cast<int>(rows));
    const int64_t P = a.P, P0 = a.P0, m = a.m, B = 2 * m, f = a.f;
    const int64_t left = std::max<int64_t>(a.left, 0), right = std::min(a.right, P0);
    for (int64_t y = y0; y < y0 + rows; ++y) {
        if (y > y0) SlideColumnSums(colSum, a.gray + (y + B) * P, a.gray + y * P, P);
        const uint8_t *g = a.gray + (y + m) * P + m;
        d.hold(y);
        uint8_t *o = d.row(y);
        memcpy(o, g, static_cast<size_t>(std::max<int64_t>(left, 0)));
        if (right < P0) memcpy(o + right, g + right, static_cast<size_t>(P0 - right));
        if (left >= right) {
            if (y >= 2) d.emit(y - 2);
            continue;
        }
        const int64_t ry = (y / f + m) * a.tw;
        const uint8_t *region = a.region + ry;
        const uint8_t *edge = a.edge + ry;
        // The window sums of the row's pixels [sumsFrom, sumsTo): winSum[i -
        // sumsFrom] is that of pixel i. They are taken 16 B pixels at a time
        // at least, so that the edge runs that follow closely find theirs
        // without a new call; a run that starts inside or right after them
        // continues them.
        int64_t sumsFrom = -1, sumsTo = -1;
        // Runs of pixels that share one reduced pixel.
        for (int64_t x = left, k = left / f; x < right; ++k) {
            const int64_t rx = k + m;
            const int64_t end = std::min(right, (k + 1) * f);
            const int r = region[rx], e = edge[rx];
            // The pixels up to the end of the run of following reduced pixels
            // that `same` accepts: they are decided alike without the sums.
            auto spanEnd = [&](auto same) {
                int64_t k2 = k + 1, to = end;
                while (to < right && same(region[k2 + m], edge[k2 + m])) {
                    to = std::min(right, (k2 + 1) * f);
                    ++k2;
                }
                k = k2 - 1;
                return to;
            };
            if (r == 128 || r == 254) {
                // Outside the paper or unclassified: the gray values.
                const int64_t to = spanEnd([](int r2, int) { return r2 == 128 || r2 == 254; });
                memcpy(o + x, g + x, static_cast<size_t>(to - x));
                x = to;
                continue;
            } else if (e == kEdgeNone) {
                const int64_t to = spanEnd([r](int r2, int e2) { return r2 == r && e2 == kEdgeNone; });
                if (r == 255) {
                    // White paper.
                    memset(o + x, 255, static_cast<size_t>(to - x));
                } else {
                    CutBytes(g + x, o + x, to - x, static_cast<uint8_t>(r == 127 ? 96 : r), 164, 64);
                }
                x = to;
                continue;
            } else {
                // The run of edge pixels from here (reduced pixels inside the
                // paper with an edge class): its window sums at once, then
                // each reduced pixel's pixels from their sums.
                const int64_t kEnd = (right + f - 1) / f;
                const int64_t k2 = k + 1 + EdgeRunLength(region + m + k + 1, edge + m + k + 1, kEnd - k - 1);
                const int64_t to = std::min(right, k2 * f);
                if (to > sumsTo) {
                    const int64_t until = std::min(right, std::max(to, x + 16 * B));
                    if (sumsFrom < 0 || x > sumsTo) {
                        WindowSums(colSum + x, B, until - x, winSum);
                        sumsFrom = x;
                    } else {
                        ContinueWindowSums(colSum + sumsTo - 1, B, until - sumsTo + 1,
                                           winSum + (sumsTo - 1 - sumsFrom));
                    }
                    sumsTo = until;
                }
                // The pixels after the run up to sumsTo (at most right) have
                // their sums and are decided later in this row.
                DecideEdgeRun(rule, g, winSum + (x - sumsFrom), region + m, edge + m, a.tw - m, x, to, sumsTo, o);
                x = to;
                k = k2 - 1;
            }
        }
        // Lone black decisions one row behind: the same cells and order as
        // checking each pixel (x - 1, y - 1) right after deciding (x, y), since
        // no decision reads the result of a check.
        // The check of (x - 1, y - 1) needs the row above it inside the
        // image: from row 2 on every column, in row 1 from column 1 on.
        const int64_t cy = y - 1;
        if (cy >= 1) ClearLoneBlack(d.row(cy), P0, cy == 1 ? std::max<int64_t>(left - 1, 1) : left - 1, right - 1);
        if (y >= 2) d.emit(y - 2);
    }
    QXTHLOG("%d:[%s:%d] %s out\n", "ProcessThresholdFast");
}

bool FinalLocalMeanPass(const LocalMeanPassArgs &a) {
    constexpr int64_t kWindowRows = 64;
    QXBlock colSumBlock, winSumBlock, windowBlock;
    uint32_t *colSum = qxTakeArray<uint32_t>(colSumBlock, static_cast<size_t>(a.P));
    uint32_t *winSum = qxTakeArray<uint32_t>(winSumBlock, static_cast<size_t>(std::max<int64_t>(a.P0, 1)));
    if (colSum == nullptr || winSum == nullptr) return false;
    uint8_t *window = nullptr;
    if (a.sink) {
        window = qxTakeArray<uint8_t>(windowBlock, static_cast<size_t>(kWindowRows * a.P0));
        if (window == nullptr) return false;
    }
    DecisionRows d;
    d.P0 = a.P0;
    if (a.sink) {
        d.buf = window;
        d.cap = kWindowRows;
        d.sink = a.sink;
        d.context = a.sinkContext;
    } else {
        d.buf = a.out;
        d.cap = a.L0;
    }
    uint8_t strong[256], weak[256];
    BuildLocalMeanTables(nLevel, strong, weak);
    float strongSlope = 0, weakSlope = 0;
    LocalMeanSlopes(nLevel, strongSlope, weakSlope);
    EdgeRunRule rule;
    BuildEdgeRunRule(rule, strong, weak, strongSlope, weakSlope, a.f, static_cast<uint32_t>(4 * a.m * a.m));
    const int64_t top = std::clamp<int64_t>(a.top, 0, a.L0), bottom = std::clamp<int64_t>(a.bottom, top, a.L0);
    auto grayRow = [&](int64_t y) { return a.gray + (y + a.m) * a.P + a.m; };
    auto passOn = [&](int64_t y) {   // a row that the pass does not change
        if (a.sink)
            a.sink(a.sinkContext, y, grayRow(y));
        else
            memcpy(a.out + y * a.P0, grayRow(y), static_cast<size_t>(a.P0));
    };
    // Rows above the rectangle: the last three are held, since the checks of
    // the first rectangle row read them and change the last two.
    const int64_t held = bottom > top ? std::max<int64_t>(top - 3, 0) : a.L0;
    for (int64_t y = 0; y < std::min(held, a.L0); ++y) passOn(y);
    if (a.sink) d.first = held;   // the window begins with the first held row
    if (bottom > top) {
        for (int64_t y = held; y < top; ++y) {
            d.hold(y);
            memcpy(d.row(y), grayRow(y), static_cast<size_t>(a.P0));
            if (y < top - 2) d.emit(y);
        }
        const int64_t band = std::max<int64_t>(a.loopLine, 1);
        for (int64_t y0 = top; y0 < bottom; y0 += band) {
            const int64_t rows = std::min(band, bottom - y0);
            AroundPixelValue(a, y0, rows, colSum);
            ProcessThresholdFast(a, y0, rows, colSum, winSum, rule, d);
        }
        for (int64_t y = std::max<int64_t>(bottom - 2, 0); y < bottom; ++y)
            if (y >= top - 2) d.emit(y);
        for (int64_t y = bottom; y < a.L0; ++y) passOn(y);
    }
    return true;
}

}  // namespace scaneye
