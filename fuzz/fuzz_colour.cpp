// libFuzzer target of the colour and tone exports: records from the export
// record builder with dropout, keep, filter and threshold options and a
// colour list from the input, through AdvColorDrop, AdvColorDrop2,
// AdvColorDrop2_IR (an infrared plane of exactly Pixel x Line bytes),
// AdvColorDrop3, AdvColorKeep, AutoColorDetection, GrayQuality,
// AutoContrast and MultiStream (whose queue GetMultipleImage empties). The
// output block is the caller's, sized for the output asked for, or none;
// GrayQuality and AutoContrast may get the record builder's block instead.
#include <algorithm>
#include <cstdlib>

#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t which = in.u8();
    const uint8_t adv = in.u8();
    const uint8_t filters = in.u8();
    const uint8_t drop = in.u8();
    const uint8_t list = in.u8();
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    auto &out = p.ni.OutImage;
    static constexpr uint8_t kAdv[] = {0, 1, 3, 0x20, 0x41, 0x81, 0xC1, 0x85};
    out.BW.AdvDrop = kAdv[adv & 0x07];
    out.Gray.AdvDrop = kAdv[(adv >> 3) & 0x07];
    out.BW.ColorFilter = static_cast<uint8_t>(filters & 0x07);
    out.Gray.ColorFilter = static_cast<uint8_t>((filters >> 3) & 0x07);
    out.Gray.Mode = static_cast<uint8_t>((filters >> 6) % 3);
    out.BW.DropThreshold = static_cast<uint8_t>(drop & 0x3F);
    out.Gray.BackgroundLevel = static_cast<uint8_t>(drop << 2);
    out.BW.RDropValue = out.Gray.RDropValue = static_cast<uint8_t>(list * 7);
    out.BW.DropTolerance = out.Gray.DropTolerance = static_cast<uint8_t>(list);
    out.ACThreshold = static_cast<uint8_t>(drop % 120);
    const auto &im = p.ni.InImage;
    const size_t bpl = std::max<size_t>(out.BW.BytesPerLine, (static_cast<size_t>(im.Pixel) + 7) / 8);
    const size_t bytes = std::max<size_t>(static_cast<size_t>(im.Pixel) * im.Line, bpl * im.Line) + 1;
    unsigned char *o = (which & 0x80) ? nullptr : static_cast<unsigned char *>(AllocateMemory(nullptr, bytes, 0x40));
    DROPCOLORLIST colours;
    for (int k = 0; k < 5; ++k)
        colours.Color[k] = DROPCOLORRGB{static_cast<uint8_t>(list * (k + 1)), static_cast<uint8_t>(list ^ 0x5A),
                                        static_cast<uint8_t>(255 - list)};
    DROPCOLOR custom[3] = {};
    for (int k = 0; k < 3; ++k) {
        custom[k].Drop_R = static_cast<uint8_t>(k == 0 ? 255 : 0);
        custom[k].Drop_G = list;
        custom[k].Drop_B = drop;
        custom[k].Tolerance = static_cast<uint8_t>(drop & 0x1F);
        custom[k].BackgroundLevel = 200;
    }
    CUSTOMCOLORSTRUCTURE cc{};
    cc.DropColor = custom;
    cc.DropNum = static_cast<uint8_t>(list % 5);
    int64_t status = 0;
    int32_t msg = 0;
    switch (which % 10) {
    case 0: msg = AdvColorDrop(p.src.get(), &o, &p.ni, nullptr, &status); break;
    case 1: msg = AdvColorDrop2(p.src.get(), &o, &p.ni, (list & 1) ? &colours : nullptr, &status); break;
    case 2: msg = AdvColorDrop3(p.src.get(), &o, &p.ni, &cc, &status); break;
    case 3: msg = AdvColorKeep(p.src.get(), &o, &p.ni, nullptr, &status); break;
    case 4: msg = AutoColorDetection(p.src.get(), &o, &p.ni, nullptr, &status); break;
    case 5:
    case 6:
        // These two also take a malloc'd block of any size to grow.
        if (p.growGiven) {
            FreeMemory(o);
            o = qxfuzz::CallerBlock(p);
        }
        msg = which % 10 == 5 ? GrayQuality(p.src.get(), &o, &p.ni, nullptr, &status)
                              : AutoContrast(p.src.get(), &o, &p.ni, nullptr, &status);
        break;
    case 9: {
        const auto ir = qxfuzz::PlaneBlock(p, static_cast<size_t>(im.Pixel) * im.Line, 0x33);
        msg = AdvColorDrop2_IR(p.src.get(), ir.get(), &o, &p.ni, (list & 1) ? &colours : nullptr, nullptr, &status);
        break;
    }
    default: {
        msg = MultiStream(p.src.get(), nullptr, &p.ni, nullptr, &status);
        NIDATA get{};
        get.OutImage.OutMode = static_cast<uint16_t>(list & 0x03);
        for (int k = 0; k < 3; ++k) {
            int64_t waiting = 0;
            qxfuzz::CheckAnswer(GetMultipleImage(nullptr, &o, &get, nullptr, &waiting));
        }
        break;
    }
    }
    qxfuzz::CheckAnswer(msg);
    FreeMemory(o);
    return 0;
}
