/*
 * PCRPatchCode.cpp - the patch-code reader.
 *
 * A patch code is four bars printed on a separator sheet. The reader samples
 * a handful of vertical columns across the page at 200 samples per inch,
 * codes each column as alternating dark and light runs, and matches the runs
 * against the two bar families: the library's own ten types (bars on a fixed
 * 3/16-inch pitch) and the six Kodak types (0.2- or 0.08-inch bars with
 * 0.08-inch gaps). Columns vote in groups of four; a type is accepted after
 * two consecutive valid detections or its fourth in all.
 *
 * The lifecycle hooks take no effect: the reader keeps nothing across pages.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "background/background.h"
#include "core/Public.h"
#include "core/QXResult.h"
#include "recognition/PCRPatchCodeLib.h"
#include "recognition/RCGLib.h"

// Turns a page image into a patch-code type and then into a status value. pcrPatchCodeReader
// checks the caller's 64-bit arguments and hands them to QXPCRPatchCodeReader, which picks the
// columns, fills one shared run list per column and counts the types decoded from it. In that list
// a positive number is a dark run, a negative one a light run, both in samples, and zeros follow
// the last run; both matchers depend on this form. The library's own family is tried first and the
// Kodak family when it yields nothing. Zero or negative results stop the scan and travel up to
// pcrMapResult.
static constexpr const char kLogSource[] = "PCRPatchCode";

namespace {

constexpr int32_t kLogEntry = QXLOG_L2;
constexpr int32_t kLogCore = QXLOG_L4;
constexpr int32_t kLogDetail = QXLOG_L5;

// Serves as both the sample limit and the run-list length of a column: 920 samples at 200 per inch
// cover 4.6 inches of page height.
constexpr int32_t kRunListLength = 920;

}  // namespace

void pcrInitHook() {}
void pcrTerminateHook() {}
void pcrEnterHook() {}
void pcrResetHook() {}

// Returns 0 for a type that is not in the table. The reader uses this as its validity test, so a
// decoded pattern without a nonzero status never gets a vote.
int64_t pcrStatusOfType(int32_t type) {
    for (const PcrTypeEntry &e : kPcrTypes)
        if (e.type == type) return e.status;
    return 0;
}

// Inverse of pcrStatusOfType over the same table; the first matching entry wins and an unknown
// status gives 0.
int32_t pcrTypeOfStatus(int64_t status) {
    for (const PcrTypeEntry &e : kPcrTypes)
        if (e.status == status) return e.type;
    return 0;
}

// Samples column x down the page and replaces the samples in pnList by signed run lengths. Returns
// 1 on success, 601 when a gray or color column shows no edge, and a negative code for bad input.
// The caller must zero pnList first, because the coding step covers all nListLen entries,
// including those no sample was written to.
int32_t pcrGetLineProjectData(int32_t x, int32_t *pnList, int32_t nListLen, int32_t nLead, const uint8_t *pSrc,
                              int32_t nBitsPerChannel, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth,
                              int32_t nHeight, int32_t nStride, int32_t nYRes, int32_t nSampleRes, int32_t nEdgeStep,
                              int32_t nThreshold) {
    if (x < 0 || x >= nWidth || pnList == nullptr || pSrc == nullptr || nWidth < 1 || nHeight < 1 || nStride < 1 ||
        nYRes < 1 || nSampleRes < 1 || nListLen < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -2;
    }
    // Sample k lies on line (k * sigma + 512) / 1024, sigma in 1/1024 line.
    const int64_t sigma = std::max<int64_t>(1, static_cast<int64_t>(nYRes) * 1024 / nSampleRes);
    auto line = [&](int64_t k) { return (k * sigma + 512) / 1024; };
    // T is the number of samples the page height yields: 3300 lines with sigma 1536 give 2200.
    const int64_t T = static_cast<int64_t>(nHeight) * 1024 / sigma;
    const int64_t d = std::max(1, nYRes / nSampleRes);
    auto row = [&](int64_t y) { return pSrc + static_cast<size_t>(y) * static_cast<size_t>(nStride); };
    int32_t written = 0;
    if (nBitsPerChannel == 1 && nChannels == 1) {
        // Bilevel columns are sampled from the top line without an edge search, so nLead,
        // nEdgeStep and nThreshold play no part here. A set bit counts as light, and the bit
        // tested is the lowest of the byte that holds x.
        const int64_t count = line(nListLen) < nHeight ? nListLen : std::min<int64_t>(T, nListLen);
        for (int64_t k = 0; k < count && line(k) < nHeight; ++k)
            pnList[written++] = (row(line(k))[x >> 3] & 1) ? -1 : 1;
    } else if (nBitsPerChannel == 8 && (nChannels == 1 || ((nChannels == 3 || nChannels == 4) && nChannelSeq <= 5 &&
                                                           nChannelSeq >= 0))) {
        int r = 0, g = 1, b = 2;
        if (nChannelSeq == 3 || nChannelSeq == 4) r = 2, b = 0;
        if (nChannelSeq == 5) r = 1, g = 2, b = 3;
        auto value = [&](int64_t y) -> int32_t {
            const uint8_t *p = row(y) + static_cast<size_t>(x) * static_cast<size_t>(nChannels);
            // The weights add up to 32, so the result stays within 0 to 255 and can be compared
            // with the same threshold as a gray sample.
            return nChannels == 1 ? p[0] : (9 * p[r] + 19 * p[g] + 4 * p[b]) / 32;
        };
        if (T < 2) return 601;
        // The edge search compares each sample with the farther of the line
        // d below it and the next sample's line, so that no step between two
        // sample lines goes unseen; it never reads past the last line.
        int64_t e = -1;
        for (int64_t k = 0; k < T - 1; ++k) {
            const int64_t y = line(k);
            const int64_t far = std::max(y + d, line(k + 1));
            if (y >= nHeight || far >= nHeight) break;
            if (std::abs(value(far) - value(y)) >= nEdgeStep) {
                e = k;
                break;
            }
        }
        if (e < 0) return 601;
        // Backs up by nLead samples so that the list normally opens with the light area above the
        // first bar, which both matchers require. With the reader's 120 this is 0.6 inch; an edge
        // close to the top starts at sample 0 instead.
        const int64_t start = std::max<int64_t>(0, e - nLead);
        const int64_t end = line(start + nListLen) < nHeight ? start + nListLen : T;
        for (int64_t k = start; k < end && k - start < nListLen && line(k) < nHeight; ++k)
            pnList[written++] = value(line(k)) < nThreshold ? 1 : -1;
    } else {
        QXLOG(QXLOG_L1, "Error!! Unsupported color model. Depth=%d, ChannelNum=%d, ColorSeq=%d\n", nBitsPerChannel,
              nChannels, nChannelSeq);
        return -4;
    }
    // Run-length coding in place over the whole list.
    int32_t out = 0;
    // Samples 1, 1, 1, -1, -1 become 3, -2. Working in place is possible because out never passes
    // i. Untouched entries are 0, and a run of zeros codes as 0 whatever its length.
    for (int32_t i = 0; i < nListLen;) {
        int32_t j = i + 1;
        while (j < nListLen && pnList[j] == pnList[i]) ++j;
        pnList[out++] = pnList[i] * (j - i);
        i = j;
    }
    // Clears the old samples behind the runs; left in place they would read as runs of length 1.
    for (int32_t i = out; i < nListLen; ++i) pnList[i] = 0;
    QXLOG(kLogDetail, "MSGOut: %d\n", 1);
    return 1;
}

namespace {

// Bar and gap of one pair: the larger member and the smaller, and whether
// the bar is the larger one.
struct Pair {
    int32_t larger, smaller;
    bool barWide;
};
// Equal bar and gap count as a narrow bar. A bar of 25 with a gap of 13 gives {25, 13, true}.
Pair PairOf(int32_t bar, int32_t gap) {
    const bool wide = gap < bar;
    return {wide ? bar : gap, wide ? gap : bar, wide};
}

}  // namespace

// Looks for a light run, four bars with three gaps between them, and a closing light run. Each bar
// and its gap fill three units, split 2:1 or 1:2, and a wide bar sets a bit, the first bar being
// bit 3. Runs 25, -13, 12, -25, 25, -13, 12 give 0x0A. L and H bound the first pair's smaller
// member, P the pitch deviation and W the width deviation. The first match wins; *pnType is 0 if
// there is none, and also for four narrow bars.
int32_t pcrCheckPatchCode(int32_t *pnType, const int32_t *pnList, int32_t nListLen, int32_t nSampleRes, int32_t L,
                          int32_t H, int32_t P, int32_t W) {
    if (pnList == nullptr || nListLen <= 0 || nSampleRes <= 0) {
        QXLOG(QXLOG_L1, "Too few data.\n");
        if (pnType) *pnType = 0;
        return 2;
    }
    if (pnType == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -10;
    }
    const int32_t *r = pnList;
    int32_t type = 0;
    for (int32_t k = 0; k < nListLen - 9; ++k) {
        if (r[k + 1] == 0) break;
        // Needs a light run of at least L samples. It also fixes the phase: since signs alternate,
        // r[k + 1] is then a bar and the odd offsets after it are bars too.
        if (r[k] > -L) continue;
        const Pair p1 = PairOf(r[k + 1], -r[k + 2]);
        if (p1.smaller < L || p1.smaller > H || p1.larger < 2 * L || std::abs(p1.larger - 2 * p1.smaller) > W) continue;
        // One unit is a third of the first bar plus gap, rounded: 25 and 13 give (38 + 2) / 3 =
        // 13. The later bars are measured against this, so a slightly scaled print still matches.
        const int32_t u = (r[k + 1] - r[k + 2] + 2) / 3;
        const Pair p2 = PairOf(r[k + 3], -r[k + 4]), p3 = PairOf(r[k + 5], -r[k + 6]);
        auto fits = [&](const Pair &p) { return std::abs(p.smaller - u) <= W && std::abs(p.larger - 2 * u) <= W; };
        if (!fits(p2) || !fits(p3)) continue;
        const int32_t s1 = r[k + 1] - r[k + 2], s2 = r[k + 3] - r[k + 4], s3 = r[k + 5] - r[k + 6];
        const int32_t a = (s1 + s2 + s3 + 1) / 3;
        // The three bar-plus-gap lengths must lie within P of their mean, which enforces an even
        // pitch even where W alone would let single widths drift.
        if (std::abs(s1 - a) > P || std::abs(s2 - a) > P || std::abs(s3 - a) > P) continue;
        // The closing light run also proves that the list holds the whole pattern, because entries
        // after the last run are 0 and fail this test.
        if (r[k + 8] > -L) continue;
        const int32_t bar4 = r[k + 7];
        // The last bar has no gap of its own to be compared with, so its width is judged by
        // whether it is nearer to one unit or to two.
        const int32_t d1 = std::abs(bar4 - u), d2 = std::abs(bar4 - 2 * u);
        int32_t bit0;
        if (d1 < d2) {
            if (d1 > W) continue;
            bit0 = 0;
        } else {
            if (d2 > W) continue;
            bit0 = 1;
        }
        type = (p1.barWide ? 8 : 0) | (p2.barWide ? 4 : 0) | (p3.barWide ? 2 : 0) | bit0;
        break;
    }
    *pnType = type;
    QXLOG(kLogDetail, "Patch Code Type: 0x%02X\n", static_cast<unsigned>(type));
    return 1;
}

// Matches absolute widths instead of ratios. Lower limits are inclusive and upper ones exclusive.
// With 40-sample wide bars and 16-sample narrow bars and gaps, the runs 40, -16, 40, -16, 16, -16,
// 16 total 160 and give 0x1C. Bit 0x10 keeps these types apart from the other family, which uses
// the low four bits.
int32_t pcrCheckKodakPatchCode(int32_t *pnType, const int32_t *pnList, int32_t nListLen, int32_t nPatternLen,
                               int32_t nWideMin, int32_t nWideMax, int32_t nNarrowMin, int32_t nNarrowMax,
                               int32_t nGapMin, int32_t nGapMax, int32_t nTolerance, int32_t nWideStep) {
    if (pnList == nullptr || nListLen <= 0 || nPatternLen <= 0) {
        QXLOG(QXLOG_L1, "Too few data.\n");
        if (pnType) *pnType = 0;
        return 2;
    }
    if (pnType == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -10;
    }
    const int32_t *r = pnList;
    int32_t type = 0;
    for (int32_t k = 0; k < nListLen - 9; ++k) {
        if (r[k] > -nGapMin) continue;
        if (r[k + 1] == 0) break;
        int32_t bits = 0, wide = 0, narrow = 0, length = 0;
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const int32_t bar = r[k + 1 + 2 * i], gap = -r[k + 2 + 2 * i];
            // The bar is classed by its excess over the gap that follows, so growth or loss of ink
            // is seen in both. 40 - 16 = 24 reaches the reader's step of 20, while 16 - 16 = 0
            // does not. The absolute limits are applied afterwards.
            if (bar - gap >= nWideStep) {
                ok = bar >= nWideMin && bar < nWideMax;
                bits |= 8 >> i;
                ++wide;
            } else {
                ok = bar >= nNarrowMin && bar < nNarrowMax;
                ++narrow;
            }
            ok = ok && gap >= nGapMin && gap < nGapMax;
            length += bar + gap;
        }
        if (!ok || wide < 1 || wide > 2 || narrow < 1 || narrow > 2) continue;
        const int32_t bar4 = r[k + 7];
        // A valid pattern has exactly two wide bars. If the first three hold one, the fourth must
        // be wide; if they hold two, it must be narrow. That leaves six combinations.
        if (wide < narrow) {
            if (bar4 < nWideMin || bar4 >= nWideMax) continue;
            bits |= 1;
        } else if (bar4 < nNarrowMin || bar4 >= nNarrowMax) {
            continue;
        }
        if (r[k + 8] > -nGapMin) continue;
        length += bar4;
        if (std::abs(length - nPatternLen) > nTolerance) continue;
        type = bits | 0x10;
        break;
    }
    *pnType = type;
    QXLOG(kLogDetail, "Patch Code Type: 0x%02X\n", static_cast<unsigned>(type));
    return 1;
}

// Gives the number of columns as a multiple of four, which the reader's groups rely on. Width 1700
// at 200 per inch has margin 120 and step 80, so q is 18 and N rounds up to 20; 80 * 20 + 120
// reaches past the width, so N drops to 16.
int32_t pcrColumnCount(int32_t width, int32_t xres, int32_t *pMargin, int32_t *pStep) {
    const int32_t M = static_cast<int32_t>(std::floor(0.6 * xres + 0.5));
    const int32_t S = std::max(1, static_cast<int32_t>(std::floor(0.4 * xres + 0.5)));
    const int32_t q = (width - 2 * M) / S;
    int32_t N = q < 0 ? 0 : (q + 3) / 4 * 4;
    if (static_cast<int64_t>(S) * N + M >= width) N -= 4;
    *pMargin = M;
    *pStep = S;
    return std::max(N, 0);
}

// Takes the middle of the step, moved down to a multiple of 8, which is a byte boundary in bilevel
// data. Column 0 with margin 120 and step 80 is x = 160.
int32_t pcrColumnX(int32_t k, int32_t margin, int32_t step) { return (margin + k * step + step / 2) & ~7; }

// Returns 1 after a completed scan, even if *pnType is 0, and 2 when the page is under an inch in
// either direction or has no room for columns. On zero or negative results *pnType is left as the
// caller set it.
int32_t QXPCRPatchCodeReader(int32_t *pnType, const uint8_t *pSrc, int32_t nBitsPerChannel, int32_t nChannels,
                             int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nXRes,
                             int32_t nYRes) {
    QXLOG(kLogCore, "In\n");
    if (pnType == nullptr || pSrc == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -10;
    }
    if ((nBitsPerChannel != 1 && nBitsPerChannel != 8) || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
        nChannelSeq < 0 || nChannelSeq > 5 || nXRes < 50 || nYRes < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support!!\n");
        return -4;
    }
    if (nWidth <= 0 || nHeight <= 0 || nStride <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters!!\n");
        return -2;
    }
    auto noType = [&]() {
        *pnType = 0;
        QXLOG(kLogCore, "Patch Code Type: 0x%02X\n", 0u);
        QXLOG(kLogCore, "MSGOut: %d\n", 2);
        return 2;
    };
    if (nWidth < nXRes || nHeight < nYRes) return noType();
    int32_t margin = 0, step = 0;
    const int32_t N = pcrColumnCount(nWidth, nXRes, &margin, &step);
    if (N <= 0) return noType();

    int32_t threshold = 80;
    if (nBitsPerChannel != 1) {
        int32_t found = 0, thr = 80;
        const int32_t r = QXBGPAutoThreshold(pSrc, nBitsPerChannel, nChannels, nChannelSeq, nWidth, nHeight, nStride,
                                             nXRes, nYRes, 0, 0, &found, &thr);
        if (r <= 0) return r;
        if (found && thr >= 0) {
            thr = std::min(thr, 255);
            // An automatic threshold outside 65 to 136 is ignored and 80 stays in force.
            if (thr >= 65 && thr <= 136) {
                threshold = thr;
                QXLOG(kLogDetail, "Set background threshold of QXPCRPatchCodeReader, BGThreshold=%d.\n", threshold);
            }
        }
    }
    int32_t *list = static_cast<int32_t *>(AllocateMemoryInternal(nullptr, kRunListLength * sizeof(int32_t), 0));
    if (list == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated failed. AllocatedSize=%u\n", 3680u);
        return -9;
    }
    int32_t counters[32] = {};
    int32_t lastType = 0, consecutive = 0, accepted = 0, lastResult = 1;
    bool stop = false;
    for (int32_t i = 0; i < N; i += 4) {
        // After a decision or an error the remaining groups pass without work, so control still
        // reaches the single release of the list below.
        if (accepted || stop) continue;
        int32_t valid = 0;
        for (int32_t j = 0; j < 4 && !accepted && !stop; ++j) {
            memset(list, 0, kRunListLength * sizeof(int32_t));
            int32_t type = 0;
            int32_t r = pcrGetLineProjectData(pcrColumnX(i + j, margin, step), list, kRunListLength, 120, pSrc,
                                              nBitsPerChannel, nChannels, nChannelSeq, nWidth, nHeight, nStride,
                                              nYRes, 200, 24, threshold);
            if (r <= 0) {
                lastResult = r;
                stop = true;
                continue;
            }
            // A column without an edge (601) is skipped here and therefore does not trigger the
            // early exit from the group further down.
            if (r != 1) continue;
            r = pcrCheckPatchCode(&type, list, kRunListLength, 200, 10, 15, 6, 12);
            if (r <= 0) {
                lastResult = r;
                stop = true;
                continue;
            }
            // The Kodak matcher runs only if the first one left the type 0, and it writes type
            // afresh.
            if ((type & 0x0F) == 0) {
                r = pcrCheckKodakPatchCode(&type, list, kRunListLength, 160, 32, 48, 13, 20, 10, 19, 13, 20);
                if (r <= 0) {
                    lastResult = r;
                    stop = true;
                    continue;
                }
            }
            if (r != 1) continue;
            if (pcrStatusOfType(type) != 0) {
                ++valid;
                ++counters[type & 31];
                // Columns that decode to nothing do not reset the streak, so A, nothing, A accepts
                // A. Alternating types never build a streak, and there the total decides: A, B, A,
                // B, A, B, A accepts A at its fourth vote.
                if (type == lastType) {
                    ++consecutive;
                    if (counters[type & 31] >= 4 || consecutive > 1) accepted = type;
                } else {
                    lastType = type;
                    consecutive = 1;
                    if (counters[type & 31] >= 4) accepted = type;
                }
            } else if (j == 1 && valid == 0) {
                break;
            }
        }
    }
    FreeMemoryInternal(list);
    if (lastResult != 1) return lastResult;
    *pnType = accepted;
    QXLOG(kLogCore, "Patch Code Type: 0x%02X\n", static_cast<unsigned>(accepted));
    QXLOG(kLogCore, "MSGOut: %d\n", 1);
    return 1;
}

int32_t pcrMapResult(int32_t r, int32_t type, int64_t &status) {
    // Comes first because status is handed over by reference; on success the table's value must
    // replace whatever is left there.
    const int32_t msg = qxMapModuleResult(r, status);
    // A success names the type found (0 when none or not in the table).
    if (r > 0 && r != 2) status = pcrStatusOfType(type);
    return msg;
}

// Returns the message code and stores the detail in *pStatus, which is written on every path
// except when the pointer itself is null.
int32_t pcrPatchCodeReader(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                           int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                           int64_t *pStatus) {
    QXLOG(kLogEntry, "In\n");
    QXLOG(kLogEntry, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(kLogEntry, "In: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
    QXLOG(kLogEntry, "In: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
    QXLOG(kLogEntry, "In: lWidth=%d\n", static_cast<int>(lWidth));
    QXLOG(kLogEntry, "In: lHeight=%d\n", static_cast<int>(lHeight));
    QXLOG(kLogEntry, "In: lBytesPerLine=%d\n", static_cast<int>(lBytesPerLine));
    QXLOG(kLogEntry, "In: lXResolution=%d\n", static_cast<int>(lXResolution));
    QXLOG(kLogEntry, "In: lYResolution=%d\n", static_cast<int>(lYResolution));
    QXLOG(kLogEntry, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    if (pStatus == nullptr) return ERR_BADVALUE;
    int64_t status = 0;
    int32_t msg = 0;
    if (pSrc == nullptr) {
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
    } else if (lBitsPerPixel != 1 && lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
    } else if (lWidth <= 0 || lHeight <= 0 || lWidth > INT32_MAX || lHeight > INT32_MAX || lBytesPerLine > INT32_MAX ||
               lBytesPerLine < (lBitsPerPixel * lWidth + 7) / 8) {
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
    } else if (static_cast<uint64_t>(lChannelSeq) > 5) {
        msg = ERR_NOTSUPPORT, status = QS_MODEUNSUPPORTED;
    } else {
        // A missing resolution is taken as 200. Values from 1 to 49 pass here, but the reader
        // rejects them with -4.
        const int64_t xres = lXResolution < 1 ? 200 : std::min<int64_t>(lXResolution, INT32_MAX);
        const int64_t yres = lYResolution < 1 ? 200 : std::min<int64_t>(lYResolution, INT32_MAX);
        const int32_t bpc = lBitsPerPixel == 1 ? 1 : 8;
        const int32_t channels = lBitsPerPixel == 1 ? 1 : static_cast<int32_t>(lBitsPerPixel / 8);
        int32_t type = 0;
        const int32_t r = QXPCRPatchCodeReader(&type, pSrc, bpc, channels, static_cast<int32_t>(lChannelSeq),
                                               static_cast<int32_t>(lWidth), static_cast<int32_t>(lHeight),
                                               static_cast<int32_t>(lBytesPerLine), static_cast<int32_t>(xres),
                                               static_cast<int32_t>(yres));
        msg = pcrMapResult(r, type, status);
    }
    *pStatus = status;
    QXLOG(kLogEntry, "Out: *pStatus=%d\n", static_cast<int>(status));
    QXLOG(kLogEntry, "MSGOut: %d\n", msg);
    return msg;
}
