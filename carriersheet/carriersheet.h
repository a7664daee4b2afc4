/*
 * carriersheet.h - what the rest of the library may call of the carrier
 * sheet, two-sided merge and continuous-form-paper layer.
 */
#pragma once

#include <cstdint>

// Continuous form paper: run lock and per-side state.
void cfpInitLock();
void cfpDestroyLock();
void cfpRun();
void cfpRunEnd();
int32_t cfpReset(int32_t lSide, int64_t *pStatus);

// Carrier-sheet and two-sided-merge state.
void m2sResetM2S();
