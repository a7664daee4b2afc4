// libFuzzer target of ContFormPaper: a few strips from the export record
// builder handed to the form-paper export one after another (the same
// geometry, the pixels shifted), the page arguments from the input, then a
// finishing call and a reset of both sides.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t strips = static_cast<uint8_t>(1 + in.u8() % 4);
    const float paperLength = static_cast<float>(in.u8() % 40) / 2.0f;   // inches, 0 = automatic
    const int32_t holes = in.u8() % 6;
    const float overlapTop = static_cast<float>(in.u8() % 8) / 10.0f;
    const float overlapBottom = static_cast<float>(in.u8() % 8) / 10.0f;
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    unsigned char *out = nullptr;
    for (uint8_t k = 0; k < strips; ++k) {
        NIDATA ni = p.ni;
        int64_t ready = 0, status = 0;
        const int32_t finished = k + 1 == strips ? 1 : 0;
        qxfuzz::CheckAnswer(ContFormPaper(p.src.get(), &out, &ni, &ready, &status, finished, paperLength, holes,
                                          overlapTop, overlapBottom));
        qxfuzz::ShiftBytes(p.src.get(), p.bytes, 37);
    }
    int64_t status = 0;
    ContFormPaper(nullptr, nullptr, nullptr, nullptr, &status, 0, 0.0f, 0, 0.0f, 0.0f);
    FreeMemory(out);
    return 0;
}
