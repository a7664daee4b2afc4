/*
 * BGPDetection.cpp - the colour-finding machinery of background processing.
 *
 * Histograms (bgpGetHistogram, bgpGaussianBlur, bgpGetImageHistogram):
 * masked 256-bin counts of byte planes with 8 spare bins on either side,
 * smoothed with fixed Q14 kernels; the image form counts all its planes in
 * one pass over the mask. Counting and marking take the pixels of one mask
 * value from bits of 64 mask bytes at a time (ForEachOf, by the core's
 * ForEachByte).
 *
 * Colour-of-interest search (bgpGetCOIInfo, bgpGetCOIInfo2D): a histogram
 * is cut into peaks between valleys from the signs of its slopes; each peak
 * gets an extent (its valleys plus tails estimated from the valley heights)
 * and an amount; the largest amount is the dominant colour. The 2D form
 * projects a band of a 256 x 256 table onto one axis and asks which peak
 * holds a given value.
 *
 * Marking (bgpMarkTargetColor, bgpColorMergeAreaRatio, the LCC converters):
 * the pixels of a colour given as value and range per channel are marked in
 * a label mask; the contact between colours decides merges.
 *
 * Colour detection itself (bgpColorDetect) is in BGPColorDetection.cpp.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "background/BGPPrivate.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Supplies the steps that find a colour and mark its pixels. Masked planes are counted into
// histograms, which are smoothed before the peak search reads them; the search gives a value with
// a distance to either side, and the marking step turns such triples into inclusive limits and
// writes a label into a mask. The contact count then reads such a mask to tell how far one label
// borders on others. Histogram pointers stand on bin 0 with spare bins before and behind, which
// the smoothing overwrites. Routines report a negative code on failure, and finding nothing is
// still a success.
static constexpr const char kLogSource[] = "BGPDetection";

namespace {

// Q14 weights for distances 0..8 and the taps used, by smoothing level 1..8.
constexpr int32_t kSmoothTaps[9] = {0, 2, 3, 6, 7, 9, 9, 9, 9};
// The tap count cuts off the end of some rows: level 4 uses seven taps, so its last weights 7 and
// 1 are not applied. Row 0 is a placeholder, since level 0 is handled as a plain copy.
constexpr int32_t kSmoothWeights[9][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {13073, 1769, 4, 0, 0, 0, 0, 0, 0},
    {6536, 3964, 73, 2, 0, 0, 0, 0, 0},
    {4358, 3489, 1791, 590, 124, 17, 1, 0, 0},
    {3268, 2884, 1982, 1061, 442, 144, 36, 7, 1},
    {2615, 2413, 1899, 1273, 727, 354, 147, 52, 16},
    {2179, 2061, 1745, 1321, 896, 543, 295, 143, 62},
    {1868, 1793, 1586, 1293, 972, 673, 430, 253, 137},
    {1634, 1584, 1442, 1233, 991, 748, 531, 353, 221},
};

// Passes the result through, so that a return statement can log it. The caller hands in its own
// __func__, because here that would name this helper.
int32_t Logged(const char *fn, int32_t level, int32_t result) {
    QXLOG_NAMED(level, fn, "MSGOut: %d\n", result);
    return result;
}

// Calls f(x) for each x in [0, w) where m[x] is v, in order (none when v is
// no byte value); the row is searched 64 bytes at a time (the core's
// ForEachByte), each hit taken from the bits.
template <typename F>
inline void ForEachOf(const uint8_t *m, int32_t w, int32_t v, F f) {
    // Without this test the cast to a byte would wrap, and a value of 256 would match the zeros.
    if (v < 0 || v > 255 || w <= 0) return;
    ForEachByte(m, static_cast<size_t>(w), static_cast<uint8_t>(v), [&](size_t x) { f(static_cast<int32_t>(x)); });
}

int32_t WrongParameters(const char *fn, int32_t level) {
    QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
    return Logged(fn, level, -2);
}

}  // namespace

/* ---- Histograms ------------------------------------------------------------ */

int32_t bgpGetHistogram(const uint8_t *pPlane, const uint8_t *pMask, int32_t *pHist, int32_t lMaskValue,
                        int32_t lWidth, int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pPlane || !pMask || !pHist || lWidth < 1 || lHeight < 1 || lPlaneBytesPerLine < 1 || lMaskBytesPerLine < 1)
        return WrongParameters(__func__, QXLOG_L6);
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *p = pPlane + static_cast<size_t>(y) * lPlaneBytesPerLine;
        const uint8_t *m = pMask + static_cast<size_t>(y) * lMaskBytesPerLine;
        // Counts are added to what pHist holds, so several areas can be accumulated; a caller
        // wanting fresh counts clears the bins first.
        ForEachOf(m, lWidth, lMaskValue, [&](int32_t x) { ++pHist[p[x]]; });
    }
    return Logged(__func__, QXLOG_L6, 1);
}

namespace {

// Adds the pixels of every plane whose mask byte is the mask value into that
// plane's histogram (bgpGetHistogram of each plane, with one pass over the mask).
template <int N>
void CountMaskedPlanesOf(const uint8_t *const *planes, int32_t *const *hists, const uint8_t *pMask, int32_t value,
                         int32_t width, int32_t height, int32_t planeStride, int32_t maskStride) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *m = pMask + static_cast<size_t>(y) * maskStride;
        // One offset serves all planes, which therefore must share the same line length.
        const size_t row = static_cast<size_t>(y) * planeStride;
        ForEachOf(m, width, value, [&](int32_t x) {
            for (int k = 0; k < N; ++k) ++hists[k][planes[k][row + static_cast<size_t>(x)]];
        });
    }
}

void CountMaskedPlanes(const uint8_t *const *planes, int32_t *const *hists, int32_t n, const uint8_t *pMask,
                       int32_t value, int32_t width, int32_t height, int32_t planeStride, int32_t maskStride) {
    // The count becomes a template argument, giving the innermost loop a fixed bound. Callers pass
    // 1 to 6, at most three channels from two sets.
    switch (n) {
    case 1: CountMaskedPlanesOf<1>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    case 2: CountMaskedPlanesOf<2>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    case 3: CountMaskedPlanesOf<3>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    case 4: CountMaskedPlanesOf<4>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    case 5: CountMaskedPlanesOf<5>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    default: CountMaskedPlanesOf<6>(planes, hists, pMask, value, width, height, planeStride, maskStride); break;
    }
}

}  // namespace

// Smoothing covers 256 bins; lBinCount governs the plain copy of level 0 and the size of the
// working copy. pSrc is changed even when pDst is another array, because its margins are set to
// zero.
int32_t bgpGaussianBlur(int32_t *pSrc, int32_t *pDst, int32_t lBinCount, int32_t lMargin, int32_t lLevel,
                        int32_t lAlways, int32_t lThreshold) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pSrc || !pDst || lBinCount < 1 || lMargin < 0) return WrongParameters(__func__, QXLOG_L6);
    if (lLevel <= 0) {
        if (pSrc != pDst) std::memmove(pDst, pSrc, static_cast<size_t>(lBinCount) * sizeof(int32_t));
        return Logged(__func__, QXLOG_L6, 1);
    }
    // The margin must hold every neighbour the kernel reaches: levels 5 to 8 have nine taps and
    // need 8 bins on each side.
    if (lLevel > 8 || lMargin < kSmoothTaps[lLevel] - 1) return WrongParameters(__func__, QXLOG_L6);
    // Bins beyond 0 and 255 count as empty. Stale values here would leak into the first and last
    // bins.
    for (int32_t i = 1; i <= lMargin; ++i) pSrc[-i] = pSrc[255 + i] = 0;
    const int32_t *h = pSrc;
    QXBlock copy;
    // In place, the bins to the left would already be smoothed when the next one is computed, so
    // the unsmoothed values are read from a copy.
    if (pSrc == pDst) {
        const size_t count = static_cast<size_t>(std::max(lBinCount, 256)) + 2 * static_cast<size_t>(lMargin);
        copy = QXBlock(count * sizeof(int32_t));
        if (!copy.ok()) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(count * 4));
            return Logged(__func__, QXLOG_L6, -9);
        }
        std::memcpy(copy.get(), pSrc - lMargin, (256 + 2 * static_cast<size_t>(lMargin)) * sizeof(int32_t));
        h = copy.get<int32_t>() + lMargin;
    }
    const int32_t taps = kSmoothTaps[lLevel];
    const int32_t *w = kSmoothWeights[lLevel];
    for (int32_t i = 0; i < 256; ++i) {
        // Unless lAlways is set, low bins keep their exact count, though they still contribute to
        // higher neighbours.
        if (!lAlways && h[i] <= lThreshold) {
            pDst[i] = h[i];
            continue;
        }
        // Sums are 64-bit because count times weight can exceed 32 bits. Adding 8192, half of 1 <<
        // 14, rounds to nearest: a lone bin of 100 at level 1 becomes 80, and each direct
        // neighbour 11.
        int64_t sum = static_cast<int64_t>(w[0]) * h[i];
        for (int32_t d = 1; d < taps; ++d) sum += static_cast<int64_t>(w[d]) * (static_cast<int64_t>(h[i - d]) + h[i + d]);
        pDst[i] = static_cast<int32_t>((sum + 8192) >> 14);
    }
    return Logged(__func__, QXLOG_L6, 1);
}

// Sets A and B are each optional: a set counts as absent when its planes, histograms or levels are
// null. Within a set that is present, a null plane or histogram for a channel is an error.
int32_t bgpGetImageHistogram(int32_t lClear, const uint8_t *const *ppPlanesA, const uint8_t *const *ppPlanesB,
                             const uint8_t *pMask, int32_t lMaskValue, int32_t *const *ppHistA,
                             int32_t *const *ppHistB, int32_t lChannels, int32_t lWidth, int32_t lHeight,
                             int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine, const int32_t *pLevelsA,
                             const int32_t *pLevelsB, int32_t lAlways, int32_t lThreshold) {
    QXLOG(QXLOG_L5, "In\n");
    if (!pMask || (lChannels != 1 && lChannels != 3) || lWidth < 1 || lHeight < 1 || lPlaneBytesPerLine < 1 ||
        lMaskBytesPerLine < 1)
        return WrongParameters(__func__, QXLOG_L5);
    auto one = [&](const uint8_t *const *planes, int32_t *const *hists, const int32_t *levels, int32_t c) {
        if (!planes || !hists || !levels) return 1;
        if (!planes[c] || !hists[c]) return -2;
        // The spare bins are cleared as well, so each histogram must have kHistSpare of them on
        // both sides.
        if (lClear) std::fill(hists[c] - kHistSpare, hists[c] + 256 + kHistSpare, 0);
        int32_t r = bgpGetHistogram(planes[c], pMask, hists[c], lMaskValue, lWidth, lHeight, lPlaneBytesPerLine,
                                    lMaskBytesPerLine);
        // Levels above 8 are lowered to 8 here, since the smoothing would refuse them.
        if (r > 0) r = bgpGaussianBlur(hists[c], hists[c], 256, kHistSpare, std::min(levels[c], 8), lAlways, lThreshold);
        return r;
    };
    // With every plane and histogram at hand, all of them are counted in one
    // pass over the mask, then smoothed in the order of the channel loop.
    const uint8_t *planes[6];
    // Six slots cover three channels of two sets.
    int32_t *hists[6];
    int32_t depth[6];
    int32_t n = 0;
    bool complete = true;
    for (int32_t c = 0; c < lChannels; ++c)
        for (int set = 0; set < 2; ++set) {
            const uint8_t *const *pp = set == 0 ? ppPlanesA : ppPlanesB;
            int32_t *const *hh = set == 0 ? ppHistA : ppHistB;
            const int32_t *levels = set == 0 ? pLevelsA : pLevelsB;
            if (!pp || !hh || !levels) continue;
            // The null pointer is still stored below, but with complete false the shared pass is
            // skipped and the slot is not read.
            if (!pp[c] || !hh[c]) complete = false;
            planes[n] = pp[c];
            hists[n] = hh[c];
            depth[n++] = std::min(levels[c], 8);
        }
    if (complete && n > 0) {
        if (lClear)
            for (int32_t k = 0; k < n; ++k) std::fill(hists[k] - kHistSpare, hists[k] + 256 + kHistSpare, 0);
        CountMaskedPlanes(planes, hists, n, pMask, lMaskValue, lWidth, lHeight, lPlaneBytesPerLine, lMaskBytesPerLine);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t r = bgpGaussianBlur(hists[k], hists[k], 256, kHistSpare, depth[k], lAlways, lThreshold);
            if (r <= 0) return Logged(__func__, QXLOG_L5, r);
        }
        return Logged(__func__, QXLOG_L5, 1);
    }
    // Reached when a pointer is missing or both sets are absent. Channels are done in turn, so
    // histograms before the missing one are filled before -2 is returned; with both sets absent
    // the result is 1.
    for (int32_t c = 0; c < lChannels; ++c) {
        int32_t r = one(ppPlanesA, ppHistA, pLevelsA, c);
        if (r > 0) r = one(ppPlanesB, ppHistB, pLevelsB, c);
        if (r <= 0) return Logged(__func__, QXLOG_L5, r);
    }
    return Logged(__func__, QXLOG_L5, 1);
}

/* ---- Colour-of-interest search ------------------------------------------- */

int32_t bgpGetCOIInfo(const int32_t *pHist, int32_t lBinCount, int32_t lPeakHeight, int32_t lFloor,
                      int32_t lMinAmount, int32_t lJoinPercent, int32_t lTargetFlag, int32_t lTarget,
                      int32_t lEdgeFlag, int32_t *plFirstPeak, int32_t *plLastPeak, int32_t *plFound,
                      int32_t *plPeakCount, int32_t *plJoinedCount, int32_t *plVal, int32_t *plRangeL,
                      int32_t *plRangeH, int32_t *plValleySum, int32_t *plJoinSides, int32_t *plSecondFlag,
                      int32_t *plSecondVal, int32_t *plSecondRatio) {
    QXLOG(QXLOG_L6, "In\n");
    const int32_t n = lBinCount;
    // The outermost peaks are reported only on request. Failures report -1 and n, the same pair as
    // a histogram without peaks.
    auto edges = [&](int32_t first, int32_t last) {
        if (lEdgeFlag && plFirstPeak && plLastPeak) {
            *plFirstPeak = first;
            *plLastPeak = last;
        }
    };
    if (!pHist || !plFound || !plPeakCount || !plJoinedCount || !plVal || !plRangeL || !plRangeH || n < 1 ||
        (lEdgeFlag && (!plFirstPeak || !plLastPeak))) {
        edges(-1, n);
        return WrongParameters(__func__, QXLOG_L6);
    }
    const int32_t *h = pHist;
    const int32_t F = lFloor, Ph = lPeakHeight;

    // Working lists: slopes (indices -1..n+1) and the extrema (type, position).
    QXBlock work((static_cast<size_t>(n) + 64) * 3 * sizeof(int32_t));
    if (!work.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((static_cast<size_t>(n) + 64) * 3 * sizeof(int32_t)));
        edges(-1, n);
        return Logged(__func__, QXLOG_L6, -9);
    }
    // D starts two entries into the block, so D[-1] is valid, and the list of types begins n + 64
    // entries after the block's start.
    int32_t *D = work.get<int32_t>() + 2;
    int32_t *type = D + n + 62;      // 1 valley, 2 peak
    int32_t *where = type + n + 64;
    int32_t count = 0;
    if (n >= 2) {
        // D[i] is the step from bin i - 1 to bin i. The end slopes are repeated outwards because
        // the tests below read up to D[i + 2], which is D[n + 1] for the last bin.
        for (int32_t i = 1; i < n; ++i) D[i] = h[i] - h[i - 1];
        D[0] = D[-1] = D[1];
        D[n] = D[n - 1];
        D[n + 1] = D[n];
    }
    auto push = [&](int32_t t, int32_t p) {
        type[count] = t;
        where[count] = p;
        ++count;
    };
    // Gives the left boundary of a first peak that has no valley before it: the first bin at the
    // floor or above, or bin 0.
    auto firstReachingFloor = [&](int32_t below) {
        for (int32_t b = 0; b < below; ++b)
            if (h[b] >= F) return b;
        return 0;
    };
    // The valley between the peak at p and a new extremum at i, or -1.
    auto valleyBetween = [&](int32_t p, int32_t i) {
        // Needed because the main loop skips bins under the floor, and with them any valley that
        // lies that low.
        for (int32_t j = p + 1; j < i; ++j)
            if (D[j] <= 0 && D[j + 1] > 0) return j;
        return -1;
    };
    const int32_t L = n - 1;
    if (n >= 3) {
        for (int32_t i = 1; i < n; ++i) {
            if (h[i] < F) continue;
            // A two-bin bottom is caught from its first bin, and its second then passes the simple
            // test. Counts 5, 3, 3, 6 give valleys at bins 1 and 2; a peak on either side takes
            // the nearer one.
            const bool valley = D[i] <= 0 && (D[i + 1] > 0 || (D[i] < 0 && D[i + 1] == 0 && D[i + 2] > 0));
            // A summit two bins wide also qualifies twice. For 5, 9, 9, 4 both hits are placed at
            // bin 2, and the merging of neighbouring peaks below leaves one peak there.
            const bool peak = h[i] >= Ph && ((D[i] == 0 && D[i + 1] < 0) ||
                                             (D[i] > 0 && (D[i + 1] < 0 || (D[i + 1] == 0 && D[i + 2] < 0))));
            if (valley) {
                push(1, i);
            } else if (peak) {
                // The position moves one bin on when the fall after the bin is no steeper than the
                // rise into it: 2, 10, 8 puts the peak on the bin holding 8.
                const int32_t at = (i < n - 1 && std::abs(D[i + 1]) <= std::abs(D[i])) ? i + 1 : i;
                // A peak is evaluated between the list entries on either side of it, so the list
                // must begin with a valley.
                if (count == 0) {
                    push(1, firstReachingFloor(i));
                    push(2, at);
                } else if (type[count - 1] == 1) {
                    push(2, at);
                } else {
                    // Two peaks in a row mean that the loop recorded no valley between them. If
                    // one lay under the floor it is inserted now; otherwise both are one summit,
                    // placed halfway.
                    const int32_t p = where[count - 1];
                    const int32_t v = valleyBetween(p, i);
                    if (v >= 0) {
                        push(1, v);
                        push(2, at);
                    } else {
                        where[count - 1] = (p + i) / 2;
                    }
                }
            }
        }
        // A histogram rising into its last bin ends in a peak there.
        if (h[L] >= Ph && D[L - 1] > 0 && D[L] > 0) {
            bool addPeak = true;
            if (count == 0) {
                push(1, firstReachingFloor(L));
            } else if (type[count - 1] == 1) {
                // The earlier valley may be followed by bins under the floor. The boundary is
                // moved to the first bin that reaches it, or to the next bin if none does.
                const int32_t p = where[count - 1];
                int32_t v = p + 1;
                for (int32_t j = p + 1; j < L; ++j)
                    if (h[j] >= F) { v = j; break; }
                push(1, v);
            } else {
                // Without a valley in between, the rise belongs to the previous peak, which moves
                // halfway towards the last bin, and no second peak is added.
                const int32_t p = where[count - 1];
                const int32_t v = valleyBetween(p, L);
                if (v >= 0) {
                    push(1, v);
                } else {
                    where[count - 1] = (p + L) / 2;
                    addPeak = false;
                }
            }
            if (addPeak) push(2, L);
        }
        // Closes the list with a right boundary. A peak in the last bin gets a valley at that same
        // bin, so it has no right side and no right tail.
        if (count > 0 && type[count - 1] == 2) {
            int32_t v = L;
            for (int32_t j = where[count - 1] + 1; j < n; ++j)
                if (h[j] < F) { v = j; break; }
            push(1, v);
        }
    }

    // Evaluate every peak.
    int32_t peaks = 0, joined = 0, strong = 0;
    int32_t firstPeak = -1, lastPeak = n;
    // Both amounts start at the minimum, so a smaller peak cannot become the best or the second.
    int64_t bestAmount = lMinAmount, secondAmount = lMinAmount;
    int32_t best[5] = {0, 0, 0, 0, 0}, target[5] = {0, 0, 0, 0, 0};  // Val, RangeL, RangeH, valley sum, join sides
    int32_t secondVal = 0;
    bool targetFound = false;
    int32_t prevPeakIndex = -1, prevJoined = 0;
    for (int32_t q = 0; q < count; ++q) {
        if (type[q] != 2 || q == 0 || q + 1 >= count) continue;
        const int32_t val = where[q], l = where[q - 1], r = where[q + 1];
        int32_t nextPeak = -1;
        for (int32_t k = q + 1; k < count; ++k)
            if (type[k] == 2) { nextPeak = where[k]; break; }
        const int64_t hp = h[val], hl = h[l], hr = h[r];
        int64_t el = 0, er = 0, tailL = 0, tailR = 0;
        const int64_t dl = std::llabs(hp - hl), dr = std::llabs(hp - hr);
        // The slope from peak to valley is extended down to zero. A peak of 100 with a valley of
        // 20 at 8 bins gives 8 * 20 / 80 = 2 more bins and a tail of 2 * 20 / 4 = 10. The
        // extension stops halfway to the neighbouring peak, and a drop smaller than the floor
        // gives none.
        if (dl != 0 && dl >= F) {
            el = std::max<int64_t>(0, (val - l) * hl / dl);
            if (prevPeakIndex >= 0) el = std::min<int64_t>(el, (l - where[prevPeakIndex]) >> 1);
            tailL = (el * hl) >> 2;
        }
        if (dr != 0 && dr >= F) {
            er = std::max<int64_t>(0, (r - val) * hr / dr);
            if (nextPeak >= 0) er = std::min<int64_t>(er, (nextPeak - r) >> 1);
            tailR = (er * hr) >> 2;
        }
        int64_t amount = tailL + tailR;
        // Both valley bins are included, so a valley shared by two peaks adds to the amounts of
        // both.
        for (int32_t b = std::max(l, 0); b <= std::min(r, n - 1); ++b) amount += h[b];
        // Ranges are distances from the peak and not bin numbers: valley at 8 bins plus an
        // extension of 2 gives 10.
        const int32_t rangeL = static_cast<int32_t>(el + (val - l)), rangeH = static_cast<int32_t>(er + (r - val));
        const int32_t valley = static_cast<int32_t>(hl + hr);
        const int64_t share = hp == 0 ? 9999 : hr * 100 / hp;
        // A peak joins the next when the valley between is itself peak-high or a large enough
        // share of this peak. With 15 percent, a valley of 30 beside a peak of 200 is just enough.
        const int32_t isJoined = nextPeak >= 0 && (hr >= Ph || share >= lJoinPercent) ? 1 : 0;
        joined += isJoined;
        ++peaks;
        // Gives 0, 1 or 2, counting the joins to the left and to the right neighbour.
        const int32_t sides = isJoined + prevJoined;
        if (firstPeak < 0) firstPeak = val;
        lastPeak = val;
        const int32_t result[5] = {val, rangeL, rangeH, valley, sides};
        // Both boundaries are inclusive, so a target on a shared valley goes to the right-hand
        // peak, which is evaluated later.
        if (lTargetFlag && l <= lTarget && lTarget <= r) {
            std::copy(result, result + 5, target);
            targetFound = true;
        }
        // On equal amounts the later peak becomes the best and the earlier one the second.
        if (amount >= bestAmount) {
            secondAmount = bestAmount;
            secondVal = best[0];
            bestAmount = amount;
            std::copy(result, result + 5, best);
        } else if (amount >= secondAmount) {
            secondAmount = amount;
            secondVal = val;
        }
        if (amount >= lMinAmount) ++strong;
        prevPeakIndex = q;
        prevJoined = isJoined;
    }
    edges(firstPeak, lastPeak);
    // Without any peak no result is written, not even plFound, so the caller must preset the
    // outputs.
    if (peaks > 0) {
        *plFound = lTargetFlag ? (targetFound ? 1 : 0) : (strong > 0 ? 1 : 0);
        *plPeakCount = peaks;
        *plJoinedCount = joined;
        // Value and ranges are likewise left alone when peaks exist but none qualifies; plFound
        // then tells.
        const int32_t *out = lTargetFlag ? (targetFound ? target : nullptr) : (strong > 0 ? best : nullptr);
        if (out) {
            *plVal = out[0];
            *plRangeL = out[1];
            *plRangeH = out[2];
            if (plValleySum) *plValleySum = out[3];
            if (plJoinSides) *plJoinSides = out[4];
        }
        if (!lTargetFlag && plSecondFlag && plSecondVal && plSecondRatio) {
            // Two peaks must reach the minimum. With fewer, the second amount is still the
            // starting minimum and not a real peak. The ratio is a percentage of the best: 80
            // against 100 gives 80.
            if (strong >= 2) {
                *plSecondFlag = 1;
                *plSecondVal = secondVal;
                *plSecondRatio = bestAmount == 0 ? 9999 : static_cast<int32_t>(secondAmount * 100 / bestAmount);
            } else {
                *plSecondFlag = 0;
            }
        }
    }
    return Logged(__func__, QXLOG_L6, 1);
}

// Tells whether lTarget lies within a peak of the band and how far that peak extends from it. When
// it does not, plFound is 0 and the ranges are left unwritten.
int32_t bgpGetCOIInfo2D(const int32_t *pTable, int32_t lRowBand, int32_t lTarget, int32_t lCentre,
                        int32_t lHalfWidth, int32_t lLevel, int32_t lRangeCap, int32_t lUnused,
                        int32_t lPeakHeight, int32_t lFloor, int32_t lMinAmount, int32_t *plFound,
                        int32_t *plRangeL, int32_t *plRangeH, int32_t *plJoinSides) {
    (void)lUnused;
    QXLOG(QXLOG_L6, "In\n");
    if (plFound) *plFound = 0;
    if (!pTable || !plFound || !plRangeL || !plRangeH || lTarget < 0 || lTarget > 255 || lHalfWidth < 0)
        return WrongParameters(__func__, QXLOG_L6);
    BGPHist hist;
    int32_t *h = hist.at0();
    if (lRowBand) {
        // The band is cut at the table's edges: centre 250 with half width 10 adds rows 240 to
        // 255.
        for (int32_t r = std::max(lCentre - lHalfWidth, 0); r <= std::min(lCentre + lHalfWidth, 255); ++r)
            for (int32_t c = 0; c < 256; ++c) h[c] += pTable[r * 256 + c];
    } else {
        const int32_t c0 = std::max(lCentre - lHalfWidth, 0), c1 = std::min(lCentre + lHalfWidth, 255);
        for (int32_t r = 0; r < 256; ++r)
            for (int32_t c = c0; c <= c1; ++c) h[r] += pTable[r * 256 + c];
    }
    int32_t result = bgpGaussianBlur(h, h, 256, kHistSpare, lLevel, 1, 0);
    if (result <= 0) return Logged(__func__, QXLOG_L6, result);
    // The three limits are lowered to 60 percent and rounded, so a peak height of 100 becomes 60.
    const int32_t peak = static_cast<int32_t>(0.6f * static_cast<float>(lPeakHeight) + 0.5f);
    const int32_t floor = static_cast<int32_t>(0.6f * static_cast<float>(lFloor) + 0.5f);
    const int32_t amount = static_cast<int32_t>(0.6f * static_cast<float>(lMinAmount) + 0.5f);
    // Checked after smoothing; a target bin this low ends the search before any peaks are looked
    // for.
    if (h[lTarget] < floor) return Logged(__func__, QXLOG_L6, 1);
    int32_t found = 0, peaks = 0, joined = 0, val = 0, rl = 0, rh = 0, sides = 0;
    result = bgpGetCOIInfo(h, 256, peak, floor, amount, 15, 1, lTarget, 0, nullptr, nullptr, &found, &peaks, &joined,
                           &val, &rl, &rh, nullptr, &sides, nullptr, nullptr, nullptr);
    if (result <= 0) return Logged(__func__, QXLOG_L6, result);
    // The ranges are measured from the peak and are moved here to start from the target. Peak 100
    // with 10 and 12 and target 104 gives 14 and 8, the same span of 90 to 112, before the cap is
    // applied.
    if (found) {
        *plFound = 1;
        *plRangeL = std::min(rl + (lTarget - val), lRangeCap);
        *plRangeH = std::min(rh - (lTarget - val), lRangeCap);
        if (plJoinSides) *plJoinSides = sides;
    }
    return Logged(__func__, QXLOG_L6, 1);
}

/* ---- Marking and converters ------------------------------------------------ */

int32_t bgpMarkTargetColor(int32_t lCopy, const uint8_t *const *ppPlanes, const uint8_t *pSrcMask,
                           uint8_t *pDstMask, int32_t lSrcValue, const BGPCOIInfo *pCOI, int32_t lRatioCheck,
                           int32_t lTargetRatio, int32_t lRatioTolerance, uint8_t byMark, int32_t lWidth,
                           int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lSrcMaskBytesPerLine,
                           int32_t lDstMaskBytesPerLine, int32_t lMinCount, int32_t *plCount) {
    QXLOG(QXLOG_L6, "In\n");
    if (plCount) *plCount = 0;
    bool planes = ppPlanes && ppPlanes[0] && ppPlanes[1] && ppPlanes[2];
    // Channels 0 to 2 select a test on one plane, and 3 selects all three. All three planes must
    // be given in either case.
    if (!planes || !pSrcMask || !pDstMask || !pCOI || !plCount || lWidth < 1 || lHeight < 1 ||
        lPlaneBytesPerLine < lWidth || lSrcMaskBytesPerLine < lWidth || lDstMaskBytesPerLine < lWidth ||
        lMinCount < 1 || pCOI->lSelectChannel < 0 || pCOI->lSelectChannel > 3)
        return WrongParameters(__func__, QXLOG_L6);
    // The destination rows as they were, put back when fewer than the
    // minimum are marked. With a minimum of one that happens only when
    // nothing was marked, and so nothing changed: no copy is kept.
    const bool keep = lMinCount > 1;
    // One row is requested when nothing is kept, so that the size is not zero.
    auto bytes = qxMulSize(static_cast<size_t>(lDstMaskBytesPerLine), static_cast<size_t>(keep ? lHeight : 1));
    QXBlock saved(bytes);
    if (!bytes || !saved.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(bytes.value_or(0)));
        return Logged(__func__, QXLOG_L6, -9);
    }
    const int32_t select = pCOI->lSelectChannel;
    int32_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        // Limits may fall outside 0 to 255; they stay signed and are compared with the plane bytes
        // as integers.
        lo[c] = pCOI->lVal[c] - pCOI->lRangeL[c];
        hi[c] = pCOI->lVal[c] + pCOI->lRangeH[c];
    }
    int64_t marked = 0;
    const size_t w = static_cast<size_t>(lWidth);
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *src = pSrcMask + static_cast<size_t>(y) * lSrcMaskBytesPerLine;
        uint8_t *dst = pDstMask + static_cast<size_t>(y) * lDstMaskBytesPerLine;
        // The copy comes before the row is saved, so undoing the marks later leaves the copied
        // source mask, not what the destination held before the call. memmove permits both masks
        // to be the same memory.
        if (lCopy) std::memmove(dst, src, w);
        if (keep) std::memcpy(saved.get() + static_cast<size_t>(y) * lDstMaskBytesPerLine, dst, w);
        const size_t po = static_cast<size_t>(y) * lPlaneBytesPerLine;
        const uint8_t *p0 = ppPlanes[0] + po, *p1 = ppPlanes[1] + po, *p2 = ppPlanes[2] + po;
        // The selected plane's row and limits in locals: the mask stores may
        // alias the plane pointers, which would be read again for every pixel.
        const uint8_t *const ps = select < 3 ? ppPlanes[select] + po : p0;
        const int32_t loS = select < 3 ? lo[select] : 0, hiS = select < 3 ? hi[select] : 0;
        // Each hit writes at most its own byte of dst, which may be src.
        ForEachOf(src, static_cast<int32_t>(w), lSrcValue, [&](int32_t ix) {
            const size_t x = static_cast<size_t>(ix);
            // A pixel that already carries the mark counts towards the minimum without its colour
            // being tested.
            if (dst[x] == byMark) {
                ++marked;
                return;
            }
            bool match;
            if (select < 3) {
                const int32_t v = ps[x];
                match = v >= loS && v <= hiS;
            } else {
                const int32_t v0 = p0[x], v1 = p1[x], v2 = p2[x];
                match = v0 >= lo[0] && v0 <= hi[0] && v1 >= lo[1] && v1 <= hi[1] && v2 >= lo[2] && v2 <= hi[2];
                if (match && lRatioCheck) {
                    // The ratio of the second to the third plane in percent: 178 and 128 give 139,
                    // which passes for a target of 150 with tolerance 12.
                    const int32_t ratio = v2 == 0 ? 9999 : v1 * 100 / v2;
                    match = std::abs(lTargetRatio - ratio) <= lRatioTolerance;
                }
            }
            if (match) {
                dst[x] = byMark;
                ++marked;
            }
        });
    }
    // Too few pixels count as no colour: the rows are put back and the count is 0, while the call
    // still returns 1.
    if (marked < lMinCount) {
        for (int32_t y = 0; keep && y < lHeight; ++y)
            std::memcpy(pDstMask + static_cast<size_t>(y) * lDstMaskBytesPerLine,
                        saved.get() + static_cast<size_t>(y) * lDstMaskBytesPerLine, w);
        marked = 0;
    }
    *plCount = static_cast<int32_t>(std::min<int64_t>(marked, INT32_MAX));
    return Logged(__func__, QXLOG_L6, 1);
}

// Counts the pixels of lMark that have a neighbour from pList, and those that have any other label
// beside them. pMask points at the first inner pixel, and the caller must own a writable margin of
// one pixel around the mask, since it is overwritten.
int32_t bgpColorMergeAreaRatio(int32_t lMark, int32_t lListLength, const int32_t *pList, uint8_t *pMask,
                               int32_t lWidth, int32_t lHeight, int32_t lMaskBytesPerLine, int32_t *plTouch,
                               int32_t *plContact) {
    QXLOG(QXLOG_L6, "In\n");
    if (plTouch) *plTouch = 0;
    if (plContact) *plContact = 0;
    // An empty list is no error: both counts are 0 and the mask is not touched.
    if (lListLength < 1 || !pList) return Logged(__func__, QXLOG_L6, 1);
    if (!pMask || !plTouch || !plContact || lWidth < 1 || lHeight < 1 || lMaskBytesPerLine < lWidth + 2 ||
        lListLength > 24)
        return WrongParameters(__func__, QXLOG_L6);
    const size_t w = static_cast<size_t>(lWidth), stride = static_cast<size_t>(lMaskBytesPerLine);
    // Extend the mask by one pixel on every side, into its margin.
    std::memcpy(pMask - stride, pMask, w);
    std::memcpy(pMask + static_cast<size_t>(lHeight) * stride, pMask + static_cast<size_t>(lHeight - 1) * stride, w);
    // Runs over the two added rows too, which fills the corners, so the row copies above must come
    // first. The repeated edge gives a border pixel its own label as outer neighbour, so the page
    // edge does not count as contact.
    for (int32_t y = -1; y <= lHeight; ++y) {
        uint8_t *row = pMask + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride);
        row[-1] = row[0];
        row[w] = row[w - 1];
    }
    bool listed[256] = {};
    // Entries outside the byte range are ignored, since no mask byte can equal them, and
    // duplicates change nothing.
    for (int32_t i = 0; i < lListLength; ++i)
        if (pList[i] >= 0 && pList[i] <= 255) listed[pList[i]] = true;
    int64_t touch = 0, contact = 0;
    // Signed offsets: the left and upper neighbours of the first column and
    // row lie in the margin before them.
    const ptrdiff_t sw = static_cast<ptrdiff_t>(w), ss = static_cast<ptrdiff_t>(stride);
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *row = pMask + static_cast<ptrdiff_t>(y) * ss;
        for (ptrdiff_t x = 0; x < sw; ++x) {
            if (row[x] != lMark) continue;
            // Only the four direct neighbours count, and a pixel adds at most one to each sum.
            // With mark 3, list 5 and neighbours 3, 0, 5, 5, both sums grow by one.
            const uint8_t n[4] = {row[x - 1], row[x + 1], row[x - ss], row[x + ss]};
            bool t = false, c = false;
            for (uint8_t v : n) {
                t = t || listed[v];
                // Zero is not a contact, although it counts as touch if the list names it.
                c = c || (v != 0 && v != lMark);
            }
            touch += t;
            contact += c;
        }
    }
    *plTouch = static_cast<int32_t>(touch);
    *plContact = static_cast<int32_t>(contact);
    return Logged(__func__, QXLOG_L6, 1);
}

// L is the mean; C1 compares red with blue and C2 compares green with both, each centred on 128.
// RGB 200, 150, 100 gives 150, 178, 128. Byte input keeps all three within 0 to 255. The shifts
// round down, so a red-blue difference of -1 gives C1 127.
void bgpRGBToLCC(const int32_t *pRGB, int32_t *pLCC) {
    const int32_t r = pRGB[0], g = pRGB[1], b = pRGB[2];
    pLCC[0] = (r + g + b) / 3;
    pLCC[1] = ((r - b) >> 1) + 128;
    pLCC[2] = ((2 * g - r - b) >> 2) + 128;
}

// Green lies 4/3 of C2 above the mean, so red and blue together average 2/3 of C2 below it, and C1
// splits them. Rounding makes this approximate: 10, 10, 11 comes back as 9, 9, 11. Nothing is
// clamped, so LCC 255, 255, 128 gives red 382, and callers must handle values outside a byte.
void bgpLCCToRGB(const int32_t *pLCC, int32_t *pRGB) {
    const int32_t l = pLCC[0], c1 = pLCC[1] - 128, c2 = pLCC[2] - 128;
    const int32_t t = (2 * c2) / 3;
    pRGB[0] = l + c1 - t;
    pRGB[1] = l + (4 * c2) / 3;
    pRGB[2] = l - c1 - t;
}
