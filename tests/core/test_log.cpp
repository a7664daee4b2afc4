// The debug log writer: level rules, line formats, log names, the restart of
// oversized files, and the debug directory and tick.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

using qxtest::DebugScope;

namespace {

// A regular expression, not plain text. The day of the month is padded with a blank, so day 5
// stands as " 5", which is why its first place also takes a blank.
constexpr const char kStartHeader[] =
    "\nStart time:\t[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n";
// A number set to the right in 11 columns: 12345 comes as six blanks and five digits, then the
// arrow.
constexpr const char kStamp[] = "[ 0-9]{10}[0-9] => ";

// The whole text has to fit the pattern, so a second header or a stray line makes the match fail.
// Brackets and full stops meant literally must be escaped by the caller.
bool Matches(const std::string &text, const std::string &pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Reads from a byte offset to the end, which spares the caller from loading the 256 MiB in front
// of an appended message.
std::string Tail(const std::string &path, off_t from) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(from);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(DebugLog, LevelRules) {
    struct Case {
        const char *what;
        uint32_t debugLevel;
        uint32_t messageLevel;
        bool written;
        bool stamped;
    };
    // The top bit of a message level asks for a timestamp and the low bits hold the level. Under
    // 0x3, 0x80000005 is dropped because 5 is above 3. With the top bit set in the debug level
    // too, stamped messages pass whatever their level: 0x80000009 is written under 0x80000003.
    const Case cases[] = {
        {"level 1 under verbosity 3", 0x3, 1, true, false},
        {"level 3 under verbosity 3", 0x3, 3, true, false},
        {"level 4 above verbosity 3", 0x3, 4, false, false},
        {"timestamped 1 under verbosity 3", 0x3, 0x80000001u, true, true},
        {"timestamped 5 above verbosity 3", 0x3, 0x80000005u, false, false},
        {"timestamped 1 under timestamps only", 0x80000000u, 0x80000001u, true, true},
        {"plain 1 under timestamps only", 0x80000000u, 1, false, false},
        {"timestamped 9 above timestamped 3", 0x80000003u, 0x80000009u, true, true},
        {"level 0 writes nothing", 0, 0, false, false},
    };
    for (const auto &c : cases) {
        // Each case needs a scope that starts without Levels.log, or the file of an earlier
        // written case would fail the check for a dropped message.
        DebugScope scope("log-levels", c.debugLevel);
        WriteDebugLog(static_cast<int32_t>(c.messageLevel), "Levels.log", "", "[%s:%d] %s %s\n", "Src", 7, "Fn",
                      c.what);
        const std::string text = scope.log("Levels.log");
        const std::string line = std::string("[Src:7] Fn ") + c.what + "\n";
        if (!c.written) {
            EXPECT_FALSE(scope.exists("Levels.log")) << c.what;   // dropped before the file is opened
            continue;
        }
        ASSERT_NE(text.find(line), std::string::npos) << c.what;
        // A header may stand before the message, so only the last line is tested. The search
        // starts at size - 2 to skip the final line break: in "a\nbc\n" it starts at 3, finds the
        // break at 1 and yields "bc\n". The assertion above rules out a text too short for the
        // subtraction.
        const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(Matches(lastLine, std::string(kStamp) + "\\[Src:7\\] Fn .*\n"), c.stamped) << c.what << ": " << lastLine;
    }
}

TEST(DebugLog, FileFormat) {
    // The header is written at a name's first message in a process.
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        DebugScope scope("log-format", 0x3);
        WriteDebugLog(static_cast<int32_t>(0x80000001u), "Format.log", "", "[%s:%d] %s In\n", "Public", 12, "Probe");
        WriteDebugLog(1, "Format.log", "", "plain %d", 5);   // no line break is added
        WriteDebugLog(1, "Format.log", "PFX:", "\n");
        // Only the first message has the top bit set, so only it is stamped. "PFX:" follows "plain
        // 5" on the same line, because the prefix goes before a message and not at a line start.
        check(Matches(scope.log("Format.log"),
                      std::string(kStartHeader) + kStamp + "\\[Public:12\\] Probe In\nplain 5PFX:\n"),
              "one header, the stamp, the prefix and the messages as written");
    });
}

TEST(DebugLog, EmptyNameIsDebugLogAndSharesItsHeader) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        DebugScope scope("log-empty-name", 0x3);
        WriteDebugLog(1, "", "", "one\n");
        WriteDebugLog(1, "DebugLog.Log", "", "two\n");
        // If the two names were kept apart, a second header would stand between "one" and "two"
        // and the match would fail.
        check(Matches(scope.log(), std::string(kStartHeader) + "one\ntwo\n"), "both messages under one header");
    });
}

TEST(DebugLog, NameLength) {
    DebugScope scope("log-names", 0x3);
    // 45 + 4 = 49 characters, the longest name accepted here; one more and the message is lost
    // without a file.
    const std::string name49 = std::string(45, 'n') + ".log";
    const std::string name50 = std::string(46, 'n') + ".log";
    ASSERT_EQ(name49.size(), 49u);
    WriteDebugLog(1, name49.c_str(), "", "kept\n");
    WriteDebugLog(1, name50.c_str(), "", "lost\n");
    EXPECT_NE(scope.log(name49).find("kept\n"), std::string::npos);
    EXPECT_FALSE(scope.exists(name50));
}

TEST(DebugLog, FiftyNamesAtMost) {
    // The table of names lives for the process: fill it in a fresh copy.
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        DebugScope scope("log-table", 0x3);
        // T0 to T49 take the fifty places and T50 is one too many. This counts on an empty table:
        // a name logged earlier in the process would push T49 out.
        for (int i = 0; i < 51; ++i) {
            const std::string name = "T" + std::to_string(i) + ".log";
            WriteDebugLog(1, name.c_str(), "", "first\n");
        }
        WriteDebugLog(1, "T49.log", "", "again\n");   // the fiftieth known name still works
        for (int i = 0; i < 50; ++i) {
            const std::string name = "T" + std::to_string(i) + ".log";
            check(scope.exists(name), name + " written");
        }
        check(!scope.exists("T50.log"), "a 51st name is dropped");
        check(scope.log("T49.log").find("first\nagain\n") != std::string::npos, "the fiftieth name is written again");
    });
}

TEST(DebugLog, OversizedFileRestartsAtFirstMessage) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        DebugScope scope("log-restart", 0x3);
        const off_t limit = 268435456;   // 256 MiB
        // Sparse files: nothing of their size is really written.
        for (const auto &[name, size] : {std::pair{"Big.log", limit + 1}, std::pair{"Exact.log", limit}}) {
            // The files must have their size before the first message to their names, as that is
            // when an oversized one is restarted.
            const int fd = open(scope.path(name).c_str(), O_CREAT | O_WRONLY, 0644);
            const bool made = fd >= 0 && ftruncate(fd, size) == 0;
            if (fd >= 0) close(fd);
            if (!check(made, std::string("sparse ") + name + " made")) return;
        }
        WriteDebugLog(1, "Big.log", "", "fresh\n");
        WriteDebugLog(1, "Big.log", "", "more\n");
        WriteDebugLog(1, "Exact.log", "", "appended\n");
        struct stat big{}, exact{};
        if (!check(stat(scope.path("Big.log").c_str(), &big) == 0 && stat(scope.path("Exact.log").c_str(), &exact) == 0,
                   "both files still there"))
            return;
        // The notice, the header and both messages come to 80 bytes, so 4096 leaves ample room.
        check(big.st_size < 4096, "the oversized file is truncated");
        check(Matches(scope.log("Big.log"),
                      std::string("Delete the previous log data\\.\n") + kStartHeader + "fresh\nmore\n"),
              "the restarted file holds the notice, the header and both messages");
        check(exact.st_size > limit, "a file of exactly the limit is appended to");
        // The file was not restarted, yet it gets a header, since this is its name's first message
        // in the process.
        check(Matches(Tail(scope.path("Exact.log"), limit), std::string(kStartHeader) + "appended\n"),
              "the appended part is the header and the message");
    });
}

TEST(DebugLog, EmptyDebugPathWritesIntoCurrentDirectory) {
    DebugScope scope("log-cwd", 0x3);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(scope.dir().c_str()), 0);
    // Replaces the path set by the scope. The current directory is now the scope's own, so the
    // file still lands where scope.log() looks.
    SetDebugLevelAndPath(0x3, "");
    WriteDebugLog(1, "Cwd.log", "", "here\n");
    // Goes back before the result is checked, so that later tests start from the usual directory
    // even if the check fails.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_NE(scope.log("Cwd.log").find("here\n"), std::string::npos);
}

TEST(DebugLog, SetDebugPathCreatesOneLevelOnlyWhenLogging) {
    DebugScope scope("log-mkdir", 0);
    SetDebugLevelAndPath(0, (scope.dir() + "/off").c_str());
    EXPECT_FALSE(scope.exists("off"));
    SetDebugLevelAndPath(0x3, (scope.dir() + "/on").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(scope.path("on")));
    EXPECT_STREQ(DebugPath, (scope.dir() + "/on").c_str());
    // The parent does not exist and is not made either; looking for "missing" covers the child as
    // well.
    SetDebugLevelAndPath(0x3, (scope.dir() + "/missing/child").c_str());
    EXPECT_FALSE(scope.exists("missing"));
}

TEST(DebugLog, HomeDirectory) {
    // The old text shows that for root the buffer is really emptied and not just left alone.
    char out[260] = "stale";
    GetHomeDirectory(out);
    if (getuid() == 0) {
        EXPECT_STREQ(out, "");
    } else {
        const passwd *pw = getpwuid(getuid());
        ASSERT_NE(pw, nullptr);
        EXPECT_STREQ(out, pw->pw_dir);
    }
    GetHomeDirectory(nullptr);   // ignored
}

TEST(DebugLog, TickOnlyWhileDebugging) {
    uint64_t tick = 12345;
    // With the level at 0 the call must leave its argument as it was, hence the odd starting
    // value.
    SetDebugLevelAndPath(0, "");
    GetTickCountMs(&tick);
    EXPECT_EQ(tick, 12345u);
    DebugScope scope("log-tick", 0x1);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345. Taken before the call, it
    // is a lower bound for a tick from the same clock.
    const uint64_t before = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    GetTickCountMs(&tick);
    EXPECT_GE(tick, before);
    // A minute of slack keeps a slow machine from failing the test.
    EXPECT_LT(tick, before + 60000);
}
