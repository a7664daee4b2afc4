/*
 * CDCFaintBorders.cpp - document borders a few levels off a light backing,
 * and borders found on the backing beside a blurred edge, from line medians
 * of the luminance sample.
 *
 * The edge map flags a step between neighbouring pixels only where it
 * stands above the backing's pixel noise, so paper within about six levels
 * of a light backing leaves no edge there and the border searches stop at
 * the print instead, cutting the paper's margins. Along the whole length of
 * a border the step still shows: the median of the sample pixels on a line
 * parallel to a border, read line after line outward, is nearly free of the
 * noise, of upright streaks (which cross a leaning line in a few points)
 * and of print covering less than half the line. cdcWidenToFaintBorders
 * reads that profile beyond each found border, in 1/16 level, and takes
 * the outermost line that still differs from the backing just beyond it
 * (so a drifting backing is compared where it meets the paper) when every
 * line between it and the border differs the same way at one flat level:
 * the paper's margin. The least difference is 1.5 levels on average, and
 * less (down to 5/8 level) where the backing's line medians beyond the
 * margin change little from line to line. The border then moves out over
 * the paper's blurred edge to the first line past the half of the margin's
 * contrast, where the edge map would have put it. A backing drifting along
 * a border can lie below the paper at one end and above it at the other,
 * its median over the whole span then matching the paper's: where the
 * whole span shows no margin, each third of it is read as a profile of its
 * own, and a margin one third finds is taken when most thirds step off
 * their backing at its line. A line running out of the image at one end
 * reads a drifting backing off centre, a step that is no paper's edge:
 * where the outermost line wholly inside the image shows the backing
 * drifting along the border, only whole lines are read. A border already
 * on the paper's edge has backing right beyond it and stays where it is; a
 * cast shadow fades and is no flat level, and a side whose search reported
 * a shadow is left to the shadow rules. Beyond a band the shadow check
 * cut, lines darker than the backing that fall towards the paper are that
 * shadow's fade, not a margin.
 * On a colour page whose paper shares the backing's luminance at a border,
 * the chrominance magnitude is read the same way. Each line covers the
 * middle two thirds of its border between the corners the border lines
 * meet at; on a turned tall page the other borders' own points can lie
 * an inch or more along their lines from those corners.
 *
 * The edge map, for its part, flags a step as soon as the difference
 * between pixels two or four apart stands above the noise, so on a strong
 * step blurred over a few pixels its outermost flags, where the border
 * searches stop, lie up to three lines out on the backing, and the inward
 * trim then lands on the edge itself: backing shows in the output's outer
 * frame. cdcPullBordersOntoEdges reads the same line medians across each
 * found border and moves a border that lies on the backing in, over the
 * blurred edge, onto the line the middle of the backing-to-paper step
 * crosses (placed by the paper's share summed over the lines), where the
 * trim takes it 0.02 inch inside the edge. A plain step moves a border (no
 * line darker than the backing or past the paper); a border already on the
 * edge stays. Where lines dip below the backing (or the paper begins beyond
 * the lines read), the border and the side's shadow check may have stopped
 * inside a cast shadow beside the edge. A shadow fades gradually out into
 * the backing, while a dark rim on the document's own edge rises to it in a
 * step or two: read again across the line the shadow check cut to, a
 * profile whose darkest line fades out so moves the border on past the
 * shadow onto the line the step from the shadow to the paper crosses; a rim
 * stays in the output, and where a dark rim on the paper's edge has a shadow
 * fading out beyond it, the border moves onto the rim's line. Before either,
 * a border whose shadow check reported nothing (on a dark backing the search
 * may stop out in a shadow the paper casts there, darker than the backing)
 * is read up to 0.15 inch further in: where that is paper, then lines
 * darker than the backing from the paper's edge out that fade to it, the
 * border moves in onto the paper's edge, a glint on that edge counted as
 * paper (it stays inside).
 *
 * Positions are sample pixels of the page record's analysis images; the
 * side lines run x = X0 - (y - Y0)·slope and the top and bottom lines
 * y = Y0 + (x - X0)·slope.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropping";

namespace {

// Line medians are read in 1/16 level (cdcFineMedian).
constexpr int32_t kFine = 16;
// A margin's least mean difference from the backing and the least of each
// of its lines, and the largest difference: a margin further off the
// backing shows in the edge map, and a border found there is the edge
// search's to place.
constexpr int32_t kMarginMin = 3 * kFine / 2;
constexpr int32_t kMarginLine = kFine;
constexpr int32_t kMarginMax = 12 * kFine;
// Where the backing's line medians beyond a margin are quiet, the margin
// stands out at less: its least mean and line differences fall towards
// these as that noise falls.
constexpr int32_t kFaintMin = 5 * kFine / 8;
constexpr int32_t kFaintLine = kFine / 2;

// One border of the page: the point its line passes and whether lines
// step outward towards lower (left, top) or higher (right, bottom)
// coordinates, and whether it runs down the page (sides) or across it.
struct Border {
    int32_t *x, *y;
    bool side, outwardLow;
};

// The median (in 1/16 level) of a sample plane on the line k steps beyond
// the border, over the middle of its span [a, b) (rows for a side, columns
// for the top or bottom); -1 when fewer than half its points lie in the
// image, or (`whole`) when any of them lies outside.
int32_t LineMedian(const CDCInfo &in, const uint8_t *plane, const Border &bd, double slope, int32_t a, int32_t b,
                   int32_t k, bool whole = false) {
    const int32_t W = in.SampleWidth, H = in.SampleHeight;
    const size_t S = static_cast<size_t>(in.nSmpWidthStep);
    std::array<int32_t, 256> hist{};
    int32_t n = 0;
    const int32_t off = bd.outwardLow ? -k : k;
    for (int32_t t = a; t < b; ++t) {
        int32_t x, y;
        if (bd.side) {
            y = t;
            x = cdcRoundHalfAway(*bd.x - (t - *bd.y) * slope) + off;
        } else {
            x = t;
            y = cdcRoundHalfAway(*bd.y + (t - *bd.x) * slope) + off;
        }
        if (x < 0 || x >= W || y < 0 || y >= H) continue;
        ++hist[plane[static_cast<size_t>(y) * S + static_cast<size_t>(x)]];
        ++n;
    }
    if (whole && n < b - a) return -1;
    return n * 2 >= b - a && n > 0 ? cdcFineMedian(hist.data(), n) : -1;
}

// Top, left, right, bottom, as the border records are kept.
std::array<Border, 4> BordersOf(CDCInfo &in) {
    return {{{&in.nBorderPos_T_X, &in.nBorderPos_T_Y, false, true},
             {&in.nBorderPos_L_X, &in.nBorderPos_L_Y, true, true},
             {&in.nBorderPos_R_X, &in.nBorderPos_R_Y, true, false},
             {&in.nBorderPos_B_X, &in.nBorderPos_B_Y, false, false}}};
}

// Where the line of a top or bottom border crosses the line of a side
// border: the column and the row of that corner of the border box.
void Crossing(const Border &tb, const Border &sd, double slope, double *x, double *y) {
    const double x0 = *tb.x, y0 = *tb.y;
    *x = (*sd.x - (y0 - *sd.y) * slope + x0 * slope * slope) / (1 + slope * slope);
    *y = y0 + (*x - x0) * slope;
}

// The middle 2/3 of a border's span [*a, *b) (for a side, the rows between
// the corners its line makes with the top and bottom lines; for the top or
// bottom, the columns between its corners with the side lines), within the
// image; false when it is under half an inch. On a skewed page the corners,
// not the other borders' own points, bound the span: those points lie
// anywhere along their lines, and a tall page's side points near its top
// are columns off the bottom border's ends.
bool MiddleSpan(CDCInfo &in, int32_t i, double slope, int32_t *a, int32_t *b) {
    const std::array<Border, 4> bs = BordersOf(in);
    double x0, y0, x1, y1;
    if (bs[i].side) {
        Crossing(bs[0], bs[i], slope, &x0, &y0), Crossing(bs[3], bs[i], slope, &x1, &y1);
        *a = static_cast<int32_t>(std::lround(y0)), *b = static_cast<int32_t>(std::lround(y1));
    } else {
        Crossing(bs[i], bs[1], slope, &x0, &y0), Crossing(bs[i], bs[2], slope, &x1, &y1);
        *a = static_cast<int32_t>(std::lround(x0)), *b = static_cast<int32_t>(std::lround(x1));
    }
    const int32_t inset = (*b - *a) / 6;
    *a = std::max(*a + inset, 0), *b = std::min(*b - inset, bs[i].side ? in.SampleHeight : in.SampleWidth);
    return *b - *a >= in.SampleResolution / 2;
}

// Moves a border k lines outward (inward when k < 0).
void MoveOut(const Border &bd, int32_t k) {
    if (bd.side) *bd.x += bd.outwardLow ? -k : k;
    else *bd.y += bd.outwardLow ? -k : k;
}

// Whether the page record holds the luminance sample the borders are read on.
bool HasSample(const CDCInfo &in) {
    return in.pSmpImageLum != nullptr && in.SampleWidth >= 1 && in.SampleHeight >= 1 &&
           in.nSmpWidthStep >= in.SampleWidth && in.SampleResolution >= 1;
}

// Whether lines 1..k beyond a border fall towards it: their inner third lies
// a level or more below their outer third.
bool Falls(const int32_t *m, int32_t k) {
    const int32_t third = std::max(1, k / 3);
    int64_t inner = 0, outer = 0;
    for (int32_t j = 0; j < third; ++j) inner += m[1 + j], outer += m[k - j];
    return outer - inner >= static_cast<int64_t>(kFine) * third;
}

// Backing lines read past a candidate edge.
constexpr int32_t kBeyond = 10;

// The backing's level just beyond line k of the line medians m (the line
// after it, on the paper's blurred edge, left out): a drifting backing is
// compared where it meets the paper.
int32_t BackingBeyond(const int32_t *m, int32_t k) {
    std::array<int32_t, kBeyond> t{};
    std::copy(m + k + 2, m + k + 2 + kBeyond, t.begin());
    std::nth_element(t.begin(), t.begin() + kBeyond / 2, t.end());
    return t[kBeyond / 2];
}

// How far the border moves out (0: it stays), from the profile of line
// medians m[0..n) beyond it (m[0] the border's own line); `band` when the
// border's shadow check reported a band beyond it.
int32_t MarginSteps(const int32_t *m, int32_t n, int32_t nPlateau, bool band) {
    const int32_t beyond = kBeyond;
    auto backing = [&](int32_t k) { return BackingBeyond(m, k); };
    // The least mean and line differences of a margin ending at line k:
    // eight and five times the mean change from one backing line median to
    // the next beyond k, within kFaintMin..kMarginMin and
    // kFaintLine..kMarginLine.
    auto least = [&](int32_t k, int32_t *lineMin) {
        int32_t jitter = 0;
        for (int32_t j = k + 2; j + 1 < k + 2 + beyond; ++j) jitter += std::abs(m[j + 1] - m[j]);
        *lineMin = std::clamp(5 * jitter / (beyond - 1), kFaintLine, kMarginLine);
        return std::clamp(8 * jitter / (beyond - 1), kFaintMin, kMarginMin);
    };
    // Every line from k in to the border (its own line, which may touch the
    // print, left out) off the backing the same way, at one flat level.
    auto margin = [&](int32_t k, int32_t bg, int32_t meanMin, int32_t lineMin) {
        const int32_t sign = m[k] > bg ? 1 : -1;
        int32_t lo = 1 << 20, hi = -(1 << 20), sum = 0;
        for (int32_t j = 1; j <= k; ++j) {
            const int32_t d = sign * (m[j] - bg);
            if (d < lineMin || d >= kMarginMax) return false;
            lo = std::min(lo, d), hi = std::max(hi, d), sum += d;
        }
        return sum >= meanMin * k && hi - lo <= std::max(2 * kFine, lo);
    };
    // The outermost such line, coming in from the image's side.
    for (int32_t k = n - beyond - 2; k >= nPlateau; --k) {
        const int32_t bg = backing(k);
        int32_t lineMin = 0;
        const int32_t meanMin = least(k, &lineMin);
        if (std::abs(m[k] - bg) < meanMin || !margin(k, bg, meanMin, lineMin)) continue;
        // Beyond a band the shadow check reported, lines darker than the
        // backing that fall towards the paper are that shadow's fade out
        // into the backing, no paper margin (a margin is one flat level).
        if (band && m[k] < bg && Falls(m, k)) continue;
        // On over the paper's blurred edge to the last line at half the
        // margin's contrast, and one line more: the edge map's borders, too,
        // lie on the first line past a step's middle.
        const int32_t sign = m[k] > bg ? 1 : -1;
        std::array<int32_t, 256> level{};
        int32_t got = 0;
        for (int32_t j = 1; j <= k && got < 256; ++j) level[got++] = sign * (m[j] - bg);
        std::nth_element(level.begin(), level.begin() + got / 2, level.begin() + got);
        const int32_t half = level[got / 2];
        while (k + 2 < n && 2 * sign * (m[k + 1] - bg) >= half) ++k;
        return k + 1;
    }
    return 0;
}

// A border's span is also read in kParts parts, each a line profile of its
// own.
constexpr int32_t kParts = 3;

// Whether the line medians m[0..n) step off the backing within `tol` lines
// of line k: a line at least the least margin off the backing beyond it.
bool StepsNear(const int32_t *m, int32_t n, int32_t k, int32_t tol) {
    for (int32_t j = std::max(1, k - tol); j <= k + tol && j + 2 + kBeyond <= n; ++j)
        if (std::abs(m[j] - BackingBeyond(m, j)) >= kMarginMin) return true;
    return false;
}

// The steps the parts of a span agree on, from each part's profile mp[p]
// (np[p] lines) and the steps kp[p] its own margin test gave: the least
// part steps whose line most of the parts step off the backing near (a
// backing drifting along the border may leave one part's paper at its
// level, or turn the margin's sign from part to part); 0 when none.
int32_t AgreedSteps(const std::array<const int32_t *, kParts> &mp, const std::array<int32_t, kParts> &np,
                    const std::array<int32_t, kParts> &kp, int32_t tol) {
    int32_t best = 0;
    for (int32_t p = 0; p < kParts; ++p) {
        if (kp[p] == 0 || (best > 0 && kp[p] >= best)) continue;
        int32_t n = 0;
        for (int32_t q = 0; q < kParts; ++q) n += q == p || StepsNear(mp[q], np[q], kp[p] - 1, tol) ? 1 : 0;
        if (2 * n > kParts) best = kp[p];
    }
    return best;
}

}  // namespace

namespace {

// Lines read either side of a border, the paper's and the backing's levels
// taken from the outer three of them, the least step between the two and
// the farthest a border moves in.
constexpr int32_t kAcross = 6;
constexpr int32_t kLevelLines = 3;
constexpr int32_t kStepMin = 20 * kFine;
constexpr int32_t kPullMax = 4;

// A cast shadow's fade: the least rise from its darkest line out to the last
// line read, over at least kFadeLines steps, none of them carrying more than
// 1/kFadeShare of it.
constexpr int32_t kFadeMin = 8 * kFine;
constexpr int32_t kFadeLines = 3;
constexpr int32_t kFadeShare = 3;

// The median of the kLevelLines line medians from m[0] on: a level of the
// paper or the backing.
int32_t LevelOf(const int32_t *m) {
    std::array<int32_t, kLevelLines> t{};
    std::copy(m, m + kLevelLines, t.begin());
    std::sort(t.begin(), t.end());
    return t[kLevelLines / 2];
}

// The level of the three lines from k0 on, of line medians m[k + kAcross].
int32_t LevelAt(const int32_t *m, int32_t k0) { return LevelOf(m + k0 + kAcross); }

// Line k spans [k, k + 1) outward from the border's own line; the paper's
// share (its distance from the outer level over the step, summed over the
// lines -kAcross .. last) places the edge, blurred or not, at
// e = -kAcross + sum. The border takes the line the edge crosses, and of two
// lines about as near (the edge within 0.15 line of their boundary), the
// outer one.
int32_t EdgeSteps(int64_t paperShare, int32_t step) {
    const double e = -kAcross + static_cast<double>(paperShare) / step;
    const int32_t k = static_cast<int32_t>(std::floor(e + 0.15));
    return k < 0 && -k <= kPullMax ? -k : 0;
}

// Lines by which a border moves in, from the line medians m[k + kAcross] of
// lines k = -kAcross .. kAcross beyond it (k < 0 on the document's side);
// -1 when a line dips below the backing (a dark rim or a cast shadow) or
// overshoots the paper (read too near the backing, as inside a shadow that
// hides the paper's first lines).
int32_t PullSteps(const int32_t *m) {
    const int32_t paper = LevelAt(m, -kAcross), backing = LevelAt(m, kAcross - kLevelLines + 1);
    const int32_t sign = paper > backing ? 1 : -1, step = sign * (paper - backing);
    if (step < kStepMin) return 0;
    // Distance towards the paper, 0 on the backing, `step` on the paper.
    auto d = [&](int32_t k) { return sign * (m[k + kAcross] - backing); };
    // A plain step: no line dips below the backing (a rim, a shadow) or
    // overshoots the paper.
    const int32_t tol = step / 8;
    int64_t paperShare = 0;
    for (int32_t k = -kAcross; k <= kAcross; ++k) {
        const int32_t v = d(k);
        if (v < -tol || v > step + tol) return -1;
        paperShare += std::clamp(v, 0, step);
    }
    return EdgeSteps(paperShare, step);
}

// Whether the line medians m[k + kAcross] fade from line f out to the last
// line read: they rise by at least kFadeMin over at least kFadeLines lines,
// none of them falling by more than a level or carrying more than
// 1/kFadeShare of the rise.
bool Fades(const int32_t *m, int32_t f) {
    const int32_t rise = m[2 * kAcross] - m[f + kAcross];
    if (rise < kFadeMin || kAcross - f < kFadeLines) return false;
    for (int32_t k = f; k < kAcross; ++k) {
        const int32_t d = m[k + 1 + kAcross] - m[k + kAcross];
        if (d < -kFine || kFadeShare * d > rise) return false;
    }
    return true;
}

// Lines by which a border moves in past a cast shadow beside the paper, from
// the line medians m[k + kAcross] read across the line the shadow check cut
// to (as PullSteps reads them). A shadow fades gradually out into the
// backing: from its darkest line the profile rises over several lines, none
// carrying most of the rise, to the last line read. A dark rim on the
// document's own edge rises to the backing in a step or two and is no such
// fade: it stays, with the border outside it, unless a shadow fades out
// beyond it: the rim, on the line right beside the paper, is then the
// paper's outermost line and the border moves onto it. Past a shadow the
// edge is the step from the shadow beside it to the paper, and the border
// moves onto the line that step's middle crosses.
int32_t PastShadowSteps(const int32_t *m) {
    int32_t f = -kAcross + kLevelLines;
    for (int32_t k = f + 1; k <= kAcross - kFadeLines; ++k)
        if (m[k + kAcross] < m[f + kAcross]) f = k;
    const int32_t dark = m[f + kAcross], paper = LevelAt(m, -kAcross);
    if (paper - dark < kStepMin) return 0;
    if (!Fades(m, f)) {
        // A dark rim on the paper's edge (its line right beside the paper)
        // with a shadow fading out beyond it: the rim's line is the paper's
        // outermost, and the border moves onto it.
        const bool rim = Fades(m, f + 1) && kFadeShare * (paper - m[f - 1 + kAcross]) <= paper - dark;
        return rim && f < 0 ? std::min(-f, kPullMax) : 0;
    }
    // The step to the paper starts from the line inside the darkest, or from
    // the fade's outer end where that line is brighter: a strip of backing
    // between a dark band and the paper is no part of the paper's edge.
    const int32_t outer = std::min(m[f - 1 + kAcross], m[2 * kAcross]), step = paper - outer;
    if (step < kStepMin) return 0;
    int64_t paperShare = 0;
    for (int32_t k = -kAcross; k <= f; ++k) {
        const int32_t v = m[k + kAcross] - outer;
        if (v > step + step / 8) return 0;
        paperShare += std::clamp(v, 0, step);
    }
    return EdgeSteps(paperShare, step);
}

// Lines by which a border found out in a cast shadow moves in onto the
// paper's edge, from the line medians m[k + nIn] of lines k = -nIn ..
// kAcross beyond it; 0 unless the profile is paper, then at the paper's
// edge lines darker than the backing that fade outward to it (over more
// than one line: no line rises by more than 3/4 of the darkest line's
// depth). A dark rim on the paper's own edge ends sharply against the
// backing, and a dip that starts out on the backing is no shadow of the
// paper; both leave the border.
int32_t ShadowSteps(const int32_t *m, int32_t nIn) {
    auto level = [&](int32_t k0) { return LevelOf(m + k0 + nIn); };
    const int32_t paper = level(-nIn), backing = level(kAcross - kLevelLines + 1), step = paper - backing;
    if (step < kStepMin) return 0;
    auto d = [&](int32_t k) { return m[k + nIn] - backing; };
    int32_t edge = -nIn + kLevelLines;  // the first line less than half paper
    while (edge <= kAcross && 2 * d(edge) >= step) ++edge;
    if (edge > 0) return 0;
    int32_t darkest = edge;
    for (int32_t k = edge; k <= kAcross; ++k)
        if (d(k) < d(darkest)) darkest = k;
    // The shadow is darkest on the edge's own line or the next, and only
    // fades outward from there.
    if (darkest > edge + 1 || 16 * d(darkest) >= -step) return 0;
    for (int32_t k = darkest + 1; k <= kAcross; ++k) {
        const int32_t rise = d(k) - d(k - 1);
        if (rise < -step / 16 || 4 * rise > -3 * d(darkest)) return 0;
    }
    // The paper's share of the lines from the last whole paper line out
    // places the edge (the shadow counts as backing); the border takes the
    // line the edge crosses, as on a plain step.
    int64_t paperShare = 0;
    for (int32_t k = edge - 1; k <= kAcross; ++k) paperShare += std::clamp(d(k), 0, step);
    const double e = edge - 1 + static_cast<double>(paperShare) / step;
    const int32_t k = static_cast<int32_t>(std::floor(e + 0.15));
    return k < 0 ? -k : 0;
}

}  // namespace

int32_t cdcPullBordersOntoEdges(CDCInfo *pInfo, double dSlope, const int32_t *pnFound, const int32_t *pnShadow) {
    if (pInfo == nullptr || pnFound == nullptr || pnShadow == nullptr || !HasSample(*pInfo)) return -2;
    CDCInfo &in = *pInfo;
    if (!(pnFound[0] && pnFound[1] && pnFound[2] && pnFound[3])) return 0;
    const std::array<Border, 4> borders = BordersOf(in);
    // Every border's profile is read over the span the others leave, before
    // any moves.
    std::array<int32_t, 4> pull{};
    // Lines read inward of a border left in a cast shadow: the shadow's
    // reach (up to 0.15 inch) and the paper's lines within the window.
    const int32_t nIn = kAcross + cdcRnd(0.15 * in.SampleResolution);
    QXBlock block(qxMulSize(static_cast<size_t>(nIn) + kAcross + 1, sizeof(int32_t)));
    if (!block.ok()) return -9;
    int32_t *deep = block.get<int32_t>();
    for (int32_t i = 0; i < 4; ++i) {
        int32_t a, b;
        if (pnShadow[i] > 0 || !MiddleSpan(in, i, dSlope, &a, &b)) continue;
        // The line medians across line `at` beyond the border.
        std::array<int32_t, 2 * kAcross + 1> m{};
        auto read = [&](int32_t at) {
            for (int32_t k = -kAcross; k <= kAcross; ++k) {
                m[k + kAcross] = LineMedian(in, in.pSmpImageLum, borders[i], dSlope, a, b, at + k);
                if (m[k + kAcross] < 0) return false;
            }
            return true;
        };
        if (!read(0)) continue;
        // A border the search left out in a cast shadow the shadow check did
        // not report: the profile is read further in, to the paper (a plain
        // step within the shadow is no edge of the paper).
        bool deepWhole = pnShadow[i] == 0;
        for (int32_t k = -nIn; k <= kAcross && deepWhole; ++k) {
            deep[k + nIn] = LineMedian(in, in.pSmpImageLum, borders[i], dSlope, a, b, k);
            deepWhole = deep[k + nIn] >= 0;
        }
        if (deepWhole) pull[i] = ShadowSteps(deep, nIn);
        if (pull[i] != 0) continue;
        // A shadow check that reported a band (a negative shadow: a cast
        // shadow, or the blurred edge's own rise) already moves the border
        // in by that band.
        const int32_t band = -std::min(0, pnShadow[i]);
        const int32_t plain = PullSteps(m.data());
        if (plain >= 0) pull[i] = std::max(0, plain - band);
        // A shadow left (wholly or in part) beside the paper: the border
        // moves on from where the band ends onto the paper's edge.
        else if (read(-band)) pull[i] = PastShadowSteps(m.data());
    }
    int32_t moved = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (pull[i] == 0) continue;
        QXLOG(QXLOG_L4, "Border %d pulled in onto the edge by %d\n", i, pull[i]);
        MoveOut(borders[i], -pull[i]);
        ++moved;
    }
    return moved;
}

int32_t cdcWidenToFaintBorders(CDCInfo *pInfo, double dSlope, const int32_t *pnFound, const int32_t *pnShadow) {
    if (pInfo == nullptr || pnFound == nullptr || pnShadow == nullptr || !HasSample(*pInfo)) return -2;
    CDCInfo &in = *pInfo;
    if (!(pnFound[0] && pnFound[1] && pnFound[2] && pnFound[3])) return 0;
    const int32_t R = in.SampleResolution;
    const int32_t plateau = std::max(3, cdcRnd(0.03 * R));  // the border moves at least this far
    const int32_t reach = cdcRnd(1.5 * R);                  // lines read beyond the border
    const size_t len = static_cast<size_t>(reach) + 1;
    QXBlock block(qxMulSize(len, 1 + kParts, sizeof(int32_t)));
    if (!block.ok()) return -9;
    int32_t *m = block.get<int32_t>();
    const std::array<Border, 4> borders = BordersOf(in);
    int32_t moved = 0;
    // The sides first, over the rows between the top and bottom borders;
    // then the top and bottom, over the columns between the (moved) sides.
    for (const int32_t i : {1, 2, 0, 3}) {
        const Border &bd = borders[i];
        int32_t a, b;
        if (pnShadow[i] > 0 || !MiddleSpan(in, i, dSlope, &a, &b)) continue;
        // Luminance first; on a colour page whose paper shares the backing's
        // luminance there, the chrominance magnitude.
        int32_t k = 0;
        for (const uint8_t *plane : {in.pSmpImageLum, in.pSmpImageChr}) {
            if (plane == nullptr || k > 0) continue;
            // Lines that run out of the image at one end are read only where
            // the outermost whole line shows no drift along the border (its
            // first and last parts within a level): over a drifting backing
            // the median of what is left moves as points drop out.
            int32_t nWhole = 0;
            while (nWhole <= reach && LineMedian(in, plane, bd, dSlope, a, b, nWhole, true) >= 0) ++nWhole;
            bool whole = false;
            if (nWhole > 0) {
                const int32_t third = (b - a) / kParts, last = nWhole - 1;
                const int32_t v0 = LineMedian(in, plane, bd, dSlope, a, a + third, last, true);
                const int32_t v1 = LineMedian(in, plane, bd, dSlope, b - third, b, last, true);
                whole = std::abs(v0 - v1) >= kFine;
            }
            // Reads the line medians over [a0, b0) into p, outward while each
            // line lies in the image (wholly, where `whole`); returns how many.
            auto profile = [&](int32_t a0, int32_t b0, int32_t *p) {
                int32_t n = 0;
                while (n <= reach) {
                    const int32_t v = LineMedian(in, plane, bd, dSlope, a0, b0, n, whole);
                    if (v < 0) break;
                    p[n++] = v;
                }
                return n;
            };
            k = MarginSteps(m, profile(a, b, m), plateau, pnShadow[i] < 0);
            if (k > 0) continue;
            // A backing that drifts along the border can match the paper's
            // level over the whole span while the margin stands clear of it
            // where each part is read: the parts' own profiles, where most
            // of them find the same margin.
            std::array<const int32_t *, kParts> mp{};
            std::array<int32_t, kParts> np{}, kp{};
            for (int32_t p = 0; p < kParts; ++p) {
                int32_t *pm = m + len * static_cast<size_t>(1 + p);
                const int32_t a0 = a + (b - a) * p / kParts, b0 = a + (b - a) * (p + 1) / kParts;
                mp[p] = pm, np[p] = profile(a0, b0, pm);
                kp[p] = MarginSteps(pm, np[p], plateau, pnShadow[i] < 0);
            }
            k = AgreedSteps(mp, np, kp, plateau);
        }
        if (k == 0) continue;
        QXLOG(QXLOG_L4, "Faint border %d moved out by %d\n", i, k);
        MoveOut(bd, k);
        ++moved;
    }
    return moved;
}
