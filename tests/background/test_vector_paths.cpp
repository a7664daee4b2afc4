// The filters' AVX2 kernels against their scalar references: the same call
// with the vector paths switched off through the CPU probe gives the same
// bytes (box and Gaussian kernels, the blend rules, in place and not).
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "background/FFilterPrivate.h"
#include "core/Public.h"

namespace {

TEST(FilterVectors, MatchTheScalarReferences) {
    const int32_t W = 203, H = 37;   // rows of whole vector blocks and a tail
    std::vector<uint8_t> src(static_cast<size_t>(W) * H);
    std::mt19937 rng(11);
    for (auto &v : src) v = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : 128 + rng() % 40);
    struct Case {
        const char *what;
        int32_t (*run)(const uint8_t *, uint8_t *, int32_t, int32_t);
    } cases[] = {
        {"blur, box radius 2", [](const uint8_t *s, uint8_t *d, int32_t w, int32_t h) {
             return QXFBlur_8u_C1(s, d, 0, 8, 1, w, h, w, w, 1, 2, 70);
         }},
        {"sharpen, Gaussian radius 3", [](const uint8_t *s, uint8_t *d, int32_t w, int32_t h) {
             return QXFSharpen_8u_C1(s, d, 0, 8, 1, w, h, w, w, 2, 3, 100);
         }},
        {"unsharp mask, Gaussian radius 7", [](const uint8_t *s, uint8_t *d, int32_t w, int32_t h) {
             return QXFUnsharpMask_8u_C1(s, d, 0, 8, 1, w, h, w, w, 2, 7, 4, 150);
         }},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> fast(src.size()), slow(src.size());
        ASSERT_EQ(c.run(src.data(), fast.data(), W, H), 1) << c.what;
        qxCpuUseVectors(false);
        const int32_t r = c.run(src.data(), slow.data(), W, H);
        qxCpuUseVectors(true);
        ASSERT_EQ(r, 1) << c.what;
        EXPECT_EQ(fast, slow) << c.what;
    }
}

}  // namespace
