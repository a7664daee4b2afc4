// DeskewCrop on an A4 300-dpi colour sheet-fed scan turned by 2 degrees on a
// dark backing, whole and as a strip plus the lines it asks for, against
// leptonica's skew search and rotation (pixFindSkew + pixRotate) and OpenCV's
// box of the document mask turned upright (minAreaRect + warpAffine, one
// thread) on the same page; the sheet-fed chain DeskewCrop + lThreshold with
// G4 output; and the peak working memory of the strip protocol from the
// library's memory tracker.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <allheaders.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/Public.h"
#include "quenderlux.h"
#include "tests/support/SheetScan.h"

namespace {

const qxtest::SheetScan &Scan() {
    static const qxtest::SheetScan s = [] {
        qxtest::SheetScanSetup sp;
        sp.dpi = 300;
        sp.colour = true;
        sp.scanWidthIn = 8.9;
        sp.scanHeightIn = 12.3;
        sp.docWidthIn = 8.27;
        sp.docHeightIn = 11.69;
        sp.docLeftIn = 0.3;
        sp.docTopIn = 0.3;
        sp.angleDeg = 2.0;
        sp.backing = 30;
        return qxtest::MakeSheetScan(sp);
    }();
    return s;
}

NIDATA Ni(uint32_t lines) {
    const qxtest::SheetScan &s = Scan();
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = static_cast<uint32_t>(s.width);
    ni.InImage.Line = lines;
    ni.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = QX_MODE_RGB;
    ni.OutImage.AutoCrop = 0x11;
    ni.OutImage.Rotate = 1;
    return ni;
}

unsigned char *Src() { return const_cast<unsigned char *>(Scan().pixels.data()); }

void BM_DeskewCrop_Whole(benchmark::State &state) {
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = Ni(static_cast<uint32_t>(Scan().height));
        int64_t st = 0;
        if (DeskewCrop(Src(), &out, &ni, nullptr, &st) != 0) state.SkipWithError("DeskewCrop failed");
    }
    FreeMemory(out);
}

void BM_DeskewCrop_Strips(benchmark::State &state) {
    const qxtest::SheetScan &s = Scan();
    const uint32_t strip = static_cast<uint32_t>(s.height - 150);   // the scan's last half inch comes later
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = Ni(strip);
        int64_t st = 0, req = 0;
        if (DeskewCropCont(Src(), &out, &ni, nullptr, &st, &req) != 0) state.SkipWithError("DeskewCropCont failed");
        const int64_t lines = std::min<int64_t>(req, s.height - strip);
        if (GetDeskewCropContImage(Src(), &out, &ni, lines > 0 ? Src() + static_cast<size_t>(strip) * s.stride : nullptr,
                                   &st, lines) != 0)
            state.SkipWithError("GetDeskewCropContImage failed");
    }
    FreeMemory(out);
}

// A driver's protocol: once the page's end has passed the sensor, the lines
// received so far (the scan less its last 0.2 inch) go to DeskewCropCont
// once, then the strip and the lines it asks for to the read-out.
void BM_DeskewCrop_DriverStrips(benchmark::State &state) {
    const qxtest::SheetScan &s = Scan();
    const int64_t lines = s.height - s.dpi / 5;
    unsigned char *out = nullptr;
    int calls = 0;
    for (auto _ : state) {
        int64_t st = 0, req = 0;
        NIDATA ni = Ni(static_cast<uint32_t>(lines));
        calls = 1;
        if (DeskewCropCont(Src(), &out, &ni, nullptr, &st, &req) != 0 || st != 0)
            state.SkipWithError("DeskewCropCont failed");
        const int64_t extra = std::clamp<int64_t>(req, 0, s.height - lines);
        if (GetDeskewCropContImage(Src(), &out, &ni, extra > 0 ? Src() + static_cast<size_t>(lines) * s.stride : nullptr,
                                   &st, extra) != 0 || st != 0)
            state.SkipWithError("GetDeskewCropContImage failed");
    }
    state.counters["calls"] = calls;
    FreeMemory(out);
}

PIX *ColourPix() {
    static PIX *pix = [] {
        const qxtest::SheetScan &s = Scan();
        PIX *p = pixCreate(s.width, s.height, 32);
        l_uint32 *data = pixGetData(p);
        const l_int32 wpl = pixGetWpl(p);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint8_t *q = s.pixels.data() + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * 3;
                composeRGBPixel(q[0], q[1], q[2], data + y * wpl + x);
            }
        return p;
    }();
    return pix;
}

void BM_LeptonicaSkewRotate(benchmark::State &state) {
    for (auto _ : state) {
        PIX *gray = pixConvertRGBToLuminance(ColourPix());
        PIX *bw = pixThresholdToBinary(gray, 128);
        l_float32 angle = 0, conf = 0;
        pixFindSkew(bw, &angle, &conf);
        PIX *rot = pixRotate(ColourPix(), angle * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
        if (!rot) state.SkipWithError("pixRotate failed");
        pixDestroy(&rot);
        pixDestroy(&bw);
        pixDestroy(&gray);
    }
}

// The document's box on the thresholded page (largest outer contour), then
// the page turned and cut to that box with bilinear interpolation.
void BM_OpenCVMinAreaRectWarp(benchmark::State &state) {
    const qxtest::SheetScan &s = Scan();
    cv::setNumThreads(1);
    const cv::Mat src(s.height, s.width, CV_8UC3, Src(), static_cast<size_t>(s.stride));
    cv::Mat gray, mask, dst;
    for (auto _ : state) {
        cv::cvtColor(src, gray, cv::COLOR_RGB2GRAY);
        cv::threshold(gray, mask, 128, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        size_t best = 0;
        double bestArea = -1;
        for (size_t k = 0; k < contours.size(); ++k) {
            const double a = cv::contourArea(contours[k]);
            if (a > bestArea) bestArea = a, best = k;
        }
        if (contours.empty()) {
            state.SkipWithError("no document contour");
            break;
        }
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
        if (std::abs(w - 2481) > 30 || std::abs(h - 3507) > 30) state.SkipWithError("box is not the document");
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_Chain_DeskewCrop_lThreshold_G4(benchmark::State &state) {
    unsigned char *out = nullptr;
    for (auto _ : state) {
        NIDATA ni = Ni(static_cast<uint32_t>(Scan().height));
        int64_t st = 0;
        if (DeskewCrop(Src(), &out, &ni, nullptr, &st) != 0) state.SkipWithError("DeskewCrop failed");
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

// One page through the strip protocol (or whole) with the memory tracker on:
// the peak of the library's working blocks, and of all its blocks with the
// output image, in bytes.
void PeakMemory(bool strips, int32_t *internal, int32_t *total) {
    const qxtest::SheetScan &s = Scan();
    MemoryUsage_Clear();
    MemoryUsage_Init();
    SetDebugLevelAndPath(QXDBG_MEMORY, "");
    unsigned char *out = nullptr;
    int64_t st = 0, req = 0;
    if (strips) {
        const uint32_t strip = static_cast<uint32_t>(s.height - 150);
        NIDATA ni = Ni(strip);
        if (DeskewCropCont(Src(), &out, &ni, nullptr, &st, &req) == 0) {
            const int64_t lines = std::min<int64_t>(req, s.height - strip);
            GetDeskewCropContImage(Src(), &out, &ni, lines > 0 ? Src() + static_cast<size_t>(strip) * s.stride : nullptr,
                                   &st, lines);
        }
    } else {
        NIDATA ni = Ni(static_cast<uint32_t>(s.height));
        DeskewCrop(Src(), &out, &ni, nullptr, &st);
    }
    *internal = MemoryUsage_GetMaxInternal();
    *total = MemoryUsage_GetMaxTotal();
    FreeMemory(out);
    SetDebugLevelAndPath(0, "");
}

}  // namespace

BENCHMARK(BM_DeskewCrop_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewCrop_Strips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewCrop_DriverStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaSkewRotate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVMinAreaRectWarp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain_DeskewCrop_lThreshold_G4)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InitializeLib("bench_cropdeskew");
    Scan();
    ColourPix();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double lept = reporter.mean("BM_LeptonicaSkewRotate");
    const double ocv = reporter.mean("BM_OpenCVMinAreaRectWarp");
    const double whole = reporter.mean("BM_DeskewCrop_Whole"), strips = reporter.mean("BM_DeskewCrop_Strips");
    printf("A4 300-dpi colour sheet-fed scan turned by 2 degrees (%d x %d):\n", Scan().width, Scan().height);
    if (lept > 0) {
        printf("  DeskewCrop whole / leptonica pixFindSkew + pixRotate: %.2f\n", whole / lept);
        printf("  DeskewCrop strips / leptonica pixFindSkew + pixRotate: %.2f\n", strips / lept);
    }
    if (ocv > 0) {
        printf("  DeskewCrop whole / OpenCV minAreaRect + warpAffine: %.2f\n", whole / ocv);
        printf("  DeskewCrop strips / OpenCV minAreaRect + warpAffine: %.2f\n", strips / ocv);
    }
    const double driver = reporter.mean("BM_DeskewCrop_DriverStrips");
    if (ocv > 0 && driver > 0)
        printf("  DeskewCrop 256-line driver strips / OpenCV minAreaRect + warpAffine: %.2f (/ whole: %.2f)\n",
               driver / ocv, whole > 0 ? driver / whole : 0.0);
    printf("  chain DeskewCrop + lThreshold G4: %.1f ms (a side of a 200-page-a-minute duplex scanner: 150 ms)\n",
           reporter.mean("BM_Chain_DeskewCrop_lThreshold_G4"));
    const double page = static_cast<double>(Scan().stride) * Scan().height;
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
