// libFuzzer target of the lifecycle and settings exports in sequences: up
// to sixteen steps, each one of InitializeLib, InitializeLibEx(2) (a name
// of any length in a block of exactly its bytes and terminator),
// TerminateLib (down to no initialisation at all, so that calls meet a
// released library), GetQuenderluxVersion (a buffer of exactly the size
// given), SetDebugMode (levels from the input; a directory inside the run's
// scratch directory, nested and as long as the input makes it, or none),
// IdentifyProductSetting, FreeMemory of nothing, SetAndroidAssetManager
// (null or a pointer it must not follow), and between them the
// exports that keep state across calls: a strip job started and left open,
// a flatbed page whose documents wait, a MultiStream queue, the threshold
// and the orientation reader on a small page. The run ends with the one
// initialisation it started with.
#include <cstdlib>
#include <string>

#include "fuzz_record.h"

namespace {

int initialised = 0;

// A text of `n` bytes from the input, in a block of exactly n + 1 bytes.
std::unique_ptr<char[]> Text(qxfuzz::Bytes &in, size_t n, bool pathSafe) {
    std::unique_ptr<char[]> t(new char[n + 1]);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = in.u8();
        t[i] = pathSafe ? "abcdefghijklmnopqrstuvwxyz012345/"[b % 33] : static_cast<char>(b ? b : 'x');
    }
    t[n] = '\0';
    return t;
}

// A small gray page of exactly its bytes.
struct Small {
    NIDATA ni{};
    std::unique_ptr<uint8_t[]> px;
};

Small SmallPage(uint8_t shape) {
    Small s;
    auto &im = s.ni.InImage;
    im.ScanMode = QX_MODE_GRAY;
    im.BitsPerPixel = 8;
    im.Channels = 1;
    im.Pixel = 24u + (shape & 0x1F);
    im.Line = 20u + (shape >> 5);
    im.BytesPerLine = im.Pixel;
    im.XRes = im.YRes = 200;
    im.ScanType = (shape & 0x10) ? FLATBED : SIMPLEX;
    im.CurPages = 1;
    const size_t n = static_cast<size_t>(im.Pixel) * im.Line;
    s.px.reset(new uint8_t[n]);
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % im.Pixel, y = i / im.Pixel;
        s.px[i] = static_cast<uint8_t>(x > 4 && x + 4 < im.Pixel && y > 3 && y + 3 < im.Line ? 235 - (x % 7) * 20 : 20);
    }
    s.ni.OutImage.AutoCrop = QX_AUTOCROP_CROP;
    s.ni.OutImage.Rotate = QX_ROTATE_DESKEW;
    return s;
}

void Step(qxfuzz::Bytes &in, uint8_t op) {
    int64_t status = 0;
    switch (op % 12) {
    case 0: {
        auto name = Text(in, in.u8() % 64, false);
        InitializeLib(name.get());
        ++initialised;
        break;
    }
    case 1: {
        auto name = Text(in, in.u16() % 1024, false);
        uint32_t out = 0xFFFFFFFFu;
        if (op & 0x80) InitializeLibEx(name.get(), (op & 0x40) ? &out : nullptr);
        else InitializeLibEx2(name.get(), nullptr, static_cast<int32_t>(in.u32()), 0, (op & 0x40) ? &out : nullptr);
        ++initialised;
        break;
    }
    case 2:
        if (initialised > 0 || (op & 0x80)) {
            TerminateLib();
            if (initialised > 0) --initialised;
        }
        break;
    case 3: {
        const int32_t n = static_cast<int32_t>(in.u8()) - 2;
        std::unique_ptr<char[]> buf(new char[n > 0 ? n : 1]);
        const int32_t got = GetQuenderluxVersion(n, n > 0 ? buf.get() : nullptr);
        if (n > 0 && (got < 0 || got >= n || buf[got] != '\0')) __builtin_trap();
        break;
    }
    case 4: {
        static constexpr uint32_t kLevels[] = {0, 1, 3, 9, 0x40000009u, 0x20000009u, 0x6000000Fu, 0xFFFFFFFFu};
        const uint8_t where = in.u8();
        std::string dir = qxfuzz::ScratchDir();
        if (where & 0x01) {
            auto sub = Text(in, where >> 1, true);
            dir += "/";
            dir += sub.get();
        }
        SetDebugMode(kLevels[op >> 5], (where & 0x80) && !(where & 0x01) ? nullptr : dir.c_str());
        break;
    }
    case 5: {
        auto id = Text(in, in.u8() % 96, false);
        auto file = Text(in, in.u8() % 96, false);
        IdentifyProductSetting((op & 0x20) ? nullptr : id.get(), (op & 0x40) ? nullptr : file.get(),
                               (op & 0x80) ? nullptr : &status);
        break;
    }
    case 6:
        FreeMemory(nullptr);
        SetAndroidAssetManager((op & 0x80) ? static_cast<void *>(&status) : nullptr);
        break;
    case 7: {  // a strip job started and left open
        Small s = SmallPage(in.u8());
        s.ni.InImage.ScanType = SIMPLEX;
        unsigned char *none = nullptr;
        int64_t request = 0;
        qxfuzz::CheckAnswer(DeskewCropCont(s.px.get(), &none, &s.ni, nullptr, &status, &request));
        break;
    }
    case 8: {  // a flatbed page whose further documents wait
        Small s = SmallPage(in.u8() | 0x10);
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(DeskewCrop(s.px.get(), &dst, &s.ni, nullptr, &status));
        FreeMemory(dst);
        break;
    }
    case 9: {  // a MultiStream queue, then what waits
        Small s = SmallPage(in.u8());
        s.ni.OutImage.OutMode = static_cast<uint16_t>(QX_MODE_GRAY | QX_MODE_BW);
        s.ni.OutImage.BW.Mode = 0;
        s.ni.OutImage.BW.Threshold = 128;
        qxfuzz::CheckAnswer(MultiStream(s.px.get(), nullptr, &s.ni, nullptr, &status));
        if (op & 0x80) {
            unsigned char *o = nullptr;
            NIDATA get{};
            int64_t waiting = 0;
            qxfuzz::CheckAnswer(GetMultipleImage(nullptr, &o, &get, nullptr, &waiting));
            FreeMemory(o);
        }
        break;
    }
    case 10: {
        Small s = SmallPage(in.u8());
        s.ni.OutImage.OutMode = QX_MODE_BW;
        s.ni.OutImage.BW.Mode = static_cast<uint8_t>((op & 0x80) ? 10 : 0);
        s.ni.OutImage.BW.Threshold = 128;
        // The caller's 1-bit block, from malloc as the export's contract asks.
        unsigned char *dst =
            static_cast<unsigned char *>(malloc(static_cast<size_t>(s.ni.InImage.Pixel + 7) / 8 * s.ni.InImage.Line));
        qxfuzz::CheckAnswer(lThreshold(s.px.get(), &dst, &s.ni, nullptr, &status));
        FreeMemory(dst);
        break;
    }
    default: {
        Small s = SmallPage(in.u8());
        s.ni.OutImage.AOMode = static_cast<uint8_t>(op >> 4);
        unsigned char *dst = nullptr;
        qxfuzz::CheckAnswer(AutoOrientation(s.px.get(), &dst, &s.ni, nullptr, &status));
        FreeMemory(dst);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    InitializeLib("fuzz");
    initialised = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qxfuzz::Bytes in(data, size);
    const int steps = 1 + in.u8() % 16;
    for (int k = 0; k < steps; ++k) Step(in, in.u8());
    // Back to the one initialisation the run started with, diagnostics off.
    while (initialised > 1) {
        TerminateLib();
        --initialised;
    }
    if (initialised == 0) {
        InitializeLib("fuzz");
        initialised = 1;
    }
    SetDebugMode(0, qxfuzz::ScratchDir());
    unsigned char *left = nullptr;
    NIDATA get{};
    int64_t status = 0;
    while (GetMultipleImage(nullptr, &left, &get, nullptr, &status) == 0 && left != nullptr) {
        FreeMemory(left);
        left = nullptr;
    }
    int64_t request = 0;
    DeskewCropCont(nullptr, nullptr, &get, nullptr, &status, &request);
    return 0;
}
