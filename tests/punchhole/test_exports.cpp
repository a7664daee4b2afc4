// The three punch-hole exports: the frame's checks and codes, the
// background triple from BackgroundColor or the configuration keys, the
// record handed from detection to repair, and hostile records and pages.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "punchhole/punchhole.h"
#include "support/HolePage.h"
#include "support/support.h"

namespace {

// Rows are packed without padding, so BytesPerLine is w times whole bytes per pixel: 64 pixels at
// 24 bits give 192. With 1 bit the division yields 0, which is enough for a case that expects a
// refusal. The default background 230 stays clear of 255, the value that makes repair look at the
// configuration keys.
NIDATA PageNi(uint32_t w, uint32_t h, uint8_t mode, uint8_t bits, uint16_t dpi, uint8_t background = 230) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = bits;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = w * (bits / 8);
    ni.InImage.XRes = ni.InImage.YRes = dpi;
    ni.InImage.BackgroundColor = background;
    return ni;
}

// Four empty lists, as detection leaves them for a page without holes.
PunchHoleInfo EmptyRecord() {
    PunchHoleInfo info{};
    // With 16-byte boxes, 6144 bytes hold 384 entries, and 12288 bytes hold 384 pairs of 32 bytes.
    // The counts stay 0 from the value initialisation, so the lists' contents count for nothing
    // until a test sets a number.
    info.pSquareHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 6144, 0));
    info.pCircleHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 6144, 0));
    info.pEllipseHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 6144, 0));
    info.pDoubleHoles = static_cast<PunchHoleDoubleBox *>(AllocateMemory(nullptr, 12288, 0));
    return info;
}

// For records that a repair has not consumed. Resetting the record afterwards leaves no dangling
// pointer behind that a second release could free again.
void ReleaseRecord(PunchHoleInfo &info) {
    FreeMemory(info.pSquareHoles);
    FreeMemory(info.pCircleHoles);
    FreeMemory(info.pEllipseHoles);
    FreeMemory(info.pDoubleHoles);
    info = PunchHoleInfo{};
}

// Runs first in this program: the repair export reads its keys on its first
// call with BackgroundColor 255 and keeps the triple afterwards. A box over
// the whole small page sees no paper and takes the gray of the triple.
TEST(PunchHoleExports, BackgroundTripleFromKeys) {
    const std::string dir = qxtest::ScratchDir("punchhole_ini");
    FILE *f = std::fopen((dir + "/Quenderlux.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // R alone is written. G and B come out as 255 in the expected triple, so this also covers keys
    // that are absent from the file.
    std::fputs("[Quenderlux]\nPHRBackgroundColorR=200\n", f);
    std::fclose(f);
    // The path has to be in place before the first repair call below, since the keys are not read
    // again later.
    SetQuenderluxINIPath(dir.c_str());
    struct Step {
        uint8_t background;
        // The order of the steps matters. The first 255 reads the keys and gives 237, 0 then
        // replaces the triple with black, and the second 255 must return that kept 0 instead of
        // going back to 237.
        uint8_t want;
    } steps[] = {{255, 237}, {0, 0}, {255, 0}, {100, 100}};   // gray of (200, 255, 255) is 237
    // The page value 50 differs from the four expected grays, so a pixel left unpainted cannot
    // pass for a painted one.
    std::vector<uint8_t> page(40 * 40, 50);
    for (const auto &s : steps) {
        NIDATA ni = PageNi(40, 40, 2, 8, 300, s.background);
        PunchHoleInfo info = EmptyRecord();
        info.SquareNum = 1;
        info.pSquareHoles[0] = PunchHoleBox{-10, -10, 60, 60};
        unsigned char *out = nullptr;
        // Status starts at 1, so the check for 0 below also proves that the export wrote it.
        int64_t status = 1;
        ASSERT_EQ(PunchHoleRepair(page.data(), &out, &ni, nullptr, &status, &info), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out[0], s.want) << int(s.background);
        EXPECT_EQ(out[40 * 40 - 1], s.want);
        EXPECT_EQ(info.pSquareHoles, nullptr);   // the lists are consumed and the pointers cleared
        FreeMemory(out);
    }
    SetQuenderluxINIPath("");
}

TEST(PunchHoleExports, FrameChecksAndCodes) {
    // Sized for four bytes per pixel, the widest format in the table, so that one buffer serves
    // all the cases.
    std::vector<uint8_t> page(64 * 64 * 4, 200);
    // The two sides of the resolution limit are both in the table: at 50 dpi the working page is
    // (200/50)^2 = 16 times the page and passes, at 49 dpi it is about 16.7 times and is refused.
    // An unsupported depth and a mode that does not fit its depth report different status codes.
    struct Case {
        const char *name;
        uint8_t mode, bits;
        uint16_t dpi;
        int64_t msg, status;
    } cases[] = {
        {"32-bit page", 8, 32, 300, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"1-bit page", 1, 1, 300, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"colour mode with 8 bits", 4, 8, 300, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"gray mode with 24 bits", 2, 24, 300, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"four-byte mode with 24 bits", 16, 24, 300, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"unknown mode", 3, 8, 300, ERR_BADVALUE, QS_PROCESSFAILED},
        {"resolution 0", 2, 8, 0, ERR_BADVALUE, QS_PROCESSFAILED},
        // Below 50 dpi the 200-dpi working page is more than 16 times the page.
        {"resolution 10", 4, 24, 10, ERR_BADVALUE, QS_PROCESSFAILED},
        {"resolution 49", 2, 8, 49, ERR_BADVALUE, QS_PROCESSFAILED},
        {"resolution 50: a copy", 2, 8, 50, 0, 0},
        {"resolution 65535: a copy", 4, 24, 65535, 0, 0},
        {"gray page", 2, 8, 200, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case, so an output width left by an earlier success cannot
        // satisfy the check below.
        NIDATA ni = PageNi(64, 64, c.mode, c.bits, c.dpi);
        unsigned char *out = nullptr;
        int64_t status = 1;
        EXPECT_EQ(PunchHoleRemoval(page.data(), &out, &ni, nullptr, &status), c.msg);
        EXPECT_EQ(status, c.status);
        if (c.msg == 0) {
            EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), 64u);
            // The page is one flat gray without holes, so success means an exact copy: 4096 bytes
            // for gray, 12288 for colour.
            EXPECT_EQ(std::memcmp(out, page.data(), 64 * 64 * (c.bits / 8)), 0);
        }
        FreeMemory(out);
    }
    NIDATA ni = PageNi(64, 64, 2, 8, 300);
    unsigned char *out = nullptr;
    int64_t status = 1;
    EXPECT_EQ(PunchHoleRemoval(page.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    // Without a status pointer the return value is the one channel left to report the error.
    EXPECT_EQ(PunchHoleRemoval(page.data(), &out, &ni, nullptr, nullptr), ERR_BADVALUE);
    PunchHoleInfo info{};
    EXPECT_EQ(PunchHoleDetection(page.data(), nullptr, &ni, nullptr, &status, &info), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(PunchHoleRemoval(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    // A working page over 2^26 pixels (resolution 1) is refused.
    std::vector<uint8_t> big(600 * 600, 200);
    // Scaling from 1 to 200 dpi would make the working page 120000 pixels a side, 1.44e10 in all,
    // which no longer fits a 32-bit count either.
    NIDATA huge = PageNi(600, 600, 2, 8, 1);
    EXPECT_EQ(PunchHoleRemoval(big.data(), &out, &huge, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_PROCESSFAILED);
    // The same pointer went through the refused removal calls above, so this one check shows that
    // none of them left a buffer behind.
    EXPECT_EQ(out, nullptr);
}

TEST(PunchHoleExports, DetectionThenRepair) {
    const qxtest::PunchedPage pg = qxtest::MakePunchedPage(200, qxtest::HoleLayout::TwoHole, true, false);
    // Background 254 is one below the value that switches to the configuration keys, so the result
    // does not depend on the triple kept from another test.
    NIDATA ni = PageNi(static_cast<uint32_t>(pg.width), static_cast<uint32_t>(pg.height), 4, 24, 200, 255 - 1);
    // A marker value: if detection wrote the output size, the 7 would be gone.
    ni.OutImage.ImageWidth = 7;
    PunchHoleInfo info{};
    int64_t status = 1;
    // Detection refuses a null output slot, as the frame test shows, so it gets a non-null pointer
    // to some valid address. That pointer owns nothing and must not be freed.
    unsigned char *unused = reinterpret_cast<unsigned char *>(&status);
    ASSERT_EQ(PunchHoleDetection(const_cast<uint8_t *>(pg.pixels.data()), &unused, &ni, nullptr, &status, &info), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), 7u);   // detection leaves the output size alone
    EXPECT_EQ(info.CircleNum, 2);
    // 1.2 mm margin at 200 dpi is 9 pixels around a 6 mm (47 px) hole.
    for (int i = 0; i < info.CircleNum; ++i) {
        const auto &b = info.pCircleHoles[i];
        // The box edges are inclusive, hence the + 1. The expected side is 65 pixels, and the
        // tolerance accepts 61 to 69.
        EXPECT_NEAR(b.Right - b.Left + 1, 47 + 18, 4);
    }
    unsigned char *out = nullptr;
    ASSERT_EQ(PunchHoleRepair(const_cast<uint8_t *>(pg.pixels.data()), &out, &ni, nullptr, &status, &info), 0);
    EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), static_cast<uint32_t>(pg.width));
    EXPECT_EQ(info.pCircleHoles, nullptr);
    unsigned char *removed = nullptr;
    ASSERT_EQ(PunchHoleRemoval(const_cast<uint8_t *>(pg.pixels.data()), &removed, &ni, nullptr, &status), 0);
    // Detection followed by repair and the single removal call must agree byte for byte. A change
    // to one path that misses the other shows up here.
    EXPECT_EQ(std::memcmp(out, removed, pg.pixels.size()), 0);
    FreeMemory(out);
    FreeMemory(removed);
}

TEST(PunchHoleExports, HostileRecords) {
    std::vector<uint8_t> page(300 * 300 * 3, 180);
    NIDATA ni = PageNi(300, 300, 4, 24, 300);
    int64_t status = 1;
    unsigned char *out = nullptr;
    // A missing list: ERR_NODATA, the record untouched.
    PunchHoleInfo missing = EmptyRecord();
    FreeMemory(missing.pEllipseHoles);
    // ReleaseRecord passes this field to FreeMemory again, so it must not keep the freed address.
    missing.pEllipseHoles = nullptr;
    EXPECT_EQ(PunchHoleRepair(page.data(), &out, &ni, nullptr, &status, &missing), ERR_NODATA);
    EXPECT_EQ(status, QS_PROCESSFAILED);
    // A refused repair leaves ownership of the lists with the caller, which is why the record is
    // released by hand here and not after the successful repair further down.
    EXPECT_NE(missing.pSquareHoles, nullptr);
    ReleaseRecord(missing);
    EXPECT_EQ(PunchHoleRepair(page.data(), &out, &ni, nullptr, &status, nullptr), ERR_NODATA);
    // Negative counts are none, counts above 384 are taken as they stand, and
    // boxes at the limits, inverted or outside change nothing on a page
    // larger than the repair window.
    PunchHoleInfo info{};
    // Width and height of such a box overflow a 32-bit int if they are computed as Right - Left +
    // 1. The three entries after the first are replaced by an inverted box, one outside the page
    // and one ending at INT_MAX.
    std::vector<PunchHoleBox> boxes(500, PunchHoleBox{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    boxes[1] = PunchHoleBox{250, 250, 10, 10};
    boxes[2] = PunchHoleBox{5000, 5000, 5100, 5100};
    boxes[3] = PunchHoleBox{INT_MAX - 3, 0, INT_MAX, 3};
    std::vector<PunchHoleDoubleBox> pairs(2, PunchHoleDoubleBox{{INT_MIN, 0, INT_MAX, 10}, {0, INT_MIN, 10, INT_MAX}});
    info.pSquareHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 500 * sizeof(PunchHoleBox), 0));
    info.pCircleHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 500 * sizeof(PunchHoleBox), 0));
    // The ellipse list must exist, because a null list is refused, but with a count of -1 its
    // uninitialised 16 bytes must not be read.
    info.pEllipseHoles = static_cast<PunchHoleBox *>(AllocateMemory(nullptr, 16, 0));
    info.pDoubleHoles = static_cast<PunchHoleDoubleBox *>(AllocateMemory(nullptr, 2 * sizeof(PunchHoleDoubleBox), 0));
    std::memcpy(info.pSquareHoles, boxes.data(), 500 * sizeof(PunchHoleBox));
    std::memcpy(info.pCircleHoles, boxes.data(), 500 * sizeof(PunchHoleBox));
    std::memcpy(info.pDoubleHoles, pairs.data(), 2 * sizeof(PunchHoleDoubleBox));
    info.SquareNum = 500;
    // Both lists hold 500 boxes. The circle count of 4 takes in exactly the first box and the
    // three special ones.
    info.CircleNum = 4;
    info.EllipseNum = -1;
    info.DoubleNum = 2;
    ni.InImage.XRes = 100;   // a 118-pixel window: every box above is skipped or outside
    ASSERT_EQ(PunchHoleRepair(page.data(), &out, &ni, nullptr, &status, &info), 0);
    EXPECT_EQ(std::memcmp(out, page.data(), page.size()), 0);
    EXPECT_EQ(info.pSquareHoles, nullptr);
    FreeMemory(out);
}

TEST(PunchHoleExports, SmallAndOddPages) {
    // Pages from 1 x 1 to 300 x 300 at several resolutions come back whole.
    struct Case {
        uint32_t w, h;
        uint16_t dpi;
        uint8_t mode, bits;
    } cases[] = {{1, 1, 300, 2, 8},   {2, 3, 200, 4, 24}, {7, 300, 300, 4, 24}, {300, 300, 300, 2, 8},
                 {300, 300, 1, 4, 24}, {300, 7, 65535, 2, 8}, {150, 150, 100, 4, 24}, {299, 301, 600, 2, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.dpi);
        std::vector<uint8_t> page(static_cast<size_t>(c.w) * c.h * (c.bits / 8));
        // Successive bytes step by 37 modulo 251, for example 0, 37, 74 and at index 7 the value
        // 8, so the page has no flat paper for the code to lean on.
        for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>((i * 37) % 251);
        NIDATA ni = PageNi(c.w, c.h, c.mode, c.bits, c.dpi);
        unsigned char *out = nullptr;
        int64_t status = 1;
        const int64_t msg = PunchHoleRemoval(page.data(), &out, &ni, nullptr, &status);
        // Refusal is allowed, since 300 x 300 at 1 dpi would need a working page of 60000 pixels a
        // side. What counts is that the call returns one of these two codes.
        EXPECT_TRUE(msg == 0 || msg == ERR_BADVALUE) << msg;
        FreeMemory(out);
        PunchHoleInfo info{};
        unsigned char *unused = page.data();
        // Repair runs just for pages that detection accepted, and it then has to accept the record
        // and consume its lists.
        if (PunchHoleDetection(page.data(), &unused, &ni, nullptr, &status, &info) == 0) {
            out = nullptr;
            EXPECT_EQ(PunchHoleRepair(page.data(), &out, &ni, nullptr, &status, &info), 0);
            FreeMemory(out);
        }
    }
}

}  // namespace
