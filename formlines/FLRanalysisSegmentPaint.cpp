/*
 * FLRanalysisSegmentPaint.cpp - the segment tracer of form-line removal:
 * one measured candidate band is cut into segments (maximal runs of lines
 * of one thickness class), each recorded with its edge fits and thickness
 * means and tested for straight edges, regular thickness and contact with
 * lines found before (FLRanalysisSegmentRecord.cpp), the segments are
 * decided (FLRanalysisSegments.cpp), and the tracer paints the decided
 * segments into the working image. On a line with several runs in the
 * band only the ink on the line's place is painted; that place is taken
 * from a line of the segment's low thickness where a thicker first thin
 * line holds a letter's bar along it, and kept past thin lines a pixel
 * thicker that cover it, and those lines beside a stroke that holds their
 * extra pixel are cut to that place. The run of a removed line is painted
 * through the strokes that touch it between two of its segments (a stroke
 * that crosses it, upright or leaning, keeps its pixels). Between pieces
 * far apart a stroke resting on the line keeps the line's place under it,
 * but not a stroke that only arrives at the line from one side, rising
 * further from it than it runs along it; there the place of a skewed line
 * is followed through the ink, stepping a pixel across where the line
 * does, from one piece's run to the other's.
 */
#include <cstdlib>

#include "core/QXBlock.h"
#include "formlines/FLRLib.h"

namespace {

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
        if (!FLRLineInBand(ws, line)) continue;
        const int32_t a = FLRRunStart(ws, line), b = FLRRunEnd(ws, line);
        const int32_t next = line + step;
        if (next >= s->iFirstLine && next <= s->iLastLine && FLRLineInBand(ws, next) && FLRRunStart(ws, next) >= 0 &&
            std::abs(FLRRunStart(ws, next) - a) > 1)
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
    const int32_t last =
        ws->iLastLine - ws->iFirstLine + 1 > ws->iLineCount ? ws->iFirstLine + ws->iLineCount - 1 : ws->iLastLine;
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
            if (!FLRLineInBand(ws, line) || !isThin(line - ws->iFirstLine)) continue;
            thinSt = ws->pLineRuns[line - ws->iFirstLine];
            thinEn = ws->pLineRuns[ws->iLineCount + line - ws->iFirstLine];
            for (int32_t next = line; !exact(next - ws->iFirstLine) && ++next <= s->iLastLine;) {
                const int32_t k = next - ws->iFirstLine;
                if (!FLRLineInBand(ws, next) || !isThin(k)) break;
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
            if (!FLRLineInBand(ws, line)) return false;
            const int32_t k = line - ws->iFirstLine;
            return ws->pLineRuns[k] >= 0 && !isThin(k);
        };
        auto exactFrom = [&](int32_t line, int32_t step) {
            for (; line >= s->iFirstLine && line <= s->iLastLine; line += step)
                if (FLRLineInBand(ws, line) && isThin(line - ws->iFirstLine) && exact(line - ws->iFirstLine))
                    return line;
            return -1;
        };
        const bool mostlyLow = s->iLowThickness > 0 && s->iMidThickness <= s->iLowThickness;
        int32_t footEnd = -1, footSt = -1, footEn = -1;
        for (int32_t line = s->iFirstLine; line <= s->iLastLine; ++line) {
            if (!FLRLineInBand(ws, line)) continue;
            const int32_t k = line - ws->iFirstLine;
            int32_t st = ws->pLineRuns[k], en = ws->pLineRuns[ws->iLineCount + k];
            if (st < 0) continue;
            if (mostlyLow && line > footEnd && isThin(k) && !exact(k)) {
                footEnd = line;
                while (footEnd < s->iLastLine && FLRLineInBand(ws, footEnd + 1) &&
                       isThin(footEnd + 1 - ws->iFirstLine) && !exact(footEnd + 1 - ws->iFirstLine))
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
