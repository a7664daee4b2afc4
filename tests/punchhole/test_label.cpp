// Component labelling and the labelled-hole removal.
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

TEST(Labelling, ComponentsInRowMajorOrder) {
    // Two diagonal pixels are one component; pixels across the left and right
    // edges are two; of two components starting in one row the left is first.
    const std::vector<uint8_t> img = {
        1, 0, 0, 0, 1,
        0, 1, 0, 0, 0,
        0, 0, 0, 1, 1,
        1, 0, 0, 0, 1,
    };
    ComponentLabels rec{};
    ASSERT_EQ(LabelComponents(img.data(), 5, 4, 1, &rec), 0);
    EXPECT_EQ(rec.lCount, 4);
    const std::vector<int32_t> want = {1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 3, 3, 4, 0, 0, 0, 3};
    EXPECT_EQ(std::vector<int32_t>(rec.plLabels, rec.plLabels + 20), want);
    const ComponentEntry &e = rec.pEntries[3];
    EXPECT_EQ((std::vector<int32_t>{e.lLabel, e.lMinX, e.lMinY, e.lMaxX, e.lMaxY, e.lWidth, e.lHeight, e.lPixels, e.lFirstX, e.lFirstY}),
              (std::vector<int32_t>{3, 3, 2, 4, 3, 2, 2, 3, 3, 2}));
    // A U joins its arms through the bottom row.
    const std::vector<uint8_t> u = {1, 0, 1, 1, 0, 1, 1, 1, 1};
    ASSERT_EQ(LabelComponents(u.data(), 3, 3, 1, &rec), 0);
    EXPECT_EQ(rec.lCount, 1);
    FreeComponentLabels(&rec);
    EXPECT_EQ(NeighbourDirection(-1, -1), 0);
    EXPECT_EQ(NeighbourDirection(1, 0), 3);
    EXPECT_EQ(NeighbourDirection(0, 0), 8);
    SCPoint line[5] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, zig[5] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    SCContour c{};
    c.pPoints = line;
    c.lPointNum = 5;
    EXPECT_EQ(PHRIsStraightContour(&c), 1);
    c.lPointNum = 4;   // two of four points: not more than half
    EXPECT_EQ(PHRIsStraightContour(&c), 0);
    c.pPoints = zig;
    c.lPointNum = 5;
    EXPECT_EQ(PHRIsStraightContour(&c), 0);
    int32_t off[8];
    EXPECT_EQ(InitNeighbourOffsets(10, off), -1);
    EXPECT_EQ(off[0], -11);
    EXPECT_EQ(off[7], -1);
}

TEST(Labelling, LabelledHoleRemoval) {
    const int W = 400, H = 400;
    std::vector<uint8_t> page(W * H, 210), cand(W * H, 0);
    // A dark hole away from the border and a mark touching the border.
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 140; ++x) {
            page[static_cast<size_t>(y) * W + x] = 20;
            cand[static_cast<size_t>(y) * W + x] = 255;
        }
    for (int y = 0; y < 20; ++y)
        for (int x = 300; x < 320; ++x) {
            page[static_cast<size_t>(y) * W + x] = 20;
            cand[static_cast<size_t>(y) * W + x] = 255;
        }
    uint8_t *out = nullptr;
    ASSERT_EQ(PHRRemovalLabelMain(page.data(), cand.data(), W, H, 200, 2, 255, 255, 255, 50, &out), 0);
    EXPECT_EQ(out[120 * W + 120], 210);
    EXPECT_EQ(out[10 * W + 310], 20);   // touches the border: never repaired
    FreeMemory(out);
    std::vector<uint8_t> none(W * H, 0);
    out = nullptr;
    ASSERT_EQ(PHRRemovalLabelMain(page.data(), none.data(), W, H, 200, 2, 0, 0, 0, 50, &out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + W * H), page);
    FreeMemory(out);
    EXPECT_EQ(PHRRemovalLabelMain(page.data(), none.data(), W, H, 0, 2, 0, 0, 0, 50, &out), ERR_BADVALUE);
    EXPECT_EQ(PHRRemovalLabelMain(page.data(), none.data(), W, H, 200, 3, 0, 0, 0, 50, &out), ERR_BADVALUE);
}

}  // namespace

namespace {

TEST(Labelling, TwoSidedRuns) {
    // A U: two arms joined by the bottom bar; one object component with the
    // label of the left arm.
    const std::vector<uint8_t> u = {1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    ComponentLabels rec{};
    ASSERT_EQ(LabelComponentRuns(u.data(), 4, 3, 1, 1, &rec), 0);
    ASSERT_EQ(rec.lFirstNum, 1);
    EXPECT_EQ(rec.lCount, 0);
    const ComponentEntry &e = rec.pFirst[0];
    EXPECT_EQ((std::vector<int32_t>{e.lLabel, e.lMinX, e.lMinY, e.lWidth, e.lHeight, e.lPixels}),
              (std::vector<int32_t>{1, 0, 0, 4, 3, 8}));
    EXPECT_EQ(rec.plLabels[3], 1);   // the right arm carries the left arm's label
    EXPECT_EQ(rec.plLabels[1], 0);   // background not asked for
    // A ring of eight with a background centre: both kinds.
    const std::vector<uint8_t> ring = {1, 1, 1, 1, 0, 1, 1, 1, 1};
    ASSERT_EQ(LabelComponentRuns(ring.data(), 3, 3, 1 | 0x50000000, 1, &rec), 0);
    ASSERT_EQ(rec.lFirstNum, 1);
    EXPECT_EQ(rec.pFirst[0].lPixels, 8);
    EXPECT_EQ(rec.pFirst[0].lWidth, 3);
    ASSERT_EQ(rec.lCount, 1);
    EXPECT_EQ(rec.pEntries[0].lLabel, 0x50000000);
    EXPECT_EQ(rec.plLabels[4], 0x50000000);
    // Corners join objects and backgrounds alike; one row gives one component per run.
    const std::vector<uint8_t> diag = {1, 0, 0, 1};
    ASSERT_EQ(LabelComponentRuns(diag.data(), 2, 2, 1 | 0x50000000, 1, &rec), 0);
    EXPECT_EQ(rec.lFirstNum, 1);
    EXPECT_EQ(rec.lCount, 1);
    const std::vector<uint8_t> row = {1, 1, 0, 1, 0, 0};
    ASSERT_EQ(LabelComponentRuns(row.data(), 6, 1, 0x50000000, 1, &rec), 0);
    EXPECT_EQ(rec.lFirstNum, 0);
    EXPECT_EQ(rec.lCount, 2);
    FreeComponentLabels(&rec);
}

}  // namespace
