// libFuzzer target of the sheet-fed crop-deskew exports: records from the
// export record builder with crop (fixed sizes among them: a size byte
// follows the prefix when AutoCrop has 0x04), rotate, edge clean-up (the
// card cut at any resolution) and background options from the input,
// through DeskewCrop (whole page), DeskewCropCont
// and GetDeskewCropContImage (a strip and the lines it asks for, from the
// same page, each in a block of exactly its rows), DeskewCropOnlyDetectAngle
// and its band twin (the page cut into bands, each band a block of exactly
// its rows), EdgeCleanup, TaiwanIDCard (one side, or the page and a copy as
// a duplex pair) and Merge2Side (the page and a copy, offsets cleared, the
// merge on with layout bits from the edge byte); these two are handed no
// output blocks or the caller's to grow.
#include <algorithm>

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
    switch ((plan >> 2) % 7) {
    case 0: {
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(DeskewCrop(p.src.get(), &dst, &p.ni, &info, &status));
        FreeMemory(dst);
        break;
    }
    case 1: {
        // A strip of the first lines, then the read-out with the lines it
        // asks for from the rest of the page; the strip and the lines each
        // in a block of exactly their rows.
        const uint32_t lines = im.Line;
        NIDATA strip = p.ni;
        strip.InImage.Line = std::max<uint32_t>(1, lines / (1 + (plan >> 5)));
        size_t n = 0;
        const auto stripRows = qxfuzz::RowsBlock(p, 0, im.y + strip.InImage.Line, &n);
        if (!stripRows) break;
        unsigned char *none = nullptr;
        int64_t request = 0;
        const int32_t msg = DeskewCropCont(stripRows.get(), &none, &strip, &info, &status, &request);
        qxfuzz::CheckAnswer(msg);
        if (msg == 0) {
            const uint32_t rest = lines - strip.InImage.Line;
            const int64_t extra = std::clamp<int64_t>(request, 0, rest);
            const auto moreRows = qxfuzz::RowsBlock(p, im.y + strip.InImage.Line, static_cast<uint32_t>(extra), &n);
            unsigned char *dst = nullptr;
            qxfuzz::CheckAnswer(
                GetDeskewCropContImage(stripRows.get(), &dst, &strip, moreRows.get(), &status, moreRows ? extra : 0));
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
        if ((plan >> 2) % 7 == 2) {
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle(p.src.get(), &pRecs, &p.ni, &room, &status));
        } else {
            qxfuzz::BandSet set = qxfuzz::SplitBands(p, 1u + (plan >> 5) * 9u);
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(set.bands.size()), set.bands.data(),
                                                             &pRecs, &p.ni, &room, &status));
        }
        break;
    }
    case 4: {
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(EdgeCleanup(p.src.get(), &dst, &p.ni, nullptr, &status));
        FreeMemory(dst);
        break;
    }
    case 5: {
        // One side, or the page and a copy of it as a duplex pair's sides.
        if (plan & 0x20) im.ScanType = DUPLEX;
        const auto rear = qxfuzz::PlaneBlock(p, p.bytes, 0x5A);
        unsigned char *dst1 = qxfuzz::CallerBlock(p), *dst2 = qxfuzz::CallerBlock(p);
        qxfuzz::CheckAnswer(
            TaiwanIDCard(p.src.get(), (plan & 0x20) ? rear.get() : nullptr, &dst1, &dst2, &p.ni, nullptr, &status));
        FreeMemory(dst1);
        FreeMemory(dst2);
        break;
    }
    default: {
        // Both sides share the record, whose offsets must be 0.
        im.x = im.y = 0;
        qxfuzz::Reblock(p);
        if (!p.described) break;
        im.ScanType = DUPLEX;
        out.Merge2Side = static_cast<uint8_t>(QX_MERGE_ON | (edge & 0xFE));
        const auto rear = qxfuzz::PlaneBlock(p, p.bytes, 0x5A);
        unsigned char *dst = qxfuzz::CallerBlock(p);
        qxfuzz::CheckAnswer(Merge2Side(p.src.get(), &dst, &p.ni, rear.get(), &status));
        FreeMemory(dst);
        Merge2Side(nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
    }
    }
    return 0;
}
