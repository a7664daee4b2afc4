// Compiled as part of core: the export declarations are above core.
#include "api/quenderlux.h"
