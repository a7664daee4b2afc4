/*
 * KTLib.h - private to the analysis toolkit: the operations that only the
 * toolkit's own files (and its tests) call, among them the node pools,
 * buffer copies, edge kernels, histograms, Fourier helpers and the dump and
 * text-chart diagnostics. The rest of the library goes through toolkit.h.
 */
#pragma once

#include "toolkit/toolkit.h"

/* ---- Scoped tracked allocation -------------------------------------------- */

size_t KTUsableSize(void *block);

/* ---- Vector records and point geometry ------------------------------------ */

int32_t KTListPointsCentroid(const QXPointNode *list, KTCentroid *c);
// No key is passed here, unlike KTPointsDistancesToArray, so a caller cannot choose which scope of
// the slot a block would be charged to.
int32_t KTPointsDistancesI32(int32_t slot, const QXPoint *points, int32_t count, KTCentroid *c, KTVectorI32 *out);
// The slot and key follow KTAlloc: a block taken under a key other than KT_KEY_PLAIN belongs to
// the calling thread's scope and ends with KTFreeScope for the same slot and key. A caller that
// passes its own scope's key must copy whatever has to outlive that scope.
int32_t KTPointsDistancesToArray(int32_t slot, const QXPoint *points, int32_t count, double centre[2],
                                 double **pOut, uint64_t key);

/* ---- Block lists, point lists and formatting ------------------------------ */

// The slot is the one the list's mode-1 blocks were taken in.
void KTBlockListFreeBlocks(int32_t slot, KTBlockList *list);
int32_t KTBlockListReinit(int32_t slot, KTBlockList *list, uint64_t key, int32_t mode);
// The format is wide, and the compiler does not check the arguments against it. They are passed by
// the variadic rules, so a float arrives as a double and a type that does not match its conversion
// is undefined behaviour.
wchar_t *KTFormatStringW(wchar_t *dst, size_t size, const wchar_t *format, ...);
// No slot or key is passed, so the nodes cannot be put under a scope of the caller's choice;
// KTPointListFree is the counterpart that ends the list.
QXPointNode *KTPointListFromArray(const QXPoint *points, int32_t count);
// Takes the address of the caller's head pointer. A second copy of the head kept elsewhere is not
// updated and must not be used afterwards.
void KTPointListFree(QXPointNode **first);

/* ---- Bit-depth conversions -------------------------------------------------- */

int32_t KTBWTo2ValueColor(int32_t slot, KTImage *src, KTImageEx *dst, int32_t bytesPerLine, int32_t keep);
// out is void *, so passing a pointer's address where the buffer itself is due, or the reverse,
// compiles without complaint.
int32_t KTRGBToGray(int32_t slot, const uint8_t *src, void *out, int32_t *capacity, int32_t mode, int32_t width,
                    int32_t height, int32_t w0, int32_t w1, int32_t w2, uint64_t key);

/* ---- Flood fills and pixel search ------------------------------------------- */

int32_t KTFloodFillBuffer(int32_t slot, uint8_t *data, int32_t width, int32_t height, int32_t seedX,
                          int32_t seedY, uint8_t value, KTFillBox *box, QXPoint **listA, int32_t *capA,
                          QXPoint **listB, int32_t *capB, int32_t mode, uint64_t key);

/* ---- Contours and regions --------------------------------------------------- */

int32_t KTImageHistograms(const KTImage *image, uint32_t *h0, int32_t cap0, uint32_t *h1, int32_t cap1,
                          uint32_t *h2, int32_t cap2);

/* ---- Resources and line geometry -------------------------------------------- */

int32_t KTImageCopy(int32_t slot, const KTImage *src, KTImageEx *dst);
// Has the same parameter types as KTImageCopy, so the compiler cannot point out a call to the
// wrong one of the two.
int32_t KTImageCopy2(int32_t slot, const KTImage *src, KTImageEx *dst);
// The size is signed and 64 bits wide, as in KTAlloc, which returns null for a negative size and
// for one above QX_MAX_BLOCK less the 8 bytes of the link word.
int32_t KTBufferCopy(int32_t slot, const void *src, int64_t size, uint8_t **dst, int32_t mode, uint64_t key);
KTNodePool *KTNodePoolCreate(int32_t slot, uint32_t count, uint32_t itemSize, int32_t linkOffset);
int32_t KTNodePoolGrow(int32_t slot, KTNodePool *pool, uint32_t count);
// wanted and growth are unsigned: a negative count converts to a huge one, -1 becoming 4294967295,
// so check signed arithmetic before the call.
void *KTNodePoolTake(int32_t slot, KTNodePool *pool, uint32_t wanted, uint32_t growth, uint32_t *taken);
int32_t KTNodePoolReturn(KTNodePool *pool, void *item, int32_t count, int32_t *returned);
int32_t KTNodePoolDestroy(KTNodePool *pool);
int32_t KTArrayMax(const int32_t *values, int32_t count, int32_t *err);
// For a symmetric matrix {2, 1, 1, 2} the eigenvalues are 3 and 1. The 4 in m[4] is not enforced,
// since the parameter is a plain pointer.
int32_t KTSymEigenValues2x2(const double m[4], double *l1, double *l2);
// Takes the eigenvalues by value, so KTSymEigenValues2x2 has to run first on the same matrix.
int32_t KTSymEigenVectors2x2(const double m[4], double l1, double l2, double v1[2], double v2[2]);
// out has the shape of the matrix that the two eigen functions read, so it can be handed on to
// them directly.
int32_t KTPointsCovariance(const KTContour &contour, const double *centroid, double out[4]);
int32_t KTListDistances(int32_t slot, const QXPointNode *list, double centroid[2], int32_t *count, double **out,
                        uint64_t key);

/* ---- Shear and angled projection ------------------------------------------- */

int32_t KTShearBuffer(int32_t slot, const uint8_t *src, int32_t width, int32_t height, int32_t angle, void *dst,
                      int32_t *dstCapacity, int32_t dstMode, int32_t *outWidth, int32_t *outHeight, void *shifts,
                      int32_t *shiftsCapacity, int32_t shiftsMode, uint8_t fill, uint64_t key);
// The four buffer arguments share one type, so two of them in the wrong order still compile. The
// order is column profile, row shifts, row profile, column shifts.
int32_t KTShearProjectionBuffer(int32_t slot, const uint8_t *data, int32_t stride, int32_t height,
                                const int32_t region[4], int32_t angle, uint8_t value, int32_t test,
                                const KTPlainBuffer &colProfile, const KTPlainBuffer &rowShifts,
                                const KTPlainBuffer &rowProfile, const KTPlainBuffer &colShifts, int32_t flags,
                                uint64_t key);
int32_t KTSegmentEndPoint(const int32_t start[2], int32_t end[2], int32_t length, int32_t angle,
                          int32_t resolution);
// A single pointer cannot hand a new block back, so the caller supplies the storage for shifts.
int32_t KTShiftTable(int32_t angle, int32_t n, int32_t *shifts);

/* ---- Fourier filters, spectra and resampling -------------------------------- */

int32_t KTFFTArray(int32_t slot, const double *input, double **output, int32_t n, int32_t direction,
                   int32_t inputType, double **cosTab, double **sinTab, double **work, uint64_t key);
// The five work arrays share one type and are told apart by position only: time, spectrum, cosine,
// sine, work.
int32_t KTArrayHighPass(int32_t slot, int32_t *samples, int32_t count, int32_t n, int32_t keep,
                        const KTWorkArray &time, const KTWorkArray &spectrum, const KTWorkArray &cosTab,
                        const KTWorkArray &sinTab, const KTWorkArray &work, uint64_t key);
int32_t KTDFT(int32_t slot, const double *in, double **pOut, int32_t n, int32_t direction, int32_t inputType,
              uint64_t key);
int32_t KTSpectrumAbs(int32_t slot, const KTVector *in, KTVector *out);
// The destination comes first, the reverse of KTSpectrumAbs; two non-const vectors in the wrong
// order still compile.
int32_t KTResampleVectorI32(int32_t slot, KTVectorI32 *dst, const KTVectorI32 *src, int32_t mode);
int32_t KTResampleArrayPeak(double *out, int32_t m, int32_t peak, const double *in, int32_t n);
int32_t KTResampleArrayToI32(int32_t *out, int32_t m, int32_t peak, const double *in, int32_t n, int32_t unit);

/* ---- 8-bit image operators --------------------------------------------------- */

int32_t KTErodeRange(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height, uint8_t low,
                     uint8_t high, const int32_t *mask, int32_t size, uint64_t key);
// The threshold is an int16_t, so a larger int is narrowed without an error: 40000 arrives as
// -25536.
int32_t KTEdgeSobel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                    int16_t threshold, uint64_t key);
int32_t KTEdge2x2Kernel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                        const int16_t k[4], int16_t factor, int16_t threshold, uint64_t key);
// The 9 in k[9] is not checked. An array with the four weights of the 2x2 kernel would compile
// too, and reading nine weights from it would run past its end.
int32_t KTEdge3x3Kernel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                        const int16_t k[9], int16_t factor, int16_t threshold, uint64_t key);
int32_t KTEdgeDiff2x2(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                      int32_t threshold, uint64_t key);
int32_t KTEdgeDiff2x2Band(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                          int32_t low, int32_t high, uint64_t key);
// Unlike its neighbours it takes neither slot nor key, so the caller has no scope to name for the
// result.
int32_t KTThin(const uint8_t *src, int32_t width, int32_t height, uint8_t **out);
int32_t KTThresholdTwoValue(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height,
                            int16_t threshold, uint8_t low, uint8_t high, uint64_t key);
int32_t KTProjectRange(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint32_t **cols,
                       uint32_t **rows, int32_t low, int32_t high, int32_t flags, uint64_t key);
// hist: address of the pointer (uint32_t **) in mode 1, the u32[256] array in modes 2 and 4.
int32_t KTHistogram(int32_t slot, const uint8_t *src, int32_t width, int32_t height, void *hist, int32_t size,
                    int32_t mode, uint64_t key);
// No capacity is passed, so the size of hist rests with the caller; an 8-bit pixel can name any of
// 256 counters. The bounds are bytes, so an upper bound of 256 would wrap to 0, where
// KTProjectRange takes its bounds as int32_t.
int32_t KTHistogramRange(const uint8_t *src, int32_t width, int32_t height, uint32_t *hist, uint8_t low,
                         uint8_t high);
// src and mask have the same type, so the compiler does not notice when they are swapped.
int32_t KTHistogramMasked(const uint8_t *src, const uint8_t *mask, uint8_t maskValue, int32_t width,
                          int32_t height, uint32_t *hist, uint32_t *counter);
int32_t KTHistogramCount(const uint8_t *src, int32_t width, int32_t height, uint32_t *hist, uint32_t *counter);
// The counts are signed here, while the histogram functions above fill uint32_t counters. The two
// types may alias, so a cast is enough, but a count above 2147483647 would be read as negative.
int32_t KTIterativeThreshold(const int32_t *hist, int32_t n);
int32_t KTRgbToHsi(uint8_t r, uint8_t g, uint8_t b, double *hue, double *saturation, double *intensity);

/* ---- Diagnostics -------------------------------------------------------------- */

// The path in dst (dstSize bytes); null, with dst emptied, when it does not
// fit. Name modes other than 1, 2, 4 and 8 leave dst unchanged.
char *KTDumpFileName(char *dst, size_t dstSize, int32_t mode, int32_t index, const char *name);
int32_t KTDumpImageNamed(const uint8_t *data, int32_t width, int32_t height, int32_t resolution, int32_t bpp,
                         int32_t nameMode, int32_t index, const char *name);
int32_t KTDumpImageRecord(const KTImage *image, int32_t nameMode, int32_t index, const char *name);
int32_t KTDumpImage(const uint8_t *data, int32_t width, int32_t height, int32_t resolution, int32_t bpp,
                    int32_t nameMode, int32_t index, const char *name);
KTDumpHook *KTSetDumpCallback(KTDumpHook hook);
KTDumpHook *KTSetDumpCallback2(KTDumpHook hook);
int32_t KTDrawProfileChart(const void *data, int32_t slot, int32_t width, int32_t height, int32_t sizeFlags,
                           int32_t xStep, int32_t yStep, int32_t gridFlags, uint8_t gridColour,
                           const int32_t *profile, int32_t profileLength, int32_t xStart, int32_t xEnd,
                           int32_t xFlags, int32_t yStart, int32_t yEnd, int32_t yFlags, const char *name);
// Has the same parameter list as KTDrawProfileChart, so a change to one signature has to be
// weighed for the other.
int32_t KTDrawProfileChartBig5(const void *data, int32_t slot, int32_t width, int32_t height, int32_t sizeFlags,
                               int32_t xStep, int32_t yStep, int32_t gridFlags, uint8_t gridColour,
                               const int32_t *profile, int32_t profileLength, int32_t xStart, int32_t xEnd,
                               int32_t xFlags, int32_t yStart, int32_t yEnd, int32_t yFlags, const char *name);
// The attribute names the fourth parameter as the format and the fifth as its first argument, so
// the compiler can check calls. Both numbers must be moved if a parameter is added before them.
int32_t KTAppendTextLine(const char *file, const char *tag, int32_t tagFlag, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t KTAppendText(const char *file, const char *tag, int32_t tagFlag, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// The printf attribute covers char formats only, so the wide versions go without it and a
// mismatched argument is not reported. In a wide format, %ls is the conversion for a wchar_t
// string.
int32_t KTAppendTextLineW(const char *file, const wchar_t *tag, int32_t tagFlag, const wchar_t *format, ...);
int32_t KTAppendTextW(const char *file, const wchar_t *tag, int32_t tagFlag, const wchar_t *format, ...);
int32_t KTStopwatch(int32_t flag, KTStopwatchRecord *record, int32_t mode, const char *path, const char *label);
int32_t KTDebugPlaceholder();
