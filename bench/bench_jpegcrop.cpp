// bench_jpegcrop - JpegCropEx on whole JPEG pages against the chain a
// driver would otherwise run on the same page: JpegDecoder, DeskewCrop and
// JpegEncoder. Colour pages at 300 dpi: A4 (cut whole by the crop-deskew
// workers) and 45 and 90 inches long (cut strip by strip). Each case runs in
// a fresh child process, with the own codec and with libjpeg-turbo (loaded
// at run time by the library), and reports its time, its peak RSS
// (getrusage) and the library's peak tracked internal memory
// (MemoryUsage_GetMaxInternal); the time is the fastest of three runs in
// the child. The ratios JpegCropEx / chain are printed at
// the end. Run it as
//     build/bench/bench_jpegcrop
// or, to count instructions of one A4 run in this process (no child, no
// repeat), under valgrind --tool=callgrind:
//     build/bench/bench_jpegcrop once crop|chain own|libjpeg [output file|-] [lines]
// (lines: the page's height, 3508 when not given; 13500 is the 45-inch page)
// and `build/bench/bench_jpegcrop instructions` runs those under callgrind
// (counting inside the run only) and prints the instruction-count ratios,
// which stay repeatable on a loaded machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

namespace {

struct Result {
    double seconds = 0;
    long peakRssKb = 0;
    long maxInternal = 0;
    long outWidth = 0, outHeight = 0;
    int msg = 0;
    int libLoaded = 0;
    long streamBytes = 0;
};

// A colour page: dark scanner backing, a light document inset by half an
// inch with text lines, coded strip by strip by the own encoder (4:2:0).
std::vector<uint8_t> MakeStream(int width, int height) {
    int32_t id = 0;
    std::vector<uint8_t> s;
    if (QXJPGJpegEncoder(&id, 0, 48, 85, 24, 1, width, height, 300, 300) != JPGMsg_Ok) return s;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * 3 * 128);
    uint64_t size = 0;
    unsigned seed = 3;
    for (int y0 = 0; y0 < height; y0 += 128) {
        const int n = height - y0 < 128 ? height - y0 : 128;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int Y = y0 + y;
                const bool doc = x > 150 && x < width - 150 && Y > 150 && Y < height - 150;
                int v = doc ? 236 + static_cast<int>((seed >> 16) % 5) : 40 + static_cast<int>((seed >> 16) % 7);
                if (doc && (Y % 50) < 24 && (x % 19) < 11 && x > 300 && x < width - 300) v = 30;
                uint8_t *p = &rows[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
            }
        if (QXJPGWriteStrip(&id, rows.data(), y0, n, static_cast<int64_t>(width) * 3, &size) != JPGMsg_Ok) {
            QXJPGResetJpeg(&id);
            return s;
        }
    }
    s.resize(size);
    if (QXJPGReadJFIF(&id, s.data(), size) != JPGMsg_Ok) s.clear();
    QXJPGResetJpeg(&id);
    return s;
}

NIDATA Record(const std::vector<uint8_t> &stream) {
    NIDATA ni{};
    int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    jpgGetJFIFImageInfo(stream.data(), stream.size(), &bpp, &w, &h, &xr, &yr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &st);
    auto &in = ni.InImage;
    in.ScanType = 1;
    in.ScanMode = 0x84;
    in.BitsPerPixel = 24;
    in.Channels = 3;
    in.Pixel = static_cast<uint32_t>(w);
    in.Line = static_cast<uint32_t>(h);
    in.BytesPerLine = static_cast<uint32_t>(w * 3);
    in.XRes = in.YRes = 300;
    in.CurPages = 1;
    in.BackgroundColor = 40;
    ni.OutImage.OutMode = 4;
    ni.OutImage.AutoCrop = 1;
    ni.OutImage.Color.Compression = 2;
    ni.OutImage.Color.JpegQuality = 0x2A;
    return ni;
}

const char *DumpPath = nullptr;   // "once" mode: the output stream is written here

// JpegCropEx on the whole page in one call.
int RunCrop(const std::vector<uint8_t> &stream, Result &r) {
    NIDATA ni = Record(stream);
    // Both runs only read the stream: no copy of it is held.
    auto *src = const_cast<uint8_t *>(stream.data());
    unsigned char *out = nullptr;
    uint64_t size = 0;
    int64_t status = 0, lines = 0;
    DOCINFO doc{};
    const int64_t m = JpegCropEx(src, &out, &ni, &doc, &size, &status, stream.size(), &lines);
    r.outWidth = ni.OutImage.ImageWidth;
    r.outHeight = ni.OutImage.ImageHeight;
    if (DumpPath != nullptr && out != nullptr)
        if (FILE *f = std::fopen(DumpPath, "wb")) {
            std::fwrite(out, 1, size, f);
            std::fclose(f);
        }
    FreeMemory(out);
    return static_cast<int>(m);
}

// The chain: decode, crop and deskew, encode.
int RunChain(const std::vector<uint8_t> &stream, Result &r) {
    NIDATA ni = Record(stream);
    auto *src = const_cast<uint8_t *>(stream.data());
    unsigned char *raw = nullptr, *cut = nullptr, *out = nullptr;
    uint64_t size = stream.size();
    int64_t status = 0;
    int64_t m = JpegDecoder(src, &raw, &ni, &size, &status);
    if (m == 0) {
        ni.InImage.ScanMode = 4;
        DOCINFO doc{};
        m = DeskewCrop(raw, &cut, &ni, &doc, &status);
    }
    FreeMemory(raw);
    if (m == 0) {
        NIDATA enc = ni;
        enc.InImage.Pixel = ni.OutImage.ImageWidth;
        enc.InImage.Line = ni.OutImage.ImageHeight;
        enc.InImage.BytesPerLine = ni.OutImage.ImageWidth * 3;
        enc.InImage.ScanMode = 4;
        uint64_t jsize = 0;
        m = JpegEncoder(cut, &out, &enc, &jsize, &status);
    }
    r.outWidth = ni.OutImage.ImageWidth;
    r.outHeight = ni.OutImage.ImageHeight;
    FreeMemory(cut);
    FreeMemory(out);
    return static_cast<int>(m);
}

// One case in a fresh child: the stream is made there, then measured.
Result RunChild(int width, int height, bool chain, bool useLibjpeg) {
    int fds[2];
    Result r;
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (useLibjpeg) {
            // Beside a static build the library finds no libjpeg-turbo.so of
            // its own: the system's is loaded before the library starts.
            int64_t st = 0;
            jpgLibJPEGLoadLibrary("libjpeg.so.62", &st);
        }
        InitializeLib("bench");
        if (!useLibjpeg) jpgDoRunLibJPEG(1);
        const std::vector<uint8_t> stream = MakeStream(width, height);
        Result c;
        c.libLoaded = jpgLibJPEGIsLoaded() && jpgDoRunLibJPEG(0);
        nDebugLevel |= QXDBG_MEMORY;
        const long base = MemoryUsage_GetCurrentInternal();
        // The fastest of three runs (the peaks cover all three).
        for (int k = 0; k < 3; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            c.msg = chain ? RunChain(stream, c) : RunCrop(stream, c);
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (k == 0 || t < c.seconds) c.seconds = t;
        }
        c.maxInternal = MemoryUsage_GetMaxInternal() - base;
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        c.peakRssKb = ru.ru_maxrss;
        c.streamBytes = static_cast<long>(stream.size());
        if (write(fds[1], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.msg = -1;
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return r;
}

}  // namespace

// Instructions executed inside one A4 run (crop or chain), counted by
// callgrind in a child of this program; 0 when valgrind is not there.
static double CountInstructions(bool chain, bool lib) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*%s*' /proc/%d/exe once %s %s "
             "2>&1",
             chain ? "RunChain" : "RunCrop", static_cast<int>(getpid()), chain ? "chain" : "crop",
             lib ? "libjpeg" : "own");
    FILE *p = popen(cmd, "r");
    if (p == nullptr) return 0;
    char line[512];
    double n = 0;
    while (fgets(line, sizeof line, p) != nullptr) {
        const char *at = strstr(line, "Collected : ");
        if (at != nullptr) n = strtod(at + 12, nullptr);
    }
    pclose(p);
    return n;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "instructions") == 0) {
        for (const bool lib : {false, true}) {
            const double crop = CountInstructions(false, lib), chain = CountInstructions(true, lib);
            std::printf("A4 colour (whole page) %-8s instructions JpegCrop %.0f, chain %.0f, ratio %.3f\n",
                        lib ? "libjpeg" : "own", crop, chain, chain > 0 ? crop / chain : 0.0);
        }
        return 0;
    }
    if (argc >= 4 && argc <= 6 && strcmp(argv[1], "once") == 0) {
        if (argc >= 5 && strcmp(argv[4], "-") != 0) DumpPath = argv[4];
        const int lines = argc == 6 ? atoi(argv[5]) : 3508;
        const bool lib = strcmp(argv[3], "libjpeg") == 0;
        int64_t st = 0;
        if (lib) jpgLibJPEGLoadLibrary("libjpeg.so.62", &st);
        InitializeLib("bench");
        if (!lib) jpgDoRunLibJPEG(1);
        const std::vector<uint8_t> stream = MakeStream(2480, lines);
        Result r;
        const int m = strcmp(argv[2], "chain") == 0 ? RunChain(stream, r) : RunCrop(stream, r);
        std::printf("%s %s: %ld x %ld, msg %d\n", argv[2], argv[3], r.outWidth, r.outHeight, m);
        TerminateLib();
        return m == 0 ? 0 : 1;
    }
    struct Case {
        const char *name;
        int width, height;
    };
    const Case cases[] = {{"A4 colour (whole page)", 2480, 3508},
                          {"45 in colour (strip-wise)", 2480, 13500},
                          {"90 in colour (strip-wise)", 2480, 27000}};
    std::printf("%-28s %-9s %-8s %9s %10s %12s %10s\n", "case", "codec", "run", "time s", "peak RSS", "max internal",
                "stream");
    for (const Case &c : cases)
        for (const bool lib : {false, true}) {
            // Whole pages are short: three pairs of children, the order of
            // the two runs swapped each time, the fastest time of each kind
            // (and its largest peak) kept, so that neither run always meets
            // the same moment of a loaded machine.
            const int pairs = c.height < 5000 ? 3 : 1;
            Result crop, chain;
            for (int k = 0; k < pairs; ++k) {
                Result a, b;
                if (k % 2 == 0) {
                    a = RunChild(c.width, c.height, false, lib);
                    b = RunChild(c.width, c.height, true, lib);
                } else {
                    b = RunChild(c.width, c.height, true, lib);
                    a = RunChild(c.width, c.height, false, lib);
                }
                for (auto [best, r] : {std::pair<Result *, Result *>{&crop, &a}, {&chain, &b}}) {
                    const long peak = best->peakRssKb > r->peakRssKb ? best->peakRssKb : r->peakRssKb;
                    if (k == 0 || r->seconds < best->seconds) *best = *r;
                    best->peakRssKb = peak;
                }
            }
            for (const auto *r : {&crop, &chain})
                std::printf("%-28s %-9s %-8s %9.3f %8ld K %10ld K %8ld K  %ld x %ld, msg %d\n", c.name,
                            lib ? (r->libLoaded ? "libjpeg" : "libjpeg?") : "own",
                            r == &crop ? "JpegCrop" : "chain", r->seconds, r->peakRssKb, r->maxInternal / 1024,
                            r->streamBytes / 1024, r->outWidth, r->outHeight, r->msg);
            const double budget = static_cast<double>(crop.streamBytes) + 16.0 * 1024 * 1024;
            std::printf("  ratio JpegCrop/chain: time %.2f, peak RSS %.2f; internal peak %.1f MiB (stream + 16 MiB = "
                        "%.1f MiB)\n",
                        chain.seconds > 0 ? crop.seconds / chain.seconds : 0.0,
                        chain.peakRssKb > 0 ? static_cast<double>(crop.peakRssKb) / static_cast<double>(chain.peakRssKb) : 0.0,
                        static_cast<double>(crop.maxInternal) / (1024.0 * 1024.0), budget / (1024.0 * 1024.0));
            if (crop.seconds > 0 && chain.seconds > 0)
                std::printf("@row\tJpegCrop %s, %s codec (wall time of a child)\t%.2f\tdecode + DeskewCrop + encode\t%.2f\t%.2f\n",
                            c.name, lib ? "libjpeg" : "own", 1e3 * crop.seconds, 1e3 * chain.seconds,
                            crop.seconds / chain.seconds);
        }
    return 0;
}
