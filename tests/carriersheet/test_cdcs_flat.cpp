// The carrier-sheet side read-out on contiguous buffers gives the
// row-pointer read-out's image of a planned side, and refuses a missing
// strip.
#include <vector>

#include <gtest/gtest.h>

#include "carriersheet/CDCSLib.h"
#include "carriersheet/carriersheet.h"
#include "cropdeskew/cropdeskew.h"
#include "support/CarrierScan.h"

namespace {

// Plans a side of a rendered scan, reads the planned image either from one contiguous buffer or
// through row pointers, and compares the two. The read-out builds on the plan made before it, so
// PlanAndRead does both in that order, and Side carries both result codes, the size and the
// pixels. A failed plan leaves the read code at 0 and the image empty.
struct Side {
    int32_t plan = 0, read = 0;
    long w = 0, h = 0;
    std::vector<uint8_t> out;
};

Side PlanAndRead(const qxtest::CarrierScan &sc, bool flat) {
    CDCSDocParams doc{};
    doc.CarrierSheetType = 1;
    CDCContParam s{};
    s.nDoInternalSettings = 1;
    s.nIsFirstDoc = 1;
    s.flags = CDCFLAG_DoCrop | CDCFLAG_DoDeskew | CDCFLAG_IsPageMode | CDCS_OPT_CheckCarrierSheet;
    s.lResolutionUnit = 300;
    CDCContSideParam side{};
    CDCBadPixelReport stats{};
    const auto rows = sc.rows();
    int64_t has = 0, req = 0, ox = 0, oy = 0, w = 0, h = 0;
    float angle = 0;
    Side r;
    r.plan = QXCarrierSheet_2D(&doc, &s, &side, rows.data(), sc.width, sc.height, sc.stride, 8, 1, 0, sc.dpi, sc.dpi,
                               nullptr, 0, &has, &stats, &angle, &req, &ox, &oy, &w, &h);
    if (r.plan != 1) return r;
    // One byte a pixel and a destination stride of w, so w * h bytes hold the image exactly.
    r.out.assign(static_cast<size_t>(w * h), 0);
    long pad[3], padFlag = 0, docType = 0, cut = 0;
    uint8_t irPad = 0;
    r.read = flat ? QXReadCDCSImage(sc.pixels.data(), nullptr, r.out.data(), pad, 8, 1, 0, 0, sc.width, sc.height, 0,
                                    sc.stride, static_cast<long>(w), nullptr, nullptr, nullptr, &irPad, 0, 0, &padFlag,
                                    &docType, &r.w, &r.h, &cut)
                  : QXReadCDCSImage_2D(rows.data(), nullptr, r.out.data(), pad, 8, 1, 0, 0, sc.width, sc.height, 0,
                                       sc.stride, static_cast<long>(w), nullptr, nullptr, nullptr, &irPad, 0, 0,
                                       &padFlag, &docType, &r.w, &r.h, &cut);
    return r;
}

TEST(CdcsFlatReadOut, GivesTheRowPointerImage) {
    const qxtest::CarrierScan sc = qxtest::MakeCarrierScan(qxtest::SheetTypeSetup(1, 200, 2.0, false));
    const Side rows = PlanAndRead(sc, false);
    const Side flat = PlanAndRead(sc, true);
    ASSERT_EQ(rows.plan, 1);
    // Two failed reads would also match, with equal codes and zero-filled buffers; this check
    // rules that out. A failed flat plan shows in the next line, as its read code stays 0.
    EXPECT_GT(rows.read, 0);
    EXPECT_EQ(flat.read, rows.read);
    EXPECT_EQ(flat.w, rows.w);
    EXPECT_EQ(flat.h, rows.h);
    EXPECT_TRUE(flat.out == rows.out);
    long w = -1, h = -1;
    EXPECT_EQ(QXReadCDCSImage(nullptr, nullptr, nullptr, nullptr, 8, 1, 0, 0, 10, 10, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr, 0, 0, nullptr, nullptr, &w, &h, nullptr),
              -2);
    // The refusal leaves the caller's width as it was.
    EXPECT_EQ(w, -1);
}

}  // namespace
