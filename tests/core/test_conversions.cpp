// Colour to gray, gray and colour to 1-bit, quarter and half turns and the
// tone curve: small exact cases, naive reference loops for the fast
// packers, and rotation identities at every depth and odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is seeded by the caller, so a failing case repeats with the same bytes on the next
// run. Each byte is the low eight bits of one draw.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// Reference binarisation written from the rules: full bytes, then the partial
// byte padded with background bits, then background bytes.
Bytes ReferenceBW(const Bytes &values, int pixels, int lines, int outBytes, int thr, int bg) {
    // The 0xAA filler never survives: the three steps below share k and together write each of the
    // outBytes bytes of a row once.
    Bytes out(static_cast<size_t>(outBytes) * lines, 0xAA);
    for (int y = 0; y < lines; ++y) {
        uint8_t *d = out.data() + static_cast<size_t>(y) * outBytes;
        const uint8_t *v = values.data() + static_cast<size_t>(y) * pixels;
        int k = 0;
        // Stops at whichever ends first, the output row or the whole groups of eight pixels. With
        // 10 pixels and 3 output bytes only k = 0 runs here; with 20 pixels and 1 output byte the
        // last 12 pixels are never read. The first pixel ends up in the highest bit.
        for (; k < outBytes && 8 * k + 8 <= pixels; ++k) {
            int b = 0;
            for (int j = 0; j < 8; ++j) b = (b << 1) | (v[8 * k + j] >= thr);
            d[k] = static_cast<uint8_t>(b);
        }
        if (k < outBytes && pixels % 8) {
            int b = 0;
            // Padding bits come from comparing the background with the threshold, like a pixel.
            // For 10 pixels of 200, threshold 128 and background 0, byte 1 takes two light pixels
            // and six dark bits: 11000000, or 0xC0.
            for (int j = 0; j < 8; ++j) b = (b << 1) | (8 * k + j < pixels ? v[8 * k + j] >= thr : (bg & 0xFF) >= thr);
            d[k++] = static_cast<uint8_t>(b);
        }
        // Spare bytes take the background value itself, not its thresholded bit. A background of
        // 200 leaves 0xC8 here at any threshold, while the padding bits above are 1 at threshold
        // 128 and 0 at 255.
        for (; k < outBytes; ++k) d[k] = static_cast<uint8_t>(bg);
    }
    return out;
}

}  // namespace

TEST(Gray2BW, RowsExactly) {
    struct Case {
        const char *what;
        Bytes row;
        int outBytes, thr, bg;
        Bytes expected;
    };
    const Case cases[] = {
        {"10 light pixels, white background", Bytes(10, 200), 3, 128, 255, {0xFF, 0xFF, 0xFF}},
        {"10 light pixels, black background", Bytes(10, 200), 3, 128, 0, {0xFF, 0xC0, 0x00}},
        {"a pixel equal to the threshold is light", Bytes{100, 99, 100, 99, 100, 99, 100, 99}, 1, 100, 0, {0xAA}},
        {"surplus pixels beyond the output row are ignored", Bytes(20, 0), 1, 128, 255, {0x00}},
        {"threshold 0 makes every pixel light", Bytes(8, 0), 1, 0, 0, {0xFF}},
        {"threshold above 255 makes every pixel dark", Bytes(8, 255), 1, 256, 255, {0x00}},
    };
    for (const auto &c : cases) {
        // 0x55 occurs in none of the expected rows, so an output byte that the call leaves
        // unwritten shows up as a mismatch.
        Bytes out(c.outBytes, 0x55);
        ASSERT_EQ(Gray2BW(out.data(), c.row.data(), 1, static_cast<int>(c.row.size()), c.outBytes, c.thr, c.bg), 0);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(Gray2BW, MatchesReferenceOnRandomRows) {
    // Widths around the 16-pixel blocks of the vector path, strides with and
    // without spare output bytes; whole pages and pages whose middle rows the
    // caller packs one by one.
    for (int pixels : {1, 7, 8, 15, 16, 17, 31, 33, 100}) {
        for (int extra : {0, 2}) {
            for (int thr : {1, 128, 255}) {
                const int lines = 5;
                // Rounds up to whole bytes, so 17 pixels need 3. With extra = 2 the row ends in
                // two bytes that hold background only.
                const int outBytes = (pixels + 7) / 8 + extra;
                // The seed leaves out extra, so both strides pack the same pixels for a given
                // width and threshold.
                Bytes src = RandomBytes(static_cast<size_t>(pixels) * lines, pixels * 31 + thr);
                Bytes out(static_cast<size_t>(outBytes) * lines);
                // Background 200 counts as light at thresholds 1 and 128 and as dark at 255, so
                // the padding bits are tested both ways.
                ASSERT_EQ(Gray2BW(out.data(), src.data(), lines, pixels, outBytes, thr, 200), 0);
                const Bytes expected = ReferenceBW(src, pixels, lines, outBytes, thr, 200);
                EXPECT_EQ(out, expected) << "pixels=" << pixels << " extra=" << extra << " thr=" << thr;
                // Rows 1 and 2 named as packed by the caller stay as they
                // are; Gray2BWRow then packs each as Gray2BW would.
                Bytes parts(out.size(), 0x5A);
                // The last two arguments are a half-open range of rows to leave alone: 1, 3 means
                // rows 1 and 2. The 0x5A filler makes any write into them visible.
                ASSERT_EQ(Gray2BW(parts.data(), src.data(), lines, pixels, outBytes, thr, 200, 1, 3), 0);
                for (size_t i = 0; i < parts.size(); ++i) {
                    const bool skipped = i / outBytes >= 1 && i / outBytes < 3;
                    ASSERT_EQ(parts[i], skipped ? 0x5A : expected[i]) << "pixels=" << pixels << " byte " << i;
                }
                // This must follow the check above, which needs rows 1 and 2 still unpacked. Once
                // they are filled in, the whole page has to equal the one packed in a single call.
                for (int y = 1; y < 3; ++y)
                    Gray2BWRow(parts.data() + static_cast<size_t>(y) * outBytes,
                               src.data() + static_cast<size_t>(y) * pixels, pixels, outBytes, thr, 200);
                EXPECT_EQ(parts, expected) << "pixels=" << pixels << " extra=" << extra << " thr=" << thr;
            }
        }
    }
}

// Each call spoils one argument of an otherwise valid one-row request, so the refusal can only
// come from that argument.
TEST(Gray2BW, RefusesMissingBuffersAndNegativeSizes) {
    Bytes buf(16);
    EXPECT_EQ(Gray2BW(nullptr, buf.data(), 1, 8, 1, 128, 255), ERR_BADVALUE);
    EXPECT_EQ(Gray2BW(buf.data(), nullptr, 1, 8, 1, 128, 255), ERR_BADVALUE);
    EXPECT_EQ(Gray2BW(buf.data(), buf.data(), -1, 8, 1, 128, 255), ERR_BADVALUE);
    EXPECT_EQ(Gray2BW(buf.data(), buf.data(), 1, -8, 1, 128, 255), ERR_BADVALUE);
}

TEST(Color2BW, FilterSelectsTheComparedValue) {
    struct Case {
        const char *what;
        int filter, thr;
        uint8_t bit;
    };
    // Pixel (10, 200, 30): weighted gray (30 + 1200 + 30) / 10 = 126.
    const Case cases[] = {
        {"weighted gray 126 below 127", 0, 127, 0},
        {"weighted gray 126 at 126", 0, 126, 1},
        {"filter 2 reads byte 1 (200)", 2, 200, 1},
        {"filter 3 reads byte 2 (30)", 3, 31, 0},
        {"filter 1 reads byte 0 (10)", 1, 10, 1},
        {"filter 7 reads byte 0 (10)", 7, 11, 0},
    };
    for (const auto &c : cases) {
        Bytes px;
        // Eight equal pixels fill exactly one output byte, so the result is 0x00 or 0xFF and one
        // comparison checks all eight bits.
        for (int i = 0; i < 8; ++i) px.insert(px.end(), {10, 200, 30});
        uint8_t out = 0x55;
        // The row length is given in bytes here, 24 for 8 pixels, whereas Gray2BW takes the number
        // of pixels.
        ASSERT_EQ(Color2BW(&out, px.data(), 1, 24, 1, c.thr, 0, c.filter), 0);
        EXPECT_EQ(out, c.bit ? 0xFF : 0x00) << c.what;
    }
}

TEST(Color2BW, MatchesReferenceOnRandomRows) {
    for (int pixels : {5, 8, 13, 40}) {
        for (int filter : {0, 2, 3, 1}) {
            // The additional byte per row holds only background, so the filling after the last
            // pixel is compared too.
            const int lines = 3, outBytes = (pixels + 7) / 8 + 1;
            Bytes src = RandomBytes(static_cast<size_t>(pixels) * 3 * lines, pixels + filter);
            Bytes values(static_cast<size_t>(pixels) * lines);
            for (size_t i = 0; i < values.size(); ++i) {
                const uint8_t *p = &src[3 * i];
                // The reference first reduces each pixel to the one value that is compared, then
                // reuses the gray reference. The weights 3, 6 and 1 add up to 10, so the result
                // stays within 0 to 255; the division drops the fraction.
                values[i] = filter == 0 ? static_cast<uint8_t>((3 * p[0] + 6 * p[1] + p[2]) / 10)
                            : filter == 2 ? p[1]
                            : filter == 3 ? p[2]
                                          : p[0];
            }
            Bytes out(static_cast<size_t>(outBytes) * lines);
            ASSERT_EQ(Color2BW(out.data(), src.data(), lines, pixels * 3, outBytes, 128, 0, filter), 0);
            EXPECT_EQ(out, ReferenceBW(values, pixels, lines, outBytes, 128, 0))
                << "pixels=" << pixels << " filter=" << filter;
        }
    }
}

TEST(Color2Gray, FiltersAndSizes) {
    qxtest::Page page = qxtest::MakePage(3, 2, 24);
    const uint8_t px[6][3] = {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}, {1, 2, 3}, {90, 60, 30}, {7, 8, 9}};
    // Copies both rows as one run of 18 bytes, which relies on the page having rows of 9 bytes
    // without padding.
    memcpy(page.data.data(), px, sizeof px);
    struct Case {
        const char *what;
        uint8_t filter;
        Bytes expected;
    };
    // The weighted results show that fractions are cut off: (7, 8, 9) gives (21 + 48 + 9) / 10 =
    // 7.8, stored as 7, and (1, 2, 3) gives 1.8, stored as 1.
    const Case cases[] = {
        {"weighted", 0, {126, 255, 0, 1, 66, 7}},
        {"byte 1", 2, {200, 255, 0, 2, 60, 8}},
        {"byte 2", 3, {30, 255, 0, 3, 30, 9}},
        {"byte 0", 1, {10, 255, 0, 1, 90, 7}},
        {"any other code: byte 0", 7, {10, 255, 0, 1, 90, 7}},
    };
    for (const auto &c : cases) {
        // A new descriptor for each case, so the output width and height checked below were set by
        // this call and not by an earlier one.
        NIDATA ni = qxtest::MakeNidata(page);
        ni.OutImage.Gray.ColorFilter = c.filter;
        Bytes out(6, 0x55);
        ASSERT_EQ(Color2Gray(out.data(), page.data.data(), &ni), 0);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 3u);
        EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, 2u);
    }
}

TEST(Color2Gray, MatchesReferenceOnRandomPages) {
    // Sizes around the 16-pixel blocks of the vector path.
    for (int pixels : {15, 16, 17, 50}) {
        for (uint8_t filter : {0, 1, 2, 3}) {
            qxtest::Page page = qxtest::MakePage(pixels, 3, 24);
            page.data = RandomBytes(page.data.size(), pixels * 7 + filter);
            NIDATA ni = qxtest::MakeNidata(page);
            ni.OutImage.Gray.ColorFilter = filter;
            Bytes out(static_cast<size_t>(pixels) * 3);
            ASSERT_EQ(Color2Gray(out.data(), page.data.data(), &ni), 0);
            for (size_t i = 0; i < out.size(); ++i) {
                const uint8_t *p = &page.data[3 * i];
                const int expected = filter == 0 ? (3 * p[0] + 6 * p[1] + p[2]) / 10
                                     : filter == 2 ? p[1]
                                     : filter == 3 ? p[2]
                                                   : p[0];
                ASSERT_EQ(out[i], expected) << "pixel " << i << " of " << pixels << ", filter " << int(filter);
            }
            // In place, the gray page written over the start of the colour page.
            Bytes same = page.data;
            // In place works because gray pixel i goes to byte i while its source starts at byte 3
            // * i, so a forward pass that reads before it writes never overwrites colour it still
            // needs. Pixel 5 is written to byte 5 and read from bytes 15 to 17.
            ASSERT_EQ(Color2Gray(same.data(), same.data(), &ni), 0);
            // Only the first third of the buffer is compared; what remains of the colour page
            // behind it is left unspecified.
            EXPECT_TRUE(std::equal(out.begin(), out.end(), same.begin())) << "in place, filter " << int(filter);
        }
    }
}

TEST(Color2Gray, GrayInputIsCopiedAndOtherDepthsRefused) {
    qxtest::Page gray = qxtest::MakePage(4, 2, 8);
    for (size_t i = 0; i < gray.data.size(); ++i) gray.data[i] = static_cast<uint8_t>(i * 9);
    NIDATA ni = qxtest::MakeNidata(gray);
    Bytes out(8, 0);
    ASSERT_EQ(Color2Gray(out.data(), gray.data.data(), &ni), 0);
    EXPECT_EQ(out, gray.data);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 4u);

    NIDATA untouched = qxtest::MakeNidata(gray);
    EXPECT_EQ(Color2Gray(nullptr, gray.data.data(), &untouched), 0);
    EXPECT_EQ(uint32_t{untouched.OutImage.ImageWidth}, 0u) << "8-bit input without a destination does nothing";

    // 32-bit pixels: the colour bytes follow the alpha byte for ARGB.
    qxtest::Page argb = qxtest::MakePage(1, 1, 32);
    argb.data = {0xEE, 10, 200, 30};
    NIDATA na = qxtest::MakeNidata(argb);
    // The mode decides which bytes are colour. Skipping 0xEE gives 126 as for the 24-bit pixel;
    // starting at 0xEE would give (714 + 60 + 200) / 10 = 97.
    na.InImage.ScanMode = QX_MODE_ARGB;
    uint8_t g = 0;
    ASSERT_EQ(Color2Gray(&g, argb.data.data(), &na), 0);
    EXPECT_EQ(g, 126);

    qxtest::Page bw = qxtest::MakePage(16, 2, 1);
    NIDATA nb = qxtest::MakeNidata(bw);
    Bytes o(32);
    EXPECT_EQ(Color2Gray(o.data(), bw.data.data(), &nb), ERR_NOTSUPPORT) << "1-bit input would be read past its end";
}

/* ---- RotateImage ------------------------------------------------------------ */

namespace {

// The stride is in bytes and may exceed what the width needs. The surplus bytes carry no meaning,
// so images are compared through Pixel and not by their raw data.
struct Image {
    int bits, width, height, stride;
    Bytes data;
};

Image RandomImage(int bits, int width, int height, int pad, uint32_t seed) {
    Image im{bits, width, height, (width * bits + 7) / 8 + pad, {}};
    im.data = RandomBytes(static_cast<size_t>(im.stride) * height, seed);
    return im;
}

// One-bit pixels run from the highest bit down: x = 10 is in byte 1 under mask 0x20. For them k is
// ignored; at other depths it picks the byte within the pixel. Coordinates are not checked.
int Pixel(const Image &im, int x, int y, int k = 0) {
    const uint8_t *row = im.data.data() + static_cast<size_t>(y) * im.stride;
    if (im.bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    return row[x * (im.bits / 8) + k];
}

// Strides, padding bytes and unused bits at the row ends are ignored, because a turned image comes
// back with a stride of its own. Three bytes per pixel are compared at 24 bits and one value
// otherwise.
bool SamePixels(const Image &a, const Image &b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < (a.bits == 24 ? 3 : 1); ++k)
                if (Pixel(a, x, y, k) != Pixel(b, x, y, k)) return false;
    return true;
}

// Turns into a new block; returns the result as an Image.
Image Turn(const Image &im, int angle) {
    uint8_t *out = nullptr;
    int32_t stride = 0, w = 0, h = 0;
    Bytes src = im.data;
    EXPECT_EQ(RotateImage(src.data(), &out, im.bits, im.width, im.height, im.stride, &stride, &w, &h, angle), 0);
    Image r{im.bits, w, h, stride, {}};
    if (out) {
        r.data.assign(out, out + static_cast<size_t>(stride) * h);
        FreeMemory(out);
    }
    return r;
}

}  // namespace

TEST(RotateImage, SmallMatrixExamples) {
    Image im{8, 3, 2, 3, {1, 2, 3, 4, 5, 6}};
    // The source rows are 1 2 3 and 4 5 6. Counter-clockwise, the last column 3 6 becomes the
    // first row, and the new stride is packed to 2 bytes.
    Image ccw = Turn(im, 11520);
    EXPECT_EQ(ccw.width, 2);
    EXPECT_EQ(ccw.height, 3);
    EXPECT_EQ(ccw.stride, 2);
    EXPECT_EQ(ccw.data, (Bytes{3, 6, 2, 5, 1, 4}));
    // 34560 is three times 11520, which makes it one clockwise quarter: the first column read
    // upwards, 4 1, becomes the first row.
    Image cw = Turn(im, 34560);
    EXPECT_EQ(cw.data, (Bytes{4, 1, 5, 2, 6, 3}));
    Image half = Turn(im, 23040);
    EXPECT_EQ(half.data, (Bytes{6, 5, 4, 3, 2, 1}));
    Image same = Turn(im, 0);
    EXPECT_EQ(same.data, im.data);
}

TEST(RotateImage, FourQuarterTurnsAreTheIdentity) {
    struct Size {
        int w, h, pad;
    };
    // Widths and heights on and off multiples of 8 exercise partial bytes on both sides of a
    // one-bit turn; the padded sizes make the source stride differ from the packed one.
    const Size sizes[] = {{1, 1, 0}, {13, 11, 0}, {9, 3, 1}, {16, 9, 0}, {5, 17, 2}};
    for (int bits : {1, 8, 24}) {
        for (const auto &s : sizes) {
            const Image im = RandomImage(bits, s.w, s.h, s.pad, bits * 100 + s.w);
            for (int angle : {11520, 34560}) {
                Image r = im;
                // Each turn feeds the width, height and stride it returned into the next, so a
                // wrong size would also spoil the later turns.
                for (int i = 0; i < 4; ++i) r = Turn(r, angle);
                EXPECT_TRUE(SamePixels(r, im)) << bits << " bits " << s.w << "x" << s.h << " angle " << angle;
            }
            // A half turn is two quarter turns, and each quarter turn is the
            // inverse of the other.
            EXPECT_TRUE(SamePixels(Turn(Turn(im, 11520), 11520), Turn(im, 23040))) << bits << " bits " << s.w;
            EXPECT_TRUE(SamePixels(Turn(Turn(im, 34560), 11520), im)) << bits << " bits " << s.w;
        }
    }
}

TEST(RotateImage, OneBitQuarterTurnKeepsEveryRow) {
    // 16 x 11: the three rows past the last multiple of 8 carry marks.
    Image im{1, 16, 11, 2, Bytes(22, 0)};
    im.data[10 * 2 + 0] = 0x80;   // pixel (0, 10)
    im.data[9 * 2 + 1] = 0x01;    // pixel (15, 9)
    Image ccw = Turn(im, 11520);
    ASSERT_EQ(ccw.width, 11);
    ASSERT_EQ(ccw.height, 16);
    ASSERT_EQ(ccw.stride, 2);
    // A counter-clockwise turn sends (x, y) to (y, width - 1 - x). With width 16, (0, 10) goes to
    // (10, 15) and (15, 9) to (9, 0).
    EXPECT_EQ(Pixel(ccw, 10, 15), 1) << "source (0, 10) lands in row 15, column 10";
    EXPECT_EQ(Pixel(ccw, 9, 0), 1) << "source (15, 9) lands in row 0, column 9";
}

TEST(RotateImage, InPlaceMatchesNewBuffer) {
    for (int bits : {1, 8, 24}) {
        for (int angle : {0, 11520, 23040, 34560}) {
            // The sizes are chosen so that quarter turns fit in place. At 8 bits, 7 x 16 with
            // stride 8 occupies 128 bytes and the turned 16 x 7 page needs 112.
            const Image im = RandomImage(bits, bits == 1 ? 16 : 7, 16, 1, bits + angle);
            const Image expected = Turn(im, angle);
            Bytes buf = im.data;
            // Passing the source itself as the output pointer requests a turn in place; the
            // pointer must come back unchanged, not replaced by a new block.
            uint8_t *p = buf.data();
            int32_t stride = 0, w = 0, h = 0;
            ASSERT_EQ(RotateImage(buf.data(), &p, bits, im.width, im.height, im.stride, &stride, &w, &h, angle), 0);
            EXPECT_EQ(p, buf.data());
            Image r{bits, w, h, stride, buf};
            EXPECT_TRUE(SamePixels(r, expected)) << bits << " bits angle " << angle;
        }
    }
}

TEST(RotateImage, PaddedPageEndingAtItsLastPixel) {
    // The caller's buffer stops at the last row's pixels, not at its stride:
    // every turn, new or in place, reads only those bytes.
    for (int bits : {1, 8, 24}) {
        for (int angle : {0, 11520, 23040, 34560}) {
            const Image im = RandomImage(bits, bits == 1 ? 16 : 7, 16, 5, bits + angle);
            // The last row counts only its pixel bytes. At 8 bits the stride is 7 + 5 = 12, so 15
            // * 12 + 7 = 187 bytes are used instead of 192.
            const size_t used = static_cast<size_t>(im.stride) * (im.height - 1) + (im.width * bits + 7) / 8;
            const Image expected = Turn(im, angle);
            for (bool inPlace : {false, true}) {
                if (inPlace && (angle == 11520 || angle == 34560)) continue;   // quarter turns need more room
                // A heap block of exactly this size lets a memory checker catch any access past
                // the last pixel.
                std::unique_ptr<uint8_t[]> tight(new uint8_t[used]);
                memcpy(tight.get(), im.data.data(), used);
                uint8_t *p = inPlace ? tight.get() : nullptr;
                int32_t stride = 0, w = 0, h = 0;
                ASSERT_EQ(RotateImage(tight.get(), &p, bits, im.width, im.height, im.stride, &stride, &w, &h, angle), 0);
                // In place, the block ends after the used bytes, so no more than that may be
                // copied; the next line then extends the copy to whole rows.
                Image r{bits, w, h, stride, Bytes(p, p + (inPlace ? used : static_cast<size_t>(stride) * h))};
                if (r.data.size() < static_cast<size_t>(stride) * h) r.data.resize(static_cast<size_t>(stride) * h);
                EXPECT_TRUE(SamePixels(r, expected)) << bits << " bits angle " << angle << " in place " << inPlace;
                // Only a block allocated by RotateImage goes to FreeMemory; the tight buffer
                // belongs to its unique_ptr.
                if (!inPlace) FreeMemory(p);
            }
        }
    }
}

TEST(RotateImage, InPlaceOneBitTurnThatDoesNotFitIsRefused) {
    // 16 x 9 in 18 bytes turns into 9 x 16 in 2 x 16 = 32 bytes.
    Image im = RandomImage(1, 16, 9, 0, 5);
    Bytes buf = im.data;
    uint8_t *p = buf.data();
    // Starting at -1 distinguishes a size left untouched from one written as 0.
    int32_t stride = -1, w = -1, h = -1;
    EXPECT_EQ(RotateImage(buf.data(), &p, 1, 16, 9, 2, &stride, &w, &h, 11520), QS_ILLEGALDATA);
    EXPECT_EQ(buf, im.data);
    EXPECT_EQ(w, -1);
}

TEST(RotateImage, OtherAnglesAndDepthsChangeNothing) {
    Image im{8, 3, 2, 3, {1, 2, 3, 4, 5, 6}};
    uint8_t *out = nullptr;
    int32_t stride = -1, w = -1, h = -1;
    // An unsupported angle still returns 0, so the return value alone does not prove that a turn
    // took place; the output pointer stays null. RotateImage32 answers the same angle with
    // ERR_BADVALUE.
    EXPECT_EQ(RotateImage(im.data.data(), &out, 8, 3, 2, 3, &stride, &w, &h, 5000), 0);
    // The call describes 24 bytes of pixels while the buffer has 6, so it depends on the depth
    // being turned away before any pixel is read.
    EXPECT_EQ(RotateImage(im.data.data(), &out, 32, 3, 2, 12, &stride, &w, &h, 11520), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(RotateImage(im.data.data(), &out, 8, 3, 2, 2, &stride, &w, &h, 11520), ERR_BADVALUE)
        << "a stride shorter than a row";
}

/* ---- RotateImage32 ---------------------------------------------------------- */

// Each turn against a naive reference on a padded page of random pixels,
// into a new block and in place; refusals with their ERR_ codes.
TEST(RotateImage32, TurnsMatchAReferenceIntoANewBlockAndInPlace) {
    const int width = 5, height = 3;
    // Rows are 5 * 4 + 4 = 24 bytes, so a turn that mistakes the stride for the row length gives
    // wrong pixels.
    const Image im = RandomImage(32, width, height, 4, 32);
    for (int angle : {QXANGLE_0, QXANGLE_CCW90, QXANGLE_180, QXANGLE_CW90}) {
        SCOPED_TRACE(angle);
        const bool quarter = angle == QXANGLE_CCW90 || angle == QXANGLE_CW90;
        const int ow = quarter ? height : width, oh = quarter ? width : height;
        Bytes want(static_cast<size_t>(ow) * oh * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int dx = x, dy = y;
                // The top right pixel (4, 0) goes to (0, 2) in a half turn, (0, 0)
                // counter-clockwise and (2, 4) clockwise. The commas keep both assignments under
                // their condition.
                if (angle == QXANGLE_180) dx = width - 1 - x, dy = height - 1 - y;
                else if (angle == QXANGLE_CCW90) dx = y, dy = width - 1 - x;
                else if (angle == QXANGLE_CW90) dx = height - 1 - y, dy = x;
                for (int k = 0; k < 4; ++k)
                    want[(static_cast<size_t>(dy) * ow + dx) * 4 + k] = static_cast<uint8_t>(Pixel(im, x, y, k));
            }
        Bytes src = im.data;
        uint8_t *out = nullptr;
        int32_t stride = 0, w = 0, h = 0;
        ASSERT_EQ(RotateImage32(src.data(), &out, width, height, im.stride, &stride, &w, &h, angle), 0);
        // Results are packed: 20 bytes a row for the half turn and angle 0, 12 for the quarter
        // turns, whatever the source stride was.
        EXPECT_EQ(stride, ow * 4);
        EXPECT_EQ(w, ow);
        EXPECT_EQ(h, oh);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(out, out + want.size()), want);
        FreeMemory(out);
        // The first call wrote to its own block, so src still holds the original page. In place
        // the packed result takes the first 60 of its 72 bytes, and only those are compared.
        uint8_t *same = src.data();
        ASSERT_EQ(RotateImage32(src.data(), &same, width, height, im.stride, &stride, &w, &h, angle), 0);
        EXPECT_EQ(Bytes(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    }
}

TEST(RotateImage32, RefusalsAnswerInErrCodes) {
    // Exactly a 3 x 2 page of four-byte pixels, so each call below departs from a valid request in
    // one argument.
    Bytes src(4 * 6, 7);
    uint8_t *out = nullptr;
    int32_t stride = -1, w = -1, h = -1;
    EXPECT_EQ(RotateImage32(src.data(), &out, 3, 2, 12, &stride, &w, &h, 5000), ERR_BADVALUE) << "not a right angle";
    EXPECT_EQ(RotateImage32(src.data(), &out, 3, 2, 11, &stride, &w, &h, 0), ERR_BADVALUE) << "a short stride";
    EXPECT_EQ(RotateImage32(nullptr, &out, 3, 2, 12, &stride, &w, &h, 0), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(w, -1);
}

/* ---- BuildToneCurve ------------------------------------------------------------ */

TEST(BuildToneCurve, NeutralGammaInvertContrastBrightness) {
    uint8_t t[256];
    // The arguments after the table are brightness, contrast, upper level, lower level, gamma and
    // invert; 100, 100, 255, 0, 100, 0 is neutral. Each call rebuilds all 256 entries, so checks
    // apply to the call just before them.
    BuildToneCurve(t, 100, 100, 255, 0, 100, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << "neutral settings give the identity";
    BuildToneCurve(t, 100, 100, 255, 0, 0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 0) << "gamma 0";
    BuildToneCurve(t, 100, 100, 255, 0, 100, 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 255 - i) << "invert";
    // Contrast 200: c = 127, the range narrows to 127..128.
    BuildToneCurve(t, 100, 200, 255, 0, 100, 0);
    EXPECT_EQ(t[126], 0);
    EXPECT_EQ(t[127], 0);
    EXPECT_EQ(t[128], 255);
    // Brightness 200: b = 127 added and limited.
    BuildToneCurve(t, 200, 100, 255, 0, 100, 0);
    EXPECT_EQ(t[0], 127);
    // 128 + 127 is exactly 255, so limiting takes effect from entry 129 on.
    EXPECT_EQ(t[128], 255);
    // Levels 200 / 50: (i - 50) * 255 / 150 between them.
    BuildToneCurve(t, 100, 100, 200, 50, 100, 0);
    EXPECT_EQ(t[49], 0);
    // (125 - 50) * 255 / 150 = 127.5, and the fraction is dropped.
    EXPECT_EQ(t[125], 127);
    EXPECT_EQ(t[200], 255);
    // Contrast 50: c = -63, L[i] = i * 129 / 255 + 63.
    BuildToneCurve(t, 100, 50, 255, 0, 100, 0);
    EXPECT_EQ(t[0], 63);
    // 255 * 129 / 255 + 63 = 192, so low contrast squeezes the output into 63 to 192.
    EXPECT_EQ(t[255], 192);
    // Gamma 200: sqrt.
    BuildToneCurve(t, 100, 100, 255, 0, 200, 0);
    // The exponent is 100 / 200: 255 * sqrt(64 / 255) is about 127.75 and is rounded to 128, where
    // cutting off would give 127.
    EXPECT_EQ(t[64], 128);
}
