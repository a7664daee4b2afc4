/*
 * tiff.cpp - debug image dumps and the plain baseline TIFF writer behind them.
 *
 * Dumps are written only when debug bit 30 is set, into DebugPath. The
 * writer produces one uncompressed strip behind a fixed 168-byte header
 * area: 8-byte header, an 11-entry directory, the two resolution rationals
 * and, for 24-bit images, the three BitsPerSample values.
 */
#include "core/Public.h"

#include <cstdio>
#include <cstring>

// Turns pixel rows in memory into TIFF files, either on direct request or as debug dumps that the
// debug level must first let through. The image routes all end in SaveTiffFile, which checks the
// arguments, builds the header in memory and then writes the rows; callers that hold a mode code
// get their depth from ModeToDepth first. DebugSaveImageRows gathers scattered rows into one block
// for DebugSaveImage, which tests the level and leaves the path to DebugSaveTiff. DebugSaveRaw
// stays outside this chain and writes bytes unchanged. The debug level and DebugPath are shared
// state that is only read here.
static constexpr const char kLogSource[] = "tiff";

namespace {

void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
// Takes the cursor by reference and moves it on by one 12-byte entry, so consecutive calls fill
// the directory without gaps.
void PutEntry(uint8_t *&p, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Put16(p, tag);
    Put16(p + 2, type);
    Put32(p + 4, count);
    if (type == 3 && count == 1) {
        Put16(p + 8, value);
        Put16(p + 10, 0);
    } else {
        Put32(p + 8, value);
    }
    p += 12;
}

// bits is the depth of a whole pixel, not of one sample. Four-channel modes (8 and 16) are
// refused, and the outputs are then left untouched.
bool ModeToDepth(int32_t mode, int32_t &bits, int32_t &samples) {
    switch (mode) {
    case 1: bits = 1; samples = 1; return true;
    case 2: bits = 8; samples = 1; return true;
    case 4: bits = 24; samples = 3; return true;
    default: return false;
    }
}

}  // namespace

int IsBigEndianHost() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0; }

int32_t SaveTiffFile(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                     int32_t bitsPerPixel, int32_t samplesPerPixel, int32_t xRes, int32_t yRes,
                     const char *path) {
    if (buffer == nullptr || width < 1 || height < 1 || bytesPerLine < 1 || path == nullptr) return ERR_BADVALUE;
    if ((samplesPerPixel != 1 && samplesPerPixel != 3) ||
        (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24))
        return ERR_NOTSUPPORT;
    // Width and height go into 32-bit directory fields. The bound also keeps width * bitsPerPixel
    // below within int64_t.
    if (width > 0xFFFFFFFFLL || height > 0xFFFFFFFFLL) return ERR_BADVALUE;

    // The rows never reach past the stride.
    int64_t written = width;
    // A stride too short for the width narrows the image instead of reading into the next row.
    // With width 100, 24 bits and a stride of 200, a row would need 300 bytes, so written becomes
    // 200 * 8 / 24 = 66 pixels and rowBytes 198.
    if (bytesPerLine < (width * bitsPerPixel + 7) / 8) written = bytesPerLine * 8 / bitsPerPixel;
    const int64_t rowBytes = (written * bitsPerPixel + 7) / 8;
    auto strip = qxMulSize(static_cast<size_t>(rowBytes), static_cast<size_t>(height));
    if (!strip || *strip > 0xFFFFFFFFu) return ERR_BADVALUE;

    uint8_t head[168] = {};
    head[0] = IsBigEndianHost() ? 'M' : 'I';
    head[1] = head[0];
    Put16(head + 2, 42);
    Put32(head + 4, 8);
    // Must equal the number of PutEntry calls below. The fixed offsets rest on it: 10 + 11 * 12 =
    // 142 is where the next-directory offset goes, followed by the rationals at 146 and 154 and
    // the sample depths at 162. TIFF also wants the tags in ascending order.
    Put16(head + 8, 11);
    uint8_t *e = head + 10;
    const bool rgb = bitsPerPixel == 24;
    PutEntry(e, 254, 4, 1, 0);
    PutEntry(e, 256, 4, 1, static_cast<uint32_t>(written));
    PutEntry(e, 257, 4, 1, static_cast<uint32_t>(height));
    // Three 16-bit values do not fit the entry's 4-byte value field, so the entry holds their
    // offset, 162, instead.
    if (rgb) PutEntry(e, 258, 3, 3, 162);
    else PutEntry(e, 258, 3, 1, static_cast<uint32_t>(bitsPerPixel));
    PutEntry(e, 259, 3, 1, 1);
    PutEntry(e, 262, 3, 1, rgb ? 2 : 1);
    PutEntry(e, 273, 4, 1, 168);
    PutEntry(e, 277, 3, 1, static_cast<uint32_t>(samplesPerPixel));
    // No RowsPerStrip entry is written; its TIFF default puts all rows into the one strip that
    // starts at 168.
    PutEntry(e, 279, 4, 1, static_cast<uint32_t>(*strip));
    PutEntry(e, 282, 5, 1, 146);
    PutEntry(e, 283, 5, 1, 154);
    // A zero offset ends the chain of directories.
    Put32(head + 142, 0);
    // Each rational is a numerator followed by a denominator, here 1. With no ResolutionUnit
    // entry, readers take the TIFF default, the inch.
    Put32(head + 146, static_cast<uint32_t>(xRes));
    Put32(head + 150, 1);
    Put32(head + 154, static_cast<uint32_t>(yRes));
    Put32(head + 158, 1);
    if (rgb) {
        Put16(head + 162, 8);
        Put16(head + 164, 8);
        Put16(head + 166, 8);
    }

    FILE *f = fopen(path, "wb");
    if (f == nullptr) {
        WriteDebugLog(1, "", "", "[%s:%d] Save tiff file \"%s\" failed.\n", kLogSource, __LINE__, path);
        return 0;
    }
    fwrite(head, 1, sizeof head, f);
    const uint8_t *row = static_cast<const uint8_t *>(buffer);
    // Steps by the stride but writes only rowBytes, so row padding stays out of the file and the
    // strip matches its declared byte count.
    for (int64_t y = 0; y < height; ++y, row += bytesPerLine) fwrite(row, 1, static_cast<size_t>(rowBytes), f);
    fclose(f);
    return 0;
}

int32_t SaveTiffByMode(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine, int32_t mode,
                       int32_t resolution, const char *path) {
    int32_t bits = 0, samples = 0;
    if (!ModeToDepth(mode, bits, samples)) return ERR_BADVALUE;
    return SaveTiffFile(buffer, width, height, bytesPerLine, bits, samples, resolution, resolution, path);
}

int32_t SaveTiffBuffer(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                       int32_t bitsPerPixel, int32_t samplesPerPixel, int32_t xRes, int32_t yRes,
                       const char *path) {
    return SaveTiffFile(buffer, width, height, bytesPerLine, bitsPerPixel, samplesPerPixel, xRes, yRes, path);
}

int32_t SaveTiffBufferByMode(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                             int32_t mode, int32_t resolution, const char *path) {
    return SaveTiffByMode(buffer, width, height, bytesPerLine, mode, resolution, path);
}

// Tests no debug level itself; DebugSaveImage does that before calling. An unknown mode ends the
// call silently.
void DebugSaveTiff(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine, int32_t mode,
                   int32_t xRes, int32_t yRes, const char *fileName) {
    if (fileName == nullptr || fileName[0] == '\0') return;
    int32_t bits = 0, samples = 0;
    if (!ModeToDepth(mode, bits, samples)) return;
    char path[600];
    const size_t len = strlen(DebugPath);
    const bool slash = len > 0 && DebugPath[len - 1] != '/';
    const int n = snprintf(path, sizeof path, "%s%s%s", DebugPath, slash ? "/" : "", fileName);
    // A path that was cut short is dropped, since it would name a different file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    SaveTiffFile(buffer, width, height, bytesPerLine, bits, samples, xRes, yRes, path);
}

void DebugSaveImage(int32_t level, const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                    int32_t mode, int32_t xRes, int32_t yRes, const char *fileName) {
    if (buffer == nullptr || width < 1 || height < 1 || bytesPerLine < 1) return;
    const int32_t debugLevel = qxThreadDebugLevel();
    if ((debugLevel & QXDBG_IMAGE) == 0) return;
    // Only the low 16 bits rank the dump: with a debug level of 3 there, level 2 is written and
    // level 4 is not.
    if ((level & 0xFFFF) > (debugLevel & 0xFFFF)) return;
    DebugSaveTiff(buffer, width, height, bytesPerLine, mode, xRes, yRes, fileName);
}

void DebugSaveImageRows(int32_t level, const uint8_t *const *rows, int64_t width, int64_t height,
                        int64_t bytesPerLine, int32_t mode, int32_t xRes, int32_t yRes, const char *fileName) {
    if (rows == nullptr || width < 1 || height < 1 || bytesPerLine < 1) return;
    // Tested before the copy is made, so disabled dumps cost no allocation. DebugSaveImage tests
    // again with qxThreadDebugLevel(), and both tests must pass.
    if ((nDebugLevel & QXDBG_IMAGE) == 0) return;
    if ((level & 0xFFFF) > (nDebugLevel & 0xFFFF)) return;
    // A size that does not fit is not dumped (never a short copy buffer).
    const auto bytes = qxMulSize(static_cast<size_t>(bytesPerLine), static_cast<size_t>(height));
    if (!bytes || *bytes > QX_MAX_BLOCK) return;
    uint8_t *copy = nullptr;
    if (!AllocVectorU8(static_cast<int64_t>(*bytes), &copy) || copy == nullptr) return;
    for (int64_t y = 0; y < height; ++y)
        if (rows[y]) memcpy(copy + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine), rows[y],
                            static_cast<size_t>(bytesPerLine));
    DebugSaveImage(level & 0xFFFF, copy, width, height, bytesPerLine, mode, xRes, yRes, fileName);
    FreeVectorU8(&copy);
}

void DebugSaveRaw(int32_t level, const void *buffer, uint32_t size, const char *fileName) {
    if (nDebugLevel == 0 || fileName == nullptr || fileName[0] == '\0' || buffer == nullptr || size == 0) return;
    if ((nDebugLevel & QXDBG_IMAGE) == 0) return;
    // Compares 28 bits, not the 16 used for images, so bits 16 to 27 of the debug level count here
    // as well.
    if ((level & 0x0FFFFFFF) > (nDebugLevel & 0x0FFFFFFF)) return;
    char path[256];
    const int n = DebugPath[0] ? snprintf(path, sizeof path, "%s/%s", DebugPath, fileName)
                               : snprintf(path, sizeof path, "%s", fileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    FILE *f = fopen(path, "wb");
    if (!f) return;
    fwrite(buffer, 1, size, f);
    fclose(f);
}

// Replaces the first XXXX of the pattern with the page number: page 12 gives 0012, page 12345
// gives 2345. A pattern without XXXX is copied as it is, cut to outSize if needed.
void qxDumpName(char *out, size_t outSize, const char *pattern, unsigned curPages) {
    if (out == nullptr || outSize == 0) return;
    snprintf(out, outSize, "%s", pattern ? pattern : "");
    char *x = strstr(out, "XXXX");
    if (x) {
        char digits[8];
        snprintf(digits, sizeof digits, "%04u", curPages % 10000u);
        // Copies the four digits without their terminator, so the rest of the name, such as an
        // extension, survives.
        memcpy(x, digits, 4);
    }
}
