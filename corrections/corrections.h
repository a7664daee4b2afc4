/*
 * corrections.h - what the rest of the library may call of the geometry and
 * calibration corrections: the image-magnification calibration.
 */
#pragma once

void IM_Initialize();
void IM_Terminate();
