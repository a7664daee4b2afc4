/*
 * BGPBackgroundProcessingLib.cpp - the pipelines of background processing:
 *
 *   QXBGPBackgroundProcessing  background removal: foreground mask, a 50-dpi
 *                              colour analysis of the background, target
 *                              colours (bgpSetPaddingColor), then colour snap
 *                              or remove-all on the full page
 *   QXBGPColorDetection        dominant colours of a page or of its foreground
 *                              (with bgpPatternErosion, bgpCheckImageCOI,
 *                              bgpSetColor and bgpMarkROIColor)
 *   QXBGPAutoThreshold         the paper/foreground threshold of a page
 *                              (bgpDetectDocThreshold) for other modules
 *
 * Stages are lettered as their debug dumps: A foreground, B erosion and
 * colour-of-interest check, C colour planes and detection, D target colours
 * and dilation, E snap or remove-all. Every buffer is taken and released
 * within one call. The label marking of bgpMarkROIColor runs its rows
 * sixteen mask bytes a step through an SSSE3 shuffle where the labels of a
 * step lie close together (BGPBackgroundProcessingLib_ssse3.cpp), the rest
 * through its scalar reference bgpMarkRowScalar.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "background/BGPPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Finds a region of the page at full size, samples its colours at a lower resolution, and carries
// the resulting labels back to full size. Steps hand on 8-bit planes and masks plus a list of
// BGPColorInfo records whose used entries start at 1; lIndex ties a record to its pixels in the
// label plane. A step returns a positive value to go on, and a pipeline stops at the first result
// of 0 or less. The mask values are opposite in the two pipelines: removal marks foreground 0 and
// background 255, detection background 0 and foreground 255.
static constexpr const char kLogSource[] = "BGPBackgroundProcessingLib";

namespace {

// Spare entries on either side of a position table, passed to bgpGetPosition. The tables are laid
// out by hand inside larger blocks, so a change here must be followed in their offsets and sizes.
constexpr int32_t kPad = 8;

// Also true for a page that is too large: a side must span at least one inch and stay below 65536
// pixels. At 200 dpi a width of 199 is turned down and 200 passes. The pipelines answer 2 for such
// a page.
bool TooSmall(int32_t width, int32_t height, int32_t xres, int32_t yres) {
    return width < xres || height < yres || width >= 65536 || height >= 65536;
}

// An 8-bit image with an 8-pixel margin on every side, zero-filled; with
// `marginOnly` only the margin is cleared, for an image whose first pass
// writes every pixel of the image proper before anything reads it.
struct MarginImage {
    // Owns the bytes that `at` points into, so `at` is valid only while the block lives. A user
    // may instead set `at` and `stride` to memory of its own and leave the block empty, as
    // QXBGPColorDetection does with the output mask.
    QXBlock block;
    uint8_t *at = nullptr;  // first pixel of the image proper
    int32_t stride = 0;
    // The margin is the sum of both sides. Width 100, 3 bytes a pixel and margin 16 give a stride
    // of 116 * 3 = 348, and the first pixel lies 8 * 348 + 24 = 2808 bytes into the block. Margin
    // 0 gives contiguous rows. False means that the stride exceeds int32_t, that no size could be
    // formed or that the allocation failed.
    bool make(int32_t width, int32_t height, int32_t bytesPerPixel = 1, int32_t margin = 16, bool marginOnly = false) {
        const int64_t s = (static_cast<int64_t>(width) + margin) * bytesPerPixel;
        if (s > INT32_MAX) return false;
        auto bytes = qxMulSize(static_cast<size_t>(s), static_cast<size_t>(height) + margin);
        if (!bytes) return false;
        block = QXBlock(*bytes, QXBlock::kInternal, marginOnly ? QXBlock::kUnfilled : QXBlock::kZeroed);
        if (!block.ok()) return false;
        stride = static_cast<int32_t>(s);
        at = block.get() + static_cast<size_t>(margin / 2) * stride + static_cast<size_t>(margin / 2) * bytesPerPixel;
        if (marginOnly) {
            // The top margin and the left margin of the first row, then from
            // the end of each row to the start of the next (or to the end).
            const size_t row = static_cast<size_t>(width) * bytesPerPixel;
            std::memset(block.get(), 0, static_cast<size_t>(at - block.get()));
            uint8_t *const end = block.get() + *bytes;
            for (int32_t y = 0; y < height; ++y) {
                // One gap spans the right margin of row y and the left margin of row y + 1, which
                // are neighbours in memory; after the last row it runs through the bottom margin
                // to the end of the block.
                uint8_t *const gap = at + static_cast<size_t>(y) * stride + row;
                uint8_t *const next = y + 1 < height ? at + static_cast<size_t>(y + 1) * stride : end;
                std::memset(gap, 0, static_cast<size_t>(next - gap));
            }
        }
        return true;
    }
};

// True when the eight bytes at p are all v.
inline bool AllBytesAre8(const uint8_t *p, uint8_t v) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // The multiplication repeats v in each of the eight bytes, so a single 64-bit compare tests
    // them all. The memcpy above allows p any alignment.
    return word == 0x0101010101010101ull * v;
}

// The colour test of bgpCheckImageCOI over the rows, one loop per mode: a
// pixel that is not background in the mask and fails the mode's test
// becomes background.
struct ColourTestRows {
    const uint8_t *src;
    uint8_t *mask;
    int32_t channels, stride, maskStride, w, h;
    const int32_t *pos;
    uint8_t background;
    int32_t range;

    // The mode is a template argument, so the test is chosen once per call and not again for each
    // pixel. Pixels are only ever turned into background, so a second run with the same arguments
    // changes nothing more.
    template <int Mode>
    void run() const {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t *s = src + static_cast<size_t>(y) * stride;
            uint8_t *m = mask + static_cast<size_t>(y) * maskStride;
            for (int32_t x = 0; x < w; ++x, s += channels) {
                // Runs of background (most of a page) are passed eight at a time.
                while (x + 8 <= w && AllBytesAre8(m + x, background)) x += 8, s += 8 * channels;
                // The skip may have used up the row: with w = 16 and nothing but background, x is
                // now 16 and m[16] is no longer a pixel of this row.
                if (x >= w) break;
                if (m[x] == background) continue;
                // pos holds the offsets of red, green and blue inside a pixel; a gray page uses
                // its one value for all three.
                const int32_t R = s[pos[0]], G = channels == 1 ? R : s[pos[1]], B = channels == 1 ? R : s[pos[2]];
                if (!bgpKeepsColour<Mode>(R, G, B, range)) m[x] = background;
            }
        }
    }
};

// Logs the size, cut to unsigned for the message, and returns -9 so that a pipeline can report and
// leave in one statement.
int32_t MemoryFailure(size_t bytes) {
    QXLOG_NAMED(QXLOG_L1, "QXBGPBackgroundProcessing", "Error!! - Memory allocated. AllocatedSize=%u\n",
                static_cast<unsigned>(bytes));
    return -9;
}

// Peak bounds of the document threshold inside the pipelines.
struct PeakBounds {
    // `highest` is exclusive, the other bounds are inclusive. Both edge bounds are applied to the
    // same lower edge of a peak, so the larger one decides.
    int32_t highest, lowest, edge1, edge2;
};
PeakBounds PipelineBounds(int32_t hasColorCorrection) {
    // Only the value 1 selects the first set. Its 256 admits a peak in the top bins of the
    // histogram, while the second set refuses peaks at 224 and above.
    return hasColorCorrection == 1 ? PeakBounds{256, 64, 56, 16} : PeakBounds{224, 48, 32, 16};
}

}  // namespace

// Maps a sensitivity of 0 to 20 to a level that falls as the sensitivity rises, in three straight
// pieces that meet at their ends: 20 gives 2, 10 gives 21 + 2 = 23, 5 gives 23 + 23 = 46 and 0
// gives 38 + 46 = 84. The slope is steepest at low sensitivity. The range is not checked here;
// callers do that before they use the level.
int32_t bgpForegroundLevel(uint8_t bySensitivity) {
    const int32_t s = bySensitivity, d = 20 - s;
    if (d <= 10) return static_cast<int32_t>(2.1 * d + 0.5) + 2;
    if (d <= 15) return static_cast<int32_t>(4.5 * (10 - s) + 0.5) + 23;
    return static_cast<int32_t>(7.5 * (5 - s) + 0.5) + 46;
}

/* ---- Automatic document threshold ------------------------------------------ */

int32_t bgpDetectDocThreshold(int32_t lFixedRange, int32_t lRange, const uint8_t *pSrc, int32_t lBitsPerChannel,
                              int32_t lChannels, int32_t lChannelSeq, int32_t lWidth, int32_t lHeight,
                              int32_t lBytesPerLine, int32_t lXRes, int32_t lYRes, int32_t lWorkResolution,
                              double dArea, uint8_t byDefault, int32_t lHighestPeak, int32_t lLowestPeak,
                              int32_t lLowestEdge1, int32_t lLowestEdge2, int32_t *plFound, uint8_t *pbyThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    // A fixed range acts as a floor for the histogram: with lRange 100 a sample of 100 is left out
    // and 101 counts. Without it the floor is -1 and every sample counts.
    const int32_t range = lFixedRange ? lRange : -1;
    if (!pSrc || !plFound || !pbyThreshold || lBitsPerChannel != 8 ||
        (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 || lChannelSeq > 5 || lWidth <= 0 ||
        lHeight <= 0 || lBytesPerLine <= 0 || static_cast<int64_t>(lChannels) * lWidth > lBytesPerLine ||
        lXRes < 50 || lYRes < 50 || lWorkResolution < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t r = bgpGetRGBChannelSequence(lChannels, lChannelSeq, pos);
    if (r != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    // Size of the sampling grid: 2550 pixels at 300 dpi give 850 columns at a work resolution of
    // 100.
    const int32_t sW = static_cast<int32_t>(static_cast<double>(lWorkResolution) * lWidth / lXRes);
    const int32_t sH = static_cast<int32_t>(static_cast<double>(lWorkResolution) * lHeight / lYRes);
    const size_t words = static_cast<size_t>(std::max(sW, 0)) + static_cast<size_t>(std::max(sH, 0)) + 672;
    QXBlock block(words * sizeof(int32_t));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(words * 4));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    // One block holds the two position tables with 8 spare entries on each side, then the
    // histogram and its smoothed copy with 32 spare bins on each side. That makes the 672 extra
    // words: 4 * 8 = 32 for the tables and 2 * (256 + 64) = 640 for the bins. Sizes and offsets
    // must change together. Counting starts from the block's first contents, which have to be
    // zero.
    int32_t *X = block.get<int32_t>() + 8;
    int32_t *Y = X + std::max(sW, 0) + 16;
    int32_t *hist = Y + std::max(sH, 0) + 8 + 32;
    int32_t *smooth = hist + 256 + 64;
    if ((r = bgpGetPosition(X, lWorkResolution, lXRes, sW, lWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(Y, lWorkResolution, lYRes, sH, lHeight, kPad, 12)) != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    for (int32_t j = 0; j < sH; ++j) {
        const uint8_t *row = pSrc + static_cast<size_t>(Y[j]) * lBytesPerLine;
        for (int32_t i = 0; i < sW; ++i) {
            const uint8_t *p = row + static_cast<size_t>(X[i]) * lChannels;
            // Green weighs twice: 200, 100 and 40 give (200 + 200 + 40) >> 2 = 110.
            const int32_t b = lChannels == 1 ? p[0] : (p[pos[0]] + 2 * p[pos[1]] + p[pos[2]]) >> 2;
            if (b > range) ++hist[b];
        }
    }
    if ((r = bgpGaussianBlur(hist, smooth, 256, 32, 8, 1, 0)) <= 0) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    // The amounts grow with the square of the work resolution, so they stand for the same paper
    // area at any resolution. At 100 dpi and dArea 0.2 they come to 2000, 50 and 300 samples.
    const double wr = lWorkResolution;
    const int32_t minAmount = static_cast<int32_t>(wr * dArea * wr + 0.5);
    const int32_t floor = static_cast<int32_t>(wr * 0.005 * wr + 0.5);
    const int32_t peakHeight = static_cast<int32_t>(wr * 0.03 * wr + 0.5);
    const int64_t samples = static_cast<int64_t>(sW) * sH;
    int64_t covered = 0;
    bool accepted = false;
    int32_t best = byDefault;
    // Each pass takes one peak from the smoothed histogram and erases it, so the next pass sees
    // what is left. The threshold is the lower edge of a peak that meets the bounds, and the
    // lowest such edge wins. With the bounds 224, 48, 32 and 16, a peak at 210 that reaches 40
    // down gives 170, and a later one at 120 that reaches 30 down lowers this to 90. Once the
    // erased peaks cover 60 per cent of the samples the search ends.
    for (int pass = 0; pass < 256; ++pass) {
        int32_t found = 0, peaks = 0, joined = 0, val = 0, rl = 0, rh = 0;
        r = bgpGetCOIInfo(smooth, 256, peakHeight, floor, minAmount, 15, 0, 0, 0, nullptr, nullptr, &found, &peaks,
                          &joined, &val, &rl, &rh, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (r <= 0) {
            QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
            return r;
        }
        if (!found) break;
        int64_t sum = 0;
        for (int32_t b = std::max(val - rl, 0); b < std::min(val + rh, 256); ++b) {
            sum += smooth[b];
            smooth[b] = 0;
        }
        covered += sum;
        const int64_t share = samples > 0 ? covered * 100 / samples : 0;
        // With a threshold already in hand, a peak that lifts the coverage to 90 per cent or more
        // is ignored, so it cannot pull the threshold down.
        if (accepted && share >= 90) break;
        const int32_t edge = val - rl;
        if (val < lHighestPeak && val >= lLowestPeak && edge >= lLowestEdge1 && edge >= lLowestEdge2) {
            const int32_t candidate = std::clamp(edge, 0, 255);
            best = accepted ? std::min(best, candidate) : candidate;
            accepted = true;
        }
        // A pass that removes nothing would find the same peak for ever.
        if (share >= 60 || sum == 0) break;
    }
    *plFound = accepted ? 1 : 0;
    QXLOG(QXLOG_L5, "Do get threshold: %d\n", *plFound);
    *pbyThreshold = static_cast<uint8_t>(accepted ? best : byDefault);
    QXLOG(QXLOG_L5, "Threshold: %d\n", *pbyThreshold);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Runs bgpDetectDocThreshold at 100 dpi with bounds wide enough for a peak in any bin, and with
// 127 as the fallback. *plFound and *plThreshold are written only on result 1; on 2, for a page
// that TooSmall turns down, and on a failure they keep the caller's values. lRange is held to 0 to
// 255 only when lFixedRange is set.
int32_t QXBGPAutoThreshold(const uint8_t *pSrc, int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq,
                           int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                           int32_t lYResolution, int32_t lFixedRange, int32_t lRange, int32_t *plFound,
                           int32_t *plThreshold) {
    QXLOG(QXLOG_L3, "In\n");
    const char *const fn = __func__;
    auto done = [&](int32_t r) {
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", r);
        return r;
    };
    if (!plFound || !plThreshold || !pSrc || lXResolution <= 0 || lYResolution <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(-2);
    }
    if (lBitsPerChannel != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || (lChannels == 3 && lChannelSeq == 5) || lXResolution < 50 || lYResolution < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support mode.\n");
        return done(-4);
    }
    if (lWidth <= 0 || lHeight <= 0 || lBytesPerLine < static_cast<int64_t>(lChannels) * lWidth ||
        (lFixedRange && (lRange < 0 || lRange > 255))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(-2);
    }
    if (TooSmall(lWidth, lHeight, lXResolution, lYResolution)) {
        QXLOG(QXLOG_L1, "Too small document.\n");
        return done(2);
    }
    int32_t found = 0;
    uint8_t threshold = 127;
    const int32_t r = bgpDetectDocThreshold(lFixedRange ? 1 : 0, lRange, pSrc, lBitsPerChannel, lChannels,
                                            lChannelSeq, lWidth, lHeight, lBytesPerLine, lXResolution, lYResolution,
                                            100, 0.2, 127, 256, 0, 0, 0, &found, &threshold);
    if (r == 1) {
        *plFound = found;
        QXLOG(QXLOG_L4, "Do get threshold: %d\n", found);
        *plThreshold = threshold;
        QXLOG(QXLOG_L4, "Threshold: %d\n", threshold);
    }
    return done(r);
}

/* ---- Colour-detection pipeline steps ----------------------------------------- */

int32_t bgpPatternErosion(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                          int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, uint8_t byBackground,
                          uint8_t byForeground, int32_t lIterations) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pSrc || !pDst || lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < lWidth || lDstBytesPerLine < lWidth ||
        lIterations < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const size_t w = static_cast<size_t>(lWidth);
    // With no step to do, the values are copied as they are, and in place nothing is moved. From
    // one step on the output holds only byBackground and byForeground.
    if (lIterations == 0) {
        if (pSrc != pDst)
            for (int32_t y = 0; y < lHeight; ++y)
                std::memmove(pDst + static_cast<size_t>(y) * lDstBytesPerLine,
                             pSrc + static_cast<size_t>(y) * lSrcBytesPerLine, w);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    // A copy padded with background, refreshed from the result before every step.
    MarginImage padded;
    if (!padded.make(lWidth, lHeight)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((w + 16) * (static_cast<size_t>(lHeight) + 16)));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    std::memset(padded.block.get(), byBackground, static_cast<size_t>(padded.stride) * (lHeight + 16));
    const uint8_t *from = pSrc;
    int32_t fromStride = lSrcBytesPerLine;
    for (int32_t it = 0; it < lIterations; ++it) {
        // Each step reads the padded copy and writes pDst, so source and destination may be the
        // same buffer and no pixel sees a neighbour already eroded in this step.
        for (int32_t y = 0; y < lHeight; ++y)
            std::memcpy(padded.at + static_cast<size_t>(y) * padded.stride, from + static_cast<size_t>(y) * fromStride, w);
        for (int32_t y = 0; y < lHeight; ++y) {
            const uint8_t *p = padded.at + static_cast<size_t>(y) * padded.stride;
            uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
            for (size_t x = 0; x < w; ++x) {
                const bool edge = y == 0 || y == lHeight - 1 || x == 0 || x + 1 == w;
                // A pixel stays if it is not background and its four direct neighbours are all
                // byForeground; pixels on the image border go in every step. A solid 5 x 5 image
                // shrinks to 3 x 3 after one step and to its centre after two.
                const bool keep = !edge && p[x] != byBackground && p[x - 1] == byForeground &&
                                  p[x + 1] == byForeground && p[x - padded.stride] == byForeground &&
                                  p[x + padded.stride] == byForeground;
                d[x] = keep ? byForeground : byBackground;
            }
        }
        from = pDst;
        fromStride = lDstBytesPerLine;
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Takes out of the mask the pixels whose colour fails the test of lMode, and never adds one. Mode
// 3 has no test and leaves the mask alone, but only after the argument check, so an lRange of 256
// or more is refused in mode 3 too. Page and mask are paired pixel by pixel from the top left,
// over the area that both cover.
int32_t bgpCheckImageCOI(const uint8_t *pSrc, uint8_t *pMask, int32_t lBitsPerChannel, int32_t lChannels,
                         int32_t lChannelSeq, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine,
                         int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine, int32_t lMode,
                         uint8_t byBackground, uint8_t byForeground, int32_t lRange) {
    (void)byForeground;
    QXLOG(QXLOG_L4, "In\n");
    if (!pSrc || lBitsPerChannel != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || lWidth < 1 || lHeight < 1 || lBytesPerLine < static_cast<int64_t>(lChannels) * lWidth ||
        lRange >= 256 || lMode < 3 || lMode > 8) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    if (lMode == 3 || !pMask || lMaskWidth < 1 || lMaskHeight < 1 || lMaskBytesPerLine < lMaskWidth) {
        // No test, or no mask to keep its outcome.
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t r = bgpGetRGBChannelSequence(lChannels, lChannelSeq, pos);
    if (r != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    const int32_t w = std::min(lWidth, lMaskWidth), h = std::min(lHeight, lMaskHeight);
    const ColourTestRows rows{pSrc, pMask, lChannels, lBytesPerLine, lMaskBytesPerLine,
                              w,    h,     pos,       byBackground,  lRange};
    switch (lMode) {
    case 4: rows.run<4>(); break;
    case 5: rows.run<5>(); break;
    case 6: rows.run<6>(); break;
    case 7: rows.run<7>(); break;
    default: rows.run<8>(); break;
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Orders records by lRegionSizeRatio, largest first, by picking the largest one not yet taken in
// each round. pSrc is read from entry 1 and pDst filled from entry 0. Ratios 10, 40, -1 and 40 in
// entries 1 to 4 come out in the order 2, 4, 1: a tie goes to the lower entry, and a negative
// ratio is left out. lIndex moves along, so a record still names its own label after the sort.
int32_t bgpSetColor(int32_t lSrcCount, int32_t *plDstCount, int32_t lDstMax, const BGPColorInfo *pSrc,
                    BGPColorInfo *pDst) {
    QXLOG(QXLOG_L4, "In\n");
    if (!plDstCount) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (!pSrc || !pDst) {
        *plDstCount = 0;
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    int32_t n = 0;
    if (lSrcCount >= 1 && lDstMax >= 1) {
        bool taken[17] = {};
        const int32_t count = std::min(lSrcCount, 16);
        while (n < lDstMax) {
            int32_t pick = 0;
            for (int32_t k = 1; k <= count; ++k)
                if (!taken[k] && pSrc[k].lRegionSizeRatio >= 0 &&
                    (pick == 0 || pSrc[k].lRegionSizeRatio > pSrc[pick].lRegionSizeRatio))
                    pick = k;
            if (pick == 0) break;
            taken[pick] = true;
            BGPColorInfo &d = pDst[n++];
            d = pSrc[pick];
            // RGB is rebuilt from L and the two colour differences, which are stored with 128
            // added. LCC 120, 138, 158 gives c1 = 10 and c2 = 30, hence 120 + 10 - 20 = 110, 120 +
            // 40 = 160 and 120 - 10 - 20 = 90. Strong differences can leave the byte range, which
            // the clamps prevent.
            const int32_t L = d.LCC[0], c1 = d.LCC[1] - 128, c2 = d.LCC[2] - 128;
            d.RGB[0] = std::clamp(L + c1 - (2 * c2) / 3, 0, 255);
            d.RGB[1] = std::clamp(L + (4 * c2) / 3, 0, 255);
            d.RGB[2] = std::clamp(L - c1 - (2 * c2) / 3, 0, 255);
        }
    }
    *plDstCount = n;
    QXLOG(QXLOG_L4, "pnDstColorCount[0]=%d\n", n);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Marks the columns from x0 up to n. A mask byte takes the label found at its column's position
// only if both are nonzero, so background stays 0, and foreground over a sample without a label
// keeps its value.
void bgpMarkRowScalar(const uint8_t *roi, const int32_t *X, uint8_t *m, int32_t x0, int32_t n) {
    // Eight mask bytes at a time: only the marked (nonzero) ones look up
    // their label, lowest address first.
    int32_t x = x0;
    for (; x + 8 <= n; x += 8) {
        // marked &= marked - 1 drops the lowest flag after its byte is done. The bit number
        // divided by 8 is the byte's index, so bit 23 belongs to byte 2.
        for (uint64_t marked = bgpNonzeroBytes8(m + x); marked != 0; marked &= marked - 1) {
            const int32_t i = x + (std::countr_zero(marked) >> 3);
            if (roi[X[i]] != 0) m[i] = roi[X[i]];
        }
    }
    for (; x < n; ++x)
        if (m[x] != 0 && roi[X[x]] != 0) m[x] = roi[X[x]];
}

// Prepares the leading blocks of sixteen columns that one shuffle can serve, and returns their
// number. A block needs its positions within 16 bytes and a 16-byte load at x[0] that stays inside
// the label row: with lROIWidth 20, a block starting at 5 ends the run because 5 + 16 > 20. It
// stops at the first misfit, since the caller leaves all columns behind the counted blocks to the
// scalar loop.
size_t bgpMarkBlocks(const int32_t *X, int32_t lMaskWidth, int32_t lROIWidth, int32_t *base, uint8_t *shuffle) {
    const size_t blocks = static_cast<size_t>(lMaskWidth) / 16;
    size_t g = 0;
    for (; g < blocks; ++g) {
        const int32_t *x = X + 16 * g;
        // The table does not fall, so the block's positions lie from x[0]
        // to x[15].
        if (x[15] - x[0] >= 16 || x[0] + 16 > lROIWidth) break;
        base[g] = x[0];
        for (int k = 0; k < 16; ++k) shuffle[16 * g + k] = static_cast<uint8_t>(x[k] - x[0]);
    }
    return g;
}

// Writes the labels of a plane at one resolution into the marked pixels of a mask at another,
// matching columns through X and rows through Y. With lCount below 1 there is nothing to write,
// and the call succeeds before any other argument is checked.
int32_t bgpMarkROIColor(int32_t lCount, const uint8_t *pBGROI, int32_t lROIWidth, int32_t lROIHeight,
                        int32_t lROIBytesPerLine, int32_t lROIRes, uint8_t *pMask, int32_t lMaskWidth,
                        int32_t lMaskHeight, int32_t lMaskBytesPerLine, int32_t lMaskXRes, int32_t lMaskYRes) {
    QXLOG(QXLOG_L4, "In\n");
    if (lCount < 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    if (!pBGROI || !pMask || lROIWidth < 1 || lROIHeight < 1 || lROIBytesPerLine < lROIWidth || lROIRes < 1 ||
        lMaskWidth < 1 || lMaskHeight < 1 || lMaskBytesPerLine < lMaskWidth || lMaskXRes < 1 || lMaskYRes < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const size_t words = static_cast<size_t>(lMaskWidth) + lMaskHeight + 4 * kPad;
    // The position tables, then the block tables of the vector rows: a base
    // and sixteen shuffle bytes for every sixteen mask bytes.
    const size_t blocks = static_cast<size_t>(lMaskWidth) / 16;
    QXBlock block(words * sizeof(int32_t) + blocks * (sizeof(int32_t) + 16));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(words * 4));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    int32_t *X = block.get<int32_t>() + kPad, *Y = X + lMaskWidth + 2 * kPad;
    int32_t r;
    if ((r = bgpGetPosition(X, lMaskXRes, lROIRes, lMaskWidth, lROIWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(Y, lMaskYRes, lROIRes, lMaskHeight, lROIHeight, kPad, 12)) != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    // The int32_t bases come before the shuffle bytes, so they stay aligned behind the position
    // tables.
    int32_t *base = block.get<int32_t>() + words;
    auto *shuffle = reinterpret_cast<uint8_t *>(base + blocks);
    // A count of 0, without SSSE3 or when the first block does not fit, leaves the whole row to
    // the scalar loop.
    const size_t vectorBlocks = qxCpuHas(QXCpu::SSSE3) ? bgpMarkBlocks(X, lMaskWidth, lROIWidth, base, shuffle) : 0;
    for (int32_t y = 0; y < lMaskHeight; ++y) {
        const uint8_t *roi = pBGROI + static_cast<size_t>(Y[y]) * lROIBytesPerLine;
        uint8_t *m = pMask + static_cast<size_t>(y) * lMaskBytesPerLine;
        if (vectorBlocks > 0) bgpMarkRowSsse3(roi, base, shuffle, m, vectorBlocks);
        // Goes on where the blocks end: in a mask 100 wide with all 6 blocks served, columns 96 to
        // 99 remain.
        bgpMarkRowScalar(roi, X, m, static_cast<int32_t>(16 * vectorBlocks), lMaskWidth);
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

/* ---- Colour-detection pipeline ------------------------------------------------- */

int32_t QXBGPColorDetection(const BGPParam *pParam, int32_t *plCount, int32_t lMaxCount, BGPColorInfo *pColor,
                            const uint8_t *pSrc, int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq,
                            int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                            int32_t lYResolution, int32_t lDetectResolution, int32_t lUseMask, const uint8_t *pMask,
                            int32_t lMaskBytesPerLine, int32_t lForegroundOnly, uint8_t *pOutMask,
                            int32_t lOutMaskBytesPerLine) {
    QXLOG(QXLOG_L3, "In\n");
    const char *const fn = __func__;
    auto done = [&](int32_t r) {
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", r);
        return r;
    };
    auto wrong = [&]() {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        return done(-2);
    };
    // No more than 16 records are delivered. They are cleared before the arguments are judged, so
    // a refused call leaves zeros in pColor and not the colours of an earlier page.
    const int32_t maxCount = std::min(lMaxCount, 16);
    if (maxCount > 0 && pColor) std::memset(pColor, 0, sizeof(BGPColorInfo) * static_cast<size_t>(maxCount));
    if (!pParam || !plCount || !pColor) return wrong();
    *plCount = 0;
    if (maxCount <= 0 || !pSrc || lXResolution <= 0 || lYResolution <= 0 || lDetectResolution < 50) return wrong();
    if (lBitsPerChannel != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || (lChannels == 3 && lChannelSeq == 5) || lXResolution < 50 || lYResolution < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support mode.\n");
        return done(-4);
    }
    const BGPParam p = *pParam;
    if (lWidth <= 0 || lHeight <= 0 || lBytesPerLine < static_cast<int64_t>(lChannels) * lWidth) return wrong();
    if (lUseMask && (!pMask || lMaskBytesPerLine < lWidth)) return wrong();
    if (!lUseMask && lForegroundOnly && p.byForegroundSensitivity > 20) return wrong();
    if (lForegroundOnly && (!pOutMask || lOutMaskBytesPerLine < lWidth)) return wrong();
    if (p.lMode < 3 || p.lMode > 8) return wrong();
    if (p.lMode >= 4 && (p.lColorDetectRange < 0 || p.lColorDetectRange > 255)) return wrong();
    if (p.lPerformanceMode < 0 || p.lPerformanceMode > 2 || p.lRegionSize100In2 < 0) return wrong();
    const size_t w = static_cast<size_t>(lWidth);
    // A foreground mask asked for is defined on every result from 0 up, so
    // that the caller need not clear it: a result that finds no foreground
    // leaves it empty.
    auto noForeground = [&](int32_t r) {
        if (lForegroundOnly && pOutMask)
            for (int32_t y = 0; y < lHeight; ++y)
                std::memset(pOutMask + static_cast<size_t>(y) * lOutMaskBytesPerLine, 0, w);
        return done(r);
    };
    if (TooSmall(lWidth, lHeight, lXResolution, lYResolution)) {
        QXLOG(QXLOG_L1, "Too small document.\n");
        return noForeground(2);
    }
    const int32_t level = bgpForegroundLevel(p.byForegroundSensitivity);
    // The braces make a temporary of the field, because std::max takes references and a member of
    // a packed block need not be aligned. A negative count means no erosion.
    const int32_t erosion = std::max(int32_t{p.lErosionIterations}, 0);

    const int32_t D = lDetectResolution;
    // Formed in 64 bits, since the checks give D a lower limit but no upper one.
    const int32_t dW = static_cast<int32_t>(static_cast<int64_t>(D) * lWidth / lXResolution);
    const int32_t dH = static_cast<int32_t>(static_cast<int64_t>(D) * lHeight / lYResolution);
    // Past the erosion the page-sized region of interest is read only at the
    // samples of the planes. Without debug output (whose dumps show it whole
    // and whose log follows each step) the colour test runs on those samples
    // alone, in the pass that takes their colours into the planes (the
    // labels are written straight at the planes' size); and when the region
    // is the foreground found here, not eroded,
    // it is found straight into the output mask, which holds a copy of it
    // until the labels are marked at the end.
    int32_t pos[4] = {0, 0, 0, 0};
    // The range limit and the channel lookup repeat conditions that bgpCheckImageCOI tests itself.
    // Where one of them does not hold, the full-page path is taken and that function reports the
    // error.
    const bool onSamples = qxThreadDebugLevel() == 0 && dW >= 1 && dH >= 1 && p.lColorDetectRange < 256 &&
                           bgpGetRGBChannelSequence(lChannels, lChannelSeq, pos) == 1;
    // Erosion must be off because it changes the region in place, while the output mask is to keep
    // the foreground as it was before erosion.
    const bool direct = onSamples && !lUseMask && lForegroundOnly && pOutMask && erosion == 0;
    MarginImage fore;
    // fore borrows the caller's mask here and its own block stays empty, so nothing of the
    // caller's is released at the end.
    if (direct) {
        fore.at = pOutMask;
        fore.stride = lOutMaskBytesPerLine;
    } else if (!fore.make(lWidth, lHeight)) {
        return done(MemoryFailure((w + 16) * (static_cast<size_t>(lHeight) + 16)));
    }
    auto copyMask = [&](const uint8_t *from, int32_t fromStride, uint8_t *to, int32_t toStride) {
        for (int32_t y = 0; y < lHeight; ++y)
            std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride, w);
    };
    int32_t r = 1;
    // The region is the caller's mask, the whole page or the foreground found here. With
    // lForegroundOnly the output mask takes the region before erosion and the colour test, so
    // these two narrow the samples whose colours are counted but not the pixels that are labelled
    // at the end.
    if (lUseMask) {
        copyMask(pMask, lMaskBytesPerLine, fore.at, fore.stride);
        if (lForegroundOnly) copyMask(fore.at, fore.stride, pOutMask, lOutMaskBytesPerLine);
    } else if (!lForegroundOnly) {
        for (int32_t y = 0; y < lHeight; ++y) std::memset(fore.at + static_cast<size_t>(y) * fore.stride, 255, w);
    } else {
        if (p.lPerformanceMode == 0) {
            QXLOG(QXLOG_L4, "bgpExtractForegroundDT\n");
            const int32_t dtLevel = std::min(level, 100);
            if (lXResolution == lYResolution) {
                r = bgpExtractForegroundDT(pSrc, fore.at, 8, lChannels, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                                           lXResolution, lYResolution, lWidth, lHeight, fore.stride, lXResolution,
                                           lYResolution, 0, 255, dtLevel, 127);
            } else {
                // Square pixels at the smaller resolution for the threshold engine.
                const int32_t res = std::min(lXResolution, lYResolution);
                // Both axes go to the smaller resolution: 1700 x 1100 pixels at 200 x 100 dpi
                // become 850 x 1100 at 100 dpi. The mask is still requested at page size, so the
                // later steps see no difference.
                const int32_t cw = static_cast<int32_t>(static_cast<int64_t>(lWidth) * res / lXResolution);
                const int32_t chh = static_cast<int32_t>(static_cast<int64_t>(lHeight) * res / lYResolution);
                const int32_t outCh = lChannels == 1 ? 1 : 3;
                auto bytes = qxMulSize(static_cast<size_t>(cw) * outCh, static_cast<size_t>(chh));
                QXBlock copy(bytes);
                if (!bytes || !copy.ok()) return done(MemoryFailure(bytes.value_or(0)));
                r = bgpScaleRGB(pSrc, copy.get(), 8, lChannels, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                                lXResolution, lYResolution, outCh, outCh == 1 ? 0 : 1, cw, chh, cw * outCh, res, 1);
                if (r > 0)
                    r = bgpExtractForegroundDT(copy.get(), fore.at, 8, outCh, outCh == 1 ? 0 : 1, cw, chh, cw * outCh,
                                               res, res, lWidth, lHeight, fore.stride, lXResolution, lYResolution, 0,
                                               255, dtLevel, 127);
            }
        } else {
            // Performance mode 1 uses byThreshold as given. Mode 2 searches the page for a
            // threshold and keeps byThreshold if none is found; a search that fails leaves r at 0
            // or below, which skips bgpThreshold and is dealt with after both branches.
            uint8_t threshold = p.byThreshold;
            if (p.lPerformanceMode == 2) {
                const PeakBounds b = PipelineBounds(p.lHasColorCorrection);
                int32_t found = 0;
                uint8_t t = p.byThreshold;
                r = bgpDetectDocThreshold(p.lMode == 8 ? 1 : 0, p.lColorDetectRange, pSrc, 8, lChannels, lChannelSeq,
                                          lWidth, lHeight, lBytesPerLine, lXResolution, lYResolution, 100, 0.2,
                                          p.byThreshold, b.highest, b.lowest, b.edge1, b.edge2, &found, &t);
                if (r > 0 && found) threshold = t;
            }
            if (r > 0) {
                QXLOG(QXLOG_L4, "bgpThreshold\n");
                r = bgpThreshold(pSrc, fore.at, 8, lChannels, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                                 lXResolution, lYResolution, lWidth, lHeight, fore.stride, lXResolution, lYResolution,
                                 0, 255, threshold);
            }
        }
        // 0 counts as a result with a defined mask, so the mask is cleared before leaving; a
        // negative result makes no such promise.
        if (r == 0) return noForeground(r);
        if (r < 0) return done(r);
        if (pOutMask && !direct) copyMask(fore.at, fore.stride, pOutMask, lOutMaskBytesPerLine);
    }
    DebugSaveImage(5, fore.at, lWidth, lHeight, fore.stride, 2, lXResolution, lYResolution, "QXBGP_A_ForeROI.tif");
    QXLOG(QXLOG_L4, "bgpPatternErosion\n");
    // Runs in place. With no iterations it returns after its checks and leaves the region
    // unchanged, which also holds for the borrowed output mask.
    r = bgpPatternErosion(fore.at, fore.at, lWidth, lHeight, fore.stride, fore.stride, 0, 255, erosion);
    if (r <= 0) return done(r);
    DebugSaveImage(5, fore.at, lWidth, lHeight, fore.stride, 2, lXResolution, lYResolution, "QXBGP_B_EroseForeROI.tif");

    QXLOG(QXLOG_L4, "bgpCheckImageCOI\n");
    if (!onSamples) {
        r = bgpCheckImageCOI(pSrc, fore.at, 8, lChannels, lChannelSeq, lWidth, lHeight, lBytesPerLine, lWidth, lHeight,
                             fore.stride, p.lMode, 0, 255, p.lColorDetectRange);
        if (r <= 0) return done(r);
        DebugSaveImage(5, fore.at, lWidth, lHeight, fore.stride, 2, lXResolution, lYResolution,
                       "QXBGP_B_ForeROI_AfterCheckCOI.tif");
    }

    // Every sample of the seven planes is written below (colours, labels,
    // L/C1/C2, or the copies of a gray page) before any is read: only the
    // margins, which the blur reads, are cleared.
    MarginImage planes[7];
    for (auto &pl : planes)
        if (!pl.make(dW, dH, 1, 16, true))
            return done(MemoryFailure((static_cast<size_t>(dW) + 16) * (static_cast<size_t>(dH) + 16)));
    uint8_t *rgb[3] = {planes[0].at, planes[1].at, planes[2].at};
    uint8_t *lcc[3] = {planes[3].at, planes[4].at, planes[5].at};
    uint8_t *roi = planes[6].at;
    // The seven planes have the same size and margin, so one stride serves them all.
    const int32_t ps = planes[0].stride;
    int32_t samples = 0;
    if (onSamples) {
        // The colour test on the samples alone, in the pass that takes their
        // colours into the planes: the page is read once at the samples.
        const int32_t mode = p.lMode >= 3 && p.lMode <= 8 ? p.lMode : 3;
        r = bgpSampleRegionToRGBLCC(pSrc, fore.at, fore.stride, mode, p.lColorDetectRange, rgb, lcc, roi, &samples,
                                    lChannels, lChannelSeq, lWidth, lHeight, lBytesPerLine, lXResolution, lYResolution,
                                    dW, dH, ps, D, 2, 1, 80);
    } else {
        QXLOG(QXLOG_L4, "bgpScaleToRGBLCC\n");
        r = bgpScaleToRGBLCC(pSrc, fore.at, rgb, lcc, roi, &samples, 8, lChannels, lChannelSeq, lWidth, lHeight,
                             lBytesPerLine, lXResolution, lYResolution, lWidth, lHeight, fore.stride, lXResolution,
                             lYResolution, dW, dH, ps, ps, D, 0, 0, 2, 1, 80);
    }
    if (r <= 0) return done(r);
    const float areaShare = static_cast<float>(samples) / (static_cast<float>(dW) * static_cast<float>(dH));
    // The smallest area shrinks with the share of the plane that belongs to the region: D = 100,
    // lRegionSize100In2 = 50 and a share of 0.25 give 0.25 * 5000 = 1250 samples. A region size of
    // 0, which bgpColorDetection passes, gives 0 and is raised to 1.
    int32_t minArea = static_cast<int32_t>(
        areaShare * (static_cast<float>(D) * static_cast<float>(p.lRegionSize100In2) * static_cast<float>(D) / 100.0f) +
        0.5f);
    if (minArea <= 0) minArea = 1;
    const char *names[7] = {"QXBGP_C_RGBImage0.tif", "QXBGP_C_RGBImage1.tif", "QXBGP_C_RGBImage2.tif",
                            "QXBGP_C_LCCImage0.tif", "QXBGP_C_LCCImage1.tif", "QXBGP_C_LCCImage2.tif",
                            "QXBGP_C_BGROI.tif"};
    for (int i = 0; i < 7; ++i) DebugSaveImage(7, planes[i].at, dW, dH, ps, 2, D, D, names[i]);

    QXLOG(QXLOG_L4, "bgpColorDetect\n");
    // Filled by position, so the values must follow the order of the struct's fields.
    BGPColorDetectSettings s{D, 1, 0.0025, 0.0005, minArea, 100, maxCount, maxCount, 8, 4, 1.0f, 16,
                             {32, 16, 16}, {8, 6, 6}, 20, 4, 6, 2};
    // Sixteen colours need 17 entries, because bgpSetColor reads the list from entry 1.
    BGPColorInfo records[17];
    std::memset(records, 0, sizeof records);
    int32_t count = 0;
    r = bgpColorDetect(rgb, lcc, roi, lChannels == 1 ? 1 : 3, dW, dH, ps, ps, s, &count, records, &samples);
    if (r <= 0) return done(r);
    DebugSaveImage(5, roi, dW, dH, ps, 2, D, D, "QXBGP_D_BGROI.tif");
    QXLOG(QXLOG_L4, "bgpSetColor\n");
    r = bgpSetColor(count, plCount, maxCount, records, pColor);
    if (r <= 0) return done(r);
    if (lForegroundOnly && pOutMask) {
        QXLOG(QXLOG_L4, "bgpMarkROIColor\n");
        // count only tells whether there are labels at all. Each nonzero label in roi is written,
        // even that of a record that bgpSetColor left out.
        r = bgpMarkROIColor(count, roi, dW, dH, ps, D, pOutMask, lWidth, lHeight, lOutMaskBytesPerLine, lXResolution,
                            lYResolution);
        if (r <= 0) return done(r);
        DebugSaveImage(5, pOutMask, lWidth, lHeight, lOutMaskBytesPerLine, 2, lXResolution, lYResolution,
                       "QXBGP_E_MaskROI.tif");
    }
    return done(r);
}

/* ---- Background-removal pipeline ----------------------------------------------- */

int32_t bgpSetPaddingColor(int32_t lMode, int32_t lDoRemoveAll, int32_t lDropDark, int32_t lAdjustBrightness,
                           int32_t lPadWithBG, const int32_t *pFill, int32_t *plCount, BGPColorInfo *pColors,
                           int32_t *plBackgroundThreshold, uint8_t *pBGROI, int32_t lWidth, int32_t lHeight,
                           int32_t lBytesPerLine, int32_t lLargestGroupCount, const int32_t *pCoverage,
                           const int32_t *pSteps) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pFill || !plCount || !pColors || !pBGROI || !pCoverage || !pSteps || lWidth < 1 || lHeight < 1 ||
        lBytesPerLine < lWidth) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    // The order of the steps below matters: dark records leave first, so the group sums and the
    // choice of the largest group see only what is left. Records sit in entries 1 to 16, which
    // asks for an array of 17. With no record the call succeeds and changes nothing.
    int32_t count = std::min(*plCount, 16);
    int32_t threshold = plBackgroundThreshold ? *plBackgroundThreshold : 0;
    if (count < 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    // A group is light if one of its records has an L of 64 or more. A record of L 40 therefore
    // stays when its group also holds one of L 90, and goes when it stands alone.
    auto light = [&](int32_t group) {
        for (int32_t k = 1; k <= count; ++k)
            if (pColors[k].lColorIndex == group && pColors[k].LCC[0] >= 64) return true;
        return false;
    };
    // Dark records without a light partner in their group leave the list.
    if (lDropDark && lMode == 1) {
        for (int32_t k = 1; k <= count;) {
            if (pColors[k].LCC[0] >= 64 || light(pColors[k].lColorIndex)) {
                ++k;
                continue;
            }
            // lIndex is the link between a record and its pixels, so the label is replaced in the
            // plane before the record is overwritten. 255 is also what the relabelling of mode 1
            // gives to labels it drops.
            const uint8_t label = static_cast<uint8_t>(pColors[k].lIndex);
            const int32_t r = bgpMaskFillValue(pBGROI, pBGROI, lWidth, lHeight, lBytesPerLine, lBytesPerLine, label, 255);
            if (r <= 0) {
                QXLOG(QXLOG_L1, "Error!! bgpMaskFillValue() failed!!\n");
                *plCount = count;
                return r;
            }
            // The records behind close the gap. k is not advanced, so the next round judges the
            // record that has moved into this place.
            for (int32_t j = k; j < count; ++j) pColors[j] = pColors[j + 1];
            --count;
        }
    }
    int32_t sums[17] = {};
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t g = pColors[k].lColorIndex;
        if (g >= 1 && g <= 16) sums[g] += pColors[k].lRegionSizeRatio;
    }
    int32_t bestGroup = 0;
    // The group with the largest total wins, and the lower number wins a tie. In mode 2 with
    // lDropDark a group without a light record cannot win, and if no group is light bestGroup
    // stays 0.
    for (int32_t g = 1; g <= 16; ++g) {
        if (lMode == 2 && lDropDark && !light(g)) continue;
        if (bestGroup == 0 || sums[g] > sums[bestGroup]) bestGroup = g;
    }
    const int32_t fill[3] = {pFill[0], pFill[1], pFill[2]};
    if (lMode == 1 && lDoRemoveAll != 0) {
        // Remove-all gives each record one and the same colour: the fill colour, or with
        // lPadWithBG that of the first record in the largest group. It returns before the
        // brightness and threshold steps, and it renames no labels.
        int32_t pad[3] = {fill[0], fill[1], fill[2]};
        if (lPadWithBG)
            for (int32_t k = 1; k <= count; ++k)
                if (pColors[k].lColorIndex == bestGroup) {
                    std::copy(pColors[k].RGB, pColors[k].RGB + 3, pad);
                    break;
                }
        for (int32_t k = 1; k <= count; ++k) std::copy(pad, pad + 3, pColors[k].RGB);
        *plCount = count;
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    // Makes light records lighter and dark ones darker, cut to whole numbers: with L at 169 or
    // more, 190 becomes 199 and 250 stops at 255; with L below 80, 50 becomes 47. Records in
    // between keep their colour.
    if (lAdjustBrightness)
        for (int32_t k = 1; k <= count; ++k) {
            BGPColorInfo &c = pColors[k];
            if (c.lRegionSizeRatio < 0) continue;
            if (c.LCC[0] >= 169)
                for (int i = 0; i < 3; ++i) c.RGB[i] = std::min(255, static_cast<int32_t>(c.RGB[i] * 1.05));
            else if (c.LCC[0] < 80)
                for (int i = 0; i < 3; ++i) c.RGB[i] = std::max(0, static_cast<int32_t>(c.RGB[i] * 0.95));
        }
    // The threshold moves only if no more than lLargestGroupCount groups are left. With the limits
    // 90 and 80 and the steps -4, -2 and 0 that QXBGPBackgroundProcessing passes, a threshold of
    // 12 becomes 8 for a single group with a total of 95, 10 for a total of 85, and stays for 60.
    if (plBackgroundThreshold) {
        int32_t groups = 0, total = 0;
        for (int32_t g = 1; g <= count; ++g)
            if (sums[g] > 0) {
                ++groups;
                total += sums[g];
            }
        if (groups <= lLargestGroupCount)
            threshold += total > pCoverage[0] ? pSteps[0] : (total > pCoverage[1] ? pSteps[1] : pSteps[2]);
    }
    if (lMode == 1) {
        // A table renames the labels in one pass over the plane; renaming them one after another
        // could hit a label that has just got its new value. Labels 1, 2 and 3 in groups 1, 2 and
        // 1, with group 1 the largest, turn into 1, 255 and 2. A value that no record names maps
        // to itself.
        uint8_t relabel[256];
        for (int v = 0; v < 256; ++v) relabel[v] = static_cast<uint8_t>(v);
        int32_t kept = 0;
        for (int32_t k = 1; k <= count; ++k) {
            const uint8_t old = static_cast<uint8_t>(pColors[k].lIndex);
            if (pColors[k].lColorIndex != bestGroup) {
                relabel[old] = 255;
                continue;
            }
            // kept never exceeds k, so storing at pColors[kept] overwrites only records that have
            // already been handled.
            BGPColorInfo c = pColors[k];
            ++kept;
            relabel[old] = static_cast<uint8_t>(kept);
            c.lIndex = kept;
            c.lColorIndex = 1;
            std::copy(fill, fill + 3, c.RGB);
            pColors[kept] = c;
        }
        for (int32_t y = 0; y < lHeight; ++y) {
            uint8_t *row = pBGROI + static_cast<size_t>(y) * lBytesPerLine;
            for (int32_t x = 0; x < lWidth; ++x) row[x] = relabel[row[x]];
        }
        count = kept;
    } else if (lMode == 2) {
        // Only the largest group takes the fill colour; the others keep their own, and the labels
        // stay as they are.
        for (int32_t k = 1; k <= count; ++k)
            if (pColors[k].lColorIndex == bestGroup) std::copy(fill, fill + 3, pColors[k].RGB);
    }
    *plCount = count;
    if (plBackgroundThreshold) *plBackgroundThreshold = threshold;
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// pDst gets a copy of the page before the analysis starts, so a page that ends early, because it
// is too small or shows no background colour, still leaves a complete image there. pDst may equal
// pSrc. Mode 0 works with the colours found in the page, mode 1 puts the fill colour in place of
// the largest background group and drops the other groups, and mode 2 fills that group but keeps
// the others; lDoRemoveAll in mode 1 gives all groups one colour.
int32_t QXBGPBackgroundProcessing(const BGPParam *pParam, const uint8_t *pSrc, uint8_t *pDst,
                                  int32_t lBitsPerChannel, int32_t lChannels, int32_t lChannelSeq, int32_t lWidth,
                                  int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                                  int32_t lXRes, int32_t lYRes) {
    QXLOG(QXLOG_L3, "In\n");
    const char *const fn = __func__;
    auto done = [&](int32_t r) {
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", r);
        return r;
    };
    auto wrong = [&]() {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        return done(-2);
    };
    if (!pParam || !pSrc || !pDst || lXRes <= 0 || lYRes <= 0) return wrong();
    if (lBitsPerChannel != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || (lChannels == 3 && lChannelSeq == 5) || lXRes < 50 || lYRes < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support mode.\n");
        return done(-4);
    }
    const BGPParam p = *pParam;
    const int64_t rowBytes = static_cast<int64_t>(lChannels) * lWidth;
    if (lWidth <= 0 || lHeight <= 0 || lSrcBytesPerLine < rowBytes || lDstBytesPerLine < rowBytes) return wrong();
    if (p.byForegroundSensitivity > 20 || p.byBackgroundSensitivity > 20) return wrong();
    if (p.lMode < 0 || p.lMode > 2) return wrong();
    // The parameter block is packed: its fill colour is read into an aligned copy.
    const int32_t fillColor[3] = {p.lFillColor[0], p.lFillColor[1], p.lFillColor[2]};
    if (p.lMode != 0)
        for (int32_t v : fillColor)
            if (v < 0 || v > 255) return wrong();
    if ((p.lMode == 0 || p.lMode == 2) && (p.lDoRemoveAll != 0 || p.lPadWithBG != 0)) return wrong();
    if (p.lPerformanceMode < 0 || p.lPerformanceMode > 2 || p.lRegionSize100In2 < 50) return wrong();

    const size_t w = static_cast<size_t>(lWidth), h = static_cast<size_t>(lHeight);
    if (pSrc != pDst)
        for (size_t y = 0; y < h; ++y)
            std::memmove(pDst + y * lDstBytesPerLine, pSrc + y * lSrcBytesPerLine, static_cast<size_t>(rowBytes));
    if (TooSmall(lWidth, lHeight, lXRes, lYRes)) {
        QXLOG(QXLOG_L1, "Too small document.\n");
        return done(2);
    }
    const int32_t level = bgpForegroundLevel(p.byForegroundSensitivity);
    // Sensitivity 0 to 20 becomes a threshold of 0 to 25, rounded down: 10 gives 250 / 20 = 12.
    // bgpSetPaddingColor may still lower it.
    int32_t bgThreshold = 25 * p.byBackgroundSensitivity / 20;

    // In place, the page is read from a packed copy.
    QXBlock packed;
    const uint8_t *src = pSrc;
    int32_t srcStride = lSrcBytesPerLine;
    // The last stage is given both src and pDst, so an in-place call needs the original pixels
    // elsewhere. The copy drops the row padding, which is why srcStride has to change along with
    // src.
    if (pSrc == pDst) {
        auto bytes = qxMulSize(static_cast<size_t>(rowBytes), h);
        if (bytes) packed = QXBlock(*bytes);
        if (!packed.ok()) return done(MemoryFailure(bytes.value_or(0)));
        for (size_t y = 0; y < h; ++y)
            std::memcpy(packed.get() + y * rowBytes, pSrc + y * lSrcBytesPerLine, static_cast<size_t>(rowBytes));
        src = packed.get();
        srcStride = static_cast<int32_t>(rowBytes);
    }

    const bool removeAll = p.lMode == 1 && p.lDoRemoveAll == 2;
    // The full remove-all works at the page's own X resolution, the snap at 150 dpi, where a width
    // of 2550 at 300 dpi becomes 1275. lDoRemoveAll 1 takes the snap too, with records that
    // bgpSetPaddingColor has all set to one colour.
    const int32_t R = removeAll ? lXRes : 150;
    const int32_t rW = static_cast<int32_t>(static_cast<int64_t>(lWidth) * R / lXRes);
    const int32_t rH = static_cast<int32_t>(static_cast<int64_t>(lHeight) * R / lYRes);
    const int32_t planes = lChannels == 1 ? 1 : 3;
    const int32_t planeSeq = planes == 1 ? 0 : 1;
    MarginImage reduced, fore;
    // Performance mode 0 asks for no margin, so the reduced page then has contiguous rows of rW *
    // planes bytes.
    if (!reduced.make(rW, rH, planes, p.lPerformanceMode != 0 ? 16 : 0))
        return done(MemoryFailure((static_cast<size_t>(rW) + 16) * planes * (static_cast<size_t>(rH) + 16)));
    if (!fore.make(lWidth, lHeight)) return done(MemoryFailure((w + 16) * (h + 16)));

    // Stage A: the reduced page and the foreground mask (0 foreground, 255 background).
    int32_t r = bgpScaleRGB(src, reduced.at, 8, lChannels, lChannelSeq, lWidth, lHeight, srcStride, lXRes, lYRes,
                            planes, planeSeq, rW, rH, reduced.stride, R, p.lDisableHatchRemoval ? 1 : 0);
    if (r <= 0) return done(r);
    DebugSaveImage(5, reduced.at, rW, rH, reduced.stride, planes == 1 ? 2 : 4, R, R, "QXBGP_A_pForeImage.tif");
    if (p.lPerformanceMode == 0) {
        QXLOG(QXLOG_L4, "bgpExtractForegroundDT\n");
        const int32_t dtLevel = std::min(level, 100);
        // With hatch removal on, the foreground is extracted from the reduced page, otherwise from
        // the full one; the mask has page size either way. The arguments 255 and 0 are in the
        // reverse order of QXBGPColorDetection, because background is 255 here.
        if (p.lDisableHatchRemoval)
            r = bgpExtractForegroundDT(src, fore.at, 8, lChannels, lChannelSeq, lWidth, lHeight, srcStride, lXRes,
                                       lYRes, lWidth, lHeight, fore.stride, lXRes, lYRes, 255, 0, dtLevel, 127);
        else
            r = bgpExtractForegroundDT(reduced.at, fore.at, 8, planes, planeSeq, rW, rH, reduced.stride, R, R, lWidth,
                                       lHeight, fore.stride, lXRes, lYRes, 255, 0, dtLevel, 127);
    } else {
        // The threshold is chosen as in QXBGPColorDetection, except that the search uses the full
        // histogram with no fixed range.
        uint8_t threshold = p.byThreshold;
        if (p.lPerformanceMode == 2) {
            const PeakBounds b = PipelineBounds(p.lHasColorCorrection);
            int32_t found = 0;
            uint8_t t = p.byThreshold;
            r = bgpDetectDocThreshold(0, 0, src, 8, lChannels, lChannelSeq, lWidth, lHeight, srcStride, lXRes, lYRes,
                                      100, 0.2, p.byThreshold, b.highest, b.lowest, b.edge1, b.edge2, &found, &t);
            if (r > 0 && found) threshold = t;
        }
        if (r > 0) {
            QXLOG(QXLOG_L4, "bgpThreshold\n");
            r = bgpThreshold(src, fore.at, 8, lChannels, lChannelSeq, lWidth, lHeight, srcStride, lXRes, lYRes, lWidth,
                             lHeight, fore.stride, lXRes, lYRes, 255, 0, threshold);
        }
    }
    // Serves both branches. A result of 0 ends the call here as well, with the copied page as
    // output.
    if (r <= 0) return done(r);
    DebugSaveImage(5, fore.at, lWidth, lHeight, fore.stride, 2, lXRes, lYRes, "QXBGP_A_ForeROI.tif");

    // Stage C: 50-dpi planes of the background and its colours.
    const int32_t W50 = static_cast<int32_t>(50 * static_cast<int64_t>(lWidth) / lXRes);
    const int32_t H50 = static_cast<int32_t>(50 * static_cast<int64_t>(lHeight) / lYRes);
    MarginImage planes50[7];
    for (auto &pl : planes50)
        if (!pl.make(W50, H50)) return done(MemoryFailure((static_cast<size_t>(W50) + 16) * (static_cast<size_t>(H50) + 16)));
    uint8_t *rgb[3] = {planes50[0].at, planes50[1].at, planes50[2].at};
    uint8_t *lcc[3] = {planes50[3].at, planes50[4].at, planes50[5].at};
    uint8_t *roi = planes50[6].at;
    const int32_t ps = planes50[0].stride;
    QXLOG(QXLOG_L4, "bgpScaleToRGBLCC\n");
    // bgpColorDetect sets the count, bgpSetPaddingColor then rewrites the count and the threshold,
    // and the snap reads both from here.
    int32_t result[3] = {0, bgThreshold, 0};  // colours, background threshold, samples
    r = bgpScaleToRGBLCC(reduced.at, fore.at, rgb, lcc, roi, &result[2], 8, planes, planeSeq, rW, rH, reduced.stride, R,
                         R, lWidth, lHeight, fore.stride, lXRes, lYRes, W50, H50, ps, ps, 50, 1, 1, 2, 1, 80);
    if (r <= 0) return done(r);
    const char *names[7] = {"QXBGP_C_RGBImage0.tif", "QXBGP_C_RGBImage1.tif", "QXBGP_C_RGBImage2.tif",
                            "QXBGP_C_LCCImage0.tif", "QXBGP_C_LCCImage1.tif", "QXBGP_C_LCCImage2.tif",
                            "QXBGP_C_BGROI.tif"};
    for (int i = 0; i < 7; ++i) DebugSaveImage(7, planes50[i].at, W50, H50, ps, 2, 50, 50, names[i]);
    QXLOG(QXLOG_L4, "bgpColorDetect\n");
    // 88 per cent of the requested size, counted in 50-dpi samples: 100 gives 88 * 25 = 2200.
    // Since sizes below 50 have been refused, the result is never less than 1100.
    const int32_t minArea = static_cast<int32_t>(p.lRegionSize100In2 * 0.88 * 50 * 50 / 100);
    // A higher sensitivity gives a smaller scale: 20 gives 86, 10 gives 14 + 86 = 100 and 0 gives
    // 28 + 86 = 114. QXBGPColorDetection passes a fixed 100 in this place, which matches
    // sensitivity 10.
    const int32_t rangeScale = static_cast<int32_t>((20 - p.byBackgroundSensitivity) * 1.4 + 0.5) + 86;
    const BGPColorDetectSettings s{50, 5, 0.05, 0.01, minArea, rangeScale, 4, 6, 8, 4, 1.0f, 16,
                                   {32, 16, 16}, {8, 6, 6}, 20, 4, 6, 2};
    BGPColorInfo records[17];
    std::memset(records, 0, sizeof records);
    r = bgpColorDetect(rgb, lcc, roi, planes, W50, H50, ps, ps, s, &result[0], records, &result[2]);
    if (r <= 0) return done(r);
    DebugSaveImage(5, roi, W50, H50, ps, 2, 50, 50, "QXBGP_C_BGROI.tif");
    // Without a background colour there is nothing to snap to; the copied page stays as the output
    // and the call ends with a positive result.
    if (result[0] < 1) return done(r);
    // Frees the six colour planes before the page-sized work, so rgb and lcc must not be used from
    // here on. The seventh plane stays, because roi points into it and is read until the end.
    for (int i = 0; i < 6; ++i) planes50[i].block = QXBlock();

    // Stage D: target colours; foreground and labels grow by one pixel.
    QXLOG(QXLOG_L4, "bgpSetPaddingColor\n");
    static constexpr int32_t kCoverage[3] = {90, 80, 0}, kSteps[3] = {-4, -2, 0};
    r = bgpSetPaddingColor(p.lMode, p.lDoRemoveAll, 1, 1, p.lPadWithBG, fillColor, &result[0], records, &result[1],
                           roi, W50, H50, ps, 1, kCoverage, kSteps);
    if (r <= 0) return done(r);
    QXLOG(QXLOG_L4, "bgpMaskDilation\n");
    if ((r = bgpMaskDilation(fore.at, lWidth, lHeight, fore.stride, 0)) <= 0) return done(r);
    DebugSaveImage(5, fore.at, lWidth, lHeight, fore.stride, 2, lXRes, lYRes, "QXBGP_D_ForeROI.tif");
    QXLOG(QXLOG_L4, "bgpMaskDilation\n");
    if ((r = bgpMaskDilation(roi, W50, H50, ps, 0)) <= 0) return done(r);
    DebugSaveImage(5, roi, W50, H50, ps, 2, 50, 50, "QXBGP_D_BGROI_Dilate.tif");

    // Stage E.
    BGPSnapImages im{};
    // im only borrows its images: the reduced page, the mask, the label plane and, in place, the
    // packed source live in blocks of this function that must outlast the last stage. Each image
    // brings its own size, stride and resolution, and these have to change together.
    im.pSrc = src;
    im.pDst = pDst;
    im.lBitsPerChannel = 8;
    im.lChannels = lChannels;
    im.lChannelSeq = lChannelSeq;
    im.lWidth = lWidth;
    im.lHeight = lHeight;
    im.lSrcBytesPerLine = srcStride;
    im.lDstBytesPerLine = lDstBytesPerLine;
    im.lXRes = lXRes;
    im.lYRes = lYRes;
    im.pReduced = reduced.at;
    im.lReducedChannels = planes;
    im.lReducedSeq = planeSeq;
    im.lReducedWidth = rW;
    im.lReducedHeight = rH;
    im.lReducedBytesPerLine = reduced.stride;
    im.lReducedRes = R;
    im.pForeROI = fore.at;
    im.lForeWidth = lWidth;
    im.lForeHeight = lHeight;
    im.lForeBytesPerLine = fore.stride;
    im.lForeXRes = lXRes;
    im.lForeYRes = lYRes;
    im.pBGROI = roi;
    im.lROIWidth = W50;
    im.lROIHeight = H50;
    im.lROIBytesPerLine = ps;
    im.lROIRes = 50;
    if (removeAll) {
        int32_t fill[3] = {fillColor[0], fillColor[1], fillColor[2]};
        // On this path bgpSetPaddingColor has given all records the same colour, so the first one
        // stands for them. It may also have dropped every record as dark, and then the fill colour
        // is used.
        if (p.lPadWithBG && result[0] >= 1) std::copy(records[1].RGB, records[1].RGB + 3, fill);
        QXLOG(QXLOG_L4, "bgpRemoveAllRegion\n");
        r = bgpRemoveAllRegion(fill, im);
    } else {
        QXLOG(QXLOG_L4, "bgpColorSnap\n");
        static constexpr int32_t kInside[3] = {16, 4, 4}, kBorder[3] = {24, 4, 4};
        // Takes the records, their count and the threshold as bgpSetPaddingColor left them, so
        // that step has to come first.
        r = bgpColorSnap(result[0], records, im, 0.8f, 6, 2, result[1], kInside, kBorder, 64, 6);
    }
    return done(r);
}
