/*
 * blankpage.h - blank-page detection: what the rest of the library may call
 * (the stages that the module's own sources and tests share are in BPLib.h).
 *
 * Three pipelines decide whether a page is blank:
 *   - blank_page2 (newer): a reference-size test by the estimated G4 size of
 *     the page when OutImage.RefBlankSize is set, else an image analysis of a
 *     coarse working image (histogram peaks, paper and background levels,
 *     background fill, edge points clustered into info areas that are
 *     measured on the full page);
 *   - blank_page_IR: blank_page2 with an infrared plane that forces pixels
 *     bright in infrared to white before the analysis;
 *   - blank_page (older): small pages by counting, larger ones by the G4
 *     estimate or by transition counts in edge bands and quadrants (gray,
 *     color), confirmed by the G4 count of a cleaned gray copy (statistics).
 *
 * Results of the pipelines: 0 not blank, 1 blank, 2 out of memory, 3 a depth
 * the small-page test does not take, -4007 no rows, no columns or a
 * resolution below 50, -4000 nothing to analyse (no histogram peak, no rows
 * left, no working image).
 *
 * Pages: 1-bit rows bytesPerLine apart, first pixel in the most significant
 * bit, a set bit white; 8-bit rows of width bytes; 24-bit R, G, B rows of
 * 3 x width bytes; 32-bit rows of 4 x width bytes in the order of
 * InImage.ScanMode (8 R G B A, 16 A R G B).
 *
 * Module state is process-wide and unlocked: the pipelines must not run on
 * two threads at once.
 */
#pragma once

#include <cstdint>

#include "core/Public.h"
#include "core/quenderlux_types.h"


/* ---- Entries ----------------------------------------------------------------- */

void BackgroundColor(int background_value);
void DoG4Processing(long G4Size);

int blank_page2(const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height, int32_t resolution,
                int32_t bits, double threshold, double gamma, NIDATA *pNi);
int blank_page_IR(const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height, const uint8_t *irImage,
                  int32_t irBytesPerLine, int32_t irWidth, int32_t irHeight, int32_t resolution, int32_t bits,
                  double threshold, double gamma, NIDATA *pNi);
int blank_page(const uint8_t *vec, uint64_t bytesPerLine, uint64_t width, uint64_t high, uint16_t resolution,
               uint8_t mode, double user, double gamma, NIDATA *pNi);
