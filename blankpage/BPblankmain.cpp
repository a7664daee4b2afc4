/*
 * BPblankmain.cpp - the blank-page module's values and small entries
 * (BackgroundColor, DoG4Processing, ChangeThreshold), the helpers that all
 * pipelines share (blank-page input dump, small-page test, gray copy of
 * 32-bit pages), and the older pipeline blank_page.
 *
 * blank_page judges a small page (narrower than 200 pixels or lower than 100
 * lines) by counting light and dark pixels, a larger one by the estimated G4
 * size when OutImage.RefBlankSize is set, and otherwise by the transition
 * tests gray / color, whose blank verdict is confirmed by the G4 count of a
 * cleaned gray copy reduced to about 200 dpi (statistics).
 */
#include <cstdio>
#include <cstring>

#include "blankpage/BPLib.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "BPblankmain";

// 255 means no cropping: the pipelines call crop only for other values.
int32_t bpBackgroundValue = 255;
int64_t bpG4Size = 0;
// Last argument of gray and color. TransitionRoute reads it anew for each page, so a change
// applies from the next page on.
double bpDefThreshold = 0.01;
int32_t bpPageCounter = 0;

namespace {

constexpr const char kPrefix[] = "   ";

#define BPLOG(level, fmt, ...) \
    WriteDebugLog((level), "", kPrefix, "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)


// Owner of a block from the core conversions (AllocateMemory).
struct U8Copy {
    uint8_t *p = nullptr;
    U8Copy() = default;
    U8Copy(const U8Copy &) = delete;
    U8Copy &operator=(const U8Copy &) = delete;
    ~U8Copy() {
        if (p) FreeVectorU8(&p);
    }
};
// The same ownership rule for matrices reached through row pointers. They need FreeMatrixU8 rather
// than FreeVectorU8, hence a type of their own.
struct U8Matrix {
    uint8_t **p = nullptr;
    U8Matrix() = default;
    U8Matrix(const U8Matrix &) = delete;
    U8Matrix &operator=(const U8Matrix &) = delete;
    ~U8Matrix() {
        if (p) FreeMatrixU8(&p);
    }
};

// Depths other than 1 and 8 are treated as 24-bit color by both helpers, so callers must keep
// 32-bit pages away from the dump.
int DumpMode(int32_t bits) { return bits == 1 ? 1 : bits == 8 ? 2 : 4; }
int DumpDepth(int32_t bits) { return bits == 1 ? 1 : bits == 8 ? 8 : 24; }

}  // namespace

/* ---- Small entries ------------------------------------------------------------ */

void BackgroundColor(int background_value) {
    const uint64_t start = bpNowMs();
    WriteDebugLog(2, "", kPrefix, "=>[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    BPLOG(5, "background_value=%d\n", background_value);
    // Stored without a range check and kept for all later pages until the next call; setting 255
    // turns cropping off again.
    bpBackgroundValue = background_value;
    WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
}

void DoG4Processing(long G4Size) {
    const uint64_t start = bpNowMs();
    WriteDebugLog(2, "", kPrefix, "=>[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    BPLOG(5, "G4Size=%d\n", static_cast<int>(G4Size));
    // The full value is stored; only the log line narrows it to an int.
    bpG4Size = G4Size;
    WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
}

void ChangeThreshold(double value) {
    const uint64_t start = bpNowMs();
    WriteDebugLog(2, "", kPrefix, "=>[%s:%d] %s in\n", "BPChangeThreshold", __LINE__, __func__);
    WriteDebugLog(5, "", kPrefix, "[%s:%d] value=%f\n", "BPChangeThreshold", __LINE__, value);
    // Replaces the starting value 0.01 for the whole process, not just for one page.
    bpDefThreshold = value;
    WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out(DefThreshold=%f)\n", "BPChangeThreshold", __LINE__, __func__,
                  bpDefThreshold);
    WriteDebugLog(QXLOG_TIME, "", kPrefix, "[%s:%d] Time= %ld ms \n", "BPChangeThreshold", __LINE__, bpSinceMs(start));
}

// Integer orderings kept beside the module for sort routines.
int bpIsLess(int a, int b) { return a < b ? 1 : 0; }
// Positive when b is larger, so the larger value sorts first: (3, 7) gives 4 and puts 7 ahead. The
// difference has to fit an int.
int bpOrderDescending(int a, int b) { return b - a; }
int bpAlwaysOne() { return 1; }

/* ---- Shared helpers ------------------------------------------------------------ */

void bpBlankInputDump(const uint8_t *image, int32_t width, int32_t height, int32_t bytesPerLine, int32_t bits,
                      int32_t resolution, int32_t counter) {
    // With debugging off this return is essential, because the level forced below would otherwise
    // write a dump regardless.
    if (nDebugLevel == 0 || bits == 32) return;   // the dump writer has no 32-bit form
    // The input is dumped whatever the level's dump bits say, for this
    // call only: another thread's export keeps the level it was given.
    const QXThreadDebugLevel dumpAll(0x41111119);
    char name[64];
    snprintf(name, sizeof name, "%s_%d.tif", "BPInput_blank", counter);
    const int64_t stride = bits == 1 ? bytesPerLine : static_cast<int64_t>(DumpDepth(bits)) * width / 8;
    DebugSaveImage(0, image, width, height, stride, DumpMode(bits), resolution, resolution, name);
    WriteDebugLog(1, "", "", "[%s:%d] %s out BPInput_blank_%d.tif \n", kLogSource, __LINE__, "blank_page", counter);
}

// Returns a new block of width * height bytes that the caller must release with FreeVectorU8, or
// null for bad arguments, a size overflow or lack of memory. Input rows are read without padding,
// 4 bytes per pixel.
uint8_t *bpGray32(const uint8_t *image, int32_t width, int32_t height, int32_t scanMode) {
    if (image == nullptr || width < 0 || height < 0) return nullptr;
    const auto n = qxMulSize(static_cast<size_t>(width), static_cast<size_t>(height));
    if (!n) return nullptr;
    uint8_t *out = nullptr;
    if (!AllocVectorU8(static_cast<int64_t>(*n), &out)) return nullptr;
    // In ARGB order the first byte of a pixel is alpha and is skipped; otherwise the colors start
    // at byte 0.
    const size_t off = scanMode == QX_MODE_ARGB ? 1 : 0;
    for (size_t i = 0; i < *n; ++i) {
        const uint8_t *p = image + 4 * i + off;
        // The weights add up to 65536, so the shift by 16 restores the range: white gives 255 *
        // 65536 >> 16 = 255, and 255 in the first color alone gives 4996725 >> 16 = 76. The
        // largest sum fits 32 bits.
        out[i] = static_cast<uint8_t>((19595u * p[0] + 38470u * p[1] + 7471u * p[2]) >> 16);
    }
    return out;
}

// Turns the sensitivity into a pixel count, namely twice that percentage of the page: 5 on 100 x
// 50 pixels gives 2 * 5 * 5000 / 100 = 500. Exactly 1.0 is a separate case and yields the whole
// page, a limit that the minority count in bpSmallPageTest cannot exceed.
uint64_t bpSmallThreshold(double threshold, int64_t width, int64_t height) {
    const int64_t wh = width * height;
    if (threshold == 1.0) return static_cast<uint64_t>(wh);
    const double product = 2.0 * threshold * static_cast<double>(width) * static_cast<double>(height);
    // A negative sensitivity (never passed by the exports after their clamp)
    // counts as 0.
    return product > 0 ? static_cast<uint64_t>(product) / 100 : 0;
}

// Reduces the page to a matrix of 0 and 1, counts the ones and compares the rarer of the two
// values with the limit. A nearly black page is therefore as blank as a nearly white one. Returns
// 1 for blank, 0 for not blank, 2 when memory runs out and 3 for an unsupported depth.
int bpSmallPageTest(const char *func, const uint8_t *image, int64_t bytesPerLine, int64_t width, int64_t height,
                    int32_t bits, int32_t scanMode, uint64_t rthreshold, int32_t resolution, int32_t counter) {
    const uint64_t begin = bpNowMs();
    BPLOG(8, "SmallSize: rthreshold=%d\n", static_cast<int>(rthreshold));
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    U8Matrix m;
    int ok = 0;
    if (bits == 1) {
        // The conversion reads packed rows: a copy when the stride differs.
        const int64_t packed = (width + 7) / 8;
        // A width of 150 packs into (150 + 7) / 8 = 19 bytes; rows of 20 bytes would shift each
        // following line, so they go through the copy.
        if (bytesPerLine == packed) {
            ok = BPBW2Binary(image, 0, &m.p, w, h, 1, 1);
        } else {
            QXBlock rows(qxMulSize(static_cast<size_t>(packed), static_cast<size_t>(height)));
            // If the block could not be had, ok stays 0 and the common check below reports lack of
            // memory.
            if (rows.ok()) {
                for (int64_t y = 0; y < height; ++y)
                    memcpy(rows.get() + y * packed, image + y * bytesPerLine, static_cast<size_t>(packed));
                ok = BPBW2Binary(rows.get(), 0, &m.p, w, h, 1, 1);
            }
        }
    } else if (bits == 8) {
        // The 8-bit and 24-bit conversions are given no stride, so these pages have to arrive with
        // packed rows.
        ok = BPGray2Binary(image, &m.p, w, h, 128, 1, 1);
    } else if (bits == 24) {
        ok = BPColor2Binary(image, &m.p, w, h, 128, 1, 1);
    } else if (bits == 32) {
        // The RGB mean of the pixel in the order of the scan mode.
        ok = AllocMatrixU8(h, w, &m.p);
        if (ok) {
            const size_t off = scanMode == QX_MODE_ARGB ? 1 : 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t *p = image + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4 + off;
                    // The division truncates before the comparison: a sum of 386 gives 128 and so
                    // 0, a sum of 387 gives 129 and so 1.
                    m.p[y][x] = (p[0] + p[1] + p[2]) / 3 > 128 ? 1 : 0;
                }
        }
    } else {
        WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out(Mode Err)\n", kLogSource, __LINE__, func);
        return 3;
    }
    // The single failure check for all depths; the matrix owner frees whatever was allocated.
    if (!ok) {
        WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out(OutofMemory)\n", kLogSource, __LINE__, func);
        return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "%s_%d.tif", "BPBWGray2", counter);
    DebugSaveImageRows(0, m.p, w, h, w, QX_MODE_GRAY, resolution, resolution, name);
    uint64_t count = 0;
    // Adding up the cells counts the ones only because each cell is 0 or 1. With 255 for light
    // cells the sum would exceed the page size and the unsigned subtraction below would wrap.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) count += m.p[y][x];
    BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(begin));
    BPLOG(8, "count=%d\n", static_cast<int>(count));
    const uint64_t zeros = static_cast<uint64_t>(width * height) - count;
    // For 150 x 90 pixels with 13400 ones, zeros is 100 and so is the minority. A threshold of 0.5
    // allows 13500 / 100 = 135, which makes the page blank.
    const uint64_t minority = zeros < count ? zeros : count;
    // The limit itself still counts as blank, so with a limit of 0 only a page of one single value
    // passes.
    if (minority <= rthreshold) {
        WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out(Blank Page)\n", kLogSource, __LINE__, func);
        return 1;
    }
    WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out(Not blank Page)\n", kLogSource, __LINE__, func);
    return 0;
}

/* ---- Older pipeline -------------------------------------------------------------- */

namespace {

// The transition route: gray / color, then the confirmation by statistics.
int TransitionRoute(const uint8_t *page, uint64_t width, uint64_t high, uint16_t resolution, int mode, double user,
                    double gamma, int32_t counter, int no_check, int64_t h_ref, int64_t w_ref, int64_t area) {
    // Sensitivities up to 0.005 ignore the caller's gamma and use 2.2.
    const double g = user <= 0.005 ? 2.2 : gamma;
    const int64_t w = static_cast<int64_t>(width), h = static_cast<int64_t>(high);
    // Only 24 selects the color test. The caller has already turned 1-bit and 32-bit pages into
    // gray, so all others can be read as 8-bit.
    const int isBlank = mode == 24 ? color(page, w, h, resolution, 24, user, g, no_check, h_ref, w_ref, area,
                                           bpDefThreshold)
                                   : gray(page, w, h, resolution, 8, user, g, no_check, h_ref, w_ref, area,
                                          bpDefThreshold);
    BPLOG(8, "ISblank=%d\n", isBlank);
    // Only a blank verdict goes on to the confirmation, so statistics can overturn "blank" but
    // never "not blank". Lack of memory is passed up as 2.
    if (isBlank != 1) return isBlank == 2 ? 2 : 0;
    // The divisor for both sides of the page. Between 201 and 1200 dpi it brings the page to
    // roughly 100 to 200 dpi: 300 / 2 = 150, 600 / 3 = 200.
    int time;
    if (resolution <= 200) time = 1;
    else if (resolution <= 400) time = 2;
    else if (resolution <= 600) time = 3;
    else if (resolution <= 800) time = 4;
    else if (resolution <= 1000) time = 5;
    else if (resolution <= 1200) time = 6;
    else time = 1;
    char name[64];
    int result;
    if (resolution <= 200) {
        int64_t sw = w, sh = h;
        if (mode == 24) {
            // Has to outlive the statistics call, which reads the block; it is freed at the end of
            // this branch.
            U8Copy g2;
            if (!BPColor2Gray(page, &g2.p, static_cast<int32_t>(w), static_cast<int32_t>(h))) return 2;
            snprintf(name, sizeof name, "%s_%d.tif", "BPColor2Gray", counter);
            DebugSaveImage(0, g2.p, w, h, w, QX_MODE_GRAY, resolution, resolution, name);
            result = statistics(g2.p, &sw, &sh, resolution, 24);
        } else {
            result = statistics(page, &sw, &sh, resolution, 8);
        }
    } else {
        // Truncated sizes, so 2481 pixels at a divisor of 2 become 1240. Both are passed to the
        // scaler by address, and the dump and the statistics use the values as they stand after
        // that call.
        int32_t rew = static_cast<int32_t>(w / time), reh = static_cast<int32_t>(h / time);
        BPLOG(8, "time=%d,rew=%d,reh=%d\n", time, rew, reh);
        U8Copy reduced;
        int ok;
        if (mode == 24) {
            ok = BPColorScale2Gray(page, &reduced.p, static_cast<int32_t>(w), static_cast<int32_t>(h), &rew, &reh,
                                   time);
            snprintf(name, sizeof name, "%s_%d.tif", "BPColorScale2Gray", counter);
        } else {
            // This scaler takes height before width, the reverse of BPColorScale2Gray. All of them
            // are 32-bit integers, so the compiler would not notice a swap.
            ok = BPScaleGray(page, static_cast<int32_t>(h), static_cast<int32_t>(w), &reduced.p, &reh, &rew, time);
            snprintf(name, sizeof name, "%s_%d.tif", "BPScaleGray", counter);
        }
        if (!ok) return 2;
        DebugSaveImage(0, reduced.p, rew, reh, rew, QX_MODE_GRAY, resolution, resolution, name);
        int64_t sw = rew, sh = reh;
        result = statistics(reduced.p, &sw, &sh, resolution, static_cast<uint16_t>(mode == 24 ? 24 : 8));
    }
    BPLOG(8, "statistics: ISblank=%d\n", result);
    // Folds any other non-zero result into 1, so the caller sees only 0, 1 or 2.
    return result == 2 ? 2 : (result != 0 ? 1 : 0);
}

}  // namespace

// Returns 1 for blank, 0 for not blank, 2 for lack of memory or a null argument, 3 for an
// unsupported depth and -4007 for an empty page. The null case differs from blank_page2, which
// answers -4007, and it still uses up a page number because the counter moves first.
int blank_page(const uint8_t *vec, uint64_t bytesPerLine, uint64_t width, uint64_t high, uint16_t resolution,
               uint8_t mode, double user, double gamma, NIDATA *pNi) {
    const uint64_t start = bpNowMs();
    const int32_t counter = ++bpPageCounter;
    if (vec == nullptr || pNi == nullptr) return 2;
    const int dumpDepth = DumpDepth(mode == 32 ? 24 : mode);
    char name[64];
    snprintf(name, sizeof name, "%s_%d.tif", "BPInput", counter);
    if (mode != 32)
        DebugSaveImage(0, vec, static_cast<int64_t>(width), static_cast<int64_t>(high),
                       mode == 1 ? static_cast<int64_t>(bytesPerLine) : static_cast<int64_t>(width) * dumpDepth / 8,
                       DumpMode(mode), resolution, resolution, name);
    // Guards the log line below, which reads vec[128] and so needs at least 129 bytes. A gray page
    // of 10 x 10 has only 100 and logs 0 instead. Depths below 8 other than 1 give 0 bytes and are
    // not read either.
    const uint64_t pageBytes = mode == 1 ? bytesPerLine * high : width * high * (mode / 8u);
    WriteDebugLog(2, "", kPrefix, "Page: %d\n", counter);
    WriteDebugLog(2, "", kPrefix, "=>[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    BPLOG(5, "vec[128]=%d\n%22swidth=%ld\n%22shigh=%ld\n%18s    resolution=%d\n%22smode=%d\n%22suser=%f\n%22sgamma=%f\n",
          pageBytes > 128 ? vec[128] : 0, kPrefix, static_cast<long>(width), kPrefix, static_cast<long>(high), kPrefix,
          resolution, kPrefix, mode, kPrefix, user, kPrefix, gamma);
    const BPOlderRefs refs = bpOlderRefs(resolution);
    const int no_check = refs.no_check;
    const int64_t h_ref = refs.h_ref, w_ref = refs.w_ref, area = refs.area;
    // Set again for each page, before cropping, so that no limits of an earlier page remain. The
    // ends are inclusive: 1000 x 800 pixels give 0 to 799 and 0 to 999.
    bpBounds = {0, static_cast<int64_t>(high) - 1, 0, static_cast<int64_t>(width) - 1};
    if (user < 0) user = 0;   // a BlankThreshold above 100 counts as 100

    auto out = [&](const char *what, int result) {
        WriteDebugLog(2, "", kPrefix, "<=[%s:%d] %s out%s\n", kLogSource, __LINE__, __func__, what);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
        return result;
    };
    BPLOG(8, "Do transitionCount\n");
    // The size is checked before the depth, so an empty page of unknown depth returns -4007. Past
    // the next line only the depths 1, 8, 24 and 32 remain, and the branches below rely on that.
    if (width == 0 || high == 0) return out("", -4007);
    if (mode != 1 && mode != 8 && mode != 24 && mode != 32) return out("(Mode Err)", 3);
    const int64_t w = static_cast<int64_t>(width), h = static_cast<int64_t>(high);
    if (width < 200 || high < 100) {
        const int r = bpSmallPageTest(__func__, vec, static_cast<int64_t>(bytesPerLine), w, h, mode,
                                      pNi->InImage.ScanMode, bpSmallThreshold(user, w, h), resolution, counter);
        BPLOG(QXLOG_TIME, "Time= %ld ms \n", bpSinceMs(start));
        return r;
    }

    // The page as the tests read it: 1-bit and 32-bit pages as gray.
    U8Copy gray8;
    const uint8_t *page = vec;
    int pageMode = mode;
    if (mode == 1 || mode == 32) {
        gray8.p = mode == 1 ? nullptr : bpGray32(vec, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                                 pNi->InImage.ScanMode);
        // A failed conversion leaves the pointer null, so one check below covers both the 1-bit
        // and the 32-bit route.
        if (mode == 1 && !BPBW2Gray(vec, static_cast<int32_t>(bytesPerLine), &gray8.p, static_cast<int32_t>(w),
                                    static_cast<int32_t>(h)))
            gray8.p = nullptr;
        if (gray8.p == nullptr) return out("(OutofMemory)", 2);
        if (mode == 1) {
            snprintf(name, sizeof name, "%s_%d.tif", "BPBW2Gray", counter);
            DebugSaveImage(0, gray8.p, w, h, w, QX_MODE_GRAY, resolution, resolution, name);
        }
        page = gray8.p;
        // From here pageMode describes the pixels behind page, while mode keeps the depth of the
        // input. Crop and the transition tests need the former, the reference-size branch the
        // latter.
        pageMode = 8;
    }
    if (bpBackgroundValue != 255 && crop(page, width, high, resolution, static_cast<int16_t>(pageMode), 30) == 2)
        return out("(OutofMemory)", 2);
    BPLOG(8, "area=%d\n", static_cast<int>(area));

    // Ends the function in each case, so the sensitivity and gamma play no part for a large page
    // once a reference size is set.
    if (pNi->OutImage.RefBlankSize != 0) {
        int result;
        int64_t sw = w, sh = h;
        if (mode == 1) {
            // Reads the caller's packed rows, not the gray copy, which only served the dump and
            // crop.
            result = statistics2(vec, &sw, &sh, resolution, 1, pNi);
        } else if (mode == 24) {
            U8Copy g2;
            if (!BPColor2Gray(vec, &g2.p, static_cast<int32_t>(w), static_cast<int32_t>(h)))
                return out("(OutofMemory)", 2);
            snprintf(name, sizeof name, "%s_%d.tif", "BPColor2Gray", counter);
            DebugSaveImage(0, g2.p, w, h, w, QX_MODE_GRAY, resolution, resolution, name);
            result = statistics2(g2.p, &sw, &sh, resolution, 24, pNi);
            BPLOG(8, "statistics: ISblank=%d\n", result);
        } else {
            // Reached by 8-bit and 32-bit input. The pixels are gray in both cases, but the depth
            // passed is that of the source.
            result = statistics2(page, &sw, &sh, resolution, static_cast<uint16_t>(mode), pNi);
        }
        if (result == 2) return out("(OutofMemory)", 2);
        if (result == 0) return out("", 0);
        bpBlankInputDump(vec, static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(bytesPerLine),
                         mode, resolution, counter);
        return out("", 1);
    }

    // Gets pageMode, so only 8 or 24 arrives there. Of its three results, 2 becomes the
    // out-of-memory exit, and 0 and 1 are returned as they are.
    const int r = TransitionRoute(page, width, high, resolution, pageMode, user, gamma, counter, no_check, h_ref,
                                  w_ref, area);
    if (r == 2) return out("(OutofMemory)", 2);
    return out("", r);
}
