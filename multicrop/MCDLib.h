/*
 * MCDLib.h - private to the multi-document crop module: the records and
 * operations that only the module's own files (and its tests) use. The rest
 * of the library goes through multicrop.h.
 */
#pragma once

#include "multicrop/multicrop.h"

/* ---- Records and helpers of the module -------------------------------- */

// One document found: centre and sides in input pixels (continuous
// coordinates, pixel centres on integers), angle as above.
struct MCDBox {
    double cx, cy, w, h, angle;
};
// A page given by row pointers: width W, height H, C channels (1 or 3).
struct MCDImage {
    const uint8_t *const *rows;
    int32_t W, H, C;
};
// Settings of the finder.
struct MCDFindSettings {
    int32_t xres = 300, yres = 300;
    int32_t backgroundIn = 0;                              // lid gray when the rim band is empty
    double reduceTop = 2, reduceBottom = 2, reduceLeft = 2, reduceRight = 2;   // mm never read
    double joinMm = 12.7;                                  // pieces nearer than this are one document
};

/* ---- Multi-document cropping ---------------------------------------------- */

// Angle of document `index` of MCDResultSet (0 when there is none); returns 0.
int32_t MCDGetOutputAngle(float *pAngle, int32_t index);
// Frees `count` images and the array, clears *pppImages; a null array is left alone.
void MCDFreeImageArray(unsigned char ***pppImages, int32_t count);
void MCDFreeAngleArray(float **ppAngles);
void MCDFreeBuffer(void **ppBuffer);

/* ---- The finder ------------------------------------------------------------ */

// Finds the documents on a gray (channels 1) or RGB (3) page given by row
// pointers. Writes up to `maxBoxes` boxes in no particular order and the
// number found to *pFound (which may exceed maxBoxes), and the lid colour to
// lid[3] when given. 0, 2 out of memory, 3 bad arguments.
int32_t mcdFindDocuments(const uint8_t *const *rows, int32_t width, int32_t height, int32_t channels,
                         const MCDFindSettings &settings, MCDBox *boxes, int32_t maxBoxes, int32_t *pFound,
                         uint8_t lid[3]);
// After the rim flood of a gray page (state per block: 0 document, 1 lid,
// 3 lid-like but not reached, which counts as document), gives back to the
// document (state 0) each area the flood took that a document's outline
// rings, with no gap wider than about 2 x gap blocks, when it spans
// minX x minY blocks and its block lumas (mean[3 i]) spread over a ramp
// well beyond the lid's shading. inner: the flooded area [x0, x1) x
// [y0, y1); near and queue are scratch of BW x BH each.
void mcdReturnRingedRamps(uint8_t *state, const float *mean, float lidLuma, int32_t BW, int32_t BH,
                          const int32_t inner[4], int32_t gap, int32_t minX, int32_t minY, int32_t *near,
                          int32_t *queue);
// Which small pieces (small[p] set: under the dust size both ways) are
// print: chains of small pieces whose block boxes (box: x0, y0, x1, y1 per
// piece) lie within `gap` blocks of each other, counting at least three
// with the larger pieces beside each member (up to two a member). label:
// the piece of each block (-1 none); print: `pieces` flags out.
void mcdMarkPrintPieces(const int32_t *label, int32_t BW, int32_t BH, const int32_t *box, int32_t pieces,
                        const uint8_t *small, int32_t gap, uint8_t *print);
// The bin at which the running count of `hist` reaches half of `total`.
int32_t mcdHistMedian(const int32_t *hist, int32_t bins, int64_t total);
// Moves each side of `box` (a document of nearly the lid's own gray, fitted
// to its print or shadow) out to the faint step where the document ends,
// when a flat margin off the lid's level lies between and the lid beyond
// (state: the finder's block states, 1 lid, over BW x BH blocks of kx x ky
// pixels). MCDFaint.cpp.
void mcdExtendToFaintSides(const MCDImage &im, MCDBox *box, double pxPerMm, const uint8_t *state, int32_t BW,
                           int32_t BH, int32_t kx, int32_t ky);
// The reading order of the boxes, in place: rows of boxes whose vertical
// extents overlap by at least half the smaller height, top to bottom, each
// left to right.
void mcdSortReadingOrder(MCDBox *boxes, int32_t count);
