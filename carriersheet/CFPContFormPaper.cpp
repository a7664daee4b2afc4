/*
 * CFPContFormPaper.cpp - continuous (fan-fold) form paper: the run lock that
 * serialises callers and the per-side page state that reset clears.
 */
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "core/QXLock.h"

static constexpr const char kLogSource[] = "CFPContFormPaper";

namespace {

QXRunLock CfpRunLock;

// Page being assembled for each side.
struct CfpSideState {
    uint8_t *page = nullptr;
    int64_t linesHeld = 0;
};
CfpSideState CfpSides[2];

}  // namespace

void cfpInitLock() { CfpRunLock.guard.create(); }
void cfpDestroyLock() { CfpRunLock.guard.destroy(); }
void cfpRun() { CfpRunLock.run(kLogSource, __func__); }
void cfpRunEnd() { CfpRunLock.end(); }

int32_t cfpReset(int32_t lSide, int64_t *pStatus) {
    QXLOG(QXLOG_L6, "In\n");
    QXLOG(QXLOG_L6, "In: lSide=%d\n", lSide);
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
