/*
 * BPLib.h - private to the blank-page module: the records and operations
 * that only the module's own files (and its tests) use. The rest of the
 * library goes through blankpage.h.
 */
#pragma once

#include "blankpage/blankpage.h"

/* ---- Records and helpers of the module -------------------------------- */

// Content bounds of crop (row and column indices of the page).
struct BPBounds {
    int64_t istr, iend, jstr, jend;
};
extern BPBounds bpBounds;
// Milliseconds of the monotonic clock, and those since `start`, for the
// module's "Time= %ld ms" lines.
inline uint64_t bpNowMs() {
    uint64_t t = 0;
    GetTickCountMs(&t);
    return t;
}
inline long bpSinceMs(uint64_t start) {
    const uint64_t t = bpNowMs();
    return static_cast<long>(t >= start ? t - start : 0);
}
extern int32_t bpBackgroundValue;   // BackgroundColor's value, 255 = white backing
extern int64_t bpG4Size;            // DoG4Processing's value; read by nothing
extern double bpDefThreshold;       // base transition threshold of blank_page
extern int32_t bpGroundLevel;       // last find_ground result of color / gray
extern int32_t bpPageCounter2;      // page counters, +1 per call
extern int32_t bpPageCounter;
extern int32_t bpPageCounterIR;
// Window sizes of the older pipeline at a resolution.
struct BPOlderRefs {
    int no_check;
    int64_t h_ref, w_ref, area;
};
// Parameter set of a transition test.
struct BPTransitionParams {
    int32_t contrast, startLimit, darkLimit, back;
    double line, line2;
};
// Sensitivity set from the threshold (taken as 100 above 100).
struct BPSensitivity {
    int32_t MinWidth, Width10mm, DensityScale, ThresholdOfGradation, GradientDiffTH, EdgeDiffTH, MinDensity,
        MaxEdgePoints;
    int64_t AreaTH;
    double dpmm;
};
// Histogram peak state of the page histogram.
struct BPPeaks {
    int32_t NumOfPeak, FirstPeakLevel, FirstPeakNum, SecondPeakLevel, SecondPeakNum, ThirdPeakLevel, ThirdPeakNum;
    int32_t ValleyLevel, nMaxHistValue, nMaxHistIndex, BackgroundPeak, limit;
};
constexpr int kBPContinue = 100;   // a stage that did not decide
// Infrared plane of blank_page_IR: rows of `width` bytes.
struct BPInfrared {
    const uint8_t *image;
    int32_t width, height;
    bool noneCropped;
};
// State of one image analysis, handed from stage to stage.
struct BPAnalysis {
    const uint8_t *image;
    int32_t bytesPerLine, width, height, resolution, bits, scanMode;
    double threshold;
    NIDATA *pNi;
    const char *func;
    int32_t counter;
    const BPInfrared *ir;
    uint64_t startMs;
    BPSensitivity s;
    int32_t background;   // the normalised InImage.BackgroundColor
    int32_t scale, clusterDist, step;
    uint8_t *work;        // working image, W x H (H may shrink by the bottom trim)
    int32_t W, H;
    int64_t nSize, extreme;
    int32_t hist[256], top[256], bottom[256];
    int32_t darkBand, darkBandTop, topStop, bottomStop, isAfterGQ;
    BPPeaks pk;
    int32_t PaperLevel, BackLevel, extremes, frame;
    int32_t margin;
    int32_t *edges;       // 7001 records of 7: area, x, y
    int32_t *areas;       // 7001 records of 7: count, seed x, seed y, min x, min y, max x, max y
    uint8_t *edgeMap;
    uint64_t NumInfo;
    int32_t histPeakBin;
};
constexpr int32_t kBPRecords = 7001;
// Results of bpLevels besides decisions.
constexpr int kBPFill = 101, kBPNoFill = 102, kBPUncropped = 103;

/* ---- Entries ----------------------------------------------------------------- */

void ChangeThreshold(double value);
// Orderings kept beside the module for sort routines, and a constant 1.
int bpIsLess(int a, int b);
int bpOrderDescending(int a, int b);
int bpAlwaysOne();

/* ---- G4 size estimates (BPstatistics) ------------------------------------------ */

// Code bits of a w x h matrix of 0/1 values (1 black): line 0 by the first-line
// rules when `firstLine` is set (else not counted), every later line against
// the one above. With `stopRef` (an unsigned 32-bit value that need not be
// aligned, read again after every line), counting stops after a line (not
// the last) once bits / 8 + 187 exceeds it; *stopped tells whether it did.
// UINT64_MAX when memory runs out.
uint64_t bpG4CountMatrix(const int32_t *matrix, int32_t w, int32_t h, bool firstLine, const void *stopRef,
                         bool *stopped);
// Blank by the estimated G4 size against OutImage.RefBlankSize: 1 blank,
// 0 not blank, 2 out of memory. Mode 1: packed rows InImage.BytesPerLine
// apart (at least (w + 7) / 8); any other mode: w x h gray bytes.
int statistics2(const uint8_t *output, int64_t *w, int64_t *h, int resolution, uint16_t mode, const NIDATA *pNi);
// Blank by the G4 count of a block-cleaned copy against fixed limits of the
// page size: 1 blank, 0 not blank, 2 out of memory. Mode 1: a stream of w x h
// bits, 1 white; any other mode: w x h gray bytes.
int statistics(const uint8_t *output, int64_t *w, int64_t *h, int resolution, uint16_t mode);
// Changing elements of a gray row of w pixels, black below th, followed by
// three copies of w (out holds w + 3).
void bpGrayRowChanges(const uint8_t *row, int32_t w, int32_t th, int32_t *out);
// statistics2's level histogram of `bytes` gray bytes into hist[256] and its
// peak: the level from 31 to 254 that first reaches the highest count when
// the bytes are counted from the last one back; 0 when there is none.
int32_t bpLevelHistogram(const uint8_t *p, size_t bytes, int32_t *hist);
// AVX2 (BPstatistics_avx2.cpp): changing elements of the first pixels of a
// gray row, black below th (1 to 255), 32 at a time, appended at out[*n]
// with *prev the colour before them (white at the row's start); returns
// the pixels done, a multiple of 32 below w + 1. Only when qxCpuHas(AVX2).
int32_t bpGrayRowChangesAvx2(const uint8_t *row, int32_t w, uint8_t th, int32_t *out, size_t *n, bool *prev);
// TH_Bin of statistics2 from a 256-bin level histogram and its peak level P.
int32_t bpStatisticsThreshold(const int32_t *hist, int32_t peak);
// T.6 code bits of a binarised page given as row pointers (0/1 bytes, 1
// black), first line by the first-line rules; 1 when the total is below
// refBits, else 0 (also when memory runs out).
int DoG4Coding(const uint8_t *const *rows, int32_t w, int32_t h, uint64_t refBits);

/* ---- Content bounds (BPcrop) ---------------------------------------------------- */

// Narrows bpBounds to the content inside a dark backing (mode 8 gray, 24
// colour; other modes only widen degenerate bounds). 1, or 2 out of memory.
int crop(const uint8_t *input, uint64_t w, uint64_t h, int resolution, int16_t mode, uint64_t step1);
int crop2D(const uint8_t *const *input, uint64_t w, uint64_t h, int resolution, int16_t mode, uint64_t step1);

/* ---- Transition tests (BPtransition) -------------------------------------------- */

BPOlderRefs bpOlderRefs(uint16_t resolution);
BPTransitionParams bpColorParams(double gamma, int resolution, double threshold);
BPTransitionParams bpGrayParams(double gamma, int ground, uint8_t spread, int resolution, double threshold);
// Ground range [lo, up] of the quadrant searches for a ground level.
void bpGroundRange(int background, int32_t *lo, int32_t *up);
int round_half_up(double x);
int bpBitOf(uint8_t byte, int n);
int bpBitOf2(uint8_t byte, int n);
int find_ground(const uint8_t *vec, int64_t width, int64_t high, int16_t mode, int64_t *lines, uint8_t *spread);
int color(const uint8_t *vec, int64_t width, int64_t high, int resolution, int16_t mode, double user, double gamma,
          int no_check, int64_t h_ref, int64_t w_ref, int64_t area, double threshold);
int gray(const uint8_t *vec, int64_t width, int64_t high, int resolution, int16_t mode, double user, double gamma,
         int no_check, int64_t h_ref, int64_t w_ref, int64_t area, double threshold);
int ColorCountTransitionNumber(const uint8_t *vec, int64_t width, int64_t high, int background, uint8_t limit_point,
                               uint8_t color_point, int cordMode, int user_define, int no_check1, int back,
                               double line, int64_t h_ref, int64_t w_ref, int64_t area, int jump, int64_t istr,
                               int64_t iend, int64_t jstr, int64_t jend, int free);
int GrayCountTransitionNumber(const uint8_t *vec, int64_t width, int64_t high, int background, uint8_t limit_point,
                              uint8_t gray_point, int cordMode, int user_define, int no_check1, int back, double line,
                              int64_t h_ref, int64_t w_ref, int64_t area, int jump, int64_t istr, int64_t iend,
                              int64_t jstr, int64_t jend, int free);

/* ---- Stages of the image analysis, shared with the tests (BPanalysis) ----------- */

BPSensitivity bpSensitivity(double threshold, int32_t xres, int32_t resolution, int32_t width, int32_t height);
// The peak search on h (modified in place): the black and white bins
// capped, spikes flattened, two smoothing passes, then the peaks, the valley
// and the running maximum, and the two end bins; `irRules` takes the infrared
// pipeline's peak rules.
void bpFindPeaks(int32_t *h, BPPeaks &pk, bool irRules);
// The three-peak merge (background byte 0 or 255).
void bpMergePeaks(BPPeaks &pk, int32_t background);
// Infrared threshold L of an infrared working image's histogram over n pixels.
int32_t bpIRThreshold(const int32_t *hist, int64_t n);
// Scale of the working image.
int32_t bpScale(int32_t width, int32_t height, int32_t resolution);
// Decision of an extreme-level page by its edge points: 1 blank, 0 not.
int bpExtremeDecision(double threshold, uint64_t numInfo);
// Margin of the edge-point scan.
int32_t bpMargin(const uint8_t *work, int32_t W, int32_t H, int32_t numOfPeak, int32_t firstPeakLevel,
                 int32_t background);

/* ---- Shared by the pipelines (module use only) ------------------------------------ */

// Blank-page input dump: when the debug level word is not 0, the page is
// dumped as "BPInput_blank_<counter>.tif" with image dumps forced on for
// that one dump, and the old level word is put back.
void bpBlankInputDump(const uint8_t *image, int32_t width, int32_t height, int32_t bytesPerLine, int32_t bits,
                      int32_t resolution, int32_t counter);
// Gray copy (luma) of a 32-bit page in the order of scanMode (16 A R G B,
// otherwise R G B A); null when memory runs out. Released with FreeVectorU8.
uint8_t *bpGray32(const uint8_t *image, int32_t width, int32_t height, int32_t scanMode);
// Small-page test: blank when the minority of pixels (1 for a set bit, a
// gray value or an RGB mean above 128) has at most rthreshold members.
// 1 blank, 0 not blank, 2 out of memory, 3 another depth.
int bpSmallPageTest(const char *func, const uint8_t *image, int64_t bytesPerLine, int64_t width, int64_t height,
                    int32_t bits, int32_t scanMode, uint64_t rthreshold, int32_t resolution, int32_t counter);
uint64_t bpSmallThreshold(double threshold, int64_t width, int64_t height);
// The reference-size test of blank_page2 and blank_page_IR.
int bpReferenceSizeTest(const char *func, const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height,
                        int32_t resolution, int32_t bits, double threshold, NIDATA *pNi, int32_t counter);
// The image-analysis test (blank_page2, or blank_page_IR with `ir`).
int bpImageAnalysis(const char *func, const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height,
                    int32_t resolution, int32_t bits, double threshold, NIDATA *pNi, int32_t counter,
                    const BPInfrared *ir);
// Stages; each returns a result or kBPContinue.
int bpLevels(BPAnalysis &a);          // peaks, trim, class test; sets a.fill choice through the result
// Edge points of row y (1 to H - 2) of a W-wide working image, pixels x0 to
// x1 - 1 (x0 >= 1, x1 <= W - 1): bit x - x0 of the masks (32 pixels a
// word). A page that is not extreme marks its edge points in `first`; an
// extreme one marks the pixels that differ by more than T from the right
// neighbour in `first`, from the one below in `second`. The scalar
// reference starts at `from` (a pixel of the row) and keeps the bits below
// it in from's word; the AVX2 kernel does whole words from x0, and the
// last one as a block that overlaps the one before, and returns where it
// stopped (only when qxCpuHas(AVX2)); the dispatcher uses the kernel when
// `vectors` (the caller's qxCpuHas(AVX2)), then the reference.
void bpEdgeRowMasks(const uint8_t *work, int32_t W, int32_t y, int32_t x0, int32_t x1, int32_t T, bool extremes,
                    uint32_t *first, uint32_t *second, bool vectors);
void bpEdgeRowMasksScalar(const uint8_t *work, int32_t W, int32_t y, int32_t x0, int32_t from, int32_t x1, int32_t T,
                          bool extremes, uint32_t *first, uint32_t *second);
int32_t bpEdgeRowMasksAvx2(const uint8_t *work, int32_t W, int32_t y, int32_t x0, int32_t x1, int32_t T, bool extremes,
                           uint32_t *first, uint32_t *second);
int bpFillBackground(BPAnalysis &a);  // background fill
int bpEdgePoints(BPAnalysis &a);      // margin already set; edge points, symmetry, extreme decision
int bpDarkPage(BPAnalysis &a);        // level map of dark pages
int bpInfoAreas(BPAnalysis &a);       // info areas and the final decision
void bpClosingLines(const BPAnalysis &a, int result);
int bpBlankExit(const BPAnalysis &a);  // blank-page input dump, then 1
