// Book-scan correction: the shadow towards the binding of an open book is
// lifted to the paper's level, pages without a binding come back as they
// were, and the export refuses what the worker cannot read.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/support.h"

namespace {

// An open book at 100 dpi: paper at 220 with a shadow deepening towards a
// dark binding line down the middle, a few text strokes on each page.
qxtest::Page BookPage(int bits) {
    const int w = 320, h = 240, bind = w / 2;
    auto page = qxtest::MakePage(w, h, bits, 220);
    const int bpp = bits / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(x - bind);
            int v = d <= 1 ? 30 : d < 60 ? 220 - (60 - d) * 80 / 60 : 220;
            const bool text = (y % 40 >= 18 && y % 40 < 22) && ((x > 30 && x < 130) || (x > 190 && x < 290));
            if (text) v = 40;
            for (int k = 0; k < bpp; ++k) page.row(y)[x * bpp + k] = static_cast<uint8_t>(v);
        }
    return page;
}

double MeanColumn(const uint8_t *img, int w, int h, int bpp, int x) {
    double s = 0;
    int n = 0;
    for (int y = 0; y < h; ++y) {
        if (y % 40 >= 16 && y % 40 < 24) continue;   // skip text rows
        s += img[(static_cast<size_t>(y) * w + x) * bpp];
        ++n;
    }
    return s / n;
}

}  // namespace

TEST(BookScan, ShadowTowardsTheBindingIsLifted) {
    // 100 dpi works on the page itself, 200 dpi on a half-size copy whose
    // gains are enlarged back.
    for (auto [bits, dpi] : {std::pair{8, 100}, std::pair{24, 100}, std::pair{8, 200}, std::pair{24, 200}}) {
        SCOPED_TRACE(bits * 1000 + dpi);
        auto page = BookPage(bits);
        const int mode = bits == 8 ? 2 : 4, bpp = bits / 8;
        uint8_t *out = nullptr;
        uint32_t ow = 0, oh = 0;
        ASSERT_EQ(BSCBookScanCorrection_Main(page.data.data(), page.width, page.height, mode, mode, dpi, 1, &out, &ow, &oh), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(ow, 320u);
        EXPECT_EQ(oh, 240u);
        for (int x : {130, 140, 180, 190}) {
            const double before = MeanColumn(page.data.data(), 320, 240, bpp, x);
            const double after = MeanColumn(out, 320, 240, bpp, x);
            EXPECT_LT(before, 190) << x;
            EXPECT_GT(after, before + 15) << x;
            EXPECT_LE(after, 235) << x;
        }
        // Paper outside the shadow keeps its level; text stays dark.
        EXPECT_NEAR(MeanColumn(out, 320, 240, bpp, 40), 220, 6);
        EXPECT_LT(out[(20 * 320 + 60) * bpp], 100);
        FreeMemory(out);
    }
}

TEST(BookScan, ModesAndPagesWithoutBinding) {
    auto page = BookPage(8);
    uint8_t *out = nullptr;
    uint32_t ow = 0, oh = 0;
    // No processing mode, and unsupported modes.
    EXPECT_EQ(BSCBookScanCorrection_Main(page.data.data(), 320, 240, 2, 2, 100, 0, &out, &ow, &oh), ERR_BADVALUE);
    EXPECT_EQ(BSCBookScanCorrection_Main(page.data.data(), 320, 240, 1, 2, 100, 1, &out, &ow, &oh), ERR_BADVALUE);
    EXPECT_EQ(BSCBookScanCorrection_Main(page.data.data(), 320, 240, 2, 1, 100, 1, &out, &ow, &oh), ERR_BADVALUE);
    // A gray page is never turned into colour, with or without a binding.
    EXPECT_EQ(BSCBookScanCorrection_Main(page.data.data(), 320, 240, 2, 4, 100, 1, &out, &ow, &oh), ERR_BADVALUE);
    auto blank = qxtest::MakePage(200, 150, 8, 0);
    EXPECT_EQ(BSCBookScanCorrection_Main(blank.data.data(), 200, 150, 2, 4, 100, 1, &out, &ow, &oh), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);

    // A page without any binding line comes back unchanged.
    auto flat = qxtest::MakePage(200, 150, 8, 0);
    ASSERT_EQ(BSCBookScanCorrection_Main(flat.data.data(), 200, 150, 2, 2, 100, 1, &out, &ow, &oh), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(memcmp(out, flat.data.data(), flat.data.size()), 0);
    FreeMemory(out);
}

TEST(BookScan, GainsKeepHueAndClip) {
    uint8_t gray[2] = {100, 200};
    const int32_t g2[2] = {2048, 2048};
    BSCApplyShadowGain(gray, 2, 1, 2, g2);
    EXPECT_EQ(gray[0], 200);
    EXPECT_EQ(gray[1], 255);
    // Colour: the gain is lowered until the brightest channel fits.
    uint8_t rgb[3] = {200, 100, 50};
    const int32_t g1[1] = {2048};
    BSCApplyShadowGain(rgb, 1, 1, 4, g1);
    EXPECT_EQ(rgb[0], 254);
    EXPECT_EQ(rgb[1], 127);
    EXPECT_EQ(rgb[2], 63);
}

TEST(BookScan, ExportChecksAndRuns) {
    auto page = BookPage(8);
    NIDATA ni = qxtest::MakeNidata(page, 100);
    ni.InImage.ScanMode = 2;
    unsigned char *des = nullptr;
    int64_t status = 99;
    EXPECT_EQ(BookScanCorrection(page.data.data(), &des, &ni, nullptr, nullptr), ERR_BADVALUE);
    EXPECT_EQ(BookScanCorrection(nullptr, &des, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(BookScanCorrection(page.data.data(), &des, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);

    struct Case {
        const char *what;
        uint8_t scanMode, bits;
        int32_t message;
        int64_t status;
    } cases[] = {
        {"bilevel", 1, 1, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"32-bit", 8, 32, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"colour mode on a gray buffer", 4, 8, ERR_BADVALUE, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        NIDATA bad = ni;
        bad.InImage.ScanMode = c.scanMode;
        bad.InImage.BitsPerPixel = c.bits;
        status = 99;
        EXPECT_EQ(BookScanCorrection(page.data.data(), &des, &bad, nullptr, &status), c.message) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(des, nullptr) << c.what;
    }

    // Rows padded past the page are read row by row.
    qxtest::Page padded = qxtest::MakePage(page.width, page.height, 8);
    padded.stride = page.width + 13;
    padded.data.assign(static_cast<size_t>(padded.stride) * page.height, 0xEE);
    for (int y = 0; y < page.height; ++y) memcpy(padded.row(y), page.row(y), page.width);
    NIDATA pni = qxtest::MakeNidata(padded, 100);
    pni.InImage.ScanMode = 2;
    ASSERT_EQ(BookScanCorrection(padded.data.data(), &des, &pni, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_NE(des, nullptr);
    const uint32_t outWidth = pni.OutImage.ImageWidth, outHeight = pni.OutImage.ImageHeight;   // packed record
    EXPECT_EQ(outWidth, 320u);
    EXPECT_EQ(outHeight, 240u);
    uint8_t *direct = nullptr;
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(BSCBookScanCorrection_Main(page.data.data(), 320, 240, 2, 2, 100, 1, &direct, &ow, &oh), 0);
    EXPECT_EQ(memcmp(des, direct, 320 * 240), 0);
    FreeMemory(direct);
    FreeMemory(des);
}

// The vector row kernels of the shadow multiply, the gain enlargement and
// the smoothing across rows give the bytes of their scalar references, and
// the whole correction gives the same page on either path.
TEST(BookScan, VectorRowsMatchScalar) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const size_t n = 203;   // not a multiple of any vector width
    std::vector<uint8_t> src(n * 3), fast(n * 3), ref(n * 3);
    std::vector<int32_t> gains(n);
    for (int round = 0; round < 50; ++round) {
        for (auto &v : src) v = static_cast<uint8_t>(round % 5 == 0 ? 255 - next() % 8 : next() % 256);
        for (size_t i = 0; i < n; ++i)
            gains[i] = i % 7 == 0 ? 1024 : i % 11 == 0 ? 0 : i % 13 == 0 ? 255 * 1024 : static_cast<int32_t>(next() % (255 * 1024 + 1));
        qxCpuUseVectors(true);
        BSCApplyShadowGainRow(src.data(), fast.data(), n, 4, gains.data());
        qxCpuUseVectors(false);
        BSCApplyShadowGainRow(src.data(), ref.data(), n, 4, gains.data());
        qxCpuUseVectors(true);
        ASSERT_EQ(fast, ref) << "round " << round;
        std::vector<uint8_t> inPlace = src;   // in place, as for a converted image
        BSCApplyShadowGainRow(inPlace.data(), inPlace.data(), n, 4, gains.data());
        ASSERT_EQ(inPlace, ref) << "round " << round;
    }
    if (qxCpuHas(QXCpu::AVX2)) {
        std::vector<int32_t> rowStore(17 * n), h0(n), h1(n), a(n), b(n);
        for (auto &v : rowStore) v = static_cast<int32_t>(next() % (255 * 1024 + 1));
        for (size_t i = 0; i < n; ++i) h0[i] = rowStore[i] * 127, h1[i] = rowStore[n + i] * 128 - rowStore[2 * n + i];
        for (int32_t fy : {0, 1, 64, 127}) {
            const size_t done = BSCGainRowBlendAvx2(a.data(), h0.data(), h1.data(), fy, n);
            BSCGainRowBlend(a.data() + done, h0.data() + done, h1.data() + done, fy, n - done);
            BSCGainRowBlend(b.data(), h0.data(), h1.data(), fy, n);
            ASSERT_EQ(a, b) << "fy " << fy;
        }
        std::vector<int32_t> x0(n), x1(n), fx(n);
        for (size_t i = 0; i < n; ++i)
            x0[i] = static_cast<int32_t>(i * 60 / n), x1[i] = std::min<int32_t>(x0[i] + 1, 59), fx[i] = static_cast<int32_t>(next() % 128);
        {
            const size_t done = BSCGainColumnsAvx2(a.data(), rowStore.data(), x0.data(), x1.data(), fx.data(), n);
            BSCGainColumns(a.data() + done, rowStore.data(), x0.data() + done, x1.data() + done, fx.data() + done, n - done);
            BSCGainColumns(b.data(), rowStore.data(), x0.data(), x1.data(), fx.data(), n);
            ASSERT_EQ(a, b);
        }
        const int32_t *rows[17], *tail[17];
        for (int k = 0; k < 17; ++k) rows[k] = rowStore.data() + k * n;
        const size_t done = BSCSmoothColumnsAvx2(a.data(), rows, n);
        for (int k = 0; k < 17; ++k) tail[k] = rows[k] + done;
        BSCSmoothColumns(a.data() + done, tail, n - done);
        BSCSmoothColumns(b.data(), rows, n);
        EXPECT_EQ(a, b);
    }
    // Whole pages, binding down and across, enlarged from 100 dpi.
    for (bool across : {false, true}) {
        auto page = BookPage(24);
        int W = page.width, H = page.height;
        std::vector<uint8_t> img(static_cast<size_t>(W) * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t to = across ? (static_cast<size_t>(x) * H + y) * 3 + k : (static_cast<size_t>(y) * W + x) * 3 + k;
                    img[to] = static_cast<uint8_t>(page.row(y)[x * 3 + k] * (250 - 12 * k) / 255);
                }
        if (across) std::swap(W, H);
        uint8_t *outs[2] = {nullptr, nullptr};
        for (int v = 0; v < 2; ++v) {
            qxCpuUseVectors(v == 0);
            uint32_t ow = 0, oh = 0;
            ASSERT_EQ(BSCBookScanCorrection_Main(img.data(), W, H, 4, 4, 300, 1, &outs[v], &ow, &oh), 0);
        }
        qxCpuUseVectors(true);
        EXPECT_EQ(memcmp(outs[0], outs[1], img.size()), 0) << (across ? "across" : "down");
        FreeMemory(outs[0]);
        FreeMemory(outs[1]);
    }
}
