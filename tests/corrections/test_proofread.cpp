// Chart proofreading: a generated chart of 24-mm blocks at 300 dpi gives
// the block counts and a standard block of 283 or 284 pixels; wrong chart
// types and resolutions are refused; the export maps failures to
// QS_PROCESSFAILED.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/debug_scope.h"

namespace {

// A white chart with dark one-pixel grid lines every `pitch` pixels from
// (x0, y0), and a gray tone off the lines.
std::vector<uint8_t> Chart(int w, int h, double x0, double y0, double pitch) {
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 250);
    for (double x = x0; x < w; x += pitch)
        for (int y = 0; y < h; ++y) img[static_cast<size_t>(y) * w + static_cast<size_t>(std::lround(x))] = 20;
    for (double y = y0; y < h; y += pitch)
        for (int x = 0; x < w; ++x) img[static_cast<size_t>(std::lround(y)) * w + static_cast<size_t>(x)] = 20;
    return img;
}

TEST(Proofread, ChartAt300Dpi) {
    const double pitch = 300 / 25.4 * 24.0;   // 283.46 pixels
    const int w = 2480, h = 3508;
    const auto img = Chart(w, h, 110.0, 170.0, pitch);
    IMProofreadState st{};
    ASSERT_EQ(Proofread_Main(img.data(), w, h, 300, 1, &st), 0);
    EXPECT_EQ(st.stdSize, 284);
    EXPECT_EQ(st.seatX, 110);
    EXPECT_EQ(st.seatY, 170);
    // The walk counts the grid lines after the seat line; the columns are
    // those plus the edge block and the seat's block.
    const int linesX = static_cast<int>((w - 1 - 110) / pitch);
    const int linesY = static_cast<int>((h - 1 - 170) / pitch);
    EXPECT_NEAR(st.columns, 2 + linesX, 1);
    EXPECT_NEAR(st.rows, 2 + linesY, 1);
    EXPECT_EQ(st.blocks, st.columns * st.rows);
    EXPECT_TRUE(st.standard == 283 || st.standard == 284) << st.standard;
    EXPECT_EQ(st.result.XpositionCnt, st.columns);
    EXPECT_EQ(st.result.YpositionCnt, st.rows);
    EXPECT_EQ(st.result.StdBlockChartWidth, st.standard);
    EXPECT_EQ(st.newTotal, static_cast<int64_t>(st.blocks) * st.standard * st.standard);
    EXPECT_EQ(st.firstWidth, 110) << "the edge block reaches from 0 to the seat line";
}

// The steps run in their order, each between its start and end line.
TEST(Proofread, StepsLogTheirStartAndEnd) {
    const auto img = Chart(900, 1000, 110.0, 170.0, 300 / 25.4 * 24.0);
    std::string log;
    {
        qxtest::DebugScope debug("proofread_steps", 1);
        ASSERT_EQ(Proofread_Main(img.data(), 900, 1000, 300, 1), 0);
        log = debug.log();
    }
    const char *steps[] = {"Proofread_Main start", "InitPreprocess start", "SetLocalSearchMask start",
                           "SetLocalSearchMask end", "SetInitSeat start", "SetInitSeat end", "InitPreprocess end",
                           "ComputeStandardData start", "ComputeStandardData end", "ComputeStandardBlockCnt start",
                           "ComputeStandardBlockCnt end", "Creat_Memory start", "Creat_Memory end",
                           "SettingStandardBlockCnt start", "SettingStandardBlockCnt end", "PrintPointData start",
                           "PrintPointData end", "ComputeBlockVariationData start", "GetNewTotalPixelCnt start",
                           "GetNewTotalPixelCnt end", "ComputeBlockVariationData end", "WriteIMPData start",
                           "WriteIMPData end", "WriteIMVData start", "WriteIMVData end",
                           "ReleaseProofreadMemory start", "ReleaseProofreadMemory end", "Proofread_Main end"};
    size_t at = 0;
    for (const char *step : steps) {
        const size_t found = log.find(std::string("] ") + step + "\n", at);
        ASSERT_NE(found, std::string::npos) << step << " after offset " << at;
        at = found + 1;
    }
    EXPECT_EQ(log.find("allocate memory failed!"), std::string::npos);
}

TEST(Proofread, Refusals) {
    std::vector<uint8_t> img(200 * 200, 255);
    EXPECT_EQ(Proofread_Main(img.data(), 200, 200, 300, 3), ERR_NOTSUPPORT);
    EXPECT_EQ(Proofread_Main(img.data(), 200, 200, 250, 1), ERR_LOWMEMORY);
    // A white page: no line is found, every search stays in the image.
    IMProofreadState st{};
    EXPECT_EQ(Proofread_Main(img.data(), 200, 200, 300, 2, &st), 0);
    EXPECT_EQ(st.columns, 2);

    NIDATA ni{};
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = ni.InImage.Line = 200;
    IMPROOFREADPARAM param{};
    param.ChartType = 3;
    param.Resolution = 300;
    int64_t status = 0;
    EXPECT_EQ(ImageMagnificationProofread(img.data(), &ni, &param, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_PROCESSFAILED);
    param.ChartType = 1;
    EXPECT_EQ(ImageMagnificationProofread(img.data(), &ni, &param, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    ni.InImage.BitsPerPixel = 24;
    EXPECT_EQ(ImageMagnificationProofread(img.data(), &ni, &param, nullptr, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_BITSUNSUPPORTED);
    EXPECT_EQ(ImageMagnificationProofread(nullptr, &ni, &param, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(ImageMagnificationProofread(img.data(), nullptr, &param, nullptr, &status), ERR_BADVALUE);
}

}  // namespace

TEST(Proofread, GridLinesDrawnInMidGray) {
    std::vector<uint8_t> img(40 * 30, 255);
    const int32_t vl[3] = {0, 5, 20}, hl[3] = {0, 4, 12};
    IM_DrawGridLines(img.data(), 40, 30, vl, 3, hl, 3);
    auto at = [&](int x, int y) { return img[y * 40 + x]; };
    EXPECT_EQ(at(5, 4), 0x80);
    EXPECT_EQ(at(39, 12), 0x80);   // on to the right edge
    EXPECT_EQ(at(4, 4), 255);      // nothing left of the first line
    EXPECT_EQ(at(20, 29), 0x80);   // on to the bottom
    EXPECT_EQ(at(20, 3), 255);     // nothing above the first line
    EXPECT_EQ(at(10, 8), 255);
    EXPECT_EQ(std::count(img.begin(), img.end(), 0x80), (40 - 5) * 2 + (30 - 4) * 2 - 4);
    const int32_t outside[3] = {0, 50, 60};
    IM_DrawGridLines(img.data(), 40, 30, outside, 3, outside, 3);   // skipped, no write past the image
}

namespace {

// Each call keeps its own measurement: two charts of different pitch
// measured on two threads at once give what each gives alone.
TEST(Proofread, CallsOnTwoThreadsKeepTheirOwnState) {
    const int w = 1700, h = 2200;
    const auto a = Chart(w, h, 110.0, 170.0, 300 / 25.4 * 24.0);
    const auto b = Chart(w, h, 130.0, 180.0, 300 / 25.4 * 24.0 * 1.03);
    IMProofreadState aloneA{}, aloneB{};
    ASSERT_EQ(Proofread_Main(a.data(), w, h, 300, 1, &aloneA), 0);
    ASSERT_EQ(Proofread_Main(b.data(), w, h, 300, 1, &aloneB), 0);
    ASSERT_NE(aloneA.firstWidth, aloneB.firstWidth);
    for (int round = 0; round < 4; ++round) {
        IMProofreadState ta{}, tb{};
        std::thread t1([&] { Proofread_Main(a.data(), w, h, 300, 1, &ta); });
        std::thread t2([&] { Proofread_Main(b.data(), w, h, 300, 1, &tb); });
        t1.join();
        t2.join();
        EXPECT_EQ(ta.firstWidth, aloneA.firstWidth);
        EXPECT_EQ(tb.firstWidth, aloneB.firstWidth);
        EXPECT_EQ(ta.columns, aloneA.columns);
        EXPECT_EQ(tb.rows, aloneB.rows);
        EXPECT_EQ(ta.standard, aloneA.standard);
        EXPECT_EQ(tb.standard, aloneB.standard);
    }
}

}  // namespace
