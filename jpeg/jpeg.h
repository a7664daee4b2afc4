/*
 * jpeg.h - what the rest of the library may call of the JPEG codec: its
 * locks and id resets, the map of its result codes, the switch and loader of
 * the run-time JPEG library and its coding calls, the front end of the own
 * baseline codec with its EXIF calls, and the hooks of the JPEG exports.
 *
 * Every call that returns a message code writes the status code through its
 * last argument when that is not null.
 */
#pragma once

#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Locks, result map, switch, hooks ------------------------------------ */

void jpgInitLock();
void jpgDestroyLock();
void jpgLock(int64_t skip);
void jpgUnlock(int64_t skip);
int64_t jpgMsgToStatus(int64_t code, int64_t *pStatus);
int32_t jpgDoRunLibJPEG(int64_t switchOff);

void jpgEncoderEnterHook();
void jpgDecoderEnterHook();
void jpgCropEnterHook();
void jpgEncoderResetHook();
void jpgDecoderResetHook();
void jpgCropResetHook();

/* ---- Ids shared by both back ends ---------------------------------------- */

// Releases one image id (or all when `all` is not 0) in the bridge and in the
// own codec; writes 0 into the id byte when given.
void jpgReset(uint8_t *pbyImageId, int64_t all);

/* ---- Run-time JPEG library ------------------------------------------------ */

int32_t jpgLibJPEGIsLoaded();
int32_t jpgLibJPEGDefaultName(char *buffer, int32_t size);
int32_t jpgLibJPEGLoadLibrary(const char *path, int64_t *pStatus);
void jpgLibJPEGFreeLibrary();

int64_t jpgLibJPEGEncoderInitialize(uint8_t *pbyId, int64_t lQuality, int64_t lChannelSeq, int64_t lBitsPerPixel,
                                    int64_t lWidth, int64_t lHeight, int64_t lResolutionX, int64_t lResolutionY,
                                    int64_t *pStatus);
int64_t jpgLibJPEGEncoderWriteStrip(uint8_t *pbyId, const uint8_t *pbyBuffer, int64_t lLinesNum,
                                    int64_t lBytesPerLine, int64_t *pStatus);
int64_t jpgLibJPEGEncoderFinish(uint8_t *pbyId, uint8_t **pbyJFIF, uint64_t *pulJFIFBufferSize, int64_t *pStatus);
int64_t jpgLibJPEGDecoderInitialize(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                    int64_t lChannelSeq, int64_t *plBitsPerPixel, int64_t *plWidth,
                                    int64_t *plHeight, int64_t *plResolutionX, int64_t *plResolutionY,
                                    int64_t *pStatus);
int64_t jpgLibJPEGDecoderReadStrip(uint8_t *pbyId, uint8_t **pbyBuffer, int64_t lLinesNum, int64_t lBytesPerLine,
                                   int64_t *pStatus);
int64_t jpgLibJPEGDecoderFinish(uint8_t *pbyId, int64_t *pStatus);

/* ---- Front end of the own codec ------------------------------------------ */

int64_t jpgEncoder(const uint8_t *pImage, uint8_t **pJFIF, int64_t lCompactMode, int64_t lQuality,
                   int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth, int64_t lHeight,
                   int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution, uint64_t *pulJFIFSize,
                   int64_t *pStatus);
int64_t jpgDecoder(uint8_t *pbyImageId, const uint8_t *pJFIF, uint8_t **pImage, uint64_t ulJFIFSize, int64_t lPosY,
                   int64_t lStripLines, int64_t lRGBChannelSeq, int64_t *plBitsPerPixel, int64_t *plWidth,
                   int64_t *plHeight, int64_t *plBytesPerLine, int64_t *plXResolution, int64_t *plYResolution,
                   int64_t *pStatus);
int64_t jpgGetJFIFImageInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, int64_t *plBitsPerPixel, int64_t *plWidth,
                            int64_t *plHeight, int64_t *plXResolution, int64_t *plYResolution, int64_t *plMCUCount,
                            int64_t *plStripCount, int64_t *plStripMCUCount, int64_t *plMCUWidth,
                            int64_t *plMCUHeight, int64_t *pStatus);
// The depth, size and resolutions of a JFIF stream from its header alone
// (the entropy-coded data is not read); a message code, status in *pStatus.
int64_t jpgGetJFIFHeaderInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, int64_t *plBitsPerPixel, int64_t *plWidth,
                             int64_t *plHeight, int64_t *plXResolution, int64_t *plYResolution, int64_t *pStatus);
int64_t jpgWriteEXIFImageInfo(const uint8_t *pJFIFSrc, uint64_t ulJFIFSizeSrc, uint8_t **pJFIFDst,
                              uint64_t *pulJFIFSizeDst, const EXIFImageInfo *pInfo, int64_t *pStatus);
int64_t jpgReadEXIFImageInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, EXIFImageInfo *pInfo, int64_t *pStatus);

