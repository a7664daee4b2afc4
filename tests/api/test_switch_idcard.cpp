// SwitchBackground and TaiwanIDCard on sheet-fed pages: the background
// switch crops like DeskewCrop, and the two sides of a card come out at the
// size of the side that decides the crop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/quenderlux.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"

namespace {

// Makes a synthetic colour scan of one card. At 200 dpi the default card measures 674 x 425 pixels
// (3.37 * 200 and 2.125 * 200) inside a scan area of 4.2 x 3.4 inches, which leaves a border for
// the turned corners. The tests vary the angle, the seed and, for the second side of a pair, the
// card size.
qxtest::SheetScan Card(double angle, unsigned seed, double w = 3.37, double h = 2.125) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 200;
    sp.colour = true;
    sp.angleDeg = angle;
    sp.backing = 30;
    sp.scanWidthIn = 4.2, sp.scanHeightIn = 3.4;
    sp.docWidthIn = w, sp.docHeightIn = h, sp.docLeftIn = 0.4, sp.docTopIn = 0.5;
    sp.seed = seed;
    return qxtest::MakeSheetScan(sp);
}

// Describes a scan from Card to the library. Everything not set here stays 0, so Merge2Side is off
// until a test turns it on.
NIDATA Ni(const qxtest::SheetScan &s, uint8_t scanType) {
    NIDATA ni{};
    ni.InImage.ScanType = scanType;
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = static_cast<uint32_t>(s.width);
    ni.InImage.Line = static_cast<uint32_t>(s.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(s.dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = QX_MODE_RGB;
    ni.OutImage.AutoCrop = 0x11;
    ni.OutImage.Rotate = 1;
    return ni;
}

// Brackets each test with InitializeLib and TerminateLib. DeskewCropCont has to come before
// TerminateLib, while the library is still initialised.
class SwitchAndCard : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_switch_idcard"); }
    void TearDown() override {
        NIDATA ni{};
        int64_t st = 0, req = 0;
        DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req);
        TerminateLib();
    }
};

TEST_F(SwitchAndCard, SwitchBackgroundCropsTheDocument) {
    const qxtest::SheetScan s = Card(3.0, 5);
    NIDATA ni = Ni(s, SIMPLEX);
    std::vector<uint8_t> src = s.pixels;
    // Starts null and comes back pointing at a block that the caller must release with FreeMemory.
    unsigned char *out = nullptr;
    DOCINFO info{};
    int64_t st = -1;
    ASSERT_EQ(SwitchBackground(src.data(), &out, &ni, &info, &st), 0);
    ASSERT_NE(out, nullptr);
    // The tolerance of 0.05 inch is 10 pixels at 200 dpi; the 1e-9 keeps a result exactly on the
    // limit from failing through floating-point rounding.
    EXPECT_NEAR(ni.OutImage.ImageWidth / 200.0, 3.37, 0.05 + 1e-9);
    EXPECT_NEAR(ni.OutImage.ImageHeight / 200.0, 2.125, 0.05 + 1e-9);
    // The reported angle has the opposite sign to the one the card was drawn with: 3.0 in, about
    // -3.0 out.
    EXPECT_NEAR(info.SkewedAngle, -3.0, 0.2);
    FreeMemory(out);
    // The checks before the engine.
    EXPECT_EQ(SwitchBackground(nullptr, &out, &ni, nullptr, &st), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(SwitchBackground(src.data(), &out, nullptr, nullptr, &st), ERR_BADVALUE);
    EXPECT_EQ(st, QS_BADPOINTER);
}

// SwitchBackground's own exit lines: the plain "Out" of its checks, the
// "Out: Msg=, Status=" line of a sheet-fed page.
TEST_F(SwitchAndCard, SwitchBackgroundExitLines) {
    qxtest::DebugScope scope("switch-exit", 0x3);
    const qxtest::SheetScan s = Card(2.0, 6);
    std::vector<uint8_t> src = s.pixels;
    const struct {
        const char *what;
        bool source;
        uint8_t scanMode;
        int32_t msg;
        // The closing newline makes the match exact: the plain "Out" line cannot be satisfied by
        // "Out: Msg=0, Status=0".
        const char *line;
    } cases[] = {
        {"no source", false, QX_MODE_RGB, ERR_ILLEGALINPUTBUFFER, "] SwitchBackground Out\n"},
        {"1-bit mode", true, QX_MODE_BW, ERR_BADVALUE, "] SwitchBackground Out\n"},
        {"sheet-fed page", true, QX_MODE_RGB, 0, "] SwitchBackground Out: Msg=0, Status=0\n"},
    };
    for (const auto &c : cases) {
        // Built afresh for each case, because a successful call writes its results into ni.
        NIDATA ni = Ni(s, SIMPLEX);
        ni.InImage.ScanMode = c.scanMode;
        unsigned char *out = nullptr;
        int64_t st = -1;
        // The search starts where the log ended before the call. The first two cases expect the
        // same text, so a search from the beginning would let the second pass on the first one's
        // line.
        const size_t before = scope.log().size();
        EXPECT_EQ(SwitchBackground(c.source ? src.data() : nullptr, &out, &ni, nullptr, &st), c.msg) << c.what;
        EXPECT_NE(scope.log().find(c.line, before), std::string::npos) << c.what;
        FreeMemory(out);
    }
}

TEST_F(SwitchAndCard, TwoSidesComeOutAtOneSize) {
    // The sides differ in angle and size, the second being 700 x 450 pixels against 674 x 425, so
    // equal outputs cannot come from equal inputs.
    const qxtest::SheetScan a = Card(2.0, 5), b = Card(-4.0, 9, 3.5, 2.25);
    std::vector<uint8_t> pa = a.pixels, pb = b.pixels;
    NIDATA ni = Ni(a, DUPLEX);
    unsigned char *o1 = nullptr, *o2 = nullptr;
    int64_t st = -1;
    ASSERT_EQ(TaiwanIDCard(pa.data(), pb.data(), &o1, &o2, &ni, nullptr, &st), 0);
    ASSERT_NE(o1, nullptr);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(ni.OutImage.ImageWidth / 200.0, 3.37, 0.05 + 1e-9);
    EXPECT_NEAR(ni.OutImage.ImageHeight / 200.0, 2.125, 0.05 + 1e-9);
    // The second side alone, as a first page, has its own size; in the pair
    // it takes the first side's.
    NIDATA one = Ni(b, DUPLEX);
    unsigned char *alone = nullptr;
    ASSERT_EQ(TaiwanIDCard(nullptr, pb.data(), nullptr, &alone, &one, nullptr, &st), 0);
    NIDATA first = Ni(a, DUPLEX);
    unsigned char *f = nullptr;
    ASSERT_EQ(TaiwanIDCard(pa.data(), nullptr, &f, nullptr, &first, nullptr, &st), 0);
    // Copied into plain variables because packed fields cannot bind to the references the EXPECT
    // macros take.
    const uint32_t pairW = ni.OutImage.ImageWidth, pairH = ni.OutImage.ImageHeight;
    const uint32_t aloneW = one.OutImage.ImageWidth, firstW = first.OutImage.ImageWidth, firstH = first.OutImage.ImageHeight;
    // The cards differ by 26 pixels in width; asking for more than 10 leaves room for crop error
    // yet proves that the second side alone really comes out wider.
    EXPECT_GT(aloneW, firstW + 10);
    EXPECT_EQ(pairW, firstW);
    EXPECT_EQ(pairH, firstH);
    FreeMemory(o1), FreeMemory(o2), FreeMemory(alone), FreeMemory(f);
}

// A refused call must leave the output pointers as they were. The first one points at a local
// array, so a replaced pointer shows at once, and nothing needs releasing afterwards.
TEST_F(SwitchAndCard, RefusalsKeepTheCallersBuffers) {
    const qxtest::SheetScan a = Card(1.0, 5);
    std::vector<uint8_t> pa = a.pixels, pb = a.pixels;
    unsigned char mine[16] = {};
    struct Case {
        const char *what;
        uint8_t scanType;
        uint8_t merge;
        bool two;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"simplex with four buffers", SIMPLEX, 0, true, ERR_BADVALUE, QS_BADPOINTER},
        {"flatbed", FLATBED, 0, false, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"merged sides", DUPLEX, 0x01, false, ERR_NOTSUPPORT, QS_ILLEGALDATA},
    };
    for (const Case &c : cases) {
        NIDATA ni = Ni(a, c.scanType);
        ni.OutImage.Merge2Side = c.merge;
        unsigned char *o1 = mine, *o2 = nullptr;
        int64_t st = 0;
        EXPECT_EQ(TaiwanIDCard(pa.data(), c.two ? pb.data() : nullptr, &o1, &o2, &ni, nullptr, &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(o1, mine) << c.what;
        EXPECT_EQ(o2, nullptr) << c.what;
    }
    int64_t st = 0;
    unsigned char *o1 = nullptr;
    // The first source has no output pointer of its own, and the NIDATA pointer is null as well;
    // the expected codes show that the buffer error is the one reported.
    EXPECT_EQ(TaiwanIDCard(pa.data(), nullptr, nullptr, &o1, nullptr, nullptr, &st), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(st, QS_ILLEGALINPUTBUFFER);
}

}  // namespace
