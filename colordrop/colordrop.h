/*
 * colordrop.h - what the rest of the library may call of colour dropout and
 * tone: the MultiStream output list.
 */
#pragma once

// Releases the nodes of the MultiStream output list and clears its head.
void msFreeOutputList();
