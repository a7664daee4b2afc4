/*
 * CORLib.h - private to the corrections module: the records and operations
 * that only the module's own files (and its tests) use. The rest of the
 * library goes through corrections.h.
 */
#pragma once

#include "corrections/corrections.h"

/* ---- Records and helpers of the module -------------------------------- */

struct OMRPickPoint {
    int32_t x0, y0, x1, y1;   // a box, as read
    int32_t x, y;             // a point
    int32_t number;           // mark size: pixels of a mark's dark core
    int32_t label;            // working field of the mark probe
    OMRPickPoint *next;
};
struct OMRMarkPos {
    int32_t x0, y0, x1, y1;   // the mark's box (ordered)
    int32_t cx, cy;           // its centre
    OMRMarkPos *next;
};
struct OMRMark {
    int32_t x0, y0, x1, y1;   // the area of the mark group (ordered)
    OMRMark *next;
    OMRMarkPos *pos;          // its mark boxes
};
struct OMRSortPoint {
    int32_t x, y;
};
struct OMRComponent {
    int32_t parent;   // label merged into (its own for a root)
    int32_t count;    // pixels (0: merged or dropped)
    int64_t minX, minY, maxX, maxY;   // box in source pixels after labelling
};
struct BSCPoint {
    int32_t x, y;
};

/* ---- Image magnification ------------------------------------------------ */

int32_t IM_InitializeFrom(const char *dir);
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
// The raster pass itself: dst gets the corrected copy of src.
void crColorRegistrationPass(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, size_t stride);

/* ---- Chart proofreading --------------------------------------------------- */

// Darkest pixel (lowest value below 255, the first of equals) of a row or
// column run, clipped to the image; 0 when the run is all white.
int32_t IM_DarkestInRow(const uint8_t *img, int32_t W, int32_t H, int32_t y, int32_t x0, int32_t x1, int32_t *pX);
int32_t IM_DarkestInColumn(const uint8_t *img, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1, int32_t *pY);
// Draws detected grid lines (lists from index 1; index 0 is the image edge)
// in gray 128: each horizontal line from the first vertical line on to the
// right edge, each vertical line from the first horizontal line on to the
// bottom; points outside the image are skipped.
void IM_DrawGridLines(uint8_t *img, int32_t W, int32_t H, const int32_t *vl, int32_t cols, const int32_t *hl,
                      int32_t rows);

/* ---- OMR template file ------------------------------------------------------ */

// Reads a template file: 0, ERR_NOFILE, ERR_LOWMEMORY or -1 (malformed). The
// lists are built when both of their pointers are given (appended behind a
// list the caller holds); the sort array is an AllocateMemory block the
// caller releases; records are released with OMRFreeMarks / OMRFreePicks.
int64_t OMRReadTemplate(const char *path, int32_t *pWidth, int32_t *pHeight, OMRMark **ppMarkHead,
                        OMRMark **ppMarkTail, OMRPickPoint **ppPickHead, OMRPickPoint **ppPickTail,
                        OMRSortPoint **ppSort, int32_t *pSortCount, int32_t *pMinNumber);
int64_t OMRWriteTemplate(const char *path, int32_t width, int32_t height, OMRMark *pMarks, const OMRPickPoint *pPicks,
                         const OMRSortPoint *pSort, int32_t sortCount);
void OMRFreeMarks(OMRMark *head);
void OMRFreePicks(OMRPickPoint *head);

/* ---- OMR cell warp ----------------------------------------------------------- */

// Fills one quadrilateral cell of the output (quad D, the caller's image in
// *ppOut, rows packed) from its quad S in the source (mode 2 gray or 4
// colour, rows packed); S and D are x, y of the left-top, right-top,
// left-bottom and right-bottom corners. 0, or ERR_NOTSUPPORT for another mode.
int32_t OMRWarpCell(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                    const int32_t *D, uint8_t **ppOut, int32_t outWidth, int32_t outHeight);
int32_t OMRWarpCellFloat(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                         const int32_t *D, uint8_t **ppOut, int32_t outWidth, int32_t outHeight);

/* ---- OMR mark detection -------------------------------------------------------- */

// The gray working image (full or half resolution) and its global threshold.
int32_t OMRPrepareGray(const uint8_t *src, int32_t pixel, int32_t line, int32_t bytesPerLine, int32_t bytesPerPixel,
                       int32_t direction, int32_t half, uint8_t *work, int32_t *pW2, int32_t *pH2, int32_t *pThreshold);
// Cores of dark areas of 9 x 9 or more become mark boxes in the collector's
// pos list; returns the components kept. The component table holds w2 x h2 / 8
// records, the row buffer w2 + 2 labels.
int32_t OMRDetectMarks(uint8_t *work, int32_t *rowBuffer, OMRComponent *components, int32_t w2, int32_t h2,
                       int32_t threshold, int32_t half, OMRMark *collector, const OMRPickPoint *pickList,
                       OMRPickPoint **ppProbe, int32_t minNumber);
int32_t OMRLabelComponents(const uint8_t *image, OMRComponent *components, int32_t *rowBuffer, int32_t h, int32_t w,
                           int32_t half, int32_t threshold, OMRPickPoint *probe);
int32_t OMRFilterComponents(OMRComponent *components, int32_t count, int32_t minSize);
// The general k x k core test (k = 3 through scratch, in place).
int32_t OMRErodeDarkCores(uint8_t *image, uint8_t *scratch, int32_t w, int32_t h, int32_t k, int32_t threshold);

/* ---- OMR correction ------------------------------------------------------------ */

int32_t OMRCornerDistances(const OMRMark *marks, OMRSortPoint *points, int32_t capacity, int32_t flags);
int32_t OMRMapPoints(const int32_t *A, const int32_t *B, const double *X, const double *Y, double *outX, double *outY,
                     int32_t n);
int32_t OMRMatchMarks(int32_t outWidth, int32_t outHeight, const OMRSortPoint *points, const double *Xp,
                      const double *Yp, int32_t n, OMRSortPoint **ppSort, int32_t *pSortCount, OMRSortPoint **ppGrid,
                      int32_t *pGridCount);

/* ---- Older magnification path (no export reaches it) ---------------------------- */

void IM_PrintSCPointData(uint8_t *image, int32_t W, int32_t H, const int32_t *xs, const int32_t *ys, int32_t n);
int32_t IM_LoadDataBuffer(int32_t count, int32_t *BIX, int32_t *BIY, int32_t *BWX, int32_t *BHY, int32_t *HVD,
                          int32_t *VVD, int32_t resolution, int32_t path, int32_t xcnt, int32_t ycnt, int32_t W,
                          int32_t H);
int32_t IM_ReadIMPandVData(int32_t count, int32_t *BIX, int32_t *BIY, int32_t *BWX, int32_t *BHY, int32_t *HVD,
                           int32_t *VVD, int32_t resolution, int32_t path, int32_t xcnt, int32_t ycnt, int32_t W,
                           int32_t H, const char *dir);
// Resamples each calibration block of a gray page (rows of W bytes) inside
// itself into dst (W x H); 0, ERR_LOWMEMORY or ERR_NODATA (no calibration).
int32_t IM_Revision_OriImage(const uint8_t *src, uint8_t *dst, int32_t W, int32_t H, int32_t resolution, int32_t path,
                             int32_t flag);

/* ---- Book-scan correction (shadow removal) -------------------------------------- */

// Gains (1/1024) lifting each paper region of the gray working image to its
// background level; edges and small spots take the paper's gains beside them.
int32_t BSCEstimateShadowGain(const uint8_t *gray, int32_t w, int32_t h, uint8_t *maskB, const IntLine *line,
                              int32_t **ppGain);
// Multiplies an image (mode 2, 4, 8 or 16) by its gains; colour pixels keep
// their hue (the gain is lowered until no channel clips).
int32_t BSCApplyShadowGain(uint8_t *image, int32_t width, int32_t height, int32_t mode, const int32_t *gains);

// Row kernels of the full-size gain map and its multiply, run one output row
// at a time so that no full-size map is ever held. Gains lie in
// [0, 255 * 1024]. Scalar references in BSCBookScanCorrection.cpp; the AVX2
// twins (BSCShadowRows_avx2.cpp, only when qxCpuHas(QXCpu::AVX2)) return the
// count of leading elements they did, the caller finishes the rest.
// out[i] = (h0[i] (128 - fy) + h1[i] fy) >> 14: the vertical step of the
// bilinear enlargement, h0 and h1 the horizontally weighted working rows.
void BSCGainRowBlend(int32_t *out, const int32_t *h0, const int32_t *h1, int32_t fy, size_t n);
size_t BSCGainRowBlendAvx2(int32_t *out, const int32_t *h0, const int32_t *h1, int32_t fy, size_t n);
// out[X] = g[x0[X]] (128 - fx[X]) + g[x1[X]] fx[X]: the horizontal step of
// the enlargement on one working row g.
void BSCGainColumns(int32_t *out, const int32_t *g, const int32_t *x0, const int32_t *x1, const int32_t *fx, size_t n);
size_t BSCGainColumnsAvx2(int32_t *out, const int32_t *g, const int32_t *x0, const int32_t *x1, const int32_t *fx, size_t n);
// out[i] = the 17-tap smoothing (weights adding to 64, then >> 6) of
// rows[0][i] .. rows[16][i], rows[8] being the output row's own.
void BSCSmoothColumns(int32_t *out, const int32_t *const rows[17], size_t n);
size_t BSCSmoothColumnsAvx2(int32_t *out, const int32_t *const rows[17], size_t n);
// n pixels of src (mode 2, 4, 8 or 16) multiplied by their gains into dst
// (src == dst works in place).
void BSCApplyShadowGainRow(const uint8_t *src, uint8_t *dst, size_t n, int32_t mode, const int32_t *gains);
size_t BSCApplyShadowGainRgbAvx2(const uint8_t *src, uint8_t *dst, size_t n, const int32_t *gains);

/* ---- Book-scan dewarping ----------------------------------------------------------- */

// Turn of each page (index 0: the side of the origin) in whole degrees from
// -45 to 44, from the outer contours away from the border and the binding.
int32_t BSCGetPageAngle(const uint8_t *mask, int32_t w, int32_t h, const IntLine *line, const SketchContour *contours,
                        int32_t angles[2]);
// Two 17 x 17 grids of source points (page p at p * 289 + i * 17 + j, i left
// to right, j top to bottom) and the page sizes; page 0 is mask A's bit-0
// clear side.
int32_t BSCBuildDewarpGrid(const uint8_t *working, int32_t w, int32_t h, int32_t resolution, const uint8_t *maskA,
                           const uint8_t *maskB, const SketchContour *contours, const IntLine *line,
                           const int32_t pageAngles[2], BSCPoint grids[578], int32_t pageWidths[2],
                           int32_t pageHeights[2]);
// Both pages rendered through their grids into a new zero-filled
// AllocateMemory block in *ppDest (the size written first).
int32_t BSCDewarpPages(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, uint8_t steep, const BSCPoint grids[578],
                       const int32_t pageWidths[2], const int32_t pageHeights[2], int32_t outMode, uint8_t **ppDest,
                       uint32_t *pOutWidth, uint32_t *pOutHeight);
void BSCRemapPage(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, int32_t pageW, int32_t pageH,
                  int32_t xOff, int32_t yOff, const BSCPoint *grid, int32_t outW, int32_t outH, int32_t outMode,
                  uint8_t *output);
// A page grid whose top and bottom edges run straight to their bend points
// and then along cubic curves to the binding corners (page frame: outer edge
// at x = 0, top at y = 0, bottom at y = H - 1).
void BSCBuildCurvedPageGrid(int32_t xSTop, int32_t ySTop, int32_t xETop, int32_t yETop, int32_t xSBottom,
                            int32_t ySBottom, int32_t xEBottom, int32_t yEBottom, int32_t H, BSCPoint grid[289]);
// profile[0 ... x2] of the quadratic curve (x0, y0), (x1, y1), (x2, y2).
void BSCBezierProfile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *profile);
// Draws the grid's segments into a 3-byte image (points outside skipped).
void BSCDrawGrid(uint8_t *image, int32_t w, int32_t h, const BSCPoint grid[289], uint8_t R, uint8_t G, uint8_t B);

/* ---- Camera crop-deskew (no export reaches it) ------------------------------------- */

// A photographed document turned upright, deskewed and cropped into a new
// AllocateMemory block in *ucppDesImg (a block held there is released
// first). The page orientation comes from the orientation engine installed
// in pfnAOPMain (ERR_NOTSUPPORT while none is). 0, ERR_BADVALUE,
// ERR_NOTSUPPORT, ERR_LOWMEMORY or the code of a called step.
int32_t CropDeskewForCameraFindArea(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, uint16_t usR, uint8_t **ucppDesImg,
                                    uint32_t *dwpDesW, uint32_t *dwpDesH, NIDATA *pNi);
// The fine-angle variant: the document's box first, 0.2-degree steps, and
// the crop trimmed to the document's colour by CDFCFillEdge.
int32_t CropDeskewForCameraFindArea2(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, uint16_t usR,
                                     uint8_t **ucppDesImg, uint32_t *dwpDesW, uint32_t *dwpDesH, NIDATA *pNi);
// Copies the region of a crop whose colour matches its centre into output
// (at least W x H pixels) and writes its size.
int32_t CDFCFillEdge(const uint8_t *crop, int32_t W, int32_t H, uint16_t usR, uint8_t *output, uint32_t *pDesW,
                     uint32_t *pDesH, NIDATA *pNi);
// Frame columns x0..x1-1 and rows y0..y1-1 of an image turned by `angle`
// (radians), sampled with 11-bit bilinear weights; mode 1 one byte a pixel,
// 3 colour (four-byte scan modes always colour).
int32_t CDFCDeskewOnly(const uint8_t *src, int32_t srcW, int32_t srcH, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       double angle, uint8_t *dst, int32_t mode, int32_t offX, int32_t offY, NIDATA *pNi);
int32_t CDFCColor2Gray(uint8_t *dst, const uint8_t *src, int32_t w0, int32_t w1, int32_t w2, NIDATA *pNi);
int32_t CDFCMinToFront(int32_t values[4]);
// Least-squares line a x + b y + c = 0 (mode 1 x on y, 2 y on x, 3 the
// better); 0 or -1.
int32_t CDFCFitLine(const int32_t *xs, const int32_t *ys, int32_t n, double *pA, double *pB, double *pC, int32_t mode,
                    int64_t *pScore);
int32_t CDFCLineAngle(double a, double b, double *pAngle);
int32_t CDFCFitLineSigned8(const uint8_t *xs, const uint8_t *ys, int32_t stride, int32_t n, double *pSlope,
                           double *pIntercept);
// The quadrilateral (x0, y0) top left, (x1, y1) top right, (x2, y2) bottom
// left, (x3, y3) bottom right of a 24-bit image warped onto 1172 x 1046.
int32_t CDFCWarpQuad(const uint8_t *src, int32_t srcW, int32_t srcH, uint16_t usR, int32_t x0, int32_t x1, int32_t x2,
                     int32_t x3, int32_t y0, int32_t y1, int32_t y2, int32_t y3, uint8_t **ppDes, uint32_t *pDesW,
                     uint32_t *pDesH, NIDATA *pNi);
int32_t CDFCTraceBoundary(const uint8_t *mask, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *mark,
                          uint32_t *pCount, uint32_t *pLen);
int32_t CDFCTraceBoundaries(const uint8_t *mask, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *mark,
                            uint32_t *pCount, uint32_t *pLen);
