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
 * used, from its installed header. Decompression is in JPGJpegLibDecoder.cpp.
 */
#include <dlfcn.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "core/Public.h"
#include "core/QXGlobal.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGJpegLibPrivate.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

static constexpr const char kLogSource[] = "JPGJpegLib";

namespace ljbridge {

// Entry points and handle of the loaded library, shared by the whole bridge. A non-null handle is
// the one test for "loaded" that the other functions make before they call through it.
Binding Lib = {};
// Indexed directly by image id. The loops run from 1, so element 0 belongs to no image and id 0
// can mean "no image". libjpeg and the error manager keep addresses inside these elements, so a
// slot must not move or be copied while a coding is open.
LibJpegSlot Slots[JPG_MAX_IMAGE_ID + 1];
// Stays 0 until the first jpgReset has run. Until then ResetSlot makes no library call and
// releases no buffer; it only clears the fields.
int32_t BridgeReady = 0;

}  // namespace ljbridge

using namespace ljbridge;

/* ---- Binding ---------------------------------------------------------------- */

namespace {

// Order matters: entry i here is stored through element i of EntrySlots(). A name added or moved
// in one list must be added or moved in the other, and the size 18 also stands in the load loop.
constexpr const char *kEntryNames[18] = {
    "jpeg_std_error",     "jpeg_CreateCompress",  "jpeg_stdio_dest",        "jpeg_set_defaults",
    "jpeg_set_quality",   "jpeg_start_compress",  "jpeg_write_scanlines",   "jpeg_finish_compress",
    "jpeg_destroy_compress", "jpeg_CreateDecompress", "jpeg_stdio_src",     "jpeg_read_header",
    "jpeg_start_decompress", "jpeg_read_scanlines", "jpeg_finish_decompress", "jpeg_destroy_decompress",
    "jpeg_mem_dest",      "jpeg_mem_src"};

// Gives the addresses of the function pointers in Lib as untyped slots, so that one loop can fill
// pointers of different types with dlsym results. The table holds addresses, not values, so it
// stays valid when Lib is overwritten with an empty Binding.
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

}  // namespace

/* ---- Slots --------------------------------------------------------------------- */

namespace ljbridge {

// Releases the memory of the slot's buffers with the allocators that made them.
void ReleaseBuffers(LibJpegSlot &s) {
    // memBuffer starts out equal to ownBuffer. A different pointer means that it was moved to
    // another block, which needs its own release; when both are equal, the release of ownBuffer
    // below covers it and the block is not freed twice.
    if (s.memBuffer != nullptr && s.memBuffer != s.ownBuffer) {
        if (s.libDest)
            free(s.memBuffer);   // grown by libjpeg's memory destination with malloc
        else
            FreeMemoryInternal(s.memBuffer);
    }
    FreeMemoryInternal(s.ownBuffer);
    FreeMemoryInternal(s.tailRow);
    s.memBuffer = nullptr;
    s.ownBuffer = nullptr;
    s.tailRow = nullptr;
    s.memSize = 0;
    s.libDest = 0;
}

}  // namespace ljbridge

namespace {

// Brings one slot back to the empty state. The libjpeg object is destroyed first, while its struct
// and error manager are still intact, and only then are the structs cleared, the buffers released
// and the slot marked free. jpgReset calls this with the global lock held.
void ResetSlot(int id) {
    LibJpegSlot &s = Slots[id];
    s.msg = s.status = 0;
    memset(s.text, 0, sizeof s.text);
    // With no library loaded the entry points are null, so the destroy call is skipped. The
    // bridge's own buffers are still released further down.
    if (BridgeReady == 1 && Lib.handle != nullptr) {
        // Destroying never raises an error; the jump context is armed all the same.
        BridgeError *e = s.kind == SlotKind::Compression ? &s.errC : &s.errD;
        if (s.kind != SlotKind::Free && setjmp(e->jump) == 0) {
            if (s.kind == SlotKind::Compression)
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
    s.tailRow = nullptr;
    s.memSize = 0;
    s.libDest = 0;
    s.kind = SlotKind::Free;
}

/* ---- Error manager ----------------------------------------------------------- */

void RecordCode(LibJpegSlot &s, int code, SlotKind kind) {
    auto in = [code](std::initializer_list<int> l) {
        for (int v : l)
            if (v == code) return true;
        return false;
    };
    // Maps libjpeg's message number to the bridge's (message, status) pair. The last group sets
    // only a status and leaves the message to the fallback below. Numbers in no group, such as 40,
    // leave both open.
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
        // Worked cases: code 40 in a compression gives ERR_PROCESSFAILED with QS_PROCESSFAILED,
        // and in a decompression ERR_NODATA with QS_ILLEGALDATA. A status that is already
        // negative, from the table or from an earlier warning, is kept. After this block the
        // message is negative, which Finish needs in order to release the id.
        if (kind == SlotKind::Compression) {
            s.msg = ERR_PROCESSFAILED;
            if (s.status >= 0) s.status = QS_PROCESSFAILED;
        } else {
            s.msg = ERR_NODATA;
            if (s.status >= 0) s.status = QS_ILLEGALDATA;
        }
    }
}

// libjpeg calls this for fatal errors and relies on it not returning. It records the failure in
// the slot and jumps to the setjmp of the bridge call that is running, so each bridge call must
// arm its own jump before it enters libjpeg; a jump buffer left from a call that has returned must
// not be used.
void jpgLibJPEGError_Exit(j_common_ptr cinfo) {
    // The cast from the public error struct to BridgeError holds only while pub is the first
    // member of BridgeError.
    BridgeError *e = reinterpret_cast<BridgeError *>(cinfo->err);
    int id = 0;
    // The slot is found by the address of the libjpeg struct, which lies inside it. The id stored
    // by SetupErrors is used only if no slot matches.
    for (int i = 1; i <= JPG_MAX_IMAGE_ID && id == 0; ++i)
        if (reinterpret_cast<void *>(cinfo) == &Slots[i].ljJCS || reinterpret_cast<void *>(cinfo) == &Slots[i].ljJDS)
            id = i;
    if (id == 0) id = e->id;
    if (ValidId(id)) {
        LibJpegSlot &s = Slots[id];
        // format_message may write up to JMSG_LENGTH_MAX bytes without being told the buffer size,
        // so the text field must be at least that long.
        cinfo->err->format_message(cinfo, s.text);
        s.text[sizeof s.text - 1] = '\0';
        QXLOG(QXLOG_L1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.text);
        RecordCode(s, cinfo->err->msg_code, e->kind);
    }
    longjmp(e->jump, 1);
}

// Left empty to replace libjpeg's default, which prints to stderr.
void jpgLibJPEGOutputMessage(j_common_ptr) {}

// Warnings (corrupt data that libjpeg works around) become a status.
void EmitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages; the trace messages are
    // dropped.
    if (level >= 0) return;
    BridgeError *e = reinterpret_cast<BridgeError *>(cinfo->err);
    cinfo->err->num_warnings++;
    if (!ValidId(e->id)) return;
    LibJpegSlot &s = Slots[e->id];
    // Only the first warning after SetupErrors is formatted and logged, so a badly damaged stream
    // does not flood the log. Later ones are still counted and still set the status.
    if (!e->warned) {
        e->warned = 1;
        cinfo->err->format_message(cinfo, s.text);
        s.text[sizeof s.text - 1] = '\0';
        QXLOG(QXLOG_L1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.text);
    }
    // An earlier negative status is not overwritten. The message stays untouched, so a warning
    // alone does not end the call.
    if (s.status >= 0) s.status = QS_ILLEGALDATA;
}

}  // namespace

namespace ljbridge {

// Prepares one error manager for a coding. jpeg_std_error fills in all the default handlers, so
// the three replacements must come after it. It touches only pub, so a jump buffer armed before
// this call stays valid.
void SetupErrors(BridgeError &e, int id, SlotKind kind) {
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
    // Both branches clear the recorded pair once it is handed over, so that one event is not
    // reported again by the next call on the same id.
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

// Common exit of the calls that hold a slot. A negative message ends the coding: jpgReset releases
// the slot and sets the caller's id to 0. A negative status with a message of 0 or more leaves the
// id usable. pbyId must not be null here.
int64_t Finish(uint8_t *pbyId, int64_t msg, int64_t status, int64_t *pStatus) {
    if (msg < 0) {
        QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", *pbyId);
        jpgReset(pbyId, 0);
    }
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// Exit for calls turned away before they touch a slot. Unlike Finish it leaves the id and any open
// coding as they are.
int64_t Refuse(int64_t msg, int64_t status, int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    return msg;
}

// The checks every bridge call makes of the binding, the caller's id pointer
// and the id, logged under the calling function's name (fn). Each returns
// false when the call ends there, with its message code in *pResult and the
// status written.

bool LibraryLoaded(const char *fn, int64_t *pStatus, int64_t *pResult) {
    if (Lib.handle != nullptr) return true;
    QXLOG_NAMED(QXLOG_L1, fn, "Error!!LibJPEG isn't loaded.\n");
    *pResult = Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
    return false;
}

// The slot of the caller's id for a coding of `kind`, or nullptr when the
// call ends here. With IdUse::Start the slot is that of a fresh id, written
// into *pbyId.
LibJpegSlot *CheckedSlot(const char *fn, uint8_t *pbyId, SlotKind kind, IdUse use, int64_t *pStatus,
                         int64_t *pResult) {
    if (pbyId == nullptr) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
        *pResult = Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
        return nullptr;
    }
    int id = *pbyId;
    // Ending with id 0 is a successful no-op: the null slot tells the caller to return, and the
    // result and status are both 0.
    if (use == IdUse::End && id == 0) {
        *pResult = Refuse(0, 0, pStatus);
        return nullptr;
    }
    if (use == IdUse::Continue && !ValidId(id)) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!Wrong calling sequence. byId=%d\n", id);
        *pbyId = 0;
        *pResult = Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
        return nullptr;
    }
    // Keeps the index into Slots within bounds. A start call also clears the caller's id, so that
    // a retry begins with a fresh one.
    if (id > JPG_MAX_IMAGE_ID) {
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!Illegal image Id: byId=%d\n", id);
        if (use == IdUse::Start) *pbyId = 0;
        *pResult = Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
        return nullptr;
    }
    if (use == IdUse::Start) {
        // A start on an id still in use drops the old coding first; its unfinished output is lost.
        // jpgAssign then claims a new id, which may differ from the old one.
        if (id != 0) jpgReset(pbyId, 0);
        int64_t status = 0;
        const int64_t msg = jpgAssign(pbyId, &status);
        if (msg < 0) {
            *pResult = Refuse(msg, status, pStatus);
            return nullptr;
        }
        return &Slots[*pbyId];
    }
    LibJpegSlot &s = Slots[id];
    if (s.kind != kind) {
        // The id names no coding of this kind in the bridge: not ours to release.
        QXLOG_NAMED(QXLOG_L1, fn, "Error!!Wrong calling sequence. byId=%d\n", id);
        *pResult = Refuse(ERR_NODATA, QS_PROCESSFAILED, pStatus);
        return nullptr;
    }
    return &s;
}

}  // namespace ljbridge

/* ---- Ids of both back ends ---------------------------------------------------- */

void jpgReset(uint8_t *pbyImageId, int64_t all) {
    QXLOG(QXLOG_L6, "In\n");
    // Selects what is reset: -1 means all ids, another value just that id. The caller's id is an
    // unsigned byte and so cannot turn into -1 by itself. Id 0 matches no slot.
    int32_t work = 0;
    // A null pointer is accepted only together with a nonzero all; otherwise there is nothing to
    // reset.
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
    // Under the global lock, as the id claim that hands a slot to another
    // thread reads the same table.
    LockGlobalMutex();
    for (int i = 1; i <= JPG_MAX_IMAGE_ID; ++i)
        if (work == -1 || work == i) ResetSlot(i);
    BridgeReady = 1;
    UnlockGlobalMutex();
    // The same selection goes to the own codec, because both back ends share one id space and an
    // id must be released in both.
    QXJPGResetJpeg(&work);
    if (pbyImageId != nullptr) {
        *pbyImageId = 0;
        QXLOG(QXLOG_L6, "Out: pbyImageId[0]=%d\n", 0);
    }
    QXLOG(QXLOG_L6, "Out\n");
}

// Claims a new id for the caller. Whatever id the caller still holds is reset first, so the
// previous value of *pbyImageId must be 0 or an id the caller owns. On failure the id is left at
// 0.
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

// Copies the library's default name, 13 characters and the ending zero, so size must be at least
// 14. A smaller buffer gets an empty string and the result is 0, not a cut-off name.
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

// Closes the library and clears all entry points. Open codings should be ended first: once the
// handle is null, ResetSlot can no longer call libjpeg to destroy them.
void jpgLibJPEGFreeLibrary() {
    QXLOG(QXLOG_L3, "\n");
    if (Lib.handle != nullptr) dlclose(Lib.handle);
    Lib = Binding{};
}

// Loads the library once; with one already loaded, or with a null path, it does nothing. Failure
// is not reported through the result or the status, which are both 0 in each case. Callers must
// ask jpgLibJPEGIsLoaded afterwards.
int32_t jpgLibJPEGLoadLibrary(const char *path, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In\n");
    if (Lib.handle == nullptr && path != nullptr) {
        jpgLibJPEGFreeLibrary();
        // An absolute path, or a plain name for the system loader's search;
        // a relative path would load from the current directory.
        const bool allowed = path[0] == '/' || (path[0] != '\0' && strchr(path, '/') == nullptr);
        // "/usr/lib/x.so" and "libjpeg.so.62" pass the test; "lib/x.so" and an empty string do
        // not, and take the same path as a failed dlopen. RTLD_LOCAL keeps the library's symbols
        // from resolving references in libraries loaded later.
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
            // One missing entry drops the whole library. A non-null handle therefore means that
            // all 18 pointers are set, and the callers need not test them one by one. A library
            // without the memory source and destination calls is refused here.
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

namespace {

// Writes `height` into the frame header (SOF0 to SOF2) of a finished stream.
void SetFrameHeight(unsigned char *stream, unsigned long size, uint16_t height) {
    // A valid stream starts with the two SOI bytes FF D8; the walk over the marker segments begins
    // right after them.
    if (stream == nullptr || size < 4 || stream[0] != 0xFF || stream[1] != 0xD8) return;
    // The bound i + 8 < size keeps the height bytes and the length bytes of each visited segment
    // inside the stream. The walk also ends at the first byte that is not FF, where no marker
    // starts.
    for (unsigned long i = 2; i + 8 < size && stream[i] == 0xFF;) {
        const unsigned char marker = stream[i + 1];
        if (marker >= 0xC0 && marker <= 0xC2) {
            // After the two marker bytes come two length bytes and one precision byte, so the
            // height stands at offsets 5 and 6, high byte first. A height of 300 is written as 01
            // 2C.
            stream[i + 5] = static_cast<unsigned char>(height >> 8);
            stream[i + 6] = static_cast<unsigned char>(height & 0xFF);
            return;
        }
        // The segment length counts its own two bytes but not the marker, hence the extra 2. An
        // APP0 segment at offset 2 with length 16 leads to offset 20.
        i += 2 + ((static_cast<unsigned long>(stream[i + 2]) << 8) | stream[i + 3]);
    }
}

}  // namespace

// Starts a compression and returns its id in *pbyId. The parameters are checked before any id is
// claimed, so a refused value leaves an existing coding of the caller alone. After the claim every
// failure goes through Finish, which releases the new id. On success the strips follow, then the
// finish call.
int64_t jpgLibJPEGEncoderInitialize(uint8_t *pbyId, int64_t lQuality, int64_t lChannelSeq, int64_t lBitsPerPixel,
                                    int64_t lWidth, int64_t lHeight, int64_t lResolutionX, int64_t lResolutionY,
                                    int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: lQuality=0x%X, lChannelSeq=%d, lBitsPerPixel=%d, lWidth=%d, lHeight=%d\n",
          static_cast<unsigned>(lQuality), static_cast<int>(lChannelSeq), static_cast<int>(lBitsPerPixel),
          static_cast<int>(lWidth), static_cast<int>(lHeight));
    int32_t quality = 0, sampling = 0;
    jpgDecodeQualityByte(lQuality, &quality, &sampling);
    int64_t refused = 0;
    if (!LibraryLoaded(__func__, pStatus, &refused)) return refused;
    if (lChannelSeq >= 6 || lChannelSeq < 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    // 8 bits go only with channel order 0, and 32 bits only with 2, 4 and 5, the orders with four
    // bytes per pixel. 24 bits are refused for those three.
    if ((lBitsPerPixel == 8 && lChannelSeq != 0) ||
        (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) ||
        (lBitsPerPixel == 24 && (lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5)) ||
        (lBitsPerPixel == 32 && (lChannelSeq == 0 || lChannelSeq == 1 || lChannelSeq == 3))) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
        return Refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    // 65500 is libjpeg's own limit for a dimension. It also keeps the height within the 16 bits of
    // the frame header, which SetFrameHeight relies on.
    if (lWidth < 1 || lHeight < 1 || lWidth > 65500 || lHeight > 65500) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lWidth=%d, lHeight=%d\n", static_cast<int>(lWidth),
              static_cast<int>(lHeight));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (sampling == 255) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lQXJpgSampling=%d, lQXQuality=%d\n", 255, quality);
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Compression, IdUse::Start, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    int64_t msg = 0, status = 0;
    QXLOG(QXLOG_L2, "nDoGetID=%d, byId=%d\n", 1, id);
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    ReleaseBuffers(s);
    s.lljImagePosY = 0;
    // Marked before the create call, so that a failure from here on makes ResetSlot destroy the
    // object. Destroying a struct that is still zeroed is harmless in libjpeg, which tests its
    // memory manager pointer first.
    s.kind = SlotKind::Compression;
    memset(s.text, 0, sizeof s.text);
    s.msg = s.status = 0;
    const int components = lBitsPerPixel == 8 ? 1 : 3;
    // Memory destination: 35 percent of the raw size, at least 4,000,000 bytes.
    const double raw =
        (static_cast<double>(lBitsPerPixel) * static_cast<double>(lWidth) * static_cast<double>(lHeight) + 7) / 8;
    // 3000 x 2000 pixels at 24 bits are 18,000,000 raw bytes and give 6,300,000 here. 1000 x 1000
    // pixels would give 1,050,000 and are raised to 4,000,000. The size is only a starting point,
    // as the memory destination grows when it is full.
    size_t start = static_cast<size_t>(raw * 0.35);
    if (start < 4000000) start = 4000000;
    // Landing point for a libjpeg error in any call below. It is armed before the first library
    // call because even creating the object can fail, for example when the struct size or version
    // does not match.
    if (setjmp(s.errC.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    SetupErrors(s.errC, id, SlotKind::Compression);
    s.ljJCS.err = &s.errC.pub;
    Lib.CreateCompress(&s.ljJCS, kLibVersion, sizeof(struct jpeg_compress_struct));
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    s.ownBuffer = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, start, 0));
    if (s.ownBuffer == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
              static_cast<unsigned>(start));
        return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    // One line for completing the last MCU row of a coding finished early.
    const size_t tailBytes = static_cast<size_t>(components) * static_cast<size_t>(lWidth);
    // Sized for a line as libjpeg receives it, after channel conversion: 3 bytes per pixel for
    // colour, even if the source has 4.
    s.tailRow = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, tailBytes, QXMEM_ZERO));
    if (s.tailRow == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
              static_cast<unsigned>(tailBytes));
        return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    s.memBuffer = s.ownBuffer;
    s.memSize = start;
    s.libDest = 1;
    // libjpeg keeps the addresses of memBuffer and memSize and writes the final pointer and length
    // there when the compression finishes. If it outgrows the start buffer it moves to a malloc
    // block and does not free ours, which is why ownBuffer keeps the first pointer.
    Lib.mem_dest(&s.ljJCS, &s.memBuffer, &s.memSize);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    s.ljJCS.image_width = static_cast<JDIMENSION>(lWidth);
    s.ljJCS.image_height = static_cast<JDIMENSION>(lHeight);
    s.ljJCS.input_components = components;
    // Orders 1 to 5 all count as RGB for libjpeg, since the strip writer rearranges the other
    // orders into RGB first. Order 0 is gray.
    if (lChannelSeq >= 1 && lChannelSeq <= 5) {
        s.lljChannelSeq = lChannelSeq;
        s.ljJCS.in_color_space = JCS_RGB;
    } else {
        s.lljChannelSeq = 0;
        s.ljJCS.in_color_space = JCS_GRAYSCALE;
    }
    // Needs in_color_space to be set, and overwrites density, sampling factors and quantization
    // tables. The settings below must therefore come after it.
    Lib.set_defaults(&s.ljJCS);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    // Unit 1 means dots per inch. The two resolutions are cut to 16 bits, the width of the JFIF
    // fields.
    s.ljJCS.density_unit = 1;
    s.ljJCS.X_density = static_cast<UINT16>(lResolutionX);
    s.ljJCS.Y_density = static_cast<UINT16>(lResolutionY);
    if (components == 3 && s.ljJCS.comp_info == nullptr) {
        // jpeg_set_defaults made no component records: a broken library.
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, ERR_PROCESSFAILED, QS_PROCESSFAILED, pStatus);
    }
    if (components == 3) {
        // Sampling 32 halves the chroma horizontally, 16 vertically and 48 both ways; other values
        // keep full chroma. For 48 the first component has factors 2 x 2 against 1 x 1, so an MCU
        // covers 16 x 16 pixels.
        s.ljJCS.comp_info[0].h_samp_factor = (sampling == 32 || sampling == 48) ? 2 : 1;
        s.ljJCS.comp_info[0].v_samp_factor = (sampling == 16 || sampling == 48) ? 2 : 1;
        for (int i = 1; i < 3; ++i) s.ljJCS.comp_info[i].h_samp_factor = s.ljJCS.comp_info[i].v_samp_factor = 1;
    }
    // TRUE limits the quantization values to 255, so that the stream stays readable for baseline
    // decoders at low quality.
    Lib.set_quality(&s.ljJCS, quality, TRUE);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "LibJPEG_jpeg_start_compress: Id=%d\n", id);
    // TRUE writes all tables into the stream, so that it can be decoded on its own.
    Lib.start_compress(&s.ljJCS, TRUE);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

// Feeds lLinesNum lines, lBytesPerLine apart, to an open compression. It may be called repeatedly;
// the slot counts the lines so far. A null buffer is refused and leaves the coding open, while a
// line length that is too short, a lack of memory or a libjpeg error ends it and clears the id.
int64_t jpgLibJPEGEncoderWriteStrip(uint8_t *pbyId, const uint8_t *pbyBuffer, int64_t lLinesNum,
                                    int64_t lBytesPerLine, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n", static_cast<const void *>(pbyBuffer),
          static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
    int64_t refused = 0;
    if (!LibraryLoaded(__func__, pStatus, &refused)) return refused;
    if (lLinesNum < 1) {
        if (pbyId) *pbyId = 0;
        return Refuse(0, 0, pStatus);
    }
    if (pbyBuffer == nullptr || lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n",
              static_cast<const void *>(pbyBuffer), static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Compression, IdUse::Continue, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    const int64_t width = s.ljJCS.image_width;
    const int64_t comps = s.ljJCS.input_components;
    const int64_t seq = s.lljChannelSeq;
    // Orders 2, 4 and 5 have four bytes per source pixel, though libjpeg gets three. For a width
    // of 100 the lines must then be at least 400 bytes apart.
    const int64_t srcPixel = (seq == 2 || seq == 4 || seq == 5) ? 4 : comps;
    int64_t msg = 0, status = 0;
    if (lBytesPerLine < width * srcPixel) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%d, lBytesPerLine=%d\n",
              static_cast<const void *>(pbyBuffer), static_cast<int>(lLinesNum), static_cast<int>(lBytesPerLine));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    // A raw block, not a QXBlock: libjpeg's error exit longjmps back to the
    // setjmp below, which skips destructors, so both paths free it by hand.
    unsigned char *volatile row = nullptr;
    if (seq >= 2) {
        // Rounds up to the next multiple of 16 above the line length: 300 bytes give 304, and 320
        // give 336.
        const size_t n = static_cast<size_t>(((comps * width) / 16 + 1) * 16);
        row = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, n, 0));
        if (row == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %d\n", static_cast<int>(ERR_LOWMEMORY),
                  static_cast<int>(n));
            return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
    }
    // Armed anew in each call, because the jump buffer of the start call became invalid when that
    // call returned.
    if (setjmp(s.errC.jump) != 0) {
        FreeMemoryInternal(row);
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    QXLOG(QXLOG_L2, "EncoderWriteStrip: Id=%d\n", id);
    // Offsets of red, green and blue within a source pixel. Order 2 reads the first three bytes
    // and skips the fourth, 3 and 4 have blue first, and 5 skips the leading byte.
    int ro = 0, go = 1, bo = 2;
    if (seq == 3 || seq == 4) ro = 2, go = 1, bo = 0;
    if (seq == 5) ro = 1, go = 2, bo = 3;
    bool ok = true;
    // Lines beyond the image height given at the start are ignored without an error, so an
    // oversized last strip does no harm.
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
            // Orders 0 and 1 already match libjpeg's layout and are passed without a copy. The
            // cast only suits libjpeg's signature; compression reads the line and does not change
            // it.
            rp = const_cast<JSAMPROW>(src);
        }
        Lib.write_scanlines(&s.ljJCS, &rp, 1);
        ++s.lljImagePosY;
        ok = Check(s, id, msg, status);
        // Keeps the strip's last line, already converted, in case the coding ends here; the source
        // buffer belongs to the caller and may be gone by then. If the loop stops at the image
        // height before this point, no copy is needed, as the image is complete.
        if (ok && l + 1 == lLinesNum && s.tailRow != nullptr)
            memcpy(s.tailRow, rp, static_cast<size_t>(comps * width));
    }
    FreeMemoryInternal(row);
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

// Ends the compression, copies the stream into a block for the caller and releases the id. Fewer
// lines than announced are no failure: the caller gets a valid shorter image with a status of
// QS_ILLEGALDATA and a message of 0.
int64_t jpgLibJPEGEncoderFinish(uint8_t *pbyId, uint8_t **pbyJFIF, uint64_t *pulJFIFBufferSize, int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyJFIF=%p\n", static_cast<void *>(pbyJFIF));
    int64_t refused = 0;
    if (!LibraryLoaded(__func__, pStatus, &refused)) return refused;
    if (pbyJFIF == nullptr || pulJFIFBufferSize == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyJFIF=%p, pulJFIFBufferSize=%p\n", static_cast<void *>(pbyJFIF),
              static_cast<void *>(pulJFIFBufferSize));
        return Refuse(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Compression, IdUse::End, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    QXLOG(QXLOG_L2, "Finish compression: Id=%d\n", id);
    int64_t msg = 0, status = 0;
    // Without a single line there is no image and no line to repeat, so the coding is ended with
    // an error.
    if (s.lljImagePosY <= 0 || s.ljJCS.image_height == 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value: ljJCS[byId].image_height=%d\n", static_cast<int>(s.ljJCS.image_height));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    const bool early = s.lljImagePosY < static_cast<int64_t>(s.ljJCS.image_height);
    if (early) {
        QXLOG(QXLOG_L1, "Warning!!Wrong jpeg length. byId=%d, lljImagePosY[byId]=%d, ljJCS[byId].image_height=%d\n",
              id, static_cast<int>(s.lljImagePosY), static_cast<int>(s.ljJCS.image_height));
        status = QS_ILLEGALDATA;
    }
    if (setjmp(s.errC.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    if (early) {
        // libjpeg codes whole MCU rows and has written the frame height in the
        // header already: complete the last MCU row with copies of the last
        // line, end the coding there, and put the lines written into the frame
        // header, so that the stream holds exactly those lines.
        const int64_t mcuRow = static_cast<int64_t>(s.ljJCS.max_v_samp_factor) * DCTSIZE;
        // Example: with 100 of 300 lines written and an MCU row of 16 lines, end is 112 and the
        // last line is repeated 12 times. The minimum matters near the bottom: with a height of
        // 105 the end is 105, and libjpeg fills the last MCU row itself.
        const int64_t end = std::min<int64_t>((s.lljImagePosY + mcuRow - 1) / mcuRow * mcuRow,
                                              static_cast<int64_t>(s.ljJCS.image_height));
        for (int64_t y = s.lljImagePosY; y < end; ++y) {
            JSAMPROW rp = s.tailRow;
            Lib.write_scanlines(&s.ljJCS, &rp, 1);
        }
        // jpeg_finish_compress raises an error when fewer lines than image_height were written, so
        // the height is lowered to the lines now supplied.
        s.ljJCS.image_height = static_cast<JDIMENSION>(end);
    }
    // Writes out the remaining data and stores the final pointer and length in memBuffer and
    // memSize. The header can be patched only after this, as the stream may lie in another block
    // than before.
    Lib.finish_compress(&s.ljJCS);
    if (early) SetFrameHeight(s.memBuffer, s.memSize, static_cast<uint16_t>(s.lljImagePosY));
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    Lib.destroy_compress(&s.ljJCS);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    memset(&s.ljJCS, 0, sizeof s.ljJCS);
    memset(&s.errC, 0, sizeof s.errC);
    QXLOG(QXLOG_L2, "Output image buffer: Id=%d\n", id);
    if (s.memBuffer != nullptr && s.memSize != 0) {
        const uint64_t len = s.memSize;
        // The pointer already in *pbyJFIF is passed to AllocateMemory, so the caller must have set
        // it before the call. The block is kStreamReserve bytes longer than the length reported in
        // *pulJFIFBufferSize.
        auto *out = static_cast<uint8_t *>(AllocateMemory(*pbyJFIF, static_cast<size_t>(len + kStreamReserve), 0));
        if (out == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
                  static_cast<unsigned>(len + kStreamReserve));
            // No early return here: the slot must still be released below. The caller's pointer
            // and size stay as they were.
            msg = ERR_LOWMEMORY;
            status = QS_LOWMEMORY;
        } else {
            *pbyJFIF = out;
            memcpy(out, s.memBuffer, static_cast<size_t>(len));
            *pulJFIFBufferSize = len;
        }
    }
    // The compression is destroyed: the reset only releases the buffers and the id.
    s.kind = SlotKind::Free;
    // Clears the buffer pointers as well, so the release inside jpgReset finds nothing left to
    // free.
    ReleaseBuffers(s);
    s.lljImagePosY = 0;
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    jpgReset(pbyId, 0);
    *pbyId = 0;
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}
