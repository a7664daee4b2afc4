/*
 * FFilterLib.cpp - the channel routines of the filters: blur, sharpen,
 * unsharp mask and unblur mask, for one byte per pixel (_8u_C1) and for
 * three or four bytes per pixel (_8u_C3), and their dispatchers.
 *
 * Every routine smooths with a kernel of fInfoSettings and mixes the
 * smoothed value b with the source value s at the 12-bit weight
 * w = amount * 4096 / 100:
 *   blur       min(255, (b w + s (4096 - w) + 2048) >> 12)
 *   sharpen    clamp(s + (((s - b) w + 2048) >> 12))
 *   unsharp    s where |s - b| < threshold, else sharpen
 *   unblur     clamp(((4096 - w) s + w b + 2048) >> 12) where |s - b| < threshold, else s
 * Colour pixels are filtered on Y of a YCbCr conversion and converted back,
 * except under channel sequence 0, where bytes 0, 1 and 2 are filtered each
 * by itself.
 */
#include <cstdlib>
#include <cstring>

#include "background/FFilterPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Runs four image filters through one template pair, so that a filter is chosen at compile time by
// its FMixRule value. A call enters at a dispatcher such as QXFBlur, passes Dispatch, which picks
// the one-channel or the colour routine, and ends in RunC1 or RunC3. Those two check the
// arguments, fetch a fixed-point kernel, convolve into a working block and mix that block with the
// source into the destination. The public routines add only their name, their log texts and a zero
// threshold where the rule has none. The kernel and the mix both count in 12 fraction bits, and
// the scalar rules here must give the same bytes as fMixRowAvx2.
static constexpr const char kLogSource[] = "FFilterLib";

// A size of zero or above QX_MAX_BLOCK returns nullptr before the allocator is reached, so pOld is
// not handed on in that case and stays with the caller.
void *fAllocateMemoryInternal(void *pOld, size_t size) {
    if (size == 0 || size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemoryInternal(pOld, size, 0);
}

// Applies the same size limits as fAllocateMemoryInternal but draws from AllocateMemory; a refused
// size likewise leaves pOld untouched.
void *fAllocateMemory(void *pOld, size_t size) {
    if (size == 0 || size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemory(pOld, size, 0);
}

namespace {

using Kind = FMixRule;

// Log texts of one public routine. RunC1 and RunC3 are shared templates, so the caller's name and
// wording must be passed in. The pointers are kept, not the characters, which is sound because
// string literals and __func__ live for the whole program.
struct RoutineNames {
    const char *name;
    const char *badArgs;   // missing pointer and bad argument message
    const char *noMemory;  // allocation failure message
};

// Turns on the threshold range check in CheckCommon. Blur and sharpen pass 0 for the threshold and
// their rules never read it.
template <Kind K> constexpr bool kHasThreshold = K == Kind::Unsharp || K == Kind::Unblur;

inline int32_t clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The shift rounds to the nearest step, with halves going up, and works on negative differences as
// an arithmetic shift. With s = 100 and w = 2048, b = 90 gives (20480 + 2048) >> 12 = 5 and so
// 105, while b = 110 gives (-20480 + 2048) >> 12 = -5 and so 95. The largest product, 255 * 16384,
// stays far inside 32 bits.
inline int32_t sharpenRule(int32_t s, int32_t b, int32_t w) { return clamp255(s + (((s - b) * w + 2048) >> 12)); }
// Amounts above 100 make 4096 - w negative, so the result runs past b instead of stopping at it,
// and the clamp is needed at both ends. With s = 100, b = 104 and w = 8192 the sum is 444416,
// which shifts down to 108.
inline int32_t unblurRule(int32_t s, int32_t b, int32_t w) { return clamp255(((4096 - w) * s + w * b + 2048) >> 12); }

// Scalar rule for a single sample, also used for the pixels that the AVX2 row leaves over. The
// threshold test is strict: at 0 unsharp changes every sample and unblur none, and at 256, which
// no byte difference reaches, it is the other way round.
template <Kind K> inline int32_t mixRule(int32_t s, int32_t b, int32_t w, int32_t threshold) {
    if constexpr (K == Kind::Blur) {
        // No lower clamp is needed, because blur amounts end at 100: w stays within 0..4096, both
        // weights are non-negative and so is the sum.
        const int32_t v = (b * w + s * (4096 - w) + 2048) >> 12;
        return v > 255 ? 255 : v;
    } else if constexpr (K == Kind::Sharpen) {
        return sharpenRule(s, b, w);
    } else if constexpr (K == Kind::Unsharp) {
        return std::abs(s - b) < threshold ? s : sharpenRule(s, b, w);
    } else {
        return std::abs(s - b) < threshold ? unblurRule(s, b, w) : s;
    }
}

// Upper limit of the amount in percent. 100 keeps the blur weight at or below 4096, and 400 gives
// w = 16384, which still fits the signed 16-bit weights of the AVX2 row.
template <Kind K> constexpr int32_t kMaxAmount = K == Kind::Blur ? 100 : 400;

// Argument checks shared by both routine forms; 1 when the call may proceed.
template <Kind K>
int32_t CheckCommon(int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                    int64_t rowBytes, int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount) {
    // Row strides must be positive, so an image described with a negative stride is refused here.
    if (lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < 1 || lDstBytesPerLine < 1) return -2;
    // A row must hold all its pixel bytes. rowBytes is 64 bits wide so that channels times width
    // cannot wrap for a huge width and slip through this test.
    if (lSrcBytesPerLine < rowBytes || lDstBytesPerLine < rowBytes) return -2;
    if (lKernelType != 1 && lKernelType != 2) return -2;
    // The radius limit belongs with the 225-entry kernel arrays of RunC1 and RunC3; a larger
    // radius would need more room there.
    if (lRadius < 1 || lRadius > 7) return -2;
    // 256 is allowed on purpose of the range: byte differences end at 255, so it is the value that
    // puts every sample below the threshold.
    if (kHasThreshold<K> && (lThreshold < 0 || lThreshold > 256)) return -2;
    if (lAmount < 0 || lAmount > kMaxAmount<K>) return -2;
    return 1;
}

// Copies the pixel bytes of each row and leaves any padding at the end of the destination rows as
// it was. memmove permits a source row and its destination row to overlap.
void CopyRows(const uint8_t *pSrc, uint8_t *pDst, int32_t lHeight, int32_t lSrcBytesPerLine,
              int32_t lDstBytesPerLine, size_t rowBytes) {
    if (pSrc == pDst) return;
    for (int32_t y = 0; y < lHeight; ++y)
        std::memmove(pDst + static_cast<size_t>(y) * lDstBytesPerLine, pSrc + static_cast<size_t>(y) * lSrcBytesPerLine,
                     rowBytes);
}

// One-channel form of all four filters. It returns 1 on success, its own codes for bad arguments
// or memory, or the code below 1 that a kernel or convolution call gave. Source and destination
// may be the same buffer with equal strides, since the smoothed values go to a separate block and
// each source byte is read before its place is written.
template <Kind K>
int32_t RunC1(const RoutineNames &names, const uint8_t *pSrc, uint8_t *pDst, int32_t lBitsPerSample,
              int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
              int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount) {
    const char *fn = names.name;
    // Each way out logs a matching MSGOut line with the result; a new return needs one too, or the
    // trace loses its pairing.
    QXLOG_NAMED(QXLOG_L3, fn, "In\n");
    int32_t result = 1;
    // Missing pointers are tested first, so -10 wins over -2 when several arguments are bad.
    if (!pSrc || !pDst) {
        result = -10;
    } else if (lBitsPerSample != 8 || lChannels != 1) {
        result = -2;
    } else {
        result = CheckCommon<K>(lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, lWidth, lKernelType, lRadius,
                                lThreshold, lAmount);
    }
    if (result != 1) {
        QXLOG_NAMED(QXLOG_L1, fn, "%s", names.badArgs);
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
        return result;
    }
    // At amount 0 the weight is 0 and each rule gives back s, so a row copy has the same outcome
    // without a kernel or a working block. It stands after the checks, so bad arguments are still
    // reported at amount 0.
    if (lAmount == 0) {
        CopyRows(pSrc, pDst, lHeight, lSrcBytesPerLine, lDstBytesPerLine, static_cast<size_t>(lWidth));
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", 1);
        return 1;
    }
    // 225 entries is the room that fGetFixedFilter asks for over its whole radius range.
    int32_t kernel[225];
    int32_t kw = 0, kh = 0, count = 0;
    // The 12 is the number of fraction bits in the weights. The convolution calls below must be
    // given the same number, or the smoothed values come out at the wrong scale.
    result = fGetFixedFilter(kernel, &kw, &kh, &count, lKernelType, lRadius, 12);
    if (result < 1) {
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
        return result;
    }
    if constexpr (K == Kind::Blur) {
        // The Gaussian of radius 1 blurs in one walk without a smoothed copy.
        result = fBlurBinomial_8u(pSrc, pDst, kernel, kw, kh, count, lWidth, lHeight, lSrcBytesPerLine,
                                  lDstBytesPerLine, 12, lAmount * 4096 / 100);
        // 0 means that the kernel or an argument does not suit the short path and nothing was
        // written, so control goes on to the general path. Anything else is final: 1 for a
        // finished image, -9 for memory.
        if (result != 0) {
            if (result == -9) QXLOG_NAMED(QXLOG_L1, fn, "%s", names.noMemory);
            QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
            return result;
        }
    }
    // The convolution writes every pixel of the smoothed rows before the mix
    // reads them, so the block needs no zero fill.
    QXBlock work(qxMulSize(static_cast<size_t>(lSrcBytesPerLine), static_cast<size_t>(lHeight)), QXBlock::kInternal,
                 QXBlock::kUnfilled);
    // pDst has not been written at this point, so a memory failure leaves the destination as it
    // was.
    if (!work.ok()) {
        QXLOG_NAMED(QXLOG_L1, fn, "%s", names.noMemory);
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", -9);
        return -9;
    }
    uint8_t *blurred = work.get();
    // The smoothed copy uses the source stride, so one row offset serves both s and b in the mix
    // below. The sample step is 1 because the pixels are single bytes.
    result = fConvolveAtCenter_8u(pSrc, blurred, kernel, kw, kh, count, 8, 1, lWidth, lHeight, lSrcBytesPerLine,
                                  lSrcBytesPerLine, 12);
    if (result >= 1) {
        // The percent value becomes a 12-bit weight, rounded down: 50 gives 2048, 33 gives 1351
        // and 400 gives 16384. It has to agree with the weight passed to fBlurBinomial_8u above,
        // so that both blur paths give the same bytes.
        const int32_t w = lAmount * 4096 / 100;
        for (int32_t y = 0; y < lHeight; ++y) {
            // The row number is widened before the multiplication, as y times the stride can pass
            // the 32-bit range: 50000 rows of 50000 bytes make 2.5 billion.
            const uint8_t *s = pSrc + static_cast<size_t>(y) * lSrcBytesPerLine;
            const uint8_t *b = blurred + static_cast<size_t>(y) * lSrcBytesPerLine;
            uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
            // The vector row does whole groups of 16 and returns how many pixels it finished; the
            // scalar loop carries on from there. At width 100 it does 96 and leaves 4. Without
            // AVX2, x starts at 0 and the scalar rule does the whole row.
            int32_t x = qxCpuHas(QXCpu::AVX2) ? fMixRowAvx2(K, s, b, d, lWidth, w, lThreshold) : 0;
            for (; x < lWidth; ++x) d[x] = static_cast<uint8_t>(mixRule<K>(s[x], b[x], w, lThreshold));
        }
    }
    QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
    return result;
}

// Colour form of the filters for interleaved pixels of three or four bytes. Under a nonzero
// channel sequence it converts to YCbCr, smooths and mixes Y alone, then converts the destination
// back in place. Under sequence 0 it smooths bytes 0, 1 and 2 separately and mixes them directly.
// Results below 1 from any helper stop the later steps and are returned.
template <Kind K>
int32_t RunC3(const RoutineNames &names, const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq,
              int32_t lBitsPerSample, int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
              int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount) {
    const char *fn = names.name;
    QXLOG_NAMED(QXLOG_L3, fn, "In\n");
    int32_t result = 1;
    if (!pSrc || !pDst) {
        result = -10;
    } else if (lBitsPerSample != 8 || (lChannels != 3 && lChannels != 4) || lChannelSeq < 0 || lChannelSeq > 5) {
        result = -2;
    } else {
        // The cast comes before the multiplication, so the row length is computed in 64 bits.
        result = CheckCommon<K>(lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine,
                                static_cast<int64_t>(lChannels) * lWidth, lKernelType, lRadius, lThreshold, lAmount);
    }
    // RGBA, BGRA and ARGB name a fourth byte that a three-byte pixel lacks.
    if (result == 1 && lChannels == 3 && (lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5)) result = -4;
    if (result != 1) {
        QXLOG_NAMED(QXLOG_L1, fn, "%s", names.badArgs);
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
        return result;
    }
    // As in RunC1 the weight would be 0; the copy here also spares colour pixels the rounding of a
    // trip through YCbCr and back.
    if (lAmount == 0) {
        CopyRows(pSrc, pDst, lHeight, lSrcBytesPerLine, lDstBytesPerLine, static_cast<size_t>(lChannels) * lWidth);
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", 1);
        return 1;
    }
    int32_t kernel[225];
    int32_t kw = 0, kh = 0, count = 0;
    result = fGetFixedFilter(kernel, &kw, &kh, &count, lKernelType, lRadius, 12);
    if (result < 1) {
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
        return result;
    }
    // Both working blocks keep the source stride and height, so the same offsets fit the source,
    // the converted image and the smoothed image.
    const auto size = qxMulSize(static_cast<size_t>(lSrcBytesPerLine), static_cast<size_t>(lHeight));
    const bool luminance = lChannelSeq != 0;
    QXBlock work(size), ycc;
    // The second block is needed for the YCbCr copy only. If it cannot be had, work is given up as
    // well, so that the single test below covers both blocks.
    if (work.ok() && luminance && !ycc.take(size)) work.reset();
    if (!work.ok()) {
        QXLOG_NAMED(QXLOG_L1, fn, "%s", names.noMemory);
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", -9);
        return -9;
    }
    uint8_t *blurred = work.get();
    // plane is the image that is smoothed and mixed: the caller's pixels under sequence 0, the
    // YCbCr copy otherwise. The source itself is not converted in place.
    const uint8_t *plane = pSrc;
    if (luminance) {
        // The mix below relies on the layout this leaves in ycc: Y in byte 0 of each pixel,
        // followed by the two chroma bytes.
        result = fConvertRGBToYCbCr_8u_C3(pSrc, ycc.get(), lChannelSeq, 8, lChannels, lWidth,
                                          lHeight, lSrcBytesPerLine, lSrcBytesPerLine, 16);
        plane = ycc.get();
    }
    // One pass for Y, or three for the separate colour bytes. The offset c selects the byte within
    // the pixel and lChannels is the step to the next pixel. A failed conversion or pass ends the
    // loop through the test of result.
    const int selected = luminance ? 1 : 3;
    for (int c = 0; c < selected && result >= 1; ++c)
        result = fConvolveAtCenter_8u(plane + c, blurred + c, kernel, kw, kh, count, 8, lChannels, lWidth, lHeight,
                                      lSrcBytesPerLine, lSrcBytesPerLine, 12);
    if (result >= 1) {
        const int32_t w = lAmount * 4096 / 100;
        // The mask rules of sequence 0 compare a sum over the pixel, so the threshold is scaled by
        // the channel count. With three channels and a threshold of 10 the limit is 30:
        // differences of 12, 9 and 8 add up to 29 and count as below it, although 12 alone is
        // above 10.
        const int32_t sumThreshold = lThreshold * lChannels;
        for (int32_t y = 0; y < lHeight; ++y) {
            const uint8_t *s = plane + static_cast<size_t>(y) * lSrcBytesPerLine;
            const uint8_t *b = blurred + static_cast<size_t>(y) * lSrcBytesPerLine;
            uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
            for (int32_t x = 0; x < lWidth; ++x, s += lChannels, b += lChannels, d += lChannels) {
                // Y is mixed by the same scalar rule as a one-channel image, with the unscaled
                // threshold, and the chroma bytes pass through unsmoothed. Until the conversion
                // after the loop, pDst holds YCbCr values, not colours.
                if (luminance) {
                    const uint8_t cb = s[1], cr = s[2];
                    d[0] = static_cast<uint8_t>(mixRule<K>(s[0], b[0], w, lThreshold));
                    d[1] = cb;
                    d[2] = cr;
                } else if constexpr (K == Kind::Blur || K == Kind::Sharpen) {
                    // These two rules have no threshold, so each byte is independent of its
                    // neighbours and the 0 passed here is never read.
                    const int32_t r0 = mixRule<K>(s[0], b[0], w, 0), r1 = mixRule<K>(s[1], b[1], w, 0),
                                  r2 = mixRule<K>(s[2], b[2], w, 0);
                    d[0] = static_cast<uint8_t>(r0);
                    d[1] = static_cast<uint8_t>(r1);
                    d[2] = static_cast<uint8_t>(r2);
                } else {
                    // One decision for the pixel on the summed differences.
                    const int32_t s0 = s[0], s1 = s[1], s2 = s[2];
                    const int32_t diff = std::abs(s0 - b[0]) + std::abs(s1 - b[1]) + std::abs(s2 - b[2]);
                    // Starting from the source values makes "unchanged" the result when neither
                    // branch below applies.
                    int32_t r0 = s0, r1 = s1, r2 = s2;
                    // The comparisons match mixRule: a sum equal to the limit is sharpened by
                    // unsharp and left alone by unblur. The bytes of a pixel change together or
                    // not at all, which a test for each byte would not ensure.
                    if (K == Kind::Unsharp && diff >= sumThreshold) {
                        r0 = sharpenRule(s0, b[0], w);
                        r1 = sharpenRule(s1, b[1], w);
                        r2 = sharpenRule(s2, b[2], w);
                    } else if (K == Kind::Unblur && diff < sumThreshold) {
                        r0 = unblurRule(s0, b[0], w);
                        r1 = unblurRule(s1, b[1], w);
                        r2 = unblurRule(s2, b[2], w);
                    }
                    d[0] = static_cast<uint8_t>(r0);
                    d[1] = static_cast<uint8_t>(r1);
                    d[2] = static_cast<uint8_t>(r2);
                }
            }
        }
        // Must wait until all rows are mixed, as it converts the whole destination in place. Its
        // return code becomes the result of the routine.
        if (luminance)
            result = fConvertYCbCrToRGB_8u_C3(pDst, pDst, lChannelSeq, 8, lChannels, lWidth, lHeight,
                                              lDstBytesPerLine, lDstBytesPerLine, 16);
    }
    QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
    return result;
}

// The log texts differ between routines; which one a routine uses is set in its RoutineNames and
// has no effect on the return code.
constexpr const char kWrong[] = "Error!! Wrong parameters!!\n";
constexpr const char kError[] = "Error!!\n";
constexpr const char kAllocFailed[] = "Error!! Allocate memory failed!!\n";

// Checks only what is needed to choose a routine and leaves pointers, sizes and filter settings to
// RunC1 or RunC3. Unsupported sample depths or channel counts therefore give -4 here, even with a
// missing pointer, whereas the routines called directly give -2 for them.
template <Kind K>
int32_t Dispatch(const char *fn, const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                 int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                 int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra2, int32_t lKernelType, int32_t lRadius,
                 int32_t lThreshold, int32_t lAmount) {
    QXLOG_NAMED(QXLOG_L3, fn, "In\n");
    // pExtra is only compared with nullptr, never read. When it is given, lExtra2 must be below
    // the width: at width 100, 99 passes and 100 is refused. When it is null, lExtra2 is ignored.
    if (lBitsPerSample != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) ||
        (pExtra != nullptr && lExtra2 >= lWidth)) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!\n");
        QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", -4);
        return -4;
    }
    int32_t result;
    // The branch is taken at compile time because the blur and sharpen routines have no threshold
    // parameter; lThreshold is dropped for those two.
    if constexpr (K == Kind::Blur) {
        result = lChannels == 1 ? QXFBlur_8u_C1(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                                lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lAmount)
                                : QXFBlur_8u_C3(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                                lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lAmount);
    } else if constexpr (K == Kind::Sharpen) {
        result = lChannels == 1
                     ? QXFSharpen_8u_C1(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                        lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lAmount)
                     : QXFSharpen_8u_C3(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                        lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lAmount);
    } else if constexpr (K == Kind::Unsharp) {
        result = lChannels == 1
                     ? QXFUnsharpMask_8u_C1(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                            lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold,
                                            lAmount)
                     : QXFUnsharpMask_8u_C3(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                            lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold,
                                            lAmount);
    } else {
        result = lChannels == 1
                     ? QXFUnblurMask_8u_C1(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                           lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold,
                                           lAmount)
                     : QXFUnblurMask_8u_C3(pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                           lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold,
                                           lAmount);
    }
    QXLOG_NAMED(QXLOG_L3, fn, "MSGOut: %d\n", result);
    return result;
}

}  // namespace

// The channel sequence has no meaning for single-byte pixels and is ignored; it is kept so that
// the C1 and C3 forms share one parameter list.
int32_t QXFBlur_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount) {
    (void)lChannelSeq;
    // __func__ must be taken here, in the public routine; inside RunC1 it would log the template's
    // name instead.
    static const RoutineNames names{__func__, kWrong, kError};
    return RunC1<Kind::Blur>(names, pSrc, pDst, lBitsPerSample, lChannels, lWidth, lHeight, lSrcBytesPerLine,
                             lDstBytesPerLine, lKernelType, lRadius, 0, lAmount);
}

int32_t QXFSharpen_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                         int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                         int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount) {
    (void)lChannelSeq;
    static const RoutineNames names{__func__, kError, kError};
    return RunC1<Kind::Sharpen>(names, pSrc, pDst, lBitsPerSample, lChannels, lWidth, lHeight, lSrcBytesPerLine,
                                lDstBytesPerLine, lKernelType, lRadius, 0, lAmount);
}

// Threshold 0..256 and amount 0..400 are accepted. Samples that differ from their smoothed value
// by less than the threshold are copied unchanged, so small variations are not amplified.
int32_t QXFUnsharpMask_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                             int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                             int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                             int32_t lAmount) {
    (void)lChannelSeq;
    static const RoutineNames names{__func__, kError, kError};
    return RunC1<Kind::Unsharp>(names, pSrc, pDst, lBitsPerSample, lChannels, lWidth, lHeight, lSrcBytesPerLine,
                                lDstBytesPerLine, lKernelType, lRadius, lThreshold, lAmount);
}

// The counterpart of QXFUnsharpMask_8u_C1: differences below the threshold are smoothed and larger
// ones, such as strong edges, are kept.
int32_t QXFUnblurMask_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                            int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                            int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                            int32_t lAmount) {
    (void)lChannelSeq;
    static const RoutineNames names{__func__, kError, kError};
    return RunC1<Kind::Unblur>(names, pSrc, pDst, lBitsPerSample, lChannels, lWidth, lHeight, lSrcBytesPerLine,
                               lDstBytesPerLine, lKernelType, lRadius, lThreshold, lAmount);
}

// Of the routines here, this one alone logs its own text for a failed allocation; the return value
// is -9 as in the others.
int32_t QXFBlur_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount) {
    static const RoutineNames names{__func__, kWrong, kAllocFailed};
    return RunC3<Kind::Blur>(names, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                             lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, 0, lAmount);
}

int32_t QXFSharpen_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                         int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                         int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount) {
    static const RoutineNames names{__func__, kError, kError};
    return RunC3<Kind::Sharpen>(names, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, 0, lAmount);
}

int32_t QXFUnsharpMask_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                             int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                             int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                             int32_t lAmount) {
    static const RoutineNames names{__func__, kError, kError};
    return RunC3<Kind::Unsharp>(names, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold, lAmount);
}

// Under channel sequence 0 the threshold is tested on the summed differences of a pixel, under the
// other sequences on Y alone, so the same threshold can select different pixels.
int32_t QXFUnblurMask_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                            int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                            int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                            int32_t lAmount) {
    static const RoutineNames names{__func__, kWrong, kError};
    return RunC3<Kind::Unblur>(names, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                               lSrcBytesPerLine, lDstBytesPerLine, lKernelType, lRadius, lThreshold, lAmount);
}

// Passes its own name on, so the log shows the dispatcher's In and MSGOut lines around those of
// the routine it calls. lExtra1 is ignored, and the threshold is fixed at 0.
int32_t QXFBlur(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample, int32_t lChannels,
                int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                const void *pExtra, int32_t lExtra1, int32_t lExtra2, int32_t lKernelType, int32_t lRadius,
                int32_t lAmount) {
    (void)lExtra1;
    return Dispatch<Kind::Blur>(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                lSrcBytesPerLine, lDstBytesPerLine, pExtra, lExtra2, lKernelType, lRadius, 0, lAmount);
}

int32_t QXFSharpen(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                   int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                   int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                   int32_t lKernelType, int32_t lRadius, int32_t lAmount) {
    (void)lExtra1;
    return Dispatch<Kind::Sharpen>(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                   lSrcBytesPerLine, lDstBytesPerLine, pExtra, lExtra2, lKernelType, lRadius, 0,
                                   lAmount);
}

int32_t QXFUnsharpMask(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                       int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                       int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                       int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount) {
    (void)lExtra1;
    return Dispatch<Kind::Unsharp>(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                   lSrcBytesPerLine, lDstBytesPerLine, pExtra, lExtra2, lKernelType, lRadius,
                                   lThreshold, lAmount);
}

// Takes the same arguments as QXFUnsharpMask, with lExtra1 ignored there too; the Kind given to
// Dispatch is what separates the two filters.
int32_t QXFUnblurMask(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                      int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount) {
    (void)lExtra1;
    return Dispatch<Kind::Unblur>(__func__, pSrc, pDst, lChannelSeq, lBitsPerSample, lChannels, lWidth, lHeight,
                                  lSrcBytesPerLine, lDstBytesPerLine, pExtra, lExtra2, lKernelType, lRadius,
                                  lThreshold, lAmount);
}
