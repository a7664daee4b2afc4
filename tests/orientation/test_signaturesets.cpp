// Matching components against signature sets: votes for the turn of a
// character from a hand-made template, the reference-angle grid, skipped
// components, the scratch limit and the vote transfer between scripts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "toolkit/toolkit.h"

namespace {

// Clockwise outline of n points around (50, 50), starting straight above the
// centre, turned clockwise on the page by a quarter turns.
std::vector<QXPoint> Glyph(int n, int quarters = 0) {
    std::vector<QXPoint> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 30 + 6 * std::sin(3 * a) + 3 * std::cos(2 * a);
        int32_t dx = static_cast<int32_t>(std::lround(r * std::sin(a)));
        int32_t dy = static_cast<int32_t>(std::lround(-r * std::cos(a)));
        for (int q = 0; q < quarters; ++q) {
            const int32_t t = dx;
            dx = -dy;
            dy = t;
        }
        p[static_cast<size_t>(i)] = QXPoint{50 + dx, 50 + dy};
    }
    return p;
}

struct Fixture {
    AOSignatureTemplate templ{};
    AOTemplateSet sets[AO_SET_COUNT] = {};
    std::vector<std::vector<QXPoint>> outlines;
    std::vector<KTOutline> records;
    std::vector<KTContour> comps;

    explicit Fixture(int32_t set = 0) {
        const auto pts = Glyph(160);
        AOSignatureWork w;
        AOSignatureWorkInit(&w, 0x99);
        EXPECT_EQ(AOComputeSignature(pts.data(), 160, &w, &templ), 0);
        KTFreeScope(KT_SLOT_ORIENTATION, 0x99);
        for (int v : templ.anFourier) templ.dFourierNormSq += double(v) * v;
        templ.dProjLimit = 1e6;
        templ.nL1Limit = 5000;
        templ.nAspectMin = 0;
        templ.nAspectMax = INT32_MAX;
        templ.nLocalLimit = 10000000;
        templ.byUpward = 1;
        templ.nCharCode = 'A';
        strcpy(templ.szLabel, "handmade");
        sets[set].apTemplates[0] = &templ;
        sets[set].anCount[0] = 1;
    }
    void Add(std::vector<QXPoint> pts, uint32_t holes = 0) {
        outlines.push_back(std::move(pts));
        comps.clear();
        records.clear();
        records.reserve(outlines.size());
        for (auto &o : outlines) records.push_back(KTOutline{o.data(), static_cast<uint32_t>(o.size()), 0, 0, 0, 0});
        for (auto &r : records) {
            KTContour c{};
            c.outline = &r;
            c.holeCount = holes;
            comps.push_back(c);
        }
    }
    int32_t Match(double ref, int32_t *votes, int32_t thr) {
        return AOMatchSignatureSets(sets, comps.data(), static_cast<int32_t>(comps.size()), 10, 32, ref, votes, thr);
    }
};

int32_t Peak(const int32_t *votes) { return static_cast<int32_t>(std::max_element(votes, votes + 360) - votes); }

TEST(SignatureSets, TurnedCharacterVotesForItsTurn) {
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        Fixture f;
        f.Add(Glyph(160, q));
        int32_t votes[360] = {};
        EXPECT_EQ(f.Match(-1.0, votes, 10000000), 0);
        const int32_t p = Peak(votes);
        EXPECT_EQ(votes[p], 15);
        const int32_t off = std::abs(p - 90 * q);
        EXPECT_LE(std::min(off, 360 - off), 3) << p;
        // With a reference angle the vote lands on the quarter itself.
        int32_t snapped[360] = {};
        f.Match(0.0, snapped, 10000000);
        EXPECT_EQ(snapped[90 * q], 15);
    }
}

TEST(SignatureSets, SkippedComponentsAndThresholds) {
    struct Case {
        const char *what;
        int points;
        uint32_t holes;
        int32_t thr;
        int32_t votes;
    } cases[] = {
        {"matched", 160, 0, 10000000, 15},
        {"31 points", 31, 0, 10000000, 0},
        {"11 holes", 160, 11, 10000000, 0},
        {"other threshold: no effect", 160, 0, 61, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.Add(Glyph(c.points), c.holes);
        int32_t votes[360] = {};
        f.Match(-1.0, votes, c.thr);
        int32_t sum = 0;
        for (int32_t v : votes) sum += v;
        EXPECT_EQ(sum, c.votes);
        EXPECT_EQ(f.sets[0].nMatches, 0);
    }
    // A projection distance not below the template's limit is no match.
    Fixture g;
    g.templ.dProjLimit = 0;
    g.Add(Glyph(160));
    int32_t votes[360] = {};
    g.Match(-1.0, votes, 10000000);
    EXPECT_EQ(votes[Peak(votes)], 0);
}

TEST(SignatureSets, ScratchRecordsUpToItsLimit) {
    // One character met 25 times: only its first two matches are recorded.
    Fixture f;
    for (int i = 0; i < 25; ++i) f.Add(Glyph(160, 1));
    int32_t votes[360] = {};
    f.Match(-1.0, votes, 60);
    EXPECT_EQ(f.sets[0].nMatches, 2);
    EXPECT_EQ(f.sets[0].anMatchCode[1], 'A');
    EXPECT_EQ(votes[Peak(votes)], 0);   // recorded, not voted yet
    AOTransferSetVotes(f.sets, votes);
    EXPECT_EQ(votes[Peak(votes)], 30);
    // Hangul records are letters that recur in most syllables: all count.
    Fixture k(2);
    for (int i = 0; i < 25; ++i) k.Add(Glyph(160, 1));
    k.Match(-1.0, votes, 60);
    EXPECT_EQ(k.sets[2].nMatches, 20);
    // A scratch of other characters fills up to its 20 entries, and a full
    // set ends the call at once.
    Fixture g;
    for (int i = 0; i < 18; ++i) g.sets[0].anMatchCode[i] = 1000 + i, g.sets[0].anMatchAngle[i] = 90;
    g.sets[0].nMatches = 18;
    for (int i = 0; i < 5; ++i) g.Add(Glyph(160, 1));
    int32_t more[360] = {};
    g.Match(-1.0, more, 60);
    EXPECT_EQ(g.sets[0].nMatches, 20);
    EXPECT_STREQ(g.sets[0].aszMatchLabel[19], "handmade");
    g.Match(-1.0, more, 60);
    EXPECT_EQ(g.sets[0].nMatches, 20);
    AOTransferSetVotes(g.sets, more);
    EXPECT_EQ(more[90], 20 * 15);   // the two new matches vote at the turn too
}

TEST(SignatureSets, OneShapeReadAtTwoTurnsByTwoSetsCountsNowhere) {
    // The same template in sets 0 and 1, the second turned by a half: every
    // component matches both, at opposite turns, and neither match counts.
    Fixture f;
    AOSignatureTemplate turned = f.templ;
    turned.byUpward = 0;
    f.sets[1].apTemplates[0] = &turned;
    f.sets[1].anCount[0] = 1;
    for (int i = 0; i < 3; ++i) f.Add(Glyph(160, 1));
    int32_t votes[360] = {};
    f.Match(-1.0, votes, 10000000);
    EXPECT_EQ(votes[Peak(votes)], 0);
    f.Match(-1.0, votes, 60);
    EXPECT_EQ(f.sets[0].nMatches + f.sets[1].nMatches, 0);
    // Alone, each set matches.
    f.sets[1].anCount[0] = 0;
    f.Match(-1.0, votes, 10000000);
    EXPECT_EQ(votes[Peak(votes)], 45);
}

TEST(SignatureSets, TransferBetweenScripts) {
    AOTemplateSet sets[AO_SET_COUNT] = {};
    int32_t votes[360] = {};
    for (int i = 0; i < 3; ++i) sets[0].anMatchAngle[i] = 90;
    sets[0].nMatches = 3;
    sets[3].anMatchAngle[0] = 180;
    sets[3].nMatches = 1;
    AOTransferSetVotes(sets, votes);
    EXPECT_EQ(votes[90], 45);
    EXPECT_EQ(votes[180], 15);   // nothing confirmed: Latin votes freely
    // Twice without new matches changes nothing.
    AOTransferSetVotes(sets, votes);
    EXPECT_EQ(votes[90], 45);
    EXPECT_EQ(votes[180], 15);

    AOTemplateSet fresh[AO_SET_COUNT] = {};
    int32_t v2[360] = {};
    for (int i = 0; i < 5; ++i) fresh[0].anMatchAngle[i] = 90;
    fresh[0].nMatches = 5;
    fresh[3].anMatchAngle[0] = 180;
    fresh[3].anMatchAngle[1] = 90;
    fresh[3].nMatches = 2;
    AOTransferSetVotes(fresh, v2);
    EXPECT_EQ(v2[90], 90);    // 75 confirmed, then the Latin match
    EXPECT_EQ(v2[180], 0);    // dropped
    EXPECT_EQ(fresh[3].nVoted, 2);
    // Corrupt scratch counts are not read past the 20 entries.
    fresh[1].nMatches = 1000;
    AOTransferSetVotes(fresh, v2);
    EXPECT_EQ(v2[90], 90);
}

// Appends n matches at one angle to a set's scratch, of distinct codes from
// code on, or of `letters` codes repeating.
void AddMatches(AOTemplateSet &t, int n, int32_t code, int32_t angle, int letters = 0) {
    for (int i = 0; i < n; ++i) {
        t.anMatchCode[t.nMatches] = code + (letters > 0 ? i % letters : i);
        t.anMatchAngle[t.nMatches++] = angle;
    }
}

// Distinct characters of the Chinese, kana and Hangul sets, perQuarter[s][q]
// of set s at quarter q, at 90 q + 10 s + i degrees for the i-th.
void AddPerQuarter(AOTemplateSet *sets, const int (&perQuarter)[3][4]) {
    for (int s = 0; s < 3; ++s)
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < perQuarter[s][q]; ++i)
                AddMatches(sets[s], 1, 0x4E00 + 0x100 * s + sets[s].nMatches, 90 * q + 10 * s + i);
}

TEST(SignatureSets, RecordsMatchedAtTwoTurnsAreTakenBack) {
    AOTemplateSet sets[AO_SET_COUNT] = {};
    auto match = [&](int s, const char *label, int32_t code, int32_t angle) {
        AOTemplateSet &t = sets[s];
        snprintf(t.aszMatchLabel[t.nMatches], sizeof t.aszMatchLabel[0], "%s", label);
        AddMatches(t, 1, code, angle);
    };
    match(1, "ipagothic", 0x305F, 359);   // one record at 0 and twice at 180
    match(1, "ipagothic", 0x305F, 179);
    match(1, "ipagothic", 0x305F, 181);
    match(1, "notojp", 0x305F, 1);        // the same character in another font: taken back too
    match(0, "uming", 0x4E0A, 2);         // one character at one turn, near 0 either side, in two fonts
    match(0, "wqyzenhei", 0x4E0A, 358);
    match(0, "notosc", 0x4EBB, 178);      // one match each in two fonts, a quarter apart
    match(0, "wqyzenhei", 0x4EBB, 88);
    match(0, "notosc", 0x4E0D, 3);        // a third at 0: the set keeps a majority turn
    match(3, "sans", 'k', 0);             // Latin letters are left as they are
    match(3, "sans", 'k', 180);
    int32_t votes[360] = {};
    AOTransferSetVotes(sets, votes);
    EXPECT_EQ(AOCjkSetVotes(sets), 9 * 15);   // sets 0 to 2 only
    int32_t before[360];
    memcpy(before, votes, sizeof votes);
    AODropSplitMatches(sets, votes);
    for (int a : {359, 179, 181, 1, 178, 88}) EXPECT_EQ(votes[a], 0) << a;
    EXPECT_EQ(votes[2], 15);
    EXPECT_EQ(votes[358], 15);
    EXPECT_EQ(votes[3], 15);
    EXPECT_EQ(votes[0], before[0]);
    EXPECT_EQ(votes[180], before[180]);
    // Scratch counts past the 20 entries are read as none.
    for (AOTemplateSet &t : sets) t.nMatches = t.nVoted = 1000;
    memcpy(before, votes, sizeof votes);
    AODropSplitMatches(sets, votes);
    EXPECT_EQ(memcmp(before, votes, sizeof votes), 0);
    EXPECT_EQ(AOCjkSetVotes(sets), 0);
    AODropSplitMatches(nullptr, votes);
    EXPECT_EQ(AOCjkSetVotes(nullptr), 0);
}

// The decision rules as a table: each can be switched off by its name, and
// a rule switched off no longer acts (here the split-character rule of the
// matches a page contradicts); unknown names are refused.
TEST(SignatureSets, RulesSwitchOffByName) {
    int32_t n = 0;
    const AORule *rules = AORules(&n);
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NE(rules[i].applies, nullptr) << rules[i].name;
        EXPECT_NE(rules[i].effect, 0u) << rules[i].name;
        for (int32_t j = 0; j < i; ++j) EXPECT_STRNE(rules[i].name, rules[j].name);
    }
    AOTemplateSet sets[AO_SET_COUNT] = {};
    AddMatches(sets[AO_SET_CHINESE], 1, 0x4E0A, 0);
    AddMatches(sets[AO_SET_CHINESE], 1, 0x4E0A, 180);
    int32_t votes[360] = {};
    AOTransferSetVotes(sets, votes);
    ASSERT_TRUE(AOSwitchRule("split character", false));
    AODropSplitMatches(sets, votes);
    EXPECT_EQ(votes[0], 15);
    EXPECT_EQ(votes[180], 15);
    ASSERT_TRUE(AOSwitchRule("split character", true));
    AODropSplitMatches(sets, votes);
    EXPECT_EQ(votes[0], 0);
    EXPECT_EQ(votes[180], 0);
    EXPECT_FALSE(AOSwitchRule("no such rule", false));
    EXPECT_FALSE(AOSwitchRule(nullptr, false));
}

// The line direction LineAngle did not take is taken instead where it
// scores at least half as well and its projection is white between lines
// (a fifth or more near white, three times the taken direction's share).
TEST(SignatureSets, WhiteBetweenLinesTakesTheOtherDirection) {
    struct Case {
        int chosen;
        double score[2];
        int32_t white[2];
        bool other;
    } cases[] = {
        {1, {470, 590}, {317, 79}, true},    // the two-column capitals page: columns taken, rows white
        {0, {590, 470}, {79, 317}, true},    // the same turned by a quarter
        {1, {290, 590}, {317, 79}, false},   // the rows score less than half
        {1, {470, 590}, {199, 40}, false},   // too little white across the rows
        {1, {470, 590}, {317, 106}, false},  // not three times the columns' white
        {0, {772, 689}, {368, 10}, false},   // the rows taken and white: nothing to mend
        {0, {100, 100}, {0, 0}, false},      // no white either way
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chosen " << c.chosen << " white " << c.white[0] << "/" << c.white[1]);
        AOCues cues;
        cues.lines.chosen = c.chosen;
        for (int b = 0; b < 2; ++b) cues.lines.score[b] = c.score[b], cues.lines.whitePermille[b] = c.white[b];
        EXPECT_EQ((AOEffects(AO_STAGE_LINES, cues) & AO_OTHER_LINES) != 0, c.other);
    }
}

// Lines of capitals: most neighbours share both ends and hardly any sit
// beside a taller letter. Latin lower case and Chinese, Japanese and
// Korean text (edge pairs measured on the page sets) are not.
TEST(SignatureSets, CapitalLinesAreToldByTheirEnds) {
    struct Case {
        AOEdgePairs edges;
        bool capitals;
    } cases[] = {
        {{110, 89, 0}, true},    // Nimbus Roman capitals card
        {{104, 89, 9}, true},    // GNU Typewriter card: a few letters beside a taller one
        {{98, 91, 10}, true},    // Latin Modern Roman capitals card, 200 dpi
        {{96, 88, 13}, true},    // Linux Libertine capitals card, 300 dpi
        {{100, 89, 15}, false},  // more than 14 % beside taller letters
        {{147, 71, 66}, false},  // Latin lower case
        {{132, 48, 9}, false},   // Chinese card
        {{142, 28, 17}, false},  // Korean card
        {{100, 59, 0}, false},   // fewer than three in five share both ends
        {{19, 19, 0}, false},    // too few pairs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.edges.pairs << "/" << c.edges.shared << "/" << c.edges.xheight);
        EXPECT_EQ(AOCapitalLines(c.edges), c.capitals);
        AOCues cues;
        cues.edges = c.edges;
        EXPECT_EQ((AOEffects(AO_STAGE_MARKS, cues) & AO_NO_MARKS) != 0, c.capitals);
        if (c.capitals) EXPECT_NE(AOEffects(AO_STAGE_DROP, cues) & AO_DROP_CJK, 0u);
    }
}

// Capital and digit templates are held to the tall letters' height only on
// lines with x-height letters beside taller ones: Korean syllables broken
// into jamo have fewer such pairs, and their capital-shaped jamo keep
// their votes.
TEST(SignatureSets, CapitalsAtTheirHeightNeedSmallLetters) {
    struct Case {
        AOEdgePairs edges;
        bool fires;
    } cases[] = {
        {{103, 64, 52}, true},   // M+ Code 60 card, 200 dpi
        {{98, 39, 36}, true},    // M+ Code Latin 60 card: not quite Latin lines
        {{100, 40, 30}, true},   // three in ten beside a taller letter
        {{100, 40, 29}, false},  // fewer
        {{80, 10, 20}, false},   // Korean card, a fifth beside taller jamo
        {{110, 89, 0}, false},   // capitals card
        {{19, 19, 19}, false},   // too few pairs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.edges.pairs << "/" << c.edges.shared << "/" << c.edges.xheight);
        AOCues cues;
        cues.edges = c.edges;
        EXPECT_EQ((AOEffects(AO_STAGE_OUTLINE, cues) & AO_CAPITAL_HEIGHT) != 0, c.fires);
    }
}

TEST(SignatureSets, ScriptLeadCountsACharacterTwice) {
    // The lead of the Chinese, kana and Hangul matches a band recorded (from
    // `first` on): one record that matches a recurring shape all along the
    // band (the Hangul ㅌ taking a monospaced m turned by a quarter) counts
    // twice, however often it matched; matches before the band and the
    // Latin letters and digits count nothing.
    struct Case {
        const char *shows;
        int before;              // Hangul matches at 0 recorded before the band
        int same, distinct;      // Hangul matches at 90 in the band: of one letter, of as many letters
        int kana;                // kana matches at 180 in the band, each its own
        int at0, at90, at180;
    } cases[] = {
        {"one letter twelve times", 0, 12, 0, 0, 0, 30, 0},
        {"twelve letters", 0, 0, 12, 0, 0, 180, 0},
        {"earlier bands do not count", 3, 2, 3, 2, 0, 75, 30},
        {"one letter once", 0, 1, 0, 0, 0, 15, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AddMatches(sets[2], c.before, 0x3100, 0);
        const int32_t first[AO_SET_COUNT] = {0, 0, sets[2].nMatches, 0, 0};
        AddMatches(sets[2], c.same, 0x314C, 90, 1);
        AddMatches(sets[2], c.distinct, 0x3200, 90);
        AddMatches(sets[1], c.kana, 0x3040, 180);
        AddMatches(sets[3], 3, 'm', 90, 1);
        AddMatches(sets[4], 2, '5', 0);
        int32_t votes[360] = {};
        AOScriptMatchVotes(sets, first, votes);
        EXPECT_EQ(votes[0], c.at0);
        EXPECT_EQ(votes[90], c.at90);
        EXPECT_EQ(votes[180], c.at180);
    }
}

TEST(SignatureSets, SetQuarterIsTheOneTurnOfAllItsMatches) {
    // Hangul (set 2) matches at 0, so many of them at 90 instead: the one
    // quarter they lie in, none when one is astray or there are none.
    struct Case {
        int hangul, astray, quarter;
    } cases[] = {{3, 0, 0}, {3, 1, -1}, {0, 0, -1}, {1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hangul << " " << c.astray);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AddMatches(sets[2], c.hangul, 0x300, 0, c.hangul);
        for (int i = 0; i < c.astray; ++i) sets[2].anMatchAngle[i] = 90;
        AddMatches(sets[1], 2, 0x200, 181);
        int32_t votes[360] = {};
        AOTransferSetVotes(sets, votes);
        EXPECT_EQ(AOSetQuarter(sets, 2), c.quarter);
        EXPECT_EQ(AOSetQuarter(sets, 1), 2);
    }
    AOTemplateSet corrupt[AO_SET_COUNT] = {};
    corrupt[0].nMatches = 1000;
    EXPECT_EQ(AOSetQuarter(corrupt, 0), -1);
    EXPECT_EQ(AOSetQuarter(corrupt, AO_SET_COUNT), -1);
    EXPECT_EQ(AOSetQuarter(nullptr, 0), -1);
}

TEST(SignatureSets, ASetWithoutAMajorityTurnCountsNowhere) {
    // Matches of distinct characters at the four quarters: a script's set
    // whose most common quarter holds at most half of four or more matches
    // is taken back whole; the digits' set is not judged so. (The kana split
    // rule, which takes back kana at three in five, is off here.)
    ASSERT_TRUE(AOSwitchRule("kana split", false));
    struct Case {
        int set;
        int perQuarter[4];
        bool kept;
    } cases[] = {{0, {2, 2, 0, 0}, false}, {1, {2, 1, 1, 1}, false}, {2, {0, 2, 0, 2}, false},
                 {0, {3, 1, 0, 0}, true},  {1, {3, 2, 0, 0}, true},  {0, {2, 1, 0, 0}, true},
                 {4, {2, 2, 0, 0}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AOTemplateSet &t = sets[c.set];
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < c.perQuarter[q]; ++i) AddMatches(t, 1, 0x4E00 + t.nMatches, 90 * q + i);
        int32_t votes[360] = {};
        AOTransferSetVotes(sets, votes);
        AODropSplitMatches(sets, votes);
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < c.perQuarter[q]; ++i) EXPECT_EQ(votes[90 * q + i], c.kept ? 15 : 0) << q << " " << i;
    }
    AOSwitchRule("kana split", true);
}

TEST(SignatureSets, HangulAgainstChineseAndKanaTakesThemBack) {
    // Distinct characters per set and quarter (Chinese, kana, Hangul): where
    // the Hangul matches agree on a quarter, three or more and more than
    // half of them, and the Chinese and kana matches together lead to
    // another with no more, those give back their votes; Hangul keeps its.
    struct Case {
        const char *shows;
        int perQuarter[3][4];
        bool dropped;
    } cases[] = {
        {"composed-jamo card at 300 dpi", {{1, 0, 2, 0}, {0, 0, 1, 0}, {3, 0, 0, 0}}, true},
        {"Chinese and kana a quarter off", {{0, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 3}}, true},
        {"the same lead", {{0, 0, 3, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}}, true},
        {"a larger lead", {{0, 0, 3, 0}, {0, 0, 1, 0}, {3, 0, 0, 0}}, false},
        {"two Hangul matches", {{0, 0, 2, 0}, {0, 0, 0, 0}, {2, 0, 0, 0}}, false},
        {"Hangul without a majority", {{0, 0, 2, 0}, {0, 0, 0, 0}, {3, 0, 3, 0}}, false},
        {"they agree", {{3, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, false},
        {"no Chinese or kana", {{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AddPerQuarter(sets, c.perQuarter);
        int32_t votes[360] = {};
        AOTransferSetVotes(sets, votes);
        AODropSplitMatches(sets, votes);
        // (Hangul without a majority is taken back by the scattered-set rule.)
        for (int s = 0; s < (c.dropped ? 3 : 2); ++s)
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i < c.perQuarter[s][q]; ++i)
                    EXPECT_EQ(votes[90 * q + 10 * s + i], c.dropped && s != AO_SET_HANGUL ? 0 : 15) << s << " " << q;
    }
}

TEST(SignatureSets, StemSideTakesBackTheMatchesAgainstIt) {
    // Distinct characters per set and quarter (Chinese, kana, Hangul) and
    // the stems of a look per quarter of the reading they back: where many
    // stems clearly back one reading and the matches opposite it are as
    // many as at it, neither Chinese nor kana agreeing there four times and
    // some Hangul matching, or the matches are too few to decide, the
    // matches opposite the stems give back their votes and the stems vote
    // four matches' worth.
    struct Case {
        const char *shows;
        int stems[4];
        int perQuarter[3][4];
        bool fires;
        bool latin = false;
    } cases[] = {
        {"composed-jamo card at 200 dpi", {17, 0, 7, 0}, {{0, 0, 2, 0}, {0, 0, 3, 0}, {1, 0, 0, 0}}, true},
        {"turned by a quarter", {0, 0, 0, 9}, {{0, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}, true},
        {"too few matches to decide", {26, 0, 2, 0}, {{0, 0, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 0}}, true},
        {"no matches", {33, 0, 9, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, true},
        {"too few stems", {7, 0, 0, 0}, {{0, 0, 2, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}}, false},
        {"stems not twice the other side", {17, 0, 9, 0}, {{0, 0, 2, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}}, false},
        {"the matches lead the stems' way", {20, 0, 2, 0}, {{3, 0, 1, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}}, false},
        {"Chinese text", {9, 0, 27, 0}, {{13, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false},
        {"Japanese text", {6, 0, 12, 0}, {{3, 0, 0, 0}, {18, 0, 0, 0}, {0, 0, 1, 0}}, false},
        {"Mincho kana card, no Hangul", {13, 0, 6, 0}, {{1, 0, 3, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}}, false},
        {"Latin lines", {20, 0, 0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AddPerQuarter(sets, c.perQuarter);
        int32_t votes[360] = {};
        AOTransferSetVotes(sets, votes);
        AOCues cues;
        // The stems vote 5 degrees before each quarter, where no match lies.
        for (int q = 0; q < 4; ++q) cues.stems[q] = c.stems[q], cues.stemAngle[q] = (90 * q + 355) % 360;
        if (c.latin) cues.edges = AOEdgePairs{100, 50, 30};
        int32_t before[360];
        std::copy(votes, votes + 360, before);
        AODropSplitMatches(sets, votes, &cues);
        int lead = 0;
        for (int q = 1; q < 4; ++q)
            if (c.stems[q] > c.stems[lead]) lead = q;
        for (int q = 0; q < 4; ++q) {
            const bool against = c.fires && q == (lead + 2) % 4;
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < c.perQuarter[s][q]; ++i)
                    EXPECT_EQ(votes[90 * q + 10 * s + i], against ? 0 : 15) << s << " " << q;
            const int a = (90 * q + 355) % 360;
            EXPECT_EQ(votes[a], before[a] + (c.fires && q == lead ? 60 : 0)) << q;
        }
    }
}

// A look whose votes are the outline templates' alone is not firm unless
// its best quarter has three times every other, or the stems of the stem
// side rule back its answer (a second cue the outline does not share).
TEST(SignatureSets, FirmLookNeedsOutlineByThreeOrStems) {
    struct Case {
        bool outlineAlone, outlineByThree, stemsBack;
        bool firm;
    } cases[] = {
        {true, false, true, true},    // close outline votes, the stems back them
        {true, false, false, false},  // close outline votes alone
        {true, true, false, true},    // outline votes three to one
        {false, false, false, true},  // the matches voted as well
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "alone " << c.outlineAlone << " by three " << c.outlineByThree << " stems "
                                        << c.stemsBack);
        AOCues cues;
        cues.outlineAlone = c.outlineAlone;
        cues.outlineByThree = c.outlineByThree;
        cues.stemsBack = c.stemsBack;
        EXPECT_EQ((AOEffects(AO_STAGE_FIRM, cues) & AO_NOT_FIRM) == 0, c.firm);
    }
}

TEST(SignatureSets, KanaSplitByAThirdIsTakenBack) {
    // Distinct kana at the four quarters, beside two Chinese matches at 0:
    // of four or more kana matches, where the most common quarter holds at
    // most two thirds, the kana give back their votes; the Chinese keep
    // theirs.
    struct Case {
        int perQuarter[4];
        bool kept;
    } cases[] = {
        {{2, 0, 3, 0}, false},  // composed-jamo card at 200 dpi
        {{4, 0, 2, 0}, false},  // two thirds
        {{5, 0, 2, 0}, true},   // more
        {{2, 1, 0, 0}, true},   // too few
        {{9, 0, 0, 0}, true},   // Japanese text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.perQuarter[0] << " " << c.perQuarter[1] << " " << c.perQuarter[2] << " "
                                        << c.perQuarter[3]);
        AOTemplateSet sets[AO_SET_COUNT] = {};
        AddMatches(sets[AO_SET_CHINESE], 1, 0x4E0A, 50);
        AddMatches(sets[AO_SET_CHINESE], 1, 0x4E0B, 51);
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < c.perQuarter[q]; ++i)
                AddMatches(sets[AO_SET_KANA], 1, 0x3042 + sets[AO_SET_KANA].nMatches, 90 * q + i);
        int32_t votes[360] = {};
        AOTransferSetVotes(sets, votes);
        AODropSplitMatches(sets, votes);
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < c.perQuarter[q]; ++i) EXPECT_EQ(votes[90 * q + i], c.kept ? 15 : 0) << q << " " << i;
        EXPECT_EQ(votes[50] + votes[51], 30);
    }
}

TEST(SignatureSets, DigitsReadAtTwoTurnsAreTakenBack) {
    // On a Latin page the digits stay, but one read at two turns is taken
    // back like the scripts' characters.
    AOTemplateSet sets[AO_SET_COUNT] = {};
    AddMatches(sets[3], 5, 'a', 0);
    AddMatches(sets[4], 1, '2', 90);
    AddMatches(sets[4], 1, '2', 270);
    AddMatches(sets[4], 1, '3', 0);
    int32_t votes[360] = {};
    AOTransferSetVotes(sets, votes);
    AODropSplitMatches(sets, votes);
    EXPECT_EQ(votes[90], 0);
    EXPECT_EQ(votes[270], 0);
    EXPECT_EQ(votes[0], 15 * 6);
}

TEST(SignatureSets, ProcessWideSetsAndScratchClearing) {
    AOTemplateSet *s = AOTemplateSets();
    ASSERT_NE(s, nullptr);
    s[2].nMatches = 4;
    s[2].nVoted = 2;
    AOClearSetScratch();
    EXPECT_EQ(s[2].nMatches, 0);
    EXPECT_EQ(s[2].nVoted, 0);
    // Groups 8 to 11 hold no templates in any set.
    for (int i = 0; i < AO_SET_COUNT; ++i)
        for (int h = 8; h < 12; ++h) EXPECT_EQ(s[i].anCount[h], 0);
    int32_t votes[360] = {};
    EXPECT_EQ(AORecognizeSets(nullptr, 0, -1.0, votes, 60), 0);
}

}  // namespace
