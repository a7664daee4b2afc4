// Engine steps on a finished image: the fixed-size document search and the
// dark-border clean-up, their checks and what they report on every path.
#include <gtest/gtest.h>

#include <vector>

#include "cropdeskew/cropdeskew.h"

namespace {

// A 5 x 3 inch light card at (45, 45) on a 5.3 x 3.3 inch dark page, 300 dpi.
std::vector<uint8_t> CardPage(int ch, int W = 1590, int H = 990) {
    // The card's bounds are fixed, x 45 to 1544 and y 45 to 944, so a caller that passes its own
    // size needs W of at least 1545 and H of at least 945, or the loops write outside the vector.
    std::vector<uint8_t> img(static_cast<size_t>(W) * H * static_cast<size_t>(ch), 30);
    for (int y = 45; y < 945; ++y)
        for (int x = 45; x < 1545; ++x)
            for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * W + x) * static_cast<size_t>(ch) + k] = 220;
    return img;
}

// Each result starts at -1, which no check below expects, so a field the engine leaves unwritten
// can't pass for a reported 0.
struct Found {
    int r;
    long got = -1, type = -1, x = -1, y = -1, w = -1, h = -1;
};

// Rows are described as w * ch bytes with no padding. Asking for two channels on the three-channel
// page therefore stays inside the buffer. The second resolution is fixed at 300, so xres changes
// only one of the two.
Found Search(const uint8_t *img, long ch, long w, long h, long mode, long xres = 300, long clamp = 0,
             double dLong = 5, double dShort = 3) {
    Found f{};
    f.r = QXLaminatorFixedSize(img, 8, ch, ch == 1 ? 0 : 1, w, h, w * ch, xres, 300, 0, &f.got, &f.type, &f.x, &f.y,
                               &f.w, &f.h, clamp, mode, dLong, dShort, 0.2, 0.2);
    return f;
}

TEST(WholeImage, LaminatorFindsTheCardAndReportsTheWholeImageOtherwise) {
    const std::vector<uint8_t> img = CardPage(3);
    const Found card = Search(img.data(), 3, 1590, 990, 0);
    ASSERT_EQ(card.r, 1);
    // The card covers 1545 - 45 = 1500 by 945 - 45 = 900 pixels, which is 5 x 3 inches at 300 dpi.
    EXPECT_EQ(card.got, 1);
    EXPECT_NEAR(static_cast<double>(card.x), 45, 6);
    EXPECT_NEAR(static_cast<double>(card.y), 45, 6);
    EXPECT_NEAR(static_cast<double>(card.w), 1500, 9);
    EXPECT_NEAR(static_cast<double>(card.h), 900, 9);
    struct Case {
        const char *what;
        long ch, mode, xres;
        int want;
    } cases[] = {
        {"two channels", 2, 0, 300, -4},
        {"resolution below 50", 3, 0, 49, -4},
        {"mode 4", 3, 4, 300, -2},
        {"mode 2: no search", 3, 2, 300, 1},
    };
    // Refused calls and the mode without a search must both still give the caller a usable
    // rectangle, the full 1590 x 990 page with got at 0.
    for (const Case &c : cases) {
        const Found f = Search(img.data(), c.ch, 1590, 990, c.mode, c.xres);
        EXPECT_EQ(f.r, c.want) << c.what;
        EXPECT_EQ(f.got, 0) << c.what;
        EXPECT_EQ(f.x, 0) << c.what;
        EXPECT_EQ(f.y, 0) << c.what;
        EXPECT_EQ(f.w, 1590) << c.what;
        EXPECT_EQ(f.h, 990) << c.what;
    }
    // A document larger than the page is not searched: 106, whole image.
    const Found big = Search(img.data(), 3, 1590, 990, 0, 300, 0, 7, 3);
    // A 7 inch side needs 7 * 300 = 2100 pixels and the page has 1590. The code differs from both
    // success and the negative refusals.
    EXPECT_EQ(big.r, 106);
    EXPECT_EQ(big.w, 1590);
    // Missing result pointers are refused.
    long g = 0, x = 0, y = 0, w = 0;
    EXPECT_EQ(QXLaminatorFixedSize(img.data(), 8, 3, 1, 1590, 990, 4770, 300, 300, 0, &g, nullptr, &x, &y, &w, nullptr,
                                   0, 0, 5, 3, 0.2, 0.2),
              -2);
    // Although two pointers were null and the call was refused, the width was still written
    // through the valid one.
    EXPECT_EQ(w, 1590);
}

TEST(WholeImage, EdgeCleanChecks) {
    std::vector<uint8_t> img = CardPage(1);
    const std::vector<uint8_t> ir(img.size(), 200);
    struct Case {
        const char *what;
        long depth, ch, xres, irBpl;
        bool irPlane;
        int want;
    } cases[] = {
        {"plane without a line length", 8, 1, 300, 0, true, -2},
        {"line length without a plane", 8, 1, 300, 1590, false, -2},
        {"16-bit depth", 16, 1, 300, 0, false, -4},
        {"two channels", 8, 2, 300, 0, false, -4},
        {"resolution below 50", 8, 1, 40, 0, false, -4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QXEdgeClean(1, 0, img.data(), c.depth, c.ch, 0, 1590, 990, 1590, c.xres, 300,
                              c.irPlane ? ir.data() : nullptr, c.irBpl, 0, 0.3, 0.7, -1),
                  c.want)
            << c.what;
    EXPECT_EQ(QXEdgeClean(1, 0, nullptr, 8, 1, 0, 1590, 990, 1590, 300, 300, nullptr, 0, 0, 0, 0, 0), -2);
    // The dark band round a light document is painted over; the document
    // itself keeps its bytes.
    const std::vector<uint8_t> before = img;
    // The copy was taken after the refused calls, so the comparisons cover this call alone.
    const int r = QXEdgeClean(1, 0, img.data(), 8, 1, 0, 1590, 990, 1590, 300, 300, nullptr, 0, 0.1, 0.1, 0.1, 0.1);
    EXPECT_EQ(r, 1);
    size_t darkBefore = 0, darkAfter = 0, changedInside = 0;
    // The limit 60 separates the page value 30 from the card value 220. At the start 1590 * 990 -
    // 1500 * 900 = 224100 pixels are dark, so fewer than 11205 may remain.
    for (size_t i = 0; i < img.size(); ++i) darkBefore += before[i] < 60, darkAfter += img[i] < 60;
    // This window stays 55 pixels inside the card on every side, so changes close to its edge are
    // tolerated.
    for (int y = 100; y < 890; ++y)
        for (int x = 100; x < 1490; ++x) changedInside += img[static_cast<size_t>(y) * 1590 + x] != before[static_cast<size_t>(y) * 1590 + x];
    EXPECT_LT(darkAfter, darkBefore / 20);
    EXPECT_EQ(changedInside, 0u);
}

}  // namespace
