// Laminated fixed-size documents: the size table, the patterns, the size
// gate and the search on a page with a document of known size.
#include <gtest/gtest.h>

#include <vector>

#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

namespace {

// Type 1 brings its own size and tolerance, so the zeros passed for them have no effect. Type 0
// takes the caller's numbers, but of the two tolerances passed here 0.03 comes back as 0 while
// 0.04 is kept.
TEST(LfsTable, TypesAndTolerances) {
    double l, s, bl, bs;
    int32_t n = 0;
    ASSERT_EQ(cdcGetLFSDocSize(1, &n, &l, &s, &bl, &bs, 0, 0, 0, 0), 1);
    EXPECT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(l, 3.14);
    EXPECT_DOUBLE_EQ(s, 1.89);
    EXPECT_DOUBLE_EQ(bl, 0.32);
    ASSERT_EQ(cdcGetLFSDocSize(0, nullptr, &l, &s, &bl, &bs, 5, 3, 0.03, 0.04), 1);
    EXPECT_DOUBLE_EQ(bl, 0.0);
    EXPECT_DOUBLE_EQ(bs, 0.04);
    EXPECT_EQ(cdcGetLFSDocSize(2, nullptr, &l, &s, &bl, &bs, 0.99, 3, 0, 0), -4);
    EXPECT_EQ(cdcGetLFSDocSize(4, nullptr, &l, &s, &bl, &bs, 5, 3, 0, 0), -2);
    EXPECT_EQ(cdcGetLFSDocSize(0, nullptr, nullptr, &s, &bl, &bs, 5, 3, 0, 0), -2);
    int32_t a[5], b[3];
    ASSERT_EQ(cdcSetLFSDocPattern(0, 0, a, 5, b, 3, 50, 20.0), 1);
    EXPECT_EQ(a[0], 60);
    EXPECT_EQ(a[4], 60);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(cdcSetLFSDocPattern(0, 0, a, 5, b, 3, 49, 1.0), -2);
    // The peaks at 2 and 6 are four entries apart, like the 60s at a[0] and a[4], so the pattern
    // fits with its start at index 2.
    int32_t hist[8] = {0, 0, 61, 0, 0, 0, 60, 0}, f, q, p, z;
    ASSERT_EQ(cdcDetectHistPosition(hist, 8, a, 5, &f, &q, &p, &z), 1);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(p, 2);
}

TEST(LfsTable, SizeGate) {
    struct Case {
        int sW, bX;
        bool gated;
    } cases[] = {{500 - 5, 0, true}, {500 - 4, 0, false}, {500 + 72, 32, true}, {500 + 71, 32, false},
                 {900, 0, false}};
    // With a slack of 4 and no band, 496 passes and 495 does not. A band of 32 brings an upper
    // limit: 571 passes, 572 does not. With a band of 0 even 900 passes.
    for (const auto &c : cases) EXPECT_EQ(coLfsSizeGate(c.sW, 300, 500, 300, c.bX, 0, 4), c.gated) << c.sW;
    CoLfsGeometry g;
    coLfsOrientation(1000, 1000, 5, 3, 0.2, 0.1, &g);  // square: landscape
    EXPECT_EQ(g.nW, 500);
    EXPECT_EQ(g.bXpx, 20);
    coLfsOrientation(900, 1000, 5, 3, 0.2, 0.1, &g);
    EXPECT_EQ(g.nW, 300);
    EXPECT_EQ(g.bXpx, 10);
    // 45 & ~7 drops the low three bits and leaves 40, so P is 44 here.
    EXPECT_EQ(g.P, ((30 + 15) & ~7) + 4);
}

TEST(LfsSearch, DocumentOnADarkBacking) {
    // 300 dpi: a 5 x 3 inch light document at (0.15, 0.15) inch on a 5.3 x 3.3 inch dark page.
    const int W = 1590, H = 990;
    for (int ch : {1, 3}) {
        std::vector<uint8_t> img(static_cast<size_t>(W) * H * ch, 30);
        for (int y = 45; y < 45 + 900; ++y)
            for (int x = 45; x < 45 + 1500; ++x)
                for (int k = 0; k < ch; ++k) img[(static_cast<size_t>(y) * W + x) * ch + k] = 220;
        int32_t doc = -1, X = -1, Y = -1, SX = -1, SY = -1;
        ASSERT_EQ(cdcBoundaryRemoveFixedSize(0, img.data(), ch, ch == 1 ? 0 : 1, W, H, W * ch, 300, 300, &doc, &X, &Y,
                                             &SX, &SY, 5, 3, 0.2, 0.2),
                  1);
        EXPECT_EQ(doc, 1) << ch;
        // The position may be off by 6 pixels, 0.02 inch at 300 dpi, and the size by 9 pixels,
        // 0.03 inch.
        EXPECT_NEAR(X, 45, 6);
        EXPECT_NEAR(Y, 45, 6);
        EXPECT_NEAR(SX, 1500, 9);
        EXPECT_NEAR(SY, 900, 9);
        EXPECT_LE(X + SX, W);
        EXPECT_LE(Y + SY, H);
        // Without a tolerance band on one axis nothing is searched: whole image.
        ASSERT_EQ(cdcBoundaryRemoveFixedSize(0, img.data(), ch, ch == 1 ? 0 : 1, W, H, W * ch, 300, 300, &doc, &X, &Y,
                                             &SX, &SY, 5, 3, 0.0, 0.2),
                  1);
        EXPECT_EQ(doc, 0);
        EXPECT_EQ(SX, W);
        // A document size the page cannot hold: 106.
        EXPECT_EQ(cdcBoundaryRemoveFixedSize(0, img.data(), ch, ch == 1 ? 0 : 1, W, H, W * ch, 300, 300, &doc, &X, &Y,
                                             &SX, &SY, 7, 3, 0.2, 0.2),
                  106);
    }
    // A single pixel is enough here because each call is refused over an argument: two channels,
    // 49 dpi, a missing result pointer, a side of 0.99 inch.
    uint8_t px[4] = {0, 0, 0, 0};
    int32_t d, x, y, sx, sy;
    EXPECT_EQ(cdcBoundaryRemoveFixedSize(0, px, 2, 0, 1, 1, 2, 300, 300, &d, &x, &y, &sx, &sy, 5, 3, 0.2, 0.2), -4);
    EXPECT_EQ(cdcBoundaryRemoveFixedSize(0, px, 1, 0, 1, 1, 1, 49, 300, &d, &x, &y, &sx, &sy, 5, 3, 0.2, 0.2), -4);
    EXPECT_EQ(cdcBoundaryRemoveFixedSize(0, px, 1, 0, 1, 1, 1, 300, 300, nullptr, &x, &y, &sx, &sy, 5, 3, 0.2, 0.2), -2);
    EXPECT_EQ(cdcBoundaryRemoveFixedSize(0, px, 1, 0, 1, 1, 1, 300, 300, &d, &x, &y, &sx, &sy, 0.99, 3, 0.2, 0.2), -4);
    // After the refusals the results still read as no document and the whole one-pixel page, so a
    // caller has a usable window even on failure.
    EXPECT_EQ(d, 0);
    EXPECT_EQ(sx, 1);
}

}  // namespace
