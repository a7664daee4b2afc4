// Whole pages through the form-line driver: a blank page, rules removed or
// kept by line type and by the caller's length, letters untouched, a
// caller's buffer written in place, and the argument checks.
#include <gtest/gtest.h>

#include <vector>

#include "formlines/FLRLib.h"
#include "support/debug_scope.h"

namespace {

// A 1-bit page that starts as paper everywhere. The stride has two bytes more than the pixels
// need, so it differs from the packed row length: 200 pixels fill 25 bytes, and bpl is 27.
struct Page {
    int w, h, bpl;
    std::vector<uint8_t> bits;   // 1 = paper
    Page(int width, int height) : w(width), h(height), bpl((width + 7) / 8 + 2), bits(static_cast<size_t>(bpl) * height, 0xFF) {}
    // Both corners are inside the rectangle, and nothing is clipped, so a caller has to keep the
    // coordinates within the page.
    void ink(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) bits[y * bpl + x / 8] = static_cast<uint8_t>(bits[y * bpl + x / 8] & ~(0x80 >> (x % 8)));
    }
    // The leftmost pixel of a byte is its high bit: x = 10 lies in byte 1 under the mask 0x20.
    static bool isInk(const uint8_t *b, int bpl, int x, int y) { return !(b[y * bpl + x / 8] & (0x80 >> (x % 8))); }
};

int CountInk(const uint8_t *b, int bpl, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += Page::isInk(b, bpl, x, y);
    return n;
}

TEST(FLRPages, RulesByLineTypeAndLettersKept) {
    // The Gone flags are all or nothing: a rule must lose its last pixel or keep every one. The
    // length of 600 is not scaled with the resolution; it exceeds both rules at 300 dpi (500 and
    // 360) and at 200 dpi (333 and 240).
    struct Case {
        const char *what;
        uint8_t lineType;
        int16_t minLength;
        bool horizontalGone, verticalGone;
    } cases[] = {
        {"both kinds", 3, -1, true, true},
        {"horizontal lines only", 1, -1, true, false},
        {"vertical lines only", 2, -1, false, true},
        {"the caller's length keeps shorter rules", 3, 600, false, false},
    };
    for (int dpi : {200, 300})
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " at " << dpi << " dpi");
            // The geometry of a 300-dpi page, scaled to the resolution.
            auto s = [dpi](int v) { return v * dpi / 300; };
            struct Rect {
                int x0, y0, x1, y1;
                int area() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
            };
            // Scaling truncates, and the thickness is added after it, so the rule is 3 pixels
            // thick at both resolutions. At 200 dpi it runs from 33 to 365, which is 333 pixels.
            const Rect hor{s(50), s(100), s(550) - 1, s(100) + 2};   // a 500-pixel (at 300 dpi) rule, 3 thick
            const Rect ver{s(620), s(60), s(620) + 2, s(420) - 1};   // a 360-pixel vertical rule
            const Rect letters[] = {{s(100), s(200), s(120) - 1, s(230) - 1}, {s(300), s(300), s(312) - 1, s(340) - 1}};
            Page p(s(700), s(500));
            for (const Rect &r : {hor, ver, letters[0], letters[1]}) p.ink(r.x0, r.y0, r.x1, r.y1);
            uint8_t *out = nullptr;
            uint16_t outBpl = 0;
            // With a null out the driver supplies the result buffer, which is then released with
            // FreeMemory at the end of each case.
            ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, static_cast<uint16_t>(dpi), &out, &outBpl, c.lineType,
                              c.minLength),
                      0);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(outBpl, p.bpl);
            EXPECT_EQ(CountInk(out, p.bpl, hor.x0, hor.y0, hor.x1, hor.y1), c.horizontalGone ? 0 : hor.area());
            EXPECT_EQ(CountInk(out, p.bpl, ver.x0, ver.y0, ver.x1, ver.y1), c.verticalGone ? 0 : ver.area());
            for (const Rect &l : letters) EXPECT_EQ(CountInk(out, p.bpl, l.x0, l.y0, l.x1, l.y1), l.area());
            // The four shapes do not overlap, so their areas add up. The total over the page also
            // catches ink that appears outside the shapes, which the counts per shape would miss.
            EXPECT_EQ(CountInk(out, p.bpl, 0, 0, p.w - 1, p.h - 1), letters[0].area() + letters[1].area() +
                                                                         (c.horizontalGone ? 0 : hor.area()) +
                                                                         (c.verticalGone ? 0 : ver.area()));
            FreeMemory(out);
        }
}

TEST(FLRPages, BlankPagesAndCallerBuffers) {
    Page p(200, 100);
    // A zero byte is eight ink pixels in this format. If the driver left the buffer alone, the
    // count below would be 20000 and not 0.
    std::vector<uint8_t> mine(static_cast<size_t>(p.bpl) * p.h, 0x00);
    uint8_t *out = mine.data();
    uint16_t outBpl = 0;
    ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, 200, &out, &outBpl, 3, -1), 0);
    EXPECT_EQ(out, mine.data());   // written in place
    EXPECT_EQ(CountInk(out, p.bpl, 0, 0, p.w - 1, p.h - 1), 0);
}

TEST(FLRPages, ArgumentChecks) {
    // 64 pixels need 8 bytes a row and bpl is 10, so the stride of 7 in the table is one byte
    // short.
    Page p(64, 8);
    uint8_t *out = nullptr;
    uint16_t outBpl = 0;
    struct Case {
        const char *what;
        const uint8_t *src;
        int32_t w, h, bpl;
        uint16_t res;
    } cases[] = {
        {"no page", nullptr, 64, 8, p.bpl, 300},
        {"width 0", p.bits.data(), 0, 8, p.bpl, 300},
        {"height 0", p.bits.data(), 64, 0, p.bpl, 300},
        {"stride short of the row", p.bits.data(), 64, 8, 7, 300},
        {"stride past 16 bits", p.bits.data(), 64, 8, 70000, 300},
        {"resolution 0", p.bits.data(), 64, 8, p.bpl, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        outBpl = 0;
        EXPECT_EQ(FLRmain(c.src, c.w, c.h, c.bpl, c.res, &out, &outBpl, 3, -1), KT_PARAERROR);
        EXPECT_EQ(out, nullptr);
        // The reported stride is cut to 16 bits even when the call is refused: 70000 comes back as
        // 4464.
        EXPECT_EQ(outBpl, static_cast<uint16_t>(c.bpl));   // set before any check
    }
    EXPECT_EQ(FLRmain(p.bits.data(), 64, 8, p.bpl, 300, nullptr, &outBpl, 3, -1), KT_PARAERROR);
}

TEST(FLRPages, NoResultDumpAtDebugLevelZero) {
    qxtest::DebugScope debug("flr_dump", 0);
    Page p(64, 8);
    uint8_t *out = nullptr;
    uint16_t outBpl = 0;
    ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, 300, &out, &outBpl, 3, -1), 0);
    EXPECT_FALSE(debug.exists("0000__Result.tif"));
    FreeMemory(out);
}

}  // namespace

namespace {

TEST(FLRPages, TablesAndSkewedRules) {
    Page p(800, 600);
    // A table of 2 x 2 cells, lines 3 pixels thick.
    for (int y : {100, 250, 400}) p.ink(100, y, 600, y + 2);
    for (int x : {100, 350, 600}) p.ink(x, 100, x + 2, 402);
    p.ink(150, 150, 169, 179);   // cell text
    p.ink(400, 300, 411, 339);
    // A rule 450 pixels long at a slope of 1 in 60 (about 1 degree).
    for (int x = 100; x < 550; ++x) p.ink(x, 480 + (x - 100) / 60, x, 482 + (x - 100) / 60);
    // The lines of the table share pixels where they cross, so their ink is counted on the page
    // and not summed from areas. It comes to 7173 for the table and 1350 for the sloped rule, 8523
    // in all.
    int lineInk = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) lineInk += Page::isInk(p.bits.data(), p.bpl, x, y);
    // The two text blocks are 20 x 30 and 12 x 40 pixels.
    lineInk -= 600 + 480;
    uint8_t *out = nullptr;
    uint16_t outBpl = 0;
    ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, 300, &out, &outBpl, 3, -1), 0);
    EXPECT_EQ(CountInk(out, p.bpl, 150, 150, 169, 179), 600);   // text in the cells stays
    EXPECT_EQ(CountInk(out, p.bpl, 400, 300, 411, 339), 480);
    // This difference means line pixels only if the text is whole, which the two checks above
    // establish. The limit is then 8523 / 10 = 852 pixels.
    const int left = CountInk(out, p.bpl, 0, 0, p.w - 1, p.h - 1) - 1080;
    EXPECT_LT(left, lineInk / 10) << "line pixels left " << left << " of " << lineInk;
    FreeMemory(out);
}

}  // namespace
