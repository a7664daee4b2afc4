/*
 * DTDocumentType_Tranquell.cpp - the model-specific document type: a photo
 * is told by the band 0.1 inch wide along the four page edges, whose
 * luminance histogram (dtCheckPhoto) shows either a dominant tone darker
 * than the photo threshold or tones spread too widely for plain paper.
 */
#include <cmath>
#include <cstdint>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "recognition/DTDocumentTypeLib.h"
#include "recognition/RCGLib.h"

// Tells a photo from the tones of a frame along the page edges, without looking at the interior.
// The entry function checks its arguments with the shared helpers, fills a 256-level histogram
// from the frame and passes it with its pixel count to dtCheckPhoto, which finds the dominant tone
// and tests how dark and how concentrated it is. The count must match the histogram, because the
// concentration is a share of it. The answer is photo (2) or nothing (0); text and mixed are not
// told apart here.
static constexpr const char kLogSource[] = "DTDocumentType_Tranquell";

namespace {

constexpr int32_t kLogArgs = QXLOG_L2;
constexpr int32_t kLogDecision = QXLOG_L3;

// Halves move away from zero: 127.5 gives 128 and -2.5 gives -3.
int64_t RoundHalfAway(double v) { return static_cast<int64_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

int32_t dtCheckPhoto(const uint64_t *pulHist, int64_t lHistBins, uint64_t ulCount, int64_t lPhotoThreshold,
                     int32_t *pnIsPhoto, int64_t *plStatus) {
    QXLOG(kLogArgs, "In\n");
    QXLOG(kLogArgs, "In: pulHist=%p\n", static_cast<const void *>(pulHist));
    QXLOG(kLogArgs, "In: lHistBins=%d\n", static_cast<int>(lHistBins));
    QXLOG(kLogArgs, "In: ulCount=%d\n", static_cast<int>(ulCount));
    QXLOG(kLogArgs, "In: lPhotoThreshold=%d\n", static_cast<int>(lPhotoThreshold));
    QXLOG(kLogArgs, "In: pnIsPhoto=%p\n", static_cast<void *>(pnIsPhoto));
    QXLOG(kLogArgs, "In: plStatus=%p\n", static_cast<void *>(plStatus));
    // Every return of the function passes through here, so the outputs that are not null are set
    // on failure as well.
    auto out = [&](int32_t photo, int64_t status, int32_t msg) {
        if (pnIsPhoto) *pnIsPhoto = photo;
        if (plStatus) *plStatus = status;
        QXLOG(kLogDecision, "Out: pnIsPhoto[0]=%d\n", photo);
        QXLOG(kLogDecision, "Out: plStatus[0]=%d\n", static_cast<int>(status));
        QXLOG(kLogDecision, "MSGOut: %d\n", msg);
        return msg;
    };
    if (pulHist == nullptr || lHistBins != 256) return out(0, QS_BADPOINTER, ERR_BADVALUE);
    // Otsu's threshold: the first level whose between-class variance beats
    // every earlier one.
    double N = 0, S = 0;
    for (int i = 0; i < 256; ++i) {
        N += static_cast<double>(pulHist[i]);
        S += static_cast<double>(i) * static_cast<double>(pulHist[i]);
    }
    // c0 and s0 grow with t, so the lower class is levels 0 to t and the upper class is the rest
    // of the totals N and S.
    double best = 0, mu0 = 0, mu1 = 0, c0 = 0, s0 = 0;
    int T = 0;
    for (int t = 0; t < 256; ++t) {
        c0 += static_cast<double>(pulHist[t]);
        s0 += static_cast<double>(t) * static_cast<double>(pulHist[t]);
        // Nothing lies at or below t yet, and the lower mean would be 0 / 0.
        if (c0 == 0) continue;
        const double c1 = N - c0;
        // From the highest occupied level on, the upper class is empty and stays empty, so no
        // later t can win.
        if (c1 == 0) break;
        const double m0 = s0 / c0, m1 = (S - s0) / c1;
        const double sigma = (c0 / N) * (c1 / N) * (m1 - m0) * (m1 - m0);
        // With 100 pixels at level 50 and 300 at 200, sigma is 4218.75 for every t from 50 to 199.
        // The strict comparison keeps the first, so T = 50 with means 50 and 200.
        if (sigma > best) {
            best = sigma;
            T = t;
            mu0 = m0;
            mu1 = m1;
        }
    }
    // A border of one level leaves no threshold: both classes are that level
    // (kept at 0 they would make a white border a dark photo).
    if (best == 0 && N > 0) {
        // For an all-white frame this gives means and T of 255; the window around 255 then holds
        // every pixel and the page is no photo.
        mu0 = mu1 = S / N;
        T = static_cast<int>(mu0);
    }
    const int64_t m0 = RoundHalfAway(mu0), m1 = RoundHalfAway(mu1);
    // The rounded means serve as indices into the histogram below, so they must lie within 0 to
    // 255.
    if (m0 >= 256 || m1 >= 256 || m0 < 0 || m1 < 0) {
        QXLOG(QXLOG_L1, "Warning!! Wrong pixel range, function returns.\n");
        return out(0, 0, 0);
    }
    uint32_t lower = 0, upper = 0;
    for (int i = 0; i < 256; ++i) (i < T ? lower : upper) += static_cast<uint32_t>(pulHist[i]);
    // Starts from the mean of the fuller part, the upper one on a tie.
    int P = static_cast<int>(upper < lower ? m0 : m1);
    // D keeps the starting level, so the direction is chosen once, to the right if both neighbours
    // are fuller. P then climbs while the next level is strictly fuller and halts at T, which
    // keeps it out of the other class. Counts of 20, 40 and 30 at levels 199 to 201 move a start
    // at 199 to 200.
    const int D = P;
    if (D < 255 && pulHist[D] < pulHist[D + 1]) {
        while (P != T && P < 255 && pulHist[P + 1] > pulHist[P]) ++P;
    } else if (D > 0 && pulHist[D - 1] > pulHist[D]) {
        while (P != T && P > 0 && pulHist[P - 1] > pulHist[P]) --P;
    }
    int32_t photo = 0;
    // A threshold of 0 switches this darkness test off, since P is never negative.
    if (P < lPhotoThreshold) {
        photo = 1;
    } else {
        // Counts the 31 levels around the peak, fewer at the ends of the range. With 1000 pixels
        // and a peak at 230, levels 215 to 245 must hold at least 680, or the tones are too spread
        // for paper.
        uint32_t window = 0;
        for (int i = std::max(0, P - 15); i <= std::min(255, P + 15); ++i) window += static_cast<uint32_t>(pulHist[i]);
        photo = ulCount > 0 && static_cast<double>(window) / static_cast<double>(ulCount) * 100.0 < 68.0 ? 1 : 0;
    }
    return out(photo, 0, 0);
}

int32_t dtDTDocumentType_Tranquell(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                                   int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                                   int64_t lPhotoThreshold, int64_t *plDocType, int64_t *plStatus) {
    static constexpr const char *kFunc = "dtDTDocumentType_Tranquell";
    dtLogArguments(kLogSource, kFunc, pSrc, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lBytesPerLine, lXResolution,
                   lYResolution, plDocType, plStatus);
    int64_t X = lXResolution, Y = lYResolution;
    int32_t msg = dtCheckArguments(kFunc, kLogSource, pSrc, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                                   plDocType, plStatus, X, Y);
    if (msg != 0 || plStatus == nullptr || plDocType == nullptr) return dtLogOut(kLogSource, kFunc, plDocType, plStatus, msg);
    *plDocType = 0;
    *plStatus = 0;
    // Two bands of 0.1 inch must fit with room to spare: at 200 dpi, 40 pixels are refused and 41
    // accepted. Such a page gets type 0 without an error, even if the photo threshold is out of
    // range, as that is tested later.
    if (static_cast<int64_t>(std::floor(static_cast<double>(X) * 0.2 + 0.5)) >= lWidth ||
        static_cast<int64_t>(std::floor(static_cast<double>(Y) * 0.2 + 0.5)) >= lHeight) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Warning!! Detect range is bigger than image size. No need to check document type.\n");
        return dtLogOut(kLogSource, kFunc, plDocType, plStatus, 0);
    }
    if (static_cast<uint64_t>(lPhotoThreshold) >= 256) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!! Wrong parameters.\n");
        *plStatus = QS_ILLEGALDATA;
        return dtLogOut(kLogSource, kFunc, plDocType, plStatus, ERR_BADVALUE);
    }
    // Byte offsets of the colours within a pixel: sequences 3 and 4 have blue first, 5 has one
    // byte ahead of red, the others start with red. Gray pages do not use them.
    int r = 0, g = 1, b = 2;
    if (lChannelSeq == 3 || lChannelSeq == 4) r = 2, b = 0;
    if (lChannelSeq == 5) r = 1, g = 2, b = 3;
    const int bpp = static_cast<int>(lBitsPerPixel / 8);
    // The band is 20 pixels wide at 200 dpi; the cap at half the width keeps the left and right
    // bands from overlapping.
    int64_t sw = static_cast<int64_t>(std::floor(static_cast<double>(X) * 0.1 + 0.5));
    if (lWidth < 2 * sw) sw = lWidth / 2;
    int64_t sh = static_cast<int64_t>(std::floor(static_cast<double>(Y) * 0.1 + 0.5));
    if (lHeight < 2 * sh) sh = lHeight / 2;
    QXLOG_NAMED(kLogDecision, kFunc, "lSampleWidth=%d, lSampleHeight=%d\n", static_cast<int>(sw), static_cast<int>(sh));
    QXBlock block(256 * sizeof(uint64_t));
    if (!block.ok()) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Allocate buffer failed!\n");
        *plStatus = QS_LOWMEMORY;
        return dtLogOut(kLogSource, kFunc, plDocType, plStatus, ERR_LOWMEMORY);
    }
    // The counts are only incremented below and not cleared here, so the result depends on the
    // block starting out as zeros.
    uint64_t *hist = block.get<uint64_t>();
    uint64_t count = 0;
    auto addRun = [&](int64_t y, int64_t x0, int64_t x1) {
        const uint8_t *p = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lBytesPerLine) + static_cast<size_t>(x0 * bpp);
        for (int64_t x = x0; x < x1; ++x, p += bpp) {
            // The weights add up to 2047 and 1024 rounds, so white gives 523009 >> 11 = 255 and
            // the index stays inside the histogram.
            const int v = bpp == 1 ? p[0] : (612 * p[r] + 1202 * p[g] + 233 * p[b] + 1024) >> 11;
            ++hist[v];
            ++count;
        }
    };
    for (int64_t i = 0; i < sh; ++i) {
        addRun(i, 0, lWidth);
        addRun(lHeight - 1 - i, 0, lWidth);
    }
    // The side bands leave out the rows already counted in full, so a corner pixel counts once. A
    // page of 1700 by 2200 at 200 dpi gives 68000 + 86400 = 154400 pixels.
    for (int64_t y = sh; y < lHeight - sh; ++y) {
        addRun(y, 0, sw);
        addRun(y, lWidth - sw, lWidth);
    }
    int32_t photo = 0;
    int64_t status = 0;
    // The return value and status can be ignored: the histogram is not null and has 256 levels,
    // which are the only things dtCheckPhoto rejects.
    dtCheckPhoto(hist, 256, count, lPhotoThreshold, &photo, &status);
    *plDocType = photo ? 2 : 0;
    *plStatus = 0;
    return dtLogOut(kLogSource, kFunc, plDocType, plStatus, 0);
}
