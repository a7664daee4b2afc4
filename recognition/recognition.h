/*
 * recognition.h - what the rest of the library may call of document
 * recognition: the patch-code hooks.
 */
#pragma once

void pcrInitHook();
void pcrTerminateHook();
void pcrResetHook();
