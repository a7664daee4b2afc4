// libFuzzer target of the correction exports: records from the export record
// builder through BookScanCorrection, OMRCorrection (without a template
// file, or with a missing one), ColorRegistration, ImageMagnification (no
// calibration is loaded: the page is copied) and ImageMagnificationProofread
// with a chart type and resolution from the input.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t which = in.u8();
    const uint8_t chart = in.u8();
    const uint16_t value = in.u16();
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    int64_t status = 0;
    unsigned char *out = nullptr;
    int64_t msg = 0;
    switch (which % 5) {
    case 0: msg = BookScanCorrection(p.src.get(), &out, &p.ni, nullptr, &status); break;
    case 1: msg = OMRCorrection(p.src.get(), &out, &p.ni, (which & 0x80) ? "/nonexistent/omr.txt" : nullptr, &status); break;
    case 2:
        out = qxfuzz::CallerBlock(p);  // a block to grow, or none
        msg = ColorRegistration(p.src.get(), &out, &p.ni, nullptr, &status);
        break;
    case 3: {
        // The magnification takes Pixel x Line packed pixels from the start
        // and refuses a stride below the packed row.
        qxfuzz::PackRowsWithoutStride(p);
        if (!p.described) return 0;
        IMPARAM param{static_cast<uint16_t>(chart & 0x03), 0, static_cast<uint16_t>(value % 700), 0};
        msg = ImageMagnification(p.src.get(), &out, &p.ni, &param, nullptr, &status);
        break;
    }
    default: {
        IMPROOFREADPARAM proof{};
        proof.ChartType = static_cast<uint8_t>(chart & 0x03);
        proof.Resolution = qxfuzz::kResolutions[value % 10];
        msg = ImageMagnificationProofread(p.src.get(), &p.ni, &proof, nullptr, &status);
        break;
    }
    }
    qxfuzz::CheckAnswer(msg);
    FreeMemory(out);
    return 0;
}
