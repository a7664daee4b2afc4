// libFuzzer target of AutoOrientation and AutoResolution: records from the
// export record builder (small pages at every depth, strides and
// resolutions) with a rotate value, a recognition mode and an area from the
// input; the page is read only, turned into a new block, or turned in
// place. Rotate bit 0x40 asks AutoResolution instead, the output mode from
// the mode byte.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t rotate = in.u8();
    const uint8_t mode = in.u8();
    uint16_t area[4];
    for (uint16_t &a : area) a = static_cast<uint16_t>(in.u8() & 0x7F);
    qxfuzz::Page p = qxfuzz::BuildPage(in, 8);
    // The export reads the page its record describes; a shorter buffer is
    // the caller's fault, not a case to explore.
    if (!p.described) return 0;
    auto &out = p.ni.OutImage;
    out.Rotate = static_cast<uint8_t>(rotate & 0x07);
    out.AOMode = mode;
    out.AOArea.AreaLeft = area[0];
    out.AOArea.AreaTop = area[1];
    out.AOArea.AreaRight = area[2];
    out.AOArea.AreaBottom = area[3];
    int64_t status = 0;
    if (rotate & 0x40) {
        static constexpr uint16_t kOutModes[] = {QX_MODE_BW, QX_MODE_GRAY, QX_MODE_RGB, 0};
        out.OutMode = kOutModes[mode & 0x03];
        unsigned char *dst = qxfuzz::CallerBlock(p);
        qxfuzz::CheckAnswerOrResampler(AutoResolution(p.src.get(), &dst, &p.ni, nullptr, &status));
        FreeMemory(dst);
        return 0;
    }
    if (rotate & 0x80) {
        unsigned char *dst = p.src.get();
        qxfuzz::CheckAnswer(AutoOrientation(p.src.get(), &dst, &p.ni, nullptr, &status));
    } else {
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(AutoOrientation(p.src.get(), &dst, &p.ni, nullptr, &status));
        FreeMemory(dst);
    }
    return 0;
}
