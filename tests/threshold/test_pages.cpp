// Synthetic text pages with known ink masks through lThreshold, both
// engines, at 200 to 1200 dpi; G4 output of lThreshold decoded by libtiff; the
// region engine on a working block that an earlier call left dirty.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/TextPage.h"
#include "ThresholdTest.h"
#include "support/debug_scope.h"

using namespace qxtest;

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeLib("test_threshold"); }
    void TearDown() override { TerminateLib(); }
};
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

struct Result {
    int32_t msg = 0;
    int64_t status = 0;
    NIDATA ni{};
    int stride = 0;
    std::vector<uint8_t> bw;
    InkScore score;
};

Result Binarise(const TextPage &pg, int dpi, int mode, uint8_t filter = 0) {
    Result r;
    r.ni = thrtest::Record(pg.width, pg.height, 8 * pg.channels, dpi);
    r.ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
    r.ni.OutImage.BW.ColorFilter = filter;
    r.stride = (pg.width + 7) / 8;
    r.ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>(r.stride);
    r.bw.assign(static_cast<size_t>(r.stride) * pg.height, 0xAA);
    unsigned char *out = r.bw.data();
    std::vector<uint8_t> src = pg.pixels;
    r.msg = lThreshold(src.data(), &out, &r.ni, nullptr, &r.status);
    r.score = ScoreInk(pg, [&](int x, int y) { return BitBlack(r.bw.data(), r.stride, x, y); });
    return r;
}

// Pages of about 3 x 2 inches; at 1200 dpi a strip of 2 x 1 inches.
TextPage SamplePage(PageStyle st) {
    if (st.dpi >= 1200) {
        st.marginMm = 2;
        return MakeTextPage(2 * st.dpi, st.dpi, st);
    }
    return MakeTextPage(3 * st.dpi, 2 * st.dpi, st);
}

}  // namespace

TEST(ThresholdPages, EasyTextPagesAtEveryResolution) {
    // Dark strokes on paper between 230 and 250: nearly all ink found; the
    // precision floors allow for the halo of about one pixel that both
    // engines leave around blurred strokes at the lower resolutions.
    struct Case {
        int dpi, mode;
        double recall, precision;
    };
    const Case cases[] = {
        {200, 0, 0.97, 0.75}, {200, 10, 0.96, 0.70}, {300, 0, 0.97, 0.85}, {300, 10, 0.96, 0.70},
        {600, 0, 0.93, 0.94}, {600, 10, 0.96, 0.92}, {1200, 0, 0.96, 0.96}, {1200, 10, 0.95, 0.96},
    };
    for (const auto &cs : cases) {
        PageStyle st;
        st.dpi = cs.dpi;
        const TextPage pg = SamplePage(st);
        const Result r = Binarise(pg, cs.dpi, cs.mode);
        SCOPED_TRACE(std::to_string(cs.dpi) + " dpi, mode " + std::to_string(cs.mode));
        ASSERT_EQ(r.msg, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(thrtest::V(r.ni.OutImage.ImageWidth), 8u * static_cast<uint32_t>(r.stride));
        EXPECT_EQ(thrtest::V(r.ni.OutImage.ImageHeight), static_cast<uint32_t>(pg.height));
        EXPECT_GE(r.score.recall, cs.recall);
        EXPECT_GE(r.score.precision, cs.precision);
    }
}

TEST(ThresholdPages, FaintStrokesGradientsAndColouredPaper) {
    struct Case {
        const char *what;
        int dpi;
        PageStyle st;
        double recall, precision;
    };
    std::vector<Case> cases;
    for (int dpi : {300, 600}) {
        PageStyle faint;
        faint.dpi = dpi;
        faint.ink = 150;
        cases.push_back({"faint strokes at 150", dpi, faint, 0.85, 0.78});
        PageStyle gradient;
        gradient.dpi = dpi;
        gradient.paperLo = 160;
        gradient.paperHi = 250;
        cases.push_back({"paper from 160 to 250", dpi, gradient, 0.93, 0.70});
        PageStyle yellow;
        yellow.dpi = dpi;
        yellow.colour = true;
        yellow.paperTint[1] = 235;
        yellow.paperTint[2] = 180;
        yellow.inkRgb[0] = yellow.inkRgb[1] = 30;
        yellow.inkRgb[2] = 90;
        cases.push_back({"blue ink on yellow paper", dpi, yellow, 0.93, 0.70});
    }
    for (const auto &cs : cases) {
        const TextPage pg = SamplePage(cs.st);
        for (int mode : {0, 10}) {
            const Result r = Binarise(pg, cs.dpi, mode);
            SCOPED_TRACE(std::string(cs.what) + ", " + std::to_string(cs.dpi) + " dpi, mode " + std::to_string(mode));
            ASSERT_EQ(r.msg, 0);
            EXPECT_GE(r.score.recall, cs.recall);
            EXPECT_GE(r.score.precision, cs.precision);
        }
    }
}

TEST(ThresholdPages, RedInkUnderEachColourFilter) {
    // Red strokes (200, 30, 30) on near-white paper: the weighted gray, the
    // green and the blue channel show them; the red channel mostly drops
    // them. The region engine's automatic filter (0) picks, for such a page,
    // the one channel that stands apart from the other two: red, so it drops
    // the strokes as well.
    PageStyle st;
    st.colour = true;
    st.paperLo = 240;
    st.paperHi = 250;
    st.inkRgb[0] = 200;
    st.inkRgb[1] = st.inkRgb[2] = 30;
    for (int dpi : {300, 600}) {
        st.dpi = dpi;
        const TextPage pg = SamplePage(st);
        for (int mode : {0, 10})
            for (uint8_t filter : {0, 1, 2, 3}) {
                const Result r = Binarise(pg, dpi, mode, filter);
                SCOPED_TRACE(std::to_string(dpi) + " dpi, mode " + std::to_string(mode) + ", filter " +
                             std::to_string(filter));
                ASSERT_EQ(r.msg, 0);
                const bool dropped = filter == 1 || (mode == 10 && filter == 0);
                if (dropped)
                    EXPECT_LT(r.score.recall, 0.9);
                else
                    EXPECT_GE(r.score.recall, 0.94);
            }
    }
}

TEST(ThresholdPages, A4PageInBandsThroughTheFlatColourStage) {
    // An A4 page at 300 dpi exceeds the 50 MiB budget of the region engine:
    // band-sized running sums, no room for the component tables, so every
    // area gets its level from the flat-colour stage.
    PageStyle st;
    const TextPage pg = MakeTextPage(2480, 3508, st);
    qxtest::DebugScope scope("threshold-a4", 0x00000003u);
    const Result r = Binarise(pg, 300, 10);
    ASSERT_EQ(r.msg, 0);
    const std::string log = scope.log();
    EXPECT_NE(log.find("FlatColor in - backgroundcolor:"), std::string::npos);
    EXPECT_NE(log.find("Histogram pBlood number:0,"), std::string::npos);
    EXPECT_NE(log.find("AroundPixelValue in - loopLine:"), std::string::npos);
    EXPECT_GE(r.score.recall, 0.96);
    EXPECT_GE(r.score.precision, 0.75);
}

/* ---- G4 output -------------------------------------------------------------- */

namespace {

// Rows of (width + 7) / 8 bytes decoded by libtiff, a set bit black.
std::vector<uint8_t> DecodeTiff(TIFF *t, uint32_t height) {
    std::vector<uint8_t> rows;
    if (!t) return rows;
    const tmsize_t line = TIFFScanlineSize(t);
    rows.resize(static_cast<size_t>(line) * height);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(t, rows.data() + static_cast<size_t>(y) * line, y) < 0) return {};
    return rows;
}

std::vector<uint8_t> DecodeBare(const uint8_t *stream, size_t size, uint32_t w, uint32_t h, const std::string &path) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t *>(stream), static_cast<tmsize_t>(size));
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> rows = DecodeTiff(t, h);
    if (t) TIFFClose(t);
    return rows;
}

}  // namespace

TEST(ThresholdPages, G4OutputDecodesToTheUncompressedResult) {
    TIFFSetWarningHandler(nullptr);
    const std::string dir = thrtest::Scratch("g4");
    PageStyle st;
    st.dpi = 300;
    const TextPage pg = MakeTextPage(1001, 400, st);   // width not a multiple of 8
    for (int mode : {0, 10}) {
        const Result plain = Binarise(pg, 300, mode);
        ASSERT_EQ(plain.msg, 0);
        for (uint8_t compression : {1, 2}) {
            NIDATA ni = thrtest::Record(pg.width, pg.height, 8, 300);
            ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
            ni.OutImage.BW.Compression = compression;
            std::vector<uint8_t> src = pg.pixels;
            // The caller's 1-bit block (BW.BytesPerLine 0: Pixel / 8 = 125 bytes).
            unsigned char *out = static_cast<unsigned char *>(malloc(125 * static_cast<size_t>(pg.height)));
            int64_t status = -1;
            ASSERT_EQ(lThreshold(src.data(), &out, &ni, nullptr, &status), 0);
            EXPECT_EQ(status, 0);
            ASSERT_NE(out, nullptr);
            const size_t size = (size_t{ni.OutImage.BW.G4SizeHighByte} << 16) |
                                (size_t{ni.OutImage.BW.G4SizeMedianByte} << 8) | ni.OutImage.BW.G4SizeLowByte;
            const uint32_t w = ni.OutImage.ImageWidth, h = ni.OutImage.ImageHeight;
            EXPECT_EQ(w, 1000u);
            EXPECT_EQ(h, 400u);
            std::vector<uint8_t> rows;
            if (compression == 2) {
                rows = DecodeBare(out, size, w, h, dir + "/bare.tif");
            } else {
                const std::string path = dir + "/wrapped.tif";
                FILE *f = fopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                fwrite(out, 1, size, f);
                fclose(f);
                TIFF *t = TIFFOpen(path.c_str(), "r");
                ASSERT_NE(t, nullptr);
                uint32_t tw = 0, th = 0;
                TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
                TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
                EXPECT_EQ(tw, w);
                EXPECT_EQ(th, h);
                uint64_t fileSize = 0;
                const toff_t *offsets = nullptr, *counts = nullptr;
                ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets));
                ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
                fileSize = offsets[0] + counts[0];
                EXPECT_EQ(fileSize, size);   // the three size bytes hold the whole buffer
                rows = DecodeTiff(t, h);
                TIFFClose(t);
            }
            ASSERT_EQ(rows.size(), static_cast<size_t>(125) * h) << "compression " << int(compression);
            // Decoded set bits are black, ours white: every pixel must agree.
            int differ = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const bool black = (rows[y * 125 + x / 8] >> (7 - x % 8)) & 1;
                    differ +=
                        black != BitBlack(plain.bw.data(), plain.stride, static_cast<int>(x), static_cast<int>(y));
                }
            EXPECT_EQ(differ, 0) << "mode " << mode << " compression " << int(compression);
            FreeMemory(out);
        }
    }
}

// The engines' SSE2 kernels (column sums, 1-bit packing) against their
// scalar references: the same page with the vector paths switched off gives
// the same 1-bit page, byte for byte, for both engines and a colour page.
TEST(ThresholdPages, VectorKernelsMatchTheScalarReferences) {
    struct Case {
        const char *what;
        int mode;
        bool colour;
        int dpi;
    } cases[] = {
        {"block engine, gray, 300 dpi", 0, false, 300},
        {"region engine, gray, 300 dpi", 10, false, 300},
        {"region engine, colour, 200 dpi", 10, true, 200},
    };
    for (const auto &c : cases) {
        PageStyle st;
        st.dpi = c.dpi;
        st.colour = c.colour;
        const TextPage pg = SamplePage(st);
        const Result fast = Binarise(pg, c.dpi, c.mode);
        qxCpuUseVectors(false);
        const Result slow = Binarise(pg, c.dpi, c.mode);
        qxCpuUseVectors(true);
        ASSERT_EQ(fast.msg, 0) << c.what;
        ASSERT_EQ(slow.msg, 0) << c.what;
        EXPECT_EQ(fast.bw, slow.bw) << c.what;
    }
}

// The region engine clears only the parts of its working block that are read
// before they are written. Its result must not depend on what an earlier
// call left in the block: kept blocks of every size the pages ask for are
// filled with a pattern before each call, and the results are compared with
// those of a call on fresh memory.
TEST(ThresholdPages, RegionEngineIgnoresLeftoverWorkingMemory) {
    auto poisonKeptBlocks = [] {
        ReleaseKeptBlocks();
        std::vector<void *> blocks;
        for (double mb = 2; mb < 14; mb *= 1.3) {
            const size_t n = static_cast<size_t>(mb * 1048576);
            auto *p = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, n, 0));
            ASSERT_NE(p, nullptr);
            for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 0x9E + 0x5B);
            blocks.push_back(p);
        }
        for (void *p : blocks) FreeMemoryInternal(p);
    };
    struct Case {
        const char *what;
        int w, h, dpi, paperLo, paperHi, ink, noise;
        bool colour, photo = false;  // photo: a shaded block, which takes the region stages
    } cases[] = {
        {"clean gray, 300 dpi", 1800, 1200, 300, 230, 250, 40, 3, false},
        {"dark noisy gray, 300 dpi", 1800, 1200, 300, 180, 220, 90, 8, false},
        {"gray, 200 dpi", 1654, 2339, 200, 200, 240, 40, 3, false},
        {"colour, 200 dpi", 1654, 1169, 200, 190, 235, 60, 5, true},
        {"clean gray, 600 dpi", 1800, 1200, 600, 230, 250, 40, 3, false},
        {"photo, gray, 300 dpi", 1800, 1200, 300, 230, 250, 40, 3, false, true},
        {"photo, colour, 200 dpi", 1654, 1169, 200, 230, 250, 40, 3, true, true},
    };
    for (const auto &c : cases) {
        PageStyle st;
        st.dpi = c.dpi;
        st.paperLo = c.paperLo;
        st.paperHi = c.paperHi;
        st.ink = c.ink;
        st.noise = c.noise;
        st.colour = c.colour;
        TextPage pg = MakeTextPage(c.w, c.h, st);
        if (c.photo)
            for (int y = c.h / 4; y < c.h / 2; ++y)
                for (int x = c.w / 5; x < c.w * 3 / 5; ++x)
                    for (int k = 0; k < pg.channels; ++k) {
                        const int v = 128 + static_cast<int>(90 * std::sin(x * 0.013 + k) * std::cos(y * 0.021)) +
                                      (x * 7 + y * 13) % 17 - 8;
                        pg.pixels[(static_cast<size_t>(y) * c.w + x) * pg.channels + k] =
                            static_cast<uint8_t>(std::clamp(v, 0, 255));
                    }
        ReleaseKeptBlocks();
        const Result fresh = Binarise(pg, c.dpi, 10);
        poisonKeptBlocks();
        const Result reused = Binarise(pg, c.dpi, 10);
        ASSERT_EQ(fresh.msg, 0) << c.what;
        EXPECT_EQ(reused.msg, fresh.msg) << c.what;
        EXPECT_EQ(reused.status, fresh.status) << c.what;
        EXPECT_EQ(memcmp(&reused.ni, &fresh.ni, sizeof(NIDATA)), 0) << c.what;
        EXPECT_EQ(reused.bw, fresh.bw) << c.what;
        // Without region classes (a negative flag), straight through the entry.
        std::vector<uint8_t> a(fresh.bw.size(), 0), b(fresh.bw.size(), 0);
        NIDATA na = thrtest::Record(pg.width, pg.height, 8 * pg.channels, c.dpi), nb = na;
        int64_t status = 0;
        ReleaseKeptBlocks();
        ASSERT_EQ(DoScanEye2(a.data(), pg.pixels.data(), &na, static_cast<uint32_t>(pg.height), &status, -1), 0);
        poisonKeptBlocks();
        ASSERT_EQ(DoScanEye2(b.data(), pg.pixels.data(), &nb, static_cast<uint32_t>(pg.height), &status, -1), 0);
        EXPECT_EQ(a, b) << c.what << ", negative flag";
    }
    ReleaseKeptBlocks();
}
