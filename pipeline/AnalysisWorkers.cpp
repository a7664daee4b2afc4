/*
 * AnalysisWorkers.cpp - the workers of the exports DocumentType and
 * AutoResolution, each with the export's own entry and exit lines (the
 * exports are one call of them, as AutoOrientation is of its worker).
 *
 * DocumentType classifies the page with the document-type detection of the
 * recognition engine (the model-specific variant takes its photo threshold
 * from the configuration once); AutoResolution resamples a 300-dpi page to
 * the resolution its length asks for.
 */
#include <cstdint>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/QXFrame.h"
#include "orientation/orientation.h"
#include "pipeline/pipeline.h"
#include "recognition/recognition.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Photo threshold of the model-specific document type, from
// "DTTRANQUELLPhotoThreshold" on the first call that gets that far.
int64_t DTPhotoThreshold = 68;
bool DTPhotoThresholdRead = false;

}  // namespace

int64_t INT_DocumentType(const unsigned char *pSrc, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char kFunc[] = "DocumentType";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In\n");
    int64_t status = 0;
    int64_t msg = 0;
    auto out = [&]() { return qxExportOut(kLogSource, __LINE__, kFunc, QXOut::MsgStatus, msg, status, pStatus); };
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pNi=%p\n", static_cast<const void *>(pSrc), static_cast<void *>(pNi));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
        return out();
    }
    const auto &in = pNi->InImage;
    msg = qxProbeRegion(pSrc, pNi, &status);
    if (msg < 0) return out();
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pNi=%p\n", static_cast<const void *>(pSrc), static_cast<void *>(pNi));
    if (pSrc) {
        char name[64];
        qxDumpName(name, sizeof name, "QXDT_XXXX_pSrc.tif", in.CurPages);
        qxDumpInput(name, pSrc, pNi);
    }
    qxLogNidataIn(kFunc, pNi, false);
    if (pSrc == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Illegal input buffer: pSrc=%p\n", static_cast<const void *>(pSrc));
        msg = ERR_ILLEGALINPUTBUFFER, status = QS_ILLEGALINPUTBUFFER;
        return out();
    }
    const uint8_t m = in.ScanMode & 0x7F;
    if (m < 2) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", in.ScanMode);
        msg = ERR_BADVALUE, status = QS_MODEUNSUPPORTED;
        return out();
    }
    if (!DTPhotoThresholdRead) {
        char vidpid[sizeof pNi->VIDPID + 1] = {};
        memcpy(vidpid, pNi->VIDPID, sizeof pNi->VIDPID);
        int32_t value = 0, size = sizeof value;
        if (ReadScannerSettings("Quenderlux.ini", vidpid, "DTTRANQUELLPhotoThreshold", &value, &size, 'i') == 0) {
            if (value >= 0 && value <= 255)
                DTPhotoThreshold = value;
            else
                QXLOG_NAMED(QXLOG_L1, kFunc,
                            "Warning!!Wrong INI value: DTTRANQUELLPhotoThreshold=%d, use the default value.\n", value);
        }
        DTPhotoThresholdRead = true;
    }
    // The module reads pixels of the mode's size in rows BytesPerLine apart,
    // from a region that holds at least one pixel.
    QXRegion region;
    if (!qxDepthOfMode(kFunc, pNi)) {
        msg = ERR_BADVALUE, status = QS_BITSUNSUPPORTED;
        return out();
    }
    if (!qxRegionStart(kFunc, pNi, &region)) {
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return out();
    }
    const int64_t seq = m == QX_MODE_RGB ? 1 : m == QX_MODE_RGBA ? 2 : m == QX_MODE_ARGB ? 5 : 0;
    const int64_t bits = in.BitsPerPixel;
    const int64_t s = region.bytesPerLine;
    const auto &edge = pNi->OutImage.Edge;
    const int64_t width = static_cast<int64_t>(in.Pixel) - (static_cast<int64_t>(edge.Left) + edge.Right);
    const int64_t height = static_cast<int64_t>(in.Line) - (static_cast<int64_t>(edge.Top) + edge.Bottom);
    if (width < 1 || height < 1) {
        QXLOG_NAMED(QXLOG_L1, kFunc,
                    "NIDATA.OutImage.Edge range has covered the whole image. No need to check document type.\n");
        msg = 0, status = 0;
        return out();
    }
    const int64_t start = (static_cast<int64_t>(in.x) * bits + 7) / 8 + static_cast<int64_t>(in.y) * s +
                          (static_cast<int64_t>(edge.Left) * bits + 7) / 8 + static_cast<int64_t>(edge.Top) * s;
    int64_t docType = 0;
    if (nModelVariant == 0) {
        msg = dtDTDocumentType(pSrc + start, bits, seq, width, height, s, in.XRes, in.YRes, &docType, &status);
        if (msg >= 0) {
            switch (docType) {
            case QXDTType_Text: status = QS_DOCTYPE_TEXT; break;
            case QXDTType_Photo: status = QS_DOCTYPE_PHOTO; break;
            case QXDTType_Mixed: status = QS_DOCTYPE_MIXED; break;
            case QXDTType_Card:
                QXLOG_NAMED(QXLOG_L1, kFunc, "QXDTType_Card type image belongs to QS_DOCTYPE_MIXED.\n");
                status = QS_DOCTYPE_MIXED;
                break;
            default: break;
            }
        }
    } else {
        msg = dtDTDocumentType_Tranquell(pSrc + start, bits, seq, width, height, s, in.XRes, in.YRes, DTPhotoThreshold,
                                         &docType, &status);
        if (msg >= 0 && docType == QXDTType_Photo) status = QS_DOCTYPE_PHOTO;
    }
    return out();
}

// AutoResolution: a 300-dpi page resampled to the resolution its length asks
// for; the status carries the chosen dpi. Padded rows are packed first.
int64_t INT_AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char kFunc[] = "AutoResolution";
    QXLOG_NAMED(QXLOG_L1, kFunc, "AutoResolution in\n");
    auto fail = [&](int64_t msg, int64_t status) {
        if (pStatus) *pStatus = status;
        return msg;
    };
    if (pNi == nullptr) return fail(ERR_BADVALUE, QS_BADPOINTER);
    const auto &in = pNi->InImage;
    WriteDebugLog(1, "", "",
                  "[%s:%d] %s pNi->InImage.Pixel=%d\n pNi->InImage.Line=%d \n pNi->InImage.BytesPerLine=%d \n "
                  "pNi->InImage.ScanMode=%d \n pNi->InImage.XRes=%d \n pNi->InImage.YRes=%d\n "
                  "pNi->OutImage.Option=%d\n pNi->OutImage.OutMode=%d\n",
                  kLogSource, __LINE__, kFunc, static_cast<int>(in.Pixel), static_cast<int>(in.Line),
                  static_cast<int>(in.BytesPerLine), in.ScanMode, in.XRes, in.YRes, pNi->OutImage.Option,
                  pNi->OutImage.OutMode);
    if (pSrc) qxDumpInput("AutoResolution_in.tif", pSrc, pNi);
    if (in.XRes != 300) return fail(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED);
    if (pSrc == nullptr) return fail(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    if (ppDes == nullptr) return fail(ERR_BADVALUE, QS_BADPOINTER);
    if (!qxDepthOfMode(kFunc, pNi)) return fail(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    const size_t packed = (static_cast<size_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
    if (in.Pixel < 1 || in.Line < 1 || in.Pixel > INT32_MAX || in.Line > INT32_MAX || in.BytesPerLine < packed)
        return fail(ERR_BADVALUE, QS_ILLEGALDATA);
    // The module reads packed rows: padded rows are packed into a copy.
    QXBlock copy;
    const unsigned char *src = pSrc;
    if (in.BytesPerLine > packed) {
        if (!copy.take(qxMulSize(packed, in.Line))) return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
        for (uint32_t y = 0; y < in.Line; ++y)
            memcpy(copy.get() + static_cast<size_t>(y) * packed, pSrc + static_cast<size_t>(y) * in.BytesPerLine, packed);
        src = copy.get();
    }
    int64_t status = 0;
    uint32_t width = 0, height = 0;
    const int32_t r = ARMain(src, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line), 300, in.BitsPerPixel,
                             ppDes, &width, &height, pNi->OutImage.OutMode, pNi, &status);
    pNi->OutImage.ImageWidth = width;
    pNi->OutImage.ImageHeight = height;
    if (pStatus) *pStatus = status;
    if (r == 0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "AutoResolution out(Success: %ld dpi)\n", static_cast<long>(status));
        // The output has the depth OutMode names (packed rows), not the
        // input's; a mode the module writes nothing for is not dumped.
        const int32_t outBits = qxModeBits(static_cast<uint8_t>(pNi->OutImage.OutMode));
        if (*ppDes && pNi->OutImage.OutMode <= QX_MODE_RGB && outBits > 0 && outBits <= 24) {
            const size_t stride = (static_cast<size_t>(width) * outBits + 7) / 8;
            qxDumpImage("AutoResolution_out.tif", in.CurPages, *ppDes, stride * height, width, height,
                        static_cast<int64_t>(stride), pNi->OutImage.OutMode, outBits, static_cast<int32_t>(status),
                        static_cast<int32_t>(status));
        }
        return 0;
    }
    if (r == -2) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "AutoResolution out(low memory)\n");
        return ERR_LOWMEMORY;
    }
    QXLOG_NAMED(QXLOG_L1, kFunc, "AutoResolution out(Error code: %id)\n", r);
    return r;
}
