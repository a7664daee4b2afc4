// libFuzzer target of the sheet-fed crop-deskew exports: records from the
// export record builder with crop (fixed sizes among them: a size byte
// follows the prefix when AutoCrop has 0x04), rotate, edge clean-up (the
// card cut at any resolution) and background options from the input,
// through DeskewCrop (whole page), DeskewCropCont
// and GetDeskewCropContImage (a strip and the lines it asks for, from the
// same page), DeskewCropOnlyDetectAngle and its band twin (the page cut into
// bands of its own rows), and EdgeCleanup.
#include <algorithm>
#include <vector>

#include "fuzz_record.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

namespace {

// The page's rows from row `first` on as bands of at most `rows` lines,
// each band holding exactly its lines (the last one ending at the region's
// last byte).
std::vector<MULTIBANDIMAGE> Bands(qxfuzz::Page &p, uint32_t rows) {
    std::vector<MULTIBANDIMAGE> bands;
    const auto &in = p.ni.InImage;
    const uint32_t total = in.y + in.Line;
    for (uint32_t first = 0; first < total && bands.size() < 64; first += rows) {
        MULTIBANDIMAGE b{};
        b.pBand = p.src.get() + static_cast<size_t>(first) * in.BytesPerLine;
        b.Lines = static_cast<int32_t>(std::min(rows, total - first));
        bands.push_back(b);
    }
    return bands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t plan = in.u8();
    const uint8_t autoCrop = in.u8();
    const uint8_t rotate = in.u8();
    const uint8_t edge = in.u8();
    const uint8_t bgFlags = in.u8();
    const uint8_t fixedSizes = (autoCrop & 0x04) ? in.u8() : 0;
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    if (!p.described) return 0;
    auto &im = p.ni.InImage;
    im.ScanType = static_cast<uint8_t>(1 + plan % 3);   // sheet-fed
    im.BackgroundFlags = bgFlags;
    auto &out = p.ni.OutImage;
    out.AutoCrop = autoCrop;
    if (autoCrop & 0x04) qxfuzz::FixedOutputSize(fixedSizes, p.ni);
    out.Rotate = static_cast<uint8_t>(rotate % 7);
    out.EdgeCleanup = edge;
    out.Merge2Side = 0;
    int64_t status = 0;
    DOCINFO info{};
    switch ((plan >> 2) % 5) {
    case 0: {
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(DeskewCrop(p.src.get(), &dst, &p.ni, &info, &status));
        FreeMemory(dst);
        break;
    }
    case 1: {
        // A strip of the first lines, then the read-out with the lines it
        // asks for from the rest of the page.
        const uint32_t lines = im.Line;
        NIDATA strip = p.ni;
        strip.InImage.Line = std::max<uint32_t>(1, lines / (1 + (plan >> 5)));
        unsigned char *none = nullptr;
        int64_t request = 0;
        const int32_t msg = DeskewCropCont(p.src.get(), &none, &strip, &info, &status, &request);
        qxfuzz::CheckAnswer(msg);
        if (msg == 0) {
            const uint32_t rest = lines - strip.InImage.Line;
            const int64_t extra = std::clamp<int64_t>(request, 0, rest);
            unsigned char *more =
                extra > 0 ? p.src.get() + (static_cast<size_t>(im.y) + strip.InImage.Line) * im.BytesPerLine : nullptr;
            unsigned char *dst = nullptr;
            qxfuzz::CheckAnswer(GetDeskewCropContImage(p.src.get(), &dst, &strip, more, &status, extra));
            FreeMemory(dst);
        }
        // Ends whatever page the side has open.
        DeskewCropCont(nullptr, nullptr, &strip, nullptr, &status, &request);
        break;
    }
    case 2:
    case 3: {
        DocumentRecord recs[2] = {};
        DocumentRecord *pRecs = recs;
        int64_t room = 2;
        if ((plan >> 2) % 5 == 2) {
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle(p.src.get(), &pRecs, &p.ni, &room, &status));
        } else {
            std::vector<MULTIBANDIMAGE> bands = Bands(p, 1u + (plan >> 5) * 9u);
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(bands.size()), bands.data(), &pRecs,
                                                             &p.ni, &room, &status));
        }
        break;
    }
    default: {
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(EdgeCleanup(p.src.get(), &dst, &p.ni, nullptr, &status));
        FreeMemory(dst);
        break;
    }
    }
    return 0;
}
