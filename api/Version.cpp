/*
 * Version.cpp - the two version routines beside the lifecycle: printing the
 * version to the standard output, and the answer of a build for an
 * operating system the library does not support.
 */
#include <cstdio>
#include <cstring>

#include "api/lifecycle.h"
#include "api/quenderlux.h"

namespace {
constexpr const char kNotSupported[] = "This code does not support this operating system.";
}

void PrintQuenderluxVersion() {
    char text[32];
    GetVersionString(sizeof text - 1, text);
    text[sizeof text - 1] = '\0';
    printf("Quenderlux version: %s, OpenMP=%d\n", text, 0);
    fflush(stdout);
}

int32_t NotSupportedOS(char *text, int32_t size, int64_t *pStatus) {
    if (pStatus) *pStatus = QS_FUNCTIONUNSPPORTED;
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s", kNotSupported);
    return ERR_NOTSUPPORT;
}
