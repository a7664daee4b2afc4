/*
 * Builds in-memory pages with matching descriptors, hands out scratch directories, and reads
 * written files back for checking. MakePage fixes the row layout that MakeNidata then copies into
 * its descriptor, so the two are used in that order. ScratchDir enters each directory in one
 * process-wide registry, whose destructor does the clean-up.
 */
#include "support.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace qxtest {

Page MakePage(int width, int height, int bits, uint8_t fill) {
    Page p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    // Rows are packed to whole bytes with no further padding: 10 pixels of 1 bit take 2 bytes.
    // `fill` is a byte value, so at 1 bit it sets eight pixels at once.
    p.stride = (width * bits + 7) / 8;
    p.data.assign(static_cast<size_t>(p.stride) * height, fill);
    return p;
}

NIDATA MakeNidata(const Page &page, int dpi) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(page.bits);
    switch (page.bits) {
    case 1: ni.InImage.ScanMode = QX_MODE_BW; ni.InImage.Channels = 1; break;
    case 8: ni.InImage.ScanMode = QX_MODE_GRAY; ni.InImage.Channels = 1; break;
    case 24: ni.InImage.ScanMode = QX_MODE_RGB; ni.InImage.Channels = 3; break;
    // Any depth other than 1, 8 or 24 is described as four channels.
    default: ni.InImage.ScanMode = QX_MODE_RGBA; ni.InImage.Channels = 4; break;
    }
    ni.InImage.Pixel = static_cast<uint32_t>(page.width);
    ni.InImage.Line = static_cast<uint32_t>(page.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(page.stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    return ni;
}

namespace {

// The scratch directories this test program made; removed when it exits
// unless QX_KEEP_SCRATCH is set (to look at a failing test's files).
struct ScratchRegistry {
    std::vector<std::filesystem::path> dirs;
    ~ScratchRegistry() {
        const char *keep = std::getenv("QX_KEEP_SCRATCH");
        // Unset, empty and "0" all mean remove.
        if (keep != nullptr && *keep != '\0' && std::string(keep) != "0") return;
        for (const auto &d : dirs) {
            // The error_code form does not throw on a file system error, which matters inside a
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};

ScratchRegistry &Scratch() {
    // Created on first use and destroyed on a normal exit; a process that ends through _exit skips
    // the removal.
    static ScratchRegistry registry;
    return registry;
}

}  // namespace

std::string ScratchDir(const std::string &name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qxtest-" + std::to_string(getpid()) + "-" + name);
    // Asking for the same name again empties the earlier directory, so users active together need
    // different names. The process id keeps parallel test programs apart.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto &registry = Scratch();
    if (std::find(registry.dirs.begin(), registry.dirs.end(), dir) == registry.dirs.end())
        registry.dirs.push_back(dir);
    return dir.string();
}

TiffImage ReadTiff(const std::string &path) {
    TiffImage img;
    // Silences libtiff warnings for the whole process from here on; errors are still reported.
    TIFFSetWarningHandler(nullptr);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t) return img;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &img.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &img.height);
    // The defaulted getter fills in the standard's value when a tag is absent. Tags read with
    // plain TIFFGetField stay 0 instead.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &img.bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &img.samplesPerPixel);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &img.compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &img.photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &img.xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &img.yres);
    const tmsize_t line = TIFFScanlineSize(t);
    img.rows.resize(static_cast<size_t>(line) * img.height);
    bool ok = true;
    // Stops at the first unreadable row; later rows stay zero and `ok` is false.
    for (uint32_t y = 0; y < img.height && ok; ++y)
        ok = TIFFReadScanline(t, img.rows.data() + static_cast<size_t>(y) * line, y) >= 0;
    TIFFClose(t);
    img.ok = ok;
    return img;
}

std::string ReadFile(const std::string &path) {
    // A file that cannot be opened yields an empty string, just like an empty file.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace qxtest
