// EdgeCleanup's engine steps through the export: automatic dark-border
// clean-up, corner fill, the detected document colour for the margins, and
// the card cut whose front size carries to the rear side of a duplex pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "api/quenderlux.h"

namespace {

struct Img {
    int w, h, ch;
    std::vector<uint8_t> px;
    Img(int w_, int h_, int ch_, uint8_t v) : w(w_), h(h_), ch(ch_), px(static_cast<size_t>(w_) * h_ * ch_, v) {}
    void Set(int x, int y, uint8_t v) {
        for (int k = 0; k < ch; ++k) px[(static_cast<size_t>(y) * w + x) * static_cast<size_t>(ch) + k] = v;
    }
};

NIDATA Ni(const Img &im, int dpi, uint8_t flags) {
    NIDATA n{};
    n.InImage.ScanType = SIMPLEX;
    n.InImage.ScanMode = im.ch == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    n.InImage.BitsPerPixel = static_cast<uint8_t>(8 * im.ch);
    n.InImage.Channels = static_cast<uint8_t>(im.ch);
    n.InImage.Pixel = static_cast<uint32_t>(im.w);
    n.InImage.Line = static_cast<uint32_t>(im.h);
    n.InImage.BytesPerLine = static_cast<uint32_t>(im.w * im.ch);
    n.InImage.XRes = n.InImage.YRes = static_cast<uint16_t>(dpi);
    n.InImage.CurPages = 1;
    n.OutImage.OutMode = n.InImage.ScanMode;
    n.OutImage.EdgeCleanup = flags;
    return n;
}

class EdgeCleanupSteps : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_edgecleanup"); }
    void TearDown() override { TerminateLib(); }
};

TEST_F(EdgeCleanupSteps, AutomaticCleanUpPaintsOverADarkBand) {
    // 3 x 4 inches at 200 dpi, paper 215, a 0.1-inch dark band (30) round it.
    for (uint8_t extra : {uint8_t{0}, uint8_t{EDGE_FILLCORNER}}) {
        Img im(600, 800, 1, 215);
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x)
                if (std::min({x, y, im.w - 1 - x, im.h - 1 - y}) < 20) im.Set(x, y, 30);
        NIDATA n = Ni(im, 200, static_cast<uint8_t>(EDGE_AUTOMODE | extra));
        unsigned char *out = nullptr;
        int64_t st = -1;
        ASSERT_EQ(EdgeCleanup(im.px.data(), &out, &n, nullptr, &st), 0) << int(extra);
        ASSERT_NE(out, nullptr);
        const uint32_t outW = n.OutImage.ImageWidth;
        EXPECT_EQ(outW, 600u);
        size_t dark = 0, darkBefore = 0;
        for (size_t i = 0; i < im.px.size(); ++i) dark += out[i] < 60, darkBefore += im.px[i] < 60;
        EXPECT_LT(dark, darkBefore / 20) << int(extra);
        EXPECT_EQ(out[static_cast<size_t>(400) * 600 + 300], 215);
        FreeMemory(out);
    }
}

TEST_F(EdgeCleanupSteps, CornerFillOnACutCard) {
    // A 300-dpi card with 45-degree cuts of 40 pixels at each corner.
    Img im(1011, 638, 3, 230);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            if (std::min(x, im.w - 1 - x) + std::min(y, im.h - 1 - y) < 40) im.Set(x, y, 20);
    NIDATA n = Ni(im, 300, EDGE_FILLCORNER);
    n.OutImage.FillColor[0] = 10, n.OutImage.FillColor[1] = 200, n.OutImage.FillColor[2] = 90;
    unsigned char *out = nullptr;
    int64_t st = -1;
    ASSERT_EQ(EdgeCleanup(im.px.data(), &out, &n, nullptr, &st), 0);
    EXPECT_EQ(st, 0);
    ASSERT_NE(out, nullptr);
    const size_t corners[4] = {0, 1010, size_t{637} * 1011, size_t{637} * 1011 + 1010};
    for (size_t c : corners) {
        EXPECT_EQ(out[c * 3], 10) << c;
        EXPECT_EQ(out[c * 3 + 1], 200) << c;
        EXPECT_EQ(out[c * 3 + 2], 90) << c;
    }
    FreeMemory(out);
}

TEST_F(EdgeCleanupSteps, MarginsTakeTheDetectedDocumentColour) {
    // A uniform document of 180: the margins are painted with it, not with
    // the caller's fill value 0.
    Img im(400, 300, 1, 180);
    NIDATA n = Ni(im, 200, EDGE_FIXMODE | EDGE_DETECTDOCUMENTCOLOR);
    n.OutImage.Edge.Left = n.OutImage.Edge.Top = n.OutImage.Edge.Right = n.OutImage.Edge.Bottom = 10;
    n.OutImage.Gray.FillValue = 0;
    unsigned char *out = nullptr;
    int64_t st = -1;
    ASSERT_EQ(EdgeCleanup(im.px.data(), &out, &n, nullptr, &st), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(out[0], 180, 3);
    EXPECT_NEAR(out[static_cast<size_t>(299) * 400 + 399], 180, 3);
    FreeMemory(out);
}

// The rear side of a duplex pair is cut at the size the front side got;
// with AutoCrop bit 0x40, or after a call for another page, at its own.
TEST_F(EdgeCleanupSteps, DuplexRearCardTakesTheFrontSize) {
    auto cut = [](int w, int h, uint16_t page, uint8_t autoCrop) {
        Img im(w, h, 3, 200);
        NIDATA n = Ni(im, 300, EDGE_TAIWANIDCARD);
        n.InImage.ScanType = DUPLEX;
        n.InImage.CurPages = page;
        n.OutImage.AutoCrop = autoCrop;
        unsigned char *out = nullptr;
        int64_t st = -1;
        EXPECT_EQ(EdgeCleanup(im.px.data(), &out, &n, nullptr, &st), 0);
        FreeMemory(out);
        const uint32_t w2 = n.OutImage.ImageWidth, h2 = n.OutImage.ImageHeight;
        return std::pair<uint32_t, uint32_t>(w2, h2);
    };
    const auto front = cut(1000, 640, 1, 0);
    EXPECT_EQ(front.first, 1000u);
    const auto rear = cut(1040, 660, 2, 0);
    EXPECT_EQ(rear.first, 1000u);
    EXPECT_EQ(rear.second, 640u);
    cut(1000, 640, 3, 0);
    const auto own = cut(1040, 660, 4, 0x40);
    EXPECT_EQ(own.first, 1040u);
    cut(1000, 640, 5, 0);
    cut(1000, 640, 7, 0x40);   // a call in between clears the front size
    EXPECT_EQ(cut(1040, 660, 8, 0).first, 1040u);
}

}  // namespace
