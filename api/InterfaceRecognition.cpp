/*
 * InterfaceRecognition.cpp - recognition exports: PatchCode, BarcodeDetection,
 * DetectChinaIDCard and the machine-readable-zone pair.
 */
#include <algorithm>
#include <cstring>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "recognition/recognition.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

int64_t ChannelSeqOf(uint8_t scanMode) {
    switch (scanMode & 0x7F) {
    case QX_MODE_RGB: return 1;
    case QX_MODE_RGBA: return 2;
    case QX_MODE_ARGB: return 5;
    default: return 0;
    }
}

bool IsPatchStatus(int64_t v) { return (v >= -1034 && v <= -1025) || (v >= -1049 && v <= -1044); }

}  // namespace

extern "C" {

QX_API int64_t PatchCode(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plCreateType, int64_t *pStatus) {
    static constexpr const char kFunc[] = "PatchCode";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In\n");
    pcrEnterHook();
    int64_t status = 0, msg = 0, createType = 0;
    auto finish = [&]() {
        pcrResetHook();
        return qxExportOut(kLogSource, __LINE__, kFunc, QXOut::MsgStatus, msg, status, pStatus);
    };
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, plCreateType=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(plCreateType));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
        return finish();
    }
    const auto &in = pNi->InImage;
    msg = qxProbeRegion(pSrc, pNi, &status);
    if (msg < 0) return finish();
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, plCreateType=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(plCreateType));
    if (pSrc) {
        char name[64];
        qxDumpName(name, sizeof name, "QXPCR_XXXX_pSrc.tif", in.CurPages);
        qxDumpInput(name, pSrc, pNi);
    }
    qxLogNidataIn(kFunc, pNi, false);
    const uint8_t m = in.ScanMode & 0x7F;
    const int64_t seq = ChannelSeqOf(in.ScanMode);
    if (plCreateType != nullptr && IsPatchStatus(*plCreateType)) {
        createType = *plCreateType;
        if (pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Illegal input buffer: pDes=%p\n", static_cast<void *>(pDes));
            msg = ERR_ILLEGALINPUTBUFFER, status = QS_ILLEGALINPUTBUFFER;
        } else {
            if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = m;
            int64_t bytesPerLine = 0;
            msg = pcrPatchCodeCreator(createType, pDes, &bytesPerLine, in.BitsPerPixel, seq, in.Pixel, in.Line, in.XRes,
                                      in.YRes, &status);
            if (in.BitsPerPixel == 1) pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(bytesPerLine);
            pNi->OutImage.ImageWidth = in.Pixel;
            pNi->OutImage.ImageHeight = in.Line;
        }
    } else if (pSrc == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Illegal input buffer: pSrc=%p\n", static_cast<void *>(pSrc));
        msg = ERR_ILLEGALINPUTBUFFER, status = QS_ILLEGALINPUTBUFFER;
    } else {
        // Rows BytesPerLine apart that hold the packed row; a shorter stride
        // is refused rather than read as packed rows past the page.
        QXRegion region;
        if (!qxRegionStart(kFunc, pNi, &region)) {
            msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        } else {
            msg = pcrPatchCodeReader(pSrc + region.offset, in.BitsPerPixel, seq, in.Pixel, in.Line, region.bytesPerLine,
                                     in.XRes, in.YRes, &status);
        }
    }
    QXLOG_NAMED(QXLOG_L1, kFunc, "Out: CreateType=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<int>(createType), static_cast<int>(pNi->OutImage.ImageWidth),
                static_cast<int>(pNi->OutImage.ImageHeight));
    if (pDes != nullptr && status >= -1034 && status <= -1025) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
        if (*pDes != nullptr && msg >= 0) {
            char name[64];
            qxDumpName(name, sizeof name, "QXPCR_XXXX_pDes.tif", in.CurPages);
            DebugSaveImage(1, *pDes, in.Pixel, in.Line, (static_cast<int64_t>(in.Pixel) * in.BitsPerPixel + 7) / 8, m,
                           in.XRes, in.YRes, name);
        }
    }
    return finish();
}

QX_API int64_t BarcodeDetection(unsigned char *pSrc, BarcodeResult **ppResult, NIDATA *pNi, BarcodeParam *pParam, int64_t *pStatus) {
    static constexpr const char kFunc[] = "BarcodeDetection";
    QXLOG_NAMED(QXLOG_L1, kFunc, "in\n");
    auto out = [&](int64_t msg, int64_t status) {
        if (pStatus) *pStatus = status;
        QXLOG_NAMED(QXLOG_L1, kFunc, "out\n");
        return msg;
    };
    if (pSrc == nullptr) return out(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    if (pNi == nullptr || pParam == nullptr || ppResult == nullptr) return out(ERR_BADVALUE, QS_BADPOINTER);
    BarcodeParam req;
    memcpy(&req, pParam, sizeof req);
    const auto &in = pNi->InImage;
    if ((req.Pixel != -1 && in.Pixel < static_cast<uint32_t>(req.Pixel)) ||
        (req.Line != -1 && in.Line < static_cast<uint32_t>(req.Line)))
        return out(ERR_BADVALUE, QS_ILLEGALDATA);
    // Rows shorter than the packed row would let the recogniser read past
    // the page.
    if (static_cast<uint64_t>(in.BytesPerLine) < (static_cast<uint64_t>(in.Pixel) * in.BitsPerPixel + 7) / 8)
        return out(ERR_BADVALUE, QS_ILLEGALDATA);
    // The bitmap takes its rows at BitsPerPixel (ScanMode only orders the
    // channels of 32-bit pixels); a depth it has no layout for would reach
    // the recogniser as an empty page and be answered "no barcode".
    if (in.BitsPerPixel != 1 && in.BitsPerPixel != 8 && in.BitsPerPixel != 24 && in.BitsPerPixel != 32)
        return out(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    if (pStatus) *pStatus = 0;
    const int64_t msg = BarcodeRecognize(pSrc, ppResult, pNi, pParam, pStatus);
    QXLOG_NAMED(QXLOG_L1, kFunc, "out\n");
    return msg;
}

QX_API int64_t MachineReadableDetection(unsigned char *pSrc, MRDRESULT *pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char kFunc[] = "MachineReadableDetection";
    (void)pReserved;
    QXLOG_NAMED(QXLOG_L1, kFunc, "In\n");
    auto out = [&](int64_t msg, int64_t status) {
        if (pStatus) *pStatus = status;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Msg=%d, Status=%d\n", static_cast<int>(msg), static_cast<int>(status));
        return msg;
    };
    if (pNi == nullptr || pStatus == nullptr) return out(ERR_BADVALUE, QS_BADPOINTER);
    if (pSrc == nullptr || pDes == nullptr) return out(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    const auto &in = pNi->InImage;
    const uint8_t mode = in.ScanMode & 0x7F;
    if (mode < 2) return out(ERR_BADVALUE, QS_MODEUNSUPPORTED);
    if (in.BitsPerPixel != 8 && in.BitsPerPixel != 24) return out(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    // Colour is read as three bytes a pixel and gray as one: a depth that
    // does not match the mode would read past the rows.
    if ((mode == 4 && in.BitsPerPixel != 24) || (mode == 2 && in.BitsPerPixel != 8))
        return out(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    // Rows BytesPerLine apart: a stride below the packed row (or none) is
    // refused, not read as packed rows past the caller's page.
    const uint64_t packed = (static_cast<uint64_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
    const uint64_t stride = in.BytesPerLine;
    const uint64_t lead = static_cast<uint64_t>(in.y) * stride + (static_cast<uint64_t>(in.x) * in.BitsPerPixel + 7) / 8;
    if (in.Pixel == 0 || in.Line == 0 || in.Pixel > INT32_MAX || in.Line > INT32_MAX || stride > INT32_MAX ||
        stride < packed)
        return out(ERR_BADVALUE, QS_ILLEGALDATA);
    const uint64_t bytes = lead + (static_cast<uint64_t>(in.Line) - 1) * stride + packed;
    int64_t status = 0;
    if (bytes > INT64_MAX) return out(ERR_BADVALUE, QS_ILLEGALDATA);
    const int32_t probe = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(bytes), &status);
    if (probe < 0) return out(probe, status);
    MRDDataInitialize(pDes);
    const int32_t rc = MRDMachineReadableDetection(pSrc + lead, static_cast<int32_t>(in.Pixel),
                                                   static_cast<int32_t>(in.Line), static_cast<int32_t>(stride),
                                                   in.XRes, mode, pDes);
    if (rc != 0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "MRD failed error is %d\n", rc);
        return out(rc, QS_PROCESSFAILED);
    }
    if (pDes->CallerByte == 1) MRDOptionalStep(pDes);
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD Success\n");
    return out(0, 0);
}

QX_API int64_t MachineReadableDetectionFreeMemory(MRDRESULT *pResult) {
    // A null record has nothing to release.
    if (pResult == nullptr) return 0;
    return MRDFreeMemory(pResult);
}

QX_API int64_t DetectChinaIDCard(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    static constexpr const char kFunc[] = "DetectChinaIDCard";
    QXLOG_NAMED(QXLOG_L1, kFunc, "in \n");
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "out \n");
        return ERR_BADVALUE;
    }
    qxDumpInput("DetectChinaIDCard_in.tif", pSrc, pNi);
    // Rows BytesPerLine apart that hold the packed row, the last one ending
    // inside the region the record describes.
    QXRegion region;
    if (!qxRegionStart(kFunc, pNi, &region)) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "out \n");
        return ERR_BADVALUE;
    }
    const int64_t r = DetectChinaIDCardMain(pSrc, static_cast<int32_t>(std::min(static_cast<uint32_t>(pNi->InImage.Pixel), uint32_t{INT32_MAX})),
                                            static_cast<int32_t>(std::min(static_cast<uint32_t>(pNi->InImage.Line), uint32_t{INT32_MAX})),
                                            pNi->InImage.XRes, pStatus, pNi);
    QXLOG_NAMED(QXLOG_L1, kFunc, "out \n");
    return r;
}

}  // extern "C"
