// libtiff's G4 coder as a benchmark peer: one 1-bit page (set bit = black,
// rows of bpl bytes) coded as one CCITT G4 strip into a TIFF file in memory.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qxbench {

// A growing in-memory file for libtiff's writer.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;
};

namespace tiff_detail {
inline tmsize_t Read(thandle_t, void *, tmsize_t) { return 0; }
inline tmsize_t Write(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<MemoryFile *>(h);
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
inline toff_t Seek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<MemoryFile *>(h);
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes.size() + off;
    return m->pos;
}
inline int Close(thandle_t) { return 0; }
inline toff_t Size(thandle_t h) { return static_cast<MemoryFile *>(h)->bytes.size(); }
inline int Map(thandle_t, void **, toff_t *) { return 0; }
inline void Unmap(thandle_t, void *, toff_t) {}
}  // namespace tiff_detail

// Codes the page into `file` (emptied first); false when libtiff fails.
// bits is not changed but libtiff's interface takes it writable.
inline bool LibtiffG4(uint8_t *bits, int width, int height, MemoryFile &file) {
    TIFFSetWarningHandler(nullptr);
    file.bytes.clear();
    file.pos = 0;
    using namespace tiff_detail;
    TIFF *t = TIFFClientOpen("g4", "w", &file, Read, Write, Seek, Close, Size, Map, Unmap);
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    const tmsize_t n = static_cast<tmsize_t>((width + 7) / 8) * height;
    const bool ok = TIFFWriteEncodedStrip(t, 0, bits, n) >= 0;
    TIFFClose(t);
    return ok;
}

}  // namespace qxbench
