// libFuzzer target of the blank-page exports: records from the export record
// builder with a threshold, a reference size, options and a model variant
// from the input, through BlankPageDetection and BlankPageDetectionIR (with
// an infrared plane of exactly Pixel x Line bytes).
#include <memory>

#include "api/lifecycle.h"
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t plan = in.u8();
    const uint8_t threshold = in.u8();
    const uint8_t option = in.u8();
    const uint32_t reference = in.u32();
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    auto &out = p.ni.OutImage;
    out.BlankThreshold = threshold;
    out.BlankOption = option;
    out.RefBlankSize = reference;
    nModelVariant = plan & 1;
    int64_t status = 0;
    if (plan & 2) {
        const size_t irBytes = static_cast<size_t>(p.ni.InImage.Pixel) * p.ni.InImage.Line;
        std::unique_ptr<uint8_t[]> ir(new uint8_t[irBytes ? irBytes : 1]);
        for (size_t i = 0; i < irBytes; ++i) ir[i] = static_cast<uint8_t>(p.src[i % p.bytes] ^ plan);
        qxfuzz::CheckAnswer(BlankPageDetectionIR(p.src.get(), ir.get(), nullptr, &p.ni, nullptr, nullptr, &status));
    } else {
        qxfuzz::CheckAnswer(BlankPageDetection(p.src.get(), nullptr, &p.ni, nullptr, &status));
    }
    nModelVariant = 0;
    return 0;
}
