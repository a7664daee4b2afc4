/*
 * PHRLib.h - the punch-hole module's own declarations, for its sources and
 * its tests (what other modules may call is in punchhole.h, included here):
 *
 *   the rest of the sketch-contour module (recording and removing contours,
 *   the follower, the filtering tracer, nesting, single-border tracing and
 *   drawing), the chunked pool and the pooled contour finder, the punch-hole
 *   working records and circle templates, the hole-shape fits, hole
 *   detection and hole rows, hole repair, component labelling and the
 *   labelled-hole removal, the second punch-hole removal, and the masks of
 *   the punch-hole search. The pixel layouts, plane masks, resampling, lines
 *   and number types they stand on are the toolkit's (toolkit/primitives.h,
 *   included here).
 *
 * Colour-mode codes: 2 gray, 4 R,G,B, 8 R,G,B,x, 16 x,R,G,B. Images handed to
 * the primitives have no row padding. Destinations follow one convention: a
 * null destination asks for the work in place, a null image pointer behind it
 * makes the function allocate the result with AllocateMemory (the caller
 * releases it with FreeMemory), a buffer behind it is written into.
 * Results are 0 or the library's message codes (-4001 ERR_LOWMEMORY,
 * -4003 ERR_BADVALUE, -4005 ERR_NODATA) unless a declaration says otherwise.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Public.h"
#include "punchhole/punchhole.h"
#include "toolkit/primitives.h"

// Log lines of this module read "[source:line] text"; each file defines
// `static constexpr const char kLogSource[]`.
#define PHLOG(level, fmt, ...) WriteDebugLog((level), "", "", "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

/* ---- Sketch contours: the rest of the module ------------------------------- */

int64_t scResetContours(SketchContour *set);
int64_t scAddContour(SCPoint *pPoints, int64_t lPointNum, int64_t lLeft, int64_t lRight, int64_t lTop, int64_t lBottom,
                     uint8_t byType, uint8_t byGrow, SketchContour *set);
int64_t scRemoveContour(uint8_t byType, int64_t lIndex, SCContour *pContour, SketchContour *set);
int64_t scPointsBoundingBox(const SCPoint *pPoints, int64_t lPointNum, int64_t *lLeft, int64_t *lRight, int64_t *lTop,
                            int64_t *lBottom);
int64_t scPointInPolygon(int64_t x, int64_t y, const SCPoint *pPoints, int64_t lPointNum);
int64_t scPrintContourInfo(const SketchContour *set, char *szText, int64_t lSize);

int64_t scFollowContour(int64_t lX, int64_t lY, const uint8_t *pbyMask, int64_t lWidth, uint8_t *pbyMarks,
                        const int64_t *plOffsets, uint8_t byStartDirection, uint8_t byGrow, SketchContour *set);
int64_t scFindContoursEx(uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byGrow, SketchContour *set,
                         int64_t lMinPointNum, int64_t lMaxPointNum, int64_t lMinOuterWidth, int64_t lMaxOuterWidth,
                         int64_t lMinOuterHeight, int64_t lMaxOuterHeight, int64_t lMinInnerWidth,
                         int64_t lMaxInnerWidth, int64_t lMinInnerHeight, int64_t lMaxInnerHeight, int64_t lRangeTop,
                         int64_t lRangeBottom, int64_t lRangeLeft, int64_t lRangeRight, int64_t lExcludeTop,
                         int64_t lExcludeBottom, int64_t lExcludeLeft, int64_t lExcludeRight);

int64_t scLinkContours(SketchContour *set);
int64_t scTraceContour(int64_t lX, int64_t lY, const uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byKind,
                       SCPoint **ppPoints, int64_t *plPointNum, int64_t *plPointCapacity, uint8_t byGrow);
// Draws into a 3-byte image of lWidth x lHeight pixels (points outside are skipped).
void scDrawContours(uint8_t *pbyImage, int64_t lWidth, int64_t lHeight, const SketchContour *set, uint8_t outerR,
                    uint8_t outerG, uint8_t outerB, uint8_t innerR, uint8_t innerG, uint8_t innerB);

/* ---- Chunked memory pool and the pooled contour finder ------------------------- */

struct PoolChunk {
    uint8_t *data;
    int32_t used, capacity, refs;
    PoolChunk *next;
};
struct ChunkPool {
    PoolChunk *first, *last;
    int32_t chunkSize;
};
void PoolInit(ChunkPool *pool, int32_t chunkSize);
void *PoolAlloc(ChunkPool *pool, int32_t size);
void PoolRelease(ChunkPool *pool, const void *block);
int32_t PoolAddChunk(ChunkPool *pool, int32_t size);
void PoolReset(ChunkPool *pool);
void PoolFree(ChunkPool *pool);

struct ContourNode {
    SCPoint *pPoints;
    int32_t nPointNum, nType;
    int32_t nLeft, nTop, nRight, nBottom, nCenterX, nCenterY, nWidth, nHeight;
    ContourNode *pPrev, *pNext;
};
struct ContourList {
    SCPoint *pPoints;
    int32_t nPointNum, nPointCapacity;
    ContourNode *pOuterHead, *pOuterTail;
    int32_t nOuterNum;
    ContourNode *pInnerHead, *pInnerTail;
    int32_t nInnerNum;
    uint8_t *pbyMap;
    int32_t nMapWidth, nMapHeight;
    ChunkPool nodePool;
};
int32_t InitContourList(ContourList *list, int32_t nPointCapacity, int32_t nWidth, int32_t nHeight);
void FreeContourList(ContourList *list);
int32_t AddContourNode(SCPoint *pPoints, int32_t nPointNum, int32_t nType, ContourList *list);
void RemoveContourNode(ContourNode *node, ContourList *list);
int32_t FollowContourBorder(int32_t nX, int32_t nY, int32_t nStartDirection, uint8_t *pbyMap, int32_t nMapWidth,
                            const int32_t *pnOffsets, SCPoint *pPoints);
int32_t FindContourList(const uint8_t *pbyMask, int32_t nWidth, int32_t nHeight, uint8_t byBit, ContourList *list);
void UpdateContourBoxes(ContourList *list);
void DrawContourList(uint8_t *pbyImage, int32_t nWidth, int32_t nHeight, uint8_t outerR, uint8_t outerG, uint8_t outerB,
                     uint8_t innerR, uint8_t innerG, uint8_t innerB, const ContourList *list);

/* ---- Punch-hole records and circle templates ------------------------------ */

constexpr int32_t PHR_LIST_CAPACITY = 384;   // records of each hole list
constexpr int32_t PHR_FRAME = 150;           // frame band at 200 dpi (0.75 inch)

struct PHRHole {
    int32_t lX0, lY0, lX1, lY1;
    int32_t lScore;
};
static_assert(sizeof(PHRHole) == 20, "PHRHole is a 20-byte record");

struct PHRDoubleHole {
    int32_t lX0, lY0, lX1, lY1;      // first circle
    int32_t lX0b, lY0b, lX1b, lY1b;  // second circle
    int32_t lScore;
};
static_assert(sizeof(PHRDoubleHole) == 36, "PHRDoubleHole is a 36-byte record");

struct PHRFrame {
    int32_t lNeutral;
    int32_t lTop, lBottom, lLeft, lRight;
};

struct PHRColorInfo {
    uint8_t byColorMode;
    uint8_t byGray;
    uint8_t byR, byG, byB;
    uint8_t *pChroma;
    uint8_t *pBackground;
    uint8_t *pBridged;
};

struct PHRCirclePixelSet {
    int32_t *plOffsets;
    SCPoint *pCoords;
    int32_t lCount;
};

// Pixel sets of one diameter, in this order.
enum PHRSetKind : int {
    PHR_RING = 0, PHR_RING_TOP, PHR_RING_BOTTOM, PHR_RING_LEFT, PHR_RING_RIGHT,
    PHR_DISC, PHR_DISC_TOP, PHR_DISC_BOTTOM, PHR_DISC_LEFT, PHR_DISC_RIGHT,
};
constexpr int32_t PHR_TEMPLATE_MIN = 20, PHR_TEMPLATE_MAX = 90;
constexpr int32_t PHR_TEMPLATE_POINTS = 686059;   // offsets (and pairs) over d = 20..90

struct PHRCircleTemplates {
    PHRCirclePixelSet sets[91][10];
};

// Fills `templates` for working width W into the two buffers (room for
// PHR_TEMPLATE_POINTS entries each). Returns 0 or -4001 (scratch arrays).
int32_t PHRBuildCircleTemplates(PHRCircleTemplates *templates, int32_t W, int32_t *offsets, SCPoint *coords);

/* ---- Hole-shape fits and interior checks ---------------------------------- */

struct PHRBox {
    int32_t x0, y0, x1, y1;
};

int32_t PHRSquareScore(PHRBox box, const uint8_t *mask, int32_t W, int32_t wOutline, int32_t wInterior);
int32_t PHRCircleScore(int32_t x, int32_t y, int32_t d, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W,
                       int32_t ringGate, int32_t interiorGate, int32_t wOutline, int32_t wInterior);
int32_t PHRDoubleScore(int32_t xA, int32_t yA, int32_t xB, int32_t yB, int32_t d, const PHRCircleTemplates *t,
                       uint8_t *mask, int32_t W, int32_t wOutline, int32_t wInterior);
int32_t PHRHalfRingScore(int32_t x, int32_t y, int32_t d, const PHRCircleTemplates *t, int32_t kind,
                         const uint8_t *mask, int32_t W);
int32_t PHREllipseScore(PHRBox box, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W, int32_t H,
                        int32_t wOutline, int32_t wInterior);
int32_t PHRFitSquareHole(PHRBox box, const uint8_t *mask, int32_t W, int32_t H, int32_t wOutline, int32_t wInterior,
                         PHRBox *out, int32_t *score);
void PHRFitCircleHole(PHRBox box, const PHRCircleTemplates *t, int32_t dMin, int32_t dMax, const uint8_t *mask,
                      int32_t W, int32_t H, int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score);
void PHRFitDoublePunchHole(PHRBox box, const PHRCircleTemplates *t, uint8_t *mask, int32_t W, int32_t H,
                           int32_t wOutline, int32_t wInterior, PHRBox *outA, PHRBox *outB, int32_t *score);
void PHRFitEllipseHole(PHRBox box, const PHRCircleTemplates *t, const uint8_t *mask, int32_t W, int32_t H,
                       int32_t wOutline, int32_t wInterior, PHRBox *out, int32_t *score);
int32_t PHRCheckSquareInterior(PHRBox box, const uint8_t *gray, int32_t W, PHRColorInfo ci, PHRFrame frame);
int32_t PHRCheckCircleInterior(PHRBox box, const PHRCircleTemplates *t, const uint8_t *gray, int32_t W,
                               PHRColorInfo ci, PHRFrame frame);
int32_t PHRCheckEllipseInterior(PHRBox box, const PHRCircleTemplates *t, const uint8_t *gray, int32_t W,
                                PHRColorInfo ci, PHRFrame frame);
int32_t PHRCheckDoubleInterior(PHRBox a, PHRBox b, const PHRCircleTemplates *t, uint8_t *mask, const uint8_t *gray,
                               int32_t W, PHRColorInfo ci, PHRFrame frame);

/* ---- Hole drawing and mask rectangles (clipped to W x H) --------------------- */

void PHRSetMaskRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t byPlane, uint8_t *mask, int32_t W,
                    int32_t H);
void PHRClearMaskRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t byPlane, uint8_t *mask, int32_t W,
                      int32_t H);
void PHRDrawSquareHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t *image, int32_t W, int32_t H, int32_t R,
                       int32_t G, int32_t B);
void PHRDrawCircleHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PHRCircleTemplates *t, uint8_t *image,
                       int32_t W, int32_t H, int32_t R, int32_t G, int32_t B);
void PHRDrawEllipseHole(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PHRCircleTemplates *t, uint8_t *image,
                        int32_t W, int32_t H, int32_t R, int32_t G, int32_t B);
void PHRDrawDoublePunchHole(PHRBox a, PHRBox b, const PHRCircleTemplates *t, uint8_t *image, int32_t W, int32_t H,
                            int32_t R, int32_t G, int32_t B);

/* ---- Hole detection and hole rows ----------------------------------------- */

int32_t PHRCompleteHoleRow(int32_t W, int32_t H, int32_t vertical, PHRHole *list, int32_t *count);
int32_t PHRCheckHoleRow(int32_t W, int32_t H, int32_t vertical, PHRHole *list, int32_t *count);
int32_t PHRDetectHoles(const uint8_t *gray, uint8_t *edgeMask, int32_t W, int32_t H, uint8_t g, int32_t s,
                       int32_t top, int32_t bottom, int32_t left, int32_t right, const SketchContour *contours,
                       const PHRCircleTemplates *templates, PHRHole *circles, int32_t *circleCount,
                       PHRHole *squares, int32_t *squareCount, PHRDoubleHole *doubles, int32_t *doubleCount,
                       PHRHole *ellipses, int32_t *ellipseCount, PHRColorInfo ci, PHRFrame frame);

/* ---- Hole repair ----------------------------------------------------------- */

int32_t PHRRepairHoles(uint8_t *image, int32_t width, int32_t height, int32_t resolution, int32_t colorMode,
                       uint8_t grayBackground, const PHRHole *circles, int32_t circleCount, const PHRHole *squares,
                       int32_t squareCount, const PHRDoubleHole *doubles, int32_t doubleCount,
                       const PHRHole *ellipses, int32_t ellipseCount);
void PHRFillHoleMask(uint8_t *image, int32_t width, int32_t height, int32_t colorMode, const uint8_t *mask, int32_t N,
                     int64_t N2, int32_t *up, int32_t *down, int32_t *left, int32_t *right, int32_t wx0, int32_t wy0,
                     int32_t wx1, int32_t wy1, int32_t ww, int32_t wh);
uint32_t PHRInterpolate2Gray(uint32_t a, uint32_t da, uint32_t b, uint32_t db);
uint32_t PHRInterpolate3Gray(uint32_t a, uint32_t da, uint32_t b, uint32_t db, uint32_t c, uint32_t dc);
uint32_t PHRInterpolate4Gray(const uint32_t v[4], const uint32_t d[4]);
void PHRInterpolate2Color(const uint8_t *a, uint32_t da, const uint8_t *b, uint32_t db, uint8_t *out);
void PHRInterpolate3Color(const uint8_t *a, uint32_t da, const uint8_t *b, uint32_t db, const uint8_t *c, uint32_t dc,
                          uint8_t *out);
void PHRInterpolate4Color(const uint8_t *const v[4], const uint32_t d[4], uint8_t *out);

/* ---- Component labelling and labelled-hole removal ----------------------------- */

struct ComponentEntry {
    int32_t lLabel, lMinX, lMinY, lMaxX, lMaxY, lWidth, lHeight, lPixels, lFirstX, lFirstY;
};
struct ComponentLabels {
    ComponentEntry *pFirst;      // first table (object components of two-sided labelling)
    int32_t lFirstNum, lFirstCapacity;
    ComponentEntry *pEntries;    // indexed by label, entry 0 unused
    int32_t lCount, lCapacity;
    int32_t *plLabels;           // width x height labels, 0 background
    int32_t lWidth, lHeight;
};
int32_t InitComponentLabels(ComponentLabels *rec, int32_t width, int32_t height);
int32_t LabelComponents(const uint8_t *image, int32_t width, int32_t height, uint8_t value, ComponentLabels *rec);
void FreeComponentLabels(ComponentLabels *rec);
// Two-sided run labelling: nFlags bit 0 object components (leading table,
// labels 1...), any of 0x50000000 background components (entries, labels
// 0x50000000...).
int32_t LabelComponentRuns(const uint8_t *pbyMask, int32_t nWidth, int32_t nHeight, int32_t nFlags, uint8_t byBit,
                           ComponentLabels *labels);
int32_t NeighbourDirection(int32_t dx, int32_t dy);
int32_t InitNeighbourOffsets(int32_t w, int32_t *offsets);
int32_t PHRIsStraightContour(const SCContour *contour);
// Holes carry their component label in lScore.
int32_t PHRRepairLabelledHoles(uint8_t *image, const int32_t *holeMap, const int32_t *grown, int32_t width,
                               int32_t height, int32_t resolution, int32_t colorMode, const PHRHole *holes,
                               int32_t holeCount);
int32_t PHRRemovalLabelMain(const uint8_t *src, const uint8_t *candidates, int32_t width, int32_t height,
                            uint16_t resolution, uint8_t colorMode, uint8_t bgR, uint8_t bgG, uint8_t bgB,
                            int32_t sensitiveLevel, uint8_t **dst);

/* ---- Second punch-hole removal (dark backing, 100 dpi) -------------------------- */

struct FPHRTemplate {
    int32_t disc[625], corner[625];   // offsets dy * W + dx around a centre
    int32_t nDisc, nCorner;
    int32_t maxX, maxY;               // highest allowed centre
};
struct FPHRHoleCandidate {
    int32_t x0, y0, x1, y1, width, height;
    double interior, boundary;        // dark fractions
};
void FPHRBuildTemplate(FPHRTemplate *t, int32_t W, int32_t H, int32_t radius);
void FPHRCheckHole(int32_t x, int32_t y, const uint8_t *dark, int32_t W, int32_t H, const FPHRTemplate *large,
                   const FPHRTemplate *small, FPHRHoleCandidate *rects, int32_t *nRects, FPHRHoleCandidate *smalls,
                   int32_t *nSmalls, FPHRHoleCandidate *larges, int32_t *nLarges);
void FPHRHoleRepair(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t boxWidth, int32_t boxHeight,
                    uint8_t *image, int32_t width, int32_t height, int32_t bitsPerPixel);
void FPHRDrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t length, int32_t depth, uint8_t R, uint8_t G,
                 uint8_t B, uint8_t *rgb, int32_t width, int32_t height);
int32_t FPHRMain(const uint8_t *src, int32_t width, int32_t height, int32_t xres, int32_t yres, int32_t colorMode,
                 int32_t bgColor, uint8_t **dst);

/* ---- Masks of the punch-hole search and the contour filter ------------------ */

int32_t PHRMarkBackground(const uint8_t *image, int32_t W, int32_t H, int32_t colorMode, PHRColorInfo ci,
                          PHRFrame frame);
int32_t PHRMarkChroma(uint8_t *rgb, int32_t W, int32_t H, uint8_t **gray, PHRColorInfo ci, PHRFrame frame);
int32_t PHRBridgeBackground(const uint8_t *edgeMask, int32_t W, int32_t H, PHRColorInfo ci, PHRFrame frame);

// Edge mask of the W x H gray page into `mask` (1 or 0 per pixel): Sobel
// energy more than 5000 above the most frequent energy of the inner pixels
// (the smallest on ties; the border pixels count as 0), or on a dark
// background (gray g < 71) a pixel of 71 or more. Returns 0 or -4001.
int32_t PHREdgeMask(const uint8_t *gray, int32_t W, int32_t H, uint8_t g, uint8_t *mask);
// Sobel energy gx^2 + gy^2 of row m between rows a and b into e[x], for x
// from max(from, 1) to w - 2 (the scalar reference).
void PHRSobelRowScalar(const uint8_t *a, const uint8_t *m, const uint8_t *b, size_t from, size_t w, int32_t *e);
// The same from x = 1 in blocks of 8 while x + 8 < w; returns the first x
// not done. Only when qxCpuHas(QXCpu::SSE2).
size_t PHRSobelRowSse2(const uint8_t *a, const uint8_t *m, const uint8_t *b, size_t w, int32_t *e);
int32_t PHRIsIrregularContour(const SCContour *contour);
