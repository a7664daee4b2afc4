/*
 * JPGJpeg.cpp - JPEG locks, codec-id and crop-id resets, and the entry and
 * end hooks of the JPEG exports.
 */
#include <pthread.h>

#include "core/Public.h"
#include "jpeg/jpeg.h"

void InitGlobalLock();
void DestroyGlobalLock();

namespace {
pthread_mutex_t JpegMutex;
bool JpegMutexCreated = false;
}  // namespace

void jpgInitLock() {
    if (!JpegMutexCreated) {
        pthread_mutex_init(&JpegMutex, nullptr);
        JpegMutexCreated = true;
    }
    InitGlobalLock();
}

void jpgDestroyLock() {
    if (JpegMutexCreated) {
        pthread_mutex_destroy(&JpegMutex);
        JpegMutexCreated = false;
    }
    DestroyGlobalLock();
}

void jpgQXReset(uint8_t *, int32_t) {}
void jpgReset(uint8_t *, int32_t) {}
void jpgEncoderEnterHook() {}
void jpgDecoderEnterHook() {}
void jpgCropEnterHook() {}
void jpgEncoderResetHook() {}
void jpgDecoderResetHook() {}
void jpgCropResetHook() {}
