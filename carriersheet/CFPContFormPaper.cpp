/*
 * CFPContFormPaper.cpp - continuous (fan-fold) form paper: the run lock that
 * serialises callers and the per-side page state that reset clears.
 */
#include <pthread.h>
#include <unistd.h>

#include "carriersheet/carriersheet.h"
#include "core/Public.h"

static constexpr const char kLogSource[] = "CFPContFormPaper";

namespace {

pthread_mutex_t CfpMutex;
bool CfpMutexCreated = false;
volatile int32_t CfpBusy = 0;

// Page being assembled for each side.
struct CfpSideState {
    uint8_t *page = nullptr;
    int64_t linesHeld = 0;
};
CfpSideState CfpSides[2];

}  // namespace

void cfpInitLock() {
    if (!CfpMutexCreated) {
        pthread_mutex_init(&CfpMutex, nullptr);
        CfpMutexCreated = true;
    }
}

void cfpDestroyLock() {
    if (CfpMutexCreated) {
        pthread_mutex_destroy(&CfpMutex);
        CfpMutexCreated = false;
    }
}

void cfpRun() {
    bool logged = false;
    for (;;) {
        if (CfpMutexCreated) pthread_mutex_lock(&CfpMutex);
        if (CfpBusy == 0) {
            CfpBusy = 1;
            if (CfpMutexCreated) pthread_mutex_unlock(&CfpMutex);
            return;
        }
        if (CfpMutexCreated) pthread_mutex_unlock(&CfpMutex);
        if (!logged) {
            QXLOG(QXLOG_L1, "Waiting...\n");
            logged = true;
        }
        usleep(10000);
    }
}

void cfpRunEnd() { CfpBusy = 0; }

int32_t cfpReset(int32_t lSide, int64_t *pStatus) {
    constexpr int32_t kLevel = static_cast<int32_t>(0x80000006u);
    QXLOG(kLevel, "In\n");
    QXLOG(kLevel, "In: lSide=%d\n", lSide);
    if (lSide < 0 || lSide >= 2) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    FreeMemoryInternal(CfpSides[lSide].page);
    CfpSides[lSide] = CfpSideState{};
    if (pStatus) *pStatus = 0;
    return 0;
}
