/*
 * BPstatistics.cpp - G4 size estimates of a page: statistics2 (estimated
 * size against the caller's reference size) and statistics (count of a
 * block-cleaned gray copy against fixed limits).
 *
 * Both turn the page into a 0/1 matrix (1 black) and add up the code lengths
 * a T.6 coder would emit, line by line. statistics2 reads its matrix straight
 * from the page (a level below TH_Bin, or a clear bit, is black), so that a
 * page costs one pass for the histogram and one for the count. The lengths come from the G4
 * encoder's own mode rules and run tables (G4CountLineBits); this file only
 * turns matrix rows into lists of changing elements. statistics2 stops as
 * soon as the estimate passes the reference size, so a busy page costs only
 * the lines down to that point. Gray rows are turned into changing elements
 * by a vector kernel beside its scalar loop (BPstatistics_avx2.cpp).
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blankpage/BPLib.h"
#include "core/QXBlock.h"
#include "g4/g4.h"

static constexpr const char kLogSource[] = "BPstatistics";

namespace {

constexpr const char kPrefix[] = "      ";

#define BPLOG(level, fmt, ...) \
    WriteDebugLog((level), "", kPrefix, "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

// Changing elements of a 0/1 row (1 black), then three copies of w.
void RowChanges(const int32_t *row, int32_t w, int32_t *out) {
    size_t n = 0;
    int32_t prev = 0;
    for (int32_t x = 0; x < w; ++x) {
        const int32_t v = row[x] != 0;
        if (v != prev) out[n++] = x;
        prev = v;
    }
    out[n] = out[n + 1] = out[n + 2] = w;
}

int ByteAt128(const uint8_t *p, size_t bytes) { return bytes > 128 ? p[128] : 0; }

uint64_t ElapsedMs(uint64_t start) {
    uint64_t now = 0;
    GetTickCountMs(&now);
    return now >= start ? now - start : 0;
}

}  // namespace

namespace {

// The line-by-line count over rows whose changing elements `changes(y, out)`
// writes (three copies of w after them).
template <typename Changes>
uint64_t CountRows(int32_t w, int32_t h, bool firstLine, const void *stopRef, bool *stopped, Changes changes) {
    if (stopped) *stopped = false;
    if (w < 1 || h < 1) return 0;
    const size_t listLen = static_cast<size_t>(w) + 4;
    QXBlock lists(qxMulSize(listLen, 2, sizeof(int32_t)));
    if (!lists.ok()) return UINT64_MAX;
    int32_t *cur = lists.get<int32_t>();
    int32_t *ref = cur + listLen;
    uint64_t bits = 0;
    changes(0, cur);
    if (firstLine) bits += G4CountLineBits(cur, nullptr, w);
    for (int32_t y = 1; y < h; ++y) {
        uint32_t limit = 0;
        if (stopRef) memcpy(&limit, stopRef, sizeof limit);   // a packed record field, read after every line
        if (stopRef && bits / 8 + 187 > limit) {
            if (stopped) *stopped = true;
            break;
        }
        int32_t *t = ref;
        ref = cur;
        cur = t;
        changes(y, cur);
        bits += G4CountLineBits(cur, ref, w);
    }
    return bits;
}

// Changing elements of a row given by black(x).
template <typename Black>
void ChangesOf(int32_t w, int32_t *out, Black black) {
    size_t n = 0;
    bool prev = false;
    for (int32_t x = 0; x < w; ++x) {
        const bool v = black(x);
        if (v != prev) out[n++] = x;
        prev = v;
    }
    out[n] = out[n + 1] = out[n + 2] = w;
}

}  // namespace

// Changing elements of a gray row, black below th, then three copies of w;
// the vector kernel finds them 32 pixels at a time from a mask of black
// pixels, the scalar loop beside it does the rest.
void bpGrayRowChanges(const uint8_t *row, int32_t w, int32_t th, int32_t *out) {
    size_t n = 0;
    bool prev = false;
    int32_t x = 0;
    if (qxCpuHas(QXCpu::AVX2) && th >= 1 && th <= 255)
        x = bpGrayRowChangesAvx2(row, w, static_cast<uint8_t>(th), out, &n, &prev);
    for (; x < w; ++x) {
        const bool v = row[x] < th;
        if (v != prev) out[n++] = x;
        prev = v;
    }
    out[n] = out[n + 1] = out[n + 2] = w;
}

// The level histogram of statistics2 and its peak: the level from 31 to 254
// that first reaches the highest count while the pixels are counted from
// the last one back. Eight partial histograms break the chain of increments
// of one level; the peak is the level of the highest final count, and when
// levels tie there, a scan from the front finds which one got there first.
int32_t bpLevelHistogram(const uint8_t *p, size_t bytes, int32_t *hist) {
    // The counts do not depend on the order, only the peak does (below).
    std::array<std::array<int32_t, 256>, 8> part{};
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t q;
        memcpy(&q, p + i, sizeof q);
        for (size_t k = 0; k < 8; ++k) ++part[k][(q >> (8 * k)) & 0xFF];
    }
    for (; i < bytes; ++i) ++part[0][p[i]];
    int32_t best = 0, ties = 0;
    for (int v = 0; v < 256; ++v) {
        hist[v] = 0;
        for (const auto &h : part) hist[v] += h[static_cast<size_t>(v)];
        if (v < 31 || v == 255 || hist[v] == 0) continue;
        if (hist[v] > best) best = hist[v], ties = 1;
        else if (hist[v] == best) ++ties;
    }
    if (best == 0) return 0;
    if (ties == 1) {
        for (int v = 31; v < 255; ++v)
            if (hist[v] == best) return v;
    }
    // Counted from the back, a level reaches its total at its first byte
    // from the front: of the tied levels, the one whose first byte comes
    // last got there first. A scan from the front stops once it has met
    // them all.
    std::array<bool, 256> tied{};
    for (int v = 31; v < 255; ++v) tied[static_cast<size_t>(v)] = hist[v] == best;
    int32_t last = 0;
    for (size_t k = 0; k < bytes && ties > 0; ++k) {
        const uint8_t v = p[k];
        if (!tied[v]) continue;
        tied[v] = false;
        last = v;
        --ties;
    }
    return last;
}

uint64_t bpG4CountMatrix(const int32_t *matrix, int32_t w, int32_t h, bool firstLine, const void *stopRef,
                         bool *stopped) {
    if (stopped) *stopped = false;
    if (matrix == nullptr) return 0;
    return CountRows(w, h, firstLine, stopRef, stopped, [&](int32_t y, int32_t *out) {
        RowChanges(matrix + static_cast<size_t>(y) * static_cast<size_t>(w), w, out);
    });
}

int32_t bpStatisticsThreshold(const int32_t *hist, int32_t peak) {
    int32_t foot = -1;
    if (peak >= 2) {
        const int64_t limit = static_cast<int64_t>(hist[peak] * 0.15);
        for (int32_t v = peak; v >= 2; --v) {
            const int64_t d1 = std::llabs(static_cast<int64_t>(hist[v]) - hist[v - 1]);
            const int64_t d2 = std::llabs(static_cast<int64_t>(hist[v - 1]) - hist[v - 2]);
            if (d1 - d2 >= -199 && d1 - d2 <= 199 && hist[v] < limit) {
                foot = v;
                break;
            }
        }
    }
    int32_t th;
    if (foot >= 31)
        th = foot;
    else if (peak >= 31 && peak <= 60)
        th = peak - 10;
    else
        th = foot >= 0 ? foot : 0;
    if (th == 0 || th > 128) th = 128;
    return th;
}

int statistics2(const uint8_t *output, int64_t *w, int64_t *h, int resolution, uint16_t mode, const NIDATA *pNi) {
    uint64_t start = 0;
    GetTickCountMs(&start);
    if (output == nullptr || w == nullptr || h == nullptr || pNi == nullptr) return 0;
    const int32_t W = static_cast<int32_t>(*w), H = static_cast<int32_t>(*h);
    BPLOG(3, "->%s in\n", __func__);
    const size_t cw = W > 0 ? static_cast<size_t>(W) : 0, ch = H > 0 ? static_cast<size_t>(H) : 0;
    const size_t bytes = cw * ch;
    BPLOG(6, "output[128]=%d\n%26sw=%ld\n%26sh=%ld\n%22s    resolution=%d\n%26smode=%d,BytesPerLine=%d\n",
          ByteAt128(output, mode == 1 ? 0 : bytes), kPrefix, static_cast<long>(W), kPrefix, static_cast<long>(H),
          kPrefix, resolution, kPrefix, mode, static_cast<int>(pNi->InImage.BytesPerLine));
    // The 0/1 matrix is read straight from the page: a level below TH_Bin is
    // black (1-bit pages: a clear bit, as level 0 against TH_Bin 128).
    const size_t stride = mode == 1 ? std::max<size_t>(pNi->InImage.BytesPerLine, (cw + 7) / 8) : cw;
    int32_t th = 128;
    if (mode != 1) {
        if (mode == 2) DebugSaveImage(0, output, W, H, W, QX_MODE_GRAY, resolution, resolution, "BP_output.tif");
        // Counted from the last pixel back; the peak moves only on a strictly
        // higher count, so a tie keeps the level that got there first.
        int32_t hist[256] = {};
        const int32_t peak = bpLevelHistogram(output, bytes, hist);
        th = bpStatisticsThreshold(hist, peak);
    }
    auto black = [&](size_t y, size_t x) {
        if (mode == 1) return ((output[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1) == 0;
        return output[y * stride + x] < th;
    };
    if ((nDebugLevel & QXDBG_IMAGE) != 0 && bytes > 0) {
        QXBlock img(bytes);
        if (img.ok()) {
            for (size_t y = 0; y < ch; ++y)
                for (size_t x = 0; x < cw; ++x)
                    img.get()[y * cw + x] = mode == 1 ? (black(y, x) ? 0 : 255) : output[y * cw + x];
            DebugSaveImage(0, img.get(), W, H, W, QX_MODE_GRAY, resolution, resolution, "BP_BinaryImg.tif");
            for (size_t y = 0; y < ch; ++y)
                for (size_t x = 0; x < cw; ++x) img.get()[y * cw + x] = black(y, x) ? 1 : 0;
            DebugSaveImage(0, img.get(), W, H, W, QX_MODE_GRAY, resolution, resolution, "BP_BinaryImg2.tif");
        }
    }
    WriteDebugLog(1, "", "", "====================> TH_Bin =%d \n", th);

    const uint32_t ref = pNi->OutImage.RefBlankSize;
    uint64_t g4Code = 0;
    uint32_t size;
    if (H < 1 || W < 1) {
        size = 190;
    } else if (ref < 187) {
        size = 190;
        WriteDebugLog(1, "", "", "pNi->OutImage.RefBlankSize =%d \n", static_cast<int>(ref));
        WriteDebugLog(1, "", "", "Stop to Count Size!====================> g4Code/8 =%d , g4Code/8 + 187 = %d\n", 0,
                      187);
    } else {
        bool stopped = false;
        g4Code = CountRows(W, H, true, &pNi->OutImage.RefBlankSize, &stopped, [&](int32_t y, int32_t *out) {
            if (mode != 1) bpGrayRowChanges(output + static_cast<size_t>(y) * stride, W, th, out);
            else ChangesOf(W, out, [&](int32_t x) { return black(static_cast<size_t>(y), static_cast<size_t>(x)); });
        });
        if (g4Code == UINT64_MAX) return 2;
        if (stopped) {
            WriteDebugLog(1, "", "", "pNi->OutImage.RefBlankSize =%d \n", static_cast<int>(ref));
            WriteDebugLog(1, "", "", "Stop to Count Size!====================> g4Code/8 =%d , g4Code/8 + 187 = %d\n",
                          static_cast<int>(g4Code / 8), static_cast<int>(g4Code / 8 + 187));
        }
        g4Code += 24;
        const uint64_t est = g4Code / 8 + 187;
        size = est > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(est);
    }
    BPLOG(9, "a1=%d,a2=%d,b1=%d,b2=%d,g4Code=%d\n", -1, -1, -1, -1, static_cast<int>(g4Code));
    const bool blank = size < pNi->OutImage.RefBlankSize;
    WriteDebugLog(1, "", "", "pNi->OutImage.RefBlankSize =%d \n", static_cast<int>(pNi->OutImage.RefBlankSize));
    WriteDebugLog(1, "", "", "====================> g4Code/8 =%d , g4Code/8 + 187 = %d\n",
                  static_cast<int>(g4Code / 8), static_cast<int>(size));
    if (blank) {
        WriteDebugLog(1, "", "", "<-[%s:%d] %s G4 out (It is Blank)\n", kLogSource, __LINE__, __func__);
        WriteDebugLog(1, "BlankPage_G4Size.log", "",
                      "G4Size =\t%d\tpNi->OutImage.RefBlankSize =\t%d\t(It is Blank)\t\n", static_cast<int>(size),
                      static_cast<int>(pNi->OutImage.RefBlankSize));
    } else {
        WriteDebugLog(1, "", "", "<-[%s:%d] %s G4 out (It is not Blank)\n", kLogSource, __LINE__, __func__);
        WriteDebugLog(1, "BlankPage_G4Size.log", "",
                      "G4Size =\t%d\tpNi->OutImage.RefBlankSize =\t%d\t(It is NOT Blank)\t\n", static_cast<int>(size),
                      static_cast<int>(pNi->OutImage.RefBlankSize));
    }
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", static_cast<long>(ElapsedMs(start)));
    return blank ? 1 : 0;
}

namespace {

// Block cleaning of a gray page into the 0/1 matrix (1 black).
void CleanBlocks(const uint8_t *page, int32_t w, int32_t h, int32_t *m, int32_t *block) {
    const int32_t side = std::min(w, h) < 1001 ? 10 : std::min(w, h) / 150;
    const int32_t n = side * side;
    const double spread2 = bpGroundLevel < 160 ? 10.0 : 20.0;
    const size_t W = static_cast<size_t>(w);
    for (int32_t by = 0; by < h; by += side) {
        if (by == h - 1) {
            for (int32_t x = 0; x < w; ++x) m[static_cast<size_t>(by) * W + static_cast<size_t>(x)] = 0;
            continue;
        }
        for (int32_t bx = 0; bx < w; bx += side) {
            int64_t sum = 0, sum2 = 0;
            int32_t lo = 255, hi = 0, hist[256] = {};
            int32_t k = 0;
            for (int32_t dy = 0; dy < side; ++dy) {
                const size_t y = static_cast<size_t>(std::min(by + dy, h - 1));
                for (int32_t dx = 0; dx < side; ++dx) {
                    const size_t x = static_cast<size_t>(std::min(bx + dx, w - 1));
                    const int32_t v = page[y * W + x];
                    block[k++] = v;
                    sum += v;
                    sum2 += static_cast<int64_t>(v) * v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    ++hist[v];
                }
            }
            const int64_t mean = sum / n;
            const double var = (static_cast<double>(sum2) + static_cast<double>(mean * mean) * n -
                                2.0 * static_cast<double>(mean) * static_cast<double>(sum)) /
                               n;
            const double s = std::sqrt(var > 0 ? var : 0.0);
            int32_t q1 = 0, q3 = 0;
            {
                int32_t cum = 0;
                bool have1 = false;
                for (int32_t L = 0; L < 256; ++L) {
                    cum += hist[L];
                    if (!have1 && cum >= n / 4) {
                        q1 = L;
                        have1 = true;
                    }
                    if (cum >= 3 * n / 4) {
                        q3 = L;
                        break;
                    }
                }
            }
            const bool binarise = (hi + (q3 - q1) - lo > 200 && s > 10.0) || (s > spread2 && mean < 200);
            const int64_t t = q3 - q1 < 50 ? mean - 19 : mean - 9;
            k = 0;
            for (int32_t dy = 0; dy < side; ++dy) {
                for (int32_t dx = 0; dx < side; ++dx, ++k) {
                    const int32_t y = by + dy, x = bx + dx;
                    if (y >= h || x >= w) continue;
                    m[static_cast<size_t>(y) * W + static_cast<size_t>(x)] = binarise && block[k] < t ? 1 : 0;
                }
            }
        }
    }
}

}  // namespace

int statistics(const uint8_t *output, int64_t *w, int64_t *h, int resolution, uint16_t mode) {
    uint64_t start = 0;
    GetTickCountMs(&start);
    if (output == nullptr || w == nullptr || h == nullptr) return 0;
    const int32_t W = static_cast<int32_t>(*w), H = static_cast<int32_t>(*h);
    BPLOG(3, "->%s in\n", __func__);
    const size_t cw = W > 0 ? static_cast<size_t>(W) : 0, ch = H > 0 ? static_cast<size_t>(H) : 0;
    BPLOG(6, "output[128]=%d\n%26sw=%ld\n%26sh=%ld\n%22s    resolution=%d\n%26smode=%d\n",
          ByteAt128(output, mode == 1 ? cw * ch / 8 : cw * ch), kPrefix, static_cast<long>(W), kPrefix,
          static_cast<long>(H), kPrefix, resolution, kPrefix, mode);
    QXBlock matrix(qxMulSize(cw, ch, sizeof(int32_t)));
    const int32_t side = std::min(W, H) < 1001 ? 10 : std::min(W, H) / 150;
    QXBlock block(qxMulSize(static_cast<size_t>(side > 0 ? side : 1), static_cast<size_t>(side > 0 ? side : 1),
                            sizeof(int32_t)));
    if (!matrix.ok() || !block.ok()) {
        BPLOG(3, "<-%s out(OutofMemory)\n", __func__);
        return 2;
    }
    int32_t *m = matrix.get<int32_t>();
    if (mode == 1) {
        // A stream of bits, rows back to back, 1 white.
        for (size_t i = 0; i < cw * ch; ++i) m[i] = (output[i >> 3] >> (7 - (i & 7))) & 1 ? 0 : 1;
    } else if (cw > 0 && ch > 0) {
        CleanBlocks(output, W, H, m, block.get<int32_t>());
    }
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", static_cast<long>(ElapsedMs(start)));
    const uint64_t counted = bpG4CountMatrix(m, W, H, false, nullptr, nullptr);
    if (counted == UINT64_MAX) return 2;
    const uint32_t c = counted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(counted);
    bool blank;
    if (W <= 500 && H <= 500)
        blank = c < static_cast<uint64_t>(cw * ch / 10);
    else if (W < 1000 && H < 1000)
        blank = c < 16384;
    else
        blank = c < 24576;
    BPLOG(9, "a1=%d,a2=%d,b1=%d,b2=%d,g4Code=%d\n", -1, -1, -1, -1, static_cast<int>(c));
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", static_cast<long>(ElapsedMs(start)));
    BPLOG(3, "<-%s out\n", __func__);
    return blank ? 1 : 0;
}

int DoG4Coding(const uint8_t *const *rows, int32_t w, int32_t h, uint64_t refBits) {
    if (rows == nullptr || w < 1 || h < 1) return 0;
    QXBlock matrix(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h), sizeof(int32_t)));
    if (!matrix.ok()) return 0;
    int32_t *m = matrix.get<int32_t>();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            m[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = rows[y][x] ? 1 : 0;
    const uint64_t total = bpG4CountMatrix(m, w, h, true, nullptr, nullptr);
    if (total == UINT64_MAX) return 0;
    BPLOG(9, "TolCodeNum=%d\n", static_cast<int>(total));
    return total < refBits ? 1 : 0;
}
