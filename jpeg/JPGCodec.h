/*
 * JPGCodec.h - the library's own baseline JPEG codec, as the files of the
 * JPEG module see it: the internal result codes, the coder record kept per
 * image id, its entropy-coded segments and tables, the stream format
 * helpers, the encoder and decoder calls and the JFIF re-writer.
 *
 * Nothing outside jpeg/ includes this header except the module's tests; the
 * rest of the library goes through jpeg/jpeg.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Internal result codes ---------------------------------------------- */

constexpr int64_t JPGMsg_Ok = 1;
constexpr int64_t JPGMsg_NotFound = -1;
constexpr int64_t JPGMsg_BadValue = -2;
constexpr int64_t JPGMsg_Failed = -3;
constexpr int64_t JPGMsg_NotSupport = -4;
constexpr int64_t JPGMsg_BadImageId = -6;
constexpr int64_t JPGMsg_Busy = -8;
constexpr int64_t JPGMsg_LowMemory = -9;
constexpr int64_t JPGMsg_NullPointer = -10;
constexpr int64_t JPGMsg_DamagedData = -301;
constexpr int64_t JPGMsg_DamagedHeader = -302;

constexpr int32_t JPG_MAX_IMAGE_ID = 64;

/* ---- Records ------------------------------------------------------------- */

struct JPGQuantTb {
    uint8_t byQuant[64];    // quantiser values, natural order
    int32_t lScaled[64];    // encoder: divisors; decoder: dequantisation multipliers
};

struct JPGHuffTb {
    int32_t lCount;               // number of symbols
    uint8_t byBits[16];           // codes per length 1..16
    uint8_t byHuffVal[256];       // symbols by increasing code
    uint16_t wCode[256];          // code of the i-th symbol
    uint8_t bySize[256];          // code length of the i-th symbol
    uint8_t byIndexOfSymbol[256]; // encoder: index of each symbol value
    uint8_t byFirstByOnes[17];    // first symbol whose code starts with k one bits
    int32_t lLookCount;           // symbols with codes of at most 8 bits
    uint8_t byLook[256];          // symbol index per 8-bit prefix, 255 = longer code
    // Decoder search of codes longer than 8 bits: the largest code of each
    // length (-1 when none) and the index of its first symbol minus its code.
    int32_t lMaxCode[18];
    int32_t lValOffset[17];
    // The shortest code length that search needs to try for a prefix the
    // 8-bit look-ahead does not hold: 9 when the codes fit their lengths
    // (no code of 8 bits or fewer can then match such a prefix), else 1.
    int32_t lSearchFrom;
    // Decoder look-ahead in one access: code length << 8 | symbol for every
    // 8-bit prefix that starts with a code of at most 8 bits, else 0.
    uint16_t wLookFast[256];
    // Decoder look-ahead of a whole AC coefficient: for every
    // JPG_LOOK_COEF_BITS-bit prefix that holds a code of a non-zero
    // coefficient together with all its extra bits, value << 12 | run << 4 |
    // bits used (code and extra bits), else 0.
    int32_t lLookCoef[1 << 10];
};
constexpr int JPG_LOOK_COEF_BITS = 10;

// One entropy-coded segment (one restart interval). The data carry no byte
// stuffing and no markers; the buffer always has at least 8 bytes of zero
// padding behind its capacity so that the bit reader may look ahead.
struct JPGECS {
    uint8_t *pData;
    uint32_t ulSize;     // capacity while written, length once closed
    uint32_t ulBytePos;  // encoder: completed bytes; decoder: next byte to read
    uint32_t ulBitPos;   // bits already used in the current byte, 0..7
    int32_t lMCUDone;    // decoder: MCUs decoded from this segment
    int32_t lLastDC[4];  // DC predictors, 0 at the start of every segment
    JPGECS *pNext;
};

struct JPGCoder {
    uint8_t *pJFIF;
    uint32_t ulJFIFSize;
    int32_t lCompactMode;
    JPGECS *pFirstECS;
    JPGECS *pCurrentECS;
    int32_t lStripCount;
    int32_t lCurrentStrip;
    int32_t lStripMCUCount;
    int32_t lBytesPerPixel;
    int32_t lChannelSeq;
    int32_t lComponents;
    int32_t lPrecision;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lXResolution;
    int32_t lYResolution;
    int32_t lNoColorTransform;
    int32_t lSOFMarker;
    uint8_t byHSampling[4];
    uint8_t byVSampling[4];
    uint8_t byHStep[4];
    uint8_t byVStep[4];
    int32_t lMCUWidth;
    int32_t lMCUHeight;
    uint8_t byQuantTbId[4];
    JPGQuantTb *pQuantTb[4];
    uint8_t byDCHuffTbId[4];
    JPGHuffTb *pDCHuffTb[4];
    uint8_t byACHuffTbId[4];
    JPGHuffTb *pACHuffTb[4];
    uint8_t *pZeroPosTb;
    int32_t lKeepAtEnd;          // decoder: the id stays after the last line (QXJPGKeepDecoder)
    int32_t lColFirst, lColEnd;  // decoder: the wanted pixel columns, lColEnd 0 all
};

// The own codec's copy of the two EXIF texts (same layout as the public record).
struct JPGEXIFInfo {
    char Software[256];
    char Artist[256];
};

// The JFIF re-writer's record (joins strip streams into one stream).
struct JPGJFIF {
    uint8_t *pJFIF;
    uint32_t ulJFIFSize;
    uint32_t ulJFIFBufferSize;
    int32_t lBitsPerPixel;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lStripHeight;
    int32_t lXResolution;
    int32_t lYResolution;
    int32_t lSampling;
    int32_t lDRI;
    int32_t lQuantZigZag;
    const uint8_t *pLumQuant;
    const uint8_t *pChromQuant;
    int32_t lAdobe;
    uint8_t *pBuffer;
    int32_t lHeaderTaken;
    int32_t lStripCount;
    int32_t lSOFHeightPos;
    int32_t lDRIPos;
};

/* ---- Constant tables ------------------------------------------------------ */

extern const uint8_t jpgZigZag[64];     // entry k: natural index of the k-th zig-zag coefficient
extern const uint8_t jpgLumQuantK1[64];
extern const uint8_t jpgChromQuantK2[64];
extern const uint8_t jpgDCLumBits[16], jpgDCLumVal[12];
extern const uint8_t jpgDCChromBits[16], jpgDCChromVal[12];
extern const uint8_t jpgACLumBits[16], jpgACLumVal[162];
extern const uint8_t jpgACChromBits[16], jpgACChromVal[162];

/* ---- Ids, records, segments (JPGCommon.cpp) ------------------------------- */

int64_t QXJPGResetJpeg(int32_t *pnJPGImageId);
int64_t jpgAssignImageId(int32_t *pnJPGImageId);
JPGCoder *jpgCoderOfId(int32_t id);          // record attached to a valid id, or null
void jpgAttachCoder(int32_t id, JPGCoder *coder);
void jpgFreeCoderContents(JPGCoder *coder);
JPGECS *jpgNewECS(int32_t *pCount, int64_t initialSize, int64_t growStep);
JPGECS *jpgAppendECS(int32_t *pCount, JPGECS *current, uint32_t *pBytes, uint32_t *pBits, int64_t initialSize,
                     int64_t growStep);
void jpgFreeECSList(JPGECS *first);
void *jpgAlloc(void *old, size_t size);
void *jpgAllocOutput(void *old, size_t size);
uint8_t *jpgGrowBuffer(uint8_t *buffer, uint32_t pos, uint32_t *pCapacity, uint32_t initial, uint32_t needed);

/* ---- Byte order and markers ---------------------------------------------- */

uint32_t jpgGetU16BE(const uint8_t *buf, int32_t *pPos);
uint32_t jpgGetU32BE(const uint8_t *buf, int32_t *pPos);
uint32_t jpgGetU16LE(const uint8_t *buf, int32_t *pPos);
uint32_t jpgGetU32LE(const uint8_t *buf, int32_t *pPos);
void jpgPutU16BE(uint32_t value, uint8_t *buf, int32_t *pPos);
void jpgPutU32BE(uint32_t value, uint8_t *buf, int32_t *pPos);
void jpgGetBits32Swapped(uint8_t out[4], const uint8_t *in, int32_t bit);
// The twins for a host that keeps multi-byte values high byte first: low
// byte first, and the bit copy in stream order.
void jpgPutU16LE(uint32_t value, uint8_t *buf, int32_t *pPos);
void jpgPutU32LE(uint32_t value, uint8_t *buf, int32_t *pPos);
void jpgGetBits32(uint8_t out[4], const uint8_t *in, int32_t bit);
// Stores a 16-bit value high byte first into two bytes; returns the high byte.
uint8_t jpgPutU16BEToBytes(uint32_t value, uint8_t out[2]);

// The byte-order switch: 0 on this host (values are stored high byte first
// through the helpers above), non-zero would select the twins.
int32_t jpgByteOrderSwitch();
// The writers and the bit copy the stream code calls, chosen once, on first
// use, from the switch.
struct JPGByteOrder {
    void (*PutU16)(uint32_t value, uint8_t *buf, int32_t *pPos);
    void (*PutU32)(uint32_t value, uint8_t *buf, int32_t *pPos);
    void (*GetBits32)(uint8_t out[4], const uint8_t *in, int32_t bit);
};
const JPGByteOrder &jpgByteOrder();

// The marker search of jpgReadMarker alone: fill bytes FF are skipped, the
// position ends after the code; -1 when the buffer ends before a marker.
int32_t jpgSkipToMarker(const uint8_t *buf, uint32_t *pPos, uint32_t size);
int32_t jpgReadMarker(const uint8_t *buf, uint32_t *pPos, uint32_t *pLength, uint32_t size);

/* ---- Tables (JPGCommon.cpp) ---------------------------------------------- */

// Quality byte: level in bits 0-3, sampling index in bits 4-6.
void jpgDecodeQualityByte(int64_t qualityByte, int32_t *pQuality, int32_t *pSampling);
int64_t jpgInitBaselineDCTQuantTb(JPGQuantTb **slots, int32_t quality);
int64_t jpgInitBaselineDCTHuffmanTb(JPGHuffTb **dcSlots, JPGHuffTb **acSlots);
int64_t jpgBuildQuantTb(int64_t mode, JPGQuantTb *table, int64_t shift);
int64_t jpgBuildHuffTb(JPGHuffTb *table);
int64_t jpgSortHuffTb(JPGHuffTb *table);
int64_t jpgBuildZeroPositionTable(int64_t mode, uint8_t *table);
// True when BITS describe a code the canonical assignment can build.
bool jpgHuffBitsValid(const uint8_t bits[16], int32_t count);

/* ---- Encoder (JPGEncoder.cpp) -------------------------------------------- */

int64_t jpgGetRGBChannelSequence(int32_t bytesPerPixel, int32_t channelSeq, int32_t pos[4]);
int64_t jpgWriteJFIFInfo(JPGCoder *coder);
int64_t jpgWriteEXIFAPP1(const JPGEXIFInfo *info, uint8_t *out, int32_t *pPos);
int64_t QXJPGJpegEncoder(int32_t *pnJPGImageId, int64_t lCompactMode, int64_t lJpgSampling, int64_t lQuality,
                         int64_t bitsPerPixel, int64_t channelSeq, int64_t width, int64_t height,
                         int64_t xResolution, int64_t yResolution);
int64_t QXJPGWriteStrip(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lPosY, int64_t lLinesNum,
                        int64_t lBytesPerLine, uint64_t *pulJFIFSize);
int64_t QXJPGWriteImage(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lBytesPerLine,
                        uint64_t *pulJFIFSize);
int64_t QXJPGJpegEncoderImage(int32_t *pnJPGImageId, const uint8_t *pBuffer, int64_t lCompactMode,
                              int64_t lJpgSampling, int64_t lQuality, int64_t bitsPerPixel, int64_t channelSeq,
                              int64_t width, int64_t height, int64_t lBytesPerLine, int64_t xResolution,
                              int64_t yResolution, uint64_t *pulJFIFSize);
int64_t QXJPGReadJFIF(int32_t *pnJPGImageId, uint8_t *pJFIF, uint64_t ulJFIFSize);
int64_t QXJPGWriteEXIFImageInfo(const JPGEXIFInfo *pEXIFImageInfo, const uint8_t *pJFIFSrc, uint64_t ulJFIFSizeSrc,
                                uint8_t *pJFIFDst, uint64_t *pulJFIFSizeDst);

/* ---- Decoder (JPGDecoder.cpp) -------------------------------------------- */

// infoOnly / nDoReadInfoOnly: 0 parse for decoding, 1 facts of the whole
// stream (the entropy-coded data walked too), 2 facts of the header only
// (the data is not read; strip counts stay 0 unless the height comes from a
// DNL segment).
int64_t jpgReadJFIFInfo(JPGCoder *coder, const uint8_t *pJFIF, uint32_t size, int32_t infoOnly);
int64_t QXJPGWriteJFIF(int32_t *pnJPGImageId, const uint8_t *pJFIF, uint64_t ulJFIFSize, int32_t nDoReadInfoOnly,
                       int64_t *bitsPerPixel, int64_t *width, int64_t *height, int64_t *xResolution,
                       int64_t *yResolution, int64_t *lMCUCount, int64_t *lStripCount, int64_t *lStripMCUCount,
                       int64_t *lMCUWidth, int64_t *lMCUHeight);
int64_t QXJPGGetJFIFInfo(int32_t *pnJPGImageId, int64_t *bitsPerPixel, int64_t *width, int64_t *height,
                         int64_t *xResolution, int64_t *yResolution, int64_t *lMCUCount, int64_t *lStripCount,
                         int64_t *lStripMCUCount, int64_t *lMCUWidth, int64_t *lMCUHeight);
int64_t QXJPGJpegDecoderStrip(int32_t *pnJPGImageId, uint8_t *pBuffer, int64_t lImgBitsPerPixel,
                              int64_t lImgChannelSeq, int64_t lPosY, int64_t lLinesNum, int64_t lBytesPerLine);
int64_t QXJPGJpegDecoder(int32_t *pnJPGImageId, uint8_t *pBuffer, int64_t lImgBitsPerPixel, int64_t lImgChannelSeq,
                         int64_t lBytesPerLine);
// A decoder kept by QXJPGKeepDecoder stays open after its last line (its
// owner releases it with QXJPGResetJpeg); QXJPGRewindDecoder puts an open
// decoder back to the top of the image, so that a second pass over the page
// needs no second parse of the stream. Both return JPGMsg_Ok or
// JPGMsg_BadImageId for an id without an own decoder.
int64_t QXJPGKeepDecoder(int32_t *pnJPGImageId);
int64_t QXJPGRewindDecoder(int32_t *pnJPGImageId);
// The pixel columns [lFirst, lEnd) a caller reads of an open own decoder's
// gray or 3-byte colour lines (lFirst == lEnd: all): the MCUs wholly outside
// are read but neither transformed nor written, so those columns of the
// caller's lines keep what they held. JPGMsg_Ok, JPGMsg_BadImageId, or
// JPGMsg_BadValue for a range outside the image.
int64_t QXJPGSetDecoderColumns(int32_t *pnJPGImageId, int64_t lFirst, int64_t lEnd);
int64_t QXJPGReadEXIFImageInfo(JPGEXIFInfo *pEXIFImageInfo, const uint8_t *pJFIF, uint64_t ulJFIFSize);
int64_t jpgConvertYCbCrToRGB(int32_t noColorTransform, const uint8_t *pSrc, uint8_t *pDst, int32_t precision,
                             int32_t srcBytesPerPixel, int32_t dstBytesPerPixel, int32_t channelSeq, int64_t width,
                             int64_t srcLines, int64_t srcBytesPerLine, int64_t dstWidth, int64_t dstLines,
                             int64_t dstBytesPerLine, int32_t shift);
int32_t jpgAcceptNonBaseline(int64_t ignored);

/* ---- JFIF re-writer (JPGJFIF.cpp) ---------------------------------------- */

int64_t jpgJFIFWrite(JPGJFIF *rec, const uint8_t *strip, uint64_t length, int32_t finish);
int64_t jpgJFIFGetDRI(int32_t sampling, int32_t bitsPerPixel, int32_t width, int32_t stripLines, int32_t *pDRI);
void jpgJFIFFree(JPGJFIF *rec);
