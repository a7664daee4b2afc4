/*
 * toolkit.h - what the rest of the library may call of the analysis toolkit.
 */
#pragma once

// Releases every allocation slot and scope of the toolkit.
void KTFreeAll();
