// Compiled as part of api: the public header (with its types header beside
// it), the frame and the face of a module.
#include "api/frame.h"
#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"

int qxProbeApi(void);
int qxProbeApi(void) { return FreeMemory(nullptr); }
