/*
 * BandImage.cpp - a page handed over as a list of bands (separate buffers of
 * consecutive lines, one common stride) turned into the row-pointer array
 * that the row-based routines take, whole or for a window of the page.
 */
#include "core/COMImageProcess.h"
#include "core/Public.h"

// Builds arrays of row pointers that lead straight into the band buffers, so no pixel is copied
// and the bands must outlive the array. Both converters check their arguments, count the lines
// with SumBandLines, allocate with NewRowArray and let FillRows write the addresses. That order
// matters, because FillRows checks nothing itself. A failure is logged and returns null; otherwise
// the array passes to the caller.
static constexpr const char kLogSource[] = "Public";

namespace {

// Checks every band and sums their lines; -1 after logging a bad band.
int64_t SumBandLines(const char *func, int32_t bandCount, const MULTIBANDIMAGE *bands) {
    // The 64-bit sum cannot overflow on 32-bit counts, and a valid band adds at least one line, so
    // -1 can only mean a bad band.
    int64_t sum = 0;
    for (int32_t i = 0; i < bandCount; ++i) {
        if (bands[i].pBand == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Wrong MULTIBANDIMAGE band pointer. Issued Band No lId=%d\n", i);
            return -1;
        }
        if (bands[i].Lines < 1) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Wrong MULTIBANDIMAGE band line number. Issued Band No lId=%d\n", i);
            return -1;
        }
        sum += bands[i].Lines;
    }
    return sum;
}

uint8_t **NewRowArray(const char *func, int64_t entries) {
    const auto bytes = qxMulSize(static_cast<size_t>(entries), sizeof(uint8_t *));
    auto **rows = bytes ? static_cast<uint8_t **>(AllocateMemoryInternal(nullptr, *bytes, QXMEM_ZERO)) : nullptr;
    if (rows == nullptr) QXLOG_NAMED(QXLOG_L1, func, "Error!!Allocate buffer failed!\n");
    return rows;
}

// Fills `count` entries from page line `first` on, each plus `offset` bytes.
void FillRows(uint8_t **rows, const MULTIBANDIMAGE *bands, int64_t first, int64_t count, size_t stride,
              size_t offset) {
    // Subtracting bandStart turns a page line into a line of band b. With bands of 3 and 4 lines
    // and first = 5, band 0 gives j = 5 and no row, band 1 gives j = 5 - 3 = 2. Only k < count
    // ends the outer loop, so first + count must not exceed the summed lines.
    int64_t bandStart = 0, k = 0;
    for (int32_t b = 0; k < count; ++b) {
        const int64_t lines = bands[b].Lines;
        for (int64_t j = first + k - bandStart; j < lines && k < count; ++j, ++k)
            rows[k] = bands[b].pBand + static_cast<size_t>(j) * stride + offset;
        bandStart += lines;
    }
}

}  // namespace

uint8_t **ConvertMULTIBANDToImage2D(int32_t bandCount, const MULTIBANDIMAGE *bands, int32_t totalLines,
                                    int32_t bytesPerLine) {
    QXLOG(QXLOG_L9, "In\n");
    if (bandCount < 1 || bands == nullptr || totalLines < 1 || bytesPerLine < 0) {
        QXLOG(QXLOG_L1, "Error!!Wrong MULTIBANDIMAGE band.\n");
        return nullptr;
    }
    const int64_t sum = SumBandLines(__func__, bandCount, bands);
    if (sum < 0) return nullptr;
    // totalLines is only a lower limit: bands of 100, 100 and 56 lines satisfy 250, and the array
    // then gets all 256 rows.
    if (sum < totalLines) {
        QXLOG(QXLOG_L1, "Error!!Wrong MULTIBANDIMAGE lines. Total Band Line=%d\n", static_cast<int>(sum));
        return nullptr;
    }
    uint8_t **rows = NewRowArray(__func__, sum);
    if (rows == nullptr) return nullptr;
    FillRows(rows, bands, 0, sum, static_cast<size_t>(bytesPerLine), 0);
    QXLOG(QXLOG_L9, "Out: pImage2D=%p\n", static_cast<void *>(rows));
    return rows;
}

uint8_t **ConvertMULTIBANDToImage2D_Offset(int32_t bandCount, const MULTIBANDIMAGE *bands, int32_t bitsPerPixel,
                                           uint16_t x, uint16_t y, int32_t width, int32_t height,
                                           int32_t bytesPerLine) {
    QXLOG(QXLOG_L9, "In\n");
    // The window must lie on the page: its last pixel inside the line.
    const bool depthOk = bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
    // For x = 10 and width = 100 at 24 bits this is 110 * 3 = 330 bytes, which bytesPerLine must
    // reach.
    const int64_t lineEnd = depthOk ? (static_cast<int64_t>(x) + width) * (bitsPerPixel / 8) : 0;
    if (bandCount < 1 || bands == nullptr || !depthOk || width < 1 || height < 1 || bytesPerLine < 0 ||
        lineEnd > bytesPerLine) {
        QXLOG(QXLOG_L1, "Error!!Wrong MULTIBANDIMAGE band.\n");
        return nullptr;
    }
    const int64_t sum = SumBandLines(__func__, bandCount, bands);
    if (sum < 0) return nullptr;
    if (sum <= y) {
        QXLOG(QXLOG_L1, "Error!!Wrong MULTIBANDIMAGE lines. Total Band Line=%d\n", static_cast<int>(sum));
        return nullptr;
    }
    if (sum - y < height) {
        QXLOG(QXLOG_L1, "Error!!Wrong MULTIBANDIMAGE lines. Total Band offseted Line=%d\n",
              static_cast<int>(sum - y));
        return nullptr;
    }
    // Callers can count on height entries only: the array has room for sum - y, but FillRows
    // writes just the first height.
    uint8_t **rows = NewRowArray(__func__, sum - y);
    if (rows == nullptr) return nullptr;
    const size_t offset = (static_cast<size_t>(x) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
    FillRows(rows, bands, y, height, static_cast<size_t>(bytesPerLine), offset);
    QXLOG(QXLOG_L9, "Out: pImage2D=%p\n", static_cast<void *>(rows));
    return rows;
}
