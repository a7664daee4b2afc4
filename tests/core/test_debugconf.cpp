// The driver debug switch file: key lookup without regard to case, the three
// value forms with their limits, the OR of the two level keys, and files
// that another user could have planted, which are not read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "support/support.h"

namespace {

std::string WriteConf(const std::string &dir, const std::string &text, const char *name = "Debug.conf") {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), 0644);
    return path;
}

TEST(DebugConf, ValueForms) {
    const std::string dir = qxtest::ScratchDir("debugconf-values");
    const std::string path = WriteConf(dir,
                                       "  DebugLevel\t0x80000001\r\n"
                                       "Count -12\n"
                                       "Big 4294967295\n"
                                       "TooBig 4294967296\n"
                                       "Hex9 0x123456789\n"
                                       "Name  some text here  \n"
                                       "Empty\n"
                                       "Bad 12ab\n"
                                       "Twice 1\n"
                                       "twice 2\n"
                                       "Wide 2147483648\n");
    struct Case {
        const char *key;
        char type;
        int32_t result;
        uint32_t value;   // numeric results
    } cases[] = {
        {"debuglevel", 'u', 0, 0x80000001u},   // any case, hex with 8 digits, blanks and CR around
        {"Count", 'd', 0, static_cast<uint32_t>(-12)},
        {"Big", 'u', 0, 4294967295u},          // the largest decimal
        {"TooBig", 'u', QS_BADSETTING, 0},     // past 32 bits: not read
        {"Hex9", 'u', QS_BADSETTING, 0},       // more than eight hex digits
        {"Empty", 'd', QS_BADSETTING, 0},      // a key without value
        {"Bad", 'd', QS_BADSETTING, 0},        // not a number
        {"Twice", 'd', 0, 1},                  // the first line wins
        {"Wide", 'd', QS_BADSETTING, 0},       // outside the signed range
        {"Wide", 'u', 0, 2147483648u},
        {"Missing", 'u', QS_BADSETTING, 0},
        {"Count", 'x', ERR_BADVALUE, 0},       // unknown type code
    };
    for (const Case &c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ReadDebugConfFile(path.c_str(), c.key, c.type, &v, 4), c.result) << c.key;
        if (c.result == 0) EXPECT_EQ(v, c.value) << c.key;
    }
    char text[8];
    ASSERT_EQ(ReadDebugConfFile(path.c_str(), "NAME", 's', text, sizeof text), 0);
    EXPECT_STREQ(text, "some te");   // cut to size - 1, trailing blanks gone
    char full[64];
    ASSERT_EQ(ReadDebugConfFile(path.c_str(), "Name", 's', full, sizeof full), 0);
    EXPECT_STREQ(full, "some text here");
    uint32_t v = 0;
    EXPECT_EQ(ReadDebugConfFile((dir + "/none.conf").c_str(), "Count", 'd', &v, 4), ERR_NODATA);
    EXPECT_EQ(ReadDebugConfFile(path.c_str(), "Count", 'd', &v, 2), ERR_BADVALUE);   // no room for 4 bytes
    EXPECT_EQ(ReadDebugConfFile(path.c_str(), nullptr, 'd', &v, 4), ERR_BADVALUE);
}

TEST(DebugConf, DriverLevelOrsBothKeys) {
    const std::string dir = qxtest::ScratchDir("debugconf-level");
    struct Case {
        const char *text;
        int32_t result;
        uint32_t level;
    } cases[] = {
        {"DebugLevel 0x40000003\nQX_DebugLevel 0x10\n", 1, 0x40000013u},
        {"QX_DebugLevel 5\n", 1, 5},
        {"DebugLevel 0\n", 1, 0},   // present, even though zero
        {"Other 1\n", 0, 0},
    };
    for (const Case &c : cases) {
        const std::string path = WriteConf(dir, c.text);
        int32_t level = -1;
        char where[32] = "stale";
        EXPECT_EQ(ReadDriverDebugLevelFrom(path.c_str(), "/tmp/DrvLog", &level, where, sizeof where), c.result)
            << c.text;
        EXPECT_EQ(static_cast<uint32_t>(level), c.level) << c.text;
        EXPECT_STREQ(where, c.result ? "/tmp/DrvLog" : "") << c.text;
    }
}

TEST(DebugConf, PlantableFilesAreNotRead) {
    const std::string dir = qxtest::ScratchDir("debugconf-trust");
    const std::string good = WriteConf(dir, "DebugLevel 7\n");
    uint32_t v = 0;
    ASSERT_EQ(ReadDebugConfFile(good.c_str(), "DebugLevel", 'u', &v, 4), 0);

    // Writable by others.
    const std::string open = WriteConf(dir, "DebugLevel 7\n", "open.conf");
    chmod(open.c_str(), 0666);
    EXPECT_EQ(ReadDebugConfFile(open.c_str(), "DebugLevel", 'u', &v, 4), ERR_NODATA);
    // A link, even to a good file.
    const std::string link = dir + "/link.conf";
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    EXPECT_EQ(ReadDebugConfFile(link.c_str(), "DebugLevel", 'u', &v, 4), ERR_NODATA);
    // In a directory anybody may write to: only when it is sticky.
    const std::string shared = dir + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    const std::string inShared = WriteConf(shared, "DebugLevel 7\n");
    chmod(shared.c_str(), 0777);
    EXPECT_EQ(ReadDebugConfFile(inShared.c_str(), "DebugLevel", 'u', &v, 4), ERR_NODATA);
    chmod(shared.c_str(), 01777);
    EXPECT_EQ(ReadDebugConfFile(inShared.c_str(), "DebugLevel", 'u', &v, 4), 0);
}

}  // namespace
