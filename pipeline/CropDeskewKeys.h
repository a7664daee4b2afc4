/*
 * CropDeskewKeys.h - the crop-deskew tuning keys of "Quenderlux.ini", read
 * once per process by the sheet-fed strip worker and the edge clean-up
 * worker and kept for every later call.
 */
#pragma once

#include <cstdint>

// The crop workers call the crop-deskew entries of the pipeline layer.
#include "pipeline/pipeline.h"

struct CropDeskewKeys {
    int64_t ResetSettings = 0;
    int64_t AdaptiveMode = 1;
    int64_t DisableCornersTop = 0, DisableCornersBottom = 0;
    int64_t KeepShadow = 0, SwitchBackground = 0, PageMode = 0, IsDummyImage = 0;
    int64_t UserDefinedBGColor = 0, NonuniformBlackBG = 0, DetectBGOnBottomOnly = 0;
    int64_t UseBackgroundLum = 0, UseBackgroundChr = 1;
    int64_t FillBadPixels = 1;
    int64_t EnableAutoTear = 0;
    int64_t ExtraCropDarkBorder = 0;
    int64_t ExtraCrop[4] = {0, 0, 0, 0};   // top, left, right, bottom (1/300 inch)
    int64_t ExtraCropCompensationDocMax = 0, ExtraCropCompensation = 0;
    int64_t Shadow[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};   // [side][top, left, right, bottom]
    int64_t EdgeFill[4] = {0, 0, 0, 0};    // top, left, right, bottom
    int64_t DetectTaiwanIDCardBorder = 0, SupportCropTaiwanIDCardBorder = 0;
    int64_t LumDiffStep = 0, LumVDiffStep = 0, BlackLumDiffStep = 0, BlackLumVDiffStep = 0, ChrDiffStep = 0;
    int64_t CarrierSheetType = 0;
    bool CarrierSheetTypeFound = false;
    int64_t CSNotTopAlignedDoc = 0;
    int64_t BadPixelsAdaptiveMode[2] = {0, 0};   // [side]
    int64_t BadPixelsRegionThr[2] = {0, 0};
    int64_t DetectSideRange[2] = {0, 0};
    int64_t DisableCornersTopSide[2] = {0, 0};
    int64_t DisableCornersBottomSide[2] = {0, 0};
};

// The strip worker's keys. The first call of the process takes the
// fill-bad-pixel value from bit 0 of `badPixelFlags` and the side's
// bad-pixel adaptive mode from bit 1, then reads every key from the sections
// named by `VIDPID` (each key found replaces its value). Later calls return
// the kept values.
const CropDeskewKeys &apiCropDeskewKeys(const char *VIDPID, int side, uint8_t badPixelFlags);
// Whether the strip worker's keys have been read in this process.
bool apiCropDeskewKeysRead();

// The edge clean-up worker's own two keys.
struct EdgeCleanKeys {
    int64_t AdaptiveMode = 1;
    int64_t EnableAutoTear = 0;
};
const EdgeCleanKeys &apiEdgeCleanKeys(const char *VIDPID);

// Forgets both sets of values (tests only: a process reads them once).
void apiResetCropDeskewKeys();
