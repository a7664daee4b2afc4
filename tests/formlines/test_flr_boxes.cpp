// Small check boxes against large letters. Objects under 14 mm both ways
// are print, but a closed box of thin straight rules with little inside it
// is a check box: its rules go (a tick inside it, one written over its
// edges, or a broad pen's cross inside it, stays), while letters of the
// same size and stroke (O, D, E, a box with a bar across, a box with a bar
// above it, 回, a 口 between glyphs of its size, a lone 口 whose sides run on
// below it) stay whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Public.h"
#include "formlines/formlines.h"

namespace {

enum class Shape {
    Box,
    TickedBox,
    TickedOver,
    Crossed,
    Ring,
    LetterD,
    LetterE,
    BarredBox,
    BarAbove,
    InLine,
    Framed,
    Footed
};

struct Page {
    int width = 600, height = 600, stride = 75;
    std::vector<uint8_t> bits = std::vector<uint8_t>(75 * 600, 0xFF);   // white; ink is a 0 bit
    std::vector<uint8_t> rule = std::vector<uint8_t>(600 * 600, 0), mark = std::vector<uint8_t>(600 * 600, 0);
    void Set(int x, int y, std::vector<uint8_t> &mask) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        bits[static_cast<size_t>(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        mask[static_cast<size_t>(y) * width + x] = 1;
    }
    void Rect(int x0, int y0, int x1, int y1, std::vector<uint8_t> &mask) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, mask);
    }
    void Stroke(double xa, double ya, double xb, double yb, double w, std::vector<uint8_t> &mask) {
        const int n = static_cast<int>(std::hypot(xb - xa, yb - ya)) * 2 + 1;
        for (int i = 0; i <= n; ++i) {
            const double x = xa + (xb - xa) * i / n, y = ya + (yb - ya) * i / n;
            const int r = static_cast<int>(w / 2) + 1;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (std::hypot(dx, dy) <= w / 2) Set(static_cast<int>(x) + dx, static_cast<int>(y) + dy, mask);
        }
    }
};

// A shape of side s pixels and stroke t at (200, 200), mm pixels to the
// millimetre. Rule pixels of the boxes go to `rule`, everything else that
// is ink to `mark` (print); a pixel of both is the rule's.
Page Draw(Shape shape, int s, int t, double mm) {
    Page p;
    const int x0 = 200, y0 = 200, x1 = x0 + s - 1, y1 = y0 + s - 1;
    const bool box =
        shape == Shape::Box || shape == Shape::TickedBox || shape == Shape::TickedOver || shape == Shape::Crossed;
    std::vector<uint8_t> &sides = box ? p.rule : p.mark;
    if (shape == Shape::Ring || shape == Shape::LetterD) {
        const double cx = shape == Shape::Ring ? x0 + s / 2.0 : x0, cy = y0 + s / 2.0, ro = s / 2.0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= ro && d > ro - t && (shape == Shape::Ring || x >= x0)) p.Set(x, y, p.mark);
            }
        if (shape == Shape::LetterD) p.Rect(x0, y0, x0 + t - 1, y1, p.mark);
        return p;
    }
    if (shape == Shape::InLine) {
        // 日口日: a printed 口 between glyphs of its size in a line.
        const int gap = s / 4;
        for (const int gx : {x0 - gap - s, x1 + gap + 1}) {
            p.Rect(gx, y0, gx + s - 1, y0 + t - 1, sides);
            p.Rect(gx, y1 - t + 1, gx + s - 1, y1, sides);
            p.Rect(gx, y0, gx + t - 1, y1, sides);
            p.Rect(gx + s - t, y0, gx + s - 1, y1, sides);
            p.Rect(gx, y0 + s / 2, gx + s - 1, y0 + s / 2 + t - 1, sides);
        }
    }
    if (shape == Shape::Framed) {
        // 回: the inner box is an object of its own.
        const int a = x0 + s * 3 / 10, b = x0 + s * 7 / 10 - 1;
        const int c = y0 + s * 3 / 10, d = y0 + s * 7 / 10 - 1;
        p.Rect(a, c, b, c + t - 1, sides);
        p.Rect(a, d - t + 1, b, d, sides);
        p.Rect(a, c, a + t - 1, d, sides);
        p.Rect(b - t + 1, c, b, d, sides);
    }
    p.Rect(x0, y0, x1, y0 + t - 1, sides);
    p.Rect(x0, y1 - t + 1, x1, y1, sides);
    p.Rect(x0, y0, x0 + t - 1, y1, sides);
    if (shape == Shape::LetterE) {
        p.Rect(x0, y0 + s / 2, x0 + s * 3 / 4, y0 + s / 2 + t - 1, sides);
        return p;
    }
    p.Rect(x1 - t + 1, y0, x1, y1, sides);
    if (shape == Shape::BarredBox) p.Rect(x0, y0 + s / 2, x1, y0 + s / 2 + t - 1, sides);
    if (shape == Shape::BarAbove) {
        // 古: a cross above the box, its stem standing on the box's top.
        const int yb = y0 - static_cast<int>(3 * mm), xm = x0 + s / 2;
        p.Rect(x0, yb, x1, yb + t - 1, sides);
        p.Rect(xm, yb, xm + t - 1, y0, sides);
    }
    if (shape == Shape::Footed) {
        // A printed 口 alone, as sans faces draw it: its sides run on 0.8 mm
        // below its lower bar.
        const int feet = static_cast<int>(0.8 * mm);
        p.Rect(x0, y1 + 1, x0 + t - 1, y1 + feet, sides);
        p.Rect(x1 - t + 1, y1 + 1, x1, y1 + feet, sides);
    }
    if (shape == Shape::TickedOver) {
        // A tick that starts left of the box, dips below its lower rule and
        // ends above and right of it, so the object is wider and taller
        // than the box and the tick meets each side's probes from outside.
        const double pen = 0.35 * mm;
        p.Stroke(x0 - 0.8 * mm, y0 + 0.45 * s, x0 + 0.4 * s, y1 + 1.2 * mm, pen, p.mark);
        p.Stroke(x0 + 0.4 * s, y1 + 1.2 * mm, x1 + 2 * mm, y0 - 2.5 * mm, pen, p.mark);
    }
    if (shape == Shape::Crossed) {
        // A cross of a broad pen (0.75 mm) written inside the box, clear of
        // its rules: its ink covers about a fifth of the inside.
        const double pen = 0.75 * mm, a = 0.12 * s;
        p.Stroke(x0 + a, y0 + a, x1 - a, y1 - a, pen, p.mark);
        p.Stroke(x1 - a, y0 + a, x0 + a, y1 - a, pen, p.mark);
    }
    if (shape == Shape::TickedBox) {
        // A tick written inside, its foot resting on the lower rule.
        p.Stroke(x0 + 0.2 * s, y0 + 0.5 * s, x0 + 0.45 * s, y1 - t, 3, p.mark);
        p.Stroke(x0 + 0.45 * s, y1 - t, x0 + 0.8 * s, y0 + 0.2 * s, 3, p.mark);
    }
    return p;
}

struct Case {
    Shape shape;
    double mm;
    int thickness;
    int dpi = 300;
};
// Boxes of 8.5 to 13 mm with 1 to 4 px rules, and letters of the same sizes.
constexpr Case kCases[] = {
    {Shape::Box, 8.5, 1},
    {Shape::Box, 10, 2},
    {Shape::Box, 13, 3},
    {Shape::Box, 9.5, 4},
    {Shape::TickedBox, 10, 2},
    {Shape::TickedBox, 12, 4},
    {Shape::TickedOver, 9, 1},
    {Shape::TickedOver, 10, 4},
    {Shape::TickedOver, 9, 2, 200},
    {Shape::TickedOver, 10, 3, 200},
    {Shape::Crossed, 9, 2, 200},
    {Shape::Crossed, 10, 3, 200},
    {Shape::Crossed, 9, 1},
    {Shape::Crossed, 10, 3},
    {Shape::Ring, 10, 3},
    {Shape::Ring, 13, 4},
    {Shape::LetterD, 10, 4},
    {Shape::LetterE, 10, 4},
    {Shape::BarredBox, 10, 2},
    {Shape::BarredBox, 12, 4},
    {Shape::BarAbove, 9, 3},
    {Shape::BarAbove, 9, 2, 200},
    {Shape::InLine, 10, 4},
    {Shape::InLine, 12, 3, 200},
    {Shape::Framed, 11, 4},
    {Shape::Framed, 12, 3, 200},
    {Shape::Footed, 11, 3},
    {Shape::Footed, 13, 2, 200},
};

TEST(FLRSmallBoxes, RulesOfCheckBoxesGoLettersStay) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(c.shape) << ", " << c.mm << " mm, "
                                          << c.thickness << " px, " << c.dpi << " dpi");
        const int dpi = c.dpi;
        const int s = static_cast<int>(c.mm * dpi / 25.4);
        const Page p = Draw(c.shape, s, c.thickness, dpi / 25.4);
        uint8_t *out = nullptr;
        uint16_t bpl = 0;
        ASSERT_EQ(FLRmain(p.bits.data(), p.width, p.height, p.stride, dpi, &out, &bpl, 3, -1), 0);
        int64_t rules = 0, removed = 0, print = 0, kept = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const bool ink = (out[static_cast<size_t>(y) * bpl + x / 8] & (0x80 >> (x % 8))) == 0;
                const size_t i = static_cast<size_t>(y) * p.width + x;
                if (p.mark[i] && !p.rule[i]) {
                    ++print, kept += ink;
                    continue;
                }
                if (!p.rule[i]) continue;
                bool nearMark = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        nearMark = nearMark || (xx >= 0 && yy >= 0 && xx < p.width && yy < p.height &&
                                                p.mark[static_cast<size_t>(yy) * p.width + xx]);
                    }
                if (!nearMark) ++rules, removed += !ink;
            }
        FreeMemory(out);
        if (rules > 0) EXPECT_GE(static_cast<double>(removed) / static_cast<double>(rules), 0.95);
        // Where a tick crosses a rule at a slant, its pixels beside the rule
        // inside the rule's band go with the rule (as on boxes over 14 mm);
        // the rest of the tick stays.
        if (c.shape == Shape::TickedOver)
            EXPECT_GE(static_cast<double>(kept), 0.95 * static_cast<double>(print));
        else
            EXPECT_EQ(kept, print);
    }
}

}  // namespace
