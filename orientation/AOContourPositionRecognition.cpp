/*
 * AOContourPositionRecognition.cpp - the Latin and MICR outline templates
 * and their process-wide cache.
 *
 * A template is the outer outline of one character reduced to 20 points in
 * a 0..99 box, starting at the left-most point of the top line and running
 * clockwise. From the points follow two band sets, upright and turned by
 * 180 degrees: a 20-wide point band around each point, in order, and a
 * segment band around each pair of neighbouring bands; an outline matches
 * when it visits the point bands in order without leaving the segment
 * bands.
 *
 * Templates whose point list the build does not carry get band sets that no
 * outline can enter: they take part in the rules but never match. A
 * template whose glyph passes its bands only from some size on is tried
 * only on candidates at least that tall (AOTemplateMinHeight).
 *
 * A capital or digit matched on a component of x-height is another letter
 * (an x-height letter turned by a half can trace an L or a 5): under the
 * "capitals at their height" rule such a match votes only on a component
 * about as tall as the region's tall letters.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/Public.h"
#include "orientation/AOLib.h"

static constexpr const char kLogSource[] = "AOContourPositionRecognition";

namespace {

struct TemplateSource {
    const char *name;
    uint32_t weight;
};

// The 20-point outlines, generated from rendered glyphs (tools/aotables);
// a template without one gets band sets no outline enters. minHeight: the
// candidate height in pixels from which the outline passes its glyph (0:
// at every size the generator checks).
struct TemplateOutline {
    int32_t present;
    int32_t x[20];
    int32_t y[20];
    int32_t minHeight;
};

constexpr TemplateOutline kOutlines[AO_TEMPLATE_COUNT] = {
#include "orientation/AOContourTemplates.inc"
};

constexpr TemplateSource kSources[AO_TEMPLATE_COUNT] = {
    {"NUM_2_ARIAL", 15}, {"NUM_3_ARIAL", 15}, {"NUM_4_ARIAL", 20}, {"NUM_5_ARIAL", 5}, {"NUM_7_ARIAL", 5},
    {"NUM_2_TIMESNEWROMAN", 15}, {"NUM_3_TIMESNEWROMAN", 15}, {"NUM_4_TIMESNEWROMAN", 20},
    {"NUM_5_TIMESNEWROMAN", 5}, {"NUM_7_TIMESNEWROMAN", 5}, {"NUM_1_MICR", 10}, {"NUM_2_MICR", 0},
    {"NUM_3_MICR", 15}, {"NUM_4_MICR", 15}, {"NUM_5_MICR", 0}, {"NUM_6_MICR", 10}, {"NUM_7_MICR", 20},
    {"NUM_8_MICR", 0}, {"NUM_9_MICR", 10}, {"ENG_A_ARIAL", 15}, {"ENG_C_ARIAL", 15}, {"ENG_E_ARIAL", 0},
    {"ENG_F_ARIAL", 15}, {"ENG_G_ARIAL", 15}, {"ENG_J_ARIAL", 0}, {"ENG_K_ARIAL", 0}, {"ENG_L_ARIAL", 5},
    {"ENG_M_ARIAL", 15}, {"ENG_R_ARIAL", 15}, {"ENG_T_ARIAL", 5}, {"ENG_W_ARIAL", 15},
    {"ENG_A_TIMESNEWROMAN", 15}, {"ENG_C_TIMESNEWROMAN", 15}, {"ENG_E_TIMESNEWROMAN", 10},
    {"ENG_F_TIMESNEWROMAN", 15}, {"ENG_G_TIMESNEWROMAN", 15}, {"ENG_J_TIMESNEWROMAN", 15},
    {"ENG_K_TIMESNEWROMAN", 0}, {"ENG_L_TIMESNEWROMAN", 5}, {"ENG_M_TIMESNEWROMAN", 15},
    {"ENG_R_TIMESNEWROMAN", 15}, {"ENG_T_TIMESNEWROMAN", 5}, {"ENG_W_TIMESNEWROMAN", 15}, {"ENG_a_ARIAL", 15},
    {"ENG_e_ARIAL", 10}, {"ENG_f_ARIAL", 15}, {"ENG_h_ARIAL", 15}, {"ENG_k_ARIAL", 15}, {"ENG_m_ARIAL", 15},
    {"ENG_r_ARIAL", 15}, {"ENG_t_ARIAL", 15}, {"ENG_y_ARIAL", 15}, {"ENG_a_TIMESNEWROMAN", 15},
    {"ENG_e_TIMESNEWROMAN", 10}, {"ENG_f_TIMESNEWROMAN", 15}, {"ENG_h_TIMESNEWROMAN", 15},
    {"ENG_k_TIMESNEWROMAN", 15}, {"ENG_m_TIMESNEWROMAN", 15}, {"ENG_r_TIMESNEWROMAN", 15},
    {"ENG_t_TIMESNEWROMAN", 15}, {"ENG_y_TIMESNEWROMAN", 15},
};

// Bands of one set from the 20 points; `turned` picks the markers of the
// turned set.
void FillBands(AOContourBands &b, const int32_t *x, const int32_t *y, bool turned) {
    const int32_t pointMarker = turned ? 100 : -1;
    const int32_t segLow = turned ? -2 : -1, segHigh = turned ? 100 : 101;
    for (int32_t i = 0; i <= 20; ++i) {
        const int32_t px = x[i % 20], py = y[i % 20];
        b.an[AO_POINT_XMIN][i] = px - 10;
        b.an[AO_POINT_XMAX][i] = px + 10;
        b.an[AO_POINT_YMIN][i] = py - 10;
        b.an[AO_POINT_YMAX][i] = py + 10;
    }
    for (int32_t r = AO_POINT_XMIN; r <= AO_POINT_YMAX; ++r) b.an[r][21] = pointMarker;
    auto mn = [](int32_t a, int32_t c) { return a < c ? a : c; };
    auto mx = [](int32_t a, int32_t c) { return a > c ? a : c; };
    for (int32_t i = 1; i <= 20; ++i) {
        b.an[AO_SEG_XMIN][i] = mn(b.an[AO_POINT_XMIN][i - 1], b.an[AO_POINT_XMIN][i]) - 10;
        b.an[AO_SEG_XMAX][i] = mx(b.an[AO_POINT_XMAX][i - 1], b.an[AO_POINT_XMAX][i]) + 10;
        b.an[AO_SEG_YMIN][i] = mn(b.an[AO_POINT_YMIN][i - 1], b.an[AO_POINT_YMIN][i]) - 10;
        b.an[AO_SEG_YMAX][i] = mx(b.an[AO_POINT_YMAX][i - 1], b.an[AO_POINT_YMAX][i]) + 10;
    }
    for (int32_t i : {0, 21}) {
        b.an[AO_SEG_XMIN][i] = b.an[AO_SEG_YMIN][i] = segLow;
        b.an[AO_SEG_XMAX][i] = b.an[AO_SEG_YMAX][i] = segHigh;
    }
}

// Bands no outline enters: point bands empty, segment bands inverted.
void FillClosed(AOContourBands &b) {
    for (int32_t i = 0; i < 22; ++i) {
        for (int32_t r = AO_POINT_XMIN; r <= AO_POINT_YMAX; ++r) b.an[r][i] = -1;
        b.an[AO_SEG_XMIN][i] = b.an[AO_SEG_YMIN][i] = 101;
        b.an[AO_SEG_XMAX][i] = b.an[AO_SEG_YMAX][i] = -1;
    }
}

AOContourTemplate *Block = nullptr;
int32_t Busy = 0;
// The two sides of a duplex scanner may ask for the block at once: the
// build and the release run under one lock.
std::mutex CacheLock;

}  // namespace

int32_t AOBuildTemplates(AOContourTemplate **block) {
    if (block == nullptr) return ERR_BADVALUE;
    *block = static_cast<AOContourTemplate *>(
        AllocateMemoryInternal(nullptr, sizeof(AOContourTemplate) * AO_TEMPLATE_COUNT, 0x40));
    if (*block == nullptr) {
        WriteDebugLog(static_cast<int32_t>(0x80000001), "", "", "[%s:%d] Allocate memory failed.\n", kLogSource,
                      __LINE__);
        return ERR_LOWMEMORY;
    }
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k) {
        AOContourTemplate &t = (*block)[k];
        const TemplateSource &s = kSources[k];
        t.nWeight = s.weight;
        strncpy(t.szName, s.name, sizeof t.szName - 1);
        const TemplateOutline &o = kOutlines[k];
        if (o.present == 0) {
            FillClosed(t.aBands[0]);
            FillClosed(t.aBands[1]);
            continue;
        }
        int32_t tx[20], ty[20];
        for (int32_t i = 0; i < 20; ++i) {
            tx[i] = 99 - o.x[i];
            ty[i] = 99 - o.y[i];
        }
        FillBands(t.aBands[0], o.x, o.y, false);
        FillBands(t.aBands[1], tx, ty, true);
    }
    return 0;
}

AOContourTemplate *AOTemplateCache(int32_t mode) {
    std::lock_guard<std::mutex> hold(CacheLock);
    if (mode == 0) {
        if (Busy != 0 || Block != nullptr) return Block;
        Busy = 1;
        AOBuildTemplates(&Block);
        --Busy;
        return Block;
    }
    if (mode == 1) {
        if (Busy != 0) return Block;
        if (Block == nullptr) return nullptr;
        Busy = 1;
        FreeMemoryInternal(Block);
        --Busy;
        Block = nullptr;
        return nullptr;
    }
    return Block;
}

/* ---- Contour-position recognition ---------------------------------------------------------------- */

namespace {

// Turns, boxes, normalises and traces one candidate; false when it is skipped.
bool MeasureCandidate(const AOComponent &comp, int64_t C, int64_t S, int32_t *turnX, int32_t *turnY,
                      int32_t *traceX, int32_t *traceY, int32_t *m, AOSideProfiles *p) {
    const int32_t n = comp.nPoints;
    // An outline without points has no closing segment.
    if (comp.pPoints == nullptr || n < 1 || n > AO_MAX_CANDIDATE_POINTS) return false;
    int64_t tx[AO_MAX_CANDIDATE_POINTS], ty[AO_MAX_CANDIDATE_POINTS];
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t x = comp.pPoints[i].x, y = comp.pPoints[i].y;
        tx[i] = x * C - y * S;
        ty[i] = y * C + x * S;
        if (i == 0 || tx[i] < minX) minX = tx[i];
        if (i == 0 || tx[i] > maxX) maxX = tx[i];
        if (i == 0 || ty[i] < minY) minY = ty[i];
        if (i == 0 || ty[i] > maxY) maxY = ty[i];
    }
    const int64_t w = maxX - minX, h = maxY - minY;
    int64_t wd = w, hd = h;
    if (w > 0 && h > 0) {
        if (h < w / 3 || w < h / 3) return false;
    } else if (w > 0) {
        if (w > 5) return false;
        hd = 1;
    } else {
        wd = 1;
        if (h > 0 && h / 3 > 1) return false;
        if (h == 0) hd = 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        turnX[i] = static_cast<int32_t>((tx[i] - minX) * 99 / wd);
        turnY[i] = static_cast<int32_t>((ty[i] - minY) * 99 / hd);
    }
    const int32_t W = static_cast<int32_t>(w * 99 / wd), H = static_cast<int32_t>(h * 99 / hd);
    int32_t count = 0;
    for (int32_t i = 0; i < n && count < AO_TRACE_CAPACITY; ++i) {
        const int32_t x0 = turnX[i], y0 = turnY[i];
        const int32_t next = i + 1 < n ? i + 1 : 0;
        const int32_t dx = turnX[next] - x0, dy = turnY[next] - y0;
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        const int32_t len = std::max(ax, ay);
        const int32_t steps = std::min(len, AO_TRACE_CAPACITY - count);
        // x0 + k * dx / len (truncated toward zero) stepwise. Along the
        // longer side that is x0 + k (or x0 - k); along the other the
        // quotients of k * |d| / len grow by at most one a step.
        const bool alongX = ax == len;
        const int32_t major0 = alongX ? x0 : y0, minor0 = alongX ? y0 : x0;
        const int32_t majorStep = (alongX ? dx : dy) < 0 ? -1 : 1, minorStep = (alongX ? dy : dx) < 0 ? -1 : 1;
        const int32_t minorLen = alongX ? ay : ax;
        int32_t *major = (alongX ? traceX : traceY) + count, *minor = (alongX ? traceY : traceX) + count;
        int32_t q = 0, r = 0;
        for (int32_t k = 0; k < steps; ++k) {
            major[k] = major0 + majorStep * k;
            minor[k] = minor0 + minorStep * q;
            if ((r += minorLen) >= len) r -= len, ++q;
        }
        count += steps;
    }
    *m = count;
    int32_t sx[11], sy[11], rawB[11], rawR[11];
    for (int32_t i = 0; i < 11; ++i) {
        sx[i] = i * W / 10;
        sy[i] = i * H / 10;
        p->T[i] = H;
        p->L[i] = W;
        rawB[i] = rawR[i] = 0;
    }
    // The sample lines each coordinate value lies on (bit i: sx[i] or
    // sy[i]); the traced points lie within 0..99.
    uint16_t onX[100] = {}, onY[100] = {};
    for (int32_t i = 0; i < 11; ++i) {
        if (sx[i] >= 0 && sx[i] < 100) onX[sx[i]] = static_cast<uint16_t>(onX[sx[i]] | 1u << i);
        if (sy[i] >= 0 && sy[i] < 100) onY[sy[i]] = static_cast<uint16_t>(onY[sy[i]] | 1u << i);
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t x = traceX[k], y = traceY[k];
        for (unsigned bits = x >= 0 && x < 100 ? onX[x] : 0u; bits != 0; bits &= bits - 1) {
            const int32_t i = std::countr_zero(bits);
            if (y < p->T[i]) p->T[i] = y;
            if (y > rawB[10 - i]) rawB[10 - i] = y;
        }
        for (unsigned bits = y >= 0 && y < 100 ? onY[y] : 0u; bits != 0; bits &= bits - 1) {
            const int32_t i = std::countr_zero(bits);
            if (x < p->L[10 - i]) p->L[10 - i] = x;
            if (x > rawR[i]) rawR[i] = x;
        }
    }
    for (int32_t j = 0; j < 11; ++j) {
        p->B[j] = H - rawB[j];
        p->R[j] = W - rawR[j];
    }
    p->cT = AOEdgeClass(p->T);
    p->cR = AOEdgeClass(p->R);
    p->cB = AOEdgeClass(p->B);
    p->cL = AOEdgeClass(p->L);
    return true;
}

int32_t VoteIndex(int32_t v) { return ((v % 360) + 360) % 360; }

// Height of a component across the lines (turned by C, S), in 1/1024 pixel.
int64_t TurnedHeight(const AOComponent &comp, int64_t C, int64_t S) {
    int64_t lo = 0, hi = 0;
    for (int32_t i = 0; i < comp.nPoints; ++i) {
        const int64_t ty = int64_t{comp.pPoints[i].y} * C + int64_t{comp.pPoints[i].x} * S;
        if (i == 0 || ty < lo) lo = ty;
        if (i == 0 || ty > hi) hi = ty;
    }
    return hi - lo;
}

// The candidate's height across the lines in whole pixels, the height a
// template's smallest size is compared with.
int32_t CandidateHeight(const AOComponent &comp, int64_t C, int64_t S) {
    if (comp.pPoints == nullptr || comp.nPoints < 1) return 0;
    return static_cast<int32_t>(TurnedHeight(comp, C, S) / 1024);
}

// The height the tall letters of the candidates reach: the 90th
// percentile of their heights across the lines, in 1/1024 pixel
// (quarter-pixel steps). On Latin lines that is the ascenders' and
// capitals' height, on lines of capitals or CJK characters the line's.
int64_t TallHeight(const AOCharCandidate *cands, int32_t n, int64_t C, int64_t S) {
    std::array<int32_t, 4096> count{};
    int32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        const AOComponent *comp = cands[i].pComponent;
        if (comp == nullptr || comp->pPoints == nullptr || comp->nPoints < 1) continue;
        ++count[static_cast<size_t>(std::min<int64_t>(TurnedHeight(*comp, C, S) >> 8, 4095))];
        ++total;
    }
    int32_t above = total - total * 9 / 10;
    for (size_t q = count.size(); q-- > 0;)
        if ((above -= count[q]) <= 0) return static_cast<int64_t>(q) << 8;
    return 0;
}

// A capital or digit template whose small letter has another shape: on a
// component of x-height such a match is another letter's outline (an
// x-height letter turned by a half can trace a capital L or a 5), so it
// counts only on a component about as tall as the line's capitals. The
// capitals drawn as their small letters (C O S V W X Z) count anywhere.
bool NeedsCapitalHeight(const char *name) {
    if (strncmp(name, "NUM_", 4) == 0) return true;
    const char c = strncmp(name, "ENG_", 4) == 0 ? name[4] : '\0';
    return c >= 'A' && c <= 'Z' && strchr("COSVWXZ", c) == nullptr;
}

}  // namespace

int32_t AOTemplateMinHeight(int32_t k) { return k >= 0 && k < AO_TEMPLATE_COUNT ? kOutlines[k].minHeight : 0; }

int32_t AOMeasureOutline(const AOComponent *comp, int32_t nAngle, int32_t *pnTurnX, int32_t *pnTurnY,
                         int32_t *pnTraceX, int32_t *pnTraceY, int32_t *m, AOSideProfiles *profiles) {
    if (comp == nullptr || !pnTurnX || !pnTurnY || !pnTraceX || !pnTraceY || m == nullptr) return 0;
    const double theta = nAngle * M_PI / 180.0;
    const int64_t C = static_cast<int32_t>(std::cos(theta) * 1024), S = static_cast<int32_t>(std::sin(theta) * 1024);
    AOSideProfiles local{};
    return MeasureCandidate(*comp, C, S, pnTurnX, pnTurnY, pnTraceX, pnTraceY, m, profiles ? profiles : &local) ? 1
                                                                                                                 : 0;
}

int32_t AORecognizeContourPositions(int32_t nAngle, int32_t nUp, int32_t nDown, int32_t, int32_t,
                                    const AOCharCandidate *pCandidates, int32_t nCandidates, int32_t nThreshold,
                                    int32_t *pnTraceX, int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY,
                                    const AOContourTemplate *pTemplates, int32_t *pnVotes, bool capitalHeight) {
    int32_t result = 1;
    if (nCandidates <= 0 || pCandidates == nullptr) return 1;
    if (!pnTraceX || !pnTraceY || !pnTurnX || !pnTurnY || !pTemplates || !pnVotes) return 1;
    const int32_t up = VoteIndex(nUp), down = VoteIndex(nDown);
    const double theta = nAngle * M_PI / 180.0;
    const int64_t C = static_cast<int32_t>(std::cos(theta) * 1024), S = static_cast<int32_t>(std::sin(theta) * 1024);
    AOTemplateMatch deferred[AO_DEFERRED_CAPACITY];
    int32_t nDeferred = 0;
    int32_t voteOf[AO_DEFERRED_CAPACITY];
    int64_t tall = -1;  // measured at the first capital or digit match
    for (int32_t ci = 0; ci < nCandidates; ++ci) {
        const AOCharCandidate &cand = pCandidates[ci];
        if (cand.pComponent == nullptr) continue;
        int32_t m = 0;
        AOSideProfiles prof{};
        if (!MeasureCandidate(*cand.pComponent, C, S, pnTurnX, pnTurnY, pnTraceX, pnTraceY, &m, &prof)) continue;
        const int32_t before = nDeferred;
        AOTemplateMatch direct{};
        const int32_t hit = AOEvaluateContourRules(cand.nInnerCount, &prof, pnTraceX, pnTraceY, m, pTemplates, deferred,
                                                   &nDeferred, &direct, CandidateHeight(*cand.pComponent, C, S));
        for (int32_t i = before; i < nDeferred; ++i) voteOf[i] = deferred[i].bandSet == 0 ? up : down;
        if (hit && capitalHeight && NeedsCapitalHeight(pTemplates[direct.index].szName)) {
            if (tall < 0) tall = TallHeight(pCandidates, nCandidates, C, S);
            if (TurnedHeight(*cand.pComponent, C, S) * 5 < tall * 4) continue;
        }
        if (hit) {
            pnVotes[direct.bandSet == 0 ? up : down] += static_cast<int32_t>(pTemplates[direct.index].nWeight);
            result = 0;
            if (pnVotes[up] > nThreshold || pnVotes[down] > nThreshold) return 0;
        }
    }
    if (nDeferred >= 4) {
        int64_t sum = 0;
        for (int32_t i = 0; i < nDeferred; ++i) sum += pTemplates[deferred[i].index].nWeight;
        if (sum > nThreshold) {
            for (int32_t i = 0; i < nDeferred; ++i)
                pnVotes[voteOf[i]] += static_cast<int32_t>(pTemplates[deferred[i].index].nWeight);
            result = 0;
        }
    }
    return result;
}
