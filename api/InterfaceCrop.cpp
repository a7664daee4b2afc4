/*
 * InterfaceCrop.cpp - crop and deskew exports. Each is the frame around one
 * worker of the pipeline layer: its entry line, its checks, the worker
 * (which writes the status on its own paths, since a null status pointer
 * changes what the strip workers keep), and the frame's exit line.
 */
#include <ctime>

#include "pipeline/flatbed.h"
#include "api/frame.h"
#include "api/quenderlux.h"
#include "pipeline/pipeline.h"
#include "colordrop/colordrop.h"

// Puts the crop, angle, background, merge and edge exports in front of their workers. Some exports
// pass the caller's status pointer down and close with OutAfterWorker; others let the worker fill
// a local status that the exit then hands back. The angle exports and SwitchBackground also choose
// between a flatbed and a sheet-fed worker by InImage.ScanType, so they check pNi themselves
// before reading it. The strip pair has a fixed order: DeskewCropCont plans a page, and
// GetDeskewCropContImage then reads out that same side and page.
static constexpr const char kLogSource[] = "Interface";

namespace {

// The plain "Out" exit of an export whose worker wrote the status.
int32_t OutAfterWorker(int line, const char *func, int32_t msg) {
    // The worker has already written the caller's status, so this exit passes a zero and a null
    // pointer in its place. The line and function come from the calling export, because taken here
    // they would name this helper instead.
    return static_cast<int32_t>(qxExportOut(kLogSource, line, func, QXOut::Plain, msg, 0, nullptr));
}

}  // namespace

extern "C" {

QX_API int32_t DeskewCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_DeskewCrop(pSrc, pDes, pNi, pDocInfo, pStatus);
    return OutAfterWorker(__LINE__, __func__, msg);
}

// A successful call leaves a plan for one side and page, and plSrcRequestLines receives the number
// of further source lines wanted. The worker refuses a null plSrcRequestLines.
QX_API int32_t DeskewCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus, int64_t *plSrcRequestLines) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_DeskewCropCont(pSrc, pDes, pNi, pDocInfo, pStatus, plSrcRequestLines);
    return OutAfterWorker(__LINE__, __func__, msg);
}

// lSrcRequestLines comes in by value here, while DeskewCropCont hands its count out through a
// pointer. pSrcRequest may be null when there are no extra lines to supply.
QX_API int32_t GetDeskewCropContImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrcRequest, int64_t *pStatus, int64_t lSrcRequestLines) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_GetDeskewCropContImage(pSrc, pDes, pNi, pSrcRequest, pStatus, lSrcRequestLines);
    return OutAfterWorker(__LINE__, __func__, msg);
}

QX_API int32_t DeskewCropOnlyDetectAngle(unsigned char *pSrc, DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus) {
    // The time is taken before the checks and goes to the flatbed worker; the sheet-fed path does
    // not use it.
    const time_t entryTime = time(nullptr);
    if (plMaxPagesBufferIn == nullptr || *plMaxPagesBufferIn < 1)
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    QXLOG(QXLOG_L1, "DeskewCropOnlyDetectAngle In\n");
    // The record array belongs to the caller: the sheet-fed worker writes into (*pDes)[0] and
    // allocates nothing, so both pDes and *pDes must be set.
    if (pSrc == nullptr || pDes == nullptr || *pDes == nullptr)
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    // The mask drops the top bit of ScanMode before the comparison: 0x82 counts as 2 and passes,
    // 0x81 counts as 1 and is refused.
    if ((pNi->InImage.ScanMode & 0x7F) < 2) return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    // The flatbed worker also gets the record capacity. The sheet-fed worker writes a single
    // record, for which the check for at least 1 above is enough.
    if (pNi->InImage.ScanType == FLATBED)
        return qxDetectAngleFlatbed(__func__, pSrc, nullptr, 0, pDes, pNi, plMaxPagesBufferIn, pStatus, entryTime);
    // The worker answers through the local status; the frame writes it.
    int64_t status = 0;
    const int32_t msg = INT_DeskewCropOnlyDetectAngleSheetFed(pSrc, pDes, pNi, &status);
    return qxResult(msg, status, pStatus);
}

QX_API int32_t DeskewCropOnlyDetectAngle_MB(int32_t lBandNum, MULTIBANDIMAGE *pBands, DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus) {
    const time_t entryTime = time(nullptr);
    if (plMaxPagesBufferIn == nullptr || *plMaxPagesBufferIn < 1)
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    QXLOG(QXLOG_L1, "DeskewCropOnlyDetectAngle_MB In\n");
    if (pDes == nullptr || *pDes == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if ((pNi->InImage.ScanMode & 0x7F) < 2) return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    // The bands take the place of pSrc, so the band count and array are checked instead of a
    // source pointer.
    if (lBandNum < 1 || pBands == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    // Both angle exports share this flatbed worker. Here pSrc is null and the bands are set;
    // DeskewCropOnlyDetectAngle passes a source with null bands and a count of 0.
    if (pNi->InImage.ScanType == FLATBED)
        return qxDetectAngleFlatbed(__func__, nullptr, pBands, lBandNum, pDes, pNi, plMaxPagesBufferIn, pStatus,
                                    entryTime);
    int64_t status = 0;
    const int32_t msg = INT_DeskewCropOnlyDetectAngleSheetFedMB(lBandNum, pBands, pDes, pNi, &status);
    return qxResult(msg, status, pStatus);
}

QX_API int32_t DeskewCrop_FB_NoUpperCover(unsigned char *pSrc, unsigned char *pSrcLightOff, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, void *pReserved, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_DeskewCrop_FB_NoUpperCover(pSrc, pSrcLightOff, pDes, pNi, pDocInfo, pReserved, pStatus);
    return OutAfterWorker(__LINE__, __func__, msg);
}

QX_API int32_t GetMultipleImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus) {
    // The images MultiStream queued come first, then the documents of a
    // flatbed page still waiting.
    QXLOG(QXLOG_L1, "In\n");
    int32_t msg;
    // pSrc and pDocInfo are left out of this check and reach the worker as they are. A refused
    // call still leaves through the common exit below, so its entry line gets a matching exit
    // line.
    if (pDes == nullptr || pNi == nullptr || pStatus == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pDes=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pDes),
              static_cast<void *>(pNi), static_cast<void *>(pStatus));
        msg = qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    } else {
        msg = INT_GetMultipleImage(pSrc, pDes, pNi, pDocInfo, pStatus);
    }
    return OutAfterWorker(__LINE__, __func__, msg);
}

QX_API int32_t EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_EdgeCleanup(pSrc, pDes, pNi, pReserved, pStatus);
    return OutAfterWorker(__LINE__, __func__, msg);
}

QX_API int32_t SwitchBackground(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    // This check has to come first because the next step reads ScanType through pNi.
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    // Flatbed pages go to multi-document cropping.
    if (pNi->InImage.ScanType == FLATBED) return qxSwitchBackgroundFlatbed(pSrc, pDes, pNi, pDocInfo, pStatus);
    return INT_SwitchBackgroundSheetFed(pSrc, pDes, pNi, pDocInfo, pStatus);
}

QX_API int32_t Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    // The worker fills this local, and the MsgStatus exit receives it together with the caller's
    // pointer, so the worker never sees pStatus.
    int64_t status = 0;
    const int32_t msg = INT_Merge2Side(pSrc, pDes, pNi, pSrc2, &status);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::MsgStatus, msg, status, pStatus));
}

QX_API int32_t TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    QXLOG(QXLOG_L1, "In: pSrc1=%p, pSrc2=%p, pDes1=%p, pDes2=%p, pNi=%p\n", static_cast<void *>(pSrc1),
          static_cast<void *>(pSrc2), static_cast<void *>(pDes1), static_cast<void *>(pDes2), static_cast<void *>(pNi));
    int64_t status = 0;
    const int32_t msg = INT_TaiwanIDCard(pSrc1, pSrc2, pDes1, pDes2, pNi, &status);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::MsgStatus, msg, status, pStatus));
}

}  // extern "C"
