/*
 * JPGCommon.cpp - shared pieces of the own baseline codec: the image-id
 * table with its coder records, the entropy-coded segment lists, the
 * allocation shorthands, the byte-order helpers (with the switch that picks
 * the writers for the host once) and marker scanner of the stream format,
 * and the baseline tables (quality scaling of the standard quantisers, the
 * standard Huffman tables and the table builders).
 *
 * Ids 1 to 64 are claimed under the library's global lock, lowest first.
 * Releasing an id takes the same lock: the claim of another thread reads
 * every busy flag and frees a record left behind, so a release must not
 * clear a flag or a pointer while a claim is scanning.
 */
#include <cstring>

#include "core/Public.h"
#include "core/QXGlobal.h"
#include "jpeg/JPGCodec.h"

// Keeps the state and tables that the encoder and decoder share. An id handed out by
// jpgAssignImageId is an index into CoderTable; the record that jpgAttachCoder hangs there owns
// its stream, its segment list and its tables, and QXJPGResetJpeg gives them all back through
// jpgFreeCoderContents. Huffman tables are made in two steps: the loaders set only counts and
// symbols, then jpgBuildHuffTb derives codes and search tables and has jpgSortHuffTb index them.
// Quantisers likewise need jpgBuildQuantTb after jpgInitBaselineDCTQuantTb. Claims and releases
// run under the global lock, whereas the lookup and the attachment of a record take no lock.
static constexpr const char kLogSource[] = "JPGCommon";

/* ---- Constant tables ------------------------------------------------------ */

const uint8_t jpgZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Base divisors at scale 1, which jpgInitBaselineDCTQuantTb divides by a factor that grows with
// the quality.
const uint8_t jpgLumQuantK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t jpgChromQuantK2[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry i counts the codes of length i + 1. The counts of a table must add up to the length of its
// symbol list, here 12, because LoadHuff copies as many symbols as the counts say.
const uint8_t jpgDCLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t jpgDCLumVal[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t jpgDCChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t jpgDCChromVal[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// These counts add up to 162, the length of the symbol list, as do those of the chrominance table.
const uint8_t jpgACLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t jpgACLumVal[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t jpgACChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t jpgACChromVal[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

namespace {

// Scale factors of the fast DCT, 16384 * s(i) * s(j), natural order.
constexpr int32_t kAANScales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725, 17855,
    12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722, 25172, 22654,
    19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  12873, 17855,
    16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

/* ---- Id table ------------------------------------------------------------- */

JPGCoder *CoderTable[JPG_MAX_IMAGE_ID + 1] = {};
// 0 marks a free slot. Slot 0 is never claimed, so an id of 0 can stand for "no id".
int32_t BusyTable[JPG_MAX_IMAGE_ID + 1] = {};
// Stays 0 until the first QXJPGResetJpeg has run. jpgAssignImageId resets before it claims, so the
// flag is 1 before an id is given out.
int32_t TableReady = 0;

// The caller must hold the global lock. The contents go first, since the pointers to them lie in
// the record that is freed after them.
void ReleaseSlot(int32_t i) {
    if (TableReady == 1 && CoderTable[i] != nullptr) {
        jpgFreeCoderContents(CoderTable[i]);
        FreeMemoryInternal(CoderTable[i]);
    }
    CoderTable[i] = nullptr;
    BusyTable[i] = 0;
}

}  // namespace

// Releases what the id names: a value from 0 to 64 releases that slot, -1 releases all slots, and
// other values release nothing. The caller's id becomes 0 in each case, so it no longer refers to
// a slot that another thread may claim. A null pointer counts as success.
int64_t QXJPGResetJpeg(int32_t *pnJPGImageId) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: pnJPGImageId=%p\n", static_cast<void *>(pnJPGImageId));
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L3, "Message: null image Id pointer.\n");
        QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
        return JPGMsg_Ok;
    }
    const int32_t id = *pnJPGImageId;
    QXLOG(QXLOG_L3, "In: pnJPGImageId[0]=%d\n", id);
    LockGlobalMutex();
    // With id -1 the first test never matches, so the loop runs through all 65 slots instead of
    // stopping at one.
    for (int32_t i = 0; i <= JPG_MAX_IMAGE_ID; ++i) {
        if (id == i) {
            ReleaseSlot(i);
            break;
        }
        if (id == -1) ReleaseSlot(i);
    }
    // Set after the loop and still under the lock, so the very first reset only clears the slots
    // and frees no record.
    TableReady = 1;
    UnlockGlobalMutex();
    *pnJPGImageId = 0;
    QXLOG(QXLOG_L3, "Out: pnJPGImageId[0]=%d\n", 0);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return JPGMsg_Ok;
}

// Gives the caller the lowest free id. The value passed in is read and released first, so it must
// be initialised: a leftover 5 would release slot 5, and -1 would release every image. When all 64
// slots are taken the result is JPGMsg_Busy and the caller's id is 0.
int64_t jpgAssignImageId(int32_t *pnJPGImageId) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: pnJPGImageId=%p\n", static_cast<void *>(pnJPGImageId));
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    QXLOG(QXLOG_L3, "In: pnJPGImageId[0]=%d\n", *pnJPGImageId);
    // The reset takes and gives back the global lock itself, so it has to finish before the lock
    // is taken here.
    QXJPGResetJpeg(pnJPGImageId);
    LockGlobalMutex();
    int64_t result = JPGMsg_Busy;
    for (int scan = 0; scan < 1000 && result != JPGMsg_Ok; ++scan) {
        for (int32_t i = 1; i <= JPG_MAX_IMAGE_ID; ++i) {
            if (BusyTable[i] == 0) {
                BusyTable[i] = 1;
                *pnJPGImageId = i;
                // A record can hang on a slot whose flag is 0, because jpgAttachCoder does not
                // look at the flag. It is freed here so that the new owner starts with an empty
                // slot.
                if (CoderTable[i] != nullptr) {
                    jpgFreeCoderContents(CoderTable[i]);
                    FreeMemoryInternal(CoderTable[i]);
                    CoderTable[i] = nullptr;
                }
                result = JPGMsg_Ok;
                break;
            }
        }
    }
    if (result != JPGMsg_Ok) QXLOG(QXLOG_L1, "Error!!Busy...MSGOut: %d\n", static_cast<int>(result));
    UnlockGlobalMutex();
    QXLOG(QXLOG_L3, "Out: pnJPGImageId[0]=%d\n", *pnJPGImageId);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(result));
    return result;
}

// Also null for a claimed id that has no record yet. The pointer is the table's own record, not a
// copy, and it dangles once the id is reset.
JPGCoder *jpgCoderOfId(int32_t id) {
    if (id < 1 || id > JPG_MAX_IMAGE_ID) return nullptr;
    return CoderTable[id];
}

// Hands the record to the table, which frees it when the id is reset. The previous pointer in the
// slot is overwritten, not freed. For an id outside 1 to 64 nothing is stored, and the record
// stays with the caller.
void jpgAttachCoder(int32_t id, JPGCoder *coder) {
    if (id >= 1 && id <= JPG_MAX_IMAGE_ID) CoderTable[id] = coder;
}

// Frees what the record owns and puts it back to an empty state, but leaves the record itself
// allocated; ReleaseSlot and jpgAssignImageId free that afterwards.
void jpgFreeCoderContents(JPGCoder *c) {
    if (c == nullptr) return;
    FreeMemoryInternal(c->pJFIF);
    c->pJFIF = nullptr;
    c->ulJFIFSize = 0;
    c->lCompactMode = 0;
    // Freeing the list from its head releases every node, so pCurrentECS is only set to null and
    // not freed on its own.
    jpgFreeECSList(c->pFirstECS);
    c->pFirstECS = nullptr;
    c->pCurrentECS = nullptr;
    c->lStripCount = c->lCurrentStrip = c->lStripMCUCount = 0;
    c->lBytesPerPixel = c->lChannelSeq = c->lComponents = c->lPrecision = 0;
    c->lWidth = c->lHeight = c->lXResolution = c->lYResolution = 0;
    c->lNoColorTransform = c->lSOFMarker = 0;
    memset(c->byHSampling, 0, 4);
    memset(c->byVSampling, 0, 4);
    memset(c->byHStep, 0, 4);
    memset(c->byVStep, 0, 4);
    // 8 is the side of one DCT block, the smallest MCU there is.
    c->lMCUWidth = c->lMCUHeight = 8;
    for (int i = 0; i < 4; ++i) {
        // 255 lies outside the four table slots 0 to 3 and so cannot be taken for a real table
        // number.
        c->byQuantTbId[i] = c->byDCHuffTbId[i] = c->byACHuffTbId[i] = 255;
        FreeMemoryInternal(c->pQuantTb[i]);
        FreeMemoryInternal(c->pDCHuffTb[i]);
        FreeMemoryInternal(c->pACHuffTb[i]);
        c->pQuantTb[i] = nullptr;
        c->pDCHuffTb[i] = nullptr;
        c->pACHuffTb[i] = nullptr;
    }
    FreeMemoryInternal(c->pZeroPosTb);
    c->pZeroPosTb = nullptr;
}

/* ---- Allocation ----------------------------------------------------------- */

void *jpgAlloc(void *old, size_t size) { return AllocateMemoryInternal(old, size, 0); }
// Differs from jpgAlloc only in the allocator: the coder's own blocks come from
// AllocateMemoryInternal, to which the FreeMemoryInternal calls in this file belong.
void *jpgAllocOutput(void *old, size_t size) { return AllocateMemory(old, size, 0); }

// Ensures that more than `needed` bytes are free behind pos, or else enlarges the capacity by
// `needed`. With capacity 1000, pos 990 and needed 16, only 10 bytes are left, so the new capacity
// is 1016 in a block of 1024 bytes. The caller must go on with the returned pointer, as the old
// block is freed after a move. On null the old block and *pCapacity are unchanged and still belong
// to the caller. A null buffer gets a first block of `initial` bytes.
uint8_t *jpgGrowBuffer(uint8_t *buffer, uint32_t pos, uint32_t *pCapacity, uint32_t initial, uint32_t needed) {
    // The capacity is compared with pos first, since the unsigned subtraction would wrap if pos
    // lay beyond it.
    if (buffer != nullptr && *pCapacity > pos && needed < *pCapacity - pos) return buffer;
    if (buffer != nullptr && *pCapacity != 0) {
        const auto newCap = qxAddSize(*pCapacity, needed);
        // The limit stays 16 below QX_MAX_BLOCK so that the 8 bytes of padding still fit.
        if (!newCap || *newCap > QX_MAX_BLOCK - 16) return nullptr;
        auto *n = static_cast<uint8_t *>(jpgAlloc(nullptr, *newCap + 8));
        if (n == nullptr) return nullptr;
        // The byte at pos is kept as well, because it may already hold some bits of an unfinished
        // byte. With pos at the capacity there is no such byte, and just the capacity is copied.
        const size_t keep = pos + 1 < *pCapacity ? pos + 1 : *pCapacity;
        memcpy(n, buffer, keep);
        // Only the look-ahead padding behind the capacity is cleared: the
        // coders write every byte before they read it, and untouched pages
        // of a large block are then never faulted in.
        memset(n + *newCap, 0, 8);
        FreeMemoryInternal(buffer);
        *pCapacity = static_cast<uint32_t>(*newCap);
        return n;
    }
    if (initial > QX_MAX_BLOCK - 16) return nullptr;
    auto *n = static_cast<uint8_t *>(jpgAlloc(nullptr, static_cast<size_t>(initial) + 8));
    if (n == nullptr) return nullptr;
    memset(n + initial, 0, 8);
    *pCapacity = initial;
    return n;
}

/* ---- Segment lists -------------------------------------------------------- */

JPGECS *jpgNewECS(int32_t *pCount, int64_t initialSize, int64_t growStep) {
    (void)growStep;
    // An initialSize of 0 is allowed and gives a segment that consists of padding alone.
    if (pCount == nullptr || *pCount < 0 || initialSize < 0 || initialSize > static_cast<int64_t>(QX_MAX_BLOCK) - 16)
        return nullptr;
    auto *node = static_cast<JPGECS *>(jpgAlloc(nullptr, sizeof(JPGECS)));
    if (node == nullptr) return nullptr;
    // Zeroing sets the positions and DC predictors to their start values and ends the list at this
    // node.
    memset(node, 0, sizeof *node);
    uint32_t cap = 0;
    node->pData = jpgGrowBuffer(nullptr, 0, &cap, static_cast<uint32_t>(initialSize), 0);
    if (node->pData == nullptr) {
        FreeMemoryInternal(node);
        return nullptr;
    }
    node->ulSize = cap;
    // Counted only once both allocations have succeeded, so a failure leaves the caller's count as
    // it was.
    ++*pCount;
    return node;
}

// Closes the current segment and links a new one behind it. *pBytes and *pBits are the writing
// position in the current segment and restart at 0 for the new one. Without a current segment the
// first one is created, and the caller has to keep it as the head of the list. Null means that no
// memory was had or the count or size was refused; the current segment is then still open and the
// position unchanged.
JPGECS *jpgAppendECS(int32_t *pCount, JPGECS *current, uint32_t *pBytes, uint32_t *pBits, int64_t initialSize,
                     int64_t growStep) {
    if (current == nullptr) {
        JPGECS *n = jpgNewECS(pCount, initialSize, growStep);
        if (n != nullptr && pBytes != nullptr && pBits != nullptr) *pBytes = *pBits = 0;
        return n;
    }
    // A segment into which nothing has been written is used again, so no empty segment enters the
    // list and the count does not rise.
    if (pBytes != nullptr && *pBytes == 0 && (pBits == nullptr || *pBits == 0)) return current;
    // The new node is obtained before the old one is closed, so that a failure here changes
    // nothing.
    JPGECS *n = jpgNewECS(pCount, initialSize, growStep);
    if (n == nullptr) return nullptr;
    if (pBytes != nullptr) {
        uint32_t len = *pBytes;
        if (pBits != nullptr) {
            // A byte that is only partly filled belongs to the segment: 120 bytes and 3 bits give
            // a length of 121.
            if (*pBits >= 1) ++len;
            *pBits = 0;
        }
        if (len > current->ulSize) len = current->ulSize;
        // From here on ulSize is the length of the data and no longer the capacity of the block.
        current->ulSize = len;
        *pBytes = 0;
        // Shrink the closed segment to its length (plus the look-ahead padding).
        auto *shrunk = static_cast<uint8_t *>(jpgAlloc(nullptr, static_cast<size_t>(len) + 8));
        // Failing to get the smaller block is not an error: the data stay in the larger one, and
        // ulSize already holds the length.
        if (shrunk != nullptr) {
            memcpy(shrunk, current->pData, len);
            memset(shrunk + len, 0, 8);
            FreeMemoryInternal(current->pData);
            current->pData = shrunk;
        }
    }
    current->pNext = n;
    return n;
}

void jpgFreeECSList(JPGECS *first) {
    while (first != nullptr) {
        // The link is read before the node that holds it is freed.
        JPGECS *next = first->pNext;
        FreeMemoryInternal(first->pData);
        FreeMemoryInternal(first);
        first = next;
    }
}

/* ---- Byte order and markers ---------------------------------------------- */

uint32_t jpgGetU16BE(const uint8_t *b, int32_t *p) {
    // None of these readers and writers checks a bound; the caller must know that the bytes at *p
    // exist. Bytes 01 02 give 258, and the position moves behind them.
    const uint32_t v = (static_cast<uint32_t>(b[*p]) << 8) | b[*p + 1];
    *p += 2;
    return v;
}
uint32_t jpgGetU32BE(const uint8_t *b, int32_t *p) {
    // Without the cast to unsigned, a first byte of 0x80 or more would be shifted into the sign
    // bit of an int.
    const uint32_t v = (static_cast<uint32_t>(b[*p]) << 24) | (static_cast<uint32_t>(b[*p + 1]) << 16) |
                       (static_cast<uint32_t>(b[*p + 2]) << 8) | b[*p + 3];
    *p += 4;
    return v;
}
uint32_t jpgGetU16LE(const uint8_t *b, int32_t *p) {
    // The same bytes 01 02 give 513 here, as the low byte comes first.
    const uint32_t v = b[*p] | (static_cast<uint32_t>(b[*p + 1]) << 8);
    *p += 2;
    return v;
}
uint32_t jpgGetU32LE(const uint8_t *b, int32_t *p) {
    const uint32_t v = b[*p] | (static_cast<uint32_t>(b[*p + 1]) << 8) | (static_cast<uint32_t>(b[*p + 2]) << 16) |
                       (static_cast<uint32_t>(b[*p + 3]) << 24);
    *p += 4;
    return v;
}
void jpgPutU16BE(uint32_t v, uint8_t *b, int32_t *p) {
    // Only the low 16 bits are stored: 0x12345 is written as 23 45.
    b[*p] = static_cast<uint8_t>(v >> 8);
    b[*p + 1] = static_cast<uint8_t>(v);
    *p += 2;
}
void jpgPutU32BE(uint32_t v, uint8_t *b, int32_t *p) {
    b[*p] = static_cast<uint8_t>(v >> 24);
    b[*p + 1] = static_cast<uint8_t>(v >> 16);
    b[*p + 2] = static_cast<uint8_t>(v >> 8);
    b[*p + 3] = static_cast<uint8_t>(v);
    *p += 4;
}

void jpgPutU16LE(uint32_t v, uint8_t *b, int32_t *p) {
    b[*p] = static_cast<uint8_t>(v);
    b[*p + 1] = static_cast<uint8_t>(v >> 8);
    *p += 2;
}
void jpgPutU32LE(uint32_t v, uint8_t *b, int32_t *p) {
    b[*p] = static_cast<uint8_t>(v);
    b[*p + 1] = static_cast<uint8_t>(v >> 8);
    b[*p + 2] = static_cast<uint8_t>(v >> 16);
    b[*p + 3] = static_cast<uint8_t>(v >> 24);
    *p += 4;
}
uint8_t jpgPutU16BEToBytes(uint32_t v, uint8_t out[2]) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
    return out[0];
}

namespace {

// Byte i of the four that start at bit offset b (0 to 7) of `in`.
inline uint8_t BitsAt(const uint8_t *in, int i, int32_t b) {
    // Joins the low 8 - b bits of one byte with the top b bits of the next. With b = 3, the bytes
    // 10110011 01000000 give 10011010. At b = 0 the next byte is not read at all; at other offsets
    // fetching four bytes touches a fifth, so the input must reach that far.
    return static_cast<uint8_t>((in[i] << b) | (b ? in[i + 1] >> (8 - b) : 0));
}

}  // namespace

void jpgGetBits32Swapped(uint8_t out[4], const uint8_t *in, int32_t b) {
    // The first stream byte lands in out[3]. Read as a 32-bit number on a host that stores the low
    // byte first, the result has the first stream bit in its top bit.
    for (int i = 0; i < 4; ++i) out[3 - i] = BitsAt(in, i, b);
}
void jpgGetBits32(uint8_t out[4], const uint8_t *in, int32_t b) {
    for (int i = 0; i < 4; ++i) out[i] = BitsAt(in, i, b);
}

int32_t jpgByteOrderSwitch() { return 0; }

const JPGByteOrder &jpgByteOrder() {
    // A local static is initialised exactly once even if several threads arrive together, so no
    // lock is needed.
    static const JPGByteOrder order = jpgByteOrderSwitch() == 0
                                          ? JPGByteOrder{jpgPutU16BE, jpgPutU32BE, jpgGetBits32Swapped}
                                          : JPGByteOrder{jpgPutU16LE, jpgPutU32LE, jpgGetBits32};
    return order;
}

// Bytes other than FF in front of the marker are passed over too. From position 0, the bytes 12 FF
// FF C4 return 0xC4 and leave the position at 4. A stuffed FF 00 is not filtered out but returned
// as code 0. On -1 the position is unchanged.
int32_t jpgSkipToMarker(const uint8_t *buf, uint32_t *pPos, uint32_t size) {
    if (buf == nullptr || pPos == nullptr || size == 0) return -1;
    uint32_t p = *pPos;
    while (p < size) {
        if (buf[p] != 0xFF) {
            ++p;
            continue;
        }
        if (p + 1 >= size) return -1;
        // Steps on by one byte only, because the second FF may itself be the one that introduces
        // the code.
        if (buf[p + 1] == 0xFF) {
            ++p;
            continue;
        }
        *pPos = p + 2;
        return buf[p + 1];
    }
    return -1;
}

// Returns the next marker code and, through pLength, the 16-bit value behind it, without moving
// past that value: the position is left on the length field. The JPEG length counts its own two
// bytes, so position plus length is the end of the marker segment.
int32_t jpgReadMarker(const uint8_t *buf, uint32_t *pPos, uint32_t *pLength, uint32_t size) {
    if (pLength) *pLength = 0;
    const int32_t code = jpgSkipToMarker(buf, pPos, size);
    // Start of image (D8) and end of image (D9) carry no length field, so *pLength stays 0 for
    // them.
    if (code < 0 || code == 0xD8 || code == 0xD9) return code;
    const uint32_t p = *pPos;
    // Asks for at least one byte behind the length field. The test of size against 2 keeps the
    // unsigned subtraction from wrapping. The position has already moved past the marker when this
    // returns -1.
    if (size < 2 || p >= size - 2) return -1;
    if (pLength) *pLength = (static_cast<uint32_t>(buf[p]) << 8) | buf[p + 1];
    return code;
}

/* ---- Tables ---------------------------------------------------------------- */

void jpgDecodeQualityByte(int64_t qualityByte, int32_t *pQuality, int32_t *pSampling) {
    static constexpr int32_t kSampling[4] = {32, 0, 16, 48};
    const int32_t q = static_cast<int32_t>(qualityByte & 0x0F);
    const int32_t idx = static_cast<int32_t>((qualityByte >> 4) & 0x07);
    // Levels 0 to 15 map to qualities 20 to 98. The byte 0x2B has level 11 and index 2: 78 * 11 /
    // 15 is 57, so the quality is 77 and the sampling value 16.
    if (pQuality) *pQuality = 20 + (78 * q) / 15;
    // Indexes 4 to 7 have no table entry and yield 255.
    if (pSampling) *pSampling = idx < 4 ? kSampling[idx] : 255;
}

// Fills byQuant of slot 0 from the luminance base table and of slot 1 from the chrominance one,
// skipping a null slot. lScaled is not touched, so jpgBuildQuantTb has to follow. A larger quality
// gives a larger s and thus smaller divisors. For the first luminance entry, 16, quality 49 gives
// s = 1.1025, 16 / s cut to 14 and then 13 after the factor 0.9; quality 80 gives s = 13.44 and
// ends at 2.
int64_t jpgInitBaselineDCTQuantTb(JPGQuantTb **slots, int32_t quality) {
    if (slots == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const int32_t Q = quality + 1;
    float s, m;
    if (Q < 0) {
        s = static_cast<float>(Q);
        m = 1.0f / s;
    } else if (Q <= 50) {
        const float t = ((static_cast<float>(Q) * 0.021f) / 50.0f) * 50.0f;
        s = t * t;
        m = 1.0f / s;
    } else if (Q <= 75) {
        s = ((static_cast<float>(quality - 49) * 0.045f) / 25.0f) * 32.0f + 1.0f;
        m = 1.0f / s;
    } else if (Q <= 90) {
        s = ((static_cast<float>(quality - 74) * 1.5f) / 15.0f) * 20.0f + 1.44f;
        m = 1.0f / s;
    } else if (Q <= 128) {
        s = ((static_cast<float>(quality - 89) * 6.0f) / 10.0f) * 12.0f + 31.44f;
        m = 1.0f / s;
    } else {
        // The branch above reaches this same value at quality 127 (38 * 6 / 10 * 12 + 31.44), so
        // the curve goes flat here without a step.
        s = 305.04f;
        m = 0.0032782587f;
    }
    // Adding about s - 1 before the division makes it act much like rounding up, which keeps small
    // base values from falling to 0 at high quality. For s = 13.44, d is 12, and a base of 10
    // becomes 22 / 13.44, cut to 1.
    const int32_t d = s > 1.0f ? static_cast<int32_t>(s) - 1 : 0;
    const uint8_t *base[2] = {jpgLumQuantK1, jpgChromQuantK2};
    for (int t = 0; t < 2; ++t) {
        JPGQuantTb *tb = slots[t];
        if (tb == nullptr) continue;
        for (int k = 0; k < 64; ++k) {
            int32_t v = static_cast<int32_t>(static_cast<float>(base[t][k] + d) * m);
            const int z = jpgZigZag[k];
            if (z < 7)
                v = static_cast<int32_t>(static_cast<float>(v) * 0.9f + 0.5f);
            else if (z <= 15)
                v = static_cast<int32_t>(static_cast<float>(v) * 0.95f + 0.5f);
            // Baseline quantisers are single bytes, and a divisor of 0 would be unusable, so the
            // result is held within 1 to 255.
            if (v > 255) v = 255;
            if (v <= 0) v = 1;
            tb->byQuant[k] = static_cast<uint8_t>(v);
        }
    }
    return JPGMsg_Ok;
}

namespace {
// Takes over the counts and symbols and builds the reverse map from symbol to index. Codes and
// code lengths are still missing afterwards, so the table cannot be used before jpgBuildHuffTb has
// run. A symbol that the table lacks maps to index 0, the same as the first symbol.
void LoadHuff(JPGHuffTb *t, const uint8_t *bits, const uint8_t *vals) {
    if (t == nullptr) return;
    int32_t count = 0;
    for (int i = 0; i < 16; ++i) count += bits[i];
    t->lCount = count;
    memcpy(t->byBits, bits, 16);
    memset(t->byHuffVal, 0, 256);
    memcpy(t->byHuffVal, vals, static_cast<size_t>(count));
    memset(t->byIndexOfSymbol, 0, 256);
    for (int32_t i = 0; i < count; ++i) t->byIndexOfSymbol[t->byHuffVal[i]] = static_cast<uint8_t>(i);
}
}  // namespace

int64_t jpgInitBaselineDCTHuffmanTb(JPGHuffTb **dc, JPGHuffTb **ac) {
    if (dc == nullptr || ac == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    // Slot 0 receives the luminance table and slot 1 the chrominance table. A null slot is skipped
    // by LoadHuff without an error.
    LoadHuff(dc[0], jpgDCLumBits, jpgDCLumVal);
    LoadHuff(dc[1], jpgDCChromBits, jpgDCChromVal);
    LoadHuff(ac[0], jpgACLumBits, jpgACLumVal);
    LoadHuff(ac[1], jpgACChromBits, jpgACChromVal);
    return JPGMsg_Ok;
}

int64_t jpgBuildQuantTb(int64_t mode, JPGQuantTb *table, int64_t shift) {
    (void)mode;
    if (table == nullptr) {
        QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    // Multiplies each quantiser by the DCT scale factor and shifts right with rounding; adding
    // half of 2^shift first gives the nearest value. A quantiser of 16 at k = 0 has the factor
    // 16384, so shift 11 gives 128. The shift must be at least 1, because shift - 1 is itself used
    // as a shift count.
    for (int k = 0; k < 64; ++k)
        table->lScaled[k] = (table->byQuant[k] * kAANScales[k] + (1 << (shift - 1))) >> shift;
    QXLOG(QXLOG_L3, "MSGOut: %d, Return: JPGMsg_Ok\n", 1);
    return JPGMsg_Ok;
}

// Walks the lengths as the canonical assignment does, with `code` as the next free code. There are
// only 2^len codes of a length, so going beyond that means too many. Two codes of length 1 use up
// everything: one more of length 2 gives 5, which exceeds 4, and the set is refused. The counts
// must also add up to `count`.
bool jpgHuffBitsValid(const uint8_t bits[16], int32_t count) {
    if (count < 0 || count > 256) return false;
    uint32_t code = 0;
    int32_t total = 0;
    for (int len = 1; len <= 16; ++len) {
        code += bits[len - 1];
        total += bits[len - 1];
        if (code > (1u << len)) return false;
        code <<= 1;
    }
    return total == count;
}

// Records for each number of leading one bits the first symbol whose code starts with that many.
// It needs wCode and bySize filled and the codes in canonical order, where that number never falls
// from one symbol to the next. For the codes 00, 01, 10, 110, entry 1 is 2, entry 2 is 3 and the
// higher entries hold the count, 4.
int64_t jpgSortHuffTb(JPGHuffTb *t) {
    if (t == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_Ok;
    }
    t->byFirstByOnes[0] = 0;
    for (int k = 1; k <= 16; ++k) t->byFirstByOnes[k] = static_cast<uint8_t>(t->lCount);  // 256 wraps to 0
    int prevK = 0;
    const int32_t n = t->lCount > 256 ? 256 : t->lCount;
    for (int32_t i = 0; i < n; ++i) {
        const int len = t->bySize[i];
        int k = 0;
        while (k < len && ((t->wCode[i] >> (len - 1 - k)) & 1)) ++k;
        if (k != prevK) {
            t->byFirstByOnes[k] = static_cast<uint8_t>(i);
            prevK = k;
        }
    }
    return JPGMsg_Ok;
}

// Expects lCount, byBits and byHuffVal and derives everything else in the table. Codes are
// consecutive within a length and doubled when passing to the next. Counts 0, 1, 5, 1 give 00,
// then 010 to 110, then 1110. For length 3, lMaxCode is 6 and lValOffset is 1 - 2 = -1, so code
// 100 (4) belongs to symbol index 3. A null table is logged but still returns JPGMsg_Ok.
int64_t jpgBuildHuffTb(JPGHuffTb *t) {
    if (t == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_Ok;
    }
    t->wCode[0] = 0;
    // No code is ever as small as -1, so a length without codes fails every comparison in the
    // search.
    for (int l = 0; l < 18; ++l) t->lMaxCode[l] = -1;
    for (int l = 0; l < 17; ++l) t->lValOffset[l] = 0;
    t->lSearchFrom = 1;
    // An empty table still gets defined search tables, in which every prefix counts as not found.
    if (t->lCount < 1) {
        jpgSortHuffTb(t);
        memset(t->byLook, 255, 256);
        memset(t->wLookFast, 0, sizeof t->wLookFast);
        memset(t->lLookCoef, 0, sizeof t->lLookCoef);
        t->lLookCount = 0;
        return JPGMsg_Ok;
    }
    uint32_t code = 0;
    int32_t i = 0;
    const int32_t n = t->lCount > 256 ? 256 : t->lCount;
    bool fits = true;  // every code of length len below 2^len
    for (int len = 1; len <= 16; ++len) {
        const int32_t first = i;
        const uint32_t firstCode = code;
        for (int j = 0; j < t->byBits[len - 1] && i < n; ++j) {
            t->wCode[i] = static_cast<uint16_t>(code);
            t->bySize[i] = static_cast<uint8_t>(len);
            ++code;
            ++i;
        }
        if (code > (1u << len)) fits = false;
        if (i > first) {
            t->lMaxCode[len] = static_cast<int32_t>(code - 1);
            t->lValOffset[len] = first - static_cast<int32_t>(firstCode);
        }
        code <<= 1;
    }
    if (fits) t->lSearchFrom = 9;
    // Must come after the loop above, as it reads the codes and lengths assigned there.
    jpgSortHuffTb(t);
    memset(t->byLook, 255, 256);
    memset(t->wLookFast, 0, sizeof t->wLookFast);
    t->lLookCount = 0;
    for (int32_t s = 0; s < n; ++s) {
        const int len = t->bySize[s];
        if (len < 1 || len > 8) continue;
        // A short code fills all 8-bit prefixes that begin with it. Code 010 of length 3 starts at
        // 64 and takes the 32 entries from 64 to 95.
        const uint32_t startCode = static_cast<uint32_t>(t->wCode[s]) << (8 - len);
        if (startCode > 255) continue;   // invalid code set; the look-ahead would leave its range
        for (uint32_t k = 0; k < (1u << (8 - len)) && startCode + k < 256; ++k) {
            t->byLook[startCode + k] = static_cast<uint8_t>(s);
            t->wLookFast[startCode + k] = static_cast<uint16_t>((len << 8) | t->byHuffVal[s]);
        }
        t->lLookCount = s + 1;
    }
    constexpr int kBits = JPG_LOOK_COEF_BITS;
    // Packs code and extra bits of a coefficient into one lookup wherever both fit into 10 bits.
    // An entry of 0 means that the prefix is not covered; it cannot be confused with a real entry,
    // since the bits-used field is at least 2 there.
    for (uint32_t prefix = 0; prefix < (1u << kBits); ++prefix) {
        t->lLookCoef[prefix] = 0;
        // The symbol the decoder reads at this prefix: its 8-bit look-ahead,
        // else its search by code length.
        int len = t->wLookFast[prefix >> (kBits - 8)] >> 8, rs = t->wLookFast[prefix >> (kBits - 8)] & 0xFF;
        // Runs only when the 8-bit look-ahead found nothing. Codes longer than 10 bits leave len
        // at 0 and get no entry.
        for (int l = 1; len == 0 && l <= kBits; ++l) {
            const int32_t lead = static_cast<int32_t>(prefix >> (kBits - l));
            if (lead > t->lMaxCode[l]) continue;
            const int32_t at = t->lValOffset[l] + lead;
            if (at < 0 || at >= t->lCount) break;
            len = l;
            rs = t->byHuffVal[at];
        }
        // An AC symbol holds the number of zeros before the coefficient in its high four bits and
        // the number of extra bits in its low four. Size 0 stands for end of block or a run of
        // zeros without a coefficient, which is why such symbols are passed over next.
        const int run = rs >> 4, size = rs & 15;
        if (len == 0 || size == 0 || size > 10 || len + size > kBits) continue;
        // The extra bits follow the code; below 2^(size-1) they stand for a
        // negative value.
        const int32_t bits = static_cast<int32_t>((prefix >> (kBits - len - size)) & ((1u << size) - 1));
        // With size 3, the bits 101 stand for 5, while 010 is below 4 and stands for 2 - 8 + 1 =
        // -5.
        const int32_t value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        // Shifting as unsigned avoids a left shift of a negative value. If code 01 has symbol
        // 0x02, the prefixes that begin 0110 hold the value 2 with 4 bits used, so the entry is
        // 8192 + 4 = 8196.
        t->lLookCoef[prefix] = static_cast<int32_t>(static_cast<uint32_t>(value) << 12) | (run << 4) | (len + size);
    }
    QXLOG(QXLOG_L3, "MSGOut: %d, Return: JPGMsg_Ok\n", 1);
    return JPGMsg_Ok;
}

// Tabulates the number of leading one bits of a byte: 0xC5 is 11000101 and gives 2. A mode other
// than 0 leaves the table untouched and still reports success.
int64_t jpgBuildZeroPositionTable(int64_t mode, uint8_t *table) {
    if (mode != 0 || table == nullptr) return JPGMsg_Ok;
    for (int b = 0; b < 255; ++b) {
        int k = 0;
        while (k < 8 && ((b << k) & 0x80)) ++k;
        table[b] = static_cast<uint8_t>(k);
    }
    // An all-ones byte gets 255 instead of 8, a mark distinct from the counts 0 to 7 of the other
    // bytes, because its run of ones may go on in the next byte.
    table[255] = 255;
    return JPGMsg_Ok;
}
