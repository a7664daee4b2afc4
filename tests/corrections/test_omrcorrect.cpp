// OMR correction: a form whose four corner marks sit where its template
// says comes back as itself; marks shifted by a few pixels are put back;
// templates that cannot be used are refused with their codes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/support.h"

namespace {

constexpr int kW = 600, kH = 800;
// Template corner mark centres (left-top, right-top, left-bottom, right-bottom).
const OMRSortPoint kCorners[4] = {{60, 60}, {540, 60}, {60, 740}, {540, 740}};

std::string Template(const std::string &name) {
    OMRMarkPos pos{0, 0, 10, 10, 5, 5, nullptr};
    OMRMark mark{0, 0, kW, kH, nullptr, &pos};
    const std::string path = qxtest::ScratchDir("omr-correct-" + name) + "/form.omr";
    EXPECT_EQ(OMRWriteTemplate(path.c_str(), kW, kH, &mark, nullptr, kCorners, 4), 0);
    return path;
}

// A gray form: paper, text-like bars, and 24 x 24 marks at the corners shifted by (dx, dy).
std::vector<uint8_t> Form(int dx, int dy) {
    std::vector<uint8_t> p(static_cast<size_t>(kW) * kH, 240);
    for (int y = 150; y < 650; y += 40)
        for (int x = 120 + dx; x < 480 + dx; ++x)
            for (int t = 0; t < 6; ++t) p[static_cast<size_t>(y + dy + t) * kW + x] = 60;
    for (const auto &c : kCorners)
        for (int y = c.y - 12 + dy; y < c.y + 12 + dy; ++y)
            for (int x = c.x - 12 + dx; x < c.x + 12 + dx; ++x) p[static_cast<size_t>(y) * kW + x] = 10;
    return p;
}

TEST(OMRCorrect, FormAlignedToItsTemplate) {
    const std::string path = Template("aligned");
    for (auto [dx, dy] : {std::pair{0, 0}, {6, -4}}) {
        SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
        const auto scan = Form(dx, dy);
        const auto want = Form(0, 0);
        uint8_t *out = nullptr;
        uint32_t w = 0, h = 0;
        int64_t status = 9;
        ASSERT_EQ(OMRCorrectMain(scan.data(), 200, 0, kW, kH, kW, &out, &w, &h, path.c_str(), &status), 0);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(w, static_cast<uint32_t>(kW));
        ASSERT_EQ(h, static_cast<uint32_t>(kH));
        // The text bars land where the template has them (within a pixel).
        int mismatches = 0;
        for (int y = 100; y < 700; ++y)
            for (int x = 100; x < 500; ++x) {
                const int a = out[static_cast<size_t>(y) * kW + x], b = want[static_cast<size_t>(y) * kW + x];
                mismatches += std::abs(a - b) > 100;
            }
        // Mark centres are found to a pixel, so bar edges may sit a pixel
        // off; an uncorrected 4-line shift would miss 8 lines of each bar.
        EXPECT_LT(mismatches, 3 * 12 * 360);
        FreeMemory(out);
    }
}

TEST(OMRCorrect, Refusals) {
    const auto scan = Form(0, 0);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    int64_t status = 0;
    const std::string dir = qxtest::ScratchDir("omr-correct-bad");
    EXPECT_EQ(OMRCorrectMain(scan.data(), 200, 0, kW, kH, kW, &out, &w, &h, (dir + "/none.omr").c_str(), &status),
              ERR_NOFILE);
    EXPECT_EQ(status, QS_NOTEMPLATE);
    EXPECT_EQ(OMRCorrectMain(scan.data(), 200, 0, kW, kH, kW - 1, &out, &w, &h, "x", &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, ERR_BADVALUE);
    // Corner marks that do not span a quadrilateral.
    const OMRSortPoint flat[4] = {{60, 60}, {60, 60}, {60, 740}, {540, 740}};
    OMRMarkPos pos{0, 0, 10, 10, 5, 5, nullptr};
    OMRMark mark{0, 0, kW, kH, nullptr, &pos};
    const std::string bad = dir + "/flat.omr";
    ASSERT_EQ(OMRWriteTemplate(bad.c_str(), kW, kH, &mark, nullptr, flat, 4), 0);
    EXPECT_EQ(OMRCorrectMain(scan.data(), 200, 0, kW, kH, kW, &out, &w, &h, bad.c_str(), &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_NORESULT);
    // A blank page: no marks, no grid.
    std::vector<uint8_t> blank(static_cast<size_t>(kW) * kH, 240);
    EXPECT_EQ(OMRCorrectMain(blank.data(), 200, 0, kW, kH, kW, &out, &w, &h, Template("blank").c_str(), &status),
              ERR_NODATA);
    EXPECT_EQ(status, QS_BADSETTING);
    EXPECT_EQ(out, nullptr);
    // The export: mode checks and the output mode.
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = kW;
    ni.InImage.Line = kH;
    ni.InImage.BytesPerLine = kW;
    ni.InImage.XRes = 200;
    unsigned char *o = nullptr;
    ASSERT_EQ(OMRCorrection(const_cast<unsigned char *>(scan.data()), &o, &ni, Template("export").c_str(), &status), 0);
    EXPECT_EQ(uint16_t{ni.OutImage.OutMode}, QX_MODE_GRAY);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, static_cast<uint32_t>(kW));
    FreeMemory(o);
    ni.InImage.ScanMode = QX_MODE_BW;
    EXPECT_EQ(OMRCorrection(const_cast<unsigned char *>(scan.data()), &o, &ni, "x", &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_MODEUNSUPPORTED);
    EXPECT_EQ(OMRCorrection(nullptr, &o, &ni, "x", &status), ERR_ILLEGALINPUTBUFFER);
}

}  // namespace
