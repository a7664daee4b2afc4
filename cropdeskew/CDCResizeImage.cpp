/*
 * CDCResizeImage.cpp - reduction of strips to the 100-dpi analysis images.
 *
 * cdcGetResizeInfo plans the destination sizes; cdcResize (luminance),
 * cdcResizeRGB (three bytes R, G, B), cdcResizeChrominance (chrominance
 * magnitude after the white-balance steps) and the two-input resamplers
 * (cdcResizeFromTwoInputs with a base address, cdcResizeFromTwoInputs_2D
 * with row pointers), which sample the lines kept from the previous strip
 * followed by the current strip into up to three images at once, all share
 * one integer grid: unit steps when both scales are whole multiples of a
 * hundredth times 100, else 12 fraction bits. Destination pixel (i, j) reads
 * the source pair of columns (x, x+1) and lines (y, y+1) at the sampled
 * position, each column through the optional column map (bad columns
 * replaced by good neighbours). cdcConvertImageIntoIRImage makes an
 * infrared-like image (inverted luminance, coloured pixels cleared) for
 * scanners with a non-uniform black background.
 *
 * Sampled positions and map entries are clamped to the source, so a
 * destination larger than planned, or a map naming columns past the width,
 * never reads outside the source lines.
 */
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCResizeImage";

namespace {

struct Grid {
    int32_t shift = 0;
    int64_t stepX = 1, stepY = 1;
};

Grid MakeGrid(float fScaleX, float fScaleY) {
    Grid g;
    const int32_t px = static_cast<int32_t>(fScaleX * 100.0f), py = static_cast<int32_t>(fScaleY * 100.0f);
    const int64_t unit = (px % 100 == 0 && py % 100 == 0) ? 1 : 4096;
    g.shift = unit == 1 ? 0 : 12;
    g.stepX = static_cast<int64_t>(fScaleX * static_cast<float>(unit));
    g.stepY = static_cast<int64_t>(fScaleY * static_cast<float>(unit));
    return g;
}

int32_t PlanSize(int32_t src, float scale, int64_t step, int32_t shift) {
    const float q = static_cast<float>(src) / scale;
    if (!(q < 2147483647.0f)) return 0;
    int32_t n = static_cast<int32_t>(q);
    if (n >= 1 && ((step * (n - 1)) >> shift) >= src - 1) --n;
    return n;
}

// Luminance and chrominance of the engine's colour conversion (10 fraction
// bits, arithmetic shift).
inline int32_t Lum(const uint8_t *p, const int32_t *pos) {
    return (306 * p[pos[0]] + 601 * p[pos[1]] + 116 * p[pos[2]]) >> 10;
}
inline int32_t Cb(const uint8_t *p, const int32_t *pos) {
    return (-172 * p[pos[0]] - 338 * p[pos[1]] + 510 * p[pos[2]]) >> 10;
}
inline int32_t Cr(const uint8_t *p, const int32_t *pos) {
    return (512 * p[pos[0]] - 429 * p[pos[1]] - 82 * p[pos[2]]) >> 10;
}

// floor(sqrt(n)) for n < 182^2, 182 beyond.
struct SqrtTable {
    uint8_t v[33490];
    SqrtTable() {
        int r = 0;
        for (int n = 0; n < 33490; ++n) {
            while ((r + 1) * (r + 1) <= n && r < 182) ++r;
            v[n] = static_cast<uint8_t>(n >= 33124 ? 182 : r);
        }
    }
};
const SqrtTable kSqrt;

inline uint8_t MagnitudeOfSquare(int64_t n) { return n >= 33490 ? 182 : kSqrt.v[n]; }

inline uint8_t Magnitude(int32_t a, int32_t b) {
    return MagnitudeOfSquare(static_cast<int64_t>(a) * a + static_cast<int64_t>(b) * b);
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Source column of destination column i through the map, and its right
// neighbour (the last column at the edge).
struct ColumnPair {
    int32_t x0, x1;
};

bool BuildColumns(QXBlock &block, const uint16_t *pnPOIPos, const Grid &g, int32_t nSrcWidth, int32_t nDstWidth) {
    if (!block.take(qxMulSize(static_cast<size_t>(nDstWidth), sizeof(ColumnPair)))) return false;
    auto *cols = block.get<ColumnPair>();
    auto map = [&](int64_t x) -> int32_t {
        if (x > nSrcWidth - 1) x = nSrcWidth - 1;
        int32_t m = pnPOIPos ? pnPOIPos[x] : static_cast<int32_t>(x);
        return m > nSrcWidth - 1 ? nSrcWidth - 1 : m;
    };
    for (int32_t i = 0; i < nDstWidth; ++i) {
        const int64_t x = (static_cast<int64_t>(i) * g.stepX) >> g.shift;
        const int64_t xn = x + 1 < nSrcWidth ? x + 1 : nSrcWidth - 1;
        cols[i] = {map(x < nSrcWidth ? x : nSrcWidth - 1), map(x + 1 < nSrcWidth ? xn : nSrcWidth - 1)};
    }
    return true;
}

inline void LinePair(const Grid &g, int32_t j, int32_t nLines, int32_t &y0, int32_t &y1) {
    int64_t y = (static_cast<int64_t>(j) * g.stepY) >> g.shift;
    if (y > nLines - 1) y = nLines - 1;
    y0 = static_cast<int32_t>(y);
    y1 = y + 1 < nLines ? y0 + 1 : nLines - 1;
}

bool BadDestination(int32_t w, int32_t h, int32_t bpl, int32_t dpi, int32_t bytesPerPixel) {
    return w < 1 || h < 1 || bpl < 1 || dpi < 1 || bpl / bytesPerPixel < w;
}

// Common checks of the single-input resamplers; 1 when the call may go on.
int32_t CheckSingle(const char *func, const uint8_t *pSrc, const uint8_t *pDst, int32_t nBitsPerPixel,
                    int32_t nChannels, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcBytesPerLine,
                    int32_t nDstWidth, int32_t nDstHeight, int32_t nDstBytesPerLine, int32_t nTargetDpi,
                    int32_t dstBytesPerPixel, float fx, float fy) {
    if (BadDestination(nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, dstBytesPerPixel) || nSrcWidth < 1 ||
        nSrcHeight < 1 || nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nSrcBytesPerLine / nChannels < nSrcWidth || fx < 0.01f || fy < 0.01f) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (pSrc == nullptr || pDst == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters - Null pointers.\n");
        return -2;
    }
    return 1;
}

}  // namespace

int32_t cdcGetResizeInfo(int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcHeightAlt, int32_t nSrcPrevLines,
                         int32_t *pnDstWidth, int32_t *pnDstHeight, int32_t *pnDstHeightAlt, int32_t *pnDstPrevLines,
                         float fScaleX, float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    if (!(fScaleX >= 0.01f) || !(fScaleY >= 0.01f)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const Grid g = MakeGrid(fScaleX, fScaleY);
    const int32_t w = PlanSize(nSrcWidth, fScaleX, g.stepX, g.shift);
    const int32_t h = PlanSize(nSrcHeight, fScaleY, g.stepY, g.shift);
    const int32_t hAlt = nSrcHeightAlt == nSrcHeight ? h : PlanSize(nSrcHeightAlt, fScaleY, g.stepY, g.shift);
    const float kq = static_cast<float>(nSrcPrevLines) / fScaleY;
    int32_t k = kq < 2147483647.0f ? static_cast<int32_t>(kq) : 0;
    if (k >= 1) ++k;
    if (pnDstWidth) *pnDstWidth = w;
    if (pnDstHeight) *pnDstHeight = h;
    if (pnDstHeightAlt) *pnDstHeightAlt = hAlt;
    if (pnDstPrevLines) *pnDstPrevLines = k;
    if (w < 1 || h < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong output parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -7);
        return -7;
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t cdcResize(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t nBitsPerPixel,
                  int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nSrcHeight,
                  int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight, int32_t nDstBytesPerLine,
                  int32_t nTargetDpi, float fScaleX, float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t r = CheckSingle(__func__, pSrc, pDst, nBitsPerPixel, nChannels, nSrcWidth, nSrcHeight, nSrcBytesPerLine,
                            nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, 1, fScaleX, fScaleY);
    int32_t pos[4] = {0, 0, 0, 0};
    if (r == 1) r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    QXBlock colBlock;
    const Grid g = MakeGrid(fScaleX, fScaleY);
    if (r == 1 && !BuildColumns(colBlock, pnPOIPos, g, nSrcWidth, nDstWidth)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<size_t>(nDstWidth) * sizeof(ColumnPair)));
        r = -9;
    }
    if (r == 1) {
        const auto *cols = colBlock.get<ColumnPair>();
        const size_t bpl = static_cast<size_t>(nSrcBytesPerLine);
        for (int32_t j = 0; j < nDstHeight; ++j) {
            int32_t y0, y1;
            LinePair(g, j, nSrcHeight, y0, y1);
            const uint8_t *a = pSrc + static_cast<size_t>(y0) * bpl, *b = pSrc + static_cast<size_t>(y1) * bpl;
            uint8_t *d = pDst + static_cast<size_t>(j) * static_cast<size_t>(nDstBytesPerLine);
            if (nChannels == 1) {
                for (int32_t i = 0; i < nDstWidth; ++i)
                    d[i] = static_cast<uint8_t>((a[cols[i].x0] + a[cols[i].x1] + b[cols[i].x0] + b[cols[i].x1]) >> 2);
            } else {
                const size_t c = static_cast<size_t>(nChannels);
                for (int32_t i = 0; i < nDstWidth; ++i) {
                    const size_t o0 = cols[i].x0 * c, o1 = cols[i].x1 * c;
                    d[i] = static_cast<uint8_t>(
                        (Lum(a + o0, pos) + Lum(a + o1, pos) + Lum(b + o0, pos) + Lum(b + o1, pos)) >> 2);
                }
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcResizeRGB(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t nBitsPerPixel,
                     int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nSrcHeight,
                     int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight, int32_t nDstBytesPerLine,
                     int32_t nTargetDpi, float fScaleX, float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t r = CheckSingle(__func__, pSrc, pDst, nBitsPerPixel, nChannels, nSrcWidth, nSrcHeight, nSrcBytesPerLine,
                            nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, 3, fScaleX, fScaleY);
    int32_t pos[4] = {0, 0, 0, 0};
    if (r == 1) r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    QXBlock colBlock;
    const Grid g = MakeGrid(fScaleX, fScaleY);
    if (r == 1 && !BuildColumns(colBlock, pnPOIPos, g, nSrcWidth, nDstWidth)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<size_t>(nDstWidth) * sizeof(ColumnPair)));
        r = -9;
    }
    if (r == 1) {
        const auto *cols = colBlock.get<ColumnPair>();
        const size_t bpl = static_cast<size_t>(nSrcBytesPerLine), c = static_cast<size_t>(nChannels);
        for (int32_t j = 0; j < nDstHeight; ++j) {
            int32_t y0, y1;
            LinePair(g, j, nSrcHeight, y0, y1);
            const uint8_t *a = pSrc + static_cast<size_t>(y0) * bpl, *b = pSrc + static_cast<size_t>(y1) * bpl;
            uint8_t *d = pDst + static_cast<size_t>(j) * static_cast<size_t>(nDstBytesPerLine);
            for (int32_t i = 0; i < nDstWidth; ++i) {
                const size_t o0 = cols[i].x0 * c, o1 = cols[i].x1 * c;
                if (nChannels == 1) {
                    d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = static_cast<uint8_t>((a[o0] + a[o1] + b[o0] + b[o1]) >> 2);
                } else {
                    for (int k = 0; k < 3; ++k)
                        d[3 * i + k] = static_cast<uint8_t>(
                            (a[o0 + pos[k]] + a[o1 + pos[k]] + b[o0 + pos[k]] + b[o1 + pos[k]]) >> 2);
                }
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcResizeChrominance(const uint8_t *pSrc, const uint16_t *pnPOIPos, uint8_t *pDst, int32_t CbStep,
                             int32_t CrStep, int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq,
                             int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcBytesPerLine, int32_t nDstWidth,
                             int32_t nDstHeight, int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX,
                             float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    if (nBitsPerPixel != 8 || (nChannels != 3 && nChannels != 4)) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    int32_t r = CheckSingle(__func__, pSrc, pDst, nBitsPerPixel, nChannels, nSrcWidth, nSrcHeight, nSrcBytesPerLine,
                            nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, 1, fScaleX, fScaleY);
    int32_t pos[4] = {0, 0, 0, 0};
    if (r == 1) r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    QXBlock colBlock;
    const Grid g = MakeGrid(fScaleX, fScaleY);
    if (r == 1 && !BuildColumns(colBlock, pnPOIPos, g, nSrcWidth, nDstWidth)) r = -9;
    if (r == 1) {
        const auto *cols = colBlock.get<ColumnPair>();
        for (int32_t j = 0; j < nDstHeight; ++j) {
            int32_t y0, y1;
            LinePair(g, j, nSrcHeight, y0, y1);
            const uint8_t *a = pSrc + static_cast<size_t>(y0) * static_cast<size_t>(nSrcBytesPerLine);
            uint8_t *d = pDst + static_cast<size_t>(j) * static_cast<size_t>(nDstBytesPerLine);
            for (int32_t i = 0; i < nDstWidth; ++i) {
                const uint8_t *p = a + static_cast<size_t>(cols[i].x0) * static_cast<size_t>(nChannels);
                d[i] = Magnitude(Cb(p, pos) + CbStep, Cr(p, pos) + CrStep);
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

namespace {

// The byte shuffles of the AVX2 rows, the same for every row of a call:
// pair, a pixel pair per half (a0 a1, b0 b1); lanes, those of the pairs read
// two by two (pixel i's pair, i + 1's pair; i twice, i + 1 twice); chroma,
// the left pixel of a pair twice (a0 a0, b0 b0).
struct Avx2Masks {
    alignas(32) int8_t pair[2][32];
    alignas(32) int8_t lanes[4][32];
    alignas(16) int8_t chroma[2][16];
};

// Each 8 bytes of a mask: the three channels of the pixel at base (by pos)
// as 16-bit words, then a zero word.
void PixelWords(int8_t *k, int base, const int32_t pos[3]) {
    for (int j = 0; j < 3; ++j) k[2 * j] = static_cast<int8_t>(base + pos[j]), k[2 * j + 1] = -1;
    k[6] = k[7] = -1;
}

void FillAvx2Masks(Avx2Masks &m, int C, const int32_t pos[3], int32_t pairStep) {
    const int pairBase[2][2] = {{0, C}, {8, 8 + C}};
    const int d = C * pairStep;
    const int laneBase[4][2] = {{0, C}, {d, d + C}, {0, 0}, {d, d}};
    for (int lane = 0; lane < 2; ++lane)
        for (int h = 0; h < 2; ++h) {
            for (int q = 0; q < 2; ++q) PixelWords(m.pair[q] + 16 * lane + 8 * h, pairBase[q][h], pos);
            for (int q = 0; q < 4; ++q) PixelWords(m.lanes[q] + 16 * lane + 8 * h, laneBase[q][h], pos);
        }
    for (int q = 0; q < 2; ++q)
        for (int h = 0; h < 2; ++h) PixelWords(m.chroma[q] + 8 * h, 8 * q, pos);
}

// One destination line of the two-input resampler, with the channel count
// and the line-pair, luminance and chrominance choices fixed per call.
struct ResizeRowArgs {
    const uint8_t *a, *b;
    const ColumnPair *cols;
    int32_t n;
    const int32_t *pos, *comp;
    uint8_t *org, *lum, *chr;
    int32_t CbStep, CrStep;
    int32_t limit;   // vector rows: the last column whose pixel pair is read as eight bytes
    // AVX2 rows: per group of four pixels from 0, 1 when each pixel's pair is
    // two neighbouring columns inside limit (the same for every row)
    const uint8_t *plain4 = nullptr;
    // AVX2 rows: per destination pixel, x0 * C and comp[x0] + comp[x1] (the
    // same for every row)
    const int32_t *offs = nullptr, *compPair = nullptr;
    // AVX2 rows: when every even destination pixel i's x0 is that of pixel
    // i + 1 less pairStep (1 to 3 columns for 3 bytes, 1 or 2 for 4; 0:
    // not so, or not used), the pairs of both pixels are read as 16 bytes
    // of each line at offs[i]; pair8 marks per group of eight pixels from 0
    // the groups that may be read so (plain, and every such read inside the
    // line), the same for every row.
    int32_t pairStep = 0;
    const uint8_t *pair8 = nullptr;
    // The longest run of groups of eight from pairFrom to pairTo (pixels,
    // multiples of 8) all marked in pair8: read without per-group tests.
    int32_t pairFrom = 0, pairTo = 0;
    const Avx2Masks *masks = nullptr;  // AVX2 rows
};
using ResizeRowFn = void (*)(const ResizeRowArgs &);

// The chrominance of destination pixel i from its two left samples.
template <int C> inline void ChromaPixel(const ResizeRowArgs &r, const int32_t *pos, int32_t i) {
    const uint8_t *a0 = r.a + r.cols[i].x0 * C, *b0 = r.b + r.cols[i].x0 * C;
    const int32_t ca = (Cb(a0, pos) + Cb(b0, pos) + 2 * r.CbStep) >> 1;
    const int32_t cr = (Cr(a0, pos) + Cr(b0, pos) + 2 * r.CrStep) >> 1;
    r.chr[i] = Magnitude(ca, cr);
}

template <int C, bool LP, bool LUM, bool CHR> inline void ResizePixel(const ResizeRowArgs &r, const int32_t *pos, int32_t i) {
    const int32_t x0 = r.cols[i].x0, x1 = r.cols[i].x1;
    const uint8_t *a0 = r.a + x0 * C, *b0 = r.b + x0 * C;
    if constexpr (LP) {
        const int32_t s = C == 1 ? a0[0] + b0[0] : Lum(a0, pos) + Lum(b0, pos);
        r.org[i] = static_cast<uint8_t>(s >> 1);
        if constexpr (LUM) r.lum[i] = Clamp255((2 * r.comp[x0] + s) >> 1);
    } else {
        const uint8_t *a1 = r.a + x1 * C, *b1 = r.b + x1 * C;
        const int32_t s = C == 1 ? a0[0] + a1[0] + b0[0] + b1[0]
                                 : Lum(a0, pos) + Lum(a1, pos) + Lum(b0, pos) + Lum(b1, pos);
        r.org[i] = static_cast<uint8_t>(s >> 2);
        if constexpr (LUM) r.lum[i] = Clamp255((2 * (r.comp[x0] + r.comp[x1]) + s) >> 2);
    }
    if constexpr (CHR && C != 1) ChromaPixel<C>(r, pos, i);
}

template <int C, bool LP, bool LUM, bool CHR> void ResizeRow(const ResizeRowArgs &r) {
    const int32_t pos[3] = {r.pos[0], r.pos[1], r.pos[2]};
    for (int32_t i = 0; i < r.n; ++i) ResizePixel<C, LP, LUM, CHR>(r, pos, i);
}

#if defined(__x86_64__) || defined(__i386__)
// Rows of 3- and 4-byte pixels with SSSE3: the two pixels of
// a pair read as eight bytes from each line, each pixel's luminance and
// chrominance formed by one multiply-add and a horizontal add with the
// coefficients of Lum, Cb and Cr, shifted as they shift. Pixels whose pair
// is not two neighbouring columns inside r.limit take the scalar path.
template <int C, bool LUM, bool CHR> __attribute__((target("ssse3"))) void ResizeRowSsse3(const ResizeRowArgs &r) {
    const int32_t pos[3] = {r.pos[0], r.pos[1], r.pos[2]};
    alignas(16) int8_t mk[4][16];
    const int base[4][2] = {{0, C}, {8, 8 + C}, {0, 0}, {8, 8}};   // a0 a1, b0 b1, a0 a0, b0 b0
    for (int q = 0; q < 4; ++q)
        for (int h = 0; h < 2; ++h) {
            int8_t *k = mk[q] + 8 * h;
            const int o = base[q][h];
            for (int j = 0; j < 3; ++j) k[2 * j] = static_cast<int8_t>(o + pos[j]), k[2 * j + 1] = -1;
            k[6] = k[7] = -1;
        }
    const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i *>(mk[0]));
    const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i *>(mk[1]));
    const __m128i m2 = _mm_load_si128(reinterpret_cast<const __m128i *>(mk[2]));
    const __m128i m3 = _mm_load_si128(reinterpret_cast<const __m128i *>(mk[3]));
    const __m128i kY = _mm_setr_epi16(306, 601, 116, 0, 306, 601, 116, 0);
    const __m128i kC = _mm_setr_epi16(-172, -338, 510, 0, 512, -429, -82, 0);
    for (int32_t i = 0; i < r.n; ++i) {
        const int32_t x0 = r.cols[i].x0;
        if (r.cols[i].x1 != x0 + 1 || x0 > r.limit) {
            ResizePixel<C, false, LUM, CHR>(r, pos, i);
            continue;
        }
        const __m128i ab = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.a + x0 * C)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.b + x0 * C)));
        __m128i L = _mm_srai_epi32(_mm_hadd_epi32(_mm_madd_epi16(_mm_shuffle_epi8(ab, m0), kY),
                                                  _mm_madd_epi16(_mm_shuffle_epi8(ab, m1), kY)),
                                   10);
        L = _mm_hadd_epi32(L, L);
        const int32_t s = _mm_cvtsi128_si32(_mm_hadd_epi32(L, L));
        r.org[i] = static_cast<uint8_t>(s >> 2);
        if constexpr (LUM) r.lum[i] = Clamp255((2 * (r.comp[x0] + r.comp[x0 + 1]) + s) >> 2);
        if constexpr (CHR) {
            const __m128i c = _mm_srai_epi32(_mm_hadd_epi32(_mm_madd_epi16(_mm_shuffle_epi8(ab, m2), kC),
                                                            _mm_madd_epi16(_mm_shuffle_epi8(ab, m3), kC)),
                                             10);   // Cb a0, Cr a0, Cb b0, Cr b0
            const __m128i sum = _mm_add_epi32(c, _mm_shuffle_epi32(c, 0x4E));
            const int32_t ca = (_mm_cvtsi128_si32(sum) + 2 * r.CbStep) >> 1;
            const int32_t cr = (_mm_cvtsi128_si32(_mm_srli_si128(sum, 4)) + 2 * r.CrStep) >> 1;
            r.chr[i] = Magnitude(ca, cr);
        }
    }
}

// Rows of 3- and 4-byte pixels on AVX2, eight destination pixels at a
// time (four for the last group of a row that holds four): the pixel pairs
// of two destination pixels share a register (one a 128-bit half), their
// luminances are formed as in ResizeRowSsse3 and summed per pixel by
// horizontal adds, and the compensation sums come from the per-call column
// table r.compPair; the chrominance, where it is made, with the
// multiply-adds of ResizeRowSsse3 on the same registers and the magnitude's
// square root in float lanes. A group with a pixel outside the conditions
// of ResizeRowSsse3 (marked once per call in r.plain4) takes the scalar
// path pixel by pixel.
// Eight int32 lanes to eight bytes, saturated as _mm_packs_epi32 and
// _mm_packus_epi16 saturate.
__attribute__((target("avx2"))) inline __m128i Pack8Avx2(__m256i v) {
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(w, w);
}

// The original and compensated luminances of eight destination pixels
// from i, from their four-sample sums in pixel order.
template <bool LUM>
__attribute__((target("avx2"), always_inline)) inline void StoreSums8(uint8_t *org, uint8_t *lum,
                                                                      const int32_t *compPair, int32_t i, __m256i sum) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(org + i), Pack8Avx2(_mm256_srli_epi32(sum, 2)));
    if constexpr (LUM) {
        const __m256i cp = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(compPair + i));
        const __m256i l = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(cp, cp), sum), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(lum + i), Pack8Avx2(l));
    }
}

// Eight destination pixels of ResizeRowAvx2 whose pixel pairs two by two
// lie in 16 bytes of each line (r.pairStep set): one 128-bit half holds the
// pairs of pixels i and i + 1 of one line, so each line is read by four
// loads and no pixel pair is assembled. Register a0 takes pixels 0, 1 (low
// half) and 4, 5 (high half) of line a, a1 pixels 2, 3 and 6, 7; the same
// for line b. The luminances of one half come out as those of i, x1 of i,
// i + 1, x1 of i + 1, each floored as Lum floors it; the pair sums of both
// lines then fall in pixel order from one horizontal add. The chrominance
// takes the left pixel of each pair twice (Cb then Cr coefficients), as
// ResizeRowSsse3 does, and the two lines' values are added lane by lane.
struct PairLanes {
    __m256i lum0, lum1, chr0, chr1;  // byte shuffles: pixel i's pair, i + 1's pair; i twice, i + 1 twice
};

__attribute__((target("avx2"))) inline PairLanes LoadPairLanes(const Avx2Masks &m) {
    PairLanes l;
    __m256i *out[4] = {&l.lum0, &l.lum1, &l.chr0, &l.chr1};
    for (int q = 0; q < 4; ++q) *out[q] = _mm256_load_si256(reinterpret_cast<const __m256i *>(m.lanes[q]));
    return l;
}

__attribute__((target("avx2"))) inline __m256i Lines16(const uint8_t *p, int32_t lo, int32_t hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + hi)), 1);
}

// The weighted sums of k (the luminance, or the Cb and Cr coefficients) at
// the pixels m0 and m1 pick, each shifted down 10 bits as Lum, Cb and Cr
// shift: per half, the two values of m0's pixels, then the two of m1's.
__attribute__((target("avx2"))) inline __m256i Floored(__m256i v, __m256i m0, __m256i m1, __m256i k) {
    return _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, m0), k),
                                               _mm256_madd_epi16(_mm256_shuffle_epi8(v, m1), k)),
                             10);
}

// The rows' pointers and tables as locals of the caller: the byte stores
// may alias any memory, so fields read through the arguments' reference
// would be read again after each store.
struct PairRow {
    const uint8_t *a, *b;
    const int32_t *offs, *compPair;
    uint8_t *org, *lum, *chr;
};

template <bool LUM, bool CHR>
__attribute__((target("avx2"), always_inline)) inline void PairGroupAvx2(const PairRow r, int32_t i,
                                                                         const PairLanes &pl, __m256i kY, __m256i KC,
                                                                         __m256i steps) {
    const int32_t *o = r.offs + i;
    const __m256i a0 = Lines16(r.a, o[0], o[4]), a1 = Lines16(r.a, o[2], o[6]);
    const __m256i b0 = Lines16(r.b, o[0], o[4]), b1 = Lines16(r.b, o[2], o[6]);
    const __m256i s0 = _mm256_add_epi32(Floored(a0, pl.lum0, pl.lum1, kY), Floored(b0, pl.lum0, pl.lum1, kY));
    const __m256i s1 = _mm256_add_epi32(Floored(a1, pl.lum0, pl.lum1, kY), Floored(b1, pl.lum0, pl.lum1, kY));
    const __m256i sum = _mm256_hadd_epi32(s0, s1);  // pixels 0 .. 7 in order
    StoreSums8<LUM>(r.org, r.lum, r.compPair, i, sum);
    if constexpr (CHR) {
        // Per half: Cb, Cr of pixel i, Cb, Cr of pixel i + 1, both lines added.
        const __m256i c0 = _mm256_add_epi32(Floored(a0, pl.chr0, pl.chr1, KC), Floored(b0, pl.chr0, pl.chr1, KC));
        const __m256i c1 = _mm256_add_epi32(Floored(a1, pl.chr0, pl.chr1, KC), Floored(b1, pl.chr0, pl.chr1, KC));
        const __m256i e = _mm256_srai_epi32(_mm256_add_epi32(c0, steps), 1);
        const __m256i f = _mm256_srai_epi32(_mm256_add_epi32(c1, steps), 1);
        const __m256i n = _mm256_hadd_epi32(_mm256_mullo_epi32(e, e), _mm256_mullo_epi32(f, f));
        const __m256i m =
            _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n))), _mm256_set1_epi32(182));
        const __m128i q16 = _mm_packus_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(r.chr + i), _mm_packus_epi16(q16, q16));
    }
}

template <int C, bool LUM, bool CHR> __attribute__((target("avx2"))) void ResizeRowAvx2(const ResizeRowArgs &r) {
    const int32_t pos[3] = {r.pos[0], r.pos[1], r.pos[2]};
    const Avx2Masks &mk = *r.masks;
    const __m256i m0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(mk.pair[0]));
    const __m256i m1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(mk.pair[1]));
    const __m256i kY = _mm256_setr_epi16(306, 601, 116, 0, 306, 601, 116, 0, 306, 601, 116, 0, 306, 601, 116, 0);
    // The chrominance masks of ResizeRowSsse3: a0 a0 and b0 b0.
    const __m256i M2 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(mk.chroma[0])));
    const __m256i M3 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(mk.chroma[1])));
    const __m256i KC = _mm256_setr_epi16(-172, -338, 510, 0, 512, -429, -82, 0, -172, -338, 510, 0, 512, -429, -82, 0);
    // Squares in 32-bit lanes: steps beyond any calibration's take the
    // scalar chrominance.
    const bool wideSteps = r.CbStep < -16384 || r.CbStep > 16384 || r.CrStep < -16384 || r.CrStep > 16384;
    const __m256i steps = _mm256_setr_epi32(2 * r.CbStep, 2 * r.CrStep, 2 * r.CbStep, 2 * r.CrStep, 2 * r.CbStep,
                                            2 * r.CrStep, 2 * r.CbStep, 2 * r.CrStep);
    // Sums come out as lane 0: pixels 0, 2; lane 1: pixels 1, 3.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    auto pairOf = [&](int32_t i) {  // the pixel pairs of destination pixel i
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.a + r.offs[i])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.b + r.offs[i])));
    };
    // Eight pixels a pass: four registers of pixel pairs, the sums of all
    // eight from one more horizontal add (lane 0: pixels 0, 2, 4, 6; lane 1:
    // 1, 3, 5, 7), put in order by one permute and packed once.
    const __m256i order8 = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const PairLanes pl = LoadPairLanes(mk);
    const PairRow pr{r.a, r.b, r.offs, r.compPair, r.org, r.lum, r.chr};
    const uint8_t *const pair8 = r.pair8;
    const bool pairs = r.pairStep != 0 && !(CHR && wideSteps);
    const int32_t runFrom = pairs ? r.pairFrom : 0, runTo = pairs ? r.pairTo : 0;
    int32_t i = 0;
    for (; i + 8 <= r.n; i += 8) {
        if (i == runFrom && runTo > runFrom) {
            for (; i < runTo; i += 8) PairGroupAvx2<LUM, CHR>(pr, i, pl, kY, KC, steps);
            i -= 8;
            continue;
        }
        if (!r.plain4[i / 4] || !r.plain4[i / 4 + 1]) {
            for (int k = 0; k < 8; ++k) ResizePixel<C, false, LUM, CHR>(r, pos, i + k);
            continue;
        }
        if (pairs && pair8[i / 8]) {
            PairGroupAvx2<LUM, CHR>(pr, i, pl, kY, KC, steps);
            continue;
        }
        __m256i v[4], L[4];
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            v[p] = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(i + 2 * p)), pairOf(i + 2 * p + 1), 1);
            L[p] = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v[p], m0), kY),
                                                       _mm256_madd_epi16(_mm256_shuffle_epi8(v[p], m1), kY)),
                                     10);
        }
        const __m256i sum = _mm256_permutevar8x32_epi32(
            _mm256_hadd_epi32(_mm256_hadd_epi32(L[0], L[1]), _mm256_hadd_epi32(L[2], L[3])), order8);
        StoreSums8<LUM>(r.org, r.lum, r.compPair, i, sum);
        if constexpr (CHR) {
            if (wideSteps) {
                for (int k = 0; k < 8; ++k) ChromaPixel<C>(r, pos, i + k);
            } else {
                __m256i s2[4];
#pragma GCC unroll 4
                for (int p = 0; p < 4; ++p) {
                    const __m256i cc =
                        _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v[p], M2), KC),
                                                            _mm256_madd_epi16(_mm256_shuffle_epi8(v[p], M3), KC)),
                                          10);
                    s2[p] = _mm256_add_epi32(cc, _mm256_shuffle_epi32(cc, 0x4E));
                }
                const __m256i e = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi64(s2[0], s2[1]), steps), 1);
                const __m256i f = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi64(s2[2], s2[3]), steps), 1);
                const __m256i n = _mm256_hadd_epi32(_mm256_mullo_epi32(e, e), _mm256_mullo_epi32(f, f));
                const __m256i m = _mm256_permutevar8x32_epi32(
                    _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n))),
                                     _mm256_set1_epi32(182)),
                    order8);
                const __m128i q16 = _mm_packus_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(r.chr + i), _mm_packus_epi16(q16, q16));
            }
        }
    }
    for (; i + 4 <= r.n; i += 4) {
        if (!r.plain4[i / 4]) {
            for (int k = 0; k < 4; ++k) ResizePixel<C, false, LUM, CHR>(r, pos, i + k);
            continue;
        }
        const __m256i v01 = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(i)), pairOf(i + 1), 1);
        const __m256i v23 = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(i + 2)), pairOf(i + 3), 1);
        // Per half: La0, La1, Lb0, Lb1 of its pixel.
        const __m256i L01 = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v01, m0), kY),
                                                                _mm256_madd_epi16(_mm256_shuffle_epi8(v01, m1), kY)),
                                              10);
        const __m256i L23 = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v23, m0), kY),
                                                                _mm256_madd_epi16(_mm256_shuffle_epi8(v23, m1), kY)),
                                              10);
        const __m256i h = _mm256_hadd_epi32(L01, L23);
        const __m128i sum = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_hadd_epi32(h, h), order));
        const __m128i o = _mm_srli_epi32(sum, 2);
        const int32_t ob = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(o, o), o));
        std::memcpy(r.org + i, &ob, 4);
        if constexpr (LUM) {
            const __m128i cp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.compPair + i));
            const __m128i l = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(cp, cp), sum), 2);
            const __m128i l16 = _mm_packs_epi32(l, l);
            const int32_t lb = _mm_cvtsi128_si32(_mm_packus_epi16(l16, l16));
            std::memcpy(r.lum + i, &lb, 4);
        }
        if constexpr (CHR) {
            if (wideSteps) {
                for (int k = 0; k < 4; ++k) ChromaPixel<C>(r, pos, i + k);
            } else {
                // Per half, as in ResizeRowSsse3: Cb a0, Cr a0, Cb b0, Cr b0 of its
                // pixel; then the sums of a0 and b0 of pixels 0, 2 (low half)
                // and 1, 3 (high half) side by side, stepped, halved and squared.
                const __m256i c01 = _mm256_srai_epi32(
                    _mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v01, M2), KC),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v01, M3), KC)),
                    10);
                const __m256i c23 = _mm256_srai_epi32(
                    _mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v23, M2), KC),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v23, M3), KC)),
                    10);
                const __m256i s01 = _mm256_add_epi32(c01, _mm256_shuffle_epi32(c01, 0x4E));
                const __m256i s23 = _mm256_add_epi32(c23, _mm256_shuffle_epi32(c23, 0x4E));
                const __m256i cbcr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi64(s01, s23), steps), 1);
                const __m256i sq = _mm256_mullo_epi32(cbcr, cbcr);
                // MagnitudeOfSquare in lanes: floor(sqrt(n)) of the float
                // square root is exact for these n (checked for every n
                // below 2^26; larger n give more than 182 either way).
                const __m256i n = _mm256_hadd_epi32(sq, sq);
                const __m256i m = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n))),
                                                   _mm256_set1_epi32(182));
                const __m128i q = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(m, order));
                const __m128i q16 = _mm_packus_epi32(q, q);
                const int32_t mb = _mm_cvtsi128_si32(_mm_packus_epi16(q16, q16));
                std::memcpy(r.chr + i, &mb, 4);
            }
        }
    }
    for (; i < r.n; ++i) ResizePixel<C, false, LUM, CHR>(r, pos, i);
}
#endif

template <int C> ResizeRowFn PickResizeRow(bool lp, bool lum, bool chr) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (C != 1)
        if (!lp && qxCpuHas(QXCpu::AVX2))
            return lum ? (chr ? ResizeRowAvx2<C, true, true> : ResizeRowAvx2<C, true, false>)
                       : (chr ? ResizeRowAvx2<C, false, true> : ResizeRowAvx2<C, false, false>);
    if constexpr (C != 1)
        if (!lp && qxCpuHas(QXCpu::SSSE3))
            return lum ? (chr ? ResizeRowSsse3<C, true, true> : ResizeRowSsse3<C, true, false>)
                       : (chr ? ResizeRowSsse3<C, false, true> : ResizeRowSsse3<C, false, false>);
#endif
    if (lp) return lum ? (chr ? ResizeRow<C, true, true, true> : ResizeRow<C, true, true, false>)
                       : (chr ? ResizeRow<C, true, false, true> : ResizeRow<C, true, false, false>);
    return lum ? (chr ? ResizeRow<C, false, true, true> : ResizeRow<C, false, true, false>)
               : (chr ? ResizeRow<C, false, false, true> : ResizeRow<C, false, false, false>);
}

int32_t ResizeTwo(const char *func, int32_t nDoChrominance, const uint8_t *pSrcPrev, const uint8_t *pSrcCurBase,
                  const uint8_t *const *ppSrcCur, const uint16_t *pnPOIPos, uint8_t *pScaledImageOrg,
                  uint8_t *pScaledImageLum, uint8_t *pScaledImageChr, const int32_t *pnPixelComp, int32_t IsLinePair,
                  const int32_t *pBgLine, int32_t *pnSmpLineBg, const int32_t *pBgPixelComp, int32_t *pnSmpLineComBg,
                  int32_t CbStep, int32_t CrStep, int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth,
                  int32_t nPrevLines, int32_t nCurLines, int32_t nSrcBytesPerLine, int32_t nDstWidth,
                  int32_t nDstHeight, int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX, float fScaleY) {
    if (BadDestination(nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, 1) || nSrcWidth < 1 ||
        (nChannels != 1 && nChannels != 3 && nChannels != 4) || nSrcBytesPerLine / nChannels < nSrcWidth ||
        !(fScaleX >= 0.01f) || !(fScaleY >= 0.01f) || nCurLines < 0) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
        return -2;
    }
    const bool chroma = nDoChrominance && nChannels != 1;
    if (pScaledImageOrg == nullptr || (chroma && pScaledImageChr == nullptr) ||
        (pSrcCurBase == nullptr && ppSrcCur == nullptr && nCurLines > 0)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters - Null pointers.\n");
        return -2;
    }
    if (pSrcPrev == nullptr) nPrevLines = 0;
    if (nPrevLines < 0) nPrevLines = 0;
    const int32_t nLines = nPrevLines + nCurLines;
    if (nLines < 1) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
        return -2;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return r;
    const Grid g = MakeGrid(fScaleX, fScaleY);
    QXBlock colBlock, allBlock, compBlock;
    if (!BuildColumns(colBlock, pnPOIPos, g, nSrcWidth, nDstWidth) ||
        !allBlock.take(qxMulSize(static_cast<size_t>(nLines), sizeof(const uint8_t *)))) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                    cdcLogSize(qxMulSize(static_cast<size_t>(nLines), sizeof(const uint8_t *))));
        return -9;
    }
    if (pnPixelComp == nullptr) {
        if (!compBlock.take(qxMulSize(static_cast<size_t>(nSrcWidth), sizeof(int32_t)))) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                        cdcLogSize(qxMulSize(static_cast<size_t>(nSrcWidth), sizeof(int32_t))));
            return -9;
        }
        pnPixelComp = compBlock.get<int32_t>();
    }
    auto **rows = allBlock.get<const uint8_t *>();
    const size_t bpl = static_cast<size_t>(nSrcBytesPerLine);
    for (int32_t k = 0; k < nPrevLines; ++k) rows[k] = pSrcPrev + static_cast<size_t>(k) * bpl;
    for (int32_t k = 0; k < nCurLines; ++k)
        rows[nPrevLines + k] = ppSrcCur ? ppSrcCur[k] : pSrcCurBase + static_cast<size_t>(k) * bpl;
    const auto *cols = colBlock.get<ColumnPair>();

    const bool linePair = IsLinePair > 0;
    if (linePair && pBgLine && pnSmpLineBg && pBgPixelComp && pnSmpLineComBg) {
        for (int32_t i = 0; i < nDstWidth; ++i) {
            pnSmpLineBg[i] = pBgLine[cols[i].x0];
            pnSmpLineComBg[i] = pBgPixelComp[cols[i].x0];
        }
    }
    const ResizeRowFn row = nChannels == 1 ? PickResizeRow<1>(linePair, pScaledImageLum != nullptr, false)
                            : nChannels == 3 ? PickResizeRow<3>(linePair, pScaledImageLum != nullptr, chroma)
                                             : PickResizeRow<4>(linePair, pScaledImageLum != nullptr, chroma);
    ResizeRowArgs ra{nullptr, nullptr, cols, nDstWidth, pos, pnPixelComp, nullptr, nullptr, nullptr, CbStep, CrStep,
                     nChannels == 4 ? nSrcWidth - 2 : nSrcWidth - 3};
    QXBlock plainBlock;
    const size_t marks = static_cast<size_t>(nDstWidth / 4) + 1, pairMarks = static_cast<size_t>(nDstWidth / 8) + 1;
    if (!plainBlock.take(marks + pairMarks)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(marks + pairMarks));
        return -9;
    }
    auto *plain4 = plainBlock.get<uint8_t>();
    for (int32_t q = 0; q < nDstWidth / 4; ++q) {
        bool plain = true;
        for (int k = 0; k < 4; ++k) {
            const ColumnPair &c = cols[4 * q + k];
            plain = plain && c.x1 == c.x0 + 1 && c.x0 <= ra.limit;
        }
        plain4[q] = plain ? 1 : 0;
    }
    ra.plain4 = plain4;
    QXBlock columnBlock;
    if (!columnBlock.take(qxMulSize(static_cast<size_t>(nDstWidth), 2 * sizeof(int32_t)), QXBlock::kInternal,
                          QXBlock::kUnfilled)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                    cdcLogSize(qxMulSize(static_cast<size_t>(nDstWidth), 2 * sizeof(int32_t))));
        return -9;
    }
    auto *offs = columnBlock.get<int32_t>(), *compPair = offs + nDstWidth;
    for (int32_t i = 0; i < nDstWidth; ++i) {
        offs[i] = cols[i].x0 * nChannels;
        // Wrapping like the vector adds of the rows.
        compPair[i] = static_cast<int32_t>(static_cast<uint32_t>(pnPixelComp[cols[i].x0]) +
                                           static_cast<uint32_t>(pnPixelComp[cols[i].x1]));
    }
    ra.offs = offs;
    ra.compPair = compPair;
    // One step between the two pixels of every even pair, for the AVX2
    // rows' 16-byte reads (an integer grid: 2 at 200 dpi, 3 at 300 dpi).
    uint8_t *pair8 = plain4 + marks;
    memset(pair8, 0, pairMarks);
    if (nChannels != 1 && nDstWidth >= 2) {
        const int32_t step = cols[1].x0 - cols[0].x0;
        bool same = step >= 1 && step <= (nChannels == 3 ? 3 : 2);
        for (int32_t i = 0; same && i + 1 < nDstWidth; i += 2) same = cols[i + 1].x0 - cols[i].x0 == step;
        if (same) {
            ra.pairStep = step;
            // 16 bytes from x0 * C stay in the line.
            const int32_t limit16 = nChannels * (nSrcWidth - (nChannels == 3 ? 6 : 4));
            for (int32_t q = 0; q < nDstWidth / 8; ++q) {
                bool fits = plain4[2 * q] && plain4[2 * q + 1];
                for (int k = 0; k < 8; k += 2) fits = fits && offs[8 * q + k] <= limit16;
                pair8[q] = fits ? 1 : 0;
            }
            for (int32_t q = 0, from = 0; q <= nDstWidth / 8; ++q) {
                if (q < nDstWidth / 8 && pair8[q]) continue;
                if (q - from > (ra.pairTo - ra.pairFrom) / 8) ra.pairFrom = 8 * from, ra.pairTo = 8 * q;
                from = q + 1;
            }
        }
    }
    ra.pair8 = pair8;
    Avx2Masks masks;
    if (nChannels != 1) {
        FillAvx2Masks(masks, nChannels, pos, ra.pairStep);
        ra.masks = &masks;
    }
    for (int32_t j = 0; j < nDstHeight; ++j) {
        int32_t y0, y1;
        LinePair(g, j, nLines, y0, y1);
        const size_t off = static_cast<size_t>(j) * static_cast<size_t>(nDstBytesPerLine);
        ra.a = rows[y0];
        ra.b = rows[y1];
        ra.org = pScaledImageOrg + off;
        ra.lum = pScaledImageLum ? pScaledImageLum + off : nullptr;
        ra.chr = chroma ? pScaledImageChr + off : nullptr;
        row(ra);
    }
    return 1;
}

}  // namespace

int32_t cdcResizeFromTwoInputs(int32_t nDoChrominance, const uint8_t *pSrcPrev, const uint8_t *pSrcCur,
                               const uint16_t *pnPOIPos, uint8_t *pScaledImageOrg, uint8_t *pScaledImageLum,
                               uint8_t *pScaledImageChr, const int32_t *pnPixelComp, int32_t IsLinePair,
                               const int32_t *pBgLine, int32_t *pnSmpLineBg, const int32_t *pBgPixelComp,
                               int32_t *pnSmpLineComBg, int32_t CbStep, int32_t CrStep, int32_t nBitsPerPixel,
                               int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nPrevLines,
                               int32_t nCurLines, int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight,
                               int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX, float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nBitsPerPixel;
    const int32_t r = ResizeTwo(__func__, nDoChrominance, pSrcPrev, pSrcCur, nullptr, pnPOIPos, pScaledImageOrg,
                                pScaledImageLum, pScaledImageChr, pnPixelComp, IsLinePair, pBgLine, pnSmpLineBg,
                                pBgPixelComp, pnSmpLineComBg, CbStep, CrStep, nChannels, nChannelSeq, nSrcWidth,
                                nPrevLines, nCurLines, nSrcBytesPerLine, nDstWidth, nDstHeight, nDstBytesPerLine,
                                nTargetDpi, fScaleX, fScaleY);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcResizeFromTwoInputs_2D(int32_t nDoChrominance, const uint8_t *pSrcPrev, const uint8_t *const *ppSrcCur,
                                  const uint16_t *pnPOIPos, uint8_t *pScaledImageOrg, uint8_t *pScaledImageLum,
                                  uint8_t *pScaledImageChr, const int32_t *pnPixelComp, int32_t IsLinePair,
                                  const int32_t *pBgLine, int32_t *pnSmpLineBg, const int32_t *pBgPixelComp,
                                  int32_t *pnSmpLineComBg, int32_t CbStep, int32_t CrStep, int32_t nBitsPerPixel,
                                  int32_t nChannels, int32_t nChannelSeq, int32_t nSrcWidth, int32_t nPrevLines,
                                  int32_t nCurLines, int32_t nSrcBytesPerLine, int32_t nDstWidth, int32_t nDstHeight,
                                  int32_t nDstBytesPerLine, int32_t nTargetDpi, float fScaleX, float fScaleY) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nBitsPerPixel;
    int32_t r;
    if (ppSrcCur == nullptr && nCurLines > 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        r = -2;
    } else {
        r = ResizeTwo(__func__, nDoChrominance, pSrcPrev, nullptr, ppSrcCur, pnPOIPos, pScaledImageOrg, pScaledImageLum,
                      pScaledImageChr, pnPixelComp, IsLinePair, pBgLine, pnSmpLineBg, pBgPixelComp, pnSmpLineComBg,
                      CbStep, CrStep, nChannels, nChannelSeq, nSrcWidth, nPrevLines, nCurLines, nSrcBytesPerLine,
                      nDstWidth, nDstHeight, nDstBytesPerLine, nTargetDpi, fScaleX, fScaleY);
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

int32_t cdcConvertImageIntoIRImage(int32_t nDoChrominance, const uint8_t *pScaledImageLum,
                                   const uint8_t *pScaledImageChr, uint8_t *pScaledImageIR, int32_t nBitsPerPixel,
                                   int32_t nWidth, int32_t nHeight, int32_t nExtraLines, int32_t nBytesPerLine,
                                   int32_t nTargetDpi, int32_t nChrThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t r = 1;
    if (nBitsPerPixel != 8) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        r = -4;
    } else if (nWidth < 1 || nHeight < 1 || nBytesPerLine < nWidth || nTargetDpi < 1 || nExtraLines < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        r = -2;
    } else if (pScaledImageLum == nullptr || pScaledImageIR == nullptr || (nDoChrominance && !pScaledImageChr)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        r = -2;
    }
    if (r == 1) {
        const size_t bpl = static_cast<size_t>(nBytesPerLine);
        for (int32_t y = 0; y < nHeight + nExtraLines; ++y) {
            const uint8_t *l = pScaledImageLum + static_cast<size_t>(y) * bpl;
            uint8_t *ir = pScaledImageIR + static_cast<size_t>(y) * bpl;
            for (int32_t x = 0; x < nWidth; ++x) ir[x] = static_cast<uint8_t>(255 - l[x]);
            if (nDoChrominance && y < nHeight) {
                const uint8_t *ch = pScaledImageChr + static_cast<size_t>(y) * bpl;
                for (int32_t x = 0; x < nWidth; ++x)
                    if (ch[x] >= nChrThreshold) ir[x] = 0;
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}
