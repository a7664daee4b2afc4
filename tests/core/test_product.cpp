// The device-tuning record: defaults by selector, resets, and the id match.
#include <cstring>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

namespace {

// The output is filled with a sentinel before the call, so a selector that writes fewer than eight
// bytes, or none, leaves the rest of the pattern visible in the returned value.
uint64_t Read(int32_t selector, uint64_t sentinel = 0xDDDDDDDDDDDDDDDDull) {
    uint64_t out = sentinel;
    EXPECT_EQ(GetProductSetting(nullptr, nullptr, selector, &out), 0);
    return out;
}

// Copies the bit pattern of the double, so floating-point settings can be compared exactly through
// the same integer Read.
uint64_t Bits(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

}  // namespace

TEST(ProductSettings, ZeroUntilTheFirstReset) {
    // The settings outlive a single test, and an earlier one may already have reset them; only a
    // new process still shows the state at load.
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        check(Read(40) == 0 && Read(8) == 0 && Read(39) == 0, "all zero at load");
        int64_t status = 5;
        check(IdentifyProductSetting(nullptr, nullptr, &status) == 0 && status == 0, "the reset answers 0, status 0");
        check(Read(40) == 20, "selector 40 is 20 after the reset");
    });
}

TEST(ProductSettings, DefaultsBySelector) {
    int64_t status = 5;
    ASSERT_EQ(IdentifyProductSetting("04c5aaa1", "unused.dat", &status), 0);
    EXPECT_EQ(status, 0);
    // The status pointer is optional: the call must also answer 0 when there is nowhere to store
    // it.
    EXPECT_EQ(IdentifyProductSetting(nullptr, nullptr, nullptr), 0);   // no status pointer
    const struct {
        int32_t selector;
        uint64_t value;
    } cases[] = {
        {1, 20}, {2, 25}, {3, 0}, {4, 0}, {5, 50}, {6, 50}, {8, 37}, {40, 20},
        {35, Bits(2.0)}, {36, Bits(2.0)}, {37, Bits(2.0)}, {38, Bits(2.0)},
        {39, 0x4029666666666666ull},   // 12.7
    };
    // The sentinel differs from every listed value, so the zeros of selectors 3 and 4 must really
    // have been written.
    for (const auto &c : cases) EXPECT_EQ(Read(c.selector), c.value) << "selector " << c.selector;
    // Selector 41 writes its one byte only.
    EXPECT_EQ(Read(41, 0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFF00ull);
    // Selectors without a value leave the output alone.
    for (int32_t selector : {7, 9, 33, 42, 100, -1}) EXPECT_EQ(Read(selector, 77), 77u) << selector;
    // Selector 0 resets and does not touch the output.
    EXPECT_EQ(Read(0, 77), 77u);
}

TEST(ProductSettings, DeviceIdNeverMatches) {
    GetProductSetting(nullptr, nullptr, 0, nullptr);
    for (const char *id : {"00000000", "04c5aaa1", "", "0", static_cast<const char *>(nullptr)}) {
        // Both words start at 7: the first must be overwritten with 0, the answer for no match,
        // and the second shows whether more than 32 bits were written.
        uint32_t out[2] = {7, 7};
        EXPECT_EQ(GetProductSetting(nullptr, id, 34, out), 0);
        EXPECT_EQ(out[0], 0u) << (id ? id : "(null)");
        EXPECT_EQ(out[1], 7u);   // a 32-bit answer
    }
}
