// The older magnification path: edge rules of the loaded lists, marked
// points, and blocks resampled inside themselves (copied, lines inserted,
// lines dropped).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/support.h"

namespace {

void WriteLists(const std::string &dir, int dpi, int x, int y, int stdSize, const std::vector<int> &bix,
                const std::vector<int> &biy, const std::vector<int> &bw, const std::vector<int> &bh,
                const std::vector<int> &hvd, const std::vector<int> &vvd) {
    FILE *f = fopen((dir + "TorvoIMPD.ini").c_str(), "w");
    fprintf(f, "[IMP%d]\nXpositionCnt%d=%d\nYpositionCnt%d=%d\nStdBlockChartWidth%d=%d\nStdBlockChartHeight%d=%d\n"
               "VariationDataCnt%d=%d\n",
            dpi, dpi, x, dpi, y, dpi, stdSize, dpi, stdSize, dpi, x * y);
    fclose(f);
    f = fopen((dir + "TorvoIMPD" + std::to_string(dpi) + ".ini").c_str(), "w");
    const std::pair<const char *, const std::vector<int> *> lists[6] = {
        {"BIX", &bix}, {"BIY", &biy}, {"HVD", &hvd}, {"VVD", &vvd}, {"BWX", &bw}, {"BHY", &bh}};
    for (const auto &[name, v] : lists) {
        fprintf(f, "[%s%dG]\n", name, dpi);
        for (size_t i = 0; i < v->size(); ++i) fprintf(f, "%zu=%d\n", i, (*v)[i]);
        fprintf(f, "\n");
    }
    fclose(f);
}

class RevisionOld : public ::testing::Test {
protected:
    void TearDown() override { IM_Terminate(); }
};

TEST_F(RevisionOld, EdgesPointsAndBlocks) {
    // A 3 x 3 chart of 10-pixel blocks on a 30 x 30 page at 300 dpi; the
    // middle block is 2 lines short horizontally (HVD -2, 8 measured).
    const std::string dir = qxtest::ScratchDir("im-old") + "/";
    std::vector<int> bix = {0, 10, 20, 0, 10, 20, 0, 10, 20}, biy = {0, 0, 0, 10, 10, 10, 20, 20, 20};
    std::vector<int> bw(9, 10), bh(9, 10), hvd(9, 5), vvd(9, 5);
    bw[4] = 8;
    hvd[4] = -2;
    vvd[4] = 0;
    WriteLists(dir, 300, 3, 3, 10, bix, biy, bw, bh, hvd, vvd);
    ASSERT_EQ(IM_InitializeFrom(dir.c_str()), 0);
    ASSERT_EQ(IM_Record(1, 300)->valid, 1);
    std::vector<int32_t> l[6];
    for (auto &v : l) v.assign(9, -1);
    ASSERT_EQ(IM_LoadDataBuffer(9, l[0].data(), l[1].data(), l[2].data(), l[3].data(), l[4].data(), l[5].data(), 300, 1,
                                3, 3, 30, 30),
              0);
    EXPECT_EQ(l[4][0], 0) << "HVD of a row's first column";
    EXPECT_EQ(l[4][2], 0) << "and of its last";
    EXPECT_EQ(l[4][4], -2);
    EXPECT_EQ(l[2][2], 10) << "BWX of the last column: W - BIX";
    EXPECT_EQ(l[5][1], 0) << "VVD of the first row";
    EXPECT_EQ(IM_LoadDataBuffer(9, l[0].data(), l[1].data(), l[2].data(), l[3].data(), l[4].data(), l[5].data(), 250, 1,
                                3, 3, 30, 30),
              ERR_NOTSUPPORT);

    std::vector<uint8_t> src(30 * 30), dst(30 * 30, 99);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) src[static_cast<size_t>(y) * 30 + x] = static_cast<uint8_t>(x * 8);
    ASSERT_EQ(IM_Revision_OriImage(src.data(), dst.data(), 30, 30, 300, 1, 0), 0);
    // Rows of the first block row are copied (deviations 0 at the edges).
    EXPECT_EQ(dst[5 * 30 + 5], src[5 * 30 + 5]);
    // The middle block (8 measured columns from 10, two lines inserted with
    // period ceil(10 / 3) - 1 = 3): output columns 10..19 read source
    // columns 10, 11, 12, mean(12,13), 13, 14, mean(14,15), 15, 16, 17.
    const uint8_t *row = &dst[15 * 30];
    EXPECT_EQ(row[10], src[15 * 30 + 10]);
    EXPECT_EQ(row[13], (src[15 * 30 + 12] + src[15 * 30 + 13]) >> 1);
    EXPECT_EQ(row[14], src[15 * 30 + 13]);
    EXPECT_EQ(row[16], (src[15 * 30 + 14] + src[15 * 30 + 15]) >> 1);
    EXPECT_EQ(row[19], src[15 * 30 + 17]);
    IM_Terminate();
    EXPECT_EQ(IM_Revision_OriImage(src.data(), dst.data(), 30, 30, 300, 1, 0), ERR_NODATA);
}

TEST(RevisionOldPoints, MarksPointsInside) {
    std::vector<uint8_t> img(4 * 4, 255);
    const int32_t xs[3] = {1, 4, 3}, ys[3] = {1, 0, 3};
    IM_PrintSCPointData(img.data(), 4, 4, xs, ys, 3);
    EXPECT_EQ(img[1 * 4 + 1], 0);
    EXPECT_EQ(img[3 * 4 + 3], 0);
    EXPECT_EQ(img[0 * 4 + 3], 255) << "x 4 lies outside";
}

}  // namespace
