/*
 * lifecycle.h - the version routines of the library lifecycle (the version
 * text and its comparison are core/QXVersion.h). The
 * process-wide state the lifecycle drives (initialisation count, global
 * lock, orientation entry points, model variant) lives in core/QXGlobal.h.
 */
#pragma once

#include <cstdint>

#include "core/QXGlobal.h"
#include "core/QXVersion.h"

// Prints "Quenderlux version: <version>, OpenMP=0" to the standard output.
void PrintQuenderluxVersion();
// Writes the text that this build does not support the operating system
// (cut to size - 1 characters, zero-terminated) and status
// QS_FUNCTIONUNSPPORTED; returns ERR_NOTSUPPORT.
int32_t NotSupportedOS(char *text, int32_t size, int64_t *pStatus);
