/*
 * background.h - what the rest of the library may call of background
 * processing and the filters.
 */
#pragma once

void bgpInitialize();
void bgpTerminate();
void bgpBeginProcess();
void bgpResetState();
