/*
 * COMImageProcess.cpp - colour and bit-depth conversions shared by the
 * gray-quality, colour-detection, colour-dropout and threshold paths, the
 * quarter and half turns of automatic orientation, and the gray tone curve.
 *
 *   Color2Gray      colour page to gray by a colour filter (8-bit: copy)
 *   Gray2BW(Row)    gray rows (or one row) to 1-bit rows by a fixed threshold
 *   Color2BW        colour rows to 1-bit rows through the colour filter
 *   RotateImage     1-, 8- and 24-bit images by 0, 90, 180 or 270 degrees
 *   RotateImage32   the same turns of 32-bit images
 *   BuildToneCurve  brightness, contrast, levels and gamma into a table
 *   FindByte        the next byte of one value in a mask row
 *   ByteBits64      the bytes of one value among 64 as bits (ForEachByte)
 *
 * The pixel loops are templates over the pixel layout and the filter, chosen
 * once per call, so that the inner loops carry no switch and no call. The
 * vector kernels of the gray-to-1-bit packer (AVX2 and SSE2), the byte
 * search (SSE2) and colour to gray (SSSE3) are in COMImageProcess_avx2.cpp,
 * COMImageProcess_sse2.cpp and COMImageProcess_ssse3.cpp.
 */
#include "core/COMImageProcess.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>


#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "QXimageProcess";

namespace {

constexpr int32_t kLevel1 = 1;   // plain level 1 (no time stamp)

/* ---- Gray value of one colour pixel ---------------------------------------
 * Sel -1 is the weighted gray (3 b0 + 6 b1 + b2) / 10, Sel 0..2 one byte. */
template <int Sel> inline uint8_t FilterValue(const uint8_t *p) {
    if constexpr (Sel < 0)
        return static_cast<uint8_t>((3u * p[0] + 6u * p[1] + p[2]) / 10u);
    else
        return p[Sel];
}

// Byte selected by a colour filter code: -1 weighted, else the byte index.
int FilterSelector(int32_t filter) {
    switch (filter) {
    case 0: return -1;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

template <int Bpp, int Off, int Sel> void ColorToGrayRun(uint8_t *d, const uint8_t *s, size_t n) {
    s += Off;
    for (size_t i = 0; i < n; ++i, s += Bpp) d[i] = FilterValue<Sel>(s);
}

template <int Bpp, int Off> void ColorToGrayBySelector(uint8_t *d, const uint8_t *s, size_t n, int sel) {
    switch (sel) {
    case -1: ColorToGrayRun<Bpp, Off, -1>(d, s, n); break;
    case 1: ColorToGrayRun<Bpp, Off, 1>(d, s, n); break;
    case 2: ColorToGrayRun<Bpp, Off, 2>(d, s, n); break;
    default: ColorToGrayRun<Bpp, Off, 0>(d, s, n); break;
    }
}

// Packed 3-byte pixels to gray by selector (-1 weighted, 0..2 one byte).
void ColorToGray24(uint8_t *d, const uint8_t *s, size_t n, int sel) {
    size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    // In place (d == s) the vector loop would overwrite pixels not yet read.
    if (qxCpuHas(QXCpu::SSSE3) && d != s) done = ColorToGray24Ssse3(d, s, n, sel);
#endif
    ColorToGrayBySelector<3, 0>(d + done, s + 3 * done, n - done, sel);
}

/* ---- 1-bit packing -------------------------------------------------------- */

// Packs the first `full` output bytes of a gray row: bit 7 - j of byte k is
// 1 when pixel 8k + j is at least the threshold.
void PackGrayFull(uint8_t *d, const uint8_t *s, int32_t full, int32_t threshold) {
    if (threshold <= 0) {
        memset(d, 0xFF, static_cast<size_t>(full));
        return;
    }
    if (threshold > 255) {
        memset(d, 0x00, static_cast<size_t>(full));
        return;
    }
    int32_t k = 0;
    const uint8_t thr8 = static_cast<uint8_t>(threshold);
    if (qxCpuHas(QXCpu::AVX2) && full > 0)
        k = static_cast<int32_t>(PackGrayBitsAvx2(d, s, static_cast<size_t>(full), thr8));
    if (qxCpuHas(QXCpu::SSE2) && full > k)
        k += static_cast<int32_t>(
            PackGrayBitsSse2(d + k, s + 8 * static_cast<size_t>(k), static_cast<size_t>(full - k), thr8));
    const unsigned thr = static_cast<unsigned>(threshold);
    for (; k < full; ++k) {
        const uint8_t *p = s + 8 * static_cast<size_t>(k);
        unsigned b = 0;
        for (int j = 0; j < 8; ++j) b = (b << 1) | (p[j] >= thr ? 1u : 0u);
        d[k] = static_cast<uint8_t>(b);
    }
}

// The tail of a row after its full bytes: the partial byte with the
// remaining pixels and background bits, then background bytes. `value(i)`
// gives pixel i of the row.
template <typename ValueAt>
void PackTail(uint8_t *d, int32_t pixels, int32_t outBytes, int32_t full, int32_t threshold, uint8_t background,
              ValueAt value) {
    int32_t k = full;
    const int32_t rest = pixels % 8;
    if (k < outBytes && rest != 0) {
        const unsigned bgBit = background >= threshold ? 1u : 0u;
        unsigned b = 0;
        for (int j = 0; j < 8; ++j) b = (b << 1) | (j < rest ? (value(8 * k + j) >= threshold ? 1u : 0u) : bgBit);
        d[k++] = static_cast<uint8_t>(b);
    }
    if (k < outBytes) memset(d + k, background, static_cast<size_t>(outBytes - k));
}

bool RowsFit(int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine) {
    return lines >= 0 && inBytesPerLine >= 0 && outBytesPerLine >= 0 &&
           qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(inBytesPerLine)) &&
           qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(outBytesPerLine));
}

// Colour rows to 1-bit: the full bytes through gray chunks of the row, the
// tail pixel by pixel.
void ColorRowsToBW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t pixels, int32_t inBytes,
                   int32_t outBytes, int32_t threshold, uint8_t background, int sel) {
    constexpr int32_t kChunkBytes = 256;   // 2048 pixels of gray per chunk
    uint8_t gray[8 * kChunkBytes];
    const int32_t full = pixels / 8 < outBytes ? pixels / 8 : outBytes;
    for (int32_t y = 0; y < lines; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * static_cast<size_t>(inBytes);
        uint8_t *d = pDst + static_cast<size_t>(y) * static_cast<size_t>(outBytes);
        for (int32_t k = 0; k < full; k += kChunkBytes) {
            const int32_t bytes = full - k < kChunkBytes ? full - k : kChunkBytes;
            ColorToGray24(gray, s + 24 * static_cast<size_t>(k), 8 * static_cast<size_t>(bytes), sel);
            PackGrayFull(d + k, gray, bytes, threshold);
        }
        PackTail(d, pixels, outBytes, full, threshold, background, [s, sel](int32_t i) {
            uint8_t g;
            ColorToGrayBySelector<3, 0>(&g, s + 3 * static_cast<size_t>(i), 1, sel);
            return static_cast<int32_t>(g);
        });
    }
}

/* ---- Rotation ------------------------------------------------------------- */

inline int GetBit(const uint8_t *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void PutBit(uint8_t *row, int32_t x, int v) {
    const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
    if (v) row[x >> 3] |= m;
    else row[x >> 3] &= static_cast<uint8_t>(~m);
}

// Quarter turn of a B-byte-pixel image into a zero-filled destination.
// Counter-clockwise: source (r, c) lands in row width-1-c, column r.
// Clockwise: source (r, c) lands in row c, column height-1-r.
template <int B, bool CCW>
void QuarterTurnBytes(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t width,
                      int32_t height) {
    constexpr int32_t kTile = 32;   // source rows per band, so that their cache lines stay hot
    for (int32_t r0 = 0; r0 < height; r0 += kTile) {
        const int32_t r1 = r0 + kTile < height ? r0 + kTile : height;
        for (int32_t c = 0; c < width; ++c) {
            const int32_t y = CCW ? width - 1 - c : c;
            uint8_t *d = dst + static_cast<size_t>(y) * dstStride;
            const uint8_t *s = src + static_cast<size_t>(c) * B;
            for (int32_t r = r0; r < r1; ++r) {
                const int32_t x = CCW ? r : height - 1 - r;
                const uint8_t *p = s + static_cast<size_t>(r) * srcStride;
                for (int k = 0; k < B; ++k) d[static_cast<size_t>(x) * B + k] = p[k];
            }
        }
    }
}

template <bool CCW>
void QuarterTurnBits(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t width,
                     int32_t height) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t *s = src + static_cast<size_t>(r) * srcStride;
        const int32_t x = CCW ? r : height - 1 - r;
        const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
        const size_t xb = static_cast<size_t>(x >> 3);
        for (int32_t c = 0; c < width; ++c) {
            if (!GetBit(s, c)) continue;
            const int32_t y = CCW ? width - 1 - c : c;
            dst[static_cast<size_t>(y) * dstStride + xb] |= m;
        }
    }
}

// Row `src` mirrored into `dst` (pixels 0..width-1 only; the row's padding
// is left as it is). `dst` and `src` must not overlap.
void MirrorRow(uint8_t *dst, const uint8_t *src, int32_t width, int bitsPerPixel) {
    if (bitsPerPixel == 1) {
        for (int32_t c = 0; c < width; ++c) PutBit(dst, width - 1 - c, GetBit(src, c));
        return;
    }
    const int B = bitsPerPixel / 8;
    for (int32_t c = 0; c < width; ++c)
        memcpy(dst + static_cast<size_t>(width - 1 - c) * B, src + static_cast<size_t>(c) * B, static_cast<size_t>(B));
}

}  // namespace

/* ---- Color2Gray ------------------------------------------------------------ */

int32_t Color2Gray(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi) {
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return ERR_BADVALUE;
    }
    const int32_t filter = pNi->OutImage.Gray.ColorFilter;
    const uint32_t lines = pNi->InImage.Line;
    const uint32_t pixels = pNi->InImage.Pixel;
    const int bits = pNi->InImage.BitsPerPixel;
    QXLOG(kLevel1, "In: filter=%d, lines=%d, pixels=%d\n", filter, static_cast<int>(lines), static_cast<int>(pixels));
    const auto count = qxMulSize(lines, pixels);
    if (bits == 8) {
        if (pDst == nullptr) return 0;
        if (pSrc == nullptr || !count) return ERR_BADVALUE;
        if (pDst != pSrc) memmove(pDst, pSrc, *count);
        pNi->OutImage.ImageWidth = pixels;
        pNi->OutImage.ImageHeight = lines;
        QXLOG(kLevel1, "Out: Success - 8 bit input so bypass\n");
        return 0;
    }
    if (bits != 24 && bits != 32) {
        QXLOG(QXLOG_L1, "Error!! Not supported: BitsPerPixel=%d\n", bits);
        return ERR_NOTSUPPORT;
    }
    if (pDst == nullptr || pSrc == nullptr || !count) return ERR_BADVALUE;
    const int sel = FilterSelector(filter);
    if (bits == 24) ColorToGray24(pDst, pSrc, *count, sel);
    else if ((pNi->InImage.ScanMode & 0x7F) == QX_MODE_ARGB) ColorToGrayBySelector<4, 1>(pDst, pSrc, *count, sel);
    else ColorToGrayBySelector<4, 0>(pDst, pSrc, *count, sel);
    pNi->OutImage.ImageWidth = pixels;
    pNi->OutImage.ImageHeight = lines;
    QXLOG(kLevel1, "Out: Success\n");
    return 0;
}

/* ---- FindByte ---------------------------------------------------------------- */

size_t FindByteScalar(const uint8_t *p, size_t i0, size_t n, uint8_t v) {
    const uint64_t ones = 0x0101010101010101ull, pattern = ones * v;
    size_t i = i0;
    for (uint64_t word; i + 8 <= n; i += 8) {
        memcpy(&word, p + i, sizeof word);
        const uint64_t d = word ^ pattern;  // a zero byte where v is
        if (((d - ones) & ~d & (ones << 7)) != 0) break;
    }
    while (i < n && p[i] != v) ++i;
    return i;
}

size_t FindByte(const uint8_t *p, size_t i0, size_t n, uint8_t v) {
    return FindByteScalar(p, qxCpuHas(QXCpu::SSE2) ? FindByteSse2(p, i0, n, v) : i0, n, v);
}

uint64_t ByteBits64Scalar(const uint8_t *p, uint8_t v) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(p[i] == v) << i;
    return bits;
}

ByteBitsFn ByteBitsForm() { return qxCpuHas(QXCpu::SSE2) ? ByteBits64Sse2 : ByteBits64Scalar; }

/* ---- Gray2BW / Color2BW ------------------------------------------------------ */

int32_t Gray2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                int32_t threshold, int32_t background, int32_t packedFrom, int32_t packedTo) {
    QXLOG(kLevel1, "In: length=%d, inbytes=%d, outbytes=%d, threshold=%d, BackgroundColor=%d\n", lines,
          inBytesPerLine, outBytesPerLine, threshold, background);
    if (pDst == nullptr || pSrc == nullptr || !RowsFit(lines, inBytesPerLine, outBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ERR_BADVALUE;
    }
    const uint8_t bg = static_cast<uint8_t>(background);
    const int32_t pixels = inBytesPerLine;
    for (int32_t y = 0; y < lines; ++y) {
        // Rows the caller packed already, with Gray2BWRow.
        if (y >= packedFrom && y < packedTo) continue;
        Gray2BWRow(pDst + static_cast<size_t>(y) * static_cast<size_t>(outBytesPerLine),
                   pSrc + static_cast<size_t>(y) * static_cast<size_t>(inBytesPerLine), pixels, outBytesPerLine,
                   threshold, bg);
    }
    QXLOG(kLevel1, "Out: Success\n");
    DebugSaveImage(0, pDst, static_cast<int64_t>(outBytesPerLine) * 8, lines, outBytesPerLine, 1, 200, 200,
                   "dropbw_out.tif");
    return 0;
}

int32_t Color2BW(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t inBytesPerLine, int32_t outBytesPerLine,
                 int32_t threshold, int32_t background, int32_t filter) {
    QXLOG(kLevel1, "In: length=%d, inbytes=%d, outbytes=%d, threshold=%d, BackgroundColor=%d, filter=%d\n", lines,
          inBytesPerLine, outBytesPerLine, threshold, background, filter);
    if (pDst == nullptr || pSrc == nullptr || !RowsFit(lines, inBytesPerLine, outBytesPerLine)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ERR_BADVALUE;
    }
    const uint8_t bg = static_cast<uint8_t>(background);
    ColorRowsToBW(pDst, pSrc, lines, inBytesPerLine / 3, inBytesPerLine, outBytesPerLine, threshold, bg,
                  FilterSelector(filter));
    QXLOG(kLevel1, "Out: Success\n");
    return 0;
}

int32_t Color2BWRows(uint8_t *pDst, const uint8_t *pSrc, int32_t lines, int32_t pixels, int32_t inBytesPerLine,
                     int32_t outBytesPerLine, int32_t threshold, int32_t background, int32_t filter) {
    if (pDst == nullptr || pSrc == nullptr || pixels < 0 || !RowsFit(lines, inBytesPerLine, outBytesPerLine) ||
        3 * static_cast<int64_t>(pixels) > inBytesPerLine) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ERR_BADVALUE;
    }
    ColorRowsToBW(pDst, pSrc, lines, pixels, inBytesPerLine, outBytesPerLine, threshold,
                  static_cast<uint8_t>(background), FilterSelector(filter));
    return 0;
}

/* ---- RotateImage ------------------------------------------------------------- */

int32_t RotateImage(uint8_t *pSrc, uint8_t **ppDst, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight,
                    int32_t angle) {
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
    if (angle != QXANGLE_0 && angle != QXANGLE_CCW90 && angle != QXANGLE_180 && angle != QXANGLE_CW90) return 0;
    if (pSrc == nullptr || ppDst == nullptr || pOutBytesPerLine == nullptr || pOutWidth == nullptr ||
        pOutHeight == nullptr || width < 1 || height < 1 ||
        static_cast<int64_t>(bytesPerLine) < (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ERR_BADVALUE;
    }
    const bool quarter = angle == QXANGLE_CCW90 || angle == QXANGLE_CW90;
    const bool inPlace = *ppDst == pSrc;
    const size_t srcStride = static_cast<size_t>(bytesPerLine);
    const auto srcBytes = qxMulSize(srcStride, static_cast<size_t>(height));

    // Output geometry. A quarter turn of a 1-bit image keeps every source
    // row: the output row holds height bits, padded to whole bytes.
    int64_t outStride = bytesPerLine, outWidth = width, outHeight = height;
    if (quarter) {
        outWidth = height;
        outHeight = width;
        outStride = bitsPerPixel == 1 ? (static_cast<int64_t>(height) + 7) / 8
                                      : static_cast<int64_t>(height) * (bitsPerPixel / 8);
    }
    const auto outBytes = qxMulSize(static_cast<size_t>(outStride), static_cast<size_t>(outHeight));
    if (!srcBytes || !outBytes || outStride > INT32_MAX || *outBytes > QX_MAX_BLOCK) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return ERR_BADVALUE;
    }
    if (inPlace && *outBytes > *srcBytes) {
        QXLOG(QXLOG_L1, "Error!! The turned image of %zu bytes does not fit the source of %zu bytes.\n", *outBytes,
              *srcBytes);
        return QS_ILLEGALDATA;
    }

    QXBlock temp;
    uint8_t *dst;
    if (inPlace && angle == QXANGLE_0) {
        dst = pSrc;
    } else if (inPlace) {
        // A half turn needs two row copies, a quarter turn the whole result.
        const size_t tempBytes = quarter ? *outBytes : 2 * srcStride;
        temp = QXBlock(tempBytes);
        if (!temp.ok()) {
            WriteDebugLog(kLevel1, "", "", "[%s:%d] Allocate %d bytes memory fail!\n", kLogSource, __LINE__,
                          static_cast<int>(tempBytes));
            return QS_LOWMEMORY;
        }
        dst = quarter ? temp.get() : pSrc;
    } else {
        auto *block = static_cast<uint8_t *>(AllocateMemory(*ppDst, *outBytes, QXMEM_ZERO));
        if (block == nullptr) {
            WriteDebugLog(kLevel1, "", "", "[%s:%d] Allocate %d bytes memory fail!\n", kLogSource, __LINE__,
                          static_cast<int>(*outBytes));
            return QS_LOWMEMORY;
        }
        *ppDst = block;
        dst = block;
    }

    const size_t dstStride = static_cast<size_t>(outStride);
    // The caller's last row may end at its last pixel: rows are read up to
    // their pixels, never up to the stride past the last one.
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
    if (angle == QXANGLE_0) {
        if (!inPlace) memcpy(dst, pSrc, *srcBytes - srcStride + rowBytes);
    } else if (angle == QXANGLE_180) {
        if (inPlace) {
            uint8_t *upper = temp.get();
            uint8_t *lower = upper + srcStride;
            for (int32_t a = 0, b = height - 1; a <= b; ++a, --b) {
                uint8_t *ra = pSrc + static_cast<size_t>(a) * srcStride;
                uint8_t *rb = pSrc + static_cast<size_t>(b) * srcStride;
                memcpy(upper, ra, rowBytes);
                memcpy(lower, rb, rowBytes);
                MirrorRow(ra, lower, width, bitsPerPixel);
                if (a != b) MirrorRow(rb, upper, width, bitsPerPixel);
            }
        } else {
            for (int32_t r = 0; r < height; ++r)
                MirrorRow(dst + static_cast<size_t>(height - 1 - r) * dstStride, pSrc + static_cast<size_t>(r) * srcStride,
                          width, bitsPerPixel);
        }
    } else {
        const bool ccw = angle == QXANGLE_CCW90;
        switch (bitsPerPixel) {
        case 1:
            if (ccw) QuarterTurnBits<true>(dst, dstStride, pSrc, srcStride, width, height);
            else QuarterTurnBits<false>(dst, dstStride, pSrc, srcStride, width, height);
            break;
        case 8:
            if (ccw) QuarterTurnBytes<1, true>(dst, dstStride, pSrc, srcStride, width, height);
            else QuarterTurnBytes<1, false>(dst, dstStride, pSrc, srcStride, width, height);
            break;
        default:
            if (ccw) QuarterTurnBytes<3, true>(dst, dstStride, pSrc, srcStride, width, height);
            else QuarterTurnBytes<3, false>(dst, dstStride, pSrc, srcStride, width, height);
            break;
        }
        if (inPlace) memcpy(pSrc, dst, *outBytes);
    }
    *pOutBytesPerLine = static_cast<int32_t>(outStride);
    *pOutWidth = static_cast<int32_t>(outWidth);
    *pOutHeight = static_cast<int32_t>(outHeight);
    return 0;
}

/* ---- RotateImage32 ----------------------------------------------------------- */

int32_t RotateImage32(uint8_t *pSrc, uint8_t **ppDst, int32_t width, int32_t height, int32_t bytesPerLine,
                      int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight, int32_t angle) {
    if (pSrc == nullptr || ppDst == nullptr || pOutBytesPerLine == nullptr || pOutWidth == nullptr ||
        pOutHeight == nullptr || width < 1 || height < 1 || int64_t{bytesPerLine} < int64_t{width} * 4)
        return ERR_BADVALUE;
    if (angle != QXANGLE_0 && angle != QXANGLE_CCW90 && angle != QXANGLE_180 && angle != QXANGLE_CW90) return ERR_BADVALUE;
    const bool quarter = angle == QXANGLE_CCW90 || angle == QXANGLE_CW90;
    const int32_t ow = quarter ? height : width, oh = quarter ? width : height;
    const auto outBytes = qxMulSize(static_cast<size_t>(ow) * 4, static_cast<size_t>(oh));
    if (!outBytes || *outBytes > QX_MAX_BLOCK || int64_t{ow} * 4 > INT32_MAX) return ERR_BADVALUE;
    // The turned pixels go to a scratch block first: the source may be the output.
    QXBlock temp(*outBytes);
    if (temp.get() == nullptr) return ERR_LOWMEMORY;
    uint8_t *t = temp.get();
    const size_t ostride = static_cast<size_t>(ow) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = pSrc + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        for (int32_t x = 0; x < width; ++x) {
            int32_t dx = x, dy = y;
            if (angle == QXANGLE_180) dx = width - 1 - x, dy = height - 1 - y;
            else if (angle == QXANGLE_CCW90) dx = y, dy = width - 1 - x;   // the right column becomes the top row
            else if (angle == QXANGLE_CW90) dx = height - 1 - y, dy = x;
            memcpy(t + static_cast<size_t>(dy) * ostride + static_cast<size_t>(dx) * 4, row + static_cast<size_t>(x) * 4,
                   4);
        }
    }
    if (*ppDst == pSrc) {
        const auto srcBytes = qxMulSize(static_cast<size_t>(bytesPerLine), static_cast<size_t>(height));
        if (!srcBytes || *srcBytes < *outBytes) return ERR_ILLEGALINPUTBUFFER;
    } else {
        auto *block = static_cast<uint8_t *>(AllocateMemory(*ppDst, *outBytes, 0x40));
        if (block == nullptr) return ERR_LOWMEMORY;
        *ppDst = block;
    }
    memcpy(*ppDst, t, *outBytes);
    *pOutBytesPerLine = static_cast<int32_t>(ostride);
    *pOutWidth = ow;
    *pOutHeight = oh;
    return 0;
}

/* ---- BuildToneCurve ------------------------------------------------------------ */

void BuildToneCurve(uint8_t *table, int32_t brightness, int32_t contrast, int32_t highlight, int32_t shadow,
                    uint16_t gamma, int32_t invert) {
    if (table == nullptr) return;
    // Percentages around 100 become steps of 1/127 (truncated toward zero).
    const int64_t c = (static_cast<int64_t>(contrast) - 100) * 127 / 100;
    const int64_t b = (static_cast<int64_t>(brightness) - 100) * 127 / 100;
    const int64_t H = static_cast<uint8_t>(highlight);
    const int64_t S = static_cast<uint8_t>(shadow);

    int64_t lo = S, hi = H;
    if (c >= 0) {
        const int64_t d = ((H - S) * c) / 255;
        lo = S + d;
        hi = H - d;
    }
    std::array<int64_t, 256> t{};
    for (int64_t i = 0; i < 256; ++i) {
        if (i < lo) t[i] = 0;
        else if (i < hi) t[i] = (i - lo) * 255 / (hi - lo);
        else t[i] = 255;
    }
    if (c < 0) {
        // Reduced contrast: the levelled table is mapped through a flatter line.
        for (auto &v : t) {
            const int64_t l = (v * (2 * c + 255)) / 255 - c;
            v = l < 0 ? 0 : (l > 255 ? 255 : l);
        }
    }
    if (b != 0)
        for (auto &v : t) {
            const int64_t n = v + b;
            v = n < 0 ? 0 : (n > 255 ? 255 : n);
        }
    for (size_t i = 0; i < 256; ++i) {
        if (gamma == 0) {
            table[i] = 0;
            continue;
        }
        const double g = std::pow(static_cast<double>(t[i]) / 255.0, 100.0 / gamma);
        const int v = static_cast<int>(g * 255.0 + 0.5);
        table[i] = static_cast<uint8_t>(invert ? 255 - v : v);
    }
}

/* ---- Gray2BWRow ---------------------------------------------------------------- */

void Gray2BWRow(uint8_t *d, const uint8_t *s, int32_t pixels, int32_t outBytes, int32_t threshold, uint8_t background) {
    const int32_t full = pixels / 8 < outBytes ? pixels / 8 : outBytes;
    PackGrayFull(d, s, full, threshold);
    PackTail(d, pixels, outBytes, full, threshold, background, [s](int32_t i) { return static_cast<int32_t>(s[i]); });
}
