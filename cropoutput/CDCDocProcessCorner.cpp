/*
 * CDCDocProcessCorner.cpp - cut-off and rounded corners of card-size
 * documents for edge clean-up's corner fill.
 *
 * cdcCheckBorderColor rules out sides whose whole border band is dark;
 * cdcDetectCornerOfImage measures, line by line from the corner, how deep
 * the area outside the document reaches (the corner profile) and cleans it
 * of spikes and dips; cdcCreateCornerFilter builds the expected profile of a
 * round or straight corner; cdcCheckCorner matches a profile against the
 * filter within a small shift search; cdcFillCornerOfImage and its fixed-
 * shape twin paint the measured area with the fill colour. Every function
 * addresses pixels from a start pointer with signed steps, so one routine
 * serves all four corners.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Works on corner profiles: arrays with one depth per line, index 0 at the corner, holding how far
// the area outside the document reaches inwards. Measuring fills such a profile, the filter
// builder makes an ideal one, the check compares the two, and the fill paints along a profile.
// Several steps read or write entries before index 0 and after the last line, so callers pass a
// pointer that lies inside a larger array with margins on both sides. Result flags are only
// changed on a finding, so they must be initialised before the call.
static constexpr const char kLogSource[] = "CDCDocProcess";

namespace {

// Logs the result under the calling function's name and hands it back, so an exit stays a single
// return statement.
int32_t Out6(const char *fn, int32_t r) {
    QXLOG_NAMED(QXLOG_L6, fn, "MSGOut: %d\n", r);
    return r;
}

int32_t WrongArg(const char *fn) {
    QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong arg.\n");
    return Out6(fn, -2);
}

}  // namespace

// Only ever clears the two flags, both together, and leaves them alone when too few lines are
// dark. A band without lines or pixels returns 1 and changes nothing.
int32_t cdcCheckBorderColor(int32_t *pnDoDetect1, int32_t *pnDoDetect2, const uint8_t *pBand, int32_t nBytesPerPixel,
                            const int32_t *pnChPos, int32_t nLines, int32_t nPixels, ptrdiff_t nLineStep,
                            ptrdiff_t nPixelStep, int32_t, int32_t, int32_t nLineCountThreshold,
                            int32_t nPixelCountThreshold, double dNearDarkWeight) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnDoDetect1 == nullptr || pnDoDetect2 == nullptr || pBand == nullptr || pnChPos == nullptr)
        return WrongArg(__func__);
    if (nLines <= 0 || nPixels <= 0) return Out6(__func__, 1);
    int32_t darkLines = 0;
    for (int32_t l = 0; l < nLines; ++l) {
        int32_t dark = 0, near = 0;
        for (int32_t i = 0; i < nPixels; ++i) {
            const uint8_t *p = pBand + l * nLineStep + i * nPixelStep;
            // Weights 2, 5 and 1 add up to 8 and the 4 rounds, so white stays 255.
            const int32_t v = nBytesPerPixel == 1 ? p[0] : (2 * p[pnChPos[0]] + 5 * p[pnChPos[1]] + p[pnChPos[2]] + 4) >> 3;
            if (v < 64) ++dark;
            else if (v < 72) ++near;
        }
        // Nearly dark pixels, 64 to 71, count in part: 40 dark and 10 near ones with a weight of
        // 0.5 make 45 for the threshold.
        if (dark + static_cast<int32_t>(near * dNearDarkWeight + 0.5) >= nPixelCountThreshold) ++darkLines;
    }
    if (darkLines >= nLineCountThreshold) *pnDoDetect1 = *pnDoDetect2 = 0;
    QXLOG(QXLOG_L6, "pnDoDetect1[0] = %d, pnDoDetect2[0] = %d\n", *pnDoDetect1, *pnDoDetect2);
    return Out6(__func__, 1);
}

int32_t cdcDetectCornerOfImage(int32_t *pnHasDetected, int32_t lType, int32_t *pnProfile, const uint8_t *pCorner,
                               int32_t nBytesPerPixel, const int32_t *pnChPos, int32_t nExtentAlong,
                               int32_t nExtentAcross, ptrdiff_t nLineStep, ptrdiff_t nPixelStep, int32_t nResA,
                               int32_t nResB, int32_t nLines, int32_t m, int32_t nSize, int32_t nLookLimit) {
    QXLOG(QXLOG_L6, "In\n");
    auto done = [&](int32_t r) {
        if (pnHasDetected) QXLOG(QXLOG_L6, "pnHasDetected[0] = %d\n", *pnHasDetected);
        return Out6(__func__, r);
    };
    if (nExtentAlong <= 0 || nExtentAcross <= 0 || nLines <= 0 || nSize <= 0) return done(1);
    const int32_t a2 = static_cast<int32_t>(0.02 * nResA + 0.5), b2 = static_cast<int32_t>(0.02 * nResB + 0.5);
    // The extents must exceed what the scan reads: the outside test looks up to b2 pixels further
    // in than the deepest pixel visited, D - 1. Without this check that look-ahead could leave the
    // image.
    if (pnHasDetected == nullptr || pnProfile == nullptr || pCorner == nullptr || pnChPos == nullptr || nResA <= 0 ||
        nResB <= 0 || m < 0 || nLookLimit < 0 || nExtentAlong <= nLines + m + a2 ||
        nExtentAcross <= nSize + nLookLimit + b2) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return done(-2);
    }
    // The search goes deeper than nSize, so an edge just beyond it can still be found; the entries
    // are cut back to nSize at the end.
    const int32_t D = nSize + nLookLimit;
    const int32_t la = std::min(nLookLimit, b2);
    const bool colour = nBytesPerPixel > 1;
    const int32_t p0 = pnChPos[0], p1 = pnChPos[1], p2 = pnChPos[2];
    // A pixel below 64 in each channel is outside at once. One below 96 must also resemble the
    // pixel la steps further in, and in colour be close to neutral. Grey 80 followed by 90 is
    // outside; grey 80 followed by 200 is taken as the start of the document.
    auto outside = [&](const uint8_t *p, const uint8_t *q) {
        if (!colour) return p[0] < 64 || (p[0] < 96 && std::abs(p[0] - q[0]) < 24);
        const int32_t r = p[p0], g = p[p1], b = p[p2];
        if (r < 64 && g < 64 && b < 64) return true;
        if (!(r < 96 && g < 96 && b < 96)) return false;
        const int32_t drg = std::abs(r - g), dgb = std::abs(g - b), dbr = std::abs(b - r);
        if (!(r + g + b < 72 || (drg < 48 && dgb < 48 && dbr < 48 && drg + dgb + dbr < 48))) return false;
        const int32_t dr = std::abs(r - q[p0]), dg = std::abs(g - q[p1]), db = std::abs(b - q[p2]);
        return dr < 48 && dg < 48 && db < 48 && dr + dg + db < 72;
    };
    auto isDark = [&](const uint8_t *p) { return colour ? (p[p0] < 64 && p[p1] < 64 && p[p2] < 64) : p[0] < 64; };
    auto bright = [&](const uint8_t *p) {
        return colour ? (p[p0] >= 96 || p[p1] >= 96 || p[p2] >= 96) : p[0] >= 96;
    };
    const int32_t total = nLines + m;
    for (int32_t l = 0; l < total; ++l) {
        const uint8_t *line = pCorner + l * nLineStep;
        int32_t entry = -1, lastDark = 0;
        for (int32_t d = 0; d < D; ++d) {
            const uint8_t *p = line + d * nPixelStep;
            if (!outside(p, p + la * nPixelStep)) {
                // A bright pixel begins the document, so the depth stops before it. A dim one is
                // taken as part of the transition and added to the outside area.
                entry = bright(p) ? d : d + 1;
                break;
            }
            if (isDark(p)) lastDark = d + 1;
        }
        // When no document pixel was found, the depth ends after the last really dark pixel. If
        // that was at d = 29, the entry is 30, even if dim pixels followed.
        pnProfile[l] = entry >= 0 ? entry : lastDark;
    }
    // The whole side outside to some depth is no corner.
    int32_t c1 = 0, minEntry = nSize;
    // c1 counts the lines that are outside over the full depth, and the minimum is the depth that
    // each line reaches. Either one being large means a border along a whole side.
    for (int32_t l = 0; l < nLines; ++l) {
        c1 += pnProfile[l] >= nSize;
        minEntry = std::min(minEntry, pnProfile[l]);
    }
    const int32_t c2 = std::clamp(minEntry, 0, nSize);
    const int32_t pc1 = (100 * c1 + nLines / 2) / nLines, pc2 = (100 * c2 + nSize / 2) / nSize;
    const int32_t Ta = static_cast<int32_t>(0.06 * nResA + 0.5), Tb = static_cast<int32_t>(0.06 * nResB + 0.5);
    // The cast cuts towards zero. At 300 dpi, Ta is 18 and Ta2 is 18 - 5 = 13, so a side is ruled
    // out from 18 lines at 25 % or from 13 lines at 40 %.
    const int32_t Ta2 = Ta + static_cast<int32_t>(0.5 - 0.02 * nResA), Tb2 = Tb + static_cast<int32_t>(0.5 - 0.02 * nResB);
    if ((c1 >= Ta && pc1 >= 25) || (c1 >= Ta2 && pc1 >= 40) || (c2 >= Tb && pc2 >= 25) || (c2 >= Tb2 && pc2 >= 40)) {
        // Clears the margins as well, so the caller finds a completely empty profile. The flag
        // isn't touched and the result is 1, as this is no error.
        std::fill(pnProfile - m, pnProfile + nLines + m, 0);
        QXLOG(QXLOG_L6, "Warning!!No corner is detected!!\n");
        return done(1);
    }
    *pnHasDetected = 1;
    const int32_t w = std::max(1, std::min(a2, m));
    const int32_t spike = static_cast<int32_t>(0.04 * nResB + 0.5) - 1, dip = b2;
    const size_t span = static_cast<size_t>(nLines) + 2 * static_cast<size_t>(m);
    QXBlock work(qxMulSize(span, sizeof(int32_t)));
    if (!work.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(span * 4));
        return done(-9);
    }
    // Shifted by m so that copy and profile take the same indices, negative ones included.
    int32_t *copy = reinterpret_cast<int32_t *>(work.get()) + m;
    // Type 0 repeats the end entries. The other types expect a shape that deepens towards the
    // corner: with a first entry of 20 and D = 40 the near margin becomes 30, and the far margin
    // is 0.
    auto margins = [&]() {
        for (int32_t k = 1; k <= m; ++k) {
            pnProfile[-k] = lType == 0 ? pnProfile[0] : (pnProfile[0] + D + 1) >> 1;
            pnProfile[nLines - 1 + k] = lType == 0 ? pnProfile[nLines - 1] : 0;
        }
    };
    margins();
    auto at = [&](int64_t i) { return pnProfile[std::clamp<int64_t>(i, -m, nLines + m - 1)]; };
    // Spikes: a line far above lines on both sides within w takes the mean of the lowest of each side.
    std::memcpy(copy - m, pnProfile - m, span * sizeof(int32_t));
    // Changes go to the copy, so each line is judged by unchanged neighbours. With spike = 11 and
    // w = 1, the depths 5, 30, 7 become 5, 6, 7. A rise on one side only is a real step and stays.
    for (int32_t i = 0; i < nLines; ++i) {
        int32_t lowB = INT32_MAX, lowA = INT32_MAX;
        for (int32_t k = 1; k <= w; ++k) lowB = std::min(lowB, at(i - k)), lowA = std::min(lowA, at(i + k));
        if (pnProfile[i] - lowB > spike && pnProfile[i] - lowA > spike) copy[i] = (lowB + lowA + 1) >> 1;
    }
    // The cleaned values must be back before the next pass, which reads the profile and needs the
    // copy to start out equal to it.
    std::memcpy(pnProfile - m, copy - m, span * sizeof(int32_t));
    // Dips: a line well below lines on both sides takes the mean of the nearest such lines.
    for (int32_t i = 0; i < nLines; ++i) {
        // -1 means no deeper neighbour found yet. With dip = 6 and w = 1, the depths 20, 10, 18
        // turn the middle line into 19; a neighbour on only one side changes nothing.
        int32_t b = -1, a = -1;
        for (int32_t k = 1; k <= w && b < 0; ++k)
            if (at(i - k) - pnProfile[i] >= dip) b = at(i - k);
        for (int32_t k = 1; k <= w && a < 0; ++k)
            if (at(i + k) - pnProfile[i] >= dip) a = at(i + k);
        if (a >= 0 && b >= 0) copy[i] = (a + b + 1) >> 1;
    }
    std::memcpy(pnProfile - m, copy - m, span * sizeof(int32_t));
    // The first and last line may have changed in the two passes, so the margins are derived
    // again.
    margins();
    for (int32_t i = -m; i < nLines; ++i) pnProfile[i] = std::min(pnProfile[i], nSize);
    return done(1);
}

// Builds the expected depth per line: nothing for type 0, a quarter ellipse for type 1, a straight
// slope for type 2. The profile is optional and only serves to estimate the size; without it, or
// when the estimate is below the thresholds, nLength and nDepth are used. The filter array needs m
// entries of margin on both sides.
int32_t cdcCreateCornerFilter(int32_t lType, int32_t *pnFilter, const int32_t *pnProfile, int32_t nLength, int32_t m,
                              int32_t nDepth, int32_t nLengthThreshold, int32_t nDepthThreshold) {
    QXLOG(QXLOG_L6, "In\n");
    if (nLength <= 0 || nDepth <= 0) return Out6(__func__, 1);
    if (pnFilter == nullptr || m < 0) return WrongArg(__func__);
    if (lType < 0 || lType > 2) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out6(__func__, -2);
    }
    std::fill(pnFilter - m, pnFilter + nLength + m, 0);
    if (lType == 0) return Out6(__func__, 1);
    int32_t len = nLength, depth = nDepth;
    if (lType == 1) {
        if (pnProfile) {
            int64_t S = 0;
            for (int32_t i = 0; i < nLength; ++i) S += pnProfile[i];
            if (S > 0) {
                // The radius follows from the square root of the profile's area: a sum of 1000
                // gives 59. It is used only if it reaches both thresholds, and then for length and
                // depth alike, capped by nLength and nDepth.
                const int32_t r = static_cast<int32_t>(std::sqrt(static_cast<double>(S) * 3.49485) + 0.5);
                if (r >= nLengthThreshold && r >= nDepthThreshold) len = depth = std::min({r, nLength, nDepth});
            }
        }
        for (int32_t i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / len - 1.0;
            const int32_t e = std::max(0, static_cast<int32_t>(depth * std::sqrt(1.0 - t * t) + 0.5));
            pnFilter[i] = depth - std::min(depth, e);
        }
    } else {
        if (pnProfile) {
            // Measures the cut at 70 % of the thresholds, where it is less disturbed by its thin
            // ends, and adds that margin back afterwards. A threshold of 20 gives k1 = 14; a slope
            // falling by one from 50 has 37 lines at least 14 deep, so the length is estimated as
            // 37 + 14 = 51.
            const int32_t k1 = static_cast<int32_t>(0.7 * nDepthThreshold + 0.5);
            const int32_t k2 = static_cast<int32_t>(0.7 * nLengthThreshold + 0.5);
            int32_t e1 = 0;
            for (int32_t i = 0; i < nLength; ++i) e1 += pnProfile[i] >= k1;
            int32_t e2 = 0;
            for (int32_t d = 0; d < nDepth; ++d) {
                int32_t run = 0;
                while (run < nLength && pnProfile[run] >= d) ++run;
                // Only the unbroken run from the corner counts for a depth, so a separate dark
                // patch further along does not lengthen it.
                e2 += run >= k2;
            }
            const int32_t lenEst = e1 > k1 ? std::min(nLength, e1 + k1) : 0;
            const int32_t depEst = e2 > k2 ? std::min(nDepth, e2 + k2) : 0;
            if (lenEst >= nLengthThreshold && depEst >= nDepthThreshold && lenEst > 0 && depEst > 0)
                len = lenEst, depth = depEst;
        }
        for (int32_t i = 0; i < len; ++i)
            pnFilter[i] = depth - std::min(depth, static_cast<int32_t>(static_cast<double>(i) * depth / len + 0.5));
    }
    // Lines before the corner expect the full depth, while those after the last line keep the
    // zeros from the fill above. cdcCheckCorner reads both margins when it shifts the filter.
    for (int32_t k = 1; k <= m; ++k) pnFilter[-k] = pnFilter[0];
    return Out6(__func__, 1);
}

// Tries the filter at each shift until one fits. The filter must have at least nShiftAlong margin
// entries on both sides, because it is read at i + h.
int32_t cdcCheckCorner(int32_t *pnHasChecked, int32_t lType, const int32_t *pnProfile, int32_t nLength, int32_t nDepth,
                       const int32_t *pnFilter, int32_t nTrendWindow, int32_t nTrendTolerance, int32_t nShiftAlong,
                       int32_t nShiftDepth, int32_t nClampFree, int32_t nExcessFloor, double dExcessWeight,
                       int32_t nFilterPercent, int32_t nProfilePercent) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnHasChecked == nullptr || pnProfile == nullptr || pnFilter == nullptr) return WrongArg(__func__);
    auto done = [&]() {
        QXLOG(QXLOG_L6, "pnHasChecked[0] = %d\n", *pnHasChecked);
        return Out6(__func__, 1);
    };
    if (nLength <= 0 || nDepth <= 0 || (nFilterPercent <= 0 && nProfilePercent <= 0)) return Out6(__func__, 1);
    // A corner must not get deeper away from its tip. With a tolerance of 3, window means of 20,
    // 22, 10 pass, while 20, 25, 10 fail because 25 is not below 23.
    if ((lType == 1 || lType == 2) && nTrendWindow > 0 && nTrendWindow <= nLength && nTrendTolerance > 0) {
        auto mean = [&](int32_t from) {
            int64_t s = 0;
            for (int32_t i = from; i < from + nTrendWindow; ++i) s += pnProfile[i];
            return static_cast<int32_t>((s + nTrendWindow / 2) / nTrendWindow);
        };
        const int32_t first = mean(0), mid = mean(std::max(0, nLength / 2 - nTrendWindow / 2)),
                      last = mean(nLength - nTrendWindow);
        if (!(mid < first + nTrendTolerance && last < mid + nTrendTolerance && last < first + nTrendTolerance))
            return done();
    }
    int64_t P = 0;
    for (int32_t i = 0; i < nLength; ++i) P += pnProfile[i];
    // An empty profile can't match, and P divides below.
    if (P <= 0) return done();
    for (int32_t h = -nShiftAlong; h <= nShiftAlong; ++h)
        for (int32_t v = -nShiftDepth; v <= nShiftDepth; ++v) {
            int64_t covered = 0, excess = 0, F = 0;
            for (int32_t i = 0; i < nLength; ++i) {
                const int32_t f = std::clamp(pnFilter[i + h] + v, 0, nDepth);
                F += f;
                covered += std::min(pnProfile[i], f);
                // Depth beyond the filter is forgiven on the first nClampFree lines where the
                // filter is already at nDepth, and wherever the filter is shallower than
                // nExcessFloor.
                if (pnProfile[i] > f && !(i < nClampFree && f == nDepth) && !(f < nExcessFloor))
                    excess += pnProfile[i] - f;
            }
            const int64_t E = static_cast<int64_t>(static_cast<double>(excess) * dExcessWeight + 0.5);
            if (covered <= E || F <= 0) continue;
            // Scores the match against both areas, so neither a small profile in a large filter
            // nor the reverse passes. With 900 covered, 100 excess at weight 0.5, P = 1000 and F =
            // 1200, 850 remain: 85 % of the profile and 71 % of the filter.
            const int64_t s1 = (100 * (covered - E) + P / 2) / P, s2 = (100 * (covered - E) + F / 2) / F;
            if (s1 >= nProfilePercent && s2 >= nFilterPercent) {
                *pnHasChecked = 1;
                return done();
            }
        }
    return done();
}

namespace {

// Shared body of the two public fills. Exactly one of the profile pointers is set; the writable
// one also gets its margins filled, the constant one is only read.
int32_t FillCorner(const char *fn, int32_t *pnProfile, const int32_t *pnConstProfile, uint8_t *pCorner,
                   int32_t nBytesPerPixel, int32_t nPositions, int32_t nMaxDepth, ptrdiff_t nPosStep,
                   ptrdiff_t nDepthStep, int32_t nLength, const uint8_t *pbyColor, int32_t r) {
    const int32_t *prof = pnProfile ? pnProfile : pnConstProfile;
    if (prof == nullptr || pCorner == nullptr || pbyColor == nullptr || r < 0) return WrongArg(fn);
    if (nPositions <= 0 || nMaxDepth <= 0 || nLength <= 0) return Out6(fn, 1);
    const size_t span = static_cast<size_t>(nLength) + 2 * static_cast<size_t>(r);
    QXBlock work(qxMulSize(span, 2 * sizeof(int32_t)));
    if (!work.ok()) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(span * 8));
        return Out6(fn, -9);
    }
    auto *ext = reinterpret_cast<int32_t *>(work.get()) + r;   // the profile extended by r on both sides
    // The block is split in two: first the profile with r extra entries on each side, then the
    // smoothed values.
    int32_t *smooth = ext + nLength + r + r;
    for (int32_t i = 0; i < nLength; ++i) ext[i] = prof[i];
    // Repeating the end values lets the average use a full window on each line, so the depth does
    // not fall off at the ends.
    for (int32_t k = 1; k <= r; ++k) ext[-k] = prof[0], ext[nLength - 1 + k] = prof[nLength - 1];
    if (pnProfile)   // the extension is written back into the caller's margins
        for (int32_t k = 1; k <= r; ++k) pnProfile[-k] = ext[-k], pnProfile[nLength - 1 + k] = ext[nLength - 1 + k];
    // Moving average over 2 * r + 1 lines, rounded, to avoid a ragged painted edge. With r = 1 the
    // depths 10, 4, 1 become 8, 5, 2.
    for (int32_t i = 0; i < nLength; ++i) {
        int64_t s = 0;
        for (int32_t k = -r; k <= r; ++k) s += ext[i + k];
        smooth[i] = static_cast<int32_t>((s + r) / (2 * r + 1));
    }
    if (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) return Out6(fn, 1);
    // Lines and depth are both capped by the image area the caller allows. The colour is copied
    // byte by byte, so it must be in the image's own channel order.
    for (int32_t i = 0; i < std::min(nLength, nPositions); ++i) {
        const int32_t n = std::min(smooth[i], nMaxDepth);
        for (int32_t d = 0; d < n; ++d)
            std::memcpy(pCorner + i * nPosStep + d * nDepthStep, pbyColor, static_cast<size_t>(nBytesPerPixel));
    }
    return Out6(fn, 1);
}

}  // namespace

// The profile needs nSmoothRadius writable entries before its first and after its last line, since
// the extension is stored there.
int32_t cdcFillCornerOfImage(int32_t *pnProfile, uint8_t *pCorner, int32_t nBytesPerPixel, int32_t nPositions,
                             int32_t nMaxDepth, ptrdiff_t nPosStep, ptrdiff_t nDepthStep, int32_t nLength,
                             const uint8_t *pbyColor, int32_t nSmoothRadius) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnProfile == nullptr) return WrongArg(__func__);
    return FillCorner(__func__, pnProfile, nullptr, pCorner, nBytesPerPixel, nPositions, nMaxDepth, nPosStep,
                      nDepthStep, nLength, pbyColor, nSmoothRadius);
}

// Takes a profile that must stay unchanged and needs no margins, as the extension exists only in
// the working block.
int32_t cdcFillFixedCornerOfImage(const int32_t *pnProfile, uint8_t *pCorner, int32_t nBytesPerPixel,
                                  int32_t nPositions, int32_t nMaxDepth, ptrdiff_t nPosStep, ptrdiff_t nDepthStep,
                                  int32_t nLength, const uint8_t *pbyColor, int32_t nSmoothRadius) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnProfile == nullptr) return WrongArg(__func__);
    return FillCorner(__func__, nullptr, pnProfile, pCorner, nBytesPerPixel, nPositions, nMaxDepth, nPosStep,
                      nDepthStep, nLength, pbyColor, nSmoothRadius);
}
