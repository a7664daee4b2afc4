/*
 * CDCBgCompensation.cpp - the background compensation of one crop-deskew
 * page side, and the growth of an output buffer that crosses the API.
 *
 * cdcBgCompensation: moves the side's stored scanner-background values 60 %
 *   of the way towards the mean of a band of background above the document.
 * coEnsureOutputBuffer: AllocateMemory on the caller's block, with the size
 *   checked first; the block is taken as one to be written whole (every
 *   output row is), so a fresh large one is mapped in one request.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Takes a grey band of scanner background from above the document's top border, averages the
// pixels that still look like background and blends that mean into the stored values of one page
// side. The band may start in the lines held from earlier and run on into the current strip, so
// rows are counted from the first held line. The background record is written only in the last
// step, so each earlier exit leaves it as it was. The buffer helper is independent of this and
// shares no state with it.
static constexpr const char kLogSource[] = "CDCReadData";

int32_t cdcBgCompensation(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, const uint8_t *const *ppSrc, long,
                          long lSrcChannels, long lSrcChannelSeq, long lSrcWidth, long lSrcHeight,
                          long lSrcBytesPerLine, const uint8_t *, long) {
    QXLOG(QXLOG_L4, "In\n");
    if (pBg == nullptr || pIn == nullptr || pInfo == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int32_t side = pIn->IsRearSide ? 1 : 0;
    int32_t &val = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    int32_t &valL = cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB);
    int32_t &valR = cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB);
    // Every exit after the null check goes through here, so the log shows the three values as they
    // stand at the end, changed or not.
    auto done = [&](int32_t r) {
        QXLOG(QXLOG_L5, "Out: pBg->backgroundVal=%d\n", val);
        QXLOG(QXLOG_L5, "Out: pBg->backgroundValL=%d\n", valL);
        QXLOG(QXLOG_L5, "Out: pBg->backgroundValR=%d\n", valR);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    auto noBackground = [&]() {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        return done(103);
    };
    const int32_t yres = pIn->YResolution;
    if (cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB) || pIn->IsNewPage || pIn->IsPageMode ||
        pIn->dEOPGap <= 0.35 || yres <= 0 ||
        static_cast<double>(pInfo->nBorderPos_T_Y) / yres + pIn->dEOPGap <= 0.7)
        return done(1);
    if ((lSrcChannels != 1 && lSrcChannels != 3 && lSrcChannels != 4) || lSrcWidth <= 0 ||
        lSrcWidth > 0x7FFF0000L || lSrcChannels * lSrcWidth > lSrcBytesPerLine)
        return noBackground();
    // S and T become 0 when their source is missing. The clipping against T + S below then keeps
    // the copy loop from touching a null pointer.
    const int32_t S = (ppSrc != nullptr && lSrcHeight > 0) ? static_cast<int32_t>(lSrcHeight) : 0;
    const uint8_t *topEx = cdcSide(side, pIn->pTopExImageA, pIn->pTopExImageB);
    const int32_t T = topEx ? std::max(0, cdcSide(side, pIn->nTopExImageALines, pIn->nTopExImageBLines)) : 0;
    // Held lines keep the line length of the strip that stored them.
    const int32_t exStride = cdcSide(side, pIn->nTopExImageAStride, pIn->nTopExImageBStride);
    const size_t exBpl = static_cast<size_t>(exStride > 0 ? exStride : lSrcBytesPerLine);
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t ch = static_cast<int32_t>(lSrcChannels);
    const int32_t r0 = coGetChannelPositions(ch, static_cast<int32_t>(lSrcChannelSeq), pos);
    if (r0 <= 0) return done(r0);
    const int32_t W = static_cast<int32_t>(lSrcWidth);
    QXBlock ownFlags;
    const uint8_t *flags = pIn->pbyPOI;
    // Flags narrower than the page would be read past their end, so they are replaced by a set in
    // which each column counts.
    if (flags == nullptr || pIn->nPOIWidth < W) {
        if (!ownFlags.take(static_cast<size_t>(W))) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(W));
            return done(-9);
        }
        std::memset(ownFlags.get(), 255, static_cast<size_t>(W));
        flags = ownFlags.get();
    }
    const double res = pInfo->SampleResolution;
    int32_t w = static_cast<int32_t>(pInfo->fSmpScaleX * 0.8 * res + 0.5);
    int32_t h = static_cast<int32_t>(pInfo->fSmpScaleY * 0.15 * res + 0.5);
    if (w <= 0 || h <= 0) return noBackground();
    const int32_t gap = static_cast<int32_t>((pInfo->dLengthCorrection + 0.25) * pInfo->fSmpScaleY * res + 0.5);
    // With T = 40, a border at strip row 100, h = 30 and gap = 50, y0 is 60: the band covers rows
    // 60 to 89, which are strip rows 20 to 49, and ends 50 rows above the border.
    int32_t y0 = pInfo->nBorderPos_T_Y + T - h - gap;
    int32_t x0 = pInfo->nBorderPos_T_X - w;
    // The band is 2 * w wide and centred on the border position; shrinking w to that position
    // keeps it centred. Position 100 with w = 160 gives x0 = 0 and w = 100, columns 0 to 199.
    if (x0 < 0) {
        x0 = 0;
        w = pInfo->nBorderPos_T_X;
    }
    if (x0 + 2 * static_cast<int64_t>(w) > W) w = (W - x0) / 2;
    if (w < 0) w = 0;
    if (y0 < 0) {
        h += y0;
        y0 = 0;
    }
    // A band that starts beyond the last row gets a height of zero or less here and ends as "no
    // background".
    if (static_cast<int64_t>(y0) + h > T + S) h = T + S - y0;
    if (h <= 0 || w == 0) return noBackground();
    const auto bandSize = qxMulSize(2 * static_cast<size_t>(w), static_cast<size_t>(h));
    QXBlock band(bandSize);
    if (!band.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(bandSize.value_or(0)));
        return done(-9);
    }
    const int32_t bw = 2 * w;
    for (int32_t k = 0; k < h; ++k) {
        const int32_t r = y0 + k;
        const uint8_t *line = r < T ? topEx + static_cast<size_t>(r) * exBpl
                                    : ppSrc[r - T];
        uint8_t *dst = band.get() + static_cast<size_t>(k) * static_cast<size_t>(bw);
        const uint8_t *p = line + static_cast<size_t>(x0) * static_cast<size_t>(ch);
        for (int32_t i = 0; i < bw; ++i, p += ch) {
            // The weights add up to 1023, so a white colour pixel becomes 254, while a one-channel
            // pixel is copied as it is.
            if (ch == 1) dst[i] = p[0];
            else dst[i] = static_cast<uint8_t>(std::min(255, (306 * p[pos[0]] + 601 * p[pos[1]] + 116 * p[pos[2]]) >> 10));
        }
    }
    const int32_t wc = static_cast<int32_t>(pInfo->fSmpScaleX * 0.5 * res + 0.5);
    const int32_t c0 = (W >> 1) - (wc >> 1), c1 = c0 + wc;
    const int32_t lumDiff = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
    int64_t sum = 0, count = 0;
    for (int32_t k = 0; k < h; ++k) {
        const uint8_t *row = band.get() + static_cast<size_t>(k) * static_cast<size_t>(bw);
        for (int32_t i = 0; i < bw; ++i) {
            const int32_t x = x0 + i;
            // Skips a stretch in the middle of the page width and the columns whose flag is 0.
            if ((x >= c0 && x < c1) || flags[x] == 0) continue;
            // Compares with the side's main value only. With val = 200 and lumDiff = 4, greys 191
            // to 209 count; document edges or shadows outside that range cannot pull the mean.
            if (std::abs(val - row[i]) < lumDiff + 6) {
                sum += row[i];
                ++count;
            }
        }
    }
    if (count != 0) {
        // The division is done in integers, so the mean is cut to a whole grey level. A stored 100
        // and a mean of 120 give 40 + 72 = 112. Without any accepted pixel the values stay and the
        // result is still 1.
        const double mean = static_cast<double>(sum / count);
        val = static_cast<int32_t>(val * 0.4 + mean * 0.6 + 0.5);
        valL = static_cast<int32_t>(valL * 0.4 + mean * 0.6 + 0.5);
        valR = static_cast<int32_t>(valR * 0.4 + mean * 0.6 + 0.5);
    }
    if (ownFlags.ok()) QXLOG(QXLOG_L9, "In: Free memory-pPOINow=%p\n", static_cast<void *>(ownFlags.get()));
    QXLOG(QXLOG_L9, "In: Free memory-pBgRegion=%p\n", static_cast<void *>(band.get()));
    return done(1);
}

// On failure *ppBuffer is not assigned. On success the caller must go on with the new pointer,
// since the block may have moved. A size of 0 asks for one byte, so a null answer can be read as
// failure.
bool coEnsureOutputBuffer(uint8_t **ppBuffer, std::optional<size_t> size) {
    if (ppBuffer == nullptr || !size || *size > QX_MAX_BLOCK) return false;
    void *p = AllocateMemory(*ppBuffer, *size ? *size : 1, QXMEM_WHOLE);
    if (p == nullptr) return false;
    *ppBuffer = static_cast<uint8_t *>(p);
    return true;
}
