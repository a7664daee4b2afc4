// The edge mask of the punch-hole search against a naive reference that
// counts every energy in one table, and the SSE2 Sobel row against the
// scalar one, with vectors on and off.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "punchhole/PHRLib.h"

namespace {

// Computes the expected mask in plain steps: the Sobel energy of each interior pixel, the most
// frequent energy as reference, then the threshold against it. The table has one entry per energy:
// each gradient is at most 4 * 255 = 1020 in size, so no energy exceeds 2 * 1020 * 1020 = 2080800,
// which fits.
std::vector<uint8_t> NaiveEdgeMask(const std::vector<uint8_t> &gray, int W, int H, uint8_t g) {
    const size_t w = W, n = gray.size();
    std::vector<int32_t> energy(n, 0), hist(2100000, 0);
    int32_t maxEnergy = 0;
    // Written as y + 1 < H because the counters are unsigned and H - 2 would wrap for a one-row
    // page. Frame pixels keep energy 0 and are not counted in the table.
    for (size_t y = 1; y + 1 < static_cast<size_t>(H); ++y)
        for (size_t x = 1; x + 1 < w; ++x) {
            const uint8_t *a = &gray[(y - 1) * w], *m = &gray[y * w], *b = &gray[(y + 1) * w];
            const int32_t gy = (b[x - 1] + 2 * b[x] + b[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
            const int32_t gx = (a[x + 1] + 2 * m[x + 1] + b[x + 1]) - (a[x - 1] + 2 * m[x - 1] + b[x - 1]);
            const int32_t e = gx * gx + gy * gy;
            energy[y * w + x] = e;
            ++hist[e];
            maxEnergy = std::max(maxEnergy, e);
        }
    // The strict comparison lets the lowest energy win a tie. A page without interior pixels
    // leaves the table empty and the reference at 0.
    int32_t ref = 0;
    for (int32_t e = 1; e <= maxEnergy; ++e)
        if (hist[e] > hist[ref]) ref = e;
    std::vector<uint8_t> mask(n, 0);
    // An energy must be more than 5000 above the reference: with reference 0, 5001 is marked and
    // 5000 is not. The gray test applies only when the background is below 71, and it also reaches
    // frame pixels, so the two-row page with background 30 is decided by it alone.
    for (size_t i = 0; i < n; ++i)
        if (energy[i] - ref > 5000 || (g < 71 && gray[i] >= 71)) mask[i] = 1;
    return mask;
}

struct PageCase {
    const char *name;
    int W, H;
    int base, noise;     // gray base level and uniform noise amplitude
    int blocks;          // dark rectangles drawn on the page
    uint8_t g;           // background gray
};

std::vector<uint8_t> MakePage(const PageCase &c, unsigned seed) {
    // The generator is seeded per call, so a case and seed named in a failure message give the
    // same page again.
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(c.W) * c.H);
    for (auto &v : p) {
        // Noise n gives an offset from -n to n, and the sum is clamped to 0 to 255 before it is
        // stored.
        const int d = c.noise ? static_cast<int>(rng() % (2 * c.noise + 1)) - c.noise : 0;
        v = static_cast<uint8_t>(std::clamp(c.base + d, 0, 255));
    }
    for (int k = 0; k < c.blocks; ++k) {
        // A block is 1 to 40 pixels on each side and is cut off at the page edge; later blocks
        // paint over earlier ones.
        const int x0 = rng() % c.W, y0 = rng() % c.H, x1 = std::min(c.W, x0 + 1 + int(rng() % 40)),
                  y1 = std::min(c.H, y0 + 1 + int(rng() % 40)), v = rng() % 256;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) p[static_cast<size_t>(y) * c.W + x] = static_cast<uint8_t>(v);
    }
    return p;
}

TEST(PunchEdgeMask, MatchesTheNaiveReference) {
    const PageCase cases[] = {
        {"flat", 64, 48, 200, 0, 0, 255},
        {"quiet paper with text blocks", 301, 211, 225, 3, 60, 255},
        {"noisy paper, mode above zero", 257, 190, 128, 12, 10, 128},
        {"pure noise, mode among large energies", 300, 200, 128, 128, 0, 255},
        {"dark background, light page", 199, 160, 40, 2, 30, 40},
        {"three pixels", 3, 3, 0, 255, 0, 255},
        {"one column", 1, 40, 100, 100, 0, 255},
        {"two rows", 37, 2, 100, 100, 0, 30},
        {"width 9 and 10", 9, 12, 90, 90, 2, 255},
        {"width 10", 10, 12, 90, 90, 2, 255},
    };
    for (bool vectors : {true, false}) {
        qxCpuUseVectors(vectors);
        for (const PageCase &c : cases)
            for (unsigned seed = 1; seed <= 3; ++seed) {
                const std::vector<uint8_t> gray = MakePage(c, seed);
                // Filled with 7, which the reference never holds, so a pixel the call fails to
                // write shows up as a difference.
                std::vector<uint8_t> mask(gray.size(), 7);
                ASSERT_EQ(PHREdgeMask(gray.data(), c.W, c.H, c.g, mask.data()), 0);
                EXPECT_EQ(mask, NaiveEdgeMask(gray, c.W, c.H, c.g)) << c.name << " seed " << seed << " vectors " << vectors;
            }
    }
    // The switch outlives this test, so vectors are turned on again for those that follow.
    qxCpuUseVectors(true);
}

TEST(PunchEdgeMask, VectorSobelRowMatchesScalar) {
    if (!qxCpuHas(QXCpu::SSE2)) GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(5);
    for (size_t w : {1u, 2u, 3u, 8u, 9u, 10u, 16u, 17u, 18u, 33u, 100u, 1653u}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<uint8_t> rows(3 * w);
            // Pattern 0 is random. In the other two, strong steps between 0 and 255 cancel to zero
            // energy, because the rows above and below are alike and so are the columns on either
            // side; the vector code has to cancel them just as exactly.
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i] = pattern == 0 ? static_cast<uint8_t>(rng()) : pattern == 1 ? ((i / w) == 1 ? 0 : 255)
                                                                                     : ((i % 2) ? 255 : 0);
            const uint8_t *a = rows.data(), *m = a + w, *b = m + w;
            // Both rows start at -1, which no energy can be, so a column written by only one of
            // the two routines is noticed.
            std::vector<int32_t> ref(w, -1), vec(w, -1);
            PHRSobelRowScalar(a, m, b, 1, w, ref.data());
            // The vector routine returns the first column it left undone, and the scalar one
            // finishes from there. That column is at least 1 and at most w - 1, so 99 for a width
            // of 100; for width 1 it is 1.
            const size_t done = PHRSobelRowSse2(a, m, b, w, vec.data());
            EXPECT_GE(done, 1u);
            EXPECT_LE(done, std::max<size_t>(w, 2) - 1);
            PHRSobelRowScalar(a, m, b, done, w, vec.data());
            EXPECT_EQ(vec, ref) << "width " << w << " pattern " << pattern;
        }
    }
}

}  // namespace
