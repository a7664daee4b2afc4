/*
 * MultiStream.cpp - several outputs of one page in one call: from a 24-bit
 * page a gray image and a 1-bit image (G4-coded when asked), from an 8-bit
 * page a 1-bit image. MultiStreamProcess queues them in the process-wide
 * list that GetMultipleImage drains one image per call (msTakeOutputImage)
 * and the last TerminateLib releases (msFreeOutputList).
 *
 * A node keeps the raw image's width, height and bytes per line and the
 * length of its data, which is the coded stream's length for a G4 node.
 * The list has no lock: MultiStream, GetMultipleImage and TerminateLib must
 * not run at the same time.
 */
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "g4/g4.h"
#include "threshold/threshold.h"

// Builds and hands out a short linked list of finished images. MultiStreamProcess clears the list,
// links a node before filling it, and leaves through Fail on any later error, which releases
// whatever was built so that no partial list remains. On a 24-bit page the gray node comes first,
// because the 1-bit image may be made from it. msTakeOutputImage copies one node's data to the
// caller, then unlinks and frees that node.
static constexpr const char kLogSource[] = "MultiStream";

namespace {

// Allocated zero-filled, so data and links start as null. The kind values equal the OutMode bits,
// which lets a node be matched with a bitwise and.
struct MultipleImageNode {
    uint8_t *data;           // AllocateMemory block owned by the node
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerLine;
    uint8_t kind;            // 1 1-bit, 2 gray
    size_t length;           // bytes of data to hand out
    MultipleImageNode *next;
    MultipleImageNode *previous;
};

// MSCount is set once a whole call has succeeded; whether anything is queued is read from MSHead.
MultipleImageNode *MSHead = nullptr;
int32_t MSCount = 0;

MultipleImageNode *NewNode(uint32_t height) {
    auto *n = static_cast<MultipleImageNode *>(AllocateMemoryInternal(nullptr, sizeof(MultipleImageNode), QXMEM_ZERO));
    if (n) n->height = height;
    return n;
}

void FreeNode(MultipleImageNode *n) {
    // The data block and the node come from different allocators, so each goes back through its
    // own call, data first while the node can still be read.
    FreeMemory(n->data);
    FreeMemoryInternal(n);
}

// Rows of an 8-bit page packed to Pixel bytes (the page itself when packed).
const uint8_t *PackedGray(const uint8_t *src, const NIDATA *pNi, QXBlock &hold) {
    // Gray2BW takes no source stride, so padded rows are closed up first. The result may point
    // into hold, which has to outlive it; null means the copy could not be allocated.
    const uint32_t P = pNi->InImage.Pixel, L = pNi->InImage.Line;
    if (pNi->InImage.BytesPerLine <= P) return src;
    if (!hold.take(qxMulSize(P, L))) return nullptr;
    for (uint32_t y = 0; y < L; ++y)
        memcpy(hold.get() + static_cast<size_t>(y) * P, src + static_cast<size_t>(y) * pNi->InImage.BytesPerLine, P);
    return hold.get();
}

// The 1-bit node's stride: BW.BytesPerLine, or Pixel / 8 written back.
uint32_t BWStride(NIDATA *pNi) {
    // Pixel = 1000 gives 125 bytes; 1003 gives 125 too, and the node's width becomes 8 * 125 =
    // 1000. The write-back matters because DoScanEye is handed the record and no stride argument.
    if (pNi->OutImage.BW.BytesPerLine == 0)
        pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(pNi->InImage.Pixel >> 3);
    return pNi->OutImage.BW.BytesPerLine;
}

// Needs height set beforehand. release() passes the block to the node; on failure data stays null.
bool TakeImage(MultipleImageNode *n, uint32_t bytesPerLine) {
    n->bytesPerLine = bytesPerLine;
    QXBlock b(qxMulSize(bytesPerLine, n->height), QXBlock::kCaller);
    if (!b.ok()) return false;
    n->length = b.size();
    n->data = static_cast<uint8_t *>(b.release());
    return true;
}

// Drops images already finished as well as the failed one.
int32_t Fail(int32_t result, int64_t status, int64_t *pStatus) {
    msFreeOutputList();
    if (pStatus) *pStatus = status;
    return result;
}

}  // namespace

bool msHasOutput() { return MSHead != nullptr; }

void msFreeOutputList() {
    while (MSHead) {
        MultipleImageNode *n = MSHead->next;
        FreeNode(MSHead);
        MSHead = n;
    }
    MSCount = 0;
}

int32_t MultiStreamProcess(const uint8_t *pSrc, void *unused, NIDATA *pNi, int64_t *pStatus) {
    (void)unused;
    WriteDebugLog(QXLOG_L1, "", "", "=>[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    // A new list releases what the previous one still held.
    msFreeOutputList();
    if (pStatus) *pStatus = 0;
    if (pSrc == nullptr || pNi == nullptr) return ERR_BADVALUE;
    const int bits = pNi->InImage.BitsPerPixel;
    const uint32_t L = pNi->InImage.Line, P = pNi->InImage.Pixel;
    // Nothing to produce counts as success: result 0, status 0 and an empty list. The same holds
    // for a 24-bit page with neither output bit set.
    if (bits != 8 && bits != 24) return 0;
    const uint16_t out = pNi->OutImage.OutMode;
    if (bits == 24 && (out & 0x3) == 0) return 0;
    MSHead = NewNode(L);
    if (MSHead == nullptr) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    int64_t count = 0;

    // OutMode is not consulted for an 8-bit page.
    if (bits == 8) {
        MultipleImageNode *n = MSHead;
        n->kind = 1;
        const uint32_t bpl = BWStride(pNi);
        n->width = 8 * bpl;
        if (!TakeImage(n, bpl)) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        int32_t r;
        if (pNi->OutImage.BW.Mode != 0) {
            r = DoScanEye(n->data, pSrc, pNi, L, pStatus, 0);
        } else {
            QXBlock hold;
            const uint8_t *g = PackedGray(pSrc, pNi, hold);
            r = g ? Gray2BW(n->data, g, static_cast<int32_t>(L), static_cast<int32_t>(P), static_cast<int32_t>(bpl),
                            pNi->OutImage.BW.Threshold, pNi->OutImage.BW.Background)
                  : ERR_LOWMEMORY;
        }
        if (r != 0) return Fail(r, QS_INTERNALERROR, pStatus);
        MSCount = 1;
        if (pStatus) *pStatus = 1;
        return 0;
    }

    MultipleImageNode *grayNode = nullptr;
    if (out & 0x2) {
        grayNode = MSHead;
        grayNode->kind = 2;
        grayNode->width = P;
        if (!TakeImage(grayNode, P)) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        int32_t r;
        const int mode = pNi->OutImage.Gray.Mode;
        if (mode == 0) {
            // percent 0 makes GrayDocument fall back to 100, and the last 0 selects its percentile
            // method.
            r = GrayDocument(pSrc, grayNode->data, pNi, 0, 100, 100, 100, 0);
        } else {
            r = cdColor2Gray(grayNode->data, pSrc, pNi);
            // PhotoGray gets the converted plane as both source and target; modes other than 0 and
            // 1 keep the plain conversion.
            if (r == 0 && mode == 1 && PhotoGray(grayNode->data, grayNode->data, P, L) != 0) r = ERR_PROCESSFAILED;
        }
        if (r != 0) return Fail(r, QS_INTERNALERROR, pStatus);
        ++count;
        if ((out & 0x1) == 0) {
            MSCount = static_cast<int32_t>(count);
            if (pStatus) *pStatus = count;
            return 0;
        }
    }
    MultipleImageNode *bwNode = MSHead;
    if (grayNode) {
        bwNode = NewNode(L);
        if (bwNode == nullptr) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        grayNode->next = bwNode;
        bwNode->previous = grayNode;
    }
    bwNode->kind = 1;
    const uint32_t bpl = BWStride(pNi);
    bwNode->width = 8 * bpl;
    if (!TakeImage(bwNode, bpl)) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    // With equal filters the gray plane can stand in for the page. In gray mode 0 the 1-bit step
    // then works on toned values.
    const bool sameFilter = grayNode && pNi->OutImage.Gray.ColorFilter == pNi->OutImage.BW.ColorFilter;
    int32_t r;
    if (pNi->OutImage.BW.Mode != 0 && sameFilter) {
        // The gray image described as such for the engine, then restored.
        const auto in = pNi->InImage;
        pNi->InImage.BitsPerPixel = 8;
        pNi->InImage.ScanMode = QX_MODE_GRAY;
        pNi->InImage.Channels = 1;
        pNi->InImage.BytesPerLine = P;
        r = DoScanEye(bwNode->data, grayNode->data, pNi, L, pStatus, 0);
        // Restored before r is tested, so a failed call also leaves the caller's page description
        // as it was.
        pNi->InImage = in;
    } else if (pNi->OutImage.BW.Mode != 0) {
        r = DoScanEye(bwNode->data, pSrc, pNi, L, pStatus, 0);
    } else if (sameFilter) {
        r = Gray2BW(bwNode->data, grayNode->data, static_cast<int32_t>(L), static_cast<int32_t>(P),
                    static_cast<int32_t>(bpl), pNi->OutImage.BW.Threshold, pNi->OutImage.BW.Background);
    } else {
        r = Color2BWRows(bwNode->data, pSrc, static_cast<int32_t>(L), static_cast<int32_t>(P),
                         static_cast<int32_t>(pNi->InImage.BytesPerLine), static_cast<int32_t>(bpl),
                         pNi->OutImage.BW.Threshold, pNi->OutImage.BW.Background, pNi->OutImage.BW.ColorFilter);
    }
    if (r != 0) return Fail(r, QS_INTERNALERROR, pStatus);
    const uint8_t comp = pNi->OutImage.BW.Compression;
    if (comp == QX_BW_G4TIFF || comp == QX_BW_G4) {
        uint32_t w = bwNode->width, h = bwNode->height;
        r = SaveBWToG4Tiff(bwNode->data, &w, &h, bpl, pNi->InImage.XRes, pNi->InImage.YRes, pNi, &bwNode->data);
        if (r != 0) return Fail(r, QS_INTERNALERROR, pStatus);
        // The coded length is spread over three bytes: high 1, median 2, low 3 make 65536 + 512 +
        // 3 = 66051. The node's bytesPerLine keeps the raw stride.
        bwNode->length = (static_cast<size_t>(pNi->OutImage.BW.G4SizeHighByte) << 16) |
                         (static_cast<size_t>(pNi->OutImage.BW.G4SizeMedianByte) << 8) | pNi->OutImage.BW.G4SizeLowByte;
    }
    ++count;
    MSCount = static_cast<int32_t>(count);
    if (pStatus) *pStatus = count;
    return 0;
}

int32_t msTakeOutputImage(unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    if (MSHead == nullptr) {
        if (pStatus) *pStatus = QS_BADSETTING;
        return ERR_NODATA;
    }
    MultipleImageNode *n = MSHead;
    const uint16_t mode = pNi->OutImage.OutMode;
    // OutMode 3 takes the first node of either kind; 0 takes the head, whose kind is written back
    // below.
    if (mode != 0) {
        while (n && (n->kind & mode) == 0) n = n->next;
        if (n == nullptr) {
            if (pStatus) *pStatus = QS_BADSETTING;
            return ERR_BADVALUE;
        }
    }
    // On failure the node stays queued, so the call can be repeated. Asking for at least one byte
    // covers a node of zero length.
    void *block = AllocateMemory(*pDes, n->length ? n->length : 1, QXMEM_ZERO);
    if (block == nullptr) {
        if (pStatus) *pStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    if (mode == 0) pNi->OutImage.OutMode = n->kind;
    pNi->OutImage.ImageWidth = n->width;
    pNi->OutImage.ImageHeight = n->height;
    memcpy(block, n->data, n->length);
    *pDes = static_cast<unsigned char *>(block);
    if (n->previous) n->previous->next = n->next;
    else MSHead = n->next;
    if (n->next) n->next->previous = n->previous;
    FreeNode(n);
    --MSCount;
    // The status is the number of images left; 0 means this was the last.
    if (pStatus) *pStatus = MSCount;
    return 0;
}
