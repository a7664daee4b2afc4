// Includes the module include check refuses: a relative name that climbs
// out of the folder and a bare name that would be found beside the file.
#include "../api/frame.h"
#include "frame.h"
