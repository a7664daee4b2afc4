// The comparison of a given version with the library's version text.
#include <gtest/gtest.h>

#include "core/QXVersion.h"

namespace {

TEST(Version, Compare) {
    const struct {
        int32_t a, b, c, d;
        int32_t result;
    } cases[] = {
        {1, 2, 237, 0, 1}, {1, 2, 200, 9, 1}, {1, 3, 0, 0, 0}, {0, 99, 99, 99, 1}, {1, 2, 237, 1, 0}, {2, 0, 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareVersion(c.a, c.b, c.c, c.d), c.result) << c.a << "." << c.b << "." << c.c << "." << c.d;
}

}  // namespace
