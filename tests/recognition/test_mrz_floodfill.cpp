// Connected-object labelling: the worked shapes, and random images against
// a plain breadth-first flood fill.
#include <array>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/MRDLib.h"

namespace {

// The member order matters: Reference and Check both build an Object by position as pixels, left,
// top, right, bottom. right and bottom are the last columns and rows inside the object, so a
// single pixel at (1, 1) is {1, 1, 1, 1, 1}.
struct Object {
    int pixels, left, top, right, bottom;
    bool operator==(const Object &) const = default;
};

// Reference: 8-connected components by breadth-first search, numbered in the
// raster order of their first pixel; `comp` gets 1-based component numbers.
std::vector<Object> Reference(const std::vector<uint8_t> &img, int w, int h, std::vector<int> &comp) {
    std::vector<Object> objs;
    comp.assign(img.size(), 0);
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            // A pixel starts a component only if it is set and not yet numbered. As this scan runs
            // in raster order, the numbers follow the first pixel of each component.
            if (!img[static_cast<size_t>(y0 * w + x0)] || comp[static_cast<size_t>(y0 * w + x0)]) continue;
            Object o{0, x0, y0, x0, y0};
            const int id = static_cast<int>(objs.size()) + 1;
            std::deque<std::array<int, 2>> q{{x0, y0}};
            // Pixels get their number when they are queued, not when they are popped. Otherwise
            // two neighbours could queue the same pixel and o.pixels would count it twice.
            comp[static_cast<size_t>(y0 * w + x0)] = id;
            while (!q.empty()) {
                auto [x, y] = q.front();
                q.pop_front();
                ++o.pixels;
                o.left = std::min(o.left, x), o.right = std::max(o.right, x);
                o.top = std::min(o.top, y), o.bottom = std::max(o.bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Test the coordinates before forming the index: with nx = -1, ny * w + nx
                        // would name the last pixel of the row above and join objects across the
                        // image border.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t i = static_cast<size_t>(ny * w + nx);
                        if (img[i] && !comp[i]) comp[i] = id, q.push_back({nx, ny});
                    }
            }
            objs.push_back(o);
        }
    return objs;
}

// Labels the image and checks every object and the label map against the
// reference.
void Check(const std::vector<uint8_t> &img, int w, int h, const std::string &what) {
    std::vector<int> comp;
    const auto want = Reference(img, w, h, comp);
    MRDFLOODFILL ctx;
    ASSERT_EQ(MRDFloodFillCreate(&ctx, w, h), 0) << what;
    // Mask 255 accepts every nonzero byte, the same foreground rule that Reference uses.
    MRDFloodFill(&ctx, img.data(), w, h, 255);
    // This has to be fatal, because the loop below indexes ctx.objects up to want.size().
    ASSERT_EQ(ctx.count, static_cast<int32_t>(want.size())) << what;
    const MRDOBJECT *rec = ctx.usedHead;
    // Objects are stored from index 1, and the used list must visit them in that same order, so
    // component k + 1 of the reference is compared with objects[k + 1].
    for (size_t k = 0; k < want.size(); ++k, rec = rec->next) {
        const MRDOBJECT &o = ctx.objects[k + 1];
        ASSERT_EQ(rec, &o) << what;
        EXPECT_EQ((Object{o.pixels, o.left, o.top, o.right, o.bottom}), want[k]) << what << " object " << k + 1;
        EXPECT_EQ(o.width, o.right - o.left + 1);
        EXPECT_EQ(o.height, o.bottom - o.top + 1);
        int32_t fx = -1, fy = -1;
        MRDFloodFillFirstPixel(&fx, &fy, &o, &ctx);
        EXPECT_EQ(comp[static_cast<size_t>(fy * w + fx)], static_cast<int>(k + 1)) << what;
    }
    for (size_t i = 0; i < img.size(); ++i) {
        const int c = comp[i];
        // The map holds each object's label, which is looked up through the object and not assumed
        // to equal its number c.
        ASSERT_EQ(ctx.labels[i], c ? ctx.objects[c].label : 0) << what << " pixel " << i;
    }
    MRDFloodFillFree(&ctx);
    EXPECT_EQ(ctx.objects, nullptr);
}

// Rows are joined without padding, so they must all have the same length; the caller takes the
// width from the first row.
std::vector<uint8_t> Parse(const std::vector<std::string> &rows) {
    std::vector<uint8_t> img;
    for (const auto &r : rows)
        for (char c : r) img.push_back(c == '#' ? 255 : 0);
    return img;
}

TEST(MrzFloodFill, WorkedShapes) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        int objects;
    } cases[] = {
        {"empty", {"....", "...."}, 0},
        {"single pixel", {"....", ".#..", "...."}, 1},
        {"corner touch", {"#.", ".#"}, 1},
        {"one column apart", {"#.#"}, 2},
        {"U joined at the bottom", {"#...#", "#...#", "#####"}, 1},
        {"all foreground", {"###", "###"}, 1},
        {"width 1 line", {"#", "#", "#", "#"}, 1},
        {"raster order", {"...#", "#..#", "#..."}, 2},
        {"spiral", {"#####", "....#", "###.#", "#...#", "#####"}, 1},
    };
    // In the "raster order" case the right-hand object comes first: its top pixel is at (3, 0),
    // while the left one starts at (0, 1).
    for (const auto &c : cases) {
        const int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
        const auto img = Parse(c.rows);
        Check(img, w, h, c.name);
        // The second run compares the count with a number written by hand, which does not depend
        // on Reference.
        MRDFLOODFILL ctx;
        ASSERT_EQ(MRDFloodFillCreate(&ctx, w, h), 0);
        MRDFloodFill(&ctx, img.data(), w, h, 255);
        EXPECT_EQ(ctx.count, c.objects) << c.name;
        MRDFloodFillFree(&ctx);
    }
    // A U whose arms start as two labels: the object keeps the smaller one.
    const auto u = Parse({"#.#", "###"});
    MRDFLOODFILL ctx;
    ASSERT_EQ(MRDFloodFillCreate(&ctx, 3, 2), 0);
    MRDFloodFill(&ctx, u.data(), 3, 2, 255);
    ASSERT_EQ(ctx.count, 1);
    EXPECT_EQ(ctx.objects[1].label, 1);
    // Two arms in the top row plus three pixels below: a merge has to add the pixel counts of both
    // labels.
    EXPECT_EQ(ctx.objects[1].pixels, 5);
    MRDFloodFillFree(&ctx);
}

TEST(MrzFloodFill, RandomImagesMatchFloodFill) {
    // The fixed seed and plain modulo give the same images on each run and with each standard
    // library; the standard distributions would not promise that.
    std::mt19937 rng(20261227);
    for (int round = 0; round < 120; ++round) {
        const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 50);
        // Percentage of foreground, 10 to 89, so both sparse and nearly full images occur.
        const auto density = 10 + rng() % 80;
        std::vector<uint8_t> img(static_cast<size_t>(w * h));
        for (auto &p : img) p = (rng() % 100) < density ? 255 : 0;
        Check(img, w, h, "random " + std::to_string(round));
    }
}

TEST(MrzFloodFill, ManyEquivalencesStayInBounds) {
    // Alternating columns joined below, and a checkerboard: many noted
    // equivalences per row.
    const int w = 64, h = 64;
    std::vector<uint8_t> comb(static_cast<size_t>(w * h)), checker(comb.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row 0 has 32 separate pixels at even x, and the full row 1 joins them all into one
            // object of 32 + 63 * 64 = 4064 pixels.
            comb[static_cast<size_t>(y * w + x)] = (y > 0 || x % 2 == 0) ? 255 : 0;
            checker[static_cast<size_t>(y * w + x)] = (x + y) % 2 ? 255 : 0;
        }
    Check(comb, w, h, "comb");
    Check(checker, w, h, "checker");
}

TEST(MrzFloodFill, BadSizesAndMaskedPixels) {
    MRDFLOODFILL ctx;
    EXPECT_EQ(MRDFloodFillCreate(&ctx, 0, 5), MRD_ERR_MEMORY);
    EXPECT_EQ(ctx.objects, nullptr);
    MRDFloodFillFree(&ctx);   // safe on a failed creation
    // Only bits under the mask count; a size unlike the context's labels nothing.
    const std::vector<uint8_t> img = {1, 2, 1, 2};
    ASSERT_EQ(MRDFloodFillCreate(&ctx, 4, 1), 0);
    // Mask 2 keeps the pixels at x = 1 and x = 3. The value 1 between them has no bit in common
    // with the mask, so they stay two objects.
    MRDFloodFill(&ctx, img.data(), 4, 1, 2);
    EXPECT_EQ(ctx.count, 2);
    // 2 x 2 has the same four pixels as 4 x 1, yet must be refused, and the count of 2 from the
    // call before must not remain.
    MRDFloodFill(&ctx, img.data(), 2, 2, 255);
    EXPECT_EQ(ctx.count, 0);
    MRDFloodFillFree(&ctx);
}

}  // namespace
