/*
 * PGInitial.cpp - histogram analysis of the photo-gray enhancement: Initial
 * (bottom-band preparation, histogram, level estimates, smoothing), FindMax
 * (the two peaks of an edited histogram), ScaleSum (dark and total masses),
 * MarkOnIt (slopes, peaks and valleys and the decisive one of them) and
 * FinalColor (a buffer through the tone table).
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/Public.h"

// Derives a 256-bin histogram from a gray page and reads from it where its darks and whites sit.
// Initial fills and smooths the bins and sets an identity tone table; the other analysis functions
// only read such a histogram, so they can run again after its bins change. All of them split dark
// from highlight levels at the same model-dependent threshold. State travels only through
// arguments, and FinalColor needs the finished table.
static constexpr const char kLogSource[] = "PGInitial";

namespace {

// Highlight threshold of the analysis: 128 with the model-variant flag.
int HighlightThreshold() { return cdModelVariant() ? 128 : 173; }

}  // namespace

// table and nr need 256 entries, and input may be altered. The incoming values of levelBeg,
// levelEnd, top and topHighlight take part in the comparisons, so the caller must set them first:
// the first pass accepts a peak only above the incoming *top, for example.
void Initial(uint8_t *table, uint64_t *nr, uint8_t *input, uint64_t w, uint64_t h, uint8_t *top, uint8_t *topHighlight,
             uint8_t *levelBeg, uint8_t *levelEnd, uint8_t *oriTopHigh, uint8_t *oriTop, uint64_t *insertH,
             int32_t option) {
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    const uint64_t size = w * h;
    WriteDebugLog(6, "", "      ", "[%s:%d] _input[128]=%d\n%23sw=%ld\n%23sh=%ld\n%23soption=%d\n", kLogSource, __LINE__,
                  size > 128 ? input[128] : 0, "      ", static_cast<long>(w), "      ", static_cast<long>(h), "      ",
                  option);
    const int thr = HighlightThreshold();
    if (option == 0 && size > 0) {
        if (size >= 15) {
            // Five samples near the end of the buffer are a cheap test for a solid bottom band
            // before whole rows are compared. If they differ, *insertH keeps the caller's value.
            const uint8_t c = input[size - 15];
            if (input[size - 14] == c && input[size - 13] == c && input[size - 12] == c && input[size - 10] == c) {
                *insertH = 0;
                if (input[size - 1] == c) {
                    uint64_t rows = 0;
                    for (uint64_t r = h; r-- > 0;) {
                        const uint8_t *row = input + r * w;
                        bool same = true;
                        for (uint64_t x = 0; x < w && same; ++x) same = row[x] == c;
                        if (!same) break;
                        ++rows;
                    }
                    *insertH = rows;
                }
            }
        }
        uint64_t st = 0, sd = 0, sl = 0, sr = 0;
        uint8_t mainC = 0, markC = 0;
        CheckEdge(input, h, w, &st, &sd, &sl, &sr, &mainC, &markC);
        // Without the clamp, h - sd would wrap for an edge deeper than the page. The rows turn
        // white before counting, and since 255 is not counted they add nothing to the histogram.
        sd = std::min(sd, h);
        if (sd > 0) memset(input + (h - sd) * w, 255, sd * w);
    }
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v);
    std::fill(nr, nr + 256, 0);
    for (uint64_t i = 0; i < size; ++i) {
        const uint8_t v = input[i];
        if (v >= 1 && v <= 254) ++nr[v];
    }
    uint64_t m1 = 0, m2 = 0;
    for (int i = 0; i < 256; ++i) {
        if (nr[i] == 0) continue;
        if (i <= *levelBeg && i <= *topHighlight) *levelBeg = static_cast<uint8_t>(i);
        if (i >= *levelEnd && i >= *topHighlight) *levelEnd = static_cast<uint8_t>(i);
        // A later bin takes over once it exceeds 15/16 of the current peak, which favours lighter
        // levels. With m1 = 1600 the limit is 1500, so a bin of 1501 wins and m1 drops to 1501.
        if (nr[i] > m1 - m1 / 16 && i > *top) {
            *top = *oriTop = static_cast<uint8_t>(i);
            m1 = nr[i];
        }
        if (i > thr && nr[i] > m2) {
            *topHighlight = *oriTopHigh = static_cast<uint8_t>(i);
            m2 = nr[i];
        }
    }
    // Since m1 can drop step by step, the level found may not be the highest. This pass takes the
    // real maximum from ten levels below it up to 255; ties go to the darker level.
    if (*top >= 10) {
        int best = -1;
        for (int j = *top - 10; j < 256; ++j)
            if (nr[j] > 0 && (best < 0 || nr[j] > nr[best])) best = j;
        if (best >= 0) *top = *oriTop = static_cast<uint8_t>(best);
    }
    if (*levelBeg == 255) *levelBeg = 0;
    if (*levelEnd == 0) *levelEnd = 255;
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] LevelBeg=%d,LevelEnd=%d\n", kLogSource, __LINE__, *levelBeg,
                  *levelEnd);
    nr[0] = (nr[1] + nr[0]) / 2;
    // Smooths in place from dark to light, so nr[i - 1] is already smoothed and nr[i + 1] still
    // raw. An empty bin first takes the mean of its neighbours: 40, 0, 20 gives y = 30, then (30 +
    // 20) / 2 = 25. The bins then no longer add up to the pixel count.
    for (int i = 1; i <= 254; ++i) {
        const uint64_t y = nr[i] != 0 ? nr[i] : (nr[i - 1] + nr[i + 1]) / 2;
        nr[i] = (y + nr[i + 1]) / 2;
    }
    if (nr[255] == 0) nr[255] = nr[254] / 2;
    WriteDebugLog(QXLOG_L9, "", "      ",
                  "[%s:%d] talbe[128]=%d\n%24snr[128]=%d\n%24stop=%d\n%20s\ttop_highlight=%d\n%24sLevelBeg=%d\n%"
                  "24sLevelEnd=%d\n%24sOriTopHigh=%d\n%20s\tOriTop=%d\n%24sinsert_h=%d\n",
                  kLogSource, __LINE__, table[128], "", static_cast<int>(nr[128]), "", *top, "", *topHighlight, "",
                  *levelBeg, "", *levelEnd, "", *oriTopHigh, "", *oriTop, "", static_cast<int>(*insertH));
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
}

// Bin 255 is left out, so pure white cannot become the peak. Ties go to the darker level, and an
// output keeps its old value when no bin qualifies.
void FindMax(const uint64_t *nr, uint8_t *top, uint8_t *topHighlight) {
    static constexpr const char *kSource = "PGheader";
    const int thr = HighlightThreshold();
    uint64_t m1 = 0, m2 = 0;
    for (int i = 0; i <= 254; ++i) {
        if (nr[i] > m1) {
            *top = static_cast<uint8_t>(i);
            m1 = nr[i];
        }
        if (nr[i] > m2 && i > thr) {
            *topHighlight = static_cast<uint8_t>(i);
            m2 = nr[i];
        }
    }
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] *top=%d\n%23s*top_highlight=%d\n", kSource, __LINE__, *top, "",
                  *topHighlight);
}

void ScaleSum(const uint64_t *nr, int64_t *tmp, int64_t *tmp2) {
    static constexpr const char *kSource = "PGheader";
    const int thr = HighlightThreshold();
    uint32_t a = 0, b = 0;
    for (int j = 0; j < 256; ++j) {
        const uint32_t v = static_cast<uint32_t>(nr[j]);
        if (j <= thr) a += v;
        b += v;
    }
    *tmp = static_cast<int32_t>(a);
    *tmp2 = static_cast<int32_t>(b);
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] *tmp =%d\n%23s*tmp2 =%d\n", kSource, __LINE__,
                  static_cast<int>(*tmp), "", static_cast<int>(*tmp2));
}

// Marks each bin as slope, peak or valley, irons out short wiggles, measures the slopes beside
// what remains, then scans down from white for the first strong one. Returns its level, or 0 with
// markTop and markLow both clear. whiteMark is set but never cleared here, so the caller must
// initialise it.
uint64_t MarkOnIt(const uint64_t *nr, int32_t *markLow, int32_t *markTop, int32_t *whiteMark, uint8_t topHighlight,
                  uint8_t top) {
    static constexpr const char *kSource = "PGMarkOnIt";
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in\n", kSource, __LINE__, __func__);
    const int thr = HighlightThreshold();
    int T = top, H = topHighlight;
    {
        const int lo = std::max(T - 2, 0), hi = std::min(T + 2, 255);
        int best = T;
        for (int j = lo; j <= hi; ++j)
            if (nr[j] > nr[best]) best = j;
        T = best;
    }
    {
        const int lo = std::max(H - 2, thr + 1), hi = std::min(H + 2, 255);
        int best = H;
        for (int j = lo; j <= hi; ++j)
            if (nr[j] > nr[best]) best = j;
        H = best;
    }
    const uint64_t floor = nr[H] / 16;
    *markLow = 0;
    *markTop = 0;
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] top_highlight =%d\n%24stop =%d\n", kSource, __LINE__, H, "", T);
    std::array<int, 256> m{};
    for (int i = 0; i < 256; ++i) {
        const uint64_t next = i < 255 ? nr[i + 1] : nr[255];
        const uint64_t v = nr[i];
        // Bins below a sixteenth of the highlight peak get 0. Otherwise 1 is rising, -1 falling or
        // flat, 2 a peak and -2 a valley: in 10, 30, 20, 25 the 30 gets 2 and the 20 gets -2.
        if (v < floor) m[i] = 0;
        else if (v < next) m[i] = (i > 0 && nr[i - 1] > v) ? -2 : 1;
        else m[i] = (i > 0 && nr[i - 1] < v && next < v) ? 2 : -1;
    }
    auto set = [&](int from, int to, int val) {
        for (int k = from; k <= to; ++k) m[k] = val;
    };
    // Marks to the left were already corrected by earlier steps, so the direction matters; the
    // limits keep i - 3 and i + 3 inside the array. A dent in a falling run disappears: -1 -1 -2 2
    // -1 ends as -1 throughout.
    for (int i = 3; i <= 252; ++i) {
        const int a = m[i - 3], b = m[i - 2], c = m[i - 1], d = m[i + 1], e = m[i + 2], f = m[i + 3];
        if (m[i] == 2) {
            if (c == 1 && d == -1) continue;
            if (c == 1 && e == 1) {
                set(i, i + 1, 1);
                continue;
            }
        } else if (m[i] == -2) {
            if (c == 1 && e == 1) {
                set(i, i + 1, 1);
                continue;
            }
            if (c == -1 && b == 1) continue;
        }
        if (d == -1 && b == -1) {
            set(i - 1, i, -1);
        } else if (b == 1) {
            if (e == 1) set(i - 1, i + 1, 1);
            else if (f == 1) set(i - 1, i + 2, 1);
            else if (e == -1 && a == -1) set(i - 2, i + 1, -1);
        } else if (b == -1) {
            if (e == -1) set(i - 1, i + 1, -1);
            else if (f == -1) set(i - 1, i + 2, -1);
            else if (e == 1 && a == 1) set(i - 2, i + 1, 1);
        } else {
            if (e == 1 && a == 1) set(i - 2, i + 1, 1);
            else if (e == -1 && a == -1) set(i - 2, i + 1, -1);
        }
    }
    std::array<uint64_t, 256> up{}, down{};
    int tops = 0;
    for (int i = 0; i < 256; ++i) {
        if (m[i] == 2) {
            ++tops;
            // Peaks darker than T keep an up length of 0, and for lighter ones the count ends at
            // T.
            if (i >= T) {
                uint64_t n = 0;
                for (int j = i - 1; j >= 0; --j) {
                    if (!(m[j] == 1 || nr[j] < nr[i])) break;
                    ++n;
                    if (i > T && j == T) break;
                }
                up[i] = n;
            }
            uint64_t n = 0;
            for (int j = i + 1; j <= 255 && (m[j] == -1 || nr[j] > nr[i]); ++j) ++n;
            down[i] = n;
        } else if (m[i] == -2) {
            uint64_t n = 0;
            for (int j = i - 1; j >= 0 && (m[j] == -1 || nr[j] > nr[i]); --j) ++n;
            down[i] = n;
            n = 0;
            for (int j = i + 1; j <= 255 && (m[j] == 1 || nr[j] < nr[i]); ++j) ++n;
            up[i] = n;
        }
    }
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] CountUp=%d,CountDown=%d,CountTops=%d\n", kSource, __LINE__,
                  static_cast<int>(up[255]), static_cast<int>(down[255]), tops);
    // With two distinct peaks only the upper half between the highlight peak and white is
    // searched: H = 200 gives S = 226, leaving levels 227 to 255.
    const int S = T == H ? H : (H + 255) / 2 - 1;
    uint64_t point = 0;
    for (int j = 255; j > S; --j) {
        // A peak needs 20 levels of slope in total, a valley only 8. From 252 up the three-level
        // minimum per side is waived, as hardly any room is left towards white.
        if (m[j] == 2 && up[j] + down[j] >= 20 && ((up[j] >= 3 && down[j] >= 3) || j >= 252)) {
            *markTop = 1;
            *markLow = 0;
            point = static_cast<uint64_t>(j);
            break;
        }
        if (m[j] == -2 && up[j] + down[j] >= 8 && up[j] >= 3 && down[j] >= 3) {
            *markLow = 1;
            *markTop = 0;
            point = static_cast<uint64_t>(j);
            break;
        }
    }
    if (*markTop == 0 && *markLow == 0 && tops == 2) *whiteMark = 1;
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] nr[128]=%d\n%25sMarkLow=%d\n%25sMarkTop=%d\n%25sWhiteMark=%d\n",
                  kSource, __LINE__, static_cast<int>(nr[128]), "", *markLow, "", *markTop, "", *whiteMark);
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kSource, __LINE__, __func__);
    return point;
}

// Each pixel is read before the same position is written, so output may be the input buffer. copy,
// newSize and option only reach the log.
void FinalColor(uint8_t *output, const uint8_t *input, const uint8_t *copy, const uint8_t *table, int64_t size,
                int64_t newSize, int32_t option) {
    static constexpr const char *kSource = "PGheader";
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] %s copy=%p, new_size=%ld, option=%d\n", kSource, __LINE__, __func__,
                  static_cast<const void *>(copy), static_cast<long>(newSize), option);
    for (int64_t i = 0; i < size; ++i) output[i] = table[input[i]];
}
