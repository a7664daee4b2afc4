/*
 * Barcode.cpp - the barcode back end.
 *
 * The library does not decode barcodes: it copies the page into an
 * in-memory device-independent bitmap, hands it with the search rectangle
 * to an attached recogniser, and turns the recogniser's answer into
 * BarcodeResult records. A recogniser that reads pages in place
 * (BarcodeEngineReadPage) gets the caller's 8-, 24- and 32-bit rows with
 * no bitmap. Without a recogniser there is no result. The
 * recogniser is a plug-in opened from the library's directory at the first
 * initialisation (BarcodeLoadEngine), or entry points set directly. The
 * plug-in gets the library's allocator for its answer and, when it asks for
 * it, the allocator of working blocks for its own copy of the page.
 */
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Public.h"
#include "recognition/BarcodeEngine.h"
#include "recognition/RCGLib.h"

static constexpr const char kLogSource[] = "Barcode";

BarcodeEngineReadFn BarcodeEngineRead = nullptr;
BarcodeEngineReadPageFn BarcodeEngineReadPage = nullptr;
BarcodeEngineDetectFn BarcodeEngineDetect = nullptr;

namespace {

void *PluginHandle = nullptr;
// The reader of the plug-in that brought BarcodeEngineReadPage: entry
// points set directly in its place keep the bitmap.
BarcodeEngineReadFn PageReaderOf = nullptr;

// The plug-in allocates its answer through the library; the last block it
// took is remembered with its size, so that the answer is read within it.
void *LastEngineBlock = nullptr;
size_t LastEngineSize = 0;

void *EngineAllocate(size_t size) {
    void *p = AllocateMemory(nullptr, size, 0);
    LastEngineBlock = p;
    LastEngineSize = p ? size : 0;
    return p;
}

// Size of an answer block: what EngineAllocate was asked for, else the
// usable size of the allocator's block (the library's blocks are the C
// allocator's), so that no answer is read past its end.
size_t EngineBlockSize(void *block) {
    return block == LastEngineBlock ? LastEngineSize : malloc_usable_size(block);
}
void EngineFree(void *block) { FreeMemory(block); }

// Working blocks of the plug-in: the library's own, so that a large one is
// kept for the next page.
void *EngineWorkAllocate(size_t size) { return AllocateMemoryInternal(nullptr, size, 0); }
void EngineWorkFree(void *block) { FreeMemoryInternal(block); }

void Put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
void Put16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }
int32_t Get32(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
float GetFloat(const uint8_t *p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

int32_t BarcodeLoadEngine(const char *path) {
    BarcodeUnloadEngine();
    if (path == nullptr || path[0] != '/') return 0;   // only absolute paths: never the current directory
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return 0;
    auto read = reinterpret_cast<BarcodeEngineReadFn>(dlsym(h, "BarcodeEngineRead"));
    auto setAllocator = reinterpret_cast<BarcodeEngineSetAllocatorFn>(dlsym(h, "BarcodeEngineSetAllocator"));
    if (read == nullptr || setAllocator == nullptr) {
        dlclose(h);
        return 0;
    }
    setAllocator(EngineAllocate, EngineFree);
    if (auto setWork = reinterpret_cast<BarcodeEngineSetWorkAllocatorFn>(dlsym(h, "BarcodeEngineSetWorkAllocator")))
        setWork(EngineWorkAllocate, EngineWorkFree);
    PluginHandle = h;
    BarcodeEngineRead = read;
    BarcodeEngineReadPage = reinterpret_cast<BarcodeEngineReadPageFn>(dlsym(h, "BarcodeEngineReadPage"));
    PageReaderOf = read;
    WriteDebugLog(1, "", "", "[%s:%d] Barcode engine loaded: %s\n", kLogSource, __LINE__, path);
    return 1;
}

void BarcodeUnloadEngine() {
    if (PluginHandle == nullptr) return;
    BarcodeEngineRead = nullptr;
    BarcodeEngineReadPage = nullptr;
    PageReaderOf = nullptr;
    dlclose(PluginHandle);
    PluginHandle = nullptr;
}

size_t bcBitmapStride(const NIDATA *pNi) {
    return (static_cast<size_t>(pNi->InImage.Pixel) * pNi->InImage.BitsPerPixel + 31) / 32 * 4;
}

uint8_t *bcBuildBitmap(const uint8_t *pSrc, const NIDATA *pNi, size_t *pSize) {
    const auto &in = pNi->InImage;
    const size_t stride = bcBitmapStride(pNi);
    const size_t packed = (static_cast<size_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
    const size_t srcStride = std::max<size_t>(in.BytesPerLine, packed);
    const size_t palette = in.BitsPerPixel == 8 ? 1024 : in.BitsPerPixel == 1 ? 8 : 0;
    const auto rows = qxMulSize(stride, in.Line);
    const auto size = rows ? qxAddSize(40 + palette, *rows) : std::nullopt;
    if (!size || *size > QX_MAX_BLOCK || stride > UINT32_MAX || *rows > UINT32_MAX) return nullptr;
    // A working block (released with FreeMemoryInternal): a large one is
    // kept for the next page. Only the palette's fourth bytes and the row
    // padding are not written below, so only they are cleared.
    uint8_t *bmp = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, *size, 0));
    if (bmp == nullptr) return nullptr;
    memset(bmp + 40, 0, palette);
    Put32(bmp, 40);
    Put32(bmp + 4, in.Pixel);
    Put32(bmp + 8, in.Line);
    Put16(bmp + 12, 1);
    Put16(bmp + 14, in.BitsPerPixel);
    Put32(bmp + 16, 0);
    Put32(bmp + 20, static_cast<uint32_t>(*rows));
    Put32(bmp + 24, static_cast<uint32_t>(std::floor(in.XRes * 39.37 + 0.5)));
    Put32(bmp + 28, static_cast<uint32_t>(std::floor(in.YRes * 39.37 + 0.5)));
    Put32(bmp + 32, in.BitsPerPixel == 8 ? 256 : in.BitsPerPixel == 1 ? 2 : 0);
    Put32(bmp + 36, in.BitsPerPixel == 1 ? 2 : 0);
    uint8_t *pal = bmp + 40;
    if (in.BitsPerPixel == 8)
        for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<uint8_t>(i);
    if (in.BitsPerPixel == 1) pal[4] = pal[5] = pal[6] = 255;
    uint8_t *data = bmp + 40 + palette;
    for (uint32_t y = 0; y < in.Line; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * srcStride;
        uint8_t *d = data + static_cast<size_t>(in.Line - 1 - y) * stride;
        memset(d + packed, 0, stride - packed);
        switch (in.BitsPerPixel) {
        case 1:
        case 8: memcpy(d, s, packed); break;
        case 24:
            for (size_t x = 0; x + 2 < packed; x += 3) {
                d[x] = s[x + 2];
                d[x + 1] = s[x + 1];
                d[x + 2] = s[x];
            }
            break;
        case 32: {
            // B, G, R, X from the page's channel order.
            const uint8_t mode = in.ScanMode & 0x7F;
            for (size_t x = 0; x < in.Pixel; ++x) {
                const uint8_t *p = s + 4 * x;
                uint8_t *q = d + 4 * x;
                const int r = mode == QX_MODE_ARGB ? 1 : 0;
                q[0] = p[r + 2];
                q[1] = p[r + 1];
                q[2] = p[r];
                q[3] = 0;
            }
            break;
        }
        default: memset(d, 0, packed); break;
        }
    }
    *pSize = *size;
    return bmp;
}

// Result records from the recogniser's block; false when the block is
// malformed (counts or lengths running past it).
namespace {

struct Entry {
    int32_t type = 0, textLength = 0, points = 0;
    const uint8_t *text = nullptr, *xy = nullptr;
};

// Reads the entry at `off` of a block of `total` bytes; false when it runs
// past the block or its counts are not sane.
bool ParseEntry(const uint8_t *base, size_t &off, size_t total, Entry &e) {
    if (total - off < 8) return false;
    e.type = Get32(base + off);
    e.textLength = Get32(base + off + 4);
    off += 8;
    if (e.textLength < 0 || total - off < static_cast<size_t>(e.textLength) + 4) return false;
    e.text = base + off;
    off += static_cast<size_t>(e.textLength);
    e.points = Get32(base + off);
    off += 4;
    if (e.points < 1 || (total - off) / 8 < static_cast<size_t>(e.points)) return false;
    e.xy = base + off;
    off += static_cast<size_t>(e.points) * 8;
    return true;
}

}  // namespace

int64_t bcConvertAnswer(uint8_t *answer, size_t answerSize, BarcodeResult **ppResult, int64_t *pStatus) {
    // Every entry must lie inside the block (when its size is known) and
    // carry a sane count, text length and point count; otherwise nothing of
    // the answer is used.
    const int32_t n = answerSize >= 4 ? Get32(answer) : -1;
    size_t off = 4;
    int32_t good = 0;
    Entry e;
    while (good < n && ParseEntry(answer, off, answerSize, e)) ++good;
    if (n < 0 || good < n) {
        WriteDebugLog(1, "", "", "[%s:%d] Error!! Barcode engine answer refused, count=%d\n", kLogSource, __LINE__, n);
        FreeMemory(answer);
        if (pStatus) *pStatus = QS_PROCESSFAILED;
        return ERR_PROCESSFAILED;
    }
    const auto outSize = qxAddSize(4, static_cast<size_t>(n) * sizeof(BarcodeResultItem));
    // An earlier block given again is reused and cleared (its texts are the
    // caller's to release before).
    BarcodeResult *out =
        outSize ? static_cast<BarcodeResult *>(AllocateMemory(*ppResult, *outSize, QXMEM_ZERO)) : nullptr;
    if (out == nullptr) {
        FreeMemory(answer);
        *ppResult = nullptr;
        if (pStatus) *pStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    *ppResult = out;
    uint8_t *records = reinterpret_cast<uint8_t *>(out) + 4;
    memcpy(records - 4, &n, 4);
    off = 4;
    for (int32_t i = 0; i < n; ++i) {
        ParseEntry(answer, off, answerSize, e);
        BarcodeResultItem item{};
        item.type = e.type;
        char *text = static_cast<char *>(AllocateMemory(nullptr, static_cast<size_t>(e.textLength) + 1, QXMEM_ZERO));
        if (text == nullptr) {
            // Nothing half made is handed out: the texts so far and the block go.
            for (int32_t j = 0; j < i; ++j) {
                char *t;
                memcpy(&t, records + static_cast<size_t>(j) * sizeof(BarcodeResultItem) + offsetof(BarcodeResultItem, text),
                       sizeof t);
                FreeMemory(t);
            }
            FreeMemory(out);
            FreeMemory(answer);
            *ppResult = nullptr;
            if (pStatus) *pStatus = QS_LOWMEMORY;
            return ERR_LOWMEMORY;
        }
        for (int32_t k = 0; k < e.textLength && e.text[k] != 0; ++k) text[k] = static_cast<char>(e.text[k]);
        item.text = text;
        item.x = static_cast<int32_t>(GetFloat(e.xy));
        item.y = static_cast<int32_t>(GetFloat(e.xy + 4));
        for (int32_t k = 1; k < e.points; ++k) {
            const int32_t px = static_cast<int32_t>(GetFloat(e.xy + 8 * k));
            const int32_t py = static_cast<int32_t>(GetFloat(e.xy + 8 * k + 4));
            if (px == item.x) item.height = py - item.y;
            if (py == item.y) item.width = px - item.x;
        }
        memcpy(records + static_cast<size_t>(i) * sizeof(BarcodeResultItem), &item, sizeof item);
        WriteDebugLog(1, "", "", "Barcode result: %d : %s, (%d, %d), width:%d, high:%d\n", item.type, text, item.x,
                      item.y, item.width, item.height);
    }
    FreeMemory(answer);
    return 0;
}

int64_t BarcodeRecognize(const uint8_t *pSrc, BarcodeResult **ppResult, const NIDATA *pNi, const BarcodeParam *pRequest,
                         int64_t *pStatus) {
    WriteDebugLog(1, "", "", "[%s:%d] In\n", kLogSource, __LINE__);
    BarcodeParam req;
    memcpy(&req, pRequest, sizeof req);
    WriteDebugLog(1, "", "", "[line:%d] Recognize Barcode : Type=%d, X=%d, Y=%d, Pixel=%d, Line=%d, Param=%d\n",
                  __LINE__, req.Type, req.X, req.Y, req.Pixel, req.Line, req.Param);
    const auto &in = pNi->InImage;
    // The recogniser takes the rows at BitsPerPixel, and so does the dump: a
    // ScanMode naming a deeper pixel would read past the caller's page.
    const int32_t dumpMode = in.BitsPerPixel == 1 ? 1 : in.BitsPerPixel == 8 ? 2 : in.BitsPerPixel == 24 ? 4 : 0;
    DebugSaveImage(0, pSrc, in.Pixel, in.Line, in.BytesPerLine, dumpMode, in.XRes, in.YRes, "barcode_in.tif");
    const int32_t right = static_cast<int32_t>(static_cast<int64_t>(req.X) + req.Pixel);
    const int32_t bottom = static_cast<int32_t>(static_cast<int64_t>(req.Y) + req.Line);
    if (BarcodeEngineRead != nullptr && BarcodeEngineRead == PageReaderOf && BarcodeEngineReadPage != nullptr &&
        (in.BitsPerPixel == 8 || in.BitsPerPixel == 24 || in.BitsPerPixel == 32)) {
        // The recogniser reads the caller's rows in place: no bitmap.
        const size_t packed = static_cast<size_t>(in.Pixel) * (in.BitsPerPixel / 8u);
        const int32_t order = in.BitsPerPixel == 32 && (in.ScanMode & 0x7F) == QX_MODE_ARGB ? 1 : 0;
        uint8_t *answer = static_cast<uint8_t *>(BarcodeEngineReadPage(
            pSrc, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
            std::max<size_t>(in.BytesPerLine, packed), in.BitsPerPixel, order, req.X, req.Y, right, bottom, req.Type));
        const int64_t msg = answer != nullptr ? bcConvertAnswer(answer, EngineBlockSize(answer), ppResult, pStatus) : 0;
        WriteDebugLog(1, "", "", "[%s:%d] out \n\n", kLogSource, __LINE__);
        return msg;
    }
    size_t size = 0;
    uint8_t *bmp = bcBuildBitmap(pSrc, pNi, &size);
    if (bmp == nullptr) {
        if (pStatus) *pStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    int64_t msg = 0;
    if (BarcodeEngineRead != nullptr) {
        uint64_t announced = size;
        uint8_t *answer = static_cast<uint8_t *>(
            BarcodeEngineRead(bmp, size, 0, req.X, req.Y, right, bottom, req.Type, &announced, 240, 20, "", ""));
        if (answer != nullptr) msg = bcConvertAnswer(answer, EngineBlockSize(answer), ppResult, pStatus);
    } else if (BarcodeEngineDetect != nullptr) {
        msg = BarcodeEngineDetect(bmp, reinterpret_cast<void **>(ppResult), pNi, pRequest, pStatus);
    }
    FreeMemoryInternal(bmp);
    WriteDebugLog(1, "", "", "[%s:%d] out \n\n", kLogSource, __LINE__);
    return msg;
}
