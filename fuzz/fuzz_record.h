// The record builder of the export fuzz targets, the byte-driven twin of the
// export sweep's random pages: the first bytes of an input choose the
// geometry (small pages, empty regions, short, padded or very long rows,
// wrapping sizes), the resolution (a table of the usual ones and the ends,
// or any 16-bit value), the format (matching or mismatched ScanMode and BitsPerPixel), the
// option bytes, whether debug output (memory probe, image dumps) is on and
// the output block the caller hands over (none, or malloc'd of some size);
// the rest fills the pixels. The source buffer is a heap block of exactly
// the bytes the record describes, so that the sanitizers see any byte read
// past it; a record that describes no bytes, or more than can exist, gets a
// block of 16 bytes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "api/quenderlux.h"
#include "core/Public.h"

namespace qxfuzz {

// Reads the input front to back; past its end every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    uint8_t u8() { return pos_ < n_ ? p_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    const uint8_t *rest() const { return p_ + pos_; }
    size_t restSize() const { return n_ - pos_; }

private:
    const uint8_t *p_;
    size_t n_;
    size_t pos_ = 0;
};

constexpr uint16_t kResolutions[] = {0, 1, 50, 75, 150, 200, 300, 600, 1200, 65535};
constexpr uint8_t kBits[] = {1, 8, 24, 32, 0, 7, 16, 48};
constexpr uint8_t kModes[] = {QX_MODE_BW, QX_MODE_GRAY, QX_MODE_RGB, QX_MODE_RGBA, QX_MODE_ARGB, 0, 3, 0x84};
constexpr uint8_t kPairs[][2] = {{1, 1}, {8, 2}, {24, 4}, {32, 8}, {32, 16}};

// Bytes from the buffer start to the region's end, or nothing when the
// record describes none or more than 64 MiB.
inline size_t DescribedBytes(const NIDATA &ni, bool &described) {
    const auto &in = ni.InImage;
    size_t rows = 0, bits = 0, bytes = 0;
    described = !(in.Pixel == 0 || in.Line == 0 ||
                  __builtin_mul_overflow(static_cast<size_t>(in.y) + in.Line - 1,
                                         static_cast<size_t>(in.BytesPerLine), &rows) ||
                  __builtin_mul_overflow(static_cast<size_t>(in.x) + in.Pixel, static_cast<size_t>(in.BitsPerPixel),
                                         &bits) ||
                  __builtin_add_overflow(rows, (bits + 7) / 8, &bytes) || bytes > (size_t{1} << 26));
    return described ? bytes : 0;
}

struct Page {
    NIDATA ni{};
    std::unique_ptr<uint8_t[]> src;
    size_t bytes = 0;
    bool described = false;   // the block holds every byte the record describes
    // Shape bit 0x40: one more byte after the record's, choosing the block
    // the caller hands an export that grows it (CallerBlock); 0 without it.
    uint8_t grow = 0;
    bool growGiven = false;
};

// The scratch directory of logs, dumps and files, made once and removed
// when the run ends.
inline std::string scratchDir;

inline const char *ScratchDir() {
    if (scratchDir.empty()) {
        char tmpl[] = "/tmp/qxfuzz-XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (made == nullptr) return "/tmp";
        scratchDir = made;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir, ec);
        });
    }
    return scratchDir.c_str();
}

// Debug output from one flag byte: mostly off; else the memory probe (level
// 9, reading the region's last byte) and sometimes the image dumps. The probe
// reads what the record describes, so it is on only when the block holds it.
inline void SetDebug(uint8_t flags, bool described) {
    int32_t level = 0;
    if ((flags & 0x07) == 0) {
        level = described ? 9 : 3;
        if (flags & 0x08) level |= QXDBG_IMAGE;
    }
    SetDebugLevelAndPath(level, level ? ScratchDir() : "");
    if (level) {
        const std::string log = std::string(ScratchDir()) + "/DebugLog.Log";
        struct stat st {};
        if (stat(log.c_str(), &st) == 0 && st.st_size > (8 << 20)) unlink(log.c_str());
    }
}

// Builds a page: geometry, format and options from the front of the input,
// pixels from the rest (repeated, or a fixed pattern when there is none).
// `zeroDepthBits` sizes the block of a record with BitsPerPixel 0 for an
// export that reads such a page at that depth.
inline Page BuildPage(Bytes &in, uint8_t zeroDepthBits = 0) {
    Page p;
    auto &im = p.ni.InImage;
    const uint8_t shape = in.u8();
    const uint8_t format = in.u8();
    if (format & 0x80) {
        im.BitsPerPixel = kBits[format & 0x07];
        im.ScanMode = kModes[(format >> 3) & 0x07];
    } else {
        const auto &pr = kPairs[format % 5];
        im.BitsPerPixel = pr[0];
        im.ScanMode = pr[1];
    }
    im.ScanType = static_cast<uint8_t>(in.u8() & 0x03);
    im.Channels = static_cast<uint8_t>(im.BitsPerPixel >= 8 ? im.BitsPerPixel / 8 : 1);
    im.x = static_cast<uint16_t>(in.u8() & 0x07);
    im.y = static_cast<uint16_t>(in.u8() & 0x07);
    im.Pixel = in.u8() & 0x7Fu;
    im.Line = in.u8() & 0x7Fu;
    const uint32_t row = (static_cast<uint32_t>(im.x + im.Pixel) * im.BitsPerPixel + 7) / 8;
    const int delta = static_cast<int8_t>(in.u8());
    switch (shape & 0x07) {
    case 0: im.BytesPerLine = 0; break;                                   // no stride given
    case 1:                                                               // rows of any length
        im.BytesPerLine = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(row) + delta / 8));
        break;
    case 2:                                                               // a size past size_t
        im.y = static_cast<uint16_t>(100 + (delta & 0x7F));
        im.Line = 0xFFFFFFFFu;
        im.BytesPerLine = 0xFFFFFFFFu;
        break;
    case 3: im.Pixel = (shape & 0x08) ? 0 : im.Pixel; im.Line = (shape & 0x08) ? im.Line : 0; im.BytesPerLine = row; break;
    default:  // packed or padded
        // Shape bit 0x80 with delta bit 0x10: padded by up to 60 KiB a row.
        im.BytesPerLine = row + static_cast<uint32_t>(delta & 0x0F) * ((shape & 0x80) && (delta & 0x10) ? 4096u : 1u);
        break;
    }
    if (shape & 0x80) {  // any resolution, from two bytes each
        im.XRes = in.u16();
        im.YRes = (shape & 0x10) ? im.XRes : in.u16();
    } else {
        im.XRes = kResolutions[in.u8() % 10];
        im.YRes = (shape & 0x10) ? im.XRes : kResolutions[in.u8() % 10];
    }
    im.CurPages = static_cast<uint16_t>(in.u8() & 0x03);
    im.BackgroundColor = in.u8();
    auto &out = p.ni.OutImage;
    out.OutMode = in.u16();
    out.BW.Mode = in.u8();
    out.BW.ColorFilter = in.u8();
    out.BW.Threshold = in.u8();
    out.BW.Background = in.u8();
    out.BW.DynamicLevel = static_cast<int8_t>(in.u8());
    out.BW.Compression = static_cast<uint8_t>(in.u8() & 0x03);
    out.BW.BytesPerLine = (shape & 0x20) ? static_cast<uint16_t>((im.Pixel + 7) / 8 + (in.u8() & 0x07)) : 0;
    out.BGPOption = in.u8();
    out.FilterType = static_cast<uint8_t>(in.u8() % 5);
    out.FilterLevel = in.u8();
    out.DespeckleFlag = static_cast<int8_t>(in.u8());
    out.DespeckleSize = in.u8();
    out.DespeckleLevel = in.u8();
    const uint8_t jpeg = in.u8();
    out.Gray.Compression = static_cast<uint8_t>((jpeg & 0x03) ? 2 : (jpeg >> 2) & 0x03);
    out.Color.Compression = out.Gray.Compression;
    out.Gray.JpegQuality = out.Color.JpegQuality = in.u8();
    out.Gray.FillValue = in.u8();
    for (auto &c : out.FillColor) c = in.u8();
    const uint8_t debug = in.u8();
    p.growGiven = (shape & 0x40) != 0;
    if (p.growGiven) p.grow = in.u8();

    NIDATA sized = p.ni;
    if (sized.InImage.BitsPerPixel == 0) sized.InImage.BitsPerPixel = zeroDepthBits;
    const size_t bytes = DescribedBytes(sized, p.described);
    p.bytes = p.described ? (bytes ? bytes : 1) : 16;
    p.src.reset(new uint8_t[p.bytes]);
    // Byte i is pixel byte i % n (or of the fixed pattern of period 14):
    // one period, then the filled front copied on in doubling steps.
    const uint8_t *pix = in.rest();
    const size_t n = in.restSize();
    const size_t period = std::min(n ? n : 14, p.bytes);
    for (size_t i = 0; i < period; ++i) p.src[i] = n ? pix[i] : static_cast<uint8_t>((i / 7) % 2 ? 230 : 20);
    for (size_t done = period; done < p.bytes;) {
        const size_t step = std::min(done - done % period, p.bytes - done);
        std::memcpy(p.src.get() + done, p.src.get(), step);
        done += step;
    }
    SetDebug(debug, p.described);
    return p;
}

// Adds `step` to each of `n` bytes: the next strip of a page with the
// same geometry. Left out of the coverage instrumentation, which traced
// every byte's loop test: shifting a multi-MB page took seconds a strip
// under load (a 20-second timeout) and its branches tell the fuzzer nothing.
__attribute__((no_sanitize("coverage"), noinline)) inline void ShiftBytes(uint8_t *p, size_t n, uint8_t step) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] + step);
}

// A block handed to an export that allocates or grows `*pDes` as realloc
// does, picked by `sel`: a malloc'd block of 0 bytes, 1-16 bytes, `exact`
// bytes (the size of an output as large as the page) or twice that and
// 4 KiB more, filled with `sel`. Release it with FreeMemory.
inline unsigned char *GrowBlock(uint8_t sel, size_t exact) {
    if (exact > (size_t{1} << 26)) exact = 16;
    const size_t sizes[] = {0, 1 + static_cast<size_t>(sel >> 2) % 16, exact, exact * 2 + 4096};
    const size_t n = sizes[sel & 0x03];
    auto *block = static_cast<unsigned char *>(malloc(n));
    if (block != nullptr && n > 0) memset(block, sel, n);
    return block;
}

// The block a caller hands such an export for the record's page: none
// without shape bit 0x40, else the block GrowBlock picks by the page's
// selector byte, `exact` being the page's packed pixels.
inline unsigned char *CallerBlock(const Page &p) {
    if (!p.growGiven) return nullptr;
    const auto &im = p.ni.InImage;
    size_t exact = 0;
    if (__builtin_mul_overflow((static_cast<size_t>(im.Pixel) * im.BitsPerPixel + 7) / 8, static_cast<size_t>(im.Line),
                               &exact))
        exact = 16;
    return GrowBlock(p.grow, exact);
}

// For the exports whose contract takes packed rows from the buffer's start
// (BytesPerLine and the offsets are not read): the record describes that
// page, x = y = 0 and BytesPerLine the packed row, in a block of exactly
// Line packed rows (the pixels kept from the front of the old block).
inline void PackRows(Page &p) {
    auto &im = p.ni.InImage;
    if (!p.described) return;
    im.x = im.y = 0;
    im.BytesPerLine = static_cast<uint32_t>((static_cast<size_t>(im.Pixel) * im.BitsPerPixel + 7) / 8);
    const size_t bytes = DescribedBytes(p.ni, p.described);
    if (!p.described) return;
    std::unique_ptr<uint8_t[]> packed(new uint8_t[bytes ? bytes : 1]);
    for (size_t i = 0; i < bytes; ++i) packed[i] = p.src[i % p.bytes];
    p.src = std::move(packed);
    p.bytes = bytes ? bytes : 1;
}

// A block of exactly `n` bytes filled from the pixels of the input's rest
// (or the fixed pattern): a plane an export reads beside the page (an
// infrared or lamp-off plane of Pixel x Line bytes).
inline std::unique_ptr<uint8_t[]> PlaneBlock(const Page &p, size_t n, uint8_t salt) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
    for (size_t i = 0; i < n; ++i) block[i] = static_cast<uint8_t>(p.src[(i * 7 + salt) % p.bytes] ^ salt);
    return block;
}

// After the record's offsets were cleared: the page in a block of exactly
// the bytes the record now describes, its rows kept from the old block.
inline void Reblock(Page &p) {
    const size_t bytes = DescribedBytes(p.ni, p.described);
    if (!p.described) return;
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes ? bytes : 1]);
    for (size_t i = 0; i < bytes; ++i) block[i] = p.src[i % p.bytes];
    p.src = std::move(block);
    p.bytes = bytes ? bytes : 1;
}

// A fixed output size (AutoCrop 0x04) from one byte: a width and a height
// from none to past the largest output side and past 32 bits' worth of
// pixels. The sizes the crop accepts stay small enough (2000 x 2000) that a
// run allocates no more than a few megabytes.
inline void FixedOutputSize(uint8_t sizes, NIDATA &ni) {
    static constexpr uint32_t kSides[] = {0, 1, 7, 64, 300, 2000, 65536, 0xFFFFFFFFu};
    ni.OutImage.ImageWidth = kSides[sizes & 0x07];
    ni.OutImage.ImageHeight = kSides[(sizes >> 3) & 0x07];
}

// For the exports that read packed rows from the buffer's start whatever
// BytesPerLine says and refuse a stride below the packed row: only a record
// without a stride (0, whose region is one row) is packed; every other
// record keeps its exact-region block.
inline void PackRowsWithoutStride(Page &p) {
    if (p.ni.InImage.BytesPerLine == 0) PackRows(p);
}

// A copy of the rows `first` .. `first + lines - 1` of a page in a block of
// its own, exactly as long as those rows are in the record's terms: whole
// strides, the last row ending where the region's rows end ((x + Pixel) x
// bits / 8 bytes into it). Null when the rows are not in the page's block.
inline std::unique_ptr<uint8_t[]> RowsBlock(const Page &p, uint32_t first, uint32_t lines, size_t *bytes) {
    const auto &im = p.ni.InImage;
    const size_t rowEnd = (static_cast<size_t>(im.x + im.Pixel) * im.BitsPerPixel + 7) / 8;
    const size_t stride = im.BytesPerLine;
    *bytes = 0;
    if (!p.described || lines == 0) return nullptr;
    const size_t n = static_cast<size_t>(lines - 1) * stride + rowEnd;
    const size_t from = static_cast<size_t>(first) * stride;
    if (from + n > p.bytes) return nullptr;
    std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
    std::memcpy(block.get(), p.src.get() + from, n);
    *bytes = n;
    return block;
}

// The page's rows 0 .. y + Line - 1 as bands of at most `rows` lines (at
// most `most` bands), each band in a block of its own (RowsBlock), so that a
// read past a band's last row is a read past its block.
struct BandSet {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<MULTIBANDIMAGE> bands;
};

inline BandSet SplitBands(const Page &p, uint32_t rows, size_t most = 64) {
    BandSet set;
    const auto &im = p.ni.InImage;
    const uint32_t total = im.y + im.Line;
    for (uint32_t first = 0; first < total && set.bands.size() < most; first += rows) {
        const uint32_t lines = std::min(rows, total - first);
        size_t n = 0;
        auto block = RowsBlock(p, first, lines, &n);
        if (!block) break;
        MULTIBANDIMAGE b{};
        b.pBand = block.get();
        b.Lines = static_cast<int32_t>(lines);
        set.bands.push_back(b);
        set.blocks.push_back(std::move(block));
    }
    return set;
}

// Whether an answer has the shape every export promises.
inline void CheckAnswer(int64_t msg) {
    if (msg > 0 || (msg < 0 && (msg < ERR_NOFILE || msg > ERR_UNKNOWN))) __builtin_trap();
}

// The same for an export that may also hand on one of the resampler's
// refusals as its message (AutoResolution does, as its header says).
inline void CheckAnswerOrResampler(int64_t msg) {
    if (msg == QS_MODEUNSUPPORTED || msg == QS_ILLEGALDATA || msg == QS_LOWMEMORY) return;
    CheckAnswer(msg);
}

}  // namespace qxfuzz
