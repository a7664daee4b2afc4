// libFuzzer target of the own baseline JPEG decoder: the facts of the
// stream, a strip-wise decode (16 lines at a time, so that memory stays
// bounded whatever size the frame claims), a whole decode of small frames
// into 32-bit pixels, and the EXIF reader.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, mcus = 0, strips = 0, per = 0, mw = 0, mh = 0, status = 0;
    jpgGetJFIFImageInfo(data, size, &bpp, &w, &h, &xr, &yr, &mcus, &strips, &per, &mw, &mh, &status);

    // Strips of 16 lines through the codec calls, as a driver decodes a page.
    int32_t id = 0;
    if (QXJPGWriteJFIF(&id, data, size, 0, &bpp, &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) == JPGMsg_Ok) {
        const int64_t outBpp = bpp == 8 ? 8 : 24;
        const size_t bpl = static_cast<size_t>(w) * (outBpp / 8);
        std::vector<uint8_t> strip(bpl * 16);
        for (int64_t y = 0; y < h && id != 0; y += 16) {
            const int64_t lines = h - y < 16 ? h - y : 16;
            if (QXJPGJpegDecoderStrip(&id, strip.data(), outBpp, outBpp == 8 ? 0 : 3, y, lines,
                                      static_cast<int64_t>(bpl)) < 1)
                break;
        }
        QXJPGResetJpeg(&id);
    }

    // Small frames whole, into 4-byte pixels (the in-place widening path).
    if (w > 0 && h > 0 && w * h <= 512 * 512) {
        uint8_t bid = 0;
        uint8_t *raw = nullptr;
        int64_t ob, ow, oh, obpl, oxr, oyr;
        jpgDecoder(&bid, data, &raw, size, 0, 0, 5, &ob, &ow, &oh, &obpl, &oxr, &oyr, &status);
        FreeMemory(raw);
        jpgReset(&bid, 0);
    }

    EXIFImageInfo info;
    jpgReadEXIFImageInfo(data, size, &info, &status);
    return 0;
}
