// libtiff as the oracle: our G4 output, bare (wrapped here in a TIFF file
// with TIFFWriteRawStrip) and in our own TIFF file (read from memory with
// TIFFClientOpen), decodes to exactly the page that was coded, and a TIFF
// reader sees the header fields the page calls for.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "g4_pages.h"

using namespace g4test;

namespace {

// Holds just the latest message. SetUp clears it once per test, not per page, so the text can stem
// from an earlier page of the same test.
std::string LastTiffError;

// Called by libtiff with a printf format and its arguments. The text is cut at 511 characters, and
// module may be null.
void RecordTiffError(const char *module, const char *fmt, va_list ap) {
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    LastTiffError = std::string(module ? module : "") + ": " + text;
}

// A TIFF file in memory for TIFFClientOpen.
struct MemoryFile {
    // Borrowed, not owned: the vector has to outlive the TIFF handle that reads through it.
    const std::vector<uint8_t> *bytes;
    toff_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<MemoryFile *>(h);
    const toff_t size = m->bytes->size();
    // A read near the end is cut short and one at or past the end returns 0. With 100 bytes, pos
    // 90 and n = 20, take is 10.
    const toff_t take = m->pos >= size ? 0 : std::min<toff_t>(static_cast<toff_t>(n), size - m->pos);
    memcpy(buf, m->bytes->data() + m->pos, take);
    m->pos += take;
    return static_cast<tmsize_t>(take);
}
// The file is only opened for reading, so a write is reported as failed.
tmsize_t MemWrite(thandle_t, void *, tmsize_t) { return -1; }
// toff_t is unsigned, so a negative offset arrives as a huge number and the addition wraps round
// to the right position. Seeking past the end is allowed; MemRead then returns 0.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<MemoryFile *>(h);
    if (whence == SEEK_SET) m->pos = off;
    else if (whence == SEEK_CUR) m->pos += off;
    else m->pos = m->bytes->size() + off;
    return m->pos;
}
// Nothing to release, as the caller owns both the MemoryFile and its bytes.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile *>(h)->bytes->size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it fetches the data through
// MemRead.
int MemMap(thandle_t, void **, toff_t *) { return 0; }
void MemUnmap(thandle_t, void *, toff_t) {}

// Rows of (w + 7) / 8 bytes, a set bit black, decoded by libtiff.
struct Decoded {
    // False by default, so the empty result returned when a file does not open counts as a failed
    // decode.
    bool ok = false;
    std::vector<uint8_t> rows;
};

Decoded ReadAll(TIFF *t, uint32_t h) {
    Decoded d;
    const tmsize_t line = TIFFScanlineSize(t);
    d.rows.resize(static_cast<size_t>(line) * h);
    d.ok = true;
    // Rows are read from the top down, since each G4 row is coded against the one above it. The
    // first failure ends the loop, and the rows after it stay zero.
    for (uint32_t y = 0; y < h && d.ok; ++y)
        d.ok = TIFFReadScanline(t, d.rows.data() + static_cast<size_t>(y) * line, y) >= 0;
    return d;
}

// Wraps a bare stream in a TIFF file of one raw strip and decodes it.
Decoded DecodeBare(const std::vector<uint8_t> &stream, int w, int h, const std::string &path) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With this setting a set bit means black, the opposite of Page; SamePixels allows for that.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // As many rows as the page has, so that strip 0 is the whole image.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
    // Stores the bytes as they are, without running libtiff's own encoder. The cast is needed
    // because the function takes a pointer to non-const data.
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t *>(stream.data()), static_cast<tmsize_t>(stream.size()));
    // Closing writes the directory with the fields set above, so it must come before the file is
    // opened again.
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    if (!t) return {};
    Decoded d = ReadAll(t, static_cast<uint32_t>(h));
    TIFFClose(t);
    return d;
}

// Pixel-exact comparison; names the first pixel that differs.
::testing::AssertionResult SamePixels(const Page &p, const Decoded &d) {
    if (!d.ok) return ::testing::AssertionFailure() << "libtiff could not decode: " << LastTiffError;
    const size_t line = (static_cast<size_t>(p.width) + 7) / 8;
    // Checked before any pixel is looked up, so the index below stays inside rows.
    if (d.rows.size() != line * p.height) return ::testing::AssertionFailure() << "decoded size " << d.rows.size();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool black = (d.rows[y * line + x / 8] >> (7 - x % 8)) & 1;
            if (black != IsBlack(p, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

struct Case {
    std::string name;
    Page page;
};

std::vector<Case> Pages() {
    std::vector<Case> cases = {
        {"all white", WhitePage(640, 100)},
        {"all black", [] { Page p = WhitePage(333, 50); FillBlack(p, 0, 0, 332, 49); return p; }()},
        {"noise", NoisePage(517, 120, 11)},
        {"checkerboard of pixels", Checkerboard(256, 64, 1)},
        {"checkerboard of 5-pixel cells", Checkerboard(301, 77, 5)},
        {"text", TextPage(1240, 600, 12)},
        {"text, width not a multiple of 8", TextPage(1001, 300, 13)},
        {"noise 13 wide", NoisePage(13, 7, 14)},
        {"one pixel wide", NoisePage(1, 40, 15)},
        {"one row", NoisePage(500, 1, 16)},
        {"one white pixel", WhitePage(1, 1)},
        {"long runs", RunsPage({"W6000", "B2600 W3400", "W5184 B816", "B5120 W880", "W1 B5999", "B6000"})},
    };
    // A row of 203 pixels needs 26 bytes; the other 14 of the 40 stay 0xFF.
    Page padded = WhitePage(203, 31, 40);   // stride longer than the row
    const Page noise = NoisePage(203, 31, 17);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 203; ++x) SetBlack(padded, x, y, IsBlack(noise, x, y));
    cases.push_back({"stride longer than the row", padded});
    return cases;
}

// libtiff's handlers are global to the process, so they are set before each test and the error
// handler is removed after it.
class G4Decode : public ::testing::Test {
protected:
    void SetUp() override {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(RecordTiffError);
        LastTiffError.clear();
    }
    void TearDown() override { TIFFSetErrorHandler(nullptr); }
};

}  // namespace

TEST_F(G4Decode, BareStreamDecodesToThePage) {
    const std::string dir = qxtest::ScratchDir("g4-bare");
    for (const auto &c : Pages()) {
        // Compression 2 yields the bare stream, 1 the same stream behind a TIFF header.
        const Encoded e = Encode(c.page, 2);
        ASSERT_EQ(e.rc, 0) << c.name;
        EXPECT_TRUE(SamePixels(c.page, DecodeBare(e.out, c.page.width, c.page.height, dir + "/raw.tif"))) << c.name;
    }
}

TEST_F(G4Decode, OwnTiffFileDecodesToThePage) {
    for (const auto &c : Pages()) {
        // 240 differs from Encode's default of 300, so the resolution checks below show that the
        // given value reaches the file.
        const Encoded e = Encode(c.page, 1, 240);
        ASSERT_EQ(e.rc, 0) << c.name;
        // Also keeps the unsigned subtraction in the strip size check below from wrapping.
        ASSERT_GT(e.out.size(), G4_TIFF_HEADER_BYTES) << c.name;
        MemoryFile mem{&e.out};
        TIFF *t = TIFFClientOpen("g4", "r", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
        ASSERT_NE(t, nullptr) << c.name << ": " << LastTiffError;

        uint32_t width = 0, length = 0, rowsPerStrip = 0;
        // photometric starts at 9 because PHOTOMETRIC_MINISWHITE is 0: starting from 0, a missing
        // tag would pass the check.
        uint16_t bits = 0, samples = 0, compression = 0, photometric = 9, fillOrder = 0, unit = 0;
        float xres = 0, yres = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
        // The Defaulted calls fill in the standard's default when a tag is absent, so these checks
        // test what a reader would assume.
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fillOrder);
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
        EXPECT_EQ(width, static_cast<uint32_t>(c.page.width)) << c.name;
        EXPECT_EQ(length, static_cast<uint32_t>(c.page.height)) << c.name;
        EXPECT_EQ(bits, 1) << c.name;
        EXPECT_EQ(samples, 1) << c.name;
        EXPECT_EQ(compression, COMPRESSION_CCITTFAX4) << c.name;
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE) << c.name;
        EXPECT_EQ(fillOrder, FILLORDER_MSB2LSB) << c.name;
        // Any value from the page height upwards means a single strip.
        EXPECT_GE(rowsPerStrip, length) << c.name;
        EXPECT_EQ(unit, RESUNIT_INCH) << c.name;
        EXPECT_EQ(xres, 240.0f) << c.name;
        EXPECT_EQ(yres, 240.0f) << c.name;
        EXPECT_EQ(TIFFNumberOfStrips(t), 1u) << c.name;
        EXPECT_EQ(TIFFIsBigEndian(t), 0) << c.name;
        // Both arrays belong to the TIFF handle and are valid only until TIFFClose.
        const toff_t *offsets = nullptr, *counts = nullptr;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets)) << c.name;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts)) << c.name;
        // The strip has to start right behind the header and run to the end of the block.
        EXPECT_EQ(offsets[0], G4_TIFF_HEADER_BYTES) << c.name;
        EXPECT_EQ(counts[0], e.out.size() - G4_TIFF_HEADER_BYTES) << c.name;

        EXPECT_TRUE(SamePixels(c.page, ReadAll(t, length))) << c.name;
        TIFFClose(t);
    }
}

// The bare stream is the TIFF file's strip, byte for byte.
TEST_F(G4Decode, BareStreamIsTheTiffStrip) {
    const Page page = TextPage(800, 200, 18);
    const Encoded bare = Encode(page, 2), wrapped = Encode(page, 1);
    ASSERT_EQ(bare.rc, 0);
    ASSERT_EQ(wrapped.rc, 0);
    EXPECT_EQ(wrapped.sizeBytes, bare.sizeBytes + G4_TIFF_HEADER_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(wrapped.out.begin() + G4_TIFF_HEADER_BYTES, wrapped.out.end()), bare.out);
}
