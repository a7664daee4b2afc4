/* A program built against an installed copy of the library, through
 * pkg-config or find_package(Quenderlux). It checks the version text, a
 * lifecycle round and that the library finds its own directory: with an
 * empty debug path the log goes beside the library file. */
#include <quenderlux.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    char version[16];
    char log[4096];
    if (argc < 2) return 10;
    if (sizeof(NIDATA) != 269) return 1;
    if (InitializeLib("") != 0) return 2;
    if (GetQuenderluxVersion((int32_t)sizeof version, version) != 9 || strcmp(version, "1.2.237.0") != 0) return 3;
    if (FreeMemory(NULL) != 0) return 4;
    if (TerminateLib() != 0) return 5;
    SetDebugMode(3, "");
    SetDebugMode(0, "");
    snprintf(log, sizeof log, "%s/DebugLog.Log", argv[1]);
    if (access(log, F_OK) != 0) return 6;
    printf("quenderlux %s\n", version);
    return 0;
}
