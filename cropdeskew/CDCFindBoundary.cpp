/*
 * CDCFindBoundary.cpp - strip preprocessing: from a raw strip (and the
 * lines kept above it) to what the page's crop decision works on.
 *
 * cdcPreprocessing compensates a line-pair background, finds calibration
 * lines and bad columns, resamples the strip into the 100-dpi luminance,
 * chrominance and infrared sample images, builds the edge maps (each plane
 * with a 16-pixel zero border; the infrared plane is neither mapped nor
 * cleared when there is no infrared sample) and the region of interest,
 * removes the edge
 * points the previous page left, and finds a first rough document box with
 * cdcFindInitPositions. Everything it makes lives in the page records,
 * except a view of the strip's source lines for the skew estimate
 * (cdcSetSkewSourceLines), which the strip call drops before it returns.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCFindBoundary";

namespace {

// Adds a half and cuts off the fraction, which rounds to the nearest integer only from zero up:
// 7.5 gives 8, but -1.4 gives 0. Keep negative arguments away from it.
inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// Column flags and map in one block: flags of width + 2 pads, then (at an
// even offset) the 16-bit map of the same entries.
bool MakePOI(QXBlock &block, int32_t nWidth, int32_t pad, uint8_t **flags, uint16_t **map) {
    // Entries per array, pads included. Both arrays share this count, so one index addresses a
    // column's flag and its map entry.
    const size_t n = static_cast<size_t>(nWidth) + 2 * static_cast<size_t>(pad);
    // The map holds 16-bit values, so its offset is rounded up to an even byte. With nWidth 2551
    // and pad 300, n is 3151, the map starts at byte 3152 and takes 6302 bytes more.
    const size_t mapOff = (n + 1) & ~static_cast<size_t>(1);
    if (!block.take(qxAddSize(mapOff, 2 * n))) return false;
    uint8_t *f = block.get();
    // 0xFF marks a column as usable. Later steps treat 0 as bad, so a fresh record starts with no
    // bad column.
    std::memset(f + pad, 0xFF, static_cast<size_t>(nWidth));
    auto *m = reinterpret_cast<uint16_t *>(f + mapOff);
    // The left pad maps to column 0 and the right pad to the last column, so a lookup a little
    // outside the line still yields a valid column.
    for (int32_t i = 0; i < pad; ++i) m[i] = 0;
    // Each column starts out mapped to itself. Entries are 16 bits wide, which is why
    // cdcPreprocessing refuses widths above 65535 before it gets here.
    for (int32_t x = 0; x < nWidth; ++x) m[pad + x] = static_cast<uint16_t>(x);
    for (int32_t i = 0; i < pad; ++i) m[pad + nWidth + i] = static_cast<uint16_t>(nWidth - 1);
    *flags = f + pad;
    *map = m + pad;
    // The returned pointers lie past the left pad, so indices from -pad to nWidth + pad - 1 are
    // valid. They point into the block and die with it.
    return true;
}

}  // namespace

// Estimates the box in sample coordinates from the edge map alone: sides from probed columns, top
// and bottom from jumps in the edge count of row bands. Returns 1 for a found box, 102 when fewer
// than three probes meet an edge (the box is then the whole sample), -2 for unusable records and
// -9 when memory runs out. The box fields are written only at the end, so a negative return leaves
// the earlier ones in place.
int32_t cdcFindInitPositions(CDCInfo *pInfo) {
    QXLOG(QXLOG_L4, "In\n");
    if (pInfo == nullptr || pInfo->pEdgeOrigin == nullptr || pInfo->SampleWidth < 1 || pInfo->SampleHeight < 1 ||
        pInfo->nEdgeWidthStep < pInfo->SampleWidth) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int32_t R = pInfo->SampleResolution > 0 ? pInfo->SampleResolution : 100;
    const int32_t W = pInfo->SampleWidth, H = pInfo->SampleHeight;
    // All distances scale with the resolution. At 100 dpi: c20 = 20, the band height b = 10 rows,
    // the jump j = 50 and the cap i8 = 8.
    const int32_t c20 = Rnd(0.2 * R), b = Rnd(0.1 * R), j = Rnd(0.5 * R), i8 = Rnd(0.08 * R);
    // Rows the map holds below H (extra lines and the zero border).
    const int32_t rowsBelow = pInfo->SmpHeightMemDiff + pInfo->SmpHeightExtra + CDC_EDGE_BORDER;
    const uint8_t *E = pInfo->pEdgeOrigin;
    const size_t st = static_cast<size_t>(pInfo->nEdgeWidthStep);
    // Bounded look at the map: a column outside the sample counts as no edge, while rows below H
    // are still read as far as the plane reaches, because a band or a probe may run over the end.
    // Only the upper four bits decide, so values below 16 are not edges here.
    auto edge = [&](int32_t y, int32_t x) {
        if (x < 0 || x >= W || y < 0 || y >= H + rowsBelow) return false;
        return (E[static_cast<size_t>(y) * st + static_cast<size_t>(x)] & 0xF0) != 0;
    };
    // Defaults, one sample in from each side. They stand whenever the search finds nothing better.
    int32_t top = 1, left = 1, right = W - 1, bottom = H - 1;
    int32_t result = 1;
    // One block holds two lists of equal length: the probed column and the row of its first edge,
    // paired by index. The length covers a probe at every column, so the bound checks below do not
    // drop entries.
    const size_t listLen = static_cast<size_t>(std::max(W, H)) + 2;
    QXBlock listBlock(qxMulSize(listLen, 2 * sizeof(int32_t)));
    if (!listBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(listLen, 8)));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    int32_t *cols = listBlock.get<int32_t>(), *rows = cols + listLen;
    int32_t n = 0;
    // Row of the topmost edge point in a column, or -1 when the column has none.
    auto firstRow = [&](int32_t x) {
        for (int32_t y = 0; y < H; ++y)
            if (edge(y, x)) return y;
        return -1;
    };
    // Spreads about c20 probes over the width: W = 850 at 100 dpi gives a step of 42 and 21
    // probes, at columns 0 to 840. The lower limit of 1 keeps the loop moving on a narrow sample.
    int32_t s = std::max(W / std::max(c20, 1), 1);
    for (int32_t x = 0; x < W; x += s) {
        const int32_t y = firstRow(x);
        if (y >= 0 && static_cast<size_t>(n) < listLen) cols[n] = x, rows[n] = y, ++n;
    }
    // Too few hits can mean a narrow document between coarse probes. The stretch from the first to
    // the last hit is probed again with a finer step: hits at 420 and 462 give a step of 2. With
    // one hit or none the stretch is empty, the list stays empty and the result is 102.
    if (n < 3) {
        const int32_t f = n >= 1 ? cols[0] : 0, l = n >= 1 ? cols[n - 1] : 0;
        n = 0;
        if (l > f) {
            // This overwrites the coarse step on purpose of the later use: the sides are widened
            // by s, so the margin matches the step that produced the list.
            s = (l - f) / std::max(c20, 1);
            if (s == 0) s = 1;
            for (int32_t x = f; x < l; x += s) {
                const int32_t y = firstRow(x);
                if (y >= 0 && static_cast<size_t>(n) < listLen) cols[n] = x, rows[n] = y, ++n;
            }
        }
    }
    if (n < 3) {
        QXLOG(QXLOG_L1, "Warning!! No edge.\n");
        result = 102;
    } else {
        // Edge points in one column over the strip's H rows; used to tell a real side from a stray
        // hit.
        auto columnEdges = [&](int32_t x) {
            int32_t c = 0;
            for (int32_t y = 0; y < H; ++y) c += edge(y, x);
            return c;
        };
        // Drops outer probes whose neighbour i8 columns further in has three edge points or fewer,
        // which is what an isolated speck looks like. At least one probe stays, so the count used
        // as a divisor below is never zero.
        int32_t first = 0, last = n - 1;
        while (last - first + 1 > 1 && columnEdges(cols[first] + i8) <= 3) ++first;
        while (last - first + 1 > 1 && columnEdges(cols[last] - i8) <= 3) --last;
        // The true side may lie between two probes, so the box is moved out by one step on each
        // side and then held inside the sample.
        left = std::max(cols[first] - s, 1);
        right = std::min(cols[last] + s, W - 1);

        // Top by percentile of the first-edge rows still listed.
        const int32_t cnt = last - first + 1;
        int64_t bandEdges = 0, rowSum = 0;
        // Counts edge points in the top b rows over the full width, to see whether the edges
        // already crowd the upper end of the sample.
        for (int32_t y = 0; y < std::min(H, b); ++y)
            for (int32_t x = 0; x < W; ++x) bandEdges += edge(y, x);
        for (int32_t k = first; k <= last; ++k) rowSum += rows[k];
        const int64_t meanRow = rowSum / cnt;
        bool topFound = false;
        // The percentile is skipped when the top band holds more than j edge points and the mean
        // first-edge row is above j, that is, when the edges start right at the top. The band
        // search below then decides alone.
        if (!(bandEdges > j && meanRow < j)) {
            // Sorting breaks the pairing of rows with cols. That is harmless only because the
            // sides have already been taken from cols.
            std::sort(rows + first, rows + last + 1);
            // Leaves out a tenth of the rows at each end, against outliers. With 21 probes k is 2
            // and the ranks 2 to 18 are looked at; the first row below the top band (greater than
            // b) is taken.
            const int32_t k = static_cast<int32_t>(0.1f * static_cast<float>(cnt) + 0.5f);
            if (cnt - k > k)
                for (int32_t i = k; i <= cnt - k - 1; ++i)
                    if (rows[first + i] > b) {
                        // Places the top half an inch above that row: row 130 gives 80 at 100 dpi.
                        // Row 30 gives -20, which the limit after the band search brings back to
                        // 1.
                        top = rows[first + i] - j;
                        topFound = true;
                        break;
                    }
        }
        // Top by bands of b rows.
        int64_t prev = 0;
        // Walks down in bands and stops at the first whose total exceeds the previous band's by
        // more than j. The first band is compared with zero, so 51 counted points in it are
        // already a jump.
        for (int32_t t = 0; t < H; t += b) {
            int64_t total = 0;
            for (int32_t x = 0; x < W; ++x) {
                int32_t c = 0;
                for (int32_t y = t; y < t + b; ++y) c += edge(y, x);
                // A column adds at most i8 per band, so a vertical line running through all ten
                // rows counts 8 and a few dense columns cannot make a jump alone.
                total += std::min(c, i8);
            }
            if (total > prev + j) {
                // The top goes one band above the jump. If the percentile gave a top too, the
                // higher of the two wins, so the box rather includes too much than cuts the
                // document.
                top = topFound ? std::min(top, t - b) : t - b;
                break;
            }
            prev = total;
        }
        if (top < 1) top = 1;
        bottom = H - 1;
        prev = 0;
        // Bottom by bands of b rows read upward, on the same grid of rows
        // from the top as the top's bands: a strip that ends below the
        // document then finds the bottom the whole page finds (bands counted
        // from the strip's own end put it up to b rows apart, and the skew
        // estimate and the side searches, which work between the box's top
        // and bottom, then differed from the whole page's).
        // Streaks of the scanner add the same count to every band, and the
        // lowest band, compared with nothing below it, took them for a step:
        // on a streaked backing the bottom lay at a strip's end whatever the
        // document. Their columns are left out of the bottom's bands.
        QXBlock streakBlock(static_cast<size_t>(W));
        // Uses the same 0xF0 test as the edge look-up above, so both agree on what an edge is. A
        // failure returns before the box fields are touched.
        if (!streakBlock.ok() || !cdcMarkStreakColumns(E, st, W, H, R, 0xF0, streakBlock.get<uint8_t>())) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(W));
            QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
            return -9;
        }
        const uint8_t *streak = streakBlock.get<uint8_t>();
        // Starts at H rounded up to a multiple of b: H = 1103 with b = 10 starts at 1110, and the
        // band limits then fall on the rows the downward search used.
        for (int32_t e = b > 0 ? (H + b - 1) / b * b : H; e > 0; e -= b) {
            int64_t total = 0;
            for (int32_t x = 0; x < W; ++x) {
                if (streak[x]) continue;
                int32_t c = 0;
                // Both ends are included, so a band reads b + 1 rows and shares its limit row with
                // the next one. The cap per column is the same as for the top.
                for (int32_t y = e; y >= std::max(e - b, 0); --y) c += edge(y, x);
                total += std::min(c, i8);
            }
            if (total > prev + j) {
                // One band below the jump, for slack: a jump at e = 900 gives 910. Near the end of
                // the sample the last row is the limit.
                bottom = e + b;
                if (bottom >= H) bottom = H - 1;
                break;
            }
            prev = total;
        }
        // A short box grows upward only: grown downward, its bottom lay up
        // to 2 inches below a card, past the end of a strip that ends
        // 0.6 inch below it, so the strip's box (cut at its end) and with it
        // the skew estimate, the streak marks and the side searches' rows
        // differed from the whole page's.
        if (bottom - top < 4 * R) {
            // The height aimed at is 4 inches, but only half of what is lacking is added, all of
            // it above. Top 300 and bottom 500 at 100 dpi lack 200 rows, so the top moves to 200.
            const int32_t half = (4 * R - (bottom - top)) >> 1;
            top = std::max(top - half, 1);
        }
        // The two searches run independently and can cross. A crossed pair is replaced by the full
        // extent of that axis, since a reversed box would leave later users an empty range.
        if (bottom <= top) top = 1, bottom = H - 1;
        if (left >= right) left = 1, right = W - 1;
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnEdgePos=%p\n", static_cast<void *>(cols));
    // A box side of 0.8 inch or less is not believed, and that axis falls back to the full sample.
    // The constant is 0.8 as a float widened to double, so at 100 dpi exactly 80 rows still fall
    // back and 81 are kept.
    if (static_cast<double>(bottom - top) / R < 0.800000011920929) top = 1, bottom = H - 1;
    if (static_cast<double>(right - left) / R < 0.800000011920929) left = 1, right = W - 1;
    pInfo->nDocPos_Top = top;
    pInfo->nDocPos_Left = left;
    pInfo->nDocPos_Right = right;
    pInfo->nDocPos_Bottom = bottom;
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}

// Runs its numbered steps in a fixed order, since each one reads what earlier ones left in the
// records. Returns 1 or 102 from the box search, 2 for a strip too small to work on, and other
// codes for refusals. The checks of step 2 return without raising the side's error state; failures
// from the memory and sampling steps on do raise it. The previous strip's buffers are released
// before the checks, so pointers to them are dead even after a refused call.
int64_t cdcPreprocessing(void *pOutBlock, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, int32_t nNonuniformBlackBG,
                         int32_t nBadPixelsAdaptiveMode, uint8_t byBadPixelsRegionThr, const uint8_t *const *ppSrc,
                         int32_t nBitsPerSample, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nMarginL,
                         int32_t nMarginR, int32_t nStartLine, int32_t nEndLine, int32_t nTotalLines,
                         int32_t nBytesPerLine, const uint8_t *pIRSrc, int32_t nIRBytesPerLine, double DetectSideRange) {
    QXLOG(QXLOG_L4, "In\n");
    // Every return after this point goes through here, so that the result is logged once.
    auto out = [&](int64_t r) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", static_cast<int>(r));
        return r;
    };
    if (pBg == nullptr || pIn == nullptr || pInfo == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    // Drops the previous strip's view before anything can return early; otherwise the skew
    // estimate could read source lines that belong to an earlier call.
    cdcSetSkewSourceLines(nullptr);
    const int side = pIn->IsRearSide ? 1 : 0;
    // A reference, not a copy: setting it below writes the error state of this side in the page
    // records.
    int32_t &stateError = cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB);

    // 1. The previous strip's buffers.
    CDC_FREE(pIn->pCalLLOI, "pIn->pCalLLOI");
    // These point into the block just freed and own nothing, so they are cleared with it. The same
    // holds for the origin pointers of the edge and region planes below.
    pIn->pCalLineFlags = pIn->pCalColumnVals = nullptr;
    CDC_FREE(pIn->pPOI, "pIn->pPOI");
    pIn->pbyPOI = nullptr;
    pIn->pnPOIPos = nullptr;
    CDC_FREE(pInfo->pnSmpLineBg, "pInfo->pnSmpLineBg");
    CDC_FREE(pInfo->pnSmpLineComBg, "pInfo->pnSmpLineComBg");
    CDC_FREE(pInfo->pSmpImageOrg, "pInfo->pSmpImageOrg");
    CDC_FREE(pInfo->pSmpImageLum, "pInfo->pSmpImageLum");
    CDC_FREE(pInfo->pSmpImageChr, "pScaledImageChr");
    CDC_FREE(pInfo->pEdge, "pInfo->pEdge");
    CDC_FREE(pInfo->pROI, "pInfo->pROI");
    pInfo->pEdgeOrigin = pInfo->pIREdgeOrigin = pInfo->pROIOrigin = nullptr;
    // Neutral scales until the sampling plan is known, so an early return does not leave the last
    // strip's factors behind.
    pInfo->fSmpScaleX = pInfo->fSmpScaleY = 1.0f;

    // 2. Checks.
    const int32_t xres = pIn->XResolution, yres = pIn->YResolution;
    const int32_t hasIR = cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB);
    // Must come before the next check, which divides by nChannels: here it is narrowed to 1, 3 or
    // 4.
    if (nBitsPerSample != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || nChannelSeq < 0 ||
        nChannelSeq >= 6) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-4);
    }
    // Establishes 0 <= nStartLine <= nEndLine <= nTotalLines and a row long enough for its pixels:
    // 2550 pixels in 3 channels need at least 7650 bytes. The resolutions are proved positive here
    // because the next check divides by them.
    if (xres < 1 || yres < 1 || nWidth < 1 || nStartLine < 0 || nEndLine < nStartLine || nTotalLines < nEndLine ||
        nBytesPerLine / nChannels < nWidth || nMarginL < 0 || nMarginR < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    // Less than 0.8 inch in width or height is a warning, not an error. At 300 dpi 239 pixels are
    // refused and 240 pass.
    if (ppSrc == nullptr || static_cast<float>(nWidth) / static_cast<float>(xres) < 0.8f ||
        static_cast<float>(nEndLine - nStartLine) / static_cast<float>(yres) < 0.8f) {
        QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
        return out(2);
    }
    // Column positions are stored in 16 bits, so a wider line could not be mapped.
    if (nWidth > 65535 || nEndLine - nStartLine > 65535) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-4);
    }
    if (hasIR && (pIRSrc == nullptr || nIRBytesPerLine < nWidth)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    // One inch of columns, and at least 8, on each side of the per-column arrays.
    const int32_t pad = std::max(8, xres);
    // Common exit when memory runs out: frees the samples and the edge planes and sets the sizes
    // to zero, so that no record describes a buffer that is gone. The size is for the log only;
    // callers pass nullopt when the failing request was made inside another function.
    auto memFail = [&](std::optional<size_t> size) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
        stateError = 1;
        CDC_FREE(pInfo->pnSmpLineBg, "pInfo->pnSmpLineBg");
        CDC_FREE(pInfo->pnSmpLineComBg, "pInfo->pnSmpLineComBg");
        CDC_FREE(pInfo->pSmpImageOrg, "pInfo->pSmpImageOrg");
        CDC_FREE(pInfo->pSmpImageLum, "pInfo->pSmpImageLum");
        CDC_FREE(pInfo->pSmpImageChr, "pScaledImageChr");
        CDC_FREE(pInfo->pEdge, "pInfo->pEdge");
        pInfo->pEdgeOrigin = pInfo->pIREdgeOrigin = nullptr;
        pInfo->SampleWidth = pInfo->SampleHeight = pInfo->SmpHeightMemDiff = pInfo->SmpHeightExtra = 0;
        pInfo->nScaleOriginPos = pInfo->nSmpWidthStep = pInfo->nEdgeWidthStep = pInfo->nEdgeOriginOffset = 0;
        pInfo->nEdgeSize = 0;
        pInfo->IsContinuedStrip = pInfo->nSmpTopExLines = 0;
        return out(-9);
    };

    // Side records of the background.
    const int32_t getBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
    const int32_t V = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    const int32_t lumDiff = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
    const int32_t lumVDiff = cdcSide(side, pBg->BackgroundLumVDiffA, pBg->BackgroundLumVDiffB);
    const int32_t chrDiff = cdcSide(side, pBg->BackgroundChrDiffA, pBg->BackgroundChrDiffB);
    const int32_t isLinePair = cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB);
    const int32_t detectH = cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB);
    const int32_t sideDiff = cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB);
    int32_t *bgLine = cdcSide(side, pBg->pBgLineA, pBg->pBgLineB);
    int32_t *bgLineStrip = cdcSide(side, pBg->pBgLineStripA, pBg->pBgLineStripB);
    // The two lines are used only if both exist and cover the full width. isLinePair can be set
    // without them; the steps below then pass null lines but still pass the flag.
    const bool linePairLines = isLinePair && bgLine && bgLineStrip &&
                               cdcSide(side, pBg->nBgLineSizeA, pBg->nBgLineSizeB) >= nWidth;

    // 3. Compensation line or zeros.
    QXBlock zeroComp;
    const int32_t *comp = cdcSide(side, pBg->pBgPixelCompA, pBg->pBgPixelCompB);
    // A compensation line shorter than the strip is not used in part: the whole line is replaced
    // by a local one. zeroComp is declared outside this branch because comp is read until the last
    // resampling.
    if (comp == nullptr || cdcSide(side, pBg->nBgPixelCompWidthA, pBg->nBgPixelCompWidthB) < nWidth) {
        const auto size = qxMulSize(static_cast<size_t>(nWidth) + 2 * static_cast<size_t>(pad), sizeof(int32_t));
        if (!zeroComp.take(size)) return memFail(size);
        comp = zeroComp.get<int32_t>();
    }

    // 4. Lines of the top extension used above the strip.
    const uint8_t *topEx = cdcSide(side, pIn->pTopExImageA, pIn->pTopExImageB);
    const uint8_t *topExIR = cdcSide(side, pIn->pTopExIRImageA, pIn->pTopExIRImageB);
    const int32_t topExLines = cdcSide(side, pIn->nTopExImageALines, pIn->nTopExImageBLines);
    const int32_t topExStride = cdcSide(side, pIn->nTopExImageAStride, pIn->nTopExImageBStride);
    const int32_t topExIRStride = cdcSide(side, pIn->nTopExIRImageAStride, pIn->nTopExIRImageBStride);
    const double angleLast = cdcSide(side, pInfo->dAngleLastA, pInfo->dAngleLastB);
    int32_t used = 0;
    // The resampler takes a single row length for the kept lines and the strip, so lines kept with
    // another stride cannot be used. With an infrared image its kept lines must match as well, or
    // the two samples would cover different rows.
    if (topEx != nullptr && topExLines >= 1 && topExStride == nBytesPerLine &&
        (!hasIR || (topExIR != nullptr && topExIRStride == nIRBytesPerLine))) {
        const double t = std::fabs(std::tan(angleLast * CDC_DEG2RAD));
        // Uses 60 percent of the kept lines for a straight previous page and more with its skew.
        // Of 300 lines, 180 are used at 0 degrees and 201 at 10 degrees; from 45 degrees on the
        // limit is all of them.
        used = std::min(topExLines, static_cast<int32_t>(topExLines * (0.6 + 0.4 * t) + 0.5));
    }
    pIn->nTopExLinesUsed = used;
    // Takes the last lines kept, which adjoin the strip, by skipping the older ones at the front.
    const uint8_t *prev = used ? topEx + static_cast<size_t>(topExLines - used) * static_cast<size_t>(nBytesPerLine) : nullptr;
    const uint8_t *prevIR =
        used && hasIR ? topExIR + static_cast<size_t>(topExLines - used) * static_cast<size_t>(nIRBytesPerLine) : nullptr;

    // 5. Calibration block.
    const int32_t longLines = std::max(nWidth, Rnd(20.0 * yres));
    {
        // One block for two arrays: line flags with room for the kept lines in front, then column
        // values with a pad on both sides. With used 180, 3300 lines, 300 dpi and width 2550, the
        // column values start at 180 + 300 + 3300 + 6000 = 9780, and 2550 + 300 entries fill the
        // block exactly to 12630.
        const auto size = qxAddSize(static_cast<size_t>(nTotalLines) + static_cast<size_t>(used) +
                                        static_cast<size_t>(longLines) + static_cast<size_t>(nWidth),
                                    2 * static_cast<size_t>(pad));
        pIn->pCalLLOI = static_cast<uint8_t *>(cdcAllocChecked(size));
        if (pIn->pCalLLOI == nullptr) return memFail(size);
        std::memset(pIn->pCalLLOI, 0, *size);
        pIn->pCalLineFlags = pIn->pCalLLOI + used;
        pIn->pCalColumnVals = pIn->pCalLLOI + used + pad + nTotalLines + longLines;
        pIn->nCalLines = nTotalLines;
        pIn->nPOIWidth = nWidth;
        pIn->nPOIMargin = pad;
    }
    // 6. Column records and their background copy.
    QXBlock poi, bgPoi;
    uint8_t *bgFlags = nullptr;
    uint16_t *bgMap = nullptr;
    // Two separate column records: one stays in pIn for the page, the other is local and steers
    // the resampling. Calibration lines are entered in the local one only.
    if (!MakePOI(poi, nWidth, pad, &pIn->pbyPOI, &pIn->pnPOIPos) || !MakePOI(bgPoi, nWidth, pad, &bgFlags, &bgMap))
        return memFail(qxMulSize(static_cast<size_t>(nWidth) + 2 * static_cast<size_t>(pad), 3));
    // Hands the block to the page record, which keeps it until the next call frees it. pbyPOI and
    // pnPOIPos already point into it.
    pIn->pPOI = static_cast<uint8_t *>(poi.release());

    // 7. Line-pair background of this strip.
    if (linePairLines) {
        QXLOG(QXLOG_L5, "cdcCompensateLinePairBackground\n");
        // Works on the lines of this strip only. A failure is logged and otherwise ignored, so the
        // samples are then made with the line backgrounds as they stand.
        const int32_t r = cdcCompensateLinePairsBg(bgLine, bgLineStrip, ppSrc + nStartLine, nBitsPerSample, nChannels,
                                                   nChannelSeq, nWidth, nEndLine - nStartLine, nBytesPerLine, xres, yres,
                                                   Rnd(yres * 0.08), std::max(lumVDiff + 4, 11));
        if (r < 1 || r == 103) QXLOG(QXLOG_L1, "Do calibration failed!! But still continue following.\n");
    }

    // 8. Bad pixels and calibration lines.
    int32_t t = std::min(lumVDiff, 12);
    if (getBg) t += V < 97 ? 1 : (V < 161 ? 2 : 3);
    t = std::max(t, 4);
    int32_t badCount = 0;
    auto searchBadPixels = [&]() {
        QXLOG(QXLOG_L5, "cdcGetBadPixels_8u\n");
        cdcGetBadPixels_8u(nBadPixelsAdaptiveMode, byBadPixelsRegionThr, &badCount, pIn->IsPageMode, sideDiff,
                           Rnd(xres * DetectSideRange), ppSrc + nStartLine, pIn->pbyPOI, pIn->pnPOIPos, nBitsPerSample,
                           nChannels, nChannelSeq, nWidth, nMarginL, nMarginR, nEndLine - nStartLine, nBytesPerLine, xres,
                           yres, t, xres);
    };
    // With no known background, or one brighter than 63, only bad columns are looked for. On a
    // darker one calibration lines come first. A line-pair background gets neither search.
    if (!getBg || V > 63) {
        if (!pInfo->DisableDetectBadPixels && !isLinePair) searchBadPixels();
    } else if (!isLinePair) {
        if (detectH) {
            int32_t got = 0;
            // Mode 1 is tried first; mode 0 runs only if that reported nothing.
            for (int32_t mode : {1, 0}) {
                cdcDetectBGCalibrationLine(mode, pInfo->DoFillCalibrationLine, prev, ppSrc, bgFlags, bgMap,
                                           pIn->pCalLineFlags, pIn->pCalColumnVals, nBitsPerSample, nChannels,
                                           nChannelSeq, nWidth, nTotalLines, used, nBytesPerLine, xres, yres, V, lumDiff,
                                           &got);
                if (got) break;
            }
        }
        if (!pInfo->DisableDetectBadPixels) searchBadPixels();
    }
    // The count goes into the second 64-bit slot of the caller's block, with a negative count
    // reported as 0. The first slot is left alone here.
    if (pOutBlock) static_cast<int64_t *>(pOutBlock)[1] = badCount < 0 ? 0 : badCount;
    // Carries the bad columns into the local record, which the resampler reads. Columns that the
    // calibration search has already marked there keep their own replacement column, and nothing
    // is copied back to the page record.
    for (int32_t x = 0; x < nWidth; ++x)
        if (pIn->pbyPOI[x] == 0 && bgFlags[x] != 0) {
            bgFlags[x] = 0;
            bgMap[x] = pIn->pnPOIPos[x];
        }

    // 9. Sampling plan.
    const float fx = static_cast<float>(xres) / 100.0f, fy = static_cast<float>(yres) / 100.0f;
    int32_t SW = 0, SH = 0, SHall = 0, origin = 0;
    // The kept lines count as rows in front of the strip, so they are added to both line totals.
    // SH covers the sample up to nEndLine, SHall up to nTotalLines.
    int32_t r = cdcGetResizeInfo(nWidth, used + nEndLine, used + nTotalLines, used, &SW, &SH, &SHall, &origin, fx, fy);
    if (r < 1) {
        stateError = 1;
        return out(r);
    }
    pInfo->fSmpScaleX = fx;
    pInfo->fSmpScaleY = fy;
    // Sample rows for source lines beyond the strip's end, made in page mode only. Elsewhere SH is
    // the whole sample.
    const int32_t memDiff = pIn->IsPageMode && SHall > SH ? SHall - SH : 0;
    const int32_t extra = SW / 2;
    const int32_t smpStart =
        pIn->IsPageMode && nStartLine >= 1 ? static_cast<int32_t>(static_cast<float>(nStartLine) / fy + 0.999999f) : 0;
    auto smpMargin = [&](int32_t m) { return m >= 1 ? static_cast<int32_t>(static_cast<float>(m) / fx + 0.999999f) : 0; };
    const int32_t mL = smpMargin(nMarginL), mR = smpMargin(nMarginR);
    const size_t smpLines = static_cast<size_t>(SH) + static_cast<size_t>(memDiff) + static_cast<size_t>(extra);
    const auto smpSize = qxMulSize(static_cast<size_t>(SW), smpLines);

    // 10. - 11. Sample images.
    if (linePairLines) {
        const auto size = qxMulSize(static_cast<size_t>(SW), sizeof(int32_t));
        pInfo->pnSmpLineBg = static_cast<int32_t *>(cdcAllocChecked(size));
        pInfo->pnSmpLineComBg = static_cast<int32_t *>(cdcAllocChecked(size));
        if (!pInfo->pnSmpLineBg || !pInfo->pnSmpLineComBg) return memFail(size);
        QXLOG(QXLOG_L5, "pInfo->pnSmpLineBg=%p\n", static_cast<void *>(pInfo->pnSmpLineBg));
        QXLOG(QXLOG_L5, "pInfo->pnSmpLineComBg=%p\n", static_cast<void *>(pInfo->pnSmpLineComBg));
    }
    // The wish for infrared edges alone counts only if this side really has an infrared image;
    // otherwise the luminance is mapped as usual.
    const bool irOnly = pInfo->nDoUseIREdgeOnly && hasIR;
    const bool doChr = pBg->DoUseBackgroundChr && nChannels != 1 && !irOnly;
    // A colour page keeps its chrominance sample even when its edges are
    // found on luminance alone: the crop decision's look for a header band
    // above the top border reads it.
    const bool keepChr = nChannels != 1 && !irOnly;
    QXBlock irBlock;
    // The samples, the edge planes and the region plane are each written
    // whole right away (see below): their fresh pages are mapped in one go.
    uint8_t *org = static_cast<uint8_t *>(cdcAllocChecked(smpSize, QXMEM_WHOLE));
    uint8_t *lum = static_cast<uint8_t *>(cdcAllocChecked(smpSize, QXMEM_WHOLE));
    uint8_t *chr = keepChr ? static_cast<uint8_t *>(cdcAllocChecked(smpSize, QXMEM_WHOLE)) : nullptr;
    // Stored before the null test, so that memFail can free those planes whose allocation
    // succeeded.
    pInfo->pSmpImageOrg = org;
    pInfo->pSmpImageLum = lum;
    pInfo->pSmpImageChr = chr;
    if (!org || !lum || (keepChr && !chr)) return memFail(smpSize);
    // The resamplers write every byte of the SH + memDiff lines of each
    // sample (all SW columns, the stride being SW); only the extra lines
    // below them are cleared here, and the whole of each plane when a
    // resampler refuses.
    const size_t sampledBytes = (static_cast<size_t>(SH) + static_cast<size_t>(memDiff)) * static_cast<size_t>(SW);
    auto clearSamples = [&](size_t from) {
        for (uint8_t *p : {org, lum, chr})
            if (p) std::memset(p + from, 0, *smpSize - from);
    };
    clearSamples(sampledBytes);
    QXLOG(QXLOG_L5, "pScaledImageOrg=%p\n", static_cast<void *>(org));
    QXLOG(QXLOG_L5, "pScaledImageLum=%p\n", static_cast<void *>(lum));
    const int32_t cb = cdcSide(side, pBg->backgroundWBCbStepA, pBg->backgroundWBCbStepB);
    const int32_t cr = cdcSide(side, pBg->backgroundWBCrStepA, pBg->backgroundWBCrStepB);
    QXLOG(QXLOG_L5, "cdcResizeFromTwoInputs_2D\n");
    // Fills rows 0 to SH - 1 from the kept lines and the strip. It reads columns through bgMap, so
    // the marks of step 8 must be complete by now.
    r = cdcResizeFromTwoInputs_2D(keepChr, prev, ppSrc, bgMap, org, lum, chr, comp, isLinePair,
                                  linePairLines ? bgLine : nullptr, pInfo->pnSmpLineBg,
                                  linePairLines ? bgLineStrip : nullptr, pInfo->pnSmpLineComBg, cb, cr, 8, nChannels,
                                  nChannelSeq, nWidth, used, nEndLine, nBytesPerLine, SW, SH, SW, 100, fx, fy);
    // Second pass for the rows below the strip's end. It writes directly behind the first pass's
    // rows and has no kept lines and no line-pair backgrounds.
    if (r == 1 && memDiff > 0) {
        const size_t off = static_cast<size_t>(SH) * static_cast<size_t>(SW);
        r = cdcResizeFromTwoInputs_2D(keepChr, nullptr, ppSrc + nEndLine, bgMap, org + off, lum + off,
                                      chr ? chr + off : nullptr, comp, isLinePair, nullptr, nullptr, nullptr, nullptr,
                                      cb, cr, 8, nChannels, nChannelSeq, nWidth, 0, nTotalLines - nEndLine,
                                      nBytesPerLine, SW, memDiff, SW, 100, fx, fy);
    }
    // Out of memory frees the samples; another refusal keeps them allocated but zeroed, so no
    // half-written image remains in the records.
    if (r != 1) {
        stateError = 1;
        if (r == -9) return memFail(smpSize);
        clearSamples(0);
        return out(r);
    }
    {
        CDCSkewSource view;
        view.pPrev = prev;
        view.nPrevLines = prev ? used : 0;
        view.ppCur = ppSrc;
        view.nCurLines = memDiff > 0 ? nTotalLines : nEndLine;
        // The sample is made in two passes, so the step between source lines may break where they
        // meet. The view names that sample row and its source line; INT32_MAX means there is no
        // such row.
        view.nSeamRow = memDiff > 0 ? SH : INT32_MAX;
        view.nSeamLine = nEndLine;
        view.nWidth = nWidth, view.nBytesPerLine = nBytesPerLine, view.nChannels = nChannels;
        view.fScaleX = fx, view.fScaleY = fy;
        // No source lines are offered when an infrared sample takes part, whether it was scanned
        // or derived from the luminance.
        cdcSetSkewSourceLines(hasIR || nNonuniformBlackBG ? nullptr : &view);
    }
    // 12. Infrared sample image.
    const bool useIR = hasIR || nNonuniformBlackBG;
    uint8_t *ir = nullptr;
    if (useIR) {
        // Written like the samples above: SH + memDiff full lines, the
        // extra lines cleared here (the plane is dropped on a refusal).
        if (!irBlock.take(smpSize, QXBlock::kInternal, QXBlock::kUnfilled)) return memFail(smpSize);
        ir = irBlock.get();
        std::memset(ir + sampledBytes, 0, *smpSize - sampledBytes);
        if (hasIR) {
            QXLOG(QXLOG_L5, "cdcResizeFromTwoInputs from IR image\n");
            // Resampled as one channel, without column map or compensation, but to the same rows
            // and columns as the luminance, since step 17 combines the two edge maps point by
            // point at equal positions.
            r = cdcResizeFromTwoInputs(0, prevIR, pIRSrc, nullptr, ir, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                       nullptr, nullptr, 0, 0, 8, 1, 0, nWidth, used, nEndLine, nIRBytesPerLine, SW, SH, SW,
                                       100, fx, fy);
            if (r == 1 && memDiff > 0)
                r = cdcResizeFromTwoInputs(0, nullptr, pIRSrc + static_cast<size_t>(nEndLine) * static_cast<size_t>(nIRBytesPerLine),
                                           nullptr, ir + static_cast<size_t>(SH) * SW, nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr, nullptr, 0, 0, 8, 1, 0, nWidth, 0, nTotalLines - nEndLine,
                                           nIRBytesPerLine, SW, memDiff, SW, 100, fx, fy);
        } else {
            QXLOG(QXLOG_L5, "cdcConvertImageIntoIRImage for nonuniform black BG\n");
            r = cdcConvertImageIntoIRImage(doChr, lum, doChr ? chr : nullptr, ir, 8, SW, SH, memDiff, SW, 100, chrDiff);
        }
        if (r != 1) {
            stateError = 1;
            return out(r);
        }
        QXLOG(QXLOG_L5, "pScaledImageIR=%p\n", static_cast<void *>(ir));
    }
    // 13. Dumps.
    const int32_t dumpH = SH + memDiff;
    DebugSaveImage(5, org, SW, dumpH, SW, 2, 100, 100, "QXCDC_ScaledImage_Org.tif");
    DebugSaveImage(5, lum, SW, dumpH, SW, 2, 100, 100, "QXCDC_ScaledImage_Lum.tif");
    if (doChr) DebugSaveImage(5, chr, SW, dumpH, SW, 2, 100, 100, "QXCDC_ScaledImage_Chr.tif");
    if (ir) DebugSaveImage(5, ir, SW, dumpH, SW, 2, 100, 100, "QXCDC_ScaledImage_IR.tif");

    // 14. Records and edge planes.
    pInfo->nSmpTopExLines = static_cast<int32_t>(static_cast<float>(used) / fy + 0.5f);
    pInfo->nScaleOriginPos = origin;
    pInfo->nSmpWidthStep = SW;
    pInfo->IsContinuedStrip = pIn->IsNewPage ? 0 : 1;
    pInfo->SampleWidth = SW;
    pInfo->SampleHeight = SH;
    pInfo->nSmpMarginL = mL;
    pInfo->nSmpMarginR = mR;
    pInfo->SmpHeightMemDiff = memDiff;
    pInfo->SmpHeightExtra = extra;
    pInfo->nEdgeWidthStep = SW + 32;
    pInfo->SampleResolution = CDC_SAMPLE_RESOLUTION;
    // Equals 16 rows of SW + 32 plus 16 columns, the first byte inside the border. For SW = 850
    // that is 16 * 882 + 16 = 14128.
    pInfo->nEdgeOriginOffset = (SW + 33) * 16;
    const auto planeSize = qxMulSize(smpLines + 32, static_cast<size_t>(SW) + 32);
    // Keeps one plane within 31 bits, so that the doubled size below fits in an unsigned 32-bit
    // number and the offset in a signed one.
    if (!planeSize || *planeSize > 0x7FFFFFFFu) return memFail(planeSize);
    pInfo->nEdgeSize = static_cast<uint32_t>(*planeSize);
    const auto edgeSize = qxMulSize(*planeSize, 2);
    pInfo->pEdge = static_cast<uint8_t *>(cdcAllocChecked(edgeSize));
    if (!pInfo->pEdge) return memFail(edgeSize);
    // The infrared half is read only when there is an infrared sample; the
    // bottom-image pass clears the rows it adds itself. Without infrared
    // that half is neither mapped nor cleared.
    const size_t clearedEdge = ir ? *edgeSize : *planeSize;
    MapWholeBlock(pInfo->pEdge, clearedEdge);
    std::memset(pInfo->pEdge, 0, clearedEdge);
    pInfo->pEdgeOrigin = pInfo->pEdge + pInfo->nEdgeOriginOffset;
    // The second plane follows the first with the same layout. The pointer is set in any case, so
    // test for an infrared sample before reading through it.
    pInfo->pIREdgeOrigin = pInfo->pEdge + pInfo->nEdgeSize + pInfo->nEdgeOriginOffset;
    QXLOG(QXLOG_L5, "pInfo->pEdgeOrigin=%p\n", static_cast<void *>(pInfo->pEdgeOrigin));
    QXLOG(QXLOG_L5, "pInfo->pIREdgeOrigin=%p\n", static_cast<void *>(pInfo->pIREdgeOrigin));
    // Either can be zero or negative when the margins or the start row use up the sample, so both
    // are tested before use.
    const int32_t regW = SW - mL - mR, regH = SH - smpStart;
    if (pInfo->nDoSwitchBgEffective || pIn->IsPageMode) {
        // Same size, stride and origin as an edge plane, so one offset addresses the same point in
        // both.
        pInfo->pROI = static_cast<uint8_t *>(cdcAllocChecked(planeSize, QXMEM_WHOLE));
        if (!pInfo->pROI) return memFail(planeSize);
        pInfo->nROIWidthStep = pInfo->nEdgeWidthStep;
        pInfo->pROIOrigin = pInfo->pROI + pInfo->nEdgeOriginOffset;
        // 0xFF over the region's lines and columns, 0 everywhere else; each
        // byte is written once.
        uint8_t *z = pInfo->pROI;
        uint8_t *const roiEnd = pInfo->pROI + *planeSize;
        if (regW > 0)
            for (int32_t y = smpStart; y < SH; ++y) {
                uint8_t *run = pInfo->pROIOrigin + static_cast<size_t>(y) * (SW + 32) + mL;
                std::memset(z, 0, static_cast<size_t>(run - z));
                std::memset(run, 0xFF, static_cast<size_t>(regW));
                z = run + regW;
            }
        std::memset(z, 0, static_cast<size_t>(roiEnd - z));
        QXLOG(QXLOG_L5, "pInfo->pROIOrigin=%p\n", static_cast<void *>(pInfo->pROIOrigin));
    }

    // 15. Edge maps over the region.
    const size_t es = static_cast<size_t>(pInfo->nEdgeWidthStep);
    int64_t result = 1;
    // An empty region leaves the edge maps zero. r is still 1 from the sampling here, which the
    // chain of passes below relies on: each runs only if the one before it returned 1.
    if (regW >= 1 && regH >= 1) {
        // The sample and the edge plane have different strides (SW and SW + 32), so the region's
        // start needs its own offset in each.
        const size_t srcOff = static_cast<size_t>(smpStart) * SW + static_cast<size_t>(mL);
        uint8_t *dst = pInfo->pEdgeOrigin + static_cast<size_t>(smpStart) * es + static_cast<size_t>(mL);
        if (!irOnly) {
            // The simpler pass serves when neither a luminance background nor the horizontal
            // search is asked for.
            if (!pBg->DoUseBackgroundLum && !detectH) {
                QXLOG(QXLOG_L5, "cdcGetDocEdgesV\n");
                r = cdcGetDocEdgesV(lum + srcOff, regW, regH, SW, dst, regW, regH, pInfo->nEdgeWidthStep, getBg, V, lumDiff,
                                    isLinePair);
            } else {
                QXLOG(QXLOG_L5, "cdcGetDocEdges\n");
                // The line backgrounds are indexed by sample column, so they are advanced by mL to
                // line up with the region's first column.
                r = cdcGetDocEdges(pBg->DoUseBackgroundLum, detectH, sideDiff, Rnd(DetectSideRange * 100), lum + srcOff, regW,
                                   regH, SW, dst, regW, regH, pInfo->nEdgeWidthStep, getBg, V, lumDiff, lumVDiff,
                                   cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB),
                                   cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB), isLinePair,
                                   pInfo->pnSmpLineBg ? pInfo->pnSmpLineBg + mL : nullptr,
                                   pInfo->pnSmpLineComBg ? pInfo->pnSmpLineComBg + mL : nullptr);
            }
            if (r == 1 && pBg->doGetBackgroundRegionEdge)
                r = cdcGetDocBGRegionEdgesOnly(50, 8, 0.7, 50, 8, 0.7, regW, regH, dst, pInfo->nEdgeWidthStep, dst,
                                               pInfo->nEdgeWidthStep);
            if (r == 1 && pBg->DoUseBackgroundChr && nChannels != 1 && chr) {
                QXLOG(QXLOG_L5, "cdcGetDocEdgesChrominance\n");
                r = cdcGetDocEdgesChrominance(chr + srcOff, regW, regH, SW, dst, regW, regH, pInfo->nEdgeWidthStep, chrDiff);
            }
        }
        if (r == 1 && ir) {
            QXLOG(QXLOG_L5, "cdcGetDocIREdges\n");
            // Fixed level for a scanned infrared image. For a derived one it is 255 - V - lumDiff,
            // but not below lumDiff: with lumDiff 20, V = 30 gives 205 and V = 230 gives 20
            // instead of 5.
            int32_t level = 176;
            if (!hasIR) {
                const int32_t m = 255 - V - lumDiff;
                level = m >= lumDiff ? m : lumDiff;
            }
            uint8_t *irDst = pInfo->pIREdgeOrigin + static_cast<size_t>(smpStart) * es + static_cast<size_t>(mL);
            r = cdcGetDocIREdges(1, 0, 1, static_cast<uint8_t>(std::clamp(level, 0, 255)), ir + srcOff, regW, regH, SW,
                                 irDst, regW, regH, pInfo->nEdgeWidthStep);
        }
        if (r != 1) {
            stateError = 1;
            if (r == -9) return memFail(std::nullopt);
            return out(r);
        }
    }
    // 16. Edges of the side's previous page.
    if (!pIn->IsNewPage) {
        const int32_t lastLeft = cdcSide(side, pInfo->nLastImageBottomLeftPosA, pInfo->nLastImageBottomLeftPosB);
        const int32_t lastBottom = cdcSide(side, pInfo->nLastImageBottomPosA, pInfo->nLastImageBottomPosB);
        auto smp = [&](int32_t v) { return static_cast<int32_t>(static_cast<double>(static_cast<float>(v) / fy) + 0.5); };
        bool run = false;
        int32_t off = 0, lim = 0;
        double scale = 0.0;
        if (!pIn->IsPageMode) {
            // Outside page mode the previous page can reach into the sample only through the kept
            // lines, so there is nothing to remove without them.
            run = used >= 1;
            off = smp(lastLeft) + pInfo->nSmpTopExLines;
            lim = smp(lastBottom) + pInfo->nSmpTopExLines;
            scale = 0.33;
        } else {
            run = true;
            // In page mode the search positions move up by 0.6 inch, 60 rows at 100 dpi. The scale
            // is 0 when the last angle was below 1 degree and 0.15 otherwise.
            const int32_t sixty = Rnd(pInfo->SampleResolution * 0.6);
            off = smp(lastLeft) + pInfo->nSmpTopExLines - sixty;
            lim = smp(lastBottom) + pInfo->nSmpTopExLines - sixty;
            scale = std::fabs(angleLast) < 1 ? 0.0 : 0.15;
        }
        if (run) {
            QXLOG(QXLOG_L5, "cdcRemoveLastEdgeBottom\n");
            // Must run before the infrared merge and the box search, or the old page's edge would
            // be taken for part of this document. The infrared plane gets the same treatment with
            // the same limits.
            cdcRemoveLastEdgeBottom(pInfo->pEdgeOrigin, SW, SH + memDiff, pInfo->nEdgeWidthStep, pInfo->SampleResolution,
                                    angleLast, off, lim, scale);
            if (ir)
                cdcRemoveLastEdgeBottom(pInfo->pIREdgeOrigin, SW, SH + memDiff, pInfo->nEdgeWidthStep,
                                        pInfo->SampleResolution, angleLast, off, lim, scale);
        }
    }
    // 17. Infrared edges gate the edge map.
    if (ir) {
        QXLOG(QXLOG_L5, "cdcMergeIREdges\n");
        // The result is written into the main edge map, so the box search needs to look at that
        // one plane only.
        r = cdcMergeIREdges(pInfo->pIREdgeOrigin, pInfo->pEdgeOrigin, SW, SH + memDiff, pInfo->nEdgeWidthStep);
        if (r != 1) {
            stateError = 1;
            return out(r);
        }
    }
    // 18. Initial document box.
    QXLOG(QXLOG_L5, "cdcFindInitPositions\n");
    // Only now is the edge map final. The search reads the sizes, the stride and the resolution
    // from the records filled in step 14.
    r = cdcFindInitPositions(pInfo);
    if (r == -9) return memFail(std::nullopt);
    // 102, no edges found, is passed on as a result and does not raise the error state; the box
    // then spans the whole sample.
    result = r;
    // 19. Dumps of the edge maps.
    DebugSaveImage(5, pInfo->pEdgeOrigin, SW, SH + memDiff, pInfo->nEdgeWidthStep, 2, 100, 100, "QXCDC_edge.tif");
    if (ir) DebugSaveImage(5, pInfo->pIREdgeOrigin, SW, SH + memDiff, pInfo->nEdgeWidthStep, 2, 100, 100, "QXCDC_edge_IR.tif");
    // 20. Out lines.
    if (zeroComp.ok()) QXLOG(QXLOG_L9, "In: Free memory-pnBgPixelComp=%p\n", static_cast<void *>(zeroComp.get()));
    if (ir) QXLOG(QXLOG_L9, "In: Free memory-pScaledImageIR=%p\n", static_cast<void *>(ir));
    // The local blocks are released when the function returns; these lines only log their
    // addresses.
    QXLOG(QXLOG_L9, "In: Free memory-pBGPOI=%p\n", static_cast<void *>(bgPoi.get()));
    QXLOG(QXLOG_L5, "Out: SampleWidth=%d\n", SW);
    QXLOG(QXLOG_L5, "Out: SampleHeight=%d\n", SH);
    QXLOG(QXLOG_L5, "Out: SmpHeightMemDiff=%d\n", memDiff);
    QXLOG(QXLOG_L5, "Out: SmpHeightExtra=%d\n", extra);
    QXLOG(QXLOG_L5, "Out: nScaleOriginPos=%d\n", origin);
    QXLOG(QXLOG_L5, "Out: SampleResolution=%d\n", pInfo->SampleResolution);
    QXLOG(QXLOG_L5, "Out: EdgeOriginX=%d\n", 16);
    QXLOG(QXLOG_L5, "Out: EdgeOriginY=%d\n", 16);
    QXLOG(QXLOG_L5, "Out: Info->nDocPos_Top=%d\n", pInfo->nDocPos_Top);
    QXLOG(QXLOG_L5, "Out: Info->nDocPos_Left=%d\n", pInfo->nDocPos_Left);
    QXLOG(QXLOG_L5, "Out: Info->nDocPos_Right=%d\n", pInfo->nDocPos_Right);
    QXLOG(QXLOG_L5, "Out: Info->nDocPos_Bottom=%d\n", pInfo->nDocPos_Bottom);
    return out(result);
}
