// libFuzzer target of DoDespeckle: records from the export record builder
// (format byte 0 gives the 1-bit pages the filter takes; a depth of 0 is
// read, and so sized, as 1 bit) through the speck filter, into no block or
// the caller's to grow.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    qxfuzz::Page p = qxfuzz::BuildPage(in, 1);
    unsigned char *out = qxfuzz::CallerBlock(p);
    int64_t status = 0;
    qxfuzz::CheckAnswer(DoDespeckle(p.src.get(), &out, &p.ni, nullptr, &status));
    FreeMemory(out);
    return 0;
}
