/*
 * Public.h - what the rest of the library may call of the core services:
 * the debug log and its settings, tracked memory, checked size arithmetic,
 * debug image dumps and the TIFF writer, the configuration reader, the
 * device-tuning record and the numeric helpers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/quenderlux_types.h"

/* ---- Debug log ----------------------------------------------------------- */

extern int32_t nDebugLevel;      // debug level word; 0 switches all diagnostics off
extern char DebugPath[512];      // directory of log and dump files; empty = cwd

constexpr int32_t QXLOG_L1 = static_cast<int32_t>(0x80000001u);
constexpr int32_t QXLOG_L2 = static_cast<int32_t>(0x80000002u);
constexpr int32_t QXLOG_L3 = static_cast<int32_t>(0x80000003u);
constexpr int32_t QXLOG_L4 = static_cast<int32_t>(0x80000004u);
constexpr int32_t QXLOG_L5 = static_cast<int32_t>(0x80000005u);
constexpr int32_t QXLOG_L6 = static_cast<int32_t>(0x80000006u);
constexpr int32_t QXLOG_L7 = static_cast<int32_t>(0x80000007u);
constexpr int32_t QXLOG_L8 = static_cast<int32_t>(0x80000008u);
constexpr int32_t QXLOG_L9 = static_cast<int32_t>(0x80000009u);
constexpr int32_t QXLOG_TIME = static_cast<int32_t>(0x80000000u);

constexpr int32_t QXDBG_UPLOAD = 1 << 28;   // angle exports upload their analysis
constexpr int32_t QXDBG_MEMORY = 1 << 29;   // allocation tracking
constexpr int32_t QXDBG_IMAGE = 1 << 30;    // debug image dumps

void WriteDebugLog(int32_t level, const char *logName, const char *prefix, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// The level the log writer and the image dumps of the calling thread obey:
// nDebugLevel, or the level of a QXThreadDebugLevel in scope on this thread.
int32_t qxThreadDebugLevel();
// While it lives, the calling thread's log lines and image dumps obey
// `level` instead of nDebugLevel; other threads and the process-wide word
// are untouched. Scopes nest.
class QXThreadDebugLevel {
public:
    explicit QXThreadDebugLevel(int32_t level);
    ~QXThreadDebugLevel();
    QXThreadDebugLevel(const QXThreadDebugLevel &) = delete;
    QXThreadDebugLevel &operator=(const QXThreadDebugLevel &) = delete;

private:
    int32_t saved_;
    bool had_;
};
void SetDebugLevelAndPath(int32_t level, const char *path);
void SetDebugPath(const char *path);
void GetHomeDirectory(char *out);
void GetTickCountMs(uint64_t *out);

// Every log line of a module starts with "[source:line] function ". Each file
// defines `static constexpr const char kLogSource[]` with its own source name.
#define QXLOG(level, fmt, ...) \
    WriteDebugLog((level), "", "", "[%s:%d] %s " fmt, kLogSource, __LINE__, __func__, ##__VA_ARGS__)
#define QXLOG_NAMED(level, func, fmt, ...) \
    WriteDebugLog((level), "", "", "[%s:%d] %s " fmt, kLogSource, __LINE__, (func), ##__VA_ARGS__)

/* ---- Processor features -------------------------------------------------- */

// Vector instruction sets the kernels use (SSE2 is part of every x86-64
// processor; the others are asked of the processor).
enum class QXCpu : uint8_t { SSE2, SSSE3, AVX2 };
// True when the processor runs `feature` and vector kernels are in use;
// probed once. Kernels ask it at each call, so that qxCpuUseVectors(false)
// sends every caller to the scalar references (tests compare the two).
bool qxCpuHas(QXCpu feature);
void qxCpuUseVectors(bool on);

/* ---- Checked sizes ------------------------------------------------------- */

// Product of sizes, or nothing when it does not fit in size_t.
std::optional<size_t> qxMulSize(size_t a, size_t b);
std::optional<size_t> qxMulSize(size_t a, size_t b, size_t c);
std::optional<size_t> qxAddSize(size_t a, size_t b);
// Largest block the allocators hand out: 1 GiB, which holds a 24-bit A3 page
// at 1200 dpi. A larger request is refused as memory running out
// (ERR_LOWMEMORY) instead of being taken; the public header states the cap.
constexpr size_t QX_MAX_BLOCK = size_t{1} << 30;

/* ---- Memory -------------------------------------------------------------- */

constexpr uint32_t QXMEM_ZERO = 0x40;   // zero-fill flag of the allocators
// The block is written whole right after it is taken (an output image): the
// allocators map the pages of a fresh large block in one request instead of
// one fault per page on its first writes. Only pages inside the block are
// mapped, and only memory the taker writes anyway.
constexpr uint32_t QXMEM_WHOLE = 0x80;
// The same mapping for the first `size` bytes of a taken block, when only
// that part is written whole (see Public.cpp).
void MapWholeBlock(void *block, size_t size);

void *AllocateMemoryInternal(void *block, size_t size, uint32_t flags);
void *AllocateMemory(void *block, size_t size, uint32_t flags);
int FreeMemoryInternal(void *block);
// Frees the large working blocks FreeMemoryInternal keeps for reuse (the
// last termination and the unload call it).
void ReleaseKeptBlocks();

// The exports core defines itself, declared here for the library's callers
// (FreeMemory releases caller blocks everywhere); quenderlux.h declares them
// for programs.
extern "C" {
QX_API int32_t FreeMemory(void *pBlock);
QX_API int32_t SetQuenderluxINIPath(const char *szPath);
QX_API void SetAndroidAssetManager(void *pAssetManager);
QX_API int32_t IdentifyProductSetting(const char *szID, const char *szDataFile, int64_t *pStatus);
QX_API void Zentu_UploadData_Interface(const unsigned char *pBody, int32_t BodyLen, const char *szLog,
                                       const char *szFile, const char *szIP, int32_t port);
}

void MemoryUsage_Add(void *oldBlock, void *newBlock, size_t size, int isInternal);
void MemoryUsage_Remove(void *block);
void MemoryUsage_Init();
void MemoryUsage_Clear();
void MemoryUsage_CurrentList();
int32_t MemoryUsage_GetCurrentInternal();
int32_t MemoryUsage_GetCurrentTotal();
int32_t MemoryUsage_GetMaxInternal();
int32_t MemoryUsage_GetMaxTotal();

using QXAllocFn = void *(*)(size_t);
using QXFreeFn = void (*)(void *);
using QXReallocFn = void *(*)(void *, size_t);
using QXUsableSizeFn = size_t (*)(void *);
int SetAllocFunctions(QXAllocFn allocate, QXFreeFn release, QXReallocFn reallocate, QXUsableSizeFn usableSize);

int32_t MemoryAllocationTest(const void *buffer, int32_t count, int64_t size, int64_t *pStatus);

// Working blocks are held by QXBlock (core/QXBlock.h).

/* ---- Debug image dumps and TIFF writer ------------------------------------ */

void DebugSaveImage(int32_t level, const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                    int32_t mode, int32_t xRes, int32_t yRes, const char *fileName);
void DebugSaveImageRows(int32_t level, const uint8_t *const *rows, int64_t width, int64_t height,
                        int64_t bytesPerLine, int32_t mode, int32_t xRes, int32_t yRes, const char *fileName);
void DebugSaveTiff(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine, int32_t mode,
                   int32_t xRes, int32_t yRes, const char *fileName);
void DebugSaveRaw(int32_t level, const void *buffer, uint32_t size, const char *fileName);
int32_t SaveTiffFile(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                     int32_t bitsPerPixel, int32_t samplesPerPixel, int32_t xRes, int32_t yRes, const char *path);
int32_t SaveTiffByMode(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine, int32_t mode,
                       int32_t resolution, const char *path);
int32_t SaveTiffBuffer(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                       int32_t bitsPerPixel, int32_t samplesPerPixel, int32_t xRes, int32_t yRes, const char *path);
int32_t SaveTiffBufferByMode(const void *buffer, int64_t width, int64_t height, int64_t bytesPerLine,
                             int32_t mode, int32_t resolution, const char *path);
int IsBigEndianHost();
// Replaces "XXXX" in a dump name by the page counter (page % 10000, 4 digits).
void qxDumpName(char *out, size_t outSize, const char *pattern, unsigned curPages);

/* ---- Configuration reader ------------------------------------------------- */

int32_t ReadIniFile(const char *fileName, const char *section, const char *key, void *value, int32_t *pSize,
                    char type);
int32_t ReadScannerSettings(const char *fileName, const char *VIDPID, const char *key, void *value,
                            int32_t *pSize, char type);
void ReleaseIniCache();
int32_t GetLibraryDirectory(int32_t size, char *out);
int32_t ReadDeviceSetting(void *context, const char *key, void *out, void *reserved, int32_t size);

/* ---- Device-tuning settings ---------------------------------------------- */

int32_t GetProductSetting(const char *dataFile, const char *id, int32_t selector, void *out);
void ResetProductSettings();

/* ---- Numeric helpers ---------------------------------------------------- */

int AllocBytes(int64_t n, uint8_t **out);
int AllocVectorU8(int64_t n, uint8_t **out);
int AllocVector16(int64_t n, int16_t **out);
int AllocVector32(int64_t n, int32_t **out);
int AllocVector64(int64_t n, int64_t **out);
int AllocLongVector(int64_t n, int64_t **out);
int AllocVector64B(int64_t n, int64_t **out);
int AllocMatrixU8(int64_t rows, int64_t cols, uint8_t ***out);
int AllocMatrix32(int64_t rows, int64_t cols, int32_t ***out);
int AllocMatrix64(int64_t rows, int64_t cols, int64_t ***out);
int AllocMatrix64B(int64_t rows, int64_t cols, int64_t ***out);
int AllocMatrix64U(int64_t rows, uint32_t cols, int64_t ***out);
int MakeSubMatrixU8(uint8_t *image, int64_t rows, int64_t cols, uint8_t ***out, int64_t viewRows,
                    int64_t viewCols, int64_t unused, int64_t rowOffset, int64_t colOffset);
int MakeSubMatrix32(int32_t *image, int64_t rows, int64_t cols, int32_t ***out, int64_t viewRows,
                    int64_t viewCols, int64_t unused, int64_t rowOffset, int64_t colOffset);
int MakeSubMatrix64(int64_t *image, int64_t rows, int64_t cols, int64_t ***out, int64_t viewRows,
                    int64_t viewCols, int64_t unused, int64_t rowOffset, int64_t colOffset);
int FreeMatrixU8(uint8_t ***m);
int FreeMatrix64(int64_t ***m);
int FreeVectorU8(uint8_t **v);
int FreeVector32(int32_t **v);
int FreeLongVector(int64_t **v);
int FreeVector64(int64_t **v);
double CosDeg(double deg);
double SinDeg(double deg);
double TanDeg(double deg);
int CompareU8Asc(const void *a, const void *b);
int CompareU8Desc(const void *a, const void *b);
int CompareIntAsc(const void *a, const void *b);
int CompareIntDesc(const void *a, const void *b);
int CompareDoubleAsc(const void *a, const void *b);
int CompareDoubleDesc(const void *a, const void *b);
int64_t Max3(int64_t a, int64_t b, int64_t c);
int64_t Min3(int64_t a, int64_t b, int64_t c);

struct QXPointNode {
    int32_t x;
    int32_t y;
    QXPointNode *next;
};
struct QXPoint {
    int32_t x;
    int32_t y;
};
int32_t ListMeanInt(const QXPointNode *list, int32_t out[2]);
int32_t ListCentroid(const QXPointNode *list, double out[2]);
int32_t ArrayCentroid(const QXPoint *points, int32_t count, double out[2]);

/* ---- Driver debug switch file ------------------------------------------- */

// Looks up `key` in "/tmp/DrvLog/Debug.conf" (ReadDebugConfFile: in `path`):
// lines of a key and a value separated by blanks or tabs, keys without regard
// to case, the first match wins. type 'd' signed decimal (4 bytes), 'u'
// unsigned 32-bit ("0x" and 1..8 hex digits, or decimal up to 4294967295;
// 4 bytes), 's' text to the end of the line (at most size - 1 characters,
// zero-terminated). 0 found; QS_BADSETTING no such key or no readable value;
// ERR_NODATA no file, or one that another user could have planted (owner
// not the caller or root, a link, writable by others, or in a directory
// others may write to that is not sticky); ERR_BADVALUE bad arguments.
int32_t ReadDebugConfValue(const char *key, char type, void *value, int32_t size);
int32_t ReadDebugConfFile(const char *path, const char *key, char type, void *value, int32_t size);
// ORs the values of "DebugLevel" and "QX_DebugLevel" into *pLevel and, when
// either is present, names "/tmp/DrvLog" in dir; 1 then, else 0 (*pLevel 0,
// dir empty). The From form reads `path` and names `directory`.
int32_t ReadDriverDebugLevel(int32_t *pLevel, char *dir, int32_t dirSize);
int32_t ReadDriverDebugLevelFrom(const char *path, const char *directory, int32_t *pLevel, char *dir,
                                 int32_t dirSize);

/* ---- TIFF reader ----------------------------------------------------------- */

// Reads an uncompressed baseline TIFF file (1-bit or 8-bit gray, 24-bit RGB,
// chunky, any number of strips, either byte order) into one packed buffer
// (rows of (width x bits + 7) / 8 bytes, 0 black) from AllocateMemory that
// the caller releases with FreeMemory. White-is-zero files are inverted.
// 0; ERR_NOFILE when the file cannot be opened; ERR_NOTSUPPORT for a
// compressed file ("Not support compression format." in the log) or another
// layout; ERR_BADVALUE for bad arguments or a damaged file; ERR_LOWMEMORY.
// Every output is cleared first; pXRes and pYRes may be null.
int32_t ReadTiffFile(const char *path, uint8_t **ppBuffer, int32_t *pWidth, int32_t *pHeight,
                     int32_t *pBytesPerLine, int32_t *pBitsPerPixel, int32_t *pXRes, int32_t *pYRes);

/* ---- Further numeric and byte helpers ----------------------------------- */

// Least-squares line a x + b y + c = 0 through a point list, coefficients
// scaled by 2^16: mode 2 y on x (b = -65536), mode 3 x on y (a = -65536),
// mode 1 the one of both with the smaller sum of squared residuals. Returns
// the mode used (2 or 3), or -1 (coef all 0) for a mode outside 1..3, fewer
// than two points, a degenerate fit or coefficients that do not fit 32 bits.
int32_t FitLineLeastSquares(const QXPointNode *list, int32_t mode, int32_t coef[3]);
// Reverses the order of `length` bytes in place.
void ReverseBytes(uint8_t *data, uint16_t length);
