// libFuzzer target of call sequences on the crop engine's one state: a page
// (from the export record builder, or a painted sheet-fed scan or carrier
// sheet placed at the record's offsets and stride) and then up to eight
// steps (four on a painted page), each an export and a change to the
// record before it: strip jobs (DeskewCropCont, then GetDeskewCropContImage
// with the job's strip and record or with the changed ones), whole pages
// through DeskewCrop (into a malloc'd block of the caller's to grow, or
// none), Merge2Side, the engine reset, EdgeCleanup, TaiwanIDCard and the
// band detection. The changes step the page number or the resolution,
// switch simplex and duplex, the merge mode, the strip's length and the
// region's width, the stride (below the packed row among them), the depth,
// the fixed size and the crop adjustment, so that jobs are started, changed
// mid-way, abandoned and started again. Every buffer handed in is a block
// of exactly the rows the record of its call describes.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "fuzz_record.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"

namespace {

// The page's pixels as rows of a fixed length, from which every block of a
// call is cut at that call's stride and offsets.
struct Master {
    std::vector<uint8_t> rows;
    size_t rowBytes = 1;
    size_t count = 1;
};

// A block of exactly the bytes `ni` describes, row r of it holding the
// front of the master's row first + r (a fill past the master's end); none
// past 8 MiB, which a step skips.
std::unique_ptr<uint8_t[]> Cut(const Master &m, const NIDATA &ni, size_t first, size_t *bytes) {
    bool described = false;
    *bytes = qxfuzz::DescribedBytes(ni, described);
    if (!described || *bytes > (size_t{8} << 20)) return nullptr;
    const size_t n = *bytes ? *bytes : 1;
    std::unique_ptr<uint8_t[]> block(new uint8_t[n]);
    std::memset(block.get(), 0x5A, n);
    const size_t stride = ni.InImage.BytesPerLine ? ni.InImage.BytesPerLine : n;
    for (size_t at = 0, r = first; at < n && r < m.count; at += stride, ++r)
        std::memcpy(block.get() + at, &m.rows[r * m.rowBytes], std::min({stride, m.rowBytes, n - at}));
    return block;
}

// Painted scans, made once per setting.
const qxtest::SheetScan &Sheet(int dpi, bool colour, int angle) {
    static std::map<std::tuple<int, bool, int>, qxtest::SheetScan> made;
    auto key = std::make_tuple(dpi, colour, angle);
    auto it = made.find(key);
    if (it == made.end()) {
        qxtest::SheetScanSetup sp = qxtest::SmallSheetSetup(dpi, colour, angle * 0.5);
        it = made.emplace(key, qxtest::MakeSheetScan(sp)).first;
    }
    return it->second;
}

const qxtest::CarrierScan &Carrier(int type, bool colour, int angle) {
    static std::map<std::tuple<int, bool, int>, qxtest::CarrierScan> made;
    auto key = std::make_tuple(type, colour, angle);
    auto it = made.find(key);
    if (it == made.end()) {
        qxtest::CarrierScanSetup sp;
        sp.type = type;
        sp.colour = colour;
        sp.dpi = 50;  // a small, short sheet (the sheet is still recognised) keeps a call short
        sp.sheetHeightIn = 6.0;
        sp.docHeightIn = 4.0;
        sp.angleDeg = angle * 0.5;
        it = made.emplace(key, qxtest::MakeCarrierScan(sp)).first;
    }
    return it->second;
}

// Places a painted scan at the record's offsets: the record takes its size
// and depth, keeps its x, y and stride rule (the packed row plus padding,
// or a stride short by `delta`).
template <class Scan>
void Place(const Scan &s, uint8_t delta, NIDATA &ni, Master &m) {
    auto &im = ni.InImage;
    im.Pixel = static_cast<uint32_t>(s.width);
    im.Line = static_cast<uint32_t>(s.height);
    im.BitsPerPixel = static_cast<uint8_t>(8 * s.channels);
    im.Channels = static_cast<uint8_t>(s.channels);
    im.ScanMode = s.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    im.XRes = im.YRes = static_cast<uint16_t>(s.dpi);
    const size_t row = (static_cast<size_t>(im.x) + im.Pixel) * s.channels;
    im.BytesPerLine = static_cast<uint32_t>((delta & 0x80) ? row - (delta & 0x03) : row + (delta & 0x0F));
    m.rowBytes = im.BytesPerLine ? im.BytesPerLine : 1;
    m.count = static_cast<size_t>(im.y) + im.Line;
    m.rows.assign(m.rowBytes * m.count, 200);
    for (int y = 0; y < s.height; ++y)
        for (size_t b = 0; b < static_cast<size_t>(s.width) * s.channels && im.x * s.channels + b < m.rowBytes; ++b)
            m.rows[(im.y + y) * m.rowBytes + im.x * s.channels + b] = s.pixels[y * s.stride + b];
}

void Reset() {
    int64_t status = 0, request = 0;
    NIDATA none{};
    DeskewCropCont(nullptr, nullptr, &none, nullptr, &status, &request);
    Merge2Side(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The record change of a step.
void Change(uint8_t c, uint8_t arg, uint32_t pageLines, NIDATA &ni) {
    auto &im = ni.InImage;
    auto &out = ni.OutImage;
    switch (c & 0x07) {
    case 0:  // a resolution from 5 to 635 dpi, or from 1 to 65025
        if (arg) im.XRes = im.YRes = static_cast<uint16_t>(arg < 128 ? arg * 5 : (arg - 128) * 512 + 1);
        break;
    case 1: im.CurPages = static_cast<uint16_t>(im.CurPages + 1); break;
    case 2: im.ScanType = im.ScanType == DUPLEX ? SIMPLEX : DUPLEX; break;
    case 3: out.Merge2Side = static_cast<uint8_t>(out.Merge2Side ^ QX_MERGE_ON); break;
    case 4:  // a strip of 1/8 .. 8/8 of the page's lines; with bit 0x80 a narrower region too
        im.Line = std::max<uint32_t>(1, pageLines * (1 + (arg & 0x07)) / 8);
        if (arg & 0x80) im.Pixel = std::max<uint32_t>(1, im.Pixel * (1 + ((arg >> 4) & 0x07)) / 8);
        break;
    case 5:
        im.BytesPerLine = static_cast<uint32_t>(static_cast<int64_t>(im.BytesPerLine) + static_cast<int8_t>(arg) / 16);
        break;
    case 6:
        if (arg & 0x80) {
            out.AutoCrop = static_cast<uint8_t>(out.AutoCrop ^ QX_AUTOCROP_FIXEDSIZE);
            qxfuzz::FixedOutputSize(arg, ni);
        } else {
            im.BitsPerPixel = qxfuzz::kBits[arg & 0x07];
            im.ScanMode = qxfuzz::kModes[(arg >> 3) & 0x07];
        }
        break;
    default: {
        const int16_t v = static_cast<int16_t>(static_cast<int8_t>(arg) * (1 << (c >> 4 & 0x07)));
        out.CropAdjust.Top = out.CropAdjust.Left = v;
        out.CropAdjust.Bottom = out.CropAdjust.Right = static_cast<int16_t>(-v / 2);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const uint8_t source = in.u8();
    const uint8_t autoCrop = in.u8();
    const uint8_t rotate = in.u8();
    const uint8_t edge = in.u8();
    uint8_t steps[8][3];
    for (auto &s : steps)
        for (auto &b : s) b = in.u8();
    qxfuzz::Page p = qxfuzz::BuildPage(in);
    NIDATA ni = p.ni;
    auto &im = ni.InImage;
    Master m;
    switch (source & 0x03) {
    case 2:
        Place(Sheet(75 + 25 * ((source >> 2) & 0x03), source & 0x10, static_cast<int8_t>(source) >> 5), edge, ni, m);
        break;
    case 3: Place(Carrier(1 + (source >> 2) % 6, source & 0x40, (source >> 5) & 0x01), edge, ni, m); break;
    default:
        if (!p.described) return 0;
        m.rowBytes = im.BytesPerLine ? im.BytesPerLine : p.bytes;
        m.count = (p.bytes + m.rowBytes - 1) / m.rowBytes;
        m.rows.assign(m.rowBytes * m.count, 0);
        std::memcpy(m.rows.data(), p.src.get(), p.bytes);
        break;
    }
    const uint32_t pageLines = im.Line;
    im.ScanType = static_cast<uint8_t>((edge & 0x20) ? DUPLEX : SIMPLEX);
    im.CurPages = 1;
    auto &out = ni.OutImage;
    out.AutoCrop = autoCrop;
    if (autoCrop & QX_AUTOCROP_FIXEDSIZE) qxfuzz::FixedOutputSize(rotate, ni);
    out.Rotate = static_cast<uint8_t>(rotate % 7);
    out.EdgeCleanup = (edge & 0x40) ? edge : 0;
    out.Merge2Side = 0;
    Reset();

    // The strip job in progress: its record and strip.
    NIDATA jobNi{};
    std::unique_ptr<uint8_t[]> jobStrip;
    int64_t request = 0;
    // A painted page takes four steps, so that an input stays a few seconds
    // long under the sanitizers.
    const int stepCount = (source & 0x03) >= 2 ? 4 : 8;
    for (int k = 0; k < stepCount; ++k) {
        const auto &s = steps[k];
        const uint8_t op = s[0];
        Change(s[1], s[2], pageLines, ni);
        int64_t status = 0;
        DOCINFO info{};
        size_t n = 0;
        switch (op & 0x07) {
        case 0: {  // a strip job starts (or starts again)
            auto strip = Cut(m, ni, 0, &n);
            if (!strip) break;
            request = 0;
            unsigned char *none = nullptr;
            const int32_t msg = DeskewCropCont(strip.get(), &none, &ni, &info, &status, &request);
            qxfuzz::CheckAnswer(msg);
            jobNi = ni;
            jobStrip = msg == 0 ? std::move(strip) : nullptr;
            break;
        }
        case 1: {  // its read-out, with the job's record or the changed one
            const bool same = (op & 0x08) != 0;
            NIDATA use = same ? jobNi : ni;
            std::unique_ptr<uint8_t[]> changed;
            unsigned char *strip = jobStrip.get();
            if (!same || !strip) {
                changed = Cut(m, use, 0, &n);
                strip = changed.get();
            }
            if (!strip) break;
            const auto &ui = use.InImage;
            const int64_t rest = static_cast<int64_t>(m.count) - ui.y - ui.Line;
            const int64_t extra = std::clamp<int64_t>((op & 0x10) ? request : (op >> 5), 0, std::max<int64_t>(0, rest));
            NIDATA more = use;
            more.InImage.x = 0;
            more.InImage.y = 0;
            more.InImage.Line = static_cast<uint32_t>(extra);
            more.InImage.Pixel = ui.x + ui.Pixel;
            auto moreRows = extra > 0 ? Cut(m, more, static_cast<size_t>(ui.y) + ui.Line, &n) : nullptr;
            unsigned char *dst = (op & 0x80) ? static_cast<unsigned char *>(malloc(1 + (op & 0x40))) : nullptr;
            qxfuzz::CheckAnswer(
                GetDeskewCropContImage(strip, &dst, &use, moreRows.get(), &status, moreRows ? extra : 0));
            FreeMemory(dst);
            if (same) jobStrip.reset();
            break;
        }
        case 2: {  // a whole page, into the caller's block or none
            auto page = Cut(m, ni, 0, &n);
            if (!page) break;
            unsigned char *dst = (op & 0x80) ? static_cast<unsigned char *>(malloc(1 + (op >> 3))) : nullptr;
            qxfuzz::CheckAnswer(DeskewCrop(page.get(), &dst, &ni, &info, &status));
            FreeMemory(dst);
            break;
        }
        case 3: {  // both sides merged: the page and its mirror, offsets cleared
            NIDATA two = ni;
            two.InImage.x = two.InImage.y = 0;
            two.InImage.ScanType = DUPLEX;
            two.OutImage.Merge2Side = static_cast<uint8_t>(QX_MERGE_ON | (op & 0xF0));
            auto front = Cut(m, two, 0, &n);
            if (!front) break;
            std::unique_ptr<uint8_t[]> rear(new uint8_t[n ? n : 1]);
            for (size_t i = 0; i < n; ++i) rear[i] = front[n - 1 - i];
            unsigned char *dst = nullptr;
            qxfuzz::CheckAnswer(Merge2Side(front.get(), &dst, &two, rear.get(), &status));
            FreeMemory(dst);
            break;
        }
        case 4: Reset(); break;
        case 5: {
            auto page = Cut(m, ni, 0, &n);
            if (!page) break;
            NIDATA card = ni;
            card.OutImage.EdgeCleanup = static_cast<uint8_t>(op | edge);
            unsigned char *dst = nullptr;
            qxfuzz::CheckAnswer(EdgeCleanup(page.get(), &dst, &card, nullptr, &status));
            FreeMemory(dst);
            break;
        }
        case 6: {
            auto page = Cut(m, ni, 0, &n);
            if (!page) break;
            unsigned char *dst1 = nullptr, *dst2 = nullptr;
            qxfuzz::CheckAnswer(TaiwanIDCard(page.get(), nullptr, &dst1, &dst2, &ni, nullptr, &status));
            FreeMemory(dst1);
            FreeMemory(dst2);
            break;
        }
        default: {  // the band detection, whose failure resets the engine
            auto page = Cut(m, ni, 0, &n);
            if (!page) break;
            qxfuzz::Page view;
            view.ni = ni;
            view.src = std::move(page);
            view.bytes = n ? n : 1;
            view.described = true;
            qxfuzz::BandSet set = qxfuzz::SplitBands(view, 1u + (op >> 3) * 7u);
            DocumentRecord recs[2] = {};
            DocumentRecord *pRecs = recs;
            int64_t room = 2;
            qxfuzz::CheckAnswer(DeskewCropOnlyDetectAngle_MB(static_cast<int32_t>(set.bands.size()), set.bands.data(),
                                                             &pRecs, &ni, &room, &status));
            break;
        }
        }
    }
    Reset();
    return 0;
}
