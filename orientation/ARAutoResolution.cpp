/*
 * ARAutoResolution.cpp - automatic output resolution.
 *
 * ARMain chooses the output resolution of a 300-dpi page from its length
 * alone (200 dpi for pages of 157 mm or more, else 300 dpi), resamples the
 * page to it and converts it to the requested output: 1-bit, gray or colour.
 * The output block is the caller's: a block handed in is grown with
 * AllocateMemory to what is written, a missing one is allocated.
 */
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"


namespace {

// Target resolution and size (the decision, written on every path that
// reaches it).
struct Decision {
    uint32_t width, height;
    int64_t dpi;
};

Decision Decide(int32_t width, int32_t height, uint16_t xres, uint32_t *pW, uint32_t *pH, int64_t *plResult) {
    const int64_t target = static_cast<int64_t>(xres) * 157 <= static_cast<double>(height) * 25.4 ? 200 : 300;
    Decision d{static_cast<uint32_t>(static_cast<int64_t>(width) * target / xres),
               static_cast<uint32_t>(static_cast<int64_t>(height) * target / xres), target};
    *plResult = target;
    *pW = d.width;
    *pH = d.height;
    return d;
}

// *ppDst grown (or taken) to `size` bytes; false when memory is short.
bool OutputBlock(uint8_t **ppDst, std::optional<size_t> size) {
    if (!size || *size > QX_MAX_BLOCK) return false;
    void *p = AllocateMemory(*ppDst, *size ? *size : 1, QXMEM_ZERO);
    if (p == nullptr) return false;
    *ppDst = static_cast<uint8_t *>(p);
    return true;
}

// Gray copy of a 24-bit page; Color2Gray's own size fields are put back.
int32_t GrayCopy(const uint8_t *pSrc, int32_t width, int32_t height, NIDATA *pNi, QXBlock &gray) {
    if (!gray.take(qxMulSize(static_cast<size_t>(width), static_cast<size_t>(height)), QXBlock::kCaller))
        return ERR_LOWMEMORY;
    const uint32_t w = pNi->OutImage.ImageWidth, h = pNi->OutImage.ImageHeight;
    const int32_t r = Color2Gray(gray.get(), pSrc, pNi);
    pNi->OutImage.ImageWidth = w;
    pNi->OutImage.ImageHeight = h;
    return r;
}

}  // namespace

int32_t ARMain(const uint8_t *pSrc, int32_t lWidth, int32_t lHeight, uint16_t nXRes, int32_t nBitsPerPixel,
               uint8_t **ppDst, uint32_t *pDstWidth, uint32_t *pDstHeight, uint16_t nOutMode, NIDATA *pNi,
               int64_t *plResult) {
    if (pSrc == nullptr || ppDst == nullptr || pDstWidth == nullptr || pDstHeight == nullptr || pNi == nullptr ||
        plResult == nullptr || nXRes == 0 || lWidth < 1 || lHeight < 1)
        return ERR_BADVALUE;
    if (pNi->OutImage.Option != 0) pNi->OutImage.Option = 0;
    const uint8_t scanMode = pNi->InImage.ScanMode;
    const size_t w = static_cast<size_t>(lWidth);
    if (nOutMode == QX_MODE_BW) {
        QXBlock gray;
        if (nBitsPerPixel == 24) {
            const int32_t r = GrayCopy(pSrc, lWidth, lHeight, pNi, gray);
            if (r != 0) return r;
        }
        const Decision d = Decide(lWidth, lHeight, nXRes, pDstWidth, pDstHeight, plResult);
        uint8_t *work = nullptr;
        int32_t r;
        if (nBitsPerPixel == 24) {
            r = QXScaling(gray.get(), lWidth, lHeight, lWidth, scanMode, &work, static_cast<int32_t>(d.width),
                          static_cast<int32_t>(d.height), static_cast<int32_t>(d.width), nOutMode, 8, QXSCALE_BILINEAR);
        } else {
            const int32_t bpp = nBitsPerPixel / 8;
            r = QXScaling(pSrc, lWidth, lHeight, lWidth * bpp, scanMode, &work, static_cast<int32_t>(d.width),
                          static_cast<int32_t>(d.height), static_cast<int32_t>(d.width) * bpp, nOutMode,
                          nBitsPerPixel, QXSCALE_BILINEAR);
        }
        gray.reset();
        if (r != 0) {
            FreeMemory(work);
            return r;
        }
        const size_t bwStride = (static_cast<size_t>(d.width) + 7) / 8;
        if (!OutputBlock(ppDst, qxMulSize(bwStride, d.height))) {
            FreeMemory(work);
            return ERR_LOWMEMORY;
        }
        r = Gray2BW(*ppDst, work, static_cast<int32_t>(d.height), static_cast<int32_t>(d.width),
                    static_cast<int32_t>(bwStride), 128, 255);
        FreeMemory(work);
        if (r != 0) return r;
        pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(bwStride);
        return 0;
    }
    const Decision d = Decide(lWidth, lHeight, nXRes, pDstWidth, pDstHeight, plResult);
    const int32_t dw = static_cast<int32_t>(d.width), dh = static_cast<int32_t>(d.height);
    if (nBitsPerPixel == 24 && nOutMode == QX_MODE_RGB) {
        if (!OutputBlock(ppDst, qxMulSize(3, d.width, d.height))) return ERR_LOWMEMORY;
        return QXScaling(pSrc, lWidth, lHeight, lWidth * 3, scanMode, ppDst, dw, dh, dw * 3, QX_MODE_RGB, 24,
                         QXSCALE_BILINEAR);
    }
    if (nBitsPerPixel == 24 && nOutMode == QX_MODE_GRAY) {
        QXBlock gray;
        int32_t r = GrayCopy(pSrc, lWidth, lHeight, pNi, gray);
        if (r != 0) return r;
        if (!OutputBlock(ppDst, qxMulSize(d.width, d.height))) return ERR_LOWMEMORY;
        r = QXScaling(gray.get(), lWidth, lHeight, lWidth, scanMode, ppDst, dw, dh, dw, QX_MODE_GRAY, 8,
                      QXSCALE_BILINEAR);
        return r;
    }
    if (nBitsPerPixel == 8 && nOutMode == QX_MODE_GRAY) {
        if (!OutputBlock(ppDst, qxMulSize(d.width, d.height))) return ERR_LOWMEMORY;
        return QXScaling(pSrc, lWidth, lHeight, lWidth, scanMode, ppDst, dw, dh, dw, QX_MODE_GRAY, 8,
                         QXSCALE_BILINEAR);
    }
    if (nBitsPerPixel == 8 && nOutMode == QX_MODE_RGB) {
        // Gray pages are not made colour: the page comes back as it is.
        *pDstWidth = static_cast<uint32_t>(lWidth);
        *pDstHeight = static_cast<uint32_t>(lHeight);
        *plResult = 300;
        if (!OutputBlock(ppDst, qxMulSize(w, static_cast<size_t>(lHeight)))) return ERR_LOWMEMORY;
        memcpy(*ppDst, pSrc, w * static_cast<size_t>(lHeight));
        return ERR_NOTSUPPORT;
    }
    return 0;
}
