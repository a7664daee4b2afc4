// libFuzzer target of FormLinesRemoval: records from the export record
// builder (small pages, strides and resolutions; format byte 0 gives 1-bit
// pages) with a line type and a minimum length from the input, through the
// form-line removal.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t type = in.u8();
    const uint8_t length = in.u8();
    qxfuzz::Page p = qxfuzz::BuildPage(in, 1);
    p.ni.OutImage.LineTypeBeRemoved = static_cast<uint8_t>(type % 5);
    p.ni.OutImage.LinePixelLengthIn300dpi = static_cast<int16_t>(length < 3 ? length - 2 : length * 4);
    unsigned char *out = nullptr;
    int64_t status = 0;
    qxfuzz::CheckAnswer(FormLinesRemoval(p.src.get(), &out, &p.ni, nullptr, &status));
    FreeMemory(out);
    return 0;
}
