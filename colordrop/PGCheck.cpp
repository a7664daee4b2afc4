/*
 * PGCheck.cpp - the image tests of the photo-gray enhancement on its
 * analysis copy: CheckEdge (bands along the four edges whose colour differs
 * from the page body), CheckWord (does the page carry text), CutCorner and
 * CutCornerBlack (runs of white or black from the four corners), and the
 * process-wide crop switch SetCrop that turns the edge shifts off.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Measures an 8-bit page and reports numbers, leaving the page itself unchanged. CheckEdge reduces
// rows and columns of the outer quarters to their commonest gray and looks for the first jump
// inward. CheckWord marks dark pixels block by block in its own copy and scores them by position.
// CutCorner and CutCornerBlack share Corners and differ in the value sought. The crop switch is
// the one shared state and affects CheckEdge alone. CheckWord takes width before height, the
// others height before width, and the types match, so a swap still compiles.
static constexpr const char kLogSource[] = "PGCheckEdge";

namespace {

int32_t gIsCrop = 0;

// First bin with the largest count of the 26-bin histogram of value / 10.
uint8_t ModeOf(const uint8_t *p, uint64_t n, uint64_t step) {
    std::array<uint64_t, 26> h{};
    // 255 / 10 = 25, hence 26 bins. A row is read with step 1, a column with step w.
    for (uint64_t i = 0; i < n; ++i) ++h[p[i * step] / 10];
    size_t best = 0;
    for (size_t b = 1; b < h.size(); ++b)
        if (h[b] > h[best]) best = b;
    return static_cast<uint8_t>(best);
}

}  // namespace

void SetCrop(int32_t set) {
    static constexpr const char *kSource = "PGgray_quality";
    WriteDebugLog(QXLOG_L3, "", "  ", "[%s:%d] set=%d\n", kSource, __LINE__, set);
    gIsCrop = set;
    WriteDebugLog(QXLOG_L3, "", "  ", "[%s:%d] %s out(IsCrop=%d)\n", kSource, __LINE__, __func__, gIsCrop);
}

void CheckEdge(const uint8_t *image, uint64_t h, uint64_t w, uint64_t *top, uint64_t *down, uint64_t *left,
               uint64_t *right, uint8_t *mainColor, uint8_t *markedColor) {
    *top = *down = *left = *right = 0;
    *mainColor = 255;
    *markedColor = 255;
    const uint64_t H4 = h / 4, W4 = w / 4;
    // Room for two sides of H4 and two of W4 entries. An overflowing sum becomes SIZE_MAX, which
    // cannot be doubled.
    const auto size = qxMulSize(2, qxAddSize(H4, W4).value_or(SIZE_MAX));
    QXBlock buf(size);
    if (!buf.ok() || image == nullptr) return;
    uint8_t *topM = buf.get(), *leftM = topM + H4, *downM = leftM + W4, *rightM = downM + H4;
    // Line k counts inward from its edge. The outermost three are skipped; their entries stay
    // unwritten, and the search below reads from index 3 on.
    if (H4 >= 4)
        for (uint64_t k = 3; k < H4; ++k) {
            topM[k] = ModeOf(image + k * w, w, 1);
            downM[k] = ModeOf(image + (h - 1 - k) * w, w, 1);
        }
    if (W4 >= 4)
        for (uint64_t k = 3; k < W4; ++k) {
            leftM[k] = ModeOf(image + k, h, w);
            rightM[k] = ModeOf(image + (w - 1 - k), h, w);
        }
    struct Side {
        const uint8_t *m;
        uint64_t len;
        uint64_t shift;
        int outer, inner;
    };
    // Order: top, bottom, left, right.
    Side s[4] = {{topM, H4, 0, -1, 0}, {downM, H4, 0, -1, 0}, {leftM, W4, 0, -1, 0}, {rightM, W4, 0, -1, 0}};
    for (Side &e : s) {
        // Without a jump the innermost line measured gives the body colour; a side of fewer than 4
        // lines gives 0.
        e.inner = e.len >= 4 ? 10 * e.m[e.len - 1] : 0;
        for (uint64_t j = 4; j < e.len; ++j)
            if (std::abs(e.m[j - 1] - e.m[j]) >= 3) {
                e.shift = j;
                e.outer = 10 * e.m[j - 1];
                e.inner = 10 * e.m[j];
                break;
            }
    }
    int hi = 0, lo = 0;
    for (int i = 1; i < 4; ++i) {
        if (s[i].inner > s[hi].inner) hi = i;
        if (s[i].inner < s[lo].inner) lo = i;
    }
    int main;
    // hi and lo coincide only when all four sides agree. Otherwise both extremes are dropped: 200,
    // 210, 90, 200 leaves 200 and 200, so main is 200.
    if (hi == lo) {
        main = s[0].inner;
    } else {
        int sum = 0;
        for (int i = 0; i < 4; ++i)
            if (i != hi && i != lo) sum += s[i].inner;
        main = sum / 2;
    }
    int markSum = 0, markN = 0;
    for (Side &e : s) {
        // A band close to the body colour is no mark: with main = 200, outer colours 160 to 230
        // are cleared, while 50 stays.
        if (e.outer >= main - 40 && e.outer <= main + 30) {
            e.shift = 0;
            e.outer = -1;
        }
        if (e.outer >= 0) {
            markSum += e.outer;
            ++markN;
        }
    }
    *mainColor = static_cast<uint8_t>(main);
    *markedColor = static_cast<uint8_t>(markN ? markSum / markN : main);
    // Only the value 1 holds back the shifts; the two colours are reported in either case.
    if (gIsCrop != 1) {
        *top = s[0].shift;
        *down = s[1].shift;
        *left = s[2].shift;
        *right = s[3].shift;
    }
    WriteDebugLog(QXLOG_L9, "", "      ",
                  "[%s:%d] ShiftPixelTop=%ld\n%28sShiftPixelDown=%ld\n%28sShiftPixelLeft=%ld\n%24s    "
                  "ShiftPixelRight=%ld\n%28sMainColor=%d\n%28sMarkedColor=%d \n",
                  kLogSource, __LINE__, static_cast<long>(*top), "", static_cast<long>(*down), "",
                  static_cast<long>(*left), "", static_cast<long>(*right), "", *mainColor, "", *markedColor);
}

// Returns 1 for text, 0 for none and -1 when memory runs out. No block starts in the last insertH
// rows, and option is merely logged.
int64_t CheckWord(const uint8_t *image, uint64_t w, uint64_t h, uint64_t insertH, uint8_t topHighlight,
                  int32_t option) {
    static constexpr const char *kSource = "PGCheckWord";
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in (option=%d)\n", kSource, __LINE__, __func__, option);
    if (image == nullptr || w == 0 || h == 0) return 0;
    const uint64_t m = std::min(w, h);
    // Block side: a short page side up to 1000 gives 10, or less on a tiny page; a longer one
    // gives a 150th, so 2480 gives 16.
    const uint64_t b = std::max<uint64_t>(m <= 1000 ? std::min<uint64_t>(m, 10) : std::min(m, m / 150), 1);
    const int64_t h9 = h < 9 ? 1 : static_cast<int64_t>(h / 9);
    const int64_t w9 = w < 9 ? 1 : static_cast<int64_t>(w / 9);
    const int64_t He = insertH < h ? static_cast<int64_t>(h - insertH) : 0;
    QXBlock work(qxMulSize(w, h));
    if (!work.ok()) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(low memory)\n", kSource, __LINE__, __func__);
        return -1;
    }
    QXBlock block(qxMulSize(b, b));
    if (!block.ok()) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(low memory) \n\n", kSource, __LINE__, __func__);
        return -1;
    }
    uint8_t *W = work.get();
    uint8_t *blk = block.get();
    const size_t n = static_cast<size_t>(w) * h;
    // Pure black becomes white here and so never counts as ink.
    for (size_t i = 0; i < n; ++i) W[i] = image[i] == 0 ? 255 : image[i];
    if (He == 0) {
        WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] sum=%d, countall=%d\n", kSource, __LINE__, 0, 0);
        return 0;
    }
    const int64_t iw = static_cast<int64_t>(w), ih = static_cast<int64_t>(h);
    const int64_t bb = static_cast<int64_t>(b * b);
    int64_t sum = 0, countall = 0, central = 0;
    auto weightOf = [&](int64_t r, int64_t c, bool beyond, bool *isCentral) {
        *isCentral = false;
        // Weight rises by ninths of the height from top and bottom inward. In the middle columns
        // of 900 rows without an insert, row 50 scores 1, 150 scores 6, 250 scores 11, 350 scores
        // 16 and 450 scores 21.
        if (r < h9 || r > He - h9) return 1;
        if (beyond) {
            if (r < 2 * h9 || r > He - 2 * h9) return 6;
            if (r < 3 * h9 || r > He - 3 * h9) return 11;
            if (r < 4 * h9 || r > He - 4 * h9) return 16;
            return 21;
        }
        // A pixel in the left or right ninth keeps weight 21 here but is not counted as central.
        const bool mid = w9 < c && c < iw - w9;
        int wt = 21;
        if ((r < 2 * h9 || r > ih - 2 * h9) && mid) wt = 6;
        else if ((r < 3 * h9 || r > ih - 3 * h9) && mid) wt = 11;
        else if ((r < 4 * h9 || r > ih - 4 * h9) && mid) wt = 16;
        *isCentral = wt != 21 || mid;
        return wt;
    };
    for (int64_t y = 0; y < He; y += static_cast<int64_t>(b)) {
        if (y == He - 1) {
            memset(W + static_cast<size_t>(y) * w, 255, w);
            continue;
        }
        for (int64_t x = 0;; x += static_cast<int64_t>(b)) {
            // The block, clamped to the last row and column.
            uint64_t bsum = 0;
            int mn = 255, mx = 0;
            std::array<uint32_t, 256> hist{};
            for (int64_t i = 0; i < static_cast<int64_t>(b); ++i)
                for (int64_t j = 0; j < static_cast<int64_t>(b); ++j) {
                    // Past the edge the last row or column is repeated, so a block has b * b
                    // samples, and a repeated dark pixel is scored as often as it is read.
                    const int64_t r = std::min(y + i, ih - 1), c = std::min(x + j, iw - 1);
                    const uint8_t v = W[r * iw + c];
                    // Kept apart because the write loop below overwrites W while it still tests
                    // the old values.
                    blk[i * static_cast<int64_t>(b) + j] = v;
                    bsum += v;
                    mn = std::min<int>(mn, v);
                    mx = std::max<int>(mx, v);
                    ++hist[v];
                }
            const int64_t mean = static_cast<int64_t>(bsum / static_cast<uint64_t>(bb));
            double var = 0;
            for (int64_t i = 0; i < bb; ++i) var += static_cast<double>((blk[i] - mean) * (blk[i] - mean));
            const double sd = std::sqrt(var / static_cast<double>(bb));
            int p25 = 0, p75 = 0;
            {
                uint64_t cum = 0;
                bool got25 = false;
                for (int v = 0; v < 256; ++v) {
                    cum += hist[static_cast<size_t>(v)];
                    // With b = 10 the quartiles are the levels where the running count reaches 25
                    // and 75.
                    if (!got25 && cum >= static_cast<uint64_t>(bb / 4)) {
                        p25 = v;
                        got25 = true;
                    }
                    if (cum >= static_cast<uint64_t>(3 * bb / 4)) {
                        p75 = v;
                        break;
                    }
                }
            }
            // A quiet block needs a deviation above 10 instead of 5. Quartiles 180 and 200 with
            // extremes 150 and 210 make 20 + 60 = 80, which is quiet if topHighlight exceeds 211.
            const bool quiet = p75 - p25 + (mx - mn) < 101 && mx + 1 < topHighlight;
            const bool examine = quiet ? sd > 10 : sd > 5;
            for (int64_t i = 0; i < static_cast<int64_t>(b); ++i)
                for (int64_t j = 0; j < static_cast<int64_t>(b); ++j) {
                    const int64_t r = std::min(y + i, ih - 1), c = std::min(x + j, iw - 1);
                    uint8_t out = 255;
                    if (examine && blk[i * static_cast<int64_t>(b) + j] < mean) {
                        out = 0;
                        bool cen = false;
                        sum += weightOf(r, c, x + j >= iw, &cen);
                        ++countall;
                        if (cen) ++central;
                    }
                    W[r * iw + c] = out;
                }
            // Stops early on ample evidence. A 1000 x 1400 page needs a score of 48000, 28000
            // marks, more than a third of them central, and a block that starts above the lowest
            // two ninths.
            if (examine && sum >= 20 * (iw + ih) && countall >= iw * ih / 50 && y < ih - 2 * h9 &&
                central > countall / 3) {
                WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(1)\n", kSource, __LINE__, __func__);
                return 1;
            }
            if (x + static_cast<int64_t>(b) >= iw) break;
        }
    }
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] sum=%d, countall=%d\n", kSource, __LINE__, static_cast<int>(sum),
                  static_cast<int>(countall));
    // A finished scan asks for less: 24000 on the same page if half the marks are central, or more
    // than 480000 wherever they lie.
    if ((sum >= 10 * (iw + ih) && central >= countall / 2) || sum > 200 * (iw + ih)) return 1;
    return 0;
}

namespace {

// Puts the run along the column in corners[k][0], the run along the row in corners[k][1], and
// returns the sum of the masks of matching corners: top left (1) and bottom right (8) give 9.
int32_t Corners(const uint8_t *image, uint64_t corners[4][2], uint64_t h, uint64_t w, uint8_t v, const char *func) {
    static constexpr const char *kSource = "PGCutCorner";
    int32_t sum = 0;
    const struct {
        uint64_t r, c;
        int dr, dc;
        int mask;
    } cs[4] = {{0, 0, 1, 1, 1}, {0, w - 1, 1, -1, 2}, {h - 1, 0, -1, 1, 4}, {h - 1, w - 1, -1, -1, 8}};
    for (int k = 0; k < 4; ++k) {
        corners[k][0] = corners[k][1] = 0;
        // Tested inside the loop so that the runs are zeroed for an empty page too, and before the
        // wrapped h - 1 or w - 1 could be used.
        if (image == nullptr || w == 0 || h == 0) continue;
        const auto &e = cs[k];
        if (image[e.r * w + e.c] != v) continue;
        uint64_t n = 0;
        // The signed index lets an upward run end at -1 instead of wrapping.
        for (int64_t r = static_cast<int64_t>(e.r); r >= 0 && r < static_cast<int64_t>(h) &&
                                                    image[static_cast<uint64_t>(r) * w + e.c] == v;
             r += e.dr)
            ++n;
        corners[k][0] = n;
        n = 0;
        for (int64_t c = static_cast<int64_t>(e.c); c >= 0 && c < static_cast<int64_t>(w) &&
                                                    image[e.r * w + static_cast<uint64_t>(c)] == v;
             c += e.dc)
            ++n;
        corners[k][1] = n;
        sum += e.mask;
        static constexpr const char *kCornerLogs[4] = {"[%s:%d] Corner A:\n", "[%s:%d] Corner B:\n",
                                                       "[%s:%d] Corner C:\n", "[%s:%d] Corner D:\n"};
        WriteDebugLog(QXLOG_L9, "", "      ", kCornerLogs[k], kSource, __LINE__);
    }
    WriteDebugLog(QXLOG_L9, "", "      ",
                  "Corner[0][%d]= %ld\tCorner[1][%d]= %ld\tCorner[2][%d]= %ld\tCorner[3][%d]= %ld\n", 0,
                  static_cast<long>(corners[0][0]), 0, static_cast<long>(corners[1][0]), 0,
                  static_cast<long>(corners[2][0]), 0, static_cast<long>(corners[3][0]));
    WriteDebugLog(QXLOG_L3, "", "      ", v == 0 ? "<-[%s:%d] %s out(return sum= %d) \n" : "<-[%s:%d] %s out(return sum= %d)\n",
                  kSource, __LINE__, func, sum);
    return sum;
}

}  // namespace

int32_t CutCorner(const uint8_t *image, uint64_t corners[4][2], uint64_t h, uint64_t w) {
    // The match is exact, so a pixel of 254 ends the run.
    return Corners(image, corners, h, w, 255, __func__);
}

int32_t CutCornerBlack(const uint8_t *image, uint64_t corners[4][2], uint64_t h, uint64_t w) {
    return Corners(image, corners, h, w, 0, __func__);
}
