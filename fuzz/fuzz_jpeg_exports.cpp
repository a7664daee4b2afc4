// libFuzzer target of the JPEG exports: a record from the export record
// builder encoded by JpegEncoder or JpegEncoderEXIF (into no block or the
// caller's to grow, as the whole-page decode), the stream damaged by
// the next input bytes and decoded by JpegDecoder (facts, whole page when
// small, strips of 16 lines) and JpegDecoderEXIF. Each decode is handed
// the caller's block the record picks, if any, to grow.
#include <vector>

#include "fuzz_record.h"

namespace {

// `page` picks the caller's block the whole-page decode grows, if any.
int64_t DecodeWhole(std::vector<uint8_t> &stream, bool exif, uint16_t outMode, const qxfuzz::Page &page) {
    NIDATA ni{};
    ni.OutImage.OutMode = outMode;
    uint64_t size = stream.size();
    int64_t status = 0;
    // The facts first: a large frame is decoded strip by strip only.
    NIDATA facts = ni;
    int64_t msg = JpegDecoder(stream.data(), nullptr, &facts, &size, &status);
    qxfuzz::CheckAnswer(msg);
    if (msg != 0 || static_cast<uint64_t>(facts.InImage.Pixel) * facts.InImage.Line > 512 * 512) return msg;
    unsigned char *out = qxfuzz::CallerBlock(page);
    EXIFImageInfo info{};
    msg = exif ? JpegDecoderEXIF(stream.data(), &out, &ni, &info, &size, &status)
               : JpegDecoder(stream.data(), &out, &ni, &size, &status);
    qxfuzz::CheckAnswer(msg);
    FreeMemory(out);
    return msg;
}

void DecodeStrips(std::vector<uint8_t> &stream, uint16_t outMode, const qxfuzz::Page &page) {
    NIDATA ni{};
    ni.OutImage.OutMode = outMode;
    ni.OutImage.Jpeg.JPEGDecodeLines = 16;
    uint64_t size = stream.size();
    for (uint32_t y = 0; y < 4096; y += 16) {
        ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<uint16_t>(y);
        unsigned char *out = qxfuzz::CallerBlock(page);
        int64_t status = 0;
        const int64_t msg = JpegDecoder(stream.data(), &out, &ni, &size, &status);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(out);
        if (msg != 0 || y + 16 >= ni.InImage.Line) break;
    }
    int64_t status = 0;
    JpegDecoder(nullptr, nullptr, &ni, &size, &status);   // releases a broken-off sequence
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t plan = in.u8();
    const uint8_t damage[4] = {in.u8(), in.u8(), in.u8(), in.u8()};
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    unsigned char *out = qxfuzz::CallerBlock(p);
    uint64_t jfif = 0;
    int64_t status = 0;
    EXIFImageInfo info{};
    snprintf(info.Software, sizeof info.Software, "fuzz");
    memset(info.Artist, 'a', sizeof info.Artist);   // all bytes used, no terminator
    const bool exif = plan & 0x01;
    const int64_t msg = exif ? JpegEncoderEXIF(p.src.get(), &out, &p.ni, &info, &jfif, &status)
                             : JpegEncoder(p.src.get(), &out, &p.ni, &jfif, &status);
    qxfuzz::CheckAnswer(msg);
    std::vector<uint8_t> stream;
    if (msg == 0 && out != nullptr && jfif > 0 && jfif < (1u << 24)) stream.assign(out, out + jfif);
    FreeMemory(out);
    if (stream.empty()) return 0;
    // Damage: a cut and a flipped byte chosen by the input.
    if (plan & 0x02) stream.resize(1 + (static_cast<size_t>(damage[0]) << 8 | damage[1]) % stream.size());
    if (plan & 0x04) stream[(static_cast<size_t>(damage[2]) << 4) % stream.size()] ^= damage[3];
    const uint16_t outMode = (plan & 0x08) ? QX_MODE_RGBA : (plan & 0x10) ? QX_MODE_ARGB : QX_MODE_RGB;
    DecodeWhole(stream, (plan & 0x20) != 0, outMode, p);
    if (plan & 0x40) DecodeStrips(stream, outMode, p);
    return 0;
}
