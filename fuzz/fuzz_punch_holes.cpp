// libFuzzer target of the punch-hole exports: records from the export record
// builder through PunchHoleRemoval, and PunchHoleDetection handing its hole
// list (as found, or with boxes edited from the input) to PunchHoleRepair.
// The exports take Pixel x Line packed pixels from the buffer's start and
// refuse a stride below the packed row; a record without a stride is
// packed (qxfuzz::PackRowsWithoutStride), every other one keeps its
// exact-region block.
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t plan = in.u8();
    int8_t box[4];
    for (int8_t &b : box) b = static_cast<int8_t>(in.u8());
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    qxfuzz::PackRowsWithoutStride(p);
    if (!p.described) return 0;
    int64_t status = 0;
    if (plan & 1) {
        unsigned char *out = nullptr;
        qxfuzz::CheckAnswer(PunchHoleRemoval(p.src.get(), &out, &p.ni, nullptr, &status));
        FreeMemory(out);
        return 0;
    }
    PunchHoleInfo info{};
    unsigned char *unused = p.src.get();
    const int64_t found = PunchHoleDetection(p.src.get(), &unused, &p.ni, nullptr, &status, &info);
    qxfuzz::CheckAnswer(found);
    if (found != 0) return 0;
    if (plan & 2) {
        // Edited boxes and counts, some outside the page.
        info.SquareNum = static_cast<int32_t>(plan >> 5) - 1;
        info.CircleNum = static_cast<int32_t>((plan >> 2) & 0x07) - 1;
        for (int k = 0; k < 8 && info.pSquareHoles && info.pCircleHoles; ++k) {
            info.pSquareHoles[k] = info.pCircleHoles[k] = PunchHoleBox{box[0], box[1], box[2], box[3]};
        }
    }
    unsigned char *out = nullptr;
    const int64_t msg = PunchHoleRepair(p.src.get(), &out, &p.ni, nullptr, &status, &info);
    qxfuzz::CheckAnswer(msg);
    if (msg != 0) {
        FreeMemory(info.pSquareHoles);
        FreeMemory(info.pCircleHoles);
        FreeMemory(info.pEllipseHoles);
        FreeMemory(info.pDoubleHoles);
    }
    FreeMemory(out);
    return 0;
}
