// Flood fills of the toolkit against a reference 8-connected labelling on
// random images (filled set, box, count), on the record form, the mask form
// and the plain-buffer form, with their seed-list growth and result codes;
// and the pixel search in a rectangle.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

// Checks the flood fills by filling copies of one picture and comparing filled pixels, box and
// count with a plain queue-based labelling. Image wraps a test's pixel vector without copying it,
// so the fills write straight into that vector, and ExpectBox compares the boxes. Lists that a
// fill allocates in tracked mode belong to the scope (kSlot, kKey), which the tests using it
// release with KTFreeScope. The generator has a fixed seed, so a failing round comes back with the
// same picture on the next run.
constexpr int32_t kSlot = 1;
constexpr uint64_t kKey = 0xE000;

struct Region {
    // One byte per pixel, row by row at width w without line padding; it also serves as the
    // visited mark during the search.
    std::vector<uint8_t> member;   // 1 where the region is
    KTFillBox box;
};

// Breadth-first 8-connected region of the pixels for which in(v) holds.
template <class In> Region Reference(const std::vector<uint8_t> &img, int w, int h, int sx, int sy, In in) {
    // The seed is entered without being tested by in, so the caller passes a predicate that holds
    // there. A pixel is marked when it is queued, not when it is taken out; otherwise several
    // neighbours could queue it and iPixelNumber would count it more than once.
    Region r;
    r.member.assign(img.size(), 0);
    // Field order is left, right, top, bottom, count, width, height. The box starts as the seed
    // pixel alone, so a region of one pixel ends with width and height 1.
    r.box = {sx, sx, sy, sy, 0, 0, 0};
    std::deque<std::pair<int, int>> q{{sx, sy}};
    r.member[sy * w + sx] = 1;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        ++r.box.iPixelNumber;
        r.box.iLeft = std::min(r.box.iLeft, x);
        r.box.iRight = std::max(r.box.iRight, x);
        r.box.iTop = std::min(r.box.iTop, y);
        r.box.iBottom = std::max(r.box.iBottom, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                // The bounds tests must stay in front of the two index expressions, which are only
                // evaluated for coordinates inside the image. The centre (dx = dy = 0) drops out
                // here because it is already a member.
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || r.member[ny * w + nx] || !in(img[ny * w + nx]))
                    continue;
                r.member[ny * w + nx] = 1;
                q.push_back({nx, ny});
            }
    }
    // Both edges are inclusive: left 2 and right 5 give width 4.
    r.box.iWidth = r.box.iRight - r.box.iLeft + 1;
    r.box.iHeight = r.box.iBottom - r.box.iTop + 1;
    return r;
}

void ExpectBox(const KTFillBox &got, const KTFillBox &want) {
    EXPECT_EQ(got.iLeft, want.iLeft);
    EXPECT_EQ(got.iRight, want.iRight);
    EXPECT_EQ(got.iTop, want.iTop);
    EXPECT_EQ(got.iBottom, want.iBottom);
    EXPECT_EQ(got.iPixelNumber, want.iPixelNumber);
    EXPECT_EQ(got.iWidth, want.iWidth);
    EXPECT_EQ(got.iHeight, want.iHeight);
}

// The image borrows px.data(), so px must outlive it and must not be resized while it is in use.
// The stride is in bytes and may exceed w.
KTImage Image(std::vector<uint8_t> &px, int w, int h, int stride) {
    KTImage img;
    img.data = px.data();
    img.width = w;
    img.height = h;
    img.bytesPerLine = stride;
    img.bpp = 8;
    return img;
}

// Images hold just 0 and 128 while the fill value is 1, so a filled pixel cannot be confused with
// an untouched one. Sizes run from 1x1 to 40x30, which includes single rows and columns.
TEST(KTFill, AllThreeFillsMatchAReferenceLabellingOnRandomImages) {
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
        // Zero to two padding bytes per line, so that a fill stepping by width instead of
        // bytesPerLine shows up.
        const int stride = w + static_cast<int>(rng() % 3);
        std::vector<uint8_t> base(static_cast<size_t>(w) * h);
        // Gives 30 to 79 percent zeros, so both scattered specks and large connected areas occur.
        const int density = 30 + static_cast<int>(rng() % 50);
        for (auto &v : base) v = (static_cast<int>(rng() % 100) < density) ? 0 : 128;
        const int sx = static_cast<int>(rng() % w), sy = static_cast<int>(rng() % h);
        SCOPED_TRACE(::testing::Message() << "round " << round << " " << w << "x" << h);
        const uint8_t s = base[sy * w + sx];
        const Region ref = Reference(base, w, h, sx, sy, [s](uint8_t v) { return v == s; });
        std::vector<uint8_t> want = base;
        for (size_t i = 0; i < want.size(); ++i)
            if (ref.member[i]) want[i] = 1;

        // Record form, lists starting empty (forced to grow) in mode 1 and 2.
        for (int32_t mode : {1, 2}) {
            // 77 is neither a picture value nor the fill value; the padding bytes keep it, and the
            // check after each row notices any write past the width.
            std::vector<uint8_t> px(static_cast<size_t>(stride) * h, 77);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) px[y * stride + x] = base[y * w + x];
            KTImage img = Image(px, w, h, stride);
            KTVector a, b;
            a.allocMode = b.allocMode = mode;
            a.scopeKey = b.scopeKey = kKey;
            KTFillBox box;
            ASSERT_EQ(KTFloodFill(kSlot, &img, sx, sy, 1, &box, &a, &b), 0);
            ExpectBox(box, ref.box);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) ASSERT_EQ(px[y * stride + x], want[y * w + x]) << x << "," << y;
                for (int x = w; x < stride; ++x) ASSERT_EQ(px[y * stride + x], 77);
            }
            // Mode 2 lists belong to the caller and are freed one by one; mode 1 lists go with the
            // scope at the end of the round.
            if (mode == 2) {
                FreeMemory(a.cpBuf);
                FreeMemory(b.cpBuf);
            }
        }
        // Mask form: the region of pixels with a mask bit.
        {
            std::vector<uint8_t> px = base;
            // 128 has no bit in 0x70 but 64 has, so the nonzero pixels are recoded to be visible
            // to the mask. Their connected regions stay the same, and ref still applies when the
            // seed is nonzero.
            for (auto &v : px) v = v ? 64 : 0;
            KTImage img = Image(px, w, h, w);
            KTVector a, b;
            a.allocMode = b.allocMode = 1;
            a.scopeKey = b.scopeKey = kKey;
            KTFillBox box;
            const int32_t r = KTFloodFillBits(kSlot, &img, sx, sy, 0x70, 1, &box, &a, &b);
            // A zero seed has no mask bit and there is nothing to fill; the reference then
            // describes a region of zeros, so it is not compared.
            if (s == 0) {
                EXPECT_EQ(r, KT_SEEDFILLED);
            } else {
                ASSERT_EQ(r, 0);
                ExpectBox(box, ref.box);
                for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], ref.member[i] ? 1 : base[i] ? 64 : 0);
            }
        }
        // Plain-buffer form in both list modes.
        for (int32_t mode : {1, 8}) {
            std::vector<uint8_t> px = base;
            QXPoint *la = nullptr, *lb = nullptr;
            int32_t ca = 0, cb = 0;
            KTFillBox box;
            ASSERT_EQ(KTFloodFillBuffer(kSlot, px.data(), w, h, sx, sy, 1, &box, &la, &ca, &lb, &cb, mode, kKey), 0);
            ExpectBox(box, ref.box);
            EXPECT_EQ(px, want);
            // In mode 1 the first list reports a capacity of at least 16 entries per column, for
            // example 640 for w = 40.
            if (mode == 1) EXPECT_GE(ca, 16 * w);
        }
        KTFreeScope(kSlot, kKey);
    }
}

TEST(KTFill, SeedsAndArgumentsThatFillNothing) {
    std::vector<uint8_t> px = {1, 0, 0, 1};
    KTImage img = Image(px, 2, 2, 2);
    KTVector a, b;
    a.allocMode = b.allocMode = 1;
    a.scopeKey = b.scopeKey = kKey;
    // The nines are a marker: a refused call has to leave the box as it was.
    KTFillBox box{9, 9, 9, 9, 9, 9, 9};
    struct Case {
        const char *what;
        // allocA is applied to list a alone while b keeps mode 1, so one bad list is enough for a
        // refusal.
        int32_t x, y, allocA;
        int32_t want;
    } cases[] = {
        {"seed already has the fill value", 0, 0, 1, KT_SEEDFILLED},
        {"list mode neither 1 nor 2", 1, 0, 3, KT_INVALIDDATA},
        {"seed outside the image", 2, 0, 1, KT_PARAERROR},
        {"negative seed", 0, -1, 1, KT_PARAERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        a.allocMode = c.allocA;
        EXPECT_EQ(KTFloodFill(kSlot, &img, c.x, c.y, 1, &box, &a, &b), c.want);
        EXPECT_EQ(box.iLeft, 9);
        EXPECT_EQ(px, (std::vector<uint8_t>{1, 0, 0, 1}));
    }
    a.allocMode = 1;
    // The fill value 0x10 lies inside the mask 0x70, so filled pixels would still count as
    // unfilled; the call is refused.
    EXPECT_EQ(KTFloodFillBits(kSlot, &img, 1, 0, 0x70, 0x10, &box, &a, &b), KT_INVALIDDATA);
    EXPECT_EQ(KTFloodFillBits(kSlot, &img, 1, 0, 0x70, 1, &box, &a, &b), KT_SEEDFILLED);
    // The buffer form answers KT_NOACTION for a seed that already has the fill value, where the
    // record form answers KT_SEEDFILLED.
    EXPECT_EQ(KTFloodFillBuffer(kSlot, px.data(), 2, 2, 0, 0, 1, &box, nullptr, nullptr, nullptr, nullptr, 8, kKey),
              KT_NOACTION);
    // Null list pointers are accepted with mode 8, as the checkerboard test shows, but not with
    // mode 2.
    EXPECT_EQ(KTFloodFillBuffer(kSlot, px.data(), 2, 2, 1, 0, 1, &box, nullptr, nullptr, nullptr, nullptr, 2, kKey),
              KT_PARAERROR);
    KTFreeScope(kSlot, kKey);
}

TEST(KTFill, RegionsOfTheSeedsColour) {
    // 6x5 checkerboard from (2, 2): all 15 squares of the seed's colour.
    std::vector<uint8_t> board(30);
    // Squares of one colour touch only at their corners, so a 4-connected fill would stop after
    // the seed.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) board[y * 6 + x] = static_cast<uint8_t>((x + y) % 2 ? 128 : 0);
    KTFillBox box;
    ASSERT_EQ(KTFloodFillBuffer(kSlot, board.data(), 6, 5, 2, 2, 1, &box, nullptr, nullptr, nullptr, nullptr, 8, 0),
              0);
    ExpectBox(box, {0, 5, 0, 4, 15, 6, 5});
    // The mask fill takes values with a bit of 0x70 and leaves 1 and 128.
    std::vector<uint8_t> marks = {16, 32, 64, 1, 128, 0x50};
    KTImage img = Image(marks, 6, 1, 6);
    KTVector a, b;
    a.allocMode = b.allocMode = 1;
    a.scopeKey = b.scopeKey = kKey;
    ASSERT_EQ(KTFloodFillBits(kSlot, &img, 0, 0, 0x70, 1, &box, &a, &b), 0);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 1, 128, 0x50}));
    // The count tells the three filled pixels from the 1 that was there before: 1 & 0x70 is 0, so
    // the fill stops at it and never reaches 0x50, which does match the mask.
    EXPECT_EQ(box.iPixelNumber, 3);
    KTFreeScope(kSlot, kKey);
}

TEST(KTFill, FindPixelInRect) {
    // . . . . . .
    // . . 5 . . .
    // . 5 5 5 5 .
    // . . . 5 . .
    std::vector<uint8_t> px(24, 0);
    px[1 * 6 + 2] = px[2 * 6 + 1] = px[2 * 6 + 2] = px[2 * 6 + 3] = px[2 * 6 + 4] = px[3 * 6 + 3] = 5;
    KTImage img = Image(px, 6, 4, 6);
    struct Case {
        const char *what;
        // Left, right, top, bottom, all inclusive; right = 6 is therefore already outside a
        // 6-pixel-wide image.
        int32_t rect[4];
        uint8_t value;
        // Mode 1 looks for pixels equal to value, mode 2 for pixels that differ. Columns 1 to 4 of
        // row 2 are all 5, so mode 2 finds nothing there.
        int32_t mode, result;
        int32_t box[4];
    } cases[] = {
        {"whole image", {0, 5, 0, 3}, 5, 1, 0, {1, 4, 1, 3}},
        {"one row", {0, 5, 2, 2}, 5, 1, 0, {1, 4, 2, 2}},
        {"differing pixels", {1, 4, 2, 2}, 5, 2, KT_NOACTION, {}},
        {"no match", {0, 1, 0, 1}, 5, 1, KT_NOACTION, {}},
        {"unknown mode", {0, 1, 0, 1}, 5, 3, KT_PARAERROR, {}},
        {"rectangle past the image", {0, 6, 0, 3}, 5, 1, KT_PARAERROR, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t box[4] = {-1, -1, -1, -1};
        ASSERT_EQ(KTFindPixelInRect(&img, c.rect, box, c.value, c.mode), c.result);
        if (c.result == 0)
            for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << i;
    }
    // The same search succeeded as the first table row; only the pixel depth changes, and that
    // alone makes it fail.
    img.bpp = 1;
    int32_t box[4];
    const int32_t rect[4] = {0, 5, 0, 3};
    EXPECT_EQ(KTFindPixelInRect(&img, rect, box, 5, 1), KT_PARAERROR);
}

}  // namespace
