// libFuzzer target of the recognition readers: records from the export
// record builder with edge margins, a patch-code type and a barcode search
// rectangle from the input, through DocumentType, PatchCode (reading the
// page, or drawing a sheet of the record's size), DetectChinaIDCard,
// BarcodeDetection and the checks of MachineReadableDetection (the zone
// reader itself, with its models, is fuzz_mrd_page).
#include "api/lifecycle.h"
#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t which = in.u8();
    const uint8_t margins = in.u8();
    const uint8_t create = in.u8();
    const int8_t rect[4] = {static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8()),
                            static_cast<int8_t>(in.u8())};
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    auto &edge = p.ni.OutImage.Edge;
    edge.Left = static_cast<uint16_t>(margins & 0x03);
    edge.Top = static_cast<uint16_t>((margins >> 2) & 0x03);
    edge.Right = static_cast<uint16_t>((margins >> 4) & 0x03);
    edge.Bottom = static_cast<uint16_t>(margins >> 6);
    nModelVariant = which & 0x80 ? 1 : 0;
    int64_t status = 0;
    switch (which % 5) {
    case 0: qxfuzz::CheckAnswer(DocumentType(p.src.get(), nullptr, &p.ni, nullptr, &status)); break;
    case 1: {
        // Patch-code statuses -1025..-1034 and -1044..-1049, or another value (read).
        int64_t type = (create & 0x80) ? -1025 - (create % 10) - ((create & 0x40) ? 19 : 0) : -(create % 3);
        unsigned char *sheet = nullptr;
        const int64_t msg = PatchCode((create & 0x80) ? nullptr : p.src.get(), &sheet, &p.ni, &type, &status);
        qxfuzz::CheckAnswer(msg);
        FreeMemory(sheet);
        break;
    }
    case 2: {
        const int64_t card = DetectChinaIDCard(p.src.get(), nullptr, &p.ni, nullptr, &status);
        if (card != 0 && card != 1) qxfuzz::CheckAnswer(card);
        break;
    }
    case 3: {
        BarcodeParam req{rect[0], rect[1], rect[2], rect[3], create & 0x03, 0};
        BarcodeResult *res = nullptr;
        qxfuzz::CheckAnswer(BarcodeDetection(p.src.get(), &res, &p.ni, &req, &status));
        break;
    }
    default: {
        MRDRESULT mrz{};
        qxfuzz::CheckAnswer(MachineReadableDetection(p.src.get(), &mrz, &p.ni, nullptr, &status));
        MachineReadableDetectionFreeMemory(&mrz);
        break;
    }
    }
    nModelVariant = 0;
    return 0;
}
