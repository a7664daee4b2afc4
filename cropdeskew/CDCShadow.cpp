/*
 * CDCShadow.cpp - border-run counts of a skewed document that runs along
 * the analysis image's edges, and the shadow checks along a border just
 * found.
 *
 * cdcCompensateRotatedBorder counts, for every long run of edge points on
 * the image's first and last rows and columns, the edge points in a narrow
 * band inward from the run's anchor; the border searches add these counts
 * where their window touches the image edge.
 *
 * cdcDetectShadowTB and cdcDetectShadowLR take a luminance profile across a
 * border (positions before it negative, inside the document positive) from
 * the middle samples of a border list, and read from the profile's steps
 * whether a dark shadow band lies inside the border and how deep it goes.
 * A top or bottom shadow band ends on paper clearly brighter than it, or
 * dips below both the backing and the paper; one on a backing brighter than
 * the paper may also fall gradually to the paper's level and end there, or,
 * when narrow, fall on every line from the border to its darkest and lie a
 * few levels below the level paper past the paper's blurred first line.
 * Where a band still falls clearly at the end of the reach, the border lies
 * at a wide shadow's faint outer end: the check looks once more over a
 * longer reach, and a cut found there stands.
 * A side check on a light backing keeps only a band that dips so (a band of
 * at most three lines by a smaller dip, or a narrow shadow whose darkest line
 * lies a few levels below the level paper past the paper's first line, which
 * its blur darkens), and looks once more over a longer reach when the band
 * still deepens at the end of its first.
 * cdcBandBesideSideIsOutside tells whether the band between the end of a
 * top or bottom border line and the side line found inside it is a cast
 * shadow or backing, not the document; the side line, found to a line, may
 * itself lie on the paper's first line with the edge's blur just outside.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropping";

namespace {

// Luminance by which the paper past a shadow outshines the shadow itself.
constexpr int32_t kShadowEndRise = 16;

// Luminance by which the backing before a shadow and the paper past it both
// outshine the shadow's darkest line.
constexpr int32_t kShadowDip = 10;

// A side band of at most kShortBand lines (a narrow shadow, cut by no more
// than about the trim itself) passes with a dip of kShadowDipShort.
constexpr int32_t kShortBand = 3;
constexpr int32_t kShadowDipShort = 5;

// A side band whose darkest line is blurred into the paper's first line
// passes with a dip of kShadowDipBlurred below the paper read past that
// line, where that paper is level within kPaperLevel and no darker than
// kDarkBand (a band below it is print, not paper).
constexpr int32_t kShadowDipBlurred = 3;
constexpr int32_t kPaperLevel = 2;
constexpr int32_t kDarkBand = 102;

// Least fall from the backing to the paper across a shadow that deepens to
// the paper's level.
constexpr int32_t kShadowRampFall = 10;

// Reach by which the checks widen their look once when a band still deepens
// at the end of the first.
constexpr int32_t kShadowWiden = 3;

// Least run of falling positions from the border line to a narrow top or
// bottom shadow's darkest line.
constexpr int32_t kFloorRun = 2;

int32_t MsgOut(const char *func, int32_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", r);
    return r;
}

// Mean luminance per profile position k in [-B, A): the caller's sampler
// yields (row, column) for a list entry and a position.
struct Profile {
    QXBlock block;
    int32_t *m = nullptr, *d = nullptr;
    int32_t A = 0, B = 0, k0 = 0;
    int32_t &M(int32_t k) { return m[k + B]; }
    int32_t &Dk(int32_t k) { return d[k + B]; }
};

template <typename Sample>
int32_t BuildProfile(Profile &p, int32_t A, int32_t B, int32_t n, int32_t N, Sample sample) {
    p.A = A;
    p.B = B;
    const size_t len = static_cast<size_t>(A) + static_cast<size_t>(B);
    if (!p.block.take(qxMulSize(len, 3 * sizeof(int32_t)))) return -9;
    int32_t *sum = p.block.get<int32_t>(), *cnt = sum + len;
    p.m = cnt + len;   // reuse: means after counts
    const int32_t first = N < n / 2 ? n / 2 - N / 2 : (n - N) / 2;
    for (int32_t i = first; i < first + N; ++i)
        for (int32_t k = -B; k < A; ++k) {
            int32_t v;
            if (sample(i, k, &v)) sum[k + B] += v, ++cnt[k + B];
        }
    int32_t k0 = 1;
    for (int32_t k = -B; k <= 0; ++k)
        if (cnt[k + B] > 0) {
            k0 = k;
            break;
        }
    if (k0 > 0) return 105;
    for (int32_t k = -B; k < A; ++k) p.m[k + B] = cnt[k + B] ? sum[k + B] / cnt[k + B] : 0;
    p.d = sum;   // the sums are no longer needed
    p.k0 = k0;
    p.Dk(k0) = p.M(k0);
    for (int32_t k = k0 + 1; k < A; ++k) p.Dk(k) = p.M(k) - p.M(k - 1);
    return 1;
}

// A profile across a side border: position k of listed row y lies at column
// c0 - pnTable[y] + k * nDirection.
int32_t BuildSideProfile(Profile &p, int32_t A, int32_t B, int32_t n, int32_t N, int32_t nDirection,
                         const uint8_t *pLum, int32_t W, int32_t H, int32_t nLumStride, int32_t c0,
                         const int32_t *pnList, const int32_t *pnTable) {
    return BuildProfile(p, A, B, n, N, [&](int32_t i, int32_t k, int32_t *v) {
        const int32_t y = pnList[i];
        if (y < 0 || y >= H) return false;
        const int64_t x = static_cast<int64_t>(c0) - pnTable[y] + static_cast<int64_t>(k) * nDirection;
        if (x < 0 || x >= W) return false;
        *v = pLum[static_cast<size_t>(y) * static_cast<size_t>(nLumStride) + static_cast<size_t>(x)];
        return true;
    });
}

// The backing's level at the profile's outer end (its first two positions
// before the border line; a shadow may begin to darken before that line), or
// -1 without a position there.
int32_t BackingLevel(Profile &p) {
    if (p.k0 >= 0) return -1;
    return p.k0 < -1 ? (p.M(p.k0) + p.M(p.k0 + 1)) / 2 : p.M(p.k0);
}

// Whether the band [0, cut] of the profile dips: its darkest line lies at
// least `need` (kShadowDip unless given) below both the backing at the profile's outer end and the
// paper read from one position past the cut on (two positions). The cut
// position's own line belongs to the band: a cut placed before the rise to
// the paper (the side check's before a small rise, the top and bottom
// check's before a big rise after a fall) keeps the band's last line, and on
// a shadow deepening right up to the paper that line is its darkest.
bool Dips(Profile &p, int32_t cut, int32_t need = kShadowDip) {
    const int32_t back = BackingLevel(p);
    if (back < 0 || cut <= 0 || cut >= p.A) return false;
    int32_t floor = 255;
    for (int32_t k = std::max(p.k0, 0); k <= cut; ++k) floor = std::min(floor, p.M(k));
    const int32_t from = std::min(cut + 1, p.A - 1);
    int64_t past = 0;
    int32_t nPast = 0;
    for (int32_t k = from; k < std::min(p.A, from + 2); ++k) past += p.M(k), ++nPast;
    return floor <= back - need && past - static_cast<int64_t>(floor) * nPast >= static_cast<int64_t>(need) * nPast;
}

// A narrow cast shadow darkest at the paper's edge blurs into the paper's
// first line, which then lies between the shadow's floor and the paper: read
// against that line the band hardly dips, though its floor lies clearly below
// the backing and a few levels below the paper further in. The band [0, cut]
// passes when its floor lies kShadowDip below the backing and
// kShadowDipBlurred below the paper read from two positions past the cut on,
// where every position to the reach's end is on one level (blank paper, not
// print). A document's own blurred edge comes no darker than its paper.
bool DipsPastBlur(Profile &p, int32_t cut) {
    const int32_t back = BackingLevel(p);
    if (back < 0 || cut <= 0 || cut + 4 > p.A) return false;
    int32_t floor = 255;
    for (int32_t k = std::max(p.k0, 0); k <= cut; ++k) floor = std::min(floor, p.M(k));
    int32_t lo = 255, hi = 0;
    for (int32_t k = cut + 2; k < p.A; ++k) lo = std::min(lo, p.M(k)), hi = std::max(hi, p.M(k));
    const int32_t paper2 = p.M(cut + 2) + p.M(cut + 3);
    return hi - lo <= kPaperLevel && paper2 >= 2 * kDarkBand && floor <= back - kShadowDip &&
           paper2 - 2 * floor >= 2 * kShadowDipBlurred;
}

// A narrow cast shadow on a backing a few levels brighter than the paper
// deepens right up to the paper's edge, whose blur lifts it back to the paper
// by less than a big step: no rise stops the top and bottom check, and the
// fall to the paper is too small to read as a ramp. Returns the shadow's
// darkest line where the profile falls on every position from the border
// line to it, over at least kFloorRun positions, by no big step, and the
// band dips past the paper's blurred first line; 0 otherwise. Print just
// inside the edge lies past a level run of paper, not on a fall from the
// border line, and a document's own edge (a dark page or band on a light
// backing) falls by a big step.
int32_t FloorEnd(Profile &p, int32_t nBigStep) {
    int32_t j = 0;
    for (int32_t k = std::max(p.k0 + 1, 1); k < p.A && p.Dk(k) < 0; ++k) j = k;
    if (j < kFloorRun) return 0;
    for (int32_t k = p.k0 + 1; k <= j; ++k)
        if (p.Dk(k) <= -nBigStep) return 0;
    return DipsPastBlur(p, j) ? j : 0;
}

// A cast shadow on a backing brighter than the paper may deepen right down to
// the paper's level: the profile then falls from the backing over several
// positions and levels out on the paper, with no rise to mark the shadow's
// end. Returns the first position on that level (the paper's first line), or
// 0 where the profile is no such ramp. A document's own edge on such a
// backing falls in one or two steps (the sampling's blur), and a dark band
// printed to the edge on a backing of its level does not fall at all: both
// are left where the border search put them.
int32_t RampEnd(Profile &p, int32_t nSmallStep) {
    const int32_t A = p.A, back = BackingLevel(p);
    if (back < 0 || A < 4) return 0;
    const int32_t paper = (p.M(A - 1) + p.M(A - 2)) / 2;
    const int32_t fall = back - paper;
    if (fall < kShadowRampFall) return 0;
    // The border search put the border at the shadow's outer edge: the fall
    // is under way by the line after it.
    if (p.M(1) > back - nSmallStep) return 0;
    const int32_t near = std::max(nSmallStep, fall / 8);
    int32_t j = 0;
    while (j < A && p.M(j) > paper + near) ++j;
    if (j < 2 || j > A - 2) return 0;
    int32_t largest = 0;
    for (int32_t k = p.k0 + 1; k <= j; ++k) {
        const int32_t d = p.M(k) - p.M(k - 1);
        if (k >= 0 && d > 1) return 0;  // no rise inside the ramp
        largest = std::max(largest, -d);
    }
    // The paper past it is level; the shadow's last line may dip below it.
    for (int32_t k = j + 1; k < A; ++k)
        if (std::abs(p.M(k) - paper) > near) return 0;
    return 2 * largest < fall ? j : 0;
}

}  // namespace

int32_t cdcCompensateRotatedBorder(const uint8_t *pEdgeOrigin, int32_t W, int32_t H, int32_t nStride, double dAngle,
                                   int32_t *pnTop, int32_t *pnLeft, int32_t *pnRight, int32_t *pnBottom,
                                   int32_t nBandDepth, int32_t nMaxGap, int32_t nMinRun) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pnTop || !pnLeft || !pnRight || !pnBottom) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return MsgOut(__func__, -10);
    }
    if (pEdgeOrigin == nullptr || W < nMinRun || H < nMinRun || nStride < W || W < 1 || H < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad edge image.\n");
        return MsgOut(__func__, -2);
    }
    if (nBandDepth >= nMinRun || nMaxGap >= nMinRun || nBandDepth < 0 || nMaxGap < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return MsgOut(__func__, -2);
    }
    std::memset(pnTop, 0, sizeof(int32_t) * static_cast<size_t>(W));
    std::memset(pnBottom, 0, sizeof(int32_t) * static_cast<size_t>(W));
    std::memset(pnLeft, 0, sizeof(int32_t) * static_cast<size_t>(H));
    std::memset(pnRight, 0, sizeof(int32_t) * static_cast<size_t>(H));
    if (dAngle > -0.1 && dAngle < 0.1) return MsgOut(__func__, 1);
    const size_t st = static_cast<size_t>(nStride);
    // One image edge: `len` positions along it, depth 0 at the edge.
    auto edgeRun = [&](int32_t *counts, int32_t len, bool anchorFirst, auto at) {
        int32_t pos = 0;
        while (pos < len) {
            if (at(pos, 0) == 0) {
                ++pos;
                continue;
            }
            const int32_t start = pos;
            int32_t last = pos, gap = 0;
            for (++pos; pos < len; ++pos) {
                if (at(pos, 0) != 0) {
                    last = pos;
                    gap = 0;
                } else if (++gap > nMaxGap) {
                    break;
                }
            }
            const int32_t length = last - start + 1;
            if (length > nMinRun) {
                const int32_t anchor = anchorFirst ? start : last;
                int32_t n = 0;
                for (int32_t j = 0; j < length; ++j) {
                    const int32_t p = anchorFirst ? anchor + j : anchor - j;
                    for (int32_t dep = 0; dep < nBandDepth; ++dep) n += (at(p, dep) & 0xF0) != 0;
                }
                counts[anchor] = n;
            }
            pos = last + 1 + gap;
        }
    };
    const bool pos = dAngle > 0;
    edgeRun(pnTop, W, pos, [&](int32_t x, int32_t dep) { return pEdgeOrigin[static_cast<size_t>(dep) * st + x]; });
    edgeRun(pnBottom, W, !pos,
            [&](int32_t x, int32_t dep) { return pEdgeOrigin[static_cast<size_t>(H - 1 - dep) * st + x]; });
    edgeRun(pnLeft, H, !pos, [&](int32_t y, int32_t dep) { return pEdgeOrigin[static_cast<size_t>(y) * st + dep]; });
    edgeRun(pnRight, H, pos,
            [&](int32_t y, int32_t dep) { return pEdgeOrigin[static_cast<size_t>(y) * st + static_cast<size_t>(W - 1 - dep)]; });
    return MsgOut(__func__, 1);
}

int32_t cdcDetectShadowTB(int32_t nStep, int32_t *pnOffset, const uint8_t *pLum, int32_t W, int32_t H,
                          int32_t nLumStride, int32_t n, int32_t r, const int32_t *pnList, const int32_t *pnTable,
                          int32_t N, int32_t nLeadLimit, int32_t A, int32_t B, int32_t nZeroRunLimit,
                          int32_t nMinRiseRun, int32_t nLongestRun, int32_t nLongRiseSum, int32_t nRiseSum,
                          int32_t nBigStep, int32_t nDeepDrop, int32_t nSmallStep, bool bMayWiden) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnOffset == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Wrong parameters\n");
        return MsgOut(__func__, -2);
    }
    *pnOffset = 0;
    if (pLum == nullptr || W < 1 || H < 1 || nLumStride < W) {
        QXLOG(QXLOG_L1, "Error!! - Wrong parameters\n");
        return MsgOut(__func__, -2);
    }
    if (n < N || N < 1 || !pnList || !pnTable || A < 1 || B < 0) {
        QXLOG(QXLOG_L1, "Warning!! No shadow.\n");
        return MsgOut(__func__, 105);
    }
    Profile p;
    const int32_t rp = BuildProfile(p, A, B, n, N, [&](int32_t i, int32_t k, int32_t *v) {
        const int32_t x = pnList[i];
        if (x < 0 || x >= W) return false;
        const int64_t y = static_cast<int64_t>(pnTable[x]) + r + static_cast<int64_t>(k) * nStep;
        if (y < 0 || y >= H) return false;
        *v = pLum[static_cast<size_t>(y) * static_cast<size_t>(nLumStride) + static_cast<size_t>(x)];
        return true;
    });
    if (rp == -9) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>((A + B) * 12));
        return MsgOut(__func__, -9);
    }
    if (rp == 105) {
        QXLOG(QXLOG_L1, "Warning!! No shadow.\n");
        return MsgOut(__func__, 105);
    }
    const int32_t L = std::max(nLeadLimit, A - nLeadLimit);
    int32_t s = 0, u = 0, z = 0, mode = 0, result = 0;
    bool started = false, stopped = false;
    auto stop = [&](int32_t j) {
        result = j;
        stopped = true;
    };
    for (int32_t k = p.k0 + 1; k < A && !stopped; ++k) {
        const int32_t d = p.Dk(k);
        bool rise;
        if (k < L) {
            if (d <= -nDeepDrop) {
                if (k > p.k0 && p.Dk(k - 1) > nSmallStep) { stop(k); break; }
                s = u = 0;
                mode = -2;
                continue;
            }
            if (mode != -2 && d <= -nBigStep) {
                if (k > p.k0 && p.Dk(k - 1) > nSmallStep) { stop(k); break; }
                s = u = 0;
                mode = -1;
                continue;
            }
            if (d >= nBigStep) { stop(k); break; }
            rise = d >= nSmallStep;
        } else {
            rise = !(d < nSmallStep || d >= nBigStep);
        }
        if (!rise) {
            if ((u >= nMinRiseRun && s > nLongRiseSum) || (u > 0 && s > nRiseSum)) { stop(k); break; }
            s = 0;
            if (started) {
                u = 0;
            } else if (d <= 0) {
                ++z;
                u = 0;
            } else if (z < nZeroRunLimit) {
                z = 0;
                u = 0;
            } else if (k <= 0 && k + 1 < A && p.M(k + 1) < p.M(k) - nSmallStep) {
                // After a level run, a small brightening up to the border
                // line that the profile falls back from right after it (into
                // a shadow) is the backing's noise, not the paper's start.
                ++z;
                u = 0;
            } else {
                stop(k);
                break;
            }
        } else {
            ++u;
            s += d;
            if (k <= 0) {
                started = true;
            } else if (!started) {
                if (z >= nZeroRunLimit) { stop(k); break; }
                z = 0;
            }
        }
        if (mode == -2) { stop(k); break; }
        if (mode == -1) {
            int32_t j = k;
            for (int32_t q = k + 1; q < A; ++q) {
                if (p.Dk(q) >= nBigStep) { j = q - 1; break; }
                if (p.Dk(q) <= -nBigStep) { j = q; break; }
            }
            stop(j);
            break;
        }
        if (u >= nMinRiseRun && s >= nRiseSum) { stop(k - std::max(0, u - nMinRiseRun)); break; }
        mode = 0;
        if (u >= nLongestRun && k > 0) { stop(0); break; }
    }
    // A shadow ends where the paper begins: the profile must be clearly
    // brighter past the band than in it. A band that stays as dark (a dark
    // header printed up to the document's edge, on a backing of its level)
    // is the document's own and no shadow to cut. The paper is read from one
    // position past the cut on: the cut position itself may be the shadow's
    // darkest, where a shadow deepens towards the edge on a light backing.
    // A shadow also passes when it is a dip, its darkest line clearly below
    // both the backing before it and the paper past it: it fades out towards
    // the backing, so on paper a few levels from the backing its mean lies
    // well above its floor and may come within the rise of the paper. After
    // a fall the cut lies before the big rise, on the band's last line,
    // which the dip counts.
    if (result > 0 && result < A) {
        int64_t in = 0, past = 0;
        int32_t nIn = 0, nPast = 0;
        for (int32_t k = std::max(p.k0, 0); k < result; ++k) in += p.M(k), ++nIn;
        const int32_t from = std::min(result + 1, A - 1);
        for (int32_t k = from; k < std::min(A, from + 2); ++k) past += p.M(k), ++nPast;
        const bool rises =
            nIn > 0 && nPast > 0 && past * nIn - in * nPast >= static_cast<int64_t>(kShadowEndRise) * nIn * nPast;
        if (nIn > 0 && nPast > 0 && !rises && !Dips(p, result)) result = 0;
    }
    // A shadow wider than the reach (the border found at its faint outer
    // end) still falls clearly over the reach's last lines, below the
    // backing, with no paper in sight (so no level paper the shadow deepens
    // to either): the check looks once more over a longer reach, and a cut
    // found there stands.
    if (result <= 0 && bMayWiden && p.k0 < A - 3) {
        const int32_t back = BackingLevel(p);
        if (back >= 0 && p.M(A - 1) < p.M(A - 3) - nSmallStep && p.M(A - 1) <= back - kShadowDip) {
            int32_t wide = 0;
            const int32_t rw =
                cdcDetectShadowTB(nStep, &wide, pLum, W, H, nLumStride, n, r, pnList, pnTable, N, nLeadLimit,
                                  kShadowWiden * A, B, nZeroRunLimit, nMinRiseRun, nLongestRun, nLongRiseSum, nRiseSum,
                                  nBigStep, nDeepDrop, nSmallStep, false);
            if (rw < 1) return rw;
            if (wide < 0) {
                *pnOffset = wide;
                return MsgOut(__func__, 1);
            }
        }
    }
    if (result <= 0) result = RampEnd(p, nSmallStep);
    if (result <= 0) result = FloorEnd(p, nBigStep);
    *pnOffset = -(result > 0 ? result : 0);
    QXLOG(QXLOG_L9, "In: Free memory-pnMemory=%p\n", static_cast<void *>(p.block.get()));
    return MsgOut(__func__, 1);
}

namespace {

// The side check logs under its exported name.
constexpr const char kLRName[] = "cdcDetectShadowLR";

int32_t ShadowLR(int32_t nDirection, int32_t nStrict, int32_t *pnOffset, const uint8_t *pLum, int32_t W, int32_t H,
                 int32_t nLumStride, int32_t n, int32_t c0, const int32_t *pnList, const int32_t *pnTable,
                 int32_t nLeadLimit, int32_t N, int32_t A, int32_t B, int32_t nRunLimit, int32_t nMinDark,
                 int32_t nRiseSum, int32_t nBigStep, int32_t nDeepDrop, bool bMayWiden) {
    QXLOG_NAMED(QXLOG_L4, kLRName, "In\n");
    if (pnOffset == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kLRName, "Error!! - Wrong parameters\n");
        return MsgOut(kLRName, -2);
    }
    *pnOffset = 0;
    if (pLum == nullptr || W < 1 || H < 1 || nLumStride < W) {
        QXLOG_NAMED(QXLOG_L1, kLRName, "Error!! - Wrong parameters\n");
        return MsgOut(kLRName, -2);
    }
    if (n < N || N < 1 || !pnList || !pnTable || A < 1 || B < 0) {
        QXLOG_NAMED(QXLOG_L1, kLRName, "Warning!! No shadow.\n");
        return MsgOut(kLRName, 105);
    }
    Profile p;
    const int32_t rp = BuildSideProfile(p, A, B, n, N, nDirection, pLum, W, H, nLumStride, c0, pnList, pnTable);
    if (rp == -9) {
        QXLOG_NAMED(QXLOG_L1, kLRName, "Error!! - Memory allocated. AllocatedSize=%u\n",
                    static_cast<uint32_t>((A + B) * 12));
        return MsgOut(kLRName, -9);
    }
    if (rp == 105) {
        QXLOG_NAMED(QXLOG_L1, kLRName, "Warning!! No shadow.\n");
        return MsgOut(kLRName, 105);
    }
    const int32_t L = std::max(nLeadLimit, A - nLeadLimit);
    const bool dipOnly = nStrict == kShadowLRDip;
    if (dipOnly) nStrict = 0;
    int32_t s = 0, u = 0, g = 0, c = 0, mode = 0, result = 0, k = p.k0 + 1;
    // The band's darkness: below 102 as a rule, or, checking for a dip, any
    // band (the dip test below then judges it against backing and paper).
    auto isDark = [&]() { return c >= 1 && (dipOnly || g / c < kDarkBand); };
    auto stopAt = [&](int32_t j) { return nStrict ? 0 : std::max(0, j); };
    bool done = false;
    for (; k < A; ++k) {
        const int32_t d = p.Dk(k);
        int kind;   // 0 level, 1 fall
        if (k < L) {
            if (d <= -nDeepDrop) {
                s = u = 0;
                mode = -2;
                continue;
            }
            if (mode != -2 && d <= -nBigStep) {
                s = u = 0;
                mode = -1;
                continue;
            }
            if (d >= nBigStep) {
                result = stopAt(k);
                done = true;
                break;
            }
            kind = d >= 0 ? 0 : 1;
        } else if (d < 0) {
            kind = 1;
        } else if (d < nBigStep) {
            kind = 0;
        } else {
            if (c < nMinDark) {
                g = s = c = u = 0;
                kind = 2;
            } else {
                u = 0;
                result = (isDark() || nStrict) ? (k < 2 ? 0 : k - 1) : 0;
                done = true;
                break;
            }
        }
        if (kind == 0) {
            ++u;
            s += d;
            if (d > 0) {
                if (c < nMinDark) {
                    g = c = 0;
                } else {
                    result = (isDark() || nStrict) ? (k < 2 ? 0 : k - 1) : 0;
                    done = true;
                    break;
                }
            } else if (u < nRunLimit) {
                ++c;
                g += p.M(k);
            } else {
                g = c = 0;
            }
        } else if (kind == 1) {
            if (d > -nBigStep && u + 1 >= nRunLimit && d + s >= nRiseSum) {
                ++u;
                result = stopAt(k - u);
                done = true;
                break;
            }
            ++c;
            g += p.M(k);
            s = u = 0;
        }
        if (mode == -2) {
            result = stopAt(k);
            done = true;
            break;
        }
        if (mode == -1) {
            int32_t j = k;
            for (int32_t q = k + 1; q < A; ++q) {
                if (p.Dk(q) >= nBigStep) { j = q - 1; break; }
                if (p.Dk(q) <= -nBigStep) { j = q; break; }
            }
            result = stopAt(j);
            done = true;
            break;
        }
        if (u >= nRunLimit && s >= nRiseSum) {
            result = stopAt(k - u);
            done = true;
            break;
        }
        mode = 0;
    }
    if (!done) {
        k = A;
        result = 0;
    }
    if (c >= 1 && u == 0) {
        if (isDark())
            result = nStrict ? (k >= A ? k : result) : k;
        else if (nStrict && k >= A)
            result = k;
    }
    // A band whose rise to the paper is split over two positions is cut
    // before the first, small, rise: the line at the cut is then its last
    // and darkest, and counts in the dip. A narrow shadow blurred into the
    // paper's first line is read against the paper past that line.
    if (dipOnly && result > 0 && !Dips(p, result, result <= kShortBand ? kShadowDipShort : kShadowDip) &&
        !DipsPastBlur(p, result))
        result = 0;
    // A shadow wider than the reach still deepens at its end (or only
    // begins to blend into the paper on its last line), below the backing,
    // with no rise to the paper in sight: the check looks once more over a
    // longer reach.
    if (dipOnly && result == 0 && bMayWiden && p.k0 < A - 3) {
        const int32_t back = BackingLevel(p);
        const int32_t last = std::min(p.M(A - 1), p.M(A - 2));
        if (back >= 0 && last < p.M(A - 3) && p.M(A - 1) <= back - kShadowDip)
            return ShadowLR(nDirection, kShadowLRDip, pnOffset, pLum, W, H, nLumStride, n, c0, pnList, pnTable,
                            nLeadLimit, N, kShadowWiden * A, B, nRunLimit, nMinDark, nRiseSum, nBigStep, nDeepDrop,
                            false);
    }
    *pnOffset = -result;
    QXLOG_NAMED(QXLOG_L9, kLRName, "In: Free memory-pnMemory=%p\n", static_cast<void *>(p.block.get()));
    return MsgOut(kLRName, 1);
}

}  // namespace

int32_t cdcDetectShadowLR(int32_t nDirection, int32_t nStrict, int32_t *pnOffset, const uint8_t *pLum, int32_t W,
                          int32_t H, int32_t nLumStride, int32_t n, int32_t c0, const int32_t *pnList,
                          const int32_t *pnTable, int32_t nLeadLimit, int32_t N, int32_t A, int32_t B,
                          int32_t nRunLimit, int32_t nMinDark, int32_t nRiseSum, int32_t nBigStep, int32_t nDeepDrop) {
    return ShadowLR(nDirection, nStrict, pnOffset, pLum, W, H, nLumStride, n, c0, pnList, pnTable, nLeadLimit, N, A, B,
                    nRunLimit, nMinDark, nRiseSum, nBigStep, nDeepDrop, true);
}

int32_t cdcBandBesideSideIsOutside(int32_t nDirection, const uint8_t *pLum, int32_t W, int32_t H, int32_t nLumStride,
                                   int32_t n, int32_t c0, const int32_t *pnList, const int32_t *pnTable,
                                   int32_t nDepth) {
    if (pLum == nullptr || pnList == nullptr || pnTable == nullptr || W < 1 || H < 1 || nLumStride < W || n < 1 ||
        nDepth < 2 || nDepth > W)
        return 0;
    // Positions -2 and -1 lie on the backing outside c0, 0 to nDepth on the
    // band (nDepth on the side line, the last column before the document's
    // edge), nDepth + 1 on the edge's blur and the two after it on the paper.
    constexpr int32_t kOut = 2;
    const int32_t A = nDepth + 4;
    Profile p;
    const int32_t rp = BuildSideProfile(p, A, kOut, n, n, nDirection, pLum, W, H, nLumStride, c0, pnList, pnTable);
    if (rp == -9) return -9;
    if (rp != 1 || p.k0 > -1) return 0;
    const int32_t back = BackingLevel(p);
    int32_t floor = 255, at = 0;
    for (int32_t k = 0; k <= nDepth; ++k)
        if (p.M(k) <= floor) floor = p.M(k), at = k;
    const int32_t paper = (p.M(nDepth + 2) + p.M(nDepth + 3)) / 2;
    if (floor <= back - kShadowDip && floor <= paper - kShadowDip && 2 * at >= nDepth) return 1;
    // Or the band is the backing itself: no line of it comes near the paper.
    // The side line may lie on the edge's blur or just on the paper (it is
    // found to a line, the rows here are far from its own), so its line and
    // the one outside it may already be paper.
    if (std::abs(back - paper) < kShadowDip) return 0;
    for (int32_t k = 0; k <= nDepth - 2; ++k)
        if (std::abs(p.M(k) - paper) < kShadowDip) return 0;
    return 1;
}
