// Zone finding, deskew and segmentation on OCR-B pages rendered with
// FreeType: each step on a small exact case, then whole pages in four
// orientations and skewed by OpenCV.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "recognition/MRDLib.h"
#include "recognition/mrz_models.h"
#include "tools/mrdtrain/MrzRender.h"

namespace {
using namespace mrztest;
using mrzrender::Gray;

TEST(MrzSegment, SmoothAndPeaks) {
    uint32_t p[7] = {0, 4, 8, 8, 4, 0, 12}, s[7];
    MRDSmoothProfile(p, s, 1, 7);
    // Zero rows stay zero; the ends take two thirds of themselves.
    const uint32_t want[7] = {0, 4, 7, 7, 4, 0, 8};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i], want[i]) << i;
    struct Case {
        std::vector<uint32_t> profile;
        std::vector<int32_t> peaks;
    } cases[] = {
        {{0, 1, 3, 3, 3, 1, 0}, {3}},       // middle of the flat top
        {{0, 2, 1, 2, 5, 1}, {1, 4}},
        {{1, 2, 3}, {2}},                   // still rising at the end
        {{3, 2, 1}, {0}},                   // rises from the start value 0
        {{}, {}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> peaks(c.profile.size() + 1, -1);
        int32_t n = -1;
        MRDFindProfilePeaks(c.profile.data(), static_cast<int32_t>(c.profile.size()), peaks.data(), &n);
        peaks.resize(static_cast<size_t>(n));
        EXPECT_EQ(peaks, c.peaks);
    }
}

TEST(MrzSegment, BinarisationByLocalMean) {
    const int w = 120, h = 90;
    std::vector<uint8_t> g(static_cast<size_t>(w * h), 200), b(g.size(), 7);
    g[static_cast<size_t>(40 * w + 60)] = 150;   // well under the mean
    g[static_cast<size_t>(10 * w + 10)] = 175;   // exactly mean - 25 when alone: ground
    ASSERT_EQ(MRDBWPreprocess(g.data(), b.data(), w, h), 0);
    int ink = 0;
    for (uint8_t v : b) ink += v == 255;
    EXPECT_EQ(ink, 1);
    EXPECT_EQ(b[static_cast<size_t>(40 * w + 60)], 255);
    EXPECT_EQ(b[static_cast<size_t>(10 * w + 10)], 0);
}

TEST(MrzSegment, RotationLevelsALine) {
    // A line drawn at 3 degrees runs level after rotating by 3 degrees.
    const int w = 400, h = 200;
    std::vector<uint8_t> src(static_cast<size_t>(w * h), 0);
    const double t = std::tan(3 * M_PI / 180);
    for (int x = 0; x < w; ++x)
        for (int d = -2; d <= 2; ++d) {
            const int y = static_cast<int>(std::lround(100 + (x - 200) * t)) + d;
            src[static_cast<size_t>(y * w + x)] = 255;
        }
    uint8_t *out = nullptr;
    int32_t ow = 0, oh = 0;
    ASSERT_EQ(MRDRotateImage(src.data(), &out, w, h, &ow, &oh, 3.0), 0);
    EXPECT_GT(ow, w);
    auto rowOf = [&](int x) {
        double sum = 0, n = 0;
        for (int y = 0; y < oh; ++y) sum += out[y * ow + x] * y, n += out[y * ow + x];
        return sum / n;
    };
    EXPECT_NEAR(rowOf(ow / 2 - 150), rowOf(ow / 2 + 150), 1.0);
    FreeMemory(out);
    // Angle 0 keeps the size and the pixels.
    ASSERT_EQ(MRDRotateImage(src.data(), &out, w, h, &ow, &oh, 0.0), 0);
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(out[i], src[i], 1) << i;
    FreeMemory(out);
}

TEST(MrzTemplates, CombsOfTheThreeFamilies) {
    MRDTEMPLATESET set;
    ASSERT_EQ(MRDTemplateInitialize(&set, 1000), 0);
    EXPECT_EQ(set.count44, 88);
    const MRDPITCHTEMPLATE &a = set.t44[0];
    EXPECT_EQ(a.length, 724);
    EXPECT_EQ(a.pitch, 16);
    EXPECT_EQ(a.gapCount, 65);
    EXPECT_EQ(a.gapAddress[9], 9);
    EXPECT_EQ(a.gapAddress[10], 10);
    EXPECT_EQ(a.gapAddress[11], 26);
    EXPECT_EQ(a.gapAddress[54], 714);   // boundary 44 = L - 10
    EXPECT_EQ(a.gapAddress[55], 714);   // first right-margin column
    EXPECT_EQ(a.gapAddress[64], 723);
    EXPECT_EQ(a.centreAddress[0], 18);
    EXPECT_EQ(a.gapPoint[11].x, 26);
    EXPECT_EQ(set.t44[87].length, 1072);
    EXPECT_EQ(set.t36[71].length, 880);
    EXPECT_EQ(set.t30[59].length, 736);
    EXPECT_EQ(set.t30[0].pitch, 16);
    EXPECT_EQ(MRDTemplateTerminal(&set), 0);
    EXPECT_EQ(set.t44[0].gapAddress, nullptr);
}

TEST(MrzTemplates, PitchFromTheGapMap) {
    const int W = 600, H = 40;
    std::vector<uint8_t> gap(static_cast<size_t>(W * H), 0);
    for (int x = 0; x < W; ++x)
        if (x % 20 < 5) gap[static_cast<size_t>(10 * W + x)] = gap[static_cast<size_t>(30 * W + x)] = 128;
    int32_t p = -1;
    MRDEstimatePitch(gap.data(), W, H, 10, 30, -1, &p);
    EXPECT_EQ(p, 20);
    std::vector<uint8_t> none(static_cast<size_t>(W * H), 0);
    MRDEstimatePitch(none.data(), W, H, 10, 30, -1, &p);
    EXPECT_EQ(p, 0);
}

TEST(MrzSlant, LeaningBarsStandUpright) {
    // Two lines of bars; every bar leans 0.15 columns a row. After the
    // correction a bar of line 1 and the bar below it share their column.
    const int W = 500, H = 100, t1 = 20, b1 = 39, t2 = 60, b2 = 79;
    std::vector<uint8_t> bin(static_cast<size_t>(W * H), 0), gray(bin.size(), 230), gap(bin.size(), 0);
    for (int k = 0; k < 20; ++k)
        for (int y = 0; y < H; ++y) {
            if (!((y >= t1 && y <= b1) || (y >= t2 && y <= b2))) continue;
            const int x0 = 30 + 22 * k + static_cast<int>((y - 50) * 0.15);
            for (int x = x0; x < x0 + 10; ++x) bin[static_cast<size_t>(y * W + x)] = 255, gray[static_cast<size_t>(y * W + x)] = 20;
        }
    for (const auto &[t, b] : {std::pair{t1, b1}, std::pair{t2, b2}})
        for (int x = 0; x < W; ++x) {
            bool ink = false;
            for (int y = t; y <= b; ++y) ink |= bin[static_cast<size_t>(y * W + x)] != 0;
            if (!ink)
                for (int y = t; y <= b; ++y) gap[static_cast<size_t>(y * W + x)] = 128;
        }
    ASSERT_EQ(MRDCorrectSlant(gap.data(), gray.data(), bin.data(), W, H, t1, b1, t2, b2, -1, -1, 0), 0);
    auto centre = [&](int y, int from) {
        int x = from;
        while (x < W && bin[static_cast<size_t>(y * W + x)] == 0) ++x;
        int e = x;
        while (e < W && bin[static_cast<size_t>(y * W + e)] != 0) ++e;
        return (x + e) * 0.5;
    };
    for (int from : {100, 250}) {
        const double top = centre(t1 + 1, from), bottom = centre(b2 - 1, from);
        EXPECT_NEAR(top, bottom, 1.5) << from;
    }
    // The rebuilt gap map marks columns without ink in both bands only.
    EXPECT_EQ(gap[static_cast<size_t>(50 * W + 3)], 0);
    EXPECT_EQ(gap[static_cast<size_t>(30 * W + 3)], 128);
}

TEST(MrzSlant, WithoutAnchorsTheStripMapsOntoItself) {
    const int W = 64, H = 20;
    std::vector<uint8_t> bin(static_cast<size_t>(W * H)), gray(bin.size()), gap(bin.size(), 0);
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = (i % 7 == 0) ? 255 : 0, gray[i] = static_cast<uint8_t>(i * 13);
    const std::vector<uint8_t> g0 = gray;
    ASSERT_EQ(MRDCorrectSlant(gap.data(), gray.data(), bin.data(), W, H, 2, 8, 11, 17, -1, -1, 0), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y * W + x);
            EXPECT_EQ(gray[i], x == W - 1 ? 0 : g0[i]) << x << "," << y;
        }
}

/* ---- Whole pages ------------------------------------------------------------ */

struct Zone {
    int32_t rc = 0;
    MRDINFO info;
    uint8_t *bin = nullptr, *gray = nullptr, *desk = nullptr;
    int32_t sw = 0, sh = 0, dw = 0, dh = 0, values[12] = {};
    Zone() { MRDInfoInitialize(&info); }
    ~Zone() {
        FreeMemory(bin), FreeMemory(gray), FreeMemory(desk);
        MRDInfoTerminal(&info);
    }
    void Run(const Gray &g, uint8_t card) {
        rc = MRDPreprocessImage(g.px.data(), g.w, g.h, 200, 2, &bin, &gray, &sw, &sh, &info, &desk, &dw, &dh, values,
                                card);
    }
    int32_t Length(int k) const { return info.line[k].first < 0 ? 0 : info.line[k].last - info.line[k].first + 1; }
};

void LoadLetterModels(int32_t letterClass) {
    std::vector<int32_t> answers(15, 1);
    for (int k = 10; k < 15; ++k) answers[static_cast<size_t>(k)] = letterClass;
    MRDTerminal();
    ASSERT_EQ(MRDInitialize(Write(Bytes(SmallModels(answers)), "mrz_zone_models").c_str()), 0);
}

// Boxes of a found line stand at the zone's pitch, each over ink.
void ExpectRegular(const Zone &z, int k, int n) {
    ASSERT_EQ(z.Length(k), n) << "line " << k;
    const MRDLINE &l = z.info.line[k];
    const MRDCHARBOX &f = l.boxes[l.first], &e = l.boxes[l.last];
    // Slant correction evens the pitch to the truncated mean: 19 or 20.
    EXPECT_NEAR((e.centreX - f.centreX) / (n - 1), 19.5, 1.0) << "line " << k;
    for (int i = l.first; i <= l.last; ++i) {
        const MRDCHARBOX &b = l.boxes[i];
        int ink = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) ink += z.bin[y * z.sw + x] != 0;
        EXPECT_GT(ink, 3) << "line " << k << " box " << i;
        EXPECT_LE(b.width, 24);
    }
}

class MrzZonePage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!font.ok()) GTEST_SKIP() << "OCR-B face not installed";
    }
    void TearDown() override { MRDTerminal(); }
    mrzrender::Font font;
    mrzrender::Generator gen{7};
};

TEST_F(MrzZonePage, PassportInFourOrientations) {
    LoadLetterModels(16);   // P
    const Gray page = mrzrender::Page(font, gen.Passport(), 200);
    for (int q = 0; q < 4; ++q) {
        Zone z;
        z.Run(mrzrender::Turn(page, q), 0);
        ASSERT_EQ(z.rc, 0) << q;
        EXPECT_EQ(z.sh, 200);
        EXPECT_EQ(z.sw, page.w) << q;   // the zone ends up along the bottom
        ExpectRegular(z, 0, 44);
        ExpectRegular(z, 1, 44);
        EXPECT_EQ(z.Length(2), 0);
        // Line values: line 1 above line 2, in deskewed-page rows.
        EXPECT_LT(z.values[3], z.values[6]) << q;
        EXPECT_GT(z.values[2], z.dh - 200) << q;
    }
}

TEST_F(MrzZonePage, VisaAndCardLines) {
    struct Case {
        const char *name;
        int form;
        int32_t letter;
        uint8_t card;
        std::vector<int> lengths;
    } cases[] = {
        {"MRV-A", 6002, 22, 0, {44, 44}},
        {"MRV-B", 6003, 22, 0, {36, 36}},
        {"TD1", 6004, 9, 1, {30, 30, 30}},
    };
    for (const auto &c : cases) {
        LoadLetterModels(c.letter);
        const mrzrender::Doc d = c.form == 6004 ? gen.Card() : gen.Visa(c.form == 6002);
        const Gray page = mrzrender::Page(font, d, 200);
        if (c.card) ASSERT_EQ(MRDIsCardSize(page.w, page.h), 1);
        for (int q : {0, 3}) {
            Zone z;
            z.Run(mrzrender::Turn(page, q), c.card);
            ASSERT_EQ(z.rc, 0) << c.name << " " << q;
            for (size_t k = 0; k < c.lengths.size(); ++k) ExpectRegular(z, static_cast<int>(k), c.lengths[k]);
        }
    }
}

TEST_F(MrzZonePage, SkewedByOpenCv) {
    LoadLetterModels(16);
    const Gray page = mrzrender::Page(font, gen.Passport(), 200);
    for (double deg : {-2.5, 1.5}) {
        cv::Mat src(page.h, page.w, CV_8UC1, const_cast<uint8_t *>(page.px.data())), dst;
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(page.w) / 2, static_cast<float>(page.h) / 2), deg, 1.0);
        cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(235));
        Gray skewed(page.w, page.h, 0);
        memcpy(skewed.px.data(), dst.data, skewed.px.size());
        Zone z;
        z.Run(skewed, 0);
        ASSERT_EQ(z.rc, 0) << deg;
        ExpectRegular(z, 0, 44);
        ExpectRegular(z, 1, 44);
        // Level lines: the first and the last box share their row.
        const MRDLINE &l = z.info.line[1];
        EXPECT_NEAR(l.boxes[l.first].centreY, l.boxes[l.last].centreY, 3.0) << deg;
    }
}

TEST_F(MrzZonePage, PagesWithoutAZone) {
    LoadLetterModels(16);
    struct Case {
        const char *name;
        Gray page;
        int mode;
        int32_t rc;
        bool outputs;
    } cases[] = {
        {"white page", Gray(500, 400, 230), 2, 0, false},
        {"mode 8", Gray(500, 400, 230), 8, MRD_ERR_NOTFOUND, false},
        {"shorter than an inch", mrzrender::Page(font, gen.Passport(), 40), 2, MRD_ERR_NOTFOUND, false},
        {"print but no zone", Gray(600, 420, 230), 2, MRD_ERR_NOTFOUND, false},
    };
    font.Text(cases[3].page, "ORDINARY TEXT", 20, 400, 14, 24, 0);
    for (auto &c : cases) {
        Zone z;
        z.rc = MRDPreprocessImage(c.page.px.data(), c.page.w, c.page.h, 200, c.mode, &z.bin, &z.gray, &z.sw, &z.sh,
                                  &z.info, &z.desk, &z.dw, &z.dh, z.values, 0);
        EXPECT_EQ(z.rc, c.rc) << c.name;
        EXPECT_EQ(z.bin, nullptr) << c.name;
        EXPECT_EQ(z.desk, nullptr) << c.name;
        for (const MRDLINE &l : z.info.line) EXPECT_EQ(l.boxes, nullptr) << c.name;
    }
}

}  // namespace
