/*
 * FLRanalysisSegments.cpp - the decisions of the segment tracer of
 * form-line removal (the tracer itself, which cuts a band into segments
 * and paints the decided ones, is FLRanalysisSegmentPaint.cpp; each
 * segment's record is FLRanalysisSegmentRecord.cpp): the decision step
 * groups similar neighbours and marks form lines to remove or keep against
 * the caller's minimum length. Pieces too short for the straightness test
 * may start a group of their own along the band; a pen's flat stroke lying
 * along a thinner line is not decided as a line of its own, nor is a short
 * piece whose edges lean across the band (a stroke crossing the line). The
 * reach within which neighbours join counts the line's own stretches that
 * are no segments of it: stretches already removed, and strokes written
 * over the line that cover its place, so that the pieces of a rule under a
 * word are judged as one line with the rule around them.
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

#include "formlines/FLRLib.h"

namespace {

// Lines allowed between two segments that still count as neighbours.
constexpr int32_t kSegmentGapAllowance = 0;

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
        if (last < first || !FLRLineInBand(ws, a->iLastLine) || !FLRLineInBand(ws, b->iFirstLine)) return false;
        const int64_t thin = int64_t{s->iLowThickness} + 1;
        auto nearest = [&](const FLRSegment *g, int32_t from, int32_t step, int32_t &st, int32_t &en) {
            for (int32_t line = from; line >= g->iFirstLine && line <= g->iLastLine; line += step) {
                if (!FLRLineInBand(ws, line)) break;
                const int32_t r0 = FLRRunStart(ws, line), r1 = FLRRunEnd(ws, line);
                if (r0 >= 0 && int64_t{r1} - r0 + 1 <= thin) {
                    st = r0, en = r1;
                    return true;
                }
            }
            st = FLRRunStart(ws, from), en = FLRRunEnd(ws, from);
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
            if (!FLRLineInBand(ws, line)) return false;
            const int32_t r0 = FLRRunStart(ws, line), r1 = FLRRunEnd(ws, line);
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
            if (!FLRLineInBand(ws, line) || FLRRunStart(ws, line) < 0 ||
                int64_t{FLRRunEnd(ws, line)} - FLRRunStart(ws, line) + 1 > limit)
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
                !FLRLineInBand(ws, nLine) || !FLRLineInBand(ws, sLine))
                return false;
            const int32_t r0 = FLRRunStart(ws, nLine), r1 = FLRRunEnd(ws, nLine);
            const int32_t q0 = FLRRunStart(ws, sLine), q1 = FLRRunEnd(ws, sLine);
            return r0 >= 0 && q0 >= 0 && r0 >= q0 - 1 && r1 <= q1 + 1;
        };
        // A stretch of the line already removed (the bare rule between two
        // letters) on `line`: the removal mark inside S's run at sLine, thinner
        // than S by more than two pixels.
        auto removedInside = [&](int32_t line, int32_t sLine) {
            const bool hor = direction == 1;
            const int32_t lineLimit = hor ? image->width : image->height, runLimit = hor ? image->height : image->width;
            if (line < 0 || line >= lineLimit || !FLRLineInBand(ws, sLine) || FLRRunStart(ws, sLine) < 0) return false;
            int32_t marked = 0;
            for (int32_t q = std::max(0, FLRRunStart(ws, sLine) - 1); q <= FLRRunEnd(ws, sLine) + 1 && q < runLimit;
                 ++q) {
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
        if (!FLRLineInBand(ws, s->iFirstLine) || !FLRLineInBand(ws, s->iLastLine)) return;
        const bool hor = direction == 1;
        const int32_t half = s->iMeanThickness / 2;
        const int32_t la = s->iFirstLine + half, lb = s->iLastLine - half;
        const int32_t ca = (FLRRunStart(ws, s->iFirstLine) + FLRRunEnd(ws, s->iFirstLine)) / 2;
        const int32_t cb = (FLRRunStart(ws, s->iLastLine) + FLRRunEnd(ws, s->iLastLine)) / 2;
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

}  // namespace

int32_t FLRDecideSegments(const KTImage *image, FLRBandWorkspace *ws, const flr_s_Params *params,
                          const flr_s_Control *control, int32_t direction, flr_s_LineEnd *a, flr_s_LineEnd *b) {
    if (image == nullptr || ws == nullptr || params == nullptr || control == nullptr || a == nullptr || b == nullptr)
        return KT_SUCCESS;
    // The object's pixel value: the first pixel of any traced run holds it.
    int32_t value = -1;
    for (const FLRSegment *s = ws->mainList.pHead; s && value < 0; s = s->pListNext) {
        if (!FLRLineInBand(ws, s->iFirstLine) || FLRRunStart(ws, s->iFirstLine) < 0) continue;
        const int64_t line = s->iFirstLine, q = FLRRunStart(ws, s->iFirstLine);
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
