// The crop-deskew tuning keys of the configuration file: conversions,
// per-side forms, read once per process, and their effect on a page.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/CropDeskewKeys.h"
#include "api/quenderlux.h"
#include "core/Public.h"
#include "support/SheetScan.h"
#include "support/support.h"

namespace {

// The fixture gives a test its own scratch folder and drops the parsed keys before and after it.
// The keys are read once per process and then kept, so a test that writes a second file must call
// apiResetCropDeskewKeys before it asks again, or it still gets the values of the first read.
class CropKeys : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qxtest::ScratchDir("crop-keys");
        apiResetCropDeskewKeys();
    }
    // The path, the cached file and the parsed keys all outlive the fixture object, so each is put
    // back here; otherwise the next test in the process would start with this test's settings.
    void TearDown() override {
        SetQuenderluxINIPath("");
        ReleaseIniCache();
        apiResetCropDeskewKeys();
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of its statement,
    // so the text is on disk before the path is set and the cached file released. A body that
    // starts with its own section header leaves the [Quenderlux] section empty. The parsed keys
    // are not reset here; that is left to the caller.
    void Ini(const std::string &body) {
        std::ofstream(dir_ + "/Quenderlux.ini") << "[Quenderlux]\n" << body;
        SetQuenderluxINIPath(dir_.c_str());
        ReleaseIniCache();
    }
    std::string dir_;
};

TEST_F(CropKeys, DefaultsWithoutAFile) {
    SetQuenderluxINIPath(dir_.c_str());   // an empty folder
    ReleaseIniCache();
    const CropDeskewKeys &k = apiCropDeskewKeys("", 0, 0x03);
    EXPECT_EQ(k.AdaptiveMode, 1);
    EXPECT_EQ(k.UseBackgroundChr, 1);
    EXPECT_EQ(k.UseBackgroundLum, 0);
    EXPECT_EQ(k.FillBadPixels, 1);              // from BadPixelFlags bit 0
    EXPECT_EQ(k.BadPixelsAdaptiveMode[0], 1);   // bit 1, for the first strip's side
    EXPECT_EQ(k.BadPixelsAdaptiveMode[1], 0);
    EXPECT_EQ(k.ExtraCrop[1], 0);
    EXPECT_EQ(k.Shadow[1][3], 0);
    // Finding no file still counts as a read: the flag is set once the defaults have been handed
    // out.
    EXPECT_TRUE(apiCropDeskewKeysRead());
}

// On/off keys come out as 0 or 1, so -5 gives 0 and both 2 and 7 give 1, while an amount such as
// -12 keeps its sign and size.
TEST_F(CropKeys, ConversionsAndPerSideForms) {
    struct Row {
        const char *ini;
        // A pointer to member lets one loop check differently named fields. It cannot name a
        // single array element, so the threshold, which is kept per side, has its own table below.
        int64_t CropDeskewKeys::*field;   // scalar fields
        int64_t want;
    } rows[] = {
        {"DetectTaiwanIDCardBorder=0\n", &CropDeskewKeys::DetectTaiwanIDCardBorder, 0},
        {"DetectTaiwanIDCardBorder=-5\n", &CropDeskewKeys::DetectTaiwanIDCardBorder, 0},
        {"DetectTaiwanIDCardBorder=2\n", &CropDeskewKeys::DetectTaiwanIDCardBorder, 1},
        {"KeepShadow=7\n", &CropDeskewKeys::KeepShadow, 1},
        {"DocumentAnalysisAdaptiveMode=0\n", &CropDeskewKeys::AdaptiveMode, 0},
        {"ExtraAdjCropCompensation=-12\n", &CropDeskewKeys::ExtraCropCompensation, -12},
        {"FillBadPixels=0\n", &CropDeskewKeys::FillBadPixels, 0},
    };
    for (const Row &r : rows) {
        // Without the reset the second row would still see the values read from the first row's
        // file.
        apiResetCropDeskewKeys();
        Ini(r.ini);
        // Bit 0 of the flags is set here, which by itself would give FillBadPixels 1, so the last
        // row also shows that a 0 in the file wins over the flag.
        EXPECT_EQ(apiCropDeskewKeys("", 0, 0x01).*(r.field), r.want) << r.ini;
    }
    struct ThrRow {
        const char *value;
        int64_t want;
    } thr[] = {{"300", 0}, {"-1", 0}, {"255", 255}, {"17", 17}};
    // A threshold outside 0 to 255 becomes 0 and is not clamped: 300 gives 0, not 255, while 255
    // itself is kept.
    for (const ThrRow &t : thr) {
        apiResetCropDeskewKeys();
        Ini(std::string("BadPixelsSetRegionThr_F=") + t.value + "\n");
        EXPECT_EQ(apiCropDeskewKeys("", 0, 0).BadPixelsRegionThr[0], t.want) << t.value;
    }
    // A per-side corner switch wins over the common one for its side only.
    apiResetCropDeskewKeys();
    Ini("DisableCropWithCornersTop=1\nDisableCropWithCornersTop_R=0\nShadowAdjCropRear_Left=9\nDetectSideRange_F=4\n");
    const CropDeskewKeys &k = apiCropDeskewKeys("", 1, 0);
    EXPECT_EQ(k.DisableCornersTopSide[0], 1);
    EXPECT_EQ(k.DisableCornersTopSide[1], 0);
    EXPECT_EQ(k.Shadow[1][1], 9);
    EXPECT_EQ(k.Shadow[0][1], 0);
    EXPECT_EQ(k.DetectSideRange[0], 4);
    // Read once: a file written afterwards changes nothing.
    Ini("DisableCropWithCornersTop=0\nShadowAdjCropRear_Left=1\n");
    // Ini released the cached file but the parsed keys were not reset, so the 9 of the first file
    // stays and the new 1 is not seen.
    EXPECT_EQ(apiCropDeskewKeys("", 1, 0).Shadow[1][1], 9);
    EXPECT_EQ(apiCropDeskewKeys("", 1, 0).DisableCornersTopSide[0], 1);
}

// A model section's key reaches the page: an extra left crop from the file
// gives the bytes of the same crop asked for through OutImage.CropAdjust.
TEST_F(CropKeys, ExtraCropKeyActsLikeTheRecordsCropAdjust) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 300;
    sp.colour = false;
    sp.angleDeg = 2.0;
    sp.backing = 30;
    sp.scanWidthIn = 4.2, sp.scanHeightIn = 5.0;
    sp.docWidthIn = 3.0, sp.docHeightIn = 3.6, sp.docLeftIn = 0.6, sp.docTopIn = 0.7;
    const qxtest::SheetScan s = qxtest::MakeSheetScan(sp);
    // Runs the same page with a fresh record. DeskewCrop takes a writable buffer, so each run
    // works on its own copy of the pixels and the three results stay comparable.
    auto run = [&](int16_t adjustLeft, uint32_t *w) {
        NIDATA ni{};
        // This has to match the section name written to the file below, or the model's key would
        // not apply to the page.
        std::strcpy(ni.VIDPID, "vid_1234&pid_5678");
        ni.InImage.ScanType = SIMPLEX;
        ni.InImage.ScanMode = QX_MODE_GRAY;
        ni.InImage.BitsPerPixel = 8;
        ni.InImage.Channels = 1;
        ni.InImage.Pixel = static_cast<uint32_t>(s.width);
        ni.InImage.Line = static_cast<uint32_t>(s.height);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
        ni.InImage.XRes = ni.InImage.YRes = 300;
        ni.InImage.CurPages = 1;
        ni.InImage.BackgroundColor = 128;
        ni.OutImage.OutMode = QX_MODE_GRAY;
        ni.OutImage.AutoCrop = 0x11;
        ni.OutImage.Rotate = 1;
        ni.OutImage.CropAdjust.Left = adjustLeft;
        std::vector<uint8_t> src = s.pixels;
        unsigned char *out = nullptr;
        int64_t st = 0;
        EXPECT_EQ(DeskewCrop(src.data(), &out, &ni, nullptr, &st), 0);
        *w = ni.OutImage.ImageWidth;
        std::vector<uint8_t> bytes;
        // Gray output has one byte per pixel, so width times height, as the call left them in the
        // record, is the whole page. A null result leaves the vector empty.
        if (out) bytes.assign(out, out + static_cast<size_t>(ni.OutImage.ImageWidth) * ni.OutImage.ImageHeight);
        FreeMemory(out);
        return bytes;
    };
    InitializeLib("test_crop_keys");
    Ini("[vid_1234&pid_5678]\nExtraAdjCrop_Left=-30\n");
    uint32_t wKey = 0, wRecord = 0, wPlain = 0;
    const std::vector<uint8_t> byKey = run(0, &wKey);
    // Both the parsed keys and the file's crop must go before the next run; otherwise the -30
    // would come from the file as well as from the record.
    apiResetCropDeskewKeys();
    Ini("");
    const std::vector<uint8_t> byRecord = run(-30, &wRecord);
    const std::vector<uint8_t> plain = run(0, &wPlain);
    TerminateLib();
    // Checked first because two runs without output would both give empty vectors and compare as
    // equal.
    ASSERT_FALSE(byKey.empty());
    EXPECT_EQ(wKey, wRecord);
    EXPECT_TRUE(byKey == byRecord);
    // A negative adjustment cuts into the page: -30 makes it about 30 pixels narrower than the
    // plain run, with 3 pixels of tolerance.
    EXPECT_NEAR(static_cast<double>(wPlain) - static_cast<double>(wKey), 30.0, 3.0);
}

}  // namespace
