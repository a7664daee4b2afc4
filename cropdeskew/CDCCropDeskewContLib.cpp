/*
 * CDCCropDeskewContLib.cpp - the crop-deskew engine's run lock (a busy flag
 * under a mutex: a second caller waits in 10 ms steps), its one-shot modes
 * and the per-side page records that the lifecycle resets.
 */
#include "core/Public.h"
#include "core/QXLock.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

QXRunLock CdcRunLock;

int32_t nCDCPageMode = 0;
int32_t nSwitchBgMode = 0;

struct CdcSideState {
    bool pageInProgress = false;
    bool backgroundKnown = false;
    double lastSkewAngle = 0.0;
};
CdcSideState CdcSides[2];

}  // namespace

void cdcInitRunLock() { CdcRunLock.guard.create(); }
void cdcDestroyRunLock() { CdcRunLock.guard.destroy(); }
void cdcRun() { CdcRunLock.run(kLogSource, __func__); }
void cdcEndRun() { CdcRunLock.end(); }

void cdcBeginPage(int32_t side) {
    if (side < 0 || side > 1) return;
    CdcSides[side].pageInProgress = true;
}

void cdcEndPage(int32_t side) {
    if (side < 0 || side > 1) return;
    CdcSides[side].pageInProgress = false;
}

void cdcResetCDC() {
    for (auto &s : CdcSides) s = CdcSideState{};
    nCDCPageMode = 0;
    nSwitchBgMode = 0;
}

void cdcSetPageMode(int32_t mode) { nCDCPageMode = mode; }
void cdcSetSwitchBgMode(int32_t mode) { nSwitchBgMode = mode; }
