/*
 * MRDCheckDigit.cpp - what the field readers of the machine-readable zone
 * share to decide between candidate readings: the character values and the
 * 7-3-1 check digit, the country-code search, the check-digit searches over
 * every combination of candidates, and the expansion of candidate
 * combinations into rows of characters or texts.
 *
 * Nothing here allocates: the callers size the output lists from the
 * product of the candidate counts (MRDCombinationCount). Products are formed
 * in 64 bits, and a check-digit search over more than 65,536 combinations is
 * skipped (logged, no candidates) instead of running without end.
 */
#include <algorithm>

#include "recognition/MRDLib.h"

// Picks, from the several readings a cell can have, the sets whose weighted sum modulo ten equals
// the printed check digit. Field searches write passing rows of candidates to the caller's flat
// list. The composite searches work on finished fields in MRDINFO: FieldOptions turns each field
// into a list of precomputed sums, and an odometer loop adds one sum per field to the share of the
// check digits. Passing index sets go into the record's combination list and their candidates are
// marked in the field tables, so fields, candidate lists and check cells must be filled first.
static constexpr const char kLogSource[] = "MRDCheckDigit";

// The index is a class number, which has meaning only within its own table: class 1 is worth 10
// here but 0 in the next two. Entry 0 is -1, the value ValueOf also gives for a class outside the
// table.
const int32_t kMRDLetterValue[28] = {-1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0};
const int32_t kMRDDigitValue[12] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
const int32_t kMRDAlnumValue[38] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0};

namespace {

// N comes from the table's type, so the range test follows the table when entries are added.
template <size_t N>
int32_t ValueOf(const int32_t (&table)[N], int32_t cls) {
    return cls >= 0 && static_cast<size_t>(cls) < N ? table[cls] : -1;
}

// The products and the loops share this clamped count, which keeps the number of rows a loop
// visits equal to the product. A negative count acts as an empty list.
int32_t CandCount(const MRDCHARINFO &cell) { return std::clamp(cell.candCount, 0, 10); }

MRDCANDCHAR Cand(const MRDCHARINFO &cell, int32_t i) { return {cell.candChar[i], cell.candClass[i], cell.candScore[i]}; }

// Every combination of candidates of L cells (cell 0 outermost) whose
// weighted value sum meets the check cell's digit.
template <int32_t L, size_t N>
void CheckDigitSearch(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights,
                      const int32_t (&values)[N], MRDCANDCHAR *out, int32_t *pCount) {
    // The count is cleared before the other arguments are tested, so a caller that passes a null
    // list or hits the bound still reads zero matches.
    if (pCount == nullptr) return;
    *pCount = 0;
    if (cells == nullptr || check == nullptr || weights == nullptr || out == nullptr) return;
    const uint64_t total = MRDCombinationCount(cells, L);
    // A cell with no candidates makes the product 0. The loop below reads index 0 of each cell
    // before it tests any count, so it must not start in that case.
    if (total == 0) return;
    if (total > MRD_MAX_CHECK_COMBINATIONS) {
        MRDLOG("MRD check digit search skipped, %llu combinations.\n", static_cast<unsigned long long>(total));
        return;
    }
    // The check cell contributes its best reading alone; its other candidates are not tried.
    const int32_t target = ValueOf(kMRDDigitValue, check->bestClass);
    int32_t idx[L] = {};
    int32_t n = 0;
    for (;;) {
        int64_t sum = 0;
        for (int32_t p = 0; p < L; ++p)
            sum += static_cast<int64_t>(ValueOf(values, cells[p].candClass[idx[p]])) * weights[p];
        // With weights 7, 3, 1, 7, 3, 1 the digits 740812 give 49 + 12 + 0 + 56 + 3 + 2 = 122, so
        // the row passes when the check digit reads 2.
        if (sum % 10 == target) {
            // Row n starts at n * L: for nine cells the third match fills out[18] to out[26].
            // Nothing limits n here, so out needs room for the full product of the counts.
            for (int32_t p = 0; p < L; ++p) out[static_cast<size_t>(n) * L + static_cast<size_t>(p)] = Cand(cells[p], idx[p]);
            ++n;
        }
        // Odometer step: the last cell advances, and a cell that runs out returns to 0 and carries
        // to its left neighbour. Counts 2 and 3 give 00, 01, 02, 10, 11, 12; p falls to -1 when
        // cell 0 runs out.
        int32_t p = L - 1;
        while (p >= 0 && ++idx[p] >= CandCount(cells[p])) idx[p--] = 0;
        if (p < 0) break;
    }
    *pCount = n;
}

}  // namespace

// Product of the clamped counts. Null cells give 0, and n of 0 gives the empty product 1.
uint64_t MRDCombinationCount(const MRDCHARINFO *cells, int32_t n) {
    if (cells == nullptr) return 0;
    uint64_t total = 1;
    for (int32_t p = 0; p < n; ++p) {
        // The total is at most 2^40 before this step and a count is at most 10, so the product
        // stays below 2^44. With ten candidates in each cell the bound is passed at the
        // thirteenth.
        total *= static_cast<uint64_t>(CandCount(cells[p]));
        // 10^n for n <= 44 cells does not fit: saturate past any useful bound.
        if (total > (uint64_t{1} << 40)) return uint64_t{1} << 40;
    }
    return total;
}

// Lists each way the candidates of three cells spell a known code. Rows follow the order of the
// code table first, then of the candidates; a character listed twice in a cell yields two rows,
// which keep their own class and score.
void MRDMatchCountryCodes(const MRDCHARINFO *cells, MRDCANDCHAR *out, int32_t *pCount) {
    if (pCount == nullptr) return;
    *pCount = 0;
    if (cells == nullptr || out == nullptr) return;
    int32_t n = 0;
    const int32_t c0 = CandCount(cells[0]), c1 = CandCount(cells[1]), c2 = CandCount(cells[2]);
    for (int32_t e = 0; e < kMRDCountryCodeCount; ++e) {
        // Codes are packed three characters apiece with no separator, so entry 2 starts at
        // character 6 and the characters are compared one by one.
        const char *code = kMRDCountryCodes + 3 * e;
        for (int32_t i = 0; i < c0; ++i) {
            if (cells[0].candChar[i] != code[0]) continue;
            for (int32_t j = 0; j < c1; ++j) {
                if (cells[1].candChar[j] != code[1]) continue;
                for (int32_t k = 0; k < c2; ++k) {
                    if (cells[2].candChar[k] != code[2]) continue;
                    out[3 * n] = Cand(cells[0], i);
                    out[3 * n + 1] = Cand(cells[1], j);
                    out[3 * n + 2] = Cand(cells[2], k);
                    ++n;
                }
            }
        }
    }
    *pCount = n;
}

// Nine cells must be readable behind cells and nine entries behind weights. Two candidates in each
// cell make 512 combinations.
void MRDCheckDigitSearch(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights, MRDCANDCHAR *out,
                         int32_t *pCount) {
    CheckDigitSearch<9>(cells, check, weights, kMRDAlnumValue, out, pCount);
}

// Six cells read with the digit classes. Six candidates in each make 46,656 combinations and are
// searched; seven in each make 117,649 and are skipped.
void MRDCheckDigitSearch6(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights,
                          MRDCANDCHAR *out, int32_t *pCount) {
    CheckDigitSearch<6>(cells, check, weights, kMRDDigitValue, out, pCount);
}

// Fourteen cells reach the bound soonest: two candidates in each make 16,384, but four cells with
// three and ten with two make 82,944 and are skipped.
void MRDCheckDigitSearch14(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights,
                           MRDCANDCHAR *out, int32_t *pCount) {
    CheckDigitSearch<14>(cells, check, weights, kMRDAlnumValue, out, pCount);
}

namespace {

// Candidate index of cell p in combination c: cell 0 varies fastest.
template <typename Write>
void Enumerate(const MRDCHARINFO *cells, int32_t combinations, int32_t n, Write write) {
    for (int64_t c = 0; c < combinations; ++c) {
        // d is the product of the counts of the cells before p, so c / d modulo the count is digit
        // p of c in mixed radix. With counts 2 and 3, c = 5 gives 5 % 2 = 1 and 5 / 2 % 3 = 2.
        // This order is the reverse of CheckDigitSearch, so equal row numbers do not match.
        uint64_t d = 1;
        for (int32_t p = 0; p < n; ++p) {
            const int32_t count = CandCount(cells[p]);
            // A count of 0 is handled like 1 and selects entry 0, which avoids a modulo by zero;
            // an empty cell therefore does not remove the row.
            const int32_t i = count <= 1 ? 0 : static_cast<int32_t>((static_cast<uint64_t>(c) / d) % static_cast<uint64_t>(count));
            write(c, p, i);
            if (count > 1) d *= static_cast<uint64_t>(count);
        }
    }
}

}  // namespace

void MRDExpandCombinations(const MRDCHARINFO *cells, MRDCANDCHAR *out, int32_t combinations, int32_t n) {
    if (cells == nullptr || out == nullptr || combinations <= 0 || n <= 0) return;
    // The capped n is also the row width: a request for 50 cells writes rows 44 apart.
    n = std::min(n, 44);
    Enumerate(cells, combinations, n, [&](int64_t c, int32_t p, int32_t i) {
        out[static_cast<size_t>(c) * static_cast<size_t>(n) + static_cast<size_t>(p)] = Cand(cells[p], i);
    });
}

// Appends to lists that may already hold entries, so the caller must set both counters before the
// first call. Rejected arguments leave them unchanged.
void MRDExpandCombinationText(int32_t combinations, MRDTEXTREF *descriptors, char *text, int32_t n,
                              const MRDCHARINFO *cells, int32_t *pDescriptorCount, int32_t *pTextOffset) {
    if (descriptors == nullptr || text == nullptr || cells == nullptr || pDescriptorCount == nullptr ||
        pTextOffset == nullptr || combinations <= 0 || n <= 0)
        return;
    n = std::min(n, 39);
    char *base = text + *pTextOffset;
    Enumerate(cells, combinations, n, [&](int64_t c, int32_t p, int32_t i) {
        base[static_cast<size_t>(c) * static_cast<size_t>(n) + static_cast<size_t>(p)] = cells[p].candChar[i];
    });
    // The texts have no terminator; the length in the descriptor ends them. Three rows of five
    // characters at offset 10 get descriptors to 10, 15 and 20, and the offset moves on to 25. The
    // descriptors point into text, which must outlive them.
    for (int32_t c = 0; c < combinations; ++c)
        descriptors[*pDescriptorCount + c] = {n, base + static_cast<size_t>(c) * static_cast<size_t>(n)};
    *pDescriptorCount += combinations;
    *pTextOffset += combinations * n;
}

/* ---- Composite check digit ---------------------------------------------------- */

namespace {

// The options of one field on passport line 2: its best reading when valid
// (one option, index -1), else its candidate list. Each option's share of
// the composite sum is computed once.
struct Options {
    int32_t count = 0;
    // Decides what a combination records: the list index when true, -1 for the best reading when
    // false.
    bool fromList = false;
    MRDCANDREF *table = nullptr;
    int64_t sum[1] = {};   // used when the field is valid
    // Points to the member sum above or to the caller's scratch row. A copied Options would still
    // point into the source object, so these are filled in place and passed by address.
    const int64_t *sums = nullptr;
};

template <int32_t N, size_t V>
bool FieldOptions(const MRDFIELD<N> &f, const int32_t (&values)[V], const int32_t *weights, int64_t *scratch,
                  Options &o) {
    // Sums value times weight over the N cells, without the field's check digit, which the
    // searches add separately.
    auto share = [&](auto classOf) {
        int64_t s = 0;
        for (int32_t k = 0; k < N; ++k) s += static_cast<int64_t>(ValueOf(values, classOf(k))) * weights[k];
        return s;
    };
    if (f.valid) {
        o.count = 1;
        o.sum[0] = share([&](int32_t k) { return f.cell[k].bestClass; });
        o.sums = o.sum;
        return true;
    }
    // Neither a valid reading nor a candidate leaves the field without options, and the caller
    // then gives up the rule that needs it.
    if (f.candCount <= 0 || f.candidates == nullptr) return false;
    o.count = f.candCount;
    o.fromList = true;
    o.table = f.table;
    // Candidates are stored N to a row. scratch must hold candCount sums, which is why the
    // searches compare the counts with kMaxList first.
    for (int32_t i = 0; i < f.candCount; ++i)
        scratch[i] = share([&](int32_t k) { return f.candidates[static_cast<size_t>(i) * N + static_cast<size_t>(k)].cls; });
    o.sums = scratch;
    return true;
}

}  // namespace

int32_t MRDPassportCompositeSearch(MRDINFO *info, const int32_t *weights) {
    if (info == nullptr || weights == nullptr) return MRD_ERR_NOTFOUND;
    MRDPASSPORT &p = info->passport;
    // Largest candidate list whose shares are kept on the stack.
    constexpr int32_t kMaxList = 4096;
    if (p.number.candCount > kMaxList || p.nationality.candCount > kMaxList || p.birth.candCount > kMaxList ||
        p.expiry.candCount > kMaxList || p.personal.candCount > kMaxList) {
        MRDLOG("MRD composite search skipped.\n");
        p.combinationCount = 0;
        return 0;
    }
    // Static storage that each call refills, so two calls must not overlap.
    static int64_t scratch[5][kMaxList];
    Options o[5];
    // Nationality has no weight in the composite, yet its options still multiply the combinations:
    // each of its candidates is listed with each passing set of the other fields.
    static const int32_t kZero[3] = {0, 0, 0};
    if (!FieldOptions(p.number, kMRDAlnumValue, weights + 0, scratch[0], o[0]) ||
        !FieldOptions(p.nationality, kMRDLetterValue, kZero, scratch[1], o[1]) ||
        !FieldOptions(p.birth, kMRDDigitValue, weights + 13, scratch[2], o[2]) ||
        !FieldOptions(p.expiry, kMRDDigitValue, weights + 21, scratch[3], o[3]) ||
        !FieldOptions(p.personal, kMRDAlnumValue, weights + 28, scratch[4], o[4])) {
        MRDLOG("MRD Not support.\n");
        return MRD_ERR_NOTFOUND;
    }
    // The check digits enter with their best readings, so their share is the same for every
    // combination and is formed once.
    const int64_t checks = static_cast<int64_t>(ValueOf(kMRDDigitValue, p.number.check.bestClass)) * weights[9] +
                           static_cast<int64_t>(ValueOf(kMRDDigitValue, p.birth.check.bestClass)) * weights[19] +
                           static_cast<int64_t>(ValueOf(kMRDDigitValue, p.expiry.check.bestClass)) * weights[27] +
                           static_cast<int64_t>(ValueOf(kMRDDigitValue, p.personal.check.bestClass)) * weights[42];
    const int32_t target = ValueOf(kMRDDigitValue, p.composite.bestClass);
    // Five counts of at most 4096 multiply to at most 2^60, which fits in 64 bits.
    uint64_t total = 1;
    for (const Options &f : o) total *= static_cast<uint64_t>(f.count);
    int32_t n = 0;
    if (total > MRD_MAX_CHECK_COMBINATIONS) {
        MRDLOG("MRD composite search skipped, %llu combinations.\n", static_cast<unsigned long long>(total));
    } else {
        int32_t idx[5] = {};
        // Stops when the record's slots are full; candidates that would pass later are then left
        // unmarked.
        while (n < MRD_MAX_COMBINATIONS) {
            int64_t sum = checks;
            for (int32_t f = 0; f < 5; ++f) sum += o[f].sums[idx[f]];
            if (sum % 10 == target) {
                MRDCOMBINATION &c = p.combination[n++];
                for (int32_t f = 0; f < 5; ++f) {
                    c.index[f] = o[f].fromList ? idx[f] : -1;
                    if (o[f].fromList && o[f].table) o[f].table[idx[f]].composite = 1;
                }
            }
            int32_t f = 4;
            while (f >= 0 && ++idx[f] >= o[f].count) idx[f--] = 0;
            if (f < 0) break;
        }
    }
    p.combinationCount = n;
    return 0;
}

namespace {

// Passing combinations of the options of `count` fields (the last
// innermost), up to the record's room; marks the candidates they use. Only
// the first `kept` fields make the value a combination stands for: a passing
// combination that repeats the options of those fields of one already listed
// marks its candidates but takes no slot.
template <typename Combination>
int32_t CompositeCombinations(Options *o, int32_t count, int32_t kept, int64_t checks, int32_t target,
                              Combination *out) {
    uint64_t total = 1;
    for (int32_t f = 0; f < count; ++f) total *= static_cast<uint64_t>(o[f].count);
    if (total > MRD_MAX_CHECK_COMBINATIONS) {
        MRDLOG("MRD composite search skipped, %llu combinations.\n", static_cast<unsigned long long>(total));
        return 0;
    }
    int32_t idx[6] = {}, n = 0;
    while (n < MRD_MAX_COMBINATIONS) {
        int64_t sum = checks;
        for (int32_t f = 0; f < count; ++f) sum += o[f].sums[idx[f]];
        if (sum % 10 == target) {
            // Marking comes before the test for repeats, so a candidate of a field outside the
            // kept ones is marked even when its combination takes no slot.
            for (int32_t f = 0; f < count; ++f)
                if (o[f].fromList && o[f].table) o[f].table[idx[f]].composite = 1;
            auto option = [&](int32_t f) { return o[f].fromList ? idx[f] : -1; };
            bool repeated = false;
            // Compares the first kept indices with each listed entry. With kept 4, the sets 0 1 -1
            // 0 0 0 and 0 1 -1 0 0 1 share one slot. For an empty list the flag stays false.
            for (int32_t k = 0; k < n && !repeated; ++k) {
                repeated = true;
                for (int32_t f = 0; f < kept && repeated; ++f) repeated = out[k].index[f] == option(f);
            }
            if (!repeated) {
                Combination &c = out[n++];
                // Entries past count stay -1 when the four-field rule fills the record.
                for (int32_t &v : c.index) v = -1;
                for (int32_t f = 0; f < count; ++f) c.index[f] = option(f);
            }
        }
        int32_t f = count - 1;
        while (f >= 0 && ++idx[f] >= o[f].count) idx[f--] = 0;
        if (f < 0) break;
    }
    return n;
}

}  // namespace

// Tries the whole-card rule and turns to the caller's weights when that yields nothing. Birth,
// expiry, nationality and optional2 must have options under either rule; number and optional1 are
// needed by the first alone.
int32_t MRDCardCompositeSearch(MRDINFO *info, const int32_t *weights) {
    if (info == nullptr || weights == nullptr) return MRD_ERR_NOTFOUND;
    MRDCARD &c = info->card;
    constexpr int32_t kMaxList = 4096;
    if (c.birth.candCount > kMaxList || c.expiry.candCount > kMaxList || c.nationality.candCount > kMaxList ||
        c.optional2.candCount > kMaxList || c.number.candCount > kMaxList || c.optional1.candCount > kMaxList) {
        MRDLOG("MRD composite search skipped.\n");
        c.combinationCount = 0;
        return 0;
    }
    static int64_t scratch[6][kMaxList];
    static const int32_t kZero[3] = {0, 0, 0};
    Options o[6];
    if (!FieldOptions(c.birth, kMRDDigitValue, weights + 0, scratch[0], o[0]) ||
        !FieldOptions(c.expiry, kMRDDigitValue, weights + 8, scratch[1], o[1]) ||
        !FieldOptions(c.nationality, kMRDLetterValue, kZero, scratch[2], o[2]) ||
        !FieldOptions(c.optional2, kMRDAlnumValue, weights + 18, scratch[3], o[3])) {
        MRDLOG("MRD Not support.\n");
        return MRD_ERR_NOTFOUND;
    }
    const int32_t target = ValueOf(kMRDDigitValue, c.composite.bestClass);
    auto digit = [](const MRDCHARINFO &cell) { return static_cast<int64_t>(ValueOf(kMRDDigitValue, cell.bestClass)); };
    int32_t n = 0;
    // The whole-card rule first: one 7, 3, 1 cycle over line 1 positions
    // 5-29, then line 2 positions 0-6, 8-14 and 18-28.
    {
        int32_t w1[30] = {}, w2[30] = {}, t = 0;
        static const int32_t kCycle[3] = {7, 3, 1};
        for (int32_t p = 5; p <= 29; ++p) w1[p] = kCycle[t++ % 3];
        for (int32_t p = 0; p <= 28; ++p)
            if (p != 7 && (p < 15 || p > 17)) w2[p] = kCycle[t++ % 3];
        static int64_t icao[6][kMaxList];
        Options oi[6];
        if (FieldOptions(c.birth, kMRDDigitValue, w2 + 0, icao[0], oi[0]) &&
            FieldOptions(c.expiry, kMRDDigitValue, w2 + 8, icao[1], oi[1]) &&
            FieldOptions(c.nationality, kMRDLetterValue, kZero, icao[2], oi[2]) &&
            FieldOptions(c.optional2, kMRDAlnumValue, w2 + 18, icao[3], oi[3]) &&
            FieldOptions(c.number, kMRDAlnumValue, w1 + 5, icao[4], oi[4]) &&
            FieldOptions(c.optional1, kMRDAlnumValue, w1 + 15, icao[5], oi[5])) {
            const int64_t checks = digit(c.number.check) * w1[14] + digit(c.birth.check) * w2[6] + digit(c.expiry.check) * w2[14];
            // All six fields enter the sum but the first four decide what counts as a repeat, so
            // the order of oi must keep number and optional1 last.
            n = CompositeCombinations(oi, 6, 4, checks, target, c.combination);
        }
    }
    // Reached with zero when number or optional1 has no options, when there are too many
    // combinations, or when none passes. The sums in o were made with the caller's weights and are
    // still unused.
    if (n == 0) {
        const int64_t checks = digit(c.birth.check) * weights[6] + digit(c.expiry.check) * weights[14];
        n = CompositeCombinations(o, 4, 4, checks, target, c.combination);
    }
    c.combinationCount = n;
    return 0;
}
