/*
 * TiffReader.cpp - the reader beside the debug TIFF writer: it loads an
 * uncompressed baseline TIFF file (1-bit, 8-bit gray or 24-bit RGB, chunky,
 * one or more strips, either byte order) into one packed buffer.
 *
 * Every offset, count and size read from the file is checked against the
 * file's length before it is used, and every buffer size is formed through
 * the checked size helpers, so a damaged or hostile file is refused instead
 * of being read past its end. Compressed files are refused with "Not support
 * compression format." in the log.
 */
#include <cstdio>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "tiff";

namespace {

constexpr size_t kMaxFile = QX_MAX_BLOCK;   // the whole file is read into one block

struct Reader {
    const uint8_t *p;
    size_t size;
    bool big;
    bool ok = true;

    uint32_t u16(size_t at) {
        if (at > size || size - at < 2) { ok = false; return 0; }
        return big ? (p[at] << 8 | p[at + 1]) : (p[at] | p[at + 1] << 8);
    }
    uint32_t u32(size_t at) {
        if (at > size || size - at < 4) { ok = false; return 0; }
        const uint32_t a = u16(at), b = u16(at + 2);
        return big ? (a << 16 | b) : (a | b << 16);
    }
};

struct Entry {
    uint32_t type = 0, count = 0;
    size_t valueAt = 0;   // file offset of the value or of the value array
    bool present = false;
};

size_t TypeSize(uint32_t type) {
    switch (type) {
    case 3: return 2;   // SHORT
    case 4: return 4;   // LONG
    case 5: return 8;   // RATIONAL
    default: return 0;
    }
}

// Value i of a SHORT or LONG entry.
bool Value(Reader &r, const Entry &e, uint32_t i, uint32_t &out) {
    if (!e.present || i >= e.count) return false;
    if (e.type == 3) out = r.u16(e.valueAt + static_cast<size_t>(i) * 2);
    else if (e.type == 4) out = r.u32(e.valueAt + static_cast<size_t>(i) * 4);
    else return false;
    return r.ok;
}

int32_t Resolution(Reader &r, const Entry &e) {
    if (!e.present || e.type != 5 || e.count < 1) return 0;
    const uint32_t num = r.u32(e.valueAt), den = r.u32(e.valueAt + 4);
    if (!r.ok || den == 0) return 0;
    const uint32_t v = num / den;
    return v > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(v);
}

}  // namespace

int32_t ReadTiffFile(const char *path, uint8_t **ppBuffer, int32_t *pWidth, int32_t *pHeight,
                     int32_t *pBytesPerLine, int32_t *pBitsPerPixel, int32_t *pXRes, int32_t *pYRes) {
    if (ppBuffer) *ppBuffer = nullptr;
    for (int32_t *o : {pWidth, pHeight, pBytesPerLine, pBitsPerPixel, pXRes, pYRes})
        if (o) *o = 0;
    if (path == nullptr || ppBuffer == nullptr || pWidth == nullptr || pHeight == nullptr ||
        pBytesPerLine == nullptr || pBitsPerPixel == nullptr)
        return ERR_BADVALUE;

    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        WriteDebugLog(1, "", "", "[%s:%d] Read tiff file \"%s\" failed.\n", kLogSource, __LINE__, path);
        return ERR_NOFILE;
    }
    long fileLen = -1;
    if (fseek(f, 0, SEEK_END) == 0) fileLen = ftell(f);
    if (fileLen < 8 || static_cast<unsigned long>(fileLen) > kMaxFile || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return ERR_BADVALUE;
    }
    QXBlock file(static_cast<size_t>(fileLen));
    const size_t got = file.ok() ? fread(file.get(), 1, static_cast<size_t>(fileLen), f) : 0;
    fclose(f);
    if (!file.ok()) return ERR_LOWMEMORY;
    if (got != static_cast<size_t>(fileLen)) return ERR_BADVALUE;

    const uint8_t *d = file.get();
    Reader r{d, got, d[0] == 'M'};
    if (!((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M')) || r.u16(2) != 42) return ERR_BADVALUE;
    const size_t ifd = r.u32(4);
    const uint32_t n = r.u16(ifd);
    if (!r.ok || n == 0) return ERR_BADVALUE;

    enum { kWidth, kLength, kBits, kCompression, kPhotometric, kOffsets, kSamples, kRowsPerStrip, kCounts, kXRes,
           kYRes, kPlanar, kTags };
    static constexpr uint16_t kTagIds[kTags] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 284};
    Entry e[kTags];
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
        const uint32_t tag = r.u16(at), type = r.u16(at + 2), count = r.u32(at + 4);
        if (!r.ok) return ERR_BADVALUE;
        for (int t = 0; t < kTags; ++t) {
            if (tag != kTagIds[t]) continue;
            const size_t unit = TypeSize(type);
            if (unit == 0 || count == 0) return ERR_BADVALUE;
            const auto bytes = qxMulSize(unit, count);
            if (!bytes) return ERR_BADVALUE;
            e[t].type = type;
            e[t].count = count;
            e[t].valueAt = *bytes <= 4 ? at + 8 : r.u32(at + 8);
            e[t].present = true;
            // The whole value array lies inside the file.
            if (!r.ok || e[t].valueAt > got || got - e[t].valueAt < *bytes) return ERR_BADVALUE;
        }
    }

    uint32_t width = 0, height = 0, compression = 1, photometric = 1, samples = 1, bits = 1, planar = 1;
    if (!Value(r, e[kWidth], 0, width) || !Value(r, e[kLength], 0, height)) return ERR_BADVALUE;
    if (e[kCompression].present) Value(r, e[kCompression], 0, compression);
    if (e[kPhotometric].present) Value(r, e[kPhotometric], 0, photometric);
    if (e[kSamples].present) Value(r, e[kSamples], 0, samples);
    if (e[kPlanar].present) Value(r, e[kPlanar], 0, planar);
    if (e[kBits].present) Value(r, e[kBits], 0, bits);
    for (uint32_t s = 1; s < samples && e[kBits].present; ++s) {
        uint32_t b = bits;
        if (Value(r, e[kBits], s, b) && b != bits) return ERR_NOTSUPPORT;
    }
    if (compression != 1) {
        WriteDebugLog(1, "", "", "[%s:%d] Not support compression format.\n", kLogSource, __LINE__);
        return ERR_NOTSUPPORT;
    }
    int32_t bpp = 0;
    if (samples == 1 && bits == 1 && photometric <= 1) bpp = 1;
    else if (samples == 1 && bits == 8 && photometric <= 1) bpp = 8;
    else if (samples == 3 && bits == 8 && photometric == 2 && planar == 1) bpp = 24;
    if (bpp == 0) return ERR_NOTSUPPORT;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return ERR_BADVALUE;

    const auto rowBits = qxMulSize(width, static_cast<size_t>(bpp));
    if (!rowBits) return ERR_BADVALUE;
    const size_t rowBytes = (*rowBits + 7) / 8;
    const auto total = qxMulSize(rowBytes, height);
    if (rowBytes > 0x7FFFFFFFu || !total || *total > QX_MAX_BLOCK) return ERR_BADVALUE;

    // Strips: RowsPerStrip rows each (all rows when the tag is missing), the
    // last one shorter; every strip must hold its rows inside the file.
    uint32_t rowsPerStrip = height;
    if (e[kRowsPerStrip].present) Value(r, e[kRowsPerStrip], 0, rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const uint32_t strips = (height - 1) / rowsPerStrip + 1;
    if (!e[kOffsets].present || e[kOffsets].count < strips) return ERR_BADVALUE;

    QXBlock image(total, QXBlock::kCaller);
    if (!image.ok()) return ERR_LOWMEMORY;
    uint8_t *out = image.get();
    for (uint32_t s = 0; s < strips; ++s) {
        uint32_t offset = 0;
        if (!Value(r, e[kOffsets], s, offset)) return ERR_BADVALUE;
        const uint32_t rows = s + 1 < strips ? rowsPerStrip : height - s * rowsPerStrip;
        const size_t bytes = rowBytes * rows;
        if (offset > got || got - offset < bytes) return ERR_BADVALUE;
        memcpy(out + static_cast<size_t>(s) * rowsPerStrip * rowBytes, d + offset, bytes);
    }
    // The library's convention: 0 is black. A white-is-zero file is inverted.
    if (photometric == 0)
        for (size_t i = 0; i < *total; ++i) out[i] = static_cast<uint8_t>(~out[i]);

    *pWidth = static_cast<int32_t>(width);
    *pHeight = static_cast<int32_t>(height);
    *pBytesPerLine = static_cast<int32_t>(rowBytes);
    *pBitsPerPixel = bpp;
    if (pXRes) *pXRes = Resolution(r, e[kXRes]);
    if (pYRes) *pYRes = Resolution(r, e[kYRes]);
    *ppBuffer = static_cast<uint8_t *>(image.release());
    return 0;
}
