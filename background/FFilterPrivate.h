/*
 * FFilterPrivate.h - the filter routines shared inside background/ (and by
 * its tests): kernels, convolution, YCbCr conversion and the channel
 * routines behind fBlur, fSharpen and fUnsharpMask. Not for other modules.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "background/background.h"

// Kernel of type 1 (box) or 2 (Gaussian), radius 1..7, weights in fixed point
// with `precision` fraction bits (below 13) into room for 225 entries.
int32_t fGetFixedFilter(int32_t *pKernel, int32_t *plWidth, int32_t *plHeight, int32_t *plCount, int32_t lType,
                        int32_t lRadius, int32_t lPrecision);

// One channel of an interleaved 8-bit image convolved with edge repetition;
// pSrc and pDst point at the channel's first byte, lPixelStep bytes apart.
int32_t fConvolveAtCenter_8u(const uint8_t *pSrc, uint8_t *pDst, const int32_t *pKernel, int32_t lKernelWidth,
                             int32_t lKernelHeight, int32_t lCount, int32_t lBitsPerSample, int32_t lPixelStep,
                             int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                             int32_t lPrecision);

int32_t fConvertRGBToYCbCr_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                                 int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                                 int32_t lDstBytesPerLine, int32_t lShift);
int32_t fConvertYCbCrToRGB_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                                 int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                                 int32_t lDstBytesPerLine, int32_t lShift);

// Byte positions of R, G, B and alpha (-1: none) of a filter pixel.
struct FChannelPositions {
    int r, g, b, alpha;
};
FChannelPositions fChannelPositions(int32_t lChannelSeq);

/* Channel routines: 1 on success, -10 missing pointer, -2 bad argument,
 * -4 a sequence naming a byte beyond a three-byte pixel, -9 memory. */
int32_t QXFSharpen_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                         int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                         int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount);
int32_t QXFUnsharpMask_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                             int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                             int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                             int32_t lAmount);
int32_t QXFUnblurMask_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                            int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                            int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                            int32_t lAmount);
int32_t QXFBlur_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount);
int32_t QXFSharpen_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                         int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                         int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount);
int32_t QXFUnsharpMask_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                             int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                             int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                             int32_t lAmount);
int32_t QXFUnblurMask_8u_C3(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                            int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                            int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lThreshold,
                            int32_t lAmount);

// Dispatchers to the C1 or C3 routine by channel count; -4 for 16-bit samples,
// other channel counts, or a given pointer whose second integer is not below
// the width.
int32_t QXFBlur(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample, int32_t lChannels,
                int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine,
                const void *pExtra, int32_t lExtra1, int32_t lExtra2, int32_t lKernelType, int32_t lRadius,
                int32_t lAmount);
int32_t QXFSharpen(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                   int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                   int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                   int32_t lKernelType, int32_t lRadius, int32_t lAmount);
int32_t QXFUnsharpMask(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                       int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                       int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                       int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount);
int32_t QXFUnblurMask(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, const void *pExtra, int32_t lExtra1, int32_t lExtra2,
                      int32_t lKernelType, int32_t lRadius, int32_t lThreshold, int32_t lAmount);

// Working and output blocks of the filters (flags 0); nothing for sizes that
// do not fit.
void *fAllocateMemoryInternal(void *pOld, size_t size);
void *fAllocateMemory(void *pOld, size_t size);

// The blur of one contiguous channel when the kernel is the 3 x 3 binomial
// form (the Gaussian of radius 1): the smoothed value blended into the source
// at lWeight / 4096 in one walk, with the bytes of fConvolveAtCenter_8u
// followed by the blur's blend. Source and destination may be the same
// buffer. Returns 1, 0 (another kernel or argument: nothing written) or -9.
int32_t fBlurBinomial_8u(const uint8_t *pSrc, uint8_t *pDst, const int32_t *pKernel, int32_t lKernelWidth,
                         int32_t lKernelHeight, int32_t lCount, int32_t lWidth, int32_t lHeight,
                         int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, int32_t lPrecision, int32_t lWeight);

/* ---- Convolution plan and its vector kernels ------------------------------ */

// Taps of a kernel as fConvolveAtCenter_8u runs them.
struct ConvPlan {
    std::vector<int32_t> row;     // kernel row of each tap
    std::vector<int32_t> col;     // kernel column of each tap
    std::vector<int32_t> weight;  // weight of each tap
    std::vector<size_t> groupEnd; // 16-bit path: end of each group of taps whose sum fits 16 bits
    int32_t pre = 0;              // bits removed from every product
    int32_t finalShift = 0;
    int32_t round = 0;
};

// 16 weights of one tap, broadcast for the Q15 loop.
struct alignas(32) WeightLanes16 {
    int16_t lane[16];
};

// AVX2 row kernels (FInfoSettings_avx2.cpp) beside the scalar reference in
// FInfoSettings.cpp; only when qxCpuHas(QXCpu::AVX2). Each returns the first
// column left for the scalar form. Q15: ring words int16 sample << 7;
// Madd: int32 sample | 1 << 16 with one (weight, add) word per tap.
int32_t fConvolveRowQ15(const int16_t *const *tapRows, const WeightLanes16 *weights, const ConvPlan &plan,
                        int32_t width, uint8_t *out, int32_t step);
int32_t fConvolveRowMadd(const int32_t *const *tapRows, const int32_t *words, const ConvPlan &plan, int32_t width,
                         uint8_t *out, int32_t step);
// Contiguous samples into ring words; returns the count done.
int32_t fFillWordsAvx2(int16_t *mid, const uint8_t *s, int32_t width);
int32_t fFillWordsAvx2(int32_t *mid, const uint8_t *s, int32_t width);

// The 3 x 3 binomial kernel (1 2 1 / 2 4 2 / 1 2 1) as two passes of 16-bit
// sums. Columns: v[x] = up[x] + 2 mid[x] + down[x] for x in [from, width).
// Row: out[x] = (v[x-1] + 2 v[x] + v[x+1] + bias) >> shift, clamped to a
// byte, for x in [from, width); v[-1] and v[width] must hold the edge values.
// The SSE2 forms (FInfoSettings_sse2.cpp, only when qxCpuHas(QXCpu::SSE2))
// return the first column left for the scalar form.
void fBinomialColumnsScalar(const uint8_t *up, const uint8_t *mid, const uint8_t *down, uint16_t *v, int32_t from,
                            int32_t width);
void fBinomialRowScalar(const uint16_t *v, uint8_t *out, int32_t from, int32_t width, int32_t bias, int32_t shift);
int32_t fBinomialColumnsSse2(const uint8_t *up, const uint8_t *mid, const uint8_t *down, uint16_t *v, int32_t width);
int32_t fBinomialRowSse2(const uint16_t *v, uint8_t *out, int32_t width, int32_t bias, int32_t shift);
// The row pass blended into the source row s: with b the row pass's byte,
// d[x] = min(255, (b w + s[x] (4096 - w) + 2048) >> 12), w in 0..4096.
void fBinomialBlurRowScalar(const uint16_t *v, const uint8_t *s, uint8_t *d, int32_t from, int32_t width, int32_t bias,
                            int32_t shift, int32_t w);
int32_t fBinomialBlurRowSse2(const uint16_t *v, const uint8_t *s, uint8_t *d, int32_t width, int32_t bias,
                             int32_t shift, int32_t w);
// AVX2 forms of the column pass and the blurring row pass
// (FInfoSettings_avx2.cpp, only when qxCpuHas(QXCpu::AVX2)), same contract.
int32_t fBinomialColumnsAvx2(const uint8_t *up, const uint8_t *mid, const uint8_t *down, uint16_t *v, int32_t width);
int32_t fBinomialBlurRowAvx2(const uint16_t *v, const uint8_t *s, uint8_t *d, int32_t width, int32_t bias,
                             int32_t shift, int32_t w);

/* ---- Mixing rules and their vector kernel --------------------------------- */

// How a channel routine mixes the smoothed value b into the source value s.
enum class FMixRule { Blur, Sharpen, Unsharp, Unblur };
// One row of the rule K, 16 pixels at a time with AVX2 (FFilterLib_avx2.cpp),
// beside the scalar rule in FFilterLib.cpp; only when qxCpuHas(QXCpu::AVX2).
// Returns the pixels done; the scalar rule does the rest.
int32_t fMixRowAvx2(FMixRule rule, const uint8_t *s, const uint8_t *b, uint8_t *d, int32_t width, int32_t w,
                    int32_t threshold);

// Smooths one 8-bit channel (kernel type 1 box or 2 Gaussian, radius 1..7,
// amount 0..100 percent); source and destination may be the same buffer.
// Returns 1, -10 (missing pointer), -2 (bad argument) or -9 (memory).
int32_t QXFBlur_8u_C1(const uint8_t *pSrc, uint8_t *pDst, int32_t lChannelSeq, int32_t lBitsPerSample,
                      int32_t lChannels, int32_t lWidth, int32_t lHeight, int32_t lSrcBytesPerLine,
                      int32_t lDstBytesPerLine, int32_t lKernelType, int32_t lRadius, int32_t lAmount);
