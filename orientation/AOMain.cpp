/*
 * AOMain.cpp - entry points of the orientation engine (DetectAngle,
 * AOP_Main) and the region recogniser. The engine grays each area at 300
 * dpi or less, thresholds it (Otsu), finds the direction of its text lines
 * from an angled projection of a 75-dpi ink image (an angle counts with
 * its better neighbour, so that the narrow peaks of a monospaced grid's
 * lattice lose to the lines), and traces one-inch
 * bands across the lines from the middle out; the recogniser votes per
 * band with the Latin outline templates and the signature sets until one
 * quarter of the votes clearly leads; a band the outline templates decide
 * alone is checked against the Chinese, Japanese and Korean sets. On a page
 * the characters leave undecided, a record that matched at two turns loses
 * its votes, and each text line gets a vote from its ascender and descender
 * ink (a third of one on Chinese, Japanese and Korean pages, where that ink
 * says little); a page still undecided on which some characters voted then
 * gets votes from its layout (the lines of a paragraph are aligned where
 * they start), which holds for those scripts as well (AOLastResort.cpp).
 * A page without a firm answer is looked at again, enlarged (the looks of
 * AORun); how its characters sit in their lines (AOLineShapes.cpp) is
 * measured by the first look, on the page as given, and kept for them.
 * A page below 300 dpi whose ink is mostly strokes one pixel wide, and
 * whose letters then sit in no lines, is first looked at again with its
 * one-pixel gaps closed (CloseGaps), so that letters broken apart by the
 * threshold are traced whole.
 * Each band also counts the stems of its syllables by the side their
 * nearest neighbour stands on (AOLineShapes.cpp), which tells Hangul lines
 * read upright from lines turned by a half where the matches cannot; a
 * look whose answer those stems back is firm without the outline
 * templates' three to one.
 * The rules that weigh the cues on the way are one table (AORules.cpp).
 * An undecided page gives -128 (DetectAngle) or -1.0 (AOP_Main).
 */
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"

static constexpr const char kLogSource[] = "AOMain";

namespace {

// The log level of the looks taken.
constexpr int32_t kDetailLevel = 3;

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;
constexpr int32_t kMaxCandidates = 1000;

// One run at a time: the sets' scratch and the working buffers are shared.
std::mutex RunLock;

// Otsu's threshold of a 256-bin histogram.
int32_t Otsu(const int64_t *hist) {
    int64_t total = 0;
    double sum = 0;
    for (int32_t i = 0; i < 256; ++i) {
        total += hist[i];
        sum += static_cast<double>(i) * static_cast<double>(hist[i]);
    }
    double sumB = 0, best = -1;
    int64_t wB = 0;
    int32_t t = 128;
    for (int32_t i = 0; i < 256; ++i) {
        wB += hist[i];
        if (wB == 0) continue;
        const int64_t wF = total - wB;
        if (wF == 0) break;
        sumB += static_cast<double>(i) * static_cast<double>(hist[i]);
        const double mB = sumB / static_cast<double>(wB), mF = (sum - sumB) / static_cast<double>(wF);
        const double between = static_cast<double>(wB) * static_cast<double>(wF) * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            t = i;
        }
    }
    return t;
}

// o[x] = 1 where g[x] <= cut (dark ink) or g[x] > cut, else 0; o may be g.
void ThresholdRow(const uint8_t *g, uint8_t *o, size_t n, uint8_t cut, bool dark) {
    const Bytes16 c = Bytes16{} + cut, one = Bytes16{} + 1;
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const Bytes16 v = Load16(g + x);
        const Bytes16 r = (dark ? (Bytes16)(v <= c) : (Bytes16)(v > c)) & one;
        memcpy(o + x, &r, sizeof r);
    }
    for (; x < n; ++x) o[x] = (dark ? g[x] <= cut : g[x] > cut) ? 1 : 0;
}

// Eight 0/1 bytes as one byte, the first in the top bit: byte k of the
// little-endian word sits at bit 8k, and the factor's bit 63 - 9k moves it
// alone to bit 63 - k.
inline uint8_t PackEight(const uint8_t *in) {
    static_assert(std::endian::native == std::endian::little);
    uint64_t word;
    memcpy(&word, in, sizeof word);
    return static_cast<uint8_t>((word * 0x8040201008040201ull) >> 56);
}

// The eight pixels of a 1-bit row from pixel x on as one byte, the first in
// the top bit; pixels from `end` on read as clear. The row holds bytes up to
// the one of pixel end - 1 only.
inline uint8_t BitsAt(const uint8_t *row, size_t x, size_t end) {
    const size_t i = x >> 3;
    const unsigned shift = static_cast<unsigned>(x & 7);
    unsigned v = static_cast<unsigned>(row[i]) << shift;
    if (shift != 0 && ((i + 1) << 3) < end) v |= static_cast<unsigned>(row[i + 1]) >> (8 - shift);
    if (end - x < 8) v &= 0xFF00u >> (end - x);
    return static_cast<uint8_t>(v);
}

// Closes the one-pixel gaps of a packed page where it stands: each ink
// pixel also inks its right, lower and lower right neighbours (a 2 x 2
// dilation), so that a stroke broken by a pixel is traced whole.
void CloseGaps(uint8_t *bits, size_t bpl, int32_t w, int32_t h) {
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00u >> ((w - 1) % 8 + 1));
    for (int32_t y = h - 1; y >= 0; --y) {
        uint8_t *row = bits + static_cast<size_t>(y) * bpl;
        // Right neighbours: the row shifted by one pixel, carrying across bytes.
        uint8_t carry = 0;
        for (size_t j = 0; j < bpl; ++j) {
            const uint8_t v = row[j];
            row[j] = static_cast<uint8_t>(v | (v >> 1) | carry);
            carry = static_cast<uint8_t>(v << 7);
        }
        row[bpl - 1] = static_cast<uint8_t>(row[bpl - 1] & lastMask);
        // Lower neighbours: this row (already widened) into the one below.
        if (y + 1 < h) {
            uint8_t *below = row + bpl;
            for (size_t j = 0; j < bpl; ++j) below[j] = static_cast<uint8_t>(below[j] | row[j]);
        }
    }
}

// The set pixels among n of a 1-bit row from pixel `first`.
int64_t CountBits(const uint8_t *row, int32_t first, size_t n) {
    const size_t x0 = static_cast<size_t>(first), end = x0 + n;
    int64_t count = 0;
    size_t x = x0;
    // Whole bytes, eight at a time, between the partial ones at the ends.
    for (; x < end && (x & 7) != 0; ++x) count += (row[x >> 3] >> (7 - (x & 7))) & 1;
    for (; x + 64 <= end; x += 64) {
        uint64_t word;
        memcpy(&word, row + (x >> 3), sizeof word);
        count += std::popcount(word);
    }
    for (; x + 8 <= end; x += 8) count += std::popcount(static_cast<unsigned>(row[x >> 3]));
    for (; x < end; ++x) count += (row[x >> 3] >> (7 - (x & 7))) & 1;
    return count;
}

// n pixels of a 1-bit row from pixel `first` into the packed row `out`
// ((n + 7) / 8 bytes, first pixel in the top bit), complemented when
// `invert`; the bits past n are clear.
void CopyBits(const uint8_t *row, int32_t first, size_t n, bool invert, uint8_t *out) {
    const size_t x0 = static_cast<size_t>(first), end = x0 + n;
    const uint8_t flip = invert ? 0xFF : 0;
    for (size_t j = 0, x = x0; x < end; ++j, x += 8) {
        uint8_t v = static_cast<uint8_t>(BitsAt(row, x, end) ^ flip);
        if (end - x < 8) v &= static_cast<uint8_t>(0xFF00u >> (end - x));
        out[j] = v;
    }
}

// n 0/1 bytes as a packed row, first pixel in the top bit; the bits past n
// are clear.
void PackRow(const uint8_t *in, size_t n, uint8_t *out) {
    size_t x = 0;
    for (; x + 8 <= n; x += 8) out[x >> 3] = PackEight(in + x);
    if (x < n) {
        uint8_t v = 0;
        for (; x < n; ++x) v = static_cast<uint8_t>(v | in[x] << (7 - (x & 7)));
        out[(n - 1) >> 3] = v;
    }
}

}  // namespace

void AOThresholdPackRowScalar(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out) {
    // 64 pixels at a time through a row of 0/1 bytes.
    std::array<uint8_t, 64> ink;
    for (size_t x = 0; x < n; x += ink.size()) {
        const size_t m = std::min(ink.size(), n - x);
        ThresholdRow(g + x, ink.data(), m, cut, dark);
        PackRow(ink.data(), m, out + x / 8);
    }
}

void AOThresholdPackRow(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out) {
    const size_t done = qxCpuHas(QXCpu::SSE2) ? AOThresholdPackRowSse2(g, n, cut, dark, out) : 0;
    if (done < n) AOThresholdPackRowScalar(g + done, n - done, cut, dark, out + done / 8);
}

namespace {

// Gray of n 3-byte pixels: (b0 + 2 b1 + b2) / 4. Four pixels are read as
// three words; everything lives in registers (a byte store could alias any
// variable read through memory).
void GrayRow24(const uint8_t *in, uint8_t *out, size_t n) {
    size_t x = 0;
    for (; x + 4 <= n; x += 4, in += 12) {
        uint32_t a, b, c;
        memcpy(&a, in, 4);
        memcpy(&b, in + 4, 4);
        memcpy(&c, in + 8, 4);
        const uint32_t g0 = ((a & 0xFF) + 2 * ((a >> 8) & 0xFF) + ((a >> 16) & 0xFF)) >> 2;
        const uint32_t g1 = ((a >> 24) + 2 * (b & 0xFF) + ((b >> 8) & 0xFF)) >> 2;
        const uint32_t g2 = (((b >> 16) & 0xFF) + 2 * (b >> 24) + (c & 0xFF)) >> 2;
        const uint32_t g3 = (((c >> 8) & 0xFF) + 2 * ((c >> 16) & 0xFF) + (c >> 24)) >> 2;
        const uint32_t four = g0 | g1 << 8 | g2 << 16 | g3 << 24;
        memcpy(out + x, &four, 4);
    }
    for (; x < n; ++x, in += 3) out[x] = static_cast<uint8_t>((in[0] + 2 * in[1] + in[2]) / 4);
}

// Gray of n 4-byte pixels: the mean of the middle two bytes.
void GrayRow32(const uint8_t *in, uint8_t *out, size_t n) {
    typedef uint32_t Words4 __attribute__((vector_size(16)));
    typedef uint8_t Bytes4 __attribute__((vector_size(4)));
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        Words4 v;
        memcpy(&v, in + 4 * x, sizeof v);
        const Words4 g = (((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) >> 1;
        const Bytes4 b = __builtin_convertvector(g, Bytes4);
        memcpy(out + x, &b, sizeof b);
    }
    for (; x < n; ++x) out[x] = static_cast<uint8_t>((in[4 * x + 1] + in[4 * x + 2]) / 2);
}

// The level counts of gray rows, added to a 64-bit histogram. Four tables,
// so that a run of equal pixels does not wait on one counter, and spaced so
// that the same level of two tables never shares the low twelve address
// bits (a store to one would hold up the load from the other). The 32-bit
// counts move into the histogram before they could overflow.
class LevelCounter {
public:
    explicit LevelCounter(int64_t *hist) : hist_(hist) {}
    ~LevelCounter() { Flush(); }
    LevelCounter(const LevelCounter &) = delete;
    LevelCounter &operator=(const LevelCounter &) = delete;

    void Row(const uint8_t *g, size_t n) {
        if (n > UINT32_MAX - pending_) Flush();
        pending_ += n;
        uint32_t *t0 = t_.data(), *t1 = t0 + kStride, *t2 = t1 + kStride, *t3 = t2 + kStride;
        size_t x = 0;
        for (; x + 16 <= n; x += 16) {
            // Sixteen pixels of one level (paper, mostly) count at once.
            const Bytes16 v = Load16(g + x);
            const Bytes16 same = (Bytes16)(v == (Bytes16{} + g[x]));
            uint64_t lo, hi;
            memcpy(&lo, &same, 8);
            memcpy(&hi, reinterpret_cast<const uint8_t *>(&same) + 8, 8);
            if ((lo & hi) == ~uint64_t{0}) {
                t0[g[x]] += 16;
                continue;
            }
#pragma GCC unroll 4
            for (size_t i = x; i < x + 16; i += 4) {
                ++t0[g[i]];
                ++t1[g[i + 1]];
                ++t2[g[i + 2]];
                ++t3[g[i + 3]];
            }
        }
        for (; x < n; ++x) ++t0[g[x]];
    }

    void Flush() {
        for (size_t v = 0; v < 256; ++v)
            for (size_t k = 0; k < 4; ++k) hist_[v] += t_[k * kStride + v], t_[k * kStride + v] = 0;
        pending_ = 0;
    }

private:
    static constexpr size_t kStride = 256 + 16;
    std::array<uint32_t, 4 * kStride> t_{};
    uint64_t pending_ = 0;
    int64_t *hist_;
};

// Gray value of pixel x of a row at the given depth.
inline int32_t GrayAt(const uint8_t *row, int32_t x, int32_t bpp) {
    switch (bpp) {
    case 8: return row[x];
    case 24: {
        const uint8_t *p = row + 3 * static_cast<size_t>(x);
        return (p[0] + 2 * p[1] + p[2]) / 4;
    }
    case 32: {
        const uint8_t *p = row + 4 * static_cast<size_t>(x);
        return (p[1] + p[2]) / 2;
    }
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    }
}

// The sums of the votes within 20 degrees of 0, 90, 180 and 270, and the
// index of the largest.
int32_t QuarterSums(const int32_t *votes, int64_t *q) {
    for (int32_t k = 0; k < 4; ++k) {
        q[k] = 0;
        for (int32_t d = -20; d <= 20; ++d) q[k] += votes[(90 * k + d + 360) % 360];
    }
    int32_t best = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (q[k] > q[best]) best = k;
    return best;
}

// Votes a quarter needs to decide: more than four matches'.
constexpr int32_t kDecideVotes = 4 * AO_VOTE_UNIT;

// Best quarter of the votes (QuarterSums). True when it exceeds
// kDecideVotes and twice every other; *quarter its index.
bool BestQuarter(const int32_t *votes, int32_t *quarter) {
    int64_t q[4];
    const int32_t best = QuarterSums(votes, q);
    for (int32_t k = 0; k < 4; ++k)
        if (k != best && q[best] <= 2 * q[k]) return false;
    if (q[best] <= kDecideVotes) return false;
    *quarter = best;
    return true;
}

// The peak degree of the votes within 20 degrees of quarter * 90.
int32_t PeakIn(const int32_t *votes, int32_t quarter) {
    int32_t best = (90 * quarter + 340) % 360;
    for (int32_t d = -20; d <= 20; ++d) {
        const int32_t a = (90 * quarter + d + 360) % 360;
        if (votes[a] > votes[best]) best = a;
    }
    return best;
}

// The line marks' vote: as much as four matches, so that with one match
// more it decides a page.
constexpr int32_t kMarkWeight = 4 * AO_VOTE_UNIT;

// The marks of one side vote when they outnumber the other side's by half
// and by kMarkLead or more.
constexpr int32_t kMarkLead = 8;
bool MarksOutnumber(int32_t a, int32_t b) { return 2 * a > 3 * b && a - b >= kMarkLead; }

// The line marks' vote (AOCountLineMarks) of an area whose lines run at
// theta: kMarkWeight for the reading upright by theta when the marks
// above the middle of the lines outnumber those below, for the reading
// turned by a half when it is the other way round; nothing where the
// marks rules say the marks do not tell.
void MarkVote(const AOCues *cues, int32_t theta, int32_t *votes) {
    if (AOEffects(AO_STAGE_MARKS, *cues) & AO_NO_MARKS) return;
    const AOLineMarkCount &m = cues->marks;
    if (MarksOutnumber(m.above, m.below)) votes[((theta % 360) + 360) % 360] += kMarkWeight;
    else if (MarksOutnumber(m.below, m.above)) votes[(((theta + 180) % 360) + 360) % 360] += kMarkWeight;
}

// BestQuarter of the votes with the current area's line marks (MarkVote,
// when `marks` and cues is given) and without the matches the page
// contradicts (the drop rules, which read cues where given).
bool HeldQuarter(const int32_t *votes, const AOCues *cues, bool marks, int32_t theta, int32_t *quarter) {
    int32_t held[360];
    memcpy(held, votes, sizeof held);
    if (cues != nullptr && marks) MarkVote(cues, theta, held);
    AODropSplitMatches(AOTemplateSets(), held, cues);
    return BestQuarter(held, quarter);
}

// The recogniser lets the outline templates decide a band alone once their
// votes for the line's up or down pass the threshold, and skips the
// signature sets. Hangul shares their Latin shapes at other turns (its
// letter for g turned by a half is an L), so on Korean text they can lead
// firmly to the wrong turn. Such a band is matched against the sets as
// well: when the Chinese, Japanese and Korean sets alone clearly lead
// (BestQuarter) to another quarter, with more than twice the outline
// votes' best, or clearly to the outline votes' own, the band counts the
// votes of every set too (a 3-line card whose outline votes pass the
// threshold but not twice their other side's is then decided by its
// characters). A character counts at most twice in that lead: one record
// that takes a recurring letter of other text for itself (the Hangul ㅌ
// for a monospaced m turned by a quarter) matches it all along the band. Otherwise the sets' scratch is left as it was, so it holds
// only matches that voted.
void CheckOutlineBand(const KTContour *components, int32_t count, int32_t nAngle, int32_t *bandVotes) {
    AOTemplateSet *sets = AOTemplateSets();
    int32_t matches[AO_SET_COUNT], voted[AO_SET_COUNT];
    for (int32_t s = 0; s < AO_SET_COUNT; ++s) {
        if (sets[s].nMatches < 0 || sets[s].nMatches >= AO_SET_SCRATCH) return;   // full: nothing is matched
        matches[s] = sets[s].nMatches, voted[s] = sets[s].nVoted;
    }
    int32_t setVotes[360] = {}, scriptVotes[360] = {};
    AORecognizeSets(components, count, static_cast<double>(nAngle), setVotes, AO_RECORD_THRESHOLD);
    AOScriptMatchVotes(sets, matches, scriptVotes);
    int64_t outline[4], script[4];
    const int32_t own = QuarterSums(bandVotes, outline);
    QuarterSums(scriptVotes, script);
    int32_t other = -1;
    if (BestQuarter(scriptVotes, &other) && (other == own || script[other] > 2 * outline[own])) {
        for (int32_t i = 0; i < 360; ++i) bandVotes[i] += setVotes[i];
        return;
    }
    for (int32_t s = 0; s < AO_SET_COUNT; ++s) sets[s].nMatches = matches[s], sets[s].nVoted = voted[s];
}

// The ink (w x h bytes, 1 = ink) packed eight pixels a byte, first pixel in
// the top bit, rows of (w + 7) / 8 bytes; false when memory is short.
bool PackInk(const uint8_t *ink, int32_t w, int32_t h, QXBlock *out) {
    const size_t bpl = (static_cast<size_t>(w) + 7) / 8;
    if (!out->take(qxMulSize(bpl, static_cast<size_t>(h)))) return false;
    uint8_t *bits = out->get();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *in = ink + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t *o = bits + static_cast<size_t>(y) * bpl;
        int32_t x = 0;
        for (; x + 8 <= w; x += 8) o[x >> 3] = PackEight(in + x);
        for (; x < w; ++x) o[x >> 3] = static_cast<uint8_t>(o[x >> 3] | in[x] << (7 - (x & 7)));
    }
    return true;
}

}  // namespace

// Last resort after the ascender votes, for scripts without ascenders: the
// layout cue of an ink image on its own.
void AOLayoutVotes(const uint8_t *ink, int32_t w, int32_t h, int32_t dpi, int32_t theta, int32_t *votes) {
    if (ink == nullptr || votes == nullptr || w < 1 || h < 1 || theta < 0 || theta >= 360) return;
    QXBlock bits, bins;
    if (!PackInk(ink, w, h, &bits)) return;
    const int32_t span = LineProjection(bits.get(), w, h, theta, &bins);
    if (span < 0) return;
    AOLayoutVotesOf(bits.get(), w, h, dpi, theta, reinterpret_cast<const int64_t *>(bins.get()), span, votes);
}

namespace {

struct Area {
    int32_t l, t, r, b;
};

// How one look of the engine at a page is taken, and what it tells
// besides its answer.
struct Look {
    bool bare = false;           // the page enlarged past 300 dpi (AORunFiner)
    int32_t *pooled = nullptr;   // 360 votes the look's final votes are added to
    AOCues cues;                 // what the look found (cues.firm: the characters decided)
    bool edgesGiven = false;     // the page's edge pairs are `edges`, measured by the first look
    AOEdgePairs edges{};
    bool closeGaps = false;  // one-pixel gaps of the ink are closed before tracing (CloseGaps)
};

// The engine on one or two areas of a page (pooled votes): 0 with *peak the
// whole degrees the content is turned clockwise, or -1 when undecided;
// ERR_NODATA when no area holds a character-sized component. With `look`:
// its cues record what the look found, cues.firm whether the characters'
// votes decided as the firm rules see it (not the last-resort cues after
// them); `pooled` (when given) gets the final votes added, cues included,
// when a character voted (AORun pools its looks). Which matches and cues
// count is the rules' say (AORules.cpp).
int32_t AORunEngine(const uint8_t *pSrc, int32_t bitsPerPixel, int32_t bytesPerLine, int32_t xRes, int32_t aoMode,
                    const Area *areas, int32_t nAreas, int32_t *peak, Look *look = nullptr) {
    *peak = -1;
    if (look != nullptr) look->cues = AOCues{};
    const AOContourTemplate *templates = AOTemplateCache(0);
    if (templates == nullptr) {
        QXLOG(1, "Allocate memory failed.\n");
        return ERR_LOWMEMORY;
    }
    AOClearSetScratch();
    // Bit 0 of the mode: every match votes at once and no band decides.
    const bool bandsDecide = (aoMode & 1) == 0;
    const int32_t threshold = bandsDecide ? AO_RECORD_THRESHOLD : AO_VOTE_THRESHOLD;
    int32_t votes[360] = {};
    int32_t found = 0, quarter = -1;
    AOCues cues;
    cues.dpi = xRes;
    if (look != nullptr && look->edgesGiven) cues.edges = look->edges;
    cues.enlarged = look != nullptr && look->bare;
    const uint64_t key = KT_OWN_KEY();
    KTScope scope(kSlot, key);
    // The trace and turn buffers are written before they are read (each
    // candidate's points and trace, up to its own count): not cleared.
    auto *buffers = static_cast<int32_t *>(
        KTAlloc(kSlot, nullptr, (2 * int64_t{AO_TRACE_CAPACITY} + 2 * AO_MAX_CANDIDATE_POINTS) * 4, 0, key));
    if (buffers == nullptr) return ERR_LOWMEMORY;
    int32_t *traceX = buffers, *traceY = buffers + AO_TRACE_CAPACITY;
    int32_t *turnX = traceY + AO_TRACE_CAPACITY, *turnY = turnX + AO_MAX_CANDIDATE_POINTS;
    // What the last-resort votes need of each area: its packed ink and the
    // projection across its lines (made once, for both votes).
    struct Fallback {
        QXBlock bits, bins;
        int32_t w, h, dpi, theta, span;
    } fallback[2];
    for (int32_t ai = 0; ai < nAreas && quarter < 0; ++ai) {
        const Area &A = areas[ai];
        // Gray of the area at 300 dpi or less, mean of f x f pixels.
        const int32_t res = xRes > 0 ? xRes : 300;
        const int32_t f = (res + 299) / 300;
        const int32_t dpi = res / f;
        const int32_t w = (A.r - A.l + 1) / f, h = (A.b - A.t + 1) / f;
        if (w < 1 || h < 1) continue;
        // The gray of the area is counted, then thresholded straight into the
        // packed ink (eight pixels a byte, first pixel in the top bit). An
        // 8-bit page at 300 dpi or less is read as it is, so is a 1-bit page
        // at 300 dpi or less, whose ink is its ones or its zeros; other pages
        // are grayed into a block first.
        const bool direct = f == 1 && bitsPerPixel == 8;
        const bool bilevel = f == 1 && bitsPerPixel == 1;
        QXBlock grayBlock;
        if (!direct && !bilevel &&
            !grayBlock.take(qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h)), QXBlock::kInternal,
                            QXBlock::kUnfilled))
            return ERR_LOWMEMORY;
        const uint8_t *gray = direct ? pSrc + static_cast<size_t>(A.t) * static_cast<size_t>(bytesPerLine) +
                                           static_cast<size_t>(A.l)
                                     : grayBlock.get();
        const size_t grayStride = direct ? static_cast<size_t>(bytesPerLine) : static_cast<size_t>(w);
        int64_t hist[256] = {};
        LevelCounter levels(hist);
        int64_t setPixels = 0;   // of a 1-bit page: its pixels of 255
        for (int32_t y = 0; y < h && !direct && !bilevel; ++y) {
            uint8_t *out = grayBlock.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
            if (f == 1) {
                // One source pixel per gray pixel: the depth is picked once per row.
                const uint8_t *row = pSrc + static_cast<size_t>(A.t + y) * static_cast<size_t>(bytesPerLine);
                if (bitsPerPixel == 24) GrayRow24(row + 3 * static_cast<size_t>(A.l), out, static_cast<size_t>(w));
                else GrayRow32(row + 4 * static_cast<size_t>(A.l), out, static_cast<size_t>(w));
                levels.Row(out, static_cast<size_t>(w));
                continue;
            }
            for (int32_t x = 0; x < w; ++x) {
                int32_t sum = 0;
                for (int32_t j = 0; j < f; ++j) {
                    const uint8_t *row =
                        pSrc + static_cast<size_t>(A.t + y * f + j) * static_cast<size_t>(bytesPerLine);
                    for (int32_t i = 0; i < f; ++i) sum += GrayAt(row, A.l + x * f + i, bitsPerPixel);
                }
                const uint8_t gv = static_cast<uint8_t>(sum / (f * f));
                out[x] = gv;
                ++hist[gv];
            }
        }
        auto srcRow = [&](int32_t y) { return pSrc + static_cast<size_t>(A.t + y) * static_cast<size_t>(bytesPerLine); };
        for (int32_t y = 0; y < h && direct; ++y) levels.Row(gray + static_cast<size_t>(y) * grayStride, static_cast<size_t>(w));
        for (int32_t y = 0; y < h && bilevel; ++y) setPixels += CountBits(srcRow(y), A.l, static_cast<size_t>(w));
        levels.Flush();
        if (bilevel) {
            hist[0] += static_cast<int64_t>(w) * h - setPixels;
            hist[255] += setPixels;
        }
        // Ink: below Otsu's threshold; a 1-bit page of mostly zeros has its ink in the ones.
        int32_t cut = Otsu(hist);
        bool darkInk = true;
        if (bitsPerPixel == 1) {
            cut = 127;
            darkInk = hist[0] * 2 <= static_cast<int64_t>(w) * h;
        }
        int64_t inkCount = 0;
        for (int32_t v = 0; v < 256; ++v)
            if (darkInk ? v <= cut : v > cut) inkCount += hist[v];
        if (inkCount == 0 || (bitsPerPixel != 1 && hist[cut] == static_cast<int64_t>(w) * h)) continue;
        const size_t pageBpl = (static_cast<size_t>(w) + 7) / 8;
        QXBlock pageBlock;
        // Every byte of the packed ink is written below.
        if (!pageBlock.take(qxMulSize(pageBpl, static_cast<size_t>(h)), QXBlock::kInternal, QXBlock::kUnfilled))
            return ERR_LOWMEMORY;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *o = pageBlock.get() + static_cast<size_t>(y) * pageBpl;
            if (bilevel) {
                // A gray 0 (a clear bit) is dark ink.
                CopyBits(srcRow(y), A.l, static_cast<size_t>(w), darkInk, o);
                continue;
            }
            AOThresholdPackRow(gray + static_cast<size_t>(y) * grayStride, static_cast<size_t>(w),
                               static_cast<uint8_t>(cut), darkInk, o);
        }
        const uint8_t *pageBits = pageBlock.get();
        int32_t theta = LineAngle(pageBits, pageBpl, w, h, dpi, &cues.lines);
        if (AOEffects(AO_STAGE_LINES, cues) & AO_OTHER_LINES) theta = cues.lines.angle[1 - cues.lines.chosen];
        // A page read below 300 dpi as given: the share of its ink on
        // strokes one pixel wide; the look that closes gaps closes them.
        if (look != nullptr && !look->edgesGiven && !look->closeGaps && dpi < 300) {
            int64_t thin = 0, ink = 0;
            AOThinInk(pageBits, pageBpl, w, h, &thin, &ink);
            cues.thinShare = ink > 0 ? static_cast<int32_t>(100 * thin / ink) : 0;
        }
        if (look != nullptr && look->closeGaps) CloseGaps(pageBlock.get(), pageBpl, w, h);
        const int32_t nAngle = (360 - theta) % 360;

        const int32_t minSize = dpi * 4 / 100 > 1 ? dpi * 4 / 100 : 2, maxSize = dpi / 2;
        auto *cands = static_cast<AOCharCandidate *>(
            KTAlloc(kSlot, nullptr, kMaxCandidates * int64_t{sizeof(AOCharCandidate)}, KT_ZERO, key));
        auto *comps = static_cast<AOComponent *>(
            KTAlloc(kSlot, nullptr, kMaxCandidates * int64_t{sizeof(AOComponent)}, KT_ZERO, key));
        if (!cands || !comps) return ERR_LOWMEMORY;
        // Regions: bands one inch across the lines, from the middle out; each
        // is traced from a strip that holds every character centred in it.
        const double s = SinDeg(theta), c = CosDeg(theta);
        const bool rows = std::fabs(c) >= std::fabs(s);
        double uMin = 1e18, uMax = -1e18;
        for (int32_t corner = 0; corner < 4; ++corner) {
            const double u = -(corner & 1 ? w - 1 : 0) * s + (corner & 2 ? h - 1 : 0) * c;
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
        }
        const int32_t nBands = static_cast<int32_t>((uMax - uMin) / dpi) + 1, mid = nBands / 2;
        for (int32_t k = 0; k < nBands && quarter < 0; ++k) {
            const int32_t band = k % 2 == 0 ? mid + k / 2 : mid - (k + 1) / 2;
            if (band < 0 || band >= nBands) continue;
            const double u0 = uMin + double(band) * dpi, u1 = u0 + dpi;
            double lo = 1e18, hi = -1e18;
            for (double u : {u0 - maxSize, u1 + maxSize})
                for (double e : {0.0, double(rows ? w - 1 : h - 1)}) {
                    const double v = rows ? (u + e * s) / c : (e * c - u) / s;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            const int32_t extent = rows ? h : w;
            const int32_t a0 = lo < 0 ? 0 : static_cast<int32_t>(lo), a1 = hi >= extent - 1 ? extent - 1 : static_cast<int32_t>(hi) + 1;
            if (a0 > a1) continue;
            const int32_t sx0 = rows ? 0 : a0, sy0 = rows ? a0 : 0;
            const int32_t sw = rows ? w : a1 - a0 + 1, sh = rows ? a1 - a0 + 1 : h;
            const uint64_t bandKey = KT_OWN_KEY();
            KTScope bandScope(kSlot, bandKey);
            // The strip's bits: rows of the packed page as they stand, or its
            // columns shifted out of every row.
            QXBlock stripBlock;
            const uint8_t *bits = pageBits + static_cast<size_t>(sy0) * pageBpl;
            size_t bpl = pageBpl;
            if (!rows) {
                bpl = (static_cast<size_t>(sw) + 7) / 8;
                stripBlock = QXBlock(qxMulSize(bpl, static_cast<size_t>(sh)));
                uint8_t *cols = stripBlock.get();
                if (cols == nullptr) return ERR_LOWMEMORY;
                const size_t first = static_cast<size_t>(sx0) / 8;
                const unsigned shift = static_cast<unsigned>(sx0) % 8;
                const uint8_t lastMask = static_cast<uint8_t>(0xFF00u >> ((sw - 1) % 8 + 1));
                for (int32_t y = 0; y < sh; ++y) {
                    const uint8_t *in = pageBits + static_cast<size_t>(y) * pageBpl + first;
                    const size_t left = pageBpl - first;
                    uint8_t *o = cols + static_cast<size_t>(y) * bpl;
                    for (size_t j = 0; j < bpl; ++j) {
                        unsigned v = static_cast<unsigned>(in[j]) << shift;
                        if (shift != 0 && j + 1 < left) v |= static_cast<unsigned>(in[j + 1]) >> (8 - shift);
                        o[j] = static_cast<uint8_t>(v);
                    }
                    o[bpl - 1] = static_cast<uint8_t>(o[bpl - 1] & lastMask);
                }
                bits = cols;
            }
            KTContour *all = nullptr;
            int32_t nAll = 0;
            const int32_t tr = AOTraceComponents(bits, static_cast<int32_t>(bpl), sh, maxSize + 1, &all, &nAll);
            struct Holder {
                KTContour **c;
                int32_t *n;
                ~Holder() { KTContoursFree(c, *n); }
            } holder{&all, &nAll};
            if (tr == KT_LOWMEMORY) return ERR_LOWMEMORY;
            if (nAll < 1) continue;
            if (!AOCountLineMarks(all, nAll, sx0, sy0, theta, u0, u1, minSize, maxSize, &cues.marks))
                return ERR_LOWMEMORY;
            auto *regionSets = static_cast<KTContour *>(
                KTAlloc(kSlot, nullptr, int64_t{nAll} * int64_t{sizeof(KTContour)}, KT_ZERO, bandKey));
            if (regionSets == nullptr) return ERR_LOWMEMORY;
            int32_t nCands = 0, nRegion = 0;
            for (int32_t i = 0; i < nAll; ++i) {
                KTOutline *o = all[i].outline;
                if (o == nullptr || o->points == nullptr || o->count < 3) continue;
                const int32_t gw = o->right - o->left + 1, gh = o->bottom - o->top + 1;
                const int32_t big = gw > gh ? gw : gh;
                if (big < minSize || big > maxSize) continue;
                // Page coordinates, and the band the character's centre lies in.
                o->left += sx0, o->right += sx0, o->top += sy0, o->bottom += sy0;
                for (uint32_t j = 0; j < o->count; ++j) o->points[j].x += sx0, o->points[j].y += sy0;
                const double cx = (o->left + o->right) / 2.0, cy = (o->top + o->bottom) / 2.0;
                const double u = -cx * s + cy * c;
                if (u < u0 || u >= u1) continue;
                regionSets[nRegion++] = all[i];
                if (nCands >= kMaxCandidates || o->count > AO_MAX_CANDIDATE_POINTS) continue;
                comps[nCands] = AOComponent{o->points, static_cast<int32_t>(o->count)};
                cands[nCands] = AOCharCandidate{&comps[nCands], 0, static_cast<int32_t>(all[i].holeCount),
                                                {o->left, o->top, o->right, o->bottom}};
                ++nCands;
            }
            if (nRegion == 0) continue;
            ++found;
            // How the characters sit in their lines is measured on the page
            // as given (the first look); enlarged looks keep that measure.
            if (look == nullptr || !look->edgesGiven)
                AOCountEdgePairs(regionSets, nRegion, theta, dpi / 200.0, &cues.edges);
            // The stems of the band's syllables, counted for the reading
            // along the lines (theta) and the one turned by a half.
            int32_t sides[2] = {};
            AOCountStemSides(regionSets, nRegion, theta, sides);
            for (int32_t side = 0; side < 2; ++side) {
                const int32_t a = ((theta + 180 * side) % 360 + 360) % 360, q = ((a + 45) % 360) / 90;
                cues.stems[q] += sides[side];
                cues.stemAngle[q] = a;
            }
            // The band votes into an array of its own, added to the page's
            // afterwards: the recogniser skips the set matching once the
            // contour positions clearly vote, and that must rest on this
            // band's characters, not on what earlier bands left in the array.
            int32_t angle = -1;
            int32_t bandVotes[360] = {};
            const AOTemplateSet *sets = AOTemplateSets();
            int32_t setMatches = 0, setVoted = 0;
            for (int32_t si = 0; si < AO_SET_COUNT; ++si) setMatches += sets[si].nMatches, setVoted += sets[si].nVoted;
            AORecognizeRegion(nAngle, cands, nCands, regionSets, nRegion, threshold, traceX, traceY, turnX, turnY,
                              templates, bandVotes, &angle,
                              (AOEffects(AO_STAGE_OUTLINE, cues) & AO_CAPITAL_HEIGHT) != 0);
            for (int32_t si = 0; si < AO_SET_COUNT; ++si) setMatches -= sets[si].nMatches, setVoted -= sets[si].nVoted;
            // The outline templates' votes: the band's less a vote unit for
            // each set match it transferred (at most; a Latin letter's may
            // not be).
            int64_t bandTotal = 0;
            for (int32_t v : bandVotes) bandTotal += v;
            cues.outlineVotes += std::max<int64_t>(0, bandTotal + AO_VOTE_UNIT * int64_t{setVoted});
            const int32_t up = (360 - nAngle) % 360;
            cues.bandByOutline = setMatches == 0 && (angle == up || angle == (up + 180) % 360);
            if (bandsDecide && (AOEffects(AO_STAGE_BAND, cues) & AO_CHECK_BAND))
                CheckOutlineBand(regionSets, nRegion, nAngle, bandVotes);
            cues.bandByOutline = false;
            for (int32_t i = 0; i < 360; ++i) votes[i] += bandVotes[i];
            if (bandsDecide && HeldQuarter(votes, &cues, true, theta, &quarter)) break;
            quarter = -1;
        }
        // An area left undecided keeps its marks' vote for the next areas
        // and the fallbacks.
        if (quarter < 0) MarkVote(&cues, theta, votes);
        cues.marks = AOLineMarkCount{};
        if (quarter < 0 && ai < 2) {
            fallback[ai].bits = std::move(pageBlock);
            fallback[ai].w = w;
            fallback[ai].h = h;
            fallback[ai].dpi = dpi;
            fallback[ai].theta = theta;
        }
    }
    if (found == 0) return ERR_NODATA;
    const AOTemplateSet *sets = AOTemplateSets();
    int32_t matched = 0;
    for (int32_t si = 0; si < AO_SET_COUNT; ++si) matched += sets[si].nVoted;
    int64_t total = 0;
    for (int32_t v : votes) total += v, cues.characters = cues.characters || v != 0;
    AOReadCues(sets, &cues);
    cues.totalVotes = total;
    if (look != nullptr && quarter >= 0) {
        // Firm: the characters decided, not the last-resort cues, as the
        // firm rules see it.
        int64_t q[4];
        const int32_t best = QuarterSums(votes, q);
        cues.outlineAlone = total <= cues.outlineVotes;
        cues.outlineByThree = true;
        for (int32_t k = 0; k < 4; ++k) cues.outlineByThree = cues.outlineByThree && (k == best || q[best] >= 3 * q[k]);
        // The stems vote where the stem side rule fires (AODropSplitMatches);
        // when they back the answer, it does not rest on the outline alone.
        cues.stemsBack = (AOEffects(AO_STAGE_DROP, cues) & AO_STEM_SIDE) != 0 && AOStemQuarter(cues) == quarter;
        cues.firm = (AOEffects(AO_STAGE_FIRM, cues) & AO_NOT_FIRM) == 0;
    }
    if (quarter < 0 && !HeldQuarter(votes, &cues, false, 0, &quarter)) {
        const uint32_t last = AOEffects(AO_STAGE_LAST, cues);
        // A line's ascender vote: as much as a match, or a third of one.
        const int32_t lineWeight = (last & AO_LINES_THIRD) ? AO_VOTE_UNIT / 3 : AO_VOTE_UNIT;
        // Matches the page itself contradicts count for nothing.
        AODropSplitMatches(sets, votes, &cues);
        for (Fallback &fb : fallback) {
            fb.span = fb.bits.get() != nullptr ? LineProjection(fb.bits.get(), fb.w, fb.h, fb.theta, &fb.bins) : -1;
            if (fb.span >= 0)
                AOAscenderVotes(reinterpret_cast<const int64_t *>(fb.bins.get()), fb.span, fb.dpi, fb.theta, lineWeight,
                              votes);
        }
        if (!BestQuarter(votes, &quarter) && (last & AO_LAYOUT)) {
            for (const Fallback &fb : fallback)
                if (fb.span >= 0 && fb.bits.get() != nullptr)
                    AOLayoutVotesOf(fb.bits.get(), fb.w, fb.h, fb.dpi, fb.theta,
                                reinterpret_cast<const int64_t *>(fb.bins.get()), fb.span, votes);
            if (!BestQuarter(votes, &quarter)) quarter = -1;
        }
    }
    if (look != nullptr) {
        look->cues = cues;
        if (look->pooled != nullptr && (matched > 0 || cues.outlineVotes > 0))
            for (int32_t i = 0; i < 360; ++i) look->pooled[i] += votes[i];
    }
    if (quarter >= 0) *peak = PeakIn(votes, quarter);
    return 0;
}

// A second look at the page enlarged to `target` dpi and read as 300 dpi,
// the resolution the signature records are made at: at 200 dpi 8-point
// characters are about 22 pixels high, and their outlines lose much of
// what the records tell apart. The box around the areas is grayed (a 1-bit
// page with its ink in the ones is inverted, as the engine reads it),
// enlarged bilinearly and run again with the areas moved into it; `look`
// as AORunEngine's, the look marked enlarged when the target is past 300
// dpi. Only resolutions from 100 dpi up to below the target are enlarged.
int32_t AORunFiner(const uint8_t *pSrc, int32_t bpp, int32_t bytesPerLine, int32_t xRes, int32_t aoMode,
                   const Area *areas, int32_t nAreas, int32_t *peak, int32_t target, Look *look) {
    if (xRes < 100 || xRes >= target || nAreas < 1) return 0;
    Area box = areas[0];
    for (int32_t i = 1; i < nAreas; ++i)
        box = Area{std::min(box.l, areas[i].l), std::min(box.t, areas[i].t), std::max(box.r, areas[i].r),
                   std::max(box.b, areas[i].b)};
    const int32_t bw = box.r - box.l + 1, bh = box.b - box.t + 1;
    const double scale = double(target) / xRes;
    const double fw = std::floor(bw * scale), fh = std::floor(bh * scale);
    if (fw < 1 || fh < 1 || fw > INT32_MAX / 2 || fh > INT32_MAX / 2) return 0;
    const int32_t nw = static_cast<int32_t>(fw), nh = static_cast<int32_t>(fh);
    // An 8-bit box is enlarged where it stands; other depths are grayed first.
    QXBlock grayBlock;
    if (bpp != 8) grayBlock = QXBlock(qxMulSize(static_cast<size_t>(bw), static_cast<size_t>(bh)));
    QXBlock fineBlock(qxMulSize(static_cast<size_t>(nw), static_cast<size_t>(nh)));
    uint8_t *fine = fineBlock.get();
    if (fine == nullptr || (bpp != 8 && grayBlock.get() == nullptr)) return ERR_LOWMEMORY;
    const uint8_t *gray =
        pSrc + static_cast<size_t>(box.t) * static_cast<size_t>(bytesPerLine) + static_cast<size_t>(box.l);
    int32_t grayStride = bytesPerLine;
    int64_t zeros = 0;
    if (bpp != 8) {
        for (int32_t y = 0; y < bh; ++y) {
            const uint8_t *row = pSrc + static_cast<size_t>(box.t + y) * static_cast<size_t>(bytesPerLine);
            uint8_t *out = grayBlock.get() + static_cast<size_t>(y) * static_cast<size_t>(bw);
            for (int32_t x = 0; x < bw; ++x) {
                out[x] = static_cast<uint8_t>(GrayAt(row, box.l + x, bpp));
                zeros += out[x] == 0;
            }
        }
        gray = grayBlock.get();
        grayStride = bw;
    }
    if (ResizeGray(gray, bw, bh, grayStride, fine, nw, nh, nw, 8) != 0) return 0;
    if (bpp == 1 && zeros * 2 > int64_t{bw} * bh)
        for (size_t i = 0; i < static_cast<size_t>(nw) * static_cast<size_t>(nh); ++i)
            fine[i] = static_cast<uint8_t>(255 - fine[i]);
    Area moved[2];
    const int32_t n = std::min(nAreas, 2);
    for (int32_t i = 0; i < n; ++i) {
        const Area &a = areas[i];
        moved[i] = Area{std::min(static_cast<int32_t>((a.l - box.l) * scale), nw - 1),
                        std::min(static_cast<int32_t>((a.t - box.t) * scale), nh - 1),
                        std::min(static_cast<int32_t>(std::ceil((a.r - box.l + 1) * scale)) - 1, nw - 1),
                        std::min(static_cast<int32_t>(std::ceil((a.b - box.t + 1) * scale)) - 1, nh - 1)};
    }
    look->bare = target > 300;
    const int32_t r = AORunEngine(fine, 8, nw, 300, aoMode, moved, n, peak, look);
    return r == ERR_LOWMEMORY ? r : 0;
}

// The looks at a page, in order: the page as given; enlarged to 300 dpi
// (AORunFiner), where a page below 300 dpi loses less of what the records
// tell apart; larger still, 8-point characters as large as the records'
// own 10-point samples at 300 dpi (375) and then larger, where only a firm
// answer counts (the last-resort cues have had their say, and enlarged
// shapes that are no text can match a record); and the looks' votes
// together, each with its cues, where a character voted (a look that
// leaves a short card open can still lean the right way).
struct LookStep {
    const char *name;
    int32_t target;   // dpi the page is read at: 0 as given, kPooledLooks the looks' votes together
    bool firmOnly;    // only a firm answer of the look counts
};
constexpr int32_t kPooledLooks = -1;
// The share (percent) of a closed page's neighbour pairs beside a taller
// letter from which its answer stands: Chinese and kana strokes closed
// into blots lose those pairs, Latin letters closed whole gain them.
constexpr int32_t kClosedXHeightShare = 5;
constexpr LookStep kLooks[] = {
    {"first", 0, false},
    {"300 dpi", 300, false},
    {"375 dpi", 375, true},
    {"450 dpi", 450, true},
    {"pooled", kPooledLooks, false},
};

// The looks of kLooks until one answers. After the first, the page is
// looked at again while it has no firm answer. An answer that is not firm
// stands when the 300-dpi look gives none; the larger looks and the
// pooled votes come only when no look answered. A larger look that runs
// short of memory leaves the page undecided, not failed: the page was
// read, the larger look is an extra.
int32_t AORun(const uint8_t *pSrc, int32_t bpp, int32_t bytesPerLine, int32_t xRes, int32_t aoMode,
              const Area *areas, int32_t nAreas, int32_t *peak) {
    int32_t pooled[360] = {};
    int32_t first = -1;
    bool largerFailed = false;
    AOEdgePairs edges{};  // the first look's: how the characters sit in their lines, as given
    for (const LookStep &step : kLooks) {
        QXLOG(kDetailLevel, "look \"%s\"\n", step.name);
        Look look;
        look.pooled = pooled;
        look.edgesGiven = step.target != 0;
        look.edges = edges;
        if (step.target == 0) {
            const int32_t r = AORunEngine(pSrc, bpp, bytesPerLine, xRes, aoMode, areas, nAreas, peak, &look);
            if (r != 0) return r;
            edges = look.cues.edges;
            first = *peak;
            if (AOEffects(AO_STAGE_THIN, look.cues) & AO_CLOSE_GAPS) {
                // Thin strokes traced in pieces: the page again with its
                // gaps closed, whose answer stands where it is firm and its
                // letters, now whole, sit beside taller ones in their lines
                // (a look that fails leaves the first look's answer).
                QXLOG(kDetailLevel, "look \"gaps closed\"\n");
                Look closed;
                closed.closeGaps = true;
                int32_t again = -1;
                const int32_t c = AORunEngine(pSrc, bpp, bytesPerLine, xRes, aoMode, areas, nAreas, &again, &closed);
                const AOEdgePairs &e = closed.cues.edges;
                if (c == 0 && again >= 0 && closed.cues.firm && 100 * e.xheight >= kClosedXHeightShare * e.pairs) {
                    *peak = again;
                    return 0;
                }
            }
            if (first >= 0 && look.cues.firm) return 0;
        } else if (step.target == kPooledLooks) {
            int32_t quarter = -1;
            if (BestQuarter(pooled, &quarter)) *peak = PeakIn(pooled, quarter);
            return 0;
        } else if (!step.firmOnly) {
            const int32_t f = AORunFiner(pSrc, bpp, bytesPerLine, xRes, aoMode, areas, nAreas, peak, step.target, &look);
            // The first answer stays when this look gives none, also when
            // it ran short of memory.
            if (f != 0 || *peak < 0) *peak = first;
            if (f != 0 && first < 0) return f;
            if (f != 0 || *peak >= 0) return 0;
        } else if (!largerFailed) {
            if (AORunFiner(pSrc, bpp, bytesPerLine, xRes, aoMode, areas, nAreas, peak, step.target, &look) != 0)
                largerFailed = true, *peak = -1;
            else if (!look.cues.firm)
                *peak = -1;
            if (*peak >= 0) return 0;
        }
    }
    return 0;
}

}  // namespace

int32_t DetectAngle(const uint8_t *pSrc, int32_t *pAngle, int32_t bitsPerPixel, int32_t width, int32_t height,
                    int32_t bytesPerLine, int32_t xRes, int32_t *pResultWidth, int32_t *pResultHeight,
                    int32_t angleType, int32_t aoMode, int32_t areaLeft, int32_t areaTop, int32_t areaRight,
                    int32_t areaBottom) {
    if (pAngle == nullptr) return ERR_BADVALUE;
    *pAngle = -128;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return ERR_BADVALUE;
    if (pSrc == nullptr || width < 1 || height < 1) return ERR_BADVALUE;
    if (static_cast<int64_t>(bytesPerLine) < (int64_t{width} * bitsPerPixel + 7) / 8) return ERR_BADVALUE;
    QXLOG(1, "angleType %d mode %d\n", angleType, aoMode & ~0x40);
    if (pResultWidth) *pResultWidth = width;
    if (pResultHeight) *pResultHeight = height;
    Area area{0, 0, width - 1, height - 1};
    if (areaLeft != 0 || areaTop != 0 || areaRight != 0 || areaBottom != 0) {
        area.l = areaLeft < 0 ? 0 : areaLeft;
        area.t = areaTop < 0 ? 0 : areaTop;
        area.r = areaRight >= width ? width - 1 : areaRight;
        area.b = areaBottom >= height ? height - 1 : areaBottom;
        if (area.l > area.r || area.t > area.b) return ERR_NODATA;
    }
    std::lock_guard<std::mutex> hold(RunLock);
    int32_t peak = -1;
    const int32_t r = AORun(pSrc, bitsPerPixel, bytesPerLine, xRes, aoMode, &area, 1, &peak);
    if (r != 0) return r;
    if (peak >= 0) {
        const int32_t quarter = ((peak + 45) / 90) % 4;
        *pAngle = quarter * 11520;
        const bool swap = quarter % 2 == 1;
        if (pResultWidth) *pResultWidth = swap ? height : width;
        if (pResultHeight) *pResultHeight = swap ? width : height;
    }
    return 0;
}

int32_t AOP_Main(const uint8_t *image, int32_t width, int32_t height, uint16_t resolution, int32_t colourCode,
                 int32_t bytesPerLine, int32_t, int32_t mode, int32_t left1, int32_t top1, int32_t right1,
                 int32_t bottom1, int32_t left2, int32_t top2, int32_t right2, int32_t bottom2, double *pAngle) {
    if (pAngle == nullptr) return ERR_BADVALUE;
    *pAngle = 0;
    const int32_t bpp = colourCode == 1 ? 1 : colourCode == 2 ? 8 : colourCode == 4 ? 24 : colourCode == 8 ? 32 : 0;
    if (image == nullptr || bpp == 0 || width < 1 || height < 1) return ERR_BADVALUE;
    // Only 1-bit rows carry their own stride; the others are packed.
    const int64_t stride = bpp == 1 ? bytesPerLine : int64_t{width} * (bpp / 8);
    if (stride < (int64_t{width} * bpp + 7) / 8 || stride > INT32_MAX) return ERR_BADVALUE;
    Area areas[2];
    int32_t nAreas = 0;
    const int32_t boxes[2][4] = {{left1, top1, right1, bottom1}, {left2, top2, right2, bottom2}};
    for (const auto &b : boxes) {
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) continue;
        Area a{b[0] < 0 ? 0 : b[0], b[1] < 0 ? 0 : b[1], b[2] >= width ? width - 1 : b[2],
               b[3] >= height ? height - 1 : b[3]};
        if (a.l <= a.r && a.t <= a.b) areas[nAreas++] = a;
    }
    std::lock_guard<std::mutex> hold(RunLock);
    int32_t peak = -1;
    const int32_t r = nAreas == 0 ? ERR_NODATA
                                  : AORun(image, bpp, static_cast<int32_t>(stride), resolution, mode, areas, nAreas,
                                          &peak);
    if (r == ERR_LOWMEMORY) return ERR_LOWMEMORY;
    *pAngle = peak >= 0 ? static_cast<double>(peak) : -1.0;
    return 0;
}

int32_t AONoOp() { return 0; }

namespace {

int32_t PeakOf(const int32_t *votes) {
    int32_t best = 0;
    for (int32_t i = 1; i < 360; ++i)
        if (votes[i] > votes[best]) best = i;
    return best;
}

}  // namespace

int32_t AORecognizeRegion(int32_t nAngle, const AOCharCandidate *pCandidates, int32_t nCandidates,
                          const KTContour *pComponents, int32_t nComponents, int32_t nThreshold, int32_t *pnTraceX,
                          int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY, const AOContourTemplate *pTemplates,
                          int32_t *pnVotes, int32_t *pAngle, bool capitalHeight) {
    if (pnVotes == nullptr || pAngle == nullptr) return 0;
    const bool known = nAngle >= 0 && nAngle < 360;
    if (known && nCandidates >= 1 && pCandidates != nullptr && pTemplates != nullptr) {
        const int32_t up = (360 - nAngle) % 360, down = (up + 180) % 360;
        const int32_t r = AORecognizeContourPositions(nAngle, up, down, (up + 270) % 360, (up + 90) % 360, pCandidates,
                                                      nCandidates, nThreshold, pnTraceX, pnTraceY, pnTurnX, pnTurnY,
                                                      pTemplates, pnVotes, capitalHeight);
        if (r == 0) {
            const int32_t peak = PeakOf(pnVotes);
            for (int32_t a : {up, down})
                if (pnVotes[a] > nThreshold && peak == a) {
                    *pAngle = a;
                    return 1;
                }
        }
    }
    if (pComponents != nullptr && nComponents > 0)
        AORecognizeSets(pComponents, nComponents, known ? static_cast<double>(nAngle) : -1.0, pnVotes, nThreshold);
    const int32_t best = PeakOf(pnVotes);
    if (pnVotes[best] > nThreshold) {
        *pAngle = best;
        return 1;
    }
    return 0;
}
