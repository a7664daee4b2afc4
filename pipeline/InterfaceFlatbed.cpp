/*
 * InterfaceFlatbed.cpp - the flatbed paths of the crop-deskew exports.
 *
 * A flatbed page (ScanType FLATBED) goes to multi-document cropping
 * (multicrop/), which leaves one cropped, deskewed image per document in a
 * result set. DeskewCrop hands out the first document at once, with the
 * number still waiting as its status; GetMultipleImage hands out the others
 * (after any images MultiStream queued). DeskewCrop_FB_NoUpperCover takes a
 * lid-open page: the lamp-off gray image is subtracted from the lamp-on page
 * so that only the documents remain, on black. SwitchBackground on a
 * flatbed page delivers the first document of a set of its own, and the
 * angle exports report every document's box without keeping images.
 *
 * None of these paths takes the crop-deskew engine. The process-wide set
 * is filled and handed out under its lock, so concurrent flatbed crops
 * serialise and each hands out the first document of its own page; the
 * angle exports and SwitchBackground fill sets of their own and run at once.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "pipeline/flatbed.h"
#include "core/QXFrame.h"
#include "pipeline/pipeline.h"
#include "colordrop/colordrop.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "multicrop/multicrop.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// The option code for MultiCropDeskew from Rotate and AutoCrop.
int32_t OptionOf(const NIDATA *pNi) {
    const bool crop = pNi->OutImage.AutoCrop != 0;
    switch (pNi->OutImage.Rotate) {
    case QX_ROTATE_NONE: return crop ? 2 : 0;
    case QX_ROTATE_DESKEW: return crop ? 0 : 3;
    case QX_ROTATE_AUTO: return crop ? 4 : 6;
    case QX_ROTATE_90: return crop ? 9 : 11;
    case QX_ROTATE_270: return crop ? 13 : 15;
    case QX_ROTATE_180: return crop ? 17 : 19;
    default: return 0;
    }
}

void MemoryReport(const char *func) {
    if (GetInitializeCount() <= 0 && (nDebugLevel & QXDBG_MEMORY)) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Current memory usage: %u\n",
                    static_cast<unsigned>(MemoryUsage_GetCurrentTotal()));
        QXLOG_NAMED(QXLOG_L1, func, "Out: Maximum memory usage: %u\n", static_cast<unsigned>(MemoryUsage_GetMaxTotal()));
    }
}

int32_t Exit(const char *func, int32_t msg, int64_t status, int64_t *pStatus) {
    MemoryReport(func);
    return qxResult(msg, status, pStatus);
}

struct Margins {
    double up = 2.0, down = 2.0, left = 2.0, right = 2.0, between = 12.7;
};

// MultiCropDeskew over the page with the record's settings into `set`
// (released first), positions discarded.
int32_t RunMultiCrop(const unsigned char *page, NIDATA *pNi, int32_t option, const Margins &mg, MCDResultSetRec *set,
                     int32_t isIDCard, const MULTIBANDIMAGE *bands, int32_t bandCount, int64_t **ppX,
                     int64_t **ppY) {
    mcdReleaseResultSet(set);
    const auto &in = pNi->InImage;
    const auto &o = pNi->OutImage;
    return MultiCropDeskew(static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line), page, in.ScanMode, in.XRes,
                           in.YRes, option, o.FillColor[0], o.FillColor[1], o.FillColor[2], o.Gray.FillValue,
                           &set->images, &set->widths, &set->heights, o.AutoCrop, in.BackgroundColor, mg.up, mg.down,
                           mg.left, mg.right, mg.between, nDebugLevel, &set->images, &set->widths, &set->heights,
                           &set->count, &set->next, &set->angles, o.CropAdjust.Top, o.CropAdjust.Bottom,
                           o.CropAdjust.Left, o.CropAdjust.Right, pNi, ppX, ppY, isIDCard, bands, bandCount, 0);
}

// Edge clean-up of every document when the record asks for the automatic or
// the ID-card clean-up. The record of each document takes the document's
// own depth (the images have the page's depth, whatever OutMode says).
void CleanDocuments(const NIDATA *pNi, MCDResultSetRec *set) {
    static constexpr const char *func = "INT_DeskewCrop";
    const uint8_t flags = pNi->OutImage.EdgeCleanup;
    if (!(flags & (EDGE_AUTOMODE | EDGE_TAIWANIDCARD))) return;
    const bool rgb = pNi->InImage.BitsPerPixel == 24;
    for (int32_t i = 0; i < set->count; ++i) {
        if (set->images[i] == nullptr || set->widths[i] == 0 || set->heights[i] == 0) {
            QXLOG_NAMED(2, func, "EdgeCleanup() by pass because of the wrong arguments.\n");
            continue;
        }
        NIDATA rec;
        std::memset(&rec, 0, sizeof rec);
        std::memcpy(rec.VIDPID, pNi->VIDPID, sizeof rec.VIDPID);
        auto &ri = rec.InImage;
        auto &ro = rec.OutImage;
        ri.ScanType = pNi->InImage.ScanType;
        ri.ScanMode = static_cast<uint8_t>(rgb ? 4 : 2);
        ri.BitsPerPixel = static_cast<uint8_t>(rgb ? 24 : 8);
        ri.Channels = static_cast<uint8_t>(rgb ? 3 : 1);
        ri.Pixel = static_cast<uint32_t>(set->widths[i]);
        ri.Line = static_cast<uint32_t>(set->heights[i]);
        ri.BytesPerLine = static_cast<uint32_t>(set->widths[i] * (rgb ? 3 : 1));
        ri.CurPages = pNi->InImage.CurPages;
        ri.Reserved46 = pNi->InImage.Reserved46;
        ri.XRes = pNi->InImage.XRes;
        ri.YRes = pNi->InImage.YRes;
        ri.BackgroundColor = pNi->InImage.BackgroundColor;
        ro.OutMode = ri.ScanMode;
        ro.BW.Background = pNi->OutImage.BW.Background;
        ro.Gray.FillValue = pNi->OutImage.Gray.FillValue;
        std::memcpy(ro.FillColor, pNi->OutImage.FillColor, 3);
        ro.ImageWidth = ri.Pixel;
        ro.ImageHeight = ri.Line;
        ro.Edge = pNi->OutImage.Edge;
        ro.EdgeCleanup = flags;
        if ((flags & EDGE_TAIWANIDCARD) && (flags & EDGE_TAIWANIDCARDBORDER)) {
            QXLOG_NAMED(1, func, "Warning!! MCD don't support EDGE_TAIWANIDCARDBORDER mode. Change to EDGE_TAIWANIDCARD.\n");
            ro.EdgeCleanup = static_cast<uint8_t>(flags & ~EDGE_TAIWANIDCARDBORDER);
        }
        QXLOG_NAMED(2, func, "Call EdgeCleanup().\n");
        int64_t st = 0;
        const int32_t r = INT_EdgeCleanup(set->images[i], &set->images[i], &rec, nullptr, &st);
        if (r == 0) {
            set->widths[i] = ro.ImageWidth;
            set->heights[i] = ro.ImageHeight;
        } else {
            QXLOG_NAMED(1, func, "DeskewCrop out - EdgeCleanup failed! Out=%d, Status=%d\n", r, static_cast<int>(st));
        }
    }
}

// Hands out document set->next: releases the old *pDes, writes the size
// fields and the angle, clears the entry. The status is what remains.
void HandOut(MCDResultSetRec *set, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo) {
    const int32_t i = set->next;
    if (*pDes != nullptr) FreeMemory(*pDes);
    pNi->OutImage.ImageWidth = static_cast<uint32_t>(set->widths[i]);
    pNi->OutImage.ImageHeight = static_cast<uint32_t>(set->heights[i]);
    *pDes = set->images[i];
    set->images[i] = nullptr;
    if (pDocInfo && set->angles) pDocInfo->SkewedAngle = set->angles[i];
    set->next = i + 1;
}

void DumpOut(const char *name, const unsigned char *img, const NIDATA *pNi) {
    const auto &o = pNi->OutImage;
    const int32_t bits = pNi->InImage.BitsPerPixel == 24 ? 24 : 8;
    const size_t stride = (static_cast<size_t>(bits) * o.ImageWidth + 7) / 8;
    qxDumpImage(name, pNi->InImage.CurPages, img, stride * o.ImageHeight, o.ImageWidth, o.ImageHeight,
                static_cast<int64_t>(stride), pNi->InImage.ScanMode, bits, pNi->InImage.XRes, pNi->InImage.YRes);
}

// The flatbed branch on `page` described by mcdRec: multi-document cropping
// fills the result set, each document is cleaned, the first is handed out
// and the number still waiting is the status; the caller's record pNi takes
// the size fields.
int32_t FlatbedBranch(const char *func, const unsigned char *page, NIDATA *mcdRec, unsigned char **pDes, NIDATA *pNi,
                      DOCINFO *pDocInfo, int64_t *pStatus, QXBlock *releaseAfter) {
    const std::lock_guard<std::mutex> hold(MCDResultSetLock);
    MCDResultSetRec &set = MCDResultSet;
    const int32_t option = OptionOf(pNi);
    WriteDebugLog(1, "", "", "[Interface]\tline: %d: \n", __LINE__);
    // A series still waiting is released before the set is refilled.
    const int32_t r = RunMultiCrop(page, mcdRec, option, Margins{}, &set, 0, nullptr, 0, nullptr, nullptr);
    if (releaseAfter) releaseAfter->reset();
    if (mcdRec != pNi) pNi->InImage.BackgroundColor = mcdRec->InImage.BackgroundColor;
    WriteDebugLog(1, "", "", "[Interface]\tline: %d: MCDResult=%d\n", __LINE__, r);
    WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCDResult=%d \n", __LINE__, r);
    if (r != 0) {
        mcdReleaseResultSet(&set);
        if (r == 2) {
            QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(Fail-Low Memory)\n");
            return Exit(func, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        if (r == 3) {
            QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(not support)\n");
            return Exit(func, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
        }
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(unknow fail)\n");
        return Exit(func, ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (set.count == 0) {
        // No document on the page: nothing to hand out, nothing written.
        mcdReleaseResultSet(&set);
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(no document)\n");
        return Exit(func, ERR_NODATA, QS_NORESULT, pStatus);
    }
    CleanDocuments(pNi, &set);
    HandOut(&set, pDes, pNi, pDocInfo);
    const int64_t status = set.count - 1;
    DumpOut("DeskewCrop_FB_out1.tif", *pDes, pNi);
    QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(Success)\n");
    if (status == 0) mcdReleaseResultSet(&set);
    return Exit(func, 0, status, pStatus);
}

}  // namespace

int32_t INT_DeskewCropFlatbed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                              int64_t *pStatus) {
    static constexpr const char *func = "INT_DeskewCrop";
    if ((pNi->InImage.BitsPerPixel & ~0x10) != 8) {
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(BITSUNSUPPORTED)\n");
        return Exit(func, ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    if (pDes == nullptr) return Exit(func, ERR_BADVALUE, QS_BADPOINTER, pStatus);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Exit(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    return FlatbedBranch(func, pSrc, pNi, pDes, pNi, pDocInfo, pStatus, nullptr);
}

int32_t INT_GetMultipleImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                             int64_t *pStatus) {
    static constexpr const char *func = "INT_GetMultipleImage";
    (void)pSrc;
    QXLOG_NAMED(QXLOG_L1, func, "GetMultipleImage in \n");
    if (pDes == nullptr || pNi == nullptr || pStatus == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if (msHasOutput()) return msTakeOutputImage(pDes, pNi, pStatus);
    const std::lock_guard<std::mutex> hold(MCDResultSetLock);
    MCDResultSetRec &set = MCDResultSet;
    if (set.count < 2 || set.next < 1 || set.next >= set.count) {
        mcdReleaseResultSet(&set);
        // Nothing waiting: the image still held is released with the pointer.
        if (*pDes != nullptr) FreeMemory(*pDes);
        *pDes = nullptr;
        QXLOG_NAMED(QXLOG_L1, func, "Fail\n");
        return qxResult(ERR_NODATA, QS_BADSETTING, pStatus);
    }
    HandOut(&set, pDes, pNi, pDocInfo);
    const int64_t status = set.count - set.next;
    char name[48];
    std::snprintf(name, sizeof name, "DeskewCrop_FB_out%d.tif", static_cast<int>(status + 2));
    DumpOut(name, *pDes, pNi);
    QXLOG_NAMED(QXLOG_L1, func, "GetMultipleImage out(Success)\n");
    if (status == 0) mcdReleaseResultSet(&set);
    return qxResult(0, status, pStatus);
}

int32_t INT_DeskewCrop_FB_NoUpperCover(unsigned char *pSrc, unsigned char *pSrcLightOff, unsigned char **pDes,
                                       NIDATA *pNi, DOCINFO *pDocInfo, void *pReserved, int64_t *pStatus) {
    static constexpr const char *func = "INT_DeskewCrop_FB_NoUpperCover";
    (void)pReserved;
    QXLOG_NAMED(QXLOG_L1, func, "INT_DeskewCrop_FB_NoUpperCover In\n");
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if (pSrc == nullptr || pSrcLightOff == nullptr)
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    const auto &in = pNi->InImage;
    const int32_t mode = in.ScanMode & 0x7F;
    if (mode < 2) return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    // The checks come before the difference is built, and the depth must
    // fit the mode: the lamp-on page is read with the depth it has.
    if (in.ScanType != FLATBED) {
        QXLOG_NAMED(QXLOG_L1, func, "not support(ADF not support!)\n");
        return Exit(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    if ((in.BitsPerPixel & ~0x10) != 8 || (mode == 2 && in.BitsPerPixel != 8) ||
        (mode == 4 && in.BitsPerPixel != 24) || (mode != 2 && mode != 4)) {
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop out(BITSUNSUPPORTED)\n");
        return Exit(func, ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    if (in.BackgroundColor >= 128) {
        QXLOG_NAMED(QXLOG_L1, func, "not support\n");
        return Exit(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    if (pDes == nullptr) return Exit(func, ERR_BADVALUE, QS_BADPOINTER, pStatus);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Exit(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    const size_t W = in.Pixel, H = in.Line, C = mode == 4 ? 3 : 1;
    qxDumpImage("FB_NoUpperCover_TurnOffTheLight_in.tif", in.CurPages, pSrcLightOff, W * H,
                static_cast<int64_t>(W), static_cast<int64_t>(H), static_cast<int64_t>(W), 2, 8, in.XRes, in.YRes);
    qxDumpInput("FB_NoUpperCover_Original_in.tif", pSrc, pNi);
    QXBlock diff(qxMulSize(W, H, C), QXBlock::kCaller);
    if (!diff.ok()) return Exit(func, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    for (size_t y = 0; y < H; ++y) {
        const uint8_t *on = pSrc + region.offset + y * region.stride;
        const uint8_t *off = pSrcLightOff + y * W;
        uint8_t *d = diff.get() + y * W * C;
        for (size_t x = 0; x < W; ++x)
            for (size_t c = 0; c < C; ++c) {
                const int v = on[x * C + c] - off[x];
                d[x * C + c] = static_cast<uint8_t>(v > 0 ? v : 0);
            }
    }
    qxDumpImage("FB_NoUpperCover_Minus_in.tif", in.CurPages, diff.get(), W * H * C, static_cast<int64_t>(W),
                static_cast<int64_t>(H), static_cast<int64_t>(W * C), mode, static_cast<int32_t>(8 * C), in.XRes,
                in.YRes);
    // Multi-document cropping reads the packed difference through a record of its own.
    NIDATA rec = *pNi;
    rec.InImage.x = rec.InImage.y = 0;
    rec.InImage.BytesPerLine = static_cast<uint32_t>(W * C);
    return FlatbedBranch(func, diff.get(), &rec, pDes, pNi, pDocInfo, pStatus, &diff);
}

int32_t qxSwitchBackgroundFlatbed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                                  int64_t *pStatus) {
    static constexpr const char *func = "SwitchBackground";
    (void)pDocInfo;   // the flatbed branch reports no angle
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    if (pSrc == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out\n");
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    qxDumpInput("SwitchBackground_in.tif", pSrc, pNi);
    const auto &in = pNi->InImage;
    if ((in.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Out\n");
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    if ((in.BitsPerPixel & ~0x10) != 8) {
        QXLOG_NAMED(QXLOG_L1, func, "Out\n");
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    if (in.BackgroundColor >= 128) {
        QXLOG_NAMED(QXLOG_L1, func, "not support\n");
        return qxResult(ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    if (pDes == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    Margins mg;
    GetProductSetting(nullptr, pNi->VIDPID, 35, &mg.up);
    GetProductSetting(nullptr, pNi->VIDPID, 36, &mg.down);
    GetProductSetting(nullptr, pNi->VIDPID, 37, &mg.left);
    GetProductSetting(nullptr, pNi->VIDPID, 38, &mg.right);
    GetProductSetting(nullptr, pNi->VIDPID, 39, &mg.between);
    MCDResultSetRec local;
    const int32_t r = RunMultiCrop(pSrc, pNi, 1, mg, &local, 0, nullptr, 0, nullptr, nullptr);
    struct Release {
        MCDResultSetRec *s;
        ~Release() { mcdReleaseResultSet(s); }
    } release{&local};
    if (r == 2) {
        QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(Fail-Low Memory)\n");
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    if (r == 3) {
        QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(not support)\n");
        return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    if (r != 0) {
        if (local.count > 0 && local.widths && local.heights) {
            pNi->OutImage.ImageWidth = static_cast<uint32_t>(local.widths[0]);
            pNi->OutImage.ImageHeight = static_cast<uint32_t>(local.heights[0]);
        }
        QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(unknow fail)\n");
        return qxResult(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (local.count == 0) {
        QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(no document)\n");
        return qxResult(ERR_NODATA, QS_NORESULT, pStatus);
    }
    // The copy's size follows the document's depth (that of the page).
    const size_t bpp = in.BitsPerPixel == 24 ? 3 : 1;
    const size_t w = static_cast<size_t>(local.widths[0]), h = static_cast<size_t>(local.heights[0]);
    const auto size = qxMulSize(w, h, bpp);
    void *dst = size && *size <= QX_MAX_BLOCK ? AllocateMemory(*pDes, *size, QXMEM_ZERO) : nullptr;
    if (dst == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(Fail-Low Memory)\n");
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    *pDes = static_cast<unsigned char *>(dst);
    std::memcpy(*pDes, local.images[0], *size);
    pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
    pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
    const int64_t status = local.count - 1;
    DumpOut("SwitchBackground_FB_out.tif", *pDes, pNi);
    QXLOG_NAMED(QXLOG_L1, func, "SwitchBackground out(Success)\n");
    return qxResult(0, status, pStatus);
}

int32_t qxDetectAngleFlatbed(const char *func, unsigned char *pSrc, MULTIBANDIMAGE *pBands, int32_t lBandNum,
                             DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus,
                             time_t entryTime) {
    const auto &in = pNi->InImage;
    if ((in.BitsPerPixel & ~0x10) != 8) {
        QXLOG_NAMED(pSrc ? QXLOG_L1 : 1, func, "DeskewCropOnlyDetectAngle out(BITSUNSUPPORTED)\n");
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    // The rows read must lie in the described region: a flat page by the
    // frame's region check, bands by their common stride.
    QXRegion region;
    if (pSrc != nullptr && !qxRegionStart(func, pNi, &region)) return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (pSrc == nullptr &&
        static_cast<uint64_t>(in.BytesPerLine) < (static_cast<uint64_t>(in.x) + in.Pixel) * ((in.BitsPerPixel + 7u) / 8u))
        return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    WriteDebugLog(1, "", "", "[Interface]\tline: %d: \n", __LINE__);
    WriteDebugLog(1, "", "", "[Interface]\tline:%d: *(*pDes+0)=%d \n", __LINE__, static_cast<int>((*pDes)[0].Index));
    int32_t isIDCard = 0;
    if ((*pDes)[0].Index == 1) {
        (*pDes)[0].Index = 0;
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: It is IDCard! \n", __LINE__);
        isIDCard = 1;
    }
    // A set of its own: a series that the flatbed hand-out still holds stays.
    MCDResultSetRec local;
    int64_t *xs = nullptr, *ys = nullptr;
    MULTIBANDIMAGE none[3];
    std::memset(none, 0, sizeof none);
    const int32_t r = RunMultiCrop(pSrc, pNi, 20, Margins{}, &local, isIDCard, pSrc ? none : pBands,
                                   pSrc ? 0 : lBandNum, &xs, &ys);
    WriteDebugLog(1, "", "", "[Interface]\tline: %d: MCDResult=%d\n", __LINE__, r);
    WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCDResult=%d \n", __LINE__, r);
    QXBlock work;
    auto release = [&]() {
        mcdReleaseResultSet(&local);
        MCDFreeSizeArray(&xs);
        MCDFreeSizeArray(&ys);
    };
    if (r == 0 && local.count > 0 &&
        !work.take(qxMulSize(static_cast<size_t>(local.count), sizeof(DocumentRecord)), QXBlock::kCaller)) {
        release();
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(Fail-Low Memory)\n");
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    if (r == 2) {
        release();
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(Fail-Low Memory)\n");
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(Return ERR_LOWMEMORY, *pStatus = QS_LOWMEMORY)\n");
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    if (r == 3) {
        release();
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(not support)\n");
        QXLOG_NAMED(QXLOG_L1, func,
                    "DeskewCropOnlyDetectAngle out(Return ERR_NOTSUPPORT, *pStatus = QS_FUNCTIONUNSPPORTED)\n");
        return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    if (r != 0) {
        release();
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(unknow fail)\n");
        return qxResult(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    const int32_t count = local.count;
    WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCD_OutNumber=%d \n", __LINE__, count);
    WriteDebugLog(1, "", "", "[Interface]\tline:%d: *plMaxPagesBufferIn=%d \n", __LINE__,
                static_cast<int>(*plMaxPagesBufferIn));
    auto *rec = reinterpret_cast<DocumentRecord *>(work.get());
    // Upload names from the entry time: blanks and colons become underscores.
    char stamp[32] = "";
    if (nDebugLevel & QXDBG_UPLOAD) {
        struct tm lt;
        char text[32];
        localtime_r(&entryTime, &lt);
        asctime_r(&lt, text);
        size_t len = std::strlen(text);
        if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: len=%d \n", __LINE__, static_cast<int>(len));
        for (size_t k = 0; k < len; ++k) stamp[k] = (text[k] == ' ' || text[k] == ':') ? '_' : text[k];
        stamp[len] = '\0';
    }
    int64_t i = 0;
    for (; i < count && i < *plMaxPagesBufferIn; ++i) {
        rec[i].Index = i;
        rec[i].Width = local.widths[i];
        rec[i].Height = local.heights[i];
        rec[i].XPoint = xs[i];
        rec[i].YPoint = ys[i];
        rec[i].Angle = static_cast<int64_t>(local.angles[i] * 128.0f);
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: i=%d \n", __LINE__, static_cast<int>(i));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCD_pOutWidth[i]=%d \n", __LINE__, static_cast<int>(rec[i].Width));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCD_pOutHeight[i]=%d \n", __LINE__, static_cast<int>(rec[i].Height));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: pInXpoint[i]=%d \n", __LINE__, static_cast<int>(rec[i].XPoint));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: pInYpoint[i]=%d \n", __LINE__, static_cast<int>(rec[i].YPoint));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d: MCD_pAngle[i]=%f \n", __LINE__, static_cast<double>(local.angles[i]));
        WriteDebugLog(1, "", "", "[Interface]\tline:%d:IDcard_max_perimeter=%d \n", __LINE__,
                    static_cast<int>(in.XRes * 12.598425196850394));
        if (nDebugLevel & QXDBG_UPLOAD) {
            char logName[50], niName[50], imgName[50];
            std::snprintf(logName, sizeof logName, "%s_QXDCODALOG.txt", stamp);
            std::snprintf(niName, sizeof niName, "%s_QXDCODANI.txt", stamp);
            std::snprintf(imgName, sizeof imgName, "%s_QXDCODAIMG", stamp);
            WriteDebugLog(1, "", "", "[Interface]\tline:%d: LOG_filename=%s \n", __LINE__, logName);
            WriteDebugLog(1, "", "", "[Interface]\tline:%d: NI_filename=%s \n", __LINE__, niName);
            WriteDebugLog(1, "", "", "[Interface]\tline:%d: IMG_filename=%s \n", __LINE__, imgName);
            static constexpr const char *kLog = "QuenderluxDeskewCropOnlyDetectAngle";
            Zentu_UploadData(reinterpret_cast<const unsigned char *>(rec),
                             static_cast<int32_t>(static_cast<size_t>(count) * sizeof(DocumentRecord)), kLog, logName,
                             nullptr, 0);
            Zentu_UploadData(reinterpret_cast<const unsigned char *>(pNi), static_cast<int32_t>(sizeof(NIDATA)), kLog,
                             niName, nullptr, 0);
            // The page by its region, at its own depth.
            const size_t bpp = in.BitsPerPixel == 24 ? 3 : 1;
            const auto bytes = qxMulSize(in.Pixel, in.Line, bpp);
            const bool flat = pSrc != nullptr && bytes && *bytes <= 0x7FFFFFFF && in.x == 0 && in.y == 0 &&
                              in.BytesPerLine <= in.Pixel * bpp;
            Zentu_UploadData(flat ? pSrc : nullptr, flat ? static_cast<int32_t>(*bytes) : 0, kLog, imgName, nullptr, 0);
        }
    }
    int64_t status;
    if (count > *plMaxPagesBufferIn) {
        std::memcpy(*pDes, rec, static_cast<size_t>(*plMaxPagesBufferIn) * sizeof(DocumentRecord));
        status = QS_MOREDOCUMENTS;
    } else {
        if (count > 0) std::memcpy(*pDes, rec, static_cast<size_t>(count) * sizeof(DocumentRecord));
        status = count;
        QXLOG_NAMED(QXLOG_L1, func, "DeskewCropOnlyDetectAngle out(Success)\n");
    }
    release();
    return qxResult(0, status, pStatus);
}
