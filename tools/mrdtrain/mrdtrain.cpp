// mrdtrain: trains the 15 character networks of the zone reader from OCR-B
// renders and writes the model file.
//
//   mrdtrain <output file> [pages]
//
// Stage 0 cuts samples from rendered lines (ink boxes, comb cells, blanks)
// and trains a letter network, which the reader's own zone finding needs to
// confirm a zone. Stage 1 renders whole documents of the four forms, lets
// the reader find and segment their zones with the stage-0 model and cuts
// the boxes it produced, labelled by their position. The final networks
// learn both sets; the five of a group differ by seed and by the share of
// samples they see. Everything is seeded: a run is reproducible.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/Public.h"

#include "tools/mrdtrain/MrzTrain.h"

using namespace mrztrain;

namespace {

// Boxes that the reader cuts from rendered documents, labelled by position.
int PageSamples(mrzrender::Font &font, int pages, uint32_t seed, std::vector<Sample> &out) {
    mrzrender::Generator gen(seed);
    std::mt19937 rng(seed * 7 + 1);
    int used = 0;
    for (int p = 0; p < pages; ++p) {
        const int kind = p % 4;
        const mrzrender::Doc d = kind == 0 ? gen.Passport() : (kind == 1 ? gen.Visa(true) : (kind == 2 ? gen.Visa(false) : gen.Card()));
        // Rendered at 150 to 600 dpi, skewed by up to 3 degrees, and brought to
        // 200 dpi by the reader's own scaling.
        static const int kDpi[5] = {150, 200, 300, 400, 600};
        const int dpi = kDpi[rng() % 5];
        const Look look = RandomLook(rng);
        const double f = dpi / 200.0;
        Gray src = mrzrender::Page(font, d, dpi, look.paper, static_cast<uint8_t>(look.ink), look.slant);
        Blur(src, look.blur * f);
        Noise(src, look.noise, look.texture, rng);
        const double skew = std::uniform_real_distribution<double>(-3, 3)(rng);
        src = Rotate(src, skew, static_cast<uint8_t>(look.paper));
        uint8_t *scaled = nullptr;
        int32_t W = 0, H = 0;
        if (MRDScaleImage(src.px.data(), src.w, src.h, src.w, dpi, 2, &scaled, &W, &H) != 0) continue;
        Gray g(W, H, 0);
        memcpy(g.px.data(), scaled, g.px.size());
        FreeMemory(scaled);
        MRDINFO info;
        MRDInfoInitialize(&info);
        uint8_t *bin = nullptr, *gray = nullptr, *desk = nullptr;
        int32_t sw = 0, sh = 0, dw = 0, dh = 0, values[12] = {};
        const uint8_t card = MRDIsCardSize(g.w, g.h);
        const int32_t rc = MRDPreprocessImage(g.px.data(), g.w, g.h, 200, 2, &bin, &gray, &sw, &sh, &info, &desk, &dw,
                                              &dh, values, card);
        bool ok = rc == 0 && gray != nullptr;
        for (size_t n = 0; ok && n < d.lines.size(); ++n) {
            const MRDLINE &l = info.line[n];
            ok = l.boxes && l.first == 0 && l.last - l.first + 1 == static_cast<int32_t>(d.lines[n].size());
        }
        if (ok) {
            const Gray strip = [&] {
                Gray s(sw, sh, 0);
                memcpy(s.px.data(), gray, s.px.size());
                return s;
            }();
            for (size_t n = 0; n < d.lines.size(); ++n)
                for (size_t k = 0; k < d.lines[n].size(); ++k) {
                    const MRDCHARBOX &b = info.line[n].boxes[k];
                    Cut(strip, b.left, b.top, b.right, b.bottom, d.lines[n][k], out);
                }
            ++used;
        }
        FreeMemory(bin), FreeMemory(gray), FreeMemory(desk);
        MRDInfoTerminal(&info);
    }
    return used;
}

std::vector<Net> FreshNets(uint32_t seed) {
    std::vector<Net> nets;
    for (int i = 0; i < 15; ++i) nets.emplace_back(Classes(i / 5), seed + static_cast<uint32_t>(i));
    return nets;
}

void TrainAll(std::vector<Net> &nets, const std::vector<Sample> &samples, int epochs) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next++) < 15;) {
            // Each network of a group sees its own nine tenths of the samples.
            std::vector<Sample> mine;
            std::mt19937 rng(1000u + static_cast<uint32_t>(i));
            for (const Sample &s : samples)
                if (rng() % 10 != 0) mine.push_back(s);
            Train(nets[static_cast<size_t>(i)], i / 5, mine, epochs, 77u + static_cast<uint32_t>(i));
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) pool.emplace_back(work);
    for (auto &t : pool) t.join();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: mrdtrain <output file> [pages]\n");
        return 2;
    }
    const std::string outPath = argv[1];
    const int pages = argc > 2 ? atoi(argv[2]) : 320;
    mrzrender::Font font;
    if (!font.ok()) {
        fprintf(stderr, "mrdtrain: cannot open %s\n", mrzrender::kFontPath);
        return 1;
    }
    std::vector<Sample> lines;
    LineSamples(font, pages * 2, 11, lines);
    printf("stage 0: %zu line samples\n", lines.size());
    fflush(stdout);
    // Stage 0: a letter network, enough to confirm zones.
    std::vector<Net> stage0 = FreshNets(500);
    Train(stage0[10], 2, lines, 2, 5);
    for (int i = 11; i < 15; ++i) stage0[static_cast<size_t>(i)] = stage0[10];
    const std::string tmp = outPath + ".stage0";
    if (!WriteFile(tmp, stage0) || MRDInitialize(tmp.c_str()) != 0) {
        fprintf(stderr, "mrdtrain: stage-0 model does not load\n");
        return 1;
    }
    std::vector<Sample> samples = lines;
    const int used = PageSamples(font, pages, 21, samples);
    printf("stage 1: %d of %d pages segmented, %zu samples\n", used, pages, samples.size());
    fflush(stdout);
    MRDTerminal();
    remove(tmp.c_str());

    std::vector<Net> nets = FreshNets(900);
    TrainAll(nets, samples, 4);

    // Held-out documents, segmented with the final letter networks.
    if (!WriteFile(outPath, nets) || MRDInitialize(outPath.c_str()) != 0) {
        fprintf(stderr, "mrdtrain: model does not load\n");
        return 1;
    }
    std::vector<Sample> held;
    const int heldPages = PageSamples(font, 40, 99, held);
    printf("held out: %d of 40 pages segmented, %zu samples\n", heldPages, held.size());
    double worst = 1;
    for (int i = 0; i < 15; ++i) {
        const double acc = Accuracy(nets[static_cast<size_t>(i)], i / 5, held);
        worst = std::min(worst, acc);
        printf("model %2d: training accuracy %.4f, held-out accuracy %.4f\n", i,
               Accuracy(nets[static_cast<size_t>(i)], i / 5, samples), acc);
    }
    if (heldPages < 36 || worst < 0.99) {
        fprintf(stderr, "mrdtrain: the model falls short\n");
        MRDTerminal();
        return 1;
    }
    // The loaded networks answer what the trainer computed.
    int mismatches = 0;
    for (size_t s = 0; s < held.size() && s < 500; ++s) {
        double in[256];
        Input(held[s], in);
        for (int i = 0; i < 15; i += 7) {
            int32_t cls = -1;
            double score = 0;
            ODRClassify(in, MRDModelTable[i], &cls, &score);
            Acts a;
            memcpy(a.in, in, sizeof in);
            Forward(nets[static_cast<size_t>(i)], a);
            int best = 0;
            for (int j = 1; j < nets[static_cast<size_t>(i)].C; ++j)
                if (a.o[j] > a.o[best]) best = j;
            mismatches += best != cls || std::fabs(a.o[best] - score) > 1e-9;
        }
    }
    MRDTerminal();
    printf("loaded model mismatches: %d\n", mismatches);
    return mismatches == 0 ? 0 : 1;
}
