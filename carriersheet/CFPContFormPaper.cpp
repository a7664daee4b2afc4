/*
 * CFPContFormPaper.cpp - continuous (fan-fold) form paper: the module entry
 * that checks and converts one strip's arguments (inches to lines, flags to
 * 0 or 1), runs the core (CFPContFormPaperLib.cpp) and maps its result to a
 * message and a status code; the run lock that serialises callers; the reset
 * that forgets a side's paper.
 *
 * The page buffer handed to the caller is sized by the core for the page it
 * writes (a caller's buffer is grown with AllocateMemory), so a caller holds
 * a buffer only together with a page.
 */
#include "carriersheet/carriersheet.h"

#include <algorithm>

#include "carriersheet/CFPContFormPaperLib.h"
#include "core/Public.h"
#include "core/QXLock.h"
#include "core/QXResult.h"

// Narrows one strip's 64-bit arguments to the 32-bit ones the core takes and carries the core's
// answer back. The arguments are checked in three groups, and the core is called once when they
// all pass, so a refusal made here leaves the paper held for that side as it was. Page outputs are
// written only when the core reports a page with a buffer and positive sizes. Resetting and
// checking a side go through the same range test on the side number. The work functions do not
// take the run lock themselves; a caller brackets them with cfpRun and cfpRunEnd.
static constexpr const char kLogSource[] = "CFPContFormPaper";

namespace {

constexpr int32_t kLogReset = QXLOG_L6;

// One lock covers both sides, so work on side 0 and side 1 is serialised too when callers hold it.
QXRunLock CfpRunLock;

// The core's result r as (message, status); unknown failures are logged.
int32_t MapResult(int32_t r, int64_t &status) {
    // The message comes back as the return value, while the status lands in the caller's variable
    // through the reference.
    const int32_t msg = qxMapModuleResult(r, status);
    if (msg == ERR_UNKNOWN) QXLOG(QXLOG_L1, "Error!! Unknown.\n");
    return msg;
}

// Lines of a length in inches at a resolution, in single precision.
int32_t LinesOf(float inches, int64_t resolution) {
    // Adding 0.5 before truncation rounds a non-negative length to the nearest line: 0.25 inch at
    // 150 lines per inch is 37.5, which gives 38. The arguments passed here are positive or
    // clamped to at least 0.
    return static_cast<int32_t>(inches * static_cast<float>(resolution) + 0.5f);
}

// Guards the casts to int32_t made for the core call, which would otherwise drop high bits
// silently.
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// Must run before the first cfpRun, because it creates the guard that the lock works with;
// cfpDestroyLock belongs after the last cfpRunEnd.
void cfpInitLock() { CfpRunLock.guard.create(); }
void cfpDestroyLock() { CfpRunLock.guard.destroy(); }
// The name handed to the lock is cfpRun itself, since __func__ takes the enclosing function's name
// and not the caller's.
void cfpRun() { CfpRunLock.run(kLogSource, __func__); }
void cfpRunEnd() { CfpRunLock.end(); }

// Starts from the error pair, so a bad side only has to be logged, and a valid side has both
// values replaced by MapResult. A null pStatus is accepted: the message is still returned.
int32_t cfpReset(int64_t lSide, int64_t *pStatus) {
    QXLOG(kLogReset, "In\n");
    QXLOG(kLogReset, "In: lSide=%d\n", static_cast<int>(lSide));
    int64_t status = QS_BADPOINTER;
    int32_t msg = ERR_BADVALUE;
    // The unsigned cast turns a negative side into a huge number, so this one comparison refuses
    // -1 as well as 2.
    if (static_cast<uint64_t>(lSide) >= 2) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
    } else {
        msg = MapResult(QXCFPReset(static_cast<int32_t>(lSide)), status);
    }
    if (pStatus) {
        *pStatus = status;
        QXLOG(kLogReset, "Out: *pStatus=%d\n", static_cast<int>(status));
    }
    return msg;
}

int32_t cfpCheckImage(int64_t lSide) {
    // A side out of range answers 0, the same as a side that holds no paper, so the caller cannot
    // tell the two apart.
    const int32_t r = static_cast<uint64_t>(lSide) < 2 ? QXCFPCheckImage(static_cast<int32_t>(lSide)) : 0;
    QXLOG(kLogReset, "CFPCheckImage: Side=%d, Out=%d\n", static_cast<int>(lSide), r);
    return r;
}

int32_t cfpContFormPaper(int64_t lSide, int64_t lDoFinished, int64_t lDoCrop, int64_t lDisableCutting,
                         const uint8_t *pSrc, uint8_t **pDst, int64_t lBitsPerPixel, int64_t lChannelSeq,
                         int64_t lDstChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine,
                         int64_t lXResolution, int64_t lYResolution, int64_t *plDoGetDstImage, int64_t *plDstWidth,
                         int64_t *plDstHeight, int64_t *plDstBytesPerLine, float fPaperLength, int64_t lHolesNum,
                         float fOverlappedT, float fOverlappedB, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    QXLOG(QXLOG_L2, "In: lSide=%d\n", static_cast<int>(lSide));
    QXLOG(QXLOG_L2, "In: lDoFinished=%d\n", static_cast<int>(lDoFinished));
    QXLOG(QXLOG_L2, "In: lDoCrop=%d\n", static_cast<int>(lDoCrop));
    QXLOG(QXLOG_L2, "In: lDisableCutting=%d\n", static_cast<int>(lDisableCutting));
    QXLOG(QXLOG_L2, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(QXLOG_L2, "In: pDst=%p\n", static_cast<void *>(pDst));
    QXLOG(QXLOG_L2, "In: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
    QXLOG(QXLOG_L2, "In: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
    QXLOG(QXLOG_L2, "In: lDstChannelSeq=%d\n", static_cast<int>(lDstChannelSeq));
    QXLOG(QXLOG_L2, "In: lWidth=%d\n", static_cast<int>(lWidth));
    QXLOG(QXLOG_L2, "In: lHeight=%d\n", static_cast<int>(lHeight));
    QXLOG(QXLOG_L2, "In: lBytesPerLine=%d\n", static_cast<int>(lBytesPerLine));
    QXLOG(QXLOG_L2, "In: lXResolution=%d\n", static_cast<int>(lXResolution));
    QXLOG(QXLOG_L2, "In: lYResolution=%d\n", static_cast<int>(lYResolution));
    QXLOG(QXLOG_L2, "In: plDoGetDstImage=%p\n", static_cast<void *>(plDoGetDstImage));
    QXLOG(QXLOG_L2, "In: plDstWidth=%p\n", static_cast<void *>(plDstWidth));
    QXLOG(QXLOG_L2, "In: plDstHeight=%p\n", static_cast<void *>(plDstHeight));
    QXLOG(QXLOG_L2, "In: plDstBytesPerLine=%p\n", static_cast<void *>(plDstBytesPerLine));
    QXLOG(QXLOG_L2, "In: fPaperLength=%f\n", static_cast<double>(fPaperLength));
    QXLOG(QXLOG_L2, "In: lHolesNum=%d\n", static_cast<int>(lHolesNum));
    QXLOG(QXLOG_L2, "In: fOverlappedT=%f\n", static_cast<double>(fOverlappedT));
    QXLOG(QXLOG_L2, "In: fOverlappedB=%f\n", static_cast<double>(fOverlappedB));
    QXLOG(QXLOG_L2, "In: pStatus=%p\n", static_cast<void *>(pStatus));

    // Cleared before any check, so every early return leaves the flag at 0. The width, height and
    // step outputs are not cleared and mean nothing unless this flag is set.
    if (plDoGetDstImage) *plDoGetDstImage = 0;
    int32_t ready = 0, width = 0, height = 0, step = 0;
    // Without a place for the status the call stops here, and the strip is not added to the side's
    // paper.
    if (pStatus == nullptr) {
        if (pDst) QXLOG(QXLOG_L2, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
        return ERR_BADVALUE;
    }
    int64_t status = 0;
    int32_t msg = 0;
    // Smallest row size in bytes, rounded up: 24 bits by 100 pixels is 2400 bits, so 300 bytes. A
    // negative or oversized value becomes INT64_MAX, which the row-size check below then refuses.
    const int64_t packed = lBitsPerPixel >= 0 && lWidth >= 0 && lWidth <= INT32_MAX ? (lBitsPerPixel * lWidth + 7) / 8
                                                                                      : INT64_MAX;
    // A sequence naming more bytes than the source pixel has (a four-byte
    // layout on 24 bits, any colour layout on 8 bits) would read past it.
    auto seqBytes = [](int64_t seq) { return seq == 0 ? 1 : (seq == 1 || seq == 3) ? 3 : 4; };
    if (static_cast<uint64_t>(lSide) >= 2 || pDst == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        msg = ERR_BADVALUE;
        status = QS_BADPOINTER;
    } else if ((lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) ||
               static_cast<uint64_t>(lChannelSeq) > 5 || static_cast<uint64_t>(lDstChannelSeq) > 5 ||
               (lChannelSeq == 0) != (lDstChannelSeq == 0) || (lChannelSeq == 0) != (lBitsPerPixel == 8) ||
               seqBytes(lChannelSeq) * 8 > lBitsPerPixel) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        msg = ERR_NOTSUPPORT;
        status = QS_FUNCTIONUNSPPORTED;
    } else if (lWidth < 1 || lHeight < 0 || lBytesPerLine < packed || !FitsInt32(lWidth) || !FitsInt32(lHeight) ||
               !FitsInt32(lBytesPerLine) || !FitsInt32(lXResolution) || !FitsInt32(lYResolution)) {
        // A height of 0 passes the check above, because a call may bring no new rows, as when the
        // last pages are drawn out. Width, row size and layout must still be valid on such a call.
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else {
        // Overlaps outside 0 to 1 inch are pulled into range, not refused, before they count
        // towards the total length below.
        fOverlappedT = std::clamp(fOverlappedT, 0.0f, 1.0f);
        fOverlappedB = std::clamp(fOverlappedB, 0.0f, 1.0f);
        // Written as a negated comparison so that a NaN length is refused too. A 14 inch page with
        // 1 inch overlaps totals 16.0 and passes; a 15 inch page without overlaps also passes
        // here, but the core refuses it.
        if (!(fPaperLength > 0.0f) || fOverlappedT + fPaperLength + fOverlappedB > 16.0f || lHolesNum < 5 ||
            lHolesNum > 49) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = ERR_BADVALUE;
            status = QS_ILLEGALDATA;
        } else {
            // A fresh local for each call, because the core may write clamped overlaps back into
            // it.
            CFPInfo info{};
            info.nSide = static_cast<int32_t>(lSide);
            info.nIsFinished = lDoFinished ? 1 : 0;
            info.nPaperLength = LinesOf(fPaperLength, lYResolution);
            info.nHolesNum = static_cast<int32_t>(lHolesNum);
            info.nOverlappedT = LinesOf(fOverlappedT, lYResolution);
            info.nOverlappedB = LinesOf(fOverlappedB, lYResolution);
            info.nDoCrop = lDoCrop ? 1 : 0;
            info.nDisableCutting = lDisableCutting ? 1 : 0;
            // The depth given is 8 bits per channel, so 24 bits per pixel becomes 3 channels.
            const int32_t r = QXCFPContFormPaper(
                &info, pSrc, 8, static_cast<int32_t>(lBitsPerPixel / 8), static_cast<int32_t>(lChannelSeq),
                static_cast<int32_t>(lWidth), static_cast<int32_t>(lHeight), static_cast<int32_t>(lBytesPerLine),
                static_cast<int32_t>(lXResolution), static_cast<int32_t>(lYResolution),
                static_cast<int32_t>(lDstChannelSeq), &ready, pDst, &width, &height, &step);
            msg = MapResult(r, status);
            // The sizes start at 0 and the core zeroes them on failure, so no stale size gets past
            // this test. Each size pointer may be null, in which case that value is just not
            // reported.
            if (ready && *pDst && width > 0 && height > 0 && step > 0) {
                if (plDoGetDstImage) {
                    *plDoGetDstImage = ready;
                    QXLOG(QXLOG_L2, "Out: plDoGetDstImage[0]=%d\n", ready);
                }
                if (plDstWidth) {
                    *plDstWidth = width;
                    QXLOG(QXLOG_L2, "Out: plDstWidth[0]=%d\n", width);
                }
                if (plDstHeight) {
                    *plDstHeight = height;
                    QXLOG(QXLOG_L2, "Out: plDstHeight[0]=%d\n", height);
                }
                if (plDstBytesPerLine) {
                    *plDstBytesPerLine = step;
                    QXLOG(QXLOG_L2, "Out: plDstBytesPerLine[0]=%d\n", step);
                }
            }
        }
    }
    *pStatus = status;
    // Reached by refused and by completed calls alike, so the caller finds a status for every path
    // except the one with a null pStatus.
    QXLOG(QXLOG_L2, "Out: *pStatus=%d\n", static_cast<int>(status));
    QXLOG(QXLOG_L1, "MSGOut: %d\n", msg);
    return msg;
}
