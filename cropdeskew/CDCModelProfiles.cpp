/*
 * CDCModelProfiles.cpp - scanner-model profiles: the model series and the
 * per-model flags, and the four adjustments the strip pipeline runs on a
 * page's first strip (cdcCheckModelBg before the background is found,
 * cdcCheckModelBgAdjust after it is measured, cdcCheckModel before the scan
 * information) plus cdcCheckModelCS for the carrier-sheet driver.
 *
 * The rows that name scanner products are data, not code: the API layer
 * reads them from the configuration file's model sections and hands them
 * over with cdcSetModelProfile; the table starts empty, so every model has
 * series 0 and no flags until configured. A row with the vendor-wide bit
 * matches every product of its vendor id.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Adapts detection settings to the scanner model and to the background measured for a side. A
// table maps vendor and product ids to a series number and flag bits; the caller gets the series
// from cdcCheckSeries and passes it to the checks, which look up the flags themselves. The checks
// edit the caller's options and the background record in place, so what one leaves is input to the
// next. cdcCheckModelBgAdjust and cdcCheckModel read the level and detection fields of
// CDCBackgroundInfo, which must be filled for that side first.
static constexpr const char kLogSource[] = "CDCInfoSettings";

namespace {

constexpr int32_t kMaxModelRows = 1024;
CDCModelProfile ModelRows[kMaxModelRows];
int32_t ModelRowCount = 0;

// The vendor id takes the high half: 0x1234 and 0x0056 give 0x12340056. The mask stops a wide
// product id from spilling into it.
uint32_t ModelKey(uint32_t vid, uint32_t pid) { return (vid << 16) | (pid & 0xFFFFu); }

// The row of a model: its own row first, then a vendor-wide row.
const CDCModelProfile *FindRow(uint32_t vid, uint32_t pid) {
    const uint32_t key = ModelKey(vid & 0xFFFFu, pid);
    // Two passes make the result independent of storage order: a vendor-wide row stored first
    // cannot hide a product's own row.
    for (int32_t i = 0; i < ModelRowCount; ++i)
        if (!(ModelRows[i].flags & CDCMODEL_VendorWide) && ModelRows[i].key == key) return &ModelRows[i];
    // Only the vendor half is compared. Of several vendor-wide rows for one vendor, stored under
    // different product ids, the first stored wins.
    for (int32_t i = 0; i < ModelRowCount; ++i)
        if ((ModelRows[i].flags & CDCMODEL_VendorWide) && (ModelRows[i].key >> 16) == (vid & 0xFFFFu)) return &ModelRows[i];
    return nullptr;
}

// Flags come from one row and are not merged, so a product row with flags 0 switches off
// everything its vendor-wide row would give.
bool HasFlag(uint32_t vid, uint32_t pid, uint32_t flag) {
    const CDCModelProfile *r = FindRow(vid, pid);
    return r != nullptr && (r->flags & flag) != 0;
}

enum BgClass { kNotMeasured, kBlack, kDark, kMid, kLight, kWhite };

// Each limit belongs to the class above it: 24 is kBlack, 25 kDark, 97 kLight. An unmeasured side
// gets its own class whatever v holds; otherwise the 0 left by cdcResetInfo would count as kBlack.
BgClass ClassOf(int32_t measured, int32_t v) {
    if (!measured) return kNotMeasured;
    if (v < 25) return kBlack;
    if (v < 65) return kDark;
    if (v < 97) return kMid;
    if (v < 161) return kLight;
    return kWhite;
}

}  // namespace

int32_t cdcSetModelProfile(uint16_t VID, uint16_t PID, int32_t nSeries, uint32_t nFlags) {
    const uint32_t key = ModelKey(VID, PID);
    // The vendor-wide bit is part of a row's identity, so the same ids with and without it make
    // two rows. Replacing a row works even when the table is full.
    for (int32_t i = 0; i < ModelRowCount; ++i)
        if (ModelRows[i].key == key && (ModelRows[i].flags & CDCMODEL_VendorWide) == (nFlags & CDCMODEL_VendorWide)) {
            ModelRows[i].series = nSeries;
            ModelRows[i].flags = nFlags;
            return 1;
        }
    if (ModelRowCount >= kMaxModelRows) {
        QXLOG(QXLOG_L1, "Warning!! Model table full, VID=0x%4x PID=0x%4x not stored.\n", VID, PID);
        return -9;
    }
    ModelRows[ModelRowCount++] = {key, nSeries, nFlags};
    return 1;
}

// Dropping the count is enough: lookups stop at ModelRowCount, and new rows overwrite the old
// ones.
void cdcClearModelProfiles() { ModelRowCount = 0; }

int32_t cdcGetModelProfileCount() { return ModelRowCount; }

void cdcCheckSeries(uint16_t VID, uint16_t PID, int32_t *pnModelSeries) {
    QXLOG(QXLOG_L4, "In\n");
    const CDCModelProfile *r = FindRow(VID, PID);
    // A vendor-wide row supplies flags only; a model found through it gets series 0 whatever
    // number the row holds.
    const int32_t series = r && !(r->flags & CDCMODEL_VendorWide) ? r->series : 0;
    if (series == 5 || series == 6 || series == 7 || series == 9 || series == 10)
        QXLOG(QXLOG_L5, "Out: CheckSeries=%d\n", series);
    QXLOG(QXLOG_L1, "Out: CheckSeries=%d\n", series);
    if (pnModelSeries) *pnModelSeries = series;
    QXLOG(QXLOG_L4, "Out\n");
}

// Can only switch the two options on. cdcCheckModel may still clear both later.
void cdcCheckModelBg(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries,
                     int32_t *pDoUseBackgroundLum, int32_t *pDoUseBackgroundChr) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L4, "In: VID=0x%4x\n", VID);
    QXLOG(QXLOG_L4, "In: PID=0x%4x\n", PID);
    QXLOG(QXLOG_L4, "In: ModelSeries=%d\n", ModelSeries);
    if (pDoUseBackgroundLum) QXLOG(QXLOG_L5, "In: DoUseBackgroundLum=%d\n", *pDoUseBackgroundLum);
    if (pDoUseBackgroundChr) QXLOG(QXLOG_L5, "In: DoUseBackgroundChr=%d\n", *pDoUseBackgroundChr);
    if (nDoInternalSettings) {
        if (pDoUseBackgroundChr && HasFlag(VID, PID, CDCMODEL_ForceBackgroundChr)) *pDoUseBackgroundChr = 1;
        if (pDoUseBackgroundLum && HasFlag(VID, PID, CDCMODEL_ForceBackgroundLum)) *pDoUseBackgroundLum = 1;
    }
    if (pDoUseBackgroundLum) QXLOG(QXLOG_L5, "Out: DoUseBackgroundLum=%d\n", *pDoUseBackgroundLum);
    if (pDoUseBackgroundChr) QXLOG(QXLOG_L5, "Out: DoUseBackgroundChr=%d\n", *pDoUseBackgroundChr);
    QXLOG(QXLOG_L4, "Out\n");
}

void cdcCheckModelBgAdjust(int32_t IsRearSide, int32_t nDoInternalSettings, uint16_t VID, uint16_t PID,
                           int32_t ModelSeries, int32_t nDoRoughCrop, int32_t DoRoughCropForCS, CDCBackgroundInfo *pBg) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L4, "In: VID=0x%4x\n", VID);
    QXLOG(QXLOG_L4, "In: PID=0x%4x\n", PID);
    QXLOG(QXLOG_L4, "In: ModelSeries=%d\n", ModelSeries);
    if (pBg == nullptr) {
        QXLOG(QXLOG_L4, "Out\n");
        return;
    }
    const int side = IsRearSide ? 1 : 0;
    const char s = side ? 'B' : 'A';
    int32_t &H = cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB);
    int32_t &L = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
    int32_t &LV = cdcSide(side, pBg->BackgroundLumVDiffA, pBg->BackgroundLumVDiffB);
    QXLOG(QXLOG_L5, "In: DoDetectHorizontal%c=%d\n", s, H);
    QXLOG(QXLOG_L5, "In: IsLinePair%c=%d\n", s, cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB));
    QXLOG(QXLOG_L5, "In: BackgroundLumDiff%c=%d\n", s, L);
    QXLOG(QXLOG_L5, "In: BackgroundLumVDiff%c=%d\n", s, LV);
    const BgClass cls = ClassOf(cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB),
                                cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB));
    // An unmeasured background is not darkish either, so the upper limits for series 5 and 7 apply
    // to it too.
    const bool darkish = cls == kBlack || cls == kDark;
    const bool blackForCS = cls == kBlack && DoRoughCropForCS;
    if (nDoInternalSettings) {
        if (ModelSeries == 7) {
            const int32_t def = cdcDefaultBackgroundLumDiff(0, 0, 0, 0);
            // The second 3 comes off only if the value is still at or above the default. With
            // default 18, 24 goes to 21 and then 18, while 20 goes to 17 and stops. Another call
            // on the same measurement would subtract again.
            L -= 3;
            LV -= 3;
            if (L >= def) L -= 3;
            if (LV >= def) LV -= 3;
        }
        if ((ModelSeries == 5 || ModelSeries == 7) && !darkish) {
            L = std::min(L, 38);
            LV = std::min(LV, 36);
        }
    }
    // The floors come last and so win over the reduction: 18 becomes 32. They lie below the limits
    // of 38 and 36, so the two rules do not clash.
    if (nDoRoughCrop || blackForCS) {
        L = std::max(L, 32);
        if (H) LV = std::max(LV, 35);
    }
    QXLOG(QXLOG_L5, "Out: BackgroundLumDiff%c=%d\n", s, L);
    QXLOG(QXLOG_L5, "Out: BackgroundLumVDiff%c=%d\n", s, LV);
    QXLOG(QXLOG_L4, "Out\n");
}

// Runs a chain of rules in which each sees what the earlier ones left, so their order is part of
// the result. A null option pointer or pBg ends the call before anything is changed.
void cdcCheckModel(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries, int32_t IsFirstDoc,
                   int32_t IsRearSide, CDCBackgroundInfo *pBg, int32_t Depth, int32_t nChannels, int32_t ResolutionX,
                   int32_t ResolutionY, int32_t DoRoughCrop, int32_t DoRoughCropForCS, int32_t *pDoCrop,
                   int32_t *pDoDeskew, int32_t *pDoKeepShadow, int32_t *pDoSwitchBackground,
                   int32_t *pDisableDetectBadPixels, int32_t *pDoFillBadPixels, int32_t *pIsPageMode,
                   int32_t *pDoUseBackgroundLum, int32_t *pDoUseBackgroundChr, int32_t *pDoDetectCornerTop,
                   int32_t *pDoDetectCornerBottom, int32_t *pDoDetectScanArea, double *pDetectSideRange,
                   double *pdExtraCropDarkBorder, double *pExtraCropT, double *pExtraCropB, double *pExtraCropL,
                   double *pExtraCropR, double *pShadowT, double *pShadowB, double *pShadowL, double *pShadowR) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L4, "In: VID=0x%4x\n", VID);
    QXLOG(QXLOG_L4, "In: PID=0x%4x\n", PID);
    QXLOG(QXLOG_L4, "In: ModelSeries=%d\n", ModelSeries);
    // These arrays and the name arrays below must keep the same order, and the log loops use the
    // fixed counts 12 and 10, which have to change with them.
    int32_t *flags[] = {pDoCrop, pDoDeskew, pDoKeepShadow, pDoSwitchBackground, pDisableDetectBadPixels,
                        pDoFillBadPixels, pIsPageMode, pDoUseBackgroundLum, pDoUseBackgroundChr, pDoDetectCornerTop,
                        pDoDetectCornerBottom, pDoDetectScanArea};
    double *lengths[] = {pDetectSideRange, pdExtraCropDarkBorder, pExtraCropT, pExtraCropB, pExtraCropL,
                         pExtraCropR, pShadowT, pShadowB, pShadowL, pShadowR};
    for (int32_t *p : flags)
        if (p == nullptr) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return;
        }
    for (double *p : lengths)
        if (p == nullptr) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            return;
        }
    if (pBg == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return;
    }
    static const char *const flagNames[] = {"DoCrop", "DoDeskew", "DoKeepShadow", "DoSwitchBackground",
                                            "DisableDetectBadPixels", "DoFillBadPixels", "IsPageMode",
                                            "DoUseBackgroundLum", "DoUseBackgroundChr", "DoDetectCornerTop",
                                            "DoDetectCornerBottom", "DoDetectScanArea"};
    static const char *const lengthNames[] = {"DetectSideRange", "dExtraCropDarkBorder", "ExtraCropT", "ExtraCropB",
                                              "ExtraCropL", "ExtraCropR", "ShadowT", "ShadowB", "ShadowL", "ShadowR"};
    QXLOG(QXLOG_L5, "In: IsFirstDoc=%d\n", IsFirstDoc);
    QXLOG(QXLOG_L5, "In: IsRearSide=%d\n", IsRearSide);
    QXLOG(QXLOG_L5, "In: Depth=%d\n", Depth);
    QXLOG(QXLOG_L5, "In: nChannels=%d\n", nChannels);
    QXLOG(QXLOG_L5, "In: ResolutionX=%d\n", ResolutionX);
    QXLOG(QXLOG_L5, "In: ResolutionY=%d\n", ResolutionY);
    QXLOG(QXLOG_L5, "In: DoRoughCrop=%d\n", DoRoughCrop);
    QXLOG(QXLOG_L5, "In: DoRoughCropForCS=%d\n", DoRoughCropForCS);
    for (size_t i = 0; i < 12; ++i) QXLOG(QXLOG_L5, "In: %s=%d\n", flagNames[i], *flags[i]);
    for (size_t i = 0; i < 10; ++i) QXLOG(QXLOG_L5, "In: %s=%f\n", lengthNames[i], *lengths[i]);

    const int side = IsRearSide ? 1 : 0;
    int32_t &Hr = cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB);
    int32_t &sideDiff = cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB);
    const int32_t measured = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
    const int32_t V = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
    const int32_t detectSide = cdcSide(side, pBg->DoDetectSideA, pBg->DoDetectSideB);
    const int32_t LP = cdcSide(side, pBg->IsLinePairA, pBg->IsLinePairB);
    const bool lowChroma = cdcSide(side, pBg->BackgroundChrDiffA, pBg->BackgroundChrDiffB) < 49;
    // A copy, so clearing sideDiff at the end does not affect the rules in between.
    const int32_t D = detectSide ? sideDiff : 0;
    const BgClass cls = ClassOf(measured, V);
    // H is the working copy of the stored flag Hr. A rule that forces it on sets both, so later
    // rules see it and the record keeps it.
    int32_t H = Hr;
    double &range = *pDetectSideRange;

    if (ResolutionX > 400 || ResolutionY > 400) *pIsPageMode = 1;
    if ((cls == kBlack && H) || ((cls == kDark || cls == kMid) && detectSide && D && H)) *pDoUseBackgroundLum = 1;
    // This rule only clears: a caller's 1 survives if all four conditions hold, and a difference
    // of 48 passes where 49 does not. It runs before any rule forces H on.
    if (!(H && measured && lowChroma && LP == 0)) *pDoUseBackgroundChr = 0;
    if (LP) {
        *pDoFillBadPixels = 0;
        *pDisableDetectBadPixels = 1;
        if (cls == kBlack || cls == kDark) *pDoUseBackgroundLum = 1;
    }
    // D is also 0 when side detection is off, so that case is covered too. The range is only
    // raised: 0.02 becomes 0.06, 0.1 stays.
    if ((cls == kLight || cls == kWhite) && D == 0) {
        range = std::max(range, 0.06);
        if (H == 0) *pDoDetectCornerBottom = 1;
    }
    // Both are false for an unmeasured background, so the negated tests below treat it like a
    // light one.
    const bool below65 = measured && V < 65, below97 = measured && V < 97;
    if (ModelSeries == 4 || ModelSeries == 5) {
        if (ModelSeries == 5 && !below65) range = std::max(range, 0.4);
        if (!below97 && LP == 0) *pDoUseBackgroundLum = 0;
    } else if (ModelSeries == 9) {
        if (cls == kBlack && LP == 0) {
            Hr = H = 1;
            *pDoUseBackgroundLum = 1;
        } else if (H) {
            *pDoUseBackgroundLum = 1;
        }
    } else if (ModelSeries == 10) {
        if (!below65) range = std::max(range, 0.4);
    }
    if (HasFlag(VID, PID, CDCMODEL_NoTopCorner) || (HasFlag(VID, PID, CDCMODEL_NoTopCornerForCS) && DoRoughCropForCS))
        *pDoDetectCornerTop = 0;
    // Placed after the general chroma rule, so it can switch the option back on even where the
    // difference was 49 or more.
    if (HasFlag(VID, PID, CDCMODEL_LightBgChroma) && measured && H && (cls == kLight || cls == kWhite)) {
        range = std::max(range, 0.2);
        *pDoUseBackgroundChr = 1;
    }
    if (nDoInternalSettings) {
        if (ModelSeries == 1 && H) *pDoUseBackgroundLum = 1;
        // Coming this late, a forced H counts only for the bad-pixel rule below and for later
        // readers of the record.
        if (HasFlag(VID, PID, CDCMODEL_ForceHorizontal) && LP == 0) Hr = H = 1;
    }
    if (H == 0 && *pDoFillBadPixels == 0) *pDisableDetectBadPixels = 1;
    // A range of exactly 0.06, as the light-background rule sets it, keeps the flag; 0.2 or 0.4
    // clears it.
    if (range > 0.06) sideDiff = 0;

    for (size_t i = 0; i < 12; ++i) QXLOG(QXLOG_L5, "Out: %s=%d\n", flagNames[i], *flags[i]);
    for (size_t i = 0; i < 10; ++i) QXLOG(QXLOG_L5, "Out: %s=%f\n", lengthNames[i], *lengths[i]);
    QXLOG(QXLOG_L5, "Out: nDoDetectHorizontal=%d\n", Hr);
    QXLOG(QXLOG_L4, "Out\n");
}

void cdcCheckModelCS(int32_t nDoInternalSettings, uint16_t VID, uint16_t PID, int32_t ModelSeries, int32_t *pCSType,
                     double *pCSBlackBgGapMin, double *pCSBlackBgGapMax, int32_t *pDoBlackBGPassCrop) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nDoInternalSettings;
    QXLOG(QXLOG_L4, "In: VID=0x%4x\n", VID);
    QXLOG(QXLOG_L4, "In: PID=0x%4x\n", PID);
    QXLOG(QXLOG_L4, "In: ModelSeries=%d\n", ModelSeries);
    if (pCSBlackBgGapMin) QXLOG(QXLOG_L5, "In: CSBlackBgGapMin=%f\n", *pCSBlackBgGapMin);
    if (pCSBlackBgGapMax) QXLOG(QXLOG_L5, "In: CSBlackBgGapMax=%f\n", *pCSBlackBgGapMax);
    // With the flag set, types 1 to 63 are kept, while 0 or 64 becomes 25. Models without the flag
    // keep even an out-of-range type.
    if (pCSType && HasFlag(VID, PID, CDCMODEL_CSTypeDefault) && (*pCSType < 1 || *pCSType > 63)) *pCSType = 25;
    if (pDoBlackBGPassCrop && HasFlag(VID, PID, CDCMODEL_NoBlackBGPassCrop)) *pDoBlackBGPassCrop = 0;
    if (pCSType) QXLOG(QXLOG_L5, "Out: CSType=%d\n", *pCSType);
    if (pDoBlackBGPassCrop) QXLOG(QXLOG_L5, "Out: DoBlackBGPassCrop=%d\n", *pDoBlackBGPassCrop);
    QXLOG(QXLOG_L4, "Out\n");
}
