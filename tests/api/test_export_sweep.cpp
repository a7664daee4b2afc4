// Robustness sweep of the exports that do real work: pseudo-random pages of
// random but buffer-respecting geometry and random option bytes. Each call
// must return (0 or a negative ERR_ code, status written), a successful
// output must be as large as NIDATA says, and every block handed back is
// released with FreeMemory (the sanitizer build catches overreads and leaks).
// Cases that once failed are kept as named rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "api/lifecycle.h"
#include "api/quenderlux.h"
#include "support/ExactRegion.h"
#include "support/debug_scope.h"

namespace {

constexpr uint16_t kResolutions[] = {0, 1, 75, 150, 200, 300, 600, 1200, 65535};
constexpr uint8_t kBits[] = {1, 8, 24, 32, 0, 2, 16, 48};
constexpr uint8_t kModes[] = {QX_MODE_BW, QX_MODE_GRAY, QX_MODE_RGB, QX_MODE_RGBA, QX_MODE_ARGB, 0, 3, 0x84, 0x7F};
constexpr int64_t kStatusUnset = 0x5A5A5A5A;

struct Page {
    NIDATA ni{};
    std::vector<uint8_t> src;  // exactly the bytes the region needs
};

size_t ContractBytes(const NIDATA &ni) {
    const auto &in = ni.InImage;
    return (static_cast<size_t>(in.y) + in.Line - 1) * in.BytesPerLine +
           ((static_cast<size_t>(in.x) + in.Pixel) * in.BitsPerPixel + 7) / 8;
}

// A page of random geometry; bits/mode either consistent or drawn at random.
Page RandomPage(std::mt19937 &rng, bool anyFormat) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Page p;
    auto &in = p.ni.InImage;
    in.ScanType = static_cast<uint8_t>(pick(0, 3));
    if (anyFormat && pick(0, 3) == 0) {
        in.BitsPerPixel = kBits[pick(0, 7)];
        in.ScanMode = kModes[pick(0, 8)];
    } else {
        static constexpr uint8_t kPairs[][2] = {{1, 1}, {8, 2}, {24, 4}, {32, 8}, {32, 16}};
        const auto &pr = kPairs[pick(0, 4)];
        in.BitsPerPixel = pr[0];
        in.ScanMode = pr[1];
    }
    in.Channels = static_cast<uint8_t>(in.BitsPerPixel >= 8 ? in.BitsPerPixel / 8 : 1);
    in.x = static_cast<uint16_t>(pick(0, 3));
    in.y = static_cast<uint16_t>(pick(0, 3));
    in.Pixel = static_cast<uint32_t>(pick(1, 64));
    in.Line = static_cast<uint32_t>(pick(1, 64));
    const uint32_t row = (static_cast<uint32_t>(in.x + in.Pixel) * in.BitsPerPixel + 7) / 8;
    in.BytesPerLine = row + static_cast<uint32_t>(pick(0, 1) ? 0 : pick(0, 9));
    in.XRes = kResolutions[pick(0, 8)];
    in.YRes = kResolutions[pick(0, 8)];
    in.CurPages = static_cast<uint16_t>(pick(0, 3));
    auto &out = p.ni.OutImage;
    out.OutMode = static_cast<uint16_t>(pick(0, 0xFFFF));
    out.BW.Mode = static_cast<uint8_t>(pick(0, 255));
    out.BW.ColorFilter = static_cast<uint8_t>(pick(0, 255));
    out.BW.Threshold = static_cast<uint8_t>(pick(0, 255));
    out.BW.Background = static_cast<uint8_t>(pick(0, 255));
    out.BW.DynamicLevel = static_cast<int8_t>(pick(-128, 127));
    out.BW.Compression = static_cast<uint8_t>(pick(0, 3));
    out.BGPOption = static_cast<uint8_t>(pick(0, 255));
    out.FilterType = static_cast<uint8_t>(pick(0, 4));
    out.FilterLevel = static_cast<uint8_t>(pick(0, 255));
    out.DespeckleFlag = static_cast<int8_t>(pick(-128, 127));
    out.DespeckleSize = static_cast<uint8_t>(pick(0, 255));
    out.DespeckleLevel = static_cast<uint8_t>(pick(0, 255));
    out.Gray.Compression = static_cast<uint8_t>(pick(0, 3) ? 2 : pick(0, 3));
    out.Color.Compression = static_cast<uint8_t>(pick(0, 3) ? 2 : pick(0, 3));
    out.Gray.JpegQuality = static_cast<uint8_t>(pick(0, 255));
    out.Color.JpegQuality = static_cast<uint8_t>(pick(0, 255));
    out.Gray.FillValue = static_cast<uint8_t>(pick(0, 255));
    for (auto &c : out.FillColor) c = static_cast<uint8_t>(pick(0, 255));
    p.src.resize(ContractBytes(p.ni));
    // Smooth content with some edges so that the engines have work to do.
    const int kind = pick(0, 2);
    for (size_t i = 0; i < p.src.size(); ++i)
        p.src[i] = kind == 0 ? static_cast<uint8_t>(pick(0, 255))
                   : kind == 1 ? static_cast<uint8_t>((i / 7) % 2 ? 230 : 20)
                               : static_cast<uint8_t>(200 + (i % 13));
    return p;
}

// Reads the last byte of a block that should hold `bytes` bytes.
void TouchLast(const unsigned char *block, size_t bytes) {
    ASSERT_NE(block, nullptr);
    if (bytes == 0) return;
    volatile unsigned char sink = block[bytes - 1];
    (void)sink;
}

void ExpectAnswer(int64_t msg, int64_t status) {
    EXPECT_LE(msg, 0);
    if (msg < 0) EXPECT_TRUE(msg >= ERR_NOFILE && msg <= ERR_UNKNOWN) << msg;
    EXPECT_NE(status, kStatusUnset);
}

class ExportSweep : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("export sweep"); }
    void TearDown() override { TerminateLib(); }
};

void RunThreshold(Page &p) {
    const auto &in = p.ni.InImage;
    const uint32_t bpl = p.ni.OutImage.BW.BytesPerLine ? p.ni.OutImage.BW.BytesPerLine : (in.Pixel + 7) / 8;
    // A malloc block, as callers supply it: G4 coding releases it with
    // FreeMemory and hands back a block of the library instead.
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bpl) * in.Line));
    ASSERT_NE(buffer, nullptr);
    unsigned char *out = buffer;
    int64_t status = kStatusUnset;
    const int32_t msg = lThreshold(p.src.data(), &out, &p.ni, nullptr, &status);
    ExpectAnswer(msg, status);
    if (out != buffer) {
        // A G4 stream in a block of the library (or none when coding failed).
        if (msg == 0) {
            const size_t g4 = (static_cast<size_t>(p.ni.OutImage.BW.G4SizeHighByte) << 16) |
                              (static_cast<size_t>(p.ni.OutImage.BW.G4SizeMedianByte) << 8) |
                              p.ni.OutImage.BW.G4SizeLowByte;
            TouchLast(out, g4);
        }
    }
    FreeMemory(out);
}

TEST_F(ExportSweep, Threshold) {
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        if (i % 3 == 0) p.ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>((p.ni.InImage.Pixel + 7) / 8 + i % 5);
        if (i % 4 == 0) p.ni.OutImage.BW.Mode = static_cast<uint8_t>(i % 8 ? 0 : 10);
        SCOPED_TRACE(i);
        RunThreshold(p);
    }
}

// Cases the sweep once failed on, with the answer they must get.
struct NamedCase {
    const char *name;
    uint8_t scanMode, bits, bwMode;
    uint16_t x;
    uint32_t pixel, line, bytesPerLine;
    uint16_t xres;
    int32_t msg;
    int64_t status;
};

TEST_F(ExportSweep, ThresholdNamedCases) {
    static constexpr NamedCase kCases[] = {
        // 1-bit rows under a colour or gray mode: the engine copied Pixel
        // bytes a row and read past the last row of a small page.
        {"OneBitRowsColourMode", QX_MODE_RGBA, 1, 46, 3, 3, 5, 9, 200, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        {"OneBitRowsGrayMode", QX_MODE_GRAY, 1, 0, 3, 3, 5, 9, 200, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        {"OneBitRowsRegionVariant", QX_MODE_GRAY, 1, 10, 3, 3, 5, 9, 200, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        // Colour pixels of 28 bits, read as four bytes each.
        {"ShortColourPixels", QX_MODE_RGBA, 28, 0, 0, 40, 40, 160, 600, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Page p;
        auto &in = p.ni.InImage;
        in.ScanMode = c.scanMode;
        in.BitsPerPixel = c.bits;
        in.Channels = 1;
        in.x = c.x;
        in.Pixel = c.pixel;
        in.Line = c.line;
        in.BytesPerLine = c.bytesPerLine;
        in.XRes = in.YRes = c.xres;
        p.ni.OutImage.OutMode = QX_MODE_BW;
        p.ni.OutImage.BW.Mode = c.bwMode;
        p.src.resize(ContractBytes(p.ni));
        for (size_t i = 0; i < p.src.size(); ++i) p.src[i] = (i / 7) % 2 ? 230 : 20;
        unsigned char *out = static_cast<unsigned char *>(std::malloc((c.pixel + 7) / 8 * c.line));
        int64_t status = kStatusUnset;
        EXPECT_EQ(lThreshold(p.src.data(), &out, &p.ni, nullptr, &status), c.msg);
        EXPECT_EQ(status, c.status);
        FreeMemory(out);
    }
}

// Background processing and the filters allocate a page of Line rows of the
// input stride.
size_t FilterStride(const NIDATA &ni) {
    const size_t packed = (static_cast<size_t>(ni.InImage.BitsPerPixel) * ni.InImage.Pixel + 7) / 8;
    return std::max<size_t>(ni.InImage.BytesPerLine, packed);
}

template <typename Fn>
void RunPageExport(Page &p, Fn fn) {
    unsigned char *out = nullptr;
    int64_t status = kStatusUnset;
    const int32_t msg = fn(p.src.data(), &out, &p.ni, nullptr, &status);
    ExpectAnswer(msg, status);
    if (msg == 0 && out) TouchLast(out, FilterStride(p.ni) * p.ni.OutImage.ImageHeight);
    FreeMemory(out);
}

TEST_F(ExportSweep, BackgroundProcess) {
    std::mt19937 rng(22);
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        if (i % 2 == 0) p.ni.OutImage.FilterLevel = static_cast<uint8_t>(i % 6);
        // The engine takes pages of at least an inch square at 50 dpi or more:
        // every third case is one, at the lowest resolutions.
        if (i % 3 == 0) {
            p.ni.InImage.XRes = static_cast<uint16_t>(50 + i % 7);
            p.ni.InImage.YRes = static_cast<uint16_t>(50 + i % 5);
            p.ni.InImage.Pixel = static_cast<uint32_t>(56 + i % 9);
            p.ni.InImage.Line = static_cast<uint32_t>(56 + i % 9);
            p.ni.InImage.BytesPerLine =
                (static_cast<uint32_t>(p.ni.InImage.x + p.ni.InImage.Pixel) * p.ni.InImage.BitsPerPixel + 7) / 8 + i % 4;
            p.src.resize(ContractBytes(p.ni), 180);
        }
        SCOPED_TRACE(i);
        RunPageExport(p, BackgroundProcess);
    }
}

TEST_F(ExportSweep, DoFilter) {
    std::mt19937 rng(33);
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        SCOPED_TRACE(i);
        RunPageExport(p, DoFilter);
    }
}

TEST_F(ExportSweep, DoDespeckle) {
    std::mt19937 rng(44);
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        if (i % 2 == 0) {
            // Mostly 1-bit pages, the format the filter takes.
            p.ni.InImage.BitsPerPixel = 1;
            p.ni.InImage.ScanMode = static_cast<uint8_t>(i % 4 ? 1 : 0);
            p.ni.InImage.BytesPerLine = (p.ni.InImage.x + p.ni.InImage.Pixel + 7) / 8 + i % 3;
            p.ni.OutImage.DespeckleSize = static_cast<uint8_t>(i % 7);
            p.src.assign(ContractBytes(p.ni), static_cast<uint8_t>(i * 37));
        }
        // The export takes every page of ScanMode 0 or 1 as 1-bit rows,
        // whatever BitsPerPixel says; a depth of 0 would describe rows of no
        // bytes at all, so such a page is built as the 1-bit page it is read as.
        if (p.ni.InImage.BitsPerPixel == 0 && p.ni.InImage.ScanMode < 2) {
            p.ni.InImage.BitsPerPixel = 1;
            p.ni.InImage.BytesPerLine = (p.ni.InImage.x + p.ni.InImage.Pixel + 7) / 8 + i % 3;
            p.src.resize(ContractBytes(p.ni));
        }
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        const int32_t msg = DoDespeckle(p.src.data(), &out, &p.ni, nullptr, &status);
        SCOPED_TRACE(i);
        ExpectAnswer(msg, status);
        if (msg == 0 && out)
            TouchLast(out, static_cast<size_t>((p.ni.OutImage.ImageWidth + 7) / 8) * p.ni.OutImage.ImageHeight);
        FreeMemory(out);
    }
}

// Encodes a page; the stream (empty when refused) and the answer.
std::vector<uint8_t> Encode(Page &p, bool exif, int64_t &msg) {
    unsigned char *out = nullptr;
    uint64_t size = 0;
    int64_t status = kStatusUnset;
    EXIFImageInfo info{};
    std::strcpy(info.Software, "sweep");
    std::memset(info.Artist, 'a', sizeof info.Artist);  // all 256 bytes used
    msg = exif ? JpegEncoderEXIF(p.src.data(), &out, &p.ni, &info, &size, &status)
               : JpegEncoder(p.src.data(), &out, &p.ni, &size, &status);
    ExpectAnswer(msg, status);
    std::vector<uint8_t> stream;
    if (msg == 0) {
        TouchLast(out, size);
        if (out) stream.assign(out, out + size);
    }
    FreeMemory(out);
    return stream;
}

void Decode(std::vector<uint8_t> stream, bool exif, uint16_t outMode, uint16_t strip) {
    NIDATA ni{};
    ni.OutImage.OutMode = outMode;
    uint64_t size = stream.size();
    EXIFImageInfo info{};
    if (strip == 0) {
        // The facts of the stream alone, then the whole page.
        NIDATA facts = ni;
        int64_t factsStatus = kStatusUnset;
        const int64_t factsMsg = JpegDecoder(stream.data(), nullptr, &facts, &size, &factsStatus);
        ExpectAnswer(factsMsg, factsStatus);
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        const int64_t msg = exif ? JpegDecoderEXIF(stream.data(), &out, &ni, &info, &size, &status)
                                 : JpegDecoder(stream.data(), &out, &ni, &size, &status);
        ExpectAnswer(msg, status);
        if (msg == 0) TouchLast(out, static_cast<size_t>(ni.InImage.BytesPerLine) * ni.OutImage.ImageHeight);
        FreeMemory(out);
        return;
    }
    // Strip by strip until the page is done or the decoder refuses.
    ni.OutImage.Jpeg.JPEGDecodeLines = strip;
    for (uint32_t y = 0; y < 256; y += strip) {
        ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<uint16_t>(y);
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        const int64_t msg = JpegDecoder(stream.data(), &out, &ni, &size, &status);
        ExpectAnswer(msg, status);
        FreeMemory(out);
        if (msg != 0 || y + strip >= ni.InImage.Line) break;
    }
    // Release whatever state a broken-off strip sequence left behind.
    int64_t status = 0;
    JpegDecoder(nullptr, nullptr, &ni, &size, &status);
}

TEST_F(ExportSweep, JpegRoundTripsAndDamagedStreams) {
    std::mt19937 rng(55);
    int decoded = 0;
    for (int i = 0; i < 200; ++i) {
        Page p = RandomPage(rng, true);
        if (i % 2 == 0) p.ni.OutImage.Gray.JpegQuality = p.ni.OutImage.Color.JpegQuality = static_cast<uint8_t>(i % 101);
        SCOPED_TRACE(i);
        const bool exif = i % 3 == 0;
        int64_t msg = 0;
        std::vector<uint8_t> stream = Encode(p, exif, msg);
        if (stream.empty()) continue;
        ++decoded;
        const uint16_t outMode = static_cast<uint16_t>(i % 4 == 0 ? 8 : (i % 4 == 1 ? 16 : 4));
        Decode(stream, exif, outMode, 0);
        Decode(stream, false, outMode, static_cast<uint16_t>(16 * (1 + i % 2)));
        for (int k = 0; k < 6; ++k) {
            std::vector<uint8_t> cut(stream.begin(),
                                     stream.begin() + std::uniform_int_distribution<size_t>(1, stream.size() - 1)(rng));
            Decode(cut, k % 2 == 0, outMode, 0);
            // Damage anywhere, or in the headers (the first 600 bytes) only.
            std::vector<uint8_t> flipped = stream;
            const size_t reach = k % 2 ? flipped.size() : std::min<size_t>(flipped.size(), 600);
            for (int f = 0; f <= k; ++f)
                flipped[std::uniform_int_distribution<size_t>(0, reach - 1)(rng)] ^=
                    static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
            Decode(flipped, k % 2 == 1, outMode, k == 5 ? 16 : 0);
        }
    }
    EXPECT_GT(decoded, 50);
}

// Records that once read or wrote outside the caller's buffer through one of
// the working exports, each with the answer it must get. Every row runs with
// debug output off and with the memory probe (level 9) and image dumps on;
// the buffer holds exactly the bytes the record describes (16 bytes when it
// describes none or more than can exist).
enum class Target { Threshold, Background, Filter, Despeckle, Jpeg, JpegExif, FormLines };

struct RegressionRow {
    const char *name;
    Target target;
    uint8_t scanMode, bits;
    uint16_t x, y;
    uint32_t pixel, line, bytesPerLine;
    int64_t msg, status;
};

size_t DescribedBytes(const NIDATA &ni) {
    const size_t bytes = qxtest::RegionBytes(ni);
    return bytes ? bytes : 16;
}

int64_t RunRow(const RegressionRow &r, int64_t &status) {
    NIDATA ni = qxtest::RegionRecord({r.scanMode, r.bits, r.x, r.y, r.pixel, r.line, r.bytesPerLine}, 200);
    ni.OutImage.OutMode = QX_MODE_BW;
    ni.OutImage.FilterType = 1;
    ni.OutImage.FilterLevel = 3;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JpegQuality = ni.OutImage.Color.JpegQuality = 12;
    ni.OutImage.DespeckleFlag = 1;
    ni.OutImage.DespeckleSize = 2;
    ni.OutImage.DespeckleLevel = 2;
    // A heap block of exactly the described size, so that the sanitizer
    // build sees any byte past it. DoDespeckle reads a depth of 0 as 1 bit.
    NIDATA sized = ni;
    if (r.target == Target::Despeckle && sized.InImage.BitsPerPixel == 0) sized.InImage.BitsPerPixel = 1;
    const size_t bytes = DescribedBytes(sized);
    std::unique_ptr<unsigned char[]> src(new unsigned char[bytes]);
    std::memset(src.get(), 0x5A, bytes);
    unsigned char *out = nullptr;
    status = kStatusUnset;
    int64_t msg = 0;
    uint64_t size = 0;
    EXIFImageInfo info{};
    switch (r.target) {
    case Target::Threshold: {
        const size_t outBytes = r.line && r.line < 4096 ? (r.pixel + 7) / 8 * size_t{r.line} : 16;
        out = static_cast<unsigned char *>(std::calloc(outBytes ? outBytes : 16, 1));
        msg = lThreshold(src.get(), &out, &ni, nullptr, &status);
        break;
    }
    case Target::Background: msg = BackgroundProcess(src.get(), &out, &ni, nullptr, &status); break;
    case Target::Filter: msg = DoFilter(src.get(), &out, &ni, nullptr, &status); break;
    case Target::Despeckle: msg = DoDespeckle(src.get(), &out, &ni, nullptr, &status); break;
    case Target::Jpeg: msg = JpegEncoder(src.get(), &out, &ni, &size, &status); break;
    case Target::JpegExif: msg = JpegEncoderEXIF(src.get(), &out, &ni, &info, &size, &status); break;
    case Target::FormLines: msg = FormLinesRemoval(src.get(), &out, &ni, nullptr, &status); break;
    }
    FreeMemory(out);
    return msg;
}

TEST_F(ExportSweep, RegressionRows) {
    constexpr uint32_t kHuge = 0xFFFFFFFFu;
    static constexpr RegressionRow kRows[] = {
        // Rows shorter than the packed row: 16 gray pixels in rows of 8 bytes
        // were read as rows of 16, past the 24 bytes the record describes.
        {"FilterShortRows", Target::Filter, QX_MODE_GRAY, 8, 0, 0, 16, 2, 8, ERR_BADVALUE, QS_ILLEGALDATA},
        {"BackgroundShortRows", Target::Background, QX_MODE_GRAY, 8, 0, 0, 16, 2, 8, ERR_BADVALUE, QS_ILLEGALDATA},
        {"JpegShortRows", Target::Jpeg, QX_MODE_GRAY, 8, 0, 0, 16, 2, 8, ERR_BADVALUE, QS_ILLEGALDATA},
        {"JpegShortColourRows", Target::Jpeg, QX_MODE_RGB, 24, 1, 1, 16, 3, 40, ERR_BADVALUE, QS_ILLEGALDATA},
        {"FilterNoStride", Target::Filter, QX_MODE_RGB, 24, 0, 0, 16, 2, 0, ERR_BADVALUE, QS_ILLEGALDATA},
        {"DespeckleShortRows", Target::Despeckle, QX_MODE_BW, 1, 0, 0, 64, 2, 4, ERR_BADVALUE, QS_ILLEGALDATA},
        {"FormLinesShortRows", Target::FormLines, QX_MODE_BW, 1, 0, 0, 64, 2, 4, ERR_BADVALUE, QS_ILLEGALDATA},
        // A readable 1-bit page without a line type (0) is refused as data.
        {"FormLinesNoLineType", Target::FormLines, QX_MODE_BW, 1, 0, 0, 64, 2, 8, ERR_NODATA, QS_ILLEGALDATA},
        // 1-bit rows read from a page of another depth.
        {"DespeckleGrayDepth", Target::Despeckle, QX_MODE_BW, 8, 0, 0, 16, 4, 16, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"DespeckleColourDepth", Target::Despeckle, 0, 24, 0, 0, 16, 4, 48, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        // A depth of 0 is read as 1 bit, and its region (probed at level 9)
        // is sized so: the last row's byte at x = 4 lies inside it.
        {"DespeckleZeroDepth", Target::Despeckle, QX_MODE_BW, 0, 4, 0, 2, 70, 9, 0, 0},
        // A packed row of 8750 bytes was reported as 558 (13-bit field).
        {"DespeckleTooWide", Target::Despeckle, QX_MODE_BW, 1, 0, 0, 70000, 1, 8750, ERR_BADVALUE, QS_ILLEGALDATA},
        {"DespeckleWidest", Target::Despeckle, QX_MODE_BW, 1, 0, 0, 65528, 2, 8191, 0, 0},
        // A signed product of Line, BytesPerLine and y overflowed in the
        // JPEG encoders' region.
        {"JpegWrappingRegion", Target::Jpeg, QX_MODE_GRAY, 8, 0, 100, 16, kHuge, kHuge, ERR_BADVALUE, QS_ILLEGALDATA},
        {"JpegExifWrappingRegion", Target::JpegExif, QX_MODE_GRAY, 8, 0, 100, 16, kHuge, kHuge, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"FilterWrappingRegion", Target::Filter, QX_MODE_GRAY, 8, 0, 100, 16, kHuge, kHuge, ERR_BADVALUE,
         QS_ILLEGALDATA},
        // Empty regions: the encoders' probe read (y - 1) rows past a buffer
        // that holds none, and the dumps wrote y rows of nothing.
        {"JpegNoLines", Target::Jpeg, QX_MODE_GRAY, 8, 0, 3, 16, 0, 16, ERR_BADVALUE, QS_ILLEGALDATA},
        {"JpegNoPixels", Target::Jpeg, QX_MODE_RGB, 24, 2, 3, 0, 4, 48, ERR_BADVALUE, QS_ILLEGALDATA},
        {"JpegExifNoLines", Target::JpegExif, QX_MODE_GRAY, 8, 0, 3, 16, 0, 16, ERR_BADVALUE, QS_ILLEGALDATA},
        {"ThresholdNoLines", Target::Threshold, QX_MODE_GRAY, 8, 0, 2, 16, 0, 16, ERR_BADVALUE, QS_ILLEGALDATA},
        {"ThresholdNoPixels", Target::Threshold, QX_MODE_GRAY, 8, 3, 2, 0, 16, 16, ERR_BADVALUE, QS_ILLEGALDATA},
        {"BackgroundNoLines", Target::Background, QX_MODE_GRAY, 8, 0, 2, 16, 0, 16, ERR_BADVALUE, QS_ILLEGALDATA},
        // Dumps sized by ScanMode over a region sized by BitsPerPixel: a
        // colour dump of a gray buffer read three times its rows. The page
        // itself is refused: its mode names another depth than its rows.
        {"FilterColourModeGrayRows", Target::Filter, QX_MODE_RGB, 8, 0, 0, 16, 8, 16, ERR_NOTSUPPORT,
         QS_MODEUNSUPPORTED},
        {"BackgroundColourModeGrayRows", Target::Background, QX_MODE_RGB, 8, 0, 0, 16, 8, 16, ERR_NOTSUPPORT,
         QS_MODEUNSUPPORTED},
        {"JpegColourModeGrayRows", Target::Jpeg, QX_MODE_RGB, 8, 0, 0, 16, 8, 16, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"ThresholdColourModeGrayRows", Target::Threshold, QX_MODE_RGB, 8, 0, 0, 16, 8, 16, ERR_NOTSUPPORT,
         QS_BITSUNSUPPORTED},
    };
    for (const bool debug : {false, true}) {
        std::unique_ptr<qxtest::DebugScope> scope;
        if (debug) scope = std::make_unique<qxtest::DebugScope>("sweep-rows", static_cast<uint32_t>(QXDBG_IMAGE) | 9);
        for (const auto &r : kRows) {
            SCOPED_TRACE(std::string(r.name) + (debug ? " (debug)" : ""));
            int64_t status = 0;
            EXPECT_EQ(RunRow(r, status), r.msg);
            EXPECT_EQ(status, r.status);
        }
    }
}

// Both blank-page exports under both pipelines: pages 1 x 1 to 64 x 600
// (working heights around the 59-row bands), any ScanMode and BitsPerPixel
// pair, short and long strides, any threshold, reference size and
// background byte, resolutions down to 49.
TEST_F(ExportSweep, BlankPageDetection) {
    std::mt19937 rng(66);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr uint32_t kRefSizes[] = {0, 0, 1, 190, 4000, 0xFFFFFFFFu};
    for (int i = 0; i < 400; ++i) {
        Page p = RandomPage(rng, true);
        auto &in = p.ni.InImage;
        if (i % 3 == 0) {
            in.Line = static_cast<uint32_t>(pick(1, 600));
            if (i % 2) in.Line = static_cast<uint32_t>(pick(50, 62));
            p.src.resize(ContractBytes(p.ni), 200);
        }
        if (i % 5 == 0) in.XRes = static_cast<uint16_t>(i % 10 ? 49 : 50);
        // A stride shorter than the row on some pages (the buffer still holds
        // what the record describes).
        if (i % 7 == 0 && in.BytesPerLine > 1) {
            in.BytesPerLine -= 1;
            p.src.resize(ContractBytes(p.ni) + 8);
        }
        p.ni.OutImage.BlankThreshold = static_cast<uint8_t>(pick(0, 255));
        p.ni.OutImage.RefBlankSize = kRefSizes[pick(0, 5)];
        p.ni.OutImage.BlankOption = static_cast<uint8_t>(pick(0, 255));
        in.BackgroundColor = static_cast<uint8_t>(pick(0, 255));
        std::vector<uint8_t> ir(static_cast<size_t>(in.Pixel) * in.Line);
        for (auto &b : ir) b = static_cast<uint8_t>(pick(0, 255));
        SCOPED_TRACE(i);
        nModelVariant = i % 2;
        int64_t status = kStatusUnset;
        int64_t msg = BlankPageDetection(p.src.data(), nullptr, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        status = kStatusUnset;
        msg = BlankPageDetectionIR(p.src.data(), ir.data(), nullptr, &p.ni, nullptr, nullptr, &status);
        ExpectAnswer(msg, status);
    }
    nModelVariant = 0;
}

// The colour and tone exports on random pages, record bytes and colour
// lists; the output block is malloc'd for the requested output and may be
// grown or replaced. Widths 1 to 9 and 1001, DropNum 0 to 255.
void RunColour(Page &p, int which, std::mt19937 &rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto &out = p.ni.OutImage;
    out.OutMode = static_cast<uint16_t>(pick(0, 3) ? pick(1, 3) : pick(0, 0xFFFF));
    const uint8_t advs[] = {0, 1, 3, 0x20, 0x41, 0x81, 0xC1, 0x85, 0x89, 0x91, 0x80};
    out.BW.AdvDrop = advs[pick(0, 10)];
    out.Gray.AdvDrop = advs[pick(0, 10)];
    out.BW.ColorFilter = static_cast<uint8_t>(pick(0, 7));
    out.Gray.ColorFilter = static_cast<uint8_t>(pick(0, 7));
    out.BW.Mode = static_cast<uint8_t>(pick(0, 2));
    out.Gray.Mode = static_cast<uint8_t>(pick(0, 2));
    out.BW.DropThreshold = static_cast<uint8_t>(pick(0, 40));
    out.Gray.DropThreshold = static_cast<uint8_t>(pick(0, 255));
    out.Gray.BackgroundLevel = static_cast<uint8_t>(pick(0, 255));
    out.BW.BytesPerLine = static_cast<uint16_t>(pick(0, 2) ? (p.ni.InImage.Pixel + 7) / 8 : pick(0, 20));
    out.BW.RDropValue = static_cast<uint8_t>(pick(0, 255));
    out.BW.DropTolerance = static_cast<uint8_t>(pick(0, 255));
    out.Gray.GDropValue = static_cast<uint8_t>(pick(0, 255));
    out.Gray.DropTolerance = static_cast<uint8_t>(pick(0, 255));
    out.ACThreshold = static_cast<uint8_t>(pick(0, 120));
    out.AutoCrop = static_cast<uint8_t>(pick(0, 1));
    const size_t bpl = std::max<size_t>(out.BW.BytesPerLine, (p.ni.InImage.Pixel + 7) / 8);
    const size_t bytes = std::max<size_t>(static_cast<size_t>(p.ni.InImage.Pixel) * p.ni.InImage.Line,
                                          bpl * p.ni.InImage.Line);
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(bytes + 1));
    ASSERT_NE(buffer, nullptr);
    unsigned char *o = pick(0, 5) ? buffer : nullptr;
    if (!o) std::free(buffer);
    int64_t status = kStatusUnset;
    DROPCOLORLIST list;
    for (auto &c : list.Color) c = DROPCOLORRGB{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)),
                                                static_cast<uint8_t>(pick(0, 255))};
    if (pick(0, 1)) list.Color[pick(0, 4)] = DROPCOLORRGB{255, 255, 255};
    DROPCOLOR colours[3] = {};
    for (auto &c : colours) {
        c.Drop_R = static_cast<uint8_t>(pick(0, 1) ? 0 : pick(0, 255));
        c.Drop_G = static_cast<uint8_t>(pick(0, 255));
        c.Drop_B = static_cast<uint8_t>(pick(0, 255));
        c.Tolerance = static_cast<uint8_t>(pick(0, 255));
        c.BackgroundLevel = static_cast<uint8_t>(pick(0, 255));
    }
    CUSTOMCOLORSTRUCTURE cc{};
    cc.DropColor = colours;
    cc.DropNum = static_cast<uint8_t>(pick(0, 3) ? pick(0, 3) : pick(0, 255));
    std::vector<uint8_t> ir(static_cast<size_t>(p.ni.InImage.Pixel) * p.ni.InImage.Line, static_cast<uint8_t>(pick(0, 255)));
    int32_t msg = 0;
    switch (which) {
    case 0: msg = AdvColorDrop(p.src.data(), &o, &p.ni, nullptr, &status); break;
    case 1: msg = AdvColorDrop2(p.src.data(), &o, &p.ni, pick(0, 3) ? &list : nullptr, &status); break;
    case 2: msg = AdvColorDrop2_IR(p.src.data(), ir.data(), &o, &p.ni, &list, nullptr, &status); break;
    case 3: msg = AdvColorDrop3(p.src.data(), &o, &p.ni, &cc, &status); break;
    case 4: msg = AdvColorKeep(p.src.data(), &o, &p.ni, nullptr, &status); break;
    case 5: msg = AutoColorDetection(p.src.data(), &o, &p.ni, nullptr, &status); break;
    case 6: msg = GrayQuality(p.src.data(), &o, &p.ni, nullptr, &status); break;
    case 7: msg = AutoContrast(p.src.data(), &o, &p.ni, nullptr, &status); break;
    default: {
        msg = MultiStream(p.src.data(), nullptr, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        NIDATA get{};
        get.OutImage.OutMode = static_cast<uint16_t>(pick(0, 4));
        for (int k = 0; k < 3; ++k) {
            int64_t st = kStatusUnset;
            const int32_t m = GetMultipleImage(nullptr, &o, &get, nullptr, &st);
            ExpectAnswer(m, st);
        }
        break;
    }
    }
    ExpectAnswer(msg, status);
    FreeMemory(o);
}

TEST_F(ExportSweep, ColourAndTone) {
    std::mt19937 rng(66);
    for (int i = 0; i < 540; ++i) {
        Page p = RandomPage(rng, true);
        if (i % 3 == 0) {
            // Colour pages of the widths that matter: 1 to 9 and 1001.
            auto &in = p.ni.InImage;
            in.BitsPerPixel = i % 2 ? 24 : 32;
            in.ScanMode = static_cast<uint8_t>(i % 2 ? QX_MODE_RGB : (i % 4 ? QX_MODE_RGBA : QX_MODE_ARGB));
            in.x = in.y = 0;
            in.Pixel = static_cast<uint32_t>(i % 11 == 0 ? 1001 : 1 + i % 9);
            in.Line = static_cast<uint32_t>(1 + i % 23);
            in.BytesPerLine = in.Pixel * in.BitsPerPixel / 8 + static_cast<uint32_t>(i % 3);
            p.src.assign(ContractBytes(p.ni), static_cast<uint8_t>(i * 29));
            for (size_t k = 0; k < p.src.size(); k += 5) p.src[k] = static_cast<uint8_t>(k * 13);
        }
        SCOPED_TRACE(i);
        RunColour(p, i % 9, rng);
    }
}

}  // namespace

namespace {

// Continuous form paper: random strips and paper descriptions, a few calls
// per paper, then a reset; every page handed back holds what it reports.
TEST_F(ExportSweep, ContFormPaper) {
    std::mt19937 rng(55);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr float kLengths[] = {0.0f, 1.0f, 2.5f, 5.5f, 14.0f, 16.0f};
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Page p = RandomPage(rng, true);
        if (i % 2 == 0) {
            // Small resolutions make an inch of lines out of the strips.
            p.ni.InImage.XRes = p.ni.InImage.YRes = static_cast<uint16_t>(50 + i % 3);
            p.ni.InImage.Pixel = static_cast<uint32_t>(50 + pick(0, 40));
            p.ni.InImage.Line = static_cast<uint32_t>(pick(1, 80));
            p.ni.InImage.BytesPerLine =
                (static_cast<uint32_t>(p.ni.InImage.x + p.ni.InImage.Pixel) * p.ni.InImage.BitsPerPixel + 7) / 8;
            p.src.resize(ContractBytes(p.ni));
            for (auto &b : p.src) b = static_cast<uint8_t>(pick(0, 1) ? 20 : 230);
        }
        const float length = kLengths[pick(0, 5)];
        const int32_t holes = pick(3, 51);
        const float top = static_cast<float>(pick(-1, 3)) * 0.5f, bottom = static_cast<float>(pick(-1, 3)) * 0.5f;
        unsigned char *out = nullptr;
        for (int call = 0; call < 4; ++call) {
            NIDATA ni = p.ni;
            int64_t ready = 0, status = kStatusUnset;
            unsigned char *src = call == 3 ? nullptr : p.src.data();
            const int32_t msg = ContFormPaper(src, &out, &ni, &ready, &status, call >= 2, length, holes, top, bottom);
            ExpectAnswer(msg, status);
            if (ready) {
                const size_t bytes = static_cast<size_t>(ni.OutImage.ImageWidth) * ni.OutImage.ImageHeight;
                TouchLast(out, bytes);
                FreeMemory(out);
                out = nullptr;
            }
        }
        FreeMemory(out);
        ContFormPaper(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
    }
}

// The punch-hole exports: removal, detection handed to repair, and repair of
// boxes drawn at random, some far outside the page.
TEST_F(ExportSweep, PunchHoles) {
    std::mt19937 rng(55);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 120; ++i) {
        Page p = RandomPage(rng, true);
        p.ni.InImage.BackgroundColor = static_cast<uint8_t>(pick(0, 1) ? 255 : pick(0, 254));
        SCOPED_TRACE(i);
        const size_t pixels = static_cast<size_t>(p.ni.InImage.Pixel) * p.ni.InImage.Line;
        const size_t bytes = pixels * (p.ni.InImage.BitsPerPixel == 24 ? 3 : 1);
        // The output rows are Pixel pixels of the mode's size, unpadded.
        unsigned char *removed = nullptr;
        int64_t status = kStatusUnset;
        int64_t msg = PunchHoleRemoval(p.src.data(), &removed, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        if (msg == 0) TouchLast(removed, bytes);
        FreeMemory(removed);
        PunchHoleInfo info{};
        unsigned char *unused = p.src.data();
        status = kStatusUnset;
        msg = PunchHoleDetection(p.src.data(), &unused, &p.ni, nullptr, &status, &info);
        ExpectAnswer(msg, status);
        if (msg != 0) continue;
        if (i % 2 == 0) {
            // Edited boxes, some at the int32 limits, and counts of -1 to 8.
            info.SquareNum = pick(-1, 8);
            info.CircleNum = pick(-1, 8);
            info.EllipseNum = pick(-1, 8);
            info.DoubleNum = pick(-1, 8);
            auto coord = [&]() { return pick(0, 4) ? pick(-20, 80) : (pick(0, 1) ? INT32_MAX : INT32_MIN); };
            for (int k = 0; k < 8; ++k) {
                info.pSquareHoles[k] = info.pCircleHoles[k] = info.pEllipseHoles[k] =
                    PunchHoleBox{coord(), coord(), coord(), coord()};
                info.pDoubleHoles[k] = PunchHoleDoubleBox{{coord(), coord(), coord(), coord()},
                                                          {coord(), coord(), coord(), coord()}};
            }
        }
        unsigned char *out = nullptr;
        status = kStatusUnset;
        msg = PunchHoleRepair(p.src.data(), &out, &p.ni, nullptr, &status, &info);
        ExpectAnswer(msg, status);
        if (msg == 0) {
            TouchLast(out, bytes);
        } else {
            FreeMemory(info.pSquareHoles);
            FreeMemory(info.pCircleHoles);
            FreeMemory(info.pEllipseHoles);
            FreeMemory(info.pDoubleHoles);
        }
        FreeMemory(out);
    }
}

}  // namespace

namespace {

// Recognition and document type: random pages through DocumentType,
// PatchCode (reading, and drawing every fourth case), DetectChinaIDCard and
// BarcodeDetection with random search rectangles.
TEST_F(ExportSweep, RecognitionExports) {
    std::mt19937 rng(66);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int64_t kCreate[] = {-1025, -1034, -1044, -1049, -1030, 0, -1024};
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Page p = RandomPage(rng, true);
        p.ni.OutImage.Edge.Left = static_cast<uint16_t>(pick(0, 3));
        p.ni.OutImage.Edge.Top = static_cast<uint16_t>(pick(0, 3));
        int64_t status = kStatusUnset;
        int64_t msg = DocumentType(p.src.data(), nullptr, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);

        status = kStatusUnset;
        unsigned char *sheet = nullptr;
        int64_t create = i % 4 == 0 ? kCreate[pick(0, 6)] : 0;
        NIDATA drawn = p.ni;
        if (create != 0) {
            drawn.InImage.Pixel = static_cast<uint32_t>(pick(0, 800));
            drawn.InImage.Line = static_cast<uint32_t>(pick(0, 800));
        }
        msg = PatchCode(create != 0 ? nullptr : p.src.data(), &sheet, create != 0 ? &drawn : &p.ni, &create, &status);
        ExpectAnswer(msg, status);
        if (sheet) {
            TouchLast(sheet, (static_cast<size_t>(drawn.InImage.Pixel) * drawn.InImage.BitsPerPixel + 7) / 8 *
                                 drawn.InImage.Line);
            FreeMemory(sheet);
        }

        const int64_t card = DetectChinaIDCard(p.src.data(), nullptr, &p.ni, nullptr, nullptr);
        EXPECT_TRUE(card == 0 || card == 1 || (card < 0 && card >= ERR_NOFILE) || (card <= -1006 && card >= -1012))
            << card;

        BarcodeParam req{pick(-1, 70), pick(-1, 70), pick(-1, 70), pick(-1, 70), pick(0, 3), 0};
        BarcodeResult *res = nullptr;
        status = kStatusUnset;
        msg = BarcodeDetection(p.src.data(), &res, &p.ni, &req, &status);
        ExpectAnswer(msg, status);
        EXPECT_EQ(res, nullptr) << "no recogniser is attached here";

        MRDRESULT mrz{};
        status = kStatusUnset;
        msg = MachineReadableDetection(p.src.data(), &mrz, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        EXPECT_EQ(MachineReadableDetectionFreeMemory(&mrz), 0);
    }
}

}  // namespace

namespace {

// Image magnification (no calibration here: copies) and chart proofreading
// on random pages.
TEST_F(ExportSweep, MagnificationAndProofread) {
    std::mt19937 rng(88);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Page p = RandomPage(rng, true);
        IMPARAM param{static_cast<uint16_t>(pick(0, 3)), 0, static_cast<uint16_t>(pick(0, 700)), 0};
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        int64_t msg = ImageMagnification(p.src.data(), &out, &p.ni, &param, nullptr, &status);
        ExpectAnswer(msg, status);
        if (msg == 0) {
            TouchLast(out, static_cast<size_t>(p.ni.OutImage.ImageWidth) * p.ni.OutImage.ImageHeight *
                               (p.ni.InImage.BitsPerPixel / 8));
        }
        FreeMemory(out);
        IMPROOFREADPARAM proof{};
        proof.ChartType = static_cast<uint8_t>(pick(0, 3));
        proof.Resolution = static_cast<uint16_t>(kResolutions[pick(0, 8)]);
        status = kStatusUnset;
        msg = ImageMagnificationProofread(p.src.data(), &p.ni, &proof, nullptr, &status);
        ExpectAnswer(msg, status);
    }
}

// Colour registration on random pages and record bytes.
TEST_F(ExportSweep, ColorRegistration) {
    std::mt19937 rng(77);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Page p = RandomPage(rng, true);
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        const int64_t msg = ColorRegistration(p.src.data(), &out, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        if (msg == 0) TouchLast(out, static_cast<size_t>(p.ni.InImage.BytesPerLine) * p.ni.InImage.Line);
        FreeMemory(out);
    }
}

}  // namespace

TEST_F(ExportSweep, AutoOrientation) {
    std::mt19937 rng(140);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        auto &out = p.ni.OutImage;
        static constexpr uint8_t kRotate[] = {0, 2, 6, 255};
        out.Rotate = kRotate[pick(0, 3)];
        out.AOMode = static_cast<uint8_t>(pick(0, 255));
        if (pick(0, 1)) {
            out.AOArea.AreaLeft = static_cast<uint16_t>(pick(0, 80));
            out.AOArea.AreaTop = static_cast<uint16_t>(pick(0, 80));
            out.AOArea.AreaRight = static_cast<uint16_t>(pick(0, 0xFFFF));
            out.AOArea.AreaBottom = static_cast<uint16_t>(pick(0, 80));
        }
        SCOPED_TRACE(i);
        unsigned char *dst = nullptr;
        int64_t status = kStatusUnset;
        const int64_t msg = AutoOrientation(p.src.data(), &dst, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        if (dst) TouchLast(dst, static_cast<size_t>(out.ImageHeight) * ((static_cast<size_t>(out.ImageWidth) *
                                                                           p.ni.InImage.BitsPerPixel + 7) / 8));
        FreeMemory(dst);
    }
}

// Flatbed pages of random geometry and format through the flatbed paths of
// DeskewCrop, SwitchBackground and DeskewCropOnlyDetectAngle, then the
// hand-out of whatever waits.
TEST_F(ExportSweep, FlatbedCrop) {
    std::mt19937 rng(2215);
    for (int i = 0; i < 300; ++i) {
        Page p = RandomPage(rng, true);
        p.ni.InImage.ScanType = FLATBED;
        p.ni.InImage.BackgroundColor = static_cast<uint8_t>(i * 37);
        p.ni.OutImage.Rotate = static_cast<uint8_t>(i % 7);
        p.ni.OutImage.AutoCrop = static_cast<uint8_t>(i % 2);
        p.ni.OutImage.EdgeCleanup = static_cast<uint8_t>(i % 3 ? 0 : EDGE_AUTOMODE);
        SCOPED_TRACE(i);
        unsigned char *out = nullptr;
        int64_t status = kStatusUnset;
        const int32_t msg = i % 2 ? DeskewCrop(p.src.data(), &out, &p.ni, nullptr, &status)
                                  : SwitchBackground(p.src.data(), &out, &p.ni, nullptr, &status);
        ExpectAnswer(msg, status);
        const size_t bpp = p.ni.InImage.BitsPerPixel == 24 ? 3 : 1;
        if (msg == 0 && out)
            TouchLast(out, static_cast<size_t>(p.ni.OutImage.ImageWidth) * p.ni.OutImage.ImageHeight * bpp);
        while (msg == 0 && status > 0 && GetMultipleImage(nullptr, &out, &p.ni, nullptr, &status) == 0) {
        }
        FreeMemory(out);
        DocumentRecord recs[3] = {};
        DocumentRecord *r = recs;
        int64_t room = 1 + i % 3;
        status = kStatusUnset;
        const int32_t angleMsg = DeskewCropOnlyDetectAngle(p.src.data(), &r, &p.ni, &room, &status);
        ExpectAnswer(angleMsg, status);
    }
}

namespace {

// The JPEG crop exports on random pages: one call, or two to four strips
// stored and then handed out; raw or JPEG output, crop and fixed size at
// random. A JPEG output must be as long as reported and a raw one hold
// ImageWidth x ImageHeight pixels of the strip.
TEST_F(ExportSweep, JpegCrop) {
    std::mt19937 rng(77);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 160; ++i) {
        SCOPED_TRACE(i);
        Page p = RandomPage(rng, i % 4 == 0);
        // Regions at the origin mostly (the crop exports refuse others); the
        // buffer still holds the described region.
        if (pick(0, 3)) p.ni.InImage.x = p.ni.InImage.y = 0;
        if (pick(0, 1)) p.ni.InImage.XRes = p.ni.InImage.YRes = static_cast<uint16_t>(pick(10, 300));
        auto &out = p.ni.OutImage;
        out.OutMode = static_cast<uint16_t>(pick(0, 3) ? p.ni.InImage.ScanMode : pick(0, 0xFFFF));
        out.AutoCrop = static_cast<uint8_t>(pick(0, 1) | (pick(0, 3) ? 0 : FIXEDSIZECROP) | (pick(0, 7) ? 0 : 0x80));
        out.Rotate = 0;
        // Crops go to the strip-wise engine (pages of 42 inches or more): the
        // crop-deskew workers' answers on random pages are swept with their
        // own exports.
        if (out.AutoCrop & 0x01) p.ni.InImage.YRes = 1;
        out.ImageWidth = static_cast<uint32_t>(pick(0, 80));
        out.ImageHeight = static_cast<uint32_t>(pick(0, 80));
        out.EdgeCleanup = 0;
        out.JpegImageId = static_cast<uint8_t>(pick(0, 7) ? 0 : pick(0, 255));
        const bool cont = pick(0, 1);
        const int strips = pick(0, 2) ? 1 : pick(2, 4);
        int64_t status = kStatusUnset, lines = 0;
        uint64_t size = 0;
        for (int k = 0; k < strips; ++k) {
            unsigned char *res = nullptr;
            unsigned char **dst = k + 1 == strips ? &res : nullptr;
            status = kStatusUnset;
            const int64_t msg = cont ? JpegCropContEx(p.src.data(), dst, &p.ni, nullptr, &size, &status, 0, nullptr, 0,
                                                      0, &lines)
                                     : JpegCropEx(p.src.data(), dst, &p.ni, nullptr, &size, &status, 0, &lines);
            ExpectAnswer(msg, status);
            FreeMemory(res);
            if (msg != 0) break;
        }
        for (int call = 0; call < 4 && status == -1036; ++call) {
            unsigned char *res = nullptr;
            status = kStatusUnset;
            const int64_t msg = cont ? JpegCropContEx(nullptr, &res, &p.ni, nullptr, &size, &status, 0, nullptr, 0, 0,
                                                      &lines)
                                     : JpegCropEx(nullptr, &res, &p.ni, nullptr, &size, &status, 0, &lines);
            ExpectAnswer(msg, status);
            if (msg == 0 && res != nullptr && size > 0) TouchLast(res, size);
            FreeMemory(res);
        }
        status = kStatusUnset;
        JpegCropEx(nullptr, nullptr, &p.ni, nullptr, &size, &status, 0, &lines);
        ExpectAnswer(0, status);
    }
}

}  // namespace
