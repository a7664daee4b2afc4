/*
 * JPGCrop.h - the JPEG crop parts inside the JPEG module: the projection
 * histograms, the strip-wise crop engines and the records of a page held
 * strip by strip. The crop-id store that fills those records and the
 * whole-page and strip-output crop runs that compose them with the
 * crop-deskew workers are the pipeline layer's (pipeline/pipeline.h).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

// Status of a strip-output call while further output strips remain.
constexpr int64_t QS_MORESTRIPS = -1036;

constexpr int32_t JPG_CROP_MAX_ID = 32;
constexpr int32_t JPG_CROP_MAX_NODE_LINES = 65408;

/* ---- Strip store records ---------------------------------------------------- */

struct JPGCropImage {
    int32_t nStripNum;         // JPEG strips joined in this node (0 for raw nodes)
    int32_t nIsFull;           // 1: nothing more is joined to this node
    uint8_t *pMemory;          // the node's bytes (allocation is nMemorySize + 1024)
    int32_t nMemorySize;       // usable capacity
    int32_t nImageSize;        // bytes in use
    int32_t nLines;            // image lines held
    int32_t nFirstStripLines;  // lines of the node's first strip
    int32_t nSOFHeightPos;     // offset of the SOF0 height field (JPEG nodes)
    JPGCropImage *pNext;
    // Layout of the strips joined into a JPEG node, checked for every later
    // strip: frame and scan header bytes after the height field, and the
    // table bytes (DQT and DHT segments).
    uint32_t ulLayoutHash;
    int32_t nMCUCount;         // MCUs per joined strip (restart interval)
};

struct JPGCrop {
    JPGCropImage *pFirst;
    int32_t nIsJpeg;
    int32_t nIsDirectJpeg;
    int32_t nChannels;
    int32_t nDepth;
    int32_t nChannelSeq;
    int32_t nResolutionX, nResolutionY;
    int32_t nImageWidth;
    int32_t nImageHeight;
    int32_t nImageWidthStep;
    int32_t nImageStripNum;
    int32_t nRangeTop, nRangeLeft, nRangeRight, nRangeBottom;
    int32_t nDesTop, nDesLeft, nDesRight, nDesBottom;
    int32_t nDesWidth, nDesHeight, nDesWidthStep;
    int32_t nNowPosOfImage;
    int32_t nNowPosOfPage;
    uint8_t *pTail;
    int32_t nTailHeight;
    int32_t nConvertStripHeight;
    // Layout of the tail's lines as the caller gave them (bits per pixel and
    // channel sequence of the raw strips), so that the last lines are encoded
    // like the full chunks.
    int32_t nTailBitsPerPixel;
    int32_t nTailChannelSeq;
    // Output layout fixed by the first strip-output call of the page.
    int32_t nOutFixed;
    int32_t nOutIsJpeg;
    int32_t nOutChannelSeq;
    int32_t nOutFixedSize;
    int32_t nOutFixedWidth, nOutFixedHeight;
};

/* ---- Crop engines (JPGCropEngine.cpp) --------------------------------------- */

int64_t JPGZEZuzaCrop(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg,
                      const uint8_t *pSrc, uint32_t ulJpegSizeSrc, int32_t lBitsPerPixel, int32_t lChannelSeq,
                      int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lXResolution,
                      int32_t lYResolution, int32_t lDoOutputJpeg, int32_t lQuality, uint8_t **pDes,
                      uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq, const int64_t *plDesImagePadVal,
                      int64_t *plDesWidth, int64_t *plDesHeight, int64_t *plDesBytesPerLine, int64_t *pStatus);
int64_t JPGZEZuzaCropStrip(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg,
                           JPGCrop *pJPGCrop, int32_t lDoOutputJpeg, int32_t lMaxDesStripHeight, int32_t lQuality,
                           uint8_t **pDes, uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq,
                           const int64_t *plDesImagePadVal, int64_t *plDesStripHeight, int64_t *plDesWidth,
                           int64_t *plDesHeight, int64_t *plDesBytesPerLine, int64_t *pStatus);
