// The page coder: the run-length words, the mode chosen at each step of a
// line, and bit-for-bit agreement with a plain pixel-at-a-time coder that
// follows the coding rules literally, on pages of every kind.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/QXBlock.h"
#include "g4_pages.h"

using namespace g4test;

namespace {

// ---- A plain reference coder, one pixel at a time --------------------------

// The run-length words as the standard prints them.
const std::array<const char *, 64> kWhiteTerm = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
// The index is the run length, as in the white table. Entry 0 is needed too: it closes a run that
// is a multiple of 64 and stands for an empty run in horizontal mode.
const std::array<const char *, 64> kBlackTerm = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
// Entry i stands for 64·(i + 1) pixels, from 64 at index 0 to 1728 at index 26.
const std::array<const char *, 27> kWhiteMakeup = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
const std::array<const char *, 27> kBlackMakeup = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
// One set for both colours, from 1792 pixels (64·28) at index 0 to 2560 (64·40) at index 12.
const std::array<const char *, 13> kExtended = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

// k = 27 takes the last word of the colour's own table, k = 28 the first shared one. k = 0 would
// index before the table, so RunBits must not pass it.
std::string Makeup(int colour, int k) {   // 64·k pixels, k = 1 to 40
    return k <= 27 ? (colour ? kBlackMakeup : kWhiteMakeup)[k - 1] : kExtended[k - 28];
}

// Make-up words come first and exactly one terminating word comes last, even when nothing is left
// over: 64 white pixels give 11011 and then 00110101, the word for 0.
std::string RunBits(int r, int colour) {
    const auto &term = colour ? kBlackTerm : kWhiteTerm;
    if (r < 64) return term[r];
    // 2623 is 2560 + 63, the longest run that one make-up word and a terminating word can cover.
    if (r <= 2623) return Makeup(colour, r / 64) + term[r % 64];
    // Longer runs start with repeated 2560 words. For r = 5184 that is two copies, then 81 % 40 =
    // 1 adds the word for 64, and the remainder 0 gives term[0].
    std::string s;
    for (int n = r / 2560; n > 0; --n) s += kExtended[12];
    // A run of 5120 gives k = 0 here: the two 2560 words cover it and no other make-up word may
    // follow.
    if (const int k = (r / 64) % 40; k >= 1) s += Makeup(colour, k);
    return s + term[r % 64];
}

// d is a1 - b1, positive when the edge lies right of the one above. Only -3 to 3 have a word, and
// the caller has to keep to that range because d + 3 is the array index.
const char *VerticalBits(int d) {
    static const char *v[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
    return v[d + 3];
}

// Codes a page of 0 (white) and 1 (black) values by the rules, scanning
// pixels for every changing element.
std::string ReferenceBits(const std::vector<int> &px, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        const int *cur = &px[static_cast<size_t>(y) * w];
        // Rows in px have no padding, so the row above starts exactly w values earlier. Null marks
        // the first row.
        const int *ref = y > 0 ? cur - w : nullptr;
        // Left of the line counts as white, so a black pixel 0 in the row above is a changing
        // element.
        auto refAt = [&](int q) { return q < 0 ? 0 : ref[q]; };
        // a0 starts on an imaginary white pixel before the line, which lets a1 and b1 be pixel 0.
        // col is the colour at a0; both searches below depend on it, so each mode must leave the
        // two in step.
        int a0 = -1, col = 0;
        while (a0 < w) {
            int a1 = a0 + 1 < 0 ? 0 : a0 + 1;
            while (a1 < w && cur[a1] == col) ++a1;
            int b1 = w, b2 = w;
            if (ref) {
                // b1 must lie right of a0, differ from col and begin a run; edges into col itself
                // are skipped. With B8 W8 above, a0 = 0 and col = 1, b1 is 8. If there is no such
                // edge it stays at w.
                b1 = a0 + 1 < 0 ? 0 : a0 + 1;
                while (b1 < w && !(ref[b1] != col && refAt(b1 - 1) != ref[b1])) ++b1;
                if (b1 < w) {
                    b2 = b1 + 1;
                    while (b2 < w && ref[b2] == ref[b1]) ++b2;
                }
            }
            // The test is strict: when b2 equals a1, the step goes on to vertical or horizontal
            // mode. Pass mode moves a0 below b2 but keeps col, since no edge of the current row
            // has been coded yet.
            if (ref && b2 < a1) {
                out += "0001";
                a0 = b2;
            } else if (ref ? std::abs(a1 - b1) <= 3 : a1 == b1) {
                // On the first line b1 is w and only a1 = w gets here, with the word for 0. An
                // edge one pixel before the end therefore takes horizontal mode there, while below
                // a white row it would be VL1.
                out += VerticalBits(a1 - b1);
                a0 = a1;
                col ^= 1;
            } else {
                // Horizontal mode codes two runs, so it ends in the colour it began with and col
                // stays. If a1 is already w, the second run is empty but still written: W16 below
                // W12 B4 gives W16 B0.
                int a2 = w;
                if (a1 < w) {
                    a2 = a1 + 1;
                    while (a2 < w && cur[a2] == cur[a1]) ++a2;
                }
                // The imaginary pixel at -1 is not part of the first run, so that run is counted
                // from 0. A first line of B15 W1 starts with W0 B15.
                out += "001" + RunBits(a1 - (a0 < 0 ? 0 : a0), col) + RunBits(a2 - a1, col ^ 1);
                a0 = a2;
            }
        }
    }
    return out + kEofb;
}

// Reads the page through IsBlack, so the stride and any spare bits never reach the reference
// coder.
std::string ReferenceBits(const Page &p) {
    std::vector<int> px(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) px[static_cast<size_t>(y) * p.width + x] = IsBlack(p, x, y) ? 1 : 0;
    return ReferenceBits(px, p.width, p.height);
}

// Tokens such as "P", "VR1", "H", "W12", "B0" as bits.
std::string TokenBits(const std::string &tokens) {
    // The last branch takes whatever is left as a run, a colour letter and a length. VR and VL
    // carry a single digit, and VL negates it: VL3 becomes VerticalBits(-3).
    std::istringstream in(tokens);
    std::string t, out;
    while (in >> t) {
        if (t == "P") out += "0001";
        else if (t == "H") out += "001";
        else if (t == "V0") out += "1";
        else if (t.rfind("VR", 0) == 0) out += VerticalBits(t[2] - '0');
        else if (t.rfind("VL", 0) == 0) out += VerticalBits('0' - t[2]);
        else out += RunBits(std::stoi(t.substr(1)), t[0] == 'B');
    }
    return out;
}

}  // namespace

// Each run is coded on a one-row page: a white run r as W r, B 1 (H, the run,
// the black word 010); a black run r as W 1, B r (H, the white word 000111,
// the run). The expected words are written out as the standard prints them.
TEST(G4Coder, RunLengthWords) {
    struct Case {
        bool black;
        int run;
        const char *words;
    };
    // The lengths sit on both sides of the points where the split into words changes, such as 2559
    // and 2560 or 2623 and 2624. The last, 7743 = 3·2560 + 63, goes straight from the 2560 words
    // to the terminating word.
    const Case cases[] = {
        {false, 0, "00110101"},
        {false, 63, "00110100"},
        {false, 64, "11011 00110101"},
        {true, 64, "0000001111 0000110111"},
        {false, 1728, "010011011 00110101"},
        {true, 1792, "00000001000 0000110111"},
        {false, 2559, "000000011110 00110100"},
        {false, 2560, "000000011111 00110101"},
        {true, 2560, "000000011111 0000110111"},
        {false, 2623, "000000011111 00110100"},
        {false, 2624, "000000011111 11011 00110101"},
        {true, 2624, "000000011111 0000001111 0000110111"},
        {false, 5119, "000000011111 000000011110 00110100"},
        {false, 5120, "000000011111 000000011111 00110101"},
        {true, 5120, "000000011111 000000011111 0000110111"},
        {false, 5184, "000000011111 000000011111 11011 00110101"},
        {true, 7743, "000000011111 000000011111 000000011111 000001100111"},
    };
    for (const auto &c : cases) {
        std::string words;
        for (const char *p = c.words; *p; ++p)
            if (*p != ' ') words += *p;
        // With no row above, an edge inside the line can only be coded in horizontal mode, so the
        // whole row is one H with its two runs.
        const Page page = c.black ? RunsPage({"W1 B" + std::to_string(c.run)})
                                  : RunsPage({"W" + std::to_string(c.run) + " B1"});
        const std::string expected = c.black ? "001" "000111" + words : "001" + words + "010";
        EXPECT_EQ(CodeBits(page), expected + kEofb) << (c.black ? "black " : "white ") << c.run;
    }
}

// The mode sequence of one line, first lines against the imaginary white
// line and later lines (w = 16) against the line given above them.
TEST(G4Coder, ModesOfALine) {
    struct Case {
        const char *name;
        const char *above;   // "" for a first line
        const char *line;
        const char *modes;
    };
    // An example of a trace, "pass, then horizontal": a1 = 12, b1 = 4 and b2 = 8, so P moves a0 to
    // 8. No further edge above gives b1 = 16, four away from a1, which is too far for a vertical
    // mode, so H codes W4 B4.
    const Case cases[] = {
        {"first line W15 B1 takes H, not VL1", "", "W15 B1", "H W15 B1"},
        {"first line B15 W1", "", "B15 W1", "H W0 B15 V0"},
        {"first line W14 B1 W1", "", "W14 B1 W1", "H W14 B1 V0"},
        {"first line of one white pixel", "", "W1", "V0"},
        {"first line of one black pixel", "", "B1", "H W0 B1"},
        {"same edges as above", "W2 B13 W1", "W2 B13 W1", "V0 V0 V0"},
        {"pass, then horizontal", "W4 B4 W8", "W12 B4", "P H W4 B4"},
        {"b2 equal to a1 is no pass", "W6 B1 W9", "W7 B9", "VR1 V0"},
        {"a1 three right of b1", "W5 B11", "W8 B8", "VR3 V0"},
        {"a1 four right of b1", "W5 B11", "W9 B7", "H W9 B7"},
        {"the first run takes the colour of a0", "B8 W8", "B2 W10 B4", "V0 H B2 W10 V0"},
        {"horizontal ending at w codes a second run of 0", "W12 B4", "W16", "H W16 B0"},
        {"a1 at w one right of b1", "W15 B1", "W16", "VR1"},
        {"pass over a black run from pixel 0", "B15 W1", "W16", "P V0"},
        {"VL3", "W8 B8", "W5 B11", "VL3 V0"},
        {"VL2", "W8 B4 W4", "W6 B6 W4", "VL2 V0 V0"},
        {"VL1, then horizontal", "W8 B8", "W7 B2 W7", "VL1 H B2 W7"},
        {"VR2", "W8 B8", "W10 B6", "VR2 V0"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> rows;
        std::string prefix;
        if (c.above[0] != '\0') {
            rows.push_back(c.above);
            // The row above is coded alone as a page of its own. A row's code does not depend on
            // the rows below it, so without the end code these bits must open the two-row page as
            // well.
            prefix = CodeBits(RunsPage(rows));
            prefix.resize(prefix.size() - 24);   // without EOFB
        }
        rows.push_back(c.line);
        EXPECT_EQ(CodeBits(RunsPage(rows)), prefix + TokenBits(c.modes) + kEofb) << c.name;
    }
}

TEST(G4Coder, EmptyAndWhitePages) {
    EXPECT_EQ(CodeBits(WhitePage(16, 3)), std::string("111") + kEofb);   // 27 bits
    QXBlock code;
    // With no rows or no columns, just the 24 bits of the end code are expected. The source is
    // null, so the coder must not read a pixel here.
    EXPECT_EQ(G4CodePage(nullptr, 16, 0, 2, code), 24u);
    EXPECT_EQ(G4CodePage(nullptr, 0, 5, 2, code), 24u);
}

// The word-at-a-time coder against the pixel-at-a-time rules.
TEST(G4Coder, AgreesWithThePlainCoder) {
    struct Case {
        std::string name;
        Page page;
    };
    std::vector<Case> cases = {
        {"noise 50%", NoisePage(203, 37, 1)},
        {"sparse noise", NoisePage(130, 40, 2, 4)},
        {"dense noise", NoisePage(130, 40, 3, 96)},
        {"checkerboard of pixels", Checkerboard(67, 12, 1)},
        {"checkerboard of 3-pixel cells", Checkerboard(64, 18, 3)},
        {"text", TextPage(640, 300, 4)},
        {"all black", [] { Page p = WhitePage(77, 5); FillBlack(p, 0, 0, 76, 4); return p; }()},
    };
    // Edges that drift by up to 5 pixels from row to row: every vertical
    // offset, pass modes and horizontal modes where they jump further.
    {
        Page p = WhitePage(300, 120);
        std::mt19937 rng(5);
        std::vector<int> edges;
        for (int x = 3; x < 300; x += 6 + static_cast<int>(rng() % 20)) edges.push_back(x);
        for (int y = 0; y < p.height; ++y) {
            // Each edge walks on from its place in the row before, by -5 to 5 pixels, and is held
            // inside the page.
            for (auto &e : edges) e = std::clamp(e + static_cast<int>(rng() % 11) - 5, 0, 299);
            // Edges can cross as they walk, and the loop below only moves k forward, so it needs
            // them in order. Sorting a copy leaves each edge in its own slot.
            std::vector<int> sorted = edges;
            std::sort(sorted.begin(), sorted.end());
            bool black = false;
            size_t k = 0;
            for (int x = 0; x < p.width; ++x) {
                // Edges that share an x must all be consumed there: two of them flip the colour
                // twice and cancel out. A single test would leave k stuck on the second one.
                while (k < sorted.size() && sorted[k] == x) { black = !black; ++k; }
                SetBlack(p, x, y, black);
            }
        }
        cases.push_back({"drifting edges", p});
    }
    // Runs around the 64, 2560 and 2624 limits, in both colours.
    {
        std::vector<std::string> rows;
        // Every row has to add up to 7800, because RunsPage takes the page width from the last
        // row.
        for (int r : {63, 64, 2559, 2560, 2623, 2624, 5119, 5120, 5184}) {
            rows.push_back("W" + std::to_string(r) + " B" + std::to_string(7800 - r));
            rows.push_back("B" + std::to_string(r) + " W" + std::to_string(7800 - r));
        }
        rows.push_back("W7800");
        // Below the white row this is W0 and then a black run of 7800: three 2560 words, 121 % 40
        // = 1 for the word for 64, and 56 as the remainder.
        rows.push_back("B7800");
        cases.push_back({"long runs", RunsPage(rows)});
    }
    // Small pages of every width up to 70, rows a byte or a word wide included.
    for (int w = 1; w <= 70; ++w) cases.push_back({"noise width " + std::to_string(w), NoisePage(w, 4, 100 + w, 30)});

    for (const auto &c : cases) EXPECT_EQ(CodeBits(c.page), ReferenceBits(c.page)) << c.name;
}

// Bits past the width in a row's last byte, and bytes past the row in a
// longer stride, are not part of the page.
TEST(G4Coder, IgnoresBitsPastTheWidth) {
    const Page page = NoisePage(29, 9, 7);
    Page padded = WhitePage(29, 9, 7);
    std::mt19937 rng(8);
    // The noise goes in first, over the whole buffer. The loop then sets all 29 pixels of each
    // row, white ones too, which leaves 3 random bits and 3 random bytes at the end of every
    // 7-byte row.
    for (auto &b : padded.data) b = static_cast<uint8_t>(rng());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 29; ++x) SetBlack(padded, x, y, IsBlack(page, x, y));
    EXPECT_EQ(CodeBits(padded), CodeBits(page));
}
