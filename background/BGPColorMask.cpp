/*
 * BGPColorMask.cpp - the byte forms of the LCC pixel converters and three
 * further routines on label masks of colour detection:
 *
 *   bgpRGBToLCC_8u, bgpLCCToRGB_8u  the LCC conversions on bytes, every
 *                                   result stored modulo 256
 *   bgpCheckTexture                 rewrites a label as another when most of
 *                                   its pixels lie on its own border (a
 *                                   texture rather than an area)
 *   bgpDilateTargetColor            grows one label into the pixels of
 *                                   another, one 3x3 step
 *   bgpColorMerge                   whether one colour's ranges overlap
 *                                   another's, and their distance in LCC
 *
 * Masks hold one byte per pixel; bgpCheckTexture reads one pixel of margin
 * around its source mask, which the caller provides and fills.
 */
#include <cstring>

#include "background/BGPPrivate.h"
#include "background/background.h"
#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "BGPDetection";

namespace {

int32_t Logged(const char *fn, int32_t result) {
    QXLOG_NAMED(QXLOG_L6, fn, "MSGOut: %d\n", result);
    return result;
}

int32_t WrongParameters(const char *fn) {
    QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
    return Logged(fn, -2);
}

}  // namespace

void bgpRGBToLCC_8u(const uint8_t *pRGB, uint8_t *pLCC) {
    const int32_t rgb[3] = {pRGB[0], pRGB[1], pRGB[2]};
    int32_t lcc[3];
    bgpRGBToLCC(rgb, lcc);
    for (int i = 0; i < 3; ++i) pLCC[i] = static_cast<uint8_t>(lcc[i] & 0xFF);
}

void bgpLCCToRGB_8u(const uint8_t *pLCC, uint8_t *pRGB) {
    const int32_t lcc[3] = {pLCC[0], pLCC[1], pLCC[2]};
    int32_t rgb[3];
    bgpLCCToRGB(lcc, rgb);
    for (int i = 0; i < 3; ++i) pRGB[i] = static_cast<uint8_t>(rgb[i] & 0xFF);
}

int32_t bgpCheckTexture(const uint8_t *pSrcMask, uint8_t *pDstMask, uint8_t byValue, uint8_t byNewValue,
                        int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                        float fShareThreshold, int32_t *plTexture, int32_t *plCount) {
    QXLOG(QXLOG_L6, "In\n");
    if (plTexture) *plTexture = 0;
    if (plCount) *plCount = 0;
    if (!pSrcMask || !pDstMask || !plTexture || !plCount || lWidth < 1 || lHeight < 1 ||
        lSrcBytesPerLine < lWidth + 2 || lDstBytesPerLine < lWidth)
        return WrongParameters(__func__);
    const ptrdiff_t s = lSrcBytesPerLine;
    int64_t count = 0, border = 0;
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *row = pSrcMask + static_cast<ptrdiff_t>(y) * s;
        for (int32_t x = 0; x < lWidth; ++x) {
            if (row[x] != byValue) continue;
            ++count;
            if (row[x - 1] != byValue || row[x + 1] != byValue || row[x - s] != byValue || row[x + s] != byValue)
                ++border;
        }
    }
    *plCount = static_cast<int32_t>(count);
    if (count > 0 && static_cast<double>(border) / static_cast<double>(count) > fShareThreshold) {
        const int32_t r = bgpMaskFillValue(pSrcMask, pDstMask, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine,
                                           byValue, byNewValue);
        if (r <= 0) return Logged(__func__, r);
        *plTexture = 1;
    }
    return Logged(__func__, 1);
}

int32_t bgpDilateTargetColor(const uint8_t *pSrcMask, uint8_t *pDstMask, uint8_t byValue, uint8_t byNewValue,
                             int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                             int32_t *plCount) {
    QXLOG(QXLOG_L6, "In\n");
    if (plCount) *plCount = 0;
    if (!pSrcMask || !pDstMask || !plCount || lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < lWidth ||
        lDstBytesPerLine < lWidth)
        return WrongParameters(__func__);
    // Three source rows with one pixel of padding each side; the padding never
    // holds the new value. The next row is buffered before the current output
    // row is written, so source and destination may be the same mask.
    const size_t line = static_cast<size_t>(lWidth) + 2;
    const auto bytes = qxMulSize(line, 3);
    QXBlock rows(bytes);
    if (!rows.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(bytes ? *bytes : 0));
        return Logged(__func__, -9);
    }
    const uint8_t pad = static_cast<uint8_t>(byNewValue + 1);
    uint8_t *win[3] = {rows.get(), rows.get() + line, rows.get() + 2 * line};
    auto load = [&](uint8_t *dst, int32_t y) {
        if (y < 0 || y >= lHeight) {
            memset(dst, pad, line);
            return;
        }
        dst[0] = dst[line - 1] = pad;
        memcpy(dst + 1, pSrcMask + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine),
               static_cast<size_t>(lWidth));
    };
    load(win[0], -1);
    load(win[1], 0);
    int64_t changed = 0;
    for (int32_t y = 0; y < lHeight; ++y) {
        load(win[2], y + 1);
        uint8_t *d = pDstMask + static_cast<size_t>(y) * static_cast<size_t>(lDstBytesPerLine);
        for (int32_t x = 0; x < lWidth; ++x) {
            const size_t c = static_cast<size_t>(x) + 1;
            if (win[1][c] != byValue) continue;
            bool near = false;
            for (int k = 0; k < 3 && !near; ++k)
                near = win[k][c - 1] == byNewValue || win[k][c] == byNewValue || win[k][c + 1] == byNewValue;
            if (near) {
                d[x] = byNewValue;
                ++changed;
            }
        }
        uint8_t *t = win[0];
        win[0] = win[1];
        win[1] = win[2];
        win[2] = t;
    }
    *plCount = static_cast<int32_t>(changed);
    return Logged(__func__, 1);
}

int32_t bgpColorMerge(int32_t lColorA, int32_t lColorB, const BGPColorInfo *pColors, int32_t lChannels,
                      int32_t *plOverlap, int32_t *plDistance) {
    QXLOG(QXLOG_L6, "In\n");
    if (plOverlap) *plOverlap = 0;
    if (plDistance) *plDistance = 0;
    if (!pColors || !plOverlap || !plDistance || lColorA < 1 || lColorB < 1 || (lChannels != 1 && lChannels != 3))
        return WrongParameters(__func__);
    const BGPColorInfo &a = pColors[lColorA], &b = pColors[lColorB];
    // Ranges are [low, high): high is one past the highest value.
    auto inside = [&](int c, int32_t v) { return v >= a.lLCCRangeL[c] && v < a.lLCCRangeH[c]; };
    bool overlap = true;
    for (int c = 0; c < lChannels && overlap; ++c)
        overlap = inside(c, b.lLCCRangeL[c]) || inside(c, b.lLCCRangeH[c] - 1) || inside(c, b.LCC[c]);
    if (overlap) {
        int64_t dist = 0;
        for (int c = 0; c < lChannels; ++c) {
            const int64_t d = static_cast<int64_t>(a.LCC[c]) - b.LCC[c];
            dist += d * d;
        }
        *plOverlap = 1;
        *plDistance = dist > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(dist);
    }
    return Logged(__func__, 1);
}
