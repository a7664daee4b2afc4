/*
 * corrections.h - what the rest of the library may call of the geometry and
 * calibration corrections: the image-magnification calibration and colour
 * registration.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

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
void IM_Terminate();
// The page corrected (or copied) into a new AllocateMemory block in *ppDst.
int32_t IM_ImageMagnification(const uint8_t *src, int32_t W, int32_t H, uint8_t scanMode, int32_t resolution,
                              int32_t algorithmId, int32_t reserved, int32_t imgSide, uint8_t **ppDst,
                              uint32_t *pWidth, uint32_t *pHeight);

// Neutralises the colour fringes of a 24-bit page (rows `stride` bytes
// apart) into *pDes (the caller's block grown, or a new AllocateMemory
// block); sets OutImage.ImageWidth and ImageHeight. 0 or ERR_LOWMEMORY
// (status QS_LOWMEMORY).
int64_t ColorRegistrationMain(const uint8_t *pSrc, uint8_t **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);

/* ---- Chart proofreading --------------------------------------------------- */

// What one proofreading measured. Each call keeps its own state, so calls
// on two threads do not meet; `result` holds the counts and the standard
// size of the resolution's calibration record (its lists are released with
// the call).
struct IMProofreadState {
    int32_t chartType, width, height, dpi;
    double blockMm;
    int32_t mask, seatX, seatY, stdSize, columns, rows, blocks, right, bottom;
    int32_t standard, firstWidth, firstHeight;
    int64_t newTotal;
    IMPDATA result;
};

// Measures a gray chart image (rows of W bytes): 0, ERR_NOTSUPPORT for a
// chart type other than 1 and 2, ERR_LOWMEMORY for memory or a resolution
// other than 150, 200, 300, 400 and 600. What was measured goes to *pOut
// when it is given.
int32_t Proofread_Main(const uint8_t *img, int32_t W, int32_t H, int32_t dpi, int32_t chartType,
                       IMProofreadState *pOut = nullptr);


/* ---- OMR correction ------------------------------------------------------------ */

// Aligns a scanned OMR form to its template file; *ppOut gets the output
// (template full size, 1 or 3 bytes a pixel) on success.
int64_t OMRCorrectMain(const uint8_t *src, int32_t resolution, int32_t direction, int32_t pixel, int32_t line,
                       int32_t bytesPerLine, uint8_t **ppOut, uint32_t *pOutWidth, uint32_t *pOutHeight,
                       const char *templatePath, int64_t *pStatus);

/* ---- Book-scan correction (shadow removal) -------------------------------------- */

// Finds the binding line of a book scan, lifts the shadow of its pages (mode
// flag 1) and flattens the two pages into one upright image (flag 2). The
// output in the destination mode goes to *ppDest (allocated when null; the
// flattened image is always a new block).
int64_t BSCBookScanCorrection_Main(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, int32_t dstMode,
                                   int32_t resolution, int32_t modeFlags, uint8_t **ppDest, uint32_t *pOutWidth,
                                   uint32_t *pOutHeight);
struct IntLine;

/* ---- Book-scan dewarping ----------------------------------------------------------- */

struct SketchContour;
