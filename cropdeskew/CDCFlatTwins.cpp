/*
 * CDCFlatTwins.cpp - the bad-pixel repair of a finished image and the line
 * tables of contiguous buffers. QXFillBadPixel_2D finds the columns of
 * defective sensor pixels and copies a good neighbour over them;
 * QXFillBadPixel is the same on a contiguous image. cdcTableFlatStrip builds
 * the strip and requested-lines tables over a caller's contiguous buffers,
 * so that the contiguous twins of the read-outs and of the detect-only
 * pipeline run their row-pointer versions and give the same result.
 */

#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// A table of `lines` pointers `bpl` bytes apart from p, or null when it
// cannot be allocated (the size for the log line in *pSize).
const uint8_t **LineTable(QXBlock &holder, const uint8_t *p, long lines, long bpl, uint32_t *pSize) {
    // The byte count is written to *pSize before the allocation is tried, so the caller still has
    // a figure to log when this returns null.
    const auto size = qxMulSize(static_cast<size_t>(lines), sizeof(const uint8_t *));
    *pSize = cdcLogSize(size);
    if (!holder.take(size)) return nullptr;
    // The table lives in holder's memory and its entries point into the caller's buffer; no pixels
    // are copied, so both must outlive any use of the rows.
    auto **rows = holder.get<const uint8_t *>();
    // Both factors are widened to size_t before the multiplication, so a large page does not
    // overflow a 32-bit long. With bpl 100, row 3 is p + 300.
    for (long i = 0; i < lines; ++i) rows[i] = p + static_cast<size_t>(i) * static_cast<size_t>(bpl);
    return rows;
}

void LogAllocFailure(const char *source, const char *func, uint32_t size) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! - Memory allocated. AllocatedSize=%u\n", source, __LINE__, func,
                  size);
}

// The line table of a flat page, or null with *pResult -2 (no page, no
// lines or no bytes per line) or -9 (no table), each with its log line.
const uint8_t **PageTable(QXBlock &holder, const uint8_t *p, long lines, long bpl, const char *source,
                          const char *func, int *pResult) {
    if (p == nullptr || lines < 1 || bpl < 1 || lines > INT32_MAX) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! Wrong parameters.\n", source, __LINE__, func);
        *pResult = -2;
        return nullptr;
    }
    // *pResult is written on failure only, so callers preset it to 1.
    uint32_t size = 0;
    const uint8_t **rows = LineTable(holder, p, lines, bpl, &size);
    if (rows == nullptr) {
        LogAllocFailure(source, func, size);
        *pResult = -9;
    }
    return rows;
}

// Logs the result and hands it through, so a return statement can do both.
int Out3(int r) {
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

}  // namespace

// Returns 1, or -2 or -9 when a table cannot be made. The tables sit in the strip's own rows and
// reqRows blocks and point into pSrc and pSrcReq, so they hold only while the strip and both
// buffers do.
int cdcTableFlatStrip(CDCFlatStrip *pStrip, const uint8_t *pSrc, const uint8_t *pSrcReq, long lines, long reqLines,
                      long bpl, const char *source, const char *func) {
    // Cleared first, so every early return leaves a strip without requested lines.
    pStrip->ppSrcReq = nullptr;
    pStrip->lSrcHeightReq = 0;
    int r = 1;
    pStrip->ppSrc = PageTable(pStrip->rows, pSrc, lines, bpl, source, func, &r);
    if (pStrip->ppSrc == nullptr) return r;
    // No requested image at all is a normal case and passes silently. A half-given one, such as a
    // pointer with reqLines 0, is logged and then treated the same way, still with result 1.
    if (pSrcReq == nullptr && reqLines < 1) return 1;
    if (pSrcReq == nullptr || reqLines < 1 || reqLines > INT32_MAX) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Warning!! Wrong bottom image, set null image.\n", source, __LINE__,
                      func);
        return 1;
    }
    uint32_t size = 0;
    pStrip->ppSrcReq = LineTable(pStrip->reqRows, pSrcReq, reqLines, bpl, &size);
    if (pStrip->ppSrcReq == nullptr) {
        // A failure here also gives up the finished first table, so -9 never leaves a half-built
        // strip.
        pStrip->rows.reset();
        pStrip->ppSrc = nullptr;
        LogAllocFailure(source, func, size);
        return -9;
    }
    // Set only once the table exists, so a nonzero height implies a non-null ppSrcReq.
    pStrip->lSrcHeightReq = reqLines;
    return 1;
}

int QXFillBadPixel(long lAdaptiveMode, long lRegionThr, const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel,
                   long nChannels, long lChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                   long lDstBytesPerLine, long lResolutionX, long lResolutionY, long *plBadPixelsCount) {
    QXLOG(QXLOG_L3, "In\n");
    QXBlock holder;
    int r = 1;
    // When no table is made, r already holds -2 or -9 and is returned as it is. holder is declared
    // outside the if, so the table outlives the call.
    if (const uint8_t **rows = PageTable(holder, pSrc, lHeight, lSrcBytesPerLine, kLogSource, __func__, &r))
        r = QXFillBadPixel_2D(lAdaptiveMode, static_cast<uint8_t>(lRegionThr), rows, pDst, nBitsPerChannel, nChannels,
                              lChannelSeq, lWidth, lHeight, lSrcBytesPerLine, lDstBytesPerLine, lResolutionX,
                              lResolutionY, plBadPixelsCount);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

int QXFillBadPixel_2D(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *const *pSrc, uint8_t *pDst,
                      long nBitsPerChannel, long nChannels, long lChannelSeq, long lWidth, long lHeight,
                      long lSrcBytesPerLine, long lDstBytesPerLine, long lResolutionX, long lResolutionY,
                      long *plBadPixelsCount) {
    // Margin kept on each side of the per-column tables. This runs before the resolution is
    // checked, so the clamp keeps the cast and the later sum in range: at most 2 * 1048576 + 65535
    // = 2162687.
    const int32_t m = std::max(8, static_cast<int32_t>(std::min<long>(lResolutionX, 1 << 20)));
    QXLOG(QXLOG_L3, "In\n");
    int32_t count = 0;
    int result = 1;
    // A loop that runs once: each failure breaks out to the shared tail, which still reports the
    // count.
    do {
        if (pSrc == nullptr || pDst == nullptr || lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < 1 ||
            lDstBytesPerLine < 1) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        // The unsigned cast also rejects a negative lChannelSeq, since -1 becomes a huge value.
        // The width limit lets every column number fit the uint16_t index table.
        if (nBitsPerChannel != 8 || static_cast<unsigned long>(lChannelSeq) >= 6u ||
            (nChannels != 1 && nChannels != 3 && nChannels != 4) || lResolutionX < 50 || lResolutionY < 50 ||
            lWidth > 0xFFFF || lHeight > INT32_MAX || lSrcBytesPerLine > INT32_MAX) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -4;
            break;
        }
        const int32_t W = static_cast<int32_t>(lWidth);
        const size_t span = static_cast<size_t>(2 * m + W);
        const std::optional<size_t> size = qxMulSize(span, 3);
        // One block holds span mask bytes and span two-byte indices, plus 2 spare bytes for the
        // alignment gap. With m = 300 and W = 1001, span is 1601, the indices start at 1602 and
        // end at 4804, within the 4805 bytes.
        QXBlock block(size ? qxAddSize(*size, 2) : std::nullopt);
        if (!block.ok()) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            result = -9;
            break;
        }
        uint8_t *mask = block.get();
        // 255 marks a good column; the fill below acts only on entries that are 0.
        std::memset(mask + m, 255, static_cast<size_t>(W));
        uint16_t *index = reinterpret_cast<uint16_t *>(block.get() + span + (span & 1));
        // The index table sits after the mask, on an even offset.
        for (int32_t i = 0; i < m; ++i) index[i] = 0, index[m + W + i] = static_cast<uint16_t>(W - 1);
        // Each column starts as its own source, while the margins name the first and last column.
        for (int32_t i = 0; i < W; ++i) index[m + i] = static_cast<uint16_t>(i);
        QXLOG(QXLOG_L4, "cdcGetBadPixels_8u\n");
        // Mask and index are passed from column 0 on, with m entries before and after it in each
        // table.
        cdcGetBadPixels_8u(lAdaptiveMode != 0, byRegionThr, &count, 1, 1, 0, pSrc, mask + m, index + m, 8,
                           static_cast<int32_t>(nChannels), static_cast<int32_t>(lChannelSeq), W, 0, 0,
                           static_cast<int32_t>(lHeight), static_cast<int32_t>(lSrcBytesPerLine),
                           static_cast<int32_t>(lResolutionX), static_cast<int32_t>(lResolutionY), 12, m);
        const size_t ch = static_cast<size_t>(nChannels);
        // When pDst is the first source row the image is repaired in place and needs no copy.
        // Otherwise the shortest of both strides and the pixel bytes is copied, so neither line is
        // overrun.
        if (pDst != pSrc[0]) {
            const size_t len = std::min({static_cast<size_t>(lSrcBytesPerLine), static_cast<size_t>(lDstBytesPerLine),
                                         ch * static_cast<size_t>(W)});
            for (long y = 0; y < lHeight; ++y)
                std::memmove(pDst + static_cast<size_t>(y) * static_cast<size_t>(lDstBytesPerLine), pSrc[y], len);
        }
        QXLOG(QXLOG_L4, "Fill bad pixels\n");
        // A destination line too short for W pixels gets the copy but no repair, because the
        // writes would run past its end.
        if (ch * static_cast<size_t>(W) <= static_cast<size_t>(lDstBytesPerLine))
            for (long y = 0; y < lHeight; ++y) {
                uint8_t *d = pDst + static_cast<size_t>(y) * static_cast<size_t>(lDstBytesPerLine);
                // The mask has one entry per column, so a bad column is replaced in every line.
                // With 3 channels, column 10 and source column 9, bytes 30 to 32 take the values
                // of bytes 27 to 29 of the same line.
                for (int32_t x = 0; x < W; ++x)
                    if (mask[m + x] == 0) {
                        const size_t from = std::min<size_t>(index[m + x], static_cast<size_t>(W - 1));
                        std::memmove(d + static_cast<size_t>(x) * ch, pSrc[y] + from * ch, ch);
                    }
            }
        result = 1;
    } while (false);
    // Reached on failure too, where a rejected call reports 0.
    if (plBadPixelsCount) {
        *plBadPixelsCount = count;
        QXLOG(QXLOG_L3, "Out: plBadPixelsCount[0]=%d\n", count);
    }
    return Out3(result);
}
