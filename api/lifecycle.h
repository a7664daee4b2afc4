/*
 * lifecycle.h - library lifecycle services for the other modules: the
 * initialisation count, the version comparison, the orientation entry
 * points, the model-variant flag and the global lock.
 */
#pragma once

#include <cstdint>

#include "orientation/orientation.h"

int GetInitializeCount();
int32_t GetVersionString(int32_t size, char *buffer);
int32_t CompareVersion(int32_t a, int32_t b, int32_t c, int32_t d);
void InitGlobalLock();
void DestroyGlobalLock();
// Take and release the global lock; both do nothing while it is not created.
void LockGlobalMutex();
void UnlockGlobalMutex();

extern QXDetectAngleFn pfnDetectAngle;   // installed by the first initialisation
extern QXAONoOpFn pfnAONoOp;
extern int32_t nModelVariant;            // selects variant pipelines; false after load

// Prints "Quenderlux version: <version>, OpenMP=0" to the standard output.
void PrintQuenderluxVersion();
// Writes the text that this build does not support the operating system
// (cut to size - 1 characters, zero-terminated) and status
// QS_FUNCTIONUNSPPORTED; returns ERR_NOTSUPPORT.
int32_t NotSupportedOS(char *text, int32_t size, int64_t *pStatus);
