/*
 * CDCInfoSettings.cpp - the crop-deskew page records and the page settings.
 *
 * Records: the deletes that empty CDCIn, CDCInfo, CDCDocInfo and CDCOut
 * after a page (each keeps what lives across pages), cdcResetInfo that
 * returns one side of one record copy to its start state, and the
 * carrier-sheet terminate state.
 *
 * Settings: the two process-wide background defaults (colour and luminance
 * difference), the storage of a measured background and of the padding
 * colour, and cdcSetScanInfo, which copies a strip's options into CDCInfo,
 * starts or continues the page in CDCIn and assembles the strip's top
 * extension from the lines kept from the previous strip and page.
 *
 * Kept lines carry the stride and width they were stored with; a strip of
 * another geometry drops them rather than reading them with its own stride.
 */
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Manages per-side page state in three stages: the deletes close a page, cdcResetInfo runs those
// same deletes and then also drops what they spare, and cdcSetBackgroundInfo replaces one side's
// reset values with measured ones. The background defaults are statics shared by both sides, each
// read and written through a single function. cdcResetInfo copies its luminance differences from
// them, so a new default has to be set before the reset to reach a side. Fields ending in A or B
// belong to the front or rear side; the padding and document colours have no such split and are
// shared.
static constexpr const char kLogSource[] = "CDCInfoSettings";

/* ---- Page records -------------------------------------------------------- */

void cdcDeleteInputInfo(CDCIn *pIn) {
    // The buffers ending in Next, the kept width and resolutions and the IsNewPage flags are left
    // alone here, because they carry over to the next page; cdcResetInfo is what clears them.
    if (pIn == nullptr) return;
    CDC_FREE(pIn->pCalLLOI, "pIn->pCalLLOI");
    // These two are cleared but not freed, as are pbyPOI and pnPOIPos below. Keep to that when
    // adding fields: CDC_FREE is for a pointer that owns its block.
    pIn->pCalLineFlags = nullptr;
    pIn->pCalColumnVals = nullptr;
    pIn->nCalLines = 0;
    CDC_FREE(pIn->pPOI, "pIn->pPOI");
    pIn->pbyPOI = nullptr;
    pIn->pnPOIPos = nullptr;
    pIn->nPOIWidth = 0;
    pIn->nPOIMargin = 0;
    pIn->nTopNextLinesUsed = 0;
    pIn->nScannedHeight = 0;
    // The record's own flag picks the side whose top extension is freed, so it must still be right
    // for the page being closed. The other side's extension stays allocated.
    if (pIn->IsRearSide == 0) {
        CDC_FREE(pIn->pTopExImageA, "pIn->pTopExImageA");
        CDC_FREE(pIn->pTopExIRImageA, "pIn->pTopExIRImageA");
        pIn->nTopExImageALines = 0;
        pIn->nTopExImageAStride = pIn->nTopExIRImageAStride = 0;
    } else {
        CDC_FREE(pIn->pTopExImageB, "pIn->pTopExImageB");
        CDC_FREE(pIn->pTopExIRImageB, "pIn->pTopExIRImageB");
        pIn->nTopExImageBLines = 0;
        pIn->nTopExImageBStride = pIn->nTopExIRImageBStride = 0;
    }
    QXLOG(QXLOG_L9, "cdcDeleteInputInfo: Out\n");
}

// Spares the fields that link one page to the next: each side's last angle, last bottom positions,
// output expansion and error state, and also nReferFrontSide, nCSTerminateState and
// IsUseFrontAngle.
void cdcDeleteCDCInfo(CDCInfo *pInfo) {
    if (pInfo == nullptr) return;
    pInfo->AdaptiveMode = pInfo->nDoUseIREdgeOnly = pInfo->DoCrop = pInfo->nDoCropWithinImage = 0;
    pInfo->DoDeskew = pInfo->DoSwitchBackground = pInfo->DoKeepShadow = pInfo->IsNoOutput = 0;
    pInfo->DoCropReferFront = pInfo->DoDeskewReferFront = pInfo->DisableDetectBadPixels = 0;
    pInfo->DoFillBadPixels = pInfo->DoFillCalibrationLine = pInfo->DoErodeDarkBorder = 0;
    pInfo->nDoSwitchBgEffective = 0;
    pInfo->nDoErodeDarkBorderT = pInfo->nDoErodeDarkBorderL = 0;
    pInfo->nDoErodeDarkBorderR = pInfo->nDoErodeDarkBorderB = 0;
    pInfo->nSwitchBgReserved = 0;
    pInfo->fSmpScaleX = 1.0f;
    pInfo->fSmpScaleY = 1.0f;
    CDC_FREE(pInfo->pnSmpLineBg, "pInfo->pnSmpLineBg");
    CDC_FREE(pInfo->pnSmpLineComBg, "pInfo->pnSmpLineComBg");
    CDC_FREE(pInfo->pSmpImageOrg, "pInfo->pSmpImageOrg");
    CDC_FREE(pInfo->pSmpImageLum, "pInfo->pSmpImageLum");
    CDC_FREE(pInfo->pSmpImageChr, "pScaledImageChr");
    CDC_FREE(pInfo->pEdge, "pInfo->pEdge");
    CDC_FREE(pInfo->pROI, "pInfo->pROI");
    pInfo->pEdgeOrigin = pInfo->pIREdgeOrigin = pInfo->pROIOrigin = nullptr;
    pInfo->nROIWidthStep = 0;
    pInfo->SampleWidth = pInfo->SampleHeight = 0;
    pInfo->SmpHeightMemDiff = pInfo->SmpHeightExtra = 0;
    pInfo->nScaleOriginPos = pInfo->SampleResolution = 0;
    pInfo->nSmpWidthStep = pInfo->nEdgeWidthStep = pInfo->nEdgeOriginOffset = 0;
    pInfo->nEdgeSize = 0;
    pInfo->IsContinuedStrip = 0;
    pInfo->nSmpTopExLines = 0;
    pInfo->nBorderPos_T_X = pInfo->nBorderPos_L_X = pInfo->nBorderPos_R_X = pInfo->nBorderPos_B_X = 0;
    pInfo->nBorderPos_T_Y = pInfo->nBorderPos_L_Y = pInfo->nBorderPos_R_Y = pInfo->nBorderPos_B_Y = 0;
    for (auto &v : pInfo->nCropWork) v = 0;
    pInfo->dLengthCorrection = 0.0;
    pInfo->ExtraCropT = pInfo->ExtraCropL = pInfo->ExtraCropR = pInfo->ExtraCropB = 0.0;
    pInfo->ShadowT = pInfo->ShadowL = pInfo->ShadowR = pInfo->ShadowB = 0.0;
    pInfo->EdgeFillT = pInfo->EdgeFillL = pInfo->EdgeFillR = pInfo->EdgeFillB = 0.0;
    pInfo->dExtraCropCompensationDocMax = pInfo->dExtraCropCompensation = 0.0;
    pInfo->DetectDocType = 0;
    pInfo->DetectDocLong = pInfo->DetectDocShort = pInfo->DetectDocBorderL = pInfo->DetectDocBorderS = 0.0;
    pInfo->doDetectDocCutCorners = 0;
    // -1 marks an unset position, since 0 is one that an image really has.
    pInfo->nDocPos_Top = pInfo->nDocPos_Left = pInfo->nDocPos_Right = pInfo->nDocPos_Bottom = -1;
    QXLOG(QXLOG_L9, "cdcDeleteCDCInfo: Out\n");
}

// Assigns a fresh record over the old one, so a field added to CDCDocInfo is covered without a
// change here. Nothing is freed first: a raw pointer that owns memory would need its own CDC_FREE
// before the assignment.
void cdcDeleteDocInfo(CDCDocInfo *pDoc) {
    if (pDoc == nullptr) return;
    *pDoc = CDCDocInfo{};
    QXLOG(QXLOG_L9, "cdcDeleteDocInfo: Out\n");
}

void cdcDeleteOutputInfo(CDCOut *pOut) {
    if (pOut == nullptr) return;
    pOut->nRotateAngle = 0;
    pOut->OutWidth = pOut->OutHeight = 0;
    pOut->dOutAngleA = pOut->dOutAngleB = 0.0;
    pOut->CropPosY_Beg = pOut->CropPosY_End = pOut->CropPosX_Beg = pOut->CropPosX_End = 0;
    CDC_FREE(pOut->pbyOutMaskROI, "pOut->pbyOutMaskROI");
    pOut->nOutMaskWidthStep = 0;
    QXLOG(QXLOG_L9, "cdcDeleteOutputInfo: Out\n");
}

// set must not be null: the checks in the callees see the addresses of its members, not set
// itself. The background record is not among the four, so a measured background outlasts the page.
void cdcEmptyRecordSet(CDCRecordSet *set) {
    cdcDeleteInputInfo(&set->in);
    cdcDeleteCDCInfo(&set->info);
    cdcDeleteDocInfo(&set->doc);
    cdcDeleteOutputInfo(&set->out);
}

// If any pointer is null, nothing is changed, so no half-reset record results. The A or B fields
// are chosen by the argument, while cdcDeleteInputInfo goes by pIn->IsRearSide; the two have to
// agree for everything cleared to belong to one side.
void cdcResetInfo(int32_t IsRearSide, CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDoc,
                  CDCOut *pOut) {
    if (pBg == nullptr || pIn == nullptr || pInfo == nullptr || pDoc == nullptr || pOut == nullptr) return;
    cdcDeleteInputInfo(pIn);
    cdcDeleteCDCInfo(pInfo);
    cdcDeleteDocInfo(pDoc);
    cdcDeleteOutputInfo(pOut);
    pBg->nDoPadDocBGColor = 0;
    pBg->byDocBGColor[0] = pBg->byDocBGColor[1] = pBg->byDocBGColor[2] = 0;
    pIn->IsNewPage = 1;
    pIn->XResolution = pIn->YResolution = 0;

    // With nDoSetVal 0 the call only reads the default, which is 18 unless another was set. Both
    // differences start from the same number.
    const int32_t lumDiff = cdcDefaultBackgroundLumDiff(0, 0, 0, 0);
    const int32_t lumVDiff = cdcDefaultBackgroundLumDiff(0, 0, 0, 0);
    if (IsRearSide == 0) {
        pBg->nDoGetBackgroundA = 0;
        pBg->DoDetectSideA = 0;
        pBg->DoDetectHorizontalA = 1;
        CDC_FREE(pBg->pBgPixelCompA, "pBg->pBgPixelCompA");
        pBg->nBgPixelCompWidthA = 0;
        pBg->IsLinePairA = 0;
        CDC_FREE(pBg->pBgLineA, "pBg->pBgLineA");
        // This pointer leads into the second half of the pBgLineA block, as cdcSetBackgroundInfo
        // lays it out, so it is nulled and not freed itself.
        pBg->pBgLineStripA = nullptr;
        pBg->nBgLineSizeA = 0;
        pBg->BackgroundValA = 0;
        pBg->BackgroundLumDiffA = lumDiff;
        pBg->BackgroundLumVDiffA = lumVDiff;
        pBg->backgroundWBCbStepA = pBg->backgroundWBCrStepA = 0;
        // 128 lies above the limit of 49 under which cdcCheckModel counts the difference as low,
        // so a side that was only reset does not pass that test.
        pBg->BackgroundChrDiffA = 128;
        pBg->nDoDetectSideDiffA = 0;
        pBg->BackgroundValLA = pBg->BackgroundValRA = 0;

        pIn->IsNewPageA = 1;
        pIn->HasIRImageA = 0;
        // Lines held for a later strip or page go, and with them their counts, strides, width and
        // resolutions, which would otherwise describe lines that no longer exist.
        CDC_FREE(pIn->pTopExImageANext, "pIn->pTopExImageANext");
        CDC_FREE(pIn->pTopExIRImageANext, "pIn->pTopExIRImageANext");
        pIn->nTopExImageANextLines = 0;
        pIn->nTopExImageANextStride = pIn->nTopExIRImageANextStride = 0;
        CDC_FREE(pIn->pTopImageANext, "pIn->pTopImageANext");
        CDC_FREE(pIn->pTopIRImageANext, "pIn->pTopIRImageANext");
        pIn->nTopImageANextLines = 0;
        pIn->nTopImageANextStride = pIn->nTopIRImageANextStride = 0;
        pIn->nKeptWidthA = 0;
        pIn->nKeptXResolutionA = pIn->nKeptYResolutionA = 0;

        pInfo->nStateErrorA = 0;
        pInfo->dAngleLastA = 0.0;
        pInfo->nLastImageBottomLeftPosA = pInfo->nLastImageBottomPosA = 0;
        pInfo->dOutExpandA = 0.0;
        // These three have no A and B version and are set in the front branch only, so a reset of
        // the rear side leaves them as they were.
        pInfo->nReferFrontSide = 1;
        pInfo->nCSTerminateState = 1;
        pInfo->IsUseFrontAngle = 0;
    } else {
        pBg->nDoGetBackgroundB = 0;
        pBg->DoDetectSideB = 0;
        pBg->DoDetectHorizontalB = 1;
        CDC_FREE(pBg->pBgPixelCompB, "pBg->pBgPixelCompB");
        pBg->nBgPixelCompWidthB = 0;
        pBg->IsLinePairB = 0;
        CDC_FREE(pBg->pBgLineB, "pBg->pBgLineB");
        pBg->pBgLineStripB = nullptr;
        pBg->nBgLineSizeB = 0;
        pBg->BackgroundValB = 0;
        pBg->BackgroundLumDiffB = lumDiff;
        pBg->BackgroundLumVDiffB = lumVDiff;
        pBg->backgroundWBCbStepB = pBg->backgroundWBCrStepB = 0;
        pBg->BackgroundChrDiffB = 128;
        pBg->nDoDetectSideDiffB = 0;
        pBg->BackgroundValLB = pBg->BackgroundValRB = 0;

        pIn->IsNewPageB = 1;
        pIn->HasIRImageB = 0;
        CDC_FREE(pIn->pTopExImageBNext, "pIn->pTopExImageBNext");
        CDC_FREE(pIn->pTopExIRImageBNext, "pIn->pTopExIRImageBNext");
        pIn->nTopExImageBNextLines = 0;
        pIn->nTopExImageBNextStride = pIn->nTopExIRImageBNextStride = 0;
        CDC_FREE(pIn->pTopImageBNext, "pIn->pTopImageBNext");
        CDC_FREE(pIn->pTopIRImageBNext, "pIn->pTopIRImageBNext");
        pIn->nTopImageBNextLines = 0;
        pIn->nTopImageBNextStride = pIn->nTopIRImageBNextStride = 0;
        pIn->nKeptWidthB = 0;
        pIn->nKeptXResolutionB = pIn->nKeptYResolutionB = 0;

        pInfo->nStateErrorB = 0;
        pInfo->dAngleLastB = 0.0;
        pInfo->nLastImageBottomLeftPosB = pInfo->nLastImageBottomPosB = 0;
        pInfo->dOutExpandB = 0.0;
    }
    QXLOG(QXLOG_L7, "cdcResetInfo: Out\n");
}

// The state is stored only while cropping or deskewing refers to the front side. cdcDeleteCDCInfo
// clears both options, so on a record just emptied the call changes nothing.
void cdcSetCSTerminateState(int32_t nTerminateState) {
    CDCInfo *pInfo = cdcGetCDCInfo();
    if (pInfo->DoCropReferFront || pInfo->DoDeskewReferFront) pInfo->nCSTerminateState = nTerminateState;
    QXLOG(QXLOG_L4, "Out\n");
}

/* ---- Background defaults ------------------------------------------------- */

namespace {

// These hold for the whole process until a call with a non-zero nDoSetVal replaces them. 255 and
// 18 are also what the setters return to when the matching enable flag is off.
int32_t nDefaultDoEnableBGColor = 0;
int32_t nDefaultSetUserDefinedBGColor = 0;
int32_t nDefaultIsNonuniformBlackBG = 0;
int32_t DefaultBackgroundColor = 255;
int32_t nDefaultEnableBGLumDiff = 0;
int32_t nDefaultBGLumDiff = 18;

// v limited to 2^depth - 1 for depth >= 1; `keep` for depth <= 0.
int32_t LimitToDepth(int32_t v, int32_t depth, int32_t keep) {
    if (depth <= 0) return keep;
    // Depths from 31 up are handled apart so that the result fits int32_t. Depth 8 gives 256 - 1 =
    // 255, so 300 becomes 255 and 200 passes. There is no lower bound; both callers sort out
    // negative values first.
    const int64_t top = depth >= 31 ? INT32_MAX : (int64_t{1} << depth) - 1;
    return v > top ? static_cast<int32_t>(top) : v;
}

}  // namespace

// Setter and getter in one: with nDoSetVal 0 the stored values are only reported, otherwise they
// are replaced first and the outputs show the new state. Each output pointer may be null.
int32_t cdcDefaultBackgroundColor(int32_t nDoSetVal, int32_t nDepth, int32_t nEnableBGColor, int32_t nBGColor,
                                  int32_t nUserDefinedBGColor, int32_t nNonuniformBlackBG,
                                  int32_t *pnDoEnableBGColor, int32_t *pnSetUserDefinedBGColor,
                                  int32_t *pnIsNonuniformBlackBG) {
    if (nDoSetVal != 0) {
        nDefaultDoEnableBGColor = nEnableBGColor != 0 ? 1 : 0;
        if (nDefaultDoEnableBGColor) {
            nDefaultSetUserDefinedBGColor = nUserDefinedBGColor != 0 ? 1 : 0;
            nDefaultIsNonuniformBlackBG = nNonuniformBlackBG != 0 ? 1 : 0;
        } else {
            nDefaultSetUserDefinedBGColor = 0;
            nDefaultIsNonuniformBlackBG = 0;
        }
        // A negative colour counts as disabled and gives 255. At depth 10, 2000 is cut to 1023 and
        // 700 is kept; at depth 0 the earlier default stays, since there is no limit to apply.
        if (nDefaultDoEnableBGColor && nBGColor >= 0)
            DefaultBackgroundColor = LimitToDepth(nBGColor, nDepth, DefaultBackgroundColor);
        else
            DefaultBackgroundColor = 255;
    }
    if (pnDoEnableBGColor) *pnDoEnableBGColor = nDefaultDoEnableBGColor;
    if (pnSetUserDefinedBGColor) *pnSetUserDefinedBGColor = nDefaultSetUserDefinedBGColor;
    if (pnIsNonuniformBlackBG) *pnIsNonuniformBlackBG = nDefaultIsNonuniformBlackBG;
    QXLOG(QXLOG_L9, "nDoSetVal=%d, nDefaultDoEnableBGColor=%d, DefaultBackgroundColor=%d\n", nDoSetVal,
          nDefaultDoEnableBGColor, DefaultBackgroundColor);
    QXLOG(QXLOG_L9, "nDefaultSetUserDefinedBGColor=%d, nDefaultIsNonuniformBlackBG=%d\n",
          nDefaultSetUserDefinedBGColor, nDefaultIsNonuniformBlackBG);
    return DefaultBackgroundColor;
}

int32_t cdcDefaultBackgroundLumDiff(int32_t nDoSetVal, int32_t nDepth, int32_t nEnableBGLumDiff,
                                    int32_t nBGLumDiff) {
    if (nDoSetVal != 0) {
        nDefaultEnableBGLumDiff = nEnableBGLumDiff != 0 ? 1 : 0;
        // Disabled, zero or negative input gives 18. Inputs 1 to 8 all become 8. From 9 up the
        // value is kept but cut to the depth: 20 stays 20 at depth 8 and becomes 15 at depth 4.
        if (!nDefaultEnableBGLumDiff || nBGLumDiff <= 0)
            nDefaultBGLumDiff = 18;
        else if (nBGLumDiff < 9)
            nDefaultBGLumDiff = 8;
        else
            nDefaultBGLumDiff = LimitToDepth(nBGLumDiff, nDepth, nDefaultBGLumDiff);
    }
    QXLOG(QXLOG_L9, "nDefaultEnableBGLumDiff=%d, nDefaultBGLumDiff=%d\n", nDefaultEnableBGLumDiff,
          nDefaultBGLumDiff);
    return nDefaultBGLumDiff;
}

/* ---- Measured background and padding ------------------------------------- */

void cdcSetPaddingInfo(CDCBackgroundInfo *pBg, int32_t DoPadColor, uint8_t PaddedColorR, uint8_t PaddedColorG,
                       uint8_t PaddedColorB) {
    // The last call wins for both sides, as the record holds a single padding colour. A null
    // record is skipped without an error.
    QXLOG(QXLOG_L4, "In\n");
    if (pBg != nullptr) {
        pBg->DoPadColor = DoPadColor;
        pBg->PaddedColorR = PaddedColorR;
        pBg->PaddedColorG = PaddedColorG;
        pBg->PaddedColorB = PaddedColorB;
    }
    QXLOG(QXLOG_L4, "Out\n");
}

// Returns 1 on success, -2 for a null record and -9 when an allocation fails. The arrays are
// copied, so the caller keeps its own, but they must not be this side's buffers in pBg, which are
// freed before the copy. pBgCompLine, if given, must hold nWidth values, and pBgLine LineSize
// values when a line pair is used.
int32_t cdcSetBackgroundInfo(int32_t IsRearSide, int32_t DoDetectSide, int32_t DoDetectHorizontal,
                             int32_t DoGetBackground, const int32_t *pBgCompLine, int32_t nWidth, int32_t IsLinePair,
                             const int32_t *pBgLine, int32_t LineSize, CDCBackgroundInfo *pBg, CDCIn *pCDCIn,
                             int32_t BackgroundVal, int32_t BackgroundLumDiff, int32_t BackgroundLumVDiff,
                             int32_t backgroundWBCbStep, int32_t backgroundWBCrStep, int32_t BackgroundChrDiff,
                             int32_t BackgroundValL, int32_t BackgroundValR, int32_t DoPadColor,
                             uint8_t PaddedColorR, uint8_t PaddedColorG, uint8_t PaddedColorB) {
    QXLOG(QXLOG_L5, "In\n");
    if (pBg == nullptr || pCDCIn == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    QXLOG(QXLOG_L5, "In: IsRearSide=%d\n", IsRearSide);
    QXLOG(QXLOG_L5, "In: DoDetectSide=%d\n", DoDetectSide);
    QXLOG(QXLOG_L5, "In: DoDetectHorizontal=%d\n", DoDetectHorizontal);
    QXLOG(QXLOG_L5, "In: DoGetBackground=%d\n", DoGetBackground);
    QXLOG(QXLOG_L5, "In: pBgCompLine=0x%lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pBgCompLine)));
    QXLOG(QXLOG_L5, "In: nWidth=%d\n", nWidth);
    QXLOG(QXLOG_L5, "In: IsLinePair=%d\n", IsLinePair);
    QXLOG(QXLOG_L5, "In: pBgLine=0x%lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pBgLine)));
    QXLOG(QXLOG_L5, "In: LineSize=%d\n", LineSize);
    QXLOG(QXLOG_L5, "In: BackgroundVal=%d\n", BackgroundVal);
    QXLOG(QXLOG_L5, "In: BackgroundLumDiff=%d\n", BackgroundLumDiff);
    QXLOG(QXLOG_L5, "In: BackgroundLumVDiff=%d\n", BackgroundLumVDiff);
    QXLOG(QXLOG_L5, "In: backgroundWBCbStep=%d\n", backgroundWBCbStep);
    QXLOG(QXLOG_L5, "In: backgroundWBCrStep=%d\n", backgroundWBCrStep);
    QXLOG(QXLOG_L5, "In: BackgroundChrDiff=%d\n", BackgroundChrDiff);
    QXLOG(QXLOG_L5, "In: BackgroundValL=%d\n", BackgroundValL);
    QXLOG(QXLOG_L5, "In: BackgroundValR=%d\n", BackgroundValR);
    QXLOG(QXLOG_L5, "In: DoPadColor=%d\n", DoPadColor);
    QXLOG(QXLOG_L5, "In: PaddedColorR=%d\n", PaddedColorR);
    QXLOG(QXLOG_L5, "In: PaddedColorG=%d\n", PaddedColorG);
    QXLOG(QXLOG_L5, "In: PaddedColorB=%d\n", PaddedColorB);

    const int side = IsRearSide != 0 ? 1 : 0;
    int32_t sideDiff = 0;
    // The flag becomes 1 when the left and right levels both lie within a tolerance of the main
    // level. The tolerance is 0.6 of the luminance difference, rounded, but at least 28: a
    // difference of 18 gives 11 and so 28, while 60 gives 36. With levels 200, 180 and 215 the
    // gaps are 20 and 15, so the flag is set.
    if (DoDetectSide) {
        int32_t tol = static_cast<int32_t>(BackgroundLumDiff * 0.6 + 0.5);
        if (tol < 28) tol = 28;
        const int32_t dl = BackgroundVal - BackgroundValL, dr = BackgroundVal - BackgroundValR;
        sideDiff = (dl <= tol && -dl <= tol && dr <= tol && -dr <= tol) ? 1 : 0;
    }
    // A line pair without usable data is downgraded with a warning, and the call can still
    // succeed. The check must precede the copy, which reads LineSize values from pBgLine and
    // converts LineSize to size_t.
    if (IsLinePair && (pBgLine == nullptr || LineSize < 1)) {
        QXLOG(QXLOG_L1, "Warning!! - Use the wrong line pairs background info, pBgLine=%p, nLineSize=%d\n",
              static_cast<const void *>(pBgLine), LineSize);
        IsLinePair = 0;
    }
    cdcSide(side, pCDCIn->IsNewPageA, pCDCIn->IsNewPageB) = 1;
    cdcSide(side, pBg->DoDetectSideA, pBg->DoDetectSideB) = DoDetectSide;
    cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB) = DoGetBackground;
    cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB) = DoDetectHorizontal;

    int32_t *&comp = cdcSide(side, pBg->pBgPixelCompA, pBg->pBgPixelCompB);
    int32_t &compWidth = cdcSide(side, pBg->nBgPixelCompWidthA, pBg->nBgPixelCompWidthB);
    if (side == 0)
        CDC_FREE(pBg->pBgPixelCompA, "pBg->pBgPixelCompA");
    else
        CDC_FREE(pBg->pBgPixelCompB, "pBg->pBgPixelCompB");
    // The width is zeroed before the allocation, so a failed or skipped one leaves no width
    // without a buffer.
    compWidth = 0;
    int32_t result = 1;
    if (nWidth > 0) {
        const auto size = qxMulSize(static_cast<size_t>(nWidth), sizeof(int32_t));
        // *size is read below once comp is non-null, so this relies on cdcAllocChecked returning
        // null for an empty size, the result of an overflowing product.
        comp = static_cast<int32_t *>(cdcAllocChecked(size));
        if (comp == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            result = -9;
        } else {
            compWidth = nWidth;
            if (pBgCompLine)
                std::memcpy(comp, pBgCompLine, *size);
            else
                std::memset(comp, 0, *size);
        }
    }
    if (side == 0)
        CDC_FREE(pBg->pBgLineA, "pBg->pBgLineA");
    else
        CDC_FREE(pBg->pBgLineB, "pBg->pBgLineB");
    int32_t *&line = cdcSide(side, pBg->pBgLineA, pBg->pBgLineB);
    int32_t *&strip = cdcSide(side, pBg->pBgLineStripA, pBg->pBgLineStripB);
    cdcSide(side, pBg->nBgLineSizeA, pBg->nBgLineSizeB) = 0;
    strip = nullptr;
    if (result == 1 && IsLinePair) {
        // One block holds two copies of the line: for LineSize 100 it has 200 values, with line
        // starting at 0 and strip at 100, and a single free releases both. Two checked
        // multiplications keep the byte count and its doubling from wrapping.
        const auto half = qxMulSize(static_cast<size_t>(LineSize), sizeof(int32_t));
        const auto size = half ? qxMulSize(*half, 2) : std::nullopt;
        line = static_cast<int32_t *>(cdcAllocChecked(size));
        if (line == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            IsLinePair = 0;
            result = -9;
        } else {
            strip = line + LineSize;
            std::memcpy(line, pBgLine, *half);
            std::memcpy(strip, pBgLine, *half);
            cdcSide(side, pBg->nBgLineSizeA, pBg->nBgLineSizeB) = LineSize;
        }
    }
    cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB) = IsLinePair;
    if (result != 1) {
        QXLOG(QXLOG_L5, "Out=%d\n", result);
        return result;
    }
    cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB) = BackgroundVal;
    cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB) = sideDiff;
    cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB) = BackgroundLumDiff;
    cdcSide(side, pBg->BackgroundLumVDiffA, pBg->BackgroundLumVDiffB) = BackgroundLumVDiff;
    cdcSide(side, pBg->backgroundWBCbStepA, pBg->backgroundWBCbStepB) = backgroundWBCbStep;
    cdcSide(side, pBg->backgroundWBCrStepA, pBg->backgroundWBCrStepB) = backgroundWBCrStep;
    cdcSide(side, pBg->BackgroundChrDiffA, pBg->BackgroundChrDiffB) = BackgroundChrDiff;
    cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB) = BackgroundValL;
    cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB) = BackgroundValR;
    cdcSetPaddingInfo(pBg, DoPadColor, PaddedColorR, PaddedColorG, PaddedColorB);
    pBg->nDoPadDocBGColor = 0;
    pBg->byDocBGColor[0] = pBg->byDocBGColor[1] = pBg->byDocBGColor[2] = 0;
    QXLOG(QXLOG_L5, "Out=%d\n", 1);
    return 1;
}
