// The blank-page exports: refusals, the answer codes, the size fields, the
// depth and stride a page is read with, both pipelines and the infrared mask.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/lifecycle.h"
#include "quenderlux.h"
#include "support/BlankPages.h"

namespace {

using qxtest::Sheet;
using qxtest::SheetKind;

class BlankExports : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeLib("blank exports");
        nModelVariant = 0;
    }
    void TearDown() override {
        nModelVariant = 0;
        TerminateLib();
    }
};

NIDATA Record(uint8_t mode, uint8_t bits, uint32_t w, uint32_t h, uint32_t stride, uint16_t dpi) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = bits;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = stride;
    ni.InImage.XRes = ni.InImage.YRes = dpi;
    ni.InImage.BackgroundColor = 255;
    return ni;
}

NIDATA SheetRecord(const Sheet &s) {
    const uint8_t mode = static_cast<uint8_t>(s.bits == 1 ? QX_MODE_BW : s.bits == 8 ? QX_MODE_GRAY : QX_MODE_RGB);
    return Record(mode, static_cast<uint8_t>(s.bits), static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height),
                  static_cast<uint32_t>(s.stride), static_cast<uint16_t>(s.dpi));
}

struct Answer {
    int64_t msg, status;
};
Answer Detect(const uint8_t *page, NIDATA &ni) {
    int64_t status = 0x5A5A;
    const int64_t msg = BlankPageDetection(const_cast<uint8_t *>(page), nullptr, &ni, nullptr, &status);
    return {msg, status};
}

TEST_F(BlankExports, Refusals) {
    std::vector<uint8_t> page(64 * 64, 255);
    NIDATA ni = Record(QX_MODE_GRAY, 8, 64, 64, 64, 300);
    int64_t status = 0;
    EXPECT_EQ(BlankPageDetection(nullptr, nullptr, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(BlankPageDetection(page.data(), nullptr, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    EXPECT_EQ(BlankPageDetectionIR(page.data(), nullptr, nullptr, &ni, nullptr, nullptr, &status),
              ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    // The older pipeline does not read the infrared plane.
    nModelVariant = 1;
    EXPECT_EQ(BlankPageDetectionIR(page.data(), nullptr, nullptr, &ni, nullptr, nullptr, &status), 0);
    EXPECT_EQ(status, QS_BLANKPAGE);
    nModelVariant = 0;
    // ScanMode and BitsPerPixel must describe the same rows.
    struct Pair {
        uint8_t mode, bits;
    } pairs[] = {{QX_MODE_GRAY, 24}, {QX_MODE_RGB, 8}, {QX_MODE_BW, 8}, {QX_MODE_RGBA, 24}, {3, 8}, {QX_MODE_GRAY, 1}};
    for (const auto &p : pairs) {
        NIDATA bad = Record(p.mode, p.bits, 16, 16, 64, 300);
        const Answer a = Detect(page.data(), bad);
        EXPECT_EQ(a.msg, ERR_BADVALUE) << int(p.mode) << "/" << int(p.bits);
        EXPECT_EQ(a.status, QS_MODEUNSUPPORTED);
    }
    NIDATA shortRows = Record(QX_MODE_RGB, 24, 20, 20, 59, 300);
    const Answer a = Detect(page.data(), shortRows);
    EXPECT_EQ(a.msg, ERR_BADVALUE);
    EXPECT_EQ(a.status, QS_ILLEGALDATA);
}

TEST_F(BlankExports, AnswersAndSizes) {
    struct Case {
        const char *name;
        SheetKind kind;
        int threshold;
        int64_t status;
    } cases[] = {
        {"white page", SheetKind::White, 50, QS_BLANKPAGE},
        {"text line", SheetKind::TextLine, 50, 0},
        {"threshold 255 as 100", SheetKind::White, 255, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s = qxtest::MakeSheet(c.kind, 100, 8);
        NIDATA ni = SheetRecord(s);
        ni.OutImage.BlankThreshold = static_cast<uint8_t>(c.threshold);
        const Answer a = Detect(s.data.data(), ni);
        EXPECT_EQ(a.msg, 0);
        EXPECT_EQ(a.status, c.status);
        const uint32_t outWidth = ni.OutImage.ImageWidth, outHeight = ni.OutImage.ImageHeight;   // packed fields
        EXPECT_EQ(outWidth, static_cast<uint32_t>(s.width));
        EXPECT_EQ(outHeight, static_cast<uint32_t>(s.height));
    }
    // No rows, or a resolution below 50: a general failure, sizes still set.
    uint8_t px = 255;
    NIDATA ni = Record(QX_MODE_GRAY, 8, 1, 1, 1, 49);
    const Answer a = Detect(&px, ni);
    EXPECT_EQ(a.msg, ERR_UNKNOWN);
    const uint32_t outWidth = ni.OutImage.ImageWidth;
    EXPECT_EQ(outWidth, 1u);
}

// A working image of one gray level has no histogram peak: its single bin
// is flattened as the scanner background's spike, and with no extreme levels
// the analysis gives up (ERR_UNKNOWN, status 0). At 200 dpi the working image
// takes every fourth line, so stripes of two lines look uniform; stripes of
// four lines do not.
TEST_F(BlankExports, UniformWorkingImageHasNoPeak) {
    struct Case {
        const char *what;
        int period;   // lines per light and dark pair; 0: one level
        int64_t msg;
    } cases[] = {
        {"uniform gray 200", 0, ERR_UNKNOWN},
        {"stripes of two lines", 4, ERR_UNKNOWN},
        {"stripes of four lines", 8, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> page(600 * 800, 200);
        if (c.period)
            for (int y = 0; y < 800; ++y)
                if (y % c.period < c.period / 2) std::fill_n(page.begin() + y * 600, 600, uint8_t{128});
        NIDATA ni = Record(QX_MODE_GRAY, 8, 600, 800, 600, 200);
        const Answer a = Detect(page.data(), ni);
        EXPECT_EQ(a.msg, c.msg) << c.what;
        EXPECT_EQ(a.status, 0) << c.what;
    }
}

// Padded rows give the decision of packed rows; 32-bit pages are read in the
// order their ScanMode names; the older pipeline takes all depths.
TEST_F(BlankExports, RowsDepthsAndPipelines) {
    for (SheetKind k : {SheetKind::White, SheetKind::TextLine, SheetKind::Signature}) {
        SCOPED_TRACE(qxtest::SheetName(k));
        Sheet s = qxtest::MakeSheet(k, 150, 24);
        NIDATA packed = SheetRecord(s);
        packed.OutImage.BlankThreshold = 60;
        const Answer ref = Detect(s.data.data(), packed);
        // The same page with 5 bytes of noise after every row.
        const size_t row = static_cast<size_t>(s.stride), padded = row + 5;
        std::vector<uint8_t> pad(padded * static_cast<size_t>(s.height), 0x11);
        for (int y = 0; y < s.height; ++y) memcpy(&pad[y * padded], &s.data[y * row], row);
        NIDATA ni = SheetRecord(s);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(padded);
        ni.OutImage.BlankThreshold = 60;
        const Answer a = Detect(pad.data(), ni);
        EXPECT_EQ(a.msg, ref.msg);
        EXPECT_EQ(a.status, ref.status);
        // As RGBA and as ARGB pixels.
        for (int m : {QX_MODE_RGBA, QX_MODE_ARGB}) {
            const uint8_t mode = static_cast<uint8_t>(m);
            std::vector<uint8_t> px4(static_cast<size_t>(s.width) * s.height * 4, 0);
            const size_t off = mode == QX_MODE_ARGB ? 1 : 0;
            for (size_t i = 0; i < static_cast<size_t>(s.width) * s.height; ++i)
                for (size_t c = 0; c < 3; ++c) px4[i * 4 + off + c] = s.data[i * 3 + c];
            NIDATA n4 = Record(mode, 32, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height),
                               static_cast<uint32_t>(s.width) * 4, 150);
            n4.OutImage.BlankThreshold = 60;
            const Answer b = Detect(px4.data(), n4);
            EXPECT_EQ(b.msg, 0);
            EXPECT_EQ(b.status, ref.status) << int(mode);
            nModelVariant = 1;
            const Answer older = Detect(px4.data(), n4);
            nModelVariant = 0;
            EXPECT_EQ(older.msg, 0);
            EXPECT_EQ(older.status, k == SheetKind::White ? QS_BLANKPAGE : 0) << int(mode);
        }
    }
    // A small 32-bit page by the RGB mean: ARGB (255, 0, 0) is dark, the same
    // bytes as RGBA (255, 255, 0) are light.
    std::vector<uint8_t> small(40 * 30 * 4);
    for (size_t i = 0; i < 40 * 30; ++i) {
        const uint8_t px[4] = {0, 255, 255, 255}, odd[4] = {255, 255, 0, 0};
        memcpy(&small[i * 4], i % 50 == 0 ? odd : px, 4);
    }
    // Sensitivities that count every dark pixel: 0 for the newer pipeline,
    // 100 (user 0) for the older one.
    for (int older = 0; older < 2; ++older) {
        nModelVariant = older;
        const uint8_t strict = static_cast<uint8_t>(older ? 100 : 0);
        NIDATA argb = Record(QX_MODE_ARGB, 32, 40, 30, 160, 300);
        argb.OutImage.BlankThreshold = strict;
        argb.OutImage.RefBlankSize = 1;
        EXPECT_EQ(Detect(small.data(), argb).status, 0) << older;
        NIDATA rgba = Record(QX_MODE_RGBA, 32, 40, 30, 160, 300);
        rgba.OutImage.BlankThreshold = strict;
        rgba.OutImage.RefBlankSize = 1;
        EXPECT_EQ(Detect(small.data(), rgba).status, QS_BLANKPAGE) << older;
    }
}

TEST_F(BlankExports, InfraredMask) {
    Sheet s = qxtest::MakeSheet(SheetKind::TextLine, 150, 8);
    NIDATA ni = SheetRecord(s);
    ni.OutImage.BlankThreshold = 60;
    int64_t status = 0;
    // The infrared plane sees the same text: not blank.
    std::vector<uint8_t> ir = s.data;
    EXPECT_EQ(BlankPageDetectionIR(s.data.data(), ir.data(), nullptr, &ni, nullptr, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    // Bright everywhere in infrared (visible-only ink): blank.
    std::fill(ir.begin(), ir.end(), 250);
    EXPECT_EQ(BlankPageDetectionIR(s.data.data(), ir.data(), nullptr, &ni, nullptr, nullptr, &status), 0);
    EXPECT_EQ(status, QS_BLANKPAGE);
}

}  // namespace
