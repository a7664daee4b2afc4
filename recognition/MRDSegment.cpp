/*
 * MRDSegment.cpp - cutting the zone strip into character boxes.
 *
 * The row profile of the smeared strip shows the line bands; the pair (or
 * triple) of bands spaced like zone lines is chosen, the lines are
 * straightened by a vertical resampling along their centre curves, leaning
 * characters are set upright, and the pitch templates lay a comb of cells
 * over each line. Every cell is then tightened to its ink and the strip is
 * straightened once more along the refined boxes.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/QXBlock.h"

#include "recognition/MRDLib.h"

// Turns a strip, held as a 0/255 image and a grey image of the same size, into one row of
// character boxes per text line. MRDBlockImagePreprocess drives the work and rewrites both images
// in place, so each later step reads pixels that earlier steps have already moved. With two lines,
// a first segmentation yields rough boxes for straightening, type reading and extra cut marks
// before the templates are matched; with three lines the templates follow directly on band
// selection. A separate gap map carries the cut marks to the matcher, which fills the line boxes
// in info. The refinement at the end reuses the profile, curve and scratch buffers of the earlier
// stages.
static constexpr const char kLogSource[] = "MRDMain";

namespace {

// Written into the gap map over the height of a band wherever characters may be cut apart. It
// differs from both pixel values of the binary image, 0 and 255.
constexpr uint8_t kGap = 128;

// Both ends are inclusive rows, so a band's height is bottom - top + 1.
struct MRDLINEBAND {
    int32_t top, peak, bottom;
};

// Row-major geometry shared by the binary, grey, gap and scratch images. The index is computed in
// size_t so that a large strip cannot overflow 32 bits; at() does no clipping, so callers must
// keep x and y inside the strip.
struct Strip {
    int32_t W, H;
    size_t at(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x); }
};

// Fills short background runs between ink of each row of `src` into `dst`.
void Smear(const uint8_t *src, uint8_t *dst, const Strip &s, int32_t charW) {
    // The limit is exclusive: with charW 20, a run of 39 background pixels is filled and one of 40
    // stays open.
    const int64_t limit = 2 * int64_t{charW};
    for (int32_t y = 0; y < s.H; ++y) {
        const uint8_t *row = src + s.at(0, y);
        int32_t x = 1;
        while (x <= s.W - 2) {
            // A run starts only directly after ink, so the left margin is never filled. Only
            // filled runs are written, which means dst must already hold a copy of src.
            if (row[x] == 0 && row[x - 1] == 255) {
                int32_t e = x;
                while (e <= s.W - 2 && row[e] == 0) ++e;
                // Run x..e-1 of background; it must end right before ink.
                if (e <= s.W - 2 && row[e] == 255 && e - x < limit) memset(dst + s.at(x, y), 255, static_cast<size_t>(e - x));
                x = e;
            } else {
                ++x;
            }
        }
    }
}

// Any nonzero pixel counts, so on a smeared strip the filled runs add to the row sums and a text
// line shows up as one broad hump.
void Profile(const uint8_t *img, const Strip &s, uint32_t *P) {
    for (int32_t y = 0; y < s.H; ++y) {
        uint32_t n = 0;
        const uint8_t *row = img + s.at(0, y);
        for (int32_t x = 0; x < s.W; ++x) n += row[x] != 0;
        P[y] = n;
    }
}

// Walks up and down from p, at most charH rows each way, to the first row with less than half the
// count of row p. With P[p] = 300, a row of 150 is still passed and a row of 149 ends the band.
// That weak row itself becomes the edge; if none is found, the edge is the search limit, clipped
// to the strip. p must be a valid row.
MRDLINEBAND Band(const uint32_t *P, int32_t H, int32_t p, int32_t charH) {
    MRDLINEBAND b{p, p, p};
    const int32_t lo = p - charH < 0 ? 0 : p - charH, hi = p + charH > H - 1 ? H - 1 : p + charH;
    b.top = lo;
    for (int32_t y = p - 1; y >= lo; --y)
        if (2u * P[y] < P[p]) {
            b.top = y;
            break;
        }
    b.bottom = hi;
    for (int32_t y = p + 1; y <= hi; ++y)
        if (2u * P[y] < P[p]) {
            b.bottom = y;
            break;
        }
    return b;
}

bool EmptyColumn(const uint8_t *bin, const Strip &s, int32_t x, int32_t top, int32_t bottom) {
    for (int32_t y = top; y <= bottom; ++y)
        if (bin[s.at(x, y)] != 0) return false;
    return true;
}

// Works within the rows of one band only, so a column can be a gap for one line and hold ink for
// another.
void MarkEmptyColumns(const uint8_t *bin, uint8_t *gap, const Strip &s, const MRDLINEBAND &b) {
    for (int32_t x = 0; x < s.W; ++x)
        if (EmptyColumn(bin, s, x, b.top, b.bottom))
            for (int32_t y = b.top; y <= b.bottom; ++y) gap[s.at(x, y)] = kGap;
}

// Tests a single row y over an inclusive column range. The range is clipped to the strip, but y is
// not, so the caller must pass a valid row.
bool ColumnsHoldInk(const uint8_t *img, const Strip &s, int32_t y, int32_t left, int32_t right) {
    for (int32_t x = left < 0 ? 0 : left; x <= right && x < s.W; ++x)
        if (img[s.at(x, y)] == 255) return true;
    return false;
}

// Vertical resampling that moves each line's centre curve onto its
// reference row.
void Dewarp(uint8_t *bin, uint8_t *gray, uint8_t *wb, uint8_t *wg, const Strip &s, const double *ref,
            double *const *curve, int32_t lines) {
    const size_t n = static_cast<size_t>(s.W) * static_cast<size_t>(s.H);
    memset(wb, 0, n);
    memset(wg, 0, n);
    for (int32_t x = 0; x < s.W; ++x)
        for (int32_t y = 0; y < s.H; ++y) {
            // Works backwards: for each target row it finds the source row to sample. With ref
            // rows 20 and 60 and curve values 22 and 58 in this column, row 10 reads row 12 (plain
            // shift above the first line), and row 30 reads 22 + 36 * 10 / 40 = 31. The ref rows
            // must ascend.
            double src;
            if (y < ref[0]) {
                src = y - (ref[0] - curve[0][x]);
            } else if (y > ref[lines - 1]) {
                src = y - (ref[lines - 1] - curve[lines - 1][x]);
            } else {
                int32_t k = 0;
                while (k + 2 < lines && y > ref[k + 1]) ++k;
                const double span = ref[k + 1] - ref[k];
                src = span != 0 ? curve[k][x] + (curve[k + 1][x] - curve[k][x]) * (y - ref[k]) / span : curve[k][x];
            }
            // Rows r and r + 1 are both read below, so src must stay under H - 1. Target pixels
            // without a usable source keep the 0 set by memset.
            if (!(src > -1.0 && src < s.H - 1)) continue;
            const auto r = static_cast<int32_t>(src);
            const double f = src - r;
            const double vb = bin[s.at(x, r)] * (1 - f) + bin[s.at(x, r + 1)] * f;
            const double vg = gray[s.at(x, r)] * (1 - f) + gray[s.at(x, r + 1)] * f;
            // A blend that is nonzero after truncation becomes full ink, which keeps thin strokes
            // from vanishing: a quarter share of one ink pixel gives 63 and is stored as 255.
            wb[s.at(x, y)] = (static_cast<int32_t>(vb) & 0xFF) != 0 ? 255 : 0;
            wg[s.at(x, y)] = static_cast<uint8_t>(static_cast<int32_t>(vg) & 0xFF);
        }
    // The result is built in the scratch images and copied back only now, because the loop still
    // needs the unmoved source rows of each column.
    memcpy(bin, wb, n);
    memcpy(gray, wg, n);
}

// Centre curve of a band from its first-segmentation boxes.
void FirstCurve(const MRDCHARBOX *b, int32_t n, double cn, int32_t W, double *C) {
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double dx = b[i + 1].centreX - b[i].centreX;
        for (auto x = static_cast<int32_t>(b[i].centreX); x < static_cast<int32_t>(b[i + 1].centreX); ++x)
            if (x >= 0 && x < W) C[x] = dx != 0 ? b[i].centreY + (x - b[i].centreX) * (b[i + 1].centreY - b[i].centreY) / dx : b[i].centreY;
    }
    if (n >= 2) {
        const MRDCHARBOX &f = b[0], &l = b[n - 1];
        for (auto x = static_cast<int32_t>(f.centreX) - 1; x >= 0; --x)
            C[x] = f.centreX != 0 ? f.centreY + (x - f.centreX) * (cn - f.centreY) / (0 - f.centreX) : f.centreY;
        for (auto x = static_cast<int32_t>(l.centreX); x <= W - 1; ++x)
            if (x >= 0) C[x] = (W - 1) - l.centreX != 0 ? l.centreY + (x - l.centreX) * (cn - l.centreY) / ((W - 1) - l.centreX) : l.centreY;
    }
    // Done last so that it overrides the slanted joins: under a box the curve is flat, and the
    // character is shifted as a block instead of being sheared.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t x = b[i].left; x <= b[i].right - 1; ++x)
            if (x >= 0 && x < W) C[x] = b[i].centreY;
}

// Partner range of every box of `a` among the boxes of `b`.
void Associate(MRDCHARBOX *a, int32_t na, const MRDCHARBOX *b, int32_t nb) {
    for (int32_t i = 0; i < na; ++i) {
        a[i].partnerFirst = a[i].partnerLast = -1;
        for (int32_t j = 0; j < nb && b[j].centreX < a[i].right; ++j)
            if (a[i].left < b[j].centreX && b[j].centreX < a[i].right) {
                if (a[i].partnerFirst < 0) a[i].partnerFirst = j;
                a[i].partnerLast = j;
            }
    }
}

// When a wide box (kind 0) spans several boxes of the other line, characters have probably run
// together. For each adjacent pair of narrow partners (kind 1), a cut is marked halfway between
// their centres, for example at column 115 for centres 100 and 130. Only the gap map changes; the
// boxes keep their extent.
void SplitWide(const MRDCHARBOX *a, int32_t na, const MRDCHARBOX *b, uint8_t *gap, const Strip &s) {
    for (int32_t i = 0; i < na; ++i) {
        if (a[i].kind != 0 || a[i].partnerFirst < 0 || a[i].partnerFirst >= a[i].partnerLast) continue;
        for (int32_t m = a[i].partnerFirst; m < a[i].partnerLast; ++m) {
            if (b[m].kind != 1 || b[m + 1].kind != 1) continue;
            const auto x = static_cast<int32_t>((b[m].centreX + b[m + 1].centreX) * 0.5);
            if (x < 0 || x >= s.W) continue;
            for (int32_t y = a[i].top; y <= a[i].bottom; ++y) gap[s.at(x, y)] = kGap;
        }
    }
}

// Here kind has its final meaning: 1 is a box wider than the mean height of its line, 0 is any
// other. A wide box is moved onto a kind 0 box of the other line, preferably one that contains its
// centre, otherwise the first whose centre it contains.
void Recentre(MRDCHARBOX *a, int32_t na, const MRDCHARBOX *b, int32_t nb, int32_t W) {
    for (int32_t i = 0; i < na; ++i) {
        if (a[i].kind != 1) continue;
        int32_t hit = -1;
        for (int32_t j = 0; j < nb && hit < 0; ++j)
            if (b[j].kind == 0 && b[j].left < a[i].centreX && a[i].centreX < b[j].right) hit = j;
        for (int32_t j = 0; j < nb && hit < 0; ++j)
            if (b[j].kind == 0 && a[i].left < b[j].centreX && b[j].centreX < a[i].right) hit = j;
        if (hit < 0) continue;
        const int32_t half = a[i].width >> 1;
        // The width is kept to within a pixel: width 30 around centre 100 gives columns 85 to 115,
        // so width and centre are recomputed from the clipped edges.
        int32_t l = static_cast<int32_t>(b[hit].centreX - half), r = static_cast<int32_t>(b[hit].centreX + half);
        l = l < 0 ? 0 : (l > W - 1 ? W - 1 : l);
        r = r < 0 ? 0 : (r > W - 1 ? W - 1 : r);
        a[i].left = l, a[i].right = r;
        a[i].width = r - l + 1;
        a[i].centreX = (l + r) * 0.5;
    }
}

}  // namespace

// Each pass applies weights 1-2-1 over 4, so 4, 8, 4 turns the middle value into 6; the end rows
// use 2-1 over 3. Results go to scratch first, so a pass reads only values from the pass before.
void MRDSmoothProfile(uint32_t *profile, uint32_t *scratch, int32_t passes, int32_t n) {
    if (profile == nullptr || scratch == nullptr || n < 2) return;
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 1; i <= n - 2; ++i) scratch[i] = (profile[i - 1] + 2 * profile[i] + profile[i + 1]) >> 2;
        scratch[0] = (2 * profile[0] + profile[1]) / 3;
        scratch[n - 1] = (2 * profile[n - 1] + profile[n - 2]) / 3;
        // Empty rows stay at zero, so blank space between lines is not bridged however many passes
        // run.
        for (int32_t i = 0; i < n; ++i)
            if (profile[i] != 0) profile[i] = scratch[i];
    }
}

// Reports the middle of each flat top: for 0 5 9 9 9 4 the last rise is at index 2 and the fall at
// 5, giving (2 + 4) >> 1 = 3. Equal neighbours leave the state alone, and previous starts at 0, so
// a profile that begins high counts as rising. The peaks array needs room for n entries.
void MRDFindProfilePeaks(const uint32_t *profile, int32_t n, int32_t *peaks, int32_t *pCount) {
    int32_t count = 0, start = 0;
    uint32_t previous = 0;
    enum { kNeutral, kRising, kFalling } state = kNeutral;
    for (int32_t i = 0; profile != nullptr && peaks != nullptr && i < n; ++i) {
        if (profile[i] > previous) {
            start = i;
            state = kRising;
            previous = profile[i];
        } else if (profile[i] < previous) {
            if (state == kRising) {
                peaks[count++] = (start + i - 1) >> 1;
                state = kFalling;
            }
            previous = profile[i];
        }
    }
    // A profile still rising or level at its end has no fall to close the peak, so the last row is
    // taken.
    if (state == kRising && count < n && peaks != nullptr) peaks[count++] = n - 1;
    if (pCount) *pCount = count;
}

int32_t MRDRecognizeTypeChar(const uint8_t *gray, int32_t width, int32_t height, int32_t left, int32_t top,
                             int32_t right, int32_t bottom, uint8_t *type) {
    int32_t cls = 0, classes[5] = {}, votes[5] = {}, count = 0;
    double score = 0, scores[5] = {};
    MRDRecognizeChar(gray, width, height, left, top, right, bottom, &cls, &score, classes, scores, votes, &count,
                     MRDLetterNet, MRDModelTable, 5);
    const char ch = cls > 0 && cls < 28 ? kMRDLetters[cls] : '?';
    if (type != nullptr) {
        if (ch == 'P') *type = 1;
        else if (ch == 'V') *type = 2;
        else if (ch == 'A' || ch == 'C' || ch == 'I') *type = 3;
    }
    return 0;
}

// Both images are modified in place. lineValues may be null; otherwise it needs four entries per
// line, which is 12 when cardSize is nonzero and 8 when it is zero.
int32_t MRDBlockImagePreprocess(uint8_t *binary, uint8_t *gray, int32_t W, int32_t H, int32_t charW, int32_t charH,
                                MRDINFO *info, int32_t *lineValues, uint8_t cardSize) {
    MRDLOG("MRD Block image preprocess start.\n");
    int32_t rc = 0;
    const Strip s{W, H};
    // Negative sizes become 0 here, since converting them directly to size_t would ask for
    // enormous blocks.
    const size_t w = static_cast<size_t>(W > 0 ? W : 0), h = static_cast<size_t>(H > 0 ? H : 0);
    QXBlock gapB(qxMulSize(w, h), QXBlock::kCaller), wbB(qxMulSize(w, h), QXBlock::kCaller),
        wgB(qxMulSize(w, h), QXBlock::kCaller);
    QXBlock profB(qxMulSize(h, sizeof(uint32_t)), QXBlock::kCaller), scrB(qxMulSize(h, sizeof(uint32_t)), QXBlock::kCaller),
        peakB(qxMulSize(h, sizeof(int32_t)), QXBlock::kCaller);
    QXBlock candB(qxMulSize(h, 3 * sizeof(MRDLINEBAND)), QXBlock::kCaller);
    QXBlock box1B(qxMulSize(w, sizeof(MRDCHARBOX)), QXBlock::kCaller), box2B(qxMulSize(w, sizeof(MRDCHARBOX)), QXBlock::kCaller);
    QXBlock curveB[3] = {QXBlock(qxMulSize(w, sizeof(double)), QXBlock::kCaller),
                         QXBlock(qxMulSize(w, sizeof(double)), QXBlock::kCaller),
                         QXBlock(qxMulSize(w, sizeof(double)), QXBlock::kCaller)};
    // Arguments are tested before the allocations, so a bad size is reported as not found and not
    // as a memory error.
    if (binary == nullptr || gray == nullptr || info == nullptr || W < 2 || H < 2) {
        rc = MRD_ERR_NOTFOUND;
    } else if (!gapB.ok() || !wbB.ok() || !wgB.ok() || !profB.ok() || !scrB.ok() || !peakB.ok() || !candB.ok() ||
               !box1B.ok() || !box2B.ok() || !curveB[0].ok() || !curveB[1].ok() || !curveB[2].ok()) {
        MRDLOG("Error! Allocate memory fail.\n");
        rc = MRD_ERR_MEMORY;
    }
    // Leaves with its own return because a goto to done from here would jump over the initialised
    // variables below, which C++ does not allow.
    if (rc != 0) {
        MRDLOG("MRD Block image preprocess action is %d.\n", rc);
        MRDLOG("MRD Block image preprocess end.\n");
        return rc;
    }
    auto *gap = reinterpret_cast<uint8_t *>(gapB.get()), *wb = reinterpret_cast<uint8_t *>(wbB.get()),
         *wg = reinterpret_cast<uint8_t *>(wgB.get());
    auto *P = reinterpret_cast<uint32_t *>(profB.get()), *scratch = reinterpret_cast<uint32_t *>(scrB.get());
    auto *peaks = reinterpret_cast<int32_t *>(peakB.get());
    auto *cand = reinterpret_cast<MRDLINEBAND(*)[3]>(candB.get());
    MRDCHARBOX *work[2] = {reinterpret_cast<MRDCHARBOX *>(box1B.get()), reinterpret_cast<MRDCHARBOX *>(box2B.get())};
    double *curve[3] = {reinterpret_cast<double *>(curveB[0].get()), reinterpret_cast<double *>(curveB[1].get()),
                        reinterpret_cast<double *>(curveB[2].get())};
    const size_t n = w * h;
    // Smear writes only the runs it fills, so gap has to start as a copy of the binary image.
    memcpy(gap, binary, n);
    memcpy(wb, binary, n);
    memcpy(wg, gray, n);
    const int32_t lines = cardSize ? 3 : 2;
    MRDLINEBAND band[3] = {};
    uint8_t type = 0;
    int32_t typePos = -1;

    Smear(binary, gap, s, charW);
    Profile(gap, s, P);
    MRDSmoothProfile(P, scratch, 20, H);
    int32_t peakCount = 0;
    MRDFindProfilePeaks(P, H, peaks, &peakCount);
    // From here on gap changes its role: it was the smeared image and is now an empty map that
    // receives the cut marks.
    memset(gap, 0, n);

    // These are set up before the first goto done, as a jump may not enter the scope of variables
    // whose initialisation it skips.
    int32_t candCount = 0, chosen = 0;
    int64_t bestScore = 0;
    const int64_t cH = charH;
    auto absd = [](int64_t v) { return v < 0 ? -v : v; };
    if (peakCount < 2) {
        rc = MRD_ERR_NOTFOUND;
        goto done;
    }
    if (lines == 3) {
        for (int32_t i = 0; i < peakCount; ++i)
            for (int32_t j = i + 1; j < peakCount; ++j)
                for (int32_t k = j + 1; k < peakCount && candCount < H; ++k) {
                    const int32_t pi = peaks[i], pj = peaks[j], pk = peaks[k];
                    // Smearing turns a real text line into nearly solid rows, so each peak must
                    // cover more than 70 percent of the strip width.
                    if (!(P[pi] > 0.7 * W && P[pj] > 0.7 * W && P[pk] > 0.7 * W)) continue;
                    const int64_t d = pk - pi + 1;
                    // d spans all three lines. With charH 30 it must lie between 61 and 119; two
                    // ideal pitches of 59 rows give 119, the largest value accepted.
                    if (!(2 * cH < d && d < 4 * cH)) continue;
                    MRDLINEBAND *c = cand[candCount];
                    c[0] = Band(P, H, pi, charH), c[1] = Band(P, H, pj, charH), c[2] = Band(P, H, pk, charH);
                    // Starts from H and subtracts each deviation from the ideal layout, where
                    // bands are charH high and peaks 2 * charH apart. With H 200 and charH 30,
                    // band heights 28, 31, 30 and peak spans 58 and 61 give 200 - 3 - 3 = 194.
                    const int64_t score = H - absd(cH - (c[0].bottom - c[0].top + 1)) -
                                          absd(cH - (c[1].bottom - c[1].top + 1)) - absd(cH - (c[2].bottom - c[2].top + 1)) -
                                          absd(2 * cH - (pj - pi + 1)) - absd(2 * cH - (pk - pj + 1));
                    // Ties keep the earlier candidate, and if no score is above zero, candidate 0
                    // stands.
                    if (score > bestScore) bestScore = score, chosen = candCount;
                    ++candCount;
                }
        if (candCount == 0) goto done;
        for (int32_t k = 0; k < 3; ++k) {
            band[k] = cand[chosen][k];
            MarkEmptyColumns(binary, gap, s, band[k]);
        }
    } else {
        // Same search for two lines with looser bounds: half the strip width is enough for a peak,
        // and the span may reach 3.25 * charH. The candCount < H test protects the candidate
        // array, which has H entries.
        for (int32_t i = 0; i < peakCount; ++i)
            for (int32_t j = i + 1; j < peakCount && candCount < H; ++j) {
                const int32_t pi = peaks[i], pj = peaks[j];
                if (!(P[pi] > 0.5 * W && P[pj] > 0.5 * W)) continue;
                const int64_t d = pj - pi + 1;
                if (!(cH < d && static_cast<double>(d) < 3.25 * static_cast<double>(charH))) continue;
                MRDLINEBAND *c = cand[candCount];
                c[0] = Band(P, H, pi, charH), c[1] = Band(P, H, pj, charH);
                const int64_t score = H - absd(cH - (c[0].bottom - c[0].top + 1)) -
                                      absd(cH - (c[1].bottom - c[1].top + 1)) - absd(2 * cH - (pj - pi + 1));
                if (score > bestScore) bestScore = score, chosen = candCount;
                ++candCount;
            }
        if (candCount == 0) goto done;
        band[0] = cand[chosen][0], band[1] = cand[chosen][1];
        double centre[2];
        int32_t count[2] = {};
        for (int32_t k = 0; k < 2; ++k) {
            const MRDLINEBAND &b = band[k];
            const int32_t hb = b.bottom - b.top + 1;
            centre[k] = (b.top + b.bottom) * 0.5;
            // First segmentation: runs of columns with ink.
            int32_t run = 0;
            for (int32_t x = 0; x < W; ++x) {
                if (!EmptyColumn(binary, s, x, b.top, b.bottom)) {
                    ++run;
                    continue;
                }
                for (int32_t y = b.top; y <= b.bottom; ++y) gap[s.at(x, y)] = kGap;
                if (run > 0) {
                    MRDCHARBOX &c = work[k][count[k]++];
                    c = MRDCHARBOX{};
                    c.left = x - run, c.right = x - 1, c.top = b.top, c.bottom = b.bottom;
                    c.width = run, c.height = hb;
                    c.centreX = (c.left + c.right) * 0.5, c.centreY = centre[k];
                    // In this first segmentation kind 1 means narrower than the band is high, so
                    // plausibly one character, and 0 means at least as wide as high.
                    c.kind = run < hb ? 1 : 0;
                    c.partnerFirst = c.partnerLast = -1;
                }
                run = 0;
            }
            // Ink shifts: how far the ink stops short of the band.
            for (int32_t i = 0; i < count[k]; ++i) {
                MRDCHARBOX &c = work[k][i];
                // Both start just outside the box, so the loops end at the first row with ink and
                // a value still outside means none was found.
                int32_t fi = c.bottom + 1, li = c.top - 1;
                for (int32_t y = c.top; y <= c.bottom && fi > c.bottom; ++y)
                    if (ColumnsHoldInk(binary, s, y, c.left, c.right)) fi = y;
                for (int32_t y = c.bottom; y >= c.top && li < c.top; --y)
                    if (ColumnsHoldInk(binary, s, y, c.left, c.right)) li = y;
                // A shift counts only if the ink starts within the first three quarters of the way
                // from edge to centre: for top 100 and centre 120, at row 115 or above. topShift
                // is zero or negative and bottomShift zero or positive, so equal margins of 4 rows
                // cancel and leave centreY alone.
                c.topShift = fi <= 0.25 * c.top + 0.75 * centre[k] ? c.top - fi : 0;
                c.bottomShift = li >= 0.25 * c.bottom + 0.75 * centre[k] ? c.bottom - li : 0;
                // Ink covering less than half the band, such as a dash, says little about where
                // the line runs, so the box keeps the band centre.
                if (li - fi + 1 < 0.5 * c.height) c.topShift = c.bottomShift = 0;
                c.centreY -= c.topShift + c.bottomShift;
            }
            FirstCurve(work[k], count[k], centre[k], W, curve[k]);
        }
        // Pixels move only up or down within their column, so the column ranges of the boxes and
        // gap marks found before still apply.
        Dewarp(binary, gray, wb, wg, s, centre, curve, 2);
        Associate(work[0], count[0], work[1], count[1]);
        Associate(work[1], count[1], work[0], count[0]);
        for (int32_t i = 0; i < count[0]; ++i) {
            MRDCHARBOX &a = work[0][i];
            if (a.partnerFirst < 0 || a.partnerFirst != a.partnerLast) continue;
            MRDCHARBOX &b = work[1][a.partnerFirst];
            // Two boxes that are each other's only partner are taken as a matching pair. Kind 2
            // must be set before SplitWide, which cuts only kind 0 boxes and accepts only kind 1
            // partners, so pairs stay out of it.
            if (b.partnerFirst == i && b.partnerLast == i) a.kind = b.kind = 2;
        }
        SplitWide(work[0], count[0], work[1], gap, s);
        SplitWide(work[1], count[1], work[0], gap, s);
        // Reads the upper line from left to right and stops at the first P or V, whose centre
        // column becomes typePos. Code 3 does not stop the search, so it can remain in type while
        // typePos stays -1.
        for (int32_t i = 0; i < count[0]; ++i) {
            const MRDCHARBOX &c = work[0][i];
            MRDRecognizeTypeChar(gray, W, H, c.left, c.top, c.right, c.bottom, &type);
            if (type == 1 || type == 2) {
                typePos = static_cast<int32_t>(c.centreX);
                break;
            }
        }
        MRDCorrectSlant(gap, gray, binary, W, H, band[0].top, band[0].bottom, band[1].top, band[1].bottom, -1, -1, 0);
    }

    {
        MRDLOG("MRD method Template start.\n");
        MRDTEMPLATESET *set = static_cast<MRDTEMPLATESET *>(AllocateMemory(nullptr, sizeof(MRDTEMPLATESET), QXMEM_ZERO));
        if (set == nullptr) {
            rc = MRD_ERR_MEMORY;
            goto done;
        }
        rc = MRDTemplateInitialize(set, W);
        if (rc == 0) {
            const MRDLINEBAND &b3 = band[2];
            // Type and position are read only in the two-line case, so three lines pass the
            // neutral values 0 and -1. On success the boxes and the first and last indices used
            // below are taken from info.
            rc = MRDTemplateMatch(gap, gray, W, H, (band[0].top + band[0].bottom) >> 1,
                                  (band[1].top + band[1].bottom) >> 1, lines == 3 ? (b3.top + b3.bottom) >> 1 : 0,
                                  band[0].top, band[0].bottom, band[1].top, band[1].bottom, b3.top, b3.bottom, set, info,
                                  cardSize, lines == 3 ? 0 : type, lines == 3 ? -1 : typePos);
            if (rc == 0) MRDLOG("MRD method Template end.\n");
        }
        // Released before rc is tested, so a failed initialisation or match does not leak the set.
        MRDTemplateTerminal(set);
        FreeMemory(set);
        if (rc != 0) goto done;
    }

    // Final refinement of the comb cells.
    {
        double mean[3] = {};
        // The first profile has served its purpose once the bands are chosen, so its buffer is
        // reused.
        uint32_t *Q = P;
        // All lines are checked before any box is touched, because the loops below index boxes
        // from first to last without further tests.
        for (int32_t k = 0; k < lines; ++k)
            if (info->line[k].boxes == nullptr || info->line[k].first < 0 || info->line[k].last < 0 ||
                info->line[k].last >= info->line[k].boxCount) {
                rc = MRD_ERR_NOTFOUND;
                goto done;
            }
        for (int32_t k = 0; k < lines; ++k) {
            MRDLINE &l = info->line[k];
            for (int32_t i = l.first; i <= l.last; ++i) {
                MRDCHARBOX &c = l.boxes[i];
                // The limits start inverted, so a cell without ink ends with width and height 0
                // and is left unchanged.
                int32_t il = W, ir = -1, it = H, ib = -1;
                for (int32_t y = c.top < 0 ? 0 : c.top; y <= c.bottom && y < H; ++y)
                    for (int32_t x = c.left < 0 ? 0 : c.left; x <= c.right && x < W; ++x)
                        if (binary[s.at(x, y)] != 0) {
                            il = x < il ? x : il, ir = x > ir ? x : ir;
                            it = y < it ? y : it, ib = y > ib ? y : ib;
                        }
                const int32_t iw = ir >= il ? ir - il + 1 : 0, ih = ib >= it ? ib - it + 1 : 0;
                // Ink replaces the cell only if it looks like a character: clearly upright, or
                // filling 80 percent of the cell height. In a cell 30 high, ink 20 by 23 passes
                // since 22 < 23, while 24 by 23 fails both tests. Specks of 5 pixels or less in
                // either direction are ignored.
                if ((iw * 1.1 < ih || ih >= 0.8 * c.height) && iw > 5 && ih > 5) {
                    c.left = il, c.right = ir, c.top = it, c.bottom = ib;
                    c.width = iw, c.height = ih;
                    c.centreX = (il + ir) * 0.5, c.centreY = (it + ib) * 0.5;
                }
            }
        }
        for (int32_t k = 0; k < lines; ++k) {
            const MRDLINE &l = info->line[k];
            double sum = 0;
            for (int32_t i = l.first; i <= l.last; ++i) sum += l.boxes[i].centreY;
            // The mean centre of the boxes is the reference row to which the second Dewarp moves
            // the line.
            mean[k] = sum / (l.last - l.first + 1);
        }
        for (int32_t k = 0; k < lines; ++k) {
            const MRDLINE &l = info->line[k];
            double *C = curve[k];
            memset(C, 0, w * sizeof(double));
            auto slope = [&](int32_t i) {
                const MRDCHARBOX &a = l.boxes[i], &b = l.boxes[i + 1];
                const auto dy = static_cast<int32_t>(b.centreY - a.centreY), dx = static_cast<int32_t>(b.centreX - a.centreX);
                return dx != 0 ? static_cast<double>(dy / dx) : 0.0;
            };
            int32_t vl = W, vr = 0, vt = H, vb = 0;
            for (int32_t i = l.first; i < l.last; ++i) {
                const MRDCHARBOX &a = l.boxes[i], &b = l.boxes[i + 1];
                const double m = slope(i);
                for (auto x = static_cast<int32_t>(a.centreX); x < static_cast<int32_t>(b.centreX); ++x)
                    if (x >= 0 && x < W) C[x] = a.centreY + (x - a.centreX) * m;
                for (const MRDCHARBOX *c : {&a, &b}) {
                    vl = c->left < vl ? c->left : vl, vr = c->right > vr ? c->right : vr;
                    vt = c->top < vt ? c->top : vt, vb = c->bottom > vb ? c->bottom : vb;
                }
            }
            const MRDCHARBOX &f = l.boxes[l.first], &e = l.boxes[l.last];
            const double m0 = l.last > l.first ? slope(l.first) : 0, m1 = l.last > l.first ? slope(l.last - 1) : 0;
            for (auto x = static_cast<int32_t>(f.centreX) - 1; x >= 0; --x)
                if (x < W) C[x] = f.centreY + (x - f.centreX) * m0;
            for (auto x = static_cast<int32_t>(e.centreX); x <= W - 1; ++x)
                if (x >= 0) C[x] = e.centreY + (x - e.centreX) * m1;
            // Overwrites the joins under each box with the box's own centre, so its columns share
            // one curve value; where boxes overlap, the right one wins.
            for (int32_t i = l.first; i <= l.last; ++i)
                for (int32_t x = l.boxes[i].left; x <= l.boxes[i].right; ++x)
                    if (x >= 0 && x < W) C[x] = l.boxes[i].centreY;
            // Order per line is left, right, top, bottom. The values are taken before the Dewarp
            // below, so they describe the strip as it was before this last straightening.
            if (lineValues != nullptr) {
                lineValues[4 * k + 0] = vl, lineValues[4 * k + 1] = vr;
                lineValues[4 * k + 2] = vt, lineValues[4 * k + 3] = vb;
            }
        }
        Dewarp(binary, gray, wb, wg, s, mean, curve, lines);
        // wb now becomes the smeared image, which feeds both the new profile and the search for
        // box tops and bottoms; binary itself stays unsmeared.
        memcpy(wb, binary, n);
        Smear(binary, wb, s, charW);
        Profile(wb, s, Q);
        MRDSmoothProfile(Q, scratch, 20, H);
        for (int32_t k = 0; k < lines; ++k) {
            MRDLINE &l = info->line[k];
            int32_t rn = static_cast<int32_t>(mean[k]);
            rn = rn < 0 ? 0 : (rn > H - 1 ? H - 1 : rn);
            // The band grows from the mean row instead of a profile peak, since Dewarp has just
            // moved the line centres there. rn is clamped first because it indexes the profile.
            const MRDLINEBAND b = Band(Q, H, rn, charH);
            const int32_t T = b.top, B = b.bottom > H - 1 ? H - 1 : b.bottom;
            int64_t heights = 0;
            // Covers every box of the line, not just first to last. Top and bottom are searched
            // from the band edges towards rn, and a box without ink on a side keeps the band edge
            // there.
            for (int32_t i = 0; i < l.boxCount; ++i) {
                MRDCHARBOX &c = l.boxes[i];
                int32_t top = T, bottom = B;
                for (int32_t y = T; y <= rn; ++y)
                    if (ColumnsHoldInk(wb, s, y, c.left, c.right)) {
                        top = y;
                        break;
                    }
                for (int32_t y = B; y >= rn; --y)
                    if (ColumnsHoldInk(wb, s, y, c.left, c.right)) {
                        bottom = y;
                        break;
                    }
                c.top = top, c.bottom = bottom, c.kind = 0;
                c.width = c.right - c.left + 1, c.height = bottom - top + 1;
                c.centreX = (c.left + c.right) * 0.5, c.centreY = (top + bottom) * 0.5;
                heights += c.height;
            }
            const auto Hn = l.boxCount > 0 ? static_cast<int32_t>(heights / l.boxCount) : 0;
            band[k] = MRDLINEBAND{T, rn, b.bottom};
            const double mn = (b.top + b.bottom) * 0.5;
            for (int32_t i = 0; i < l.boxCount; ++i) {
                MRDCHARBOX &c = l.boxes[i];
                // Implausible boxes fall back to the full band. For a band of rows 100 to 140 with
                // mean height 30, that means a top below row 110, a bottom above row 130, a height
                // over 42, or a box wider than high. left and right are kept.
                if (c.height < c.width || c.height > 1.4 * Hn || c.top > static_cast<int32_t>((b.top + mn) * 0.5) ||
                    c.bottom < static_cast<int32_t>((b.bottom + mn) * 0.5)) {
                    c.top = b.top, c.bottom = b.bottom;
                    c.height = b.bottom - b.top + 1;
                    c.centreY = mn;
                }
                // kind is redefined here for Recentre: 1 now marks a box wider than the mean
                // height of its line.
                if (lines == 2 && c.width > Hn) c.kind = 1;
            }
        }
        memcpy(wb, binary, n);
        if (lines == 2) {
            MRDLINE &l1 = info->line[0], &l2 = info->line[1];
            // Only kind 1 boxes move and only kind 0 boxes serve as targets, so the first call
            // cannot disturb the second and their order does not matter.
            Recentre(l1.boxes, l1.boxCount, l2.boxes, l2.boxCount, W);
            Recentre(l2.boxes, l2.boxCount, l1.boxes, l1.boxCount, W);
        }
    }

done:
    MRDLOG("MRD Block image preprocess action is %d.\n", rc);
    MRDLOG("MRD Block image preprocess end.\n");
    return rc;
}
