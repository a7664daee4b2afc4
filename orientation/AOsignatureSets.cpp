/*
 * AOsignatureSets.cpp - the five signature template sets and the matching
 * of a region's character components against them.
 *
 * Every component whose outline is long enough is compared with the group
 * of its hole count in each set: a projection gate on the harmonics, the
 * three nearest templates by L1 distance, the cyclic shift that places the
 * template's reference point on the contour, and the local-code and aspect
 * tests. A confirmed match votes for the direction of that point from the
 * centroid, in whole degrees: at once, or through the sets' page scratch,
 * where Latin letters only support angles the other scripts already hold.
 * A component that two sets read at different quarter turns votes in
 * neither, and the scratch takes a character (but Hangul) at most twice a
 * page.
 *
 * The sets' groups are filled from the generated tables when the build has
 * them; a group without records matches nothing. The generated groups'
 * harmonics are packed once more in 16 bits for the projection gate.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;

// Matches of one character that count on a page, per set (but Hangul).
constexpr int32_t kPerCode = 2;

// Matches of one set a page needs before their lack of a majority turn
// takes them back.
constexpr int32_t kMajorityMatches = 4;

// Votes at an angle from which the transfer holds it confirmed for the
// Latin letters' matches (more than four matches).
constexpr int32_t kConfirmVotes = 61;

struct AOGeneratedGroup {
    const AOSignatureTemplate *records;
    int32_t count;
};

#include "orientation/AOSignatureSets.inc"

// Generated records whose harmonics are held again as 16-bit values.
constexpr int32_t kPackedCapacity = 1024;

// The groups point into the generated records; the scratch starts clear.
// Each generated group's harmonics are also packed once, for the
// projection gate, when they fit (a group that does not is gated from its
// records).
struct SetsHolder {
    AOTemplateSet sets[AO_SET_COUNT] = {};
    std::array<AOPackedFourier, kPackedCapacity> packed{};
    const AOPackedFourier *packedGroup[AO_SET_COUNT][12] = {};
    SetsHolder() {
        int32_t used = 0;
        for (int32_t s = 0; s < AO_SET_COUNT; ++s)
            for (int32_t h = 0; h < 12; ++h) {
                const AOGeneratedGroup &g = kGeneratedGroups[s][h];
                sets[s].apTemplates[h] = g.records;
                sets[s].anCount[h] = g.count;
                if (g.records == nullptr || g.count <= 0 || g.count > kPackedCapacity - used) continue;
                bool fits = true;
                for (int32_t i = 0; i < g.count; ++i)
                    for (int32_t k = 0; k < 16; ++k) {
                        const int32_t v = g.records[i].anFourier[k];
                        fits = fits && v <= AO_PACKED_FOURIER_MAX && v >= -AO_PACKED_FOURIER_MAX;
                        packed[used + i][k] = static_cast<int16_t>(fits ? v : 0);
                    }
                if (!fits) continue;
                packedGroup[s][h] = &packed[used];
                used += g.count;
            }
    }
} Holder;

AOTemplateSet *const Sets = Holder.sets;

// Direction of contour point p from the centroid, degrees from straight down
// (byUpward 0) or straight up (1); false for a point on the centroid.
bool DirectionOf(const QXPoint &p, double cx, double cy, uint8_t upward, double *a) {
    const double dx = p.x - cx, dy = p.y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 0)) return false;
    double v = (upward == 0 ? dy : -dy) / r;
    v = v < -1 ? -1 : v > 1 ? 1 : v;
    double angle = std::acos(v) * 180.0 / M_PI;
    if (upward == 0 ? p.x > cx : p.x < cx) angle = 360.0 - angle;
    *a = angle;
    return true;
}

bool NearGrid(double a, double ref, int32_t set) {
    const double sum = std::trunc(a + ref);
    if (!std::isfinite(sum) || std::fabs(sum) > 1e9) return false;
    const int64_t g = std::llabs(static_cast<int64_t>(sum));
    const int64_t m180 = g % 180, m90 = g % 90;
    if (m180 <= 12 || m180 >= 168) return true;
    return set != 3 && (m90 <= 12 || m90 >= 78);
}

// The quarter turn nearest to a vote's angle.
int32_t QuarterOf(int32_t a) { return ((a + 45) % 360) / 90; }

// Matches of code among the first n entries of a set's scratch.
int32_t CodeMatches(const AOTemplateSet &set, int32_t code, int32_t n) {
    int32_t same = 0;
    for (int32_t j = 0; j < n && j < AO_SET_SCRATCH; ++j) same += set.anMatchCode[j] == code;
    return same;
}

int32_t Degree(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return -1;
    const int64_t d = static_cast<int64_t>(std::trunc(v));
    return static_cast<int32_t>(((d % 360) + 360) % 360);
}

}  // namespace

AOTemplateSet *AOTemplateSets() { return Sets; }

void AOClearSetScratch() {
    for (AOTemplateSet &s : Holder.sets) {
        s.nMatches = 0;
        s.nVoted = 0;
        memset(s.anMatchCode, 0, sizeof s.anMatchCode);
        memset(s.aszMatchLabel, 0, sizeof s.aszMatchLabel);
        memset(s.anMatchAngle, 0, sizeof s.anMatchAngle);
    }
}

int32_t AOMatchSignatureSets(AOTemplateSet *sets, const KTContour *components, int32_t count, int32_t maxHoles,
                             int32_t minPoints, double ref, int32_t *votes, int32_t threshold) {
    if (sets == nullptr || components == nullptr || votes == nullptr || count < 1) return 0;
    const uint64_t key = KT_OWN_KEY();
    KTScope scope(kSlot, key);
    // Only threshold 60 records; the scratch holds 20 matches.
    int32_t limit = threshold < 315 ? AO_SET_SCRATCH : threshold / AO_VOTE_UNIT;
    if (limit > AO_SET_SCRATCH) limit = AO_SET_SCRATCH;
    AOSignatureTemplate comp{};
    AOSignatureWork work;
    AOSignatureWorkInit(&work, key);
    const bool hasRef = ref != -1.0;
    for (int32_t ci = 0; ci < count; ++ci) {
        const KTContour &k = components[ci];
        const KTOutline *o = k.outline;
        if (o == nullptr || o->points == nullptr) continue;
        if (static_cast<int64_t>(k.holeCount) > maxHoles || static_cast<int64_t>(o->count) < minPoints) continue;
        if (o->count > INT32_MAX / 128) continue;
        const int32_t n = static_cast<int32_t>(o->count);
        const QXPoint *pts = o->points;
        // A component whose record cannot be built is not matched.
        if (AOComputeSignature(pts, n, &work, &comp) != KT_SUCCESS) continue;
        const double cx = work.centroid.x, cy = work.centroid.y;
        const int32_t h = k.holeCount > 11 ? 11 : static_cast<int32_t>(k.holeCount);
        // The component's match in each set, kept until all sets are tried.
        struct Found {
            int32_t set, angle;
            const AOSignatureTemplate *t;
        } found[AO_SET_COUNT];
        int32_t nFound = 0;
        for (int32_t s = 0; s < AO_SET_COUNT; ++s) {
            AOTemplateSet &set = sets[s];
            const AOSignatureTemplate *T = set.apTemplates[h];
            const int32_t nt = set.anCount[h];
            if (T == nullptr || nt <= 0) continue;
            if (threshold == AO_RECORD_THRESHOLD && set.nMatches >= limit) return 0;
            AOProjectionResult proj{};
            // The generated group's packed harmonics; other records have none.
            const AOGeneratedGroup &g = kGeneratedGroups[s][h];
            const AOPackedFourier *packed = g.records == T && g.count == nt ? Holder.packedGroup[s][h] : nullptr;
            const int32_t b = AOBestProjectionTemplatePacked(T, packed, nt, &comp, &proj);
            if (b < 0 || !(T[b].dProjLimit > proj.distance)) continue;
            AOCandidatePair pairs[3] = {};
            int32_t nPairs = 0;
            AONearestTemplatesL1Packed(T, packed, nt, &comp, pairs, 3, &nPairs);
            for (int32_t pi = 0; pi < nPairs; ++pi) {
                const AOSignatureTemplate &t = T[pairs[pi].index];
                if (pairs[pi].distance >= t.nL1Limit) continue;
                const int32_t shift = AOBestCyclicShift(&t, &comp);
                int32_t p = static_cast<int32_t>(int64_t{n} * shift / 128);
                p = AORefineContourPosition(&work.distances, &t, p);
                if (p < 0 || p >= n) continue;
                double a = 0;
                bool ok = DirectionOf(pts[p], cx, cy, t.byUpward, &a);
                if (ok && hasRef && !NearGrid(a, ref, s)) {
                    ok = false;
                    for (int32_t q : {p == 0 ? n - 1 : p - 1, p == n - 1 ? 0 : p + 1}) {
                        double aq = 0;
                        if (DirectionOf(pts[q], cx, cy, t.byUpward, &aq) && NearGrid(aq, ref, s)) {
                            p = q;
                            a = aq;
                            ok = true;
                            break;
                        }
                    }
                }
                if (!ok) continue;
                // Both tests must pass; the aspect test, which costs less,
                // runs first.
                double centre[2] = {cx, cy};
                if (AOCheckAspect(pts, n, centre, p, &t) == 0) continue;
                if (AOCheckLocalCode(pts, n, &work.centroid, p, &t) == 0) continue;
                int32_t v;
                if (!hasRef) {
                    v = Degree(a + 0.5);
                } else {
                    const int32_t q = Degree(a + ref + 720);
                    const double base = q >= 45 && q < 135 ? 450 : q >= 135 && q < 225 ? 540 : q >= 225 && q < 315 ? 630 : 360;
                    v = q < 0 ? -1 : Degree(0.5 - ref + base);
                }
                if (v < 0) continue;
                found[nFound++] = Found{s, v, &t};
                break;   // one match per set and component
            }
        }
        // One shape read as two characters at two different turns (a serif
        // "c" and a Japanese character turned by a half, say) says nothing
        // of the turn: neither match counts.
        bool split = false;
        for (int32_t i = 1; i < nFound && !split; ++i)
            split = QuarterOf(found[i].angle) != QuarterOf(found[0].angle);
        if (split) continue;
        for (int32_t i = 0; i < nFound; ++i) {
            AOTemplateSet &set = sets[found[i].set];
            const int32_t v = found[i].angle;
            if (threshold == AO_RECORD_THRESHOLD) {
                // A character that matched kPerCode times on the page already
                // adds nothing more: a shape met over and over that only
                // looks like it (a Latin letter of another face) would
                // otherwise outvote the rest of the text alone. Hangul is
                // left out: its records are mostly letters that recur in
                // most syllables, and Korean text needs their every vote.
                if (found[i].set != 2 && CodeMatches(set, found[i].t->nCharCode, set.nMatches) >= kPerCode) continue;
                set.anMatchAngle[set.nMatches] = v;
                set.anMatchCode[set.nMatches] = found[i].t->nCharCode;
                memcpy(set.aszMatchLabel[set.nMatches], found[i].t->szLabel, sizeof found[i].t->szLabel);
                set.aszMatchLabel[set.nMatches][15] = '\0';
                if (++set.nMatches >= limit) return 0;
            } else if (threshold == 10000000) {
                votes[v] += AO_VOTE_UNIT;
            }
        }
    }
    return 0;
}

namespace {

// Scratch counts outside the 20 entries are read as none.
bool ValidScratch(const AOTemplateSet &s) {
    return s.nVoted >= 0 && s.nMatches <= AO_SET_SCRATCH && s.nVoted <= s.nMatches;
}

// True when a set's transferred matches have no majority turn: of
// kMajorityMatches or more, the most common quarter holds at most half.
bool NoMajorityTurn(const AOTemplateSet &set) {
    int32_t perQuarter[4] = {}, n = 0;
    for (int32_t j = 0; j < set.nVoted; ++j) {
        const int32_t b = set.anMatchAngle[j];
        if (b >= 0 && b < 360) ++perQuarter[QuarterOf(b)], ++n;
    }
    const int32_t top = std::max(std::max(perQuarter[0], perQuarter[1]), std::max(perQuarter[2], perQuarter[3]));
    return n >= kMajorityMatches && 2 * top <= n;
}

// True when the character of a set's transferred match i also matched the
// page at another quarter turn. A character is upright in one turn on a
// page: records of it that matched at two (one record twice, or the
// records of two fonts) took some other shape for it at least once, and
// which match that was is unknown.
bool SplitMatch(const AOTemplateSet &set, int32_t i) {
    const int32_t a = set.anMatchAngle[i];
    if (a < 0 || a >= 360) return false;
    for (int32_t j = 0; j < set.nVoted; ++j) {
        const int32_t b = set.anMatchAngle[j];
        if (b >= 0 && b < 360 && QuarterOf(b) != QuarterOf(a) && set.anMatchCode[j] == set.anMatchCode[i]) return true;
    }
    return false;
}

}  // namespace

void AOTransferSetVotes(AOTemplateSet *sets, int32_t *votes) {
    if (sets == nullptr || votes == nullptr) return;
    int32_t confirmed[16];
    int32_t nConfirmed = 0;
    for (int32_t s : {AO_SET_CHINESE, AO_SET_KANA, AO_SET_HANGUL, AO_SET_DIGITS}) {
        AOTemplateSet &set = sets[s];
        if (!ValidScratch(set)) continue;
        for (int32_t i = set.nVoted; i < set.nMatches; ++i) {
            const int32_t a = set.anMatchAngle[i];
            if (a < 0 || a >= 360) continue;
            votes[a] += AO_VOTE_UNIT;
            bool known = false;
            for (int32_t j = 0; j < nConfirmed; ++j) known = known || confirmed[j] == a;
            if (votes[a] >= kConfirmVotes && !known && nConfirmed < 16) confirmed[nConfirmed++] = a;
        }
        set.nVoted = set.nMatches;
    }
    AOTemplateSet &latin = sets[AO_SET_LATIN];
    if (!ValidScratch(latin)) return;
    for (int32_t i = latin.nVoted; i < latin.nMatches; ++i) {
        const int32_t a = latin.anMatchAngle[i];
        if (a < 0 || a >= 360) continue;
        bool known = nConfirmed == 0;
        for (int32_t j = 0; j < nConfirmed; ++j) known = known || confirmed[j] == a;
        if (known) votes[a] += AO_VOTE_UNIT;
    }
    latin.nVoted = latin.nMatches;
}

int64_t AOCjkSetVotes(const AOTemplateSet *sets) {
    if (sets == nullptr) return 0;
    int64_t v = 0;
    for (int32_t s = AO_SET_CHINESE; s <= AO_SET_HANGUL; ++s)
        if (ValidScratch(sets[s]))
            for (int32_t i = 0; i < sets[s].nVoted; ++i)
                if (sets[s].anMatchAngle[i] >= 0 && sets[s].anMatchAngle[i] < 360) v += AO_VOTE_UNIT;
    return v;
}

void AOScriptMatchVotes(const AOTemplateSet *sets, const int32_t *first, int32_t *votes) {
    if (sets == nullptr || first == nullptr || votes == nullptr) return;
    for (int32_t s = AO_SET_CHINESE; s <= AO_SET_HANGUL; ++s) {
        const AOTemplateSet &set = sets[s];
        if (!ValidScratch(set) || first[s] < 0) continue;
        for (int32_t i = first[s]; i < set.nMatches; ++i) {
            const int32_t a = set.anMatchAngle[i];
            if (a < 0 || a >= 360) continue;
            int32_t same = 0;
            for (int32_t j = first[s]; j < i; ++j) same += set.anMatchCode[j] == set.anMatchCode[i];
            if (same < kPerCode) votes[a] += AO_VOTE_UNIT;
        }
    }
}

int32_t AOSetQuarter(const AOTemplateSet *sets, int32_t s) {
    if (sets == nullptr || s < 0 || s >= AO_SET_COUNT || !ValidScratch(sets[s])) return -1;
    const AOTemplateSet &set = sets[s];
    int32_t quarter = -1;
    for (int32_t i = 0; i < set.nVoted; ++i) {
        const int32_t a = set.anMatchAngle[i];
        if (a < 0 || a >= 360 || (quarter >= 0 && QuarterOf(a) != quarter)) return -1;
        quarter = QuarterOf(a);
    }
    return quarter;
}

void AOReadCues(const AOTemplateSet *sets, AOCues *cues) {
    if (cues == nullptr) return;
    cues->sets = sets;
    for (int32_t s = 0; s < AO_SET_COUNT; ++s) {
        const bool valid = sets != nullptr && ValidScratch(sets[s]);
        cues->matches[s] = valid ? sets[s].nMatches : 0;
        cues->voted[s] = valid ? sets[s].nVoted : 0;
        cues->quarter[s] = AOSetQuarter(sets, s);
        cues->scattered[s] = valid && s <= AO_SET_HANGUL && NoMajorityTurn(sets[s]);
        for (int32_t k = 0; k < 4; ++k) cues->perQuarter[s][k] = 0;
        for (int32_t i = 0; valid && i < sets[s].nVoted; ++i) {
            const int32_t a = sets[s].anMatchAngle[i];
            if (a >= 0 && a < 360) ++cues->perQuarter[s][QuarterOf(a)];
        }
    }
    cues->cjkVotes = AOCjkSetVotes(sets);
    // A character whose records matched the page at two quarter turns.
    cues->split = false;
    for (int32_t s : {AO_SET_CHINESE, AO_SET_KANA, AO_SET_HANGUL, AO_SET_DIGITS}) {
        if (sets == nullptr || !ValidScratch(sets[s])) continue;
        for (int32_t i = 0; i < sets[s].nVoted && !cues->split; ++i) cues->split = SplitMatch(sets[s], i);
    }
}

// The stems' vote where the stem side rule fires: as much as four
// matches, so that with one match more it decides a page.
constexpr int32_t kStemWeight = 4 * AO_VOTE_UNIT;

void AODropSplitMatches(const AOTemplateSet *sets, int32_t *votes, const AOCues *engine) {
    if (sets == nullptr || votes == nullptr) return;
    AOCues cues;
    AOReadCues(sets, &cues);
    if (engine != nullptr) {
        cues.edges = engine->edges;
        std::copy(engine->stems, engine->stems + 4, cues.stems);
        std::copy(engine->stemAngle, engine->stemAngle + 4, cues.stemAngle);
    }
    const uint32_t effects = AOEffects(AO_STAGE_DROP, cues);
    // The stem side rule: the matches at the reading opposite the stems'.
    const int32_t stems = (effects & AO_STEM_SIDE) ? AOStemQuarter(cues) : -1;
    for (int32_t s : {AO_SET_CHINESE, AO_SET_KANA, AO_SET_HANGUL, AO_SET_DIGITS}) {
        const AOTemplateSet &set = sets[s];
        if (!ValidScratch(set)) continue;
        const bool whole = ((effects & AO_DROP_SCATTER) && cues.scattered[s]) ||
                           ((effects & AO_DROP_CJK) && s != AO_SET_DIGITS) ||
                           ((effects & AO_DROP_HAN_KANA) && (s == AO_SET_CHINESE || s == AO_SET_KANA)) ||
                           ((effects & AO_DROP_KANA) && s == AO_SET_KANA);
        for (int32_t i = 0; i < set.nVoted; ++i) {
            const int32_t a = set.anMatchAngle[i];
            if (a < 0 || a >= 360) continue;
            const bool against = stems >= 0 && s != AO_SET_DIGITS && QuarterOf(a) == (stems + 2) % 4;
            if (whole || against || ((effects & AO_DROP_SPLIT) && SplitMatch(set, i))) votes[a] -= AO_VOTE_UNIT;
        }
    }
    if (stems >= 0) votes[cues.stemAngle[stems]] += kStemWeight;
}

int32_t AORecognizeSets(const KTContour *components, int32_t count, double ref, int32_t *votes, int32_t threshold) {
    AOMatchSignatureSets(Sets, components, count, 10, 32, ref, votes, threshold);
    if (threshold == AO_RECORD_THRESHOLD) AOTransferSetVotes(Sets, votes);
    return 0;
}
