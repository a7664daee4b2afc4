/*
 * jpeg.h - what the rest of the library may call of the JPEG codec: its
 * locks, codec-id resets, and the switch and loader of the run-time JPEG
 * library.
 */
#pragma once

#include <cstdint>

void jpgInitLock();
void jpgDestroyLock();
void jpgQXReset(uint8_t *pbyId, int32_t all);
void jpgReset(uint8_t *pbyId, int32_t all);
void jpgEncoderEnterHook();
void jpgDecoderEnterHook();
void jpgCropEnterHook();
void jpgEncoderResetHook();
void jpgDecoderResetHook();
void jpgCropResetHook();
int32_t jpgDoRunLibJPEG(int32_t switchOff);
int32_t jpgLibJPEGIsLoaded();
int32_t jpgLibJPEGDefaultName(char *buffer, int32_t size);
int32_t jpgLibJPEGLoadLibrary(const char *path, int64_t *pStatus);
void jpgLibJPEGFreeLibrary();
