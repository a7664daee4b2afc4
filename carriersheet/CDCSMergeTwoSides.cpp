/*
 * CDCSMergeTwoSides.cpp - state of the carrier-sheet and two-sided merge
 * layer, and its reset.
 */
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCSMergeTwoSides";

namespace {
struct M2SState {
    int32_t carrierSheetType = 0;
    int32_t isCarrierSheet = 0;
};
M2SState M2S;
}  // namespace

void m2sResetM2S() {
    QXLOG(QXLOG_L6, "In\n");
    M2S.isCarrierSheet = 0;
    cdcSetPageMode(0);
    cdcSetSwitchBgMode(0);
    QXLOG(QXLOG_L6, "Out\n");
}
