// The export frame's own parts: the maps of module codes to the exports'
// message and status, and the region an export measures from its origin.
#include <cstdint>

#include <gtest/gtest.h>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "support/debug_scope.h"

using qxtest::DebugScope;

TEST(ExportFrame, InternalCodeMap) {
    const struct {
        int64_t internal;
        int32_t message;
        int64_t status;
    } cases[] = {
        {2, 0, QS_NORESULT},
        {0, 0, 0},
        {1, 0, 0},
        {5, 0, 0},
        {102, 0, 0},
        {-2, ERR_BADVALUE, QS_ILLEGALDATA},
        {-3, ERR_PROCESSFAILED, QS_PROCESSFAILED},
        {-4, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {-9, ERR_LOWMEMORY, QS_LOWMEMORY},
        {-10, ERR_BADVALUE, QS_BADPOINTER},
        {-7, ERR_UNKNOWN, QS_ILLEGALDATA},
        {-1, ERR_UNKNOWN, QS_ILLEGALDATA},
        {-102, ERR_UNKNOWN, QS_ILLEGALDATA},
        {std::numeric_limits<int64_t>::min(), ERR_UNKNOWN, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        int64_t status = 12345;
        EXPECT_EQ(qxMapInternal(c.internal, &status), c.message) << c.internal;
        EXPECT_EQ(status, c.status) << c.internal;
        EXPECT_EQ(qxMapInternal(c.internal, nullptr), c.message) << c.internal;
    }
}

TEST(ExportFrame, DespeckleCodeMap) {
    const struct {
        int64_t code;
        int32_t message;
        int64_t status;
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {-1, 0, 0},
        {-2, ERR_LOWMEMORY, QS_LOWMEMORY},
        {-3, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED},
        {-4, ERR_NODATA, QS_ILLEGALDATA},
        {-10, ERR_BADVALUE, QS_BADPOINTER},
    };
    for (const auto &c : cases) {
        int64_t status = 12345;
        EXPECT_EQ(qxMapDespeckle(c.code, &status), c.message) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
    }
}

// A colour export given an offset takes the page from pSrc, so its probe
// (which reads the region's last byte at debug level 9) and its input dump
// stay inside a block of exactly Pixel by Line; the sanitizer build reports
// a read past it.
TEST(ExportFrame, ColourExportsMeasureThePageFromTheBuffer) {
    DebugScope scope("frame-colour-origin", static_cast<uint32_t>(QXDBG_IMAGE) | 9);
    auto page = qxtest::MakePage(40, 12, 24, 20);
    for (size_t i = 0; i < page.data.size(); i += 3) page.data[i] = 230;
    NIDATA ni = qxtest::MakeNidata(page);
    ni.InImage.x = 7;
    ni.InImage.y = 5;
    ni.OutImage.OutMode = QX_MODE_GRAY;
    auto *out = static_cast<unsigned char *>(AllocateMemory(nullptr, size_t{40} * 12 + 16, 0x40));
    int64_t status = 1;
    EXPECT_EQ(AdvColorKeep(page.data.data(), &out, &ni, nullptr, &status), 0);
    FreeMemory(out);
    ASSERT_TRUE(scope.exists("AdvColorKeep_in.tif"));
    const auto dump = qxtest::ReadTiff(scope.path("AdvColorKeep_in.tif"));
    EXPECT_EQ(dump.width, 40u);
    EXPECT_EQ(dump.height, 12u);
}
