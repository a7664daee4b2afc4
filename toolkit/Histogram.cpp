/*
 * Histogram.cpp - 256-bin gray histograms: smoothing, peaks (the middles of
 * their flat tops), valleys to either side, the first maximum, the occupied
 * range, and a plot dumped for inspection.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <cstring>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

// Works on caller-owned arrays of 256 counts, each routine making plain scans over the bins.
// Smoothing replaces the counts in place, reading from a copy so that new values do not feed into
// their neighbours. Peak positions serve as starting points for the valley searches, which walk
// downhill until the counts rise again. The plot joins these steps: it finds the peaks, scales by
// the tallest, then marks each peak and its two valleys.
void SmoothHistogram(int32_t *hist, int32_t passes) {
    for (int32_t p = 0; p < passes; ++p) {
        int32_t h[256];
        std::memcpy(h, hist, sizeof h);
        hist[0] = (2 * h[0] + h[1]) / 3;
        hist[255] = (2 * h[255] + h[254]) / 3;
        for (int i = 1; i < 255; ++i) hist[i] = (h[i - 1] + 2 * h[i] + h[i + 1]) >> 2;
    }
}

// A peak is recorded at the first drop after a rise. The level starts at 0, so a filled bin 0
// counts as a rise. At most 128 peaks fit in 256 bins, and highest is not written when there is
// none.
void FindHistogramPeaks(const int32_t *hist, int32_t *peaks, int32_t *count, int32_t *highest) {
    *count = 0;
    int32_t level = 0, best = -1;
    int dir = 0;   // 1 rising, -1 falling
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t v = hist[i];
        if (v > level) {
            peaks[*count] = i;
            dir = 1;
            level = v;
        } else if (v < level) {
            if (dir == 1) {
                if (highest && level > best) {
                    *highest = peaks[*count];
                    best = level;
                }
                // For counts 0, 5, 5, 5, 2 the top starts at bin 1 and the drop is at 4, giving (1
                // + 3) >> 1 = 2.
                peaks[*count] = (peaks[*count] + i - 1) >> 1;
                ++*count;
            }
            dir = -1;
            level = v;
        }
    }
    // A top that runs into the last bin has no drop to close it and is reported as 255.
    if (dir == 1) {
        peaks[*count] = 255;
        ++*count;
        if (highest && hist[255] > best) *highest = 255;
    }
}

int32_t FindValleyLeft(const int32_t *hist, int32_t start) {
    int32_t m = start, level = hist[start];
    for (int32_t k = start - 1; k >= 0; --k) {
        if (hist[k] < level) {
            m = k;
            level = hist[k];
        } else if (hist[k] > level) {
            // The floor covers bins k + 1 to m, and its middle is returned. With a floor of 4 to 6
            // and a rise at 3 this is (3 + 6 + 1) >> 1 = 5.
            return (k + m + 1) >> 1;
        }
    }
    return m;
}

int32_t FindValleyRight(const int32_t *hist, int32_t start) {
    int32_t m = start, level = hist[start];
    for (int32_t k = start + 1; k <= 255; ++k) {
        if (hist[k] < level) {
            m = k;
            level = hist[k];
        } else if (hist[k] > level) {
            return (k + m - 1) >> 1;
        }
    }
    // With no rise before bin 255, the result is the floor bin nearest the start.
    return m;
}

int32_t HistogramArgMax(const int32_t *hist) {
    int32_t best = 0, arg = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (hist[i] > best) {
            best = hist[i];
            arg = i;
        }
    return arg;
}

// An all-zero histogram leaves both outputs untouched, so callers should preset them.
void HistogramRange(const int32_t *hist, int32_t *first, int32_t *last) {
    for (int32_t i = 0; i < 256; ++i)
        if (hist[i] != 0) {
            *first = i;
            break;
        }
    for (int32_t i = 255; i >= 0; --i)
        if (hist[i] != 0) {
            *last = i;
            break;
        }
}

int32_t DebugPlotHistogram(const int32_t *hist, const char *fileName) {
    QXBlock plot(256 * 768, QXBlock::kCaller);
    if (!plot.ok()) return ERR_LOWMEMORY;
    uint8_t *img = plot.get();
    int32_t peaks[256], n = 0, top = -1;
    FindHistogramPeaks(hist, peaks, &n, &top);
    // Without a peak there is no scale: the plot stays black.
    const int64_t M = top >= 0 ? hist[top] : 0;
    if (M > 0) {
        // The tallest peak maps to 256 and fills its column; half its count maps to 128.
        auto levelOf = [&](int32_t count) { return static_cast<int32_t>(static_cast<int64_t>(count) * 256 / M); };
        auto put = [&](int32_t x, int32_t lv, uint8_t r, uint8_t g, uint8_t b) {
            // Marks near an edge reach outside the plot and are clipped here.
            if (x < 0 || x > 255 || lv < 0 || lv > 255) return;
            uint8_t *p = img + static_cast<size_t>(255 - lv) * 768 + static_cast<size_t>(x) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        };
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t lv = 0; lv < levelOf(hist[i]); ++lv) put(i, lv, 255, 255, 255);
        auto mark = [&](int32_t x, uint8_t r, uint8_t g, uint8_t b) {
            const int32_t L = levelOf(hist[x]);
            // Together with the next loop this draws a cross seven pixels each way, centred on the
            // bar's top pixel at level L - 1.
            for (int32_t lv = L - 4; lv <= L + 2; ++lv) put(x, lv, r, g, b);
            for (int32_t c = x - 3; c <= x + 3; ++c) put(c, L - 1, r, g, b);
        };
        for (int32_t k = 0; k < n; ++k) {
            mark(peaks[k], 255, 0, 0);
            mark(FindValleyLeft(hist, peaks[k]), 0, 255, 0);
            mark(FindValleyRight(hist, peaks[k]), 0, 255, 255);
        }
    }
    DebugSaveImage(0, img, 256, 256, 768, 4, 200, 200, fileName);
    return 0;
}
