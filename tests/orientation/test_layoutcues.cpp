// The engine's last resort on pages no character decides: punctuation low
// in its line, and lines that start at one edge and end where their text
// ends. The "characters" are round blobs (no template matches them, and
// they have no ascenders), so only the layout can decide.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphPage.h"
#include "TextLines.h"
#include "orientation/orientation.h"

namespace {

constexpr int kCell = 30, kPitch = 48, kMargin = 60;

// Where a cell's small dot goes: none, at the bottom of the cell (a full
// stop), at its top, or two dots side by side at the top (a quote).
enum class Dot { None, Low, High, Pair };

void Disc(std::vector<uint8_t> &p, int w, int cx, int cy, int r) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) p[static_cast<size_t>(cy + y) * w + cx + x] = 20;
}

// An upright 300-dpi card: line l holds cells[l] cells from shift[l] cells
// right of the left margin, each a blob of the cell's size, or a dot where
// dots[l][k] says so.
std::vector<uint8_t> Card(const std::vector<int> &cells, const std::vector<std::vector<Dot>> &dots, int *w, int *h,
                          const std::vector<int> &shift = {}) {
    *w = 2 * kMargin + 24 * kCell;
    *h = 2 * kMargin + static_cast<int>(cells.size()) * kPitch;
    std::vector<uint8_t> p(static_cast<size_t>(*w) * *h, 240);
    for (size_t l = 0; l < cells.size(); ++l) {
        const int top = kMargin + static_cast<int>(l) * kPitch;
        for (int k = 0; k < cells[l]; ++k) {
            const int left = kMargin + (k + (l < shift.size() ? shift[l] : 0)) * kCell;
            const Dot d = l < dots.size() && static_cast<size_t>(k) < dots[l].size() ? dots[l][k] : Dot::None;
            switch (d) {
            case Dot::None: Disc(p, *w, left + kCell / 2, top + kCell / 2, 13); break;
            case Dot::Low: Disc(p, *w, left + 7, top + kCell - 5, 3); break;
            case Dot::High: Disc(p, *w, left + 7, top + 5, 3); break;
            case Dot::Pair:
                Disc(p, *w, left + 5, top + 5, 2);
                Disc(p, *w, left + 16, top + 5, 2);
                break;
            }
        }
    }
    return p;
}

// The dots of each line at its cells 4, 11 and 17: L low, H high, P a
// pair, anything else none.
std::vector<std::vector<Dot>> Marks(std::initializer_list<const char *> lines) {
    std::vector<std::vector<Dot>> d;
    for (const char *line : lines) {
        d.emplace_back(24, Dot::None);
        for (int i = 0; i < 3 && line[i]; ++i)
            d.back()[i == 0 ? 4 : i == 1 ? 11 : 17] = line[i] == 'L'   ? Dot::Low
                                                      : line[i] == 'H' ? Dot::High
                                                      : line[i] == 'P' ? Dot::Pair
                                                                       : Dot::None;
    }
    return d;
}

int32_t Detect(const std::vector<uint8_t> &page, int w, int h, int bpp) {
    const int32_t stride = (w * bpp + 7) / 8 + 1;
    const auto img = AtDepth(page, w, h, bpp, stride);
    int32_t a = 0;
    EXPECT_EQ(DetectAngle(img.data(), &a, bpp, w, h, stride, 300, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
    return a;
}

TEST(LayoutCues, DecideOrAbstainAtEveryTurnAndDepth) {
    struct Case {
        const char *what;
        std::vector<int> cells;
        std::vector<std::vector<Dot>> dots;
        bool decides;
        std::vector<int> shift;
    } cases[] = {
        {"low marks, lines of one length", {20, 20, 20}, Marks({"LLL", "LLL", "LLL"}), true},
        {"no marks, ragged line ends", {20, 13, 17, 20, 11}, {}, true},
        {"low marks and ragged ends", {20, 14, 18}, Marks({"L.L", "L.L", "L.L"}), true},
        // Five low against two high: no clear majority.
        {"low and high marks mixed", {20, 20, 20}, Marks({"LHL", "LHL", "L.."}), false},
        {"quotes at the top are no marks", {20, 20, 20}, Marks({"PPP", "PPP", "PPP"}), false},
        {"no marks, lines of one length", {20, 20, 20}, {}, false},
        {"ragged starts and ends", {17, 20, 15}, {}, false, {0, 2, 1}},
    };
    for (const Case &c : cases)
        for (int q = 0; q < 4; ++q)
            for (int bpp : {1, 8, 24, 32}) {
                SCOPED_TRACE(testing::Message() << c.what << " q " << q << " bpp " << bpp);
                int w = 0, h = 0;
                const auto up = Card(c.cells, c.dots, &w, &h, c.shift);
                const auto page = textlines::Turn(up, &w, &h, q);
                EXPECT_EQ(Detect(page, w, h, bpp), c.decides ? q * 11520 : -128);
            }
}

// A page the characters decide keeps their answer: dots that the layout
// would read as marks of a page turned half round change nothing.
TEST(LayoutCues, CharacterVotesComeFirst) {
    int w = 0, h = 0;
    const auto text = textlines::Upright(0, 300, 3, &w, &h);
    // Room below the text for a fourth "line" of blobs with high dots.
    const int extra = 2 * kPitch;
    std::vector<uint8_t> up(static_cast<size_t>(w) * (h + extra), 235);
    std::copy(text.begin(), text.end(), up.begin());
    int cw = 0, ch = 0;
    const auto card = Card({20}, Marks({"HHH"}), &cw, &ch);
    for (int y = 0; y < kPitch + kCell && y + kMargin < ch; ++y)
        for (int x = 0; x < cw && x < w; ++x)
            up[static_cast<size_t>(h - kMargin / 2 + y) * w + x] = card[static_cast<size_t>(y + kMargin) * cw + x];
    h += extra;
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        int tw = w, th = h;
        const auto page = textlines::Turn(up, &tw, &th, q);
        EXPECT_EQ(Detect(page, tw, th, 8), q * 11520);
    }
}

// Dust under and between lines of blobs: many tiny components in one
// "line" are walked within a bounded window and decide nothing.
TEST(LayoutCues, DustDecidesNothing) {
    int w = 0, h = 0;
    auto page = Card({20, 20, 20}, {}, &w, &h);
    uint32_t r = 12345;
    for (auto &px : page) {
        r = r * 1664525u + 1013904223u;
        if ((r >> 24) < 40) px = 20;
    }
    for (int bpp : {1, 8}) {
        SCOPED_TRACE(bpp);
        const int32_t a = Detect(page, w, h, bpp);
        EXPECT_EQ(a, -128);
    }
}

}  // namespace
