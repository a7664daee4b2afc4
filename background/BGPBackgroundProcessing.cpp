/*
 * BGPBackgroundProcessing.cpp - the library-level entries of background
 * processing and its lifecycle hooks.
 *
 * bgpBackgroundProcess removes or flattens the background of an 8-, 24- or
 * 32-bit page into an output block; bgpColorDetection returns the dominant
 * colours of a page (or of its foreground, with a label mask). Both check
 * and log their arguments, build the parameter block of their pipeline and
 * map its internal result to a message code and a status. The module keeps
 * no state between pages, so its hooks take no effect.
 */
#include <algorithm>
#include <cstring>

#include "background/BGPPrivate.h"
#include "background/background.h"
#include "core/Public.h"

// Turns a call from outside into one run of a pipeline, and the pipeline's signed result into a
// message code plus a status stored through pStatus. Both entries take the same road: log the
// arguments, check them, fill a zeroed BGPParam, call the pipeline, then leave through
// MapPipelineResult and a local finish lambda. Once pStatus is known to be usable, a failed check
// leaves by refuse, which runs that same finish. The removal entry may allocate the output block
// and then has to free it on failure; the detection entry collects records in a local array and
// copies them out.
static constexpr const char kLogSource[] = "BGPBackgroundProcessing";

void bgpInitialize() {}
void bgpTerminate() {}
void bgpBeginProcess() {}
void bgpResetState() {}

namespace {

// Splits a pipeline result into the message code it returns and the status it stores. The value 2,
// a page the pipeline declined to work on, is caught before the default so that it keeps message 0
// but gets a status of its own; 0 and 1 both end as message 0 with status 0. A negative value
// without a case, such as -5, is logged and becomes ERR_UNKNOWN, so a new failure code in a
// pipeline needs a case here.
int32_t MapPipelineResult(const char *fn, int32_t result, int64_t *status) {
    switch (result) {
    case -10: *status = QS_BADPOINTER; return ERR_BADVALUE;
    case -9: *status = QS_LOWMEMORY; return ERR_LOWMEMORY;
    case -4: *status = QS_FUNCTIONUNSPPORTED; return ERR_NOTSUPPORT;
    case -3: *status = QS_PROCESSFAILED; return ERR_PROCESSFAILED;
    case -2: *status = QS_ILLEGALDATA; return ERR_BADVALUE;
    case 2: *status = QS_NORESULT; return 0;
    default:
        if (result >= 0) {
            *status = 0;
            return 0;
        }
        QXLOG_NAMED(QXLOG_L1, fn, "Error!! Unknown.\n");
        *status = QS_ILLEGALDATA;
        return ERR_UNKNOWN;
    }
}

}  // namespace

// A caller that passes *pDst as null gets a block of lHeight * lBytesPerLine bytes and owns it
// after message 0; otherwise the caller's own block is written, with the stride of the source.
// *pDst may equal pSrc, since the pipeline then reads the page from a copy.
int32_t bgpBackgroundProcess(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq,
                             int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                             int32_t lYResolution, int32_t lHasColorCorrection, int32_t lMode, int32_t lDoRemoveAll,
                             int32_t lPadWithBG, int32_t lDisableHatchRemoval, int32_t lPerformanceMode,
                             uint8_t byThreshold, int32_t lRegionSize100In2, uint8_t byForegroundSensitivity,
                             uint8_t byBackgroundSensitivity, uint8_t byFillR, uint8_t byFillG, uint8_t byFillB,
                             int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In\n");
    QXLOG(QXLOG_L2, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(QXLOG_L2, "In: pDst=%p\n", static_cast<void *>(pDst));
    QXLOG(QXLOG_L2, "In: lBitsPerPixel=%d\n", lBitsPerPixel);
    QXLOG(QXLOG_L2, "In: lChannelSeq=%d\n", lChannelSeq);
    QXLOG(QXLOG_L2, "In: lWidth=%d\n", lWidth);
    QXLOG(QXLOG_L2, "In: lHeight=%d\n", lHeight);
    QXLOG(QXLOG_L2, "In: lBytesPerLine=%d\n", lBytesPerLine);
    QXLOG(QXLOG_L2, "In: lXResolution=%d\n", lXResolution);
    QXLOG(QXLOG_L2, "In: lYResolution=%d\n", lYResolution);
    QXLOG(QXLOG_L2, "In: lHasColorCorrection=%d\n", lHasColorCorrection);
    QXLOG(QXLOG_L2, "In: lMode=%d\n", lMode);
    QXLOG(QXLOG_L2, "In: lDoRemoveAll=%d\n", lDoRemoveAll);
    QXLOG(QXLOG_L2, "In: lPadWithBG=%d\n", lPadWithBG);
    QXLOG(QXLOG_L2, "In: lDisableHatchRemoval=%d\n", lDisableHatchRemoval);
    QXLOG(QXLOG_L2, "In: lPerformanceMode=%d\n", lPerformanceMode);
    QXLOG(QXLOG_L2, "In: byThreshold=%d\n", byThreshold);
    QXLOG(QXLOG_L2, "In: lRegionSize100In2=%d\n", lRegionSize100In2);
    QXLOG(QXLOG_L2, "In: byForegroundSensitivity=%d\n", byForegroundSensitivity);
    QXLOG(QXLOG_L2, "In: byBackgroundSensitivity=%d\n", byBackgroundSensitivity);
    QXLOG(QXLOG_L2, "In: byFillR=%d\n", byFillR);
    QXLOG(QXLOG_L2, "In: byFillG=%d\n", byFillG);
    QXLOG(QXLOG_L2, "In: byFillB=%d\n", byFillB);
    QXLOG(QXLOG_L2, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    // The one exit that bypasses finish: finish stores the status through this pointer, so nothing
    // may call it before this check.
    if (!pStatus) return ERR_BADVALUE;

    int32_t msg = 0;
    int64_t status = 0;
    bool allocated = false;
    // Taken outside the lambdas because __func__ inside one names its operator(), and that name
    // would end up in the log.
    const char *const fn = __func__;
    // On an error this frees the output block only if this call allocated it, and nulls *pDst so
    // that no dangling pointer is handed back; a block supplied by the caller stays. pDst is
    // tested before it is printed because the refusal of a null pDst comes through here too.
    auto finish = [&]() {
        if (msg != 0) {
            if (allocated) {
                FreeMemory(*pDst);
                *pDst = nullptr;
            }
            if (pDst) QXLOG_NAMED(QXLOG_L2, fn, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
        }
        *pStatus = status;
        QXLOG_NAMED(QXLOG_L2, fn, "Out: *pStatus=%d\n", static_cast<int>(status));
        QXLOG_NAMED(QXLOG_L2, fn, "MSGOut: %d\n", msg);
        return msg;
    };
    auto refuse = [&](int32_t m, int64_t s, bool log) {
        if (log) QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        msg = m;
        status = s;
        return finish();
    };
    if (!pSrc || !pDst) return refuse(ERR_BADVALUE, QS_BADPOINTER, true);
    if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32)
        return refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, true);
    // Bytes filled by the pixels of one row, rounded up and formed in 64 bits so that a large
    // lWidth cannot overflow: 24 bits and 3 pixels give (72 + 7) / 8 = 9.
    const int64_t packed = (static_cast<int64_t>(lBitsPerPixel) * lWidth + 7) / 8;
    if (lWidth < 1 || lHeight < 1 || lBytesPerLine < packed) return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);
    if (lXResolution < 1) lXResolution = 200;
    if (lYResolution < 1) lYResolution = 200;
    if ((lMode != 0 && lRegionSize100In2 < 50) || lDoRemoveAll < 0 || lDoRemoveAll > 2 ||
        byBackgroundSensitivity > 20 || byForegroundSensitivity > 20)
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);

    if (*pDst == nullptr) {
        // Without a size no allocation is tried, and the low-memory exit is taken as if it had
        // failed. At that point *pDst is still null and allocated still false, so finish frees
        // nothing.
        const auto size = qxMulSize(static_cast<size_t>(lHeight), static_cast<size_t>(lBytesPerLine));
        uint8_t *block = size ? static_cast<uint8_t *>(bgpAllocateMemory(nullptr, *size)) : nullptr;
        if (!block) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%d\n",
                  static_cast<int>(std::min<size_t>(size.value_or(0), INT32_MAX)));
            return refuse(ERR_LOWMEMORY, QS_LOWMEMORY, false);
        }
        // The page rows with their padding, up to the last pixel of the last
        // row; the bytes after it need not belong to the caller's buffer.
        const size_t pageBytes = *size - static_cast<size_t>(lBytesPerLine - packed);
        // With lHeight 2, lBytesPerLine 12 and 9 packed bytes, size is 24 and pageBytes is 24 - 3
        // = 21: 21 bytes are copied and the last 3 are zeroed, not read from pSrc.
        std::memcpy(block, pSrc, pageBytes);
        std::memset(block + pageBytes, 0, *size - pageBytes);
        *pDst = block;
        // Set once *pDst holds the block, so that the refusals further down and a failing pipeline
        // make finish release it.
        allocated = true;
    }
    // ARGB names a fourth byte that a 24-bit pixel lacks.
    if (lChannelSeq < 0 || lChannelSeq > 5 || (lBitsPerPixel == 24 && lChannelSeq == 5))
        return refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, false);
    if (lPerformanceMode < 0 || lPerformanceMode > 2 || (lMode != 0 && lMode != 1))
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);

    BGPParam param;
    std::memset(&param, 0, sizeof param);
    param.lMode = lMode;
    // The pipeline refuses mode 0 with lDoRemoveAll or lPadWithBG set, so both are forced to 0
    // there. Padding also needs a remove-all: in mode 1 an lPadWithBG of 5 becomes 0 with
    // lDoRemoveAll 0 and 1 with lDoRemoveAll 2.
    param.lDoRemoveAll = lMode == 0 ? 0 : lDoRemoveAll;
    param.lDisableHatchRemoval = lDisableHatchRemoval;
    param.lPerformanceMode = lPerformanceMode;
    param.byThreshold = byThreshold;
    param.lHasColorCorrection = lHasColorCorrection;
    param.lPadWithBG = (lMode == 1 && lDoRemoveAll != 0 && lPadWithBG != 0) ? 1 : 0;
    param.lFillColor[0] = byFillR;
    param.lFillColor[1] = byFillG;
    param.lFillColor[2] = byFillB;
    param.lRegionSize100In2 = lRegionSize100In2;
    param.byForegroundSensitivity = byForegroundSensitivity;
    param.byBackgroundSensitivity = byBackgroundSensitivity;
    // Dividing by 8 turns 8, 24 and 32 bits into 1, 3 and 4 channels. A page that is too small
    // comes back as 2, which maps to message 0, so the block survives finish and holds a plain
    // copy of the page.
    const int32_t result = QXBGPBackgroundProcessing(&param, pSrc, *pDst, 8, lBitsPerPixel / 8, lChannelSeq, lWidth,
                                                     lHeight, lBytesPerLine, lBytesPerLine, lXResolution,
                                                     lYResolution);
    msg = MapPipelineResult(__func__, result, &status);
    return finish();
}

// pColor must have room for MaxColorCount entries, not just for the colours found. With
// lDetectForegroundOnly set, pMaskROI is an output of one byte per pixel that receives the
// foreground mask with its colour labels; otherwise it is not touched.
int32_t bgpColorDetection(int64_t *plColorCount, int32_t MaxColorCount, BGPColorEntry *pColor, const uint8_t *pSrc,
                          int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth, int32_t lHeight,
                          int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution,
                          int32_t lHasColorCorrection, int32_t DetectResolution, int32_t lMode,
                          int32_t lDetectForegroundOnly, int32_t lPerformanceMode, uint8_t byThreshold,
                          uint8_t byForegroundSensitivity, int32_t lColorDetectRange, int32_t lErosionIterations,
                          uint8_t *pMaskROI, int32_t lROIBytesPerLine, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In\n");
    QXLOG(QXLOG_L2, "In: plColorCount=%p\n", static_cast<void *>(plColorCount));
    QXLOG(QXLOG_L2, "In: MaxColorCount=%d\n", MaxColorCount);
    QXLOG(QXLOG_L2, "In: pColor=%p\n", static_cast<void *>(pColor));
    QXLOG(QXLOG_L2, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(QXLOG_L2, "In: lBitsPerPixel=%d\n", lBitsPerPixel);
    QXLOG(QXLOG_L2, "In: lChannelSeq=%d\n", lChannelSeq);
    QXLOG(QXLOG_L2, "In: lWidth=%d\n", lWidth);
    QXLOG(QXLOG_L2, "In: lHeight=%d\n", lHeight);
    QXLOG(QXLOG_L2, "In: lBytesPerLine=%d\n", lBytesPerLine);
    QXLOG(QXLOG_L2, "In: lXResolution=%d\n", lXResolution);
    QXLOG(QXLOG_L2, "In: lYResolution=%d\n", lYResolution);
    QXLOG(QXLOG_L2, "In: lHasColorCorrection=%d\n", lHasColorCorrection);
    QXLOG(QXLOG_L2, "In: DetectResolution=%d\n", DetectResolution);
    QXLOG(QXLOG_L2, "In: lMode=%d\n", lMode);
    QXLOG(QXLOG_L2, "In: lDetectForegroundOnly=%d\n", lDetectForegroundOnly);
    QXLOG(QXLOG_L2, "In: lPerformanceMode=%d\n", lPerformanceMode);
    QXLOG(QXLOG_L2, "In: byThreshold=%d\n", byThreshold);
    QXLOG(QXLOG_L2, "In: byForegroundSensitivity=%d\n", byForegroundSensitivity);
    QXLOG(QXLOG_L2, "In: lColorDetectRange=%d\n", lColorDetectRange);
    QXLOG(QXLOG_L2, "In: lErosionIterations=%d\n", lErosionIterations);
    QXLOG(QXLOG_L2, "In: pMaskROI=%p\n", static_cast<void *>(pMaskROI));
    QXLOG(QXLOG_L2, "In: lROIBytesPerLine=%p\n", reinterpret_cast<void *>(static_cast<intptr_t>(lROIBytesPerLine)));
    QXLOG(QXLOG_L2, "In: pStatus=%p\n", static_cast<void *>(pStatus));

    // A request for no colours succeeds before any other argument is looked at, so each pointer
    // may be null here.
    if (MaxColorCount <= 0) {
        if (plColorCount) *plColorCount = 0;
        if (pStatus) *pStatus = 0;
        return 0;
    }
    if (!pStatus) {
        if (plColorCount) *plColorCount = 0;
        return ERR_BADVALUE;
    }
    int32_t msg = 0;
    int64_t status = 0;
    const char *const fn = __func__;
    auto finish = [&]() {
        *pStatus = status;
        QXLOG_NAMED(QXLOG_L2, fn, "Out: *pStatus=%d\n", static_cast<int>(status));
        QXLOG_NAMED(QXLOG_L2, fn, "MSGOut: %d\n", msg);
        return msg;
    };
    auto refuse = [&](int32_t m, int64_t s, bool log) {
        if (log) QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        msg = m;
        status = s;
        return finish();
    };
    if (!plColorCount || !pColor || !pSrc) {
        if (plColorCount) *plColorCount = 0;
        return refuse(ERR_BADVALUE, QS_BADPOINTER, true);
    }
    if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32)
        return refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, true);
    const int64_t packed = (static_cast<int64_t>(lBitsPerPixel) * lWidth + 7) / 8;
    if (lWidth < 1 || lHeight < 1 || lBytesPerLine < packed || lErosionIterations < 0)
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);
    if (lXResolution < 1) lXResolution = 200;
    if (lYResolution < 1) lYResolution = 200;
    if (lMode < 0 || lMode > 5 || byForegroundSensitivity > 20 ||
        (lDetectForegroundOnly != 0 && (!pMaskROI || lROIBytesPerLine < lWidth)))
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);
    if (lChannelSeq < 0 || lChannelSeq > 5 || (lBitsPerPixel == 24 && lChannelSeq == 5))
        return refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, false);
    if (lPerformanceMode < 0 || lPerformanceMode > 2) return refuse(ERR_BADVALUE, QS_ILLEGALDATA, true);

    BGPParam param;
    std::memset(&param, 0, sizeof param);
    // Modes 0 to 5 of this entry become modes 3 to 8 of the pipeline. 0 becomes 3, which applies
    // no colour test; 5 becomes 8, which also limits the automatic threshold to samples brighter
    // than lColorDetectRange.
    param.lMode = lMode + 3;
    param.lPerformanceMode = lPerformanceMode;
    param.byThreshold = byThreshold;
    param.lHasColorCorrection = lHasColorCorrection;
    param.byForegroundSensitivity = byForegroundSensitivity;
    // Passed on unchecked: the pipeline refuses values outside 0 to 255 in its modes 4 to 8, and
    // its -2 turns into QS_ILLEGALDATA.
    param.lColorDetectRange = lColorDetectRange;
    param.lErosionIterations = lErosionIterations;
    BGPColorInfo records[16];
    std::memset(records, 0, sizeof records);
    int32_t count = 0;
    // MaxColorCount 40 asks for 16 records, the size of the local array, and 5 asks for 5. No
    // input mask is given, so the pipeline finds the region itself and pMaskROI serves only as its
    // output.
    const int32_t result = QXBGPColorDetection(
        &param, &count, std::min(MaxColorCount, 16), records, pSrc, 8, lBitsPerPixel / 8, lChannelSeq, lWidth,
        lHeight, lBytesPerLine, lXResolution, lYResolution, DetectResolution, 0, nullptr, 0,
        lDetectForegroundOnly != 0 ? 1 : 0, pMaskROI, lROIBytesPerLine);
    msg = MapPipelineResult(__func__, result, &status);
    // After one of these failures pColor stays as it was. Otherwise the whole array is cleared
    // first: with MaxColorCount 40 and 3 colours found, entries 3 to 39 read as zero.
    if (result != -10 && result != -9 && result != -4 && result != -3 && result != -2) {
        std::memset(pColor, 0, sizeof(BGPColorEntry) * static_cast<size_t>(MaxColorCount));
        for (int32_t i = 0; i < count && i < 16; ++i) {
            const BGPColorInfo &c = records[i];
            BGPColorEntry &e = pColor[i];
            e.lIndex = c.lIndex;
            e.lColorIndex = c.lColorIndex;
            e.lFeatureType = c.lFeatureType;
            e.lRegionSizeRatio = c.lRegionSizeRatio;
            e.lC1C2Ratio = c.lC1C2Ratio;
            for (int k = 0; k < 3; ++k) {
                // Limited before the narrowing cast, in which 260 would wrap to 4.
                e.RGB[k] = static_cast<uint8_t>(std::clamp(c.RGB[k], 0, 255));
                e.LCC[k] = c.LCC[k];
                e.lLCCRangeL[k] = c.lLCCRangeL[k];
                e.lLCCRangeH[k] = c.lLCCRangeH[k];
            }
            QXLOG(QXLOG_L3, "\tColor Count: ID=%d\n", i);
            QXLOG(QXLOG_L3, "\t\tlIndex=%d, lColorIndex=%d, lFeatureType=%d\n", c.lIndex, c.lColorIndex,
                  c.lFeatureType);
            QXLOG(QXLOG_L3, "\t\tlRegionSizeRatio=%d, lC1C2Ratio=%d\n", c.lRegionSizeRatio, c.lC1C2Ratio);
            QXLOG(QXLOG_L3, "\t\tRGB=(%d, %d, %d)\n", e.RGB[0], e.RGB[1], e.RGB[2]);
            QXLOG(QXLOG_L3, "\t\tLCC=(%d, %d, %d)\n", c.LCC[0], c.LCC[1], c.LCC[2]);
            QXLOG(QXLOG_L3, "\t\tlLCCRangeL=(%d, %d, %d)\n", c.lLCCRangeL[0], c.lLCCRangeL[1], c.lLCCRangeL[2]);
            QXLOG(QXLOG_L3, "\t\tlLCCRangeH=(%d, %d, %d)\n", c.lLCCRangeH[0], c.lLCCRangeH[1], c.lLCCRangeH[2]);
        }
    }
    *plColorCount = count;
    return finish();
}
