/*
 * JPGJpegLib.cpp - the bridge to the JPEG library loaded at run time
 * (libjpeg-turbo, libjpeg 6.2 interface), and the id calls that span both
 * back ends.
 *
 * The library is opened with dlopen and its 18 entry points looked up with
 * dlsym; nothing of it is linked. One compression or decompression is kept
 * per image id (the id space of the own codec), fed strip by strip with
 * channel-order conversion. libjpeg's errors reach our error manager, which
 * records the library's (message, status) pair in the id's slot and jumps
 * back into the bridge call that entered libjpeg; its warnings about corrupt
 * data are recorded as a status. Only the library's public structures are
 * used, from its installed header.
 */
#include <dlfcn.h>
#include <setjmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

static constexpr const char kLogSource[] = "JPGJpegLib";

namespace {

constexpr int kLibVersion = 62;
constexpr uint64_t kStreamReserve = 0x400000;

/* ---- Binding ---------------------------------------------------------------- */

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
Binding Lib = {};

constexpr const char *kEntryNames[18] = {
    "jpeg_std_error",     "jpeg_CreateCompress",  "jpeg_stdio_dest",        "jpeg_set_defaults",
    "jpeg_set_quality",   "jpeg_start_compress",  "jpeg_write_scanlines",   "jpeg_finish_compress",
    "jpeg_destroy_compress", "jpeg_CreateDecompress", "jpeg_stdio_src",     "jpeg_read_header",
    "jpeg_start_decompress", "jpeg_read_scanlines", "jpeg_finish_decompress", "jpeg_destroy_decompress",
    "jpeg_mem_dest",      "jpeg_mem_src"};

void **EntrySlots() {
    static void **slots[18] = {
        reinterpret_cast<void **>(&Lib.std_error),        reinterpret_cast<void **>(&Lib.CreateCompress),
        reinterpret_cast<void **>(&Lib.stdio_dest),       reinterpret_cast<void **>(&Lib.set_defaults),
        reinterpret_cast<void **>(&Lib.set_quality),      reinterpret_cast<void **>(&Lib.start_compress),
        reinterpret_cast<void **>(&Lib.write_scanlines),  reinterpret_cast<void **>(&Lib.finish_compress),
        reinterpret_cast<void **>(&Lib.destroy_compress), reinterpret_cast<void **>(&Lib.CreateDecompress),
        reinterpret_cast<void **>(&Lib.stdio_src),        reinterpret_cast<void **>(&Lib.read_header),
        reinterpret_cast<void **>(&Lib.start_decompress), reinterpret_cast<void **>(&Lib.read_scanlines),
        reinterpret_cast<void **>(&Lib.finish_decompress), reinterpret_cast<void **>(&Lib.destroy_decompress),
        reinterpret_cast<void **>(&Lib.mem_dest),         reinterpret_cast<void **>(&Lib.mem_src)};
    return reinterpret_cast<void **>(slots);
}

/* ---- Slots --------------------------------------------------------------------- */

// libjpeg's error manager with the jump context of the bridge call that
// entered libjpeg; cinfo->err always points at one of these.
struct BridgeError {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    int32_t id;
    int32_t kind;   // 1 compression, 2 decompression
    int32_t warned;
};

struct LibJpegSlot {
    int32_t kind;
    struct jpeg_compress_struct ljJCS;
    struct jpeg_decompress_struct ljJDS;
    BridgeError errC;
    BridgeError errD;
    unsigned char *memBuffer;   // compression: libjpeg's memory destination; decompression: our JFIF copy
    unsigned long memSize;
    unsigned char *ownBuffer;   // the block we handed to the memory destination
    int32_t libDest;            // 1 while memBuffer may be a block libjpeg grew with malloc
    int64_t lljChannelSeq;
    int64_t lljImagePosY;
    int64_t msg;
    int64_t status;
    char text[200];
};

LibJpegSlot Slots[JPG_MAX_IMAGE_ID + 1];
int32_t BridgeReady = 0;

inline bool ValidId(int id) { return id >= 1 && id <= JPG_MAX_IMAGE_ID; }

// Releases the memory of the slot's buffers with the allocators that made them.
void ReleaseBuffers(LibJpegSlot &s) {
    if (s.memBuffer != nullptr && s.memBuffer != s.ownBuffer) {
        if (s.libDest)
            free(s.memBuffer);   // grown by libjpeg's memory destination with malloc
        else
            FreeMemoryInternal(s.memBuffer);
    }
    FreeMemoryInternal(s.ownBuffer);
    s.memBuffer = nullptr;
    s.ownBuffer = nullptr;
    s.memSize = 0;
    s.libDest = 0;
}

void ResetSlot(int id) {
    LibJpegSlot &s = Slots[id];
    s.msg = s.status = 0;
    memset(s.text, 0, sizeof s.text);
    if (BridgeReady == 1 && Lib.handle != nullptr) {
        // Destroying never raises an error; the jump context is armed all the same.
        BridgeError *e = s.kind == 1 ? &s.errC : &s.errD;
        if ((s.kind == 1 || s.kind == 2) && setjmp(e->jump) == 0) {
            if (s.kind == 1)
                Lib.destroy_compress(&s.ljJCS);
            else
                Lib.destroy_decompress(&s.ljJDS);
        }
    }
    memset(&s.ljJCS, 0, sizeof s.ljJCS);
    memset(&s.ljJDS, 0, sizeof s.ljJDS);
    memset(&s.errC, 0, sizeof s.errC);
    memset(&s.errD, 0, sizeof s.errD);
    s.lljChannelSeq = s.lljImagePosY = 0;
    if (BridgeReady == 1) ReleaseBuffers(s);
    s.memBuffer = nullptr;
    s.ownBuffer = nullptr;
    s.memSize = 0;
    s.libDest = 0;
    s.kind = 0;
}

/* ---- Error manager ----------------------------------------------------------- */

void RecordCode(LibJpegSlot &s, int code, int32_t kind) {
    auto in = [code](std::initializer_list<int> l) {
        for (int v : l)
            if (v == code) return true;
        return false;
    };
    if (code < 128) {
        if (in({1, 12, 15, 25, 27})) {
            s.msg = ERR_NOTSUPPORT;
            s.status = QS_FUNCTIONUNSPPORTED;
        } else if (in({2, 3, 20, 22, 54})) {
            s.msg = ERR_NODATA;
            s.status = QS_PROCESSFAILED;
        } else if ((code >= 5 && code <= 11) || code == 13 || code == 14 || (code >= 16 && code <= 19) ||
                   code == 23 || code == 26 || code == 124 || code == 125) {
            s.msg = ERR_BADVALUE;
            s.status = QS_PROCESSFAILED;
        } else if (code == 21) {
            s.msg = ERR_PROCESSFAILED;
            s.status = QS_PROCESSFAILED;
        } else if (in({67, 116, 118, 123, 126, 127})) {
            s.status = QS_ILLEGALDATA;
        }
    }
    // An error exit always fails the call. Codes the table leaves open: in a
    // compression the library failed on our own valid input; in a
    // decompression the stream was bad, which is no reason to give the
    // library up for the process.
    if (s.msg >= 0) {
        if (kind == 1) {
            s.msg = ERR_PROCESSFAILED;
            if (s.status >= 0) s.status = QS_PROCESSFAILED;
        } else {
            s.msg = ERR_NODATA;
            if (s.status >= 0) s.status = QS_ILLEGALDATA;
        }
    }
}

void jpgLibJPEGError_Exit(j_common_ptr cinfo) {
    BridgeError *e = reinterpret_cast<BridgeError *>(cinfo->err);
    int id = 0;
    for (int i = 1; i <= JPG_MAX_IMAGE_ID && id == 0; ++i)
        if (reinterpret_cast<void *>(cinfo) == &Slots[i].ljJCS || reinterpret_cast<void *>(cinfo) == &Slots[i].ljJDS)
            id = i;
    if (id == 0) id = e->id;
    if (ValidId(id)) {
        LibJpegSlot &s = Slots[id];
        cinfo->err->format_message(cinfo, s.text);
        s.text[sizeof s.text - 1] = '\0';
        QXLOG(QXLOG_L1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.text);
        RecordCode(s, cinfo->err->msg_code, e->kind);
    }
    longjmp(e->jump, 1);
}

void jpgLibJPEGOutputMessage(j_common_ptr) {}

// Warnings (corrupt data that libjpeg works around) become a status.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    BridgeError *e = reinterpret_cast<BridgeError *>(cinfo->err);
    cinfo->err->num_warnings++;
    if (!ValidId(e->id)) return;
    LibJpegSlot &s = Slots[e->id];
    if (!e->warned) {
        e->warned = 1;
        cinfo->err->format_message(cinfo, s.text);
        s.text[sizeof s.text - 1] = '\0';
        QXLOG(QXLOG_L1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.text);
    }
    if (s.status >= 0) s.status = QS_ILLEGALDATA;
}

void SetupErrors(BridgeError &e, int id, int32_t kind) {
    Lib.std_error(&e.pub);
    e.pub.error_exit = jpgLibJPEGError_Exit;
    e.pub.output_message = jpgLibJPEGOutputMessage;
    e.pub.emit_message = EmitMessage;
    e.id = id;
    e.kind = kind;
    e.warned = 0;
}

// After each libjpeg call: a recorded failure ends the call; a recorded
// warning status becomes the call's status and the call goes on.
bool Check(LibJpegSlot &s, int id, int64_t &msg, int64_t &status) {
    if (s.msg < 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return false;
    }
    if (s.status < 0) {
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Warning!!Illegal image Id: byId=%d\n", id);
    }
    return true;
}

int64_t Finish(uint8_t *pbyId, int64_t msg, int64_t status, int64_t *pStatus) {
    if (msg < 0) {
        QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", *pbyId);
        jpgReset(pbyId, 0);
    }
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t Refuse(int64_t msg, int64_t status, int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    return msg;
}

}  // namespace

/* ---- Ids of both back ends ---------------------------------------------------- */

void jpgReset(uint8_t *pbyImageId, int64_t all) {
    QXLOG(QXLOG_L6, "In\n");
    int32_t work = 0;
    if (pbyImageId == nullptr) {
        if (all == 0) {
            QXLOG(QXLOG_L6, "Out\n");
            return;
        }
        work = -1;
    } else {
        QXLOG(QXLOG_L6, "In: pbyImageId[0]=%d\n", *pbyImageId);
        work = all != 0 ? -1 : *pbyImageId;
    }
    if (work == -1) QXLOG(QXLOG_L1, "LIBJPEG_VERSION=%d\n", kLibVersion);
    for (int i = 1; i <= JPG_MAX_IMAGE_ID; ++i)
        if (work == -1 || work == i) ResetSlot(i);
    BridgeReady = 1;
    QXJPGResetJpeg(&work);
    if (pbyImageId != nullptr) {
        *pbyImageId = 0;
        QXLOG(QXLOG_L6, "Out: pbyImageId[0]=%d\n", 0);
    }
    QXLOG(QXLOG_L6, "Out\n");
}

int64_t jpgAssign(uint8_t *pbyImageId, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In\n");
    int64_t status = 0;
    if (pbyImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", -2);
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L2, "In: pbyImageId[0]=%d\n", *pbyImageId);
    jpgReset(pbyImageId, 0);
    int32_t id = 0;
    const int64_t msg = jpgMsgToStatus(jpgAssignImageId(&id), &status);
    *pbyImageId = msg >= 0 ? static_cast<uint8_t>(id) : 0;
    QXLOG(QXLOG_L2, "Out: pbyImageId[0]=%d\n", *pbyImageId);
    if (pStatus) {
        *pStatus = status;
        QXLOG(QXLOG_L2, "Out: *pStatus=%d\n", static_cast<int>(status));
    }
    QXLOG(QXLOG_L2, "MSGOut: %d\n", static_cast<int>(msg));
    return msg;
}

/* ---- Loading --------------------------------------------------------------------- */

int32_t jpgLibJPEGIsLoaded() { return Lib.handle != nullptr ? 1 : 0; }

int32_t jpgLibJPEGDefaultName(char *buffer, int32_t size) {
    static constexpr char kName[] = "libjpeg.so.62";
    if (buffer == nullptr || size < 1) return 0;
    if (size < static_cast<int32_t>(sizeof kName)) {
        buffer[0] = '\0';
        return 0;
    }
    memcpy(buffer, kName, sizeof kName);
    return 1;
}

void jpgLibJPEGFreeLibrary() {
    QXLOG(QXLOG_L3, "\n");
    if (Lib.handle != nullptr) dlclose(Lib.handle);
    Lib = Binding{};
}

int32_t jpgLibJPEGLoadLibrary(const char *path, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In\n");
    if (Lib.handle == nullptr && path != nullptr) {
        jpgLibJPEGFreeLibrary();
        // An absolute path, or a plain name for the system loader's search;
        // a relative path would load from the current directory.
        const bool allowed = path[0] == '/' || (path[0] != '\0' && strchr(path, '/') == nullptr);
        void *h = allowed ? dlopen(path, RTLD_LAZY | RTLD_LOCAL) : nullptr;
        if (h == nullptr) {
            QXLOG(QXLOG_L1, "Warning!!Load libjpeg library failed! %s\n", path);
        } else {
            Lib.handle = h;
            void **slots = EntrySlots();
            bool all = true;
            for (int i = 0; i < 18; ++i) {
                void *f = dlsym(h, kEntryNames[i]);
                *reinterpret_cast<void **>(slots[i]) = f;
                if (f == nullptr) all = false;
            }
            if (!all) {
                QXLOG(QXLOG_L1, "Warning!!Load libjpeg functions failed! %s\n", path);
                jpgLibJPEGFreeLibrary();
            } else {
                QXLOG(QXLOG_L3, "Load libjpeg library success. %s\n", path);
            }
        }
    }
    QXLOG(QXLOG_L3, "Out: msg=%d, lStatus=%d\n", 0, 0);
    if (pStatus) *pStatus = 0;
    return 0;
}

/* ---- Compression -------------------------------------------------------------------- */

int64_t jpgLibJPEGEncoderInitialize(uint8_t *pbyId, int64_t lQuality, int64_t lChannelSeq, int64_t lBitsPerPixel,
                                    int64_t lWidth, int64_t lHeight, int64_t lResolutionX, int64_t lResolutionY,
                                    int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: lQuality=0x%X, lChannelSeq=%d, lBitsPerPixel=%d, lWidth=%d, lHeight=%d\n",
          static_cast<unsigned>(lQuality), static_cast<int>(lChannelSeq), static_cast<int>(lBitsPerPixel),
          static_cast<int>(lWidth), static_cast<int>(lHeight));
    int32_t quality = 0, sampling = 0;
    jpgDecodeQualityByte(lQuality, &quality, &sampling);
    if (Lib.handle == nullptr) {
        QXLOG(QXLOG_L1, "Error!!LibJPEG isn't loaded.\n");
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    if (lChannelSeq >= 6 || lChannelSeq < 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if ((lBitsPerPixel == 8 && lChannelSeq != 0) ||
        (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) ||
        (lBitsPerPixel == 24 && (lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5)) ||
        (lBitsPerPixel == 32 && (lChannelSeq == 0 || lChannelSeq == 1 || lChannelSeq == 3))) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
        return Refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    if (lWidth < 1 || lHeight < 1 || lWidth > 65500 || lHeight > 65500) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lWidth=%d, lHeight=%d\n", static_cast<int>(lWidth),
              static_cast<int>(lHeight));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (sampling == 255) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lQXJpgSampling=%d, lQXQuality=%d\n", 255, quality);
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (pbyId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (*pbyId > JPG_MAX_IMAGE_ID) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        *pbyId = 0;
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (*pbyId != 0) jpgReset(pbyId, 0);
    int64_t status = 0;
    int64_t msg = jpgAssign(pbyId, &status);
    if (msg < 0) return Refuse(msg, status, pStatus);
    const int id = *pbyId;
    QXLOG(QXLOG_L2, "nDoGetID=%d, byId=%d\n", 1, id);
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    LibJpegSlot &s = Slots[id];
    ReleaseBuffers(s);
    s.lljImagePosY = 0;
    s.kind = 1;
    memset(s.text, 0, sizeof s.text);
    s.msg = s.status = 0;
    const int components = lBitsPerPixel == 8 ? 1 : 3;
    // Memory destination: 35 percent of the raw size, at least 4,000,000 bytes.
    const double raw = (static_cast<double>(lBitsPerPixel) * lWidth * lHeight + 7) / 8;
    size_t start = static_cast<size_t>(raw * 0.35);
    if (start < 4000000) start = 4000000;
    if (setjmp(s.errC.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    SetupErrors(s.errC, id, 1);
    s.ljJCS.err = &s.errC.pub;
    Lib.CreateCompress(&s.ljJCS, kLibVersion, sizeof(struct jpeg_compress_struct));
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    s.ownBuffer = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, start, 0));
    if (s.ownBuffer == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
              static_cast<unsigned>(start));
        return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    s.memBuffer = s.ownBuffer;
    s.memSize = start;
    s.libDest = 1;
    Lib.mem_dest(&s.ljJCS, &s.memBuffer, &s.memSize);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    s.ljJCS.image_width = static_cast<JDIMENSION>(lWidth);
    s.ljJCS.image_height = static_cast<JDIMENSION>(lHeight);
    s.ljJCS.input_components = components;
    if (lChannelSeq >= 1 && lChannelSeq <= 5) {
        s.lljChannelSeq = lChannelSeq;
        s.ljJCS.in_color_space = JCS_RGB;
    } else {
        s.lljChannelSeq = 0;
        s.ljJCS.in_color_space = JCS_GRAYSCALE;
    }
    Lib.set_defaults(&s.ljJCS);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    s.ljJCS.density_unit = 1;
    s.ljJCS.X_density = static_cast<UINT16>(lResolutionX);
    s.ljJCS.Y_density = static_cast<UINT16>(lResolutionY);
    if (components == 3 && s.ljJCS.comp_info == nullptr) {
        // jpeg_set_defaults made no component records: a broken library.
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, ERR_PROCESSFAILED, QS_PROCESSFAILED, pStatus);
    }
    if (components == 3) {
        s.ljJCS.comp_info[0].h_samp_factor = (sampling == 32 || sampling == 48) ? 2 : 1;
        s.ljJCS.comp_info[0].v_samp_factor = (sampling == 16 || sampling == 48) ? 2 : 1;
        for (int i = 1; i < 3; ++i) s.ljJCS.comp_info[i].h_samp_factor = s.ljJCS.comp_info[i].v_samp_factor = 1;
    }
    Lib.set_quality(&s.ljJCS, quality, TRUE);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "LibJPEG_jpeg_start_compress: Id=%d\n", id);
    Lib.start_compress(&s.ljJCS, TRUE);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

int64_t jpgLibJPEGEncoderWriteStrip(uint8_t *pbyId, const uint8_t *pbyBuffer, int64_t lLinesNum,
                                    int64_t lBytesPerLine, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n", static_cast<const void *>(pbyBuffer),
          static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
    if (Lib.handle == nullptr) return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    if (lLinesNum < 1) {
        if (pbyId) *pbyId = 0;
        return Refuse(0, 0, pStatus);
    }
    if (pbyBuffer == nullptr || lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n",
              static_cast<const void *>(pbyBuffer), static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (pbyId == nullptr) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    const int id = *pbyId;
    if (!ValidId(id)) {
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        *pbyId = 0;
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    LibJpegSlot &s = Slots[id];
    if (s.kind != 1) {
        // The id names no compression of this bridge: it is not ours to release.
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    const int64_t width = s.ljJCS.image_width;
    const int64_t comps = s.ljJCS.input_components;
    const int64_t seq = s.lljChannelSeq;
    const int64_t srcPixel = (seq == 2 || seq == 4 || seq == 5) ? 4 : comps;
    int64_t msg = 0, status = 0;
    if (lBytesPerLine < width * srcPixel) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n",
              static_cast<const void *>(pbyBuffer), static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    unsigned char *volatile row = nullptr;
    if (seq >= 2) {
        const size_t n = static_cast<size_t>(((comps * width) / 16 + 1) * 16);
        row = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, n, 0));
        if (row == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %d\n", static_cast<int>(ERR_LOWMEMORY),
                  static_cast<int>(n));
            return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
    }
    if (setjmp(s.errC.jump) != 0) {
        FreeMemoryInternal(row);
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    QXLOG(QXLOG_L2, "EncoderWriteStrip: Id=%d\n", id);
    int ro = 0, go = 1, bo = 2;
    if (seq == 3 || seq == 4) ro = 2, go = 1, bo = 0;
    if (seq == 5) ro = 1, go = 2, bo = 3;
    bool ok = true;
    for (int64_t l = 0; l < lLinesNum && ok && s.lljImagePosY < static_cast<int64_t>(s.ljJCS.image_height); ++l) {
        const uint8_t *src = pbyBuffer + l * lBytesPerLine;
        JSAMPROW rp;
        if (seq >= 2) {
            unsigned char *d = row;
            for (int64_t x = 0; x < width; ++x, src += srcPixel, d += 3) {
                d[0] = src[ro];
                d[1] = src[go];
                d[2] = src[bo];
            }
            rp = row;
        } else {
            rp = const_cast<JSAMPROW>(src);
        }
        Lib.write_scanlines(&s.ljJCS, &rp, 1);
        ++s.lljImagePosY;
        ok = Check(s, id, msg, status);
    }
    FreeMemoryInternal(row);
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

int64_t jpgLibJPEGEncoderFinish(uint8_t *pbyId, uint8_t **pbyJFIF, uint64_t *pulJFIFBufferSize, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyJFIF=%p\n", static_cast<void *>(pbyJFIF));
    if (Lib.handle == nullptr) return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    if (pbyJFIF == nullptr || pulJFIFBufferSize == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyJFIF=%p, pulJFIFBufferSize=%p\n", static_cast<void *>(pbyJFIF),
              static_cast<void *>(pulJFIFBufferSize));
        return Refuse(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    if (pbyId == nullptr) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    const int id = *pbyId;
    if (id == 0) return Refuse(0, 0, pStatus);
    if (!ValidId(id)) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    LibJpegSlot &s = Slots[id];
    if (s.kind != 1) {
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    QXLOG(QXLOG_L2, "Finish compression: Id=%d\n", id);
    int64_t msg = 0, status = 0;
    if (s.lljImagePosY <= 0 || s.ljJCS.image_height == 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value: ljJCS[byId].image_height=%d\n", static_cast<int>(s.ljJCS.image_height));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (s.lljImagePosY < static_cast<int64_t>(s.ljJCS.image_height)) {
        QXLOG(QXLOG_L1, "Warning!!Wrong jpeg length. byId=%d, lljImagePosY[byId]=%d, ljJCS[byId].image_height=%d\n",
              id, static_cast<int>(s.lljImagePosY), static_cast<int>(s.ljJCS.image_height));
        s.ljJCS.image_height = static_cast<JDIMENSION>(s.lljImagePosY);
        status = QS_ILLEGALDATA;
    }
    if (setjmp(s.errC.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    Lib.finish_compress(&s.ljJCS);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    Lib.destroy_compress(&s.ljJCS);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    memset(&s.ljJCS, 0, sizeof s.ljJCS);
    memset(&s.errC, 0, sizeof s.errC);
    QXLOG(QXLOG_L2, "Output image buffer: Id=%d\n", id);
    if (s.memBuffer != nullptr && s.memSize != 0) {
        const uint64_t len = s.memSize;
        auto *out = static_cast<uint8_t *>(AllocateMemory(*pbyJFIF, static_cast<size_t>(len + kStreamReserve), 0));
        if (out == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
                  static_cast<unsigned>(len + kStreamReserve));
            msg = ERR_LOWMEMORY;
            status = QS_LOWMEMORY;
        } else {
            *pbyJFIF = out;
            memcpy(out, s.memBuffer, static_cast<size_t>(len));
            *pulJFIFBufferSize = len;
        }
    }
    // The compression is destroyed: the reset only releases the buffers and the id.
    s.kind = 0;
    ReleaseBuffers(s);
    s.lljImagePosY = 0;
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    jpgReset(pbyId, 0);
    *pbyId = 0;
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

/* ---- Decompression ----------------------------------------------------------------- */

int64_t jpgLibJPEGDecoderInitialize(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                    int64_t lChannelSeq, int64_t *plBitsPerPixel, int64_t *plWidth,
                                    int64_t *plHeight, int64_t *plResolutionX, int64_t *plResolutionY,
                                    int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyJFIF=%p, ulJFIFSize=%u, lChannelSeq=%d\n", static_cast<const void *>(pbyJFIF),
          static_cast<unsigned>(ulJFIFSize), static_cast<int>(lChannelSeq));
    if (Lib.handle == nullptr) {
        QXLOG(QXLOG_L1, "Error!!LibJPEG isn't loaded.\n");
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    if (pbyJFIF == nullptr || ulJFIFSize == 0 || ulJFIFSize > QX_MAX_BLOCK) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyJFIF=%p, ulJFIFSize=%u\n", static_cast<const void *>(pbyJFIF),
              static_cast<unsigned>(ulJFIFSize));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (lChannelSeq >= 6 || lChannelSeq < 0) return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (pbyId == nullptr) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    if (*pbyId > JPG_MAX_IMAGE_ID) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        *pbyId = 0;
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (*pbyId != 0) jpgReset(pbyId, 0);
    int64_t status = 0;
    int64_t msg = jpgAssign(pbyId, &status);
    if (msg < 0) return Refuse(msg, status, pStatus);
    const int id = *pbyId;
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    LibJpegSlot &s = Slots[id];
    ReleaseBuffers(s);
    s.lljChannelSeq = s.lljImagePosY = 0;
    s.kind = 2;
    memset(s.text, 0, sizeof s.text);
    s.msg = s.status = 0;
    if (setjmp(s.errD.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    QXLOG(QXLOG_L7, "Set LibJPEG_jpeg_std_error()\n");
    SetupErrors(s.errD, id, 2);
    s.ljJDS.err = &s.errD.pub;
    QXLOG(QXLOG_L7, "Set LibJPEG_jpeg_CreateDecompress()\n");
    Lib.CreateDecompress(&s.ljJDS, kLibVersion, sizeof(struct jpeg_decompress_struct));
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Set image buffer\n");
    s.ownBuffer = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(ulJFIFSize), 0));
    if (s.ownBuffer == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    memcpy(s.ownBuffer, pbyJFIF, static_cast<size_t>(ulJFIFSize));
    s.memBuffer = s.ownBuffer;
    s.memSize = static_cast<unsigned long>(ulJFIFSize);
    QXLOG(QXLOG_L2, "Set LibJPEG_jpeg_mem_src()\n");
    Lib.mem_src(&s.ljJDS, s.memBuffer, s.memSize);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Set LibJPEG_jpeg_read_header()\n");
    if (Lib.read_header(&s.ljJDS, TRUE) != JPEG_HEADER_OK) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg format.\n");
        return Finish(pbyId, ERR_NODATA, QS_ILLEGALDATA, pStatus);
    }
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    const int comps = s.ljJDS.num_components;
    if (comps == 1) {
        s.ljJDS.out_color_space = JCS_GRAYSCALE;
    } else if (comps == 3 || comps == 4) {
        s.ljJDS.out_color_space = JCS_RGB;
    } else {
        QXLOG(QXLOG_L1, "Error!!Unsupported jpeg format.\n");
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    QXLOG(QXLOG_L2, "LibJPEG_jpeg_start_decompress: Id=%d\n", id);
    if (!Lib.start_decompress(&s.ljJDS)) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg format.\n");
        return Finish(pbyId, ERR_NODATA, QS_ILLEGALDATA, pStatus);
    }
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Check image info: Id=%d\n", id);
    if (s.ljJDS.data_precision != 8) {
        QXLOG(QXLOG_L1, "Error!!Unsupported jpeg format.\n");
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    if (s.ljJDS.output_width == 0 || s.ljJDS.output_height == 0) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg image size.\n");
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L2, "Output information: Id=%d\n", id);
    int64_t seq = lChannelSeq;
    if (s.ljJDS.output_components == 1) seq = 0;
    else if (seq == 0) seq = 1;
    s.lljChannelSeq = seq;
    const int64_t bpp = (seq == 2 || seq == 4 || seq == 5) ? 32 : (seq == 0 ? 8 : 24);
    if (plBitsPerPixel) {
        *plBitsPerPixel = bpp;
        QXLOG(QXLOG_L2, "Out: plBitsPerPixel[0]=%d\n", static_cast<int>(bpp));
    }
    if (plWidth) *plWidth = s.ljJDS.output_width;
    if (plHeight) *plHeight = s.ljJDS.output_height;
    if (plResolutionX && plResolutionY) {
        if (s.ljJDS.density_unit == 1) {
            *plResolutionX = s.ljJDS.X_density;
            *plResolutionY = s.ljJDS.Y_density;
        } else if (s.ljJDS.density_unit == 2) {
            *plResolutionX = static_cast<int64_t>(s.ljJDS.X_density * 2.54 + 0.5);
            *plResolutionY = static_cast<int64_t>(s.ljJDS.Y_density * 2.54 + 0.5);
        }
        QXLOG(QXLOG_L2, "Out: plResolutionX[0]=%d\n", static_cast<int>(*plResolutionX));
        QXLOG(QXLOG_L2, "Out: plResolutionY[0]=%d\n", static_cast<int>(*plResolutionY));
    }
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

int64_t jpgLibJPEGDecoderReadStrip(uint8_t *pbyId, uint8_t **pbyBuffer, int64_t lLinesNum, int64_t lBytesPerLine,
                                   int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: lLinesNum=%d, lBytesPerLine=%d\n", static_cast<int>(lLinesNum),
          static_cast<int>(lBytesPerLine));
    if (pbyBuffer == nullptr || lBytesPerLine < 1) return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (Lib.handle == nullptr) return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    if (pbyId == nullptr) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    const int id = *pbyId;
    if (!ValidId(id)) {
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        *pbyId = 0;
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    LibJpegSlot &s = Slots[id];
    if (s.kind != 2) {
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    const int64_t height = s.ljJDS.output_height, width = s.ljJDS.output_width;
    int64_t lines = lLinesNum;
    if (lines <= 0 && s.lljImagePosY == 0) lines = height;
    if (lines > height - s.lljImagePosY) lines = height - s.lljImagePosY;
    if (lines < 0) lines = 0;
    const int64_t seq = s.lljChannelSeq;
    int64_t msg = 0, status = 0;
    if (seq >= 6) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lljChannelSeq[byId]=%d\n", static_cast<int>(seq));
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    if (seq != 0 && s.ljJDS.output_components != 3) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lBitsPerPixel=%d\n", 8);
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    const int64_t outPixel = seq == 0 ? 1 : ((seq == 1 || seq == 3) ? 3 : 4);
    if (lBytesPerLine < width * outPixel) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lBytesPerLine=%d\n", static_cast<int>(lBytesPerLine));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L2, "DecoderReadStrip: Id=%d\n", id);
    if (lines == 0) return Finish(pbyId, 0, 0, pStatus);
    const auto bytes = qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(lBytesPerLine));
    // A caller's block is reused when it is large enough, else grown.
    auto *out = bytes && *bytes <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(*pbyBuffer, *bytes, 0)) : nullptr;
    if (out == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    *pbyBuffer = out;
    unsigned char *volatile row = nullptr;
    if (seq >= 2) {
        row = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(width) * 3, 0));
        if (row == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    if (setjmp(s.errD.jump) != 0) {
        FreeMemoryInternal(row);
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    for (int64_t l = 0; l < lines; ++l) {
        uint8_t *dst = out + l * lBytesPerLine;
        JSAMPROW rp = seq >= 2 ? row : dst;
        if (Lib.read_scanlines(&s.ljJDS, &rp, 1) != 1) {
            QXLOG(QXLOG_L1, "Warning!!Wrong jpeg length.\n");
            status = QS_ILLEGALDATA;
            break;
        }
        ++s.lljImagePosY;
        if (!Check(s, id, msg, status)) break;
        if (seq >= 2) {
            int ro = 0, go = 1, bo = 2, zo = 3;
            if (seq == 4) ro = 2, go = 1, bo = 0, zo = 3;
            if (seq == 5) ro = 1, go = 2, bo = 3, zo = 0;
            const unsigned char *p = row;
            for (int64_t x = 0; x < width; ++x, p += 3, dst += 4) {
                dst[ro] = p[0];
                dst[go] = p[1];
                dst[bo] = p[2];
                dst[zo] = 0;
            }
        } else if (seq == 3) {
            for (int64_t x = 0; x < width; ++x, dst += 3) {
                const uint8_t r = dst[0];
                dst[0] = dst[2];
                dst[2] = r;
            }
        }
    }
    FreeMemoryInternal(row);
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

int64_t jpgLibJPEGDecoderFinish(uint8_t *pbyId, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In\n");
    if (pbyId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (Lib.handle == nullptr) {
        QXLOG(QXLOG_L1, "Error!!LibJPEG isn't loaded.\n");
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    const int id = *pbyId;
    if (id == 0) return Refuse(0, 0, pStatus);
    if (!ValidId(id)) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    LibJpegSlot &s = Slots[id];
    if (s.kind != 2) {
        QXLOG(QXLOG_L1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    }
    int64_t msg = 0, status = 0;
    QXLOG(QXLOG_L2, "Finish decompression: Id=%d\n", id);
    if (setjmp(s.errD.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    if (s.lljImagePosY >= static_cast<int64_t>(s.ljJDS.output_height)) {
        if (!Lib.finish_decompress(&s.ljJDS)) {
            QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
            return Finish(pbyId, ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
        }
        if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    }
    // A decompression ended early is destroyed without finishing (libjpeg
    // refuses to finish with lines still unread); the reset destroys it.
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    jpgReset(pbyId, 0);
    *pbyId = 0;
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t jpgLibJPEGDecoderGetImageInfo(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                      int64_t *plBitsPerPixel, int64_t *plWidth, int64_t *plHeight,
                                      int64_t *plResolutionX, int64_t *plResolutionY, int64_t *pStatus) {
    if (pbyId == nullptr) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    if (*pbyId == 0) {
        uint8_t tmp = 0;
        const int64_t msg = jpgLibJPEGDecoderInitialize(&tmp, pbyJFIF, ulJFIFSize, 0, plBitsPerPixel, plWidth,
                                                        plHeight, plResolutionX, plResolutionY, pStatus);
        if (tmp != 0) jpgReset(&tmp, 0);
        return msg;
    }
    const int id = *pbyId;
    if (!ValidId(id) || Slots[id].kind != 2) return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    const LibJpegSlot &s = Slots[id];
    const int64_t seq = s.lljChannelSeq;
    if (plBitsPerPixel) *plBitsPerPixel = (seq == 2 || seq == 4 || seq == 5) ? 32 : (seq == 0 ? 8 : 24);
    if (plWidth) *plWidth = s.ljJDS.output_width;
    if (plHeight) *plHeight = s.ljJDS.output_height;
    if (plResolutionX && plResolutionY && (s.ljJDS.density_unit == 1 || s.ljJDS.density_unit == 2)) {
        const double f = s.ljJDS.density_unit == 2 ? 2.54 : 1.0;
        *plResolutionX = static_cast<int64_t>(s.ljJDS.X_density * f + (f > 1 ? 0.5 : 0));
        *plResolutionY = static_cast<int64_t>(s.ljJDS.Y_density * f + (f > 1 ? 0.5 : 0));
    }
    return Refuse(0, 0, pStatus);
}
