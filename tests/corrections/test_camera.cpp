// Camera crop-deskew: the rotation renderer, gray conversion and helpers on
// small inputs with exact outputs, the edge fill's scans, and both finders on
// generated photographs of a page turned by a known angle on a dark table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "core/QXGlobal.h"
#include "corrections/camera.h"
#include "corrections/CORLib.h"
#include "support/CameraPhoto.h"
#include "support/TextPage.h"
#include "support/debug_scope.h"

namespace {

NIDATA CameraNi(int bits) {
    NIDATA ni{};
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.ScanMode = bits == 24 ? 4 : bits == 8 ? 2 : 8;
    ni.OutImage.AutoCrop = 1;
    return ni;
}

// Orientation engine stand-in: the page is upright; counts its calls.
int g_engineCalls = 0;
double g_engineAngle = 0;
int32_t UprightEngine(const uint8_t *, int32_t, int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t mode, int32_t l1,
                      int32_t t1, int32_t, int32_t, int32_t l2, int32_t t2, int32_t r2, int32_t b2, double *angle) {
    ++g_engineCalls;
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(l1 + t1 + l2 + t2 + r2 + b2, 0);
    *angle = g_engineAngle;
    return 0;
}

struct Engine {
    Engine() { pfnAOPMain = UprightEngine, g_engineCalls = 0, g_engineAngle = 0; }
    ~Engine() { pfnAOPMain = nullptr; }
};

}  // namespace

TEST(Camera, RendererShortcutOffsetsAndOutputModes) {
    std::vector<uint8_t> src(6 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(10 * i + 1);
    NIDATA ni = CameraNi(8);
    // Unturned, unshifted, full window: a byte-for-byte copy.
    std::vector<uint8_t> dst(src.size(), 0);
    CDFCDeskewOnly(src.data(), 6, 4, 0, 0, 6, 4, 0.0, dst.data(), 1, 0, 0, &ni);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(ni.OutImage.OutMode, 2);   // an empty output mode takes the scan mode
    // Shifted by one column: the last column is never a top-left neighbour.
    std::fill(dst.begin(), dst.end(), 7);
    CDFCDeskewOnly(src.data(), 6, 4, 0, 0, 6, 4, 0.0, dst.data(), 1, 1, 0, &ni);
    EXPECT_EQ(dst[0], src[1]);
    EXPECT_EQ(dst[4], 7);   // column 5 of the source
    EXPECT_EQ(dst[3 * 6], 7);   // row 3 of the source
    // Left of the source (negative sample position) is skipped.
    std::fill(dst.begin(), dst.end(), 7);
    CDFCDeskewOnly(src.data(), 6, 4, 0, 0, 6, 4, 0.0, dst.data(), 1, -1, 0, &ni);
    EXPECT_EQ(dst[0], 7);
    EXPECT_EQ(dst[1], src[0]);
    // A quarter turn: frame (c, r) samples (-r, c) exactly.
    std::fill(dst.begin(), dst.end(), 7);
    CDFCDeskewOnly(src.data(), 6, 4, 0, 0, 2, 2, M_PI / 2, dst.data(), 1, 1, -2, &ni);
    EXPECT_EQ(dst[0], src[1 * 6 + 2]);   // c = 1, r = -2 -> x = 2, y = 1

    // Colour rendering into four-byte modes, and an output mode without layout.
    const uint8_t rgb[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    NIDATA cni = CameraNi(24);
    struct Case {
        uint16_t outMode;
        uint8_t expect[4];
    } cases[] = {{8, {10, 20, 30, 0}}, {16, {0, 10, 20, 30}}, {2, {9, 9, 9, 9}}};
    for (const auto &c : cases) {
        cni.OutImage.OutMode = c.outMode;
        uint8_t out[4] = {9, 9, 9, 9};
        CDFCDeskewOnly(rgb, 2, 2, 0, 0, 1, 1, 1e-12, out, 3, 0, 0, &cni);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.expect, c.expect + 4)) << c.outMode;
    }
}

TEST(Camera, GrayConversionAndHelpers) {
    NIDATA ni = CameraNi(24);
    ni.InImage.Pixel = 2, ni.InImage.Line = 1;
    const uint8_t rgb[6] = {255, 255, 255, 10, 20, 30};
    struct Case {
        uint8_t filter;
        int32_t w0, w1, w2;
        uint8_t a, b;
    } cases[] = {{0, 3, 6, 1, 255, 18}, {0, 1, 0, 0, 255, 10}, {0, 0, 0, 1, 255, 30}, {0, 1, 1, 2, 255, 22},
                 {2, 1, 0, 0, 255, 20}, {3, 1, 0, 0, 255, 30}, {9, 0, 1, 0, 255, 10}};
    for (const auto &c : cases) {
        ni.OutImage.Gray.ColorFilter = c.filter;
        uint8_t g[2] = {};
        EXPECT_EQ(CDFCColor2Gray(g, rgb, c.w0, c.w1, c.w2, &ni), 0);
        EXPECT_EQ(g[0], c.a);
        EXPECT_EQ(g[1], c.b) << int(c.filter) << " " << c.w0 << c.w1 << c.w2;
    }
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 2u);
    NIDATA gni = CameraNi(8);
    EXPECT_EQ(CDFCColor2Gray(nullptr, rgb, 1, 0, 0, &gni), 0);   // 8-bit, no destination: only logs

    int32_t v[4] = {5, -3, 7, -3};
    CDFCMinToFront(v);
    EXPECT_EQ(v[0], -3);
    std::sort(v, v + 4);
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{-3, -3, 5, 7}));

    // Line fits.
    const int32_t xs[3] = {5, 5, 5}, ys[3] = {0, 1, 2};
    double a = 0, b = 0, c = 0;
    int64_t score = 0;
    ASSERT_EQ(CDFCFitLine(xs, ys, 3, &a, &b, &c, 3, &score), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, -5);
    EXPECT_EQ(score, 100);
    EXPECT_EQ(CDFCFitLine(xs, ys, 1, &a, &b, &c, 3, &score), -1);
    EXPECT_EQ(CDFCFitLine(xs, xs, 3, &a, &b, &c, 3, nullptr), -1);   // all points equal
    const int32_t lx[4] = {0, 10, 20, 30}, ly[4] = {1, 6, 11, 16};   // y = x / 2 + 1
    ASSERT_EQ(CDFCFitLine(lx, ly, 4, &a, &b, &c, 2, &score), 0);
    EXPECT_NEAR(a, -0.5, 1e-12);
    EXPECT_NEAR(c, -1, 1e-12);
    double ang = 0;
    EXPECT_EQ(CDFCLineAngle(1, 0, &ang), 0);
    EXPECT_EQ(ang, 90.0);
    EXPECT_EQ(CDFCLineAngle(1, -1, &ang), 0);
    EXPECT_NEAR(ang, 45.0, 1e-12);
    EXPECT_EQ(CDFCLineAngle(1, -1, nullptr), ERR_BADVALUE);
    const uint8_t sx[4] = {200, 0, 1, 2}, sy[4] = {200, 0, 1, 2};   // 200 reads as -56
    double slope = 0, icpt = 0;
    EXPECT_EQ(CDFCFitLineSigned8(sx, sy, 1, 4, &slope, &icpt), 0);
    EXPECT_NEAR(slope, 1.0, 1e-12);
    EXPECT_NEAR(icpt, 0.0, 1e-12);
    EXPECT_EQ(CDFCFitLineSigned8(sx, sy, 1, 1, &slope, &icpt), 90);
    EXPECT_EQ(slope, 1000.0);
}

TEST(Camera, ScaleRatios) {
    struct Case {
        int w, h, base, ratio;
    } cases[] = {{200, 3000, 300, 1}, {6300, 8000, 300, 10}, {6000, 8000, 300, 20},
                 {1000, 1500, 600, 1}, {2400, 3200, 600, 4}, {13000, 20000, 600, 10}};
    for (const auto &c : cases) EXPECT_EQ(cdfc::ScaleRatioOf(c.w, c.h, c.base), c.ratio) << c.w << "x" << c.h;
}

TEST(Camera, QuadWarpAndTracers) {
    NIDATA ni = CameraNi(8);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> src(200 * 100 * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i % 251);
    ASSERT_EQ(CDFCWarpQuad(src.data(), 200, 100, 300, 10, 110, 10, 110, 5, 5, 95, 95, &out, &w, &h, &ni), 0);
    EXPECT_EQ(w, 1172u);
    EXPECT_EQ(h, 1046u);
    EXPECT_EQ(std::count(out, out + 1172 * 1046 * 3, 0), 1172 * 1046 * 3);   // 8-bit: left black
    ni.InImage.BitsPerPixel = 24;
    ASSERT_EQ(CDFCWarpQuad(src.data(), 200, 100, 300, 10, 110, 10, 110, 5, 5, 95, 95, &out, &w, &h, &ni), 0);
    EXPECT_EQ(out[0], src[(5 * 200 + 10) * 3]);   // the top-left corner samples (10, 5)
    ni.InImage.BitsPerPixel = 32;
    EXPECT_EQ(CDFCWarpQuad(src.data(), 200, 100, 300, 10, 110, 10, 110, 5, 5, 95, 95, &out, &w, &h, &ni), ERR_NOTSUPPORT);
    FreeMemory(out);

    // A lone object pixel has no backtrack: the trace fails at once.
    std::vector<uint8_t> mask(9 * 9, 0), mark(9 * 9, 0);
    mask[4 * 9 + 4] = 255;
    uint32_t count = 0, len = 0;
    CDFCTraceBoundary(mask.data(), 9, 9, 4, 4, mark.data(), &count, &len);
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(mark[4 * 9 + 4], 1);
    // A 5 x 5 square is traced round and closed.
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x) mask[y * 9 + x] = 255;
    CDFCTraceBoundary(mask.data(), 9, 9, 2, 2, mark.data(), &count, &len);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(mark[2 * 9 + 6], 1);
    EXPECT_EQ(mark[4 * 9 + 4], 255);   // the inside is not visited
    // The scan of triggers traces from the fixed start pixel.
    count = 0;
    CDFCTraceBoundaries(mask.data(), 9, 9, 2, 2, mark.data(), &count, &len);
    EXPECT_GE(count, 1u);
}

TEST(Camera, EdgeFillCutsBorderStrips) {
    // Paper at 200 with ten black columns at each side (and five rows at
    // the top): the region keeps the paper only.
    const int W = 290, H = 240;
    struct Case {
        bool colour;
    } cases[] = {{false}, {true}};
    for (const auto &c : cases) {
        const int b = c.colour ? 3 : 1;
        std::vector<uint8_t> crop(static_cast<size_t>(W) * H * b, 200);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x < 10 || x >= W - 10 || y < 5)
                    for (int k = 0; k < b; ++k) crop[(static_cast<size_t>(y) * W + x) * b + k] = 0;
        for (int k = 0; k < b; ++k) crop[(static_cast<size_t>(100) * W + 50) * b + k] = 77;   // a marker
        NIDATA ni = CameraNi(c.colour ? 24 : 8);
        std::vector<uint8_t> out(crop.size(), 1);
        uint32_t ow = 0, oh = 0;
        ASSERT_EQ(CDFCFillEdge(crop.data(), W, H, 300, out.data(), &ow, &oh, &ni), 0);
        EXPECT_EQ(ow, static_cast<uint32_t>(W - 20)) << c.colour;   // left2 = 10, right2 = w - 11
        EXPECT_EQ(oh, static_cast<uint32_t>(H - 5)) << c.colour;    // top2 = 5
        EXPECT_EQ(out[(static_cast<size_t>(95) * ow + 40) * b], 77);
        EXPECT_EQ(uint32_t{ni.InImage.Pixel}, c.colour ? static_cast<uint32_t>(W) : 0u);   // restored after the colour path's gray copy
    }
    NIDATA bad = CameraNi(32);
    std::vector<uint8_t> crop(W * H * 4, 200), out(W * H * 4, 1);
    uint32_t ow = 5, oh = 5;
    EXPECT_EQ(CDFCFillEdge(crop.data(), W, H, 300, out.data(), &ow, &oh, &bad), ERR_NOTSUPPORT);
    EXPECT_EQ(ow, 5u);
    EXPECT_EQ(out[0], 1);
}

namespace {

// A 900 x 700 page of glyph-like text (the threshold tests' generator, its
// type sized as on a 150-dpi page).
qxtest::CurledPage CameraPage() {
    qxtest::PageStyle st;
    st.dpi = 150, st.noise = 2, st.marginMm = 8;
    const auto text = qxtest::MakeTextPage(900, 700, st);
    qxtest::CurledPage page;
    page.width = 900, page.height = 700, page.pixels = text.pixels;
    return page;
}

}  // namespace

TEST(Camera, FinderRefusals) {
    const auto photo = qxtest::MakeCameraPhoto(400, 300, CameraPage(), 0, false);
    NIDATA ni = CameraNi(8);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    using Finder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint16_t, uint8_t **, uint32_t *, uint32_t *, NIDATA *);
    for (Finder find : {Finder{CropDeskewForCameraFindArea}, Finder{CropDeskewForCameraFindArea2}}) {
        EXPECT_EQ(find(photo.pixels.data(), 0, 300, 300, &out, &w, &h, &ni), ERR_BADVALUE);
        EXPECT_EQ(find(photo.pixels.data(), 400, 300, 300, &out, &w, &h, &ni), ERR_NOTSUPPORT);   // no engine
        Engine engine;
        NIDATA wide = CameraNi(32);
        EXPECT_EQ(find(photo.pixels.data(), 400, 300, 300, &out, &w, &h, &wide), ERR_NOTSUPPORT);
        EXPECT_EQ(g_engineCalls, 1);   // refused after the engine ran
        NIDATA mixed = CameraNi(8);
        mixed.InImage.ScanMode = 8;    // a four-byte scan mode on a gray buffer
        EXPECT_EQ(find(photo.pixels.data(), 400, 300, 300, &out, &w, &h, &mixed), ERR_BADVALUE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(Camera, FindersDeskewAndCropAPhotographedPage) {
    // A 900 x 700 page turned on a 1000 x 800 table, gray and colour: the
    // crop keeps the page within 2 % and its text lines come out within
    // 0.6 degree of level (whole-degree search) or 0.2 (fine search), plus
    // the 0.05-degree step of the measure.
    struct Case {
        bool fine, colour;
        double angle;
    } cases[] = {{false, false, 3.0}, {false, true, -2.0}, {false, false, -0.6},
                 {true, false, 2.4}, {true, true, -1.6}, {true, false, 1.2}};
    const auto page = CameraPage();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fine ? "fine " : "") << (c.colour ? "colour " : "gray ") << c.angle);
        const auto photo = qxtest::MakeCameraPhoto(1000, 800, page, c.angle, c.colour);
        Engine engine;
        NIDATA ni = CameraNi(c.colour ? 24 : 8);
        uint8_t *out = static_cast<uint8_t *>(AllocateMemory(nullptr, 16, 0));   // a held block is released
        uint32_t w = 0, h = 0;
        const auto find = c.fine ? CropDeskewForCameraFindArea2 : CropDeskewForCameraFindArea;
        ASSERT_EQ(find(photo.pixels.data(), 1000, 800, 300, &out, &w, &h, &ni), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(w, 900.0, 900 * 0.02);
        EXPECT_NEAR(h, 700.0, 700 * 0.02);
        EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, w);
        EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, h);
        EXPECT_EQ(uint32_t{ni.OutImage.OutMode}, c.colour ? 4u : 2u);
        std::vector<uint8_t> gray(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < gray.size(); ++i) gray[i] = out[i * photo.channels];
        const double after = qxtest::TextLineAngle(gray.data(), static_cast<int>(w), 80, 80, static_cast<int>(w) - 80,
                                                   static_cast<int>(h) - 80, 5.0);
        EXPECT_LE(std::fabs(after), (c.fine ? 0.2 : 0.6) + 0.05);
        FreeMemory(out);
    }
}

TEST(Camera, WholeFrameWhenOnlyTurning) {
    // AutoCrop 0 with Rotate set: no crop, the whole turned frame comes
    // back; for an upright page that is the working image less its last
    // column and row, scaled back.
    const auto photo = qxtest::MakeCameraPhoto(1000, 800, CameraPage(), 0.0, false);
    Engine engine;
    NIDATA ni = CameraNi(8);
    ni.OutImage.AutoCrop = 0, ni.OutImage.Rotate = 1;
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(CropDeskewForCameraFindArea(photo.pixels.data(), 1000, 800, 300, &out, &w, &h, &ni), 0);
    EXPECT_EQ(w, (500u - 2) * 2);   // ScaleRatio 2, frame 499 x 399
    EXPECT_EQ(h, (400u - 2) * 2);
    FreeMemory(out);
}

TEST(Camera, DumpsAndLogWithDebugOn) {
    // With the log and image dumps on, the fine finder writes its timing
    // lines and its output as a TIFF that libtiff reads back.
    qxtest::DebugScope debug("camera_debug", 0xC000000Fu);
    qxtest::PageStyle st;
    st.dpi = 150, st.marginMm = 6, st.colour = true;
    const auto text = qxtest::MakeTextPage(560, 420, st);
    qxtest::CurledPage page;
    page.width = 560, page.height = 420;
    page.pixels.resize(static_cast<size_t>(560) * 420);
    for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = text.pixels[3 * i + 1];
    const auto photo = qxtest::MakeCameraPhoto(640, 500, page, 1.0, true);
    Engine engine;
    NIDATA ni = CameraNi(24);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(CropDeskewForCameraFindArea2(photo.pixels.data(), 640, 500, 300, &out, &w, &h, &ni), 0);
    const auto tif = qxtest::ReadTiff(debug.path("CropDeskewForCamera_ucppDesImg.tif"));
    ASSERT_TRUE(tif.ok);
    EXPECT_EQ(tif.width, w);
    EXPECT_EQ(tif.height, h);
    EXPECT_EQ(tif.samplesPerPixel, 3);
    EXPECT_EQ(memcmp(tif.rows.data(), out, static_cast<size_t>(w) * h * 3), 0);
    const std::string log = qxtest::ReadFile(debug.path("DebugLog.Log"));
    EXPECT_NE(log.find("Time[Total]"), std::string::npos);
    EXPECT_NE(log.find("CropDeskewForCameraFindArea2 out(Success)"), std::string::npos);
    FreeMemory(out);
}

TEST(Camera, OddPhotosNeverBreakTheFinders) {
    // Tiny photos, thin strips and noise: a defined answer and no stray
    // access (a photo of a pixel or two has no frame to crop from).
    struct Case {
        int w, h;
    } cases[] = {{1, 1}, {2, 2}, {3, 700}, {700, 3}, {64, 48}, {320, 240}};
    Engine engine;
    for (const auto &c : cases)
        for (int bits : {8, 24}) {
            std::vector<uint8_t> photo(static_cast<size_t>(c.w) * c.h * (bits / 8));
            uint32_t s = 777;
            for (auto &v : photo) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
            for (auto find : {CropDeskewForCameraFindArea, CropDeskewForCameraFindArea2}) {
                NIDATA ni = CameraNi(bits);
                uint8_t *out = nullptr;
                uint32_t w = 0, h = 0;
                const int32_t r = find(photo.data(), c.w, c.h, 300, &out, &w, &h, &ni);
                EXPECT_TRUE(r == 0 || (r == ERR_BADVALUE && c.w < 3)) << c.w << "x" << c.h << " -> " << r;
                if (r == 0) EXPECT_NE(out, nullptr);
                FreeMemory(out);
            }
        }
}
