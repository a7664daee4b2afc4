/*
 * InterfaceColor.cpp - colour-dropout, tone and colour-detection exports:
 * AdvColorDrop, AdvColorDrop2, AdvColorDrop2_IR, AdvColorDrop3,
 * AdvColorKeep, GrayQuality and AutoContrast (worker INT_GrayQuality),
 * AutoColorDetection and MultiStream.
 *
 * Every export checks its record before it reads it: a null record, source
 * or output pointer, a colour mode whose depth disagrees with BitsPerPixel
 * (2 / 8, 4 / 24, 8 or 16 / 32), an empty page or rows shorter than the page
 * are refused before any pixel is read. The output block the caller passes
 * is grown (AllocateMemory) to what the worker writes. AdvColorDrop2 works on
 * a 300-dpi copy of pages scanned at a higher resolution and brings the
 * result back to the input size.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "api/frame.h"
#include "api/lifecycle.h"
#include "api/quenderlux.h"
#include "colordrop/colordrop.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"
#include "g4/g4.h"

// Checks a scanned page and turns it into gray, 1-bit or G4 output, or reports whether the page is
// in colour. Exports describe what they accept in a Checks record, and CheckPage refuses a bad
// page before a worker runs. The AdvColorDrop2 and AdvColorDrop3 exports share AdvColorDropFamily:
// ChoosePath picks the algorithm from the OutImage settings, then RunPath runs it directly or
// through RunAt300. The NIDATA record carries settings in and result sizes out, so output dumps
// and G4 coding have to follow the worker. Blocks that pass through *pDes come from AllocateMemory
// and may be replaced during a call.
static constexpr const char kLogSource[] = "Interface";

namespace {

// Bytes per pixel of a mode whose depth agrees with BitsPerPixel, else 0.
size_t PairBytes(const NIDATA *pNi, bool allowGray, bool allow32) {
    // Bit 7 of ScanMode is masked off before the comparison, so 0x84 counts as mode 4 and pairs
    // with 24 bits to give 3.
    const int mode = pNi->InImage.ScanMode & 0x7F;
    const int bits = pNi->InImage.BitsPerPixel;
    if (allowGray && mode == QX_MODE_GRAY && bits == 8) return 1;
    if (mode == QX_MODE_RGB && bits == 24) return 3;
    if (allow32 && (mode == QX_MODE_RGBA || mode == QX_MODE_ARGB) && bits == 32) return 4;
    // Zero covers both a mode the export does not take and a mismatch, such as mode 4 with 8 bits.
    // Callers must test for it before using the result as a pixel size.
    return 0;
}

// What one export accepts. The exports fill it by position, so a field added in the middle shifts
// the values in each initialiser.
struct Checks {
    const char *func;
    bool needDes;         // a null pDes is refused
    bool allowGray;       // 8-bit gray pages are taken
    bool allow32;         // 32-bit colour pages are taken
    int minMode;          // ScanMode (bit 7 cleared) below this is refused
    int64_t modeStatus;   // status of that refusal
};

// The shared checks and the memory probe; 0 when the page may be read.
int32_t CheckPage(const Checks &c, const unsigned char *pSrc, unsigned char **pDes, const NIDATA *pNi,
                  int64_t *pStatus) {
    // The record comes first because the later tests read it. Status codes depend on this order: a
    // null record with a null source reports QS_BADPOINTER.
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, c.func, "Error!!Bad value: pNi=%p\n", static_cast<const void *>(pNi));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    // A null pDes passes when needDes is false, as for AutoColorDetection and MultiStream.
    if (pSrc == nullptr || (c.needDes && pDes == nullptr)) {
        QXLOG_NAMED(QXLOG_L1, c.func, "out(Fail-ERR_ILLEGALINPUTBUFFER) \n");
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    // Tested before PairBytes so that a page of too low a mode gets the export's own status. With
    // a minimum of 4, ScanMode 0x82 masks to 2 and returns modeStatus, not QS_BITSUNSUPPORTED.
    if ((pNi->InImage.ScanMode & 0x7F) < c.minMode) {
        QXLOG_NAMED(QXLOG_L1, c.func, "out(Fail-ERR_BADVALUE) \n");
        return qxResult(ERR_BADVALUE, c.modeStatus, pStatus);
    }
    if (pStatus) *pStatus = 0;
    const size_t bpp = PairBytes(pNi, c.allowGray, c.allow32);
    if (bpp == 0) {
        QXLOG_NAMED(QXLOG_L1, c.func, "Out\n");
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    // The colour exports take Pixel by Line from pSrc itself: the region is
    // measured from the buffer's first byte, x and y are not read.
    QXRegion region;
    // The geometry has to hold before the probe works out which bytes to touch. Only the yes or no
    // is used here; the region itself is dropped.
    if (!qxRegionStart(c.func, pNi, &region, QXOrigin::Buffer)) return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    // The probe reports into a local, so a page that passes leaves the caller's status at the 0
    // set above. Only a negative answer is a refusal.
    int64_t probeStatus = 0;
    const int32_t probe = qxProbeRegion(pSrc, pNi, &probeStatus, QXOrigin::Buffer);
    if (probe < 0) return qxResult(probe, probeStatus, pStatus);
    qxLogNidataIn(c.func, pNi, false);
    // The flag is handed over again for each accepted page, so a change between two calls reaches
    // the colour-drop module with the next page.
    cdSetModelVariant(nModelVariant);
    return 0;
}

// Grows a block the caller passed to `bytes`; a null block stays null.
bool GrowOutput(unsigned char **pDes, std::optional<size_t> bytes) {
    // This comes before the size test: a null block succeeds even when `bytes` is empty. Workers
    // that take the pointer by value then receive null, while those that take pDes can supply a
    // block.
    if (*pDes == nullptr) return true;
    if (!bytes) return false;
    // The extra byte keeps the request above zero. *pDes is assigned only after success.
    void *b = AllocateMemory(*pDes, *bytes + 1, 0);
    if (b == nullptr) return false;
    *pDes = static_cast<unsigned char *>(b);
    return true;
}

// What a colour worker writes: the gray page, or 1-bit rows of the larger of
// BW.BytesPerLine and the page's own row.
std::optional<size_t> OutputBytes(const NIDATA *pNi, bool gray) {
    // Widened to size_t before the additions and products below, which would otherwise be done in
    // 32 bits.
    const size_t P = pNi->InImage.Pixel, L = pNi->InImage.Line;
    if (gray) return qxMulSize(P, L);
    // The larger row is used because workers differ in the stride they write: RunAt300 resets
    // BW.BytesPerLine to the page's own row. For 2550 pixels that row is 2557 / 8 = 319 bytes, so
    // a BytesPerLine of 320 gives 320 x Line.
    return qxMulSize(std::max<size_t>(pNi->OutImage.BW.BytesPerLine, (P + 7) / 8), L);
}

void DumpOutput(const char *name, const unsigned char *out, const NIDATA *pNi, bool bw) {
    // A null output is possible, because GrowOutput leaves a null block alone.
    if (out == nullptr) return;
    // The size is read from OutImage, so a dump is right only after the worker has set it.
    const uint32_t w = pNi->OutImage.ImageWidth, h = pNi->OutImage.ImageHeight;
    DebugSaveImage(1, out, w, h, bw ? (w + 7) / 8 : w, bw ? QX_MODE_BW : QX_MODE_GRAY, pNi->InImage.XRes,
                   pNi->InImage.YRes, name);
}

// The G4 step of the output stage: *pDes replaced by its stream.
int32_t G4Step(unsigned char **pDes, NIDATA *pNi) {
    // Width and height are passed as pointers into the record itself. *pDes is both source and
    // target: afterwards it holds a coded stream, so anything that needs the 1-bit rows must run
    // earlier.
    uint8_t *ni = reinterpret_cast<uint8_t *>(pNi);
    return SaveBWToG4Tiff(*pDes, ni + offsetof(NIDATA, OutImage.ImageWidth), ni + offsetof(NIDATA, OutImage.ImageHeight),
                          pNi->OutImage.BW.BytesPerLine, pNi->InImage.XRes, pNi->InImage.YRes, pNi, pDes);
}

// Names the calling export. It decides the log name, whether a custom record is required, whether
// the infrared plane is passed on, and whether the 300-dpi detour may be taken.
enum class Drop2Kind { Drop2, Drop2IR, Drop3 };

// The path of AdvColorDrop2, AdvColorDrop2_IR and AdvColorDrop3.
enum class Path { NotSupported, Custom, Classic, Fast, Quality };

// The order of the tests decides the path. With ColorFilter 2, AdvDrop 0x41 gives Fast, 0x81 gives
// Quality, and 0xC1 gives Fast because that test comes first. AdvDrop 0x41 with ColorFilter 4
// gives Custom.
Path ChoosePath(const NIDATA *pNi) {
    const uint16_t out = pNi->OutImage.OutMode;
    // An exact match, so OutMode 3 is refused here, whereas AdvColorDrop only looks at bit 1.
    if (out != 1 && out != 2) return Path::NotSupported;
    const uint8_t A = out == 1 ? pNi->OutImage.BW.AdvDrop : pNi->OutImage.Gray.AdvDrop;
    const uint8_t C = out == 1 ? pNi->OutImage.BW.ColorFilter : pNi->OutImage.Gray.ColorFilter;
    if (A == 1 && C == 4) return Path::Custom;
    if (A == 1) return Path::Classic;
    // Filter 0 goes to Classic whatever AdvDrop holds, so AdvDrop 0 is refused only when a filter
    // is set.
    if (C == 0) return Path::Classic;
    if (A == 0) return Path::NotSupported;
    if (C == 4) return Path::Custom;
    // Both bits are required: 0x40 without bit 0 does not select this path.
    if ((A & 0x41) == 0x41) return Path::Fast;
    if ((A & 0x81) == 0x81) return Path::Quality;
    return Path::NotSupported;
}

// The custom record that AdvColorDrop2 builds from its drop-colour list:
// five entries of tolerance 50 and white point 255, cleared from the first
// white triple on; only the first colour is dropped.
struct BuiltCustom {
    // The record below points at this array once BuildCustom has run. A copy of the struct would
    // still point into the original, so it has to stay in place while in use.
    DROPCOLOR colors[5];
    CUSTOMCOLORSTRUCTURE record;
};
void BuildCustom(const DROPCOLORLIST *list, BuiltCustom *b, const char *func) {
    memset(b, 0, sizeof *b);
    // A null list counts as ended at once, so all five entries stay zero.
    bool ended = list == nullptr;
    for (int i = 0; i < 5; ++i) {
        if (!ended) {
            const DROPCOLORRGB &c = list->Color[i];
            // White is the end mark and so cannot itself be a drop colour. For (200,0,0),
            // (255,255,255), (0,0,200) only entry 0 is filled; the third triple is ignored.
            if (c.R == 255 && c.G == 255 && c.B == 255) ended = true;
            else {
                QXLOG_NAMED(QXLOG_L1, func, " Input Color=(%d, %d, %d)\n", c.R, c.G, c.B);
                b->colors[i].Drop_R = c.R;
                b->colors[i].Drop_G = c.G;
                b->colors[i].Drop_B = c.B;
                b->colors[i].Tolerance = 50;
                b->colors[i].BackgroundLevel = 255;
            }
        }
    }
    b->record.DropColor = b->colors;
    b->record.DropNum = 1;
}

// Runs the chosen path on a page and record (the input page, or its 300-dpi copy).
int32_t RunPath(Path path, const char *func, const unsigned char *src, const unsigned char *ir, unsigned char **pDes,
                NIDATA *ni, const uint8_t *list, CUSTOMCOLORSTRUCTURE *custom, int64_t *pStatus) {
    // The record must describe `src`, whether that is the caller's page or the 300-dpi copy,
    // because the sizes are taken from it and the results are written back to it.
    char name[96];
    int32_t r = 0;
    switch (path) {
    case Path::Classic:
        snprintf(name, sizeof name, "%s-DoAdvColorDrop", func);
        QXLOG_NAMED(QXLOG_L1, name, "in: \n");
        // This worker gets the block by value, so it cannot hand back a new one. The other two
        // paths get pDes and can.
        r = static_cast<int32_t>(DoAdvColorDrop(src, *pDes, ni, pStatus));
        break;
    case Path::Custom:
        snprintf(name, sizeof name, "%s-AutoColorDropout-Custom Mode", func);
        QXLOG_NAMED(QXLOG_L1, name, "in: \n");
        // `custom` is either the caller's record (AdvColorDrop3) or the one from BuildCustom;
        // AdvColorDropFamily sets it before this path can run.
        r = static_cast<int32_t>(DoAdvColorDrop_CustomMode(src, pDes, custom, ni, pStatus));
        break;
    // Handles Fast and Quality. NotSupported would also land here and run as Quality, which is why
    // AdvColorDropFamily turns it away beforehand.
    default: {
        const bool fast = path == Path::Fast;
        snprintf(name, sizeof name, "%s-AutoColorDropout-%s Mode", func, fast ? "Fast" : "Quality");
        QXLOG_NAMED(QXLOG_L1, name, "in: \n");
        const uint8_t C = ni->OutImage.OutMode == 1 ? ni->OutImage.BW.ColorFilter : ni->OutImage.Gray.ColorFilter;
        uint32_t w = ni->OutImage.ImageWidth, h = ni->OutImage.ImageHeight;
        // The only worker that receives the infrared plane and the colour list. The list is never
        // null here, since AdvColorDropFamily substitutes an all-white one. Width and height go in
        // by address and are written back to the record below.
        r = AutoColorDropout_Main(src, static_cast<int32_t>(ni->InImage.Pixel), static_cast<int32_t>(ni->InImage.Line),
                                  ir, static_cast<int32_t>(ni->InImage.BytesPerLine),
                                  static_cast<int32_t>(ni->InImage.Pixel), static_cast<int32_t>(ni->InImage.Line),
                                  ni->InImage.XRes, C, fast ? 2 : 0, list, pDes, &w, &h, ni, pStatus);
        ni->OutImage.ImageWidth = w;
        ni->OutImage.ImageHeight = h;
        break;
    }
    }
    QXLOG_NAMED(QXLOG_L1, name, "out: \n");
    return r;
}

// AdvColorDrop2 above 300 dpi: the path on a 300-dpi copy, then the result
// resampled back to the input size into *pDes.
int32_t RunAt300(Path path, const char *func, const unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi,
                 const uint8_t *list, CUSTOMCOLORSTRUCTURE *custom, int64_t *pStatus) {
    auto &in = pNi->InImage;
    // Same permissions as the CheckPage call in AdvColorDropFamily, so the result is 3 or 4 here,
    // never 0.
    const size_t bpp = PairBytes(pNi, false, true);
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    // This must equal the row that Gray2BW writes at the end, because G4Step later takes it as the
    // stride of *pDes. It also feeds OutputBytes when the output is allocated below.
    pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>((in.Pixel + 7) / 8);
    const uint16_t bytes8 = static_cast<uint16_t>((in.Pixel + 7) / 8);
    // Scaling whole bytes makes the width a multiple of 8, so a 1-bit row has no leftover bits.
    // For 5100 pixels at 600 dpi, 638 bytes / 2 = 319, which gives 2552 pixels, not 2550.
    const int32_t w300 = 8 * static_cast<int32_t>(std::ceil(bytes8 / (in.XRes / 300.0)));
    // Dividing by 300.0 keeps the ratio fractional. At 400 dpi, 301 lines become 225.75, rounded
    // up to 226; an integer ratio of 1 would leave the page unscaled.
    const int32_t h300 = std::max(1, static_cast<int32_t>(std::ceil(in.Line / (in.YRes / 300.0))));
    // The worker runs on this copy, so whatever it changes in the record, sizes included, does not
    // reach the caller's record.
    NIDATA c = *pNi;
    c.InImage.Pixel = static_cast<uint32_t>(w300);
    c.InImage.Line = static_cast<uint32_t>(h300);
    c.InImage.XRes = c.InImage.YRes = 300;
    // Rows of the copy are unpadded, for example 3 x 2552 = 7656 bytes.
    c.InImage.BytesPerLine = static_cast<uint32_t>(bpp * static_cast<size_t>(w300));
    c.OutImage.ImageWidth = static_cast<uint32_t>(w300);
    c.OutImage.ImageHeight = static_cast<uint32_t>(h300);
    c.OutImage.BW.BytesPerLine = static_cast<uint16_t>(w300 / 8);
    QXLOG_NAMED(QXLOG_L1, func,
                "In(Scale to 300dpi): n300dpiH=%d, n300dpiW=%d, pNi300dpi->InImage.Pixel=%d, "
                "pNi300dpi->InImage.BytesPerLine=%d\n",
                h300, w300, w300, static_cast<int>(c.InImage.BytesPerLine));
    QXBlock page(qxMulSize(static_cast<size_t>(w300), static_cast<size_t>(h300), bpp));
    // One byte per pixel even for 1-bit output, so either output mode fits. The block is later
    // detached with release() and freed through FreeMemory.
    QXBlock result(qxMulSize(static_cast<size_t>(w300), static_cast<size_t>(h300)), QXBlock::kCaller);
    if (!page.ok() || !result.ok()) {
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail-ERR_LOWMEMORY) \n");
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    // The copy keeps the page's own pixel layout (4-byte pixels stay 4 bytes).
    uint8_t *pageP = page.get();
    const int mode = in.ScanMode & 0x7F;
    int32_t r = QXScaling(pSrc, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                          static_cast<int32_t>(in.BytesPerLine), mode, &pageP, w300, h300,
                          static_cast<int32_t>(c.InImage.BytesPerLine), mode, static_cast<int32_t>(bpp * 8), 3);
    // Nothing has been released yet, so both blocks still belong to their QXBlock objects on this
    // exit.
    if (r != 0) return r;
    DebugSaveImage(1, pageP, w300, h300, c.InImage.BytesPerLine, mode, 300, 300, "AutoColorDrop_300dpi_rawimage.tif");
    QXLOG_NAMED(QXLOG_L1, func, ": IsMorethan300dpi=%d \n", 1);
    // The worker may replace the result block (the G4-free paths never do,
    // but the automatic path allocates when it is null).
    unsigned char *res = static_cast<unsigned char *>(result.release());
    // The code is kept and returned at the end. A non-zero code does not stop the resampling as
    // long as a result block exists. No infrared plane is passed, because only AdvColorDrop2 comes
    // this way.
    const int32_t worker = RunPath(path, func, pageP, nullptr, &res, &c, list, custom, pStatus);
    // After release() no object owns `res`, so each later exit must free it, either here or at the
    // end of the function.
    auto fail = [&](int32_t code, int64_t st) {
        FreeMemory(res);
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail) \n");
        return qxResult(code, st, pStatus);
    };
    // There is no block to free. A worker that reports success without a result is answered as low
    // memory.
    if (res == nullptr) return worker != 0 ? worker : qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    // GrowOutput left a null block null, so the output is allocated here at the input page's size,
    // not that of the 300-dpi copy.
    if (*pDes == nullptr) {
        *pDes = static_cast<unsigned char *>(AllocateMemory(nullptr, OutputBytes(pNi, pNi->OutImage.OutMode == 2).value_or(0) + 1, QXMEM_ZERO));
        if (*pDes == nullptr) return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    if (pNi->OutImage.OutMode == 2) {
        uint8_t *dst = *pDes;
        r = QXScaling(res, w300, h300, w300, QX_MODE_GRAY, &dst, static_cast<int32_t>(in.Pixel),
                      static_cast<int32_t>(in.Line), static_cast<int32_t>(in.Pixel), QX_MODE_GRAY, 8, 3);
        if (r != 0) return fail(r, r);
    } else {
        // The result block holds w300 x h300 bytes: never read past it.
        const uint32_t iw = c.OutImage.ImageWidth, ih = c.OutImage.ImageHeight;
        // The worker may have changed the size in the record. Width and height are cut to the
        // copy's dimensions: 2560 reported against 2552 allocated gives 2552.
        const uint32_t bw = std::min(iw, static_cast<uint32_t>(w300));
        const uint32_t bh = std::min(ih, static_cast<uint32_t>(h300));
        // The 1-bit result takes a detour through gray: each bit becomes a byte, the bytes are
        // resampled to the input size, and a threshold of 128 makes bits again.
        uint8_t *expanded = nullptr;
        if (bw == 0 || bh == 0 ||
            !BPBW2GrayInverse(res, static_cast<int32_t>((bw + 7) / 8), &expanded, static_cast<int32_t>(bw),
                              static_cast<int32_t>(bh)))
            return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
        DebugSaveImage(1, expanded, bw, bh, bw, QX_MODE_GRAY, 300, 300, "AdvColorDrop2_out_pDes300dpi_BWGray.tif");
        // Starts as null so that QXScaling supplies the block, which then has to be freed on
        // success and on failure.
        uint8_t *gray = nullptr;
        r = QXScaling(expanded, static_cast<int32_t>(bw), static_cast<int32_t>(bh), static_cast<int32_t>(bw),
                      QX_MODE_GRAY, &gray, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                      static_cast<int32_t>(in.Pixel), QX_MODE_GRAY, 8, 3);
        // Freed before the result is tested, so both outcomes release it.
        FreeMemory(expanded);
        if (r != 0) {
            FreeMemory(gray);
            return fail(r, r);
        }
        DebugSaveImage(1, gray, in.Pixel, in.Line, in.Pixel, QX_MODE_GRAY, in.XRes, in.YRes,
                       "AdvColorDrop2_out_pDes_BWGray.tif");
        r = Gray2BW(*pDes, gray, static_cast<int32_t>(in.Line), static_cast<int32_t>(in.Pixel), (in.Pixel + 7) / 8, 128,
                    255);
        FreeMemory(gray);
        if (r != 0) return fail(r, r);
        DebugSaveImage(1, *pDes, in.Pixel, in.Line, (in.Pixel + 7) / 8, QX_MODE_BW, in.XRes, in.YRes,
                       "AdvColorDrop2_out_BW.tif");
    }
    FreeMemory(res);
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    return worker;
}

// Shared body of three exports: check, build the colour list, choose the path, grow the output,
// run, dump, then code as G4 if asked. `pList` serves the two AdvColorDrop2 forms and `pCustom`
// serves AdvColorDrop3; the one not in use arrives as null.
int32_t AdvColorDropFamily(Drop2Kind kind, unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes,
                           NIDATA *pNi, const DROPCOLORLIST *pList, CUSTOMCOLORSTRUCTURE *pCustom, int64_t *pStatus) {
    const char *func = kind == Drop2Kind::Drop2 ? "AdvColorDrop2" : kind == Drop2Kind::Drop2IR ? "AdvColorDrop2_IR"
                                                                                              : "AdvColorDrop3";
    QXLOG_NAMED(QXLOG_L1, func, "in: \n");
    int32_t msg;
    // A null colour array is accepted when DropNum is 0, since the copy loop below then reads
    // nothing from it.
    if (kind == Drop2Kind::Drop3 && (pCustom == nullptr || (pCustom->DropNum != 0 && pCustom->DropColor == nullptr))) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pCustomColorStructure=%p\n", static_cast<void *>(pCustom));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    // At most three colours take 9 of the 18 bytes in `built`, so white triples always remain
    // behind them as the end mark.
    if (kind == Drop2Kind::Drop3 && pCustom->DropNum > 3) {
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail-ERR_NOTSUPPORT) \n");
        return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    const Checks checks{func, true, false, true, QX_MODE_RGB, QS_COLORONLY};
    if ((msg = CheckPage(checks, pSrc, pDes, pNi, pStatus)) != 0) return msg;
    char dump[64];
    snprintf(dump, sizeof dump, "%s_in.tif", func);
    qxDumpInput(dump, pSrc, pNi, QXOrigin::Buffer);

    // Colour list of the automatic modes: the custom colours for
    // AdvColorDrop3, then the white end triple.
    uint8_t built[18];
    // Filling with 255 writes the end mark in advance. One colour (200,10,10) yields 200, 10, 10
    // followed by fifteen bytes of 255.
    memset(built, 255, sizeof built);
    const uint8_t *list = reinterpret_cast<const uint8_t *>(pList);
    if (kind == Drop2Kind::Drop3) {
        for (int i = 0; i < pCustom->DropNum; ++i) {
            built[3 * i] = pCustom->DropColor[i].Drop_R;
            built[3 * i + 1] = pCustom->DropColor[i].Drop_G;
            built[3 * i + 2] = pCustom->DropColor[i].Drop_B;
        }
        list = built;
    } else if (list == nullptr) {
        // Without a list the automatic paths see only white triples, which is an empty list.
        list = built;
    }
    // Chosen before the output is grown, because the room needed depends on the path.
    const Path path = ChoosePath(pNi);
    {
        const uint16_t out = pNi->OutImage.OutMode;
        const uint8_t A = out == 1 ? pNi->OutImage.BW.AdvDrop : pNi->OutImage.Gray.AdvDrop;
        const uint8_t C = out == 1 ? pNi->OutImage.BW.ColorFilter : pNi->OutImage.Gray.ColorFilter;
        if (!(A == 1 || C == 0))
            QXLOG_NAMED(QXLOG_L1, func,
                        ": IsFastMode = %d, mode = %d , BW.AdvDrop= %d , Gray.AdvDrop= %d ,OutImage.OutMode= %d, "
                        "OutImage.BW.DropThreshold= %d, OutImage.Gray.DropThreshold= %d, \n pNi->InImage.BackgroundColor "
                        "= %d, pNi->OutImage.AutoCrop = %d \n",
                        0, (out == 1 || out == 2) ? C : 0, pNi->OutImage.BW.AdvDrop, pNi->OutImage.Gray.AdvDrop, out,
                        pNi->OutImage.BW.DropThreshold, pNi->OutImage.Gray.DropThreshold,
                        pNi->InImage.BackgroundColor, pNi->OutImage.AutoCrop);
    }
    // Refused before GrowOutput, so the caller's block is neither resized nor moved for an
    // unsupported setting.
    if (path == Path::NotSupported) {
        QXLOG_NAMED(QXLOG_L1, func, "out(Fail-ERR_NOTSUPPORT) \n");
        return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    // Declared at function level because `custom` may point into it until the worker has returned.
    BuiltCustom own;
    CUSTOMCOLORSTRUCTURE *custom = pCustom;
    if (path == Path::Custom && kind != Drop2Kind::Drop3) {
        BuildCustom(pList, &own, func);
        custom = &own.record;
    }
    const bool gray = pNi->OutImage.OutMode == 2;
    std::optional<size_t> need = OutputBytes(pNi, gray);
    // The automatic paths get Pixel / 8 + 1 bytes per row, one more than the rounded row when the
    // width is a multiple of 8. For 2552 pixels that is 320 instead of 319; for 2550 both give
    // 319.
    if (!gray && (path == Path::Fast || path == Path::Quality))
        need = qxMulSize(std::max<size_t>(pNi->OutImage.BW.BytesPerLine, pNi->InImage.Pixel / 8 + 1), pNi->InImage.Line);
    if (!GrowOutput(pDes, need)) return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    // Both resolutions must exceed 300. A page of 600 x 300 dpi, or one from the other two
    // exports, is processed at its own size.
    const bool above300 = kind == Drop2Kind::Drop2 && pNi->InImage.XRes > 300 && pNi->InImage.YRes > 300;
    if (above300)
        msg = RunAt300(path, func, pSrc, pDes, pNi, list, custom, pStatus);
    else
        msg = RunPath(path, func, pSrc, kind == Drop2Kind::Drop2IR ? pSrcIR : nullptr, pDes, pNi, list, custom,
                      pStatus);
    char outName[64];
    snprintf(outName, sizeof outName, "%s_out.tif", func);
    if (pNi->OutImage.OutMode == 1) {
        // The dump has to come before the G4 step, which replaces the rows in *pDes.
        DumpOutput(outName, *pDes, pNi, true);
        const uint8_t comp = pNi->OutImage.BW.Compression;
        // A failed worker leaves nothing to code.
        if (msg == 0 && *pDes && (comp == QX_BW_G4TIFF || comp == QX_BW_G4)) msg = G4Step(pDes, pNi);
    } else if (pNi->OutImage.OutMode == 2) {
        DumpOutput(outName, *pDes, pNi, false);
    }
    QXLOG_NAMED(QXLOG_L1, func, "out(Success) \n");
    return msg;
}

// INT_GrayQuality: document tone, photo enhancement or plain gray of a page
// into *pDes (grown to Pixel x Line).
int32_t GrayQualityWorker(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, const int64_t *pAutoContrast,
                          int64_t *pStatus) {
    static constexpr const char *kSource = "Interface_INT";
    static constexpr const char func[] = "INT_GrayQuality";
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s in \n", kSource, __LINE__, func);
    // Gray and 24-bit pages are accepted; 32-bit pages are refused with QS_BITSUNSUPPORTED.
    const Checks checks{func, true, true, false, QX_MODE_GRAY, QS_MODEUNSUPPORTED};
    int32_t msg = CheckPage(checks, pSrc, pDes, pNi, pStatus);
    if (msg != 0) return msg;
    qxDumpInput("gray_in.tif", pSrc, pNi, QXOrigin::Buffer);
    auto &in = pNi->InImage;
    const uint32_t P = in.Pixel, L = in.Line;
    {
        // Unlike GrowOutput, this also allocates when the caller passed a null block, so each mode
        // below has a plane of Pixel x Line bytes to write to.
        void *b = AllocateMemory(*pDes, qxMulSize(P, L).value_or(0) + 1, 0);
        if (b == nullptr) return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        *pDes = static_cast<unsigned char *>(b);
    }
    // Mode 0 is document tone, 1 is photo enhancement, and other values give the plain gray
    // conversion in the last branch.
    const int mode = pNi->OutImage.Gray.Mode;
    if (mode == 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Document Mode\n", kSource, __LINE__);
        int32_t percent = 100, size = 4;
        // A failed read puts 100 back, whatever the call may have left in `percent`.
        if (ReadScannerSettings("Quenderlux.ini", pNi->VIDPID, "AutoPercent", &percent, &size, 'i') != 0)
            percent = 100;
        // 51 is the one value that turns automatic contrast on. A null pointer or another number
        // passes 0, and modes other than 0 do not look at it.
        const int32_t autoContrast = (pAutoContrast && *pAutoContrast == 51) ? 51 : 0;
        msg = GrayDocument(pSrc, *pDes, pNi, static_cast<uint16_t>(percent & 0xFFFF), 100, 100, 100, autoContrast);
        DumpOutput("gray_out.tif", *pDes, pNi, false);
    } else if (mode == 1) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Photo Mode\n", kSource, __LINE__);
        if (in.BitsPerPixel == 24 && pNi->OutImage.Gray.ColorFilter == 4) {
            // The colour drop runs into *pDes, but the record still says 24
            // bits, so the photo step does not follow.
            AdvColorDrop(pSrc, pDes, pNi, nullptr, pStatus);
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s not support\n", kSource, __LINE__, func);
            return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
        }
        // The enhancement runs in place on *pDes: the caller's page is
        // never rewritten.
        msg = cdColor2Gray(*pDes, pSrc, pNi);
        if (msg == 0) {
            // `in` is a reference, but this is a true copy, so the original values survive the
            // changes below and can be put back.
            const auto saved = in;
            // From here until the restore, the record describes the unpadded 8-bit plane in *pDes
            // instead of the caller's page.
            in.ScanMode = QX_MODE_GRAY;
            in.BitsPerPixel = 8;
            in.Channels = 1;
            in.BytesPerLine = P;
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] pDest=%p,pSrc=%p,width=%d,height=%d\n", kSource, __LINE__,
                          static_cast<void *>(*pDes), static_cast<void *>(pSrc), static_cast<int>(P),
                          static_cast<int>(L));
            const int32_t pg = PhotoGray(*pDes, *pDes, P, L);
            // Set before the dump, which takes its size from these fields.
            pNi->OutImage.ImageWidth = P;
            pNi->OutImage.ImageHeight = L;
            // ScanMode comes back without bit 7: 0x84 on entry is 0x04 afterwards. The other three
            // fields return unchanged.
            in.ScanMode = static_cast<uint8_t>(saved.ScanMode & 0x7F);
            in.BitsPerPixel = saved.BitsPerPixel;
            in.Channels = saved.Channels;
            in.BytesPerLine = saved.BytesPerLine;
            // PhotoGray answers 0 for success and 1 for low memory; any other value becomes
            // ERR_NODATA.
            if (pg == 0) {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s out(Success)\n", kSource, __LINE__, func);
                DumpOutput("gray_out.tif", *pDes, pNi, false);
                msg = 0;
            } else if (pg == 1) {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s out of memory(Fail)\n", kSource, __LINE__, func);
                msg = ERR_LOWMEMORY;
            } else {
                WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s out(Fail)\n", kSource, __LINE__, func);
                msg = ERR_NODATA;
            }
        }
    } else {
        msg = cdColor2Gray(*pDes, pSrc, pNi);
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s out \n", kSource, __LINE__, func);
    return msg;
}

}  // namespace

extern "C" {

// Runs DoAdvColorDrop directly, without ChoosePath or the 300-dpi detour, and takes 24-bit pages
// only.
QX_API int32_t AdvColorDrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "in: \n");
    const Checks checks{__func__, true, false, false, QX_MODE_RGB, QS_COLORONLY};
    int32_t msg = CheckPage(checks, pSrc, pDes, pNi, pStatus);
    if (msg != 0) return msg;
    qxDumpInput("AdvColorDrop_in.tif", pSrc, pNi, QXOrigin::Buffer);
    // A bit test, not a comparison: OutMode 3 is sized as gray too, at one byte per pixel, but
    // gets neither an output dump nor G4 coding below.
    const bool gray = (pNi->OutImage.OutMode & 0x2) != 0;
    if (!GrowOutput(pDes, OutputBytes(pNi, gray))) return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    msg = static_cast<int32_t>(DoAdvColorDrop(pSrc, *pDes, pNi, pStatus));
    if (pNi->OutImage.OutMode == 1) {
        DumpOutput("AdvColorDrop_out.tif", *pDes, pNi, true);
        const uint8_t comp = pNi->OutImage.BW.Compression;
        if (msg == 0 && (comp == QX_BW_G4TIFF || comp == QX_BW_G4)) msg = G4Step(pDes, pNi);
    } else if (pNi->OutImage.OutMode == 2) {
        DumpOutput("AdvColorDrop_out.tif", *pDes, pNi, false);
    }
    QXLOG(QXLOG_L1, "out(Success) \n");
    return msg;
}

// The only export that may take the 300-dpi detour. The colour list may be null.
QX_API int32_t AdvColorDrop2(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList,
                             int64_t *pStatus) {
    return AdvColorDropFamily(Drop2Kind::Drop2, pSrc, nullptr, pDes, pNi, pDropColorList, nullptr, pStatus);
}

// Only the Fast and Quality paths receive the infrared plane; Classic and Custom run without it.
// The page keeps its scan resolution, even above 300 dpi.
QX_API int32_t AdvColorDrop2_IR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi,
                                DROPCOLORLIST *pDropColorList, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    return AdvColorDropFamily(Drop2Kind::Drop2IR, pSrc, pSrcIR, pDes, pNi, pDropColorList, nullptr, pStatus);
}

// The custom record goes unchanged to the Custom path, while the Fast and Quality paths get its
// colours as a flat list.
QX_API int32_t AdvColorDrop3(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi,
                             CUSTOMCOLORSTRUCTURE *pCustomColorStructure, int64_t *pStatus) {
    return AdvColorDropFamily(Drop2Kind::Drop3, pSrc, nullptr, pDes, pNi, nullptr, pCustomColorStructure, pStatus);
}

// Rewrites the drop settings in the caller's record before DoAdvColorKeep reads them, and the new
// values stay there after the call.
QX_API int32_t AdvColorKeep(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "in: \n");
    const Checks checks{__func__, true, false, false, QX_MODE_RGB, QS_COLORONLY};
    int32_t msg = CheckPage(checks, pSrc, pDes, pNi, pStatus);
    if (msg != 0) return msg;
    qxDumpInput("AdvColorKeep_in.tif", pSrc, pNi, QXOrigin::Buffer);
    auto single = [](uint8_t &adv, uint8_t &filter, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &tol) {
        adv = 1;
        // Turns a fixed filter into an explicit colour. Filter 2 becomes (0, 255, 0) with
        // tolerance 20 and filter 4. A second call with the same record sees filter 4 and leaves
        // the colour and tolerance as they are.
        if (filter >= 1 && filter <= 3) {
            r = filter == 1 ? 255 : 0;
            g = filter == 2 ? 255 : 0;
            b = filter == 3 ? 255 : 0;
            tol = 20;
            filter = 4;
        }
    };
    auto &bw = pNi->OutImage.BW;
    auto &gr = pNi->OutImage.Gray;
    if (pNi->OutImage.OutMode == 1) single(bw.AdvDrop, bw.ColorFilter, bw.RDropValue, bw.GDropValue, bw.BDropValue, bw.DropTolerance);
    if (pNi->OutImage.OutMode == 2) single(gr.AdvDrop, gr.ColorFilter, gr.RDropValue, gr.GDropValue, gr.BDropValue, gr.DropTolerance);
    if (!GrowOutput(pDes, OutputBytes(pNi, (pNi->OutImage.OutMode & 0x2) != 0)))
        return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    msg = static_cast<int32_t>(DoAdvColorKeep(pSrc, *pDes, pNi, pStatus));
    if (pNi->OutImage.OutMode == 1 || pNi->OutImage.OutMode == 2)
        DumpOutput("AdvColorKeep_out.tif", *pDes, pNi, pNi->OutImage.OutMode == 1);
    QXLOG(QXLOG_L1, "out(Success) \n");
    return msg;
}

// Classifies the page through AutoColor and, for a colour page, copies the source into the
// caller's block. A null pDes or *pDes is allowed; the status then carries the answer alone.
QX_API int32_t AutoColorDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved,
                                  int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    // Collected locally and written out once at the end, so the status can be tested below even
    // when pStatus is null.
    int64_t status = 0;
    int32_t msg;
    // These tests run ahead of CheckPage, so a null record reports QS_BADSETTING here and not
    // QS_BADPOINTER.
    if (pSrc == nullptr) {
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, &status);
    } else if (pNi == nullptr) {
        msg = qxResult(ERR_BADVALUE, QS_BADSETTING, &status);
    } else if ((pNi->InImage.ScanMode & 0x7F) < QX_MODE_RGB) {
        msg = qxResult(ERR_BADVALUE, QS_COLORONLY, &status);
    } else {
        QXLOG(QXLOG_L1, "ACThreshold=%d\n", pNi->OutImage.ACThreshold);
        const Checks checks{__func__, false, false, false, QX_MODE_RGB, QS_COLORONLY};
        msg = CheckPage(checks, pSrc, pDes, pNi, &status);
        if (msg == 0) {
            qxDumpInput("AutoColorDetection_in.tif", pSrc, pNi, QXOrigin::Buffer);
            // Functions that AutoColor may call back to render its output. GrayQuality runs
            // CheckPage again on the page it is given.
            static constexpr AutoColorRenderers kRender{GrayQuality, lThreshold};
            const int32_t r = AutoColor(pSrc, pDes, pNi, pNi->OutImage.ACThreshold, &status, &kRender);
            // A negative answer becomes ERR_NODATA while the status from AutoColor is kept; other
            // answers are returned as they are.
            if (r < 0) {
                msg = ERR_NODATA;
            } else {
                msg = r;
                if (status == QS_AUTOCOLOR_COLOR && pDes && *pDes) {
                    // Line rows of BytesPerLine; the caller's page may end at
                    // the last row's pixels, so only the bytes up to the
                    // region's end are copied and the rest is cleared.
                    const auto bytes = qxMulSize(pNi->InImage.BytesPerLine, pNi->InImage.Line);
                    // With rows of 7660 bytes holding 7656 bytes of pixels, the region ends 4
                    // bytes before the last row does. Those 4 bytes are not read from the source
                    // but cleared in the output.
                    const size_t held = std::min(bytes.value_or(0), qxRegionBytes(pNi, QXOrigin::Buffer).value_or(0));
                    // A size that does not fit skips the allocation and is answered as low memory,
                    // so `*bytes` is read only when it holds a value.
                    void *b = bytes ? AllocateMemory(*pDes, *bytes, 0) : nullptr;
                    if (b == nullptr) {
                        msg = qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, &status);
                    } else {
                        *pDes = static_cast<unsigned char *>(b);
                        memcpy(*pDes, pSrc, held);
                        memset(*pDes + held, 0, *bytes - held);
                    }
                }
            }
        }
    }
    QXLOG(QXLOG_L1, "Out=%d, Status=%d\n", msg, static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// Contrast is switched on by passing a pointer to 51, and only Gray.Mode 0 uses it.
QX_API int32_t GrayQuality(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast,
                           int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = GrayQualityWorker(pSrc, pDes, pNi, pAutoContrast, pStatus);
    QXLOG(QXLOG_L1, "Out\n");
    return msg;
}

// The same work as GrayQuality with the contrast switch fixed on; with Gray.Mode other than 0 the
// result is the same as without it.
QX_API int32_t AutoContrast(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    const int64_t on = 51;
    const int32_t msg = GrayQualityWorker(pSrc, pDes, pNi, &on, pStatus);
    QXLOG(QXLOG_L1, "Out\n");
    return msg;
}

// The caller's pDes goes only to CheckPage, which does not require it here. The worker gets a null
// output and works from the settings in the record.
QX_API int32_t MultiStream(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    const Checks checks{__func__, false, true, false, QX_MODE_GRAY, QS_BADSETTING};
    int32_t msg = CheckPage(checks, pSrc, pDes, pNi, pStatus);
    if (msg == 0) {
        qxDumpInput("MultiStream_in.tif", pSrc, pNi, QXOrigin::Buffer);
        msg = MultiStreamProcess(pSrc, nullptr, pNi, pStatus);
    }
    QXLOG(QXLOG_L1, "Out=%d\n", msg);
    return msg;
}

}  // extern "C"
