/*
 * CFPContFormPaperLib.cpp - the continuous-form-paper core.
 *
 * Fan-fold paper arrives as one endless image per side, strip by strip. Each
 * call appends the strip to the side's working buffer and, once enough paper
 * is held, finds the paper's top edge (moved to row 0), its left and right
 * margins, the tractor holes along the margins that tell where one page ends,
 * refines the cut to the quietest row near that place and hands out one page.
 * Rows above row 0 keep the end of the previous page for the top overlap.
 *
 * Every search works on one-dimensional profiles (counts per row or per
 * column): paper pixels (cfpPositionHistogram), hole-like dark runs beside
 * the paper edge (cfpHolesHistogram), and edge pixels inside the paper
 * (cfpEdgeHistogram). Window sums past a profile's ends read virtual margins
 * (halved end values for position searches, repeated end values for the cut
 * search), so no search reads outside its profile whatever its window.
 */
#include "carriersheet/CFPContFormPaperLib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Keeps one CFPSideState per side, with pOrigin marking row 0 inside its buffer, new strips
// appended at nRows and old rows kept at negative indices. QXCFPContFormPaper drives the rest: the
// paper's top is shifted to row 0 once, then margins, holes or paper end, and the quietest row are
// gathered in a CutSearch that yields the cut. WritePage copies the page out before cfpImageShift
// moves the remaining rows up, so the next page again starts at row 0. A call yields at most one
// page, so a finishing caller repeats without a strip until no page comes, which also resets the
// side.
static constexpr const char kLogSource[] = "CFPContFormPaperLib";

namespace {

constexpr int32_t kLogIn = QXLOG_L4;
constexpr int32_t kLogValue = QXLOG_L5;
constexpr int32_t kLogStage = QXLOG_L6;

// Lives between calls and is shared by all functions here, none of which takes a lock. pBuffer is
// the owned allocation; pOrigin points inside it and must be recomputed whenever the buffer is
// replaced.
CFPSideState CfpSide[2];

// (int)(inches * resolution + 0.5), truncated toward zero.
int32_t Lines(double inches, int32_t resolution) {
    // Works in double precision: 0.24 inch at 200 is 48. The result follows the resolution, so the
    // same inch value gives different counts for columns and rows when xres and yres differ.
    return static_cast<int32_t>(inches * resolution + 0.5);
}

// Byte positions of R, G and B inside a pixel, or false for a bad layout.
bool ChannelPositions(int32_t channels, int32_t seq, int32_t pos[4]) {
    return comGetRGBChannelSequence(channels, seq, pos) == 1;
}

// The row size is compared in 64 bits, so channels times width cannot wrap and let a short row
// through.
bool HelperArgsOk(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nWidth, int32_t nHeight,
                  int32_t nWidthStep) {
    return pSrc != nullptr && nDepth == 8 && (nChannels == 1 || nChannels == 3 || nChannels == 4) && nWidth >= 1 &&
           nHeight >= 1 && static_cast<int64_t>(nWidthStep) >= static_cast<int64_t>(nChannels) * nWidth;
}

// Luminance-like value of a pixel: gray, or (R + 2G + B) / 4.
inline int32_t PixelLevel(const uint8_t *p, int32_t channels, const int32_t pos[4]) {
    // Gray pixels return before pos is looked at. For colour, R=200, G=100, B=40 gives (200 + 200
    // + 40) / 4 = 110, so gray and colour share one 0 to 255 scale and the same thresholds.
    if (channels == 1) return p[0];
    return (p[pos[0]] + 2 * p[pos[1]] + p[pos[2]]) / 4;
}

// The index may be negative: row -1 is the last row of the page before. The signed, wide cast
// keeps that offset correct and stops the product from overflowing in 32 bits.
uint8_t *Row(const CFPSideState &s, int32_t i) {
    return s.pOrigin + static_cast<ptrdiff_t>(i) * s.nWidthStep;
}

// Profile value with virtual margins: k entries past an end hold the end
// value shifted right by k.
inline int64_t HalvedAt(const int32_t *h, int32_t n, int64_t j) {
    // With h[0] = 80, index -1 reads 40 and index -2 reads 20, so paper touching the profile's end
    // still fills much of the window. From 31 places on the result is set to 0, which keeps the
    // shift count within the type's width.
    if (j < 0) return -j >= 31 ? 0 : h[0] >> -j;
    if (j >= n) return j - n + 1 >= 31 ? 0 : h[n - 1] >> (j - n + 1);
    return h[j];
}

void ResetSide(int32_t side) {
    // Freed before the state is overwritten, since the assignment loses the pointer. The default
    // state has image status 0, which makes the next strip start a new paper.
    FreeMemoryInternal(CfpSide[side].pBuffer);
    CfpSide[side] = CFPSideState{};
}

int32_t ResetWithError(int32_t side, int32_t result) {
    // Passes the result straight through, so a caller can drop the paper and return the error in
    // one statement.
    QXLOG(QXLOG_L1, "Error!! Reset the %d side.\n", side);
    ResetSide(side);
    return result;
}

// Sum of the rows j - hw .. j + hw of a cut-search profile, the end values
// repeated beyond its ends.
int64_t RepeatedWindowSum(const int32_t *h, int32_t n, int32_t j, int32_t hw) {
    // For j = 0 and hw = 2 this adds h[0] three times, then h[1] and h[2]. Each window therefore
    // has 2 * hw + 1 terms, and sums near the ends stay comparable with those in the middle.
    int64_t sum = 0;
    for (int32_t k = j - hw; k <= j + hw; ++k) sum += h[std::clamp(k, 0, n - 1)];
    return sum;
}

// Row profile of paper pixels over `rows` rows starting at row `first`.
bool RowPaperProfile(const CFPSideState &s, int32_t first, int32_t rows, QXBlock &hist, int32_t &msg) {
    // Returns false only when the allocation fails. True means the histogram ran, and msg may
    // still hold its error, so callers test both. The histogram adds to its entries, so the counts
    // depend on the block starting at zero.
    if (!hist.take(qxMulSize(static_cast<size_t>(rows), sizeof(int32_t)))) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>(static_cast<size_t>(rows) * sizeof(int32_t)));
        msg = -9;
        return false;
    }
    msg = cfpPositionHistogram(Row(s, first), 8, s.nChannels, s.nColorSeq, s.nWidth, rows, s.nWidthStep, nullptr,
                               hist.get<int32_t>());
    return true;
}

// Writes the page rows [top, bottom) and columns [left, right) into *pDes in
// the destination layout, growing the caller's block to the page's size.
int32_t WritePage(const CFPSideState &s, int32_t top, int32_t bottom, int32_t left, int32_t right,
                  int32_t seqDes, uint8_t **pDes, int32_t *pnW, int32_t *pnH, int32_t *pnStep) {
    const int32_t width = right - left, height = bottom - top;
    const int32_t bppDes = seqDes == 0 ? 1 : (seqDes == 1 || seqDes == 3) ? 3 : 4;
    // Both products are checked for overflow, and an empty result means the size cannot be
    // represented. The row size must also fit int32_t, because it is returned as the page's step.
    const auto rowBytes = qxMulSize(static_cast<size_t>(width), static_cast<size_t>(bppDes));
    const auto size = rowBytes ? qxMulSize(*rowBytes, static_cast<size_t>(height)) : std::nullopt;
    if (!size || *size > QX_MAX_BLOCK || *rowBytes > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", 0u);
        return -9;
    }
    // *pDes is replaced only after the allocation succeeds, so a failure leaves the caller's
    // pointer variable unchanged.
    uint8_t *out = static_cast<uint8_t *>(AllocateMemory(*pDes, *size, 0));
    if (out == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(*size));
        return -9;
    }
    *pDes = out;
    int32_t ps[4], pd[4];
    // Checked after the block has been stored in *pDes, so the caller still owns it when this
    // returns an error.
    if (!ChannelPositions(s.nChannels, s.nColorSeq, ps) || !ChannelPositions(bppDes, seqDes, pd)) return -4;
    const int32_t c = s.nChannels;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t *src = Row(s, y) + static_cast<ptrdiff_t>(left) * c;
        uint8_t *dst = out + static_cast<size_t>(y - top) * *rowBytes;
        // The layouts must match in pixel size as well as in sequence: sequence 1 held in
        // four-byte pixels but wanted in three bytes has to go through the pixel loop. Output rows
        // are packed without padding.
        if (s.nColorSeq == seqDes && c == bppDes) {
            memcpy(dst, src, *rowBytes);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, src += c, dst += bppDes) {
            if (bppDes == 1) {
                // A one-byte destination comes only with a gray source, since the entry function
                // refuses a mix of gray and colour.
                dst[0] = src[0];
                continue;
            }
            dst[pd[0]] = src[ps[0]];
            dst[pd[1]] = src[ps[1]];
            dst[pd[2]] = src[ps[2]];
            // Three-byte sources have no fourth value to copy, so that byte is written as 0 and
            // nothing left in a reused buffer shows through.
            if (bppDes == 4) dst[pd[3]] = c == 4 ? src[ps[3]] : 0;
        }
    }
    *pnW = width;
    *pnH = height;
    *pnStep = static_cast<int32_t>(*rowBytes);
    return 1;
}

}  // namespace

// Gives a read-only view of the live state, not a snapshot: later calls change it, and a reset
// frees the buffer its pointers refer to. Any other side gives null.
const CFPSideState *cfpSideState(int32_t nSide) {
    return nSide == 0 || nSide == 1 ? &CfpSide[nSide] : nullptr;
}

int32_t QXCFPReset(int32_t nSide) {
    QXLOG(kLogIn, "In: nSide=%d\n", nSide);
    if (static_cast<uint32_t>(nSide) >= 2) return -2;
    ResetSide(nSide);
    return 1;
}

int32_t QXCFPCheckImage(int32_t nSide) {
    // The status becomes 1 when a buffer is set up for the first strip and stays so while pages
    // are handed out. It drops to 0 on a reset, not when the rows happen to run out.
    const int32_t status = static_cast<uint32_t>(nSide) < 2 ? CfpSide[nSide].nImageStatus : 0;
    QXLOG(kLogIn, "QXCFPCheckImage - Side=%d, ImageStatus=%d\n", nSide, status);
    return status > 0 ? 1 : 0;
}

// Makes row nShift the new row 0 by moving the rows themselves; pOrigin stays put. A positive
// shift moves rows up and keeps some above row 0, a negative one brings rows from above back into
// the page. With an overlap of 75, a shift of 2200 turns rows 2125 to 2199 into rows -75 to -1.
int32_t cfpImageShift(CFPSideState *pState, const CFPInfo *pInfo, int32_t nShift) {
    if (pState == nullptr || pInfo == nullptr || pState->pOrigin == nullptr) return -2;
    CFPSideState &s = *pState;
    // The overlap may change between calls while the space above row 0 was fixed at allocation, so
    // the smaller of the two bounds what is kept.
    const int32_t keepAbove = std::min(pInfo->nOverlappedT, s.nAboveCapacity);
    const size_t bytes = static_cast<size_t>(s.nWidthStep);
    if (nShift == 0) return 1;
    if (nShift > 0) {
        // Rows are moved from the top down, so each target row has already been moved or is no
        // longer wanted. Walking the other way would overwrite rows before they were copied.
        nShift = std::min(nShift, s.nRows);
        for (int32_t i = -s.nRowsAbove; i < s.nRows; ++i)
            if (i - nShift >= -keepAbove) memmove(Row(s, i - nShift), Row(s, i), bytes);
        // Rows pushed above row 0 join those already there, up to keepAbove; older ones were
        // skipped in the loop and are gone.
        s.nRowsAbove = std::min(nShift + s.nRowsAbove, keepAbove);
        s.nRows = std::max(s.nRows - nShift, 0);
    } else {
        // With -20, row -20 becomes row 0, so nRows grows by 20 and nRowsAbove shrinks by 20. The
        // limit keeps the shift within the rows that may be kept above.
        nShift = std::max(nShift, -keepAbove);
        // Rows now move down, so the walk starts at the last row, for the same reason as above.
        // Rows that would land past the capacity are dropped.
        for (int32_t i = s.nRows - 1; i >= -s.nRowsAbove; --i)
            if (i - nShift < s.nCapacity) memmove(Row(s, i - nShift), Row(s, i), bytes);
        s.nRowsAbove = std::max(nShift + s.nRowsAbove, 0);
        s.nRows = std::min(s.nRows - nShift, s.nCapacity);
    }
    return 1;
}

// Counts paper pixels per column, per row or both in a single pass; either output may be null, but
// not both. The counts are added to what the arrays hold, so a caller must clear them first.
int32_t cfpPositionHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                             int32_t nWidth, int32_t nHeight, int32_t nWidthStep, int32_t *pnColHist,
                             int32_t *pnRowHist) {
    int32_t pos[4];
    if (!HelperArgsOk(pSrc, nDepth, nChannels, nWidth, nHeight, nWidthStep) ||
        (pnColHist == nullptr && pnRowHist == nullptr)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (!ChannelPositions(nChannels, nColorSeq, pos)) return -2;
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *p = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nWidthStep);
        int32_t count = 0;
        for (int32_t x = 0; x < nWidth; ++x, p += nChannels) {
            // The two tests agree on one level: gray passes from 64 up, and a colour sum of 256 or
            // more is the same as a PixelLevel of 64 or more.
            const bool paper = nChannels == 1 ? p[0] > 63 : 2 * p[pos[1]] + p[pos[0]] + p[pos[2]] > 255;
            if (!paper) continue;
            ++count;
            if (pnColHist) ++pnColHist[x];
        }
        if (pnRowHist) pnRowHist[y] += count;
    }
    return 1;
}

// Finds the first and the last entry whose window sum reaches the threshold and reports them as a
// range with an exclusive end. Dips between the two do not split the range, so a dark band across
// the paper does not end it. A return of 1 means the search ran; whether anything was found is
// told by pbFound.
int32_t cfpGetPosition(const int32_t *pnHist, int32_t nCount, int32_t nHalfWin, int32_t nThreshold,
                       int32_t nMinRun, int32_t *pbFound, int32_t *pnStart, int32_t *pnEnd) {
    if (pnHist == nullptr || pbFound == nullptr || pnStart == nullptr || pnEnd == nullptr || nCount < 1 ||
        nHalfWin < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    // Running window sum over the profile with its halved virtual margins.
    int64_t sum = 0;
    // This is the window centred on entry 0, from -nHalfWin to nHalfWin; the loop below then
    // slides it, so the cost does not grow with the window.
    for (int64_t k = -nHalfWin; k <= nHalfWin; ++k) sum += HalvedAt(pnHist, nCount, k);
    int32_t first = -1, last = -1;
    for (int32_t j = 0; j < nCount; ++j) {
        if (sum >= nThreshold) {
            if (first < 0) first = j;
            last = j;
        }
        // Steps the centre from j to j + 1: the entry at j + nHalfWin + 1 enters and the one at j
        // - nHalfWin leaves. Both go through HalvedAt, so what is subtracted is exactly what was
        // added.
        sum += HalvedAt(pnHist, nCount, static_cast<int64_t>(j) + nHalfWin + 1) -
               HalvedAt(pnHist, nCount, static_cast<int64_t>(j) - nHalfWin);
    }
    // The minimum applies to the span from first to last, not to an unbroken run, and 0 or less
    // switches it off. When nothing is found the range covers the whole profile.
    const bool found = first >= 0 && (nMinRun <= 0 || last + 1 - first >= nMinRun);
    *pbFound = found ? 1 : 0;
    *pnStart = found ? first : 0;
    *pnEnd = found ? std::min(last + 1, nCount) : nCount;
    return 1;
}

// For each row, finds the paper edge and then measures the longest hole-like dark run just inside
// it. nStep = -1 walks leftwards from pSrc, which serves the right margin. The width is not known
// here, so the caller must ensure that nSearch + nScan columns exist in the walking direction.
int32_t cfpHolesHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                          int32_t nSearch, int32_t nHeight, int32_t nWidthStep, int32_t nStep, int32_t nScan,
                          int32_t nPaperLevel, int32_t nHoleLevel, int32_t nTolerance, int32_t nMinRun,
                          int32_t nMaxRun, int32_t *pnHist) {
    int32_t pos[4];
    if (pSrc == nullptr || pnHist == nullptr || nDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nSearch < 1 || nHeight < 1 || nWidthStep < 1 || (nStep != 1 && nStep != -1) || nScan < 0 ||
        !ChannelPositions(nChannels, nColorSeq, pos)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    const ptrdiff_t step = static_cast<ptrdiff_t>(nStep) * nChannels;
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *row = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nWidthStep);
        // If no pixel in the search range is bright enough, the edge stays at 0 and the scan
        // starts at the first column.
        int32_t edge = 0;
        for (int32_t i = 0; i < nSearch; ++i)
            if (PixelLevel(row + i * step, nChannels, pos) >= nPaperLevel) {
                edge = i;
                break;
            }
        int32_t run = 0, longest = 0;
        auto close = [&]() {
            // A run counts when it is at least nMinRun and below nMaxRun, so specks and wide dark
            // areas are both ignored.
            if (run >= nMinRun && run < nMaxRun) longest = std::max(longest, run);
            run = 0;
        };
        for (int32_t i = edge; i < edge + nScan; ++i) {
            const uint8_t *p = row + i * step;
            const int32_t v = PixelLevel(p, nChannels, pos);
            bool hole = v < nHoleLevel;
            // For colour, each channel must also lie close to the level, which leaves only neutral
            // dark pixels. R=80, G=20, B=20 has level 35, below 48, but R differs by 45, more than
            // a tolerance of 12, so it is no hole.
            if (hole && nChannels > 1)
                for (int k = 0; k < 3; ++k) hole = hole && std::abs(p[pos[k]] - v) <= nTolerance;
            if (hole)
                ++run;
            else
                close();
        }
        // Closes a run that is still open when the scan stops; without it, such a run would be
        // lost.
        close();
        pnHist[y] += longest;
    }
    return 1;
}

// Walks the hole profile and places the page end halfway between hole nHoles and the next one, so
// it needs nHoles + 1 holes in view. The outputs are written only on success, so the caller must
// set pbFound to 0 beforehand.
int32_t cfpSeekHolePos(const int32_t *pnHist, int32_t nCount, int32_t nHoles, int32_t nThreshold,
                       int32_t nMinRun, int32_t nMaxRun, int32_t *pbFound, int32_t *pnPos, int32_t *pnLength) {
    if (pnHist == nullptr || pbFound == nullptr || pnPos == nullptr || pnLength == nullptr || nCount < 1 ||
        nHoles < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    int32_t k = 0;            // holes found so far
    int64_t P = 0;            // rounded running mean of the hole distances
    int32_t prevCentre = 0, prevLength = 0;
    int32_t start = -1;
    // Goes one step past the end, where the value counts as off, so that a run reaching the last
    // row is closed as well.
    for (int32_t j = 0; j <= nCount; ++j) {
        const bool on = j < nCount && pnHist[j] >= nThreshold;
        if (on) {
            if (start < 0) start = j;
            continue;
        }
        if (start < 0) continue;
        const int32_t length = j - start;
        // A run over rows 10 to 15 has start 10 and j 16, which gives length 6 and centre 13.
        const int32_t centre = (start + j + 1) / 2;
        start = -1;
        // A run of the wrong length is skipped without touching the previous centre, so the next
        // distance is still measured between accepted holes.
        if (length < nMinRun || length >= nMaxRun) continue;
        if (k >= 1) {
            const int64_t d = centre - prevCentre;
            // From the fourth hole on, the spacing must be plausible, or the search ends with
            // nothing found. With a mean of 150, a distance of 300, as after a missed hole, is 100
            // percent off and stops it; 225 is exactly 50 percent off and passes.
            if (k >= 3 && (P < nMaxRun || P < 1 || std::llabs(d - P) * 100 / P > 50)) return 1;
            // Folds the new distance into the mean, with k / 2 added for rounding: for k = 2, a
            // mean of 150 and a distance of 153 give (150 + 153 + 1) / 2 = 152. For k = 1 the mean
            // is simply the first distance.
            P = ((k - 1) * P + d + k / 2) / k;
        }
        ++k;
        if (k == nHoles + 1) {
            *pbFound = 1;
            *pnPos = (prevCentre + centre) / 2;
            *pnLength = (prevLength + length + 1) / 2;
            return 1;
        }
        prevCentre = centre;
        prevLength = length;
    }
    return 1;
}

// Adds to each row the number of pixels that differ clearly from a neighbour nDist columns to the
// left or right. Low rows are blank paper, which is where RefineCut wants to cut. As in the other
// histograms, the array must start cleared.
int32_t cfpEdgeHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                         int32_t nWidth, int32_t nHeight, int32_t nWidthStep, int32_t nPaperLevel, int32_t nGap,
                         int32_t nDist, int32_t nDiffThr, int32_t nColorDiff, int32_t *pnHist) {
    int32_t pos[4];
    if (!HelperArgsOk(pSrc, nDepth, nChannels, nWidth, nHeight, nWidthStep) || pnHist == nullptr || nGap < 0 ||
        nDist < 1 || !ChannelPositions(nChannels, nColorSeq, pos)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    const int32_t c = nChannels;
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *row = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nWidthStep);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < nWidth; ++x)
            if (PixelLevel(row + x * c, c, pos) >= nPaperLevel) {
                if (first < 0) first = x;
                last = x;
            }
        // A row with no paper adds nothing and so looks as quiet as blank paper.
        if (first < 0) continue;
        int32_t count = 0;
        // Keeps nGap pixels away from both paper edges and leaves room for the comparison
        // distance, so both neighbours lie between first and last. On a narrow row the loop simply
        // does not run.
        for (int32_t x = first + nDist + nGap; x <= last - nGap - nDist; ++x) {
            const uint8_t *p = row + x * c;
            const int32_t v = PixelLevel(p, c, pos);
            bool edge = false;
            for (const uint8_t *q : {p - nDist * c, p + nDist * c}) {
                if (std::abs(v - PixelLevel(q, c, pos)) >= nDiffThr) edge = true;
                if (c > 1)
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(p[pos[k]] - q[pos[k]]) >= nColorDiff) edge = true;
            }
            // A pixel counts once even if both neighbours or several channels differ, so a row's
            // count cannot exceed the number of columns tested.
            count += edge ? 1 : 0;
        }
        pnHist[y] += count;
    }
    return 1;
}

namespace {

// Neighbour filter of an int profile, nIterations times: each entry becomes
// the larger (or smaller) of itself and its two neighbours.
template <bool Max>
int32_t NeighbourLine(const int32_t *pnIn, int32_t *pnOut, int32_t nCount, int32_t nIterations) {
    // Input and output may be the same array, since the filter works in place on pnOut. With the
    // larger value picked, 0 5 0 0 becomes 5 5 5 0 after one pass.
    if (pnIn == nullptr || pnOut == nullptr || nCount < 1 || nIterations < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    auto pick = [](int32_t a, int32_t b) { return Max ? std::max(a, b) : std::min(a, b); };
    if (pnOut != pnIn) memmove(pnOut, pnIn, static_cast<size_t>(nCount) * sizeof(int32_t));
    // A single entry has no neighbour, so the loop is skipped and the copy is the result; pnOut[1]
    // below needs two entries.
    for (int32_t it = 0; it < nIterations && nCount > 1; ++it) {
        // prev keeps the left neighbour's value from before this pass. Reading pnOut[i - 1]
        // instead would let one high or low value run along the whole line in a single pass.
        int32_t prev = pnOut[0];
        pnOut[0] = pick(pnOut[0], pnOut[1]);
        for (int32_t i = 1; i < nCount - 1; ++i) {
            const int32_t cur = pnOut[i];
            pnOut[i] = pick(pick(prev, cur), pnOut[i + 1]);
            prev = cur;
        }
        pnOut[nCount - 1] = pick(prev, pnOut[nCount - 1]);
    }
    return 1;
}

}  // namespace

// Takes the larger neighbour, so each pass widens high stretches by one entry on either side and
// closes narrow dips.
int32_t cfpErodeLine(const int32_t *pnIn, int32_t *pnOut, int32_t nCount, int32_t nIterations) {
    const int32_t r = NeighbourLine<true>(pnIn, pnOut, nCount, nIterations);
    QXLOG(kLogStage, "MSGOut: %d, nIterations=%d\n", r, nIterations);
    return r;
}

// Takes the smaller neighbour, so each pass trims high stretches by one entry on either side and
// removes narrow peaks.
int32_t cfpDilateLine(const int32_t *pnIn, int32_t *pnOut, int32_t nCount, int32_t nIterations) {
    const int32_t r = NeighbourLine<false>(pnIn, pnOut, nCount, nIterations);
    QXLOG(kLogStage, "MSGOut: %d, nIterations=%d\n", r, nIterations);
    return r;
}

namespace {

// Where the page ends: the search band and, once found, the tractor-hole
// position and the paper's last row.
struct CutSearch {
    int32_t left = 0, right = 0;  // paper columns [left, right)
    // Carries two meanings in turn: at first whether a hole search is allowed, and after
    // SearchHoles whether the holes were found.
    bool holes = false;
    // Rows [bandStart, bandEnd) within which RefineCut may move the cut.
    int32_t bandStart = 0, bandEnd = 0;
    // While this is false, the number of held rows serves as the limit for the cut.
    bool paperEndKnown = false;
    int32_t paperEnd = 0;         // one past the paper's last row
};

// Left and right paper margins from a column profile (step: margins).
int32_t FindMargins(const CFPSideState &s, const CFPInfo &info, int32_t xres, int32_t yres, CutSearch &cs) {
    // The full width is the fallback: each path that finds no margins returns 1 with these values,
    // and just a failed allocation is reported as an error.
    cs.left = 0;
    cs.right = s.nWidth;
    if (s.nWidth < Lines(1.6, xres)) {
        if (s.nWidth < Lines(1.2, xres)) cs.holes = false;
        return 1;
    }
    // Looks at the current page less half an inch, so the next page hardly affects the margins,
    // but at no less than one inch and at no more than the held rows. For 2200 lines at 200 per
    // inch this is 2100 rows.
    const int32_t rows = std::min(std::max(Lines(1.0, yres), info.nPaperLength - Lines(0.5, yres)), s.nRows);
    QXBlock col(qxMulSize(static_cast<size_t>(s.nWidth), sizeof(int32_t)));
    if (!col.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>(static_cast<size_t>(s.nWidth) * sizeof(int32_t)));
        return -9;
    }
    int32_t msg = cfpPositionHistogram(Row(s, 0), 8, s.nChannels, s.nColorSeq, s.nWidth, rows, s.nWidthStep,
                                       col.get<int32_t>(), nullptr);
    // The window has 2 * hw + 1 columns against a threshold of 0.48 inch times hw. At 200 per inch
    // hw is 4 and the threshold 384, so columns averaging about 43 paper rows over the window
    // count as paper.
    const int32_t hw = std::max(1, Lines(0.02, xres));
    int32_t found = 0, start = 0, end = s.nWidth;
    if (msg == 1)
        msg = cfpGetPosition(col.get<int32_t>(), s.nWidth, hw, static_cast<int32_t>(0.48 * yres * hw + 0.5),
                             Lines(1.6, xres), &found, &start, &end);
    if (msg != 1) {
        QXLOG(QXLOG_L1, "Warning!!Cropping Left and Right failed! Use the original width. nMsg=%d\n", msg);
        return 1;
    }
    if (!found) {
        QXLOG(QXLOG_L1, "Warning!!Cropping left and Right failed! Disable hole detection.\n");
        cs.holes = false;
        return 1;
    }
    cs.left = start;
    cs.right = end;
    // The margins are kept for cropping; only the hole search is given up, as it needs a band on
    // each side.
    if (end - start < Lines(1.2, xres)) {
        QXLOG(QXLOG_L1, "Warning!!Cropping width is too small! Disable hole detection.\n");
        cs.holes = false;
    }
    return 1;
}

// Tractor holes along one margin band: the position between hole n and n+1
// and the mean hole length, or false.
bool HolesOnBand(const CFPSideState &s, int32_t firstCol, int32_t bandWidth, int32_t step, int32_t scan,
                 int32_t xres, int32_t nHoles, int32_t minRunY, int32_t maxRunY, int32_t &pos, int32_t &len,
                 int32_t &msg) {
    QXBlock hist(qxMulSize(static_cast<size_t>(s.nRows), sizeof(int32_t)));
    if (!hist.ok()) {
        msg = -9;
        return false;
    }
    // firstCol is where the walk begins: the leftmost column for step 1, the rightmost for step
    // -1. A run must be 0.08 to 0.32 inch wide to count as a hole in its row.
    msg = cfpHolesHistogram(Row(s, 0) + static_cast<ptrdiff_t>(firstCol) * s.nChannels, 8, s.nChannels,
                            s.nColorSeq, bandWidth, s.nRows, s.nWidthStep, step, scan, 64, 48, 12,
                            std::max(1, Lines(0.08, xres)), Lines(0.32, xres), hist.get<int32_t>());
    if (msg != 1) return false;
    int32_t found = 0;
    // With a threshold of 1, each row that has an accepted run belongs to a hole. minRunY and
    // maxRunY then check the hole's height, so it is tested in both directions.
    msg = cfpSeekHolePos(hist.get<int32_t>(), s.nRows, nHoles, 1, minRunY, maxRunY, &found, &pos, &len);
    return msg == 1 && found;
}

// Tractor-hole search: narrows the band around the hole position.
void SearchHoles(const CFPSideState &s, const CFPInfo &info, int32_t xres, int32_t yres, CutSearch &cs) {
    // Expected lines between holes: 2200 lines with 22 holes give 100.
    const int32_t pitch = static_cast<int32_t>(static_cast<float>(info.nPaperLength) / static_cast<float>(info.nHolesNum) + 0.5f);
    const int32_t gap = Lines(0.12, yres);
    // Between two holes there must be room for the smallest hole and a gap on either side. At 200
    // per inch that is 16 + 2 * 24 = 64, so a pitch of 100 passes.
    if (pitch <= std::max(1, Lines(0.08, yres)) + 2 * gap) {
        QXLOG(QXLOG_L1,
              "Warning!!The value of hole number or paper length is unreasonable, disable hole detection!!\n");
        return;
    }
    const int32_t sx = Lines(0.6, xres);
    // Each band reaches 0.6 inch to both sides of its margin but stops short of the other margin's
    // band. l1 and r1 are inclusive, hence the - 1.
    const int32_t l0 = std::max(0, cs.left - sx), l1 = std::min(cs.left + sx, cs.right - sx) - 1;
    const int32_t r0 = std::max(cs.left + sx, cs.right - sx), r1 = std::min(s.nWidth, cs.right + sx) - 1;
    if (l1 - l0 + 1 < sx || r1 - r0 + 1 < sx) {
        QXLOG(QXLOG_L1, "Warning!!The width is too small, disable hole detection!!\n");
        return;
    }
    const int32_t minRun = std::max(1, Lines(0.08, yres));
    // Height limit for a hole; with a pitch of 100 and gaps of 24 it is min(52, 64) = 52.
    const int32_t maxRun = std::min(pitch - 2 * gap, Lines(0.32, yres));
    const int32_t limit = static_cast<int32_t>(1.2 * info.nPaperLength + 0.5);
    int32_t posL = 0, lenL = 0, posR = 0, lenR = 0, msg = 1;
    // The walk never leaves the image: edge search over the band, then `scan`
    // columns further inward.
    const int32_t scanL = std::min(sx, s.nWidth - (l1 + 1));
    const int32_t scanR = std::min(sx, r0);
    bool okL = HolesOnBand(s, l0, l1 - l0 + 1, 1, std::max(0, scanL), xres, info.nHolesNum, minRun, maxRun, posL,
                           lenL, msg);
    if (msg != 1) QXLOG(QXLOG_L1, "Warning!!Detect hole failed! Use the default position. nMsg=%d\n", msg);
    bool okR = HolesOnBand(s, r1, r1 - r0 + 1, -1, std::max(0, scanR), xres, info.nHolesNum, minRun, maxRun,
                           posR, lenR, msg);
    if (msg != 1) QXLOG(QXLOG_L1, "Warning!!Detect hole failed! Use the default position. nMsg=%d\n", msg);
    // A position at 1.2 page lengths or beyond is taken as a wrong count and that side is ignored.
    // Either side alone is enough to go on.
    okL = okL && posL < limit;
    okR = okR && posR < limit;
    if (!okL && !okR) return;
    int32_t p = posR, h = lenR;
    // If both sides have a position, the one nearer to the nominal page length wins; on a tie the
    // right side is used.
    if (okL && (!okR || std::abs(posL - info.nPaperLength) < std::abs(posR - info.nPaperLength))) {
        p = posL;
        h = lenL;
    }
    // Half the height of the band, chosen to stay clear of the holes above and below. With pitch
    // 100, gap 24 and hole length 30 it is 22, so a position of 2200 gives rows 2178 to 2221,
    // while the next hole begins near 2235.
    const int32_t r = std::max(0, pitch - (2 * gap + h));
    cs.bandStart = std::max(gap, p - r);
    cs.bandEnd = std::min(s.nRows - gap, p + r);
    cs.holes = true;
    QXLOG(kLogValue, "Hole position=%d, length=%d, band=%d..%d\n", p, h, cs.bandStart, cs.bandEnd);
}

// Paper end from a row profile of the rows from row 0 down.
void SearchPaperEnd(const CFPSideState &s, int32_t xres, int32_t yres, CutSearch &cs) {
    QXBlock hist;
    int32_t msg = 1;
    const int32_t hw = std::max(1, Lines(0.02, yres));
    int32_t found = 0, start = 0, end = s.nRows;
    if (RowPaperProfile(s, 0, s.nRows, hist, msg) && msg == 1)
        msg = cfpGetPosition(hist.get<int32_t>(), s.nRows, hw, static_cast<int32_t>(0.48 * xres * hw + 0.5), 0,
                             &found, &start, &end);
    // Catches a failed allocation too. The end falls back to the held rows and paperEndKnown is
    // not set, so later steps do not treat it as a measured edge.
    if (msg != 1) {
        QXLOG(QXLOG_L1, "Warning!!Cropping Bottom failed! Use the default position. nMsg=%d\n", msg);
        cs.paperEnd = s.nRows;
        return;
    }
    // No paper row left at all ends the paper here: a page of backing alone
    // is never handed out.
    cs.paperEnd = found ? end : 0;
    cs.paperEndKnown = true;
}

// Moves the cut to the row with the fewest edges near the band's middle.
int32_t RefineCut(const CFPSideState &s, int32_t xres, int32_t yres, const CutSearch &cs, int32_t cut) {
    const int32_t m = std::max(1, Lines(0.01, xres));
    // Starts half an inch inside the margins, which keeps the tractor holes out of the count, and
    // at least m columns from the image edge.
    const int32_t c0 = std::max(cs.left + Lines(0.5, xres), m);
    const int32_t c1 = std::min(cs.right - Lines(0.5, xres), s.nWidth - m);
    if (c1 - c0 < Lines(1.0, xres)) {
        QXLOG(QXLOG_L1, "Warning!!The width is too small, disable cutting!!\n");
        return cut;
    }
    // The caller refines only when bandEnd is above bandStart, so there is at least one row.
    const int32_t rows = cs.bandEnd - cs.bandStart;
    QXBlock hist(qxMulSize(static_cast<size_t>(rows), sizeof(int32_t)));
    int32_t msg = hist.ok() ? cfpEdgeHistogram(Row(s, cs.bandStart) + static_cast<ptrdiff_t>(c0) * s.nChannels, 8,
                                               s.nChannels, s.nColorSeq, c1 - c0, rows, s.nWidthStep, 64,
                                               Lines(0.1, xres), m, 24, 24, hist.get<int32_t>())
                            : -9;
    if (msg != 1) {
        QXLOG(QXLOG_L1, "Warning!!Cutting failed! Use the default position. nMsg=%d\n", msg);
        return cut;
    }
    // At 200 per inch this gives 3, so a candidate is judged by 7 rows and not by a single blank
    // row between lines of print.
    const int32_t hw = std::min(std::max(1, Lines(0.02, yres)), Lines(2.0, yres)) - 1;
    const int64_t stop = Lines(0.08, xres);
    const int32_t *h = hist.get<int32_t>();
    const int32_t mid = (rows - 1) / 2;
    int64_t best = -1;
    int32_t bestRow = mid;
    // Searches outward from the middle, so that a cut moves no further than needed. Candidates
    // outside the band are skipped.
    for (int32_t d = 0; d < rows; ++d) {
        const int32_t candidates[2] = {mid - d, mid + d};   // upward before downward
        for (int t = 0; t < (d == 0 ? 1 : 2); ++t) {
            const int32_t j = candidates[t];
            if (j < 0 || j >= rows) continue;
            const int64_t sum = RepeatedWindowSum(h, rows, j, hw);
            // The strict comparison keeps the earlier candidate on a tie, which is the one nearer
            // the middle or, at equal distance, the upper one.
            if (best < 0 || sum < best) {
                best = sum;
                bestRow = j;
            }
            // A window with fewer edge pixels than stop, 16 at 200 per inch, is quiet enough and
            // ends the search, even if a later row would have fewer.
            if (best < stop) return cs.bandStart + bestRow;
        }
    }
    return cs.bandStart + bestRow;
}

}  // namespace

int32_t QXCFPContFormPaper(CFPInfo *pInfo, const uint8_t *pSrc, int32_t nDepth, int32_t nChannels,
                           int32_t nColorSeq, int32_t nWidth, int32_t nHeight, int32_t nWidthStep,
                           int32_t nResolutionX, int32_t nResolutionY, int32_t nColorSeqDes,
                           int32_t *pnDoGetDesImage, uint8_t **pDes, int32_t *pnDesWidth, int32_t *pnDesHeight,
                           int32_t *pnDesWidthStep) {
    QXLOG(kLogIn, "In: pInfo=%p\n", static_cast<void *>(pInfo));
    if (pInfo) {
        QXLOG(kLogIn, "In: nSide=%d, nIsFinished=%d\n", pInfo->nSide, pInfo->nIsFinished);
        QXLOG(kLogIn, "In: nPaperLength=%d, nHolesNum=%d, nOverlappedT=%d, nOverlappedB=%d\n", pInfo->nPaperLength,
              pInfo->nHolesNum, pInfo->nOverlappedT, pInfo->nOverlappedB);
        QXLOG(kLogIn, "In: nDoCrop=%d, nDisableCutting=%d\n", pInfo->nDoCrop, pInfo->nDisableCutting);
    }
    QXLOG(kLogIn, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(kLogIn, "In: nDepth=%d, nChannels=%d, nColorSeq=%d, nColorSeqDes=%d\n", nDepth, nChannels, nColorSeq,
          nColorSeqDes);
    QXLOG(kLogIn, "In: nWidth=%d, nHeight=%d, nWidthStep=%d\n", nWidth, nHeight, nWidthStep);
    QXLOG(kLogIn, "In: nResolutionX=%d, nResolutionY=%d\n", nResolutionX, nResolutionY);
    QXLOG(kLogIn, "In: pnDoGetDesImage=%p\n", static_cast<void *>(pnDoGetDesImage));
    QXLOG(kLogIn, "In: pDes=%p, pDes[0]=%p\n", static_cast<void *>(pDes),
          pDes ? static_cast<void *>(*pDes) : nullptr);
    QXLOG(kLogIn, "In: pnDesWidth=%p, pnDesHeight=%p, pnDesWidthStep=%p\n", static_cast<void *>(pnDesWidth),
          static_cast<void *>(pnDesHeight), static_cast<void *>(pnDesWidthStep));

    // Cleared ahead of the validation so that a refused call cannot leave sizes from an earlier
    // page; each pointer is tested because none has been checked yet.
    if (pnDoGetDesImage) *pnDoGetDesImage = 0;
    if (pnDesWidth) *pnDesWidth = 0;
    if (pnDesHeight) *pnDesHeight = 0;
    if (pnDesWidthStep) *pnDesWidthStep = 0;

    // Validation: any failure forgets the side's paper.
    if (pInfo == nullptr || pnDoGetDesImage == nullptr || pDes == nullptr || pnDesWidth == nullptr ||
        pnDesHeight == nullptr || pnDesWidthStep == nullptr || nHeight < 0 || static_cast<uint32_t>(pInfo->nSide) >= 2) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        // Only a valid side number can be reset, so a null pInfo or a wrong side returns the error
        // alone.
        if (pInfo && static_cast<uint32_t>(pInfo->nSide) < 2) return ResetWithError(pInfo->nSide, -2);
        return -2;
    }
    const int32_t side = pInfo->nSide;
    CFPSideState &s = CfpSide[side];
    // A sequence names a pixel layout: 0 gray, 1 and 3 three bytes, 2, 4 and 5
    // four bytes; a layout needing more bytes than the pixel has is refused.
    auto seqBytes = [](int32_t seq) { return seq == 0 ? 1 : (seq == 1 || seq == 3) ? 3 : 4; };
    if (nDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || static_cast<uint32_t>(nColorSeq) > 5 ||
        static_cast<uint32_t>(nColorSeqDes) > 5 || (nColorSeq == 0) != (nColorSeqDes == 0) ||
        (nColorSeq == 0) != (nChannels == 1) || seqBytes(nColorSeq) > nChannels) {
        QXLOG(QXLOG_L1, "Error!! Not support mode.\n");
        return ResetWithError(side, -4);
    }
    if (nWidth < 1 || static_cast<int64_t>(nChannels) * nWidth > nWidthStep || nResolutionX < 50 ||
        nResolutionY < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ResetWithError(side, -2);
    }
    const int32_t xres = nResolutionX, yres = nResolutionY;
    const int32_t inch = Lines(1.0, yres);
    // The clamped overlaps are written back into the caller's structure; everything after this
    // relies on their being between 0 and one inch.
    for (int32_t *ov : {&pInfo->nOverlappedT, &pInfo->nOverlappedB}) {
        const int32_t v = std::clamp(*ov, 0, inch);
        if (v != *ov) {
            QXLOG(QXLOG_L1, "Warning!! Reset the parameter.\n");
            *ov = v;
        }
    }
    const CFPInfo &info = *pInfo;
    // Accepts pages of 1 to 14 inches and adds the lengths in 64 bits so the sum cannot wrap.
    if (info.nPaperLength < inch || info.nPaperLength > Lines(14.0, yres) ||
        static_cast<int64_t>(info.nOverlappedT) + info.nPaperLength + info.nOverlappedB >
            static_cast<int64_t>(Lines(14.0, yres)) + Lines(2.0, yres)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ResetWithError(side, -2);
    }
    // Switching the hole search off is no error: the cut is then taken from the nominal length and
    // the paper's end.
    bool holesEnabled = info.nPaperLength >= Lines(2.5, yres) && info.nHolesNum >= 5 && info.nHolesNum <= 50;
    if (!holesEnabled) QXLOG(kLogValue, "Disable hole detection, pInfo->nHolesNum=%d\n", info.nHolesNum);

    const bool newLines = pSrc != nullptr && nHeight > 0;
    if (s.nImageStatus == 0) {
        // No paper is held and none arrives, so there is nothing to flush; this is where repeated
        // finishing calls end up after the reset.
        if (!newLines) {
            QXLOG(kLogStage, "MSGOut: %d\n", 1);
            return 1;
        }
        ResetSide(side);
        if (nWidth < Lines(1.0, xres)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return ResetWithError(side, -2);
        }
        s.nChannels = nChannels;
        s.nColorSeq = nColorSeq;
        s.nWidth = nWidth;
        // Held rows are packed, so their step may be smaller than that of the strip.
        s.nWidthStep = nChannels * nWidth;
        // Room for a page, the three inches wanted beyond it before a cut, the overlaps and two
        // spare inches, or for the first strip if that is taller. For 2200 lines at 200 per inch
        // without overlaps this is 2200 + 600 + 400 = 3200 rows.
        const int64_t cap = std::max<int64_t>(static_cast<int64_t>(info.nPaperLength) + Lines(3.0, yres) +
                                                  info.nOverlappedT + info.nOverlappedB + Lines(2.0, yres),
                                              nHeight);
        // The two extra inches leave room for a later call with a larger overlap, which is at most
        // one inch.
        const int64_t above = static_cast<int64_t>(info.nOverlappedT) + Lines(2.0, yres);
        const auto size = qxMulSize(static_cast<size_t>(cap + above), static_cast<size_t>(s.nWidthStep));
        if (!size || *size > QX_MAX_BLOCK || (s.pBuffer = static_cast<uint8_t *>(
                                                  AllocateMemoryInternal(nullptr, *size, QXMEM_ZERO))) == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  static_cast<unsigned>(size.value_or(0)));
            return ResetWithError(side, -9);
        }
        s.nCapacity = static_cast<int32_t>(cap);
        s.nAboveCapacity = static_cast<int32_t>(above);
        s.pOrigin = s.pBuffer + static_cast<size_t>(above) * static_cast<size_t>(s.nWidthStep);
        // Set only once the buffer exists, because a non-zero status lets later calls append
        // without allocating.
        s.nImageStatus = 1;
    } else if (newLines && (nWidth != s.nWidth || nChannels != s.nChannels || nColorSeq != s.nColorSeq)) {
        // A strip unlike the paper in progress is refused; the paper is kept.
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (s.nWidth < Lines(1.6, xres))
        QXLOG(QXLOG_L1, "Warning!!Too small document. Disable cropping left/right sides.\n");

    // Grows the buffer before appending when the strip would leave fewer than nOverlappedT free
    // rows. If that fails, the side is reset and the rows held so far are lost.
    if (newLines && static_cast<int64_t>(s.nCapacity) - info.nOverlappedT < static_cast<int64_t>(s.nRows) + nHeight) {
        const int64_t cap = static_cast<int64_t>(Lines(3.0, yres)) + s.nRows + nHeight + info.nOverlappedT +
                            info.nOverlappedB + Lines(2.0, yres);
        const auto size =
            qxMulSize(static_cast<size_t>(cap + s.nAboveCapacity), static_cast<size_t>(s.nWidthStep));
        uint8_t *grown = nullptr;
        if (cap > INT32_MAX || !size || *size > QX_MAX_BLOCK ||
            (grown = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, *size, QXMEM_ZERO))) == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  static_cast<unsigned>(size.value_or(0)));
            return ResetWithError(side, -9);
        }
        // Copies from the start of the buffer, so the rows kept above row 0 move along with the
        // held ones. The space above keeps its size, which leaves row indices unchanged.
        const size_t held = static_cast<size_t>(s.nAboveCapacity + s.nRows) * static_cast<size_t>(s.nWidthStep);
        memcpy(grown, s.pBuffer, held);
        FreeMemoryInternal(s.pBuffer);
        s.pBuffer = grown;
        s.pOrigin = grown + static_cast<size_t>(s.nAboveCapacity) * static_cast<size_t>(s.nWidthStep);
        s.nCapacity = static_cast<int32_t>(cap);
    }
    if (newLines) {
        const size_t rowBytes = static_cast<size_t>(s.nWidthStep);
        // Copied row by row because the strip's rows may carry padding that the held rows lack.
        // Row nRows is the first free one.
        for (int32_t y = 0; y < nHeight; ++y)
            memcpy(Row(s, s.nRows + y), pSrc + static_cast<size_t>(y) * static_cast<size_t>(nWidthStep), rowBytes);
        s.nRows += nHeight;
    }

    int32_t cut = 0;
    CutSearch cs;
    cs.holes = holesEnabled;
    // With less than an inch held nothing is searched and cut stays 0, even on a finishing call.
    if (s.nRows >= inch) {
        // Top of the paper.
        if (s.nTopFound == 0) {
            QXBlock hist;
            int32_t msg = 1;
            // Rows above row 0 are included, since an earlier page may have been cut before the
            // top was found and the paper may begin there.
            const int32_t all = s.nRowsAbove + s.nRows;
            const int32_t hw = std::max(1, Lines(0.02, yres));
            int32_t found = 0, start = 0, end = all;
            if (!RowPaperProfile(s, -s.nRowsAbove, all, hist, msg)) return ResetWithError(side, msg);
            if (msg == 1)
                msg = cfpGetPosition(hist.get<int32_t>(), all, hw, static_cast<int32_t>(0.48 * xres * hw + 0.5), 0,
                                     &found, &start, &end);
            if (msg != 1) {
                QXLOG(QXLOG_L1, "Warning!!Cropping Top failed! Use the default position. nMsg=%d\n", msg);
                // A failed search counts as done: row 0 stays where it is and no later call tries
                // again. When the search works but finds no paper, the flag stays 0 and the next
                // strip is tried.
                s.nTopFound = 1;
            } else if (found) {
                s.nTopFound = 1;
                // start is counted from the first row above row 0, so those rows are taken off:
                // 120 with none above shifts up by 120, while 10 with 30 above gives -20 and moves
                // the rows down.
                const int32_t shift = start - s.nRowsAbove;
                if (cfpImageShift(&s, &info, shift) != 1) return ResetWithError(side, -2);
                // The end is restated relative to the new row 0, which spares a second profile
                // later in this call.
                cs.paperEnd = end - start;
                cs.paperEndKnown = true;
            }
        }
        // Waits for three inches beyond the page, so that the paper around the cut is in view. A
        // finishing call has nothing more to wait for and goes ahead with what is held.
        const bool lookForPage =
            (s.nTopFound && s.nRows >= static_cast<int64_t>(info.nPaperLength) + Lines(3.0, yres)) || info.nIsFinished;
        if (lookForPage && s.nRows >= 1) {
            int32_t msg = FindMargins(s, info, xres, yres, cs);
            if (msg != 1) return ResetWithError(side, msg);
            // Default band of 0.24 inch to either side of the nominal end: 2152 to 2248 for 2200
            // lines at 200 per inch. SearchHoles replaces it when it succeeds.
            const int32_t w = Lines(0.24, yres);
            cs.bandStart = std::max(0, info.nPaperLength - w);
            cs.bandEnd = std::min(s.nRows, info.nPaperLength + w);
            // The permission is saved and the flag cleared, because SearchHoles sets it only on
            // success and returns early in several cases.
            const bool holesWanted = cs.holes;
            cs.holes = false;
            if (holesWanted) SearchHoles(s, info, xres, yres, cs);
            if (!cs.holes) SearchPaperEnd(s, xres, yres, cs);
            if (!cs.paperEndKnown && !cs.holes) cs.paperEnd = s.nRows;
            const int32_t end = cs.paperEndKnown ? cs.paperEnd : s.nRows;
            // The middle of the band is the starting cut, but not past the end of the paper: a
            // band around 2200 with paper ending at 1500 gives 1500.
            cut = std::min((cs.bandStart + cs.bandEnd) / 2, end);
            // No refinement when the paper is known to end before or within 0.2 inch after the
            // band; rows without paper have no edges and would attract the cut.
            const bool refine = !info.nDisableCutting && cs.bandEnd > cs.bandStart &&
                                !(cs.paperEndKnown && cs.paperEnd < cs.bandEnd + Lines(0.2, yres));
            if (refine) cut = std::min(RefineCut(s, xres, yres, cs, cut), end);
            // On a finishing call a remainder under 0.2 inch is added to this page, so it does not
            // come out as a sliver of its own. At 200 per inch, a cut at 2200 with the paper
            // ending at 2230 moves to 2230.
            if (info.nIsFinished && cs.paperEndKnown && cs.paperEnd >= cut && cs.paperEnd - cut < Lines(0.2, yres))
                cut = cs.paperEnd;
            QXLOG(kLogValue, "Cut=%d, paper end=%d, rows=%d\n", cut, cs.paperEnd, s.nRows);
        }
    }

    if (cut <= 0) {
        // Resets only when no strip came with the call. Paper that arrived together with the
        // finish flag is kept, so the caller has to call again without a strip. Returning 1 with
        // the flag at 0 means no page yet, not an error.
        if (info.nIsFinished && !newLines) {
            QXLOG(kLogStage, "Finished!! Reset the %d side.\n", side);
            ResetSide(side);
        }
        QXLOG(kLogStage, "pnDoGetDesImage[0]=%d\n", *pnDoGetDesImage);
        QXLOG(kLogStage, "MSGOut: %d\n", 1);
        return 1;
    }

    // The first page has no rows above it, unless the paper was shifted, and then gets a shorter
    // top overlap or none.
    const int32_t top = -std::min(info.nOverlappedT, s.nRowsAbove);
    // The bottom overlap takes only rows that are held past the cut. They are copied, not
    // consumed, and come out again at the top of the next page.
    const int32_t bottom = cut + std::min(info.nOverlappedB, s.nRows - cut);
    const int32_t left = info.nDoCrop ? cs.left : 0, right = info.nDoCrop ? cs.right : s.nWidth;
    const int32_t r = WritePage(s, top, bottom, left, right, nColorSeqDes, pDes, pnDesWidth, pnDesHeight,
                                pnDesWidthStep);
    if (r != 1) {
        *pnDesWidth = *pnDesHeight = *pnDesWidthStep = 0;
        return ResetWithError(side, r);
    }
    ++s.nPages;
    // Shifts by the cut and not by bottom, so the overlap rows remain. It must follow WritePage,
    // since it overwrites the page's rows. The ready flag is raised after it succeeds, so a caller
    // never sees a page together with an error.
    if (cfpImageShift(&s, &info, cut) != 1) {
        *pnDesWidth = *pnDesHeight = *pnDesWidthStep = 0;
        return ResetWithError(side, -2);
    }
    *pnDoGetDesImage = 1;
    QXLOG(kLogStage, "pnDoGetDesImage[0]=%d\n", *pnDoGetDesImage);
    QXLOG(kLogStage, "pnDesWidth[0]=%d\n", *pnDesWidth);
    QXLOG(kLogStage, "pnDesHeight[0]=%d\n", *pnDesHeight);
    QXLOG(kLogStage, "pnDesWidthStep[0]=%d\n", *pnDesWidthStep);
    QXLOG(kLogStage, "MSGOut: %d\n", 1);
    return 1;
}
