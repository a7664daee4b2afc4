// libFuzzer target of DoFilter: records from the export record builder
// through blur, sharpen and unsharp mask.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    unsigned char *out = nullptr;
    int64_t status = 0;
    qxfuzz::CheckAnswer(DoFilter(p.src.get(), &out, &p.ni, nullptr, &status));
    FreeMemory(out);
    return 0;
}
