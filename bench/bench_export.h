/*
 * bench_export.h - what the benchmarks of whole-page exports share: the
 * library initialised once for the program, and the record of a packed
 * 24-bit colour page.
 */
#pragma once

#include <cstdint>

#include "quenderlux.h"

namespace qxbench {

// Initialises the library on first use and terminates it at exit; a
// benchmark holds one as a function-local static.
struct Library {
    explicit Library(const char *name) { InitializeLib(name); }
    ~Library() { TerminateLib(); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
};

// The input record of a packed RGB page on white paper.
inline NIDATA RgbPageRecord(int width, int height, int dpi) {
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Line = static_cast<uint32_t>(height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(width * 3);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.InImage.BackgroundColor = 255;
    return ni;
}

}  // namespace qxbench
