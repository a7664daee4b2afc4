/*
 * blankpage.h - blank-page detection: what the rest of the library may call,
 * and the stages that the module's own sources and tests share.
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
#include "quenderlux.h"

/* ---- Module values --------------------------------------------------------- */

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

/* ---- Transition tests (BPtransition) -------------------------------------------- */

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


/* ---- Stages of the image analysis, shared with the tests (BPanalysis) ----------- */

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

/* ---- Shared by the pipelines (module use only) ------------------------------------ */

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
