/*
 * DetectChinaIDCardLib.h - steps of the China ID card test, for the module
 * and its tests.
 */
#pragma once

#include <cstdint>

// Size of the reduced image (longer side at most 500 pixels).
int32_t cidReducedSize(int32_t width, int32_t height, int32_t *pW, int32_t *pH);
// Print mask (255) of a gray image with one threshold per quadrant.
void cidQuadrantThreshold(const uint8_t *gray, uint8_t *mask, int32_t w, int32_t h);
