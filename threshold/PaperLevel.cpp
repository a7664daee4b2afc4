/*
 * PaperLevel.cpp - background band, paper rectangle and paper level.
 *
 *   DetectBackgroundColor  background level and band from the first and last
 *                          rows of the reduced gray image
 *   FindContentBounds      paper rectangle of a page on a bright background
 *   DetectPaperEdge        reduced gray image, background detection, growth
 *                          of a dark background over the paper map, peak
 *                          search of what is left, content search
 *   GetMean                mean gray level of the paper and the faint flag
 *
 * Everything works on the reduced gray image O (one sample per 2f x 2f block
 * of the unpadded page, 128 never occurs in it) and the paper map C, a copy of
 * O in which background cells hold the mark 128. Both lie in one work area,
 * O first. Cells read beyond the two maps (the scans of the first and last
 * rows) read as background; the work areas of both callers are zero beyond C,
 * which is what the scans of a bright background see there.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

// Works out which parts of a scanned page are paper, using a small gray map of the page.
// DetectPaperEdge builds the map, then calls DetectBackgroundColor, whose result travels through
// BackgroundColor in NIDATA and the shared bkmin and bkmax; these must be set before the growth or
// the content bounds use them. Growth marks cells and takes each one out of the histogram, so the
// peak search that follows sees only what is left. GetMean runs the whole chain and averages the
// paper map inside the rectangle. BackgroundColor is also an input: its old value steers the
// detection, so repeated calls on one NIDATA are not independent.
static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

namespace {

// Sizes of the reduced images.
struct Reduced {
    int64_t tw, th, N;
};

// Both divisions round down, so a partial block at the right or bottom edge gets no cell: W = 1703
// with f = 2 gives 425 cells, and the last 3 pixel columns are not sampled. A non-positive f gives
// an empty map instead of a division by zero.
Reduced ReducedOf(int64_t W, int64_t H, int32_t f) {
    Reduced r{};
    r.tw = f > 0 ? W / (2 * f) : 0;
    r.th = f > 0 ? H / (2 * f) : 0;
    r.N = r.tw * r.th;
    return r;
}

// Builds O and its histogram (257 counters) from the unpadded page.
void BuildReducedGray(const uint8_t *pSrc, uint8_t *O, const NIDATA *pNi, const Reduced &r, int32_t f,
                      uint32_t H[257]) {
    // Index 256 is never counted here, and bin 128 stays zero because that level is moved to 127
    // below.
    memset(H, 0, 257 * sizeof(uint32_t));
    const int bits = pNi->InImage.BitsPerPixel;
    const int bytes = bits == 8 ? 1 : bits == 24 ? 3 : 4;
    // With this mode bit, the three colour bytes of a 4-byte pixel start at its second byte.
    const int offset = (bytes == 4 && (pNi->InImage.ScanMode & 0x10)) ? 1 : 0;
    const int64_t rowStep = 2 * static_cast<int64_t>(f) * pNi->InImage.BytesPerLine;
    const int64_t colStep = 2 * static_cast<int64_t>(f) * bytes;
    for (int64_t j = 0; j < r.th; ++j) {
        const uint8_t *s = pSrc + j * rowStep + offset;
        uint8_t *o = O + j * r.tw;
        for (int64_t i = 0; i < r.tw; ++i) {
            // A cell is the first pixel of its block, not the block's average, so each cell stands
            // for an exact pixel position; the conversion back to pixel rows in DetectPaperEdge
            // relies on it.
            const uint8_t *p = s + i * colStep;
            uint8_t v = bytes == 1 ? p[0] : static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) >> 2);
            // 128 is reserved as the background mark of the paper map. For example, bytes 100,
            // 140, 132 give 512 >> 2 = 128 and are stored as 127; without this a real gray cell
            // would count as background.
            if (v == 128) v = 127;
            o[i] = v;
            ++H[v];
        }
    }
}

inline int Clamp0(int v) { return v < 0 ? 0 : v; }
inline int Clamp255(int v) { return v > 255 ? 255 : v; }

// The region growing of a dark background over the paper map C.
class Growth {
public:
    // C must already be a copy of O, H its histogram and *pRemaining the number of cells, because
    // mark() decrements both counters from there. All three stay owned by the caller.
    Growth(uint8_t *C, const Reduced &r, int32_t m, int lo, int hi, uint32_t *H, uint32_t *pRemaining)
        : C_(C), tw_(r.tw), th_(r.th), N_(r.N), m_(m), lo_(lo), hi_(hi), H_(H), remaining_(pRemaining) {}

    // Runs the three passes; L, T, R, B are the grown rectangle (reduced cells).
    void Run(int64_t &L, int64_t &T, int64_t &R, int64_t &B);

private:
    // The bounds are checked on the linear index, not on the column: x = -1 reads the last cell of
    // the row above, and x = tw_ the first cell of the row below. Only an index outside the whole
    // map reads as background.
    uint8_t at(int64_t y, int64_t x) const {
        const int64_t i = y * tw_ + x;
        return i >= 0 && i < N_ ? C_[i] : 128;
    }
    // The only place that changes the map, so that the histogram and the remaining count match the
    // unmarked cells. The early return for 128 keeps a cell from being subtracted twice when
    // several scans reach it.
    void mark(int64_t y, int64_t x) {
        const int64_t i = y * tw_ + x;
        if (i < 0 || i >= N_ || C_[i] == 128) return;
        --H_[C_[i]];
        --*remaining_;
        C_[i] = 128;
    }
    void markRun(int64_t y, int64_t x0, int64_t x1) {   // x0..x1-1, inside the row
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, tw_); ++x) mark(y, x);
    }
    bool inBand(int v) const { return v >= lo_ && v <= hi_; }

    // Cell test; true to go on (the cell is then marked or was 128).
    bool cellTest(int64_t r, int64_t c, int d, int pass) {
        // p is the row handled just before this one, n the row still to come: pass 1 climbs from
        // the bottom, pass 2 descends from the top. d points inward, so a is the next cell of the
        // walk and g lies diagonally behind it.
        const int64_t p = pass == 1 ? r + 1 : r - 1, n = pass == 1 ? r - 1 : r + 1;
        const int v = at(r, c);
        if (v == 128) return true;
        const int w = at(p, c), u = at(n, c), a = at(r, c + d), g = at(p, c + d);
        // A cell between two background rows is background whatever its level, which removes
        // single-row specks and lines.
        if (w == 128 && u == 128) {
            mark(r, c);
            return true;
        }
        // A cell at a background level also needs support: the cell in the previous row is marked,
        // or the level differs by more than 10 from the diagonal one. With v = 30 and w unmarked,
        // g = 45 marks the cell and g = 38 stops the walk. A marked diagonal enters as level 128,
        // so a dark cell passes beside it.
        if (inBand(v) || (pass == 1 && v == 0)) {
            if (w == 128 || std::abs(v - g) > 10) {
                mark(r, c);
                return true;
            }
            return false;
        }
        // Levels up to 5 outside the band are accepted if the walk returns to the band at the next
        // cell: with a band of 20..40, a 44 followed by a 38 is marked when the cell in the
        // previous row is marked.
        if (v >= lo_ - 5 && v <= hi_ + 5 && inBand(a) && w == 128) {
            mark(r, c);
            return true;
        }
        return false;
    }

    // The stricter test used beyond the middle strip: it has no margin around the band and no rule
    // for a cell between two marked rows, and an already marked cell gets no free pass.
    bool bridgeTest(int64_t r, int64_t x, int d, int pass) {
        const int64_t p = pass == 1 ? r + 1 : r - 1;
        const int v = at(r, x);
        if (!inBand(v)) return false;
        const int w = at(p, x), g = at(p, x + d);
        if (w == 128 || std::abs(v - g) > 10) {
            mark(r, x);
            return true;
        }
        return false;
    }

    // One row of pass 1 or 2; false when the pass ends at this row.
    bool row(int64_t r, int pass);

    uint8_t *C_;
    int64_t tw_, th_, N_;
    int32_t m_;
    int lo_, hi_;
    uint32_t *H_;
    uint32_t *remaining_;
    int64_t L_ = 0, T_ = 0, R_ = 0, B_ = 0;
    int64_t prevL_ = 0, prevR_ = 0;
    // Which check ran last: 0 none yet, 1 checkA on the left limit, 2 checkB on the right one. A
    // row where both walks stop continues with that check.
    int state_ = 0;
};

// Walks inward from both ends of the row until a cell fails its test, leaving the content between
// cL (its first cell) and cR (one past its last). If one walk reaches the middle strip of 2 * m_
// cells, the strip is marked and the walk goes on into the other half. The limits are then
// compared with those of the previous row to decide whether the pass ends.
bool Growth::row(int64_t r, int pass) {
    const int64_t hx = tw_ >> 1, gl = hx - m_, gr = hx + m_;
    mark(r, 0);
    bool leftThrough = true;
    int64_t cL = gl;
    for (int64_t c = 1; c <= gl - 1; ++c)
        if (!cellTest(r, c, +1, pass)) {
            leftThrough = false;
            cL = c;
            break;
        }
    // With so narrow a half the loop above has no cell to test, so the limit is set just after the
    // marked column 0.
    if (leftThrough && gl < 2) cL = 1;
    // Each limit updates both sides of the rectangle, so it also covers a row whose content lies
    // wholly in one half.
    L_ = std::min(L_, cL);
    R_ = std::max(R_, cL);

    mark(r, tw_ - 1);
    bool rightThrough = true;
    int64_t cR = gr;
    for (int64_t x = tw_ - 2; x >= gr; --x)
        if (!cellTest(r, x, -1, pass)) {
            rightThrough = false;
            cR = x + 1;
            break;
        }
    if (rightThrough && gr >= tw_ - 1) cR = tw_ - 1;
    L_ = std::min(L_, cR);
    R_ = std::max(R_, cR);

    if (!(leftThrough && rightThrough)) {
        // Rows with content extend the rectangle vertically. In pass 1 r decreases, so the first
        // such row fixes B_ and later ones only lower T_, with up to one row to spare: row 40
        // gives B_ = 41 and T_ = 39, row 39 changes nothing, row 38 gives T_ = 37.
        if (pass == 1) {
            if (r < T_) T_ = r - 1;
            if (B_ < r) B_ = r + 1;
        } else {
            if (r + 1 < T_) T_ = r;
            if (B_ < r + 1) B_ = r + 1;
        }
    }

    // Ends the pass when the left limit moves right of the previous row's, that is, when the
    // content starts to narrow again on that side. The start value prevL_ = tw_ cannot be
    // exceeded, so the first row never ends a pass here.
    auto checkA = [&](int64_t n) {
        const bool ends = pass == 1 ? (prevL_ < n && prevL_ < gr) : (prevL_ < n && prevL_ < gl && n < gl);
        if (ends) {
            state_ = 1;
            return false;
        }
        prevL_ = n;
        prevR_ = cR;
        state_ = 1;
        return true;
    };
    // The mirror check for the right limit; the start value prevR_ = 0 keeps the first row from
    // ending a pass.
    auto checkB = [&](int64_t n) {
        const bool ends = pass == 1 ? (n < prevR_ && gl < prevR_) : (n < prevR_ && gr < prevR_ && gr < n);
        if (ends) {
            state_ = 2;
            return false;
        }
        prevR_ = n;
        state_ = 2;
        return true;
    };
    // Continues a walk from the right through the strip and leftwards down to nL. If no cell stops
    // it, nR equals nL, which means the row has no content.
    auto bridgeFromRight = [&](int64_t nL) {
        markRun(r, gl, gr);
        int64_t nR = nL;
        for (int64_t x = gl - 1; x >= nL; --x)
            if (!bridgeTest(r, x, -1, pass)) {
                nR = x + 1;
                break;
            }
        prevL_ = nL;
        return checkB(nR);
    };

    if (leftThrough) {
        markRun(r, gl, gr);
        // If the right walk came through as well, cR is not beyond gr and this loop is empty. Such
        // a row gives nL = nR = gr, so rows of pure background repeat the same limit and the pass
        // goes on, until one follows content that reached further right.
        int64_t nL = cR;
        for (int64_t x = gr; x < cR; ++x)
            if (!bridgeTest(r, x, +1, pass)) {
                nL = x;
                break;
            }
        if (rightThrough) return bridgeFromRight(nL);
        return checkA(nL);
    }
    if (rightThrough) return bridgeFromRight(cL);
    if (state_ == 1) return checkA(cL);
    if (state_ == 2) {
        prevL_ = cL;
        return checkB(cR);
    }
    prevL_ = cL;
    prevR_ = cR;
    return true;
}

void Growth::Run(int64_t &L, int64_t &T, int64_t &R, int64_t &B) {
    // Pass 1 starts one row above this one and looks for marked cells in the row below it, so the
    // last row has to be marked first.
    for (int64_t x = 0; x < tw_; ++x) mark(th_ - 1, x);
    L_ = tw_;
    T_ = th_;
    R_ = 0;
    B_ = 0;
    prevL_ = tw_;
    prevR_ = 0;
    state_ = 0;

    int64_t rstop = th_ - 1;
    // rstop is the row where the climb ended, or the last row if it got through. Pass 2 comes down
    // from the top only to rstop - 2.
    for (int64_t r = th_ - 2; r >= 1; --r)
        if (!row(r, 1)) {
            rstop = r;
            break;
        }
    // Content in the lowest tested row, th_ - 2, reaches the page's end: the last row was marked
    // without a test and is taken back into the rectangle. T_ = 1 is treated the same way at the
    // top.
    if (B_ == th_ - 1) B_ = th_;

    for (int64_t x = 0; x < tw_; ++x) mark(0, x);
    if (rstop >= 3) {
        // The limits start afresh, but state_ keeps its value from pass 1, so a row stopped on
        // both sides is still compared on the side used last.
        prevL_ = tw_;
        prevR_ = 0;
        for (int64_t r = 1; r <= rstop - 2; ++r)
            if (!row(r, 2)) break;
    }

    // Pass 3, by columns.
    if (T_ == 1) T_ = 0;
    // The scans below need a marked column on their outer side, which these two provide for cl = 1
    // and cr = tw_ - 2. They also matter for the reads two columns out, which wrap to the
    // neighbouring row's opposite end.
    for (int64_t y = T_; y < B_; ++y) {
        mark(y, 0);
        mark(y, tw_ - 1);
    }
    if (tw_ >= 3 && T_ < B_) {
        // cl moves right while cr moves left, and both go on past the middle, so each inner column
        // can be entered from either side. The loop ends early only when all four scans stop at
        // their very first cell.
        for (int64_t cl = 1; cl <= tw_ - 2; ++cl) {
            const int64_t cr = tw_ - 1 - cl;
            bool firstStop[4] = {false, false, false, false};
            // Scan 1: down column cl.
            for (int64_t y = T_; y < B_; ++y) {
                // Marked cells are stepped over and do not stop a scan, here and in the other
                // three.
                if (at(y, cl) == 128) continue;
                bool stop;
                if (at(y, cl - 1) != 128) {
                    stop = true;
                } else if (inBand(at(y, cl)) || inBand(at(y, cl + 1)) || inBand(at(y + 1, cl))) {
                    // Scan 1 needs a marked outer neighbour, but then accepts the cell if it, its
                    // inner neighbour or the one below lies in the band, so a single off-level
                    // cell next to background does not stop it.
                    mark(y, cl);
                    stop = false;
                } else {
                    stop = true;
                }
                if (stop) {
                    firstStop[0] = y == T_;
                    break;
                }
            }
            // Scan 2: up column cl.
            for (int64_t y = B_ - 1; y >= T_; --y) {
                if (at(y, cl) == 128) continue;
                bool stop = false;
                // A cell between two marked columns goes whatever its level; scan 4 has no such
                // case. Any other cell must lie in the band and have a marked cell within two
                // columns outward, or differ by more than 10 from its upper outer diagonal.
                if (at(y, cl - 1) == 128 && at(y, cl + 1) == 128) {
                    mark(y, cl);
                } else if (!inBand(at(y, cl))) {
                    stop = true;
                } else if (at(y, cl - 1) == 128 || at(y, cl - 2) == 128 ||
                           std::abs(at(y, cl) - at(y - 1, cl - 1)) > 10) {
                    mark(y, cl);
                } else {
                    stop = true;
                }
                if (stop) {
                    firstStop[1] = y == B_ - 1;
                    break;
                }
            }
            // Scan 3: down column cr.
            for (int64_t y = T_; y < B_; ++y) {
                if (at(y, cr) == 128) continue;
                bool stop;
                if (at(y, cr + 1) != 128) {
                    stop = true;
                } else if (inBand(at(y, cr)) || inBand(at(y, cr - 1)) || inBand(at(y + 1, cr))) {
                    mark(y, cr);
                    stop = false;
                } else {
                    stop = true;
                }
                if (stop) {
                    firstStop[2] = y == T_;
                    break;
                }
            }
            // Scan 4: up column cr.
            for (int64_t y = B_ - 1; y >= T_; --y) {
                if (at(y, cr) == 128) continue;
                bool stop = false;
                if (!inBand(at(y, cr))) {
                    stop = true;
                } else if (at(y, cr + 1) == 128 || at(y, cr + 2) == 128 ||
                           std::abs(at(y, cr) - at(y - 1, cr + 1)) > 10) {
                    mark(y, cr);
                } else {
                    stop = true;
                }
                if (stop) {
                    firstStop[3] = y == B_ - 1;
                    break;
                }
            }
            if (firstStop[0] && firstStop[1] && firstStop[2] && firstStop[3]) break;
        }
    }
    L = L_;
    T = T_;
    R = R_;
    B = B_;
}

// Works in place and upwards, so the two lower neighbours are already smoothed, which makes the
// result depend on the direction. A lone 500 in bin 100 gives 100 in bin 98, (100 + 500) / 5 = 120
// in bin 99 and (100 + 120 + 500) / 5 = 144 in bin 100 after the first pass. Bins 0, 1 and 253
// upwards keep their counts.
void SmoothHistogram(uint32_t H[257]) {
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 2; i <= 252; ++i) H[i] = (H[i - 2] + H[i - 1] + H[i] + H[i + 1] + H[i + 2]) / 5;
}

// Writes only the sides of rect for which a hit is found, so the caller must fill it with defaults
// first.
void FindContentBoundsImpl(const uint8_t *O, uint8_t level, int64_t rect[4], int64_t W, int64_t H, int32_t f,
                           int32_t m) {
    const Reduced r = ReducedOf(W, H, f);
    int lo, hi;
    // Levels 255 and 128 use a fixed band. Otherwise the detected band is widened by 10, so
    // 200..240 becomes 190..250, and only without one is the level itself widened by 15.
    if (level == 255 || level == 128) {
        lo = 128;
        hi = 250;
    } else if (bkmax != 0) {
        lo = Clamp0(bkmin - 10);
        hi = Clamp255(bkmax + 10);
    } else {
        lo = Clamp0(level - 15);
        hi = Clamp255(level + 15);
    }
    // Cells beyond the reduced image read as the zero-filled paper map after it.
    auto at = [&](int64_t y, int64_t x) -> int {
        const int64_t i = y * r.tw + x;
        return i >= 0 && i < r.N ? O[i] : 0;
    };
    auto outside = [&](int v) { return v < lo || v > hi; };
    const int64_t hx = r.tw >> 1, hy = r.th >> 1, sw = hx - 4 * m;
    // Too narrow for the margins and the gap left in the middle: rect stays as it came.
    if (sw < 1) return;
    const int64_t F = 2 * static_cast<int64_t>(f);
    // A hit takes two adjacent cells outside the band, so a single speck does not count. The outer
    // m cells and a middle strip of 6 * m are left out; with m = 0 the two loops meet and cover
    // the row.
    auto rowHit = [&](int64_t y) {
        for (int64_t x = m; x <= hx - 3 * m - 1; ++x)
            if (outside(at(y, x)) && outside(at(y, x + 1))) return true;
        for (int64_t x = hx + 3 * m; x <= 2 * hx - m - 1; ++x)
            if (outside(at(y, x)) && outside(at(y, x + 1))) return true;
        return false;
    };
    auto colHit = [&](int64_t x) {
        for (int64_t y = m; y <= hy - 3 * m - 1; ++y)
            if (outside(at(y, x)) && outside(at(y + 1, x))) return true;
        for (int64_t y = hy + 3 * m; y <= 2 * hy - m - 1; ++y)
            if (outside(at(y, x)) && outside(at(y + 1, x))) return true;
        return false;
    };
    for (int64_t y = 0; y < r.th; ++y)
        if (rowHit(y)) {
            rect[1] = F * y;
            break;
        }
    for (int64_t y = r.th - 1; y >= 1; --y)
        if (rowHit(y)) {
            rect[3] = F * y;
            break;
        }
    // The left side is sought only in the left half and the right side only in the right half, so
    // the two cannot cross.
    for (int64_t x = 0; x < hx; ++x)
        if (colHit(x)) {
            rect[0] = F * x;
            break;
        }
    for (int64_t x = r.tw - 1; x >= hx + 1; --x)
        if (colHit(x)) {
            rect[2] = F * x;
            break;
        }
}

}  // namespace

void DetectBackgroundColor(const uint8_t *pSrc, const uint8_t *O, NIDATA *pNi, int64_t tw, int64_t th, int32_t f,
                           int32_t m) {
    (void)f;
    QXTHLOG("%d:[%s:%d] DetectBackgroundColor in\n");
    // The early returns for an all-black or all-white segment leave the band at 0, which later
    // code takes as "no band".
    bkmin = 0;
    bkmax = 0;
    const int64_t s = tw / 5;
    // Fifths 0 to 4 belong to the first row and 5 to 9 to the last; the middle fifths, 2 and 7,
    // are not looked at.
    static constexpr int kSegments[8] = {0, 1, 3, 4, 5, 6, 8, 9};
    int minbk[10] = {}, maxbk[10] = {};
    for (int k : kSegments) {
        // A map too small for segments leaves every minimum and maximum at 0, which the next test
        // turns into background 0.
        if (s == 0 || th < 1) continue;
        const uint8_t *row = k < 5 ? O + k * s : O + (th - 1) * tw + (k - 5) * s;
        int lo = 255, hi = 0;
        for (int64_t i = 0; i < s; ++i) {
            lo = std::min<int>(lo, row[i]);
            if (row[i] >= 1) hi = std::max<int>(hi, row[i]);
        }
        minbk[k] = lo;
        maxbk[k] = hi;
    }
    for (int k : kSegments)
        if (minbk[k] == 0 && maxbk[k] == 0) {
            pNi->InImage.BackgroundColor = 0;
            QXTHLOG("%d:[%s:%d] DetectBackgroundColor out - ((maxbk[0] != 0) || (minbk[0] != 0))\n");
            return;
        }
    for (int k : kSegments)
        if (minbk[k] == 255 && maxbk[k] == 255) {
            pNi->InImage.BackgroundColor = 255;
            QXTHLOG("%d:[%s:%d] DetectBackgroundColor out - ((maxbk[255] != 0) || (minbk[255] != 0))\n");
            return;
        }
    // Each segment gets a vote from every other one whose extreme lies within 4 levels, so an
    // outlier caused by content in one segment does not set the band.
    int countMax[10] = {}, countMin[10] = {};
    for (int i : kSegments)
        for (int j : kSegments) {
            if (i == j) continue;
            if (std::abs(maxbk[i] - maxbk[j]) <= 4) ++countMax[i];
            if (std::abs(minbk[i] - minbk[j]) <= 4) ++countMin[i];
        }
    int bestMax = -1, bestMin = -1;
    for (int k : kSegments) {
        // On equal counts the earlier segment wins. The winners for maximum and minimum may be
        // different segments, but the test below demands that they lie in the same row.
        if (countMax[k] > 0 && (bestMax < 0 || countMax[k] > countMax[bestMax])) bestMax = k;
        if (countMin[k] > 0 && (bestMin < 0 || countMin[k] > countMin[bestMin])) bestMin = k;
    }
    if (bestMax < 0 || bestMin < 0 || (bestMax < 5) != (bestMin < 5)) {
        pNi->InImage.BackgroundColor = 0;
        QXTHLOG("%d:[%s:%d] DetectBackgroundColor out - array[2]=7\n");
        return;
    }
    const int hi = maxbk[bestMax], lo = minbk[bestMin], L = nLevel, G = nHalfLevel;
    // Too wide a spread for one background: the band is cut from the bright or the dark end, as
    // the incoming BackgroundColor says.
    if (hi - lo > 2 * L) {
        if (pNi->InImage.BackgroundColor >= 128) {
            bkmin = std::max(hi - L, 127);
            bkmax = std::max(bkmin + L + G, 0);
        } else {
            bkmax = std::min(lo + L, 127);
            bkmin = std::max(bkmax - L - G, 0);
        }
    } else {
        // Each matching segment overwrites the band, so the last match counts, not the union: with
        // hi = 60 and matching maxima 63 and then 58, bkmax ends as 60. If no segment matches both
        // extremes, the band stays 0.
        for (int j : kSegments)
            if (std::abs(maxbk[j] - hi) <= 4 && std::abs(minbk[j] - lo) <= 4) {
                bkmax = std::max(maxbk[j], hi);
                bkmin = std::min(minbk[j], lo);
            }
    }
    if (pNi->InImage.ScanMode & 0x1C) {
        const int step = (pNi->InImage.ScanMode & 0x04) ? 3 : 4;
        const int offset = (pNi->InImage.ScanMode & 0x10) ? 1 : 0;
        const int r = std::max(bestMax, bestMin);
        const int64_t bpl = pNi->InImage.BytesPerLine;
        int64_t start;
        if (r < 5) {
            start = (bpl * (r + 1)) / 5 + s / 2;
        } else {
            // Bottom row: the run starts in the middle of the segment's span of
            // source line H - 1.
            start = (static_cast<int64_t>(pNi->InImage.Line) - 2 * m - 1) * bpl + ((r - 5) * s + s / 2) * 2 * f * step;
        }
        // Only pixels whose three bytes lie inside the page are looked at (a
        // colour mode on a gray buffer would otherwise run past it).
        const int bits = pNi->InImage.BitsPerPixel;
        const int64_t Wpx = static_cast<int64_t>(pNi->InImage.Pixel) - 2 * m;
        const int64_t Hpx = static_cast<int64_t>(pNi->InImage.Line) - 2 * m;
        const int64_t pageBytes = (Hpx - 1) * bpl + Wpx * (bits == 8 ? 1 : bits == 24 ? 3 : 4);
        int count = 0;
        // Counts source pixels whose channels differ by 16 or more. Six of them make the
        // background coloured: it is reported as 0, while bkmin and bkmax keep the values set
        // above.
        for (int64_t i = 0; i < s / 4; ++i) {
            if (start + offset + i * step + 2 >= pageBytes) break;
            const uint8_t *p = pSrc + start + offset + i * step;
            const int a = p[0], b = p[1], c = p[2];
            if (std::abs(a - b) >= 16 || std::abs(a - c) >= 16 || std::abs(b - c) >= 16) ++count;
        }
        if (count >= 6) {
            pNi->InImage.BackgroundColor = 0;
            QXTHLOG("%d:[%s:%d] DetectBackgroundColor out - (count > 5)\n");
            return;
        }
    }
    int B = pNi->InImage.BackgroundColor;
    if (bkmax != 0 && bkmax - bkmin < 30) {
        // A preset level more than 29 away from an end of the band overrules it: B = 40 against
        // 60..75 gives 35..45. Otherwise the middle of the band becomes the level, 70 for 60..80.
        if (B >= 1 && B <= 254 && (B + 29 < bkmax || bkmin < B - 29)) {
            bkmin = B - 5;
            bkmax = B + 5;
        } else {
            B = (bkmax + bkmin) >> 1;
        }
        // Nearly black backgrounds are raised to 16, since 0 means "none" and would keep
        // DetectPaperEdge from running the growth.
        if (B < 17) {
            B = 16;
            bkmax = 26;
        }
    } else if (B == 255) {
        // nothing changes
    } else if (B >= 128) {
        if (bkmax <= B + 4) bkmax = B >= 251 ? 255 : B + 5;
        if (bkmin == 0 || bkmin >= B - 4) bkmin = B - 5;
    } else {
        // A dark preset without a narrow band to confirm it is dropped.
        B = 0;
    }
    pNi->InImage.BackgroundColor = static_cast<uint8_t>(B);
    QXTHLOG("%d:[%s:%d] DetectBackgroundColor out, Background=%d, bkmax=%d, bkmin=%d\n", B, bkmax, bkmin);
}

void FindContentBounds(const uint8_t *O, uint8_t level, int64_t rect[4], int64_t W, int64_t H, int32_t f, int32_t m) {
    FindContentBoundsImpl(O, level, rect, W, H, f, m);
}

// Like FindContentBounds, but level 0 leaves rect untouched.
void FindContentBoundsNonZero(const uint8_t *O, uint8_t level, int64_t rect[4], int64_t W, int64_t H, int32_t f,
                              int32_t m) {
    if (level == 0) return;
    FindContentBoundsImpl(O, level, rect, W, H, f, m);
}

// pWork must hold both maps, 2 * r.N bytes. On success rect is left, top, right, bottom in pixels
// of the unpadded page, and C holds the paper map. An unsupported depth returns before rect, S or
// E is written.
int64_t DetectPaperEdge(const uint8_t *pSrc, uint8_t *pWork, NIDATA *pNi, int64_t fallbackRight,
                        int64_t fallbackBottom, int32_t f, int64_t rect[4], int32_t m, int32_t S[10], int32_t E[10]) {
    QXTHLOG("%d:[%s:%d] DetectPaperEdge in\n");
    const int bits = pNi->InImage.BitsPerPixel;
    if (bits != 8 && bits != 24 && bits != 32) {
        QXTHLOG("%d:[%s:%d] DetectPaperEdge out: %d\n", ERR_NOTSUPPORT);
        return ERR_NOTSUPPORT;
    }
    // The sizes in pNi include a padding of m on each side, while pSrc points at the unpadded
    // page.
    const int64_t W = static_cast<int64_t>(pNi->InImage.Pixel) - 2 * m;
    const int64_t Hpx = static_cast<int64_t>(pNi->InImage.Line) - 2 * m;
    const Reduced r = ReducedOf(W, Hpx, f);
    uint8_t *O = pWork;
    uint8_t *C = pWork + r.N;
    uint32_t H[257];
    BuildReducedGray(pSrc, O, pNi, r, f, H);
    DetectBackgroundColor(pSrc, O, pNi, r.tw, r.th, f, m);
    const int B = pNi->InImage.BackgroundColor;
    uint32_t remaining = static_cast<uint32_t>(r.N);

    int64_t L = 0, T = 0, R = 0, Bb = 0;
    if (B > 0 && B < 128) {
        // The growth band reaches at least 10 levels to each side of B and 5 beyond the detected
        // band: B = 70 with 60..80 gives 55..85.
        const int hi = B + 5 < bkmax ? Clamp255(bkmax + 5) : Clamp255(B + 10);
        const int lo = std::min(Clamp0(B - 10), Clamp0(bkmin - 5));
        memcpy(C, O, static_cast<size_t>(r.N));
        Growth g(C, r, m, lo, hi, H, &remaining);
        g.Run(L, T, R, Bb);
    }

    SmoothHistogram(H);
    for (int i = 0; i < 10; ++i) S[i] = 0;
    E[0] = 0;
    int32_t best = 0;
    HistogramPeakSearch(H, remaining / 1000, 0, 10, PeakRule::PaperArea, S, E, &best);

    const int64_t F = 2 * static_cast<int64_t>(f);
    bool haveRect = false;
    if (B >= 128) {
        // The whole page is the default for any side that finds no content.
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = W;
        rect[3] = Hpx;
        FindContentBounds(O, static_cast<uint8_t>(B), rect, W, Hpx, f, m);
        memcpy(C, O, static_cast<size_t>(r.N));
        haveRect = true;
    } else if (std::abs(S[best] - B) < 10 || B == 0) {
        // Either there is no background level, or what the growth left still peaks within 10
        // levels of it, so the growth did not separate the paper. Copying O again drops its marks,
        // and the whole page is used.
        memcpy(C, O, static_cast<size_t>(r.N));
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = W;
        rect[3] = Hpx;
        haveRect = true;
    }
    if (!haveRect) {
        // Content search inside the grown rectangle.
        const int t = best == 0 ? 128 : std::min((S[best - 1] + S[best]) >> 1, 128);
        auto c = [&](int64_t y, int64_t x) -> int {
            const int64_t i = y * r.tw + x;
            return i >= 0 && i < r.N ? C[i] : 0;
        };
        auto o = [&](int64_t y, int64_t x) -> int {
            const int64_t i = y * r.tw + x;
            return i >= 0 && i < r.N ? O[i] : 0;
        };
        auto maxStep = [&](int64_t y, int64_t x0, int64_t x1) {   // x0..x1 inclusive
            int step = 0;
            for (int64_t x = x0; x <= x1; ++x) step = std::max(step, std::abs(c(y, x) - c(y, x + 1)));
            return step;
        };
        bool any = false;
        int64_t lowY = 0, highY = 0, minDl = 0, maxDr = 0;
        // Finds the outermost unmarked cells xl and xr of the row, and between them the first and
        // last cell darker than t. A row counts only if these two are at least 3 cells apart.
        for (int64_t y = T + m; y <= Bb - m - 1; ++y) {
            int64_t xl;
            if (L + m >= R) {
                xl = L + m;
            } else {
                xl = R;
                for (int64_t x = L + m; x < R; ++x)
                    if (c(y, x) != 128) {
                        xl = x;
                        break;
                    }
            }
            int64_t xr;
            if (R - m < 3) {
                xr = R - m;
            } else {
                xr = 2;
                for (int64_t x = R - m; x >= 2; --x)
                    if (c(y, x) != 128) {
                        xr = x;
                        break;
                    }
            }
            if (!(xl < xr)) continue;
            int64_t dl = -1;
            for (int64_t x = xl; x <= xr - 1; ++x)
                if (o(y, x) < t) {
                    dl = x;
                    break;
                }
            if (dl < 0) continue;
            int64_t dr = dl;
            for (int64_t x = xr; x >= dl + 1; --x)
                if (o(y, x) < t) {
                    dr = x;
                    break;
                }
            if (!(dr > dl + 2 && dr > xl)) continue;
            // Within about 24 rows of the top or bottom, dark cells that all lie close to the left
            // or right end count only if neighbouring cells differ by 6 or more. This keeps flat
            // shadows along the border from passing as content.
            if (!(T + 24 < y && y < Bb - 24)) {
                if (dr <= xl + 24) {
                    if (!(dr - 1 > xl) || maxStep(y, xl, dr - 2) < 6) continue;
                }
                if (dl + 24 >= xr) {
                    if (!(dr - 1 > dl + 1) || maxStep(y, dl + 1, dr - 2) < 6) continue;
                }
            }
            if (!any) {
                any = true;
                lowY = highY = y;
                minDl = dl;
                maxDr = dr;
            } else {
                lowY = std::min(lowY, y);
                highY = std::max(highY, y);
                minDl = std::min(minDl, dl);
                maxDr = std::max(maxDr, dr);
            }
        }
        // The rectangle shrinks to the content only if that takes up less than half of both width
        // and height: with R - L = 200, a span of 99 cells passes and 100 does not. The map is
        // then rebuilt so that everything outside the new box is background.
        if (any && lowY < highY && minDl < maxDr && 2 * (maxDr - minDl) < R - L && 2 * (highY - lowY) < Bb - T) {
            memset(C, 128, static_cast<size_t>(r.N));
            for (int64_t y = lowY; y < highY; ++y)
                for (int64_t x = minDl; x < maxDr; ++x) C[y * r.tw + x] = O[y * r.tw + x];
            L = minDl;
            T = lowY;
            R = maxDr;
            Bb = highY;
        }
        rect[0] = F * L;
        // Cells are sampled at their first pixel row, so the top is the row right after the sample
        // of cell row T - 1, and the bottom ends right after the sample of the last cell row. With
        // F = 6, T = 10 gives 55 and Bb = 90 gives 535.
        rect[1] = T == 0 ? 0 : std::max<int64_t>(F * (T - 1) + 1, 0);
        rect[2] = std::min(F * R, W);
        rect[3] = Bb == r.th ? std::min(F * r.th, Hpx) : std::min(F * (Bb - 1) + 1, Hpx);
    }
    // A rectangle without room for the margins, or an inverted one, is replaced by the caller's
    // fallback; the paper map stays as it is.
    if (rect[2] < rect[0] + 2 * m || rect[3] < rect[1] + 2 * m) {
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = fallbackRight;
        rect[3] = fallbackBottom;
    }
    QXTHLOG("%d:[%s:%d] Image area: (%d, %d), (%d, %d), area define by(W/B):%d\n", static_cast<int>(rect[0]),
            static_cast<int>(rect[1]), static_cast<int>(rect[2]), static_cast<int>(rect[3]), B < 128 ? 255 : 0);
    QXTHLOG("%d:[%s:%d] DetectPaperEdge out: %d\n", 0);
    return 0;
}

// Also changes BackgroundColor, bkmin and bkmax through DetectPaperEdge. When an error is
// returned, *pMean and *pFaint are not written.
int32_t GetMean(const uint8_t *pSrc, uint32_t Pixel, uint32_t Line, uint32_t BytesPerLine, uint8_t *pMean,
                uint8_t *pFaint, NIDATA *pNi) {
    (void)BytesPerLine;
    QXTHLOG("%d:[%s:%d] GetMean in\n");
    const uint32_t xres = pNi->InImage.XRes;
    const int32_t f = xres < 200 ? 1 : xres < 250 ? 2 : xres < 450 ? 3 : 4;
    // Enough for both maps: 2480 x 3508 pixels at f = 3 give 827 * 1170 = 967590 bytes, against 2
    // * 413 * 584 = 482384 used.
    const auto cells = qxMulSize(Pixel / f + 1, Line / f + 1);
    QXBlock workBlock(cells);
    uint8_t *work = workBlock.get();
    if (work == nullptr) {
        QXTHLOG("%d:[%s:%d] GetMean out: %d\n", ERR_LOWMEMORY);
        return ERR_LOWMEMORY;
    }
    // DetectPaperEdge takes its sizes from pNi, so Pixel and Line must agree with those; otherwise
    // the paper map would not start at work + r.N.
    const Reduced r = ReducedOf(Pixel, Line, f);
    uint64_t sum = 0;
    uint32_t count = 0, dark = 0;
    if (r.N > 0) {
        int64_t rect[4] = {0, 0, 0, 0};
        int32_t S[10] = {}, E[10] = {};
        const int64_t res = DetectPaperEdge(pSrc, work, pNi, Pixel, Line, f, rect, 0, S, E);
        if (res != 0) {
            QXTHLOG("%d:[%s:%d] GetMean out: %d\n", static_cast<int>(res));
            return static_cast<int32_t>(res);
        }
        const uint8_t *C = work + r.N;
        const int64_t F = 2 * static_cast<int64_t>(f);
        const int64_t L2 = rect[0] / F, T2 = rect[1] / F, R2 = std::min(rect[2] / F, r.tw),
                      B2 = std::min(rect[3] / F, r.th);
        for (int64_t y = T2; y < B2; ++y) {
            const uint8_t *row = C + y * r.tw;
            int64_t x = L2;
            while (x < R2 && row[x] == 128) ++x;
            if (x >= R2) continue;
            // Needs no lower bound, because the cell found at x is unmarked and stops it. Marked
            // cells between the two ends are not skipped and enter the mean as 128.
            int64_t last = R2 - 1;
            while (row[last] == 128) --last;
            for (int64_t i = x; i <= last; ++i) {
                sum += row[i];
                ++count;
                // The page is called faint when these cells are at most count / 100, rounded down:
                // of 5050 cells, 50 dark ones still count as faint and 51 do not. With no cells at
                // all, the mean is 255 and the flag is set.
                if (row[i] <= 95) ++dark;
            }
        }
    }
    *pMean = static_cast<uint8_t>(count ? sum / count : 255);
    *pFaint = dark <= count / 100 ? 1 : 0;
    QXTHLOG("%d:[%s:%d] GetMean out: %d\n", 0);
    return 0;
}

}  // namespace scaneye
