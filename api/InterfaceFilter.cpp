/*
 * InterfaceFilter.cpp - background-processing and filter exports:
 * BackgroundProcess (worker INT_BackgroundProcess, in
 * pipeline/BackgroundWorker.cpp), DoFilter and DoDespeckle.
 *
 * BackgroundProcess and DoFilter share the export frame (api/frame.h):
 * pointer checks, the region probe, the input lines and dumps, the checked
 * region start (rows of BytesPerLine, which must hold the packed row) and
 * the channel sequence from ScanMode (4 RGB, 8 RGBA, 16 ARGB, otherwise 0).
 * DoDespeckle keeps its own entry and exit lines and takes 1-bit rows only.
 */
#include <algorithm>
#include <cstdio>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "background/background.h"
#include "pipeline/pipeline.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// The filter export's steps between its entry and its exit.
int32_t FilterPage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *status) {
    static constexpr const char func[] = "DoFilter";
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, status);
    }
    int32_t msg = qxProbeRegion(pSrc, pNi, status);
    if (msg < 0) return msg;
    QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi));
    qxLogNidataIn(func, pNi, false);
    qxDumpInput("QXF_XXXX_pSrc.tif", pSrc, pNi);

    QXRegion region;
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, status);
    } else if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        msg = qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, status);
    } else if (!qxModeFitsPixels(func, pNi)) {
        msg = qxResult(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, status);
    } else if (pNi->OutImage.FilterType < 1 || pNi->OutImage.FilterType > 3) {
        // No filter asked: nothing is produced, which the status says.
        msg = qxResult(0, QS_NORESULT, status);
    } else if (!qxRegionStart(func, pNi, &region)) {
        msg = qxResult(ERR_BADVALUE, QS_ILLEGALDATA, status);
    } else {
        const uint8_t level = static_cast<uint8_t>(std::min<int>(pNi->OutImage.FilterLevel, 15));
        const unsigned char *first = pSrc + region.offset;
        const int32_t bits = pNi->InImage.BitsPerPixel;
        const int32_t seq = qxChannelSeqOfMode(pNi->InImage.ScanMode);
        const int32_t w = region.width, h = region.height, s = region.bytesPerLine;
        switch (pNi->OutImage.FilterType) {
        case 1:
            msg = fBlur(first, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level, status);
            break;
        case 2:
            msg = fSharpen(first, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level, status);
            break;
        default:
            msg = fUnsharpMask(first, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level, status);
            break;
        }
    }
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
    if (pDes && *pDes && msg >= 0 && *status != QS_NORESULT) qxDumpRegionOutput("QXF_XXXX_pDes.tif", *pDes, pNi, region);
    return msg;
}

// The speck filter's export steps between its entry and its exit. The filter
// reads Line rows of BytesPerLine bytes from pSrc as 1-bit rows.
int32_t DespecklePage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *status) {
    static constexpr const char func[] = "DoDespeckle";
    if (pSrc == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, status);
    // The record and the output pointer are needed to answer at all.
    if (pNi == nullptr || pDes == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, status);
    const auto &in = pNi->InImage;
    // A depth of 0 (not filled in) is taken as 1: the region is then sized
    // as the 1-bit page the filter reads, for the probe as for the checks.
    NIDATA oneBit = *pNi;
    if (oneBit.InImage.BitsPerPixel == 0) oneBit.InImage.BitsPerPixel = 1;
    const int32_t probe = qxProbeRegion(pSrc, &oneBit, status);
    if (probe < 0) return probe;
    if (in.ScanMode >= 2 || in.BitsPerPixel > 1) {
        // Only 1-bit rows: another depth would be read as 1-bit rows of a
        // buffer sized for that depth.
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", in.BitsPerPixel);
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, status);
    }
    const uint64_t width = in.Pixel;
    const uint64_t packed = (width + 7) / 8;
    // Rows shorter than the packed row would be read past their end, and
    // OutImage.BW.BytesPerLine holds 13 bits: wider rows cannot be reported.
    if (in.BytesPerLine < packed || packed > 0x1FFF) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.Pixel=%u, pNi->InImage.BytesPerLine=%u\n",
                    static_cast<unsigned>(in.Pixel), static_cast<unsigned>(in.BytesPerLine));
        return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, status);
    }
    const int32_t result = DespeckleBW(pSrc, pDes, in.Pixel, in.Line, pNi->OutImage.DespeckleSize,
                                       pNi->OutImage.DespeckleLevel, 'b', pNi->OutImage.DespeckleFlag != 0,
                                       in.BytesPerLine);
    pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(packed);
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    return qxMapDespeckle(result, status);
}

}  // namespace

extern "C" {

QX_API int32_t BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_BackgroundProcess(pSrc, pDes, pNi, pStatus);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::Plain, msg, 0, nullptr));
}

QX_API int32_t DoFilter(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    int64_t status = 0;
    const int32_t msg = FilterPage(pSrc, pDes, pNi, &status);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::MsgStatus, msg, status, pStatus));
}

QX_API int32_t DoDespeckle(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "DoDespeckle in\n");
    if (pStatus) *pStatus = 0;
    int64_t status = 0;
    const int32_t msg = DespecklePage(pSrc, pDes, pNi, &status);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::Despeckle, msg, status, pStatus));
}

}  // extern "C"
