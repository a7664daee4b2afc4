/*
 * MRDRecognize.cpp - one character box of a machine-readable zone through
 * the character networks, and the loading and release of the 15 models.
 *
 * A box is sampled into 16 x 16 cells, either stretched to the box or with
 * its aspect kept and the surrounding page filling the margin, scaled to
 * 0..1 and classified: by one network, by the best of three, or by a vote of
 * the five networks of one alphabet. Samples never read outside the image.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recognition/MRDLib.h"
#include "recognition/RCGLib.h"

// Turns one box of the page image into a character class with a score, and manages the networks
// that do it. A box is sampled to a small grid, scaled and given to one or more networks, whose
// answers are merged into a best class and, if asked for, a candidate list; class 0 stands for no
// character throughout. The models live in globals shared by all callers: initialisation fills
// them and the pointers to them, and termination releases them, so recognition with these networks
// belongs between the two.
static constexpr const char kLogSource[] = "MRDRecognize";

namespace {

constexpr const char kDatabaseName[] = "MRDAllDatabase";

// The upper limit is inclusive, so callers pass the last valid index and not the size.
int64_t Clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Stretched sampling with `cells` cells per side, clamped to the image.
void SampleStretched(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, uint8_t *out, int32_t cells, int32_t shift) {
    memset(out, 0, static_cast<size_t>(cells) * static_cast<size_t>(cells));
    if (image == nullptr || width < 1 || height < 1) return;
    const int64_t w = int64_t{right} - left + 1, h = int64_t{bottom} - top + 1;
    for (int32_t j = 0; j < cells; ++j) {
        // Works in doubled coordinates around the box centre, top + bottom, and halves at the end,
        // which keeps half pixels exact. For rows 0 to 15 and 16 cells, cell 0 gives (-15 + 15 +
        // 1) >> 1 = 0 and cell 15 gives (15 + 15 + 1) >> 1 = 15.
        const int64_t y = Clamp(((((2 * j - (cells - 1)) * h) >> shift) + top + bottom + 1) >> 1, height - 1);
        for (int32_t i = 0; i < cells; ++i) {
            const int64_t x = Clamp(((((2 * i - (cells - 1)) * w) >> shift) + left + right + 1) >> 1, width - 1);
            out[j * cells + i] = image[y * width + x];
        }
    }
}

// Box edges are inclusive, so equal edges mean a box one pixel wide or high, which is accepted.
bool Inverted(int32_t left, int32_t top, int32_t right, int32_t bottom) { return right < left || bottom < top; }

void Input(const uint8_t *sample, double *input) {
    for (int32_t i = 0; i < MRD_INPUT_SIZE; ++i) input[i] = sample[i] / 255.0;
}

}  // namespace

void MRDSampleBox16(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint8_t *out) {
    if (out) SampleStretched(image, width, height, left, top, right, bottom, out, 16, 4);
}

void MRDSampleBox32(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint8_t *out) {
    if (out) SampleStretched(image, width, height, left, top, right, bottom, out, 32, 5);
}

void MRDSampleBoxAspect16(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, uint8_t *out) {
    if (out == nullptr) return;
    // Cells that fall outside the sampled area keep the value 255, where stretched sampling
    // repeats the nearest edge pixel.
    memset(out, 255, MRD_INPUT_SIZE);
    if (image == nullptr || width < 1 || height < 1) return;
    const int64_t w = int64_t{right} - left + 1, h = int64_t{bottom} - top + 1;
    if (w < 1 || h < 1) return;
    int64_t sx = 16, sy = 16;
    // The longer side spans 16 cells and the shorter one gets its share, rounded. A box 10 wide
    // and 20 high gives sx = (320 / 20 + 1) >> 1 = 8, so about eight columns cover the box and the
    // others sample the page on either side.
    if (w < h) sx = ((w * 32) / h + 1) >> 1;
    else sy = ((h * 32) / w + 1) >> 1;
    // Boxes beyond 32:1 would give an extent of 0.
    sx = std::max<int64_t>(sx, 1);
    // Both extents are divisors in the loops below, so neither may be 0.
    sy = std::max<int64_t>(sy, 1);
    for (int64_t j = 0; j < 16; ++j) {
        const int64_t y = ((((2 * j - 15) * h) / sy) + top + bottom + 1) >> 1;
        if (y < 0 || y > height - 2) continue;
        for (int64_t i = 0; i < 16; ++i) {
            const int64_t x = ((((2 * i - 15) * w) / sx) + left + right + 1) >> 1;
            if (x < 0 || x > width - 2) continue;
            out[j * 16 + i] = image[y * width + x];
        }
    }
}

// Modes 0 and 1 ask the single network, with stretched and aspect-kept sampling in turn; mode 2
// takes the best of the first three networks in the table; modes 3 to 5 let five networks vote.
// Output pointers may be null. The return value is always 0, so success is told by a class other
// than 0.
int32_t MRDRecognizeChar(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, int32_t *pClass, double *pScore, int32_t *candClasses,
                         double *candScores, int32_t *candVotes, int32_t *pCandCount, ODRNET *single,
                         ODRNET *const *table, uint8_t mode) {
    int32_t cls = 0;
    double score = 0;
    if (pClass) *pClass = 0;
    if (pScore) *pScore = 0;
    const bool wantList = candClasses != nullptr && candScores != nullptr && pCandCount != nullptr;
    if (mode > 5) return 0;
    if (image == nullptr || width < 1 || height < 1 || Inverted(left, top, right, bottom)) {
        // No box to read: no character.
        if (mode == 2 && wantList) *pCandCount = 0;
        // The voting modes report one candidate without writing its class, so the caller has to
        // clear its arrays beforehand, as Read does.
        if (mode >= 3 && pCandCount) *pCandCount = 1;
        return 0;
    }
    uint8_t sample[MRD_INPUT_SIZE];
    double input[MRD_INPUT_SIZE];
    if (mode == 0) MRDSampleBox16(image, width, height, left, top, right, bottom, sample);
    else MRDSampleBoxAspect16(image, width, height, left, top, right, bottom, sample);
    Input(sample, input);

    if (mode <= 1) {
        ODRClassify(input, single, &cls, &score);
        if (cls == 0) score = 0;
    } else if (mode == 2) {
        int32_t c[3] = {};
        double s[3] = {};
        for (int32_t k = 0; k < 3; ++k) {
            ODRClassify(input, table ? table[k] : nullptr, &c[k], &s[k]);
            if (c[k] == 0) s[k] = 0;
        }
        if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
            if (wantList) *pCandCount = 0;
        } else {
            const int32_t win = (s[0] > s[1] && s[0] > s[2]) ? 0 : (s[1] > s[0] && s[1] > s[2]) ? 1 : 2;
            cls = c[win];
            score = s[win];
            if (wantList) {
                int32_t n = 0;
                for (int32_t k = 0; k < 3; ++k) {
                    if (c[k] == 0) continue;
                    int32_t at = 0;
                    while (at < n && candClasses[at] != c[k]) ++at;
                    // Networks that agree share one entry with the higher score. Classes 5, 5 and
                    // 9 with scores 0.7, 0.9 and 0.4 give the list 5 at 0.9 and 9 at 0.4. Votes
                    // are not written in this mode.
                    if (at == n) candClasses[n] = c[k], candScores[n++] = s[k];
                    else candScores[at] = std::max(candScores[at], s[k]);
                }
                *pCandCount = n;
            }
        }
    } else {
        // The table holds five networks per alphabet in the order alphanumeric, digit, letter, so
        // mode 4 uses entries 5 to 9.
        const int32_t base = (mode - 3) * 5;
        int32_t answers[5];
        int32_t n = 0;
        for (int32_t k = 0; k < 5; ++k) {
            int32_t c = 0;
            double s = 0;
            ODRClassify(input, table ? table[base + k] : nullptr, &c, &s);
            // A network that answers 0 abstains, and the scores are shares of the answers given,
            // not of five. Answers 25, 25, 1, 0, 25 give class 25 a score of 3/4 and class 1 a
            // score of 1/4.
            if (c != 0) answers[n++] = c;
        }
        if (n == 0) {
            if (pCandCount) *pCandCount = 1;
        } else {
            int32_t classes[5], votes[5];
            int32_t distinct = 0;
            for (int32_t k = 0; k < n; ++k) {
                int32_t at = 0;
                while (at < distinct && classes[at] != answers[k]) ++at;
                if (at == distinct) classes[distinct] = answers[k], votes[distinct++] = 0;
                ++votes[at];
            }
            int32_t best = 0;
            for (int32_t k = 0; k < distinct; ++k) {
                // Candidates keep the order in which they were first answered and are not sorted
                // by votes. On a tie the strict comparison keeps the earlier one.
                if (votes[k] > votes[best]) best = k;
                if (candClasses) candClasses[k] = classes[k];
                if (candVotes) candVotes[k] = votes[k];
                if (candScores) candScores[k] = static_cast<double>(votes[k]) / n;
            }
            if (pCandCount) *pCandCount = distinct;
            cls = classes[best];
            score = static_cast<double>(votes[best]) / n;
        }
    }
    if (pClass) *pClass = cls;
    if (pScore) *pScore = score;
    return 0;
}

int32_t MRDRecognizeChar32(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t *pClass, double *pScore, ODRNET *net) {
    if (pClass) *pClass = 0;
    if (pScore) *pScore = 0;
    if (image == nullptr || Inverted(left, top, right, bottom)) return 0;
    // A 32 x 32 network takes four times the inputs of the 16 x 16 ones.
    if (net == nullptr || net->first == nullptr || net->first->inN != 32 * 32) return 0;
    uint8_t sample[32 * 32];
    double input[32 * 32];
    MRDSampleBox32(image, width, height, left, top, right, bottom, sample);
    for (int32_t i = 0; i < 32 * 32; ++i) input[i] = sample[i] / 255.0;
    int32_t cls = 0;
    double score = 0;
    ODRClassify(input, net, &cls, &score);
    if (pClass) *pClass = cls;
    if (pScore) *pScore = cls == 0 ? 0 : score;
    return 0;
}

/* ---- Models ------------------------------------------------------------- */

void MRDReleaseDatabase(ODRNET *model) {
    ODRFreeModel(model);
    MRDLOG("MRD RD success.\n");
}

int32_t MRDInitAllDatabase(const char *path) {
    if (ODRLoad(path) == 0) {
        MRDLOG("MRD IAD success.\n");
        return 0;
    }
    MRDLOG("MRD IAD fail.\n");
    // A load can fail part way, so all the models are released, including those already filled.
    for (ODRNET &m : MRDModels) MRDReleaseDatabase(&m);
    return -8;
}

int32_t MRDInitialize(const char *path) {
    // A second call succeeds at once and does not look at the path, so switching to another
    // database requires MRDTerminal first.
    if (MRDDatabaseLoaded != 0) {
        MRDLOG("MRD Initialize Success.\n");
        return 0;
    }
    // The table points at the static model objects themselves, so it can be filled before loading
    // and stays correct after it.
    for (int32_t i = 0; i < MRD_MODEL_COUNT; ++i) MRDModelTable[i] = &MRDModels[i];
    if (MRDInitAllDatabase(path) != 0) {
        MRDLOG("MRD Initialize failed.\n");
        MRDDatabaseLoaded = 0;
        return -8;
    }
    // Each single network is the fourth in its group of five: entry 3 of 0 to 4, 8 of 5 to 9, and
    // 13 of 10 to 14. It is therefore also one of the voters for its alphabet.
    MRDAlnumNet = &MRDModels[3];
    MRDDigitNet = &MRDModels[8];
    MRDLetterNet = &MRDModels[13];
    MRDDatabaseLoaded = 1;
    MRDLOG("MRD Initialize Success.\n");
    return 0;
}

void MRDTerminal() {
    for (ODRNET &m : MRDModels) MRDReleaseDatabase(&m);
    // The pointers and the flag are cleared with the models, so a later MRDInitialize loads
    // everything again.
    MRDAlnumNet = MRDDigitNet = MRDLetterNet = nullptr;
    MRDDatabaseLoaded = 0;
    MRDLOG("MRD Terminal finish.\n");
}

int32_t MRTDReaderInitialize() {
    static constexpr const char kFunc[] = "MRTDReaderInitialize";
    char path[600];
    // The current directory is tried first. A failed attempt leaves the loaded flag at 0, which is
    // what lets the second attempt below do a real load.
    snprintf(path, sizeof path, "./%s", kDatabaseName);
    int32_t rc = MRDInitialize(path);
    if (rc != 0) {
        // Then the copy installed beside the library.
        char dir[512] = "";
        GetLibraryDirectory(sizeof dir, dir);
        // No separator is put between the two parts, so the directory has to end with one. A path
        // that would be cut short is not tried, and the error of the first attempt is then
        // returned.
        if (dir[0] && snprintf(path, sizeof path, "%s%s", dir, kDatabaseName) < static_cast<int>(sizeof path))
            rc = MRDInitialize(path);
    }
    if (rc != 0) QXLOG_NAMED(QXLOG_L1, kFunc, "MRD database load in failed, error is %d\n", rc);
    return rc;
}

int32_t MRTDReaderTerminal() {
    static constexpr const char kFunc[] = "MRTDReaderTerminal";
    MRDTerminal();
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD database free buffer Success\n");
    return 0;
}
