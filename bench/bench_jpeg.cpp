// bench_jpeg - the own baseline codec against libjpeg-turbo on the same
// A4 pages at 300 dpi (2480 x 3508, gray and colour 4:2:0).
//
// Each row is against the fastest libjpeg-turbo setting whose quality is
// equal or better (PSNR against the page, the stream decoded by libjpeg's
// defaults for encoding, the decoded pixels for decoding):
// - encoding at equal size: for both of libjpeg's integer DCTs (accurate
//   and fast) the quality whose stream size is nearest ours is searched;
// - decoding of the same libjpeg stream: libjpeg's defaults (accurate IDCT,
//   interpolated chroma), the accurate IDCT with replicated chroma and the
//   fast IDCT with replicated chroma, as the own decoder replicates chroma.
// Sizes, PSNRs and times of every setting are printed with the rows.
//
// libjpeg-turbo is measured twice: with its SIMD code, in this process, and
// without it, in a second run of this program that the first one starts
// with JSIMD_FORCENONE=1 set (libjpeg-turbo reads that variable once, when
// it first codes). The second run only measures libjpeg and reports its
// times back through a pipe; the first then prints the ratios
// own / libjpeg for both. Run it as
//     build/bench/bench_jpeg
// (extra arguments go to Google Benchmark; "--nosimd-child" is internal).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "jpeg/jpeg.h"
#include "tests/support/PeerJpeg.h"

namespace {

struct Page {
    int width, height, comps;
    std::vector<uint8_t> px;
};

// A scanned page: paper with a gentle shading and noise, text lines, a
// photo and a coloured band.
Page MakePage(int comps) {
    Page p{2480, 3508, comps, std::vector<uint8_t>(static_cast<size_t>(2480) * 3508 * comps)};
    unsigned seed = 1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            seed = seed * 1103515245u + 12345u;
            int v = 234 - (x + y) / 400 + static_cast<int>((seed >> 16) % 5) - 2;
            const int row = y % 50, col = x % 18;
            const bool text = y > 300 && y < 2400 && x > 200 && x < 2280 && row < 26 && col < 11 &&
                              (col < 3 || row < 4 || (row > 11 && row < 15) || row > 22);
            int r = v, g = v, b = v;
            if (y >= 2500 && y < 3300 && x >= 300 && x < 2100) {
                r = 120 + static_cast<int>(80 * std::sin(x * 0.011) * std::cos(y * 0.009));
                g = 110 + static_cast<int>(70 * std::sin((x + y) * 0.007));
                b = 130 + static_cast<int>(60 * std::cos(x * 0.005 - y * 0.013));
            } else if (text) {
                r = g = b = 30;
            } else if (y > 120 && y < 220) {
                r = 190, g = 40, b = 40;
            }
            uint8_t *o = &p.px[(static_cast<size_t>(y) * p.width + x) * comps];
            auto c = [](int q) { return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q)); };
            if (comps == 1) {
                o[0] = c((r * 299 + g * 587 + b * 114) / 1000);
            } else {
                o[0] = c(r), o[1] = c(g), o[2] = c(b);
            }
        }
    return p;
}

const Page &GrayPage() {
    static const Page p = MakePage(1);
    return p;
}
const Page &ColourPage() {
    static const Page p = MakePage(3);
    return p;
}

// Own quality byte: level 10, luminance 2 x 2.
constexpr int kOwnQuality = 0x3A;

// libjpeg-turbo's encoder settings: its accurate and its fast integer DCT.
constexpr int kEncoders = 2;
const char *const kEncoderName[kEncoders] = {"accurate DCT", "fast DCT"};
// libjpeg's quality of the stream size nearest ours, [gray, colour][encoder]
// (set by main before any benchmark runs).
int gLibQuality[2][kEncoders] = {{85, 85}, {85, 85}};

// libjpeg-turbo's decoder settings.
struct DecoderSetting {
    const char *name;
    bool fastDct, fancy;
};
constexpr int kDecoders = 3;
const DecoderSetting kDecoder[kDecoders] = {{"defaults (accurate IDCT, interpolated chroma)", false, true},
                                            {"accurate IDCT, replicated chroma", false, false},
                                            {"fast IDCT, replicated chroma", true, false}};

std::vector<uint8_t> LibEncodeAt(const Page &p, int quality, int encoder) {
    qxtest::PeerJpegSettings s;
    s.quality = quality;   // libjpeg's default 4:2:0 sampling
    s.fastDct = encoder == 1;
    return qxtest::PeerJpegEncode(p.px.data(), p.width, p.height, p.comps, s);
}

std::vector<uint8_t> LibEncode(const Page &p, int encoder) {
    return LibEncodeAt(p, gLibQuality[p.comps == 3][encoder], encoder);
}

std::vector<uint8_t> OwnStream(const Page &p) {
    uint64_t len = 0;
    uint8_t *out = nullptr;
    int64_t st = 0;
    jpgEncoder(p.px.data(), &out, 0, kOwnQuality, p.comps * 8, p.comps == 1 ? 0 : 1, p.width, p.height,
               static_cast<int64_t>(p.width) * p.comps, 300, 300, &len, &st);
    std::vector<uint8_t> v(out, out + (out ? len : 0));
    FreeMemory(out);
    return v;
}

// The libjpeg quality whose stream size is nearest `bytes` (sizes grow
// with the quality).
int QualityForSize(const Page &p, size_t bytes, int encoder) {
    int lo = 1, hi = 100;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (LibEncodeAt(p, mid, encoder).size() < bytes)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 1) {
        const auto a = static_cast<double>(LibEncodeAt(p, lo - 1, encoder).size());
        const auto b = static_cast<double>(LibEncodeAt(p, lo, encoder).size());
        if (std::abs(a - static_cast<double>(bytes)) < std::abs(b - static_cast<double>(bytes))) return lo - 1;
    }
    return lo;
}

// PSNR (dB) of decoded pixels against the page.
double PsnrOf(const Page &p, const uint8_t *px, size_t n) {
    if (n != p.px.size()) return 0;
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(px[i]) - p.px[i];
        se += d * d;
    }
    const double mse = se / static_cast<double>(n);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// PSNR (dB) of a stream decoded by libjpeg's defaults against the page.
double Psnr(const Page &p, const std::vector<uint8_t> &stream) {
    std::vector<uint8_t> px;
    int w = 0, h = 0, c = 0;
    if (!qxtest::PeerJpegDecode(stream.data(), stream.size(), px, w, h, c)) return 0;
    return PsnrOf(p, px.data(), px.size());
}

void LibDecode(const std::vector<uint8_t> &s, std::vector<uint8_t> &out, int decoder) {
    int w = 0, h = 0, c = 0;
    qxtest::PeerJpegDecode(s.data(), s.size(), out, w, h, c, kDecoder[decoder].fastDct, kDecoder[decoder].fancy);
}

// The stream both decoders read: libjpeg's (accurate DCT) at our size.
const std::vector<uint8_t> &LibStream(int comps) {
    static const std::vector<uint8_t> g = LibEncode(GrayPage(), 0);
    static const std::vector<uint8_t> c = LibEncode(ColourPage(), 0);
    return comps == 1 ? g : c;
}

// The own decoder's pixels of that stream.
std::vector<uint8_t> OwnDecoded(int comps) {
    const auto &s = LibStream(comps);
    uint8_t *out = nullptr;
    uint8_t id = 0;
    int64_t bpp, w, h, bpl = 0, xr, yr, st;
    jpgDecoder(&id, s.data(), &out, s.size(), 0, 0, comps == 1 ? 0 : 1, &bpp, &w, &h, &bpl, &xr, &yr, &st);
    std::vector<uint8_t> v(out, out + (out ? static_cast<size_t>(bpl) * h : 0));
    FreeMemory(out);
    return v;
}

void OwnEncode(benchmark::State &state, const Page &p) {
    uint64_t len = 0;
    for (auto _ : state) {
        uint8_t *out = nullptr;
        int64_t st = 0;
        jpgEncoder(p.px.data(), &out, 0, kOwnQuality, p.comps * 8, p.comps == 1 ? 0 : 1, p.width, p.height,
                   static_cast<int64_t>(p.width) * p.comps, 300, 300, &len, &st);
        FreeMemory(out);
    }
    state.counters["bytes"] = static_cast<double>(len);
}

void OwnDecode(benchmark::State &state, int comps) {
    const auto &s = LibStream(comps);
    uint8_t *out = static_cast<uint8_t *>(nullptr);
    for (auto _ : state) {
        uint8_t id = 0;
        int64_t bpp, w, h, bpl, xr, yr, st;
        jpgDecoder(&id, s.data(), &out, s.size(), 0, 0, comps == 1 ? 0 : 1, &bpp, &w, &h, &bpl, &xr, &yr, &st);
        benchmark::DoNotOptimize(out);
    }
    FreeMemory(out);
}

void LibEncodeBench(benchmark::State &state, const Page &p, int encoder) {
    size_t len = 0;
    for (auto _ : state) len = LibEncode(p, encoder).size();
    state.counters["bytes"] = static_cast<double>(len);
}

void LibDecodeBench(benchmark::State &state, int comps, int decoder) {
    const auto &s = LibStream(comps);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        LibDecode(s, out, decoder);
        benchmark::DoNotOptimize(out.data());
    }
}

// The fastest repetition of each benchmark (the machine may be shared: the
// minimum is the time least disturbed by other work).
void Keep(std::map<std::string, double> &ms, const std::string &name, double t) {
    auto it = ms.find(name);
    if (it == ms.end() || t < it->second) ms[name] = t;
}

// Collects the CPU time of every benchmark in milliseconds.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                Keep(ms, r.run_name.function_name, r.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
};

void Register(bool libOnly) {
    const char *pages[2] = {"gray", "colour"};
    for (int i = 0; i < 2; ++i) {
        const int comps = i == 0 ? 1 : 3;
        const std::string n = pages[i];
        if (!libOnly) {
            benchmark::RegisterBenchmark(("own/encode/" + n).c_str(), [comps](benchmark::State &s) {
                OwnEncode(s, comps == 1 ? GrayPage() : ColourPage());
            })->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
            benchmark::RegisterBenchmark(("own/decode/" + n).c_str(), [comps](benchmark::State &s) {
                OwnDecode(s, comps);
            })->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
        }
        for (int e = 0; e < kEncoders; ++e)
            benchmark::RegisterBenchmark(("libjpeg/encode/" + n + "/" + std::to_string(e)).c_str(),
                                         [comps, e](benchmark::State &s) {
                                             LibEncodeBench(s, comps == 1 ? GrayPage() : ColourPage(), e);
                                         })
                ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
        for (int d = 0; d < kDecoders; ++d)
            benchmark::RegisterBenchmark(("libjpeg/decode/" + n + "/" + std::to_string(d)).c_str(),
                                         [comps, d](benchmark::State &s) { LibDecodeBench(s, comps, d); })
                ->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
    }
}

}  // namespace

int main(int argc, char **argv) {
    bool child = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--nosimd-child") == 0)
            child = true;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    size_t ownBytes[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Page &p = i == 0 ? GrayPage() : ColourPage();
        ownBytes[i] = OwnStream(p).size();
        for (int e = 0; e < kEncoders; ++e) gLibQuality[i][e] = QualityForSize(p, ownBytes[i], e);
    }
    Register(child);
    Collector collector;
    if (child) {
        // Quiet: the parent prints the table.
        class Silent : public benchmark::BenchmarkReporter {
        public:
            std::map<std::string, double> *ms;
            bool ReportContext(const Context &) override { return true; }
            void ReportRuns(const std::vector<Run> &runs) override {
                for (const auto &r : runs)
                    if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                        Keep(*ms, r.run_name.function_name, r.GetAdjustedCPUTime());
            }
        } silent;
        silent.ms = &collector.ms;
        benchmark::RunSpecifiedBenchmarks(&silent);
        for (const auto &[name, t] : collector.ms) printf("RESULT %s %.6f\n", name.c_str(), t);
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::vector<std::string> rows;

    // libjpeg-turbo without SIMD: the same program again, in a child process.
    std::map<std::string, double> nosimd;
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        self[len] = '\0';
        const std::string cmd = std::string("JSIMD_FORCENONE=1 '") + self + "' --nosimd-child";
        if (FILE *f = popen(cmd.c_str(), "r")) {
            char name[256];
            double t;
            while (fscanf(f, " RESULT %255s %lf", name, &t) == 2) nosimd[name] = t;
            pclose(f);
        }
    }
    printf("\nOwn codec against libjpeg-turbo, A4 300 dpi, fastest of 5 repetitions\n");
    printf("(times in ms; ratio = own / libjpeg, below 1 means the own codec is faster; * = the row's peer: the\n"
           " fastest setting of equal or better PSNR)\n");
    for (int i = 0; i < 2; ++i) {
        const Page &p = i == 0 ? GrayPage() : ColourPage();
        const char *page = i == 0 ? "gray" : "colour";
        for (const bool encode : {true, false}) {
            const std::string key = std::string(encode ? "encode/" : "decode/") + page;
            const double own = collector.ms["own/" + key];
            double ownPsnr = 0;
            if (encode) {
                ownPsnr = Psnr(p, OwnStream(p));
                printf("%s: own %zu bytes PSNR %.2f dB, %.2f ms\n", key.c_str(), ownBytes[i], ownPsnr, own);
            } else {
                const auto px = OwnDecoded(p.comps);
                ownPsnr = PsnrOf(p, px.data(), px.size());
                printf("%s: own PSNR %.2f dB, %.2f ms\n", key.c_str(), ownPsnr, own);
            }
            const int settings = encode ? kEncoders : kDecoders;
            std::vector<double> psnr(static_cast<size_t>(settings)), simd(psnr.size()), none(psnr.size());
            int peer = -1, best = 0;
            for (int k = 0; k < settings; ++k) {
                const std::string name = "libjpeg/" + key + "/" + std::to_string(k);
                if (encode) {
                    psnr[k] = Psnr(p, LibEncode(p, k));
                } else {
                    std::vector<uint8_t> px;
                    LibDecode(LibStream(p.comps), px, k);
                    psnr[k] = PsnrOf(p, px.data(), px.size());
                }
                simd[k] = collector.ms[name];
                none[k] = nosimd.count(name) ? nosimd[name] : 0;
                if (psnr[k] >= ownPsnr && simd[k] > 0 && (peer < 0 || simd[k] < simd[peer])) peer = k;
                if (psnr[k] > psnr[best]) best = k;
            }
            if (peer < 0) peer = best;   // none as good: the best of them
            for (int k = 0; k < settings; ++k) {
                char what[96];
                if (encode)
                    std::snprintf(what, sizeof what, "%s q%d, %zu bytes", kEncoderName[k], gLibQuality[i][k],
                                  LibEncode(p, k).size());
                else
                    std::snprintf(what, sizeof what, "%s", kDecoder[k].name);
                printf("  %c libjpeg %-48s PSNR %.2f dB  SIMD %7.2f ms (ratio %.2f)  no SIMD %7.2f ms (ratio %.2f)\n",
                       k == peer ? '*' : ' ', what, psnr[k], simd[k], simd[k] > 0 ? own / simd[k] : 0, none[k],
                       none[k] > 0 ? own / none[k] : 0);
            }
            if (own <= 0 || simd[peer] <= 0) continue;
            char work[160], peerName[96];
            if (encode) {
                std::snprintf(work, sizeof work, "JPEG encode A4 300 dpi %s, equal size (%zu bytes)", page,
                              ownBytes[i]);
                std::snprintf(peerName, sizeof peerName, "libjpeg-turbo SIMD %s q%d",
                              peer == 0 ? "accurate" : "fast", gLibQuality[i][peer]);
            } else {
                std::snprintf(work, sizeof work, "JPEG decode A4 300 dpi %s, the same stream", page);
                std::snprintf(peerName, sizeof peerName, "libjpeg-turbo SIMD %s IDCT%s",
                              kDecoder[peer].fastDct ? "fast" : "accurate",
                              kDecoder[peer].fancy ? "" : ", replicated chroma");
            }
            char row[400];
            std::snprintf(row, sizeof row, "@row\t%s\t%.2f\t%s\t%.2f\t%.2f", work, own, peerName, simd[peer],
                          own / simd[peer]);
            rows.push_back(row);
        }
    }
    for (const auto &r : rows) printf("%s\n", r.c_str());
    benchmark::Shutdown();
    return 0;
}
