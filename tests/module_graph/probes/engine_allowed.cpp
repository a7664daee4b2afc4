// Compiled as part of cropoutput: what its list allows, including the
// headers a used face header brings along.
#include "background/background.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "cropdeskew/CDCRecords.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "toolkit/primitives.h"

int qxProbeAllowed(const NIDATA *pNi);
int qxProbeAllowed(const NIDATA *pNi) { return pNi->InImage.Pixel > 0 ? 1 : 0; }
