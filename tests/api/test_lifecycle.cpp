// Counted initialisation and termination, the debug settings they read from
// "Quenderlux.ini", SetDebugMode, and the version text.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "api/lifecycle.h"
#include "support/debug_scope.h"
#include "jpeg/jpeg.h"

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        while (GetInitializeCount() > 0) TerminateLib();
        dir_ = qxtest::ScratchDir(std::string("life-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetDebugLevelAndPath(0, dir_.c_str());
        SetQuenderluxINIPath(dir_.c_str());
        ReleaseIniCache();
    }
    void TearDown() override {
        while (GetInitializeCount() > 0) TerminateLib();
        SetDebugLevelAndPath(0, "");
        SetQuenderluxINIPath("");
        ReleaseIniCache();
        std::filesystem::remove_all(dir_);
    }
    // A configuration whose log goes to this test's directory.
    void WriteIni(const std::string &keys) const {
        std::ofstream(dir_ + "/Quenderlux.ini") << "[Quenderlux]\nDEBUGPATH=" << dir_ << "/log\n" << keys;
    }
    std::string Log() const { return qxtest::ReadFile(dir_ + "/log/DebugLog.Log"); }
    static uint64_t IniLevel() {
        uint64_t v = 0;
        int32_t size = 8;
        ReadIniFile("", "Quenderlux", "DEBUGLEVEL", &v, &size, 'x');
        return v;
    }
    std::string dir_;
};

}  // namespace

TEST_F(Lifecycle, CountedAndTheConfigurationReadOnce) {
    WriteIni("DEBUGLEVEL=0x3\n");
    EXPECT_EQ(InitializeLib("x"), 0);
    EXPECT_EQ(GetInitializeCount(), 1);
    EXPECT_EQ(nDebugLevel, 3);
    EXPECT_EQ(std::string(DebugPath), dir_ + "/log/");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/log"));
    EXPECT_NE(pfnDetectAngle, nullptr);

    WriteIni("DEBUGLEVEL=0x4\n");
    uint32_t out = 99;
    EXPECT_EQ(InitializeLibEx("x", &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(GetInitializeCount(), 2);
    EXPECT_EQ(nDebugLevel, 3);       // read by the first initialisation only
    EXPECT_EQ(IniLevel(), 3u);       // from the copy in memory

    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(GetInitializeCount(), 1);
    EXPECT_EQ(IniLevel(), 3u);       // the copy stays until the last termination
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(GetInitializeCount(), 0);
    EXPECT_EQ(IniLevel(), 4u);       // released: read again from the file

    const std::string log = Log();
    EXPECT_NE(log.find("InitializeLibEx2 Out: Success, QXInitializeCount = 1, DebugLevel = 0x3\n"), std::string::npos);
    EXPECT_NE(log.find("InitializeLibEx2 Out: Success, QXInitializeCount = 2, DebugLevel = 0x3\n"), std::string::npos);
    EXPECT_NE(log.find("TerminateLib Out: TerminateLib, nQXInitializeCount = 1\n"), std::string::npos);
    EXPECT_NE(log.find("TerminateLib Reset the algorithms (BGP, CDC, M2S, JPG, PCR, CFP) state. "
                       "nQXInitializeCount = 0\n"),
              std::string::npos);
    EXPECT_NE(log.find("***** Quenderlux version: 1.2.237.0, OpenMP=0\n"), std::string::npos);
    EXPECT_NE(log.find("Read Debug settings from INI file. HasReadFromINI=1, nDebugLevel=0x00000003, DebugPath=" +
                       dir_ + "/log/\n"),
              std::string::npos);
    EXPECT_NE(log.find("TerminateLib Out: TerminateLib, nQXInitializeCount = 0\n\n\n\n"), std::string::npos);
}

TEST_F(Lifecycle, TerminateWithoutInitialise) {
    SetDebugLevelAndPath(3, dir_.c_str());
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(GetInitializeCount(), 0);
    EXPECT_NE(qxtest::ReadFile(dir_ + "/DebugLog.Log").find("Warning!!Calling in the wrong order, nQXInitializeCount=0\n"),
              std::string::npos);
    EXPECT_EQ(InitializeLib(""), 0);   // and the library is usable again
    EXPECT_EQ(GetInitializeCount(), 1);
}

TEST_F(Lifecycle, DebugLevelFromTheConfiguration) {
    const struct {
        const char *keys;
        uint32_t level;
    } cases[] = {
        {"DEBUGLEVEL=0x2\n", 0x3},
        {"DEBUGLEVEL=0x11\n", 0x13},
        {"DEBUGLEVEL=4\n", 0x4},
        {"DEBUGLEVEL=0x80000006\n", 0x80000006u | (1u << 29)},
        {"DEBUGLEVEL=0x80000006\nDEBUGIMAGE=1\n", 0x80000006u | (1u << 29) | (1u << 30)},
        {"DEBUGLEVEL=0x3\nDEBUGANALYSIS=1\nDEBUGIMAGE=2\n", 0x3u | (1u << 29)},
        {"DEBUGLEVEL=0\nDEBUGIMAGE=1\nDEBUGANALYSIS=1\n", 0},
        {"DEBUGIMAGE=1\n", 0},   // no level: the level is not touched
    };
    for (const auto &c : cases) {
        SetDebugLevelAndPath(0, dir_.c_str());
        WriteIni(c.keys);
        ASSERT_EQ(InitializeLib(""), 0);
        EXPECT_EQ(static_cast<uint32_t>(nDebugLevel), c.level) << c.keys;
        EXPECT_EQ(std::filesystem::is_directory(dir_ + "/log"), c.level != 0) << c.keys;
        if (c.level & (1u << 29)) {
            TerminateLib();
            EXPECT_NE(Log().find("TerminateLib Out: Maximum memory usage: Internal="), std::string::npos) << c.keys;
        } else {
            TerminateLib();
        }
        std::filesystem::remove_all(dir_ + "/log");
    }
}

TEST_F(Lifecycle, SetDebugMode) {
    EXPECT_EQ(SetDebugMode(0x11, dir_.c_str()), 0);
    EXPECT_EQ(nDebugLevel, 0x13);
    EXPECT_EQ(std::string(DebugPath), dir_ + "/");
    const std::string log = qxtest::ReadFile(dir_ + "/DebugLog.Log");
    char lib[320];
    GetLibraryDirectory(sizeof lib, lib);
    EXPECT_NE(log.find(std::string("***** Current Path : ") + lib + "\n"), std::string::npos);
    EXPECT_NE(log.find("SetDebugMode Out\n"), std::string::npos);

    const std::string fresh = dir_ + "/made";
    EXPECT_EQ(SetDebugMode(0x3, fresh.c_str()), 0);   // made when the level is not 0
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    EXPECT_EQ(SetDebugMode(0, (dir_ + "/notmade").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/notmade"));
    EXPECT_EQ(std::string(DebugPath), dir_ + "/notmade/");
    // The debug-set flag keeps a later first initialisation from resetting them.
    EXPECT_EQ(SetDebugMode(0x4, dir_.c_str()), 0);
    ASSERT_EQ(InitializeLib(""), 0);
    EXPECT_EQ(nDebugLevel, 0x4);
    EXPECT_EQ(std::string(DebugPath), dir_ + "/");
    TerminateLib();

    // An empty path means the library's own directory.
    EXPECT_EQ(SetDebugMode(5, ""), 0);
    EXPECT_EQ(nDebugLevel, 5 | (1 << 29));
    EXPECT_STREQ(DebugPath, lib);
    SetDebugLevelAndPath(0, "");
    std::filesystem::remove(std::string(lib) + "DebugLog.Log");
}

TEST_F(Lifecycle, RunTimeJpegLibrary) {
    WriteIni("DEBUGLEVEL=0x3\nQXDisableLibJpeg=1\nQXLoadLibJpegWithDefaultName=1\n");
    ASSERT_EQ(InitializeLib(""), 0);
    EXPECT_EQ(jpgLibJPEGIsLoaded(), 0);
    EXPECT_NE(Log().find("User sets to disable LibJpeg. Disable libjpeg...\n"), std::string::npos);
    EXPECT_EQ(Log().find("Load libjpeg.\n"), std::string::npos);
    TerminateLib();

    // Not beside this program: the default name through the system's search,
    // never from the current directory.
    WriteIni("DEBUGLEVEL=0x3\nQXLoadLibJpegWithDefaultName=1\n");
    ASSERT_EQ(InitializeLib(""), 0);
    EXPECT_EQ(jpgLibJPEGIsLoaded(), 1);
    EXPECT_NE(Log().find("Load libjpeg.\n"), std::string::npos);
    EXPECT_EQ(Log().find("./libjpeg"), std::string::npos);
    TerminateLib();
    EXPECT_EQ(jpgLibJPEGIsLoaded(), 0);   // unloaded by the last termination
}

TEST(Version, TextIsAlwaysTerminated) {
    const struct {
        int32_t size;
        int32_t result;
        const char *text;
    } cases[] = {
        {64, 9, "1.2.237.0"}, {10, 9, "1.2.237.0"}, {9, 8, "1.2.237."}, {5, 4, "1.2."}, {1, 0, ""},
    };
    for (const auto &c : cases) {
        char buffer[80];
        memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(GetQuenderluxVersion(c.size, buffer), c.result) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        EXPECT_EQ(buffer[c.size - 1], 0) << c.size;
        EXPECT_EQ(buffer[c.size], 'z') << "nothing written past the buffer, size " << c.size;
    }
    char one[4] = "abc";
    EXPECT_EQ(GetQuenderluxVersion(0, one), ERR_BADVALUE);
    EXPECT_EQ(GetQuenderluxVersion(-3, one), ERR_BADVALUE);
    EXPECT_EQ(GetQuenderluxVersion(16, nullptr), ERR_BADVALUE);
    EXPECT_STREQ(one, "abc");

    // The internal writer fills the whole size, unterminated when short.
    char raw[8];
    memset(raw, 'z', sizeof raw);
    EXPECT_EQ(GetVersionString(5, raw), 5);
    EXPECT_EQ(std::string(raw, 6), "1.2.2z");
}

// The process-wide state in core that the lifecycle drives: the count is the
// core variable, the model variant is cleared by the last termination, and
// the global lock is skipped while it does not exist (two takes in a row
// would deadlock if it were taken) and taken again after the JPEG lock
// set-up of the first initialisation creates it.
TEST_F(Lifecycle, CoreStateDrivenByTheLifecycle) {
    EXPECT_EQ(InitializeLib("x"), 0);
    EXPECT_EQ(nQXInitializeCount, 1);
    nModelVariant = 1;
    EXPECT_EQ(InitializeLib("x"), 0);
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(nModelVariant, 1);   // not the last termination
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(nModelVariant, 0);
    EXPECT_EQ(nQXInitializeCount, 0);

    // The last termination destroyed the global lock with the JPEG lock.
    LockGlobalMutex();
    LockGlobalMutex();
    UnlockGlobalMutex();
    UnlockGlobalMutex();
    EXPECT_EQ(InitializeLib("x"), 0);
    LockGlobalMutex();
    UnlockGlobalMutex();
    DestroyGlobalLock();
    DestroyGlobalLock();   // a second destroy does nothing
    InitGlobalLock();
    InitGlobalLock();      // nor a second create
    LockGlobalMutex();
    UnlockGlobalMutex();
}
