// Component labelling and the labelled-hole removal.
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/punchhole.h"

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
