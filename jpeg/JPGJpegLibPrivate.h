/*
 * JPGJpegLibPrivate.h - what the two files of the run-time JPEG library
 * bridge share (JPGJpegLib.cpp: binding, slots, error manager, ids, loading
 * and compression; JPGJpegLibDecoder.cpp: decompression). Only they include
 * it.
 */
#pragma once

#include <setjmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "jpeg/JPGCodec.h"

namespace ljbridge {

constexpr int kLibVersion = 62;
constexpr uint64_t kStreamReserve = 0x400000;
// libjpeg's own working memory in a decompression (its coefficient buffers of
// progressive and non-interleaved frames: two bytes per sample of the whole
// frame). A 600 dpi A3 colour page needs about 420 MB; more than this makes
// libjpeg fail the call instead of allocating it.
constexpr long kLibJpegMemoryLimit = 1L << 30;

// The library handle and its 18 entry points.
struct Binding {
    void *handle;
    struct jpeg_error_mgr *(*std_error)(struct jpeg_error_mgr *);
    void (*CreateCompress)(j_compress_ptr, int, size_t);
    void (*stdio_dest)(j_compress_ptr, FILE *);
    void (*set_defaults)(j_compress_ptr);
    void (*set_quality)(j_compress_ptr, int, boolean);
    void (*start_compress)(j_compress_ptr, boolean);
    JDIMENSION (*write_scanlines)(j_compress_ptr, JSAMPARRAY, JDIMENSION);
    void (*finish_compress)(j_compress_ptr);
    void (*destroy_compress)(j_compress_ptr);
    void (*CreateDecompress)(j_decompress_ptr, int, size_t);
    void (*stdio_src)(j_decompress_ptr, FILE *);
    int (*read_header)(j_decompress_ptr, boolean);
    boolean (*start_decompress)(j_decompress_ptr);
    JDIMENSION (*read_scanlines)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);
    boolean (*finish_decompress)(j_decompress_ptr);
    void (*destroy_decompress)(j_decompress_ptr);
    void (*mem_dest)(j_compress_ptr, unsigned char **, unsigned long *);
    void (*mem_src)(j_decompress_ptr, const unsigned char *, unsigned long);
};
extern Binding Lib;

// What a slot, and each of its error records, serves.
enum class SlotKind : int32_t { Free = 0, Compression = 1, Decompression = 2 };

// libjpeg's error manager with the jump context of the bridge call that
// entered libjpeg; cinfo->err always points at one of these.
struct BridgeError {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    int32_t id;
    SlotKind kind;
    int32_t warned;
};

struct LibJpegSlot {
    SlotKind kind;
    struct jpeg_compress_struct ljJCS;
    struct jpeg_decompress_struct ljJDS;
    BridgeError errC;
    BridgeError errD;
    unsigned char *memBuffer;   // compression: libjpeg's memory destination; decompression: our JFIF copy
    unsigned long memSize;
    unsigned char *ownBuffer;   // the block we handed to the memory destination
    unsigned char *tailRow;     // compression: copy of the last line handed to libjpeg
    int32_t libDest;            // 1 while memBuffer may be a block libjpeg grew with malloc
    int64_t lljChannelSeq;
    int64_t lljImagePosY;
    int64_t msg;
    int64_t status;
    char text[200];
};

extern LibJpegSlot Slots[JPG_MAX_IMAGE_ID + 1];
// 0 until the first jpgReset: only then are the slots known to be valid.
extern int32_t BridgeReady;

inline bool ValidId(int id) { return id >= 1 && id <= JPG_MAX_IMAGE_ID; }

// Releases the memory of the slot's buffers with the allocators that made them.
void ReleaseBuffers(LibJpegSlot &s);
// Installs the bridge's error manager (libjpeg's defaults with our exits).
void SetupErrors(BridgeError &e, int id, SlotKind kind);
// After each libjpeg call: a recorded failure ends the call (false, with the
// recorded pair in msg and status); a recorded warning status becomes the
// call's status and the call goes on.
bool Check(LibJpegSlot &s, int id, int64_t &msg, int64_t &status);
// Common exit of a call that holds an id: a failure releases it.
int64_t Finish(uint8_t *pbyId, int64_t msg, int64_t status, int64_t *pStatus);
// Exit of a call that refuses before taking an id.
int64_t Refuse(int64_t msg, int64_t status, int64_t *pStatus);

// The checks every bridge call makes of the binding, the caller's id pointer
// and the id, logged under the calling function's name (fn). They return
// false (nullptr) when the call ends there, with its message code in
// *pResult and the status written.
bool LibraryLoaded(const char *fn, int64_t *pStatus, int64_t *pResult);
// How a call uses the caller's id byte.
enum class IdUse {
    Start,      // initialise: releases a non-zero id and takes a fresh one
    Continue,   // strips of a running coding: 0 is a wrong calling sequence
    End,        // finish: 0 ends the call at once with (0, 0)
};

// The slot of the caller's id for a coding of `kind`. With IdUse::Start it
// is the slot of a fresh id, written into *pbyId.
LibJpegSlot *CheckedSlot(const char *fn, uint8_t *pbyId, SlotKind kind, IdUse use, int64_t *pStatus,
                         int64_t *pResult);

}  // namespace ljbridge
