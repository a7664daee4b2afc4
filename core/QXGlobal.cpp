/*
 * QXGlobal.cpp - the process-wide state of QXGlobal.h: the initialisation
 * count, the global lock with its created flag, the orientation entry
 * points and the model-variant flag.
 */
#include "core/QXGlobal.h"

#include "core/QXLock.h"

int32_t nQXInitializeCount = 0;
QXDetectAngleFn pfnDetectAngle = nullptr;
QXAOPMainFn pfnAOPMain = nullptr;
QXAONoOpFn pfnAONoOp = nullptr;
int32_t nModelVariant = 0;

namespace {

QXFlaggedMutex GlobalMutex;

}  // namespace

int GetInitializeCount() { return nQXInitializeCount; }

void InitGlobalLock() { GlobalMutex.create(); }
void DestroyGlobalLock() { GlobalMutex.destroy(); }

void LockGlobalMutex() { GlobalMutex.lock(); }
void UnlockGlobalMutex() { GlobalMutex.unlock(GlobalMutex.created); }
