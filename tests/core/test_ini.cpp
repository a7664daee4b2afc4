// The configuration reader: where "Quenderlux.ini" is found, how lines,
// sections and keys are matched, the value types, the layered model /
// series / product lookup, and the in-memory copy.
//
// The section cache and the place the file was last found live for the
// process, so every test works in its own directory (named through
// SetQuenderluxINIPath) and uses section names of its own.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/debug_scope.h"

namespace {

class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseIniCache();
        dir_ = qxtest::ScratchDir(std::string("ini-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetQuenderluxINIPath(dir_.c_str());
    }
    void TearDown() override {
        ReleaseIniCache();
        SetQuenderluxINIPath("");
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string &text, const std::string &name = "Quenderlux.ini") const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    static int32_t Int(const char *section, const char *key, int32_t *out, char type = 'i') {
        int32_t size = 4;
        return ReadIniFile("", section, key, out, &size, type);
    }
    static int32_t Hex(const char *section, const char *key, uint64_t *out) {
        int32_t size = 8;
        return ReadIniFile("", section, key, out, &size, 'x');
    }
    std::string dir_;
};

}  // namespace

TEST_F(Ini, HexadecimalOrDecimalWithX) {
    Write("[Quenderlux]\nDEBUGLEVEL=0x80000001\nDecimal=80000001\nUpper=0X1f\nPrefixed=abc 12zz\nBare=0x\n");
    const struct {
        const char *key;
        uint64_t value;
    } cases[] = {{"DEBUGLEVEL", 2147483649u}, {"Decimal", 80000001u}, {"Upper", 31}, {"Prefixed", 12}, {"Bare", 0}};
    for (const auto &c : cases) {
        uint64_t v = 99;
        EXPECT_EQ(Hex("Quenderlux", c.key, &v), 0) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    uint64_t v = 0;
    int32_t size = 4;   // 'x' wants an 8-byte value
    EXPECT_EQ(ReadIniFile("", "Quenderlux", "DEBUGLEVEL", &v, &size, 'x'), ERR_BADVALUE);
}

TEST_F(Ini, SignedIntegersAndKeyBlanks) {
    Write("[IntSec]\nLevel = -5\nPlus=+7\nSigns=-+3\nLate= x-9\nNum=none\nNum=12\nD=42\n");
    const struct {
        const char *key;
        int32_t value;
        int32_t result;
    } cases[] = {
        {"Level ", -5, 0},          // the blank before '=' belongs to the key
        {"Level", 1234, QS_BADSETTING},
        {"Plus", 7, 0},
        {"Signs", 3, 0},            // the last sign wins
        {"Late", -9, 0},
        {"Num", 12, 0},             // a value without digits does not count
        {"Missing", 1234, QS_BADSETTING},
    };
    for (const auto &c : cases) {
        int32_t v = 1234;
        EXPECT_EQ(Int("IntSec", c.key, &v), c.result) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    int32_t v = 0, size = 99;
    EXPECT_EQ(ReadIniFile("", "IntSec", "D", &v, &size, 'd'), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(size, 4);
}

TEST_F(Ini, LinesSectionsAndRepeats) {
    Write("  ; a comment\r\n"
          "[linesec]\r\n"
          ";Hidden=1\r\n"
          "\t  Indented=2   \r\n"
          "[ SpacedSec ]\n"
          "Inside=3\n"
          "[RepeatSec]\n"
          "First=4\n"
          "[OtherSec]\n"
          "Between=5\n"
          "[RepeatSec]\n"
          "Second=6\n");
    const struct {
        const char *section;
        const char *key;
        int32_t result;
        int32_t value;
    } cases[] = {
        {"LINESEC", "indented", 0, 2},               // names and keys without regard to case
        {"LineSec", "Hidden", QS_BADSETTING, -1},    // comment line
        {"SpacedSec", "Inside", QS_BADSETTING, -1},  // blanks inside the brackets belong to the name
        {" SpacedSec ", "Inside", 0, 3},
        {"RepeatSec", "First", 0, 4},
        {"RepeatSec", "Second", QS_BADSETTING, -1},  // only the first occurrence of a section counts
        {"RepeatSec", "Between", QS_BADSETTING, -1}, // the next header ends the section
        {nullptr, "Second", 0, 6},                   // no section: the whole file
    };
    for (const auto &c : cases) {
        int32_t v = -1;
        EXPECT_EQ(Int(c.section, c.key, &v), c.result) << (c.section ? c.section : "(null)") << "/" << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
}

TEST_F(Ini, TextValues) {
    Write("[TextSec]\nName=ABCDEFGHIJ\nLead=  x y\nEmpty=\nEmpty=later\nLong=" + std::string(300, 'L') + "\n");
    char text[16];
    int32_t size = 5;
    EXPECT_EQ(ReadIniFile("", "TextSec", "Name", text, &size, 's'), 0);
    EXPECT_STREQ(text, "ABCD");   // cut to size - 1
    EXPECT_EQ(size, 4);
    size = sizeof text;
    EXPECT_EQ(ReadIniFile("", "TextSec", "Lead", text, &size, 's'), 0);
    EXPECT_STREQ(text, "  x y");
    EXPECT_EQ(size, 5);
    size = sizeof text;
    EXPECT_EQ(ReadIniFile("", "TextSec", "Empty", text, &size, 's'), 0);
    EXPECT_STREQ(text, "later");
    // A line counts up to its first 259 characters.
    char big[400];
    size = sizeof big;
    EXPECT_EQ(ReadIniFile("", "TextSec", "Long", big, &size, 's'), 0);
    EXPECT_EQ(size, 259 - 5);
}

TEST_F(Ini, SixthAndLaterSectionsAreFound) {
    std::string text;
    for (int i = 1; i <= 8; ++i) text += "[ManySec" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
    Write(text);
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i <= 8; ++i) {
            int32_t v = 0;
            const std::string section = "ManySec" + std::to_string(i);
            EXPECT_EQ(Int(section.c_str(), "K", &v), 0) << section;
            EXPECT_EQ(v, i) << section;
        }
}

TEST_F(Ini, SectionFoundAgainAfterTheFileChanged) {
    // The place of a section's header is remembered for the process, also
    // across reloads; a file changed in between must still be read right.
    // A fresh copy of the program has its place cache still empty.
    qxtest::RunInFreshProcess([this](qxtest::ChildChecks &check) {
        const std::string pad = "; " + std::string(150, '-') + "\n";
        const struct {
            std::string text;
            int32_t value;
        } files[] = {
            {pad + "[Filler]\nK=0\n[MovedSec]\nK=1\n", 1},
            {"[MovedSec]\nK=2\n", 2},                          // shorter than the remembered place
            {"[Filler]\nK=0\n[MovedSec]\nK=3\n" + pad, 3},    // another section at the remembered place
            {"[MovedSec]\nK=4\n" + pad, 4},                    // the remembered place inside a line
        };
        for (const auto &f : files) {
            Write(f.text);
            ReleaseIniCache();
            int32_t v = 0;
            const int32_t r = Int("MovedSec", "K", &v);
            check(r == 0 && v == f.value, "file " + std::to_string(f.value) + ": result " + std::to_string(r) +
                                              ", value " + std::to_string(v));
        }
        ReleaseIniCache();
        std::filesystem::remove_all(dir_);   // this copy ends without TearDown
    });
}

TEST_F(Ini, DefaultFileIsKeptInMemoryUntilReleased) {
    Write("[MemSec]\nK=1\n");
    int32_t v = 0;
    ASSERT_EQ(Int("MemSec", "K", &v), 0);
    Write("[MemSec]\nK=2\n");
    EXPECT_EQ(Int("MemSec", "K", &v), 0);
    EXPECT_EQ(v, 1);
    ReleaseIniCache();
    EXPECT_EQ(Int("MemSec", "K", &v), 0);
    EXPECT_EQ(v, 2);
}

TEST_F(Ini, OtherFilesAreReadFromDiskEveryTime) {
    // Other INI files are looked for beside the library, then by their name
    // in the current directory.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    Write("[ModSec]\nK=1\n", "QxModuleTest.ini");
    int32_t v = 0, size = 4;
    EXPECT_EQ(ReadIniFile("QxModuleTest.ini", "ModSec", "K", &v, &size, 'i'), 0);
    EXPECT_EQ(v, 1);
    Write("[ModSec]\nK=2\n", "QxModuleTest.ini");
    EXPECT_EQ(ReadIniFile("QxModuleTest.ini", "ModSec", "K", &v, &size, 'i'), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ReadIniFile("QxNoSuchModule.ini", "ModSec", "K", &v, &size, 'i'), ERR_NODATA);
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(Ini, MissingFileAndBadArguments) {
    int32_t v = 5, size = 4;
    EXPECT_EQ(ReadIniFile("", nullptr, nullptr, nullptr, nullptr, 0), ERR_NODATA);
    EXPECT_EQ(ReadIniFile("", "Quenderlux", "K", &v, &size, 'i'), ERR_NODATA);
    EXPECT_EQ(v, 5);
    Write("[ArgSec]\nK=1\n");
    EXPECT_EQ(ReadIniFile("", nullptr, nullptr, nullptr, nullptr, 0), 0);   // only checks the file is there
    const std::string longName(260, 'f');
    const struct {
        const char *what;
        const char *file;
        const char *key;
        void *value;
        int32_t *pSize;
        char type;
    } cases[] = {
        {"null file name", nullptr, "K", &v, &size, 'i'},
        {"file name of 260 characters", longName.c_str(), "K", &v, &size, 'i'},
        {"null value", "", "K", nullptr, &size, 'i'},
        {"null size", "", "K", &v, nullptr, 'i'},
        {"null key", "", nullptr, &v, &size, 'i'},
        {"unknown type", "", "K", &v, &size, 'q'},
    };
    for (const auto &c : cases) {
        size = 4;
        EXPECT_EQ(ReadIniFile(c.file, "ArgSec", c.key, c.value, c.pSize, c.type), ERR_BADVALUE) << c.what;
    }
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ReadScannerSettings("", "", nullptr, &v, &size, 'i'), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(ReadScannerSettings("", "", "K", nullptr, &size, 'i'), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(ReadScannerSettings("", "", "K", &v, nullptr, 'i'), ERR_ILLEGALINPUTBUFFER);
}

TEST_F(Ini, ModelSeriesProductLayers) {
    Write("[Quenderlux]\nShared=1\nOnlyProduct=10\nModelAndProduct=100\n"
          "[vid_1d2e&pid_0a01]\nModelSeries=LayerSeries\nShared=3\nModelAndProduct=300\n"
          "[LayerSeries]\nShared=2\nOnlySeries=20\n"
          "[vid_1d2e&pid_0a02]\nOnlyModel2=7\n");
    const char *model = "VID_1D2E&PID_0A01";   // section names without regard to case
    const struct {
        const char *vidpid;
        const char *key;
        int32_t result;
        int32_t value;
    } cases[] = {
        {model, "Shared", 0, 3},              // the model wins over series and product
        {model, "OnlySeries", 0, 20},         // the series named by the model
        {model, "OnlyProduct", 0, 10},
        {model, "ModelAndProduct", 0, 300},
        {"", "Shared", 0, 1},                 // no device id: the product section only
        {"", "OnlySeries", QS_BADSETTING, -1},
        {"vid_1d2e&pid_0a02", "Shared", 0, 1}, // a model without a series
        {"vid_1d2e&pid_0a02", "OnlyModel2", 0, 7},
        {model, "Nowhere", QS_BADSETTING, -1},
    };
    for (const auto &c : cases) {
        int32_t v = -1, size = 4;
        EXPECT_EQ(ReadScannerSettings("Quenderlux.ini", c.vidpid, c.key, &v, &size, 'i'), c.result) << c.key;
        EXPECT_EQ(v, c.value) << c.vidpid << "/" << c.key;
    }
}

TEST_F(Ini, SetINIPathForms) {
    // Each form names a different file; the text tells which one was read.
    std::filesystem::create_directories(dir_ + "/sub");
    Write("[PathSec]\nWhere=1\n", "sub/Quenderlux.ini");
    Write("[PathSec]\nWhere=2\n", "sub\\Quenderlux.ini");   // a file name holding a backslash
    const struct {
        std::string path;
        int32_t where;
    } cases[] = {
        {dir_ + "/sub", 1},                     // a slash is added
        {dir_ + "/sub/", 1},
        {dir_ + "/sub/Quenderlux.ini", 1},      // the file name is cut off
        {dir_ + "/sub\\", 2},                   // a backslash ending stays
    };
    for (const auto &c : cases) {
        SetQuenderluxINIPath(c.path.c_str());
        ReleaseIniCache();
        int32_t v = 0;
        EXPECT_EQ(Int("PathSec", "Where", &v), 0) << c.path;
        EXPECT_EQ(v, c.where) << c.path;
    }
}

TEST_F(Ini, RememberedPlaceIsSearchedAfterTheINIDirectory) {
    Write("[RememberSec]\nK=1\n");
    int32_t v = 0;
    ASSERT_EQ(Int("RememberSec", "K", &v), 0);
    // Without an INI directory the file is found where it was found before.
    SetQuenderluxINIPath("");
    ReleaseIniCache();
    v = 0;
    EXPECT_EQ(Int("RememberSec", "K", &v), 0);
    EXPECT_EQ(v, 1);
    // Once that file is gone, nothing is found.
    std::filesystem::remove(dir_ + "/Quenderlux.ini");
    ReleaseIniCache();
    EXPECT_EQ(Int("RememberSec", "K", &v), ERR_NODATA);
}

TEST(LibraryDirectory, NamesTheDirectoryOfTheCode) {
    // The tests link the library into the program itself.
    char dir[320];
    const int32_t n = GetLibraryDirectory(sizeof dir, dir);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<size_t>(n), strlen(dir));
    EXPECT_EQ(dir[n - 1], '/');
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(std::filesystem::canonical(dir).string() + "/", exe.substr(0, exe.rfind('/') + 1));
    char small[5] = "xxxx";
    EXPECT_EQ(GetLibraryDirectory(sizeof small, small), 4);
    EXPECT_EQ(std::string(small), std::string(dir, 4));
}

TEST(DeviceSetting, AlwaysEmpty) {
    char out[8];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(ReadDeviceSetting(nullptr, "M2SSHEETTYPE", out, nullptr, sizeof out), 0);
    for (char c : out) EXPECT_EQ(c, 0);
}
