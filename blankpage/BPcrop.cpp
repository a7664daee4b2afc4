/*
 * BPcrop.cpp - content bounds of a page inside a dark scanner backing.
 *
 * crop samples step1 evenly spaced lines and columns, takes the mean
 * brightness of each and records the first and last sample that is not dark
 * (37 or more) in the module bounds istr, iend, jstr, jend. Bounds that no
 * sample moves keep their values; a search that collapses to one line (or
 * one column) is widened to the whole page. crop2D is the same search on
 * row pointers of a gray page, comparing sums instead of means.
 */
#include "blankpage/BPLib.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "BPcrop";

BPBounds bpBounds = {0, 0, 0, 0};

namespace {

constexpr int64_t kDark = 37;

constexpr const char kPrefix[] = "   ";

#define BPLOG(level, fmt, ...) WriteDebugLog((level), "", kPrefix, "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

// First and last k below `count` with v[k] >= kDark, as k x step; unchanged
// when none qualifies.
void Bounds(const int64_t *v, uint64_t count, uint64_t step, int64_t &first, int64_t &last) {
    for (uint64_t k = 0; k < count; ++k)
        if (v[k] >= kDark) {
            first = static_cast<int64_t>(k * step);
            break;
        }
    for (uint64_t k = count; k-- > 0;)
        if (v[k] >= kDark) {
            last = static_cast<int64_t>(k * step);
            break;
        }
}

void Degenerate(uint64_t w, uint64_t h) {
    if (bpBounds.istr == bpBounds.iend) {
        bpBounds.istr = 0;
        bpBounds.iend = static_cast<int64_t>(h) - 1;
    } else if (bpBounds.jstr == bpBounds.jend) {
        bpBounds.jstr = 0;
        bpBounds.jend = static_cast<int64_t>(w) - 1;
    }
}

// Line and column values of a page whose pixel (y, x) is read by `at`
// (the sum of its bytes) and whose lines hold `lineBytes` values.
template <typename At>
void Sample(uint64_t w, uint64_t h, uint64_t step1, int64_t *L, int64_t *C, uint64_t lineDiv, uint64_t colDiv,
            bool sums, uint64_t start, At at) {
    const uint64_t s = h / step1;
    for (uint64_t k = 0; k < step1; ++k) {
        int64_t sum = 0;
        for (uint64_t x = 0; x < w; ++x) sum += at(k * s, x);
        L[k] = sums ? sum : sum / static_cast<int64_t>(lineDiv);
        if ((k + 1) * s >= h) break;
    }
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    Bounds(L, step1, s, bpBounds.istr, bpBounds.iend);
    BPLOG(9, "Upper Index istr=%d\n", static_cast<int>(bpBounds.istr));
    BPLOG(9, "Bottom Index iend=%d\n", static_cast<int>(bpBounds.iend));
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    const uint64_t c = w / step1;
    for (uint64_t k = 0; k < step1; ++k) {
        int64_t sum = 0;
        for (uint64_t y = 0; y < h; ++y) sum += at(y, k * c);
        C[k] = sums ? sum : sum / static_cast<int64_t>(colDiv);
        if ((k + 1) * c >= w) break;
    }
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    Bounds(C, step1, c, bpBounds.jstr, bpBounds.jend);
    BPLOG(9, "Left Index jstr=%d\n", static_cast<int>(bpBounds.jstr));
    BPLOG(9, "Right Index jend=%d\n", static_cast<int>(bpBounds.jend));
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
}

template <typename Page>
int CropOn(const char *func, uint64_t w, uint64_t h, int16_t mode, uint64_t step1, bool sums, Page at) {
    const uint64_t start = bpNowMs();
    if (step1 < 1) return 1;
    QXBlock lines(qxMulSize(static_cast<size_t>(step1) + 1, sizeof(int64_t)));
    if (!lines.ok()) {
        WriteDebugLog(3, "", kPrefix, "<-[%s:%d] %s out(OutofMemory)\n", kLogSource, __LINE__, func);
        return 2;
    }
    QXBlock cols(qxMulSize(static_cast<size_t>(step1) + 1, sizeof(int64_t)));
    if (!cols.ok()) {
        WriteDebugLog(2, "", kPrefix, "<-[%s:%d] %s out(OutofMemory)\n", kLogSource, __LINE__, func);
        return 2;
    }
    if (w >= 1 && h >= 1) {
        if (mode == 8)
            Sample(w, h, step1, lines.get<int64_t>(), cols.get<int64_t>(), w, h, sums, start,
                   [&](uint64_t y, uint64_t x) { return at(y, x, 1); });
        else if (mode == 24 && !sums)
            Sample(w, h, step1, lines.get<int64_t>(), cols.get<int64_t>(), 3 * w, h, false, start,
                   [&](uint64_t y, uint64_t x) { return at(y, x, 3); });
        Degenerate(w, h);
    }
    BPLOG(9, "istr=%d,iend=%d,jstr=%d,jend=%d\n", static_cast<int>(bpBounds.istr), static_cast<int>(bpBounds.iend),
          static_cast<int>(bpBounds.jstr), static_cast<int>(bpBounds.jend));
    WriteDebugLog(2, "", kPrefix, "<-[%s:%d] %s out\n", kLogSource, __LINE__, func);
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    return 1;
}

}  // namespace

int crop(const uint8_t *input, uint64_t w, uint64_t h, int resolution, int16_t mode, uint64_t step1) {
    if (input == nullptr) return 1;
    const uint64_t bpp = mode == 24 ? 3 : 1;
    WriteDebugLog(3, "", kPrefix, "->[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    BPLOG(6, "input[128]=%d\n%20sw=%ld\n%20sh=%ld\n%16s    resolution=%d\n%20smode=%d\n%20sstep1=%d\n",
          w * h * bpp > 128 ? input[128] : 0, kPrefix, static_cast<long>(w), kPrefix, static_cast<long>(h), kPrefix,
          resolution, kPrefix, mode, kPrefix, static_cast<int>(step1));
    return CropOn(__func__, w, h, mode, step1, false, [&](uint64_t y, uint64_t x, uint64_t n) {
        const uint8_t *p = input + (y * w + x) * bpp;
        int64_t v = 0;
        for (uint64_t c = 0; c < n; ++c) v += p[c];
        return v;
    });
}

int crop2D(const uint8_t *const *input, uint64_t w, uint64_t h, int resolution, int16_t mode, uint64_t step1) {
    if (input == nullptr) return 1;
    WriteDebugLog(3, "", kPrefix, "->[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    BPLOG(6, "input[0][128]=%d\n%22sw=%ld\n%22sh=%ld\n%18s    resolution=%d\n%22smode=%d\n%22sstep1=%d\n",
          h > 0 && w > 128 ? input[0][128] : 0, kPrefix, static_cast<long>(w), kPrefix, static_cast<long>(h), kPrefix,
          resolution, kPrefix, mode, kPrefix, static_cast<int>(step1));
    if (mode != 8) {
        if (w >= 1 && h >= 1) Degenerate(w, h);
        return 1;
    }
    return CropOn(__func__, w, h, mode, step1, true,
                  [&](uint64_t y, uint64_t x, uint64_t) { return static_cast<int64_t>(input[y][x]); });
}
