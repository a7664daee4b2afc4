/*
 * QXFrame.cpp - the primitives of the export frame: the checked region
 * probe and region start, input lines and dumps, and the one exit line.
 * Their lines carry the export layer's source name.
 */
#include "core/QXFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static constexpr const char kLogSource[] = "Interface";

/* ---- Region --------------------------------------------------------------- */

namespace {

// The region's first column and line from the origin the export reads.
size_t OriginX(const NIDATA *pNi, QXOrigin origin) { return origin == QXOrigin::Offset ? pNi->InImage.x : 0; }
size_t OriginY(const NIDATA *pNi, QXOrigin origin) { return origin == QXOrigin::Offset ? pNi->InImage.y : 0; }

}  // namespace

std::optional<size_t> qxRegionOffset(const NIDATA *pNi, QXOrigin origin) {
    if (pNi == nullptr) return std::nullopt;
    auto rows = qxMulSize(OriginY(pNi, origin), pNi->InImage.BytesPerLine);
    auto bits = qxMulSize(OriginX(pNi, origin), pNi->InImage.BitsPerPixel);
    if (!rows || !bits) return std::nullopt;
    return qxAddSize(*rows, (*bits + 7) / 8);
}

std::optional<size_t> qxRegionBytes(const NIDATA *pNi, QXOrigin origin) {
    if (pNi == nullptr || pNi->InImage.Line == 0 || pNi->InImage.Pixel == 0) return std::nullopt;
    const size_t lines = OriginY(pNi, origin) + pNi->InImage.Line - 1;
    auto rows = qxMulSize(lines, pNi->InImage.BytesPerLine);
    auto bits = qxMulSize(OriginX(pNi, origin) + pNi->InImage.Pixel, pNi->InImage.BitsPerPixel);
    if (!rows || !bits) return std::nullopt;
    return qxAddSize(*rows, (*bits + 7) / 8);
}

int32_t qxProbeRegion(const void *pSrc, const NIDATA *pNi, int64_t *pStatus, QXOrigin origin) {
    const size_t bytes = qxRegionBytes(pNi, origin).value_or(0);
    // The probe's size is signed; a region that large is refused later by
    // the region start and is not probed here.
    const int64_t size = bytes <= static_cast<size_t>(INT64_MAX) ? static_cast<int64_t>(bytes) : 0;
    int64_t status = 0;
    const int32_t msg = MemoryAllocationTest(pSrc, 1, size, &status);
    if (pStatus) *pStatus = status;
    return msg;
}

bool qxRegionStart(const char *func, const NIDATA *pNi, QXRegion *pRegion, QXOrigin origin) {
    if (pRegion) *pRegion = QXRegion{};
    if (pNi == nullptr || pRegion == nullptr) return false;
    const auto &in = pNi->InImage;
    const auto packedBits = qxMulSize(in.Pixel, in.BitsPerPixel);
    const auto bytes = qxRegionBytes(pNi, origin);
    const auto offset = qxRegionOffset(pNi, origin);
    bool ok = packedBits && bytes && offset;
    QXRegion r;
    if (ok) {
        r.rowBytes = (*packedBits + 7) / 8;
        r.stride = in.BytesPerLine;
        r.bytes = *bytes;
        r.offset = *offset;
        // Rows shorter than the packed row would make the worker read past
        // the region; the last row read must end within the probed bytes.
        const auto lastRow = qxMulSize(in.Line - 1, r.stride);
        const auto end = lastRow ? qxAddSize(*lastRow, r.offset) : std::nullopt;
        const auto readEnd = end ? qxAddSize(*end, r.rowBytes) : std::nullopt;
        ok = r.stride >= r.rowBytes && readEnd && *readEnd <= r.bytes && in.Pixel <= INT32_MAX &&
             in.Line <= INT32_MAX && r.stride <= INT32_MAX;
    }
    if (!ok) {
        QXLOG_NAMED(QXLOG_L1, func,
                    "Error!!Bad value: pNi->InImage.Pixel=%u, pNi->InImage.Line=%u, pNi->InImage.BitsPerPixel=%d, "
                    "pNi->InImage.BytesPerLine=%u\n",
                    static_cast<unsigned>(in.Pixel), static_cast<unsigned>(in.Line), in.BitsPerPixel,
                    static_cast<unsigned>(in.BytesPerLine));
        return false;
    }
    r.width = static_cast<int32_t>(in.Pixel);
    r.height = static_cast<int32_t>(in.Line);
    r.bytesPerLine = static_cast<int32_t>(r.stride);
    *pRegion = r;
    return true;
}

int32_t qxModeBits(uint8_t scanMode) {
    switch (scanMode & 0x7F) {
    case QX_MODE_BW: return 1;
    case QX_MODE_GRAY: return 8;
    case QX_MODE_RGB: return 24;
    case QX_MODE_RGBA:
    case QX_MODE_ARGB: return 32;
    default: return 0;
    }
}

bool qxDepthOfMode(const char *func, const NIDATA *pNi) {
    if (pNi == nullptr) return false;
    if (qxModeBits(pNi->InImage.ScanMode) == pNi->InImage.BitsPerPixel) return true;
    QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", pNi->InImage.BitsPerPixel);
    return false;
}

bool qxModeFitsPixels(const char *func, const NIDATA *pNi) {
    if (qxModeBits(pNi->InImage.ScanMode) <= pNi->InImage.BitsPerPixel) return true;
    QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", pNi->InImage.BitsPerPixel);
    return false;
}

int32_t qxChannelSeqOfMode(uint8_t scanMode) {
    switch (scanMode & 0x7F) {
    case QX_MODE_RGB: return 1;
    case QX_MODE_RGBA: return 2;
    case QX_MODE_ARGB: return 5;
    default: return 0;
    }
}

void qxDumpRegionOutput(const char *pattern, const unsigned char *pDes, const NIDATA *pNi, const QXRegion &region) {
    const auto available = qxMulSize(region.stride, pNi->OutImage.ImageHeight);
    if (!available) return;
    qxDumpImage(pattern, pNi->InImage.CurPages, pDes, *available, pNi->OutImage.ImageWidth,
                pNi->OutImage.ImageHeight, static_cast<int64_t>(region.stride), pNi->InImage.ScanMode,
                pNi->InImage.BitsPerPixel, pNi->InImage.XRes, pNi->InImage.YRes);
}

/* ---- Input lines and dumps ----------------------------------------------- */

void qxLogNidataIn(const char *func, const NIDATA *pNi, bool cropFields) {
    if (pNi == nullptr) return;
    const auto &in = pNi->InImage;
    QXLOG_NAMED(QXLOG_L1, func, "In: pNi->InImage.ScanType=%d, pNi->InImage.ScanMode=%d\n", in.ScanType, in.ScanMode);
    QXLOG_NAMED(QXLOG_L1, func, "In: pNi->InImage.CurPages=%d, pNi->InImage.BackgroundColor=%d\n", in.CurPages,
                in.BackgroundColor);
    QXLOG_NAMED(QXLOG_L1, func, "In: pNi->InImage.x=%d, pNi->InImage.y=%d, pNi->InImage.Pixel=%d, pNi->InImage.Line=%d\n",
                in.x, in.y, static_cast<int>(in.Pixel), static_cast<int>(in.Line));
    QXLOG_NAMED(QXLOG_L1, func,
                "In: pNi->InImage.BitsPerPixel=%d, pNi->InImage.BytesPerLine=%d, pNi->InImage.XRes=%d, "
                "pNi->InImage.YRes=%d\n",
                in.BitsPerPixel, static_cast<int>(in.BytesPerLine), in.XRes, in.YRes);
    if (cropFields) {
        const auto &out = pNi->OutImage;
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.OutMode=%d\n", out.OutMode);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.AutoCrop=0x%X, pNi->OutImage.Rotate=%d\n", out.AutoCrop,
                    out.Rotate);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.Merge2Side=0x%X, pNi->OutImage.EdgeCleanup=0x%X\n",
                    out.Merge2Side, out.EdgeCleanup);
    }
}

void qxDumpImage(const char *pattern, unsigned curPages, const void *buffer, size_t available, int64_t width,
                 int64_t height, int64_t stride, int32_t mode, int32_t bits, int32_t xRes, int32_t yRes) {
    if (buffer == nullptr || pattern == nullptr || (nDebugLevel & QXDBG_IMAGE) == 0) return;
    mode &= 0x7F;
    const int32_t modeBits = mode == QX_MODE_BW ? 1 : mode == QX_MODE_GRAY ? 8 : mode == QX_MODE_RGB ? 24 : 0;
    if (modeBits == 0 || modeBits != bits || width < 1 || height < 1 || stride < 1) return;
    // The writer reads height - 1 strides and then the packed row, cut to
    // the stride.
    const auto rowBits = qxMulSize(static_cast<size_t>(width), static_cast<size_t>(bits));
    const auto lead = qxMulSize(static_cast<size_t>(height) - 1, static_cast<size_t>(stride));
    if (!rowBits || !lead) return;
    const size_t row = std::min((*rowBits + 7) / 8, static_cast<size_t>(stride));
    const auto reads = qxAddSize(*lead, row);
    if (!reads || *reads > available) return;
    char name[128];
    qxDumpName(name, sizeof name, pattern, curPages);
    DebugSaveImage(1, buffer, width, height, stride, mode, xRes, yRes, name);
}

bool qxNumberedDumpPath(char *path, size_t size, const char *pattern, int32_t n) {
    char name[64];
    snprintf(name, sizeof name, pattern, n);
    const size_t len = strlen(DebugPath);
    const char *sep = (len > 0 && DebugPath[len - 1] != '/') ? "/" : "";
    const int w = snprintf(path, size, "%s%s%s", DebugPath, sep, name);
    return w >= 0 && static_cast<size_t>(w) < size;
}

void qxDumpInput(const char *pattern, const void *pSrc, const NIDATA *pNi, QXOrigin origin) {
    if (pSrc == nullptr || pNi == nullptr) return;
    const auto bytes = qxRegionBytes(pNi, origin);
    if (!bytes) return;
    const auto &in = pNi->InImage;
    qxDumpImage(pattern, in.CurPages, pSrc, *bytes, static_cast<int64_t>(OriginX(pNi, origin)) + in.Pixel,
                static_cast<int64_t>(OriginY(pNi, origin)) + in.Line, in.BytesPerLine, in.ScanMode, in.BitsPerPixel,
                in.XRes, in.YRes);
}

/* ---- Exit ----------------------------------------------------------------- */

int64_t qxExportOut(const char *source, int line, const char *func, QXOut form, int64_t message, int64_t status,
                    int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    switch (form) {
    case QXOut::Plain: WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Out\n", source, line, func); break;
    case QXOut::Message:
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Out=%d\n", source, line, func, static_cast<int>(message));
        break;
    case QXOut::MsgStatus:
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Out: Msg=%d, Status=%d\n", source, line, func,
                      static_cast<int>(message), static_cast<int>(status));
        break;
    case QXOut::Despeckle:
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s DoDespeckle out\n", source, line, func);
        break;
    case QXOut::Worker:
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Out: msg=%d, status=%d\n", source, line, func,
                      static_cast<int>(message), static_cast<int>(status));
        break;
    }
    return message;
}
