// libFuzzer target of the flatbed exports: records from the export record
// builder as flatbed pages (ScanType 0) with crop (fixed sizes among them: a
// size byte follows the prefix when AutoCrop has 0x04), rotate, edge
// clean-up (the card cut at any resolution) and crop-adjustment options
// (the adjustment byte scaled by the plan's top bits, up to the 16-bit
// field's ends) from the input, through DeskewCrop and the
// hand-out of the documents still waiting (GetMultipleImage),
// SwitchBackground (into no block or the caller's to grow),
// DeskewCropOnlyDetectAngle with its band twin, and
// (rotate bit 0x80 on the DeskewCrop plan) DeskewCrop_FB_NoUpperCover with
// a lamp-off plane of exactly Pixel x Line bytes.
#include <algorithm>
#include <cstdint>

#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t plan = in.u8();
    const uint8_t autoCrop = in.u8();
    const uint8_t rotate = in.u8();
    const uint8_t edge = in.u8();
    const int8_t adjust = static_cast<int8_t>(in.u8());
    const uint8_t fixedSizes = (autoCrop & 0x04) ? in.u8() : 0;
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    auto &im = p.ni.InImage;
    im.ScanType = FLATBED;
    auto &out = p.ni.OutImage;
    out.AutoCrop = autoCrop;
    if (autoCrop & 0x04) qxfuzz::FixedOutputSize(fixedSizes, p.ni);
    out.Rotate = static_cast<uint8_t>((rotate & 0x7F) % 7);
    out.EdgeCleanup = edge;
    // Scale 1, 32, 1024 or 32768 (plan bits 6-7), held to the field.
    const int64_t scale = int64_t{1} << (5 * (plan >> 6));
    auto adjusted = [scale](int v) {
        return static_cast<int16_t>(std::clamp<int64_t>(v * scale, INT16_MIN, INT16_MAX));
    };
    out.CropAdjust.Top = out.CropAdjust.Bottom = adjusted(adjust / 8);
    out.CropAdjust.Left = out.CropAdjust.Right = adjusted(adjust % 8);
    int64_t status = 0;
    DOCINFO info{};
    switch (plan % 4) {
    case 0:
    case 1: {
        // SwitchBackground grows the caller's block, if one is handed over.
        unsigned char *dst = plan % 4 == 1 ? qxfuzz::CallerBlock(p) : nullptr;
        const size_t plane = static_cast<size_t>(im.Pixel) * im.Line;
        const auto lampOff = qxfuzz::PlaneBlock(p, plane, 0x11);
        const int32_t msg = plan % 4 == 1     ? SwitchBackground(p.src.get(), &dst, &p.ni, &info, &status)
                            : (rotate & 0x80) ? DeskewCrop_FB_NoUpperCover(p.src.get(), lampOff.get(), &dst, &p.ni,
                                                                           &info, nullptr, &status)
                                              : DeskewCrop(p.src.get(), &dst, &p.ni, &info, &status);
        qxfuzz::CheckAnswer(msg);
        for (int k = 0; msg == 0 && status > 0 && k < 8; ++k) {
            FreeMemory(dst);
            dst = nullptr;
            if (GetMultipleImage(nullptr, &dst, &p.ni, &info, &status) != 0) break;
        }
        FreeMemory(dst);
        // Releases whatever still waits.
        NIDATA get{};
        unsigned char *left = nullptr;
        while (GetMultipleImage(nullptr, &left, &get, nullptr, &status) == 0 && left != nullptr && status > 0) {
            FreeMemory(left);
            left = nullptr;
        }
        FreeMemory(left);
        break;
    }
    default: {
        DocumentRecord recs[3] = {};
        DocumentRecord *pRecs = recs;
        int64_t room = 1 + (plan >> 2) % 3;
        if (plan % 4 == 2) {
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle(p.src.get(), &pRecs, &p.ni, &room, &status));
        } else {
            // The page as bands of at most 16 rows, each a block of exactly its rows.
            qxfuzz::BandSet set = qxfuzz::SplitBands(p, 16, SIZE_MAX);
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(set.bands.size()), set.bands.data(),
                                                             &pRecs, &p.ni, &room, &status));
        }
        break;
    }
    }
    return 0;
}
