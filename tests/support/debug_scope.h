// Test helpers for the library's process-wide debug state: a scope that sets
// an exact debug level and a fresh scratch DebugPath and puts everything back
// afterwards, and a way to run a check in a freshly started copy of the test
// program (for behaviour that depends on what this process has done before,
// such as the first message to a log name).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Public.h"
#include "support.h"

namespace qxtest {

class DebugScope {
public:
    // `level` is stored as it is (no raising of 1 and 2 to 3).
    DebugScope(const std::string &name, uint32_t level) : dir_(ScratchDir(name)) {
        SetDebugLevelAndPath(static_cast<int32_t>(level), dir_.c_str());
    }
    ~DebugScope() {
        SetDebugLevelAndPath(0, "");
        SetQuenderluxINIPath("");
        ReleaseIniCache();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DebugScope(const DebugScope &) = delete;
    DebugScope &operator=(const DebugScope &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &file) const { return dir_ + "/" + file; }
    std::string log(const std::string &file = "DebugLog.Log") const { return ReadFile(path(file)); }
    bool exists(const std::string &file) const { return std::filesystem::exists(path(file)); }

private:
    std::string dir_;
};

// Runs `check` in a new copy of this test program started for this test
// alone, so that it sees the library's process-wide state as loaded; the
// check passes when it returns true.
inline void RunInFreshProcess(const std::function<bool()> &check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace qxtest
