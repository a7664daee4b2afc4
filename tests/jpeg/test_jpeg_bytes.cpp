// The stream format's byte helpers on byte strings: the writers high and
// low byte first, the two bit copies, the byte-order switch's choice, and
// the marker search over fill bytes and over a stream that ends first.
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg_test.h"

namespace {

TEST(JpegBytes, WritersPutTheirByteOrder) {
    uint8_t b[8];
    // Starting at 1 leaves a zero guard byte at each end: 2 + 4 bytes fill b[1] to b[6], p ends at
    // 7, and a write outside that range shows in the comparison.
    int32_t p = 1;
    std::memset(b, 0, sizeof b);
    jpgPutU16LE(0xA1B2, b, &p);
    jpgPutU32LE(0xC1D2E3F4u, b, &p);
    EXPECT_EQ(p, 7);
    const uint8_t le[8] = {0, 0xB2, 0xA1, 0xF4, 0xE3, 0xD2, 0xC1, 0};
    EXPECT_EQ(std::memcmp(b, le, 8), 0);
    // The switch keeps the high-byte-first writers and the swapped copy.
    EXPECT_EQ(jpgByteOrderSwitch(), 0);
    const JPGByteOrder &o = jpgByteOrder();
    EXPECT_EQ(o.PutU16, &jpgPutU16BE);
    EXPECT_EQ(o.PutU32, &jpgPutU32BE);
    EXPECT_EQ(o.GetBits32, &jpgGetBits32Swapped);
    p = 0;
    o.PutU16(0xA1B2, b, &p);
    o.PutU32(0xC1D2E3F4u, b, &p);
    const uint8_t be[6] = {0xA1, 0xB2, 0xC1, 0xD2, 0xE3, 0xF4};
    EXPECT_EQ(std::memcmp(b, be, 6), 0);
    uint8_t two[2] = {0, 0};
    // 0x12345 is cut to 0x2345, so the call returns the high byte 0x23 and the low byte 0x45 lands
    // in two[1].
    EXPECT_EQ(jpgPutU16BEToBytes(0x12345, two), 0x23);   // the low 16 bits
    EXPECT_EQ(two[1], 0x45);
}

TEST(JpegBytes, BitCopiesInStreamAndSwappedOrder) {
    // Five bytes are needed because 32 bits taken from a non-zero bit offset reach into the fifth.
    // At offset 7, the last bit of 0x12 (0) and the top seven of 0x34 (0011010) give 0x1A.
    const uint8_t in[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    struct Case {
        int32_t bit;
        uint8_t stream[4];
    } cases[] = {
        {0, {0x12, 0x34, 0x56, 0x78}},
        {4, {0x23, 0x45, 0x67, 0x89}},
        {7, {0x1A, 0x2B, 0x3C, 0x4D}},
    };
    for (const Case &c : cases) {
        uint8_t a[4], s[4];
        jpgGetBits32(a, in, c.bit);
        jpgGetBits32Swapped(s, in, c.bit);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a[i], c.stream[i]) << c.bit << " " << i;
            // The swapped copy holds the same four bytes in reverse, so its last byte is the first
            // of the stream.
            EXPECT_EQ(s[3 - i], c.stream[i]) << c.bit << " " << i;
        }
    }
}

TEST(JpegBytes, MarkerSearchOverFillBytesAndShortStreams) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t start;
        int32_t skip, read;        // jpgSkipToMarker, jpgReadMarker
        // posAfter is the index just past the marker code, before any length field: with 0xE0 at
        // index 4 it is 5, and the bytes 0x00 0x10 there give length 16.
        uint32_t posAfter, length; // after a found marker
    } cases[] = {
        {"fill bytes before APP0", {0x00, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x10, 0x00}, 0, 0xE0, 0xE0, 5, 16},
        {"SOI has no length", {0xFF, 0xD8}, 0, 0xD8, 0xD8, 2, 0},
        {"search from the middle", {0xFF, 0xD8, 0x12, 0xFF, 0xDB, 0x00, 0x43, 0x00}, 2, 0xDB, 0xDB, 5, 67},
        {"ends in FF", {0x12, 0x34, 0xFF}, 0, -1, -1, 0, 0},
        {"ends in fill bytes", {0xFF, 0xFF, 0xFF}, 0, -1, -1, 0, 0},
        {"no marker at all", {0x00, 0x01, 0x02}, 0, -1, -1, 0, 0},
        {"marker without its length", {0xFF, 0xC4, 0x00}, 0, 0xC4, -1, 2, 0},
    };
    for (const Case &c : cases) {
        // The 99 makes an expected length of 0 prove that jpgReadMarker stored it, for SOI and for
        // failed reads too.
        uint32_t pos = c.start, len = 99;
        const auto n = static_cast<uint32_t>(c.bytes.size());
        EXPECT_EQ(jpgSkipToMarker(c.bytes.data(), &pos, n), c.skip) << c.what;
        if (c.skip >= 0) {
            EXPECT_EQ(pos, c.posAfter) << c.what;
        } else {
            // A failed search must leave the position where it began.
            EXPECT_EQ(pos, c.start) << c.what;
        }
        // The search above may have moved pos, so the second call needs the start again.
        pos = c.start;
        EXPECT_EQ(jpgReadMarker(c.bytes.data(), &pos, &len, n), c.read) << c.what;
        EXPECT_EQ(len, c.length) << c.what;
    }
    uint32_t pos = 0;
    EXPECT_EQ(jpgSkipToMarker(nullptr, &pos, 4), -1);
    const uint8_t soi[2] = {0xFF, 0xD8};
    EXPECT_EQ(jpgSkipToMarker(soi, nullptr, 2), -1);
    // The bytes do begin with a marker, so only the size of 0 can cause this refusal.
    EXPECT_EQ(jpgSkipToMarker(soi, &pos, 0), -1);
}

}  // namespace
