// SaveBWToG4Tiff: the worked pages byte for byte, the size bytes of NIDATA,
// the output block that replaces the caller's, the refusals that leave
// everything as it was, and the logs and dumps of a debug run.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/QXBlock.h"
#include "g4_pages.h"

using namespace g4test;
namespace fs = std::filesystem;

namespace {

// The header the wrapper puts in front of `stream` for a page.
std::vector<uint8_t> HeaderFor(const std::vector<uint8_t> &stream, int w, int h, int stride, int dpi) {
    std::vector<uint8_t> out(G4_TIFF_HEADER_BYTES + stream.size());
    EXPECT_EQ(SaveG4TiffBuffer(stream.data(), w, h, stride, 1, 1, dpi, dpi, nullptr, out.data(),
                               static_cast<uint32_t>(stream.size())),
              0);
    out.resize(G4_TIFF_HEADER_BYTES);
    return out;
}

// Debug settings for one test, put back to "off" afterwards.
class G4Debug : public ::testing::Test {
protected:
    void TearDown() override { SetDebugLevelAndPath(0, ""); }
};

}  // namespace

TEST(G4Entry, WorkedPages) {
    struct Case {
        int w, h;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {8, 4, {0xF0, 0x01, 0x00, 0x10}},   // four V0 and EOFB, 28 bits
        {8, 8, {0xFF, 0x00, 0x10, 0x01}},
        {12, 8, {0xFF, 0x00, 0x10, 0x01}},   // no gap after every row of 12
        {4, 8, {0xFF, 0x00, 0x10, 0x01}},    // every row read, the last ones too
    };
    for (const auto &c : cases) {
        const Page page = WhitePage(c.w, c.h);
        const Encoded bare = Encode(page, 2);
        EXPECT_EQ(bare.rc, 0);
        EXPECT_EQ(bare.out, c.stream) << c.w << "x" << c.h;
        EXPECT_EQ(bare.sizeBytes, 4u) << c.w << "x" << c.h;

        const Encoded tiff = Encode(page, 1);
        EXPECT_EQ(tiff.rc, 0);
        ASSERT_EQ(tiff.sizeBytes, 172u) << c.w << "x" << c.h;
        EXPECT_EQ(std::vector<uint8_t>(tiff.out.begin(), tiff.out.begin() + 168),
                  HeaderFor(c.stream, c.w, c.h, page.stride, 300));
        EXPECT_EQ(std::vector<uint8_t>(tiff.out.begin() + 168, tiff.out.end()), c.stream) << c.w << "x" << c.h;
    }
}

// Refused calls change neither NIDATA nor the caller's block, and read no
// source byte when the page is out of range (the source here is 16 bytes).
TEST(G4Entry, RefusalsLeaveEverythingAsItWas) {
    struct Case {
        const char *name;
        int32_t w, h;
        int64_t stride;
        uint8_t compression;
        int32_t rc;
    };
    const Case cases[] = {
        {"compression 0", 8, 4, 1, 0, ERR_NOTSUPPORT},
        {"compression 3", 8, 4, 1, 3, ERR_NOTSUPPORT},
        {"width 0", 0, 4, 1, 2, ERR_BADVALUE},
        {"negative width", -8, 4, 1, 2, ERR_BADVALUE},
        {"height 0", 8, 0, 1, 2, ERR_BADVALUE},
        {"stride 0", 8, 4, 0, 2, ERR_BADVALUE},
        {"stride below the row", 17, 4, 2, 1, ERR_BADVALUE},
        {"stride beyond 32 bits", 8, 1, int64_t{1} << 32, 2, ERR_BADVALUE},
        {"2^30 pixels", 32768, 32768, 4096, 2, ERR_BADVALUE},
        {"2^30 pixels in one row", 1 << 30, 1, 1 << 27, 2, ERR_BADVALUE},
    };
    for (const auto &c : cases) {
        auto *block = static_cast<unsigned char *>(AllocateMemory(nullptr, 16, 0));
        memset(block, 0x5A, 16);
        unsigned char *out = block;
        NIDATA ni{};
        ni.OutImage.BW.Compression = c.compression;
        ni.OutImage.BW.G4SizeHighByte = 0xAB;
        ni.OutImage.BW.G4SizeMedianByte = 0xCD;
        ni.OutImage.BW.G4SizeLowByte = 0xEF;
        const NIDATA before = ni;
        EXPECT_EQ(SaveBWToG4Tiff(block, &c.w, &c.h, c.stride, 300, 300, &ni, &out), c.rc) << c.name;
        EXPECT_EQ(memcmp(&ni, &before, sizeof ni), 0) << c.name;
        EXPECT_EQ(out, block) << c.name;
        EXPECT_EQ(block[15], 0x5A) << c.name;
        FreeMemory(block);
    }

    // Null pointers.
    unsigned char src[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    unsigned char *out = nullptr;
    NIDATA ni{};
    ni.OutImage.BW.Compression = 2;
    const int32_t w = 8, h = 4;
    EXPECT_EQ(SaveBWToG4Tiff(nullptr, &w, &h, 1, 300, 300, &ni, &out), ERR_BADVALUE);
    EXPECT_EQ(SaveBWToG4Tiff(src, nullptr, &h, 1, 300, 300, &ni, &out), ERR_BADVALUE);
    EXPECT_EQ(SaveBWToG4Tiff(src, &w, nullptr, 1, 300, 300, &ni, &out), ERR_BADVALUE);
    EXPECT_EQ(SaveBWToG4Tiff(src, &w, &h, 1, 300, 300, nullptr, &out), ERR_BADVALUE);
    EXPECT_EQ(SaveBWToG4Tiff(src, &w, &h, 1, 300, 300, &ni, nullptr), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
}

// The output pointer may be null or hold a block other than the source; the
// old block is released either way (the leak checker of the sanitizer build
// sees one that is not), and the source is left alone.
TEST(G4Entry, ReplacesTheCallersBlock) {
    const Page page = NoisePage(40, 10, 21);
    const Encoded expected = Encode(page, 2);
    for (bool hadBlock : {false, true}) {
        unsigned char *out = hadBlock ? static_cast<unsigned char *>(AllocateMemory(nullptr, 1000, 0)) : nullptr;
        NIDATA ni{};
        ni.OutImage.BW.Compression = 2;
        std::vector<uint8_t> src = page.data;
        EXPECT_EQ(SaveBWToG4Tiff(src.data(), &page.width, &page.height, page.stride, 300, 300, &ni, &out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(out, out + expected.sizeBytes), expected.out);
        EXPECT_EQ(src, page.data);
        FreeMemory(out);
    }
}

// A busy page codes to far more than its own size: pixel-wide stripes under a
// white row take H with runs of 1 for every two pixels, 6 bits a pixel, and a
// white row under them a pass mode for every two. The output is complete,
// and the size bytes keep the low 24 bits of a size of 2^24 or more.
TEST(G4Entry, BusyPageLargerThanTwoTo24Bytes) {
    Page page = WhitePage(6000, 6000);
    for (int y = 1; y < page.height; y += 2) memset(page.row(y), 0x55, static_cast<size_t>(page.stride));
    QXBlock code;
    const uint64_t bits = G4CodePage(page.data.data(), page.width, page.height, page.stride, code);
    const size_t streamBytes = static_cast<size_t>((bits + 7) / 8);
    ASSERT_GT(streamBytes, size_t{1} << 24);

    NIDATA ni{};
    ni.OutImage.BW.Compression = 2;
    unsigned char *out = nullptr;
    ASSERT_EQ(SaveBWToG4Tiff(page.data.data(), &page.width, &page.height, page.stride, 300, 300, &ni, &out), 0);
    const uint32_t sizeBytes = (uint32_t{ni.OutImage.BW.G4SizeHighByte} << 16) |
                               (uint32_t{ni.OutImage.BW.G4SizeMedianByte} << 8) | ni.OutImage.BW.G4SizeLowByte;
    EXPECT_EQ(sizeBytes, streamBytes & 0xFFFFFF);
    EXPECT_EQ(memcmp(out, code.get(), streamBytes), 0);
    FreeMemory(out);
}

TEST_F(G4Debug, LogLines) {
    const std::string dir = qxtest::ScratchDir("g4-log");
    SetDebugLevelAndPath(9, dir.c_str());
    // 8 x 4: a source of 4 bytes, which has no byte 128.
    const Encoded small = Encode(WhitePage(8, 4), 1);
    ASSERT_EQ(small.rc, 0);
    std::string log = qxtest::ReadFile(dir + "/DebugLog.Log");
    const std::string six(6, ' ');
    EXPECT_NE(log.find(six + "->[BPstatistics:"), std::string::npos) << log;
    EXPECT_NE(log.find("] SaveBWToG4Tiff in\n"), std::string::npos);
    EXPECT_NE(log.find("] SrcBWRawData[128]=-1\n" + std::string(26, ' ') + "w=8\n" + std::string(26, ' ') + "h=4\n" +
                       std::string(22, ' ') + "    Xresolution=300\n" + std::string(26, ' ') + "mode=1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("mode=1,BytesPerLine=1\n"), std::string::npos);
    EXPECT_NE(log.find("] G4Size=172\n\tpNi->OutImage.BW.G4SizeHighByte=0\n\tpNi->OutImage.BW.G4SizeMedianByte=0\n"
                       "\tpNi->OutImage.BW.G4SizeLowByte=172\n\tG4SizeWitheHeader=172\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] a1=-1,a2=-1,b1=-1,b2=-1,g4Code=28\n"), std::string::npos);
    size_t inputs = 0;
    for (size_t at = log.find("SrcBWRawData[128]="); at != std::string::npos; at = log.find("SrcBWRawData[128]=", at + 1))
        ++inputs;
    EXPECT_EQ(inputs, 3u);

    // A source of more than 128 bytes logs its byte 128; a bare stream logs
    // its size with and without the header.
    Page page = WhitePage(64, 20);   // 160 bytes
    page.data[128] = 0x5A;
    const Encoded large = Encode(page, 2);
    ASSERT_EQ(large.rc, 0);
    log = qxtest::ReadFile(dir + "/DebugLog.Log");
    EXPECT_NE(log.find("SrcBWRawData[128]=90\n"), std::string::npos);
    EXPECT_NE(log.find("] G4Size=" + std::to_string(large.sizeBytes) + "\n"), std::string::npos);
    EXPECT_NE(log.find("\tG4SizeWitheHeader=" + std::to_string(large.sizeBytes + 168) + "\n"), std::string::npos);
}

// With image dumps on: the page as gray values 255/0 and 0/1, the code bits
// one byte each, the stream as a 1-bit image, and the TIFF-wrapped result,
// all in the debug directory and none in the working directory.
TEST_F(G4Debug, DumpsGoToTheDebugDirectory) {
    const std::string dir = qxtest::ScratchDir("g4-dumps");
    fs::remove(G4_TIFF_DUMP_NAME);
    SetDebugLevelAndPath(QXDBG_IMAGE | 3, dir.c_str());
    const Page page = NoisePage(12, 8, 23);
    const Encoded e = Encode(page, 1, 200);
    ASSERT_EQ(e.rc, 0);
    const std::vector<uint8_t> stream(e.out.begin() + 168, e.out.end());

    const auto gray = qxtest::ReadTiff(dir + "/BP_BinaryImg.tif");
    const auto mapped = qxtest::ReadTiff(dir + "/BP_BinaryImg2.tif");
    const auto codeBits = qxtest::ReadTiff(dir + "/BP_pGrayG4.tif");
    const auto packed = qxtest::ReadTiff(dir + "/BP_pBWG4.tif");
    ASSERT_TRUE(gray.ok && mapped.ok && codeBits.ok && packed.ok);
    EXPECT_EQ(gray.bitsPerSample, 8);
    EXPECT_EQ(gray.xres, 200.0f);
    EXPECT_EQ(packed.bitsPerSample, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool black = IsBlack(page, x, y);
            EXPECT_EQ(gray.rows[y * 12 + x], black ? 0 : 255);
            EXPECT_EQ(mapped.rows[y * 12 + x], black ? 1 : 0);
        }
    for (size_t i = 0; i < 96; ++i) {
        const int bit = i < stream.size() * 8 ? (stream[i / 8] >> (7 - i % 8)) & 1 : 0;
        EXPECT_EQ(codeBits.rows[i], bit) << "code bit " << i;
    }
    std::vector<uint8_t> block(16, 0);
    std::copy_n(stream.begin(), std::min<size_t>(16, stream.size()), block.begin());
    EXPECT_EQ(packed.rows, block);

    const std::string file = qxtest::ReadFile(dir + "/" + G4_TIFF_DUMP_NAME);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), e.out);
    EXPECT_FALSE(fs::exists(G4_TIFF_DUMP_NAME));
}

TEST_F(G4Debug, NoFilesWithDumpsOff) {
    const std::string dir = qxtest::ScratchDir("g4-nodumps");
    fs::remove(G4_TIFF_DUMP_NAME);
    for (int32_t level : {0, 9}) {
        SetDebugLevelAndPath(level, dir.c_str());
        ASSERT_EQ(Encode(NoisePage(30, 6, 24), 1).rc, 0);
    }
    for (const auto &entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "DebugLog.Log");
    EXPECT_FALSE(fs::exists(G4_TIFF_DUMP_NAME));
}
