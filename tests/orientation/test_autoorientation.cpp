// The AutoOrientation export: the status of each reading, the page turned
// upright at every depth and stride (equal to the upright page), detection
// only, an inset found through the area, blank and undecided pages, and the
// refused calls.
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "tests/orientation/GlyphPage.h"
#include "tests/support/debug_scope.h"

namespace {

// Runs AutoOrientation on drawn pages and checks its return value, the separate status and the
// pixels it hands back. Each call gets an NIDATA record that describes the input and receives the
// output size, plus a pointer for the output page. The fixture starts the library before each test
// and ends it afterwards. Where the output pointer goes in as null and a page comes back, the test
// releases it with FreeMemory; the in-place case uses a vector's own memory instead.
class AutoOrientationExport : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("orientation"); }
    void TearDown() override { TerminateLib(); }
};

// Fields not set here stay zero, among them the area and the page number. The tests pass rotate 2
// to get a page back and 6 to get the reading alone.
NIDATA Record(int32_t w, int32_t h, int32_t bpp, int32_t stride, uint8_t rotate) {
    NIDATA ni{};
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bpp);
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.Rotate = rotate;
    return ni;
}

TEST_F(AutoOrientationExport, TurnedPagesComeBackUpright) {
    // The glyph line fills rows 150 to 249, and a half turn of 400 rows maps that range onto
    // itself. The two pages therefore differ in the glyphs' shape and horizontal place, not in the
    // rows they use.
    const int32_t w = 1200, h = 400;
    const auto upright = Page(w, h, false), turned = Page(w, h, true);
    for (int32_t bpp : {1, 8, 24, 32}) {
        for (int32_t pad : {0, 5}) {
            // Names the failing case in one number: 245 is 24 bits with 5 bytes of padding.
            SCOPED_TRACE(bpp * 10 + pad);
            const int32_t packed = (w * bpp + 7) / 8, stride = packed + pad;
            const auto want = AtDepth(upright, w, h, bpp, stride);
            for (bool isTurned : {false, true}) {
                auto src = AtDepth(isTurned ? turned : upright, w, h, bpp, stride);
                NIDATA ni = Record(w, h, bpp, stride, 2);
                unsigned char *out = nullptr;
                int64_t status = 0;
                ASSERT_EQ(AutoOrientation(src.data(), &out, &ni, nullptr, &status), 0);
                EXPECT_EQ(status, isTurned ? QS_ANGLE180 : QS_ANGLE0);
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), static_cast<uint32_t>(w));
                EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageHeight), static_cast<uint32_t>(h));
                // The output pitch depends on the depth. 1-bit pages report it, 32-bit pages come
                // back packed (4800 bytes a row even when the input had 4805), and the others keep
                // the input stride.
                const int32_t outStride = bpp == 1 ? ni.OutImage.BW.BytesPerLine : bpp == 32 ? w * 4 : stride;
                if (bpp == 1) {
                    EXPECT_EQ(outStride, stride);
                }
                // Counts differing rows, so a wrong page gives one failure and not hundreds. Only
                // the packed bytes are compared, since padding carries no pixels.
                int bad = 0;
                for (int32_t y = 0; y < h; ++y)
                    bad += memcmp(out + static_cast<size_t>(y) * outStride, want.data() + static_cast<size_t>(y) * stride,
                                  static_cast<size_t>(packed)) != 0;
                EXPECT_EQ(bad, 0);
                FreeMemory(out);
            }
        }
    }
    // A quarter turn clockwise comes back through the counter-clockwise turn.
    {
        std::vector<uint8_t> cw(upright.size());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) cw[static_cast<size_t>(x) * h + (h - 1 - y)] = upright[static_cast<size_t>(y) * w + x];
        // Width and height trade places: the turned page is 400 pixels wide and 1200 lines high,
        // with a stride of 400.
        NIDATA ni = Record(h, w, 8, h, 2);
        unsigned char *out = nullptr;
        int64_t status = 0;
        ASSERT_EQ(AutoOrientation(cw.data(), &out, &ni, nullptr, &status), 0);
        EXPECT_EQ(status, QS_ANGLE90);
        EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), static_cast<uint32_t>(w));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(0, memcmp(out, upright.data(), upright.size()));
        FreeMemory(out);
    }
    // In place, into the caller's own buffer.
    auto src = AtDepth(turned, w, h, 8, w);
    // At 8 bits without padding AtDepth copies the page byte for byte, which is why src can be
    // compared with upright directly below.
    NIDATA ni = Record(w, h, 8, w, 2);
    // Output and input are the same memory here. The vector owns it, so there is no FreeMemory at
    // the end.
    unsigned char *out = src.data();
    int64_t status = 0;
    ASSERT_EQ(AutoOrientation(src.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_ANGLE180);
    EXPECT_EQ(src, upright);
}

TEST_F(AutoOrientationExport, DetectOnlyAreasAndUndecidedPages) {
    const int32_t w = 1200, h = 400;
    auto turned = Page(w, h, true);
    NIDATA ni = Record(w, h, 8, w, 6);
    // Any non-null address that is no output block would do. It is only compared afterwards, to
    // show that detection leaves the caller's pointer alone.
    unsigned char *sentinel = reinterpret_cast<unsigned char *>(&ni);
    unsigned char *out = sentinel;
    int64_t status = 0;
    ASSERT_EQ(AutoOrientation(turned.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(status, QS_ANGLE180);
    EXPECT_EQ(out, sentinel);
    // Still the zero from Record, as no page was produced.
    EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), 0u);
    // An inset turned by a half turn on an otherwise blank page, found through the area.
    std::vector<uint8_t> page(static_cast<size_t>(w) * 1000, 240);
    // Both pages are 1200 wide and unpadded, so a single copy places the 400 rows at 500 to 899.
    memcpy(page.data() + static_cast<size_t>(500) * w, turned.data(), turned.size());
    NIDATA inset = Record(w, 1000, 8, w, 6);
    inset.OutImage.AOArea.AreaLeft = 0;
    inset.OutImage.AOArea.AreaTop = 500;
    inset.OutImage.AOArea.AreaRight = static_cast<uint16_t>(w - 1);
    // The area bounds are inclusive: 500 + 400 - 1 = 899, and 1199 on the right.
    inset.OutImage.AOArea.AreaBottom = 899;
    // A null output pointer is accepted with rotate 6; RefusedCalls shows it refused with rotate
    // 2.
    ASSERT_EQ(AutoOrientation(page.data(), nullptr, &inset, nullptr, &status), 0);
    EXPECT_EQ(status, QS_ANGLE180);
    // Blank paper: nothing to read.
    std::vector<uint8_t> blank(static_cast<size_t>(w) * h, 255);
    NIDATA b = Record(w, h, 8, w, 2);
    out = nullptr;
    // An empty page is an error and yields no block, unlike the blobs below, which return 0 with a
    // copy that has to be freed.
    EXPECT_EQ(AutoOrientation(blank.data(), &out, &b, nullptr, &status), ERR_NODATA);
    EXPECT_EQ(status, QS_ORIENTATIONFAILED);
    EXPECT_EQ(out, nullptr);
    // Round blobs: no reading, an upright copy.
    std::vector<uint8_t> blobs(static_cast<size_t>(800) * 300, 250);
    // Discs of radius 30 look the same after any quarter turn, so there is ink on the page but no
    // hint of which way is up.
    for (int g = 0; g < 6; ++g)
        for (int y = -30; y <= 30; ++y)
            for (int x = -30; x <= 30; ++x)
                if (x * x + y * y <= 900) blobs[static_cast<size_t>(150 + y) * 800 + 80 + g * 110 + x] = 10;
    NIDATA r = Record(800, 300, 8, 800, 2);
    out = nullptr;
    ASSERT_EQ(AutoOrientation(blobs.data(), &out, &r, nullptr, &status), 0);
    EXPECT_EQ(status, QS_NORESULT);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(0, memcmp(out, blobs.data(), blobs.size()));
    FreeMemory(out);
}

TEST_F(AutoOrientationExport, RefusedCalls) {
    // The buffer holds 10000 bytes, less than some records below describe, so those calls must be
    // refused before any pixels are read.
    std::vector<uint8_t> p(100 * 100, 255);
    int64_t status = 0;
    unsigned char *out = nullptr;
    NIDATA ni = Record(100, 100, 8, 100, 2);
    EXPECT_EQ(AutoOrientation(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(AutoOrientation(p.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(AutoOrientation(p.data(), nullptr, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    // The stride of 200 is right for 16 bits, which leaves the depth as the only reason to refuse.
    NIDATA deep = Record(100, 100, 16, 200, 2);
    EXPECT_EQ(AutoOrientation(p.data(), &out, &deep, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    // 100 pixels at 24 bits need 300 bytes a row, but the record claims 100.
    NIDATA shortRows = Record(100, 100, 24, 100, 2);
    EXPECT_EQ(AutoOrientation(p.data(), &out, &shortRows, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace

namespace {

// With image dumps on, the input and the turned page are dumped under the
// page number; the first page of a run clears the dumps of earlier runs.
TEST_F(AutoOrientationExport, NumberedDumps) {
    qxtest::DebugScope debug("aodumps", static_cast<uint32_t>(QXDBG_IMAGE) | 1u);
    // The stale files are empty. AutoOri0002 is not written again by this run, so its absence
    // later proves the clearing, while the other two must be replaced by readable images.
    for (const char *name : {"AutoOri0001.tif", "AutoOri0002.tif", "AutoOri0001_Out.tif"}) {
        FILE *stale = fopen(debug.path(name).c_str(), "w");
        ASSERT_NE(stale, nullptr);
        fclose(stale);
    }
    const int32_t w = 1200, h = 400;
    const auto turned = Page(w, h, true);
    // Page 1 has to come first, as it triggers the clearing. Its dumps must then survive page 3,
    // which is why they are read only after the loop.
    for (int page : {1, 3}) {
        NIDATA ni = Record(w, h, 8, w, 2);
        ni.InImage.CurPages = static_cast<uint16_t>(page);
        unsigned char *out = nullptr;
        int64_t status = 0;
        // The parameter is not const, but out is null, so the result goes to a separate block and
        // turned can serve for both pages.
        ASSERT_EQ(AutoOrientation(const_cast<uint8_t *>(turned.data()), &out, &ni, nullptr, &status), 0);
        FreeMemory(out);
    }
    EXPECT_FALSE(std::filesystem::exists(debug.path("AutoOri0002.tif")));
    for (const char *name : {"AutoOri0001.tif", "AutoOri0001_Out.tif", "AutoOri0003.tif", "AutoOri0003_Out.tif"}) {
        SCOPED_TRACE(name);
        const qxtest::TiffImage t = qxtest::ReadTiff(debug.path(name));
        EXPECT_EQ(t.width, w);
        EXPECT_EQ(t.height, h);
    }
    // The turned page is dumped upright.
    const qxtest::TiffImage out = qxtest::ReadTiff(debug.path("AutoOri0001_Out.tif"));
    const auto upright = Page(w, h, false);
    // The sizes must agree first: 1200 * 400 = 480000 bytes, one per pixel with no row padding.
    ASSERT_EQ(out.rows.size(), upright.size());
    EXPECT_EQ(out.rows, upright);
}

}  // namespace
