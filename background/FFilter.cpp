/*
 * FFilter.cpp - the filter entries fBlur, fSharpen and fUnsharpMask.
 *
 * Each checks the page, takes the kernel radius from the resolution class
 * ((XRes + YRes) / 2 rounded up to a multiple of 200: radius 3 up to 200 dpi,
 * one more per 200 dpi, at most 7) and the strength from the level 0..15,
 * provides the output block and runs the channel routine of its kind, then
 * maps the routine's result to a message code and a status.
 *
 * A block the entry allocates starts as a copy of the source, so that its row
 * padding and the fourth byte of four-byte pixels hold the source's bytes
 * wherever the routine does not write them.
 */
#include <cstring>

#include "background/FFilterPrivate.h"
#include "core/Public.h"

// Three public filters share one path and differ only in how the level becomes an amount or
// threshold and in which channel routine runs. That path validates the arguments, obtains the
// output block, runs the routine and leaves through a common exit that stores the status and
// returns the message code. A local message code gates each stage, so a failed check skips the
// work yet still reaches the exit. A null status pointer is the exception and returns at once.
static constexpr const char kLogSource[] = "FFilter";

namespace {

// Selects the channel routine and its level mapping; it also decides whether level 0 bypasses the
// routine, as it does for Blur and Sharpen.
enum class Entry { Blur, Sharpen, Unsharp };

// The sum is taken in 64 bits so that two large resolutions cannot overflow. A mean of zero or
// less counts as 200 dpi. For 300 x 300, (300 + 199) / 200 * 200 gives 400 and radius 4; a mean of
// 1000 reaches 7, where larger values are capped.
int32_t RadiusFromResolution(int32_t lXResolution, int32_t lYResolution) {
    int64_t m = (static_cast<int64_t>(lXResolution) + lYResolution) / 2;
    m = m <= 0 ? 200 : (m + 199) / 200 * 200;
    const int64_t r = m / 200 + 2;
    return static_cast<int32_t>(r > 7 ? 7 : r);
}

// Results of 1 and above are success. Zero and unlisted negative values fall to the default, which
// shares its status with -2 but returns a different message code.
int32_t MapRoutineResult(int32_t result, int64_t *status) {
    if (result >= 1) { *status = 0; return 0; }
    switch (result) {
    case -10: *status = QS_BADPOINTER; return ERR_BADVALUE;
    case -9: *status = QS_LOWMEMORY; return ERR_LOWMEMORY;
    case -4: *status = QS_MODEUNSUPPORTED; return ERR_NOTSUPPORT;
    case -3: *status = QS_PROCESSFAILED; return ERR_PROCESSFAILED;
    case -2: *status = QS_ILLEGALDATA; return ERR_BADVALUE;
    default: *status = QS_ILLEGALDATA; return ERR_UNKNOWN;
    }
}

int32_t RunEntry(Entry kind, const char *fn, const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel,
                 int32_t lChannelSeq, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                 int32_t lYResolution, uint8_t byLevel, int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L2, fn, "In\n");
    QXLOG_NAMED(QXLOG_L2, fn, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG_NAMED(QXLOG_L2, fn, "In: pDst=%p\n", static_cast<void *>(pDst));
    QXLOG_NAMED(QXLOG_L2, fn, "In: lBitsPerPixel=%d\n", lBitsPerPixel);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lChannelSeq=%d\n", lChannelSeq);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lWidth=%d\n", lWidth);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lHeight=%d\n", lHeight);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lBytesPerLine=%d\n", lBytesPerLine);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lXResolution=%d\n", lXResolution);
    QXLOG_NAMED(QXLOG_L2, fn, "In: lYResolution=%d\n", lYResolution);
    if (kind == Entry::Unsharp)
        QXLOG_NAMED(QXLOG_L2, fn, "In: bySensitivity=%d\n", byLevel);
    else
        QXLOG_NAMED(QXLOG_L2, fn, "In: byFilter=%d\n", byLevel);
    QXLOG_NAMED(QXLOG_L2, fn, "In: pStatus=%p\n", static_cast<void *>(pStatus));

    // With nowhere to store a status, the call ends here, before the caller's output pointer is
    // looked at.
    if (!pStatus) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!\n");
        return ERR_BADVALUE;
    }
    int32_t msg = 0;
    int64_t status = 0;
    // Only records the failure and does not return: later stages test msg, and control still
    // reaches the status store at the end.
    auto fail = [&](int32_t m, int64_t s) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!\n");
        msg = m;
        status = s;
    };
    // Bytes of a row that hold pixels, in 64 bits because bits times width can exceed 32. A 24-bit
    // row of 5 pixels gives (120 + 7) / 8 = 15.
    const int64_t packed = (static_cast<int64_t>(lBitsPerPixel) * lWidth + 7) / 8;
    if (!pSrc || !pDst) {
        fail(ERR_BADVALUE, QS_BADPOINTER);
    } else if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
        fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    } else if (lWidth < 1 || lHeight < 1 || lBytesPerLine < packed) {
        // The stride test also keeps lBytesPerLine - packed from going negative in the page size
        // below.
        fail(ERR_BADVALUE, QS_ILLEGALDATA);
    } else if (byLevel > 15) {
        fail(ERR_BADVALUE, QS_ILLEGALDATA);
    } else if (lChannelSeq < 0 || lChannelSeq > 5 ||
               (lBitsPerPixel == 24 && (lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5))) {
        // A 24-bit pixel has no fourth byte for RGBA, BGRA or ARGB.
        fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    }

    bool allocated = false;
    if (msg == 0) {
        const int32_t radius = RadiusFromResolution(lXResolution, lYResolution);
        const auto size = qxMulSize(static_cast<size_t>(lHeight), static_cast<size_t>(lBytesPerLine));
        // Height times stride, less the padding of the last row: 2 rows of stride 16 with 15 pixel
        // bytes give 32 - 1 = 31.
        const size_t pageBytes = size ? *size - static_cast<size_t>(lBytesPerLine - packed) : 0;
        // A null *pDst asks for a block, which passes to the caller on success; otherwise the
        // caller's own block is written, and it may be the source itself.
        if (*pDst == nullptr) {
            uint8_t *block = size ? static_cast<uint8_t *>(fAllocateMemory(nullptr, *size)) : nullptr;
            if (!block) {
                QXLOG_NAMED(QXLOG_L1, fn, "Error!!\n");
                msg = ERR_LOWMEMORY;
                status = QS_LOWMEMORY;
            } else {
                // Rows up to the last pixel of the last row: the bytes after it
                // need not belong to the caller's buffer.
                std::memcpy(block, pSrc, pageBytes);
                // The last row's padding was not copied, so it is zeroed to leave no undefined
                // bytes in the block.
                std::memset(block + pageBytes, 0, *size - pageBytes);
                *pDst = block;
                // Remembered because the block already holds the source, and because only a block
                // made here may be freed on failure.
                allocated = true;
            }
        }
        if (msg == 0) {
            uint8_t *out = *pDst;
            const int32_t level = byLevel;
            const int32_t channels = lBitsPerPixel / 8;
            int32_t result = 1;
            if (kind != Entry::Unsharp && level == 0) {
                // Level 0 is a plain copy, and result stays 1. Nothing is copied in place or into
                // a fresh block that already equals the source; memmove allows a caller's block
                // that partly overlaps it.
                if (out != pSrc && !allocated) std::memmove(out, pSrc, pageBytes);
            } else if (kind == Entry::Blur) {
                // Levels 1 to 15 give amounts 16 to 100.
                const int32_t amount = 6 * level + 10;
                result = channels == 1 ? QXFBlur_8u_C1(pSrc, out, lChannelSeq, 8, 1, lWidth, lHeight, lBytesPerLine,
                                                       lBytesPerLine, 2, radius, amount)
                                       : QXFBlur_8u_C3(pSrc, out, lChannelSeq, 8, channels, lWidth, lHeight,
                                                       lBytesPerLine, lBytesPerLine, 2, radius, amount);
            } else if (kind == Entry::Sharpen) {
                // Levels 1 to 15 give amounts 25 to 375.
                const int32_t amount = 25 * level;
                result = channels == 1 ? QXFSharpen_8u_C1(pSrc, out, lChannelSeq, 8, 1, lWidth, lHeight,
                                                          lBytesPerLine, lBytesPerLine, 2, radius, amount)
                                       : QXFSharpen_8u_C3(pSrc, out, lChannelSeq, 8, channels, lWidth, lHeight,
                                                          lBytesPerLine, lBytesPerLine, 2, radius, amount);
            } else {
                // Unlike the other two kinds, level 0 still runs the routine, with amount 0; the
                // other levels share amount 80 and differ only in the threshold.
                const int32_t amount = level == 0 ? 0 : 80;
                // Integer division truncates: level 4 gives 28 - 20 / 3 = 22. The threshold falls
                // from 28 at level 0 to 3 at level 15.
                const int32_t threshold = 28 - 5 * level / 3;
                result = channels == 1
                             ? QXFUnsharpMask_8u_C1(pSrc, out, lChannelSeq, 8, 1, lWidth, lHeight, lBytesPerLine,
                                                    lBytesPerLine, 2, radius, threshold, amount)
                             : QXFUnsharpMask_8u_C3(pSrc, out, lChannelSeq, 8, channels, lWidth, lHeight,
                                                    lBytesPerLine, lBytesPerLine, 2, radius, threshold, amount);
            }
            msg = MapRoutineResult(result, &status);
            if (result < 0 && allocated) {
                // The pointer is cleared after the release so that the caller is not left holding
                // a freed block.
                FreeMemory(*pDst);
                *pDst = nullptr;
            }
        }
    }
    // pDst is tested again because a null pDst is one of the failures that arrive here.
    if (msg != 0 && pDst) QXLOG_NAMED(QXLOG_L2, fn, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
    *pStatus = status;
    QXLOG_NAMED(QXLOG_L2, fn, "Out: *pStatus=%d\n", static_cast<int>(status));
    QXLOG_NAMED(QXLOG_L2, fn, "MSGOut: %d\n", msg);
    return msg;
}

}  // namespace

int32_t fBlur(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
              int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution, uint8_t byFilter,
              int64_t *pStatus) {
    // __func__ has to be taken here: inside RunEntry it would name that function in the log for
    // all three filters.
    return RunEntry(Entry::Blur, __func__, pSrc, pDst, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                    lXResolution, lYResolution, byFilter, pStatus);
}

int32_t fSharpen(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                 int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution, int32_t lYResolution,
                 uint8_t byFilter, int64_t *pStatus) {
    return RunEntry(Entry::Sharpen, __func__, pSrc, pDst, lBitsPerPixel, lChannelSeq, lWidth, lHeight,
                    lBytesPerLine, lXResolution, lYResolution, byFilter, pStatus);
}

int32_t fUnsharpMask(const uint8_t *pSrc, uint8_t **pDst, int32_t lBitsPerPixel, int32_t lChannelSeq,
                     int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, int32_t lXResolution,
                     int32_t lYResolution, uint8_t bySensitivity, int64_t *pStatus) {
    return RunEntry(Entry::Unsharp, __func__, pSrc, pDst, lBitsPerPixel, lChannelSeq, lWidth, lHeight,
                    lBytesPerLine, lXResolution, lYResolution, bySensitivity, pStatus);
}
