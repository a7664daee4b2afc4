// Compiled as part of toolkit: no engine is below the toolkit.
#include "cropdeskew/cropdeskew.h"
