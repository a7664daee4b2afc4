/*
 * CDCRecords.h - the crop-deskew engine's page records and the engine
 * operations that the carrier-sheet layer, the output stage and the
 * pipeline layer call on them (the engine's own operations are declared in
 * its private CDCEngine.h).
 *
 * The engine works on a page strip by strip and keeps what it learns about
 * the page between strip calls in five process-wide records: the input
 * record CDCIn (strip geometry, lines kept from earlier strips and pages,
 * calibration and bad-column buffers), the analysis record CDCInfo (options,
 * sample images and edge maps of the strip, document box and borders, skew
 * angle), the document record CDCDocInfo, the output record CDCOut and the
 * background record CDCBackgroundInfo. Front (A, side 0) and rear (B,
 * side 1) values sit side by side, so one set serves a duplex scan. The set
 * exists twice: copy 0 for the normal strip pipeline and read-out, copy 1
 * for the carrier-sheet layer, chosen with cdcSetCSInstance; the getters
 * return the records of the copy in use.
 *
 * Conventions of the records: zero at load; a flag is an int32_t that is 0
 * or non-zero; every pointer that is not marked "into" owns its block from
 * AllocateMemoryInternal and is released with FreeMemoryInternal (the
 * delete operations log the free and clear the pointer). Line images are
 * consecutive rows of the strip's bytes per line (IR forms: the IR plane's
 * bytes per line), with the line count and the stride in the fields beside
 * them. "Sample" coordinates are those of the 100-dpi analysis images.
 *
 * Some readers of these records name fields differently; the second name
 * is given in the comment so that a search for it finds the field.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* ---- Engine result codes ------------------------------------------------- */

constexpr int32_t CDC_OK = 1;
constexpr int32_t CDC_TOOSMALL = 2;         // too small document / no usable result
constexpr int32_t CDC_NOEDGE = 102;         // no edge found
constexpr int32_t CDC_NOBACKGROUND = 103;   // no scanner background in the sample
constexpr int32_t CDC_WAITSIDE = 104;       // second side awaited
constexpr int32_t CDC_NOSHADOW = 105;       // no shadow
constexpr int32_t CDC_ERR_PARAM = -2;
constexpr int32_t CDC_ERR_NOTSUPPORT = -4;
constexpr int32_t CDC_ERR_SEQUENCE = -6;    // wrong calling order or missing edge map
constexpr int32_t CDC_ERR_OUTPARAM = -7;
constexpr int32_t CDC_ERR_MEMORY = -9;
constexpr int32_t CDC_ERR_NULL = -10;
constexpr int32_t CDC_ERR_NOOUTPUT = -102;

/* ---- Edge-map flag bits -------------------------------------------------- */

constexpr uint8_t CDCEDGE_EDGE = 0x80;
constexpr uint8_t CDCEDGE_STRONG = 0x40;
constexpr uint8_t CDCEDGE_BG = 0x20;
constexpr uint8_t CDCEDGE_COLOR = 0x10;

constexpr int32_t CDC_SAMPLE_RESOLUTION = 100;   // dpi of the analysis images
constexpr int32_t CDC_EDGE_BORDER = 16;          // border lines/columns around edge and ROI planes
constexpr double CDC_DEG2RAD = 0.01745329;       // degrees to radians, as the engine rounds it

/* ---- CDCIn: input record ------------------------------------------------- */

struct CDCIn {
    double dEOPGap;             // end-of-page gap, inches (0 in page mode, else >= 0.08); also "SzEOPGap"
    int32_t IsPageMode;         // the page is analysed as a whole strip
    int32_t IsPageModeForced;   // page mode set by the model profile (above 400 dpi), not asked:
                                // the strip need not be the whole page
    int32_t IsRearSide;         // side of the current strip: 0 front, 1 rear
    int32_t IsNewPage;          // the current strip is the first of its page; also "IsFirstPage"
    int32_t IsNewPageA;         // per side: the next strip starts a page; also "nIsFirstPageA"
    int32_t IsNewPageB;
    int32_t HasIRImageA;        // per side: the page comes with an IR plane; also "nHasIRA"
    int32_t HasIRImageB;
    uint8_t *pTopImageANext;    // lines after the end of the side's last page: its next page's top
    uint8_t *pTopImageBNext;
    uint8_t *pTopIRImageANext;  // their IR plane
    uint8_t *pTopIRImageBNext;
    uint8_t *pTopExImageA;      // top extension: lines preceding the current strip
    uint8_t *pTopExImageB;
    uint8_t *pTopExImageANext;  // last lines of the previous strip, kept for the next strip
    uint8_t *pTopExImageBNext;
    uint8_t *pTopExIRImageA;    // IR plane of the top extension
    uint8_t *pTopExIRImageB;
    uint8_t *pTopExIRImageANext;   // IR plane of the kept strip lines
    uint8_t *pTopExIRImageBNext;
    int32_t nScannedHeight;     // lines of the strip's document area
    int32_t nTopNextLinesUsed;  // next-page top lines joined to the top extension; also "nTopLines"
    int32_t nTopImageANextLines;    // line counts of pTopImageANext/BNext; also "nTopNextLinesA/B"
    int32_t nTopImageBNextLines;
    int32_t nTopExImageALines;      // line counts of pTopExImageA/B; also "nTopExLinesA/B"
    int32_t nTopExImageBLines;
    int32_t nTopExImageANextLines;  // line counts of pTopExImageANext/BNext
    int32_t nTopExImageBNextLines;
    int32_t nTopExLinesUsed;    // top-extension lines the preprocessing put above the strip
    int32_t XResolution;
    int32_t YResolution;
    uint8_t *pCalLLOI;          // calibration-line block of the strip
    uint8_t *pCalLineFlags;     // into pCalLLOI: one byte per analysed line (index 0 = strip line 0,
                                // nTopExLinesUsed bytes before it); also "pCalRowFlags"
    uint8_t *pCalColumnVals;    // into pCalLLOI: one byte per column after a margin; also "pCalColShifts"
    uint8_t *pPOI;              // bad-column block: (width + 2 margins) x 3 bytes
    uint8_t *pbyPOI;            // into pPOI: 0xFF good column, 0 bad; also "pPOINow"
    uint16_t *pnPOIPos;         // into pPOI: substitute column per column; also "pPOIPos"
    int32_t nPOIWidth;          // columns of pbyPOI/pnPOIPos (page width)

    /* Kept-line strides: lines kept for a later strip or page carry the
       stride and width they were stored with, so that a change of geometry
       drops them instead of re-reading them with another stride. */
    int32_t nTopImageANextStride, nTopImageBNextStride;
    int32_t nTopIRImageANextStride, nTopIRImageBNextStride;
    int32_t nTopExImageAStride, nTopExImageBStride;
    int32_t nTopExIRImageAStride, nTopExIRImageBStride;
    int32_t nTopExImageANextStride, nTopExImageBNextStride;
    int32_t nTopExIRImageANextStride, nTopExIRImageBNextStride;
    int32_t nPOIMargin;         // margin entries on each side of pbyPOI/pnPOIPos/pCalColumnVals
    int32_t nCalLines;          // bytes of pCalLineFlags from nTopExLinesUsed lines before line 0
    int32_t nKeptWidthA;        // per side: pixel width of the kept lines
    int32_t nKeptWidthB;
    int32_t nKeptXResolutionA;  // per side: resolution of the side's last strip (0 after a reset)
    int32_t nKeptXResolutionB;
    int32_t nKeptYResolutionA;
    int32_t nKeptYResolutionB;
};

/* ---- CDCInfo: analysis record -------------------------------------------- */

struct CDCInfo {
    /* Per-page options, stored by cdcSetScanInfo. */
    int32_t AdaptiveMode;
    int32_t nDoUseIREdgeOnly;
    int32_t DoCrop;
    int32_t nDoCropWithinImage;     // 0 whenever DoDeskew is set
    int32_t DoDeskew;
    int32_t DoSwitchBackground;
    int32_t DoKeepShadow;
    int32_t IsNoOutput;
    int32_t DoCropReferFront;
    int32_t DoDeskewReferFront;
    int32_t DisableDetectBadPixels;
    int32_t DoFillBadPixels;        // 0 whenever DisableDetectBadPixels is 1
    int32_t DoFillCalibrationLine;
    int32_t DoErodeDarkBorder;      // dark-border mode 0..5
    int32_t nDoSwitchBgEffective;   // switch-background mode in force; also "nSwitchBgActive", "nDoSwitchBgROI"

    float fSmpScaleX;               // source pixels per sample pixel; also "fSampleScaleX"
    float fSmpScaleY;
    int32_t *pnSmpLineBg;           // per sample column: line-pair background
    int32_t *pnSmpLineComBg;        // per sample column: the strip's compensated line-pair background
    uint8_t *pSmpImageOrg;          // sample image as resampled
    uint8_t *pSmpImageLum;          // luminance sample image
    uint8_t *pSmpImageChr;          // chrominance sample image of a colour page, or null
    uint8_t *pEdge;                 // two edge planes: edge map, then IR edge map
    uint8_t *pEdgeOrigin;           // into pEdge: sample (0,0) of the edge map; also "pEdgeMap"
    uint8_t *pIREdgeOrigin;         // into pEdge: sample (0,0) of the IR edge map; also "pIREdgeMap"
    int32_t SampleWidth;            // also "nSmpWidth"
    int32_t SampleHeight;           // without the extra lines; also "nSmpHeight"
    int32_t nSmpMarginL;            // sample columns left out at the left; also "nSampleMarginL"
    int32_t nSmpMarginR;
    int32_t SmpHeightMemDiff;       // sample lines of the extra source lines (page mode)
    int32_t SmpHeightExtra;         // spare sample lines below: SampleWidth / 2; also "nSmpExtraRows"
    int32_t nScaleOriginPos;        // sample line of the strip's first line; also "nSmpTopOffset"
    int32_t SampleResolution;       // 100; also "nSmpResolution"
    int32_t nSmpWidthStep;          // bytes per sample line; also "nSampleBytesPerLine"
    int32_t nEdgeWidthStep;         // bytes per edge line: SampleWidth + 32; also "nEdgeBytesPerLine"
    int32_t nEdgeOriginOffset;      // (SampleWidth + 33) x 16
    uint32_t nEdgeSize;             // bytes of one edge plane; also "nEdgePlaneSize"
    uint8_t *pROI;                  // ROI mask, geometry of one edge plane
    uint8_t *pROIOrigin;            // into pROI: sample (0,0); also "pROIRows"
    int32_t nROIWidthStep;          // also "nROIBytesPerLine"
    int32_t IsContinuedStrip;
    int32_t nSmpTopExLines;         // nTopExLinesUsed in sample lines
    int32_t RequestHeightLast;      // further source lines asked by the last decision
    int32_t nRequestHeightLastFront;    // the crop decision's refer-front copy of the front's request
    int32_t nReferFrontSide;        // refer-front state; 1 after a front reset; also "nLastSide"
    int32_t nCSTerminateState;      // carrier-sheet terminate state; 1 after a front reset; also "nCSLastSide"
    int32_t IsUseFrontAngle;        // rear deskewed by the front's angle; also "nHasFrontAngle"
    double dAngleLastA;             // skew angle (degrees) of the side's last decided page
    double dAngleLastB;
    int32_t nLastImageBottomLeftPosA;   // per side: bottom line, at the left edge, of the last page
    int32_t nLastImageBottomLeftPosB;
    int32_t nLastImageBottomPosA;       // per side: lowest line of the last page read out
    int32_t nLastImageBottomPosB;
    int32_t nBorderPos_T_X, nBorderPos_L_X, nBorderPos_R_X, nBorderPos_B_X;
    int32_t nBorderPos_T_Y, nBorderPos_L_Y, nBorderPos_R_Y, nBorderPos_B_Y;
    int32_t nBorderPosLast[8];      // the eight border coordinates of the previous decision
    // The front's box for a rear that refers to it (T_X, L_X, R_X, B_X, T_Y,
    // L_Y, R_Y, B_Y), kept twice because the two keepers work in different
    // units: the crop decision's copy is in its own analysis pixels (sample
    // pixels in the carrier-sheet copy), the carrier-sheet layer's copy in
    // source pixels with the merge margin. One shared copy would hand the
    // rear the layer's source box as if it were analysis pixels.
    int32_t FrontBorderPos[8];
    int32_t nCSFrontBorderPos[8];
    int32_t nCropWork[10];          // working positions of the crop decision; also "nCSSideX".."nCSBottomY"
    int32_t nDocPos_Top, nDocPos_Left, nDocPos_Right, nDocPos_Bottom;   // initial box, sample px; -1 after a delete
    double dLengthCorrection;       // inches; moves with the bottom border; also "dBorderShiftInch", "dVertCropComp"
    double dLengthCorrectionSaved;
    double dVertCropCompFront;          // the crop decision's copy of the front's dLengthCorrection
    double dCSFrontLengthCorrection;    // the carrier-sheet layer's copy
    double dCSFrontExtraLength;
    double ExtraCropT, ExtraCropL, ExtraCropR, ExtraCropB;   // inches
    double ShadowT, ShadowL, ShadowR, ShadowB;               // inches
    double EdgeFillT, EdgeFillL, EdgeFillR, EdgeFillB;       // inches
    double dExtraCropCompensationDocMax;
    double dExtraCropCompensation;  // limited to -0.5 .. 0.5
    int32_t DetectDocType;
    double dOutExpandA;             // per side: inches added around the output; also "dOutMarginA/B"
    double dOutExpandB;
    double DetectDocLong, DetectDocShort, DetectDocBorderL, DetectDocBorderS;   // inches
    int32_t doDetectDocCutCorners;
    int32_t nStateErrorA;           // per side: the page cannot be decided / no usable edge; also "nNoEdgeA/B",
    int32_t nStateErrorB;           // "nNoDocWarningA/B"

    /* Fields the readers need that the list above does not carry. */
    int32_t nDoErodeDarkBorderT;    // per-side erosion switches (top, left, right, bottom): the sides
    int32_t nDoErodeDarkBorderL;    // erosion mode 2 erodes and mode 4 cuts; set from the no-shadow
    int32_t nDoErodeDarkBorderR;    // flags of the strip call
    int32_t nDoErodeDarkBorderB;
    int32_t nSwitchBgReserved;      // a further background-switch option nothing sets (kept 0)
};

/* ---- CDCDocInfo: document record ----------------------------------------- */

struct CDCDocInfo {
    int32_t nDocWidth;      // document width after deskewing, source pixels
    int32_t nDocHeight;
    double dDocAngle;       // degrees
    int32_t nDocOriginX;    // document origin; also "nOriginX"
    int32_t nDocOriginY;    // also "nOriginY"
};

/* ---- CDCOut: output record ----------------------------------------------- */

struct CDCOut {
    int32_t nRotateAngle;           // 0, 90, 180, 270; also "nRotation"
    int32_t IsSameOrientation;      // nRotateAngle is a multiple of 180
    int32_t IsSameOrientationCS;    // kept by the carrier-sheet size; also "nFrontUpright"
    int32_t OutWidth;
    int32_t OutWidthFirst;
    int32_t OutWidthCS;             // also "nFrontOutWidth"
    int32_t OutHeight;
    int32_t OutHeightFirst;
    int32_t OutHeightCS;            // also "nFrontOutHeight"
    double dOutAngleA;              // per side: the angle the output is built with
    double dOutAngleB;
    int32_t CropPosY_Beg, CropPosY_End, CropPosX_Beg, CropPosX_End;   // rotated frame, ends excluded
    uint8_t *pbyOutMaskROI;         // OutWidth x OutHeight: 0 padding, 1 background-like, 255 document
    int32_t nOutMaskWidthStep;      // OutWidth; 0 with no mask; also "nOutMaskBytesPerLine"
    /* The front page's fixed-size result, for a rear page that refers to it;
       cleared by the engine reset. */
    int32_t nFrontFixedSize;
    int32_t nFrontFixedWidth;
    int32_t nFrontFixedHeight;
};

/* ---- CDCBackgroundInfo: background record -------------------------------- */

struct CDCBackgroundInfo {
    int32_t nDoGetBackgroundA;      // a background value was measured for the page
    int32_t nDoGetBackgroundB;
    int32_t DoDetectSideA;          // the line ends show usable background; also "nDoDetectSide"
    int32_t DoDetectSideB;
    int32_t DoDetectHorizontalA;    // edges along the line too; 1 after a reset; also "nDoDetectHorizontal"
    int32_t DoDetectHorizontalB;
    int32_t *pBgPixelCompA;         // per source column: background compensation
    int32_t *pBgPixelCompB;
    int32_t IsLinePairA;            // line-pair background, a background line is stored
    int32_t IsLinePairB;
    int32_t *pBgLineA;              // 2 x LineSize: background line, then its per-strip copy
    int32_t *pBgLineB;
    int32_t *pBgLineStripA;         // into pBgLineA: the second half
    int32_t *pBgLineStripB;
    int32_t BackgroundValA;         // 0..255; also "backgroundVal"
    int32_t BackgroundValB;
    int32_t BackgroundLumDiffA;
    int32_t BackgroundLumDiffB;
    int32_t BackgroundLumVDiffA;
    int32_t BackgroundLumVDiffB;
    int32_t backgroundWBCbStepA;
    int32_t backgroundWBCbStepB;
    int32_t backgroundWBCrStepA;
    int32_t backgroundWBCrStepB;
    int32_t BackgroundChrDiffA;     // 128 after a reset
    int32_t BackgroundChrDiffB;
    int32_t nDoDetectSideDiffA;
    int32_t nDoDetectSideDiffB;
    int32_t BackgroundValLA;        // also "backgroundValL"
    int32_t BackgroundValLB;
    int32_t BackgroundValRA;        // also "backgroundValR"
    int32_t BackgroundValRB;
    int32_t DoPadColor;             // padding mode 0, 1 or 2
    int32_t DoUseBackgroundLum;     // also "nDoUseBackgroundLum"
    int32_t DoUseBackgroundChr;     // also "nDoUseBackgroundChr"
    int32_t doGetBackgroundRegionEdge;  // also "nDoGetBGRegionEdge"
    uint8_t PaddedColorR, PaddedColorG, PaddedColorB;
    int32_t nDoPadDocBGColor;       // also "nHasDocBGColor"
    uint8_t byDocBGColor[3];        // also "DocBGColor"
    int32_t nBgPixelCompWidthA;     // entries of pBgPixelCompA/B
    int32_t nBgPixelCompWidthB;
    int32_t nBgLineSizeA;           // LineSize of pBgLineA/B (each half)
    int32_t nBgLineSizeB;
};

/* One copy of the five records. */
struct CDCRecordSet {
    CDCIn in;
    CDCInfo info;
    CDCDocInfo doc;
    CDCOut out;
    CDCBackgroundInfo bg;
};

/* Per-side field selection: the A field for side 0, the B field otherwise. */
template <typename T> inline T &cdcSide(int32_t side, T &a, T &b) { return side ? b : a; }

/* ---- Call records of the strip entry ------------------------------------- */

// Flag word of CDCContParam.flags.
constexpr uint32_t CDCFLAG_DoCrop = 0x1;
constexpr uint32_t CDCFLAG_DoDeskew = 0x2;
constexpr uint32_t CDCFLAG_DoKeepShadow = 0x4;
constexpr uint32_t CDCFLAG_DoSwitchBackground = 0x8;
constexpr uint32_t CDCFLAG_IsPageMode = 0x10;
constexpr uint32_t CDCFLAG_DoUseBackgroundLum = 0x20;
constexpr uint32_t CDCFLAG_DoUseBackgroundChr = 0x40;
constexpr uint32_t CDCFLAG_IsNoOutput = 0x80;
constexpr uint32_t CDCFLAG_DoDeskewReferFront = 0x100;
constexpr uint32_t CDCFLAG_ErodeDarkBorder = 0x1000;
constexpr uint32_t CDCFLAG_DoFillBadPixels = 0x4000;
constexpr uint32_t CDCFLAG_ErodeMode3 = 0x8000;
constexpr uint32_t CDCFLAG_DoCropReferFront = 0x10000;
constexpr uint32_t CDCFLAG_DisableCropWithCornersT = 0x100000;
constexpr uint32_t CDCFLAG_DisableCropWithCornersB = 0x200000;
constexpr uint32_t CDCFLAG_ErodeMode4 = 0x400000;
constexpr uint32_t CDCFLAG_nDoCropWithinImage = 0x800000;
constexpr uint32_t CDCFLAG_doGetBackgroundRegionEdge = 0x4000000;
constexpr uint32_t CDCFLAG_doDetectDocCutCorners = 0x8000000;
constexpr uint32_t CDCFLAG_DoFillCalibrationLine = 0x10000000;
constexpr uint32_t CDCFLAG_ErodeMode5 = 0x20000000;
constexpr uint32_t CDCFLAG_nDoUseIREdgeOnly = 0x40000000;
constexpr uint32_t CDCFLAG_DoDetectBGOnBottomOnly = 0x80000000u;

// Per-call options of a strip call (zero-filled, then filled by the entry).
struct CDCContParam {
    uint16_t wVID;
    uint16_t wPID;
    int64_t nDoInternalSettings;
    int64_t nAdaptiveMode;
    int64_t nIsFirstDoc;
    int64_t flags;              // the flag word above, sign-extended from 32 bits
    int64_t lResolutionUnit;
    int64_t lEOPGapUnits;       // (int)(lResolutionUnit x 0.0333 + 0.5)
    int64_t nDoSetPaddedColor;
    int64_t byFillR, byFillG, byFillB;
    int64_t lOrientationAngle;
    int64_t lExtraCropDarkBorder;
    int64_t lExtraCrop_Top, lExtraCrop_Left, lExtraCrop_Right, lExtraCrop_Bottom;
    int64_t lExtraCropCompensationDocMax;
    int64_t lExtraCropCompensation;
    int64_t DoRoughCrop, DoRoughCropForCS;
    int64_t lEdgeFill_Top, lEdgeFill_Left, lEdgeFill_Right, lEdgeFill_Bottom;
    int64_t nDetectDocType;     // 1 Taiwan ID card, 3 with border, else 0
    double DetectDocLong, DetectDocShort, DetectDocBorderL, DetectDocBorderS;
};

// Per-side options of a strip call.
struct CDCContSideParam {
    int64_t nIsRearSide;
    int64_t lShadow_Top, lShadow_Left, lShadow_Right, lShadow_Bottom;
    int64_t lDetectSideRange;
    int64_t nIsDummyImage;
};

// Bad-pixel result: field 0 set to 1 by the caller, field 1 the count found.
struct CDCBadPixelReport {
    int64_t nValid;
    int64_t nBadPixelsCount;
};

/* ---- Engine control state (CDCCropDeskewCont) ---------------------------- */

void cdcInitRunLock();
void cdcDestroyRunLock();
void cdcRun();
void cdcEndRun();
void cdcSetPageMode(long value);
int cdcGetPageMode();
void cdcSetSwitchBgMode(long value);
int cdcGetSwitchBgMode();
void cdcAdjustBgSettings(long side, long nLumDiffStep, long nLumVDiffStep, long nBlackLumDiffStep,
                         long nBlackLumVDiffStep, long nChrDiffStep);
void cdcSetBadPixelsSettings(long side, long adaptiveMode, long regionThreshold);
void cdcBeginPage(long side);
void cdcEndPage(long side);
int cdcGetIDCardSetting(int32_t *pValue);
void cdcGetFixedSizeSetting(int32_t *pA, int32_t *pB);
void cdcSetCSInstance(long value);
CDCBackgroundInfo *cdcGetBackgroundInfo();
CDCIn *cdcGetInputInfo();
CDCInfo *cdcGetCDCInfo();
CDCOut *cdcGetOutputInfo();
CDCRecordSet *cdcGetRecordSet();   // the selected copy as a whole
void cdcResetCDC();

// Readers of the per-side settings (for the strip pipeline).
struct CDCBgSteps {
    int32_t nLumDiffStep, nLumVDiffStep, nBlackLumDiffStep, nBlackLumVDiffStep, nChrDiffStep;
};
int cdcIsPageInProgress(long side);

/* ---- Engine internal layer (CDCCropDeskewContLib) ------------------------ */

void cdcResetFixedSizeSetting();
void QXCDCSetDefaultBackgroundColor(long nDepth, long nEnableBGColor, long nBGColor, long nUserDefinedBGColor,
                                    long nNonuniformBlackBG);
void QXCDCSetDefaultBackgroundLumDiff(long nDepth, long nEnableBGLumDiff, long nBGLumDiff);
int QXResetCDC();
int cdcResetCDCPage_2D(const uint8_t *const *pSrc, uint8_t *pDst, long nBitsPerChannel, long nChannels,
                       long nSrcChannelSeq, long nDstChannelSeq, long nWidth, long nHeight, long nSrcBytesPerLine,
                       long nDstBytesPerLine, const uint8_t *pSrcIR, uint8_t *pDstIR, long nSrcIRBytesPerLine,
                       long nDstIRBytesPerLine);
// The carrier-sheet output size: the output stage's plan with the given
// crop-within-image flag, and with refer-front the rear side sized as its
// front (swapped when the two orientations differ).
int cdcGetCSOutputImageSize(long nNoOrientation, long nWidth, long nHeight, long nCropWithinImage, long nOrientation,
                            int32_t *pnOutWidth, int32_t *pnOutHeight);
void cdcFindBottomCorner(const CDCInfo *pInfo, double angle, int32_t *pnRequestHeight, int32_t width,
                         int32_t height);

/* ---- Common services (CDCCommon) ----------------------------------------- */

int cdcGetRGBChannelSequence(int nChannels, int nChannelSeq, int32_t *pnPos);

/* ---- Page records (CDCInfoSettings) -------------------------------------- */

void cdcDeleteInputInfo(CDCIn *pIn);
void cdcDeleteCDCInfo(CDCInfo *pInfo);
void cdcDeleteDocInfo(CDCDocInfo *pDoc);
void cdcDeleteOutputInfo(CDCOut *pOut);
// Releases what the four page records of a copy hold (the four deletes above).
void cdcEmptyRecordSet(CDCRecordSet *set);
void cdcSetCSTerminateState(int32_t nTerminateState);

/* ---- Page settings and scan information (CDCInfoSettings) ---------------- */

int32_t cdcDefaultBackgroundColor(int32_t nDoSetVal, int32_t nDepth, int32_t nEnableBGColor, int32_t nBGColor,
                                  int32_t nUserDefinedBGColor, int32_t nNonuniformBlackBG,
                                  int32_t *pnDoEnableBGColor, int32_t *pnSetUserDefinedBGColor,
                                  int32_t *pnIsNonuniformBlackBG);

/* ---- Lines kept between strips and pages (CDCFindBoundary) --------------- */

int32_t cdcSetTopImageNext(CDCIn *pIn, const uint8_t *const *ppSrc, int32_t nLines, int32_t nBytesPerLine,
                           const uint8_t *pIRImage, int32_t nIRBytesPerLine, int32_t nLineBytes);

/* ---- Scanner-model profiles (CDCInfoSettings) ---------------------------- */

// Flags of a model row.
constexpr uint32_t CDCMODEL_ForceBackgroundChr = 0x1;
constexpr uint32_t CDCMODEL_ForceBackgroundLum = 0x2;
constexpr uint32_t CDCMODEL_NoTopCorner = 0x4;
constexpr uint32_t CDCMODEL_NoTopCornerForCS = 0x8;
constexpr uint32_t CDCMODEL_LightBgChroma = 0x10;
constexpr uint32_t CDCMODEL_ForceHorizontal = 0x20;
constexpr uint32_t CDCMODEL_NoBlackBGPassCrop = 0x40;
constexpr uint32_t CDCMODEL_CSTypeDefault = 0x80;
constexpr uint32_t CDCMODEL_VendorWide = 0x80000000u;   // the row matches every product of its vendor

struct CDCModelProfile {
    uint32_t key;      // (VID << 16) | PID
    int32_t series;    // 0 when unknown
    uint32_t flags;
};

// Rows come from the API layer (configuration model sections); the table
// starts empty. Adding a row for a key already present replaces it.
int32_t cdcSetModelProfile(uint16_t VID, uint16_t PID, int32_t nSeries, uint32_t nFlags);
void cdcClearModelProfiles();
void cdcCheckSeries(uint16_t VID, uint16_t PID, int32_t *pnModelSeries);
void cdcCheckModelCS(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries, int32_t *pCSType,
                     double *pCSBlackBgGapMin, double *pCSBlackBgGapMax, int32_t *pDoBlackBGPassCrop);


/* ---- Resampling for analysis (CDCResizeImage) ---------------------------- */

int32_t cdcGetResizeInfo(int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcHeightAlt, int32_t nSrcPrevLines,
                         int32_t *pnDstWidth, int32_t *pnDstHeight, int32_t *pnDstHeightAlt, int32_t *pnDstPrevLines,
                         float fScaleX, float fScaleY);
int32_t cdcResizeRGB(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t nBitsPerPixel,
                     int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nSrcHeight,
                     int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight, int32_t nDstBytesPerLine,
                     int32_t nTargetDpi, float fScaleX, float fScaleY);
int32_t cdcResizeFromTwoInputs(int32_t nDoChrominance, const uint8_t *pSrcPrev, const uint8_t *pSrcCur,
                               const uint16_t *pnPOIPos, uint8_t *pScaledImageOrg, uint8_t *pScaledImageLum,
                               uint8_t *pScaledImageChr, const int32_t *pnPixelComp, int32_t IsLinePair,
                               const int32_t *pBgLine, int32_t *pnSmpLineBg, const int32_t *pBgPixelComp,
                               int32_t *pnSmpLineComBg, int32_t CbStep, int32_t CrStep, int32_t nBitsPerPixel,
                               int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nPrevLines,
                               int32_t nCurLines, int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight,
                               int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX, float fScaleY);
int32_t cdcConvertImageIntoIRImage(int32_t nDoChrominance, const uint8_t *pScaledImageLum,
                                   const uint8_t *pScaledImageChr, uint8_t *pScaledImageIR, int32_t nBitsPerPixel,
                                   int32_t nWidth, int32_t nHeight, int32_t nExtraLines, int32_t nBytesPerLine,
                                   int32_t nTargetDpi, int32_t nChrThreshold);


/* ---- Edge maps (CDCEdgeProcessing) ---------------------------------------- */

int32_t cdcGetDocBGRegionEdgesOnly(int32_t nRangeX, int32_t nNearX, double dRatioX, int32_t nRangeY, int32_t nNearY,
                                   double dRatioY, int32_t nWidth, int32_t nHeight, const uint8_t *pSrc,
                                   int32_t nSrcStride, uint8_t *pDst, int32_t nDstStride);
int32_t cdcGetDocEdges(int32_t bMarkBackground, int32_t bHorizontalEdges, int32_t bNarrowMargin, int32_t nMargin,
                       const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                       uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride, int32_t bUseBackground,
                       int32_t nBgLum, int32_t nLumDiff, int32_t nLumDiffV, int32_t nUnused1, int32_t nUnused2,
                       int32_t bLinePairs, const int32_t *pnBgLine0, const int32_t *pnBgLine1);
int32_t cdcGetDocEdgesV(const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                        uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride, int32_t bMarkBackground,
                        int32_t nBgLum, int32_t nLumDiff, int32_t bSkipBackground);
int32_t cdcGetDocIREdges(int32_t bNarrowMargin, int32_t nMargin, int32_t nCheckDist, uint8_t byIRLevel,
                         const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                         uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride);
int32_t cdcMergeIREdges(const uint8_t *pIREdge, uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride);
int32_t cdcGetBlackBackgroundEdge(uint8_t byROIFill, uint8_t byOutside, int32_t bNarrowMargin, int32_t nMargin,
                                  const uint8_t *pLumImage, const uint8_t *pROI, uint8_t *pEdge, int32_t nWidth,
                                  int32_t nHeight, int32_t nLumStride, int32_t nROIStride, int32_t nEdgeStride,
                                  int32_t nBgLum, int32_t nLumDiff, uint8_t byFlag);
int32_t cdcGetDocEdgesChrominance(const uint8_t *pChr, int32_t nWidth, int32_t nHeight, int32_t nChrStride,
                                  uint8_t *pEdge, int32_t nEdgeWidth, int32_t nEdgeHeight, int32_t nEdgeStride,
                                  int32_t nThreshold);
int32_t cdcGetRGBChEdges(const uint8_t *pSrc, uint8_t *pDst, int32_t nChannels, int32_t nWidth, int32_t nHeight,
                         int32_t nSrcStride, int32_t nDstStride, int32_t nMode, uint8_t byFlag, int32_t nThreshold,
                         uint8_t byLow, uint8_t byHigh);


/* ---- Edge-point clean-up and masks (CDCEdgeProcessing) ------------------- */

int32_t cdcDilateMask(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                      int32_t nDstStride, uint8_t byMask, int32_t nIterations);
int32_t cdcErodeMask(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                     int32_t nDstStride, uint8_t byMask, int32_t nIterations);
int32_t cdcRemoveImageBorder(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight, int32_t nSrcStride,
                             int32_t nDstStride, uint8_t byMask, uint8_t byFill);


/* ---- Skew angle (CDCGetSkewedAngle) -------------------------------------- */

int32_t cdcGetSkewedAngle(uint8_t byEdgeMask, const CDCInfo *pInfo, int32_t nSkipHalfWidth, double *pdAngle,
                          float fAngleStep, int32_t nPointsPerLine, int32_t nPeakHalfWidth, int32_t nMinVotes);

// The source lines the current strip's analysis images were sampled from,
// for the skew refinement of short, nearly level edges, whose position the
// sampled images resolve only to a third of a pixel at 300 dpi. Lines
// [0, nPrevLines) are kept lines of the previous strip (pPrev, nBytesPerLine
// apart), then ppCur; analysis rows from nSeamRow on were sampled from
// ppCur[nSeamLine] on. cdcPreprocessing leaves the view; the estimate reads
// it only while the strip call that made it has it in use
// (cdcUseSkewSourceLines), and that call drops it (nullptr) before it returns.
struct CDCSkewSource {
    const uint8_t *pPrev = nullptr;
    int32_t nPrevLines = 0;
    const uint8_t *const *ppCur = nullptr;
    int32_t nCurLines = 0, nSeamRow = 0, nSeamLine = 0;
    int32_t nWidth = 0, nBytesPerLine = 0, nChannels = 0;
    float fScaleX = 0, fScaleY = 0;
};
void cdcSetSkewSourceLines(const CDCSkewSource *pSource);
void cdcUseSkewSourceLines();


/* ---- Top and bottom document borders (CDCCropping) ----------------------- */

// The top border of the page. nCorner to nTrace2, dCornerFactor and the
// corner tolerances and leads steer the corner step: the traced ends of the
// accepted border line move the side points outward, and a side shadow check
// at an end may give that side's shadow offset.
int64_t cdcCroppingTop(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow, int32_t nCheckAbove,
                       int32_t nNoTopShadow, int32_t nNoSideShadow, int32_t nCorner, int32_t nProjection,
                       int32_t nTrace1, int32_t nTrace2, int32_t nCentreExclusion, int32_t nCentreHalfWidth,
                       double dCornerFactor, double dSlope, const int32_t *pnTopCounts, int32_t nShift,
                       int32_t nColumnCap, int32_t nNearDepth, int32_t nStartHeight, int32_t nSampleCount,
                       int32_t nWindow, int32_t nMargin, int32_t nStrongThreshold, int32_t nMinRun, int32_t nQuietLimit,
                       int32_t nHistory, int32_t nWeakThreshold, int32_t nCornerTolerance, int32_t nTopReach,
                       int32_t nSideLead, int32_t nTopLead, int32_t nGapTolerance, int32_t nCornerOffsetBase,
                       int32_t nSideShadowLo, int32_t nSideShadowHi, int32_t t37, int32_t t38, int32_t t39,
                       int32_t t40, int32_t t41, int32_t t42, int32_t t43, int32_t t44);
int64_t cdcCroppingBottom(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                          int32_t nNoBottomShadow, int32_t nNoSideShadow, int32_t nCorner, int32_t nProjection,
                          int32_t nTrace1, int32_t nTrace2, int32_t nCentreExclusion, int32_t nCentreHalfWidth,
                          double dCornerFactor, double dSlope, const int32_t *pnBottomCounts, int32_t nShift,
                          double dStart1, double dStart2, int32_t nColumnCap, int32_t nNearDepth, int32_t nSampleCount,
                          int32_t nWindow, int32_t nMargin, int32_t nStrongThreshold, int32_t nMinRun,
                          int32_t nQuietLimit, int32_t nHistory, int32_t nWeakThreshold, int32_t nCornerTolerance,
                          int32_t nBottomReach, int32_t nSideLead, int32_t nBottomLead, int32_t nGapTolerance,
                          int32_t nCornerOffsetBase, int32_t nSideShadowLo, int32_t nSideShadowHi, int32_t t37,
                          int32_t t38, int32_t t39, int32_t t40, int32_t t41, int32_t t42, int32_t t43, int32_t t44);


/* ---- Side document borders and bottom corners (CDCCropping) -------------- */

int64_t cdcCroppingLeft(uint8_t byEdgeMask, uint8_t bySecondMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                        int32_t nNoShadow, double dAngle, double dSlope, const int32_t *pnRunCounts, int32_t nShift,
                        float fAngleTol, double dMargin1, double dMargin2, int32_t nRowCap, double dStripRatio,
                        int32_t nStripWidth, int32_t nStripMin, int32_t nNearDepth, int32_t nWindow,
                        int32_t nSampleCount, int32_t nSideMargin, int32_t nThreshold, int32_t nReach, int32_t nLead,
                        int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5);
int64_t cdcCroppingRight(uint8_t byEdgeMask, uint8_t bySecondMask, CDCInfo *pInfo, int32_t *pnFound, int32_t *pnShadow,
                         int32_t nNoShadow, double dAngle, double dSlope, const int32_t *pnRunCounts, int32_t nShift,
                         float fAngleTol, double dMargin1, double dMargin2, int32_t nRowCap, double dStripRatio,
                         int32_t nStripWidth, int32_t nStripMin, int32_t nNearDepth, int32_t nWindow,
                         int32_t nSampleCount, int32_t nSideMargin, int32_t nThreshold, int32_t nReach, int32_t nLead,
                         int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5);
int64_t cdcDetectBottomCorner(uint8_t byEdgeMask, CDCInfo *pInfo, int32_t *pnFound, const uint8_t *pEdge, int32_t W,
                              int32_t H, int32_t nStride, double dSlope, int32_t nShift, int32_t nHalfWindow,
                              int32_t nMinRun);


/* ---- Document mask borders and fill (CDCCropping) ------------------------ */

int32_t cdcSetROIBorders(int32_t nEdgeMask, int32_t nFill, const uint8_t *pEdge, int32_t nEdgeStride, uint8_t *pROI,
                         int32_t nROIStride, int32_t W, int32_t H, int32_t nResolution, const int32_t *pnFound,
                         const int32_t *pnBorderX, const int32_t *pnBorderY, double dSlope, double dFactor);
int32_t cdcFillROIBorders(int32_t nEdgeMask, int32_t nFill, const uint8_t *pLum, int32_t nLumStride,
                          const uint8_t *pEdge, int32_t nEdgeStride, uint8_t *pROI, int32_t nROIStride, int32_t W,
                          int32_t H, int32_t nResolution, double dFactor, int32_t nDoShadowFill, int32_t nDarkLevel,
                          int32_t nShadowT, int32_t nShadowL, int32_t nShadowR, int32_t nShadowB);


/* ---- Card dark-border cut (CDCDarkBorderCut) ---------------------------- */

// Cuts the dark borders of a card-sized document on an 8-bit analysis image;
// the four cut sizes are the distances, in analysis pixels, by which the top,
// left, right and bottom borders move inwards. Above 0 on success.
int32_t cdcCutDarkBorder(int32_t nMode, const uint8_t *pImage, int32_t nBitsPerSample, int32_t nBytesPerPixel,
                         int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                         int32_t nXRes, int32_t nYRes, double dAngle, int32_t *pnBorderX, int32_t *pnBorderY,
                         const int32_t *pnDoCutSide, int32_t *pnDoCutSize, int32_t nFixedBits);
