/*
 * BGPBackgroundProcessing.cpp - lifecycle hooks of background processing.
 * The module keeps no state between pages, so its hooks take no effect.
 */
#include "background/background.h"

void bgpInitialize() {}
void bgpTerminate() {}
void bgpBeginProcess() {}
void bgpResetState() {}
