/*
 * JPGJpegLib.cpp - the run-time JPEG library: the process-wide switch that
 * allows it, and its loading and unloading through dlopen.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "core/Public.h"
#include "jpeg/jpeg.h"

static constexpr const char kLogSource[] = "JPGJpegLib";

namespace {
int32_t RunLibJpeg = 1;
void *LibJpegHandle = nullptr;
}  // namespace

int32_t jpgDoRunLibJPEG(int32_t switchOff) {
    if (RunLibJpeg && switchOff) {
        RunLibJpeg = 0;
        QXLOG(QXLOG_L1, "Warning!!LibJPEG throws exception.\n");
        return 0;
    }
    return RunLibJpeg;
}

int32_t jpgLibJPEGIsLoaded() { return LibJpegHandle != nullptr ? 1 : 0; }

int32_t jpgLibJPEGDefaultName(char *buffer, int32_t size) {
    if (buffer == nullptr || size < 13) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    snprintf(buffer, static_cast<size_t>(size), "%s", "libjpeg.so.62");
    return 1;
}

int32_t jpgLibJPEGLoadLibrary(const char *path, int64_t *pStatus) {
    if (pStatus) *pStatus = 0;
    if (LibJpegHandle != nullptr || path == nullptr) return 0;
    LibJpegHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (LibJpegHandle == nullptr) {
        QXLOG(QXLOG_L1, "Warning!!Load libjpeg library failed! %s\n", path);
        return 0;
    }
    QXLOG(QXLOG_L1, "Load libjpeg library success. %s\n", path);
    return 0;
}

void jpgLibJPEGFreeLibrary() {
    if (LibJpegHandle) dlclose(LibJpegHandle);
    LibJpegHandle = nullptr;
}
