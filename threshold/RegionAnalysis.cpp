/*
 * RegionAnalysis.cpp - padded gray page, reduced image and paper histogram of
 * the region-classifying threshold.
 *
 * RegionAnalysis runs right after the paper-area detection. For a colour page
 * with the automatic colour filter it first looks for one colour channel that
 * separates ink from paper better than the luminance (sampled histograms of
 * the paper area, peak search per channel); a chosen channel raises the
 * dynamic level by 5. It then writes the padded page (pBuffer: every row with
 * m copies of its first and last value at its ends) and the reduced padded
 * image (pThumbnail: f x f block means, padded the same way), measures the
 * mean and histogram of the paper inside the paper rectangle (the background
 * band at the row ends left out), and PaperHistogramLevels derives from that
 * histogram the background threshold byte absBlack, the paper limit (ninth
 * peak-end entry) and the division level (tenth entry).
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

struct Pixels {
    int bytes;    // 1, 3 or 4
    int offset;   // 1 for ARGB
    int64_t bpl;
};

Pixels PixelsOf(const NIDATA *pNi) {
    Pixels p{};
    const int bits = pNi->InImage.BitsPerPixel;
    p.bytes = bits < 24 ? 1 : bits == 24 ? 3 : 4;
    p.offset = (p.bytes == 4 && (pNi->InImage.ScanMode & 0x10)) ? 1 : 0;
    p.bpl = pNi->InImage.BytesPerLine;
    return p;
}

// Values of one source row: the byte of the channel (1 to 3), or luminance.
void RowValues(const uint8_t *src, uint8_t *out, int64_t W, const Pixels &px, int32_t channel) {
    if (px.bytes == 1) {
        memcpy(out, src, static_cast<size_t>(W));
        return;
    }
    const uint8_t *s = src + px.offset;
    const int filter = channel >= 1 && channel <= 3 ? channel : 0;
    // The block engine's colour kernel does the first pixels (the same
    // channel byte or luminance), the loops below the rest.
    const int64_t done =
        qxCpuHas(QXCpu::SSSE3) ? GrayRowSsse3(s, out, W, px.bytes, W * px.bytes - px.offset, filter) : 0;
    if (filter != 0) {
        for (int64_t x = done; x < W; ++x) out[x] = s[x * px.bytes + channel - 1];
    } else {
        for (int64_t x = done; x < W; ++x) {
            const uint8_t *p = s + x * px.bytes;
            out[x] = static_cast<uint8_t>((3u * p[0] + 6u * p[1] + p[2]) / 10u);
        }
    }
}

// Cell means of one band of f rows: the sums of f neighbouring column sums,
// Wr of them, divided by f * f (a constant divisor for the usual factors,
// which the compiler turns into a multiplication). The totals are those of
// adding f x f pixels cell by cell.
template <int F>
void CellMeansOf(const uint32_t *colSums, int64_t Wr, int f, uint8_t *out) {
    const int n = F > 0 ? F : f;
    const uint32_t area = F > 0 ? static_cast<uint32_t>(F * F) : static_cast<uint32_t>(f * f);
    for (int64_t c = 0; c < Wr; ++c) {
        uint32_t s = 0;
        // Unrolled whole for the constant factors.
#pragma GCC unroll 6
        for (int j = 0; j < n; ++j) s += colSums[c * n + j];
        out[c] = static_cast<uint8_t>(s / area);
    }
}

void CellMeans(const uint32_t *colSums, int64_t Wr, int f, uint8_t *out) {
    switch (f) {
    case 2: CellMeansOf<2>(colSums, Wr, f, out); break;
    case 3: CellMeansOf<3>(colSums, Wr, f, out); break;
    case 4: CellMeansOf<4>(colSums, Wr, f, out); break;
    case 6: CellMeansOf<6>(colSums, Wr, f, out); break;
    default: CellMeansOf<0>(colSums, Wr, f, out); break;
    }
}

// Pads a row of n values in place: m copies of the first and last value.
inline void PadRow(uint8_t *row, int64_t n, int32_t m) {
    if (n <= 0) return;
    memset(row, row[m], static_cast<size_t>(m));
    memset(row + m + n, row[m + n - 1], static_cast<size_t>(m));
}

}  // namespace

void PadImage(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pCopy, int64_t H, int64_t W, int32_t m, const NIDATA *pNi,
              int32_t channel) {
    const Pixels px = PixelsOf(pNi);
    const int64_t P = W + 2 * m;
    for (int64_t y = 0; y < H; ++y) {
        uint8_t *row = pPage + y * P;
        RowValues(pSrc + y * px.bpl, row + m, W, px, channel);
        PadRow(row, W, m);
        if (pCopy) memcpy(pCopy + y * P, row, static_cast<size_t>(P));
    }
}

bool ReduceImageN(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X, int32_t f) {
    (void)X;
    if (f < 1) return true;
    const Pixels px = PixelsOf(pNi);
    const int64_t P = W + 2 * m;
    const int64_t Wr = W / f;
    // The rows of a band of f rows go into column sums (SlideColumnSums,
    // vectorised), and its cells are then sums of f neighbouring columns.
    QXBlock colBlock;
    uint32_t *colSums = qxTakeArray<uint32_t>(colBlock, static_cast<size_t>(Wr > 0 ? Wr * f : 1));
    if (colSums == nullptr) return false;
    for (int64_t y = 0; y < H; ++y) {
        uint8_t *row = pPage + y * P;
        RowValues(pSrc + y * px.bpl, row + m, W, px, channel);
        PadRow(row, W, m);
        if (y >= (H / f) * f || Wr == 0) continue;
        if (y % f == 0) StartColumnSums(colSums, row + m, Wr * f);
        else SlideColumnSums(colSums, row + m, nullptr, Wr * f);
        if (y % f == f - 1) {
            uint8_t *out = pReduced + (y / f) * Wp;
            CellMeans(colSums, Wr, f, out + m);
            PadRow(out, Wr, m);
        }
    }
    return true;
}

bool ReduceImage2(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X) {
    return ReduceImageN(pPage, pSrc, pReduced, Wp, H, W, m, pNi, channel, X, 2);
}

bool ReduceImage3(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X) {
    return ReduceImageN(pPage, pSrc, pReduced, Wp, H, W, m, pNi, channel, X, 3);
}

bool ReduceImage4(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X) {
    return ReduceImageN(pPage, pSrc, pReduced, Wp, H, W, m, pNi, channel, X, 4);
}

int64_t InBandRun(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi) {
    if (lo > hi) return 0;
    int64_t i = qxCpuHas(QXCpu::SSE2) ? InBandRunSse2(p, n, lo, hi) : 0;
    while (i < n && p[i] >= lo && p[i] <= hi) ++i;
    return i;
}

int64_t InBandRunBack(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi) {
    if (lo > hi) return 0;
    int64_t i = qxCpuHas(QXCpu::SSE2) ? InBandRunBackSse2(p, n, lo, hi) : 0;
    while (i < n && p[n - 1 - i] >= lo && p[n - 1 - i] <= hi) ++i;
    return i;
}

uint32_t AreaMeanOutsideBand(const uint8_t *img, int64_t stride, int64_t left, int64_t top, int64_t right,
                             int64_t bottom, int32_t level, uint64_t *pSum, uint32_t hist[257]) {
    int lo, hi;
    if (bkmax != 0) {
        lo = bkmin - 10;
        hi = bkmax + 10;
    } else {
        lo = level - 10;
        hi = level + 10;
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, 255);
    // Four interleaved histograms keep consecutive pixels off one counter.
    uint32_t part[4 * 256] = {};
    uint32_t count = 0;
    for (int64_t y = top; y <= bottom; ++y) {
        const uint8_t *row = img + y * stride;
        int64_t a = left, b = right - 1;
        if (a <= b) a += InBandRun(row + a, b - a + 1, static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
        if (a > b) continue;
        b -= InBandRunBack(row + a, b - a + 1, static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
        count += static_cast<uint32_t>(b - a + 1);
        int64_t x = a;
        for (; x + 4 <= b + 1; x += 4) {
            ++part[row[x]];
            ++part[256 + row[x + 1]];
            ++part[512 + row[x + 2]];
            ++part[768 + row[x + 3]];
        }
        for (; x <= b; ++x) ++part[row[x]];
    }
    uint64_t sum = 0;
    memset(hist, 0, 257 * sizeof(uint32_t));
    for (int v = 0; v < 256; ++v) {
        hist[v] = part[v] + part[256 + v] + part[512 + v] + part[768 + v];
        sum += static_cast<uint64_t>(v) * hist[v];
    }
    *pSum = sum;
    return count;
}

void PaperHistogramLevels(const uint32_t *Hist, uint32_t count, int32_t *S, int32_t *E, int32_t nmax, uint8_t *pMean,
                          const int64_t rect[4], uint8_t background, uint8_t *pAbsBlack) {
    (void)rect;
    const uint32_t N = count;
    int M = *pMean > 128 ? 128 : *pMean;
    E[0] = 1;
    for (int32_t i = 0; i < nmax; ++i) S[i] = 0;
    int32_t unused = 0;
    const int32_t n = HistogramPeakSearch(Hist, N / 1000, 1, nmax - 1, PeakRule::PaperHistogram, S, E, &unused);

    uint8_t absBlack = static_cast<uint8_t>(E[0]);
    int32_t EL = E[1];
    int32_t DL = 0;
    int32_t best = 0;
    if (n >= 2)
        for (int32_t i = 1; i < n; ++i)
            if (Hist[S[i]] > Hist[S[best]]) best = i;

    const bool walk =
        best == 0 ? (E[1] >= 256 || absBlack >= 128) : (absBlack >= 128 || (best == 1 && S[1] >= 129));
    if (walk) {
        uint32_t q = 0;
        const uint32_t qUnit = N < 1000 ? 1 : N / 1000;
        for (;;) {
            int32_t found = -1;
            for (int32_t v = S[0]; v >= 16; --v)
                if (Hist[v] < Hist[v - 1] + q && Hist[v] < Hist[v - 2] + q) {
                    found = v;
                    break;
                }
            if (found < 0) {
                if (q == 0) {
                    q = qUnit;
                    continue;
                }
                break;
            }
            EL = found;
            absBlack = static_cast<uint8_t>(found);
            if (S[0] >= 128 && E[1] - S[0] < 30) {
                uint64_t cum = 0;
                for (int32_t i = 0; i < found; ++i) {
                    cum += Hist[i];
                    if (cum > N / 20) {
                        absBlack = static_cast<uint8_t>(i);
                        break;
                    }
                }
            }
            if (n < 3 && absBlack >= 128) {
                int32_t lvl = 127;
                uint64_t cum = 0;
                for (int32_t i = 0; i < 127; ++i) {
                    cum += Hist[i];
                    if (cum > N / 16) {
                        lvl = i;
                        break;
                    }
                }
                absBlack = static_cast<uint8_t>(lvl);
                M = lvl;
            }
            if (absBlack == 15 && q == 0) {
                q = qUnit;
                continue;
            }
            break;
        }
    }

    bool skipBright = false;
    if (best >= 1) {
        DL = (E[best - 1] + S[best]) >> 1;
        if (best == 1 && E[2] >= 256) {
            EL = EL < M ? absBlack : M;
            skipBright = true;
        }
    } else {
        int32_t lev;
        if (n < 2) {
            lev = S[1];
        } else {
            int32_t bi = 1;
            for (int32_t i = 2; i < n; ++i)
                if (Hist[S[i]] > Hist[S[bi]]) bi = i;
            lev = S[bi];
        }
        DL = lev >= 129 ? 128 : S[1] == 256 ? absBlack : (absBlack + S[1]) >> 1;
    }

    const bool bright = background >= 128;
    if (!skipBright && bright && S[0] >= 128 && best == 0) {
        absBlack = static_cast<uint8_t>(S[0] >= 158 ? 127 : S[0] - 30);
        EL = absBlack;
        if (E[0] < nHalfLevel + M) *pMean = absBlack;
    }
    if (absBlack < 127 && EL >= 256)
        EL = 127;
    else if (bright && EL >= 128 && background < nLevel + EL)
        EL = std::max<int32_t>(EL - nLevel, absBlack);
    if (2 * S[0] < absBlack && absBlack - S[0] >= 31) absBlack = static_cast<uint8_t>((absBlack + S[0]) >> 1);
    *pAbsBlack = absBlack;
    E[nmax - 1] = EL;
    E[nmax] = DL;
}

bool RegionAnalysis(uint8_t *pBuffer, const uint8_t *pSrc, uint8_t *pThumbnail, NIDATA *pNi, int32_t *S, int32_t *E,
                    int32_t nmax, uint8_t *pMean, int32_t m, const int64_t rect[4], int32_t f, uint32_t *pCount,
                    uint8_t *pAbsBlack) {
    const int64_t P = pNi->InImage.Pixel;
    const int64_t W = P - 2 * m, H = static_cast<int64_t>(pNi->InImage.Line) - 2 * m;
    const int64_t Wr = f > 0 ? W / f : 0, Wp = Wr + 2 * m, X = W - f * Wr;
    const Pixels px = PixelsOf(pNi);
    int32_t selector = pNi->OutImage.BW.ColorFilter > 3 ? 3 : pNi->OutImage.BW.ColorFilter;
    const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];

    // 1. Channel analysis.
    if (pNi->InImage.BitsPerPixel >= 24 && selector == 0) {
        uint32_t hist[3 * 257] = {};
        for (int64_t y = top; y < bottom; y += 4) {
            const uint8_t *row = pSrc + y * px.bpl + px.offset;
            for (int64_t x = left; x < right; x += 2) {
                const uint8_t *p = row + x * px.bytes;
                ++hist[p[0]];
                ++hist[257 + p[1]];
                ++hist[514 + p[2]];
            }
        }
        int32_t peaks[3][10] = {};
        int32_t level[3] = {256, 256, 256};
        bool tooMany = false;
        const uint32_t q = static_cast<uint32_t>((right - left) / 2);
        for (int ch = 0; ch < 3 && !tooMany; ++ch) {
            for (int32_t i = 0; i < nmax; ++i) peaks[ch][i] = 0;
            E[0] = 0;
            int32_t unused = 0;
            const int32_t n =
                HistogramPeakSearch(hist + 257 * ch, q, 0, nmax, PeakRule::Channel, peaks[ch], E, &unused);
            if (n >= 3) {
                tooMany = true;
                break;
            }
            if (n == 0)
                level[ch] = 256;
            else if (n == 2 && peaks[ch][1] >= peaks[ch][0] && E[1] - peaks[ch][1] >= 16)
                level[ch] = peaks[ch][1];
            else
                level[ch] = peaks[ch][0];
        }
        if (!tooMany) {
            auto agree = [&](int a, int b) {
                return std::abs(peaks[a][0] - peaks[b][0]) <= 15 && std::abs(peaks[a][1] - peaks[b][1]) <= 15;
            };
            const int32_t l1 = level[0], l2 = level[1], l3 = level[2];
            int chosen = 0;
            if ((l2 + 20 < l1 || l3 + 20 < l1) && agree(1, 2))
                chosen = 1;
            else if ((l1 + 20 < l2 || l3 + 20 < l2) && agree(0, 2))
                chosen = 2;
            else if ((l1 + 20 < l3 || l2 + 20 < l3) && agree(0, 1))
                chosen = 3;
            if (chosen) {
                selector = chosen;
                nLevel += 5;
            }
        }
    }

    // 2. Working images.
    bool reduced = true;
    if (f == 1)
        PadImage(pBuffer + m * P, pSrc, pThumbnail + m * Wp, H, W, m, pNi, selector);
    else if (f == 2)
        reduced = ReduceImage2(pBuffer + m * P, pSrc, pThumbnail + m * Wp, Wp, H, W, m, pNi, selector, X);
    else if (f == 3)
        reduced = ReduceImage3(pBuffer + m * P, pSrc, pThumbnail + m * Wp, Wp, H, W, m, pNi, selector, X);
    else if (f == 4)
        reduced = ReduceImage4(pBuffer + m * P, pSrc, pThumbnail + m * Wp, Wp, H, W, m, pNi, selector, X);
    else
        reduced = ReduceImageN(pBuffer + m * P, pSrc, pThumbnail + m * Wp, Wp, H, W, m, pNi, selector, X, f);
    if (!reduced) return false;

    // 3. Paper measurement.
    uint32_t hist[257];
    uint64_t sum = 0;
    const uint32_t count = AreaMeanOutsideBand(pBuffer, P, left + m, top + m, right + m, bottom + m,
                                               pNi->InImage.BackgroundColor, &sum, hist);
    *pMean = static_cast<uint8_t>(count ? sum / count : 255);
    *pCount = count;
    PaperHistogramLevels(hist, count, S, E, nmax, pMean, rect, pNi->InImage.BackgroundColor, pAbsBlack);
    return true;
}

}  // namespace scaneye
