// Taiwan ID card: line profiles, the run rules of the box search, the size
// gates and a page without a card through both tests.
#include <gtest/gtest.h>

#include <vector>

#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

TEST(IdCardProfiles, DataLineRowsColumnsAndReversed) {
    // 3 x 4 mask: bit 0x10 on the first column and the last row.
    const uint8_t m[12] = {0x10, 0, 0, 0x10, 0, 0, 0x10, 0, 0, 0x10, 0x10, 0x10};
    std::vector<int32_t> line(3, 0);
    ASSERT_EQ(cdcGetDataLine(line.data(), 3, m, 2, 3, 2, 1, 3, 0x10), 1);   // rows 2 and 3
    EXPECT_EQ(line, (std::vector<int32_t>{2, 0, 0}));
    std::vector<int32_t> col(4, 0);
    ASSERT_EQ(cdcGetDataLine(col.data(), 4, m + 9, 0, 4, 1, -3, 1, 0x10), 1);  // column 0, bottom to top
    EXPECT_EQ(col, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(cdcGetDataLine(nullptr, 3, m, 0, 3, 1, 1, 3, 0x10), -2);
    EXPECT_EQ(cdcGetDataLine(line.data(), 0, m, 0, 3, 1, 1, 3, 0x10), 1);
}

TEST(IdCardProfiles, RunRules) {
    std::vector<int32_t> v(60, 0);
    for (int i = 0; i < 29; ++i) v[static_cast<size_t>(i)] = 50 + (i == 5 ? 10 : 0);
    EXPECT_EQ(coRunRuleA(v.data(), 0, 28, 1, 100, false), -1) << "29 weak values do not complete";
    v[29] = 45;
    EXPECT_EQ(coRunRuleA(v.data(), 0, 59, 1, 100, false), 5) << "the 30th completes at the first maximum";
    std::vector<int32_t> s(40, 50);
    s[16] = 70;
    EXPECT_EQ(coRunRuleA(s.data(), 0, 39, 1, 100, false), 16) << "strong after 16 values: at once";
    // Rule B: 15 values of 40 or more (one strong) and 9 gaps complete at 24.
    std::vector<int32_t> b;
    for (int i = 0; i < 15; ++i) {
        b.push_back(i == 0 ? 75 : 45);
        if (i < 9) b.push_back(20);
    }
    b.resize(40, 0);
    EXPECT_EQ(coRunRuleA(b.data(), 0, 39, 1, 100, true), 0);
    EXPECT_EQ(coRunRuleA(b.data(), 0, 39, 1, 100, false), -1) << "rule A ends at a gap";
    // Rule C: nine values above 80 whose ninth is the first above 120.
    std::vector<int32_t> c(20, 0);
    for (int i = 3; i < 12; ++i) c[static_cast<size_t>(i)] = i == 11 ? 130 : 90;
    EXPECT_EQ(coRunRuleC(c.data(), 0, 19, 1, 80, 120), 11);
    c[11] = 100;
    EXPECT_EQ(coRunRuleC(c.data(), 0, 19, 1, 80, 120), -1);
}

TEST(IdCard, GatesAndAPageWithoutACard) {
    struct Case {
        const char *what;
        int w, h, border, result;
    } cases[] = {  // at 100 dpi the resampled width sW is the page width less one
        {"sW 309 is more than 4 short of 314", 310, 250, 0, 106},
        {"sW 406 is past the band", 407, 250, 0, 106},
        {"sW 405 passes", 406, 250, 0, 1},
        {"border mode allows sW 417", 418, 250, 1, 1},
        {"border mode stops at sW 418", 419, 250, 1, 106}};
    for (const auto &c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(c.w) * c.h * 3, 235);
        int32_t doc = -1, type = -1, x = -1, y = -1, sx = -1, sy = -1;
        EXPECT_EQ(cdcTaiwanIDCard(img.data(), 3, 1, c.w, c.h, c.w * 3, 100, 100, c.border, &doc, &type, &x, &y, &sx, &sy),
                  c.result)
            << c.what;
        EXPECT_EQ(doc, 0) << c.what;
        EXPECT_EQ(type, 0) << c.what;
        EXPECT_EQ(sx, c.w) << c.what;
        EXPECT_EQ(sy, c.h) << c.what;
    }
    std::vector<uint8_t> gray(400 * 250, 200);
    int32_t doc, x, y, sx, sy;
    EXPECT_EQ(cdcTaiwanIDCard(gray.data(), 1, 0, 400, 250, 400, 100, 100, 0, &doc, nullptr, &x, &y, &sx, &sy), 106);
    EXPECT_EQ(cdcTaiwanIDCard(gray.data(), 3, 0, 400, 80, 1200, 100, 100, 0, &doc, nullptr, &x, &y, &sx, &sy), 106);
    EXPECT_EQ(cdcTaiwanIDCard(gray.data(), 3, 1, 100, 80, 300, 49, 100, 0, &doc, nullptr, &x, &y, &sx, &sy), -4);
    EXPECT_EQ(cdcTaiwanIDCard(gray.data(), 3, 1, 100, 80, 300, 100, 100, 0, nullptr, nullptr, &x, &y, &sx, &sy), -2);
    // The tests on their own: empty masks give no card and the whole page.
    const int sW = 400, sH = 250, S = 400;
    std::vector<uint8_t> mask(static_cast<size_t>(S) * sH, 0), edge(mask.size(), 0);
    std::vector<int32_t> ce(sW, 0), re(sH, 0), cc(sW, 0), rc(sH, 0);
    int32_t card = -1;
    EXPECT_EQ(cdcCheckTaiwanIDCardFront(1, 3.14, 1.89, 0.32, 0.32, sW, sH, S, 100, mask.data(), edge.data(), ce.data(),
                                        re.data(), cc.data(), rc.data(), 64, 16, 4, 314, 189, 36, 36, &card, &x, &y, &sx,
                                        &sy),
              1);
    EXPECT_EQ(card, 0);
    EXPECT_EQ(sx, sW);
    EXPECT_EQ(cdcCheckTaiwanIDCardRear(0, 3.14, 1.89, 0.32, 0.32, sH, sW, sH, 100, mask.data(), edge.data(), ce.data(),
                                       re.data(), cc.data(), rc.data(), 64, 16, 4, 189, 314, 36, 36, &card, &x, &y, &sx,
                                       &sy),
              1);
    EXPECT_EQ(card, 0);
    EXPECT_EQ(cdcCheckTaiwanIDCardFront(1, 3.14, 1.89, 0.32, 0.32, sW, sH, S, 49, mask.data(), edge.data(), ce.data(),
                                        re.data(), cc.data(), rc.data(), 64, 16, 4, 314, 189, 36, 36, &card, &x, &y, &sx,
                                        &sy),
              -4);
    EXPECT_EQ(cdcCheckTaiwanIDCardRear(1, 3.14, 1.89, 0.32, 0.32, sW, sH, S, 100, nullptr, edge.data(), ce.data(),
                                       re.data(), cc.data(), rc.data(), 64, 16, 4, 314, 189, 36, 36, &card, &x, &y, &sx,
                                       &sy),
              -2);
}

}  // namespace

namespace {

// A 100-dpi red mask laid out like a card front 20 pixels in from the top
// left: red runs at 0.34-0.58 and 1.06-1.4 inch along the first band rows,
// at 0.1-0.58 inch further down and at 2.2-2.9 inch near the far rows, with
// strong edge columns at the card's sides and chrominance rows across it.
TEST(IdCard, FrontTestOnASyntheticMask) {
    const int sW = 380, sH = 230, S = 400, x0 = 20, y0 = 20;
    std::vector<uint8_t> mask(static_cast<size_t>(S) * sH, 0), edge(mask.size(), 0);
    auto red = [&](int y, int a, int b) {
        for (int x = x0 + a; x < x0 + b; ++x) mask[static_cast<size_t>(y) * S + x] = 0x10;
    };
    for (int y = y0 + 24; y < y0 + 44; ++y) red(y, 34, 58), red(y, 106, 140);
    for (int y = y0 + 44; y < y0 + 100; ++y) red(y, 10, 58);
    for (int y = y0 + 150; y < y0 + 189; ++y) red(y, 220, 290);
    std::vector<int32_t> colEdge(sW, 0), rowEdge(sH, 0), colChroma(sW, 0), rowChroma(sH, 0);
    colEdge[x0] = colEdge[x0 + 313] = 150;
    for (int y = y0; y < y0 + 189; ++y) rowChroma[static_cast<size_t>(y)] = 100;
    int32_t card = -1, x = -1, y = -1, sx = -1, sy = -1;
    ASSERT_EQ(cdcCheckTaiwanIDCardFront(1, 3.14, 1.89, 0.32, 0.32, sW, sH, S, 100, mask.data(), edge.data(),
                                        colEdge.data(), rowEdge.data(), colChroma.data(), rowChroma.data(), 64, 16, 4,
                                        314, 189, 36, 36, &card, &x, &y, &sx, &sy),
              1);
    EXPECT_EQ(card, 1);
    EXPECT_EQ(x, x0) << "the leading edge snaps to the strong edge column";
    EXPECT_EQ(y, y0);
    EXPECT_EQ(sy, 189);
    EXPECT_EQ(sx, 290 + 8 + 1) << "the far edge lies 8 pixels past the end of the far red run";
    // Without the chrominance rows across the card there is no card.
    std::fill(rowChroma.begin(), rowChroma.end(), 0);
    ASSERT_EQ(cdcCheckTaiwanIDCardFront(1, 3.14, 1.89, 0.32, 0.32, sW, sH, S, 100, mask.data(), edge.data(),
                                        colEdge.data(), rowEdge.data(), colChroma.data(), rowChroma.data(), 64, 16, 4,
                                        314, 189, 36, 36, &card, &x, &y, &sx, &sy),
              1);
    EXPECT_EQ(card, 0);
    EXPECT_EQ(sx, sW);
}

}  // namespace
