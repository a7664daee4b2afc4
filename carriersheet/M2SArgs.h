/*
 * M2SArgs.h - the argument records of the carrier-sheet strip step and of
 * the two-sided merge: the many options of the API workers travel in one
 * record each (names as the workers know them), the outputs as pointers.
 */
#pragma once

#include <cstdint>

/* Carries the options, source geometry and infrared input of a carrier-sheet call in two plain
   records. The strip record describes one side per call and goes to m2sCarrierSheet, with
   read-outs following as separate calls; the merge record describes both sides at once for
   m2sMergeTwoSides. Colour image pointers travel beside the records, not in them. No field has a
   default, so a record declared without an initializer holds indeterminate values until each field
   is set. */
struct M2SStripArgs {
    uint16_t wVID, wPID;
    int32_t nIsDuplex, nIsRearSide, nDoInternalSettings, nAdaptiveMode, nIsFirstDoc, nDoCropping, nDoCropReferFront,
        nDoCropWithinImage, nDisableCropWithCornersT, nDisableCropWithCornersB, nDoDeskewing, nDoDeskewReferFront,
        nDoKeepShadow, nDoSwitchBackground, nDoSetPaddedColor, nDoFillBadPixels, nDoErodeDarkBorder, nDoDetectDocType,
        nIsPageMode, nDoUseIREdgeOnly, nIsDummyImage, nEnableBGColor, nBGColor, nUserDefinedBGColor,
        nNonuniformBlackBG, nDoUseBackgroundLum, nDoUseBackgroundChr, nDoDetectBGOnBottomOnly, nIsA5Sheet,
        nIsMergeMode, nIsVerticalMerge, nDisableSideRecognize, nDoSideInvert, nIsNotTopAlignedDoc, nFrontRotateAngle,
        nRearRotateAngle, nFrontVerticalNoFlip;
    int64_t lSrcBitsPerPixel, lSrcChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lXResolution, lYResolution;
    /* A borrowed pointer: the record has no destructor and frees nothing. */
    const uint8_t *pIRImage;
    int64_t lIRBytesPerLine, lResolutionUnit, lExtraCropDarkBorder, lExtraCrop_Top, lExtraCrop_Bottom,
        lExtraCrop_Left, lExtraCrop_Right, lExtraCropCompensationDocMax, lExtraCropCompensation, lShadow_Top,
        lShadow_Bottom, lShadow_Left, lShadow_Right, lEdgeFill_Top, lEdgeFill_Bottom, lEdgeFill_Left,
        lEdgeFill_Right, lDetectSideRange, lOrientationAngle;
    uint8_t byFillR, byFillG, byFillB;
};

struct M2SMergeArgs {
    uint16_t wVID, wPID;
    /* Background colour is given per side here (A and B), where the strip record needs just one
       value because it describes a single side. */
    int32_t nAdaptiveMode, nIsFirstScan, nDoCrop, nDoCropReferFront, nDoCropWithinImage, nDisableCropWithCornersT_F,
        nDisableCropWithCornersB_F, nDisableCropWithCornersT_R, nDisableCropWithCornersB_R, nDoDeskew,
        nDoDeskewReferFront, nCheckCarrierSheet, nIsA5Sheet, nDoVerticalMerge, nDisableSideRecognize, nDoSideInvert,
        nIsNotTopAlignedDoc, nDoSwitchBackground, nDoSetPaddedColor, nDoFillBadPixels, nDoErodeDarkBorder,
        nDoDetectDocType, nIsPageMode, nDoUseIREdgeOnly, nIsDummyImage, nEnableBGColor, nBGColorA, nBGColorB,
        nUserDefinedBGColor, nNonuniformBlackBG, nDoUseBgLum, nDoDetectBGOnBottomOnly, nKeepShadow,
        nFrontRotateAngle, nRearRotateAngle, nFrontVerticalNoFlip, nGetRotateAngle, nRotateAngle;
    /* Shadows and detect ranges come per side, but depth, size, stride and resolution are given
       once, so both source images must share one layout. */
    int64_t lShadow_F_Top, lShadow_F_Bottom, lShadow_F_Left, lShadow_F_Right, lShadow_R_Top, lShadow_R_Bottom,
        lShadow_R_Left, lShadow_R_Right, lDetectSideRange_F, lDetectSideRange_R, lBitsPerPixel, lSrcChannelSeq,
        lDstChannelSeq, lWidth, lHeight, lBytesPerLine, lXResolution, lYResolution;
    const uint8_t *pIRSrcA, *pIRSrcB;
    /* One stride serves both infrared sources. */
    int64_t lIRSrcBytesPerLine;
    int64_t lResolutionUnit, lExtraCropDarkBorder, lExtraCrop_Top, lExtraCrop_Bottom, lExtraCrop_Left,
        lExtraCrop_Right, lExtraCropCompensationDocMax, lExtraCropCompensation, lEdgeFill_Top, lEdgeFill_Bottom,
        lEdgeFill_Left, lEdgeFill_Right;
    uint8_t byFillR, byFillG, byFillB;
    /* Part of the record because the merge produces its output in the same call; on the strip path
       this flag is an argument of the read-outs. */
    int32_t nDoFixedSizeCrop;
};
