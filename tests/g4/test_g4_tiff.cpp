// SaveG4TiffBuffer: the 168-byte header byte for byte, the width rule, the
// 24-bit variant, the refusals, and the file written beside the buffer.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "g4_pages.h"

using namespace g4test;
namespace fs = std::filesystem;

namespace {

// Stream extraction skips runs of blanks, so the double and leading spaces in the byte lists below
// carry no meaning: "A8 00" gives {168, 0}. Text that does not start with a hex number makes
// std::stoul throw, which fails the calling test.
std::vector<uint8_t> Hex(const char *text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

struct Wrapped {
    int32_t rc;
    std::vector<uint8_t> out;
};

// The output has exactly the size of header plus data and is filled with 0xCD beforehand, so a
// byte the call leaves unwritten differs from the expected zero. Both resolutions are 200, the C8
// in the expected header.
Wrapped Wrap(const std::vector<uint8_t> &data, int32_t w, int32_t h, int32_t bpl, int16_t bits = 1,
             int16_t samples = 1, const char *file = nullptr) {
    Wrapped r;
    r.out.assign(G4_TIFF_HEADER_BYTES + data.size(), 0xCD);
    r.rc = SaveG4TiffBuffer(data.data(), w, h, bpl, bits, samples, 200, 200, file, r.out.data(),
                            static_cast<uint32_t>(data.size()));
    return r;
}

// The top byte is widened before the shift because a value of 0x80 or more, moved up by 24 bits,
// does not fit a signed int. The caller guarantees that at + 3 lies inside the vector.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

TEST(G4Tiff, HeaderOfA800By500Page) {
    if (IsBigEndianHost()) GTEST_SKIP() << "the expected bytes are those of a little-endian host";
    // 777 is 0x0309, the strip length expected in the header, and 168 + 777 gives the 945 bytes
    // checked below. Stepping by 7 repeats only after 256 bytes, so a strip copied from a shifted
    // position does not compare equal.
    std::vector<uint8_t> data(777);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::string dir = qxtest::ScratchDir("g4-tiff");
    const std::string file = dir + "/page.tif";
    const Wrapped r = Wrap(data, 800, 500, 100, 1, 1, file.c_str());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.out.size(), 945u);
    // The offsets follow from the layout: 8 header bytes, a 2-byte count, 11 entries of 12 bytes
    // and a 4-byte link end at 146 (0x92), where the first resolution stands. The second is at 154
    // (0x9A), six bytes for sample depths start at 162, and the strip begins at 168 (0xA8).
    const auto expected = Hex(
        "49 49 2A 00 08 00 00 00 0B 00 FE 00  04 00 01 00 00 00 00 00 00 00 00 01"
        " 04 00 01 00 00 00 20 03 00 00 01 01  04 00 01 00 00 00 F4 01 00 00 02 01"
        " 03 00 01 00 00 00 01 00 00 00 03 01  03 00 01 00 00 00 04 00 00 00 06 01"
        " 03 00 01 00 00 00 00 00 00 00 11 01  04 00 01 00 00 00 A8 00 00 00 15 01"
        " 03 00 01 00 00 00 01 00 00 00 17 01  04 00 01 00 00 00 09 03 00 00 1A 01"
        " 05 00 01 00 00 00 92 00 00 00 1B 01  05 00 01 00 00 00 9A 00 00 00 00 00"
        " 00 00 C8 00 00 00 01 00 00 00 C8 00  00 00 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.begin() + 168), expected);
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 168, r.out.end()), data);
    const std::string written = qxtest::ReadFile(file);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), r.out);
}

// A stride too short for the width gives the width the rows hold; the strip
// is the same either way.
TEST(G4Tiff, WidthRule) {
    const std::vector<uint8_t> data(50, 0x11);
    struct Case {
        int32_t bpl;
        int16_t bits;
        uint32_t width;
    };
    // The width is the smaller of 800 and bpl * 8 / bits, rounded down: 90 bytes hold 720 pixels
    // of 1 bit, 2000 bytes hold 666 of 24 bits, and 120 bytes would hold 960 but stay at 800.
    const Case cases[] = {{90, 1, 720}, {100, 1, 800}, {120, 1, 800}, {2000, 24, 666}, {2400, 24, 800}};
    for (const auto &c : cases) {
        const Wrapped r = Wrap(data, 800, 500, c.bpl, c.bits, c.bits == 24 ? 3 : 1);
        ASSERT_EQ(r.rc, 0);
        // Entry n has its value at 10 + 12n + 8. The width is entry 1, hence 30, and the strip
        // byte count is entry 8, hence 114.
        EXPECT_EQ(Le32(r.out, 30), c.width) << c.bpl;
        EXPECT_EQ(Le32(r.out, 114), 50u);
        EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 168, r.out.end()), data);
    }
}

TEST(G4Tiff, DepthVariants) {
    if (IsBigEndianHost()) GTEST_SKIP() << "the expected bytes are those of a little-endian host";
    const std::vector<uint8_t> data(10, 0x22);
    const Wrapped rgb = Wrap(data, 800, 500, 2400, 24, 3);
    ASSERT_EQ(rgb.rc, 0);
    // Three 16-bit depths need 6 bytes and do not fit an entry's 4-byte value field, so the entry
    // holds the offset 0xA2 (162) instead. The single depth of the gray page below fits inline at
    // 54 and leaves those six bytes zero.
    EXPECT_EQ(std::vector<uint8_t>(rgb.out.begin() + 46, rgb.out.begin() + 58),
              Hex("02 01 03 00 03 00 00 00 A2 00 00 00"));
    EXPECT_EQ(std::vector<uint8_t>(rgb.out.begin() + 162, rgb.out.begin() + 168), Hex("08 00 08 00 08 00"));
    EXPECT_EQ(rgb.out[78], 2);   // RGB
    EXPECT_EQ(rgb.out[66], 4);   // Compression stays 4

    const Wrapped gray = Wrap(data, 800, 500, 800, 8, 1);
    ASSERT_EQ(gray.rc, 0);
    EXPECT_EQ(gray.out[54], 8);
    EXPECT_EQ(gray.out[78], 0);
    EXPECT_EQ(std::vector<uint8_t>(gray.out.begin() + 162, gray.out.begin() + 168), std::vector<uint8_t>(6, 0));

    // Depth and sample count are not tested against each other.
    EXPECT_EQ(Wrap(data, 800, 500, 2400, 24, 1).rc, 0);
    EXPECT_EQ(Wrap(data, 800, 500, 100, 1, 3).rc, 0);

    // No data: the header alone, with a strip of 0 bytes.
    std::vector<uint8_t> header(168, 0xCD);
    // The data pointer stays valid here because null is refused even when there is nothing to
    // copy. The buffer has no room beyond the header.
    ASSERT_EQ(SaveG4TiffBuffer(data.data(), 800, 500, 100, 1, 1, 200, 200, nullptr, header.data(), 0), 0);
    EXPECT_EQ(Le32(header, 114), 0u);
    EXPECT_EQ(Le32(header, 30), 800u);
}

TEST(G4Tiff, RefusalsTouchNothing) {
    const std::string dir = qxtest::ScratchDir("g4-tiff-refused");
    const std::string file = dir + "/refused.tif";
    const std::vector<uint8_t> data(10, 0x33);
    struct Case {
        const char *name;
        bool nullData;
        int32_t w, h, bpl;
        int16_t bits, samples;
        int32_t rc;
    };
    const Case cases[] = {
        {"2 samples", false, 8, 8, 1, 1, 2, ERR_NOTSUPPORT},
        {"0 samples", false, 8, 8, 1, 1, 0, ERR_NOTSUPPORT},
        {"0 bits", false, 8, 8, 1, 0, 1, ERR_NOTSUPPORT},
        {"4 bits", false, 8, 8, 1, 4, 1, ERR_NOTSUPPORT},
        {"16 bits", false, 8, 8, 1, 16, 1, ERR_NOTSUPPORT},
        {"32 bits", false, 8, 8, 1, 32, 1, ERR_NOTSUPPORT},
        {"null data", true, 8, 8, 1, 1, 1, ERR_BADVALUE},
        {"width 0", false, 0, 8, 1, 1, 1, ERR_BADVALUE},
        {"height 0", false, 8, 0, 1, 1, 1, ERR_BADVALUE},
        {"bytes per line 0", false, 8, 8, 0, 1, 1, ERR_BADVALUE},
        {"null data before 2 samples", true, 8, 8, 1, 1, 2, ERR_BADVALUE},
    };
    for (const auto &c : cases) {
        // 178 is the 168-byte header plus the 10 data bytes. The last table row is wrong in two
        // ways and expects ERR_BADVALUE, which fixes the order: the null check comes before the
        // sample count check.
        std::vector<uint8_t> out(178, 0xCD);
        EXPECT_EQ(SaveG4TiffBuffer(c.nullData ? nullptr : data.data(), c.w, c.h, c.bpl, c.bits, c.samples, 200, 200,
                                   file.c_str(), out.data(), 10),
                  c.rc)
            << c.name;
        EXPECT_EQ(out, std::vector<uint8_t>(178, 0xCD)) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
    }
    EXPECT_EQ(SaveG4TiffBuffer(data.data(), 8, 8, 1, 1, 1, 200, 200, file.c_str(), nullptr, 10), ERR_BADVALUE);
    EXPECT_FALSE(fs::exists(file));
}

// An existing file is replaced; a file that cannot be opened is logged, and
// the buffer is complete all the same.
TEST(G4Tiff, FileBesideTheBuffer) {
    const std::string dir = qxtest::ScratchDir("g4-tiff-file");
    const std::string file = dir + "/out.tif";
    {
        // The old file is longer than the 188 bytes written over it, so a file that was not
        // truncated would show a tail of x. The inner scope closes the stream, which puts the old
        // content on disk before the call.
        std::ofstream old(file, std::ios::binary);
        old << std::string(5000, 'x');
    }
    const std::vector<uint8_t> data(20, 0x44);
    const Wrapped r = Wrap(data, 80, 5, 10, 1, 1, file.c_str());
    ASSERT_EQ(r.rc, 0);
    const std::string written = qxtest::ReadFile(file);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), r.out);

    // Logging is on just for the failing call and goes off again straight after it, so that later
    // tests do not write into this directory.
    SetDebugLevelAndPath(1, dir.c_str());
    const std::string missing = dir + "/no-such-dir/out.tif";
    const Wrapped failed = Wrap(data, 80, 5, 10, 1, 1, missing.c_str());
    SetDebugLevelAndPath(0, "");
    EXPECT_EQ(failed.rc, 0);
    EXPECT_EQ(failed.out, r.out);
    const std::string log = qxtest::ReadFile(dir + "/DebugLog.Log");
    EXPECT_NE(log.find("[BPstatistics:"), std::string::npos);
    EXPECT_NE(log.find("] Save tiff file \"" + missing + "\" failed.\n"), std::string::npos) << log;
}
