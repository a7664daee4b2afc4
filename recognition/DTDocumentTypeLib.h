/*
 * DTDocumentTypeLib.h - the steps the two document-type classifiers share
 * (argument checks and log lines) and the colour-class decision, for the
 * classifiers and their tests.
 */
#pragma once

#include <cstdint>

#include "background/background.h"

// Checks of both classifiers; writes type 0 and the status of a failure.
// Resolutions below 1 become 200 (xres, yres in and out). 0 when the call
// may go on.
int32_t dtCheckArguments(const char *func, const char *source, const uint8_t *pSrc, int64_t lBitsPerPixel,
                         int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine,
                         int64_t *plDocType, int64_t *plStatus, int64_t &xres, int64_t &yres);
void dtLogArguments(const char *source, const char *func, const uint8_t *pSrc, int64_t lBitsPerPixel,
                    int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution,
                    int64_t lYResolution, const int64_t *plDocType, const int64_t *plStatus);
int32_t dtLogOut(const char *source, const char *func, const int64_t *plDocType, const int64_t *plStatus, int32_t msg);

// The resolutions colour detection is told (stepped by 25 % towards a page
// of 6 to 8.6 inches); true for a small page.
bool dtPlanDetectionResolution(int64_t width, int64_t height, int64_t &x, int64_t &y);
// Text 1, photo 2, mixed 3 or none 0 from the detected colours.
int64_t dtDecideByColours(const BGPColorEntry *colors, int64_t n, bool smallPage, int32_t *pIsPhoto,
                          int32_t *pIsMixed);
