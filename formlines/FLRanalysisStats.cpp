/*
 * FLRanalysisStats.cpp - numeric tests on the profiles and band masks of an
 * object (band and long-band counts, gaps, mass concentration, line pairs,
 * line bundles, long runs in a band), two small writers, the line width
 * ranges read from a band's thickness histogram, and the loops that run
 * projection, width estimate, classification and tracing band after band.
 */
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "formlines/FLRLib.h"

// Yes/no tests and counts are worked out here from an object's one-dimensional ink profiles and
// band masks, and the bands found that way are then traced. Kind 1 picks the horizontal-axis mask
// and profile and kind 2 the vertical-axis pair, so a full-length line is measured against the
// height for kind 1 and the width for kind 2. FLRCountBands leaves its counts in the object, and
// FLRIsLineBundle and FLRTraceMaskBands read them, so the counts must be current before either
// runs. Both trace loops hand their bands to TraceOneBand, whose steps pass results along through
// the shared workspace and params.
static constexpr const char kLogSource[] = "FLRanalysis";

namespace {

// Borrowed pointers into the object, valid as long as the object itself.
struct Axis {
    const KTVector *mask;
    const KTVector *profile;
};

Axis AxisOf(const flr_s_Object *o, int32_t kind) {
    return kind == 1 ? Axis{&o->sCandidateMaskHor, &o->sProjectToHorAxis} : Axis{&o->sCandidateMaskVer, &o->sProjectToVerAxis};
}

int32_t Entries(const KTVector *v) { return v->cpBuf ? v->iDataNumber : 0; }

// Both ends are inclusive, so a band is last - first + 1 entries long.
struct Band {
    int32_t first, last;
};

// The bands of a mask: runs that start at a 1 and continue over non-zero entries.
template <class F> void ForEachBand(const KTVector *mask, F f) {
    const int32_t n = Entries(mask);
    const uint8_t *m = mask->as<uint8_t>();
    int32_t i = 0;
    while (i < n) {
        if (m[i] != 1) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j + 1 < n && m[j + 1] != 0) ++j;
        if (!f(Band{i, j})) return;
        i = j + 1;
    }
}

// Reads 0 past the profile's end, so a mask longer than its profile does no harm. The index must
// not be negative.
int32_t ProfileAt(const KTVector *p, int32_t i) { return i < Entries(p) ? p->as<int32_t>()[i] : 0; }

}  // namespace

int32_t FLRCountBands(flr_s_Object *o, int32_t kind) {
    if (kind != 1 && kind != 2) return KT_PARAERROR;
    if (o == nullptr) return KT_PARAERROR;
    const Axis ax = AxisOf(o, kind);
    // Nine tenths of the extent, rounded down: a height of 105 gives 94.
    const int32_t threshold = 9 * (kind == 1 ? o->iSkewedHeight : o->iSkewedWidth) / 10;
    int32_t bands = 0, longBands = 0;
    ForEachBand(ax.mask, [&](Band b) {
        ++bands;
        // The band's highest profile entry decides, so one column or row that is nearly full
        // length makes the whole band long.
        int32_t mx = INT32_MIN;
        for (int32_t i = b.first; i <= b.last; ++i) mx = mx > ProfileAt(ax.profile, i) ? mx : ProfileAt(ax.profile, i);
        if (mx >= threshold) ++longBands;
        return true;
    });
    (kind == 1 ? o->iNumOfCandidateLines_ProjectToHorAxis : o->iNumOfCandidateLines_ProjectToVerAxis) = bands;
    (kind == 1 ? o->iNumOfLongLines_ProjectToHorAxis : o->iNumOfLongLines_ProjectToVerAxis) = longBands;
    return KT_SUCCESS;
}

// Takes gaps from the first 1 onwards, so zeros before the first band are left out. A gap lasts
// until the next 1 or the end of the mask, so zeros after the last band do count. The mask 0 1 0 0
// 1 0 gives a largest gap of 2 and a smallest of 1; without a gap both are 0.
int32_t FLRBandGaps(flr_s_Object *o, int32_t kind) {
    if (kind != 1 && kind != 2) return KT_PARAERROR;
    if (o == nullptr) return KT_PARAERROR;
    const KTVector *mask = AxisOf(o, kind).mask;
    const int32_t n = Entries(mask);
    const uint8_t *m = mask->as<uint8_t>();
    int32_t largest = 0, smallest = 0, i = 0;
    while (i < n && m[i] != 1) ++i;
    for (; i < n; ++i) {
        // Non-zero entries belong to a band; a gap needs a 0 to begin, though other values than 1
        // may then lie inside it.
        if (m[i] != 0) continue;
        int32_t j = i;
        while (j + 1 < n && m[j + 1] != 1) ++j;
        const int32_t gap = j - i + 1;
        if (gap > largest) largest = gap;
        // 0 stands for no gap seen yet, as a real gap has at least one entry.
        if (smallest == 0 || gap < smallest) smallest = gap;
        i = j;
    }
    (kind == 1 ? o->iGapHor : o->iGapVer) = largest;
    (kind == 1 ? o->iGapHor2 : o->iGapVer2) = smallest;
    return KT_SUCCESS;
}

// Tells whether some w neighbouring entries hold about 95 percent of the profile's sum. A null,
// all-zero or short profile (no more than w entries) counts as concentrated.
int32_t FLRIsMassConcentrated(const KTVector *v, int32_t w) {
    if (v == nullptr) return 1;
    const int32_t n = Entries(v);
    if (n <= w) return 1;
    const int32_t *p = v->as<int32_t>();
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += p[i];
    if (total == 0) return 1;
    // Rounded to the nearest whole number: a sum of 200 needs 190 inside the window.
    const auto threshold = static_cast<int64_t>(0.95 * static_cast<double>(total) + 0.5);
    int64_t window = 0;
    for (int32_t i = 0; i < n; ++i) {
        window += p[i];
        // The entry that falls out of the window is taken off, which keeps the test to a single
        // pass. The window is not judged until it holds w entries.
        if (i >= w) window -= p[i - w];
        if (i >= w - 1 && window >= threshold) return 1;
    }
    return 0;
}

// Looks for a line along each of the two long sides of a narrow object, by reading the profile
// from both ends towards the middle.
int32_t FLRIsLinePair(int32_t resolution, const KTVector *columnProfile, const KTVector *rowProfile,
                      const flr_s_Object *o, const flr_s_Params *params, int32_t kind) {
    if (kind != 1 && kind != 2) return 0;
    if (o == nullptr || params == nullptr) return 0;
    const KTVector *v = kind == 1 ? columnProfile : rowProfile;
    if (v == nullptr) return 0;
    const int32_t r = resolution & 0xFFFF;
    // Pixels in a millimetre, rounded, for a resolution in dots per inch: 200 gives 8 and 300
    // gives 12.
    const int32_t mm = (10 * r + 127) / 254;
    const int32_t cross = kind == 1 ? o->iSkewedWidth : o->iSkewedHeight;
    const int32_t along = kind == 1 ? o->iSkewedHeight : o->iSkewedWidth;
    // The object may be at most half the minimum line length across; the 64-bit product cannot
    // overflow.
    if (params->iMinLineLength < 2 * int64_t{cross}) return 0;
    const int32_t n = Entries(v), h = n / 2;
    // With fewer than three entries the back half would be empty.
    if (n - 1 <= h) return 0;
    const int32_t *p = v->as<int32_t>();
    // Finds the highest of the first eight non-zero entries met from one side. Zeros are skipped
    // without being counted, so blank margins do not use up the eight. Returns false if the half
    // has no ink.
    auto scan = [&](int32_t from, int32_t to, int32_t step, int32_t &best) {
        int32_t seen = 0;
        best = -1;
        bool any = false;
        for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step) {
            if (p[i] == 0) continue;
            if (!any || p[i] > best) best = p[i];
            any = true;
            if (++seen == 8) break;
        }
        return any;
    };
    int32_t front, back;
    if (!scan(0, h, 1, front) || !scan(n - 1, h + 1, -1, back)) return 0;
    // Each side's line is longer than a millimetre: on a piece not much
    // longer than that, the millimetre's allowance would take any ink near
    // both sides for a pair of lines (the tip of a tick hanging below a
    // rule, its two arms cut off by the rule's removal).
    if (front <= mm || back <= mm) return 0;
    // Each side may fall short of the full length by less than a millimetre: with a length of 100
    // and mm of 8, both need at least 93.
    return (int64_t{front} + mm > along && int64_t{back} + mm > along) ? 1 : 0;
}

// Returns 0 for a null mask or one without bands.
int32_t FLRLongestBand(const KTVector *mask) {
    if (mask == nullptr) return 0;
    int32_t longest = 0;
    ForEachBand(mask, [&](Band b) {
        if (b.last - b.first + 1 > longest) longest = b.last - b.first + 1;
        return true;
    });
    return longest;
}

// Accepts an object made up mostly of long parallel lines at small distances. Works across the
// shorter side; a square object is handled as a wide one.
int32_t FLRIsLineBundle(const flr_s_Object *o, const flr_s_Params *params) {
    if (o == nullptr || params == nullptr) return 0;
    const bool tall = o->iSkewedWidth < o->iSkewedHeight;
    const int32_t kind = tall ? 1 : 2;
    const Axis ax = AxisOf(o, kind);
    const int32_t threshold = 9 * (tall ? o->iSkewedHeight : o->iSkewedWidth) / 10;
    const int32_t cross = tall ? o->iSkewedWidth : o->iSkewedHeight;
    const int32_t L = tall ? o->iNumOfLongLines_ProjectToHorAxis : o->iNumOfLongLines_ProjectToVerAxis;
    const int32_t B = tall ? o->iNumOfCandidateLines_ProjectToHorAxis : o->iNumOfCandidateLines_ProjectToVerAxis;
    // At least one long band is needed, and at most four bands that are not long.
    if (L < 1 || L + 4 < B) return 0;
    if (int64_t{cross} > int64_t{12} * FLRLongestBand(ax.mask)) return 0;
    // The bands of the mask and which of them are long.
    Band bands[256];
    bool isLong[256];
    int32_t nb = 0;
    ForEachBand(ax.mask, [&](Band b) {
        bool lg = false;
        // A band is long here if an entry whose mask value is exactly 1 reaches the threshold;
        // entries with other non-zero values are passed over.
        for (int32_t i = b.first; i <= b.last && !lg; ++i)
            lg = ax.mask->as<uint8_t>()[i] == 1 && ProfileAt(ax.profile, i) >= threshold;
        bands[nb] = b;
        isLong[nb] = lg;
        // Stops after 256 bands, which is the size of both arrays.
        return ++nb < 256;
    });
    int32_t firstLong = -1;
    for (int32_t i = 0; i < nb && firstLong < 0; ++i)
        if (isLong[i]) firstLong = i;
    if (firstLong < 0) return 0;
    // Blank entries between two bands: 0..3 and 20..23 are 16 apart.
    auto gap = [&](int32_t a, int32_t b) { return bands[b].first - bands[a].last - 1; };
    int32_t largest = 0;
    // With a single long band, the short neighbours on both sides are walked outwards and the gaps
    // between adjacent bands are measured. A lone band has a largest gap of 0.
    if (L == 1) {
        int32_t visited = 1;
        for (int32_t j = firstLong - 1; j >= 0 && visited < B; --j, ++visited) largest = std::max(largest, gap(j, j + 1));
        for (int32_t j = firstLong + 1; j < nb && visited < B; ++j, ++visited) largest = std::max(largest, gap(j - 1, j));
        return largest < params->iLen3mm ? 1 : 0;
    }
    int32_t visited = 1, cur = firstLong;
    // With several long bands, the distance runs from one long band to the next, so short bands in
    // between are counted as part of it.
    for (int32_t j = firstLong + 1; j < nb && visited < L; ++j) {
        if (!isLong[j]) continue;
        largest = std::max(largest, gap(cur, j));
        cur = j;
        ++visited;
    }
    // The object must also be less than ten times its largest gap across: a gap of 16 allows up to
    // 159. If fewer than two long bands were found above, largest stays 0 and the answer is 0.
    return (largest < params->iLen3mm && int64_t{cross} < int64_t{10} * largest) ? 1 : 0;
}

// Follows a slanted band through the image and tells whether long unbroken runs cover more than an
// eighth of its length. Bit 1 of kind means stepping down the rows and takes precedence; bit 2
// means stepping along the columns.
int32_t FLRBandHasLongRuns(const KTImage *image, const flr_s_Object *o, const int32_t band[2], int32_t angle,
                           uint8_t mask, const void *, const KTVector *shifts, int32_t kind,
                           const flr_s_Params *params) {
    if (image == nullptr || image->data == nullptr || o == nullptr || band == nullptr || shifts == nullptr ||
        params == nullptr)
        return 0;
    if (!(kind & 1) && !(kind & 2)) return 0;
    int32_t a = KTNormaliseAngle(angle);
    // Angles are in thousandths of a degree. Steep ones are turned by 90 degrees so that the
    // cosine measures the line against its own main direction: 60000 becomes -30000, and a minimum
    // length of 100 gives T = 87.
    if (a >= 45000 && a < 135000) a -= 90000;
    const auto T = std::llabs(static_cast<int64_t>(params->iMinLineLength * CosDeg(a / 1000.0) + 0.5));
    const int32_t n = Entries(shifts);
    const int32_t *s = shifts->as<int32_t>();
    const bool vertical = (kind & 1) != 0;
    int64_t total = 0, run = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool hit = false;
        // The shift for this step moves the band back to where the slanted line crosses this row
        // or column.
        const int64_t lo = int64_t{band[0]} - s[i], hi = int64_t{band[1]} - s[i];
        if (vertical) {
            // Steps or pixels outside the image count as blank and so end a run.
            const int64_t y = int64_t{o->iTop} + i;
            if (y >= 0 && y < image->height)
                for (int64_t c = lo; c <= hi && !hit; ++c) {
                    const int64_t x = o->iLeft + c;
                    if (x >= 0 && x < image->width) hit = (image->data[y * image->bytesPerLine + x] & mask) != 0;
                }
        } else {
            const int64_t x = int64_t{o->iLeft} + i;
            if (x >= 0 && x < image->width)
                for (int64_t c = lo; c <= hi && !hit; ++c) {
                    const int64_t y = o->iTop + c;
                    if (y >= 0 && y < image->height) hit = (image->data[y * image->bytesPerLine + x] & mask) != 0;
                }
        }
        if (hit) {
            ++run;
        } else {
            // Runs of T or fewer steps are dropped, so scattered specks add nothing to the total.
            if (run > T) total += run;
            run = 0;
        }
    }
    // A run that reaches the last step has no blank after it to close it.
    if (run > T) total += run;
    // For 800 steps the long runs must add up to at least 101. Empty shifts give 0.
    return 8 * total > n ? 1 : 0;
}

// Overwrites the whole byte of the pixels in the object's box that have a mask bit set. The box
// includes its right and bottom edges and must lie fully inside the image; otherwise nothing is
// written.
int32_t FLRMarkObjectPixels(KTImage *image, const flr_s_Object *o, uint8_t mask, uint8_t value) {
    if (image == nullptr || image->data == nullptr || o == nullptr) return KT_PARAERROR;
    if (o->iLeft > o->iRight || o->iTop > o->iBottom || o->iLeft < 0 || o->iTop < 0 || o->iRight >= image->width ||
        o->iBottom >= image->height)
        return KT_PARAERROR;
    for (int32_t y = o->iTop; y <= o->iBottom; ++y) {
        uint8_t *row = image->data + int64_t{y} * image->bytesPerLine;
        for (int32_t x = o->iLeft; x <= o->iRight; ++x)
            if (row[x] & mask) row[x] = value;
    }
    return KT_SUCCESS;
}

// Sets the entries from start to end, both included. A range that does not fit is logged and
// refused as a whole, not clipped.
int32_t FLRFillCandidateBitmap(KTVector *bitmap, int32_t start, int32_t end, uint8_t value) {
    if (bitmap == nullptr) return KT_PARAERROR;
    // Without an entry count the buffer's capacity bounds the range.
    const int64_t limit = bitmap->iDataNumber != 0 ? bitmap->iDataNumber : bitmap->capacity;
    if (bitmap->cpBuf == nullptr || start > end || start < 0 || end >= limit) {
        KTLOG("kt_sp_BitmapOfCandidateLinePixLocation->kt_s_Buf.cpBuf = %d\n iStartIndex = %d\n, iEndIndex = %d\n "
              "kt_sp_BitmapOfCandidateLinePixLocation->kt_s_Buf.iDataNumber = %d\n ",
              static_cast<int>(reinterpret_cast<intptr_t>(bitmap->cpBuf)), start, end, bitmap->iDataNumber);
        return KT_INVALIDDATA;
    }
    memset(bitmap->as<uint8_t>() + start, value, static_cast<size_t>(end - start + 1));
    return KT_SUCCESS;
}

/* ---- Line width ranges and band loops ----------------------------------------------------- */

int32_t FLRLineWidthRanges(int32_t resolution, const FLRBandWorkspace *ws, flr_s_Params *params) {
    if (ws == nullptr || params == nullptr) return KT_PARAERROR;
    // Cleared first, so a refused resolution leaves -1 in these fields.
    params->iMaxWidth1 = params->iMinWidth1 = params->iMaxWidth2 = params->iMinWidth2 = -1;
    const int32_t r = resolution & 0xFFFF;
    // Two millimetres in pixels, rounded up: 200 dots per inch gives 16. Resolutions below 39 give
    // less than 4 and are refused.
    int32_t M = (20 * r + 253) / 254;
    if (M > 79) M = 79;
    if (M < 4) return -10;
    const uint16_t *H = ws->wThicknessHist;
    auto at = [&](int32_t k) -> int64_t { return k >= 0 && k < FLR_RUN_HIST ? H[k] : 0; };
    // A peak is a pair of neighbouring thicknesses k and k + 1, named by k. On equal sums the
    // thinner pair stays best.
    int32_t best = 1, second = -1;
    int64_t bestSum = at(1) + at(2), secondSum = -1, sum = bestSum;
    for (int32_t k = 2; k <= M - 1; ++k) {
        sum += at(k + 1) - at(k - 1);
        if (sum > bestSum) {
            // The old best becomes second unless it shares an entry with the new one; overlapping
            // pairs belong to the same peak.
            if (best <= k - 2) {
                second = best;
                secondSum = bestSum;
            }
            best = k;
            bestSum = sum;
        } else if (sum > secondSum && k >= best + 2) {
            second = k;
            secondSum = sum;
        }
    }
    int64_t Vlow = -1, Vhigh = -1;
    if (second >= 0) {
        const int32_t left = best < second ? best : second, right = best < second ? second : best;
        const int32_t lo = left + 1, hi = right;
        int64_t V = INT64_MAX;
        // V is the lowest count between the two pairs. It must lie below at least one entry of the
        // second pair, or that pair is dropped as part of the same slope.
        for (int32_t k = lo; k <= hi - 1; ++k) V = at(k) < V ? at(k) : V;
        if (V < at(second) || V < at(second + 1)) {
            for (int32_t k = lo; k <= hi; ++k)
                if (at(k) == V) {
                    // A flat valley can span several thicknesses, so both its ends are kept as
                    // limits for the ranges.
                    if (Vlow < 0) Vlow = k;
                    Vhigh = k;
                }
        } else {
            second = -1;
        }
    }
    // The taller entry of the pair is the starting point, the thinner one on a tie.
    auto peakOf = [&](int32_t j) { return at(j) >= at(j + 1) ? j : j + 1; };
    // Widens a range from its peak by at most three thicknesses down and two up, stopping at an
    // empty count or the given limit.
    auto grow = [&](int32_t p, int64_t lowLimit, int64_t highLimit, int32_t &lo, int32_t &hi) {
        lo = hi = p;
        while (lo - 1 >= 1 && lo - 1 >= p - 3 && lo - 1 >= lowLimit && at(lo - 1) != 0) --lo;
        while (hi + 1 <= M && hi + 1 <= p + 2 && hi + 1 <= highLimit && at(hi + 1) != 0) ++hi;
    };
    int32_t min1, max1, min2 = -1, max2 = -1;
    if (second < 0) {
        grow(peakOf(best), 1, M, min1, max1);
    } else if (best > second) {
        // The limits let the stronger peak reach into the valley, while the weaker one stays clear
        // of its far end.
        grow(peakOf(best), Vlow, M, min1, max1);
        grow(peakOf(second), 1, Vhigh - 1, min2, max2);
    } else {
        grow(peakOf(best), 1, Vhigh, min1, max1);
        grow(peakOf(second), Vlow + 1, M, min2, max2);
    }
    bool merged = false;
    // A second range that starts right after the first is the same line width: 1 to 3 and 4 to 6
    // become 1 to 6.
    if (min2 != -1 && min2 - max1 == 1 && at(max1) != 0) {
        max1 = max2;
        min2 = max2 = -1;
        merged = true;
    }
    params->iMaxWidth1 = max1;
    params->iMinWidth1 = min1;
    params->iMaxWidth2 = max2;
    params->iMinWidth2 = min2;
    if (merged) params->iObjMaxWidth2 = params->iObjMinWidth2 = -1;
    // The object's first range widens from band to band, so these fields need starting values
    // before the first band.
    params->iObjMinWidth1 = params->iObjMinWidth1 < min1 ? params->iObjMinWidth1 : min1;
    params->iObjMaxWidth1 = params->iObjMaxWidth1 > max1 ? params->iObjMaxWidth1 : max1;
    params->iObjMinWidth2 = params->iObjMinWidth2 < min2 ? params->iObjMinWidth2 : min2;
    params->iObjMaxWidth2 = params->iObjMaxWidth2 > max2 ? params->iObjMaxWidth2 : max2;
    return KT_SUCCESS;
}

namespace {

// The order matters: the width ranges come from the workspace histogram and must be set for this
// band before its lines are classified and traced. A band whose widths cannot be estimated is
// skipped without an error.
void TraceOneBand(KTImage *image, flr_s_Object *o, FLRBandWorkspace *ws, flr_s_Params *params,
                  const flr_s_Control *control, uint8_t value, int32_t first, int32_t last, int32_t direction) {
    FLRBandProjection(image, o, ws, params, first, last, value, direction);
    if (FLRLineWidthRanges(image->xres, ws, params) != KT_SUCCESS) return;
    FLRClassifyLines(o, ws, params, direction);
    FLRTraceSegments(image, o, ws, params, control, value, direction);
}

}  // namespace

// Traces the bands of the object's own mask. Direction and axis kind are opposites: direction 1
// walks the vertical-axis mask, which is kind 2, and direction 2 walks kind 1.
int32_t FLRTraceMaskBands(KTImage *image, flr_s_Object *o, FLRBandWorkspace *ws, flr_s_Params *params,
                          const flr_s_Control *control, uint8_t value, int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (image == nullptr || o == nullptr || ws == nullptr || params == nullptr || control == nullptr)
        return KT_PARAERROR;
    // The count is read once, before tracing starts, so later changes to the object's counts do
    // not alter the number of rounds.
    const int32_t count =
        direction == 1 ? o->iNumOfCandidateLines_ProjectToVerAxis : o->iNumOfCandidateLines_ProjectToHorAxis;
    int32_t next = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t first = -1, last = -1;
        FLRNextBand(o, next, &first, &last, direction == 1 ? 2 : 1);
        // A negative start means no band is left, even if the stored count promised more.
        if (first < 0) break;
        TraceOneBand(image, o, ws, params, control, value, first, last, direction);
        // The next search starts just past this band, so the same band is not found twice.
        next = last + 1;
    }
    return KT_SUCCESS;
}

// Does the same for bands supplied by the caller, in list order; the object's mask and counts are
// not consulted here.
int32_t FLRTraceListBands(KTImage *image, flr_s_Object *o, FLRBandWorkspace *ws, flr_s_Params *params,
                          const flr_s_Control *control, uint8_t value, const KTBlockList *bands, int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (image == nullptr || o == nullptr || ws == nullptr || params == nullptr || control == nullptr ||
        bands == nullptr)
        return KT_PARAERROR;
    uint32_t k = 0;
    // Both the stored item count and the end of the chain stop the walk, whichever comes first.
    for (const KTBlockItem *it = bands->pFirstItem; it && k < bands->iItemNumber; it = it->next, ++k) {
        const FLRSpan b = FLRSpanOf(it);
        TraceOneBand(image, o, ws, params, control, value, b.first, b.last, direction);
    }
    return KT_SUCCESS;
}
