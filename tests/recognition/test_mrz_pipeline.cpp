// Machine-readable-zone pipeline: scaling to 200 dpi, the card-size rule,
// form detection from the first character and the line lengths, and the
// export's checks and results.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "recognition/MRDLib.h"
#include "recognition/mrz_models.h"

namespace {
using namespace mrztest;

// Owns the pixels that MRDScaleImage hands out and frees them at scope end, also when a fatal
// assertion leaves the test early. Do not copy it, as both copies would free px. After a refused
// call px is null and goes to FreeMemory like that.
struct Scaled {
    int32_t rc, W = 0, H = 0;
    uint8_t *px = nullptr;
    ~Scaled() { FreeMemory(px); }
};

TEST(MrzScale, TwoHundredDpiCopiesAndEdgesComeFromTheLastPixels) {
    const int w = 230, h = 210;
    std::vector<uint8_t> src(static_cast<size_t>(w * h * 3));
    // The pattern repeats every 251 bytes, which does not match the row length of 230 or 690
    // bytes, so a shifted or repeated row is noticed.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 % 251);
    Scaled gray;
    // The gray case reads only the first w * h bytes of the buffer. At 200 dpi the factor is 1, so
    // the output must equal the source byte for byte.
    gray.rc = MRDScaleImage(src.data(), w, h, w, 200, 2, &gray.px, &gray.W, &gray.H);
    ASSERT_EQ(gray.rc, 0);
    ASSERT_EQ(gray.W, w);
    ASSERT_EQ(gray.H, h);
    EXPECT_EQ(std::vector<uint8_t>(gray.px, gray.px + w * h), std::vector<uint8_t>(src.begin(), src.begin() + w * h));
    // Colour at 100 dpi, padded source rows: the first and the last pixel of
    // the output are the source's.
    const int stride = w * 3 + 5;
    // Each row ends in five bytes of 0xEE. The last pixel lies right beside them, so interpolation
    // that reads one pixel too far would mix them in.
    std::vector<uint8_t> padded(static_cast<size_t>(stride * h), 0xEE);
    for (int y = 0; y < h; ++y) memcpy(&padded[static_cast<size_t>(y * stride)], &src[static_cast<size_t>(y * w * 3)], static_cast<size_t>(w * 3));
    Scaled c2;
    c2.rc = MRDScaleImage(padded.data(), w, h, stride, 100, 4, &c2.px, &c2.W, &c2.H);
    ASSERT_EQ(c2.rc, 0);
    ASSERT_EQ(c2.W, 2 * w);
    for (int c = 0; c < 3; ++c) {
        // Output rows are packed, without the source's padding. 230 x 210 at 100 dpi doubles to
        // 460 x 420, so the last pixel has index 419 * 460 + 459.
        const size_t lastOut = (static_cast<size_t>(c2.H - 1) * static_cast<size_t>(c2.W) + static_cast<size_t>(c2.W - 1)) * 3 + static_cast<size_t>(c);
        EXPECT_EQ(c2.px[lastOut], padded[static_cast<size_t>((h - 1) * stride + (w - 1) * 3 + c)]);
        EXPECT_EQ(c2.px[static_cast<size_t>(c)], padded[static_cast<size_t>(c)]);
    }
}

TEST(MrzScale, LinearRampStaysLinear) {
    // Bilinear interpolation reproduces a horizontal ramp; truncation costs
    // under 1.
    const int w = 150, h = 150;
    // Each value equals its column, 0 to 149, so it fits a byte and the expected output can be
    // computed directly.
    std::vector<uint8_t> src(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(x);
    Scaled s;
    ASSERT_EQ(MRDScaleImage(src.data(), w, h, w, 150, 2, &s.px, &s.W, &s.H), 0);
    ASSERT_EQ(s.W, 200);
    // First and last columns map onto each other, so the step is 149 / 199 and not 150 / 200.
    // Column 5, for instance, reads 3.74 and is stored as 3.
    const double fx = (w - 1.0) / (s.W - 1);
    for (int j = 0; j < s.H; j += 7)
        for (int i = 0; i < s.W; i += 5) {
            const double want = i * fx;
            EXPECT_NEAR(s.px[j * s.W + i], want, 1.0) << i << "," << j;
        }
}

TEST(MrzScale, RefusesWhatCannotBeScaled) {
    // The buffer holds 300 rows of 300 bytes, but two cases describe rows of 900. They depend on
    // the refusal coming before any pixel is read.
    std::vector<uint8_t> src(300 * 300, 100);
    struct Case {
        const char *name;
        int32_t w, h, stride, res, mode, want;
    } cases[] = {
        {"resolution 0", 300, 300, 300, 0, 2, MRD_ERR_NOTFOUND},
        {"negative resolution", 300, 300, 300, -200, 2, MRD_ERR_NOTFOUND},
        {"one column", 1, 300, 300, 1, 2, MRD_ERR_NOTFOUND},
        {"under 200 x 200 at 200 dpi", 199, 300, 300, 200, 2, MRD_ERR_NOTFOUND},
        {"mode 3", 300, 300, 900, 200, 3, MRD_ERR_NOTFOUND},
        {"rows shorter than pixels", 300, 300, 299, 200, 2, MRD_ERR_NOTFOUND},
        {"output past 32-bit sizes", 300, 300, 900, 1, 4, MRD_ERR_MEMORY},
    };
    // One column at 1 dpi would scale to 200 x 60000 and so pass the minimum size; it is refused
    // because there is no second column to interpolate with. 300 x 300 at 1 dpi gives 60000 x
    // 60000 x 3 bytes, over ten billion, hence the memory error.
    for (const auto &c : cases) {
        Scaled s;
        // The marker shows that a refused call leaves the output size untouched.
        s.W = -7;
        EXPECT_EQ(MRDScaleImage(src.data(), c.w, c.h, c.stride, c.res, c.mode, &s.px, &s.W, &s.H), c.want) << c.name;
        EXPECT_EQ(s.px, nullptr) << c.name;
        EXPECT_EQ(s.W, -7) << c.name;
    }
}

TEST(MrzPipeline, CardSize) {
    struct Case {
        int32_t W, H;
        uint8_t want;
    } cases[] = {{740, 480, 1}, {740, 600, 0}, {480, 740, 1}, {750, 400, 0}, {0, 0, 1}};
    // The rule ignores orientation, as 480 x 740 passes like 740 x 480, and a size of 0 x 0 counts
    // as a card.
    for (const auto &c : cases) EXPECT_EQ(MRDIsCardSize(c.W, c.H), c.want) << c.W << "x" << c.H;
}

// Work record with lines of the given lengths over a gray strip.
struct Lines {
    MRDINFO info;
    // info.line points into these vectors, so they must outlive info and must not be resized after
    // the constructor. A copied Lines would still point at the original's boxes. There is room for
    // three lines at most.
    std::vector<MRDCHARBOX> boxes[3];
    explicit Lines(std::vector<int32_t> lengths) {
        MRDInfoInitialize(&info);
        for (size_t n = 0; n < lengths.size(); ++n) {
            boxes[n].resize(static_cast<size_t>(lengths[n]));
            for (int32_t k = 0; k < lengths[n]; ++k) {
                MRDCHARBOX &b = boxes[n][static_cast<size_t>(k)];
                // Boxes are four pixels wide at a pitch of five, and lines are 20 rows apart. The
                // last of 44 boxes ends at column 220 and the third line at row 55, so all of them
                // fit the 240 x 80 strip.
                b.left = 2 + 5 * k, b.right = b.left + 3, b.top = 5 + 20 * static_cast<int32_t>(n), b.bottom = b.top + 10;
                info.line[n].box[k] = &b;
            }
            info.line[n].first = 0;
            // last is the index of the final box, not the number of boxes.
            info.line[n].last = lengths[n] - 1;
        }
    }
};

TEST(MrzPipeline, FormDetection) {
    struct Case {
        const char *name;
        int32_t letter;   // class the letter networks answer
        std::vector<int32_t> lengths;
        int32_t want, lineLength, nameLength, optLength;
    } cases[] = {
        {"P 44 44", 16, {44, 44}, MRD_FORM_PASSPORT, 0, 0, 0},
        {"V 44 44", 22, {44, 44}, MRD_FORM_VISA_A, 44, 39, 16},
        {"V 36 36", 22, {36, 36}, MRD_FORM_VISA_B, 36, 31, 8},
        {"V 44 36", 22, {44, 36}, MRD_ERR_NOTFOUND, 0, 0, 0},
        {"I 30 30 30", 9, {30, 30, 30}, MRD_FORM_CARD, 0, 0, 0},
        {"C 30 30 30", 3, {30, 30, 30}, MRD_FORM_CARD, 0, 0, 0},
        {"I 36 36", 9, {36, 36}, MRD_ERR_NOTFOUND, 0, 0, 0},
        {"no character", 0, {44, 44}, MRD_ERR_NOTFOUND, 0, 0, 0},
        {"P with 30 30", 16, {30, 30, 30}, MRD_ERR_NOTFOUND, 0, 0, 0},
    };
    std::vector<uint8_t> strip(240 * 80, 128);
    for (const auto &c : cases) {
        std::vector<int32_t> answers(15, 1);
        for (int k = 10; k < 15; ++k) answers[static_cast<size_t>(k)] = c.letter;
        // Without this the models of the previous case would stay loaded and answer with its
        // letter.
        MRDTerminal();
        ASSERT_EQ(MRDInitialize(Write(Bytes(SmallModels(answers)), "mrz_form_models").c_str()), 0);
        // A fresh record for each case keeps the visa lengths of one case out of the next.
        Lines l(c.lengths);
        EXPECT_EQ(MRDFormDetection(strip.data(), nullptr, 240, 80, &l.info), c.want) << c.name;
        EXPECT_EQ(l.info.visaLineLength, c.lineLength) << c.name;
        EXPECT_EQ(l.info.visaNameLength, c.nameLength) << c.name;
        EXPECT_EQ(l.info.visaOptionalLength, c.optLength) << c.name;
    }
    MRDTerminal();
}

// Describes an image with packed rows: 640 pixels of 24 bits give 1920 bytes per line. Tests that
// want padding enlarge BytesPerLine afterwards.
NIDATA Page(int w, int h, uint8_t mode, uint8_t bits) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = bits;
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(w * bits / 8);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    return ni;
}

TEST(MrzExport, RefusesBadCalls) {
    std::vector<uint8_t> px(600 * 400 * 3, 200);
    MRDRESULT r{};
    int64_t status = 0;
    struct Case {
        const char *name;
        bool ni, st, src, res;
        uint8_t mode, bits;
        int64_t msg, status;
    } cases[] = {
        {"no NIDATA", false, true, true, true, QX_MODE_GRAY, 8, ERR_BADVALUE, QS_BADPOINTER},
        {"no status", true, false, true, true, QX_MODE_GRAY, 8, ERR_BADVALUE, QS_BADPOINTER},
        {"no source", true, true, false, true, QX_MODE_GRAY, 8, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"no result", true, true, true, false, QX_MODE_GRAY, 8, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"1-bit mode", true, true, true, true, 1, 8, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"16 bits", true, true, true, true, QX_MODE_GRAY, 16, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"colour with 8 bits", true, true, true, true, QX_MODE_RGB, 8, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"gray with 24 bits", true, true, true, true, QX_MODE_GRAY, 24, ERR_BADVALUE, QS_BITSUNSUPPORTED},
    };
    // Each case breaks one argument of an otherwise valid call. A missing NIDATA or status pointer
    // is reported differently from a missing source or result.
    for (const auto &c : cases) {
        NIDATA ni = Page(600, 400, c.mode, c.bits);
        status = 0;
        EXPECT_EQ(MachineReadableDetection(c.src ? px.data() : nullptr, c.res ? &r : nullptr, c.ni ? &ni : nullptr,
                                           nullptr, c.st ? &status : nullptr),
                  c.msg)
            << c.name;
        // Without a status pointer nothing can be written, so only the return value counts there.
        if (c.st) EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(MrzExport, ReportsMissingModelsAndMissingZones) {
    ASSERT_EQ(QX_MODE_RGB & 0x7F, 4);
    // Sized for rows with three padding bytes, so the packed and the padded calls below both stay
    // inside it.
    std::vector<uint8_t> px((640 * 3 + 3) * 480, 200);
    MRDRESULT r;
    // The fill pattern shows that the call itself clears FormCode and pFields, even when it fails.
    // CallerByte is set after the fill and must survive.
    memset(&r, 0x5A, sizeof r);
    r.CallerByte = 1;
    int64_t status = 0;
    NIDATA ni = Page(640, 480, QX_MODE_RGB, 24);
    ni.InImage.BytesPerLine = 640 * 3;   // packed rows
    MRDTerminal();
    EXPECT_EQ(MachineReadableDetection(px.data(), &r, &ni, nullptr, &status), MRD_ERR_NOMODEL);
    EXPECT_EQ(status, QS_PROCESSFAILED);
    EXPECT_EQ(r.CallerByte, 1);
    const uint32_t form = r.FormCode;
    const void *fields = r.pFields;
    EXPECT_EQ(form, 0u);
    EXPECT_EQ(fields, nullptr);
    // With models, a page without a zone: no first line.
    ASSERT_EQ(MRDInitialize(Write(Bytes(SmallModels()), "mrz_export_models").c_str()), 0);
    for (uint8_t mode : {uint8_t{QX_MODE_RGB}, uint8_t{QX_MODE_GRAY}}) {
        // The record is rebuilt for each mode, as the padding below is added to BytesPerLine and
        // would otherwise pile up.
        ni = Page(640, 480, mode, mode == QX_MODE_GRAY ? 8 : 24);
        ni.InImage.BytesPerLine += 3;   // padded rows
        // The models are loaded now, so the error comes from the flat page, on which no line can
        // be found.
        EXPECT_EQ(MachineReadableDetection(px.data(), &r, &ni, nullptr, &status), MRD_ERR_NOTFOUND);
        EXPECT_EQ(status, QS_PROCESSFAILED);
    }
    // Mode 3 with 8 bits is not turned away as a bad value like mode 1 in RefusesBadCalls; it gets
    // as far as the scaling, which reports that nothing was found.
    ni = Page(640, 480, 3, 8);   // a mode the pipeline does not scale
    EXPECT_EQ(MachineReadableDetection(px.data(), &r, &ni, nullptr, &status), MRD_ERR_NOTFOUND);
    MRDTerminal();
    // Freeing must succeed even though no call produced a result.
    EXPECT_EQ(MachineReadableDetectionFreeMemory(&r), 0);
}

}  // namespace
