// The engine's last resort on pages no character decides: the lines of a
// paragraph start at one edge and end where their text ends. The
// "characters" are round blobs (no template matches them, and they have no
// ascenders), so only the layout can decide.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphPage.h"
#include "TextLines.h"
#include "orientation/orientation.h"

namespace {

constexpr int kCell = 30, kPitch = 48, kMargin = 60;

// An upright 300-dpi card: line l holds cells[l] blobs, one a cell, from
// shift[l] cells right of the left margin.
std::vector<uint8_t> Card(const std::vector<int> &cells, int *w, int *h, const std::vector<int> &shift = {}) {
    *w = 2 * kMargin + 24 * kCell;
    *h = 2 * kMargin + static_cast<int>(cells.size()) * kPitch;
    std::vector<uint8_t> p(static_cast<size_t>(*w) * *h, 240);
    for (size_t l = 0; l < cells.size(); ++l)
        for (int k = 0; k < cells[l]; ++k) {
            const int cx = kMargin + (k + (l < shift.size() ? shift[l] : 0)) * kCell + kCell / 2;
            const int cy = kMargin + static_cast<int>(l) * kPitch + kCell / 2;
            for (int y = -13; y <= 13; ++y)
                for (int x = -13; x <= 13; ++x)
                    if (x * x + y * y <= 169) p[static_cast<size_t>(cy + y) * *w + cx + x] = 20;
        }
    return p;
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
        std::vector<int> cells, shift;
        int32_t upright;   // the answer for the upright card
    } cases[] = {
        {"starts aligned, ends ragged", {20, 13, 17, 20, 11}, {}, 0},
        // Aligned at the right: read as a card turned half round.
        {"ends aligned, starts ragged", {20, 13, 17, 20, 11}, {0, 7, 3, 0, 9}, 23040},
        {"three lines are too few", {20, 13, 17}, {}, -128},
        {"both edges aligned", {20, 20, 20, 20, 20}, {}, -128},
        {"neither edge aligned", {17, 20, 15, 18, 16}, {0, 2, 1, 3, 0}, -128},
        // Two paragraphs a blank line apart: five lines aligned at the left
        // against two at the right is no clear majority.
        {"paragraphs disagree", {20, 13, 17, 20, 11, 0, 20, 13}, {0, 0, 0, 0, 0, 0, 0, 7}, -128},
    };
    for (const Case &c : cases)
        for (int q = 0; q < 4; ++q)
            for (int bpp : {1, 8, 24, 32}) {
                SCOPED_TRACE(testing::Message() << c.what << " q " << q << " bpp " << bpp);
                int w = 0, h = 0;
                const auto up = Card(c.cells, &w, &h, c.shift);
                const auto page = textlines::Turn(up, &w, &h, q);
                EXPECT_EQ(Detect(page, w, h, bpp), c.upright < 0 ? -128 : (c.upright + q * 11520) % 46080);
            }
}

// A page the characters decide keeps their answer: below its text, lines
// of blobs aligned at the right, which alone read as turned half round.
TEST(LayoutCues, CharacterVotesComeFirst) {
    int w = 0, h = 0;
    const auto text = textlines::Upright(0, 300, 3, &w, &h);
    int cw = 0, ch = 0;
    const auto card = Card({20, 13, 17, 20, 11}, &cw, &ch, {0, 7, 3, 0, 9});
    std::vector<uint8_t> up(static_cast<size_t>(w) * (h + ch), 235);
    std::copy(text.begin(), text.end(), up.begin());
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw && x < w; ++x) up[static_cast<size_t>(h + y) * w + x] = card[static_cast<size_t>(y) * cw + x];
    h += ch;
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        int tw = w, th = h;
        const auto page = textlines::Turn(up, &tw, &th, q);
        EXPECT_EQ(Detect(page, tw, th, 8), q * 11520);
    }
}

// Dust under and between lines of blobs: many tiny components, no answer.
TEST(LayoutCues, DustDecidesNothing) {
    int w = 0, h = 0;
    auto page = Card({20, 20, 20}, &w, &h);
    uint32_t r = 12345;
    for (auto &px : page) {
        r = r * 1664525u + 1013904223u;
        if ((r >> 24) < 40) px = 20;
    }
    for (int bpp : {1, 8}) {
        SCOPED_TRACE(bpp);
        EXPECT_EQ(Detect(page, w, h, bpp), -128);
    }
}

}  // namespace
