/*
 * PCRPatchCode.cpp - lifecycle hooks of the patch-code reader; the reader
 * keeps no state across pages, so they take no effect.
 */
#include "recognition/recognition.h"

void pcrInitHook() {}
void pcrTerminateHook() {}
void pcrResetHook() {}
