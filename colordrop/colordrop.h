/*
 * colordrop.h - what the rest of the library may call of colour dropout and
 * tone: the dropout and keep dispatchers, custom multi-colour dropout,
 * automatic colour dropout, the document and photo gray tone, automatic
 * colour detection and the MultiStream output list.
 *
 * The workers answer with the library's message codes (0 or an ERR_ value)
 * and write the status where their declaration says so. Pixel layouts: the
 * callers have checked that InImage.ScanMode (bit 7 cleared) and
 * InImage.BitsPerPixel agree (2 / 8, 4 / 24, 8 or 16 / 32); rows of the source
 * lie InImage.BytesPerLine bytes apart. Outputs are packed.
 *
 * Below the entries are the stages the module's own sources and tests use;
 * nothing outside the module calls them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Module settings ----------------------------------------------------- */

// The model-variant flag of the library, handed in by the API layer before a
// photo-gray or automatic-dropout run (it changes the photo-gray thresholds).
void cdSetModelVariant(int32_t variant);
int32_t cdModelVariant();

/* ---- Entries ------------------------------------------------------------- */

// Gray or 1-bit page of a colour page with one colour dropped (drop) or
// singled out (keep), into the caller's buffer pDst (Pixel x Line gray, or
// BW.BytesPerLine x Line 1-bit). Status always written.
int64_t DoAdvColorDrop(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus);
int64_t DoAdvColorKeep(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus);

// Up to three custom colours of the list dropped in one call into *ppDst.
int64_t DoAdvColorDrop_CustomMode(const uint8_t *pSrc, uint8_t **ppDst, CUSTOMCOLORSTRUCTURE *pCustomColorStructure,
                                  NIDATA *pNi, int64_t *pStatus);

// Automatic colour dropout (fast nMode 2, quality 0) into *ucppDesImg, which
// is allocated (AllocateMemory, zero-filled) when null.
int32_t AutoColorDropout_Main(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, const uint8_t *ucpIRImg,
                              int32_t lBytesPerLine, int32_t iW2, int32_t iH2, uint16_t usR, int32_t nColorFilter,
                              int32_t nMode, const uint8_t *ucpInputColor, uint8_t **ucppDesImg, uint32_t *plOutWidth,
                              uint32_t *plOutHeight, NIDATA *pNi, int64_t *pStatus);

// Document gray tone of a gray or colour page into dst (Pixel x Line).
// 0, ERR_LOWMEMORY, ERR_BADVALUE for missing buffers or an empty page.
int32_t GrayDocument(const uint8_t *src, uint8_t *dst, NIDATA *pNi, uint16_t percent, int32_t brightness,
                     int32_t contrast, uint16_t gamma, int32_t autoContrast);

// Photo-mode enhancement of a packed 8-bit page; output may equal input, and
// the input is rewritten with the mapped page. 0, 1 when memory runs out, 2
// for an empty page or missing buffers.
int32_t PhotoGray(uint8_t *output, uint8_t *input, uint64_t width, uint64_t height);
void SetCrop(int32_t set);

// The renderings AutoColor hands a page without colour to, given by its
// caller: the gray-quality and the threshold exports (GrayQuality and
// lThreshold, which code their own results).
struct AutoColorRenderers {
    int32_t (*gray)(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast,
                    int64_t *pStatus);
    int32_t (*threshold)(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
};

// Colour or not of a 24-bit page; renders a page without colour into *ppDst
// (through `render`'s gray or threshold, or Color2BW) as OutMode asks.
// Without renderers, as without an output buffer, it only decides.
int32_t AutoColor(const uint8_t *pSrc, uint8_t **ppDst, NIDATA *pNi, int32_t colorThreshold, int64_t *pStatus,
                  const AutoColorRenderers *render = nullptr);

// Replaces the MultiStream list by the images of one page; the status ends as
// the number of images queued, or a QS_ code.
int32_t MultiStreamProcess(const uint8_t *pSrc, void *unused, NIDATA *pNi, int64_t *pStatus);

// Hands out the first queued image whose kind shares a bit with
// OutImage.OutMode (OutMode 0: the head, and OutMode becomes its kind) into
// *pDes, grown with AllocateMemory. 0 with the status the number still
// waiting; ERR_BADVALUE / QS_BADSETTING when no such kind is queued;
// ERR_LOWMEMORY / QS_LOWMEMORY (the node stays); ERR_NODATA / QS_BADSETTING
// when nothing is queued.
int32_t msTakeOutputImage(unsigned char **pDes, NIDATA *pNi, int64_t *pStatus);
// True while the MultiStream list holds images.
bool msHasOutput();
// Releases the nodes of the MultiStream output list and clears its head.
void msFreeOutputList();

/* ---- Stages (module sources and tests) ----------------------------------- */

// Single-colour workers (gray: Pixel bytes per row; 1-bit: BW.BytesPerLine).
int64_t DropOutGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t KeepOnGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t DropOutBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);
int64_t KeepOnBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi);

// Degree HSV of the single-colour workers: hue 0..360, S and V 0..100.
void RgbToHsvDegree(int r, int g, int b, int *h, int *s, int *v);

struct hsvRange {
    uint16_t wHueStart;
    uint16_t wHueEnd;
    uint8_t bySatStart;
    uint8_t bySatEnd;
    uint8_t byValueStart;
    uint8_t byValueEnd;
};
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

// Automatic dropout helpers.
int32_t AutoColorDropout_Color2Gray(uint8_t *dst, const uint8_t *src, int32_t wR, int32_t wG, int32_t wB,
                                    NIDATA *pNi);
int32_t AutoColorDropout_SimpleCrop(const uint8_t *img, int32_t width, int32_t height, uint16_t res, int32_t *pLeft,
                                    int32_t *pRight, const NIDATA *pNi, int64_t *pStatus);
int32_t AutoColorDropout_SimpleCropGray(const uint8_t *img, int32_t width, int32_t height, uint16_t res,
                                        int32_t *pLeft, int32_t *pRight);
int32_t AutoColorDropout_MergeGray(const uint8_t *a, int32_t width, int32_t height, const uint8_t *b, uint8_t **ppOut,
                                   int64_t *pStatus);

// Drop-threshold mapping of automatic dropout: internal threshold 0..15 and
// the dynamic level, with the DropThreshold byte as it ends.
struct ACDThreshold {
    int32_t internal;
    int32_t dynamicLevel;
    uint8_t dropThreshold;
};
ACDThreshold acdMapDropThreshold(uint8_t t, int32_t nMode);

// Analysis-image reduction of automatic dropout: factor, width and height.
struct ACDScale {
    int32_t k, sW, sH;
};
ACDScale acdAnalysisScale(int32_t width, int32_t height);
// Background colour coordinates of the channel levels.
struct ACDBackground {
    int32_t R, G, B, C1, C2;
    double slope;
};
ACDBackground acdBackground(int32_t r, int32_t g, int32_t b);
// Stretch of the fallback without a droppable colour: T = the largest paper
// level - 20, gain 255 / T in 1/1024; values above T white.
int32_t acdStretchGain(int32_t T);
uint8_t acdStretch(int32_t v, int32_t T, int32_t gain);
// Binarisation threshold of the reduced infrared plane.
int32_t acdIRThreshold(const uint32_t hist[256]);

// Photo-gray stages.
struct PGSizes {
    int64_t times;
    uint64_t newW, newH;
    int32_t resolutionOption;
    int32_t displacement;
};
PGSizes pgSizes(uint64_t width, uint64_t height);
void ReduceEnlarge(const uint8_t *input, uint8_t *copy, uint64_t width, uint64_t height, uint64_t newW, uint64_t newH,
                   int64_t times);
void ShrinkingOri(const uint8_t *input, uint8_t *output, int32_t bits, uint64_t width, uint64_t height,
                  uint64_t *outH, uint64_t *outW, uint64_t rowStep, uint64_t colStep, int32_t reserve);
struct PGImage {
    uint8_t **Data2;        // row pointers (AllocMatrixU8)
    uint16_t BitsPerPixel;  // 8 or 24
    uint64_t Width;
    uint64_t Height;
};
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

/* ---- Pixel layout of a colour source ------------------------------------- */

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

// Colour page to packed gray (Pixel x Line) by OutImage.Gray.ColorFilter, rows
// of the source InImage.BytesPerLine apart; 8-bit sources are copied row by
// row. Writes OutImage.ImageWidth and ImageHeight. Color2Gray's result.
int32_t cdColor2Gray(uint8_t *dst, const uint8_t *src, NIDATA *pNi);
