/*
 * AOLib.h - private to the orientation engine: its records, tables and
 * steps (outline templates, tone analysis, character signatures, signature
 * sets, decision rules, last-resort votes, line direction), which only the engine's own
 * files, its tests and its table generator use. The rest of the library
 * goes through orientation.h.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orientation/orientation.h"

// The pixels of a packed page's ink (rows of bpl bytes, first pixel in the
// top bit) that lie on strokes one pixel wide, and all its ink pixels.
// AOThinInkBytes is the byte-at-a-time reference of AOThinInk.
void AOThinInk(const uint8_t *bits, size_t bpl, int32_t w, int32_t h, int64_t *thin, int64_t *ink);
void AOThinInkBytes(const uint8_t *bits, size_t bpl, int32_t w, int32_t h, int64_t *thin, int64_t *ink);

// Fills the 61 outline templates into a block it takes; -4001 without memory.
int32_t AOBuildTemplates(AOContourTemplate **block);

/* ---- Tone analysis of gray pages (8-bit, packed rows, 255 white) ------------------------------ */

int32_t ARDetectToneContent(const uint8_t *image, int32_t width, int32_t height, const int32_t *histogram);
int32_t ARRegionToneTest(const uint8_t *image, int32_t width, int32_t height, int32_t *answer);
int32_t ARFewPeaksTest(const int32_t *histogram);
int32_t ARBlockToneTest(const uint8_t *image, int32_t width, int32_t height);
int32_t ARBlockToneTestNoWhite(const uint8_t *image, int32_t width, int32_t height);
int32_t ARGrowLevels(const uint8_t *image, int32_t width, int32_t height, uint8_t **out, uint8_t mode,
                     uint8_t level1, uint8_t level2, uint64_t key);
int32_t ARMergeMasks3(const uint8_t *a, const uint8_t *b, const uint8_t *c, uint8_t **out, int32_t width,
                      int32_t height, uint64_t key);
int32_t ARCopyUnderMask(const uint8_t *src, const uint8_t *mask, uint8_t **out, int32_t width, int32_t height,
                        uint64_t key);
void ARAddInverted(uint8_t *a, uint8_t *b, int32_t width, int32_t height);
int32_t ARQuantize(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t bits, uint64_t key);
int32_t ARRemoveFlatBlocks(uint8_t *image, int32_t width, int32_t height, int32_t *histogram, int32_t capacity);
int32_t ARRemoveNearReference(uint8_t *image, int32_t width, int32_t height, const uint8_t *reference,
                              int32_t tolerance, int32_t *histogram);
int32_t ARKeepUniformPixels(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t *histogram,
                            uint64_t key);
int32_t ARKeepEdgePixels(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t *histogram,
                         uint64_t key);
int32_t ARBlockDominantLevels(const uint8_t *image, int32_t width, int32_t height, uint8_t **out, int32_t *across,
                              int32_t *down, uint64_t key);
int32_t ARReplaceValue(uint8_t *buffer, int32_t count, int32_t mode, uint8_t value, uint8_t replacement);
// The window's top-left pixel is at column x, line y of the image.
int32_t ARShearProfiles(const uint8_t *image, int32_t bytesPerLine, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint16_t **columns, int32_t columnCapacity, uint16_t **lines,
                        int32_t lineCapacity, uint8_t **shear, uint64_t key);
int32_t ARDumpImage(const uint8_t *buffer, int32_t width, int32_t height, int32_t resolution, int32_t bitsPerPixel);
int32_t ARNoOp();
int32_t ARHistogramClipRange(int32_t *total, const int32_t *counts, int32_t n, int32_t *first, int32_t *last,
                             int32_t percent);
int32_t ARHistogramWidenRange(int32_t *total, const int32_t *counts, int32_t n, int32_t low, int32_t high,
                              int32_t *resultLow, int32_t *resultHigh, int32_t percent);
int32_t ARFindTwoBands(const int32_t *counts, int32_t pixelCount, uint8_t *levelA, uint8_t *levelB,
                       uint32_t *found);
int32_t ARCountStrongLevels(const int32_t *counts, int32_t pixelCount, int32_t *strong, int32_t *present);
int32_t ARDominantLevels(const int32_t *counts, uint8_t *number, uint16_t *level1, uint16_t *level2);

/* ---- Character signatures ---------------------------------------------------------------------- */

#include "toolkit/toolkit.h"

// One shape record: a template of the signature sets, or the record of a
// component under test. Index 0 of the signature is the reference point:
// the contour position straight below (byUpward 0) or above (1) the centroid
// of the upright character.
struct AOSignatureTemplate {
    char szLabel[16];
    int32_t nCharCode;
    int32_t nHoles;
    int32_t anFourier[16];     // harmonics 0..15 relative to harmonic 0 = 10000
    double dFourierNormSq;
    double dProjLimit;
    uint32_t nL1Limit;
    int32_t nAspectMin;        // 10000 x width / height of the turned contour
    int32_t nAspectMax;
    uint8_t abySignature[128]; // centroid distances, peak 128
    int8_t acLocalCode[64];
    int32_t nLocalLimit;
    uint8_t byUpward;
};

struct AOCandidatePair {
    int32_t index;
    uint32_t distance;
};

struct AOProjectionResult {
    int32_t index;
    double distance;
};

// Working records of the signature computation, reused for every component.
struct AOSignatureWork {
    KTCentroid centroid;
    KTVectorF64 distances;
    KTVectorF64 samples;
    KTVector spectrum, cosTab, sinTab, work, magnitudes;
};

// Prepares the records under the scope key (allocation mode 1, slot 0).
void AOSignatureWorkInit(AOSignatureWork *w, uint64_t key);
// Centroid, distances, 128 samples with peak 128, the 16 magnitudes: writes
// abySignature and anFourier of rec. 0 or a toolkit code.
int32_t AOComputeSignature(const QXPoint *points, int32_t count, AOSignatureWork *w, AOSignatureTemplate *rec);
// The magnitudes of harmonics 0..15 of 128 samples relative to harmonic 0
// (10000), equal to the first 16 of KTFFT (forward, 2^7 points) and
// KTSpectrumMagnitude(..., 10000.0): the same operations, only those that
// lead to these harmonics. 0 or KT_ZEROREFERENCE (harmonic 0 not above 0).
int32_t AOHarmonicMagnitudes(const double *samples, double *magnitudes);
// The transform's sums AOHarmonicMagnitudes reads, into w (128 pairs of
// real and imaginary parts, 16-byte aligned): the first four stages whole,
// the last three only towards the places of harmonics 0..15; cosTab and
// sinTab the forward twiddles. The scalar reference and the SSE2 kernel
// give the same doubles (AOHarmonicMagnitudes chooses through qxCpuHas).
void AOHarmonicSumsScalar(const double *samples, const double *cosTab, const double *sinTab, double *w);
void AOHarmonicSumsSse2(const double *samples, const double *cosTab, const double *sinTab, double *w);

int32_t AOBestProjectionTemplate(const AOSignatureTemplate *templates, int32_t count, const AOSignatureTemplate *c,
                                 AOProjectionResult *result);
// A template's harmonics as 16-bit values, for AOBestProjectionTemplatePacked.
using AOPackedFourier = std::array<int16_t, 16>;
// The largest harmonic the packed values hold: sixteen of its squares sum
// below 2^31.
constexpr int32_t AO_PACKED_FOURIER_MAX = 11585;
// AOBestProjectionTemplate with packed[i] the harmonics of templates[i],
// each within +-AO_PACKED_FOURIER_MAX: the same index and distance, the dot
// products in 32-bit integers. A candidate with a larger harmonic (or no
// packed values) goes to AOBestProjectionTemplate.
int32_t AOBestProjectionTemplatePacked(const AOSignatureTemplate *templates, const AOPackedFourier *packed,
                                       int32_t count, const AOSignatureTemplate *c, AOProjectionResult *result);
int32_t AONearestTemplatesL1(const AOSignatureTemplate *templates, int32_t count, const AOSignatureTemplate *c,
                             AOCandidatePair *pairs, int32_t k, int32_t *nOut);
// AONearestTemplatesL1 with packed[i] the harmonics of templates[i] (as for
// AOBestProjectionTemplatePacked): the same pairs from 32-bit sums.
int32_t AONearestTemplatesL1Packed(const AOSignatureTemplate *templates, const AOPackedFourier *packed, int32_t count,
                                   const AOSignatureTemplate *c, AOCandidatePair *pairs, int32_t k, int32_t *nOut);
int32_t AOBestCyclicShift(const AOSignatureTemplate *t, const AOSignatureTemplate *c);
// The scalar reference and the SSE2 kernel AOBestCyclicShift chooses
// between (both take two signatures, neither null).
int32_t AOBestCyclicShiftScalar(const AOSignatureTemplate *t, const AOSignatureTemplate *c);
int32_t AOBestCyclicShiftSse2(const AOSignatureTemplate *t, const AOSignatureTemplate *c);
int32_t AORefineContourPosition(const KTVectorF64 *dist, const AOSignatureTemplate *t, int32_t p);
int32_t AORefineContourPositionI32(const KTVectorI32 *dist, const AOSignatureTemplate *t, int32_t p);
int32_t AOFFT128Fixed(const KTVector *in, KTVector *out);
int32_t AOSpectrumMagnitudeFixed(const KTVector *in, KTVector *out);

/* ---- Shape verification ------------------------------------------------------------------------ */

int32_t AOPolarAngleProfile(const QXPoint *pts, int32_t n, KTCentroid *c, KTVector *out, int32_t start, int8_t flag,
                            double ref);
int32_t AOPolarAngleProfileFixed(const QXPoint *pts, int32_t n, KTCentroid *c, KTVector *out, int32_t start,
                                 int8_t flag, double ref);
int32_t AORebaseProfile(const KTVector *v, int32_t shift, KTVector *out);
int32_t AOQuantizeProfile(int8_t *q, int32_t m, const double *pRange, int8_t pScale, const double *nRange,
                          int8_t nScale, const KTVector *v);
// AOQuantizeProfile(q, m, range, scale, range, scale) of v rebased by
// AORebaseProfile at shift, the same codes without the rebased copy.
int32_t AOQuantizeRebasedProfile(int8_t *q, int32_t m, const double *range, int8_t scale, const KTVector *v,
                                 int32_t shift);
int32_t AOCheckLocalCode(const QXPoint *pts, int32_t n, KTCentroid *c, int32_t pos, const AOSignatureTemplate *t);
int32_t AOCheckAspect(const QXPoint *pts, int32_t n, double centre[2], int32_t pos, const AOSignatureTemplate *t);
// Band rows: point x min, x max, y min, y max, then segment x min, x max,
// y min, y max; 22 values each in the 0..99 box.
int32_t AOMatchOutlineBands(const int32_t *x, const int32_t *y, int32_t n, const int32_t (*bands)[22]);
// The walk of AOMatchOutlineBands in two steps, for callers that try many
// band sets on one outline: the centre of a band set's first point band;
// the first even point nearest (cx, cy), its squared distance in *nearest
// (-1 for no points); the walk from that point.
inline int64_t AOOutlineBandCentreX(const int32_t (*bands)[22]) { return (bands[0][0] + bands[1][0]) >> 1; }
inline int64_t AOOutlineBandCentreY(const int32_t (*bands)[22]) { return (bands[2][0] + bands[3][0]) >> 1; }
int32_t AOOutlineBandStart(const int32_t *x, const int32_t *y, int32_t n, int64_t cx, int64_t cy, int64_t *nearest);
int32_t AOMatchOutlineBandsFrom(const int32_t *x, const int32_t *y, int32_t n, const int32_t (*bands)[22],
                                int32_t start, int64_t nearest);
// The even points of one outline by column, each column's in index order,
// for AOOutlineBandStartNear; state 0 before the first use.
struct AOEvenColumns {
    static constexpr int32_t kMaxPoints = 2048;
    int32_t state = 0;  // 0 not built yet, 1 built, -1 the outline is read whole
    int32_t first[101];
    int32_t order[kMaxPoints];
};
// AOOutlineBandStart where the walk can start: the walk starts only from
// an even point nearer than 201 (squared) to the centre, which lies within
// 14 columns of it, so only those columns are read (columns is built from
// the outline on first use; an outline with points outside 0..99 or more
// than kMaxPoints even points is read whole). Where no point is that near,
// *nearest is 201 or more and the walk fails, as it does from the whole
// scan's start.
int32_t AOOutlineBandStartNear(AOEvenColumns *columns, const int32_t *x, const int32_t *y, int32_t n, int64_t cx,
                               int64_t cy, int64_t *nearest);
int32_t AOCheckTwoHoleAxis(const KTContour *component, const double v[2], const double p[2]);

/* ---- Signature template sets and their matching ------------------------------------------------ */

// One of the five sets (0 Chinese, 1 Japanese, 2 Korean, 3 Latin letters,
// 4 digits): templates grouped by hole count, and the page's match scratch.
struct AOTemplateSet {
    const AOSignatureTemplate *apTemplates[12];
    int32_t anCount[12];
    int32_t nMatches;
    int32_t nVoted;
    int32_t anMatchCode[20];
    char aszMatchLabel[20][16];
    int32_t anMatchAngle[20];
};

constexpr int32_t AO_SET_COUNT = 5;
constexpr int32_t AO_SET_SCRATCH = 20;

// The five sets, in their order.
enum AOSet : int32_t { AO_SET_CHINESE, AO_SET_KANA, AO_SET_HANGUL, AO_SET_LATIN, AO_SET_DIGITS };

// The votes of one character match (set or outline template).
constexpr int32_t AO_VOTE_UNIT = 15;

// The vote thresholds of the recogniser: the first records the sets'
// matches in their scratch and lets a band decide (the engine's own
// mode), the second votes every match at once and decides no band.
constexpr int32_t AO_RECORD_THRESHOLD = 60;
constexpr int32_t AO_VOTE_THRESHOLD = 10000000;

// The process-wide sets.
AOTemplateSet *AOTemplateSets();
void AOClearSetScratch();
int32_t AORecognizeSets(const KTContour *components, int32_t count, double ref, int32_t *votes, int32_t threshold);
int32_t AOMatchSignatureSets(AOTemplateSet *sets, const KTContour *components, int32_t count, int32_t maxHoles,
                             int32_t minPoints, double ref, int32_t *votes, int32_t threshold);
void AOTransferSetVotes(AOTemplateSet *sets, int32_t *votes);
// The votes the Chinese, Japanese and Korean sets gave the page (15 a
// transferred match).
int64_t AOCjkSetVotes(const AOTemplateSet *sets);
// Adds to votes (360) the Chinese, kana and Hangul matches recorded from
// entry first[s] of each set's scratch on, 15 a match, a character counted
// at most twice among them.
void AOScriptMatchVotes(const AOTemplateSet *sets, const int32_t *first, int32_t *votes);
// The quarter turn (0-3) all transferred matches of set s lie in; -1 when
// it has none or they lie in several.
int32_t AOSetQuarter(const AOTemplateSet *sets, int32_t s);
// Takes back from votes every transferred match of a character whose
// records (of one font or of several) matched the page at two different
// quarter turns, every match of a Chinese, Japanese or Korean set whose
// matches have no majority quarter (of four or more, the most common
// quarter holds at most half), and every Chinese and kana match where the
// Hangul matches agree on another quarter, and every kana match where a
// third of them lie off their most common quarter, as the drop rules say;
// where the stem side rule fires, every Chinese, kana and Hangul match at
// the reading opposite the stems' as well, and the stems vote for theirs.
// With `engine`, its edge pairs and stems are read as well (the Latin
// lines and stem side rules).
struct AOCues;
void AODropSplitMatches(const AOTemplateSet *sets, int32_t *votes, const AOCues *engine = nullptr);

/* ---- The decision rules ------------------------------------------------------------------------ */

// What a look of the engine has found so far on a page, the facts the
// decision rules read: the sets' matches (character and turn, in the
// scratch) and what they tell of the text, the outline templates' votes,
// the line marks, the stems of syllables, and the look's resolution.
// AOReadCues fills the set fields from the scratch; the engine fills the
// rest where it decides.
// The small marks counted above and below the middle of the text lines
// (AOCountLineMarks).
struct AOLineMarkCount {
    int32_t above, below;
};

// Of the components of a page's bands: pairs of neighbours along a line,
// those whose ends across the line lie within a pixel or so of each other
// at both sides (shared), and of those the ones beside a taller letter
// that shares one of their ends (xheight: x-height letters beside an
// ascender or descender), AOLineShapes.cpp.
struct AOEdgePairs {
    int32_t pairs = 0, shared = 0, xheight = 0;
};

// The best angle of each direction LineAngle weighs (0 the rows, 1 the
// columns), its score (with its better neighbour) and the share of the
// projection at that angle, within the ink's extent, that is near white;
// `chosen` is the direction LineAngle took.
struct AOLineDirections {
    int32_t angle[2] = {0, 90};
    double score[2] = {0, 0};
    int32_t whitePermille[2] = {0, 0};
    int32_t chosen = 0;
};

struct AOCues {
    const AOTemplateSet *sets = nullptr;   // the scratch: every match's character and turn
    int32_t matches[AO_SET_COUNT] = {};    // matches recorded per set
    int32_t voted[AO_SET_COUNT] = {};      // of those, transferred to the votes
    int32_t quarter[AO_SET_COUNT] = {};    // AOSetQuarter per set
    bool scattered[AO_SET_COUNT] = {};     // a Chinese, kana or Hangul set's matches have no majority turn
    int32_t perQuarter[AO_SET_COUNT][4] = {};  // transferred matches per set and quarter turn
    bool split = false;                    // a character matched at two quarter turns
    int64_t cjkVotes = 0;                  // AOCjkSetVotes
    int64_t outlineVotes = 0;              // the outline templates' votes
    int64_t totalVotes = 0;                // all votes of the look so far
    AOLineMarkCount marks{};               // the current area's line marks
    AOEdgePairs edges{};                   // the page's neighbours sharing both ends (AOCountEdgePairs), as given
    AOLineDirections lines{};              // the current area's line directions (LineAngle)
    int32_t stems[4] = {};      // syllable stems per quarter turn of the reading they back (AOCountStemSides)
    int32_t stemAngle[4] = {};  // the angle of that reading along the lines (theta or theta + 180)
    int32_t thinShare = 0;                 // percent of the ink on strokes one pixel wide (first look, below 300 dpi)
    bool bandByOutline = false;            // the band just read was decided by the outline templates alone
    bool outlineAlone = false;             // the look's votes are the outline templates' only
    bool outlineByThree = false;           // their best quarter has three times every other
    bool stemsBack = false;                // the stem side rule fires and its stems back the look's answer
    bool characters = false;               // a character voted
    int32_t dpi = 0;                       // the page's resolution as given (the first look's)
    bool enlarged = false;                 // the look reads the page enlarged past 300 dpi
    bool firm = false;                     // the look's characters decided (the firm rules)
};
void AOReadCues(const AOTemplateSet *sets, AOCues *cues);

// Adds to *out the neighbour pairs of a band's components (lines at theta
// degrees, ends within tol pixels); see AOEdgePairs.
void AOCountEdgePairs(const KTContour *components, int32_t count, int32_t theta, double tol, AOEdgePairs *out);
// Adds to sides[0] the stems of a band (components far longer across its
// lines, at theta degrees, than along them) whose nearest neighbour in
// their line lies clearly nearer before them than after them along the
// line (a Hangul syllable's vowel stem read upright), to sides[1] those for
// which it is the other way round (read turned by a half).
void AOCountStemSides(const KTContour *components, int32_t count, int32_t theta, int32_t *sides);

// Where in a look a rule is asked (AO_STAGE_THIN: after the first look),
// and what a rule that fires does.
// AO_STAGE_LINES: once an area's line direction is measured;
// AO_STAGE_MARKS: before the line marks vote;
// AO_STAGE_OUTLINE: before a band's outline templates vote.
enum AOStage : int32_t {
    AO_STAGE_BAND,
    AO_STAGE_DROP,
    AO_STAGE_FIRM,
    AO_STAGE_LAST,
    AO_STAGE_THIN,
    AO_STAGE_LINES,
    AO_STAGE_MARKS,
    AO_STAGE_OUTLINE
};
enum AOEffect : uint32_t {
    AO_CHECK_BAND = 1u << 0,       // match an outline-decided band against the sets as well
    AO_DROP_SPLIT = 1u << 2,       // a character matched at two turns gives back its votes
    AO_DROP_SCATTER = 1u << 3,     // a Chinese, kana or Hangul set without a majority turn gives back its votes
    AO_DROP_CJK = 1u << 4,         // every Chinese, kana and Hangul match gives back its votes
    AO_NOT_FIRM = 1u << 5,         // the look's answer is not firm
    AO_LINES_THIRD = 1u << 6,      // a line's ascender vote weighs a third
    AO_LAYOUT = 1u << 7,           // the layout votes
    AO_CLOSE_GAPS = 1u << 8,       // the page is looked at again with its one-pixel gaps closed
    AO_OTHER_LINES = 1u << 9,      // the lines run in the direction LineAngle did not take
    AO_NO_MARKS = 1u << 10,        // the line marks do not vote
    AO_CAPITAL_HEIGHT = 1u << 11,  // capital and digit templates vote only at the tall letters' height
    AO_DROP_HAN_KANA = 1u << 12,   // every Chinese and kana match gives back its votes
    AO_DROP_KANA = 1u << 13,       // every kana match gives back its votes
    AO_STEM_SIDE = 1u << 14,       // the matches against the stems' side give back their votes, the stems vote
};
struct AORule {
    const char *name;
    AOStage stage;
    bool (*applies)(const AOCues &);
    uint32_t effect;
    const char *reason;
};
// The rules in the order they are asked, and their count.
const AORule *AORules(int32_t *count);
// The effects of the rules of `stage` that are switched on and apply to
// cues; each that fires logs its name.
uint32_t AOEffects(AOStage stage, const AOCues &cues);
// True where the characters of a page sit in Latin lines (edge pairs of
// the "Latin lines" rule).
bool AOLatinLines(const AOEdgePairs &edges);
// True where neighbours share both ends and hardly any sit beside a taller
// letter: lines of capitals (the "capital lines" rules).
bool AOCapitalLines(const AOEdgePairs &edges);
// The quarter turn of the reading the stems of cues clearly back (many, and
// far more than back the reading turned by a half); -1 where they do not.
int32_t AOStemQuarter(const AOCues &cues);
// Switches a rule off or on again (all are on); false for an unknown name.
bool AOSwitchRule(const char *name, bool on);

/* ---- Latin and MICR outline templates and their rules ------------------------------------------- */

// Rows of a band set, in order.
enum : int32_t {
    AO_POINT_XMIN, AO_POINT_XMAX, AO_POINT_YMIN, AO_POINT_YMAX,
    AO_SEG_XMIN, AO_SEG_XMAX, AO_SEG_YMIN, AO_SEG_YMAX,
};

struct AOContourBands {
    int32_t an[8][22];
};

struct AOContourTemplate {
    uint32_t nWeight;
    char szName[52];
    AOContourBands aBands[2];   // 0 upright, 1 turned by 180 degrees
    int32_t anReserved[16][22];
};

constexpr int32_t AO_TEMPLATE_COUNT = 61;

// Side classes of a profile.
constexpr int32_t AO_EDGE_IRREGULAR = 0x000;
constexpr int32_t AO_EDGE_INDENTED = 0x001;
constexpr int32_t AO_EDGE_NEARFLAT = 0x010;
constexpr int32_t AO_EDGE_FLAT = 0x030;
constexpr int32_t AO_EDGE_BULGING = 0x100;

// The four side profiles of a normalised outline (clockwise, index 5 the
// middle of a side) and their classes.
struct AOSideProfiles {
    int32_t T[11], R[11], B[11], L[11];
    int32_t cT, cR, cB, cL;
};

struct AOTemplateMatch {
    int32_t index;
    int32_t bandSet;
};

constexpr int32_t AO_DEFERRED_CAPACITY = 100;

int32_t AOEdgeClass(const int32_t profile[11]);
int32_t AOLandmarkTestUpright(const int32_t *x, const int32_t *y, int32_t n);
int32_t AOLandmarkTestTurned(const int32_t *x, const int32_t *y, int32_t n);
// Picks and tries the templates the rules allow for one candidate: deferred
// (MICR) matches are appended to the list while it holds fewer than
// AO_DEFERRED_CAPACITY entries; 1 and *direct for a direct match, else 0.
// height: the candidate's height across the lines in pixels; a template is
// tried only from its AOTemplateMinHeight on (INT32_MAX: every template).
int32_t AOEvaluateContourRules(int32_t holes, const AOSideProfiles *p, const int32_t *x, const int32_t *y, int32_t m,
                               const AOContourTemplate *templates, AOTemplateMatch *deferred, int32_t *nDeferred,
                               AOTemplateMatch *direct, int32_t height = INT32_MAX);
// The smallest candidate height in pixels at which template k passes its
// glyph, upright and turned (0: at every size the tables were checked at).
int32_t AOTemplateMinHeight(int32_t k);

// The region recogniser's component record and candidate entry.
struct AOComponent {
    const QXPoint *pPoints;   // outer outline in tracing order
    int32_t nPoints;
};

struct AOCharCandidate {
    const AOComponent *pComponent;
    int64_t reserved;
    int32_t nInnerCount;      // components inside the candidate's box: its holes
    int32_t anBox[4];
};

constexpr int32_t AO_MAX_CANDIDATE_POINTS = 1000;
// Worst-case trace of a 1000-point outline: 99 steps per segment.
constexpr int32_t AO_TRACE_CAPACITY = 99 * AO_MAX_CANDIDATE_POINTS;

// Votes for the upright (nUp) or upside-down (nDown) reading of a region's
// Latin and MICR characters turned by nAngle. The trace buffers hold
// AO_TRACE_CAPACITY entries, the turn buffers AO_MAX_CANDIDATE_POINTS.
// 0 when a template matched or the deferred matches voted, else 1. With
// capitalHeight a capital or digit template whose small letter has another
// shape votes only on a component about as tall as the region's tall
// letters (AO_CAPITAL_HEIGHT).
int32_t AORecognizeContourPositions(int32_t nAngle, int32_t nUp, int32_t nDown, int32_t nUp270, int32_t nUp90,
                                    const AOCharCandidate *pCandidates, int32_t nCandidates, int32_t nThreshold,
                                    int32_t *pnTraceX, int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY,
                                    const AOContourTemplate *pTemplates, int32_t *pnVotes, bool capitalHeight = true);

// Turns one outline by nAngle degrees, normalises it into the 0..99 box and
// traces it (at most AO_TRACE_CAPACITY points into the trace buffers); the
// side profiles go to *profiles when given. 1, or 0 when the shape filter
// skips the outline.
int32_t AOMeasureOutline(const AOComponent *comp, int32_t nAngle, int32_t *pnTurnX, int32_t *pnTurnY,
                         int32_t *pnTraceX, int32_t *pnTraceY, int32_t *m, AOSideProfiles *profiles);

// Traces the ink components of a 1-bit image (bit 1 = ink, rows of bpl
// bytes): outer outlines made clockwise on the page, holes counted, boxes
// up to maxSize - 1 pixels across. *out is released with KTContoursFree.
// 0 or a toolkit code.
int32_t AOTraceComponents(const uint8_t *bits, int32_t bpl, int32_t height, int32_t maxSize, KTContour **out,
                          int32_t *count);

// The outer boundaries and the holes of a 1-bit image (bit 1 = ink, rows of
// bpl bytes) as the toolkit's region tracer finds them, released with the
// holder.
struct AORegions {
    KTRegion *outer = nullptr, *holes = nullptr;
    int32_t nOuter = 0, nHoles = 0, largest = 0, holeLargest = 0;
    AORegions(const uint8_t *bits, int32_t bpl, int32_t height) {
        KTRegionsBuild(bits, bpl, height, &outer, &nOuter, &largest, &holes, &nHoles, &holeLargest);
    }
    ~AORegions() {
        KTRegionsFree(outer, nOuter);
        KTRegionsFree(holes, nHoles);
    }
    AORegions(const AORegions &) = delete;
    AORegions &operator=(const AORegions &) = delete;
};

// Recognises one region whose characters are turned by nAngle degrees (-1:
// not known): contour positions first, then the signature sets over the
// region's traced components. 1 and *pAngle (degrees the content is turned
// clockwise) when one angle has more votes than the threshold, else 0.
int32_t AORecognizeRegion(int32_t nAngle, const AOCharCandidate *pCandidates, int32_t nCandidates,
                          const KTContour *pComponents, int32_t nComponents, int32_t nThreshold, int32_t *pnTraceX,
                          int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY, const AOContourTemplate *pTemplates,
                          int32_t *pnVotes, int32_t *pAngle, bool capitalHeight = true);

// Small marks of a band's text lines (components under minSize pixels,
// under 0.3 of their line's character size) more than 0.2 of that size
// above or below the middle of their line, added to *marks. components are
// traced from a strip at (dx, dy) of the page, theta the lines' direction
// (LineAngle), [u0, u1) the band across the lines (u = -x sin + y cos).
// Marks count only within a character's extent along the line. False when
// memory is short.
bool AOCountLineMarks(const KTContour *components, int32_t count, int32_t dx, int32_t dy, int32_t theta, double u0,
                      double u1, int32_t minSize, int32_t maxSize, AOLineMarkCount *marks);

// The engine's last resort on a page no character or ascender decides: the
// lines of the ink image (w x h bytes, 1 = ink) turned upright by theta
// (degrees, 0-359), their paragraphs' aligned edge. Adds 15 a line to
// votes[theta] for lines aligned at their start, to votes[theta + 180] for
// lines aligned at their end, when one count is at least three times the other.
void AOLayoutVotes(const uint8_t *ink, int32_t w, int32_t h, int32_t dpi, int32_t theta, int32_t *votes);
// The engine's last-resort votes on the projection of an area's ink across
// its lines (bins[u + span], u the distance across the lines turned upright
// by theta): `weight` per line from its ascender and descender ink, and the
// layout cue of the packed ink (rows of (w + 7) / 8 bytes, first pixel in
// the top bit), 15 a line.
void AOAscenderVotes(const int64_t *bins, int32_t span, int32_t dpi, int32_t theta, int32_t weight, int32_t *votes);
void AOLayoutVotesOf(const uint8_t *bits, int32_t w, int32_t h, int32_t dpi, int32_t theta, const int64_t *bins,
                     int32_t span, int32_t *votes);

/* ---- Page ink and line direction (AOLineAngle.cpp) ------------------------ */

// Sixteen bytes at a time for the page-sized passes.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 Load16(const uint8_t *p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A gray row of n pixels thresholded into a packed row ((n + 7) / 8 bytes,
// first pixel in the top bit, the bits past n clear): ink where
// g[x] <= cut (dark) or g[x] > cut. AOThresholdPackRowScalar is the
// reference; the SSE2 kernel does the whole steps of 16 pixels and returns
// the pixels it did (AOThresholdPackRow chooses through qxCpuHas).
void AOThresholdPackRow(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out);
void AOThresholdPackRowScalar(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out);
size_t AOThresholdPackRowSse2(const uint8_t *g, size_t n, uint8_t cut, bool dark, uint8_t *out);
// acc[x] |= row[x].
void OrRow(uint8_t *acc, const uint8_t *row, size_t n);
// The cw cells of one row of packed ink (first pixel in the top bit, at
// least (cw * g + 7) / 8 + 1 bytes readable): cells[cx] is 1 where any of
// pixels cx * g .. cx * g + g - 1 is ink, else 0; g from 1 to 4.
// AOInkCellsBits is the cell-at-a-time reference of AOInkCells, which
// reads a byte at a time where g divides 8.
void AOInkCells(const uint8_t *row, int32_t cw, int32_t g, uint8_t *cells);
void AOInkCellsBits(const uint8_t *row, int32_t cw, int32_t g, uint8_t *cells);
// The ink cells of a cell image listed by rows: the x of row y's cells
// are x[begin .. end).
struct AOCellRow {
    int32_t y;
    size_t begin, end;
};
// Counts the listed cells into the projections of n angles (1 to 4, 16.16
// sines and cosines; |-x sin + y cos| below span): ++bins[k][u + span],
// u = (-x * sin[k] + y * cos[k] + 32768) >> 16. AOCountCellsEach is the
// cell-and-angle-at-a-time reference of AOCountCells, which passes over
// the cells once for all n angles, with one product a cell and two angles.
void AOCountCells(const int32_t *x, const AOCellRow *rows, size_t nRows, const int64_t *sin, const int64_t *cos,
                  int32_t n, int32_t span, int64_t *const *bins);
void AOCountCellsEach(const int32_t *x, const AOCellRow *rows, size_t nRows, const int64_t *sin, const int64_t *cos,
                      int32_t n, int32_t span, int64_t *const *bins);
// The direction of the text lines, whole degrees clockwise from the rows,
// of packed ink (w x h pixels, rows of bpl bytes, first pixel in the top
// bit) at dpi: within 15 degrees of 0 or 90, the most peaked projection of
// a 75-dpi cell image, together with its better neighbour. With `dirs`,
// what it found of both directions (AOLineDirections).
int32_t LineAngle(const uint8_t *ink, size_t bpl, int32_t w, int32_t h, int32_t dpi, AOLineDirections *dirs = nullptr);
// The projection of packed ink (rows of (w + 7) / 8 bytes) across the lines
// turned upright by theta into *binBlock: bins[u + span] counts the ink
// pixels at distance u across the lines. Returns span, -1 when memory is
// short.
class QXBlock;
int32_t LineProjection(const uint8_t *bits, int32_t w, int32_t h, int32_t theta, QXBlock *binBlock);
