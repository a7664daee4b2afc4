/*
 * COMImageProcess.h - the shared image routines of the core services that
 * the algorithm modules call: colour and bit-depth conversions, quarter and
 * half turns, the gray tone curve.
 *
 * All routines work on packed caller buffers without region offsets; the
 * callers cut out their region first. Gray is one byte per pixel (0 black,
 * 255 white), colour three bytes per pixel in the buffer's order, 1-bit rows
 * hold eight pixels per byte with the leftmost pixel in the top bit and a 1
 * bit for light pixels.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Colour and bit-depth conversions, rotation, tone curve ------------- */

// Colour filter codes of Color2Gray (OutImage.Gray.ColorFilter) and Color2BW:
// 0 weighted gray (3 b0 + 6 b1 + b2) / 10, 2 byte 1, 3 byte 2, else byte 0.
constexpr int32_t QXFILTER_WEIGHTED = 0;

// Angles of RotateImage, 1/128 degree.
constexpr int32_t QXANGLE_0 = 0;
constexpr int32_t QXANGLE_CCW90 = 11520;
constexpr int32_t QXANGLE_180 = 23040;
constexpr int32_t QXANGLE_CW90 = 34560;

// Colour page of InImage.Pixel x InImage.Line packed pixels to gray by
// OutImage.Gray.ColorFilter; 8-bit input is copied. Writes OutImage.ImageWidth
// and ImageHeight. 0, or ERR_BADVALUE / ERR_NOTSUPPORT for a missing buffer
// or a depth other than 8, 24 and 32.
int32_t Color2Gray(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi);

// Gray rows (inBytesPerLine pixels each) to 1-bit rows of outBytesPerLine
// bytes: a bit is 1 where the pixel is at least the threshold; the last,
// partial byte is filled with bits of the background, the rest of the row
// with the background byte. 0, or ERR_BADVALUE for bad buffers or sizes.
// Rows [packedFrom, packedTo) are left as they are: a caller that packed them
// with Gray2BWRow while their gray values were still in cache passes them
// here, so that the page keeps one log entry and one dump.
int32_t Gray2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                int32_t threshold, int32_t background, int32_t packedFrom = 0, int32_t packedTo = 0);
// One row of Gray2BW: `pixels` gray values to `outBytes` bytes (no checks,
// no log).
void Gray2BWRow(uint8_t *d, const uint8_t *s, int32_t pixels, int32_t outBytes, int32_t threshold, uint8_t background);

// As Gray2BW for rows of packed 3-byte pixels, each reduced by the filter.
int32_t Color2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                 int32_t threshold, int32_t background, int32_t filter);
// As Color2BW for rows of `pixels` pixels each, inBytesPerLine apart: the
// padding after a row's pixels, and after the last row's end, is not read
// (output bits past `pixels` are the background). ERR_BADVALUE also when a
// row of `pixels` does not fit in inBytesPerLine.
int32_t Color2BWRows(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t pixels, int32_t inBytesPerLine,
                     int32_t outBytesPerLine, int32_t threshold, int32_t background, int32_t filter);

// Turns a 1-, 8- or 24-bit image by a quarter turn (11520 counter-clockwise,
// 34560 clockwise), a half turn (23040) or not at all (0, a copy). With
// *ppDst == pSrc the result replaces the source; otherwise *ppDst gets a
// zero-filled AllocateMemory block (the block passed in is reused). Writes
// the output stride, width and height. 0 (also for other angles and depths,
// which change nothing), QS_LOWMEMORY, QS_ILLEGALDATA when an in-place 1-bit
// quarter turn does not fit the source block, ERR_BADVALUE for bad arguments.
int32_t RotateImage(uint8_t *pSrc, uint8_t **ppDst, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight,
                    int32_t angle);

// Turns a 32-bit image by the angles of RotateImage; *ppDst == pSrc turns
// in place, else *ppDst is grown with AllocateMemory. Output rows are
// packed. 0, ERR_BADVALUE for bad arguments or angles, ERR_LOWMEMORY, or
// ERR_ILLEGALINPUTBUFFER when an in-place turn does not fit the source rows.
int32_t RotateImage32(uint8_t *pSrc, uint8_t **ppDst, int32_t width, int32_t height, int32_t bytesPerLine,
                      int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight, int32_t angle);

// 256-entry gray tone table from brightness and contrast (percent, 100
// neutral), highlight and shadow input levels, gamma (100 = 1.0) and invert.
void BuildToneCurve(uint8_t *table, int32_t brightness, int32_t contrast, int32_t highlight, int32_t shadow,
                    uint16_t gamma, int32_t invert);

/* ---- Resampling --------------------------------------------------------- */

// Resampling methods of QXScaling.
constexpr int32_t QXSCALE_NEAREST_TRUNC = 1;   // nearest source sample, index truncated
constexpr int32_t QXSCALE_NEAREST_ROUND = 2;   // nearest source sample, index rounded
constexpr int32_t QXSCALE_BILINEAR = 3;        // bilinear, weights in 1/2048

// Resamples an 8-, 24- or 32-bit image (each axis shrunk or enlarged on its
// own). 32-bit input keeps 4-byte pixels when outMode equals inMode and
// becomes 3-byte pixels for outMode 4 (bytes 1..3 for ARGB, 0..2 otherwise).
// A null *ppDst gets a zero-filled AllocateMemory block of dstBytesPerLine x
// dstHeight. 0; QS_MODEUNSUPPORTED for another depth; QS_ILLEGALDATA for
// modes that do not fit, a missing buffer, sizes below 1 or strides shorter
// than a row; QS_LOWMEMORY (a block this call took is released and *ppDst
// reset to null). A method other than 1, 2 and 3 writes no pixel.
int32_t QXScaling(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, int32_t inMode,
                  uint8_t **ppDst, int32_t dstWidth, int32_t dstHeight, int32_t dstBytesPerLine, int32_t outMode,
                  int32_t bitsPerPixel, int32_t method);

/* ---- Binary 3x3 morphology and histogram smoothing ---------------------- */

// One-step 3x3 dilation and erosion of a byte map of 0 and 255 (rows of
// `width` bytes, dst addressed with the same width; edge pixels see only the
// neighbours inside the map). dst is first filled with objectValue over
// dstWidth x dstHeight bytes. Dilation grows the objectValue phase, erosion
// shrinks it; other values are copied. 0, ERR_NOTSUPPORT for an objectValue
// other than 0 and 255, ERR_BADVALUE for missing maps or negative sizes.
int32_t BinaryDilate3x3(const uint8_t *src, int32_t width, int32_t height, uint8_t *dst, int32_t dstWidth,
                        int32_t dstHeight, int32_t objectValue);
int32_t BinaryErode3x3(const uint8_t *src, int32_t width, int32_t height, uint8_t *dst, int32_t dstWidth,
                       int32_t dstHeight, int32_t objectValue);

// Five-tap (1 4 6 4 1) / 16 smoothing of 256 bins in place; the end bins use
// the taps that exist. Returns 0.
int32_t SmoothHistogram256(int32_t *hist);

/* ---- Common helpers: allocation, channel order, scaler, masked 3x3 ------ */

void *comAllocateMemoryInternal(void *block, size_t size);   // AllocateMemoryInternal, flags 0
void *comAllocateMemory(void *block, size_t size);           // AllocateMemory, flags 0

// Byte offsets of R, G, B and alpha in a pixel of 1, 3 or 4 channels for a
// channel-sequence code 0..5 (0 gray, 1 RGB, 2 RGBA, 3 BGR, 4 BGRA, 5 ARGB).
// 1, or -2 for a bad count, code or array.
int32_t comGetRGBChannelSequence(int32_t channels, int32_t sequence, int32_t positions[4]);

// Source index table of a scaler: `table` points after `guard` leading
// entries and has `guard` entries after its `count` entries, which repeat the
// first and the last index. Step numerator / denominator in `fractionBits`
// fixed point, or the whole source fitted when either is 0. 1 or -2.
int32_t comGetPosition(int32_t *table, int32_t denominator, int32_t numerator, int32_t count, int32_t sourceLength,
                       int32_t guard, int32_t fractionBits);

// Nearest-neighbour scaling of an 8-bit gray or colour image with a change
// of channel order: gray to gray (1 channel) or colour (3 or 4 channels, any
// sequence) to RGB (3 channels, sequence 0 or 1). The scale per axis is
// numerator / denominator (source / destination resolution), or the sizes
// when either is 0. 1, -2, -9.
int32_t comScaleRGB(const uint8_t *src, uint8_t *dst, int32_t depth, int32_t srcChannels, int32_t srcSequence,
                    int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, int32_t hNumerator,
                    int32_t vNumerator, int32_t dstChannels, int32_t dstSequence, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstBytesPerLine, int32_t hDenominator, int32_t vDenominator);

// Masked 3x3 gray morphology and smoothing of one-channel 8-bit images. A
// pixel is processed where its mask byte is non-zero; a null mask (or mask
// stride below 1) processes every pixel. src and dst may be the same
// buffer. 1, -2 for missing images or bad sizes, -9 without memory.
int32_t comErode3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                        int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine, int32_t iterations);
int32_t comDilate3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                         int32_t iterations);
int32_t comOpen3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                       int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine, int32_t iterations);
int32_t comClose3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                        int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine, int32_t iterations);
int32_t comGaussianFilter3x3_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width,
                                 int32_t height, int32_t srcBytesPerLine, int32_t dstBytesPerLine,
                                 int32_t maskBytesPerLine);
// Masked saturating difference dst = A > B ? A - B : 0 per channel.
int32_t comSub_M(const uint8_t *a, const uint8_t *b, const uint8_t *mask, uint8_t *dst, int32_t channels,
                 int32_t width, int32_t height, int32_t aBytesPerLine, int32_t bBytesPerLine, int32_t maskBytesPerLine,
                 int32_t dstBytesPerLine);

/* ---- Colour histogram analysis ------------------------------------------ */

// Paper colour of a colour page (rows of 3 x width bytes, R G B) over the
// columns xStart..xEnd-1: with useIR the most frequent level in 21..254 of
// each channel among pixels whose infrared byte (rows of width bytes) is not
// 255 (-10000 when none); without it, a level chosen among the two strongest
// peaks of each smoothed channel histogram, corrected for saturated spikes
// and dark results. Always writes the three results. Returns 0.
int32_t GetChannelHistogramWidths(const uint8_t *pixels, int32_t width, int32_t height, int32_t *outR,
                                  int32_t *outG, int32_t *outB, int32_t xStart, int32_t xEnd, const uint8_t *ir,
                                  int32_t useIR);

// Main peak of 256 counts and its right and left widths down to the noise
// floor total x 0.0027; outFlag 1 when the widths differ by at most 6. The
// right width is not written for a peak at 255, the left one not for a peak
// at 0 (the caller initialises both). Returns 0.
int32_t CheckHistogramPeakWidth(const int32_t *hist, int32_t total, int32_t *outFlag, int32_t *outRight,
                                int32_t *outLeft);

/* ---- Page copies for blank-page detection ------------------------------- */
// Coarse copies of a page: sampled gray images, colour reduced to gray
// ((19595 R + 38470 G + 7471 B) >> 16), 1-bit expanded to gray and 0/1
// matrices by a fixed or automatic threshold. Images are tightly packed
// unless a line length is given. Results come from AllocateMemory
// (zero-filled; matrices from AllocMatrixU8) and belong to the caller. Each
// returns 1, or 0 when memory runs out or a step is below 1 (the result
// pointer is then not written). The "scale" routines sample rows
// height-1-(R-1-r) x step and columns width-1-(C-1-c) x step, R = height /
// step and C = width / step: anchored at the last pixel.

// R x C gray image of the sampled pixels; its first byte then takes the
// value of its second.
int32_t BPScaleGray(const uint8_t *src, int32_t height, int32_t width, uint8_t **out, int32_t *outHeight,
                    int32_t *outWidth, int32_t step);
int32_t BPColor2Gray(const uint8_t *rgb, uint8_t **out, int32_t width, int32_t height);
int32_t BPColorScale2Gray(const uint8_t *rgb, uint8_t **out, int32_t width, int32_t height, int32_t *outWidth,
                          int32_t *outHeight, int32_t step);
// As BPColorScale2Gray for the layout InImage.ScanMode names: 4 RGB, 8 RGBA,
// 16 ARGB; any other mode returns ERR_NOTSUPPORT.
int32_t BPScale2Gray(const uint8_t *src, uint8_t **out, int32_t width, int32_t height, int32_t *outWidth,
                     int32_t *outHeight, int32_t step, const NIDATA *pNi);
// width x height gray: a set bit 0 and a clear bit 255 (Inverse: 255 and 0);
// pixels beyond bytesPerLine x 8 are 255 (Inverse: 0).
int32_t BPBW2Gray(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height);
int32_t BPBW2GrayInverse(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height);
// (height / step) x ((width rounded down to 8) / step) gray: the bit at row
// r x step, column c x step, set 255, clear 0.
int32_t BPBWScale2Gray(const uint8_t *src, uint8_t **out, int32_t width, int32_t height, int32_t bytesPerLine,
                       int32_t *outWidth, int32_t *outHeight, int32_t step);
// 0/1 matrices of (height / rowStep) rows and (width / colStep) columns,
// entry (r, c) from image row r x rowStep, column c x colStep. BW: the bit
// itself (rows of (width + 7) / 8 bytes; the second argument is not read).
// Gray and colour: 1 where the value (colour: (R + G + B) / 3) is above the
// threshold; a threshold of 0 takes the automatic one.
int32_t BPBW2Binary(const uint8_t *src, int32_t unused, uint8_t ***out, int32_t width, int32_t height,
                    uint16_t rowStep, uint16_t colStep);
int32_t BPGray2Binary(const uint8_t *gray, uint8_t ***out, int32_t width, int32_t height, uint8_t threshold,
                      uint16_t rowStep, uint16_t colStep);
int32_t BPColor2Binary(const uint8_t *rgb, uint8_t ***out, int32_t width, int32_t height, uint8_t threshold,
                       uint16_t rowStep, uint16_t colStep);
// First sparsely populated level (below 0.16 % of the samples) beyond the
// mean of the dominant quarter of the sampled histogram: upwards from a dark
// quarter, downwards otherwise. Steps below 1 are taken as 1.
int32_t BPGrayAutoThreshold(const uint8_t *gray, int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep);
int32_t BPColorAutoThreshold(const uint8_t *rgb, int32_t width, int32_t height, uint16_t rowStep, uint16_t colStep);

/* ---- Band lists to row pointers ------------------------------------------ */

// Row pointers (Image2D) of every line of every band, bands in order; the
// array comes from AllocateMemoryInternal and the caller releases it with
// FreeMemoryInternal (never the rows). Null for a bad list (no bands, a band
// without lines or address, fewer lines than totalLines).
uint8_t **ConvertMULTIBANDToImage2D(int32_t bandCount, const MULTIBANDIMAGE *bands, int32_t totalLines,
                                    int32_t bytesPerLine);
// Row pointers of the window (x, y, width, height) of the page: entry k
// points at pixel x of page line y + k. Null for a bad list, a depth other
// than 8, 24 and 32, or a window outside the page (past the line or the
// last band line).
uint8_t **ConvertMULTIBANDToImage2D_Offset(int32_t bandCount, const MULTIBANDIMAGE *bands, int32_t bitsPerPixel,
                                           uint16_t x, uint16_t y, int32_t width, int32_t height,
                                           int32_t bytesPerLine);

/* ---- Log upload client ------------------------------------------------------ */

// Keys of the product section ("Quenderlux") that configure the client.
constexpr const char QXKEY_UPLOAD_HOST[] = "LogUploadHost";          // default host name of the service
constexpr const char QXKEY_UPLOAD_ADDRESS[] = "LogUploadAddress";    // fall-back IPv4 address, dotted
constexpr const char QXKEY_UPLOAD_PORT[] = "LogUploadPort";          // default port (18080 when not set)
constexpr const char QXKEY_UPLOAD_TOKEN[] = "LogUploadToken";        // bearer token; never logged

// One HTTP/1.1 POST of pBody to "/debug/uploadlog?logtype=<szLog>&filename=
// <szFile>", to szIP:port when szIP is a dotted IPv4 address, else to the
// configured default host and port. The answer is only logged.
void Zentu_UploadData(const unsigned char *pBody, int32_t BodyLen, const char *szLog, const char *szFile,
                      const char *szIP, uint16_t port);
// Copies src keeping 0-9, A-Z, a-z, '-', '.', '_'; dst holds strlen(src) + 1.
void Zentu_SanitizeName(const char *src, char *dst);
// 4 and the address bytes for a dotted IPv4 text (parts 0..255, empty
// parts 0), else 0.
int32_t Zentu_ParseIPv4(const char *text, uint8_t out[4]);

/* ---- Common helpers: conversions, edges, region of interest ------------- */

// Colour (3 or 4 channels, sequence 0..5) to gray by (76 R + 150 G + 29 B +
// 128) >> 8, and gray to colour (the gray byte in R, G and B; alpha 255).
// Line lengths must hold a whole row. 1 or -2.
int32_t comConvertRGBtoGray(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, int32_t srcChannels,
                            int32_t srcSequence, int32_t srcBytesPerLine, int32_t dstBytesPerLine);
int32_t comConvertGraytoRGB(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, int32_t srcBytesPerLine,
                            int32_t dstChannels, int32_t dstSequence, int32_t dstBytesPerLine);
// For every interior pixel with a set mask byte (null mask: all), ORs
// bitValue into dst when |right - left column| or else |upper - lower row|
// of its 3x3 neighbourhood exceeds 3 x threshold. src and dst must differ.
// Images of at most two rows return 1 at once. 1 or -2.
int32_t cdcEdgeDetection_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                             int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                             int32_t threshold, uint8_t bitValue);
// The edge band of an image under a mask: closing (`iterations` steps) minus
// the 3x3 erosion of the closing, written to the masked pixels of dst and
// dumped as "QXCOM_GetROI_pEdge.tif". 1, -2, -9.
int32_t comGetROIFromEdge_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                              int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                              int32_t iterations);
// Frees a block of comAllocateMemoryInternal (null is allowed). Returns 1.
int32_t QXCOMFreeMemory(void *block);

/* ---- Page copies for blank-page detection: further variants ------------- */

// 1 when bit `bit` (0..7) of the low 8 bits of value is set, else 0.
int32_t BPBitTest(int32_t bit, int32_t value);
// As BPScaleGray for packed RGB pixels: an R x C image of 3-byte pixels on
// the same anchored grid (no first-pixel replacement).
int32_t BPScaleRGB(const uint8_t *rgb, int32_t height, int32_t width, uint8_t **out, int32_t *outHeight,
                   int32_t *outWidth, int32_t step);
// Every step-th pixel of every step-th row of a 1-bit image, from pixel (0,
// 0): (height / step) x (width / step) gray, set bit 0, clear bit 255,
// pixels beyond bytesPerLine x 8 are 255.
int32_t BPBW2GraySampled(const uint8_t *src, int32_t bytesPerLine, uint8_t **out, int32_t width, int32_t height,
                         int32_t *outWidth, int32_t *outHeight, int32_t step);

/* ---- Histogram and block tools ------------------------------------------ */
// Histograms are 256 signed 32-bit bins; rectangles are checked against the
// image and inclusive (left..right, top..bottom) unless a size is given.

// Adds the rectangle of an 8-bit image to hist and its pixel count to
// *pCount; *pPeakLow / *pPeakHigh the most frequent value in 0..128 and in
// 129..255 of hist (a later value wins a tie); a half without pixels takes
// the outermost local maximum (no bin within six bins on either side larger)
// on its side, -1 when there is none. 0 or ERR_BADVALUE.
int32_t RegionHistogram256(const uint8_t *img, int32_t width, int32_t height, int32_t bytesPerLine, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t *hist, int32_t *pCount,
                           int32_t *pPeakLow, int32_t *pPeakHigh);
// Copies rectHeight rows of rectWidth pixels from (left, top) into packed
// dst. 0 or ERR_BADVALUE.
int32_t CopyImageRect(const uint8_t *src, int32_t width, int32_t height, int32_t bytesPerLine, int32_t bytesPerPixel,
                      int32_t left, int32_t top, int32_t rectWidth, int32_t rectHeight, uint8_t *dst);
// Fills the rectangle of a 0/255 map with 128 in mode 8, otherwise with 255
// when it holds a 255 pixel and its 0 pixels are at most 3 % of its 0 and
// 255 pixels, else with 0; returns the fill value, or ERR_BADVALUE.
int32_t ClassifyBlock0255(uint8_t *map, int32_t width, int32_t height, int32_t bytesPerLine, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t mode);
// From `start` down to 0 the first bin below lowLevel and below 0.25 % of
// the total (*pLow, else 0), and up to 255 the first below highLevel and
// that share (*pHigh, else 255). 0 or ERR_BADVALUE.
int32_t FindHistogramRange256(const int32_t *hist, int32_t start, int32_t lowLevel, int32_t highLevel,
                              int32_t *pLow, int32_t *pHigh);
// dst += src bin by bin and *pDstCount += srcCount, saturating. 0 or ERR_BADVALUE.
int32_t AddHistogram256(int32_t *dst, int32_t *pDstCount, const int32_t *src, int32_t srcCount);
// Runs of bins above 0.37 % of the total: each run's highest bin is a peak
// (at most maxPeaks), the lowest bin between two runs the valley valleys[k]
// between peaks[k] and peaks[k + 1]. 0 or ERR_BADVALUE.
int32_t HistogramPeaksValleys256(const int32_t *hist, int32_t *peaks, int32_t *valleys, int32_t maxPeaks,
                                 int32_t *pPeakCount);
// The highest bin (the first of equal ones) and the nearest bins on either
// side at or below 0.37 % of the total (or the ends). 0, QS_NORESULT for an
// empty histogram, ERR_BADVALUE.
int32_t HistogramMainPeak256(const int32_t *hist, int32_t *pPeak, int32_t *pValleyLow, int32_t *pValleyHigh);
// Gray to gray of another size (bilinear, pixel centres aligned, weights in
// 1/1024, rounded) or of the same size (a copy), or to 1-bit of the same
// size (1 where the pixel is at least 128). 0, ERR_NOTSUPPORT for a 1-bit
// target of another size, ERR_BADVALUE.
int32_t ResizeGray(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, uint8_t *dst,
                   int32_t dstWidth, int32_t dstHeight, int32_t dstBytesPerLine, int32_t dstBits);
// A size ratio in thousandths (1000, 500, 333, 250, 200, 166, 666, 400, 750,
// 600, 800, 833) as numerator / block factor; returns the factor, or
// ERR_NOTSUPPORT for any other ratio.
int32_t ClassifySizeRatio(int32_t ratio, int32_t *pNumerator, int32_t *pFactor);
// For factors 3 to 6 and numerators below them: factor x factor entries that
// give each source pixel (sx, sy) of a block its output sample (sy m / n) m +
// (sx m / n). Null for other values.
const uint8_t *SizeRatioBlockTable(int32_t numerator, int32_t factor);
// For weights A and B of `count` entries (1..256), count x count tables of
// 256 entries each: tableA[i][j][v] = A[i] v 60, tableB[i][j][v] = B[j] v 60,
// tableAB[i][j][v] = A[i] B[j] v. 0, or ERR_BADVALUE (also when an entry
// would not fit 32 bits).
int32_t BuildWeightTables(const int32_t *weightsA, const int32_t *weightsB, int32_t count, int32_t *tableA,
                          int32_t *tableB, int32_t *tableAB);

/* ---- Vector kernels ------------------------------------------------------
 * Beside their scalar references, which do what is left: each returns the
 * count it did. Chosen through qxCpuHas; the tests compare both paths. */

// SSE2 (COMMorphology_sse2.cpp): out[i] = max (or min) of a[i], b[i], c[i].
size_t ExtremeOf3Sse2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, bool max);
// SSE2 (COMMorphology_sse2.cpp): one interior row of the bounded growth: the
// pixel b[i] equal to t becomes g when one of its eight neighbours (rows a,
// b, c at i - 1..i + 1) is g; out[i] = b[i] otherwise.
size_t GrowRowSse2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, uint8_t g,
                   uint8_t t);
// AVX2 (COMMorphology_avx2.cpp): ExtremeOf3Sse2 and GrowRowSse2 32 pixels a
// step.
size_t ExtremeOf3Avx2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, bool max);
size_t GrowRowAvx2(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n, uint8_t g, uint8_t t);
// AVX2 (COMImageProcess_avx2.cpp): PackGrayBitsSse2 32 pixels into four
// bytes a step (a multiple of four bytes written).
size_t PackGrayBitsAvx2(uint8_t *d, const uint8_t *s, size_t bytes, uint8_t threshold);
// SSE2 (COMImageProcess_sse2.cpp): gray to 1 bit, 16 pixels into two bytes at
// a time, 1 for v >= threshold, the first pixel in the top bit; returns the
// bytes written (even, at most `bytes`).
size_t PackGrayBitsSse2(uint8_t *d, const uint8_t *s, size_t bytes, uint8_t threshold);
// The first i in [i0, n) where p[i] is v, n when there is none: masks are
// searched this way for the pixels of one value. FindByte takes the SSE2
// form when it can; the scalar reference FindByteScalar passes eight other
// bytes a step.
size_t FindByte(const uint8_t *p, size_t i0, size_t n, uint8_t v);
size_t FindByteScalar(const uint8_t *p, size_t i0, size_t n, uint8_t v);
// SSE2 (COMImageProcess_sse2.cpp): FindByte sixteen bytes a step; returns the
// first i where p[i] is v, or the first index of the tail it left (fewer
// than sixteen bytes, none of them read).
size_t FindByteSse2(const uint8_t *p, size_t i0, size_t n, uint8_t v);
// Bit i set where p[i] is v, for the 64 bytes p[0] to p[63]: the scalar
// reference ByteBits64Scalar and its SSE2 form ByteBits64Sse2
// (COMImageProcess_sse2.cpp); ByteBitsForm gives the one to use (SSE2 when
// it can, so that qxCpuUseVectors(false) leaves the scalar one).
uint64_t ByteBits64Scalar(const uint8_t *p, uint8_t v);
uint64_t ByteBits64Sse2(const uint8_t *p, uint8_t v);
using ByteBitsFn = uint64_t (*)(const uint8_t *p, uint8_t v);
ByteBitsFn ByteBitsForm();
// Calls f(i) for each i in [0, n) where p[i] is v, in order: the pixels of
// one value in a mask row, 64 bytes to one search and each hit found from
// the bits, without a search per hit as FindByte takes. f may write p[i]
// but no byte after it.
template <typename F>
void ForEachByte(const uint8_t *p, size_t n, uint8_t v, F f) {
    const ByteBitsFn bits64 = ByteBitsForm();
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (uint64_t bits = bits64(p + i, v); bits != 0; bits &= bits - 1)
            f(i + static_cast<size_t>(std::countr_zero(bits)));
    for (; i < n; ++i)
        if (p[i] == v) f(i);
}
// SSE2 (QXScaling_sse2.cpp): v[i] = s0[i] gy + s1[i] fy (weights below 2^15).
size_t VerticalBlendSse2(uint32_t *v, const uint8_t *s0, const uint8_t *s1, uint32_t fy, uint32_t gy, size_t n);
// SSSE3 (QXScaling_ssse3.cpp): groups of four column values; group g reads
// the 16 bytes at s + base[g], shuffles out four (a, b) pairs by mask
// 16 g ... 16 g + 15 and writes h[4 g + v] = a (weight 2v) + b (weight 2v + 1)
// from weight 8 g ...; returns the values written (4 x groups).
size_t ColumnGroupsSsse3(uint32_t *h, const uint8_t *s, const int32_t *base, const uint8_t *mask,
                         const uint16_t *weight, size_t groups);
// AVX2 (QXScaling_avx2.cpp): the same, two groups a step; returns the
// values written (a multiple of 8), the SSSE3 kernel or the scalar loop
// doing the rest.
size_t ColumnGroupsAvx2(uint32_t *h, const uint8_t *s, const int32_t *base, const uint8_t *mask,
                        const uint16_t *weight, size_t groups);
// AVX2 (QXScaling_avx2.cpp): h[i] = s[off0[i]] (2048 - w[i]) + s[off1[i]] w[i]
// for the values i in [0, n) of a row whose groups do not fit a 16-byte
// load (a width shrunk more than about threefold), eight values a step by
// gathers; every off1[i] + 4 lies inside the row (the gathers read 4 bytes)
// and off0[i] <= off1[i]; returns the values written (n rounded down to 8).
size_t ColumnGatherAvx2(uint32_t *h, const uint8_t *s, const int32_t *off0, const int32_t *off1, const int32_t *w,
                        size_t n);
// AVX2 (QXScaling_avx2.cpp): the column values of the same groups of two
// source rows s0, s1 blended into d as RowBlendAvx2 does, without storing
// them; an even count of groups; returns the values written.
size_t BlendGroupsAvx2(uint8_t *d, const uint8_t *s0, const uint8_t *s1, const int32_t *base, const uint8_t *mask,
                       const uint16_t *weight, size_t groups, uint32_t fy);
// AVX2 (BPConvert_avx2.cpp): d[i] = (19595 r + 38470 g + 7471 b) >> 16 of
// the packed 3-byte pixels s, the luma of BPColor2Gray; returns the pixels
// done, a multiple of 8 that leaves the last ten pixels or more to the
// caller (the kernel reads 16 bytes at a time).
size_t LumaRowAvx2(uint8_t *d, const uint8_t *s, size_t n);
// AVX2 (QXScaling_avx2.cpp): d[i] = (h0[i] gy + h1[i] fy) >> 22 for column
// values below 2^20 and gy + fy = 2048.
size_t RowBlendAvx2(uint8_t *d, const uint32_t *h0, const uint32_t *h1, uint32_t fy, uint32_t gy, size_t n);


#if defined(__x86_64__) || defined(__i386__)
// 16 packed 3-byte pixels at a time to gray by selector (-1 weighted, 0..2
// one byte), for processors with SSSE3 (qxCpuHas); returns the pixels done,
// a multiple of 16. d and s must not overlap.
size_t ColorToGray24Ssse3(uint8_t *d, const uint8_t *s, size_t n, int sel);
#endif
