/*
 * CDCCropDeskewContLib.cpp - the crop-deskew engine's run lock (a busy flag
 * under a mutex: a second caller waits in 10 ms steps), its one-shot modes
 * and the per-side page records that the lifecycle resets.
 */
#include <pthread.h>
#include <unistd.h>

#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

pthread_mutex_t CdcMutex;
bool CdcMutexCreated = false;
volatile int32_t CdcBusy = 0;

int32_t nCDCPageMode = 0;
int32_t nSwitchBgMode = 0;

struct CdcSideState {
    bool pageInProgress = false;
    bool backgroundKnown = false;
    double lastSkewAngle = 0.0;
};
CdcSideState CdcSides[2];

}  // namespace

void cdcInitRunLock() {
    if (!CdcMutexCreated) {
        pthread_mutex_init(&CdcMutex, nullptr);
        CdcMutexCreated = true;
    }
}

void cdcDestroyRunLock() {
    if (CdcMutexCreated) {
        pthread_mutex_destroy(&CdcMutex);
        CdcMutexCreated = false;
    }
}

void cdcRun() {
    bool logged = false;
    for (;;) {
        if (CdcMutexCreated) pthread_mutex_lock(&CdcMutex);
        if (CdcBusy == 0) {
            CdcBusy = 1;
            if (CdcMutexCreated) pthread_mutex_unlock(&CdcMutex);
            return;
        }
        if (CdcMutexCreated) pthread_mutex_unlock(&CdcMutex);
        if (!logged) {
            QXLOG(QXLOG_L1, "Waiting...\n");
            logged = true;
        }
        usleep(10000);
    }
}

void cdcEndRun() { CdcBusy = 0; }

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
