/*
 * IMRevisionOld.cpp - the older magnification path: every calibration
 * block is resampled inside itself, its missing or surplus lines spread
 * evenly over it, from all six calibration lists of a resolution. No export
 * reaches it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"

// Resamples an 8-bit image block by block so that a block whose measured size is off by its listed
// deviation comes out at the record's standard size. IM_Revision_OriImage drives the work:
// IM_LoadDataBuffer copies the record's lists and adjusts their edges, target positions are laid
// out from them, and BuildAxis then gives each block one line map per axis through which its
// pixels are painted. IM_ReadIMPandVData fills the same six lists from an ini file under the same
// edge rules. All lists are indexed row by row, as r * xcnt + c.
static constexpr const char kLogSource[] = "IMRevisionOld";

namespace {

void Log(const char *fmt, int line) { WriteDebugLog(QXLOG_L1, "", "", fmt, kLogSource, line); }

bool Supported(int32_t dpi) { return dpi == 150 || dpi == 200 || dpi == 300 || dpi == 400 || dpi == 600; }

// The edge rules of the loaded lists.
void AdjustEdges(int32_t *BIX, int32_t *BIY, int32_t *BWX, int32_t *BHY, int32_t *HVD, int32_t *VVD, int32_t xcnt,
                 int32_t ycnt, int32_t W, int32_t H, int32_t count) {
    // Works in place on the caller's lists. Outer blocks get deviation 0 across the image edge,
    // which makes BuildAxis copy them line for line instead of stretching them.
    if (xcnt < 1 || ycnt < 1) return;
    for (int32_t r = 0; r < ycnt; ++r) {
        const int32_t first = r * xcnt, last = r * xcnt + xcnt - 1;
        // The lists may hold fewer entries than xcnt * ycnt; a row whose last entry lies beyond
        // count is left alone, as are the rows after it.
        if (last >= count) break;
        HVD[first] = 0;
        HVD[last] = 0;
        // The last block reaches to the image edge: with W 2480 and BIX 2300 it is 180 wide. A
        // start beyond W gives 0, so its map is empty and nothing is painted.
        BWX[last] = BIX[last] > W ? 0 : W - BIX[last];
    }
    for (int32_t c = 0; c < xcnt; ++c) {
        const int32_t first = c, last = (ycnt - 1) * xcnt + c;
        if (last >= count) break;
        VVD[first] = 0;
        VVD[last] = 0;
        BHY[last] = BIY[last] > H ? 0 : H - BIY[last];
    }
}

// Source line of output line i along an axis of a block of `measured`
// source lines and deviation d (standard size S), or -1 for an inserted
// line (the mean of the last taken and the next source line).
struct AxisMap {
    // For an inserted entry this holds the source line just before the gap; the flag tells the
    // painter to blend it with the line after.
    int32_t src[8192];
    bool inserted[8192];
    int32_t n = 0;
};

void BuildAxis(AxisMap &m, int32_t measured, int32_t d, int32_t S) {
    m.n = 0;
    const int32_t cap = 8192;
    const int32_t k = std::abs(d);
    // Spacing of the changes: k of them cut the block into k + 1 stretches. S = 10 and d = -2 give
    // ceil(10 / 3) - 1 = 3.
    const int32_t p = d == 0 ? 0 : static_cast<int32_t>(std::ceil(static_cast<double>(S) / (k + 1))) - 1;
    // p falls to 0 once k + 1 reaches S. The block then keeps its measured length, up to the 8192
    // entries a map can hold.
    if (d == 0 || p <= 0) {   // no deviation, or one too large to spread: copied
        for (int32_t i = 0; i < measured && m.n < cap; ++i) m.src[m.n] = i, m.inserted[m.n++] = false;
        return;
    }
    if (d < 0) {
        // Short block: an inserted line at every multiple of p until n are in.
        int32_t taken = -1, done = 0;
        // i counts output lines, inserted ones included. Measured 8, S = 10, d = -2 gives 0 1 2
        // (2) 3 4 (4) 5 6 7, ten lines with the inserted ones in brackets.
        for (int32_t i = 0; m.n < cap; ++i) {
            if (i >= 1 && i % p == 0 && done < k) {
                m.src[m.n] = std::max(taken, 0), m.inserted[m.n++] = true;
                ++done;
            } else {
                if (taken + 1 >= measured) break;
                m.src[m.n] = ++taken, m.inserted[m.n++] = false;
            }
        }
    } else {
        int32_t dropped = 0;
        for (int32_t j = 0; j < measured && m.n < cap;) {
            m.src[m.n] = j, m.inserted[m.n++] = false;
            if ((j + 1) % p == 0 && dropped < k) {
                j += 2;
                ++dropped;
            } else {
                j += 1;
            }
        }
    }
}

}  // namespace

// Sets one pixel to 0 at each point and passes over points outside the image, so the positions
// need no earlier range check.
void IM_PrintSCPointData(uint8_t *image, int32_t W, int32_t H, const int32_t *xs, const int32_t *ys, int32_t n) {
    Log("[%s:%d] IM_PrintSCPointData start\n", __LINE__);
    for (int32_t i = 0; i < n; ++i)
        if (xs[i] >= 0 && ys[i] >= 0 && xs[i] < W && ys[i] < H)
            image[static_cast<size_t>(ys[i]) * static_cast<size_t>(W) + static_cast<size_t>(xs[i])] = 0;
    Log("[%s:%d] IM_PrintSCPointData end\n", __LINE__);
}

int32_t IM_LoadDataBuffer(int32_t count, int32_t *BIX, int32_t *BIY, int32_t *BWX, int32_t *BHY, int32_t *HVD,
                          int32_t *VVD, int32_t resolution, int32_t path, int32_t xcnt, int32_t ycnt, int32_t W,
                          int32_t H) {
    Log("[%s:%d] IM_LoadDataBuffer start\n", __LINE__);
    if (!Supported(resolution)) {
        Log("[%s:%d] No Support This Dpi!\n", __LINE__);
        Log("[%s:%d] IM_LoadDataBuffer end\n", __LINE__);
        return ERR_NOTSUPPORT;
    }
    const IMPDATA *rec = IM_Record(path, resolution);
    // The copies below read count entries from each of the record's lists, so a larger count has
    // to be refused first.
    if (rec == nullptr || !rec->valid || count > rec->VariationDataCnt) {
        Log("[%s:%d] No support\n", __LINE__);
        Log("[%s:%d] IM_LoadDataBuffer end\n", __LINE__);
        return ERR_NOTSUPPORT;
    }
    const size_t bytes = static_cast<size_t>(std::max(count, 0)) * sizeof(int32_t);
    memcpy(BIX, rec->BIX, bytes), memcpy(BIY, rec->BIY, bytes), memcpy(BWX, rec->BWX, bytes);
    memcpy(BHY, rec->BHY, bytes), memcpy(HVD, rec->HVD, bytes), memcpy(VVD, rec->VVD, bytes);
    // The edge rules change only the caller's copies; the record keeps its measured values for the
    // next load.
    AdjustEdges(BIX, BIY, BWX, BHY, HVD, VVD, xcnt, ycnt, W, H, count);
    Log("[%s:%d] IM_LoadDataBuffer end\n", __LINE__);
    return 0;
}

int32_t IM_ReadIMPandVData(int32_t count, int32_t *BIX, int32_t *BIY, int32_t *BWX, int32_t *BHY, int32_t *HVD,
                           int32_t *VVD, int32_t resolution, int32_t path, int32_t xcnt, int32_t ycnt, int32_t W,
                           int32_t H, const char *dir) {
    Log("[%s:%d] IM_ReadIMPandVData start\n", __LINE__);
    if (!Supported(resolution)) {
        Log("[%s:%d] No Support This Dpi!\n", __LINE__);
        return 0;
    }
    char file[600];
    // dir is joined without a separator, so it must already end with one.
    snprintf(file, sizeof file, "%s%s%d.ini", dir ? dir : "", path == 2 ? "TorvoIMPDFB" : "TorvoIMPD", resolution);
    // A missing file is only logged and the loop still runs.
    if (!IM_FileExists(file))
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] image magnification %s no exist\n", kLogSource, __LINE__, file);
    // Must stay in the same order as kSections, since l picks both the section name and the list
    // that receives its value.
    int32_t *lists[6] = {BIX, BIY, HVD, VVD, BWX, BHY};
    static constexpr const char *kSections[6] = {"BIX%dG", "BIY%dG", "HVD%dG", "VVD%dG", "BWX%dG", "BHY%dG"};
    for (int32_t i = 0; i < count; ++i) {
        char key[16];
        snprintf(key, sizeof key, "%d", i);
        for (int l = 0; l < 6; ++l) {
            char section[16];
            snprintf(section, sizeof section, kSections[l], resolution);
            int32_t v = 0, size = sizeof v;
            // An entry that cannot be read keeps what the caller put there, so the lists should be
            // filled beforehand.
            if (ReadIniFile(file, section, key, &v, &size, 'i') == 0) lists[l][i] = v;
        }
    }
    AdjustEdges(BIX, BIY, BWX, BHY, HVD, VVD, xcnt, ycnt, W, H, count);
    Log("[%s:%d] IM_ReadIMPandVData end\n", __LINE__);
    return 0;
}

int32_t IM_Revision_OriImage(const uint8_t *src, uint8_t *dst, int32_t W, int32_t H, int32_t resolution, int32_t path,
                             int32_t flag) {
    Log("[%s:%d] IM_Revision_OriImage start\n", __LINE__);
    const IMPDATA *rec = Supported(resolution) ? IM_Record(path, resolution) : nullptr;
    const int32_t count = rec ? rec->VariationDataCnt : 0;
    QXBlock lists[8];
    // At least one entry is requested even without a record; that case is turned away with
    // ERR_NODATA after the allocations.
    for (QXBlock &b : lists)
        if (!b.take(qxMulSize(static_cast<size_t>(std::max(count, 1)), sizeof(int32_t)))) {
            Log("[%s:%d] image magnification allocate error\n", __LINE__);
            Log("[%s:%d] IM_Revision failed\n", __LINE__);
            return ERR_LOWMEMORY;
        }
    int32_t *BIX = lists[0].get<int32_t>(), *BIY = lists[1].get<int32_t>(), *BWX = lists[2].get<int32_t>(),
            *BHY = lists[3].get<int32_t>(), *HVD = lists[4].get<int32_t>(), *VVD = lists[5].get<int32_t>(),
            *DX = lists[6].get<int32_t>(), *DY = lists[7].get<int32_t>();
    if (rec == nullptr ||
        IM_LoadDataBuffer(count, BIX, BIY, BWX, BHY, HVD, VVD, resolution, path, rec->XpositionCnt, rec->YpositionCnt,
                          W, H) != 0) {
        Log("[%s:%d] IM_LoadDataBuffer failed\n", __LINE__);
        return ERR_NODATA;
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] CalculationLimit : %d\n", kLogSource, __LINE__, flag ? 120 : 110);
    const int32_t xcnt = rec->XpositionCnt, ycnt = rec->YpositionCnt;
    const int32_t SW = rec->StdBlockChartWidth, SH = rec->StdBlockChartHeight;
    for (int32_t r = 0; r < ycnt; ++r)
        for (int32_t c = 0; c < xcnt; ++c) {
            const int32_t i = r * xcnt + c;
            if (i >= count) break;
            // The first two columns stay where they were measured and later ones follow at the
            // standard pitch: column 1 at 101 with SW 283 puts column 2 at 384 and column 3 at
            // 667. Rows do the same, which relies on the row above being filled already.
            DX[i] = c < 2 ? BIX[i] : DX[i - 1] + SW;
            DY[i] = r < 2 ? BIY[i] : DY[i - xcnt] + SH;
        }
    // Done before painting, so a mark survives only where no block paints over it.
    IM_PrintSCPointData(dst, W, H, DX, DY, std::min(count, xcnt * ycnt));
    auto S = [&](int64_t x, int64_t y) -> int32_t {
        // Blending reads one pixel to the right or below; clamping repeats the border pixel there
        // instead of leaving the image.
        x = std::clamp<int64_t>(x, 0, W - 1), y = std::clamp<int64_t>(y, 0, H - 1);
        return src[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
    };
    // Static because each map takes about 40 KB. The maps are shared by all calls, and BuildAxis
    // resets n before each use.
    static AxisMap rows, cols;
    for (int32_t i = 0; i < std::min(count, xcnt * ycnt); ++i) {
        BuildAxis(cols, BWX[i], HVD[i], SW);
        BuildAxis(rows, BHY[i], VVD[i], SH);
        for (int32_t oy = 0; oy < rows.n; ++oy) {
            // Widened to 64 bits so that adding the offset cannot overflow before the range test.
            const int64_t ty = static_cast<int64_t>(DY[i]) + oy;
            if (ty < 0 || ty >= H) continue;
            const int64_t sy = static_cast<int64_t>(BIY[i]) + rows.src[oy];
            for (int32_t ox = 0; ox < cols.n; ++ox) {
                const int64_t tx = static_cast<int64_t>(DX[i]) + ox;
                if (tx < 0 || tx >= W) continue;
                const int64_t sx = static_cast<int64_t>(BIX[i]) + cols.src[ox];
                int32_t v;
                // Where an inserted row and column cross, four neighbours are averaged; on one
                // axis alone, two. The shift rounds down: 100 and 103 give 101.
                if (rows.inserted[oy] && cols.inserted[ox])
                    v = (S(sx, sy) + S(sx + 1, sy) + S(sx, sy + 1) + S(sx + 1, sy + 1)) >> 2;
                else if (rows.inserted[oy])
                    v = (S(sx, sy) + S(sx, sy + 1)) >> 1;
                else if (cols.inserted[ox])
                    v = (S(sx, sy) + S(sx + 1, sy)) >> 1;
                else
                    v = S(sx, sy);
                // Blocks are painted in list order, so a later one wins where two overlap. Pixels
                // that no block reaches keep the caller's content, apart from the point marks.
                dst[static_cast<size_t>(ty) * static_cast<size_t>(W) + static_cast<size_t>(tx)] = static_cast<uint8_t>(v);
            }
        }
    }
    Log("[%s:%d] IM_Revision_OriImage end\n", __LINE__);
    return 0;
}
