/*
 * BarcodeZXing.cpp - barcode recogniser plug-in on zxing-cpp.
 *
 * The library opens this plug-in from its own directory at the first
 * initialisation and calls BarcodeEngineRead with a device-independent
 * bitmap (40-byte header, palette for 1- and 8-bit pages, rows bottom-up).
 * The bitmap's rows are copied top-down (1-bit rows unpacked to gray); the
 * copy is cropped to the search rectangle and handed to ZXing::ReadBarcodes.
 * The answer block is taken with the allocator the library handed over, so
 * that the library can release it; the copy is a working block of the
 * library when it hands over that allocator too, so that a large page's
 * copy reuses the last one's memory instead of fresh pages.
 *
 * BarcodeEngineReadPage reads 8-, 24- and 32-bit pages where they lie,
 * top-down, with no copy at all: the library calls it instead of building
 * the bitmap when the plug-in exports it.
 *
 * Types: 0 asks for every format; any other value is a set of
 * ZXing::BarcodeFormat bits. A result's type is the format found.
 */
#define ZX_USE_UTF8 1
#define QX_BARCODE_PLUGIN 1

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <ZXing/ReadBarcode.h>

#include "recognition/BarcodeEngine.h"

namespace {

BarcodeAllocFn Allocate = malloc;
// The page copy's allocator: the library's working blocks when it hands
// them over (a large one is kept for the next page), else the C library's.
BarcodeAllocFn WorkAllocate = malloc;
BarcodeFreeFn WorkFree = free;

struct WorkRelease {
    void operator()(uint8_t *p) const { WorkFree(p); }
};

int32_t Get32(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Get16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void Put32(std::vector<uint8_t> &v, int32_t x) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), p, p + 4);
}
void PutFloat(std::vector<uint8_t> &v, float x) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), p, p + 4);
}

// The barcodes of `view` inside the search rectangle, as the answer block.
void *Search(ZXing::ImageView view, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t type) {
    const int32_t w = view.width(), h = view.height();
    // A rectangle whose right or bottom lies before its start reaches the edge.
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    if (right < left || right > w) right = w;
    if (bottom < top || bottom > h) bottom = h;
    if (left >= w || top >= h) return nullptr;
    view = view.cropped(left, top, right - left, bottom - top);

    ZXing::DecodeHints hints;
    hints.setFormats(type == 0 ? ZXing::BarcodeFormats(ZXing::BarcodeFormat::Any)
                               : ZXing::BarcodeFormats(static_cast<ZXing::BarcodeFormat>(type)));
    hints.setTryHarder(true);
    // Downscaling aborts this zxing-cpp on large pages holding a Code 128.
    hints.setTryDownscale(false);
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    std::vector<uint8_t> out;
    Put32(out, 0);
    int32_t n = 0;
    for (const ZXing::Result &r : results) {
        if (!r.isValid()) continue;
        const std::string text = r.text();
        Put32(out, static_cast<int32_t>(r.format()));
        Put32(out, static_cast<int32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        const auto &pos = r.position();
        Put32(out, 4);
        for (int i = 0; i < 4; ++i) {
            PutFloat(out, static_cast<float>(pos[i].x + left));
            PutFloat(out, static_cast<float>(pos[i].y + top));
        }
        ++n;
    }
    if (n == 0) return nullptr;
    memcpy(out.data(), &n, 4);
    void *block = Allocate(out.size());
    if (block != nullptr) memcpy(block, out.data(), out.size());
    return block;
}

void *Read(const uint8_t *bitmap, uint64_t size, int32_t left, int32_t top, int32_t right, int32_t bottom,
           int32_t type) {
    if (bitmap == nullptr || size < 40 || Get32(bitmap) != 40) return nullptr;
    const int32_t w = Get32(bitmap + 4), h = Get32(bitmap + 8);
    const uint16_t bpp = Get16(bitmap + 14);
    if (w < 1 || h < 1 || (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32)) return nullptr;
    const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
    const uint64_t palette = bpp == 8 ? 1024 : bpp == 1 ? 8 : 0;
    if (size < 40 + palette || (size - 40 - palette) / stride < static_cast<uint64_t>(h)) return nullptr;
    const uint8_t *rows = bitmap + 40 + palette;
    // The rows are copied top-down into a buffer of positive stride: the
    // reader does not find 1-D codes whose bars run horizontally in a view
    // that walks the rows backwards.
    const size_t pixelBytes = bpp == 1 ? 1 : bpp / 8u;
    const size_t rowBytes = static_cast<size_t>(w) * pixelBytes;
    if (rowBytes > INT32_MAX) return nullptr;
    // Every byte is written below: no zero fill first.
    const std::unique_ptr<uint8_t, WorkRelease> pixels(
        static_cast<uint8_t *>(WorkAllocate(rowBytes * static_cast<size_t>(h))));
    if (!pixels) return nullptr;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *r = rows + (static_cast<uint64_t>(h) - 1 - static_cast<uint64_t>(y)) * stride;
        uint8_t *d = pixels.get() + static_cast<size_t>(y) * rowBytes;
        if (bpp == 1) {
            for (int32_t x = 0; x < w; ++x) d[x] = (r[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else {
            memcpy(d, r, rowBytes);
        }
    }
    const ZXing::ImageFormat format = bpp == 24   ? ZXing::ImageFormat::BGR
                                      : bpp == 32 ? ZXing::ImageFormat::BGRX
                                                  : ZXing::ImageFormat::Lum;
    return Search(ZXing::ImageView(pixels.get(), w, h, format, static_cast<int>(rowBytes)), left, top, right, bottom,
                  type);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void BarcodeEngineSetAllocator(BarcodeAllocFn allocate, BarcodeFreeFn release) {
    (void)release;
    Allocate = allocate ? allocate : malloc;
}

__attribute__((visibility("default"))) void BarcodeEngineSetWorkAllocator(BarcodeAllocFn allocate,
                                                                          BarcodeFreeFn release) {
    const bool both = allocate != nullptr && release != nullptr;
    WorkAllocate = both ? allocate : malloc;
    WorkFree = both ? release : free;
}

__attribute__((visibility("default"))) void *BarcodeEngineReadPage(const uint8_t *rows, int32_t width, int32_t height,
                                                                   uint64_t stride, int32_t bits, int32_t order,
                                                                   int32_t left, int32_t top, int32_t right,
                                                                   int32_t bottom, int32_t type) {
    if (rows == nullptr || width < 1 || height < 1 || stride > INT32_MAX) return nullptr;
    const ZXing::ImageFormat format = bits == 8    ? ZXing::ImageFormat::Lum
                                      : bits == 24 ? ZXing::ImageFormat::RGB
                                      : bits == 32 ? (order == 1 ? ZXing::ImageFormat::XRGB : ZXing::ImageFormat::RGBX)
                                                   : ZXing::ImageFormat::None;
    if (format == ZXing::ImageFormat::None || stride < static_cast<uint64_t>(width) * (bits / 8)) return nullptr;
    try {
        return Search(ZXing::ImageView(rows, width, height, format, static_cast<int>(stride)), left, top, right, bottom,
                      type);
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void *BarcodeEngineRead(const uint8_t *bitmap, uint64_t bitmapSize,
                                                              int32_t reserved, int32_t left, int32_t top,
                                                              int32_t right, int32_t bottom, int32_t type,
                                                              uint64_t *pBitmapSize, int32_t setting1,
                                                              int32_t setting2, const char *text1,
                                                              const char *text2) {
    (void)reserved, (void)pBitmapSize, (void)setting1, (void)setting2, (void)text1, (void)text2;
    try {
        return Read(bitmap, bitmapSize, left, top, right, bottom, type);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
