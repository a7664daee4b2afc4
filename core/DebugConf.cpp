/*
 * DebugConf.cpp - the reader of the driver-shared debug switch file
 * "/tmp/DrvLog/Debug.conf".
 *
 * The file holds lines of a key and a value separated by blanks or tabs.
 * Keys are compared without regard to case; the first line with the key
 * wins. A value is read as a signed decimal number ('d'), as text to the end
 * of the line ('s'), or as an unsigned 32-bit number ('u': "0x" and up to
 * eight hexadecimal digits, or decimal up to 4294967295). ReadDriverDebugLevel
 * ORs "DebugLevel" and "QX_DebugLevel" into one level word.
 *
 * The file sits in a directory that every user can create, so it is read only
 * when neither it nor its directory can have been planted or changed by
 * another user: both must be owned by the caller or by root and must not be
 * symbolic links; the file must not be writable by group or others, and a
 * directory that is must be sticky (the file is opened with O_NOFOLLOW and
 * checked on the open descriptor). A file that fails this is treated as
 * missing.
 */
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"

namespace {

constexpr const char kDriverLogDir[] = "/tmp/DrvLog";
constexpr const char kDriverConfFile[] = "/tmp/DrvLog/Debug.conf";
constexpr size_t kMaxConfSize = 64 * 1024;   // a switch file is a few lines

bool OwnerTrusted(const struct stat &st) {
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The directory part of `path` (up to its last '/'): a real directory, not a
// link, owned by the caller or root.
bool DirectoryTrusted(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) return true;   // relative name in the current directory
    char dir[512];
    const size_t n = static_cast<size_t>(slash - path);
    if (n >= sizeof dir) return false;
    memcpy(dir, path, n);
    dir[n] = '\0';
    if (n == 0) return true;   // the root directory
    struct stat st{};
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != geteuid() && st.st_uid != 0) return false;
    // A directory others may write to must be sticky, so that nobody but the
    // file's owner can replace the file.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// Reads a trusted file whole into `buf` (zero-terminated). False when it is
// missing, untrusted or larger than the buffer.
bool LoadTrusted(const char *path, char *buf, size_t bufSize) {
    if (!DirectoryTrusted(path)) return false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnerTrusted(st) &&
              static_cast<size_t>(st.st_size) < bufSize;
    size_t got = 0;
    while (ok) {
        const ssize_t r = read(fd, buf + got, bufSize - 1 - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
        if (got >= bufSize - 1) break;
    }
    close(fd);
    buf[got] = '\0';
    return ok;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool ParseSigned(const char *s, int32_t *out) {
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > 2147483648LL) return false;
    }
    if (*s != '\0') return false;
    if (neg) v = -v;
    if (v > 2147483647LL) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseUnsigned(const char *s, uint32_t *out) {
    uint64_t v = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        int digits = 0;
        for (; *s; ++s, ++digits) {
            int d;
            if (*s >= '0' && *s <= '9') d = *s - '0';
            else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
            else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
            else return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        if (digits < 1 || digits > 8) return false;
    } else {
        if (*s < '0' || *s > '9') return false;
        for (; *s; ++s) {
            if (*s < '0' || *s > '9') return false;
            v = v * 10 + static_cast<uint64_t>(*s - '0');
            if (v > 0xFFFFFFFFull) return false;
        }
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Converts the value text of a line. False when it cannot be read.
bool Convert(const char *text, char type, void *value, int32_t size) {
    switch (type) {
    case 'd': {
        if (size < 4) return false;
        int32_t v = 0;
        if (!ParseSigned(text, &v)) return false;
        memcpy(value, &v, sizeof v);
        return true;
    }
    case 'u': {
        if (size < 4) return false;
        uint32_t v = 0;
        if (!ParseUnsigned(text, &v)) return false;
        memcpy(value, &v, sizeof v);
        return true;
    }
    case 's': {
        if (size < 1 || text[0] == '\0') return false;
        const size_t n = strnlen(text, static_cast<size_t>(size) - 1);
        memcpy(value, text, n);
        static_cast<char *>(value)[n] = '\0';
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

int32_t ReadDebugConfFile(const char *path, const char *key, char type, void *value, int32_t size) {
    if (path == nullptr || key == nullptr || key[0] == '\0' || value == nullptr || size < 1) return ERR_BADVALUE;
    if (type != 'd' && type != 'u' && type != 's') return ERR_BADVALUE;
    if (type != 's' && size < 4) return ERR_BADVALUE;
    QXBlock buffer(kMaxConfSize);
    if (!buffer.ok()) return ERR_LOWMEMORY;
    char *text = buffer.get<char>();
    if (!LoadTrusted(path, text, kMaxConfSize)) return ERR_NODATA;
    const size_t keyLen = strlen(key);
    for (char *line = text; line && *line;) {
        char *next = strchr(line, '\n');
        if (next) *next++ = '\0';
        // Trim the line: leading and trailing blanks, tabs and CR.
        while (IsBlank(*line)) ++line;
        size_t len = strlen(line);
        while (len > 0 && (IsBlank(line[len - 1]) || line[len - 1] == '\r')) line[--len] = '\0';
        size_t k = 0;
        while (line[k] && !IsBlank(line[k])) ++k;
        if (k == keyLen && strncasecmp(line, key, keyLen) == 0 && line[k] != '\0') {
            const char *v = line + k;
            while (IsBlank(*v)) ++v;
            if (type != 's') {
                // Numbers are one word: "DebugLevel 0x10 # note" is not one.
                const char *end = v;
                while (*end && !IsBlank(*end)) ++end;
                char word[32];
                const size_t wl = static_cast<size_t>(end - v);
                if (wl < sizeof word) {
                    memcpy(word, v, wl);
                    word[wl] = '\0';
                    if (Convert(word, type, value, size)) return 0;
                }
            } else if (Convert(v, type, value, size)) {
                return 0;
            }
        }
        line = next;
    }
    return QS_BADSETTING;
}

int32_t ReadDebugConfValue(const char *key, char type, void *value, int32_t size) {
    return ReadDebugConfFile(kDriverConfFile, key, type, value, size);
}

int32_t ReadDriverDebugLevelFrom(const char *path, const char *directory, int32_t *pLevel, char *dir,
                                 int32_t dirSize) {
    if (pLevel) *pLevel = 0;
    if (dir && dirSize > 0) dir[0] = '\0';
    if (pLevel == nullptr || path == nullptr || directory == nullptr) return 0;
    uint32_t a = 0, b = 0;
    const bool hasA = ReadDebugConfFile(path, "DebugLevel", 'u', &a, 4) == 0;
    const bool hasB = ReadDebugConfFile(path, "QX_DebugLevel", 'u', &b, 4) == 0;
    if (!hasA && !hasB) return 0;
    *pLevel = static_cast<int32_t>(a | b);
    if (dir && dirSize > 0) snprintf(dir, static_cast<size_t>(dirSize), "%s", directory);
    return 1;
}

int32_t ReadDriverDebugLevel(int32_t *pLevel, char *dir, int32_t dirSize) {
    return ReadDriverDebugLevelFrom(kDriverConfFile, kDriverLogDir, pLevel, dir, dirSize);
}
