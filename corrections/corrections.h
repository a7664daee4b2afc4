/*
 * corrections.h - what the rest of the library may call of the geometry and
 * calibration corrections: the image-magnification calibration and colour
 * registration.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenderlux.h"

/* ---- Image magnification ------------------------------------------------ */

// One calibration record: chart counts, standard block size and the six
// measured lists (row by row), with the column widths and row heights the
// correction lays its blocks out with.
struct IMPDATA {
    uint8_t valid;
    int32_t XpositionCnt, YpositionCnt, StdBlockChartWidth, StdBlockChartHeight, VariationDataCnt;
    int32_t *HVD, *VVD, *BWX, *BHY, *BIX, *BIY;
    int32_t *ColumnWidths, *RowHeights;
};

// Loads the ten records from the calibration files beside the library (0,
// ERR_NODATA without a directory, ERR_LOWMEMORY); IM_InitializeFrom takes
// the directory (a text ending in "/").
int32_t IM_Initialize();
int32_t IM_InitializeFrom(const char *dir);
void IM_Terminate();
// The record of a path (1 ADF, 2 flatbed) and a resolution class, or null.
IMPDATA *IM_Record(int32_t algorithmId, int32_t resolution);
int32_t IM_FileExists(const char *path);
void IM_FreeSlot(IMPDATA *rec);
int32_t IM_LoadIniSlot(const char *dir, const char *base, int32_t d, IMPDATA *rec);
int32_t IM_ReadVariationIni(const char *path, int32_t d, int32_t count, int32_t *const lists[6]);
// Starts of the block columns (or rows) laid out around the centre of an
// extent from the chart's sizes; their number (0 when they do not fit).
int32_t IM_LayoutBlocks(const int32_t *sizes, int32_t n, int32_t extent, int32_t *starts, int32_t capacity);
int32_t IM_RevisionImage(const uint8_t *src, int32_t W, int32_t H, int32_t resolution, int32_t depth,
                         int32_t algorithmId, uint8_t **ppDst, int32_t *pWidth, int32_t *pHeight, bool *pApplied);
// The page corrected (or copied) into a new AllocateMemory block in *ppDst.
int32_t IM_ImageMagnification(const uint8_t *src, int32_t W, int32_t H, uint8_t scanMode, int32_t resolution,
                              int32_t algorithmId, int32_t reserved, int32_t imgSide, uint8_t **ppDst,
                              uint32_t *pWidth, uint32_t *pHeight);

// Neutralises the colour fringes of a 24-bit page (rows `stride` bytes
// apart) into *pDes (the caller's block grown, or a new AllocateMemory
// block); sets OutImage.ImageWidth and ImageHeight. 0 or ERR_LOWMEMORY
// (status QS_LOWMEMORY).
int64_t ColorRegistrationMain(const uint8_t *pSrc, uint8_t **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
// The raster pass itself: dst gets the corrected copy of src.
void crColorRegistrationPass(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, size_t stride);

/* ---- Chart proofreading --------------------------------------------------- */

// What the last proofreading measured (process-wide, one at a time).
struct IMProofreadState {
    int32_t chartType, width, height, dpi;
    double blockMm;
    int32_t mask, seatX, seatY, stdSize, columns, rows, blocks, right, bottom;
    int32_t standard, firstWidth, firstHeight;
    int64_t newTotal;
};

// Measures a gray chart image (rows of W bytes): 0, ERR_NOTSUPPORT for a
// chart type other than 1 and 2, ERR_LOWMEMORY for memory or a resolution
// other than 150, 200, 300, 400 and 600.
int32_t Proofread_Main(const uint8_t *img, int32_t W, int32_t H, int32_t dpi, int32_t chartType);
const IMProofreadState &IM_ProofreadState();
const IMPDATA *IM_ProofreadResult(int32_t dpi);
// Darkest pixel (lowest value below 255, the first of equals) of a row or
// column run, clipped to the image; 0 when the run is all white.
int32_t IM_DarkestInRow(const uint8_t *img, int32_t W, int32_t H, int32_t y, int32_t x0, int32_t x1, int32_t *pX);
int32_t IM_DarkestInColumn(const uint8_t *img, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1, int32_t *pY);
