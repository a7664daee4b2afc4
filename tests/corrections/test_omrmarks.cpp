// OMR mark detection: the threshold (at least 128), a 20 x 20 square's core,
// box and centre, narrow areas and marks at the left edge, half resolution,
// and the adaptive size filter keeping the marks near the common size.
#include <vector>

#include <gtest/gtest.h>

#include "corrections/CORLib.h"

namespace {

struct Found {
    int32_t kept = 0;
    std::vector<OMRMarkPos> marks;
};

Found Detect(const std::vector<uint8_t> &page, int w, int h, int half) {
    std::vector<uint8_t> work(static_cast<size_t>(w) * h);
    int32_t w2 = 0, h2 = 0, thr = 0;
    OMRPrepareGray(page.data(), w, h, w, 1, 0, half, work.data(), &w2, &h2, &thr);
    std::vector<int32_t> rows(static_cast<size_t>(w2) + 2);
    std::vector<OMRComponent> comps(static_cast<size_t>(w2) * h2 / 8 + 1);
    OMRMark collector{0, 0, w, h, nullptr, nullptr};
    Found f;
    f.kept = OMRDetectMarks(work.data(), rows.data(), comps.data(), w2, h2, thr, half, &collector, nullptr, nullptr, 1);
    for (OMRMarkPos *p = collector.pos; p;) {
        f.marks.push_back(*p);
        OMRMarkPos *n = p->next;
        free(p);
        p = n;
    }
    return f;
}

void Square(std::vector<uint8_t> &page, int w, int x0, int y0, int sw, int sh) {
    for (int y = y0; y < y0 + sh; ++y)
        for (int x = x0; x < x0 + sw; ++x) page[static_cast<size_t>(y) * w + x] = 20;
}

TEST(OMRMarks, SquareCoreBoxAndCentre) {
    std::vector<uint8_t> page(100 * 100, 250);
    Square(page, 100, 30, 40, 20, 20);
    Square(page, 100, 70, 70, 8, 20);   // narrower than 9: no core
    Square(page, 100, 0, 75, 20, 20);   // touches the left edge: dropped
    const Found f = Detect(page, 100, 100, 0);
    ASSERT_EQ(f.marks.size(), 1u);
    const OMRMarkPos &m = f.marks[0];
    EXPECT_EQ(m.x0, 27);
    EXPECT_EQ(m.y0, 37);
    EXPECT_EQ(m.x1, 52);
    EXPECT_EQ(m.y1, 62);
    EXPECT_EQ(m.cx, 39);
    EXPECT_EQ(m.cy, 49);
}

TEST(OMRMarks, HalfResolutionGivesSourcePixels) {
    std::vector<uint8_t> page(201 * 120, 250);
    Square(page, 201, 60, 40, 40, 40);
    const Found f = Detect(page, 201, 120, 1);
    ASSERT_EQ(f.marks.size(), 1u);
    // The core at half resolution spans columns 34..45 of 100, doubled.
    EXPECT_EQ(f.marks[0].cx, (68 + 90) / 2);
    EXPECT_GT(f.marks[0].x1, 90);
}

TEST(OMRMarks, ThresholdAtLeast128) {
    std::vector<uint8_t> page(64 * 64, 100);
    std::vector<uint8_t> work(page.size());
    int32_t w2, h2, thr = 0;
    OMRPrepareGray(page.data(), 64, 64, 64, 1, 0, 0, work.data(), &w2, &h2, &thr);
    EXPECT_EQ(thr, 128);
}

TEST(OMRMarks, AdaptiveFilterDropsTheSmallComponents) {
    // Eleven components of 90..100 pixels and three of 5: the mean of
    // records 4..7 (96..93) is 94, half 47: the three small ones go.
    std::vector<OMRComponent> c(15, OMRComponent{0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 11; ++i) c[static_cast<size_t>(i + 1)].count = 90 + i;
    for (int i = 12; i < 15; ++i) c[static_cast<size_t>(i)].count = 5;
    EXPECT_EQ(OMRFilterComponents(c.data(), 15, 0), 12);
    int small = 0, kept = 0;
    for (const auto &r : c) small += r.count == 5, kept += r.count > 0;
    EXPECT_EQ(small, 0);
    EXPECT_EQ(kept, 11);
    EXPECT_EQ(c[0].count, 100) << "sorted largest first";
}

TEST(OMRMarks, ErodeDarkCores) {
    std::vector<uint8_t> img(10 * 10, 0), scratch(10 * 10, 77);
    img[5 * 10 + 5] = 200;
    EXPECT_EQ(OMRErodeDarkCores(img.data(), scratch.data(), 10, 10, 3, 128), 0);
    EXPECT_EQ(img[4 * 10 + 4], 255) << "next to the light pixel";
    EXPECT_EQ(img[2 * 10 + 2], 0);
    EXPECT_EQ(img[0], 77) << "the frame is the caller's scratch";
    std::vector<uint8_t> b(10 * 10, 0);
    EXPECT_EQ(OMRErodeDarkCores(b.data(), nullptr, 10, 10, 5, 128), 0);
    EXPECT_EQ(b[0], 0) << "outside counts as dark";
}

}  // namespace
