/*
 * CDCBackgroundValue.cpp - measurement of the scanner background found
 * above a page's document: its luminance (outliers dropped), the values at
 * both ends of the line, the luminance and chrominance differences that
 * separate document from background (found by raising an edge threshold
 * until the background lines stop producing edges; on a bright backing a
 * streak's columns, edges in nearly every line, are not counted), the
 * white-balance steps
 * that move the background's dominant Cb and Cr to neutral, the black
 * background decision, and cdcFindBackgroundColor, which stores the result
 * in the side's background record.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Measures a strip of background and turns it into the levels and edge thresholds for one side of
// the page. cdcFindBackgroundColor drives the rest: cdcGetWBPoint comes first because its Cb and
// Cr steps go into the chrominance part of cdcGetBackgroundValue. If a level was found,
// cdcGetBackgroundValueSide checks both ends of the strip; if not, cdcCheckBlackBackground tries
// for a dark border. The functions share no state and pass results through pointers. Return values
// are 1 for done, 103 for no usable background and negative numbers for errors, so callers must
// look at the flags besides the code.
static constexpr const char kLogSource[] = "CDCGetBackground";

namespace {

// Adding a half and cutting off rounds non-negative values to the nearest integer, 2.5 to 3.
// Negative values come out differently, -2.6 as -2, so this suits counts and means.
inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// Backings at least this bright (light grey to white) sit close to the
// paper's level.
constexpr int32_t kBrightBacking = 200;

// Logs the result under the caller's name and hands it back unchanged, so a return can be logged
// in one expression.
int32_t Out(const char *func, int32_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", r);
    return r;
}

// A 100-dpi luminance reduction of an image (w x h, stride w).
struct Scaled {
    QXBlock block;
    int32_t w = 0, h = 0;
};

// Returns 1 with s filled, 0 when the size calculation gives no image, -9 without memory, or the
// code of cdcResize. Both callers turn 0 into a normal return of 1 and leave their defaults
// standing.
int32_t ScaleLum(Scaled &s, const uint8_t *pSrc, const uint16_t *pnPOIPos, int32_t nChannels, int32_t nChannelSeq,
                 int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes) {
    // The factor is source pixels per output pixel: 300 dpi gives 3.0.
    const float fx = static_cast<float>(nXRes) / 100.0f, fy = static_cast<float>(nYRes) / 100.0f;
    int32_t r = cdcGetResizeInfo(nWidth, nHeight, nHeight, 0, &s.w, &s.h, nullptr, nullptr, fx, fy);
    if (r != 1) return 0;   // nothing to measure
    if (!s.block.take(qxMulSize(static_cast<size_t>(s.w), static_cast<size_t>(s.h)))) return -9;
    r = cdcResize(pSrc, pnPOIPos, s.block.get(), 8, nChannels, nChannelSeq, nWidth, nHeight, nBytesPerLine, s.w, s.h,
                  s.w, 100, fx, fy);
    return r == 1 ? 1 : r;
}

// Rounded mean of n full-height columns from x0 on. n and s.h must be at least 1, as their product
// is the divisor, and x0 + n must not pass s.w; callers use strips of min(w, 20) columns.
int32_t MeanCols(const Scaled &s, int32_t x0, int32_t n) {
    int64_t sum = 0;
    for (int32_t y = 0; y < s.h; ++y)
        for (int32_t x = x0; x < x0 + n; ++x) sum += s.block.get()[static_cast<size_t>(y) * s.w + x];
    return Rnd(static_cast<double>(sum) / (static_cast<double>(n) * s.h));
}

}  // namespace

int32_t cdcGetBackgroundValue(int32_t nDoUseBackgroundLum, int32_t nDoUseBackgroundChr, int32_t DoDetectSide,
                              int32_t CbStep, int32_t CrStep, const uint8_t *pBgImage, const uint8_t *pBgLineImage,
                              const uint16_t *pnPOIPos, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                              int32_t nWidth, int32_t nBytesPerLine, int32_t LineSize, int32_t nLineBytesPerLine,
                              int32_t nBgHeight, int32_t nXRes, int32_t nYRes, int32_t *pDoDetectHorizontal,
                              int32_t *pnDoGetBackground, int32_t *pnBackgroundVal, int32_t *pnBackgroundValL,
                              int32_t *pnBackgroundValR, int32_t *pnBackgroundLumDiff, int32_t *pnBackgroundLumVDiff,
                              int32_t *pnBackgroundChrDiff) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pDoDetectHorizontal || !pnDoGetBackground || !pnBackgroundVal || !pnBackgroundValL || !pnBackgroundValR ||
        !pnBackgroundLumDiff || !pnBackgroundLumVDiff || !pnBackgroundChrDiff || !pBgLineImage || nBitsPerPixel != 8) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    int32_t en = 0, userDefined = 0, black = 0;
    // The defaults go to the outputs before anything is measured, so a return further down leaves
    // defined values behind; *pnDoGetBackground tells whether the level was really measured.
    const int32_t defColour = cdcDefaultBackgroundColor(0, 0, 0, 0, 0, 0, &en, &userDefined, &black);
    const int32_t defDiff = cdcDefaultBackgroundLumDiff(0, 0, 0, 0);
    *pDoDetectHorizontal = 1;
    *pnDoGetBackground = 0;
    *pnBackgroundVal = *pnBackgroundValL = *pnBackgroundValR = defColour;
    *pnBackgroundLumDiff = *pnBackgroundLumVDiff = defDiff;
    *pnBackgroundChrDiff = 128;

    Scaled img;
    int32_t r = ScaleLum(img, pBgLineImage, pnPOIPos, nChannels, nChannelSeq, LineSize, nBgHeight, nLineBytesPerLine,
                         nXRes, nYRes);
    if (r == 0) return Out(__func__, 1);
    if (r != 1) return Out(__func__, r);
    const int32_t w = img.w, h = img.h;
    const uint8_t *p = img.block.get();
    const size_t S = static_cast<size_t>(w) * static_cast<size_t>(h);
    int64_t sum = 0;
    for (size_t i = 0; i < S; ++i) sum += p[i];
    const int32_t m = static_cast<int32_t>(static_cast<float>(sum) / static_cast<float>(S) + 0.5f);
    int32_t bg = m;
    // Below 161 the mean is taken again from pixels within 38 levels of it, which drops bright
    // outliers. With 90 pixels of 20 and 10 of 220 the first mean is 40, the 220s are dropped and
    // bg becomes 20. A brighter mean is kept as it is.
    if (m < 161) {
        int64_t s2 = 0, n2 = 0;
        for (size_t i = 0; i < S; ++i)
            if (std::abs(m - p[i]) < 39) s2 += p[i], ++n2;
        // This happens when the mean falls between two groups: half 0 and half 200 give 100, and
        // no pixel is near it.
        if (n2 == 0) {
            QXLOG(QXLOG_L1, "Warning!! No background!\n");
            return Out(__func__, 103);
        }
        bg = Rnd(static_cast<double>(s2) / static_cast<double>(n2));
    }
    // With a user-defined colour, a level 32 or more away from it is taken as something other than
    // the background.
    if (userDefined && std::abs(bg - defColour) >= 32) {
        QXLOG(QXLOG_L1, "Warning!! No background! BackgroundVal=%d, UserDefinedBGColor=%d, InitBackgroundVal=%d\n", bg,
              userDefined, defColour);
        return Out(__func__, 103);
    }
    *pnDoGetBackground = 1;
    *pnBackgroundVal = bg;
    if (DoDetectSide) {
        // The strips are 20 columns, 0.2 inch at 100 dpi, or the full width when the image is
        // narrower.
        const int32_t s = std::min(w, 20);
        *pnBackgroundValL = MeanCols(img, 0, s);
        *pnBackgroundValR = MeanCols(img, w - s, s);
    } else {
        *pnBackgroundValL = *pnBackgroundValR = bg;
    }

    // Luminance difference: raise the edge threshold until the background
    // lines stop producing edges.
    const int32_t Wd = w - 8, Hd = h < 5 ? 1 : h - 4;
    // Limits grow with the image but have floors for tiny ones. For 850 x 30 pixels S is 25500,
    // which gives Ledge 41 and Lsmall 13; with Wd 842 and Hd 26, Ldiff is 1751 and Ldiff2 is 1095.
    // The floors also catch a width under 8, where Wd is negative.
    const int32_t Ledge = std::max(Rnd(0.0016 * static_cast<double>(S)), 20);
    const int32_t Lsmall = std::max(Rnd(0.0005 * static_cast<double>(S)), 4);
    const int32_t Ldiff = std::max(Rnd(0.08 * Wd * Hd), 20), Ldiff2 = std::max(Rnd(0.05 * Wd * Hd), 20);
    QXBlock mapBlock(S);
    if (!mapBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(S));
        return Out(__func__, -9);
    }
    uint8_t *map = mapBlock.get();
    // Up to 44 columns in the middle are left out of the edge count; at w = 850 these are 403 to
    // 446.
    const int32_t c0 = std::max(w / 2 - 22, 0), c1 = std::min(w / 2 + 21, w - 1);
    // On a bright backing a streak (dust on the glass, a dirty sensor
    // element) is an edge in nearly every background line of its column:
    // it is the scanner's fixed pattern, which the side searches pass over,
    // not the backing's noise, and counted as noise one streak lifted the
    // document's edge thresholds above the step of paper a few levels off
    // the backing. Such columns do not count on bright backings.
    QXBlock columnBlock;
    // Under 8 lines the streak test is not used, since few edges would already fill half a column:
    // with 2 lines a single one would do. Without the block perColumn is null and all columns
    // outside the middle count.
    if (bg >= kBrightBacking && h >= 8) columnBlock.take(qxMulSize(static_cast<size_t>(w), sizeof(int32_t)));
    int32_t *perColumn = columnBlock.ok() ? columnBlock.get<int32_t>() : nullptr;
    // Runs the edge search at threshold t and counts marked pixels outside the middle. The map is
    // cleared first, so marks of an earlier threshold cannot be counted again.
    auto edgeCount = [&](int32_t both, int32_t t) {
        std::memset(map, 0, S);
        cdcGetEdges(nDoUseBackgroundLum, both, p, map, w, h, w, w, t, *pnBackgroundValL, *pnBackgroundValR);
        if (perColumn) std::memset(perColumn, 0, static_cast<size_t>(w) * sizeof(int32_t));
        int32_t n = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((x < c0 || x > c1) && (map[static_cast<size_t>(y) * w + x] & 0xF0)) {
                    ++n;
                    if (perColumn) ++perColumn[x];
                }
        // A column with edges in at least half of its lines is taken out completely: at h = 20, 10
        // edges remove it and 9 all stay in the count.
        for (int32_t x = 0; perColumn && x < w; ++x)
            if (2 * perColumn[x] >= h) n -= perColumn[x];
        return n;
    };
    // A bright backing's search starts lower: its side-edge difference
    // (base + 3) may then follow a quiet backing's noise below the default.
    int32_t t = bg >= kBrightBacking ? 4 : 8, rPass = 0, horizontal = 1, lowered = 0, Pall = 0, Pacross = 0, base = 0;
    int32_t result = 0;   // 0 searching, 1 found, 103 failed
    int32_t detectH = 1;
    // The loop ends because each round sets a result, uses the single lowering of t, or raises t
    // by 2 until 33 stops it.
    while (result == 0) {
        const int32_t cAll = horizontal ? edgeCount(1, t) : 0;
        const int32_t cAcross = edgeCount(0, t);
        // Once `horizontal` is 0 it stays 0 and cAll is no longer computed. Before that, only a
        // backing darker than 97 can switch over, when the first mode finds many more edges than
        // the second.
        bool across = !horizontal ||
                      (bg < 97 && (cAll - cAcross > Ldiff || (cAcross <= Lsmall && cAll - cAcross > Ldiff2)));
        bool next = false;
        if (!across) {
            // A strip this quiet at the starting threshold allows one step lower. `lowered` keeps
            // this from repeating, and rPass stays 0, so the next round still counts as the first.
            if (!lowered && rPass == 0 && cAcross == 0 && cAll <= Ldiff2) {
                lowered = 1;
                --t;
                continue;
            }
            // Raising t goes on while there are too many edges and each step still removes at
            // least 5. Pall is not compared in the first round because it holds no count yet.
            if (cAll > Ledge && (rPass == 0 || Pall - cAll >= 5)) {
                Pall = cAll;
                t += 2;
                next = true;
            } else {
                // The margin above the found threshold shrinks as the backing gets brighter: t = 7
                // gives 13 at bg 40, 12 at 80, 10 at 120 and 8 at 200.
                base = bg < 65 ? t + 6 : (bg < 97 ? t + 5 : (bg < 161 ? t + 3 : t + 1));
                if (base < 33) {
                    detectH = 1;
                    result = 1;
                } else {
                    // A difference of 33 or more is not accepted; the search goes on until a later
                    // round or the limit on t ends it.
                    Pall = cAll;
                    t += 2;
                    next = true;
                }
            }
        } else {
            bool accept = false;
            if (cAcross <= Ledge) {
                accept = true;
            } else if (rPass == 0) {
                horizontal = 0;
                t += 2;
                // From the second round on, a drop of fewer than 5 edges means that a higher
                // threshold no longer helps, so the present one is accepted although the count is
                // above Ledge.
                next = true;
            } else if (Pacross - cAcross < 5) {
                accept = true;
            } else {
                horizontal = 0;
                t += 2;
                next = true;
            }
            if (accept) {
                detectH = 0;
                // In this mode the difference is t + 3, and stopping at 28 keeps it at 30 or
                // below.
                if (t >= 28) {
                    QXLOG(QXLOG_L1, "Warning!! Detect Lum background difference failed!\n");
                    result = 103;
                } else {
                    base = t + 3;
                    result = 1;
                }
            }
        }
        if (next) {
            ++rPass;
            // On failure the two luminance differences keep their defaults, while the measured
            // level and *pnDoGetBackground = 1 stay valid.
            if (t >= 33) {
                detectH = horizontal;
                QXLOG(QXLOG_L1, "Warning!! Detect Lum background difference failed!\n");
                result = 103;
            } else {
                Pacross = cAcross;
            }
        }
    }
    *pDoDetectHorizontal = detectH;
    // base is at most 32 here. Without side detection the difference gets 2 more but is held at
    // 32, so 31 gives 32, not 33.
    if (result == 1) {
        *pnBackgroundLumDiff = DoDetectSide ? base : std::min(base + 2, 32);
        *pnBackgroundLumVDiff = base + 3;
    }

    // Needs colour data and the page-wide strip. If its reduced size cannot be worked out, the
    // luminance result stands as the return value.
    if (nDoUseBackgroundChr && (nChannels == 3 || nChannels == 4) && pBgImage) {
        const float fx = static_cast<float>(nXRes) / 100.0f, fy = static_cast<float>(nYRes) / 100.0f;
        int32_t cw = 0, chh = 0;
        if (cdcGetResizeInfo(nWidth, nBgHeight, nBgHeight, 0, &cw, &chh, nullptr, nullptr, fx, fy) == 1) {
            const size_t cs = static_cast<size_t>(cw) * static_cast<size_t>(chh);
            QXBlock chr(cs), cmap(cs);
            if (!chr.ok() || !cmap.ok()) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(cs));
                return Out(__func__, -9);
            }
            int32_t rr = cdcResizeChrominance(pBgImage, pnPOIPos, chr.get(), CbStep, CrStep, 8, nChannels, nChannelSeq,
                                              nWidth, nBgHeight, nBytesPerLine, cw, chh, cw, 100, fx, fy);
            if (rr != 1) return Out(__func__, rr);
            const int32_t Lchr = std::max(Rnd(0.0028 * static_cast<double>(S)), 40);
            int32_t prev = 0;
            // From here the return value follows the chrominance search; the luminance values
            // already written are not changed by it.
            result = 103;
            for (int32_t tc = 6; tc <= 21; ++tc) {
                std::memset(cmap.get(), 0, cs);
                cdcGetEdgesChrominance(chr.get(), cmap.get(), cw, chh, cw, cw, tc);
                int32_t c = 0;
                for (size_t i = 0; i < cs; ++i) c += (cmap.get()[i] & 0xF0) != 0;
                // The first round has no earlier count to compare with, so 7 is the lowest
                // threshold that can win. With Lchr 71 and counts 300, 60, 57, round 7 falls by
                // 240 and goes on, round 8 falls by 3 and is taken: 19 at bg 40, 11 at bg 120.
                if (c <= Lchr && tc != 6 && prev - c < 5) {
                    *pnBackgroundChrDiff = bg < 65 ? tc + 11 : (bg < 97 ? tc + 7 : tc + 3);
                    result = 1;
                    break;
                }
                prev = c;
            }
            if (result != 1) QXLOG(QXLOG_L1, "Warning!! Detect Chr background difference failed!\n");
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pBGEdge=%p\n", static_cast<void *>(map));
    return Out(__func__, result);
}

// Measures level and spread of the outer strips. A return of 1 alone is not enough: when there was
// nothing to measure, *pnValid is 0 and the values are just nBackgroundVal with a spread of 0.
int32_t cdcGetBackgroundValueSide(const uint8_t *pSrc, const uint16_t *pnPOIPos, int32_t nBitsPerPixel,
                                  int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nBytesPerLine,
                                  int32_t nHeight, int32_t nXRes, int32_t nYRes, int32_t nBackgroundVal,
                                  int32_t *pnValid, int32_t *pnValL, int32_t *pnDevL, int32_t *pnValR, int32_t *pnDevR) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pnValid || !pnValL || !pnDevL || !pnValR || !pnDevR || !pSrc || nBitsPerPixel != 8) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    *pnValid = 0;
    *pnValL = *pnValR = nBackgroundVal;
    *pnDevL = *pnDevR = 0;
    Scaled img;
    const int32_t r = ScaleLum(img, pSrc, pnPOIPos, nChannels, nChannelSeq, nWidth, nHeight, nBytesPerLine, nXRes, nYRes);
    if (r == 0) return Out(__func__, 1);
    if (r != 1) return Out(__func__, r);
    // Both strips are equally wide. Under 40 columns they overlap, and up to 20 each covers the
    // whole image.
    const int32_t s = std::min(img.w, 20);
    // Mean absolute distance from the strip's rounded mean: pixels half 100 and half 110 have the
    // mean 105 and the spread 5.
    auto dev = [&](int32_t x0, int32_t mean) {
        int64_t d = 0;
        for (int32_t y = 0; y < img.h; ++y)
            for (int32_t x = x0; x < x0 + s; ++x) d += std::abs(img.block.get()[static_cast<size_t>(y) * img.w + x] - mean);
        return Rnd(static_cast<double>(d) / (static_cast<double>(s) * img.h));
    };
    *pnValid = 1;
    *pnValL = MeanCols(img, 0, s);
    *pnValR = MeanCols(img, img.w - s, s);
    *pnDevL = dev(0, *pnValL);
    *pnDevR = dev(img.w - s, *pnValR);
    return Out(__func__, 1);
}

// Finds how far the most frequent Cb and Cr lie from the neutral 128. The steps are cleared before
// the checks, so a gray image returns 1 with both at 0.
int32_t cdcGetWBPoint(const uint8_t *pSrc, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                      int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                      int32_t *pnCbStep, int32_t *pnCrStep) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnCbStep) *pnCbStep = 0;
    if (pnCrStep) *pnCrStep = 0;
    if (nWidth < 1 || nHeight < 1 || nBytesPerLine < 1 || nXRes < 1 || nYRes < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    if (pSrc == nullptr || pnCbStep == nullptr || pnCrStep == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return Out(__func__, -2);
    }
    if (nBitsPerPixel != 8 || (nChannels != 3 && nChannels != 4)) return Out(__func__, 1);
    // A line must hold nWidth whole pixels; otherwise the pixel loop would read beyond it.
    if (nBytesPerLine / nChannels < nWidth) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return Out(__func__, r);
    int64_t hcb[256] = {}, hcr[256] = {};
    // Half an inch in the middle is skipped: at 300 dpi and 2550 pixels these are columns 1200 to
    // 1349. If the band covers the whole width, the histograms stay empty and both steps become 0.
    const int32_t band = Rnd(0.5 * nXRes), b0 = nWidth / 2 - band / 2, b1 = b0 + band;
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *row = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nBytesPerLine);
        for (int32_t x = 0; x < nWidth; ++x) {
            if (x >= b0 && x < b1) continue;
            const uint8_t *q = row + static_cast<size_t>(x) * static_cast<size_t>(nChannels);
            const int32_t R = q[pos[0]], G = q[pos[1]], B = q[pos[2]];
            // Weights are in 1/1024. For Cb they add up to 0 and for Cr to 1, so a gray pixel
            // gives 128 in both. The clamp keeps the index inside the 256 bins.
            ++hcb[clamp(((-172 * R - 338 * G + 510 * B) >> 10) + 128)];
            ++hcr[clamp(((512 * R - 429 * G - 82 * B) >> 10) + 128)];
        }
    }
    // Finds the highest mean over five neighbouring bins, which evens out single spikes. Counts of
    // 10, 40, 80, 40, 10 at 138 to 142 give 36 at 140 and 34 beside it, so the step is -12.
    // Windows at the ends divide by fewer bins, and ties go to the lower value.
    auto peak = [](const int64_t *h) {
        int64_t best = 0;
        int32_t at = 128;
        bool any = false;
        for (int32_t v = 0; v < 256; ++v) {
            int64_t s = 0, n = 0;
            for (int32_t k = v - 2; k <= v + 2; ++k)
                if (k >= 0 && k < 256) s += h[k], ++n;
            const int64_t m = s / n;
            if (m > best) {
                best = m;
                at = v;
                any = true;
            }
        }
        // Very few pixels can leave every integer mean at 0; neutral 128 is then returned, which
        // makes the step 0.
        return any ? at : 128;
    };
    *pnCbStep = 128 - peak(hcb);
    *pnCrStep = 128 - peak(hcr);
    QXLOG(QXLOG_L5, "backgroundWB: CbStep=%d, CrStep=%d\n", *pnCbStep, *pnCrStep);
    return Out(__func__, 1);
}

// Accepts a background when enough of the border is dark and its mean is at most nBlackLum.
// Otherwise the flag stays 0 and the three level outputs are not touched; an unsupported format
// returns 1 that way.
int32_t cdcCheckBlackBackground(const uint8_t *pSrc, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                                int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                int32_t *pnDoGetBackground, int32_t *pnBackgroundVal, int32_t *pnBackgroundValL,
                                int32_t *pnBackgroundValR, int32_t nBlackLum, int32_t nBlackLumStep, float fBorderInch,
                                float fDarkRatio) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnDoGetBackground) *pnDoGetBackground = 0;
    if (nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4)) return Out(__func__, 1);
    if (nWidth < 1 || nHeight < 1 || nBytesPerLine / nChannels < nWidth || nXRes < 50 || nYRes < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    if (!pSrc || !pnDoGetBackground || !pnBackgroundVal || !pnBackgroundValL || !pnBackgroundValR) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return Out(__func__, -2);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t rs = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (rs != 1) return Out(__func__, rs);
    // The border is held to the image size, since visit indexes without a check. With 0.02 inch at
    // 300 dpi it is 6 pixels.
    const int32_t bx = std::min(Rnd(static_cast<double>(fBorderInch) * nXRes), nWidth), by = std::min(Rnd(static_cast<double>(fBorderInch) * nYRes), nHeight);
    int64_t sum = 0, cnt = 0;
    auto visit = [&](int32_t y, int32_t x) {
        const uint8_t *q = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nBytesPerLine) +
                           static_cast<size_t>(x) * static_cast<size_t>(nChannels);
        const int32_t l = nChannels == 1 ? q[0] : (306 * q[pos[0]] + 601 * q[pos[1]] + 116 * q[pos[2]]) >> 10;
        // The step lets slightly lighter noise into the sample: with 24 and 6, pixels up to 30 are
        // counted, but their mean must still be 24 or less.
        if (l <= nBlackLum + nBlackLumStep) sum += l, ++cnt;
    };
    for (int32_t y = 0; y < by; ++y)
        for (int32_t x = 0; x < nWidth; ++x) visit(y, x), visit(nHeight - 1 - y, x);
    for (int32_t y = 0; y < nHeight; ++y)
        for (int32_t x = 0; x < bx; ++x) visit(y, x), visit(y, nWidth - 1 - x);
    int32_t result = 1;
    // The product without fDarkRatio is the number of visits, with corners counted twice on both
    // sides of the comparison. For 2550 x 60 pixels and a border of 6 there are 31320 visits, and
    // a ratio of 0.6 asks for more than 18792 dark ones.
    const int64_t need = Rnd(2.0 * fDarkRatio * (static_cast<double>(nHeight) * bx + static_cast<double>(by) * nWidth));
    // cnt > 0 matters when the border rounds to 0 pixels, because it guards the division below.
    if (cnt > need && cnt > 0) {
        int64_t mean = (sum + cnt / 2) / cnt;
        mean = std::clamp<int64_t>(mean, 0, 255);
        if (mean <= nBlackLum) {
            int32_t en = 0, user = 0, nb = 0;
            const int32_t def = cdcDefaultBackgroundColor(0, 0, 0, 0, 0, 0, &en, &user, &nb);
            // As in the main measurement, a level 32 or more from the user's colour is refused;
            // the flag then stays 0 and 103 is returned.
            if (user && std::abs(static_cast<int32_t>(mean) - def) >= 32) {
                QXLOG(QXLOG_L1, "Warning!! No background!\n");
                result = 103;
            } else {
                *pnDoGetBackground = 1;
                *pnBackgroundVal = *pnBackgroundValL = *pnBackgroundValR = static_cast<int32_t>(mean);
            }
        }
    }
    QXLOG(QXLOG_L5, "pnDoGetBackground[0]=%d\n", *pnDoGetBackground);
    if (*pnDoGetBackground) {
        QXLOG(QXLOG_L5, "pnBackgroundVal[0]=%d\n", *pnBackgroundVal);
        QXLOG(QXLOG_L5, "pnBackgroundValL[0]=%d\n", *pnBackgroundValL);
        QXLOG(QXLOG_L5, "pnBackgroundValR[0]=%d\n", *pnBackgroundValR);
    }
    return Out(__func__, result);
}

int32_t cdcFindBackgroundColor(CDCBackgroundInfo *pBg, CDCIn *pCDCIn, int32_t IsRearSide, int32_t nDoUseBackgroundLum,
                               int32_t nDoUseBackgroundChr, int32_t DoDetectSide, int32_t IsLinePair,
                               const uint8_t *pBgImage, const uint8_t *pBgLineImage, int32_t nBitsPerPixel,
                               int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nBytesPerLine,
                               int32_t LineSize, int32_t nLineBytesPerLine, int32_t nBgHeight, int32_t nXRes,
                               int32_t nYRes, int32_t DoPadColor, const int32_t *pPaddedColor) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t doGet = 0, bgVal, bgL, bgR, lumDiff, lumVDiff, chrDiff = 128, cbStep = 0, crStep = 0, detectH = 1;
    {
        int32_t en = 0, user = 0, black = 0;
        bgVal = cdcDefaultBackgroundColor(0, 0, 0, 0, 0, 0, &en, &user, &black);
    }
    bgL = bgR = bgVal;
    lumDiff = lumVDiff = cdcDefaultBackgroundLumDiff(0, 0, 0, 0);
    // This test must come before the next one, which divides by nChannels.
    if (nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || nChannelSeq < 0 ||
        nChannelSeq >= 6) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -4);
    }
    if (!pBgImage || !pBgLineImage || nWidth < 1 || nBytesPerLine / nChannels < nWidth || LineSize < 1 ||
        nLineBytesPerLine / nChannels < LineSize || nBgHeight < 1 || !pBg || !pCDCIn || !pPaddedColor) {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        return Out(__func__, 103);
    }
    int32_t r = cdcGetWBPoint(pBgImage, nBitsPerPixel, nChannels, nChannelSeq, nWidth, nBgHeight, nBytesPerLine, nXRes,
                              nYRes, &cbStep, &crStep);
    if (r < 1) return Out(__func__, r);
    r = cdcGetBackgroundValue(nDoUseBackgroundLum, nDoUseBackgroundChr, DoDetectSide, cbStep, crStep, pBgImage,
                              pBgLineImage, nullptr, nBitsPerPixel, nChannels, nChannelSeq, nWidth, nBytesPerLine,
                              LineSize, nLineBytesPerLine, nBgHeight, nXRes, nYRes, &detectH, &doGet, &bgVal, &bgL, &bgR,
                              &lumDiff, &lumVDiff, &chrDiff);
    // 103 passes on purpose: doGet decides below whether a level exists, and the defaults fill
    // whatever was not measured.
    if (r <= 0) return Out(__func__, r);
    if (doGet) {
        int32_t valid = 0, vl = 0, dl = 0, vr = 0, dr = 0;
        const int32_t rs = cdcGetBackgroundValueSide(pBgImage, nullptr, nBitsPerPixel, nChannels, nChannelSeq, nWidth,
                                                     nBytesPerLine, nBgHeight, nXRes, nYRes, bgVal, &valid, &vl, &dl, &vr,
                                                     &dr);
        if (rs == 1 && valid) {
            // Without side detection both ends were just copies of the overall level, so the real
            // strip means replace them.
            if (!DoDetectSide) {
                bgL = vl;
                bgR = vr;
            }
            // 28 is the usual tolerance; 0.6 of lumDiff exceeds it only from 48 on, where 28.8
            // rounds to 29.
            const int32_t T = std::max(Rnd(0.6 * lumDiff), 28);
            // Ends near the level and quiet switch side detection on, a noisy end switches it off,
            // and quiet ends far from the level leave the caller's choice. With bgVal 200, lumDiff
            // 8, ends 205 and 195 and spreads 3 and 2 it is switched on; an end of 240 is 40 away
            // and changes nothing.
            if (std::abs(vl - bgVal) <= T && std::abs(vr - bgVal) <= T)
                DoDetectSide = (dl <= lumDiff && dr <= lumDiff) ? 1 : 0;
            else if (dl > lumDiff || dr > lumDiff)
                DoDetectSide = 0;
        }
        // The side result replaces r, so a failed search for the differences no longer counts once
        // a level was measured.
        r = rs;
    } else {
        const int32_t rb = cdcCheckBlackBackground(pBgImage, nBitsPerPixel, nChannels, nChannelSeq, nWidth, nBgHeight,
                                                   nBytesPerLine, nXRes, nYRes, &doGet, &bgVal, &bgL, &bgR, 24, 6, 0.02f,
                                                   0.6f);
        // A failure of this check is only logged and does not end the call.
        if (rb < 1) QXLOG(QXLOG_L1, "Warning!!Check black BG failed!!, MSGOut: %d\n", rb);
    }
    QXBlock comp(qxMulSize(static_cast<size_t>(nWidth), sizeof(int32_t)));
    // Declared outside the branch because the storing call further down still reads it.
    QXBlock line;
    if (!comp.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(nWidth * 4));
        return Out(__func__, -9);
    }
    // A line pair gets its own background line, one int32_t for each of LineSize pixels, made from
    // a table of row pointers into pBgLineImage. Its result replaces r, and 103 ends the call
    // before anything is stored.
    if (IsLinePair) {
        QXBlock rows(qxMulSize(static_cast<size_t>(nBgHeight), sizeof(const uint8_t *)));
        if (!rows.ok() || !line.take(qxMulSize(static_cast<size_t>(LineSize), sizeof(int32_t)))) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(LineSize * 4));
            return Out(__func__, -9);
        }
        auto **rp = rows.get<const uint8_t *>();
        for (int32_t y = 0; y < nBgHeight; ++y)
            rp[y] = pBgLineImage + static_cast<size_t>(y) * static_cast<size_t>(nLineBytesPerLine);
        r = cdcGetLinePairsBackground(line.get<int32_t>(), LineSize, rp, nBitsPerPixel, nChannels, nChannelSeq,
                                      nBgHeight, nLineBytesPerLine, nXRes, nYRes, 0, nBgHeight);
        if (r < 1) return Out(__func__, r);
        if (r == 103) {
            QXLOG(QXLOG_L9, "In: Free memory-pBgLine=%p\n", static_cast<void *>(line.get()));
            return Out(__func__, 103);
        }
        detectH = 0;
    }
    // The side's record is written only when the last step returned 1; any other code goes back to
    // the caller without this call. pPaddedColor must hold three entries, of which the low 8 bits
    // are passed on.
    if (r == 1) {
        r = cdcSetBackgroundInfo(IsRearSide, DoDetectSide, detectH, doGet, comp.get<int32_t>(), nWidth, IsLinePair,
                                 IsLinePair ? line.get<int32_t>() : nullptr, LineSize, pBg, pCDCIn, bgVal, lumDiff,
                                 lumVDiff, cbStep, crStep, chrDiff, bgL, bgR, DoPadColor,
                                 static_cast<uint8_t>(pPaddedColor[0]), static_cast<uint8_t>(pPaddedColor[1]),
                                 static_cast<uint8_t>(pPaddedColor[2]));
    }
    QXLOG(QXLOG_L9, "In: Free memory-pBgLineComp=%p\n", static_cast<void *>(comp.get()));
    return Out(__func__, r);
}
