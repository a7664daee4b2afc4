/*
 * Lifecycle.cpp - loading, counted initialisation and termination, unload,
 * the debug-mode export and the version text.
 *
 * Load creates the module locks and resets the JPEG and form-paper states.
 * The first InitializeLibEx2 reads the debug settings, installs the
 * orientation engine, loads the calibration, resets the tuning record, loads
 * the run-time JPEG library when allowed and resets every module; the last
 * TerminateLib releases it all again.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "api/ModelProfiles.h"
#include "api/lifecycle.h"
#include "api/quenderlux.h"
#include "background/background.h"
#include "carriersheet/carriersheet.h"
#include "colordrop/colordrop.h"
#include "core/Public.h"
#include "core/QXGlobal.h"
#include "core/QXLock.h"
#include "corrections/corrections.h"
#include "cropdeskew/cropdeskew.h"
#include "jpeg/jpeg.h"
#include "multicrop/multicrop.h"
#include "orientation/orientation.h"
#include "pipeline/pipeline.h"
#include "recognition/recognition.h"
#include "toolkit/toolkit.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

QXFlaggedMutex ApiMutex;   // guards nQXInitializeCount
bool DebugSet = false;

void CreateApiMutex() { ApiMutex.create(); }
void DestroyApiMutex() { ApiMutex.destroy(); }

// Levels whose low four bits are 1 or 2 become 3; 5 and more also get bit 29.
int32_t NormaliseLevel(uint32_t level) {
    const uint32_t n = level & 0xFu;
    if (n == 1 || n == 2) return static_cast<int32_t>((level & ~0xFu) + 3);
    if (n >= 5) return static_cast<int32_t>(level | static_cast<uint32_t>(QXDBG_MEMORY));
    return static_cast<int32_t>(level);
}

void ResetAllModules() {
    bgpResetState();
    cdcResetCDC();
    m2sResetM2S();
    cdcEndPage(0);
    cdcEndPage(1);
    cdcEndRun();
    jpgEncoderResetHook();
    jpgDecoderResetHook();
    pcrResetHook();
    jpgQXReset(nullptr, 1);
    jpgReset(nullptr, 1);
    jpgCropResetHook();
    cfpReset(0, nullptr);
    cfpReset(1, nullptr);
    cfpRunEnd();
}

void ReleaseModules() {
    {
        const std::lock_guard<std::mutex> hold(MCDResultSetLock);
        mcdReleaseResultSet(&MCDResultSet);   // flatbed documents never fetched
    }
    jpgLibJPEGFreeLibrary();
    BarcodeUnloadEngine();
    MRTDReaderTerminal();
    bgpTerminate();
    cfpDestroyLock();
    cdcDestroyRunLock();
    apiResetModelProfiles();
    jpgDestroyLock();
    pcrTerminateHook();
    ReleaseIniCache();
}

void CreateModuleLocks() {
    MemoryUsage_Init();
    bgpInitialize();
    cfpInitLock();
    cdcInitRunLock();
    jpgInitLock();
    pcrInitHook();
}

void MemoryReport(const char *func) {
    if (nDebugLevel & QXDBG_MEMORY) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Current memory usage: Internal=%u, Total=%u\n",
                    static_cast<unsigned>(MemoryUsage_GetCurrentInternal()),
                    static_cast<unsigned>(MemoryUsage_GetCurrentTotal()));
        QXLOG_NAMED(QXLOG_L1, func, "Out: Maximum memory usage: Internal=%u, Total=%u\n",
                    static_cast<unsigned>(MemoryUsage_GetMaxInternal()),
                    static_cast<unsigned>(MemoryUsage_GetMaxTotal()));
    }
    MemoryUsage_CurrentList();
    MemoryUsage_Clear();
    ReleaseKeptBlocks();
}

const char *VersionText() {
    static char text[32];
    GetVersionString(sizeof text, text);
    return text;
}

void LoadRuntimeJpeg() {
    int32_t value = 0, size = 4;
    ReadScannerSettings("Quenderlux.ini", "", "QXDisableIntelJPGLib", &value, &size, 'i');
    int32_t disable = 0;
    size = 4;
    const bool hasDisable = ReadScannerSettings("Quenderlux.ini", "", "QXDisableLibJpeg", &disable, &size, 'i') == 0;
    int32_t defaultName = 0;
    size = 4;
    const bool hasDefault =
        ReadScannerSettings("Quenderlux.ini", "", "QXLoadLibJpegWithDefaultName", &defaultName, &size, 'i') == 0;
    if (hasDisable && disable != 0) {
        QXLOG_NAMED(QXLOG_L1, "InitializeLibEx2", "User sets to disable LibJpeg. Disable libjpeg...\n");
        jpgDoRunLibJPEG(1);
        return;
    }
    if (jpgLibJPEGIsLoaded()) return;
    QXLOG_NAMED(QXLOG_L1, "InitializeLibEx2", "Load libjpeg.\n");
    char dir[320] = "";
    GetLibraryDirectory(sizeof dir, dir);
    char path[400];
    int64_t status = 0;
    if (dir[0]) {
        snprintf(path, sizeof path, "%s%s", dir, "libjpeg-turbo.so");
        jpgLibJPEGLoadLibrary(path, &status);
    }
    if (!jpgLibJPEGIsLoaded() && hasDefault && defaultName != 0) {
        // The default name is tried beside the library and then through the
        // system loader by its plain name; never from the current directory.
        char name[32];
        if (jpgLibJPEGDefaultName(name, sizeof name)) {
            if (dir[0]) {
                snprintf(path, sizeof path, "%s%s", dir, name);
                jpgLibJPEGLoadLibrary(path, &status);
            }
            if (!jpgLibJPEGIsLoaded()) jpgLibJPEGLoadLibrary(name, &status);
        }
    }
    if (!jpgLibJPEGIsLoaded()) {
        QXLOG_NAMED(QXLOG_L1, "InitializeLibEx2", "Warning! Load libjpeg failed! Disable libjpeg...\n");
        jpgDoRunLibJPEG(1);
    }
}

// The barcode recogniser plug-in, when it lies beside the library.
void LoadBarcodePlugin() {
    char dir[320] = "";
    GetLibraryDirectory(sizeof dir, dir);
    if (dir[0] == '\0') return;
    char path[400];
    snprintf(path, sizeof path, "%s%s", dir, "libqxbarcode-zxing.so");
    BarcodeLoadEngine(path);
}

void ReadDebugKeys() {
    uint64_t level = 0;
    int32_t size = 8;
    const bool hasLevel = ReadIniFile("Quenderlux.ini", "Quenderlux", "DEBUGLEVEL", &level, &size, 'x') == 0;
    if (hasLevel) {
        nDebugLevel = NormaliseLevel(static_cast<uint32_t>(level));
        if (nDebugLevel != 0) {
            int32_t v = 0;
            size = 4;
            if (ReadIniFile("Quenderlux.ini", "Quenderlux", "DEBUGIMAGE", &v, &size, 'i') == 0 && v == 1)
                nDebugLevel |= QXDBG_IMAGE;
            v = 0;
            size = 4;
            if (ReadIniFile("Quenderlux.ini", "Quenderlux", "DEBUGANALYSIS", &v, &size, 'i') == 0 && v == 1)
                nDebugLevel |= QXDBG_MEMORY;
        }
    }
    char path[264] = "";
    size = 260;
    if (ReadIniFile("Quenderlux.ini", "Quenderlux", "DEBUGPATH", path, &size, 's') == 0) {
        const size_t n = strlen(path);
        if (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\' && n + 1 < sizeof path) {
            path[n] = '/';
            path[n + 1] = '\0';
        }
        snprintf(DebugPath, sizeof DebugPath, "%s", path);
    }
    if (nDebugLevel != 0) {
        SetDebugLevelAndPath(nDebugLevel, DebugPath);
        char dir[320] = "";
        GetLibraryDirectory(sizeof dir, dir);
        WriteDebugLog(1, "", "", "***** Location of Quenderlux : %s\n", dir);
    }
    WriteDebugLog(1, "", "", "***** Quenderlux version: %s, OpenMP=%d\n", VersionText(), 0);
    if (hasLevel)
        QXLOG_NAMED(QXLOG_L1, "InitializeLibEx2",
                    "Read Debug settings from INI file. HasReadFromINI=%d, nDebugLevel=0x%08X, DebugPath=%s\n", 1,
                    static_cast<unsigned>(nDebugLevel), DebugPath);
}

}  // namespace

extern "C" {

QX_API int32_t InitializeLibEx2(const char *text, void *pointer, int32_t number1, int32_t number2, uint32_t *pOut) {
    (void)text;
    (void)pointer;
    (void)number1;
    (void)number2;
    if (pOut) *pOut = 0;
    QXLOG(QXLOG_L1, "In\n");
    CreateApiMutex();
    const bool locked = ApiMutex.lock();
    if (nQXInitializeCount < 0) {
        QXLOG(QXLOG_L1, "Warning!!Calling in the wrong order, nQXInitializeCount=%d\n", nQXInitializeCount);
        nQXInitializeCount = 1;
    } else {
        ++nQXInitializeCount;
    }
    const int32_t count = nQXInitializeCount;
    ApiMutex.unlock(locked);

    if (count == 1) {
        CreateModuleLocks();
        if (!DebugSet) {
            SetDebugLevelAndPath(0, "/tmp/");
            DebugSet = true;
            QXLOG(QXLOG_L1, "In...Set debug info.\n");
            GetHomeDirectory(DebugPath);
        }
        ReadDebugKeys();
        pfnDetectAngle = DetectAngle;
        pfnAONoOp = AONoOp;
        pfnAOPMain = AOP_Main;
        QXLOG(QXLOG_L1, "Set to use Morvane AO.\n");
        IM_Initialize();
        int64_t status = 0;
        IdentifyProductSetting(nullptr, nullptr, &status);
        WriteDebugLog(1, "", "",
                      "[%s:%d] %s Reset the algorithms (BGP, CDC, M2S, JPG, PCR, CFP) state. nQXInitializeCount = %d\n",
                      kLogSource, __LINE__, __func__, count);
        LoadRuntimeJpeg();
        LoadBarcodePlugin();
        MRTDReaderInitialize();
        ResetAllModules();
    }
    QXLOG(QXLOG_L1, "Out: Success, QXInitializeCount = %d, DebugLevel = 0x%X\n", count,
          static_cast<unsigned>(nDebugLevel));
    return 0;
}

QX_API int32_t InitializeLibEx(const char *text, uint32_t *pOut) { return InitializeLibEx2(text, nullptr, 0, 0, pOut); }

QX_API int32_t InitializeLib(const char *text) { return InitializeLibEx2(text, nullptr, 0, 0, nullptr); }

QX_API int32_t TerminateLib(void) {
    QXLOG(QXLOG_L1, "In: TerminateLib\n");
    const bool locked = ApiMutex.lock();
    if (nQXInitializeCount <= 0)
        QXLOG(QXLOG_L1, "Warning!!Calling in the wrong order, nQXInitializeCount=%d\n", nQXInitializeCount);
    else
        --nQXInitializeCount;
    const int32_t count = nQXInitializeCount;
    ApiMutex.unlock(locked);

    AOTemplateCache(1);
    KTFreeAll();
    IM_Terminate();
    if (count >= 1) {
        QXLOG(QXLOG_L1, "Out: TerminateLib, nQXInitializeCount = %d\n", count);
        return 0;
    }
    msFreeOutputList();
    QXLOG(QXLOG_L1, "Reset the algorithms (BGP, CDC, M2S, JPG, PCR, CFP) state. nQXInitializeCount = %d\n", count);
    QXLOG(QXLOG_L1, "Quenderlux version: %s, OpenMP=%d\n", VersionText(), 0);
    nModelVariant = 0;
    ResetAllModules();
    ReleaseModules();
    MemoryReport(__func__);
    DestroyApiMutex();
    QXLOG(QXLOG_L1, "Out: TerminateLib, nQXInitializeCount = %d\n", count);
    WriteDebugLog(1, "", "", "\n\n\n");
    return 0;
}

QX_API int32_t SetDebugMode(uint32_t level, const char *path) {
    QXLOG(QXLOG_L1, "In\n");
    const bool wasOff = nDebugLevel == 0;
    nDebugLevel = NormaliseLevel(static_cast<uint32_t>(level));
    if (path != nullptr && path != DebugPath) snprintf(DebugPath, sizeof DebugPath, "%s", path);
    size_t n = strlen(DebugPath);
    if (n > 0 && DebugPath[n - 1] != '/' && n + 1 < sizeof DebugPath) {
        DebugPath[n] = '/';
        DebugPath[n + 1] = '\0';
    }
    char dir[320] = "";
    if (DebugPath[0] == '\0') {
        GetLibraryDirectory(sizeof dir, dir);
        snprintf(DebugPath, sizeof DebugPath, "%s", dir);
    } else {
        SetDebugPath(nullptr);
    }
    DebugSet = true;
    if (wasOff) {
        GetLibraryDirectory(sizeof dir, dir);
        WriteDebugLog(1, "", "", "***** Current Path : %s\n", dir);
        WriteDebugLog(1, "", "", "***** Quenderlux version: %s, OpenMP=%d\n", VersionText(), 0);
    }
    QXLOG(QXLOG_L1, "Out\n");
    return 0;
}

// The text is always terminated inside the caller's buffer: at most size - 1
// characters are written, followed by a zero.
QX_API int32_t GetQuenderluxVersion(int32_t size, char *buffer) {
    if (buffer == nullptr || size < 1) return ERR_BADVALUE;
    memset(buffer, 0, static_cast<size_t>(size));
    return size > 1 ? GetVersionString(size - 1, buffer) : 0;
}

}  // extern "C"

// Load and unload of the shared library (and of any program that links the
// library statically).
__attribute__((constructor)) static void LibQuenderluxInitialize() {
    CreateApiMutex();
    CreateModuleLocks();
    jpgQXReset(nullptr, 1);
    jpgReset(nullptr, 1);
    cfpReset(0, nullptr);
    cfpReset(1, nullptr);
    InitGlobalLock();
}

__attribute__((destructor)) static void LibQuenderluxTerminate() {
    DestroyGlobalLock();
    nModelVariant = 0;
    if (nQXInitializeCount > 0)
        QXLOG(QXLOG_L1, "Warning!!Calling in the wrong order, nQXInitializeCount=%d\n", nQXInitializeCount);
    QXLOG(QXLOG_L1, "Reset the algorithms (BGP, CDC, M2S, JPG, PCR, CFP) state. nQXInitializeCount = %d\n",
          nQXInitializeCount);
    nQXInitializeCount = 0;
    ResetAllModules();
    ReleaseModules();
    MemoryReport(__func__);
    DestroyApiMutex();
}
