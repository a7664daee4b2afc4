// Gray page, thumbnail, automatic gamma and dark level of the block engine.
#include "ThresholdTest.h"
#include "support/debug_scope.h"

using namespace scaneye;

namespace {

struct GammaRun {
    std::vector<uint8_t> gray, thumb;
    uint8_t level;
};

// Runs the driver of factor f (2, 3, 4 or any other through the N form).
GammaRun Convert(const std::vector<uint8_t> &src, const NIDATA &ni, int f, uint8_t mean, int faint) {
    GammaRun r;
    r.gray.assign(static_cast<size_t>(ni.InImage.Pixel) * ni.InImage.Line, 0);
    r.thumb.assign(static_cast<size_t>(ni.InImage.Pixel / f + 1) * (ni.InImage.Line / f + 1), 0);
    r.level = mean;
    switch (f) {
    case 2: Convert200dpiGamma(r.gray.data(), src.data(), r.thumb.data(), &ni, &r.level, 100, faint); break;
    case 3: Convert300dpiGamma(r.gray.data(), src.data(), r.thumb.data(), &ni, &r.level, 100, faint); break;
    case 4: Convert600dpiGamma(r.gray.data(), src.data(), r.thumb.data(), &ni, &r.level, 100, faint); break;
    default: ConvertNdpiGamma(r.gray.data(), src.data(), r.thumb.data(), &ni, &r.level, 100, f, faint); break;
    }
    return r;
}

}  // namespace

TEST(ScanEyeGamma, TableOfTheMean) {
    uint8_t t[256];
    BuildGammaTable(100, t);
    const uint8_t start[8] = {0, 19, 27, 32, 37, 41, 45, 48};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], start[i]) << i;
    EXPECT_EQ(t[100], 165);
    EXPECT_EQ(t[253], 254);
    EXPECT_EQ(t[254], 255);
    EXPECT_EQ(t[255], 255);
    for (int m = 1; m <= 254; ++m) {
        BuildGammaTable(static_cast<uint8_t>(m), t);
        EXPECT_EQ(t[m], 165) << m;
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
    }
    BuildGammaTable(165, t);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
    for (int m : {0, 255}) {
        BuildGammaTable(static_cast<uint8_t>(m), t);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], 255) << "mean " << m << " entry " << i;
    }
}

TEST(ScanEyeGamma, PathsByMeanAndFaintFlag) {
    // 8-bit page with row padding: a stride of 12 for 10 pixels.
    NIDATA ni = thrtest::Record(10, 6, 8, 300, 12);
    std::vector<uint8_t> src(12 * 6, 7);   // padding bytes 7
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) src[static_cast<size_t>(y) * 12 + x] = static_cast<uint8_t>(100 + 10 * x + y);
    auto plain = [&](int x, int y) { return src[static_cast<size_t>(y) * 12 + x]; };
    uint8_t table[256];

    // Mean 166 without the flag: the copy path, rows taken without padding.
    GammaRun copy = Convert(src, ni, 3, 166, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(copy.gray[static_cast<size_t>(y) * 10 + x], plain(x, y));
    // Mean 165: the gamma path with the identity.
    GammaRun identity = Convert(src, ni, 3, 165, 0);
    EXPECT_EQ(identity.gray, copy.gray);
    // Mean 166 with the flag: the curve, entry 166 is 165.
    GammaRun forced = Convert(src, ni, 3, 166, 1);
    BuildGammaTable(166, table);
    EXPECT_EQ(table[166], 165);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(forced.gray[static_cast<size_t>(y) * 10 + x], table[plain(x, y)]);
    // Mean 0: a gray page of 255; so is mean 255 with the flag.
    for (auto [mean, faint] : {std::pair{0, 0}, std::pair{255, 1}}) {
        GammaRun white = Convert(src, ni, 3, static_cast<uint8_t>(mean), faint);
        for (uint8_t v : white.gray) EXPECT_EQ(v, 255);
    }
}

TEST(ScanEyeGamma, ColourFiltersAndPixelLayouts) {
    struct Case {
        const char *what;
        int bits;
        bool argb;
        uint8_t filter;
        uint8_t pixel[4];
        uint8_t expected;
    };
    const Case cases[] = {
        {"RGB weighted", 24, false, 0, {200, 100, 50, 0}, 125}, {"RGB red", 24, false, 1, {200, 100, 50, 0}, 200},
        {"RGB green", 24, false, 2, {200, 100, 50, 0}, 100},    {"RGB blue", 24, false, 3, {200, 100, 50, 0}, 50},
        {"RGB filter 5 as blue", 24, false, 5, {200, 100, 50, 0}, 50},
        {"ARGB weighted", 32, true, 0, {0, 200, 100, 50}, 125}, {"RGBA weighted", 32, false, 0, {0, 200, 100, 50}, 130},
    };
    for (const auto &cs : cases) {
        const int bytes = cs.bits / 8;
        NIDATA ni = thrtest::Record(4, 4, cs.bits, 300, 4 * bytes, cs.argb);
        ni.OutImage.BW.ColorFilter = cs.filter;
        std::vector<uint8_t> src(static_cast<size_t>(16 * bytes));
        for (int i = 0; i < 16; ++i) memcpy(&src[static_cast<size_t>(i * bytes)], cs.pixel, static_cast<size_t>(bytes));
        // Mean 200 without the flag: colour worker, no curve.
        GammaRun r = Convert(src, ni, 2, 200, 0);
        SCOPED_TRACE(cs.what);
        for (uint8_t v : r.gray) EXPECT_EQ(v, cs.expected);
        EXPECT_EQ(r.thumb[0], cs.expected);
    }
}

TEST(ScanEyeGamma, ThumbnailAndDarkLevel) {
    // 5 x 3 at factor 2: a 2 x 1 thumbnail; column 4 and row 2 are in no cell.
    {
        NIDATA ni = thrtest::Record(5, 3, 8, 200);
        std::vector<uint8_t> src = {10, 20, 30, 40, 250, 50, 60, 70, 80, 250, 250, 250, 250, 250, 250};
        GammaRun r = Convert(src, ni, 2, 200, 0);
        EXPECT_EQ(r.thumb[0], (10 + 20 + 50 + 60) / 4);
        EXPECT_EQ(r.thumb[1], (30 + 40 + 70 + 80) / 4);
        EXPECT_EQ(r.thumb[2], 0);   // not written
    }
    // Narrower than the factor: empty thumbnail, dark level 1.
    {
        NIDATA ni = thrtest::Record(3, 100, 8, 300);
        std::vector<uint8_t> src(300, 9);
        for (int mean : {100, 200}) EXPECT_EQ(Convert(src, ni, 4, static_cast<uint8_t>(mean), 0).level, 1);
    }
    // 20 x 20 at factor 2, copy path: T = 4 (the fifth-smallest cell value
    // decides), T = 2 when a cell is 0; the gamma path keeps T = 4.
    {
        NIDATA ni = thrtest::Record(20, 20, 8, 200);
        std::vector<uint8_t> src(400, 250);
        const uint8_t cells[6] = {10, 11, 12, 13, 14, 15};
        for (int k = 0; k < 6; ++k)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) src[static_cast<size_t>(2 + dy) * 20 + 2 * k + dx] = cells[k];
        EXPECT_EQ(Convert(src, ni, 2, 200, 0).level, 15);   // fifth-smallest 14, plus 1
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) src[static_cast<size_t>(10 + dy) * 20 + 10 + dx] = 0;
        EXPECT_EQ(Convert(src, ni, 2, 200, 0).level, 12);   // T = 2: third-smallest 11, plus 1
        EXPECT_EQ(Convert(src, ni, 2, 165, 0).level, 14);   // identity curve, T = 4: 0,10,11,12,13 -> 13 + 1
    }
}

TEST(ScanEyeGamma, HighestClassDumpsItsGrayPage) {
    // Only the highest class dumps, only for 8-bit input through the curve
    // and a page of at least nFactor lines.
    struct Case {
        int f, lines;
        uint8_t mean;
        bool dumped;
    };
    const Case cases[] = {{8, 16, 90, true}, {8, 7, 90, false}, {8, 16, 200, false}, {4, 16, 90, false}};
    for (const auto &cs : cases) {
        qxtest::DebugScope scope("threshold-gamma-dump", 0x40000003u);
        NIDATA ni = thrtest::Record(16, cs.lines, 8, 1200);
        std::vector<uint8_t> src(static_cast<size_t>(16 * cs.lines), 90);
        Convert(src, ni, cs.f, cs.mean, 0);
        EXPECT_EQ(scope.exists("dynamic_gray1.tif"), cs.dumped) << cs.f << " " << cs.lines << " " << int(cs.mean);
    }
}

TEST(ScanEyeGamma, ThumbnailIsTheBlockMeanOfTheGrayPage) {
    // Every thumbnail cell is the mean of its f x f pixels of the gray page,
    // for each factor, with columns and rows left over, through the copy, the
    // curve and the colour path, with vectors on and off; a packed gray page
    // read in place (pGray == pSrc) gives the same thumbnail and dark level.
    struct Case {
        const char *what;
        int f, width, height, bits;
        uint8_t mean;
    } cases[] = {
        {"copy, factor 2", 2, 37, 9, 8, 200},     {"copy, factor 3", 3, 100, 31, 8, 200},
        {"copy, factor 4", 4, 61, 18, 8, 200},    {"copy, factor 8", 8, 83, 41, 8, 200},
        {"copy, factor 5", 5, 52, 23, 8, 200},    {"curve, factor 3", 3, 50, 20, 8, 120},
        {"colour, factor 3", 3, 47, 13, 24, 200}, {"colour RGBA, factor 2", 2, 33, 9, 32, 200},
    };
    uint32_t seed = 7;
    for (const Case &c : cases) {
        const int bytes = c.bits / 8;
        std::vector<uint8_t> src(static_cast<size_t>(c.width) * c.height * bytes);
        for (auto &v : src) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        const NIDATA ni = thrtest::Record(c.width, c.height, c.bits, 300);
        for (bool vectors : {true, false}) {
            qxCpuUseVectors(vectors);
            const GammaRun r = Convert(src, ni, c.f, c.mean, 0);
            const int W = c.width / c.f, H = c.height / c.f;
            for (int ty = 0; ty < H; ++ty)
                for (int tx = 0; tx < W; ++tx) {
                    uint32_t s = 0;
                    for (int y = 0; y < c.f; ++y)
                        for (int x = 0; x < c.f; ++x)
                            s += r.gray[static_cast<size_t>(ty * c.f + y) * c.width + tx * c.f + x];
                    ASSERT_EQ(r.thumb[static_cast<size_t>(ty) * W + tx], s / (c.f * c.f))
                        << c.what << ", cell " << tx << "," << ty << (vectors ? "" : ", scalar");
                }
            if (GrayPageIsSource(&ni, c.mean, 0)) {
                std::vector<uint8_t> inPlace = src, thumb(r.thumb.size(), 0);
                uint8_t level = c.mean;
                switch (c.f) {
                case 2: Convert200dpiGamma(inPlace.data(), inPlace.data(), thumb.data(), &ni, &level, 100, 0); break;
                case 3: Convert300dpiGamma(inPlace.data(), inPlace.data(), thumb.data(), &ni, &level, 100, 0); break;
                case 4: Convert600dpiGamma(inPlace.data(), inPlace.data(), thumb.data(), &ni, &level, 100, 0); break;
                default:
                    ConvertNdpiGamma(inPlace.data(), inPlace.data(), thumb.data(), &ni, &level, 100, c.f, 0);
                    break;
                }
                EXPECT_EQ(inPlace, src) << c.what;
                EXPECT_EQ(thumb, r.thumb) << c.what;
                EXPECT_EQ(level, r.level) << c.what;
            } else {
                EXPECT_TRUE(c.bits > 8 || c.mean < 166) << c.what << ": only packed pages without the curve";
            }
        }
        qxCpuUseVectors(true);
    }
}
