// The common routines beside the scaler and the morphology: gray and colour
// conversions, edge marking, the edge band of an image, freeing an internal
// block; the further page copies of blank-page detection; the least-squares
// line and the byte reversal.
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "support/debug_scope.h"

namespace {

// Most tests here pass a tiny image or list with results worked out by hand to one routine, then
// repeat the call with arguments it must refuse. The conversion and edge routines write into
// buffers the test owns and return 1, or -2 on refusal. The sampled page copies allocate their
// result instead, and the test gives it back with FreeMemory. Two tests open a DebugScope before
// the call so that the files or log lines the routine produces can be looked up afterwards.
TEST(ComConvert, RGBtoGrayWeightsAndChannelOrder) {
    struct Case {
        const char *what;
        std::vector<uint8_t> px;   // one pixel
        int channels, sequence;
        uint8_t gray;
    } cases[] = {
        {"white loses one level to the weights 255/256", {255, 255, 255}, 3, 1, 254},
        {"black", {0, 0, 0}, 3, 1, 0},
        {"red", {255, 0, 0}, 3, 1, 76},
        {"green", {0, 255, 0}, 3, 1, 149},
        {"blue", {0, 0, 255}, 3, 1, 29},
        {"rounding: (76*10 + 150*20 + 29*30 + 128) >> 8 = 18", {10, 20, 30}, 3, 1, 18},
        {"BGR reads red from byte 2", {0, 0, 255}, 3, 3, 76},
        {"ARGB skips the alpha byte", {9, 255, 0, 0}, 4, 5, 76},
        {"BGRA", {255, 0, 0, 7}, 4, 4, 29},
    };
    for (const Case &c : cases) {
        uint8_t gray = 0xAA;
        ASSERT_EQ(comConvertRGBtoGray(c.px.data(), &gray, 1, 1, c.channels, c.sequence, c.channels, 1), 1) << c.what;
        EXPECT_EQ(gray, c.gray) << c.what;
    }
    // Rows are line lengths apart; a line shorter than a row is refused.
    const uint8_t rows[2][8] = {{255, 0, 0, 0, 255, 0, 9, 9}, {0, 0, 255, 10, 20, 30, 9, 9}};
    // Each row holds two pixels in 6 bytes and then two padding bytes of 9. Output lines are 4
    // bytes for 2 pixels, so the last two bytes of each must stay 0.
    uint8_t out[2][4] = {};
    ASSERT_EQ(comConvertRGBtoGray(&rows[0][0], &out[0][0], 2, 2, 3, 1, 8, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(&out[0][0], &out[0][0] + 8), (std::vector<uint8_t>{76, 149, 0, 0, 29, 18, 0, 0}));
    // Three pixels need 9 bytes, one more than the 8-byte source line.
    EXPECT_EQ(comConvertRGBtoGray(&rows[0][0], &out[0][0], 3, 1, 3, 1, 8, 4), -2);
    EXPECT_EQ(comConvertRGBtoGray(&rows[0][0], &out[0][0], 1, 1, 2, 1, 8, 4), -2);
    EXPECT_EQ(comConvertRGBtoGray(&rows[0][0], &out[0][0], 1, 1, 3, 6, 8, 4), -2);
    EXPECT_EQ(comConvertRGBtoGray(nullptr, &out[0][0], 1, 1, 3, 1, 8, 4), -2);
}

TEST(ComConvert, GraytoRGB) {
    const uint8_t gray[2][3] = {{10, 200, 0}, {7, 8, 0}};
    uint8_t rgb[2][9] = {};
    ASSERT_EQ(comConvertGraytoRGB(&gray[0][0], &rgb[0][0], 2, 2, 3, 3, 1, 9), 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb[0], rgb[0] + 9), (std::vector<uint8_t>{10, 10, 10, 200, 200, 200, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(rgb[1], rgb[1] + 6), (std::vector<uint8_t>{7, 7, 7, 8, 8, 8}));
    uint8_t argb[8] = {};
    // Code 5 puts alpha first, and the conversion fills it with 255, as gray input carries no
    // alpha.
    ASSERT_EQ(comConvertGraytoRGB(&gray[0][0], argb, 2, 1, 3, 4, 5, 8), 1);
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 8), (std::vector<uint8_t>{255, 10, 10, 10, 255, 200, 200, 200}));
    EXPECT_EQ(comConvertGraytoRGB(&gray[0][0], argb, 3, 1, 3, 3, 1, 8), -2);   // 9 bytes in an 8-byte line
    EXPECT_EQ(comConvertGraytoRGB(&gray[0][0], argb, 2, 1, 3, 1, 0, 8), -2);
}

// A 6 x 5 image: a vertical step from 0 to 90 between columns 2 and 3.
std::vector<uint8_t> VerticalStep() {
    std::vector<uint8_t> img(30, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 3; x < 6; ++x) img[static_cast<size_t>(y) * 6 + x] = 90;
    return img;
}

TEST(EdgeDetection, PrewittSumsAgainstThreeTimesTheThreshold) {
    // At column 2 the sum compares columns 3 and 1, at column 3 columns 4 and 2, over three rows
    // each. Columns 1 and 4 have equal neighbours on both sides and stay unmarked.
    const auto src = VerticalStep();
    // Columns 2 and 3 see a column difference of 3 x 90 = 270.
    struct Case {
        const char *what;
        int32_t threshold;
        bool marked;
    } cases[] = {{"270 exceeds 3 x 80", 80, true}, {"270 does not exceed 3 x 90", 90, false}};
    for (const Case &c : cases) {
        // The preset 0x01 shows that the mark is OR-ed in: an edge pixel becomes 0x81, and the
        // others keep their value, including the outermost rows and columns, which lack a full
        // neighbourhood.
        std::vector<uint8_t> dst(30, 0x01);
        ASSERT_EQ(cdcEdgeDetection_C1M(src.data(), dst.data(), nullptr, 6, 5, 6, 6, 0, c.threshold, 0x80), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool interior = y >= 1 && y <= 3 && x >= 1 && x <= 4;
                const bool edge = c.marked && interior && (x == 2 || x == 3);
                EXPECT_EQ(dst[static_cast<size_t>(y) * 6 + x], edge ? 0x81 : 0x01) << c.what << " " << x << "," << y;
            }
    }
    // A horizontal step is found by the row sums, whichever way it goes.
    std::vector<uint8_t> rows(30, 200);
    for (size_t i = 12; i < 30; ++i) rows[i] = 10;   // rows 2.. dark
    std::vector<uint8_t> dst(30, 0);
    // At row 1 the row below sums to 30 and the row above to 600, so the difference is negative
    // and its size has to be compared. Row 3 lies between two dark rows and gets no mark.
    ASSERT_EQ(cdcEdgeDetection_C1M(rows.data(), dst.data(), nullptr, 6, 5, 6, 6, 0, 100, 4), 1);
    EXPECT_EQ(dst[1 * 6 + 1], 4);   // 600 - 30 = 570 > 300
    EXPECT_EQ(dst[2 * 6 + 4], 4);
    EXPECT_EQ(dst[3 * 6 + 2], 0);
    // The mask limits the marking.
    std::vector<uint8_t> mask(30, 0), masked(30, 0);
    mask[2 * 6 + 2] = 1;
    // The threshold of 10 would mark six pixels without a mask; a sum of 1 over the output proves
    // that the single masked pixel was marked.
    ASSERT_EQ(cdcEdgeDetection_C1M(src.data(), masked.data(), mask.data(), 6, 5, 6, 6, 6, 10, 1), 1);
    EXPECT_EQ(std::accumulate(masked.begin(), masked.end(), 0), 1);
    EXPECT_EQ(masked[2 * 6 + 2], 1);
}

TEST(EdgeDetection, Arguments) {
    const auto src = VerticalStep();
    std::vector<uint8_t> dst(30, 7);
    // Two rows leave no interior pixel, which counts as success with nothing written, not as a
    // refusal.
    EXPECT_EQ(cdcEdgeDetection_C1M(src.data(), dst.data(), nullptr, 6, 2, 6, 6, 0, 0, 1), 1);   // two rows
    EXPECT_EQ(dst, std::vector<uint8_t>(30, 7));
    std::vector<uint8_t> same = src;
    // Source and destination must differ, because marks written in place would change the
    // neighbours that later sums read.
    EXPECT_EQ(cdcEdgeDetection_C1M(same.data(), same.data(), nullptr, 6, 5, 6, 6, 0, 0, 1), -2);
    EXPECT_EQ(cdcEdgeDetection_C1M(src.data(), dst.data(), nullptr, 6, 5, 5, 6, 0, 0, 1), -2);   // short line
    EXPECT_EQ(cdcEdgeDetection_C1M(src.data(), dst.data(), nullptr, 0, 5, 6, 6, 0, 0, 1), -2);
    EXPECT_EQ(cdcEdgeDetection_C1M(src.data(), nullptr, nullptr, 6, 5, 6, 6, 0, 0, 1), -2);
}

TEST(RegionOfInterest, EdgeBandIsTheClosingMinusItsErosion) {
    // The image flag makes the routine save its intermediate picture, which is looked for at the
    // end of the square case.
    qxtest::DebugScope scope("roi-edge", static_cast<uint32_t>(QXDBG_IMAGE) | 1u);
    // A 5 x 5 square of 200 on 0 in a 12 x 10 image: the closing keeps it,
    // the erosion shrinks it by one pixel, so the band is its outer ring.
    const int W = 12, H = 10;
    std::vector<uint8_t> src(W * H, 0);
    for (int y = 3; y < 8; ++y)
        for (int x = 4; x < 9; ++x) src[static_cast<size_t>(y) * W + x] = 200;
    // The fill of 99 shows that pixels outside the square are written as 0 and not skipped. In the
    // square, the 16 ring pixels give 200 - 0 and the inner 3 x 3 give 200 - 200.
    std::vector<uint8_t> dst(W * H, 99);
    ASSERT_EQ(comGetROIFromEdge_C1M(src.data(), dst.data(), nullptr, W, H, W, W, 0, 1), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inSquare = y >= 3 && y < 8 && x >= 4 && x < 9;
            const bool inner = y >= 4 && y < 7 && x >= 5 && x < 8;
            EXPECT_EQ(dst[static_cast<size_t>(y) * W + x], inSquare && !inner ? 200 : 0) << x << "," << y;
        }
    EXPECT_TRUE(scope.exists("QXCOM_GetROI_pEdge.tif"));
    // A constant image has no edge; unmasked pixels are left as they are.
    std::vector<uint8_t> flat(W * H, 120), mask(W * H, 0), out(W * H, 5);
    // Only row 4 is masked in, so its 12 pixels become 0 while the rest keep their 5.
    for (int x = 0; x < W; ++x) mask[static_cast<size_t>(4) * W + x] = 1;
    ASSERT_EQ(comGetROIFromEdge_C1M(flat.data(), out.data(), mask.data(), W, H, W, W, W, 2), 1);
    for (int i = 0; i < W * H; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], i / W == 4 ? 0 : 5) << i;
    EXPECT_EQ(comGetROIFromEdge_C1M(flat.data(), out.data(), nullptr, W, H, W - 1, W, 0, 1), -2);
}

TEST(ComFreeMemory, FreesAnInternalBlockAndLogs) {
    qxtest::DebugScope scope("com-free", 9);
    void *block = comAllocateMemoryInternal(nullptr, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QXCOMFreeMemory(block), 1);
    // Freeing a null pointer also reports success.
    EXPECT_EQ(QXCOMFreeMemory(nullptr), 1);
    const std::string log = scope.log();
    EXPECT_NE(log.find("[COMCommon:"), std::string::npos);
    EXPECT_NE(log.find("QXCOMFreeMemory In: ptr="), std::string::npos);
    EXPECT_NE(log.find("QXCOMFreeMemory MSGOut\n"), std::string::npos);
}

TEST(PageCopyVariants, BitTest) {
    // Bit numbers run from 0 to 7. Bit 8 of 0xFFFF is set, yet the answer is 0, and so it is for a
    // negative number. Higher bits of the value do no harm: 0x108 still has bit 3.
    const struct {
        int32_t bit, value, result;
    } cases[] = {{0, 1, 1}, {7, 0x80, 1}, {7, 0x7F, 0}, {3, 0x108, 1}, {0, 0x100, 0}, {8, 0xFFFF, 0}, {-1, 0xFF, 0}};
    for (const auto &c : cases) EXPECT_EQ(BPBitTest(c.bit, c.value), c.result) << c.bit << " " << c.value;
}

TEST(PageCopyVariants, ScaleRGBSamplesFromTheLastPixel) {
    // 4 x 4 RGB, pixel (x, y) = (x, y, 7); step 2 takes pixels 1 and 3.
    std::vector<uint8_t> rgb(4 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = &rgb[(static_cast<size_t>(y) * 4 + x) * 3];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
        }
    uint8_t *out = nullptr;
    int32_t h = 0, w = 0;
    ASSERT_EQ(BPScaleRGB(rgb.data(), 4, 4, &out, &h, &w, 2), 1);
    ASSERT_EQ(h, 2);
    ASSERT_EQ(w, 2);
    // Sampling counts back from pixel 3 in steps of 2, yet the output is in ascending order:
    // (1,1), (3,1), (1,3), (3,3), each with its constant 7.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), (std::vector<uint8_t>{1, 1, 7, 3, 1, 7, 1, 3, 7, 3, 3, 7}));
    FreeMemory(out);
    // A step of 0 is refused with 0, not with the -2 used by the conversion routines.
    EXPECT_EQ(BPScaleRGB(rgb.data(), 4, 4, &out, &h, &w, 0), 0);
}

TEST(PageCopyVariants, SampledBWToGray) {
    // Row 0: pixels 0 and 2 set; row 2: pixel 4 set; 20 wide in 2-byte lines.
    const uint8_t bw[3][2] = {{0xA0, 0x00}, {0xFF, 0xFF}, {0x08, 0x00}};
    uint8_t *out = nullptr;
    int32_t w = 0, h = 0;
    // A set bit is black and becomes 0, a clear bit 255. Three rows at step 2 give 3 / 2 = 1
    // output row, taken from row 0; the all-black row 1 would show if it were read.
    ASSERT_EQ(BPBW2GraySampled(&bw[0][0], 2, &out, 20, 3, &w, &h, 2), 1);
    ASSERT_EQ(w, 10);
    ASSERT_EQ(h, 1);
    // Columns 0, 2, ..., 18; 16 and 18 lie beyond the 16 pixels of a line.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
              (std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
    FreeMemory(out);
    ASSERT_EQ(BPBW2GraySampled(&bw[0][0], 2, &out, 16, 3, &w, &h, 1), 1);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(out[2 * 16 + 4], 0);
    EXPECT_EQ(out[2 * 16 + 3], 255);
    FreeMemory(out);
}

std::vector<QXPointNode> List(const std::vector<QXPoint> &pts) {
    // The vector gets its full size before any link is set, since later growth would move the
    // nodes and leave the links dangling. The last node links to nullptr, which ends the list. A
    // copy of the vector would still link into the original.
    std::vector<QXPointNode> nodes(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        nodes[i] = {pts[i].x, pts[i].y, i + 1 < pts.size() ? &nodes[i + 1] : nullptr};
    return nodes;
}

TEST(FitLine, LeastSquaresCoefficientsScaledBy65536) {
    // The coefficients satisfy a x + b y + c = 0, times 65536: y = 2x + 3 gives 2, -1 and 3. Mode
    // 2 fits y on x, mode 3 fits x on y, and mode 1 picks the better one; the result names the fit
    // used or is -1. A slope of 40000 would need 2621440000, beyond the signed 32-bit limit of
    // 2147483647.
    struct Case {
        const char *what;
        std::vector<QXPoint> pts;
        int32_t mode, result;
        int32_t a, b, c;
    } cases[] = {
        {"y = 2x + 3", {{0, 3}, {1, 5}, {2, 7}}, 2, 2, 131072, -65536, 196608},
        {"both exact: y on x wins the tie", {{0, 3}, {1, 5}, {2, 7}}, 1, 2, 131072, -65536, 196608},
        {"x on y of the same line", {{0, 3}, {1, 5}, {2, 7}}, 3, 3, -65536, 32768, -98304},
        // y = 1.3x - 0.2 by the normal equations of the four points.
        {"noisy", {{0, 0}, {1, 1}, {2, 2}, {3, 4}}, 2, 2, 85197, -65536, -13107},
        {"vertical line: only x on y", {{5, 0}, {5, 1}, {5, 2}}, 1, 3, -65536, 0, 327680},
        {"vertical line, y on x is degenerate", {{5, 0}, {5, 1}, {5, 2}}, 2, -1, 0, 0, 0},
        {"horizontal line", {{0, 4}, {3, 4}, {9, 4}}, 1, 2, 0, -65536, 262144},
        {"one point", {{1, 1}}, 1, -1, 0, 0, 0},
        {"mode 4", {{0, 0}, {1, 1}}, 4, -1, 0, 0, 0},
        {"mode 0", {{0, 0}, {1, 1}}, 0, -1, 0, 0, 0},
        {"slope too steep for 32 bits", {{0, 0}, {1, 40000}}, 2, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        auto nodes = List(c.pts);
        // The 9s show that a failed fit also writes its output: the coefficients have to come back
        // as zeros.
        int32_t coef[3] = {9, 9, 9};
        EXPECT_EQ(FitLineLeastSquares(nodes.data(), c.mode, coef), c.result) << c.what;
        EXPECT_EQ(coef[0], c.a) << c.what;
        EXPECT_EQ(coef[1], c.b) << c.what;
        EXPECT_EQ(coef[2], c.c) << c.what;
    }
    // The fit with the smaller residual: points close to a steep line.
    auto steep = List({{0, 0}, {1, 10}, {0, 20}, {1, 30}});
    int32_t coef[3];
    EXPECT_EQ(FitLineLeastSquares(steep.data(), 1, coef), 3);
    EXPECT_EQ(FitLineLeastSquares(nullptr, 1, coef), -1);
}

TEST(ByteReversal, InPlace) {
    const struct {
        std::string in, out;
    } cases[] = {{"abcde", "edcba"}, {"ab", "ba"}, {"a", "a"}, {"", ""}};
    for (const auto &c : cases) {
        std::string s = c.in;
        ReverseBytes(reinterpret_cast<uint8_t *>(s.data()), static_cast<uint16_t>(s.size()));
        EXPECT_EQ(s, c.out);
    }
    // The length is a 16-bit value, so 65535 is the longest string that can be reversed. One extra
    // byte behind it reveals a write past the end.
    std::vector<uint8_t> big(65536, 0);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> orig = big;
    ReverseBytes(big.data(), 65535);   // the last byte is not part of the string
    for (size_t i = 0; i < 65535; ++i) ASSERT_EQ(big[i], orig[65534 - i]) << i;
    EXPECT_EQ(big[65535], orig[65535]);
    // A null pointer with a length above zero must return without touching memory; the test passes
    // if the call comes back.
    ReverseBytes(nullptr, 5);
}

}  // namespace
