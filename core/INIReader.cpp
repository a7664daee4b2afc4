/*
 * INIReader.cpp - the configuration file reader.
 *
 * Finds "Quenderlux.ini" (the set INI directory, the place it was found
 * before, the library's directory, the current directory), keeps it in
 * memory for one initialisation cycle, parses sections and keys without
 * regard to case, converts values by a one-letter type code and layers the
 * lookup over model, series and product sections. Also finds the directory
 * of the library file itself.
 */
#include "core/Public.h"
#include "core/COMImageProcess.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Looks up a key in an INI file and converts its text to a number or string. ReadScannerSettings
// tries up to three sections through ReadIniFile, which loads the default file into memory on
// first use or opens another named file for that one call; ScanLines then walks the lines of
// either source through LineSource. The in-memory copy, the remembered path and the section
// offsets are file-wide state. ReleaseIniCache drops just the copy, so a changed file or a new
// directory takes effect on the first lookup after it.
static constexpr const char kLogSource[] = "Public";

namespace {

constexpr const char kDefaultIni[] = "Quenderlux.ini";
constexpr const char kProductSection[] = "Quenderlux";
// Longer lines are cut to this many characters, but the rest is still consumed, so the tail is not
// taken for a new line. Line buffers need one more byte for the terminator.
constexpr int kLineMax = 259;

// Empty means no directory was set. OpenDefaultIni appends the file name directly, which is why
// SetQuenderluxINIPath adds the separator.
char IniDirectory[1024] = "";
// The path of the last default file opened, meaningful while HasRememberedPath is true. It
// survives ReleaseIniCache, so a reload tries the same file before searching further.
char RememberedPath[1024] = "";
bool HasRememberedPath = false;

// Owned by this file and not zero-terminated; IniCacheSize marks its end.
char *IniCache = nullptr;
int32_t IniCacheSize = 0;
bool IniCacheLoaded = false;

// Remembers where a section's header line starts, as a byte offset into the in-memory copy. A name
// is stored after it matched a header, so it has at most 259 - 2 = 257 characters and fits.
struct SectionSlot {
    char name[262];
    int32_t offset;
    bool valid;
};
// Filled from slot 0 upward and never emptied. Once five sections are recorded, a sixth is found
// by a scan from the start each time.
SectionSlot SectionCache[5];

// Ends in '/' once found; a length of 0 means it has still to be worked out.
char LibraryDirectory[320] = "";
int32_t LibraryDirectoryLength = 0;

// Takes a length for the first text because it is often part of a line, such as the name inside
// the brackets. Lengths are compared first, so a mere prefix does not match.
bool EqualNoCase(const char *a, size_t alen, const char *b) {
    const size_t blen = strlen(b);
    if (alen != blen) return false;
    // The casts are needed because tolower is undefined for negative char values.
    for (size_t i = 0; i < alen; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A source of lines: the in-memory copy or an open file.
class LineSource {
public:
    LineSource(const char *buf, int32_t size, int32_t start) : buf_(buf), size_(size), pos_(start) {}
    explicit LineSource(FILE *f) : file_(f) {}
    // Read before next(), this is the start of the coming line.
    int32_t offset() const { return file_ ? static_cast<int32_t>(ftell(file_)) : pos_; }
    // Reads one line (at most kLineMax characters kept); false at the end.
    bool next(char *line) {
        int n = 0;
        int c;
        // Tells an empty line from the end of the data, and lets a last line without a newline
        // still be returned.
        bool any = false;
        while ((c = get()) != EOF) {
            any = true;
            if (c == '\n') break;
            if (n < kLineMax) line[n++] = static_cast<char>(c);
        }
        line[n] = '\0';
        return any;
    }
private:
    int get() {
        if (file_) return fgetc(file_);
        if (pos_ >= size_) return EOF;
        // Without the cast a byte 0xFF could come out as -1 and be taken for EOF.
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    const char *buf_ = nullptr;
    int32_t size_ = 0;
    int32_t pos_ = 0;
    FILE *file_ = nullptr;
};

// Strips leading blanks and tabs and trailing blanks, tabs, CR and LF.
char *Trim(char *line) {
    while (*line == ' ' || *line == '\t') ++line;
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
        line[--n] = '\0';
    return line;
}

// Converts a value text by type code; false when nothing could be read.
bool ConvertValue(const char *text, void *value, int32_t *pSize, char type) {
    switch (type) {
    case 'i':
    case 'd': {
        // Skips everything up to the first digit, and the last sign passed on the way decides:
        // "-12" gives -12, "-+5" gives 5. Text after the digits is ignored.
        const char *p = text;
        bool negative = false;
        while (*p && !isdigit(static_cast<unsigned char>(*p))) {
            if (*p == '-') negative = true;
            else if (*p == '+') negative = false;
            ++p;
        }
        if (!*p) return false;
        int64_t v = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + (*p++ - '0');
            // Cutting to 32 bits after each digit keeps v far from the int64_t limit. The result
            // is the number modulo 2^32, so 4294967295 is stored as -1.
            if (v > 0xFFFFFFFFLL) v &= 0xFFFFFFFFLL;
        }
        int32_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
        // Negated as unsigned, because negating -2147483648 as a signed value would overflow.
        if (negative) r = static_cast<int32_t>(0u - static_cast<uint32_t>(r));
        // Four bytes are written whatever *pSize said, so value must have room for them.
        memcpy(value, &r, 4);
        *pSize = 4;
        return true;
    }
    case 'x':
    case 'X': {
        const char *p = text;
        while (*p && !isdigit(static_cast<unsigned char>(*p))) ++p;
        if (!*p) return false;
        uint64_t v = 0;
        // Hexadecimal needs the 0x prefix: "0x1F" gives 31, while "1F" is read as decimal and
        // gives 1.
        if (strlen(p) > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            while (isxdigit(static_cast<unsigned char>(*p))) {
                const int c = *p++;
                v = v * 16 + static_cast<uint64_t>(isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
            }
        } else {
            while (isdigit(static_cast<unsigned char>(*p))) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        }
        memcpy(value, &v, 8);
        return true;
    }
    case 's': {
        size_t n = strlen(text);
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
        // An empty string counts as not found. As *pSize is changed on success alone, a failed
        // lookup can be repeated in another section with the same buffer and size.
        if (n == 0) return false;
        if (*pSize < 1) return false;
        const size_t cap = static_cast<size_t>(*pSize) - 1;
        // Text that does not fit is cut short: "abcdef" with *pSize = 4 is stored as "abc" and
        // *pSize becomes 3. A caller that reuses the variable must set it to the buffer size
        // again.
        if (n > cap) n = cap;
        memcpy(value, text, n);
        static_cast<char *>(value)[n] = '\0';
        *pSize = static_cast<int32_t>(n);
        return true;
    }
    default:
        return false;
    }
}

// Scans for section/key. `slot` is the cache slot of the default file that
// receives the section's header offset when the scan finds it (or -1);
// returns 0 found, QS_BADSETTING otherwise.
int32_t ScanLines(LineSource &src, const char *section, const char *key, void *value, int32_t *pSize, char type,
                  int slot) {
    char raw[kLineMax + 2];
    // With no section given, keys match anywhere in the file and headers are skipped.
    bool inSection = section == nullptr;
    bool seenSection = false;
    for (;;) {
        // Taken before the line is read, since a cached offset must point at the header itself and
        // not behind it.
        const int32_t lineOffset = src.offset();
        if (!src.next(raw)) break;
        char *line = Trim(raw);
        if (line[0] == '\0' || line[0] == ';') continue;
        const size_t len = strlen(line);
        // Three characters are the shortest header, as in "[a]"; "[]" is treated as an ordinary
        // line.
        if (len >= 3 && line[0] == '[' && line[len - 1] == ']') {
            if (section == nullptr) continue;
            if (inSection) break;   // the next header ends the search in the wanted section
            if (seenSection) continue;
            if (EqualNoCase(line + 1, len - 2, section)) {
                inSection = true;
                seenSection = true;
                if (slot >= 0) {
                    snprintf(SectionCache[slot].name, sizeof SectionCache[slot].name, "%s", section);
                    SectionCache[slot].offset = lineOffset;
                    SectionCache[slot].valid = true;
                }
            }
            continue;
        }
        if (!inSection) continue;
        // The line is split at its first '=', so a value may contain more of them.
        const char *eq = strchr(line, '=');
        if (eq == nullptr) continue;
        // The key is everything before '=', blanks included: "Key =1" does not match "Key".
        if (!EqualNoCase(line, static_cast<size_t>(eq - line), key)) continue;
        // A matching key whose value cannot be converted does not end the search; a later line
        // with the same key may still supply the value.
        if (ConvertValue(eq + 1, value, pSize, type)) return 0;
    }
    return QS_BADSETTING;
}

// Whether the line at `offset` of the in-memory copy is the header of `section`.
bool HeaderAt(int32_t offset, const char *section) {
    // The offset may come from an earlier, longer copy, so it is checked against the current size
    // before any byte is read.
    if (offset < 0 || offset >= IniCacheSize) return false;
    char raw[kLineMax + 2];
    LineSource src(IniCache, IniCacheSize, offset);
    if (!src.next(raw)) return false;
    const char *line = Trim(raw);
    const size_t len = strlen(line);
    return len >= 3 && line[0] == '[' && line[len - 1] == ']' && EqualNoCase(line + 1, len - 2, section);
}

// Tries the places in a fixed order and stops at the first that opens. The caller must close the
// stream; openedPath is written on success only.
FILE *OpenDefaultIni(char *openedPath, size_t pathSize) {
    char path[1024];
    FILE *f = nullptr;
    if (IniDirectory[0]) {
        // A path that does not fit is not cut short: that place is skipped.
        const int n = snprintf(path, sizeof path, "%s%s", IniDirectory, kDefaultIni);
        if (n > 0 && static_cast<size_t>(n) < sizeof path) f = fopen(path, "rb");
        if (!f) QXLOG_NAMED(QXLOG_L1, "ReadIniFile", "Open INI file failed! Try next. Path=%s\n", path);
    }
    if (!f && HasRememberedPath) {
        snprintf(path, sizeof path, "%s", RememberedPath);
        f = fopen(path, "rb");
        // A remembered file that no longer opens is forgotten, so the search moves on to the
        // library's directory.
        if (!f) HasRememberedPath = false;
    }
    if (!f) {
        char dir[320];
        if (GetLibraryDirectory(sizeof dir, dir) > 0) {
            const size_t n = strlen(dir);
            snprintf(path, sizeof path, "%s%s%s", dir, (n && (dir[n - 1] == '\\' || dir[n - 1] == '/')) ? "" : "/",
                     kDefaultIni);
            f = fopen(path, "rb");
        }
    }
    if (!f) {
        snprintf(path, sizeof path, "%s", kDefaultIni);
        f = fopen(path, "rb");
    }
    if (f) snprintf(openedPath, pathSize, "%s", path);
    return f;
}

}  // namespace

// Accepts a directory or the full path of the default file; null or empty removes the setting. A
// copy already in memory stays in use until ReleaseIniCache.
extern "C" QX_API int32_t SetQuenderluxINIPath(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        IniDirectory[0] = '\0';
        return 0;
    }
    snprintf(IniDirectory, sizeof IniDirectory, "%s", path);
    size_t n = strlen(IniDirectory);
    const size_t nameLen = strlen(kDefaultIni);
    // The name has 14 characters, so 15 asks for at least one before it. "/etc/qx/Quenderlux.ini"
    // becomes "/etc/qx/".
    if (n >= 15 && strcmp(IniDirectory + n - nameLen, kDefaultIni) == 0) {
        n -= nameLen;
        IniDirectory[n] = '\0';
    }
    // The slash and the terminator take two bytes of the 1024, hence the limit on n.
    if (n < 1022 && (n == 0 || (IniDirectory[n - 1] != '/' && IniDirectory[n - 1] != '\\'))) {
        IniDirectory[n] = '/';
        IniDirectory[n + 1] = '\0';
    }
    return 0;
}

extern "C" QX_API void SetAndroidAssetManager(void *) {}

// Leaves SectionCache as it is; ReadIniFile checks a stored offset with HeaderAt before using it
// on the next copy.
void ReleaseIniCache() {
    FreeMemoryInternal(IniCache);
    IniCache = nullptr;
    IniCacheSize = 0;
    IniCacheLoaded = false;
}

int32_t ReadIniFile(const char *fileName, const char *section, const char *key, void *value, int32_t *pSize,
                    char type) {
    if (fileName == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong input filename. fileName=%s.\n", "(null)");
        return ERR_BADVALUE;
    }
    if (strlen(fileName) > 259) {
        QXLOG(QXLOG_L1, "Error!! Wrong input filename, filename is too long. fileName=%s.\n", fileName);
        return ERR_BADVALUE;
    }
    if (fileName[0] == '\0') {
        QXLOG(QXLOG_L1, "Warning!! No INI filename! Use default name. Original fileName=%s.\n", fileName);
        fileName = kDefaultIni;
    }
    // With all arguments but the file name null or zero, the call just asks whether the file can
    // be opened, and 0 means yes.
    const bool checkOnly = section == nullptr && key == nullptr && value == nullptr && pSize == nullptr && type == 0;
    if (checkOnly) {
        QXLOG(QXLOG_L9, "Check INI existed.\n");
    } else {
        if (key == nullptr || value == nullptr || pSize == nullptr) {
            QXLOG(QXLOG_L1, "Wrong input argv, Out=%d.\n", ERR_BADVALUE);
            return ERR_BADVALUE;
        }
        // The x types write eight bytes, so the caller has to state exactly that size.
        if (!(type == 'i' || type == 'd' || type == 's' || ((type == 'x' || type == 'X') && *pSize == 8))) {
            QXLOG(QXLOG_L1, "Using the wrong parameter.\n");
            return ERR_BADVALUE;
        }
    }

    if (strcmp(fileName, kDefaultIni) != 0) {
        // Other files are neither kept in memory nor cached.
        char path[700];
        FILE *f = nullptr;
        char dir[320];
        if (GetLibraryDirectory(sizeof dir, dir) > 0) {
            // GetLibraryDirectory returns a path ending in '/', so the name follows directly. At
            // most 319 + 259 characters fit in the 700.
            snprintf(path, sizeof path, "%s%s", dir, fileName);
            f = fopen(path, "rb");
        }
        if (!f) f = fopen(fileName, "rb");
        if (!f) return ERR_NODATA;
        int32_t r = 0;
        if (!checkOnly) {
            LineSource src(f);
            r = ScanLines(src, section, key, value, pSize, type, -1);
        }
        fclose(f);
        return r;
    }

    if (!IniCacheLoaded) {
        char opened[1024];
        FILE *f = OpenDefaultIni(opened, sizeof opened);
        if (!f) {
            QXLOG(QXLOG_L1, "Open INI file failed and can't get current path! Out=%d.\n", ERR_NODATA);
            return ERR_NODATA;
        }
        if (!HasRememberedPath || strcmp(opened, RememberedPath) != 0) {
            snprintf(RememberedPath, sizeof RememberedPath, "%s", opened);
            HasRememberedPath = true;
            QXLOG(QXLOG_L1, "Open %s file succeed! File=%s\n", kDefaultIni, opened);
        }
        long size = -1;
        if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
        rewind(f);
        // An empty file or one of unknown size gets no buffer and is handled by the reading from
        // the stream below.
        char *buf = (size > 0 && size < 0x7FFFFFFF)
                        ? static_cast<char *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(size), 0))
                        : nullptr;
        size_t got = buf ? fread(buf, 1, static_cast<size_t>(size), f) : 0;
        if (buf && got > 0) {
            // From here the block belongs to the cache and is freed by ReleaseIniCache.
            IniCache = buf;
            IniCacheSize = static_cast<int32_t>(got);
            IniCacheLoaded = true;
            QXLOG(QXLOG_L9, "Load Ini into memory successfully\n");
            QXLOG(QXLOG_L9, "Load INI file into memory succeed!\n");
            fclose(f);
        } else {
            FreeMemoryInternal(buf);
            QXLOG(QXLOG_L1, "Warning!!Allocate buffer failed! Load Ini into memory failed!\n");
            if (checkOnly) {
                fclose(f);
                return 0;
            }
            // The failed load may have moved the position, and the scan has to begin at the first
            // line.
            rewind(f);
            char stdioBuffer[1024];
            const int mode = setvbuf(f, stdioBuffer, _IOFBF, sizeof stdioBuffer);
            if (mode == 0) QXLOG(QXLOG_L9, "Open INI file with buffer, Mode=%d.\n", mode);
            else QXLOG(QXLOG_L9, "Open INI file with buffer failed, Mode=%d.\n", mode);
            LineSource src(f);
            const int32_t r = ScanLines(src, section, key, value, pSize, type, -1);
            // The stream may be using stdioBuffer, so it is closed before that array goes out of
            // scope.
            fclose(f);
            return r;
        }
    }
    if (checkOnly) return 0;

    int32_t start = 0;
    int slot = -1;
    if (section != nullptr) {
        for (int i = 0; i < 5; ++i) {
            // Slots fill in order, so the first free one proves that the section is not recorded
            // yet, and it receives the new offset.
            if (!SectionCache[i].valid) {
                slot = i;
                break;
            }
            if (EqualNoCase(SectionCache[i].name, strlen(SectionCache[i].name), section)) {
                // The slot outlives the in-memory copy; when the file was
                // changed or another file loaded since, its offset no longer
                // starts this section's header: scan from the start and
                // record the header's new place.
                if (HeaderAt(SectionCache[i].offset, section)) start = SectionCache[i].offset;
                else slot = i;
                break;
            }
        }
    }
    // Starting at a recorded offset makes the section's own header the first line read, which puts
    // ScanLines into the section at once.
    LineSource src(IniCache, IniCacheSize, start);
    return ScanLines(src, section, key, value, pSize, type, slot);
}

// The most specific section wins: the one named by VIDPID, then the one its ModelSeries key names,
// then the product section. A missing or unreadable value moves the lookup on to the next.
int32_t ReadScannerSettings(const char *fileName, const char *VIDPID, const char *key, void *value,
                            int32_t *pSize, char type) {
    QXLOG(QXLOG_L9, "In: strFileName=%s, strPIDVID=%s, strKeyName=%s, cType=%c\n", fileName ? fileName : "",
          VIDPID ? VIDPID : "", key ? key : "", type ? type : ' ');
    if (key == nullptr || value == nullptr || pSize == nullptr) {
        QXLOG(QXLOG_L1, "Wrong input argv, Out=%d.\n", ERR_ILLEGALINPUTBUFFER);
        return ERR_ILLEGALINPUTBUFFER;
    }
    if (VIDPID == nullptr) VIDPID = "";
    int32_t r = QS_BADSETTING;
    if (VIDPID[0] != '\0') {
        char series[260] = "";
        int32_t seriesSize = sizeof series;
        if (ReadIniFile(fileName, VIDPID, "ModelSeries", series, &seriesSize, 's') != 0) series[0] = '\0';
        r = ReadIniFile(fileName, VIDPID, key, value, pSize, type);
        if (r != 0 && series[0] != '\0') r = ReadIniFile(fileName, series, key, value, pSize, type);
    }
    // r still holds QS_BADSETTING when VIDPID was empty, so that case comes straight here.
    if (r != 0) r = ReadIniFile(fileName, kProductSection, key, value, pSize, type);
    if (r != 0) {
        QXLOG(QXLOG_L9, "Out: lOut=%d, strPIDVID=%s, strKeyName=%s, cType=%c, nDoGetKey=%d\n", r, VIDPID, key,
              type, 0);
        return r;
    }
    switch (type) {
    case 'i':
    case 'd': {
        int32_t v;
        memcpy(&v, value, 4);
        QXLOG(QXLOG_L3, "Out: lOut=%d, strPIDVID=%s, strKeyName=%s, cType=%c, nDoGetKey=%d, nKeyValue=%d\n", r,
              VIDPID, key, type, 1, v);
        break;
    }
    case 'x':
    case 'X': {
        uint64_t v;
        memcpy(&v, value, 8);
        // The log shows the low 32 bits; the caller's value keeps all 64.
        QXLOG(QXLOG_L3, "Out: lOut=%d, strPIDVID=%s, strKeyName=%s, cType=%c, nDoGetKey=%d, nKeyValue=0x%X\n", r,
              VIDPID, key, type, 1, static_cast<unsigned>(v));
        break;
    }
    case 's':
        // The upload token is a secret: its value never reaches the log.
        QXLOG(QXLOG_L3, "Out: lOut=%d, strPIDVID=%s, strKeyName=%s, cType=%c, nDoGetKey=%d, nKeyValue=%s\n", r,
              VIDPID, key, type, 1,
              strcasecmp(key, QXKEY_UPLOAD_TOKEN) == 0 ? "********" : static_cast<const char *>(value));
        break;
    default:
        QXLOG(QXLOG_L3, "Out: lOut=%d, strPIDVID=%s, strKeyName=%s, cType=%c, nDoGetKey=%d\n", r, VIDPID, key,
              type, 1);
    }
    return 0;
}

// The library's own file is found with dladdr on one of its own functions:
// no child process is started.
int32_t GetLibraryDirectory(int32_t size, char *out) {
    // Cleared first, so a failure leaves an empty string and returns 0.
    if (out && size > 0) out[0] = '\0';
    if (LibraryDirectoryLength == 0) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&GetLibraryDirectory), &info) == 0 || info.dli_fname == nullptr)
            return 0;
        char resolved[4096];
        const char *file = info.dli_fname;
        if (file[0] != '/') {
            // Not an absolute path: the code is linked into the main program
            // (named as it was started) or was loaded through a relative
            // path; resolve it through the process's own files.
            if (strcmp(file, program_invocation_name) == 0) {
                const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
                if (n <= 0) return 0;
                // readlink writes no terminator, which is why one byte of the buffer was held
                // back.
                resolved[n] = '\0';
            } else if (realpath(file, resolved) == nullptr) {
                return 0;
            }
            file = resolved;
        }
        const char *slash = strrchr(file, '/');
        if (slash == nullptr) return 0;
        // The slash is counted in: "/usr/lib/libx.so" has its last slash at index 8, so n = 9 and
        // "/usr/lib/" is kept.
        const size_t n = static_cast<size_t>(slash - file) + 1;
        if (n >= sizeof LibraryDirectory) return 0;
        memcpy(LibraryDirectory, file, n);
        LibraryDirectory[n] = '\0';
        LibraryDirectoryLength = static_cast<int32_t>(n);
    }
    // Without a buffer the call reports the length, which does not include the terminator.
    if (out == nullptr || size < 1) return LibraryDirectoryLength;
    snprintf(out, static_cast<size_t>(size), "%s", LibraryDirectory);
    // Measures what was copied, so a small buffer gives the shortened length.
    return static_cast<int32_t>(strlen(out));
}

// Ignores the other arguments, fills out with zeros and reports success.
int32_t ReadDeviceSetting(void *, const char *, void *out, void *, int32_t size) {
    if (out && size > 0) memset(out, 0, static_cast<size_t>(size));
    return 0;
}

void ReverseBytes(uint8_t *data, uint16_t length) {
    if (data == nullptr) return;
    // j stays one past the byte to swap, so length 0 needs no special case. Five bytes swap 0 with
    // 4 and 1 with 3, and the middle one stays.
    for (size_t i = 0, j = length; i + 1 < j; ++i, --j) {
        const uint8_t t = data[i];
        data[i] = data[j - 1];
        data[j - 1] = t;
    }
}
