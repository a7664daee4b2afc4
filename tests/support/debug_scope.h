// Test helpers for the library's process-wide debug state: a scope that sets
// an exact debug level and a fresh scratch DebugPath and puts everything back
// afterwards, and a way to run checks in a freshly started copy of the test
// program (for behaviour that depends on what this process has done before,
// such as the first message to a log name) that reports which check failed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The checks of a test that runs in a fresh process. Each check names what
// it checks; a failed one is written to the standard error, which the parent
// test shows with its failure, so the report says which check failed.
class ChildChecks {
public:
    bool operator()(bool ok, const std::string &what) {
        if (!ok) {
            fprintf(stderr, "check failed: %s\n", what.c_str());
            failed_ = true;
        }
        return ok;
    }
    bool passed() const { return !failed_; }

private:
    bool failed_ = false;
};

// How the fresh copy ends: at once (_exit), or through exit(), which also
// runs the library's unload and, in sanitizer builds, the leak check.
enum class ChildExit { Immediate, Normal };

// Runs `body` in a new copy of this test program started for this test
// alone, so that it sees the library's process-wide state as loaded; the
// test passes when every check of `body` passed.
inline void RunInFreshProcess(const std::function<void(ChildChecks &)> &body,
                              ChildExit how = ChildExit::Immediate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChildChecks checks;
            body(checks);
            fflush(stderr);
            if (how == ChildExit::Normal) exit(checks.passed() ? 0 : 1);
            _exit(checks.passed() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace qxtest
