/*
 * CDLib.h - private to the colour dropout and tone module: the records and
 * operations that only the module's own files (and its tests) use. The rest
 * of the library goes through colordrop.h.
 */
#pragma once

#include "colordrop/colordrop.h"

/* ---- Records and helpers of the module -------------------------------- */

struct hsvRange {
    uint16_t wHueStart;
    uint16_t wHueEnd;
    uint8_t bySatStart;
    uint8_t bySatEnd;
    uint8_t byValueStart;
    uint8_t byValueEnd;
};
// Drop-threshold mapping of automatic dropout: internal threshold 0..15 and
// the dynamic level, with the DropThreshold byte as it ends.
struct ACDThreshold {
    int32_t internal;
    int32_t dynamicLevel;
    uint8_t dropThreshold;
};
// Analysis-image reduction of automatic dropout: factor, width and height.
struct ACDScale {
    int32_t k, sW, sH;
};
// Background colour coordinates of the channel levels.
struct ACDBackground {
    int32_t R, G, B, C1, C2;
    double slope;
};
// Photo-gray stages.
struct PGSizes {
    int64_t times;
    uint64_t newW, newH;
    int32_t resolutionOption;
    int32_t displacement;
};
struct PGImage {
    uint8_t **Data2;        // row pointers (AllocMatrixU8)
    uint16_t BitsPerPixel;  // 8 or 24
    uint64_t Width;
    uint64_t Height;
};
// Bytes per pixel (3 or 4), offset of the first colour byte (1 for ARGB) and
// row stride (InImage.BytesPerLine, or the packed row when it is shorter) of
// the source that pNi describes.
struct CDLayout {
    size_t bpp;
    size_t off;
    size_t stride;
};
inline CDLayout cdColorLayout(const NIDATA *pNi) {
    const int mode = pNi->InImage.ScanMode & 0x7F;
    CDLayout l{};
    l.bpp = pNi->InImage.BitsPerPixel == 24 ? 3 : 4;
    l.off = (l.bpp == 4 && (mode & QX_MODE_ARGB)) ? 1 : 0;
    const size_t packed = l.bpp * pNi->InImage.Pixel;
    l.stride = pNi->InImage.BytesPerLine >= packed ? pNi->InImage.BytesPerLine : packed;
    return l;
}

/* ---- Module settings ----------------------------------------------------- */

int32_t cdModelVariant();

/* ---- Entries ------------------------------------------------------------- */

void SetCrop(int32_t set);

/* ---- Stages (module sources and tests) ----------------------------------- */

// Single-colour workers (gray: Pixel bytes per row; 1-bit: BW.BytesPerLine).
int64_t DropOutGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t KeepOnGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t DropOutBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t KeepOnBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
// Degree HSV of the single-colour workers: hue 0..360, S and V 0..100.
void RgbToHsvDegree(int r, int g, int b, int *h, int *s, int *v);
void RgbToHsv1536(uint8_t r, uint8_t g, uint8_t b, uint32_t *pHue, uint32_t *pSat, uint32_t *pValue);
void MakeHsvRange(uint8_t r, uint8_t g, uint8_t b, uint8_t tolerance, hsvRange *pRange);
bool InHsvRange(const hsvRange &range, uint32_t h, uint32_t s, uint32_t v);
int64_t MultiDropOutGray(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, const DROPCOLOR *pDropColor);
int64_t MultiDropOutBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, const DROPCOLOR *pDropColor);
// HSV of automatic colour detection (hue degrees, S and V percent).
int32_t RgbToHsvPercent(int r, int g, int b, int *pHue, int *pSat, int *pValue);
void ColorStatistics(const uint8_t *pSrc, uint16_t *pHsv, const NIDATA *pNi, int32_t *pH, int32_t *pA, int32_t *pB,
                     int32_t bytesPerPixel);
// Colour drop by detected colours (16-byte colour records, R G B first).
int32_t DoDropColor(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, int32_t colorFilter,
                    const uint8_t *mask, int32_t maskValue, uint8_t *colors, int32_t colorCount, int32_t bgR,
                    int32_t bgG, int32_t bgB, int32_t keepR, int32_t keepG, int32_t keepB, int32_t darken,
                    uint8_t **ppDst, int64_t reserved1, int64_t reserved2, NIDATA *pNi, int64_t *pStatus);
// The two gray drops of one page (colour lists 0 and 1, the same paper, keep
// colour, mask and darkening as DoDropColor) merged as
// AutoColorDropout_MergeGray merges them, into dst, in one histogram pass and
// one output pass. It writes the record and the log as the two DoDropColor
// calls would; false, with nothing written, when it does not apply (not gray
// output of the plain ramp, debug image dumps on, an argument DoDropColor
// refuses or a list without a plane): the caller then makes the two drops.
bool DoDropColorPair(const uint8_t *src, int32_t width, int32_t height, int32_t colorFilter, const uint8_t *mask,
                     int32_t maskValue, const uint8_t *colors0, int32_t count0, const uint8_t *colors1, int32_t count1,
                     int32_t bgR, int32_t bgG, int32_t bgB, int32_t keepR, int32_t keepG, int32_t keepB,
                     int32_t darken, uint8_t *dst, NIDATA *pNi);
// Automatic dropout helpers.
int32_t AutoColorDropout_Color2Gray(uint8_t *dst, const uint8_t *src, int32_t wR, int32_t wG, int32_t wB,
                                    NIDATA *pNi);
int32_t AutoColorDropout_SimpleCrop(const uint8_t *img, int32_t width, int32_t height, uint16_t res, int32_t *pLeft,
                                    int32_t *pRight, const NIDATA *pNi, int64_t *pStatus);
int32_t AutoColorDropout_SimpleCropGray(const uint8_t *img, int32_t width, int32_t height, uint16_t res,
                                        int32_t *pLeft, int32_t *pRight);
int32_t AutoColorDropout_MergeGray(const uint8_t *a, int32_t width, int32_t height, const uint8_t *b, uint8_t **ppOut,
                                   int64_t *pStatus);
ACDThreshold acdMapDropThreshold(uint8_t t, int32_t nMode);
ACDScale acdAnalysisScale(int32_t width, int32_t height);
ACDBackground acdBackground(int32_t r, int32_t g, int32_t b);
// Stretch of the fallback without a droppable colour: T = the largest paper
// level - 20, gain 255 / T in 1/1024; values above T white.
int32_t acdStretchGain(int32_t T);
uint8_t acdStretch(int32_t v, int32_t T, int32_t gain);
// Binarisation threshold of the reduced infrared plane.
int32_t acdIRThreshold(const uint32_t hist[256]);
PGSizes pgSizes(uint64_t width, uint64_t height);
void ReduceEnlarge(const uint8_t *input, uint8_t *copy, uint64_t width, uint64_t height, uint64_t newW, uint64_t newH,
                   int64_t times);
void ShrinkingOri(const uint8_t *input, uint8_t *output, int32_t bits, uint64_t width, uint64_t height,
                  uint64_t *outH, uint64_t *outW, uint64_t rowStep, uint64_t colStep, int32_t reserve);
void Zooming(const PGImage *in, PGImage *out, uint64_t x, uint64_t y, int32_t reserve);
void Shrinking(const PGImage *in, PGImage *out, uint64_t x, uint64_t y, int32_t reserve);
void CheckEdge(const uint8_t *image, uint64_t h, uint64_t w, uint64_t *top, uint64_t *down, uint64_t *left,
               uint64_t *right, uint8_t *mainColor, uint8_t *markedColor);
int64_t CheckWord(const uint8_t *image, uint64_t w, uint64_t h, uint64_t insertH, uint8_t topHighlight,
                  int32_t option);
int32_t CutCorner(const uint8_t *image, uint64_t corners[4][2], uint64_t h, uint64_t w);
int32_t CutCornerBlack(const uint8_t *image, uint64_t corners[4][2], uint64_t h, uint64_t w);
void Initial(uint8_t *table, uint64_t *nr, uint8_t *input, uint64_t w, uint64_t h, uint8_t *top, uint8_t *topHighlight,
             uint8_t *levelBeg, uint8_t *levelEnd, uint8_t *oriTopHigh, uint8_t *oriTop, uint64_t *insertH,
             int32_t option);
void FindMax(const uint64_t *nr, uint8_t *top, uint8_t *topHighlight);
void ScaleSum(const uint64_t *nr, int64_t *tmp, int64_t *tmp2);
uint64_t MarkOnIt(const uint64_t *nr, int32_t *markLow, int32_t *markTop, int32_t *whiteMark, uint8_t topHighlight,
                  uint8_t top);
void FinalColor(uint8_t *output, const uint8_t *input, const uint8_t *copy, const uint8_t *table, int64_t size,
                int64_t newSize, int32_t option);
void auto_level(uint64_t size, uint8_t *table, uint64_t *nr, uint8_t oriTop, uint8_t oriTopHigh, uint8_t top,
                uint8_t topHighlight, int32_t option, int32_t displacement);
void highlight_up(uint8_t *table, uint64_t *nr, uint8_t point, int8_t option);
