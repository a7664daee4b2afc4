/*
 * MRDReaders.cpp - field readers of the three zone forms.
 *
 * Each form has three steps: RD recognises every position with the alphabet
 * of its field and keeps the candidates of the voting networks; RF accepts
 * the fields whose best reading passes its check digit, the country-code
 * table or the sex code; RSF lists, for the fields that did not pass, the
 * candidate combinations that do (or, for optional data without a check
 * digit, every combination). Candidate lists belong to the work record and
 * are released with it.
 */
#include <cstring>
#include <initializer_list>
#include <utility>

#include "recognition/MRDLib.h"

// Turns the located character boxes of a passport, visa or ID card into field readings with
// validity flags, all kept in the caller's MRDINFO record. For each form the calls go in a fixed
// order: the reading step fills the cells and clears the flags, the acceptance step sets the flags
// from those cells, and the search step works on fields whose flags are still clear. The passport
// and card searches end with a composite search over the whole zone, while the visa has none. The
// networks come from globals that MRDInitialize sets, so it has to run first. A null record is
// accepted and gives 0, and the search steps alone can return an error, when memory runs out.
static constexpr const char kLogSource[] = "MRDMain";

namespace {

constexpr int32_t kW9[9] = {7, 3, 1, 7, 3, 1, 7, 3, 1};
constexpr int32_t kW6[6] = {7, 3, 1, 7, 3, 1};
constexpr int32_t kW14[14] = {7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3};
// Class 0 means no reading in the three alphabets, so real characters start at class 1. In the
// alphanumeric one the digits take classes 1 to 10 and the letters follow, which puts the letter
// O, the 15th letter, at 10 + 15 = 25.
constexpr int32_t kLetterFiller = 27, kDigitFiller = 11, kAlnumZero = 1, kAlnumO = 25;

// One 7, 3, 1 cycle over the given position ranges of a line.
struct Weights {
    // Positions outside the ranges keep weight 0 and so drop out of a composite sum.
    int32_t w[44] = {};
    // The counter t runs on from one range to the next instead of restarting, and its starting
    // value lets a cycle begun on another line continue here.
    Weights(std::initializer_list<std::pair<int32_t, int32_t>> ranges, int32_t t = 0) {
        for (const auto &[a, b] : ranges)
            for (int32_t p = a; p <= b; ++p) w[p] = kW9[t++ % 3];
    }
};
const Weights kPassportComposite{{0, 9}, {13, 19}, {21, 42}};
const Weights kCardComposite{{0, 6}, {8, 14}, {18, 28}};

// Modes 3, 4 and 5 stand for alphanumeric, digit and letter positions. This function and the next
// two must agree on the mode, because the class a network answers is an index into the alphabet
// chosen here and is bounded by the class count.
const char *AlphabetOf(uint8_t mode) { return mode == 5 ? kMRDLetters : (mode == 4 ? kMRDDigits : kMRDAlnum); }
ODRNET *SingleOf(uint8_t mode) { return mode == 5 ? MRDLetterNet : (mode == 4 ? MRDDigitNet : MRDAlnumNet); }
int32_t ClassesOf(uint8_t mode) { return mode == 5 ? 28 : (mode == 4 ? 12 : 38); }

// The zero / letter-O rule: either reading alone gains the other as a
// further candidate with one vote.
void ZeroOrO(MRDCHARINFO &c) {
    bool zero = false, oh = false;
    for (int32_t k = 0; k < c.candCount; ++k) zero |= c.candChar[k] == '0', oh |= c.candChar[k] == 'O';
    // Nothing is added when both readings are present or neither is, nor when the ten candidate
    // slots are full.
    if (zero == oh || c.candCount >= 10) return;
    int32_t votes = 0;
    for (int32_t k = 0; k < c.candCount; ++k) votes += c.candVotes[k];
    // The new candidate raises the vote total by one and the scores are recomputed over it. Four
    // votes for zero become 4/5 for zero and 1/5 for O. The cell then has two candidates, so it no
    // longer counts as single.
    const int32_t k = c.candCount++;
    c.candChar[k] = zero ? 'O' : '0';
    c.candClass[k] = zero ? kAlnumO : kAlnumZero;
    c.candVotes[k] = 1;
    double best = -1;
    for (int32_t i = 0; i < c.candCount; ++i) {
        c.candScore[i] = static_cast<double>(c.candVotes[i]) / (votes + 1);
        // The strict comparison keeps the earlier candidate on a tie, so the added reading, which
        // stands last with one vote, cannot displace one that was already there.
        if (c.candScore[i] > best) best = c.candScore[i], c.bestClass = c.candClass[i], c.bestScore = c.candScore[i];
    }
}

// Recognises one position into its cell and the line text.
void Read(const uint8_t *gray, int32_t W, int32_t H, const MRDCHARBOX *box, uint8_t mode, MRDCHARINFO &c,
          bool zeroO, bool sex, char *text) {
    // The cell is cleared first because a missing box skips recognition altogether, and because a
    // vote without any answer reports one candidate but writes no class for it. Both cases must
    // end as unread, with '?' as the best character.
    c = MRDCHARINFO{};
    const char *alpha = AlphabetOf(mode);
    const int32_t classes = ClassesOf(mode);
    if (box != nullptr)
        MRDRecognizeChar(gray, W, H, box->left, box->top, box->right, box->bottom, &c.bestClass, &c.bestScore,
                         c.candClass, c.candScore, c.candVotes, &c.candCount, SingleOf(mode), MRDModelTable, mode);
    if (c.candCount < 0 || c.candCount > 10) c.candCount = 0;
    // Class and count are brought into range before they are used as indexes into the alphabet and
    // the candidate arrays.
    if (c.bestClass < 0 || c.bestClass >= classes) c.bestClass = 0, c.bestScore = 0;
    for (int32_t k = 0; k < c.candCount; ++k)
        c.candChar[k] = c.candScore[k] != 0 && c.candClass[k] > 0 && c.candClass[k] < classes ? alpha[c.candClass[k]] : '?';
    // This has to come before the best character and the single flag are derived, since it can
    // change both the best class and the number of candidates.
    if (zeroO) ZeroOrO(c);
    c.best = c.bestClass != 0 ? alpha[c.bestClass] : '?';
    if (text) *text = c.best;
    // An ordinary cell is single when it has a reading and the networks that answered agreed on
    // it. The sex cell is judged by its best reading alone: F, M or the filler is enough, even if
    // some networks voted for another letter.
    c.single = sex ? (c.bestClass != 0 && (c.best == '<' || c.best == 'F' || c.best == 'M'))
                   : (c.bestClass != 0 && c.candCount == 1);
}

// Records in each name part whether its cells are all single, and returns whether that holds for
// every part. The loop does not stop at the first failure, because the flags of the later parts
// must be set too. With no parts the result is true.
bool NamesValid(MRDNAMEPART *parts, int32_t count) {
    bool all = true;
    for (int32_t k = 0; k < count; ++k) {
        uint8_t single = 1;
        for (int32_t i = 0; i < parts[k].length; ++i) single &= parts[k].first[i].single;
        parts[k].allSingle = single;
        all &= single != 0;
    }
    return all;
}

// The test for optional data that has no check digit of its own, where agreement of the networks
// is the sole evidence. A cell that gained the zero or O partner has two candidates and fails
// here, which leaves the field to ExpandField.
bool AllSingle(const MRDCHARINFO *cells, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (cells[i].single != 1) return false;
    return true;
}

// The three cells must be single before the lookup, so a country code with any doubtful letter is
// left to the search step even if its best reading is in the table. The table is one run of
// three-character codes without separators, hence the step of 3.
bool IsCountry(const MRDCHARINFO *c) {
    for (int32_t i = 0; i < 3; ++i)
        if (c[i].single != 1 || c[i].bestClass == 0) return false;
    for (int32_t e = 0; e < kMRDCountryCodeCount; ++e) {
        const char *code = kMRDCountryCodes + 3 * e;
        if (code[0] == c[0].best && code[1] == c[1].best && code[2] == c[2].best) return true;
    }
    return false;
}

// Maps a class to its check value. A class outside the table gives -1 instead of reading past the
// end.
template <size_t N>
int32_t Value(const int32_t (&table)[N], int32_t cls) {
    return cls >= 0 && static_cast<size_t>(cls) < N ? table[cls] : -1;
}

// Best reading of a field with a check digit.
template <int32_t N, size_t V>
bool CheckPasses(const MRDFIELD<N> &f, const int32_t (&values)[V], const int32_t *weights) {
    // The check digit itself must be single, whereas the data cells need just some best reading,
    // because the sum is what confirms them. A zero that also carries an O candidate can therefore
    // still pass.
    if (f.check.single != 1 || f.check.bestClass == 0) return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < N; ++i) {
        if (f.cell[i].bestClass == 0) return false;
        sum += static_cast<int64_t>(Value(values, f.cell[i].bestClass)) * weights[i];
    }
    // As an example, the date 850314 with weights 7, 3, 1 gives 56 + 15 + 0 + 21 + 3 + 4 = 99, so
    // the check digit has to be 9.
    return sum % 10 == Value(kMRDDigitValue, f.check.bestClass);
}

template <int32_t N>
void FreeList(MRDFIELD<N> &f) {
    FreeMemory(f.candidates);
    FreeMemory(f.table);
    f.candidates = nullptr;
    f.table = nullptr;
    f.candCount = 0;
}

template <int32_t N>
bool Store(MRDFIELD<N> &f, const MRDCANDCHAR *rows, int32_t m, int32_t n) {
    FreeList(f);
    f.candidates = static_cast<MRDCANDCHAR *>(
        AllocateMemory(nullptr, static_cast<size_t>(m) * static_cast<size_t>(n) * sizeof(MRDCANDCHAR), QXMEM_ZERO));
    f.table = static_cast<MRDCANDREF *>(AllocateMemory(nullptr, static_cast<size_t>(m) * sizeof(MRDCANDREF), QXMEM_ZERO));
    if (f.candidates == nullptr || f.table == nullptr) return false;
    if (rows) memcpy(f.candidates, rows, static_cast<size_t>(m) * static_cast<size_t>(n) * sizeof(MRDCANDCHAR));
    // The entries point into the candidate block and do not hold copies, so the table is usable
    // just as long as that block. With n = 9, rows 0, 1 and 2 start at characters 0, 9 and 18.
    for (int32_t i = 0; i < m; ++i) f.table[i] = MRDCANDREF{0, n, f.candidates + static_cast<size_t>(i) * static_cast<size_t>(n)};
    f.candCount = m;
    return true;
}

enum class Search { kCountry, kCheck9, kCheck6, kCheck14 };

// Candidate combinations of a field that pass its check: 0 or -4001.
template <int32_t N>
int32_t SearchField(MRDFIELD<N> &f, Search kind, bool requireCheck) {
    // Fields already accepted, or already narrowed to one combination, are not searched again.
    // This relies on the reading step having cleared both flags for the current document.
    if (f.valid || f.unique) return 0;
    // With requireCheck set, an uncertain check digit ends the search at once, since there is no
    // firm value to compare the combinations with.
    if (requireCheck && (f.check.single != 1 || f.check.bestClass == 0)) return 0;
    const uint64_t product = MRDCombinationCount(f.cell, N);
    // Fewer than two combinations leaves nothing to choose between: the one reading there may be
    // has already been turned down by the acceptance step.
    if (product < 2) return 0;
    // Combinations multiply quickly: 14 cells with two candidates each already make 16384. Past
    // the limit the field is skipped and stays unsettled, which is not an error.
    if (product > MRD_MAX_CHECK_COMBINATIONS) {
        MRDLOG("MRD field search skipped, %llu combinations.\n", static_cast<unsigned long long>(product));
        return 0;
    }
    // Sized for the worst case in which every combination passes. The matches are copied to a list
    // of the exact size afterwards, and this buffer is released whether or not that copy
    // succeeded.
    auto *work = static_cast<MRDCANDCHAR *>(AllocateMemory(nullptr, static_cast<size_t>(product) * N * sizeof(MRDCANDCHAR), QXMEM_ZERO));
    if (work == nullptr) return MRD_ERR_MEMORY;
    int32_t m = 0;
    switch (kind) {
    case Search::kCountry: MRDMatchCountryCodes(f.cell, work, &m); break;
    case Search::kCheck9: MRDCheckDigitSearch(f.cell, &f.check, kW9, work, &m); break;
    case Search::kCheck6: MRDCheckDigitSearch6(f.cell, &f.check, kW6, work, &m); break;
    case Search::kCheck14: MRDCheckDigitSearch14(f.cell, &f.check, kW14, work, &m); break;
    }
    int32_t rc = 0;
    if (m >= 1) {
        // A lone match settles the field through the unique flag. With several matches the list is
        // kept but the flag stays 0. With none, nothing is stored.
        if (Store(f, work, m, N)) f.unique = m == 1 ? 1 : 0;
        else rc = MRD_ERR_MEMORY;
    }
    FreeMemory(work);
    return rc;
}

// Every reading of an optional-data field of n cells: 0 or -4001.
template <int32_t N>
int32_t ExpandField(MRDFIELD<N> &f, int32_t n) {
    // Only the first n cells are expanded, so n must not exceed N; the visa passes 8 or 16 for the
    // same field. The unique flag is not touched, because nothing here tells one reading from
    // another.
    if (f.valid || f.unique) return 0;
    const uint64_t product = MRDCombinationCount(f.cell, n);
    if (product < 2) return 0;
    if (product > MRD_MAX_READINGS) {
        MRDLOG("MRD optional data readings skipped, %llu readings.\n", static_cast<unsigned long long>(product));
        return 0;
    }
    // The narrowing to 32 bits comes after the limit check, which has turned away larger products.
    const auto P = static_cast<int32_t>(product);
    // Without source rows, Store hands back a zeroed block of P rows, and the expansion then
    // writes straight into it.
    if (!Store(f, nullptr, P, n)) return MRD_ERR_MEMORY;
    MRDExpandCombinations(f.cell, f.candidates, P, n);
    return 0;
}

template <int32_t N>
bool Settled(const MRDFIELD<N> &f) {
    return f.valid || f.unique;
}

const MRDCHARBOX *Box(const MRDINFO *info, int32_t line, int32_t k) { return info->line[line].box[k]; }

}  // namespace

// Splits a run of cells into name parts at the fillers. The cells AB<<CD give two parts of length
// 2, starting at cells 0 and 4. The parts point into the cells, so they go stale when the cells
// are read again. The array must have room for letters and fillers alternating, which makes 20
// parts for 39 cells.
void MRDNameParts(MRDCHARINFO *cells, int32_t n, MRDNAMEPART *parts, int32_t *pCount) {
    int32_t count = 0, start = -1;
    for (int32_t i = 0; i < n; ++i) {
        // An unread cell neither starts nor ends a part. Inside a part it still counts towards the
        // length, and since it is not single, NamesValid then rejects that part.
        if (cells[i].bestScore == 0) continue;
        const bool filler = cells[i].bestClass == kLetterFiller;
        if (start < 0 && !filler) start = i;
        else if (start >= 0 && filler) parts[count++] = MRDNAMEPART{i - start, &cells[start], 0}, start = -1;
    }
    // A part that runs to the last cell has no filler to close it, so it is closed here.
    if (start >= 0) parts[count++] = MRDNAMEPART{n - start, &cells[start], 0};
    *pCount = count;
}

// Releases the lists of all three forms, whichever was read, so the caller need not know the form.
// Cells and flags stay as they are.
void MRDReleaseFieldLists(MRDINFO *info) {
    if (info == nullptr) return;
    MRDPASSPORT &p = info->passport;
    FreeList(p.state), FreeList(p.number), FreeList(p.nationality), FreeList(p.birth), FreeList(p.expiry),
        FreeList(p.personal);
    MRDVISA &v = info->visa;
    FreeList(v.state), FreeList(v.number), FreeList(v.nationality), FreeList(v.birth), FreeList(v.expiry),
        FreeList(v.optional);
    MRDCARD &c = info->card;
    FreeList(c.state), FreeList(c.number), FreeList(c.optional1), FreeList(c.birth), FreeList(c.expiry),
        FreeList(c.nationality), FreeList(c.optional2);
}

/* ---- Passport ------------------------------------------------------------------ */

int32_t MRD_PRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info) {
    (void)binary;
    if (info == nullptr) return 0;
    MRDPASSPORT &p = info->passport;
    // Results of an earlier document must go before reading. A valid or unique flag left over
    // would make SearchField skip the field.
    p.namePartCount = 0;
    p.state.valid = p.number.valid = p.nationality.valid = p.birth.valid = p.expiry.valid = p.personal.valid = 0;
    p.state.unique = p.number.unique = p.nationality.unique = p.birth.unique = p.expiry.unique = p.personal.unique = 0;
    p.nameValid = p.sexValid = p.compositePassed = p.accepted = 0;
    char *t1 = info->line[0].text, *t2 = info->line[1].text;
    for (int32_t k = 0; k < 44; ++k) {
        MRDCHARINFO &c = k == 0 ? p.docCode : (k == 1 ? p.docType : (k < 5 ? p.state.cell[k - 2] : p.name[k - 5]));
        Read(gray, width, height, Box(info, 0, k), 5, c, false, false, t1 + k);
    }
    for (int32_t k = 0; k < 44; ++k) {
        const MRDCHARBOX *b = Box(info, 1, k);
        // The position fixes the alphabet, and the zero and letter O rule is switched on just for
        // alphanumeric cells, the one alphabet that holds both characters. The final else is
        // reached by position 42 alone, as 43 is tested before it.
        if (k < 9) Read(gray, width, height, b, 3, p.number.cell[k], true, false, t2 + k);
        else if (k == 9) Read(gray, width, height, b, 4, p.number.check, false, false, t2 + k);
        else if (k < 13) Read(gray, width, height, b, 5, p.nationality.cell[k - 10], false, false, t2 + k);
        else if (k < 19) Read(gray, width, height, b, 4, p.birth.cell[k - 13], false, false, t2 + k);
        else if (k == 19) Read(gray, width, height, b, 4, p.birth.check, false, false, t2 + k);
        else if (k == 20) Read(gray, width, height, b, 5, p.sex, false, true, t2 + k);
        else if (k < 27) Read(gray, width, height, b, 4, p.expiry.cell[k - 21], false, false, t2 + k);
        else if (k == 27) Read(gray, width, height, b, 4, p.expiry.check, false, false, t2 + k);
        else if (k < 42) Read(gray, width, height, b, 3, p.personal.cell[k - 28], true, false, t2 + k);
        else if (k == 43) Read(gray, width, height, b, 4, p.composite, false, false, t2 + k);
        else {
            MRDCHARINFO &c = p.personal.check;
            Read(gray, width, height, b, 4, c, false, false, t2 + k);
            // Position 42 may hold a filler instead of a digit. When the digit vote finds nothing,
            // the single letter network is asked once, and its answer is used if it is the filler;
            // any other letter leaves the cell unread.
            if (c.bestClass == 0) {
                // A filler check digit the digit vote cannot read.
                int32_t cls = 0;
                double score = 0;
                if (b != nullptr)
                    MRDRecognizeChar(gray, width, height, b->left, b->top, b->right, b->bottom, &cls, &score, nullptr,
                                     nullptr, nullptr, nullptr, MRDLetterNet, MRDModelTable, 1);
                c = MRDCHARINFO{};
                c.best = '?';
                if (score != 0 && cls == kLetterFiller) {
                    // The filler is stored under its digit class, 11, and not its letter class,
                    // 27, because later steps look this cell up in the digit tables. Marking it
                    // single lets the acceptance step use it.
                    c.best = '<', c.bestClass = kDigitFiller, c.bestScore = score, c.single = 1;
                    c.candChar[0] = '<', c.candClass[0] = kDigitFiller, c.candScore[0] = 1.0, c.candVotes[0] = 1;
                    c.candCount = 1;
                }
                // Read has already put '?' into the line text, so the text must be brought into
                // line with the new reading.
                t2[k] = c.best;
            }
        }
    }
    MRDNameParts(p.name, 39, p.namePart, &p.namePartCount);
    MRDLOG("MRD PRD action success.\n");
    return 0;
}

int32_t MRD_PRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDPASSPORT &p = info->passport;
    // The flags are set from the best readings alone; the image arguments are not used. The
    // composite test further down reads four of these flags, so the fields have to be judged
    // first.
    p.state.valid = IsCountry(p.state.cell);
    p.nameValid = NamesValid(p.namePart, p.namePartCount);
    p.number.valid = CheckPasses(p.number, kMRDAlnumValue, kW9);
    p.nationality.valid = IsCountry(p.nationality.cell);
    p.birth.valid = CheckPasses(p.birth, kMRDDigitValue, kW6);
    p.expiry.valid = CheckPasses(p.expiry, kMRDDigitValue, kW6);
    p.sexValid = p.sex.single == 1 && (p.sex.best == '<' || p.sex.best == 'F' || p.sex.best == 'M');
    {
        const MRDFIELD<14> &f = p.personal;
        // An unused personal number is all fillers, check position included, and is accepted
        // without a sum. Otherwise the 14 characters must match their check digit. In both cases
        // each cell needs a reading and the check cell must be single.
        bool allFiller = f.check.best == '<';
        for (const MRDCHARINFO &c : f.cell) allFiller &= c.best == '<';
        bool readable = f.check.single == 1 && f.check.bestClass != 0;
        for (const MRDCHARINFO &c : f.cell) readable &= c.bestClass != 0;
        p.personal.valid = readable && (allFiller || CheckPasses(f, kMRDAlnumValue, kW14));
    }
    // The composite digit is tested only over fields that passed their own checks, so the sum is
    // built on confirmed readings.
    if (p.composite.single == 1 && p.composite.bestClass != 0 && p.number.valid && p.birth.valid && p.expiry.valid &&
        p.personal.valid) {
        const int32_t *w = kPassportComposite.w;
        int64_t sum = 0;
        for (int32_t k = 0; k < 9; ++k) sum += int64_t{Value(kMRDAlnumValue, p.number.cell[k].bestClass)} * w[k];
        for (int32_t k = 0; k < 14; ++k) sum += int64_t{Value(kMRDAlnumValue, p.personal.cell[k].bestClass)} * w[28 + k];
        for (int32_t k = 0; k < 6; ++k)
            sum += int64_t{Value(kMRDDigitValue, p.birth.cell[k].bestClass)} * w[13 + k] +
                   int64_t{Value(kMRDDigitValue, p.expiry.cell[k].bestClass)} * w[21 + k];
        sum += int64_t{Value(kMRDDigitValue, p.number.check.bestClass)} * w[9] +
               int64_t{Value(kMRDDigitValue, p.birth.check.bestClass)} * w[19] +
               int64_t{Value(kMRDDigitValue, p.expiry.check.bestClass)} * w[27] +
               int64_t{Value(kMRDDigitValue, p.personal.check.bestClass)} * w[42];
        if (sum % 10 == Value(kMRDDigitValue, p.composite.bestClass)) {
            // The composite result is kept apart from acceptance: the digit may agree while the
            // state, name, nationality or sex is still in doubt, and the search step can then
            // settle the state and nationality.
            p.compositePassed = 1;
            if (p.state.valid && p.nameValid && p.nationality.valid && p.sexValid) p.accepted = 1;
        }
    }
    MRDLOG("MRD PRF action success.\n");
    return 0;
}

int32_t MRD_PRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDPASSPORT &p = info->passport;
    // The searches run in turn and the first memory failure stops the rest. This step relies on
    // the flags set by MRD_PRF, because fields marked valid there are passed over.
    int32_t rc = SearchField(p.state, Search::kCountry, false);
    if (rc == 0) rc = SearchField(p.number, Search::kCheck9, true);
    if (rc == 0) rc = SearchField(p.nationality, Search::kCountry, false);
    if (rc == 0) rc = SearchField(p.birth, Search::kCheck6, true);
    if (rc == 0) rc = SearchField(p.expiry, Search::kCheck6, true);
    if (rc == 0) rc = SearchField(p.personal, Search::kCheck14, true);
    if (rc != 0) {
        MRDLOG("Error! Allocate memory fail.\n");
        // After a failure the lists already built are released too, so no partly filled set is
        // left in the record.
        FreeList(p.state), FreeList(p.number), FreeList(p.nationality), FreeList(p.birth), FreeList(p.expiry),
            FreeList(p.personal);
        MRDLOG("MRD PRSF action fail.\n");
        return rc;
    }
    // The composite search comes last, once the field searches have left their candidate lists and
    // flags.
    MRDPassportCompositeSearch(info, kPassportComposite.w);
    // Name and sex get no search of their own, so their flags from the acceptance step must
    // already be set. The result is only ever raised here: an acceptance given by MRD_PRF is not
    // taken back.
    if (Settled(p.state) && p.nameValid && Settled(p.number) && Settled(p.nationality) && Settled(p.birth) &&
        Settled(p.expiry) && Settled(p.personal) && p.sexValid && p.combinationCount > 0)
        p.accepted = 1;
    MRDLOG("MRD PRSF action success.\n");
    return 0;
}

/* ---- Visa ---------------------------------------------------------------------- */

int32_t MRD_VRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info) {
    (void)binary;
    if (info == nullptr) return 0;
    MRDVISA &v = info->visa;
    // Any length other than 36 is treated as 44. The length sets the name at 31 or 39 cells and
    // the optional data, which starts at position 28, at 8 or 16.
    const int32_t L = info->visaLineLength == 36 ? 36 : 44;
    v.namePartCount = 0;
    v.nameValid = v.sexValid = v.accepted = 0;
    v.state.valid = v.number.valid = v.nationality.valid = v.birth.valid = v.expiry.valid = v.optional.valid = 0;
    v.state.unique = v.number.unique = v.nationality.unique = v.birth.unique = v.expiry.unique = v.optional.unique = 0;
    char *t1 = info->line[0].text, *t2 = info->line[1].text;
    for (int32_t k = 0; k < L; ++k) {
        MRDCHARINFO &c = k == 0 ? v.docCode : (k == 1 ? v.docType : (k < 5 ? v.state.cell[k - 2] : v.name[k - 5]));
        Read(gray, width, height, Box(info, 0, k), 5, c, false, false, t1 + k);
    }
    for (int32_t k = 0; k < L; ++k) {
        const MRDCHARBOX *b = Box(info, 1, k);
        if (k < 9) Read(gray, width, height, b, 3, v.number.cell[k], true, false, t2 + k);
        else if (k == 9) Read(gray, width, height, b, 4, v.number.check, false, false, t2 + k);
        else if (k < 13) Read(gray, width, height, b, 5, v.nationality.cell[k - 10], false, false, t2 + k);
        else if (k < 19) Read(gray, width, height, b, 4, v.birth.cell[k - 13], false, false, t2 + k);
        else if (k == 19) Read(gray, width, height, b, 4, v.birth.check, false, false, t2 + k);
        else if (k == 20) Read(gray, width, height, b, 5, v.sex, false, true, t2 + k);
        else if (k < 27) Read(gray, width, height, b, 4, v.expiry.cell[k - 21], false, false, t2 + k);
        else if (k == 27) Read(gray, width, height, b, 4, v.expiry.check, false, false, t2 + k);
        else Read(gray, width, height, b, 3, v.optional.cell[k - 28], true, false, t2 + k);
    }
    MRDNameParts(v.name, L - 5, v.namePart, &v.namePartCount);
    MRDLOG("MRD VRD action success.\n");
    return 0;
}

int32_t MRD_VRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDVISA &v = info->visa;
    v.state.valid = IsCountry(v.state.cell);
    v.nameValid = NamesValid(v.namePart, v.namePartCount);
    v.number.valid = CheckPasses(v.number, kMRDAlnumValue, kW9);
    v.nationality.valid = IsCountry(v.nationality.cell);
    v.birth.valid = CheckPasses(v.birth, kMRDDigitValue, kW6);
    v.sexValid = v.sex.single == 1 && (v.sex.best == '<' || v.sex.best == 'F' || v.sex.best == 'M');
    v.expiry.valid = CheckPasses(v.expiry, kMRDDigitValue, kW6);
    // The cell array has room for 16 characters, but the short form fills 8. Testing the other 8
    // would judge cells that were not read for this document.
    v.optional.valid = AllSingle(v.optional.cell, info->visaOptionalLength == 8 ? 8 : 16);
    MRDLOG("MRD VRF action success.\n");
    return 0;
}

int32_t MRD_VRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDVISA &v = info->visa;
    int32_t rc = SearchField(v.state, Search::kCountry, false);
    if (rc == 0) rc = SearchField(v.number, Search::kCheck9, true);
    if (rc == 0) rc = SearchField(v.nationality, Search::kCountry, false);
    if (rc == 0) rc = SearchField(v.birth, Search::kCheck6, true);
    if (rc == 0) rc = SearchField(v.expiry, Search::kCheck6, true);
    if (rc == 0) rc = ExpandField(v.optional, info->visaOptionalLength == 8 ? 8 : 16);
    if (rc != 0) {
        MRDLOG("Error! Allocate memory fail.\n");
        FreeList(v.state), FreeList(v.number), FreeList(v.nationality), FreeList(v.birth), FreeList(v.expiry),
            FreeList(v.optional);
        MRDLOG("MRD VRSF action fail.\n");
        return rc;
    }
    // This is where a visa gets accepted; MRD_VRF sets the field flags and leaves accepted alone.
    // Optional data must be valid in its own right, because ExpandField lists readings without
    // choosing one.
    if (Settled(v.state) && v.nameValid && Settled(v.number) && Settled(v.nationality) && Settled(v.birth) &&
        Settled(v.expiry) && v.sexValid && v.optional.valid)
        v.accepted = 1;
    MRDLOG("MRD VRSF action success.\n");
    return 0;
}

/* ---- ID card ------------------------------------------------------------------- */

int32_t MRD_IDCRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info) {
    (void)binary;
    if (info == nullptr) return 0;
    MRDCARD &c = info->card;
    c.namePartCount = 0;
    c.nameValid = c.sexValid = c.compositePassed = 0;
    c.state.valid = c.number.valid = c.optional1.valid = c.birth.valid = c.expiry.valid = c.nationality.valid =
        c.optional2.valid = 0;
    c.state.unique = c.number.unique = c.optional1.unique = c.birth.unique = c.expiry.unique = c.nationality.unique =
        c.optional2.unique = 0;
    char *t1 = info->line[0].text, *t2 = info->line[1].text, *t3 = info->line[2].text;
    for (int32_t k = 0; k < 30; ++k) {
        const MRDCHARBOX *b = Box(info, 0, k);
        if (k == 0) Read(gray, width, height, b, 5, c.docCode, false, false, t1 + k);
        else if (k == 1) Read(gray, width, height, b, 5, c.docType, false, false, t1 + k);
        else if (k < 5) Read(gray, width, height, b, 5, c.state.cell[k - 2], false, false, t1 + k);
        else if (k < 14) Read(gray, width, height, b, 3, c.number.cell[k - 5], true, false, t1 + k);
        else if (k == 14) Read(gray, width, height, b, 4, c.number.check, false, false, t1 + k);
        else Read(gray, width, height, b, 3, c.optional1.cell[k - 15], true, false, t1 + k);
    }
    for (int32_t k = 0; k < 30; ++k) {
        const MRDCHARBOX *b = Box(info, 1, k);
        if (k < 6) Read(gray, width, height, b, 4, c.birth.cell[k], false, false, t2 + k);
        else if (k == 6) Read(gray, width, height, b, 4, c.birth.check, false, false, t2 + k);
        else if (k == 7) Read(gray, width, height, b, 5, c.sex, false, true, t2 + k);
        else if (k < 14) Read(gray, width, height, b, 4, c.expiry.cell[k - 8], false, false, t2 + k);
        else if (k == 14) Read(gray, width, height, b, 4, c.expiry.check, false, false, t2 + k);
        else if (k < 18) Read(gray, width, height, b, 5, c.nationality.cell[k - 15], false, false, t2 + k);
        else if (k < 29) Read(gray, width, height, b, 3, c.optional2.cell[k - 18], true, false, t2 + k);
        else Read(gray, width, height, b, 4, c.composite, false, false, t2 + k);
    }
    for (int32_t k = 0; k < 30; ++k) Read(gray, width, height, Box(info, 2, k), 5, c.name[k], false, false, t3 + k);
    MRDNameParts(c.name, 30, c.namePart, &c.namePartCount);
    MRDLOG("MRD IDCRD action success.\n");
    return 0;
}

namespace {

// Composite digit of an ID card over its best readings: the rule over line
// 1 positions 5-29 and line 2, or the rule over line 2 alone.
bool CardCompositePasses(const MRDCARD &c) {
    if (c.composite.single != 1 || c.composite.bestClass == 0) return false;
    if (!c.birth.valid || !c.expiry.valid || !c.optional2.valid) return false;
    auto line2 = [&](const int32_t *w) {
        int64_t sum = 0;
        for (int32_t k = 0; k < 6; ++k)
            sum += int64_t{Value(kMRDDigitValue, c.birth.cell[k].bestClass)} * w[k] +
                   int64_t{Value(kMRDDigitValue, c.expiry.cell[k].bestClass)} * w[8 + k];
        sum += int64_t{Value(kMRDDigitValue, c.birth.check.bestClass)} * w[6] +
               int64_t{Value(kMRDDigitValue, c.expiry.check.bestClass)} * w[14];
        for (int32_t k = 0; k < 11; ++k) sum += int64_t{Value(kMRDAlnumValue, c.optional2.cell[k].bestClass)} * w[18 + k];
        return sum;
    };
    const int32_t target = Value(kMRDDigitValue, c.composite.bestClass);
    if (c.number.valid && c.optional1.valid) {
        // One cycle from line 1 position 5: 25 positions, then line 2.
        int64_t sum = 0;
        int32_t t = 0;
        for (int32_t k = 0; k < 9; ++k) sum += int64_t{Value(kMRDAlnumValue, c.number.cell[k].bestClass)} * kW9[t++ % 3];
        sum += int64_t{Value(kMRDDigitValue, c.number.check.bestClass)} * kW9[t++ % 3];
        for (int32_t k = 0; k < 15; ++k) sum += int64_t{Value(kMRDAlnumValue, c.optional1.cell[k].bestClass)} * kW9[t++ % 3];
        const Weights icao2({{0, 6}, {8, 14}, {18, 28}}, t);
        if ((sum + line2(icao2.w)) % 10 == target) return true;
    }
    return line2(kCardComposite.w) % 10 == target;
}

}  // namespace

int32_t MRD_IDCRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDCARD &c = info->card;
    c.state.valid = IsCountry(c.state.cell);
    c.number.valid = CheckPasses(c.number, kMRDAlnumValue, kW9);
    c.optional1.valid = AllSingle(c.optional1.cell, 15);
    c.birth.valid = CheckPasses(c.birth, kMRDDigitValue, kW6);
    c.sexValid = c.sex.single == 1 && (c.sex.best == '<' || c.sex.best == 'F' || c.sex.best == 'M');
    c.expiry.valid = CheckPasses(c.expiry, kMRDDigitValue, kW6);
    c.nationality.valid = IsCountry(c.nationality.cell);
    c.optional2.valid = AllSingle(c.optional2.cell, 11);
    // Must follow the number, birth, expiry and both optional fields, whose flags it reads.
    c.compositePassed = CardCompositePasses(c);
    c.nameValid = NamesValid(c.namePart, c.namePartCount);
    c.accepted = c.state.valid && c.number.valid && c.compositePassed && c.nationality.valid && c.sexValid && c.nameValid;
    return 0;
}

int32_t MRD_IDCRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    (void)gray, (void)width, (void)height;
    if (info == nullptr) return 0;
    MRDCARD &c = info->card;
    int32_t rc = SearchField(c.state, Search::kCountry, false);
    // Unlike the passport and visa, the card searches its number even when the check digit is
    // uncertain; the check cell is still handed to the search.
    if (rc == 0) rc = SearchField(c.number, Search::kCheck9, false);
    if (rc == 0) rc = ExpandField(c.optional1, 15);
    if (rc == 0) rc = SearchField(c.birth, Search::kCheck6, true);
    if (rc == 0) rc = SearchField(c.expiry, Search::kCheck6, true);
    if (rc == 0) rc = SearchField(c.nationality, Search::kCountry, false);
    if (rc == 0) rc = ExpandField(c.optional2, 11);
    if (rc != 0) {
        MRDLOG("Error! Allocate memory fail.\n");
        FreeList(c.state), FreeList(c.number), FreeList(c.optional1), FreeList(c.birth), FreeList(c.expiry),
            FreeList(c.nationality), FreeList(c.optional2);
        MRDLOG("MRD IDCRSF action fail.\n");
        return rc;
    }
    MRDCardCompositeSearch(info, kCardComposite.w);
    if (Settled(c.state) && Settled(c.number) && Settled(c.optional1) && Settled(c.birth) && Settled(c.expiry) &&
        Settled(c.nationality) && Settled(c.optional2) && c.sexValid && c.combinationCount > 0 && c.nameValid)
        c.accepted = 1;
    MRDLOG("MRD IDCRSF action success.\n");
    return 0;
}
