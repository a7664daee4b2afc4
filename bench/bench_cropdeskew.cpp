// DeskewCrop on an A4 300-dpi colour sheet-fed scan (text, a photo block
// and a table, turned by 2 degrees one way or the other on a streaked dark
// backing), whole and through the strip protocol, against the recipes a
// driver author would otherwise write for the same work (find the
// document, turn it upright, cut it out, bilinear or better):
//   OpenCV: gray, threshold, outer contours, minAreaRect, warpAffine into
//     the box (one thread);
//   leptonica: gray, threshold, pixFindSkew, pixRotate (area map) of the
//     page and of the paper mask, the mask's box, pixClipRectangle.
// Then the sheet-fed chain DeskewCrop + lThreshold with G4 output against
// OpenCV's recipe + adaptiveThreshold + libtiff G4; and the peak working
// memory of the strip protocol from the library's memory tracker. Each
// work is a row at each sign: the warp's speed depends on it. The same page
// at 200, 400 and 600 dpi shows the cost per pixel across resolutions, and
// the first call of a fresh process (this program run again, the page made
// before the clock starts) is set against the warm calls that follow it,
// ours and the OpenCV recipe's, with the fresh pages each first call takes.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_pages.h"
#include "bench_tiff.h"
#include "core/Public.h"
#include "quenderlux.h"

namespace {

constexpr int kDpi = 300;
constexpr double kAngles[] = {2.0, -2.0};

const qxbench::Scan &ScanOf(int k) {
    static std::unique_ptr<qxbench::Scan> s[2];
    if (!s[k]) {
        static const qxbench::Image doc = qxbench::MakeDocument(kDpi);
        s[k] = std::make_unique<qxbench::Scan>(qxbench::MakeScan(doc, kDpi, kAngles[k], 3));
    }
    return *s[k];
}

// The +2 degree page at other resolutions, for the cost per pixel.
constexpr int kDpis[] = {200, 400, 600};
const qxbench::Scan &ScanAt(int d) {
    static std::unique_ptr<qxbench::Scan> s[3];
    if (!s[d]) {
        const qxbench::Image doc = qxbench::MakeDocument(kDpis[d]);
        s[d] = std::make_unique<qxbench::Scan>(qxbench::MakeScan(doc, kDpis[d], kAngles[0], 3));
    }
    return *s[d];
}

unsigned char *Src(int k) { return const_cast<unsigned char *>(ScanOf(k).img.px.data()); }

NIDATA NiOf(const qxbench::Scan &scan, int dpi, uint32_t lines) {
    const qxbench::Image &s = scan.img;
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = static_cast<uint32_t>(s.width);
    ni.InImage.Line = lines;
    ni.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = QX_MODE_RGB;
    ni.OutImage.AutoCrop = 0x11;
    ni.OutImage.Rotate = 1;
    return ni;
}

NIDATA Ni(int k, uint32_t lines) { return NiOf(ScanOf(k), kDpi, lines); }

// The output size of the last DeskewCrop of each sign, checked in main.
int gOutW[2], gOutH[2];

void BM_DeskewCrop_Whole(benchmark::State &state, int k) {
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = Ni(k, static_cast<uint32_t>(ScanOf(k).img.height));
        int64_t st = 0;
        if (DeskewCrop(Src(k), &out, &ni, nullptr, &st) != 0) state.SkipWithError("DeskewCrop failed");
        gOutW[k] = static_cast<int>(ni.OutImage.ImageWidth), gOutH[k] = static_cast<int>(ni.OutImage.ImageHeight);
    }
    FreeMemory(out);
}

// A driver's protocol: once the page's end has passed the sensor, the lines
// received so far (the scan less its last 0.2 inch) go to DeskewCropCont
// once, then the same strip and the lines it asks for to the read-out.
void BM_DeskewCrop_StripProtocol(benchmark::State &state, int k) {
    const qxbench::Image &s = ScanOf(k).img;
    const int64_t lines = s.height - kDpi / 5;
    unsigned char *out = nullptr;
    for (auto _ : state) {
        int64_t st = 0, req = 0;
        NIDATA ni = Ni(k, static_cast<uint32_t>(lines));
        if (DeskewCropCont(Src(k), &out, &ni, nullptr, &st, &req) != 0 || st != 0)
            state.SkipWithError("DeskewCropCont failed");
        const int64_t extra = std::clamp<int64_t>(req, 0, s.height - lines);
        if (GetDeskewCropContImage(Src(k), &out, &ni,
                                   extra > 0 ? Src(k) + static_cast<size_t>(lines) * s.stride : nullptr, &st,
                                   extra) != 0 ||
            st != 0)
            state.SkipWithError("GetDeskewCropContImage failed");
    }
    FreeMemory(out);
}

// The OpenCV recipe: the document's box on the thresholded page (largest
// outer contour), then the page turned and cut to that box.
bool OpenCVDeskewCropOf(const qxbench::Scan &scan, cv::Mat &gray, cv::Mat &mask, cv::Mat &dst) {
    const qxbench::Image &s = scan.img;
    const cv::Mat src(s.height, s.width, CV_8UC3, const_cast<uint8_t *>(s.px.data()), static_cast<size_t>(s.stride));
    cv::cvtColor(src, gray, cv::COLOR_RGB2GRAY);
    cv::threshold(gray, mask, 128, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    size_t best = 0;
    double bestArea = -1;
    for (size_t c = 0; c < contours.size(); ++c) {
        const double a = cv::contourArea(contours[c]);
        if (a > bestArea) bestArea = a, best = c;
    }
    if (contours.empty()) return false;
    cv::RotatedRect box = cv::minAreaRect(contours[best]);
    if (box.angle > 45) {
        box.angle -= 90;
        std::swap(box.size.width, box.size.height);
    }
    const int w = static_cast<int>(std::lround(box.size.width)), h = static_cast<int>(std::lround(box.size.height));
    cv::Mat m = cv::getRotationMatrix2D(box.center, box.angle, 1.0);
    m.at<double>(0, 2) += w / 2.0 - box.center.x;
    m.at<double>(1, 2) += h / 2.0 - box.center.y;
    cv::warpAffine(src, dst, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return std::abs(w - scan.docW) < 30 && std::abs(h - scan.docH) < 30;
}

bool OpenCVDeskewCrop(int k, cv::Mat &gray, cv::Mat &mask, cv::Mat &dst) {
    return OpenCVDeskewCropOf(ScanOf(k), gray, mask, dst);
}

// The page at another resolution, ours and OpenCV's recipe.
void BM_DeskewCrop_Dpi(benchmark::State &state, int d) {
    const qxbench::Scan &scan = ScanAt(d);
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = NiOf(scan, kDpis[d], static_cast<uint32_t>(scan.img.height));
        int64_t st = 0;
        if (DeskewCrop(const_cast<uint8_t *>(scan.img.px.data()), &out, &ni, nullptr, &st) != 0)
            state.SkipWithError("DeskewCrop failed");
    }
    FreeMemory(out);
}

void BM_OpenCVDeskewCrop_Dpi(benchmark::State &state, int d) {
    cv::setNumThreads(1);
    cv::Mat gray, mask, dst;
    for (auto _ : state) {
        if (!OpenCVDeskewCropOf(ScanAt(d), gray, mask, dst)) state.SkipWithError("box is not the document");
        benchmark::DoNotOptimize(dst.data);
    }
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// Minor page faults of this process so far: each is a fresh page touched.
long MinorFaults() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

// The child of the first-call rows: the page is made, then the first call of
// the process (ours, or the OpenCV recipe's) is timed, then five warm calls;
// prints "first warm" in CPU milliseconds (user and system: the page faults
// of fresh blocks count), then the minor page faults of the first call and
// of a warm one on average, and the bytes of the output image.
int FirstCallChild(bool peer) {
    ScanOf(0);
    InitializeLib("bench_cropdeskew");
    unsigned char *out = nullptr;
    cv::setNumThreads(1);
    cv::Mat gray, mask, dst;
    double outBytes = 0;
    auto once = [&] {
        const double t0 = CpuMs();
        if (peer) {
            OpenCVDeskewCrop(0, gray, mask, dst);
            outBytes = static_cast<double>(dst.total() * dst.elemSize());
        } else {
            NIDATA ni = Ni(0, static_cast<uint32_t>(ScanOf(0).img.height));
            int64_t st = 0;
            DeskewCrop(Src(0), &out, &ni, nullptr, &st);
            outBytes = 3.0 * ni.OutImage.ImageWidth * ni.OutImage.ImageHeight;
        }
        return CpuMs() - t0;
    };
    const long f0 = MinorFaults();
    const double first = once();
    const long f1 = MinorFaults();
    double warm = 0;
    for (int i = 0; i < 5; ++i) warm += once() / 5;
    const long f2 = MinorFaults();
    FreeMemory(out);
    TerminateLib();
    std::printf("%.3f %.3f %ld %ld %.0f\n", first, warm, f1 - f0, (f2 - f1) / 5, outBytes);
    return 0;
}

// Runs this program again as a first-call child; false when it fails.
bool FirstCall(bool peer, double *first, double *warm, long *firstFaults, long *warmFaults, double *outBytes) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    const std::string cmd = std::string("'") + self + "' " + (peer ? "--first-call-peer" : "--first-call");
    FILE *f = popen(cmd.c_str(), "r");
    if (f == nullptr) return false;
    const bool ok = std::fscanf(f, "%lf %lf %ld %ld %lf", first, warm, firstFaults, warmFaults, outBytes) == 5;
    return pclose(f) == 0 && ok;
}

void BM_OpenCVDeskewCrop(benchmark::State &state, int k) {
    cv::setNumThreads(1);
    cv::Mat gray, mask, dst;
    for (auto _ : state) {
        if (!OpenCVDeskewCrop(k, gray, mask, dst)) state.SkipWithError("box is not the document");
        benchmark::DoNotOptimize(dst.data);
    }
}

PIX *ColourPix(int k) {
    static PIX *pix[2];
    if (!pix[k]) {
        const qxbench::Image &s = ScanOf(k).img;
        PIX *p = pixCreate(s.width, s.height, 32);
        l_uint32 *data = pixGetData(p);
        const l_int32 wpl = pixGetWpl(p);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint8_t *q = s.row(y) + static_cast<size_t>(x) * 3;
                composeRGBPixel(q[0], q[1], q[2], data + y * wpl + x);
            }
        pix[k] = p;
    }
    return pix[k];
}

// The leptonica recipe: skew from the thresholded page, the page and its
// paper mask turned by it, the page cut to the mask's box. Returns the
// cut page (null on failure).
PIX *LeptonicaDeskewCrop(int k) {
    PIX *gray = pixConvertRGBToLuminance(ColourPix(k));
    PIX *bw = pixThresholdToBinary(gray, 128);   // 1 = dark: backing and ink
    l_float32 angle = 0, conf = 0;
    pixFindSkew(bw, &angle, &conf);
    const l_float32 rad = angle * 3.14159265f / 180.0f;
    PIX *paper = pixInvert(nullptr, bw);
    PIX *paperTurned = pixRotate(paper, rad, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    PIX *turned = pixRotate(ColourPix(k), rad, L_ROTATE_AREA_MAP, L_BRING_IN_BLACK, 0, 0);
    BOX *box = nullptr;
    PIX *out = nullptr;
    if (paperTurned && turned && pixClipBoxToForeground(paperTurned, nullptr, nullptr, &box) == 0 && box)
        out = pixClipRectangle(turned, box, nullptr);
    boxDestroy(&box);
    pixDestroy(&turned);
    pixDestroy(&paperTurned);
    pixDestroy(&paper);
    pixDestroy(&bw);
    pixDestroy(&gray);
    return out;
}

void BM_LeptonicaDeskewCrop(benchmark::State &state, int k) {
    for (auto _ : state) {
        PIX *out = LeptonicaDeskewCrop(k);
        if (!out) state.SkipWithError("leptonica recipe failed");
        pixDestroy(&out);
    }
}

void BM_Chain_DeskewCrop_lThreshold_G4(benchmark::State &state, int k) {
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = Ni(k, static_cast<uint32_t>(ScanOf(k).img.height));
        int64_t st = 0;
        if (DeskewCrop(Src(k), &out, &ni, nullptr, &st) != 0) state.SkipWithError("DeskewCrop failed");
        NIDATA t = ni;
        t.InImage.Pixel = ni.OutImage.ImageWidth;
        t.InImage.Line = ni.OutImage.ImageHeight;
        t.InImage.BytesPerLine = ni.OutImage.ImageWidth * 3;
        t.OutImage.OutMode = QX_MODE_BW;
        t.OutImage.BW.BytesPerLine = static_cast<uint16_t>((ni.OutImage.ImageWidth + 7) / 8);
        t.OutImage.BW.Compression = 1;
        // The G4 coding releases the 1-bit buffer and hands back a library
        // block, so the buffer must be a library block too.
        unsigned char *g4 = static_cast<unsigned char *>(
            AllocateMemory(nullptr, static_cast<size_t>(t.OutImage.BW.BytesPerLine) * t.InImage.Line, QXMEM_ZERO));
        if (lThreshold(out, &g4, &t, nullptr, &st) != 0) state.SkipWithError("lThreshold failed");
        FreeMemory(g4);
    }
    FreeMemory(out);
}

// The OpenCV recipe, then a local mean threshold (31-pixel window, about
// one text line at 300 dpi), packed to bits and coded G4 by libtiff.
void BM_PeerChain_OpenCV_Adaptive_LibtiffG4(benchmark::State &state, int k) {
    cv::setNumThreads(1);
    cv::Mat gray, mask, dst, dstGray, bw;
    std::vector<uint8_t> bits;
    qxbench::MemoryFile file;
    for (auto _ : state) {
        if (!OpenCVDeskewCrop(k, gray, mask, dst)) state.SkipWithError("box is not the document");
        cv::cvtColor(dst, dstGray, cv::COLOR_RGB2GRAY);
        cv::adaptiveThreshold(dstGray, bw, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 31, 15);
        const int w = bw.cols, h = bw.rows, bpl = (w + 7) / 8;
        bits.assign(static_cast<size_t>(bpl) * h, 0);
        for (int y = 0; y < h; ++y) {
            const uint8_t *p = bw.ptr<uint8_t>(y);
            uint8_t *o = bits.data() + static_cast<size_t>(y) * bpl;
            for (int x = 0; x < w; ++x)
                if (p[x]) o[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        if (!qxbench::LibtiffG4(bits.data(), w, h, file)) state.SkipWithError("libtiff G4 failed");
        benchmark::DoNotOptimize(file.bytes.data());
    }
}

// One page through the strip protocol (or whole) with the memory tracker on:
// the peak of the library's working blocks, and of all its blocks with the
// output image, in bytes.
void PeakMemory(bool strips, int32_t *internal, int32_t *total) {
    const qxbench::Image &s = ScanOf(0).img;
    MemoryUsage_Clear();
    MemoryUsage_Init();
    SetDebugLevelAndPath(QXDBG_MEMORY, "");
    unsigned char *out = nullptr;
    int64_t st = 0, req = 0;
    if (strips) {
        const uint32_t lines = static_cast<uint32_t>(s.height - kDpi / 5);
        NIDATA ni = Ni(0, lines);
        if (DeskewCropCont(Src(0), &out, &ni, nullptr, &st, &req) == 0) {
            const int64_t extra = std::clamp<int64_t>(req, 0, s.height - lines);
            GetDeskewCropContImage(Src(0), &out, &ni, extra > 0 ? Src(0) + static_cast<size_t>(lines) * s.stride : nullptr,
                                   &st, extra);
        }
    } else {
        NIDATA ni = Ni(0, static_cast<uint32_t>(s.height));
        DeskewCrop(Src(0), &out, &ni, nullptr, &st);
    }
    *internal = MemoryUsage_GetMaxInternal();
    *total = MemoryUsage_GetMaxTotal();
    FreeMemory(out);
    SetDebugLevelAndPath(0, "");
}

std::string Name(const char *base, int k) {
    char b[96];
    std::snprintf(b, sizeof b, "%s/%+.0fdeg", base, kAngles[k]);
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--first-call") == 0) return FirstCallChild(false);
    if (argc == 2 && std::strcmp(argv[1], "--first-call-peer") == 0) return FirstCallChild(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InitializeLib("bench_cropdeskew");
    setMsgSeverity(L_SEVERITY_WARNING);
    using Fn = void (*)(benchmark::State &, int);
    const std::pair<const char *, Fn> benches[] = {
        {"BM_DeskewCrop_Whole", BM_DeskewCrop_Whole},
        {"BM_DeskewCrop_StripProtocol", BM_DeskewCrop_StripProtocol},
        {"BM_OpenCVDeskewCrop", BM_OpenCVDeskewCrop},
        {"BM_LeptonicaDeskewCrop", BM_LeptonicaDeskewCrop},
        {"BM_Chain_DeskewCrop_lThreshold_G4", BM_Chain_DeskewCrop_lThreshold_G4},
        {"BM_PeerChain_OpenCV_Adaptive_LibtiffG4", BM_PeerChain_OpenCV_Adaptive_LibtiffG4},
    };
    for (int k = 0; k < 2; ++k) {
        ScanOf(k);   // made before timing
        ColourPix(k);
        for (const auto &[name, fn] : benches)
            benchmark::RegisterBenchmark(Name(name, k).c_str(), fn, k)->Unit(benchmark::kMillisecond);
    }
    for (int d = 0; d < 3; ++d) {
        ScanAt(d);
        char b[96];
        std::snprintf(b, sizeof b, "BM_DeskewCrop_Whole/%ddpi", kDpis[d]);
        benchmark::RegisterBenchmark(b, BM_DeskewCrop_Dpi, d)->Unit(benchmark::kMillisecond);
        std::snprintf(b, sizeof b, "BM_OpenCVDeskewCrop/%ddpi", kDpis[d]);
        benchmark::RegisterBenchmark(b, BM_OpenCVDeskewCrop_Dpi, d)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const qxbench::Image &s0 = ScanOf(0).img;
    printf("\nA4 300-dpi colour sheet-fed scan, text, photo and table on a streaked backing (%d x %d):\n", s0.width,
           s0.height);
    for (int k = 0; k < 2; ++k) {
        PIX *lept = LeptonicaDeskewCrop(k);
        printf("  %+.0f degrees: DeskewCrop %d x %d, leptonica recipe %d x %d, document %.0f x %.0f\n", kAngles[k],
               gOutW[k], gOutH[k], lept ? pixGetWidth(lept) : 0, lept ? pixGetHeight(lept) : 0, ScanOf(k).docW,
               ScanOf(k).docH);
        pixDestroy(&lept);
        char work[160];
        std::snprintf(work, sizeof work, "DeskewCrop A4 300 dpi colour, skew %+.0f", kAngles[k]);
        reporter.row(work, Name("BM_DeskewCrop_Whole", k),
                     {{"OpenCV threshold+minAreaRect+warpAffine", Name("BM_OpenCVDeskewCrop", k)},
                      {"leptonica findSkew+rotate+clip", Name("BM_LeptonicaDeskewCrop", k)}});
        std::snprintf(work, sizeof work,
                      "DeskewCropCont (scan less 0.2 in) + GetDeskewCropContImage, skew %+.0f", kAngles[k]);
        reporter.row(work, Name("BM_DeskewCrop_StripProtocol", k),
                     {{"OpenCV threshold+minAreaRect+warpAffine", Name("BM_OpenCVDeskewCrop", k)},
                      {"leptonica findSkew+rotate+clip", Name("BM_LeptonicaDeskewCrop", k)}});
        std::snprintf(work, sizeof work, "chain DeskewCrop + lThreshold + G4, skew %+.0f", kAngles[k]);
        reporter.row(work, Name("BM_Chain_DeskewCrop_lThreshold_G4", k),
                     "OpenCV recipe+adaptiveThreshold+libtiff G4", Name("BM_PeerChain_OpenCV_Adaptive_LibtiffG4", k));
    }
    // Cost per megapixel of the scan at each resolution (300 dpi from the
    // +2 degree row above): flat when the cost is linear in pixels.
    printf("  cost per scan megapixel at skew +2, ours / OpenCV recipe (ms):");
    for (int d = 0; d < 4; ++d) {
        const bool at300 = d == 1;
        const int i = d < 1 ? 0 : d - 1;
        const qxbench::Scan &scan = at300 ? ScanOf(0) : ScanAt(i);
        const double mp = 1e-6 * scan.img.width * scan.img.height;
        char b[96], c[96];
        std::snprintf(b, sizeof b, "BM_DeskewCrop_Whole/%ddpi", at300 ? 0 : kDpis[i]);
        std::snprintf(c, sizeof c, "BM_OpenCVDeskewCrop/%ddpi", at300 ? 0 : kDpis[i]);
        const double ours = at300 ? reporter.ms(Name("BM_DeskewCrop_Whole", 0)) : reporter.ms(b);
        const double peer = at300 ? reporter.ms(Name("BM_OpenCVDeskewCrop", 0)) : reporter.ms(c);
        printf("  %d dpi %.2f / %.2f", at300 ? kDpi : kDpis[i], ours / mp, peer / mp);
    }
    printf("\n");
    for (int d = 0; d < 3; ++d) {
        char work[160], b[96], c[96];
        std::snprintf(work, sizeof work, "DeskewCrop A4 %d dpi colour, skew %+.0f", kDpis[d], kAngles[0]);
        std::snprintf(b, sizeof b, "BM_DeskewCrop_Whole/%ddpi", kDpis[d]);
        std::snprintf(c, sizeof c, "BM_OpenCVDeskewCrop/%ddpi", kDpis[d]);
        reporter.row(work, b, "OpenCV threshold+minAreaRect+warpAffine", c);
    }
    for (bool peer : {false, true}) {
        double first = 0, warm = 0;
        long firstFaults = 0, warmFaults = 0;
        double outBytes = 0;
        if (!FirstCall(peer, &first, &warm, &firstFaults, &warmFaults, &outBytes)) {
            printf("  first call%s: the child run failed\n", peer ? " (OpenCV)" : "");
            continue;
        }
        // What the first call pays beyond a warm one is mostly fresh pages;
        // the output image alone is this many of them.
        const double pageBytes = static_cast<double>(sysconf(_SC_PAGESIZE));
        printf(
            "  first call %s: %ld minor page faults (%.1f MB of fresh pages), a warm call %ld; the output is %.1f MB\n",
            peer ? "OpenCV recipe" : "DeskewCrop   ", firstFaults, firstFaults * pageBytes / 1048576.0, warmFaults,
            outBytes / 1048576.0);
        RatioReporter::rowOf(peer ? "OpenCV recipe: first call of a process (300 dpi, +2), against its warm calls"
                                  : "DeskewCrop: first call of a process (300 dpi, +2), against its warm calls",
                             first, peer ? "OpenCV recipe, warm calls" : "DeskewCrop, warm calls", warm);
    }
    const double page = static_cast<double>(s0.stride) * s0.height;
    for (bool inStrips : {true, false}) {
        int32_t internal = 0, total = 0;
        PeakMemory(inStrips, &internal, &total);
        printf("  peak memory %s: working %.1f MB (%.2f x the %.1f MB page), with the output %.1f MB (%.2f x)\n",
               inStrips ? "strip protocol" : "whole page    ", internal / 1048576.0, internal / page, page / 1048576.0,
               total / 1048576.0, total / page);
    }
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
