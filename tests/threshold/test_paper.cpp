// Background band, paper area, paper level and histogram peak search.
#include <cmath>

#include "support/TextPage.h"
#include "ThresholdTest.h"

using namespace scaneye;

namespace {

// A reduced gray image of tw x th cells, all v.
std::vector<uint8_t> Reduced(int tw, int th, uint8_t v) {
    return std::vector<uint8_t>(static_cast<size_t>(tw) * th, v);
}

struct BandResult {
    uint8_t background;
    int32_t lo, hi;
};

BandResult Band(const std::vector<uint8_t> &O, int tw, int th, uint8_t entry = 0, const uint8_t *src = nullptr,
                int scanMode = QX_MODE_GRAY, int width = 0) {
    NIDATA ni = thrtest::Record(width ? width : tw * 2, th * 2, scanMode == QX_MODE_RGB ? 24 : 8, 150);
    ni.InImage.ScanMode = static_cast<uint8_t>(scanMode);
    ni.InImage.BackgroundColor = entry;
    nLevel = 20;
    nHalfLevel = 0;
    std::vector<uint8_t> dummy(static_cast<size_t>(ni.InImage.BytesPerLine) * ni.InImage.Line, 128);
    DetectBackgroundColor(src ? src : dummy.data(), O.data(), &ni, tw, th, 1, 0);
    return {ni.InImage.BackgroundColor, bkmin, bkmax};
}

}  // namespace

TEST(PaperLevel, BackgroundBandFromTheBorderRows) {
    thrtest::FreshProcess();
    const int tw = 20, th = 6;   // segments of 4 cells
    {
        auto O = Reduced(tw, th, 200);
        for (int i = 0; i < 4; ++i) O[static_cast<size_t>(i)] = 0;   // a black segment
        BandResult r = Band(O, tw, th);
        EXPECT_EQ(r.background, 0);
        EXPECT_EQ(r.hi, 0);
    }
    {
        auto O = Reduced(tw, th, 200);
        for (int i = 0; i < 4; ++i) O[static_cast<size_t>((th - 1) * tw + 4 + i)] = 255;   // a white segment
        BandResult r = Band(O, tw, th);
        EXPECT_EQ(r.background, 255);
        EXPECT_EQ(r.lo, 0);
        EXPECT_EQ(r.hi, 0);
    }
    {
        // A narrow band 10..12 works out below 17: level 16 with bkmax 26.
        auto O = Reduced(tw, th, 11);
        O[0] = 10;
        O[5] = 12;
        BandResult r = Band(O, tw, th);
        EXPECT_EQ(r.background, 16);
        EXPECT_EQ(r.lo, 10);
        EXPECT_EQ(r.hi, 26);
    }
    {
        // A bright page of 240: the band 240..240 gives the level 240.
        BandResult r = Band(Reduced(tw, th, 240), tw, th);
        EXPECT_EQ(r.background, 240);
        EXPECT_EQ(r.lo, 240);
        EXPECT_EQ(r.hi, 240);
    }
}

TEST(PaperLevel, ColouredBorderKeepsTheBandButNoLevel) {
    thrtest::FreshProcess();
    // tw = 120 (segments of 24 cells, runs of 6 pixels); every source pixel
    // has channel differences of 16 or more.
    const int tw = 120, th = 10, width = 240, height = 20;
    std::vector<uint8_t> src(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < src.size(); i += 3) {
        src[i] = 200;
        src[i + 1] = 150;
        src[i + 2] = 100;
    }
    BandResult r = Band(Reduced(tw, th, 150), tw, th, 0, src.data(), QX_MODE_RGB, width);
    EXPECT_EQ(r.background, 0);
    EXPECT_EQ(r.lo, 150);
    EXPECT_EQ(r.hi, 150);
    // A neutral border keeps the level.
    std::fill(src.begin(), src.end(), 150);
    r = Band(Reduced(tw, th, 150), tw, th, 0, src.data(), QX_MODE_RGB, width);
    EXPECT_EQ(r.background, 150);
}

TEST(PaperLevel, ContentBoundsNeedRoomForTheirWindows) {
    bkmax = 0;
    auto O = Reduced(4, 4, 10);
    int64_t rect[4] = {1, 2, 3, 4};
    FindContentBounds(O.data(), 200, rect, 8, 8, 1, 1);   // hx - 4m < 1: nothing written
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[3], 4);
    // Dark content on a bright level: the first rows and columns whose cell
    // pairs leave the band.
    auto page = Reduced(40, 40, 200);
    for (int y = 10; y < 30; ++y)
        for (int x = 8; x < 32; ++x) page[static_cast<size_t>(y) * 40 + x] = 50;
    int64_t r2[4] = {0, 0, 80, 80};
    FindContentBounds(page.data(), 200, r2, 80, 80, 1, 0);
    EXPECT_EQ(r2[0], 2 * 8);
    EXPECT_EQ(r2[1], 2 * 10);
    EXPECT_EQ(r2[2], 2 * 31);
    EXPECT_EQ(r2[3], 2 * 29);
}

TEST(PaperLevel, PaperEdgeRefusesOtherDepthsAndSamplesPixels) {
    thrtest::FreshProcess();
    NIDATA ni = thrtest::Record(40, 40, 8, 200);
    std::vector<uint8_t> src(1600, 128), work(2 * 100, 0);
    int64_t rect[4] = {};
    int32_t S[10] = {}, E[10] = {};
    ni.InImage.BitsPerPixel = 16;
    ni.InImage.BackgroundColor = 77;
    EXPECT_EQ(DetectPaperEdge(src.data(), work.data(), &ni, 40, 40, 2, rect, 0, S, E), ERR_NOTSUPPORT);
    EXPECT_EQ(ni.InImage.BackgroundColor, 77);
    ni.InImage.BitsPerPixel = 8;
    EXPECT_EQ(DetectPaperEdge(src.data(), work.data(), &ni, 40, 40, 2, rect, 0, S, E), 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(work[static_cast<size_t>(i)], 127);   // 128 is sampled as 127
    for (uint8_t v : src) EXPECT_EQ(v, 128);
}

TEST(PaperLevel, MeanAndFaintFlag) {
    thrtest::FreshProcess();
    struct Case {
        const char *what;
        int width, height, dots;   // dots: dark 20 x 20 squares
        uint8_t mean, faint;
    };
    const Case cases[] = {
        {"uniform 240 page", 200, 200, 0, 240, 1},
        {"page with dark squares", 400, 400, 20, 0, 0},
        {"page smaller than a reduced cell: nothing counted", 3, 3, 0, 255, 1},
    };
    for (const auto &cs : cases) {
        NIDATA ni = thrtest::Record(cs.width, cs.height, 8, 300);
        std::vector<uint8_t> src(static_cast<size_t>(cs.width) * cs.height, 240);
        for (int k = 0; k < cs.dots; ++k)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    src[static_cast<size_t>(60 + 14 * k + y) * cs.width + 60 + 12 * k + x] = 20;
        uint8_t mean = 0, faint = 9;
        SCOPED_TRACE(cs.what);
        ASSERT_EQ(GetMean(src.data(), cs.width, cs.height, cs.width, &mean, &faint, &ni), 0);
        if (cs.dots == 0) EXPECT_EQ(mean, cs.mean);
        else EXPECT_LT(mean, 240);
        EXPECT_EQ(faint, cs.faint);
    }
}

TEST(PeakSearch, PopulationsOfAHistogram) {
    auto search = [](const std::vector<uint32_t> &H, uint32_t q, int maxPeaks, PeakRule rule, int32_t S[10],
                     int32_t E[10], int32_t *best) {
        return HistogramPeakSearch(H.data(), q, 0, maxPeaks, rule, S, E, best);
    };
    int32_t S[10], E[10], best;
    std::vector<uint32_t> H(257, 0);
    // Empty: no peak, S[0] = 256.
    EXPECT_EQ(search(H, 0, 10, PeakRule::PaperArea, S, E, &best), 0);
    EXPECT_EQ(S[0], 256);
    EXPECT_EQ(best, 0);
    // One population around 100.
    for (int v = 80; v <= 120; ++v)
        H[static_cast<size_t>(v)] = static_cast<uint32_t>(1000 * std::exp(-(v - 100) * (v - 100) / 50.0)) + 1;
    EXPECT_EQ(search(H, 1, 10, PeakRule::PaperArea, S, E, &best), 1);
    EXPECT_EQ(S[0], 100);
    EXPECT_GT(E[0], 105);
    // A second, larger population around 200 becomes the dominant peak.
    for (int v = 180; v <= 220; ++v)
        H[static_cast<size_t>(v)] = static_cast<uint32_t>(3000 * std::exp(-(v - 200) * (v - 200) / 50.0)) + 1;
    EXPECT_EQ(search(H, 1, 10, PeakRule::PaperArea, S, E, &best), 2);
    EXPECT_EQ(S[1], 200);
    EXPECT_EQ(best, 1);
    // The search stops at its maximum even with more populations.
    std::vector<uint32_t> spikes(257, 0);
    for (int k = 0; k < 12; ++k) {
        spikes[static_cast<size_t>(10 + 20 * k)] = 500;
        spikes[static_cast<size_t>(11 + 20 * k)] = 200;
        spikes[static_cast<size_t>(12 + 20 * k)] = 100;
    }
    EXPECT_EQ(search(spikes, 0, 8, PeakRule::PaperHistogram, S, E, &best), 8);
    // A peak at 255 is never found.
    std::vector<uint32_t> top(257, 0);
    top[255] = 1000;
    EXPECT_EQ(search(top, 0, 10, PeakRule::PaperArea, S, E, &best), 0);
}

TEST(PaperLevel, PaperOnADarkBackgroundIsFoundByGrowingTheBackground) {
    thrtest::FreshProcess();
    // A text page at 300 dpi lying on scanner background of about 30 to 100
    // in the rectangle 100..800 x 120..1080 of a 900 x 1200 image.
    for (int background : {30, 100}) {
        qxtest::PageStyle st;
        qxtest::TextPage pg = qxtest::MakeTextPage(900, 1200, st);
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 900; ++x)
                if (x < 100 || x >= 800 || y < 120 || y >= 1080)
                    pg.pixels[static_cast<size_t>(y) * 900 + x] =
                        static_cast<uint8_t>(background + (x * 7 + y * 3) % 5);
        NIDATA ni = thrtest::Record(900, 1200, 8, 300);
        nLevel = 20;
        std::vector<uint8_t> work(2 * 150 * 200 + 150, 0);
        int64_t rect[4] = {};
        int32_t S[10] = {}, E[10] = {};
        ASSERT_EQ(DetectPaperEdge(pg.pixels.data(), work.data(), &ni, 900, 1200, 3, rect, 0, S, E), 0);
        SCOPED_TRACE("background " + std::to_string(background));
        EXPECT_NEAR(ni.InImage.BackgroundColor, background + 2, 3);
        EXPECT_NEAR(rect[0], 100, 12);
        EXPECT_NEAR(rect[1], 120, 12);
        EXPECT_NEAR(rect[2], 800, 12);
        EXPECT_NEAR(rect[3], 1080, 12);
        // The paper map marks the background cells 128; the paper keeps its values.
        const uint8_t *C = work.data() + 150 * 200;
        EXPECT_EQ(C[5 * 150 + 5], 128);
        EXPECT_EQ(C[100 * 150 + 10], 128);
        EXPECT_NE(C[100 * 150 + 75], 128);
        // The paper level leaves the background out.
        uint8_t mean = 0, faint = 0;
        NIDATA ni2 = thrtest::Record(900, 1200, 8, 300);
        ASSERT_EQ(GetMean(pg.pixels.data(), 900, 1200, 900, &mean, &faint, &ni2), 0);
        EXPECT_GT(mean, 200);
        EXPECT_EQ(faint, 0);
    }
}
