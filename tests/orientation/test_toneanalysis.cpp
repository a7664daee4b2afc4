// Tone analysis of gray pages: block tone tests, the few-peaks test, the
// decision on whole pages, level growing, flat blocks, histogram ranges and
// the dump names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "toolkit/toolkit.h"

namespace {

// The keyed calls in these tests all pass this value, and ScopeGuard frees by the same one, so the
// two must stay in step.
constexpr uint64_t kKey = 0x5a5a01;

// The tests never free an output buffer one by one. This destructor releases the scope under the
// key, also when a failed ASSERT leaves the test early, so it has to be declared in each test that
// makes keyed calls, and the buffers must not be read after it has run.
struct ScopeGuard {
    ~ScopeGuard() { KTFreeScope(KT_SLOT_RESOLUTION, kKey); }
};

// A 6 x 6 block filled from (level, count) pairs in order.
std::vector<uint8_t> Block(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<uint8_t> b;
    for (auto [level, count] : parts) b.insert(b.end(), static_cast<size_t>(count), static_cast<uint8_t>(level));
    // Pads a short list with white and would cut a long one, so the block always has 36 pixels.
    // For example, three tones of 8 pixels make 24, and the other 12 become 255.
    b.resize(36, 255);
    return b;
}

TEST(ToneAnalysis, BlockToneTest) {
    struct Case {
        const char *what;
        std::vector<uint8_t> block;
        // The expected answers of ARBlockToneTest and ARBlockToneTestNoWhite for the same block;
        // they differ only in the case with white padding.
        int32_t plain, noWhite;
    } cases[] = {
        {"one strong bin and six medium ones", Block({{0, 12}, {40, 4}, {80, 4}, {120, 4}, {160, 4}, {200, 4}, {240, 4}}), 1, 1},
        {"nine bins of four, none strong", Block({{0, 4}, {24, 4}, {48, 4}, {72, 4}, {96, 4}, {120, 4}, {144, 4}, {168, 4}, {192, 4}}), 0, 0},
        {"two compact tones of two levels each", Block({{0, 9}, {8, 9}, {192, 9}, {200, 9}}), 0, 0},
        {"four spread tones", Block({{0, 9}, {64, 9}, {128, 9}, {200, 9}}), 1, 1},
        {"two tones of 18 pixels", Block({{0, 18}, {200, 18}}), 0, 0},
        // Pixels of 255 are one strong bin for the plain test only.
        {"three tones on white", Block({{0, 8}, {8, 8}, {64, 8}}), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ARBlockToneTest(c.block.data(), 6, 6), c.plain);
        EXPECT_EQ(ARBlockToneTestNoWhite(c.block.data(), 6, 6), c.noWhite);
    }
    // Leftover columns and lines are not visited.
    std::vector<uint8_t> wide(11 * 5, 255);
    // This block answers 1 at 6 x 6 in the table above, so the 0 for a width of -6 below comes
    // from the size and not from the tones. Bad input gives 0 here, not an error code.
    const auto spread = Block({{0, 9}, {64, 9}, {128, 9}, {200, 9}});
    EXPECT_EQ(ARBlockToneTest(wide.data(), 11, 5), 0);
    EXPECT_EQ(ARBlockToneTest(nullptr, 6, 6), 0);
    EXPECT_EQ(ARBlockToneTest(spread.data(), -6, 6), 0);
}

TEST(ToneAnalysis, FewPeaksTest) {
    // Puts a count of 5, above the floor of 3, on every eighth level from lo to hi. Both ends are
    // multiples of 8 in the cases, because the levels between do not count: {0, 40} fills 0, 8,
    // 16, 24, 32 and 40.
    auto hist = [](std::initializer_list<std::pair<int, int>> ranges) {
        std::vector<int32_t> h(256, 0);
        for (auto [lo, hi] : ranges)
            for (int v = lo; v <= hi; v += 8) h[static_cast<size_t>(v)] = 5;
        return h;
    };
    struct Case {
        const char *what;
        // Two peaks with spans of 40 pass while one span of 48 fails, and three peaks pass while
        // four fail, so the cases sit on both sides of each limit.
        std::vector<int32_t> h;
        int32_t expected;
    } cases[] = {
        {"empty", hist({}), 1},
        {"0-40 and 200-240", hist({{0, 40}, {200, 240}}), 1},
        {"span of 48", hist({{0, 48}}), 0},
        {"single gap bridged into a span of 48", hist({{0, 16}, {32, 48}}), 0},
        {"three narrow peaks", hist({{0, 8}, {80, 88}, {160, 168}}), 1},
        {"four peaks", hist({{0, 0}, {40, 40}, {80, 80}, {120, 120}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ARFewPeaksTest(c.h.data()), c.expected);
    }
    // Counts below 3 are absent; levels between the multiples of 8 do not count.
    std::vector<int32_t> h(256, 0);
    // All 32 multiples of 8 get a count just under the floor, and the levels one above them get
    // 100. If either were counted, the histogram would be one wide span; instead it answers 1 like
    // the empty one.
    for (int v = 0; v <= 248; v += 8) h[static_cast<size_t>(v)] = 2;
    for (int v = 1; v < 256; v += 8) h[static_cast<size_t>(v)] = 100;
    EXPECT_EQ(ARFewPeaksTest(h.data()), 1);
}

std::vector<int32_t> Histogram(const std::vector<uint8_t> &img) {
    // With 256 bins any byte value is a valid index, so no range check is needed.
    std::vector<int32_t> h(256, 0);
    for (uint8_t v : img) ++h[v];
    return h;
}

TEST(ToneAnalysis, DetectToneContent) {
    const int32_t w = 48, h = 48;
    // White page with a black bar: two compact tones.
    std::vector<uint8_t> text(w * h, 248);
    for (int y = 10; y < 20; ++y) memset(&text[static_cast<size_t>(y * w + 5)], 0, 30);
    // A gray ramp across the page: tone-rich.
    std::vector<uint8_t> ramp(w * h);
    // The mask keeps each level a multiple of 8. The last column gives 47 * 5 = 235, masked to
    // 232, so the ramp never wraps round a byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 5) & 0xF8);
    // Mostly a flat gray level 128 with black marks: the dilation whitens the gray.
    std::vector<uint8_t> flat(w * h, 128);
    for (int y = 20; y < 30; ++y) memset(&flat[static_cast<size_t>(y * w + 10)], 0, 20);
    struct Case {
        const char *what;
        const std::vector<uint8_t> &img;
        int32_t expected;
    } cases[] = {{"text", text, 0}, {"ramp", ramp, 1}, {"flat gray with marks", flat, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The histogram is passed in beside the pixels, so it has to be taken from the same image.
        const auto hist = Histogram(c.img);
        EXPECT_EQ(ARDetectToneContent(c.img.data(), w, h, hist.data()), c.expected);
    }
    const auto hist = Histogram(ramp);
    // A null image or a negative width is an error, while the 0 x 0 page further down is accepted.
    EXPECT_EQ(ARDetectToneContent(nullptr, w, h, hist.data()), KT_PARAERROR);
    EXPECT_EQ(ARDetectToneContent(ramp.data(), -1, h, hist.data()), KT_PARAERROR);
    // The empty page has no region: the zero record's one pixel is read.
    EXPECT_EQ(ARDetectToneContent(ramp.data(), 0, 0, hist.data()), 0);
}

TEST(ToneAnalysis, RegionToneTest) {
    const int32_t w = 40, h = 20;
    std::vector<uint8_t> img(w * h, 255);
    // Left region compact (two levels), right region a spread of tones.
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x) img[static_cast<size_t>(y * w + x)] = x < 7 ? 0 : 8;
    // The return value is only the status; the verdict comes through the pointer. Starting at -1
    // shows that the 0 was really written.
    int32_t answer = -1;
    ASSERT_EQ(ARRegionToneTest(img.data(), w, h, &answer), 0);
    EXPECT_EQ(answer, 0);
    // Columns 12 to 19 stay white and keep the two regions apart. The levels run from 0 in steps
    // of 14 to 17 * 14 = 238. The compact left region is still there, so a single tone-rich region
    // is enough to turn the answer to 1.
    for (int y = 2; y < 12; ++y)
        for (int x = 20; x < 38; ++x) img[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x - 20) * 14);
    ASSERT_EQ(ARRegionToneTest(img.data(), w, h, &answer), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(ARRegionToneTest(img.data(), w, h, nullptr), KT_PARAERROR);
}

TEST(ToneAnalysis, GrowLevels) {
    ScopeGuard guard;
    const int32_t w = 8, h = 3;
    // Line 1: 100 then a chain 110, 112, 114 ... each within 16 of 100.
    std::vector<uint8_t> img(w * h, 0);
    const uint8_t mid[8] = {0, 100, 110, 112, 114, 200, 90, 0};
    memcpy(&img[8], mid, 8);
    uint8_t *out = nullptr;
    ASSERT_EQ(ARGrowLevels(img.data(), w, h, &out, 1, 100, 0, kKey), 0);
    // 114 does not touch the 100 and is reached through 110 and 112. The 90 is also within 16 of
    // 100, but the 200 stands between it and the chain, so it keeps its value.
    const uint8_t grown[8] = {0, 100, 100, 100, 100, 200, 90, 0};
    EXPECT_EQ(0, memcmp(out + 8, grown, 8));
    EXPECT_EQ(0, memcmp(out, img.data(), 8));   // the rim stays
    // Mode 2: a pixel too far from level 1 grows into level 2.
    uint8_t *out2 = nullptr;
    // 95 is 15 away from 80 and joins it. 190 and 185 are 10 and 15 away from 200 and join that
    // level instead.
    const uint8_t mid2[8] = {0, 80, 95, 200, 190, 185, 0, 0};
    memcpy(&img[8], mid2, 8);
    ASSERT_EQ(ARGrowLevels(img.data(), w, h, &out2, 2, 80, 200, kKey), 0);
    const uint8_t grown2[8] = {0, 80, 80, 200, 200, 200, 0, 0};
    EXPECT_EQ(0, memcmp(out2 + 8, grown2, 8));
    // Nothing near the levels: an unchanged copy; mode 0 does nothing at all.
    uint8_t *out3 = nullptr;
    ASSERT_EQ(ARGrowLevels(img.data(), w, h, &out3, 1, 40, 0, kKey), 0);
    EXPECT_EQ(0, memcmp(out3, img.data(), img.size()));
    // KT_NOACTION comes without a buffer: the pointer stays null, so a caller must check the
    // result before reading the output.
    uint8_t *none = nullptr;
    EXPECT_EQ(ARGrowLevels(img.data(), w, h, &none, 0, 40, 0, kKey), KT_NOACTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ARGrowLevels(img.data(), w, h, nullptr, 1, 40, 0, kKey), KT_PARAERROR);
}

TEST(ToneAnalysis, PixelOperations) {
    ScopeGuard guard;
    const int32_t w = 4, h = 1;
    const uint8_t a[4] = {0, 1, 0, 0}, b[4] = {0, 0, 2, 0}, c[4] = {0, 0, 0, 3};
    uint8_t *merged = nullptr;
    // Any nonzero byte counts as set here: 1, 2 and 3 from the three masks all come out as 255.
    ASSERT_EQ(ARMergeMasks3(a, b, c, &merged, w, h, kKey), 0);
    EXPECT_EQ(std::vector<uint8_t>(merged, merged + 4), (std::vector<uint8_t>{0, 255, 255, 255}));
    const uint8_t src[4] = {10, 20, 30, 40}, mask[4] = {255, 0, 255, 1};
    uint8_t *under = nullptr;
    // Unlike the merge above, only a mask value of 255 keeps the pixel. The mask of 1 over the 40
    // gives white, just as 0 does.
    ASSERT_EQ(ARCopyUnderMask(src, mask, &under, w, h, kKey), 0);
    EXPECT_EQ(std::vector<uint8_t>(under, under + 4), (std::vector<uint8_t>{10, 255, 30, 255}));
    uint8_t q[4] = {0, 0, 0, 0};
    // The call takes the address of a pointer. As the pointer already leads to q, the results are
    // written into that buffer and can be read from it.
    uint8_t *qp = q;
    const uint8_t raw[4] = {0xFF, 0x87, 0x10, 0x0F};
    // Clears the lowest 3 bits, so 0x87 becomes 0x80 and 0x0F becomes 0x08. A count of 8 clears
    // the whole byte, and 0 leaves a plain copy.
    ASSERT_EQ(ARQuantize(raw, w, h, &qp, 3, kKey), 0);
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{0xF8, 0x80, 0x10, 0x08}));
    ASSERT_EQ(ARQuantize(raw, w, h, &qp, 8, kKey), 0);
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_EQ(ARQuantize(raw, w, h, &qp, 0, kKey), 0);
    EXPECT_EQ(0, memcmp(q, raw, 4));
    EXPECT_EQ(ARQuantize(raw, w, h, nullptr, 3, kKey), KT_PARAERROR);
    // Both buffers change. y is inverted, then x gets the sum held at 255: 200 with 255 - 100 =
    // 155 would make 355 and ends as 255.
    uint8_t x[4] = {100, 200, 0, 255}, y[4] = {255, 100, 0, 255};
    ARAddInverted(x, y, w, h);
    EXPECT_EQ(std::vector<uint8_t>(x, x + 4), (std::vector<uint8_t>{100, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(y, y + 4), (std::vector<uint8_t>{0, 155, 255, 0}));
    uint8_t r[4] = {5, 6, 5, 7};
    EXPECT_EQ(ARReplaceValue(r, 4, 2, 5, 9), KT_PARAERROR);
    ASSERT_EQ(ARReplaceValue(r, 4, 1, 5, 9), 0);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 4), (std::vector<uint8_t>{9, 6, 9, 7}));
}

TEST(ToneAnalysis, FlatBlocksAndNeighbourhoods) {
    ScopeGuard guard;
    // 12 x 12: only the top-left 8 x 8 block is visited.
    std::vector<uint8_t> img(144, 100);
    // Left without a start value on purpose of the check: the exact count of 64 below holds only
    // if the call clears the histogram itself.
    int32_t hist[256];
    EXPECT_EQ(ARRemoveFlatBlocks(img.data(), 12, 12, hist, 255), KT_PARAERROR);
    ASSERT_EQ(ARRemoveFlatBlocks(img.data(), 12, 12, hist, 256), 0);
    // The histogram counts the pixels that were removed, not those that remain: 64 for the one
    // visited block.
    EXPECT_EQ(hist[100], 64);
    int whites = 0;
    for (uint8_t v : img) whites += v == 255;
    EXPECT_EQ(whites, 64);
    EXPECT_EQ(img[8], 100);
    // A block spanning more than 32 levels stays.
    std::vector<uint8_t> wide(64, 10);
    // 43 - 10 = 33, one more than the allowed spread. The block keeps its pixels and adds nothing
    // to the histogram.
    wide[5] = 43;
    ASSERT_EQ(ARRemoveFlatBlocks(wide.data(), 8, 8, hist, 256), 0);
    EXPECT_EQ(hist[10], 0);
    EXPECT_EQ(wide[0], 10);

    // Uniform and edge pixels of a 5 x 5 image with a dark centre pixel.
    std::vector<uint8_t> u(25, 50);
    u[12] = 10;
    int32_t uh[256] = {}, eh[256] = {};
    uint8_t *uniform = nullptr, *edges = nullptr;
    ASSERT_EQ(ARKeepUniformPixels(u.data(), 5, 5, &uniform, uh, kKey), 0);
    ASSERT_EQ(ARKeepEdgePixels(u.data(), 5, 5, &edges, eh, kKey), 0);
    EXPECT_EQ(uh[50], 0);   // every interior pixel touches the centre
    EXPECT_EQ(uniform[12], 255);
    EXPECT_EQ(eh[50], 8);
    EXPECT_EQ(eh[10], 1);
    EXPECT_EQ(edges[0], 255);
    EXPECT_EQ(edges[6], 50);
    std::vector<uint8_t> near(25, 50);
    int32_t nh[256] = {};
    std::vector<uint8_t> ref(25, 52);
    // With a tolerance of 2, 50 against 52 is still near and turns white, while 50 against 60
    // stays and is counted. The rim takes part here, as indexes 3 and 4 lie in the top line.
    ref[3] = 60;
    ASSERT_EQ(ARRemoveNearReference(near.data(), 5, 5, ref.data(), 2, nh), 0);
    EXPECT_EQ(nh[50], 1);
    EXPECT_EQ(near[3], 50);
    EXPECT_EQ(near[4], 255);

    // Dominant levels per 8 x 8 block: ties after bin 1 go to the later bin.
    std::vector<uint8_t> d(16 * 8, 0);
    // The left block gets 32 pixels each of 8 and 200, an exact tie, which goes to 200. The right
    // block stays all 0.
    for (int i = 0; i < 64; ++i) d[static_cast<size_t>((i / 8) * 16 + i % 8)] = i < 32 ? 8 : 200;
    uint8_t *levels = nullptr;
    int32_t across = 0, down = 0;
    ASSERT_EQ(ARBlockDominantLevels(d.data(), 16, 8, &levels, &across, &down, kKey), 0);
    EXPECT_EQ(across, 2);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(levels[0], 200);
    EXPECT_EQ(levels[1], 0);
}

TEST(ToneAnalysis, HistogramRanges) {
    int32_t counts[8] = {1, 5, 9, 0, 7, 2, 0, 1};
    int32_t total = 0, first = -1, last = -1;
    // A total of 0 going in makes the call sum the counts itself. Step t adds the number of bins
    // whose count is at least t, and the range runs from the first to the last bin that still
    // reaches the t where the target is met.
    ASSERT_EQ(ARHistogramClipRange(&total, counts, 8, &first, &last, 50), 0);
    EXPECT_EQ(total, 25);
    // Target 12: levels 0 (8 bins), 1 (6 bins) reach 14 at t = 1.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 7);
    total = 0;
    ASSERT_EQ(ARHistogramClipRange(&total, counts, 8, &first, &last, 0), 0);
    // Target 25: 8 + 6 + 4 + 3 + 3 + 3 = 27 at t = 5.
    EXPECT_EQ(first, 1);
    // At t = 5 only the counts 5, 9 and 7 remain, in bins 1, 2 and 4.
    EXPECT_EQ(last, 4);

    int32_t lo = -1, hi = -1;
    total = 0;
    // Bin 2 alone holds 9 of the 25 counts, or 36 percent. With 30 nothing is widened, yet lo and
    // hi still receive the starting range; with 40 the range grows by one bin on each side at a
    // time.
    EXPECT_EQ(ARHistogramWidenRange(&total, counts, 8, 2, 2, &lo, &hi, 30), KT_NOACTION);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
    ASSERT_EQ(ARHistogramWidenRange(&total, counts, 8, 2, 2, &lo, &hi, 40), 0);
    // Target 15: 9, then bins 1 and 3 (14), then 0 and 4 (22).
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    // A total larger than the counts ends at the two ends.
    total = 1000;
    ASSERT_EQ(ARHistogramWidenRange(&total, counts, 8, 3, 3, &lo, &hi, 50), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 7);
}

TEST(ToneAnalysis, BandsAndDominantLevels) {
    std::vector<int32_t> c(256, 0);
    c[64] = 40;
    c[96] = 30;
    uint8_t a = 1, b = 1;
    uint32_t found = 9;
    ASSERT_EQ(ARFindTwoBands(c.data(), 100, &a, &b, &found), 0);
    EXPECT_EQ(found, 1u);
    // The results do not go by falling count: 96 with 30 lands in a, and 64 with 40 in b.
    EXPECT_EQ(a, 96);
    EXPECT_EQ(b, 64);
    // A third band of equal weight spoils the pair. found is written as 0, but the level outputs
    // are left alone, so a keeps its 1.
    c[160] = 30;
    a = b = 1;
    ASSERT_EQ(ARFindTwoBands(c.data(), 100, &a, &b, &found), 0);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(a, 1);

    std::vector<int32_t> d(256, 0);
    d[16] = 1000;
    d[32] = 900;   // within 24 of 16: not S
    // 48 is 32 away from 16, and 1000 is below 20 x 60 = 1200, so it becomes the second level
    // although 32 has far more pixels.
    d[48] = 60;
    uint8_t n = 0;
    uint16_t l1 = 0, l2 = 0;
    ASSERT_EQ(ARDominantLevels(d.data(), &n, &l1, &l2), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(l1, 16);
    EXPECT_EQ(l2, 48);
    d[48] = 50;   // 1000 is not below 20 x 50
    ASSERT_EQ(ARDominantLevels(d.data(), &n, &l1, &l2), 0);
    EXPECT_EQ(n, 1);

    int32_t strong = 0, present = 0;
    // The counts are now 1000, 900 and 50, all above 20. Levels 16 and 32 both count here, since
    // closeness plays no part.
    ASSERT_EQ(ARCountStrongLevels(d.data(), 20000, &strong, &present), 0);
    EXPECT_EQ(strong, 3);   // threshold max(10, 20) = 20
    EXPECT_EQ(present, 3);
}

TEST(ToneAnalysis, ShearProfiles) {
    ScopeGuard guard;
    const int32_t bpl = 6;
    std::vector<uint8_t> img(bpl * 5, 0);
    img[1 * bpl + 2] = 255;
    img[2 * bpl + 2] = 255;
    img[2 * bpl + 3] = 255;
    uint16_t *cols = nullptr, *lines = nullptr;
    uint8_t *shear = nullptr;
    // Each refused call differs from the accepted one in a single argument: 5 instead of 6 after
    // cols, then 4 instead of 1 for the start of the area.
    EXPECT_EQ(ARShearProfiles(img.data(), bpl, 1, 1, 3, 3, &cols, 5, &lines, 6, &shear, kKey), KT_PARAERROR);
    EXPECT_EQ(ARShearProfiles(img.data(), bpl, 4, 1, 3, 3, &cols, 6, &lines, 6, &shear, kKey), KT_PARAERROR);
    ASSERT_EQ(ARShearProfiles(img.data(), bpl, 1, 1, 3, 3, &cols, 6, &lines, 6, &shear, kKey), 0);
    EXPECT_EQ(cols[0], 0);
    EXPECT_EQ(cols[1], 2);
    EXPECT_EQ(cols[2], 1);
    EXPECT_EQ(lines[0], 1);
    EXPECT_EQ(lines[1], 2);
    // Step 16: every line at offset i / 16 = 0 of its row, rows 6 bytes apart.
    EXPECT_EQ(shear[1], 255);
    EXPECT_EQ(shear[6 + 1], 255);
    EXPECT_EQ(shear[6 + 2], 255);
    EXPECT_EQ(shear[12], 0);
}

TEST(ToneAnalysis, DumpNamesRunOn) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's directory, so the count of
    // two files holds.
    const fs::path dir = fs::temp_directory_path() / ("qx_ardump_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A copy of its own, because the next call changes the path. It is put back before the first
    // ASSERT, so an early return cannot leave later tests with the temporary path.
    const std::string saved = DebugPath;
    SetDebugPath((dir.string() + "/").c_str());
    const uint8_t px[4] = {0, 64, 128, 255};
    EXPECT_EQ(ARDumpImage(px, 2, 2, 300, 8), 0);
    EXPECT_EQ(ARDumpImage(px, 2, 2, 300, 8), 0);
    SetDebugPath(saved.c_str());
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    // The running number is process-wide: the two names differ in it only.
    int a = -1, b = -1;
    // The backslashes are ordinary characters in a POSIX file name, so the whole pattern matches
    // one name in the directory. The 300 is the value passed to the dump call.
    ASSERT_EQ(sscanf(names[0].c_str(), "\\300\\%d.tif", &a), 1);
    ASSERT_EQ(sscanf(names[1].c_str(), "\\300\\%d.tif", &b), 1);
    EXPECT_EQ(b, a + 1);
    fs::remove_all(dir);
}

}  // namespace
