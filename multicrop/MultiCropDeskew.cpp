/*
 * MultiCropDeskew.cpp - the multi-document crop of a flatbed page and its
 * result set.
 *
 * MultiCropDeskew checks the input (a flat region or a list of bands), finds
 * the documents (MCDFind.cpp), drops those too small (or, for ID cards, too
 * large), puts them in reading order, applies the caller's crop adjustments
 * and builds one image per document with the crop-deskew output builder on
 * records of its own: the document's frame turned by the negated skew angle,
 * padding in the caller's fill colour, an optional right-angle turn. Nothing
 * here takes the crop-deskew engine. Every array handed back comes from
 * AllocateMemory; a failure releases all of them and leaves the count at 0.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "multicrop/MCDLib.h"

static constexpr const char kLogSource[] = "MultiCropDeskew";

// Shared result set of the module. In this file only MCDGetOutputAngle reads it; MultiCropDeskew
// never touches it and hands its arrays straight to its caller.
MCDResultSetRec MCDResultSet;
std::mutex MCDResultSetLock;

namespace {

// Upper limit on bandCount when the page comes as bands; a flat image is not subject to it.
constexpr int32_t kMaxBands = 30;
// Both sides of a found box must reach this length, or the box is dropped. At 300 dpi it is 150
// pixels, so a box 149 pixels wide (12.6 mm) goes.
constexpr double kMinSideMm = 12.7;
// Compared with 2 x (width + height), which does not depend on how the card lies. A card of 86 x
// 54 mm gives 280 and stays; an A4 sheet gives 1014 and is dropped.
constexpr double kIDCardMaxPerimeterMm = 320;
// Outside the real turns 0 to 270, so it must be replaced by a real turn before it reaches
// BuildImage or FirstPixelSource.
constexpr int32_t kTurnAuto = -1;

// What an option number asks for. split: run the finder, else the whole page is the one document;
// deskew: turn each document upright, else cut its axis-parallel bounding box; images: build
// pixels, else report sizes, angles and points only.
struct OptionPlan {
    bool valid, split, deskew, images;
    int32_t turn;   // 0, 90, 180, 270 or kTurnAuto
};

// Maps the caller's option number to a plan. Options 0 and 1 mean the same; 3, 6, 11, 15 and 19
// keep the page whole and differ only in the turn; 20 finds documents but builds no images. A
// number not listed gives valid = false, which MultiCropDeskew refuses.
OptionPlan PlanOf(int32_t option) {
    switch (option) {
    case 0:
    case 1: return {true, true, true, true, 0};
    case 2: return {true, true, false, true, 0};
    case 4: return {true, true, true, true, kTurnAuto};
    case 9: return {true, true, true, true, 90};
    case 13: return {true, true, true, true, 270};
    case 17: return {true, true, true, true, 180};
    case 3: return {true, false, false, true, 0};
    case 6: return {true, false, false, true, kTurnAuto};
    case 11: return {true, false, false, true, 90};
    case 15: return {true, false, false, true, 270};
    case 19: return {true, false, false, true, 180};
    case 20: return {true, true, true, false, 0};
    default: return {false, false, false, false, 0};
    }
}

// The output window of one document in the frame turned by -angle (the
// builder's frame: X = x c - y s, Y = x s + y c), or axis-parallel.
struct Window {
    double a;                   // frame angle, degrees
    // xb and yb may be negative or past the page in the deskewed case, since that window is not
    // clamped; the builder fills what lies outside with the pad colour.
    int32_t xb, yb, w, h;       // first column and line, size (ends excluded)
};

// Turns a box into whole pixels. With deskew, the centre is rotated into the builder's frame and
// the box size is kept; without it, the window is the box's bounding rectangle cut to the page.
// Both cases give a width and height of at least 1.
Window WindowOf(const MCDBox &b, bool deskew, int32_t W, int32_t H) {
    Window win{};
    if (deskew) {
        win.a = -b.angle;
        // FirstPixelSource uses this same rounded degree factor to undo the rotation; keep the two
        // alike so that the reported point matches the window.
        const double r = win.a * 0.01745329, c = std::cos(r), s = std::sin(r);
        const double X = b.cx * c - b.cy * s, Y = b.cx * s + b.cy * c;
        win.w = std::max(1, static_cast<int32_t>(std::lround(b.w)));
        win.h = std::max(1, static_cast<int32_t>(std::lround(b.h)));
        // Pixel centres lie on integers, so a window of w pixels reaches (w - 1) / 2 either side
        // of its centre: X = 49.5 and w = 100 give a first column of 0, not -1.
        win.xb = static_cast<int32_t>(std::lround(X - (win.w - 1) / 2.0));
        win.yb = static_cast<int32_t>(std::lround(Y - (win.h - 1) / 2.0));
        return win;
    }
    // Axis-parallel: the bounding box of the turned rectangle, on the page.
    const double r = b.angle * 3.14159265358979323846 / 180;
    // Half extents of the turned rectangle. A 200 x 100 box at 90 degrees gives ex = 50 and ey =
    // 100, that is, width and height change places.
    const double ex = (std::fabs(b.w * std::cos(r)) + std::fabs(b.h * std::sin(r))) / 2;
    const double ey = (std::fabs(b.w * std::sin(r)) + std::fabs(b.h * std::cos(r))) / 2;
    // The box edge lies half a pixel outside the centre of its first pixel, hence + 0.5 here and -
    // 0.5 at the far end. A whole page 100 wide has cx = 49.5 and ex = 50, which gives columns 0
    // to 99.
    const int32_t x0 = std::clamp(static_cast<int32_t>(std::lround(b.cx - ex + 0.5)), 0, W - 1);
    const int32_t y0 = std::clamp(static_cast<int32_t>(std::lround(b.cy - ey + 0.5)), 0, H - 1);
    // The lower bound is x0 rather than 0, so a box beyond the page still leaves a window of one
    // pixel instead of a negative width.
    const int32_t x1 = std::clamp(static_cast<int32_t>(std::lround(b.cx + ex - 0.5)), x0, W - 1);
    const int32_t y1 = std::clamp(static_cast<int32_t>(std::lround(b.cy + ey - 0.5)), y0, H - 1);
    win.a = 0;
    win.xb = x0;
    win.yb = y0;
    win.w = x1 - x0 + 1;
    win.h = y1 - y0 + 1;
    return win;
}

// Source point of output pixel (0, 0) after a right-angle turn of the window.
void FirstPixelSource(const Window &win, int32_t turn, double *px, double *py) {
    // Picks the window corner that the clockwise turn brings to the top left, then rotates it from
    // the frame back to the page. For a window at (10, 20) of 100 x 50 and angle 0, turn 90 starts
    // at the bottom left corner, (10, 69), and turn 180 at (109, 69).
    double X = win.xb, Y = win.yb;
    if (turn == 90) Y = win.yb + win.h - 1;
    else if (turn == 180) X = win.xb + win.w - 1, Y = win.yb + win.h - 1;
    else if (turn == 270) X = win.xb + win.w - 1;
    const double r = win.a * 0.01745329, c = std::cos(r), s = std::sin(r);
    *px = X * c + Y * s;
    *py = -X * s + Y * c;
}

// Builds the image of one window, turned by `turn` degrees (0/90/180/270),
// into a new AllocateMemory block of packed rows. 0, 2 memory, 1 failure.
int32_t BuildImage(const uint8_t *const *rows, int32_t W, int32_t H, int32_t C, int32_t xres, int32_t yres,
                   const Window &win, int32_t turn, const uint8_t pad[3], unsigned char **ppOut, int64_t *pW,
                   int64_t *pH) {
    *ppOut = nullptr;
    // Each call has its own record set on the heap, so no state passes from one document to the
    // next.
    std::unique_ptr<CDCRecordSet> rs(new (std::nothrow) CDCRecordSet());
    if (!rs) return 2;
    // Every field not set below reaches the builder as zero.
    std::memset(static_cast<void *>(rs.get()), 0, sizeof(CDCRecordSet));
    CDCIn &in = rs->in;
    CDCInfo &info = rs->info;
    CDCDocInfo &doc = rs->doc;
    CDCOut &out = rs->out;
    CDCBackgroundInfo &bg = rs->bg;
    in.XResolution = xres;
    in.YResolution = yres;
    info.SampleResolution = 100;
    // Scale from the sampled resolution to the real one: 300 dpi against 100 gives 3.
    info.fSmpScaleX = static_cast<float>(xres) / 100.0f;
    info.fSmpScaleY = static_cast<float>(yres) / 100.0f;
    doc.nDocWidth = win.w;
    doc.nDocHeight = win.h;
    doc.dDocAngle = win.a;
    // The snapped value, not the raw turn, decides below whether width and height change places,
    // so the buffer size agrees with the rotation the builder is told.
    out.nRotateAngle = coSnapRotation(turn);
    out.IsSameOrientation = out.nRotateAngle % 180 == 0;
    const bool swap = !out.IsSameOrientation;
    // A quarter turn swaps the sides: a 100 x 50 window turned by 90 needs an image 50 wide and
    // 100 high.
    out.OutWidth = swap ? win.h : win.w;
    out.OutHeight = swap ? win.w : win.h;
    out.dOutAngleA = win.a;
    // The crop positions stay in the unturned frame, with the End values one past the last column
    // or line; only OutWidth and OutHeight follow the turn.
    out.CropPosX_Beg = win.xb;
    out.CropPosX_End = win.xb + win.w;
    out.CropPosY_Beg = win.yb;
    out.CropPosY_End = win.yb + win.h;
    bg.DoPadColor = 1;
    bg.PaddedColorR = pad[0];
    bg.PaddedColorG = pad[1];
    bg.PaddedColorB = pad[2];
    const size_t bpl = static_cast<size_t>(out.OutWidth) * static_cast<size_t>(C);
    // The product is checked for overflow and against the block limit before allocating; padding
    // and crop adjustments can make a window larger than the page. Either case is reported as out
    // of memory.
    const auto size = qxMulSize(bpl, static_cast<size_t>(out.OutHeight));
    if (!size || *size > QX_MAX_BLOCK) return 2;
    auto *dst = static_cast<unsigned char *>(AllocateMemory(nullptr, *size, QXMEM_ZERO));
    if (dst == nullptr) return 2;
    uint8_t padOut[3] = {0, 0, 0}, irPad = 0;
    int32_t docColour = 0;
    const long seq = C == 1 ? 0 : 1;
    const int32_t r = cdcGetOutputImage(&bg, &in, &info, &doc, &out, rows, dst, 8, C, seq, C, seq, W, H,
                                        static_cast<long>(W) * C, static_cast<long>(bpl), padOut, &docColour,
                                        nullptr, nullptr, 0, 0, &irPad);
    // The builder can leave a mask block in the record. It is released before the result is looked
    // at, so the failure path does not leak it.
    if (out.pbyOutMaskROI) FreeMemoryInternal(out.pbyOutMaskROI);
    // The builder reports success as 1, unlike this module, where 0 is success. Its -9 is passed
    // on as 2 (out of memory), any other value as 1.
    if (r != 1) {
        FreeMemory(dst);
        QXLOG(QXLOG_L1, "Error!! cdcGetOutputImage=%d\n", r);
        return r == -9 ? 2 : 1;
    }
    *ppOut = dst;
    *pW = out.OutWidth;
    *pH = out.OutHeight;
    return 0;
}

// The turn the orientation engine asks for on a finished image, as in the
// sheet-fed crop: its clockwise turn of the content, negated; 0 without an
// engine, on a failure or an undecided page.
int32_t AutoTurn(const unsigned char *img, int64_t w, int64_t h, int32_t C, int32_t xres, const NIDATA *pNi) {
    if (pfnDetectAngle == nullptr || img == nullptr) return 0;
    // A negative start value counts as undecided, so an engine that returns 0 without writing an
    // angle leads to no turn.
    int32_t angle = -128;
    const auto *o = pNi ? &pNi->OutImage : nullptr;
    QXLOG(QXLOG_L2, "AO: DetectAngle In\n");
    const int32_t r = pfnDetectAngle(img, &angle, 8 * C, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                     static_cast<int32_t>(w * C), xres, nullptr, nullptr, 1, o ? o->AOMode : 0,
                                     o ? o->AOArea.AreaLeft : 0, o ? o->AOArea.AreaTop : 0,
                                     o ? o->AOArea.AreaRight : 0, o ? o->AOArea.AreaBottom : 0);
    QXLOG(QXLOG_L2, "AO: DetectAngle Out\n");
    if (r != 0 || angle < 0) return 0;
    // The engine's angle is in 1/128 degree: 11520 >> 7 is 90, so coSnapRotation gets -90.
    return coSnapRotation(-((angle >> 7) % 360));
}

// Zeroed array of n elements, or null on overflow or lack of memory. The zeroing matters for the
// image array: entries not built yet are null, and MCDFreeImageArray skips them.
template <typename T> T *NewArray(int32_t n) {
    const auto size = qxMulSize(static_cast<size_t>(n), sizeof(T));
    return size ? static_cast<T *>(AllocateMemory(nullptr, *size, QXMEM_ZERO)) : nullptr;
}

}  // namespace

void MCDFreeImageArray(unsigned char ***pppImages, int32_t count) {
    if (pppImages == nullptr || *pppImages == nullptr) return;
    // count must not exceed the length the array was allocated with; null entries, left by a run
    // that stopped early, are passed over.
    for (int32_t i = 0; i < count; ++i)
        if ((*pppImages)[i]) FreeMemory((*pppImages)[i]);
    FreeMemory(*pppImages);
    *pppImages = nullptr;
}

void MCDFreeSizeArray(int64_t **ppSizes) {
    if (ppSizes == nullptr || *ppSizes == nullptr) return;
    FreeMemory(*ppSizes);
    *ppSizes = nullptr;
}

void MCDFreeAngleArray(float **ppAngles) {
    if (ppAngles == nullptr || *ppAngles == nullptr) return;
    FreeMemory(*ppAngles);
    *ppAngles = nullptr;
}

void MCDFreeBuffer(void **ppBuffer) {
    if (ppBuffer == nullptr || *ppBuffer == nullptr) return;
    FreeMemory(*ppBuffer);
    *ppBuffer = nullptr;
}

int32_t MCDGetOutputAngle(float *pAngle, int32_t index) {
    if (pAngle == nullptr) return 0;
    *pAngle = 0;
    // Held over both the test and the read, so the array cannot be released between them by a
    // thread that takes the same lock.
    const std::lock_guard<std::mutex> hold(MCDResultSetLock);
    if (MCDResultSet.angles && index >= 0 && index < MCDResultSet.count) *pAngle = MCDResultSet.angles[index];
    return 0;
}

// Frees all that the set owns and leaves it empty, so a second call does nothing. It does not take
// MCDResultSetLock: a caller passing the shared set must hold the lock itself.
void mcdReleaseResultSet(MCDResultSetRec *set) {
    if (set == nullptr) return;
    // Has to run before count is cleared, because count tells how many images there are to free.
    MCDFreeImageArray(&set->images, set->count);
    MCDFreeSizeArray(&set->widths);
    MCDFreeSizeArray(&set->heights);
    MCDFreeAngleArray(&set->angles);
    set->count = 0;
    set->next = 0;
}

// Returns 0 on success, 1 on a failure, 2 when out of memory and 3 for refused input. Apart from
// *pCount, the output cells are written only at the end, once every document is done; the arrays
// then belong to the caller. A page without documents is a success with a count of 0 and null
// arrays.
int32_t MultiCropDeskew(int32_t xsize, int32_t ysize, const unsigned char *image, int32_t mode, int32_t resolution_X,
                        int32_t resolution_Y, int32_t option, uint8_t back_R, uint8_t back_G, uint8_t back_B,
                        uint8_t back_gray_out, unsigned char ***ppImages, int64_t **ppWidths, int64_t **ppHeights,
                        int32_t IsAutoCrop, int32_t background_in, double up_reduce_mm, double down_reduce_mm,
                        double left_reduce_mm, double right_reduce_mm, double between_two_doc_dist_mm,
                        int32_t debugLevel, unsigned char ***ppImages2, int64_t **ppWidths2, int64_t **ppHeights2,
                        int32_t *pCount, int32_t *pNext, float **ppAngles, int32_t AdjCrop_Top,
                        int32_t AdjCrop_Bottom, int32_t AdjCrop_Left, int32_t AdjCrop_Right, NIDATA *pNi,
                        int64_t **ppXPoints, int64_t **ppYPoints, int32_t IsIDCard, const MULTIBANDIMAGE *pBands,
                        int32_t bandCount, int32_t reserved) {
    (void)IsAutoCrop;
    (void)debugLevel;
    (void)pNext;   // the hand-out index belongs to the caller
    (void)reserved;
    QXLOG(QXLOG_L3, "In\n");
    if (pCount) *pCount = 0;
    const OptionPlan plan = PlanOf(option);
    // The top bit of the low byte is ignored, so 0x84 is treated as 4. Mode 2 is gray with one
    // channel, 4 is colour with three; other values leave C at 0 and are refused.
    const int32_t m = mode & 0x7F;
    const int32_t C = m == 2 ? 1 : m == 4 ? 3 : 0;
    auto refuse = [&](const char *why) {
        QXLOG(QXLOG_L1, "Error!! %s\n", why);
        QXLOG(QXLOG_L3, "MSGOut: %d\n", 3);
        return 3;
    };
    if (pCount == nullptr || ppWidths == nullptr || ppHeights == nullptr || (plan.images && ppImages == nullptr))
        return refuse("Wrong parameters.");
    if (!plan.valid) return refuse("Not supported option.");
    if (C == 0) return refuse("Not supported mode.");
    if (pNi && pNi->InImage.BitsPerPixel != 8 * C) return refuse("Mode and depth differ.");
    if (resolution_X < 50 || resolution_Y < 50) return refuse("Not supported resolution.");
    if (xsize < 1 || xsize > 65535 || ysize < 1 || ysize > 65535) return refuse("Not supported size.");
    // This writes to the caller's own record, so the change remains after the call.
    if (pNi && pNi->InImage.BackgroundColor < 61) pNi->InImage.BackgroundColor = 0;

    // Rows of the region.
    const uint32_t x0 = pNi ? pNi->InImage.x : 0, y0 = pNi ? pNi->InImage.y : 0;
    const size_t packed = static_cast<size_t>(xsize) * static_cast<size_t>(C);
    // A line length of 0, or one shorter than the region, is taken as packed rows.
    const size_t stride = std::max<size_t>(pNi ? pNi->InImage.BytesPerLine : 0, packed);
    // The region must end within the line: x0 = 100 and xsize = 200 in colour need a stride of at
    // least 900 bytes.
    if ((static_cast<size_t>(x0) + static_cast<size_t>(xsize)) * static_cast<size_t>(C) > stride)
        return refuse("Region outside the line.");
    QXBlock rowTab;
    uint8_t **bandRows = nullptr;
    const uint8_t *const *rows = nullptr;
    if (image != nullptr) {
        // Only row pointers are stored; they point into the caller's image, which must stay valid
        // during the call and hold y0 + ysize lines of stride bytes.
        if (!rowTab.take(qxMulSize(static_cast<size_t>(ysize), sizeof(uint8_t *)))) return 2;
        auto **rt = reinterpret_cast<const uint8_t **>(rowTab.get());
        const uint8_t *first = image + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * C;
        for (int32_t y = 0; y < ysize; ++y) rt[y] = first + static_cast<size_t>(y) * stride;
        rows = rt;
    } else {
        if (pBands == nullptr || bandCount < 1 || bandCount > kMaxBands) return refuse("Wrong bands.");
        // The stride is passed on as an int32_t, so a larger one has to be refused before the
        // cast.
        if (stride > 0x7FFFFFFF) return refuse("Wrong bands.");
        bandRows = ConvertMULTIBANDToImage2D_Offset(bandCount, pBands, 8 * C, static_cast<uint16_t>(x0),
                                                    static_cast<uint16_t>(y0), xsize, ysize,
                                                    static_cast<int32_t>(stride));
        if (bandRows == nullptr) return refuse("Bands do not hold the page.");
        rows = bandRows;
    }
    // Frees the row table built from bands on every later return, and does nothing for a flat
    // image, where bandRows is null. It must live until the last BuildImage call, which still
    // reads through rows.
    struct RowsGuard {
        uint8_t **p;
        ~RowsGuard() {
            if (p) FreeMemoryInternal(p);
        }
    } rowsGuard{bandRows};

    // Documents.
    QXBlock boxB;
    int32_t n = 0;
    if (plan.split) {
        MCDFindSettings st;
        st.xres = resolution_X;
        st.yres = resolution_Y;
        st.backgroundIn = background_in;
        st.reduceTop = up_reduce_mm;
        st.reduceBottom = down_reduce_mm;
        st.reduceLeft = left_reduce_mm;
        st.reduceRight = right_reduce_mm;
        st.joinMm = between_two_doc_dist_mm;
        int32_t cap = 64, found = 0;
        // The finder reports how many documents it found even when they do not fit. With 80 found
        // and room for 64, the block is taken again for 80 and the search is repeated.
        for (;;) {
            if (!boxB.take(qxMulSize(static_cast<size_t>(cap), sizeof(MCDBox)))) return 2;
            const int32_t r = mcdFindDocuments(rows, xsize, ysize, C, st, reinterpret_cast<MCDBox *>(boxB.get()),
                                               cap, &found, nullptr);
            // Lack of memory keeps its code; any other result of the finder, its 3 for bad
            // arguments included, becomes a plain failure.
            if (r != 0) return r == 2 ? 2 : 1;
            if (found <= cap) break;
            cap = found;
        }
        // Read only after the loop, since each pass takes the block anew.
        auto *boxes = reinterpret_cast<MCDBox *>(boxB.get());
        const double mmX = 25.4 / resolution_X, mmY = 25.4 / resolution_Y;
        for (int32_t i = 0; i < found; ++i) {
            const MCDBox &b = boxes[i];
            const double wmm = b.w * mmX, hmm = b.h * mmY;
            if (wmm < kMinSideMm || hmm < kMinSideMm) continue;
            if (IsIDCard && 2 * (wmm + hmm) > kIDCardMaxPerimeterMm) continue;
            // The kept boxes move to the front of the same array; n never exceeds i, so no box is
            // overwritten before it has been read.
            boxes[n++] = b;
        }
        // Sorted before the adjustments, so the caller's margins cannot change the reading order.
        mcdSortReadingOrder(boxes, n);
        // A side moves out by at most the page's own width (left, right) or
        // height (top, bottom): what lies further out is fill on every row.
        const int32_t adjL = std::min(AdjCrop_Left, xsize), adjR = std::min(AdjCrop_Right, xsize);
        // Only the outward move is limited here. Negative values draw a side inwards, and the
        // floor of 1 pixel on width and height below catches those that exceed the box.
        const int32_t adjT = std::min(AdjCrop_Top, ysize), adjB = std::min(AdjCrop_Bottom, ysize);
        for (int32_t i = 0; i < n; ++i) {
            MCDBox &b = boxes[i];
            const double r = b.angle * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
            // Unequal adjustments shift the centre along the document's own axes, hence the
            // rotation by its angle. With left 10 and right 30 the box grows by 40 and its centre
            // moves 10 to the right, so each side moves by just its own amount.
            const double du = (adjR - adjL) / 2.0, dv = (adjB - adjT) / 2.0;
            b.cx += du * c - dv * s;
            b.cy += du * s + dv * c;
            b.w = std::max(1.0, b.w + adjL + adjR);
            b.h = std::max(1.0, b.h + adjT + adjB);
        }
    } else {
        // The whole page as one box: centre at (xsize - 1) / 2, because pixel centres lie on
        // integers, and angle 0, so its window is exactly the page.
        if (!boxB.take(sizeof(MCDBox))) return 2;
        *reinterpret_cast<MCDBox *>(boxB.get()) = MCDBox{(xsize - 1) / 2.0, (ysize - 1) / 2.0,
                                                         static_cast<double>(xsize), static_cast<double>(ysize), 0};
        n = 1;
    }
    const auto *boxes = reinterpret_cast<const MCDBox *>(boxB.get());
    QXLOG(QXLOG_L3, "Documents=%d\n", n);

    // Result arrays.
    unsigned char **images = nullptr;
    // All start as null so that releaseAll can be called at any point, whichever of them have been
    // allocated.
    int64_t *widths = nullptr, *heights = nullptr, *xs = nullptr, *ys = nullptr;
    float *angles = nullptr;
    // Common way out after a failure from here on: frees the images finished so far and all
    // arrays, and passes the result code through. *pCount is still 0 then.
    auto releaseAll = [&](int32_t result) {
        MCDFreeImageArray(&images, n);
        MCDFreeSizeArray(&widths);
        MCDFreeSizeArray(&heights);
        MCDFreeSizeArray(&xs);
        MCDFreeSizeArray(&ys);
        MCDFreeAngleArray(&angles);
        QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
        return result;
    };
    if (n > 0) {
        widths = NewArray<int64_t>(n);
        heights = NewArray<int64_t>(n);
        angles = NewArray<float>(n);
        if (ppXPoints) xs = NewArray<int64_t>(n);
        if (ppYPoints) ys = NewArray<int64_t>(n);
        if (plan.images) images = NewArray<unsigned char *>(n);
        if (!widths || !heights || !angles || (ppXPoints && !xs) || (ppYPoints && !ys) || (plan.images && !images))
            return releaseAll(2);
    }
    // On gray pages the one gray value fills all three entries, so BuildImage need not tell the
    // cases apart.
    const uint8_t pad[3] = {C == 1 ? back_gray_out : back_R, C == 1 ? back_gray_out : back_G,
                            C == 1 ? back_gray_out : back_B};
    for (int32_t i = 0; i < n; ++i) {
        const MCDBox &b = boxes[i];
        const Window win = WindowOf(b, plan.deskew, xsize, ysize);
        // With automatic turn the first image is built upright as cropped, because the orientation
        // engine needs a finished image to judge.
        int32_t turn = plan.turn == kTurnAuto ? 0 : plan.turn;
        // The skew found is reported even for option 2, which leaves the document unturned in its
        // image.
        angles[i] = plan.split ? static_cast<float>(b.angle) : 0.0f;
        if (plan.images) {
            int32_t r = BuildImage(rows, xsize, ysize, C, resolution_X, resolution_Y, win, turn, pad, &images[i],
                                   &widths[i], &heights[i]);
            if (r == 0 && plan.turn == kTurnAuto) {
                turn = AutoTurn(images[i], widths[i], heights[i], C, resolution_X, pNi);
                if (turn != 0) {
                    // The first image must be freed before the rebuild, as BuildImage starts by
                    // clearing the pointer it is given. The second image is made from the page
                    // again, and its width and height replace the first ones.
                    FreeMemory(images[i]);
                    images[i] = nullptr;
                    r = BuildImage(rows, xsize, ysize, C, resolution_X, resolution_Y, win, turn, pad, &images[i],
                                   &widths[i], &heights[i]);
                }
            }
            if (r != 0) return releaseAll(r);
        } else {
            // Without images the window size is the result. No swap of sides is needed, since the
            // only such option has turn 0.
            widths[i] = win.w;
            heights[i] = win.h;
        }
        double px, py;
        // Uses the turn finally applied, including one chosen by the engine, so the point belongs
        // to the image handed back.
        FirstPixelSource(win, turn, &px, &py);
        // Adding the region's offset gives a position in the caller's full image instead of the
        // region. It can lie outside the page when the window reaches into the padding.
        if (xs) xs[i] = static_cast<int64_t>(std::lround(px)) + x0;
        if (ys) ys[i] = static_cast<int64_t>(std::lround(py)) + y0;
    }
    // From here nothing can fail, so ownership passes to the caller in one go.
    if (ppImages) *ppImages = images;
    *ppWidths = widths;
    *ppHeights = heights;
    // The second set of addresses names the same arrays (callers pass the same cells).
    if (ppImages2 && ppImages2 != ppImages) *ppImages2 = images;
    // These are second names, not copies: each array must be freed once only.
    if (ppWidths2 && ppWidths2 != ppWidths) *ppWidths2 = widths;
    if (ppHeights2 && ppHeights2 != ppHeights) *ppHeights2 = heights;
    // A caller that gives no cell for the angles would never free them, so they are released here.
    if (ppAngles) *ppAngles = angles;
    else MCDFreeAngleArray(&angles);
    if (ppXPoints) *ppXPoints = xs;
    if (ppYPoints) *ppYPoints = ys;
    *pCount = n;
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 0);
    return 0;
}
