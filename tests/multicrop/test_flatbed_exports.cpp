// The flatbed paths of the crop exports on drawn flatbed pages: the series
// of DeskewCrop and GetMultipleImage, the lid-open crop, SwitchBackground's
// first document and the angle records, with their error answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "api/quenderlux.h"
#include "support/flatbed_scene.h"

using namespace qxtest;

namespace {

class FlatbedExports : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_flatbed"); }
    void TearDown() override {
        // Drain whatever a test left waiting.
        unsigned char *p = nullptr;
        int64_t st = 0;
        NIDATA ni{};
        while (GetMultipleImage(nullptr, &p, &ni, nullptr, &st) == 0) {
        }
        if (p) FreeMemory(p);
        TerminateLib();
    }
};

// Three white documents on a black lid: a card (top left), a receipt (top
// right, over 320 mm round), a photo (below), turned by 1.5, -4 and 7 degrees.
FlatbedScene ThreeDocs(int channels = 3) {
    FlatbedScene sc = MakePlainLid(2100, 2900, channels, 22, 300);
    const uint8_t w[3] = {235, 235, 230};
    DrawRectangle(sc, SceneBox{560, 450, 1011, 638, 1.5}, w);
    DrawRectangle(sc, SceneBox{1650, 800, 700, 1300, -4}, w);
    DrawRectangle(sc, SceneBox{900, 2250, 1300, 900, 7}, w);
    return sc;
}

NIDATA Ni(const FlatbedScene &sc) {
    NIDATA ni{};
    ni.InImage.ScanType = FLATBED;
    ni.InImage.ScanMode = sc.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * sc.channels);
    ni.InImage.Channels = static_cast<uint8_t>(sc.channels);
    ni.InImage.Pixel = static_cast<uint32_t>(sc.width);
    ni.InImage.Line = static_cast<uint32_t>(sc.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(sc.width * sc.channels);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(sc.dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 22;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = 1;
    ni.OutImage.Rotate = 1;
    ni.OutImage.RefBlankSize = 777;
    return ni;
}

}  // namespace

// DeskewCrop gives document 0 with status 2, GetMultipleImage documents 1
// and 2 with status 1 and 0, a fourth call (-4005, -1009) and a null
// pointer. One output variable for the whole series: each call releases the
// image it still holds (the leak checker sees the rest).
TEST_F(FlatbedExports, ThreeDocumentSeries) {
    FlatbedScene sc = ThreeDocs();
    NIDATA ni = Ni(sc);
    unsigned char *out = nullptr;
    DOCINFO di{};
    int64_t st = 0;
    ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, &di, &st), 0);
    EXPECT_EQ(st, 2);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(ni.OutImage.ImageWidth, 1011, 3);
    EXPECT_NEAR(ni.OutImage.ImageHeight, 638, 3);
    EXPECT_NEAR(di.SkewedAngle, 1.5, 3.0 / 128);
    EXPECT_EQ(ni.InImage.BackgroundColor, 0);   // below 61 reads as black
    EXPECT_EQ(+ni.OutImage.RefBlankSize, 777u);
    const struct {
        uint32_t w, h;
        float angle;
        int64_t status;
    } next[] = {{700, 1300, -4, 1}, {1300, 900, 7, 0}};
    for (const auto &n : next) {
        ASSERT_EQ(GetMultipleImage(nullptr, &out, &ni, &di, &st), 0);
        EXPECT_EQ(st, n.status);
        EXPECT_NEAR(ni.OutImage.ImageWidth, n.w, 3);
        EXPECT_NEAR(ni.OutImage.ImageHeight, n.h, 3);
        EXPECT_NEAR(di.SkewedAngle, n.angle, 3.0 / 128);
        EXPECT_EQ(+ni.OutImage.RefBlankSize, 777u);
    }
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &ni, &di, &st), ERR_NODATA);
    EXPECT_EQ(st, QS_BADSETTING);
    EXPECT_EQ(out, nullptr);   // the last image was released with the answer
}

// OutImage.CropAdjust grows or shrinks each side of the document; a side
// grows by at most the page's width (left, right) or height (top, bottom).
// On a 48 KB page, 19275 on every side once asked for a 1.5 GB image.
TEST_F(FlatbedExports, CropAdjustHeldToThePageSize) {
    FlatbedScene sc = MakePlainLid(200, 240, 1, 22, 100);
    const uint8_t white[3] = {235, 235, 235};
    DrawRectangle(sc, SceneBox{99.5, 119.5, 100, 120, 0}, white);
    const struct Case {
        const char *what;
        int16_t left, top, right, bottom;
        uint32_t width, height;
    } cases[] = {
        {"within the page", 30, 10, 30, 10, 160, 140},
        {"shrinking", -20, -30, 0, 0, 80, 90},
        {"exactly the page", 200, 240, 200, 240, 500, 600},
        {"far beyond the page", 19275, 19275, 19275, 19275, 500, 600},
        {"one side beyond, one shrinking", 19275, -20, 0, 0, 300, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NIDATA ni = Ni(sc);
        ni.OutImage.CropAdjust.Left = c.left, ni.OutImage.CropAdjust.Top = c.top;
        ni.OutImage.CropAdjust.Right = c.right, ni.OutImage.CropAdjust.Bottom = c.bottom;
        unsigned char *out = nullptr;
        int64_t st = -1;
        ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), 0);
        EXPECT_EQ(st, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(ni.OutImage.ImageWidth, c.width, 3);
        EXPECT_NEAR(ni.OutImage.ImageHeight, c.height, 3);
        FreeMemory(out);
    }
}

// One document: status 0 and nothing left; an empty lid: no document,
// (ERR_NODATA, QS_NORESULT) and the output pointer untouched; a series left
// unfetched is released when the next page refills the set.
TEST_F(FlatbedExports, OneNoneAndUnfetchedSeries) {
    FlatbedScene one = MakePlainLid(1500, 1500, 3, 22, 300);
    const uint8_t w[3] = {220, 220, 220};
    DrawRectangle(one, SceneBox{700, 700, 800, 500, 2}, w);
    NIDATA ni = Ni(one);
    unsigned char *out = nullptr;
    int64_t st = 0;
    ASSERT_EQ(DeskewCrop(one.px.data(), &out, &ni, nullptr, &st), 0);
    EXPECT_EQ(st, 0);
    unsigned char *keep = out;
    out = nullptr;
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &ni, nullptr, &st), ERR_NODATA);
    FreeMemory(keep);

    FlatbedScene empty = MakePlainLid(1500, 1500, 3, 22, 300);
    NIDATA ne = Ni(empty);
    unsigned char marker = 0;
    out = &marker;
    EXPECT_EQ(DeskewCrop(empty.px.data(), &out, &ne, nullptr, &st), ERR_NODATA);
    EXPECT_EQ(st, QS_NORESULT);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(+ne.OutImage.ImageWidth, 0u);

    FlatbedScene three = ThreeDocs();
    NIDATA n3 = Ni(three);
    out = nullptr;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(DeskewCrop(three.px.data(), &out, &n3, nullptr, &st), 0);
        EXPECT_EQ(st, 2);
    }
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &n3, nullptr, &st), 0);
    EXPECT_EQ(st, 1);   // the last page's series, from its second document
    EXPECT_NEAR(n3.OutImage.ImageWidth, 700, 3);
    FreeMemory(out);
}

// The last TerminateLib releases documents never fetched: after a new
// InitializeLib nothing of the old page is waiting.
TEST_F(FlatbedExports, LastTerminationReleasesTheWaitingSeries) {
    FlatbedScene sc = ThreeDocs();
    NIDATA ni = Ni(sc);
    unsigned char *out = nullptr;
    int64_t st = 0;
    ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), 0);
    EXPECT_EQ(st, 2);
    FreeMemory(out);
    out = nullptr;
    TerminateLib();
    InitializeLib("test_flatbed");
    EXPECT_EQ(GetMultipleImage(nullptr, &out, &ni, nullptr, &st), ERR_NODATA);
    EXPECT_EQ(out, nullptr);
}

// Rotate and AutoCrop choose the option: Rotate 3 with AutoCrop turns each
// document a quarter, without AutoCrop the whole page; Rotate 6 splits and
// deskews without a turn.
TEST_F(FlatbedExports, RotateAndAutoCropChooseTheOption) {
    FlatbedScene sc = ThreeDocs(1);
    struct Case {
        uint8_t rotate, autoCrop;
        uint32_t w, h;
        int64_t status;
    } cases[] = {
        {3, 1, 638, 1011, 2},      // option 9
        {3, 0, 2900, 2100, 0},     // option 11: the page, turned
        {6, 1, 1011, 638, 2},      // option 0
        {6, 0, 1011, 638, 2},
        {1, 0, 2100, 2900, 0},     // option 3: the page as it is
    };
    for (const auto &c : cases) {
        NIDATA ni = Ni(sc);
        ni.OutImage.Rotate = c.rotate;
        ni.OutImage.AutoCrop = c.autoCrop;
        unsigned char *out = nullptr;
        int64_t st = 0;
        ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), 0) << int(c.rotate);
        EXPECT_EQ(st, c.status) << int(c.rotate);
        EXPECT_NEAR(ni.OutImage.ImageWidth, c.w, 3) << int(c.rotate);
        EXPECT_NEAR(ni.OutImage.ImageHeight, c.h, 3) << int(c.rotate);
        FreeMemory(out);
        out = nullptr;
        while (GetMultipleImage(nullptr, &out, &ni, nullptr, &st) == 0) {
        }
    }
}

// Error answers of the flatbed branch.
TEST_F(FlatbedExports, DeskewCropRefusals) {
    FlatbedScene sc = ThreeDocs();
    struct Case {
        const char *what;
        uint8_t mode, bits;
        uint16_t xres;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"32 bits", 8, 32, 300, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"mode RGB, 8 bits", 4, 8, 300, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"XRes 0", 4, 24, 0, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {"BW", 1, 24, 300, ERR_BADVALUE, QS_MODEUNSUPPORTED},
    };
    for (const auto &c : cases) {
        NIDATA ni = Ni(sc);
        ni.InImage.ScanMode = c.mode;
        ni.InImage.BitsPerPixel = c.bits;
        ni.InImage.XRes = c.xres;
        unsigned char *out = nullptr;
        int64_t st = 0;
        EXPECT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

// Clean-up asked on every document (ID card with border, read as without):
// a clean-up that fails leaves each document its crop; the call succeeds.
TEST_F(FlatbedExports, EdgeCleanupOfEachDocument) {
    FlatbedScene sc = ThreeDocs();
    NIDATA ni = Ni(sc);
    ni.OutImage.EdgeCleanup = EDGE_TAIWANIDCARD | EDGE_TAIWANIDCARDBORDER;
    unsigned char *out = nullptr;
    int64_t st = 0;
    ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), 0);
    EXPECT_EQ(st, 2);
    EXPECT_GT(+ni.OutImage.ImageWidth, 0u);
    FreeMemory(out);
}

// Lid open: lamp-on minus lamp-off gives every document; the checks come
// before any pixel is read; a lamp-on value below the lamp-off one gives 0.
TEST_F(FlatbedExports, NoUpperCover) {
    LampPair lp = MakeLampPair(5, 300);
    NIDATA ni = Ni(lp.lampOn);
    ni.InImage.BackgroundColor = 10;
    unsigned char *out = nullptr;
    int64_t st = 0;
    ASSERT_EQ(DeskewCrop_FB_NoUpperCover(lp.lampOn.px.data(), lp.lampOff.data(), &out, &ni, nullptr, nullptr, &st), 0);
    EXPECT_EQ(st, static_cast<int64_t>(lp.lampOn.docs.size()) - 1);
    FreeMemory(out);
    out = nullptr;
    while (GetMultipleImage(nullptr, &out, &ni, nullptr, &st) == 0) {
    }

    struct Case {
        const char *what;
        uint8_t type, mode, bits, bg;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"white background", FLATBED, 4, 24, 200, ERR_NOTSUPPORT, QS_ILLEGALDATA},
        {"sheet-fed", SIMPLEX, 4, 24, 10, ERR_NOTSUPPORT, QS_ILLEGALDATA},
        {"RGB mode, 8 bits", FLATBED, 4, 8, 10, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"gray mode, 24 bits", FLATBED, 2, 24, 10, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"BW", FLATBED, 1, 8, 10, ERR_BADVALUE, QS_MODEUNSUPPORTED},
    };
    // A tiny page: any read beyond it shows under the address checker.
    std::vector<uint8_t> on(4 * 4 * 3, 30), off(4 * 4, 50);
    for (const auto &c : cases) {
        NIDATA n{};
        n.InImage.ScanType = c.type;
        n.InImage.ScanMode = c.mode;
        n.InImage.BitsPerPixel = c.bits;
        n.InImage.Pixel = n.InImage.Line = 4;
        n.InImage.BytesPerLine = 4u * c.bits / 8;
        n.InImage.XRes = n.InImage.YRes = 300;
        n.InImage.BackgroundColor = c.bg;
        EXPECT_EQ(DeskewCrop_FB_NoUpperCover(on.data(), off.data(), &out, &n, nullptr, nullptr, &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
    }
    EXPECT_EQ(DeskewCrop_FB_NoUpperCover(on.data(), nullptr, &out, &ni, nullptr, nullptr, &st), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(DeskewCrop_FB_NoUpperCover(on.data(), off.data(), &out, nullptr, nullptr, nullptr, &st), ERR_BADVALUE);
    EXPECT_EQ(st, QS_BADPOINTER);

    // Gray: lamp-on 30 over lamp-off 50 is 0; a document of 200 over 50 is 150.
    FlatbedScene g = MakePlainLid(1200, 1200, 1, 30, 300);
    const uint8_t doc[3] = {200, 200, 200};
    DrawRectangle(g, SceneBox{600, 600, 700, 500, 5}, doc);
    std::vector<uint8_t> dark(static_cast<size_t>(1200 * 1200), 50);
    NIDATA gn = Ni(g);
    gn.InImage.BackgroundColor = 10;
    gn.OutImage.Rotate = 0;   // option 2: the axis-parallel box keeps lid in its corners
    ASSERT_EQ(DeskewCrop_FB_NoUpperCover(g.px.data(), dark.data(), &out, &gn, nullptr, nullptr, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[static_cast<size_t>(gn.OutImage.ImageHeight / 2) * gn.OutImage.ImageWidth + gn.OutImage.ImageWidth / 2],
                150, 2);
    const uint32_t w = gn.OutImage.ImageWidth, h = gn.OutImage.ImageHeight;
    FreeMemory(out);
    out = nullptr;
    // The same lamp-on page at x 3, y 2 in rows of 1211 bytes, in a block of
    // exactly the bytes the record describes: the same document.
    const size_t stride = 1211;
    std::vector<uint8_t> framed(stride * (1200 + 2 - 1) + 3 + 1200, 7);
    for (int y = 0; y < 1200; ++y) std::memcpy(framed.data() + (y + 2) * stride + 3, g.row(y), 1200);
    NIDATA fn = gn;
    fn.InImage.x = 3;
    fn.InImage.y = 2;
    fn.InImage.BytesPerLine = static_cast<uint32_t>(stride);
    ASSERT_EQ(DeskewCrop_FB_NoUpperCover(framed.data(), dark.data(), &out, &fn, nullptr, nullptr, &st), 0);
    EXPECT_EQ(+fn.OutImage.ImageWidth, w);
    EXPECT_EQ(+fn.OutImage.ImageHeight, h);
    FreeMemory(out);
}

// SwitchBackground on a flatbed page: the first document, the others only
// counted; nothing waits for GetMultipleImage; a white background refused.
TEST_F(FlatbedExports, SwitchBackgroundFirstDocument) {
    FlatbedScene sc = ThreeDocs();
    NIDATA ni = Ni(sc);
    unsigned char *out = nullptr;
    int64_t st = 0;
    ASSERT_EQ(SwitchBackground(sc.px.data(), &out, &ni, nullptr, &st), 0);
    EXPECT_EQ(st, 2);
    EXPECT_NEAR(ni.OutImage.ImageWidth, 1011, 3);
    unsigned char *next = nullptr;
    EXPECT_EQ(GetMultipleImage(nullptr, &next, &ni, nullptr, &st), ERR_NODATA);
    FreeMemory(out);
    out = nullptr;
    ni.InImage.BackgroundColor = 200;
    EXPECT_EQ(SwitchBackground(sc.px.data(), &out, &ni, nullptr, &st), ERR_NOTSUPPORT);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    FlatbedScene empty = MakePlainLid(800, 800, 3, 22, 300);
    NIDATA ne = Ni(empty);
    EXPECT_EQ(SwitchBackground(empty.px.data(), &out, &ne, nullptr, &st), ERR_NODATA);
    EXPECT_EQ(st, QS_NORESULT);
    EXPECT_EQ(out, nullptr);
}

// The angle records: three documents with room for two give records 0 and
// 1 and -1023; 1.5 degrees is 192/128; no document gives status 0; the
// ID-card mark comes back 0 and keeps only cards; bands give the flat
// answer; a series waiting for GetMultipleImage is not disturbed.
TEST_F(FlatbedExports, DetectAngleRecords) {
    FlatbedScene sc = ThreeDocs();
    NIDATA ni = Ni(sc);
    std::vector<DocumentRecord> recs(4);
    DocumentRecord *p = recs.data();
    int64_t room = 2, st = 0;
    ASSERT_EQ(DeskewCropOnlyDetectAngle(sc.px.data(), &p, &ni, &room, &st), 0);
    EXPECT_EQ(st, QS_MOREDOCUMENTS);
    EXPECT_EQ(recs[0].Index, 0);
    EXPECT_EQ(recs[1].Index, 1);
    EXPECT_NEAR(static_cast<double>(recs[0].Angle), 192, 3);
    EXPECT_NEAR(static_cast<double>(recs[1].Angle), -4 * 128, 3);
    EXPECT_NEAR(static_cast<double>(recs[0].Width), 1011, 3);
    EXPECT_NEAR(static_cast<double>(recs[0].XPoint), 560 - 505 * std::cos(0.02618) + 318.5 * std::sin(0.02618), 3);
    EXPECT_NEAR(static_cast<double>(recs[0].YPoint), 450 - 505 * std::sin(0.02618) - 318.5 * std::cos(0.02618), 3);
    EXPECT_EQ(recs[2].Width, 0);   // no room: not written

    // Bands: the page in three pieces.
    MULTIBANDIMAGE bands[3];
    std::memset(bands, 0, sizeof bands);
    const int cut[4] = {0, 800, 1750, sc.height};
    for (int b = 0; b < 3; ++b) {
        bands[b].pBand = sc.row(cut[b]);
        bands[b].Lines = cut[b + 1] - cut[b];
    }
    std::vector<DocumentRecord> mb(4);
    DocumentRecord *q = mb.data();
    room = 4;
    ASSERT_EQ(DeskewCropOnlyDetectAngle_MB(3, bands, &q, &ni, &room, &st), 0);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(std::memcmp(mb.data(), recs.data(), 2 * sizeof(DocumentRecord)), 0);

    // A series waiting for GetMultipleImage survives an angle call.
    unsigned char *out = nullptr;
    ASSERT_EQ(DeskewCrop(sc.px.data(), &out, &ni, nullptr, &st), 0);
    ASSERT_EQ(DeskewCropOnlyDetectAngle(sc.px.data(), &p, &ni, &room, &st), 0);
    ASSERT_EQ(GetMultipleImage(nullptr, &out, &ni, nullptr, &st), 0);
    EXPECT_EQ(st, 1);
    FreeMemory(out);
    out = nullptr;
    while (GetMultipleImage(nullptr, &out, &ni, nullptr, &st) == 0) {
    }

    // ID-card mark: only the card stays.
    recs.assign(4, DocumentRecord{});
    recs[0].Index = 1;
    ASSERT_EQ(DeskewCropOnlyDetectAngle(sc.px.data(), &p, &ni, &room, &st), 0);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(recs[0].Index, 0);
    EXPECT_NEAR(static_cast<double>(recs[0].Width), 1011, 3);

    FlatbedScene empty = MakePlainLid(800, 800, 3, 22, 300);
    NIDATA ne = Ni(empty);
    recs.assign(4, DocumentRecord{});
    ASSERT_EQ(DeskewCropOnlyDetectAngle(empty.px.data(), &p, &ne, &room, &st), 0);
    EXPECT_EQ(st, 0);

    struct Case {
        const char *what;
        int64_t room;
        uint8_t bits;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"no room", 0, 24, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"32 bits", 4, 32, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"depth not the mode's", 4, 8, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
    };
    for (const auto &c : cases) {
        NIDATA n = Ni(sc);
        n.InImage.BitsPerPixel = c.bits;
        int64_t r = c.room;
        EXPECT_EQ(DeskewCropOnlyDetectAngle(sc.px.data(), &p, &n, &r, &st), c.msg) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
    }
    room = 4;
    EXPECT_EQ(DeskewCropOnlyDetectAngle_MB(0, bands, &q, &ni, &room, &st), ERR_ILLEGALINPUTBUFFER);
    MULTIBANDIMAGE many[31];
    for (auto &b : many) b = bands[0];
    EXPECT_EQ(DeskewCropOnlyDetectAngle_MB(31, many, &q, &ni, &room, &st), ERR_NOTSUPPORT);
    EXPECT_EQ(st, QS_FUNCTIONUNSPPORTED);
}
