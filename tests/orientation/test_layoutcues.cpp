// The engine's last resort on pages the characters leave undecided: the
// lines of a paragraph start at one edge and end where their text ends.
// The "characters" here are round blobs (no template matches them, and they
// have no ascenders): the layout vote alone reads their lines, and the
// engine, which takes the layout only as support for characters, leaves
// such pages undecided.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphPage.h"
#include "TextLines.h"
#include "orientation/AOLib.h"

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

// Votes per quarter (sums within 20 degrees of 0, 90, 180, 270).
std::vector<int64_t> Quarters(const int32_t *votes) {
    std::vector<int64_t> q(4, 0);
    for (int k = 0; k < 4; ++k)
        for (int d = -20; d <= 20; ++d) q[static_cast<size_t>(k)] += votes[(90 * k + d + 360) % 360];
    return q;
}

TEST(LayoutCues, AlignedEdgeVotesAtEveryTurn) {
    struct Case {
        const char *what;
        std::vector<int> cells, shift;
        int quarter;     // where the upright card's votes go (-1: no clear side)
        int64_t votes;   // their sum there (no clear side: at most this much in any quarter)
    } cases[] = {
        {"starts aligned, ends ragged", {20, 13, 17, 20, 11}, {}, 0, 75},
        // Aligned at the right: read as a card turned half round.
        {"ends aligned, starts ragged", {20, 13, 17, 20, 11}, {0, 7, 3, 0, 9}, 2, 75},
        {"three lines", {20, 13, 17}, {}, 0, 45},
        {"both edges aligned", {20, 20, 20, 20, 20}, {}, -1, 0},
        // A pair of lines may happen to line up: never enough to decide alone.
        {"neither edge aligned", {17, 20, 15, 18, 16}, {0, 2, 1, 3, 0}, -1, 60},
        // Two paragraphs a blank line apart: five lines aligned at the left
        // against two at the right is no clear majority.
        {"paragraphs disagree", {20, 13, 17, 20, 11, 0, 20, 13}, {0, 0, 0, 0, 0, 0, 0, 7}, -1, 0},
    };
    for (const Case &c : cases)
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(testing::Message() << c.what << " q " << q);
            int w = 0, h = 0;
            const auto up = Card(c.cells, &w, &h, c.shift);
            const auto page = textlines::Turn(up, &w, &h, q);
            std::vector<uint8_t> ink(page.size());
            for (size_t i = 0; i < page.size(); ++i) ink[i] = page[i] < 128 ? 1 : 0;
            int32_t votes[360] = {};
            // The lines' direction: along the rows for q 0 and 2, down the columns for 1 and 3.
            AOLayoutVotes(ink.data(), w, h, 300, q % 2 == 0 ? 0 : 90, votes);
            const std::vector<int64_t> got = Quarters(votes);
            for (int k = 0; k < 4; ++k) {
                if (c.quarter < 0) EXPECT_LE(got[static_cast<size_t>(k)], c.votes) << k;
                else EXPECT_EQ(got[static_cast<size_t>(k)], k == (c.quarter + q) % 4 ? c.votes : 0) << k;
            }
        }
}

// A page of blobs gives no characters: however its lines are laid out, the
// engine leaves it undecided at every turn and depth.
TEST(LayoutCues, BlobsWithoutCharactersStayUndecided) {
    const std::vector<std::vector<int>> layouts[] = {{{20, 13, 17, 20, 11}, {}},
                                                     {{20, 13, 17, 20, 11}, {0, 7, 3, 0, 9}}};
    for (const auto &l : layouts)
        for (int q = 0; q < 4; ++q)
            for (int bpp : {1, 8, 24, 32}) {
                SCOPED_TRACE(testing::Message() << "q " << q << " bpp " << bpp);
                int w = 0, h = 0;
                const auto up = Card(l[0], &w, &h, l[1]);
                const auto page = textlines::Turn(up, &w, &h, q);
                EXPECT_EQ(Detect(page, w, h, bpp), -128);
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

}  // namespace
