// The tests' scratch directories do not outlive the test program that made
// them: a child process makes one with a file in it and exits normally.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/support.h"

TEST(ScratchDirs, RemovedWhenTheTestProgramExits) {
    namespace fs = std::filesystem;
    unsetenv("QX_KEEP_SCRATCH");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string dir = qxtest::ScratchDir("exit-check");
        std::ofstream(dir + "/page.tif") << "scratch";
        std::exit(fs::exists(dir + "/page.tif") ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);   // the directory and its file were made
    const fs::path dir = fs::temp_directory_path() / ("qxtest-" + std::to_string(child) + "-exit-check");
    EXPECT_FALSE(fs::exists(dir)) << dir;
}
