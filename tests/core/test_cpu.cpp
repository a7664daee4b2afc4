// The one CPU probe: its vector kernels give the results of the scalar
// references they stand beside (the same call with vectors switched off).
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/COMImageProcess.h"
#include "core/Public.h"

namespace {

struct ScalarOnly {
    ScalarOnly() { qxCpuUseVectors(false); }
    ~ScalarOnly() { qxCpuUseVectors(true); }
};

TEST(CpuProbe, SwitchingVectorsOffLeavesOnlyTheScalarPaths) {
    const bool ssse3 = qxCpuHas(QXCpu::SSSE3), avx2 = qxCpuHas(QXCpu::AVX2);
#if defined(__x86_64__)
    EXPECT_TRUE(qxCpuHas(QXCpu::SSE2)) << "every x86-64 processor has SSE2";
#endif
    {
        ScalarOnly off;
        EXPECT_FALSE(qxCpuHas(QXCpu::SSE2));
        EXPECT_FALSE(qxCpuHas(QXCpu::SSSE3));
        EXPECT_FALSE(qxCpuHas(QXCpu::AVX2));
    }
    EXPECT_EQ(qxCpuHas(QXCpu::SSSE3), ssse3);
    EXPECT_EQ(qxCpuHas(QXCpu::AVX2), avx2);
}

TEST(CpuProbe, ColourToGrayVectorsMatchTheScalarReference) {
    // 1001 pixels: whole vector blocks and a scalar tail.
    const uint32_t W = 1001, H = 3;
    std::vector<uint8_t> src(static_cast<size_t>(W) * H * 3);
    std::mt19937 rng(5);
    for (auto &v : src) v = static_cast<uint8_t>(rng());
    for (int filter : {0, 1, 2, 3}) {
        std::vector<uint8_t> fast(static_cast<size_t>(W) * H), slow(fast.size());
        NIDATA ni{};
        ni.InImage.BitsPerPixel = 24;
        ni.InImage.ScanMode = QX_MODE_RGB;
        ni.InImage.Pixel = W;
        ni.InImage.Line = H;
        ni.OutImage.Gray.ColorFilter = static_cast<uint8_t>(filter);
        ASSERT_EQ(Color2Gray(fast.data(), src.data(), &ni), 0);
        {
            ScalarOnly off;
            ASSERT_EQ(Color2Gray(slow.data(), src.data(), &ni), 0);
        }
        EXPECT_EQ(fast, slow) << "filter " << filter;
    }
}

TEST(CpuProbe, MorphologyAndScalingVectorsMatchTheScalarReferences) {
    // Rows of 70 and 90 pixels: whole 32- and 16-byte blocks and a tail
    // (90: an AVX2 step, an SSE2 step and scalar pixels in one row).
    const int32_t H = 23;
    for (const int32_t W : {70, 90}) {
        std::vector<uint8_t> gray(static_cast<size_t>(W) * H), binary(gray.size());
        std::mt19937 rng(9);
        for (size_t i = 0; i < gray.size(); ++i) {
            gray[i] = static_cast<uint8_t>(rng());
            binary[i] = rng() % 5 == 0 ? 0 : 255;
        }
        using Run = std::vector<uint8_t> (*)(const std::vector<uint8_t> &, const std::vector<uint8_t> &, int32_t);
        struct Case {
            const char *what;
            Run run;
        } cases[] = {
            {"binary dilation of 0",
             [](const std::vector<uint8_t> &, const std::vector<uint8_t> &b, int32_t w) {
                 std::vector<uint8_t> d(b.size());
                 EXPECT_EQ(BinaryDilate3x3(b.data(), w, H, d.data(), w, H, 0), 0);
                 return d;
             }},
            {"binary dilation of 255",
             [](const std::vector<uint8_t> &, const std::vector<uint8_t> &b, int32_t w) {
                 // 255 is the common phase here: grow the rare 0 phase's inverse.
                 std::vector<uint8_t> inv(b.size()), d(b.size());
                 for (size_t i = 0; i < b.size(); ++i) inv[i] = static_cast<uint8_t>(255 - b[i]);
                 EXPECT_EQ(BinaryDilate3x3(inv.data(), w, H, d.data(), w, H, 255), 0);
                 return d;
             }},
            {"binary erosion",
             [](const std::vector<uint8_t> &, const std::vector<uint8_t> &b, int32_t w) {
                 std::vector<uint8_t> d(b.size());
                 EXPECT_EQ(BinaryErode3x3(b.data(), w, H, d.data(), w, H, 255), 0);
                 return d;
             }},
            {"gray erosion, two steps",
             [](const std::vector<uint8_t> &g, const std::vector<uint8_t> &, int32_t w) {
                 std::vector<uint8_t> d(g.size());
                 EXPECT_EQ(comErode3x3_C1M(g.data(), d.data(), nullptr, w, H, w, w, 0, 2), 1);
                 return d;
             }},
            {"gray dilation",
             [](const std::vector<uint8_t> &g, const std::vector<uint8_t> &, int32_t w) {
                 std::vector<uint8_t> d(g.size());
                 EXPECT_EQ(comDilate3x3_C1M(g.data(), d.data(), nullptr, w, H, w, w, 0, 1), 1);
                 return d;
             }},
            {"gray to 1 bit",
             [](const std::vector<uint8_t> &g, const std::vector<uint8_t> &, int32_t w) {
                 const int32_t out = (w + 7) / 8;
                 std::vector<uint8_t> d(static_cast<size_t>(out) * H);
                 EXPECT_EQ(Gray2BW(d.data(), g.data(), H, w, out, 131, 0), 0);
                 return d;
             }},
            {"bilinear scaling",
             [](const std::vector<uint8_t> &g, const std::vector<uint8_t> &, int32_t w) {
                 std::vector<uint8_t> d(static_cast<size_t>(53) * 31);
                 uint8_t *out = d.data();
                 EXPECT_EQ(QXScaling(g.data(), w, H, w, 2, &out, 53, 31, 53, 2, 8, QXSCALE_BILINEAR), 0);
                 return d;
             }},
        };
        for (const auto &c : cases) {
            const std::vector<uint8_t> fast = c.run(gray, binary, W);
            std::vector<uint8_t> slow;
            {
                ScalarOnly off;
                slow = c.run(gray, binary, W);
            }
            EXPECT_EQ(fast, slow) << c.what << ", " << W << " pixels a row";
        }
    }
}

// A mask row of n bytes searched for 254, with `pad` bytes of 254 past it
// (which must not be found): kind 0 none, 1 sparse among other values,
// 2 runs of `run` every `period` bytes, 3 only the last byte, 4 every byte.
std::vector<uint8_t> MaskRow(std::mt19937 &rng, size_t n, size_t pad, int kind, size_t period, size_t run) {
    std::vector<uint8_t> row(n + pad, 254);
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = rng() % 100;
        row[i] = kind == 0   ? 0
                 : kind == 1 ? (r < 5 ? 254 : static_cast<uint8_t>(r))
                 : kind == 2 ? (i % period < run ? 254 : 1)
                 : kind == 3 ? (i + 1 == n ? 254 : 253)
                             : 254;
    }
    return row;
}

TEST(CpuProbe, ByteSearchFindsEveryOccurrenceWithAndWithoutVectors) {
    // Rows holding the searched value sparsely, in runs, at the ends and
    // not at all, searched from every start, against a plain loop.
    std::mt19937 rng(7);
    for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{100}}) {
        for (int kind = 0; kind < 4; ++kind) {
            const std::vector<uint8_t> row = MaskRow(rng, n, 16, kind, 24, 3);
            for (size_t i0 = 0; i0 <= n; ++i0) {
                size_t want = i0;
                while (want < n && row[want] != 254) ++want;
                EXPECT_EQ(FindByte(row.data(), i0, n, 254), want) << n << " kind " << kind << " from " << i0;
                ScalarOnly off;
                EXPECT_EQ(FindByte(row.data(), i0, n, 254), want) << n << " kind " << kind << " from " << i0;
            }
        }
    }
}

TEST(CpuProbe, ByteHitsComeInOrderWithAndWithoutVectors) {
    // Every hit of the value in rows around the 16 and 64-byte steps, sparse,
    // in runs, everywhere, at the last byte and nowhere, against a plain
    // loop; the SSE2 bits of each 64-byte step equal the scalar ones; a hit
    // that rewrites its own byte does not change the later ones.
    std::mt19937 rng(11);
    for (size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{130}, size_t{2480}}) {
        for (int kind = 0; kind < 5; ++kind) {
            const std::vector<uint8_t> row = MaskRow(rng, n, 64, kind, 70, 9);
            std::vector<size_t> want;
            for (size_t i = 0; i < n; ++i)
                if (row[i] == 254) want.push_back(i);
            for (bool vectors : {true, false}) {
                qxCpuUseVectors(vectors);
                std::vector<uint8_t> work = row;
                std::vector<size_t> got;
                ForEachByte(work.data(), n, 254, [&](size_t i) {
                    got.push_back(i);
                    work[i] = 7;
                });
                qxCpuUseVectors(true);
                EXPECT_EQ(got, want) << n << " kind " << kind << (vectors ? "" : ", scalar");
            }
            for (size_t i = 0; i + 64 <= n; i += 64)
                EXPECT_EQ(ByteBits64Sse2(row.data() + i, 254), ByteBits64Scalar(row.data() + i, 254))
                    << n << " kind " << kind << " at " << i;
        }
    }
}

}  // namespace
