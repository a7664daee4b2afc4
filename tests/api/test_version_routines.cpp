// The two version routines beside the lifecycle: the version on the
// standard output, and the answer for an unsupported operating system.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "api/lifecycle.h"
#include "quenderlux.h"

namespace {

TEST(VersionRoutines, PrintsTheVersion) {
    testing::internal::CaptureStdout();
    PrintQuenderluxVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Quenderlux version: 1.2.237.0, OpenMP=0\n");
}

TEST(VersionRoutines, NotSupportedOperatingSystem) {
    char text[64];
    int64_t status = 0;
    EXPECT_EQ(NotSupportedOS(text, sizeof text, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(status, QS_FUNCTIONUNSPPORTED);
    EXPECT_STREQ(text, "This code does not support this operating system.");
    char small[5];
    memset(small, 'z', sizeof small);
    EXPECT_EQ(NotSupportedOS(small, sizeof small, nullptr), ERR_NOTSUPPORT);
    EXPECT_STREQ(small, "This");   // cut, still terminated
    EXPECT_EQ(NotSupportedOS(nullptr, 10, &status), ERR_NOTSUPPORT);
}

}  // namespace
