// Shared test fixtures: synthetic pages, NIDATA builders, a scratch
// directory and a TIFF reader (libtiff) for checking written files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quenderlux.h"

namespace qxtest {

// A raster page: `stride` bytes per row, `bits` per pixel.
struct Page {
    int width = 0;
    int height = 0;
    int bits = 8;
    int stride = 0;
    std::vector<uint8_t> data;
    uint8_t *row(int y) { return data.data() + static_cast<size_t>(y) * stride; }
};

Page MakePage(int width, int height, int bits, uint8_t fill = 255);

// NIDATA describing the whole page, with sensible resolution and mode.
NIDATA MakeNidata(const Page &page, int dpi = 300);

// A fresh empty directory below the system temp dir, removed with everything
// in it when the test program exits (kept when QX_KEEP_SCRATCH is set).
std::string ScratchDir(const std::string &name);

// Reads a TIFF file with libtiff: the raw rows of its first directory.
struct TiffImage {
    bool ok = false;
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, photometric = 0, compression = 0;
    float xres = 0, yres = 0;
    std::vector<uint8_t> rows;   // height rows of ceil(width*bps*spp/8) bytes
};
TiffImage ReadTiff(const std::string &path);

std::string ReadFile(const std::string &path);

}  // namespace qxtest
