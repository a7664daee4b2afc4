// Compiled as part of blankpage, whose list holds g4 but not threshold.
#include "threshold/threshold.h"
