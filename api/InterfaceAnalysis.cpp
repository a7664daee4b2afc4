/*
 * InterfaceAnalysis.cpp - page-analysis, punch-hole and form-line exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include <algorithm>
#include <cstring>

#include "api/frame.h"
#include "api/lifecycle.h"
#include "recognition/recognition.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Photo threshold of the model-specific document type, from
// "DTTRANQUELLPhotoThreshold" on the first call that gets that far.
int64_t DTPhotoThreshold = 68;
bool DTPhotoThresholdRead = false;

int64_t INT_DocumentType(const unsigned char *pSrc, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char kFunc[] = "DocumentType";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In\n");
    int64_t status = 0;
    int64_t msg = 0;
    auto out = [&]() {
        if (pStatus) *pStatus = status;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Msg=%d, Status=%d\n", static_cast<int>(msg), static_cast<int>(status));
        return msg;
    };
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pNi=%p\n", static_cast<const void *>(pSrc), static_cast<void *>(pNi));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
        return out();
    }
    const auto &in = pNi->InImage;
    msg = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(qxRegionBytes(pNi).value_or(0)), &status);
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
    const int64_t seq = m == QX_MODE_RGB ? 1 : m == QX_MODE_RGBA ? 2 : m == QX_MODE_ARGB ? 5 : 0;
    const int64_t bits = in.BitsPerPixel;
    const int64_t s = std::max<int64_t>(in.BytesPerLine, (bits * in.Pixel + 7) / 8);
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

}  // namespace

extern "C" {

QX_API int64_t BlankPageDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t BlankPageDetectionIR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, void *pReserved1, void *pReserved2, int64_t *pStatus) {
    (void)pSrcIR;
    (void)pDes;
    (void)pReserved1;
    (void)pReserved2;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t DocumentType(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return INT_DocumentType(pSrc, pNi, pStatus);
}

QX_API int64_t AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)ppDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)ppDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pDes;
    (void)pReserved;
    (void)pHoleInfo;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pDes;
    (void)pReserved;
    (void)pHoleInfo;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t FormLinesRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
