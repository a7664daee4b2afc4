/*
 * DoDropColor.cpp - colour drop by detected colours: up to six ink colours
 * and the paper come out white, a keep colour stays dark.
 *
 * In RGB space with the paper colour as origin each dropped ink spans a line
 * (its mixtures with the paper). For each ink the drop plane holds that line
 * and has its normal pointing towards the keep colour; a pixel's distance to
 * the nearest drop plane says how far it lies from every dropped ink in the
 * direction of the keep colour. The distances are histogrammed, a white and a
 * black point are picked, and the distances are mapped linearly to gray, or
 * further through the dynamic threshold engine to 1 bit.
 *
 * DoDropColorPair makes two such gray drops of one page (two colour lists)
 * and merges them in two passes over the page, one counting both histograms
 * (CountPairRow; in byte lanes by CountDistancesAvx2 where it can) and one
 * writing the merged rows, with no page-sized image between; in the second
 * pass blocks of paper (white in the first drop, so white merged, as
 * the largest first-drop distance of each block from the first pass shows)
 * are written white without forming their distances again.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "colordrop/CDLib.h"
#include "colordrop/DropDistance.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "AutoColorDropout";

namespace {

using Plane = colordrop::DropPlane;

inline int32_t FloorShift10(int32_t v) { return v >> 10; }   // arithmetic: rounds towards minus infinity

}  // namespace

namespace colordrop {

namespace {

// The capped distance of the pixel at s to the nearest of np planes.
inline int32_t NearestOf(const uint8_t *s, const DropPlane *planes, int np, int32_t cap) {
    int32_t v = INT32_MAX;
    for (int k = 0; k < np; ++k) {
        const DropPlane &p = planes[k];
        v = std::min(v, std::abs(FloorShift10(p.nR * s[0] + p.nG * s[1] + p.nB * s[2] - p.d)));
    }
    return std::min(v, cap);
}

}  // namespace

void DropDistanceRowScalar(const uint8_t *row, size_t bpp, size_t off, size_t x0, size_t width, const DropPlane *planes,
                           int np, int32_t cap, int32_t *dst) {
    const uint8_t *s = row + x0 * bpp + off;
    for (size_t x = x0; x < width; ++x, s += bpp) dst[x] = NearestOf(s, planes, np, cap);
}

void DropDistancePairRowScalar(const uint8_t *row, size_t bpp, size_t off, size_t x0, size_t width, const DropPlanes &a,
                               const DropPlanes &b, uint16_t *da, uint16_t *db) {
    const uint8_t *s = row + x0 * bpp + off;
    for (size_t x = x0; x < width; ++x, s += bpp) {
        da[x] = static_cast<uint16_t>(NearestOf(s, a.planes, a.np, a.cap));
        db[x] = static_cast<uint16_t>(NearestOf(s, b.planes, b.np, b.cap));
    }
}

void DropDistancePairRow(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlanes &a,
                         const DropPlanes &b, uint16_t *da, uint16_t *db) {
    const size_t x0 = qxCpuHas(QXCpu::AVX2) ? DropDistancePairRowAvx2(row, bpp, off, width, a, b, da, db) : 0;
    DropDistancePairRowScalar(row, bpp, off, x0, width, a, b, da, db);
}

void DropDistanceRow(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlane *planes, int np,
                     int32_t cap, int32_t *dst) {
    const size_t x0 = qxCpuHas(QXCpu::AVX2) ? DropDistanceRowAvx2(row, bpp, off, width, planes, np, cap, dst) : 0;
    DropDistanceRowScalar(row, bpp, off, x0, width, planes, np, cap, dst);
}

void CountDistancesScalar(const uint16_t *d, size_t x0, size_t n, uint32_t *counts) {
    for (size_t x = x0; x < n; ++x) ++counts[d[x]];
}

void MapDistancesScalar(const int32_t *dist, const int32_t *table, uint8_t *out, size_t x0, size_t n) {
    for (size_t x = x0; x < n; ++x) out[x] = static_cast<uint8_t>(table[static_cast<size_t>(dist[x])]);
}

void MapDistances(const int32_t *dist, const int32_t *table, uint8_t *out, size_t n) {
    const size_t x0 = qxCpuHas(QXCpu::AVX2) ? MapDistancesAvx2(dist, table, out, n) : 0;
    MapDistancesScalar(dist, table, out, x0, n);
}

}  // namespace colordrop

namespace {

// The distances of one row (DropDistanceRow, into the row buffer dr) counted
// into four histograms in turn, so that the long runs of one distance on the
// paper do not wait on one counter; the four are summed at the end.
template <typename D>
void CountRow(const D *dr, size_t W, uint32_t (&counts)[4][500]) {
    size_t x = 0;
    for (; x + 4 <= W; x += 4) {
        ++counts[0][static_cast<size_t>(dr[x])];
        ++counts[1][static_cast<size_t>(dr[x + 1])];
        ++counts[2][static_cast<size_t>(dr[x + 2])];
        ++counts[3][static_cast<size_t>(dr[x + 3])];
    }
    for (; x < W; ++x) ++counts[0][static_cast<size_t>(dr[x])];
}

// The distances of both drops of a row counted: by the AVX2 kernel (its
// tail by the scalar reference) when it can, else as CountRow counts each,
// in one loop for the two, so that the chains of increments of the two drops
// (long on the paper, where neighbours share a distance) overlap.
void CountPairRow(const uint16_t *d0, const uint16_t *d1, size_t W, uint32_t (&counts0)[4][500],
                  uint32_t (&counts1)[4][500]) {
    if (qxCpuHas(QXCpu::AVX2)) {
        const size_t x0 = colordrop::CountDistancesAvx2(d0, W, counts0[0]);
        colordrop::CountDistancesAvx2(d1, W, counts1[0]);
        colordrop::CountDistancesScalar(d0, x0, W, counts0[0]);
        colordrop::CountDistancesScalar(d1, x0, W, counts1[0]);
        return;
    }
    size_t x = 0;
    for (; x + 4 <= W; x += 4) {
        ++counts0[0][d0[x]];
        ++counts1[0][d1[x]];
        ++counts0[1][d0[x + 1]];
        ++counts1[1][d1[x + 1]];
        ++counts0[2][d0[x + 2]];
        ++counts1[2][d1[x + 2]];
        ++counts0[3][d0[x + 3]];
        ++counts1[3][d1[x + 3]];
    }
    for (; x < W; ++x) {
        ++counts0[0][d0[x]];
        ++counts1[0][d1[x]];
    }
}

void SumCounts(const uint32_t (&counts)[4][500], uint32_t *hist) {
    for (size_t i = 0; i < 500; ++i) hist[i] = counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
}

// The drop planes of one colour list, and the cap of the distances.
struct DropPlan {
    std::array<Plane, 6> planes{};
    int np = 0;
    int32_t cap = 499;
};

// Compacts the colours equal to the paper out of the list (they are no inks)
// and builds the planes; 1 when no plane is left.
int32_t PlanDrop(uint8_t *colors, int32_t colorCount, int32_t bgR, int32_t bgG, int32_t bgB, int32_t keepR,
                 int32_t keepG, int32_t keepB, DropPlan &plan) {
    int count = 0;
    for (int i = 0; i < colorCount; ++i) {
        uint8_t *e = colors + 16 * i;
        if (e[0] == bgR && e[1] == bgG && e[2] == bgB) continue;
        if (count != i) memmove(colors + 16 * count, e, 16);
        ++count;
    }
    if (count == 0) return 1;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = colors + 16 * i;
        if (e[0] || e[1] || e[2]) last = i;
    }
    auto &planes = plan.planes;
    int &np = plan.np;
    np = 0;
    const int Kx = keepR - bgR, Ky = keepG - bgG, Kz = keepB - bgB;
    for (int i = 0; i <= last; ++i) {
        const uint8_t *e = colors + 16 * i;
        const int Dx = e[0] - bgR, Dy = e[1] - bgG, Dz = e[2] - bgB;
        const int64_t kd = static_cast<int64_t>(Kx) * Dx + static_cast<int64_t>(Ky) * Dy + static_cast<int64_t>(Kz) * Dz;
        const int64_t dd = static_cast<int64_t>(Dx) * Dx + static_cast<int64_t>(Dy) * Dy + static_cast<int64_t>(Dz) * Dz;
        if (dd == 0) continue;
        const double t = static_cast<double>(kd) / static_cast<double>(dd);
        const double Px = Kx - t * Dx, Py = Ky - t * Dy, Pz = Kz - t * Dz;
        const double len = std::sqrt(Px * Px + Py * Py + Pz * Pz);
        // A keep colour on the ink's own line gives no plane direction.
        if (!(len > 1e-9)) continue;
        Plane &p = planes[static_cast<size_t>(np++)];
        p.nR = static_cast<int32_t>(1024.0 * Px / len);
        p.nG = static_cast<int32_t>(1024.0 * Py / len);
        p.nB = static_cast<int32_t>(1024.0 * Pz / len);
        p.d = p.nR * bgR + p.nG * bgG + p.nB * bgB;
    }
    if (np == 0) return 1;
    plan.cap = 499;
    for (int k = 0; k < np; ++k) plan.cap = std::min(plan.cap, std::abs(FloorShift10(planes[static_cast<size_t>(k)].d)));
    return 0;
}

// The distances of one row under a plan, into dr.
const int32_t *DistancesOf(const uint8_t *src, const CDLayout &l, size_t W, size_t y, const DropPlan &plan, int32_t *dr) {
    colordrop::DropDistanceRow(src + y * l.stride, l.bpp, l.off, W, plan.planes.data(), plan.np, plan.cap, dr);
    return dr;
}

// The white and black points of a distance histogram and the gain between.
struct DropPoints {
    int black = 0, white = 0;
    int32_t gain = 0;
};

// Black point (from the top) and white point (a valley or a steady slope end
// near the bottom) of the distance histogram of N pixels.
DropPoints PickPoints(const uint32_t *hist, size_t N, int32_t cap) {
    const int64_t t60 = static_cast<int64_t>(static_cast<double>(N) * 0.6);
    const int64_t t01 = static_cast<int64_t>(static_cast<double>(N) * 0.001);
    const int L = cap < 256 ? 256 : cap;
    const int Rl = L - 4;
    int black = 0, white = 0;
    bool haveBlack = false, have60 = false, haveWhite = false;
    int64_t topSum = 0, bottomSum = 0;
    auto h = [&](int i) -> int64_t { return hist[static_cast<size_t>(i)]; };
    for (int i = 0; i < L; ++i) {
        const int j = L - 1 - i;
        topSum += h(j);
        if (topSum > t01 && !haveBlack) {
            black = j;
            haveBlack = true;
        }
        bottomSum += h(i);
        if (bottomSum > t60) have60 = true;
        if (!haveWhite && i >= 3 && i < Rl && h(i - 3) > h(i - 2) && h(i - 2) > h(i - 1) && h(i - 1) > h(i)) {
            if (h(i + 1) >= h(i)) {
                if (bottomSum > t60) {
                    white = i;
                    haveWhite = true;
                }
            } else if (h(i + 2) < h(i + 1) && h(i + 3) < h(i + 2) && h(i) - h(i + 1) <= 999 &&
                       h(i + 1) - h(i + 2) <= 999 && h(i + 2) - h(i + 3) <= 999) {
                white = i;
                haveWhite = true;
            }
        }
        if (haveBlack && have60 && haveWhite) break;
    }
    if (!haveWhite || white > 3 * (black >> 2)) white = 11;
    if (black == cap) black = cap - 4;
    DropPoints pts;
    pts.black = black;
    pts.white = white;
    pts.gain = black > white ? static_cast<int32_t>(255.0 / (black - white) * 1024.0) : 0;
    return pts;
}

// The ramp of every distance (0 to cap) from the points.
std::array<uint8_t, 500> RampOf(const DropPoints &pts, int32_t cap) {
    auto ramp = [&](int32_t v) -> uint8_t {
        if (v >= pts.black) return 0;
        if (v <= pts.white) return 255;
        return static_cast<uint8_t>(255 - (((v - pts.white) * pts.gain) >> 10));
    };
    std::array<uint8_t, 500> rampOf{};
    for (int32_t v = 0; v <= cap; ++v) rampOf[static_cast<size_t>(v)] = ramp(v);
    return rampOf;
}

// Each gray level darkened by 2 * darken + 1 unless it is white or no darker
// than that (no darkening at drop threshold 10), as a table.
std::array<uint8_t, 256> DarkOf(const NIDATA *pNi, int32_t darken) {
    std::array<uint8_t, 256> darkOf{};
    const bool darkenOn = pNi->OutImage.Gray.DropThreshold != 10;
    const int dk = 2 * darken + 1;
    for (int u = 0; u < 256; ++u)
        darkOf[static_cast<size_t>(u)] = static_cast<uint8_t>(darkenOn && dk < u && u != 255 ? u - dk : u);
    return darkOf;
}

// Ramp and darkening of every distance in one table.
std::array<int32_t, 500> GrayOf(const std::array<uint8_t, 500> &rampOf, const std::array<uint8_t, 256> &darkOf,
                                int32_t cap) {
    std::array<int32_t, 500> grayOf{};
    for (int32_t v = 0; v <= cap; ++v) grayOf[static_cast<size_t>(v)] = darkOf[rampOf[static_cast<size_t>(v)]];
    return grayOf;
}

// Calls f(x) for each x in [0, W) where the mask row holds the mask value
// (0 to 255), found by the core's byte search.
template <typename F>
void ForMasked(const uint8_t *mr, int32_t maskValue, size_t W, F f) {
    ForEachByte(mr, W, static_cast<uint8_t>(maskValue), f);
}

// One gray output row: the distances through the gray table; masked pixels
// (few) keep their darkened green byte, mask words holding no mask value are
// passed eight at a time.
void GrayRow(const int32_t *dr, const int32_t *grayOf, const uint8_t *mr, int32_t maskValue, const uint8_t *srcRow,
             const CDLayout &l, const std::array<uint8_t, 256> &darkOf, size_t W, uint8_t *o) {
    colordrop::MapDistances(dr, grayOf, o, W);
    if (mr && maskValue >= 0 && maskValue <= 255)
        ForMasked(mr, maskValue, W, [&](size_t x) { o[x] = darkOf[srcRow[x * l.bpp + l.off + 1]]; });
}

// The pixels of a row that the pair passes over in blocks when they are paper.
constexpr size_t kBlock = 32;

// The largest of each block of a row of W distances (0 to 499).
void BlockMaxima(const uint16_t *dist, size_t W, uint16_t *out) {
    for (size_t x = 0, k = 0; x < W; x += kBlock, ++k) {
        const size_t n = std::min(kBlock, W - x);
        // In signed 16 bits (the distances fit), which SSE2 takes a maximum of.
        int16_t m = 0;
        if (n == kBlock) {
            for (size_t i = 0; i < kBlock; ++i) m = std::max(m, static_cast<int16_t>(dist[x + i]));  // vectorised
        } else {
            for (size_t i = 0; i < n; ++i) m = std::max(m, static_cast<int16_t>(dist[x + i]));
        }
        out[k] = static_cast<uint16_t>(m);
    }
}

// The largest distance t such that every distance up to t has a gray of 245
// or more (-1 when distance 0 has not).
int32_t WhitePrefix(const std::array<int32_t, 500> &grayOf) {
    int32_t t = -1;
    while (t + 1 < static_cast<int32_t>(grayOf.size()) && grayOf[static_cast<size_t>(t + 1)] >= 245) ++t;
    return t;
}

void LogEntry(int32_t keepR, int32_t keepG, int32_t keepB, int32_t bgR, int32_t bgG, int32_t bgB) {
    static constexpr const char func[] = "DoDropColor";
    QXLOG_NAMED(QXLOG_L1, func, "in: \n");
    QXLOG_NAMED(QXLOG_L1, func, "in: Keep_R=%d , Keep_G=%d, Keep_B=%d \n", keepR, keepG, keepB);
    QXLOG_NAMED(QXLOG_L1, func, "in: BackGround_R=%d , BackGround_G=%d, BackGround_B=%d \n", bgR, bgG, bgB);
}

void LogPoints(int32_t colorFilter, const DropPoints &pts) {
    static constexpr const char func[] = "DoDropColor";
    if (colorFilter == 5) QXLOG_NAMED(QXLOG_L1, func, "in: Max=%d , min=%d\n", pts.black, pts.white);
    else QXLOG_NAMED(QXLOG_L1, "9", "in: \n");
}

void LogExit(const uint8_t *mask) {
    static constexpr const char func[] = "DoDropColor";
    if (!mask) QXLOG_NAMED(QXLOG_L1, "9-6", "in: \n");
    if (!mask) QXLOG_NAMED(QXLOG_L1, "9-7", "in: \n");
    QXLOG_NAMED(QXLOG_L1, func, "<== Out: \n");
}

}  // namespace

int32_t DoDropColor(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, int32_t colorFilter,
                    const uint8_t *mask, int32_t maskValue, uint8_t *colors, int32_t colorCount, int32_t bgR,
                    int32_t bgG, int32_t bgB, int32_t keepR, int32_t keepG, int32_t keepB, int32_t darken,
                    uint8_t **ppDst, int64_t reserved1, int64_t reserved2, NIDATA *pNi, int64_t *pStatus) {
    (void)reserved1;
    (void)reserved2;
    LogEntry(keepR, keepG, keepB, bgR, bgG, bgB);
    if (colorCount <= 0 || colorCount > 6) return ERR_NOTSUPPORT;
    if (src == nullptr || colors == nullptr || ppDst == nullptr || *ppDst == nullptr || pNi == nullptr || width < 1 ||
        height < 1 || (colorFilter == 5 && mask == nullptr))
        return ERR_BADVALUE;
    const CDLayout l = cdColorLayout(pNi);
    const size_t W = static_cast<size_t>(width), Hh = static_cast<size_t>(height);
    const auto nPix = qxMulSize(W, Hh);
    QXBlock distBlock(qxMulSize(W, sizeof(int32_t)));  // the distances of one row
    if (!nPix || !distBlock.ok()) return ERR_LOWMEMORY;
    const size_t N = *nPix;
    int32_t *dist = distBlock.get<int32_t>();

    DropPlan plan;
    if (const int32_t e = PlanDrop(colors, colorCount, bgR, bgG, bgB, keepR, keepG, keepB, plan); e != 0) return e;
    const int32_t cap = plan.cap;

    // The histogram pass; the output pass forms the distances of each row
    // again, cheaper than holding four bytes a pixel for the whole page.
    std::array<uint32_t, 500> hist{};
    {
        uint32_t counts[4][500] = {};
        for (size_t y = 0; y < Hh; ++y) CountRow(DistancesOf(src, l, W, y, plan, dist), W, counts);
        SumCounts(counts, hist.data());
    }
    const DropPoints pts = PickPoints(hist.data(), N, cap);
    const int black = pts.black, white = pts.white;
    const int32_t gain = pts.gain;
    pNi->OutImage.Gray.Mode = 2;
    LogPoints(colorFilter, pts);
    // The ramp of every distance (0 to cap) as a table; green(y, x) is the
    // green byte of a pixel, what a masked pixel keeps.
    const std::array<uint8_t, 500> rampOf = RampOf(pts, cap);
    auto green = [&](size_t y, size_t x) { return src[y * l.stride + x * l.bpp + l.off + 1]; };
    uint8_t *dst = *ppDst;
    auto distancesOf = [&](size_t y) { return DistancesOf(src, l, W, y, plan, dist); };
    if (pNi->OutImage.OutMode == 2) {
        if (pNi->OutImage.Gray.AdvDrop & 0x20) {
            for (size_t y = 0; y < Hh; ++y) {
                const int32_t *dr = distancesOf(y);
                for (size_t x = 0; x < W; ++x)
                    dst[y * W + x] = static_cast<uint8_t>(std::clamp(black + white - dr[x], 0, 255));
            }
        } else {
            const std::array<uint8_t, 256> darkOf = DarkOf(pNi, darken);
            const std::array<int32_t, 500> grayOf = GrayOf(rampOf, darkOf, cap);
            for (size_t y = 0; y < Hh; ++y)
                GrayRow(distancesOf(y), grayOf.data(), mask ? mask + y * W : nullptr, maskValue, src + y * l.stride, l,
                        darkOf, W, dst + y * W);
        }
    } else {
        if (!mask) QXLOG_NAMED(QXLOG_L1, "9-1", "in: \n");
        QXBlock work(N);
        if (!work.ok()) return ERR_LOWMEMORY;
        uint8_t *g = work.get();
        for (size_t y = 0, i = 0; y < Hh; ++y)
            for (size_t x = 0; x < W; ++x, ++i) {
                const int32_t v = (x == 0 ? distancesOf(y) : dist)[x];
                if (colorFilter == 5) {
                    if (mask[i] == maskValue || v >= black) {
                        g[i] = 0;
                    } else if (v <= white) {
                        g[i] = 255;
                    } else {
                        const int32_t s = ((v - white) * gain) >> 10;
                        g[i] = s >= 56 ? 0 : s == 0 ? 255 : (mask[i] == 0 ? 255 : 0);
                    }
                } else {
                    g[i] = (mask && mask[i] == maskValue) ? green(y, x) : rampOf[static_cast<size_t>(v)];
                }
            }
        if (colorFilter != 5)
            DebugSaveImage(0, g, width, height, width, QX_MODE_GRAY, resolution, resolution, "ACD_test.tif");
        pNi->InImage.BitsPerPixel = 8;
        pNi->InImage.ScanMode = QX_MODE_GRAY;
        pNi->InImage.Channels = 1;
        pNi->InImage.BytesPerLine = static_cast<uint32_t>(width);
        pNi->OutImage.BW.Mode = 1;
        pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(width >> 3);
        if (!mask) QXLOG_NAMED(QXLOG_L1, "9-2", "in: \n");
        if (DoScanEye(dst, g, pNi, pNi->InImage.Line, pStatus, 0) != 0) {
            // The fixed threshold writes rows of BW.BytesPerLine, the 1-bit
            // row of the record, and describes them.
            Gray2BW(dst, g, height, width, pNi->OutImage.BW.BytesPerLine, 128, 255);
            pNi->OutImage.ImageWidth = 8u * pNi->OutImage.BW.BytesPerLine;
            pNi->OutImage.ImageHeight = static_cast<uint32_t>(height);
        }
        if (!mask) {
            QXLOG_NAMED(QXLOG_L1, "9-3", "in: \n");
            QXLOG_NAMED(QXLOG_L1, "9-4", "in: \n");
        }
        work.reset();
        if (!mask) QXLOG_NAMED(QXLOG_L1, "9-5", "in: \n");
    }
    distBlock.reset();
    LogExit(mask);
    return 0;
}

bool DoDropColorPair(const uint8_t *src, int32_t width, int32_t height, int32_t colorFilter, const uint8_t *mask,
                     int32_t maskValue, const uint8_t *colors0, int32_t count0, const uint8_t *colors1, int32_t count1,
                     int32_t bgR, int32_t bgG, int32_t bgB, int32_t keepR, int32_t keepG, int32_t keepB,
                     int32_t darken, uint8_t *dst, NIDATA *pNi) {
    if (count0 <= 0 || count0 > 6 || count1 <= 0 || count1 > 6) return false;
    if (src == nullptr || colors0 == nullptr || colors1 == nullptr || dst == nullptr || pNi == nullptr || width < 1 ||
        height < 1 || (colorFilter == 5 && mask == nullptr))
        return false;
    if (pNi->OutImage.OutMode != 2 || (pNi->OutImage.Gray.AdvDrop & 0x20) || (qxThreadDebugLevel() & QXDBG_IMAGE))
        return false;
    const CDLayout l = cdColorLayout(pNi);
    const size_t W = static_cast<size_t>(width), Hh = static_cast<size_t>(height);
    const auto nPix = qxMulSize(W, Hh);
    // Two rows of distances, two rows of 16-bit distances for the counting
    // pass, then two gray rows.
    QXBlock rowBlock(qxMulSize(W, 2 * sizeof(int32_t) + 2 * sizeof(uint16_t) + 2));
    if (!nPix || !rowBlock.ok()) return false;
    const size_t N = *nPix;
    int32_t *dist0 = rowBlock.get<int32_t>(), *dist1 = dist0 + W;
    uint16_t *near0 = reinterpret_cast<uint16_t *>(dist1 + W), *near1 = near0 + W;
    uint8_t *gray0 = reinterpret_cast<uint8_t *>(near1 + W), *gray1 = gray0 + W;
    std::array<uint8_t, 6 * 16> c0{}, c1{};
    memcpy(c0.data(), colors0, 16 * static_cast<size_t>(count0));
    memcpy(c1.data(), colors1, 16 * static_cast<size_t>(count1));
    DropPlan plan0, plan1;
    if (PlanDrop(c0.data(), count0, bgR, bgG, bgB, keepR, keepG, keepB, plan0) != 0 ||
        PlanDrop(c1.data(), count1, bgR, bgG, bgB, keepR, keepG, keepB, plan1) != 0)
        return false;

    // Both histograms in one pass over the page, and the largest first-drop
    // distance of every block of every row.
    const size_t blocks = (W + kBlock - 1) / kBlock;
    QXBlock maxBlock(qxMulSize(blocks, Hh, sizeof(uint16_t)));
    if (!maxBlock.ok()) return false;
    uint16_t *const blockMax = maxBlock.get<uint16_t>();
    std::array<uint32_t, 500> hist0{}, hist1{};
    {
        uint32_t counts0[4][500] = {}, counts1[4][500] = {};
        const colordrop::DropPlanes planes0{plan0.planes.data(), plan0.np, plan0.cap},
            planes1{plan1.planes.data(), plan1.np, plan1.cap};
        for (size_t y = 0; y < Hh; ++y) {
            colordrop::DropDistancePairRow(src + y * l.stride, l.bpp, l.off, W, planes0, planes1, near0, near1);
            CountPairRow(near0, near1, W, counts0, counts1);
            BlockMaxima(near0, W, blockMax + y * blocks);
        }
        SumCounts(counts0, hist0.data());
        SumCounts(counts1, hist1.data());
    }
    const DropPoints pts0 = PickPoints(hist0.data(), N, plan0.cap), pts1 = PickPoints(hist1.data(), N, plan1.cap);
    for (int k = 0; k < 2; ++k) {
        LogEntry(keepR, keepG, keepB, bgR, bgG, bgB);
        pNi->OutImage.Gray.Mode = 2;
        LogPoints(colorFilter, k == 0 ? pts0 : pts1);
        LogExit(mask);
    }
    const std::array<uint8_t, 256> darkOf = DarkOf(pNi, darken);
    const std::array<int32_t, 500> grayOf0 = GrayOf(RampOf(pts0, plan0.cap), darkOf, plan0.cap);
    const std::array<int32_t, 500> grayOf1 = GrayOf(RampOf(pts1, plan1.cap), darkOf, plan1.cap);
    // Each row of both drops, merged into the output. The merge gives 255
    // wherever drop 0 gives 245 or more, whatever drop 1 gives: blocks of a
    // row whose drop-0 distances all lie in the prefix of such grays (their
    // largest, kept from the counting pass, says so; the paper, most of a
    // form) are written white without a distance or a table lookup; the rest
    // runs both drops and the merge in spans. Masked pixels
    // keep the same darkened green byte in both drops, which the merge turns
    // into that byte below 245 and 255 above: they are set after the merge.
    const int32_t paper0 = WhitePrefix(grayOf0);
    const bool sse2 = qxCpuHas(QXCpu::SSE2);
    const bool masked = mask && maskValue >= 0 && maskValue <= 255;
    for (size_t y = 0; y < Hh; ++y) {
        const uint8_t *sr = src + y * l.stride;
        uint8_t *o = dst + y * W;
        const uint16_t *rowMax = blockMax + y * blocks;
        auto paper = [&](size_t x) { return static_cast<int32_t>(rowMax[x / kBlock]) <= paper0; };
        for (size_t x = 0; x < W;) {
            const size_t a = x;
            while (x < W && paper(x)) x += std::min(kBlock, W - x);
            if (x > a) memset(o + a, 255, x - a);
            if (x == W) break;
            const size_t b = x;   // the block at b is not paper
            x += std::min(kBlock, W - x);
            while (x < W && !paper(x)) x += std::min(kBlock, W - x);
            const size_t n = x - b;
            // Two pixels more where the row has them: the vector kernel then
            // takes the whole span (it leaves the last two pixels of its width
            // of 3-byte pixels to the scalar form).
            const size_t nk = std::min(n + 2, W - b);
            colordrop::DropDistanceRow(sr + b * l.bpp, l.bpp, l.off, nk, plan0.planes.data(), plan0.np, plan0.cap,
                                       dist0 + b);
            colordrop::DropDistanceRow(sr + b * l.bpp, l.bpp, l.off, nk, plan1.planes.data(), plan1.np, plan1.cap,
                                       dist1 + b);
            colordrop::MapDistances(dist0 + b, grayOf0.data(), gray0 + b, n);
            colordrop::MapDistances(dist1 + b, grayOf1.data(), gray1 + b, n);
            const size_t i0 = sse2 ? colordrop::MergeGrayRowSse2(gray0 + b, gray1 + b, o + b, n) : 0;
            colordrop::MergeGrayRowScalar(gray0 + b, gray1 + b, o + b, i0, n);
        }
        if (masked)
            ForMasked(mask + y * W, maskValue, W, [&](size_t x) {
                const uint8_t g = darkOf[sr[x * l.bpp + l.off + 1]];
                o[x] = g < 245 ? g : 255;
            });
    }
    return true;
}
