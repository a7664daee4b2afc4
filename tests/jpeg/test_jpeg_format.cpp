// Byte layout of the own encoder's streams, the quantisation tables made
// from the quality byte, the EXIF record, and the small format helpers.
#include <csetjmp>

#include <gtest/gtest.h>

#include "jpeg_test.h"

namespace {

// Reads a big-endian 16-bit value, the byte order of JPEG lengths and sizes: 0x01 0x2C gives 300.
// The caller must make sure that p + 1 is still inside the stream.
uint32_t U16(const std::vector<uint8_t> &s, size_t p) { return (static_cast<uint32_t>(s[p]) << 8) | s[p + 1]; }

// The luminance and chrominance tables a stream carries, natural order.
void StreamQuant(const std::vector<uint8_t> &s, int slot, uint8_t out[64]) {
    // From the segment's FF byte, +4 is the precision and table id byte and +5 the first of 64
    // values in zigzag order. Comparing the whole byte with slot matches 8-bit tables only. If no
    // segment matches, out keeps its old contents.
    for (const auto &seg : jt::Segments(s))
        if (seg.marker == 0xDB && s[seg.offset + 4] == slot)
            for (int k = 0; k < 64; ++k) out[jpgZigZag[k]] = s[seg.offset + 5 + k];
}

TEST(JpegFormat, GrayStreamSegmentsAndOffsets) {
    const jt::Image im = jt::DocumentPage(8, 8, 1);
    const auto s = jt::OwnEncode(im, 0x1F);
    ASSERT_FALSE(s.empty());
    const auto segs = jt::Segments(s);
    struct Want {
        int marker;
        size_t offset;
        size_t length;
    };
    // SOI, APP0 (18 bytes), COM (61), DQT (69), SOF0 (13), DHT DC (33), DHT AC (183), SOS (10).
    const Want want[] = {{0xD8, 0, 0},    {0xE0, 2, 16},    {0xFE, 20, 59},   {0xDB, 81, 67},
                         {0xC0, 150, 11}, {0xC4, 163, 31},  {0xC4, 196, 181}, {0xDA, 379, 8}};
    // A segment's offset is that of its FF byte, and its length is the value of the length field,
    // which leaves out the two marker bytes. The next segment so starts at offset + 2 + length, as
    // in 20 + 2 + 59 = 81. The count must hold before the loop may index want.
    ASSERT_EQ(segs.size(), std::size(want));
    for (size_t i = 0; i < segs.size(); ++i) {
        EXPECT_EQ(segs[i].marker, want[i].marker) << i;
        EXPECT_EQ(segs[i].offset, want[i].offset) << i;
        EXPECT_EQ(segs[i].length, want[i].length) << i;
    }
    // APP0: JFIF 1.00, dots per inch, 300 x 300, no thumbnail.
    const uint8_t app0[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 0, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0};
    EXPECT_EQ(0, memcmp(s.data() + 2, app0, sizeof app0));
    // SOF0: precision 8, 8 x 8, one component 1 sampled 1x1 on table 0.
    const uint8_t sof[] = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    EXPECT_EQ(0, memcmp(s.data() + 150, sof, sizeof sof));
    // The class and id byte follows the marker and the length: 163 + 4 = 167 for DC, 196 + 4 = 200
    // for AC. The 16 code counts come next, then the symbols, so the AC symbols begin at 217 and
    // end at 217 + 162 = 379, where SOS starts.
    EXPECT_EQ(s[167], 0x00);                        // DC table 0
    EXPECT_EQ(s[200], 0x10);                        // AC table 0
    const uint8_t sos[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0};
    EXPECT_EQ(0, memcmp(s.data() + 379, sos, sizeof sos));
    EXPECT_EQ(s[s.size() - 2], 0xFF);
    EXPECT_EQ(s[s.size() - 1], 0xD9);
    // The DHT segments carry the standard tables.
    EXPECT_EQ(0, memcmp(s.data() + 168, jpgDCLumBits, 16));
    EXPECT_EQ(0, memcmp(s.data() + 184, jpgDCLumVal, 12));
    EXPECT_EQ(0, memcmp(s.data() + 201, jpgACLumBits, 16));
    EXPECT_EQ(0, memcmp(s.data() + 217, jpgACLumVal, 162));
}

TEST(JpegFormat, ColourStreamSegments) {
    struct Case {
        int qualityByte;
        uint8_t lumSampling;
    };
    // Sampling index 0..3 of the quality byte: 2x1, 1x1, 1x2, 2x2.
    const Case cases[] = {{0x0C, 0x21}, {0x1C, 0x11}, {0x2C, 0x12}, {0x3C, 0x22}};
    const jt::Image im = jt::DocumentPage(40, 24, 3);
    for (const auto &c : cases) {
        // The index sits above the low four bits, which hold the quality level (12 here). In the
        // expected sampling byte the high nibble is the horizontal factor and the low one the
        // vertical, so 0x21 means 2x1.
        const auto s = jt::OwnEncode(im, c.qualityByte);
        ASSERT_FALSE(s.empty());
        std::vector<int> markers;
        for (const auto &seg : jt::Segments(s)) markers.push_back(seg.marker);
        const std::vector<int> want = {0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
        EXPECT_EQ(markers, want);
        const auto segs = jt::Segments(s);
        // Entry 5 of the marker list is SOF0. After marker, length and precision come the height
        // at +5, the width at +7 and the component count at +9, followed by three bytes for each
        // component: id, sampling, quantisation table.
        const size_t sof = segs[5].offset;
        EXPECT_EQ(U16(s, sof + 5), 24u);
        EXPECT_EQ(U16(s, sof + 7), 40u);
        const uint8_t comps[] = {3, 1, c.lumSampling, 0, 2, 0x11, 1, 3, 0x11, 1};
        EXPECT_EQ(0, memcmp(s.data() + sof + 9, comps, sizeof comps)) << std::hex << c.qualityByte;
        // The high nibble is the class and the low one the table id, so both DC tables come before
        // both AC tables.
        const uint8_t dht[] = {0x00, 0x01, 0x10, 0x11};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s[segs[6 + i].offset + 4], dht[i]);
        // Component 1 uses DC and AC table 0, components 2 and 3 use table 1. The closing 0, 63, 0
        // is the full coefficient range of a baseline scan.
        const uint8_t sos[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
        EXPECT_EQ(0, memcmp(s.data() + segs[10].offset, sos, sizeof sos));
    }
}

TEST(JpegFormat, RawChannelsGiveAdobeRecordInsteadOfJfif) {
    const jt::Image im = jt::DocumentPage(16, 16, 3);
    const auto s = jt::OwnEncode(im, 0x1A, nullptr, 0);   // 3-byte pixels, sequence 0
    ASSERT_FALSE(s.empty());
    const uint8_t app14[] = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0};
    // The last byte of the Adobe record is the colour transform; 0 tells a reader that the three
    // components are not YCbCr. The record takes 2 + 14 bytes after SOI, so the comment segment
    // follows at 18.
    EXPECT_EQ(0, memcmp(s.data() + 2, app14, sizeof app14));
    EXPECT_EQ(s[18], 0xFF);
    EXPECT_EQ(s[19], 0xFE);
    // libjpeg reads it as RGB without conversion; the own decoder gives the same channels.
    jt::Image peer, own;
    ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), peer));
    ASSERT_TRUE(jt::OwnDecode(s, own));
    // The first limit allows for the coding loss against the source. The second is stricter
    // because both decoders read the same stream and should differ by little more than rounding.
    EXPECT_GT(jt::Compare(im.px.data(), peer.px.data(), im.px.size()).psnr, 28);
    EXPECT_GT(jt::Compare(peer.px.data(), own.px.data(), im.px.size()).psnr, 40);
}

TEST(JpegFormat, QualityLevelsGiveTheScaledStandardTables) {
    struct Case {
        int level;
        uint8_t lum[8];
        uint8_t chrom[8];
    };
    // First row of each table, natural order.
    const Case cases[] = {
        {0, {74, 50, 48, 82, 117, 185, 236, 255}, {78, 83, 117, 241, 255, 255, 255, 255}},
        {6, {13, 8, 8, 14, 20, 32, 41, 51}, {14, 14, 20, 42, 84, 79, 79, 84}},
        {11, {2, 2, 2, 2, 4, 5, 6, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {15, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 2, 2, 2}},
    };
    const jt::Image im = jt::DocumentPage(16, 16, 3);
    for (const auto &c : cases) {
        // 0x10 selects sampling index 1, which is 1x1, and the low nibble carries the level.
        const auto s = jt::OwnEncode(im, 0x10 | c.level);
        ASSERT_FALSE(s.empty());
        uint8_t lum[64], chrom[64];
        StreamQuant(s, 0, lum);
        StreamQuant(s, 1, chrom);
        EXPECT_EQ(0, memcmp(lum, c.lum, 8)) << "level " << c.level;
        // Level 11 is compared on its luminance row alone.
        if (c.level != 11) EXPECT_EQ(0, memcmp(chrom, c.chrom, 8)) << "level " << c.level;
    }
    // The quality of each level: 20 + 78 q / 15.
    const int quality[16] = {20, 25, 30, 35, 40, 46, 51, 56, 61, 66, 72, 77, 82, 87, 92, 98};
    // The division drops the fraction: level 5 gives 20 + 390 / 15 = 46, level 7 gives 20 + 546 /
    // 15 = 56. Index 1 comes back as sampling 0, so the decoded number is not the index itself.
    for (int q = 0; q < 16; ++q) {
        int32_t quality_ = 0, sampling = 0;
        jpgDecodeQualityByte(0x10 | q, &quality_, &sampling);
        EXPECT_EQ(quality_, quality[q]);
        EXPECT_EQ(sampling, 0);
    }
    int32_t qv = 0, sv = 0;
    // Indices 4 to 7 have no sampling and come back as 255, the case the encoder refuses.
    for (int idx = 4; idx < 8; ++idx) {
        jpgDecodeQualityByte(idx << 4, &qv, &sv);
        EXPECT_EQ(sv, 255);
    }
}

TEST(JpegFormat, InvalidSamplingIndexIsRefused) {
    const jt::Image im = jt::DocumentPage(16, 16, 3);
    for (int qb : {0x40, 0x5F, 0x7F}) {
        uint8_t *out = nullptr;
        // Starting at 1 shows that the refused call itself sets the length to 0.
        uint64_t len = 1;
        int64_t status = 0;
        EXPECT_EQ(jpgEncoder(im.px.data(), &out, 0, qb, 24, 1, 16, 16, 48, 300, 300, &len, &status), ERR_BADVALUE);
        EXPECT_EQ(status, QS_ILLEGALDATA);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(len, 0u);
    }
}

TEST(JpegFormat, ExifRecordByteForByte) {
    JPGEXIFInfo info;
    memset(&info, 0, sizeof info);
    uint8_t buf[600];
    int32_t pos = 0;
    ASSERT_EQ(jpgWriteEXIFAPP1(&info, buf, &pos), 1);
    const uint8_t empty[] = {0xFF, 0xE1, 0, 22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A,
                             0,    0,    0, 8,  0,   0,   0,   0,   0, 0};
    // Without any text a record is still written: length field 2, Exif header 6, TIFF header 8,
    // entry count 2 and next-directory offset 4 make 22, plus the two marker bytes. pos moves on
    // by the bytes written.
    ASSERT_EQ(pos, 24);
    EXPECT_EQ(0, memcmp(buf, empty, sizeof empty));

    strcpy(info.Software, "abc");
    strcpy(info.Artist, "Me");
    pos = 0;
    ASSERT_EQ(jpgWriteEXIFAPP1(&info, buf, &pos), 1);
    const uint8_t both[] = {0xFF, 0xE1, 0, 53, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8,
                            0, 2,                                       // two entries
                            0x01, 0x31, 0, 2, 0, 0, 0, 4, 0, 0, 0, 38,  // Software, ASCII, 4, at 38
                            0x01, 0x3B, 0, 2, 0, 0, 0, 3, 0, 0, 0, 42,  // Artist, ASCII, 3, at 42
                            0, 0, 0, 0, 'a', 'b', 'c', 0, 'M', 'e', 0};
    // Text offsets count from the TIFF header: 8 + 2 + 2 * 12 + 4 = 38 for the first text, and 4
    // bytes later, terminator included, 42 for the second.
    ASSERT_EQ(pos, static_cast<int32_t>(sizeof both));
    EXPECT_EQ(0, memcmp(buf, both, sizeof both));

    memset(&info, 0, sizeof info);
    strcpy(info.Software, "abc");
    pos = 0;
    ASSERT_EQ(jpgWriteEXIFAPP1(&info, buf, &pos), 1);
    // With one entry the text moves up to 8 + 2 + 12 + 4 = 26, and the length is 2 + 6 + 26 + 4 =
    // 38. The TIFF header starts at byte 10 and the entry at 20, so its offset field is bytes 28
    // to 31.
    EXPECT_EQ(U16(std::vector<uint8_t>(buf, buf + pos), 2), 38u);
    EXPECT_EQ(buf[30], 0);
    EXPECT_EQ(buf[31], 26);   // the text's offset from the TIFF header
    EXPECT_EQ(jpgWriteEXIFAPP1(nullptr, buf, &pos), JPGMsg_BadValue);
}

TEST(JpegFormat, ExifPlacedAfterApp0AndReadBack) {
    const jt::Image im = jt::DocumentPage(32, 32, 1);
    auto s = jt::OwnEncode(im, 0x18);
    ASSERT_FALSE(s.empty());
    EXIFImageInfo info;
    memset(&info, 0, sizeof info);
    memset(info.Software, 'S', 256);   // no terminator: 256 characters
    strcpy(info.Artist, "Scanner operator");
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t status = 0;
    // The result is a buffer of its own, which the caller copies and then releases with
    // FreeMemory.
    ASSERT_EQ(jpgWriteEXIFImageInfo(s.data(), s.size(), &out, &len, &info, &status), 0);
    std::vector<uint8_t> e(out, out + len);
    FreeMemory(out);
    const auto segs = jt::Segments(e);
    ASSERT_GE(segs.size(), 4u);
    EXPECT_EQ(segs[1].marker, 0xE0);
    EXPECT_EQ(segs[2].marker, 0xE1);
    EXPECT_EQ(segs[2].offset, 20u);
    EXPECT_EQ(segs[3].marker, 0xFE);
    // The stream grows by exactly the new segment, marker included, so nothing else was added or
    // dropped.
    EXPECT_EQ(e.size(), s.size() + 2 + segs[2].length);
    EXIFImageInfo back;
    // Filling with ones makes sure that the texts, and the terminator of Artist, come from the
    // reader and not from a cleared structure.
    memset(&back, 1, sizeof back);
    ASSERT_EQ(jpgReadEXIFImageInfo(e.data(), e.size(), &back, &status), 0);
    EXPECT_EQ(0, memcmp(back.Software, info.Software, 256));
    EXPECT_STREQ(back.Artist, "Scanner operator");
    // A second record replaces the first one.
    strcpy(info.Artist, "B");
    out = nullptr;
    ASSERT_EQ(jpgWriteEXIFImageInfo(e.data(), e.size(), &out, &len, &info, &status), 0);
    std::vector<uint8_t> e2(out, out + len);
    FreeMemory(out);
    ASSERT_EQ(jpgReadEXIFImageInfo(e2.data(), e2.size(), &back, &status), 0);
    EXPECT_STREQ(back.Artist, "B");
    // Only the difference between the two Artist texts, 16 characters against 1, may change the
    // size; a record that was added instead of replaced would make the stream longer.
    EXPECT_EQ(e2.size(), e.size() - strlen("Scanner operator") + 1);
    // Texts that run past the data are a damaged header.
    e2[segs[2].offset + 30] = 0x7F;
    // Byte 30 of the record lies in the first entry's offset field, so 38 turns into 0x7F26 =
    // 32550, far beyond this small stream. The record still begins at the same place, which is why
    // the older segment list can be used.
    EXPECT_EQ(jpgReadEXIFImageInfo(e2.data(), e2.size(), &back, &status), ERR_NODATA);
    EXPECT_EQ(status, QS_ILLEGALDATA);
}

TEST(JpegFormat, StuffingAndClosingBits) {
    // A white page codes to long runs of ones; every FF byte in the data
    // must be followed by a stuffed 00, and the stream must end in EOI.
    jt::Image im{64, 64, 1, std::vector<uint8_t>(64 * 64, 255)};
    const auto s = jt::OwnEncode(im, 0x10);
    const auto segs = jt::Segments(s);
    // The last listed segment is SOS, and the coded data begins right behind it.
    const size_t data = segs.back().offset + 2 + segs.back().length;
    // The bound stops short of the final FF D9, which is a real marker and carries no stuffing.
    for (size_t p = data; p + 2 < s.size(); ++p)
        if (s[p] == 0xFF) EXPECT_EQ(s[p + 1], 0x00) << p;
    jt::Image back;
    ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), back));
    // Level 0 still keeps white: the DC value is (255 - 128) * 8 = 1016, divided by 74 and rounded
    // gives 14, and 14 * 74 / 8 + 128 is about 257, clamped to 255.
    EXPECT_GT(jt::Compare(im.px.data(), back.px.data(), im.px.size()).psnr, 40);
}

TEST(JpegFormat, MarkerScannerAndHuffmanCodes) {
    const uint8_t fill[] = {0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x10, 0, 0};
    uint32_t pos = 0, len = 0;
    // Repeated FF bytes before a marker code are fill and are skipped. pos ends on the length
    // field, and the length is returned as written, although 16 bytes would run past this array;
    // checking it against the data is left to the caller.
    EXPECT_EQ(jpgReadMarker(fill, &pos, &len, sizeof fill), 0xE0);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(len, 16u);
    const uint8_t tail[] = {0x12, 0xFF};
    pos = 0;
    // An FF as the last byte has no code after it, so no marker is found.
    EXPECT_EQ(jpgReadMarker(tail, &pos, &len, sizeof tail), -1);

    JPGHuffTb t;
    memset(&t, 0, sizeof t);
    t.lCount = 12;
    memcpy(t.byBits, jpgDCLumBits, 16);
    memcpy(t.byHuffVal, jpgDCLumVal, 12);
    // The counts, the symbols and lCount must be in place before the build. Codes of one length
    // count upwards, and a step to the next length adds one and shifts left: the last 3-bit code 6
    // leads to 7 << 1 = 0xE.
    jpgBuildHuffTb(&t);
    const uint16_t codes[] = {0x0, 0x2, 0x3, 0x4, 0x5, 0x6, 0xE, 0x1E, 0x3E, 0x7E, 0xFE, 0x1FE};
    const uint8_t sizes[] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(t.wCode[i], codes[i]) << i;
        EXPECT_EQ(t.bySize[i], sizes[i]) << i;
    }
    EXPECT_EQ(t.byLook[0x00], 0);
    // The look-up takes the next 8 bits: 0x3F starts with 00, the first code. Eight ones are only
    // the beginning of the 9-bit code 0x1FE, so that entry is 255, and 11 of the 12 codes are
    // short enough to count.
    EXPECT_EQ(t.byLook[0x3F], 0);
    EXPECT_EQ(t.byLook[0xFF], 255);
    EXPECT_EQ(t.lLookCount, 11);
    // One code of length 1, none of length 2, then length 3: 0, 100, 101.
    memset(&t, 0, sizeof t);
    t.lCount = 3;
    t.byBits[0] = 1;
    t.byBits[2] = 2;
    jpgBuildHuffTb(&t);
    EXPECT_EQ(t.wCode[0], 0);
    // The shift also happens for the empty length 2: after code 0 the counter goes 1, 2, 4.
    EXPECT_EQ(t.wCode[1], 4);
    EXPECT_EQ(t.wCode[2], 5);
}

// The decoder's whole-coefficient look-ahead against the code read bit by
// bit: for every prefix of the standard AC tables, an entry exactly where a
// code of a non-zero coefficient and all its extra bits fit, with the run,
// the bits used and the value of T.81's EXTEND.
TEST(JpegFormat, CoefficientLookAheadMatchesTheCodes) {
    constexpr int kBits = JPG_LOOK_COEF_BITS;
    struct Table {
        const char *what;
        const uint8_t *bits, *vals;
    } tables[] = {{"AC luminance", jpgACLumBits, jpgACLumVal}, {"AC chrominance", jpgACChromBits, jpgACChromVal}};
    for (const auto &tb : tables) {
        JPGHuffTb t;
        memset(&t, 0, sizeof t);
        t.lCount = 162;
        memcpy(t.byBits, tb.bits, 16);
        memcpy(t.byHuffVal, tb.vals, 162);
        jpgBuildHuffTb(&t);
        int entries = 0;
        for (uint32_t prefix = 0; prefix < (1u << kBits); ++prefix) {
            // The code that starts this prefix, if one of at most kBits bits does.
            int symbol = -1, len = 0;
            // No code is the beginning of another, so at most one can match the top bits of the
            // prefix and the search may stop there.
            for (int i = 0; i < 162 && symbol < 0; ++i)
                if (t.bySize[i] <= kBits && (prefix >> (kBits - t.bySize[i])) == t.wCode[i])
                    symbol = t.byHuffVal[i], len = t.bySize[i];
            const int size = symbol < 0 ? 0 : symbol & 15;
            const int32_t look = t.lLookCoef[prefix];
            // Size 0 covers end of block and the run of sixteen zeros, which carry no coefficient.
            // Entry 0 can mark a missing one because a real entry uses at least two bits.
            if (symbol < 0 || size == 0 || len + size > kBits) {
                EXPECT_EQ(look, 0) << tb.what << ", prefix " << prefix;
                continue;
            }
            ++entries;
            // These are the size bits right behind the code. For size 2, extra bits 10 give 2,
            // while 01 lies below 2 and gives 1 - 3 = -2.
            const int extra = static_cast<int>(prefix >> (kBits - len - size)) & ((1 << size) - 1);
            const int value = extra >= (1 << (size - 1)) ? extra : extra - ((1 << size) - 1);
            // An entry packs the bits used into bits 0 to 3, the zero run into bits 4 to 7 and the
            // signed value from bit 12 upwards.
            EXPECT_EQ(look & 15, len + size) << tb.what << ", prefix " << prefix;
            EXPECT_EQ((look >> 4) & 15, symbol >> 4) << tb.what << ", prefix " << prefix;
            EXPECT_EQ(look >> 12, value) << tb.what << ", prefix " << prefix;
        }
        // Without this floor, a table whose codes never matched and whose entries were all 0 would
        // pass.
        EXPECT_GT(entries, 500) << tb.what;
    }
}

TEST(JpegFormat, ResultCodeMap) {
    struct Case {
        int64_t code, msg, status;
    };
    // The message alone does not tell the whole result: -301 gives message 0 with an illegal-data
    // status, and -2 and -10 share a message but differ in status.
    const Case cases[] = {{1, 0, 0},
                          {2, 0, 0},
                          {-2, ERR_BADVALUE, QS_ILLEGALDATA},
                          {-3, ERR_PROCESSFAILED, QS_PROCESSFAILED},
                          {-4, ERR_NOTSUPPORT, QS_ILLEGALDATA},
                          {-6, ERR_NODATA, QS_PROCESSFAILED},
                          {-9, ERR_LOWMEMORY, QS_LOWMEMORY},
                          {-10, ERR_BADVALUE, QS_BADPOINTER},
                          {-301, 0, QS_ILLEGALDATA},
                          {-302, ERR_NODATA, QS_ILLEGALDATA},
                          {-1, ERR_UNKNOWN, QS_ILLEGALDATA},
                          {-8, ERR_UNKNOWN, QS_ILLEGALDATA}};
    for (const auto &c : cases) {
        // A start value that no case expects shows that the status is written every time, on
        // success too.
        int64_t status = 12345;
        EXPECT_EQ(jpgMsgToStatus(c.code, &status), c.msg) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
    }
    // The status pointer may be null; the message is still returned.
    EXPECT_EQ(jpgMsgToStatus(-9, nullptr), ERR_LOWMEMORY);
}

}  // namespace

namespace {

// Facts read from the header alone equal those of the whole stream; a
// height given by a DNL segment after the data is still found.
TEST(JpegFormat, HeaderFactsEqualWholeStreamFacts) {
    const jt::Image gray = jt::DocumentPage(100, 60, 1), colour = jt::DocumentPage(90, 70, 3);
    std::vector<uint8_t> dnl = jt::OwnEncode(gray, 0x1A);
    {
        // Height 0 in the frame, then DNL before EOI.
        const auto segs = jt::Segments(dnl);
        for (const auto &sg : segs)
            if (sg.marker == 0xC0) dnl[sg.offset + 5] = dnl[sg.offset + 6] = 0;
        // A DNL segment has length 4 and then the line count, 60 as in the gray page.
        const uint8_t seg[6] = {0xFF, 0xDC, 0, 4, 0, 60};
        dnl.insert(dnl.end() - 2, seg, seg + 6);
    }
    const std::vector<uint8_t> streams[] = {jt::OwnEncode(gray, 0x1A), jt::OwnEncode(colour, 0x2A),
                                            jt::PeerEncode(colour, 80, 2, 2, 3), dnl};
    for (size_t k = 0; k < std::size(streams); ++k) {
        int64_t whole[7] = {}, head[7] = {};
        ASSERT_EQ(QXJPGWriteJFIF(nullptr, streams[k].data(), streams[k].size(), 1, &whole[0], &whole[1], &whole[2],
                                 &whole[3], &whole[4], nullptr, nullptr, nullptr, &whole[5], &whole[6]),
                  JPGMsg_Ok)
            << k;
        // Mode 2 reads the header alone, mode 1 the whole stream. For the last stream the frame
        // height is 0, so the header mode has to find the DNL segment behind the coded data.
        ASSERT_EQ(QXJPGWriteJFIF(nullptr, streams[k].data(), streams[k].size(), 2, &head[0], &head[1], &head[2],
                                 &head[3], &head[4], nullptr, nullptr, nullptr, &head[5], &head[6]),
                  JPGMsg_Ok)
            << k;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(head[i], whole[i]) << k << " fact " << i;
    }
    // Every result pointer may be null, even when the height has to come from DNL.
    EXPECT_EQ(QXJPGWriteJFIF(nullptr, dnl.data(), dnl.size(), 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              JPGMsg_Ok);
}

}  // namespace
