// libFuzzer target of the JPEG crop exports over strip sequences: the first
// bytes choose the page (JPEG or raw strips, gray or colour, compact
// storage, JPEG or raw output, crop, fixed size, duplex side), then strips
// follow, each a 16-bit length and its bytes (a JPEG strip as given, or raw
// lines of the page's width). Each strip is stored by JpegCropEx (which
// calls the strip store); output is then taken until the page ends, and the
// page is abandoned at the end (the output calls alternate between
// JpegCropEx and JpegCrop, JpegCropCont and JpegCropContEx). Every answer
// must be 0 or an ERR_ code.
// A shape whose low bits are 3 runs the continuous export JpegCropCont
// instead: after the strips come the requested lines below the page (a line
// count and, raw, that many lines in a block ending at the last line's
// pixels, or a 16-bit length and a JPEG stream), handed with every output
// call; a single strip is then given with the output buffer in one call.
#include <cstring>
#include <vector>

#include "fuzz_record.h"

namespace {

// The output block each output call starts from: none, or one GrowBlock
// picks when the selector's top bit is set.
unsigned char *OutputBlock(uint8_t grow, const NIDATA &ni, size_t pageLines) {
    if ((grow & 0x80) == 0) return nullptr;
    const size_t row = (static_cast<size_t>(ni.InImage.Pixel) * ni.InImage.BitsPerPixel + 7) / 8;
    return qxfuzz::GrowBlock(grow, row * (pageLines ? pageLines : 16));
}

// The continuous export over the stored strips, with the lines below the
// page read from the rest of the input.
int RunContinuous(qxfuzz::Bytes &in, NIDATA &ni, bool jpeg, std::vector<std::vector<uint8_t>> &strips,
                  const std::vector<uint64_t> &sizes) {
    auto &im = ni.InImage;
    const int64_t requestLines = in.u8() % 64;
    const size_t row = (static_cast<size_t>(im.Pixel) * im.BitsPerPixel + 7) / 8;
    size_t requestBytes = 0;
    if (jpeg) requestBytes = in.u16() % 4096;
    else if (requestLines > 0) requestBytes = static_cast<size_t>(requestLines - 1) * im.BytesPerLine + row;
    std::vector<uint8_t> request(requestBytes ? requestBytes : 1);
    for (size_t i = 0; i < requestBytes; ++i) request[i] = in.u8();
    unsigned char *req = requestLines > 0 || requestBytes > 0 ? request.data() : nullptr;
    const uint64_t reqSize = jpeg ? requestBytes : 0;
    const uint8_t grow = in.u8();
    const uint32_t lastLines = im.Line;
    const size_t pageLines = jpeg ? 16 * strips.size() : static_cast<size_t>(lastLines) * strips.size();
    for (size_t k = 0; k < strips.size(); ++k) {
        if (!jpeg) im.Line = static_cast<uint32_t>((strips[k].size() - row) / im.BytesPerLine + 1);
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        unsigned char *res = strips.size() == 1 ? OutputBlock(grow, ni, pageLines) : nullptr;
        // One strip alone is handed with the output buffer: the whole page in one call.
        unsigned char **des = strips.size() == 1 ? &res : nullptr;
        const int64_t msg =
            JpegCropCont(strips[k].data(), des, &ni, &outSize, &status, sizes[k], req, reqSize, requestLines, &lines);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(res);
        if (msg != 0 || des != nullptr) {
            int64_t st = 0;
            JpegCropCont(nullptr, nullptr, &ni, nullptr, &st, 0, nullptr, 0, 0, nullptr);
            return 0;
        }
    }
    im.Line = lastLines;
    for (int call = 0; call < 8; ++call) {
        unsigned char *res = OutputBlock(grow, ni, pageLines);
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        DOCINFO doc{};
        const int64_t msg =
            (call & 1)
                ? JpegCropContEx(nullptr, &res, &ni, &doc, &outSize, &status, 0, req, reqSize, requestLines, &lines)
                : JpegCropCont(nullptr, &res, &ni, &outSize, &status, 0, req, reqSize, requestLines, &lines);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(res);
        if (msg != 0 || status != -1036) break;
    }
    int64_t status = 0;
    JpegCropCont(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr, 0, 0, nullptr);
    return 0;
}

}  // namespace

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
    const bool cont = (shape & 3) == 3;
    im.ScanType = static_cast<uint8_t>(cont ? 1 + ((shape >> 2) & 1) : 1 + (shape & 3) % 3);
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
    std::vector<std::vector<uint8_t>> stored;
    std::vector<uint64_t> storedSizes;
    size_t pageLines = 0;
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
            pageLines += im.Line;
            std::vector<uint8_t> exact(strip.begin(),
                                       strip.begin() + static_cast<std::ptrdiff_t>((im.Line - 1) * im.BytesPerLine + row));
            strip.swap(exact);
        }
        if (cont) {
            stored.push_back(std::move(strip));
            storedSizes.push_back(jfifSize);
            continue;
        }
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        const int64_t msg = JpegCropEx(strip.data(), nullptr, &ni, nullptr, &outSize, &status, jfifSize, &lines);
        qxfuzz::CheckAnswer(msg);
        if (msg != 0) break;
    }
    if (cont) return RunContinuous(in, ni, jpeg, stored, storedSizes);
    const uint8_t grow = in.u8();
    if (jpeg) pageLines = 16 * static_cast<size_t>(strips);
    for (int call = 0; call < 8; ++call) {
        unsigned char *res = OutputBlock(grow, ni, pageLines);
        int64_t status = 0, lines = 0;
        uint64_t outSize = 0;
        DOCINFO doc{};
        const int64_t msg = (call & 1) ? JpegCrop(nullptr, &res, &ni, &outSize, &status, 0, &lines)
                                       : JpegCropEx(nullptr, &res, &ni, &doc, &outSize, &status, 0, &lines);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(res);
        if (msg != 0 || status != -1036) break;
    }
    int64_t status = 0;
    JpegCropEx(nullptr, nullptr, &ni, nullptr, nullptr, &status, 0, nullptr);
    return 0;
}
