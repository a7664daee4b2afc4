/*
 * InterfaceAnalysis.cpp - page-analysis, punch-hole and form-line exports.
 *
 * BlankPageDetection and BlankPageDetectionIR hand the page to blank-page
 * detection: the newer pipeline (blank_page2, or blank_page_IR with the
 * infrared plane) while the model-variant flag is clear, the older one
 * (blank_page, visible page only) while it is set. Both check the pair of
 * ScanMode and BitsPerPixel (the depth comes from ScanMode, the frame's
 * probe and dump from BitsPerPixel, so the two must agree) and the stride,
 * and give the pipelines packed rows of 8-, 24- and 32-bit pages.
 *
 * The three punch-hole exports share one frame: pointer and mode checks,
 * the background triple (BackgroundColor, or the PHRBackgroundColor keys
 * when it is 255), the pair of ScanMode and BitsPerPixel, then the core.
 * FormLinesRemoval hands a 1-bit page to form-line removal and returns the
 * page without the lines of the kinds asked for.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/quenderlux.h"
#include "api/frame.h"
#include "api/lifecycle.h"
#include "pipeline/pipeline.h"
#include "orientation/orientation.h"
#include "punchhole/punchhole.h"
#include "recognition/recognition.h"
#include "blankpage/blankpage.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"
#include "formlines/formlines.h"
#include "toolkit/toolkit.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Depth of a page from ScanMode when BitsPerPixel agrees with it, else 0.
int32_t BlankPageDepth(const NIDATA *pNi) {
    const int mode = pNi->InImage.ScanMode & 0x7F;
    const int bits = pNi->InImage.BitsPerPixel;
    if (mode == QX_MODE_BW && bits == 1) return 1;
    if (mode == QX_MODE_GRAY && bits == 8) return 8;
    if (mode == QX_MODE_RGB && bits == 24) return 24;
    if ((mode == QX_MODE_RGBA || mode == QX_MODE_ARGB) && bits == 32) return 32;
    return 0;
}

// The answer of a blank-page pipeline.
int32_t MapBlankResult(const char *func, int result, int64_t *pStatus) {
    switch (result) {
    case 0:
        QXLOG_NAMED(QXLOG_L1, func, "out(Success-Not blank) \n");
        return qxResult(0, 0, pStatus);
    case 1:
        QXLOG_NAMED(QXLOG_L1, func, "out(Success-blank) \n");
        return qxResult(0, QS_BLANKPAGE, pStatus);
    case 2:
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail-low memory) \n");
        return qxResult(ERR_LOWMEMORY, 0, pStatus);
    default:
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail-unknow) \n");
        return qxResult(ERR_UNKNOWN, 0, pStatus);
    }
}

int32_t Refuse(const char *func, int32_t message, int64_t status, int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L1, func, "Out=%d, Status=%d\n", message, static_cast<int>(status));
    return qxResult(message, status, pStatus);
}

int64_t BlankPageExport(const char *func, const unsigned char *pSrc, const unsigned char *pSrcIR, bool withIR,
                        NIDATA *pNi, int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    const bool older = nModelVariant != 0;
    if (pSrc == nullptr || (withIR && !older && pSrcIR == nullptr))
        return Refuse(func, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    if (pNi == nullptr) return Refuse(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    const auto &in = pNi->InImage;
    int64_t probeStatus = 0;
    int32_t probe = qxProbeRegion(pSrc, pNi, &probeStatus);
    const auto irBytes = qxMulSize(in.Pixel, in.Line);
    if (probe == 0 && withIR && !older)
        probe = MemoryAllocationTest(pSrcIR, 1, static_cast<int64_t>(irBytes.value_or(0)), &probeStatus);
    if (probe < 0) return Refuse(func, probe, probeStatus, pStatus);
    qxLogNidataIn(func, pNi, false);
    const int threshold = pNi->OutImage.BlankThreshold;
    if (older)
        QXLOG_NAMED(QXLOG_L1, func, "in (Quenderlux1.1.35.0%s): TH= %d \n",
                    withIR ? "" : ", Trq G4 and MVN G4 is the same.(1.2.181.0)", threshold);
    else if (withIR) {
        DebugSaveImage(1, pSrcIR, in.Pixel, in.Line, in.Pixel, QX_MODE_GRAY, in.XRes, in.YRes, "Blank_IR_in.tif");
        QXLOG_NAMED(QXLOG_L1, func, "in(new)(IR): TH= %d \n", threshold);
    }
    else
        QXLOG_NAMED(QXLOG_L1, func, "in(new): TH= %d \n", threshold);
    qxDumpInput("Blank_in.tif", pSrc, pNi);

    const int32_t depth = BlankPageDepth(pNi);
    if (depth == 0) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d, pNi->InImage.BitsPerPixel=%d\n",
                    in.ScanMode, in.BitsPerPixel);
        return Refuse(func, ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    // At least one pixel, rows BytesPerLine apart holding the packed row,
    // sizes that the modules take.
    const size_t packed = (static_cast<size_t>(in.Pixel) * static_cast<size_t>(depth) + 7) / 8;
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Refuse(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (withIR && !older && !irBytes) return Refuse(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (pStatus) *pStatus = 0;
    QXLOG_NAMED(QXLOG_L1, func,
                " pNi->InImage.BytesPerLine=%d, pNi->InImage.Pixel=%d, pNi->InImage.Line=%d, pNi->InImage.XRes=%d,"
                "mode=%d\n",
                static_cast<int>(in.BytesPerLine), static_cast<int>(in.Pixel), static_cast<int>(in.Line), in.XRes,
                depth);

    // Packed rows for the pipelines that read rows width x depth / 8 apart.
    const unsigned char *page = pSrc;
    QXBlock copy;
    if (depth != 1 && in.BytesPerLine != packed && in.Pixel > 0 && in.Line > 0) {
        if (!copy.take(qxMulSize(packed, in.Line))) return MapBlankResult(func, 2, pStatus);
        for (size_t y = 0; y < in.Line; ++y) memcpy(copy.get() + y * packed, pSrc + y * in.BytesPerLine, packed);
        page = copy.get();
    }
    const int32_t width = static_cast<int32_t>(in.Pixel), height = static_cast<int32_t>(in.Line);
    const int32_t stride = depth == 1 ? static_cast<int32_t>(in.BytesPerLine) : static_cast<int32_t>(packed);
    // BlankThreshold runs from 0 to 100; larger values count as 100.
    const double blankThreshold = threshold > 100 ? 100.0 : static_cast<double>(threshold);
    int result;
    if (older) {
        BackgroundColor(in.BackgroundColor);
        if (withIR) DoG4Processing(static_cast<long>(pNi->OutImage.RefBlankSize));
        result = blank_page(page, static_cast<uint64_t>(stride), in.Pixel, in.Line, in.XRes,
                            static_cast<uint8_t>(depth), 0.5 - blankThreshold / 200.0, 1.0, pNi);
    } else if (withIR) {
        result = blank_page_IR(page, stride, width, height, pSrcIR, width, width, height, in.XRes, depth,
                               blankThreshold, 1.0, pNi);
    } else {
        result = blank_page2(page, stride, width, height, in.XRes, depth, blankThreshold, 1.0, pNi);
    }
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    return MapBlankResult(func, result, pStatus);
}

}  // namespace

namespace {

// Background colour of one punch-hole export: the process-wide triple and
// whether its configuration keys were read.
struct PunchHoleColour {
    uint8_t rgb[3] = {255, 255, 255};
    bool keysRead = false;
};

enum class PunchHoleKind { Removal, Detection, Repair };

void ChoosePunchHoleColour(PunchHoleColour &c, const NIDATA *pNi) {
    const uint8_t bg = pNi->InImage.BackgroundColor;
    if (bg != 255) {
        c.rgb[0] = c.rgb[1] = c.rgb[2] = bg;
        return;
    }
    if (c.keysRead) return;
    c.rgb[0] = c.rgb[1] = c.rgb[2] = 255;
    char vidpid[sizeof pNi->VIDPID + 1] = {};
    std::memcpy(vidpid, pNi->VIDPID, sizeof pNi->VIDPID);
    static constexpr const char *kKeys[3] = {"PHRBackgroundColorR", "PHRBackgroundColorG", "PHRBackgroundColorB"};
    for (int i = 0; i < 3; ++i) {
        int32_t value = 0, size = sizeof value;
        if (ReadScannerSettings("Quenderlux.ini", vidpid, kKeys[i], &value, &size, 'i') == 0)
            c.rgb[i] = static_cast<uint8_t>(value & 0xFF);
    }
    c.keysRead = true;
}

// The shared frame of the three punch-hole exports.
int32_t PunchHoleExport(const char *func, PunchHoleKind kind, PunchHoleColour &colour, unsigned char *pSrc,
                        unsigned char **pDes, NIDATA *pNi, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pStatus));
    if (pNi == nullptr || pStatus == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi=%p, pStatus=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(pStatus));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    QXLOG_NAMED(QXLOG_L1, func, "In: BackgroundColor=%d\n", pNi->InImage.BackgroundColor);
    QXLOG_NAMED(QXLOG_L3, func, "In: pNi->InImage.ScanType=%d, pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanType,
                pNi->InImage.ScanMode);
    QXLOG_NAMED(QXLOG_L3, func, "In: pNi->InImage.CurPages=%d\n", pNi->InImage.CurPages);
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    const uint8_t mode = pNi->InImage.ScanMode & 0x7F;
    if (mode < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    // The cores read Pixel x Line pixels of the mode's size, rows unpadded.
    const size_t modeBytes = mode == 2 ? 1 : mode == 4 ? 3 : 4;
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    // A depth the cores do not take, or a mode whose pixel size disagrees
    // with BitsPerPixel, is refused before the probe and the dump read the
    // page at the mode's size (past a page of a smaller depth).
    const bool badBits = (bits & ~0x10) != 8;
    const bool known = mode == 2 || mode == 4 || mode == 8 || mode == 16;
    if (!badBits && known && modeBytes * 8 != bits) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    // Past these checks a pixel holds BitsPerPixel (8 or 24) bits, and so
    // does a pixel of a mode the cores refuse unread. The rows are read
    // packed whatever BytesPerLine says; a stride below the packed row
    // describes a page shorter than the rows read.
    const size_t pixelBytes = badBits ? 0 : bits / 8;
    const uint32_t stride = pNi->InImage.BytesPerLine;
    if (!badBits && stride != 0 && stride < qxMulSize(pNi->InImage.Pixel, pixelBytes).value_or(SIZE_MAX)) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BytesPerLine=%u\n", stride);
        return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    int64_t probeStatus = 0;
    const size_t bytes = qxMulSize(pNi->InImage.Pixel, pNi->InImage.Line, pixelBytes).value_or(0);
    if (int32_t m = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(bytes), &probeStatus); m < 0)
        return qxResult(m, probeStatus, pStatus);
    qxDumpInput(kind == PunchHoleKind::Repair ? "PunchHoleRepair_in.tif" : "PunchHole_in.tif", pSrc, pNi);
    ChoosePunchHoleColour(colour, pNi);
    if (badBits) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", bits);
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    const int32_t width = static_cast<int32_t>(std::min<uint32_t>(pNi->InImage.Pixel, INT32_MAX));
    const int32_t height = static_cast<int32_t>(std::min<uint32_t>(pNi->InImage.Line, INT32_MAX));
    int32_t r = 0;
    switch (kind) {
    case PunchHoleKind::Removal:
        r = PHRRemovalMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1], colour.rgb[2],
                           50, pDes);
        break;
    case PunchHoleKind::Detection:
        r = PHRDetectionMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1],
                             colour.rgb[2], 50, pHoleInfo);
        break;
    case PunchHoleKind::Repair:
        r = PHRRepairMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1], colour.rgb[2],
                          50, pHoleInfo, pDes);
        break;
    }
    if (r != 0) {
        *pStatus = QS_PROCESSFAILED;
        QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", r,
                    QS_PROCESSFAILED, pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight);
        return r;
    }
    *pStatus = 0;
    if (kind == PunchHoleKind::Detection) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", 0, 0,
                    pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight);
        return 0;
    }
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", pNi->OutImage.ImageWidth,
                pNi->OutImage.ImageHeight);
    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
    DebugSaveImage(0, *pDes, pNi->InImage.Pixel, pNi->InImage.Line,
                   static_cast<int64_t>(pNi->InImage.Pixel) * static_cast<int64_t>(modeBytes), mode, pNi->InImage.XRes,
                   pNi->InImage.YRes, kind == PunchHoleKind::Repair ? "PunchHoleRepair_out.tif" : "PunchHole_out.tif");
    QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d\n", 0, 0);
    return 0;
}

/* ---- FormLinesRemoval ------------------------------------------------------------------
 * The page counter names the dumps of a run of calls; it restarts when more
 * than 5 s of processor time passed since the previous call. Dumps of the
 * form-line export are written whenever the debug level is not 0.
 */
int32_t FLRCurrentPage = 0;

#define FLRLOG(fmt, ...) WriteDebugLog(QXLOG_L1, "", "", "[FLR] (%d): " fmt, __LINE__, ##__VA_ARGS__)

void FLRDump(const char *pattern, int32_t n, const unsigned char *bits, int64_t width, int64_t height, int64_t stride,
             int32_t res) {
    char path[600];
    if (qxNumberedDumpPath(path, sizeof path, pattern, n)) SaveTiffFile(bits, width, height, stride, 1, 1, res, res, path);
}

int64_t FormLinesExport(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    FLRLOG("IN  ===> \n");
    if (pStatus) *pStatus = 0;
    if (pNi == nullptr || pStatus == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if (pSrc == nullptr) {
        FLRLOG("QS_ILLEGALINPUTBUFFER: OUT  <=== \n");
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    const int32_t probe = qxProbeRegion(pSrc, pNi, pStatus);
    if (probe < 0) return probe;
    FLRCurrentPage = KTTimeElapsed(1, 5000) ? 1 : FLRCurrentPage + 1;
    FLRLOG("nDebugLevel= %d  qxCurrentPage=%d\n", nDebugLevel, FLRCurrentPage);
    const auto &in = pNi->InImage;
    if (in.ScanMode != QX_MODE_BW || in.BitsPerPixel != 1) {
        FLRLOG("QS_BITSUNSUPPORTED: OUT  <=== \n");
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    // The rows the core reads must lie in the buffer the caller described.
    // A region starting inside a byte is read from the byte that holds its
    // first pixel: the check covers the bits from that byte's first one, so
    // that a buffer ending at the region's last pixel is taken.
    NIDATA oneBit = *pNi;
    oneBit.InImage.BitsPerPixel = 1;
    oneBit.InImage.x = static_cast<uint16_t>(in.x - in.x % 8);
    oneBit.InImage.Pixel = in.Pixel + in.x % 8;
    QXRegion region;
    if (in.Pixel > UINT32_MAX - 7 || !qxRegionStart("FormLinesRemoval", &oneBit, &region))
        return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    const int32_t width = static_cast<int32_t>(in.Pixel), height = static_cast<int32_t>(in.Line);
    int32_t stride = static_cast<int32_t>(in.BytesPerLine);
    const unsigned char *page = pSrc + region.offset;
    // A region starting inside a byte is shifted into a packed copy, so the
    // core sees its first pixel at bit 7 of each row's first byte.
    QXBlock shifted;
    if (in.x % 8 != 0) {
        const unsigned shift = in.x % 8;
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8, lastSrc = (shift + static_cast<size_t>(width) - 1) / 8;
        if (!shifted.take(qxMulSize(rowBytes, static_cast<size_t>(height)))) {
            FLRLOG("QS_LOWMEMORY: OUT  <=== \n");
            return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        uint8_t *dst = shifted.get();
        for (int32_t yy = 0; yy < height; ++yy) {
            const uint8_t *s = pSrc + (static_cast<size_t>(in.y) + static_cast<size_t>(yy)) * region.stride + in.x / 8;
            uint8_t *d = dst + static_cast<size_t>(yy) * rowBytes;
            for (size_t j = 0; j < rowBytes; ++j) {
                const unsigned hi = static_cast<unsigned>(s[j]) << shift;
                const unsigned lo = j + 1 <= lastSrc ? static_cast<unsigned>(s[j + 1]) >> (8 - shift) : 0xFFu;
                d[j] = static_cast<uint8_t>(hi | lo);
            }
            // Bits past the last pixel are paper.
            if (width % 8 != 0) d[rowBytes - 1] = static_cast<uint8_t>(d[rowBytes - 1] | (0xFFu >> (width % 8)));
        }
        page = dst;
        stride = static_cast<int32_t>(rowBytes);
    }
    if (nDebugLevel != 0) {
        if (FLRCurrentPage == 1) {
            char path[600];
            // Numbered dumps of earlier runs go, up to the first one that is not there.
            for (int32_t n = 1; qxNumberedDumpPath(path, sizeof path, "FLR_%0.4d_IN.tif", n) && remove(path) == 0 &&
                                qxNumberedDumpPath(path, sizeof path, "FLR_%0.4d_OUT.tif", n) && remove(path) == 0;
                 ++n) {
            }
        }
        FLRDump("FLR_%0.4d_IN.tif", FLRCurrentPage, page, width, height, stride, in.XRes);
    }
    FLRLOG("pSrc = 0x%p\n[FLR] (%d): InWidth = %d\n[FLR] (%d): InHeight = %d\n[FLR] (%d): InBytesPerLine = %d\n"
           "[FLR] (%d): Resolution = %d\n",
           static_cast<void *>(pSrc), __LINE__, width, __LINE__, height, __LINE__, stride, __LINE__, in.XRes);
    const uint8_t type = pNi->OutImage.LineTypeBeRemoved;
    const int16_t length = pNi->OutImage.LinePixelLengthIn300dpi;
    FLRLOG("LineTypeBeRemoved = %d(1:form, 2:hor, 3:ver)\n[FLR] (%d): LinePixelLengthIn300dpi = %d\n", type,
           __LINE__, length);
    if (type < 1 || type > 3 || length < -1) {
        FLRLOG("QS_ILLEGALDATA: OUT  <=== \n");
        return qxResult(ERR_NODATA, QS_ILLEGALDATA, pStatus);
    }
    const uint8_t kind = type == 1 ? 3 : type == 2 ? 1 : 2;
    const bool callerBuffer = pDes != nullptr && *pDes != nullptr;
    uint16_t outStride = pNi->OutImage.BW.BytesPerLine;
    const int32_t r = FLRmain(page, width, height, stride, in.XRes, pDes, &outStride, kind, length);
    pNi->OutImage.BW.BytesPerLine = outStride;
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    FLRLOG("pDes = 0x%p\n[FLR] (%d): OutWidth = %d\n[FLR] (%d): OutHeight = %d\n[FLR] (%d): OutBytesPerLine = %d\n",
           pDes ? static_cast<void *>(*pDes) : nullptr, __LINE__, width, __LINE__, height, __LINE__, outStride);
    if (r != KT_SUCCESS) {
        // No output is promised after a failure: a block the core took goes back.
        if (pDes && !callerBuffer && *pDes) {
            FreeMemory(*pDes);
            *pDes = nullptr;
        }
        if (r == KT_LOWMEMORY) {
            FLRLOG("QS_LOWMEMORY: OUT  <=== \n");
            return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        if (r == KT_PARAERROR) {
            FLRLOG("QS_ILLEGALDATA: OUT  <=== \n");
            return qxResult(ERR_NODATA, QS_ILLEGALDATA, pStatus);
        }
        FLRLOG("Other ERROR: %d OUT  <=== \n", r);
        return qxResult(r, r, pStatus);
    }
    if (nDebugLevel != 0) FLRDump("FLR_%0.4d_OUT.tif", FLRCurrentPage, *pDes, width, height, outStride, in.XRes);
    FLRLOG("Success: OUT  <=== \n");
    return qxResult(0, 0, pStatus);
}

}  // namespace

extern "C" {

QX_API int64_t BlankPageDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return BlankPageExport(__func__, pSrc, nullptr, false, pNi, pStatus);
}

QX_API int64_t BlankPageDetectionIR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, void *pReserved1, void *pReserved2, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved1;
    (void)pReserved2;
    return BlankPageExport(__func__, pSrc, pSrcIR, true, pNi, pStatus);
}

QX_API int64_t DocumentType(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return INT_DocumentType(pSrc, pNi, pStatus);
}

QX_API int64_t AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    return INT_AutoOrientation(pSrc, ppDes, pNi, pStatus);
}

QX_API int64_t AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    return INT_AutoResolution(pSrc, ppDes, pNi, pStatus);
}

QX_API int64_t PunchHoleRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Removal, colour, pSrc, pDes, pNi, pStatus, nullptr);
}

QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Detection, colour, pSrc, pDes, pNi, pStatus, pHoleInfo);
}

QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Repair, colour, pSrc, pDes, pNi, pStatus, pHoleInfo);
}

QX_API int64_t FormLinesRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    return FormLinesExport(pSrc, pDes, pNi, pStatus);
}

}  // extern "C"
