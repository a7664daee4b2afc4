// Compiled as part of cropoutput, which uses cropdeskew: only cropdeskew's
// face headers are offered, not its engine internals.
#include "cropdeskew/CDCEngine.h"
