/*
 * FFilterPrivate.h - the filter routines shared inside background/ (and by
 * its tests): kernels, convolution, YCbCr conversion and the channel
 * routines behind fBlur, fSharpen and fUnsharpMask. Not for other modules.
 */
#pragma once

#include <cstdint>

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
