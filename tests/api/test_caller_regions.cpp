// Records an outside caller may send, each over a source buffer of exactly
// the bytes the record describes (support/ExactRegion.h): strides below the
// packed row or none, a depth its mode does not name, empty regions, null
// pointers, rows whose stride is wider than their pixels. Each row names the
// export and the answer it must give; the table runs with debug output off
// and with the memory probe and image dumps on, and once more with a null
// pStatus (which must not crash: the export answers, or refuses the call
// where its contract asks for the pointer). Under the sanitizer build a row
// whose export reads one byte past the page fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "support/CarrierScan.h"
#include "support/ExactRegion.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"

namespace {

constexpr int64_t kStatusUnset = 0x5A5A5A5A;

enum class Export {
    Threshold, EdgeCleanup, Jpeg, AutoOrientation, DocumentType, Background, Filter, FormLines, DetectAngle,
    DetectAngleBands, AutoResolution, BlankPage, PatchCode, ChinaIDCard, Mrz, MultiStream, AdvColorDrop,
    AdvColorKeep, AutoColor, PunchHoleRemoval, PunchHoleDetection, PunchHoleRepair, Barcode, Magnification,
    Proofread,
};

struct Row {
    const char *name;
    Export target;
    uint8_t scanMode, bits;
    uint16_t x, y;
    uint32_t pixel, line, bytesPerLine;
    uint8_t option;   // BW.Mode (threshold), EdgeCleanup flags, FilterType; unused elsewhere
    int64_t msg, status;
    bool nullNi = false;
};

// Pixels the engines have something to decide on: dark strokes on paper, or
// saturated red for the colour pages (`colour`).
uint8_t PixelByte(size_t i, bool colour) {
    if (colour) return static_cast<uint8_t>(i % 3 == 0 ? 230 : 20);
    return static_cast<uint8_t>((i / 5) % 4 == 0 ? 30 : 225);
}

NIDATA RecordOf(const Row &r) {
    NIDATA ni = qxtest::RegionRecord({r.scanMode, r.bits, r.x, r.y, r.pixel, r.line, r.bytesPerLine}, 300);
    ni.InImage.ScanType = SIMPLEX;
    auto &out = ni.OutImage;
    out.OutMode = QX_MODE_BW;
    out.BW.Mode = r.target == Export::Threshold ? r.option : 0;
    out.BW.Threshold = 128;
    out.BW.Background = 255;
    out.Gray.Compression = out.Color.Compression = 2;
    out.Gray.JpegQuality = out.Color.JpegQuality = 12;
    out.FilterType = r.target == Export::Filter ? r.option : 0;
    out.FilterLevel = 3;
    out.EdgeCleanup = r.target == Export::EdgeCleanup ? r.option : 0;
    out.Edge.Left = out.Edge.Top = out.Edge.Right = out.Edge.Bottom = 2;
    out.LineTypeBeRemoved = 1;
    out.LinePixelLengthIn300dpi = -1;
    out.Rotate = 6;
    if (r.target == Export::MultiStream || r.target == Export::AdvColorDrop || r.target == Export::AdvColorKeep)
        out.BW.BytesPerLine = static_cast<uint16_t>((r.pixel + 7) / 8 + 2);   // wider than the page's pixels
    return ni;
}

// Runs one row; the status through `pStatus` (null for the null-pointer run).
int64_t RunRow(const Row &r, int64_t *pStatus) {
    NIDATA ni = RecordOf(r);
    const bool colour = r.target == Export::AutoColor;
    qxtest::ExactRegion src(ni, [colour](size_t i) { return PixelByte(i, colour); });
    NIDATA *pNi = r.nullNi ? nullptr : &ni;
    unsigned char *out = nullptr;
    int64_t msg = 0;
    switch (r.target) {
    case Export::Threshold: {
        const size_t bytes = (static_cast<size_t>(r.pixel) + 7) / 8 * (r.line ? r.line : 1) + 16;
        out = static_cast<unsigned char *>(std::calloc(bytes, 1));
        msg = lThreshold(src.data(), &out, pNi, nullptr, pStatus);
        break;
    }
    case Export::EdgeCleanup: msg = EdgeCleanup(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::Jpeg: {
        uint64_t size = 0;
        msg = JpegEncoder(src.data(), &out, pNi, &size, pStatus);
        break;
    }
    case Export::AutoOrientation: msg = AutoOrientation(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::DocumentType: msg = DocumentType(src.data(), nullptr, pNi, nullptr, pStatus); break;
    case Export::Background: msg = BackgroundProcess(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::Filter: msg = DoFilter(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::FormLines: msg = FormLinesRemoval(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::PunchHoleRemoval: msg = PunchHoleRemoval(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::PunchHoleDetection:
    case Export::PunchHoleRepair: {
        PunchHoleInfo holes{};
        unsigned char *none = nullptr;
        if (r.target == Export::PunchHoleDetection) {
            msg = PunchHoleDetection(src.data(), &none, pNi, nullptr, pStatus, &holes);
            if (msg == 0) {
                FreeMemory(holes.pSquareHoles), FreeMemory(holes.pCircleHoles);
                FreeMemory(holes.pEllipseHoles), FreeMemory(holes.pDoubleHoles);
            }
        } else {
            msg = PunchHoleRepair(src.data(), &out, pNi, nullptr, pStatus, &holes);
        }
        break;
    }
    case Export::Magnification: {
        IMPARAM param{1, 0, 300, 0};
        msg = ImageMagnification(src.data(), &out, pNi, &param, nullptr, pStatus);
        break;
    }
    case Export::Proofread: {
        IMPROOFREADPARAM param{};
        param.ChartType = 1;
        param.Resolution = 300;
        msg = ImageMagnificationProofread(src.data(), pNi, &param, nullptr, pStatus);
        break;
    }
    case Export::DetectAngle:
    case Export::DetectAngleBands: {
        DocumentRecord recs[1] = {};
        DocumentRecord *pRecs = recs;
        int64_t room = 1;
        if (r.target == Export::DetectAngle) {
            msg = DeskewCropOnlyDetectAngle(src.data(), &pRecs, pNi, &room, pStatus);
        } else {
            MULTIBANDIMAGE band{};
            band.pBand = src.data();
            band.Lines = static_cast<int32_t>(r.y + r.line);
            msg = DeskewCropOnlyDetectAngle_MB(1, &band, &pRecs, pNi, &room, pStatus);
        }
        break;
    }
    case Export::AutoResolution: msg = AutoResolution(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::BlankPage: msg = BlankPageDetection(src.data(), nullptr, pNi, nullptr, pStatus); break;
    case Export::PatchCode: msg = PatchCode(src.data(), &out, pNi, nullptr, pStatus); break;
    case Export::ChinaIDCard: msg = DetectChinaIDCard(src.data(), nullptr, pNi, nullptr, pStatus); break;
    case Export::Barcode: {
        BarcodeParam req{0, 0, -1, -1, 0, 0};
        BarcodeResult *res = nullptr;
        msg = BarcodeDetection(src.data(), &res, pNi, &req, pStatus);
        FreeMemory(res);
        break;
    }
    case Export::Mrz: {
        MRDRESULT res{};
        msg = MachineReadableDetection(src.data(), &res, pNi, nullptr, pStatus);
        MachineReadableDetectionFreeMemory(&res);
        break;
    }
    case Export::MultiStream: {
        msg = MultiStream(src.data(), nullptr, pNi, nullptr, pStatus);
        // Hand out (and release) whatever was queued.
        NIDATA get{};
        int64_t waiting = 0;
        unsigned char *img = nullptr;
        while (GetMultipleImage(nullptr, &img, &get, nullptr, &waiting) == 0 && img != nullptr) {
            FreeMemory(img);
            img = nullptr;
            if (waiting <= 0) break;
        }
        break;
    }
    case Export::AdvColorDrop:
    case Export::AdvColorKeep: {
        const size_t bytes = (static_cast<size_t>(r.pixel) + 7) / 8 * r.line + 16 * r.line + 16;
        out = static_cast<unsigned char *>(AllocateMemory(nullptr, bytes, 0x40));
        msg = r.target == Export::AdvColorDrop ? AdvColorDrop(src.data(), &out, pNi, nullptr, pStatus)
                                               : AdvColorKeep(src.data(), &out, pNi, nullptr, pStatus);
        break;
    }
    case Export::AutoColor: {
        out = static_cast<unsigned char *>(AllocateMemory(nullptr, 16, 0x40));
        msg = AutoColorDetection(src.data(), &out, pNi, nullptr, pStatus);
        if (msg >= 0 && pStatus && *pStatus == QS_AUTOCOLOR_COLOR) {
            // The colour page comes back as Line rows of BytesPerLine: the
            // region's bytes, the rest of the last row cleared.
            const size_t held = src.size() < size_t{r.bytesPerLine} * r.line ? src.size() : size_t{r.bytesPerLine} * r.line;
            EXPECT_EQ(std::memcmp(out, src.data(), held), 0) << r.name;
            for (size_t i = held; i < size_t{r.bytesPerLine} * r.line; ++i) EXPECT_EQ(out[i], 0) << r.name << " byte " << i;
        }
        break;
    }
    }
    FreeMemory(out);
    return msg;
}

class CallerRegions : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("caller regions"); }
    void TearDown() override { TerminateLib(); }
};

const Row kRows[] = {
    // The region-classifying threshold (BW.Mode 10) dumped its input before
    // checking the record, at the depth ScanMode names.
    {"ThresholdRegionVariantColourModeGrayRows", Export::Threshold, QX_MODE_RGB, 8, 0, 0, 64, 64, 64, 10,
     ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
    {"ThresholdRegionVariantShortRows", Export::Threshold, QX_MODE_GRAY, 8, 0, 0, 64, 64, 40, 10, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"ThresholdRegionVariantPage", Export::Threshold, QX_MODE_GRAY, 8, 3, 2, 64, 64, 70, 10, 0, 0},

    // Strides below the packed row, or none, were read as the packed row.
    {"DetectAngleBandsShortRows", Export::DetectAngleBands, QX_MODE_GRAY, 8, 0, 0, 26, 20, 25, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"DetectAngleBandsNoStride", Export::DetectAngleBands, QX_MODE_GRAY, 8, 0, 0, 26, 20, 0, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"MrzNoStride", Export::Mrz, QX_MODE_GRAY, 8, 0, 0, 64, 16, 0, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"MrzShortColourRows", Export::Mrz, QX_MODE_RGB, 24, 0, 0, 64, 16, 100, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"DocumentTypeShortRows", Export::DocumentType, QX_MODE_GRAY, 8, 0, 0, 64, 16, 60, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"PatchCodeReaderShortRows", Export::PatchCode, QX_MODE_GRAY, 8, 0, 0, 64, 16, 60, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"PatchCodeReaderNoStride", Export::PatchCode, QX_MODE_BW, 1, 0, 0, 64, 16, 0, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    // DetectChinaIDCard leaves the status as the caller set it.
    {"ChinaIDCardShortRows", Export::ChinaIDCard, QX_MODE_RGB, 24, 0, 0, 64, 16, 150, 0, ERR_BADVALUE, kStatusUnset},
    {"ChinaIDCardNoStride", Export::ChinaIDCard, QX_MODE_GRAY, 8, 0, 0, 64, 16, 0, 0, ERR_BADVALUE, kStatusUnset},
    // The punch-hole exports and the magnification read packed rows from
    // the buffer's start: a stride that holds the packed row is read so, a
    // shorter one describes a page shorter than those rows.
    {"PunchHoleRemovalShortRows", Export::PunchHoleRemoval, QX_MODE_GRAY, 8, 0, 0, 64, 40, 63, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"PunchHoleRemovalShortColourRows", Export::PunchHoleRemoval, QX_MODE_RGB, 24, 0, 0, 64, 40, 100, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"PunchHoleRemovalPackedRows", Export::PunchHoleRemoval, QX_MODE_RGB, 24, 0, 0, 64, 40, 192, 0, 0, 0},
    {"PunchHoleRemovalPaddedRowsOffset", Export::PunchHoleRemoval, QX_MODE_GRAY, 8, 3, 2, 64, 40, 70, 0, 0, 0},
    // A mode the cores refuse unread was probed (level 9) at four bytes a
    // pixel over a page of one.
    {"PunchHoleRemovalUnknownMode", Export::PunchHoleRemoval, 3, 8, 0, 0, 64, 40, 64, 0, ERR_BADVALUE,
     QS_PROCESSFAILED},
    {"PunchHoleDetectionShortRows", Export::PunchHoleDetection, QX_MODE_RGB, 24, 0, 0, 64, 40, 190, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"PunchHoleDetectionPackedRows", Export::PunchHoleDetection, QX_MODE_GRAY, 8, 0, 0, 64, 40, 64, 0, 0, 0},
    {"PunchHoleRepairShortRows", Export::PunchHoleRepair, QX_MODE_GRAY, 8, 0, 0, 64, 40, 32, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"MagnificationShortRows", Export::Magnification, QX_MODE_GRAY, 8, 0, 0, 64, 40, 63, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"MagnificationShortColourRows", Export::Magnification, QX_MODE_RGB, 24, 0, 0, 64, 40, 64, 0, ERR_BADVALUE,
     QS_ILLEGALDATA},
    {"MagnificationPackedRows", Export::Magnification, QX_MODE_RGB, 24, 0, 0, 64, 40, 192, 0, 0, 0},
    {"ProofreadShortRows", Export::Proofread, QX_MODE_GRAY, 8, 0, 0, 64, 40, 60, 0, ERR_BADVALUE, QS_ILLEGALDATA},

    // Copies and row widths taken from the stride where the last row ends
    // at its pixels.
    {"AutoColorPaddedRows", Export::AutoColor, QX_MODE_RGB, 24, 0, 0, 40, 30, 126, 0, 0, QS_AUTOCOLOR_COLOR},
    {"MultiStreamPaddedRows", Export::MultiStream, QX_MODE_RGB, 24, 0, 0, 40, 12, 126, 0, 0, 1},
    {"AdvColorDropPaddedRows", Export::AdvColorDrop, QX_MODE_RGB, 24, 0, 0, 40, 12, 126, 0, 0, 0},
    {"AdvColorKeepPaddedRows", Export::AdvColorKeep, QX_MODE_RGB, 24, 0, 0, 40, 12, 126, 0, 0, 0},

    // A mode and a depth that disagree, or a depth no mode names.
    {"EdgeCleanupColourModeGrayRows", Export::EdgeCleanup, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, EDGE_FIXMODE, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"EdgeCleanupBWModeGrayRows", Export::EdgeCleanup, QX_MODE_BW, 8, 0, 0, 32, 24, 32, EDGE_FIXMODE, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"ThresholdColourModeGrayRows", Export::Threshold, QX_MODE_RGB, 8, 0, 0, 64, 64, 64, 0, ERR_NOTSUPPORT,
     QS_BITSUNSUPPORTED},
    {"JpegColourModeGrayRows", Export::Jpeg, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 0, ERR_BADVALUE, QS_BITSUNSUPPORTED},
    {"AutoOrientationColourModeGrayRows", Export::AutoOrientation, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 0, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"DocumentTypeColourModeGrayRows", Export::DocumentType, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 0, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"BackgroundColourModeGrayRows", Export::Background, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 0, ERR_NOTSUPPORT,
     QS_MODEUNSUPPORTED},
    {"FilterColourModeGrayRows", Export::Filter, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 1, ERR_NOTSUPPORT,
     QS_MODEUNSUPPORTED},
    // The barcode input dump took the rows at the depth ScanMode names.
    {"BarcodeColourModeGrayRows", Export::Barcode, QX_MODE_RGB, 8, 0, 0, 40, 30, 40, 0, 0, 0},
    // A depth the recogniser's bitmap has no layout for reached it as an
    // empty page, answered (0, 0).
    {"BarcodeSevenBits", Export::Barcode, QX_MODE_GRAY, 7, 0, 0, 40, 30, 35, 0, ERR_BADVALUE, QS_BITSUNSUPPORTED},
    {"BarcodeSixteenBits", Export::Barcode, QX_MODE_GRAY, 16, 0, 0, 40, 30, 80, 0, ERR_BADVALUE, QS_BITSUNSUPPORTED},
    // The punch-hole exports probed (level 9) the page at the mode's pixel
    // size before refusing the mode.
    {"PunchHoleColourModeGrayRows", Export::PunchHoleRemoval, QX_MODE_RGB, 8, 0, 0, 32, 24, 32, 0, ERR_BADVALUE,
     QS_MODEUNSUPPORTED},
    {"FormLinesBWModeGrayRows", Export::FormLines, QX_MODE_BW, 8, 0, 0, 32, 24, 32, 0, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"DetectAngleSevenBits", Export::DetectAngle, QX_MODE_GRAY, 7, 0, 0, 40, 30, 35, 0, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"AutoResolutionSevenBits", Export::AutoResolution, QX_MODE_GRAY, 7, 0, 0, 40, 30, 35, 0, ERR_BADVALUE,
     QS_BITSUNSUPPORTED},
    {"FormLinesSevenBits", Export::FormLines, QX_MODE_BW, 7, 0, 0, 40, 30, 35, 0, ERR_BADVALUE, QS_BITSUNSUPPORTED},
    // The output dump took the output's rows at the input's depth.
    {"AutoResolutionColourPageToBW", Export::AutoResolution, QX_MODE_RGB, 24, 0, 0, 40, 30, 120, 0, 0, 300},
    {"AutoResolutionGrayPageToBW", Export::AutoResolution, QX_MODE_GRAY, 8, 0, 0, 40, 30, 40, 0, 0, 300},

    // Regions without pixels or lines.
    {"DocumentTypeNoPixels", Export::DocumentType, QX_MODE_GRAY, 8, 0, 0, 0, 16, 16, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"DocumentTypeNoLines", Export::DocumentType, QX_MODE_GRAY, 8, 0, 2, 16, 0, 16, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"BlankPageNoPixels", Export::BlankPage, QX_MODE_GRAY, 8, 0, 0, 0, 16, 16, 0, ERR_BADVALUE, QS_ILLEGALDATA},
    {"BlankPageNoLines", Export::BlankPage, QX_MODE_GRAY, 8, 0, 2, 16, 0, 16, 0, ERR_BADVALUE, QS_ILLEGALDATA},

    // A null record.
    {"EdgeCleanupNoRecord", Export::EdgeCleanup, QX_MODE_GRAY, 8, 0, 0, 16, 16, 16, EDGE_FIXMODE, ERR_BADVALUE,
     QS_BADPOINTER, true},
};

TEST_F(CallerRegions, EachRecordGetsItsAnswer) {
    for (const bool debug : {false, true}) {
        std::unique_ptr<qxtest::DebugScope> scope;
        if (debug)
            scope = std::make_unique<qxtest::DebugScope>("caller-regions", static_cast<uint32_t>(QXDBG_IMAGE) | 9);
        for (const auto &r : kRows) {
            SCOPED_TRACE(std::string(r.name) + (debug ? " (debug)" : ""));
            int64_t status = kStatusUnset;
            EXPECT_EQ(RunRow(r, &status), r.msg);
            EXPECT_EQ(status, r.status);
        }
    }
}

TEST_F(CallerRegions, NullStatusPointer) {
    // The exports whose contract needs the pointer refuse the call; the
    // others give the answer they give with one.
    for (const auto &r : kRows) {
        SCOPED_TRACE(r.name);
        const bool needsStatus = r.target == Export::EdgeCleanup || r.target == Export::Mrz ||
                                 r.target == Export::FormLines || r.target == Export::PunchHoleRemoval ||
                                 r.target == Export::PunchHoleDetection || r.target == Export::PunchHoleRepair ||
                                 r.target == Export::Magnification || r.target == Export::Proofread;
        const int64_t msg = RunRow(r, nullptr);
        if (needsStatus)
            EXPECT_EQ(msg, ERR_BADVALUE);
        else
            EXPECT_EQ(msg, r.msg);
    }
}

}  // namespace

namespace {

// A sheet-fed strip whose region starts 7 pixels into a page of 7 + Pixel
// bytes a line: the strip call keeps the strip's last lines for the next
// strip (and the read-out the requested lines for the next page); a copy of
// whole strides from the region's first byte read 7 bytes past the page.
TEST_F(CallerRegions, StripLinesKeptFromARegionOffsetByX) {
    qxtest::SheetScanSetup setup;
    setup.dpi = 150;
    setup.scanWidthIn = 3.0, setup.scanHeightIn = 3.5;
    setup.docWidthIn = 2.0, setup.docHeightIn = 2.5;
    setup.angleDeg = 3.0;
    const qxtest::SheetScan scan = qxtest::MakeSheetScan(setup);
    constexpr uint16_t kX = 7;
    NIDATA ni = qxtest::CarrierNi(scan.width, scan.height, kX + scan.width, 1, scan.dpi, 0x11);
    ni.InImage.x = kX;
    const int lines = scan.height * 2 / 3;
    ni.InImage.Line = static_cast<uint32_t>(lines);
    qxtest::ExactRegion strip(ni, [&](size_t i) {
        const size_t row = i / (kX + scan.width), col = i % (kX + scan.width);
        return col < kX ? uint8_t{0} : scan.pixels[row * scan.stride + col - kX];
    });
    DOCINFO info{};
    int64_t status = kStatusUnset, request = -1;
    unsigned char *none = nullptr;
    ASSERT_EQ(DeskewCropCont(strip.data(), &none, &ni, &info, &status, &request), 0);
    // The requested lines in a block of their own, exactly as long.
    NIDATA more = ni;
    more.InImage.y = 0;
    more.InImage.Line = static_cast<uint32_t>(std::max<int64_t>(1, std::min<int64_t>(request, scan.height - lines)));
    qxtest::ExactRegion extra(more, [&](size_t i) {
        const size_t row = lines + i / (kX + scan.width), col = i % (kX + scan.width);
        return col < kX ? uint8_t{0} : scan.pixels[row * scan.stride + col - kX];
    });
    unsigned char *out = nullptr;
    status = kStatusUnset;
    EXPECT_EQ(GetDeskewCropContImage(strip.data(), &out, &ni, request > 0 ? extra.data() : nullptr, &status,
                                     request > 0 ? more.InImage.Line : 0),
              0);
    EXPECT_NE(out, nullptr);
    FreeMemory(out);
}

}  // namespace

namespace {

// A duplex job whose page count skips from 1 to 3: the strip call counted
// the third page as the rear and answered with a plan that the read-out
// (which takes the side from CurPages) then refused. The strip call refuses
// it itself, and the job goes on with page 4, the rear of the pair.
TEST_F(CallerRegions, DuplexPageCountThatSkipsAPage) {
    const qxtest::SheetScan scan = qxtest::MakeSheetScan(qxtest::SmallSheetSetup(100, false, 0.0));
    struct Case {
        const char *name;
        uint8_t autoCrop, merge;
    };
    const Case cases[] = {
        {"plain engine", 0x11, 0},
        {"carrier layer", 0x01, 0},
        {"carrier layer, merged", 0x01, QX_MERGE_ON},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NIDATA ni = qxtest::CarrierNi(scan.width, scan.height, scan.stride, 1, scan.dpi, c.autoCrop);
        ni.InImage.ScanType = DUPLEX;
        ni.OutImage.Merge2Side = c.merge;
        qxtest::ExactRegion page(ni, [&](size_t i) { return scan.pixels[i]; });
        int64_t status = kStatusUnset, request = -1;
        unsigned char *none = nullptr;
        ASSERT_EQ(DeskewCropCont(nullptr, nullptr, &ni, nullptr, &status, &request), 0);  // reset
        // Page number, then the strip call's and the read-out's answers.
        const struct {
            uint32_t curPages;
            int64_t msg, status;
        } steps[] = {{1, 0, -1}, {3, ERR_BADVALUE, QS_ILLEGALDATA}, {4, 0, -1}};
        for (const auto &s : steps) {
            SCOPED_TRACE("CurPages " + std::to_string(s.curPages));
            ni.InImage.CurPages = s.curPages;
            DOCINFO info{};
            status = kStatusUnset;
            const int32_t msg = DeskewCropCont(page.data(), &none, &ni, &info, &status, &request);
            EXPECT_EQ(msg, s.msg);
            if (s.msg != 0) {
                EXPECT_EQ(status, s.status);
                continue;
            }
            unsigned char *out = nullptr;
            status = kStatusUnset;
            EXPECT_EQ(GetDeskewCropContImage(page.data(), &out, &ni, nullptr, &status, 0), 0);
            FreeMemory(out);
        }
    }
}

}  // namespace
