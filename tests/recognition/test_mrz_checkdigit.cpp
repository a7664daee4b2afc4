// Check digits and country codes of the machine-readable zone: the worked
// searches over candidate cells, the country table against iso-codes, and
// the expansion orders.
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/MRDLib.h"

namespace {

// A character's index in its alphabet is its class number, with 0 for "not read". The filler
// closes each alphabet and so has a different class in each: 37, 11 and 27. A cell must therefore
// be built with the alphabet of the field it belongs to.
const char kAlnum[] = "?0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<";
const char kDigits[] = "?0123456789<";
const char kLetters[] = "?ABCDEFGHIJKLMNOPQRSTUVWXYZ<";

// One cell whose candidates are the characters of `cands`, classes in the
// given alphabet.
MRDCHARINFO Cell(const std::string &cands, const char *alphabet) {
    MRDCHARINFO c{};
    for (size_t i = 0; i < cands.size(); ++i) {
        c.candChar[i] = cands[i];
        // Each candidate must occur in the alphabet, as strchr returns null otherwise and the
        // difference would mean nothing.
        c.candClass[i] = static_cast<int32_t>(strchr(alphabet, cands[i]) - alphabet);
        c.candScore[i] = 1.0;
    }
    c.candCount = static_cast<int32_t>(cands.size());
    // The first candidate is the best reading. An empty list gives an unread cell of class 0 with
    // no candidates, whereas "?" gives one candidate of class 0.
    c.best = cands.empty() ? '?' : cands[0];
    c.bestClass = cands.empty() ? 0 : c.candClass[0];
    return c;
}

std::vector<MRDCHARINFO> Cells(const std::vector<std::string> &cands, const char *alphabet) {
    std::vector<MRDCHARINFO> v;
    for (const auto &s : cands) v.push_back(Cell(s, alphabet));
    return v;
}

// The searches write their results into one flat array, n characters per row with no separator.
// Only the first `count` rows are read, since the array is sized for every combination and the
// rest may be unused.
std::vector<std::string> Rows(const std::vector<MRDCANDCHAR> &out, int32_t count, size_t n) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < count; ++r) {
        std::string s;
        for (size_t p = 0; p < n; ++p) s += out[static_cast<size_t>(r) * n + p].ch;
        rows.push_back(s);
    }
    return rows;
}

// The table is one string of three-letter codes without separators, closed by a single "?", hence
// the length 3 * count + 1. Entries 0 to 248 are the ISO codes from ABW to ZWE, and the extra
// codes follow, with D<< last.
TEST(MrzCountry, TableIsIsoThenExtrasOnce) {
    const std::string table(kMRDCountryCodes);
    ASSERT_EQ(table.size(), static_cast<size_t>(3 * kMRDCountryCodeCount + 1));
    EXPECT_EQ(table.back(), '?');
    std::vector<std::string> codes;
    for (int32_t i = 0; i < kMRDCountryCodeCount; ++i) codes.push_back(table.substr(3 * static_cast<size_t>(i), 3));
    // A set drops repeats, so equal sizes mean that no code is listed twice.
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
    EXPECT_EQ(codes.front(), "ABW");
    EXPECT_EQ(codes[248], "ZWE");
    EXPECT_EQ(codes.back(), "D<<");
    // Every alpha-3 code of the installed iso-codes list is in the table.
    std::ifstream f("/usr/share/iso-codes/json/iso_3166-1.json");
    // The comparison needs the iso-codes data installed on the machine; without it the test fails
    // rather than being skipped.
    ASSERT_TRUE(f.good());
    const std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t iso = 0;
    for (size_t at = json.find("\"alpha_3\""); at != std::string::npos; at = json.find("\"alpha_3\"", at + 1)) {
        // From the key, the search goes to the colon and then to the opening quote of the value,
        // so the code is the three characters after q.
        const size_t q = json.find('"', json.find(':', at) + 1);
        // The search stops after 249 entries, so an ISO code placed among the extras would not
        // pass.
        EXPECT_NE(std::find(codes.begin(), codes.begin() + 249, json.substr(q + 1, 3)), codes.begin() + 249);
        ++iso;
    }
    EXPECT_EQ(iso, 249u);
}

// Matches come out in table order, whatever the order of the candidates. With FG, R, AC the four
// spellings are FRA, FRC, GRA and GRC, of which FRA and GRC are entries. A filler is an ordinary
// character here: it makes D<< match and DE< fail.
TEST(MrzCountry, MatchesSpelledCodes) {
    struct Case {
        const char *name;
        std::vector<std::string> cands;
        std::vector<std::string> want;
    } cases[] = {
        {"one reading", {"G", "B", "R"}, {"GBR"}},
        {"GBP is no entry", {"G", "B", "RP"}, {"GBR"}},
        {"filler candidate ignored", {"D", "E", "U<"}, {"DEU"}},
        {"JEY listed once", {"J", "E", "Y"}, {"JEY"}},
        {"German code with fillers", {"D", "<", "<"}, {"D<<"}},
        {"table order first", {"FG", "R", "AC"}, {"FRA", "GRC"}},
        {"no reading", {"?", "?", "?"}, {}},
    };
    for (const auto &c : cases) {
        auto cells = Cells(c.cands, kLetters);
        // The buffer has room for every combination, the upper limit of what can match: for FG, R,
        // AC that is 2 * 1 * 2 = 4 rows of 3.
        std::vector<MRDCANDCHAR> out(3 * MRDCombinationCount(cells.data(), 3));
        int32_t n = -1;
        MRDMatchCountryCodes(cells.data(), out.data(), &n);
        EXPECT_EQ(Rows(out, n, 3), c.want) << c.name;
    }
}

// A combination passes when the sum of value times weight, modulo 10, equals the check digit.
// Letters count from A = 10 and fillers as 0. L898902C< sums to 313 and passes with 3; a final 3
// of weight 1 makes it 316 and passes with 6. In the ordering case, cell 0 has weight 7 and cell 2
// weight 1, so 1 needs 3 (7 + 3 = 10) and 2 needs 6 (14 + 6 = 20).
TEST(MrzCheckDigit, SearchesKeepPassingCombinations) {
    const int32_t w9[9] = {7, 3, 1, 7, 3, 1, 7, 3, 1};
    const int32_t w6[6] = {7, 3, 1, 7, 3, 1};
    const int32_t w14[14] = {7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3};
    struct Case {
        const char *name;
        std::vector<std::string> cands;
        const char *check;
        std::vector<std::string> want;
    } cases[] = {
        // The date 520727 sums to 103.
        {"date passes", {"5", "2", "0", "7", "2", "7"}, "3", {"520727"}},
        {"date fails", {"5", "2", "0", "7", "2", "7"}, "4", {}},
        {"fillers pass with 0", {"<", "<", "<", "<", "<", "<"}, "0", {"<<<<<<"}},
        {"fillers pass with <", {"<", "<", "<", "<", "<", "<"}, "<", {"<<<<<<"}},
        // Document number of the ICAO example, check digit 6.
        {"number passes", {"L", "8", "9", "8", "9", "0", "2", "C", "<"}, "3", {"L898902C<"}},
        {"number fails", {"L", "8", "9", "8", "9", "0", "2", "C", "<"}, "4", {}},
        {"one of two candidates", {"L", "8", "9", "8", "9", "0", "2", "C", "<3"}, "6", {"L898902C3"}},
        {"cell 0 outermost",
         {"01234", "0", "0123456789", "0", "0", "0", "0", "0", "0"},
         "0",
         {"000000000", "103000000", "206000000", "309000000", "402000000"}},
        {"personal number", {"Z", "E", "1", "8", "4", "2", "2", "6", "B", "<", "<", "<", "<", "<"}, "1",
         {"ZE184226B<<<<<"}},
    };
    for (const auto &c : cases) {
        // Six-cell fields are dates and use the digit alphabet; the longer fields use the
        // alphanumeric one. The check cell uses the digit alphabet in either case.
        auto cells = Cells(c.cands, c.cands.size() == 6 ? kDigits : kAlnum);
        const MRDCHARINFO check = Cell(c.check, kDigits);
        std::vector<MRDCANDCHAR> out(c.cands.size() * MRDCombinationCount(cells.data(), static_cast<int32_t>(c.cands.size())));
        int32_t n = -1;
        // The field length selects the search, as each one works on a fixed number of cells with a
        // weight table of that length.
        if (c.cands.size() == 6) MRDCheckDigitSearch6(cells.data(), &check, w6, out.data(), &n);
        if (c.cands.size() == 9) MRDCheckDigitSearch(cells.data(), &check, w9, out.data(), &n);
        if (c.cands.size() == 14) MRDCheckDigitSearch14(cells.data(), &check, w14, out.data(), &n);
        EXPECT_EQ(Rows(out, n, c.cands.size()), c.want) << c.name;
    }
}

TEST(MrzCheckDigit, OversizedSearchIsSkipped) {
    const int32_t w14[14] = {7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3};
    // 10^5 combinations: more than the search takes on.
    std::vector<std::string> cands(14, "0");
    for (int i = 0; i < 5; ++i) cands[static_cast<size_t>(i)] = "0123456789";
    auto cells = Cells(cands, kAlnum);
    const MRDCHARINFO check = Cell("0", kDigits);
    // One row of room is enough because the search must give up before writing. If it ran, many of
    // the combinations would pass and overrun this array.
    MRDCANDCHAR out[14];
    int32_t n = -1;
    MRDCheckDigitSearch14(cells.data(), &check, w14, out, &n);
    EXPECT_EQ(n, 0);
}

TEST(MrzCheckDigit, ExpansionsVaryCellZeroFastest) {
    auto cells = Cells({"AB", "XYZ"}, kLetters);
    std::vector<MRDCANDCHAR> out(12);
    // Six rows of two cells: row r takes candidate r % 2 of cell 0 and candidate r / 2 of cell 1.
    // This is the reverse of the check digit search, where cell 0 varies slowest.
    MRDExpandCombinations(cells.data(), out.data(), 6, 2);
    EXPECT_EQ(Rows(out, 6, 2), (std::vector<std::string>{"AX", "BX", "AY", "BY", "AZ", "BZ"}));

    char text[32] = {};
    MRDTEXTREF refs[8] = {};
    // Both counters are in-out and start above zero to show that the call appends. Six entries of
    // two characters move the count from 1 to 7 and the offset from 2 to 2 + 6 * 2 = 14.
    int32_t count = 1, offset = 2;
    MRDExpandCombinationText(6, refs, text, 2, cells.data(), &count, &offset);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(offset, 14);
    EXPECT_EQ(std::string(text + 2, 12), "AXBXAYBYAZBZ");
    EXPECT_EQ(refs[1].length, 2);
    // Entry 1 is the first one added, so entry 6 starts at 2 + 5 * 2 = 12. The texts lie back to
    // back with no terminator, and the length has to bound each one.
    EXPECT_EQ(refs[6].text, text + 12);
}

}  // namespace

namespace {

// Composite weights of passport line 2: one 7-3-1 cycle over the positions
// the composite covers (all but nationality and sex).
std::vector<int32_t> PassportCompositeWeights() {
    // Position 43 is the composite digit itself and keeps weight 0, as do the positions left out.
    std::vector<int32_t> w(44, 0);
    const int32_t cycle[3] = {7, 3, 1};
    // The cycle advances on covered positions alone. Skipping the sex at 20 shifts what follows:
    // position 21 is the 18th covered one (k = 17) and gets weight 1, where counting by position
    // would give 7.
    int32_t k = 0;
    for (int32_t p = 0; p < 43; ++p)
        if (!(p >= 10 && p <= 12) && p != 20) w[static_cast<size_t>(p)] = cycle[k++ % 3];
    return w;
}

template <int32_t N>
void SetField(MRDFIELD<N> &f, const std::string &text, const char *alphabet, char check) {
    // The text must hold at least N characters. A check of 0 means the field has no check digit,
    // as for the nationality. The field is marked valid by hand, so the composite search can be
    // tested without the field readers.
    for (int32_t k = 0; k < N; ++k) f.cell[k] = Cell(std::string(1, text[static_cast<size_t>(k)]), alphabet);
    if (check) f.check = Cell(std::string(1, check), kDigits);
    f.valid = 1;
}

// The record points into the two vectors held beside it, so they must live as long as it is used.
// A copy of this struct would still point into the original's vectors.
struct Passport {
    MRDINFO info{};
    std::vector<MRDCANDCHAR> numbers;
    std::vector<MRDCANDREF> refs;
    // Line 2 of the ICAO example passport.
    Passport() {
        MRDPASSPORT &p = info.passport;
        SetField(p.number, "L898902C3", kAlnum, '6');
        SetField(p.nationality, "UTO", kLetters, 0);
        SetField(p.birth, "740812", kDigits, '2');
        SetField(p.expiry, "120415", kDigits, '9');
        SetField(p.personal, "ZE184226B<<<<<", kAlnum, '1');
        p.composite = Cell("0", kDigits);
        // An arbitrary count that a successful search must replace and a refused one must leave
        // alone.
        p.combinationCount = 7;
    }
    // The document number offered as candidate readings instead.
    void NumberCandidates(const std::vector<std::string> &cands) {
        MRDFIELD<9> &f = info.passport.number;
        // Clearing the flag makes the search use the candidate list instead of the cells, which
        // still hold the original number.
        f.valid = 0;
        numbers.clear();
        for (const auto &c : cands)
            for (char ch : c) numbers.push_back({ch, static_cast<int32_t>(strchr(kAlnum, ch) - kAlnum), 1.0});
        refs.assign(cands.size(), MRDCANDREF{});
        // The pointers are taken after all characters have been added, because a growing vector
        // may move its storage. Reading i starts at character 9 * i.
        for (size_t i = 0; i < cands.size(); ++i) refs[i] = {0, 9, &numbers[9 * i]};
        f.candidates = numbers.data();
        f.candCount = static_cast<int32_t>(cands.size());
        f.table = refs.data();
    }
};

TEST(MrzComposite, PassportLineTwo) {
    const auto w = PassportCompositeWeights();
    {
        Passport pp;
        ASSERT_EQ(MRDPassportCompositeSearch(&pp.info, w.data()), 0);
        ASSERT_EQ(pp.info.passport.combinationCount, 1);
        // An index of -1 means the field was already valid and its own cells are used, not an
        // entry of a candidate list.
        for (int32_t i : pp.info.passport.combination[0].index) EXPECT_EQ(i, -1);
    }
    {
        // Two readings of the number: only the true one meets the composite.
        Passport pp;
        // The last character has weight 1, so reading 8 for 3 raises the sum by 5. The total then
        // ends in 5 instead of 0 and the first reading fails.
        pp.NumberCandidates({"L898902C8", "L898902C3"});
        ASSERT_EQ(MRDPassportCompositeSearch(&pp.info, w.data()), 0);
        ASSERT_EQ(pp.info.passport.combinationCount, 1);
        EXPECT_EQ(pp.info.passport.combination[0].index[0], 1);
        EXPECT_EQ(pp.refs[0].composite, 0);
        EXPECT_EQ(pp.refs[1].composite, 1);
    }
    {
        // A composite digit that no reading meets.
        Passport pp;
        // Finding nothing is not an error: the search returns 0 with an empty list.
        pp.info.passport.composite = Cell("5", kDigits);
        ASSERT_EQ(MRDPassportCompositeSearch(&pp.info, w.data()), 0);
        EXPECT_EQ(pp.info.passport.combinationCount, 0);
    }
    {
        // Nationality neither valid nor read: refused, count kept.
        Passport pp;
        pp.info.passport.nationality.valid = 0;
        EXPECT_EQ(MRDPassportCompositeSearch(&pp.info, w.data()), MRD_ERR_NOTFOUND);
        EXPECT_EQ(pp.info.passport.combinationCount, 7);
    }
    {
        // Sixty equal readings all pass: the list stops at 50.
        Passport pp;
        pp.NumberCandidates(std::vector<std::string>(60, "L898902C3"));
        ASSERT_EQ(MRDPassportCompositeSearch(&pp.info, w.data()), 0);
        EXPECT_EQ(pp.info.passport.combinationCount, MRD_MAX_COMBINATIONS);
    }
}

}  // namespace
