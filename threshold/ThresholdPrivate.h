/*
 * ThresholdPrivate.h - the stages of the dynamic threshold engine, visible to
 * the module's own sources and tests; nothing outside the module calls them
 * (the entries are in threshold/threshold.h).
 *
 * Block engine (DoScanEye): paper level of the page (GetMean), gray page and
 * thumbnail through an automatic gamma curve (Convert*Gamma), mark map of the
 * thumbnail's edges, block drivers (ScanEyeBlock*) that decide every pixel
 * with block kernels (ScanEyeKernel*) around marked cells, packing to 1 bit.
 *
 * Region-classifying engine (DoScanEye2): paper rectangle and background band
 * (DetectPaperEdge), padded gray page and reduced image (RegionAnalysis), edge
 * classes of the reduced image, background layers on a half-resolution map
 * (BackgroundSeparation), one threshold per connected area (component
 * thresholds, or FlatColor), and a final pass that decides every pixel from
 * its local mean, its region and its edge class.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "threshold/threshold.h"

namespace scaneye {

/* ---- Module state --------------------------------------------------------- */

// Background band of the last background detection, the dynamic level of the
// current run and its half and double. Zero when the library is loaded.
extern int32_t bkmin;
extern int32_t bkmax;
extern int32_t nLevel;
extern int32_t nHalfLevel;
extern int32_t nDoubleLevel;

// Every log line of the engine: "%d:[%s:%d]" with 0, the source name and the
// line, at level 1. The format carries the prefix itself.
#define QXTHLOG(fmt, ...) WriteDebugLog(1, "", "", fmt, 0, kLogSource, __LINE__, ##__VA_ARGS__)

// Spare cells before and after the thumbnail and mark map of the block engine
// (W x (H + 1) cells): the map window of the first and last cells reaches up
// to three cells beyond either end.
constexpr size_t kMapSpare = 8;

// The engines' input dump "dynamic_in.tif": Pixel x Line of the mode
// ScanMode names, in packed rows from pSrc. A page of fewer bits per pixel
// than its mode names is not dumped (its rows are shorter than the dump's);
// the caller has checked that BytesPerLine holds Pixel pixels of the page's
// depth, so the dump reads no byte the engine does not.
void DumpDynamicInput(const uint8_t *pSrc, const NIDATA &ni);

/* ---- Block kernels --------------------------------------------------------
 * Each kernel gets the gray page and the decision image at the top-left pixel
 * of its block, the thumbnail cell and the mark-map cell of the block, both
 * strides, a reserved word, and the five threshold bytes (left, right, up,
 * down, centre); the b x b forms take the block edge, the edge forms the edge
 * flag last. They store 0 (black) into the decision image where the gray page
 * is at or below the block's threshold, over the cross or square footprint
 * around the block. Result 0 when the neighbourhood test failed, else 1. */

#define SCANEYE_KERNEL_ARGS                                                                                    \
    const uint8_t *gray, uint8_t *dec, const uint8_t *thumb, const uint8_t *mark, uint64_t thumbStride,       \
        uint64_t pageStride, int64_t reserved, uint8_t *pL, uint8_t *pR, uint8_t *pU, uint8_t *pD, uint8_t *pC

int ScanEyeKernelLoose200dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelLoose200dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelDense200dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelDense200dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelStrong200dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelStrong200dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelLoose300dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelLoose300dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelDense300dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelDense300dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelStrong300dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelStrong300dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelLoose600dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelLoose600dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelDense600dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelDense600dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelStrong600dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelStrong600dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelLooseNdpi(SCANEYE_KERNEL_ARGS, int32_t b);
int ScanEyeKernelLooseNdpiEdge(SCANEYE_KERNEL_ARGS, int32_t b, int32_t edgeFlag);
int ScanEyeKernelDenseNdpi(SCANEYE_KERNEL_ARGS, int32_t b);
int ScanEyeKernelDenseNdpiEdge(SCANEYE_KERNEL_ARGS, int32_t b, int32_t edgeFlag);
int ScanEyeKernelStrongNdpi(SCANEYE_KERNEL_ARGS, int32_t b);
int ScanEyeKernelStrongNdpiEdge(SCANEYE_KERNEL_ARGS, int32_t b, int32_t edgeFlag);
// The 1:1 class (refinement on a 5 x 5 window; Loose and Dense write the 3 x 3
// square, Strong the 5-pixel cross).
int ScanEyeKernelLoose100dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelLoose100dpiEdge(SCANEYE_KERNEL_ARGS, int32_t edgeFlag);
int ScanEyeKernelDense100dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeKernelStrong100dpi(SCANEYE_KERNEL_ARGS);

// Iterative two-class threshold on the 6 x 6 window (lines and columns -2 to
// +3 of the block's top-left pixel) or the 5 x 5 window centred on the pixel,
// seeded with the cross mean of the thumbnail cell. 1 with the threshold in
// all five bytes, 0 when it gave up.
int ScanEyeRefine6x6(SCANEYE_KERNEL_ARGS);
int ScanEyeRefine5x5(SCANEYE_KERNEL_ARGS);

// 2x2 variant without the strong-centre step (always 0), and the plain cross
// mean kernel (always 1).
int ScanEyeKernelAny200dpi(SCANEYE_KERNEL_ARGS);
int ScanEyeCrossMean200dpi(SCANEYE_KERNEL_ARGS);

// Kernel level from a mark map of W x H cells: 30, 40 or 1 (also stored).
int32_t ScanEyeAutoLevel(const uint8_t *mark, int32_t *pResult, int32_t W, int32_t H);
// One more than the level below which more than 1 % of the w x h pixels lie.
void ScanEyeDarkLevel(const uint8_t *img, int32_t w, int32_t h, uint8_t *pResult);

// Footprint writers: crosses and squares of 1x1, 2x2, 3x3, 4x4 and b x b
// blocks around the block at gray / dec.
void ScanEyeCross1(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
void ScanEyeCross2(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
void ScanEyeCross3(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
void ScanEyeCross4(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD);
void ScanEyeCrossN(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                   const uint8_t *pU, const uint8_t *pD, const uint8_t *pC, int32_t b);
void ScanEyeSquare1(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
void ScanEyeSquare2(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
// Square3 and SquareN use the up threshold for every pixel.
void ScanEyeSquare3(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC);
void ScanEyeSquareN(const uint8_t *gray, uint8_t *dec, uint64_t pageStride, const uint8_t *pL, const uint8_t *pR,
                    const uint8_t *pU, const uint8_t *pD, const uint8_t *pC, int32_t b);

/* ---- Block drivers -------------------------------------------------------
 * Decide every pixel of the decision image (Pixel x Line, 255 on entry) from
 * the thumbnail and mark map (W x H cells with kMapSpare spare cells on both
 * sides), the gray page, the page threshold m and the kernel level. With a
 * DecisionFill the image need not be set on entry: the driver sets its rows
 * to 255 just ahead of the first step that touches them, while they are
 * still in cache, and all of them before it returns. Given a 1-bit output
 * as well (`bw`), it packs the rows that neither band decides as soon as the
 * middle pass can no longer reach them, again while they are in cache;
 * [packedFrom, packedTo) are then the packed rows, bits set from 127 up. */

struct DecisionFill {
    uint8_t *dec;
    int64_t pixel, line;
    int64_t done = 0;       // rows [0, done) are set
    uint8_t *bw = nullptr;  // rows of bwStride bytes
    int32_t bwStride = 0;
    uint8_t background = 0;  // Gray2BW's background byte
    int64_t packedFrom = 0, packedTo = 0;
    void upTo(int64_t y);
    // Packs rows from max(from, packedTo) up to `to` (from stays the same
    // for every call of one page).
    void packUpTo(int64_t from, int64_t to);
};

void ScanEyeBlock200dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill = nullptr);
void ScanEyeBlock300dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill = nullptr);
void ScanEyeBlock600dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill = nullptr);
void ScanEyeBlockNdpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                      int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t b,
                      int32_t flag, DecisionFill *fill = nullptr);
void ScanEyeBlock100dpi(const uint8_t *thumb, const uint8_t *mark, uint8_t *dec, const uint8_t *gray, int32_t W,
                        int32_t H, const NIDATA *pNi, uint8_t m, int32_t kernelLevel, int32_t reserved, int32_t flag,
                        DecisionFill *fill = nullptr);

/* ---- Gray page, thumbnail and automatic gamma ----------------------------
 * pGray receives Pixel x Line gray values, pThumb the (Pixel / f) x (Line / f)
 * block means; *pLevel holds the paper mean on entry and the dark level on
 * return. nShare is in hundredths of a per cent of the page's pixels. False
 * when the working row of block sums cannot be had. */

bool Convert200dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint);
bool Convert300dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint);
bool Convert600dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint);
bool ConvertNdpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                      uint32_t nShare, int32_t nFactor, int32_t faint);
bool Convert100dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint);

// Workers of the drivers: through the gamma curve of the mean, or plain
// colour to gray.
#define SCANEYE_WORKER_ARGS                                                                                    \
    uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint32_t nPixel, uint8_t mean,   \
        uint8_t *pLevel, uint32_t nShare
bool GammaGray200dpi(SCANEYE_WORKER_ARGS);
bool GammaGray300dpi(SCANEYE_WORKER_ARGS);
bool GammaGray600dpi(SCANEYE_WORKER_ARGS);
bool GammaGrayNdpi(SCANEYE_WORKER_ARGS, int32_t nFactor);
bool GammaGray100dpi(SCANEYE_WORKER_ARGS);
bool ColorGray200dpi(SCANEYE_WORKER_ARGS);
bool ColorGray300dpi(SCANEYE_WORKER_ARGS);
bool ColorGray600dpi(SCANEYE_WORKER_ARGS);
bool ColorGrayNdpi(SCANEYE_WORKER_ARGS, int32_t nFactor);
bool ColorGray100dpi(SCANEYE_WORKER_ARGS);

// True when the drivers would copy the page unchanged (8-bit, rows of Pixel
// bytes, no curve for this mean and faint flag): the caller may then pass the
// source itself as pGray, and the copy is skipped.
bool GrayPageIsSource(const NIDATA *pNi, uint8_t mean, int32_t faint);

// The 256-entry gamma table that maps the mean m to 165.
void BuildGammaTable(uint8_t mean, uint8_t table[256]);

/* ---- Background band, paper area and paper level -------------------------
 * rect is left, top, right, bottom in full-resolution pixels of the unpadded
 * page. S and E are the peak and peak-end lists of ten gray levels. */

void DetectBackgroundColor(const uint8_t *pSrc, const uint8_t *O, NIDATA *pNi, int64_t tw, int64_t th, int32_t f,
                           int32_t m);
void FindContentBounds(const uint8_t *O, uint8_t level, int64_t rect[4], int64_t W, int64_t H, int32_t f, int32_t m);
// Same as FindContentBounds, but returns at once for level 0.
void FindContentBoundsNonZero(const uint8_t *O, uint8_t level, int64_t rect[4], int64_t W, int64_t H, int32_t f,
                              int32_t m);
// pWork holds at least 2 x (W / 2f) x (H / 2f) bytes: the reduced gray image,
// then the paper map. 0, or ERR_NOTSUPPORT for a depth other than 8, 24, 32.
int64_t DetectPaperEdge(const uint8_t *pSrc, uint8_t *pWork, NIDATA *pNi, int64_t fallbackRight,
                        int64_t fallbackBottom, int32_t f, int64_t rect[4], int32_t m, int32_t S[10], int32_t E[10]);
// Mean gray level of the paper and the faint flag (almost no dark cells).
// 0, ERR_LOWMEMORY, or ERR_NOTSUPPORT for a depth other than 8, 24, 32.
int32_t GetMean(const uint8_t *pSrc, uint32_t Pixel, uint32_t Line, uint32_t BytesPerLine, uint8_t *pMean,
                uint8_t *pFaint, NIDATA *pNi);

/* ---- Histogram peak search ------------------------------------------------ */

// The three callers of the search and their acceptance rules.
enum class PeakRule { PaperArea, Channel, PaperHistogram };

// Cuts the 257-entry histogram H into at most maxPeaks peaks (S) with their
// ends (E), from the dark end up; 256 marks no further peak. Returns the
// number of peaks and, through pBest, the highest one.
int32_t HistogramPeakSearch(const uint32_t *H, uint32_t q, int32_t E0, int32_t maxPeaks, PeakRule rule, int32_t *S,
                            int32_t *E, int32_t *pBest);
// One attempt of the search from pos: 0 when pos has run past the histogram
// (S and E then 256), else 1 with the peak, its end and the valley level.
int32_t FindHistogramPeak(const uint32_t *H, int32_t *pS, int32_t *pE, int32_t *pV, int32_t pos, uint32_t thr,
                          uint32_t q);

/* ---- Region analysis ------------------------------------------------------ */

bool RegionAnalysis(uint8_t *pBuffer, const uint8_t *pSrc, uint8_t *pThumbnail, NIDATA *pNi, int32_t *S, int32_t *E,
                    int32_t nmax, uint8_t *pMean, int32_t m, const int64_t rect[4], int32_t f, uint32_t *pCount,
                    uint8_t *pAbsBlack);
bool ReduceImage2(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X);
bool ReduceImage3(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X);
bool ReduceImage4(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X);
// The same for any factor f of 1 or more (f x f block means).
bool ReduceImageN(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pReduced, int64_t Wp, int64_t H, int64_t W, int32_t m,
                  const NIDATA *pNi, int32_t channel, int64_t X, int32_t f);
// The factor-1 form: padded rows into pPage and the same rows into pCopy.
void PadImage(uint8_t *pPage, const uint8_t *pSrc, uint8_t *pCopy, int64_t H, int64_t W, int32_t m, const NIDATA *pNi,
              int32_t channel);
// Sum and histogram of the pixels of rows top..bottom (both included) and
// columns left..right-1 of an 8-bit image, leaving out the background band at
// the row ends; returns the count. The band is bkmin - 10 .. bkmax + 10 while
// there is one (bkmax not 0), else level - 10 .. level + 10.
uint32_t AreaMeanOutsideBand(const uint8_t *img, int64_t stride, int64_t left, int64_t top, int64_t right,
                             int64_t bottom, int32_t level, uint64_t *pSum, uint32_t hist[257]);
void PaperHistogramLevels(const uint32_t *Hist, uint32_t count, int32_t *S, int32_t *E, int32_t nmax, uint8_t *pMean,
                          const int64_t rect[4], uint8_t background, uint8_t *pAbsBlack);

/* ---- Region fill and region-map filters ----------------------------------- */

constexpr int32_t kFillDepthLimit = 2000;

// Statistics of one region, gathered by FloodFill4Stats.
struct FillStats {
    uint32_t count = 0, sum = 0, count2 = 0, sum2 = 0;
    uint32_t hist[256] = {};
    uint8_t smallest = 255;
};

// Seed of a fill that ran into the depth limit.
struct FillSeed {
    int64_t x, y;
};

// Seeds in the order the fills stored them, in one growing working block.
class FillSeedList {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    const FillSeed &operator[](size_t i) const { return block_.get<FillSeed>()[i]; }
    const FillSeed &back() const { return (*this)[count_ - 1]; }
    // Appends a seed; false (and nothing stored) when the list cannot grow.
    bool push_back(FillSeed s);
    // Empties the list and keeps its block: a page runs many fills, and a
    // block given back at each would be grown (and faulted in) again.
    void clear() { count_ = 0; }
    // Empties the list and gives its block back.
    void release() {
        block_.reset();
        count_ = 0;
    }

private:
    QXBlock block_;
    size_t count_ = 0;
};

// Fill state shared by both fills: depth counter, stop flag, seed list.
extern int32_t nFillDepth;
extern int32_t nFillStop;
extern FillSeedList FillSeeds;
// Clears the depth counter, the stop flag and the seed list (its block is
// kept until ReleaseFillState).
void ResetFillState();
// ResetFillState, and the seed list's block given back (at the end of a page).
void ReleaseFillState();

// Recolours the 4-connected cells holding oldValue from (x, y) inside
// [xmin, xmax) x [ymin, ymax) to newValue (map base, row stride).
int32_t FloodFill4(uint8_t *map, int64_t stride, int64_t x, int64_t y, int64_t xmin, int64_t ymin, int64_t xmax,
                   int64_t ymax, uint8_t newValue, uint8_t oldValue);
// Measures the area from (x, y): S the scratch (visited) map, C the
// background-level map, K the class map (all W x mapHeight, stride), edge the
// edge class map at the first cell (two pixels per cell, row stride
// classStride). Visited cells become 255 in S and fillValue in K.
int32_t FloodFill4Stats(uint8_t *S, const uint8_t *C, const uint8_t *edge, uint8_t *K, int64_t stride,
                        int64_t classStride, int64_t mapHeight, int64_t x, int64_t y, uint8_t fillValue, int64_t xmin,
                        int64_t ymin, int64_t xmax, int64_t ymax, FillStats &stats);

void SmoothLayerMap(uint8_t *M, uint8_t *O, int64_t W, int64_t H);
void PatternSmoothMap(uint8_t *M, uint8_t *O, int64_t W, int64_t H);
// Pattern smoothing of the sixteen interior cells of one row from linear
// index i of a map M of width W into O: the cells of 255 become 254 unless
// their neighbours form a kept pattern, cells of other values without a 255
// above, below, left or right stay, and the bits of the others (bit k for
// cell i + k) are returned for the cell rule of PatternSmoothMap
// (RegionFill.cpp), the scalar reference.
uint32_t PatternSmoothBlockSse2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i);
bool MarkEdgeNeighbours(uint8_t *M, uint8_t *O, int64_t W, int64_t H);
// The edge-neighbour codes of the n interior cells from linear index i of a
// class map M of width W into O (a copy of M): a cell of no edge class takes
// 128 >> k for the first of its neighbours left, right, up, down, up-left,
// up-right, down-left, down-right (k = 0 to 7) with an edge class.
// EdgeNeighbourCodes (RegionFill.cpp) is the scalar reference and the
// dispatcher of the AVX2 and SSE2 kernels (ThresholdKernels_avx2.cpp,
// ThresholdKernels_sse2.cpp), which return the count they did.
void EdgeNeighbourCodes(const uint8_t *M, uint8_t *O, int64_t W, int64_t i, int64_t n);
int64_t EdgeNeighbourCodesAvx2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i, int64_t n);
int64_t EdgeNeighbourCodesSse2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i, int64_t n);
void AbsorbIsolatedCells(uint8_t *M, uint8_t *O, int64_t W, int64_t H, int32_t limit);
void MergeOtherCells(uint8_t *M, uint8_t *O, const uint8_t *G, int64_t W, int64_t H, int32_t mode);
// Packs lines rows of width gray pixels of a padded image (stride width +
// 2 margin, first pixel at (margin, margin)) into 1-bit rows.
int32_t GraySubArea2BW(uint8_t *dst, const uint8_t *src, int64_t lines, int64_t width, int64_t outBytesPerLine,
                       uint8_t threshold, uint8_t backgroundColor, int32_t margin);
// The packing of GraySubArea2BW one row at a time, and its two log lines.
struct GrayRowPacker {
    uint8_t *dst = nullptr;
    int64_t outBytesPerLine = 0, bytes = 0;
    uint8_t threshold = 0;
    GrayRowPacker(uint8_t *d, int64_t width, int64_t outBPL, uint8_t thr)
        : dst(d), outBytesPerLine(outBPL), bytes(width >= 8 * outBPL ? outBPL : width >> 3), threshold(thr) {}
    void pack(int64_t y, const uint8_t *src) const;
};
void LogGraySubArea2BW(int64_t lines, int64_t width, int64_t outBytesPerLine, uint8_t threshold,
                       uint8_t backgroundColor);

/* ---- SSE2 kernels (ThresholdKernels_sse2.cpp) -----------------------------
 * Beside their scalar references, which do what is left: each returns the
 * count it did. Only when qxCpuHas(QXCpu::SSE2). */

// Column sums of n columns: + add[c] - sub[c] (either row may be null).
// SlideColumnSums (LocalMeanPass.cpp) is the scalar reference and the
// dispatcher: it lets the SSE2 kernel do what it can and finishes the row.
void SlideColumnSums(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n);
int64_t SlideColumnSumsSse2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n);
// The same sixteen columns at a time with AVX2 (ThresholdKernels_avx2.cpp),
// taken before the SSE2 kernel when qxCpuHas(QXCpu::AVX2).
int64_t SlideColumnSumsAvx2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n);
// Column sums started from one row: colSum[c] = row[c] for n columns.
// StartColumnSums (LocalMeanPass.cpp) is the scalar reference and the
// dispatcher, as SlideColumnSums.
void StartColumnSums(uint32_t *colSum, const uint8_t *row, int64_t n);
int64_t StartColumnSumsSse2(uint32_t *colSum, const uint8_t *row, int64_t n);
// Decision bytes of n pixels as two byte values: out[i] = d[i] >= 127 ? light
// : dark (out may be d). DecisionBytes (lThreshold.cpp) is the scalar
// reference and the dispatcher.
void DecisionBytes(const uint8_t *d, uint8_t *out, int64_t n, uint8_t light, uint8_t dark);
int64_t DecisionBytesSse2(const uint8_t *d, uint8_t *out, int64_t n, uint8_t light, uint8_t dark);
// Bytes of n pixels split at a cut: out[i] = d[i] >= cut ? light : dark (out
// may be d). CutBytes (LocalMeanPass.cpp) is the scalar reference and the
// dispatcher; DecisionBytesSse2 is CutBytesSse2 at the cut 127.
void CutBytes(const uint8_t *d, uint8_t *out, int64_t n, uint8_t cut, uint8_t light, uint8_t dark);
int64_t CutBytesSse2(const uint8_t *d, uint8_t *out, int64_t n, uint8_t cut, uint8_t light, uint8_t dark);
// Turns every black decision (below 128) of row cols [x0, x1) whose eight
// neighbours are all white into 255, in the order of x; row is a row of the
// decision image with rows of stride above and below it, and the neighbours
// of the ends continue in the linear layout. ClearLoneBlack (LocalMeanPass.cpp)
// is the scalar reference and the dispatcher; the kernel returns the count of
// columns from x0 it did.
void ClearLoneBlack(uint8_t *row, int64_t stride, int64_t x0, int64_t x1);
int64_t ClearLoneBlackSse2(uint8_t *row, int64_t stride, int64_t x0, int64_t x1);
// Window sums of n consecutive columns: w[j] = colSum[j + 1] + ... +
// colSum[j + B], in 32-bit arithmetic. WindowSums (LocalMeanPass.cpp) is
// the scalar reference and the dispatcher; it sets w[0], and the kernel
// returns the first j it left undone.
void WindowSums(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w);
// The same from the window sum w[0] given, for n >= 1.
void ContinueWindowSums(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w);
// Count of the reduced pixels at the start of [0, n) inside the paper with an
// edge class: region not 128 or 254, edge not kEdgeNone. EdgeRunLength
// (LocalMeanPass.cpp) is the scalar reference and the dispatcher; the kernel
// returns the count when it met the end of the run, else a multiple of 16.
int64_t EdgeRunLength(const uint8_t *region, const uint8_t *edge, int64_t n);
int64_t EdgeRunLengthSse2(const uint8_t *region, const uint8_t *edge, int64_t n);
int64_t WindowSumsSse2(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w);
// Length of the run of bytes lo <= p[i] <= hi at the start (InBandRun) or at
// the end (InBandRunBack) of p[0, n). The scalar references in
// RegionAnalysis.cpp dispatch; the kernels return a count of whole 16-byte
// steps inside the band.
int64_t InBandRun(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi);
int64_t InBandRunSse2(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi);
int64_t InBandRunBack(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi);
int64_t InBandRunBackSse2(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi);
// Mark map of the block engine's thumbnail T (W x H cells) for the level L,
// into M (zero on entry; cells are only ever or-ed into). BuildMarkMap
// (lThreshold.cpp) is the scalar reference and the dispatcher; the SSE2
// kernel marks the n cells from i on (one row's run) and returns the cells
// it did, a multiple of 16.
void BuildMarkMap(const uint8_t *T, uint8_t *M, int64_t W, int64_t H, int L);
int64_t MarkRunSse2(const uint8_t *T, uint8_t *M, int64_t i, int64_t n, int64_t W, int L);
// Adds the marked cells of a run of n mark-map cells to marked and those with
// a strong mark (0x44) to strong; returns the cells counted, a multiple of
// 16. ScanEyeAutoLevel (ScanEyeKernels.cpp) counts the rest.
int64_t CountMarksSse2(const uint8_t *row, int64_t n, uint64_t &marked, uint64_t &strong);
// The cross footprint of a block of b x b pixels (b 3 or 4) at g / d with
// the five thresholds, as DecideCross (ScanEyeKernels.cpp), the scalar
// reference and the dispatcher, writes it; false for any other b. For b 3
// the byte right of each up and down row is read and stored back as it was.
bool DecideCrossSse2(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int b, uint8_t up, uint8_t down, uint8_t left,
                     uint8_t centre, uint8_t right);
// (GrayRowPacker packs with core's PackGrayBitsSse2.)

/* ---- SSSE3 kernels (ThresholdKernels_ssse3.cpp), when qxCpuHas(SSSE3) ---- */

// Byte shuffle masks of the colour to gray kernels, per 16-byte vector (the
// SSSE3 kernel) or 128-bit lane (the AVX2 one). Channel: byte k is byte
// k * step + channel of the 48 or 64 source bytes, from the 16-byte part
// `part`, else -1. Weighted pairs: four pixels from byte `first`, `step`
// bytes apart, 16-bit lane 2j holding (p0, p1) of pixel j and 2j + 1 (p2, 0).
inline void GrayChannelBytes(int8_t (&m)[16], int step, int channel, int part) {
    for (int k = 0; k < 16; ++k) {
        const int at = k * step + channel - 16 * part;
        m[k] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
    }
}
inline void GrayPairBytes(int8_t (&m)[16], int step, int first) {
    for (int j = 0; j < 4; ++j) {
        const int at = first + j * step;
        m[4 * j] = static_cast<int8_t>(at);
        m[4 * j + 1] = static_cast<int8_t>(at + 1);
        m[4 * j + 2] = static_cast<int8_t>(at + 2);
        m[4 * j + 3] = -1;
    }
}

// Gray bytes of the first pixels of a row of 3- or 4-byte colour pixels (s at
// the first colour byte, readable bytes from s): (3 p0 + 6 p1 + p2) / 10 for
// filter 0, byte p(filter - 1) for 1 to 3. Returns the pixels done, a
// multiple of 16; the block engine's GrayOf is the scalar reference.
int64_t GrayRowSsse3(const uint8_t *s, uint8_t *g, int64_t n, int bytes, int64_t readable, int filter);
// The same gray bytes 32 pixels at a time with AVX2 (ThresholdKernels_avx2.cpp),
// taken before the SSSE3 kernel, which does what is left of the row, when
// qxCpuHas(QXCpu::AVX2). Returns the pixels done, a multiple of 32.
int64_t GrayRowAvx2(const uint8_t *s, uint8_t *g, int64_t n, int bytes, int64_t readable, int filter);
// The first cells of a thumbnail row of the block engine with AVX2, f 2 to 4:
// cell c is floor of the sum of colSums[c f .. c f + f - 1] over f * f, as the
// reference CloseThumbRowOf in ScanEyeGamma.cpp. Returns the cells done, a
// multiple of 8 (0 for other f); only the thumbnail bytes are written.
int64_t ThumbCellsAvx2(uint8_t *thumbRow, const uint32_t *colSums, int64_t W, int f);

/* ---- Edge maps and edge classes ------------------------------------------ */

constexpr uint8_t kEdgeStrong = 77;
constexpr uint8_t kEdgeWeak = 129;
constexpr uint8_t kEdgeNone = 254;

// Classes of n reduced pixels in place: e3 below T1 is weak edge (129) when
// e5 reaches T2, else none (254); from T1 on it is strong (77) unless the
// pixel is light (p >= 128) and e3 at most T1 + 4. EdgeClassRow
// (EdgeClasses.cpp) is the scalar reference and the dispatcher of the SSE2
// kernel, which returns the count it did.
void EdgeClassRow(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t n, uint8_t T1, uint8_t T2);
int64_t EdgeClassRowSse2(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t n, uint8_t T1, uint8_t T2);

// Column counts of edge flags (the low bit of a class) moved on by a row:
// col[x] gains row[x]'s flag and loses gone[x]'s, for n columns.
// EdgeColumnCounts (EdgeClasses.cpp) is the scalar reference and the
// dispatcher of the SSE2 kernel, which returns the count it did.
void EdgeColumnCounts(int *col, const uint8_t *row, const uint8_t *gone, int64_t n);
int64_t EdgeColumnCountsSse2(int *col, const uint8_t *row, const uint8_t *gone, int64_t n);

// 3x3 and 5x5 edge maps of the reduced image p (tw x th) over the rectangle
// rect (reduced coordinates, rows top..bottom, columns left..right-1), built
// in 16 bits in E3 and E5 (tw x th cells each, zero on entry) and normalised
// to 8 bits into e3 and e5 (tw x th bytes, 0 outside the rectangle), with
// their histograms and sums. e3 may lie over E3 and e5 over E5.
// The 16 bins past 255 of each histogram are the SSE2 kernel's spares (the
// zeros of each lane while it runs); they hold 0 between calls.
constexpr int kEdgeBins = 256 + 16;
struct EdgeStats {
    uint32_t h3[kEdgeBins] = {}, h5[kEdgeBins] = {};
    uint64_t s3 = 1, s5 = 1;
};
// The 3x3 gradients of the n reduced pixels from linear index i (rows of tw,
// one row and column readable around each): |Gy| and |Gx| in ay and ax, the
// pixel's own strength (|Gx| + |Gy| + the two centre differences) in base,
// and the sides the spreads go to (kStep3Right: Gx < 0, kStep3Down: Gy < 0)
// in sides. EdgeSteps3 (EdgeClasses.cpp) is the scalar reference and the
// dispatcher of the AVX2 kernel (16 pixels a step) and then the SSE2 one (8),
// which return the count they did.
constexpr int kStep3Right = 1, kStep3Down = 2;
void EdgeSteps3(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint16_t *base,
                uint8_t *sides);
int64_t EdgeSteps3Sse2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint16_t *base,
                       uint8_t *sides);
int64_t EdgeSteps3Avx2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint16_t *base,
                       uint8_t *sides);
// The 5x5 gradients of the n reduced pixels from linear index i (rows of tw,
// two rows and columns readable around each): |G5y| and |G5x| in ay and ax,
// and in cy and cx the cell each is added to, as a step code: 0 the pixel, 1
// the neighbour two away along the axis, 2 the diagonal two away, or-ed with
// the sides of the steps (kStep5Right, kStep5Down). EdgeSteps5
// (EdgeClasses.cpp) is the scalar reference and the dispatcher of the AVX2
// kernel (16 pixels a step) and then the SSE2 one (8), which return the count
// they did.
constexpr int kStep5Right = 4, kStep5Down = 8;
void EdgeSteps5(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint8_t *cy,
                uint8_t *cx);
int64_t EdgeSteps5Sse2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint8_t *cy,
                       uint8_t *cx);
int64_t EdgeSteps5Avx2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint8_t *cy,
                       uint8_t *cx);
// EdgeSteps3's outputs for one row of the rectangle.
struct EdgeStepRow {
    uint16_t *ay, *ax, *base;
    uint8_t *sides;
};
// The 3x3 map of n cells of a row of the rectangle, from the steps of the
// rows above (up), of this row (mid) and below (down); a row past the
// rectangle is given as zeros. Each row is readable one cell before and
// after, and mid.ax is 0 there. E[j] becomes mid.base[j] plus the spreads
// from cell j + 1 (leftwards) and from the cell below (upwards). Returns the
// largest value a cell held: its final value, or the spreads from cell j - 1
// (rightwards) and from the cell above (downwards) that came before its own
// strength replaced them. EdgeSpreads3 (EdgeClasses.cpp) is the scalar
// reference and the dispatcher of the AVX2 kernel (16 cells a step) and then
// the SSE2 one (8), which return the count they did and raise held to their
// largest value.
uint32_t EdgeSpreads3(const EdgeStepRow &up, const EdgeStepRow &mid, const EdgeStepRow &down, int64_t n, uint16_t *E);
int64_t EdgeSpreads3Sse2(const EdgeStepRow &up, const EdgeStepRow &mid, const EdgeStepRow &down, int64_t n, uint16_t *E,
                         uint32_t &held);
int64_t EdgeSpreads3Avx2(const EdgeStepRow &up, const EdgeStepRow &mid, const EdgeStepRow &down, int64_t n, uint16_t *E,
                         uint32_t &held);
// The largest of n 16-bit cells (0 for none). CellMax (EdgeClasses.cpp) is
// the scalar reference and the dispatcher of the SSE2 kernel, which returns
// the count it did and raises most to their largest.
uint32_t CellMax(const uint16_t *E, int64_t n);
int64_t CellMaxSse2(const uint16_t *E, int64_t n, uint32_t &most);
// The 16-bit 3x3 and 5x5 maps (both 0 on entry) of the rectangle rect
// (columns rect[0] to rect[2] - 1, rows rect[1] to rect[3]), normalised into
// e3 and e5 and counted in stats. False when no working memory is left.
bool BuildEdgeMaps(const uint8_t *p, int64_t tw, int64_t th, const int64_t rect[4], uint16_t *E3, uint16_t *E5,
                   uint8_t *e3, uint8_t *e5, EdgeStats &stats);
// The 8-bit levels of n cells of the 16-bit maps: e3[j] = E3[j] * 255 / d3
// and e5[j] = E5[j] * 255 / d5, rounded down (d3, d5 in [255, 65535], each
// cell at most its divisor), every level counted in its bin of stats.h3 /
// stats.h5 and added to stats.s3 / stats.s5. e3 may lie over E3 and e5 over
// E5 (byte j at or before cell j). EdgeLevels (EdgeClasses.cpp) is the scalar
// reference and the dispatcher of the SSE2 kernel, which returns the count it
// did.
void EdgeLevels(const uint16_t *E3, const uint16_t *E5, uint8_t *e3, uint8_t *e5, int64_t n, uint32_t d3, uint32_t d5,
                EdgeStats &stats);
int64_t EdgeLevelsSse2(const uint16_t *E3, const uint16_t *E5, uint8_t *e3, uint8_t *e5, int64_t n, uint32_t d3,
                       uint32_t d5, EdgeStats &stats);
// Threshold of an edge histogram: the 3x3 rule or the 5x5 rule.
uint8_t EdgeHistogramThreshold(uint32_t h[256], uint64_t sum, const int64_t rect[4], bool fiveByFive);
// Classes e3 in place (77 strong, 129 weak, 254 none) and removes isolated
// edge pixels.
bool ClassifyEdges(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t tw, const int64_t rect[4], uint8_t T1,
                   uint8_t T2);
// True for the simple method (logged).
bool ChooseProcessMethod(const int32_t E[10], uint8_t T33);

/* ---- Background separation, flat-colour regions, component thresholds ---- */

void BackgroundSeparation(uint8_t *C, uint8_t *K, const uint8_t *p, int64_t tw, const NIDATA *pNi, int32_t f,
                          const int32_t S[10], const int32_t E[10], int32_t m, uint8_t absBlack);
// The background levels of the leading cells of c[0, n) that are not 128:
// cell x from the 2x2 pixels at a + 2 x (rows tw apart), the mean of the
// darker pixel of each row, 129 for 128. Returns the count done (n or the
// first cell of 128). BackgroundLevels (BackgroundSeparation.cpp) is the
// scalar reference and the dispatcher of the SSE2 kernel, which stops at the
// first sixteen cells that hold a 128 and returns the count it did.
int64_t BackgroundLevels(uint8_t *c, const uint8_t *a, int64_t tw, int64_t n);
int64_t BackgroundLevelsSse2(uint8_t *c, const uint8_t *a, int64_t tw, int64_t n);
void FlatColor(uint8_t *K, uint8_t *S, uint8_t *pRegion, const uint8_t *edge, uint8_t bgc, int64_t left2,
               int64_t top2, int64_t right2, int64_t bottom2, int64_t tw, int64_t th, int32_t m, const int32_t E[10]);
// Labels the dark and background components of K (W2 x H2, C beside it) and
// writes one threshold per dark component into pRegion. false when the labels
// overflow their capacities or the working tables cannot be had (*pLowMemory
// then true); nothing is written into pRegion then.
bool ComponentThresholds(uint8_t *K, const uint8_t *C, uint8_t *scratch, uint8_t *pRegion, int64_t tw, int32_t m,
                         int64_t W2, int64_t H2, int64_t maxNumHist, int64_t blankCapacity,
                         bool *pLowMemory = nullptr);
// Threshold of one dark component from its histogram (cells, hole size and
// smallest class value m as given); the result before the final clamp when
// *pClamp is cleared.
int32_t ComponentThreshold(const uint32_t H[256], uint32_t cells, uint32_t holes, uint8_t smallest, bool *pClamp);

/* ---- Final local-mean pass ------------------------------------------------ */

// Receives one final row of the decision image (P0 bytes).
using DecisionRowSink = void (*)(void *context, int64_t y, const uint8_t *row);

struct LocalMeanPassArgs {
    const uint8_t *gray = nullptr;   // padded page, P x L
    int64_t P = 0, L = 0, P0 = 0, L0 = 0;
    int32_t m = 0, f = 1;
    int64_t left = 0, top = 0, right = 0, bottom = 0;   // unpadded pixels
    const uint8_t *region = nullptr;   // reduced, stride tw
    const uint8_t *edge = nullptr;     // reduced, stride tw
    int64_t tw = 0;
    int64_t loopLine = 1;              // rows per band
    uint8_t *out = nullptr;            // P0 x L0, unless the rows go to a sink
    DecisionRowSink sink = nullptr;    // hands every row on as it becomes final
    void *sinkContext = nullptr;
};

// The rows of the decision image that the pass holds: the whole image, or a
// window of rows (with the three rows before the current one) whose rows go
// to a sink once final.
struct DecisionRows {
    uint8_t *buf = nullptr;
    int64_t P0 = 0, cap = 0, first = 0;
    DecisionRowSink sink = nullptr;
    void *context = nullptr;
    uint8_t *row(int64_t y) const { return buf + (y - first) * P0; }
    void hold(int64_t y);
    void emit(int64_t y) const {
        if (sink) sink(context, y, row(y));
    }
};

// Threshold tables of the pass for the dynamic level: table[i] is
// (int)(slope * i) & 0xFF, the strong slope (299 - level) / 300 and the weak
// one (287 - level) / 300 in float.
void LocalMeanSlopes(int32_t level, float &strongSlope, float &weakSlope);
void BuildLocalMeanTables(int32_t level, uint8_t strong[256], uint8_t weak[256]);

// How the pixels of a run of edge pixels are decided: a pixel p with window
// sum w (of area pixels) is black when p < table[w / area], the table of its
// reduced pixel's edge class (strong for kEdgeStrong, else weak); otherwise
// white by its region value r: 255 where r is 255, else 129 when p reaches
// the cut (96 for r 127, else r) and 32 below it.
struct EdgeRunRule {
    const uint8_t *strong = nullptr, *weak = nullptr;
    int64_t f = 1;  // pixels per reduced pixel
    uint32_t area = 1;
    uint64_t inv = 0;                                 // 2^32 / area + 1: w * inv >> 32 is w / area
    bool rising = false;                              // both tables rise with the mean
    uint32_t sumStrong[256] = {}, sumWeak[256] = {};  // rising: least black sum by pixel value
    // The kernels decide in the mean domain from the slopes; vectors is false
    // where the tables are not those of the slopes in [0, 1] (or the sums
    // are too large for exact float quotients, or f exceeds 16).
    bool vectors = false;
    float slope[2] = {0, 0};                  // strong, weak
    alignas(16) uint8_t lanes[16][16] = {};   // lanes[phase][j] = (phase + j) / f
    uint8_t advance[16] = {}, next[16] = {};  // (phase + 16) / f and (phase + 16) % f
};
// A rule for the tables and their slopes (as LocalMeanSlopes gives them).
void BuildEdgeRunRule(EdgeRunRule &rule, const uint8_t strong[256], const uint8_t weak[256], float strongSlope,
                      float weakSlope, int64_t f, uint32_t area);
// Decides the pixels [x, to) of one row by the rule into o: g the row's gray
// values, w[i - x] the window sum of pixel i, region and edge the row's
// reduced values by pixel index i / f, with tw readable bytes. Pixels
// [to, limit) (limit >= to) have their window sums too and are decided
// later: the kernels may write anything there, and write nothing past limit.
// DecideEdgeRun (LocalMeanPass.cpp) is the scalar reference and the
// dispatcher of the kernels, which decide blocks of sixteen pixels from
// pixel i (w at its window sum), reading sixteen reduced bytes from
// (i + 16 b) / f for block b.
void DecideEdgeRun(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                   const uint8_t *edge, int64_t tw, int64_t x, int64_t to, int64_t limit, uint8_t *o);
void DecideEdgeBlocksAvx2(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                          const uint8_t *edge, int64_t i, int64_t blocks, uint8_t *o);
void DecideEdgeBlocksSsse3(const EdgeRunRule &rule, const uint8_t *g, const uint32_t *w, const uint8_t *region,
                           const uint8_t *edge, int64_t i, int64_t blocks, uint8_t *o);
// Column sums of the 2m padded rows below row y0 (unpadded) for one band.
void AroundPixelValue(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum);
// Decides the rows of one band from the running sums.
// winSum holds the window sums of a run of edge pixels (P0 entries).
void ProcessThresholdFast(const LocalMeanPassArgs &a, int64_t y0, int64_t rows, uint32_t *colSum, uint32_t *winSum,
                          const EdgeRunRule &rule, DecisionRows &d);
// The whole pass; false when its working rows cannot be allocated.
bool FinalLocalMeanPass(const LocalMeanPassArgs &a);

/* ---- Region-classifying working data -------------------------------------- */

// Window size, margin and reduction factor of a resolution.
struct ScanEye2Class {
    int32_t window, margin, factor;
};
ScanEye2Class ScanEye2ClassOf(uint32_t xres);

// Sizes and budget decisions of one DoScanEye2 page.
struct ScanEye2Layout {
    int64_t P0 = 0, L0 = 0, P = 0, L = 0, tw = 0, th = 0, T = 0, W2 = 0, H2 = 0, A2 = 0;
    uint64_t request = 0;     // bytes of the working budget
    uint64_t longBytes = 0;   // bytes of the running-sum area of the budget
    bool bandMode = false;    // running sums for a band of 2m + 21 lines
    int64_t maxNumHist = 0;   // histogram capacity; 0 switches the component analysis off
    bool tablesOff = false;   // the label tables did not fit
    int64_t loopLine = 1;     // rows per band of the final pass
};
// false when a size does not fit in 64 bits.
bool ScanEye2Plan(int64_t P0, int64_t L0, const ScanEye2Class &cls, ScanEye2Layout &lay);

}  // namespace scaneye

/* ---- Entries ------------------------------------------------------------ */

// The region-classifying variant (BW.Mode 10). Same buffers and record as
// DoScanEye; nFlag negative leaves every reduced pixel unclassified. Returns
// 0, ERR_NODATA (page smaller than the window of its class, QS_ILLEGALDATA),
// ERR_LOWMEMORY, ERR_PROCESSFAILED, ERR_BADVALUE for null pointers or bad
// sizes, or the failure of DetectPaperEdge (ERR_NOTSUPPORT for a depth other
// than 8, 24 and 32).
int64_t DoScanEye2(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, uint32_t nLines, int64_t *pStatus, int32_t nFlag);
