// Field readers and the field transform on cells filled from zone text:
// check digits, name parts, candidate searches, the ID-card composite and
// the values written into the result record.
#include <cstring>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/MRDLib.h"
#include "support/support.h"
#include "tools/mrdtrain/MrzRender.h"

namespace {

// The search for the character skips entry 0, but the class is still counted from the start of the
// alphabet, so class 0 stays reserved for an unread cell. Such a cell keeps one candidate, with
// score 0 and the single flag off. The character must occur in the alphabet.
MRDCHARINFO Cell(char ch, const char *alpha) {
    MRDCHARINFO c{};
    const int32_t cls = ch == '?' ? 0 : static_cast<int32_t>(strchr(alpha + 1, ch) - alpha);
    c.best = ch, c.bestClass = cls, c.bestScore = cls ? 1.0 : 0.0, c.single = cls ? 1 : 0;
    c.candChar[0] = ch, c.candClass[0] = cls, c.candScore[0] = c.bestScore, c.candVotes[0] = 5, c.candCount = 1;
    return c;
}

// A cell the networks read as `first` with `second` as a further candidate.
MRDCHARINFO Two(char first, char second, const char *alpha) {
    // The votes are 5 to 1, which gives scores of 5/6 and 1/6. The best reading remains `first`,
    // and clearing the single flag marks the cell as doubtful, so the searches have something to
    // expand.
    MRDCHARINFO c = Cell(first, alpha);
    const MRDCHARINFO o = Cell(second, alpha);
    c.candChar[1] = second, c.candClass[1] = o.bestClass, c.candVotes[1] = 1;
    c.candScore[0] = 5.0 / 6, c.candScore[1] = 1.0 / 6, c.bestScore = 5.0 / 6;
    c.candCount = 2, c.single = 0;
    return c;
}

template <int32_t N>
void Fill(MRDFIELD<N> &f, const std::string &s, const char *alpha, const char *checkAlpha = kMRDDigits) {
    // The first N characters fill the cells, and one more, if present, becomes the check digit.
    // Ten characters for a nine-cell number thus set the check cell, while three for a country
    // code leave it untouched. A shorter string leaves the remaining cells as they were.
    for (int32_t k = 0; k < N && k < static_cast<int32_t>(s.size()); ++k) f.cell[k] = Cell(s[static_cast<size_t>(k)], alpha);
    if (static_cast<int32_t>(s.size()) > N) f.check = Cell(s[static_cast<size_t>(N)], checkAlpha);
}

void FillPassport(MRDINFO &info, const mrzrender::Doc &d) {
    // Initialisation comes first, as everything written afterwards would otherwise be lost.
    MRDInfoInitialize(&info);
    info.form = MRD_FORM_PASSPORT;
    MRDPASSPORT &p = info.passport;
    const std::string &a = d.lines[0], &b = d.lines[1];
    p.docCode = Cell(a[0], kMRDLetters), p.docType = Cell(a[1], kMRDLetters);
    Fill(p.state, a.substr(2, 3), kMRDLetters);
    for (int k = 0; k < 39; ++k) p.name[k] = Cell(a[static_cast<size_t>(5 + k)], kMRDLetters);
    // The parts are derived from the name cells, so the cells have to be filled before this call.
    MRDNameParts(p.name, 39, p.namePart, &p.namePartCount);
    Fill(p.number, b.substr(0, 10), kMRDAlnum);
    Fill(p.nationality, b.substr(10, 3), kMRDLetters);
    Fill(p.birth, b.substr(13, 7), kMRDDigits);
    p.sex = Cell(b[20], kMRDLetters);
    Fill(p.expiry, b.substr(21, 7), kMRDDigits);
    Fill(p.personal, b.substr(28, 15), kMRDAlnum);
    p.composite = Cell(b[43], kMRDDigits);
}

void FillCard(MRDINFO &info, const mrzrender::Doc &d) {
    MRDInfoInitialize(&info);
    info.form = MRD_FORM_CARD;
    MRDCARD &c = info.card;
    const std::string &a = d.lines[0], &b = d.lines[1];
    c.docCode = Cell(a[0], kMRDLetters), c.docType = Cell(a[1], kMRDLetters);
    Fill(c.state, a.substr(2, 3), kMRDLetters);
    Fill(c.number, a.substr(5, 10), kMRDAlnum);
    Fill(c.optional1, a.substr(15, 15), kMRDAlnum);
    Fill(c.birth, b.substr(0, 7), kMRDDigits);
    c.sex = Cell(b[7], kMRDLetters);
    Fill(c.expiry, b.substr(8, 7), kMRDDigits);
    Fill(c.nationality, b.substr(15, 3), kMRDLetters);
    Fill(c.optional2, b.substr(18, 11), kMRDAlnum);
    c.composite = Cell(b[29], kMRDDigits);
    for (int k = 0; k < 30; ++k) c.name[k] = Cell(d.lines[2][static_cast<size_t>(k)], kMRDLetters);
    MRDNameParts(c.name, 30, c.namePart, &c.namePartCount);
}

// Collects the written values by field id, keeping their order within an id, so tests can compare
// whole lists of readings.
std::map<uint32_t, std::vector<std::string>> Values(const MRDRESULT &r) {
    std::map<uint32_t, std::vector<std::string>> out;
    const auto *f = r.pFields;
    uint32_t total = 0;
    // The field array is flat and its length has to be summed. Slots 1 to 10 count fields
    // directly, but slot 0 counts names, and each name contributes one field per variant.
    for (int s = 1; s < 11; ++s) total += r.Slot[s].Count;
    const auto *n = static_cast<const MRDRESULTNAME *>(r.Slot[0].pFirst);
    for (uint32_t k = 0; k < r.Slot[0].Count; ++k) total += n[k].VariantCount;
    for (uint32_t k = 0; k < total; ++k) out[f[k].FieldId].emplace_back(f[k].pText, f[k].Length);
    return out;
}

// Ties the result record to the scope, so it is freed even when an ASSERT leaves the test early.
// It must not be copied, as both copies would free the same memory.
struct Result {
    MRDRESULT r;
    Result() { MRDDataInitialize(&r); }
    ~Result() { MRDFreeMemory(&r); }
};

TEST(MrzFields, PassportReadWithOneCandidateEverywhere) {
    mrzrender::Generator gen(5);
    const mrzrender::Doc d = gen.Passport();
    MRDINFO info;
    FillPassport(info, d);
    // No image is passed: the reader works on the cells filled above and sets the valid and
    // accepted flags.
    MRD_PRF(nullptr, 0, 0, &info);
    const MRDPASSPORT &p = info.passport;
    EXPECT_TRUE(p.state.valid && p.number.valid && p.nationality.valid && p.birth.valid && p.expiry.valid &&
                p.personal.valid && p.sexValid && p.nameValid && p.compositePassed && p.accepted);
    // The search step follows the reader and depends on its flags. As every field is already
    // valid, no candidate list is built, and the one combination has -1 for each field.
    MRD_PRSF(nullptr, 0, 0, &info);
    EXPECT_EQ(p.number.candidates, nullptr);
    ASSERT_EQ(p.combinationCount, 1);
    for (int32_t v : p.combination[0].index) EXPECT_EQ(v, -1);
    Result res;
    ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
    const auto v = Values(res.r);
    const std::string &b = d.lines[1];
    const std::map<uint32_t, std::string> want = {{101, d.lines[0].substr(2, 3)}, {103, b.substr(0, 9)}, {104, b.substr(10, 3)},
                                                  {105, b.substr(13, 6)}, {106, b.substr(20, 1)}, {107, b.substr(21, 6)},
                                                  {108, b.substr(28, 14)}, {109, b}};
    for (const auto &[id, s] : want) EXPECT_EQ(v.at(id), std::vector<std::string>{s}) << id;
    EXPECT_EQ(static_cast<uint32_t>(res.r.FormCode), 6001u);
    // The text buffer ends with the zero of the last value.
    size_t bytes = 0;
    // Each value takes its length plus one terminating zero, so the sum gives the used size of the
    // buffer.
    for (const auto &[id, list] : v)
        for (const auto &s : list) bytes += s.size() + 1;
    EXPECT_EQ(res.r.pTextBuffer[bytes - 1], 0);
    MRDInfoTerminal(&info);
}

TEST(MrzFields, AmbiguousDocumentNumberFoundByItsCheckDigit) {
    mrzrender::Generator gen(9);
    mrzrender::Doc d = gen.Passport();
    // Make position 2 of the number a zero and fix the check digits.
    std::string b = d.lines[1];
    b[2] = '0';
    // The number's own digit must be renewed first, because the composite covers it. The composite
    // then runs over positions 0-9, 13-19 and 21-42, 39 characters in all.
    b[9] = mrzrender::Check(b.substr(0, 9));
    b[43] = mrzrender::Check(b.substr(0, 10) + b.substr(13, 7) + b.substr(21, 22));
    d.lines[1] = b;
    MRDINFO info;
    FillPassport(info, d);
    // O counts 24 and has weight 1 in this position, so it moves the check sum by 4 modulo 10 and
    // cannot pass in place of 0.
    info.passport.number.cell[2] = Two('O', '0', kMRDAlnum);   // read as O, 0 appended
    MRD_PRF(nullptr, 0, 0, &info);
    // The reader tests the best reading alone and so rejects the number; the other candidate is
    // tried in the search step.
    EXPECT_FALSE(info.passport.number.valid);
    EXPECT_FALSE(info.passport.accepted);
    MRD_PRSF(nullptr, 0, 0, &info);
    const MRDFIELD<9> &n = info.passport.number;
    // One reading survives its check digit and also meets the composite, which is enough to turn
    // the rejected passport into an accepted one.
    ASSERT_EQ(n.candCount, 1);
    EXPECT_TRUE(n.unique);
    EXPECT_EQ(n.candidates[2].ch, '0');
    EXPECT_EQ(n.table[0].composite, 1);
    EXPECT_TRUE(info.passport.accepted);
    Result res;
    ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
    EXPECT_EQ(Values(res.r).at(109), std::vector<std::string>{b});
    MRDInfoTerminal(&info);
}

// Fillers count as 0, so the sum is 0 and the check digit may be 0 or a filler. The composite is
// not recomputed for the changed line, so only the personal number's flag is tested.
TEST(MrzFields, PersonalNumberOfFillers) {
    struct Case {
        char check;
        bool valid;
    } cases[] = {{'<', true}, {'0', true}, {'3', false}};
    mrzrender::Generator gen(3);
    for (const auto &c : cases) {
        mrzrender::Doc d = gen.Passport();
        d.lines[1].replace(28, 15, std::string(14, '<') + c.check);
        MRDINFO info;
        FillPassport(info, d);
        MRD_PRF(nullptr, 0, 0, &info);
        EXPECT_EQ(info.passport.personal.valid != 0, c.valid) << c.check;
    }
}

// One filler ends a part just as two do, so the parts do not tell surname from given names. An
// unread cell inside a part counts towards its length, which makes A?B three long. The 39-letter
// name leaves no filler at all, so its part must be closed by the end of the field.
TEST(MrzFields, NameParts) {
    struct Case {
        std::string name;
        std::vector<int32_t> lengths;
    } cases[] = {
        {"SMITH<<JOHN<PAUL", {5, 4, 4}},
        {"", {}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM", {39}},   // runs to the end
        {"A?B<<C", {3, 1}},                                 // "?" neither opens nor closes
    };
    for (const auto &c : cases) {
        MRDCHARINFO cells[39];
        const std::string s = mrzrender::Pad(c.name, 39);
        for (int k = 0; k < 39; ++k) cells[k] = Cell(s[static_cast<size_t>(k)], kMRDLetters);
        MRDNAMEPART parts[39];
        int32_t n = -1;
        MRDNameParts(cells, 39, parts, &n);
        std::vector<int32_t> got;
        for (int32_t k = 0; k < n; ++k) got.push_back(parts[k].length);
        EXPECT_EQ(got, c.lengths) << c.name;
    }
}

TEST(MrzFields, CardCompositeByEitherRule) {
    mrzrender::Generator gen(12);
    const mrzrender::Doc base = gen.Card();
    const std::string &b = base.lines[1];
    const char icao = b[29];
    const char lineTwo = mrzrender::Check(b.substr(0, 7) + b.substr(8, 7) + b.substr(18, 11));
    // Two digits at most have to be avoided, so the loop ends at 2 or earlier.
    char other = '0';
    while (other == icao || other == lineTwo) ++other;
    struct Case {
        const char *name;
        char digit;
        bool passed;
    } cases[] = {{"whole-card rule", icao, true}, {"line-2 rule", lineTwo, true}, {"neither", other, false}};
    for (const auto &c : cases) {
        mrzrender::Doc d = base;
        d.lines[1][29] = c.digit;
        MRDINFO info;
        FillCard(info, d);
        MRD_IDCRF(nullptr, 0, 0, &info);
        EXPECT_EQ(info.card.compositePassed != 0, c.passed) << c.name;
        EXPECT_EQ(info.card.accepted != 0, c.passed) << c.name;
        MRD_IDCRSF(nullptr, 0, 0, &info);
        // A failed composite leaves no combination, and the result then has no line-2 value under
        // 309 either.
        EXPECT_EQ(info.card.combinationCount, c.passed ? 1 : 0) << c.name;
        Result res;
        ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
        const auto v = Values(res.r);
        EXPECT_EQ(v.count(309), c.passed ? 1u : 0u) << c.name;
        if (c.passed) EXPECT_EQ(v.at(309), std::vector<std::string>{d.lines[1]}) << c.name;
        MRDInfoTerminal(&info);
    }
}

TEST(MrzFields, CardLineOneDataChosenByTheWholeCardRule) {
    // Line-1 optional data with an O / 0 doubt: both readings are listed,
    // and only the one the composite digit confirms is marked.
    mrzrender::Generator gen(4);
    mrzrender::Doc d = gen.Card();
    // The first line is a copy that has to be written back, while b refers to the document, so the
    // new digit lands there directly.
    std::string a = d.lines[0], &b = d.lines[1];
    a.replace(15, 15, "AB0CD<<<<<<<<<<");
    d.lines[0] = a;
    b[29] = mrzrender::Check(a.substr(5, 25) + b.substr(0, 7) + b.substr(8, 7) + b.substr(18, 11));
    MRDINFO info;
    FillCard(info, d);
    // The doubtful cell is the 13th covered character and has weight 7. O adds 24 * 7 = 168 where
    // 0 adds nothing, so the last digit would be off by 8 and just the second reading passes.
    info.card.optional1.cell[2] = Two('O', '0', kMRDAlnum);
    MRD_IDCRF(nullptr, 0, 0, &info);
    MRD_IDCRSF(nullptr, 0, 0, &info);
    const MRDFIELD<15> &o = info.card.optional1;
    ASSERT_EQ(o.candCount, 2);
    EXPECT_EQ(o.candidates[2].ch, 'O');
    // Readings are stored in rows of 15 cells, so this is cell 2 of the second reading.
    EXPECT_EQ(o.candidates[15 + 2].ch, '0');
    EXPECT_EQ(o.table[0].composite, 0);
    EXPECT_EQ(o.table[1].composite, 1);
    ASSERT_GE(info.card.combinationCount, 1);
    // Entry 5 of a combination belongs to the line-1 optional data, and 1 selects its second
    // reading.
    EXPECT_EQ(info.card.combination[0].index[5], 1);
    MRDInfoTerminal(&info);
}

TEST(MrzFields, CardLineTwoValuesListedOnceUnderTheWholeCardRule) {
    // Doubts between characters whose values differ by 10 ('0' and 'A')
    // change no composite sum: every reading passes the whole-card rule.
    // Three doubts in the line-1 optional data give eight readings that the
    // line-2 value does not show; one doubt in the line-2 optional data gives
    // two line-2 values. Each distinct value is listed once.
    mrzrender::Generator gen(4);
    mrzrender::Doc d = gen.Card();
    std::string a = d.lines[0], &b = d.lines[1];
    a.replace(15, 15, "0B0C0<<<<<<<<<<");
    b.replace(18, 11, "X0<<<<<<<<<");
    d.lines[0] = a;
    b[29] = mrzrender::Check(a.substr(5, 25) + b.substr(0, 7) + b.substr(8, 7) + b.substr(18, 11));
    MRDINFO info;
    FillCard(info, d);
    // Cells 0, 2 and 4 hold the zeros of 0B0C0. Reading A for 0 adds 10 times the weight, which
    // leaves the sum's last digit as it was.
    for (int k : {0, 2, 4}) info.card.optional1.cell[k] = Two('0', 'A', kMRDAlnum);
    info.card.optional2.cell[1] = Two('0', 'A', kMRDAlnum);
    MRD_IDCRF(nullptr, 0, 0, &info);
    MRD_IDCRSF(nullptr, 0, 0, &info);
    ASSERT_EQ(info.card.optional1.candCount, 8);
    ASSERT_EQ(info.card.optional2.candCount, 2);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(info.card.optional1.table[i].composite, 1) << i;
    EXPECT_EQ(info.card.combinationCount, 2);
    Result res;
    ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
    std::string other = b;
    // Cell 1 of the optional data is position 18 + 1 = 19 of the line.
    other[19] = 'A';
    EXPECT_EQ(Values(res.r).at(309), (std::vector<std::string>{b, other}));
    MRDInfoTerminal(&info);
}

// This optional data has no check digit and the visa has no composite to settle a doubt. Two
// doubtful cells therefore give 2 * 2 = 4 readings, all of which are kept, and the visa stays
// unaccepted.
TEST(MrzFields, VisaOptionalDataListsEveryReading) {
    mrzrender::Generator gen(8);
    const mrzrender::Doc d = gen.Visa(false);
    MRDINFO info;
    MRDInfoInitialize(&info);
    info.form = MRD_FORM_VISA_B;
    // These lengths are set by hand because no zone is detected here. They fit the line: the name
    // takes 36 - 5 = 31 characters and the optional data 36 - 28 = 8.
    info.visaLineLength = 36, info.visaNameLength = 31, info.visaOptionalLength = 8;
    MRDVISA &v = info.visa;
    const std::string &a = d.lines[0], &b = d.lines[1];
    Fill(v.state, a.substr(2, 3), kMRDLetters);
    for (int k = 0; k < 31; ++k) v.name[k] = Cell(a[static_cast<size_t>(5 + k)], kMRDLetters);
    MRDNameParts(v.name, 31, v.namePart, &v.namePartCount);
    Fill(v.number, b.substr(0, 10), kMRDAlnum);
    Fill(v.nationality, b.substr(10, 3), kMRDLetters);
    Fill(v.birth, b.substr(13, 7), kMRDDigits);
    v.sex = Cell(b[20], kMRDLetters);
    Fill(v.expiry, b.substr(21, 7), kMRDDigits);
    Fill(v.optional, b.substr(28, 8), kMRDAlnum);
    v.optional.cell[1] = Two('O', '0', kMRDAlnum);
    v.optional.cell[4] = Two('O', '0', kMRDAlnum);
    MRD_VRF(nullptr, 0, 0, &info);
    EXPECT_FALSE(v.optional.valid);
    MRD_VRSF(nullptr, 0, 0, &info);
    ASSERT_EQ(v.optional.candCount, 4);
    EXPECT_FALSE(v.optional.unique);
    EXPECT_FALSE(v.accepted);
    // The first doubtful cell changes fastest: reading i takes its zero in cell 1 when i is odd,
    // and in cell 4 from i = 2 on. Rows are 8 cells long, the optional length set above.
    const char want[4][2] = {{'O', 'O'}, {'0', 'O'}, {'O', '0'}, {'0', '0'}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.optional.candidates[i * 8 + 1].ch, want[i][0]) << i;
        EXPECT_EQ(v.optional.candidates[i * 8 + 4].ch, want[i][1]) << i;
    }
    Result res;
    ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
    const auto vals = Values(res.r);
    ASSERT_EQ(vals.at(208).size(), 4u);
    EXPECT_EQ(vals.at(208)[0].size(), 8u);
    MRDInfoTerminal(&info);
}

// The transform expands names by itself, with no reader or search run before it. Two candidates
// for the second letter and three for the fourth give 6 variants, the earlier cell changing
// fastest.
TEST(MrzFields, NameVariantsAndAnEmptyDetection) {
    MRDINFO info;
    MRDInfoInitialize(&info);
    info.form = MRD_FORM_PASSPORT;
    MRDPASSPORT &p = info.passport;
    p.name[0] = Cell('A', kMRDLetters);
    p.name[1] = Two('B', 'E', kMRDLetters);
    p.name[2] = Cell('C', kMRDLetters);
    p.name[3] = Two('D', 'O', kMRDLetters);
    // Two() sets two candidates, so the third is added by hand with its class, 17 for Q when A is
    // 1.
    p.name[3].candChar[2] = 'Q', p.name[3].candClass[2] = 17, p.name[3].candCount = 3;
    // A single part of four cells starting at the first name cell.
    p.namePart[0] = MRDNAMEPART{4, p.name, 0};
    p.namePartCount = 1;
    Result res;
    ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
    const auto v = Values(res.r);
    EXPECT_EQ(v.at(102), (std::vector<std::string>{"ABCD", "AECD", "ABCO", "AECO", "ABCQ", "AECQ"}));
    // The slot counts one name, however many variants it has; their number is kept in the name's
    // own entry.
    EXPECT_EQ(static_cast<uint32_t>(res.r.Slot[0].Count), 1u);
    EXPECT_EQ(static_cast<uint32_t>(res.r.pNames[0].VariantCount), 6u);
    // Nothing readable at all: form code, empty slots, two empty blocks.
    MRDINFO none;
    MRDInfoInitialize(&none);
    none.form = MRD_FORM_CARD;
    Result empty;
    ASSERT_EQ(MRDInfoTransform(none, &empty.r), 0);
    EXPECT_EQ(static_cast<uint32_t>(empty.r.FormCode), 6004u);
    for (int s = 0; s < 11; ++s) EXPECT_EQ(static_cast<uint32_t>(empty.r.Slot[s].Count), 0u);
    // The text buffer exists even when there is no text, while the name pointer stays null.
    EXPECT_NE(static_cast<const void *>(empty.r.pTextBuffer), nullptr);
    EXPECT_EQ(static_cast<const void *>(empty.r.pNames), nullptr);
}

}  // namespace

namespace {

TEST(MrzFacilities, StretchDrawAndTemplateText) {
    // A box of two gray levels is stretched to black and white.
    const int W = 40, H = 30;
    std::vector<uint8_t> g(W * H, 150);
    // The box covers columns 10 to 29 and rows 5 to 24, ends included. Six columns are at 90 and
    // fourteen at 150, so the darkest level must become 0 and the lightest 255.
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 30; ++x) g[static_cast<size_t>(y * W + x)] = (x < 16) ? 90 : 150;
    MRDINFO info;
    MRDInfoInitialize(&info);
    MRDCHARBOX box{};
    box.left = 10, box.right = 29, box.top = 5, box.bottom = 24, box.height = 20, box.centreX = 19.5;
    // The record only borrows this local box, so it has to stay in scope for the calls below.
    info.line[0].box[0] = &box;
    ASSERT_EQ(MRDStretchCharBoxes(g.data(), W, H, &info), 0);
    EXPECT_EQ(g[static_cast<size_t>(10 * W + 12)], 0);
    EXPECT_EQ(g[static_cast<size_t>(10 * W + 20)], 255);
    EXPECT_EQ(g[static_cast<size_t>(2 * W + 20)], 150);   // outside the box
    // A glyph is drawn inside its box only.
    std::vector<uint8_t> rgb(W * H * 3, 77);
    MRDDrawGlyph(rgb.data(), W, H, 1, 4, 5, 5, 15, 20, 'H');
    EXPECT_EQ(rgb[(5 * W + 5) * 3], 255);                  // left stroke
    EXPECT_EQ(rgb[(6 * W + 10) * 3], 0);                   // painted black
    EXPECT_EQ(rgb[(2 * W + 2) * 3], 77);
    EXPECT_EQ(MRDDrawResult(g.data(), W, H, &info), 0);
    // Template text: twelve sizes of statements appended to ./Template.txt.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The template text goes to the current directory, so the test works in a scratch directory
    // and returns afterwards.
    const std::string dir = qxtest::ScratchDir("mrz-template");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The statements are appended, so a file left from an earlier run would mix with the new text.
    remove("Template.txt");
    std::vector<uint8_t> glyph(20 * 20, 255);
    // A vertical stroke two pixels wide, from row 4 to row 15 on white.
    for (int y = 4; y < 16; ++y) glyph[static_cast<size_t>(y * 20 + 9)] = glyph[static_cast<size_t>(y * 20 + 10)] = 0;
    EXPECT_EQ(MRDBuildTemplateText(glyph.data(), 20, 20, 3), 0);
    FILE *f = fopen("Template.txt", "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    for (size_t k; (k = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, k);
    fclose(f);
    remove("Template.txt");
    ASSERT_EQ(chdir(cwd), 0);
    // The twelve sizes use the first indices 15 to 26, and the second index is the 3 passed to the
    // call. Finding both ends shows that the first and last sizes were written.
    EXPECT_NE(text.find("pTemplateDATA->pTemplateBuffer[15][3].CharRoundSize = "), std::string::npos);
    EXPECT_NE(text.find("pTemplateDATA->pTemplateBuffer[26][3].NoCharBoxSize = "), std::string::npos);
    EXPECT_NE(text.find("//------Point---"), std::string::npos);
    const size_t sep = text.find("//------Address");
    ASSERT_NE(sep, std::string::npos);
    // The distance to the line break is the length of the separator line, counted without the
    // break itself.
    EXPECT_EQ(text.find('\n', sep) - sep, 153u);
}

}  // namespace

namespace {

// A country code is valid when it is in the table, and a filler is accepted as sex although X is
// not. UTO with a valid sex still gives no line-2 value, because the nationality in that line
// cannot be confirmed.
TEST(MrzFields, CountryCodesAndSex) {
    struct Case {
        const char *state;
        char sex;
        bool stateValid, sexValid;
        size_t values101, values109;
    } cases[] = {
        {"GBR", 'M', true, true, 1, 1},
        {"D<<", 'F', true, true, 1, 1},   // Germany's ICAO code
        {"UTO", '<', false, true, 0, 0},  // the ICAO example state is no table code
        {"GBP", 'X', false, false, 0, 0},
    };
    mrzrender::Generator gen(21);
    for (const auto &c : cases) {
        mrzrender::Doc d = gen.Passport();
        d.lines[0].replace(2, 3, c.state);
        d.lines[1].replace(10, 3, c.state);   // nationality: no check digit covers it
        // The composite skips the sex as well, so the generated check digits still hold after this
        // change.
        d.lines[1][20] = c.sex;
        MRDINFO info;
        FillPassport(info, d);
        MRD_PRF(nullptr, 0, 0, &info);
        MRD_PRSF(nullptr, 0, 0, &info);
        EXPECT_EQ(info.passport.state.valid != 0, c.stateValid) << c.state;
        EXPECT_EQ(info.passport.sexValid != 0, c.sexValid) << c.sex;
        Result res;
        ASSERT_EQ(MRDInfoTransform(info, &res.r), 0);
        // The map is not const because indexing creates an empty list for a missing id, which then
        // counts as 0 values; at() would throw instead.
        auto v = Values(res.r);
        EXPECT_EQ(v[101].size(), c.values101) << c.state;
        // Both country fields carry the same code, so one expected count serves for the state and
        // the nationality.
        EXPECT_EQ(v[104].size(), c.values101) << c.state;
        EXPECT_EQ(v[109].size(), c.values109) << c.state;
        MRDInfoTerminal(&info);
    }
}

}  // namespace
