// Multi-document cropping: the finder on drawn rectangles and generated
// flatbed scenes, the images and result arrays of MultiCropDeskew, and its
// answers to hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Public.h"
#include "core/QXGlobal.h"
#include "multicrop/MCDLib.h"
#include "support/flatbed_scene.h"
#ifdef QX_HAVE_OPENCV
#include "multicrop/opencv_recipe.h"
#endif

using namespace qxtest;

namespace {

std::vector<const uint8_t *> Rows(FlatbedScene &sc) {
    std::vector<const uint8_t *> r(static_cast<size_t>(sc.height));
    for (int y = 0; y < sc.height; ++y) r[static_cast<size_t>(y)] = sc.row(y);
    return r;
}

std::vector<MCDBox> Find(FlatbedScene &sc) {
    auto rows = Rows(sc);
    MCDFindSettings st;
    st.xres = st.yres = sc.dpi;
    std::vector<MCDBox> boxes(64);
    int32_t found = 0;
    EXPECT_EQ(mcdFindDocuments(rows.data(), sc.width, sc.height, sc.channels, st, boxes.data(), 64, &found, nullptr), 0);
    boxes.resize(static_cast<size_t>(std::min(found, 64)));
    return boxes;
}

// The result arrays of one MultiCropDeskew call, released at the end.
struct Result {
    unsigned char **images = nullptr;
    int64_t *widths = nullptr, *heights = nullptr, *xs = nullptr, *ys = nullptr;
    float *angles = nullptr;
    int32_t count = -1, next = 0;
    int32_t rc = -1;
    ~Result() {
        MCDFreeImageArray(&images, count);
        MCDFreeSizeArray(&widths);
        MCDFreeSizeArray(&heights);
        MCDFreeSizeArray(&xs);
        MCDFreeSizeArray(&ys);
        MCDFreeAngleArray(&angles);
    }
};

struct Call {
    int32_t option = 1, mode = 4, xres = 300, yres = 300;
    int32_t adjT = 0, adjB = 0, adjL = 0, adjR = 0, idCard = 0;
    uint8_t fill[3] = {255, 0, 0};
    uint8_t grayFill = 128;
};

void RunMcd(Result &r, const unsigned char *img, int32_t w, int32_t h, const Call &c, NIDATA *pNi = nullptr,
         const MULTIBANDIMAGE *bands = nullptr, int32_t bandCount = 0) {
    r.rc = MultiCropDeskew(w, h, img, c.mode, c.xres, c.yres, c.option, c.fill[0], c.fill[1], c.fill[2], c.grayFill,
                           &r.images, &r.widths, &r.heights, 1, 0, 2.0, 2.0, 2.0, 2.0, 12.7, 0, &r.images, &r.widths,
                           &r.heights, &r.count, &r.next, &r.angles, c.adjT, c.adjB, c.adjL, c.adjR, pNi, &r.xs,
                           &r.ys, c.idCard, bands, bandCount, 0);
}

// Source point of the first pixel of a box's deskewed image (pixel centres).
void TopLeft(const SceneBox &b, double *x, double *y) {
    const double a = b.angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double u = -(b.w - 1) / 2, v = -(b.h - 1) / 2;
    *x = b.cx + u * c - v * s;
    *y = b.cy + u * s + v * c;
}

}  // namespace

// Flat rectangles on plain lids of three levels: centre, size within 3 px,
// angle within 3/128 degree (the records' unit).
TEST(Finder, DrawnRectanglesOnThreeLids) {
    struct Case {
        int lid;
        uint8_t colour;
        int channels;
        SceneBox box;
    } cases[] = {
        {20, 235, 1, {600, 700, 800, 500, 0}},
        {20, 200, 3, {700, 900, 900, 600, 6.5}},
        {128, 30, 1, {800, 800, 700, 1000, -8.25}},
        {128, 250, 3, {650, 750, 1000, 400, 3.1}},
        {235, 120, 1, {700, 700, 600, 900, 0.45}},
        {235, 60, 3, {800, 900, 1100, 700, -2.7}},
    };
    for (const auto &c : cases) {
        FlatbedScene sc = MakePlainLid(1600, 1800, c.channels, c.lid, 300);
        const uint8_t col[3] = {c.colour, c.colour, c.colour};
        DrawRectangle(sc, c.box, col);
        auto boxes = Find(sc);
        ASSERT_EQ(boxes.size(), 1u) << c.lid << " " << c.box.angle;
        const MCDBox &b = boxes[0];
        EXPECT_NEAR(b.cx, c.box.cx, 3) << c.lid << " " << c.box.angle;
        EXPECT_NEAR(b.cy, c.box.cy, 3) << c.lid << " " << c.box.angle;
        EXPECT_NEAR(b.w, c.box.w, 3) << c.lid << " " << c.box.angle;
        EXPECT_NEAR(b.h, c.box.h, 3) << c.lid << " " << c.box.angle;
        EXPECT_NEAR(b.angle, c.box.angle, 3.0 / 128) << c.lid << " " << c.box.angle;
    }
}

namespace {

struct Score {
    int truth = 0, found = 0, matched = 0, falses = 0;
    double angleErr = 0, iou = 0;
    void add(const std::vector<SceneBox> &truthBoxes, const std::vector<SceneBox> &foundBoxes) {
        truth += static_cast<int>(truthBoxes.size());
        found += static_cast<int>(foundBoxes.size());
        std::vector<bool> used(foundBoxes.size(), false);
        for (const auto &t : truthBoxes) {
            double best = 0;
            int bi = -1;
            for (size_t i = 0; i < foundBoxes.size(); ++i) {
                const double v = BoxIoU(t, foundBoxes[i]);
                if (v > best) best = v, bi = static_cast<int>(i);
            }
            if (bi < 0 || best < 0.5 || used[static_cast<size_t>(bi)]) continue;
            used[static_cast<size_t>(bi)] = true;
            ++matched;
            iou += best;
            angleErr += AngleError(t.angle, foundBoxes[static_cast<size_t>(bi)].angle);
        }
        for (bool u : used) falses += !u;
    }
    double foundRate() const { return truth ? static_cast<double>(matched) / truth : 0; }
    double falseRate() const { return found ? static_cast<double>(falses) / found : 0; }
    double meanIoU() const { return matched ? iou / matched : 0; }
    double meanAngle() const { return matched ? angleErr / matched : 99; }
};

std::vector<SceneBox> AsScene(const std::vector<MCDBox> &boxes) {
    std::vector<SceneBox> out;
    for (const auto &b : boxes) out.push_back(SceneBox{b.cx, b.cy, b.w, b.h, b.angle});
    return out;
}

}  // namespace

// Seeded scenes on the white, gray and black lid: nearly every document
// found, hardly any false one, angles and boxes close to the truth, and
// never behind the OpenCV recipe on the same scenes.
TEST(Finder, ScenesOnEveryLid) {
    for (int lid : {238, 150, 22}) {
        Score ours, peer;
        for (uint32_t seed = 11; seed <= 14; ++seed) {
            FlatbedScene sc = MakeFlatbedScene(seed * 7 + static_cast<uint32_t>(lid), lid, 300);
            ours.add(sc.docs, AsScene(Find(sc)));
#ifdef QX_HAVE_OPENCV
            peer.add(sc.docs, OpenCvRecipe(sc));
#endif
        }
        SCOPED_TRACE(lid);
        EXPECT_GE(ours.truth, 8);
        EXPECT_GE(ours.foundRate(), 0.97);
        EXPECT_LE(ours.falseRate(), 0.02);
        EXPECT_LE(ours.meanAngle(), 0.1);
        EXPECT_GE(ours.meanIoU(), 0.97);
#ifdef QX_HAVE_OPENCV
        EXPECT_GE(ours.foundRate(), peer.foundRate());
        EXPECT_LE(ours.falseRate(), peer.falseRate() + 1e-9);
        EXPECT_GE(ours.meanIoU(), peer.meanIoU());
        std::printf("lid %d: found %.3f/%.3f false %.3f/%.3f angle %.3f/%.3f IoU %.4f/%.4f (ours/OpenCV)\n", lid,
                    ours.foundRate(), peer.foundRate(), ours.falseRate(), peer.falseRate(), ours.meanAngle(),
                    peer.meanAngle(), ours.meanIoU(), peer.meanIoU());
#endif
    }
}

// Lid open: the lamp-on page minus the lamp-off image leaves every document
// on black; the lamp-on page alone, with the room light on the glass, does not.
TEST(Finder, LampPairNeedsTheDifference) {
    LampPair lp = MakeLampPair(5, 300);
    FlatbedScene diff = lp.lampOn;
    for (int y = 0; y < diff.height; ++y)
        for (int x = 0; x < diff.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t &v = diff.row(y)[x * 3 + c];
                const int d = v - lp.lampOff[static_cast<size_t>(y) * diff.width + x];
                v = static_cast<uint8_t>(d > 0 ? d : 0);
            }
    Score withDiff, alone;
    withDiff.add(lp.lampOn.docs, AsScene(Find(diff)));
    alone.add(lp.lampOn.docs, AsScene(Find(lp.lampOn)));
    EXPECT_EQ(withDiff.matched, withDiff.truth);
    EXPECT_EQ(withDiff.falses, 0);
    EXPECT_LT(alone.matched, alone.truth);
}

namespace {

// A 1600 x 1800 RGB page on lid 238 with one blue card turned by 6 degrees
// and a dark marker near its top-left corner.
struct CardPage {
    FlatbedScene sc = MakePlainLid(1600, 1800, 3, 238, 300);
    SceneBox card{800, 850, 900, 560, 6};
    CardPage() {
        const uint8_t blue[3] = {60, 120, 200}, dark[3] = {10, 10, 10};
        DrawRectangle(sc, card, blue);
        const double a = card.angle * 3.14159265358979323846 / 180;
        const double u = -card.w / 2 + 100, v = -card.h / 2 + 100;
        DrawRectangle(sc, SceneBox{card.cx + u * std::cos(a) - v * std::sin(a), card.cy + u * std::sin(a) + v * std::cos(a),
                                   120, 120, card.angle},
                      dark);
        sc.docs.pop_back();
    }
};

const uint8_t *Px(const Result &r, int i, int64_t x, int64_t y, int ch = 3) {
    return r.images[i] + (static_cast<size_t>(y) * static_cast<size_t>(r.widths[i]) + static_cast<size_t>(x)) * ch;
}

}  // namespace

// The deskewed image is the card alone, upright; a turn moves the marker
// where a clockwise quarter turn puts it; positions name the source point
// of each image's first pixel.
TEST(MultiCropDeskew, ImagesTurnsAndPositions) {
    CardPage p;
    double tlx, tly;
    TopLeft(p.card, &tlx, &tly);
    struct Case {
        int32_t option;
        bool swapped;
        int markerX, markerY;   // where the marker lies, in output pixels from the named corner
        bool fromRight, fromBottom;
    } cases[] = {
        {1, false, 100, 100, false, false},
        {9, true, 100, 100, true, false},     // 90: top-left goes to top-right
        {17, false, 100, 100, true, true},    // 180
        {13, true, 100, 100, false, true},    // 270
    };
    for (const auto &c : cases) {
        Result r;
        Call call;
        call.option = c.option;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, call);
        ASSERT_EQ(r.rc, 0) << c.option;
        ASSERT_EQ(r.count, 1) << c.option;
        const int64_t w = c.swapped ? r.heights[0] : r.widths[0], h = c.swapped ? r.widths[0] : r.heights[0];
        EXPECT_NEAR(static_cast<double>(w), p.card.w, 3) << c.option;
        EXPECT_NEAR(static_cast<double>(h), p.card.h, 3) << c.option;
        EXPECT_NEAR(r.angles[0], 6.0, 3.0 / 128) << c.option;
        // Upright: inside a 3-pixel rim every pixel is card blue or marker dark.
        int wrong = 0;
        for (int64_t y = 3; y < r.heights[0] - 3; ++y)
            for (int64_t x = 3; x < r.widths[0] - 3; ++x) {
                const uint8_t *q = Px(r, 0, x, y);
                const bool blue = std::abs(q[0] - 60) < 12 && std::abs(q[2] - 200) < 12;
                const bool dark = q[0] < 40 && q[2] < 40;
                wrong += !blue && !dark;
            }
        EXPECT_LT(wrong, 900) << c.option;   // the marker's own anti-aliased rim (about 600)
        const int64_t mx = c.fromRight ? r.widths[0] - 1 - c.markerX : c.markerX;
        const int64_t my = c.fromBottom ? r.heights[0] - 1 - c.markerY : c.markerY;
        EXPECT_LT(Px(r, 0, mx, my)[0], 40) << c.option;
        // Position of the first pixel: the card corner the turn brings to (0, 0).
        double ex = tlx, ey = tly;
        const double a = p.card.angle * 3.14159265358979323846 / 180, ca = std::cos(a), sa = std::sin(a);
        const double W1 = p.card.w - 1, H1 = p.card.h - 1;
        if (c.option == 9) ex -= H1 * sa, ey += H1 * ca;                                 // bottom-left
        if (c.option == 17) ex += W1 * ca - H1 * sa, ey += W1 * sa + H1 * ca;           // bottom-right
        if (c.option == 13) ex += W1 * ca, ey += W1 * sa;                                // top-right
        EXPECT_NEAR(static_cast<double>(r.xs[0]), ex, 3) << c.option;
        EXPECT_NEAR(static_cast<double>(r.ys[0]), ey, 3) << c.option;
    }
}

// The other options: axis-parallel crop, whole page, detection only; crop
// adjustments grow each side and pad with the fill colour beyond the page.
TEST(MultiCropDeskew, OptionsAdjustmentsAndPadding) {
    CardPage p;
    const double a = p.card.angle * 3.14159265358979323846 / 180;
    const double bw = p.card.w * std::cos(a) + p.card.h * std::sin(a), bh = p.card.w * std::sin(a) + p.card.h * std::cos(a);
    {
        Result r;
        Call c;
        c.option = 2;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, c);
        ASSERT_EQ(r.count, 1);
        EXPECT_NEAR(static_cast<double>(r.widths[0]), bw, 4);
        EXPECT_NEAR(static_cast<double>(r.heights[0]), bh, 4);
        EXPECT_GT(Px(r, 0, 2, 2)[0], 200);   // lid in the corner: not deskewed
    }
    for (int32_t option : {3, 11}) {
        Result r;
        Call c;
        c.option = option;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, c);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.widths[0], option == 3 ? 1600 : 1800);
        EXPECT_EQ(r.heights[0], option == 3 ? 1800 : 1600);
        EXPECT_EQ(r.angles[0], 0.0f);
        if (option == 3) EXPECT_EQ(std::memcmp(r.images[0], p.sc.px.data(), p.sc.px.size()), 0);
    }
    {
        Result r;
        Call c;
        c.option = 20;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, c);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.images, nullptr);
        EXPECT_NEAR(static_cast<double>(r.widths[0]), p.card.w, 3);
        EXPECT_NEAR(static_cast<double>(r.heights[0]), p.card.h, 3);
    }
    {
        // Left grows by 400 px: past the page, so the first columns are fill.
        Result r;
        Call c;
        c.adjL = 400;
        c.adjT = -20;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, c);
        ASSERT_EQ(r.count, 1);
        EXPECT_NEAR(static_cast<double>(r.widths[0]), p.card.w + 400, 3);
        EXPECT_NEAR(static_cast<double>(r.heights[0]), p.card.h - 20, 3);
        const uint8_t *q = Px(r, 0, 2, r.heights[0] / 2);
        EXPECT_EQ(q[0], 255);
        EXPECT_EQ(q[1], 0);
        EXPECT_EQ(q[2], 0);
    }
    {
        // Gray page: the gray fill value pads.
        FlatbedScene g = MakePlainLid(1600, 1800, 1, 238, 300);
        const uint8_t col[3] = {90, 90, 90};
        DrawRectangle(g, p.card, col);
        Result r;
        Call c;
        c.mode = 2;
        c.adjL = 400;
        RunMcd(r, g.px.data(), g.width, g.height, c);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(Px(r, 0, 2, r.heights[0] / 2, 1)[0], 128);
        EXPECT_NEAR(Px(r, 0, r.widths[0] / 2, r.heights[0] / 2, 1)[0], 90, 3);
    }
}

// Small documents (a side under 12.7 mm) are dropped; the ID-card mark keeps
// only card-sized ones; documents come in reading order.
TEST(MultiCropDeskew, FiltersAndReadingOrder) {
    FlatbedScene sc = MakePlainLid(2400, 2600, 3, 22, 300);
    const uint8_t w[3] = {230, 230, 230};
    DrawRectangle(sc, SceneBox{1700, 400, 1011, 638, 2}, w);    // card, top right
    DrawRectangle(sc, SceneBox{500, 430, 700, 500, -3}, w);     // top left, a little lower
    DrawRectangle(sc, SceneBox{900, 1700, 1400, 1200, 1}, w);   // large, second row
    DrawRectangle(sc, SceneBox{2100, 1300, 120, 400, 0}, w);    // 10 mm wide: dropped
    Result r;
    Call c;
    c.option = 20;
    RunMcd(r, sc.px.data(), sc.width, sc.height, c);
    ASSERT_EQ(r.count, 3);
    EXPECT_NEAR(static_cast<double>(r.widths[0]), 700, 3);   // top left first
    EXPECT_NEAR(static_cast<double>(r.widths[1]), 1011, 3);
    EXPECT_NEAR(static_cast<double>(r.widths[2]), 1400, 3);
    Result id;
    c.idCard = 1;
    RunMcd(id, sc.px.data(), sc.width, sc.height, c);
    ASSERT_EQ(id.count, 2);   // perimeters of at most 320 mm
    EXPECT_NEAR(static_cast<double>(id.widths[1]), 1011, 3);
}

// Hostile input: refused with 3 and nothing allocated; a 1 x 1 page finds
// nothing; padded strides, offsets and bands give the same documents.
TEST(MultiCropDeskew, HostileInputAndLayouts) {
    CardPage p;
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.BitsPerPixel = 24;
    struct Case {
        const char *what;
        int32_t w, h, mode, xres, yres, option, bits, bands;
    } cases[] = {
        {"XRes 0", 1600, 1800, 4, 0, 300, 1, 24, 0},
        {"YRes 49", 1600, 1800, 4, 300, 49, 1, 24, 0},
        {"BW mode", 1600, 1800, 1, 300, 300, 1, 24, 0},
        {"RGBA mode", 1600, 1800, 8, 300, 300, 1, 24, 0},
        {"mode and depth differ", 1600, 1800, 4, 300, 300, 1, 8, 0},
        {"no pixels", 0, 1800, 4, 300, 300, 1, 24, 0},
        {"65536 lines", 1600, 65536, 4, 300, 300, 1, 24, 0},
        {"option 5", 1600, 1800, 4, 300, 300, 5, 24, 0},
        {"option 21", 1600, 1800, 4, 300, 300, 21, 24, 0},
        {"no image, no bands", 1600, 1800, 4, 300, 300, 1, 24, -1},
        {"31 bands", 1600, 1800, 4, 300, 300, 1, 24, 31},
        {"bands short of lines", 1600, 1800, 4, 300, 300, 1, 24, 2},
    };
    std::vector<MULTIBANDIMAGE> bands(31);
    for (auto &b : bands) {
        std::memset(&b, 0, sizeof b);
        b.pBand = p.sc.px.data();
        b.Lines = 10;
    }
    for (const auto &c : cases) {
        ni.InImage.BitsPerPixel = static_cast<uint8_t>(c.bits);
        Result r;
        Call call;
        call.mode = c.mode;
        call.xres = c.xres;
        call.yres = c.yres;
        call.option = c.option;
        RunMcd(r, c.bands ? nullptr : p.sc.px.data(), c.w, c.h, call, &ni, c.bands > 0 ? bands.data() : nullptr,
            std::max(0, c.bands));
        EXPECT_EQ(r.rc, 3) << c.what;
        EXPECT_EQ(r.count, 0) << c.what;
        EXPECT_EQ(r.images, nullptr) << c.what;
        EXPECT_EQ(r.widths, nullptr) << c.what;
    }
    {
        const uint8_t one[3] = {200, 200, 200};
        Result r;
        RunMcd(r, one, 1, 1, Call{});
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.count, 0);
    }
    // The card page inside a larger buffer: offset 5, 3 and a padded stride;
    // then the same page as three bands.
    Result flat;
    RunMcd(flat, p.sc.px.data(), p.sc.width, p.sc.height, Call{});
    ASSERT_EQ(flat.count, 1);
    const size_t stride = static_cast<size_t>(p.sc.width + 5) * 3 + 13;
    std::vector<uint8_t> big(stride * static_cast<size_t>(p.sc.height + 3), 0);
    for (int y = 0; y < p.sc.height; ++y)
        std::memcpy(big.data() + (static_cast<size_t>(y) + 3) * stride + 15, p.sc.row(y), static_cast<size_t>(p.sc.width) * 3);
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.x = 5;
    ni.InImage.y = 3;
    ni.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    ni.InImage.BackgroundColor = 60;
    Result padded;
    RunMcd(padded, big.data(), p.sc.width, p.sc.height, Call{}, &ni);
    ASSERT_EQ(padded.count, 1);
    EXPECT_EQ(ni.InImage.BackgroundColor, 0);   // below 61 reads as black
    EXPECT_EQ(padded.widths[0], flat.widths[0]);
    EXPECT_EQ(padded.heights[0], flat.heights[0]);
    EXPECT_EQ(padded.xs[0], flat.xs[0] + 5);
    EXPECT_EQ(padded.ys[0], flat.ys[0] + 3);
    EXPECT_EQ(std::memcmp(padded.images[0], flat.images[0], static_cast<size_t>(flat.widths[0] * flat.heights[0] * 3)), 0);
    MULTIBANDIMAGE three[3];
    std::memset(three, 0, sizeof three);
    const int cut[4] = {0, 3 + 700, 3 + 1300, p.sc.height + 3};
    for (int b = 0; b < 3; ++b) {
        three[b].pBand = big.data() + static_cast<size_t>(cut[b]) * stride;
        three[b].Lines = cut[b + 1] - cut[b];
    }
    Result banded;
    RunMcd(banded, nullptr, p.sc.width, p.sc.height, Call{}, &ni, three, 3);
    ASSERT_EQ(banded.count, 1);
    EXPECT_EQ(banded.xs[0], padded.xs[0]);
    EXPECT_EQ(std::memcmp(banded.images[0], flat.images[0], static_cast<size_t>(flat.widths[0] * flat.heights[0] * 3)), 0);
}

namespace {

int32_t g_turnCalls = 0;
int32_t QuarterTurnReader(const uint8_t *, int32_t *pAngle, int32_t bits, int32_t, int32_t, int32_t, int32_t, int32_t *,
                          int32_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    ++g_turnCalls;
    EXPECT_EQ(bits, 24);
    *pAngle = 90 * 128;   // content turned a quarter clockwise
    return 0;
}

}  // namespace

// The automatic turn asks the orientation engine about each finished image
// and turns it back (90 read gives a 270 turn); without an engine nothing turns.
TEST(MultiCropDeskew, AutomaticTurnFollowsTheOrientationEngine) {
    CardPage p;
    const QXDetectAngleFn saved = pfnDetectAngle;
    struct Case {
        int32_t option;
        QXDetectAngleFn engine;
        bool swapped;
    } cases[] = {{4, QuarterTurnReader, true}, {6, QuarterTurnReader, true}, {4, nullptr, false}};
    for (const auto &c : cases) {
        pfnDetectAngle = c.engine;
        g_turnCalls = 0;
        Result r;
        Call call;
        call.option = c.option;
        RunMcd(r, p.sc.px.data(), p.sc.width, p.sc.height, call);
        ASSERT_EQ(r.count, 1);
        const double w = c.option == 6 ? p.sc.width : p.card.w, h = c.option == 6 ? p.sc.height : p.card.h;
        EXPECT_NEAR(static_cast<double>(r.widths[0]), c.swapped ? h : w, 3) << c.option;
        EXPECT_NEAR(static_cast<double>(r.heights[0]), c.swapped ? w : h, 3) << c.option;
        EXPECT_EQ(g_turnCalls, c.engine ? 1 : 0);
    }
    pfnDetectAngle = saved;
}
