/*
 * QXVersion.cpp - the version text of the library and the routines that
 * read it (see QXVersion.h).
 */
#include "core/QXVersion.h"

#include <cctype>
#include <cstring>

namespace {

// Both routines walk this one text: one copies it without blanks, the other takes its digit runs
// as up to four numbers, here 1, 2, 237 and 0.
constexpr const char kVersion[] = "1, 2, 237, 0";

}  // namespace

int32_t GetVersionString(int32_t size, char *buffer) {
    if (buffer == nullptr || size < 1) return 0;
    memset(buffer, 0, static_cast<size_t>(size));
    int32_t n = 0;
    for (const char *p = kVersion; *p && n < size; ++p) {
        if (*p == ' ') continue;
        buffer[n++] = *p == ',' ? '.' : *p;
    }
    return n;
}

int32_t CompareVersion(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t parts[4] = {};
    int count = 0;
    for (const char *p = kVersion; *p && count < 4;) {
        if (isdigit(static_cast<unsigned char>(*p))) {
            int32_t v = 0;
            while (isdigit(static_cast<unsigned char>(*p))) v = v * 10 + (*p++ - '0');
            parts[count++] = v;
        } else {
            ++p;
        }
    }
    if (count == 0) return -1;
    const int32_t given[4] = {a, b, c, d};
    for (int i = 0; i < count; ++i) {
        if (given[i] < parts[i]) return 1;
        if (given[i] > parts[i]) return 0;
    }
    return 1;
}
