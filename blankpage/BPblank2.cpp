/*
 * BPblank2.cpp - the front of the newer pipeline blank_page2 and of the
 * infrared pipeline blank_page_IR, and their reference-size test.
 *
 * The front normalises the scanner background byte in the caller's record
 * (below 61 black, 180 and above white), counts and dumps the page, refuses
 * empty pages and resolutions below 50, and then decides by the estimated G4
 * size (OutImage.RefBlankSize set) or by the image analysis (BPanalysis).
 * The reference-size test counts dark and light cells of small pages and
 * hands larger ones to statistics2.
 */
#include <cstdio>

#include "blankpage/BPLib.h"
#include "core/COMImageProcess.h"

static constexpr const char kLogSource[] = "BPblankmain";

// Each pipeline numbers its own pages from 1, and the number ends up in the dump names: the third
// page of blank_page2 is written as BPInput_3.tif.
int32_t bpPageCounter2 = 0;
int32_t bpPageCounterIR = 0;

namespace {

constexpr const char kPrefix[] = "   ";

#define BPLOG(level, fmt, ...) \
    WriteDebugLog((level), "", kPrefix, "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)


// Owns a block that a conversion fills through &p, so that each early return frees it. Copying is
// deleted because two owners would free the same block twice.
struct U8Copy {
    uint8_t *p = nullptr;
    U8Copy() = default;
    U8Copy(const U8Copy &) = delete;
    U8Copy &operator=(const U8Copy &) = delete;
    ~U8Copy() {
        if (p) FreeVectorU8(&p);
    }
};

// The front of blank_page2: histograms cleared, background byte normalised,
// page counted and dumped, sizes checked; kBPContinue when the page goes on.
int Front(const char *func, const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height,
          int32_t resolution, int32_t bits, NIDATA *pNi, int32_t counter) {
    int32_t bg = pNi->InImage.BackgroundColor;
    WriteDebugLog(1, "", "", "[%s:%d] pNi->InImage.BackgroundColor(Input) = %d\n", kLogSource, __LINE__, bg);
    if (bg < 61) bg = 0;
    else if (bg >= 180) bg = 255;
    // The caller's record itself is changed, and later steps read the new value through pNi.
    // Values from 61 to 179 stay as they are. Running the step twice does no harm, as 0 and 255
    // map to themselves.
    pNi->InImage.BackgroundColor = static_cast<uint8_t>(bg);
    WriteDebugLog(1, "", "", "[%s:%d] pNi->InImage.BackgroundColor(Modify) = %d\n", kLogSource, __LINE__, bg);
    WriteDebugLog(1, "", "", "[%s:%d] %s in: \n", kLogSource, __LINE__, func);
    if (bits != 32) {
        const int mode = bits == 1 ? 1 : bits == 8 ? 2 : 4;
        const int depth = bits == 1 ? 1 : bits == 8 ? 8 : 24;
        char name[64];
        snprintf(name, sizeof name, "%s_%d.tif", "BPInput", counter);
        // Only 1-bit pages use the caller's stride; the others are taken as packed rows, so a
        // 24-bit page 1000 pixels wide has 24 * 1000 / 8 = 3000 bytes per line.
        DebugSaveImage(0, image, width, height, bits == 1 ? bytesPerLine : static_cast<int64_t>(depth) * width / 8,
                       mode, resolution, resolution, name);
    }
    if (width <= 0 || height <= 0 || resolution < 50) return -4007;
    return kBPContinue;
}

}  // namespace

// Returns 1 for blank, 0 for not blank, 2 when memory runs out and 3 for an unsupported depth. The
// threshold matters only to the small-page count; statistics2 gets its settings through pNi.
int bpReferenceSizeTest(const char *func, const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height,
                        int32_t resolution, int32_t bits, double threshold, NIDATA *pNi, int32_t counter) {
    BPLOG(8, "Do transitionCount\n");
    // Logs the exit and hands the result through, so that each return of the large-page part
    // leaves the same trace.
    auto out = [&](const char *what, int result) {
        WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out%s\n", kLogSource, __LINE__, func, what);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", static_cast<long>(bpNowMs()));
        return result;
    };
    // One short side is enough: a strip of 150 x 5000 pixels is counted here too. The result is
    // final and uses the same codes as the rest of the function.
    if (width < 200 || height < 100) {
        const uint64_t rthreshold = bpSmallThreshold(threshold, width, height);
        const int r = bpSmallPageTest(func, image, bytesPerLine, width, height, bits, pNi->InImage.ScanMode,
                                      rthreshold, resolution, counter);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", static_cast<long>(bpNowMs()));
        return r;
    }
    // Serves the log lines only. Both divisions truncate: 300 dpi gives 64 * 128 = 8192, 200 dpi
    // gives 42 * 85 = 3570.
    const int area = ((resolution * 64) / 300) * ((resolution * 128) / 300);
    // statistics2 takes the sizes by address, so it gets copies; the dump at the end still needs
    // the page's own width and height.
    int64_t w = width, h = height;
    char name[64];
    int result;
    if (bits == 1) {
        // The gray copy of a 1-bit page serves the dump and crop, while statistics2 reads the
        // original packed rows.
        U8Copy gray;
        if (!BPBW2Gray(image, bytesPerLine, &gray.p, width, height)) return out("(OutofMemory)", 2);
        snprintf(name, sizeof name, "%s_%d.tif", "BPBW2Gray", counter);
        DebugSaveImage(0, gray.p, width, height, width, QX_MODE_GRAY, resolution, resolution, name);
        // A background value of 255 skips cropping altogether. Of crop's results only 2, out of
        // memory, ends the test.
        if (bpBackgroundValue != 255 &&
            crop(gray.p, static_cast<uint64_t>(width), static_cast<uint64_t>(height), resolution, 8, 30) == 2)
            return out("(OutofMemory)", 2);
        BPLOG(8, "area=%d\n", area);
        result = statistics2(image, &w, &h, resolution, 1, pNi);
    } else if (bits == 8 || bits == 24 || bits == 32) {
        U8Copy gray;
        const uint8_t *page = image;
        // Must describe the pixels that page points to, not the input: a 32-bit page has become
        // 8-bit gray by the time crop sees it, a 24-bit page is still color.
        int16_t cropMode = static_cast<int16_t>(bits);
        if (bits == 32) {
            // Read as gray in the order of the scan mode.
            gray.p = bpGray32(image, width, height, pNi->InImage.ScanMode);
            if (gray.p == nullptr) return out("(OutofMemory)", 2);
            page = gray.p;
            cropMode = 8;
        }
        if (bpBackgroundValue != 255 &&
            crop(page, static_cast<uint64_t>(width), static_cast<uint64_t>(height), resolution, cropMode, 30) == 2)
            return out("(OutofMemory)", 2);
        BPLOG(8, "area=%d\n", area);
        // Cropping has already run on the color pixels; the gray copy is made only now, for the
        // statistics. gray.p is still null here, since only the 32-bit case filled it. The depth
        // passed on stays 24, the depth of the source.
        if (bits == 24) {
            if (!BPColor2Gray(image, &gray.p, width, height)) return out("(OutofMemory)", 2);
            snprintf(name, sizeof name, "%s_%d.tif", "BPColor2Gray", counter);
            DebugSaveImage(0, gray.p, width, height, width, QX_MODE_GRAY, resolution, resolution, name);
            result = statistics2(gray.p, &w, &h, resolution, 24, pNi);
            BPLOG(8, "statistics: ISblank=%d\n", result);
        } else {
            result = statistics2(page, &w, &h, resolution, static_cast<uint16_t>(bits), pNi);
        }
    } else {
        return out("(Mode Err)", 3);
    }
    // Any result other than 2 and 0 counts as blank and is reported as 1.
    if (result == 2) return out("(OutofMemory)", 2);
    if (result == 0) return out("", 0);
    bpBlankInputDump(image, width, height, bytesPerLine, bits, resolution, counter);
    return out("", 1);
}

int blank_page2(const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height, int32_t resolution,
                int32_t bits, double threshold, double gamma, NIDATA *pNi) {
    (void)gamma;
    // Refused before the counter moves, so a call without image or record uses up no page number.
    if (image == nullptr || pNi == nullptr) return -4007;
    if (threshold > 100.0) threshold = 100.0;
    const int32_t counter = ++bpPageCounter2;
    // Has to run before either decision, because both receive the record whose background byte it
    // normalises. Anything but kBPContinue is already the final return value.
    const int front = Front("5", image, bytesPerLine, width, height, resolution, bits, pNi, counter);
    if (front != kBPContinue) return front;
    if (pNi->OutImage.RefBlankSize != 0)
        return bpReferenceSizeTest("blank_page2", image, bytesPerLine, width, height, resolution, bits, threshold, pNi,
                                   counter);
    return bpImageAnalysis("blank_page2", image, bytesPerLine, width, height, resolution, bits, threshold, pNi,
                           counter, nullptr);
}

int blank_page_IR(const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height, const uint8_t *irImage,
                  int32_t irBytesPerLine, int32_t irWidth, int32_t irHeight, int32_t resolution, int32_t bits,
                  double threshold, double gamma, NIDATA *pNi) {
    (void)gamma;
    (void)irBytesPerLine;
    if (image == nullptr || pNi == nullptr) return -4007;
    if (threshold > 100.0) threshold = 100.0;
    const int32_t counter = ++bpPageCounterIR;
    const int front = Front("5", image, bytesPerLine, width, height, resolution, bits, pNi, counter);
    if (front != kBPContinue) return front;
    if (pNi->OutImage.RefBlankSize != 0)
        return bpReferenceSizeTest("blank_page_IR", image, bytesPerLine, width, height, resolution, bits, threshold,
                                   pNi, counter);
    // Checked only on the way to the image analysis: with RefBlankSize set, a null infrared image
    // is no error, as that test never looks at it.
    if (irImage == nullptr || irWidth < 0 || irHeight < 0) return -4007;
    // Lives in this stack frame and is passed by address, so the pointer is valid only while
    // bpImageAnalysis runs. Bit 0x80 of BlankOption sets noneCropped; blank_page2 passes nullptr
    // in place of the whole structure.
    const BPInfrared ir{irImage, irWidth, irHeight, (pNi->OutImage.BlankOption & 0x80) != 0};
    if (ir.noneCropped) WriteDebugLog(1, "", "", "[%s:%d] in , IsIRNoneCropped= %d \n", kLogSource, __LINE__, 1);
    return bpImageAnalysis("blank_page_IR", image, bytesPerLine, width, height, resolution, bits, threshold, pNi,
                           counter, &ir);
}
