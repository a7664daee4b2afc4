// Page orientation by DetectAngle and by tesseract's orientation detection
// (DetectOrientationScript with the "osd" data, one thread) on the same
// pages: the committed page set of bench/aopages (made by tools/aopages).
// Latin, Chinese, Japanese and Korean text, in the fonts our tables come
// from ("template") and in others ("holdout"), A4 at 10 pt and 3-line cards
// at 8 pt, 200 and 300 dpi, skewed within 3 degrees; each page is turned
// 0/90/180/270 and given at 1, 8, 24 and 32 bits.
// Per class (script x font kind x page kind) prints right, wrong and
// undecided for both, their mean CPU times and the ratio, then the same
// per script, page kind, resolution and depth as summary rows (@row, for
// scripts/bench); then times one A4 300-dpi page each with Google
// Benchmark.
// Environment: QX_AOPAGES_DEPTHS (default "1,8,24,32") picks the depths,
// QX_AOPAGES_NOPEER=1 leaves tesseract out (for quick runs of ours),
// QX_AOPAGES_LIST=1 prints our status and angle of every run (to compare
// two builds of the engine run by run), QX_AOPAGES_CLASS (e.g. "ko template
// a4") runs one class only, QX_AOPAGES_DPI one resolution only,
// QX_AOPAGES_EVERY=n every n-th page of each class only (a quicker run with
// the peer), QX_AOPAGES_SET reads the set from another directory (bench/aopages-fresh
// or bench/aopages-check: other text, skews and more cards, made by
// tools/aopages with "fresh" or "check"). QX_AOPAGES_RULES=all (or a list
// of rule names, separated by commas) runs the set once with every rule
// and once with each named rule switched off, and prints per class the
// answers that change (better: to the right answer; worse: from it) and
// every changed run. QX_AOPAGES_SCALAR=1 runs the library's scalar
// kernels only (qxCpuUseVectors(false)), to compare answers with vectors
// on and off.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

// One upright page of the set: 8-bit, ink 0, paper 255.
struct Source {
    std::string script, kind, font, page;
    int w = 0, h = 0, dpi = 0, index = 0;   // index: page number in its file
    std::vector<uint8_t> gray;
};

std::string Field(const std::string &desc, const char *key) {
    const std::string k = std::string(key) + "=";
    const size_t p = desc.find(k);
    if (p == std::string::npos) return "";
    const size_t e = desc.find(' ', p);
    return desc.substr(p + k.size(), e == std::string::npos ? std::string::npos : e - p - k.size());
}

std::vector<Source> LoadSet() {
    std::vector<Source> out;
    for (const char *script : {"latin", "zh", "ja", "ko"})
        for (const char *kind : {"template", "holdout"}) {
            const char *dir = getenv("QX_AOPAGES_SET") ? getenv("QX_AOPAGES_SET") : QX_AOPAGES_DIR;
            const std::string path = std::string(dir) + "/" + script + "-" + kind + ".tif";
            TIFF *tif = TIFFOpen(path.c_str(), "r");
            if (!tif) {
                fprintf(stderr, "missing %s\n", path.c_str());
                continue;
            }
            int index = 0;
            do {
                Source s;
                s.index = index++;
                s.script = script;
                s.kind = kind;
                uint32_t w = 0, h = 0;
                float res = 0;
                char *desc = nullptr;
                TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
                TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
                TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res);
                if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc) {
                    s.font = Field(desc, "font");
                    s.page = Field(desc, "page");
                }
                s.w = static_cast<int>(w);
                s.h = static_cast<int>(h);
                s.dpi = static_cast<int>(res + 0.5f);
                s.gray.assign(static_cast<size_t>(w) * h, 255);
                std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
                for (uint32_t y = 0; y < h; ++y) {
                    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
                    for (uint32_t x = 0; x < w; ++x)
                        if (row[x / 8] & (0x80 >> (x % 8))) s.gray[static_cast<size_t>(y) * w + x] = 0;
                }
                out.push_back(std::move(s));
            } while (TIFFReadDirectory(tif));
            TIFFClose(tif);
        }
    return out;
}

// A page as a scanner hands it: turned clockwise by q quarters, at a depth.
struct Page {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0, stride = 0, bits = 8, dpi = 0;
};

Page Make(const Source &s, int q, int bits) {
    int W = s.w, H = s.h;
    std::vector<uint8_t> g(s.gray);
    for (int k = 0; k < q; ++k) {
        std::vector<uint8_t> t(g.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) t[static_cast<size_t>(x) * H + (H - 1 - y)] = g[static_cast<size_t>(y) * W + x];
        g.swap(t);
        std::swap(W, H);
    }
    Page p;
    p.w = W;
    p.h = H;
    p.bits = bits;
    p.dpi = s.dpi;
    p.stride = bits == 1 ? (W + 7) / 8 : W * (bits / 8);
    p.pixels.assign(static_cast<size_t>(p.stride) * H, bits == 1 ? 0 : 235);
    for (int y = 0; y < H; ++y) {
        uint8_t *row = p.pixels.data() + static_cast<size_t>(y) * p.stride;
        for (int x = 0; x < W; ++x) {
            const bool ink = g[static_cast<size_t>(y) * W + x] == 0;
            if (bits == 1) {
                if (!ink) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));   // 1 = white
            } else if (ink) {
                for (int b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = 30;
            }
        }
    }
    return p;
}

tesseract::TessBaseAPI *Tess() {
    static tesseract::TessBaseAPI *api = [] {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        auto *a = new tesseract::TessBaseAPI();
        if (a->Init("/usr/share/tesseract-ocr/5/tessdata", "osd") != 0) return static_cast<tesseract::TessBaseAPI *>(nullptr);
        a->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        return a;
    }();
    return api;
}

// Our angle in 1/128 degree (-128 undecided); *status DetectAngle's result.
int Ours(const Page &p, int32_t *status = nullptr) {
    int32_t a = -128;
    const int32_t r = DetectAngle(p.pixels.data(), &a, p.bits, p.w, p.h, p.stride, p.dpi, nullptr, nullptr, 0, 0, 0,
                                  0, 0, 0);
    if (status) *status = r;
    return r != 0 ? -128 : a;
}

// The page as a leptonica image carrying its resolution, the way tesseract
// takes pages with their dpi (1 bit: 1 = ink; colour as RGB words).
Pix *ToPix(const Page &p) {
    Pix *pix = pixCreate(p.w, p.h, p.bits == 1 ? 1 : p.bits == 8 ? 8 : 32);
    if (pix == nullptr) return nullptr;
    pixSetResolution(pix, p.dpi, p.dpi);
    l_uint32 *data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < p.h; ++y) {
        const uint8_t *row = p.pixels.data() + static_cast<size_t>(y) * p.stride;
        l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < p.w; ++x) {
            if (p.bits == 1) {
                if (!(row[x / 8] & (0x80 >> (x % 8)))) SET_DATA_BIT(line, x);
            } else if (p.bits == 8) {
                SET_DATA_BYTE(line, x, row[x]);
            } else {
                const uint8_t *px = row + x * (p.bits / 8);
                line[x] = (l_uint32{px[2]} << 24) | (l_uint32{px[1]} << 16) | (l_uint32{px[0]} << 8);
            }
        }
    }
    return pix;
}

// CPU milliseconds of the process (both engines run on this one thread;
// on a shared machine the wall time also counts other programs).
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Tesseract's clockwise rotation of the image, in the same unit. The
// conversion to its image type is not timed.
int Theirs(const Page &p, double *ms = nullptr) {
    tesseract::TessBaseAPI *api = Tess();
    if (api == nullptr) return -128;
    Pix *pix = ToPix(p);
    if (pix == nullptr) return -128;
    const double t0 = CpuMs();
    api->SetImage(pix);
    int deg = 0;
    float conf = 0, sconf = 0;
    const char *script = nullptr;
    const bool ok = api->DetectOrientationScript(&deg, &conf, &script, &sconf);
    if (ms) *ms = CpuMs() - t0;
    api->Clear();
    pixDestroy(&pix);
    return ok ? deg * 128 : -128;
}

struct Tally {
    int n[3] = {};   // right, wrong, undecided
    double ms = 0;
    int runs = 0;
    void add(int got, int want, double t) {
        ++n[got == want ? 0 : got == -128 ? 2 : 1];
        ms += t;
        ++runs;
    }
    double mean() const { return runs ? ms / runs : 0; }
};

template <typename F> double Millis(F &&f, int *out) {
    const double t0 = CpuMs();
    *out = f();
    return CpuMs() - t0;
}

// QX_AOPAGES_EVERY: 1 in so many pages of each class (1: all).
int Every() {
    const char *e = getenv("QX_AOPAGES_EVERY");
    return e != nullptr && atoi(e) > 1 ? atoi(e) : 1;
}

std::vector<int> Depths() {
    const char *e = getenv("QX_AOPAGES_DEPTHS");
    std::vector<int> d;
    for (const char *p = e ? e : "1,8,24,32"; *p;) {
        const int v = atoi(p);
        if (v == 1 || v == 8 || v == 24 || v == 32) d.push_back(v);
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return d;
}

// One run of the set: our answer and the right one, in the order of the
// classes, pages, turns and depths.
struct Run {
    std::string cls;
    const Source *source;
    int q, bits, want, got;
};

std::vector<Run> Answers(const std::vector<Source> &set) {
    const std::vector<int> depths = Depths();
    const char *only = getenv("QX_AOPAGES_CLASS");
    const int onlyDpi = getenv("QX_AOPAGES_DPI") ? atoi(getenv("QX_AOPAGES_DPI")) : 0;
    std::vector<Run> runs;
    for (const char *script : {"latin", "zh", "ja", "ko"})
        for (const char *kind : {"template", "holdout"})
            for (const char *page : {"a4", "card"}) {
                const std::string name = std::string(script) + " " + kind + " " + page;
                if (only != nullptr && name != only) continue;
                for (const Source &s : set) {
                    if (s.script != script || s.kind != kind || s.page != page) continue;
                    if (onlyDpi > 0 && s.dpi != onlyDpi) continue;
                    for (int q = 0; q < 4; ++q)
                        for (int bits : depths) runs.push_back(Run{name, &s, q, bits, q * 11520, Ours(Make(s, q, bits))});
                }
            }
    return runs;
}

// The rules switched off one at a time: per class the runs whose answer
// changes, better (now right) or worse (no longer right), then each run.
void RuleChanges(const std::vector<Source> &set, const char *names) {
    const std::vector<Run> base = Answers(set);
    int nRules = 0;
    const AORule *rules = AORules(&nRules);
    int right = 0;
    for (const Run &r : base) right += r.got == r.want;
    printf("all rules on: %d of %zu runs right\n", right, base.size());
    for (int i = 0; i < nRules; ++i) {
        const std::string name = rules[i].name;
        if (strcmp(names, "all") != 0 && (std::string(",") + names + ",").find("," + name + ",") == std::string::npos)
            continue;
        AOSwitchRule(rules[i].name, false);
        const std::vector<Run> off = Answers(set);
        AOSwitchRule(rules[i].name, true);
        int better = 0, worse = 0, other = 0;
        std::string lines, cls;
        int cb = 0, cw = 0, co = 0;
        auto flush = [&] {
            if (cb + cw + co > 0) lines += "    " + cls + ": " + std::to_string(cb) + " better, " + std::to_string(cw) +
                                           " worse, " + std::to_string(co) + " other\n";
            cb = cw = co = 0;
        };
        std::string runs;
        for (size_t k = 0; k < base.size(); ++k) {
            if (base[k].cls != cls) flush(), cls = base[k].cls;
            if (off[k].got == base[k].got) continue;
            const bool b = off[k].got == off[k].want, w = base[k].got == base[k].want;
            (b ? (++better, ++cb) : w ? (++worse, ++cw) : (++other, ++co));
            char line[256];
            snprintf(line, sizeof line, "      %s page %d (%s %d dpi) q%d %d-bit: %d -> %d\n", base[k].cls.c_str(),
                     base[k].source->index, base[k].source->font.c_str(), base[k].source->dpi, base[k].q, base[k].bits,
                     base[k].got, off[k].got);
            runs += line;
        }
        flush();
        printf("rule \"%s\" off: %d better, %d worse, %d other\n%s%s", rules[i].name, better, worse, other,
               lines.c_str(), runs.c_str());
        fflush(stdout);
    }
}

void Accuracy(const std::vector<Source> &set) {
    const bool peer = getenv("QX_AOPAGES_NOPEER") == nullptr && Tess() != nullptr;
    const std::vector<int> depths = Depths();
    const bool list = getenv("QX_AOPAGES_LIST") != nullptr;
    const char *only = getenv("QX_AOPAGES_CLASS");
    const int onlyDpi = getenv("QX_AOPAGES_DPI") ? atoi(getenv("QX_AOPAGES_DPI")) : 0;
    printf("%-24s %5s | %-20s %8s | %-20s %8s | %s\n", "class", "runs", "ours right/wrong/und", "ms", "tesseract r/w/u",
           "ms", "time ratio");
    Tally allO, allT;
    // Per script, page kind, resolution and depth (both font kinds).
    std::map<std::string, std::pair<Tally, Tally>> byKind;
    const int every = Every();
    for (const char *script : {"latin", "zh", "ja", "ko"})
        for (const char *kind : {"template", "holdout"})
            for (const char *page : {"a4", "card"}) {
                const std::string name = std::string(script) + " " + kind + " " + page;
                if (only != nullptr && name != only) continue;
                Tally o, t;
                int nth = 0;
                for (const Source &s : set) {
                    if (s.script != script || s.kind != kind || s.page != page) continue;
                    if (onlyDpi > 0 && s.dpi != onlyDpi) continue;
                    if (nth++ % every != 0) continue;
                    for (int q = 0; q < 4; ++q)
                        for (int bits : depths) {
                            const Page p = Make(s, q, bits);
                            const int want = q * 11520;
                            int a = 0, b = 0;
                            int32_t status = 0;
                            const double ta = Millis([&] { return Ours(p, &status); }, &a);
                            if (list)
                                printf("run %s-%s-%s page %d q%d %d-bit: status %d angle %d\n", script, kind, page,
                                       s.index, q, bits, status, a);
                            o.add(a, want, ta);
                            allO.add(a, want, ta);
                            char key[64];
                            snprintf(key, sizeof key, "%s %s %d dpi %d-bit", script, page, s.dpi, bits);
                            auto &k = byKind[key];
                            k.first.add(a, want, ta);
                            if (a != want && getenv("QX_AOPAGES_VERBOSE"))
                                fprintf(stderr, "  ours %s-%s page %d (%s %s %d dpi) q%d %d-bit: %d\n", script, kind,
                                        s.index, s.font.c_str(), page, s.dpi, q, bits, a);
                            if (!peer) continue;
                            double tb = 0;
                            b = Theirs(p, &tb);
                            t.add(b, want, tb);
                            allT.add(b, want, tb);
                            k.second.add(b, want, tb);
                        }
                }
                printf("%-24s %5d | %6d %6d %6d %8.2f | %6d %6d %6d %8.2f | %.3f\n", name.c_str(), o.runs, o.n[0],
                       o.n[1], o.n[2], o.mean(), t.n[0], t.n[1], t.n[2], t.mean(),
                       t.mean() > 0 ? o.mean() / t.mean() : 0.0);
                fflush(stdout);
            }
    printf("%-24s %5d | %6d %6d %6d %8.2f | %6d %6d %6d %8.2f | %.3f\n", "all", allO.runs, allO.n[0], allO.n[1],
           allO.n[2], allO.mean(), allT.n[0], allT.n[1], allT.n[2], allT.mean(),
           allT.mean() > 0 ? allO.mean() / allT.mean() : 0.0);
    for (const auto &[key, k] : byKind)
        RatioReporter::rowOf("orientation " + key + " (" + std::to_string(k.first.runs) + " runs)", k.first.mean(),
                             "tesseract OSD", k.second.mean());
}

const Page &A4() {
    static const Page p = [] {
        for (const Source &s : LoadSet())
            if (s.script == "latin" && s.kind == "template" && s.page == "a4" && s.dpi == 300) return Make(s, 1, 8);
        return Page{};
    }();
    return p;
}

void BM_DetectAngle(benchmark::State &state) {
    if (A4().pixels.empty()) {
        state.SkipWithError("page set missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Ours(A4()));
}
BENCHMARK(BM_DetectAngle)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TesseractOSD(benchmark::State &state) {
    if (Tess() == nullptr || A4().pixels.empty()) {
        state.SkipWithError("tesseract osd data or page set missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Theirs(A4()));
}
BENCHMARK(BM_TesseractOSD)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (getenv("QX_AOPAGES_SCALAR") != nullptr) qxCpuUseVectors(false);
    if (const char *rules = getenv("QX_AOPAGES_RULES")) {
        RuleChanges(LoadSet(), rules);
        return 0;
    }
    Accuracy(LoadSet());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.mean("BM_DetectAngle"), theirs = reporter.mean("BM_TesseractOSD");
    if (ours > 0 && theirs > 0) printf("DetectAngle / tesseract OSD time: %.3f\n", ours / theirs);
    reporter.row("orientation DetectAngle", "BM_DetectAngle", "tesseract OSD", "BM_TesseractOSD");
    benchmark::Shutdown();
    return 0;
}
