/*
 * KTlogDebug.cpp - the toolkit's own diagnostics beside the library log:
 * image dumps with generated names in the debug directory, the scaled dump
 * of an 8-bit working image, a bar chart of an integer profile, text dumps,
 * a stopwatch and the interval timers that FormLinesRemoval uses to restart
 * the numbering of its dump files.
 *
 * Every dump path is formatted within its buffer; a path that does not fit
 * is not written at all rather than cut.
 */
#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "toolkit/KTLib.h"

namespace {

constexpr int32_t kTimerSlots = 4;
int64_t TimerStamp[kTimerSlots] = {0, 0, 0, 0};

KTDumpHook ImageDumpHook = KTDumpImage;
KTDumpHook NamedDumpHook = KTDumpImageNamed;

constexpr size_t kPathBytes = 256;

// The debug directory with a separator when it needs one.
const char *DirSeparator() {
    const size_t n = strlen(DebugPath);
    return (n > 0 && DebugPath[n - 1] != '/') ? "/" : "";
}

bool BuildTextPath(char *path, const char *file) {
    if (file == nullptr) return false;
    const int n = snprintf(path, kPathBytes, "%s%s%s", DebugPath, DirSeparator(), file);
    return n >= 0 && static_cast<size_t>(n) < kPathBytes;
}

// BIG5 text (with its terminator) to wide characters, at most 1040 bytes
// of output.
constexpr size_t kWideBytes = 1040;
int32_t Big5ToWide(const char *in, wchar_t *out) {
    iconv_t cd = iconv_open("WCHAR_T", "BIG5");
    if (cd == reinterpret_cast<iconv_t>(-1)) return KT_ICONVOPENERROR;
    char *src = const_cast<char *>(in);
    char *dst = reinterpret_cast<char *>(out);
    size_t inLeft = strlen(in) + 1, outLeft = kWideBytes;
    const size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? KT_ICONVERROR : KT_SUCCESS;
}

// One wide character as UTF-8 (the file functions' narrow form); its length.
int Utf8Of(wchar_t w, char b[4]) {
    const auto c = static_cast<uint32_t>(w);
    if (c < 0x80) {
        b[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        b[0] = static_cast<char>(0xC0 | (c >> 6)), b[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (c >> 12)), b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    b[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07)), b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), b[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Wide text as UTF-8.
void PutWide(FILE *f, const wchar_t *s) {
    for (; *s; ++s) {
        char b[4];
        fwrite(b, 1, static_cast<size_t>(Utf8Of(*s, b)), f);
    }
}

// Wide text as a UTF-8 string in out[outSize]; characters that do not fit
// are left out.
void WideToUtf8(const wchar_t *s, char *out, size_t outSize) {
    size_t n = 0;
    for (; *s; ++s) {
        char b[4];
        const auto k = static_cast<size_t>(Utf8Of(*s, b));
        if (n + k >= outSize) break;
        memcpy(out + n, b, k);
        n += k;
    }
    out[n] = '\0';
}

int32_t AppendNarrow(const char *file, const char *tag, int32_t tagFlag, bool newline, const char *format,
                     va_list ap) {
    char path[kPathBytes];
    if (!BuildTextPath(path, file)) return KT_FILEERROR;
    FILE *f = fopen(path, "a");
    if (f == nullptr) return KT_FILEERROR;
    char line[256];
    const size_t room = newline ? sizeof line - 1 : sizeof line;   // the line feed always fits
    int n = 0;
    if (tagFlag) n = snprintf(line, room, "[%s_y] ", tag ? tag : "");
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= room) n = static_cast<int>(room - 1);
    if (format) vsnprintf(line + n, room - static_cast<size_t>(n), format, ap);
    else line[n] = '\0';
    if (newline) strcat(line, "\n");
    fputs(line, f);
    fclose(f);
    return KT_SUCCESS;
}

int32_t AppendWide(const char *file, const wchar_t *tag, int32_t tagFlag, bool newline, const wchar_t *format,
                   va_list ap) {
    // The debug directory text is BIG5; it must convert before anything is written.
    wchar_t wdir[kWideBytes / sizeof(wchar_t)];
    const int32_t r = Big5ToWide(DebugPath, wdir);
    if (r != KT_SUCCESS) return r;
    char path[kPathBytes];
    if (!BuildTextPath(path, file)) return KT_FILEERROR;
    FILE *f = fopen(path, "a");
    if (f == nullptr) return KT_FILEERROR;
    wchar_t line[256];
    const size_t room = newline ? 255 : 256;
    line[0] = L'\0';
    if (tagFlag) KTFormatStringW(line, room, L"[%ls_y] ", tag ? tag : L"");
    const size_t n = wcslen(line);
    if (format) {
        if (vswprintf(line + n, room - n, format, ap) < 0) line[room - 1] = L'\0';
    }
    if (newline) wcscat(line, L"\n");
    PutWide(f, line);
    fclose(f);
    return KT_SUCCESS;
}

}  // namespace

int32_t KTTimeElapsed(int32_t slot, int32_t intervalMs) {
    if (slot < 0 || slot >= kTimerSlots) return 0;
    const auto now = static_cast<int64_t>(clock());
    const int32_t r = now - TimerStamp[slot] > int64_t{intervalMs} * 1000 ? 1 : 0;
    TimerStamp[slot] = now;
    return r;
}

char *KTDumpFileName(char *dst, size_t dstSize, int32_t mode, int32_t index, const char *name) {
    if (dst == nullptr || dstSize == 0) return nullptr;
    const char *nm = name ? name : "";
    int n;
    switch (mode) {
    case 1:
        n = snprintf(dst, dstSize, "%s%s%s", DebugPath, DirSeparator(), nm);
        break;
    case 2:
        n = snprintf(dst, dstSize, "%s%s%s_%s", DebugPath, DirSeparator(), "", nm);
        break;
    case 4:
    case 8:
        n = snprintf(dst, dstSize, "%s%s%04d_%s", DebugPath, DirSeparator(), index, nm);
        break;
    default:
        return dst;
    }
    if (n < 0 || static_cast<size_t>(n) >= dstSize) {
        dst[0] = '\0';
        return nullptr;
    }
    return dst;
}

int32_t KTDumpImageNamed(const uint8_t *data, int32_t width, int32_t height, int32_t resolution, int32_t bpp,
                         int32_t nameMode, int32_t index, const char *name) {
    char path[kPathBytes] = {0};
    if (KTDumpFileName(path, sizeof path, nameMode, index, name) == nullptr || path[0] == '\0') return KT_SUCCESS;
    if (bpp == 8)
        SaveTiffFile(data, width, height, width, 8, 1, resolution, resolution, path);
    else if (bpp == 24)
        SaveTiffFile(data, width, height, int64_t{width} * 3, 24, 3, resolution, resolution, path);
    else if (bpp == 1)
        SaveTiffFile(data, width, height, (int64_t{width} + 7) / 8, 1, 1, resolution, resolution, path);
    return KT_SUCCESS;
}

int32_t KTDumpImageRecord(const KTImage *image, int32_t nameMode, int32_t index, const char *name) {
    if (image == nullptr) return KT_SUCCESS;
    char path[kPathBytes] = {0};
    if (KTDumpFileName(path, sizeof path, nameMode, index, name) == nullptr || path[0] == '\0') return KT_SUCCESS;
    const int32_t w = image->width;
    if (image->bpp == 8)
        SaveTiffFile(image->data, w, image->height, w, 8, 1, image->xres, image->yres, path);
    else if (image->bpp == 24)
        SaveTiffFile(image->data, w, image->height, int64_t{w} * 3, 24, 3, image->xres, image->yres, path);
    else if (image->bpp == 1)
        SaveTiffFile(image->data, w, image->height, (int64_t{w} + 7) / 8, 1, 1, image->xres, image->yres, path);
    return KT_SUCCESS;
}

int32_t KTDumpImage(const uint8_t *data, int32_t width, int32_t height, int32_t resolution, int32_t bpp,
                    int32_t nameMode, int32_t index, const char *name) {
    // The default hook writes the file its caller names.
    char path[kPathBytes] = {0};
    if (name == nullptr || KTDumpFileName(path, sizeof path, nameMode, index, name) == nullptr || path[0] == '\0')
        return KT_SUCCESS;
    SaveTiffBuffer(data, width, height, (int64_t{width} * bpp + 7) / 8, bpp, bpp == 24 ? 3 : 1, resolution,
                   resolution, path);
    return KT_SUCCESS;
}

KTDumpHook *KTSetDumpCallback(KTDumpHook hook) {
    ImageDumpHook = hook ? hook : KTDumpImage;
    return &ImageDumpHook;
}

KTDumpHook *KTSetDumpCallback2(KTDumpHook hook) {
    NamedDumpHook = hook ? hook : KTDumpImageNamed;
    return &NamedDumpHook;
}

int32_t KTDebugScaleSave(int32_t flag, int32_t slot, const uint8_t *src, uint8_t **dst, int32_t width,
                         int32_t height, uint16_t res, uint8_t key, uint8_t repl, uint32_t factor, int32_t copyMode,
                         const char *name, uint64_t scopeKey) {
    if (flag != 1) return KT_NOACTION;
    if (width < 0 || height < 0) return KT_PARAERROR;
    const int64_t n = int64_t{width} * height;
    const int32_t r = KTBufferCopy(slot, src, n, dst, copyMode, scopeKey);
    if (r != KT_SUCCESS) return r;
    uint8_t *p = *dst;
    for (int64_t i = 0; i < n; ++i)
        p[i] = p[i] == key ? repl : static_cast<uint8_t>(static_cast<uint32_t>(p[i]) * factor / 1000u);
    KTDumpImageNamed(p, width, height, res, 8, 4, 0, name);
    return KT_SUCCESS;
}

int32_t KTDrawProfileChart(const void *data, int32_t slot, int32_t width, int32_t height, int32_t sizeFlags,
                           int32_t xStep, int32_t yStep, int32_t gridFlags, uint8_t gridColour,
                           const int32_t *profile, int32_t profileLength, int32_t xStart, int32_t xEnd,
                           int32_t xFlags, int32_t yStart, int32_t yEnd, int32_t yFlags, const char *name) {
    if (data == nullptr) return KT_NODATA;
    if (profile == nullptr || profileLength < 1) return KT_INVALIDDATA;
    int32_t W = (sizeFlags & 0x1) ? 1001 : (sizeFlags & 0x4) ? profileLength : width;
    int32_t H = height;
    if (sizeFlags & 0x8) {
        H = 1001;
    } else if (sizeFlags & 0x20) {
        H = 0;
        for (int32_t i = 0; i < profileLength; ++i)
            if (profile[i] > H) H = profile[i];
    }
    int32_t xs = xStep, ys = yStep;
    if (gridFlags & 0x1) xs = 100;
    else if (gridFlags & 0x4) xs = W >= 110 ? W / 10 : 10;
    if (gridFlags & 0x8) ys = 100;
    else if (gridFlags & 0x20) ys = H >= 110 ? H / 10 : 10;
    if (xFlags & 0x5) xStart = 0, xEnd = W - 1;
    if (yFlags & 0x28) yStart = 0, yEnd = H - 1;
    if (W <= 0 || H <= 0) return KT_INVALIDDATA;
    const int64_t xSpan = int64_t{xEnd} - xStart + 1, ySpan = int64_t{yEnd} - yStart + 1;
    if (ySpan <= 0 || xSpan <= 0) return KT_INVALIDDATA;
    // Every column must name a sample of the profile.
    const int64_t lastIndex = (W / 2 + int64_t{W - 1} * xSpan) / W;
    if (lastIndex >= profileLength) return KT_INVALIDDATA;
    KTScope scope(slot, KT_OWN_KEY());
    auto *canvas = static_cast<uint8_t *>(scope.alloc(int64_t{W} * H));
    if (canvas == nullptr) return KT_LOWMEMORY;
    memset(canvas, 255, static_cast<size_t>(W) * static_cast<size_t>(H));
    if (xs > 0)
        for (int64_t x = 0; x < W; x += xs)
            for (int32_t y = 0; y < H; ++y) canvas[y * int64_t{W} + x] = gridColour;
    if (ys > 0)
        for (int64_t y = H - 1; y >= 0; y -= ys) memset(canvas + y * W, gridColour, static_cast<size_t>(W));
    for (int32_t i = 0; i < W; ++i) {
        const int64_t idx = (W / 2 + int64_t{i} * xSpan) / W;
        int64_t bar = (int64_t{profile[idx]} - yStart) * H / ySpan;
        if (bar > H) bar = H;
        for (int64_t k = 0; k < bar; ++k) canvas[(H - 1 - k) * int64_t{W} + i] = 0;
    }
    ImageDumpHook(canvas, W, H, 100, 8, 4, 0, name);
    KTFree(slot, canvas);
    return KT_SUCCESS;
}

int32_t KTDrawProfileChartBig5(const void *data, int32_t slot, int32_t width, int32_t height, int32_t sizeFlags,
                               int32_t xStep, int32_t yStep, int32_t gridFlags, uint8_t gridColour,
                               const int32_t *profile, int32_t profileLength, int32_t xStart, int32_t xEnd,
                               int32_t xFlags, int32_t yStart, int32_t yEnd, int32_t yFlags, const char *name) {
    if (data == nullptr) return KT_NODATA;
    // The name converts to wide characters; the dump takes it in the file
    // functions' narrow form.
    wchar_t wide[kWideBytes / sizeof(wchar_t)];
    const int32_t r = Big5ToWide(name ? name : "", wide);
    if (r != KT_SUCCESS) return r;
    char converted[kWideBytes];
    WideToUtf8(wide, converted, sizeof converted);
    return KTDrawProfileChart(data, slot, width, height, sizeFlags, xStep, yStep, gridFlags, gridColour, profile,
                              profileLength, xStart, xEnd, xFlags, yStart, yEnd, yFlags, converted);
}

int32_t KTAppendTextLine(const char *file, const char *tag, int32_t tagFlag, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = AppendNarrow(file, tag, tagFlag, true, format, ap);
    va_end(ap);
    return r;
}

int32_t KTAppendText(const char *file, const char *tag, int32_t tagFlag, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = AppendNarrow(file, tag, tagFlag, false, format, ap);
    va_end(ap);
    return r;
}

int32_t KTAppendTextLineW(const char *file, const wchar_t *tag, int32_t tagFlag, const wchar_t *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = AppendWide(file, tag, tagFlag, true, format, ap);
    va_end(ap);
    return r;
}

int32_t KTAppendTextW(const char *file, const wchar_t *tag, int32_t tagFlag, const wchar_t *format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = AppendWide(file, tag, tagFlag, false, format, ap);
    va_end(ap);
    return r;
}

int32_t KTStopwatch(int32_t flag, KTStopwatchRecord *record, int32_t mode, const char *path, const char *label) {
    const auto now = static_cast<int64_t>(clock());
    if (flag == 0) return KT_NOACTION;
    if (record == nullptr) return KT_PARAERROR;
    switch (mode) {
    case 1:
        record->start = now;
        return KT_SUCCESS;
    case 2:
        record->stop = now;
        return KT_SUCCESS;
    case 8:
        record->stop = now;
        [[fallthrough]];
    case 4: {
        FILE *f = path ? fopen(path, "a") : nullptr;
        if (f == nullptr) return KT_SUCCESS;
        const double s = static_cast<double>(record->stop - record->start) / 1000000.0;
        if (label)
            fprintf(f, "%s %.3f\n", label, s);
        else
            fprintf(f, "%.3f\n", s);
        fclose(f);
        return KT_SUCCESS;
    }
    default:
        return KT_PARAERROR;
    }
}

int32_t KTDebugPlaceholder() { return KT_NOTREADY; }
