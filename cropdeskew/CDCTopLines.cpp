/*
 * CDCTopLines.cpp - the lines a side keeps between calls: the last lines of
 * a strip for the next strip of the page (cdcSetTopExImageNext, at most a
 * quarter of the width in lines) and the lines after the end of a page for
 * the top of the side's next page (cdcSetTopImageNext). Each copy records
 * the bytes per line it was made with, so that the scan information of a
 * later strip can tell whether it may join them.
 */
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCFindBoundary";

namespace {

struct KeepTarget {
    uint8_t *&image;
    uint8_t *&ir;
    int32_t &lines;
    int32_t &stride;
    int32_t &irStride;
    const char *imageName;
    const char *irName;
};

// Copies `keep` lines starting at row `first` (lineBytes bytes of each, the
// rest of the kept line cleared; and the IR lines from IR line `irFirst`)
// into new blocks that replace the target's.
int32_t KeepLines(const char *func, KeepTarget t, int32_t hasIR, const uint8_t *const *ppSrc, int32_t first,
                  int32_t keep, int32_t nBytesPerLine, int32_t lineBytes, const uint8_t *pIRImage, int32_t irFirst,
                  int32_t nIRBytesPerLine) {
    uint8_t *image = nullptr;
    uint8_t *ir = nullptr;
    if (keep > 0) {
        if (hasIR && (pIRImage == nullptr || nIRBytesPerLine < 1)) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            return -2;
        }
        const auto size = qxMulSize(static_cast<size_t>(keep), static_cast<size_t>(nBytesPerLine));
        image = static_cast<uint8_t *>(cdcAllocChecked(size));
        if (image == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            return -9;
        }
        const size_t copied = static_cast<size_t>(lineBytes < 0 ? 0 : lineBytes < nBytesPerLine ? lineBytes : nBytesPerLine);
        for (int32_t i = 0; i < keep; ++i) {
            uint8_t *d = image + static_cast<size_t>(i) * static_cast<size_t>(nBytesPerLine);
            std::memcpy(d, ppSrc[first + i], copied);
            std::memset(d + copied, 0, static_cast<size_t>(nBytesPerLine) - copied);
        }
        if (hasIR) {
            const auto irSize = qxMulSize(static_cast<size_t>(keep), static_cast<size_t>(nIRBytesPerLine));
            ir = static_cast<uint8_t *>(cdcAllocChecked(irSize));
            if (ir == nullptr) {
                FreeMemoryInternal(image);
                QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(irSize));
                return -9;
            }
            std::memcpy(ir, pIRImage + static_cast<size_t>(irFirst) * static_cast<size_t>(nIRBytesPerLine), *irSize);
        }
    }
    if (t.image) {
        QXLOG_NAMED(QXLOG_L9, func, "In: Free memory-%s=%p\n", t.imageName, static_cast<void *>(t.image));
        FreeMemoryInternal(t.image);
    }
    if (t.ir) {
        QXLOG_NAMED(QXLOG_L9, func, "In: Free memory-%s=%p\n", t.irName, static_cast<void *>(t.ir));
        FreeMemoryInternal(t.ir);
    }
    t.image = image;
    t.ir = ir;
    t.lines = image ? keep : 0;
    t.stride = image ? nBytesPerLine : 0;
    t.irStride = ir ? nIRBytesPerLine : 0;
    return 1;
}

}  // namespace

int32_t cdcSetTopExImageNext(CDCIn *pIn, const uint8_t *const *ppSrc, int32_t nWidth, int32_t nLines,
                             int32_t nBytesPerLine, const uint8_t *pIRImage, int32_t nIRBytesPerLine,
                             int32_t nLineBytes) {
    QXLOG(QXLOG_L4, "In\n");
    if (pIn == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int side = pIn->IsRearSide ? 1 : 0;
    int32_t keep = static_cast<int32_t>(nWidth * 0.25);
    if (keep > nLines) keep = nLines;
    if (pIn->IsPageMode || ppSrc == nullptr || nLines < 1 || nBytesPerLine < 1 || keep < 0) keep = 0;
    KeepTarget t = side == 0
                       ? KeepTarget{pIn->pTopExImageANext, pIn->pTopExIRImageANext, pIn->nTopExImageANextLines,
                                    pIn->nTopExImageANextStride, pIn->nTopExIRImageANextStride,
                                    "pIn->pTopExImageANext", "pIn->pTopExIRImageANext"}
                       : KeepTarget{pIn->pTopExImageBNext, pIn->pTopExIRImageBNext, pIn->nTopExImageBNextLines,
                                    pIn->nTopExImageBNextStride, pIn->nTopExIRImageBNextStride,
                                    "pIn->pTopExImageBNext", "pIn->pTopExIRImageBNext"};
    const int32_t hasIR = cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB);
    const int32_t r = KeepLines(__func__, t, hasIR, ppSrc, nLines - keep, keep, nBytesPerLine, nLineBytes,
                                pIRImage, nLines - keep, nIRBytesPerLine);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcSetTopImageNext(CDCIn *pIn, const uint8_t *const *ppSrc, int32_t nLines, int32_t nBytesPerLine,
                           const uint8_t *pIRImage, int32_t nIRBytesPerLine, int32_t nLineBytes) {
    QXLOG(QXLOG_L4, "In\n");
    if (pIn == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int side = pIn->IsRearSide ? 1 : 0;
    int32_t keep = nLines;
    // A page handed whole has no lines after it; a strip analysed in page
    // mode only for its resolution keeps them, and the read-out reads them.
    const bool wholePage = pIn->IsPageMode && !pIn->IsPageModeForced;
    if (wholePage || ppSrc == nullptr || nLines < 1 || nBytesPerLine < 1) keep = 0;
    KeepTarget t = side == 0
                       ? KeepTarget{pIn->pTopImageANext, pIn->pTopIRImageANext, pIn->nTopImageANextLines,
                                    pIn->nTopImageANextStride, pIn->nTopIRImageANextStride, "pIn->pTopImageANext",
                                    "pIn->pTopIRImageANext"}
                       : KeepTarget{pIn->pTopImageBNext, pIn->pTopIRImageBNext, pIn->nTopImageBNextLines,
                                    pIn->nTopImageBNextStride, pIn->nTopIRImageBNextStride, "pIn->pTopImageBNext",
                                    "pIn->pTopIRImageBNext"};
    const int32_t hasIR = cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB);
    const int32_t r =
        KeepLines(__func__, t, hasIR, ppSrc, 0, keep, nBytesPerLine, nLineBytes, pIRImage, 0, nIRBytesPerLine);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}
