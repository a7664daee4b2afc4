/*
 * AORules.cpp - the orientation engine's decision rules as one table.
 *
 * The engine gathers cues as it reads a page (AOCues: the sets' matches,
 * the outline templates' votes, the line marks, how the characters sit
 * in their lines, which side of their syllables the stems stand on, the
 * look's resolution)
 * and at each stage of a look asks which rules of that stage apply; the
 * effects of those that fire (AOEffects) say what the stage does. A rule
 * that fires logs its name at the detail level; each can be switched off
 * on its own (AOSwitchRule), so that the benchmark can show what it
 * changes.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "orientation/AOLib.h"

static constexpr const char kLogSource[] = "AORules";

namespace {

// The log level of a rule that fires.
constexpr int32_t kDetailLevel = 3;

// Latin lines: of at least so many neighbour pairs, at least these shares
// (percent) share both ends beside a taller letter, and share both ends.
constexpr int32_t kLatinPairs = 20, kLatinXHeightShare = 22, kLatinSharedShare = 40;

// Capital lines: of at least kLatinPairs neighbour pairs, at least this
// share (percent) share both ends, and at most this share share both ends
// beside a taller letter.
constexpr int32_t kCapsSharedShare = 60, kCapsXHeightShare = 14;

// Small letters: of at least kLatinPairs neighbour pairs, at least this
// share (percent) share both ends beside a taller letter.
constexpr int32_t kSmallLettersShare = 30;

bool SmallLetters(const AOEdgePairs &e) {
    return e.pairs >= kLatinPairs && 100 * e.xheight >= kSmallLettersShare * e.pairs;
}

// Thin strokes: the share (percent) of a page's ink on strokes a pixel
// wide from which its gaps are closed.
constexpr int32_t kThinShare = 60;

// White between lines: the direction LineAngle did not take scores at
// least half as well, and at least this share (per mille) of its
// projection is near white, and that is kWhiteTimes the taken one's.
constexpr int32_t kWhitePermille = 200, kWhiteTimes = 3;

bool WhiteAcross(const AOLineDirections &d) {
    const int32_t b = d.chosen, o = 1 - d.chosen;
    return 2 * d.score[o] >= d.score[b] && d.whitePermille[o] >= kWhitePermille &&
           d.whitePermille[o] >= kWhiteTimes * d.whitePermille[b];
}

// Hangul against Chinese and kana: the Hangul matches' most common quarter
// holds at least kHangulLead of them and more than half, the Chinese and
// kana matches together lead to another quarter, and Hangul's lead is at
// least as large as theirs.
constexpr int32_t kHangulLead = 3;

bool HangulAgainstOthers(const AOCues &c) {
    const int32_t *h = c.perQuarter[AO_SET_HANGUL];
    int32_t o[4], hq = 0, oq = 0, hn = 0;
    for (int32_t k = 0; k < 4; ++k) {
        o[k] = c.perQuarter[AO_SET_CHINESE][k] + c.perQuarter[AO_SET_KANA][k];
        hn += h[k];
        if (h[k] > h[hq]) hq = k;
        if (o[k] > o[oq]) oq = k;
    }
    return h[hq] >= kHangulLead && 2 * h[hq] > hn && o[oq] > 0 && oq != hq && h[hq] >= o[oq];
}

// Kana split: of at least kKanaMatches kana matches, the most common
// quarter holds at most two thirds.
constexpr int32_t kKanaMatches = 4;

bool KanaSplit(const AOCues &c) {
    const int32_t *k = c.perQuarter[AO_SET_KANA];
    const int32_t n = k[0] + k[1] + k[2] + k[3];
    return n >= kKanaMatches && 3 * std::max(std::max(k[0], k[1]), std::max(k[2], k[3])) <= 2 * n;
}

// Stem side, on text that is not Latin: the Chinese, kana and Hangul
// matches at the reading opposite the stems' are as many as at theirs,
// neither the Chinese nor the kana ones agree there kStemAgree times or
// more (Chinese and Japanese text, whose strokes can look like stems),
// and a Hangul match shows the text is Korean at all (a Japanese card in
// a Mincho face has stems in its kana and kanji strokes, and no Hangul
// syllable); or the look has fewer than kStemMatches of them (too few to
// decide).
constexpr int32_t kStemMatches = 4;
constexpr int32_t kStemAgree = 4;

bool StemSide(const AOCues &c) {
    const int32_t q = AOStemQuarter(c);
    if (q < 0 || AOLatinLines(c.edges) || AOCapitalLines(c.edges)) return false;
    int32_t m[4], n = 0;
    for (int32_t k = 0; k < 4; ++k) {
        m[k] = c.perQuarter[AO_SET_CHINESE][k] + c.perQuarter[AO_SET_KANA][k] + c.perQuarter[AO_SET_HANGUL][k];
        n += m[k];
    }
    const int32_t o = (q + 2) % 4;
    const int32_t *h = c.perQuarter[AO_SET_HANGUL];
    const bool against = m[o] > 0 && m[o] >= m[q] && c.perQuarter[AO_SET_CHINESE][o] < kStemAgree &&
                         c.perQuarter[AO_SET_KANA][o] < kStemAgree && h[0] + h[1] + h[2] + h[3] > 0;
    return against || n < kStemMatches;
}

}  // namespace

// Strong stems: at least kStems back one reading, kStemTimes as many as
// the reading turned by a half.
constexpr int32_t kStems = 8, kStemTimes = 2;

int32_t AOStemQuarter(const AOCues &c) {
    int32_t q = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (c.stems[k] > c.stems[q]) q = k;
    const int32_t n = c.stems[q];
    return n >= kStems && n >= kStemTimes * c.stems[(q + 2) % 4] ? q : -1;
}

bool AOLatinLines(const AOEdgePairs &e) {
    return e.pairs >= kLatinPairs && 100 * e.xheight >= kLatinXHeightShare * e.pairs &&
           100 * e.shared >= kLatinSharedShare * e.pairs;
}

bool AOCapitalLines(const AOEdgePairs &e) {
    return e.pairs >= kLatinPairs && 100 * e.shared >= kCapsSharedShare * e.pairs &&
           100 * e.xheight <= kCapsXHeightShare * e.pairs;
}

namespace {

// clang-format off
const AORule kRules[] = {
{"white between lines", AO_STAGE_LINES, [](const AOCues &c) { return WhiteAcross(c.lines); }, AO_OTHER_LINES,
 "a monospaced grid peaks along its character columns too; text lines are set apart by white, columns hardly"},
{"capitals at their height", AO_STAGE_OUTLINE, [](const AOCues &c) { return SmallLetters(c.edges); },
 AO_CAPITAL_HEIGHT, "an x-height letter may trace a capital or digit turned by a half (L, 5); capitals are tall"},
{"outline band check", AO_STAGE_BAND, [](const AOCues &c) { return c.bandByOutline; }, AO_CHECK_BAND,
 "Hangul shares the Latin shapes at other turns: a band the outline templates decide alone is matched against the sets too"},
{"split character", AO_STAGE_DROP, [](const AOCues &c) { return c.split; }, AO_DROP_SPLIT,
 "a character is upright at one turn on a page; which of its two readings is wrong is unknown"},
{"scattered set", AO_STAGE_DROP,
 [](const AOCues &c) { return c.scattered[AO_SET_CHINESE] || c.scattered[AO_SET_KANA] || c.scattered[AO_SET_HANGUL]; },
 AO_DROP_SCATTER, "a script's set whose matches have no majority turn reads another script or face"},
{"Hangul against Chinese and kana", AO_STAGE_DROP, HangulAgainstOthers, AO_DROP_HAN_KANA,
 "Chinese and kana records take pieces of Hangul syllables for themselves at other turns; Hangul that agrees, as often as they do, tells the text"},
{"kana split", AO_STAGE_DROP, KanaSplit, AO_DROP_KANA,
 "kana records agree on Japanese text; a third of their matches at other turns read pieces of other scripts' characters"},
{"stem side", AO_STAGE_DROP, StemSide, AO_STEM_SIDE,
 "a Hangul syllable's vowel stem stands at its right, beside its consonant; where most stems of a page say so, matches against them read pieces of syllables"},
{"Latin lines", AO_STAGE_DROP, [](const AOCues &c) { return AOLatinLines(c.edges); }, AO_DROP_CJK,
 "the page's letters sit between the lines of Latin lower case; its Chinese, kana and Hangul matches are false"},
{"capital lines", AO_STAGE_DROP, [](const AOCues &c) { return AOCapitalLines(c.edges); }, AO_DROP_CJK,
 "letters of one height side by side are Latin capitals; Chinese, kana and Hangul characters seldom share both ends"},
{"marks need small letters", AO_STAGE_MARKS, [](const AOCues &c) { return AOCapitalLines(c.edges); }, AO_NO_MARKS,
 "capitals have no dots above them; the commas and stops at their foot would say the lines are turned by a half"},
{"thin strokes closed", AO_STAGE_THIN,
 [](const AOCues &c) { return !c.firm && c.thinShare >= kThinShare && !AOLatinLines(c.edges); }, AO_CLOSE_GAPS,
 "strokes a pixel wide break apart, and letters traced in pieces sit in no line; closed, they are traced whole"},
{"outline alone by three to one", AO_STAGE_FIRM,
 [](const AOCues &c) { return c.outlineAlone && !c.outlineByThree && !c.stemsBack; }, AO_NOT_FIRM,
 "a close decision of a few outline matches may rest on a face they were not drawn from; the stems of the syllables, where they back it, are a second cue"},
{"lines weigh a third on CJK", AO_STAGE_LAST, [](const AOCues &c) { return 2 * c.cjkVotes > c.totalVotes; },
 AO_LINES_THIRD, "ascender ink tells the turn of Chinese, Japanese and Korean lines poorly"},
{"layout backs characters", AO_STAGE_LAST, [](const AOCues &c) { return c.characters; }, AO_LAYOUT,
 "a page no character voted on holds no text the engine reads, however it is laid out"},
};
// clang-format on

constexpr int32_t kRuleCount = static_cast<int32_t>(sizeof kRules / sizeof kRules[0]);

// Rules switched off (bit i for rule i).
std::atomic<uint64_t> Off{0};
static_assert(kRuleCount <= 64);

}  // namespace

const AORule *AORules(int32_t *count) {
    if (count != nullptr) *count = kRuleCount;
    return kRules;
}

uint32_t AOEffects(AOStage stage, const AOCues &cues) {
    uint32_t effects = 0;
    const uint64_t off = Off.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < kRuleCount; ++i) {
        const AORule &r = kRules[i];
        if (r.stage != stage || (off >> i & 1) || !r.applies(cues)) continue;
        QXLOG(kDetailLevel, "rule \"%s\"\n", r.name);
        effects |= r.effect;
    }
    return effects;
}

bool AOSwitchRule(const char *name, bool on) {
    if (name == nullptr) return false;
    for (int32_t i = 0; i < kRuleCount; ++i)
        if (strcmp(kRules[i].name, name) == 0) {
            if (on) Off.fetch_and(~(uint64_t{1} << i));
            else Off.fetch_or(uint64_t{1} << i);
            return true;
        }
    return false;
}
