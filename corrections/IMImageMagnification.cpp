/*
 * IMImageMagnification.cpp - the image-magnification calibration, loaded at
 * the first initialisation and released by every termination.
 */
#include "corrections/corrections.h"

namespace {
bool CalibrationLoaded = false;
}

void IM_Initialize() { CalibrationLoaded = false; }
void IM_Terminate() { CalibrationLoaded = false; }
