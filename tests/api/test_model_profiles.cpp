// Scanner-model profiles read from the configuration's model sections and
// handed to the crop-deskew engine.
#include <gtest/gtest.h>

#include <fstream>

#include "api/ModelProfiles.h"
#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"
#include "support/support.h"

namespace {

// Follows one model id from the INI text to the engine's answers: apiLoadModelProfile reads the
// section, then cdcCheckSeries, cdcCheckModelBg and cdcCheckModel must reflect it. The ids are
// hexadecimal, so vid_1234 in the section name is 0x1234 in the lookups.
TEST(ModelProfiles, ModelSectionsFillTheEngineTable) {
    const std::string dir = qxtest::ScratchDir("model-profiles");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the loader looks for it.
    std::ofstream(dir + "/Quenderlux.ini") << "[Quenderlux]\nDEBUGLEVEL=0\n"
                                              "[vid_1234&pid_5678]\nModelSeries=Series7\nCDCForceBackgroundChr=1\n"
                                              "[Series7]\nCDCNoTopCorner=1\n"
                                              "[vid_1234&pid_0001]\nCDCForceHorizontal=0\n";
    SetQuenderluxINIPath(dir.c_str());
    ReleaseIniCache();
    apiResetModelProfiles();
    EXPECT_EQ(apiLoadModelProfile("vid_1234&pid_5678"), 1);
    EXPECT_EQ(apiLoadModelProfile("vid_1234&pid_5678"), 0);   // once per id
    EXPECT_EQ(apiLoadModelProfile("vid_1234&pid_0001"), 0);   // no series, no flag set
    // Malformed ids give -2: this one is cut short, the next has zz where hexadecimal digits
    // belong.
    EXPECT_EQ(apiLoadModelProfile("vid_12"), -2);
    EXPECT_EQ(apiLoadModelProfile("vid_zz34&pid_5678"), -2);
    int32_t series = -1;
    cdcCheckSeries(0x1234, 0x5678, &series);
    EXPECT_EQ(series, 7);
    int32_t lum = 0, chr = 0;
    cdcCheckModelBg(1, 0x1234, 0x5678, series, &lum, &chr);
    EXPECT_EQ(chr, 1);
    // The series section's flag applies to its model.
    CDCBackgroundInfo bg{};
    // Only f[5] and f[9] start at 1, so the 0 expected in f[9] below has to be written by the
    // call.
    int32_t f[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    double d[10] = {};
    cdcCheckModel(1, 0x1234, 0x5678, series, 1, 0, &bg, 8, 1, 300, 300, 0, 0, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                  &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7],
                  &d[8], &d[9]);
    EXPECT_EQ(f[9], 0);   // DoDetectCornerTop cleared
    apiResetModelProfiles();
    // series still holds 7 here, so the lookup must write 0 for a model it no longer knows.
    cdcCheckSeries(0x1234, 0x5678, &series);
    EXPECT_EQ(series, 0);
    SetQuenderluxINIPath("");
    ReleaseIniCache();
}

}  // namespace
