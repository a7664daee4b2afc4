/*
 * primitives.h - the plain-block image and number primitives of the toolkit,
 * which the punch-hole search and the geometry corrections stand on:
 *
 *   pixel-layout conversions and the gray value (10 R + 19 G + 3 B) >> 5,
 *   bit-plane masks (value-range marking, packing, dilation and erosion over
 *   the image or from a border frame), nearest-neighbour and bilinear
 *   resampling with colour-mode conversion, quarter and half turns, the
 *   masked fill, typed smoothing, 256-bin histograms, integer lines and the
 *   two binding-line finders, small linear systems and the perspective
 *   transform, and exact integers with their determinants.
 *
 * Unlike the scoped allocation of toolkit.h, these work on plain blocks.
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

/* ---- Pixel layouts and gray conversion --------------------------------- */

inline uint8_t qxGray3(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint8_t>((10 * r + 19 * g + 3 * b) >> 5); }

int32_t Color4RotateRight(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color4To3DropLast(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color4ToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color4RotateLeft(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color4To3DropFirst(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color4SkipFirstToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color3To4ZeroLast(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color3To4ZeroFirst(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
int32_t Color3ToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst);
// The member for a (source mode, destination mode) pair, or null.
using PixelLayoutFn = int32_t (*)(uint8_t *, int32_t, int32_t, uint8_t **);
PixelLayoutFn PixelLayoutConversion(int32_t srcMode, int32_t dstMode);

/* ---- Bit-plane masks ---------------------------------------------------- */

int32_t DilateMask(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                   uint8_t **dst);
int32_t ErodeMask(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                  uint8_t **dst);
int32_t DilateMaskEx(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                     uint8_t **dst, int32_t top, int32_t bottom, int32_t left, int32_t right);
int32_t ErodeMaskEx(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                    uint8_t **dst, int32_t top, int32_t bottom, int32_t left, int32_t right);
int32_t MaskGrayRange(uint8_t *gray, int32_t width, int32_t height, uint8_t low, uint8_t high, uint8_t byPlane,
                      uint8_t **dst);
int32_t MaskColor3GrayRange(uint8_t *rgb, int32_t width, int32_t height, uint8_t low, uint8_t high, uint8_t byPlane,
                            uint8_t **dst);
int32_t MaskColor3Range(uint8_t *rgb, int32_t width, int32_t height, uint8_t lowR, uint8_t highR, uint8_t lowG,
                        uint8_t highG, uint8_t lowB, uint8_t highB, uint8_t byPlane, uint8_t **dst);
int32_t PackMaskToBits(uint8_t *maskBytes, int32_t width, int32_t height, int32_t keep, uint8_t **dst);
int32_t UnpackBitsToMask(uint8_t *bits, int32_t width, int32_t height, int32_t bytesPerLine, int32_t keep,
                         uint8_t **dst);

/* ---- Resampling ---------------------------------------------------------- */

int32_t ResampleImage(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcMode, int32_t dstWidth,
                      int32_t dstHeight, int32_t dstMode, uint8_t **dst);

/* ---- Integer lines and binding-line detection ------------------------------ */

struct IntLine {
    int32_t a, b, c;   // a x + b y + c = 0
    uint8_t steep;     // 1: read as x(y) = (-b y - c) / a; 0: y(x) = (-a x - c) / b
};

void LineFromTwoPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IntLine *line);
int32_t FitLineFromSampledRuns(const uint8_t *gray, int32_t w, int32_t h, IntLine *line);
void DrawMaskLineAndBorder(uint8_t *mask, int32_t w, int32_t h, IntLine line, uint8_t plane, uint8_t set);
int32_t FitLineByPairVoting(const int32_t *points, int32_t count, int32_t tolerance, IntLine *line);
int32_t PointInTriangle(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                        int32_t cy);
int32_t LineSideOfPoint(int32_t x, int32_t y, IntLine line);
// The run-segment finder: 0 with the line, -1 when no line wins, -4001.
int32_t FitLineFromRunSegments(const uint8_t *gray, int32_t w, int32_t h, IntLine *line);
int CompareThirdIntDesc(const void *p, const void *q);

/* ---- Histogram primitives (256 signed 32-bit bins) ---------------------------- */

void SmoothHistogram(int32_t *hist, int32_t passes);
void FindHistogramPeaks(const int32_t *hist, int32_t *peaks, int32_t *count, int32_t *highest);
int32_t FindValleyLeft(const int32_t *hist, int32_t start);
int32_t FindValleyRight(const int32_t *hist, int32_t start);
int32_t HistogramArgMax(const int32_t *hist);
void HistogramRange(const int32_t *hist, int32_t *first, int32_t *last);
int32_t DebugPlotHistogram(const int32_t *hist, const char *fileName);

/* ---- Bilinear resampling and turns, masked fill, typed smoothing --------------- */

int32_t ResampleImage2(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcMode, int32_t dstWidth,
                       int32_t dstHeight, int32_t dstMode, uint8_t **dst);
int32_t RotateImageCW90(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst);
int32_t RotateImage180(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst);
int32_t RotateImageCCW90(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst);
int32_t FillMaskedPixels(uint8_t *image, const uint8_t *mask, int32_t width, int32_t height, int32_t code);
// Element codes 1..4 signed 8/16/32/64-bit, | 0x10000000 unsigned, 5 float, 6 double.
int32_t SmoothTypedImage(void *src, int32_t width, int32_t height, int32_t passes, uint32_t code, void **dst);

/* ---- Linear systems and perspective transform -------------------------------- */

// Quads are four points TL, TR, BL, BR as eight integers x0, y0 ... x3, y3.
int32_t SolveLinearSystem(double *A, double *b, int32_t n);
int32_t SolvePerspectiveTransform(const int32_t *P, const int32_t *Q, double *c);
int32_t FitParabolaThreePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double *pA,
                               double *pB, double *pC);
int32_t WarpQuadPerspective(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                            const int32_t *D, uint8_t **ppOut, int32_t *pOutWidth, int32_t *pOutHeight);
int32_t SplatQuad(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S, const int32_t *D,
                  double *sums, double *weights, int32_t outWidth, int32_t outHeight);
// The same splat under the name OMR correction uses.
int32_t OMRSplatCell(const uint8_t *src, int32_t width, int32_t height, int32_t mode, const int32_t *S,
                     const int32_t *D, double *sums, double *weights, int32_t outWidth, int32_t outHeight);

/* ---- Exact integer arithmetic and determinants ---------------------------------- */

// Word 0: sign (0 or 32767 negative); words 1..15: magnitude in base 32768,
// word 1 most significant. A null result argument means "into the first operand".
struct BigInt {
    uint32_t w[16];
};

uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b);
void BigFromInt(int64_t v, BigInt *out);
int32_t BigToInt(const BigInt *a);
void BigCopy(const BigInt *src, BigInt *dst);
int32_t BigCompareMagnitude(const BigInt *a, const BigInt *b);
int32_t BigCompareMagnitudeInt(const BigInt *a, int64_t v);
int32_t BigCompare(const BigInt *a, const BigInt *b);
int32_t BigCompareInt(const BigInt *a, int64_t v);
void BigShiftLeft(BigInt *a, int32_t bits, BigInt *out);
void BigShiftRight(BigInt *a, int32_t bits, BigInt *out);
void BigAdd(BigInt *a, const BigInt *b, BigInt *out);
void BigAddInt(BigInt *a, int64_t v, BigInt *out);
void BigSub(BigInt *a, const BigInt *b, BigInt *out);
void BigSubInt(BigInt *a, int64_t v, BigInt *out);
void BigIntSub(int64_t v, const BigInt *b, BigInt *out);
void BigMul(BigInt *a, const BigInt *b, BigInt *out);
void BigMulInt(BigInt *a, int64_t v, BigInt *out);
void BigDivMod(const BigInt *a, const BigInt *b, BigInt *q, BigInt *r);
void BigDivInPlace(BigInt *a, const BigInt *b);
void BigDiv(BigInt *a, const BigInt *b, BigInt *out);
void BigDivInt(BigInt *a, int64_t v, BigInt *out);
void BigIntDiv(int64_t v, const BigInt *b, BigInt *out);
void BigMod(BigInt *a, const BigInt *b, BigInt *out);
int32_t BigModInt(const BigInt *a, int64_t v);
void BigToDecimal(const BigInt *a, char *text);   // room for 70 characters
void BigDet3(const int32_t *m, BigInt *out);
void BigDet4(const int32_t *m, BigInt *out);
