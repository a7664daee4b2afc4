/*
 * G4Encode.cpp - SaveBWToG4Tiff, the entry of the G4 encoder.
 *
 * The 1-bit output paths (colour dropout, thresholding, automatic colour,
 * MultiStream) hand it their finished page, and the block that holds it, when
 * OutImage.BW.Compression asks for G4: 1 for a stream behind the 168-byte TIFF
 * header, 2 for the bare stream. The entry checks the page, codes it once with
 * G4CodePage straight from the packed rows, stores the output size in the
 * three G4 size bytes of NIDATA, releases the caller's old block and hands out
 * a new one of exactly the output size. With debug image dumps on it also
 * dumps the page as unpacked gray values (255/0 and 0/1), the code bits one
 * byte each, the stream as a 1-bit image, and writes the TIFF-wrapped result
 * into the debug directory.
 */
#include <cstdio>
#include <cstring>

#include "core/QXBlock.h"
#include "g4/G4Lib.h"

// The encoder's log lines carry the source name of the blank-page statistics,
// with which it shares its log name.
static constexpr const char kLogSource[] = "BPstatistics";

namespace {

constexpr const char kFunction[] = "SaveBWToG4Tiff";
constexpr const char kPrefix[] = "      ";   // six blanks before every line
constexpr int64_t kMaxPixels = int64_t{1} << 30;

bool ValidPage(int32_t w, int32_t h, int64_t stride) {
    if (w < 1 || h < 1 || stride < 1 || stride > INT32_MAX) return false;
    if (stride < (static_cast<int64_t>(w) + 7) / 8) return false;
    return static_cast<int64_t>(w) * h < kMaxPixels;
}

// Byte 128 of the source for the input log, or -1 when the source is not
// known to hold it.
int SourceByte128(const unsigned char *src, int32_t w, int32_t h, int64_t stride) {
    if (!ValidPage(w, h, stride)) return -1;
    const int64_t bytes = static_cast<int64_t>(h - 1) * stride + (w + 7) / 8;
    return bytes > 128 ? src[128] : -1;
}

void LogInput(int byte128, int32_t w, int32_t h, int64_t xRes) {
    WriteDebugLog(6, "", kPrefix,
                  "[%s:%d] SrcBWRawData[128]=%d\n%26sw=%ld\n%26sh=%ld\n%22s    Xresolution=%d\n%26smode=%d\n",
                  kLogSource, __LINE__, byte128, kPrefix, static_cast<long>(w), kPrefix, static_cast<long>(h),
                  kPrefix, static_cast<int>(xRes), kPrefix, 1);
}

bool DumpsOn() { return (nDebugLevel & QXDBG_IMAGE) != 0; }

// The page as one byte per pixel, `white` for a set bit and `black` for a
// clear one, dumped as 8-bit gray.
void DumpPixels(const unsigned char *src, int32_t w, int32_t h, size_t stride, uint8_t white, uint8_t black,
                int32_t xRes, int32_t yRes, const char *name) {
    QXBlock gray(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h)));
    if (!gray.ok()) return;
    uint8_t *p = gray.get();
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char *row = src + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < w; ++x) *p++ = (row[x >> 3] & (0x80 >> (x & 7))) ? white : black;
    }
    DebugSaveImage(0, gray.get(), w, h, w, 2, xRes, yRes, name);
}

// The code bits one byte each (0 or 1), the first w·h of them, and the stream
// in a block of the page's 1-bit size, zero-filled past its end.
void DumpCode(const uint8_t *stream, uint64_t bits, int32_t w, int32_t h, int32_t xRes, int32_t yRes) {
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    {
        QXBlock gray(pixels);
        if (gray.ok()) {
            const size_t n = bits < pixels ? static_cast<size_t>(bits) : pixels;
            uint8_t *p = gray.get();
            for (size_t i = 0; i < n; ++i) p[i] = (stream[i >> 3] >> (7 - (i & 7))) & 1;
            DebugSaveImage(0, p, w, h, w, 2, xRes, yRes, "BP_pGrayG4.tif");
        }
    }
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    const size_t blockBytes = rowBytes * static_cast<size_t>(h);
    QXBlock packed(blockBytes);
    if (!packed.ok()) return;
    const size_t streamBytes = static_cast<size_t>((bits + 7) / 8);
    memcpy(packed.get(), stream, streamBytes < blockBytes ? streamBytes : blockBytes);
    DebugSaveImage(0, packed.get(), w, h, static_cast<int64_t>(rowBytes), 1, xRes, yRes, "BP_pBWG4.tif");
}

// Path of the TIFF-wrapped copy in the debug directory; false when it does
// not fit.
bool DumpPath(char *path, size_t size) {
    const size_t len = strlen(DebugPath);
    const bool slash = len > 0 && DebugPath[len - 1] != '/';
    const int n = snprintf(path, size, "%s%s%s", DebugPath, slash ? "/" : "", G4_TIFF_DUMP_NAME);
    return n >= 0 && static_cast<size_t>(n) < size;
}

void StoreSize(NIDATA *pNi, size_t size) {
    pNi->OutImage.BW.G4SizeHighByte = static_cast<uint8_t>(size >> 16);
    pNi->OutImage.BW.G4SizeMedianByte = static_cast<uint8_t>(size >> 8);
    pNi->OutImage.BW.G4SizeLowByte = static_cast<uint8_t>(size);
}

}  // namespace

int32_t SaveBWToG4Tiff(const unsigned char *SrcBWRawData, const void *plWidth, const void *plHeight,
                       int64_t lBytesPerLine, int64_t lXRes, int64_t lYRes, NIDATA *pNi, unsigned char **ppOut) {
    WriteDebugLog(3, "", kPrefix, "->[%s:%d] %s in\n", kLogSource, __LINE__, kFunction);
    if (SrcBWRawData == nullptr || plWidth == nullptr || plHeight == nullptr || pNi == nullptr || ppOut == nullptr)
        return ERR_BADVALUE;
    int32_t w = 0, h = 0;
    memcpy(&w, plWidth, sizeof w);
    memcpy(&h, plHeight, sizeof h);
    const int byte128 = SourceByte128(SrcBWRawData, w, h, lBytesPerLine);
    LogInput(byte128, w, h, lXRes);
    WriteDebugLog(6, "", kPrefix,
                  "[%s:%d] SrcBWRawData[128]=%d\n%26sw=%ld\n%26sh=%ld\n%22s    Xresolution=%d\n"
                  "%26smode=%d,BytesPerLine=%d\n",
                  kLogSource, __LINE__, byte128, kPrefix, static_cast<long>(w), kPrefix, static_cast<long>(h),
                  kPrefix, static_cast<int>(lXRes), kPrefix, 1, static_cast<int>(lBytesPerLine));

    // Refused before anything is read: rows shorter than the width, or a page
    // too large for the 32-bit sizes of the output.
    if (!ValidPage(w, h, lBytesPerLine)) return ERR_BADVALUE;
    const uint8_t compression = pNi->OutImage.BW.Compression;
    if (compression != QX_BW_G4TIFF && compression != QX_BW_G4) return ERR_NOTSUPPORT;
    const bool tiff = compression == QX_BW_G4TIFF;
    const size_t stride = static_cast<size_t>(lBytesPerLine);
    const int32_t xRes = static_cast<int32_t>(lXRes), yRes = static_cast<int32_t>(lYRes);

    if (DumpsOn()) DumpPixels(SrcBWRawData, w, h, stride, 255, 0, xRes, yRes, "BP_BinaryImg.tif");
    LogInput(byte128, w, h, lXRes);
    if (DumpsOn()) DumpPixels(SrcBWRawData, w, h, stride, 0, 1, xRes, yRes, "BP_BinaryImg2.tif");

    QXBlock code;
    const uint64_t bits = G4CodePage(SrcBWRawData, w, h, stride, code);
    if (bits == 0) return ERR_LOWMEMORY;
    const size_t streamBytes = static_cast<size_t>((bits + 7) / 8);
    if (DumpsOn()) DumpCode(code.get(), bits, w, h, xRes, yRes);

    // A page codes to at most 7 bits a pixel, 8 more a row and EOFB: with
    // fewer than 2^30 pixels that is below 2^31 bytes, so the size and the
    // TIFF strip size fit in 32 bits.
    const size_t outSize = streamBytes + (tiff ? G4_TIFF_HEADER_BYTES : 0);
    StoreSize(pNi, outSize);

    // The source has been read completely: it may be the block released here.
    FreeMemory(*ppOut);
    *ppOut = nullptr;
    auto *out = static_cast<unsigned char *>(AllocateMemory(nullptr, outSize, QXMEM_ZERO));
    if (out == nullptr) return ERR_LOWMEMORY;
    if (tiff) {
        char path[600];
        const char *file = DumpsOn() && DumpPath(path, sizeof path) ? path : nullptr;
        const int32_t rc = SaveG4TiffBuffer(code.get(), w, h, static_cast<int32_t>(lBytesPerLine), 1, 1,
                                            static_cast<uint32_t>(lXRes), static_cast<uint32_t>(lYRes), file, out,
                                            static_cast<uint32_t>(streamBytes));
        if (rc != 0) {
            FreeMemory(out);
            StoreSize(pNi, 0);
            return rc;
        }
    } else {
        memcpy(out, code.get(), streamBytes);
    }
    *ppOut = out;

    WriteDebugLog(6, "", kPrefix,
                  "[%s:%d] G4Size=%d\n\tpNi->OutImage.BW.G4SizeHighByte=%d\n\tpNi->OutImage.BW.G4SizeMedianByte=%d\n"
                  "\tpNi->OutImage.BW.G4SizeLowByte=%d\n\tG4SizeWitheHeader=%d\n",
                  kLogSource, __LINE__, static_cast<int>(outSize), pNi->OutImage.BW.G4SizeHighByte,
                  pNi->OutImage.BW.G4SizeMedianByte, pNi->OutImage.BW.G4SizeLowByte,
                  static_cast<int>(streamBytes + G4_TIFF_HEADER_BYTES));
    WriteDebugLog(9, "", kPrefix, "[%s:%d] a1=%d,a2=%d,b1=%d,b2=%d,g4Code=%d\n", kLogSource, __LINE__, -1, -1, -1,
                  -1, static_cast<int>(bits));
    return 0;
}
