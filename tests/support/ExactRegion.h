// A caller's source buffer as a scanner driver hands it: exactly the bytes
// the record describes, (y + Line - 1) x BytesPerLine + ceil((x + Pixel) x
// BitsPerPixel / 8), in a heap block of its own, so that the sanitizer
// build reports any byte read past the page. A record that describes no
// bytes (Pixel or Line 0) or more than 64 MiB gets a block of 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quenderlux.h"

namespace qxtest {

// Bytes from the buffer start to the end of the region `ni` describes, or 0
// when it describes none or more than 64 MiB.
inline size_t RegionBytes(const NIDATA &ni) {
    const auto &in = ni.InImage;
    size_t rows = 0, bits = 0, bytes = 0;
    if (in.Pixel == 0 || in.Line == 0 ||
        __builtin_mul_overflow(static_cast<size_t>(in.y) + in.Line - 1, static_cast<size_t>(in.BytesPerLine), &rows) ||
        __builtin_mul_overflow(static_cast<size_t>(in.x) + in.Pixel, static_cast<size_t>(in.BitsPerPixel), &bits) ||
        __builtin_add_overflow(rows, (bits + 7) / 8, &bytes) || bytes > (size_t{1} << 26))
        return 0;
    return bytes;
}

// The page geometry of a caller's record: mode, depth, region start x, y,
// Pixel by Line pixels in rows of `bytesPerLine` bytes at `dpi` both ways,
// Channels as the depth gives it; every other field 0.
struct RegionGeometry {
    uint8_t scanMode, bits;
    uint16_t x, y;
    uint32_t pixel, line, bytesPerLine;
};

inline NIDATA RegionRecord(const RegionGeometry &g, uint16_t dpi) {
    NIDATA ni{};
    auto &in = ni.InImage;
    in.ScanMode = g.scanMode;
    in.BitsPerPixel = g.bits;
    in.Channels = static_cast<uint8_t>(g.bits >= 8 ? g.bits / 8 : 1);
    in.x = g.x;
    in.y = g.y;
    in.Pixel = g.pixel;
    in.Line = g.line;
    in.BytesPerLine = g.bytesPerLine;
    in.XRes = in.YRes = dpi;
    return ni;
}

class ExactRegion {
public:
    // The block for `ni`, its bytes made by `fill(index)`.
    template <typename Fill>
    ExactRegion(const NIDATA &ni, Fill fill) : size_(RegionBytes(ni)) {
        if (size_ == 0) size_ = 16;
        data_.reset(new uint8_t[size_]);
        for (size_t i = 0; i < size_; ++i) data_[i] = static_cast<uint8_t>(fill(i));
    }
    explicit ExactRegion(const NIDATA &ni, uint8_t value = 200) : ExactRegion(ni, [value](size_t) { return value; }) {}

    uint8_t *data() { return data_.get(); }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

}  // namespace qxtest
