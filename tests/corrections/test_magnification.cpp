// Image magnification: the block layout around the centre, the list-file
// parser, calibration loading from files in a scratch directory, the
// correction and the copy cases, and the ImageMagnification export.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/support.h"

namespace {

// Blocks are laid outward from the page centre, 500 here, until they cover the whole width, so
// five measured columns yield 11 starts. With an odd count the middle block straddles the centre
// (450 to 550), which leaves 50-pixel pieces at both edges. With an even count a boundary falls at
// the centre: the block from 400 runs to 501, and later starts carry that extra pixel.
TEST(MagnificationLayout, OddAndEvenCharts) {
    std::vector<int32_t> five(5, 100), four(4, 100);
    int32_t starts[64];
    int32_t n = IM_LayoutBlocks(five.data(), 5, 1000, starts, 64);
    ASSERT_EQ(n, 11);
    const int32_t odd[] = {0, 50, 150, 250, 350, 450, 550, 650, 750, 850, 950};
    for (int i = 0; i < n; ++i) EXPECT_EQ(starts[i], odd[i]) << i;
    n = IM_LayoutBlocks(four.data(), 4, 1000, starts, 64);
    ASSERT_EQ(n, 10);
    const int32_t even[] = {0, 100, 200, 300, 400, 501, 601, 701, 801, 901};
    for (int i = 0; i < n; ++i) EXPECT_EQ(starts[i], even[i]) << i;
    // A single block gives no layout at all, reported as a count of 0 rather than an error code.
    EXPECT_EQ(IM_LayoutBlocks(five.data(), 1, 1000, starts, 64), 0);
}

// Writes the calibration files of one ADF resolution into dir.
void WriteCalibration(const std::string &dir, int dpi, int xcnt, int ycnt, int stdW, int stdH,
                      const std::vector<int> &bwx, const std::vector<int> &bhy, const std::string &base = "TorvoIMPD") {
    // Appending lets calls for several resolutions add their own [IMPn] sections to one index
    // file. A second call with the same dpi and directory would add a duplicate section, so each
    // calibration needs its own directory.
    FILE *f = fopen((dir + base + ".ini").c_str(), "a");
    fprintf(f, "[IMP%d]\nXpositionCnt%d=%d\nYpositionCnt%d=%d\nStdBlockChartWidth%d=%d\nStdBlockChartHeight%d=%d\n"
               "VariationDataCnt%d=%d\n\n",
            dpi, dpi, xcnt, dpi, ycnt, dpi, stdW, dpi, stdH, dpi, xcnt * ycnt);
    fclose(f);
    // The lists go to a separate file per resolution, named base plus dpi, such as
    // TorvoIMPD300.ini.
    f = fopen((dir + base + std::to_string(dpi) + ".ini").c_str(), "w");
    const int n = xcnt * ycnt;
    for (const char *name : {"BIX", "BIY", "HVD", "VVD", "BWX", "BHY"}) {
        fprintf(f, "[%s%dG]\n", name, dpi);
        for (int i = 0; i < n; ++i) {
            // Entries run row by row. Widths depend only on the column and heights only on the
            // row: with xcnt = 5, entry 7 takes bwx[2] and bhy[1]. So bwx needs xcnt values and
            // bhy needs ycnt. The other four lists get the filler 5 + i.
            int v = 5 + i;
            if (!strcmp(name, "BWX")) v = bwx[static_cast<size_t>(i % xcnt)];
            if (!strcmp(name, "BHY")) v = bhy[static_cast<size_t>(i / xcnt)];
            fprintf(f, "%d=%d\n", i, v);
        }
        // The blank line keeps the next header from directly following a full list, a place where
        // ListParserRules shows a header can be missed.
        fprintf(f, "\n");
    }
    fclose(f);
}

// Loaded calibration outlives a call, so it is dropped after each test. The export test below
// relies on this, as it expects a plain copy when nothing is loaded.
class Magnification : public ::testing::Test {
protected:
    void TearDown() override { IM_Terminate(); }
    // The trailing slash is required because file names are appended to dir as they are.
    std::string dir = qxtest::ScratchDir("magnification") + "/";
};

TEST_F(Magnification, ListParserRules) {
    const std::string path = dir + "lists.ini";
    FILE *f = fopen(path.c_str(), "w");
    // HVD first, BIX directly after its last entry (missed: BIX comes before
    // HVD in the order), BWX with three entries too many, a value with blanks.
    fprintf(f, "[HVD300G]\n0=1\n1=2\n2=3\n[BIX300G]\n0=9\n1=9\n2=9\n\n[BWX300G]\n0=  -12abc\n1=7\n2=8\n3=4\n4=5\n5=6\n");
    fprintf(f, "\n[BIY300G]\n0=4\n");
    fclose(f);
    // The pointer order is BIX, BIY, HVD, VVD, BWX, BHY. Each list holds exactly three entries, so
    // the surplus BWX lines must be dropped, not stored. The zero fill shows which entries the
    // parser left alone.
    std::vector<int32_t> lists[6];
    int32_t *ptr[6];
    for (int i = 0; i < 6; ++i) {
        lists[i].assign(3, 0);
        ptr[i] = lists[i].data();
    }
    ASSERT_EQ(IM_ReadVariationIni(path.c_str(), 300, 3, ptr), 0);
    EXPECT_EQ(lists[2], (std::vector<int32_t>{1, 2, 3})) << "HVD";
    EXPECT_EQ(lists[0], (std::vector<int32_t>{0, 0, 0})) << "BIX right after HVD is missed";
    EXPECT_EQ(lists[4], (std::vector<int32_t>{-12, 7, 8})) << "BWX";
    EXPECT_EQ(lists[1], (std::vector<int32_t>{4, 0, 0})) << "BIY, short list";
    EXPECT_EQ(IM_ReadVariationIni((dir + "missing.ini").c_str(), 300, 3, ptr), ERR_NOTSUPPORT);
}

TEST_F(Magnification, CorrectionOnTheStandardGrid) {
    // A 5 x 5 chart at 300 dpi whose blocks measured 100 pixels; standard 98.
    WriteCalibration(dir, 300, 5, 5, 98, 98, std::vector<int>(5, 100), std::vector<int>(5, 100));
    ASSERT_EQ(IM_InitializeFrom(dir.c_str()), 0);
    const IMPDATA *rec = IM_Record(1, 300);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->valid, 1);
    // A resolution or path without calibration still has a record to read; only its valid flag is
    // 0.
    EXPECT_EQ(IM_Record(1, 200)->valid, 0);
    EXPECT_EQ(IM_Record(2, 300)->valid, 0) << "no flatbed file";
    std::vector<uint8_t> page(1000 * 1000);
    // The period 251 does not divide the row length of 1000, so a shift by one column or one row
    // changes the value and the pixel checks below notice it.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i % 251);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(IM_ImageMagnification(page.data(), 1000, 1000, QX_MODE_GRAY, 300, 1, 0, 0, &out, &w, &h), 0);
    // The layout gives nine inner blocks and two 50-pixel edge pieces. Only the inner ones shrink
    // from 100 to 98: 50 + 9 * 98 + 50 = 982.
    EXPECT_EQ(w, 982u);
    EXPECT_EQ(h, 982u);
    // Column 0 keeps its 50 pixels; the block starting at 50 is set down at
    // 50, the one starting at 150 at 148 (98 pixels per inner block).
    EXPECT_EQ(out[0], page[0]);
    EXPECT_EQ(out[148], page[150]);
    // The same holds down the page: row 150 lands on 50 + 98 = 148, and column 250, two blocks in,
    // on 50 + 2 * 98 = 246.
    EXPECT_EQ(out[static_cast<size_t>(148) * 982 + 246], page[static_cast<size_t>(150) * 1000 + 250]);
    FreeMemory(out);

    struct Case {
        const char *what;
        int algorithm, dpi, w, h;
        uint8_t mode;
        int32_t msg;
    } copies[] = {
        {"250 dpi: class 300, not exact", 1, 250, 1000, 1000, QX_MODE_GRAY, 0},
        {"flatbed: no record", 2, 300, 1000, 1000, QX_MODE_GRAY, 0},
        {"no such path", 3, 300, 1000, 1000, QX_MODE_GRAY, 0},
        {"page too wide for the feeder", 1, 300, 3700, 10, QX_MODE_GRAY, 0},
        {"1-bit mode", 1, 300, 1000, 1000, QX_MODE_BW, ERR_NOTSUPPORT},
    };
    // The 300-dpi feeder calibration is still loaded here, so each copy comes from the case's own
    // settings and not from an empty table.
    for (const auto &c : copies) {
        std::vector<uint8_t> src(static_cast<size_t>(c.w) * c.h, 77);
        out = nullptr;
        // Clearing the results keeps the 982 x 982 size or an earlier case's buffer from
        // satisfying the checks.
        w = h = 0;
        EXPECT_EQ(IM_ImageMagnification(src.data(), c.w, c.h, c.mode, c.dpi, c.algorithm, 0, 0, &out, &w, &h), c.msg)
            << c.what;
        if (c.msg == 0) {
            EXPECT_EQ(w, static_cast<uint32_t>(c.w)) << c.what;
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(0, memcmp(out, src.data(), src.size())) << c.what;
        } else {
            EXPECT_EQ(out, nullptr) << c.what;
        }
        FreeMemory(out);
    }
}

// With measured and standard blocks both 100, every block is set down where it came from, so the
// output must match byte for byte. Both counts are odd (5 and 3), which avoids the 101-pixel step
// of an even layout. Three-byte pixels also check that offsets are scaled by the pixel size.
TEST_F(Magnification, StandardSizedOddChartGivesTheInput) {
    WriteCalibration(dir, 200, 5, 3, 100, 100, std::vector<int>(5, 100), std::vector<int>(3, 100));
    ASSERT_EQ(IM_InitializeFrom(dir.c_str()), 0);
    std::vector<uint8_t> page(static_cast<size_t>(700) * 650 * 3);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 % 253);
    uint8_t *out = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(IM_ImageMagnification(page.data(), 700, 650, QX_MODE_RGB, 200, 1, 0, 0, &out, &w, &h), 0);
    EXPECT_EQ(w, 700u);
    EXPECT_EQ(h, 650u);
    EXPECT_EQ(0, memcmp(out, page.data(), page.size()));
    FreeMemory(out);
}

TEST_F(Magnification, BrokenCalibrationsStayInvalid) {
    struct Case {
        const char *what;
        int x, y, stdW;
        std::vector<int> bwx;
    } cases[] = {
        {"one column", 1, 3, 100, {100}},
        {"a column of no width", 5, 3, 100, {100, 0, 100, 100, 100}},
        {"no standard size", 5, 3, 0, {100, 100, 100, 100, 100}},
    };
    for (const auto &c : cases) {
        // The name joins x, stdW and the second width, giving the endings 11009, 51000 and 50100.
        // Distinct directories matter because WriteCalibration appends to its index file.
        const std::string d = qxtest::ScratchDir(std::string("magnification-broken-") + std::to_string(c.x) +
                                                 std::to_string(c.stdW) + std::to_string(c.bwx.size() > 1 ? c.bwx[1] : 9)) +
                              "/";
        WriteCalibration(d, 300, c.x, c.y, c.stdW, 100, c.bwx, std::vector<int>(static_cast<size_t>(c.y), 100));
        // An unusable calibration does not fail the loading; it shows only in the record's valid
        // flag.
        ASSERT_EQ(IM_InitializeFrom(d.c_str()), 0) << c.what;
        EXPECT_EQ(IM_Record(1, 300)->valid, 0) << c.what;
        // TearDown runs once per test, not per case, so the loop must release the records itself.
        IM_Terminate();
    }
    EXPECT_EQ(IM_InitializeFrom(""), ERR_NODATA);
}

TEST(MagnificationExport, Checks) {
    std::vector<uint8_t> page(100 * 100, 9);
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = ni.InImage.Line = 100;
    ni.InImage.BytesPerLine = 100;
    IMPARAM param{1, 0, 300, 0};
    unsigned char *out = nullptr;
    // A starting value no check expects proves that the export writes the status itself. Status
    // and return value carry different codes for the same refusal.
    int64_t status = 5;
    EXPECT_EQ(ImageMagnification(page.data(), &out, nullptr, &param, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(ImageMagnification(nullptr, &out, &ni, &param, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    NIDATA oneBit = ni;
    oneBit.InImage.BitsPerPixel = 1;
    EXPECT_EQ(ImageMagnification(page.data(), &out, &oneBit, &param, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    ASSERT_EQ(ImageMagnification(page.data(), &out, &ni, &param, nullptr, &status), 0) << "no calibration: a copy";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 100u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(0, memcmp(out, page.data(), page.size()));
    FreeMemory(out);
}

}  // namespace
