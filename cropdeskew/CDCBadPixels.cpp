/*
 * CDCBadPixels.cpp - the calibration stripe of a scanner background and the
 * bad sensor columns of a strip.
 *
 * Both record what they find in the page's column records: pbyPOI (255 a
 * good column, 0 a bad one) and pnPOIPos (the column that stands in for
 * each column), so that the resamplers read a good neighbour instead; the
 * calibration search also marks the lines and columns the output stage
 * fills (pCalLineFlags, pCalColumnVals).
 *
 * cdcGetBadPixels_8u counts, on lines sampled every 0.04 or 0.06 inch, how
 * often each column looks like the document or the background around it; a
 * column whose evidence stays low is a streak of a dead or stuck element.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCResizeImage";

namespace {

// Adds a half and truncates, so non-negative values round half up: 1.5 becomes 2 and 2.4 stays 2.
// The sizes below are inches times resolution turned into whole pixels or lines this way.
inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

}  // namespace

// Averages a few lines into a brightness profile, looks for a narrow bright band near the middle
// column, then follows it to both borders. Each exit that reports 0 comes before the first write
// to the column records, so a failed search leaves them as they were. The result is 1 as soon as
// the band is marked, even if the fill preparation is then skipped. Entries outside the marked
// band are not written, so the caller must have set up pbyPOI and pnPOIPos beforehand.
void cdcDetectBGCalibrationLine(int32_t nFromTop, int32_t DoFillCalibrationLine, const uint8_t *pSrcPrev,
                                const uint8_t *const *ppSrcCur, uint8_t *pbyPOI, uint16_t *pnPOIPos,
                                uint8_t *pCalLineFlags, uint8_t *pCalColumnVals, int32_t nBitsPerPixel,
                                int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                                int32_t nPrevLines, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                int32_t BackgroundVal, int32_t BackgroundLumDiff, int32_t *pnDoGetCalibrationLine) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t found = 0;
    auto finish = [&]() {
        if (pnDoGetCalibrationLine) *pnDoGetCalibrationLine = found;
        QXLOG(QXLOG_L4, "Out: nDoGetCalibrationLine=%d\n", found);
    };
    if (pnDoGetCalibrationLine) *pnDoGetCalibrationLine = 0;
    const int32_t Q = Rnd(0.12 * nXRes), Wsrch = Rnd(0.4 * nXRes), W = Rnd(0.2 * nXRes), E = Rnd(0.04 * nXRes);
    const int32_t n = Rnd(0.12 * nYRes), M = Rnd(0.01 * nXRes);
    // The sum Wsrch + W + E is the strictest width test: at 300 dpi it is 120 + 60 + 12 = 192, so
    // a strip needs at least 386 columns. It keeps the centre search and the border walk inside
    // the strip, and n < nHeight makes sure there are enough lines to average.
    if (!ppSrcCur || !pbyPOI || !pnPOIPos || nWidth < 1 || nHeight < 1 || nBytesPerLine < 1 ||
        (nChannels == 1 && nBitsPerPixel == 1) || nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nBytesPerLine / nChannels < nWidth || BackgroundLumDiff < -8 || Q >= nWidth / 2 || Wsrch + W + E >= nWidth / 2 ||
        n >= nHeight || nWidth < Rnd(static_cast<double>(0.8f) * nXRes) || nHeight < Rnd(static_cast<double>(0.8f) * nYRes)) {
        finish();
        return;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    if (cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos) != 1) {
        finish();
        return;
    }
    // Without a previous block the line table holds the current lines alone, and the offsets below
    // that use nPrevLines become zero.
    if (pSrcPrev == nullptr || nPrevLines < 0) nPrevLines = 0;
    const int32_t T = nPrevLines + nHeight;
    QXBlock linesBlock(qxMulSize(static_cast<size_t>(T), sizeof(const uint8_t *)));
    QXBlock profBlock(qxMulSize(static_cast<size_t>(nWidth) + 2 * static_cast<size_t>(E), sizeof(int32_t)));
    if (!linesBlock.ok() || !profBlock.ok()) {
        finish();
        return;
    }
    // The previous lines lie in one contiguous block while the current ones come as row pointers.
    // One table over both lets the rest address line y in [0, T) without caring which source it
    // belongs to.
    auto **lines = linesBlock.get<const uint8_t *>();
    for (int32_t i = 0; i < nPrevLines; ++i) lines[i] = pSrcPrev + static_cast<size_t>(i) * static_cast<size_t>(nBytesPerLine);
    for (int32_t i = 0; i < nHeight; ++i) lines[nPrevLines + i] = ppSrcCur[i];
    const size_t ch = static_cast<size_t>(nChannels);
    // The weights add up to 1023, not 1024, so a pure white colour pixel gives 254 (255 * 1023 >>
    // 10), while a grey pixel keeps its own value.
    auto lum = [&](const uint8_t *row, int32_t x) {
        const uint8_t *p = row + static_cast<size_t>(x) * ch;
        return nChannels == 1 ? static_cast<int32_t>(p[0]) : (306 * p[pos[0]] + 601 * p[pos[1]] + 116 * p[pos[2]]) >> 10;
    };
    // P points E entries into the block so that P[x - E] and P[x + E] can be read for every
    // column. The padding repeats the edge values, so the strip's own border never looks like a
    // brightness step.
    int32_t *P = profBlock.get<int32_t>() + E;
    QXLOG(QXLOG_L5, "Get background value.\n");
    // With nFromTop set, the averaged lines start at the oldest line, which may be a previous one;
    // otherwise they are the last n lines of the strip.
    const int32_t first = nFromTop ? 0 : T - n;
    for (int32_t x = 0; x < nWidth; ++x) {
        int64_t s = 0;
        for (int32_t y = first; y < first + n; ++y) s += lum(lines[y], x);
        P[x] = static_cast<int32_t>((s + n / 2) / n);
    }
    for (int32_t k = 1; k <= E; ++k) P[-k] = P[0], P[nWidth - 1 + k] = P[nWidth - 1];
    QXLOG(QXLOG_L5, "Detect calibration line.\n");
    // A starting column must be G brighter than the background and also differ by G from a column
    // E away, so a broad bright area without an edge nearby is not taken. With BackgroundVal 40
    // and BackgroundLumDiff 20, G is 36 and the column must reach 76. The guard on
    // BackgroundLumDiff keeps G at 8 or more.
    const int32_t G = BackgroundLumDiff + 16, c = nWidth / 2;
    int32_t xs = -1;
    // Searches outwards from the centre, left before right at equal distance, so the match nearest
    // the middle wins. At k = 0 both candidates are the same column and the second is skipped.
    for (int32_t k = 0; k < Wsrch && xs < 0; ++k) {
        for (int32_t x : {c - k, c + k}) {
            if (x < 0 || x >= nWidth) continue;
            if (P[x] >= BackgroundVal + G && (std::abs(P[x] - P[x - E]) >= G || std::abs(P[x] - P[x + E]) >= G)) {
                xs = x;
                break;
            }
            if (k == 0) break;
        }
    }
    if (xs < 0 || xs < Q + M + E || xs >= nWidth - (Q + M + E)) {
        finish();
        return;
    }
    // The border threshold is lower than the starting one, so the walk takes in the band's softer
    // flanks. In the example of 40 and 20 it is 56 against 76. If the profile does not fall below
    // it within W columns on either side, that border stays -1 and the search fails.
    const int32_t Bth = BackgroundVal + Rnd(0.8 * BackgroundLumDiff);
    int32_t left = -1, right = -1;
    for (int32_t k = 1; k <= W && xs - k >= 0; ++k)
        if (P[xs - k] < Bth) { left = xs - k + 1; break; }
    for (int32_t k = 1; k <= W && xs + k < nWidth; ++k)
        if (P[xs + k] < Bth) { right = std::min(xs + k - 1, nWidth - 1); break; }
    // Accepts only a band close to the centre and narrower than 2 * Q, which is at most 71 columns
    // at 300 dpi.
    if (left < 0 || right < 0 || left < c - W || right >= c + W || right - left + 1 >= 2 * Q) {
        finish();
        return;
    }
    // The whole band plus M columns on each side is cleared before any substitute is chosen. Done
    // in one loop, a column could pick a right-hand neighbour that is about to be marked bad.
    for (int32_t x = std::max(left - M, 0); x <= std::min(right + M, nWidth - 1); ++x) pbyPOI[x] = 0;
    QXLOG(QXLOG_L5, "Check POIPos.\n");
    for (int32_t x = std::max(left - M, 0); x <= std::min(right + M, nWidth - 1); ++x) {
        bool got = false;
        // Takes the nearest good column, the right one on a tie. The reach covers the widest band:
        // at 300 dpi 71 + 6 columns put the middle one 39 columns from a good neighbour, and k
        // runs up to 47. If nothing is found, the entry of the column to the left is reused.
        for (int32_t k = 1; k < Q + E && !got; ++k) {
            if (x + k < nWidth && pbyPOI[x + k]) pnPOIPos[x] = static_cast<uint16_t>(x + k), got = true;
            else if (x - k >= 0 && pbyPOI[x - k]) pnPOIPos[x] = static_cast<uint16_t>(x - k), got = true;
        }
        if (!got && x > 0) pnPOIPos[x] = pnPOIPos[x - 1];
    }
    found = 1;
    // Fill preparation: lines and columns the output stage paints over.
    const int32_t L0 = std::max(left - Q, 0), R0 = std::min(right + Q, nWidth - 1);
    if (DoFillCalibrationLine && right - left + 1 >= Rnd(0.02 * nXRes) && T >= Rnd(1.6 * nYRes) && pCalLineFlags &&
        pCalColumnVals) {
        const int32_t bw = R0 - L0 + 1;
        // isStripe is only ever set to 1 and sumP is only added to, so both rely on the blocks
        // starting out zeroed.
        QXBlock loi(static_cast<size_t>(T)), prof(qxMulSize(static_cast<size_t>(nWidth), sizeof(int64_t)));
        if (loi.ok() && prof.ok()) {
            uint8_t *isStripe = loi.get();
            int64_t *sumP = prof.get<int64_t>();
            int32_t N = 0;
            // A line counts as showing the stripe when the area around it, Q columns beyond each
            // border, is nearly uniform, mid-bright and almost colourless: at least 85% of its
            // pixels must lie close to the line's own mean. Lines with print or strong colour
            // there drop out and do not disturb the column sums.
            for (int32_t y = 0; y < T; ++y) {
                int64_t sy = 0, sb = 0, sr = 0;
                auto cbcr = [&](int32_t x, int32_t &cb, int32_t &cr) {
                    if (nChannels == 1) { cb = cr = 0; return; }
                    const uint8_t *p = lines[y] + static_cast<size_t>(x) * ch;
                    cb = (-172 * p[pos[0]] - 338 * p[pos[1]] + 510 * p[pos[2]]) >> 10;
                    cr = (512 * p[pos[0]] - 429 * p[pos[1]] - 82 * p[pos[2]]) >> 10;
                };
                for (int32_t x = L0; x <= R0; ++x) {
                    int32_t cb, cr;
                    cbcr(x, cb, cr);
                    sy += lum(lines[y], x), sb += cb, sr += cr;
                }
                auto mean = [&](int64_t s) { return static_cast<int32_t>((s + bw / 2) / bw); };
                const int32_t my = mean(sy), mb = mean(sb), mr = mean(sr);
                if (my < 80 || my > 223 || std::abs(mb) >= 48 || std::abs(mr) >= 48) continue;
                int32_t cnt = 0;
                for (int32_t x = L0; x <= R0; ++x) {
                    int32_t cb, cr;
                    cbcr(x, cb, cr);
                    cnt += std::abs(lum(lines[y], x) - my) <= 31 && std::abs(cb - mb) <= 15 && std::abs(cr - mr) <= 15;
                }
                if (cnt >= Rnd(0.85 * bw)) {
                    isStripe[y] = 1;
                    ++N;
                    for (int32_t x = L0; x <= R0; ++x) sumP[x] += lum(lines[y], x);
                }
            }
            // N is above zero from here on, which the divisions by N in meanOf need.
            if (N > Rnd(1.6 * nYRes) && 100 * N / T >= 30) {
                // Averages the per-column means over [a, b]. An empty range, such as the inside of
                // a band thinner than its two M margins, clears ok and so ends the fill
                // preparation.
                auto meanOf = [&](int32_t a, int32_t b, bool &ok) {
                    ok = b >= a;
                    if (!ok) return 0;
                    int64_t s = 0;
                    for (int32_t x = a; x <= b; ++x) s += (sumP[x] + N / 2) / N;
                    return static_cast<int32_t>(s / (b - a + 1));
                };
                bool ok1, ok2, ok3;
                const int32_t inner = meanOf(left + M, right - M, ok1), ls = meanOf(L0, left - 1, ok2),
                              rs = meanOf(right + 1, R0, ok3);
                // Both sides of the stripe must have similar brightness, otherwise the contrast
                // against them says little.
                if (ok1 && ok2 && ok3 && std::abs(ls - rs) < 20) {
                    // The weaker of the two contrasts decides, and a stronger contrast gives a
                    // smaller value: 20 or more gives 3, 12 gives 4, 8 gives 5. With dL = 25 and
                    // dR = 14, V is 4. Below 8 on either side V stays 0 and neither array is
                    // written.
                    const int32_t dL = inner - ls, dR = inner - rs, u = 1;
                    int32_t V = 0;
                    if (dL >= 20 && dR >= 20) V = 4 - u;
                    else if (dL >= 12 && dR >= 12) V = 4;
                    else if (dL >= 8 && dR >= 8) V = 4 + u;
                    if (V > 0) {
                        // Shifts the base so that flags[y] uses the same index as lines[y]. The
                        // previous lines land before pCalLineFlags, so the caller must own
                        // nPrevLines bytes in front of that pointer.
                        uint8_t *flags = pCalLineFlags - nPrevLines;
                        int32_t Lc = V;
                        // When at least 80% of the lines show the stripe, all of them are flagged.
                        // Otherwise the flagged runs are first widened and then given a graded
                        // edge.
                        if (100 * N / T >= 80) {
                            for (int32_t y = 0; y < T; ++y) flags[y] = 0x80;
                        } else {
                            for (int32_t y = 0; y < T; ++y) flags[y] = isStripe[y] ? 0x80 : 0;
                            QXBlock copyB(static_cast<size_t>(T));
                            if (copyB.ok()) {
                                uint8_t *cp = copyB.get();
                                // Each pass reads the snapshot in cp and writes to flags, so a run
                                // grows by exactly one line at each end per pass. Reading flags
                                // directly would let a run spread down the whole strip in a single
                                // scan.
                                for (int32_t pass = 0; pass < Rnd(0.01 * nYRes); ++pass) {
                                    std::memcpy(cp, flags, static_cast<size_t>(T));
                                    for (int32_t y = 0; y < T; ++y)
                                        if (cp[y] == 0 && ((y > 0 && cp[y - 1] == 0x80) || (y + 1 < T && cp[y + 1] == 0x80)))
                                            flags[y] = 0x80;
                                }
                                // Adds lines whose low seven bits hold a level that rises away
                                // from the run. Next to a 0x80 line the level is 1 + (0 + 1) / 2 =
                                // 1, stored as 0x81; the following pass gives 1 + (1 + 1) / 2 = 2,
                                // stored as 0x82. The first and last line have one neighbour, so
                                // they add 1 to its level without halving.
                                for (int32_t pass = 0; pass < std::max(Rnd(0.004 * nYRes), 1); ++pass) {
                                    std::memcpy(cp, flags, static_cast<size_t>(T));
                                    for (int32_t y = 0; y < T; ++y) {
                                        if (cp[y] != 0) continue;
                                        const bool a = y > 0 && (cp[y - 1] & 0x80), b = y + 1 < T && (cp[y + 1] & 0x80);
                                        if (!a && !b) continue;
                                        int32_t level;
                                        if (y == 0 || y == T - 1)
                                            level = u + ((a ? cp[y - 1] : cp[y + 1]) & 0x7F);
                                        else
                                            level = u + (((a ? cp[y - 1] & 0x7F : 0) + (b ? cp[y + 1] & 0x7F : 0)) + 1) / 2;
                                        if (level < 8) flags[y] = static_cast<uint8_t>(0x80 | level);
                                    }
                                }
                                Lc = std::min(V + u, 8);
                            }
                        }
                        for (int32_t x = std::max(left + M, 0); x <= std::min(right - M, nWidth - 1); ++x)
                            pCalColumnVals[x] = static_cast<uint8_t>(Lc);
                        // Outside the core the value rises by one every M columns, mirrored left
                        // and right, until 7 is written; columns further out are left alone. With
                        // M = 3 and Lc = 3, columns left + 2 down to left get 4, and the ramp ends
                        // with 7 at left - 9.
                        if (M >= 1) {
                            int32_t lv = Lc + 1;
                            for (int32_t k = 0; lv <= 7; ++k, ++lv) {
                                for (int32_t j = 0; j < M; ++j) {
                                    const int32_t xl = left + M - 1 - k * M - j, xr = right - M + 1 + k * M + j;
                                    if (xl >= 0 && xl < nWidth) pCalColumnVals[xl] = static_cast<uint8_t>(lv);
                                    if (xr >= 0 && xr < nWidth) pCalColumnVals[xr] = static_cast<uint8_t>(lv);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    finish();
}

// Gathers evidence per column and channel, judges the columns in [x0, x1), widens each bad one by
// at most a column per side, and then assigns substitutes. The order matters: substitutes are
// looked up in the finished pbyPOI, and the side padding comes last so that it overrides both.
// pbyPOI must arrive filled, because good columns are recognised by the value 255 and only the
// side padding writes that value here.
void cdcGetBadPixels_8u(int32_t nAdaptiveMode, uint8_t byRegionThr, int32_t *pnBadPixelsCount, int32_t IsPageMode,
                        int32_t nSkipSidePad, int32_t nSidePad, const uint8_t *const *ppSrc, uint8_t *pbyPOI,
                        uint16_t *pnPOIPos, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                        int32_t nWidth, int32_t nLeftMargin, int32_t nRightMargin, int32_t nHeight,
                        int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes, int32_t nDiffThreshold, int32_t nMaxDist) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnBadPixelsCount) *pnBadPixelsCount = 0;
    const int32_t Lm = std::max(nLeftMargin, 0), Rm = std::max(nRightMargin, 0);
    const int32_t D = std::min(nMaxDist, Rnd(0.1 * nXRes));
    const int32_t inner = nWidth - Lm - Rm;
    // The background estimate reads the first 32 lines, hence the minimum height, and inner > 2 *
    // D keeps the range of tested columns from being empty.
    if (!ppSrc || !pbyPOI || !pnPOIPos || nWidth < 1 || nHeight < 1 || nWidth <= Lm + Rm || nBytesPerLine < 1 ||
        nDiffThreshold < 1 || nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nBytesPerLine / nChannels < nWidth || D < 1 || inner <= 2 * D || nHeight < 32 || inner < Rnd(static_cast<double>(0.8f) * nXRes) ||
        nHeight < Rnd(static_cast<double>(0.8f) * nYRes) || nMaxDist < 1) {
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    if (cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos) != 1) {
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    // At 300 dpi every 18th line is sampled, at 200 dpi every 8th. The thresholds below are
    // divided by s because they are compared with counts of sampled lines.
    const int32_t s = std::max(nYRes < 300 ? Rnd(0.04 * nYRes) : Rnd(0.06 * nYRes), 1);
    const int32_t Z = IsPageMode ? Rnd(0.15 * nYRes) : Rnd(0.2 * nYRes);
    // Bn is the evidence a column must reach, Ba the higher bar of the adaptive mode. At 300 dpi
    // with 3300 lines outside page mode, Bn is 60 / 18, rounded to 3, and Ba is 300 / 18, rounded
    // to 17. Counting stops at Bc, since more evidence could not change the verdict.
    const int32_t Bn = Rnd(static_cast<double>(Z) / s);
    const int32_t Ba = Rnd(static_cast<double>(std::min(nYRes, Rnd(0.15 * nHeight))) / s);
    const int32_t Bc = nAdaptiveMode ? Ba : Bn, D2 = std::max(D / 2, 1);
    const int32_t x0 = std::max(D, Lm), x1 = std::min(nWidth - Rm, nWidth - D);   // tested columns [x0, x1)
    const size_t w = static_cast<size_t>(nWidth), ch = static_cast<size_t>(nChannels);
    QXBlock countBlock(qxMulSize(w, (ch + 1) * sizeof(int32_t)));
    if (!countBlock.ok()) {
        QXLOG(QXLOG_L1, "Warning!! - Memory allocated. AllocatedSize=%u, skip function.\n",
              cdcLogSize(qxMulSize(w, (ch + 1) * sizeof(int32_t))));
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    int32_t *X = countBlock.get<int32_t>(), *C = X + w;   // C[x * ch + c]
    // Each bit of byRegionThr stands for one eighth of the width, bit 0 being the leftmost, and
    // raises the evidence needed there by extra. Columns exactly D away from such an eighth are
    // raised too, because their counts compare against pixels inside it.
    const int32_t part = (nWidth + 7) / 8, extra = Rnd(static_cast<double>(std::min(nYRes, Rnd(0.1 * nHeight))) / s);
    auto partBit = [&](int32_t x) { return x >= 0 && x < nWidth && (byRegionThr >> (x / part) & 1); };
    for (int32_t x = 0; x < nWidth; ++x) X[x] = (partBit(x) || partBit(x - D) || partBit(x + D)) ? extra : 0;
    QXLOG(QXLOG_L5, "Get background value.\n");
    QXBlock bgBlock(qxMulSize(w, ch * sizeof(int32_t)));
    if (!bgBlock.ok()) {
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    int32_t *bg = bgBlock.get<int32_t>();
    // The rounded mean of the first 32 lines serves as each column's own background, so those
    // lines should not yet show the document.
    for (size_t b = 0; b < w * ch; ++b) {
        int32_t sum = 0;
        for (int32_t y = 0; y < 32; ++y) sum += ppSrc[y][b];
        bg[b] = (sum + 16) >> 5;
    }
    auto lumAt = [&](const uint8_t *p) {
        return nChannels == 1 ? static_cast<int32_t>(p[0]) : (77 * p[pos[0]] + 150 * p[pos[1]] + 29 * p[pos[2]] + 128) >> 8;
    };
    auto bgDark = [&](int32_t x) {
        for (size_t c = 0; c < ch; ++c)
            if (bg[static_cast<size_t>(x) * ch + c] >= 64) return false;
        return true;
    };
    QXLOG(QXLOG_L5, "Count uniform pixels.\n");
    for (int32_t x = 0; x < nWidth; ++x)
        for (size_t c = 0; c < ch; ++c) C[static_cast<size_t>(x) * ch + c] = (x < Lm || x >= nWidth - Rm) ? X[x] + Bc : 0;
    const int32_t Zh = (Z + 1) / 2;
    for (int32_t y = 0; y < nHeight; y += s) {
        const int32_t weight = (y >= Zh && y < nHeight - Zh) ? 1 : 2;
        const uint8_t *row = ppSrc[y];
        for (int32_t x = Lm; x < nWidth - Rm; ++x) {
            const uint8_t *p = row + static_cast<size_t>(x) * ch;
            const bool dark = lumAt(p) < 64;
            // A dark pixel over a lighter background is no evidence either way: a dark streak
            // would otherwise gain counts from its distance to the background.
            if (dark && !bgDark(x)) continue;
            for (size_t c = 0; c < ch; ++c) {
                int32_t &cnt = C[static_cast<size_t>(x) * ch + c];
                if (cnt >= X[x] + Bc) continue;
                const int32_t v = p[c], b = bg[static_cast<size_t>(x) * ch + c];
                auto near = [&](int32_t xx) {
                    return xx >= 0 && xx < nWidth && std::abs(v - row[static_cast<size_t>(xx) * ch + c]) < nDiffThreshold;
                };
                bool grow;
                // Evidence is either a clear change from the column's own background or agreement
                // with columns D and D2 away. Near the sides only the inward neighbours are used
                // and both must agree; elsewhere one match at each distance is enough, on either
                // side.
                if (x < x0) {
                    grow = std::abs(v - b) >= 48 || (near(x + D) && near(x + D2));
                } else if (x >= x1) {
                    grow = std::abs(v - b) >= 48 || (near(x - D) && near(x - D2));
                } else {
                    // On a dark background a pixel that only gets darker, say from 60 to 10, does
                    // not count as document; it can still grow by matching its neighbours.
                    const bool skip48 = dark && bgDark(x) && v <= b;
                    grow = (!skip48 && std::abs(v - b) >= 48) || ((near(x - D) || near(x + D)) && (near(x - D2) || near(x + D2)));
                }
                if (grow) cnt += weight;
            }
        }
    }
    QXLOG(QXLOG_L5, "Detect top/bottom border.\n");
    QXBlock candBlock(w);
    const bool haveCopy = candBlock.ok();
    if (!haveCopy) QXLOG(QXLOG_L1, "Warning!! Memory allocation failed! Use pbyPOI information.\n");
    // cand records only the columns found in this call. If its block is missing, pbyPOI takes its
    // place, and then columns that were already 0 on entry are counted as well.
    uint8_t *cand = haveCopy ? candBlock.get() : pbyPOI;
    if (haveCopy) std::memset(cand, 255, w);
    const int32_t walkMax = Rnd(0.08 * nYRes), walkNeed = Rnd(0.04 * nYRes), matchMax = std::max(Rnd(0.008 * nYRes), 1);
    // For counts between Bn and Ba: walks inwards from the top and bottom line while the column
    // hardly changes, and notes how often it matches a column D away. A long steady walk with
    // almost no matches means a streak. At 300 dpi that is at least 12 steady steps in total and
    // at most one match.
    auto secondLook = [&](int32_t x, size_t c) {
        int32_t walked = 0, matches = 0;
        auto val = [&](int32_t y, int32_t xx) { return static_cast<int32_t>(ppSrc[y][static_cast<size_t>(xx) * ch + c]); };
        auto walk = [&](int32_t y, int32_t dir) {
            for (int32_t k = 0; k < walkMax; ++k, y += dir) {
                const int32_t yn = y + dir;
                if (yn < 0 || yn >= nHeight || std::abs(val(y, x) - val(yn, x)) >= nDiffThreshold) break;
                ++walked;
                if ((x - D >= 0 && std::abs(val(y, x) - val(y, x - D)) < nDiffThreshold) ||
                    (x + D < nWidth && std::abs(val(y, x) - val(y, x + D)) < nDiffThreshold))
                    ++matches;
            }
        };
        walk(0, 1);
        walk(nHeight - 1, -1);
        return walked >= walkNeed && matches < matchMax;
    };
    QXBlock badBlock(w);
    if (!badBlock.ok()) {
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    uint8_t *bad = badBlock.get();
    // One failing channel is enough. With Bn = 3, Ba = 17 and no regional extra, a count of 2 is
    // bad at once, 10 gets the second look in adaptive mode, and 17 is good.
    for (int32_t x = x0; x < x1; ++x) {
        for (size_t c = 0; c < ch && !bad[x]; ++c) {
            const int32_t cnt = C[static_cast<size_t>(x) * ch + c];
            if (cnt < X[x] + Bn) bad[x] = 1;
            else if (nAdaptiveMode && cnt < X[x] + Ba && secondLook(x, c)) bad[x] = 1;
        }
    }
    QXLOG(QXLOG_L5, "Get bad pixels.\n");
    // Asks for a lasting difference, about 0.8 inch worth of sampled lines: 240 / 18 gives 13 at
    // 300 dpi. A partner column outside the strip yields false, so no widening happens there.
    const int32_t K = std::max(Rnd(0.8 * nYRes / s), 1);
    auto differs = [&](int32_t xa, int32_t xb) {   // on K visited lines in some channel
        if (xa < 0 || xb < 0 || xa >= nWidth || xb >= nWidth) return false;
        for (size_t c = 0; c < ch; ++c) {
            int32_t n = 0;
            for (int32_t y = 0; y < nHeight; y += s)
                if (std::abs(ppSrc[y][static_cast<size_t>(xa) * ch + c] - ppSrc[y][static_cast<size_t>(xb) * ch + c]) >=
                    nDiffThreshold && ++n >= K)
                    return true;
        }
        return false;
    };
    bool pending = false;
    // Widens a bad column to a direct neighbour that itself differs from the column D further out.
    // The tests look at bad, which is not changed here, so widening cannot run on from column to
    // column. A right-hand neighbour holds 128 until the next step turns it into 0; the line after
    // the loop does this for the last column.
    for (int32_t x = 0; x < nWidth; ++x) {
        if (pending) {
            pbyPOI[x - 1] = 0;
            pending = false;
        }
        if (bad[x]) {
            pbyPOI[x] = 0;
            cand[x] = 0;
            if (x - 1 >= x0 && x - 1 < x1 && pbyPOI[x - 1] == 255 && differs(x - 1, x - 1 - D)) {
                pbyPOI[x - 1] = 0;
                cand[x - 1] = 0;
            }
        } else if (x > 0 && bad[x - 1] && pbyPOI[x] == 255 && differs(x, x + D)) {
            pbyPOI[x] = 128;
            pending = true;
        }
    }
    if (pending) pbyPOI[nWidth - 1] = 0;
    QXLOG(QXLOG_L5, "Check POIPos.\n");
    const int32_t N = nMaxDist;
    // Tries distances 1 to N - 1 and prefers the right side on a tie. It returns -1 when no column
    // in [lo, hi) qualifies, and the callers then reuse an adjacent entry.
    auto substitute = [&](int32_t x, int32_t lo, int32_t hi) -> int32_t {   // good column in [lo, hi)
        for (int32_t k = 1; k < N; ++k) {
            if (x + k >= lo && x + k < hi && x + k < nWidth && pbyPOI[x + k] == 255) return x + k;
            if (x - k >= lo && x - k < hi && x - k >= 0 && pbyPOI[x - k] == 255) return x - k;
        }
        return -1;
    };
    // The left part runs from right to left so that a column without a substitute can take over
    // the entry of x + 1, which has just been settled. The other two parts run left to right and
    // fall back on x - 1.
    for (int32_t x = std::min(N - 1, nWidth - 1); x >= 0; --x) {
        if (pbyPOI[x] != 0) continue;
        const int32_t g = substitute(x, Lm, nWidth);
        pnPOIPos[x] = g >= 0 ? static_cast<uint16_t>(g) : (x + 1 < nWidth ? pnPOIPos[x + 1] : pnPOIPos[x]);
    }
    for (int32_t x = N; x < nWidth - N; ++x) {
        if (pbyPOI[x] != 0) continue;
        const int32_t g = substitute(x, Lm, nWidth - Rm);
        pnPOIPos[x] = g >= 0 ? static_cast<uint16_t>(g) : pnPOIPos[x - 1];
    }
    // Column N - 1 was handled before column N had its final entry, so when both are bad the entry
    // is copied again.
    if (N >= 1 && N < nWidth && pbyPOI[N - 1] == 0 && pbyPOI[N] == 0) pnPOIPos[N - 1] = pnPOIPos[N];
    // Starting at N or later keeps this part from redoing columns of the first one when the strip
    // is narrower than 2 * N.
    for (int32_t x = std::max(nWidth - N, N); x < nWidth; ++x) {
        if (pbyPOI[x] != 0) continue;
        const int32_t g = substitute(x, 0, nWidth - Rm);
        pnPOIPos[x] = g >= 0 ? static_cast<uint16_t>(g) : (x > 0 ? pnPOIPos[x - 1] : pnPOIPos[x]);
    }
    // Counts runs of adjacent bad columns, not single columns, and leaves out 0.2 inch at each
    // side: bad columns 100, 101 and 105 make 2. A run that already began before a is counted
    // once, at a, and testing x == a first also avoids reading cand[-1] when a is 0.
    if (pnBadPixelsCount) {
        const int32_t a = Rnd(0.2 * nXRes), b = nWidth - Rnd(0.2 * nXRes);
        int32_t runs = 0;
        for (int32_t x = std::max(a, 0); x < b; ++x)
            if (cand[x] == 0 && (x == a || cand[x - 1] != 0)) ++runs;
        *pnBadPixelsCount = runs;
        QXLOG(QXLOG_L5, "pnBadPixelsCount[0]=%d\n", runs);
    }
    QXLOG(QXLOG_L5, "Pad the side of document.\n");
    // The nSidePad columns just inside each margin become good again and stand for themselves,
    // whatever was found above. The count is already taken, so it still includes them.
    if (!nSkipSidePad && nSidePad > 0) {
        for (int32_t k = 0; k < nSidePad; ++k) {
            for (int32_t x : {Lm + k, nWidth - Rm - 1 - k}) {
                if (x < 0 || x >= nWidth) continue;
                pbyPOI[x] = 255;
                pnPOIPos[x] = static_cast<uint16_t>(x);
            }
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnCountLine=%p\n", static_cast<void *>(X));
    QXLOG(QXLOG_L4, "Out\n");
}
