/*
 * CDCReplan.cpp - the plan of a strip redone with the lines it asked for.
 *
 * A strip call plans the output from the strip alone; when the document's
 * lowest corner lies below the strip's end, the strip asks for the lines
 * down to it, and the plan's bottom stops near the strip's end. The read-out
 * entries call cdcReplanWithRequest before they size their buffers: it runs
 * the strip analysis again on the strip followed by the handed lines, from a
 * copy of the page records taken just before the strip call
 * (cdcKeepStripState), because the strip call has consumed what a second
 * analysis reads (kept top lines joined into the top extension, the new-page
 * and front-angle flags cleared, background steps added once, next-page
 * positions and front-reference sizes rewritten).
 *
 * The page records afterwards are those of the analysis of strip and lines,
 * except what the strip call keeps for the side's later strips and pages:
 * the kept lines, the background records and the request. So the read-out
 * builds the image the whole page gives, and it stores the handed lines as
 * the next page's top and refreshes the background from the strip exactly
 * as after the strip plan. The next page's bottom positions are counted from
 * the strip's end, as the strip call counts them.
 *
 * An analysis that reads its side out itself (a merged carrier sheet's side
 * is stored inside its step) leaves no read-out to keep the handed lines:
 * cdcKeepReplanLinesAsNextTop keeps them as the next page's top and counts
 * the bottom positions from their end, as that read-out would.
 *
 * One copy is held, for the last strip call of the front layer or of the
 * carrier layer (which runs its own analysis around the engine's, and hands
 * it in as cdcReplanWithRequestBy's analysis); a read-out, a later strip
 * call and the engine's full reset drop it.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

struct KeptStrip {
    bool valid = false;
    int32_t instance = 0;
    CDCReplanCall call{};
    CDCRecordSet records{};    // the page records before the strip call, with their own blocks
    CDCOut planned{};          // the strip call's plan, to recognise its records at the read-out
    long request = 0;
};
KeptStrip Kept;

// A block of `bytes` bytes holding a copy of *p; null when p is null.
bool Duplicate(uint8_t *&p, size_t bytes) {
    if (p == nullptr) return true;
    auto *copy = static_cast<uint8_t *>(cdcAllocChecked(bytes));
    if (copy == nullptr) {
        p = nullptr;
        return false;
    }
    std::memcpy(copy, p, bytes);
    p = copy;
    return true;
}

template <typename T> bool DuplicateInts(T *&p, size_t count) {
    auto *bytes = reinterpret_cast<uint8_t *>(p);
    const bool ok = Duplicate(bytes, count * sizeof(T));
    p = reinterpret_cast<T *>(bytes);
    return ok;
}

size_t Bytes(int32_t lines, int32_t stride) {
    return static_cast<size_t>(std::max(0, lines)) * static_cast<size_t>(std::max(0, stride));
}

// Every line block a record set owns between a read-out and the next strip
// call: the kept lines of both sides and the top extensions.
template <typename F> void ForEachKeptBlock(CDCIn &in, F &&f) {
    f(in.pTopImageANext, Bytes(in.nTopImageANextLines, in.nTopImageANextStride));
    f(in.pTopImageBNext, Bytes(in.nTopImageBNextLines, in.nTopImageBNextStride));
    f(in.pTopIRImageANext, Bytes(in.nTopImageANextLines, in.nTopIRImageANextStride));
    f(in.pTopIRImageBNext, Bytes(in.nTopImageBNextLines, in.nTopIRImageBNextStride));
    f(in.pTopExImageA, Bytes(in.nTopExImageALines, in.nTopExImageAStride));
    f(in.pTopExImageB, Bytes(in.nTopExImageBLines, in.nTopExImageBStride));
    f(in.pTopExIRImageA, Bytes(in.nTopExImageALines, in.nTopExIRImageAStride));
    f(in.pTopExIRImageB, Bytes(in.nTopExImageBLines, in.nTopExIRImageBStride));
    f(in.pTopExImageANext, Bytes(in.nTopExImageANextLines, in.nTopExImageANextStride));
    f(in.pTopExImageBNext, Bytes(in.nTopExImageBNextLines, in.nTopExImageBNextStride));
    f(in.pTopExIRImageANext, Bytes(in.nTopExImageANextLines, in.nTopExIRImageANextStride));
    f(in.pTopExIRImageBNext, Bytes(in.nTopExImageBNextLines, in.nTopExIRImageBNextStride));
}

// Releases every block of a record set that is not the live one.
void ReleaseRecords(CDCRecordSet &s) {
    cdcDeleteInputInfo(&s.in);
    cdcDeleteCDCInfo(&s.info);
    cdcDeleteOutputInfo(&s.out);
    ForEachKeptBlock(s.in, [](uint8_t *&p, size_t) {
        if (p != nullptr) FreeMemoryInternal(p);
        p = nullptr;
    });
    CDC_FREE(s.bg.pBgPixelCompA, "pBg->pBgPixelCompA");
    CDC_FREE(s.bg.pBgPixelCompB, "pBg->pBgPixelCompB");
    CDC_FREE(s.bg.pBgLineA, "pBg->pBgLineA");
    CDC_FREE(s.bg.pBgLineB, "pBg->pBgLineB");
    s.bg.pBgLineStripA = s.bg.pBgLineStripB = nullptr;
}

// A copy of the records of an emptied set (no strip analysis in them) with
// blocks of its own. False, with nothing held, when a block cannot be copied.
bool CopyRecords(const CDCRecordSet &from, CDCRecordSet *to) {
    *to = from;
    CDCRecordSet &s = *to;
    // Blocks of a strip analysis are never copied: the set must be empty.
    const bool empty = s.in.pCalLLOI == nullptr && s.in.pPOI == nullptr && s.info.pnSmpLineBg == nullptr &&
                       s.info.pnSmpLineComBg == nullptr && s.info.pSmpImageOrg == nullptr &&
                       s.info.pSmpImageLum == nullptr && s.info.pSmpImageChr == nullptr && s.info.pEdge == nullptr &&
                       s.info.pROI == nullptr && s.out.pbyOutMaskROI == nullptr;
    bool ok = empty;
    ForEachKeptBlock(s.in, [&](uint8_t *&p, size_t bytes) {
        if (!ok) p = nullptr;
        else ok = Duplicate(p, std::max<size_t>(bytes, 1));
    });
    const size_t lineA = static_cast<size_t>(std::max(0, s.bg.nBgLineSizeA));
    const size_t lineB = static_cast<size_t>(std::max(0, s.bg.nBgLineSizeB));
    auto dupBg = [&](int32_t *&p, size_t count) {
        if (!ok) p = nullptr;
        else ok = DuplicateInts(p, std::max<size_t>(count, 1));
    };
    dupBg(s.bg.pBgPixelCompA, static_cast<size_t>(std::max(0, s.bg.nBgPixelCompWidthA)));
    dupBg(s.bg.pBgPixelCompB, static_cast<size_t>(std::max(0, s.bg.nBgPixelCompWidthB)));
    dupBg(s.bg.pBgLineA, 2 * lineA);
    dupBg(s.bg.pBgLineB, 2 * lineB);
    s.bg.pBgLineStripA = s.bg.pBgLineA && from.bg.pBgLineStripA ? s.bg.pBgLineA + lineA : nullptr;
    s.bg.pBgLineStripB = s.bg.pBgLineB && from.bg.pBgLineStripB ? s.bg.pBgLineB + lineB : nullptr;
    if (!empty) {
        // The analysis blocks are the live set's: not ours to release.
        s.in.pCalLLOI = s.in.pPOI = nullptr;
        s.info.pnSmpLineBg = s.info.pnSmpLineComBg = nullptr;
        s.info.pSmpImageOrg = s.info.pSmpImageLum = s.info.pSmpImageChr = s.info.pEdge = s.info.pROI = nullptr;
        s.out.pbyOutMaskROI = nullptr;
    }
    if (!ok) ReleaseRecords(s);
    return ok;
}

bool SamePlan(const CDCOut &a, const CDCOut &b) {
    return a.OutWidth == b.OutWidth && a.OutHeight == b.OutHeight && a.CropPosX_Beg == b.CropPosX_Beg &&
           a.CropPosX_End == b.CropPosX_End && a.CropPosY_Beg == b.CropPosY_Beg && a.CropPosY_End == b.CropPosY_End &&
           a.nRotateAngle == b.nRotateAngle;
}

// Hands the kept lines of both sides from one set to the other.
void SwapKeptLines(CDCIn &a, CDCIn &b) {
    std::swap(a.pTopImageANext, b.pTopImageANext), std::swap(a.pTopImageBNext, b.pTopImageBNext);
    std::swap(a.pTopIRImageANext, b.pTopIRImageANext), std::swap(a.pTopIRImageBNext, b.pTopIRImageBNext);
    std::swap(a.nTopImageANextLines, b.nTopImageANextLines), std::swap(a.nTopImageBNextLines, b.nTopImageBNextLines);
    std::swap(a.nTopImageANextStride, b.nTopImageANextStride);
    std::swap(a.nTopImageBNextStride, b.nTopImageBNextStride);
    std::swap(a.nTopIRImageANextStride, b.nTopIRImageANextStride);
    std::swap(a.nTopIRImageBNextStride, b.nTopIRImageBNextStride);
    std::swap(a.pTopExImageANext, b.pTopExImageANext), std::swap(a.pTopExImageBNext, b.pTopExImageBNext);
    std::swap(a.pTopExIRImageANext, b.pTopExIRImageANext), std::swap(a.pTopExIRImageBNext, b.pTopExIRImageBNext);
    std::swap(a.nTopExImageANextLines, b.nTopExImageANextLines);
    std::swap(a.nTopExImageBNextLines, b.nTopExImageBNextLines);
    std::swap(a.nTopExImageANextStride, b.nTopExImageANextStride);
    std::swap(a.nTopExImageBNextStride, b.nTopExImageBNextStride);
    std::swap(a.nTopExIRImageANextStride, b.nTopExIRImageANextStride);
    std::swap(a.nTopExIRImageBNextStride, b.nTopExIRImageBNextStride);
    std::swap(a.nKeptWidthA, b.nKeptWidthA), std::swap(a.nKeptWidthB, b.nKeptWidthB);
}

}  // namespace

void cdcDropStripState() {
    if (Kept.valid) ReleaseRecords(Kept.records);
    Kept = KeptStrip{};
}

int cdcKeepStripState(const CDCReplanCall *pCall) {
    cdcDropStripState();
    if (pCall == nullptr) return 0;
    CDCRecordSet *set = cdcGetRecordSet();
    // The strip call starts by emptying the records; emptied first, the
    // copy holds only what outlives a page.
    cdcEmptyRecordSet(set);
    if (!CopyRecords(*set, &Kept.records)) {
        QXLOG(QXLOG_L1, "Warning!! No copy of the page records: the plan is not redone with the requested lines.\n");
        Kept = KeptStrip{};
        return 0;
    }
    Kept.valid = true;
    Kept.instance = cdcGetCSInstance();
    Kept.call = *pCall;
    return 1;
}

void cdcNoteStripPlan(long lRequestLines) {
    if (!Kept.valid) return;
    Kept.request = lRequestLines;
    Kept.planned = cdcGetRecordSet()->out;
    if (lRequestLines < 1) cdcDropStripState();
}

namespace {

// The strip call's own analysis, run again on other rows.
int RerunStripCall(void *pContext, const uint8_t *const *ppRows, long lLines, const uint8_t *pIR, long *plDstWidth,
                   long *plDstHeight) {
    const CDCReplanCall &c = *static_cast<const CDCReplanCall *>(pContext);
    CDCBadPixelReport bad{1, 0};
    float angle = 0;
    long request = 0;
    return QXCropDeskewCont_2D(&c.param, &c.side, ppRows, 8, c.nChannels, c.lChannelSeq, c.lSrcWidth, lLines,
                               c.lSrcBytesPerLine, c.lXResolution, c.lYResolution, pIR, pIR ? c.lIRBytesPerLine : 0,
                               &bad, &angle, &request, nullptr, nullptr, plDstWidth, plDstHeight);
}

}  // namespace

int cdcReplanWithRequest(const uint8_t *const *ppSrc, long lSrcHeight, const uint8_t *const *ppSrcReq,
                         long lSrcHeightReq, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, long lIRBytesPerLine,
                         long *plDstWidth, long *plDstHeight) {
    CDCReplanCall call = Kept.call;
    return cdcReplanWithRequestBy(RerunStripCall, &call, ppSrc, lSrcHeight, ppSrcReq, lSrcHeightReq, pIRSrc, pIRSrcReq,
                                  lIRBytesPerLine, plDstWidth, plDstHeight);
}

int cdcReplanWithRequestBy(CDCReplanAnalysis analysis, void *pContext, const uint8_t *const *ppSrc, long lSrcHeight,
                           const uint8_t *const *ppSrcReq, long lSrcHeightReq, const uint8_t *pIRSrc,
                           const uint8_t *pIRSrcReq, long lIRBytesPerLine, long *plDstWidth, long *plDstHeight) {
    CDCRecordSet *set = cdcGetRecordSet();
    const CDCReplanCall c = Kept.call;   // the analysis may reset the engine, and the copy with it
    // The read-out keeps at most half the width in requested lines; the plan
    // sees the same lines.
    const long lines = std::min(lSrcHeightReq, c.lSrcWidth / 2);
    if (!Kept.valid || analysis == nullptr || Kept.request < 1 || Kept.instance != cdcGetCSInstance() || !SamePlan(Kept.planned, set->out) ||
        ppSrc == nullptr || ppSrcReq == nullptr || lines < 1 || lSrcHeight < 1 || lSrcHeight > INT32_MAX - lines ||
        (c.lIRBytesPerLine > 0) != (pIRSrc != nullptr) || (pIRSrc != nullptr && lIRBytesPerLine != c.lIRBytesPerLine) ||
        (pIRSrc != nullptr && pIRSrcReq == nullptr) || plDstWidth == nullptr || plDstHeight == nullptr) {
        cdcDropStripState();
        return 0;
    }
    QXLOG(QXLOG_L3, "In\n");
    const long total = lSrcHeight + lines;
    QXBlock table, irJoined;
    int result = 0;
    do {
        if (!table.take(qxMulSize(static_cast<size_t>(total), sizeof(const uint8_t *)))) break;
        auto **rows = table.get<const uint8_t *>();
        std::copy(ppSrc, ppSrc + lSrcHeight, rows);
        std::copy(ppSrcReq, ppSrcReq + lines, rows + lSrcHeight);
        const uint8_t *ir = nullptr;
        if (pIRSrc != nullptr) {
            const size_t bpl = static_cast<size_t>(lIRBytesPerLine);
            if (!irJoined.take(qxMulSize(static_cast<size_t>(total), bpl))) break;
            std::memcpy(irJoined.get(), pIRSrc, static_cast<size_t>(lSrcHeight) * bpl);
            std::memcpy(irJoined.get() + static_cast<size_t>(lSrcHeight) * bpl, pIRSrcReq, static_cast<size_t>(lines) * bpl);
            ir = irJoined.get();
        }
        CDCRecordSet strip = *set;   // the strip call's records (their blocks now held here)
        if (!CopyRecords(Kept.records, set)) {
            *set = strip;
            break;
        }
        int32_t idOn, idValue = 0, fixedA = 0, fixedB = 0;
        idOn = cdcGetIDCardSetting(&idValue);
        cdcGetFixedSizeSetting(&fixedA, &fixedB);
        // The side's page is in progress since the strip call; the analysis
        // runs as the strip call ran, before it.
        const long keptSide = c.side.nIsRearSide != 0 ? 1 : 0;
        const int inProgress = cdcIsPageInProgress(keptSide);
        cdcClearPageInProgress(keptSide);
        long w = 0, h = 0;
        const int r = analysis != nullptr ? analysis(pContext, rows, total, ir, &w, &h) : -2;
        if (inProgress) cdcMarkPageInProgress(keptSide);
        cdcSetIDCardSetting(idOn, idValue);
        cdcSetFixedSizeSetting(fixedA, fixedB);
        const int32_t side = set->in.IsRearSide ? 1 : 0;
        if (r != 1 || w < 1 || h < 1 || side != (strip.in.IsRearSide ? 1 : 0)) {
            QXLOG(QXLOG_L1, "Warning!! The plan with the requested lines failed, keep the strip's plan. result=%d\n", r);
            ReleaseRecords(*set);
            *set = strip;
            break;
        }
        CDCRecordSet &page = *set;
        // What the strip call keeps for the side's later strips and pages.
        SwapKeptLines(page.in, strip.in);
        std::swap(page.bg, strip.bg);
        page.info.RequestHeightLast = strip.info.RequestHeightLast;
        cdcSide(side, page.info.nLastImageBottomLeftPosA, page.info.nLastImageBottomLeftPosB) += static_cast<int32_t>(lines);
        cdcSide(side, page.info.nLastImageBottomPosA, page.info.nLastImageBottomPosB) += static_cast<int32_t>(lines);
        ReleaseRecords(strip);
        QXLOG(QXLOG_L4, "Plan with %d requested lines: %d x %d (strip plan %d x %d)\n", static_cast<int>(lines),
              static_cast<int>(w), static_cast<int>(h), static_cast<int>(Kept.planned.OutWidth),
              static_cast<int>(Kept.planned.OutHeight));
        *plDstWidth = w, *plDstHeight = h;
        result = 1;
    } while (false);
    cdcDropStripState();
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}

int cdcKeepReplanLinesAsNextTop(const uint8_t *const *ppSrcReq, long lLines, long lSrcWidth, long lSrcBytesPerLine,
                                long nChannels) {
    const long lines = std::min(lLines, lSrcWidth / 2);
    if (ppSrcReq == nullptr || lines < 1 || lSrcBytesPerLine < 1 || lSrcBytesPerLine > INT32_MAX || nChannels < 1 ||
        lSrcWidth > INT32_MAX / nChannels)
        return 0;
    CDCRecordSet *set = cdcGetRecordSet();
    const int32_t side = set->in.IsRearSide ? 1 : 0;
    const int32_t r =
        cdcSetTopImageNext(&set->in, ppSrcReq, static_cast<int32_t>(lines), static_cast<int32_t>(lSrcBytesPerLine),
                           nullptr, 0, static_cast<int32_t>(lSrcWidth * nChannels));
    if (r < 1) return r;
    // The analysis counted them from the end of strip and lines, the re-plan
    // from the strip's end; the next page starts after the lines.
    const int32_t kept = cdcSide(side, set->in.nTopImageANextLines, set->in.nTopImageBNextLines);
    if (cdcSide(side, set->in.pTopImageANext, set->in.pTopImageBNext) != nullptr && kept > 0) {
        cdcSide(side, set->info.nLastImageBottomLeftPosA, set->info.nLastImageBottomLeftPosB) -= kept;
        cdcSide(side, set->info.nLastImageBottomPosA, set->info.nLastImageBottomPosB) -= kept;
    }
    return 1;
}
