/*
 * lifecycle.h - the version routines of the library lifecycle. The
 * process-wide state the lifecycle drives (initialisation count, global
 * lock, orientation entry points, model variant) lives in core/QXGlobal.h.
 */
#pragma once

#include <cstdint>

#include "core/QXGlobal.h"

int32_t GetVersionString(int32_t size, char *buffer);
int32_t CompareVersion(int32_t a, int32_t b, int32_t c, int32_t d);

// Prints "Quenderlux version: <version>, OpenMP=0" to the standard output.
void PrintQuenderluxVersion();
// Writes the text that this build does not support the operating system
// (cut to size - 1 characters, zero-terminated) and status
// QS_FUNCTIONUNSPPORTED; returns ERR_NOTSUPPORT.
int32_t NotSupportedOS(char *text, int32_t size, int64_t *pStatus);
