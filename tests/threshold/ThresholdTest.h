// Helpers of the threshold tests: a library set up once for the program,
// parameter records for raw pages, and 1-bit result readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quenderlux.h"
#include "support/support.h"
#include "threshold/ThresholdPrivate.h"

namespace thrtest {

// A record for a page of width x height at dpi: 8-bit gray, 24-bit RGB or
// 32-bit RGBA (ARGB with argb set); the 1-bit result asked for.
inline NIDATA Record(int width, int height, int bits, int dpi, int stride = 0, bool argb = false) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.ScanMode = bits == 8 ? QX_MODE_GRAY : bits == 24 ? QX_MODE_RGB : argb ? QX_MODE_ARGB : QX_MODE_RGBA;
    ni.InImage.Channels = static_cast<uint8_t>(bits == 8 ? 1 : bits == 24 ? 3 : 4);
    if (bits == 32) ni.InImage.Channels = 3;   // three colour channels; the fourth byte is no channel
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Line = static_cast<uint32_t>(height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride ? stride : width * bits / 8);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.OutImage.OutMode = QX_MODE_BW;
    return ni;
}

// A packed field read by value (gtest takes references, which packed fields
// cannot give).
template <typename T> T V(T v) { return v; }

inline bool Black(const std::vector<uint8_t> &bw, int stride, int x, int y) {
    return ((bw[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1) == 0;
}

// Number of black pixels of the first width columns.
inline int CountBlack(const std::vector<uint8_t> &bw, int stride, int width, int height) {
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) n += Black(bw, stride, x, y);
    return n;
}

inline std::string Scratch(const std::string &name) { return qxtest::ScratchDir("threshold-" + name); }
inline bool FileExists(const std::string &path) { return std::filesystem::exists(path); }

// Resets the device-tuning record and the engine's module state, as a fresh
// process has them (the default level 20).
inline void FreshProcess() {
    GetProductSetting(nullptr, nullptr, 0, nullptr);
    scaneye::bkmin = scaneye::bkmax = scaneye::nLevel = scaneye::nHalfLevel = scaneye::nDoubleLevel = 0;
    scaneye::ResetFillState();
}

}  // namespace thrtest
