/*
 * CDCTopBand.cpp - a dark band printed along the document's top edge, on a
 * dark backing, above the top border the edge search accepted.
 *
 * The top border search reads the edge map, whose thresholds follow the
 * backing's measured noise; a streaked backing raises them so far that the
 * upper edge of a navy, dark-red or black header band, a step of ten or
 * twenty levels (or of colour alone), leaves no edge, and the search
 * accepts the band's lower edge, or the top of the light letters printed in
 * it. cdcFindTopBand looks at the sample images above that border instead:
 * the median luminance (and chrominance) of each line parallel to the
 * border, between the document's side lines, is immune to the backing's
 * upright streaks and to letters covering less than half a line. A band of
 * the document shows as lines of one level above the border that end in a
 * step to lines of another level, the backing's; beside the document, at
 * the band's lines, lies backing as well: the band's sides continue the
 * document's side lines. The border then moves up to the step. Lines that
 * run out of the image at one end are read only while the backing beside
 * the two side lines lies at one level: over a backing that drifts across
 * the scan, the median of a line that has lost its columns at one end moves
 * with the drift. Levels are told apart at a step of four luminance levels
 * first; a band that this misses is looked for again at two, under the
 * same tests of flatness,
 * sharpness and the backing beside it (a black band three levels from a
 * gray backing), and last at one level on medians read to a sixteenth of a
 * level from each line's histogram (a band a level or two from the
 * backing, whose lines' whole-level medians alternate between two levels),
 * and then at three sixteenths of a level (a band at nearly the backing's
 * level, whose lines' medians, each over hundreds of samples, still stay
 * flat on either side of a sharp step, within half the step rather than
 * the third the earlier looks ask).
 *
 * Positions are sample pixels of the page record's analysis images.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropping";

namespace {

// Smallest steps that part a band from the backing: luminance levels and
// chrominance magnitude, each between the medians of the lines.
constexpr int32_t kBandLumStep = 4;
// The finer luminance step, for a band within a few levels of the backing.
constexpr int32_t kBandLumStepFine = 2;
constexpr int32_t kBandChrStep = 8;
// The least step of the last look, in the fractional units below: a band
// whose level lies a fraction of a level from the backing's. The test of
// sharpness scales with the step; the test of flatness asks the lines on
// either side to lie within a third of the step of their own level, and in
// this look within half of it: at a step of a quarter level, a line or two
// of a gray band read from the averaged sample pixels strays an eighth of a
// level from the band's level.
constexpr int32_t kBandFineStepLeast = 3;
// Share of the step by which a line may stray from its side's level: the
// earlier looks, and the last.
constexpr double kBandFlatShare = 0.34, kBandFlatShareLeast = 0.5;

// Median of a 256-bin histogram holding n values.
int32_t Median(const int32_t *hist, int32_t n) {
    int32_t acc = 0;
    for (int32_t v = 0; v < 256; ++v)
        if ((acc += hist[v]) * 2 > n) return v;
    return 255;
}

// The fractional levels of the third look: units of 1/16 level (those of
// cdcFineMedian).
constexpr int32_t kFine = 16;

// Median of the values v[lo..hi).
int32_t MedianOf(const int32_t *v, int32_t lo, int32_t hi, int32_t *scratch) {
    const int32_t n = hi - lo;
    if (n < 1) return -1;
    std::memcpy(scratch, v + lo, static_cast<size_t>(n) * sizeof(int32_t));
    std::nth_element(scratch, scratch + n / 2, scratch + n);
    return scratch[n / 2];
}

struct Level {
    int32_t lum = 0, chr = 0;
};

// Distance of two levels in units of the smallest step that parts them.
double Apart(const Level &a, const Level &b, bool colour, int32_t lumStep) {
    const double dl = std::abs(a.lum - b.lum) / static_cast<double>(lumStep);
    const double dc = colour ? std::abs(a.chr - b.chr) / static_cast<double>(kBandChrStep) : 0.0;
    return std::max(dl, dc);
}

}  // namespace

int32_t cdcFineMedian(const int32_t *hist, int32_t n) {
    int32_t acc = 0;
    for (int32_t v = 0; v < 256; ++v) {
        if ((acc + hist[v]) * 2 > n) return kFine * v - kFine / 2 + (kFine * n / 2 - kFine * acc) / hist[v];
        acc += hist[v];
    }
    return kFine * 255;
}

int32_t cdcFindTopBand(const CDCInfo *pInfo, double dSlope, int32_t nBackgroundVal, int32_t *pnRise) {
    if (pnRise) *pnRise = 0;
    if (pInfo == nullptr || pnRise == nullptr || pInfo->pSmpImageLum == nullptr || pInfo->SampleWidth < 1 ||
        pInfo->SampleHeight < 1 || pInfo->nSmpWidthStep < pInfo->SampleWidth || pInfo->SampleResolution < 1)
        return -2;
    const int32_t W = pInfo->SampleWidth, H = pInfo->SampleHeight, R = pInfo->SampleResolution;
    const size_t S = static_cast<size_t>(pInfo->nSmpWidthStep);
    const uint8_t *lum = pInfo->pSmpImageLum, *chr = pInfo->pSmpImageChr;
    const bool colour = chr != nullptr;
    const int32_t K = cdcRnd(1.25 * R);  // lines looked at above the border
    const int32_t inset = std::max(2, cdcRnd(0.03 * R));
    const int32_t strip = cdcRnd(0.08 * R);  // width of the side strips
    const int32_t minCols = cdcRnd(0.5 * R);
    const int32_t beyondMin = cdcRnd(0.06 * R), beyondMax = cdcRnd(0.15 * R);
    const int32_t minBand = cdcRnd(0.08 * R);  // lines a band shows at least above the border

    // Block: the histograms within and beside the document, then per line
    // the medians within it and beside it and the count beside it, scratch,
    // and the border's row in each column.
    const size_t words = 6 * 256 + 11 * static_cast<size_t>(K + 1) + static_cast<size_t>(W);
    QXBlock block(qxMulSize(words, sizeof(int32_t)));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(words, 4)));
        return -9;
    }
    int32_t *hL = block.get<int32_t>(), *hC = hL + 256, *oL = hC + 256, *oC = oL + 256;
    int32_t *mL = oC + 256, *mC = mL + (K + 1), *sL = mC + (K + 1), *sC = sL + (K + 1), *sN = sC + (K + 1);
    int32_t *fL = sN + (K + 1), *fS = fL + (K + 1);  // the luminance medians in kFine units
    int32_t *scratch = fS + (K + 1), *besideLum = scratch + (K + 1), *row = besideLum + (K + 1);
    // The backing beside each side line on the lines read whole, and its
    // histograms: the left strip's level less the right strip's.
    int32_t *tilt = row + W, *lH = tilt + (K + 1), *rH = lH + 256;

    // Row of the border line in each column, and where a line parallel to
    // it, k lines up, meets the side lines (x = X0 - (y - Y0)·slope).
    const double s = dSlope;
    for (int32_t x = 0; x < W; ++x)
        row[x] = static_cast<int32_t>(std::lround(pInfo->nBorderPos_T_Y + (x - pInfo->nBorderPos_T_X) * s));
    auto meet = [&](int32_t X0, int32_t Y0, int32_t k) {
        const double c = pInfo->nBorderPos_T_Y - k - pInfo->nBorderPos_T_X * s;  // y = c + x·s
        return (X0 - (c - Y0) * s) / (1 + s * s);
    };

    int32_t last = 0, whole = 0, tilts = 0;
    for (int32_t k = 1; k <= K; ++k) {
        const double xl = meet(pInfo->nBorderPos_L_X, pInfo->nBorderPos_L_Y, k);
        const double xr = meet(pInfo->nBorderPos_R_X, pInfo->nBorderPos_R_Y, k);
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(xl)) + inset);
        const int32_t x1 = std::min(W - 1, static_cast<int32_t>(std::floor(xr)) - inset);
        std::memset(hL, 0, 4 * 256 * sizeof(int32_t));
        int32_t cnt = 0, side = 0;
        auto take = [&](int32_t x, int32_t *l, int32_t *c) {
            const int32_t y = row[x] - k;
            if (y < 0 || y >= H) return false;
            const size_t o = static_cast<size_t>(y) * S + static_cast<size_t>(x);
            ++l[lum[o]];
            if (colour) ++c[chr[o]];
            return true;
        };
        for (int32_t x = x0; x <= x1; ++x) cnt += take(x, hL, hC);
        if (cnt < minCols) break;
        // Beside the document: the strips just outside both side lines.
        const int32_t l1 = static_cast<int32_t>(std::floor(xl)) - inset,
                      r0 = static_cast<int32_t>(std::ceil(xr)) + inset;
        std::memset(lH, 0, 2 * 256 * sizeof(int32_t));
        int32_t nl = 0, nr = 0;
        for (int32_t x = std::max(0, l1 - strip); x < std::min(W, l1); ++x) nl += take(x, lH, oC);
        for (int32_t x = std::max(0, r0 + 1); x <= std::min(W - 1, r0 + strip); ++x) nr += take(x, rH, oC);
        for (int32_t v = 0; v < 256; ++v) oL[v] = lH[v] + rH[v];
        side = nl + nr;
        if (cnt == x1 - x0 + 1 && whole == k - 1) {
            whole = k;
            if (nl >= 3 && nr >= 3) tilt[tilts++] = cdcFineMedian(lH, nl) - cdcFineMedian(rH, nr);
        }
        mL[k] = Median(hL, cnt);
        mC[k] = colour ? Median(hC, cnt) : 0;
        sN[k] = side;
        sL[k] = side > 0 ? Median(oL, side) : 0;
        sC[k] = side > 0 && colour ? Median(oC, side) : 0;
        fL[k] = cdcFineMedian(hL, cnt);
        fS[k] = side > 0 ? cdcFineMedian(oL, side) : 0;
        last = k;
    }
    // Lines beyond those read whole have lost columns at one end of the
    // image. Over a backing whose level drifts across the scan their
    // medians move with the columns lost and show a step that is none, so
    // they are left out where the backing beside the two side lines differs
    // by a level or more.
    if (whole < last && tilts > 0 && std::abs(MedianOf(tilt, 0, tilts, scratch)) >= kFine) last = whole;

    // The band's rise above the border with levels parted by steps of
    // `lumStep` luminance units (and kBandChrStep of chrominance), or 0: the
    // lines' luminance medians `ml` and those beside the document `sl` are
    // in units of 1/`unit` level.
    auto rise = [&](int32_t lumStep, const int32_t *ml, const int32_t *sl, int32_t unit) -> int32_t {
        // The split into band lines [2, b) and backing lines [b, b + beyond)
        // whose levels lie furthest apart. Line 1 may still be the border's
        // own blur.
        int32_t best = -1;
        double bestApart = 0;
        Level band, backing;
        for (int32_t b = 4; b + beyondMin - 1 <= last; ++b) {
            const int32_t e = std::min(last + 1, b + beyondMax);
            const Level a{MedianOf(ml, 2, b, scratch), MedianOf(mC, 2, b, scratch)};
            const Level c{MedianOf(ml, b, e, scratch), MedianOf(mC, b, e, scratch)};
            const double d = Apart(a, c, colour, lumStep);
            if (d > bestApart) bestApart = d, best = b, band = a, backing = c;
        }
        if (best < 0 || bestApart < 1.0) return 0;

        // The step: the first of three lines nearer the backing's level than
        // the band's, counted from the border up.
        auto nearBacking = [&](int32_t k) {
            const Level v{ml[k], mC[k]};
            return Apart(v, backing, colour, lumStep) < Apart(v, band, colour, lumStep);
        };
        int32_t top = -1;
        for (int32_t k = 2; k + 2 <= last && top < 0; ++k)
            if (nearBacking(k) && nearBacking(k + 1) && nearBacking(k + 2)) top = k;
        if (top < minBand) return 0;

        // Each line on its side of the step: at most one in eight otherwise.
        const int32_t end = std::min(last + 1, top + beyondMax);
        if (end - top < beyondMin) return 0;
        int32_t wrong = 0;
        for (int32_t k = 2; k < end; ++k)
            if (nearBacking(k) != (k >= top)) ++wrong;
        if (8 * wrong > end - 2) return 0;
        // Both sides are flat: a shadow's gradient, or a backing that brightens
        // towards the document, has no level of its own.
        const double flat = lumStep == kBandFineStepLeast ? kBandFlatShareLeast : kBandFlatShare;
        for (int32_t k = 3; k < end; ++k) {
            if (k >= top - 1 && k <= top) continue;
            const Level v{ml[k], mC[k]};
            if (Apart(v, k < top ? band : backing, colour, lumStep) > flat * bestApart) return 0;
        }

        // Beside the band lies the backing, not more of the band: the band ends
        // at the document's side lines. Without room beside the document the
        // measured backing must tell the two apart instead.
        int32_t lines = 0;
        for (int32_t k = 2; k < top; ++k)
            if (sN[k] >= 3) scratch[lines++] = k;
        bool besideIsBacking;
        if (2 * lines >= top - 2) {
            int32_t tc[256] = {};
            for (int32_t i = 0; i < lines; ++i) besideLum[i] = sl[scratch[i]], ++tc[sC[scratch[i]]];
            const Level o{MedianOf(besideLum, 0, lines, scratch), colour ? Median(tc, lines) : 0};
            besideIsBacking = Apart(o, backing, colour, lumStep) < 0.5 * bestApart &&
                              Apart(o, band, colour, lumStep) > 0.5 * bestApart;
        } else if (nBackgroundVal >= 0 && !colour) {
            const Level o{nBackgroundVal * unit, 0};
            besideIsBacking =
                Apart(o, backing, false, lumStep) < 0.5 * bestApart && Apart(o, band, false, lumStep) > 0.5 * bestApart;
        } else {
            besideIsBacking = false;
        }
        if (!besideIsBacking) return 0;
        QXLOG(QXLOG_L5, "Top band: %d lines above the border (band %d/%d, backing %d/%d)\n", top, band.lum, band.chr,
              backing.lum, backing.chr);
        return top;
    };
    // A band within a few levels of the backing (and of its hue) is looked
    // for at the finer step only where the usual one finds none: its lines'
    // medians must then lie as flat, its step be as sharp and the backing
    // beside it as plain, at half the contrast.
    // A band one or two levels from the backing, whose lines' whole-level
    // medians alternate between neighbouring levels, is looked for last on
    // the fractional medians, at a step of one level, and then at a fraction
    // of a level: a band at nearly the backing's level shows only as lines
    // whose fractional medians stay flat on either side of one sharp step.
    int32_t top = rise(kBandLumStep, mL, sL, 1);
    if (top == 0) top = rise(kBandLumStepFine, mL, sL, 1);
    if (top == 0) top = rise(kFine, fL, fS, kFine);
    if (top == 0) top = rise(kBandFineStepLeast, fL, fS, kFine);
    *pnRise = top;
    return 1;
}
