/*
 * toolkit.h - what the rest of the library may call of the analysis toolkit:
 * scoped per-thread allocation in three slots, the image, vector, contour
 * and block-list records, shears and angled projections, flood fills, line
 * fits, Fourier filters, bit-depth conversions, 8-bit operators and the
 * toolkit's diagnostics. Form-line removal (slot 1), orientation detection
 * (slot 0) and resolution analysis (slot 2) stand on it.
 *
 * Allocation convention: a function that allocates takes its buffers under
 * its own scope key (KT_OWN_KEY) and leaves through a KTScope guard or
 * KTLeaveScope, so that nothing it took survives it; results that outlive it
 * are taken under the caller's key or as plain blocks (key KT_KEY_PLAIN).
 *
 * The plain-block image and number primitives (pixel layouts, plane masks,
 * resampling and turns, histograms, integer lines, linear systems, exact
 * integers), which allocate with AllocateMemory and answer the library's
 * message codes, are declared apart in toolkit/primitives.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "core/Public.h"

/* ---- Result codes --------------------------------------------------------- */

constexpr int32_t KT_SUCCESS = 0;
constexpr int32_t KT_FITFAILED = -1;
constexpr int32_t KT_LOWMEMORY = -2;
constexpr int32_t KT_NOTREADY = -3;
constexpr int32_t KT_PARAERROR = -4;
constexpr int32_t KT_NOACTION = -5;
constexpr int32_t KT_ZEROREFERENCE = -6;
constexpr int32_t KT_INVALIDDATA = -11;
constexpr int32_t KT_FLATDATA = -12;
constexpr int32_t KT_BUFFERTOOSMALL = -13;
constexpr int32_t KT_FILEERROR = -15;
constexpr int32_t KT_ICONVOPENERROR = -17;
constexpr int32_t KT_ICONVERROR = -18;
constexpr int32_t KT_NODATA = -20;
constexpr int32_t KT_SEEDFILLED = -24;

/* ---- Scoped tracked allocation -------------------------------------------- */

// Allocation slots, one per user module.
constexpr int32_t KT_SLOT_ORIENTATION = 0;
constexpr int32_t KT_SLOT_FORMLINES = 1;
constexpr int32_t KT_SLOT_RESOLUTION = 2;
constexpr int32_t KT_SLOT_COUNT = 3;

// Special scope keys.
constexpr uint64_t KT_KEY_SLOT = 0;     // KTFreeScope: everything of the slot, all threads
constexpr uint64_t KT_KEY_THREAD = 1;   // KTFreeScope: everything of the calling thread; pools live here
constexpr uint64_t KT_KEY_PLAIN = 2;    // KTAlloc: a plain AllocateMemory block, in no list

constexpr uint32_t KT_ZERO = 0x40;      // zero-fill flag

// Size in bytes; negative, too large or an unknown slot gives null. Key 2
// passes the request straight to AllocateMemory.
void *KTAlloc(int32_t slot, void *old, int64_t size, uint32_t flags, uint64_t key);
void *KTAllocPlusHalf(int32_t slot, void *old, int64_t size, uint32_t flags, uint64_t key);
int64_t KTLeaveScope(int32_t slot, int64_t result, uint64_t key);
int32_t KTFreeScope(int32_t slot, uint64_t key);
int32_t KTFree(int32_t slot, void *address);
// Releases every allocation slot and scope of the toolkit.
int32_t KTFreeAll();

// A scope key of the function that expands it: the address of a static
// object that exists once per expansion.
#define KT_OWN_KEY() \
    ([]() noexcept { \
        static const char ktKeyAnchor = 0; \
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&ktKeyAnchor)); \
    }())

// Leaves the scope (slot, key) on every exit of the block that holds it.
class KTScope {
public:
    KTScope(int32_t slot, uint64_t key) : slot_(slot), key_(key) {}
    ~KTScope() { KTFreeScope(slot_, key_); }
    KTScope(const KTScope &) = delete;
    KTScope &operator=(const KTScope &) = delete;
    int32_t slot() const { return slot_; }
    uint64_t key() const { return key_; }
    void *alloc(int64_t size, uint32_t flags = KT_ZERO) const { return KTAlloc(slot_, nullptr, size, flags, key_); }
private:
    int32_t slot_;
    uint64_t key_;
};

/* ---- Records --------------------------------------------------------------- */

// Image record; rows top-down, bytesPerLine apart.
struct KTImage {
    uint8_t *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t xres = 0;
    uint16_t yres = 0;
    uint8_t bpp = 0;
    int32_t bytesPerLine = 0;
};

// Image record an operation writes its result into: allocMode 1 grows data
// with KTAlloc under scopeKey, 2 with AllocateMemory, other values mean a
// caller's buffer used unchanged.
struct KTImageEx : KTImage {
    uint64_t scopeKey = 0;
    int32_t allocMode = 0;
};

// Growable vector record: f64, i32 or complex (re, im) f64 elements.
struct KTVector {
    void *cpBuf = nullptr;
    int32_t capacity = 0;      // bytes at cpBuf
    int32_t iDataNumber = 0;   // elements in use (f64 values for complex vectors)
    uint64_t scopeKey = 0;
    int32_t allocMode = 0;     // 1: KTAlloc under scopeKey; otherwise AllocateMemory
    template <typename T> T *as() const { return static_cast<T *>(cpBuf); }
};

struct KTVectorI32 : KTVector {
    int32_t scale = 1;
    int32_t low = 0;
    int32_t high = 0;
    int32_t normFlags = 0;
};

struct KTVectorF64 : KTVector {
    double scale = 1.0;
    double low = 0.0;
    double high = 0.0;
    int32_t normFlags = 0;
};

struct KTCentroid {
    int32_t valid = 0;
    int32_t scale = 1;
    double x = 0.0;
    double y = 0.0;
    int32_t scaledX = 0;
    int32_t scaledY = 0;
};

// Sheared images: an extended image followed by the vector owning its pixels.
struct KTBufferedImage : KTImageEx {
    KTVector pixels;
};

// What a flood fill writes; also the head of the form-line object record.
struct KTFillBox {
    int32_t iLeft = 0;
    int32_t iRight = 0;
    int32_t iTop = 0;
    int32_t iBottom = 0;
    int32_t iPixelNumber = 0;
    int32_t iWidth = 0;
    int32_t iHeight = 0;
};

// Grows v to exactly `bytes` bytes when its capacity is smaller (zero-filled,
// allocMode 1 through KTAlloc, any other through AllocateMemory); a large
// enough buffer stays as it is. 0 or KT_LOWMEMORY (cpBuf null then).
int32_t KTVectorGrow(int32_t slot, KTVector *v, int64_t bytes);

void AOInitVector(KTVector *v, void *data, int32_t capacity, int32_t count, uint64_t scopeKey, int32_t allocMode);
void AOInitVectorF64(KTVectorF64 *v, void *data, int32_t capacity, int32_t count, const double *scale,
                     const double *low, const double *high, int32_t normFlags, uint64_t scopeKey,
                     int32_t allocMode);

/* ---- Vector records and point geometry ------------------------------------ */

int32_t KTPointsCentroid(const QXPoint *points, int32_t count, KTCentroid *c);
int32_t KTPointsDistances(int32_t slot, const QXPoint *points, int32_t count, KTCentroid *c, KTVectorF64 *out);
// Double points are (x, y) pairs of f64.
int32_t KTRotatePoints(int32_t slot, const QXPoint *points, int32_t count, double angleDeg, double **pOut,
                       uint64_t key);
int32_t KTPointsBoundsF64(const double *points, int32_t count, double *minY, double *maxY, double *minX,
                          double *maxX);

/* ---- Block lists, point lists and formatting ------------------------------ */

struct KTBlockItem {
    uint8_t payload[8];
    KTBlockItem *next;
};

struct KTBlockDesc {
    KTBlockItem *items;
    uint32_t capacity;
    uint32_t used;
    KTBlockDesc *next;
};

struct KTBlockList {
    KTBlockItem firstItems[10];
    KTBlockItem *pFirstItem;
    KTBlockItem *pLastItem;
    KTBlockDesc firstBlock;
    KTBlockDesc *pCurrentBlock;
    uint32_t iItemNumber;
    uint32_t iState;
    uint64_t scopeKey;
    int32_t allocMode;
};

void KTBlockListInit(KTBlockList *list, uint64_t key, int32_t mode);
void KTBlockListReset(KTBlockList *list);
KTBlockItem *KTBlockListAdd(int32_t slot, KTBlockList *list, int32_t sizeMode, int32_t count, int32_t *err);
KTBlockItem *KTBlockListAdd2(int32_t slot, KTBlockList *list, int32_t sizeMode, int32_t count, int32_t *err);
void KTSetAllocScope(KTVector *v, uint64_t key, int32_t mode);
void KTSetAllocScope2(KTBufferedImage *img, uint64_t key, int32_t mode);
char *KTFormatString(char *dst, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

/* ---- Bit-depth conversions -------------------------------------------------- */

int32_t KTBWTo2ValueGray(int32_t slot, KTImage *src, KTImageEx *dst, int32_t bytesPerLine, int32_t keep);
// out: address of the output pointer (uint8_t **) in mode 1, the buffer in modes 2 and 4.
int32_t KTGrayToBW_V2(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint16_t srcBpl,
                      uint16_t dstBpl, uint8_t low, uint8_t high, void *out, int64_t capacity, int32_t mode,
                      uint64_t key);
int32_t KTPackValueToBits(int32_t slot, uint8_t **out, uint32_t *outBpl, const uint8_t *src, int32_t width,
                          int32_t height, uint8_t low, uint8_t high, uint64_t key);

/* ---- Flood fills and pixel search ------------------------------------------- */

int32_t KTFloodFill(int32_t slot, KTImage *image, int32_t x, int32_t y, uint8_t fill, KTFillBox *box,
                    KTVector *listA, KTVector *listB);
int32_t KTFloodFillBits(int32_t slot, KTImage *image, int32_t x, int32_t y, uint8_t mask, uint8_t fill,
                        KTFillBox *box, KTVector *listA, KTVector *listB);
// rect and box: left, right, top, bottom (inclusive).
int32_t KTFindPixelInRect(const KTImage *image, const int32_t rect[4], int32_t box[4], uint8_t value,
                          int32_t mode);

/* ---- Contours and regions --------------------------------------------------- */

struct KTRegion {
    int32_t iLeft;
    int32_t iTop;
    int32_t iRight;
    int32_t iBottom;
    int32_t iKind;          // 1 outer boundary, 0 hole
    int32_t iWidth;
    int32_t iHeight;
    int32_t iPointNumber;
    int32_t *piX;           // plain blocks
    int32_t *piY;
};

struct KTOutline {
    QXPoint *points;        // plain block
    uint32_t count;
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

constexpr int32_t KT_CONTOUR_HOLES = 20;

struct KTContour {
    KTOutline *outline;
    uint32_t holeCount;     // holes kept (at most KT_CONTOUR_HOLES)
    uint32_t holesFilled;
    KTOutline *holes[KT_CONTOUR_HOLES];
};

// The action table of the tracer: row = 3x3 neighbourhood (top-left is the
// most significant of nine bits), 8 actions ending with 7.
const int32_t (*KTRegionActionTable())[8];

void KTRegionsBuild(const uint8_t *image, int32_t widthBytes, int32_t height, KTRegion **outer,
                    int32_t *outerCount, int32_t *outerLargest, KTRegion **holes, int32_t *holeCount,
                    int32_t *holeLargest);
void KTRegionsFree(KTRegion *regions, int32_t count);
int32_t KTContourBuild(int32_t slot, KTContour **out, int32_t *count, const KTRegion *outer, int32_t nOuter,
                       int32_t maxW, int32_t maxH, const KTRegion *holes, int32_t nHoles, int32_t maxHoleW,
                       int32_t maxHoleH);
void KTContoursFree(KTContour **contours, int32_t count);

/* ---- Resources and line geometry -------------------------------------------- */

struct KTPoolNode {
    KTPoolNode *prev;
    KTPoolNode *next;
};

struct KTPoolExtra {
    uint32_t count;
    KTPoolExtra *next;
};

struct KTNodePool {
    uint32_t capacity;
    uint32_t used;
    uint32_t itemSize;
    int32_t linkOffset;     // -1: one item per request
    KTPoolNode *first;
    KTPoolNode *last;
    KTPoolNode *firstFree;
    KTPoolExtra *firstExtra;
    int32_t slot;           // the slot the pool's blocks were taken in
};

int32_t KTLineFit(const QXPoint *points, int32_t count, double *a, double *b, double *c, int32_t mode,
                  int64_t *quality);
int32_t KTSlopeAngle(double a, double b, double *angle);
int32_t KTVectorMax(const KTVector *v, int32_t *err);
int32_t KTLineIntersect(const QXPoint &p, const QXPoint &d, const QXPoint &q, const QXPoint &r, double out[2]);
void KTInitMathConstants();
extern double KTDegToRad;
extern double KTRadToDeg;
extern double KTPi;

/* ---- Shear and angled projection ------------------------------------------- */

// region: left, right, top, bottom (inclusive).
int32_t KTShearImage(int32_t slot, const KTImage *src, const int32_t region[4], int32_t angle,
                     KTBufferedImage *out, KTVector *shifts, uint8_t fill);
int32_t KTShearProjection(int32_t slot, const KTImage *image, const int32_t region[4], int32_t angle, uint8_t mask,
                          int32_t test, KTVector *colProfile, KTVector *rowShifts, KTVector *rowProfile,
                          KTVector *colShifts, int32_t flags);

// A plain buffer of KTShearProjectionBuffer: mode 1 passes the address of
// the pointer (int32_t **), 2 and 4 the block, 8 a scratch block, 0 none.
struct KTPlainBuffer {
    void *buffer;
    int32_t *capacity;
    int32_t mode;
    int32_t *count;
};
// Shift rule shared by the shears: extra and n shifts for a normalised angle.
int32_t KTNormaliseAngle(int32_t angle);

/* ---- Fourier filters, spectra and resampling -------------------------------- */

// A plain work array of KTArrayHighPass: mode 1 the address of the pointer
// (double **), 2 and 4 the block, 8 a scratch block.
struct KTWorkArray {
    void *buffer;
    int32_t *capacity;
    int32_t mode;
};

int32_t KTProfileHighPass(int32_t slot, KTVector *profile, int32_t n, int32_t keep, KTVector *time,
                          KTVector *spectrum, KTVector *cosTab, KTVector *sinTab, KTVector *work);
int32_t KTFFT(int32_t slot, const KTVector *in, KTVector *out, int32_t n, int32_t direction, int32_t inputType,
              KTVector *cosTab, KTVector *sinTab, KTVector *work);
int32_t KTSpectrumMagnitude(int32_t slot, const KTVector *in, KTVector *out, double scale);
int32_t KTResampleVector(int32_t slot, KTVectorF64 *dst, const KTVectorF64 *src, int32_t mode);

/* ---- 8-bit image operators --------------------------------------------------- */

int32_t KTDilateRange(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height, uint8_t low,
                      uint8_t high, uint8_t value, const int32_t *mask, int32_t size, uint64_t key);

/* ---- Diagnostics -------------------------------------------------------------- */

using KTDumpHook = int32_t (*)(const uint8_t *data, int32_t width, int32_t height, int32_t resolution,
                               int32_t bpp, int32_t nameMode, int32_t index, const char *name);

struct KTStopwatchRecord {
    int64_t start = 0;
    int64_t stop = 0;
};

int32_t KTTimeElapsed(int32_t slot, int32_t intervalMs);
int32_t KTDebugScaleSave(int32_t flag, int32_t slot, const uint8_t *src, uint8_t **dst, int32_t width,
                         int32_t height, uint16_t res, uint8_t key, uint8_t repl, uint32_t factor, int32_t copyMode,
                         const char *name, uint64_t scopeKey);

// Log lines of the toolkit and its users: "\n[source:line]\n text".
#define KTLOG(fmt, ...) WriteDebugLog(1, "", "", "\n[%s:%d]\n " fmt, kLogSource, __LINE__, ##__VA_ARGS__)
