/*
 * CDCScanArea.cpp - the run of identical lines some scanners deliver above
 * or below the area they really scanned. cdcDetectScanAreaVertical finds it
 * from the middle pixel of the outermost line (its reference) and returns
 * the line range that remains. A light run whose level carries on beside
 * the lines after it is the backing above (or below) a document, not
 * padding, and stays in the scan area; so does a darker run that carries
 * on and ends on a level document edge, or whose lines differ from each
 * other by a scanned backing's noise.
 */
#include <algorithm>
#include <cstdlib>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCInfoSettings";

namespace {

inline int32_t Tolerance(int32_t v) { return v < 96 ? 3 : (v < 160 ? 5 : 6); }

}  // namespace

int64_t cdcDetectScanAreaVertical(const uint8_t *const *ppSrc, int32_t nBitsPerSample, int32_t nChannels,
                                  int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                                  int32_t IsTop, int32_t DoCheckRefLine, int32_t nMinLines, int32_t *pnScanHeight) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nBytesPerLine;
    const int32_t noDetect = IsTop ? 0 : (nHeight > 0 ? nHeight : 0);
    auto finish = [&](int64_t r) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", static_cast<int>(r));
        return r;
    };
    if (ppSrc == nullptr || nWidth < 1 || nHeight < 1) {
        QXLOG(QXLOG_L1, "Too small document.\n");
        if (pnScanHeight) *pnScanHeight = noDetect;
        return finish(2);
    }
    if (nBitsPerSample != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || nChannelSeq < 0 ||
        nChannelSeq > 5) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        if (pnScanHeight) *pnScanHeight = noDetect;
        return finish(-4);
    }
    if (pnScanHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return finish(-2);
    }
    auto line = [&](int32_t i) { return IsTop ? ppSrc[nHeight - 1 - i] : ppSrc[i]; };
    const int32_t first = nChannels == 1 ? 0 : (nChannelSeq == 5 ? 1 : 0);
    const int32_t nb = nChannels == 1 ? 1 : 3;
    const uint8_t *ref = line(nHeight - 1);
    const size_t mid = static_cast<size_t>(nWidth / 2) * static_cast<size_t>(nChannels);
    int32_t rv[3] = {0, 0, 0}, tol[3] = {0, 0, 0};
    for (int32_t c = 0; c < nb; ++c) {
        rv[c] = ref[mid + static_cast<size_t>(first + c)];
        tol[c] = Tolerance(rv[c]);
    }
    auto pixelMatches = [&](const uint8_t *row, int32_t x) {
        const uint8_t *p = row + static_cast<size_t>(x) * static_cast<size_t>(nChannels) + first;
        for (int32_t c = 0; c < nb; ++c)
            if (std::abs(p[c] - rv[c]) >= tol[c]) return false;
        return true;
    };
    auto uniform = [&](const uint8_t *row) {
        for (int32_t x = 0; x < nWidth; ++x)
            if (!pixelMatches(row, x)) return false;
        return true;
    };
    if (DoCheckRefLine) {
        for (int32_t c = 0; c < nb; ++c) {
            int64_t sum = 0;
            for (int32_t x = 0; x < nWidth; ++x) sum += ref[static_cast<size_t>(x) * nChannels + first + c];
            const int32_t mean = static_cast<int32_t>((sum + nWidth / 2) / nWidth);
            int32_t dev = 0;
            for (int32_t x = 0; x < nWidth; ++x)
                dev = std::max(dev, std::abs(ref[static_cast<size_t>(x) * nChannels + first + c] - mean));
            if (dev >= Tolerance(mean)) {
                *pnScanHeight = noDetect;
                return finish(1);
            }
        }
    }
    // Padding ends on one line across the whole width: the scan starts at
    // the same instant for every pixel. A clean backing above a document
    // ends only where the document begins, and beside the document its
    // level carries on. So the run is no padding when enough columns keep
    // matching the reference over the lines after it (an inch for the strip
    // pipeline, which passes two inches as its least height; every line when
    // no least height is given). Cutting such a run would take away all of
    // the backing the background estimate samples, and on a light backing
    // (200 and brighter) that estimate then starts on a paper only a few
    // levels off. Darker runs keep the cut unless it would fall on a level
    // document edge (below).
    // Columns that keep matching the reference over the span lines after
    // the run (reading stops once fewer than stopBelow are left); -1 when
    // there is no room for the column list.
    auto ColumnsKept = [&](int32_t runStart, int32_t span, int32_t stopBelow) {
        QXBlock block(qxMulSize(static_cast<size_t>(nWidth), sizeof(int32_t)), QXBlock::kInternal, QXBlock::kUnfilled);
        if (!block.ok()) return -1;
        int32_t *alive = reinterpret_cast<int32_t *>(block.get());
        int32_t count = nWidth;
        for (int32_t x = 0; x < nWidth; ++x) alive[x] = x;
        for (int32_t i = runStart - 1; i >= runStart - span && count >= stopBelow; --i) {
            const uint8_t *row = line(i);
            int32_t kept = 0;
            for (int32_t k = 0; k < count; ++k)
                if (pixelMatches(row, alive[k])) alive[kept++] = alive[k];
            count = kept;
        }
        return count;
    };
    auto RunCarriesOn = [&](int32_t runStart) {
        const int32_t span = nMinLines > 0 ? std::min(runStart, nMinLines / 2) : runStart;
        const int32_t need = std::max(2, nWidth / 100);
        return ColumnsKept(runStart, span, need) >= need;  // without room, the run stays cut as before
    };
    // A darker run that carries on is a backing too, and where it ends on
    // a level document edge (a quarter of the width or more leaves the
    // reference within 0.02 inch of lines) cutting it puts that edge on the
    // scan area's first line, where no border search can see it: the first
    // print is taken for the top or bottom. On a turned document the run
    // ends at the corner only, and such pages keep the cut they had.
    auto EndsOnALevelEdge = [&](int32_t runStart) {
        const int32_t depth = std::min(runStart, std::max(2, nMinLines > 0 ? nMinLines / 100 : nWidth / 200));
        const int32_t kept = ColumnsKept(runStart, depth, 0);
        return kept >= 0 && nWidth - kept >= nWidth / 4;
    };
    // Padding repeats one line (or one fill level) exactly; a scanned
    // backing carries the sensor's noise, so its lines differ from each
    // other pixel by pixel even where every pixel stays within the
    // tolerance. A run whose neighbouring lines differ in a quarter of
    // their samples or more was scanned: above a turned document it ends at
    // a corner, and cutting it there takes away the backing the background
    // estimate samples (and gives the whole page another scan area than
    // the strips of the same page, which are not searched for one).
    auto RunIsScanned = [&](int32_t runStart) {
        const int32_t pairs = nHeight - 1 - runStart;
        if (pairs < 1) return false;
        const int32_t step = std::max(1, pairs / 64);
        int64_t differ = 0, total = 0;
        for (int32_t i = runStart; i + 1 < nHeight; i += step) {
            const uint8_t *p = line(i), *q = line(i + 1);
            for (int32_t x = 0; x < nWidth; ++x) {
                const size_t o = static_cast<size_t>(x) * static_cast<size_t>(nChannels) + static_cast<size_t>(first);
                for (int32_t c = 0; c < nb; ++c)
                    differ += p[o + static_cast<size_t>(c)] != q[o + static_cast<size_t>(c)];
                total += nb;
            }
        }
        return 4 * differ >= total;
    };
    // Nearest line before the reference whose middle pixel differs.
    int32_t lo = 0;
    for (int32_t i = nHeight - 2; i >= 0; --i)
        if (!pixelMatches(line(i), nWidth / 2)) {
            lo = i;
            break;
        }
    // Bisection: first index u from which all lines up to the reference are uniform.
    int32_t a = lo, b = nHeight - 1;
    while (a < b) {
        const int32_t m = a + (b - a) / 2;
        bool all = true;
        for (int32_t i = m; i < nHeight - 1 && all; ++i) all = uniform(line(i));
        if (all)
            b = m;
        else
            a = m + 1;
    }
    const int32_t u = a;
    int32_t n = u - 1;
    int32_t refSum = 0;
    for (int32_t c = 0; c < nb; ++c) refSum += rv[c];
    const bool lightRun = refSum >= 200 * nb;
    if (u >= 1 && u < nHeight - 1 && n > nMinLines && (lightRun || EndsOnALevelEdge(u) || RunIsScanned(u)) &&
        RunCarriesOn(u)) {
        QXLOG(QXLOG_L4, "The run of %d lines carries on beside the first line after it: no padding.\n", nHeight - u);
        n = nHeight;
    }
    // u = nHeight - 1: no line but the reference itself matched, so there is
    // no run of identical lines to take off (it cut two lines of every page).
    if (u < 1 || n == 0 || u >= nHeight - 1 || n <= nMinLines) n = nHeight;
    QXLOG(QXLOG_L5, "Out: ScanHeight=%d\n", n);
    *pnScanHeight = IsTop ? nHeight - n : n;
    return finish(1);
}
