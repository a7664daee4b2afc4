/*
 * CDCSCarrierSheet.cpp - the carrier-sheet driver and its read-outs.
 *
 * QXCarrierSheet_2D plans one side of a sheet: it runs the engine's strip
 * pipeline on the engine's carrier-sheet copy with an adjusted copy of the
 * settings, asks the pattern recognisers whether the page is a carrier
 * sheet, crops the document inside the sheet, converts the borders and
 * plans the output. In merge mode it reads the side out at once into the
 * module's side store (minus a margin kept for padding) and plans the
 * merged image once both sides are there. The read-outs then fetch a side
 * (or only reset the page when nothing was cut out; QXReadCDCSImage is the
 * twin on contiguous buffers) or the merged image.
 * Every entry selects copy 1 and selects copy 0 again before it returns.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "carriersheet/CDCSLib.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"

// Turns a scanned page, handed over as rows of pixels, into a planned crop, and later copies the
// planned pixels into the caller's buffer. The planning call leaves its decisions in the shared
// parameter block, the engine's CDCInfo, the two side stores and the merge layout, and the
// read-outs depend on what it left there. For duplex pages the front has to be planned before the
// rear, because the rear starts from the front's recognition result, angles and merge mode. Merge
// mode also decides which read-out applies: the side read-outs refuse to run while it is set and
// the merged one refuses while it is clear.
static constexpr const char kLogSource[] = "CDCSCarrierSheet";

namespace {

// Rounds an angle to the nearest quarter turn, with halfway values going up. The remainder is
// first brought into 0 to 359, so the index a / 45 stays within 0 to 7. For example 44 gives 0, 45
// gives 90, and -100 becomes 260, index 5, and so 270.
int32_t SnapQuarter(int64_t a) {
    static constexpr int32_t kSnap[8] = {0, 90, 90, 180, 180, 270, 270, 0};
    a %= 360;
    if (a < 0) a += 360;
    return kSnap[a / 45];
}

// Weighs the fill colour into one gray level; the added 0.5 makes the cast round instead of
// truncate. R 200, G 100, B 50 gives 59.8 + 58.7 + 5.7 + 0.5 = 124.7, stored as 124.
uint8_t GrayOfFill(const CDCSParameters *p) {
    const double v = 0.299 * p->byFillR + 0.587 * p->byFillG + 0.114 * p->byFillB + 0.5;
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
}

// The side's pad values when no document colour is known: the fill colour
// (its luminance in all three for one channel).
void FillPad(const CDCSParameters *p, int32_t channels, int32_t out[3]) {
    if (channels == 1) {
        out[0] = out[1] = out[2] = GrayOfFill(p);
    } else {
        // Three and four channel pages both get the values in R, G, B order, whatever the channel
        // sequence of the page is.
        out[0] = p->byFillR, out[1] = p->byFillG, out[2] = p->byFillB;
    }
}

// Forgets the recognised sheet but leaves CSPtnHeight and the merge mode alone. It runs at the
// start of a sheet and also when a side falls back to the whole page, where the merge mode is
// still needed.
void ClearRecognition(CDCSParameters *p) {
    p->IsCarrierSheet = 0;
    p->IsCSInvert = 0;
    p->CSLeftX = p->CSLeftY = p->CSRightX = p->CSRightY = 0;
    p->nCSMirrorOffsetX = 0;
}

// The engine's crop decision keeps alternative side columns and points in
// nCropWork; a decision that left them empty gets the current side borders,
// so that the crop inside the sheet never jumps to column 0.
void FillCropWorkIfEmpty(CDCInfo *info) {
    // One non-zero entry is enough to keep the whole array, so a partly filled decision is left
    // exactly as the engine made it.
    for (int i = 0; i < 8; ++i)
        if (info->nCropWork[i] != 0) return;
    // Entries 0, 2 and 6 take the left column and 1, 3 and 7 the right one. Entries 6 and 7 are
    // read again further down, when a page that is no carrier sheet has its side borders widened.
    info->nCropWork[0] = info->nCropWork[2] = info->nCropWork[6] = info->nBorderPos_L_X;
    info->nCropWork[1] = info->nCropWork[3] = info->nCropWork[7] = info->nBorderPos_R_X;
    info->nCropWork[4] = info->nBorderPos_L_Y;
    info->nCropWork[5] = info->nBorderPos_R_Y;
}

// Bit 0x1000 is the gate: without it the result is 0 whatever else is set. The remaining bits are
// tested in a fixed priority, so 0x8000 wins over 0x400000, which wins over 0x20000000. For
// example 0x20001000 gives 5, 0x1000 alone gives 1, and 0x20000000 alone gives 0.
int32_t ErosionMode(int64_t opt) {
    if (!(opt & 0x1000)) return 0;
    if (opt & 0x8000) return 3;
    if (opt & 0x400000) return 4;
    if (opt & 0x20000000) return 5;
    return 1;
}

}  // namespace

// Works in lettered stages that share local state, and leaves through exitCall once that is
// defined, so that outputs, terminate state and engine copy stay consistent. A result above 0 is
// success. The rear call of a duplex page reads values of P written by the front call, so P must
// not be cleared between the two.
int32_t QXCarrierSheet_2D(const CDCSDocParams *pDoc, const CDCContParam *pSettings, const CDCContSideParam *pSide,
                          const uint8_t *const *ppSrc, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                          long nBitsPerChannel, long nChannels, long lSrcChannelSeq, long lXResolution,
                          long lYResolution, const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plHasOutput,
                          CDCBadPixelReport *pStats, float *pfSkewedAngle, int64_t *plSrcRequestLines,
                          int64_t *plOriginX, int64_t *plOriginY, int64_t *plDstWidth, int64_t *plDstHeight) {
    QXLOG(QXLOG_L4, "In\n");
    cdcSetCSInstance(1);
    CDCSParameters *P = cdcsGetParameters();
    // A report whose nValid is not 1 is taken as uninitialised and zeroed; one already marked
    // valid keeps its contents, so the same report can be handed in again for later calls.
    if (pStats != nullptr && pStats->nValid != 1) {
        *pStats = CDCBadPixelReport{};
        pStats->nValid = 1;
    }
    if (pfSkewedAngle != nullptr) *pfSkewedAngle = 0.0f;
    P->nNoCSOutput = 0;

    int32_t result = 1;
    int32_t terminate = 0;
    int64_t outW = 0, outH = 0, reqLines = 0, originX = 0, originY = 0;
    // Stays true until the arguments are accepted. Up to then exitCall sets the terminate state to
    // 0; afterwards it uses terminate, which is 1 for the rear side.
    bool paramError = true;
    const bool rear = pSide != nullptr && pSide->nIsRearSide != 0;
    const bool duplex = pDoc != nullptr && pDoc->nIsDuplex == 1;
    bool mergeMode = false;
    const int64_t opt = pSettings != nullptr ? pSettings->flags : 0;
    const bool pageMode = (opt & CDCFLAG_IsPageMode) != 0;

    // Captures by reference, so it sees the sizes, origin and flags as they stand at the moment of
    // leaving. Code that wants to return a size therefore sets outW and outH first and calls this
    // last.
    const auto exitCall = [&](int32_t r) {
        cdcSetCSTerminateState(paramError ? 0 : terminate);
        if (plHasOutput != nullptr) {
            // Success without a size is turned into an error, but only if the caller asked for
            // plHasOutput. The front side of a duplex merge is exempt, because the merged size can
            // be known only after the rear side has been stored.
            if (r > 0 && (outW <= 0 || outH <= 0) && !(duplex && mergeMode && !rear)) {
                QXLOG(QXLOG_L1, "Error!! No output image.\n");
                r = CDC_ERR_NOOUTPUT;
            }
            *plHasOutput = (outW > 0 && outH > 0) ? 1 : 0;
        }
        // A failed call reports zeros, not sizes left over from a stage that had already
        // succeeded.
        if (r <= 0) outW = outH = originX = originY = reqLines = 0;
        // In page mode no further source lines are asked for, whatever the crop stage computed.
        if (pageMode) reqLines = 0;
        if (plSrcRequestLines) *plSrcRequestLines = reqLines;
        if (plOriginX) *plOriginX = originX;
        if (plOriginY) *plOriginY = originY;
        if (plDstWidth) *plDstWidth = outW;
        if (plDstHeight) *plDstHeight = outH;
        cdcSetCSInstance(0);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };

    // A. Arguments.
    if (pDoc == nullptr || pSettings == nullptr || pSide == nullptr || plDstWidth == nullptr || plDstHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad CDCInfo or bad output.\n");
        return exitCall(CDC_ERR_PARAM);
    }
    // The upper limits matter because width, height and stride are narrowed to 32 bits further
    // down; a larger value would be cut silently.
    if (ppSrc == nullptr || lSrcWidth <= 0 || lSrcHeight <= 0 || lSrcBytesPerLine <= 0 || lSrcWidth > INT32_MAX ||
        lSrcHeight > INT32_MAX || lSrcBytesPerLine > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad srcImage.\n");
        return exitCall(CDC_ERR_PARAM);
    }
    // The infrared pointer and its stride have to come together: a stride without a plane is
    // refused, and so is a plane without a positive stride.
    if ((pIRImage == nullptr && lIRBytesPerLine > 0) || (pIRImage != nullptr && lIRBytesPerLine <= 0) ||
        lIRBytesPerLine > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        return exitCall(CDC_ERR_PARAM);
    }
    if (nBitsPerChannel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || lSrcChannelSeq < 0 ||
        lSrcChannelSeq > 5 || lXResolution < 50 || lYResolution < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return exitCall(CDC_ERR_NOTSUPPORT);
    }
    // A three-byte pixel with a code of four-byte positions would be read
    // past its end by the side store and the merge.
    if (nChannels == 3 && (lSrcChannelSeq == 2 || lSrcChannelSeq == 4 || lSrcChannelSeq == 5)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return exitCall(CDC_ERR_NOTSUPPORT);
    }
    // Read only after the pointer checks. Until here mergeMode is false, so the exits above cannot
    // claim the front-side exemption in exitCall.
    mergeMode = (opt & CDCS_OPT_MergeMode) != 0;
    if (mergeMode && (opt & 0x80)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Wrong settings.\n");
        return exitCall(CDC_ERR_NOTSUPPORT);
    }
    if (mergeMode && pDoc->nIsDuplex == 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Wrong settings.\n");
        return exitCall(CDC_ERR_PARAM);
    }
    // The unit divides every length setting below, so zero has to be refused before the first
    // division.
    if (pSettings->lResolutionUnit <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return exitCall(CDC_ERR_PARAM);
    }
    const int32_t W = static_cast<int32_t>(lSrcWidth), H = static_cast<int32_t>(lSrcHeight);
    const int32_t bpl = static_cast<int32_t>(lSrcBytesPerLine), irbpl = static_cast<int32_t>(lIRBytesPerLine);
    const int32_t ch = static_cast<int32_t>(nChannels), seq = static_cast<int32_t>(lSrcChannelSeq);
    const double unit = static_cast<double>(pSettings->lResolutionUnit);

    // B. Side and sheet start.
    const double dSideRange = std::max(static_cast<double>(pSide->lDetectSideRange) / unit, 0.06);
    const int32_t IsRearFollowFront = duplex ? 1 : 0;
    CDCSImage *sideImg = rear ? cdcsGetRearImage() : cdcsGetFrontImage();
    // A new sheet starts with a single-sided page or with the front of a duplex one. The rear must
    // skip this block, or it would lose the front's recognition result and, in merge mode, the
    // stored front side.
    if (pDoc->nIsDuplex == 0 || (duplex && !rear)) {
        if (pSettings->nIsFirstDoc) {
            QXLOG(QXLOG_L5, "Reset CDCS function.\n");
            const int32_t r = cdcsResetCDCS();
            // Copy 1 is selected again after the reset, because all the work below has to run on
            // the carrier-sheet copy.
            cdcSetCSInstance(1);
            if (r <= 0) return exitCall(r);
        }
        ClearRecognition(P);
        // Zero means that no pattern height is known yet, which makes the recognition stage start
        // from its default of 0.835.
        P->CSPtnHeight = 0.0;
        P->nCSFrontValid = 0;
        cdcsResetCSImage(cdcsGetFrontImage());
        cdcsResetCSImage(cdcsGetRearImage());
        *cdcsGetMergeLayout() = CDCSMergeLayout{};
    }
    paramError = false;
    terminate = rear ? 1 : 0;

    // C. Parameter block.
    P->nIsMergeMode = mergeMode ? 1 : 0;
    // Needs both options: the sheet is treated as not aligned to the top only while carrier-sheet
    // checking is requested too.
    P->nIsNotTopAlignedDoc = ((opt & CDCS_OPT_NotTopAligned) && (opt & CDCS_OPT_CheckCarrierSheet)) ? 1 : 0;
    int32_t CSType = (pDoc->CarrierSheetType >= 0 && pDoc->CarrierSheetType < 64)
                         ? static_cast<int32_t>(pDoc->CarrierSheetType)
                         : 0;
    P->nBitsPerChannel = 8;
    P->nChannelSeq = seq;
    P->nChannels = ch;
    P->nXResolution = static_cast<int32_t>(lXResolution);
    P->nYResolution = static_cast<int32_t>(lYResolution);
    // The rear call of a merge updates just the rear angle. nRotateAngle and nFrontRotateAngle
    // belong to the front call, which may have changed nRotateAngle after recognition, so writing
    // them from the settings again would undo that.
    if (duplex && rear && mergeMode) {
        P->nRearRotateAngle = SnapQuarter(pDoc->nRearRotateAngle);
    } else {
        P->nRotateAngle = SnapQuarter(pSettings->lOrientationAngle);
        P->nFrontRotateAngle = SnapQuarter(pDoc->nFrontRotateAngle);
        P->nRearRotateAngle = SnapQuarter(pDoc->nRearRotateAngle);
    }
    if (duplex && rear && (opt & CDCS_OPT_StreamMerge) && P->IsCarrierSheet) P->nRotateAngle = 0;
    P->nFrontVerticalNoFlip = pDoc->nFrontVerticalNoFlip != 0;
    P->nDoSetPaddedColor = pSettings->nDoSetPaddedColor != 0;
    // The mask keeps each fill component within 0 to 255, the range that the pad values and
    // GrayOfFill work with.
    P->byFillR = static_cast<int32_t>(pSettings->byFillR & 0xFF);
    P->byFillG = static_cast<int32_t>(pSettings->byFillG & 0xFF);
    P->byFillB = static_cast<int32_t>(pSettings->byFillB & 0xFF);
    const bool doCrop = opt & CDCFLAG_DoCrop, doDeskew = opt & CDCFLAG_DoDeskew;
    // Erosion counts only when cropping and deskewing are both requested. Of its modes, 1 and 5
    // are also remembered for the merged image, where QXReadCDCSMergeImage applies them once the
    // two sides are joined.
    const int32_t erosion = (doCrop && doDeskew) ? ErosionMode(opt) : 0;
    P->nMergeEdgeCleanMode = (erosion == 1 || erosion == 5) ? erosion : 0;
    P->dEdgeFill_Top = static_cast<double>(pSettings->lEdgeFill_Top) / unit;
    P->dEdgeFill_Left = static_cast<double>(pSettings->lEdgeFill_Left) / unit;
    P->dEdgeFill_Right = static_cast<double>(pSettings->lEdgeFill_Right) / unit;
    P->dEdgeFill_Bottom = static_cast<double>(pSettings->lEdgeFill_Bottom) / unit;
    // Extra border kept around each stored side, as a factor of the resolution: at 300 dots it is
    // 600 pixels per edge. It is trimmed again after the side is read, but the pixels stay in
    // memory so that planMerge can take some of them back.
    const double dMargin = (mergeMode && !(opt & CDCFLAG_DoSwitchBackground)) ? 2.0 : 0.0;
    bool vertical = (opt & CDCS_OPT_VerticalMerge) != 0;

    // D. Model profile.
    int32_t series = 0, DoBlackBGPassCrop = 0;
    double gapMin = 0, gapMax = 0;
    QXLOG(QXLOG_L3, "cdcCheckSeries\n");
    // The order matters: the series found here is an input of cdcCheckModelCS, which receives
    // CSType by address and may change it before the flags below are derived from it.
    cdcCheckSeries(pSettings->wVID, pSettings->wPID, &series);
    QXLOG(QXLOG_L3, "cdcCheckModelCS\n");
    cdcCheckModelCS(static_cast<int32_t>(pSettings->nDoInternalSettings), pSettings->wVID, pSettings->wPID, series,
                    &CSType, &gapMin, &gapMax, &DoBlackBGPassCrop);
    // Set when bit 8 is present, or bits 4 and 1 together. CSType 5 and 13 set it, 4 and 1 do not.
    // It goes to the strip pipeline as DoRoughCropForCS and later decides whether the T3T4
    // recogniser is skipped.
    int32_t blackFlag = ((CSType & 8) || ((CSType & 5) == 5)) ? 1 : 0;

    CDCInfo *info = cdcGetCDCInfo();
    const int32_t side = rear ? 1 : 0;

    // E. The whole source page as the side's result.
    const auto wholePage = [&](int32_t r) -> int32_t {
        // Marks that nothing was cut out, so that QXReadCDCSImage_2D copies the page through
        // cdcResetCDCPage_2D instead of using a crop plan. The result passed in is handed back
        // unchanged, so an earlier error remains an error and exitCall clears the size set here.
        P->nNoCSOutput = 1;
        reqLines = 0;
        originX = originY = 0;
        outW = W, outH = H;
        ClearRecognition(P);
        // In merge mode the caller does not read this side separately, so the untouched page has
        // to go into the side store now. A failure to store it replaces the result passed in.
        if (P->nIsMergeMode) {
            QXLOG(QXLOG_L3, "cdcsSetCSImage_2D\n");
            const int32_t rs = cdcsSetCSImage_2D(sideImg, ppSrc, ch, seq, W, H, bpl, pIRImage, irbpl);
            if (rs <= 0) return rs;
        }
        // No document colour was measured on this path, so the padding comes from the fill colour
        // and infrared is padded with 0xFF.
        sideImg->nDoPadDocBGColor = 0;
        FillPad(P, ch, sideImg->nDstImagePadVal);
        sideImg->byIRDstImagePadVal = 0xFF;
        return r;
    };

    // N. Merge mode: plan once both sides are stored.
    const auto planMerge = [&]() -> int32_t {
        CDCSImage *front = cdcsGetFrontImage(), *back = cdcsGetRearImage();
        // First and second are positions in the merged image, not scan sides: an inverted sheet
        // puts the rear side first. QXReadCDCSMergeImage repeats the same choice and must stay in
        // step with it.
        CDCSImage *first = P->IsCSInvert ? back : front, *second = P->IsCSInvert ? front : back;
        if (first->nIsReady && second->nIsReady) {
            if (!vertical) {
                // Side by side, the shorter side gets back rows from its trimmed bottom margin to
                // match the taller one. They are still in the block, so raising nHeight is enough.
                // Heights 3000 and 3100 with nCutY 600 both end at 3100; with nCutY 40 the shorter
                // one reaches 3040.
                CDCSImage *small = first->nHeight < second->nHeight ? first : second;
                const int32_t diff = std::abs(first->nHeight - second->nHeight);
                small->nHeight += std::min(diff, small->nCutY);
            } else {
                const int32_t diff = std::abs(first->nWidth - second->nWidth);
                if (first->nWidth < second->nWidth) {
                    // Stacked, a narrower first side grows to the left: the image pointer moves
                    // back by g pixels into the trimmed margin. nCutX shrinks by the same amount,
                    // so it still counts the columns available before pImage and a further step
                    // cannot pass the start of a row.
                    const int32_t g = std::min(diff, first->nCutX);
                    first->pImage -= static_cast<ptrdiff_t>(g) * first->nChannels;
                    if (first->pIRImage) first->pIRImage -= g;
                    first->nWidth += g;
                    first->nCutX -= g;
                } else if (second->nWidth < first->nWidth) {
                    // A narrower second side grows to the right instead, so its pointer stays and
                    // only the width changes.
                    second->nWidth += std::min(diff, second->nCutX);
                }
            }
        }
        QXLOG(QXLOG_L3, "cdcsGetCSSize\n");
        const int32_t r = cdcsGetCSSize(P, first, second, cdcsGetMergeLayout(), vertical ? 1 : 0);
        // Anything but 1 from cdcsGetCSSize means there is no usable layout, so the size is
        // cleared and the code is passed on. exitCall then judges whether an empty size is
        // acceptable for this side.
        if (r != 1) {
            outW = outH = 0;
            return r;
        }
        outW = cdcsGetMergeLayout()->nWidth;
        outH = cdcsGetMergeLayout()->nHeight;
        originX = originY = 0;
        return 1;
    };

    // With no background switching, cropping or deskewing requested there is nothing to analyse,
    // so the strip pipeline and recognition are skipped and the page is taken whole.
    if (!(opt & CDCFLAG_DoSwitchBackground) && !doCrop && !doDeskew) {
        result = wholePage(1);
        if (result > 0 && P->nIsMergeMode) result = planMerge();
        return exitCall(result);
    }

    // F. Strip pipeline on the settings copy.
    CDCContParam s{};
    s.wVID = pSettings->wVID;
    s.wPID = pSettings->wPID;
    s.nDoInternalSettings = 1;
    s.nAdaptiveMode = pSettings->nAdaptiveMode;
    s.nIsFirstDoc = pSettings->nIsFirstDoc;
    s.lResolutionUnit = pSettings->lResolutionUnit;
    // Rounded to the nearest unit: a unit of 300 gives 9.99 + 0.5, stored as 10.
    s.lEOPGapUnits = static_cast<int64_t>(unit * 0.0333 + 0.5);
    s.nDoSetPaddedColor = pSettings->nDoSetPaddedColor;
    s.byFillR = pSettings->byFillR, s.byFillG = pSettings->byFillG, s.byFillB = pSettings->byFillB;
    // The strip is analysed unrotated. The angle kept in nRotateAngle comes in later, when the
    // output size is computed, because recognition and the crop inside the sheet work in scan
    // coordinates.
    s.lOrientationAngle = 0;
    s.lExtraCropDarkBorder = pSettings->lExtraCropDarkBorder;
    s.lExtraCrop_Top = pSettings->lExtraCrop_Top, s.lExtraCrop_Left = pSettings->lExtraCrop_Left;
    s.lExtraCrop_Right = pSettings->lExtraCrop_Right, s.lExtraCrop_Bottom = pSettings->lExtraCrop_Bottom;
    s.lExtraCropCompensationDocMax = pSettings->lExtraCropCompensationDocMax;
    s.lExtraCropCompensation = pSettings->lExtraCropCompensation;
    s.DoRoughCrop = 0;
    s.DoRoughCropForCS = blackFlag;
    s.lEdgeFill_Top = pSettings->lEdgeFill_Top, s.lEdgeFill_Left = pSettings->lEdgeFill_Left;
    s.lEdgeFill_Right = pSettings->lEdgeFill_Right, s.lEdgeFill_Bottom = pSettings->lEdgeFill_Bottom;
    s.nDetectDocType = pSettings->nDetectDocType;
    s.DetectDocLong = pSettings->DetectDocLong, s.DetectDocShort = pSettings->DetectDocShort;
    s.DetectDocBorderL = pSettings->DetectDocBorderL, s.DetectDocBorderS = pSettings->DetectDocBorderS;
    // A whitelist: just these option bits reach the strip pipeline unchanged. The carrier-sheet
    // options outside it are handled in this function, so a new engine option has to be added here
    // to have an effect.
    int64_t o = opt & (0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x4000 | 0x8000000 | 0x10000000 |
                       0x40000000);
    if (P->nIsNotTopAlignedDoc && (opt & 0x20)) o |= opt & 0x4000000;
    // Erosion modes 1 and 5 are rebuilt from the decoded mode, not copied, so the bits stay off
    // when cropping or deskewing is off. For the other modes three further option bits are passed
    // on instead.
    if (erosion == 1) o |= 0x1000;
    if (erosion == 5) o |= 0x20001000;
    if (erosion != 1 && erosion != 5) o |= opt & (0x10000 | 0x100000 | 0x200000);
    s.flags = o;
    // Cropping within the image applies only without deskewing, and the document type check below
    // can still switch it off.
    bool cropWithin = doCrop && !doDeskew && (opt & CDCFLAG_nDoCropWithinImage);
    if (cropWithin && (pSettings->nDetectDocType & 1)) {
        QXLOG(QXLOG_L1, "Warning!! Disable DoCropWithinImage mode because of Taiwan ID card recognition.\n");
        cropWithin = false;
    }
    long requestLines = 0, ox = 0, oy = 0, pw = 0, ph = 0;
    QXLOG(QXLOG_L3, "QXCropDeskewCont_2D\n");
    const int rp = QXCropDeskewCont_2D(&s, pSide, ppSrc, 8, ch, seq, W, H, bpl, lXResolution, lYResolution, pIRImage,
                                       irbpl, pStats, nullptr, &requestLines, &ox, &oy, &pw, &ph);
    result = rp;

    // G. After the strip.
    double savedAngle = cdcSide(side, info->dAngleLastA, info->dAngleLastB);
    int32_t savedBottomLeft = cdcSide(side, info->nLastImageBottomLeftPosA, info->nLastImageBottomLeftPosB);
    int32_t savedBottom = cdcSide(side, info->nLastImageBottomPosA, info->nLastImageBottomPosB);
    if (pfSkewedAngle != nullptr) *pfSkewedAngle = static_cast<float>(savedAngle);
    QXLOG(QXLOG_L3, "cdcsGetCSParameters\n");
    cdcsGetCSParameters(side, P);
    const int32_t doGet = rear ? P->nDoGetBackgroundRear : P->nDoGetBackgroundFront;
    const int32_t bgVal = rear ? P->BackgroundValRear : P->BackgroundValFront;
    // A measured background of 31 or more cancels the black-sheet assumption. The strip pipeline
    // has already run with the old flag, so this affects only the choice of recogniser below.
    if (doGet && bgVal >= 31) blackFlag = 0;
    double &outExpand = cdcSide(side, info->dOutExpandA, info->dOutExpandB);
    // A strip without a usable size falls back to the whole page. rp travels along, so an empty
    // but successful strip yields the full page, while a failed one still ends as a failure.
    if (rp != 1 || pw <= 0 || ph <= 0) {
        outExpand = 0.0;
        result = wholePage(rp);
        if (result > 0 && P->nIsMergeMode) result = planMerge();
        return exitCall(result);
    }

    FillCropWorkIfEmpty(info);

    // H. Recognition.
    int32_t isCS = P->IsCarrierSheet, inv = P->IsCSInvert, lx = P->CSLeftX, ly = P->CSLeftY, rx = P->CSRightX,
            ry = P->CSRightY, checkBlack = 0;
    double ptn = P->CSPtnHeight > 0 ? P->CSPtnHeight : 0.835;
    // Copies of the front's result, taken before the recognisers and the storing stage can change
    // it; the rear side needs them to measure its offset against the front.
    const int32_t frontCS = P->IsCarrierSheet, frontLX = P->CSLeftX, frontRX = P->CSRightX;
    if (opt & CDCS_OPT_CheckCarrierSheet) {
        const int32_t in = isCS;
        // The recognisers form a chain, and the type known so far selects the entry point. A new
        // sheet starts with 0 and so at T6; a rear side starts from the front's type, so 17 enters
        // at T5 and 1 or 2 goes straight to T1T2. A type that matches none of these runs no
        // recogniser.
        int step = (in == 0 || in == 32) ? 1 : (in == 17) ? 2 : (in == 1 || in == 2) ? 4 : 0;
        int32_t rr = 1;
        const double docWIn = static_cast<double>(pw) / static_cast<double>(lXResolution);
        const double docHIn = static_cast<double>(ph) / static_cast<double>(lYResolution);
        while (step != 0 && rr > 0) {
            if (step == 1) {
                QXLOG(QXLOG_L3, "cdcsCSRecognition_T6\n");
                rr = cdcsCSRecognition_T6(0, side, IsRearFollowFront, CSType, docWIn, docHIn, &isCS, &inv,
                                          &checkBlack, &lx, &ly, &rx, &ry, &ptn);
                step = (isCS == 0 || isCS == 17) ? 2 : (isCS == 1 || isCS == 2) ? 4 : 0;
            } else if (step == 2) {
                QXLOG(QXLOG_L3, "cdcsCSRecognition_T5\n");
                rr = cdcsCSRecognition_T5(0, side, IsRearFollowFront, CSType, &isCS, &inv, &lx, &ly, &rx, &ry, &ptn);
                // An unrecognised page goes on to T3T4 unless the black flag is set, in which case
                // it jumps to T1T2. A page that stays unknown with the flag clear therefore passes
                // T6, T5, T3T4 and T1T2 in that order.
                if (isCS != 0)
                    step = (isCS == 1 || isCS == 2) ? 4 : 0;
                else
                    step = blackFlag ? 4 : 3;
            } else if (step == 3) {
                QXLOG(QXLOG_L3, "cdcsCSRecognition_T3T4\n");
                rr = cdcsCSRecognition_T3T4(side, IsRearFollowFront, CSType, &isCS, &inv, &lx, &ly, &rx, &ry, &ptn);
                step = (isCS == 0 || isCS == 1 || isCS == 2) ? 4 : 0;
            } else {
                // T1T2 takes a type below 3, so larger ones are folded by their lowest bit: 3 and
                // 5 become 1, 8 becomes 2.
                const int32_t t12 = CSType < 3 ? CSType : ((CSType & 1) ? 1 : 2);
                QXLOG(QXLOG_L3, "cdcsCSRecognition_T1T2\n");
                rr = cdcsCSRecognition_T1T2(0, side, IsRearFollowFront, t12, &isCS, &inv, &lx, &ly, &rx, &ry, &ptn);
                step = 0;
            }
        }
        if (rr <= 0) return exitCall(rr);
    }

    // I. Keeping the result.
    const int32_t SW = info->SampleWidth;
    // The rear sees the sheet mirrored, so the front's right column is expected at SW - frontRX on
    // the left. The offset is the rounded mean of both deviations. With SW 1000, front columns 200
    // and 800 and rear columns 210 and 806, they are 10 and 6, and (16 + 1) >> 1 gives 8.
    if (duplex && rear && isCS != 0 && frontCS != 0 && !(isCS == 32 && checkBlack))
        P->nCSMirrorOffsetX = ((lx - (SW - frontRX)) + (rx - (SW - frontLX)) + 1) >> 1;
    int32_t IsBlackSheet = 0;
    bool a5 = (opt & CDCS_OPT_A5Sheet) != 0;
    // For type 32 the checkBlack result of T6 says whether the sheet is black, and the A5 option
    // is dropped.
    if (isCS == 32) {
        IsBlackSheet = checkBlack != 0;
        a5 = false;
    }
    // Front and single-sided results become the sheet's result. A rear result is normally not
    // stored, so the rear is cropped with the front's positions; the exception below needs type
    // bit 0x20.
    if (!duplex || !rear) {
        P->IsCarrierSheet = isCS;
        P->CSLeftX = lx, P->CSLeftY = ly, P->CSRightX = rx, P->CSRightY = ry;
        if (P->nIsMergeMode) P->IsCSInvert = inv;
    } else if ((CSType & 0x20) && (isCS == 0 || isCS == 32)) {
        P->IsCarrierSheet = isCS;
        // The rear positions are stored in front coordinates, which swaps left and right, and so
        // the Y values too. Continuing the example above, rx 806 gives 1000 - 806 + 8 = 202 as the
        // left column and lx 210 gives 798 as the right one.
        P->CSLeftX = SW - rx + P->nCSMirrorOffsetX;
        P->CSRightX = SW - lx + P->nCSMirrorOffsetX;
        P->CSLeftY = ry;
        P->CSRightY = ly;
    }
    if (P->IsCarrierSheet) P->CSPtnHeight = ptn;
    if (opt & CDCS_OPT_StreamMerge) {
        // In stream merge the recognition decides whether to merge at all. A page that is no
        // carrier sheet leaves merge mode here, which moves its output to the side read-outs.
        if (P->IsCarrierSheet == 0) {
            P->nIsMergeMode = 0;
            vertical = false;
        } else if (!rear) {
            P->nRotateAngle = 0;
        }
    }
    if (P->nIsMergeMode) {
        // With side recognition disabled, the option bit replaces whatever the recognisers or the
        // front call decided about the order of the sides.
        if (opt & CDCS_OPT_DisableSideRecognize) P->IsCSInvert = (opt & CDCS_OPT_SideInvert) ? 1 : 0;
        if (!rear && vertical && pDoc->nDetectRotation && !P->IsCSInvert)
            P->nRotateAngle = (P->nRotateAngle + 540) % 360;
    }

    // J. Crop inside the sheet.
    double dExtraLength = 0.0;
    // Without a sheet the borders can only widen to the alternative columns, so no part of the
    // current crop is lost. With a sheet the crop is computed anew from the sheet's positions.
    if (P->IsCarrierSheet == 0) {
        info->nBorderPos_L_X = std::min(info->nBorderPos_L_X, info->nCropWork[6]);
        info->nBorderPos_R_X = std::max(info->nBorderPos_R_X, info->nCropWork[7]);
    } else {
        // A measured background below 24 counts as dark and overrides the A5 option: the two flags
        // passed on are never both 1.
        const bool dark = doGet && bgVal < 24;
        QXLOG(QXLOG_L3, "cdcsCSCropDeskew\n");
        const int32_t rc = cdcsCSCropDeskew(&dExtraLength, side, IsRearFollowFront, pIRImage != nullptr ? 1 : 0,
                                            dSideRange, DoBlackBGPassCrop, dark ? 1 : 0, dark ? 0 : (a5 ? 1 : 0),
                                            P->nIsMergeMode, P->IsCarrierSheet, IsBlackSheet, P->nIsNotTopAlignedDoc,
                                            P->CSLeftX, P->CSLeftY, P->CSRightX, P->CSRightY, P->nCSMirrorOffsetX,
                                            P->CSPtnHeight);
        if (rc <= 0) return exitCall(rc);
        // The saved bottom positions must grow with the sheet crop, since they are written back
        // later. Page mode uses a fixed 0.2 of the resolution, so 60 rows at 300 dots; otherwise
        // the length reported by cdcsCSCropDeskew is used.
        const int32_t grow = pageMode ? static_cast<int32_t>(static_cast<double>(lYResolution) * 0.2 + 0.5)
                                      : static_cast<int32_t>(static_cast<double>(lYResolution) * dExtraLength + 0.5);
        savedBottomLeft += grow;
        savedBottom += grow;
    }

    // K. Crop parameters.
    const int32_t cutSides[4] = {pSide->lShadow_Top == 0, pSide->lShadow_Left == 0, pSide->lShadow_Right == 0,
                                 pSide->lShadow_Bottom == 0};
    int32_t nReq = 0;
    QXLOG(QXLOG_L3, "cdcsSetCSParameters\n");
    cdcsSetCSParameters(side, P->IsCarrierSheet, P->IsCSInvert, P->nIsMergeMode, erosion, cutSides, W, H, &nReq,
                        dMargin);
    // A page that is no carrier sheet also asks for the lines the plain
    // strip analysis needs to decide as on the whole page.
    reqLines = P->IsCarrierSheet ? nReq : std::max<int64_t>(nReq, requestLines);

    // L. Output size.
    const double lenX = static_cast<double>(info->nBorderPos_R_X - info->nBorderPos_L_X) / static_cast<double>(lXResolution);
    const double lenY = static_cast<double>(info->nBorderPos_B_Y - info->nBorderPos_T_Y) / static_cast<double>(lYResolution);
    const double len = std::max(lenX > 0 ? lenX : 0.0, lenY > 0 ? lenY : 0.0);
    // Pixels divided by resolution give a length, and a crop of 4.2 or more is too long for the ID
    // card modes. At 300 dots, 1320 columns give 4.4 and switch the mode off. This has to come
    // before minExpand, which is chosen from the remaining type bits.
    if (len >= 4.2 && (info->DetectDocType & 3) == 1) {
        QXLOG(QXLOG_L1, "Disable CDCLFS_TaiwanID mode. dCroppedImageLength=%f\n", len);
        info->DetectDocType &= ~1;
    } else if (len >= 4.2 && (info->DetectDocType & 3) == 3) {
        QXLOG(QXLOG_L1, "Disable CDCLFS_TaiwanIDwBorder mode. dCroppedImageLength=%f\n", len);
        info->DetectDocType &= ~3;
    }
    const double minExpand = (info->DetectDocType & 3) == 1 ? 0.04 : (info->DetectDocType & 3) == 3 ? 0.1 : 0.0;
    outExpand = std::max(outExpand, minExpand);
    int32_t cw = 0, chh = 0;
    QXLOG(QXLOG_L3, "cdcGetCSOutputImageSize\n");
    // In merge mode the side is sized without rotation, because cdcsGetCSMergeImage receives the
    // parameter block holding the angles when the sides are joined.
    result = cdcGetCSOutputImageSize(P->nIsMergeMode, W, H, cropWithin ? 1 : 0, P->nIsMergeMode ? 0 : P->nRotateAngle,
                                     &cw, &chh);
    cdcSetCSTerminateState(side);
    // Puts back the strip's angle and the adjusted bottom positions after the size computation, so
    // that later users of this CDCInfo find these and not intermediate values.
    cdcSide(side, info->dAngleLastA, info->dAngleLastB) = savedAngle;
    cdcSide(side, info->nLastImageBottomLeftPosA, info->nLastImageBottomLeftPosB) = savedBottomLeft;
    cdcSide(side, info->nLastImageBottomPosA, info->nLastImageBottomPosB) = savedBottom;
    if (cw <= 0 || chh <= 0) {
        outExpand = 0.0;
        result = wholePage(result);
        if (result > 0 && P->nIsMergeMode) result = planMerge();
        return exitCall(result);
    }
    outW = cw, outH = chh;

    if (P->nIsMergeMode) {
        // M. Store the side, read out at once.
        cdcsResetCSImage(sideImg);
        // Colour rows and infrared plane share one block, and the products are checked for
        // overflow before anything is allocated. For 1000 x 2000 pixels with three channels and
        // infrared, (3000 + 1000) x 2000 makes 8,000,000 bytes, with the infrared plane starting
        // at 6,000,000.
        const auto rowBytes = qxMulSize(static_cast<size_t>(cw), static_cast<size_t>(ch));
        const size_t irRow = pIRImage != nullptr ? static_cast<size_t>(cw) : 0;
        const auto total = rowBytes ? qxMulSize(*rowBytes + irRow, static_cast<size_t>(chh)) : std::nullopt;
        uint8_t *mem = (total && *total <= QX_MAX_BLOCK && *rowBytes <= INT32_MAX)
                           ? static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, *total, 0))
                           : nullptr;
        if (mem == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  total && *total <= 0xFFFFFFFFu ? static_cast<uint32_t>(*total) : 0xFFFFFFFFu);
            return exitCall(CDC_ERR_MEMORY);
        }
        // pMemory keeps the start of the block, while pImage may move when the margin is trimmed
        // or taken back. Anything that releases the block has to go by pMemory.
        sideImg->pMemory = mem;
        sideImg->pImage = mem;
        sideImg->nBytesPerLine = static_cast<int32_t>(*rowBytes);
        sideImg->nIRBytesPerLine = static_cast<int32_t>(irRow);
        sideImg->pIRImage = pIRImage != nullptr ? mem + *rowBytes * static_cast<size_t>(chh) : nullptr;
        sideImg->nChannels = ch;
        sideImg->nChannelSeq = seq;
        const int32_t erode = info->DoErodeDarkBorder;
        const double ef[4] = {info->EdgeFillT, info->EdgeFillL, info->EdgeFillR, info->EdgeFillB};
        const bool cleanLater = erode == 1 || erode == 2 || erode == 5;
        // Edge clean-up is switched off for this read, because the margin is still attached and
        // the inner edges will meet the other side. Since CDCInfo is shared, the settings are
        // restored right after the read and before its result is tested, so that an error exit
        // does not leave them at zero.
        if (cleanLater) info->DoErodeDarkBorder = 0, info->EdgeFillT = info->EdgeFillL = info->EdgeFillR = info->EdgeFillB = 0;
        long pad[3] = {0, 0, 0}, padFlag = 0, docType = 0, rw = 0, rh = 0, cut = 0;
        uint8_t irPad = 0xFF;
        QXLOG(QXLOG_L3, "QXReadCDCImage_2D\n");
        const int rr = QXReadCDCImage_2D(ppSrc, nullptr, mem, pad, 8, ch, seq, seq, W, H, 0, bpl, sideImg->nBytesPerLine,
                                         pIRImage, nullptr, sideImg->pIRImage, &irPad, irbpl, sideImg->nIRBytesPerLine,
                                         &padFlag, &docType, &rw, &rh, &cut);
        if (cleanLater) {
            info->DoErodeDarkBorder = erode;
            info->EdgeFillT = ef[0], info->EdgeFillL = ef[1], info->EdgeFillR = ef[2], info->EdgeFillB = ef[3];
        }
        // The block was sized for cw x chh, so a larger reported size cannot be described by it
        // and is rejected along with an empty one. An error code of the read is kept; otherwise
        // the call ends as having no output.
        if (rr <= 0 || rw <= 0 || rh <= 0 || rw > cw || rh > chh) {
            cdcsResetCSImage(sideImg);
            outW = outH = 0;
            return exitCall(rr <= 0 ? rr : CDC_ERR_NOOUTPUT);
        }
        sideImg->nDoPadDocBGColor = padFlag != 0;
        for (int i = 0; i < 3; ++i) sideImg->nDstImagePadVal[i] = static_cast<int32_t>(pad[i]);
        sideImg->byIRDstImagePadVal = irPad;
        sideImg->nIsReady = 1;
        sideImg->nWidth = static_cast<int32_t>(rw);
        sideImg->nHeight = static_cast<int32_t>(rh);
        if (ch != 4)
            DebugSaveImage(5, sideImg->pImage, rw, rh, sideImg->nBytesPerLine, ch == 1 ? 2 : 4, P->nXResolution,
                           P->nYResolution, rear ? "QXM2S_0002_pOutputSide.tif" : "QXM2S_0001_pOutputSide.tif");
        if (dMargin > 0) {
            // Trim the margin, but never below one pixel of image.
            const int32_t mx = std::min(static_cast<int32_t>(P->nXResolution * dMargin), (sideImg->nWidth - 1) / 2);
            const int32_t my = std::min(static_cast<int32_t>(P->nYResolution * dMargin), (sideImg->nHeight - 1) / 2);
            // Trimming moves pointers and copies nothing. The infrared plane moves by the same
            // rows and columns, one byte per pixel, so both planes stay aligned.
            sideImg->pImage += static_cast<ptrdiff_t>(my) * sideImg->nBytesPerLine + static_cast<ptrdiff_t>(mx) * ch;
            if (sideImg->pIRImage) sideImg->pIRImage += static_cast<ptrdiff_t>(my) * sideImg->nIRBytesPerLine + mx;
            sideImg->nWidth -= 2 * mx;
            sideImg->nHeight -= 2 * my;
            // Records how many pixels lie hidden beyond each edge; this is the limit up to which
            // planMerge may widen or lengthen the side.
            sideImg->nCutX = mx;
            sideImg->nCutY = my;
        }
        return exitCall(planMerge());
    }

    // O. Outputs outside merge mode.
    const CDCOut *out = cdcGetOutputInfo();
    const double a = savedAngle * CDC_DEG2RAD;
    const double X = out->CropPosX_Beg, Y = out->CropPosY_Beg;
    // Rotates the crop corner by the strip's angle to get the reported origin; the cast after
    // adding 0.5 rounds positive values. At 1 degree, a corner at 100, 2000 gives 99.98 + 34.90 =
    // 134.89, so 135 across, and 1999.70 - 1.75 = 1997.95, so 1998 down.
    originX = static_cast<int64_t>(std::cos(a) * X + std::sin(a) * Y + 0.5);
    originY = static_cast<int64_t>(std::cos(a) * Y - std::sin(a) * X + 0.5);
    return exitCall(result);
}

// Builds a table of row pointers into the contiguous buffer and passes it to QXCarrierSheet_2D.
// Its own checks cover just what the table needs; when they fail, it returns before any output is
// written. The table is used during this call alone, and no pixels are copied for it.
int32_t QXCarrierSheet(const CDCSDocParams *pDoc, const CDCContParam *pSettings, const CDCContSideParam *pSide,
                       const uint8_t *pSrc, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                       long nBitsPerChannel, long nChannels, long lSrcChannelSeq, long lXResolution, long lYResolution,
                       const uint8_t *pIRImage, long lIRBytesPerLine, int64_t *plHasOutput, CDCBadPixelReport *pStats,
                       float *pfSkewedAngle, int64_t *plSrcRequestLines, int64_t *plOriginX, int64_t *plOriginY,
                       int64_t *plDstWidth, int64_t *plDstHeight) {
    QXLOG(QXLOG_L4, "In\n");
    if (pSrc == nullptr || lSrcHeight <= 0 || lSrcBytesPerLine <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", CDC_ERR_PARAM);
        return CDC_ERR_PARAM;
    }
    QXBlock rows;
    const uint8_t **pp = qxTakeArray<const uint8_t *>(rows, static_cast<size_t>(lSrcHeight));
    if (pp == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<uint64_t>(lSrcHeight) * sizeof(void *)));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", CDC_ERR_MEMORY);
        return CDC_ERR_MEMORY;
    }
    for (long y = 0; y < lSrcHeight; ++y) pp[y] = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    const int32_t r = QXCarrierSheet_2D(pDoc, pSettings, pSide, pp, lSrcWidth, lSrcHeight, lSrcBytesPerLine,
                                        nBitsPerChannel, nChannels, lSrcChannelSeq, lXResolution, lYResolution,
                                        pIRImage, lIRBytesPerLine, plHasOutput, pStats, pfSkewedAngle,
                                        plSrcRequestLines, plOriginX, plOriginY, plDstWidth, plDstHeight);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

/* ---- Read-outs ----------------------------------------------------------- */

int32_t QXReadCDCSImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t *pDst,
                           long *plDstImagePadVal, long lDepth, long nChannels, long lSrcChannelSeq,
                           long lDstChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcHeightReq,
                           long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                           const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal,
                           long lIRSrcBytesPerLine, long lIRDstBytesPerLine, long *plDoPadDocBGColor,
                           long *plDetectedDocType, long *plDstWidth, long *plDstHeight, long *plHaveCutCorners) {
    QXLOG(QXLOG_L4, "In\n");
    cdcSetCSInstance(1);
    const CDCSParameters *P = cdcsGetParameters();
    auto leave = [&](int32_t r) {
        cdcSetCSInstance(0);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (P->nIsMergeMode) {
        QXLOG(QXLOG_L1, "Error!! Wrong calling sequence.\n");
        return leave(CDC_ERR_SEQUENCE);
    }
    if (lDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || lSrcChannelSeq < 0 ||
        lSrcChannelSeq > 5 || lDstChannelSeq < 0 || lDstChannelSeq > 5) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return leave(CDC_ERR_NOTSUPPORT);
    }
    // A missing buffer returns 1 with a warning and leaves every output untouched, so success
    // alone does not prove that pixels were written. With IsNoOutput set, the call goes on without
    // a buffer.
    if (!cdcGetCDCInfo()->IsNoOutput && (pDst == nullptr || lDstBytesPerLine <= 0)) {
        QXLOG(QXLOG_L1, "Warning!! No output image buffer.\n");
        return leave(1);
    }
    if (P->nNoCSOutput) {
        QXLOG(QXLOG_L3, "cdcResetCDCPage_2D\n");
        const int r = cdcResetCDCPage_2D(pSrc, pDst, lDepth, nChannels, lSrcChannelSeq, lDstChannelSeq, lSrcWidth,
                                         lSrcHeight, lSrcBytesPerLine, lDstBytesPerLine, pIRSrc, pIRDst,
                                         lIRSrcBytesPerLine, lIRDstBytesPerLine);
        // This route writes the padding outputs even if the copy failed, and leaves document type,
        // size and cut-corner flag as the caller had them. The size is the one the planning call
        // returned.
        if (plDoPadDocBGColor) *plDoPadDocBGColor = 0;
        if (plDstImagePadVal) {
            int32_t pad[3];
            FillPad(P, static_cast<int32_t>(nChannels), pad);
            for (int i = 0; i < 3; ++i) plDstImagePadVal[i] = pad[i];
        }
        if (pbyIRDstImagePadVal) *pbyIRDstImagePadVal = 0xFF;
        return leave(r);
    }
    // Collected in locals so that the caller's values change only on success. The pad values are
    // different: their pointers go straight to the engine.
    long padFlag = 0, docType = 0, w = 0, h = 0, cut = 0;
    QXLOG(QXLOG_L3, "QXReadCDCImage_2D\n");
    const int r = QXReadCDCImage_2D(pSrc, pSrcReq, pDst, plDstImagePadVal, lDepth, nChannels, lSrcChannelSeq,
                                    lDstChannelSeq, lSrcWidth, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine,
                                    lDstBytesPerLine, pIRSrc, pIRSrcReq, pIRDst, pbyIRDstImagePadVal,
                                    lIRSrcBytesPerLine, lIRDstBytesPerLine, &padFlag, &docType, &w, &h, &cut);
    if (r > 0) {
        if (plDoPadDocBGColor) *plDoPadDocBGColor = padFlag;
        if (plDetectedDocType) *plDetectedDocType = docType;
        if (plDstWidth) *plDstWidth = w;
        if (plDstHeight) *plDstHeight = h;
        if (plHaveCutCorners) *plHaveCutCorners = cut ? 1 : 0;
    }
    return leave(r);
}

// Builds row tables for the strip and the optional requested lines, then hands over to
// QXReadCDCSImage_2D. Copy 1 is already selected while the tables are built.
int32_t QXReadCDCSImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal,
                        long lDepth, long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                        long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine,
                        const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t *pIRDst,
                        uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine, long lIRDstBytesPerLine,
                        long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth, long *plDstHeight,
                        long *plHaveCutCorners) {
    QXLOG(QXLOG_L4, "In\n");
    cdcSetCSInstance(1);
    CDCFlatStrip strip;
    int32_t r = cdcTableFlatStrip(&strip, pSrc, pSrcReq, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, kLogSource,
                                  __func__);
    if (r == 1)
        r = QXReadCDCSImage_2D(strip.ppSrc, strip.ppSrcReq, pDst, plDstImagePadVal, lDepth, nChannels,
                               lSrcChannelSeq, lDstChannelSeq, lSrcWidth, lSrcHeight, strip.lSrcHeightReq,
                               lSrcBytesPerLine, lDstBytesPerLine, pIRSrc, pIRSrcReq, pIRDst, pbyIRDstImagePadVal,
                               lIRSrcBytesPerLine, lIRDstBytesPerLine, plDoPadDocBGColor, plDetectedDocType,
                               plDstWidth, plDstHeight, plHaveCutCorners);
    // The inner read-out has already selected copy 0; this covers the path where the tables could
    // not be built and it was not called.
    cdcSetCSInstance(0);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

// Reports infrared only when both sides are stored and both carry a plane, the same condition
// under which the merge writes infrared. Ask after the rear side is planned and before
// QXReadCDCSMergeImage, which resets both stores.
int32_t QXCheckHasCDCSMergeIRImage() {
    const CDCSImage *f = cdcsGetFrontImage(), *r = cdcsGetRearImage();
    const int32_t has = (f->nIsReady && r->nIsReady && f->pIRImage != nullptr && r->pIRImage != nullptr) ? 1 : 0;
    QXLOG(QXLOG_L5, "Out: nDoHasIRImage=%d\n", has);
    return has;
}

// Joins the two stored sides by the layout that planMerge computed, then cleans the edges if a
// mode was remembered. The stores are reset once the merge has been tried, so the image can be
// fetched once per sheet.
int32_t QXReadCDCSMergeImage(uint8_t *pDst, long *plDstImagePadVal, long lDstChannelSeq, long lDstBytesPerLine,
                             uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRDstBytesPerLine,
                             long *plDoPadDocBGColor, int64_t *plDstWidth, int64_t *plDstHeight) {
    QXLOG(QXLOG_L4, "In\n");
    cdcSetCSInstance(1);
    CDCSParameters *P = cdcsGetParameters();
    const CDCSMergeLayout *L = cdcsGetMergeLayout();
    // The layout size is reported on every way out, errors included, so a filled-in size is no
    // sign of success.
    auto leave = [&](int32_t r) {
        QXLOG(QXLOG_L5, "DstWidth=%d\n", L->nWidth);
        QXLOG(QXLOG_L5, "DstHeight=%d\n", L->nHeight);
        if (plDstWidth) *plDstWidth = L->nWidth;
        if (plDstHeight) *plDstHeight = L->nHeight;
        cdcSetCSInstance(0);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (!P->nIsMergeMode) {
        QXLOG(QXLOG_L1, "Error!! Wrong calling sequence.\n");
        return leave(CDC_ERR_SEQUENCE);
    }
    CDCSImage *front = cdcsGetFrontImage(), *back = cdcsGetRearImage();
    CDCSImage *first = P->IsCSInvert ? back : front, *second = P->IsCSInvert ? front : back;
    int32_t dstCh;
    // A side that was not stored may have no channel count, so the count from the planning call
    // stands in for the argument checks below.
    const int32_t srcCh = first->nChannels > 0 ? first->nChannels : P->nChannels;
    // The output sequence fixes the pixel size: 0 is accepted for gray alone, 1 and 3 give three
    // bytes, and 2, 4 and 5 give four. Gray is not expanded to colour here, nor colour reduced to
    // gray.
    if (srcCh == 1) {
        if (lDstChannelSeq != 0) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return leave(CDC_ERR_NOTSUPPORT);
        }
        dstCh = 1;
    } else if (lDstChannelSeq == 1 || lDstChannelSeq == 3) {
        dstCh = 3;
    } else if (lDstChannelSeq == 2 || lDstChannelSeq == 4 || lDstChannelSeq == 5) {
        dstCh = 4;
    } else {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return leave(CDC_ERR_NOTSUPPORT);
    }
    // The exits up to the reset further down leave both stores as they are, so a call refused for
    // its arguments can be repeated with corrected ones.
    if (pDst == nullptr || lDstBytesPerLine < 1 || lDstBytesPerLine > INT32_MAX || (pIRDst != nullptr && lIRDstBytesPerLine < 1) ||
        (pIRDst == nullptr && lIRDstBytesPerLine > 0) || lIRDstBytesPerLine > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return leave(CDC_ERR_PARAM);
    }
    if (!first->nIsReady || !second->nIsReady) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return leave(CDC_ERR_NOOUTPUT);
    }
    // The merged image has one set of pad values, and it comes from the side placed first.
    if (plDoPadDocBGColor) *plDoPadDocBGColor = first->nDoPadDocBGColor != 0;
    if (plDstImagePadVal)
        for (int i = 0; i < 3; ++i) plDstImagePadVal[i] = first->nDstImagePadVal[i];
    if (pbyIRDstImagePadVal) *pbyIRDstImagePadVal = first->byIRDstImagePadVal;
    const bool bothIR = first->pIRImage != nullptr && second->pIRImage != nullptr;
    // The whole infrared output is preset to 0xFF, so it has defined contents even when a side has
    // no plane and the merge is given no infrared buffer. The caller's buffer must hold nHeight
    // rows of the given stride.
    if (pIRDst != nullptr && L->nHeight > 0)
        std::memset(pIRDst, 0xFF, static_cast<size_t>(L->nHeight) * static_cast<size_t>(lIRDstBytesPerLine));
    QXLOG(QXLOG_L3, "cdcsGetCSMergeImage\n");
    const int32_t r = cdcsGetCSMergeImage(pDst, dstCh, static_cast<int32_t>(lDstChannelSeq),
                                          static_cast<int32_t>(lDstBytesPerLine), bothIR ? pIRDst : nullptr,
                                          bothIR ? static_cast<int32_t>(lIRDstBytesPerLine) : 0, P, first, second, L);
    // Both sides are reset whether the merge succeeded or not; their pixels are not used past this
    // point.
    cdcsResetCSImage(front);
    cdcsResetCSImage(back);
    if (r <= 0) return leave(r);
    // Edge clean-up of the merged image, in place. The resolution along which
    // the two sides lie is doubled: across when they lie side by side, down
    // when a side's band is as wide as the merged image (stacked).
    const int32_t mode = P->nMergeEdgeCleanMode;
    if (mode == 1 || mode == 2 || mode == 5) {
        // For sides of 300 x 300 dots this gives 600 x 300 when they lie side by side and 300 x
        // 600 when stacked.
        const bool stacked = L->first.nBandWidth == L->nWidth || L->second.nBandWidth == L->nWidth;
        const long xr = stacked ? P->nXResolution : 2L * P->nXResolution;
        const long yr = stacked ? 2L * P->nYResolution : P->nYResolution;
        QXLOG(QXLOG_L3, "QXEdgeClean\n");
        const int rc = QXEdgeClean(cdcGetCDCInfo()->AdaptiveMode, mode == 5 ? 1 : 0, pDst, 8, dstCh, lDstChannelSeq,
                                   L->nWidth, L->nHeight, lDstBytesPerLine, xr, yr, pIRDst,
                                   pIRDst ? lIRDstBytesPerLine : 0, P->dEdgeFill_Top, P->dEdgeFill_Left,
                                   P->dEdgeFill_Right, P->dEdgeFill_Bottom);
        // The clean-up works on the finished image in pDst, and its result replaces that of the
        // merge, so an error here is returned although the merged pixels have been written.
        return leave(rc);
    }
    return leave(r);
}
