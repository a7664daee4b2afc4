/*
 * MRDTemplate.cpp - pitch templates: combs of evenly spaced character cells
 * slid along the lines of a zone strip.
 *
 * A template describes one line of n characters over L pixels: ten margin
 * columns on each side and n + 1 cell boundaries where the gap map must show
 * empty columns, and n cell centres where it must show ink. The best
 * placement of the 44-, 36- or 30-character family, confirmed by reading the
 * line's first letter, becomes the character boxes of the line records.
 */
#include <cstring>

#include "recognition/MRDLib.h"


namespace {

constexpr uint8_t kGap = 128;

// Template i of a family is base + 4 * i pixels long. For 44 characters that runs from 724 to
// 1072, which is a cell pitch of 16 up to 23 once the 20 margin columns are taken off.
struct Family {
    int32_t n, base, count;
};
constexpr Family kFamilies[3] = {{44, 724, 88}, {36, 596, 72}, {30, 500, 60}};

MRDPITCHTEMPLATE *FamilyTemplates(MRDTEMPLATESET *set, int32_t f) {
    return f == 0 ? set->t44 : (f == 1 ? set->t36 : set->t30);
}

template <typename T>
T *Take(int32_t count) {
    return static_cast<T *>(AllocateMemory(nullptr, static_cast<size_t>(count) * sizeof(T), 0));
}

struct Placement {
    const MRDPITCHTEMPLATE *t = nullptr;
    int32_t x0 = 0;
    int32_t total = 0;
};

// Letter the five letter networks read in columns l..r, rows t..b.
char ReadLetter(const uint8_t *gray, int32_t W, int32_t H, int32_t l, int32_t t, int32_t r, int32_t b) {
    int32_t cls = 0, classes[5] = {}, votes[5] = {}, count = 0;
    double score = 0, scores[5] = {};
    MRDRecognizeChar(gray, W, H, l, t, r, b, &cls, &score, classes, scores, votes, &count, MRDLetterNet,
                     MRDModelTable, 5);
    return cls > 0 && cls < 28 ? kMRDLetters[cls] : '?';
}

// Best accepted placement of one family on `rowCount` rows.
void MatchFamily(const uint8_t *gap, const uint8_t *gray, int32_t W, int32_t H, const int32_t *rows,
                 int32_t rowCount, int32_t t1, int32_t b1, const MRDPITCHTEMPLATE *templates, int32_t count,
                 int32_t pitch, int32_t start, const char *admitted, Placement &best) {
    best = Placement{};
    for (int32_t r = 0; r < rowCount; ++r)
        if (rows[r] < 0 || rows[r] >= H) return;
    for (int32_t k = 0; k < count; ++k) {
        const MRDPITCHTEMPLATE &T = templates[k];
        if (T.gapAddress == nullptr || T.centreAddress == nullptr) continue;
        if (T.pitch < pitch - 2 || T.pitch > pitch + 2) continue;
        if (start >= W - T.length) continue;
        // The last start leaves the template's final column, x0 + length - 1, at W - 2 at most,
        // inside the row.
        for (int32_t x0 = start; x0 <= W - T.length - 1; ++x0) {
            // Each column votes +1 when it is as the template wants and -1 when not. A
            // 44-character template has 65 gap columns and 44 centres, so on two rows E lies
            // within 130 and C within 88 of zero.
            int32_t E = 0, C = 0;
            for (int32_t r = 0; r < rowCount; ++r) {
                const uint8_t *row = gap + static_cast<size_t>(rows[r]) * static_cast<size_t>(W) + x0;
                for (int32_t g = 0; g < T.gapCount; ++g) E += row[T.gapAddress[g]] == kGap ? 1 : -1;
                for (int32_t c = 0; c < T.centreCount; ++c) C += row[T.centreAddress[c]] != kGap ? 1 : -1;
            }
            const int32_t S = E + C;
            // The running best is tested first because the checks below end in a run of the letter
            // networks. A tie keeps the placement found earlier.
            if (S <= best.total) continue;
            const int32_t fc = x0 + T.centreAddress[0];
            if (gap[static_cast<size_t>(rows[0]) * static_cast<size_t>(W) + static_cast<size_t>(fc)] == kGap) continue;
            if (E <= 0 || C <= 0) continue;
            if (E / (2.0 * T.gapCount) < 0.5 || C / (2.0 * T.centreCount) < 0.5) continue;
            // The cell of the first character reaches half a pitch to each side of its centre. A
            // comb shifted by a whole cell can still score well, so the letter read there must be
            // one of the admitted ones.
            const char ch = ReadLetter(gray, W, H, fc - (T.pitch >> 1), t1, fc + (T.pitch >> 1), b1);
            if (ch == '?' || strchr(admitted, ch) == nullptr) continue;
            best.t = &T;
            best.x0 = x0;
            best.total = S;
        }
    }
}

// Scales the vote sum by the number of columns, so that the longer 44-character comb does not win
// by its size. Two rows in full agreement give 1. The placement must have a template.
double Normalised(const Placement &p) {
    return p.total / (2.0 * (p.t->gapCount + p.t->centreCount));
}

const uint8_t *GapRow(const uint8_t *gap, int32_t W, int32_t H, int32_t y) {
    if (y < 0) y = 0;
    if (y >= H) y = H - 1;
    return gap + static_cast<size_t>(y) * static_cast<size_t>(W);
}

// Moves a cell edge by one column onto an adjacent empty column.
int32_t Nudge(const uint8_t *row, int32_t W, int32_t x) {
    if (x < 0 || x >= W || row[x] == kGap) return x;
    // With ink on the edge column, a gap on exactly one side decides the move: ink at 50 and a gap
    // at 51 only gives 51. Gaps on both sides or on neither leave the edge in place.
    const bool leftGap = x > 0 && row[x - 1] == kGap, rightGap = x + 1 < W && row[x + 1] == kGap;
    if (rightGap && !leftGap) return x + 1;
    if (leftGap && !rightGap) return x - 1;
    return x;
}

// Ten margin columns precede the first boundary in gapPoint, so cell k lies between entries 10 + k
// and 11 + k, and neighbours share a boundary. line.boxes must have room for centreCount boxes.
void WriteBoxes(const uint8_t *gap, int32_t W, int32_t H, const Placement &p, int32_t t, int32_t b, MRDLINE &line) {
    const int32_t n = p.t->centreCount;
    const uint8_t *row = GapRow(gap, W, H, t);
    for (int32_t k = 0; k < n; ++k) {
        MRDCHARBOX &box = line.boxes[k];
        box.left = Nudge(row, W, p.x0 + p.t->gapPoint[10 + k].x);
        box.right = Nudge(row, W, p.x0 + p.t->gapPoint[11 + k].x);
        box.top = t;
        box.bottom = b;
        box.width = box.right - box.left + 1;
        box.height = b - t + 1;
        box.centreX = (box.left + box.right) * 0.5;
        box.centreY = (t + b) * 0.5;
        box.kind = (box.width > 5 && box.width < box.height) ? 1 : 0;
    }
    line.boxCount = n;
    line.first = 0;
    line.last = n - 1;
}

}  // namespace

// Overwrites the set without releasing it, so a filled set has to pass through MRDTemplateTerminal
// first. When memory runs out, the arrays taken so far stay in the set for that call to release,
// and the pointers not yet reached are null.
int32_t MRDTemplateInitialize(MRDTEMPLATESET *set, int32_t width) {
    (void)width;
    if (set == nullptr) return MRD_ERR_MEMORY;
    memset(set, 0, sizeof *set);
    set->count44 = 88, set->count36 = 72, set->count30 = 60;
    for (int32_t f = 0; f < 3; ++f) {
        const Family &fam = kFamilies[f];
        MRDPITCHTEMPLATE *ts = FamilyTemplates(set, f);
        for (int32_t i = 0; i < fam.count; ++i) {
            MRDPITCHTEMPLATE &T = ts[i];
            const int32_t n = fam.n, L = fam.base + 4 * i;
            T.gapCount = n + 21;
            T.centreCount = n;
            T.gapPoint = Take<PAPT_GEO_POINT>(n + 21);
            T.centrePoint = Take<PAPT_GEO_POINT>(n);
            T.gapAddress = Take<int32_t>(n + 21);
            T.centreAddress = Take<int32_t>(n);
            if (!T.gapPoint || !T.centrePoint || !T.gapAddress || !T.centreAddress) return MRD_ERR_MEMORY;
            T.length = L;
            T.pitch = (L - 20) / n;
            // Boundaries use the fractional pitch, or the rounding would add up along the line.
            // For n = 44 and L = 728 the last boundary lies near 718, the start of the right
            // margin, where whole steps of 16 would end at 714.
            const double q = (L - 20) / static_cast<double>(n);
            int32_t g = 0;
            for (int32_t m = 0; m < 10; ++m) T.gapAddress[g++] = m;
            for (int32_t k = 0; k <= n; ++k) T.gapAddress[g++] = static_cast<int32_t>(k * q) + 10;
            for (int32_t m = 0; m < 10; ++m) T.gapAddress[g++] = L - 10 + m;
            for (int32_t k = 0; k < n; ++k) T.centreAddress[k] = (T.gapAddress[10 + k] + T.gapAddress[11 + k]) >> 1;
            for (int32_t k = 0; k < n + 21; ++k) T.gapPoint[k] = PAPT_GEO_POINT{T.gapAddress[k], 0};
            for (int32_t k = 0; k < n; ++k) T.centrePoint[k] = PAPT_GEO_POINT{T.centreAddress[k], 0};
        }
    }
    return 0;
}

int32_t MRDTemplateTerminal(MRDTEMPLATESET *set) {
    if (set == nullptr) return 0;
    for (int32_t f = 0; f < 3; ++f) {
        MRDPITCHTEMPLATE *ts = FamilyTemplates(set, f);
        for (int32_t i = 0; i < kFamilies[f].count; ++i) {
            FreeMemory(ts[i].gapPoint);
            FreeMemory(ts[i].centrePoint);
            FreeMemory(ts[i].gapAddress);
            FreeMemory(ts[i].centreAddress);
            ts[i] = MRDPITCHTEMPLATE{};
        }
    }
    return 0;
}

// Takes the centres of gap and ink runs along up to three rows and collects the distances between
// runs two apart, that is, of the same kind. The pitch is 0 when no distance was found.
int32_t MRDEstimatePitch(const uint8_t *gap, int32_t W, int32_t H, int32_t row1, int32_t row2, int32_t row3,
                         int32_t *pPitch) {
    constexpr int32_t kMaxCentres = 1000;
    double centres[kMaxCentres];
    int32_t count = 0;
    int32_t bins[50] = {};
    bool started = false, kind = false;
    int32_t length = 0;
    if (gap != nullptr && W > 0)
        for (const int32_t row : {row1, row2, row3}) {
            if (row < 0 || row >= H) continue;
            const uint8_t *p = gap + static_cast<size_t>(row) * static_cast<size_t>(W);
            for (int32_t x = 0; x < W; ++x) {
                const bool k = p[x] == kGap;
                if (started && k != kind) {
                    if (count < kMaxCentres) centres[count++] = x - length * 0.5;
                    length = 0;
                }
                started = true;
                kind = k;
                ++length;
            }
        }
    for (int32_t i = 0; i + 2 < count; ++i) {
        const auto d = static_cast<int32_t>(centres[i + 2] - centres[i] + 1.0);
        if (d < 0) continue;
        ++bins[d >= 50 ? 49 : d];
    }
    int32_t pitch = 0, best = 0;
    // Three neighbouring bins are summed to absorb jitter of a pixel; k from 1 to 48 keeps both
    // neighbours in the array. Distances of 18 all fall into bin 19, and k = 18 is the first sum
    // to contain it, so the pitch is 18.
    for (int32_t k = 1; k <= 48; ++k) {
        const int32_t s = bins[k - 1] + bins[k] + bins[k + 1];
        if (s > best) best = s, pitch = k;
    }
    if (pPitch) *pPitch = pitch;
    return 0;
}

int32_t MRDTemplateMatch(const uint8_t *gap, const uint8_t *gray, int32_t W, int32_t H, int32_t r1, int32_t r2,
                         int32_t r3, int32_t t1, int32_t b1, int32_t t2, int32_t b2, int32_t t3, int32_t b3,
                         const MRDTEMPLATESET *set, MRDINFO *info, uint8_t cardSize, uint8_t type, int32_t typePos) {
    if (gap == nullptr || gray == nullptr || set == nullptr || info == nullptr || W < 1 || H < 1)
        return MRD_ERR_NOTFOUND;
    int32_t p = 0;
    MRDEstimatePitch(gap, W, H, r1, r2, r3, &p);
    // The search starts one pitch and the ten margin columns before typePos: 60 with a pitch of 18
    // gives 32.
    int32_t start = typePos - (p + 10);
    if (start < 0) start = 0;
    const int32_t rows[3] = {r1, r2, r3};
    if (cardSize == 0) {
        Placement b44, b36;
        MatchFamily(gap, gray, W, H, rows, 2, t1, b1, set->t44, set->count44, p, start, "PV", b44);
        if (type == 1 && b44.t == nullptr) return MRD_ERR_NOTFOUND;
        if (type != 1) MatchFamily(gap, gray, W, H, rows, 2, t1, b1, set->t36, set->count36, p, start, "V", b36);
        const Placement *chosen = nullptr;
        // The 44-character comb has to be strictly better; with equal scores the 36-character one
        // is taken.
        if (b44.t != nullptr && (b36.t == nullptr || Normalised(b36) < Normalised(b44))) chosen = &b44;
        else if (b36.t != nullptr) chosen = &b36;
        if (chosen == nullptr) return MRD_ERR_NOTFOUND;
        if (info->line[0].boxes == nullptr || info->line[1].boxes == nullptr) return MRD_ERR_NOTFOUND;
        // Also resets the line that gets no boxes here, so that it does not keep a range from
        // earlier use.
        for (MRDLINE &l : info->line) l.first = l.last = -1;
        // One placement serves both lines, so their cells line up apart from the nudged edges.
        WriteBoxes(gap, W, H, *chosen, t1, b1, info->line[0]);
        WriteBoxes(gap, W, H, *chosen, t2, b2, info->line[1]);
        return 0;
    }
    Placement b30;
    MatchFamily(gap, gray, W, H, rows, 3, t1, b1, set->t30, set->count30, p, start, "ACI", b30);
    if (b30.t == nullptr) return MRD_ERR_NOTFOUND;
    for (const MRDLINE &l : info->line)
        if (l.boxes == nullptr) return MRD_ERR_NOTFOUND;
    WriteBoxes(gap, W, H, b30, t1, b1, info->line[0]);
    WriteBoxes(gap, W, H, b30, t2, b2, info->line[1]);
    WriteBoxes(gap, W, H, b30, t3, b3, info->line[2]);
    return 0;
}
