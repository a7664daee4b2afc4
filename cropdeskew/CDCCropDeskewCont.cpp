/*
 * CDCCropDeskewCont.cpp - the crop-deskew engine's process-wide control
 * state: the run lock that gives the engine to one caller at a time, the
 * one-shot modes nCDCPageMode and nSwitchBgMode, the per-side background
 * steps and bad-pixel settings, the page-in-progress flags, the ID-card and
 * fixed-size setting pairs, the selector of the two page-record copies with
 * its getters, the carrier layer's published carrier-sheet flag, and the
 * reset of the whole engine.
 *
 * Every operation that takes a side treats any non-zero value as the rear
 * side; every flag setter stores 1 for any non-zero value.
 */
#include "core/Public.h"
#include "core/QXLock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewCont";

namespace {

QXRunLock CdcRunLock;

int32_t nCDCPageMode = 0;
int32_t nSwitchBgMode = 0;

CDCBgSteps CdcBgSteps[2] = {{0, 0, 12, 16, 0}, {0, 0, 12, 16, 0}};
int32_t CdcBadPixelsAdaptive[2] = {0, 0};
uint8_t CdcBadPixelsRegionThr[2] = {0, 0};
int32_t CdcPageInProgress[2] = {0, 0};

struct SettingPair {
    int32_t a = 0;
    int32_t b = 0;
};
SettingPair CdcIDCardSetting;      // enabled, value
SettingPair CdcFixedSizeSetting;   // Cb step, Cr step

int32_t CdcInstance = 0;
CDCRecordSet CdcRecords[2];

// Where the carrier layer keeps its carrier-sheet flag (null: none).
const int32_t *CdcCarrierSheetFlag = nullptr;

inline int SideIndex(long side) { return side != 0 ? 1 : 0; }

}  // namespace

/* ---- Run lock ------------------------------------------------------------ */

void cdcInitRunLock() { CdcRunLock.guard.create(); }
void cdcDestroyRunLock() { CdcRunLock.guard.destroy(); }
void cdcRun() { CdcRunLock.run(kLogSource, __func__); }
void cdcEndRun() { CdcRunLock.end(); }

/* ---- Mode flags ---------------------------------------------------------- */

void cdcSetPageMode(long value) { nCDCPageMode = value != 0 ? 1 : 0; }
int cdcGetPageMode() { return nCDCPageMode; }
void cdcSetSwitchBgMode(long value) { nSwitchBgMode = value != 0 ? 1 : 0; }
int cdcGetSwitchBgMode() { return nSwitchBgMode; }

/* ---- Per-side settings --------------------------------------------------- */

void cdcAdjustBgSettings(long side, long nLumDiffStep, long nLumVDiffStep, long nBlackLumDiffStep,
                         long nBlackLumVDiffStep, long nChrDiffStep) {
    QXCDCAdjustBgSettings(SideIndex(side), nLumDiffStep, nLumVDiffStep, nBlackLumDiffStep, nBlackLumVDiffStep,
                          nChrDiffStep);
}

void cdcSetBadPixelsSettings(long side, long adaptiveMode, long regionThreshold) {
    cdcStoreBadPixelsSettings(side, adaptiveMode, static_cast<uint8_t>(regionThreshold & 0xFF));
}

void cdcBeginPage(long side) { cdcMarkPageInProgress(side); }
void cdcEndPage(long side) { cdcClearPageInProgress(side); }

CDCBgSteps cdcGetBgSettings(long side) { return CdcBgSteps[SideIndex(side)]; }

void cdcGetBadPixelsSettings(long side, int32_t *pAdaptiveMode, uint8_t *pRegionThreshold) {
    if (pAdaptiveMode) *pAdaptiveMode = CdcBadPixelsAdaptive[SideIndex(side)];
    if (pRegionThreshold) *pRegionThreshold = CdcBadPixelsRegionThr[SideIndex(side)];
}

int cdcIsPageInProgress(long side) { return CdcPageInProgress[SideIndex(side)]; }

/* Stores behind the setters (the internal layer's small steps). */

void cdcClearPageInProgress(long side) { CdcPageInProgress[SideIndex(side)] = 0; }

int cdcMarkPageInProgress(long side) {
    CdcPageInProgress[SideIndex(side)] = 1;
    return 1;
}

void cdcStoreBadPixelsSettings(long side, long adaptiveMode, uint8_t regionThreshold) {
    CdcBadPixelsAdaptive[SideIndex(side)] = adaptiveMode != 0 ? 1 : 0;
    CdcBadPixelsRegionThr[SideIndex(side)] = regionThreshold;
}

void cdcStoreBgSteps(long side, const CDCBgSteps &steps) { CdcBgSteps[SideIndex(side)] = steps; }

/* ---- Setting pairs ------------------------------------------------------- */

int cdcGetIDCardSetting(int32_t *pValue) {
    if (CdcIDCardSetting.a <= 0) return 0;
    if (pValue) *pValue = CdcIDCardSetting.b;
    return 1;
}

void cdcSetIDCardSetting(long enable, long value) {
    if (enable != 0) {
        CdcIDCardSetting.a = 1;
        CdcIDCardSetting.b = static_cast<int32_t>(value);
    } else {
        CdcIDCardSetting = SettingPair{};
    }
}

void cdcResetIDCardSetting() { CdcIDCardSetting = SettingPair{}; }

void cdcGetFixedSizeSetting(int32_t *pA, int32_t *pB) {
    if (pA) *pA = CdcFixedSizeSetting.a;
    if (pB) *pB = CdcFixedSizeSetting.b;
}

void cdcSetFixedSizeSetting(long a, long b) {
    CdcFixedSizeSetting.a = static_cast<int32_t>(a);
    CdcFixedSizeSetting.b = static_cast<int32_t>(b);
}

void cdcResetFixedSizeSetting() { CdcFixedSizeSetting = SettingPair{}; }

/* ---- Record copies ------------------------------------------------------- */

void cdcSetCSInstance(long value) { CdcInstance = value != 0 ? 1 : 0; }
int cdcGetCSInstance() { return CdcInstance; }
void cdcSetCarrierSheetFlagSource(const int32_t *pFlag) { CdcCarrierSheetFlag = pFlag; }
int32_t cdcGetCarrierSheetFlag() { return CdcCarrierSheetFlag ? *CdcCarrierSheetFlag : 0; }
CDCRecordSet *cdcGetRecordSet() { return &CdcRecords[CdcInstance]; }
CDCBackgroundInfo *cdcGetBackgroundInfo() { return &CdcRecords[CdcInstance].bg; }
CDCIn *cdcGetInputInfo() { return &CdcRecords[CdcInstance].in; }
CDCInfo *cdcGetCDCInfo() { return &CdcRecords[CdcInstance].info; }
CDCDocInfo *cdcGetDocInfo() { return &CdcRecords[CdcInstance].doc; }
CDCOut *cdcGetOutputInfo() { return &CdcRecords[CdcInstance].out; }

/* ---- Reset --------------------------------------------------------------- */

void cdcResetCDC() {
    QXLOG(QXLOG_L6, "In\n");
    cdcDropStripState();
    QXResetCDC();
    cdcResetIDCardSetting();
    cdcResetFixedSizeSetting();
    cdcStoreBadPixelsSettings(0, 0, 0);
    cdcStoreBadPixelsSettings(1, 0, 0);
    nSwitchBgMode = 0;
    nCDCPageMode = 0;
    QXCDCAdjustBgSettings(0, 0, 0, 0, 0, 0);
    QXCDCAdjustBgSettings(1, 0, 0, 0, 0, 0);
    QXLOG(QXLOG_L6, "Out\n");
}
