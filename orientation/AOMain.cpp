/*
 * AOMain.cpp - entry points of the orientation engine and the region
 * recogniser. DetectAngle grays the page (or an area of it) at 300 dpi or
 * less, thresholds it, tells whether its text lines run across or down,
 * collects the character-sized components and lets the recogniser vote on
 * the upright and the upside-down reading; an undecided page gives -128.
 */
#include <cstring>
#include <mutex>
#include <utility>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/orientation.h"

static constexpr const char kLogSource[] = "AOMain";

namespace {

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;
constexpr int32_t kMaxCandidates = 1000;

// One run at a time: the sets' scratch and the working buffers are shared.
std::mutex RunLock;

// Otsu's threshold of a 256-bin histogram.
int32_t Otsu(const int64_t *hist) {
    int64_t total = 0;
    double sum = 0;
    for (int32_t i = 0; i < 256; ++i) {
        total += hist[i];
        sum += static_cast<double>(i) * static_cast<double>(hist[i]);
    }
    double sumB = 0, best = -1;
    int64_t wB = 0;
    int32_t t = 128;
    for (int32_t i = 0; i < 256; ++i) {
        wB += hist[i];
        if (wB == 0) continue;
        const int64_t wF = total - wB;
        if (wF == 0) break;
        sumB += static_cast<double>(i) * static_cast<double>(hist[i]);
        const double mB = sumB / static_cast<double>(wB), mF = (sum - sumB) / static_cast<double>(wF);
        const double between = static_cast<double>(wB) * static_cast<double>(wF) * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            t = i;
        }
    }
    return t;
}

// Gray value of pixel x of a row at the given depth.
inline int32_t GrayAt(const uint8_t *row, int32_t x, int32_t bpp) {
    switch (bpp) {
    case 8: return row[x];
    case 24: {
        const uint8_t *p = row + 3 * static_cast<size_t>(x);
        return (p[0] + 2 * p[1] + p[2]) / 4;
    }
    case 32: {
        const uint8_t *p = row + 4 * static_cast<size_t>(x);
        return (p[1] + p[2]) / 2;
    }
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    }
}

// Variance of a profile.
double Variance(const int64_t *v, int32_t n) {
    if (n < 1) return 0;
    double mean = 0, sq = 0;
    for (int32_t i = 0; i < n; ++i) mean += static_cast<double>(v[i]);
    mean /= n;
    for (int32_t i = 0; i < n; ++i) sq += (static_cast<double>(v[i]) - mean) * (static_cast<double>(v[i]) - mean);
    return sq / n;
}

}  // namespace

int32_t DetectAngle(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth, int32_t *pResultHeight,
                    int32_t angleType, int32_t aoMode, int32_t areaLeft, int32_t areaTop, int32_t areaRight,
                    int32_t areaBottom) {
    if (pAngle == nullptr) return ERR_BADVALUE;
    *pAngle = -128;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return ERR_BADVALUE;
    if (pSrc == nullptr || width < 1 || height < 1) return ERR_BADVALUE;
    if (static_cast<int64_t>(bytesPerLine) < (int64_t{width} * bitsPerPixel + 7) / 8) return ERR_BADVALUE;
    QXLOG(1, "angleType %d mode %d\n", angleType, aoMode & ~0x40);
    if (pResultWidth) *pResultWidth = width;
    if (pResultHeight) *pResultHeight = height;
    int32_t l = 0, t = 0, r = width - 1, b = height - 1;
    if (areaLeft != 0 || areaTop != 0 || areaRight != 0 || areaBottom != 0) {
        l = areaLeft < 0 ? 0 : areaLeft;
        t = areaTop < 0 ? 0 : areaTop;
        r = areaRight >= width ? width - 1 : areaRight;
        b = areaBottom >= height ? height - 1 : areaBottom;
        if (l > r || t > b) return ERR_NODATA;
    }
    std::lock_guard<std::mutex> hold(RunLock);
    const AOContourTemplate *templates = AOTemplateCache(0);
    if (templates == nullptr) {
        QXLOG(1, "Allocate memory failed.\n");
        return ERR_LOWMEMORY;
    }
    AOClearSetScratch();
    const int32_t threshold = (aoMode & 1) ? 10000000 : 60;

    // Gray of the area at 300 dpi or less, mean of f x f pixels.
    const int32_t res = xRes > 0 ? xRes : 300;
    const int32_t f = (res + 299) / 300;
    const int32_t dpi = res / f;
    const int32_t w = (r - l + 1) / f, h = (b - t + 1) / f;
    if (w < 1 || h < 1) return ERR_NODATA;
    QXBlock grayBlock(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h)));
    uint8_t *gray = grayBlock.get();
    if (gray == nullptr) return ERR_LOWMEMORY;
    int64_t hist[256] = {};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t sum = 0;
            for (int32_t j = 0; j < f; ++j) {
                const uint8_t *row = pSrc + static_cast<size_t>(t + y * f + j) * static_cast<size_t>(bytesPerLine);
                for (int32_t i = 0; i < f; ++i) sum += GrayAt(row, l + x * f + i, bitsPerPixel);
            }
            const uint8_t g = static_cast<uint8_t>(sum / (f * f));
            gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = g;
            ++hist[g];
        }
    // Ink: below Otsu's threshold; a page of mostly 1-bit zeros has its ink in the ones.
    int32_t cut = Otsu(hist);
    bool darkInk = true;
    if (bitsPerPixel == 1) {
        cut = 127;
        darkInk = hist[0] * 2 <= static_cast<int64_t>(w) * h;
    }
    QXBlock inkBlock(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h)));
    uint8_t *ink = inkBlock.get();
    if (ink == nullptr) return ERR_LOWMEMORY;
    QXBlock rowsBlock(qxMulSize(static_cast<size_t>(w) + static_cast<size_t>(h), sizeof(int64_t)));
    if (rowsBlock.get() == nullptr) return ERR_LOWMEMORY;
    int64_t *rowInk = reinterpret_cast<int64_t *>(rowsBlock.get()), *colInk = rowInk + h;
    int64_t inkCount = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t g = gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            const bool isInk = darkInk ? g <= cut : g > cut;
            ink[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = isInk ? 1 : 0;
            if (isInk) ++rowInk[y], ++colInk[x], ++inkCount;
        }
    if (inkCount == 0 || (bitsPerPixel != 1 && hist[cut] == static_cast<int64_t>(w) * h)) return ERR_NODATA;
    // Text lines run across the rows (0) or down the columns (90).
    const double across = Variance(rowInk, h) / (double(w) * w), down = Variance(colInk, w) / (double(h) * h);
    const int32_t theta = across >= down ? 0 : 90;

    const uint64_t key = KT_OWN_KEY();
    KTScope scope(kSlot, key);
    uint8_t *bits = nullptr;
    uint32_t bpl = 0;
    if (KTPackValueToBits(kSlot, &bits, &bpl, ink, w, h, 1, 1, key) != KT_SUCCESS) return ERR_LOWMEMORY;
    KTRegion *outer = nullptr, *holes = nullptr;
    int32_t nOuter = 0, nHoles = 0, largest = 0, holeLargest = 0;
    KTRegionsBuild(bits, static_cast<int32_t>(bpl), h, &outer, &nOuter, &largest, &holes, &nHoles, &holeLargest);
    struct Regions {
        KTRegion *o, *hl;
        int32_t no, nh;
        ~Regions() {
            KTRegionsFree(o, no);
            KTRegionsFree(hl, nh);
        }
    } regions{outer, holes, nOuter, nHoles};

    // Character-sized components, their outlines clockwise on the page.
    const int32_t minSize = dpi * 4 / 100 > 1 ? dpi * 4 / 100 : 2, maxSize = dpi / 2;
    auto *comps = static_cast<AOComponent *>(KTAlloc(kSlot, nullptr, kMaxCandidates * int64_t{sizeof(AOComponent)},
                                                     KT_ZERO, key));
    auto *cands = static_cast<AOCharCandidate *>(
        KTAlloc(kSlot, nullptr, kMaxCandidates * int64_t{sizeof(AOCharCandidate)}, KT_ZERO, key));
    auto *buffers = static_cast<int32_t *>(
        KTAlloc(kSlot, nullptr, (2 * int64_t{AO_TRACE_CAPACITY} + 2 * AO_MAX_CANDIDATE_POINTS) * 4, KT_ZERO, key));
    if (comps == nullptr || cands == nullptr || buffers == nullptr) return ERR_LOWMEMORY;
    int32_t nCands = 0;
    for (int32_t i = 0; i < nOuter && nCands < kMaxCandidates; ++i) {
        const KTRegion &g = outer[i];
        const int32_t gw = g.iRight - g.iLeft + 1, gh = g.iBottom - g.iTop + 1;
        const int32_t big = gw > gh ? gw : gh;
        if (big < minSize || big > maxSize || g.iPointNumber < 3 || g.iPointNumber > AO_MAX_CANDIDATE_POINTS)
            continue;
        auto *pts = static_cast<QXPoint *>(KTAlloc(kSlot, nullptr, int64_t{g.iPointNumber} * 8, 0, key));
        if (pts == nullptr) return ERR_LOWMEMORY;
        int64_t area2 = 0;
        for (int32_t k = 0; k < g.iPointNumber; ++k) {
            pts[k] = QXPoint{g.piX[k], g.piY[k]};
            const int32_t k1 = (k + 1) % g.iPointNumber;
            area2 += int64_t{g.piX[k]} * g.piY[k1] - int64_t{g.piX[k1]} * g.piY[k];
        }
        if (area2 < 0)
            for (int32_t a = 0, z = g.iPointNumber - 1; a < z; ++a, --z) std::swap(pts[a], pts[z]);
        int32_t inner = 0;
        for (int32_t k = 0; k < nHoles; ++k)
            if (holes[k].iLeft >= g.iLeft && holes[k].iRight <= g.iRight && holes[k].iTop >= g.iTop &&
                holes[k].iBottom <= g.iBottom)
                ++inner;
        comps[nCands] = AOComponent{pts, g.iPointNumber};
        cands[nCands] = AOCharCandidate{&comps[nCands], 0, inner, {g.iLeft, g.iTop, g.iRight, g.iBottom}};
        ++nCands;
    }
    if (nCands == 0) return ERR_NODATA;
    int32_t votes[360] = {};
    int32_t found = -1;
    int32_t *traceX = buffers, *traceY = buffers + AO_TRACE_CAPACITY;
    int32_t *turnX = traceY + AO_TRACE_CAPACITY, *turnY = turnX + AO_MAX_CANDIDATE_POINTS;
    const int32_t nAngle = (360 - theta) % 360;
    if (AORecognizeRegion(nAngle, cands, nCands, nullptr, 0, threshold, traceX, traceY, turnX, turnY, templates,
                          votes, &found) == 1) {
        const int32_t quarter = ((found + 45) / 90) % 4;
        *pAngle = quarter * 11520;
        const bool swap = quarter % 2 == 1;
        if (pResultWidth) *pResultWidth = swap ? height : width;
        if (pResultHeight) *pResultHeight = swap ? width : height;
    }
    return 0;
}

int32_t AONoOp() { return 0; }

namespace {

int32_t PeakOf(const int32_t *votes) {
    int32_t best = 0;
    for (int32_t i = 1; i < 360; ++i)
        if (votes[i] > votes[best]) best = i;
    return best;
}

}  // namespace

int32_t AORecognizeRegion(int32_t nAngle, const AOCharCandidate *pCandidates, int32_t nCandidates,
                          const KTContour *pComponents, int32_t nComponents, int32_t nThreshold, int32_t *pnTraceX,
                          int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY, const AOContourTemplate *pTemplates,
                          int32_t *pnVotes, int32_t *pAngle) {
    if (pnVotes == nullptr || pAngle == nullptr) return 0;
    const bool known = nAngle >= 0 && nAngle < 360;
    if (known && nCandidates >= 1 && pCandidates != nullptr && pTemplates != nullptr) {
        const int32_t up = (360 - nAngle) % 360, down = (up + 180) % 360;
        const int32_t r = AORecognizeContourPositions(nAngle, up, down, (up + 270) % 360, (up + 90) % 360,
                                                      pCandidates, nCandidates, nThreshold, pnTraceX, pnTraceY,
                                                      pnTurnX, pnTurnY, pTemplates, pnVotes);
        if (r == 0) {
            const int32_t peak = PeakOf(pnVotes);
            for (int32_t a : {up, down})
                if (pnVotes[a] > nThreshold && peak == a) {
                    *pAngle = a;
                    return 1;
                }
        }
    }
    if (pComponents != nullptr && nComponents > 0)
        AORecognizeSets(pComponents, nComponents, known ? static_cast<double>(nAngle) : -1.0, pnVotes, nThreshold);
    const int32_t best = PeakOf(pnVotes);
    if (pnVotes[best] > nThreshold) {
        *pAngle = best;
        return 1;
    }
    return 0;
}

int32_t AORotateImage32(uint8_t *pSrc, uint8_t **ppDst, int32_t width, int32_t height, int32_t bytesPerLine,
                        int32_t *pOutBytesPerLine, int32_t *pOutWidth, int32_t *pOutHeight, int32_t angle) {
    if (pSrc == nullptr || ppDst == nullptr || pOutBytesPerLine == nullptr || pOutWidth == nullptr ||
        pOutHeight == nullptr || width < 1 || height < 1 || int64_t{bytesPerLine} < int64_t{width} * 4)
        return ERR_BADVALUE;
    if (angle != 0 && angle != 11520 && angle != 23040 && angle != 34560) return ERR_BADVALUE;
    const bool quarter = angle == 11520 || angle == 34560;
    const int32_t ow = quarter ? height : width, oh = quarter ? width : height;
    const auto outBytes = qxMulSize(static_cast<size_t>(ow) * 4, static_cast<size_t>(oh));
    if (!outBytes || *outBytes > QX_MAX_BLOCK || int64_t{ow} * 4 > INT32_MAX) return ERR_BADVALUE;
    // The turned pixels go to a scratch block first: the source may be the output.
    QXBlock temp(*outBytes);
    if (temp.get() == nullptr) return QS_LOWMEMORY;
    uint8_t *t = temp.get();
    const size_t ostride = static_cast<size_t>(ow) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = pSrc + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        for (int32_t x = 0; x < width; ++x) {
            int32_t dx = x, dy = y;
            if (angle == 23040) dx = width - 1 - x, dy = height - 1 - y;
            else if (angle == 11520) dx = y, dy = width - 1 - x;   // the right column becomes the top row
            else if (angle == 34560) dx = height - 1 - y, dy = x;
            memcpy(t + static_cast<size_t>(dy) * ostride + static_cast<size_t>(dx) * 4, row + static_cast<size_t>(x) * 4,
                   4);
        }
    }
    if (*ppDst == pSrc) {
        const auto srcBytes = qxMulSize(static_cast<size_t>(bytesPerLine), static_cast<size_t>(height));
        if (!srcBytes || *srcBytes < *outBytes) return QS_ILLEGALDATA;
    } else {
        auto *block = static_cast<uint8_t *>(AllocateMemory(*ppDst, *outBytes, 0x40));
        if (block == nullptr) return QS_LOWMEMORY;
        *ppDst = block;
    }
    memcpy(*ppDst, t, *outBytes);
    *pOutBytesPerLine = static_cast<int32_t>(ostride);
    *pOutWidth = ow;
    *pOutHeight = oh;
    return 0;
}
