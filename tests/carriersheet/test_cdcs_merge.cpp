// Carrier-sheet side store and merged two-sided image: storing a side
// (argument rules, stride checks, IR plane), the plan of the merged image
// (placement and source walk for rotations, vertical merge, inverted sheets)
// and the merge itself against a naive turn of each side.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"

namespace {

// A side image whose pixel (x, y) holds bytes that name it.
struct Side {
    // bpp counts bytes per pixel. bpl adds three bytes to each row, filled with 0xEE, so code that
    // takes width times bpp for the stride reads shifted pixels: 5 pixels of 3 bytes fill 15 bytes
    // of an 18-byte row.
    int w, h, bpp, bpl;
    std::vector<uint8_t> px;
    std::vector<const uint8_t *> rows;
    std::vector<uint8_t> ir;
    // tag keeps the two sides of a test apart. The IR plane has no row padding and uses c = 3, so
    // it differs from the colour bytes of the same pixel.
    Side(int w_, int h_, int bpp_, int tag, bool withIR = false) : w(w_), h(h_), bpp(bpp_), bpl(w_ * bpp_ + 3) {
        px.assign(static_cast<size_t>(bpl) * static_cast<size_t>(h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bpp; ++c)
                    px[static_cast<size_t>(y * bpl + x * bpp + c)] = Val(x, y, c, tag);
        for (int y = 0; y < h; ++y) rows.push_back(px.data() + static_cast<size_t>(y * bpl));
        if (withIR) {
            ir.resize(static_cast<size_t>(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) ir[static_cast<size_t>(y * w + x)] = Val(x, y, 3, tag);
        }
    }
    // Values repeat on larger images, as 13 columns and 7 rows both add 91, but within the 7 x 5
    // and 6 x 9 sides of the turn test no two pixels share one, so a misplaced pixel shows there.
    static uint8_t Val(int x, int y, int c, int tag) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 50 + tag) % 251); }
};

// The stored sides are shared between tests. Resetting on entry and exit keeps a side stored by
// one case, or left behind by an assertion that returns early, out of the next.
struct Store {
    Store() { cdcsResetCDCS(); }
    ~Store() { cdcsResetCDCS(); }
};

// One Store spans the cases, so the first refusal meets the record that the case before it filled,
// and must leave it not ready and without memory: a refused store drops the earlier image too. A
// row needs 15 bytes for five 3-byte pixels and 5 for the IR plane, hence the failing strides 14
// and 4.
TEST(CdcsSetCSImage, ArgumentsAndCopy) {
    Store st;
    Side s(5, 4, 3, 1, true);
    struct Case {
        const char *what;
        int w, h, bpl, irbpl;
        bool ir;
        int32_t result;
    } cases[] = {
        {"stored with IR", 5, 4, s.bpl, 5, true, 1},
        {"no width", 0, 4, s.bpl, 0, false, -102},
        {"no height", 5, 0, s.bpl, 0, false, -102},
        {"no stride", 5, 4, 0, 0, false, -2},
        {"stride shorter than a row", 5, 4, 14, 0, false, -2},
        {"IR stride 0", 5, 4, s.bpl, 0, true, -2},
        {"IR stride shorter than the width", 5, 4, s.bpl, 4, true, -2},
    };
    for (const auto &c : cases) {
        CDCSImage *img = cdcsGetFrontImage();
        const int32_t r = cdcsSetCSImage_2D(img, s.rows.data(), 3, 1, c.w, c.h, c.bpl, c.ir ? s.ir.data() : nullptr,
                                            c.irbpl);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(img->nIsReady, r == 1 ? 1 : 0) << c.what;
        if (r != 1) {
            EXPECT_EQ(img->pMemory, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(img->pIRImage, nullptr);
        // The IR plane lies directly behind the colour rows, here 18 * 4 = 72 bytes in.
        EXPECT_EQ(img->pIRImage, img->pImage + s.bpl * 4);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(std::memcmp(img->pImage + y * s.bpl, s.rows[static_cast<size_t>(y)], 15), 0) << y;
            EXPECT_EQ(std::memcmp(img->pIRImage + y * 5, s.ir.data() + y * 5, 5), 0) << y;
        }
    }
    // Resetting a record without a block clears it and frees nothing.
    CDCSImage empty{};
    empty.nWidth = 3;
    cdcsResetCSImage(&empty);
    EXPECT_EQ(empty.nWidth, 0);
    cdcsResetCSImage(nullptr);
}

// Checks where each side lands in the merged image. The bands lie side by side, or one above the
// other for a vertical merge or a page turned by 90; the rectangle is the part of a band that the
// side covers. Turned by 90, the front becomes 2000 x 1000 and the rear 2300 x 1100, giving 2300 x
// 2100 in all, and the front's rectangle starts at 2300 - 2000 = 300.
TEST(CdcsGetCSSize, PlacementTable) {
    struct Case {
        const char *what;
        int fw, fh, rw, rh;
        int32_t front, rear, rot, invert, vertical, noflip;
        int32_t result, W, H;
        // The values run: band origin, rectangle as left, top, right and bottom, start pixel, four
        // that are not compared, band size. The start is the side's own pixel that goes to the
        // rectangle's top left corner: (0, 1999) for 2000 rows turned by 90, (99, 49) for a 100 x
        // 50 front turned by 180.
        CDCSSidePlacement first, second;   // only band, rect and start checked
    } cases[] = {
        {"horizontal", 1000, 2000, 1100, 2300, 0, 0, 0, 0, 0, 0, 1, 2100, 2300,
         {0, 0, 0, 0, 1000, 2000, 0, 0, 0, 0, 0, 0, 1000, 2300},
         {1000, 0, 0, 0, 1100, 2300, 0, 0, 0, 0, 0, 0, 1100, 2300}},
        {"page turned 90: front on top, right-aligned", 1000, 2000, 1100, 2300, 0, 0, 90, 0, 0, 0, 1, 2300, 2100,
         {0, 0, 300, 0, 2300, 1000, 0, 1999, 0, 0, 0, 0, 2300, 1000},
         {0, 1000, 0, 0, 2300, 1100, 0, 2299, 0, 0, 0, 0, 2300, 1100}},
        {"vertical, front flipped", 100, 50, 120, 40, 0, 0, 0, 0, 1, 0, 1, 120, 90,
         {0, 0, 0, 0, 100, 50, 99, 49, 0, 0, 0, 0, 120, 50},
         {0, 50, 0, 0, 120, 40, 0, 0, 0, 0, 0, 0, 120, 40}},
        {"vertical, no flip", 100, 50, 120, 40, 0, 0, 0, 0, 1, 1, 1, 120, 90,
         {0, 0, 0, 0, 100, 50, 0, 0, 0, 0, 0, 0, 120, 50},
         {0, 50, 0, 0, 120, 40, 0, 0, 0, 0, 0, 0, 120, 40}},
        {"inverted: rear first with the rear angle", 100, 50, 120, 40, 0, 90, 0, 1, 0, 0, 1, 140, 120,
         {0, 0, 0, 0, 40, 120, 0, 39, 0, 0, 0, 0, 40, 120},
         {40, 0, 0, 0, 100, 50, 0, 0, 0, 0, 0, 0, 100, 120}},
        {"side angle 45 counts as 0", 100, 50, 120, 40, 45, 0, 0, 0, 0, 0, 1, 220, 50,
         {0, 0, 0, 0, 100, 50, 0, 0, 0, 0, 0, 0, 100, 50},
         {100, 0, 0, 0, 120, 40, 0, 0, 0, 0, 0, 0, 120, 50}},
        {"page angle 45 refused", 100, 50, 120, 40, 0, 0, 45, 0, 0, 0, -102, 0, 0, {}, {}},
    };
    for (const auto &c : cases) {
        Store st;
        Side f(c.fw, c.fh, 1, 1), r(c.rw, c.rh, 1, 2);
        CDCSParameters *p = cdcsGetParameters();
        p->nChannels = 1;
        p->nFrontRotateAngle = c.front;
        p->nRearRotateAngle = c.rear;
        p->nRotateAngle = c.rot;
        p->IsCSInvert = c.invert;
        p->nFrontVerticalNoFlip = c.noflip;
        ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), f.rows.data(), 1, 0, f.w, f.h, f.bpl, nullptr, 0), 1);
        ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), r.rows.data(), 1, 0, r.w, r.h, r.bpl, nullptr, 0), 1);
        // Inverting swaps the order in which the sides are passed, but each keeps its own angle:
        // the rear's 90 turns 120 x 40 into 40 x 120 although it now comes first.
        const CDCSImage *first = c.invert ? cdcsGetRearImage() : cdcsGetFrontImage();
        const CDCSImage *second = c.invert ? cdcsGetFrontImage() : cdcsGetRearImage();
        CDCSMergeLayout L{};
        EXPECT_EQ(cdcsGetCSSize(p, first, second, &L, c.vertical), c.result) << c.what;
        EXPECT_EQ(L.nWidth, c.W) << c.what;
        EXPECT_EQ(L.nHeight, c.H) << c.what;
        if (c.result != 1) continue;
        const CDCSSidePlacement *got[2] = {&L.first, &L.second}, *want[2] = {&c.first, &c.second};
        for (int i = 0; i < 2; ++i) {
            const auto &g = *got[i], &e = *want[i];
            EXPECT_EQ(g.nBandX, e.nBandX) << c.what << i;
            EXPECT_EQ(g.nBandY, e.nBandY) << c.what << i;
            EXPECT_EQ(g.nBandWidth, e.nBandWidth) << c.what << i;
            EXPECT_EQ(g.nBandHeight, e.nBandHeight) << c.what << i;
            EXPECT_EQ(g.nRectLeft, e.nRectLeft) << c.what << i;
            EXPECT_EQ(g.nRectTop, e.nRectTop) << c.what << i;
            EXPECT_EQ(g.nRectRight, e.nRectRight) << c.what << i;
            EXPECT_EQ(g.nRectBottom, e.nRectBottom) << c.what << i;
            EXPECT_EQ(g.nStartX, e.nStartX) << c.what << i;
            EXPECT_EQ(g.nStartY, e.nStartY) << c.what << i;
        }
    }
    // Only one side stored: wait for the rear.
    Store st;
    Side f(10, 10, 1, 1);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), f.rows.data(), 1, 0, 10, 10, f.bpl, nullptr, 0), 1);
    CDCSMergeLayout L{};
    // A non-zero start shows that the waiting result clears the size.
    L.nWidth = 7;
    EXPECT_EQ(cdcsGetCSSize(cdcsGetParameters(), cdcsGetFrontImage(), cdcsGetRearImage(), &L, 0), 104);
    EXPECT_EQ(L.nWidth, 0);
    EXPECT_EQ(L.nHeight, 0);
}

// Naive reference: pixel (x, y) of a w x h image turned clockwise by a.
void TurnedSource(int a, int w, int h, int x, int y, int *sx, int *sy) {
    // Quarter turns swap width and height, so x runs over h and y over w. For 7 x 5 turned by 90,
    // (0, 0) comes from (0, 4) and (4, 6) from (6, 0).
    switch (a) {
    case 90: *sx = y, *sy = h - 1 - x; break;
    case 180: *sx = w - 1 - x, *sy = h - 1 - y; break;
    case 270: *sx = w - 1 - y, *sy = x; break;
    default: *sx = x, *sy = y; break;
    }
}

// Recomputes each merged pixel with TurnedSource, walking the bands of the layout. The image
// stride is 5 more than the row while the IR stride is exact, so mixing them up shows. The front
// has an IR plane and the rear has none, so the rear's part must read 0xFF.
TEST(CdcsGetCSMergeImage, MatchesNaiveTurnAndPads) {
    struct Case {
        const char *what;
        int32_t front, rear, rot, vertical, dstCh, dstSeq;
    } cases[] = {
        {"gray, no turn", 0, 0, 0, 0, 1, 0},
        {"gray, page 90", 0, 0, 90, 0, 1, 0},
        {"gray, sides 270 and 180, page 90", 270, 180, 90, 0, 1, 0},
        {"gray, vertical with flip, page 270", 0, 90, 270, 1, 1, 0},
    };
    for (const auto &c : cases) {
        Store st;
        Side f(7, 5, 1, 1, true), r(6, 9, 1, 2);
        CDCSParameters *p = cdcsGetParameters();
        p->nChannels = 1;
        p->nFrontRotateAngle = c.front;
        p->nRearRotateAngle = c.rear;
        p->nRotateAngle = c.rot;
        // Different fills tell whose padding was written: 200 around the front, and 77 around the
        // rear through its own background value.
        p->byFillR = 200;
        p->nDoGetBackgroundRear = 1;
        p->BackgroundValRear = 77;
        ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), f.rows.data(), 1, 0, f.w, f.h, f.bpl, f.ir.data(), f.w), 1);
        ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), r.rows.data(), 1, 0, r.w, r.h, r.bpl, nullptr, 0), 1);
        CDCSMergeLayout L{};
        ASSERT_EQ(cdcsGetCSSize(p, cdcsGetFrontImage(), cdcsGetRearImage(), &L, c.vertical), 1) << c.what;
        const int bpl = L.nWidth + 5;
        std::vector<uint8_t> dst(static_cast<size_t>(bpl * L.nHeight), 0x11), ir(static_cast<size_t>(L.nWidth * L.nHeight), 0x11);
        ASSERT_EQ(cdcsGetCSMergeImage(dst.data(), 1, 0, bpl, ir.data(), L.nWidth, p, cdcsGetFrontImage(),
                                      cdcsGetRearImage(), &L),
                  1)
            << c.what;
        // Every pixel is written: by a side or by its padding.
        const Side *sides[2] = {&f, &r};
        const CDCSSidePlacement *pl[2] = {&L.first, &L.second};
        // A vertical merge turns the front by a further 180. In the last case that makes (180 +
        // 270) % 360 = 90 for the front and (90 + 270) % 360 = 0 for the rear.
        const int32_t angles[2] = {(c.vertical ? (c.front + 180) % 360 : c.front), c.rear};
        for (int s = 0; s < 2; ++s) {
            const int eff = (angles[s] + c.rot) % 360;
            for (int y = 0; y < pl[s]->nBandHeight; ++y)
                for (int x = 0; x < pl[s]->nBandWidth; ++x) {
                    const size_t d = static_cast<size_t>((pl[s]->nBandY + y) * bpl + pl[s]->nBandX + x);
                    const size_t di = static_cast<size_t>((pl[s]->nBandY + y) * L.nWidth + pl[s]->nBandX + x);
                    const bool in = x >= pl[s]->nRectLeft && x < pl[s]->nRectRight && y >= pl[s]->nRectTop &&
                                    y < pl[s]->nRectBottom;
                    if (!in) {
                        ASSERT_EQ(dst[d], s == 0 ? 200 : 77) << c.what << " pad " << s;
                        ASSERT_EQ(ir[di], 0xFF) << c.what;
                        continue;
                    }
                    int sx, sy;
                    TurnedSource(eff, sides[s]->w, sides[s]->h, x - pl[s]->nRectLeft, y - pl[s]->nRectTop, &sx, &sy);
                    ASSERT_EQ(dst[d], Side::Val(sx, sy, 0, s + 1)) << c.what << " side " << s << " " << x << "," << y;
                    ASSERT_EQ(ir[di], s == 0 ? Side::Val(sx, sy, 3, 1) : 0xFF) << c.what;
                }
        }
    }
}

// Stores a 3 x 2 and a 2 x 2 side, so a merged row is 5 pixels: 15 bytes in three channels, 20 in
// four. The refusals answer -2 for strides, channel counts and sequence 6, and -4 for codes 4 and
// 5 with three bytes a pixel and code 1 with one.
TEST(CdcsGetCSMergeImage, ChannelMappingAndRefusals) {
    Store st;
    Side f(3, 2, 3, 10), r(2, 2, 3, 20);
    CDCSParameters *p = cdcsGetParameters();
    p->nChannels = 3;
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), f.rows.data(), 3, 1, f.w, f.h, f.bpl, nullptr, 0), 1);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), r.rows.data(), 3, 1, r.w, r.h, r.bpl, nullptr, 0), 1);
    CDCSMergeLayout L{};
    ASSERT_EQ(cdcsGetCSSize(p, cdcsGetFrontImage(), cdcsGetRearImage(), &L, 0), 1);
    ASSERT_EQ(L.nWidth, 5);
    // RGB (code 1) into RGBA (code 2): R, G, B and then R again.
    std::vector<uint8_t> dst(static_cast<size_t>(20 * 2));
    ASSERT_EQ(cdcsGetCSMergeImage(dst.data(), 4, 2, 20, nullptr, 0, p, cdcsGetFrontImage(), cdcsGetRearImage(), &L), 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dst[static_cast<size_t>(c)], Side::Val(0, 0, c, 10));
    EXPECT_EQ(dst[3], Side::Val(0, 0, 0, 10));
    // RGB into BGR (code 3).
    ASSERT_EQ(cdcsGetCSMergeImage(dst.data(), 3, 3, 15, nullptr, 0, p, cdcsGetFrontImage(), cdcsGetRearImage(), &L), 1);
    // Row 1, column 3: the rear's first pixel in its second row, as the front takes columns 0 to
    // 2. Byte 0 now holds source channel 2.
    EXPECT_EQ(dst[15 + 3 * 3 + 0], Side::Val(0, 1, 2, 20));
    EXPECT_EQ(dst[15 + 3 * 3 + 2], Side::Val(0, 1, 0, 20));

    struct Case {
        const char *what;
        int dstCh, dstSeq, dstBpl, irBpl;
        bool ir;
        int frontSeq;
        int32_t result;
    } cases[] = {
        {"destination row too short", 3, 1, 14, 0, false, 1, -2},
        {"two channels", 2, 0, 20, 0, false, 1, -2},
        {"colour into gray", 1, 0, 20, 0, false, 1, -2},
        {"sequence 6", 3, 6, 20, 0, false, 1, -2},
        {"IR stride below the width", 3, 1, 20, 4, true, 1, -2},
        {"three-byte source with code 4", 3, 1, 20, 0, false, 4, -4},
        {"three-byte destination with code 5", 3, 5, 20, 0, false, 1, -4},
    };
    for (const auto &c : cases) {
        // Written straight into the stored front to reach the check of the source's sequence; the
        // rear keeps 1, and the front is set back after the loop.
        cdcsGetFrontImage()->nChannelSeq = c.frontSeq;
        std::vector<uint8_t> ir(64);
        EXPECT_EQ(cdcsGetCSMergeImage(dst.data(), c.dstCh, c.dstSeq, c.dstBpl, c.ir ? ir.data() : nullptr, c.irBpl, p,
                                      cdcsGetFrontImage(), cdcsGetRearImage(), &L),
                  c.result)
            << c.what;
    }
    cdcsGetFrontImage()->nChannelSeq = 1;
    // Sides stored with different bytes per pixel are not merged.
    Side g(2, 2, 4, 30);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), g.rows.data(), 4, 2, g.w, g.h, g.bpl, nullptr, 0), 1);
    EXPECT_EQ(cdcsGetCSMergeImage(dst.data(), 3, 1, 20, nullptr, 0, p, cdcsGetFrontImage(), cdcsGetRearImage(), &L), -2);
    // One-channel sides with a destination sequence other than 0.
    Side a(2, 2, 1, 1), b(2, 2, 1, 2);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), a.rows.data(), 1, 3, 2, 2, a.bpl, nullptr, 0), 1);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), b.rows.data(), 1, 0, 2, 2, b.bpl, nullptr, 0), 1);
    // The sides are now 2 x 2 each, so the 5-wide layout no longer fits and has to be worked out
    // again.
    ASSERT_EQ(cdcsGetCSSize(p, cdcsGetFrontImage(), cdcsGetRearImage(), &L, 0), 1);
    EXPECT_EQ(cdcsGetCSMergeImage(dst.data(), 1, 1, 20, nullptr, 0, p, cdcsGetFrontImage(), cdcsGetRearImage(), &L), -4);
    // The front was stored with sequence 3 and still merges, so a one-channel side's own sequence
    // does not stand in the way.
    EXPECT_EQ(cdcsGetCSMergeImage(dst.data(), 1, 0, 20, nullptr, 0, p, cdcsGetFrontImage(), cdcsGetRearImage(), &L), 1);
}

}  // namespace

namespace {

// The read takes no layout argument and works from the shared one, so cdcsGetCSSize must fill
// cdcsGetMergeLayout() first. A refused read keeps both sides stored, so it can be repeated with
// other arguments; a successful one releases them.
TEST(QXReadCDCSMergeImage, IRPlaneAndRefusalsKeepTheSides) {
    Store st;
    Side f(4, 3, 3, 1, true), r(5, 3, 3, 2);
    CDCSParameters *p = cdcsGetParameters();
    p->nIsMergeMode = 1;
    p->nChannels = 3;
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetFrontImage(), f.rows.data(), 3, 1, f.w, f.h, f.bpl, f.ir.data(), f.w), 1);
    ASSERT_EQ(cdcsSetCSImage_2D(cdcsGetRearImage(), r.rows.data(), 3, 1, r.w, r.h, r.bpl, nullptr, 0), 1);
    cdcsGetFrontImage()->nDstImagePadVal[0] = 9;
    ASSERT_EQ(cdcsGetCSSize(p, cdcsGetFrontImage(), cdcsGetRearImage(), cdcsGetMergeLayout(), 0), 1);
    EXPECT_EQ(QXCheckHasCDCSMergeIRImage(), 0);
    // 9 columns (4 + 5) of 4 bytes by 3 rows; the IR plane starts at 0x11, so a later 0xFF must
    // have been written.
    std::vector<uint8_t> dst(9 * 4 * 3), ir(9 * 3, 0x11);
    long pad[3] = {}, padFlag = -1;
    int64_t w = 0, h = 0;
    // Sequence 0 is no colour layout: refused, the sides stay stored.
    EXPECT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 0, 36, ir.data(), nullptr, 9, &padFlag, &w, &h), -4);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(cdcsGetFrontImage()->nIsReady, 1);
    // An IR stride without an IR plane.
    EXPECT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 2, 36, nullptr, nullptr, 9, &padFlag, &w, &h), -2);
    // Only one side has an IR plane: the IR destination stays 0xFF, the
    // colour image is merged; RGB into RGBA repeats R in the fourth byte.
    ASSERT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 2, 36, ir.data(), nullptr, 9, &padFlag, &w, &h), 1);
    // The front's own IR values are not carried over either, unlike in the direct
    // cdcsGetCSMergeImage call, which copies the plane of the side that has one.
    for (uint8_t v : ir) EXPECT_EQ(v, 0xFF);
    EXPECT_EQ(pad[0], 9);
    EXPECT_EQ(dst[0], Side::Val(0, 0, 0, 1));
    EXPECT_EQ(dst[3], Side::Val(0, 0, 0, 1));
    EXPECT_EQ(dst[4 * 4 + 2], Side::Val(0, 0, 2, 2));
    // The read released both sides: a second one finds none.
    EXPECT_EQ(cdcsGetFrontImage()->nIsReady, 0);
    EXPECT_EQ(QXReadCDCSMergeImage(dst.data(), pad, 2, 36, nullptr, nullptr, 0, &padFlag, &w, &h), -102);
}

}  // namespace
