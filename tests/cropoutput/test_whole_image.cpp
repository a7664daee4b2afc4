// Engine steps on a finished image: the fixed-size document search and the
// dark-border clean-up, their checks and what they report on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "api/quenderlux.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "pipeline/pipeline.h"

namespace {

// A 5 x 3 inch light card at (45, 45) on a 5.3 x 3.3 inch dark page, 300 dpi.
std::vector<uint8_t> CardPage(int ch, int W = 1590, int H = 990) {
    std::vector<uint8_t> img(static_cast<size_t>(W) * H * static_cast<size_t>(ch), 30);
    for (int y = 45; y < 945; ++y)
        for (int x = 45; x < 1545; ++x)
            for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * W + x) * static_cast<size_t>(ch) + k] = 220;
    return img;
}

struct Found {
    int r;
    long got = -1, type = -1, x = -1, y = -1, w = -1, h = -1;
};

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
    EXPECT_EQ(big.r, 106);
    EXPECT_EQ(big.w, 1590);
    // Missing result pointers are refused.
    long g = 0, x = 0, y = 0, w = 0;
    EXPECT_EQ(QXLaminatorFixedSize(img.data(), 8, 3, 1, 1590, 990, 4770, 300, 300, 0, &g, nullptr, &x, &y, &w, nullptr,
                                   0, 0, 5, 3, 0.2, 0.2),
              -2);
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
    const int r = QXEdgeClean(1, 0, img.data(), 8, 1, 0, 1590, 990, 1590, 300, 300, nullptr, 0, 0.1, 0.1, 0.1, 0.1);
    EXPECT_EQ(r, 1);
    size_t darkBefore = 0, darkAfter = 0, changedInside = 0;
    for (size_t i = 0; i < img.size(); ++i) darkBefore += before[i] < 60, darkAfter += img[i] < 60;
    for (int y = 100; y < 890; ++y)
        for (int x = 100; x < 1490; ++x) changedInside += img[static_cast<size_t>(y) * 1590 + x] != before[static_cast<size_t>(y) * 1590 + x];
    EXPECT_LT(darkAfter, darkBefore / 20);
    EXPECT_EQ(changedInside, 0u);
}

}  // namespace

namespace {

// A 300-dpi card (1011 x 638, paper 230) whose four corners are cut at 45
// degrees, 40 pixels along each side, showing the dark backing (20).
std::vector<uint8_t> CutCard(int ch) {
    const int W = 1011, H = 638, c = 40;
    std::vector<uint8_t> img(static_cast<size_t>(W) * H * static_cast<size_t>(ch), 230);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int dx = std::min(x, W - 1 - x), dy = std::min(y, H - 1 - y);
            if (dx + dy < c)
                for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * W + x) * static_cast<size_t>(ch) + k] = 20;
        }
    return img;
}

TEST(WholeImage, CornerFillOnACutCard) {
    const std::vector<uint8_t> card = CutCard(1);
    // Gray output takes the gray of the fill colour: (255, 0, 0) gives 76.
    uint8_t *out = nullptr;
    int64_t st = -1;
    ASSERT_EQ(cdcFillCorner(0, 0, card.data(), &out, 8, 0, 0, 1011, 638, 1011, 0, 0, 300, 300, 0.16, 0.16, 0.16, 0.16,
                            255, 0, 0, &st),
              0);
    EXPECT_EQ(st, 0);
    ASSERT_NE(out, nullptr);
    for (size_t at : {size_t{0}, size_t{1010}, size_t{637} * 1011, size_t{637} * 1011 + 1010})
        EXPECT_EQ(out[at], 76) << at;
    EXPECT_EQ(out[static_cast<size_t>(300) * 1011 + 500], 230);
    FreeMemory(out);
    // All ranges 0: an unfilled copy with (0, 0).
    out = nullptr;
    ASSERT_EQ(cdcFillCorner(0, 0, card.data(), &out, 8, 0, 0, 1011, 638, 1011, 0, 0, 300, 300, 0, -1, 0, 0, 255, 0, 0,
                            &st),
              0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 20);
    FreeMemory(out);
    // Not card-like (resolutions 0 on a square) is no result; differing
    // resolutions beyond a tenth are refused.
    long fill[4] = {255, 255, 255, 0};
    std::vector<uint8_t> square(200 * 200, 230);
    EXPECT_EQ(QXFillCorner(0, 0, square.data(), 8, 1, 0, 200, 200, 200, 0, 0, 0.16, 0.16, 0.16, 0.16, fill), 2);
    std::vector<uint8_t> copy = card;
    EXPECT_EQ(QXFillCorner(0, 0, copy.data(), 8, 1, 0, 1011, 638, 1011, 300, 340, 0.16, 0.16, 0.16, 0.16, fill), -4);
    EXPECT_EQ(QXFillCorner(3, 0, copy.data(), 8, 1, 0, 1011, 638, 1011, 300, 300, 0.16, 0.16, 0.16, 0.16, fill), -2);
    EXPECT_TRUE(copy == card);
}

TEST(WholeImage, FrontEntriesCheckAndReleaseWhatTheyAllocated) {
    const std::vector<uint8_t> rgb = CardPage(3);
    uint8_t *out = nullptr;
    int64_t st = 0;
    // Colour to gray is not offered.
    EXPECT_EQ(cdcEdgeClean(1, 0, rgb.data(), &out, 24, 1, 0, 1590, 990, 4770, 0, 0, 300, 300, nullptr, 0, 0.1, 0.1,
                           0.1, 0.1, &st),
              ERR_NOTSUPPORT);
    EXPECT_EQ(st, QS_MODEUNSUPPORTED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cdcEdgeClean(1, 0, rgb.data(), &out, 24, 1, 1, 1590, 990, 4770, 0, 0, 300, 300, nullptr, 0, 0.1, 0.1, 0.1,
                           0.1, nullptr),
              ERR_BADVALUE);
    // RGB in, BGRA out: the channels move, alpha is 0.
    ASSERT_EQ(cdcEdgeClean(1, 0, rgb.data(), &out, 24, 1, 4, 1590, 990, 4770, 0, 0, 300, 300, nullptr, 0, 0.1, 0.1, 0.1,
                           0.1, &st),
              0);
    ASSERT_NE(out, nullptr);
    const size_t mid = (static_cast<size_t>(500) * 1590 + 800) * 4;
    EXPECT_EQ(out[mid], 220);
    EXPECT_EQ(out[mid + 3], 0);
    FreeMemory(out);
    // The bad-pixel repair reports 0 and fails cleanly below 50 dpi.
    long count = -1;
    const uint8_t *rows[990];
    for (int y = 0; y < 990; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * 4770;
    std::vector<uint8_t> dst(rgb.size());
    EXPECT_EQ(QXFillBadPixel_2D(0, 0, rows, dst.data(), 8, 3, 1, 1590, 990, 4770, 4770, 49, 300, &count), -4);
    EXPECT_EQ(count, 0);
}

// The card cut: the found card, or a set size centred on it, exactly.
TEST(WholeImage, CardCutGivesTheFoundOrTheSetSizeCentred) {
    const std::vector<uint8_t> page = CardPage(1);
    struct Case {
        const char *what;
        long setSize, setW, setH;
        long wantW, wantH;   // 0: the found card, about 1500 x 900
    } cases[] = {
        {"found card", 0, 0, 0, 0, 0},
        {"set size", 1, 1520, 920, 1520, 920},
        {"set size wider than the page", 1, 1700, 920, 0, 0},
    };
    for (const Case &c : cases) {
        uint8_t *out = nullptr;
        int64_t w = 0, h = 0, st = -1;
        ASSERT_EQ(cdcLaminatorFixedSize(page.data(), &out, 8, 0, 1590, 990, 1590, 0, 0, 0, &w, &h, 300, 300, 0,
                                        c.setSize, c.setW, c.setH, 5.0, 3.0, 0.2, 0.2, &st),
                  0)
            << c.what;
        ASSERT_NE(out, nullptr) << c.what;
        if (c.wantW) {
            EXPECT_EQ(w, c.wantW) << c.what;
            EXPECT_EQ(h, c.wantH) << c.what;
            // Centred: the dark margin left and right of the card differ by
            // at most the search's step.
            long left = 0, right = 0;
            const uint8_t *row = out + static_cast<size_t>(h / 2) * static_cast<size_t>(w);
            while (left < w && row[left] < 128) ++left;
            while (right < w && row[w - 1 - right] < 128) ++right;
            EXPECT_LE(std::abs(left - right), 6) << c.what;
        } else {
            EXPECT_NEAR(static_cast<double>(w), 1500, 9) << c.what;
            EXPECT_NEAR(static_cast<double>(h), 900, 9) << c.what;
        }
        FreeMemory(out);
    }
    int64_t got = -1, x = -1, y = -1, sx = -1, sy = -1, st = 0;
    ASSERT_EQ(cdcGetLaminatorFixedSize(page.data(), 8, 0, 1590, 990, 1590, &got, &x, &y, &sx, &sy, 300, 300, 0, 5, 3,
                                       0.2, 0.2, &st),
              0);
    EXPECT_EQ(got, 1);
    EXPECT_NEAR(static_cast<double>(x), 45, 6);
}

}  // namespace
