/*
 * CDCFrontLayer.cpp - the engine's entry level for the API workers: the
 * strip entry (checks, edge-fill adjustment, the one-shot modes, the strip
 * analysis) and the read-out entry (checks, the caller's buffers grown to
 * the output and its infrared plane, placement in a fixed output size), each
 * on flat buffers and on row pointers, each mapping the pipeline's internal
 * result to a message and a status code.
 *
 * The planned output size of the last strip call is kept here; a read-out
 * without one finds no page. The strip entry has the engine keep the page
 * records from before the call; a read-out handed the lines the strip asked
 * for has the page planned again on strip and lines before it sizes
 * anything, so the image reaches the document's lowest corner.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "pipeline/pipeline.h"

static constexpr const char kLogSource[] = "CDCCropDeskewCont";

namespace {

long PlannedW = 0, PlannedH = 0;

const uint8_t **RowTable(QXBlock &holder, const uint8_t *p, long lines, long bpl) {
    if (!holder.take(qxMulSize(static_cast<size_t>(lines), sizeof(const uint8_t *)))) return nullptr;
    auto **rows = holder.get<const uint8_t *>();
    for (long i = 0; i < lines; ++i) rows[i] = p + static_cast<size_t>(i) * static_cast<size_t>(bpl);
    return rows;
}

int32_t Fail(int32_t msg, int64_t status, int64_t *plStatus) {
    *plStatus = status;
    return msg;
}

// An infrared plane comes with a positive line length, no plane without one.
bool IRPairAgrees(const uint8_t *pIR, long lIRBytesPerLine) {
    return pIR != nullptr ? lIRBytesPerLine > 0 : lIRBytesPerLine <= 0;
}

}  // namespace

int32_t cdcMapResult(int r, int64_t *plStatus) {
    switch (r) {
    case -4: return Fail(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, plStatus);
    case -10: return Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
    case -9: return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
    case -2: return Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
    case -3: return Fail(ERR_PROCESSFAILED, QS_PROCESSFAILED, plStatus);
    case 2: return Fail(0, QS_NORESULT, plStatus);
    default: break;
    }
    if (r < 0) return Fail(ERR_UNKNOWN, QS_ILLEGALDATA, plStatus);
    return Fail(0, 0, plStatus);
}

void cdcGetPlannedSize(long *plWidth, long *plHeight) {
    if (plWidth) *plWidth = PlannedW;
    if (plHeight) *plHeight = PlannedH;
}

namespace {

// The strip entry's body: a flat strip (pSrc) or its row pointers (ppSrc).
int32_t StripEntry(const char *func, const CDCContParam *pParamIn, const CDCContSideParam *pSideIn, long nEnableBGColor,
                          long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG, const uint8_t *pSrc,
                          const uint8_t *const *ppSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth, long lSrcHeight,
                          long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                          long lIRBytesPerLine, int64_t *plBadPixelsCount, float *pfSkewedAngle,
                          int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    QXLOG_NAMED(QXLOG_L2, func, "In\n");
    QXLOG_NAMED(QXLOG_L2, func, "In: nSwitchBgMode=%d\n", cdcGetSwitchBgMode());
    QXLOG_NAMED(QXLOG_L2, func, "In: nCDCPageMode=%d\n", cdcGetPageMode());
    QXLOG_NAMED(QXLOG_L2, func, "In: pIRImage=%p\n", static_cast<const void *>(pIRImage));
    QXLOG_NAMED(QXLOG_L2, func, "In: lIRBytesPerLine=%d\n", static_cast<int>(lIRBytesPerLine));
    PlannedW = PlannedH = 0;
    float angle = 0;
    long request = 0, w = 0, h = 0;
    CDCBadPixelReport bad{1, 0};
    if (plStatus == nullptr) return ERR_BADVALUE;
    int32_t msg = 0;
    bool reset = false;
    do {
        if (!pParamIn || !pSideIn || (!pSrc && !ppSrc) || !plSrcRequestLines || !plDstWidth || !plDstHeight) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
            break;
        }
        if (static_cast<uint64_t>(pSideIn->nIsRearSide) > 1 || static_cast<uint64_t>(pParamIn->nIsFirstDoc) > 1 ||
            static_cast<uint64_t>(pParamIn->nDoSetPaddedColor) > 2) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            break;
        }
        if (lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        if (lSrcWidth < 1 || lSrcHeight < 1 || lSrcWidth > INT32_MAX / 4 || lSrcHeight > INT32_MAX ||
            lSrcBytesPerLine < (lSrcBitsPerPixel * lSrcWidth + 7) / 8 || lXResolution < 1 || lYResolution < 1) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            break;
        }
        if (!IRPairAgrees(pIRImage, lIRBytesPerLine)) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters - Bad pIRImage.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            break;
        }
        if (static_cast<unsigned long>(lSrcChannelSeq) >= 6u) {
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        CDCContParam p = *pParamIn;
        CDCContSideParam sp = *pSideIn;
        if (cdcGetPageMode()) p.flags |= CDCFLAG_IsPageMode;
        if (cdcGetSwitchBgMode()) p.flags |= CDCFLAG_DoSwitchBackground;
        /* Edge fills over a widened crop move in by 0.02 inch. */
        const int64_t L2 = static_cast<int64_t>(static_cast<double>(p.lResolutionUnit) * 0.02);
        struct {
            int64_t *fill;
            int64_t sum;
            double k;
            const char *name;
        } sides[4] = {{&p.lEdgeFill_Top, p.lExtraCrop_Top + sp.lShadow_Top, 0.06, "Top"},
                      {&p.lEdgeFill_Left, p.lExtraCrop_Left + sp.lShadow_Left, 0.04, "Left"},
                      {&p.lEdgeFill_Right, p.lExtraCrop_Right + sp.lShadow_Right, 0.04, "Right"},
                      {&p.lEdgeFill_Bottom, p.lExtraCrop_Bottom + sp.lShadow_Bottom, 0.06, "Bottom"}};
        for (auto &sd : sides) {
            if (*sd.fill > L2 && sd.sum < 0 &&
                sd.sum <= -static_cast<int64_t>(static_cast<double>(p.lResolutionUnit) * sd.k)) {
                *sd.fill = std::max(*sd.fill - L2, L2);
                QXLOG_NAMED(QXLOG_L2, func, "In: Adjust EdgeFill range: lEdgeFill_%s=%d\n", sd.name, static_cast<int>(*sd.fill));
            }
        }
        QXCDCSetDefaultBackgroundColor(8, nEnableBGColor, nBGColor, nUserDefinedBGColor, nNonuniformBlackBG);
        QXBlock table;
        const uint8_t *const *rows = ppSrc ? ppSrc : RowTable(table, pSrc, lSrcHeight, lSrcBytesPerLine);
        // The records before the call, for a plan with the requested lines.
        const CDCReplanCall call{p, sp, lSrcBitsPerPixel / 8, lSrcChannelSeq, lSrcWidth, lSrcBytesPerLine,
                                 lXResolution, lYResolution, pIRImage != nullptr ? lIRBytesPerLine : 0};
        if (rows != nullptr) cdcKeepStripState(&call);
        const int r = rows == nullptr ? -9
                                      : QXCropDeskewCont_2D(&p, &sp, rows, 8, lSrcBitsPerPixel / 8, lSrcChannelSeq,
                                                            lSrcWidth, lSrcHeight, lSrcBytesPerLine, lXResolution,
                                                            lYResolution, pIRImage, lIRBytesPerLine, &bad, &angle,
                                                            &request, nullptr,
                                                            nullptr, &w, &h);
        // An empty plan is a result without output, not an engine failure.
        msg = r == -102 ? Fail(0, QS_NORESULT, plStatus) : cdcMapResult(r, plStatus);
        if (r < 0 && r != -102) reset = true;
        cdcNoteStripPlan(r == 1 ? request : 0);
        PlannedW = w, PlannedH = h;
    } while (false);
    if (plBadPixelsCount) *plBadPixelsCount = bad.nBadPixelsCount;
    if (pfSkewedAngle) *pfSkewedAngle = angle;
    if (plSrcRequestLines) *plSrcRequestLines = request;
    if (plDstWidth) *plDstWidth = PlannedW;
    if (plDstHeight) *plDstHeight = PlannedH;
    QXLOG_NAMED(QXLOG_L2, func, "Out: pfSkewedAngle=%f\n", static_cast<double>(angle));
    QXLOG_NAMED(QXLOG_L2, func, "Out: plSrcRequestLines=%d\n", static_cast<int>(request));
    if (reset) {
        QXLOG_NAMED(QXLOG_L2, func, "Reset CDC function.\n");
        QXResetCDC();
        PlannedW = PlannedH = 0;
    }
    cdcSetSwitchBgMode(0);
    cdcSetPageMode(0);
    QXLOG_NAMED(QXLOG_L2, func, "MSGOut: %d\n", msg);
    return msg;
}

}  // namespace

int32_t cdcCropDeskewCont(const CDCContParam *pParamIn, const CDCContSideParam *pSideIn, long nEnableBGColor,
                          long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG, const uint8_t *pSrc,
                          long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth, long lSrcHeight,
                          long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                          long lIRBytesPerLine, int64_t *plBadPixelsCount, float *pfSkewedAngle,
                          int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    return StripEntry(__func__, pParamIn, pSideIn, nEnableBGColor, nBGColor, nUserDefinedBGColor, nNonuniformBlackBG, pSrc,
                      nullptr, lSrcBitsPerPixel, lSrcChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine,
                      lXResolution, lYResolution, pIRImage, lIRBytesPerLine, plBadPixelsCount, pfSkewedAngle,
                      plSrcRequestLines, plDstWidth, plDstHeight, plStatus);
}

int32_t cdcCropDeskewCont_2D(const CDCContParam *pParamIn, const CDCContSideParam *pSideIn, long nEnableBGColor,
                             long nBGColor, long nUserDefinedBGColor, long nNonuniformBlackBG,
                             const uint8_t *const *pSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth,
                             long lSrcHeight, long lSrcBytesPerLine, long lXResolution, long lYResolution,
                             const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plBadPixelsCount,
                             float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth,
                             int64_t *plDstHeight, int64_t *plStatus) {
    return StripEntry(__func__, pParamIn, pSideIn, nEnableBGColor, nBGColor, nUserDefinedBGColor, nNonuniformBlackBG, nullptr,
                      pSrc, lSrcBitsPerPixel, lSrcChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lXResolution,
                      lYResolution, pIRImage, lIRBytesPerLine, plBadPixelsCount, pfSkewedAngle, plSrcRequestLines,
                      plDstWidth, plDstHeight, plStatus);
}

namespace {

// True when the read-out of the selected page will write every pixel of its
// planned image: it builds one, and the crop window spans the whole output.
bool ReadOutCoversImage() {
    const CDCRecordSet *set = cdcGetRecordSet();
    const CDCOut &o = set->out;
    if (set->info.IsNoOutput) return false;
    const bool swap = o.nRotateAngle == 90 || o.nRotateAngle == 270;
    const int64_t wX = swap ? o.OutHeight : o.OutWidth, wY = swap ? o.OutWidth : o.OutHeight;
    return static_cast<int64_t>(o.CropPosX_End) - o.CropPosX_Beg >= wX &&
           static_cast<int64_t>(o.CropPosY_End) - o.CropPosY_Beg >= wY;
}

// The read-out entry's body: flat strip and requested lines (pSrc, pSrcReq)
// or their row pointers (ppSrc, ppSrcReq).
int32_t ReadEntry(const char *func, const uint8_t *pSrc, const uint8_t *const *ppSrc, const uint8_t *pSrcReq,
                  const uint8_t *const *ppSrcReq, uint8_t **pDst, long lSrcBitsPerPixel,
                     long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                     long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRSrc,
                     const uint8_t *pIRSrcReq, uint8_t **pIRDst, long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop,
                     int64_t *plDetectedDocType, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    QXLOG_NAMED(QXLOG_L2, func, "In\n");
    QXLOG_NAMED(QXLOG_L2, func, "In: pIRSrc=%p\n", static_cast<const void *>(pIRSrc));
    QXLOG_NAMED(QXLOG_L2, func, "In: pIRSrcReq=%p\n", static_cast<const void *>(pIRSrcReq));
    QXLOG_NAMED(QXLOG_L2, func, "In: pIRDst=%p\n", static_cast<void *>(pIRDst));
    QXLOG_NAMED(QXLOG_L2, func, "In: lIRSrcBytesPerLine=%d\n", static_cast<int>(lIRSrcBytesPerLine));
    if (plStatus == nullptr) return ERR_BADVALUE;
    // An infrared output this call allocates is released again on failure.
    const bool irAllocated = pIRDst != nullptr && *pIRDst == nullptr;
    long docType = 0;
    long targetW = 0, targetH = 0;
    int32_t msg = 0;
    bool reset = false;
    do {
        if (PlannedW < 1 || PlannedH < 1) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            reset = true;
            break;
        }
        if ((!pSrc && !ppSrc) || !pDst || !plDstWidth || !plDstHeight) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
            reset = true;
            break;
        }
        if (lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            reset = true;
            break;
        }
        if (lSrcWidth < 1 || lSrcHeight < 1 || lSrcHeight > INT32_MAX ||
            lSrcBytesPerLine < (lSrcBitsPerPixel * lSrcWidth + 7) / 8 || lXResolution < 1 || lYResolution < 1) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            reset = true;
            break;
        }
        // An infrared strip holds at least a byte per pixel on each line.
        if (pIRSrc != nullptr ? lIRSrcBytesPerLine < lSrcWidth : lIRSrcBytesPerLine >= lSrcWidth) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters - Bad pIRSrc.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            reset = true;
            break;
        }
        if (pIRSrc == nullptr) lIRSrcBytesPerLine = 0;
        if ((pSrcReq == nullptr && ppSrcReq == nullptr) || lSrcHeightReq < 1) {
            if (pSrcReq != nullptr || ppSrcReq != nullptr || lSrcHeightReq > 0)
                QXLOG_NAMED(QXLOG_L1, func, "Warning!! Wrong bottom image, set null image.\n");
            pSrcReq = nullptr, ppSrcReq = nullptr, pIRSrcReq = nullptr, lSrcHeightReq = 0;
        }
        if (nDoFixedSizeCrop) {
            if (*plDstWidth < 1 || *plDstHeight < 1 || *plDstWidth > INT32_MAX / 4 || *plDstHeight > INT32_MAX) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters. nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n",
                      nDoFixedSizeCrop, static_cast<int>(*plDstWidth), static_cast<int>(*plDstHeight));
                msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
                reset = true;
                break;
            }
            targetW = static_cast<long>(*plDstWidth), targetH = static_cast<long>(*plDstHeight);
        } else {
            targetW = PlannedW, targetH = PlannedH;
        }
        int32_t bits;
        if (lSrcBitsPerPixel == 8) bits = lDstChannelSeq == 0 ? 8 : 0;
        else bits = lDstChannelSeq == 0 ? 8 : (lDstChannelSeq == 1 || lDstChannelSeq == 3) ? 24
                                          : (lDstChannelSeq == 2 || lDstChannelSeq == 4 || lDstChannelSeq == 5) ? 32 : 0;
        if (bits == 0) {
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        if (bits == 8 && lSrcBitsPerPixel != 8) {
            // Colour to gray is not offered by the read-out.
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        QXBlock srcTable, reqTable;
        const uint8_t *const *rows = ppSrc ? ppSrc : RowTable(srcTable, pSrc, lSrcHeight, lSrcBytesPerLine);
        const uint8_t *const *req = ppSrcReq ? ppSrcReq
                                    : pSrcReq ? RowTable(reqTable, pSrcReq, lSrcHeightReq, lSrcBytesPerLine)
                                              : nullptr;
        if (rows == nullptr || (pSrcReq && req == nullptr)) {
            msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            break;
        }
        // With the lines the strip asked for, the page is planned again on
        // strip and lines before anything is sized from the plan.
        long replanW = 0, replanH = 0;
        if (cdcReplanWithRequest(rows, lSrcHeight, req, lSrcHeightReq, pIRSrc, pIRSrcReq, lIRSrcBytesPerLine, &replanW,
                                 &replanH) == 1)
            PlannedW = replanW, PlannedH = replanH;
        if (!nDoFixedSizeCrop) targetW = PlannedW, targetH = PlannedH;
        const int32_t bpp = bits / 8;
        const long workBpl = PlannedW * bpp;
        const auto workSize = qxMulSize(static_cast<size_t>(workBpl), static_cast<size_t>(PlannedH));
        // Without a fixed size the image is built in the caller's buffer
        // itself (zeroed like a fresh block, its lines closed up afterwards),
        // unless that buffer holds or touches the source lines; otherwise in
        // a block of its own, placed into the caller's buffer after.
        auto apart = [&](const uint8_t *p, size_t len) {
            if (p == nullptr || *pDst == nullptr || !workSize) return true;
            const auto a = reinterpret_cast<uintptr_t>(p), d = reinterpret_cast<uintptr_t>(*pDst);
            return a + len <= d || d + *workSize <= a;
        };
        auto linesApart = [&](const uint8_t *flat, const uint8_t *const *rowPtrs, long lines) {
            const size_t bpl = static_cast<size_t>(lSrcBytesPerLine);
            if (rowPtrs == nullptr) return apart(flat, static_cast<size_t>(lines) * bpl);
            for (long i = 0; i < lines; ++i)
                if (!apart(rowPtrs[i], bpl)) return false;
            return true;
        };
        const bool direct = !nDoFixedSizeCrop && linesApart(pSrc, ppSrc, lSrcHeight) &&
                            linesApart(pSrcReq, ppSrcReq, lSrcHeightReq);
        QXBlock work;
        if (direct ? !coEnsureOutputBuffer(pDst, workSize) : !work.take(workSize)) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(workSize));
            msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            break;
        }
        // The read-out writes every pixel of a planned image whose crop window
        // covers it; anything else starts from zero, as a fresh block does.
        if (direct && !ReadOutCoversImage()) std::memset(*pDst, 0, *workSize);
        uint8_t *built = direct ? *pDst : work.get();
        // The infrared plane is built at the planned size in a block of its
        // own (one byte per pixel) and placed like the image afterwards.
        const bool irOn = pIRSrc != nullptr && pIRDst != nullptr;
        const long irPlanW = PlannedW, irPlanH = PlannedH;
        QXBlock irWork;
        if (irOn) {
            const auto irSize = qxMulSize(static_cast<size_t>(irPlanW), static_cast<size_t>(irPlanH));
            if (!irWork.take(irSize)) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(irSize));
                msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
                break;
            }
        }
        long pad[3] = {0, 0, 0};
        uint8_t irPad = 255;
        long noise = 0, outW = PlannedW, outH = PlannedH;
        const int r = QXReadCDCImage_2D(rows, req, built, pad, 8, lSrcBitsPerPixel / 8, lSrcChannelSeq,
                                        lDstChannelSeq, lSrcWidth, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, workBpl,
                                        pIRSrc, pIRSrcReq, irOn ? irWork.get() : nullptr, &irPad, lIRSrcBytesPerLine,
                                        irOn ? irPlanW : 0, &noise, &docType, &outW, &outH, nullptr);
        if (r == 102 || r == -102) {
            if (outW > 0 && outH > 0) msg = Fail(0, 0, plStatus);
            else msg = Fail(ERR_NODATA, QS_PROCESSFAILED, plStatus), outW = outH = 0;
        } else {
            msg = cdcMapResult(r, plStatus);
            if (msg == ERR_UNKNOWN) outW = outH = 0;
        }
        if (r <= 0) reset = true;
        PlannedW = outW, PlannedH = outH;
        if (msg != 0 || outW < 1 || outH < 1) {
            targetW = targetH = 0;
            break;
        }
        if (!nDoFixedSizeCrop) targetW = outW, targetH = outH;
        const long cutLeft = targetW < outW ? (outW - targetW) / 2 : 0;
        const long padLeft = targetW > outW ? (targetW - outW) / 2 : 0;
        const long copyW = std::min(outW - cutLeft, targetW - padLeft);
        if (irOn) {
            // Lines of the planned width closed up to the target, centred
            // across and top-aligned; the infrared padding value elsewhere.
            const auto irSize = qxMulSize(static_cast<size_t>(targetW), static_cast<size_t>(targetH));
            if (outW > irPlanW || outH > irPlanH || !coEnsureOutputBuffer(pIRDst, irSize)) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(irSize));
                msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
                targetW = targetH = 0;
                break;
            }
            for (long y = 0; y < targetH; ++y) {
                uint8_t *d = *pIRDst + static_cast<size_t>(y) * static_cast<size_t>(targetW);
                if (y < outH && copyW > 0) {
                    std::memset(d, irPad, static_cast<size_t>(padLeft));
                    std::memcpy(d + padLeft,
                                irWork.get() + static_cast<size_t>(y) * static_cast<size_t>(irPlanW) +
                                    static_cast<size_t>(cutLeft),
                                static_cast<size_t>(copyW));
                    std::memset(d + padLeft + copyW, irPad, static_cast<size_t>(targetW - padLeft - copyW));
                } else {
                    std::memset(d, irPad, static_cast<size_t>(targetW));
                }
            }
        }
        const long dstBpl = targetW * bpp;
        if (direct) {
            // Lines of workBpl bytes closed up to dstBpl, in order; the
            // read-out only ever shrinks the planned image.
            if (dstBpl > workBpl || static_cast<size_t>(targetH) * static_cast<size_t>(workBpl) > *workSize) {
                msg = Fail(ERR_NODATA, QS_PROCESSFAILED, plStatus);
                targetW = targetH = 0;
                break;
            }
            if (dstBpl != workBpl)
                for (long y = 1; y < targetH; ++y)
                    std::memmove(*pDst + static_cast<size_t>(y) * static_cast<size_t>(dstBpl),
                                 *pDst + static_cast<size_t>(y) * static_cast<size_t>(workBpl),
                                 static_cast<size_t>(dstBpl));
            break;
        }
        /* Placement: centred across, top-aligned, padded with the fill colour. */
        if (!coEnsureOutputBuffer(pDst, qxMulSize(static_cast<size_t>(dstBpl), static_cast<size_t>(targetH)))) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  cdcLogSize(qxMulSize(static_cast<size_t>(dstBpl), static_cast<size_t>(targetH))));
            msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            targetW = targetH = 0;
            break;
        }
        int32_t pos[4] = {0, 1, 2, 3};
        if (bpp > 1) coGetChannelPositions(bpp, static_cast<int32_t>(lDstChannelSeq), pos);
        uint8_t fillPixel[4] = {0, 0, 0, 0};
        if (bpp == 1) {
            fillPixel[0] = static_cast<uint8_t>(pad[0]);
        } else {
            if (bpp == 4) fillPixel[pos[3]] = 0;
            fillPixel[pos[0]] = static_cast<uint8_t>(pad[0]);
            fillPixel[pos[1]] = static_cast<uint8_t>(pad[1]);
            fillPixel[pos[2]] = static_cast<uint8_t>(pad[2]);
        }
        // Padding asked to be noised gets -6 .. 6 on its colour bytes (not
        // alpha), from a generator of this call: the host's rand sequence is
        // not touched and the same page gives the same bytes.
        uint32_t seed = 0x2545F491u;
        auto noised = [&](uint8_t *px) {
            for (int32_t c = 0; c < (bpp == 1 ? 1 : 3); ++c) {
                seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                uint8_t &b = px[bpp == 1 ? 0 : pos[c]];
                b = static_cast<uint8_t>(std::clamp(b + static_cast<int32_t>(seed % 13u) - 6, 0, 255));
            }
        };
        // The fill colour only where no copied pixel lands.
        auto fill = [&](uint8_t *d, long from, long to) {
            for (long x = from; x < to; ++x)
                for (int32_t k = 0; k < bpp; ++k) d[x * bpp + k] = fillPixel[k];
        };
        for (long y = 0; y < targetH; ++y) {
            uint8_t *d = *pDst + static_cast<size_t>(y) * static_cast<size_t>(dstBpl);
            if (y < outH && copyW > 0) {
                fill(d, 0, padLeft);
                std::memcpy(d + padLeft * bpp, work.get() + static_cast<size_t>(y) * static_cast<size_t>(workBpl) +
                                                   static_cast<size_t>(cutLeft * bpp),
                            static_cast<size_t>(copyW * bpp));
                fill(d, padLeft + copyW, targetW);
            } else {
                fill(d, 0, targetW);
            }
            if (noise)
                for (long x = 0; x < targetW; ++x)
                    if (y >= outH || x < padLeft || x >= padLeft + copyW) noised(d + x * bpp);
        }
    } while (false);
    if (reset) {
        QXLOG_NAMED(QXLOG_L2, func, "Reset CDC function.\n");
        QXResetCDC();
    }
    cdcDropStripState();
    PlannedW = PlannedH = 0;
    if (plDetectedDocType) *plDetectedDocType = docType;
    if (plDstWidth) *plDstWidth = targetW;
    if (plDstHeight) *plDstHeight = targetH;
    if (msg != 0 && irAllocated && *pIRDst != nullptr) {
        QXLOG_NAMED(QXLOG_L9, func, "In: Free memory-*pIRDst=%p\n", static_cast<void *>(*pIRDst));
        FreeMemory(*pIRDst);
        *pIRDst = nullptr;
    }
    if (pIRDst) QXLOG_NAMED(QXLOG_L2, func, "Out: *pIRDst=%p\n", static_cast<void *>(*pIRDst));
    cdcSetSwitchBgMode(0);
    cdcSetPageMode(0);
    QXLOG_NAMED(QXLOG_L2, func, "MSGOut: %d\n", msg);
    return msg;
}

}  // namespace

int32_t cdcReadImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t **pDst, long lSrcBitsPerPixel,
                     long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                     long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRSrc,
                     const uint8_t *pIRSrcReq, uint8_t **pIRDst, long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop,
                     int64_t *plDetectedDocType, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    return ReadEntry(__func__, pSrc, nullptr, pSrcReq, nullptr, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq,
                     lSrcWidth, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, lXResolution, lYResolution, pIRSrc,
                     pIRSrcReq, pIRDst, lIRSrcBytesPerLine, nDoFixedSizeCrop, plDetectedDocType, plDstWidth,
                     plDstHeight, plStatus);
}

int32_t cdcReadImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t **pDst,
                        long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                        long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lXResolution,
                        long lYResolution, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst,
                        long lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType,
                        int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    return ReadEntry(__func__, nullptr, pSrc, nullptr, pSrcReq, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq,
                     lSrcWidth, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, lXResolution, lYResolution, pIRSrc,
                     pIRSrcReq, pIRDst, lIRSrcBytesPerLine, nDoFixedSizeCrop, plDetectedDocType, plDstWidth,
                     plDstHeight, plStatus);
}

namespace {

// The detection entries' shared body: a flat page or row pointers.
int32_t DetectCore(const char *func, long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                          long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                          long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                          const uint8_t *pSrcImage, const uint8_t *const *ppRows, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                          const uint8_t *pIRImage, long lIRBytesPerLine,
                          int64_t *plBadPixelsCount, int64_t *plDetectedDocType, float *pfSkewedAngle,
                          int64_t *plOriginX, int64_t *plOriginY, int64_t *plDstWidth, int64_t *plDstHeight,
                          int64_t *plHaveCorners, int64_t *plStatus) {
    QXLOG_NAMED(QXLOG_L2, func, "In\n");
    QXLOG_NAMED(QXLOG_L2, func, "In: pIRImage=%p\n", static_cast<const void *>(pIRImage));
    QXLOG_NAMED(QXLOG_L2, func, "In: lIRBytesPerLine=%d\n", static_cast<int>(lIRBytesPerLine));
    if (plStatus == nullptr) return ERR_BADVALUE;
    CDCBadPixelReport bad{1, 0};
    long type = 0, ox = 0, oy = 0, w = 0, h = 0, corners = 0;
    float angle = 0;
    int32_t msg;
    if ((!pSrcImage && !ppRows) || !pfSkewedAngle || !plOriginX || !plOriginY || !plDstWidth || !plDstHeight) {
        msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
    } else if (lDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4)) {
        msg = Fail(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, plStatus);
    } else if (lSrcWidth < 1 || lSrcHeight < 1 || lSrcHeight > INT32_MAX || lSrcBytesPerLine < lSrcWidth * nChannels ||
               lSrcResolutionX < 1 || lSrcResolutionY < 1) {
        msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
    } else if (static_cast<unsigned long>(lChannelSeq) >= 6u) {
        msg = Fail(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, plStatus);
    } else if (!IRPairAgrees(pIRImage, lIRBytesPerLine)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters - Bad pIRImage.\n");
        msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
    } else {
        QXBlock table;
        const uint8_t *const *rows = ppRows ? ppRows : RowTable(table, pSrcImage, lSrcHeight, lSrcBytesPerLine);
        const int r = rows == nullptr
                          ? -9
                          : QXCropDeskewInfo_2D(lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor,
                                                lEnableBGLumDiff, lBGLumDiff, lUserDefinedBGColor, lNonuniformBlackBG,
                                                lDoDetectBGOnBottomOnly, lDoDetectCutCorners, lDoFillBadPixels, rows,
                                                8, nChannels, lChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine,
                                                lSrcResolutionX, lSrcResolutionY, pIRImage, lIRBytesPerLine, &bad,
                                                &type, &angle,
                                                &ox, &oy, &w, &h, &corners);
        msg = cdcMapResult(r, plStatus);
    }
    if (plBadPixelsCount) *plBadPixelsCount = bad.nBadPixelsCount;
    if (plDetectedDocType) *plDetectedDocType = type;
    if (pfSkewedAngle) *pfSkewedAngle = angle;
    if (plOriginX) *plOriginX = ox;
    if (plOriginY) *plOriginY = oy;
    if (plDstWidth) *plDstWidth = w;
    if (plDstHeight) *plDstHeight = h;
    if (plHaveCorners) *plHaveCorners = corners;
    QXLOG_NAMED(QXLOG_L2, func, "MSGOut: %d\n", msg);
    return msg;
}

}  // namespace

int32_t cdcCropDeskewInfo(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                          long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                          long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                          const uint8_t *pSrcImage, long lDepth, long nChannels, long lChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX, long lSrcResolutionY,
                          const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plBadPixelsCount,
                          int64_t *plDetectedDocType, float *pfSkewedAngle, int64_t *plOriginX, int64_t *plOriginY,
                          int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plHaveCorners, int64_t *plStatus) {
    return DetectCore(__func__, lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor, lEnableBGLumDiff, lBGLumDiff,
                      lUserDefinedBGColor, lNonuniformBlackBG, lDoDetectBGOnBottomOnly, lDoDetectCutCorners,
                      lDoFillBadPixels, pSrcImage, nullptr, lDepth, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                      lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY, pIRImage, lIRBytesPerLine,
                      plBadPixelsCount, plDetectedDocType,
                      pfSkewedAngle, plOriginX, plOriginY, plDstWidth, plDstHeight, plHaveCorners, plStatus);
}

int32_t cdcCropDeskewInfo_2D(long lCarrierSheet, long lIsDummyImage, long lEnableBGColor, long lBGColor,
                             long lEnableBGLumDiff, long lBGLumDiff, long lUserDefinedBGColor, long lNonuniformBlackBG,
                             long lDoDetectBGOnBottomOnly, long lDoDetectCutCorners, long lDoFillBadPixels,
                             const uint8_t *const *ppSrcImage, long lDepth, long nChannels, long lChannelSeq,
                             long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lSrcResolutionX,
                             long lSrcResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine,
                             int64_t *plBadPixelsCount, int64_t *plDetectedDocType, float *pfSkewedAngle, int64_t *plOriginX, int64_t *plOriginY, int64_t *plDstWidth,
                             int64_t *plDstHeight, int64_t *plHaveCorners, int64_t *plStatus) {
    if (ppSrcImage == nullptr) {
        if (plStatus) *plStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    return DetectCore(__func__, lCarrierSheet, lIsDummyImage, lEnableBGColor, lBGColor, lEnableBGLumDiff, lBGLumDiff,
                      lUserDefinedBGColor, lNonuniformBlackBG, lDoDetectBGOnBottomOnly, lDoDetectCutCorners,
                      lDoFillBadPixels, nullptr, ppSrcImage, lDepth, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                      lSrcBytesPerLine, lSrcResolutionX, lSrcResolutionY, pIRImage, lIRBytesPerLine,
                      plBadPixelsCount, plDetectedDocType,
                      pfSkewedAngle, plOriginX, plOriginY, plDstWidth, plDstHeight, plHaveCorners, plStatus);
}
