/*
 * CDCSReadData.cpp - the side images of the carrier-sheet layer: storing a
 * side's cropped image (with its IR plane) until the other side is there,
 * building the merged two-sided image from the plan of CDCSInfoSettings,
 * and copying a stored side out.
 *
 * Each stored side keeps its own bytes per pixel and channel-sequence code,
 * so the merge never reads one side with the other side's layout. A
 * three-byte pixel whose code names four-byte positions (2, 4, 5) is not
 * merged: its positions would reach past the pixel.
 */
#include <algorithm>
#include <cstddef>
#include <optional>
#include <cstring>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

// Keeps each side as one owned block and reads stored sides back, either merged into one picture
// or copied out singly. The ready flag links the steps: storing sets it last, and both readers
// refuse a side without it. The merge decides nothing about geometry; it turns the bands, start
// points and steps of the layout into byte offsets. Failures are logged and returned as codes, and
// success is 1.
static constexpr const char kLogSource[] = "CDCSReadData";

namespace {
// A three-byte pixel with a code that places a byte at position 3.
bool ReachesPastPixel(int32_t channels, int32_t seq) { return channels == 3 && (seq == 2 || seq == 4 || seq == 5); }
}  // namespace

// A null slot is refused before anything is touched; then the slot is reset, so a call that fails
// on size, stride or a null row has still reset it. ppSrc gives one pointer per row, so rows need
// not be contiguous, whereas pIR is one plane with its own stride. lBytesPerLine is the stride of
// the stored copy; source rows only have to hold lWidth * nBytesPerPixel bytes.
int32_t cdcsSetCSImage_2D(CDCSImage *pImage, const uint8_t *const *ppSrc, int32_t nBytesPerPixel,
                          int32_t nChannelSeq, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine,
                          const uint8_t *pIR, int32_t lIRBytesPerLine) {
    QXLOG(QXLOG_L4, "In\n");
    auto done = [&](int32_t r) {
        QXLOG(QXLOG_L5, "Out: pInImage->nIsReady=%d\n", pImage ? pImage->nIsReady : 0);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (pImage == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(CDC_ERR_PARAM);
    }
    cdcsResetCSImage(pImage);
    if (lWidth <= 0 || lHeight <= 0) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return done(CDC_ERR_NOOUTPUT);
    }
    // A negative pixel size counts as 0, since a cast to size_t would make it huge; the test below
    // rejects it. 100 pixels of 3 bytes need 300, so a stride of 299 is refused and 304 accepted.
    const auto rowBytes = qxMulSize(static_cast<size_t>(lWidth), static_cast<size_t>(nBytesPerPixel > 0 ? nBytesPerPixel : 0));
    if (lBytesPerLine <= 0 || ppSrc == nullptr || (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) ||
        !rowBytes || *rowBytes > static_cast<size_t>(lBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(CDC_ERR_PARAM);
    }
    if (pIR != nullptr && (lIRBytesPerLine <= 0 || lIRBytesPerLine < lWidth)) {
        QXLOG(QXLOG_L1, "Error!! Wrong IR image.\n");
        return done(CDC_ERR_PARAM);
    }
    // All row pointers are tested before the allocation, so a null row cannot leave a half-filled
    // image behind.
    for (int32_t y = 0; y < lHeight; ++y)
        if (ppSrc[y] == nullptr) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return done(CDC_ERR_PARAM);
        }
    const int32_t irbpl = pIR != nullptr ? lIRBytesPerLine : 0;
    const auto imgSize = qxMulSize(static_cast<size_t>(lBytesPerLine), static_cast<size_t>(lHeight));
    const auto irSize = qxMulSize(static_cast<size_t>(irbpl), static_cast<size_t>(lHeight));
    // An overflow in a product or the sum leaves total empty and ends like a failed allocation.
    // Strides 304 and 104 with 200 rows give 60800 + 20800 = 81600 bytes; without IR the second
    // part is 0.
    const auto total = imgSize && irSize ? qxAddSize(*imgSize, *irSize) : std::nullopt;
    uint8_t *mem = nullptr;
    if (total && *total <= QX_MAX_BLOCK) mem = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, *total, 0));
    if (mem == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              total && *total <= 0xFFFFFFFFu ? static_cast<uint32_t>(*total) : 0xFFFFFFFFu);
        return done(CDC_ERR_MEMORY);
    }
    // pMemory stands for the whole block; pImage and pIRImage point into it and must not be freed
    // on their own.
    pImage->pMemory = mem;
    pImage->pImage = mem;
    pImage->pIRImage = pIR != nullptr ? mem + *imgSize : nullptr;
    pImage->nWidth = lWidth;
    pImage->nHeight = lHeight;
    pImage->nBytesPerLine = lBytesPerLine;
    pImage->nIRBytesPerLine = irbpl;
    pImage->nChannels = nBytesPerPixel;
    pImage->nChannelSeq = nChannelSeq;
    // rowBytes, not the stride, is copied, so nothing is read past the end of a source row. The
    // padding of the stored rows is not written here.
    for (int32_t y = 0; y < lHeight; ++y) {
        const size_t off = static_cast<size_t>(y) * static_cast<size_t>(lBytesPerLine);
        std::memcpy(mem + off, ppSrc[y], *rowBytes);
        if (pIR != nullptr) {
            const size_t iro = static_cast<size_t>(y) * static_cast<size_t>(irbpl);
            std::memcpy(pImage->pIRImage + iro, pIR + iro, static_cast<size_t>(lWidth));
        }
    }
    // Set after the pixels are in place, because the readers take it as proof that the fields
    // above are valid.
    pImage->nIsReady = 1;
    return done(1);
}

// Draws the first side, then the second, so where bands overlap the second wins; pixels outside
// both bands stay as the caller had them. Destination positions are clipped pixel by pixel, but
// start points and steps are used as given, so the layout has to be computed for these same two
// sides.
int32_t cdcsGetCSMergeImage(uint8_t *pDst, int32_t nDstChannels, int32_t lDstChannelSeq, int32_t lDstBytesPerLine,
                            uint8_t *pIRDst, int32_t lIRDstBytesPerLine, const CDCSParameters *pParams,
                            const CDCSImage *pFirst, const CDCSImage *pSecond, const CDCSMergeLayout *pLayout) {
    QXLOG(QXLOG_L4, "In\n");
    auto done = [&](int32_t r) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    auto wrong = [&](int32_t r) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(r);
    };
    if (pDst == nullptr || pParams == nullptr || pFirst == nullptr || pSecond == nullptr || pLayout == nullptr ||
        pLayout->nWidth < 1 || pLayout->nHeight < 1 || !pFirst->nIsReady || !pSecond->nIsReady ||
        pFirst->pImage == nullptr || pSecond->pImage == nullptr)
        return wrong(CDC_ERR_PARAM);
    if (nDstChannels != 1 && nDstChannels != 3 && nDstChannels != 4) return wrong(CDC_ERR_PARAM);
    // Counted in bits and rounded up: 100 pixels of 3 channels are 2400 bits, so the stride must
    // be at least 300.
    const auto need = qxMulSize(8, static_cast<size_t>(nDstChannels), static_cast<size_t>(pLayout->nWidth));
    if (!need || (*need + 7) / 8 > static_cast<size_t>(lDstBytesPerLine > 0 ? lDstBytesPerLine : 0))
        return wrong(CDC_ERR_PARAM);
    // A stride below 1 means no IR output, while a positive one shorter than the width is an
    // error.
    const bool doIR = pIRDst != nullptr && lIRDstBytesPerLine >= 1;
    if (doIR && lIRDstBytesPerLine < pLayout->nWidth) return wrong(CDC_ERR_PARAM);
    const int32_t srcCh = pFirst->nChannels;
    if (srcCh != pSecond->nChannels || (srcCh != 1 && srcCh != 3 && srcCh != 4)) return wrong(CDC_ERR_PARAM);
    if ((srcCh == 1) != (nDstChannels == 1)) return wrong(CDC_ERR_PARAM);

    // Byte positions of red, green, blue and the fourth channel within a pixel, per side and for
    // the output. With posS {2, 1, 0} and posD {0, 1, 2}, source byte 2 lands in output byte 0.
    int32_t posS[2][4] = {}, posD[4] = {};
    if (srcCh == 1) {
        if (lDstChannelSeq != 0) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return done(CDC_ERR_NOTSUPPORT);
        }
    } else {
        const CDCSImage *sides[2] = {pFirst, pSecond};
        for (int i = 0; i < 2; ++i) {
            if (cdcGetRGBChannelSequence(srcCh, sides[i]->nChannelSeq, posS[i]) != 1) return wrong(CDC_ERR_PARAM);
            if (ReachesPastPixel(srcCh, sides[i]->nChannelSeq)) {
                QXLOG(QXLOG_L1, "Error!! Not supported channel sequence.\n");
                return done(CDC_ERR_NOTSUPPORT);
            }
        }
        if (cdcGetRGBChannelSequence(nDstChannels, lDstChannelSeq, posD) != 1) return wrong(CDC_ERR_PARAM);
        // Tested on the positions themselves: in a three-byte pixel, position 3 would be the first
        // byte of the next one.
        if (nDstChannels == 3 && (posD[0] > 2 || posD[1] > 2 || posD[2] > 2)) {
            QXLOG(QXLOG_L1, "Error!! Not supported channel sequence.\n");
            return done(CDC_ERR_NOTSUPPORT);
        }
    }

    // The padding colour of a side: the fill colour when asked for, else its
    // measured background, else the fill colour.
    const auto padOf = [&](bool isFront, uint8_t pad[3]) {
        const int32_t got = isFront ? pParams->nDoGetBackgroundFront : pParams->nDoGetBackgroundRear;
        const int32_t val = isFront ? pParams->BackgroundValFront : pParams->BackgroundValRear;
        const auto clamp = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        if (!pParams->nDoSetPaddedColor && got) {
            pad[0] = pad[1] = pad[2] = clamp(val);
        } else {
            pad[0] = clamp(pParams->byFillR);
            pad[1] = clamp(pParams->byFillG);
            pad[2] = clamp(pParams->byFillB);
        }
    };
    const CDCSImage *sides[2] = {pFirst, pSecond};
    const CDCSSidePlacement *places[2] = {&pLayout->first, &pLayout->second};
    const size_t dbpl = static_cast<size_t>(lDstBytesPerLine);
    for (int s = 0; s < 2; ++s) {
        const CDCSImage &img = *sides[s];
        const CDCSSidePlacement &p = *places[s];
        // The first side is the front unless the sheet is inverted: with IsCSInvert = 1, s = 0
        // gives false. This affects the padding colour alone; the pixels come from sides[s] either
        // way.
        const bool isFront = (s == 0) != (pParams->IsCSInvert != 0);
        uint8_t pad[3];
        padOf(isFront, pad);
        // Offset of the source pixel shown at the top left of the rectangle. The arithmetic is
        // signed, so steps may run backwards: nStartX = 99 with nPixelStep = -3 and three-byte
        // pixels reads from bytes 297, 294, 291, which mirrors the row.
        const ptrdiff_t base = static_cast<ptrdiff_t>(p.nStartY) * img.nBytesPerLine +
                               static_cast<ptrdiff_t>(p.nStartX) * srcCh;
        const ptrdiff_t irBase = static_cast<ptrdiff_t>(p.nStartY) * img.nIRBytesPerLine + p.nStartX;
        for (int32_t y = 0; y < p.nBandHeight; ++y) {
            const int32_t dy = p.nBandY + y;
            // A band may stick out of the output; its outside rows and columns are skipped, not
            // treated as an error.
            if (dy < 0 || dy >= pLayout->nHeight) continue;
            uint8_t *drow = pDst + static_cast<size_t>(dy) * dbpl;
            uint8_t *irrow = doIR ? pIRDst + static_cast<size_t>(dy) * static_cast<size_t>(lIRDstBytesPerLine) : nullptr;
            const bool rowIn = y >= p.nRectTop && y < p.nRectBottom;
            const ptrdiff_t rowOff = base + static_cast<ptrdiff_t>(y - p.nRectTop) * p.nRowStep;
            const ptrdiff_t irRowOff = irBase + static_cast<ptrdiff_t>(y - p.nRectTop) * p.nIRRowStep;
            for (int32_t x = 0; x < p.nBandWidth; ++x) {
                const int32_t dx = p.nBandX + x;
                if (dx < 0 || dx >= pLayout->nWidth) continue;
                uint8_t *d = drow + static_cast<size_t>(dx) * static_cast<size_t>(nDstChannels);
                const bool in = rowIn && x >= p.nRectLeft && x < p.nRectRight;
                if (in) {
                    const uint8_t *src = img.pImage + rowOff + static_cast<ptrdiff_t>(x - p.nRectLeft) * p.nPixelStep;
                    if (srcCh == 1) {
                        d[0] = src[0];
                    } else {
                        d[posD[0]] = src[posS[s][0]];
                        d[posD[1]] = src[posS[s][1]];
                        d[posD[2]] = src[posS[s][2]];
                        if (nDstChannels == 4) d[posD[3]] = src[posS[s][3]];
                    }
                } else if (nDstChannels == 1) {
                    // Grey output has room for one value, so a fill colour is represented by its
                    // red part.
                    d[0] = pad[0];
                } else {
                    d[posD[0]] = pad[0];
                    d[posD[1]] = pad[1];
                    d[posD[2]] = pad[2];
                    if (nDstChannels == 4) d[posD[3]] = 0;
                }
                if (irrow != nullptr) {
                    // 0xFF stands for "no IR source", both in the padding and for a side stored
                    // without an IR plane.
                    irrow[dx] = (in && img.pIRImage != nullptr)
                                    ? img.pIRImage[irRowOff + static_cast<ptrdiff_t>(x - p.nRectLeft) * p.nIRPixelStep]
                                    : 0xFF;
                }
            }
        }
    }
    return done(1);
}

// Copies bytes unchanged, without reordering channels. The caller's buffers must hold nHeight rows
// at the given strides, as no buffer height is passed in.
int32_t cdcsGetCSImage(uint8_t *pDst, int32_t lDstBytesPerLine, uint8_t *pIRDst, int32_t lIRDstBytesPerLine,
                       const CDCSParameters *pFormat, const CDCSImage *pImage) {
    QXLOG(QXLOG_L4, "In\n");
    if (pDst == nullptr || lDstBytesPerLine <= 0 || (pIRDst != nullptr && lIRDstBytesPerLine <= 0) ||
        pFormat == nullptr || pImage == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", CDC_ERR_PARAM);
        return CDC_ERR_PARAM;
    }
    if (!pImage->nIsReady || pImage->pImage == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong calling sequence.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", CDC_ERR_PARAM);
        return CDC_ERR_PARAM;
    }
    const int64_t bpp = pFormat->nChannels > 0 ? pFormat->nChannels : 0;
    // The smallest of stored stride, pixel bytes and output stride limits a row: 304, 3 * 100 and
    // 302 give 300. The channel count comes from pFormat, not from the stored side; 0 or less
    // copies no image bytes and still returns 1.
    const int64_t n = std::min<int64_t>({pImage->nBytesPerLine, bpp * pImage->nWidth, lDstBytesPerLine});
    const int64_t irn = std::min<int64_t>({pImage->nWidth, pImage->nIRBytesPerLine, lIRDstBytesPerLine});
    for (int32_t y = 0; y < pImage->nHeight; ++y) {
        if (n > 0)
            std::memcpy(pDst + static_cast<size_t>(y) * static_cast<size_t>(lDstBytesPerLine),
                        pImage->pImage + static_cast<size_t>(y) * static_cast<size_t>(pImage->nBytesPerLine),
                        static_cast<size_t>(n));
        if (pIRDst != nullptr && pImage->pIRImage != nullptr && irn > 0)
            std::memcpy(pIRDst + static_cast<size_t>(y) * static_cast<size_t>(lIRDstBytesPerLine),
                        pImage->pIRImage + static_cast<size_t>(y) * static_cast<size_t>(pImage->nIRBytesPerLine),
                        static_cast<size_t>(irn));
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
