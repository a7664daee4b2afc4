/*
 * G4Tiff.cpp - SaveG4TiffBuffer, the minimal TIFF wrapper of a G4 stream.
 *
 * The header is 168 bytes in the host's byte order: the 8-byte file header,
 * one directory of 11 entries (NewSubfileType, ImageWidth, ImageLength,
 * BitsPerSample, Compression 4, PhotometricInterpretation, StripOffsets 168,
 * SamplesPerPixel, StripByteCounts, XResolution, YResolution), the two
 * resolution rationals and, for 24 bits, the three BitsPerSample values. With
 * no RowsPerStrip, FillOrder, T6Options or ResolutionUnit entry a reader takes
 * the defaults: one strip, first bit in the most significant bit, no
 * uncompressed mode, dots per inch. The stream follows at offset 168.
 */
#include <cstdio>
#include <cstring>

#include "g4/G4Lib.h"

// The encoder's log lines carry the source name of the blank-page statistics,
// with which it shares its log name.
static constexpr const char kLogSource[] = "BPstatistics";

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;

// Writes the numbers of the header in the host's byte order.
struct HeaderWriter {
    uint8_t *head;
    bool bigEndian;

    void put16(size_t at, uint32_t v) const {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        head[at] = bigEndian ? hi : lo;
        head[at + 1] = bigEndian ? lo : hi;
    }
    void put32(size_t at, uint32_t v) const {
        put16(at + (bigEndian ? 2 : 0), v & 0xFFFF);
        put16(at + (bigEndian ? 0 : 2), v >> 16);
    }
    // One 12-byte entry; a single SHORT takes the first two bytes of the
    // value field in either byte order.
    void entry(size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) const {
        put16(at, tag);
        put16(at + 2, type);
        put32(at + 4, count);
        if (type == kShort && count == 1) put16(at + 8, value);
        else put32(at + 8, value);
    }
};

}  // namespace

int32_t SaveG4TiffBuffer(const uint8_t *data, int32_t width, int32_t height, int32_t bytesPerLine,
                         int16_t bitsPerPixel, int16_t samplesPerPixel, uint32_t xRes, uint32_t yRes,
                         const char *fileName, uint8_t *out, uint32_t dataSize) {
    if (data == nullptr || out == nullptr) return ERR_BADVALUE;
    if (width < 1 || height < 1) return ERR_BADVALUE;
    if (bytesPerLine < 1) return ERR_BADVALUE;
    if (samplesPerPixel != 1 && samplesPerPixel != 3) return ERR_NOTSUPPORT;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return ERR_NOTSUPPORT;

    uint8_t head[G4_TIFF_HEADER_BYTES] = {};
    const HeaderWriter hw{head, IsBigEndianHost() != 0};
    head[0] = head[1] = hw.bigEndian ? 'M' : 'I';
    hw.put16(2, 42);
    hw.put32(4, 8);
    hw.put16(8, 11);

    // A stride too short for the width states the width that the rows hold.
    const int64_t leastStride = (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
    const uint32_t imageWidth = bytesPerLine < leastStride
                                    ? static_cast<uint32_t>(static_cast<int64_t>(bytesPerLine) * 8 / bitsPerPixel)
                                    : static_cast<uint32_t>(width);
    const bool rgb = bitsPerPixel == 24;
    hw.entry(10, 254, kLong, 1, 0);
    hw.entry(22, 256, kLong, 1, imageWidth);
    hw.entry(34, 257, kLong, 1, static_cast<uint32_t>(height));
    if (rgb) hw.entry(46, 258, kShort, 3, 162);
    else hw.entry(46, 258, kShort, 1, static_cast<uint32_t>(bitsPerPixel));
    hw.entry(58, 259, kShort, 1, 4);
    hw.entry(70, 262, kShort, 1, rgb ? 2 : 0);
    hw.entry(82, 273, kLong, 1, G4_TIFF_HEADER_BYTES);
    hw.entry(94, 277, kShort, 1, static_cast<uint32_t>(samplesPerPixel));
    hw.entry(106, 279, kLong, 1, dataSize);
    hw.entry(118, 282, kRational, 1, 146);
    hw.entry(130, 283, kRational, 1, 154);
    hw.put32(142, 0);
    hw.put32(146, xRes);
    hw.put32(150, 1);
    hw.put32(154, yRes);
    hw.put32(158, 1);
    if (rgb) {
        hw.put16(162, 8);
        hw.put16(164, 8);
        hw.put16(166, 8);
    }

    memcpy(out, head, sizeof head);
    if (dataSize > 0) memcpy(out + sizeof head, data, dataSize);

    if (fileName != nullptr) {
        FILE *f = fopen(fileName, "wb");
        if (f == nullptr) {
            WriteDebugLog(1, "", "", "[%s:%d] Save tiff file \"%s\" failed.\n", kLogSource, __LINE__, fileName);
        } else {
            fwrite(out, 1, sizeof head + static_cast<size_t>(dataSize), f);
            fclose(f);
        }
    }
    return 0;
}
