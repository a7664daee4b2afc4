// Compiled as part of threshold: the export frame belongs to api/.
#include "api/frame.h"
