// libFuzzer target of lThreshold: records from the export record builder
// binarised into a caller's 1-bit buffer (and G4 coded when asked).
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    const auto &ni = p.ni;
    // The caller's buffer: Line rows of BW.BytesPerLine (or the packed row).
    const size_t bpl = ni.OutImage.BW.BytesPerLine ? ni.OutImage.BW.BytesPerLine : (ni.InImage.Pixel + 7) / 8;
    const size_t lines = p.described ? ni.InImage.Line : 1;
    unsigned char *buffer = static_cast<unsigned char *>(calloc(bpl * lines ? bpl * lines : 1, 1));
    unsigned char *out = buffer;
    int64_t status = 0;
    qxfuzz::CheckAnswer(lThreshold(p.src.get(), &out, &p.ni, nullptr, &status));
    FreeMemory(out);   // the caller's block, or the G4 stream that replaced it
    return 0;
}
