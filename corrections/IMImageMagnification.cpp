/*
 * IMImageMagnification.cpp - image magnification correction.
 *
 * The page is cut into a grid of blocks laid out around its centre with the
 * block sizes the scanner really produced on the calibration chart, and the
 * blocks are set down again on the grid of standard blocks. Without a
 * calibration that applies, the page comes back as an unchanged copy.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"

static constexpr const char kLogSource[] = "IMImageMagnification";

namespace {

void Log(const char *fmt, int line) { WriteDebugLog(QXLOG_L1, "", "", fmt, kLogSource, line); }

// Rounds a resolution up to the next calibrated class: 180 gives 200 and 240 gives 300. Everything
// above 400 up to 32000 uses 600. Zero, negative and larger values give 0, meaning no class.
int32_t ResolutionClass(int32_t r) {
    if (r >= 1 && r <= 150) return 150;
    if (r <= 200 && r > 150) return 200;
    if (r <= 300 && r > 200) return 300;
    if (r <= 400 && r > 300) return 400;
    if (r <= 32000 && r > 400) return 600;
    return 0;
}

}  // namespace

// Writes the start positions of the blocks covering `extent` pixels, in ascending order, and
// returns their number, or 0 if they cannot be laid out. The walks go from the page centre to both
// edges, so a page smaller than the chart uses its middle blocks. Five sizes of 100 on an extent
// of 450 give 0, 75, 175, 275, 375. The sizes must be positive for the walks to advance;
// IM_LoadIniSlot marks records with other sizes invalid.
int32_t IM_LayoutBlocks(const int32_t *sizes, int32_t n, int32_t extent, int32_t *starts, int32_t capacity) {
    if (sizes == nullptr || starts == nullptr || n < 2 || extent < 1) return 0;
    const int32_t m = n / 2;
    // The outermost chart entries are not used themselves: their inner neighbours stand in for
    // them, and also for positions beyond the chart when the page is larger than it.
    auto wd = [&](int32_t i) { return i <= 0 ? sizes[1] : i >= n - 1 ? sizes[n - 2] : sizes[i]; };
    int32_t a, b;
    // An odd count puts the middle block astride the centre, from a to b; in the example (450 -
    // 100) / 2 = 175 and 275. An even count has no middle block, so the left walk starts from the
    // centre and the first right block one pixel after it.
    if (n % 2) {
        a = (extent - sizes[m]) >> 1;
        b = (sizes[m] + extent) >> 1;
    } else {
        a = extent >> 1;
        b = (extent >> 1) + 1;
    }
    // Left walk, collected backwards.
    int32_t left[4096], nl = 0;
    int32_t e = a;
    for (int32_t i = m - 1;; --i) {
        e -= wd(i);
        // Very small blocks on a wide page could need more than 4096 steps; the layout is then
        // given up instead of writing past the array.
        if (nl >= 4096) return 0;
        if (e >= 1) {
            left[nl++] = e;
        } else {
            // The block that reaches the page edge is cut there, so the first start is 0 whatever
            // its nominal position. In the example 75 - 100 = -25 becomes 0.
            left[nl++] = 0;
            break;
        }
    }
    int32_t count = 0;
    auto push = [&](int32_t v) {
        if (count >= capacity) return false;
        starts[count++] = v;
        return true;
    };
    for (int32_t i = nl - 1; i >= 0; --i)
        if (!push(left[i])) return 0;
    // Only an odd count has a middle block whose start has to be added between the two walks.
    if (n % 2 && !push(a)) return 0;
    e = b;
    if (!push(e)) return 0;
    for (int32_t i = n % 2 ? m + 1 : m;; ++i) {
        e += wd(i);
        // A start on the last pixel or beyond is dropped, so the final block is at least two
        // pixels wide and runs to the page edge.
        if (e < extent - 1) {
            if (!push(e)) return 0;
        } else {
            break;
        }
    }
    return count;
}

// Builds the corrected page by copying blocks, without resampling. A return of 0 does not mean a
// new image: *pApplied tells that, and the outputs are set only when a buffer was allocated. When
// it stays false the caller makes a plain copy; a nonzero return means memory failed.
int32_t IM_RevisionImage(const uint8_t *src, int32_t W, int32_t H, int32_t resolution, int32_t depth,
                         int32_t algorithmId, uint8_t **ppDst, int32_t *pWidth, int32_t *pHeight, bool *pApplied) {
    Log("[%s:%d] Revision Image Start\n", __LINE__);
    *pApplied = false;
    const IMPDATA *rec = IM_Record(algorithmId, resolution);
    if (rec == nullptr) {
        Log("[%s:%d] No Support This Dpi!\n", __LINE__);
        return 0;
    }
    if (!rec->valid) return 0;
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] resolution is %d, center x %d, center y %d\n", kLogSource, __LINE__,
                  resolution, rec->XpositionCnt / 2, rec->YpositionCnt / 2);
    // Block columns and rows: at most one per pixel.
    QXBlock cols(qxMulSize(static_cast<size_t>(W) + 2, sizeof(int32_t))),
        rows(qxMulSize(static_cast<size_t>(H) + 2, sizeof(int32_t)));
    if (!cols.ok() || !rows.ok()) {
        Log("[%s:%d] image magnification allocate error\n", __LINE__);
        Log("[%s:%d] IMRevisionImageAccordingToCenter failed\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *cs = cols.get<int32_t>(), *rs = rows.get<int32_t>();
    const int32_t cx = IM_LayoutBlocks(rec->ColumnWidths, rec->XpositionCnt, W, cs, W + 2);
    const int32_t cy = IM_LayoutBlocks(rec->RowHeights, rec->YpositionCnt, H, rs, H + 2);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] count x %d, count y %d\n", kLogSource, __LINE__, cx, cy);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] count size %d\n", kLogSource, __LINE__, cx * cy);
    // Pages the walks cannot lay out (smaller than the centre block, fewer
    // than two blocks either way, or blocks out of order) are copied.
    if (cx < 2 || cy < 2) return 0;
    // Starts must lie inside the page and rise strictly. The block widths and the copy offsets
    // below depend on both.
    for (int32_t i = 0; i < cx; ++i)
        if (cs[i] < 0 || cs[i] >= W || (i > 0 && cs[i] <= cs[i - 1])) return 0;
    for (int32_t i = 0; i < cy; ++i)
        if (rs[i] < 0 || rs[i] >= H || (i > 0 && rs[i] <= rs[i - 1])) return 0;
    // Real size of block k: the distance to the next start, or to the page edge for the last one.
    auto measured = [](const int32_t *st, int32_t k, int32_t cnt, int32_t ext) {
        return (k + 1 < cnt ? st[k + 1] : ext) - st[k];
    };
    const int32_t sw = rec->StdBlockChartWidth, sh = rec->StdBlockChartHeight;
    // The two edge blocks keep their measured size, since the page cuts them, and the cx - 2
    // blocks between them take the standard size. In the example with a standard width of 98 this
    // is 75 + 3 * 98 + 75 = 444. The formula needs at least two blocks, which was checked above.
    const int64_t outW = static_cast<int64_t>(measured(cs, 0, cx, W)) + static_cast<int64_t>(cx - 2) * sw +
                         measured(cs, cx - 1, cx, W);
    const int64_t outH = static_cast<int64_t>(measured(rs, 0, cy, H)) + static_cast<int64_t>(cy - 2) * sh +
                         measured(rs, cy - 1, cy, H);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] width/height (%d/%d) --> (%d/%d)\n", kLogSource, __LINE__, W, H,
                  static_cast<int>(outW), static_cast<int>(outH));
    if (outW < 1 || outH < 1 || outW > INT32_MAX || outH > INT32_MAX) return 0;
    const auto size = qxMulSize(static_cast<size_t>(outW), static_cast<size_t>(outH), static_cast<size_t>(depth));
    uint8_t *out = size && *size <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, *size, QXMEM_ZERO))
                                                  : nullptr;
    if (out == nullptr) {
        Log("[%s:%d] image magnification allocate error\n", __LINE__);
        Log("[%s:%d] IMRevisionImageAccordingToCenter failed\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    *ppDst = out;
    *pWidth = static_cast<int32_t>(outW);
    *pHeight = static_cast<int32_t>(outH);
    Log("[%s:%d] revision start\n", __LINE__);
    int64_t dy = 0;
    for (int32_t r = 0; r < cy; ++r) {
        const int32_t sy = rs[r];
        // The first two blocks stand where they stood in the source, as the edge block keeps its
        // size; from the third on the position advances by the standard height. In the example
        // with 98 the targets are 0, 75, 173, 271 and 369, and the last block ends at 369 + 75 =
        // 444, the computed size. Columns follow the same scheme.
        if (r >= 2) dy += sh;
        else dy = sy;
        const int32_t bh = (r == 0 || r == cy - 1) ? measured(rs, r, cy, H) : sh;
        int64_t dx = 0;
        for (int32_t c = 0; c < cx; ++c) {
            const int32_t sx = cs[c];
            if (c >= 2) dx += sw;
            else dx = sx;
            // Inner blocks copy the standard size from their measured start. With 100 measured and
            // 98 standard the last two columns of the block are left out; with 102 standard the
            // copy runs two columns into the next block, which then repeats them.
            const int32_t bw = (c == 0 || c == cx - 1) ? measured(cs, c, cx, W) : sw;
            // Limits the copy to what is left of the source and of the output, because a standard
            // block larger than the measured one may reach past the page edge.
            const int64_t w = std::min<int64_t>({bw, W - sx, outW - dx});
            const int64_t h = std::min<int64_t>({bh, H - sy, outH - dy});
            if (w <= 0 || h <= 0 || dx < 0 || dy < 0) continue;
            // Copies line by line, as source and output have different row lengths; both are taken
            // as packed, with no padding at the row end.
            for (int64_t y = 0; y < h; ++y)
                memcpy(out + (static_cast<size_t>(dy + y) * static_cast<size_t>(outW) + static_cast<size_t>(dx)) * depth,
                       src + (static_cast<size_t>(sy + y) * static_cast<size_t>(W) + static_cast<size_t>(sx)) * depth,
                       static_cast<size_t>(w) * depth);
        }
    }
    Log("[%s:%d] revision end\n", __LINE__);
    Log("[%s:%d] Revision Image End\n", __LINE__);
    *pApplied = true;
    return 0;
}

// On success *ppDst receives a newly allocated image, corrected or copied, so the caller can treat
// both outcomes alike. On an error *ppDst is not written. An earlier buffer in *ppDst is not
// released here.
int32_t IM_ImageMagnification(const uint8_t *src, int32_t W, int32_t H, uint8_t scanMode, int32_t resolution,
                              int32_t algorithmId, int32_t reserved, int32_t imgSide, uint8_t **ppDst,
                              uint32_t *pWidth, uint32_t *pHeight) {
    (void)reserved;
    Log("[%s:%d] image magnification start\n", __LINE__);
    int32_t depth;
    if (scanMode == QX_MODE_GRAY)
        depth = 1;
    else if (scanMode == QX_MODE_RGB)
        depth = 3;
    else {
        Log("[%s:%d] Scan Mode error!\n", __LINE__);
        return ERR_NOTSUPPORT;
    }
    *pWidth = static_cast<uint32_t>(W);
    *pHeight = static_cast<uint32_t>(H);
    Log("[%s:%d] IM_ImageMagnification\n", __LINE__);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] InputWidth = %d\n", kLogSource, __LINE__, W);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] InputHeight = %d\n", kLogSource, __LINE__, H);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Resolution = %d\n", kLogSource, __LINE__, resolution);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] QXDepth = %d\n", kLogSource, __LINE__, depth);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] AlgorithmID = %d\n", kLogSource, __LINE__, algorithmId);
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] ImgSide = %d\n", kLogSource, __LINE__, imgSide);
    bool tryCorrection = true;
    const bool adf = algorithmId == 1;
    if (algorithmId == 1) {
        Log("[%s:%d] Mode : ADF\n", __LINE__);
    } else if (algorithmId == 2) {
        Log("[%s:%d] Mode : FB\n", __LINE__);
    } else {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] AlgorithmID %d\n", kLogSource, __LINE__, algorithmId);
        Log("[%s:%d] Mode: no support\n", __LINE__);
        tryCorrection = false;
    }
    if (tryCorrection) {
        const int32_t cls = ResolutionClass(resolution);
        // Page size in inches, from the real resolution and not the class: 2480 x 3508 pixels at
        // 300 give 8.27 x 11.69, which fits the flatbed limits. A nonzero class implies a nonzero
        // resolution, so the division is guarded by the same test.
        const double w = cls ? static_cast<double>(W) / resolution : 0, h = cls ? static_cast<double>(H) / resolution : 0;
        const bool fits = cls != 0 && (adf ? (w <= (cls == 150 ? 12.1 : 12.05) && h <= 18.0) : (w <= 8.53 && h <= 12.05));
        if (!fits) {
            Log(adf ? "[%s:%d] Check ADF paper size : Error\n" : "[%s:%d] Check FB paper size : Error\n", __LINE__);
            tryCorrection = false;
        } else {
            // The record is not null here: the algorithm is 1 or 2, and cls is one of the classes
            // IM_Record knows.
            const IMPDATA *rec = IM_Record(algorithmId, cls);
            WriteDebugLog(QXLOG_L1, "", "",
                          "[%s:%d] XCount = %d, YCount = %d, StdBlockChartWidth = %d, StdBlockChartHeight = %d, "
                          "TotalCount = %d\n",
                          kLogSource, __LINE__, rec->XpositionCnt, rec->YpositionCnt, rec->StdBlockChartWidth,
                          rec->StdBlockChartHeight, rec->VariationDataCnt);
            if (!rec->valid) {
                Log(adf ? "[%s:%d] Check TorvoIMPD.ini : Error\n" : "[%s:%d] Check TorvoIMPDFB.ini : Error\n", __LINE__);
                tryCorrection = false;
            } else {
                Log(adf ? "[%s:%d] Check TorvoIMPD.ini : OK\n" : "[%s:%d] Check TorvoIMPDFB.ini : OK\n", __LINE__);
                bool applied = false;
                uint8_t *out = nullptr;
                int32_t ow = 0, oh = 0;
                const int32_t r = IM_RevisionImage(src, W, H, resolution, depth, algorithmId, &out, &ow, &oh, &applied);
                if (r != 0) {
                    Log("[%s:%d] image revision failed\n", __LINE__);
                    return r;
                }
                // If no correction was applied, control falls through to the copy below.
                // tryCorrection stays true in that case, so the "Pass" lines are not logged.
                if (applied) {
                    *ppDst = out;
                    *pWidth = static_cast<uint32_t>(ow);
                    *pHeight = static_cast<uint32_t>(oh);
                    Log("[%s:%d] IM_ImageMagnification Completeness\n", __LINE__);
                    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] return : %d\n", kLogSource, __LINE__, 0);
                    return 0;
                }
            }
        }
    }
    if (!tryCorrection) {
        Log("[%s:%d] IM_ImageMagnification end\n", __LINE__);
        Log("[%s:%d] Pass!!\n", __LINE__);
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] return : %d\n", kLogSource, __LINE__, 0);
    const auto size = qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H), static_cast<size_t>(depth));
    // An empty page still asks for one byte, so that a null pointer means failure alone. Sizes
    // that overflow or exceed QX_MAX_BLOCK take the same low-memory exit.
    uint8_t *copy = size && *size <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, *size ? *size : 1, 0))
                                                   : nullptr;
    if (copy == nullptr) {
        Log("[%s:%d] image magnification pDes memory error\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    memcpy(copy, src, *size);
    *ppDst = copy;
    *pWidth = static_cast<uint32_t>(W);
    *pHeight = static_cast<uint32_t>(H);
    return 0;
}
