// The zxing-cpp plug-in behind BarcodeDetection: barcodes written by
// zxing-cpp on 1-, 8-, 24- and 32-bit pages, upright and turned, are found with
// the texts and corners that zxing-cpp itself reads from the same pixels.
// The 1700 x 2200 page with a Code 128 once aborted the process inside
// zxing-cpp; 1-D codes whose bars run across the rows (a page turned by 90
// or 270 degrees) were once missed on 8-bit pages. The plug-in's copy of
// the page once came as fresh pages from the system at every call; 8-, 24-
// and 32-bit pages are now read in place and must find what the bitmap
// finds.
#ifdef QX_HAVE_ZXING
#define ZX_USE_UTF8 1

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "recognition/BarcodeEngine.h"
#include "recognition/RCGLib.h"
#include "support/debug_scope.h"

namespace {

class BarcodePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The library's directory (ctest passes it in QX_LIBDIR).
        const char *dir = std::getenv("QX_LIBDIR");
        if (dir == nullptr) dir = QX_PLUGIN_DIR;
        const std::string path = std::string(dir) + "/libqxbarcode-zxing.so";
        ASSERT_EQ(BarcodeLoadEngine(path.c_str()), 1) << path;
    }
    void TearDown() override { BarcodeUnloadEngine(); }
};

struct Found {
    std::string text;
    int x, y, format;
};

// Draws a barcode into a gray page of width w at (left, top).
void DrawCode(std::vector<uint8_t> &px, int w, const ZXing::BitMatrix &m, int left, int top) {
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (m.get(x, y)) px[static_cast<size_t>(y + top) * w + static_cast<size_t>(x + left)] = 0;
}

// A symbol to write onto a page: its format, text, quiet-zone margin and
// the rectangle the writer fills.
struct Placed {
    ZXing::BarcodeFormat format;
    const char *text;
    int margin, left, top, width, height;
};

// A white gray page of w x h with the symbols written by zxing-cpp.
std::vector<uint8_t> PageOf(int w, int h, std::initializer_list<Placed> symbols) {
    std::vector<uint8_t> gray(static_cast<size_t>(w) * h, 255);
    for (const Placed &s : symbols) {
        ZXing::MultiFormatWriter writer(s.format);
        writer.setMargin(s.margin);
        DrawCode(gray, w, writer.encode(std::string(s.text), s.width, s.height), s.left, s.top);
    }
    return gray;
}

// The same symbols, in the same order, at the same first corners.
void ExpectSameFinds(const std::vector<Found> &found, const std::vector<Found> &expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].text, expected[i].text);
        EXPECT_EQ(found[i].format, expected[i].format) << expected[i].text;
        EXPECT_EQ(found[i].x, expected[i].x) << expected[i].text;
        EXPECT_EQ(found[i].y, expected[i].y) << expected[i].text;
    }
}

std::vector<Found> Peer(const ZXing::ImageView &view) {
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryDownscale(false);
    std::vector<Found> out;
    for (const auto &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid()) out.push_back({r.text(), r.position()[0].x, r.position()[0].y, static_cast<int>(r.format())});
    return out;
}

std::vector<Found> Peer(const std::vector<uint8_t> &gray, int w, int h) {
    return Peer(ZXing::ImageView(gray.data(), w, h, ZXing::ImageFormat::Lum));
}

// A gray page (0 or 255) in the layout of `bits`: 1-bit rows with 1 for
// white, 8-bit as is, 24-bit RGB, 32-bit RGBX with a dark X byte.
std::vector<uint8_t> AtDepth(const std::vector<uint8_t> &gray, int w, int h, int bits) {
    std::vector<uint8_t> page;
    if (bits == 8) page = gray;
    if (bits == 24)
        for (uint8_t v : gray) page.insert(page.end(), {v, v, v});
    if (bits == 32)
        for (uint8_t v : gray) page.insert(page.end(), {v, v, v, 0x21});
    if (bits == 1) {
        page.assign(static_cast<size_t>((w + 7) / 8) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (gray[static_cast<size_t>(y) * w + x])
                    page[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return page;
}

// BarcodeDetection on `page`, under the ScanMode of its depth unless
// `scanMode` gives another, rows packed unless `stride` is given, over the
// whole page unless `req` says otherwise.
std::vector<Found> Ours(std::vector<uint8_t> &page, int w, int h, int bits, int scanMode = -1, size_t stride = 0,
                        BarcodeParam req = {0, 0, -1, -1, 0, 0}) {
    NIDATA ni{};
    ni.InImage.ScanMode = static_cast<uint8_t>(scanMode >= 0 ? scanMode
                                               : bits == 1   ? QX_MODE_BW
                                               : bits == 8   ? QX_MODE_GRAY
                                                             : QX_MODE_RGB);
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride ? stride : (w * bits + 7) / 8);
    ni.InImage.XRes = ni.InImage.YRes = 200;
    BarcodeResult *res = nullptr;
    int64_t status = 9;
    EXPECT_EQ(BarcodeDetection(page.data(), &res, &ni, &req, &status), 0);
    std::vector<Found> out;
    if (res == nullptr) return out;
    int32_t n;
    memcpy(&n, res, 4);
    for (int32_t i = 0; i < n; ++i) {
        BarcodeResultItem it;
        memcpy(&it, reinterpret_cast<uint8_t *>(res) + 4 + static_cast<size_t>(i) * sizeof it, sizeof it);
        out.push_back({it.text, it.x, it.y, it.type});
        FreeMemory(it.text);
    }
    FreeMemory(res);
    return out;
}

TEST_F(BarcodePlugin, PagesOfThreeDepthsAgreeWithTheRecogniserItself) {
    const int w = 1700, h = 2200;
    const std::vector<uint8_t> gray =
        PageOf(w, h, {{ZXing::BarcodeFormat::Code128, "QUENDERLUX-0042", 20, 300, 400, 700, 160},
                      {ZXing::BarcodeFormat::QRCode, "https://example.invalid/page/7", 8, 900, 1400, 300, 300}});
    const auto expected = Peer(gray, w, h);
    ASSERT_EQ(expected.size(), 2u);
    for (int bits : {8, 24, 1}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> page = AtDepth(gray, w, h, bits);
        ExpectSameFinds(Ours(page, w, h, bits), expected);
    }
}

// The page turned clockwise by `turn` degrees (0, 90, 180, 270).
std::vector<uint8_t> Turned(const std::vector<uint8_t> &px, int w, int h, int turn, int *tw, int *th) {
    const bool swap = turn == 90 || turn == 270;
    *tw = swap ? h : w;
    *th = swap ? w : h;
    std::vector<uint8_t> out(px.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int X = x, Y = y;
            if (turn == 90) X = h - 1 - y, Y = x;
            if (turn == 180) X = w - 1 - x, Y = h - 1 - y;
            if (turn == 270) X = y, Y = w - 1 - x;
            out[static_cast<size_t>(Y) * *tw + X] = px[static_cast<size_t>(y) * w + x];
        }
    return out;
}

bool ByText(const Found &a, const Found &b) { return a.text < b.text; }

TEST_F(BarcodePlugin, SymbologiesInFourTurnsAtFourDepthsAgreeWithTheRecogniserItself) {
    const int w = 1600, h = 1100;
    constexpr size_t kSymbols = 8;
    using ZXing::BarcodeFormat;
    const std::vector<uint8_t> upright =
        PageOf(w, h,
               {{BarcodeFormat::Code128, "QX-128-0042", 10, 100, 100, 500, 120},
                {BarcodeFormat::Code39, "QX39CODE", 10, 800, 100, 600, 120},
                {BarcodeFormat::EAN13, "4006381333931", 10, 100, 400, 400, 120},
                {BarcodeFormat::ITF, "12345678901231", 10, 700, 400, 500, 120},
                {BarcodeFormat::Code93, "QX93", 10, 100, 700, 400, 120},
                {BarcodeFormat::UPCA, "036000291452", 10, 700, 700, 400, 120},
                {BarcodeFormat::QRCode, "https://example.invalid/q", 10, 1300, 400, 220, 220},
                {BarcodeFormat::PDF417, "QUENDERLUX PDF417", 10, 1150, 850, 400, 160}});
    for (int turn : {0, 90, 180, 270}) {
        int tw = 0, th = 0;
        const std::vector<uint8_t> gray = Turned(upright, w, h, turn, &tw, &th);
        for (int bits : {8, 24, 32, 1}) {
            SCOPED_TRACE(testing::Message() << "turn " << turn << ", " << bits << " bits");
            std::vector<uint8_t> page = AtDepth(gray, tw, th, bits);
            // zxing-cpp on the same pixels: the page itself where it has a
            // layout of zxing-cpp's, the 1-bit page as the gray it holds.
            auto expected = bits == 24   ? Peer(ZXing::ImageView(page.data(), tw, th, ZXing::ImageFormat::RGB))
                            : bits == 32 ? Peer(ZXing::ImageView(page.data(), tw, th, ZXing::ImageFormat::RGBX))
                                         : Peer(gray, tw, th);
            auto found = Ours(page, tw, th, bits, bits == 32 ? QX_MODE_RGBA : -1);
            ASSERT_EQ(expected.size(), kSymbols);
            std::sort(expected.begin(), expected.end(), ByText);
            std::sort(found.begin(), found.end(), ByText);
            ExpectSameFinds(found, expected);
        }
    }
}

// The export hands the recogniser the rows at BitsPerPixel, the depth its
// stride check measured; ScanMode is not read for 1-, 8- and 24-bit pages,
// so a mode that names another depth finds what the page's own mode finds.
TEST_F(BarcodePlugin, RowsAreReadAtBitsPerPixelWhateverTheScanMode) {
    const int w = 700, h = 420;
    const std::vector<uint8_t> gray = PageOf(w, h,
                                             {{ZXing::BarcodeFormat::Code128, "QX-MODE-7", 10, 20, 40, 360, 100},
                                              {ZXing::BarcodeFormat::QRCode, "mode and depth", 4, 450, 180, 200, 200}});
    for (int bits : {8, 24, 1}) {
        std::vector<uint8_t> page = AtDepth(gray, w, h, bits);
        const auto expected = Ours(page, w, h, bits);
        ASSERT_EQ(expected.size(), 2u) << bits << " bits";
        for (int mode : {0, QX_MODE_BW, QX_MODE_GRAY, QX_MODE_RGB, QX_MODE_RGBA, QX_MODE_ARGB, 0x84, 0x7F}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, ScanMode " << mode);
            ExpectSameFinds(Ours(page, w, h, bits, mode), expected);
        }
    }
}

// The plug-in's top-down copy of a 1-bit page (unpacked to gray) is a
// working block of the library, taken beside the bitmap and given back by
// the end of the call, so that the next page reuses its memory. An 8-bit
// page is read where it lies: no page-sized block at all.
TEST_F(BarcodePlugin, PageCopyIsAWorkingBlockGivenBackAtTheEnd) {
    const int w = 1200, h = 900;
    const std::vector<uint8_t> gray =
        PageOf(w, h, {{ZXing::BarcodeFormat::Code128, "QX-COPY-1", 10, 100, 100, 500, 120}});
    for (const int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> page = AtDepth(gray, w, h, bits);
        qxtest::DebugScope tracking("barcode_copy", static_cast<uint32_t>(QXDBG_MEMORY));
        MemoryUsage_Clear();
        const auto found = Ours(page, w, h, bits);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].text, "QX-COPY-1");
        // The bitmap and the copy at once, or nothing of the page's size.
        if (bits == 1) EXPECT_GE(MemoryUsage_GetMaxInternal(), w * h + w * h / 8);
        else EXPECT_LT(MemoryUsage_GetMaxInternal(), w * h / 8);
        EXPECT_EQ(MemoryUsage_GetCurrentInternal(), 0);
    }
}

// Pages read in place find what the bitmap finds: 8, 24 and 32 bits in
// both channel orders, rows padded past the pixels, a search rectangle.
TEST_F(BarcodePlugin, PagesReadInPlaceAgreeWithTheBitmap) {
    const int w = 900, h = 700, pad = 13;
    const std::vector<uint8_t> gray = PageOf(w, h,
                                             {{ZXing::BarcodeFormat::Code128, "QX-PLACE-1", 10, 60, 50, 420, 110},
                                              {ZXing::BarcodeFormat::QRCode, "in place", 4, 560, 300, 220, 220},
                                              {ZXing::BarcodeFormat::EAN13, "4006381333931", 10, 60, 400, 400, 120}});
    struct Depth {
        int bits, mode;
    };
    for (const Depth d :
         {Depth{8, QX_MODE_GRAY}, Depth{24, QX_MODE_RGB}, Depth{32, QX_MODE_RGBA}, Depth{32, QX_MODE_ARGB}}) {
        const size_t stride = static_cast<size_t>(w) * d.bits / 8 + pad;
        std::vector<uint8_t> page(stride * h, 0x5C);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // One channel against the others, placed so that on a
                // 32-bit page the gray of a mistaken order is negative.
                const auto v = static_cast<uint8_t>(gray[static_cast<size_t>(y) * w + x]);
                const auto u = static_cast<uint8_t>(255 - v);
                const uint8_t rgb[3] = {d.mode == QX_MODE_ARGB ? u : v, v, d.mode == QX_MODE_ARGB ? v : u};
                uint8_t *p = page.data() + y * stride + static_cast<size_t>(x) * d.bits / 8;
                if (d.bits == 8) {
                    p[0] = v;
                } else if (d.mode == QX_MODE_ARGB) {
                    p[0] = 0x11;
                    memcpy(p + 1, rgb, 3);
                } else {
                    memcpy(p, rgb, 3);
                    if (d.bits == 32) p[3] = 0xEE;
                }
            }
        for (const BarcodeParam req : {BarcodeParam{0, 0, -1, -1, 0, 0}, BarcodeParam{40, 30, 500, 600, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << d.bits << " bits, mode " << d.mode << ", from " << req.X);
            auto run = [&]() { return Ours(page, w, h, d.bits, d.mode, stride, req); };
            const auto inPlace = run();
            const BarcodeEngineReadPageFn pageReader = BarcodeEngineReadPage;
            BarcodeEngineReadPage = nullptr;
            const auto bitmap = run();
            BarcodeEngineReadPage = pageReader;
            ASSERT_EQ(bitmap.size(), req.X == 0 ? 3u : 2u);
            ExpectSameFinds(inPlace, bitmap);
        }
    }
}

TEST_F(BarcodePlugin, SearchRectangleLimitsTheSearch) {
    const int w = 800, h = 600;
    ZXing::MultiFormatWriter code128(ZXing::BarcodeFormat::Code128);
    code128.setMargin(20);
    std::vector<uint8_t> gray(static_cast<size_t>(w) * h, 255);
    DrawCode(gray, w, code128.encode(std::string("RIGHT"), 300, 100), 450, 400);
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = w;
    for (auto [req, count] : {std::pair{BarcodeParam{0, 0, 400, 300, 0, 0}, 0}, {BarcodeParam{400, 350, -1, -1, 0, 0}, 1},
                              {BarcodeParam{0, 0, -1, -1, 0x2000, 0}, 0}}) {
        BarcodeResult *res = nullptr;
        int64_t status = 0;
        EXPECT_EQ(BarcodeDetection(gray.data(), &res, &ni, &req, &status), 0);
        int32_t n = 0;
        if (res) memcpy(&n, res, 4);
        EXPECT_EQ(n, count) << req.X << "," << req.Y << " type " << req.Type;
        if (res) {
            BarcodeResultItem it;
            for (int32_t i = 0; i < n; ++i) {
                memcpy(&it, reinterpret_cast<uint8_t *>(res) + 4 + static_cast<size_t>(i) * sizeof it, sizeof it);
                FreeMemory(it.text);
            }
            FreeMemory(res);
        }
    }
}

}  // namespace
#endif
