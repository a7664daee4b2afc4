// Background processing end to end: the document threshold, the pipelines'
// steps with their worked cases, the two entries, and the BackgroundProcess
// export on synthetic pages (tinted paper with text strokes): the small-page
// answer, the option mapping as the debug log shows it, the remove-all
// invariant, and paper flattened to the fill colour while text stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "background/BGPPrivate.h"
#include "core/Public.h"
#include "quenderlux.h"
#include "support/FormPage.h"
#include "support/support.h"

namespace {

// A page of tinted paper (with a little noise) and rows of dark glyph strokes.
struct TextPage {
    qxtest::Page page;
    std::vector<uint8_t> text;  // 1 where a stroke pixel lies
    int channels = 3;
    bool isText(int x, int y) const { return text[static_cast<size_t>(y) * page.width + x] != 0; }
    // True when no stroke pixel lies within `d` pixels.
    bool farFromText(int x, int y, int d) const {
        for (int yy = std::max(0, y - d); yy <= std::min(page.height - 1, y + d); ++yy)
            for (int xx = std::max(0, x - d); xx <= std::min(page.width - 1, x + d); ++xx)
                if (isText(xx, yy)) return false;
        return true;
    }
    const uint8_t *px(const uint8_t *base, int x, int y) const {
        return base + static_cast<size_t>(y) * page.stride + static_cast<size_t>(x) * channels;
    }
};

TextPage MakeTextPage(int width, int height, int bits, const uint8_t paper[3], unsigned seed = 1) {
    TextPage t;
    t.page = qxtest::MakePage(width, height, bits);
    t.channels = bits / 8;
    t.text.assign(static_cast<size_t>(width) * height, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int row = y % 40, col = x % 16;
            const bool stroke = y > 60 && y < height - 60 && x > 60 && x < width - 60 && row < 20 && col < 9 &&
                                (col < 2 || row < 3 || row > 17);
            uint8_t *p = t.page.row(y) + static_cast<size_t>(x) * t.channels;
            const int n = static_cast<int>(rng() % 7) - 3;
            for (int c = 0; c < std::min(t.channels, 3); ++c) p[c] = static_cast<uint8_t>(stroke ? 30 : paper[c] + n);
            if (t.channels == 4) p[3] = static_cast<uint8_t>(x * 7 + y);
            t.text[static_cast<size_t>(y) * width + x] = stroke;
        }
    return t;
}

struct BgRun {
    int32_t msg = 0;
    int64_t status = 0;
    std::vector<uint8_t> out;
    NIDATA ni{};
};

BgRun Background(qxtest::Page &page, NIDATA ni, uint8_t option, uint8_t level) {
    ni.OutImage.BGPOption = option;
    ni.OutImage.FilterLevel = level;
    BgRun r;
    unsigned char *out = nullptr;
    r.msg = BackgroundProcess(page.data.data(), &out, &ni, nullptr, &r.status);
    r.ni = ni;
    if (out) {
        r.out.assign(out, out + page.data.size());
        FreeMemory(out);
    }
    return r;
}

/* ---- Document threshold ------------------------------------------------------ */

TEST(BgpDocThreshold, PaperPeaksAndRefusals) {
    // Paper at 200 with 10 percent text at 30: the threshold lies below the paper.
    auto page = qxtest::MakePage(400, 400, 8);
    std::mt19937 rng(5);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            page.row(y)[x] = static_cast<uint8_t>((x % 10 == 0) ? 30 : 200 + static_cast<int>(rng() % 7) - 3);
    int32_t found = -1, threshold = -1;
    ASSERT_EQ(QXBGPAutoThreshold(page.data.data(), 8, 1, 0, 400, 400, 400, 100, 100, 0, 0, &found, &threshold), 1);
    EXPECT_EQ(found, 1);
    EXPECT_GT(threshold, 150);
    EXPECT_LT(threshold, 200);
    // With the fixed range the text (30) is left out; the paper still decides.
    int32_t found2 = -1, threshold2 = -1;
    ASSERT_EQ(QXBGPAutoThreshold(page.data.data(), 8, 1, 0, 400, 400, 400, 100, 100, 1, 64, &found2, &threshold2), 1);
    EXPECT_NEAR(threshold2, threshold, 4);

    // The pipelines' bounds: a paper peak at 230 lies above the highest accepted peak 224.
    auto bright = qxtest::MakePage(200, 200, 8, 230);
    int32_t f = -1;
    uint8_t t = 0;
    ASSERT_EQ(bgpDetectDocThreshold(0, 0, bright.data.data(), 8, 1, 0, 200, 200, 200, 100, 100, 100, 0.2, 77, 224, 48,
                                    32, 16, &f, &t), 1);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(t, 77);
    ASSERT_EQ(bgpDetectDocThreshold(0, 0, bright.data.data(), 8, 1, 0, 200, 200, 200, 100, 100, 100, 0.2, 77, 256, 0, 0,
                                    0, &f, &t), 1);
    EXPECT_EQ(f, 1);
    // A peak in the last bin ends the loop rather than being found for ever.
    auto white = qxtest::MakePage(200, 200, 8, 255);
    ASSERT_EQ(bgpDetectDocThreshold(0, 0, white.data.data(), 8, 1, 0, 200, 200, 200, 100, 100, 100, 0.2, 77, 256, 0, 0,
                                    0, &f, &t), 1);

    // Ten narrow levels of 1000 samples each: no peak of 2000 samples.
    auto bands = qxtest::MakePage(100, 100, 8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) bands.row(y)[x] = static_cast<uint8_t>(25 * (x / 10));
    ASSERT_EQ(QXBGPAutoThreshold(bands.data.data(), 8, 1, 0, 100, 100, 100, 100, 100, 0, 0, &found, &threshold), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(threshold, 127);

    struct Case {
        const char *what;
        int width, height, channels, seq, res, fixed, range, result;
    };
    const Case cases[] = {
        {"299 x 400 at 300 dpi is too small", 299, 400, 1, 0, 300, 0, 0, 2},
        {"65536 columns are too many", 65536, 100, 1, 0, 50, 0, 0, 2},
        {"fixed range -1", 400, 400, 1, 0, 100, 1, -1, -2},
        {"fixed range 256", 400, 400, 1, 0, 100, 1, 256, -2},
        {"range not read without the flag", 400, 400, 1, 0, 100, 0, 999, 1},
        {"two channels", 200, 400, 2, 0, 100, 0, 0, -4},
        {"three-byte ARGB", 130, 400, 3, 5, 100, 0, 0, -4},
        {"resolution 49", 400, 400, 1, 0, 49, 0, 0, -4},
        {"resolution 0", 400, 400, 1, 0, 0, 0, 0, -2},
    };
    std::vector<uint8_t> big(static_cast<size_t>(65536) * 100, 200);
    for (const auto &c : cases) {
        found = threshold = -5;
        const int stride = c.width * c.channels;
        EXPECT_EQ(QXBGPAutoThreshold(big.data(), 8, c.channels, c.seq, c.width, c.height, stride, c.res, c.res, c.fixed,
                                     c.range, &found, &threshold), c.result) << c.what;
        if (c.result != 1) {
            EXPECT_EQ(found, -5) << c.what;
            EXPECT_EQ(threshold, -5) << c.what;
        }
    }
}

/* ---- Pipeline steps ------------------------------------------------------------ */

TEST(BgpPipelineSteps, SetColorErosionCheckAndMark) {
    // Five records of ratios 10, 40, 40, 5, 5 and room for 3: records 2, 3, 1.
    std::vector<BGPColorInfo> src(6), dst(3);
    const int ratios[5] = {10, 40, 40, 5, 5};
    for (int k = 1; k <= 5; ++k) {
        src[k].lIndex = k;
        src[k].lRegionSizeRatio = ratios[k - 1];
        src[k].LCC[0] = 85;
        src[k].LCC[1] = 0;
        src[k].LCC[2] = 64;
    }
    int32_t n = -1;
    ASSERT_EQ(bgpSetColor(5, &n, 3, src.data(), dst.data()), 1);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(dst[0].lIndex, 2);
    EXPECT_EQ(dst[1].lIndex, 3);
    EXPECT_EQ(dst[2].lIndex, 1);
    EXPECT_EQ(dst[0].RGB[0], 0);  // -1 limited
    EXPECT_EQ(dst[0].RGB[2], 255);
    EXPECT_EQ(bgpSetColor(5, nullptr, 3, src.data(), dst.data()), -2);

    // Two erosion steps turn a 5-pixel-wide line into a 1-pixel line.
    const int W = 20, H = 15;
    std::vector<uint8_t> line(W * H, 0), eroded(W * H, 7);
    for (int y = 5; y < 10; ++y)
        for (int x = 2; x < 18; ++x) line[y * W + x] = 255;
    ASSERT_EQ(bgpPatternErosion(line.data(), eroded.data(), W, H, W, W, 0, 255, 2), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(eroded[y * W + x], (y == 7 && x >= 4 && x < 16) ? 255 : 0) << x << "," << y;

    // Light pixels only (mode 8, range 100): pixels with every channel at most 100 leave.
    const uint8_t rgb[9] = {100, 100, 100, 101, 0, 0, 0, 0, 0};
    std::vector<uint8_t> mask = {255, 255, 0};
    ASSERT_EQ(bgpCheckImageCOI(rgb, mask.data(), 8, 3, 1, 3, 1, 9, 3, 1, 3, 8, 0, 255, 100), 1);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(bgpCheckImageCOI(rgb, mask.data(), 8, 3, 1, 3, 1, 9, 3, 1, 3, 9, 0, 255, 100), -2);

    // The output mask takes labels only where it is not 0, and its rows map
    // through its own vertical resolution (300 x 600 dpi against 50 dpi).
    const int RW = 10, RH = 10;
    std::vector<uint8_t> roi(RW * RH);
    for (int y = 0; y < RH; ++y)
        for (int x = 0; x < RW; ++x) roi[y * RW + x] = static_cast<uint8_t>(y + 1);
    const int MW = 60, MH = 120;
    std::vector<uint8_t> out(MW * MH, 255);
    out[0] = 0;
    ASSERT_EQ(bgpMarkROIColor(3, roi.data(), RW, RH, RW, 50, out.data(), MW, MH, MW, 300, 600), 1);
    EXPECT_EQ(out[0], 0);
    for (int y = 0; y < MH; ++y) {
        const int row = std::min(9, (2048 + y * ((50 << 12) / 600)) >> 12);  // the position-table rule at 600 dpi
        ASSERT_EQ(out[y * MW + 5], row + 1) << y;
    }
}

TEST(BgpPipelineSteps, PaddingColorThresholdAndDarkRecords) {
    std::vector<uint8_t> roi(8 * 8, 255);
    const int32_t fill[3] = {250, 251, 252};
    static const int32_t cover[3] = {90, 80, 0}, steps[3] = {-4, -2, 0};
    // One group covering 95 percent lowers the threshold of sensitivity 8 from 10 to 6.
    std::vector<BGPColorInfo> one(17);
    one[1].lIndex = one[1].lColorIndex = 1;
    one[1].lRegionSizeRatio = 95;
    one[1].LCC[0] = 120;
    one[1].RGB[0] = one[1].RGB[1] = one[1].RGB[2] = 100;
    int32_t count = 1, threshold = 25 * 8 / 20;
    ASSERT_EQ(threshold, 10);
    ASSERT_EQ(bgpSetPaddingColor(0, 0, 1, 1, 0, fill, &count, one.data(), &threshold, roi.data(), 8, 8, 8, 1, cover,
                                 steps), 1);
    EXPECT_EQ(threshold, 6);
    EXPECT_EQ(one[1].RGB[0], 100);  // L between 80 and 169: no brightness change

    // Two dark records of one group without a light partner leave; the light
    // record of the other group is renumbered 1 and takes the fill colour.
    std::vector<BGPColorInfo> rec(17);
    const int L[3] = {30, 40, 200}, group[3] = {1, 1, 3};
    for (int k = 1; k <= 3; ++k) {
        rec[k].lIndex = k;
        rec[k].lColorIndex = group[k - 1];
        rec[k].lRegionSizeRatio = 30;
        rec[k].LCC[0] = L[k - 1];
    }
    for (int i = 0; i < 64; ++i) roi[i] = static_cast<uint8_t>(1 + i % 3);
    count = 3;
    ASSERT_EQ(bgpSetPaddingColor(1, 0, 1, 1, 0, fill, &count, rec.data(), nullptr, roi.data(), 8, 8, 8, 1, cover,
                                 steps), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rec[1].lIndex, 1);
    EXPECT_EQ(rec[1].lColorIndex, 1);
    EXPECT_EQ(rec[1].LCC[0], 200);
    EXPECT_EQ(rec[1].RGB[0], 250);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(roi[i], i % 3 == 2 ? 1 : 255) << i;
}

TEST(BgpPipelineSteps, ColorSnapWithoutRecordsLeavesThePage) {
    std::vector<uint8_t> src(100, 1), dst(100, 9);
    BGPSnapImages im{};
    im.pSrc = src.data();
    im.pDst = dst.data();
    EXPECT_EQ(bgpColorSnap(0, nullptr, im, 0.8f, 6, 2, 12, nullptr, nullptr, 64, 6), 1);
    EXPECT_EQ(dst, std::vector<uint8_t>(100, 9));
}

/* ---- Colour detection ------------------------------------------------------------- */

// A form page for the colour detection tests, in 24 or 32 bits.
struct DetectionCase {
    const char *what;
    qxtest::FormInk ink;
    int w, h, dpi, yDpi, channels, mode, performance;
    int64_t status;  // the status the detection gives
};

std::vector<uint8_t> DetectionPage(const DetectionCase &c, unsigned seed) {
    const qxtest::FormPage fp = qxtest::MakeFormPage(c.w, c.h, c.dpi, c.ink, seed);
    if (c.channels == 3) return fp.rgb;
    const size_t n = static_cast<size_t>(c.w) * c.h;
    std::vector<uint8_t> page(n * 4, 255);
    for (size_t i = 0; i < n; ++i) std::memcpy(&page[4 * i], &fp.rgb[3 * i], 3);
    return page;
}

// One foreground-only detection of a case's page into a mask that starts
// out as `fill`.
struct Detection {
    int32_t msg = -1;
    int64_t count = -1, status = -1;
    std::vector<BGPColorEntry> colours = std::vector<BGPColorEntry>(6);
    std::vector<uint8_t> mask;
};

Detection Detect(const DetectionCase &c, const std::vector<uint8_t> &page, uint8_t fill) {
    Detection d;
    d.mask.assign(static_cast<size_t>(c.w) * c.h, fill);
    d.msg = bgpColorDetection(&d.count, 6, d.colours.data(), page.data(), 8 * c.channels, c.channels == 3 ? 1 : 2, c.w,
                              c.h, c.channels * c.w, c.dpi, c.yDpi, 0, 100, c.mode, 1, c.performance, 128, 9, 20, 0,
                              d.mask.data(), c.w, &d.status);
    return d;
}

// Two detections agree in result, colours and mask.
void ExpectSameDetection(const Detection &a, const Detection &b, const char *what) {
    EXPECT_EQ(a.msg, 0) << what;
    EXPECT_EQ(a.msg, b.msg) << what;
    EXPECT_EQ(a.count, b.count) << what;
    EXPECT_EQ(std::memcmp(a.colours.data(), b.colours.data(), 6 * sizeof(BGPColorEntry)), 0) << what;
    EXPECT_TRUE(a.mask == b.mask) << what;
}

TEST(BgpColorDetection, SampledRegionOfInterestGivesThePageResult) {
    // Without debug output the colour test of the region of interest runs on
    // the samples the planes read; with it (a debug word that logs and dumps
    // nothing) on the whole page. Colours, count and output mask must agree:
    // forms in four inks, every colour-of-interest mode, the
    // dynamic and the fixed foreground, square and unequal resolutions, and
    // ratios to the detection resolution that are not whole.
    const DetectionCase cases[] = {
        {"red, light colours, dynamic", qxtest::FormInk::Red, 901, 1203, 150, 150, 3, 5, 0, 0},
        {"green, not near-gray, dynamic", qxtest::FormInk::Green, 901, 1203, 150, 150, 3, 4, 0, 0},
        {"blue, blue apart, dynamic", qxtest::FormInk::Blue, 877, 1190, 150, 150, 3, 3, 0, 0},
        {"pale red, red apart, 300 x 200 dpi", qxtest::FormInk::PaleRed, 1500, 1201, 300, 200, 3, 1, 0, 0},
        {"red, all pixels, 130 dpi", qxtest::FormInk::Red, 781, 1041, 130, 130, 3, 0, 1, 0},
    };
    for (const DetectionCase &c : cases) {
        const std::vector<uint8_t> page = DetectionPage(c, 11);
        Detection runs[2];
        for (int run = 0; run < 2; ++run) {
            QXThreadDebugLevel quiet(run == 0 ? 0 : QXDBG_UPLOAD);
            runs[run] = Detect(c, page, 7);
        }
        EXPECT_GE(runs[0].count, 1) << c.what;
        ExpectSameDetection(runs[0], runs[1], c.what);
    }
}

TEST(BgpColorDetection, ForegroundMaskIsWholeWhateverItHeld) {
    // The foreground mask is written whole on every successful result, so a
    // caller may hand it over uncleared: masks that start out different end
    // the same, with the same colours; a page under one inch gives an empty
    // mask.
    const DetectionCase cases[] = {
        {"dynamic threshold", qxtest::FormInk::Red, 901, 1203, 150, 150, 3, 5, 0, 0},
        {"dynamic threshold, 32 bits", qxtest::FormInk::Green, 650, 820, 100, 100, 4, 5, 0, 0},
        {"dynamic threshold, 300 x 200 dpi", qxtest::FormInk::PaleRed, 1500, 1201, 300, 200, 3, 5, 0, 0},
        {"fixed threshold", qxtest::FormInk::Blue, 877, 1190, 150, 150, 3, 5, 1, 0},
        {"document threshold", qxtest::FormInk::Red, 781, 1041, 130, 130, 3, 5, 2, 0},
        {"under one inch", qxtest::FormInk::Red, 250, 180, 300, 300, 3, 5, 0, QS_NORESULT},
    };
    for (const DetectionCase &c : cases) {
        const std::vector<uint8_t> page = DetectionPage(c, 5);
        const Detection clear = Detect(c, page, 0), filled = Detect(c, page, 0xA5);
        EXPECT_EQ(clear.status, c.status) << c.what;
        EXPECT_EQ(filled.status, c.status) << c.what;
        ExpectSameDetection(clear, filled, c.what);
        if (c.status == QS_NORESULT) {
            EXPECT_EQ(std::count(filled.mask.begin(), filled.mask.end(), 0),
                      static_cast<std::ptrdiff_t>(filled.mask.size()))
                << c.what;
        } else {
            EXPECT_GE(clear.count, 1) << c.what;
        }
    }
}

TEST(BgpColorDetection, PlanesInUsedMemoryGiveTheSameResult) {
    // The colour planes are taken from the allocator unfilled but for their
    // margins: every sample is written before it is read. Blocks of the
    // planes' size left full of 0xA5 before a detection (the allocator hands
    // them out again) change nothing, on the sampled and the whole-page path.
    const DetectionCase cases[] = {
        {"24 bits, 150 dpi", qxtest::FormInk::Red, 901, 1203, 150, 150, 3, 5, 0, 0},
        {"32 bits, 300 x 200 dpi", qxtest::FormInk::Green, 1500, 1201, 300, 200, 4, 4, 0, 0},
    };
    for (const DetectionCase &c : cases)
        for (int debug : {0, QXDBG_UPLOAD}) {
            QXThreadDebugLevel quiet(debug);
            const std::vector<uint8_t> page = DetectionPage(c, 3);
            const Detection clean = Detect(c, page, 0);
            const size_t dW = static_cast<size_t>(c.w) * 100 / c.dpi, dH = static_cast<size_t>(c.h) * 100 / c.yDpi;
            std::vector<void *> used;
            for (int i = 0; i < 12; ++i) {
                used.push_back(AllocateMemoryInternal(nullptr, (dW + 16) * (dH + 16), 0));
                ASSERT_NE(used.back(), nullptr);
                std::memset(used.back(), 0xA5, (dW + 16) * (dH + 16));
            }
            for (auto it = used.rbegin(); it != used.rend(); ++it) FreeMemoryInternal(*it);
            ExpectSameDetection(clean, Detect(c, page, 0), c.what);
        }
}

TEST(BgpColorDetection, PipelineAndEntry) {
    // Light blue paper with black text; 3 x 3 inches at 100 dpi.
    const uint8_t blue[3] = {150, 180, 240};
    TextPage t = MakeTextPage(300, 300, 24, blue);
    BGPParam param;
    std::memset(&param, 0, sizeof param);
    param.lMode = 3;
    param.lPerformanceMode = 2;
    std::vector<BGPColorInfo> records(20);
    for (auto &r : records) r.lIndex = 0x5A5A;
    int32_t count = -1;
    ASSERT_EQ(QXBGPColorDetection(&param, &count, 20, records.data(), t.page.data.data(), 8, 3, 1, 300, 300, 900, 100,
                                  100, 50, 0, nullptr, 0, 0, nullptr, 0), 1);
    ASSERT_GE(count, 1);
    EXPECT_NEAR(records[0].RGB[0], 150, 8);
    EXPECT_NEAR(records[0].RGB[2], 240, 8);
    for (int i = count; i < 16; ++i) EXPECT_EQ(records[i].lIndex, 0) << i;      // cleared
    for (int i = 16; i < 20; ++i) EXPECT_EQ(records[i].lIndex, 0x5A5A) << i;   // beyond 16: untouched
    // 0.9 inch wide: too small.
    EXPECT_EQ(QXBGPColorDetection(&param, &count, 5, records.data(), t.page.data.data(), 8, 3, 1, 90, 300, 900, 100,
                                  100, 50, 0, nullptr, 0, 0, nullptr, 0), 2);
    EXPECT_EQ(count, 0);

    // The entry: foreground only with a fixed threshold; the mask is 0 off the
    // strokes and carries a label (or 255) on them.
    std::vector<uint8_t> mask(300 * 300, 77);
    std::vector<BGPColorEntry> colours(40);
    for (auto &c : colours) c.lIndex = 99;
    int64_t n = -1, status = -1;
    ASSERT_EQ(bgpColorDetection(&n, 40, colours.data(), t.page.data.data(), 24, 1, 300, 300, 900, 100, 100, 0, 50, 0,
                                1, 1, 128, 0, 0, 0, mask.data(), 300, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_GE(n, 1);
    EXPECT_LT(colours[0].RGB[0], 90);  // the dark text colour
    for (int i = static_cast<int>(n); i < 40; ++i) EXPECT_EQ(colours[i].lIndex, 0) << i;  // all 40 cleared
    size_t onText = 0, offText = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint8_t v = mask[static_cast<size_t>(y) * 300 + x];
            if (t.isText(x, y)) onText += v != 0;
            else if (t.farFromText(x, y, 1)) offText += v != 0;
        }
    EXPECT_EQ(offText, 0u);
    EXPECT_GT(onText, 0u);

    // Entry codes.
    struct Case {
        const char *what;
        int maxCount, bits, seq, mode, perf, res;
        int32_t msg;
        int64_t status;
    };
    const Case cases[] = {
        {"no room: nothing to do", 0, 24, 1, 0, 2, 100, 0, 0},
        {"16-bit pixels", 4, 16, 1, 0, 2, 100, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"mode 6", 4, 24, 1, 6, 2, 100, ERR_BADVALUE, QS_ILLEGALDATA},
        {"sequence 6", 4, 24, 6, 0, 2, 100, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"ARGB on 24 bits", 4, 24, 5, 0, 2, 100, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"performance mode 3", 4, 24, 1, 0, 3, 100, ERR_BADVALUE, QS_ILLEGALDATA},
        {"too small at 400 dpi", 4, 24, 1, 0, 2, 400, 0, QS_NORESULT},
        {"resolution 0 counts as 200", 4, 24, 1, 0, 2, 0, 0, 0},
    };
    for (const auto &c : cases) {
        n = -1;
        status = 7;
        EXPECT_EQ(bgpColorDetection(&n, c.maxCount, colours.data(), t.page.data.data(), c.bits, c.seq, 300, 300, 900,
                                    c.res, c.res, 0, 50, c.mode, 0, c.perf, 128, 0, 0, 0, nullptr, 0, &status), c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    EXPECT_EQ(bgpColorDetection(&n, 4, colours.data(), t.page.data.data(), 24, 1, 300, 300, 900, 100, 100, 0, 50, 0, 0,
                                2, 128, 0, 0, 0, nullptr, 0, nullptr), ERR_BADVALUE);
    EXPECT_EQ(bgpColorDetection(&n, 4, colours.data(), nullptr, 24, 1, 300, 300, 900, 100, 100, 0, 50, 0, 0, 2, 128, 0,
                                0, 0, nullptr, 0, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
}

/* ---- bgpBackgroundProcess ----------------------------------------------------------- */

TEST(BgpBackgroundEntry, ChecksAndOutputBlocks) {
    const uint8_t paper[3] = {235, 225, 195};
    TextPage t = MakeTextPage(300, 300, 24, paper);
    const uint8_t *src = t.page.data.data();
    auto call = [&](uint8_t **dst, int bits, int seq, int mode, int removeAll, int64_t *status) {
        return bgpBackgroundProcess(src, dst, bits, seq, 300, 300, 900, 100, 100, 0, mode, removeAll, 0, 0, 2, 80, 100, 0,
                                    0, 255, 255, 255, status);
    };
    int64_t status = 5;
    uint8_t *dst = nullptr;
    EXPECT_EQ(call(&dst, 24, 1, 0, 0, nullptr), ERR_BADVALUE);
    EXPECT_EQ(dst, nullptr);
    struct Case {
        const char *what;
        int bits, seq, mode, removeAll;
        int32_t msg;
        int64_t status;
    };
    const Case cases[] = {
        {"flattening ignores remove-all 1", 24, 1, 0, 1, 0, 0},
        {"remove-all 3", 24, 1, 1, 3, ERR_BADVALUE, QS_ILLEGALDATA},
        {"mode 2", 24, 1, 2, 0, ERR_BADVALUE, QS_ILLEGALDATA},
        {"sequence 6", 24, 6, 0, 0, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"ARGB on 24 bits", 24, 5, 0, 0, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"1-bit pixels", 1, 0, 0, 0, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
    };
    for (const auto &c : cases) {
        dst = nullptr;
        EXPECT_EQ(call(&dst, c.bits, c.seq, c.mode, c.removeAll, &status), c.msg) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        if (c.msg != 0) EXPECT_EQ(dst, nullptr) << c.what;  // a block allocated here is released again
        FreeMemory(dst);
    }
    // A caller's block is written in place of a new one, and in place works.
    std::vector<uint8_t> mine(t.page.data.size(), 0);
    dst = mine.data();
    ASSERT_EQ(call(&dst, 24, 1, 1, 0, &status), 0);
    EXPECT_EQ(dst, mine.data());
    std::vector<uint8_t> inplace = t.page.data;
    dst = inplace.data();
    ASSERT_EQ(bgpBackgroundProcess(inplace.data(), &dst, 24, 1, 300, 300, 900, 100, 100, 0, 1, 0, 0, 0, 2, 80, 100, 0,
                                   0, 255, 255, 255, &status), 0);
    EXPECT_EQ(inplace, mine);
    EXPECT_NE(mine, t.page.data);
}

/* ---- The BackgroundProcess export ---------------------------------------------------------- */

class BackgroundExport : public ::testing::Test {
protected:
    void TearDown() override { SetDebugLevelAndPath(0, ""); }
};

TEST_F(BackgroundExport, SmallPageIsReturnedUnchanged) {
    auto page = qxtest::MakePage(299, 3000, 24);
    std::mt19937 rng(3);
    for (auto &v : page.data) v = static_cast<uint8_t>(rng());
    NIDATA ni = qxtest::MakeNidata(page, 300);
    const BgRun r = Background(page, ni, 0x40, 1);
    EXPECT_EQ(r.msg, 0);
    EXPECT_EQ(r.status, QS_NORESULT);
    EXPECT_EQ(r.out, page.data);
    EXPECT_EQ(+r.ni.OutImage.ImageWidth, 299u);
    EXPECT_EQ(+r.ni.OutImage.ImageHeight, 3000u);
}

TEST_F(BackgroundExport, OptionMappingInTheLog) {
    struct Case {
        const char *what;
        uint8_t option, level;
        int bits;
        std::map<std::string, int> want;
        const char *typeLine;
    };
    const Case cases[] = {
        {"0x54 level 3", 0x54, 3, 24,
         {{"lHasColorCorrection", 1}, {"byThreshold", 92}, {"byForegroundSensitivity", 16},
          {"byBackgroundSensitivity", 7}, {"lMode", 1}, {"lDoRemoveAll", 0}, {"lPerformanceMode", 0}},
         "Document Type = BGPDOCTYPETEXT"},
        {"0x00 level 6", 0x00, 6, 24,
         {{"lMode", 0}, {"lDisableHatchRemoval", 1}, {"byForegroundSensitivity", 14}, {"byBackgroundSensitivity", 20},
          {"lPerformanceMode", 2}, {"byThreshold", 80}},
         "Document Type = Auto Detect Fix Threshold"},
        {"0xE2 level 4", 0xE2, 4, 24,
         {{"lDoRemoveAll", 2}, {"lPadWithBG", 1}, {"byForegroundSensitivity", 14}, {"byBackgroundSensitivity", 15},
          {"lMode", 1}},
         "Document Type = BGPDOCTYPEPHOTO"},
        {"0x01 level 6 keeps hatch removal", 0x01, 6, 24, {{"lDisableHatchRemoval", 0}}, nullptr},
        {"level 0 is automatic whatever the type", 0x30, 0, 24,
         {{"lMode", 1}, {"lDoRemoveAll", 1}, {"lPadWithBG", 1}, {"byForegroundSensitivity", 10},
          {"byBackgroundSensitivity", 0}, {"lPerformanceMode", 2}},
         "Document Type = Auto Detect Fix Threshold"},
        {"photo at level 1", 0x20, 1, 24,
         {{"byForegroundSensitivity", 8}, {"byBackgroundSensitivity", 3}, {"lPerformanceMode", 0}}, nullptr},
        {"8-bit page fills with Gray.FillValue", 0x40, 1, 8,
         {{"byFillR", 77}, {"byFillG", 77}, {"byFillB", 77}, {"lRegionSize100In2", 100}}, nullptr},
    };
    for (const auto &c : cases) {
        const std::string dir = qxtest::ScratchDir("bgp-log");
        SetDebugLevelAndPath(static_cast<int32_t>(0x80000002u), dir.c_str());
        auto page = qxtest::MakePage(100, 100, c.bits, 200);
        NIDATA ni = qxtest::MakeNidata(page, 300);
        ni.OutImage.Gray.FillValue = 77;
        ni.OutImage.FillColor[0] = 1;
        const BgRun r = Background(page, ni, c.option, c.level);
        EXPECT_EQ(r.status, QS_NORESULT) << c.what;
        SetDebugLevelAndPath(0, "");
        const std::string log = qxtest::ReadFile(dir + "/DebugLog.Log");
        std::map<std::string, int> seen;
        const std::regex line(R"(bgpBackgroundProcess In: (\w+)=(-?\d+))");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            seen[(*it)[1]] = std::stoi((*it)[2]);
        for (const auto &[name, value] : c.want) EXPECT_EQ(seen[name], value) << c.what << ": " << name;
        if (c.typeLine) EXPECT_NE(log.find(c.typeLine), std::string::npos) << c.what;
    }
}

TEST_F(BackgroundExport, TintedPaperTakesTheFillColourAndTextStays) {
    struct Case {
        const char *what;
        int bits;
        uint8_t option, level;
        double share;  // of paper pixels away from text that must take the fill colour
    };
    const Case cases[] = {
        {"RGB, automatic threshold", 24, 0x40, 1, 0.99},
        {"RGB, dynamic threshold (text type)", 24, 0x50, 3, 0.90},
        {"gray, automatic threshold", 8, 0x40, 1, 0.99},
        {"RGBA, automatic threshold", 32, 0x40, 1, 0.99},
    };
    const uint8_t paper[3] = {232, 222, 190};
    for (const auto &c : cases) {
        TextPage t = MakeTextPage(600, 800, c.bits, paper);
        NIDATA ni = qxtest::MakeNidata(t.page, 200);
        ni.OutImage.FillColor[0] = ni.OutImage.FillColor[1] = ni.OutImage.FillColor[2] = 255;
        ni.OutImage.Gray.FillValue = 255;
        const BgRun r = Background(t.page, ni, c.option, c.level);
        ASSERT_EQ(r.msg, 0) << c.what;
        ASSERT_EQ(r.status, 0) << c.what;
        size_t paperFar = 0, filled = 0, textChanged = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 600; ++x) {
                const uint8_t *s = t.px(t.page.data.data(), x, y), *d = t.px(r.out.data(), x, y);
                if (t.isText(x, y)) {
                    textChanged += std::memcmp(s, d, static_cast<size_t>(t.channels)) != 0;
                } else if (t.farFromText(x, y, 2)) {
                    ++paperFar;
                    bool fill = true;
                    for (int k = 0; k < std::min(t.channels, 3); ++k) fill = fill && d[k] == 255;
                    filled += fill;
                }
                if (t.channels == 4) ASSERT_EQ(d[3], s[3]) << c.what;  // the fourth byte is left alone
            }
        EXPECT_EQ(textChanged, 0u) << c.what;
        EXPECT_GE(static_cast<double>(filled), c.share * static_cast<double>(paperFar)) << c.what;
    }
}

TEST_F(BackgroundExport, RemoveAllKeepsSourceOrFill) {
    // BGPOption 0xC0 at level 4: everything but the foreground becomes the
    // fill colour; 0xC2 pads with the detected paper colour instead.
    const uint8_t paper[3] = {200, 215, 235};
    for (const uint8_t option : {uint8_t{0xC0}, uint8_t{0xC2}}) {
        for (int bits : {24, 32}) {
            TextPage t = MakeTextPage(400, 500, bits, paper, 9);
            NIDATA ni = qxtest::MakeNidata(t.page, 200);
            ni.OutImage.FillColor[0] = 250;
            ni.OutImage.FillColor[1] = 20;
            ni.OutImage.FillColor[2] = 240;
            const BgRun r = Background(t.page, ni, option, 4);
            ASSERT_EQ(r.msg, 0);
            ASSERT_EQ(r.status, 0);
            std::map<uint32_t, size_t> others;
            size_t textChanged = 0;
            for (int y = 0; y < 500; ++y)
                for (int x = 0; x < 400; ++x) {
                    const uint8_t *s = t.px(t.page.data.data(), x, y), *d = t.px(r.out.data(), x, y);
                    if (t.channels == 4) ASSERT_EQ(d[3], s[3]);
                    if (t.isText(x, y)) textChanged += std::memcmp(s, d, 3) != 0;
                    if (std::memcmp(s, d, 3) != 0) ++others[(uint32_t{d[0]} << 16) | (d[1] << 8) | d[2]];
                }
            EXPECT_EQ(textChanged, 0u);
            // Every changed pixel carries one and the same colour.
            ASSERT_EQ(others.size(), 1u) << "option " << int(option);
            const uint32_t colour = others.begin()->first;
            if (option == 0xC0) EXPECT_EQ(colour, 0xFA14F0u);
            else EXPECT_NEAR(static_cast<int>(colour >> 16), 200, 8);
        }
    }
}

TEST_F(BackgroundExport, RegionOffsetAndCodes) {
    // A 400 x 400 region at (37, 20) of a larger padded page.
    const uint8_t paper[3] = {230, 230, 210};
    TextPage t = MakeTextPage(400, 400, 24, paper, 4);
    qxtest::Page big = qxtest::MakePage(460, 440, 24, 9);
    big.stride = 460 * 3 + 5;
    big.data.assign(static_cast<size_t>(big.stride) * 440, 9);
    for (int y = 0; y < 400; ++y) std::memcpy(big.row(20 + y) + 37 * 3, t.page.row(y), 400 * 3);
    NIDATA ni = qxtest::MakeNidata(big, 100);
    ni.InImage.x = 37;
    ni.InImage.y = 20;
    ni.InImage.Pixel = 400;
    ni.InImage.Line = 400;
    ni.OutImage.BGPOption = 0x40;
    ni.OutImage.FilterLevel = 1;
    ni.OutImage.FillColor[0] = ni.OutImage.FillColor[1] = ni.OutImage.FillColor[2] = 255;
    unsigned char *out = nullptr;
    int64_t status = 1;
    ASSERT_EQ(BackgroundProcess(big.data.data(), &out, &ni, nullptr, &status), 0);
    ASSERT_NE(out, nullptr);
    // The same region given alone.
    NIDATA alone = qxtest::MakeNidata(t.page, 100);
    alone.OutImage.FillColor[0] = alone.OutImage.FillColor[1] = alone.OutImage.FillColor[2] = 255;
    const BgRun r = Background(t.page, alone, 0x40, 1);
    for (int y = 0; y < 400; ++y)
        ASSERT_EQ(std::memcmp(out + static_cast<size_t>(y) * big.stride, r.out.data() + static_cast<size_t>(y) * 1200, 1200), 0) << y;
    FreeMemory(out);

    EXPECT_EQ(BackgroundProcess(big.data.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(BackgroundProcess(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(BackgroundProcess(big.data.data(), nullptr, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    ni.InImage.ScanMode = QX_MODE_BW;
    EXPECT_EQ(BackgroundProcess(big.data.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_MODEUNSUPPORTED);
    // 24-bit pixels declared ARGB are refused, not read past.
    ni.InImage.ScanMode = QX_MODE_ARGB;
    out = nullptr;
    EXPECT_EQ(BackgroundProcess(big.data.data(), &out, &ni, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_MODEUNSUPPORTED);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
