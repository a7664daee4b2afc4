/*
 * InterfaceIDCard.cpp - the two sides of an ID card cropped as the first
 * and second page of a duplex scan, so that the second side's crop follows
 * the first; when the engine recognises the card's front side in the first
 * image the order is turned round and the rear side decides the crop.
 *
 * The export TaiwanIDCard writes the entry lines and, from the codes the
 * worker returns, the status and the exit line. Each side goes through the
 * crop worker INT_DeskewCrop between the entry and exit lines that the
 * export DeskewCrop writes around it, so that the log of an ID-card pair
 * keeps DeskewCrop's own lines.
 */
#include "core/Public.h"
#include "core/QXFrame.h"
#include "pipeline/pipeline.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// One side cropped as the export DeskewCrop crops it, with its lines.
int32_t DeskewCropSide(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char *func = "DeskewCrop";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    const int32_t msg = INT_DeskewCrop(pSrc, pDes, pNi, nullptr, pStatus);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, func, QXOut::Plain, msg, 0, nullptr));
}

}  // namespace

int32_t INT_TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2,
                         NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char *func = "TaiwanIDCard";
    int32_t msg = 0;
    int64_t status = 0;
    const bool own1 = pDes1 != nullptr && *pDes1 == nullptr, own2 = pDes2 != nullptr && *pDes2 == nullptr;
    auto release = [&]() {
        if (own1 && *pDes1) FreeMemory(*pDes1), *pDes1 = nullptr;
        if (own2 && *pDes2) FreeMemory(*pDes2), *pDes2 = nullptr;
    };
    auto finish = [&](int32_t m, int64_t st) {
        *pStatus = st;
        return m;
    };
    if ((pSrc1 == nullptr && pSrc2 == nullptr) || (pSrc1 && pDes1 == nullptr) || (pSrc2 && pDes2 == nullptr)) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc1=%p, pSrc2=%p, pDes1=%p, pDes2=%p\n",
                    static_cast<void *>(pSrc1), static_cast<void *>(pSrc2), static_cast<void *>(pDes1),
                    static_cast<void *>(pDes2));
        return finish(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    }
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return finish(ERR_BADVALUE, QS_BADPOINTER);
    }
    pNi->OutImage.ImageWidth = pNi->OutImage.ImageHeight = 0;
    qxLogNidataIn(func, pNi, false);
    const uint8_t scanType = pNi->InImage.ScanType;
    if (scanType == FLATBED) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Don't support simplex or flatbed scanning!!\n");
        return finish(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED);
    }
    if ((scanType == SIMPLEX || scanType == SIMPLEXREAR) && pSrc1 && pSrc2 && pDes1 && pDes2) {
        QXLOG_NAMED(QXLOG_L1, func,
                    "Error!!Illegal input buffer for SIMPLEX/SIMPLEXREAR: pSrc1=%p, pSrc2=%p, pDes1=%p, pDes2=%p\n",
                    static_cast<void *>(pSrc1), static_cast<void *>(pSrc2), static_cast<void *>(pDes1),
                    static_cast<void *>(pDes2));
        return finish(ERR_BADVALUE, QS_BADPOINTER);
    }
    if ((pNi->InImage.ScanMode & JPEGACCESS) || (pNi->OutImage.Merge2Side & QX_MERGE_ON) ||
        (pNi->OutImage.AutoCrop & QX_AUTOCROP_NOTTOPALIGNED)) {
        QXLOG_NAMED(QXLOG_L1, func, "Unsupported mode! \n");
        return finish(ERR_NOTSUPPORT, QS_ILLEGALDATA);
    }
    const bool two = scanType == DUPLEX && pSrc1 && pSrc2;
    NIDATA copy = *pNi;
    copy.OutImage.AutoCrop = static_cast<uint8_t>(copy.OutImage.AutoCrop & ~QX_AUTOCROP_REAROWNSIZE);
    copy.OutImage.Merge2Side = 0;
    auto crop = [&](unsigned char *src, unsigned char **des, uint16_t page) {
        copy.InImage.CurPages = page;
        const int32_t m = DeskewCropSide(src, des, &copy, &status);
        pNi->OutImage.OutMode = copy.OutImage.OutMode;
        pNi->OutImage.ImageWidth = copy.OutImage.ImageWidth;
        pNi->OutImage.ImageHeight = copy.OutImage.ImageHeight;
        return m;
    };
    unsigned char *first = pSrc1 ? pSrc1 : pSrc2;
    unsigned char **firstDes = pSrc1 ? pDes1 : pDes2;
    msg = crop(first, firstDes, 1);
    if (msg != 0) {
        release();
        return finish(msg, status);
    }
    if (status == QS_TAIWANIDCARDFRONT) {
        QXLOG_NAMED(QXLOG_L3, func, "Detected the front side: QS_TAIWANIDCARDFRONT\n");
        if (two) {
            if (own1 && *pDes1) FreeMemory(*pDes1), *pDes1 = nullptr;
            QXLOG_NAMED(QXLOG_L3, func, "Single cropping according to the rear side.\n");
            msg = crop(pSrc2, pDes2, 1);
            if (msg == 0) msg = crop(pSrc1, pDes1, 2);
        }
    } else {
        if (status == QS_TAIWANIDCARDREAR) QXLOG_NAMED(QXLOG_L3, func, "Detected the front side: QS_TAIWANIDCARDREAR\n");
        if (two) msg = crop(pSrc2, pDes2, 2);
    }
    if (msg != 0) {
        release();
        return finish(msg, status);
    }
    if (two && (status == QS_TAIWANIDCARDFRONT || status == QS_TAIWANIDCARDREAR)) status = 0;
    if (pNi->OutImage.ImageWidth == 0 || pNi->OutImage.ImageHeight == 0) release();
    return finish(msg, status);
}
