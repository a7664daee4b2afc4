/*
 * CDCScanArea.cpp - the run of identical lines some scanners deliver above
 * or below the area they really scanned. cdcDetectScanAreaVertical finds it
 * from the middle pixel of the outermost line (its reference) and returns
 * the line range that remains.
 */
#include <algorithm>
#include <cstdlib>

#include "core/Public.h"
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
    // u = nHeight - 1: no line but the reference itself matched, so there is
    // no run of identical lines to take off (it cut two lines of every page).
    if (u < 1 || n == 0 || u >= nHeight - 1 || n <= nMinLines) n = nHeight;
    QXLOG(QXLOG_L5, "Out: ScanHeight=%d\n", n);
    *pnScanHeight = IsTop ? nHeight - n : n;
    return finish(1);
}
