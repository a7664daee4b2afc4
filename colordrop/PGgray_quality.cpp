/*
 * PGgray_quality.cpp - PhotoGray, the photo-mode tone enhancement of an
 * 8-bit page (automatic levels and highlight correction).
 *
 * The page is measured on an analysis copy (reduced, or enlarged for small
 * pages): its histogram is read into levels, peaks and marks, the shape is
 * classified into one of fifteen cases, and each case builds a tone table
 * (highlight raise, level stretch, or both, sometimes twice with a
 * re-analysis between) through which the whole page is mapped in place.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Chooses a tone table for an 8-bit page from the histogram of a resized working copy and rewrites
// the page through it. PhotoGray holds the decision tree, while PG carries page, copy, table,
// histogram and levels from one helper to the next, so each step builds on what the step before it
// left. raise and level shape the table, apply spends it, and peaks or reanalyse refresh the
// levels for the next test. Two-pass cases run apply(0), reanalyse, a new level and a closing
// apply(1), in that order. The input buffer itself is rewritten, and finish copies it to the
// output when the two differ.
static constexpr const char kLogSource[] = "PGgray_quality";

namespace {

// Numbers the debug images and the page log. It goes up before the arguments are checked, so a
// rejected call uses up a number as well.
int32_t gPageCounter = 0;

// Rows are taken as packed, one byte per pixel, so the width doubles as the line length. snprintf
// cuts a long label to fit the 64 bytes.
void Dump(const uint8_t *img, uint64_t w, uint64_t h, const char *label) {
    char name[64];
    snprintf(name, sizeof name, "%s_%d.tif", label, gPageCounter);
    DebugSaveImage(0, img, static_cast<int64_t>(w), static_cast<int64_t>(h), static_cast<int64_t>(w), QX_MODE_GRAY,
                   200, 200, name);
}

// The analysis state of one call.
struct PG {
    // The caller's page, both source and target of apply; it is not owned here.
    uint8_t *input;
    uint64_t nSize;
    // Borrowed from the QXBlock in PhotoGray, which has to outlive every use of this state.
    uint8_t *copy;
    uint64_t newW, newH, newSize;
    uint64_t insertH = 0;
    int32_t displacement;
    int32_t resolutionOption;
    uint8_t table[256];
    uint64_t nr[256];
    // In the log T, H, L and E appear as top, top_highlight, LevelBeg and LevelEnd. Initial fills
    // them, peaks renews T and H alone, and some cases shift T or H by hand.
    uint8_t T = 0, H = 255, L = 255, E = 0, oriTop = 0, oriTopHigh = 0;

    // Maps with the table as it stands, so raise or level must come first where a case wants them.
    // Option 0 is used for a first pass that reanalyse follows, option 1 for the last pass of a
    // case.
    void apply(int32_t option) {
        FinalColor(input, input, copy, table, static_cast<int64_t>(nSize), static_cast<int64_t>(newSize), option);
    }
    void level(int32_t o) { auto_level(newSize, table, nr, oriTop, oriTopHigh, T, H, o, displacement); }
    // Marks and points arrive as 64-bit values, and the mask keeps the low byte, the range of a
    // gray level.
    void raise(uint64_t p, int8_t o) { highlight_up(table, nr, static_cast<uint8_t>(p & 0xFF), o); }
    void peaks() {
        FindMax(nr, &T, &H);
        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] top=%d,top_highlight=%d\n", kLogSource, __LINE__, T, H);
    }
    void logLevels() {
        WriteDebugLog(QXLOG_L1, "", "  ",
                      "[%s:%d] top=%d,top_highlight=%d,LevelBeg=%d,LevelEnd=%d,OriTopHigh=%d,OriTop=%d\n", kLogSource,
                      __LINE__, T, H, L, E, oriTopHigh, oriTop);
    }
    // Measures the copy again after apply(0), with 1 as last argument where the first analysis
    // passes 0. Table, histogram, levels and insertH are all handed over for refilling, so values
    // taken from them earlier describe the page before the first pass.
    void reanalyse() {
        Initial(table, nr, copy, newW, newH, &T, &H, &L, &E, &oriTopHigh, &oriTop, &insertH, 1);
        logLevels();
    }
    // Three-way answer: PhotoGray ends with 1 on a negative value, and zero and positive values
    // choose different table steps.
    int64_t wordTest(uint8_t h) { return CheckWord(copy, newW, newH, insertH, h, resolutionOption); }
};

}  // namespace

int32_t PhotoGray(uint8_t *output, uint8_t *input, uint64_t width, uint64_t height) {
    uint64_t t0 = 0, t1 = 0;
    GetTickCountMs(&t0);
    ++gPageCounter;
    // Answers 2 before anything is written, so output stays untouched. The same holds when width
    // times height does not fit, which qxMulSize reports as an empty result.
    if (output == nullptr || input == nullptr || width == 0 || height == 0) return 2;
    const auto size = qxMulSize(width, height);
    if (!size) return 2;
    PG pg{};
    pg.input = input;
    pg.nSize = *size;
    Dump(input, width, height, "PGInput");
    WriteDebugLog(QXLOG_L1, "", "  ", "Page: %d \n", gPageCounter);
    WriteDebugLog(QXLOG_L1, "", "  ", "=>[%s:%d] %s in \n", kLogSource, __LINE__, __func__);
    // Keeps the logged index inside a small page: 100 pixels give 99. The size is at least 1 here,
    // so the subtraction cannot wrap.
    const uint64_t probe = std::min<uint64_t>(128, pg.nSize - 1);
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] _output[128]=%d, _input[128]=%d, width=%d, height=%d\n", kLogSource,
                  __LINE__, pg.nSize > 128 ? output[probe] : 0, pg.nSize > 128 ? input[probe] : 0,
                  static_cast<int>(width), static_cast<int>(height));
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] IsTranquell=%d \n", kLogSource, __LINE__, cdModelVariant());
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] nSize(=width*height)=%d\n", kLogSource, __LINE__,
                  static_cast<int>(pg.nSize));
    const PGSizes sz = pgSizes(width, height);
    pg.newW = sz.newW;
    pg.newH = sz.newH;
    pg.displacement = sz.displacement;
    pg.resolutionOption = sz.resolutionOption;
    const auto newSize = qxMulSize(sz.newW, sz.newH);
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] resolution_option=%d,times=%d\n", kLogSource, __LINE__,
                  sz.resolutionOption, static_cast<int>(sz.times));
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] times=%d,new_w=%d,new_h=%d,new_size=%d\n", kLogSource, __LINE__,
                  static_cast<int>(sz.times), static_cast<int>(sz.newW), static_cast<int>(sz.newH),
                  static_cast<int>(newSize.value_or(0)));
    // Common exit once the copy exists. It returns 1 only after a failed word test, and no apply
    // has run by then, so output receives the page unmapped. The pointer test avoids a memcpy of a
    // buffer onto itself.
    auto finish = [&](int32_t result) {
        if (output != input) memcpy(output, input, pg.nSize);
        WriteDebugLog(QXLOG_L1, "", "  ", result == 0 ? "<=[%s:%d] %s out(return value=0)\n"
                                                       : "<=[%s:%d] %s out(return value=1) \n",
                      kLogSource, __LINE__, "PhotoGray");
        Dump(output, width, height, "PGOutput");
        GetTickCountMs(&t1);
        WriteDebugLog(QXLOG_TIME, "", "  ", "[%s:%d] Time= %ld ms\n", kLogSource, __LINE__,
                      static_cast<long>(t1 - t0));
        return result;
    };
    // newSize may be empty when the product overflows; it is dereferenced only after ok() has
    // answered true.
    QXBlock copyBlock(newSize);
    if (!copyBlock.ok()) {
        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] uCopyInput fail.\n", kLogSource, __LINE__);
        if (output != input) memcpy(output, input, pg.nSize);
        WriteDebugLog(QXLOG_L1, "", "  ", "<=[%s:%d] %s out(return value=1) \n", kLogSource, __LINE__, __func__);
        return 1;
    }
    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] uCopyInput ok.\n", kLogSource, __LINE__);
    pg.copy = copyBlock.get();
    pg.newSize = *newSize;
    ReduceEnlarge(input, pg.copy, width, height, pg.newW, pg.newH, sz.times);
    Dump(pg.copy, pg.newW, pg.newH, "PGReduceEnlarge");
    uint64_t corners[4][2];
    // Both corner routines take the height before the width, the reverse of Initial and CheckWord.
    // The black variant runs only when the first one answers 0.
    if (CutCorner(pg.copy, corners, pg.newH, pg.newW) == 0) CutCornerBlack(pg.copy, corners, pg.newH, pg.newW);
    {
        // Only the top and bottom tenth are treated: with 1000 rows these are 0 to 99 and 900 to
        // 999, and below ten rows none. Levels 251 to 254 become 250 there while 255 stays, so
        // near-white margins do not spread over several histogram levels. This has to happen
        // before Initial counts the copy.
        const uint64_t n = pg.newH / 10;
        for (uint64_t r = 0; r < pg.newH; ++r) {
            if (r >= n && r + n < pg.newH) continue;
            uint8_t *row = pg.copy + r * pg.newW;
            for (uint64_t x = 0; x < pg.newW; ++x)
                if (row[x] >= 250 && row[x] <= 254) row[x] = 250;
        }
    }
    Initial(pg.table, pg.nr, pg.copy, pg.newW, pg.newH, &pg.T, &pg.H, &pg.L, &pg.E, &pg.oriTopHigh, &pg.oriTop,
            &pg.insertH, 0);
    pg.logLevels();

    // A live view: later reads through nr see whatever the helpers have written to the histogram.
    // W, R, nT and nH are copies and keep the values of the first analysis.
    const uint64_t *nr = pg.nr;
    auto logCase = [&](const char *c) { WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] %s\n", kLogSource, __LINE__, c); };
    auto logOption = [&](int32_t o) { WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] option=%d\n", kLogSource, __LINE__, o); };
    const uint64_t W = nr[255];
    const int R = pg.E - pg.L;
    int32_t markLow = 0, markTop = 0, whiteMark = 0;
    int64_t tmp = 0, tmp2 = 0;
    // Fills the three marks and returns the point for raise, where 0 means that there is none. The
    // flag changes nothing but the log text.
    auto marks = [&](bool withPoint) {
        const uint64_t p = MarkOnIt(pg.nr, &markLow, &markTop, &whiteMark, pg.H, pg.T);
        if (withPoint)
            WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] MarkLow=%d,MarkTop=%d,WhiteMark=%d,Point=%d\n", kLogSource,
                          __LINE__, markLow, markTop, whiteMark, static_cast<int>(p));
        else
            WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] MarkLow=%d,MarkTop=%d,WhiteMark=%d\n", kLogSource, __LINE__,
                          markLow, markTop, whiteMark);
        return p;
    };
    const uint64_t nT = nr[pg.T], nH = nr[pg.H];

    // First split, by how much the second peak weighs. With nT 1000, an nH of 250 or more enters
    // the C cases. Below that, W up to 500 together with nH of at least 62, or H from 200 up,
    // leads to the A2 cases, and other pages with two peaks go to A1. T equal to H means one peak,
    // the B cases.
    if (pg.T != pg.H && nH >= nT / 4) {
        const uint64_t point = marks(false);
        // The difference is a signed int, so an H below T passes this test too.
        if (pg.H - pg.T < 10 && R < 127) {
            pg.apply(1);
            logCase("Case C1");
        } else if (W > nT / 2) {
            // With R under 190 no level is built, and apply uses the table as it stands after
            // Initial.
            if (R >= 190) pg.level(2);
            pg.apply(1);
            logCase("Case C1");
        } else if (markLow == 1) {
            pg.raise(point, 1);
            pg.peaks();
            pg.level(0);
            pg.apply(1);
            logCase("Case C2");
        } else if (markTop == 1) {
            pg.raise(point, 0);
            // Moves T up by the distance from H to 255: T 100 and H 180 give 175. The modulo keeps
            // the result a byte when T lies above H.
            pg.T = static_cast<uint8_t>((pg.T + 255 - pg.H) % 256);
            pg.peaks();
            pg.level(1);
            pg.apply(0);
            pg.reanalyse();
            ScaleSum(pg.nr, &tmp, &tmp2);
            // Option 2 needs tmp above five percent of tmp2: with tmp2 1000, 60 gives 2 and 40
            // gives 0.
            const int32_t o = static_cast<double>(tmp) > 0.05 * static_cast<double>(tmp2) ? 2 : 0;
            logOption(o);
            pg.level(o);
            pg.apply(1);
            logCase("Case C3");
        } else if (R >= 171 && pg.H >= 201) {
            pg.raise(pg.H, 0);
            pg.peaks();
            pg.level(0);
            pg.apply(1);
            logCase("Case C4");
        } else {
            pg.level(0);
            pg.apply(1);
            logCase("Case C5");
        }
    } else if (pg.T != pg.H && ((W <= nT / 2 && nH >= nT / 16) || pg.H >= 200)) {
        const uint64_t point = marks(false);
        if (point != 0) {
            pg.raise(point, 0);
            pg.peaks();
            pg.level(0);
            pg.apply(1);
            logCase("Case A21");
        } else {
            pg.level(0);
            pg.apply(1);
            logCase("Case A22");
        }
    } else if (pg.T != pg.H) {
        // Three bands: R from 190 takes option 2, 158 to 189 option 0, and a smaller R is mapped
        // without a level step.
        if (R >= 190) pg.level(2);
        else if (R >= 158) pg.level(0);
        pg.apply(1);
        logCase("Case A1");
    } else if (W > nT / 2) {
        const int64_t word = pg.wordTest(pg.T);
        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] CheckWord return value=\n", kLogSource, __LINE__);
        if (word < 0) return finish(1);
        // A zero answer skips the level step, and the table is applied as it is.
        if (word > 0) {
            ScaleSum(pg.nr, &tmp, &tmp2);
            WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] tmp=%d,tmp2=%d\n", kLogSource, __LINE__, static_cast<int>(tmp),
                          static_cast<int>(tmp2));
            int32_t o = 0;
            // Integer form of the shares ten and three percent. With tmp2 1000, tmp 101 gives
            // option 2, 31 gives 1 and 30 gives 0. A tmp of exactly 0 gives 1 again, so it is not
            // treated like a small share.
            if (tmp2 < 10 * tmp) o = 2;
            else if (3 * tmp2 < 100 * tmp) o = 1;
            else if (tmp == 0) o = 1;
            logOption(o);
            pg.level(o);
        }
        pg.apply(1);
        logCase("Case B1");
    } else {
        // One hill: its bounds.
        const uint64_t f = nT / 8;
        int right = 254, left = 1;
        if (pg.T < 254)
            for (int j = pg.T + 1;; ++j) {
                const uint64_t prev = nr[j - 1];
                // Two levels in a row must exceed the previous one to count as a new rise, so a
                // single spike does not end the hill. The bound is then the level before the rise.
                // j stops at 254, which keeps j + 1 inside the histogram.
                if (nr[j] > prev && nr[j + 1] > prev) {
                    right = j - 1;
                    break;
                }
                if (j >= 254) {
                    right = 254;
                    break;
                }
                // With nT 800 the foot is 100, so counts 800, 400, 90 put the right bound two
                // levels above T.
                if (nr[j] < f) {
                    right = j;
                    break;
                }
            }
        // Mirror of the walk to the right. j ends at 1, so j - 1 reads level 0 at the lowest.
        if (pg.T >= 2)
            for (int j = pg.T - 1;; --j) {
                const uint64_t prev = nr[j + 1];
                if (nr[j] > prev && nr[j - 1] > prev) {
                    left = j + 1;
                    break;
                }
                if (j <= 1) {
                    left = 1;
                    break;
                }
                if (nr[j] < f) {
                    left = j;
                    break;
                }
            }
        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] LeftofHill=%d RightofHill=%d\n", kLogSource, __LINE__, left, right);
        const uint64_t hill = static_cast<uint64_t>(static_cast<int64_t>(right) - left);
        const uint64_t halfR = static_cast<uint64_t>(static_cast<int64_t>(R / 2));
        // A broad hill fills at least half of the level range: R 180 needs 90, which bounds 60 and
        // 150 just reach. The test on R also keeps a negative range out of this branch.
        if (hill >= halfR && R >= 127) {
            pg.level(0);
            pg.apply(0);
            pg.reanalyse();
            ScaleSum(pg.nr, &tmp, &tmp2);
            pg.level(static_cast<double>(tmp) > 0.03 * static_cast<double>(tmp2) ? 2 : 0);
            pg.apply(1);
            logCase("Case B21");
        } else {
            uint64_t point = marks(true);
            if (point != 0) {
                // When the point holds fewer than three times as many pixels as level 255, it
                // moves halfway to white: 200 becomes 227.
                if (nr[point] < 3 * W) point = (point + 255) / 2;
                pg.raise(point, 0);
                pg.peaks();
                // Tests with the H that peaks has just renewed, so raise and peaks must stay ahead
                // of it.
                const int64_t word = pg.wordTest(pg.H);
                WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] Return of CheckWord=%d\n", kLogSource, __LINE__,
                              static_cast<int>(word));
                if (word < 0) return finish(1);
                if (word == 0) {
                    pg.apply(1);
                    logCase("Case B221a");
                } else {
                    pg.level(1);
                    pg.apply(0);
                    pg.reanalyse();
                    ScaleSum(pg.nr, &tmp, &tmp2);
                    int32_t o = 0;
                    // Same shares as in case B1 but without the branch for zero, so tmp 0 ends
                    // with option 0 here.
                    if (tmp2 < 10 * tmp) o = 2;
                    else if (3 * tmp2 < 100 * tmp) o = 1;
                    logOption(o);
                    pg.level(o);
                    pg.apply(1);
                    logCase("Case B221b");
                }
            } else if (nT < 10 * W) {
                const int64_t word = pg.wordTest(pg.H);
                WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] Return of CheckWord=%d\n", kLogSource, __LINE__,
                              static_cast<int>(word));
                if (word < 0) return finish(1);
                if (word == 0) {
                    pg.raise(pg.H, 0);
                } else {
                    const int32_t o = R < 128 ? 1 : 0;
                    logOption(o);
                    pg.level(o);
                }
                pg.apply(1);
                logCase("Case B222A");
            } else {
                int point2 = 0;
                // Finds the fullest level from H + 10 to 254; on a tie the lower one stays. If all
                // are empty point2 remains 0, and the test on H + 15 below then rules out case
                // B222B1.
                if (pg.H + 10 < 255)
                    for (int j = pg.H + 10; j <= 254; ++j)
                        if (nr[j] > 0 && (point2 == 0 || nr[j] > nr[point2])) point2 = j;
                const uint64_t a = nr[pg.H], b = nr[point2];
                const uint64_t diff = a > b ? a - b : b - a;
                WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] diff=%d (%d)\n", kLogSource, __LINE__,
                              static_cast<int>(diff), point2);
                // The two counts may differ by less than a fifth of nT: with nT 1000, a difference
                // of 199 passes and 200 does not.
                if (5 * diff < nT && pg.E + 1 - pg.L >= 191 && point2 >= pg.H + 15) {
                    pg.level(0);
                    pg.apply(1);
                    logCase("Case B222B1");
                } else {
                    // The bounds keep H a byte: at most 200 with the variant flag, at most 225
                    // without it. An H of 180 stays as it is in the first case and becomes 205 in
                    // the second.
                    if (cdModelVariant()) {
                        if (pg.H <= 170) pg.H = static_cast<uint8_t>(pg.H + 30);
                    } else if (pg.H <= 200) {
                        pg.H = static_cast<uint8_t>(pg.H + 25);
                    }
                    pg.raise(pg.H, 0);
                    pg.peaks();
                    const int64_t word = pg.wordTest(pg.H);
                    WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] Return of CheckWord=%d,top=%d,top_highlight=%d\n",
                                  kLogSource, __LINE__, static_cast<int>(word), pg.T, pg.H);
                    if (word < 0) return finish(1);
                    if (word == 0) {
                        pg.apply(1);
                    } else {
                        pg.level(1);
                        pg.apply(0);
                        pg.reanalyse();
                        // Dark pixels in the ten-pixel border of the copy.
                        int64_t dark = 0;
                        for (uint64_t r = 0; r < pg.newH; ++r)
                            for (uint64_t x = 0; x < pg.newW; ++x) {
                                // Adding ten on the left side instead of subtracting it from the
                                // unsigned size avoids a wrap on copies smaller than ten pixels.
                                const bool border = r < 10 || r + 10 >= pg.newH || x < 10 || x + 10 >= pg.newW;
                                if (border && pg.copy[r * pg.newW + x] < 50) ++dark;
                            }
                        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] option before ScaleSum=%d\n", kLogSource, __LINE__,
                                      static_cast<int>(-dark));
                        ScaleSum(pg.nr, &tmp, &tmp2);
                        int32_t o;
                        if (static_cast<double>(tmp) > 0.1 * static_cast<double>(tmp2)) o = 2;
                        else if (static_cast<double>(tmp) > 0.03 * static_cast<double>(tmp2)) o = 1;
                        else o = static_cast<int32_t>(-std::min<int64_t>(dark, INT32_MAX));
                        WriteDebugLog(QXLOG_L1, "", "  ", "[%s:%d] option after ScaleSum=%d\n", kLogSource, __LINE__, o);
                        pg.level(o);
                        pg.apply(1);
                    }
                    logCase("Case B222B2");
                }
            }
        }
    }
    return finish(0);
}
