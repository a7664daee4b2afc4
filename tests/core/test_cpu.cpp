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
    {
        ScalarOnly off;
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

}  // namespace
