/*
 * cropdeskew.h - what the rest of the library may call of the crop-deskew
 * engine: its run lock, one-shot modes and per-side page state.
 */
#pragma once

#include <cstdint>

void cdcInitRunLock();
void cdcDestroyRunLock();
void cdcRun();
void cdcEndRun();
void cdcBeginPage(int32_t side);
void cdcEndPage(int32_t side);
void cdcResetCDC();
void cdcSetPageMode(int32_t mode);
void cdcSetSwitchBgMode(int32_t mode);
