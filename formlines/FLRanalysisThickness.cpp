/*
 * FLRanalysisThickness.cpp - the thickness of the bands of an object: where
 * the object stands against the page's edges, the projection of each band
 * line's runs across the band, the classification of those lines by their
 * thickness, and per segment the line fits of its two edges and its mean
 * and middle thickness.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formlines/FLRLib.h"

/* ---- Band thickness projection ------------------------------------------------------- */

namespace {

// The first and last shift of a shift buffer (0 for an empty buffer).
void EndShifts(const KTVector &v, int32_t &first, int32_t &last) {
    first = last = 0;
    if (v.cpBuf == nullptr || v.iDataNumber <= 0) return;
    first = v.as<int32_t>()[0];
    last = v.as<int32_t>()[v.iDataNumber - 1];
}

}  // namespace

// Picks one bit of each pair per page edge: the lower bit when the object stays inside the page at
// both the first and the last shift, the higher one when either end leaves it. With iTop 5 and end
// shifts 0 and 8, 5 - 8 is below 0, so 0x02 is set and not 0x01.
int32_t FLRPositionFlags(const KTImage *image, flr_s_Object *o) {
    if (image == nullptr || o == nullptr) return KT_SUCCESS;
    int32_t c0, c1, r0, r1;
    EndShifts(o->sColumnShift, c0, c1);
    EndShifts(o->sRowShift, r0, r1);
    int32_t f = 0;
    f |= (int64_t{o->iTop} - c0 >= 0 && int64_t{o->iTop} - c1 >= 0) ? 0x01 : 0x02;
    f |= (int64_t{c0} + o->iBottom < image->height && int64_t{c1} + o->iBottom < image->height) ? 0x04 : 0x08;
    f |= (int64_t{o->iLeft} - r0 >= 0 && int64_t{o->iLeft} - r1 >= 0) ? 0x10 : 0x20;
    f |= (int64_t{r0} + o->iRight < image->width && int64_t{r1} + o->iRight < image->width) ? 0x40 : 0x80;
    o->iPositionFlags = f;
    return KT_SUCCESS;
}

// Measures the ink across a band, line by line: columns for direction 1, rows for direction 2.
// Band positions count from the object's top or left edge, and each line's own shift turns them
// into page coordinates. FLRClassifyLines and the segment functions below read the resulting
// arrays, so this must run first.
int32_t FLRBandProjection(const KTImage *image, flr_s_Object *o, FLRBandWorkspace *ws, const flr_s_Params *params,
                          int32_t bandStart, int32_t bandEnd, int32_t value, int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (image == nullptr || image->data == nullptr || o == nullptr || ws == nullptr || params == nullptr)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    const bool hor = direction == 1;
    const int32_t count = hor ? o->iWidth : o->iHeight;
    const int32_t origin = hor ? o->iTop : o->iLeft;
    const int32_t lineOrigin = hor ? o->iLeft : o->iTop;
    const int64_t D = hor ? int64_t{image->height} - 1 : int64_t{image->width} - 1;
    const KTVector &shiftRec = hor ? o->sColumnShift : o->sRowShift;
    // iLineCount is also the distance from the starts to the ends inside pLineRuns: the end of
    // line k is at iLineCount + k. Changing it without a new projection breaks that lookup.
    ws->iLineCount = count > 0 ? count : 0;
    const int32_t n = ws->iLineCount;
    // The blocks only grow. iCapacity is raised only after both allocations succeed, so after a
    // failure on the second block the next call with as many lines asks again.
    if (ws->iCapacity < n || (n > 0 && (ws->pLineFlags == nullptr || ws->pLineRuns == nullptr))) {
        auto *flags = static_cast<uint8_t *>(KTAllocPlusHalf(FLR_SLOT, ws->pLineFlags, n, 0, ws->scopeKey));
        if (flags == nullptr) return KT_LOWMEMORY;
        ws->pLineFlags = flags;
        auto *runs = static_cast<int32_t *>(KTAllocPlusHalf(FLR_SLOT, ws->pLineRuns, int64_t{n} * 12, 0, ws->scopeKey));
        if (runs == nullptr) return KT_LOWMEMORY;
        ws->pLineRuns = runs;
        ws->iCapacity = n;
    }
    if (n > 0) {
        memset(ws->pLineFlags, 0, static_cast<size_t>(n));
        memset(ws->pLineRuns, 0, static_cast<size_t>(n) * 12);
    }
    for (uint16_t &h : ws->wThicknessHist) h = 0;
    int32_t *starts = ws->pLineRuns, *ends = ws->pLineRuns + n;
    const auto ink = static_cast<uint8_t>(value);
    auto pixelAt = [&](int32_t k, int64_t c) {
        const int64_t x = hor ? int64_t{lineOrigin} + k : c, y = hor ? c : int64_t{lineOrigin} + k;
        return image->data[y * image->bytesPerLine + x];
    };
    for (int32_t k = 0; k < n; ++k) {
        const int64_t lineCoord = int64_t{lineOrigin} + k;
        const int64_t shift = (shiftRec.cpBuf && k < shiftRec.iDataNumber) ? shiftRec.as<int32_t>()[k] : 0;
        auto coord = [&](int64_t p) { return int64_t{origin} + p - shift; };
        int64_t pStart = bandStart, pEnd = bandEnd;
        // Clipping moves the band's end onto the page edge. With origin 3, shift 10 and band start
        // 2 the coordinate is -5; position 7 replaces it and maps to 0.
        if (coord(pStart) < 0) pStart = shift - origin;
        if (coord(pEnd) > D) pEnd = D - origin + shift;
        // A line without ink is stored as start -1 and end -2, so that end - start + 1 gives
        // thickness 0 without a special case.
        starts[k] = -1;
        const bool lineInside = lineCoord >= 0 && lineCoord < (hor ? image->width : image->height);
        if (pStart > pEnd || !lineInside) {
            ends[k] = -2;
            ++ws->wThicknessHist[0];
            continue;
        }
        int64_t cnt = 0, start = -1;
        int64_t p = pStart;
        while (p <= pEnd) {
            if (pixelAt(k, coord(p)) != ink) {
                ++p;
                continue;
            }
            ++cnt;
            if (start < 0) {
                const int64_t c = coord(p);
                start = c;
                // The run is followed back past the band's edge by at most 80 pixels. Further
                // inside the band this stops at once, because the pixel before was already seen as
                // not ink.
                while (start - 1 >= 0 && start - 1 >= (c - 1) - 79 && pixelAt(k, start - 1) == ink) {
                    --start;
                    ++cnt;
                }
            } else {
                ws->pLineFlags[k] |= FLR_LINE_MULTIRUN;
            }
            if (cnt >= 80) break;
            ++p;
            while (p <= pEnd && pixelAt(k, coord(p)) == ink) {
                ++cnt;
                ++p;
            }
            if (p <= pEnd) {
                ++p;   // the pixel that ended the run
                continue;
            }
            // The run reached the band's last position: follow it beyond.
            const int64_t next = coord(pEnd) + 1;
            if (next < D && pixelAt(k, next) == ink) {
                ++cnt;
                // The walk beyond the band ends where the count reaches 80 or the page stops. If
                // cnt is 30 here, at most 50 more pixels are looked at.
                int64_t L = 80 - cnt;
                if (D - (next + 1) + 1 < L) L = D - (next + 1) + 1;
                for (int64_t i = 0; i < L && pixelAt(k, next + 1 + i) == ink; ++i) ++cnt;
            }
            break;
        }
        if (cnt == 0) {
            ends[k] = -2;
            ++ws->wThicknessHist[0];
        } else if (cnt <= 79) {
            starts[k] = static_cast<int32_t>(start);
            // The stored end is start plus the total ink, not the last ink pixel. Runs at 100-102
            // and 106-107 give cnt 5, start 100 and end 104, so readers get thickness 5.
            ends[k] = static_cast<int32_t>(start + cnt - 1);
            ++ws->wThicknessHist[cnt];
        } else {
            starts[k] = static_cast<int32_t>(start);
            // A count that reaches iLineWidthUnit is stored as thickness 79, whatever its size.
            // Bin 79 of the histogram thus means 79 or more.
            ends[k] = static_cast<int32_t>(cnt >= params->iLineWidthUnit ? start + 78 : start + cnt - 1);
            ++ws->wThicknessHist[79];
        }
    }
    for (int i = 0; i < FLR_RUN_HIST; ++i)
        o->wRunLengthHist[i] = static_cast<uint16_t>(o->wRunLengthHist[i] + ws->wThicknessHist[i]);
    return KT_SUCCESS;
}

// Gives each projected line one class bit from its stored thickness. The direction must be that of
// the last projection, and a second run without a new projection could leave two class bits on a
// line, because bits are only added.
int32_t FLRClassifyLines(const flr_s_Object *o, FLRBandWorkspace *ws, const flr_s_Params *params,
                         int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (o == nullptr || ws == nullptr || params == nullptr) return KT_PARAERROR;
    const int32_t firstLine = direction == 1 ? o->iLeft : o->iTop, lastLine = direction == 1 ? o->iRight : o->iBottom;
    if (lastLine < firstLine || ws->pLineFlags == nullptr || ws->pLineRuns == nullptr) return KT_SUCCESS;
    int64_t lines = int64_t{lastLine} - firstLine + 1;
    if (lines > ws->iLineCount) lines = ws->iLineCount;
    const int32_t n = ws->iLineCount;
    const int32_t *starts = ws->pLineRuns, *ends = ws->pLineRuns + n;
    const bool second = params->iMinWidth2 != -1 && params->iMaxWidth2 != -1;
    // lo and hi let the two ranges come in either order. With ranges 2-4 and 8-10, thickness 1 is
    // thin, 6 lies between, 12 is thick and 80 very thick. The ranges themselves are tried first,
    // main before second, so an overlap goes to the main class.
    const int32_t lo = std::min(params->iMinWidth1, params->iMinWidth2), hi = std::max(params->iMinWidth1, params->iMinWidth2);
    for (int64_t k = 0; k < lines; ++k) {
        const int64_t t = int64_t{ends[k]} - starts[k] + 1;
        uint8_t cls;
        if (!second) {
            if (t < params->iMinWidth1)
                cls = t == 0 ? FLR_LINE_NOINK : FLR_LINE_THIN;
            else if (t > params->iMaxWidth1)
                cls = t == 0 ? FLR_LINE_NOINK : t < 80 ? FLR_LINE_THICK : FLR_LINE_VERYTHICK;
            else
                cls = FLR_LINE_MAIN;
        } else if (t >= params->iMinWidth1 && t <= params->iMaxWidth1) {
            cls = FLR_LINE_MAIN;
        } else if (t >= params->iMinWidth2 && t <= params->iMaxWidth2) {
            cls = FLR_LINE_SECOND;
        } else if (t == 0) {
            cls = FLR_LINE_NOINK;
        } else if (t < lo) {
            cls = FLR_LINE_THIN;
        } else if (t < hi) {
            cls = FLR_LINE_BETWEEN;
        } else if (t < 80) {
            cls = FLR_LINE_THICK;
        } else {
            cls = FLR_LINE_VERYTHICK;
        }
        ws->pLineFlags[k] |= cls;
    }
    return KT_SUCCESS;
}

/* ---- Segment edge fits and thickness means ---------------------------------------------- */

namespace {

struct EdgeFit {
    int32_t angle;
    int32_t score;
};

// Fits the points (j, edge of line j) of the given segment lines that take
// part (class 4, 8, 16 or 32); edge 0 = run starts, 1 = run ends. A line
// whose run is thicker than the segment's low thickness by more than a
// pixel is where a stroke crosses or touches the band: its edge lies on the
// stroke, not on the line, and it is left out while at least half the
// points remain.
EdgeFit FitLines(const FLRBandWorkspace *ws, const FLRSegment *seg, const int32_t *lines, int32_t count,
                 int32_t edge) {
    QXPoint pts[24], all[24];
    int32_t n = 0, m = 0;
    const int32_t base = seg->iFirstLine - ws->iFirstLine;
    for (int32_t i = 0; i < count && m < 24; ++i) {
        const int32_t idx = base + lines[i];
        if (idx < 0 || idx >= ws->iLineCount) continue;
        if ((ws->pLineFlags[idx] & 0x3C) == 0) continue;
        const int32_t start = ws->pLineRuns[idx], end = ws->pLineRuns[ws->iLineCount + idx];
        const QXPoint p{lines[i], edge ? end : start};
        all[m++] = p;
        // iLowThickness comes from FLRSegmentThicknessStats; while it is 0 or less, no point is
        // left out. With a low thickness of 4 a run of 5 stays and a run of 6 is dropped.
        if (seg->iLowThickness <= 0 || int64_t{end} - start + 1 <= int64_t{seg->iLowThickness} + 1) pts[n++] = p;
    }
    // Of 10 points, 5 kept are enough for the filtered fit; with 4 the fit goes back to all 10.
    if (2 * n < m) {
        std::copy(all, all + m, pts);
        n = m;
    }
    double a = 0, b = 0, c = 0;
    int64_t quality = 0;
    KTLineFit(pts, n, &a, &b, &c, 2, &quality);
    double deg = 0;
    KTSlopeAngle(a, b, &deg);
    return EdgeFit{static_cast<int32_t>(1000 * deg), static_cast<int32_t>(quality)};
}

// Fits a sample of the segment's lines, leaving out two at each end. Under 28 lines the rest go
// into one fit; longer segments get up to four fits of 24 lines, offset against one another, and
// with three or four of them the best score wins.
EdgeFit FitEdge(const FLRBandWorkspace *ws, const FLRSegment *seg, int32_t edge) {
    const int32_t n = seg->iLineCount;
    int32_t lines[24];
    const int32_t s = (n - 4) / 24;
    if (s <= 0) {
        int32_t k = 0;
        for (int32_t j = 2; j <= n - 3 && k < 24; ++j) lines[k++] = j;
        return FitLines(ws, seg, lines, k, edge);
    }
    const int32_t m = s < 4 ? s : 4;
    const int32_t d = s < 4 ? 1 : (n - 4) / 96;
    const int32_t Q = (n - 4) / s - 1;
    struct SubFit {
        // score must stay the first member and 8 bytes wide, because FLRCompareFirstDesc2 reads
        // the first 8 bytes of each record as its key.
        int64_t score, index;
    } subs[4];
    EdgeFit fits[4];
    for (int32_t i = 0; i < m; ++i) {
        int32_t k = 0;
        for (int32_t t = 0; t < 24; ++t) {
            const int64_t p = (11 + int64_t{t} * Q) / 23 * s + 2 + int64_t{i} * d;
            if (p >= 0 && p < n) lines[k++] = static_cast<int32_t>(p);
        }
        fits[i] = FitLines(ws, seg, lines, k, edge);
        subs[i] = {fits[i].score, i};
    }
    if (m == 1) return fits[0];
    if (m == 2) return fits[1];
    // Highest score first; equal scores keep their order (the first sub-fit wins).
    for (int32_t i = 1; i < m; ++i)
        for (int32_t j = i; j > 0 && FLRCompareFirstDesc2(&subs[j - 1], &subs[j]) > 0; --j) std::swap(subs[j - 1], subs[j]);
    return fits[subs[0].index];
}

}  // namespace

int32_t FLRSegmentEdgeFit(const FLRBandWorkspace *ws, FLRSegment *segment) {
    if (ws == nullptr || segment == nullptr) return KT_SUCCESS;
    // Eight lines are the least accepted: less two at each end they leave four points to fit.
    if (segment->iLineCount < 8 || ws->pLineFlags == nullptr || ws->pLineRuns == nullptr) {
        segment->iStartEdgeAngle = segment->iEndEdgeAngle = FLR_ANGLE_NONE;
        segment->iStartEdgeScore = segment->iEndEdgeScore = 0;
        return KT_SUCCESS;
    }
    const EdgeFit start = FitEdge(ws, segment, 0);
    const EdgeFit end = FitEdge(ws, segment, 1);
    segment->iStartEdgeAngle = start.angle;
    segment->iStartEdgeScore = start.score;
    segment->iEndEdgeAngle = end.angle;
    segment->iEndEdgeScore = end.score;
    return KT_SUCCESS;
}

// Reads its figures from a histogram of the segment's run thicknesses. FitLines filters by
// iLowThickness, so this has to run before FLRSegmentEdgeFit for the filter to work.
int32_t FLRSegmentThicknessStats(const FLRBandWorkspace *ws, FLRSegment *segment) {
    if (ws == nullptr || segment == nullptr || ws->pLineRuns == nullptr) return KT_SUCCESS;
    const int32_t n = segment->iLineCount;
    // Lines at the ends are left out when the segment can spare them: 9 lines lose 2 on each side
    // and leave 5, 5 lose 1 and leave 3, 4 lose none.
    const int32_t t = n >= 9 ? 2 : n >= 5 ? 1 : 0;
    const int32_t N = n - 2 * t;
    if (N <= 0) return KT_SUCCESS;
    int64_t h[FLR_RUN_HIST] = {};
    const int32_t base = segment->iFirstLine - ws->iFirstLine;
    for (int32_t j = t; j < n - t; ++j) {
        const int32_t idx = base + j;
        // A line outside the workspace counts as thickness 0, so the histogram still sums to N.
        int64_t len = 0;
        if (idx >= 0 && idx < ws->iLineCount)
            len = int64_t{ws->pLineRuns[ws->iLineCount + idx]} - ws->pLineRuns[idx] + 1;
        if (len < 0) len = 0;
        ++h[len >= 79 ? 79 : len];
    }
    const int64_t q = (N + 2) / 4;
    int64_t C = 0, S = 0, Cb = 0, Sb = 0;
    int32_t k = 0;
    auto add = [&]() {
        C += h[k];
        S += k * h[k];
    };
    for (;;) {
        add();
        if (C > q || k == FLR_RUN_HIST - 1) break;
        ++k;
    }
    // The thinnest bins are taken whole until they hold more than q lines, and their mean is cut
    // down to an integer. Eight counted thicknesses 3, 3, 4, 4, 4, 5, 5, 9 give q = 2; bins 3 and
    // 4 hold 5 lines with sum 18, so the result is 3.
    segment->iLowThickness = C > 0 ? static_cast<int32_t>(S / C) : 0;
    for (;;) {
        const int64_t c0 = C, s0 = S;
        add();
        if (C > N - q) {
            Cb = c0;
            Sb = s0;
            break;
        }
        if (k == FLR_RUN_HIST - 1) {
            Cb = c0;
            Sb = s0;
            break;
        }
        ++k;
    }
    add();
    while (C < N && k < FLR_RUN_HIST - 1) {
        ++k;
        add();
    }
    const int64_t T = C - Cb;
    segment->iMidThickness = T > 0 ? static_cast<int32_t>((S - Sb + T / 2) / T) : 0;
    segment->iMeanThickness = C > 0 ? static_cast<int32_t>((S + C / 2) / C) : 0;
    return KT_SUCCESS;
}
