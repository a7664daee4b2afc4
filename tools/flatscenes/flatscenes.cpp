/*
 * flatscenes - the flatbed detection's scene set, colour and gray.
 *
 * Renders mixed flatbed scenes from a seed (receipts, white and coloured
 * cards with header bands, photos with and without a border, business
 * cards, papers of the lid's own gray, and "chroma twins" that differ from
 * the lid only in colour) on a white or a gray lid, runs the detection on
 * the colour page and on its gray (luma) copy, and prints per document its
 * best box overlap (IoU) in both paths, the missed and false documents, and
 * a hash of the colour path's boxes (so a change can be checked to leave
 * the colour results alone). Seeds name the sets: one range tunes, another
 * is judged only.
 *
 * Usage: flatscenes first last [verbose] [lid]
 *   verbose 3 prints the per-scene hash lines, 5 times both paths;
 *   lid 1 runs white lids only, 0 gray lids only.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "multicrop/MCDLib.h"
#include "support/MixedFlatbed.h"
#include "support/flatbed_scene.h"

using namespace qxtest;

namespace {
using namespace qxtest::mixed;
// The name table is indexed by Kind, and the report loop at the end walks it from 0 to kKinds - 1.
const char *const *kName = kKindName;

// Everything main needs to score one page. It reads kinds and all at the positions of sc.docs, so
// the three lists must keep the same order and length; Make fills them in one loop for that
// reason.
struct Scene {
    FlatbedScene sc;
    std::vector<Kind> kinds;
    int lid = 0;
    std::vector<Doc> all;
};

// Builds one page from a single random stream. Every draw shifts the ones after it, so adding,
// removing or reordering a draw changes the scenes of all seeds, and with them the totals and the
// colour hash.
Scene Make(uint32_t seed, bool whiteLid) {
    // The lid is part of the seed, so both lids of one seed get unrelated layouts: seed 3 starts
    // at 23758 for white and 23759 for gray.
    std::mt19937 rng(seed * 7919u + (whiteLid ? 1 : 2));
    std::uniform_real_distribution<double> uni(0, 1);
    const int dpi = 300;
    const double ppm = dpi / 25.4;
    // An A4 page at 300 dpi: 210 mm times 11.81 pixels a millimetre is 2480.
    const int W = 2480, H = 3508;
    FlatbedScene sc = MakePlainLid(W, H, 3, 0, dpi);
    Lid L;
    // White lids get levels 230 to 245, gray ones 120 to 180.
    L.level = whiteLid ? 230 + static_cast<int>(uni(rng) * 16) : 120 + static_cast<int>(uni(rng) * 61);
    // Green strays by at most 1 level and red and blue by at most 2, so the lid is nearly neutral
    // but seldom exactly so.
    for (int c = 0; c < 3; ++c) L.tint[c] = (uni(rng) - 0.5) * (c == 1 ? 2 : 4);
    L.phaseX = uni(rng) * 6, L.phaseY = uni(rng) * 6, L.amp = 1 + uni(rng) * 3;
    PaintLid(sc, L);
    const int lid = L.level;
    // Taken after the tint is set, because the lid-gray and chroma-twin papers below are computed
    // from this value.
    const double lidLuma = L.luma();
    // layout
    std::uniform_int_distribution<int> count(2, 6), kind(0, kKinds - 1), coin(0, 3);
    const int want = count(rng);
    std::vector<Doc> docs;
    std::vector<PlacedExtent> taken;
    // A candidate that finds no room is dropped and a new one drawn. After 400 tries the page
    // keeps what it has, so it can hold fewer documents than wanted.
    for (int tries = 0; tries < 400 && static_cast<int>(docs.size()) < want; ++tries) {
        Doc d{};
        d.kind = static_cast<Kind>(kind(rng));
        double wmm = 0, hmm = 0;
        switch (d.kind) {
        case kReceipt: wmm = 57 + 23 * uni(rng), hmm = 90 + 80 * uni(rng); break;
        case kWhiteCard: case kColourCard: wmm = 85.6, hmm = 54, d.radiusMm = 3; break;
        // Two even choices: the print size first, then whether it lies on its side.
        case kPhoto: if (coin(rng) < 2) wmm = 89, hmm = 127; else wmm = 102, hmm = 152; if (coin(rng) < 2) std::swap(wmm, hmm); break;
        case kBusiness: wmm = 89, hmm = 51, d.radiusMm = 0.5; break;
        case kLidGray: case kChromaTwin: wmm = 70 + 80 * uni(rng), hmm = 50 + 90 * uni(rng); break;
        default: break;
        }
        d.box.w = wmm * ppm, d.box.h = hmm * ppm;
        // A tilt of up to 12 degrees either way, with a quarter turn added for about one document
        // in four.
        d.box.angle = (uni(rng) * 24 - 12) + (coin(rng) == 0 ? 90 : 0);
        // The 15 mm passed here is about 177 pixels. A rejected box has already used up its draws,
        // so rejections also shape the rest of the scene.
        if (!PlaceTurnedBox(d.box, W, H, 15 * ppm, taken, uni, rng)) continue;
        const double b = 244 + uni(rng) * 9;  // 244..253
        switch (d.kind) {
        // Slightly warm paper: red is one level above b, capped at 254, and blue is 3 to 7 below
        // it.
        case kReceipt: d.base[0] = std::min(254.0, b + 1), d.base[1] = b, d.base[2] = b - 3 - 4 * uni(rng); for (auto &v : d.ink) v = 70; break;
        case kWhiteCard: for (auto &v : d.base) v = b; for (auto &v : d.ink) v = 40 + 40 * uni(rng); break;
        case kBusiness: for (auto &v : d.base) v = b; d.base[2] -= uni(rng) * 2; d.ink[0] = 30, d.ink[1] = 40, d.ink[2] = 90; break;
        // Neutral paper 1 to 3 levels darker or lighter than the lid's luma. The offset is never
        // below 1, so the paper differs a little from that luma.
        case kLidGray: { const double off = (coin(rng) < 2 ? -1 : 1) * (1 + 2 * uni(rng)); for (int c = 0; c < 3; ++c) d.base[c] = lidLuma + off; for (auto &v : d.ink) v = 50; break; }
        case kChromaTwin: {
            // tinted paper whose luma equals the lid's
            const double cr = (uni(rng) - 0.5) * 40, cb = (uni(rng) - 0.5) * 40;
            // Green is solved from the luma weights so that the red and blue shifts cancel. With
            // cr = 10 and cb = -10 they add 2.99 - 1.14 = 1.85 to the luma, and green drops by
            // 1.85 / 0.587, about 3.15, to take it back.
            d.base[0] = lidLuma + cr; d.base[2] = lidLuma + cb; d.base[1] = lidLuma - (0.299 * cr + 0.114 * cb) / 0.587;
            for (auto &v : d.ink) v = 50; break;
        }
        default:
            // Photos and coloured cards come here; each channel is drawn separately, so paper,
            // accent and ink can take any hue.
            for (int c = 0; c < 3; ++c) {
                d.base[c] = 40 + uni(rng) * 180; d.accent[c] = 40 + uni(rng) * 180; d.ink[c] = uni(rng) * 255;
            }
            break;
        }
        // The coin is drawn for photos alone, as the test on the left stops the others. Swapping
        // the operands would shift the random stream.
        d.bordered = d.kind == kPhoto && coin(rng) < 2;
        d.shadowSides = 0;
        // The four coin values give 0, 1, 2, 0, so half of the documents have no shadow.
        const int ns = coin(rng) % 3;  // 0-2 sides
        // Both draws may pick the same side, which then leaves a single bit set.
        for (int k = 0; k < ns; ++k) d.shadowSides |= 1 << (rng() % 4);
        d.hash = static_cast<uint32_t>(rng());
        docs.push_back(d);
    }
    Scene out;
    out.lid = lid;
    // Painting starts only when the layout is complete, and it goes in the order of docs so that
    // the lists of the scene match.
    for (const auto &d : docs) {
        PaintDoc(sc, d);
        out.kinds.push_back(d.kind);
        out.all.push_back(d);
    }
    // Dust and noise come after the documents, so they are applied to the finished page and not
    // painted over by paper.
    AddDust(sc, rng);
    const double sigma = 1.2 + 0.8 * uni(rng);
    AddNoise(sc, sigma, rng);
    out.sc = std::move(sc);
    return out;
}

// Runs the detection on one page and returns the boxes large enough to be scored. Main calls it
// for the colour page and for the gray copy, so both go through the same settings and the same
// filter.
std::vector<MCDBox> Find(FlatbedScene &sc) {
    std::vector<const uint8_t *> rows(static_cast<size_t>(sc.height));
    for (int y = 0; y < sc.height; ++y) rows[static_cast<size_t>(y)] = sc.row(y);
    MCDFindSettings st;
    st.xres = st.yres = sc.dpi;
    std::vector<MCDBox> boxes(64);
    // Starting from zero makes a call that reports nothing come out as an empty list.
    int32_t found = 0;
    mcdFindDocuments(rows.data(), sc.width, sc.height, sc.channels, st, boxes.data(), 64, &found, nullptr);
    std::vector<MCDBox> out;
    // The count is held to the 64 slots of the buffer, so a larger number cannot lead to a read
    // past its end.
    for (int32_t i = 0; i < std::min(found, 64); ++i) {
        const MCDBox &b = boxes[static_cast<size_t>(i)];
        // Boxes under 12.7 mm on either side are left out, which is 150 pixels at 300 dpi. They
        // count neither as matches nor as false documents, and they do not enter the hash.
        if (b.w * 25.4 / sc.dpi < 12.7 || b.h * 25.4 / sc.dpi < 12.7) continue;
        out.push_back(b);
    }
    return out;
}

// Counts for one lid and one path. A document below 0.5 overlap is a miss, one below 0.95 is cut,
// so each miss is also in cut. The iou sums take in only documents that were not missed. The k
// arrays hold the same figures per kind.
struct Tally { int n = 0, miss = 0, cut = 0, fals = 0; double iou = 0; int kn[kKinds] = {}, kmiss[kKinds] = {}, kcut[kKinds] = {}; double kiou[kKinds] = {}; };

// FNV-1a over raw bytes: xor first, then multiply, wrapping at 64 bits. The running value is
// passed in and returned, so the boxes of many scenes can be chained into one hash.
uint64_t Fnv(uint64_t h, const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}
}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s first last [verbose] [lid]\n", argv[0]);
        return 2;
    }
    // Both ends are included; a first seed above the last runs no scene and prints empty tables.
    const int first = atoi(argv[1]), last = atoi(argv[2]);
    const int verbose = argc > 3 ? atoi(argv[3]) : 0;
    const int onlyLid = argc > 4 ? atoi(argv[4]) : -1;   // 1 white, 0 gray
    Tally t[2][2];   // [white][gray path]
    uint64_t hash = 1469598103934665603ull;
    for (int seed = first; seed <= last; ++seed)
        for (int wl = 1; wl >= 0; --wl) {
            if (onlyLid >= 0 && wl != onlyLid) continue;
            Scene s = Make(static_cast<uint32_t>(seed), wl == 1);
            FlatbedScene g = GrayOf(s.sc);
            // Timing mode. Each path runs three times per scene and the mean processor time is
            // added to totals that last over all scenes. The continue below skips the scoring, so
            // the tables and the hash stay at their starting values.
            if (verbose == 5) {
                static double tot[2] = {0, 0};
                for (int path = 0; path < 2; ++path) {
                    const clock_t c0 = clock();
                    for (int r = 0; r < 3; ++r) Find(path ? g : s.sc);
                    tot[path] += static_cast<double>(clock() - c0) / CLOCKS_PER_SEC / 3;
                }
                printf("T %d %d rgb %.1f ms gray %.1f ms (running totals)\n", seed, wl, tot[0] * 1000, tot[1] * 1000);
                continue;
            }
            std::vector<MCDBox> res[2] = {Find(s.sc), Find(g)};
            uint64_t sh = 1469598103934665603ull;
            // The total hash and the scene's own hash take the same bytes. The order of the boxes
            // counts too, so the same boxes found in another order give another value.
            for (const auto &b : res[0]) hash = Fnv(hash, &b, sizeof b), sh = Fnv(sh, &b, sizeof b);
            if (verbose == 3) printf("H %d %d %016llx\n", seed, wl, static_cast<unsigned long long>(sh));
            // Make places at most six documents, well inside the 16 slots.
            double iouOf[2][16];
            for (int path = 0; path < 2; ++path) {
                Tally &T = t[wl][path];
                std::vector<int> used(res[path].size(), 0);
                // Each document takes its best box independently of the others, so one box may
                // serve two documents. On a tie the earlier box wins.
                for (size_t d = 0; d < s.sc.docs.size(); ++d) {
                    double best = 0; int bi = -1;
                    for (size_t k = 0; k < res[path].size(); ++k) {
                        const MCDBox &b = res[path][k];
                        const double v = BoxIoU(s.sc.docs[d], SceneBox{b.cx, b.cy, b.w, b.h, b.angle});
                        if (v > best) best = v, bi = static_cast<int>(k);
                    }
                    // Only the best box of a document is marked. A second box on the same document
                    // stays unmarked and is counted as false, as is a box that reaches less than
                    // 0.5 on everything.
                    if (bi >= 0 && best >= 0.5) used[static_cast<size_t>(bi)] = 1;
                    iouOf[path][d] = best;
                    const Kind k = s.kinds[d];
                    ++T.n, ++T.kn[k];
                    if (best < 0.5) ++T.miss, ++T.kmiss[k];
                    else { T.iou += best; T.kiou[k] += best; }
                    // An overlap of 0.97 adds only to the sum, 0.80 adds to the sum and to cut,
                    // and 0.30 adds to miss and to cut.
                    if (best < 0.95) ++T.cut, ++T.kcut[k];
                }
                for (size_t k = 0; k < used.size(); ++k) if (!used[k]) { ++T.fals; if (verbose == 3) printf("F %d %d %d\n", seed, wl, path); }
                if (verbose >= 2)
                    for (size_t k = 0; k < used.size(); ++k) if (!used[k]) printf("  seed %d lid %s FALSE on %s path (%.0f,%.0f %.0fx%.0f)\n", seed, wl ? "W" : "G", path ? "gray" : "rgb", res[path][k].cx, res[path][k].cy, res[path][k].w, res[path][k].h);
            }
            if (verbose == 3)
                for (size_t d = 0; d < s.sc.docs.size(); ++d) printf("D %d %d %zu %s %.4f %.4f %d\n", seed, wl, d, kName[s.kinds[d]], iouOf[0][d], iouOf[1][d], s.lid);
            if (verbose == 4) {
                // Luma of a document colour, so the listing shows how far paper, accent and ink
                // stand from the lid level in the gray path.
                auto L = [](const double *c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
                printf("seed %d lid %d\n", seed, s.lid);
                for (size_t d = 0; d < s.sc.docs.size(); ++d) {
                    const SceneBox &b = s.sc.docs[d]; const Doc &o = s.all[d];
                    printf(
                        " truth %zu %-10s (%.0f,%.0f %.0fx%.0f %.2f) base %.1f accent %.1f ink %.1f shadow %d border "
                        "%d hash %u rgb %.3f gray %.3f\n",
                        d, kName[o.kind], b.cx, b.cy, b.w, b.h, b.angle, L(o.base), L(o.accent), L(o.ink),
                        o.shadowSides, o.bordered, o.hash, iouOf[0][d], iouOf[1][d]);
                }
                for (int path = 0; path < 2; ++path)
                    for (const auto &b : res[path]) printf(" %s found (%.0f,%.0f %.0fx%.0f %.2f)\n", path ? "gray" : "rgb ", b.cx, b.cy, b.w, b.h, b.angle);
            }
            if (verbose == 1 || verbose == 2)
                for (size_t d = 0; d < s.sc.docs.size(); ++d) {
                    const SceneBox &b = s.sc.docs[d];
                    // Also lists documents both paths found well but not alike: 0.990 against
                    // 0.965 is printed because the two differ by 0.025.
                    if (iouOf[1][d] < 0.95 || iouOf[0][d] < 0.95 || std::fabs(iouOf[1][d] - iouOf[0][d]) > 0.02)
                        printf("  seed %d %s doc %zu %-10s (%.0f,%.0f %.0fx%.0f %.1f) rgb %.3f gray %.3f\n", seed, wl ? "W" : "G", d, kName[s.kinds[d]], b.cx, b.cy, b.w, b.h, b.angle, iouOf[0][d], iouOf[1][d]);
                }
        }
    for (int wl = 1; wl >= 0; --wl) {
        printf("%s lids\n", wl ? "WHITE" : "GRAY");
        for (int path = 0; path < 2; ++path) {
            const Tally &T = t[wl][path];
            // The mean is over found documents only: ten documents with two missed and a sum of
            // 7.6 give 0.95. Read it together with the missed count, since a new miss can raise
            // it.
            printf("  %-4s docs %3d missed %2d cut %3d false %2d meanIoU %.4f\n", path ? "gray" : "rgb", T.n, T.miss, T.cut, T.fals, T.n - T.miss ? T.iou / (T.n - T.miss) : 0);
        }
        for (int k = 0; k < kKinds; ++k) {
            const Tally &A = t[wl][0], &B = t[wl][1];
            printf("    %-10s n %3d  rgb miss %2d cut %2d iou %.4f | gray miss %2d cut %2d iou %.4f\n", kName[k], A.kn[k], A.kmiss[k], A.kcut[k], A.kn[k] - A.kmiss[k] ? A.kiou[k] / (A.kn[k] - A.kmiss[k]) : 0, B.kmiss[k], B.kcut[k], B.kn[k] - B.kmiss[k] ? B.kiou[k] / (B.kn[k] - B.kmiss[k]) : 0);
        }
    }
    // Comparable only between runs with the same seed range and lid choice, as it covers the
    // scenes in the order they ran.
    printf("colour hash %016llx\n", static_cast<unsigned long long>(hash));
    return 0;
}
