// The TIFF reader: files of our own writer and of libtiff (several strips,
// big-endian, white-is-zero) read back pixel for pixel; compressed files,
// other layouts and damaged files refused.
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "support/debug_scope.h"
#include "support/support.h"

namespace {

struct Read {
    int32_t result = -1;
    int32_t width = 0, height = 0, stride = 0, bits = 0, xres = 0, yres = 0;
    std::vector<uint8_t> px;
};

Read Load(const std::string &path) {
    Read r;
    uint8_t *buf = nullptr;
    r.result = ReadTiffFile(path.c_str(), &buf, &r.width, &r.height, &r.stride, &r.bits, &r.xres, &r.yres);
    if (buf) r.px.assign(buf, buf + static_cast<size_t>(r.stride) * r.height);
    FreeMemory(buf);
    return r;
}

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return v;
}

// libtiff writes rows packed, `rowsPerStrip` rows a strip.
void PeerWrite(const std::string &path, const char *mode, int width, int height, int bits, int samples,
               int photometric, int compression, int rowsPerStrip, const std::vector<uint8_t> &rows) {
    TIFF *t = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
    const size_t line = (static_cast<size_t>(width) * bits * samples + 7) / 8;
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(t, const_cast<uint8_t *>(rows.data()) + line * y, static_cast<uint32_t>(y), 0);
    TIFFClose(t);
}

TEST(TiffReader, ReadsWhatOurWriterWrote) {
    const std::string dir = qxtest::ScratchDir("tiffreader-own");
    struct Case {
        const char *name;
        int width, height, stride, bits, samples;
    } cases[] = {
        {"bw", 21, 5, 4, 1, 1},       // 3 row bytes in a 4-byte stride
        {"gray", 7, 4, 9, 8, 1},
        {"rgb", 5, 3, 16, 24, 3},
    };
    for (const Case &c : cases) {
        const auto src = Pattern(static_cast<size_t>(c.stride) * c.height, 11);
        const std::string path = dir + "/" + c.name + ".tif";
        ASSERT_EQ(SaveTiffFile(src.data(), c.width, c.height, c.stride, c.bits, c.samples, 200, 100, path.c_str()),
                  0);
        const Read r = Load(path);
        ASSERT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.xres, 200);
        EXPECT_EQ(r.yres, 100);
        const int rowBytes = (c.width * c.bits + 7) / 8;
        ASSERT_EQ(r.stride, rowBytes) << c.name;
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(0, memcmp(&r.px[static_cast<size_t>(y) * rowBytes], &src[static_cast<size_t>(y) * c.stride],
                                static_cast<size_t>(rowBytes)))
                << c.name << " row " << y;
    }
}

TEST(TiffReader, ReadsWhatLibtiffWrote) {
    const std::string dir = qxtest::ScratchDir("tiffreader-peer");
    struct Case {
        const char *name, *mode;
        int width, height, bits, samples, photometric, rowsPerStrip;
        bool inverted;   // white-is-zero: read back inverted
    } cases[] = {
        {"strips", "w", 33, 10, 8, 1, PHOTOMETRIC_MINISBLACK, 3, false},   // four strips, the last one short
        {"bigendian", "wb", 9, 6, 8, 3, PHOTOMETRIC_RGB, 4, false},
        {"whiteiszero", "w", 20, 7, 1, 1, PHOTOMETRIC_MINISWHITE, 7, true},
    };
    for (const Case &c : cases) {
        const size_t line = (static_cast<size_t>(c.width) * c.bits * c.samples + 7) / 8;
        const auto src = Pattern(line * c.height, 5);
        const std::string path = dir + "/" + c.name + ".tif";
        PeerWrite(path, c.mode, c.width, c.height, c.bits, c.samples, c.photometric, COMPRESSION_NONE,
                  c.rowsPerStrip, src);
        const Read r = Load(path);
        ASSERT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.bits, c.bits * c.samples);
        EXPECT_EQ(r.xres, 300);
        EXPECT_EQ(r.yres, 150);
        ASSERT_EQ(r.px.size(), src.size()) << c.name;
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(r.px[i], c.inverted ? static_cast<uint8_t>(~src[i]) : src[i]) << c.name << " byte " << i;
    }
}

TEST(TiffReader, RefusesWhatItCannotRead) {
    const std::string dir = qxtest::ScratchDir("tiffreader-refused");
    const auto px = Pattern(64 * 8, 3);
    PeerWrite(dir + "/lzw.tif", "w", 64, 8, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 8, px);
    PeerWrite(dir + "/palette.tif", "w", 64, 8, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 8, px);
    PeerWrite(dir + "/gray16.tif", "w", 32, 8, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 8, px);
    ASSERT_EQ(SaveTiffFile(px.data(), 64, 8, 64, 8, 1, 300, 300, (dir + "/good.tif").c_str()), 0);
    const std::string good = qxtest::ReadFile(dir + "/good.tif");
    auto variant = [&](const char *name, size_t at, std::vector<uint8_t> bytes, size_t keep = std::string::npos) {
        std::string f = good.substr(0, keep);
        for (size_t i = 0; i < bytes.size() && at + i < f.size(); ++i) f[at + i] = static_cast<char>(bytes[i]);
        std::ofstream(dir + "/" + name, std::ios::binary) << f;
    };
    variant("truncated.tif", 0, {}, 168 + 64 * 7);                // last row missing
    variant("farstrip.tif", 10 + 6 * 12 + 8, {0xF0, 0xFF, 0xFF, 0x7F});   // StripOffsets past the end
    variant("farifd.tif", 4, {0xFF, 0xFF, 0xFF, 0x0F});           // directory past the end
    variant("notiff.tif", 0, {'P', 'K'});
    variant("hugewidth.tif", 10 + 12 + 8, {0xFF, 0xFF, 0xFF, 0xFF});   // ImageWidth 2^32 - 1
    struct Case {
        const char *name;
        int32_t result;
    } cases[] = {
        {"lzw.tif", ERR_NOTSUPPORT},     {"palette.tif", ERR_NOTSUPPORT}, {"gray16.tif", ERR_NOTSUPPORT},
        {"truncated.tif", ERR_BADVALUE}, {"farstrip.tif", ERR_BADVALUE},  {"farifd.tif", ERR_BADVALUE},
        {"notiff.tif", ERR_BADVALUE},    {"hugewidth.tif", ERR_BADVALUE}, {"missing.tif", ERR_NOFILE},
    };
    for (const Case &c : cases) {
        const Read r = Load(dir + "/" + c.name);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.width, 0) << c.name;
        EXPECT_TRUE(r.px.empty()) << c.name;
    }
    {
        qxtest::DebugScope scope("tiffreader-log", 1);
        EXPECT_EQ(Load(dir + "/lzw.tif").result, ERR_NOTSUPPORT);
        EXPECT_NE(scope.log().find("Not support compression format.\n"), std::string::npos);
    }
    uint8_t *buf = reinterpret_cast<uint8_t *>(1);
    int32_t w, h, s, b;
    EXPECT_EQ(ReadTiffFile(nullptr, &buf, &w, &h, &s, &b, nullptr, nullptr), ERR_BADVALUE);
    EXPECT_EQ(buf, nullptr);
}

}  // namespace
