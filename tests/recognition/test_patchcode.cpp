// Patch codes: scan columns, the two bar-family checks on run lists, the
// sheet creator's Kodak sheet with its bar positions and edge cases, and sheets of all sixteen
// types drawn and read back at four resolutions, 1-bit and gray, in all
// four turns.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "recognition/PCRPatchCodeLib.h"
#include "recognition/RCGLib.h"

namespace {

// Owns a copy of a drawn sheet. Rows are `stride` bytes apart, and `px` holds stride times height
// bytes.
struct Sheet {
    int width = 0, height = 0, bits = 8;
    int64_t stride = 0;
    std::vector<uint8_t> px;
};

// Both the message and the status must be 0 here, so this helper suits only sheets that are
// expected to succeed. The status starts at 7, so a creator that never writes it fails the check.
// Without a block the returned Sheet is empty, and Black must not be called on it.
Sheet Draw(int64_t status, int bits, int width, int height, int dpi, int64_t seq = 0) {
    Sheet s;
    uint8_t *dst = nullptr;
    int64_t bpl = 0, st = 7;
    const int32_t msg = pcrPatchCodeCreator(status, &dst, &bpl, bits, seq, width, height, dpi, dpi, &st);
    EXPECT_EQ(msg, 0);
    EXPECT_EQ(st, 0);
    if (dst == nullptr) return s;
    s.width = width, s.height = height, s.bits = bits, s.stride = bpl;
    s.px.assign(dst, dst + bpl * height);
    // The pixels were copied just above, so the creator's block can be released and the Sheet
    // stays valid.
    FreeMemory(dst);
    return s;
}

// In 1-bit rows the leftmost pixel is the highest bit and a 0 bit is black: x 10 is byte 1,
// shifted right by 5. At other depths only the first byte of the pixel is tested. Coordinates are
// not range-checked.
bool Black(const Sheet &s, int x, int y) {
    const uint8_t *r = s.px.data() + static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    if (s.bits == 1) return ((r[x >> 3] >> (7 - (x & 7))) & 1) == 0;
    return r[static_cast<size_t>(x) * static_cast<size_t>(s.bits / 8)] == 0;
}

// Inverse of Black for 1-bit and 8-bit sheets only, since the other branch writes a single byte at
// offset x. For x 10 the mask is 0x20, cleared for black and set for white; the other seven pixels
// of the byte are kept.
void SetBlack(Sheet &s, int x, int y, bool black) {
    uint8_t *r = s.px.data() + static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    if (s.bits == 1) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        r[x >> 3] = static_cast<uint8_t>(black ? r[x >> 3] & ~bit : r[x >> 3] | bit);
    } else {
        r[x] = black ? 0 : 255;
    }
}

// The sheet turned clockwise by 90 degrees `quarters` times.
Sheet Turn(const Sheet &s, int quarters) {
    Sheet t = s;
    for (int q = 0; q < quarters; ++q) {
        Sheet r;
        r.width = t.height, r.height = t.width, r.bits = t.bits;
        // One byte per pixel unless 1-bit, where the row is rounded up: a 750 pixel wide row takes
        // 94 bytes.
        r.stride = t.bits == 1 ? (r.width + 7) / 8 : r.width;
        r.px.assign(static_cast<size_t>(r.stride) * static_cast<size_t>(r.height), 0xFF);
        // Source (x, y) lands at (height - 1 - y, x), so the top-left corner moves to the top
        // right and the old height becomes the new width.
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) SetBlack(r, t.height - 1 - y, x, Black(t, x, y));
        t = r;
    }
    return t;
}

// Reads with sequence 0. The message must be 0, while the status is handed back for the caller to
// compare; the preset 7 shows up if the reader leaves it alone.
int64_t Read(const Sheet &s, int dpi) {
    int64_t status = 7;
    EXPECT_EQ(pcrPatchCodeReader(s.px.data(), s.bits, 0, s.width, s.height, s.stride, dpi, dpi, &status), 0);
    return status;
}

TEST(PatchCodeColumns, CountAndPlaces) {
    struct Case {
        int width, dpi, count;
        std::vector<int> xs;
    } cases[] = {
        {1700, 200, 16, {160, 240, 320, 400, 480, 560, 640, 720, 800, 880, 960, 1040, 1120, 1200, 1280, 1360}},
        {440, 200, 0, {}},
        {441, 200, 4, {160, 240, 320, 400}},
    };
    // The 440 and 441 pixel cases pin the threshold: one more pixel takes the count from none to
    // four. At 1700 the last column is 160 + 15 * 80 = 1360.
    for (const auto &c : cases) {
        int32_t m = 0, step = 0;
        const int32_t n = pcrColumnCount(c.width, c.dpi, &m, &step);
        // Has to stop the test on a mismatch, because the loop below indexes `xs` up to the
        // returned count.
        ASSERT_EQ(n, c.count) << c.width;
        for (int k = 0; k < n; ++k) EXPECT_EQ(pcrColumnX(k, m, step), c.xs[static_cast<size_t>(k)]) << c.width;
    }
}

// A run list: a light lead, four bars with their gaps, a light tail.
std::vector<int32_t> Runs(std::initializer_list<int32_t> bars) {
    // Positive entries are dark runs and negative ones light, in samples at 200 to the inch, so
    // 0.2 inch is 40. Entries after the tail stay 0.
    std::vector<int32_t> r(920, 0);
    size_t i = 0;
    r[i++] = -40;
    for (int32_t v : bars) r[i++] = v;
    r[i++] = -60;
    return r;
}

TEST(PatchCodeChecks, OwnAndKodakFamilies) {
    struct Case {
        const char *what;
        std::vector<int32_t> runs;
        int32_t own, kodak;
    } cases[] = {
        // Own family: 1/16-inch units, pairs of 3/16 inch (37.5 samples).
        {"own 0x0C", Runs({25, -13, 25, -13, 12, -25, 13}), 0x0C, 0},
        {"own 0x03", Runs({12, -25, 13, -25, 25, -12, 25}), 0x03, 0},
        {"own 0x07", Runs({13, -25, 25, -12, 25, -13, 25}), 0x07, 0},
        // Kodak family: 0.2-inch wide and 0.08-inch narrow bars, 0.08-inch gaps.
        {"Kodak 0x1C", Runs({40, -16, 40, -16, 16, -16, 16}), 0, 0x1C},
        {"Kodak 0x13", Runs({16, -16, 16, -16, 40, -16, 40}), 0, 0x13},
        {"Kodak pattern too long", Runs({47, -18, 47, -18, 19, -18, 19}), 0, 0},
        {"no light lead", {40, -16, 40, -16, 16, -16, 16, -40, 0, 0, 0, 0}, 0, 0},
    };
    // Each list goes through both checks, so a pattern of one family must also give 0 in the
    // other. The return value is 1 even when nothing matches; only the output tells. The overlong
    // Kodak list adds up to 186 samples against 160 for the accepted ones.
    for (const auto &c : cases) {
        int32_t own = -1, kodak = -1;
        ASSERT_EQ(pcrCheckPatchCode(&own, c.runs.data(), static_cast<int32_t>(c.runs.size()), 200, 10, 15, 6, 12), 1);
        ASSERT_EQ(pcrCheckKodakPatchCode(&kodak, c.runs.data(), static_cast<int32_t>(c.runs.size()), 160, 32, 48, 13,
                                         20, 10, 19, 13, 20),
                  1);
        EXPECT_EQ(own, c.own) << c.what;
        EXPECT_EQ(kodak, c.kodak) << c.what;
    }
    // The preset 5 proves that a null run list still clears the output. A null output is refused
    // with a different code, -10.
    int32_t t = 5;
    EXPECT_EQ(pcrCheckPatchCode(&t, nullptr, 920, 200, 10, 15, 6, 12), 2);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(pcrCheckKodakPatchCode(nullptr, cases[0].runs.data(), 920, 160, 32, 48, 13, 20, 10, 19, 13, 20), -10);
}

TEST(PatchCodeCreator, KodakSheetBarsAtTheirPositions) {
    // Type 0x1C on a 1700 x 2200 gray sheet at 200 dpi.
    const Sheet s = Draw(-1044, 8, 1700, 2200, 200);
    ASSERT_EQ(s.stride, 1700);
    // True only when the black run is exactly x0 to x1: the pixels on either side must be white.
    // It needs x0 of at least 1 and x1 below the last column.
    auto rowBlackRun = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (!Black(s, x, y)) return false;
        return !Black(s, x0 - 1, y) && !Black(s, x1 + 1, y);
    };
    for (auto [t, b] : {std::pair{136, 175}, {192, 231}, {248, 263}, {280, 295}})
        for (int y : {t, b, 2199 - t, 2199 - b}) EXPECT_TRUE(rowBlackRun(y, 136, 1563)) << "bar line " << y;
    // Lines directly beside a bar edge; 2064 is the first line below the lowest bar.
    for (int y : {135, 176, 191, 264, 296, 2063 + 1}) EXPECT_FALSE(Black(s, 800, y)) << "white line " << y;
    // The band: lines 328 to 1871, columns of the bars and their mirrors.
    for (int y : {328, 1000, 1871}) {
        // Left and right bars pair up to a sum of 1698, such as 136 with 1562, so the rightmost
        // band column is 1562 while the horizontal bars reach 1563.
        for (auto [a, b] : {std::pair{136, 175}, {192, 231}, {248, 263}, {280, 295}, {1523, 1562}, {1467, 1506},
                            {1435, 1450}, {1403, 1418}})
            EXPECT_TRUE(Black(s, a, y) && Black(s, b, y) && !Black(s, a - 1, y) && !Black(s, b + 1, y))
                << "band " << a << ".." << b << " at line " << y;
    }
    // Column 140 lies inside the outermost bar, so these two lines show that the band ends exactly
    // at 328 and 1871.
    EXPECT_FALSE(Black(s, 140, 327));
    EXPECT_FALSE(Black(s, 140, 1872));
    // The label: lines 32 to 71 from x 136; the word Patch starts 0.48 in after Kodak.
    int ink = 0, inkPatch = 0;
    // Covers every line above the first bar at 136, so stray ink outside the label fails as well.
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 1700; ++x)
            if (Black(s, x, y)) {
                EXPECT_TRUE(y >= 32 && y <= 71 && x >= 136) << x << "," << y;
                ++ink;
                if (x >= 136 + 96 && x < 136 + 96 + 112) ++inkPatch;
            }
    // Loose lower limits: they catch a missing label or second word without fixing the glyph
    // shapes.
    EXPECT_GT(ink, 200);
    EXPECT_GT(inkPatch, 50);
}

TEST(PatchCodeCreator, RefusalsAndFormats) {
    struct Case {
        const char *what;
        int64_t type, bits, seq, width, height, dpi;
        int32_t msg;
        int64_t status, bpl;
        bool block;
    } cases[] = {
        {"not a patch status", -1035, 8, 0, 1700, 2200, 200, ERR_BADVALUE, QS_ILLEGALDATA, 0, false},
        {"width 0", -1025, 8, 0, 0, 2200, 200, ERR_BADVALUE, QS_ILLEGALDATA, 0, false},
        {"16 bits", -1025, 16, 0, 1700, 2200, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, 0, false},
        {"40 dpi", -1025, 8, 0, 1700, 2200, 40, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, 1700, false},
        {"689 pixels at 200 dpi", -1025, 8, 0, 689, 2200, 200, 0, QS_NORESULT, 689, true},
        {"690 x 690 at 200 dpi", -1025, 8, 0, 690, 690, 200, 0, 0, 690, true},
        {"resolution 0 is 200", -1025, 8, 0, 690, 690, 0, 0, 0, 690, true},
        {"sequence 6", -1025, 8, 6, 1700, 2200, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, 0, false},
    };
    // The outputs are checked on refusals too: 40 dpi still reports a row length of 1700 but gives
    // no block, while 689 pixels gives a block and message 0 with QS_NORESULT. One pixel more
    // succeeds.
    for (const auto &c : cases) {
        uint8_t *dst = nullptr;
        int64_t bpl = -1, status = 7;
        EXPECT_EQ(pcrPatchCodeCreator(c.type, &dst, &bpl, c.bits, c.seq, c.width, c.height, c.dpi, c.dpi, &status),
                  c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(bpl, c.bpl) << c.what;
        EXPECT_EQ(dst != nullptr, c.block) << c.what;
        FreeMemory(dst);
    }
    uint8_t *dst = nullptr;
    int64_t bpl = 0;
    EXPECT_EQ(pcrPatchCodeCreator(-1025, &dst, &bpl, 8, 0, 690, 690, 200, 200, nullptr), ERR_BADVALUE);
    EXPECT_EQ(dst, nullptr);
}

TEST(PatchCodeCreator, OneBitRowsAndAlphaBytes) {
    // 1-bit, 1700 wide: 213 bytes a row; the last byte's leading four bits white.
    const Sheet one = Draw(-1030, 1, 1700, 2200, 200);
    ASSERT_EQ(one.stride, 213);
    // 1700 pixels fill 212 bytes and four bits, so the unused low four bits must be 0. The three
    // lines are clear of bars at the right edge.
    for (int y : {0, 100, 2199}) EXPECT_EQ(one.px[static_cast<size_t>(y) * 213 + 212], 0xF0) << y;
    // 32-bit: sequence 2 has alpha (byte 3) 0 everywhere, sequence 5 byte 0.
    for (auto [seq, alpha] : {std::pair{2, 3}, {5, 0}}) {
        const Sheet s = Draw(-1030, 32, 700, 700, 200, seq);
        bool allZero = true, bandDrawn = false;
        for (size_t i = 0; i < s.px.size(); i += 4) allZero = allZero && s.px[i + static_cast<size_t>(alpha)] == 0;
        const uint8_t *mid = s.px.data() + 350 * static_cast<size_t>(s.stride);
        for (int x = 0; x < 700; ++x) bandDrawn = bandDrawn || (mid[4 * x + (alpha == 3 ? 0 : 1)] == 0);
        EXPECT_TRUE(allZero) << "sequence " << seq;
        EXPECT_TRUE(bandDrawn) << "sequence " << seq;
    }
    // 24-bit sheets carry the band too.
    const Sheet rgb = Draw(-1030, 24, 700, 700, 200, 1);
    bool band = false;
    const uint8_t *mid = rgb.px.data() + 350 * static_cast<size_t>(rgb.stride);
    for (int x = 0; x < 700 * 3; ++x) band = band || mid[x] == 0;
    EXPECT_TRUE(band);
}

TEST(PatchCodeReader, ArgumentsAndPlainPages) {
    // One buffer serves all the cases. Read as 1-bit, 235 is 11101011, so two pixels in each eight
    // are black and that page is really fine stripes, which must still give status 0.
    std::vector<uint8_t> page(static_cast<size_t>(1700) * 2200, 235);
    struct Case {
        const char *what;
        const uint8_t *src;
        int64_t bits, seq, width, height, stride, dpi;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"null page", nullptr, 8, 0, 1700, 2200, 1700, 200, ERR_BADVALUE, QS_BADPOINTER},
        {"16 bits", page.data(), 16, 0, 850, 2200, 1700, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"sequence 6", page.data(), 8, 6, 1700, 2200, 1700, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED},
        {"stride a byte short", page.data(), 8, 0, 1700, 2200, 1699, 200, ERR_BADVALUE, QS_ILLEGALDATA},
        {"40 dpi", page.data(), 8, 0, 1700, 2200, 1700, 40, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"under an inch", page.data(), 8, 0, 150, 2200, 1700, 200, 0, QS_NORESULT},
        {"no scan column", page.data(), 8, 0, 440, 2200, 1700, 200, 0, QS_NORESULT},
        {"a plain page", page.data(), 8, 0, 1700, 2200, 1700, 200, 0, 0},
        {"a plain 1-bit page", page.data(), 1, 0, 1700, 2200, 213, 200, 0, 0},
    };
    for (const auto &c : cases) {
        int64_t status = 7;
        EXPECT_EQ(pcrPatchCodeReader(c.src, c.bits, c.seq, c.width, c.height, c.stride, c.dpi, c.dpi, &status), c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    EXPECT_EQ(pcrPatchCodeReader(page.data(), 8, 0, 1700, 2200, 1700, 200, 200, nullptr), ERR_BADVALUE);
}

TEST(PatchCodeReader, LowResolutionsNeverReadPastTheLastLine) {
    // At 100 dpi and below the last sample can fall on line `height`: the
    // page is cut to exactly its rows so the sanitizer sees any over-read.
    for (int dpi : {50, 75, 100, 120, 150}) {
        const Sheet s = Draw(-1044, 8, dpi * 7 / 2, dpi * 5, dpi);
        // Holds exactly stride times height bytes, so a read of line `height` falls outside the
        // allocation.
        std::vector<uint8_t> exact(s.px.begin(), s.px.end());
        int64_t status = 0;
        // Only the message is checked; the status read at these resolutions is left open.
        EXPECT_EQ(pcrPatchCodeReader(exact.data(), 8, 0, s.width, s.height, s.stride, dpi, dpi, &status), 0) << dpi;
    }
}

TEST(PatchCodeRoundTrip, AllTypesAllTurnsAtFourResolutions) {
    for (int dpi : {150, 200, 300, 600})
        for (int bits : {1, 8})
            for (const PcrTypeEntry &e : kPcrTypes) {
                // Sheets are 3.5 by 5 inches, 525 x 750 at 150 dpi. Each is drawn once and turned
                // from that original, and the status used to request it must come back from the
                // reader. Only 1 and 8 bits are possible here because of Turn.
                const Sheet sheet = Draw(e.status, bits, dpi * 7 / 2, dpi * 5, dpi);
                for (int q = 0; q < 4; ++q)
                    EXPECT_EQ(Read(Turn(sheet, q), dpi), e.status)
                        << dpi << " dpi, " << bits << " bits, type 0x" << std::hex << e.type << std::dec << ", "
                        << 90 * q << " degrees";
            }
}

}  // namespace
