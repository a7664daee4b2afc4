/*
 * BPedges.cpp - third stage of the image analysis: the scanner background
 * around the page painted white in the working image, the border margin,
 * and the edge points (neighbours that differ by more than EdgeDiffTH)
 * collected into the edge-point table and the edge map (row masks from a
 * vector kernel beside its scalar reference), with the symmetry
 * test of the interior histogram that discards evenly noisy pages.
 *
 * Reads outside the working image see white (255), reads outside the paper
 * map see background (0), so that no pass leaves the maps on small pages.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "blankpage/BPLib.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "BPblankmain";

namespace {

#define BPLOG(level, fmt, ...) WriteDebugLog((level), "", "", "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

// A W x H byte map with a fixed value outside.
struct Map {
    uint8_t *p;
    int32_t W, H;
    uint8_t outside;
    int32_t at(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= W || y >= H ? outside : p[static_cast<size_t>(y) * W + x];
    }
    void set(int32_t x, int32_t y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < W && y < H) p[static_cast<size_t>(y) * W + x] = v;
    }
};

uint8_t PaperValue(const BPAnalysis &a, int32_t p, int32_t y) {
    const int32_t V = a.pk.ValleyLevel, P = a.PaperLevel, B = a.BackLevel;
    auto last = [&]() -> uint8_t { return B < P ? (p < V ? 0 : 255) : (p < V ? 255 : 0); };
    if (a.pk.SecondPeakLevel == P) return p < V ? 0 : 255;
    if (P < B) {
        if (B < 128) return p < V ? 255 : 0;
        if (B <= 180 || P < 181) return last();
        return p < V && y >= 20 && y <= a.H - 20 ? 255 : 0;
    }
    if (B < 128) return p < V ? 0 : 255;
    return last();
}

// Row pass of the fill: cursors from both ends of every row.
void RowPass(Map &work, const Map &m) {
    const int32_t W = work.W, H = work.H;
    for (int32_t y = 0; y < H; ++y) {
        if (y == 0 || y == H - 1) {
            for (int32_t x = 0; x < W; ++x) work.set(x, y, 255);
            continue;
        }
        for (int32_t x : {0, 1, W - 2, W - 1}) work.set(x, y, 255);
        bool leftDone = false, rightDone = false;
        for (int32_t x = 0; x < W && !(leftDone && rightDone); ++x) {
            const int32_t r = W - 1 - x;
            if (!leftDone) {
                if (m.at(x, y) == 0 && m.at(x + 1, y) == 0) {
                    work.set(x, y, 255);
                } else if (m.at(2, y) == 255) {
                    leftDone = true;
                } else if (m.at(x - 1, y - 1) == 0 && m.at(x - 1, y) == 0 && m.at(x - 1, y + 1) == 0 &&
                           m.at(x, y) == 0 && m.at(x + 1, y) == 255 &&
                           (m.at(x + 1, y - 1) == 255 || m.at(x + 2, y - 1) == 255 || m.at(x + 2, y) == 255 ||
                            m.at(x + 2, y + 1) == 255 || m.at(x + 1, y + 1) == 255)) {
                    work.set(x, y, 255);
                    leftDone = true;
                }
            }
            if (!rightDone) {
                if (m.at(r, y) == 0 && m.at(r - 1, y) == 0) {
                    work.set(r, y, 255);
                } else if (m.at(W - 3, y) == 255) {
                    rightDone = true;
                } else if (m.at(r + 1, y - 1) == 0 && m.at(r + 1, y) == 0 && m.at(r + 1, y + 1) == 0 &&
                           m.at(r, y) == 0 && m.at(r - 1, y) == 255 &&
                           (m.at(r - 1, y - 1) == 255 || m.at(r - 2, y - 1) == 255 || m.at(r - 2, y) == 255 ||
                            m.at(r - 2, y + 1) == 255 || m.at(r - 1, y + 1) == 255)) {
                    work.set(r, y, 255);
                    rightDone = true;
                }
            }
        }
    }
}

// Column pass of the fill: cursors from both ends of every column.
void ColumnPass(Map &work, const Map &m) {
    const int32_t W = work.W, H = work.H;
    for (int32_t x = 0; x < W; ++x) {
        if (x == 0 || x == W - 1) {
            for (int32_t y = 0; y < H; ++y) work.set(x, y, 255);
            continue;
        }
        for (int32_t y : {0, 1, H - 2, H - 1}) work.set(x, y, 255);
        bool topDone = false, bottomDone = false;
        for (int32_t y = 0; y < H && !(topDone && bottomDone); ++y) {
            const int32_t b = H - 1 - y;
            if (!topDone) {
                if (m.at(x, y) == 0 && m.at(x, y + 1) == 0) {
                    work.set(x, y, 255);
                } else if (m.at(x, 2) == 255) {
                    topDone = true;
                } else if (m.at(x - 1, y - 1) == 0 && m.at(x, y - 1) == 0 && m.at(x + 1, y - 1) == 0 &&
                           m.at(x, y) == 0 && m.at(x, y + 1) == 255 &&
                           (m.at(x + 1, y + 1) == 255 || m.at(x + 1, y + 2) == 255 || m.at(x, y + 2) == 255 ||
                            m.at(x - 1, y + 2) == 255 || m.at(x - 1, y + 1) == 255)) {
                    work.set(x, y, 255);
                    topDone = true;
                }
            }
            if (!bottomDone) {
                if (m.at(x, b) == 0 && m.at(x, b - 1) == 0) {
                    work.set(x, b, 255);
                } else if (m.at(x, H - 3) == 255) {
                    bottomDone = true;
                } else if (m.at(x - 1, b + 1) == 0 && m.at(x, b + 1) == 0 && m.at(x + 1, b + 1) == 0 &&
                           m.at(x, b) == 0 && m.at(x, b - 1) == 255 &&
                           (m.at(x + 1, b - 1) == 255 || m.at(x + 1, b - 2) == 255 || m.at(x, b - 2) == 255 ||
                            m.at(x - 1, b - 2) == 255 || m.at(x - 1, b - 1) == 255)) {
                    work.set(x, b, 255);
                    bottomDone = true;
                }
            }
        }
    }
}

void Strips(Map &work) {
    const int32_t W = work.W, H = work.H;
    if (W <= 34) return;
    auto hasWhite = [&](int32_t y) {
        for (int32_t x = 17; x <= W - 18; ++x)
            if (work.at(x, y) == 255) return true;
        return false;
    };
    int32_t t = 0;
    for (int32_t y = 0; y <= std::min(16, H - 1); ++y)
        if (hasWhite(y)) t = y;
    for (int32_t y = 0; y <= t; ++y)
        for (int32_t x = 0; x < W; ++x) work.set(x, y, 255);
    for (int32_t y = std::max(0, H - 15); y < H; ++y)
        if (hasWhite(y)) {
            for (int32_t yy = y; yy < H; ++yy)
                for (int32_t x = 0; x < W; ++x) work.set(x, yy, 255);
            break;
        }
}

void DarkBandFill(BPAnalysis &a, Map &work, Map &m) {
    const bool ir = a.ir != nullptr;
    const int32_t W = a.W, H = a.H;
    if (a.darkBandTop) {
        const int32_t lim = ir ? a.topStop : a.topStop - 30;
        for (int32_t y = 0; y <= std::min(58, H - 1); ++y)
            for (int32_t x = 0; x < W; ++x) m.set(x, y, work.at(x, y) >= lim ? 255 : 0);
        DebugSaveImage(0, m.p, W, H, W, QX_MODE_GRAY, 50, 50, "blank_BW_by_back.tif");
        const int32_t rows = ir ? H / 2 : std::min(59, H);
        for (int32_t x = 0; x < W; ++x)
            for (int32_t y = 0; y < rows; ++y) {
                if (m.at(x, y) == 255) {
                    work.set(x, y, 255);
                    continue;
                }
                for (int32_t k = 0; k <= 4; ++k) work.set(x, y + k, 255);
                break;
            }
    } else {
        const int32_t lim = ir ? a.bottomStop : a.bottomStop - 30;
        for (int32_t y = std::max(0, H - 59); y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                if (work.at(x, y) < lim)
                    m.set(x, y, 0);
                else if (ir)
                    m.set(x, y, 255);
            }
        DebugSaveImage(0, m.p, W, H, W, QX_MODE_GRAY, 50, 50, "blank_BW_by_back.tif");
        const int32_t stop = ir ? H / 2 : std::max(0, H - 59);
        for (int32_t x = 0; x < W; ++x)
            for (int32_t y = H - 1; y >= stop; --y) {
                if (m.at(x, y) != 0) {
                    work.set(x, y, 255);
                    continue;
                }
                for (int32_t k = 0; k <= 4; ++k) work.set(x, y - k, 255);
                break;
            }
    }
}

// Edge point of a page that is not extreme at (x, y): no white among six
// neighbours, the pixel inside the levels (1 to 254), and it differs by
// more than t from its right neighbour (both inside the levels, the one
// below not white) or else from the one below (likewise).
bool EdgeAt(const Map &m, int32_t x, int32_t y, int32_t t) {
    const bool white6 = m.at(x - 1, y - 1) == 255 || m.at(x, y - 1) == 255 || m.at(x + 1, y - 1) == 255 ||
                        m.at(x - 1, y) == 255 || m.at(x - 1, y + 1) == 255 || m.at(x + 1, y + 1) == 255;
    if (white6) return false;
    const int32_t p = m.at(x, y), q = m.at(x + 1, y), s = m.at(x, y + 1);
    if (p < 1 || p > 254) return false;
    if (q >= 1 && q <= 254 && s != 255 && std::abs(p - q) > t) return true;
    return s >= 1 && s <= 254 && q != 255 && std::abs(p - s) > t;
}

}  // namespace

void bpEdgeRowMasksScalar(const uint8_t *work, int32_t W, int32_t y, int32_t x0, int32_t from, int32_t x1, int32_t T,
                          bool extremes, uint32_t *first, uint32_t *second) {
    // Rows y - 1 and y + 1 and columns from - 1 to x1 lie inside the image,
    // so the map's outside value is never read.
    const Map m{const_cast<uint8_t *>(work), W, y + 2, 255};
    for (int32_t x = from; x < x1; ++x) {
        const size_t b = static_cast<size_t>(x - x0) / 32;
        const uint32_t bit = 1u << ((x - x0) % 32);
        if ((x - x0) % 32 == 0 || x == from) {
            // A block is started whole, or from its first pixel asked for.
            const uint32_t keep = (x - x0) % 32 == 0 ? 0u : bit - 1;
            first[b] &= keep;
            second[b] &= keep;
        }
        const int32_t p = m.at(x, y), q = m.at(x + 1, y), s = m.at(x, y + 1);
        if (extremes) {
            if (std::abs(p - q) > T) first[b] |= bit;
            if (std::abs(p - s) > T) second[b] |= bit;
        } else if (EdgeAt(m, x, y, T)) {
            first[b] |= bit;
        }
    }
}

void bpEdgeRowMasks(const uint8_t *work, int32_t W, int32_t y, int32_t x0, int32_t x1, int32_t T, bool extremes,
                    uint32_t *first, uint32_t *second, bool vectors) {
    int32_t x = x0;
    if (vectors) x = bpEdgeRowMasksAvx2(work, W, y, x0, x1, T, extremes, first, second);
    bpEdgeRowMasksScalar(work, W, y, x0, x, x1, T, extremes, first, second);
}

int bpFillBackground(BPAnalysis &a) {
    const int32_t W = a.W, H = a.H;
    QXBlock paper(qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H)));
    if (!paper.ok()) return 2;
    Map m{paper.get(), W, H, 0};
    Map work{a.work, W, H, 255};
    const int64_t n = static_cast<int64_t>(W) * H;
    // The paper value depends on the row only through the 20-row bands at
    // the top and bottom: one table for them and one for the rows between.
    std::array<uint8_t, 256> edgeRows{}, innerRows{};
    for (int32_t v = 0; v < 256; ++v) {
        edgeRows[static_cast<size_t>(v)] = PaperValue(a, v, 0);
        innerRows[static_cast<size_t>(v)] = PaperValue(a, v, 20);
    }
    for (int32_t y = 0; y < H; ++y) {
        const auto &lut = y >= 20 && y <= H - 20 ? innerRows : edgeRows;
        const int64_t row = static_cast<int64_t>(y) * W, end = std::min<int64_t>(row + W, n - 1);
        for (int64_t i = row; i < end; ++i) m.p[i] = lut[a.work[i]];
    }
    if (a.darkBand) {
        DarkBandFill(a, work, m);
        DebugSaveImage(0, a.work, W, H, W, QX_MODE_GRAY, 50, 50, "blank_fill_white_background.tif");
        return kBPContinue;
    }
    DebugSaveImage(0, m.p, W, H, W, QX_MODE_GRAY, 50, 50, "blank_BW_by_back.tif");
    int32_t rowChanges = 0, colChanges = 0;
    for (int32_t x = 0; x + 1 < W; ++x) rowChanges += m.at(x, H / 2) != m.at(x + 1, H / 2);
    for (int32_t y = 0; y + 1 < H; ++y) colChanges += m.at(W / 2, y) != m.at(W / 2, y + 1);
    if (rowChanges >= 3 || colChanges >= 3) return kBPContinue;
    QXBlock second(qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H)));
    if (!second.ok()) return 2;
    BinaryErode3x3(m.p, W, H, second.get(), W, H, 0);
    BinaryDilate3x3(second.get(), W, H, m.p, W, H, 0);
    BinaryDilate3x3(m.p, W, H, second.get(), W, H, 0);
    BinaryDilate3x3(second.get(), W, H, m.p, W, H, 0);
    second.reset();
    RowPass(work, m);
    DebugSaveImage(0, a.work, W, H, W, QX_MODE_GRAY, 50, 50, "blank_fill.tif");
    ColumnPass(work, m);
    DebugSaveImage(0, a.work, W, H, W, QX_MODE_GRAY, 50, 50, "blank_fill2.tif");
    paper.reset();
    Strips(work);
    DebugSaveImage(0, a.work, W, H, W, QX_MODE_GRAY, 50, 50, "blank_fill3.tif");
    return kBPContinue;
}

int32_t bpMargin(const uint8_t *work, int32_t W, int32_t H, int32_t numOfPeak, int32_t firstPeakLevel,
                 int32_t background) {
    const int32_t wide = std::min(static_cast<int32_t>(std::max(W, H) / 25.0), 19);
    if (numOfPeak != 1) return wide;
    if (background < 91) return 9;
    // Means of four 5 x 5 blocks over the pixels present.
    auto mean = [&](int32_t x0, int32_t y0) {
        int64_t sum = 0, n = 0;
        for (int32_t y = y0; y < y0 + 5; ++y)
            for (int32_t x = x0; x < x0 + 5; ++x)
                if (x >= 0 && y >= 0 && x < W && y < H) {
                    sum += work[static_cast<size_t>(y) * W + x];
                    ++n;
                }
        return n ? static_cast<int32_t>(static_cast<double>(sum) / static_cast<double>(n)) : 255;
    };
    const int32_t m[4] = {mean(W / 2 + 5, 0), mean(W / 2 + 5, H - 5), mean(0, H / 2), mean(W - 5, H / 2)};
    bool near[4];
    int nears = 0;
    for (int i = 0; i < 4; ++i) nears += near[i] = std::abs(m[i] - firstPeakLevel) < 11;
    auto agree3 = [&](int i, int j, int k) {
        return std::abs(m[i] - m[j]) <= 9 && std::abs(m[i] - m[k]) <= 9 && std::abs(m[j] - m[k]) <= 9;
    };
    if (nears == 4) return 9;
    if (nears == 1) {
        int o[3], n = 0;
        for (int i = 0; i < 4; ++i)
            if (!near[i]) o[n++] = i;
        if (agree3(o[0], o[1], o[2])) return 9;
    }
    if (nears == 0 && (agree3(0, 1, 2) || agree3(0, 1, 3) || agree3(0, 2, 3) || agree3(1, 2, 3))) return 9;
    return wide;
}

int bpEdgePoints(BPAnalysis &a) {
    const int32_t W = a.W, H = a.H, mg = a.margin, T = a.s.EdgeDiffTH;
    int32_t *h = a.hist;
    int32_t peakBin = 0;
    for (int i = 1; i < 256; ++i)
        if (h[i] > h[peakBin]) peakBin = i;
    a.histPeakBin = peakBin;
    for (int i = 0; i < 256; ++i) h[i] = 0;
    const Map work{a.work, W, H, 255};
    const int64_t n = static_cast<int64_t>(W) * H;
    const uint64_t maxPoints = static_cast<uint64_t>(a.s.MaxEdgePoints);
    a.NumInfo = 0;
    auto store = [&](int32_t x, int32_t y, int64_t k) {
        if (a.NumInfo <= maxPoints) {
            int32_t *rec = a.edges + 7 * a.NumInfo;
            rec[1] = x;
            rec[2] = y;
            a.edgeMap[k] = 0;
        }
        ++a.NumInfo;
    };
    // Only the interior, `mg` pixels in from every side, is scanned, row by
    // row. With a margin of a pixel or more every neighbour read lies inside
    // the image: the rows' edge points come as masks (bpEdgeRowMasks). A
    // page too small for a margin reads white outside as the map says. The
    // last pixel of the image is never an edge point.
    std::fill(a.edgeMap, a.edgeMap + n, uint8_t{255});
    // Counted in a local table and with the mode read once: stores into
    // the analysis' own table could alias its other fields and force them
    // to be read again at every pixel.
    std::array<int32_t, 256> counts{};
    const bool extremes = a.extremes;
    if (mg >= 1) {
        const int32_t x0 = mg, x1 = W - mg;
        const size_t blocks = x1 > x0 ? (static_cast<size_t>(x1 - x0) + 31) / 32 : 0;
        // Every word is written before it is read.
        QXBlock masks(qxMulSize(blocks, 2, sizeof(uint32_t)), QXBlock::kInternal, QXBlock::kUnfilled);
        if (!masks.ok()) return 2;
        uint32_t *first = masks.get<uint32_t>(), *second = first + blocks;
        const bool vectors = qxCpuHas(QXCpu::AVX2);
        for (int32_t y = mg; y < H - mg && x1 > x0; ++y) {
            const uint8_t *row = a.work + static_cast<size_t>(y) * W;
            for (int32_t x = x0; x < x1; ++x) ++counts[row[x]];
            bpEdgeRowMasks(a.work, W, y, x0, x1, T, extremes, first, second, vectors);
            for (size_t b = 0; b < blocks; ++b) {
                // In the order of the pixels; a pixel of an extreme page
                // can be stored twice, across and then downward.
                for (uint32_t any = first[b] | second[b]; any != 0; any &= any - 1) {
                    const int bit = __builtin_ctz(any);
                    const int32_t x = x0 + static_cast<int32_t>(32 * b) + bit;
                    const int64_t k = static_cast<int64_t>(y) * W + x;
                    if ((first[b] >> bit) & 1u) store(x, y, k);
                    if ((second[b] >> bit) & 1u) store(x, y, k);
                }
            }
        }
    } else {
        for (int32_t y = mg; y < H - mg; ++y) {
            const int64_t row = static_cast<int64_t>(y) * W;
            for (int32_t x = mg; x < W - mg; ++x) {
                const int64_t k = row + x;
                if (k + 1 >= n) break;
                const int32_t p = a.work[k], q = work.at(x + 1, y), s = work.at(x, y + 1);
                ++counts[static_cast<size_t>(p)];
                if (extremes) {
                    if (std::abs(p - q) > T) store(x, y, k);
                    if (std::abs(p - s) > T) store(x, y, k);
                    continue;
                }
                if (EdgeAt(work, x, y, T)) store(x, y, k);
            }
        }
    }
    std::copy(counts.begin(), counts.end(), h);
    // Single-bin spikes of the interior histogram.
    const BPPeaks &pk = a.pk;
    for (int i = 1; i <= 254; ++i) {
        const int32_t prev = h[i - 1], next = h[i + 1];
        if (pk.SecondPeakLevel != 0 && i != pk.FirstPeakLevel && i != pk.SecondPeakLevel && h[i] > prev &&
            h[i] > next && prev > 50 && next > 50)
            h[i] = (prev + next) / 2;
    }
    BPLOG(1, "NumInfo = %d\n", static_cast<int>(a.NumInfo));
    int32_t isSymmetry = 0, temp = (h[253] + h[255]) / 2;
    if (a.NumInfo >= maxPoints && !a.extremes && a.threshold <= 60.0) {
        int32_t right = 0, left = 0;
        CheckHistogramPeakWidth(h, static_cast<int32_t>(std::min<uint64_t>(a.NumInfo, INT32_MAX)), &isSymmetry,
                                &right, &left);
        int64_t tail = 0;
        if (a.PaperLevel >= 129) {
            const int32_t R = peakBin >= 128 ? peakBin : a.PaperLevel;
            const int32_t d = R - left;
            const int32_t end = d >= 11 ? d - 11 : (d >= 1 && d <= 9) ? d - 1 : -1;
            for (int i = 0; i <= end; ++i) tail += h[i];
        } else {
            const int32_t d = peakBin - right;
            const int32_t from = d < 246 ? std::max(d + 10, 0) : d <= 255 ? d : 256;
            for (int i = from; i < 256; ++i) tail += h[i];
        }
        const int32_t D = std::abs(right - left);
        const bool widths = right != 0 && left != 0;
        if (isSymmetry == 1) {
            if ((tail < 30 || (tail < 50 && D <= 16)) && widths) a.NumInfo = 0;
        } else if (tail < 30) {
            if (D <= 16 && widths) a.NumInfo = 0;
            else if (a.ir == nullptr && D <= 20 && widths && a.NumInfo > 8000) a.NumInfo = 0;
        }
        temp = static_cast<int32_t>(tail);
    }
    BPLOG(1, "IsSymmetry = %d\n", isSymmetry);
    BPLOG(1, "Temp = %d\n", temp);
    BPLOG(1, "NumInfo = %d\n", static_cast<int>(a.NumInfo));
    DebugSaveImage(0, a.edgeMap, W, H, W, QX_MODE_GRAY, 200, 200, "blank_Info.tif");
    WriteDebugLog(QXLOG_TIME, "", "", "nMaxHistIndex = %ld\t\n", static_cast<long>(a.pk.nMaxHistIndex));
    return kBPContinue;
}
