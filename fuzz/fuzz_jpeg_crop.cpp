// libFuzzer target of the JPEG crop exports over strip sequences: the first
// bytes choose the page (JPEG or raw strips, gray or colour, compact
// storage, JPEG or raw output, crop, fixed size, duplex side), then strips
// follow, each a 16-bit length and its bytes (a JPEG strip as given, or raw
// lines of the page's width). Each strip is stored by JpegCropEx (which
// calls the strip store); output is then taken until the page ends, and the
// page is abandoned at the end. Every answer must be 0 or an ERR_ code.
#include <cstring>
#include <vector>

#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t shape = in.u8();
    const bool jpeg = flags & 0x01;
    const int depth = (flags >> 1) & 3;   // 8, 24, 32 (RGBA), 32 (ARGB)
    NIDATA ni{};
    auto &im = ni.InImage;
    im.ScanType = static_cast<uint8_t>(1 + (shape & 3) % 3);
    im.CurPages = static_cast<uint16_t>(1 + ((shape >> 2) & 3));
    static constexpr uint8_t kBits[4] = {8, 24, 32, 32}, kMode[4] = {2, 4, 8, 16};
    im.BitsPerPixel = kBits[depth];
    im.ScanMode = static_cast<uint8_t>(kMode[depth] | (jpeg ? 0x80 : 0));
    im.Channels = static_cast<uint8_t>(im.BitsPerPixel / 8);
    im.Pixel = static_cast<uint32_t>(1 + in.u8() % 96);
    im.XRes = im.YRes = static_cast<uint16_t>((flags & 0x80) ? 10 : 100);
    im.BytesPerLine = (im.Pixel * im.BitsPerPixel + 7) / 8 + (shape >> 6);
    auto &out = ni.OutImage;
    out.OutMode = static_cast<uint16_t>(kMode[depth] | ((flags & 0x08) ? 0x2000 : 0));
    out.Gray.Compression = out.Color.Compression = static_cast<uint8_t>((flags & 0x10) ? 2 : 0);
    out.Gray.JpegQuality = out.Color.JpegQuality = static_cast<uint8_t>(in.u8() & 0x3F);
    out.AutoCrop = static_cast<uint8_t>(((flags & 0x20) ? 1 : 0) | ((flags & 0x40) ? FIXEDSIZECROP : 0));
    out.ImageWidth = 1 + in.u8();
    out.ImageHeight = 1 + in.u16() % 600;
    const int strips = 1 + (shape >> 4) % 4;
    for (int k = 0; k < strips; ++k) {
        const size_t len = in.u16() % 4096;
        std::vector<uint8_t> strip(len ? len : 1);
        const size_t have = in.restSize() < len ? in.restSize() : len;
        memcpy(strip.data(), in.rest(), have);
        for (size_t i = 0; i < have; ++i) in.u8();
        uint64_t jfifSize = 0;
        if (jpeg) {
            jfifSize = len;
        } else {
            // Raw lines in a block that ends with the last line's pixels.
            const size_t row = (static_cast<size_t>(im.Pixel) * im.BitsPerPixel + 7) / 8;
            im.Line = static_cast<uint32_t>((len + im.BytesPerLine - row) / im.BytesPerLine);
            if (im.Line == 0) break;
            std::vector<uint8_t> exact(strip.begin(),
                                       strip.begin() + static_cast<std::ptrdiff_t>((im.Line - 1) * im.BytesPerLine + row));
            strip.swap(exact);
        }
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        const int64_t msg = JpegCropEx(strip.data(), nullptr, &ni, nullptr, &outSize, &status, jfifSize, &lines);
        qxfuzz::CheckAnswer(msg);
        if (msg != 0) break;
    }
    for (int call = 0; call < 8; ++call) {
        unsigned char *res = nullptr;
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        DOCINFO doc{};
        const int64_t msg = JpegCropEx(nullptr, &res, &ni, &doc, &outSize, &status, 0, &lines);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(res);
        if (msg != 0 || status != -1036) break;
    }
    int64_t status = 0;
    JpegCropEx(nullptr, nullptr, &ni, nullptr, nullptr, &status, 0, nullptr);
    return 0;
}
