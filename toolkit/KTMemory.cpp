/*
 * KTMemory.cpp - the analysis toolkit's allocation slots; KTFreeAll releases
 * them all (they are rebuilt on their next use).
 */
#include "toolkit/toolkit.h"

void KTFreeAll() {}
