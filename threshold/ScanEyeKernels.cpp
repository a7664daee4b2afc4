/*
 * ScanEyeKernels.cpp - the block kernels of the block engine.
 *
 * A kernel decides the black pixels around one block of b x b page pixels
 * (one thumbnail cell). When the block's own mark-map cell is strong, the
 * threshold is the cross mean of the thumbnail around the cell and the cross
 * footprint (the block and its four edge neighbours) is written. Otherwise the
 * 7 x 7 mark-map window around the cell is tested (Loose: a strong cell or two
 * marked ones; Dense: a strong cell or five marked ones, the cells three rows
 * straight above and below left out; Strong: a strong cell), and when it
 * passes, an iterative two-class threshold of a small gray-page window
 * (ScanEyeRefine6x6 / 5x5) gives the threshold for the square (Loose) or cross
 * (Dense, Strong) footprint. A pixel is decided black, 0 in the decision
 * image, when its gray value is at or below the threshold; nothing is ever
 * turned back to white.
 *
 * All offsets are linear (row * stride + column): footprints and windows that
 * cross the first or last column continue in the neighbouring lines. The
 * block drivers keep every access inside the buffers.
 *
 * The edge forms (first three and last three cells of a row) leave three more
 * map cells out: (-3, -3..-1) for edge flag 0, (+3, +1..+3) for edge flag 1.
 */
#include <cstdlib>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

enum class Family { Loose, Dense, Strong };
enum class Footprint { Cross, Square };
constexpr int kNoEdge = -1;

inline uint8_t CrossMean(const uint8_t *t, uint64_t ts) {
    const ptrdiff_t s = static_cast<ptrdiff_t>(ts);
    return static_cast<uint8_t>((t[0] + t[-1] + t[1] + t[-s] + t[s]) / 5);
}

// Pixels of rows r0..r1 and columns c0..c1 (relative) at or below T become 0.
inline void DecideRect(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int r0, int r1, int c0, int c1, uint8_t T) {
    for (int r = r0; r <= r1; ++r) {
        const ptrdiff_t row = r * ps;
        for (int c = c0; c <= c1; ++c)
            if (g[row + c] <= T) d[row + c] = 0;
    }
}

// The same for a run of N columns known at compile time. Every byte of the
// run is rewritten, itself or 0, with a mask instead of a branch: the
// decisions along text edges are too irregular to predict.
template <int N> inline void DecideRows(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int r0, int r1, int c0, uint8_t T) {
    for (int r = r0; r <= r1; ++r) {
        const uint8_t *gr = g + r * ps + c0;
        uint8_t *dr = d + r * ps + c0;
        for (int c = 0; c < N; ++c) dr[c] = static_cast<uint8_t>(dr[c] & -static_cast<int>(gr[c] > T));
    }
}

// The cross: up block, down block and the middle band (left block, block,
// right block), each with its own threshold.
template <int B>
void DecideCrossOf(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int b, uint8_t up, uint8_t down, uint8_t left,
                   uint8_t centre, uint8_t right) {
    if constexpr (B > 0) {
        DecideRows<B>(g, d, ps, -B, -1, 0, up);
        DecideRows<B>(g, d, ps, B, 2 * B - 1, 0, down);
        if (left == centre && centre == right) {
            DecideRows<3 * B>(g, d, ps, 0, B - 1, -B, centre);
        } else {
            DecideRows<B>(g, d, ps, 0, B - 1, -B, left);
            DecideRows<B>(g, d, ps, 0, B - 1, 0, centre);
            DecideRows<B>(g, d, ps, 0, B - 1, B, right);
        }
    } else {
        DecideRect(g, d, ps, -b, -1, 0, b - 1, up);
        DecideRect(g, d, ps, b, 2 * b - 1, 0, b - 1, down);
        DecideRect(g, d, ps, 0, b - 1, -b, -1, left);
        DecideRect(g, d, ps, 0, b - 1, 0, b - 1, centre);
        DecideRect(g, d, ps, 0, b - 1, b, 2 * b - 1, right);
    }
}

// The scalar reference of the cross; DecideCrossSse2 writes the same bytes
// for b 3 and 4. For b 2 its runs of four would be loaded by the next cell
// just after they were stored, a store-forwarding stall per cell, which
// makes it slower than the byte loop.
void DecideCross(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int b, uint8_t up, uint8_t down, uint8_t left,
                 uint8_t centre, uint8_t right) {
    if ((b == 3 || b == 4) && qxCpuHas(QXCpu::SSE2) && DecideCrossSse2(g, d, ps, b, up, down, left, centre, right))
        return;
    switch (b) {
    case 1: DecideCrossOf<1>(g, d, ps, b, up, down, left, centre, right); break;
    case 2: DecideCrossOf<2>(g, d, ps, b, up, down, left, centre, right); break;
    case 3: DecideCrossOf<3>(g, d, ps, b, up, down, left, centre, right); break;
    case 4: DecideCrossOf<4>(g, d, ps, b, up, down, left, centre, right); break;
    case 8: DecideCrossOf<8>(g, d, ps, b, up, down, left, centre, right); break;
    default: DecideCrossOf<0>(g, d, ps, b, up, down, left, centre, right); break;
    }
}

void DecideSquare(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int b, uint8_t T) {
    switch (b) {
    case 1: DecideRows<3>(g, d, ps, -1, 1, -1, T); break;
    case 2: DecideRows<6>(g, d, ps, -2, 3, -2, T); break;
    case 3: DecideRows<9>(g, d, ps, -3, 5, -3, T); break;
    case 4: DecideRows<12>(g, d, ps, -4, 7, -4, T); break;
    case 8: DecideRows<24>(g, d, ps, -8, 15, -8, T); break;
    default: DecideRect(g, d, ps, -b, 2 * b - 1, -b, 2 * b - 1, T); break;
    }
}

// The neighbourhood test of a family on the 7 x 7 map window (centre left out).
bool NeighbourhoodPasses(const uint8_t *mark, uint64_t ts, Family fam, int edgeFlag) {
    const ptrdiff_t s = static_cast<ptrdiff_t>(ts);
    int marked = 0;
    for (int dr = -3; dr <= 3; ++dr) {
        const uint8_t *row = mark + dr * s;
        for (int dc = -3; dc <= 3; ++dc) {
            if (dr == 0 && dc == 0) continue;
            if (fam == Family::Dense && dc == 0 && (dr == -3 || dr == 3)) continue;
            if (edgeFlag == 0 && dr == -3 && dc < 0) continue;
            if (edgeFlag == 1 && dr == 3 && dc > 0) continue;
            const uint8_t v = row[dc];
            if (v & 0x44) return true;
            if (v) ++marked;
        }
    }
    if (fam == Family::Loose) return marked >= 2;
    if (fam == Family::Dense) return marked >= 5;
    return false;
}

// Iterative two-class threshold of the refinement window (N pixels).
int Refine(const uint8_t *g, uint64_t pageStride, const uint8_t *thumb, uint64_t ts, bool fiveByFive, uint8_t *pL,
           uint8_t *pR, uint8_t *pU, uint8_t *pD, uint8_t *pC) {
    const ptrdiff_t ps = static_cast<ptrdiff_t>(pageStride);
    uint8_t win[36];
    int n = 0;
    const int hi = fiveByFive ? 2 : 3;
    for (int r = -2; r <= hi; ++r)
        for (int c = -2; c <= hi; ++c) win[n++] = g[r * ps + c];
    int total = 0;
    for (int i = 0; i < n; ++i) total += win[i];
    auto below = [&](int T, int &cnt, int &sum) {
        cnt = 0;
        sum = 0;
        for (int i = 0; i < n; ++i)
            if (win[i] <= T) {
                ++cnt;
                sum += win[i];
            }
    };
    int T = CrossMean(thumb, ts);
    *pC = static_cast<uint8_t>(T);
    int cnt, sum;
    below(T, cnt, sum);
    if (cnt == n || cnt == 0) return 0;
    int Tn = T;
    for (int it = 0; it < 3; ++it) {
        if (it > 0) {
            below(T, cnt, sum);
            if (cnt == n || cnt == 0) return 0;   // cannot happen after a first iteration
        }
        const int m1 = sum / cnt;
        const int m2 = (total - sum) / (n - cnt);
        *pL = static_cast<uint8_t>(m1);
        *pR = static_cast<uint8_t>(m2);
        if (m2 - m1 < 6 || m1 == 0) return 0;
        Tn = (m1 + m2) / 2;
        *pU = static_cast<uint8_t>(Tn);
        if (std::abs(T - Tn) <= 4) break;
        T = Tn;
        *pC = static_cast<uint8_t>(T);
    }
    *pL = *pR = *pU = *pD = *pC = static_cast<uint8_t>(Tn);
    return 1;
}

// Writes the cross with the five threshold bytes, through the pattern routine
// of the block size where it has one.
void WriteCross(const uint8_t *g, uint8_t *d, uint64_t ps, int b, const uint8_t *pL, const uint8_t *pR,
                const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    if (b == 3)
        ScanEyeCross3(g, d, ps, pL, pR, pU, pD, pC);
    else if (b == 4)
        ScanEyeCross4(g, d, ps, pL, pR, pU, pD);
    else
        DecideCross(g, d, static_cast<ptrdiff_t>(ps), b, *pU, *pD, *pL, *pC, *pR);
}

int Kernel(const uint8_t *gray, uint8_t *dec, const uint8_t *thumb, const uint8_t *mark, uint64_t ts, uint64_t ps,
           uint8_t *pL, uint8_t *pR, uint8_t *pU, uint8_t *pD, uint8_t *pC, Family fam, int b, bool fiveByFive,
           int edgeFlag, Footprint afterRefine) {
    if (*mark & 0x44) {
        const uint8_t T = CrossMean(thumb, ts);
        *pL = *pR = *pU = *pD = *pC = T;
        WriteCross(gray, dec, ps, b, pL, pR, pU, pD, pC);
        return 1;
    }
    if (!NeighbourhoodPasses(mark, ts, fam, edgeFlag)) return 0;
    if (!Refine(gray, ps, thumb, ts, fiveByFive, pL, pR, pU, pD, pC)) return 1;
    if (afterRefine == Footprint::Square)
        DecideSquare(gray, dec, static_cast<ptrdiff_t>(ps), b, *pC);
    else
        WriteCross(gray, dec, ps, b, pL, pR, pU, pD, pC);
    return 1;
}

Footprint FootprintOf(Family fam) { return fam == Family::Loose ? Footprint::Square : Footprint::Cross; }

}  // namespace

#define SCANEYE_KERNEL_PASS gray, dec, thumb, mark, thumbStride, pageStride, pL, pR, pU, pD, pC

#define SCANEYE_DEFINE_CLASS(FAM, CLS, B)                                                                   \
    int ScanEyeKernel##FAM##CLS(SCANEYE_KERNEL_ARGS) {                                                        \
        (void)reserved;                                                                                       \
        return Kernel(SCANEYE_KERNEL_PASS, Family::FAM, B, false, kNoEdge, FootprintOf(Family::FAM));        \
    }                                                                                                         \
    int ScanEyeKernel##FAM##CLS##Edge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag) {                                \
        (void)reserved;                                                                                       \
        return Kernel(SCANEYE_KERNEL_PASS, Family::FAM, B, false, edgeFlag == 0 || edgeFlag == 1 ? edgeFlag : 2, \
                      FootprintOf(Family::FAM));                                                              \
    }

SCANEYE_DEFINE_CLASS(Loose, 200dpi, 2)
SCANEYE_DEFINE_CLASS(Dense, 200dpi, 2)
SCANEYE_DEFINE_CLASS(Strong, 200dpi, 2)
SCANEYE_DEFINE_CLASS(Loose, 300dpi, 3)
SCANEYE_DEFINE_CLASS(Dense, 300dpi, 3)
SCANEYE_DEFINE_CLASS(Strong, 300dpi, 3)
SCANEYE_DEFINE_CLASS(Loose, 600dpi, 4)
SCANEYE_DEFINE_CLASS(Dense, 600dpi, 4)
SCANEYE_DEFINE_CLASS(Strong, 600dpi, 4)

#define SCANEYE_DEFINE_NDPI(FAM)                                                                            \
    int ScanEyeKernel##FAM##Ndpi(SCANEYE_KERNEL_ARGS, int32_t b) {                                            \
        (void)reserved;                                                                                       \
        return Kernel(SCANEYE_KERNEL_PASS, Family::FAM, b, false, kNoEdge, FootprintOf(Family::FAM));        \
    }                                                                                                         \
    int ScanEyeKernel##FAM##NdpiEdge(SCANEYE_KERNEL_ARGS, int32_t b, int32_t edgeFlag) {                      \
        (void)reserved;                                                                                       \
        return Kernel(SCANEYE_KERNEL_PASS, Family::FAM, b, false, edgeFlag == 0 || edgeFlag == 1 ? edgeFlag : 2, \
                      FootprintOf(Family::FAM));                                                              \
    }

SCANEYE_DEFINE_NDPI(Loose)
SCANEYE_DEFINE_NDPI(Dense)
SCANEYE_DEFINE_NDPI(Strong)

// The 1:1 class: Loose and Dense write the 3 x 3 square after refinement.
int ScanEyeKernelLoose100dpi(SCANEYE_KERNEL_ARGS) {
    (void)reserved;
    return Kernel(SCANEYE_KERNEL_PASS, Family::Loose, 1, true, kNoEdge, Footprint::Square);
}
int ScanEyeKernelLoose100dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag) {
    (void)reserved;
    return Kernel(SCANEYE_KERNEL_PASS, Family::Loose, 1, true, edgeFlag == 0 || edgeFlag == 1 ? edgeFlag : 2,
                  Footprint::Square);
}
int ScanEyeKernelDense100dpi(SCANEYE_KERNEL_ARGS) {
    (void)reserved;
    return Kernel(SCANEYE_KERNEL_PASS, Family::Dense, 1, true, kNoEdge, Footprint::Square);
}
int ScanEyeKernelStrong100dpi(SCANEYE_KERNEL_ARGS) {
    (void)reserved;
    return Kernel(SCANEYE_KERNEL_PASS, Family::Strong, 1, true, kNoEdge, Footprint::Cross);
}

int ScanEyeRefine6x6(SCANEYE_KERNEL_ARGS) {
    (void)dec;
    (void)mark;
    (void)reserved;
    return Refine(gray, pageStride, thumb, thumbStride, false, pL, pR, pU, pD, pC);
}

int ScanEyeRefine5x5(SCANEYE_KERNEL_ARGS) {
    (void)dec;
    (void)mark;
    (void)reserved;
    return Refine(gray, pageStride, thumb, thumbStride, true, pL, pR, pU, pD, pC);
}

int ScanEyeKernelAny200dpi(SCANEYE_KERNEL_ARGS) {
    const ptrdiff_t s = static_cast<ptrdiff_t>(thumbStride);
    bool any = false;
    for (int dr = -3; dr <= 3 && !any; ++dr)
        for (int dc = -3; dc <= 3; ++dc) {
            if (dr == 0 && dc == 0) continue;
            if ((dr == -1 || dr == 1) && (dc <= -2 || dc >= 2)) continue;
            if (mark[dr * s + dc]) {
                any = true;
                break;
            }
        }
    if (any && ScanEyeRefine6x6(gray, dec, thumb, mark, thumbStride, pageStride, reserved, pL, pR, pU, pD, pC))
        DecideCross(gray, dec, static_cast<ptrdiff_t>(pageStride), 2, *pU, *pD, *pL, *pC, *pR);
    return 0;
}

int ScanEyeCrossMean200dpi(SCANEYE_KERNEL_ARGS) {
    (void)mark;
    (void)reserved;
    const uint8_t T = CrossMean(thumb, thumbStride);
    *pL = *pR = *pU = *pD = *pC = T;
    DecideCross(gray, dec, static_cast<ptrdiff_t>(pageStride), 2, T, T, T, T, T);
    return 1;
}

int32_t ScanEyeAutoLevel(const uint8_t *mark, int32_t *pResult, int32_t W, int32_t H) {
    int32_t level = 30;
    if (H >= 3) {
        uint64_t marked = 0, strong = 0;
        const bool vectors = qxCpuHas(QXCpu::SSE2);
        for (int32_t r = 2; r <= H - 1; ++r) {
            const uint8_t *row = mark + static_cast<size_t>(r) * static_cast<size_t>(W);
            int32_t c = 1;
            if (vectors && W > 1) c += static_cast<int32_t>(CountMarksSse2(row + 1, W - 1, marked, strong));
            for (; c <= W - 1; ++c)
                if (row[c]) {
                    ++marked;
                    if (row[c] & 0x44) ++strong;
                }
        }
        const uint64_t divisor = marked == strong ? 1 : marked - strong;
        const float ratio = static_cast<float>(strong) / static_cast<float>(divisor);
        level = ratio < 0.5f ? 30 : ratio < 1.0f ? 40 : 1;
    }
    if (pResult) *pResult = level;
    return level;
}

void ScanEyeDarkLevel(const uint8_t *img, int32_t w, int32_t h, uint8_t *pResult) {
    uint32_t hist[256] = {};
    const size_t n = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    for (size_t i = 0; i < n; ++i) ++hist[img[i]];
    const uint32_t limit = static_cast<uint32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(h)) / 100u;
    uint32_t run = 0;
    uint8_t result = 1;
    for (int v = 0; v < 256; ++v) {
        run += hist[v];
        if (run > limit) {
            result = static_cast<uint8_t>(v + 1);
            break;
        }
    }
    *pResult = result;
}

/* ---- Footprint writers ---------------------------------------------------- */

void ScanEyeCross1(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    DecideCross(gray, dec, static_cast<ptrdiff_t>(pageStride), 1, *pU, *pD, *pL, *pC, *pR);
}

void ScanEyeCross2(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    DecideCross(gray, dec, static_cast<ptrdiff_t>(pageStride), 2, *pU, *pD, *pL, *pC, *pR);
}

void ScanEyeCross3(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    DecideCross(gray, dec, static_cast<ptrdiff_t>(pageStride), 3, *pU, *pD, *pL, *pC, *pR);
}

void ScanEyeCross4(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD) {
    (void)pR;
    const ptrdiff_t ps = static_cast<ptrdiff_t>(pageStride);
    if (qxCpuHas(QXCpu::SSE2) && DecideCrossSse2(gray, dec, ps, 4, *pU, *pD, *pL, *pL, *pL)) return;
    DecideRows<4>(gray, dec, ps, -4, -1, 0, *pU);
    DecideRows<4>(gray, dec, ps, 4, 7, 0, *pD);
    DecideRows<12>(gray, dec, ps, 0, 3, -4, *pL);
}

void ScanEyeCrossN(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC, int32_t b) {
    (void)pL;
    (void)pR;
    const ptrdiff_t ps = static_cast<ptrdiff_t>(pageStride);
    DecideRect(gray, dec, ps, -b, -1, 0, b - 1, *pU);
    DecideRect(gray, dec, ps, b, 2 * b - 1, 0, b - 1, *pD);
    DecideRect(gray, dec, ps, 0, b - 1, -b, 2 * b - 1, *pC);
}

void ScanEyeSquare1(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    const ptrdiff_t ps = static_cast<ptrdiff_t>(pageStride);
    DecideRect(gray, dec, ps, -1, -1, -1, 1, *pU);
    DecideRect(gray, dec, ps, 1, 1, -1, 1, *pD);
    DecideRect(gray, dec, ps, 0, 0, -1, -1, *pL);
    DecideRect(gray, dec, ps, 0, 0, 0, 0, *pC);
    DecideRect(gray, dec, ps, 0, 0, 1, 1, *pR);
}

void ScanEyeSquare2(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    const ptrdiff_t ps = static_cast<ptrdiff_t>(pageStride);
    DecideRect(gray, dec, ps, -2, -1, -2, 3, *pU);
    DecideRect(gray, dec, ps, 2, 3, -2, -1, *pU);
    DecideRect(gray, dec, ps, 2, 3, 2, 3, *pU);
    DecideRect(gray, dec, ps, 2, 3, 0, 1, *pD);
    DecideRect(gray, dec, ps, 0, 1, -2, -1, *pL);
    DecideRect(gray, dec, ps, 0, 1, 0, 1, *pC);
    DecideRect(gray, dec, ps, 0, 1, 2, 3, *pR);
}

void ScanEyeSquare3(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC) {
    (void)pL;
    (void)pR;
    (void)pD;
    (void)pC;
    DecideSquare(gray, dec, static_cast<ptrdiff_t>(pageStride), 3, *pU);
}

void ScanEyeSquareN(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC, int32_t b) {
    (void)pL;
    (void)pR;
    (void)pD;
    (void)pC;
    DecideSquare(gray, dec, static_cast<ptrdiff_t>(pageStride), b, *pU);
}

}  // namespace scaneye
