/* The public header compiles as strict C99 and a C program links against
 * the shared library through it. */
#include "quenderlux.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char version[16];
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    if (sizeof(NIDATA) != 269) return 1;
    if (InitializeLib("") != 0) return 2;
    if (GetQuenderluxVersion((int32_t)sizeof version, version) != 9 || strcmp(version, "1.2.237.0") != 0) return 3;
    if (TerminateLib() != 0) return 4;
    printf("%s\n", version);
    return 0;
}
