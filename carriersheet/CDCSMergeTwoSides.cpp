/*
 * CDCSMergeTwoSides.cpp - the entry layer between the API workers and the
 * carrier-sheet driver: the carrier-sheet type setting, the module reset,
 * the strip step (the workers' options packed into the driver's records),
 * the plan of a side again with the lines its step asked for (a side read
 * out on its own, or a side of a carrier sheet stored for the merged image,
 * stored again from strip and lines), and the two-sided merge of a whole
 * duplex page. The read-outs that hand the images to the caller live in
 * CDCSMergeReadOut.cpp.
 */
#include <algorithm>
#include <cstring>

#include "carriersheet/CDCSLib.h"
#include "carriersheet/M2SLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCSMergeTwoSides";

namespace {
// A size counts only together with its serial: m2sGetPlan hands it out when the serial equals the
// engine's, so a record left by an earlier step can stay here without being mistaken for the
// current plan.
struct M2SPlanRecord {
    int64_t width = 0, height = 0;
    uint32_t serial = 0;   // 0: no plan
};
// One instance serves the whole module and holds no lock, so the strip, plan and read-out calls of
// a page have to come one after another. An engineSide of 0 or 1 indexes plan directly; -1 must be
// tested before any indexing.
struct M2SState {
    int32_t carrierSheetType = 0;
    M2SPlanRecord plan[2];      // front, rear
    uint32_t lastSerial = 0;    // serial of the last strip step
    int32_t engineSide = -1;    // side whose plan the engine holds, -1 none
    uint32_t engineSerial = 0;  // the serial of that plan
};
M2SState M2S;

// The last single-side strip step, as the read-out needs it to plan the side
// again: the driver's records and the layer's state before the step.
struct M2SStepCopy {
    // True only between a strip step that can be planned again and the first attempt to do so.
    // Each strip step that passes its argument checks starts from an empty copy, and both re-plan
    // functions clear the flag before they run, so a kept step is used at most once.
    bool valid = false;
    CDCSDocParams doc{};
    CDCContParam settings{};
    CDCContSideParam side{};
    CDCReplanCall call{};
    // Parameters and layout are snapshots from before the step. RerunStep writes them back so that
    // the driver starts from the same state as the first time, not from what the first run left
    // behind.
    CDCSParameters params{};
    CDCSMergeLayout layout{};
    // A side of a merged carrier sheet: the step stored the side's image and
    // planned the merge; `front` is the front's stored image as the step
    // found it (the merge plan grows the smaller side in place).
    bool merged = false;
    // A plain struct copy that shares pMemory with the live front image.
    // m2sReplanMergedWithRequest compares that pointer to learn whether the front is still the
    // same stored block, so this copy must not be reset on its own.
    CDCSImage front{};
};
M2SStepCopy M2SStep;

// Whether the step's plan is the side's own read-out, which a re-plan with
// the requested lines may replace.
bool ReadOutAlone(const CDCSParameters *P) {
    // With IsCarrierSheet = 1 and nIsMergeMode = 0 this is true, and with both nonzero it is
    // false. A nonzero nNoCSOutput makes it false in either case.
    return (P->IsCarrierSheet == 0 || P->nIsMergeMode == 0) && !P->nNoCSOutput;
}

// A merge step's result that stands: a plan, or a stored front waiting for
// its rear.
bool MergeStepDone(int32_t r, bool rear) { return r == 1 || (!rear && r == CDC_WAITSIDE); }

// Whether the step stored its side of a merged carrier sheet, which a re-plan
// with the requested lines may store again.
bool StoredForMerge(const CDCSParameters *P, bool rear) {
    // The parameters tell that the sheet is being merged, but the image itself must also be ready
    // and have a positive size, because RerunStep may report that size as the result. The call is
    // meaningful only after the driver has run for this side.
    const CDCSImage *img = rear ? cdcsGetRearImage() : cdcsGetFrontImage();
    return P->IsCarrierSheet != 0 && P->nIsMergeMode != 0 && !P->nNoCSOutput && img->nIsReady && img->nWidth > 0 &&
           img->nHeight > 0;
}

// The kept step run again on other rows, from the layer's state before it.
int RerunStep(void *pContext, const uint8_t *const *ppRows, long lLines, const uint8_t *pIR, long *plDstWidth,
              long *plDstHeight) {
    // The context is the M2SStepCopy that Replan passed in. Rows, line count and infrared data
    // come from the arguments, since the kept step stores no row pointers; width, strides,
    // channels and resolution come from the kept call and must fit the new rows.
    const M2SStepCopy &c = *static_cast<const M2SStepCopy *>(pContext);
    const bool rear = c.side.nIsRearSide != 0;
    *cdcsGetParameters() = c.params;
    *cdcsGetMergeLayout() = c.layout;
    // Only the rear's run merges with an existing front, so only then is the front put back to its
    // size before the step. When the front itself is run again, its slot was emptied by
    // m2sReplanMergedWithRequest and must stay empty for the new image.
    if (c.merged && rear) *cdcsGetFrontImage() = c.front;
    int64_t has = 0, req = 0, w = 0, h = 0;
    float angle = 0.0f;
    CDCBadPixelReport stats{};
    stats.nValid = 1;
    // The sample depth is fixed at 8 bits, and the infrared stride drops to 0 when no infrared
    // rows are given, which keeps pointer and stride consistent. The new line request lands in req
    // and is not used further: a re-plan asks for no second round of lines.
    const int32_t r = QXCarrierSheet_2D(&c.doc, &c.settings, &c.side, ppRows, c.call.lSrcWidth, lLines,
                                        c.call.lSrcBytesPerLine, 8, c.call.nChannels, c.call.lChannelSeq,
                                        c.call.lXResolution, c.call.lYResolution, pIR,
                                        pIR ? c.call.lIRBytesPerLine : 0, &has, &stats, &angle, &req, nullptr, nullptr,
                                        &w, &h);
    if (c.merged) {
        // A merged sheet's side is stored again inside the step; the front
        // alone may plan no merged size yet, its stored side stands for it.
        if (!MergeStepDone(r, rear) || !StoredForMerge(cdcsGetParameters(), rear)) return 0;
        // Example: a front stored at 2480 x 3508 with has = 0 reports 2480 x 3508; once has is
        // nonzero, the planned merged size w x h is reported instead.
        const CDCSImage *img = rear ? cdcsGetRearImage() : cdcsGetFrontImage();
        *plDstWidth = static_cast<long>(has ? w : img->nWidth);
        *plDstHeight = static_cast<long>(has ? h : img->nHeight);
        return 1;
    }
    // Only a page read out on its own keeps the engine's plan: no carrier
    // sheet, or one outside merge mode.
    if (r != 1 || !has || !ReadOutAlone(cdcsGetParameters())) return 0;
    *plDstWidth = static_cast<long>(w), *plDstHeight = static_cast<long>(h);
    return 1;
}

// Gives up the kept step on both levels, the copy here and the strip state below it. Instance 1 is
// selected just for the strip-state call and 0 is set again directly after it, a pairing repeated
// at each such call in this code.
void DropStep() {
    M2SStep.valid = false;
    cdcSetCSInstance(1);
    cdcDropStripState();
    cdcSetCSInstance(0);
}

// Plans the kept step again on strip and lines; the layer's state stays as
// the step left it when the new plan fails.
int32_t Replan(const M2SStepCopy &step, const uint8_t *const *pSrc, int64_t lSrcHeight, const uint8_t *const *pSrcReq,
               int64_t lSrcHeightReq, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, int64_t lIRSrcBytesPerLine,
               int64_t *pW, int64_t *pH) {
    // The layer's state after the step, for a plan that stays.
    const CDCSParameters params = *cdcsGetParameters();
    // These two copies differ from step.params and step.layout: they hold the state after the
    // strip step. RerunStep overwrites the live records with the older state, so a failed plan
    // needs these to get back to the result the caller already has.
    const CDCSMergeLayout layout = *cdcsGetMergeLayout();
    long w = 0, h = 0;
    cdcSetCSInstance(1);
    // The driver side takes an untyped, non-const context, hence the cast; RerunStep turns it back
    // into a const reference and does not write to the step. The context needs to live only for
    // the duration of this call.
    const int r = cdcReplanWithRequestBy(RerunStep, const_cast<M2SStepCopy *>(&step), pSrc, static_cast<long>(lSrcHeight),
                                         pSrcReq, static_cast<long>(lSrcHeightReq), pIRSrc, pIRSrcReq,
                                         static_cast<long>(lIRSrcBytesPerLine), &w, &h);
    cdcSetCSInstance(0);
    // Anything other than 1 is a failure. The caller's *pW and *pH are then left untouched, and
    // only parameters and layout are rolled back here; the stored images of a merge are the
    // business of m2sReplanMergedWithRequest.
    if (r != 1) {
        *cdcsGetParameters() = params;
        *cdcsGetMergeLayout() = layout;
        return 0;
    }
    *pW = w, *pH = h;
    return 1;
}

}  // namespace

// Returns 1 with the new size in *pW and *pH, or 0 when the earlier plan is to be used as it is.
// The record read by m2sGetPlan is not changed here; a new size gets there only through
// m2sSetPlan.
int32_t m2sReplanWithRequest(const uint8_t *const *pSrc, int64_t lSrcHeight, const uint8_t *const *pSrcReq,
                             int64_t lSrcHeightReq, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq,
                             int64_t lIRSrcBytesPerLine, int64_t *pW, int64_t *pH) {
    // A merged step is refused because its stored side would have to be replaced as well, which
    // the merged variant does. Without requested lines there is nothing to add, so the step is
    // dropped and its strip state is not carried over to the next page.
    if (!M2SStep.valid || M2SStep.merged || pSrcReq == nullptr || lSrcHeightReq < 1) {
        DropStep();
        return 0;
    }
    // The step is copied to a local and marked used before the run, so neither a success nor a
    // failure leaves a step that could be planned a second time.
    const M2SStepCopy step = M2SStep;
    M2SStep.valid = false;
    return Replan(step, pSrc, lSrcHeight, pSrcReq, lSrcHeightReq, pIRSrc, pIRSrcReq, lIRSrcBytesPerLine, pW, pH);
}

// Works as a swap: the side's stored image is taken out of its slot, the driver stores a new one
// from strip and requested lines, and then exactly one of the two is kept. Returns 1 if the new
// image stands, and 0 if the earlier one is back in place or nothing was touched.
int32_t m2sReplanMergedWithRequest(const uint8_t *const *pSrc, int64_t lSrcHeight, const uint8_t *const *pSrcReq,
                                   int64_t lSrcHeightReq, int64_t *pW, int64_t *pH) {
    if (!M2SStep.valid || !M2SStep.merged || pSrcReq == nullptr || lSrcHeightReq < 1) {
        DropStep();
        return 0;
    }
    const M2SStepCopy step = M2SStep;
    M2SStep.valid = false;
    const bool rear = step.side.nIsRearSide != 0;
    // For a front step own and front name the same slot; for a rear step they are two different
    // images. The restore code further down depends on this distinction.
    CDCSImage *own = rear ? cdcsGetRearImage() : cdcsGetFrontImage();
    CDCSImage *front = cdcsGetFrontImage();
    // The front's stored block must be the one the rear's step merged with;
    // a front step stores both sides afresh, so the rear holds nothing yet.
    if ((rear && front->pMemory != step.front.pMemory) || (!rear && cdcsGetRearImage()->pMemory != nullptr)) {
        DropStep();
        return 0;
    }
    // The step's side is held aside until the new one stands.
    const CDCSImage stored = *own, frontNow = *front;
    *own = CDCSImage{};
    // No infrared rows take part in a merged re-plan: both pointers are null and the stride is 0.
    // The slot must already be empty here, otherwise the driver would meet the side's earlier
    // image while storing the new one.
    if (Replan(step, pSrc, lSrcHeight, pSrcReq, lSrcHeightReq, nullptr, nullptr, 0, pW, pH) != 1) {
        // The failed run may have stored something in the slot, so that is reset first; assigning
        // the earlier image directly would overwrite the only reference to it.
        cdcsResetCSImage(own);
        *own = stored;
        // RerunStep replaced the front with its state before the rear step, and the run may have
        // changed it further. The copy taken just before the run brings back the merged geometry
        // that fits the restored layout. For a front step the line above has already restored this
        // slot.
        if (rear) *front = frontNow;
        return 0;
    }
    // The slot now holds the new image, so the earlier one is reset through a local copy. Doing
    // this before the new plan succeeded would leave nothing to fall back on.
    CDCSImage old = stored;
    cdcsResetCSImage(&old);
    // The side's page ends with the handed lines, as a side read out with
    // them ends: the next page of the side starts below them.
    cdcSetCSInstance(1);
    cdcKeepReplanLinesAsNextTop(pSrcReq, static_cast<long>(lSrcHeightReq), step.call.lSrcWidth,
                                step.call.lSrcBytesPerLine, step.call.nChannels);
    cdcSetCSInstance(0);
    return 1;
}

// Reduces the edge fill on sides with a strongly negative extra crop. With unit = 300 the step u
// is 6 and the thresholds are 18 for top and bottom and 12 for left and right: a top fill of 20
// with an extra crop of -18 becomes 14, while -17 leaves it at 20. The fills are changed in place,
// so calling this twice on one record can subtract twice.
void m2sAdjustEdgeFill(int64_t unit, int64_t extraT, int64_t extraL, int64_t extraR, int64_t extraB, int64_t *fillT,
                    int64_t *fillL, int64_t *fillR, int64_t *fillB) {
    const int64_t u = static_cast<int64_t>(0.02 * static_cast<double>(unit));
    const int64_t tb = static_cast<int64_t>(0.06 * static_cast<double>(unit));
    const int64_t lr = static_cast<int64_t>(0.04 * static_cast<double>(unit));
    const auto adjust = [&](int64_t *fill, int64_t extra, int64_t lim, const char *name) {
        // The fill must exceed u, and the result never falls below u: with u = 6, a fill of 10
        // gives max(4, 6) = 6, and a fill of 6 or less stays as it is. The separate test for extra
        // < 0 matters when a small unit truncates the threshold to 0, because then an extra crop
        // of 0 would otherwise qualify.
        if (u < *fill && extra < 0 && extra <= -lim) {
            *fill = std::max(*fill - u, u);
            QXLOG(QXLOG_L2, "In: Adjust EdgeFill range: %s=%d\n", name, static_cast<int32_t>(*fill));
        }
    };
    adjust(fillT, extraT, tb, "lEdgeFill_Top");
    adjust(fillL, extraL, lr, "lEdgeFill_Left");
    adjust(fillR, extraR, lr, "lEdgeFill_Right");
    adjust(fillB, extraB, tb, "lEdgeFill_Bottom");
}

namespace {

// Each supported mode includes 0x1000; modes 3, 4 and 5 add one bit of their own, for example
// 0x9000 = 0x1000 | 0x8000. Mode 2 and any other value yield no bits, so they act like mode 0.
int64_t ErodeBits(int32_t mode) {
    switch (mode) {
    case 1: return 0x1000;
    case 3: return 0x9000;
    case 4: return 0x401000;
    case 5: return 0x20001000;
    default: return 0;
    }
}

// Gives the bits per pixel of an output channel sequence, with 0 for one that is not supported.
// m2sMergeTwoSides_2D refuses on 0 and later uses the depth for the output stride.
int32_t DepthOfSeqM2S(int64_t seq) {
    if (seq == 0) return 8;
    if (seq == 1 || seq == 3) return 24;
    if (seq == 2 || seq == 4 || seq == 5) return 32;
    return 0;
}

// Only the two lowest bits count: 5 gives 1, 7 gives 3, and 6 gives 0 because its low bits are 2.
// Results are 0, 1 or 3, and each maps to itself when passed through again.
int32_t DocTypeWord(int32_t v) { return (v & 3) == 1 ? 1 : (v & 3) == 3 ? 3 : 0; }

// The settings both option records hand on unchanged: resolution unit,
// padding colour, extra crops, edge fills and the document-type word.
template <class Args> void CopySharedSettings(CDCContParam *p, const Args *a) {
    // Being a template over the argument record, this compiles only while both option records use
    // the same member names; a setting added here has to exist in each of them.
    p->lResolutionUnit = a->lResolutionUnit;
    p->nDoSetPaddedColor = a->nDoSetPaddedColor;
    p->byFillR = a->byFillR, p->byFillG = a->byFillG, p->byFillB = a->byFillB;
    p->lExtraCropDarkBorder = a->lExtraCropDarkBorder;
    p->lExtraCrop_Top = a->lExtraCrop_Top, p->lExtraCrop_Left = a->lExtraCrop_Left;
    p->lExtraCrop_Right = a->lExtraCrop_Right, p->lExtraCrop_Bottom = a->lExtraCrop_Bottom;
    p->lExtraCropCompensationDocMax = a->lExtraCropCompensationDocMax;
    p->lExtraCropCompensation = a->lExtraCropCompensation;
    // The fills are copied raw. Both callers run m2sAdjustEdgeFill on the destination afterwards,
    // so this copy has to come first or it would undo the adjustment.
    p->lEdgeFill_Top = a->lEdgeFill_Top, p->lEdgeFill_Left = a->lEdgeFill_Left;
    p->lEdgeFill_Right = a->lEdgeFill_Right, p->lEdgeFill_Bottom = a->lEdgeFill_Bottom;
    p->nDetectDocType = DocTypeWord(a->nDoDetectDocType);
}
}  // namespace

int32_t m2sGetPlan(int32_t *pSide, int64_t *pW, int64_t *pH) {
    *pSide = M2S.engineSide, *pW = *pH = 0;
    // This test protects the index below. *pSide has been written by now, so a caller that gets 0
    // may still see -1 or the side the engine was last set to, with width and height 0.
    if (M2S.engineSide < 0) return 0;
    const M2SPlanRecord &r = M2S.plan[M2S.engineSide];
    if (r.serial == 0 || r.serial != M2S.engineSerial) return 0;
    *pW = r.width, *pH = r.height;
    return 1;
}

// Any nonzero side means the rear. The other side's record stays, but it can no longer be handed
// out, because engineSide and engineSerial now point to this one.
void m2sSetPlan(int32_t side, int64_t w, int64_t h) {
    const int32_t s = side ? 1 : 0;
    // Serial 0 is reserved for "no plan", so the counter goes from 0xFFFFFFFF to 1 when it wraps.
    if (++M2S.lastSerial == 0) M2S.lastSerial = 1;
    M2S.plan[s] = {w, h, M2S.lastSerial};
    M2S.engineSide = s;
    M2S.engineSerial = M2S.lastSerial;
}

// Erases only the side the engine holds. lastSerial keeps counting, so the next plan does not
// reuse the serial of the one just cleared.
void m2sClearPlan() {
    if (M2S.engineSide >= 0) M2S.plan[M2S.engineSide] = M2SPlanRecord{};
    M2S.engineSide = -1;
    M2S.engineSerial = 0;
}

// Clears the driver state, both plan records and the one-call modes. The carrier-sheet type and
// the serial counter are kept, so a type set earlier still applies to the next document.
void m2sResetM2S() {
    QXLOG(QXLOG_L6, "In\n");
    cdcsResetCDCS();
    // The engine's plan goes with the reset: no read-out may use it.
    M2S.plan[0] = M2S.plan[1] = M2SPlanRecord{};
    m2sClearPlan();
    cdcResetFixedSizeSetting();
    cdcSetSwitchBgMode(0);
    cdcSetPageMode(0);
    QXLOG(QXLOG_L6, "Out\n");
}

int32_t m2sSetCarrierSheetType(int32_t nDoSet, int32_t nType) {
    // With nDoSet below 1 the call is a pure query. Otherwise a type outside 0 to 63 is stored as
    // 0, so 63 is kept and 64 becomes 0; the return value shows what is in force.
    if (nDoSet >= 1) M2S.carrierSheetType = (nType >= 0 && nType < 64) ? nType : 0;
    QXLOG(QXLOG_L6, ": CarrierSheetType=%d\n", M2S.carrierSheetType);
    return M2S.carrierSheetType;
}

int32_t m2sIsCarrierSheet() {
    const int32_t v = cdcsGetIsCarrierSheet();
    QXLOG(QXLOG_L2, ": IsSheet=%d\n", v);
    return v;
}

// Splits a driver result into the returned message and the status. A result without an image is
// not an error: the message stays 0 and only the status says QS_NORESULT.
int32_t m2sMapDriverResult(int32_t r, int64_t *plStatus) {
    int32_t msg = 0;
    int64_t st = 0;
    // Must be tested before r > 0, or 2 and 102 would pass as plain success. A result of 0 matches
    // none of the named cases and ends in the last branch as illegal data, together with unlisted
    // negative codes.
    if (r == 2 || r == 102) {
        st = QS_NORESULT;
    } else if (r > 0) {
        st = 0;
    } else if (r == -10) {
        msg = ERR_BADVALUE, st = QS_BADPOINTER;
    } else if (r == -9) {
        msg = ERR_LOWMEMORY, st = QS_LOWMEMORY;
    } else if (r == -4) {
        msg = ERR_NOTSUPPORT, st = QS_MODEUNSUPPORTED;
    } else if (r == -3) {
        msg = ERR_PROCESSFAILED, st = QS_PROCESSFAILED;
    } else {
        msg = ERR_BADVALUE, st = QS_ILLEGALDATA;
    }
    *plStatus = st;
    return msg;
}

// Validates the arguments, packs them into the driver's records, keeps a copy of the step where a
// re-plan is possible, runs the driver and registers the plan. On a refused argument only
// *plStatus is written, and the other outputs keep the caller's values.
int32_t m2sCarrierSheet_2D(const M2SStripArgs *a, const uint8_t *const *pSrc, int64_t *plBadPixelsCount,
                           float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plDstWidth,
                           int64_t *plDstHeight, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    float angle = 0.0f;
    int64_t req = 0, w = 0, h = 0, has = 0;
    // The step replaces the engine's plan, whatever side held it.
    M2S.plan[a != nullptr && a->nIsRearSide ? 1 : 0] = M2SPlanRecord{};
    // This happens before the arguments are checked, so even a refused call leaves no plan that a
    // later read-out could take for its own. A null record counts as the front side.
    m2sClearPlan();
    int32_t msg = 0;
    int64_t status = 0;
    CDCBadPixelReport stats{};
    stats.nValid = 1;
    // Every return goes through here, because the background-switch and page modes set on the
    // module apply to one call only and have to be cleared on failures too. The lambda reads msg
    // and status by reference, so both must be set before it is called.
    const auto finish = [&]() {
        if (plStatus != nullptr) {
            *plStatus = status;
            QXLOG(QXLOG_L2, "Out: *plStatus=%d\n", static_cast<int32_t>(status));
        }
        cdcSetSwitchBgMode(0);
        cdcSetPageMode(0);
        QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
        return msg;
    };
    // The null test comes first since everything after it reads the record. This check also runs
    // with plStatus null, in which case the caller gets the message only.
    if (a == nullptr || a->lSrcChannelSeq < 0 || a->lSrcChannelSeq > 5) {
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
        return finish();
    }
    if (plStatus == nullptr || pSrc == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return finish();
    }
    if (a->lSrcBitsPerPixel != 8 && a->lSrcBitsPerPixel != 24 && a->lSrcBitsPerPixel != 32) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
        return finish();
    }
    // The width limit is 67108863, so that 32 bits per pixel times the width still fits a signed
    // 32-bit value. The stride must hold a full row: 2550 pixels at 24 bits need at least 7650
    // bytes.
    if (a->lSrcWidth <= 0 || a->lSrcHeight <= 0 || a->lSrcWidth > INT32_MAX / 32 ||
        a->lSrcBytesPerLine < (a->lSrcBitsPerPixel * a->lSrcWidth + 7) / 8 || a->lXResolution <= 0 ||
        a->lYResolution <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return finish();
    }
    // Infrared image and stride go together: an image without a positive stride is refused, and so
    // is a positive stride without an image.
    if ((a->pIRImage != nullptr && a->lIRBytesPerLine <= 0) || (a->pIRImage == nullptr && a->lIRBytesPerLine > 0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return finish();
    }
    CDCSDocParams doc{};
    doc.nIsDuplex = a->nIsDuplex ? 1 : 0;
    doc.nRearRotateAngle = a->nRearRotateAngle;
    doc.CarrierSheetType = M2S.carrierSheetType;
    doc.nFrontVerticalNoFlip = a->nFrontVerticalNoFlip ? 1 : 0;
    doc.nFrontRotateAngle = a->nFrontRotateAngle;
    CDCContParam s{};
    s.wVID = a->wVID;
    s.wPID = a->wPID;
    s.nDoInternalSettings = a->nDoInternalSettings ? 1 : 0;
    s.nAdaptiveMode = a->nAdaptiveMode ? 1 : 0;
    s.nIsFirstDoc = a->nIsFirstDoc;
    s.lOrientationAngle = a->lOrientationAngle;
    CopySharedSettings(&s, a);
    // Two bits are set for every strip step; the others follow from the options. m2sStripArgsOf
    // goes the opposite way for a subset of them, so a changed bit has to be kept in step with the
    // CDCFLAG values it tests.
    int64_t o = 0x200 | 0x10000000;
    if (a->nDoCropping) o |= 0x1;
    if (a->nDoDeskewing) o |= 0x2;
    if (a->nDoKeepShadow) o |= 0x4;
    // Background switch and page mode can come from the option record or from the module setting.
    // The module value has to be read here, before finish clears it.
    if (a->nDoSwitchBackground || cdcGetSwitchBgMode()) o |= 0x8;
    if (a->nIsPageMode || cdcGetPageMode()) o |= 0x10;
    if (a->nDoUseBackgroundLum) o |= 0x20;
    if (a->nDoUseBackgroundChr) o |= 0x40;
    if (a->nDoDeskewReferFront) o |= 0x100;
    if (a->nIsNotTopAlignedDoc) o |= 0x20 | 0x2000000 | 0x4000000;
    // The vertical bit is added only inside merge mode: 0x20400 becomes 0x20C00. Without merge
    // mode, nIsVerticalMerge has no effect; in the same way nDoSideInvert counts only when side
    // recognition is disabled.
    if (a->nIsMergeMode) o |= 0x20400 | (a->nIsVerticalMerge ? 0x800 : 0);
    if (a->nDisableSideRecognize) o |= 0x40000 | (a->nDoSideInvert ? 0x80000 : 0);
    if (a->nDoUseIREdgeOnly) o |= 0x40000000;
    // Cropping within the image applies only to cropping without deskewing. With nDoDeskewing set
    // the option is silently left out.
    if (a->nDoCropping && a->nDoCropWithinImage && !a->nDoDeskewing) o |= 0x800000;
    if (a->nDisableCropWithCornersT) o |= 0x100000;
    if (a->nDisableCropWithCornersB) o |= 0x200000;
    // The unsigned literal widens to 2147483648, so bit 31 alone is set in the 64-bit word; a
    // negative 32-bit value would have set all the bits above it as well.
    if (a->nDoDetectBGOnBottomOnly) o |= static_cast<int64_t>(0x80000000u);
    if (a->nIsA5Sheet) o |= 0x2000;
    if (a->nDoFillBadPixels) o |= 0x4000;
    o |= ErodeBits(a->nDoErodeDarkBorder);
    if (a->nDoCropReferFront) o |= 0x10000;
    s.flags = o;
    m2sAdjustEdgeFill(a->lResolutionUnit, a->lExtraCrop_Top, a->lExtraCrop_Left, a->lExtraCrop_Right,
                   a->lExtraCrop_Bottom, &s.lEdgeFill_Top, &s.lEdgeFill_Left, &s.lEdgeFill_Right,
                   &s.lEdgeFill_Bottom);
    CDCContSideParam side{};
    side.nIsRearSide = a->nIsRearSide ? 1 : 0;
    side.lShadow_Top = a->lShadow_Top, side.lShadow_Left = a->lShadow_Left;
    side.lShadow_Right = a->lShadow_Right, side.lShadow_Bottom = a->lShadow_Bottom;
    side.lDetectSideRange = a->lDetectSideRange;
    side.nIsDummyImage = a->nIsDummyImage ? 1 : 0;
    // The driver call below has no argument for the background, so these settings are handed over
    // separately and must come first. RerunStep does not repeat this call.
    QXCDCSetDefaultBackgroundColor(8, a->nEnableBGColor, a->nBGColor, a->nUserDefinedBGColor, a->nNonuniformBlackBG);
    // A side in strip mode may be planned again with the lines it asks for
    // (a side of a merge too, read out on its own or stored for the merged
    // image): the records before the step are kept.
    M2SStep = M2SStepCopy{};
    // Page mode hands over the whole page, so no further lines are expected. Outside merge mode a
    // step is kept only when neither side holds a stored image; in merge mode a stored front is
    // normal for the rear step.
    const bool keep =
        !(s.flags & CDCFLAG_IsPageMode) &&
        (a->nIsMergeMode || (cdcsGetFrontImage()->pMemory == nullptr && cdcsGetRearImage()->pMemory == nullptr));
    if (keep) {
        // Taken before the driver runs, because a rear step may change the front's image in place.
        // Parameters and layout below are copied for the same reason: after the call their earlier
        // state is gone.
        M2SStep.front = *cdcsGetFrontImage();
        M2SStep.doc = doc, M2SStep.settings = s, M2SStep.side = side;
        M2SStep.call = CDCReplanCall{s, side, a->lSrcBitsPerPixel / 8, a->lSrcChannelSeq, a->lSrcWidth,
                                     a->lSrcBytesPerLine, a->lXResolution, a->lYResolution,
                                     a->pIRImage != nullptr ? a->lIRBytesPerLine : 0};
        M2SStep.params = *cdcsGetParameters();
        M2SStep.layout = *cdcsGetMergeLayout();
        cdcSetCSInstance(1);
        // Without the kept strip state there are no earlier rows to plan from, so the step counts
        // as kept only if this returns 1.
        M2SStep.valid = cdcKeepStripState(&M2SStep.call) == 1;
        cdcSetCSInstance(0);
    }
    QXLOG(QXLOG_L3, "QXCarrierSheet_2D\n");
    const int32_t r = QXCarrierSheet_2D(&doc, &s, &side, pSrc, static_cast<long>(a->lSrcWidth),
                                        static_cast<long>(a->lSrcHeight), static_cast<long>(a->lSrcBytesPerLine), 8,
                                        static_cast<long>(a->lSrcBitsPerPixel / 8), static_cast<long>(a->lSrcChannelSeq),
                                        static_cast<long>(a->lXResolution), static_cast<long>(a->lYResolution),
                                        a->pIRImage, static_cast<long>(a->lIRBytesPerLine), &has, &stats, &angle, &req,
                                        nullptr, nullptr, &w, &h);
    msg = m2sMapDriverResult(r, &status);
    if (M2SStep.valid) {
        const CDCSParameters *P = cdcsGetParameters();
        const bool plain = r == 1 && has && ReadOutAlone(P);
        // Three things have to agree: the driver's result stands for this side, the caller asked
        // for a merge, and the side's image is really stored. The side matters because a waiting
        // result is acceptable only for the front.
        M2SStep.merged =
            MergeStepDone(r, a->nIsRearSide != 0) && a->nIsMergeMode && StoredForMerge(P, a->nIsRearSide != 0);
        cdcSetCSInstance(1);
        // The strip state learns how many lines were requested, or 0 when the step cannot be
        // planned again. Afterwards valid is cleared in that second case, so both levels agree.
        cdcNoteStripPlan(plain || M2SStep.merged ? static_cast<long>(req) : 0);
        cdcSetCSInstance(0);
        if (!plain && !M2SStep.merged) M2SStep.valid = false;
    }
    // A failed step reports no size, angle or line request, even if the driver had filled some in.
    // The bad-pixel count is handed out as the driver left it.
    if (r <= 0) req = 0, w = h = 0, angle = 0.0f;
    // Every positive result is registered, also one mapped to QS_NORESULT or a front waiting for
    // its rear, so a registered plan may have a width and height of 0.
    if (r > 0) m2sSetPlan(a->nIsRearSide ? 1 : 0, w, h);
    if (plBadPixelsCount) *plBadPixelsCount = stats.nBadPixelsCount;
    if (pfSkewedAngle) *pfSkewedAngle = angle;
    if (plSrcRequestLines) *plSrcRequestLines = req;
    if (plDstWidth) *plDstWidth = w;
    if (plDstHeight) *plDstHeight = h;
    return finish();
}

// Variant for one contiguous buffer: it builds a table of row pointers and leaves all further
// checks to m2sCarrierSheet_2D. Only what the table itself needs is checked here.
int32_t m2sCarrierSheet(const M2SStripArgs *a, const uint8_t *pSrc, int64_t *plBadPixelsCount, float *pfSkewedAngle,
                        int64_t *plSrcRequestLines, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    if (pSrc == nullptr || a == nullptr || a->lSrcHeight <= 0 || a->lSrcBytesPerLine <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        if (plStatus) *plStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    // The table must live until the driver call returns. The kept step remembers the stride and
    // sizes but not these pointers, so a later re-plan has to bring its own rows.
    QXBlock rows;
    const uint8_t **pp = qxTakeArray<const uint8_t *>(rows, static_cast<size_t>(a->lSrcHeight));
    if (pp == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<uint64_t>(a->lSrcHeight) * sizeof(void *)));
        if (plStatus) *plStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    // Row 2 at a stride of 7650 starts at byte 15300. Both factors are widened to size_t first, so
    // on a 64-bit build large pages do not overflow a 32-bit product.
    for (int64_t y = 0; y < a->lSrcHeight; ++y)
        pp[y] = pSrc + static_cast<size_t>(y) * static_cast<size_t>(a->lSrcBytesPerLine);
    return m2sCarrierSheet_2D(a, pp, plBadPixelsCount, pfSkewedAngle, plSrcRequestLines, plDstWidth, plDstHeight,
                              plStatus);
}

/* ---- Two-sided merge of a whole duplex page ------------------------------ */

int32_t m2sMergeTwoSides_2D(const M2SMergeArgs *a, const uint8_t *const *pSrcA, const uint8_t *const *pSrcB,
                            uint8_t **pDst, uint8_t **pIRDst, int64_t *plIRDstBytesPerLine,
                            int64_t *plBadPixelsCountA, int64_t *plBadPixelsCountB, int64_t *plDstWidth,
                            int64_t *plDstHeight, int64_t *plDstBytesPerLine, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In: nSwitchBgMode=%d\n", cdcGetSwitchBgMode());
    QXLOG(QXLOG_L2, "In: nCDCPageMode=%d\n", cdcGetPageMode());
    QXLOG(QXLOG_L2, "In: CarrierSheetType=%d\n", M2S.carrierSheetType);
    int32_t msg = 0;
    int64_t status = 0, outW = 0, outH = 0, outStride = 0, irStride = 0;
    CDCBadPixelReport statsA{}, statsB{};
    statsA.nValid = statsB.nValid = 1;
    // Unlike the strip step, each exit writes all non-null outputs, so a failure leaves sizes and
    // strides at 0. *plDstWidth and *plDstHeight can also carry the requested size for a fixed
    // crop and must therefore be read before this runs.
    const auto finish = [&]() {
        if (plBadPixelsCountA) *plBadPixelsCountA = statsA.nBadPixelsCount;
        if (plBadPixelsCountB) *plBadPixelsCountB = statsB.nBadPixelsCount;
        if (plDstWidth) *plDstWidth = outW;
        if (plDstHeight) *plDstHeight = outH;
        if (plDstBytesPerLine) *plDstBytesPerLine = outStride;
        if (plIRDstBytesPerLine) *plIRDstBytesPerLine = irStride;
        if (plStatus) *plStatus = status;
        cdcSetSwitchBgMode(0);
        cdcSetPageMode(0);
        QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
        return msg;
    };
    const auto refuse = [&](int32_t m, int64_t s) {
        msg = m, status = s;
        return finish();
    };
    const int32_t depth = a != nullptr ? DepthOfSeqM2S(a->lDstChannelSeq) : 0;
    // An 8-bit source can only be written as channel sequence 0; a colour output from grey input
    // is refused. depth is already 0 for a null record, so the line above does not read through
    // it.
    if (a == nullptr || depth == 0 || (a->lBitsPerPixel == 8 && a->lDstChannelSeq != 0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    if (plStatus == nullptr || pSrcA == nullptr || pSrcB == nullptr || pDst == nullptr || plDstWidth == nullptr ||
        plDstHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    if (a->lBitsPerPixel != 8 && a->lBitsPerPixel != 24 && a->lBitsPerPixel != 32) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    }
    // Height and stride are limited to INT32_MAX as well, because they are cast to long for the
    // driver and long has 32 bits on some platforms.
    if (a->lWidth <= 0 || a->lHeight <= 0 || a->lWidth > INT32_MAX / 32 || a->lHeight > INT32_MAX ||
        a->lBytesPerLine < (a->lBitsPerPixel * a->lWidth + 7) / 8 || a->lBytesPerLine > INT32_MAX ||
        a->lXResolution <= 0 || a->lYResolution <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    // Infrared data is accepted for both sides or for neither, with one stride shared by the two.
    // Infrared for a single side is refused even if its stride is right.
    if ((a->pIRSrcA != nullptr && a->lIRSrcBytesPerLine <= 0) || (a->pIRSrcA == nullptr && a->lIRSrcBytesPerLine > 0) ||
        ((a->pIRSrcA == nullptr) != (a->pIRSrcB == nullptr))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    CDCSDocParams doc{};
    doc.nIsDuplex = 1;
    doc.nRearRotateAngle = a->nRearRotateAngle;
    doc.CarrierSheetType = M2S.carrierSheetType;
    doc.nFrontVerticalNoFlip = a->nFrontVerticalNoFlip ? 1 : 0;
    doc.nFrontRotateAngle = a->nFrontRotateAngle;
    doc.nDetectRotation = a->nGetRotateAngle;
    CDCContParam t{};
    t.wVID = a->wVID;
    t.wPID = a->wPID;
    t.nDoInternalSettings = 1;
    t.nAdaptiveMode = a->nAdaptiveMode ? 1 : 0;
    t.nIsFirstDoc = a->nIsFirstScan ? 1 : 0;
    t.lOrientationAngle = a->nRotateAngle;
    CopySharedSettings(&t, a);
    int64_t o = 0x400 | 0x40 | 0x10000000;
    // Here the 0x200 bit depends on the option, while the strip step always sets it. The bits for
    // a document not aligned at the top take effect only together with it.
    if (a->nCheckCarrierSheet) {
        o |= 0x200;
        if (a->nIsNotTopAlignedDoc) o |= 0x20 | 0x2000000 | 0x4000000;
    }
    if (a->nDoVerticalMerge) o |= 0x800;
    if (a->nDoDetectBGOnBottomOnly) o |= static_cast<int64_t>(0x80000000u);
    if (a->nDoCrop) o |= 0x1;
    if (a->nDoDeskew) o |= 0x2;
    if (a->nDoCrop && a->nDoCropWithinImage && !a->nDoDeskew) o |= 0x800000;
    if (a->nKeepShadow) o |= 0x4;
    if (a->nDoUseBgLum) o |= 0x20;
    if (a->nDoSwitchBackground || cdcGetSwitchBgMode()) o |= 0x8;
    if (a->nIsPageMode || cdcGetPageMode()) o |= 0x10;
    if (a->nDoDeskewReferFront) o |= 0x100;
    if (a->nIsA5Sheet) o |= 0x2000;
    if (a->nDoFillBadPixels) o |= 0x4000;
    if (a->nDoCropReferFront) o |= 0x10000;
    if (a->nDisableSideRecognize) o |= 0x40000 | (a->nDoSideInvert ? 0x80000 : 0);
    if (a->nDoUseIREdgeOnly) o |= 0x40000000;
    o |= ErodeBits(a->nDoErodeDarkBorder);
    t.flags = o;
    m2sAdjustEdgeFill(a->lResolutionUnit, a->lExtraCrop_Top, a->lExtraCrop_Left, a->lExtraCrop_Right,
                   a->lExtraCrop_Bottom, &t.lEdgeFill_Top, &t.lEdgeFill_Left, &t.lEdgeFill_Right,
                   &t.lEdgeFill_Bottom);

    // Both runs write into the same four variables, so after the rear run they describe the merged
    // plan; anything the front run put there is overwritten or left over.
    int64_t has = 0, req = 0, w = 0, h = 0;
    // Runs the driver for one side, with 0 for the front and 1 for the rear. The shared settings
    // are copied first, so corner flags set for the front do not reach the rear.
    const auto runSide = [&](int rear) {
        CDCContParam s = t;
        if (!rear) {
            if (a->nDisableCropWithCornersT_F) s.flags |= 0x100000;
            if (a->nDisableCropWithCornersB_F) s.flags |= 0x200000;
        } else {
            if (a->nDisableCropWithCornersT_R) s.flags |= 0x100000;
            if (a->nDisableCropWithCornersB_R) s.flags |= 0x200000;
        }
        CDCContSideParam side{};
        side.nIsRearSide = rear;
        side.lShadow_Top = rear ? a->lShadow_R_Top : a->lShadow_F_Top;
        side.lShadow_Left = rear ? a->lShadow_R_Left : a->lShadow_F_Left;
        side.lShadow_Right = rear ? a->lShadow_R_Right : a->lShadow_F_Right;
        side.lShadow_Bottom = rear ? a->lShadow_R_Bottom : a->lShadow_F_Bottom;
        side.lDetectSideRange = rear ? a->lDetectSideRange_R : a->lDetectSideRange_F;
        side.nIsDummyImage = a->nIsDummyImage ? 1 : 0;
        QXCDCSetDefaultBackgroundColor(8, a->nEnableBGColor, rear ? a->nBGColorB : a->nBGColorA,
                                       a->nUserDefinedBGColor, a->nNonuniformBlackBG);
        QXLOG(QXLOG_L3, "QXCarrierSheet_2D\n");
        return QXCarrierSheet_2D(&doc, &s, &side, rear ? pSrcB : pSrcA, static_cast<long>(a->lWidth),
                                 static_cast<long>(a->lHeight), static_cast<long>(a->lBytesPerLine), 8,
                                 static_cast<long>(a->lBitsPerPixel / 8), static_cast<long>(a->lSrcChannelSeq),
                                 static_cast<long>(a->lXResolution), static_cast<long>(a->lYResolution),
                                 rear ? a->pIRSrcB : a->pIRSrcA, static_cast<long>(a->lIRSrcBytesPerLine), &has,
                                 rear ? &statsB : &statsA, nullptr, &req, nullptr, nullptr, &w, &h);
    };
    // The front has to run first, as its stored side is what the rear merges with. Any positive
    // result lets the rear follow, including a front that is merely waiting; only 0 or a negative
    // code ends the call here.
    int32_t r = runSide(0);
    if (r <= 0) {
        msg = m2sMapDriverResult(r, &status);
        return finish();
    }
    r = runSide(1);
    if (r <= 0) {
        msg = m2sMapDriverResult(r, &status);
        return finish();
    }
    // A rear side that planned no merged image hands out nothing: no result.
    if (r != 1 || has == 0) return refuse(0, QS_NORESULT);
    if (w < 1 || h < 1) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    // For a fixed-size crop the two size pointers are input as well as output: the caller puts the
    // wanted width and height there. Values below 1 are refused before any read-out starts.
    if (a->nDoFixedSizeCrop && (*plDstWidth < 1 || *plDstHeight < 1)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters. nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n",
              a->nDoFixedSizeCrop, static_cast<int32_t>(*plDstWidth), static_cast<int32_t>(*plDstHeight));
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    cdcSetCSInstance(1);
    // Infrared output needs a destination, infrared input on both sides and an infrared image in
    // the merge result. If one is missing, the page is still merged and the read-out gets a null
    // infrared pointer.
    const bool ir = pIRDst != nullptr && a->pIRSrcA != nullptr && a->pIRSrcB != nullptr &&
                    QXCheckHasCDCSMergeIRImage() == 1;
    cdcSetCSInstance(0);
    M2SReadArgs sp{};
    sp.merged = true;
    sp.depth = depth, sp.dstSeq = a->lDstChannelSeq;
    sp.wantIR = ir;
    sp.fixed = a->nDoFixedSizeCrop, sp.reqW = *plDstWidth, sp.reqH = *plDstHeight;
    sp.W0 = w, sp.H0 = h;
    M2SReadResult rr;
    m2sReadOutCore(sp, pDst, ir ? pIRDst : nullptr, &rr);
    msg = rr.msg, status = rr.status;
    // On a failed read-out the sizes and strides keep their initial 0, so finish reports no image.
    // Otherwise rows are packed without padding: a width of 2480 at depth 24 gives 24 * 2480 / 8 =
    // 7440 bytes, and the infrared stride equals the width at one byte per pixel.
    if (!rr.failed) {
        outW = rr.outW, outH = rr.outH, outStride = depth * rr.outW / 8;
        irStride = rr.wroteIR ? rr.outW : 0;
    }
    return finish();
}

int32_t m2sMergeTwoSides(const M2SMergeArgs *a, const uint8_t *pSrcA, const uint8_t *pSrcB, uint8_t **pDst,
                         uint8_t **pIRDst, int64_t *plIRDstBytesPerLine, int64_t *plBadPixelsCountA,
                         int64_t *plBadPixelsCountB, int64_t *plDstWidth, int64_t *plDstHeight,
                         int64_t *plDstBytesPerLine, int64_t *plStatus) {
    if (a == nullptr || pSrcA == nullptr || pSrcB == nullptr || a->lHeight < 1 || a->lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        if (plStatus) *plStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    QXBlock rowsA, rowsB;
    const uint8_t **pa = qxTakeArray<const uint8_t *>(rowsA, static_cast<size_t>(a->lHeight));
    // The second table is taken only if the first succeeded, and one test then covers both
    // failures. The two sides share height and stride, so one loop fills both tables.
    const uint8_t **pb = pa ? qxTakeArray<const uint8_t *>(rowsB, static_cast<size_t>(a->lHeight)) : nullptr;
    if (pa == nullptr || pb == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<uint64_t>(a->lHeight) * sizeof(void *)));
        if (plStatus) *plStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    for (int64_t y = 0; y < a->lHeight; ++y) {
        pa[y] = pSrcA + static_cast<size_t>(y) * static_cast<size_t>(a->lBytesPerLine);
        pb[y] = pSrcB + static_cast<size_t>(y) * static_cast<size_t>(a->lBytesPerLine);
    }
    const int32_t msg = m2sMergeTwoSides_2D(a, pa, pb, pDst, pIRDst, plIRDstBytesPerLine, plBadPixelsCountA,
                                            plBadPixelsCountB, plDstWidth, plDstHeight, plDstBytesPerLine, plStatus);
    if (plStatus) QXLOG(QXLOG_L2, "Out: *plStatus=%d\n", static_cast<int32_t>(*plStatus));
    QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
    return msg;
}

// Unpacks driver records into the option record that the strip step takes. Merge, duplex,
// rotation, A5, side-recognition and infrared fields are not filled and keep their initial values,
// so a caller needing them must set them afterwards.
M2SStripArgs m2sStripArgsOf(const CDCContParam *p, const CDCContSideParam *sp, long nEnableBGColor, long nBGColor,
                            long nUserDefinedBGColor, long nNonuniformBlackBG, long lSrcBitsPerPixel,
                            long lSrcChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                            long lXResolution, long lYResolution) {
    M2SStripArgs a{};
    const int64_t f = p->flags;
    // Reduces a flag to 0 or 1. The raw masked value could be as large as 0x80000000, which does
    // not fit a signed 32-bit option field.
    const auto bit = [&](int64_t b) { return (f & b) ? 1 : 0; };
    a.wVID = p->wVID, a.wPID = p->wPID;
    a.nIsRearSide = sp->nIsRearSide ? 1 : 0;
    a.nDoInternalSettings = p->nDoInternalSettings ? 1 : 0;
    a.nAdaptiveMode = p->nAdaptiveMode ? 1 : 0;
    a.nIsFirstDoc = static_cast<int32_t>(p->nIsFirstDoc);
    a.nDoCropping = bit(CDCFLAG_DoCrop);
    a.nDoCropReferFront = bit(CDCFLAG_DoCropReferFront);
    a.nDoCropWithinImage = bit(CDCFLAG_nDoCropWithinImage);
    a.nDisableCropWithCornersT = bit(CDCFLAG_DisableCropWithCornersT);
    a.nDisableCropWithCornersB = bit(CDCFLAG_DisableCropWithCornersB);
    a.nDoDeskewing = bit(CDCFLAG_DoDeskew);
    a.nDoDeskewReferFront = bit(CDCFLAG_DoDeskewReferFront);
    a.nDoKeepShadow = bit(CDCFLAG_DoKeepShadow);
    a.nDoSwitchBackground = bit(CDCFLAG_DoSwitchBackground);
    a.nDoSetPaddedColor = static_cast<int32_t>(p->nDoSetPaddedColor);
    a.nDoFillBadPixels = bit(CDCFLAG_DoFillBadPixels);
    // The base flag decides first: without it the mode is 0 whatever mode bits are set. With it
    // the mode bits are tested in the order 3, 4, 5, so the lowest wins if several are present,
    // and none of them means mode 1.
    a.nDoErodeDarkBorder = !(f & CDCFLAG_ErodeDarkBorder) ? 0
                           : (f & CDCFLAG_ErodeMode3)     ? 3
                           : (f & CDCFLAG_ErodeMode4)     ? 4
                           : (f & CDCFLAG_ErodeMode5)     ? 5
                                                          : 1;
    a.nDoDetectDocType = static_cast<int32_t>(p->nDetectDocType);
    a.nIsPageMode = bit(CDCFLAG_IsPageMode);
    a.nDoUseIREdgeOnly = bit(CDCFLAG_nDoUseIREdgeOnly);
    a.nIsDummyImage = sp->nIsDummyImage ? 1 : 0;
    a.nEnableBGColor = static_cast<int32_t>(nEnableBGColor);
    a.nBGColor = static_cast<int32_t>(nBGColor);
    a.nUserDefinedBGColor = static_cast<int32_t>(nUserDefinedBGColor);
    a.nNonuniformBlackBG = static_cast<int32_t>(nNonuniformBlackBG);
    a.nDoUseBackgroundLum = bit(CDCFLAG_DoUseBackgroundLum);
    a.nDoUseBackgroundChr = bit(CDCFLAG_DoUseBackgroundChr);
    a.nDoDetectBGOnBottomOnly = bit(CDCFLAG_DoDetectBGOnBottomOnly);
    a.lSrcBitsPerPixel = lSrcBitsPerPixel, a.lSrcChannelSeq = lSrcChannelSeq;
    a.lSrcWidth = lSrcWidth, a.lSrcHeight = lSrcHeight, a.lSrcBytesPerLine = lSrcBytesPerLine;
    a.lXResolution = lXResolution, a.lYResolution = lYResolution;
    a.lResolutionUnit = p->lResolutionUnit;
    a.lExtraCropDarkBorder = p->lExtraCropDarkBorder;
    a.lExtraCrop_Top = p->lExtraCrop_Top, a.lExtraCrop_Bottom = p->lExtraCrop_Bottom;
    a.lExtraCrop_Left = p->lExtraCrop_Left, a.lExtraCrop_Right = p->lExtraCrop_Right;
    a.lExtraCropCompensationDocMax = p->lExtraCropCompensationDocMax;
    a.lExtraCropCompensation = p->lExtraCropCompensation;
    a.lShadow_Top = sp->lShadow_Top, a.lShadow_Bottom = sp->lShadow_Bottom;
    a.lShadow_Left = sp->lShadow_Left, a.lShadow_Right = sp->lShadow_Right;
    // The fills are taken over as they are. If the record goes to the strip step,
    // m2sAdjustEdgeFill runs there, so the values given here should not have been adjusted
    // already.
    a.lEdgeFill_Top = p->lEdgeFill_Top, a.lEdgeFill_Bottom = p->lEdgeFill_Bottom;
    a.lEdgeFill_Left = p->lEdgeFill_Left, a.lEdgeFill_Right = p->lEdgeFill_Right;
    a.lDetectSideRange = sp->lDetectSideRange;
    a.lOrientationAngle = p->lOrientationAngle;
    // The colour parts are narrowed to 8 bits, which keeps the low byte only: 255 stays 255, and
    // 256 would become 0.
    a.byFillR = static_cast<uint8_t>(p->byFillR), a.byFillG = static_cast<uint8_t>(p->byFillG);
    a.byFillB = static_cast<uint8_t>(p->byFillB);
    return a;
}
