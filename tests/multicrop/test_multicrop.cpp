// Multi-document cropping: the finder on drawn rectangles and generated
// flatbed scenes, the images and result arrays of MultiCropDeskew, and its
// answers to hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Public.h"
#include "multicrop/multicrop.h"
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

void Run(Result &r, const unsigned char *img, int32_t w, int32_t h, const Call &c, NIDATA *pNi = nullptr,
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
