/*
 * BarcodeEngine.h - the contract between the barcode back end and an
 * attached barcode recogniser (a plug-in library loaded at the first
 * initialisation, or entry points set by a test). Plain C types only, so
 * that a plug-in built apart from the library can include it.
 *
 * BarcodeEngineRead gets a device-independent bitmap (40-byte header, a
 * palette for 1- and 8-bit pages, rows bottom-up, stride a multiple of 4),
 * its size, the search rectangle (right < left or bottom < top: to the
 * edge) and the type, and returns a block of its allocator (null: nothing
 * found): i32 count, then per barcode i32 type, i32 text length m, m text
 * bytes, i32 point count k, k pairs of float x, y in page pixels.
 */
#ifndef QX_BARCODE_ENGINE_H
#define QX_BARCODE_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*BarcodeEngineReadFn)(const uint8_t *bitmap, uint64_t bitmapSize, int32_t reserved, int32_t left,
                                     int32_t top, int32_t right, int32_t bottom, int32_t type, uint64_t *pBitmapSize,
                                     int32_t setting1, int32_t setting2, const char *text1, const char *text2);
/* Optional: BarcodeEngineReadPage reads the page where it lies: `height`
 * rows top-down, `stride` bytes apart, at 8 bits (gray), 24 (R, G, B) or 32
 * (`order` 0: R, G, B, X; 1: X, R, G, B), with the search rectangle, type
 * and answer of BarcodeEngineRead. When the plug-in exports it, the library
 * calls it for those depths instead of building the bitmap. */
typedef void *(*BarcodeEngineReadPageFn)(const uint8_t *rows, int32_t width, int32_t height, uint64_t stride,
                                         int32_t bits, int32_t order, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom, int32_t type);
typedef int64_t (*BarcodeEngineDetectFn)(const uint8_t *bitmap, void **ppResult, const void *pNi,
                                         const void *pRequest, int64_t *pStatus);
/* The library hands the plug-in its allocator, so that the block the plug-in
 * returns is one the library can release. */
typedef void *(*BarcodeAllocFn)(size_t size);
typedef void (*BarcodeFreeFn)(void *block);
typedef void (*BarcodeEngineSetAllocatorFn)(BarcodeAllocFn allocate, BarcodeFreeFn release);
/* Optional: the library also hands the plug-in an allocator of working
 * blocks, taken and given back within one BarcodeEngineRead. The library
 * keeps large ones for the next page, so that a plug-in's page-sized copy
 * does not come as fresh pages from the system at every call. */
typedef void (*BarcodeEngineSetWorkAllocatorFn)(BarcodeAllocFn allocate, BarcodeFreeFn release);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(QX_BARCODE_PLUGIN)
/* Entry points of the attached recogniser inside the library (a plug-in
 * defines QX_BARCODE_PLUGIN and exports functions of these names). */
extern BarcodeEngineReadFn BarcodeEngineRead;
extern BarcodeEngineReadPageFn BarcodeEngineReadPage;
extern BarcodeEngineDetectFn BarcodeEngineDetect;
#endif

#endif
