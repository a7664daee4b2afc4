/*
 * FLRanalysisSegments.cpp - the segment tracer of form-line removal: one
 * measured candidate band is cut into segments (maximal runs of lines of
 * one thickness class), each recorded with its edge fits and thickness
 * means and tested for straight edges, regular thickness and contact with
 * lines found before (FLRanalysisSegmentRecord.cpp); the decision step groups similar neighbours, marks
 * form lines to remove or keep against the caller's minimum length, and the
 * tracer paints the decided segments into the working image (on a line
 * with several runs in the band, only the ink on the line's place, taken
 * from a line of the segment's low thickness where a thicker first thin
 * line holds a letter's bar along it, and kept past thin lines a pixel
 * thicker that cover it; those lines beside a stroke that holds their
 * extra pixel are cut to that place), with the run
 * of a removed line through the strokes that touch it between two of its
 * segments (a stroke that crosses it, upright or leaning, keeps its
 * pixels). Pieces too short for the straightness test may start a group
 * of their own along the band; a pen's flat stroke lying along a thinner
 * line is not decided as a line of its own, nor is a short piece whose
 * edges lean across the band (a stroke crossing the line). The reach within which neighbours join counts the line's own
 * stretches that are no segments of it: stretches already removed, and
 * strokes written over the line that cover its place, so that the pieces of
 * a rule under a word are judged as one line with the rule around them.
 * Between pieces far apart a stroke resting on the line keeps the line's
 * place under it, but not a stroke that only arrives at the line from one
 * side, rising further from it than it runs along it; there the place of a
 * skewed line is followed through the ink, stepping a pixel across where
 * the line does, from one piece's run to the other's.
 * Where a stroke covers the line's end and meets a line removed before (a
 * tick drawn over a box's corner), the covered end counts towards the
 * line's length too. In the pass over the other direction of a band object,
 * a segment that touches no line found before is still decided when it is a
 * line long on its own (a box's side whose corners the rules' stretches did
 * not reach). A stroke that crosses the line (thicker than it, its edges
 * leaning across the band) counts towards the length of the line's group
 * but is no member of it: the stroke keeps its pixels.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/QXBlock.h"
#include "formlines/FLRLib.h"

namespace {

// Lines allowed between two segments that still count as neighbours.
constexpr int32_t kSegmentGapAllowance = 0;

int32_t RunStart(const FLRBandWorkspace *ws, int32_t line) { return ws->pLineRuns[line - ws->iFirstLine]; }
int32_t RunEnd(const FLRBandWorkspace *ws, int32_t line) {
    return ws->pLineRuns[ws->iLineCount + line - ws->iFirstLine];
}

bool LineInBand(const FLRBandWorkspace *ws, int32_t line) {
    const int32_t idx = line - ws->iFirstLine;
    return idx >= 0 && idx < ws->iLineCount;
}

}  // namespace

/* ---- Decisions -------------------------------------------------------------------------- */

namespace {

// A place of the line: on line `line` its run covers st to en.
struct LineRef {
    int32_t line = -1;
    int32_t st = 0;
    int32_t en = 0;
};

struct Decider {
    const KTImage *image;
    FLRBandWorkspace *ws;
    const flr_s_Params *p;
    const flr_s_Control *c;
    int32_t direction;
    bool requested;
    int32_t value;     // the object's pixel value in the working image
    int32_t thinnest;  // the least low thickness of the band's segments

    static int32_t Spread(const FLRSegment *s) {
        return static_cast<int32_t>(std::llabs(int64_t{s->iStartEdgeAngle} - s->iEndEdgeAngle) % 360000);
    }
    static int32_t MidAngle(const FLRSegment *s) {
        return static_cast<int32_t>((int64_t{s->iStartEdgeAngle} + s->iEndEdgeAngle) / 2);
    }
    int32_t MinUser(const FLRSegment *s) const {
        return c->iMinLineLength == -1 ? -1 : FLRProjectLength(c->iMinLineLength, MidAngle(s));
    }
    int32_t MinDef(const FLRSegment *s) const { return FLRProjectLength(p->iMinLineLength, MidAngle(s)); }
    uint16_t FinalMark(const FLRSegment *s, int64_t length) const {
        if (!requested) return FLR_SEG_KEEP_B;
        return MinUser(s) < length ? FLR_SEG_REMOVE : FLR_SEG_KEEP_A;
    }
    bool Similar(const FLRSegment *a, const FLRSegment *b) const {
        const int32_t u = p->iLen1mmRoundB;
        return (a->byKind & 0xFC) == (b->byKind & 0xFC) && std::abs(a->iMidThickness - b->iMidThickness) < u &&
               std::abs(a->iLowThickness - b->iLowThickness) < u && std::abs(a->iMeanThickness - b->iMeanThickness) < u;
    }
    static bool AdjacentBefore(const FLRSegment *n, const FLRSegment *after) {
        return int64_t{after->iFirstLine} - n->iLastLine - 1 <= kSegmentGapAllowance;
    }
    static bool AdjacentAfter(const FLRSegment *n, const FLRSegment *before) {
        return int64_t{n->iFirstLine} - before->iLastLine - 1 <= kSegmentGapAllowance;
    }

    // True when the lines between pool neighbours a and b hold no ink of
    // the object in the band but the removal mark where S's line runs: a
    // stretch of the line that an earlier step (the clean stretches between
    // the words written on it) has already removed. Such a stretch is part
    // of the line, so the pieces on either side of it are one line with it.
    // The line's place on each gap line follows the nearest runs of a and b
    // no thicker than S's line (a crossing stroke's run when there is none).
    bool RemovedStretch(const FLRSegment *a, const FLRSegment *b, const FLRSegment *s) const {
        const int32_t first = a->iLastLine + 1, last = b->iFirstLine - 1;
        if (last < first || !LineInBand(ws, a->iLastLine) || !LineInBand(ws, b->iFirstLine)) return false;
        const int64_t thin = int64_t{s->iLowThickness} + 1;
        auto nearest = [&](const FLRSegment *g, int32_t from, int32_t step, int32_t &st, int32_t &en) {
            for (int32_t line = from; line >= g->iFirstLine && line <= g->iLastLine; line += step) {
                if (!LineInBand(ws, line)) break;
                const int32_t r0 = RunStart(ws, line), r1 = RunEnd(ws, line);
                if (r0 >= 0 && int64_t{r1} - r0 + 1 <= thin) {
                    st = r0, en = r1;
                    return true;
                }
            }
            st = RunStart(ws, from), en = RunEnd(ws, from);
            return false;
        };
        int32_t aSt, aEn, bSt, bEn;
        const bool aThin = nearest(a, a->iLastLine, -1, aSt, aEn), bThin = nearest(b, b->iFirstLine, 1, bSt, bEn);
        if (aSt < 0 || bSt < 0) return false;
        if (aThin != bThin) {
            if (aThin) bSt = aSt, bEn = aEn;
            else aSt = bSt, aEn = bEn;
        } else if (!aThin) {
            aSt = bSt = std::min(aSt, bSt);
            aEn = bEn = std::max(aEn, bEn);
        }
        const bool hor = direction == 1;
        const int32_t runLimit = hor ? image->height : image->width;
        const int32_t lineLimit = hor ? image->width : image->height;
        const int64_t span = int64_t{last} - first + 2;
        for (int32_t line = first; line <= last; ++line) {
            if (line < 0 || line >= lineLimit || (ws->pLineFlags[line - ws->iFirstLine] & 0xFC) != 0) return false;
            const int64_t k = line - a->iLastLine;
            const int64_t st = aSt + (int64_t{bSt - aSt} * k * 2 + span) / (2 * span) - 2;
            const int64_t en = aEn + (int64_t{bEn - aEn} * k * 2 + span) / (2 * span) + 2;
            bool marked = false;
            for (int64_t q = st < 0 ? 0 : st; q <= en && q < runLimit && !marked; ++q) {
                const int64_t x = hor ? line : q, y = hor ? q : line;
                marked = image->data[y * image->bytesPerLine + x] == FLR_LINE_REMOVED;
            }
            if (!marked) return false;
        }
        return true;
    }
    bool GoodScores(const FLRSegment *s, int32_t limit) const {
        return s->iStartEdgeScore >= limit && s->iEndEdgeScore >= limit;
    }
    bool Thick(const FLRSegment *cand, const FLRSegment *s) const {
        return int64_t{10} * cand->iMeanThickness >= int64_t{p->iCount20} * s->iMidThickness;
    }

    // The place of the line near `from` inside segment g, walking by `step`:
    // the nearest line whose run is no thicker than S's line. False when
    // the segment has none.
    bool LinePlace(const FLRSegment *g, const FLRSegment *s, int32_t from, int32_t step, LineRef &ref) const {
        const int64_t thin = int64_t{s->iLowThickness} + 1;
        for (int32_t line = from; line >= g->iFirstLine && line <= g->iLastLine; line += step) {
            if (!LineInBand(ws, line)) return false;
            const int32_t r0 = RunStart(ws, line), r1 = RunEnd(ws, line);
            if (r0 >= 0 && int64_t{r1} - r0 + 1 <= thin) {
                ref = {line, r0, r1};
                return true;
            }
        }
        return false;
    }

    // A segment whose edges run within a few degrees of the band's lines: a
    // form line on a page skewed as pages are, not a written stroke leaning
    // across the band. Only such a line is followed under the strokes.
    static bool AlongBand(const FLRSegment *s) {
        return s->iStartEdgeAngle != FLR_ANGLE_NONE && std::abs(MidAngle(s)) <= 5000;
    }

    // The number of lines of segment g, counted from its end at `from` (its
    // first or last line) towards `step`, on which the object's ink covers
    // the line's place (followed from `ref` within the skew of up to about
    // two degrees): a stroke written across or along the line lies over it
    // there, and the line runs on under the stroke. All of g's lines when
    // the stroke covers the line wholly; fewer where the stroke goes on
    // past the line's end (a tick over a box's corner).
    int32_t CoveredLines(const FLRSegment *g, const LineRef &ref, int32_t from, int32_t step) const {
        if (ref.line < 0 || value < 0) return 0;
        const bool hor = direction == 1;
        const int32_t runLimit = hor ? image->height : image->width;
        const int32_t lineLimit = hor ? image->width : image->height;
        auto inked = [&](int32_t line, int64_t lo, int64_t hi) {
            for (int64_t q = lo; q <= hi; ++q) {
                if (q < 0 || q >= runLimit) return false;
                const int64_t x = hor ? line : q, y = hor ? q : line;
                if (image->data[y * image->bytesPerLine + x] != value) return false;
            }
            return true;
        };
        int32_t count = 0;
        for (int32_t line = from; line >= g->iFirstLine && line <= g->iLastLine; line += step, ++count) {
            if (line < 0 || line >= lineLimit) break;
            // The line's place may have drifted by up to `drift` either way;
            // it is covered when the ink spans it at one of those places.
            const int64_t drift = std::llabs(int64_t{line} - ref.line) / 28;
            bool covered = false;
            for (int64_t d = -drift; d <= drift && !covered; ++d) covered = inked(line, ref.st + d, ref.en + d);
            if (!covered) break;
        }
        return count;
    }

    // True when a stretch of a line removed before (the other side of a
    // box) meets this line's place at line `end` or within the line's
    // thickness from it towards `step`: the line's covered end is a corner
    // under the stroke, as where a tick is drawn over a box's corner.
    bool RemovedCornerAt(int64_t end, int32_t step, const LineRef &ref, int32_t thickness) const {
        if (ref.line < 0) return false;
        const bool hor = direction == 1;
        const int32_t runLimit = hor ? image->height : image->width;
        const int32_t lineLimit = hor ? image->width : image->height;
        const int64_t drift = std::llabs(end - ref.line) / 28 + 3;
        for (int64_t k = 0; k <= int64_t{thickness} + 1; ++k) {
            const int64_t line = end + k * step;
            if (line < 0 || line >= lineLimit) break;
            for (int64_t q = std::max<int64_t>(0, ref.st - drift); q <= ref.en + drift && q < runLimit; ++q) {
                const int64_t x = hor ? line : q, y = hor ? q : line;
                if (image->data[y * image->bytesPerLine + x] == FLR_LINE_REMOVED) return true;
            }
        }
        return false;
    }

    // The line that the line's place reaches over neighbour n, which lies
    // before the run (step -1) or after it (step 1): n's far end when the
    // ink covers the place on all of n's lines; the last covered line when
    // the stroke goes on past a corner with a line removed before; else
    // the line next to n on the run's side (nothing reached).
    int64_t CoveredReach(const FLRSegment *n, const LineRef &ref, int32_t step, int32_t thickness) const {
        const int32_t nearLine = step < 0 ? n->iLastLine : n->iFirstLine;
        const int32_t k = CoveredLines(n, ref, nearLine, step);
        if (k == n->iLineCount) return step < 0 ? n->iFirstLine : n->iLastLine;
        const int64_t far = nearLine + int64_t{step} * (k - 1);
        if (k > 0 && RemovedCornerAt(far, -step, ref, thickness)) return far;
        return int64_t{nearLine} - step;
    }

    // The run of similar neighbours that S joins, walked from S outwards:
    // a similar neighbour joins while it lies within 3.2 mm of the run's
    // end. The line's own stretches count towards that reach: stretches
    // already removed, and neighbours of another kind (strokes written over
    // the line) under which the line's place is covered with ink. Each
    // joined neighbour is handed to `take`.
    template <class Take>
    void WalkJoined(FLRSegment *s, int64_t &start, int64_t &end, bool &touchesDecided, Take take) const {
        start = s->iFirstLine, end = s->iLastLine;
        touchesDecided = false;
        const int32_t reach = p->iLen3p2mmRound;
        LineRef ref;
        int64_t from = start;
        bool placed = AlongBand(s) && LinePlace(s, s, s->iFirstLine, 1, ref);
        const FLRSegment *prev = s;
        for (FLRSegment *n = s->pPoolPrev; n && n->iUsed; prev = n, n = n->pPoolPrev) {
            if (!AdjacentBefore(n, prev)) {
                if (int64_t{prev->iFirstLine} - 1 + reach <= from || !RemovedStretch(n, prev, s)) break;
                start = std::min<int64_t>(start, n->iLastLine + 1);
                from = std::min(from, start);
                touchesDecided = true;
            }
            if (int64_t{n->iLastLine} + reach <= from) break;
            const bool decided = (n->wFlags & FLR_SEG_MARKED) != 0;
            if (!Similar(n, s) || (!decided && Spread(n) >= p->iValue3600)) {
                if (placed && int64_t{n->iLastLine} + 1 >= from)
                    from = std::min(from, CoveredReach(n, ref, -1, s->iLowThickness));
                continue;
            }
            start = n->iFirstLine;
            from = std::min(from, start);
            if (decided) touchesDecided = true;
            LineRef r;
            if (AlongBand(s) && LinePlace(n, s, n->iFirstLine, 1, r)) ref = r, placed = true;
            take(n);
        }
        if (from < start && RemovedCornerAt(from, 1, ref, s->iLowThickness)) start = from;
        int64_t to = end;
        placed = AlongBand(s) && LinePlace(s, s, s->iLastLine, -1, ref);
        prev = s;
        for (FLRSegment *n = s->pPoolNext; n && n->iUsed; prev = n, n = n->pPoolNext) {
            if (!AdjacentAfter(n, prev)) {
                if (int64_t{prev->iLastLine} + 1 - reach >= to || !RemovedStretch(prev, n, s)) break;
                end = std::max<int64_t>(end, n->iFirstLine - 1);
                to = std::max(to, end);
                touchesDecided = true;
            }
            if (int64_t{n->iFirstLine} - reach >= to) break;
            const bool decided = (n->wFlags & FLR_SEG_MARKED) != 0;
            if (!Similar(n, s) || (!decided && Spread(n) >= p->iValue3600)) {
                if (placed && int64_t{n->iFirstLine} - 1 <= to)
                    to = std::max(to, CoveredReach(n, ref, 1, s->iLowThickness));
                continue;
            }
            end = n->iLastLine;
            to = std::max(to, end);
            if (decided) touchesDecided = true;
            LineRef r;
            if (AlongBand(s) && LinePlace(n, s, n->iLastLine, -1, r)) ref = r, placed = true;
            take(n);
        }
        if (to > end && RemovedCornerAt(to, -1, ref, s->iLowThickness)) end = to;
    }

    // The length of the run of similar neighbours that S joins.
    void JoinNeighbours(FLRSegment *s, int64_t &J, bool &touchesDecided) const {
        int64_t start, end;
        WalkJoined(s, start, end, touchesDecided, [](FLRSegment *) {});
        J = end - start + 1;
    }

    // The undecided neighbours that JoinNeighbours joined to S take S's
    // mark: the run was decided as one line, and its pieces between the
    // strokes that cross it are too short to be decided alone. A piece
    // thicker than S (a stroke lies along the line there) stays undecided.
    void MarkJoined(FLRSegment *s, uint16_t mark) const {
        int64_t start, end;
        bool touches;
        WalkJoined(s, start, end, touches, [&](FLRSegment *n) {
            if ((n->wFlags & FLR_SEG_MARKED) || n->iMidThickness > s->iMidThickness + 1 ||
                n->iMeanThickness > s->iMeanThickness + 1)
                return;
            n->wFlags |= static_cast<uint16_t>(FLR_SEG_VISITED | mark);
        });
    }

    // True when every line of the piece has a run no thicker than `limit`.
    bool RunsAtMost(const FLRSegment *piece, int64_t limit) const {
        for (int32_t line = piece->iFirstLine; line <= piece->iLastLine; ++line)
            if (!LineInBand(ws, line) || RunStart(ws, line) < 0 ||
                int64_t{RunEnd(ws, line)} - RunStart(ws, line) + 1 > limit)
                return false;
        return true;
    }

    // A segment thicker than S's line by more than a pixel whose edges lean
    // across the band: a stroke crossing the line (a tick over a box's
    // corner), of the line's thickness class but not the line. The line
    // runs on under it, so it counts towards the length of S's group, but
    // it is no member of the group and keeps its pixels.
    bool Crossing(const FLRSegment *cand, const FLRSegment *s) const {
        return !AlongBand(cand) && cand->iMidThickness > s->iMidThickness + 1;
    }
    void Join(FLRSegment *cand, const FLRSegment *s) const {
        if (Crossing(cand, s)) {
            cand->iGroupMark = 0x20;
            return;
        }
        cand->wFlags |= FLR_SEG_VISITED;
        cand->iGroupMark = 0x10;
    }

    // A candidate for S's group: straight edges, or a piece too short to fit
    // edges through (the line between two strokes that cross it close
    // together) whose every line is no thicker than S's typical line, and
    // S's thickness.
    bool Candidate(const FLRSegment *cand, const FLRSegment *s) const {
        const int32_t u = p->iLen1mmRoundB;
        const bool piece = cand->iStartEdgeAngle == FLR_ANGLE_NONE && cand->iEndEdgeAngle == FLR_ANGLE_NONE &&
                           RunsAtMost(cand, s->iMidThickness);
        return (GoodScores(cand, p->iPercent86) || piece) && (cand->wFlags & FLR_SEG_REGULAR) &&
               cand->iLowThickness + 3 >= cand->iMidThickness && cand->iMidThickness < s->iMidThickness + u &&
               cand->iLowThickness < s->iLowThickness + u && cand->iMeanThickness < s->iMeanThickness + u;
    }

    // The group of S; returns its extent.
    void GrowGroup(FLRSegment *s, int64_t &groupStart, int64_t &groupEnd) const {
        groupStart = s->iFirstLine;
        groupEnd = s->iLastLine;
        const int32_t reach = p->iLen3p2mmRound;
        {
            const FLRSegment *prev = s;
            const FLRSegment *tolerated = nullptr;
            int32_t tolCount = 0;
            int64_t from = groupStart;  // the line's extent towards which the reach is measured
            LineRef ref;
            bool placed = AlongBand(s) && LinePlace(s, s, s->iFirstLine, 1, ref);
            auto covered = [&](const FLRSegment *n) {
                if (placed && int64_t{n->iLastLine} + 1 >= from)
                    from = std::min(from, CoveredReach(n, ref, -1, s->iLowThickness));
            };
            FLRSegment *cand = s->pPoolPrev;
            for (; cand; prev = cand, cand = cand->pPoolPrev) {
                if (!cand->iUsed) {
                    cand->iGroupMark = 0x40;
                    break;
                }
                if (!AdjacentBefore(cand, prev)) {
                    if (int64_t{prev->iFirstLine} - 1 + reach < from || !RemovedStretch(cand, prev, s)) {
                        cand->iGroupMark = 0x40;
                        break;
                    }
                    groupStart = std::min<int64_t>(groupStart, cand->iLastLine + 1);
                    from = std::min(from, groupStart);
                    tolCount = 0;
                }
                if ((cand->wFlags & FLR_SEG_VISITED) || (cand->byKind & 0xFC) != (s->byKind & 0xFC)) {
                    cand->iGroupMark = 0x20;
                    covered(cand);
                    continue;
                }
                if (!Candidate(cand, s)) {
                    covered(cand);
                    continue;
                }
                const int64_t tip = int64_t{cand->iLastLine} + reach;
                if (tip < from && !(tolCount >= 1 && tolerated && tip >= tolerated->iFirstLine)) {
                    cand->iGroupMark = 0x40;
                    break;
                }
                if (cand->iLineCount < p->iMinThinObjLength && Spread(cand) >= p->iValue3200) {
                    tolerated = cand;
                    ++tolCount;
                    continue;
                }
                if (Thick(cand, s) && !(cand->pPoolPrev && cand->pPoolPrev->iUsed && Thick(cand->pPoolPrev, s))) {
                    tolCount = 0;
                    covered(cand);
                    continue;
                }
                Join(cand, s);
                groupStart = cand->iFirstLine;
                from = std::min(from, groupStart);
                if (LineRef r; AlongBand(s) && LinePlace(cand, s, cand->iFirstLine, 1, r)) ref = r, placed = true;
                tolCount = 0;
            }
            if (from < groupStart && RemovedCornerAt(from, 1, ref, s->iLowThickness)) groupStart = from;
        }
        {
            const FLRSegment *prev = s;
            const FLRSegment *tolerated = nullptr;
            int32_t tolCount = 0;
            int64_t to = groupEnd;  // the line's extent from which the reach is measured
            LineRef ref;
            bool placed = AlongBand(s) && LinePlace(s, s, s->iLastLine, -1, ref);
            auto covered = [&](const FLRSegment *n) {
                if (placed && int64_t{n->iFirstLine} - 1 <= to)
                    to = std::max(to, CoveredReach(n, ref, 1, s->iLowThickness));
            };
            FLRSegment *cand = s->pPoolNext;
            for (; cand; prev = cand, cand = cand->pPoolNext) {
                if (!cand->iUsed || (cand->wFlags & FLR_SEG_VISITED)) {
                    cand->iGroupMark = 0x40;
                    break;
                }
                if (!AdjacentAfter(cand, prev)) {
                    const int64_t from = (tolCount == 1 && tolerated) ? std::max<int64_t>(tolerated->iLastLine, to) : to;
                    if (int64_t{prev->iLastLine} + 1 - from >= reach || !RemovedStretch(prev, cand, s)) {
                        cand->iGroupMark = 0x40;
                        break;
                    }
                    groupEnd = std::max<int64_t>(groupEnd, cand->iFirstLine - 1);
                    to = std::max(to, groupEnd);
                    tolCount = 0;
                }
                if ((cand->byKind & 0xFC) != (s->byKind & 0xFC)) {
                    cand->iGroupMark = 0x20;
                    covered(cand);
                    continue;
                }
                if (!Candidate(cand, s)) {
                    covered(cand);
                    continue;
                }
                const int64_t from = (tolCount == 1 && tolerated) ? std::max<int64_t>(tolerated->iLastLine, to) : to;
                if (int64_t{cand->iFirstLine} - from >= reach) {
                    cand->iGroupMark = 0x40;
                    break;
                }
                if (cand->iLineCount < p->iMinThinObjLength && Spread(cand) >= p->iValue3200) {
                    tolerated = cand;
                    ++tolCount;
                    continue;
                }
                if (Thick(cand, s) && !(cand->pPoolNext && cand->pPoolNext->iUsed && Thick(cand->pPoolNext, s))) {
                    tolCount = 0;
                    covered(cand);
                    continue;
                }
                Join(cand, s);
                groupEnd = cand->iLastLine;
                to = std::max(to, groupEnd);
                if (LineRef r; AlongBand(s) && LinePlace(cand, s, cand->iLastLine, -1, r)) ref = r, placed = true;
                tolCount = 0;
            }
            if (to > groupEnd && RemovedCornerAt(to, -1, ref, s->iLowThickness)) groupEnd = to;
        }
    }

    static void MarkMembers(FLRSegment *s, uint16_t mark) {
        for (FLRSegment *n = s->pPoolPrev; n && n->iGroupMark != 0x40; n = n->pPoolPrev)
            if (n->iGroupMark == 0x10) n->wFlags |= mark;
        for (FLRSegment *n = s->pPoolNext; n && n->iGroupMark != 0x40; n = n->pPoolNext)
            if (n->iGroupMark == 0x10) n->wFlags |= mark;
    }

    // A piece of a line too short for the straightness test (under 2 mm:
    // the rule between strokes that cross it every few millimetres and
    // lean so that no stretch of it is bare across the band) whose edge
    // fit runs along the band and whose every line is as thin as the
    // band's thinnest segment (a pen's flat stroke lying on the rule is
    // thicker than the rule). It may start a group: alone it is never
    // long enough to be decided.
    bool FlatPiece(const FLRSegment *s) const {
        return s->iLineCount < p->iLen2mmRound && AlongBand(s) && RunsAtMost(s, int64_t{thinnest} + 1);
    }

    // True when S is shorter than a line and a straight segment of the band
    // (or a flat piece, or a stretch of it already removed) within 3.2 mm of
    // it is thinner than S by more than two pixels and runs inside S's run
    // where they meet: S is a pen's flat stroke lying along that line (the
    // bottom of a letter written on a rule), not a line of its own. The
    // thinner line's group runs on under it and takes only the line's place.
    bool LiesOnThinnerLine(const FLRSegment *s) const {
        const int32_t reach = p->iLen3p2mmRound;
        if (s->iLineCount > MinDef(s)) return false;  // a pen's stroke is shorter than a line
        auto inside = [&](const FLRSegment *n, int32_t nLine, int32_t sLine) {
            if (int64_t{n->iMidThickness} + 2 >= s->iLowThickness ||
                !((n->wFlags & FLR_SEG_STRAIGHT) || FlatPiece(n)) || !(n->wFlags & FLR_SEG_REGULAR) ||
                !LineInBand(ws, nLine) || !LineInBand(ws, sLine))
                return false;
            const int32_t r0 = RunStart(ws, nLine), r1 = RunEnd(ws, nLine);
            const int32_t q0 = RunStart(ws, sLine), q1 = RunEnd(ws, sLine);
            return r0 >= 0 && q0 >= 0 && r0 >= q0 - 1 && r1 <= q1 + 1;
        };
        // A stretch of the line already removed (the bare rule between two
        // letters) on `line`: the removal mark inside S's run at sLine, thinner
        // than S by more than two pixels.
        auto removedInside = [&](int32_t line, int32_t sLine) {
            const bool hor = direction == 1;
            const int32_t lineLimit = hor ? image->width : image->height, runLimit = hor ? image->height : image->width;
            if (line < 0 || line >= lineLimit || !LineInBand(ws, sLine) || RunStart(ws, sLine) < 0) return false;
            int32_t marked = 0;
            for (int32_t q = std::max(0, RunStart(ws, sLine) - 1); q <= RunEnd(ws, sLine) + 1 && q < runLimit; ++q) {
                const int64_t x = hor ? line : q, y = hor ? q : line;
                marked += image->data[y * image->bytesPerLine + x] == FLR_LINE_REMOVED;
            }
            return marked > 0 && int64_t{marked} + 2 < s->iLowThickness;
        };
        const FLRSegment *prev = s;
        for (const FLRSegment *n = s->pPoolPrev; n && n->iUsed && int64_t{n->iLastLine} + reach > s->iFirstLine;
             prev = n, n = n->pPoolPrev) {
            if (!AdjacentBefore(n, prev) && removedInside(prev->iFirstLine - 1, s->iFirstLine)) return true;
            if (inside(n, n->iLastLine, s->iFirstLine)) return true;
        }
        prev = s;
        for (const FLRSegment *n = s->pPoolNext; n && n->iUsed && int64_t{n->iFirstLine} - reach < s->iLastLine;
             prev = n, n = n->pPoolNext) {
            if (!AdjacentAfter(n, prev) && removedInside(prev->iLastLine + 1, s->iLastLine)) return true;
            if (inside(n, n->iFirstLine, s->iLastLine)) return true;
        }
        return false;
    }

    void DecideEarly(FLRSegment *s) const {
        s->wFlags |= FLR_SEG_VISITED;
        if (LiesOnThinnerLine(s)) return;
        const int32_t len = s->iLineCount, minDef = MinDef(s);
        bool joined = false;
        if (len > minDef) {
            if (!GoodScores(s, p->iPercent86)) return;
        } else {
            // A short piece is decided with its neighbours only when its
            // edges run along the band: a piece whose edges lean across it
            // is a stroke crossing the line (a tick over a box's side), of
            // the line's thickness class but not the line.
            if (!((s->wFlags & FLR_SEG_STRAIGHT) || FlatPiece(s)) || !AlongBand(s) || !(s->wFlags & FLR_SEG_REGULAR) ||
                Spread(s) >= p->iValue3600 || !GoodScores(s, p->iPercent86) || s->iMidThickness > s->iLowThickness + 3)
                return;
            int64_t J = len;
            bool touches = false;
            JoinNeighbours(s, J, touches);
            if (J <= p->iMinThinObjLength || 10 * J <= int64_t{p->iCount80} * s->iMeanThickness) return;
            if (touches) {
                const uint16_t m = FinalMark(s, J);
                s->wFlags |= m;
                MarkJoined(s, m);
                return;
            }
            joined = true;
        }
        if (s->iMidThickness > s->iLowThickness + 3 || !(s->wFlags & FLR_SEG_REGULAR)) return;
        if (joined) {
            s->wFlags |= requested ? FLR_SEG_PROV_REMOVE : FLR_SEG_PROV_KEEP;
            s->iGroupMark = 0x10;
        } else {
            const uint16_t m = FinalMark(s, len);
            s->wFlags |= m;
            s->iGroupMark = m == FLR_SEG_REMOVE ? 2 : 0x10;
        }
        int64_t gs, ge;
        GrowGroup(s, gs, ge);
        const int64_t T = ge - gs + 1;
        const int32_t minUser = MinUser(s);
        if (s->wFlags & FLR_SEG_PROV_REMOVE) {
            if (T >= (minUser > minDef ? minUser : minDef)) {
                s->wFlags = FLR_SEG_REMOVE;
                MarkMembers(s, FLR_SEG_REMOVE);
            } else if (T >= minDef) {
                s->wFlags = FLR_SEG_KEEP_A;
                MarkMembers(s, FLR_SEG_KEEP_A);
            } else {
                s->wFlags &= static_cast<uint16_t>(~FLR_SEG_PROV_REMOVE);
            }
        } else if (s->wFlags & FLR_SEG_PROV_KEEP) {
            if (T >= minUser) {
                s->wFlags = FLR_SEG_KEEP_B;
                MarkMembers(s, FLR_SEG_KEEP_B);
            }
        } else if (s->wFlags & FLR_SEG_REMOVE) {
            MarkMembers(s, FLR_SEG_REMOVE);
        } else if (s->wFlags & FLR_SEG_KEEP_B) {
            MarkMembers(s, FLR_SEG_KEEP_B);
        } else if (s->wFlags & FLR_SEG_KEEP_A) {
            if (T >= minUser) {
                s->wFlags = static_cast<uint16_t>((s->wFlags & ~FLR_SEG_KEEP_A) | FLR_SEG_REMOVE);
                MarkMembers(s, FLR_SEG_REMOVE);
            } else {
                MarkMembers(s, FLR_SEG_KEEP_A);
            }
        }
    }

    bool MatchesNeighbour(const FLRSegment *s, const FLRSegment *x) const {
        const int32_t u = p->iLen1mmRoundB;
        return GoodScores(s, p->iPercent90) && s->iMidThickness <= s->iLowThickness + 3 &&
               s->iMidThickness < x->iMidThickness + u && s->iLowThickness < x->iLowThickness + u &&
               s->iMeanThickness < x->iMeanThickness + u;
    }

    void DecideLate(FLRSegment *s, flr_s_LineEnd *a, flr_s_LineEnd *b) const {
        s->wFlags |= FLR_SEG_VISITED;
        if (!(s->wFlags & FLR_SEG_STRAIGHT) || !(s->wFlags & FLR_SEG_REGULAR) || Spread(s) >= p->iValue3600) return;
        const int32_t len = s->iLineCount;
        if (!(s->wFlags & FLR_SEG_TOUCHES)) {
            // A segment a line long on its own is a line whatever its ends
            // meet: a box's side whose corners the rules' stretches left as
            // ink touches no removed line. It is decided as the first pass
            // decides a long segment.
            if (len > MinDef(s) && GoodScores(s, p->iPercent86) && s->iMidThickness <= s->iLowThickness + 3)
                s->wFlags |= FinalMark(s, len);
            return;
        }
        const int32_t reach = p->iLen3p2mmRound;
        const FLRSegment *P = s->pPoolPrev, *N = s->pPoolNext;
        const bool usableP = P && P->iUsed && int64_t{P->iLastLine} + reach > s->iFirstLine &&
                             ((P->wFlags & FLR_SEG_REMOVE) || Spread(P) < p->iValue3600);
        const bool usableN = N && N->iUsed && int64_t{N->iFirstLine} - s->iLastLine < reach &&
                             ((N->wFlags & FLR_SEG_REMOVE) || Spread(N) < p->iValue3600);
        if (usableP) {
            if (MatchesNeighbour(s, P)) s->wFlags |= FinalMark(s, len);
            if (!(s->wFlags & FLR_SEG_REMOVE) && usableN && MatchesNeighbour(s, N)) s->wFlags |= FinalMark(s, len);
            return;
        }
        if (usableN) {
            if (MatchesNeighbour(s, N)) s->wFlags |= FinalMark(s, len);
            return;
        }
        if (!LineInBand(ws, s->iFirstLine) || !LineInBand(ws, s->iLastLine)) return;
        const bool hor = direction == 1;
        const int32_t half = s->iMeanThickness / 2;
        const int32_t la = s->iFirstLine + half, lb = s->iLastLine - half;
        const int32_t ca = (RunStart(ws, s->iFirstLine) + RunEnd(ws, s->iFirstLine)) / 2;
        const int32_t cb = (RunStart(ws, s->iLastLine) + RunEnd(ws, s->iLastLine)) / 2;
        int32_t angle = KTNormaliseAngle(ws->iAngle);
        if (hor) {
            if (angle < 45001) angle += 90000;
            else if (angle >= 135001) angle -= 90000;
        } else {
            if (angle >= 45000 && angle < 90000) angle += 90000;
            else if (angle >= 90000 && angle < 145000) angle -= 90000;
        }
        a->iX = hor ? la : ca;
        a->iY = hor ? ca : la;
        b->iX = hor ? lb : cb;
        b->iY = hor ? cb : lb;
        for (flr_s_LineEnd *e : {a, b}) {
            e->iValid = 1;
            e->iPrepared = 1;
            e->iAxis = hor ? 2 : 1;
            e->iAngle = angle;
        }
        if (FLRLineContinuesAtBothEnds(image, p, s->iMeanThickness, a, b, FLR_PROBE_MASK) == 1)
            s->wFlags |= FinalMark(s, len);
    }
};

// The run of the thin line nearest to `from` inside segment s, walking by
// `step`: a line whose run is at most a pixel thicker than the segment's
// low thickness and starts within a pixel of the next line's run inside
// the segment. The end line of a segment can hold the run of a stroke that
// touches the line there instead of the line's own, and the line's place
// followed from it would leave the line. A run of the low thickness within
// that thickness's number of lines further is taken before one a pixel
// thicker: the extra pixel is a bump of the line's rough edge or a stroke's
// end, and the place followed with it is not covered where the edge is
// straight.
bool ThinRunNear(const FLRBandWorkspace *ws, const FLRSegment *s, int32_t from, int32_t step, int32_t *st,
                 int32_t *en) {
    bool found = false;
    int32_t until = 0;
    for (int32_t line = from; line >= s->iFirstLine && line <= s->iLastLine; line += step) {
        if (found && (line - until) * step > 0) break;
        if (!LineInBand(ws, line)) continue;
        const int32_t a = RunStart(ws, line), b = RunEnd(ws, line);
        const int32_t next = line + step;
        if (next >= s->iFirstLine && next <= s->iLastLine && LineInBand(ws, next) && RunStart(ws, next) >= 0 &&
            std::abs(RunStart(ws, next) - a) > 1)
            continue;
        if (a < 0 || int64_t{b} - a + 1 > int64_t{s->iLowThickness} + 1) continue;
        if (int64_t{b} - a + 1 <= s->iLowThickness) {
            *st = a, *en = b;
            return true;
        }
        if (!found) {
            *st = a, *en = b;
            found = true;
            until = line + step * s->iLowThickness;
        }
    }
    return found;
}

// Between two segments decided as one line to remove, less than 3.2 mm
// apart, lie the lines where strokes touch or cross the line. The line's
// run there follows the thin runs on both sides; it is removed on every
// line where ink leaves it on one side only (a stroke that touches the
// line from above or below keeps its own pixels beside the line), and kept
// where ink continues on both sides, so that a crossing stroke stays whole.
void PaintBetweenRemoved(KTImage *image, flr_s_Object *o, const FLRBandWorkspace *ws, const flr_s_Params *params,
                         uint8_t value, bool hor) {
    const int32_t runLimit = hor ? image->height : image->width;
    const int32_t lineLimit = hor ? image->width : image->height;
    auto ink = [&](int32_t line, int32_t q) {
        if (q < 0 || q >= runLimit) return false;
        const int32_t x = hor ? line : q, y = hor ? q : line;
        return image->data[int64_t{y} * image->bytesPerLine + x] == value;
    };
    const FLRSegment *prev = nullptr;
    for (const FLRSegment *s = &ws->inlineBlock.records[0]; s && s->iUsed; s = s->pPoolNext) {
        if ((s->wFlags & FLR_SEG_MARKED) == 0) continue;
        const bool removed = (s->wFlags & FLR_SEG_REMOVE) != 0;
        if (prev && removed && s->iFirstLine - prev->iLastLine > 1) {
            int32_t aSt, aEn, bSt, bEn;
            if (ThinRunNear(ws, prev, prev->iLastLine, -1, &aSt, &aEn) &&
                ThinRunNear(ws, s, s->iFirstLine, 1, &bSt, &bEn)) {
                const int32_t from = prev->iLastLine, span = s->iFirstLine - from;
                // The line's place on a line between them, interpolated, or
                // once followed through the ink below, the offset from aSt
                // found on that line.
                const uint64_t *followed = nullptr;
                auto place = [&](int32_t line, int32_t &st, int32_t &en) {
                    const int32_t k = line - from;
                    st = aSt + static_cast<int32_t>((int64_t{bSt - aSt} * k * 2 + span) / (2 * span));
                    en = aEn + static_cast<int32_t>((int64_t{bEn - aEn} * k * 2 + span) / (2 * span));
                    if (followed && k > 0 && k < span) {
                        const int32_t first = aSt + (bSt >= aSt ? 1 : -1) * static_cast<int32_t>(followed[k - 1]);
                        en += first - st;
                        st = first;
                    }
                };
                // Further apart, the line runs on between them only where
                // its place is covered with ink (or already removed) on
                // every line: the strokes of a word written on the line.
                // There only the bare line between the strokes goes; the
                // strokes that rest on it keep their pixels.
                // A skewed line steps across by a pixel here and there, at
                // lines no interpolation knows: its place starts where the
                // earlier piece's run starts and moves, a pixel at a line at
                // most and always the same way, to where the later piece's
                // run starts. Each line's offset along that path is kept
                // (the one nearest the interpolated place where ink covers
                // several) and is the place on that line from here on.
                bool runsOn = span <= params->iLen3p2mmRound;
                const int32_t drift = std::abs(bSt - aSt), dir = bSt >= aSt ? 1 : -1;
                QXBlock pathBlock;
                uint64_t *path = nullptr;
                if (!runsOn && drift <= 62 && pathBlock.take(qxMulSize(static_cast<size_t>(span), sizeof(uint64_t))))
                    path = reinterpret_cast<uint64_t *>(pathBlock.get());
                auto coveredAt = [&](int32_t line, int32_t first) {  // the place started at `first`
                    int32_t st, en;
                    place(line, st, en);
                    if (line < 0 || line >= lineLimit) return false;
                    for (int32_t q = first; q <= first + en - st; ++q) {
                        if (q < 0 || q >= runLimit) return false;
                        const int32_t x = hor ? line : q, y = hor ? q : line;
                        const uint8_t px = image->data[int64_t{y} * image->bytesPerLine + x];
                        if (px != value && px != FLR_LINE_REMOVED) return false;
                    }
                    return true;
                };
                if (path) {
                    uint64_t reach = 1;  // offsets from aSt the place can hold on the line before
                    for (int32_t line = from + 1; reach && line < s->iFirstLine; ++line) {
                        const uint64_t next = reach | (reach << 1);
                        uint64_t here = 0;
                        for (int32_t j = 0; j <= drift; ++j)
                            if ((next >> j & 1) && coveredAt(line, aSt + dir * j)) here |= uint64_t{1} << j;
                        path[line - from - 1] = reach = here;
                    }
                    runsOn = ((reach | (reach << 1)) >> drift & 1) != 0;
                    if (runsOn) {
                        int32_t j = drift;
                        for (int32_t line = s->iFirstLine - 1; line > from; --line) {
                            int32_t st, en;
                            place(line, st, en);
                            const int32_t want = (st - aSt) * dir;
                            const uint64_t m = path[line - from - 1];
                            const bool stay = m >> j & 1, back = j > 0 && (m >> (j - 1) & 1);
                            if (!stay || (back && std::abs(j - 1 - want) < std::abs(j - want))) --j;
                            path[line - from - 1] = static_cast<uint64_t>(j);
                        }
                    }
                } else {
                    for (int32_t line = from + 1; !runsOn && line < s->iFirstLine; ++line) {
                        int32_t st, en;
                        place(line, st, en);
                        if (!coveredAt(line, st)) break;
                        if (line == s->iFirstLine - 1) runsOn = true;
                    }
                }
                if (runsOn && path) followed = path;
                if (!runsOn) {
                    prev = s;
                    continue;
                }
                // A stroke that leans as it crosses the line meets the line's
                // place from one side on some lines and from the other side
                // on lines beside them (within the line's thickness and a
                // pixel): those lines are the stroke's and keep its pixels.
                // A stroke reaches two pixels past the line's place; a rough
                // edge of the line adds one.
                auto meets = [&](int32_t line, bool upper) {
                    if (line <= from || line >= s->iFirstLine || line < 0 || line >= lineLimit) return false;
                    int32_t st, en;
                    place(line, st, en);
                    return upper ? ink(line, st - 1) && ink(line, st - 2) : ink(line, en + 1) && ink(line, en + 2);
                };
                auto leaningCrossing = [&](int32_t line, int32_t st, int32_t en, bool upper) {
                    const int32_t reach = en - st + 2;
                    for (int32_t l = line - reach; l <= line + reach; ++l)
                        if (meets(l, !upper)) return true;
                    return false;
                };
                // Over a longer gap a stroke that rests on the line keeps its
                // pixels on the line's place: a bowl lying along the line
                // covers the place with its own ink. A stroke that arrives at
                // the line from one side, reaching further from it than it
                // runs along it (height over its stretch greater than the
                // stretch's length squared), only meets the line, and the
                // place under it is the line's. Where the place drifts
                // between the two pieces it is known to a pixel only, and a
                // skewed line's place under an arriving stroke may hold the
                // stroke's own foot, so that is done only where the place
                // holds one position across the gap; and a stretch beside a
                // line with ink on both sides is the lean of a stroke that
                // crosses the line there, which keeps its pixels.
                const bool level = aSt == bSt && aEn == bEn;
                auto side = [&](int32_t line) {  // 1 ink above the place, 2 below, 3 both
                    int32_t st, en;
                    place(line, st, en);
                    return (ink(line, st - 1) ? 1 : 0) | (ink(line, en + 1) ? 2 : 0);
                };
                auto rise = [&](int32_t line, bool upper) {  // the ink's reach from the place
                    int32_t st, en;
                    place(line, st, en);
                    int32_t n = 0;
                    for (int32_t q = upper ? st - 1 : en + 1; ink(line, q); q += upper ? -1 : 1) ++n;
                    return n;
                };
                int32_t stretchEnd = from;
                bool arrives = false;
                for (int32_t line = from + 1; line < s->iFirstLine; ++line) {
                    if (line < 0 || line >= lineLimit) continue;
                    int32_t st, en;
                    place(line, st, en);
                    const bool up = ink(line, st - 1), down = ink(line, en + 1);
                    if (up && down) continue;
                    if (span > params->iLen3p2mmRound && (up || down)) {
                        if (!level) continue;
                        if (line > stretchEnd) {
                            const int32_t k = side(line);
                            int64_t height = 0;
                            stretchEnd = line;
                            while (stretchEnd < s->iFirstLine && stretchEnd < lineLimit && side(stretchEnd) == k)
                                height += rise(stretchEnd++, up);
                            --stretchEnd;
                            const int64_t width = stretchEnd - line + 1;
                            arrives = height > width * width && side(line - 1) != 3 && side(stretchEnd + 1) != 3;
                        }
                        if (!arrives) continue;
                    }
                    if ((up || down) && meets(line, up) && leaningCrossing(line, st, en, up)) continue;
                    for (int32_t q = st; q <= en; ++q) {
                        if (!ink(line, q)) continue;
                        const int32_t x = hor ? line : q, y = hor ? q : line;
                        image->data[int64_t{y} * image->bytesPerLine + x] = FLR_LINE_REMOVED;
                        ++o->iLinePixelNumber;
                    }
                }
            }
        }
        prev = removed ? s : nullptr;
    }
}

}  // namespace

int32_t FLRDecideSegments(const KTImage *image, FLRBandWorkspace *ws, const flr_s_Params *params,
                          const flr_s_Control *control, int32_t direction, flr_s_LineEnd *a, flr_s_LineEnd *b) {
    if (image == nullptr || ws == nullptr || params == nullptr || control == nullptr || a == nullptr || b == nullptr)
        return KT_SUCCESS;
    // The object's pixel value: the first pixel of any traced run holds it.
    int32_t value = -1;
    for (const FLRSegment *s = ws->mainList.pHead; s && value < 0; s = s->pListNext) {
        if (!LineInBand(ws, s->iFirstLine) || RunStart(ws, s->iFirstLine) < 0) continue;
        const int64_t line = s->iFirstLine, q = RunStart(ws, s->iFirstLine);
        const int64_t x = direction == 1 ? line : q, y = direction == 1 ? q : line;
        if (x >= 0 && y >= 0 && x < image->width && y < image->height) value = image->data[y * image->bytesPerLine + x];
    }
    int32_t thinnest = INT32_MAX;
    for (const FLRSegment *s = ws->mainList.pHead; s; s = s->pListNext)
        if ((s->byKind & 0xFC) == 4 && s->iLowThickness > 0) thinnest = std::min(thinnest, s->iLowThickness);
    const Decider d{image, ws, params, control, direction, (control->byLineType & direction) != 0, value, thinnest};
    for (FLRSegment *s = ws->mainList.pCursor; s; s = s->pListNext) {
        if (s->wFlags & FLR_SEG_VISITED) continue;
        if (ws->wMode == 2)
            d.DecideLate(s, a, b);
        else
            d.DecideEarly(s);
    }
    return KT_SUCCESS;
}

void FLRTraceSegments(KTImage *image, flr_s_Object *o, FLRBandWorkspace *ws, const flr_s_Params *params,
                      const flr_s_Control *control, uint8_t value, int32_t direction) {
    if (direction != 1 && direction != 2) return;
    if (image == nullptr || image->data == nullptr || o == nullptr || ws == nullptr || params == nullptr ||
        control == nullptr || ws->pLineFlags == nullptr || ws->pLineRuns == nullptr)
        return;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    const bool hor = direction == 1;
    ws->iFirstLine = hor ? o->iLeft : o->iTop;
    ws->iLastLine = hor ? o->iRight : o->iBottom;
    FLRSegmentPoolReset(ws);
    // Lines beyond the projected ones are not traced.
    const int32_t last = ws->iLastLine - ws->iFirstLine + 1 > ws->iLineCount ? ws->iFirstLine + ws->iLineCount - 1
                                                                               : ws->iLastLine;
    int32_t runFirst = ws->iFirstLine;
    for (int32_t line = ws->iFirstLine; line <= last; ++line) {
        const uint8_t cls = ws->pLineFlags[line - ws->iFirstLine] & 0xFC;
        const bool endsHere = line == last || (ws->pLineFlags[line + 1 - ws->iFirstLine] & 0xFC) != cls;
        if (!endsHere) continue;
        FLRAddSegment(image, ws, params, runFirst, line, cls, direction);
        runFirst = line + 1;
    }
    if (FLRSegmentKindLists(ws) != KT_SUCCESS) return;
    if (FLRSortSegmentsByLength(&ws->mainList.pHead, &ws->mainList.pCursor) != KT_SUCCESS) return;
    flr_s_LineEnd a{}, b{};
    a.scopeKey = b.scopeKey = own;
    a.iAllocMode = b.iAllocMode = 1;
    FLRDecideSegments(image, ws, params, control, direction, &a, &b);
    if (ws->wMode == 1) FLRCheckMarkedCoverage(ws);
    const bool requested = (control->byLineType & direction) != 0;
    for (FLRSegment *s = ws->mainList.pHead; s; s = s->pListNext) {
        if ((s->wFlags & FLR_SEG_MARKED) == 0) continue;
        const uint8_t mark = (requested && (s->wFlags & FLR_SEG_REMOVE)) ? FLR_LINE_REMOVED : FLR_LINE_KEPT;
        // A line whose run is thicker than the segment's low thickness by
        // more than a pixel holds a stroke that crosses or touches the band:
        // only the part of its run that the nearest thin line's run covers
        // is the line's. A line with several runs in the band has no run of
        // its own (its record spans from the first run's start over as many
        // pixels as the band holds ink, a stroke above the line and the line
        // below it alike): it is no thin line, only its ink on the nearest
        // thin line's place is the line's, and where the segment has no
        // thin line that place is not known and the line keeps its pixels.
        const int64_t thin = int64_t{s->iLowThickness} + 1;
        auto several = [&](int32_t k) { return (ws->pLineFlags[k] & FLR_LINE_MULTIRUN) != 0; };
        auto isThin = [&](int32_t k) {
            return ws->pLineRuns[k] >= 0 && !several(k) &&
                   int64_t{ws->pLineRuns[ws->iLineCount + k]} - ws->pLineRuns[k] + 1 <= thin;
        };
        // The lines before the segment's first thin line take its place. A
        // first thin line a pixel thicker than the low thickness may end a
        // letter's bar that lies along the line (the bar's other lines are
        // thicker still and cut to this place): when the thin lines after
        // it reach one of the low thickness inside its run, that one gives
        // the place, and the bar keeps its pixels beside the line.
        auto exact = [&](int32_t k) {
            return int64_t{ws->pLineRuns[ws->iLineCount + k]} - ws->pLineRuns[k] + 1 <= s->iLowThickness;
        };
        int32_t thinSt = -1, thinEn = -1;
        for (int32_t line = s->iFirstLine; line <= s->iLastLine && s->iLowThickness > 0; ++line) {
            if (!LineInBand(ws, line) || !isThin(line - ws->iFirstLine)) continue;
            thinSt = ws->pLineRuns[line - ws->iFirstLine];
            thinEn = ws->pLineRuns[ws->iLineCount + line - ws->iFirstLine];
            for (int32_t next = line; !exact(next - ws->iFirstLine) && ++next <= s->iLastLine;) {
                const int32_t k = next - ws->iFirstLine;
                if (!LineInBand(ws, next) || !isThin(k)) break;
                if (!exact(k)) continue;
                if (ws->pLineRuns[k] >= thinSt && ws->pLineRuns[ws->iLineCount + k] <= thinEn)
                    thinSt = ws->pLineRuns[k], thinEn = ws->pLineRuns[ws->iLineCount + k];
                break;
            }
            break;
        }
        // A run of thin lines a pixel thicker than the low thickness next
        // to a line that a stroke crosses or touches, where the stroke holds
        // their extra pixel, is the stroke's foot or a bar that runs from it
        // along the line (a bump of a rough edge beside a stroke is not held
        // by it). On a segment whose lines are mostly of the low thickness,
        // those lines are cut to the place of the nearest lines of that
        // thickness where their runs cover it; where those lines on the two
        // sides lie at different places, the line steps across there and
        // both pixels are the line's.
        auto stroke = [&](int32_t line) {
            if (!LineInBand(ws, line)) return false;
            const int32_t k = line - ws->iFirstLine;
            return ws->pLineRuns[k] >= 0 && !isThin(k);
        };
        auto exactFrom = [&](int32_t line, int32_t step) {
            for (; line >= s->iFirstLine && line <= s->iLastLine; line += step)
                if (LineInBand(ws, line) && isThin(line - ws->iFirstLine) && exact(line - ws->iFirstLine)) return line;
            return -1;
        };
        const bool mostlyLow = s->iLowThickness > 0 && s->iMidThickness <= s->iLowThickness;
        int32_t footEnd = -1, footSt = -1, footEn = -1;
        for (int32_t line = s->iFirstLine; line <= s->iLastLine; ++line) {
            if (!LineInBand(ws, line)) continue;
            const int32_t k = line - ws->iFirstLine;
            int32_t st = ws->pLineRuns[k], en = ws->pLineRuns[ws->iLineCount + k];
            if (st < 0) continue;
            if (mostlyLow && line > footEnd && isThin(k) && !exact(k)) {
                footEnd = line;
                while (footEnd < s->iLastLine && LineInBand(ws, footEnd + 1) && isThin(footEnd + 1 - ws->iFirstLine) &&
                       !exact(footEnd + 1 - ws->iFirstLine))
                    ++footEnd;
                const bool before = stroke(line - 1), after = stroke(footEnd + 1);
                const int32_t eb = exactFrom(line - 1, -1), ea = exactFrom(footEnd + 1, 1);
                auto runSt = [&](int32_t e) { return ws->pLineRuns[e - ws->iFirstLine]; };
                auto runEn = [&](int32_t e) { return ws->pLineRuns[ws->iLineCount + e - ws->iFirstLine]; };
                int32_t e = ea >= 0 ? ea : eb;
                // The stroke holds the pixel the line beside it has more.
                auto holds = [&](int32_t strokeLine, int32_t lineNext) {
                    if (e < 0) return false;
                    const int32_t kn = lineNext - ws->iFirstLine;
                    const int32_t extra =
                        ws->pLineRuns[kn] < runSt(e) ? ws->pLineRuns[kn] : ws->pLineRuns[ws->iLineCount + kn];
                    if (extra >= runSt(e) && extra <= runEn(e)) return false;
                    const int32_t x = hor ? strokeLine : extra, y = hor ? extra : strokeLine;
                    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return false;
                    const uint8_t px = image->data[int64_t{y} * image->bytesPerLine + x];
                    return px == value || px == FLR_LINE_REMOVED || px == FLR_LINE_KEPT;
                };
                if (!(before && holds(line - 1, line)) && !(after && holds(footEnd + 1, footEnd))) e = -1;
                if (ea >= 0 && eb >= 0 && (runSt(ea) != runSt(eb) || runEn(ea) != runEn(eb))) e = -1;
                footSt = e < 0 ? -1 : runSt(e);
                footEn = e < 0 ? -1 : runEn(e);
            }
            if (line <= footEnd && footSt >= 0 && !exact(k) && st <= footSt && en >= footEn) st = footSt, en = footEn;
            if (thinSt >= 0) {
                if (isThin(k)) {
                    // A thin line a pixel thicker than the low thickness
                    // whose run covers the place leaves it to the lines
                    // after it: its extra pixel may be a stroke's foot or a
                    // bar beside the line.
                    if (exact(k) || st > thinSt || en < thinEn) thinSt = st, thinEn = en;
                } else if (several(k)) {
                    st = thinSt, en = thinEn;
                } else {
                    st = st > thinSt ? st : thinSt;
                    en = en < thinEn ? en : thinEn;
                }
            } else if (several(k)) {
                continue;
            }
            const int32_t runLimit = hor ? image->height : image->width;
            const int32_t lineLimit = hor ? image->width : image->height;
            if (line < 0 || line >= lineLimit) continue;
            for (int32_t q = st; q <= en; ++q) {
                if (q < 0 || q >= runLimit) continue;
                const int32_t x = hor ? line : q, y = hor ? q : line;
                uint8_t &px = image->data[int64_t{y} * image->bytesPerLine + x];
                if (px == value) {
                    px = mark;
                    ++o->iLinePixelNumber;
                }
            }
        }
    }
    if (requested) PaintBetweenRemoved(image, o, ws, params, value, hor);
}
