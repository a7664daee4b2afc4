/*
 * frame.cpp - the shared export frame: code map, region sizes, input log
 * lines and the answer of exports that are not available.
 */
#include "api/frame.h"

#include <cstdio>

static constexpr const char kLogSource[] = "Interface";

int32_t qxMapInternal(int64_t code, int64_t *pStatus) {
    if (code == 2) return qxResult(0, QS_NORESULT, pStatus);
    if (code >= 0) return qxResult(0, 0, pStatus);
    switch (code) {
    case -2: return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    case -3: return qxResult(ERR_PROCESSFAILED, QS_PROCESSFAILED, pStatus);
    case -4: return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    case -9: return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    case -10: return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    default: return qxResult(ERR_UNKNOWN, QS_ILLEGALDATA, pStatus);
    }
}

std::optional<size_t> qxRegionOffset(const NIDATA *pNi) {
    if (pNi == nullptr) return std::nullopt;
    auto rows = qxMulSize(pNi->InImage.y, pNi->InImage.BytesPerLine);
    auto bits = qxMulSize(pNi->InImage.x, pNi->InImage.BitsPerPixel);
    if (!rows || !bits) return std::nullopt;
    return qxAddSize(*rows, (*bits + 7) / 8);
}

std::optional<size_t> qxRegionBytes(const NIDATA *pNi) {
    if (pNi == nullptr || pNi->InImage.Line == 0 || pNi->InImage.Pixel == 0) return std::nullopt;
    const size_t lines = static_cast<size_t>(pNi->InImage.y) + pNi->InImage.Line - 1;
    auto rows = qxMulSize(lines, pNi->InImage.BytesPerLine);
    auto bits = qxMulSize(static_cast<size_t>(pNi->InImage.x) + pNi->InImage.Pixel, pNi->InImage.BitsPerPixel);
    if (!rows || !bits) return std::nullopt;
    return qxAddSize(*rows, (*bits + 7) / 8);
}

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

void qxDumpInput(const char *name, const void *pSrc, const NIDATA *pNi) {
    if (pSrc == nullptr || pNi == nullptr || (nDebugLevel & QXDBG_IMAGE) == 0) return;
    const auto &in = pNi->InImage;
    const int mode = in.ScanMode & 0x7F;
    const int bits = mode == QX_MODE_BW ? 1 : mode == QX_MODE_GRAY ? 8 : mode == QX_MODE_RGB ? 24 : 0;
    if (bits == 0 || bits != in.BitsPerPixel) return;
    DebugSaveImage(1, pSrc, static_cast<int64_t>(in.x) + in.Pixel, static_cast<int64_t>(in.y) + in.Line,
                   in.BytesPerLine, mode, in.XRes, in.YRes, name);
}

int32_t qxUnsupportedExport(const char *func, const void *pNi, bool needsNi, const void *pSrc, bool needsSrc,
                            int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    int32_t msg;
    if (needsNi && pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", pNi);
        msg = qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    } else if (needsSrc && pSrc == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", pSrc, nullptr);
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    } else {
        msg = 0;
        if (needsNi && needsSrc) {
            const NIDATA *ni = static_cast<const NIDATA *>(pNi);
            const size_t region = qxRegionBytes(ni).value_or(0);
            int64_t probeStatus = 0;
            msg = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(region), &probeStatus);
            if (msg < 0) {
                msg = qxResult(msg, probeStatus, pStatus);
            } else {
                qxLogNidataIn(func, ni, false);
                char name[128];
                snprintf(name, sizeof name, "%s_in.tif", func);
                qxDumpInput(name, pSrc, ni);
            }
        }
        if (msg == 0) msg = qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out\n");
    return msg;
}
