/*
 * BPtransition.cpp - the transition tests of the older pipeline: color (24-bit
 * pages) and gray (8-bit pages), their ground level (find_ground) and their
 * quadrant searches (ColorCountTransitionNumber, GrayCountTransitionNumber).
 *
 * A transition is a pixel brighter than its neighbour `jump` columns away by
 * more than a contrast margin while the neighbour is not page ground. The
 * tests count transitions in windows of h_ref x w_ref pixels: first in the
 * left and right halves of a band near the bottom and one near the top, then
 * along scan lines that converge on each quadrant's outer corner. The first
 * window whose density reaches the limit makes the page not blank.
 *
 * Both tests share one template over the pixel layout (one byte or three).
 * Bands and windows are clipped into the page, so small pages and narrow
 * ones read nothing outside it.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "blankpage/BPLib.h"

// Decides whether a page is blank. color and gray both run TransitionTest, which takes the ground
// level from find_ground, picks its limits with bpColorParams or bpGrayParams, checks the edge
// bands with Region and then calls QuadrantSearch for cordMode 1 to 4 in that order. In these
// steps 0 means not blank and 1 means nothing found, and a 0 ends the run at once; the test itself
// also returns 2 for bad arguments or a failed allocation. The page limits come from the globals
// bpBounds and bpBackgroundValue, which must be set for the page beforehand. The quadrant view
// outlives a single search, so a run that ends early has to release it with a separate free call.
static constexpr const char kLogSource[] = "BPtransition";

// Rewritten by each run of TransitionTest that passes its argument check; it holds -1 when
// find_ground sees no clear ground.
int32_t bpGroundLevel = 0;

namespace {

// The format is joined to the prefix at compile time, so fmt has to be a string literal. __LINE__
// gives the line of the macro's use, not of this definition.
#define BPLOG(level, fmt, ...) WriteDebugLog((level), "", "   ", "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

// One pointer per layout, kept between calls: cordMode 1 builds the view, cordMode 4 frees it
// after a blank result, and a call with free set to 1 drops it earlier. Runs of the same test
// share the pointer and must not overlap.
uint8_t **gColorView = nullptr;   // quadrant page views, cordMode 1 to 4 of one run
uint8_t **gGrayView = nullptr;

// Pixel layouts: S is the compared value, anyBelow / anyAtLeast the channel
// tests, ground the "all channels in range" test.
struct Gray {
    static constexpr int kBytes = 1;
    static int32_t S(const uint8_t *p) { return p[0]; }
    static bool anyBelow(const uint8_t *p, int32_t v) { return p[0] < v; }
    static bool anyAbove(const uint8_t *p, int32_t v) { return p[0] > v; }
    static bool inRange(const uint8_t *p, int32_t lo, int32_t up) { return p[0] >= lo && p[0] <= up; }
};
// The channel tests look at each byte alone, but S adds the three channels and so runs from 0 to
// 765. A color contrast of 70 is therefore a difference in the sum, about 23 per channel when all
// three change alike.
struct Color {
    static constexpr int kBytes = 3;
    static int32_t S(const uint8_t *p) { return p[0] + p[1] + p[2]; }
    static bool anyBelow(const uint8_t *p, int32_t v) { return p[0] < v || p[1] < v || p[2] < v; }
    static bool anyAbove(const uint8_t *p, int32_t v) { return p[0] > v || p[1] > v || p[2] > v; }
    static bool inRange(const uint8_t *p, int32_t lo, int32_t up) {
        return p[0] >= lo && p[0] <= up && p[1] >= lo && p[1] <= up && p[2] >= lo && p[2] <= up;
    }
};

template <typename Px>
struct View {
    // Borrowed from the caller, with rows packed without padding; width counts pixels, not bytes.
    const uint8_t *vec;
    int64_t width, high;
    const uint8_t *px(int64_t y, int64_t x) const {
        return vec + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * Px::kBytes;
    }
    bool inside(int64_t y, int64_t x) const { return y >= 0 && x >= 0 && y < high && x < width; }
};

// Quadrant search arguments.
struct Quadrant {
    // Ground level of the page; -1 (no ground found) still gives a valid range, 0 to 49.
    int background;
    int32_t limit, contrast;
    int cordMode, userDefine, noCheck, back;
    // Density limit as a fraction of the window area, for example 0.01 for one transition in a
    // hundred pixels.
    double line;
    int64_t h_ref, w_ref, area;
    int jump;
    // Line and column bounds for counted pixels, both ends included.
    int64_t istr, iend, jstr, jend;
};

// Searches one quadrant: cordMode 1 is bottom right, 2 bottom left, 3 top left and 4 top right.
// Returns 0 at the first dense window, 1 when none is found or after a free-only call, and 2 when
// the view can't be built. A 0 leaves the view allocated, whatever the mode, so the caller must
// follow it with freeOnly = 1.
template <typename Px>
int QuadrantSearch(const char *func, uint8_t **&view, const View<Px> &pg, const Quadrant &q, int freeOnly) {
    int32_t lo, up;
    bpGroundRange(q.background, &lo, &up);
    constexpr bool kGray = Px::kBytes == 1;
    const uint64_t start = bpNowMs();
    WriteDebugLog(4, "", "   ", "-->[%s:%d] %s in\n", kLogSource, __LINE__, func);
    // The page and quadrant values are not used for page access on this path, so they may be
    // empty.
    if (freeOnly == 1) {
        if (view) FreeMatrixU8(&view);
        view = nullptr;
        WriteDebugLog(4, "", "   ",
                      kGray ? "<--[%s:%d] %s out(Not to do GrayCountTransitionNumber)\n" : "<--[%s:%d] %s out\n",
                      kLogSource, __LINE__, func);
        return 1;
    }
    // Mode 1 starts a new run, so a view left over from an earlier one is freed before the new one
    // is built; later modes reuse it.
    if (q.cordMode == 1 || view == nullptr) {
        if (view) FreeMatrixU8(&view);
        view = nullptr;
        if (!MakeSubMatrixU8(const_cast<uint8_t *>(pg.vec), pg.high, pg.width * Px::kBytes, &view, pg.high,
                             pg.width * Px::kBytes, Px::kBytes, 0, 0)) {
            view = nullptr;
            WriteDebugLog(4, "", "   ", kGray ? "<--[%s:%d] %s out(out of memory)\n" : "<--[%s:%d] %s out(OutofMemory)\n",
                          kLogSource, __LINE__, func);
            return 2;
        }
    }
    const int cm = q.cordMode;
    // The scan lines are laid out in this reduced span. On a page too small for it U or V falls to
    // zero or below, and the distance check at the head of the pass loop then ends the search with
    // 1 before any pixel is read.
    const int64_t U = pg.width - 2 * q.w_ref, V = pg.high - q.w_ref;
    // Densities are compared as integers in units of 1/65536: a line of 0.01 becomes 655. With a
    // 128 x 128 window (area 16384) each transition adds 4, so 163 give 652 and pass, while 164
    // give 656 and make the page not blank.
    const int32_t Intline = static_cast<int32_t>(q.line * 65536);
    // Reached only at the end of a search that found nothing, so it frees the view after the
    // fourth blank quadrant and leaves it in place for modes 1 to 3.
    auto release = [&]() {
        if (cm == 4 && view) {
            FreeMatrixU8(&view);
            view = nullptr;
        }
    };
    // Reads the pixel without a bounds check; the scan loops call inside before it, and that order
    // must stay.
    auto ground = [&](int64_t y, int64_t x) { return Px::inRange(pg.px(y, x), lo, up); };
    auto bright = [&](int64_t y, int64_t x) { return pg.inside(y, x) && Px::anyAbove(pg.px(y, x), q.limit); };
    // Both the pixel and its neighbour column must lie in the page, but the margin and the bounds
    // apply to the pixel alone.
    auto cellOk = [&](int64_t l, int64_t c, int64_t qc) {
        return l >= q.noCheck && l <= pg.high - q.noCheck && c >= q.noCheck && c <= pg.width - q.noCheck &&
               l >= q.istr && l <= q.iend && c >= q.jstr && c <= q.jend && pg.inside(l, c) && pg.inside(l, qc);
    };
    // The area must not be zero; the public entry points reject anything below 1 before a search
    // starts.
    auto density = [&](uint64_t count) { return static_cast<int64_t>((count * 65536u) / static_cast<uint64_t>(q.area)); };
    // Scales the line positions so that mode 1 starts one halving earlier than the others. Its
    // first pass runs through the middle of the span over the full height and width, which covers
    // the centre cross for all four quadrants.
    const int64_t D = cm == 1 ? 4 : 2;
    // Le and Ce start where the first pass will put its lines (for mode 2 at three quarters of V
    // and a quarter of U), so the first distance check already judges real positions.
    int64_t Le = cm == 1 ? V >> 1 : cm == 2 ? (3 * V) >> 2 : V >> 2;
    int64_t Ce = cm == 4 ? (3 * U) >> 2 : cm == 1 ? U >> 1 : U >> 2;
    const int dir = cm == 1 || cm == 4 ? 1 : -1;   // neighbour side on horizontal lines

    // Vertical window beside column Ce at line y: 0 not blank, 1 nothing.
    auto vertical = [&](int64_t T, int64_t B, int64_t col) {
        // The lower quadrants scan down from T and the upper ones up from B, so both move from the
        // inner part of the page to its edge. The end they move toward is not tested itself.
        const bool down = cm == 1 || cm == 2;
        for (int64_t y = down ? T : B; down ? y < B : y > T;) {
            // Ground pixels are passed one at a time, so a window is opened at the first pixel on
            // the line that is not ground. The inside test must come first because ground reads
            // the page.
            if (!pg.inside(y, col) || ground(y, col)) {
                y += down ? 1 : -1;
                continue;
            }
            uint64_t tr = 0, tr2 = 0;
            // A window that would leave the span is not counted, yet the scan still moves on by a
            // whole window below.
            const bool fits = q.h_ref > 0 && (down ? y + q.h_ref <= V : y >= q.h_ref) &&
                              !((cm == 2 || cm == 3) ? col < q.h_ref : col + q.h_ref > U);
            if (fits) {
                // When scanning up, y is the window's last line. Columns start h_ref left of the
                // scan line and run for w_ref: with 128 x 128 they end just before the line, with
                // h_ref 20 and w_ref 40 they lie around it, from col - 20 to col + 19.
                const int64_t l0 = down ? y : y - q.h_ref + 1;
                for (int64_t l = l0; l < l0 + q.h_ref; ++l)
                    for (int64_t c = col - q.h_ref; c < col - q.h_ref + q.w_ref; ++c) {
                        if (!cellOk(l, c, c + q.jump)) continue;
                        const uint8_t *P = pg.px(l, c), *Q = pg.px(l, c + q.jump);
                        // The right-hand neighbour is used in all four modes here, unlike in
                        // horizontal. A neighbour in the ground range doesn't count, so a bright
                        // spot on plain ground adds nothing.
                        if (Px::S(Q) + q.contrast < Px::S(P) && !Px::inRange(Q, lo, up)) ++tr;
                        // This second count goes to the log only and has no part in the decision.
                        if (Px::anyBelow(P, q.back)) ++tr2;
                    }
            }
            const int64_t var = density(tr);
            if (var >= Intline) {
                WriteDebugLog(4, "", "   ", kGray ? "<--[%s:%d] %s out(Not blank page)\n" : "<--[%s:%d] %s out(false)\n",
                              kLogSource, __LINE__, func);
                WriteDebugLog(9, "", "   ",
                              cm <= 2 ? "[%s:%d] 1&2: tr_count=%d,tr_count2=%d,tr_var=%d,Intline=%d\n"
                                      : "[%s:%d] 3&4: tr_count=%d,tr_count2=%d,tr_var=%d,Intline=%d\n",
                              kLogSource, __LINE__, static_cast<int>(tr), static_cast<int>(tr2), static_cast<int>(var),
                              Intline);
                return 0;
            }
            y += down ? q.h_ref + 1 : -(q.h_ref + 1);
        }
        return 1;
    };
    auto horizontal = [&](int64_t L, int64_t R, int64_t row) {
        const bool right = cm == 1 || cm == 4;
        for (int64_t x = right ? L : R; right ? x < R : x > L;) {
            if (!pg.inside(row, x) || ground(row, x)) {
                x += right ? 1 : -1;
                continue;
            }
            uint64_t tr = 0;
            // The window is centred on the row, so half of h_ref must fit on the outer side; along
            // the row a full w_ref must fit in the span.
            const bool fits = q.h_ref > 0 && !((cm == 1 || cm == 2) ? row + q.h_ref / 2 > V : row < q.h_ref / 2) &&
                              !(right ? x + q.w_ref > U : x < q.w_ref + 1);
            if (fits) {
                const int64_t l0 = row - q.h_ref / 2;
                // When scanning left, x is the window's last column. The column loop is also cut
                // to L and R, so the window stays on its line segment.
                const int64_t c0 = right ? x : x - q.w_ref + 1;
                for (int64_t l = l0; l < l0 + q.h_ref; ++l)
                    for (int64_t c = std::max(c0, L); c < c0 + q.w_ref && c <= R; ++c) {
                        // The neighbour lies toward the quadrant's outer side: right for modes 1
                        // and 4, left for 2 and 3.
                        const int64_t qc = c + dir * q.jump;
                        if (!cellOk(l, c, qc)) continue;
                        const uint8_t *P = pg.px(l, c), *Q = pg.px(l, qc);
                        if (Px::S(Q) + q.contrast < Px::S(P) && !Px::inRange(Q, lo, up)) ++tr;
                    }
            }
            const int64_t var = density(tr);
            if (var >= Intline) {
                // The colour search's right-going lines log their exit without the depth mark.
                WriteDebugLog(4, "", "   ",
                              kGray    ? "<--[%s:%d] %s out(Not blank page)\n"
                              : right ? "[%s:%d] %s out(false)\n"
                                      : "<--[%s:%d] %s out(false)\n",
                              kLogSource, __LINE__, func);
                WriteDebugLog(9, "", "   ",
                              right ? "[%s:%d] 1&4: tr_count=%d,tr_var=%d,Intline=%d\n"
                                    : "[%s:%d] 2&3: tr_count=%d,tr_var=%d,Intline=%d\n",
                              kLogSource, __LINE__, static_cast<int>(tr), static_cast<int>(var), Intline);
                return 0;
            }
            x += right ? q.w_ref + 1 : -(q.w_ref + 1);
        }
        return 1;
    };

    // Each pass halves the distance of the lines from the outer edge. With V = 1600, mode 1 puts
    // its rows 800, 400, 200 lines from the end of the span, and mode 3 puts them at 400, 200,
    // 100. The limit of 64 keeps the shifts valid for a 64-bit value.
    for (int l = 3; l < 64; ++l) {
        const int64_t hDist = cm <= 2 ? V - Le : Le;
        const int64_t vDist = cm == 1 || cm == 4 ? U - Ce : Ce;
        // Le and Ce still hold the previous pass's lines, so the search stops once one of those is
        // within a window of the edge.
        if (hDist <= q.h_ref || vDist <= q.w_ref) break;
        const int64_t A = (2 * D * V) >> l, F = (D * V) >> l, C = (D * U) >> l, E = (2 * D * U) >> l;
        // True for exactly one pass per quadrant: l = 4 in mode 1 and l = 3 in the others, the
        // pass whose column would be a quarter of U from the outer edge.
        const bool userLevel = (D >> (l - 2)) == 1;
        const int64_t lines = userLevel ? (q.userDefine == 0 ? 1 : q.userDefine) : 1;
        Ce = cm == 1 || cm == 4 ? U - C : C;
        for (int64_t k = 1; k <= lines; ++k) {
            int64_t col = Ce;
            if (userLevel) {
                // Spreads userDefine columns evenly over the quadrant's half in place of the
                // single one. With U = 800 and userDefine = 3, modes 1 and 4 use columns 500, 600
                // and 700, modes 2 and 3 use 100, 200 and 300.
                const int64_t base = (k * U) / (static_cast<int64_t>(q.userDefine) + 1);
                col = cm == 1 || cm == 4 ? (base + U) >> 1 : base >> 1;
            }
            // With userDefine 0 the base is U itself, so in modes 1 and 4 the column lands on U
            // and the vertical scan of this pass is left out.
            if (col >= U) break;
            // Ends of the vertical line; "find" ends are searched for.
            auto findUpper = [&]() {
                // Takes the first bright pixel in the top h_ref lines as the start, which leaves
                // out a dark edge; if there is none, the whole strip is skipped.
                for (int64_t y = 0; y < q.h_ref; ++y)
                    if (bright(y, col)) return y;
                return q.h_ref;
            };
            // The mirror of findUpper: looks from V upward through h_ref lines and otherwise gives
            // up that strip.
            auto findLower = [&]() {
                if (bright(V, col)) return V;
                for (int64_t y = V - 1; y >= V - q.h_ref + 1; --y)
                    if (bright(y, col)) return y;
                return V - q.h_ref;
            };
            int64_t T, B;
            if (cm <= 2) {
                // The upper end is searched for only when the line spans the full height, as in
                // the first pass of mode 1; shorter lines begin at their computed inner end.
                T = V - A == 0 ? findUpper() : V - A;
                B = findLower();
            } else {
                T = findUpper();
                B = A == V ? findLower() : A;
            }
            if (T < B && vertical(T, B, col) == 0) return 0;
        }
        // Set after the vertical lines of this pass, because the horizontal line and the next
        // distance check both use it.
        Le = cm <= 2 ? V - F : F;
        auto findLeft = [&]() {
            for (int64_t x = 0; x < q.w_ref; ++x)
                if (bright(Le, x)) return x;
            return q.w_ref;
        };
        auto findRight = [&]() {
            if (bright(Le, U)) return U;
            for (int64_t x = U - 1; x >= U - q.w_ref + 1; --x)
                if (bright(Le, x)) return x;
            return U - q.w_ref;
        };
        int64_t Lx, Rx;
        if (cm == 1 || cm == 4) {
            Lx = U - E == 0 ? findLeft() : U - E;
            Rx = findRight();
        } else {
            Lx = findLeft();
            Rx = E == U ? findRight() : E;
        }
        if (Rx > Lx && horizontal(Lx, Rx, Le) == 0) return 0;
    }
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    release();
    WriteDebugLog(4, "", "   ", kGray ? "<--[%s:%d] %s out(Blank page)\n" : "<--[%s:%d] %s out\n", kLogSource,
                  __LINE__, func);
    return 1;
}

using Params = BPTransitionParams;

// The log lines of one edge region: on the not-blank exit and after its last
// band line. The colour test gives the start column in bytes, the gray test
// in pixels.
struct RegionLog {
    const char *hit, *last;
};
// Both tables keep the order base left, base right, top left, top right, since a band gives the
// index of its left entry and the right region takes the next one.
constexpr RegionLog kColorLogs[4] = {
    {"[%s:%d] base_left(R): j_str_byte=%d tr_var=%d Intline2=%d\n",
     "[%s:%d] base_left: j_str_byte=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] base_right(R): j_end_byte=%d tr_var=%d Intline2=%d\n",
     "[%s:%d] base_right: j_end_byte=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] top_left(R): j_str_byte=%d tr_var=%d Intline2=%d\n",
     "[%s:%d] top_left: j_str_byte=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] top_right(R): j_end_byte=%d tr_var=%d Intline2=%d\n",
     "[%s:%d] top_right: j_end_byte=%d tr_var=%d Intline2=%d\n"},
};
constexpr RegionLog kGrayLogs[4] = {
    {"[%s:%d] base_left(R): j_str=%d tr_var=%d Intline2=%d\n", "[%s:%d] base_left: j_str=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] base_right(R): j_end=%d tr_var=%d Intline2=%d\n", "[%s:%d] base_right: j_end=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] top_left(R): j_str=%d tr_var=%d Intline2=%d\n", "[%s:%d] top_left: j_str=%d tr_var=%d Intline2=%d\n"},
    {"[%s:%d] top_right(R): j_end=%d tr_var=%d Intline2=%d\n", "[%s:%d] top_right: j_end=%d tr_var=%d Intline2=%d\n"},
};

// One edge region of a band (lines b0..b1 of the page).
template <typename Px>
int Region(const View<Px> &pg, const Params &pr, int64_t b0, int64_t b1, bool left, int64_t jump, int64_t w_ref,
           int64_t area, int64_t firstStart, bool grayRules, bool baseRight, const RegionLog &log) {
    // Same 1/65536 units as the quadrant search, but with the separate limit line2.
    const int32_t Intline2 = static_cast<int32_t>(pr.line2 * 65536);
    const int64_t half = pg.width / 2;
    // Kept from one line to the next: a line with no bright pixel reuses the start of the line
    // before. Gray begins with a given column, color with none.
    int64_t start = grayRules ? firstStart : -1;
    int64_t var = 0;
    for (int64_t r = b0; r <= b1; ++r) {
        // Start column of this band line.
        if (left) {
            // The color limit is lowered by one so that the strict test accepts the limit itself:
            // 138 counts for color, while gray needs a value above its limit.
            for (int64_t c = std::max<int64_t>(bpBounds.jstr, 0); c < half; ++c)
                if (Px::anyAbove(pg.px(r, c), pr.startLimit - (grayRules ? 0 : 1))) {
                    start = c;
                    break;
                }
        } else if (bpBounds.jend > half) {
            for (int64_t c = std::min(bpBounds.jend, pg.width - 1); c > half; --c)
                if (Px::anyAbove(pg.px(r, c), pr.startLimit - (grayRules ? 0 : 1))) {
                    start = c;
                    break;
                }
        }
        // Color lines are skipped until one has shown a bright start column.
        if (start < 0 && !grayRules) continue;
        // Cleared for each line r but summed over all windows opened on that line, so the density
        // can exceed that of one full window.
        uint64_t count = 0;
        if (left) {
            // A dark pixel on line r opens a window over the whole height of the band, after which
            // x moves past it; without one x still jumps w_ref + 1 columns. Unlike the quadrant
            // search, the count doesn't ask whether the neighbour is ground.
            for (int64_t x = start; x >= 0 && x < half; x += w_ref + 1) {
                if (!Px::anyBelow(pg.px(r, x), pr.darkLimit)) continue;
                for (int64_t i = b0; i <= b1; ++i)
                    for (int64_t j = x; j < x + w_ref && j + jump < pg.width; ++j)
                        if (Px::S(pg.px(i, j)) > Px::S(pg.px(i, j + jump)) + pr.contrast) ++count;
            }
        } else {
            int64_t x = grayRules && baseRight ? start - 1 : start;
            // A gray start may still be the bound it was given; the width test keeps such a column
            // from being read when it lies outside the page.
            while (x > half && x < pg.width) {
                if (Px::anyBelow(pg.px(r, x), pr.darkLimit)) {
                    const int64_t j1 = grayRules ? x - 1 : x;
                    // The lower column limit of jump keeps the left neighbour j - jump from going
                    // below 0.
                    for (int64_t i = b0; i <= b1; ++i)
                        for (int64_t j = std::max(x - w_ref + 1, jump); j <= j1; ++j)
                            if (Px::S(pg.px(i, j)) > Px::S(pg.px(i, j - jump)) + pr.contrast) ++count;
                }
                if (grayRules ? !(x > w_ref) : x < w_ref) break;
                x -= w_ref + 1;
            }
        }
        var = static_cast<int64_t>((count * 65536u) / static_cast<uint64_t>(area));
        if (var >= Intline2) {
            WriteDebugLog(9, "", "   ", log.hit, kLogSource, __LINE__, static_cast<int>(start * Px::kBytes),
                          static_cast<int>(var), Intline2);
            return 0;
        }
    }
    WriteDebugLog(9, "", "   ", log.last, kLogSource, __LINE__, static_cast<int>(start * Px::kBytes),
                  static_cast<int>(var), Intline2);
    return 1;
}

// The shared body of color and gray.
template <typename Px>
int TransitionTest(const char *func, uint8_t **&view, const uint8_t *vec, int64_t width, int64_t high,
                   int resolution, int16_t mode, double user, double gamma, int no_check, int64_t h_ref,
                   int64_t w_ref, int64_t area, double threshold) {
    const uint64_t start = bpNowMs();
    WriteDebugLog(3, "", "   ", "->[%s:%d] %s in\n", kLogSource, __LINE__, func);
    const bool grayRules = Px::kBytes == 1;
    // Read for the log only, and guarded so that a page of 128 bytes or fewer logs 0.
    const int v128 = vec != nullptr && width > 0 && high > 0 &&
                             static_cast<uint64_t>(width) * static_cast<uint64_t>(high) * Px::kBytes > 128
                         ? vec[128]
                         : 0;
    const char *const b = "   ";
    if (grayRules)
        BPLOG(6,
              "vec[128]=%d\n%20swidth=%ld\n%20shigh=%ld\n%16s    resolution=%d\n%20smode=%d\n%20suser=%f\n%20sgamma=%f\n"
              "%20sno_check=%d\n%16s    h_ref=%ld\n%20sw_ref=%ld\n%20sarea=%ld\n%20sthreshold=%f\n",
              v128, b, static_cast<long>(width), b, static_cast<long>(high), b, resolution, b, mode, b, user, b, gamma,
              b, no_check, b, static_cast<long>(h_ref), b, static_cast<long>(w_ref), b, static_cast<long>(area), b,
              threshold);
    else
        BPLOG(6,
              "vec[128]=%d\n%21swidth=%ld\n%21shigh=%ld\n%17s    resolution=%d\n%21smode=%d\n%21suser=%f\n%21sgamma=%f\n"
              "%21sno_check=%d\n%17s    h_ref=%ld\n%21sw_ref=%ld\n%21sarea=%ld\n%21sthreshold=%f\n",
              v128, b, static_cast<long>(width), b, static_cast<long>(high), b, resolution, b, mode, b, user, b, gamma,
              b, no_check, b, static_cast<long>(h_ref), b, static_cast<long>(w_ref), b, static_cast<long>(area), b,
              threshold);
    // Must come before find_ground and Region: a zero area would divide by zero there, and the
    // windows need positive sizes. The result 2 is shared with failed allocations.
    if (vec == nullptr || width < 1 || high < 1 || area < 1 || h_ref < 1 || w_ref < 1) return 2;
    const View<Px> pg{vec, width, high};
    int64_t lines = high;
    uint8_t spread = 0;   // a bright last pixel leaves the spread unset: 0
    // The mode has to match the pixel layout, because find_ground takes one byte per pixel for
    // mode 8 and three for any other value.
    bpGroundLevel = find_ground(vec, width, high, mode, &lines, &spread);
    const int g = bpGroundLevel;
    const Params pr = grayRules ? bpGrayParams(gamma, g, spread, resolution, threshold)
                                : bpColorParams(gamma, resolution, threshold);
    BPLOG(9, "line=%f  line2=%f\n", pr.line, pr.line2);
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
    const int64_t jump = resolution < 300 ? 1 : 2;
    auto notBlank = [&]() {
        WriteDebugLog(3, "", "   ", "<-[%s:%d] %s out(false)\n", kLogSource, __LINE__, func);
        return 0;
    };
    // Base band: h_ref lines ending no_check lines above X; top band: h_ref
    // lines from h_ref (or istr + h_ref); both clipped into the page.
    const int64_t X = bpBackgroundValue == 0 ? bpBounds.iend : lines;
    struct Band {
        int64_t b0, b1;
        int logs;   // the left region's entry of the log tables; the right one follows
        bool base;
    };
    const RegionLog *logs = grayRules ? kGrayLogs : kColorLogs;
    const int64_t topStart = bpBackgroundValue == 0 ? bpBounds.istr + h_ref : h_ref;
    const Band bands[2] = {{X - h_ref - no_check, X - no_check - 1, 0, true},
                           {topStart, topStart + h_ref - 1, 2, false}};
    for (const Band &band : bands) {
        const int64_t b0 = std::max<int64_t>(band.b0, 0), b1 = std::min<int64_t>(band.b1, high - 1);
        // A band lying wholly outside the page is passed over and doesn't count against a blank
        // result.
        if (b0 > b1) continue;
        uint8_t **rows = nullptr;
        if (!MakeSubMatrixU8(const_cast<uint8_t *>(vec), high, width * Px::kBytes, &rows, b1 - b0 + 1,
                             width * Px::kBytes, Px::kBytes, b0, 0)) {
            WriteDebugLog(3, "", "   ",
                          !band.base && bpBackgroundValue != 0 ? "<-[%s:%d] %s out(OutofMemory) \n\n"
                                                               : "<-[%s:%d] %s out(OutofMemory)\n",
                          kLogSource, __LINE__, func);
            return 2;
        }
        const int64_t leftStart = band.base ? 0 : bpBounds.jstr;
        int r = Region(pg, pr, b0, b1, true, jump, w_ref, area, leftStart, grayRules, band.base, logs[band.logs]);
        if (r == 1)
            r = Region(pg, pr, b0, b1, false, jump, w_ref, area, bpBounds.jend, grayRules, band.base,
                       logs[band.logs + 1]);
        // Freed before the result is looked at, so the not-blank exit needs no cleanup of its own.
        FreeMatrixU8(&rows);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
        if (r == 0) return notBlank();
    }
    // Turns the sensitivity into a number of extra columns: 0.25 gives (1 - 0.25) / 0.25 = 3. Zero
    // can't be divided by and takes half the page width instead.
    const int user_define = user != 0 ? round_half_up((1 - user) / user) : static_cast<int>(width / 2);
    static constexpr const char *kQuadrantLogs[4] = {
        "[%s:%d] 4Q : iTransitionReturn=%d\n", "[%s:%d] 3Q : iTransitionReturn=%d\n",
        "[%s:%d] 2Q : iTransitionReturn=%d\n", "[%s:%d] 1Q : iTransitionReturn=%d\n"};
    // The order matters: the first search builds the view and the fourth frees it.
    for (int cm = 1; cm <= 4; ++cm) {
        Quadrant q{g, pr.startLimit, pr.contrast, cm, user_define, no_check, pr.back, pr.line, h_ref, w_ref, area,
                   static_cast<int>(jump), bpBounds.istr, bpBounds.iend, bpBounds.jstr, bpBounds.jend};
        // With the strict test in bright this accepts 138 and up, the same start level the color
        // bands use.
        if (!grayRules) q.limit = 137;
        const int r = QuadrantSearch<Px>(grayRules ? "GrayCountTransitionNumber" : "ColorCountTransitionNumber",
                                         view, pg, q, 0);
        WriteDebugLog(9, "", "   ", kQuadrantLogs[cm - 1], kLogSource, __LINE__, r);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
        if (r == 2) {
            WriteDebugLog(3, "", "   ", "<-[%s:%d] %s out(OutofMemory)\n", kLogSource, __LINE__, func);
            return 2;
        }
        if (r == 0) {
            // The not-blank exit of a search keeps its view, so this second call frees it before
            // the run ends.
            QuadrantSearch<Px>(grayRules ? "GrayCountTransitionNumber" : "ColorCountTransitionNumber", view, pg, q, 1);
            return notBlank();
        }
    }
    WriteDebugLog(3, "", "   ", "<-[%s:%d] %s out(true)\n", kLogSource, __LINE__, func);
    WriteDebugLog(3, "", "   ", grayRules ? "[%s:%d] Gray result is blank page.\n" : "[%s:%d] Color result is blank page.\n",
                  kLogSource, __LINE__);
    return 1;
}

}  // namespace

// The threshold counts only when gamma is exactly 1.0; other gammas use fixed densities, equal to
// what a threshold of 0.01 would give: 0.01 and 0.05, or 0.007 and 0.02 from 351 to 599 dpi. From
// 600 dpi on the color limits return to the low-resolution ones.
BPTransitionParams bpColorParams(double gamma, int resolution, double threshold) {
    BPTransitionParams pr{};
    const bool g1 = gamma == 1.0;
    pr.contrast = g1 ? 70 : 65;
    pr.darkLimit = g1 ? 140 : 180;
    pr.back = g1 ? 135 : 165;
    pr.startLimit = 138;   // some channel of 138 or more
    const bool mid = resolution >= 351 && resolution <= 599;
    pr.line = g1 ? (mid ? threshold * 7 / 10 : threshold) : (mid ? 0.007 : 0.01);
    pr.line2 = g1 ? (mid ? threshold + threshold : threshold * 5) : (mid ? 0.02 : 0.05);
    return pr;
}

BPTransitionParams bpGrayParams(double gamma, int ground, uint8_t spread, int resolution, double threshold) {
    BPTransitionParams pr{};
    const bool g1 = gamma == 1.0;
    if (g1) {
        // A ground of 166 or more asks for a stronger contrast and a brighter start pixel. The
        // value -1 for no ground falls in the lower class.
        pr.contrast = ground < 166 ? 25 : 57;
        pr.startLimit = ground < 166 ? 137 : 190;
        pr.darkLimit = 180;
        pr.back = 135;
    } else {
        // The spread matters only for a bright ground at other gammas: up to 10 steps in
        // find_ground give 30 and the lower contrast of 15, 11 steps give 33 and 25.
        pr.contrast = ground < 206 ? 25 : (spread < 31 ? 15 : 25);
        pr.startLimit = 127;
        pr.darkLimit = 205;
        pr.back = 165;
    }
    // Gray has three resolution steps where color has two, and its densities keep falling from 600
    // dpi on.
    if (resolution < 351) {
        pr.line = g1 ? threshold : 0.01;
        pr.line2 = g1 ? threshold * 4 : 0.04;
    } else if (resolution < 600) {
        pr.line = g1 ? threshold * 5 / 10 : 0.005;
        pr.line2 = g1 ? threshold * 8 / 10 : 0.008;
    } else {
        pr.line = g1 ? threshold * 4 / 10 : 0.004;
        pr.line2 = g1 ? threshold * 7 / 10 : 0.007;
    }
    return pr;
}

// The range is 50 levels to each side, cut to 0 to 255: a ground of 240 gives 190 to 255, and -1
// gives 0 to 49. Either pointer may be null.
void bpGroundRange(int background, int32_t *lo, int32_t *up) {
    if (lo) *lo = background < 51 ? 0 : background - 50;
    if (up) *up = background >= 205 ? 255 : background + 50;
}

BPOlderRefs bpOlderRefs(uint16_t resolution) {
    BPOlderRefs r{};
    // The whole-number division makes steps: 30 for 200 to 399 dpi, 60 from 400, and 10 below 200,
    // where the product is 0.
    r.no_check = 30 * (resolution / 200) == 0 ? 10 : 30 * (resolution / 200);
    // At 300 dpi both sides are 128 and the area is 16384; at 200 dpi they are 85, rounded down.
    // Below 200 dpi the window is fixed at 20 x 40.
    r.h_ref = resolution < 200 ? 20 : resolution * 128 / 300;
    r.w_ref = resolution < 200 ? 40 : resolution * 128 / 300;
    r.area = r.h_ref * r.w_ref;
    return r;
}

int round_half_up(double x) {
    // Values past the int range (a sensitivity near 0) saturate.
    if (!(x < 2147483647.0)) return x > 0 ? INT32_MAX : 0;
    if (x < -2147483647.0) return -INT32_MAX;
    const int t = static_cast<int>(x);
    return x - t >= 0.5 ? t + 1 : t;
}

int bpBitOf(uint8_t byte, int n) { return (byte >> n) & 1; }
int bpBitOf2(uint8_t byte, int n) { return (byte >> n) & 1; }

// Estimates the ground level and returns -1 when there is none to trust. The usable line count is
// set on all paths, but spread is written only when a histogram peak is accepted, so the caller
// must give it a starting value.
int find_ground(const uint8_t *vec, int64_t width, int64_t high, int16_t mode, int64_t *lines, uint8_t *spread) {
    WriteDebugLog(4, "", "   ", "-->[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    const uint64_t pageBytes = vec != nullptr && width > 0 && high > 0
                                   ? static_cast<uint64_t>(width) * static_cast<uint64_t>(high) * (mode == 8 ? 1 : 3)
                                   : 0;
    BPLOG(7, "vec[128]=%d\n%22swidth=%ld\n%22shigh=%ld\n%22smode=%d\n", pageBytes > 128 ? vec[128] : 0, "   ",
          static_cast<long>(width), "   ", static_cast<long>(high), "   ", mode);
    if (vec == nullptr || width < 1 || high < 1) {
        if (lines) *lines = high;
        return -1;
    }
    // Samples roughly a hundred columns and lines: a width of 2480 gives a step of 24 and 104
    // columns. The lower bound of 1 keeps the loops moving on small pages.
    const int64_t cs = width < 102 ? 1 : width / 100, ls = high < 102 ? 1 : high / 100;
    const bool grayPage = mode == 8;
    const int64_t bpp = grayPage ? 1 : 3;
    int64_t n = high;
    auto first = [&](int64_t y) { return vec[static_cast<size_t>(y * width * bpp)]; };
    if (grayPage) {
        const int last = vec[static_cast<size_t>(high * width - 1)];
        // A bright last pixel is taken as the ground itself, and no histogram is built.
        if (last >= 129) {
            if (lines) *lines = high;
            return last;
        }
        for (int64_t y = high - 1; y >= 0; --y) {
            if (std::abs(first(y) - last) > 1) {
                n = y == 0 ? high : y;
                break;
            }
        }
    } else if (mode == 24) {
        const int last = vec[static_cast<size_t>(high * width * 3 - 1)];
        if (last >= 129) {
            if (lines) *lines = high;
            return last;
        }
        const int lastFirst = first(high - 1);
        // Color compares first bytes for equality, without the tolerance of 1 used for gray.
        if (lastFirst != last) {
            n = high - 1;
        } else {
            for (int64_t y = high - 1; y >= 0; --y)
                if (first(y) != lastFirst) {
                    n = y == 0 ? high : y;
                    break;
                }
        }
    }
    int32_t hist[256] = {};
    for (int64_t y = 0; y < n; y += ls)
        for (int64_t x = 0; x < width; x += cs) {
            const uint8_t *p = vec + static_cast<size_t>((y * width + x) * bpp);
            ++hist[grayPage ? p[0] : (p[0] + p[1] + p[2]) / 3];
        }
    int g = 0;
    int64_t below = 0;
    // Level 255 is kept out of both the peak and the sum and is judged separately below. On equal
    // counts the darker level wins.
    for (int i = 0; i < 255; ++i) {
        below += hist[i];
        if (hist[i] > hist[g]) g = i;
    }
    WriteDebugLog(4, "", "   ", "<--[%s:%d] %s out(max=%d)\n", kLogSource, __LINE__, __func__, g);
    if (lines) *lines = n;
    // Needs at least 11 samples at the peak and fewer than twice as many pure white samples as all
    // others together: 7000 white against 3000 others gives -1.
    if (hist[g] < 11 || hist[255] >= 2 * below) return -1;
    int steps = 0;
    while (steps < 20) {
        const int i = steps + 1;
        // The remainder keeps the index in the table when the peak is at level 0, where the first
        // lower neighbour becomes 255.
        const int lo = (g - i + 256) % 256, hi = (g + i) % 256;
        if (hist[lo] == 0 || lo == 0 || hist[hi] == 0 || hi == 255) break;
        ++steps;
    }
    // Three per step of unbroken levels on both sides of the peak, so 10 steps give 30; the full
    // 20 steps give 58.
    if (spread) *spread = static_cast<uint8_t>(steps >= 20 ? 58 : 3 * steps);
    return g;
}

// Returns 0 for not blank, 1 for blank and 2 for bad arguments or a failed allocation. __func__ is
// passed on so that the shared body logs the name of the entry point.
int color(const uint8_t *vec, int64_t width, int64_t high, int resolution, int16_t mode, double user, double gamma,
          int no_check, int64_t h_ref, int64_t w_ref, int64_t area, double threshold) {
    return TransitionTest<Color>(__func__, gColorView, vec, width, high, resolution, mode, user, gamma, no_check,
                                 h_ref, w_ref, area, threshold);
}

int gray(const uint8_t *vec, int64_t width, int64_t high, int resolution, int16_t mode, double user, double gamma,
         int no_check, int64_t h_ref, int64_t w_ref, int64_t area, double threshold) {
    return TransitionTest<Gray>(__func__, gGrayView, vec, width, high, resolution, mode, user, gamma, no_check, h_ref,
                                w_ref, area, threshold);
}

int ColorCountTransitionNumber(const uint8_t *vec, int64_t width, int64_t high, int background, uint8_t limit_point,
                               uint8_t color_point, int cordMode, int user_define, int no_check1, int back,
                               double line, int64_t h_ref, int64_t w_ref, int64_t area, int jump, int64_t istr,
                               int64_t iend, int64_t jstr, int64_t jend, int free) {
    // Bad arguments give 1, the same as nothing found, and not the 2 that color uses. A free call
    // skips the check because it doesn't touch the page.
    if (free != 1 && (vec == nullptr || width < 1 || high < 1 || area < 1 || cordMode < 1 || cordMode > 4)) return 1;
    const View<Color> pg{vec, width, high};
    // Filled by position, so the order must follow the fields of Quadrant; many neighbours share a
    // type and a swap would still compile.
    const Quadrant q{background, limit_point, color_point, cordMode, user_define, no_check1, back, line,
                     h_ref,      w_ref,       area,        jump,     istr,        iend,      jstr, jend};
    return QuadrantSearch<Color>(__func__, gColorView, pg, q, free);
}

int GrayCountTransitionNumber(const uint8_t *vec, int64_t width, int64_t high, int background, uint8_t limit_point,
                              uint8_t gray_point, int cordMode, int user_define, int no_check1, int back, double line,
                              int64_t h_ref, int64_t w_ref, int64_t area, int jump, int64_t istr, int64_t iend,
                              int64_t jstr, int64_t jend, int free) {
    // A caller that runs the modes itself must begin with cordMode 1 to get a new view, and call
    // again with free set to 1 after a result of 0.
    if (free != 1 && (vec == nullptr || width < 1 || high < 1 || area < 1 || cordMode < 1 || cordMode > 4)) return 1;
    const View<Gray> pg{vec, width, high};
    const Quadrant q{background, limit_point, gray_point, cordMode, user_define, no_check1, back, line,
                     h_ref,      w_ref,       area,       jump,     istr,        iend,      jstr, jend};
    return QuadrantSearch<Gray>(__func__, gGrayView, pg, q, free);
}
