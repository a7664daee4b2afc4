/*
 * MRDMain.cpp - the result record of the machine-readable-zone reader.
 *
 * MRDRESULT is owned by the caller: byte 0 is the caller's and is never
 * written, bytes 1 to 172 are cleared before a detection, and the three
 * arrays the record points to come from AllocateMemory and are released
 * here when the caller hands the record back.
 *
 * The pipeline of one detection: check that the character models are
 * loaded, resample the page to 200 dpi, let preprocessing cut the zone into
 * lines of character boxes, check the lines, decide the form from the first
 * character and the line lengths, read the fields and write the result.
 * Every working buffer is released before the entry returns.
 */
#include <cmath>
#include <cstring>

#include "core/QXBlock.h"

#include "recognition/MRDLib.h"
#include "recognition/RCGLib.h"

// Takes one page image to a filled record and manages the memory on both sides of that step. The
// caller's record is opened by MRDDataInitialize and closed by MRDFreeMemory, while the working
// state sits in one MRDINFO between MRDInfoInitialize and MRDInfoTerminal.
// MRDMachineReadableDetection drives the work: preprocessing fills the lines, TakeLine turns their
// index ranges into character pointers, and MRDFormDetection depends on those pointers. A failure
// in scaling or preprocessing is not read from a return code; it shows up as a line that cannot be
// taken.
static constexpr const char kLogSource[] = "MRDMain";

namespace {

uint8_t *Bytes(MRDRESULT *pResult) { return reinterpret_cast<uint8_t *>(pResult); }

}  // namespace

int32_t MRDDataInitialize(MRDRESULT *pResult) {
    // Pointers in the record are overwritten here, not released, so a record that still holds
    // arrays has to pass through MRDFreeMemory first.
    if (pResult != nullptr) memset(Bytes(pResult) + 1, 0, sizeof(MRDRESULT) - 1);
    MRDLOG("MRD data Initialize.\n");
    return 0;
}

int32_t MRDDataTerminal(MRDRESULT *pResult) {
    if (pResult != nullptr) {
        // This first clear stops short of pFields, because the pointers must still be intact for
        // the releases below. The second clear runs from pFields to the end of the record once
        // they are released, so no stale address stays there.
        memset(Bytes(pResult) + offsetof(MRDRESULT, FormCode), 0,
               offsetof(MRDRESULT, pFields) - offsetof(MRDRESULT, FormCode));
        FreeMemory(pResult->pTextBuffer);
        FreeMemory(pResult->pFields);
        FreeMemory(pResult->pNames);
        memset(Bytes(pResult) + offsetof(MRDRESULT, pFields), 0, sizeof(MRDRESULT) - offsetof(MRDRESULT, pFields));
    }
    MRDLOG("MRD data Terminal.\n");
    return 0;
}

int32_t MRDOptionalStep(MRDRESULT *pResult) {
    (void)pResult;
    return 0;
}

int32_t MRDFreeMemory(MRDRESULT *pResult) {
    static constexpr const char kFunc[] = "MRDFreeMemory";
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD Free Memory Start\n");
    MRDDataTerminal(pResult);
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD Free Memory End\n");
    return 0;
}

/* ---- Work record ------------------------------------------------------------- */

void MRDInfoInitialize(MRDINFO *info) {
    if (info == nullptr) return;
    memset(info, 0, sizeof *info);
    // Zero is a valid box index, so -1 is what marks a line as not found; Length and TakeLine both
    // test for it.
    for (MRDLINE &l : info->line) l.first = l.last = -1;
}

void MRDInfoTerminal(MRDINFO *info) {
    if (info == nullptr) return;
    // The box pointers set by TakeLine point into these arrays, so they must not be followed after
    // this loop.
    for (MRDLINE &l : info->line) {
        FreeMemory(l.boxes);
        l.boxes = nullptr;
        l.boxCount = 0;
    }
    MRDReleaseFieldLists(info);
}

/* ---- Scaling to 200 dpi ------------------------------------------------------ */

int32_t MRDScaleImage(const uint8_t *src, int32_t width, int32_t height, int32_t stride, int32_t resolution,
                      int32_t mode, uint8_t **pOut, int32_t *pW, int32_t *pH) {
    // Mode 2 is one byte per pixel and mode 4 is three; the output keeps the same layout but is
    // packed, with no padding at the row ends.
    if (mode != 2 && mode != 4) return MRD_ERR_NOTFOUND;
    const int32_t bpp = mode == 4 ? 3 : 1;
    // A resolution below 1 or a side of one pixel leaves nothing to
    // interpolate between; pages under 200 x 200 at 200 dpi hold no zone.
    if (src == nullptr || pOut == nullptr || pW == nullptr || pH == nullptr || resolution < 1 || width < 2 ||
        height < 2 || stride < width * bpp)
        return MRD_ERR_NOTFOUND;
    // A page of 2480 x 3508 at 300 dpi gets the factor 0.667 and becomes 1653 x 2338, since
    // fractions are cut off.
    const double f = 200.0 / resolution;
    const double wd = std::trunc(width * f), hd = std::trunc(height * f);
    if (wd < 200 || hd < 200) return MRD_ERR_NOTFOUND;
    // The limits are checked in double, before the casts to int32_t, where an oversized value
    // could no longer be detected.
    if (wd > INT32_MAX || hd > INT32_MAX || wd * hd * bpp > static_cast<double>(QX_MAX_BLOCK)) {
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    const auto W = static_cast<int32_t>(wd), H = static_cast<int32_t>(hd);
    QXBlock xs(qxMulSize(static_cast<size_t>(W), sizeof(double)));
    QXBlock ys(qxMulSize(static_cast<size_t>(H), sizeof(double)));
    const auto bytes = qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H), static_cast<size_t>(bpp));
    auto *out = xs.ok() && ys.ok() && bytes ? static_cast<uint8_t *>(AllocateMemory(nullptr, *bytes, 0)) : nullptr;
    if (out == nullptr) {
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    auto *mx = reinterpret_cast<double *>(xs.get()), *my = reinterpret_cast<double *>(ys.get());
    // Dividing by W - 1 maps the first and last output pixels onto the first and last source
    // pixels. W and H are at least 200 here, so the divisor cannot be zero.
    const double sx = static_cast<double>(width - 1) / (W - 1), sy = static_cast<double>(height - 1) / (H - 1);
    for (int32_t i = 0; i < W; ++i) mx[i] = i * sx;
    for (int32_t j = 0; j < H; ++j) my[j] = j * sy;
    for (int32_t j = 0; j < H; ++j) {
        int32_t y0 = static_cast<int32_t>(my[j]);
        // The last row would need a neighbour below the image, so it is expressed as row height -
        // 2 with fy near 1. Columns are treated the same way below.
        if (y0 >= height - 1) y0 = height - 2;
        const double fy = my[j] - y0;
        const uint8_t *r0 = src + static_cast<size_t>(y0) * static_cast<size_t>(stride), *r1 = r0 + stride;
        uint8_t *o = out + static_cast<size_t>(j) * static_cast<size_t>(W) * static_cast<size_t>(bpp);
        for (int32_t i = 0; i < W; ++i) {
            int32_t x0 = static_cast<int32_t>(mx[i]);
            if (x0 >= width - 1) x0 = width - 2;
            const double fx = mx[i] - x0;
            const size_t a = static_cast<size_t>(x0) * static_cast<size_t>(bpp), b = a + static_cast<size_t>(bpp);
            for (int32_t c = 0; c < bpp; ++c) {
                // The four weights add up to 1: with fx 0.25 and fy 0.5 the lower and upper right
                // pixels count 0.125 each and the two left ones 0.375 each.
                const double v = r1[b + static_cast<size_t>(c)] * fx * fy + r1[a + static_cast<size_t>(c)] * (1 - fx) * fy +
                                 r0[a + static_cast<size_t>(c)] * (1 - fx) * (1 - fy) + r0[b + static_cast<size_t>(c)] * fx * (1 - fy);
                const double t = std::trunc(v);
                o[static_cast<size_t>(i) * static_cast<size_t>(bpp) + static_cast<size_t>(c)] =
                    static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
            }
        }
    }
    *pOut = out;
    *pW = W;
    *pH = H;
    MRDLOG("MRD scale image finish.\n");
    return 0;
}

// Both limits are strict and either orientation counts: 675 x 425 is a card, 750 x 500 is not. The
// 0 x 0 left by a failed scaling also yields 1, which does no harm because preprocessing then
// stops at the null page.
uint8_t MRDIsCardSize(int32_t W, int32_t H) { return ((W < 750 && H < 500) || (W < 500 && H < 750)) ? 1 : 0; }

/* ---- Form detection ---------------------------------------------------------- */

namespace {

// Both ends are inclusive, so first 3 and last 46 give 44 characters.
int32_t Length(const MRDLINE &l) { return l.first < 0 || l.last < 0 ? 0 : l.last - l.first + 1; }

// A line is found when it has boxes, a sound index range inside its array
// and no more characters than the 44 pointers hold; its pointers are set.
bool TakeLine(MRDLINE &l) {
    if (l.boxes == nullptr || l.first < 0 || l.last < l.first || l.last >= l.boxCount || l.last - l.first + 1 > 44)
        return false;
    // The pointers are rebased to the start of the range: with first 3, box[0] refers to boxes[3],
    // so later code counts characters from 0.
    for (int32_t k = 0; k <= l.last - l.first; ++k) l.box[k] = &l.boxes[l.first + k];
    return true;
}

}  // namespace

int32_t MRDFormDetection(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info) {
    (void)binary;
    // This value stands unless one branch matches both the letter and the exact line lengths; a
    // 'P' with lines of 44 and 43 is still not found.
    int32_t form = MRD_ERR_NOTFOUND;
    if (info != nullptr && info->line[0].box[0] != nullptr) {
        const MRDCHARBOX &b = *info->line[0].box[0];
        int32_t cls = 0, classes[5] = {}, votes[5] = {}, count = 0;
        double score = 0, scores[5] = {};
        MRDRecognizeChar(gray, width, height, b.left, b.top, b.right, b.bottom, &cls, &score, classes, scores, votes,
                         &count, MRDLetterNet, MRDModelTable, 5);
        // A class outside 1 to 27 becomes '?', which matches no form. That includes the initial 0,
        // if recognition leaves it unchanged.
        const char ch = cls > 0 && cls < 28 ? kMRDLetters[cls] : '?';
        const int32_t l1 = Length(info->line[0]), l2 = Length(info->line[1]), l3 = Length(info->line[2]);
        if (ch == 'P' && l1 == 44 && l2 == 44) {
            form = MRD_FORM_PASSPORT;
        } else if (ch == 'V' && l1 == 44 && l2 == 44) {
            form = MRD_FORM_VISA_A;
            // The three lengths belong together: in both visa variants the line is 5 characters
            // longer than the name and 28 longer than the optional part.
            info->visaLineLength = 44, info->visaNameLength = 39, info->visaOptionalLength = 16;
        } else if (ch == 'V' && l1 == 36 && l2 == 36) {
            form = MRD_FORM_VISA_B;
            info->visaLineLength = 36, info->visaNameLength = 31, info->visaOptionalLength = 8;
        } else if ((ch == 'A' || ch == 'C' || ch == 'I') && l1 == 30 && l2 == 30 && l3 == 30) {
            form = MRD_FORM_CARD;
        }
    }
    MRDLOG("MRD Form detect is %d.\n", form);
    return form;
}

/* ---- Detection --------------------------------------------------------------- */

int32_t MRDMachineReadableDetection(const uint8_t *src, int32_t width, int32_t height, int32_t stride,
                                    int32_t resolution, uint8_t mode, MRDRESULT *pResult) {
    uint8_t *page = nullptr, *binary = nullptr, *gray = nullptr, *deskewed = nullptr;
    int32_t W = 0, H = 0, stripW = 0, stripH = 0, deskW = 0, deskH = 0;
    int32_t lineValues[12] = {};
    MRDINFO info;
    MRDLOG("Machine Readable Detection start.\n");
    MRDInfoInitialize(&info);
    // Nothing has been allocated at this point, which is why this is the one path that may return
    // directly.
    if (MRDDatabaseLoaded == 0) {
        MRDLOG("Database load in failed.\n");
        return MRD_ERR_NOMODEL;
    }
    MRDLOG("MRD method Scale Image.\n");
    // The result is not checked: on failure page stays null, and MRDPreprocessImage answers a null
    // page by leaving the lines not found.
    MRDScaleImage(src, width, height, stride, resolution, mode, &page, &W, &H);
    const uint8_t cardSize = MRDIsCardSize(W, H);
    MRDLOG("MRD method Preprocess Image.\n");
    MRDPreprocessImage(page, W, H, resolution, mode, &binary, &gray, &stripW, &stripH, &info, &deskewed, &deskW,
                       &deskH, lineValues, cardSize);
    int32_t rc = 0;
    // The tests run in order and stop at the first failure. A preprocessing error leaves no boxes,
    // so it ends here as MRD_ERR_NOTFOUND even when memory ran out. The third line is demanded of
    // card-sized pages alone.
    if (!TakeLine(info.line[0])) {
        MRDLOG("MRD First Line fail.\n");
        rc = MRD_ERR_NOTFOUND;
    } else if (!TakeLine(info.line[1])) {
        MRDLOG("MRD Second Line fail.\n");
        rc = MRD_ERR_NOTFOUND;
    } else if (cardSize && !TakeLine(info.line[2])) {
        MRDLOG("MRD Third Line fail.\n");
        rc = MRD_ERR_NOTFOUND;
    }
    if (rc == 0) {
        MRDLOG("MRD method Form Detection.\n");
        const int32_t form = MRDFormDetection(gray, binary, stripW, stripH, &info);
        if (form < 0) {
            MRDLOG("MRD Form detect fail log is %d.\n", form);
            rc = form;
        } else {
            info.form = form;
            MRDLOG("MRD method Form Detection is %d.\n", form);
            MRDLOG("MRD method Info detection start.\n");
            // Serves just to pick the log text if the transform fails.
            int32_t family = 0;
            if (form == MRD_FORM_PASSPORT) {
                MRD_PRD(gray, binary, stripW, stripH, &info);
                MRD_PRF(gray, stripW, stripH, &info);
                MRD_PRSF(gray, stripW, stripH, &info);
            } else if (form == MRD_FORM_VISA_A || form == MRD_FORM_VISA_B) {
                MRD_VRD(gray, binary, stripW, stripH, &info);
                MRD_VRF(gray, stripW, stripH, &info);
                MRD_VRSF(gray, stripW, stripH, &info);
                family = 1;
            } else {
                MRD_IDCRD(gray, binary, stripW, stripH, &info);
                MRD_IDCRF(gray, stripW, stripH, &info);
                MRD_IDCRSF(gray, stripW, stripH, &info);
                family = 2;
            }
            MRDLOG("MRD method Info tranform.\n");
            // This has to run before the cleanup below, which releases the boxes and field lists
            // held by info.
            rc = MRDInfoTransform(info, pResult);
            if (rc != 0) {
                if (family == 0) MRDLOG("MRD P-type transform data fail log is %d.\n", rc);
                else if (family == 1) MRDLOG("MRD V-type transform data fail log is %d.\n", rc);
                else MRDLOG("MRD C-type transform data fail log is %d.\n", rc);
            } else {
                MRDLOG("MRD method Info detection end.\n");
                MRDLOG("Machine Readable Detection end.\n");
            }
        }
    }
    // Success and failure both fall through to here, so a new error case above should set rc
    // instead of returning. Preprocessing nulls the pointers it has released itself, so nothing is
    // released twice.
    FreeMemory(binary);
    FreeMemory(gray);
    FreeMemory(deskewed);
    FreeMemory(page);
    MRDInfoTerminal(&info);
    return rc;
}
