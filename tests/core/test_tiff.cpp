// Debug image dumps and the TIFF writer: the fixed 168-byte header, checked
// byte for byte and read back with libtiff, the stride rule, the level rules
// of the dumps and the page counter of dump names.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

using qxtest::DebugScope;

namespace {

constexpr uint32_t kDumps = static_cast<uint32_t>(QXDBG_IMAGE);

uint16_t U16(const std::string &f, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8);
}
uint32_t U32(const std::string &f, size_t at) { return U16(f, at) | static_cast<uint32_t>(U16(f, at + 2)) << 16; }

// The expected header area, built from the file layout independently of the
// writer.
std::vector<uint8_t> ExpectedHeader(uint32_t width, uint32_t height, uint32_t rowBytes, int bits, int samples,
                                    uint32_t xres, uint32_t yres) {
    std::vector<uint8_t> h(168, 0);
    auto put16 = [&](size_t at, uint32_t v) { h[at] = v & 0xFF; h[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    h[0] = 'I';
    h[1] = 'I';
    put16(2, 42);
    put32(4, 8);
    put16(8, 11);
    const bool rgb = bits == 24;
    const uint32_t entries[11][4] = {
        {254, 4, 1, 0},
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, rgb ? 3u : 1u, rgb ? 162u : static_cast<uint32_t>(bits)},
        {259, 3, 1, 1},
        {262, 3, 1, rgb ? 2u : 1u},
        {273, 4, 1, 168},
        {277, 3, 1, static_cast<uint32_t>(samples)},
        {279, 4, 1, rowBytes * height},
        {282, 5, 1, 146},
        {283, 5, 1, 154},
    };
    for (int i = 0; i < 11; ++i) {
        const size_t at = 10 + 12 * i;
        put16(at, entries[i][0]);
        put16(at + 2, entries[i][1]);
        put32(at + 4, entries[i][2]);
        put32(at + 8, entries[i][3]);   // a short value sits in the first two bytes
    }
    put32(146, xres);
    put32(150, 1);
    put32(154, yres);
    put32(158, 1);
    if (rgb) {
        put16(162, 8);
        put16(164, 8);
        put16(166, 8);
    }
    return h;
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
}

}  // namespace

TEST(TiffWriter, HeaderAndPixelsPerMode) {
    DebugScope scope("tiff-modes", kDumps | 1);
    const struct {
        const char *name;
        int mode;
        int bits;
        int samples;
        int width;
        int stride;   // wider than the row: the padding is not written
    } cases[] = {
        {"rgb.tif", 4, 24, 3, 5, 16},
        {"gray.tif", 2, 8, 1, 7, 8},
        {"bw.tif", 1, 1, 1, 20, 4},
    };
    for (const auto &c : cases) {
        const int height = 3;
        const uint32_t rowBytes = static_cast<uint32_t>((c.width * c.bits + 7) / 8);
        const auto pixels = Pattern(static_cast<size_t>(c.stride) * height);
        DebugSaveImage(1, pixels.data(), c.width, height, c.stride, c.mode, 300, 200, c.name);
        const std::string file = scope.log(c.name);
        ASSERT_EQ(file.size(), 168 + rowBytes * height) << c.name;
        const auto header = ExpectedHeader(c.width, height, rowBytes, c.bits, c.samples, 300, 200);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 168), header) << c.name;
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(0, memcmp(file.data() + 168 + y * rowBytes, pixels.data() + y * c.stride, rowBytes)) << c.name;

        const auto tif = qxtest::ReadTiff(scope.path(c.name));
        ASSERT_TRUE(tif.ok) << c.name;
        EXPECT_EQ(tif.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(tif.height, static_cast<uint32_t>(height));
        EXPECT_EQ(tif.bitsPerSample, c.bits == 24 ? 8 : c.bits);
        EXPECT_EQ(tif.samplesPerPixel, c.samples);
        EXPECT_EQ(tif.photometric, c.bits == 24 ? 2 : 1);
        EXPECT_EQ(tif.compression, 1);
        EXPECT_FLOAT_EQ(tif.xres, 300);
        EXPECT_FLOAT_EQ(tif.yres, 200);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(0, memcmp(tif.rows.data() + y * rowBytes, pixels.data() + y * c.stride, rowBytes)) << c.name;
    }
}

TEST(TiffWriter, RowsNeverReachPastTheStride) {
    DebugScope scope("tiff-stride", kDumps | 1);
    const auto pixels = Pattern(13 * 4);
    DebugSaveImage(1, pixels.data(), 100, 4, 13, 1, 300, 300, "s13.tif");
    DebugSaveImage(1, pixels.data(), 100, 4, 10, 1, 300, 300, "s10.tif");
    const std::string f13 = scope.log("s13.tif"), f10 = scope.log("s10.tif");
    EXPECT_EQ(U32(f13, 10 + 12 * 1 + 8), 100u);   // ImageWidth
    EXPECT_EQ(U32(f13, 10 + 12 * 8 + 8), 13u * 4);   // StripByteCounts
    EXPECT_EQ(f13.size(), 168u + 13 * 4);
    EXPECT_EQ(U32(f10, 10 + 12 * 1 + 8), 80u);
    EXPECT_EQ(U32(f10, 10 + 12 * 8 + 8), 10u * 4);
    EXPECT_EQ(f10.size(), 168u + 10 * 4);
    EXPECT_EQ(0, memcmp(f10.data() + 168 + 10, pixels.data() + 10, 10));   // row 1 from byte 10
    EXPECT_EQ(qxtest::ReadTiff(scope.path("s10.tif")).width, 80u);
}

TEST(TiffWriter, ResultCodes) {
    DebugScope scope("tiff-codes", 1);
    const uint8_t px[16] = {};
    const std::string out = scope.path("x.tif");
    EXPECT_EQ(SaveTiffFile(nullptr, 4, 4, 4, 8, 1, 300, 300, out.c_str()), ERR_BADVALUE);
    EXPECT_EQ(SaveTiffFile(px, 0, 4, 4, 8, 1, 300, 300, out.c_str()), ERR_BADVALUE);
    EXPECT_EQ(SaveTiffFile(px, 4, 4, 0, 8, 1, 300, 300, out.c_str()), ERR_BADVALUE);
    EXPECT_EQ(SaveTiffFile(px, 4, 4, 4, 8, 2, 300, 300, out.c_str()), ERR_NOTSUPPORT);
    EXPECT_EQ(SaveTiffFile(px, 4, 4, 4, 16, 1, 300, 300, out.c_str()), ERR_NOTSUPPORT);
    EXPECT_EQ(SaveTiffByMode(px, 4, 4, 4, 8, 300, out.c_str()), ERR_BADVALUE);
    EXPECT_FALSE(scope.exists("x.tif"));
    EXPECT_EQ(SaveTiffByMode(px, 4, 4, 4, 2, 150, out.c_str()), 0);
    EXPECT_FLOAT_EQ(qxtest::ReadTiff(out).yres, 150);
    EXPECT_EQ(SaveTiffBufferByMode(px, 4, 4, 4, 1, 150, out.c_str()), 0);
    EXPECT_EQ(qxtest::ReadTiff(out).bitsPerSample, 1);
    // A file that cannot be created is logged, and still 0.
    const std::string bad = scope.path("no/such/dir.tif");
    EXPECT_EQ(SaveTiffFile(px, 4, 4, 4, 8, 1, 300, 300, bad.c_str()), 0);
    EXPECT_NE(scope.log().find("[tiff:"), std::string::npos);
    EXPECT_NE(scope.log().find("] Save tiff file \"" + bad + "\" failed.\n"), std::string::npos);
    EXPECT_EQ(IsBigEndianHost(), 0);
}

TEST(DebugDumps, LevelRules) {
    const uint8_t px[64] = {};
    const struct {
        const char *what;
        uint32_t debugLevel;
        int32_t level;
        bool image;
        bool raw;
    } cases[] = {
        {"level 1 of verbosity 1", kDumps | 1, 1, true, true},
        {"level 2 of verbosity 1", kDumps | 1, 2, false, false},
        {"bit 16 counts for raw dumps only", kDumps | 0x10001, 2, false, true},
        {"images off", 0x7, 1, false, false},
        {"debug off", 0, 0, false, false},
    };
    for (const auto &c : cases) {
        DebugScope scope("dump-levels", c.debugLevel);
        DebugSaveImage(c.level, px, 8, 8, 8, 2, 300, 300, "img.tif");
        DebugSaveRaw(c.level, px, sizeof px, "raw.jpg");
        EXPECT_EQ(scope.exists("img.tif"), c.image) << c.what;
        EXPECT_EQ(scope.exists("raw.jpg"), c.raw) << c.what;
        if (c.raw) EXPECT_EQ(scope.log("raw.jpg").size(), sizeof px);
    }
}

TEST(DebugDumps, WhatIsNeverDumped) {
    DebugScope scope("dump-never", kDumps | 9);
    const uint8_t px[64] = {};
    DebugSaveImage(1, px, 4, 4, 16, 8, 300, 300, "rgba.tif");   // 32-bit modes are not dumped
    DebugSaveImage(1, nullptr, 4, 4, 4, 2, 300, 300, "null.tif");
    DebugSaveImage(1, px, 0, 4, 4, 2, 300, 300, "narrow.tif");
    DebugSaveImage(1, px, 4, 4, 0, 2, 300, 300, "stride.tif");
    DebugSaveImage(1, px, 4, 4, 4, 2, 300, 300, "");
    DebugSaveRaw(1, px, 0, "empty.jpg");
    DebugSaveRaw(1, nullptr, 4, "null.jpg");
    EXPECT_TRUE(std::filesystem::is_empty(scope.dir()));
}

TEST(DebugDumps, RowPointersAndCurrentDirectory) {
    DebugScope scope("dump-rows", kDumps | 1);
    const auto pixels = Pattern(6 * 3);
    const uint8_t *rows[3] = {pixels.data(), pixels.data() + 6, pixels.data() + 12};
    DebugSaveImageRows(0x10001, rows, 6, 3, 6, 2, 300, 300, "rows.tif");   // only the low 16 bits count
    DebugSaveImage(1, pixels.data(), 6, 3, 6, 2, 300, 300, "whole.tif");
    ASSERT_TRUE(scope.exists("rows.tif"));
    EXPECT_EQ(scope.log("rows.tif"), scope.log("whole.tif"));

    // An empty DebugPath dumps into the current directory.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(scope.dir().c_str()), 0);
    SetDebugLevelAndPath(static_cast<int32_t>(kDumps | 1), "");
    DebugSaveImage(1, pixels.data(), 6, 3, 6, 2, 300, 300, "cwd.tif");
    DebugSaveRaw(1, pixels.data(), 4, "cwd.raw");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_TRUE(scope.exists("cwd.tif"));
    EXPECT_TRUE(scope.exists("cwd.raw"));
}

TEST(DebugDumps, PageCounterInNames) {
    const struct {
        const char *pattern;
        unsigned page;
        const char *name;
    } cases[] = {
        {"QXF_XXXX_pSrc.tif", 12345, "QXF_2345_pSrc.tif"},
        {"QXCDC_XXXX_pSrc.tif", 7, "QXCDC_0007_pSrc.tif"},
        {"QXJpegEN_XXXX_pDes.jpg", 10000, "QXJpegEN_0000_pDes.jpg"},
        {"AdvColorDrop_in.tif", 3, "AdvColorDrop_in.tif"},
    };
    for (const auto &c : cases) {
        char name[64];
        qxDumpName(name, sizeof name, c.pattern, c.page);
        EXPECT_STREQ(name, c.name);
    }
    char small[6];
    qxDumpName(small, sizeof small, "QXF_XXXX_pSrc.tif", 1);   // cut, never overrun
    EXPECT_STREQ(small, "QXF_X");
}
