/*
 * FLRanalysisSegmentRecord.cpp - the record of one segment of a traced
 * band: a maximal run of lines of one thickness class is added to the
 * band's segment pool with its thickness means and edge fits, and tested
 * for straight edges, regular thickness and, in the last pass, contact
 * with lines marked before. The segment tracer decides on these records.
 */
#include <cstdlib>
#include <utility>

#include "formlines/FLRLib.h"

// FLRAddSegment takes the next free record from a chain of blocks, fills in its line range and
// class, and sets flags on it from the three tests defined before it. The tests read the band's
// runs as two parallel arrays, the start and the end of the run on each line, counted from the
// segment's first line. They answer 1 or 0 and change nothing. The runs must therefore be traced
// before a segment is added, and the contact test also needs the earlier marks to be in the image.
int32_t FLRHasStraightEdges(int32_t resolution, const int32_t *starts, const int32_t *ends, int32_t n) {
    if (starts == nullptr || ends == nullptr) return 0;
    const int32_t r = resolution & 0xFFFF;
    // Segments under 2 mm are never called straight: at 300 dpi 600 / 25.4 gives 23, so 22 lines
    // fail here.
    if (n < static_cast<int32_t>(2 * r / 25.4)) return 0;
    // Two lines at each end are left out of the fit; below 28 lines the step is 0 and the inner
    // lines are used one by one.
    const int32_t step = (n - 4) / 24;
    auto quality = [&](const int32_t *edge, const int32_t *idx, int32_t count) {
        QXPoint pts[24];
        int32_t k = 0;
        for (int32_t i = 0; i < count && k < 24; ++i)
            if (idx[i] >= 0 && idx[i] < n) pts[k++] = QXPoint{idx[i], edge[idx[i]]};
        double a = 0, b = 0, c = 0;
        int64_t q = 0;
        KTLineFit(pts, k, &a, &b, &c, 2, &q);
        return q;
    };
    int32_t idx[24];
    for (const int32_t *edge : {starts, ends}) {
        if (step < 1) {
            if (n < 5) return 0;
            int32_t k = 0;
            for (int32_t i = 2; i <= n - 3 && k < 24; ++i) idx[k++] = i;
            if (quality(edge, idx, k) < 80) return 0;
            continue;
        }
        const int32_t subsets = step < 4 ? step : 4;
        int64_t total = 0;
        for (int32_t j = 0; j < subsets; ++j) {
            // Up to step 3 the subsets interleave line by line. From step 4 on, four subsets are
            // shifted by a quarter step or less: for n = 196 the step is 8 and they start at 2, 4,
            // 6 and 8, the last index being 192, still short of the two end lines.
            const int32_t start = step < 4 ? 2 + j : 2 + j * ((n - 4) / 96);
            for (int32_t k = 0; k < 24; ++k) idx[k] = start + k * step;
            const int64_t q = quality(edge, idx, 24);
            if (q < 80) return 0;
            total += q;
        }
        // One weak subset at 80 passes only if the others lift the average to 85.
        if (total < int64_t{85} * subsets) return 0;
    }
    return 1;
}

// Builds a histogram of run widths and asks how many lines lie within 4 pixels of the commonest
// one. The share needed depends on how often the width repeats from one line to the next.
int32_t FLRHasRegularThickness(int32_t, int32_t angle, const int32_t *starts, const int32_t *ends, int32_t n, int32_t) {
    if (starts == nullptr || ends == nullptr || n < 1) return 0;
    struct Bin {
        int32_t count, width;
    } bins[FLR_RUN_HIST] = {};
    int32_t largest = 0, same = 0, prev = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t w = int64_t{ends[i]} - starts[i] + 1;
        if (w < 0) w = 0;
        // Widths of 79 and more share the last bin, so very thick runs count as equal.
        const int32_t b = w >= 79 ? 79 : static_cast<int32_t>(w);
        ++bins[b].count;
        if (b > largest) largest = b;
        if (i > 0 && b == prev) ++same;
        prev = b;
    }
    // The width is stored in each bin because the sort below moves bins away from their index.
    for (int32_t i = 0; i < FLR_RUN_HIST; ++i) bins[i].width = i;
    const bool slanted = angle >= 10000 && angle <= 170000 && !(angle > 80000 && angle < 100000);
    // A slanted band needs only a quarter of its lines to repeat the previous width, others half.
    const bool steady = slanted ? 4 * same >= n : 2 * same >= n;
    // Most counts first; equal counts keep the smaller width first.
    const int32_t used = largest + 1;
    for (int32_t i = 1; i < used; ++i)
        for (int32_t j = i; j > 0 && FLRCompareFirstDesc(&bins[j - 1], &bins[j]) > 0; --j)
            std::swap(bins[j - 1], bins[j]);
    const int32_t mode = bins[0].width;
    int64_t sum = 0;
    for (int32_t i = 0; i < used; ++i)
        if (std::abs(bins[i].width - mode) <= 4) sum += bins[i].count;
    // Steady widths need 80 percent of the lines near the mode, others 90. With n = 100 in an
    // unslanted band, 50 repeats make 80 lines enough, while 49 repeats require 90.
    return steady ? (5 * sum >= int64_t{4} * n) : (10 * sum >= int64_t{9} * n);
}

// Returns 1 only when marked pixels meet the segment at both its front and its back. Each end is
// tried first on the line just beyond it, then beside the runs of the outermost iMaxWidth1 lines.
int32_t FLRTouchesLineMarks(const KTImage *image, const FLRBandWorkspace *, const flr_s_Params *params,
                            int32_t firstLine, int32_t lastLine, const int32_t *starts, const int32_t *ends, int32_t,
                            uint8_t mask, int32_t direction) {
    if (direction != 1 && direction != 2) return 0;
    if (image == nullptr || image->data == nullptr || params == nullptr || starts == nullptr || ends == nullptr)
        return 0;
    const int32_t n = lastLine - firstLine + 1;
    const int32_t w = params->iMaxWidth1;
    if (n < w || n < 1) return 0;
    const bool hor = direction == 1;
    const int32_t lineLimit = hor ? image->width : image->height, runLimit = hor ? image->height : image->width;
    auto px = [&](int32_t line, int32_t run) {
        if (line < 0 || run < 0 || line >= lineLimit || run >= runLimit) return false;
        // In direction 1 a line is an image column and its run goes down y; in direction 2 a line
        // is a row.
        const int32_t x = hor ? line : run, y = hor ? run : line;
        return (image->data[int64_t{y} * image->bytesPerLine + x] & mask) != 0;
    };
    auto neighbourLine = [&](int32_t line, int32_t s, int32_t e) {
        if (s < 0) return false;
        for (int32_t q = s; q <= e; ++q)
            if (px(line, q)) return true;
        return false;
    };
    auto besideRuns = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i) {
            // A negative start means the line has no run, so it has no side pixels to test.
            if (i < 0 || i >= n || starts[i] < 0) continue;
            if (starts[i] > 0 && px(firstLine + i, starts[i] - 1)) return true;
            if (ends[i] < runLimit - 1 && px(firstLine + i, ends[i] + 1)) return true;
        }
        return false;
    };
    bool front = firstLine > 0 && neighbourLine(firstLine - 1, starts[0], ends[0]);
    if (!front && w >= 1) front = besideRuns(0, w - 1);
    if (!front) return 0;
    bool back = lastLine < lineLimit - 1 && neighbourLine(lastLine + 1, starts[n - 1], ends[n - 1]);
    if (!back && w >= 1) back = besideRuns(n - w, n - 1);
    return back ? 1 : 0;
}

int32_t FLRAddSegment(const KTImage *image, FLRBandWorkspace *ws, const flr_s_Params *params, int32_t firstLine,
                      int32_t lastLine, uint8_t lineClass, int32_t direction) {
    if ((lineClass & 0xFC) == 0) return KT_PARAERROR;
    if (ws == nullptr || params == nullptr || image == nullptr || lastLine < firstLine) return KT_PARAERROR;
    // Keeps the whole range inside the band, since the run pointers below are offset from the
    // band's first line without another check.
    if (firstLine < ws->iFirstLine || lastLine - ws->iFirstLine >= ws->iLineCount) return KT_PARAERROR;
    if (ws->pCurrentBlock == nullptr) ws->pCurrentBlock = &ws->inlineBlock;
    FLRSegmentBlock *b = ws->pCurrentBlock;
    if (b->iUsed >= FLR_SEGMENT_BLOCK) {
        if (b->next) {
            // A block left in the chain is used again from its first record, with its links kept.
            b->next->iUsed = 0;
        } else {
            auto *nb = static_cast<FLRSegmentBlock *>(
                KTAllocPlusHalf(FLR_SLOT, nullptr, sizeof(FLRSegmentBlock), KT_ZERO, ws->scopeKey));
            if (nb == nullptr) return KT_LOWMEMORY;
            FLRSegmentBlockInit(nb->records, FLR_SEGMENT_BLOCK);
            // Joins the pools across the block border, so that a walk over pPoolPrev and pPoolNext
            // sees neighbours in both blocks.
            b->records[FLR_SEGMENT_BLOCK - 1].pPoolNext = &nb->records[0];
            nb->records[0].pPoolPrev = &b->records[FLR_SEGMENT_BLOCK - 1];
            b->next = nb;
        }
        b = ws->pCurrentBlock = b->next;
    }
    FLRSegment *s = &b->records[b->iUsed++];
    s->iUsed = 1;
    s->byKind = lineClass;
    s->iFirstLine = firstLine;
    s->iLastLine = lastLine;
    s->iLineCount = lastLine - firstLine + 1;
    s->wFlags = 0;
    const int32_t *starts = &ws->pLineRuns[firstLine - ws->iFirstLine];
    const int32_t *ends = &ws->pLineRuns[ws->iLineCount + firstLine - ws->iFirstLine];
    const int32_t kind = lineClass & 0xFC;
    // Other kinds get no statistics and neither the straight nor the regular flag.
    if (kind == 4 || kind == 8 || kind == 32) {
        FLRSegmentThicknessStats(ws, s);
        FLRSegmentEdgeFit(ws, s);
        if (FLRHasStraightEdges(image->xres, starts, ends, s->iLineCount)) s->wFlags |= FLR_SEG_STRAIGHT;
        if (FLRHasRegularThickness(image->xres, ws->iAngle, starts, ends, s->iLineCount, 1))
            s->wFlags |= FLR_SEG_REGULAR;
    }
    if (ws->wMode == 2 && FLRTouchesLineMarks(image, ws, params, firstLine, lastLine, starts, ends, s->iLineCount,
                                              FLR_LINE_KEPT | FLR_LINE_REMOVED, direction))
        s->wFlags |= FLR_SEG_TOUCHES;
    return KT_SUCCESS;
}
